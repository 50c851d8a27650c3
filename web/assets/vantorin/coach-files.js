  // ---- Previews, the Glyphs bridge and font import and update ----

  // ---- Font import ----

  var FONT_IMPORT_REPEAT_MS = 3000;
  var UNCOMPRESSED_UFO_ERROR = "An uncompressed UFO folder cannot be imported.";
  var UNNAMED_ZIP_ERROR = "The ZIP filename does not identify a UFO.";
  var UNNAMED_ZIP_ALERT = "The ZIP must use the name “font-name.ufo.zip” so Tessolume can identify it as a UFO.";

  function sendFontDebug(text) {
    document.dispatchEvent(new CustomEvent("tl-font-debug", { detail: text }));
  }

  function requestedFontFormat(name) {
    var lower = String(name || "").toLowerCase();
    if (/\.glyphs$/.test(lower)) return "glyphs";
    if (/\.ufo\.zip$/.test(lower)) return "ufo";
    if (/\.otf$/.test(lower)) return "otf";
    if (/\.ttf$/.test(lower)) return "ttf";
    return "unknown";
  }

  function fontNameWithoutExtension(name) {
    return String(name || "").replace(/\.(glyphs|ufo\.zip|otf|ttf)$/i, "");
  }

  function sourceIsCompiledFont() {
    return /\.(otf|ttf)$/i.test(String(state.sourceName || ""));
  }

  function pageAlert(text) {
    if (typeof window.alert === "function") window.alert(text);
  }

  function setCopyStatus(text, loading, tooltip) {
    var status = document.getElementById("copy-status");
    if (!status) return;
    status.textContent = text;
    status.classList.add("ready");
    status.classList.toggle("loading", !!loading);
    if (tooltip !== undefined) status.title = tooltip;
  }

  function showFontName(text) {
    var label = document.getElementById("font-name");
    if (label) label.textContent = " " + text;
  }

  function markSingleMaster(single) {
    var row = document.getElementById("file-row");
    if (row) row.classList.toggle("no-masters", !!single);
  }

  function masterSelect() {
    return document.getElementById("master");
  }

  function fillMasterSelect(entries) {
    var select = masterSelect();
    if (!select) return null;
    select.textContent = "";
    entries.forEach(function (entry) {
      select.appendChild(new Option(entry.name, entry.id));
    });
    return select;
  }

  function selectMasterOption(select, id) {
    if (!select || !id) return false;
    for (var i = 0; i < select.options.length; i++) {
      if (select.options[i].value === id) {
        select.selectedIndex = i;
        return true;
      }
    }
    return false;
  }

  function fileBytes(file) {
    if (file && typeof file.arrayBuffer === "function") return Promise.resolve(file.arrayBuffer());
    return new Promise(function (resolve, reject) {
      var reader = new FileReader();
      reader.onload = function () { resolve(reader.result); };
      reader.onerror = function () { reject(reader.error || new Error("The file could not be read.")); };
      reader.readAsArrayBuffer(file);
    });
  }

  function utf8Text(buffer) {
    return new TextDecoder("utf-8").decode(new Uint8Array(buffer));
  }

  function errorMessage(error) {
    if (error && typeof error.message === "string") return error.message;
    return error === undefined || error === null ? "" : String(error);
  }

  // The groups of glyph records as a map of glyph name to {left, right}.
  function glyphGroupMap(records) {
    var map = {};
    (Array.isArray(records) ? records : []).forEach(function (glyph) {
      if (!glyph || !glyph.name) return;
      map[glyph.name] = { left: glyph.left || "", right: glyph.right || "" };
    });
    return map;
  }

  function copiedGroupMap(groups) {
    var copy = {};
    Object.keys(groups || {}).forEach(function (name) {
      var entry = groups[name] || {};
      copy[name] = { left: entry.left || "", right: entry.right || "" };
    });
    return copy;
  }

  // Every glyph takes its sides from the map (none when it is not listed);
  // the map becomes the working assignments.
  function imposeGroups(groups) {
    state.glyphData.forEach(function (glyph) {
      var entry = hasOwn(groups, glyph.name) ? groups[glyph.name] : null;
      glyph.left = entry && entry.left ? entry.left : "";
      glyph.right = entry && entry.right ? entry.right : "";
    });
    state.workingGroupAssignments = copiedGroupMap(groups);
  }

  function takeFontGroups() {
    if (typeof rememberImportedGroupAssignments === "function") rememberImportedGroupAssignments();
    else state.workingGroupAssignments = glyphGroupMap(state.glyphData);
  }

  function inspectedGlyphRecord(glyph) {
    var codepoint = typeof glyph.codepoint === "number" && isFinite(glyph.codepoint) ? glyph.codepoint : null;
    var name = String(glyph.name || "");
    return {
      name: name,
      productionName: glyph.productionName ? String(glyph.productionName) : name,
      character: codepoint === null ? "" : String.fromCodePoint(codepoint),
      unicode: glyph.encoded === true && codepoint !== null ? codepoint : null,
      left: glyph.left ? String(glyph.left) : "",
      right: glyph.right ? String(glyph.right) : "",
      width: Number(glyph.width),
      leftBearing: Number(glyph.leftBearing),
      rightBearing: Number(glyph.rightBearing),
      verticalOuterStems: glyph.verticalOuterStems === true,
      sourceText: ""
    };
  }

  function inspectedGlyphRecords(result) {
    return (Array.isArray(result.glyphs) ? result.glyphs : []).filter(function (glyph) {
      return glyph && typeof glyph === "object";
    }).map(inspectedGlyphRecord);
  }

  function inspectedUpm(result) {
    var upm = Number(result.upm);
    return isFinite(upm) && upm > 0 ? upm : 1000;
  }

  function kerningNumber(value) {
    var number = Number(value);
    return isFinite(number) ? number : 0;
  }

  function startServerSessionAndPreview() {
    if (typeof restoreServerKerningSession === "function") restoreServerKerningSession();
  }

  function measureWhiteAreaLater() {
    setTimeout(function () {
      if (typeof calculateWhiteArea === "function") {
        Promise.resolve(calculateWhiteArea()).catch(function () {});
      }
    }, 0);
  }

  // The preview loaders report their own failures; the import goes on
  // without waiting for them.
  function startPreviewLoader(load) {
    Promise.resolve().then(load).catch(function (error) {
      console.error("The preview could not be loaded", error);
    });
  }

  function renderEditor() {
    if (typeof render === "function") render();
  }

  function renderKerningListIfDefined() {
    if (typeof renderKerningList === "function") renderKerningList();
  }

  function saveSession(action) {
    if (typeof persistKerningSession === "function") persistKerningSession(action);
  }

  function restoreSession(options) {
    return typeof restoreKerningSession === "function" ? restoreKerningSession(options) === true : false;
  }

  // A kept session with samples is drawn again; without samples the
  // generator makes the first ones.
  function renderOrGenerate() {
    if (hasPreviewSamples()) {
      renderEditor();
      renderKerningListIfDefined();
    } else if (typeof generate === "function") {
      generate();
    }
  }

  function hasPreviewSamples() {
    return Array.isArray(state.pairs) && state.pairs.length > 0;
  }

  function rememberMaster(id) {
    if (typeof rememberMasterSelection === "function") rememberMasterSelection(id);
  }

  function rememberedMasterId() {
    return typeof savedMasterIdForCurrentProject === "function" ? savedMasterIdForCurrentProject() || "" : "";
  }

  // POSTs the font to an inspection endpoint; a reply that is not a
  // success fails with its error, else with `fallback`.
  function requestFontInspection(endpoint, file, instance, fallback) {
    var form = new FormData();
    form.append("csrf_token", csrfToken);
    form.append("font", file, file && file.name ? file.name : state.sourceName);
    if (instance) form.append("instance", instance);
    return fetch(endpoint, { method: "POST", body: form }).then(function (response) {
      return response.text().then(function (text) {
        var result = null;
        try {
          result = JSON.parse(text);
        } catch (error) {
          result = null;
        }
        if (!response.ok) throw new Error(result && result.error ? String(result.error) : fallback);
        if (!result || typeof result !== "object" || Array.isArray(result)) throw new Error(fallback);
        return result;
      });
    });
  }

  function resetEditingState() {
    state.values = {};
    state.exceptions = {};
    state.exceptionValues = {};
    state.deletedKerningRecords = {};
    state.hiddenPairs = {};
    state.savedKernPairs = [];
    state.knownKernPairs = [];
    state.autokernResultKeys = [];
    state.autokernUndoStack = [];
    state.kerningListUndoStack = [];
    state.selectedKerningRecords = [];
    state.importWarnings = [];
    state.excludeFirstGroups = defaultExcludeFirstGroups.slice();
    state.excludeSecondGroups = defaultExcludeSecondGroups.slice();
    state.kernExcludeFirstGroups = defaultKernExcludeFirstGroups.slice();
    state.kernExcludeSecondGroups = defaultKernExcludeSecondGroups.slice();
    state.kerningSelectionAnchor = "";
    state.selectedFeature = "";
    setFeatureTags([]);
    state.featureSubstitutions = {};
  }

  function openFontFile(file, persist) {
    var name = String(file && file.name || "");
    var format = requestedFontFormat(name);
    var size = file && typeof file.size === "number" ? file.size : 0;
    sendFontDebug("OPEN FONT request · name=" + name + " · format=" + format + " · bytes=" + size +
      " · persist=" + (persist !== false));
    if (/\.ufo$/i.test(name)) {
      pageAlert("UFO folders must be compressed before importing them. Create a ZIP named “" + name +
        ".zip” and load that file instead.");
      return Promise.reject(new Error(UNCOMPRESSED_UFO_ERROR));
    }
    if (/\.zip$/i.test(name) && !/\.ufo\.zip$/i.test(name)) {
      pageAlert(UNNAMED_ZIP_ALERT);
      return Promise.reject(new Error(UNNAMED_ZIP_ERROR));
    }
    if (persist !== false) {
      var key = name + ":" + size + ":" + (file && file.lastModified !== undefined ? file.lastModified : "");
      var now = Date.now();
      if (key === recentFontImportKey && now - recentFontImportAt < FONT_IMPORT_REPEAT_MS) {
        return Promise.resolve(false);
      }
      recentFontImportKey = key;
      recentFontImportAt = now;
      cornerComponentNoticeSource = "";
      cornerComponentLaunchSource = "";
    }
    fontImportsRunning += 1;
    function importEnded() {
      fontImportsRunning = Math.max(0, fontImportsRunning - 1);
    }
    return Promise.resolve()
      .then(function () { return fileBytes(file); })
      .then(function (buffer) {
        sendFontDebug("FORMAT SELECT · name=" + name + " · format=" + format + " · bytes=" + buffer.byteLength);
        var text = format === "glyphs" ? utf8Text(buffer) : "";
        if (format === "glyphs" && typeof glyphsHasNativeComponents === "function" && glyphsHasNativeComponents(text)) {
          sendFontDebug("GLYPHS NATIVE COMPONENTS · metadata import continues");
        }
        sendFontDebug("FORMAT PREPARE · name=" + name + " · format=" + format);
        saveWorkingCopy(file, buffer, persist);
        resetEditingState();
        showFontName(fontNameWithoutExtension(name));
        markSingleMaster(true);
        if (format === "glyphs") {
          loadGlyphsMetadata(file, text);
          sendFontDebug("FORMAT READY · name=" + name + " · format=glyphs");
          return true;
        }
        if (format === "ufo") {
          return loadUfoMetadata(file).then(function () {
            sendFontDebug("FORMAT READY · name=" + name + " · format=ufo");
            return true;
          });
        }
        if (format === "otf" || format === "ttf") {
          return loadBinaryMetadata(file).then(function () {
            sendFontDebug("FORMAT READY · name=" + name + " · format=" + format);
            return true;
          });
        }
        if (!restoreSession({}) && typeof generate === "function") generate();
        startServerSessionAndPreview();
        return true;
      })
      .catch(function (error) {
        sendFontDebug("FORMAT FAILED · name=" + name + " · format=" + format + " · error=" + errorMessage(error));
        throw error;
      })
      .then(function (result) {
        importEnded();
        return result;
      }, function (error) {
        importEnded();
        throw error;
      });
  }

  // A master's name: its own, its style name, else as the format names an
  // unnamed master (Glyphs 2: width, weight and custom, else "Regular").
  function glyphsMasterName(block, position, formatVersion) {
    var name = topLevelGlyphsValue(block, "name") || topLevelGlyphsValue(block, "styleName");
    if (name) return name;
    if (formatVersion >= 3) return "Master " + position;
    var parts = ["width", "weight", "custom"].map(function (key) {
      return topLevelGlyphsValue(block, key);
    }).filter(function (part) { return part !== ""; });
    return parts.length ? parts.join(" ") : "Regular";
  }

  function glyphsMasters(text) {
    var formatVersion = glyphsFormatVersion(text);
    return balancedBlocks(text, "fontMaster =").map(function (block, index) {
      return {
        id: topLevelGlyphsValue(block, "id"),
        name: glyphsMasterName(block, index + 1, formatVersion),
        metrics: masterVerticalMetrics(text, block)
      };
    });
  }

  function glyphsUpm(text) {
    var values = [glyphsValue(text, "unitsPerEm"), glyphsValue(text, "upm")];
    for (var i = 0; i < values.length; i++) {
      if (values[i] === "") continue;
      var number = Number(values[i]);
      if (isFinite(number) && number > 0) return number;
    }
    return 1000;
  }

  function loadGlyphsMetadata(file, text, updateOptions) {
    var options = updateOptions || {};
    var name = String(file && file.name || state.sourceName || "");
    state.glyphsText = text;
    readGlyphsFeatures(text);
    var keys = glyphsGroupKeys(text);
    state.groupLeftKey = keys.left;
    state.groupRightKey = keys.right;
    state.glyphData = parseGlyphData(text);
    if (options.groups) imposeGroups(options.groups);
    else takeFontGroups();
    var family = glyphsValue(text, "familyName") || name.replace(/\.glyphs$/i, "");
    state.upm = glyphsUpm(text);

    var masters = glyphsMasters(text);
    state.masterMetrics = {};
    masters.forEach(function (master) { state.masterMetrics[master.id] = master.metrics; });
    showFontName(family);
    var select = fillMasterSelect(masters);
    var preferred = options.masterId || rememberedMasterId();
    var preferredSelected = selectMasterOption(select, preferred);
    applyActiveMasterMetrics();
    markSingleMaster(masters.length <= 1);

    if (!options.preserveSession) state.masterKerningStates = {};
    state.activeMasterId = select && select.options.length ? select.value : "";
    if (preferredSelected && state.activeMasterId) rememberMaster(state.activeMasterId);

    if (Array.isArray(options.sourceKerning) && options.sourceKerning.length) {
      state.sourceKerning = copiedEntries(options.sourceKerning);
    } else {
      state.sourceKerning = parseKerningEntries(text, state.activeMasterId);
    }
    resetSourceKerningLookup();
    showGlyphBrowser();

    if (options.preserveSession) {
      renderEditor();
      renderKerningListIfDefined();
      saveSession();
    } else if (!restoreSession({ restoreMaster: false }) && typeof generate === "function") {
      generate();
    }
    startServerSessionAndPreview();
    if (typeof loadGlyphsPreview === "function") {
      startPreviewLoader(function () { return loadGlyphsPreview({ forceFresh: !!options.forceFreshPreview }); });
    }
    measureWhiteAreaLater();
  }

  // UFO kerning with its group prefixes as the editor's group tokens.
  function ufoKerningEntries(result) {
    var entries = [];
    (Array.isArray(result.kerning) ? result.kerning : []).forEach(function (entry) {
      if (!entry || typeof entry !== "object") return;
      var left = String(entry.left === undefined || entry.left === null ? "" : entry.left);
      var right = String(entry.right === undefined || entry.right === null ? "" : entry.right);
      if (left.indexOf("public.kern1.") === 0) left = "@MMK_L_" + left.slice("public.kern1.".length);
      if (right.indexOf("public.kern2.") === 0) right = "@MMK_R_" + right.slice("public.kern2.".length);
      var value = kerningNumber(entry.value);
      if (value === 0) return;
      entries.push({ left: left, right: right, value: value, source: true });
    });
    return entries;
  }

  function loadUfoMetadata(file, updateOptions) {
    var options = updateOptions || {};
    var name = String(file && file.name || state.sourceName || "");
    setCopyStatus("Reading UFO…", true);
    return requestFontInspection("inspect-ufo.php", file, "", "The UFO could not be read")
      .then(function (result) {
        state.upm = inspectedUpm(result);
        state.masterMetrics = {};
        applyVerticalMetrics(result);
        state.glyphsText = "";
        state.importWarnings = Array.isArray(result.warnings) ? result.warnings.slice() : [];
        setFeatureTags(result.features);
        state.featureSubstitutions = typeof result.featureCode === "string"
          ? feaFeatureSubstitutions(result.featureCode) : {};
        state.groupLeftKey = "public.kern2";
        state.groupRightKey = "public.kern1";
        state.glyphData = inspectedGlyphRecords(result);
        if (options.groups) imposeGroups(options.groups);
        else state.workingGroupAssignments = glyphGroupMap(state.glyphData);

        var kerning = ufoKerningEntries(result);
        state.sourceKerning = Array.isArray(options.sourceKerning) ? copiedEntries(options.sourceKerning) : kerning;
        resetSourceKerningLookup();

        showFontName(result.family ? String(result.family) : name.replace(/\.ufo\.zip$/i, ""));
        markSingleMaster(true);
        fillMasterSelect([]);
        state.activeMasterId = "";
        showGlyphBrowser();

        if (options.preserveSession) {
          renderOrGenerate();
          saveSession();
        } else if (!restoreSession({}) && typeof generate === "function") {
          generate();
        }
        startServerSessionAndPreview();
        renderKerningListIfDefined();
        if (typeof loadUfoPreview === "function") startPreviewLoader(function () { return loadUfoPreview(); });
        measureWhiteAreaLater();
      })
      .catch(function (error) {
        var message = errorMessage(error);
        setCopyStatus("UFO import error", false, message || "UFO import error");
        pageAlert("The UFO could not be imported. " + message);
        throw error;
      });
  }

  function binaryKerningEntries(result) {
    var entries = [];
    (Array.isArray(result.kerning) ? result.kerning : []).forEach(function (entry) {
      if (!entry || typeof entry !== "object") return;
      var left = entry.left === undefined || entry.left === null ? "" : String(entry.left);
      var right = entry.right === undefined || entry.right === null ? "" : String(entry.right);
      var value = kerningNumber(entry.value);
      if (!left || !right || value === 0) return;
      entries.push({ left: left, right: right, value: value, source: true });
    });
    return entries;
  }

  function progressStart(value, phase) {
    if (typeof startPreviewProgress === "function") startPreviewProgress();
    if (typeof setPreviewProgress === "function") setPreviewProgress(value, phase);
  }

  function loadBinaryMetadata(file, updateOptions) {
    var options = updateOptions || {};
    var name = String(file && file.name || state.sourceName || "");
    var instance = options.instanceId || rememberedMasterId();
    setCopyStatus("Reading font data…", true);
    progressStart(12, "Reading font data");
    return requestFontInspection("inspect-binary-font.php", file, instance, "The font could not be read")
      .then(function (result) {
        var groups = null;
        if (hasOwn(options, "groups") && options.groups && typeof options.groups === "object") {
          groups = options.groups;
        } else {
          var saved = loadBinaryGroupAssignments();
          if (saved && Object.keys(saved).length) groups = saved;
        }
        var fontKerning = binaryKerningEntries(result);

        state.upm = inspectedUpm(result);
        if (!options.preserveSession) state.masterMetrics = {};
        applyVerticalMetrics(result);
        state.glyphsText = "";
        setFeatureTags(result.features);
        state.featureSubstitutions = {};
        state.groupLeftKey = "binaryLeftGroup";
        state.groupRightKey = "binaryRightGroup";
        state.glyphData = inspectedGlyphRecords(result);
        if (groups) imposeGroups(groups);
        else state.workingGroupAssignments = glyphGroupMap(state.glyphData);
        state.sourceKerning = [];

        showFontName(result.family ? String(result.family) : name.replace(/\.(otf|ttf)$/i, ""));
        var instances = (Array.isArray(result.instances) ? result.instances : []).filter(function (entry) {
          return entry && typeof entry === "object";
        }).map(function (entry) {
          return { id: String(entry.id === undefined || entry.id === null ? "" : entry.id), name: String(entry.name || "") };
        });
        var select = fillMasterSelect(instances);
        if (result.instanceId) selectMasterOption(select, String(result.instanceId));
        markSingleMaster(instances.length <= 1);

        state.activeMasterId = select && select.options.length ? select.value
          : (result.instanceId ? String(result.instanceId) : "");
        if (state.activeMasterId) {
          var angle = Number(result.italicAngle);
          state.masterMetrics[state.activeMasterId] = {
            ascender: Number(result.ascender),
            descender: Number(result.descender),
            italicAngle: isFinite(angle) ? angle : 0
          };
          rememberMaster(state.activeMasterId);
        }
        showGlyphBrowser();

        if (options.preserveSession) {
          if (state.activeMasterId && hasOwn(state.masterKerningStates, state.activeMasterId)) {
            loadMasterKerningState(state.activeMasterId);
          } else {
            state.sourceKerning = fontKerning;
            state.values = {};
            state.exceptions = {};
            state.exceptionValues = {};
            state.deletedKerningRecords = {};
            resetSourceKerningLookup();
          }
          renderOrGenerate();
          saveSession();
        } else {
          state.sourceKerning = fontKerning;
          resetSourceKerningLookup();
          var restored = restoreSession({});
          var repaired = false;
          if (restored && !state.sourceKerning.length && fontKerning.length) {
            state.sourceKerning = copiedEntries(fontKerning);
            resetSourceKerningLookup();
            repaired = true;
          }
          sendFontDebug("Kerning state · font=" + fontKerning.length + " · local=" + state.sourceKerning.length +
            (repaired ? " · repaired local seed" : ""));
          if ((!restored || !hasPreviewSamples()) && typeof generate === "function") generate();
          startServerSessionAndPreview();
          saveSession(repaired ? "repair-font-seed" : restored ? "local-project-restored" : "initial-font-import");
        }
        renderKerningListIfDefined();
        if (typeof loadBinaryPreview === "function") {
          var active = state.activeMasterId;
          startPreviewLoader(function () { return loadBinaryPreview(active); });
        }
        measureWhiteAreaLater();
      })
      .catch(function (error) {
        var message = errorMessage(error);
        setCopyStatus("Font import error", false, message || "Font import error");
        if (typeof finishPreviewProgress === "function") finishPreviewProgress(true, "Font inspection failed");
        pageAlert("The font could not be inspected. " + message);
        throw error;
      });
  }

  // ---- Update Font ----

  function fontKind(name) {
    var lower = String(name || "").toLowerCase();
    if (/\.ufo\.zip$/.test(lower)) return ".ufo.zip";
    var dot = lower.lastIndexOf(".");
    return dot < 0 ? "" : lower.slice(dot);
  }

  function refreshFontFile(file) {
    if (!file || !state.sourceName) return Promise.resolve(false);
    var started = Date.now();
    var sourceName = state.sourceName;
    var select = masterSelect();
    function report(phase, detail, error) {
      var entry = {
        phase: phase,
        sourceName: sourceName,
        updateName: String(file.name || ""),
        activeMasterId: (select && select.value) || state.activeMasterId,
        elapsedMs: Date.now() - started,
        detail: detail
      };
      if (error !== undefined) entry.error = (error && error.stack) || errorMessage(error);
      document.dispatchEvent(new CustomEvent("tl-font-update-debug", { detail: entry }));
      if (error !== undefined) console.error("[Tessolume update font]", entry);
      else console.info("[Tessolume update font]", entry);
    }
    var currentKind = fontKind(sourceName);
    var newKind = fontKind(file.name);
    if (currentKind !== newKind) {
      report("rejected-extension", currentKind + " != " + newKind);
      pageAlert("Choose an updated " + currentKind + " file.");
      return Promise.resolve(false);
    }
    var groups = copiedGroupMap(state.workingGroupAssignments || glyphGroupMap(state.glyphData));
    var keptKerning = copiedEntries(state.sourceKerning);
    var master = (select && select.value) || state.activeMasterId || "";

    return Promise.resolve()
      .then(function () {
        if (typeof flushKerningSession === "function") flushKerningSession();
        setCopyStatus("Updating font…", true);
        report("reading-file", (file.size || 0) + " bytes");
        return fileBytes(file);
      })
      .then(function (buffer) {
        var keptFile = file;
        var keptBytes = buffer;
        var loading;
        if (newKind === ".glyphs") {
          var text = utf8Text(buffer);
          notifyCornerComponentProcessing(file.name, text);
          var merged = mergeWorkingGroupsIntoGlyphsText(text, groups);
          keptBytes = new TextEncoder().encode(merged).buffer;
          keptFile = new File([keptBytes], file.name, { type: file.type || "text/plain", lastModified: file.lastModified });
          if (typeof updatePreviewSourceRevision === "function") updatePreviewSourceRevision(keptBytes);
          saveWorkingCopy(keptFile, keptBytes, true);
          report("preview-start", "glyphs master=" + master);
          loadGlyphsMetadata(keptFile, merged, {
            groups: groups, masterId: master, preserveSession: true, forceFreshPreview: true, sourceKerning: keptKerning
          });
          loading = Promise.resolve();
        } else {
          if (typeof updatePreviewSourceRevision === "function") updatePreviewSourceRevision(buffer);
          saveWorkingCopy(file, buffer, true);
          if (newKind === ".ufo.zip") {
            report("preview-start", "ufo");
            loading = loadUfoMetadata(file, { groups: groups, preserveSession: true, sourceKerning: keptKerning });
          } else {
            report("preview-start", "binary instance=" + master);
            loading = loadBinaryMetadata(file, { groups: groups, preserveSession: true, instanceId: master });
          }
        }
        return loading.then(function () {
          if (typeof window.TL_SAVE_LOCAL_PROJECT === "function") {
            return window.TL_SAVE_LOCAL_PROJECT(keptBytes, keptFile.name, window.TL_LOCAL_PROJECT_ID);
          }
        });
      })
      .then(function () {
        report("font-loaded", "preview regenerated and local project source saved");
        return true;
      })
      .catch(function (error) {
        report("failed", "before font load completed", error);
        setCopyStatus("Font update error", false, errorMessage(error) || "Font update error");
        throw error;
      });
  }

  // ---- Masters ----

  function changeMaster() {
    var select = masterSelect();
    var next = select ? select.value : "";
    var previous = state.activeMasterId;
    document.dispatchEvent(new CustomEvent("tl-master-will-change", { detail: { from: previous, to: next } }));
    rememberActiveMasterKerningState(previous);
    state.activeMasterId = next;
    rememberMaster(next);
    measureWhiteAreaLater();
    if (sourceIsCompiledFont()) {
      var saved = loadBinaryGroupAssignments();
      return loadBinaryMetadata(state.workingCopy ? new File([state.workingCopy], state.sourceName, {
        type: state.sourceType || "application/octet-stream"
      }) : null, { groups: saved || null, instanceId: next, preserveSession: true }).catch(function () {});
    }
    loadMasterKerningState(next);
    applyActiveMasterMetrics();
    renderEditor();
    renderKerningListIfDefined();
    if (typeof loadGlyphsPreview === "function") startPreviewLoader(function () { return loadGlyphsPreview({}); });
    saveSession("master-change");
    return Promise.resolve();
  }

  function bindFontImport() {
    var input = document.getElementById("font-file");
    if (input) {
      input.addEventListener("change", function () {
        var file = input.files && input.files[0];
        var update = input.dataset.mode === "update";
        input.dataset.mode = "";
        if (file) {
          state.sourceHandle = null;
          var done = update ? refreshFontFile(file) : openFontFile(file, true);
          done.catch(function (error) { console.error("The font could not be opened", error); });
        }
        input.value = "";
      });
    }
    var select = masterSelect();
    if (select) select.addEventListener("change", changeMaster);
    window.TLDesktopOpenFont = function (file) {
      state.sourceHandle = null;
      return openFontFile(file, true);
    };
  }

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
  // The digest of a new source under way: loaders compute their keys after
  // it, so a preview of the new source is never looked up under the old one.
  var pendingSourceRevision = null;

  state.previewLoadToken = "";

  function afterSourceRevision(load) {
    return Promise.resolve(pendingSourceRevision).then(load, load);
  }

  // The working copy is a binary object; its name is the source's.
  function workingFileName() {
    if (state.sourceName) return String(state.sourceName);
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
    form.append("font", working, file && file.name ? file.name : workingFileName());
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
    return afterSourceRevision(function () { return loadGlyphsPreviewNow(options); });
  }

  function loadGlyphsPreviewNow(options) {
    var forceFresh = !!(options && options.forceFresh);
    if (!state.workingCopy || !/\.glyphs$/i.test(workingFileName())) return false;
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
    return afterSourceRevision(loadUfoPreviewNow);
  }

  function loadUfoPreviewNow() {
    if (!state.workingCopy || !/\.ufo\.zip$/i.test(workingFileName())) return false;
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
    return afterSourceRevision(function () { return loadBinaryPreviewNow(instance); });
  }

  function loadBinaryPreviewNow(instance) {
    if (!state.workingCopy || !/\.(otf|ttf)$/i.test(workingFileName())) return false;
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
    var digesting = subtle.digest("SHA-256", previewBytes(bytes)).then(function (digest) {
      window.TL_PREVIEW_SOURCE_REVISION = Array.from(new Uint8Array(digest)).map(function (byte) {
        return (byte < 16 ? "0" : "") + byte.toString(16);
      }).join("");
      return window.TL_PREVIEW_SOURCE_REVISION;
    });
    pendingSourceRevision = digesting;
    function settled() {
      if (pendingSourceRevision === digesting) pendingSourceRevision = null;
    }
    digesting.then(settled, settled);
    return digesting;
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

  // ---- Glyphs plug-in ----
  // Sources with native path components are previewed from a copy that the
  // Glyphs plug-in prepared locally; the designer allows that once per source.

  var NATIVE_COMPONENT_TYPE = /\btype\s*=\s*(?:"(?:corner|cap|brush|segment)"|corner|cap|brush|segment|1[6-9])\s*;/i;
  var GLYPHS_PERMISSION_PROMPT = "This font uses native path components (Corner, Cap, Brush, or Segment). " +
    "Keep Glyphs open with the current Tessolume plug-in while the temporary preview copy is processed. " +
    "Your original file will not be modified.\n\nContinue?";
  var GLYPHS_LAUNCH_CANCELLED = "Opening Glyphs was cancelled";
  var GLYPHS_PLUGIN_FAILED = "The Tessolume plug-in could not process this font locally. " +
    "Install plug-in 0.3.23, restart Glyphs, and try again. ";
  var PLUGIN_BASE64_CHUNK = 32768;

  function glyphsHasNativeComponents(text) {
    return NATIVE_COMPONENT_TYPE.test(String(text || ""));
  }

  function invokeGlyphsCommand(name, args) {
    try {
      return Promise.resolve(window.TLDesktop.invoke(name, args || {}));
    } catch (error) {
      return Promise.reject(error);
    }
  }

  function requestGlyphsLaunchPermission(sourceName) {
    var name = String(sourceName || "");
    return Promise.resolve().then(function () {
      if (cornerComponentNoticeSource === name) return true;
      if (typeof window.TL_CONFIRM === "function") return window.TL_CONFIRM(GLYPHS_PERMISSION_PROMPT, "Continue");
      return window.confirm(GLYPHS_PERMISSION_PROMPT);
    }).then(function (allowed) {
      if (!allowed) throw new Error(GLYPHS_LAUNCH_CANCELLED);
      cornerComponentNoticeSource = name;
      if (cornerComponentLaunchSource === name) return null;
      cornerComponentLaunchSource = name;
      return invokeGlyphsCommand("launch_glyphs");
    });
  }

  // Asked synchronously before a new version of a source replaces the
  // working copy.
  function notifyCornerComponentProcessing(sourceName, text) {
    var name = String(sourceName || "");
    if (!glyphsHasNativeComponents(text) || cornerComponentNoticeSource === name) return true;
    var agreed = typeof window.confirm === "function" && window.confirm(GLYPHS_PERMISSION_PROMPT) === true;
    if (agreed) cornerComponentNoticeSource = name;
    return agreed;
  }

  function base64OfSourceBytes(buffer) {
    var bytes = new Uint8Array(buffer);
    var text = "";
    for (var i = 0; i < bytes.length; i += PLUGIN_BASE64_CHUNK) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + PLUGIN_BASE64_CHUNK));
    }
    return btoa(text);
  }

  function bytesOfPluginAnswer(base64) {
    var text = atob(String(base64 || ""));
    var bytes = new Uint8Array(text.length);
    for (var i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
    return bytes;
  }

  function showPluginStatus(status, text) {
    if (status && "textContent" in status) status.textContent = text;
    else setPreviewStatus(text);
  }

  function prepareGlyphsPreviewWithPlugin(file, status, masterId) {
    var name = String(file && file.name || state.sourceName || "font.glyphs");
    return Promise.resolve()
      .then(function () { return requestGlyphsLaunchPermission(name); })
      .then(function () {
        showPluginStatus(status, "Waiting for the Glyphs plugin…");
        setPreviewProgress(32, "Waiting for Glyphs");
        return fileBytes(file);
      })
      .then(function (buffer) {
        return invokeGlyphsCommand("prepare_glyphs_preview", {
          base64: base64OfSourceBytes(buffer), fileName: name, master: masterId || ""
        });
      })
      .then(function (answer) {
        var bytes = bytesOfPluginAnswer(answer);
        setPreviewProgress(58, "Compiling native components");
        showPluginStatus(status, "Building preview from native components…");
        return new File([bytes], name, { type: "text/plain", lastModified: Date.now() });
      })
      .catch(function (error) {
        throw new Error(GLYPHS_PLUGIN_FAILED + errorMessage(error));
      });
  }

  // ---- Live Sync merge ----
  // The active master of a newer source taken into the working copy: its
  // master block and its layers, nothing else.

  var LIVE_SYNC_NO_MASTER = "Live Sync has no active master.";
  var LIVE_SYNC_MASTER_MISSING = "The active master is not present in the Live Sync source.";

  // The top-level brace blocks of the list after the first assignment:
  // start just after "{", end at its "}", text between them.
  function assignmentObjectRanges(text, assignment) {
    if (typeof text !== "string") return [];
    var at = text.indexOf(assignment);
    if (at < 0) return [];
    var open = text.indexOf("(", at);
    if (open < 0) return [];
    var ranges = [];
    walkGlyphsList(text, open, function (start, end) {
      ranges.push({ start: start + 1, end: end - 1, text: text.slice(start + 1, end - 1) });
    });
    return ranges;
  }

  function masterLayerMatches(block, masterId) {
    return topLevelGlyphsValue(block, "layerId") === masterId ||
      topLevelGlyphsValue(block, "associatedMasterId") === masterId;
  }

  function glyphsLayerKey(block) {
    return topLevelGlyphsValue(block, "layerId") || topLevelGlyphsValue(block, "associatedMasterId");
  }

  function splicedRange(text, range, inside) {
    return text.slice(0, range.start) + inside + text.slice(range.end);
  }

  function mergeGlyphsMasterFromSource(workingText, sourceText, masterId) {
    if (!masterId) throw new Error(LIVE_SYNC_NO_MASTER);
    var sourceMaster = balancedBlocks(sourceText, "fontMaster =").filter(function (block) {
      return topLevelGlyphsValue(block, "id") === masterId;
    })[0];
    var workingMaster = assignmentObjectRanges(workingText, "fontMaster =").filter(function (range) {
      return topLevelGlyphsValue(range.text, "id") === masterId;
    })[0];
    if (sourceMaster === undefined || !workingMaster) throw new Error(LIVE_SYNC_MASTER_MISSING);
    var text = splicedRange(workingText, workingMaster, sourceMaster);

    var sourceGlyphs = Object.create(null);
    glyphBlockRanges(sourceText).forEach(function (range) {
      var name = glyphsValue(range.text, "glyphname");
      if (name) sourceGlyphs[name] = range.text;
    });

    var glyphs = glyphBlockRanges(text);
    var pieces = [];
    var last = text.length;
    for (var g = glyphs.length - 1; g >= 0; g--) {
      var glyph = glyphs[g];
      var name = glyphsValue(glyph.text, "glyphname");
      var source = name ? sourceGlyphs[name] : undefined;
      // An identical glyph has nothing to take.
      if (source === undefined || source === glyph.text) continue;
      var sourceLayers = Object.create(null);
      var found = false;
      assignmentObjectRanges(source, "layers =").forEach(function (layer) {
        if (!masterLayerMatches(layer.text, masterId)) return;
        found = true;
        var key = glyphsLayerKey(layer.text);
        if (!(key in sourceLayers)) sourceLayers[key] = layer.text;
      });
      if (!found) continue;
      var block = glyph.text;
      var layers = assignmentObjectRanges(block, "layers =");
      for (var l = layers.length - 1; l >= 0; l--) {
        var layer = layers[l];
        if (!masterLayerMatches(layer.text, masterId)) continue;
        var replacement = sourceLayers[glyphsLayerKey(layer.text)];
        // A working layer that no source layer matches by id stays as it
        // is: taking another layer in would give two layers one id.
        if (replacement !== undefined) block = splicedRange(block, layer, replacement);
      }
      if (block === glyph.text) continue;
      pieces.push(text.slice(glyph.end, last), block);
      last = glyph.start;
    }
    pieces.push(text.slice(0, last));
    return pieces.reverse().join("");
  }
