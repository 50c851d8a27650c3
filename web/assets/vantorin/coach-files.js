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
          if (typeof notifyCornerComponentProcessing === "function") notifyCornerComponentProcessing(text);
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
