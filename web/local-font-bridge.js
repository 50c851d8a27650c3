// The editor's desktop font bridge: answers the editor's font endpoints with
// native commands, hands the opened font to the editor runtime, and adds the
// desktop user menu with its diagnostics panel.
(function () {
  "use strict";

  var BASE64_CHUNK = 0x8000;
  var INSPECTION_ENDPOINTS = ["inspect-ufo.php", "inspect-binary-font.php"];
  var ROUTED_FORMAT_ENDPOINTS = ["inspect-ufo.php", "inspect-binary-font.php", "preview-font.php",
    "preview-ufo.php", "preview-binary-font.php"];
  var PREVIEW_KINDS = { "preview-font.php": "glyphs", "preview-ufo.php": "ufo", "preview-binary-font.php": "binary" };
  var CACHE_MISS_MARK = "TL_AUTOKERN_CACHE_MISS";
  var AUTOKERN_SOURCE_MISSING = "The local Autokern source font is unavailable.";
  var PREVIEW_SOURCE_MISSING = "The local preview source is unavailable.";
  var INSPECTION_SOURCE_MISSING = "The font to inspect is unavailable.";
  var DROP_HELP = "Double-click a key glyph. Select glyphs with Ctrl-click or Shift-click, then drag the selection here.";
  var COLLISION_LINES = 200;
  var EXPORT_SOURCE_MISSING = "The local working copy is unavailable.";
  var EXPORT_OMISSIONS_MARK = "TL_EXPORT_OMISSIONS:";

  var openedFont = null;
  var fontReadyPromise = null;
  var nativeFetch = window.fetch.bind(window);
  var debugLines = [];
  var debugPanel = null;
  var debugText = null;

  function invoke(name, args) {
    try {
      return Promise.resolve(window.TLDesktop.invoke(name, args));
    } catch (error) {
      return Promise.reject(error);
    }
  }

  function messageOf(error) {
    if (error && typeof error.message === "string") return error.message;
    return error === undefined || error === null ? "" : String(error);
  }

  // ---- Diagnostics log ----

  function pad(number) {
    return (number < 10 ? "0" : "") + number;
  }

  function localTime() {
    var now = new Date();
    return pad(now.getHours()) + ":" + pad(now.getMinutes()) + ":" + pad(now.getSeconds());
  }

  function debugElement() {
    var element = document.getElementById("local-font-debug");
    if (element) return element;
    element = document.createElement("pre");
    element.id = "local-font-debug";
    element.hidden = true;
    var header = document.querySelector("main header");
    var main = document.querySelector("main");
    if (header) header.insertAdjacentElement("afterend", element);
    else if (main) main.appendChild(element);
    else if (document.body) document.body.appendChild(element);
    else return null;
    return element;
  }

  function debug(message) {
    var line = localTime() + " · " + message;
    debugLines.push(line);
    var element = debugElement();
    if (element) element.appendChild(document.createTextNode((debugLines.length > 1 ? "\n" : "") + line));
    if (debugText && debugPanel && !debugPanel.hidden) {
      debugText.value += (debugText.value ? "\n" : "") + line;
      debugText.scrollTop = debugText.scrollHeight;
    }
    console.log("[Tessolume] " + message);
  }

  function oneDecimal(value) {
    var number = typeof value === "number" ? value : Number(value);
    if (value === null || value === undefined || value === "" || !isFinite(number)) return "n/a";
    return String(Math.round(number * 10) / 10);
  }

  function asJson(value) {
    try {
      return JSON.stringify(value);
    } catch (error) {
      return String(value);
    }
  }

  // ---- Base64 ----

  function base64OfBytes(bytes) {
    var text = "";
    for (var i = 0; i < bytes.length; i += BASE64_CHUNK) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + BASE64_CHUNK));
    }
    return btoa(text);
  }

  function bytesOfBase64(base64) {
    var text = atob(base64);
    var bytes = new Uint8Array(text.length);
    for (var i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
    return bytes;
  }

  function fileBase64(file) {
    return Promise.resolve(file.arrayBuffer()).then(function (buffer) {
      return base64OfBytes(new Uint8Array(buffer));
    });
  }

  function sha256Hex(bytes) {
    if (!window.crypto || !window.crypto.subtle) return Promise.resolve("");
    return window.crypto.subtle.digest("SHA-256", bytes).then(function (digest) {
      return Array.prototype.map.call(new Uint8Array(digest), function (byte) {
        return (byte < 16 ? "0" : "") + byte.toString(16);
      }).join("");
    });
  }

  // ---- Requests ----

  function requestAddress(input) {
    if (typeof input === "string") return input;
    if (input && typeof input.url === "string") return input.url;
    return String(input);
  }

  function endpointOf(input) {
    var address = requestAddress(input).split("#")[0].split("?")[0];
    var segments = address.split("/");
    return segments[segments.length - 1];
  }

  function queryParameter(input, name) {
    var address = requestAddress(input);
    var at = address.indexOf("?");
    if (at < 0) return "";
    var value = new URLSearchParams(address.slice(at + 1).split("#")[0]).get(name);
    return value === null ? "" : value;
  }

  function requestMethod(input, init) {
    if (init && init.method) return String(init.method).toUpperCase();
    if (input && typeof input === "object" && typeof input.method === "string") return input.method.toUpperCase();
    return "";
  }

  function formBody(init) {
    var body = init && init.body;
    return typeof FormData === "function" && body instanceof FormData ? body : null;
  }

  function formText(form, name, fallback) {
    if (!form || !form.has(name)) return fallback;
    var value = form.get(name);
    return typeof value === "string" ? value : fallback;
  }

  function formFile(form, name) {
    if (!form) return null;
    var value = form.get(name);
    return value && typeof value === "object" && typeof value.arrayBuffer === "function" ? value : null;
  }

  function answer(body, status, headers) {
    return new Response(body, { status: status, headers: headers });
  }

  function jsonAnswer(text, status, engine) {
    var headers = { "Content-Type": "application/json" };
    if (engine) headers["X-Tessolume-Engine"] = engine;
    return answer(text, status, headers);
  }

  function fontAnswer(bytes, headers) {
    headers["Content-Type"] = "font/ttf";
    return answer(bytes, 200, headers);
  }

  function openFontName() {
    return openedFont && openedFont.name ? String(openedFont.name) : "";
  }

  function openFontBase64() {
    return openedFont && typeof openedFont.base64 === "string" ? openedFont.base64 : "";
  }

  function localProjectId() {
    if (window.TL_LOCAL_PROJECT_ID) return window.TL_LOCAL_PROJECT_ID;
    return openedFont && openedFont.localProjectId ? openedFont.localProjectId : null;
  }

  function labelled(value, missing) {
    return value === undefined || value === null || value === "" ? missing : String(value);
  }

  function logFormatRoute(endpoint) {
    var line = "FORMAT ROUTE · requested=" + endpoint;
    if (openedFont) {
      line += " · active=" + labelled(openedFont.name, "unknown") +
        " · detected=" + labelled(openedFont.detectedFormat, "unknown") +
        " · expected=" + labelled(openedFont.inspectionEndpoint, "none") +
        " · generation=" + labelled(openedFont.openGeneration, "restored");
    } else {
      line += " · active=(none) · detected=none · expected=none · generation=none";
    }
    debug(line);
  }

  // Rule 1: a preview the native side saved for this project.
  function savedPreview(input) {
    var name = openFontName().toLowerCase();
    var kind = /\.glyphs$/.test(name) ? "glyphs" : /\.ufo\.zip$/.test(name) ? "ufo" : "binary";
    var selection = queryParameter(input, "master");
    var projectId = localProjectId();
    return invoke("read_local_preview", {
      kind: kind,
      base64: openFontBase64(),
      selection: selection,
      projectId: projectId ? String(projectId) : ""
    }).then(function (base64) {
      if (base64 === null || base64 === undefined) return answer(null, 404, {});
      debug("Saved local preview loaded · selection: " + (selection || "(default)"));
      return fontAnswer(bytesOfBase64(String(base64)), { "X-Tessolume-Cache": "hit" });
    });
  }

  function autokernFailure(error) {
    var message = messageOf(error);
    var missing = message.indexOf(CACHE_MISS_MARK) >= 0;
    if (missing) message = message.replace(new RegExp("^[\\s\\S]*?" + CACHE_MISS_MARK + ":\\s*"), "");
    debug("AUTOKERN ERROR: " + message);
    return jsonAnswer(JSON.stringify({ error: message }), missing ? 409 : 422);
  }

  function logAutokernResult(result) {
    var runtime = result && typeof result.localRuntime === "object" && result.localRuntime ? result.localRuntime : {};
    debug("AUTOKERN CACHE · source=" + labelled(runtime.source, "unknown") + " · worker=" +
      labelled(runtime.worker, "unknown") + " · elapsed=" + labelled(runtime.elapsedMs, "?") + " ms");
    var pairs = result && Array.isArray(result.pairs) ? result.pairs : [];
    if (result && result.measureOnly === true) {
      var first = pairs[0] || {};
      debug("White Area TURBO · " + labelled(first.left, "?") + "/" + labelled(first.right, "?") +
        " · margin=" + oneDecimal(first.margin));
      return;
    }
    var guarded = pairs.filter(function (pair) { return pair && pair.collisionGuarded; }).length;
    debug("Local Autokern completed · " + pairs.length + " pairs · collision guard: " + guarded);
    pairs.slice(0, COLLISION_LINES).forEach(function (pair) {
      pair = pair || {};
      var collision = pair.collisionDebug && typeof pair.collisionDebug === "object" ? pair.collisionDebug : {};
      var outcome = pair.collisionGuarded ? "LIMITED" : collision.reason ? String(collision.reason) : "unchanged";
      debug("COLLISION " + labelled(pair.left, "?") + "/" + labelled(pair.right, "?") +
        " · modelMargin=" + oneDecimal(pair.margin) +
        " · proposed=" + oneDecimal(collision.proposed) +
        " · real=" + oneDecimal(collision.proposedMargin) +
        " · safety=" + oneDecimal(collision.safety) +
        " · final=" + oneDecimal(pair.kern) +
        " · finalReal=" + oneDecimal(collision.finalMargin) +
        " · result=" + outcome);
    });
  }

  // Rule 3.
  function autokernAdapter(form) {
    var file = formFile(form, "font");
    var fontKey = form.has("fontId") ? String(form.get("fontId")) : "";
    var fileName = (file && file.name) || openFontName() || "font.bin";
    var master = formText(form, "master", "");
    return Promise.resolve()
      .then(function () {
        if (file) return fileBase64(file);
        return fontKey === "" ? openFontBase64() : "";
      })
      .then(function (base64) {
        debug("Local Autokern requested · master: " + (master || "(default)"));
        if (!base64 && !fontKey) throw new Error(AUTOKERN_SOURCE_MISSING);
        return invoke("run_local_autokern", {
          base64: base64 || null,
          fontKey: fontKey || null,
          fileName: fileName,
          master: master,
          data: formText(form, "data", "{}"),
          projectId: window.TL_LOCAL_PROJECT_ID || null
        });
      })
      .then(function (text) {
        text = typeof text === "string" ? text : JSON.stringify(text);
        var result = JSON.parse(text);
        logAutokernResult(result);
        return jsonAnswer(text, 200);
      })
      .catch(autokernFailure);
  }

  // Rule 2: the export of the working copy. A refusal over corrupt glyphs
  // asks the designer and, once allowed, runs the export again without them.

  // The omission report after the marker, read to the end of its line: null
  // without one, when it cannot be read or when it omits nothing.
  function exportOmissionReport(message) {
    var at = message.indexOf(EXPORT_OMISSIONS_MARK);
    if (at < 0) return null;
    var line = message.slice(at + EXPORT_OMISSIONS_MARK.length).split(/\r\n|\r|\n/)[0];
    var report;
    try {
      report = JSON.parse(line);
    } catch (error) {
      return null;
    }
    if (Array.isArray(report)) report = { corrupt: report, omitted: report };
    if (!report || typeof report !== "object" || !Array.isArray(report.omitted)) return null;
    var omitted = report.omitted.map(String);
    if (!omitted.length) return null;
    return { corrupt: Array.isArray(report.corrupt) ? report.corrupt.map(String) : [], omitted: omitted };
  }

  function omissionQuestion(report) {
    var bullet = function (name) { return "• " + name; };
    var dependent = report.omitted.filter(function (name) { return report.corrupt.indexOf(name) < 0; });
    var lines = ["Corrupt glyphs found:", ""].concat(report.corrupt.map(bullet));
    if (dependent.length) {
      lines = lines.concat(["", "These dependent glyphs must also be omitted:", ""], dependent.map(bullet));
    }
    return lines.concat(["", "Generate the export without these glyphs?"]).join("\n");
  }

  function confirmInPage(text, confirmLabel, title) {
    if (typeof window.TL_CONFIRM === "function") {
      return Promise.resolve(window.TL_CONFIRM(text, confirmLabel, title)).then(function (yes) { return yes === true; });
    }
    return Promise.resolve(window.confirm(text) === true);
  }

  function exportAdapter(form) {
    var file = formFile(form, "font");
    var format = formText(form, "format", "ufo");
    debug("Local export requested · " + format);
    if (!file) {
      debug("EXPORT ERROR: " + EXPORT_SOURCE_MISSING);
      return Promise.resolve(answer(EXPORT_SOURCE_MISSING, 422, { "Content-Type": "text/plain; charset=utf-8" }));
    }
    var args = {
      base64: "",
      fileName: file.name || openFontName() || "font.bin",
      metadata: formText(form, "metadata", "{}"),
      format: format,
      prepare: formText(form, "prepare", "") === "1",
      allowOmissions: false,
      projectId: window.TL_LOCAL_PROJECT_ID || null
    };
    function run(allowOmissions) {
      return invoke("run_local_export", Object.assign({}, args, { allowOmissions: allowOmissions }));
    }
    return fileBase64(file)
      .then(function (base64) {
        args.base64 = base64;
        return run(false).then(null, function (error) {
          var report = exportOmissionReport(messageOf(error));
          if (!report) throw error;
          return confirmInPage(omissionQuestion(report), "Generate export", "Corrupt glyphs found").then(function (yes) {
            if (!yes) return null;
            debug("Export omissions confirmed · " + report.omitted.join(", "));
            return run(true);
          });
        });
      })
      .then(function (result) {
        if (result === null) {
          debug("Local export cancelled after corrupt glyph warning");
          return answer(null, 200, { "X-Tessolume-Export-Cancelled": "1" });
        }
        var bytes = bytesOfBase64(String(result));
        debug("Local export completed · " + bytes.length + " bytes");
        return answer(bytes, 200, { "Content-Type": "application/octet-stream" });
      })
      .catch(function (error) {
        var message = messageOf(error);
        debug("EXPORT ERROR: " + message);
        return answer(message, 422, { "Content-Type": "text/plain; charset=utf-8" });
      });
  }

  // Rule 4: the stored inspection, told which instance was asked for; null
  // when the stored text is not JSON.
  function selectedInstance(instance) {
    var result;
    try {
      result = JSON.parse(openedFont.inspectionJson || "{}");
    } catch (error) {
      debug("BINARY INSPECTION DATA ERROR · " + messageOf(error));
      return null;
    }
    if (!result || typeof result !== "object" || Array.isArray(result)) result = {};
    result.instanceId = instance;
    debug("Binary instance selected · " + instance);
    return jsonAnswer(JSON.stringify(result), 200, "local-selection");
  }

  // Whether the posted font is the opened font itself.
  function postedIsOpenedFont(file) {
    if (!openedFont || !openedFont.sourceSha256) return Promise.resolve(false);
    if (!file) return Promise.resolve(true);
    return Promise.resolve(file.arrayBuffer()).then(function (buffer) {
      return sha256Hex(buffer);
    }).then(function (hex) {
      return hex === openedFont.sourceSha256;
    }, function () {
      return false;
    });
  }

  // Any other inspection request inspects the posted bytes.
  function inspectPosted(endpoint, form) {
    var file = formFile(form, "font");
    return Promise.resolve()
      .then(function () {
        var base64 = file ? fileBase64(file) : openFontBase64();
        if (!base64) throw new Error(INSPECTION_SOURCE_MISSING);
        return base64;
      })
      .then(function (base64) {
        var fileName = (file && file.name) || openFontName();
        if (endpoint === "inspect-ufo.php") {
          return invoke("inspect_local_ufo", { base64: base64, fileName: fileName });
        }
        return invoke("inspect_local_binary", {
          base64: base64, fileName: fileName, selection: formText(form, "instance", "")
        });
      })
      .then(function (text) {
        return jsonAnswer(typeof text === "string" ? text : JSON.stringify(text), 200, "local");
      }, function (error) {
        debug("LOCAL INSPECTION ERROR · " + messageOf(error));
        return jsonAnswer(JSON.stringify({ error: messageOf(error) }), 422);
      });
  }

  // Rules 4 and 5, answered from the stored inspection only for the opened
  // font's own bytes.
  function inspectionRoute(endpoint, form) {
    var file = formFile(form, "font");
    var instance = formText(form, "instance", "");
    return postedIsOpenedFont(file).then(function (opened) {
      if (opened) {
        if (endpoint === "inspect-binary-font.php" && instance) {
          var selected = selectedInstance(instance);
          if (selected) return selected;
        }
        if (openedFont.inspectionJson && endpoint === openedFont.inspectionEndpoint) {
          return jsonAnswer(String(openedFont.inspectionJson), 200, "local");
        }
      }
      return inspectPosted(endpoint, form);
    });
  }

  // Rule 6.
  function previewAdapter(kind, form) {
    var selection = formText(form, kind === "glyphs" ? "master" : "instance", "");
    var file = formFile(form, "font");
    var fileName = (file && file.name) || openFontName() || "font.bin";
    debug("Preview requested: " + kind + " · selection: " + (selection || "(default)") +
      " · source: " + (file ? "request" : "opened project"));
    return Promise.resolve()
      .then(function () { return file ? fileBase64(file) : openFontBase64(); })
      .then(function (base64) {
        if (!base64) throw new Error(PREVIEW_SOURCE_MISSING);
        var masterIndex = null;
        if (kind === "glyphs") {
          var select = document.getElementById("master");
          masterIndex = select && select.selectedIndex > 0 ? select.selectedIndex : 0;
        }
        return invoke("run_local_preview", {
          kind: kind,
          base64: base64,
          fileName: fileName,
          selection: selection,
          projectId: localProjectId() || null,
          masterIndex: masterIndex
        });
      })
      .then(function (base64) {
        base64 = String(base64 || "");
        debug("Local preview generated: " + base64.length + " base64 chars");
        return fontAnswer(bytesOfBase64(base64), { "X-Tessolume-Engine": "local" });
      }, function (error) {
        debug("PREVIEW ERROR: " + messageOf(error));
        throw error;
      });
  }

  function routedFetch(input, init) {
    var endpoint = endpointOf(input);
    var form = formBody(init);
    if (ROUTED_FORMAT_ENDPOINTS.indexOf(endpoint) >= 0) logFormatRoute(endpoint);
    var method = requestMethod(input, init);
    if (endpoint === "project-preview.php" && openedFont && (method === "" || method === "GET")) {
      return savedPreview(input);
    }
    if (endpoint === "autokern.php" && form) return autokernAdapter(form);
    if (endpoint === "export-working-copy.php" && form) return exportAdapter(form);
    if (openedFont && INSPECTION_ENDPOINTS.indexOf(endpoint) >= 0 && form) return inspectionRoute(endpoint, form);
    if (hasOwn(PREVIEW_KINDS, endpoint)) {
      return Promise.resolve(fontReadyPromise).then(function () {
        if (!openedFont) return nativeFetch(input, init);
        return previewAdapter(PREVIEW_KINDS[endpoint], form);
      });
    }
    return nativeFetch(input, init);
  }

  function hasOwn(object, key) {
    return Object.prototype.hasOwnProperty.call(object, key);
  }

  window.fetch = function (input, init) {
    try {
      return routedFetch(input, init);
    } catch (error) {
      return Promise.reject(error);
    }
  };

  // Until a font is handed over: no project, no source revision or path.
  if (window.TL_LOCAL_PROJECT_ID === undefined) window.TL_LOCAL_PROJECT_ID = null;
  if (window.TL_PREVIEW_SOURCE_REVISION === undefined) window.TL_PREVIEW_SOURCE_REVISION = "";
  if (window.TL_ORIGINAL_SOURCE_PATH === undefined) window.TL_ORIGINAL_SOURCE_PATH = "";

  window.TL_LOAD_MY_PAIRS = function () {
    return invoke("load_my_pairs");
  };
  window.TL_SAVE_MY_PAIRS = function (pairs) {
    return invoke("save_my_pairs", { pairsJson: JSON.stringify(Array.isArray(pairs) ? pairs : []) });
  };

  // ---- Project saving ----

  var REVISION_DEBOUNCE_MS = 1400;
  var revisionTimer = null;

  if (window.TL_LOCAL_PROJECT_STATE_JSON === undefined) window.TL_LOCAL_PROJECT_STATE_JSON = "";

  function masterOptionCount() {
    var select = document.getElementById("master");
    var count = select && select.options ? select.options.length : 0;
    return count ? count : null;
  }

  function scheduleProjectRevisionPublish(projectId) {
    if (!projectId) return;
    if (revisionTimer !== null) clearTimeout(revisionTimer);
    revisionTimer = setTimeout(function () {
      revisionTimer = null;
      invoke("publish_local_project_revision", { projectId: projectId }).catch(function (error) {
        debug("PROJECT REVISION · pending or conflicted · " + messageOf(error));
      });
    }, REVISION_DEBOUNCE_MS);
  }

  window.TL_SAVE_LOCAL_PROJECT_STATE = function (stateJson) {
    var projectId = localProjectId();
    var text = typeof stateJson === "string" ? stateJson : "";
    if (!projectId || !text) {
      debug("GROUP PERSISTENCE · state skipped · project=" + (projectId || "missing") +
        " · state=" + (text ? "present" : "missing"));
      return Promise.resolve();
    }
    debug("GROUP PERSISTENCE · state requested · project=" + projectId + " · bytes=" + text.length);
    return invoke("save_local_project_state", {
      projectId: projectId,
      stateJson: text,
      masterCount: masterOptionCount()
    }).then(function (result) {
      scheduleProjectRevisionPublish(projectId);
      debug("GROUP PERSISTENCE · state saved · project=" + projectId);
      return result;
    }, function (error) {
      debug("GROUP PERSISTENCE ERROR · state · " + messageOf(error));
      throw error;
    });
  };

  window.TL_SAVE_LOCAL_PROJECT = function (blob, name, projectId) {
    if (!blob || !name) return Promise.resolve(null);
    var target = projectId || window.TL_LOCAL_PROJECT_ID || null;
    var size = typeof blob.size === "number" ? blob.size : typeof blob.byteLength === "number" ? blob.byteLength : 0;
    debug("GROUP PERSISTENCE · working copy requested · project=" + (target || "missing") +
      " · file=" + name + " · bytes=" + size);
    // Callers hand over a binary object or the bytes themselves.
    var encoded = blob instanceof ArrayBuffer || ArrayBuffer.isView(blob)
      ? Promise.resolve(base64OfBytes(new Uint8Array(blob.buffer || blob, blob.byteOffset || 0, blob.byteLength)))
      : blobDataBase64(blob);
    return encoded
      .then(function (base64) {
        return invoke("save_local_project", {
          projectId: target,
          name: name,
          base64: base64,
          masterCount: masterOptionCount(),
          originalSourcePath: window.TL_ORIGINAL_SOURCE_PATH || null
        });
      })
      .then(function (record) {
        window.TL_LOCAL_PROJECT_ID = record && record.id ? record.id : window.TL_LOCAL_PROJECT_ID;
        debug("GROUP PERSISTENCE · working copy saved · project=" + window.TL_LOCAL_PROJECT_ID);
        return record;
      }, function (error) {
        debug("GROUP PERSISTENCE ERROR · working copy · " + messageOf(error));
        throw error;
      });
  };

  // ---- Font hand-over ----

  function fontNameText() {
    var label = document.getElementById("font-name");
    return label ? label.textContent : "";
  }

  function showBridgeError(error) {
    var message = messageOf(error);
    debug("LOCAL FONT ERROR · " + message);
    var label = document.getElementById("font-name");
    var shown = label ? label.textContent.trim() : "";
    if (label && (!shown || /no font loaded/i.test(shown))) {
      label.textContent = "Local font error";
      label.title = message;
    } else {
      var status = document.getElementById("copy-status");
      if (status) status.title = message;
    }
    console.error("Could not open the local font", error);
  }

  function workingRecordKey() {
    var config = window.TL_VANTORIN_CONFIG;
    var user = config && typeof config.currentUserId === "number" && isFinite(config.currentUserId) ? config.currentUserId : 0;
    return "current:" + user;
  }

  function blobDataBase64(blob) {
    return new Promise(function (resolve, reject) {
      var reader = new FileReader();
      reader.onload = function () {
        var text = String(reader.result);
        resolve(text.slice(text.indexOf(",") + 1));
      };
      reader.onerror = function () { reject(reader.error); };
      reader.readAsDataURL(blob);
    });
  }

  function readStoredWorkingFont() {
    return new Promise(function (resolve) {
      var request;
      try {
        request = window.indexedDB ? window.indexedDB.open("OrlimetLocal") : null;
      } catch (error) {
        request = null;
      }
      if (!request) {
        resolve(null);
        return;
      }
      // Reading never creates the database: a new one is abandoned.
      var created = false;
      request.onupgradeneeded = function () {
        created = true;
        try {
          request.transaction.abort();
        } catch (error) {
          // The open then fails or finds nothing; either gives null.
        }
      };
      request.onerror = function () { resolve(null); };
      request.onblocked = function () { resolve(null); };
      request.onsuccess = function () {
        var database = request.result;
        function done(value) {
          database.close();
          resolve(value);
        }
        if (created || !database.objectStoreNames.contains("workingFiles")) {
          done(null);
          return;
        }
        try {
          var read = database.transaction("workingFiles", "readonly").objectStore("workingFiles").get(workingRecordKey());
          read.onerror = function () { done(null); };
          read.onsuccess = function () {
            var record = read.result;
            if (!record || !record.blob || !record.name) {
              done(null);
              return;
            }
            blobDataBase64(record.blob).then(function (base64) {
              var restored = { name: String(record.name), base64: base64, restored: true };
              if (typeof record.localProjectId === "string" && record.localProjectId) {
                restored.localProjectId = record.localProjectId;
              }
              done(restored);
            }, function () {
              done(null);
            });
          };
        } catch (error) {
          done(null);
        }
      };
    });
  }

  function loadPendingFont() {
    var input = document.getElementById("font-file");
    var firstFile = input && input.files && input.files[0];
    var active = fontNameText().trim();
    debug("OPEN TRACE bridge-before · active=" + (active && !/no font loaded/i.test(active) ? active : "(none)") +
      " · input=" + (firstFile ? firstFile.name : "(empty)"));
    return invoke("take_opened_font")
      .then(function (payload) {
        openedFont = payload && typeof payload === "object" ? payload : null;
        if (!openedFont) {
          debug("No pending font returned; checking restored local project");
          return readStoredWorkingFont().then(function (record) {
            if (!record) {
              debug("No restored local font found");
              return null;
            }
            openedFont = record;
            debug("Restored preview source " + record.name + " · " + record.base64.length);
            // A working copy of a local project reopens inside that project:
            // its session is looked up and saved under the project again.
            if (record.localProjectId) {
              window.TL_LOCAL_PROJECT_ID = record.localProjectId;
              debug("Restored local project · project=" + record.localProjectId);
            }
            if (typeof window.TLDesktopRestoreWorkingCopy === "function") {
              return Promise.resolve(window.TLDesktopRestoreWorkingCopy()).then(function () { return record; });
            }
            return record;
          });
        }
        return handOver(openedFont);
      })
      .catch(function (error) {
        showBridgeError(error);
        return null;
      });
  }

  var SESSION_KEY_PREFIX = "orlimetKerningSession:local-project:";
  var ACCEPT_POLL_MS = 250;
  var ACCEPT_POLL_LIMIT = 120;

  function storedProjectSession(projectId) {
    if (!projectId) return null;
    try {
      var text = window.localStorage.getItem(SESSION_KEY_PREFIX + projectId);
      return typeof text === "string" && text ? text : null;
    } catch (error) {
      return null;
    }
  }

  // The project's own state wins; else a session the page kept in local
  // storage moves into the project; else the font seeds a new session.
  function seedProjectSession(payload) {
    if (typeof payload.projectStateJson === "string" && payload.projectStateJson) {
      window.TL_LOCAL_PROJECT_STATE_JSON = payload.projectStateJson;
      debug("Restored authoritative local project state");
      return;
    }
    var stored = storedProjectSession(payload.localProjectId);
    if (stored) {
      window.TL_LOCAL_PROJECT_STATE_JSON = stored;
      debug("Migrating existing project state to Application Support");
      return;
    }
    window.TL_LOCAL_PROJECT_STATE_JSON = "";
    debug("First project import · font kerning and groups will seed local state");
  }

  function acceptedFontLabel() {
    var label = fontNameText().trim();
    return label && !/no font loaded/i.test(label) ? label : "";
  }

  // Once the editor shows the font: save the font and the session into the
  // project, then acknowledge the pending font. A failed save leaves the font
  // pending, so the next load of the editor takes it again.
  function acceptanceCheck(payload, bytes) {
    var projectId = payload.localProjectId || null;
    var readings = 0;
    return new Promise(function (resolve) {
      function poll() {
        readings += 1;
        var label = acceptedFontLabel();
        if (label) {
          debug("Editor accepted font: " + label);
          resolve(true);
        } else if (readings >= ACCEPT_POLL_LIMIT) {
          resolve(false);
        } else {
          setTimeout(poll, ACCEPT_POLL_MS);
        }
      }
      poll();
    }).then(function (accepted) {
      if (!accepted) {
        showBridgeError(new Error("The editor did not accept the selected font."));
        return null;
      }
      var blob = new Blob([bytes], { type: "application/octet-stream" });
      return window.TL_SAVE_LOCAL_PROJECT(blob, String(payload.name || ""), projectId)
        .then(function () {
          var id = projectId || window.TL_LOCAL_PROJECT_ID;
          var text = window.TL_LOCAL_PROJECT_STATE_JSON || storedProjectSession(id);
          if (text) return window.TL_SAVE_LOCAL_PROJECT_STATE(text);
        })
        .then(function () {
          return invoke("acknowledge_opened_font", { projectId: projectId });
        })
        .then(function () { return true; }, function () { return false; });
    });
  }

  function handOver(payload) {
    debug("OPEN TRACE native · generation=" + labelled(payload.openGeneration, "restored") +
      " · project=" + labelled(payload.localProjectId, "none") +
      " · name=" + labelled(payload.name, "unknown") +
      " · detected=" + labelled(payload.detectedFormat, "unknown") +
      " · signature=" + labelled(payload.contentSignature, "unknown") +
      " · endpoint=" + labelled(payload.inspectionEndpoint, "none") +
      " · bytes=" + labelled(payload.sourceSize, "unknown") +
      " · sha256=" + labelled(payload.sourceSha256, "unknown"));
    window.TL_LOCAL_PROJECT_ID = payload.localProjectId || null;
    window.TL_PREVIEW_SOURCE_REVISION = payload.sourceSha256 || payload.contentSignature || "";
    window.TL_ORIGINAL_SOURCE_PATH = payload.sourcePath || "";
    var base64 = typeof payload.base64 === "string" ? payload.base64 : "";
    debug("Received " + payload.name + " · " + base64.length);
    seedProjectSession(payload);

    var bytes = bytesOfBase64(base64);
    debug("Decoded " + bytes.length + " bytes");
    var file = new File([bytes], String(payload.name || ""), { type: "application/octet-stream" });
    var input = document.getElementById("font-file");
    if (!input) throw new Error("Font input is unavailable");
    var transfer = new DataTransfer();
    transfer.items.add(file);
    input.files = transfer.files;
    debug("OPEN TRACE input · name=" + file.name + " · size=" + file.size + " · expected=" + payload.name);

    if (typeof window.TLDesktopOpenFont !== "function") {
      throw new Error("The editor's native font entry point is unavailable.");
    }
    debug("Input populated; calling editor import directly");
    return Promise.resolve(window.TLDesktopOpenFont(file)).then(function () {
      var label = fontNameText();
      debug("Editor import returned; current label: " + (label ? label : "(empty)"));
      acceptanceCheck(payload, bytes);
      return payload;
    });
  }

  // ---- Page hooks ----

  function captureLoadFont() {
    document.addEventListener("click", function (event) {
      var target = event.target;
      var button = target && target.closest ? target.closest("#load-font") : null;
      if (!button) return;
      event.preventDefault();
      event.stopImmediatePropagation();
      invoke("choose_font").catch(function (error) { debug("Open Font failed · " + messageOf(error)); });
    }, true);
  }

  function setDiagnosticsOpen(open) {
    if (!debugPanel) return;
    debugPanel.hidden = !open;
    if (open) {
      debugText.value = debugLines.length ? debugLines.join("\n") : "No diagnostic events yet.";
      debugText.scrollTop = debugText.scrollHeight;
    }
  }

  function makeDiagnosticsPanel() {
    var panel = document.createElement("section");
    panel.id = "desktop-diagnostics";
    panel.setAttribute("role", "dialog");
    panel.setAttribute("aria-label", "Diagnostics");
    panel.hidden = true;
    panel.style.cssText = "position:fixed;right:18px;bottom:18px;z-index:10000;width:720px;max-width:calc(100vw - 36px);" +
      "max-height:55vh;display:flex;flex-direction:column;gap:8px;padding:12px;background:#fff;color:#111;" +
      "border:1px solid #ccc;border-radius:8px;box-shadow:0 8px 30px rgba(0,0,0,.25);font:12px system-ui,sans-serif";
    var head = document.createElement("div");
    head.style.cssText = "display:flex;align-items:center;gap:8px";
    var title = document.createElement("strong");
    title.textContent = "Diagnostics";
    title.style.flex = "1";
    var copy = document.createElement("button");
    copy.type = "button";
    copy.textContent = "Copy";
    var close = document.createElement("button");
    close.type = "button";
    close.textContent = "Close";
    head.appendChild(title);
    head.appendChild(copy);
    head.appendChild(close);
    var text = document.createElement("textarea");
    text.readOnly = true;
    text.style.cssText = "flex:1;min-height:240px;font:11px ui-monospace,monospace;white-space:pre;resize:none";
    panel.appendChild(head);
    panel.appendChild(text);
    copy.addEventListener("click", function () {
      try {
        var written = navigator.clipboard && navigator.clipboard.writeText(text.value);
        if (written && typeof written.catch === "function") written.catch(function () {});
      } catch (error) {
        // Copying is a convenience; a refusal changes nothing.
      }
    });
    close.addEventListener("click", function () { setDiagnosticsOpen(false); });
    document.body.appendChild(panel);
    debugPanel = panel;
    debugText = text;
  }

  function menuButton(label, action) {
    var button = document.createElement("button");
    button.type = "button";
    button.textContent = label;
    button.addEventListener("click", action);
    return button;
  }

  function setUpUserMenu() {
    var dropdown = document.querySelector("[data-user-dropdown]");
    if (dropdown) {
      Array.prototype.slice.call(dropdown.querySelectorAll("a, form")).forEach(function (element) {
        element.remove();
      });
      makeDiagnosticsPanel();
      dropdown.appendChild(menuButton("Backup & transfer…", function () {
        invoke("open_backup_transfer").catch(function (error) { window.alert(messageOf(error)); });
      }));
      dropdown.appendChild(menuButton("Diagnostics…", function () {
        setDiagnosticsOpen(debugPanel.hidden);
      }));
      dropdown.appendChild(menuButton("Sign out", function () {
        invoke("sign_out").catch(function () {});
      }));
    }
    var nameElement = document.querySelector("[data-desktop-user-name]");
    if (nameElement) {
      invoke("current_account").then(function (account) {
        var name = account && (account.name || account.email) ? String(account.name || account.email) : "";
        nameElement.textContent = name;
        nameElement.title = name;
      }).catch(function () {});
    }
    var help = document.querySelector("#group-members-panel .group-drop-help");
    if (help) help.textContent = DROP_HELP;
  }

  // ---- Metrics reports ----

  function rectText(rect) {
    return oneDecimal(rect.left) + "," + oneDecimal(rect.top) + " " + oneDecimal(rect.width) + "×" + oneDecimal(rect.height);
  }

  function reportVerticalPreviewMetrics(reason) {
    try {
      var stack = document.getElementById("group-stack-preview");
      if (stack) {
        var box = stack.getBoundingClientRect();
        var style = getComputedStyle(stack);
        var baselineBottom = parseFloat(style.getPropertyValue("--stack-baseline-bottom"));
        var layers = Array.prototype.slice.call(stack.querySelectorAll(".group-stack-layer"));
        debug("STACK METRICS [" + reason + "] · box=" + oneDecimal(box.width) + "×" + oneDecimal(box.height) +
          " · top=" + oneDecimal(box.top) + " · baseline=" + oneDecimal(box.bottom - baselineBottom) +
          " · overflow=" + oneDecimal(stack.scrollHeight - stack.clientHeight) + " · layers=" + layers.length);
        var canvas = document.createElement("canvas");
        var context = canvas.getContext ? canvas.getContext("2d") : null;
        layers.slice(0, 12).forEach(function (layer) {
          var layerStyle = getComputedStyle(layer);
          var measured = null;
          if (context) {
            context.font = layerStyle.fontSize + " " + layerStyle.fontFamily;
            measured = context.measureText(layer.textContent || "");
          }
          debug("STACK GLYPH " + (layer.title || layer.textContent || "") + " · rect=" + rectText(layer.getBoundingClientRect()) +
            " · lineHeight=" + layerStyle.lineHeight +
            " · overflow=" + oneDecimal(layer.scrollHeight - layer.clientHeight) +
            " · actual=" + oneDecimal(measured && measured.actualBoundingBoxAscent) + "/" +
            oneDecimal(measured && measured.actualBoundingBoxDescent) +
            " · font=" + oneDecimal(measured && measured.fontBoundingBoxAscent) + "/" +
            oneDecimal(measured && measured.fontBoundingBoxDescent));
        });
      }
      var focus = document.getElementById("focus-preview");
      var track = document.getElementById("focus-preview-track");
      var sample = document.querySelector(".focus-preview-sample");
      if (focus && track && sample) {
        var outer = focus.getBoundingClientRect();
        var inner = track.getBoundingClientRect();
        var first = sample.getBoundingClientRect();
        debug("BOTTOM METRICS [" + reason + "] · preview=" + oneDecimal(outer.top) + "–" + oneDecimal(outer.bottom) +
          " · track=" + oneDecimal(inner.top) + "–" + oneDecimal(inner.bottom) +
          " · sample=" + oneDecimal(first.top) + "–" + oneDecimal(first.bottom) +
          " · overflow=" + oneDecimal(focus.scrollHeight - focus.clientHeight) + "/" +
          oneDecimal(track.scrollHeight - track.clientHeight) +
          " · lineHeight=" + getComputedStyle(sample).lineHeight);
      }
    } catch (error) {
      debug("VERTICAL METRICS ERROR · " + messageOf(error));
    }
  }

  // ---- Event sources ----

  function textOf(id, missing) {
    var element = document.getElementById(id);
    return element ? element.textContent : missing;
  }

  function listenForDebugEvents() {
    window.addEventListener("error", function (event) {
      var line = "WINDOW ERROR · " + (event.message || "Unknown error");
      if (event.filename) line += " · " + event.filename + ":" + event.lineno;
      debug(line);
    });
    window.addEventListener("unhandledrejection", function (event) {
      var reason = event.reason;
      debug("UNHANDLED PROMISE · " + (messageOf(reason) || "Unknown error"));
    });
    document.addEventListener("tl-font-debug", function (event) {
      debug(event.detail ? String(event.detail) : "Font state updated");
    });
    document.addEventListener("tl-kerning-debug", function (event) {
      debug("KERN RESOLUTION · " + (event.detail ? detailText(event.detail) : "No detail"));
    });
    document.addEventListener("tl-kerning-mutation-debug", function (event) {
      debug("KERN MUTATION · " + (event.detail ? detailText(event.detail) : "No detail"));
    });
    document.addEventListener("tl-pairs-debug", function (event) {
      var detail = event.detail || {};
      debug("PAIRS GENERATOR · " + (detail.phase || "unknown") + " · " + asJson(event.detail));
    });
    document.addEventListener("tl-adjust-pair-debug", function (event) {
      debug("ADJUSTED PAIRS · " + asJson(event.detail));
    });
    document.addEventListener("tl-group-debug", function (event) {
      var detail = event.detail || {};
      var line = "KERNING GROUPS · " + (detail.message || "Group event");
      if (detail.details !== undefined) line += " · " + detailText(detail.details);
      debug(line);
    });
    document.addEventListener("click", function (event) {
      var target = event.target && event.target.closest ? event.target : null;
      if (!target) return;
      if (target.closest("#open-groups")) {
        document.body.classList.add("groups-open");
        setTimeout(function () {
          var panel = document.getElementById("groups-panel");
          debug("Kerning Groups opened · body=" + document.body.className + " · panel=" +
            (panel ? getComputedStyle(panel).display : "missing") + " · status=" + textOf("group-summary", "no status"));
          reportVerticalPreviewMetrics("groups-open");
        }, 250);
      } else if (target.closest("#group-stack-tab")) {
        setTimeout(function () { reportVerticalPreviewMetrics("stack-tab"); }, 300);
      } else if (target.closest("#inspector-stack-tab")) {
        setTimeout(function () { reportVerticalPreviewMetrics("inspector-stack-tab"); }, 300);
      } else if (target.closest("#generate-groups")) {
        debug("Generate Groups requested");
        setTimeout(function () { debug("Groups status · " + textOf("group-summary", "no status")); }, 1000);
      }
    });
  }

  function detailText(detail) {
    return typeof detail === "string" ? detail : asJson(detail);
  }

  // ---- Live Sync ----
  // While on, the source file of a saved Glyphs project is polled every
  // 800 ms; a changed file's active master is merged into the working copy.

  var LIVE_SYNC_POLL_MS = 800;

  function installLiveSync() {
    var control = document.getElementById("live-sync-control");
    var trigger = document.getElementById("live-sync-trigger");
    var popover = document.getElementById("live-sync-popover");
    var toggle = document.getElementById("live-sync-toggle");
    var label = document.getElementById("live-sync-label");
    var status = document.getElementById("live-sync-status");
    if (!trigger || !popover || !toggle) return;
    var live = { enabled: false, masterId: "", signature: "", timer: 0, busy: false };
    // Every stop ends the activation under way: its answers change nothing.
    var activation = 0;

    function selectedMaster() {
      var select = document.getElementById("master");
      return select && select.value ? String(select.value) : "";
    }

    function paint(message) {
      trigger.classList.toggle("is-active", live.enabled);
      toggle.checked = live.enabled;
      if (label) label.textContent = live.enabled ? "Live Sync is on" : "Live Sync is off";
      if (status) status.textContent = message || "";
    }

    function stop(message) {
      activation++;
      live.enabled = false;
      live.masterId = "";
      live.signature = "";
      live.busy = false;
      if (live.timer) clearInterval(live.timer);
      live.timer = 0;
      paint(message);
      debug("LIVE SYNC OFF" + (message ? " · " + message : ""));
    }

    function projectArgs(extra) {
      var args = { projectId: window.TL_LOCAL_PROJECT_ID || null };
      Object.keys(extra || {}).forEach(function (key) { args[key] = extra[key]; });
      return args;
    }

    function snapshotFile(snapshot) {
      var name = snapshot && snapshot.name ? String(snapshot.name) : openFontName() || "font.glyphs";
      var bytes = snapshot && typeof snapshot.base64 === "string" ? bytesOfBase64(snapshot.base64) : new Uint8Array(0);
      return new File([bytes], name, { type: "text/plain", lastModified: Date.now() });
    }

    function snapshotText(snapshot) {
      if (!snapshot || typeof snapshot.base64 !== "string") return "";
      return new TextDecoder("utf-8").decode(bytesOfBase64(snapshot.base64));
    }

    function activate() {
      if (!window.TL_LOCAL_PROJECT_ID || !/\.glyphs$/i.test(openFontName())) {
        stop("Available for saved Glyphs projects only.");
        return Promise.resolve();
      }
      var master = selectedMaster();
      var run = ++activation;
      live.busy = true;
      return invoke("live_sync_snapshot", projectArgs({ knownSignature: null }))
        .catch(function () {
          return invoke("choose_live_sync_source", projectArgs());
        })
        .then(function (snapshot) {
          if (run !== activation) return;
          if (snapshot === null || snapshot === undefined) {
            stop();
            return;
          }
          var text = snapshotText(snapshot);
          if (text && text.indexOf(master) < 0) throw new Error("The selected source does not contain the active master.");
          live.enabled = true;
          if (snapshot.sourcePath) window.TL_ORIGINAL_SOURCE_PATH = String(snapshot.sourcePath);
          live.masterId = master;
          live.busy = true;
          paint("Syncing active master…");
          debug("LIVE SYNC SOURCE · " + (snapshot.sourcePath || "") + " · hash=" + snapshot.signature);
          debug("LIVE SYNC INITIAL APPLY · master=" + master);
          if (typeof snapshot.base64 !== "string") throw new Error("The initial Live Sync source snapshot is empty.");
          return Promise.resolve(window.TLDesktopApplyLiveSync(snapshotFile(snapshot), master)).then(function () {
            if (run !== activation) return;
            live.signature = String(snapshot.signature || "");
            live.busy = false;
            paint("Updated · watching original file.");
            if (live.timer) clearInterval(live.timer);
            live.timer = setInterval(poll, LIVE_SYNC_POLL_MS);
            debug("LIVE SYNC ON · master=" + master + " · hash=" + live.signature + " · preview requested");
          });
        })
        .catch(function (error) {
          if (run === activation) stop(messageOf(error));
        });
    }

    function poll() {
      if (!live.enabled || live.busy) return;
      if (selectedMaster() !== live.masterId) {
        stop("Stopped after changing master.");
        return;
      }
      var master = live.masterId;
      live.busy = true;
      invoke("live_sync_snapshot", projectArgs({ knownSignature: live.signature || null }))
        .then(function (snapshot) {
          if (!live.enabled || master !== live.masterId || !snapshot || typeof snapshot.base64 !== "string") return;
          if (status) status.textContent = "Syncing…";
          debug("LIVE SYNC CHANGE · master=" + master + " · signature=" + snapshot.signature);
          return Promise.resolve(window.TLDesktopApplyLiveSync(snapshotFile(snapshot), master)).then(function () {
            if (!live.enabled || master !== live.masterId) return;
            live.signature = String(snapshot.signature || "");
            paint("Updated " + localTime());
            debug("LIVE SYNC UPDATED · master=" + master);
          });
        })
        .then(function () {
          live.busy = false;
        }, function (error) {
          live.busy = false;
          if (live.enabled) stop(messageOf(error));
        });
    }

    function setPopover(open) {
      popover.hidden = !open;
      trigger.setAttribute("aria-expanded", open ? "true" : "false");
    }

    trigger.addEventListener("click", function (event) {
      event.stopPropagation();
      setPopover(popover.hidden);
    });
    document.addEventListener("click", function (event) {
      var target = event.target;
      if (control && target && control.contains(target)) return;
      setPopover(false);
    });
    toggle.addEventListener("change", function () {
      if (toggle.checked) activate();
      else stop();
    });
    document.addEventListener("tl-master-will-change", function () {
      if (live.enabled) stop("Stopped after changing master.");
    });
    window.addEventListener("pagehide", function () {
      if (live.enabled) stop();
    });
    paint("");
  }

  // ---- Start ----

  debug("Local bridge loaded at " + window.location.href);
  listenForDebugEvents();
  captureLoadFont();
  setUpUserMenu();
  installLiveSync();
  fontReadyPromise = loadPendingFont();
})();
