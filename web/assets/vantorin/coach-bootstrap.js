  // ---- Event bindings and start-up ----

  // ---- Per-master kerning state ----

  function rememberActiveMasterKerningState(masterId) {
    if (!masterId) return;
    state.masterKerningStates[masterId] = {
      sourceKerning: copiedEntries(state.sourceKerning),
      liveKerning: liveKerningEntries().map(function (record) {
        return { left: record.left, right: record.right, value: numericValue(record.value), exception: !!record.exception, source: true };
      }),
      values: Object.assign({}, state.values),
      exceptions: Object.assign({}, state.exceptions),
      exceptionValues: Object.assign({}, state.exceptionValues),
      deletedKerningRecords: Object.assign({}, state.deletedKerningRecords),
      autokernResultKeys: copiedEntries(state.autokernResultKeys)
    };
  }

  // A saved state with an empty record list reads the master's kerning
  // from the Glyphs text again (none for other sources).
  function loadMasterKerningState(masterId) {
    var saved = hasOwn(state.masterKerningStates, masterId) ? state.masterKerningStates[masterId] : null;
    if (saved && Array.isArray(saved.sourceKerning) && saved.sourceKerning.length) {
      state.sourceKerning = copiedEntries(saved.sourceKerning);
    } else {
      state.sourceKerning = parseKerningEntries(state.glyphsText || "", masterId);
    }
    state.values = Object.assign({}, saved && saved.values);
    state.exceptions = Object.assign({}, saved && saved.exceptions);
    state.exceptionValues = Object.assign({}, saved && saved.exceptionValues);
    state.deletedKerningRecords = Object.assign({}, saved && saved.deletedKerningRecords);
    state.autokernResultKeys = copiedEntries(saved && saved.autokernResultKeys);
    state.autokernUndoStack = [];
    state.kerningListUndoStack = [];
    state.selectedKerningRecords = [];
    state.kerningSelectionAnchor = "";
    resetSourceKerningLookup();
  }

  bindPairGenerator();
  bindPreviewRendering();
  bindPreviewEditing();
  bindPreviewTextEditing();
  bindCursorPanelAndContext();
  bindKerningList();
  bindKerningTools();
  initializeSmallCapsTransfer();
  bindFontImport();
  bindAutokern();
  bindAdjustedPairs();
  bindExportControl();
  bindWindowControls();
  bindGroupsJsonButtons();

  // ---- Global shortcuts ----
  // One key-down handler decides in table order; the first rule that matches
  // ends the handling. On this platform the Command key of the shortcuts is
  // Ctrl (the Meta key counts too), Option is Alt, and Control is Ctrl: the
  // only rule that asks for Control as such is Ctrl+Alt with Up or Down.
  // A rule whose runtime function has not been defined by its module yet
  // does nothing beyond its default-action rule.

  var AUTOKERN_RETRY_MS = 500;
  var autokernShortcutPending = false;
  var autokernShortcutTimer = null;

  function isFieldTarget(target) {
    var tag = target && target.tagName;
    return tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT";
  }

  function editablePreviewOf(target) {
    return target && target.closest ? target.closest('[contenteditable="true"]') : null;
  }

  function isTextTarget(target) {
    return isFieldTarget(target) || !!editablePreviewOf(target);
  }

  function selectNeighbourMaster(step) {
    var select = document.getElementById("master");
    if (!select || select.disabled || select.options.length < 2) return;
    var count = select.options.length;
    var from = select.selectedIndex < 0 ? 0 : select.selectedIndex;
    select.selectedIndex = (from + step + count) % count;
    select.dispatchEvent(new Event("change", { bubbles: true }));
  }

  function autokernButtonReady() {
    var button = document.getElementById("apply-kern");
    return button && !button.disabled ? button : null;
  }

  function retryAutokernShortcut() {
    autokernShortcutTimer = null;
    if (!autokernShortcutPending) return;
    var button = autokernButtonReady();
    if (button) {
      autokernShortcutPending = false;
      button.click();
    } else {
      autokernShortcutTimer = setTimeout(retryAutokernShortcut, AUTOKERN_RETRY_MS);
    }
  }

  function requestAutokernByShortcut() {
    var button = autokernButtonReady();
    if (button) {
      autokernShortcutPending = false;
      button.click();
      return;
    }
    autokernShortcutPending = true;
    if (autokernShortcutTimer === null) {
      autokernShortcutTimer = setTimeout(retryAutokernShortcut, AUTOKERN_RETRY_MS);
    }
  }

  function changeValueByShortcut(amount, editable) {
    if (typeof adjust !== "function") return;
    if (editable) {
      var pair = typeof updateActiveKerningPair === "function"
        ? updateActiveKerningPair(editable) : null;
      adjust(amount, true, pair);
    } else {
      adjust(amount, false, null);
    }
  }

  function handleGlobalShortcut(event) {
    var key = event.key || "";
    var letter = key.length === 1 ? key.toLowerCase() : "";
    var command = event.ctrlKey || event.metaKey;
    var option = event.altKey;
    var shift = event.shiftKey;
    var anyModifier = command || option || shift;
    var vertical = key === "ArrowUp" || key === "ArrowDown";
    var horizontal = key === "ArrowLeft" || key === "ArrowRight";
    var target = event.target;

    // 1. Previous or next master.
    if (command && vertical && !option && !shift) {
      event.preventDefault();
      if (!event.repeat) selectNeighbourMaster(key === "ArrowUp" ? -1 : 1);
      return;
    }
    // 2. Delete group in the kerning groups view.
    if ((key === "Backspace" || key === "Delete") && !anyModifier &&
        document.body.classList.contains("groups-open") && !isTextTarget(target)) {
      event.preventDefault();
      event.stopImmediatePropagation();
      var deleteButton = document.getElementById("delete-group");
      var groupName = typeof currentGroupName === "function"
        ? currentGroupName() : "";
      if (groupName && deleteButton && !deleteButton.disabled) deleteButton.click();
      return;
    }
    // 3. Autokern: exactly one of Ctrl and Meta.
    if (letter === "k" && event.ctrlKey !== event.metaKey && !option && !shift) {
      event.preventDefault();
      if (!event.repeat) requestAutokernByShortcut();
      return;
    }
    // 4. Undo the last Autokern outside fields.
    if (letter === "z" && command && !option && !shift && !isFieldTarget(target)) {
      if (typeof undoLastAutokern === "function" &&
          undoLastAutokern() === true) {
        event.preventDefault();
      }
      return;
    }
    // 5. Hide the kern bars while H is held.
    if (letter === "h" && !anyModifier && !isTextTarget(target)) {
      event.preventDefault();
      document.body.classList.add("hide-kern-bars");
      return;
    }
    // 6. Inputs and selects keep their keys.
    if (target && (target.tagName === "INPUT" || target.tagName === "SELECT")) return;

    var editable = editablePreviewOf(target);
    if (editable) {
      // 7. Pair exception at the caret.
      if (letter === "e" && command && !option && !shift) {
        var pair = typeof pairAtCaret === "function"
          ? pairAtCaret(editable) : null;
        if (pair && typeof togglePairException === "function" &&
            togglePairException(pair, false, true) === true) {
          event.preventDefault();
        }
        return;
      }
      // 8. Member of the first glyph's group.
      if (vertical && event.ctrlKey && option && !event.metaKey && !shift) {
        if (typeof cycleLeftGlyphAtCaret === "function" &&
            cycleLeftGlyphAtCaret(key === "ArrowDown" ? 1 : -1) === true) {
          event.preventDefault();
        }
        return;
      }
      // 9. Member of the second glyph's group.
      if (vertical && option && !command && !shift) {
        if (typeof cycleRightGlyphAtCaret === "function" &&
            cycleRightGlyphAtCaret(key === "ArrowDown" ? 1 : -1) === true) {
          event.preventDefault();
        }
        return;
      }
      // 10. The preview's own editing takes every other key.
      if (!(horizontal && (command || option))) return;
    }
    // 11. Change the value: Option steps by 10, Command by 1.
    if (horizontal && (command || option)) {
      event.preventDefault();
      var amount = option ? 10 : 1;
      changeValueByShortcut(key === "ArrowRight" ? amount : -amount, editable);
    }
  }

  document.addEventListener("keydown", handleGlobalShortcut);
  document.addEventListener("keyup", function (event) {
    if ((event.key || "").toLowerCase() === "h") document.body.classList.remove("hide-kern-bars");
  });
  window.addEventListener("blur", function () {
    document.body.classList.remove("hide-kern-bars");
  });

  // ---- Live Sync ----
  // A snapshot of the source file merged into the working copy: the active
  // master's outlines and metrics from the source, kerning and groups kept.

  window.TLDesktopApplyLiveSync = function (file, masterId) {
    return Promise.resolve().then(function () {
      if (!file || !/\.glyphs$/i.test(String(file.name || ""))) throw new Error("Live Sync requires a .glyphs source.");
      var select = masterSelect();
      var selected = (select && select.value) || state.activeMasterId;
      if (selected !== masterId) throw new Error("The active master changed; Live Sync was stopped.");
      rememberActiveMasterKerningState(masterId);
      var groups = copiedGroupMap(state.workingGroupAssignments || glyphGroupMap(state.glyphData));
      var keptKerning = copiedEntries(state.sourceKerning);
      return fileBytes(file).then(function (buffer) {
        var merged = mergeGlyphsMasterFromSource(state.glyphsText || "", utf8Text(buffer), masterId);
        merged = mergeWorkingGroupsIntoGlyphsText(merged, groups);
        var bytes = new TextEncoder().encode(merged).buffer;
        var mergedFile = new File([bytes], String(state.sourceName || file.name), {
          type: "text/plain", lastModified: Date.now()
        });
        updatePreviewSourceRevision(bytes);
        saveWorkingCopy(mergedFile, bytes, true);
        loadGlyphsMetadata(mergedFile, merged, {
          groups: groups, masterId: masterId, preserveSession: true, forceFreshPreview: true, sourceKerning: keptKerning
        });
        var saved = typeof window.TL_SAVE_LOCAL_PROJECT === "function"
          ? window.TL_SAVE_LOCAL_PROJECT(mergedFile, mergedFile.name, window.TL_LOCAL_PROJECT_ID) : null;
        return Promise.resolve(saved).then(function () { return flushKerningSession(); });
      });
    });
  };
  // ---- Generate Groups ----
  // Fills empty group sides from the packaged reference table: each glyph
  // is matched to a reference glyph by name, small-cap form or code point,
  // then ligatures, stylistic sets, the stems of M and a few stem-dependent
  // letters are decided; right-to-left glyphs never get a group.

  var GENERATE_GROUPS_LABEL = "Generate Groups";
  var REFERENCE_INVALID = "The kerning group reference has an invalid format";

  function codePointRange(first, last) {
    var list = [];
    for (var code = first; code <= last; code++) list.push(code);
    return list;
  }

  var basicGreekUppercaseUnicodes = codePointRange(0x391, 0x3A1).concat(codePointRange(0x3A3, 0x3A9),
    [0x386, 0x388, 0x389, 0x38A, 0x38C, 0x38E, 0x38F, 0x3AA, 0x3AB]);
  var basicGreekLowercaseUnicodes = codePointRange(0x3B1, 0x3C9).concat(
    [0x3AF, 0x3CA, 0x390, 0x3CD, 0x3CB, 0x3B0, 0x3CC, 0x3CE, 0x3AC, 0x3AD, 0x3AE]);
  var RTL_RANGES = [[0x590, 0x5FF], [0x600, 0x6FF], [0x750, 0x77F], [0x870, 0x89F], [0x8A0, 0x8FF],
    [0xFB1D, 0xFDFF], [0xFE70, 0xFEFF], [0x1EE00, 0x1EEFF]];
  var RTL_NAME_TOKEN = /(?:^|[-_.])(?:ar|arab|hb|hebr)(?:$|[-_.])/i;
  var INHERITED_TEMPLATES = [["Gmacron", "G"], ["Jacute", "J"], ["Lcommaaccent.loclMAH", "L"], ["Ncommaaccent.loclMAH", "N"],
    ["gmacron", "g"], ["jacute", "j"], ["lcommaaccent.loclMAH", "l"], ["ncommaaccent.loclMAH", "n"]];
  var STEM_EXCEPTIONS = [["Em-cy", "en-cy"], ["Mu", "Eta"]];
  var M_FAMILY_NAMES = ["M", "Macute", "Mdotaccent", "Mdotbelow", "Mtilde", "Mogonek"];
  var M_FAMILY_UNICODES = [0x4D, 0x1E3E, 0x1E40, 0x1E42];
  var SMALLCAP_M_STEMS = ["m", "macute", "mdotaccent", "mdotbelow", "mtilde", "mogonek", "uni004d", "uni1e3e", "uni1e40", "uni1e42"];
  var STYLISTIC_DIACRITICS = ["acute", "grave", "circumflex", "dieresis", "tilde", "macron", "breve", "caron", "ring", "cedilla",
    "ogonek", "dotaccent", "commaaccent", "hookabove", "horn", "stroke", "slash", "bar", "turned", "reversed"];
  var STYLISTIC_DIACRITIC_TAIL = new RegExp("(?:" + STYLISTIC_DIACRITICS.join("|") + ")+$", "i");

  function normalizedSmallcapName(name) {
    var match = /^(.+)\.(?:sc|smcp)$/i.exec(String(name || ""));
    if (!match) return "";
    var stem = match[1];
    var first = String.fromCodePoint(stem.codePointAt(0));
    return first.toLowerCase() + stem.slice(first.length) + ".sc";
  }

  function glyphUnicodeKey(glyph) {
    var value = glyph ? glyph.unicode : null;
    if (value === null || value === undefined || value === "") return "";
    var number = Number(value);
    return isFinite(number) ? String(number) : "";
  }

  function greekAutogroupCase(glyph) {
    var key = glyphUnicodeKey(glyph);
    if (!key) return "";
    var code = Number(key);
    if (basicGreekUppercaseUnicodes.indexOf(code) >= 0) return "uppercase";
    if (basicGreekLowercaseUnicodes.indexOf(code) >= 0) return "lowercase";
    return "";
  }

  function resolveTemplateGlyph(glyph, exact, smallcap, byCode) {
    if (!glyph) return null;
    if (hasOwn(exact, glyph.name)) return exact[glyph.name];
    var form = normalizedSmallcapName(glyph.name);
    if (form && hasOwn(smallcap, form)) return smallcap[form];
    var key = glyphUnicodeKey(glyph);
    if (key && hasOwn(byCode, key)) return byCode[key];
    return null;
  }

  function resolveTargetGroupName(name, indexes) {
    if (!name) return "";
    if (hasOwn(indexes.byName, name)) return name;
    var form = normalizedSmallcapName(name);
    if (form && hasOwn(indexes.bySmallcap, form)) return indexes.bySmallcap[form].name;
    return name;
  }

  function isFlatRtlGlyph(glyph) {
    if (!glyph) return false;
    var key = glyphUnicodeKey(glyph);
    if (key) {
      var code = Number(key);
      for (var i = 0; i < RTL_RANGES.length; i++) {
        if (code >= RTL_RANGES[i][0] && code <= RTL_RANGES[i][1]) return true;
      }
    }
    return RTL_NAME_TOKEN.test(String(glyph.name || ""));
  }

  // Points of every nodes list of a glyph's text (all layers). Both node
  // forms count: the triples "(x,y,type)" and the strings "x y TYPE".
  var STEM_NODE = /\((-?\d+(?:\.\d+)?),(-?\d+(?:\.\d+)?),([A-Za-z]+)|"(-?\d+(?:\.\d+)?) (-?\d+(?:\.\d+)?) ([A-Za-z]+)(?: SMOOTH)?"/g;

  function glyphContours(text) {
    var contours = [];
    var at = 0;
    for (;;) {
      var open = text.indexOf("nodes = (", at);
      if (open < 0) break;
      var close = text.indexOf(");", open);
      if (close < 0) close = text.length;
      var body = text.slice(open + 9, close);
      var points = [];
      var match;
      STEM_NODE.lastIndex = 0;
      while ((match = STEM_NODE.exec(body)) !== null) {
        points.push(match[1] !== undefined ? [Number(match[1]), Number(match[2])] : [Number(match[4]), Number(match[5])]);
      }
      if (points.length >= 2) contours.push(points);
      at = close + 2;
    }
    return contours;
  }

  // Component names: "ref = name;" and, inside "components = ( … )",
  // "name = …;".
  function glyphComponentNames(text) {
    var names = [];
    var match;
    var refs = /(?:^|[\s{;])ref = ("(?:[^"\\]|\\.)*"|[^;\s]+);/g;
    while ((match = refs.exec(text)) !== null) names.push(match[1].replace(/^"|"$/g, ""));
    var at = 0;
    for (;;) {
      var start = text.indexOf("components = (", at);
      if (start < 0) break;
      var close = matchingComponentList(text, start + 13);
      var body = text.slice(start, close);
      var inner = /(?:^|[\s{;])name = ("(?:[^"\\]|\\.)*"|[^;\s]+);/g;
      while ((match = inner.exec(body)) !== null) names.push(match[1].replace(/^"|"$/g, ""));
      at = close;
    }
    return names;
  }

  function matchingComponentList(text, open) {
    var end = text.length;
    var depth = 0;
    scanGlyphsSyntax(text, open, function (c, i) {
      if (c === 40 || c === 123) depth++;
      else if (c === 41 || c === 125) depth--;
      if (depth === 0) { end = i + 1; return true; }
      return false;
    });
    return end;
  }

  function glyphHasVerticalOuterStems(glyph, byName, visited) {
    if (!glyph) return false;
    if (typeof glyph.verticalOuterStems === "boolean") return glyph.verticalOuterStems;
    if (!glyph.sourceText) return false;
    var seen = visited || new Set();
    if (seen.has(glyph.name)) return false;
    seen.add(glyph.name);
    var contours = glyphContours(String(glyph.sourceText));
    var count = contours.reduce(function (sum, points) { return sum + points.length; }, 0);
    if (count < 4) {
      return glyphComponentNames(String(glyph.sourceText)).some(function (name) {
        return hasOwn(byName, name) && glyphHasVerticalOuterStems(byName[name], byName, seen);
      });
    }
    var minX = Infinity;
    var maxX = -Infinity;
    var minY = Infinity;
    var maxY = -Infinity;
    contours.forEach(function (points) {
      points.forEach(function (p) {
        minX = Math.min(minX, p[0]); maxX = Math.max(maxX, p[0]);
        minY = Math.min(minY, p[1]); maxY = Math.max(maxY, p[1]);
      });
    });
    var width = Math.max(1, maxX - minX);
    var height = Math.max(1, maxY - minY);
    function sideHasStem(nearSide) {
      return contours.some(function (points) {
        for (var i = 0; i < points.length; i++) {
          var a = points[i];
          var b = points[(i + 1) % points.length];
          if (nearSide(a[0]) && nearSide(b[0]) && Math.abs(a[0] - b[0]) <= 0.01 && Math.abs(a[1] - b[1]) >= 0.35 * height) return true;
        }
        return false;
      });
    }
    return sideHasStem(function (x) { return x - minX <= 0.08 * width; }) &&
      sideHasStem(function (x) { return maxX - x <= 0.08 * width; });
  }

  function stylisticSetKing(glyph, byName) {
    var name = String(glyph && glyph.name || "");
    var match = /^(.*)(\.ss(?:0[1-9]|[1-9][0-9]))$/i.exec(name);
    if (!match) return "";
    var suffix = match[2].toLowerCase();
    var components = glyph.sourceText ? glyphComponentNames(String(glyph.sourceText)) : [];
    for (var i = 0; i < components.length; i++) {
      var component = components[i];
      if (component.toLowerCase().slice(-suffix.length) === suffix && hasOwn(byName, component)) return component;
    }
    var stem = match[1].replace(STYLISTIC_DIACRITIC_TAIL, "");
    var king = stem + match[2];
    return stem && hasOwn(byName, king) ? king : "";
  }

  function generateStylisticSetGroups(records, byName, greekComplete, assign) {
    var families = new Map();
    records.forEach(function (glyph) {
      if (!glyph || isFlatRtlGlyph(glyph)) return;
      var king = stylisticSetKing(glyph, byName);
      if (!king) return;
      var greekCase = greekAutogroupCase(glyph) || greekAutogroupCase(byName[king]);
      if (greekCase && !greekComplete[greekCase]) return;
      if (!families.has(king)) families.set(king, []);
      families.get(king).push(glyph);
    });
    families.forEach(function (members, king) {
      if (members.length < 2) return;
      var kingGlyph = byName[king];
      if (kingGlyph && members.indexOf(kingGlyph) < 0) members.unshift(kingGlyph);
      members.forEach(function (glyph) {
        assign(glyph, "left", king);
        assign(glyph, "right", king);
      });
    });
  }

  function validReferenceTable(table) {
    return isPlainRecord(table) && table.format === "Tessolume kerning groups" && table.version === 1 &&
      isPlainRecord(table.assignments);
  }

  function runGenerateGroups(button) {
    var records = groupRecords();
    var table = typeof autogroupsReference !== "undefined" ? autogroupsReference : null;
    var changes = 0;

    // 3. Groups in use; generated keys no longer in use are dropped.
    var inUse = new Set();
    records.forEach(function (glyph) {
      if (!glyph) return;
      if (glyph.left) inUse.add("left\u0000" + glyph.left);
      if (glyph.right) inUse.add("right\u0000" + glyph.right);
    });
    state.autoGeneratedGroupKeys = (state.autoGeneratedGroupKeys || []).filter(function (key) { return inUse.has(key); });

    // 4.
    if (!validReferenceTable(table)) throw new Error(REFERENCE_INVALID);

    // 5. Templates.
    var rows = table.assignments;
    var rowByName = Object.create(null);
    var exact = Object.create(null);
    var smallcap = Object.create(null);
    var byCode = Object.create(null);
    Object.keys(rows).forEach(function (name) {
      var row = isPlainRecord(rows[name]) ? rows[name] : {};
      rowByName[name] = row;
      var template = { name: name, unicode: null, left: groupSideText(row.left), right: groupSideText(row.right) };
      if (isFlatRtlGlyph(template) || (!template.left && !template.right)) return;
      exact[name] = template;
      var form = normalizedSmallcapName(name);
      if (form) smallcap[form] = template;
    });
    var unicodeNames = isPlainRecord(table.unicodeNames) ? table.unicodeNames : {};
    Object.keys(unicodeNames).forEach(function (code) {
      var name = unicodeNames[code];
      if (typeof name !== "string" || !(name in rowByName) || code in byCode) return;
      var row = rowByName[name];
      byCode[code] = { name: name, unicode: Number(code), left: groupSideText(row.left), right: groupSideText(row.right) };
    });
    INHERITED_TEMPLATES.forEach(function (entry) {
      var row = rowByName[entry[1]];
      if (row) exact[entry[0]] = { name: entry[0], unicode: null, left: groupSideText(row.left), right: groupSideText(row.right) };
    });

    // 6. Font indexes.
    var indexes = { byName: Object.create(null), bySmallcap: Object.create(null), byCode: Object.create(null) };
    records.forEach(function (glyph) {
      if (!glyph || !glyph.name) return;
      if (!(glyph.name in indexes.byName)) indexes.byName[glyph.name] = glyph;
      var form = normalizedSmallcapName(glyph.name);
      if (form && !(form in indexes.bySmallcap)) indexes.bySmallcap[form] = glyph;
      var key = glyphUnicodeKey(glyph);
      if (key && !(key in indexes.byCode)) indexes.byCode[key] = glyph;
    });
    var byName = indexes.byName;

    // 7. Greek only with the whole basic alphabet of its case.
    var greekComplete = {
      uppercase: basicGreekUppercaseUnicodes.every(function (code) { return String(code) in indexes.byCode; }),
      lowercase: basicGreekLowercaseUnicodes.every(function (code) { return String(code) in indexes.byCode; })
    };

    function useGroup(side, group) {
      var key = side + "\u0000" + group;
      if (inUse.has(key)) return;
      inUse.add(key);
      state.autoGeneratedGroupKeys.push(key);
    }

    function assignGeneratedGroup(glyph, side, group) {
      if (!glyph || !group || glyph[side]) return false;
      useGroup(side, group);
      glyph[side] = group;
      changes++;
      return true;
    }

    function ligatureComponentGroup(component, side) {
      var glyph = byName[component];
      if (!glyph) return "";
      if (glyph[side]) return glyph[side];
      var template = resolveTemplateGlyph(glyph, exact, smallcap, byCode);
      return template && template[side] ? resolveTargetGroupName(template[side], indexes) : "";
    }

    // 8. Ligatures.
    records.forEach(function (glyph) {
      if (!glyph || isFlatRtlGlyph(glyph) || String(glyph.name).indexOf("_") < 0) return;
      var parts = String(glyph.name).split("_").filter(Boolean);
      if (parts.length < 2) return;
      if (!glyph.left) assignGeneratedGroup(glyph, "left", ligatureComponentGroup(parts[0], "left"));
      if (!glyph.right) assignGeneratedGroup(glyph, "right", ligatureComponentGroup(parts[parts.length - 1], "right"));
    });

    // 9. The main pass.
    records.forEach(function (glyph) {
      if (!glyph || isFlatRtlGlyph(glyph) || glyph.name === "Em-cy" || glyph.name === "Mu") return;
      var template = resolveTemplateGlyph(glyph, exact, smallcap, byCode);
      if (!template) return;
      var greekCase = greekAutogroupCase(glyph) || greekAutogroupCase(template);
      if (greekCase && !greekComplete[greekCase]) return;
      if (!glyph.left) assignGeneratedGroup(glyph, "left", resolveTargetGroupName(template.left, indexes));
      if (!glyph.right) assignGeneratedGroup(glyph, "right", resolveTargetGroupName(template.right, indexes));
    });

    // 10.
    generateStylisticSetGroups(records, byName, greekComplete, assignGeneratedGroup);

    // 11-12. M and small-cap m join the H-like group only with vertical
    // outer stems; otherwise they key a group of their own.
    function applyStemFamily(family, group, replaceable) {
      family.forEach(function (glyph) {
        ["left", "right"].forEach(function (side) {
          var current = glyph[side];
          if (current === group) return;
          if (current && replaceable.indexOf(current) < 0) return;
          useGroup(side, group);
          glyph[side] = group;
          changes++;
        });
      });
      var order = family.map(function (glyph) { return glyph.name; });
      state.groupOrders[groupOrderKey("left", group)] = order.slice();
      state.groupOrders[groupOrderKey("right", group)] = order.slice();
    }

    var m = byName.M || indexes.byCode["77"] || null;
    if (m) {
      var hGroup = resolveTargetGroupName("H", indexes);
      var mGroup = glyphHasVerticalOuterStems(m, byName) ? hGroup : m.name;
      var mFamily = [];
      M_FAMILY_NAMES.forEach(function (name) {
        if (byName[name] && mFamily.indexOf(byName[name]) < 0) mFamily.push(byName[name]);
      });
      M_FAMILY_UNICODES.forEach(function (code) {
        var glyph = indexes.byCode[String(code)];
        if (glyph && mFamily.indexOf(glyph) < 0) mFamily.push(glyph);
      });
      applyStemFamily(mFamily, mGroup, ["H", hGroup, m.name]);
    }

    var smallBase = null;
    ["m.sc", "M.sc", "m.smcp", "M.smcp"].some(function (name) { return !!(smallBase = byName[name] || null); });
    if (smallBase) {
      var hSmall = resolveTargetGroupName("h.sc", indexes);
      var smallGroup = glyphHasVerticalOuterStems(smallBase, byName) ? hSmall : smallBase.name;
      var stems = new RegExp("^(?:" + SMALLCAP_M_STEMS.join("|") + ")\\.(?:sc|smcp)$", "i");
      var smallFamily = records.filter(function (glyph) { return glyph && stems.test(String(glyph.name)); });
      applyStemFamily(smallFamily, smallGroup, [hSmall, smallBase.name]);
    }

    // 13. Stem exceptions.
    STEM_EXCEPTIONS.forEach(function (entry) {
      var glyph = byName[entry[0]];
      if (!glyph) return;
      var greekCase = greekAutogroupCase(glyph);
      if (greekCase && !greekComplete[greekCase]) return;
      var group = resolveTargetGroupName(entry[1], indexes);
      if (glyphHasVerticalOuterStems(glyph, byName)) {
        assignGeneratedGroup(glyph, "left", group);
        assignGeneratedGroup(glyph, "right", group);
        return;
      }
      ["left", "right"].forEach(function (side) {
        if (glyph[side] === group) {
          glyph[side] = "";
          changes++;
        }
      });
    });

    // 14. Reference member orders.
    var orders = isPlainRecord(table.groupOrders) ? table.groupOrders : {};
    Object.keys(orders).forEach(function (key) {
      var side = key.indexOf("left:") === 0 ? "left" : key.indexOf("right:") === 0 ? "right" : "";
      if (!side || !Array.isArray(orders[key])) return;
      var group = key.slice(side.length + 1);
      var names = orders[key].filter(function (name) {
        return typeof name === "string" && hasOwn(byName, name) && byName[name][side] === group;
      });
      if (names.length) state.groupOrders[key] = names;
    });
    persistGroupOrders();

    // 15.
    var used = new Set();
    records.forEach(function (glyph) {
      if (!glyph) return;
      if (glyph.left) used.add("left\u0000" + glyph.left);
      if (glyph.right) used.add("right\u0000" + glyph.right);
    });
    state.autoGeneratedGroupKeys = state.autoGeneratedGroupKeys.filter(function (key) { return used.has(key); });

    // 16-17.
    state.groupMessage = changes + " group assignments updated from the reference";
    if (!commitGroupChanges(false)) return false;
    persistAutoGeneratedGroupKeys();
    persistKerningSession("generate-groups");
    return true;
  }

  function generateGroups() {
    var button = groupElement("generate-groups");
    desktopGroupActionButton = button;
    if (!groupRecords().length) {
      ensureGlyphData().then(function () {
        if (button) button.click();
      }, function (error) {
        showGroupSummary(error && error.message ? error.message : String(error));
      });
      return;
    }
    if (button) {
      button.disabled = true;
      button.textContent = "Generating…";
    }
    try {
      runGenerateGroups(button);
    } catch (error) {
      showGroupSummary(error && error.message ? error.message : String(error));
    } finally {
      if (button) {
        button.disabled = false;
        var armed = desktopGroupConsolidationArmedUntil && Date.now() <= desktopGroupConsolidationArmedUntil;
        if (!armed) releaseGroupActionButton(button);
        else button.textContent = "Confirm Generate Groups";
      }
    }
  }

  // ---- Kerning groups panel ----

  function groupElement(id) {
    return document.getElementById(id);
  }

  function onGroupElement(id, type, handler) {
    var element = groupElement(id);
    if (element) element.addEventListener(type, handler);
  }

  function groupCardOf(event) {
    var target = event.target;
    return target && target.closest ? target.closest(".glyph-card") : null;
  }

  function groupMemberOf(event) {
    var target = event.target;
    return target && target.closest ? target.closest(".group-member") : null;
  }

  // A stored size within its range, else the field's own value.
  function bindGroupSize(id, storageKey, property, low, high, after) {
    var field = groupElement(id);
    if (!field) return;
    var stored = Number(readStored(storageKey));
    if (readStored(storageKey) !== null && isFinite(stored) && stored >= low && stored <= high) field.value = String(stored);
    function apply(store) {
      var value = Number(field.value);
      if (!isFinite(value)) return;
      root.style.setProperty(property, value + "px");
      if (store) writeStored(storageKey, String(value));
      if (after) after();
    }
    apply(false);
    field.addEventListener("input", function () { apply(true); });
  }

  function showGroupTab(stack) {
    var members = groupElement("group-members-panel");
    var stackPanel = groupElement("group-stack-panel");
    var membersTab = groupElement("group-members-tab");
    var stackTab = groupElement("group-stack-tab");
    if (members) members.hidden = stack;
    if (stackPanel) stackPanel.hidden = !stack;
    if (membersTab) {
      membersTab.classList.toggle("active", !stack);
      membersTab.setAttribute("aria-selected", String(!stack));
    }
    if (stackTab) {
      stackTab.classList.toggle("active", stack);
      stackTab.setAttribute("aria-selected", String(stack));
    }
    if (stack) renderGroupStack();
  }

  function openGroupsPanel() {
    resetGroupConsolidation();
    document.body.classList.add("groups-open");
    showCurrentEditorSavedStatus();
    persistKerningSession("open-groups");
    ensureGlyphData().then(function () {
      renderGlyphBrowser();
      renderGroupMembers();
    }, function (error) {
      showGroupSummary(error && error.message ? error.message : String(error));
    });
  }

  function closeGroupsPanel() {
    document.body.classList.remove("groups-open");
    showCurrentEditorSavedStatus();
    persistKerningSession("close-groups");
  }

  function bindGroupsPanel() {
    onGroupElement("open-groups", "click", openGroupsPanel);
    onGroupElement("close-groups", "click", closeGroupsPanel);
    onGroupElement("group-search", "input", renderGlyphBrowser);
    onGroupElement("group-list-search", "input", renderGroupDirectory);
    bindGroupSize("glyph-size", "orlimetGlyphSize", "--glyph-browser-size", 18, 60);
    bindGroupSize("group-member-size", "orlimetGroupMemberSize", "--group-member-size", 24, 70, function () {
      var stack = groupElement("group-stack-panel");
      if (stack && !stack.hidden) renderGroupStack();
    });
    onGroupElement("group-members-tab", "click", function () { showGroupTab(false); });
    onGroupElement("group-stack-tab", "click", function () { showGroupTab(true); });
    onGroupElement("save-group", "click", saveCurrentGroup);
    onGroupElement("delete-group", "click", deleteCurrentGroup);
    onGroupElement("delete-groups", "click", deleteAllGroups);
    onGroupElement("generate-groups", "click", generateGroups);
    onGroupElement("clear-members", "click", function () {
      state.groupMembers = [];
      renderGroupMembers();
    });
    var nameField = groupElement("group-name");
    if (nameField) {
      nameField.addEventListener("input", groupNameChanged);
      Array.prototype.forEach.call(document.querySelectorAll('input[name="group-side"]'), function (radio) {
        radio.addEventListener("change", loadNamedGroup);
      });
    }

    var list = groupElement("glyph-list");
    if (list) {
      list.addEventListener("click", function (event) {
        var card = groupCardOf(event);
        if (card) clickGlyphCard(card.dataset.glyph, event);
      });
      list.addEventListener("keydown", function (event) {
        var card = groupCardOf(event);
        if (!card || (event.key !== "Enter" && event.key !== " ")) return;
        event.preventDefault();
        card.click();
      });
      list.addEventListener("dblclick", function (event) {
        var card = groupCardOf(event);
        if (card) createOrLoadGlyphGroup(card.dataset.glyph);
      });
      list.addEventListener("dragstart", function (event) {
        var card = groupCardOf(event);
        if (card) startGlyphCardDrag(card.dataset.glyph, event);
      });
      list.addEventListener("contextmenu", function (event) {
        var card = groupCardOf(event);
        if (card && typeof openGlyphContextMenu === "function") openGlyphContextMenu(event, card.dataset.glyph);
      });
    }

    var zone = groupElement("group-drop");
    if (zone) {
      zone.addEventListener("dragover", function (event) {
        event.preventDefault();
        if (event.dataTransfer) event.dataTransfer.dropEffect = "copy";
        zone.classList.add("dragover");
      });
      zone.addEventListener("dragleave", function () { zone.classList.remove("dragover"); });
      zone.addEventListener("drop", function (event) {
        event.preventDefault();
        zone.classList.remove("dragover");
        var transfer = event.dataTransfer;
        if (transfer && Array.prototype.indexOf.call(transfer.types || [], GROUP_MEMBER_TYPE) >= 0) return;
        var names = droppedGlyphNames(transfer);
        if (names.length) addGroupMembers(names);
      });
    }

    var members = groupElement("group-members");
    if (members) {
      members.addEventListener("click", function (event) {
        var target = event.target;
        var member = groupMemberOf(event);
        if (member && target.closest(".group-member-remove")) removeGroupMember(Number(member.dataset.index));
      });
      members.addEventListener("dragstart", function (event) {
        var member = groupMemberOf(event);
        if (!member || !event.dataTransfer) return;
        event.stopPropagation();
        event.dataTransfer.setData(GROUP_MEMBER_TYPE, member.dataset.index);
        event.dataTransfer.effectAllowed = "move";
      });
      members.addEventListener("drop", function (event) {
        var member = groupMemberOf(event);
        var transfer = event.dataTransfer;
        var from = transfer ? transfer.getData(GROUP_MEMBER_TYPE) : "";
        if (!member || from === "") return;
        event.preventDefault();
        event.stopPropagation();
        var zoneElement = groupElement("group-drop");
        if (zoneElement) zoneElement.classList.remove("dragover");
        var box = member.getBoundingClientRect();
        moveGroupMember(Number(from), Number(member.dataset.index), event.clientX > box.left + box.width / 2);
      });
    }

    var directory = groupElement("group-list");
    if (directory) {
      directory.addEventListener("click", function (event) {
        var button = event.target && event.target.closest ? event.target.closest("button") : null;
        if (button && button.dataset.name) showGroupInPanel(button.dataset.side, button.dataset.name);
      });
      directory.addEventListener("keydown", groupDirectoryKey);
    }
  }

  bindGroupsPanel();

  // ---- Start-up ----
  if (typeof generate === "function") generate();
  if (typeof updateHeaderControls === "function") updateHeaderControls();
  if (typeof loadMyPairsLibrary === "function") loadMyPairsLibrary();
  if (typeof loadTestWordCollections === "function") loadTestWordCollections();
  if (typeof purgeLegacyLocalPreviewCache === "function") purgeLegacyLocalPreviewCache();
  if (typeof restoreWorkingCopy === "function") {
    window.TLDesktopRestoreWorkingCopy = restoreWorkingCopy;
    if (!new URLSearchParams(window.location.search).has("desktop_local")) restoreWorkingCopy();
  }
})();
