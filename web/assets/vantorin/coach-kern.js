  // ---- The kerning list, its changes and the export preparation ----

  // ---- Kerning read from a Glyphs source ----

  var GLYPHS_KERNING_START = /(?:^|[\r\n])[ \t]*(?:kerningLTR|kerning)\s*=\s*\{/;

  // The kerning of one master (the first without an id). A master missing
  // from the kerning dictionary has none; entries of 0 are left out.
  function parseKerningEntries(text, masterId) {
    if (typeof text !== "string") return [];
    var start = GLYPHS_KERNING_START.exec(text);
    if (!start) return [];
    var open = start.index + start[0].length - 1;
    var close = matchingGlyphsBrace(text, open);
    var masters = glyphsDictionaryEntries(text.slice(open + 1, close)).filter(function (entry) {
      return entry.block !== undefined;
    });
    var master = null;
    if (masterId === undefined || masterId === null || masterId === "") master = masters[0] || null;
    else {
      for (var i = 0; i < masters.length && !master; i++) if (masters[i].key === masterId) master = masters[i];
    }
    if (!master) return [];
    var entries = [];
    glyphsDictionaryEntries(master.block).forEach(function (left) {
      if (left.block === undefined) return;
      glyphsDictionaryEntries(left.block).forEach(function (right) {
        if (right.value === undefined) return;
        var value = Number(right.value);
        if (isFinite(value) && value !== 0 && right.value !== "") {
          entries.push({ left: left.key, right: right.key, value: value, source: true });
        }
      });
    });
    return entries;
  }

  // ---- Export of the working copy ----

  var EXPORT_ENDPOINT = "export-working-copy.php";
  var EXPORT_FAILED = "The working copy could not be exported";
  var EXPORT_URL_LIFETIME_MS = 1000;

  function exportSettings() {
    var settings = window.OrlimetAppSettings && typeof window.OrlimetAppSettings.get === "function"
      ? window.OrlimetAppSettings.get() || {} : {};
    return {
      format: settings.exportFormat === "glyphs" ? "glyphs" : "ufo",
      prepare: settings.prepareForExport === false ? "0" : "1"
    };
  }

  function exportMasterLabel() {
    var select = document.getElementById("master");
    var option = select && select.selectedIndex >= 0 ? select.options[select.selectedIndex] : null;
    return option ? String(option.textContent || option.text || "").trim() : "";
  }

  // A master label as a file name can carry it.
  function exportSafeName(text) {
    return String(text || "")
      .replace(/[\\/:*?"<>|]+/g, "-")
      .replace(/\s+/g, " ")
      .replace(/^[ ._-]+|[ ._-]+$/g, "")
      .slice(0, 100);
  }

  function exportStem(sourceName) {
    return String(sourceName || "").replace(/\.(?:glyphs|ufo\.zip|otf|ttf)$/i, "");
  }

  function exportDownloadName(sourceName, masterLabel, format) {
    var name = exportStem(sourceName);
    var master = exportSafeName(masterLabel);
    if (format === "ufo" && master) name += "-" + master;
    return name + "-Tessolume." + (format === "glyphs" ? "glyphs" : "ufo.zip");
  }

  // Group tokens stay; any other token becomes the name of the glyph it
  // names (a character, a production name), else stays as it is.
  function exportKerningToken(token) {
    var text = tokenText(token);
    if (text.indexOf("@MMK_L_") === 0 || text.indexOf("@MMK_R_") === 0) return text;
    var glyph = glyphForPairToken(text);
    return glyph && glyph.name ? glyph.name : text;
  }

  function exportKerningList(records) {
    return (Array.isArray(records) ? records : []).filter(Boolean).map(function (record) {
      return { left: exportKerningToken(record.left), right: exportKerningToken(record.right), value: numericValue(record.value) };
    });
  }

  function exportMetadata() {
    var master = activeKerningMasterId();
    if (master) rememberActiveMasterKerningState(master);
    var committed = state.workingGroupAssignments || {};
    var glyphs = (Array.isArray(state.glyphData) ? state.glyphData : []).filter(function (glyph) {
      return glyph && glyph.name;
    }).map(function (glyph) {
      var saved = hasOwn(committed, glyph.name) && committed[glyph.name] ? committed[glyph.name] : {};
      return {
        name: glyph.name,
        unicode: typeof glyph.unicode === "number" && isFinite(glyph.unicode) ? glyph.unicode : null,
        left: glyph.left || saved.left || "",
        right: glyph.right || saved.right || ""
      };
    });
    var kerningByMaster = {};
    var saved = state.masterKerningStates || {};
    Object.keys(saved).forEach(function (id) {
      if (saved[id] && Array.isArray(saved[id].liveKerning)) kerningByMaster[id] = exportKerningList(saved[id].liveKerning);
    });
    return { masterId: master || "", glyphs: glyphs, kerningByMaster: kerningByMaster, kerning: exportKerningList(liveKerningEntries()) };
  }

  function exportRequestForm(format, prepare) {
    var config = window.TL_VANTORIN_CONFIG || {};
    var form = new FormData();
    form.append("csrf_token", config.csrfToken ? String(config.csrfToken) : "");
    form.append("font", state.workingCopy, state.sourceName);
    form.append("format", format);
    form.append("master_name", exportMasterLabel());
    form.append("prepare", prepare);
    form.append("project_id", state.serverProjectId ? String(state.serverProjectId) : "");
    form.append("metadata", JSON.stringify(exportMetadata()));
    return form;
  }

  function startExportDownload(blob, name) {
    var url = URL.createObjectURL(blob);
    var link = document.createElement("a");
    link.href = url;
    link.download = name;
    link.hidden = true;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(function () { URL.revokeObjectURL(url); }, EXPORT_URL_LIFETIME_MS);
  }

  function setExportBusy(busy) {
    var button = document.getElementById("export-working-copy");
    var label = document.getElementById("export-working-copy-label");
    if (button) button.disabled = busy;
    if (label) label.textContent = busy ? "Exporting…" : "EXPORT";
  }

  // Resolves once the export has ended, whatever its outcome.
  function exportWorkingCopy() {
    if (!state.workingCopy || !state.sourceName) return Promise.resolve();
    var settings = exportSettings();
    var name = exportDownloadName(state.sourceName, exportMasterLabel(), settings.format);
    return Promise.resolve()
      .then(function () {
        var form = exportRequestForm(settings.format, settings.prepare);
        setExportBusy(true);
        return fetch(EXPORT_ENDPOINT, { method: "POST", body: form });
      })
      .then(function (response) {
        if (response.headers && response.headers.get("X-Tessolume-Export-Cancelled") === "1") return null;
        if (!response.ok) {
          return response.text().then(function (text) { throw new Error(text || EXPORT_FAILED); });
        }
        return response.blob().then(function (blob) { startExportDownload(blob, name); });
      })
      .catch(function (error) {
        var text = error && typeof error.message === "string" ? error.message : String(error);
        alert("The working copy could not be exported. " + text);
      })
      .then(function () { setExportBusy(false); });
  }

  function setExportPopoverOpen(open) {
    var trigger = document.getElementById("export-working-copy-trigger");
    var popover = document.getElementById("export-working-copy-popover");
    if (popover) popover.hidden = !open;
    if (trigger) trigger.setAttribute("aria-expanded", open ? "true" : "false");
  }

  function exportPopoverOpen() {
    var popover = document.getElementById("export-working-copy-popover");
    return !!popover && !popover.hidden;
  }

  function bindExportControl() {
    var control = document.getElementById("export-working-copy-control");
    var trigger = document.getElementById("export-working-copy-trigger");
    var button = document.getElementById("export-working-copy");
    if (trigger) trigger.addEventListener("click", function () { setExportPopoverOpen(!exportPopoverOpen()); });
    if (button) button.addEventListener("click", function () { exportWorkingCopy(); });
    document.addEventListener("click", function (event) {
      if (exportPopoverOpen() && control && !control.contains(event.target)) setExportPopoverOpen(false);
    });
    document.addEventListener("keydown", function (event) {
      if (event.key !== "Escape" || !exportPopoverOpen()) return;
      setExportPopoverOpen(false);
      if (trigger) trigger.focus();
    });
  }

  // ---- Preview window controls and the header ----

  function fontIsLoaded() {
    return !!(state.workingCopy && state.sourceName);
  }

  function setElementHidden(id, hidden) {
    var element = document.getElementById(id);
    if (element) element.hidden = hidden;
  }

  function pageCanEnterFullscreen() {
    return !!(document.fullscreenEnabled || document.webkitFullscreenEnabled);
  }

  function updateHeaderControls() {
    var loaded = fontIsLoaded();
    setElementHidden("load-font", loaded);
    setElementHidden("update-font", !loaded);
    setElementHidden("export-working-copy-control", !loaded);
    if (!loaded) setExportPopoverOpen(false);
    setElementHidden("full-screen", !(loaded && pageCanEnterFullscreen()));
  }

  // The record keys that the visible samples' pairs can be kerned under.
  function visibleKerningRecordKeys() {
    var keys = new Set();
    var seen = Object.create(null);
    (Array.isArray(state.pairs) ? state.pairs : []).forEach(function (sample) {
      if (!sample || hasOwn(state.hiddenPairs, sampleKey(sample))) return;
      pairsWithinSample(sample).forEach(function (pair) {
        var resolved = resolveFeatureKerningPair(pair.left, pair.right);
        if (!tokenText(resolved.left) || !tokenText(resolved.right)) return;
        var seenKey = pairKey(resolved);
        if (seenKey in seen) return;
        seen[seenKey] = true;
        var rights = sourceKerningTokens(resolved.right, "right");
        sourceKerningTokens(resolved.left, "left").forEach(function (left) {
          rights.forEach(function (right) { keys.add(tokenText(left) + "\u0000" + tokenText(right)); });
        });
      });
    });
    return keys;
  }

  function clearKernWindow() {
    var keys = visibleKerningRecordKeys();
    state.selectedKerningRecords = liveKerningEntries().map(pairKey).filter(function (key) { return keys.has(key); });
    state.kerningSelectionAnchor = "";
    state.activeKerningPair = null;
    state.selected = 0;
    state.emptyMessage = "";
    if (state.selectedKerningRecords.length) {
      deleteSelectedKerningRecords();
    } else {
      renderIfDefined();
      persistIfDefined();
    }
  }

  function clearWords() {
    archiveKernSamples(state.pairs);
    state.pairs = [];
    state.hiddenPairs = {};
    state.activeKerningPair = null;
    state.selected = 0;
    var editor = document.getElementById("pairs-editor");
    if (editor) editor.value = "";
    var workspace = document.getElementById("workspace");
    if (workspace) workspace.classList.add("editing");
    renderKerningList();
    if (document.getElementById("focus-preview")) renderFocusPreview("");
    persistIfDefined();
    if (editor) editor.focus();
  }

  function previewValueTargets() {
    return [document.getElementById("pair-grid"), document.getElementById("focus-preview")].filter(Boolean);
  }

  function applyShowValues(render) {
    var box = document.getElementById("show-values");
    var shown = !box || box.checked;
    previewValueTargets().forEach(function (element) { element.classList.toggle("show-values", shown); });
    if (render) renderIfDefined();
  }

  function applyKernValueSize() {
    var field = document.getElementById("kern-value-size");
    var size = field ? toNumber(field.value) : NaN;
    if (!finiteNumber(size) || field.value.trim() === "") size = 10;
    previewValueTargets().forEach(function (element) { element.style.setProperty("--kern-value-size", size + "px"); });
  }

  function rangeProgress(range) {
    var min = toNumber(range.min === "" ? 0 : range.min);
    var max = toNumber(range.max === "" ? 100 : range.max);
    var value = toNumber(range.value);
    if (!finiteNumber(min) || !finiteNumber(max) || !finiteNumber(value) || !(max > min)) return 0;
    return Math.min(100, Math.max(0, (value - min) / (max - min) * 100));
  }

  function showRangeProgress(range) {
    range.style.setProperty("--range-progress", rangeProgress(range) + "%");
  }

  function setPreviewFontSize(size) {
    root.style.setProperty("--font-size", size + "px");
  }

  // The ratio to the font size at the time; a later size keeps it.
  function setPreviewLeading(leading) {
    var sizeField = document.getElementById("font-size");
    var size = sizeField ? toNumber(sizeField.value) : NaN;
    if (!finiteNumber(size) || sizeField.value.trim() === "") size = 58;
    root.style.setProperty("--leading", String(leading / size));
  }

  function bindPairedInputs(fieldId, rangeId, apply) {
    var field = document.getElementById(fieldId);
    var range = document.getElementById(rangeId);
    function take(from, to) {
      var number = toNumber(from.value);
      if (!finiteNumber(number) || String(from.value).trim() === "") return;
      if (to) {
        to.value = String(number);
        if (to.type === "range") showRangeProgress(to);
      }
      apply(number);
    }
    if (field) field.addEventListener("input", function () { take(field, range); });
    if (range) range.addEventListener("input", function () { take(range, field); });
    if (field) {
      var start = toNumber(field.value);
      if (finiteNumber(start) && field.value.trim() !== "") apply(start);
    }
  }

  function chooseUpdatedFontFile() {
    if (typeof window.showOpenFilePicker === "function") {
      return Promise.resolve(window.showOpenFilePicker()).then(function (handles) {
        var handle = handles && handles[0];
        if (!handle) return null;
        state.sourceHandle = handle;
        return handle.getFile().then(function (file) { return refreshFontFile(file); });
      }, function () {
        return null;
      });
    }
    var input = document.getElementById("font-file");
    if (input) {
      input.dataset.mode = "update";
      input.click();
    }
    return Promise.resolve(null);
  }

  function updateFont() {
    var handle = state.sourceHandle;
    if (!handle || typeof handle.getFile !== "function") return chooseUpdatedFontFile();
    var options = { mode: "read" };
    return Promise.resolve()
      .then(function () {
        if (typeof handle.queryPermission !== "function") return "granted";
        return Promise.resolve(handle.queryPermission(options)).then(function (permission) {
          if (permission === "granted" || typeof handle.requestPermission !== "function") return permission;
          return handle.requestPermission(options);
        });
      })
      .then(function (permission) {
        if (permission !== "granted") throw new Error("no permission");
        return handle.getFile();
      })
      .then(function (file) { return refreshFontFile(file); })
      .catch(function () { return chooseUpdatedFontFile(); });
  }

  function eachElement(selector, visit) {
    if (typeof document.querySelectorAll === "function") Array.prototype.forEach.call(document.querySelectorAll(selector), visit);
  }

  function appElement() {
    return typeof document.querySelector === "function" ? document.querySelector(".app") : null;
  }

  function fullscreenElement() {
    return document.fullscreenElement || document.webkitFullscreenElement || null;
  }

  function toggleFullScreen() {
    var app = appElement();
    if (fullscreenElement()) {
      var exit = document.exitFullscreen || document.webkitExitFullscreen;
      if (exit) Promise.resolve(exit.call(document)).catch(function () {});
    } else if (app) {
      var enter = app.requestFullscreen || app.webkitRequestFullscreen;
      if (enter) Promise.resolve(enter.call(app)).catch(function () {});
    }
  }

  function fullscreenChanged() {
    var active = !!fullscreenElement();
    var label = document.getElementById("full-screen-label");
    if (label) label.textContent = active ? "Exit Full Screen" : "Full Screen";
    if (typeof setFullscreenToolLayout === "function") setFullscreenToolLayout(active);
    watchBodyClass(active);
    if (active) nextFrame(function () { constrainFullscreenInsets(true); });
  }

  // ---- Full-screen insets ----

  var FULLSCREEN_INSETS_KEY = "tessolumeFullscreenWidth";
  var FULLSCREEN_MIN_WIDTH = 480;
  var fullscreenInsets = { left: 0, right: 0 };
  var bodyClassObserver = null;

  function watchBodyClass(active) {
    if (!bodyClassObserver || !document.body) return;
    if (active) bodyClassObserver.observe(document.body, { attributes: true, attributeFilter: ["class"] });
    else bodyClassObserver.disconnect();
  }

  function storedFullscreenInsets() {
    var insets = { left: 0, right: 0 };
    try {
      var stored = JSON.parse(localStorage.getItem(FULLSCREEN_INSETS_KEY) || "null");
      if (stored && typeof stored === "object") {
        ["left", "right"].forEach(function (side) {
          var value = stored[side];
          if (typeof value === "number" && isFinite(value) && value >= 0) insets[side] = Math.round(value);
        });
      }
    } catch (error) {
      // An unreadable value counts as none.
    }
    return insets;
  }

  function saveFullscreenInsets() {
    try {
      localStorage.setItem(FULLSCREEN_INSETS_KEY, JSON.stringify({ left: fullscreenInsets.left, right: fullscreenInsets.right }));
    } catch (error) {
      // The insets still apply until the page is reloaded.
    }
  }

  function showFullscreenInsets() {
    var app = appElement();
    if (!app) return;
    app.style.setProperty("--fullscreen-left-inset", fullscreenInsets.left + "px");
    app.style.setProperty("--fullscreen-right-inset", fullscreenInsets.right + "px");
  }

  // The widest inset of a side that leaves the workspace its minimum width.
  function largestFullscreenInset(side) {
    var app = appElement();
    if (!app) return 0;
    var style = window.getComputedStyle(app);
    var own = parseFloat(side === "left" ? style.paddingLeft : style.paddingRight) || 0;
    var other = parseFloat(side === "left" ? style.paddingRight : style.paddingLeft) || 0;
    return Math.max(0, app.clientWidth - (own - fullscreenInsets[side]) - other - FULLSCREEN_MIN_WIDTH);
  }

  function setFullscreenInset(side, value) {
    var number = finiteNumber(value) ? value : 0;
    fullscreenInsets[side] = Math.round(Math.min(largestFullscreenInset(side), Math.max(0, number)));
    showFullscreenInsets();
  }

  function constrainFullscreenInsets(persist) {
    setFullscreenInset("left", fullscreenInsets.left);
    setFullscreenInset("right", fullscreenInsets.right);
    if (persist) saveFullscreenInsets();
  }

  function setupFullscreenWidthHandles() {
    fullscreenInsets = storedFullscreenInsets();
    showFullscreenInsets();
    var app = appElement();
    eachElement("[data-fullscreen-width-handle]", function (handle) {
      var side = handle.getAttribute("data-fullscreen-width-handle") === "right" ? "right" : "left";
      var direction = side === "left" ? 1 : -1;
      var drag = null;
      handle.addEventListener("pointerdown", function (event) {
        if (event.button !== 0 || !fullscreenElement()) return;
        event.preventDefault();
        drag = { x: event.clientX, inset: fullscreenInsets[side], pointer: event.pointerId };
        if (typeof handle.setPointerCapture === "function" && event.pointerId !== undefined) {
          try { handle.setPointerCapture(event.pointerId); } catch (error) { /* not captured */ }
        }
        if (app) app.classList.add("fullscreen-width-dragging");
      });
      handle.addEventListener("pointermove", function (event) {
        if (!drag) return;
        setFullscreenInset(side, drag.inset + direction * (event.clientX - drag.x));
      });
      function release() {
        if (!drag) return;
        drag = null;
        if (app) app.classList.remove("fullscreen-width-dragging");
        saveFullscreenInsets();
      }
      handle.addEventListener("pointerup", release);
      handle.addEventListener("pointercancel", release);
      handle.addEventListener("dblclick", function () {
        setFullscreenInset(side, 0);
        saveFullscreenInsets();
      });
      handle.addEventListener("keydown", function (event) {
        var change = null;
        if (event.key === "Home") change = -fullscreenInsets[side];
        else if (event.key === "ArrowRight") change = 10 * direction;
        else if (event.key === "ArrowLeft") change = -10 * direction;
        if (change === null) return;
        event.preventDefault();
        setFullscreenInset(side, fullscreenInsets[side] + change);
        saveFullscreenInsets();
      });
    });
    window.addEventListener("resize", function () {
      if (fullscreenElement()) constrainFullscreenInsets(true);
    });
    // The body's class is watched only while in full screen, the only time
    // the insets apply.
    if (typeof MutationObserver === "function") {
      bodyClassObserver = new MutationObserver(function () {
        nextFrame(function () { if (fullscreenElement()) constrainFullscreenInsets(true); });
      });
    }
    window.constrainFullscreenWidth = function (persist) { constrainFullscreenInsets(!!persist); };
  }

  function bindWindowControls() {
    function on(id, type, handler) {
      var element = document.getElementById(id);
      if (element) element.addEventListener(type, handler);
    }
    on("clear-kern-window", "click", clearKernWindow);
    on("hide-kerned-window", "click", function () { filterWindowByAssignedKerning(true); });
    on("hide-no-kerned-window", "click", function () { filterWindowByAssignedKerning(false); });
    on("clear-words", "click", clearWords);
    on("pairs-editor", "input", function (event) {
      if (document.getElementById("focus-preview")) renderFocusPreview(event.target.value);
    });
    on("pairs-editor", "blur", function () { applyFreeWords(); });
    on("show-values", "change", function () { applyShowValues(true); });
    on("kern-value-size", "input", applyKernValueSize);
    on("font-feature", "change", function (event) {
      setSelectedFeature(event.target.value);
      state.activeKerningPair = null;
      renderIfDefined();
      persistIfDefined();
    });
    eachElement('input[type="range"]', function (range) {
      showRangeProgress(range);
      range.addEventListener("input", function () { showRangeProgress(range); });
      range.addEventListener("change", function () { showRangeProgress(range); });
    });
    bindPairedInputs("font-size", "font-size-range", setPreviewFontSize);
    bindPairedInputs("leading", "leading-range", setPreviewLeading);
    applyShowValues(false);
    applyKernValueSize();
    on("update-font", "click", function () { updateFont(); });
    on("full-screen", "click", toggleFullScreen);
    document.addEventListener("fullscreenchange", fullscreenChanged);
    document.addEventListener("webkitfullscreenchange", fullscreenChanged);
    setupFullscreenWidthHandles();
  }

  // ---- Kerning clipboard ----
  // The header, then the two characters backslash and "n", then the
  // records as compact JSON, all on one line.

  var KERNING_CLIPBOARD_HEADER = "Tessolume kerning pairs";
  var KERNING_CLIPBOARD_SEPARATOR = "\\n";

  function roundedKerningValue(value) {
    return Math.floor(numericValue(value) + 0.5);
  }

  function serializedSelectedKerningPairs() {
    var entries = selectedKerningEntries();
    if (!entries.length) return "";
    return KERNING_CLIPBOARD_HEADER + KERNING_CLIPBOARD_SEPARATOR + JSON.stringify(entries.map(function (record) {
      return { left: record.left, right: record.right, value: roundedKerningValue(record.value), exception: record.exception === true };
    }));
  }

  function isTessolumeKerningClipboard(text) {
    return typeof text === "string" && text.indexOf(KERNING_CLIPBOARD_HEADER) === 0;
  }

  function pastedKerningEntries(text) {
    var rest = text.slice(KERNING_CLIPBOARD_HEADER.length);
    if (rest.indexOf(KERNING_CLIPBOARD_SEPARATOR) === 0) rest = rest.slice(KERNING_CLIPBOARD_SEPARATOR.length);
    var parsed;
    try {
      parsed = JSON.parse(rest);
    } catch (error) {
      return null;
    }
    if (!Array.isArray(parsed)) return null;
    return parsed.filter(function (entry) {
      return entry !== null && typeof entry === "object" && typeof entry.left === "string" && typeof entry.right === "string" &&
        typeof entry.value === "number" && isFinite(entry.value) && entry.value !== 0;
    }).map(function (entry) {
      return { left: entry.left, right: entry.right, value: Math.floor(entry.value + 0.5), exception: !!entry.exception };
    });
  }

  function pasteKerningPairs(text) {
    if (!isTessolumeKerningClipboard(text)) return false;
    var pasted = pastedKerningEntries(text);
    if (!pasted || !pasted.length) return false;
    var merged = new Map();
    liveKerningEntries().forEach(function (record) {
      merged.set(pairKey(record), { left: record.left, right: record.right, value: record.value });
    });
    var matching = new Set();
    pasted.forEach(function (entry) { if (merged.has(pairKey(entry))) matching.add(pairKey(entry)); });
    var overwrite = false;
    if (matching.size) {
      overwrite = window.confirm(matching.size + " matching kern pair" + (matching.size === 1 ? "" : "s") +
        " already exist in this master.\n\nOK: overwrite existing values\nCancel: keep existing values");
    }
    pasted.forEach(function (entry) {
      var key = pairKey(entry);
      if (matching.has(key) && !overwrite) return;
      merged.set(key, { left: entry.left, right: entry.right, value: entry.value });
    });
    return replaceLiveKerning(Array.from(merged.values()));
  }

  // ---- Live kerning records ----
  // The font's records of the active master, overridden by the designer's
  // values: class values under their group tokens, exceptions under their
  // exact tokens.

  var kerningCollator = new Intl.Collator();

  // Ranks of texts in locale order; texts the collator holds equal share a
  // rank.
  function collationRanks(texts) {
    var unique = Array.from(new Set(texts)).sort(kerningCollator.compare);
    var ranks = new Map();
    var rank = 0;
    unique.forEach(function (text, i) {
      if (i > 0 && kerningCollator.compare(unique[i - 1], text) !== 0) rank++;
      ranks.set(text, rank);
    });
    return ranks;
  }

  // By left, then right, locale-aware: the same order as comparing the texts
  // pair by pair, with far fewer comparisons.
  function sortKerningRecords(records) {
    var lefts = collationRanks(records.map(function (record) { return String(record.left); }));
    var rights = collationRanks(records.map(function (record) { return String(record.right); }));
    return records.map(function (record, index) {
      return { record: record, left: lefts.get(String(record.left)), right: rights.get(String(record.right)), index: index };
    }).sort(function (a, b) {
      return a.left - b.left || a.right - b.right || a.index - b.index;
    }).map(function (entry) { return entry.record; });
  }

  function recordTokenForSide(token, side) {
    return recordTokenOfGlyph(token, glyphForPairToken(token), side);
  }

  function recordTokenOfGlyph(token, glyph, side) {
    if (!glyph) return tokenText(token);
    var group = side === "left" ? glyph.right : glyph.left;
    if (group) return (side === "left" ? "@MMK_L_" : "@MMK_R_") + group;
    return glyph.name;
  }

  function liveKerningEntries() {
    var values = state.values || {};
    var exceptions = state.exceptions || {};
    var deleted = state.deletedKerningRecords || {};
    var known = isArray(state.knownKernPairs) ? state.knownKernPairs : [];
    var classLegacy = Object.create(null);
    known.forEach(function (pair) {
      if (!pair) return;
      var legacy = tokenText(pair.left) + tokenText(pair.right);
      if (!ownProperty.call(values, legacy)) return;
      var equivalence = equivalentPairKey(pair);
      if (!(equivalence in classLegacy)) classLegacy[equivalence] = legacy;
    });
    var records = new Map();
    (isArray(state.sourceKerning) ? state.sourceKerning : []).forEach(function (record) {
      if (!record) return;
      var key = pairKey(record);
      if (ownProperty.call(deleted, key) && deleted[key]) return;
      if (numericValue(record.value) === 0) return;
      records.set(key, record);
    });
    known.forEach(function (pair) {
      if (!pair) return;
      var leftText = tokenText(pair.left);
      var rightText = tokenText(pair.right);
      var exactKey = leftText + "\u0000" + rightText;
      if (ownProperty.call(exceptions, exactKey)) {
        var exceptionValue = numericValue(state.exceptionValues && state.exceptionValues[exactKey]);
        if (exceptionValue !== 0) {
          records.set(exactKey, { left: pair.left, right: pair.right, value: exceptionValue, exception: true, exceptionKey: exactKey });
        }
        return;
      }
      var leftGlyph = glyphForPairToken(leftText);
      var rightGlyph = glyphForPairToken(rightText);
      var equivalence = equivalenceKeyOfGlyphs(leftText, rightText, leftGlyph, rightGlyph);
      var canonical = "equivalent\u0000" + equivalence;
      var legacy = leftText + rightText;
      var key = "";
      if (ownProperty.call(values, canonical)) key = canonical;
      else if (ownProperty.call(values, legacy)) key = legacy;
      else {
        var noted = classLegacy[equivalence];
        if (noted && ownProperty.call(values, noted)) key = noted;
      }
      if (!key) return;
      var value = numericValue(values[key]);
      if (value === 0) return;
      var left = recordTokenOfGlyph(leftText, leftGlyph, "left");
      var right = recordTokenOfGlyph(rightText, rightGlyph, "right");
      var recordKey = left + "\u0000" + right;
      var existing = records.get(recordKey);
      var valueKeys;
      if (existing && isArray(existing.valueKeys)) {
        valueKeys = existing.valueKeys.slice();
        if (valueKeys.indexOf(key) < 0) valueKeys.push(key);
      } else {
        valueKeys = [key];
      }
      records.set(recordKey, {
        left: left, right: right, value: value, valueKey: key, valueKeys: valueKeys,
        source: !!(existing && existing.source === true)
      });
    });
    return sortKerningRecords(Array.from(records.values()));
  }

  // ---- The kerning list's undo ----

  var KERNING_LIST_UNDO_LIMIT = 20;

  function copiedEntries(list) {
    return (Array.isArray(list) ? list : []).map(function (entry) {
      return entry !== null && typeof entry === "object" ? Object.assign({}, entry) : entry;
    });
  }

  function resetSourceKerningLookup() {
    state.sourceKerningLookup = null;
    state.sourceKerningLookupSource = null;
    state.sourceKerningLookupLength = -1;
  }

  function activeKerningMasterId() {
    var select = document.getElementById("master");
    return (select && select.value) || state.activeMasterId || "";
  }

  function rememberKerningListUndoState() {
    if (!Array.isArray(state.kerningListUndoStack)) state.kerningListUndoStack = [];
    state.kerningListUndoStack.push({
      sourceKerning: copiedEntries(state.sourceKerning),
      values: Object.assign({}, state.values),
      exceptions: Object.assign({}, state.exceptions),
      exceptionValues: Object.assign({}, state.exceptionValues),
      deletedKerningRecords: Object.assign({}, state.deletedKerningRecords),
      autokernResultKeys: copiedEntries(state.autokernResultKeys)
    });
    while (state.kerningListUndoStack.length > KERNING_LIST_UNDO_LIMIT) state.kerningListUndoStack.shift();
  }

  function undoLastKerningListAction() {
    var stack = Array.isArray(state.kerningListUndoStack) ? state.kerningListUndoStack : [];
    var snapshot = stack.pop();
    if (!snapshot) return false;
    state.sourceKerning = copiedEntries(snapshot.sourceKerning);
    state.values = Object.assign({}, snapshot.values);
    state.exceptions = Object.assign({}, snapshot.exceptions);
    state.exceptionValues = Object.assign({}, snapshot.exceptionValues);
    state.deletedKerningRecords = Object.assign({}, snapshot.deletedKerningRecords);
    state.autokernResultKeys = copiedEntries(snapshot.autokernResultKeys);
    resetSourceKerningLookup();
    clearKerningListSelection();
    var master = activeKerningMasterId();
    if (master) rememberActiveMasterKerningState(master);
    renderIfDefined();
    persistIfDefined();
    return true;
  }

  // ---- Bulk replacement and deletion ----

  // Every bulk change of kerning: the entries become the master's font
  // records (values rounded, halves toward +infinity), one undo step.
  function replaceLiveKerning(entries) {
    rememberKerningListUndoState();
    var master = activeKerningMasterId();
    var records = [];
    (Array.isArray(entries) ? entries : []).forEach(function (entry) {
      if (!entry) return;
      var value = numericValue(entry.value);
      if (value === 0) return;
      records.push({ left: entry.left, right: entry.right, value: Math.floor(value + 0.5), source: true });
    });
    state.sourceKerning = records;
    resetSourceKerningLookup();
    state.values = {};
    state.exceptions = {};
    state.exceptionValues = {};
    state.autokernResultKeys = [];
    state.autokernUndoStack = [];
    state.deletedKerningRecords = {};
    state.selectedKerningRecords = [];
    state.kerningSelectionAnchor = "";
    if (master) rememberActiveMasterKerningState(master);
    renderIfDefined();
    persistIfDefined();
    return true;
  }

  function clearKerningListSelection() {
    state.selectedKerningRecords = [];
    state.kerningSelectionAnchor = "";
    var button = document.getElementById("delete-kerning-records");
    if (button) button.disabled = true;
  }

  function selectedKerningEntries() {
    var selected = new Set(state.selectedKerningRecords || []);
    return liveKerningEntries().filter(function (record) { return selected.has(pairKey(record)); });
  }

  function deleteSelectedKerningRecords() {
    var selected = Array.isArray(state.selectedKerningRecords) ? state.selectedKerningRecords.slice() : [];
    if (!selected.length) return;
    rememberKerningListUndoState();
    var keys = new Set(selected);
    selected.forEach(function (key) { state.deletedKerningRecords[key] = true; });
    // Legacy keys of every remembered pair that feeds a selected record go
    // too, or an older value of the class would show the record again.
    (Array.isArray(state.knownKernPairs) ? state.knownKernPairs : []).forEach(function (pair) {
      if (!pair) return;
      var recordKey = recordTokenForSide(pair.left, "left") + "\u0000" + recordTokenForSide(pair.right, "right");
      if (keys.has(recordKey) && !hasOwn(state.exceptions, pairKey(pair))) delete state.values[tokenText(pair.left) + tokenText(pair.right)];
    });
    liveKerningEntries().forEach(function (record) {
      if (!keys.has(pairKey(record))) return;
      if (record.exceptionKey) {
        delete state.exceptions[record.exceptionKey];
        delete state.exceptionValues[record.exceptionKey];
      }
      var valueKeys = Array.isArray(record.valueKeys) ? record.valueKeys : (record.valueKey ? [record.valueKey] : []);
      valueKeys.forEach(function (key) { delete state.values[key]; });
      delete state.values[tokenText(record.left) + tokenText(record.right)];
    });
    state.sourceKerning = (state.sourceKerning || []).filter(function (record) { return !keys.has(pairKey(record)); });
    resetSourceKerningLookup();
    state.selectedKerningRecords = [];
    state.kerningSelectionAnchor = "";
    renderIfDefined();
    persistIfDefined();
  }

  function archiveKernSamples(samples) {
    rememberKernSamples(samples);
    state.savedKernPairs = [];
  }

  function compactKerningToken(token) {
    var text = tokenText(token);
    if (text.indexOf("@MMK_L_") === 0 || text.indexOf("@MMK_R_") === 0) return "@ " + text.slice(7);
    return text;
  }

  // The character that stands for a record token in the preview: a group's
  // key glyph when it is a member, else its first member in the saved
  // order, else the glyph named like the group.
  function previewTokenForKerning(token) {
    var text = tokenText(token);
    var tokenGroup = recordTokenGroup(text);
    if (!tokenGroup) return glyphCharacterOrToken(text);
    var side = tokenGroup.side;
    var group = tokenGroup.name;
    var data = Array.isArray(state.glyphData) ? state.glyphData : [];
    var members = [];
    data.forEach(function (glyph) { if (glyph && glyph[side] === group && glyph.name) members.push(glyph.name); });
    var byName = currentGlyphLookup().byName;
    var king = namedGroupKing(group);
    var shown = null;
    if (king && members.indexOf(king.name) >= 0) shown = king;
    else if (members.length) shown = byName[orderedGroupMembers(side, group, members)[0]] || byName[members[0]];
    else shown = glyphForPairToken(group);
    return shown && shown.character ? shown.character : "";
  }

  function openSelectedKerningEntries(entries, fallbackEntry) {
    var selected = new Set(state.selectedKerningRecords || []);
    var chosen = (Array.isArray(entries) ? entries : []).filter(function (entry) { return entry && selected.has(pairKey(entry)); });
    if (!chosen.length && fallbackEntry) chosen = [fallbackEntry];
    var seen = Object.create(null);
    var pairs = [];
    chosen.forEach(function (entry) {
      var left = previewTokenForKerning(entry.left);
      var right = previewTokenForKerning(entry.right);
      if (!left || !right) return;
      var key = left + "\u0000" + right;
      if (key in seen) return;
      seen[key] = true;
      pairs.push(pairWithContext({ left: left, right: right }));
    });
    if (!pairs.length) return;
    archiveKernSamples(state.pairs);
    state.pairs = pairs;
    rememberKernPairs(pairs);
    state.hiddenPairs = {};
    state.selected = 0;
    state.activeKerningPair = { left: pairs[0].left, right: pairs[0].right };
    state.emptyMessage = "";
    renderIfDefined();
    persistIfDefined();
  }

  // ---- The kerning list drawer: listing, batches, sorting ----

  var kerningListVisibleEntries = [];
  var kerningListRendered = 0;
  var kerningListBatchSize = 240;
  var kerningListCache = { signature: null, sourceKerning: null, knownKernPairs: null };

  function kerningListQuery() {
    var search = document.getElementById("kerning-search");
    return search ? search.value.trim().toLocaleLowerCase() : "";
  }

  function kerningSortedRecords(records) {
    var sort = state.kerningSort || { key: "left", direction: 1 };
    var direction = sort.direction < 0 ? -1 : 1;
    var key = sort.key;
    function byValue(record) {
      var number = toNumber(record.value);
      return finiteNumber(number) ? number : 0;
    }
    return records.slice().sort(function (a, b) {
      var order = 0;
      if (key === "value") order = byValue(a) - byValue(b);
      else if (key === "right") order = kerningCollator.compare(String(a.right), String(b.right));
      else order = kerningCollator.compare(String(a.left), String(b.left));
      if (!order) order = kerningCollator.compare(String(a.left), String(b.left));
      if (!order) order = kerningCollator.compare(String(a.right), String(b.right));
      return order * direction;
    });
  }

  // The live records in list order with their lower-cased search texts,
  // kept while nothing they are built from changes (the same identity rules
  // as the render signature), so a keystroke in the search field only
  // filters them.
  var kerningListRecordCache = { key: null };

  function kerningListRecords() {
    var known = state.knownKernPairs;
    var key = JSON.stringify({
      values: state.values, exceptions: state.exceptions, exceptionValues: state.exceptionValues,
      deleted: state.deletedKerningRecords, sort: state.kerningSort, groups: kerningListGroupsText(),
      known: Array.isArray(known) ? known.length : -1,
      source: Array.isArray(state.sourceKerning) ? state.sourceKerning.length : -1
    });
    var cache = kerningListRecordCache;
    if (cache.key !== key || cache.sourceKerning !== state.sourceKerning || cache.knownKernPairs !== known ||
        cache.glyphData !== state.glyphData) {
      var sorted = kerningSortedRecords(liveKerningEntries());
      cache = kerningListRecordCache = {
        key: key, sourceKerning: state.sourceKerning, knownKernPairs: known, glyphData: state.glyphData,
        sorted: sorted,
        texts: sorted.map(function (record) {
          return (record.left + " " + record.value + " " + record.right).toLocaleLowerCase();
        })
      };
    }
    return cache;
  }

  function renderKerningList() {
    var list = document.getElementById("kerning-list");
    if (!list) return;
    var cache = kerningListRecords();
    var records = cache.sorted;
    var query = kerningListQuery();
    kerningListVisibleEntries = query ? records.filter(function (record, index) {
      return cache.texts[index].indexOf(query) >= 0;
    }) : records.slice();
    list.textContent = "";
    list.scrollTop = 0;
    kerningListRendered = 0;
    appendKerningListBatch();
    var count = document.getElementById("kerning-list-count");
    if (count) {
      count.textContent = query ? kerningListVisibleEntries.length + " of " + records.length + " pairs"
        : records.length + " pairs";
    }
    updateKerningDeleteButton();
  }

  function updateKerningDeleteButton() {
    var button = document.getElementById("delete-kerning-records");
    if (button) button.disabled = !(state.selectedKerningRecords && state.selectedKerningRecords.length);
  }

  function kerningCell(text) {
    var cell = document.createElement("span");
    cell.textContent = text;
    return cell;
  }

  function appendKerningListBatch() {
    var list = document.getElementById("kerning-list");
    if (!list) return;
    var selected = new Set(state.selectedKerningRecords || []);
    var end = Math.min(kerningListVisibleEntries.length, kerningListRendered + kerningListBatchSize);
    var fragment = document.createDocumentFragment();
    for (var i = kerningListRendered; i < end; i++) {
      var record = kerningListVisibleEntries[i];
      var row = document.createElement("button");
      row.type = "button";
      row.className = "kerning-row";
      if (record.exception) row.classList.add("exception");
      if (selected.has(pairKey(record))) row.classList.add("active");
      row.setAttribute("data-index", String(i));
      row.title = record.left + "  " + record.value + "  " + record.right;
      row.appendChild(kerningCell(compactKerningToken(record.left)));
      row.appendChild(kerningCell(String(record.value)));
      row.appendChild(kerningCell(compactKerningToken(record.right)));
      fragment.appendChild(row);
    }
    kerningListRendered = end;
    list.appendChild(fragment);
  }

  function kerningListGroupsText() {
    return (state.glyphData || []).map(function (glyph) {
      return (glyph && glyph.name) + "\u0000" + (glyph && glyph.left || "") + "\u0000" + (glyph && glyph.right || "");
    }).join("\u0001");
  }

  function kerningListSignature() {
    var groups = kerningListGroupsText();
    return JSON.stringify({
      values: state.values, exceptions: state.exceptions, exceptionValues: state.exceptionValues,
      deleted: state.deletedKerningRecords, selected: state.selectedKerningRecords, sort: state.kerningSort,
      query: (function () { var s = document.getElementById("kerning-search"); return s ? s.value.trim() : ""; })(),
      groups: groups
    });
  }

  function renderKerningListIfChanged() {
    var signature = kerningListSignature();
    if (signature === kerningListCache.signature && state.sourceKerning === kerningListCache.sourceKerning &&
        state.knownKernPairs === kerningListCache.knownKernPairs) {
      return false;
    }
    kerningListCache = { signature: signature, sourceKerning: state.sourceKerning, knownKernPairs: state.knownKernPairs };
    renderKerningList();
    return true;
  }

  // ---- The kerning list drawer: selection, record menu and keys ----

  var kerningRecordMenuToken = "";

  function kerningListRows() {
    var list = document.getElementById("kerning-list");
    return list ? list.querySelectorAll(".kerning-row") : [];
  }

  // Re-marks the rendered rows from the selection, in place.
  function markKerningListRows() {
    var selected = new Set(state.selectedKerningRecords || []);
    Array.prototype.forEach.call(kerningListRows(), function (row) {
      var record = kerningListVisibleEntries[toNumber(row.getAttribute("data-index"))];
      row.classList.toggle("active", !!record && selected.has(pairKey(record)));
    });
    updateKerningDeleteButton();
  }

  function kerningRowRecord(row) {
    return row ? kerningListVisibleEntries[toNumber(row.getAttribute("data-index"))] || null : null;
  }

  // A click on a row: Shift takes the range from the anchor, Alt or
  // Ctrl/Cmd adds to the selection.
  function selectKerningRow(record, shift, additive) {
    var key = pairKey(record);
    var selection = Array.isArray(state.selectedKerningRecords) ? state.selectedKerningRecords.slice() : [];
    if (shift) {
      var keys = kerningListVisibleEntries.map(pairKey);
      var to = keys.indexOf(key);
      var from = state.kerningSelectionAnchor ? keys.indexOf(state.kerningSelectionAnchor) : -1;
      var range = from < 0 ? [key] : keys.slice(Math.min(from, to), Math.max(from, to) + 1);
      if (additive) {
        range.forEach(function (item) { if (selection.indexOf(item) < 0) selection.push(item); });
        state.selectedKerningRecords = selection;
      } else {
        state.selectedKerningRecords = range;
      }
    } else if (additive) {
      var at = selection.indexOf(key);
      if (at >= 0) selection.splice(at, 1);
      else selection.push(key);
      state.selectedKerningRecords = selection;
      state.kerningSelectionAnchor = key;
    } else {
      if (!(selection.length >= 2 && selection.indexOf(key) >= 0)) state.selectedKerningRecords = [key];
      state.kerningSelectionAnchor = key;
    }
    markKerningListRows();
  }

  function selectAllListedKerningRecords() {
    state.selectedKerningRecords = kerningListVisibleEntries.map(pairKey);
    state.kerningSelectionAnchor = state.selectedKerningRecords[0] || "";
    renderKerningList();
  }

  function kerningRecordMenu() {
    return document.getElementById("kerning-character-context-menu");
  }

  function closeKerningRecordMenu() {
    var menu = kerningRecordMenu();
    if (menu) menu.classList.remove("open");
  }

  // Opens the record menu at the pointer, kept 150 px from the window's
  // right edge and 48 px from its bottom; `all` shows its three items,
  // otherwise only "Paste pairs".
  function openKerningRecordMenu(event, token, all) {
    var menu = kerningRecordMenu();
    if (!menu) return;
    event.preventDefault();
    if (typeof closePairContextMenu === "function") closePairContextMenu();
    if (typeof closeGlyphContextMenu === "function") closeGlyphContextMenu();
    kerningRecordMenuToken = token;
    ["view-all-character-kern", "copy-selected-kern-pairs"].forEach(function (id) {
      var item = document.getElementById(id);
      if (item) item.hidden = !all;
    });
    var paste = document.getElementById("paste-kern-pairs");
    if (paste) paste.hidden = false;
    menu.style.left = Math.max(0, Math.min(event.clientX, window.innerWidth - 150)) + "px";
    menu.style.top = Math.max(0, Math.min(event.clientY, window.innerHeight - 48)) + "px";
    menu.classList.add("open");
    var focused = document.getElementById(all ? "view-all-character-kern" : "paste-kern-pairs");
    if (focused) focused.focus();
  }

  // The cell of a row under the pointer. WebKit gives a button's own
  // element as the target of a press on its contents, so the pointer's
  // position decides then.
  function kerningRowCellAt(row, target, x) {
    for (var node = target; node && node !== row; node = node.parentNode) {
      if (node.parentNode === row) return node;
    }
    var cells = row.children;
    for (var i = 0; i < cells.length; i++) {
      var box = cells[i].getBoundingClientRect();
      if (box.width > 0 && x >= box.left && x < box.right) return cells[i];
    }
    return null;
  }

  function kerningListContextMenu(event) {
    var target = event.target;
    var row = target && target.closest ? target.closest(".kerning-row") : null;
    var record = kerningRowRecord(row);
    if (row && record) {
      var cells = row.children;
      var cell = kerningRowCellAt(row, target, event.clientX);
      var token = cell === cells[0] ? record.left : (cell === cells[cells.length - 1] ? record.right : null);
      if (token === null) return;
      var key = pairKey(record);
      if ((state.selectedKerningRecords || []).indexOf(key) < 0) {
        state.selectedKerningRecords = [key];
        state.kerningSelectionAnchor = key;
        markKerningListRows();
      }
      openKerningRecordMenu(event, String(token), true);
      return;
    }
    if (row || kerningListVisibleEntries.length) return;
    openKerningRecordMenu(event, "", false);
  }

  // Every live record that names the token, or whose token belongs to the
  // group the token stands for, shown in the preview.
  function viewAllKernForToken(token) {
    if (!token) return;
    var group = recordTokenGroup(token);
    var groupName = group ? group.name : "";
    var leftGroup = groupName || kerningGroupForEntryToken(token, "left");
    var rightGroup = groupName || kerningGroupForEntryToken(token, "right");
    var seen = Object.create(null);
    var pairs = [];
    liveKerningEntries().forEach(function (record) {
      var taken = record.left === token || record.right === token ||
        (!!leftGroup && kerningGroupForEntryToken(record.left, "left") === leftGroup) ||
        (!!rightGroup && kerningGroupForEntryToken(record.right, "right") === rightGroup);
      if (!taken) return;
      var pair = { left: displayTokenForKerningEntry(record.left, "left"), right: displayTokenForKerningEntry(record.right, "right") };
      var key = pairKey(pair);
      if (key in seen || !pairHasAssignedKerning(pair.left, pair.right)) return;
      seen[key] = true;
      pairs.push(pairWithContext(pair));
    });
    archiveKernSamples(state.pairs);
    state.pairs = pairs;
    state.hiddenPairs = {};
    state.selected = 0;
    state.activeKerningPair = null;
    state.emptyMessage = pairs.length ? "" : "No kerning pairs involve " + compactKerningToken(token) + ".";
    closeKerningRecordMenu();
    renderIfDefined();
    persistIfDefined();
  }

  function copyKerningRecordPairs() {
    var text = typeof serializedSelectedKerningPairs === "function" ? serializedSelectedKerningPairs() : "";
    if (!text || typeof copyText !== "function") return;
    Promise.resolve(copyText(text)).then(closeKerningRecordMenu, closeKerningRecordMenu);
  }

  function pasteKerningRecordPairs() {
    closeKerningRecordMenu();
    if (!window.TLDesktop || typeof window.TLDesktop.invoke !== "function") return;
    Promise.resolve().then(function () {
      return window.TLDesktop.invoke("read_text_clipboard");
    }).then(function (text) {
      if (typeof pasteKerningPairs === "function") pasteKerningPairs(typeof text === "string" ? text : "");
    }).catch(function () {});
  }

  // Keys of the drawer outside fields and editable text. A key taken here
  // goes no further: the document's shortcuts would take Ctrl+Z too.
  function kerningDrawerKeyDown(event) {
    if (isTextTarget(event.target)) return;
    var key = event.key || "";
    var letter = key.length === 1 ? key.toLowerCase() : "";
    var command = event.ctrlKey || event.metaKey;
    var taken = false;
    if (letter === "z" && command && !event.altKey && !event.shiftKey) {
      taken = undoLastKerningListAction();
    } else if (letter === "a" && command && !event.altKey) {
      selectAllListedKerningRecords();
      taken = true;
    } else if ((key === "Backspace" || key === "Delete") && !command && !event.altKey &&
        state.selectedKerningRecords && state.selectedKerningRecords.length) {
      deleteSelectedKerningRecords();
      taken = true;
    }
    if (!taken) return;
    event.preventDefault();
    event.stopPropagation();
    keepFocusInKerningDrawer();
  }

  // The list's rows are rebuilt by every change: a focused row that went
  // away (or a delete button now disabled) hands the focus to the drawer,
  // so its next key still lands there.
  function keepFocusInKerningDrawer() {
    var drawer = document.getElementById("kerning-drawer");
    var active = document.activeElement;
    if (drawer && (!active || !drawer.contains(active) || active.disabled)) drawer.focus();
  }

  function bindKerningListSelection() {
    var list = document.getElementById("kerning-list");
    var drawer = document.getElementById("kerning-drawer");
    if (!list || !drawer) return;
    if (!drawer.hasAttribute("tabindex")) drawer.tabIndex = -1;
    list.addEventListener("click", function (event) {
      var row = event.target && event.target.closest ? event.target.closest(".kerning-row") : null;
      var record = kerningRowRecord(row);
      if (record) selectKerningRow(record, event.shiftKey, event.altKey || event.ctrlKey || event.metaKey);
    });
    list.addEventListener("dblclick", function (event) {
      var row = event.target && event.target.closest ? event.target.closest(".kerning-row") : null;
      var record = kerningRowRecord(row);
      if (!record) return;
      event.preventDefault();
      openSelectedKerningEntries(kerningListVisibleEntries, record);
    });
    list.addEventListener("contextmenu", kerningListContextMenu);
    drawer.addEventListener("keydown", kerningDrawerKeyDown);
    var remove = document.getElementById("delete-kerning-records");
    if (remove) remove.addEventListener("click", function () {
      deleteSelectedKerningRecords();
      keepFocusInKerningDrawer();
    });
    var menu = kerningRecordMenu();
    document.addEventListener("pointerdown", function (event) {
      var target = event.target;
      if (!state.selectedKerningRecords || !state.selectedKerningRecords.length) return;
      if (target && target.closest && (target.closest(".kerning-row") || target.closest("#delete-kerning-records") ||
          target.closest("#kerning-character-context-menu"))) return;
      clearKerningListSelection();
      markKerningListRows();
    });
    document.addEventListener("click", function (event) {
      if (menu && menu.classList.contains("open") && !menu.contains(event.target)) closeKerningRecordMenu();
    });
    window.addEventListener("blur", closeKerningRecordMenu);
    window.addEventListener("resize", closeKerningRecordMenu);
    var items = [["view-all-character-kern", function () { viewAllKernForToken(kerningRecordMenuToken); }],
      ["copy-selected-kern-pairs", copyKerningRecordPairs], ["paste-kern-pairs", pasteKerningRecordPairs]];
    items.forEach(function (entry) {
      var item = document.getElementById(entry[0]);
      if (item) item.addEventListener("click", entry[1]);
    });
  }

  // ---- The kerning list drawer: sort headers and the drawer ----

  function updateKerningSortHeaders() {
    var sort = state.kerningSort;
    Array.prototype.forEach.call(document.querySelectorAll("[data-kerning-sort]"), function (header) {
      var active = header.getAttribute("data-kerning-sort") === sort.key;
      header.classList.toggle("active", active);
      header.classList.toggle("asc", active && sort.direction >= 0);
      header.classList.toggle("desc", active && sort.direction < 0);
      header.setAttribute("aria-sort", active ? (sort.direction >= 0 ? "ascending" : "descending") : "none");
    });
  }

  function setKerningDrawer(open) {
    document.body.classList.toggle("kerning-list-open", !!open);
    var handle = document.getElementById("kerning-drawer-handle");
    if (handle) {
      handle.textContent = open ? "›" : "‹";
      handle.title = open ? "Hide kerning list" : "Show kerning list";
      handle.setAttribute("aria-label", handle.title);
    }
    if (open) renderKerningList();
  }

  function bindKerningList() {
    var list = document.getElementById("kerning-list");
    if (!list || typeof document.querySelectorAll !== "function") return;
    list.addEventListener("scroll", function () {
      closeKerningRecordMenu();
      if (list.scrollTop + list.clientHeight >= list.scrollHeight - 150) appendKerningListBatch();
    });
    var search = document.getElementById("kerning-search");
    if (search) search.addEventListener("input", renderKerningList);
    Array.prototype.forEach.call(document.querySelectorAll("[data-kerning-sort]"), function (header) {
      header.addEventListener("click", function () {
        var key = header.getAttribute("data-kerning-sort");
        state.kerningSort = state.kerningSort.key === key
          ? { key: key, direction: -state.kerningSort.direction } : { key: key, direction: 1 };
        updateKerningSortHeaders();
        renderKerningList();
      });
    });
    var handle = document.getElementById("kerning-drawer-handle");
    if (handle) handle.addEventListener("click", function () {
      setKerningDrawer(!document.body.classList.contains("kerning-list-open"));
    });
    var close = document.getElementById("kerning-drawer-close");
    if (close) close.addEventListener("click", function () { setKerningDrawer(false); });
    bindKerningListSelection();
    updateKerningSortHeaders();
    setKerningDrawer(true);
  }

  // ---- Kerning tools: the menu, the two dialogs, master import, scaling ----

  var KERNING_IMPORT_CONFIRMATION = "The active master already contains kerning. All matching pairs will be " +
    "overwritten by the selected master; non-matching pairs will be preserved. Continue?";
  var KERNING_SCALE_NOT_POSITIVE = "Enter a percentage greater than zero.";
  var KERNING_SCALE_DECREASE_TOO_LARGE = "A decrease cannot be greater than 100%.";
  var KERNING_SCALE_NO_VISIBLE_PAIRS = "There are no visible pairs in the current window.";
  var KERNING_TOOLS_NO_MATCH = "No matching kerning pairs were found.";
  var EQUAL_SYMMETRICS_INCOMPLETE = "Enter the three glyphs.";
  var EQUAL_SYMMETRICS_ENDS_DIFFER = "The first and last glyph must be the same.";
  var EQUAL_SYMMETRICS_DUPLICATE = "This symmetric trio is already in the list.";
  var EQUAL_SYMMETRICS_RESTORED = "Defaults restored.";

  // Nearest integer, halves toward +infinity. Products such as -45 x 1.1
  // carry binary noise (-49.50000000000001); it is dropped first so a half
  // stays a half.
  function roundedScaledKerningValue(value) {
    var cleaned = Math.round(value * 1e6) / 1e6;
    return Math.floor(cleaned + 0.5);
  }

  function setKerningToolsText(id, text) {
    var element = document.getElementById(id);
    if (element) element.textContent = text;
  }

  function setKerningToolsMenuOpen(open) {
    var menu = document.getElementById("kerning-tools-menu");
    var button = document.getElementById("kerning-tools-menu-button");
    if (menu) menu.hidden = !open;
    if (button) button.setAttribute("aria-expanded", open ? "true" : "false");
  }

  function setEqualSymmetricsMenuOpen(open, focusTrigger) {
    var menu = document.getElementById("equal-symmetrics-menu");
    var trigger = document.getElementById("equal-symmetrics-menu-trigger");
    if (menu) menu.hidden = !open;
    if (trigger) trigger.setAttribute("aria-expanded", open ? "true" : "false");
    if (open && menu) {
      var first = menu.querySelector("button");
      if (first) first.focus();
    }
    if (!open && focusTrigger && trigger) trigger.focus();
  }

  function isUfoZipSource() {
    return /\.ufo\.zip$/i.test(String(state.sourceName || ""));
  }

  function showKerningTools() {
    setKerningToolsMenuOpen(false);
    var section = document.getElementById("kerning-master-import-section");
    if (section) section.hidden = isUfoZipSource();
    if (!isUfoZipSource()) populateKerningMasterOptions();
    setKerningToolsText("kerning-tools-feedback", "");
    setKerningToolsText("small-caps-transfer-feedback", "");
    var dialog = document.getElementById("kerning-tools");
    if (dialog) dialog.hidden = false;
  }

  function showEqualSymmetrics() {
    setKerningToolsMenuOpen(false);
    setKerningToolsText("equal-symmetrics-feedback", "");
    renderEqualSymmetricsEnabled();
    renderEqualSymmetrics();
    setEqualSymmetricsMenuOpen(false);
    var dialog = document.getElementById("equal-symmetrics");
    if (dialog) dialog.hidden = false;
  }

  // Dragged by the header (never from a button in it), pinned at its place
  // in px and kept inside the window.
  function makeFloatingPanelDraggable(panel, handle) {
    if (!panel || !handle) return;
    var drag = null;
    function place(left, top) {
      var maxLeft = Math.max(0, window.innerWidth - panel.offsetWidth);
      var maxTop = Math.max(0, window.innerHeight - panel.offsetHeight);
      panel.style.left = Math.max(0, Math.min(left, maxLeft)) + "px";
      panel.style.top = Math.max(0, Math.min(top, maxTop)) + "px";
    }
    handle.addEventListener("pointerdown", function (event) {
      if (event.button !== undefined && event.button !== 0) return;
      if (event.target && event.target.closest && event.target.closest("button")) return;
      var rect = panel.getBoundingClientRect();
      panel.style.transform = "none";
      place(rect.left, rect.top);
      drag = { x: event.clientX - rect.left, y: event.clientY - rect.top };
      event.preventDefault();
    });
    document.addEventListener("pointermove", function (event) {
      if (drag) place(event.clientX - drag.x, event.clientY - drag.y);
    });
    document.addEventListener("pointerup", function () { drag = null; });
    document.addEventListener("pointercancel", function () { drag = null; });
  }

  // Other masters of the master selector; none without the Glyphs text.
  function populateKerningMasterOptions() {
    var select = document.getElementById("kerning-import-master");
    var button = document.getElementById("import-master-kerning");
    if (!select) return;
    var masters = document.getElementById("master");
    var active = activeKerningMasterId();
    var choices = [];
    if (masters) {
      Array.prototype.forEach.call(masters.options, function (option) {
        if (option.value && option.value !== active) choices.push(option);
      });
    }
    var available = !!state.glyphsText && choices.length > 0;
    select.textContent = "";
    if (available) {
      choices.forEach(function (option) {
        var copy = document.createElement("option");
        copy.value = option.value;
        copy.textContent = option.textContent;
        select.appendChild(copy);
      });
    } else {
      var none = document.createElement("option");
      none.value = "";
      none.textContent = "No other master available";
      select.appendChild(none);
    }
    select.disabled = !available;
    if (button) button.disabled = !available;
  }

  // The chosen master's saved live records, else its kerning in the Glyphs
  // text, merged over the active master's records by record key.
  function importMasterKerning() {
    var select = document.getElementById("kerning-import-master");
    var masterId = select ? select.value : "";
    if (!masterId || !state.glyphsText) return Promise.resolve(false);
    var confirmed = Promise.resolve(true);
    if (liveKerningEntries().length) {
      confirmed = typeof window.TL_CONFIRM === "function"
        ? Promise.resolve(window.TL_CONFIRM(KERNING_IMPORT_CONFIRMATION, "Import")) : Promise.resolve(false);
    }
    return confirmed.then(function (accepted) {
      if (accepted !== true) return false;
      var saved = hasOwn(state.masterKerningStates, masterId) ? state.masterKerningStates[masterId] : null;
      var source = saved && isArray(saved.liveKerning) && saved.liveKerning.length
        ? copiedEntries(saved.liveKerning) : parseKerningEntries(state.glyphsText, masterId);
      var merged = new Map();
      liveKerningEntries().forEach(function (record) {
        merged.set(pairKey(record), { left: record.left, right: record.right, value: record.value });
      });
      var overwritten = 0;
      source.forEach(function (record) {
        if (!record) return;
        var key = pairKey(record);
        if (merged.has(key)) overwritten++;
        merged.set(key, { left: record.left, right: record.right, value: numericValue(record.value) });
      });
      replaceLiveKerning(Array.from(merged.values()));
      setKerningToolsText("kerning-tools-feedback", source.length + " pairs imported · " + overwritten + " matching pairs overwritten");
      return true;
    });
  }

  // The pairs inside every preview sample that is not hidden, resolved
  // through the selected feature, both sides set.
  function visibleKerningPairs() {
    var hidden = state.hiddenPairs || {};
    var pairs = [];
    (isArray(state.pairs) ? state.pairs : []).forEach(function (sample) {
      if (!sample || (hasOwn(hidden, sampleKey(sample)) && hidden[sampleKey(sample)])) return;
      pairsWithinSample(sample).forEach(function (pair) {
        var resolved = resolveFeatureKerningPair(pair.left, pair.right);
        if (tokenText(resolved.left) && tokenText(resolved.right)) pairs.push(resolved);
      });
    });
    return pairs;
  }

  function kerningEntryMatchesPair(entry, pair) {
    return !!entry && !!pair && sourceKerningMatchScore(entry.left, pair.left, "left") > 0 &&
      sourceKerningMatchScore(entry.right, pair.right, "right") > 0;
  }

  // The record keys kerningEntryMatchesPair accepts for some pair: a record
  // token scores above 0 exactly when it is one of the side's candidate
  // tokens, so the pairs' candidate keys answer for every record at once.
  function recordKeysMatchingPairs(pairs) {
    var keys = new Set();
    pairs.forEach(function (pair) {
      var lefts = sourceKerningTokens(pair.left, "left");
      var rights = sourceKerningTokens(pair.right, "right");
      lefts.forEach(function (left) {
        rights.forEach(function (right) { keys.add(left + "\u0000" + right); });
      });
    });
    return keys;
  }

  function checkedRadioValue(name, fallback) {
    var checked = document.querySelector('input[name="' + name + '"]:checked');
    return checked ? checked.value : fallback;
  }

  // Returns the feedback sentence; the records change only when pairs were
  // scaled.
  function applyKerningScale() {
    var field = document.getElementById("kerning-scale-percent");
    var text = field ? String(field.value).trim() : "";
    var percent = text === "" ? NaN : Number(text);
    var decrease = checkedRadioValue("kerning-scale-direction", "increase") === "decrease";
    var feedback;
    if (!isFinite(percent) || !(percent > 0)) feedback = KERNING_SCALE_NOT_POSITIVE;
    else if (decrease && percent > 100) feedback = KERNING_SCALE_DECREASE_TOO_LARGE;
    else {
      var numerator = decrease ? 100 - percent : 100 + percent;
      var matching = null;
      if (checkedRadioValue("kerning-scale-scope", "all") === "window") {
        var pairs = visibleKerningPairs();
        if (pairs.length) matching = recordKeysMatchingPairs(pairs);
        else feedback = KERNING_SCALE_NO_VISIBLE_PAIRS;
      }
      if (!feedback) {
        var scaled = 0;
        var entries = liveKerningEntries().map(function (record) {
          var value = numericValue(record.value);
          if (!matching || matching.has(pairKey(record))) {
            scaled++;
            value = roundedScaledKerningValue(value * numerator / 100);
          }
          return { left: record.left, right: record.right, value: value };
        });
        if (!scaled) feedback = KERNING_TOOLS_NO_MATCH;
        else {
          replaceLiveKerning(entries);
          feedback = scaled + " kerning pairs scaled.";
        }
      }
    }
    setKerningToolsText("kerning-tools-feedback", feedback);
    return feedback;
  }

  // ---- Equal symmetries dialog ----

  function equalSymmetricsAddFields() {
    var form = document.getElementById("equal-symmetrics-add");
    return form ? Array.prototype.slice.call(form.querySelectorAll('input[type="text"]'), 0, 3) : [];
  }

  function renderEqualSymmetricsEnabled() {
    var on = state.equalSymmetricsEnabled !== false;
    var toggle = document.getElementById("equal-symmetrics-enabled");
    if (toggle) toggle.checked = on;
    var list = document.getElementById("equal-symmetrics-list");
    if (list) list.classList.toggle("is-disabled", !on);
  }

  function equalSymmetricsSearches() {
    return ["first", "middle", "last"].map(function (position) {
      var field = document.getElementById("equal-symmetrics-search-" + position);
      return field ? String(field.value).trim().toLocaleLowerCase() : "";
    });
  }

  function renderEqualSymmetrics() {
    var list = document.getElementById("equal-symmetrics-list");
    if (!list) return;
    var searches = equalSymmetricsSearches();
    var triples = isArray(state.equalSymmetricTriples) ? state.equalSymmetricTriples : [];
    var fragment = document.createDocumentFragment();
    triples.forEach(function (triple, index) {
      var glyphs = triple && isArray(triple.glyphs) ? triple.glyphs : [];
      for (var i = 0; i < 3; i++) {
        if (searches[i] && tokenText(glyphs[i]).toLocaleLowerCase().indexOf(searches[i]) < 0) return;
      }
      var row = document.createElement("div");
      row.className = "equal-symmetrics-row";
      var box = document.createElement("input");
      box.type = "checkbox";
      box.checked = triple.enabled !== false;
      box.setAttribute("data-trio", String(index));
      box.setAttribute("aria-label", "Active");
      var label = document.createElement("span");
      label.className = "equal-symmetrics-trio";
      label.tabIndex = 0;
      label.setAttribute("role", "button");
      label.setAttribute("data-trio", String(index));
      label.title = "Load this trio into the fields below";
      label.textContent = glyphs.map(tokenText).join(" ");
      row.appendChild(box);
      row.appendChild(label);
      fragment.appendChild(row);
    });
    list.textContent = "";
    list.appendChild(fragment);
  }

  function equalSymmetricTrioOf(element) {
    var index = Number(element && element.getAttribute("data-trio"));
    var triples = isArray(state.equalSymmetricTriples) ? state.equalSymmetricTriples : [];
    return Number.isInteger(index) && index >= 0 && index < triples.length ? triples[index] : null;
  }

  function loadEqualSymmetricTrio(triple) {
    var fields = equalSymmetricsAddFields();
    fields.forEach(function (field, i) { field.value = tokenText(triple.glyphs[i]); });
    setKerningToolsText("equal-symmetrics-feedback", "");
    if (fields[0]) fields[0].focus();
  }

  // Returns the feedback sentence ("" once added).
  function addEqualSymmetricTrio() {
    var fields = equalSymmetricsAddFields();
    var glyphs = fields.map(function (field) { return String(field.value).trim(); });
    var feedback = "";
    if (glyphs.length < 3 || glyphs.some(function (glyph) { return !glyph; })) feedback = EQUAL_SYMMETRICS_INCOMPLETE;
    else if (glyphs[0] !== glyphs[2]) feedback = EQUAL_SYMMETRICS_ENDS_DIFFER;
    else if ((state.equalSymmetricTriples || []).some(function (triple) {
      return triple && isArray(triple.glyphs) && triple.glyphs.length === 3 &&
        triple.glyphs.every(function (glyph, i) { return glyph === glyphs[i]; });
    })) feedback = EQUAL_SYMMETRICS_DUPLICATE;
    if (feedback) {
      setKerningToolsText("equal-symmetrics-feedback", feedback);
      return feedback;
    }
    if (!isArray(state.equalSymmetricTriples)) state.equalSymmetricTriples = [];
    state.equalSymmetricTriples.push({ glyphs: glyphs, enabled: true });
    fields.forEach(function (field) { field.value = ""; });
    setKerningToolsText("equal-symmetrics-feedback", "");
    renderEqualSymmetrics();
    persistIfDefined();
    fields[0].focus();
    return "";
  }

  function deleteUnselectedEqualSymmetrics() {
    state.equalSymmetricTriples = (isArray(state.equalSymmetricTriples) ? state.equalSymmetricTriples : [])
      .filter(function (triple) { return triple && triple.enabled !== false; });
    renderEqualSymmetrics();
    persistIfDefined();
  }

  function restoreDefaultEqualSymmetrics() {
    setEqualSymmetricsMenuOpen(false);
    state.equalSymmetricTriples = freshEqualSymmetricTriples();
    persistIfDefined();
    renderEqualSymmetrics();
    setKerningToolsText("equal-symmetrics-feedback", EQUAL_SYMMETRICS_RESTORED);
  }

  function onKerningToolsClick(id, handler) {
    var element = document.getElementById(id);
    if (element) element.addEventListener("click", handler);
  }

  function insideKerningToolsElements(target, ids) {
    return ids.some(function (id) {
      var element = document.getElementById(id);
      return !!element && !!target && element.contains(target);
    });
  }

  function bindKerningTools() {
    onKerningToolsClick("kerning-tools-menu-button", function () {
      var menu = document.getElementById("kerning-tools-menu");
      setKerningToolsMenuOpen(!!menu && menu.hidden);
    });
    // Pages without the menus have nothing to close.
    var menus = !!document.getElementById("kerning-tools-menu") || !!document.getElementById("equal-symmetrics-menu");
    if (menus) document.addEventListener("click", function (event) {
      if (!insideKerningToolsElements(event.target, ["kerning-tools-menu-button", "kerning-tools-menu"])) setKerningToolsMenuOpen(false);
      var menu = document.getElementById("equal-symmetrics-menu");
      if (menu && !menu.hidden && !insideKerningToolsElements(event.target, ["equal-symmetrics-menu-trigger", "equal-symmetrics-menu"])) {
        setEqualSymmetricsMenuOpen(false);
      }
    });
    onKerningToolsClick("show-kerning-tools", showKerningTools);
    onKerningToolsClick("show-equal-symmetrics", showEqualSymmetrics);
    onKerningToolsClick("close-kerning-tools", function () {
      var dialog = document.getElementById("kerning-tools");
      if (dialog) dialog.hidden = true;
    });
    onKerningToolsClick("close-equal-symmetrics", function () {
      setEqualSymmetricsMenuOpen(false);
      var dialog = document.getElementById("equal-symmetrics");
      if (dialog) dialog.hidden = true;
    });
    makeFloatingPanelDraggable(document.getElementById("kerning-tools"), document.getElementById("kerning-tools-drag-handle"));
    makeFloatingPanelDraggable(document.getElementById("equal-symmetrics"), document.getElementById("equal-symmetrics-drag-handle"));
    onKerningToolsClick("import-master-kerning", function () { importMasterKerning(); });
    onKerningToolsClick("apply-kerning-scale", applyKerningScale);

    var toggle = document.getElementById("equal-symmetrics-enabled");
    if (toggle) toggle.addEventListener("change", function () {
      state.equalSymmetricsEnabled = toggle.checked;
      persistIfDefined();
      renderEqualSymmetricsEnabled();
    });
    ["first", "middle", "last"].forEach(function (position) {
      var field = document.getElementById("equal-symmetrics-search-" + position);
      if (field) field.addEventListener("input", renderEqualSymmetrics);
    });
    var list = document.getElementById("equal-symmetrics-list");
    if (list) {
      list.addEventListener("click", function (event) {
        var label = event.target && event.target.closest ? event.target.closest(".equal-symmetrics-trio") : null;
        var triple = equalSymmetricTrioOf(label);
        if (triple) loadEqualSymmetricTrio(triple);
      });
      list.addEventListener("keydown", function (event) {
        if (event.key !== "Enter" && event.key !== " ") return;
        var label = event.target && event.target.closest ? event.target.closest(".equal-symmetrics-trio") : null;
        var triple = equalSymmetricTrioOf(label);
        if (!triple) return;
        event.preventDefault();
        loadEqualSymmetricTrio(triple);
      });
      list.addEventListener("change", function (event) {
        var box = event.target;
        var triple = box && box.type === "checkbox" ? equalSymmetricTrioOf(box) : null;
        if (!triple) return;
        triple.enabled = box.checked;
        persistIfDefined();
      });
    }
    var fields = equalSymmetricsAddFields();
    fields.forEach(function (field, i) {
      field.addEventListener("input", function (event) {
        var typed = event.inputType ? event.inputType === "insertText" : !!event.data;
        if (typed && i + 1 < fields.length) fields[i + 1].focus();
      });
    });
    var form = document.getElementById("equal-symmetrics-add");
    if (form) form.addEventListener("submit", function (event) {
      event.preventDefault();
      addEqualSymmetricTrio();
    });
    onKerningToolsClick("delete-unselected-symmetrics", deleteUnselectedEqualSymmetrics);
    onKerningToolsClick("equal-symmetrics-menu-trigger", function () {
      var menu = document.getElementById("equal-symmetrics-menu");
      setEqualSymmetricsMenuOpen(!!menu && menu.hidden);
    });
    if (menus) document.addEventListener("keydown", function (event) {
      var menu = document.getElementById("equal-symmetrics-menu");
      if (event.key !== "Escape" || !menu || menu.hidden) return;
      event.preventDefault();
      setEqualSymmetricsMenuOpen(false, true);
    });
    onKerningToolsClick("restore-default-equal-symmetrics", restoreDefaultEqualSymmetrics);
  }
