// The projects page: the account's workspace, adding fonts as projects,
// opening and deleting them, registry warnings, the user menu and the sync
// diagnostics dialog. Every name from a font or from the service is set as
// text, never as markup.
(function () {
  "use strict";

  var REFRESH_INTERVAL_MS = 1500;
  var COPY_FEEDBACK_MS = 1200;
  var MAX_FONT_BYTES = 110 * 1024 * 1024;

  // Fonts imported by older page builds, kept in the page's own database.
  var LEGACY_DATABASE = "OrlimetLocal";
  var LEGACY_STORE = "workingFiles";
  var LEGACY_KEY_PREFIX = "project:0:";
  var UPGRADE_BLOCKED = "Database upgrade blocked; close all Tessolume windows and reopen the app.";

  var ALERT_ICON = "assets/icon-alert-update.svg";
  var NOT_A_FONT = "Choose a Glyphs or UFO ZIP file.";
  var TOO_LARGE = "The font is too large.";
  var UNREADABLE = "The font could not be read.";
  var PLUGIN_QUESTION = "The Tessolume plug-in lets Glyphs prepare fonts that use Corner, Cap, Brush, or Segment " +
    "components. The plug-in is included inside Tessolume and can be saved without an internet connection." +
    "\n\nSave the plug-in now?";
  var PLUGIN_SAVED = "The Glyphs plug-in was saved. Unzip it, open the .glyphsPlugin file, and restart Glyphs.";

  var currentAccount = null;
  var lastRefreshStartedAt = null;
  var migrationTurn = Promise.resolve();

  var summary = document.getElementById("projects-summary");
  var list = document.getElementById("projects-list");
  var dropZone = document.getElementById("font-drop-zone");
  var feedback = document.getElementById("import-feedback");
  var userLabel = document.querySelector("[data-projects-user]");
  var adminMenu = document.querySelector("[data-admin-menu]");
  var userMenu = document.querySelector("[data-projects-user-menu]");
  var userTrigger = document.querySelector("[data-projects-user-trigger]");
  var userDropdown = document.querySelector("[data-projects-user-dropdown]");
  var syncDialog = document.querySelector("[data-project-sync-dialog]");
  var syncOutput = document.querySelector("[data-project-sync-output]");
  var syncRefresh = document.querySelector("[data-project-sync-refresh]");
  var syncCopy = document.querySelector("[data-project-sync-copy]");
  var syncClose = document.querySelector("[data-project-sync-close]");

  // ---- helpers ----

  function invoke(name, args) {
    try {
      return Promise.resolve(window.TLDesktop.invoke(name, args || {}));
    } catch (error) {
      return Promise.reject(error);
    }
  }

  function errorText(error) {
    if (typeof error === "string") return error;
    if (error && typeof error.message === "string") return error.message;
    return String(error);
  }

  function showAlert(text) {
    window.alert(text);
  }

  function confirmInPage(text, label) {
    if (typeof window.TL_CONFIRM === "function") return Promise.resolve(window.TL_CONFIRM(text, label));
    return Promise.resolve(window.confirm(text));
  }

  function element(tag, className, text) {
    var node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  function button(className, text) {
    var node = element("button", className, text);
    node.type = "button";
    return node;
  }

  function icon(source, className) {
    var image = element("img", className);
    image.src = source;
    image.alt = "";
    return image;
  }

  function count(value) {
    var number = Number(value);
    return isFinite(number) ? number : 0;
  }

  function nameWithoutExtension(name) {
    return String(name || "").replace(/\.(glyphs|ufo\.zip|otf|ttf)$/i, "");
  }

  function formatFromName(name) {
    var text = String(name || "");
    if (/\.ufo\.zip$/i.test(text)) return "UFO ZIP";
    var dot = text.lastIndexOf(".");
    var ending = (dot < 0 ? text : text.slice(dot + 1)).toUpperCase();
    return ending || "FONT";
  }

  function projectWarningIsVisible(project) {
    return Math.max(1, count(project.remoteRevision)) > count(project.warningDismissedRevision);
  }

  function isArrayBuffer(value) {
    return Object.prototype.toString.call(value) === "[object ArrayBuffer]";
  }

  // Base64 of a Blob or File, an ArrayBuffer or a typed array, by the
  // engine's own data-URL reader: no binary string is built in the page.
  function base64Of(data) {
    var blob = data;
    if (isArrayBuffer(data) || ArrayBuffer.isView(data)) blob = new Blob([data]);
    return new Promise(function (resolve, reject) {
      var reader = new FileReader();
      reader.onload = function () {
        var url = String(reader.result);
        var marker = url.indexOf(";base64,");
        if (url.indexOf("data:") !== 0 || marker < 0) reject(new Error(UNREADABLE));
        else resolve(url.slice(marker + 8));
      };
      reader.onerror = function () { reject(new Error(UNREADABLE)); };
      reader.readAsDataURL(blob);
    });
  }

  // ---- account ----

  function applyAccount(account) {
    currentAccount = account && typeof account === "object" ? account : null;
    if (userLabel) userLabel.textContent = currentAccount ? String(currentAccount.name || currentAccount.email || "") : "";
    if (adminMenu) {
      adminMenu.hidden = !(currentAccount && String(currentAccount.role || "").toLowerCase() === "admin");
    }
  }

  function loadAccount() {
    return invoke("current_account").then(applyAccount, function () {});
  }

  // ---- projects kept by older page builds ----

  function requestResult(request) {
    return new Promise(function (resolve, reject) {
      request.onsuccess = function () { resolve(request.result); };
      request.onerror = function () { reject(request.error); };
    });
  }

  function openLegacyDatabase() {
    return new Promise(function (resolve, reject) {
      var first = window.indexedDB.open(LEGACY_DATABASE);
      first.onupgradeneeded = function () {
        if (!first.result.objectStoreNames.contains(LEGACY_STORE)) first.result.createObjectStore(LEGACY_STORE);
      };
      first.onerror = function () { reject(first.error); };
      first.onsuccess = function () {
        var database = first.result;
        if (database.objectStoreNames.contains(LEGACY_STORE)) {
          resolve(database);
          return;
        }
        var version = database.version + 1;
        database.close();
        var settled = false;
        var upgrade = window.indexedDB.open(LEGACY_DATABASE, version);
        upgrade.onupgradeneeded = function () {
          if (!upgrade.result.objectStoreNames.contains(LEGACY_STORE)) upgrade.result.createObjectStore(LEGACY_STORE);
        };
        upgrade.onblocked = function () {
          if (settled) return;
          settled = true;
          reject(new Error(UPGRADE_BLOCKED));
        };
        upgrade.onerror = function () {
          if (settled) return;
          settled = true;
          reject(upgrade.error);
        };
        upgrade.onsuccess = function () {
          if (settled) {
            upgrade.result.close();
            return;
          }
          settled = true;
          resolve(upgrade.result);
        };
      };
    });
  }

  function readLegacyRecords(database) {
    var store = database.transaction(LEGACY_STORE, "readonly").objectStore(LEGACY_STORE);
    return Promise.all([requestResult(store.getAllKeys()), requestResult(store.getAll())]).then(function (answers) {
      var records = [];
      answers[0].forEach(function (key, index) {
        if (typeof key === "string" && key.indexOf(LEGACY_KEY_PREFIX) === 0) {
          records.push({ key: key, record: answers[1][index] });
        }
      });
      return records;
    });
  }

  // Deletes one key; a failure is ignored.
  function deleteLegacyKey(database, key) {
    return new Promise(function (resolve) {
      try {
        var transaction = database.transaction(LEGACY_STORE, "readwrite");
        transaction.objectStore(LEGACY_STORE).delete(key);
        transaction.oncomplete = resolve;
        transaction.onerror = resolve;
        transaction.onabort = resolve;
      } catch (error) {
        resolve();
      }
    });
  }

  // Each record's key goes as soon as its project is saved, so a later
  // failure never brings saved records back as new projects.
  function migrateRecords(database, records) {
    var index = 0;
    function next() {
      if (index >= records.length) return null;
      var entry = records[index++];
      var record = entry.record;
      if (!record || !record.name || !record.blob) return next();
      if (record.nativeProjectId) return deleteLegacyKey(database, entry.key).then(next);
      return base64Of(record.blob).then(function (base64) {
        return invoke("save_local_project", {
          projectId: null,
          name: String(record.name),
          base64: base64,
          masterCount: null,
          originalSourcePath: null
        });
      }).then(function () {
        return deleteLegacyKey(database, entry.key);
      }).then(next);
    }
    return Promise.resolve().then(next);
  }

  function runMigration() {
    return openLegacyDatabase().then(function (database) {
      return readLegacyRecords(database).then(function (records) {
        return migrateRecords(database, records);
      }).then(function () {
        database.close();
      }, function (error) {
        database.close();
        throw error;
      });
    });
  }

  // One migration at a time: a render that starts while one runs waits for it
  // and then looks again at what is left.
  function migrateIndexedProjects() {
    var run = migrationTurn.then(runMigration);
    migrationTurn = run.catch(function () {});
    return run;
  }

  // ---- the workspace list ----

  function closeWarningMenus() {
    Array.prototype.forEach.call(document.querySelectorAll(".warning-menu"), function (menu) {
      var panel = menu.querySelector(".warning-menu-list");
      var trigger = menu.querySelector(".warning-menu-trigger");
      if (panel) panel.hidden = true;
      if (trigger) trigger.setAttribute("aria-expanded", "false");
    });
  }

  function addWarningMenu(row, container, marker, project) {
    var menu = element("span", "warning-menu");
    var trigger = button("warning-menu-trigger");
    trigger.setAttribute("aria-label", "Warning options");
    trigger.setAttribute("aria-haspopup", "true");
    trigger.setAttribute("aria-expanded", "false");
    for (var line = 0; line < 3; line++) trigger.appendChild(element("span", "warning-menu-line"));
    var items = element("div", "warning-menu-list");
    items.setAttribute("role", "menu");
    items.hidden = true;
    var remove = button("warning-menu-item", "Remove warning");
    remove.setAttribute("role", "menuitem");
    items.appendChild(remove);
    menu.appendChild(trigger);
    menu.appendChild(items);
    container.appendChild(menu);

    trigger.addEventListener("click", function () {
      var opening = items.hidden;
      closeWarningMenus();
      if (opening) {
        items.hidden = false;
        trigger.setAttribute("aria-expanded", "true");
      }
    });
    remove.addEventListener("click", function () {
      remove.disabled = true;
      invoke("dismiss_project_warning", {
        projectId: project.id,
        remoteRevision: Math.max(1, count(project.remoteRevision))
      }).then(function () {
        marker.remove();
        menu.remove();
        row.classList.remove("has-update");
      }, function (error) {
        remove.disabled = false;
        showAlert(errorText(error));
      });
    });
  }

  function setOpenLabel(openButton, opening) {
    openButton.textContent = "";
    if (opening) {
      openButton.appendChild(element("span", "project-spinner"));
      openButton.appendChild(document.createTextNode("Opening…"));
    } else {
      openButton.textContent = "Open Project";
    }
  }

  function openProject(project, openButton) {
    setOpenLabel(openButton, true);
    openButton.disabled = true;
    invoke("open_local_project", { projectId: project.id }).catch(function (error) {
      setOpenLabel(openButton, false);
      openButton.disabled = false;
      showAlert(errorText(error));
    });
  }

  function deleteProject(project, deleteButton) {
    var message = "Delete the project “" + nameWithoutExtension(project.name) + "”?\n\n" +
      "The project will disappear from the active project list. Its record remains available in Load history.";
    return confirmInPage(message, "Delete project").then(function (confirmed) {
      if (!confirmed) return;
      deleteButton.disabled = true;
      return invoke("delete_local_project", { projectId: project.id }).then(function () {
        return showProjects();
      }, function (error) {
        deleteButton.disabled = false;
        showAlert(errorText(error));
      });
    });
  }

  function updateProject(updateButton) {
    updateButton.disabled = true;
    invoke("import_project_backup").then(function (answer) {
      showAlert(answer && answer.message !== undefined ? String(answer.message) : "");
      showProjects();
    }, function (error) {
      var text = errorText(error);
      if (text !== "cancelled") showAlert(text);
    }).then(function () {
      updateButton.disabled = false;
    });
  }

  function projectRow(project) {
    var row = element("article", "project");
    row.setAttribute("data-project-id", String(project.id || ""));
    var unloaded = project.loaded === false;

    var nameBlock = element("div", "project-name");
    nameBlock.appendChild(element("span", "project-name-label", "Font: "));
    nameBlock.appendChild(element("span", "project-name-text", nameWithoutExtension(project.name)));
    if (unloaded) {
      row.classList.add("is-unloaded");
      nameBlock.appendChild(element("span", "project-unloaded", "UNLOADED"));
    } else if (project.updateAvailable && projectWarningIsVisible(project)) {
      row.classList.add("has-update");
      var update = button("project-update");
      update.appendChild(icon(ALERT_ICON, "project-alert-icon"));
      update.appendChild(document.createTextNode("Update to latest version"));
      update.addEventListener("click", function () { updateProject(update); });
      nameBlock.appendChild(update);
      addWarningMenu(row, nameBlock, update, project);
    } else if (project.syncConflict && projectWarningIsVisible(project)) {
      row.classList.add("has-update");
      var conflict = element("span", "project-conflict");
      conflict.appendChild(icon(ALERT_ICON, "project-alert-icon"));
      conflict.appendChild(document.createTextNode("Version conflict — local work kept"));
      nameBlock.appendChild(conflict);
      addWarningMenu(row, nameBlock, conflict, project);
    }

    var meta = element("div", "project-meta", project.format ? String(project.format) : formatFromName(project.name));

    var deleteButton = button("project-delete", "Delete");
    deleteButton.disabled = unloaded;
    deleteButton.addEventListener("click", function () { deleteProject(project, deleteButton); });

    var openButton = button("project-open", "Open Project");
    openButton.disabled = unloaded;
    openButton.addEventListener("click", function () { openProject(project, openButton); });

    row.appendChild(nameBlock);
    row.appendChild(meta);
    row.appendChild(deleteButton);
    row.appendChild(openButton);
    return row;
  }

  // Builds every row in one step once the list has answered, so renders that
  // overlap replace one another and never double rows.
  function renderProjects() {
    return migrateIndexedProjects().then(function () {
      return invoke("list_account_projects");
    }).then(function (answer) {
      var rows = (Array.isArray(answer) ? answer : []).filter(function (project) {
        return project && project.deleted !== true;
      });
      var built = rows.map(projectRow);
      list.textContent = "";
      summary.textContent = "Current projects: ";
      summary.appendChild(element("strong", "projects-count", String(rows.length)));
      if (rows.length === 0) list.appendChild(element("div", "no-projects", "No local projects yet."));
      built.forEach(function (row) { list.appendChild(row); });
    });
  }

  function showProjects() {
    return renderProjects().catch(function (error) {
      summary.textContent = "Local projects could not be read: " + errorText(error);
    });
  }

  function refreshOnFocus() {
    var now = Date.now();
    if (lastRefreshStartedAt !== null && now - lastRefreshStartedAt < REFRESH_INTERVAL_MS) return;
    lastRefreshStartedAt = now;
    invoke("resume_session").catch(function () {}).then(function () {
      return invoke("current_account").then(applyAccount, function () {});
    }).then(renderProjects).catch(function () {});
  }

  // ---- adding a font ----

  function reportImportFailure(error) {
    if (feedback) feedback.textContent = "";
    showAlert(errorText(error));
  }

  // The import flow for a payload, or for a function that gives one (or a
  // promise of one); null ends it silently.
  function importFontPayload(source) {
    var name = "";
    return Promise.resolve().then(function () {
      return typeof source === "function" ? source() : source;
    }).then(function (payload) {
      if (!payload) return null;
      name = String(payload.name || "");
      var question = "Import “" + name + "” as a new project?\n\nThis operation cannot be undone.";
      return confirmInPage(question, "Import project").then(function (confirmed) {
        if (!confirmed) return null;
        if (feedback) feedback.textContent = "Importing " + name + "…";
        return invoke("save_local_project", {
          projectId: null,
          name: name,
          base64: payload.base64,
          masterCount: null,
          originalSourcePath: payload.sourcePath || null
        }).then(function (saved) {
          return invoke("open_local_project", { projectId: saved && saved.id });
        });
      });
    }).catch(reportImportFailure);
  }

  function droppedFontPayload(file) {
    var name = String(file && file.name || "");
    if (!/\.(glyphs|ufo\.zip)$/i.test(name)) return Promise.reject(NOT_A_FONT);
    if (file.size > MAX_FONT_BYTES) return Promise.reject(TOO_LARGE);
    return base64Of(file).then(function (base64) {
      return { name: name, base64: base64, sourcePath: null };
    });
  }

  function importDroppedFont(file) {
    return importFontPayload(function () { return droppedFontPayload(file); });
  }

  function setDragging(on) {
    if (dropZone) dropZone.classList.toggle("is-dragging", on);
  }

  window.TL_NATIVE_DRAG_STATE = function (state) {
    setDragging(state !== "leave");
  };

  window.TL_HANDLE_NATIVE_DROP = function (path) {
    setDragging(false);
    return importFontPayload(function () { return invoke("read_dropped_font", { path: path }); });
  };

  if (dropZone) {
    ["dragenter", "dragover"].forEach(function (type) {
      dropZone.addEventListener(type, function (event) {
        event.preventDefault();
        if (event.dataTransfer) {
          try { event.dataTransfer.dropEffect = "copy"; } catch (ignored) { /* read-only in some events */ }
        }
        setDragging(true);
      });
    });
    ["dragleave", "drop"].forEach(function (type) {
      dropZone.addEventListener(type, function (event) {
        event.preventDefault();
        setDragging(false);
      });
    });
    dropZone.addEventListener("drop", function (event) {
      var files = event.dataTransfer && event.dataTransfer.files;
      if (files && files.length > 0) importDroppedFont(files[0]);
    });
  }

  var upload = document.querySelector("[data-open-font]");
  if (upload) {
    upload.addEventListener("click", function () {
      importFontPayload(function () { return invoke("choose_font_for_import"); });
    });
  }

  // ---- user menu ----

  function setUserMenu(open) {
    if (!userDropdown) return;
    userDropdown.hidden = !open;
    if (userTrigger) userTrigger.setAttribute("aria-expanded", open ? "true" : "false");
  }

  if (userTrigger && userDropdown) {
    userTrigger.addEventListener("click", function () {
      setUserMenu(userDropdown.hidden);
    });
  }

  function menuEntry(selector, action) {
    Array.prototype.forEach.call(document.querySelectorAll(selector), function (entry) {
      entry.addEventListener("click", function () {
        setUserMenu(false);
        Promise.resolve().then(function () { return action(entry); }).catch(function (error) {
          showAlert(errorText(error));
        });
      });
    });
  }

  menuEntry("[data-member-account]", function () { return invoke("open_member_account"); });
  menuEntry("[data-invoices]", function () { return invoke("open_invoices"); });
  menuEntry("[data-backup-transfer]", function () { return invoke("open_backup_transfer"); });
  menuEntry("[data-glyphs-plugin]", function () {
    return confirmInPage(PLUGIN_QUESTION, "Save plug-in").then(function (confirmed) {
      if (!confirmed) return null;
      return invoke("save_bundled_glyphs_plugin").then(function (saved) {
        if (saved === true) showAlert(PLUGIN_SAVED);
      });
    });
  });
  menuEntry("[data-project-sync-diagnostics]", function () {
    openSyncDialog();
    return runProjectSyncDiagnostics();
  });
  menuEntry("[data-admin-page]", function (entry) {
    return invoke("open_admin_page", { page: entry.getAttribute("data-admin-page") });
  });
  menuEntry("[data-sign-out]", function () { return invoke("sign_out"); });

  var community = document.querySelector("[data-open-community]");
  if (community) {
    community.addEventListener("click", function () {
      invoke("open_community_forum").catch(function (error) { showAlert(errorText(error)); });
    });
  }

  document.addEventListener("click", function (event) {
    var target = event.target;
    var inside = target && target.closest ? target : null;
    if (!(inside && inside.closest(".warning-menu"))) closeWarningMenus();
    if (userMenu && !(inside && userMenu.contains(inside))) setUserMenu(false);
  });

  // ---- diagnostics dialog ----

  function openSyncDialog() {
    if (syncDialog) syncDialog.hidden = false;
  }

  function closeSyncDialog() {
    if (syncDialog) syncDialog.hidden = true;
  }

  function runProjectSyncDiagnostics() {
    syncOutput.textContent = "Connecting to the project registry…";
    syncRefresh.disabled = true;
    return invoke("project_sync_diagnostics").then(function (report) {
      syncOutput.textContent = report ? String(report) : "No diagnostic information was returned.";
    }, function (error) {
      syncOutput.textContent = "Diagnostics could not run: " + errorText(error);
    }).then(function () {
      syncRefresh.disabled = false;
    });
  }

  if (syncDialog) {
    syncRefresh.addEventListener("click", function () { runProjectSyncDiagnostics(); });
    syncClose.addEventListener("click", closeSyncDialog);
    syncDialog.addEventListener("click", function (event) {
      if (event.target === syncDialog) closeSyncDialog();
    });
    document.addEventListener("keydown", function (event) {
      if (event.key === "Escape" && !syncDialog.hidden && !event.defaultPrevented) closeSyncDialog();
    });
    var copyTimer = null;
    syncCopy.addEventListener("click", function () {
      var text = syncOutput.textContent;
      Promise.resolve().then(function () {
        return navigator.clipboard.writeText(text);
      }).then(function () { return "Copied"; }, function () { return "Copy failed"; }).then(function (label) {
        syncCopy.textContent = label;
        clearTimeout(copyTimer);
        copyTimer = setTimeout(function () { syncCopy.textContent = "Copy diagnostics"; }, COPY_FEEDBACK_MS);
      });
    });
  }

  // ---- start-up ----

  window.addEventListener("focus", refreshOnFocus);
  loadAccount().then(showProjects);
})();
