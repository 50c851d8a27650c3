  // ---- Previews, the Glyphs bridge and font import and update ----

  // ---- Preview pipeline ----
  // Preview fonts of the working copy: asked of the font bridge per master or
  // instance, kept in the page database, installed as the preview typeface,
  // with their glyph metrics written into the glyph records.

  var PREVIEW_DATABASE = "TessolumePreviewCache";
  var PREVIEW_STORE = "previews";
  var PREVIEW_FACE_TIMEOUT_MS = 10000;
  var PREVIEW_PROGRESS_STEP_MS = 700;
  var PREVIEW_PROGRESS_HIDE_MS = 700;
  var PREVIEW_PROGRESS_FAILED_HIDE_MS = 1400;
  var PREVIEW_NOT_GENERATED = "Master preview was not generated";
  var PREVIEW_FACE_TIMED_OUT = "Saved preview font timed out";
  var PREVIEW_METRICS_WARNING = "Could not read preview font metrics";
  var WOFF2_SIGNATURE = 0x774F4632;

  var previewDatabasePromise = null;
  var previewProgressTimer = null;
  var previewProgressHideTimer = null;
  var previewProgressValue = 0;
  var nativePreviewJob = null;

  state.previewLoadToken = "";

  function workingFileName() {
    var file = state.workingCopy;
    return file && typeof file.name === "string" ? file.name : "";
  }

  function previewSourceRevision() {
    var revision = window.TL_PREVIEW_SOURCE_REVISION;
    if (revision) return String(revision);
    return state.previewCacheId ? String(state.previewCacheId) : "initial";
  }

  function sourceHasNativeComponents() {
    return typeof glyphsHasNativeComponents === "function" &&
      typeof prepareGlyphsPreviewWithPlugin === "function" &&
      glyphsHasNativeComponents(state.glyphsText || "") === true;
  }

  function glyphPreviewCacheKey(id) {
    var revision = previewSourceRevision();
    var project = window.TL_LOCAL_PROJECT_ID;
    var source = project ? "local-project:" + project + ":" + revision : "local:" + revision;
    var key = "preview:" + currentUserId + ":" + source + ":" +
      (id === undefined || id === null ? "" : String(id)) + ":outline-map-v1";
    if (/\.(otf|ttf)$/i.test(workingFileName())) key += ":binary-instances-v1";
    if (sourceHasNativeComponents()) key += ":native-components-v12-isolated";
    return key;
  }

  function newPreviewLoadToken(key) {
    state.previewLoadToken = key + ":" + Date.now();
    return state.previewLoadToken;
  }

  function previewLoadIsCurrent(token) {
    return state.previewLoadToken === token;
  }

  // ---- Page cache ----

  function openPreviewDatabase() {
    if (previewDatabasePromise) return previewDatabasePromise;
    previewDatabasePromise = new Promise(function (resolve, reject) {
      if (!window.indexedDB) throw new Error("no page database");
      var request = window.indexedDB.open(PREVIEW_DATABASE, 1);
      request.onupgradeneeded = function () {
        var database = request.result;
        if (!database.objectStoreNames.contains(PREVIEW_STORE)) database.createObjectStore(PREVIEW_STORE);
      };
      request.onsuccess = function () { resolve(request.result); };
      request.onerror = function () { reject(request.error); };
    });
    previewDatabasePromise.catch(function () { previewDatabasePromise = null; });
    return previewDatabasePromise;
  }

  function previewStoreRequest(mode, makeRequest) {
    return openPreviewDatabase().then(function (database) {
      return new Promise(function (resolve, reject) {
        var transaction = database.transaction(PREVIEW_STORE, mode);
        var request = makeRequest(transaction.objectStore(PREVIEW_STORE));
        var result;
        request.onsuccess = function () { result = request.result; };
        transaction.oncomplete = function () { resolve(result); };
        transaction.onerror = function () { reject(transaction.error || request.error); };
        transaction.onabort = function () { reject(transaction.error || new Error("aborted")); };
      });
    });
  }

  // The cached bytes, or null (a read error counts as a miss).
  function readPreviewCache(key) {
    return previewStoreRequest("readonly", function (store) { return store.get(key); }).then(function (record) {
      var buffer = record && record.buffer;
      return buffer && (isArrayBufferValue(buffer) || ArrayBuffer.isView(buffer)) && buffer.byteLength ? buffer : null;
    }, function () { return null; });
  }

  function writePreviewCache(key, bytes) {
    var data = previewBytes(bytes);
    var copy = data.buffer.slice(data.byteOffset, data.byteOffset + data.byteLength);
    return previewStoreRequest("readwrite", function (store) {
      return store.put({ buffer: copy, updated: Date.now() }, key);
    }).then(function () { return true; }, function () { return false; });
  }

  function deletePreviewCache(key) {
    return previewStoreRequest("readwrite", function (store) { return store.delete(key); })
      .then(function () { return true; }, function () { return false; });
  }

  // Buffers may come from another realm (the page database's copies).
  function isArrayBufferValue(value) {
    return Object.prototype.toString.call(value) === "[object ArrayBuffer]";
  }

  function previewBytes(bytes) {
    if (bytes instanceof Uint8Array) return bytes;
    if (bytes && ArrayBuffer.isView(bytes)) return new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    if (isArrayBufferValue(bytes)) return new Uint8Array(bytes);
    return new Uint8Array(0);
  }

  // ---- Requests ----

  function requestPreviewFont(endpoint, fields, file) {
    var working = file || state.workingCopy;
    var form = new FormData();
    form.append("csrf_token", csrfToken);
    form.append("font", working, working && working.name ? working.name : workingFileName());
    Object.keys(fields || {}).forEach(function (name) { form.append(name, fields[name]); });
    return fetch(endpoint, { method: "POST", body: form }).then(function (response) {
      if (!response.ok) {
        return response.text().then(function (text) { throw new Error(text); });
      }
      return response.arrayBuffer();
    });
  }

  // ---- Status element ----

  function previewStatusElement() {
    return document.getElementById("copy-status");
  }

  function setPreviewStatus(text, title) {
    var status = previewStatusElement();
    if (!status) return;
    status.textContent = text;
    if (title === undefined) status.removeAttribute("title");
    else status.title = title;
  }

  function savedStatusLabel() {
    return typeof currentEditorSavedLabel === "function" ? String(currentEditorSavedLabel() || "") : "";
  }

  function previewFailureText(base, error) {
    var message = error && error.message !== undefined ? String(error.message) : String(error || "");
    var log = /Log ID:\s*([^\s]+)/.exec(message);
    return { text: log ? base + " · " + log[1] : base, title: message || base };
  }

  function showPreviewFailure(base, error, token) {
    if (!previewLoadIsCurrent(token)) return false;
    var failure = previewFailureText(base, error);
    setPreviewStatus(failure.text, failure.title);
    var status = previewStatusElement();
    if (status) status.classList.remove("loading");
    finishPreviewProgress(true);
    return false;
  }

  function startPreviewLoad(key, statusText) {
    var token = newPreviewLoadToken(key);
    startPreviewProgress();
    setPreviewStatus(statusText);
    var status = previewStatusElement();
    if (status) status.classList.add("ready", "loading");
    return token;
  }

  function selectedMasterValue() {
    var select = document.getElementById("master");
    return select && select.value ? select.value : "";
  }

  // ---- Loaders ----

  function loadGlyphsPreview(options) {
    var forceFresh = !!(options && options.forceFresh);
    if (!state.workingCopy || !/\.glyphs$/i.test(workingFileName())) return Promise.resolve(false);
    var master = selectedMasterValue();
    var key = glyphPreviewCacheKey(master);
    var token = startPreviewLoad(key, "Loading saved preview…");
    var native = sourceHasNativeComponents();

    function buildFresh() {
      setPreviewProgress(24, "Preparing font for rendering");
      setPreviewStatus("Building preview…");
      var build = native ? nativeMasterBuild(master, true)
        : requestPreviewFont("preview-font.php", { master: master });
      return build.then(function (bytes) {
        if (!bytes || !previewBytes(bytes).byteLength) throw new Error(PREVIEW_NOT_GENERATED);
        return installGlyphPreview(bytes, token, false).then(function (installed) {
          if (!installed || native) return installed;
          return writePreviewCache(key, bytes).then(function () { return installed; });
        });
      });
    }

    var cached = forceFresh ? Promise.resolve(null) : readPreviewCache(key);
    return cached.then(function (bytes) {
      if (!bytes) return buildFresh();
      setPreviewProgress(75, "Loading saved preview");
      return installGlyphPreview(bytes, token, true).catch(function () {
        return deletePreviewCache(key).then(buildFresh);
      });
    }).catch(function (error) {
      return showPreviewFailure("Preview error", error, token);
    });
  }

  // Native-component sources: one build at a time, each after the previous
  // one has settled.
  function nativeMasterBuild(master, forceFresh) {
    var previous = nativePreviewJob || Promise.resolve();
    var job = previous.then(runJob, runJob);
    nativePreviewJob = job;
    function forget() {
      if (nativePreviewJob === job) nativePreviewJob = null;
    }
    job.then(forget, forget);
    return job;

    function runJob() {
      var cached = forceFresh ? Promise.resolve(null) : readPreviewCache(glyphPreviewCacheKey(master));
      return cached.then(function (bytes) {
        if (bytes) return bytes;
        setPreviewStatus("Building selected master preview…");
        setPreviewProgress(58, "Compiling selected master");
        return Promise.resolve(prepareGlyphsPreviewWithPlugin(state.workingCopy, previewStatusElement(), master))
          .then(function (processed) {
            return requestPreviewFont("preview-font.php", { master: master }, processed);
          })
          .then(function (answer) {
            return writePreviewCache(glyphPreviewCacheKey(master), answer).then(function () { return answer; });
          });
      });
    }
  }

  function loadUfoPreview() {
    if (!state.workingCopy || !/\.ufo\.zip$/i.test(workingFileName())) return Promise.resolve(false);
    var key = glyphPreviewCacheKey("");
    var token = startPreviewLoad(key, "Loading saved UFO preview…");
    return readPreviewCache(key).then(function (bytes) {
      if (bytes) return installGlyphPreview(bytes, token, true);
      setPreviewProgress(24, "Uploading UFO for rendering");
      setPreviewStatus("Building UFO preview…");
      return requestPreviewFont("preview-ufo.php", {}).then(function (answer) {
        return installGlyphPreview(answer, token, false).then(function (installed) {
          if (!installed) return installed;
          return writePreviewCache(key, answer).then(function () {
            showUfoSkippedGlyphs();
            return installed;
          });
        });
      });
    }).catch(function (error) {
      return showPreviewFailure("UFO preview error", error, token);
    });
  }

  function showUfoSkippedGlyphs() {
    var warnings = Array.isArray(state.importWarnings) ? state.importWarnings : [];
    var text = savedStatusLabel();
    if (!warnings.length) {
      setPreviewStatus(text);
      return;
    }
    setPreviewStatus(text + " · " + warnings.length + " glyphs skipped", warnings.map(function (warning) {
      var name = warning && warning.name !== undefined ? warning.name : (warning && warning.glyph) || "";
      var message = warning && warning.error !== undefined ? warning.error : (warning && warning.message) || "";
      return name + ": " + message;
    }).join("\n"));
  }

  function loadBinaryPreview(instance) {
    if (!state.workingCopy || !/\.(otf|ttf)$/i.test(workingFileName())) return Promise.resolve(false);
    var id = instance !== undefined && instance !== null && instance !== ""
      ? String(instance) : (selectedMasterValue() || state.activeMasterId || "");
    var key = glyphPreviewCacheKey(id);
    var token = startPreviewLoad(key, "Loading saved font preview…");
    return readPreviewCache(key).then(function (bytes) {
      if (bytes) return installGlyphPreview(bytes, token, true);
      setPreviewProgress(24, "Uploading font for rendering");
      setPreviewStatus("Building font preview…");
      return requestPreviewFont("preview-binary-font.php", { instance: id }).then(function (answer) {
        return installGlyphPreview(answer, token, false).then(function (installed) {
          if (!installed) return installed;
          return writePreviewCache(key, answer).then(function () { return installed; });
        });
      });
    }).catch(function (error) {
      if (!previewLoadIsCurrent(token)) return false;
      var message = error && error.message !== undefined ? String(error.message) : String(error || "");
      setPreviewStatus("Font preview error", message || "Font preview error");
      var status = previewStatusElement();
      if (status) status.classList.remove("loading");
      finishPreviewProgress(true);
      return false;
    });
  }

  // ---- Installing ----

  function previewFontType(data) {
    if (data.length < 4) return "font/ttf";
    var signature = ((data[0] << 24) | (data[1] << 16) | (data[2] << 8) | data[3]) >>> 0;
    return signature === WOFF2_SIGNATURE ? "font/woff2" : "font/ttf";
  }

  function installGlyphPreview(bytes, token, cached) {
    if (!previewLoadIsCurrent(token)) return Promise.resolve(false);
    var address = "";
    try {
      var data = previewBytes(bytes);
      applyTrueTypeGlyphMetrics(data);
      address = URL.createObjectURL(new Blob([data], { type: previewFontType(data) }));
      var family = "TessolumeLoaded" + Date.now();
      var face = new FontFace(family, "url(" + address + ")");
      var timer = null;
      var timeout = new Promise(function (resolve, reject) {
        timer = setTimeout(function () { reject(new Error(PREVIEW_FACE_TIMED_OUT)); }, PREVIEW_FACE_TIMEOUT_MS);
      });
      return Promise.race([face.load(), timeout]).then(function () {
        clearTimeout(timer);
        if (!previewLoadIsCurrent(token)) {
          URL.revokeObjectURL(address);
          return false;
        }
        document.fonts.add(face);
        root.style.setProperty("--preview-font", "\"" + family + "\"");
        setPreviewStatus(savedStatusLabel() + (cached ? " · saved preview" : ""));
        var status = previewStatusElement();
        if (status) status.classList.remove("loading");
        finishPreviewProgress(false);
        try {
          if (typeof render === "function") render();
        } finally {
          URL.revokeObjectURL(address);
        }
        return true;
      }, function (error) {
        clearTimeout(timer);
        URL.revokeObjectURL(address);
        throw error;
      });
    } catch (error) {
      if (address) URL.revokeObjectURL(address);
      return Promise.reject(error);
    }
  }

  // ---- Glyph metrics of a TrueType font ----

  function trueTypeTables(view) {
    var count = view.getUint16(4);
    var tables = {};
    for (var i = 0; i < count; i++) {
      var record = 12 + i * 16;
      var tag = String.fromCharCode(view.getUint8(record), view.getUint8(record + 1),
        view.getUint8(record + 2), view.getUint8(record + 3));
      if (!hasOwn(tables, tag)) tables[tag] = view.getUint32(record + 8);
    }
    return tables;
  }

  function characterMapSubtable(view, cmap) {
    var count = view.getUint16(cmap + 2);
    var format4 = -1;
    for (var i = 0; i < count; i++) {
      var subtable = cmap + view.getUint32(cmap + 4 + i * 8 + 4);
      var format = view.getUint16(subtable);
      if (format === 12) return { format: 12, offset: subtable };
      if (format === 4 && format4 < 0) format4 = subtable;
    }
    return format4 >= 0 ? { format: 4, offset: format4 } : null;
  }

  function glyphIndexForCodePoint(view, map, codePoint) {
    var base = map.offset;
    if (map.format === 12) {
      var groups = view.getUint32(base + 12);
      for (var g = 0; g < groups; g++) {
        var group = base + 16 + g * 12;
        var start = view.getUint32(group);
        var end = view.getUint32(group + 4);
        if (codePoint >= start && codePoint <= end) return view.getUint32(group + 8) + (codePoint - start);
      }
      return -1;
    }
    if (codePoint > 0xFFFF) return -1;
    var segments = view.getUint16(base + 6) / 2;
    var ends = base + 14;
    var starts = ends + segments * 2 + 2;
    var deltas = starts + segments * 2;
    var ranges = deltas + segments * 2;
    for (var s = 0; s < segments; s++) {
      if (view.getUint16(ends + s * 2) < codePoint) continue;
      var first = view.getUint16(starts + s * 2);
      if (first > codePoint) return -1;
      var delta = view.getInt16(deltas + s * 2);
      var rangeAddress = ranges + s * 2;
      var rangeOffset = view.getUint16(rangeAddress);
      if (rangeOffset === 0) return ((codePoint + delta) % 65536 + 65536) % 65536;
      var index = view.getUint16(rangeAddress + rangeOffset + 2 * (codePoint - first));
      return index === 0 ? 0 : ((index + delta) % 65536 + 65536) % 65536;
    }
    return -1;
  }

  function glyphRecordCodePoint(glyph) {
    if (!glyph) return -1;
    if (glyph.unicode !== undefined && glyph.unicode !== null && glyph.unicode !== "") {
      var value = typeof glyph.unicode === "number" ? glyph.unicode : parseInt(String(glyph.unicode), 16);
      if (finiteNumber(value)) return value;
    }
    var character = typeof glyph.character === "string" ? glyph.character : "";
    return character ? character.codePointAt(0) : -1;
  }

  function applyTrueTypeGlyphMetrics(bytes) {
    try {
      var data = previewBytes(bytes);
      var view = new DataView(data.buffer, data.byteOffset, data.byteLength);
      var tables = trueTypeTables(view);
      var needed = ["head", "hhea", "hmtx", "maxp", "loca", "glyf", "cmap"];
      for (var n = 0; n < needed.length; n++) if (!hasOwn(tables, needed[n])) return false;
      var glyphCount = view.getUint16(tables.maxp + 4);
      var longMetrics = view.getUint16(tables.hhea + 34);
      var longOffsets = view.getInt16(tables.head + 50) === 1;
      var map = characterMapSubtable(view, tables.cmap);
      if (!map) return false;
      var hmtx = tables.hmtx;
      var loca = tables.loca;
      var glyf = tables.glyf;
      // Every value is read before any record changes, so a font that
      // fails part way leaves the records as they were.
      var updates = [];
      (state.glyphData || []).forEach(function (glyph) {
        var codePoint = glyphRecordCodePoint(glyph);
        if (!(codePoint >= 0)) return;
        var index = glyphIndexForCodePoint(view, map, codePoint);
        if (!(index >= 0) || index >= glyphCount) return;
        var advance;
        var bearing;
        if (index < longMetrics) {
          advance = view.getUint16(hmtx + index * 4);
          bearing = view.getInt16(hmtx + index * 4 + 2);
        } else {
          advance = view.getUint16(hmtx + (longMetrics - 1) * 4);
          bearing = view.getInt16(hmtx + longMetrics * 4 + (index - longMetrics) * 2);
        }
        var start = longOffsets ? view.getUint32(loca + index * 4) : view.getUint16(loca + index * 2) * 2;
        var end = longOffsets ? view.getUint32(loca + (index + 1) * 4) : view.getUint16(loca + (index + 1) * 2) * 2;
        var xMax = end > start ? view.getInt16(glyf + start + 6) : bearing;
        updates.push([glyph, advance, bearing, advance - xMax]);
      });
      updates.forEach(function (update) {
        update[0].width = update[1];
        update[0].leftBearing = update[2];
        update[0].rightBearing = update[3];
      });
      if (typeof renderGlyphInspector === "function" && typeof inspectedGlyphName === "string" && inspectedGlyphName) {
        renderGlyphInspector(inspectedGlyphName);
      }
      return true;
    } catch (error) {
      console.warn(PREVIEW_METRICS_WARNING, error);
      return false;
    }
  }

  // ---- Source revision ----

  function updatePreviewSourceRevision(bytes) {
    var subtle = window.crypto && window.crypto.subtle;
    if (!subtle || typeof subtle.digest !== "function") {
      window.TL_PREVIEW_SOURCE_REVISION = state.previewCacheId ? String(state.previewCacheId) : String(Date.now());
      return Promise.resolve(window.TL_PREVIEW_SOURCE_REVISION);
    }
    return subtle.digest("SHA-256", previewBytes(bytes)).then(function (digest) {
      window.TL_PREVIEW_SOURCE_REVISION = Array.from(new Uint8Array(digest)).map(function (byte) {
        return (byte < 16 ? "0" : "") + byte.toString(16);
      }).join("");
      return window.TL_PREVIEW_SOURCE_REVISION;
    });
  }

  // ---- Progress bar ----

  function stopPreviewProgressTimers() {
    if (previewProgressTimer !== null) clearInterval(previewProgressTimer);
    if (previewProgressHideTimer !== null) clearTimeout(previewProgressHideTimer);
    previewProgressTimer = null;
    previewProgressHideTimer = null;
  }

  function setPreviewProgress(value, phase) {
    var number = typeof value === "number" && finiteNumber(value) ? value : 0;
    number = Math.max(0, Math.min(100, number));
    previewProgressValue = number;
    var text = phase === undefined || phase === null || phase === "" ? "Rendering preview" : String(phase);
    var bar = document.getElementById("preview-progress");
    var label = document.getElementById("preview-progress-text");
    var fill = document.getElementById("preview-progress-bar");
    [bar, label].forEach(function (element) {
      if (!element) return;
      element.classList.add("active");
      element.classList.remove("error");
    });
    if (label) label.textContent = text;
    if (bar) {
      bar.setAttribute("aria-valuetext", text);
      bar.setAttribute("aria-valuenow", String(Math.round(number)));
    }
    if (fill) fill.style.width = number + "%";
  }

  function startPreviewProgress() {
    stopPreviewProgressTimers();
    setPreviewProgress(8, "Preparing font");
    previewProgressTimer = setInterval(function () {
      if (previewProgressValue >= 88) return;
      var step = Math.max(1, (88 - previewProgressValue) * 0.08);
      setPreviewProgress(Math.min(88, previewProgressValue + step), "Rendering preview in Glyphs");
    }, PREVIEW_PROGRESS_STEP_MS);
  }

  function startAutokernProgress() {
    stopPreviewProgressTimers();
    setPreviewProgress(5, "Preparing autokern");
  }

  function finishPreviewProgress(failed, completedPhase) {
    stopPreviewProgressTimers();
    var phase = completedPhase === undefined || completedPhase === null || completedPhase === "" ? "" : String(completedPhase);
    if (failed) {
      setPreviewProgress(previewProgressValue, phase || "Operation failed");
      ["preview-progress", "preview-progress-text"].forEach(function (id) {
        var element = document.getElementById(id);
        if (element) element.classList.add("error");
      });
    } else {
      setPreviewProgress(100, phase || "Preview ready");
    }
    previewProgressHideTimer = setTimeout(function () {
      previewProgressHideTimer = null;
      ["preview-progress", "preview-progress-text"].forEach(function (id) {
        var element = document.getElementById(id);
        if (element) element.classList.remove("active", "error");
      });
      previewProgressValue = 0;
      var bar = document.getElementById("preview-progress");
      if (bar) bar.setAttribute("aria-valuenow", "0");
      var fill = document.getElementById("preview-progress-bar");
      if (fill) fill.style.width = "0%";
    }, failed ? PREVIEW_PROGRESS_FAILED_HIDE_MS : PREVIEW_PROGRESS_HIDE_MS);
  }

  // ---- Legacy cleanup ----
  // Older versions kept preview fonts in the working-copy store; those
  // records go. A page database that does not exist yet is not created.
  function purgeLegacyLocalPreviewCache() {
    return new Promise(function (resolve) {
      try {
        if (!window.indexedDB) { resolve(0); return; }
        var request = window.indexedDB.open("OrlimetLocal");
        request.onupgradeneeded = function () { request.transaction.abort(); };
        request.onerror = function () { resolve(0); };
        request.onsuccess = function () {
          var database = request.result;
          var removed = 0;
          try {
            if (!database.objectStoreNames.contains("workingFiles")) {
              database.close();
              resolve(0);
              return;
            }
            var transaction = database.transaction("workingFiles", "readwrite");
            var cursorRequest = transaction.objectStore("workingFiles").openCursor();
            cursorRequest.onsuccess = function () {
              var cursor = cursorRequest.result;
              if (!cursor) return;
              if (typeof cursor.key === "string" && cursor.key.indexOf("preview:") === 0) {
                cursor.delete();
                removed++;
              }
              cursor.continue();
            };
            transaction.oncomplete = function () { database.close(); resolve(removed); };
            transaction.onerror = transaction.onabort = function () { database.close(); resolve(removed); };
          } catch (error) {
            database.close();
            resolve(removed);
          }
        };
      } catch (error) {
        resolve(0);
      }
    });
  }
