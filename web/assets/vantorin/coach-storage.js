  // ---- Sessions, working copies and their restoration ----

  // ---- The working copy ----

  var WORKING_DATABASE = "OrlimetLocal";
  var WORKING_STORE = "workingFiles";

  // Opens the page database, creating the store when the database is new;
  // resolves null when the page has no database or it cannot be opened.
  function openWorkingDatabase() {
    return new Promise(function (resolve) {
      var request;
      try {
        request = window.indexedDB ? window.indexedDB.open(WORKING_DATABASE) : null;
      } catch (error) {
        request = null;
      }
      if (!request) {
        resolve(null);
        return;
      }
      request.onupgradeneeded = function () {
        var database = request.result;
        if (!database.objectStoreNames.contains(WORKING_STORE)) database.createObjectStore(WORKING_STORE);
      };
      request.onsuccess = function () { resolve(request.result); };
      request.onerror = function () { resolve(null); };
      request.onblocked = function () { resolve(null); };
    });
  }

  // Puts the record under the current key and the project key in one
  // transaction; every failure is ignored.
  function storeWorkingRecord(record) {
    return openWorkingDatabase().then(function (database) {
      if (!database) return;
      return new Promise(function (resolve) {
        try {
          var transaction = database.transaction(WORKING_STORE, "readwrite");
          var store = transaction.objectStore(WORKING_STORE);
          store.put(record, currentWorkingRecordKey());
          store.put(record, projectWorkingRecordKey(record.name));
          transaction.oncomplete = transaction.onerror = transaction.onabort = function () {
            database.close();
            resolve();
          };
        } catch (error) {
          database.close();
          resolve();
        }
      });
    }).catch(function () {});
  }

  function workingRecord(withHandle) {
    var record = {
      name: state.sourceName,
      type: state.sourceType || "application/octet-stream",
      updated: Date.now(),
      blob: state.workingCopy,
      previewCacheId: state.previewCacheId,
      serverProjectId: state.serverProjectId,
      serverVersionId: state.serverVersionId,
      ownerUserId: currentUserId
    };
    if (withHandle) record.handle = state.sourceHandle || null;
    return record;
  }

  function saveWorkingCopy(file, buffer, persist, preservePreviewCache) {
    state.sourceName = String(file && file.name || "");
    state.sourceType = file && file.type ? String(file.type) : "application/octet-stream";
    state.workingCopy = new Blob([new Uint8Array(buffer).slice()], { type: state.sourceType });
    if (persist !== false && !preservePreviewCache) {
      var modified = file && typeof file.lastModified === "number" && isFinite(file.lastModified) ? file.lastModified : 0;
      state.previewCacheId = Date.now().toString(36) + "-" + (file && file.size || 0) + "-" + modified;
    }
    state.autokernFontId = "";
    state.autokernFontSource = null;
    loadGroupOrders();
    var status = document.getElementById("copy-status");
    if (status) status.classList.add("ready");
    if (typeof updateHeaderControls === "function") updateHeaderControls();
    if (persist === false) return Promise.resolve();
    return storeWorkingRecord(workingRecord(true));
  }
