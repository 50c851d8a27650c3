  // ---- Glyphs source reading, kerning groups and automatic grouping ----

  // ---- Glyphs text scanners ----
  // A Glyphs source is kept as its whole text; these read what the editor
  // needs in single forward passes and never throw on malformed text.

  var glyphsValuePatterns = Object.create(null);
  var glyphsLinePatterns = Object.create(null);
  // A quoted value may hold escaped quotes and backslashes.
  var GLYPHS_VALUE_TAIL = '\\s*=\\s*(?:"((?:[^"\\\\]|\\\\[\\s\\S])*)"|([^;\\r\\n]*))\\s*;';

  function glyphsMatchedValue(match) {
    if (!match) return "";
    if (match[1] !== undefined) return match[1].trim().replace(/\\(["\\])/g, "$1");
    return match[2].trim();
  }

  // The first value of key on any line of the text. The key is a pattern
  // fragment: plain identifiers.
  function glyphsValue(text, key) {
    if (typeof text !== "string" || !text) return "";
    var pattern = glyphsValuePatterns[key];
    if (!pattern) pattern = glyphsValuePatterns[key] = new RegExp("(?:^|[\\r\\n])\\s*" + key + GLYPHS_VALUE_TAIL);
    if (/^[A-Za-z0-9_]+$/.test(key) && text.indexOf(key) < 0) return "";
    return glyphsMatchedValue(pattern.exec(text));
  }

  function glyphsLineValue(line, key) {
    var pattern = glyphsLinePatterns[key];
    if (!pattern) pattern = glyphsLinePatterns[key] = new RegExp("^\\s*" + key + GLYPHS_VALUE_TAIL);
    return pattern.exec(line);
  }

  // The first value of key on a line that ends at nesting depth 0.
  function topLevelGlyphsValue(text, key) {
    if (typeof text !== "string" || !text) return "";
    var quoted = false;
    var paren = 0;
    var brace = 0;
    var lineStart = 0;
    var length = text.length;
    var plainKey = /^[A-Za-z0-9_]+$/.test(key);
    for (var i = 0; i <= length; i++) {
      var c = i < length ? text.charCodeAt(i) : 10;
      if (quoted && i < length) {
        if (c === 92) i++;
        else if (c === 34) quoted = false;
        else if (c === 10 || c === 13) lineStart = i + 1;
        continue;
      }
      if (c === 34) quoted = true;
      else if (c === 40) paren++;
      else if (c === 41) paren = Math.max(0, paren - 1);
      else if (c === 123) brace++;
      else if (c === 125) brace = Math.max(0, brace - 1);
      else if (c === 10 || c === 13 || i === length) {
        if (!quoted && paren === 0 && brace === 0) {
          var line = text.slice(lineStart, i);
          if (!plainKey || line.indexOf(key) >= 0) {
            var match = glyphsLineValue(line, key);
            if (match) return glyphsMatchedValue(match);
          }
        }
        lineStart = i + 1;
      }
    }
    return "";
  }

  var GLYPHS_SYNTAX = /[\\"(){}]/g;

  // Calls visit(code, offset) for every "(", ")", "{" and "}" from the offset
  // on that stands outside a quoted string (a backslash in quotes escapes the
  // next character), until visit answers true.
  function scanGlyphsSyntax(text, from, visit) {
    var quoted = false;
    var syntax = new RegExp(GLYPHS_SYNTAX.source, "g");
    syntax.lastIndex = from;
    var match;
    while ((match = syntax.exec(text)) !== null) {
      var i = match.index;
      var c = text.charCodeAt(i);
      if (quoted) {
        if (c === 92) syntax.lastIndex = i + 2;
        else if (c === 34) quoted = false;
      } else if (c === 34) {
        quoted = true;
      } else if (c !== 92 && visit(c, i)) {
        return;
      }
    }
  }

  // Walks the list that starts after the "(" at open and calls found(start,
  // end) with the offsets of each "{" and just after its "}" at list level.
  function walkGlyphsList(text, open, found) {
    var paren = 1;
    var brace = 0;
    var blockStart = -1;
    scanGlyphsSyntax(text, open + 1, function (c, i) {
      if (c === 40) paren++;
      else if (c === 41) {
        paren--;
        if (paren === 0) return true;
      } else if (c === 123) {
        if (paren === 1 && brace === 0) blockStart = i;
        brace++;
      } else {
        if (brace > 0) brace--;
        if (paren === 1 && brace === 0 && blockStart >= 0) {
          found(blockStart, i + 1);
          blockStart = -1;
        }
      }
      return false;
    });
  }

  // The inner texts of the top-level blocks of the list after assignment.
  function balancedBlocks(text, assignment) {
    if (typeof text !== "string") return [];
    var at = text.indexOf(assignment);
    if (at < 0) return [];
    var open = text.indexOf("(", at);
    if (open < 0) return [];
    var blocks = [];
    walkGlyphsList(text, open, function (start, end) {
      blocks.push(text.slice(start + 1, end - 1));
    });
    return blocks;
  }

  // The offset of the "}" that closes the "{" at open (quote and escape
  // aware), or the text's length when it is never closed.
  function matchingGlyphsBrace(text, open) {
    var depth = 0;
    var close = text.length;
    scanGlyphsSyntax(text, open, function (c, i) {
      if (c === 123) depth++;
      else if (c === 125) {
        depth--;
        if (depth === 0) { close = i; return true; }
      }
      return false;
    });
    return close;
  }

  function isGlyphsSpace(c) {
    return c === 32 || c === 9 || c === 10 || c === 13 || c === 12 || c === 11;
  }

  // The entries of one dictionary level: {key, block} or {key, value}.
  function glyphsDictionaryEntries(content) {
    var entries = [];
    if (typeof content !== "string") return entries;
    var length = content.length;
    var i = 0;
    for (;;) {
      while (i < length) {
        var s = content.charCodeAt(i);
        if (isGlyphsSpace(s) || s === 44 || s === 59) i++;
        else break;
      }
      if (i >= length) break;
      var key;
      if (content.charCodeAt(i) === 34) {
        var close = i + 1;
        var escaped = false;
        while (close < length && content.charCodeAt(close) !== 34) {
          if (content.charCodeAt(close) === 92) { escaped = true; close += 2; } else close++;
        }
        key = content.slice(i + 1, Math.min(close, length));
        if (escaped) key = key.replace(/\\([\s\S])/g, "$1");
        i = close + 1;
      } else {
        var start = i;
        while (i < length) {
          var k = content.charCodeAt(i);
          if (k === 61 || k === 10 || k === 13) break;
          i++;
        }
        key = content.slice(start, i).trim();
      }
      while (i < length && isGlyphsSpace(content.charCodeAt(i))) i++;
      if (content.charCodeAt(i) !== 61) {
        var lineEnd = content.indexOf("\n", i);
        i = lineEnd < 0 ? length : lineEnd + 1;
        continue;
      }
      i++;
      while (i < length && isGlyphsSpace(content.charCodeAt(i))) i++;
      if (content.charCodeAt(i) === 123) {
        var end = matchingGlyphsBrace(content, i);
        if (key) entries.push({ key: key, block: content.slice(i + 1, end) });
        i = end + 1;
      } else {
        var semicolon = content.indexOf(";", i);
        if (semicolon < 0) semicolon = length;
        var value = content.slice(i, semicolon).trim();
        if (value.charAt(0) === '"') value = value.slice(1);
        if (value.charAt(value.length - 1) === '"') value = value.slice(0, -1);
        if (key) entries.push({ key: key, value: value });
        i = semicolon + 1;
      }
    }
    return entries;
  }

  // The ranges of the last text scanned or rebuilt by the group writer: a
  // large source is read at load and rewritten at every group commit, and
  // each full scan walks every character of it.
  var knownGlyphBlockRanges = { text: null, ranges: [] };

  function rememberGlyphBlockRanges(text, ranges) {
    knownGlyphBlockRanges = { text: text, ranges: ranges };
  }

  function copiedGlyphBlockRanges(ranges) {
    return ranges.map(function (range) { return { start: range.start, end: range.end, text: range.text }; });
  }

  // The glyph dictionaries of the "glyphs =" list: {start, end, text}.
  function glyphBlockRanges(text) {
    if (typeof text !== "string") return [];
    if (knownGlyphBlockRanges.text === text) return copiedGlyphBlockRanges(knownGlyphBlockRanges.ranges);
    var at = text.indexOf("glyphs =");
    if (at < 0) return [];
    var open = text.indexOf("(", at);
    if (open < 0) return [];
    var ranges = [];
    walkGlyphsList(text, open, function (start, end) {
      ranges.push({ start: start, end: end, text: text.slice(start, end) });
    });
    rememberGlyphBlockRanges(text, copiedGlyphBlockRanges(ranges));
    return ranges;
  }

  // True when the ranges are every glyph of the text as last scanned.
  function rangesOfKnownText(text, ranges) {
    var known = knownGlyphBlockRanges;
    if (known.text !== text || known.ranges.length !== ranges.length) return false;
    return ranges.every(function (range, index) {
      var own = known.ranges[index];
      return range.start === own.start && range.end === own.end && range.text === own.text;
    });
  }

  // True when a glyph dictionary, read where a glyph starts in the list,
  // is one whole glyph that leaves the list's reading as it found it: then
  // a rewritten dictionary moves the glyphs after it without changing them.
  function glyphBlockIsWhole(block) {
    var found = 0;
    var whole = false;
    walkGlyphsList("(" + block, 0, function (start, end) {
      found++;
      whole = start === 1 && end === block.length + 1;
    });
    return found === 1 && whole;
  }

  // ---- Unicode values ----

  // The first code point's text: the part before the first comma; a
  // parenthesised list ("(73,105)", written by newer files) gives its first
  // item, as "0049,0069" does.
  function firstGlyphsUnicodeText(value) {
    var text = String(value === undefined || value === null ? "" : value).trim();
    if (text.charAt(0) === "(") text = text.slice(1).replace(/\)\s*$/, "");
    return text.split(",")[0].trim();
  }

  function unicodeTextIsHexadecimal(value) {
    return /^[0-9A-Fa-f]{4,6}$/.test(value) && (value.charAt(0) === "0" || /[A-Fa-f]/.test(value));
  }

  function glyphsUnicodeRadix(ranges) {
    var list = Array.isArray(ranges) ? ranges : [];
    for (var i = 0; i < list.length; i++) {
      var value = firstGlyphsUnicodeText(glyphsValue(list[i] && list[i].text, "unicode"));
      if (value && unicodeTextIsHexadecimal(value)) return 16;
    }
    return 10;
  }

  function parseGlyphsUnicodeValue(value, radix) {
    var text = firstGlyphsUnicodeText(value);
    var match = /^U\+([0-9A-Fa-f]{4,6})$/i.exec(text) || /^0x([0-9A-Fa-f]{2,6})$/i.exec(text);
    if (match) return parseInt(match[1], 16);
    if (/^[0-9A-Fa-f]{4,6}$/.test(text) && /[A-Fa-f]/.test(text)) return parseInt(text, 16);
    if (/^[0-9]+$/.test(text)) return parseInt(text, radix === 16 ? 16 : 10);
    return NaN;
  }

  // ---- Glyph records ----

  var PRIVATE_CHARACTER_START = 0xE000;
  var PREVIEW_CHARACTER_START = 0xF0000;

  // Every named glyph gets a preview character from U+F0000; a glyph with a
  // dotted name or without a Unicode value also gets a private character
  // from U+E000 in place of its own. Both skip code points the file uses.
  // The engine's preview fonts number glyphs the same way.
  function parseGlyphData(text) {
    var ranges = glyphBlockRanges(text);
    var values = ranges.map(function (range) {
      return firstGlyphsUnicodeText(glyphsValue(range.text, "unicode"));
    });
    var radix = 10;
    for (var v = 0; v < values.length; v++) {
      if (values[v] && unicodeTextIsHexadecimal(values[v])) { radix = 16; break; }
    }
    var codePoints = values.map(function (value) {
      return value ? parseGlyphsUnicodeValue(value, radix) : NaN;
    });
    var used = new Set();
    codePoints.forEach(function (codePoint) { if (!isNaN(codePoint)) used.add(codePoint); });
    var nextPrivate = PRIVATE_CHARACTER_START;
    var nextPreview = PREVIEW_CHARACTER_START;
    function takePrivate() {
      while (used.has(nextPrivate)) nextPrivate++;
      return nextPrivate++;
    }
    function takePreview() {
      while (used.has(nextPreview)) nextPreview++;
      return nextPreview++;
    }
    var records = [];
    ranges.forEach(function (range, index) {
      var block = range.text;
      var name = glyphsValue(block, "glyphname");
      var value = values[index];
      var codePoint = codePoints[index];
      var usesPrivate = !!name && name !== ".notdef" && (name.indexOf(".") >= 0 || !value);
      var character = "";
      if (usesPrivate) character = String.fromCodePoint(takePrivate());
      else if (value && codePoint >= 0 && codePoint <= 0x10FFFF) character = String.fromCodePoint(codePoint);
      var previewCharacter = name && name !== ".notdef" ? String.fromCodePoint(takePreview()) : "";
      if (!name) return;
      records.push({
        name: name,
        productionName: glyphsValue(block, "production") || glyphsValue(block, "productionName") || name,
        character: character,
        previewCharacter: previewCharacter,
        unicode: !isNaN(codePoint) && !usesPrivate ? codePoint : null,
        left: glyphsValue(block, "kernLeft") || glyphsValue(block, "leftKerningGroup"),
        right: glyphsValue(block, "kernRight") || glyphsValue(block, "rightKerningGroup"),
        sourceText: block
      });
    });
    return records;
  }

  // ---- Vertical metrics ----

  function finiteGlyphsNumber(text) {
    if (text === "") return null;
    var number = Number(text);
    return isFinite(number) ? number : null;
  }

  function negatedAngle(angle) {
    return angle ? -angle : 0;
  }

  function masterVerticalMetrics(text, masterBlock) {
    var ascender = finiteGlyphsNumber(topLevelGlyphsValue(masterBlock, "ascender"));
    var descender = finiteGlyphsNumber(topLevelGlyphsValue(masterBlock, "descender"));
    var angle = finiteGlyphsNumber(topLevelGlyphsValue(masterBlock, "italicAngle"));
    var italicAngle = angle === null ? 0 : negatedAngle(angle);
    if (ascender !== null && descender !== null) {
      return { ascender: ascender, descender: descender, italicAngle: italicAngle };
    }
    var definitions = balancedBlocks(text, "metrics =");
    var masterValues = balancedBlocks(masterBlock, "metricValues =");
    definitions.forEach(function (definition, index) {
      var type = (topLevelGlyphsValue(definition, "type") || topLevelGlyphsValue(definition, "name"))
        .toLowerCase().replace(/[\s_-]/g, "");
      if (index >= masterValues.length) return;
      var position = finiteGlyphsNumber(topLevelGlyphsValue(masterValues[index], "pos"));
      if (position === null) return;
      if (type === "ascender") ascender = position;
      else if (type === "descender") descender = position;
      else if (type === "italicangle") italicAngle = negatedAngle(position);
    });
    return { ascender: ascender, descender: descender, italicAngle: italicAngle };
  }

  function metricOrDefault(value, fallback) {
    if (value === undefined) return fallback;
    var number = Number(value);
    return isFinite(number) ? number : fallback;
  }

  // Places and slants the preview's kern bars.
  function applyVerticalMetrics(metrics) {
    var upm = typeof state.upm === "number" && isFinite(state.upm) && state.upm > 0 ? state.upm : 1000;
    var given = metrics && typeof metrics === "object" ? metrics : {};
    var ascender = metricOrDefault(given.ascender, 0.8 * upm);
    var descender = metricOrDefault(given.descender, -0.2 * upm);
    if (!(ascender > descender)) {
      ascender = 0.8 * upm;
      descender = -0.2 * upm;
    }
    var angle = Number(given.italicAngle);
    if (!isFinite(angle)) angle = 0;
    angle = Math.max(-45, Math.min(45, angle));
    root.style.setProperty("--kern-bar-top", -ascender / upm + "em");
    root.style.setProperty("--kern-bar-height", (ascender - descender) / upm + "em");
    root.style.setProperty("--kern-baseline-position", ascender / (ascender - descender) * 100 + "%");
    root.style.setProperty("--kern-italic-angle", angle + "deg");
  }

  function applyActiveMasterMetrics() {
    var select = document.getElementById("master");
    var id = select ? select.value : "";
    applyVerticalMetrics(hasOwn(state.masterMetrics, id) ? state.masterMetrics[id] : undefined);
  }

  // ---- Group writer ----

  // The format version, whether the file writes its key with the leading
  // dot of newer files (".formatVersion") or without it.
  function glyphsFormatVersion(text) {
    var value = glyphsValue(text, "\\.?formatVersion");
    if (value === "") return 2;
    var number = Number(value);
    return isFinite(number) ? number : 2;
  }

  // The glyph keys both writers of a Glyphs file use for kerning groups.
  function glyphsGroupKeys(text) {
    var newer = glyphsFormatVersion(text) >= 3;
    return {
      left: newer || /(?:^|[\r\n])\s*kernLeft\s*=/.test(text) ? "kernLeft" : "leftKerningGroup",
      right: newer || /(?:^|[\r\n])\s*kernRight\s*=/.test(text) ? "kernRight" : "rightKerningGroup"
    };
  }

  // A name as the Glyphs format holds it: bare when it is made of ASCII
  // letters, digits, "." and "_", otherwise quoted with " and \ escaped.
  function glyphsStringValue(name) {
    var text = String(name === undefined || name === null ? "" : name);
    if (text === "" || /^[A-Za-z0-9._]+$/.test(text)) return text;
    return '"' + text.replace(/[\\"]/g, "\\$&") + '"';
  }

  var glyphFieldPatterns = Object.create(null);

  function glyphFieldPattern(key) {
    var pattern = glyphFieldPatterns[key];
    if (!pattern) {
      pattern = glyphFieldPatterns[key] = new RegExp(
        "(^|\\n)" + key + '[ \\t]*=[ \\t]*(?:"(?:[^"\\\\\\r\\n]|\\\\.)*"|[^;\\r\\n]*);[ \\t]*(?:\\r?\\n)?');
    }
    return pattern;
  }

  // The glyph dictionary with one field set (value written as given),
  // replaced, or removed when the value is empty.
  function setGlyphField(block, key, value) {
    var text = String(block);
    var field = glyphFieldPattern(key).exec(text);
    var written = value === undefined || value === null ? "" : String(value);
    if (!written) {
      if (!field) return text;
      return text.slice(0, field.index) + field[1] + text.slice(field.index + field[0].length);
    }
    var line = key + " = " + written + ";\n";
    if (field) return text.slice(0, field.index) + field[1] + line + text.slice(field.index + field[0].length);
    var nameLine = glyphFieldPattern("glyphname").exec(text);
    if (!nameLine) return text;
    var at = nameLine.index + nameLine[0].length;
    var separator = /\n$/.test(nameLine[0]) ? "" : "\n";
    return text.slice(0, at) + separator + line + text.slice(at);
  }

  function mergeWorkingGroupsIntoGlyphsText(text, groups) {
    if (typeof text !== "string") return text;
    var keys = glyphsGroupKeys(text);
    var ranges = glyphBlockRanges(text);
    var pieces = [];
    var last = 0;
    ranges.forEach(function (range) {
      var name = glyphsValue(range.text, "glyphname");
      var entry = name && hasOwn(groups, name) ? groups[name] : null;
      var left = entry && typeof entry.left === "string" ? entry.left : "";
      var right = entry && typeof entry.right === "string" ? entry.right : "";
      // Right first: two inserted lines then read left, right after glyphname.
      var glyph = setGlyphField(range.text, keys.right, glyphsStringValue(right));
      glyph = setGlyphField(glyph, keys.left, glyphsStringValue(left));
      pieces.push(text.slice(last, range.start), glyph);
      last = range.end;
    });
    pieces.push(text.slice(last));
    return pieces.join("");
  }

  // ---- Parsing on demand ----

  var WORKING_GLYPHS_FIRST = "Load a .glyphs working file first";
  var WORKING_COPY_INVALID = "The working copy is invalid. Load the original .glyphs file again.";
  var WORKING_COPY_EMPTY = "The working copy is empty. Load the original .glyphs file again.";
  var RECOVERED_FILE_EMPTY = "The recovered file contains no glyph records.";

  function showGroupSummary(text) {
    var summary = document.getElementById("group-summary");
    if (summary) summary.textContent = text;
  }

  function readGlyphsFeatures(text) {
    setFeatureTags(glyphsFeatureTags(text));
    state.featureSubstitutions = glyphsFeatureSubstitutions(text);
  }

  function showGlyphBrowser() {
    if (typeof renderGlyphBrowser === "function") renderGlyphBrowser();
  }

  function workingCopyText(file) {
    if (file && typeof file.text === "function") return Promise.resolve(file.text());
    if (typeof Blob === "function" && file instanceof Blob) {
      return new Promise(function (resolve, reject) {
        var reader = new FileReader();
        reader.onload = function () { resolve(String(reader.result)); };
        reader.onerror = function () { reject(new Error(WORKING_COPY_INVALID)); };
        reader.readAsText(file, "utf-8");
      });
    }
    return Promise.reject(new Error(WORKING_COPY_INVALID));
  }

  function ensureGlyphData() {
    var name = String(state.sourceName || "");
    var records = Array.isArray(state.glyphData) ? state.glyphData : [];
    if (records.length && (state.glyphsText || /\.(ufo\.zip|otf|ttf)$/i.test(name))) return Promise.resolve(records);
    if (!state.workingCopy || !/\.glyphs$/i.test(name)) return Promise.reject(new Error(WORKING_GLYPHS_FIRST));
    showGroupSummary("Reading glyphs from the local working copy…");
    return workingCopyText(state.workingCopy).then(function (text) {
      state.glyphsText = text;
      readGlyphsFeatures(text);
      state.glyphData = parseGlyphData(text);
      if (state.glyphData.length) {
        showGlyphBrowser();
        return state.glyphData;
      }
      return recoverGlyphsSource(name);
    });
  }

  // The page's own origin is asked for the source by its name.
  function recoverGlyphsSource(name) {
    if (!/\.glyphs$/i.test(name)) return Promise.reject(new Error(WORKING_COPY_INVALID));
    showGroupSummary("Recovering " + name + " from the project…");
    var address = "/" + name.split("/").map(encodeURIComponent).join("/");
    return Promise.resolve()
      .then(function () { return fetch(address, { cache: "no-store" }); })
      .then(function (response) {
        if (!response || !response.ok) throw new Error(WORKING_COPY_EMPTY);
        return response.arrayBuffer();
      }, function () {
        throw new Error(WORKING_COPY_EMPTY);
      })
      .then(function (buffer) {
        var text = new TextDecoder("utf-8").decode(buffer);
        if (typeof notifyCornerComponentProcessing === "function") notifyCornerComponentProcessing(name, text);
        var file = new File([buffer], name, { type: state.sourceType || "application/octet-stream" });
        var stored = typeof saveWorkingCopy === "function" ? saveWorkingCopy(file, buffer, true) : null;
        return Promise.resolve(stored).then(function () {
          state.glyphsText = text;
          readGlyphsFeatures(text);
          state.glyphData = parseGlyphData(text);
          if (!state.glyphData.length) throw new Error(RECOVERED_FILE_EMPTY);
          showGlyphBrowser();
          if (typeof loadGlyphsMetadata === "function") loadGlyphsMetadata(file, text, {});
          return state.glyphData;
        });
      });
  }

  // ---- Kerning groups editor ----
  // Every glyph has at most one left-side (LSB) and one right-side (RSB)
  // group; the live assignments are the glyph records' `left` and `right`,
  // state.workingGroupAssignments the ones last committed.

  var GROUP_CONFIRM_WINDOW_MS = 10000;
  var GROUP_LABEL_RESTORE_MS = 10100;
  var GROUP_GLYPHS_TYPE = "application/x-tessolume-glyphs";
  var GROUP_MEMBER_TYPE = "application/x-tessolume-group-member";
  var GROUP_NO_RECORDS = "Save cancelled: the local working copy contains no valid glyph records";

  var desktopGroupConsolidationArmedUntil = 0;
  var desktopGroupActionButton = null;
  var groupActionPlainLabels = { "save-group": "Save group", "generate-groups": "Generate Groups" };
  var groupDeleteArming = {
    "delete-group": { until: 0, label: null, confirm: "Confirm delete group" },
    "delete-groups": { until: 0, label: null, confirm: "Confirm delete all groups" }
  };
  var visibleGroupGlyphNames = [];

  function groupRecords() {
    return Array.isArray(state.glyphData) ? state.glyphData : [];
  }

  function groupSideLabel(side) {
    return side === "right" ? "RSB" : "LSB";
  }

  // The panel names groups by the glyph's side.
  function groupPanelLabel(side, name) {
    return (side === "right" ? "@MMK_R_" : "@MMK_L_") + name;
  }

  function groupDebug(message, details) {
    document.dispatchEvent(new CustomEvent("tl-group-debug", {
      detail: { message: String(message), details: details === undefined || details === null ? "" : String(details) }
    }));
  }

  function groupSideText(value) {
    return typeof value === "string" ? value : "";
  }

  function captureGroupAssignments(glyphs) {
    var list = Array.isArray(glyphs) ? glyphs : groupRecords();
    var groups = {};
    list.forEach(function (glyph) {
      if (glyph && glyph.name) groups[glyph.name] = { left: groupSideText(glyph.left), right: groupSideText(glyph.right) };
    });
    return groups;
  }

  function applyGroupAssignmentsToGlyphData(assignments) {
    var map = isPlainRecord(assignments) ? assignments : {};
    groupRecords().forEach(function (glyph) {
      if (!glyph) return;
      var entry = glyph.name && hasOwn(map, glyph.name) && isPlainRecord(map[glyph.name]) ? map[glyph.name] : null;
      glyph.left = entry ? groupSideText(entry.left) : "";
      glyph.right = entry ? groupSideText(entry.right) : "";
    });
  }

  function cloneGroupAssignments(groups) {
    var copy = {};
    if (!isPlainRecord(groups)) return copy;
    Object.keys(groups).forEach(function (name) {
      var entry = isPlainRecord(groups[name]) ? groups[name] : {};
      copy[name] = { left: groupSideText(entry.left), right: groupSideText(entry.right) };
    });
    return copy;
  }

  function rememberImportedGroupAssignments() {
    state.workingGroupAssignments = captureGroupAssignments();
  }

  // The pair's class in the records view: the left glyph's RSB group, the
  // right glyph's LSB group.
  function effectiveGroupedPair(left, right) {
    var leftGlyph = glyphForPairToken(tokenText(left));
    var rightGlyph = glyphForPairToken(tokenText(right));
    return {
      left: leftGlyph && leftGlyph.right ? "@MMK_L_" + leftGlyph.right : tokenText(left),
      right: rightGlyph && rightGlyph.left ? "@MMK_R_" + rightGlyph.left : tokenText(right)
    };
  }

  function pairIsGroupException(pair) {
    return (hasOwn(state.exceptions, pairKey(pair)) && state.exceptions[pairKey(pair)] === true) ||
      exceptionValueForPair(pair.left, pair.right).found;
  }

  function kerningConflictsForGroupChange(previousAssignments) {
    var known = Array.isArray(state.knownKernPairs) ? state.knownKernPairs : [];
    if (!isPlainRecord(previousAssignments) || !known.length) return [];
    var current = captureGroupAssignments();
    var entries = [];
    applyGroupAssignmentsToGlyphData(previousAssignments);
    try {
      known.forEach(function (pair) {
        if (!pair) return;
        var resolved = resolveFeatureKerningPair(pair.left, pair.right);
        entries.push({
          pair: resolved,
          oldClass: equivalentPairKey(resolved),
          value: kernValueFor(pair.left, pair.right),
          exception: pairIsGroupException(resolved)
        });
      });
    } finally {
      applyGroupAssignmentsToGlyphData(current);
    }
    var buckets = new Map();
    entries.forEach(function (entry) {
      if (entry.exception || typeof entry.value !== "number" || !isFinite(entry.value)) return;
      var key = equivalentPairKey(entry.pair);
      var bucket = buckets.get(key);
      if (!bucket) buckets.set(key, bucket = { entries: [], changed: false });
      bucket.entries.push(entry);
      if (entry.oldClass !== key) bucket.changed = true;
    });
    var conflicts = [];
    buckets.forEach(function (bucket) {
      if (!bucket.changed || bucket.entries.length < 2) return;
      var first = bucket.entries[0].pair;
      var tokens = effectiveGroupedPair(first.left, first.right);
      var leftKing = tokens.left.indexOf("@MMK_L_") === 0 ? tokens.left.slice(7) : "";
      var rightKing = tokens.right.indexOf("@MMK_R_") === 0 ? tokens.right.slice(7) : "";
      var best = null;
      var bestScore = -1;
      bucket.entries.forEach(function (entry) {
        var leftGlyph = glyphForPairToken(tokenText(entry.pair.left));
        var rightGlyph = glyphForPairToken(tokenText(entry.pair.right));
        var score = (leftKing && (leftGlyph ? leftGlyph.name : tokenText(entry.pair.left)) === leftKing ? 1 : 0) +
          (rightKing && (rightGlyph ? rightGlyph.name : tokenText(entry.pair.right)) === rightKing ? 1 : 0);
        if (score > bestScore) { best = entry; bestScore = score; }
      });
      var values = [];
      bucket.entries.forEach(function (entry) { if (values.indexOf(entry.value) < 0) values.push(entry.value); });
      values.sort(function (a, b) { return a - b; });
      conflicts.push({
        left: tokens.left,
        right: tokens.right,
        pairs: bucket.entries.map(function (entry) {
          return { left: entry.pair.left, right: entry.pair.right, value: entry.value };
        }),
        values: values,
        kingValue: best.value
      });
    });
    return conflicts;
  }

  function groupActionPlainLabel(button) {
    return hasOwn(groupActionPlainLabels, button.id) ? groupActionPlainLabels[button.id] : button.textContent;
  }

  function releaseGroupActionButton(button) {
    if (!button) return;
    button.classList.remove("confirm-pending");
    button.textContent = groupActionPlainLabel(button);
  }

  // Opening the panel starts every action afresh.
  function resetGroupConsolidation() {
    desktopGroupConsolidationArmedUntil = 0;
    desktopGroupActionButton = null;
    releaseGroupActionButton(document.getElementById("save-group"));
  }

  function renderGroupViews() {
    renderGlyphBrowser();
    renderGroupMembers();
    renderGroupDirectory();
  }

  function confirmKerningGroupConsolidation(previousAssignments, alreadyConfirmed) {
    var conflicts = kerningConflictsForGroupChange(previousAssignments);
    if (!conflicts.length) return true;
    if (!alreadyConfirmed) {
      var now = Date.now();
      if (!desktopGroupConsolidationArmedUntil || now > desktopGroupConsolidationArmedUntil) {
        desktopGroupConsolidationArmedUntil = now + GROUP_CONFIRM_WINDOW_MS;
        var button = desktopGroupActionButton;
        if (button) {
          button.textContent = button.id === "generate-groups" ? "Confirm Generate Groups" : "Confirm Save group";
          button.classList.add("confirm-pending");
        }
        state.groupMessage = "Existing kerning pairs will be consolidated. Press the same button again to confirm";
        groupDebug("Kerning consolidation confirmation required", conflicts.length + " grouped pair conflicts");
        applyGroupAssignmentsToGlyphData(previousAssignments);
        renderGroupViews();
        persistKerningSession("group-conflict-cancelled");
        return false;
      }
      desktopGroupConsolidationArmedUntil = 0;
      releaseGroupActionButton(desktopGroupActionButton);
    }
    // Every member pair of a conflict shares one canonical key now; a 0 is
    // written too, so that the merged class reads 0 and not a font value.
    conflicts.forEach(function (conflict) {
      var pair = conflict.pairs[0];
      state.values[canonicalKernKey(pair.left, pair.right)] = conflict.kingValue;
    });
    return true;
  }

  function afterGroupCommit(detail) {
    if (typeof renderKerningList === "function") renderKerningList();
    renderGlyphBrowser();
    showCurrentEditorSavedStatus();
    groupDebug("Commit completed", detail + (state.groupMembers || []).length + " active members");
  }

  // The Glyphs text with every recorded glyph's groups written under the
  // keys chosen when the font was loaded; other text is copied unchanged.
  function glyphsTextWithRecordGroups(text, ranges, records) {
    var byName = Object.create(null);
    records.forEach(function (glyph) {
      if (glyph && glyph.name && !(glyph.name in byName)) byName[glyph.name] = glyph;
    });
    var leftKey = state.groupLeftKey || "kernLeft";
    var rightKey = state.groupRightKey || "kernRight";
    var pieces = [];
    var last = 0;
    // The new text's ranges, known without a scan while every rewritten
    // dictionary stays one whole glyph.
    var moved = [];
    var length = 0;
    ranges.forEach(function (range) {
      var name = glyphsValue(range.text, "glyphname");
      var glyph = name && byName[name];
      var block = range.text;
      if (glyph) {
        block = setGlyphField(block, rightKey, glyphsStringValue(glyph.right || ""));
        block = setGlyphField(block, leftKey, glyphsStringValue(glyph.left || ""));
      }
      var between = text.slice(last, range.start);
      pieces.push(between, block);
      length += between.length;
      if (moved && (block === range.text || glyphBlockIsWhole(block))) {
        moved.push({ start: length, end: length + block.length, text: block });
      } else {
        moved = null;
      }
      length += block.length;
      last = range.end;
    });
    pieces.push(text.slice(last));
    var rebuilt = pieces.join("");
    if (moved && rangesOfKnownText(text, ranges)) rememberGlyphBlockRanges(rebuilt, moved);
    return rebuilt;
  }

  function commitGroupChanges(consolidationConfirmed) {
    var records = groupRecords();
    var name = String(state.sourceName || "");
    groupDebug("Commit requested", name + " · " + records.length + " glyphs");
    if (!confirmKerningGroupConsolidation(state.workingGroupAssignments, consolidationConfirmed === true)) {
      groupDebug("Commit cancelled", state.groupMessage || "kerning consolidation rejected");
      return false;
    }
    if (/\.ufo\.zip$/i.test(name)) {
      state.workingGroupAssignments = captureGroupAssignments();
      afterGroupCommit("UFO project · ");
      return true;
    }
    if (/\.(otf|ttf)$/i.test(name)) {
      state.workingGroupAssignments = captureGroupAssignments();
      persistBinaryGroupAssignments();
      state.groupMessage = "Kerning groups saved in the local Tessolume project";
      afterGroupCommit("binary project · ");
      return true;
    }
    var text = typeof state.glyphsText === "string" ? state.glyphsText : "";
    var ranges = text ? glyphBlockRanges(text) : [];
    if (!text || !records.length || !ranges.length) {
      state.groupMessage = GROUP_NO_RECORDS;
      renderGlyphBrowser();
      groupDebug("Commit failed", state.groupMessage + " · ranges=" + ranges.length);
      return false;
    }
    state.glyphsText = glyphsTextWithRecordGroups(text, ranges, records);
    state.workingGroupAssignments = captureGroupAssignments();
    state.workingCopy = new Blob([state.glyphsText], { type: state.sourceType || "text/plain" });
    persistWorkingBlob();
    afterGroupCommit(ranges.length + " glyph records · ");
    return true;
  }

  // ---- Group membership in the panel ----

  function groupMembersOnSide(side, name) {
    var members = [];
    if (!name) return members;
    groupRecords().forEach(function (glyph) {
      if (glyph && glyph.name && glyph[side] === name) members.push(glyph.name);
    });
    return members;
  }

  function groupExistsOnSide(side, name) {
    return !!name && groupRecords().some(function (glyph) { return glyph && glyph[side] === name; });
  }

  function checkGroupSide(side) {
    var radio = document.querySelector('input[name="group-side"][value="' + (side === "right" ? "right" : "left") + '"]');
    if (radio) radio.checked = true;
  }

  function showGroupInPanel(side, name) {
    var field = document.getElementById("group-name");
    if (field) field.value = name;
    checkGroupSide(side);
    state.groupMembers = orderedGroupMembers(side, name, groupMembersOnSide(side, name));
    renderGroupMembers();
    renderGroupDirectory();
  }

  function loadNamedGroup() {
    var name = currentGroupName();
    var side = checkedGroupSide();
    state.groupMembers = groupExistsOnSide(side, name) ? orderedGroupMembers(side, name, groupMembersOnSide(side, name)) : [];
    renderGroupMembers();
    renderGroupDirectory();
  }

  // A typed "@MMK_L_" or "@MMK_R_" (any case) picks the side.
  function groupNameChanged() {
    var field = document.getElementById("group-name");
    var text = field ? String(field.value || "").trim() : "";
    var side = /^@MMK_L_/i.test(text) ? "left" : /^@MMK_R_/i.test(text) ? "right" : "";
    var name = text.replace(/^@MMK_[LR]_/i, "").replace(/^@/, "");
    if (name && !side) {
      var current = checkedGroupSide();
      if (groupExistsOnSide(current, name)) side = current;
      else if (groupExistsOnSide("left", name)) side = "left";
      else if (groupExistsOnSide("right", name)) side = "right";
    }
    if (name && side) {
      checkGroupSide(side);
      state.groupMembers = orderedGroupMembers(side, name, groupMembersOnSide(side, name));
    } else {
      state.groupMembers = [];
    }
    renderGroupMembers();
    renderGroupDirectory();
  }

  // Members that hold another group on the side, as "name → @MMK_…".
  function membersInOtherGroups(names, side, name) {
    var lookup = currentGlyphLookup().byName;
    var taken = [];
    names.forEach(function (member) {
      var glyph = lookup[member];
      if (glyph && glyph[side] && glyph[side] !== name) taken.push(member + " → " + groupPanelLabel(side, glyph[side]));
    });
    return taken;
  }

  function addGroupMembers(names) {
    var side = checkedGroupSide();
    var name = currentGroupName();
    var list = (Array.isArray(names) ? names : []).map(function (item) { return String(item); }).filter(Boolean);
    var refused = membersInOtherGroups(list, side, name);
    var refusedNames = new Set(refused.map(function (line) { return line.slice(0, line.indexOf(" → ")); }));
    if (!Array.isArray(state.groupMembers)) state.groupMembers = [];
    list.forEach(function (member) {
      if (!refusedNames.has(member) && state.groupMembers.indexOf(member) < 0) state.groupMembers.push(member);
    });
    if (refused.length) {
      pageAlert((refused.length === 1 ? "This glyph is" : "These glyphs are") + " already assigned on the selected " +
        groupSideLabel(side) + " side:\n\n" + refused.join("\n"));
    }
    renderGroupMembers();
  }

  function saveCurrentGroup() {
    desktopGroupActionButton = document.getElementById("save-group");
    var name = currentGroupName();
    var side = checkedGroupSide();
    enforceNamedKing();
    var members = Array.isArray(state.groupMembers) ? state.groupMembers.slice() : [];
    if (!name) {
      pageAlert("Enter a group name and add at least one glyph.");
      return false;
    }
    if (!members.length) {
      pageAlert("Add at least one glyph, or use Delete group to remove it.");
      return false;
    }
    var taken = membersInOtherGroups(members, side, name);
    if (taken.length) {
      pageAlert("The group cannot be saved because these glyphs already belong to another " + groupSideLabel(side) +
        " group:\n\n" + taken.join("\n"));
      return false;
    }
    var memberSet = new Set(members);
    var lookup = currentGlyphLookup().byName;
    groupRecords().forEach(function (glyph) {
      if (glyph && glyph[side] === name && !memberSet.has(glyph.name)) glyph[side] = "";
    });
    members.forEach(function (member) {
      if (lookup[member]) lookup[member][side] = name;
    });
    rememberCurrentGroupOrder();
    var committed = commitGroupChanges(false);
    if (committed) persistKerningSession("save-group");
    renderGroupMembers();
    return committed;
  }

  // A double-click on a glyph card: its group on the checked side, or a
  // new group keyed by the glyph.
  function createOrLoadGlyphGroup(glyphName) {
    var glyph = currentGlyphLookup().byName[glyphName];
    if (!glyph) return;
    var side = checkedGroupSide();
    if (glyph[side]) {
      showGroupInPanel(side, glyph[side]);
      return;
    }
    var field = document.getElementById("group-name");
    if (field) field.value = glyphName;
    state.groupMembers = [glyphName];
    glyph[side] = glyphName;
    rememberCurrentGroupOrder();
    state.groupMessage = groupSideLabel(side) + " group created with " + glyphName + " as key glyph";
    commitGroupChanges(false);
    renderGroupMembers();
  }

  // ---- Deleting groups ----

  // The first press arms the button for 10 s; true when this press confirms.
  function groupDeleteConfirmed(button, target) {
    var arming = groupDeleteArming[button.id];
    var now = Date.now();
    if (arming.until && now <= arming.until) {
      disarmGroupDelete(button);
      return true;
    }
    var deadline = now + GROUP_CONFIRM_WINDOW_MS;
    if (arming.label === null) arming.label = button.innerHTML;
    arming.until = deadline;
    button.textContent = arming.confirm;
    groupDebug("Delete confirmation armed", target + " · " + GROUP_CONFIRM_WINDOW_MS + " ms");
    setTimeout(function () {
      if (arming.until === deadline && Date.now() > deadline) disarmGroupDelete(button);
    }, GROUP_LABEL_RESTORE_MS);
    return false;
  }

  function disarmGroupDelete(button) {
    var arming = groupDeleteArming[button.id];
    arming.until = 0;
    if (arming.label !== null) button.innerHTML = arming.label;
    arming.label = null;
  }

  function countGroupHolders(assignments, side, name) {
    var count = 0;
    Object.keys(assignments || {}).forEach(function (glyph) {
      var entry = assignments[glyph];
      if (entry && entry[side] === name) count++;
    });
    return count;
  }

  function deleteCurrentGroup() {
    var button = document.getElementById("delete-group");
    if (!button) return false;
    var name = currentGroupName();
    var side = checkedGroupSide();
    var members = groupMembersOnSide(side, name);
    var label = name ? groupPanelLabel(side, name) : "(no name)";
    var arming = groupDeleteArming[button.id];
    groupDebug("Delete click", label + " · exists=" + (members.length > 0) + " · members=" +
      (members.length ? members.join(", ") : "none") + " · remaining=" + Math.max(0, arming.until - Date.now()) + " ms");
    if (!name) {
      groupDebug("Delete rejected", "missing group name");
      return false;
    }
    if (!members.length) {
      groupDebug("Delete rejected", "no matching glyph assignments");
      return false;
    }
    if (!groupDeleteConfirmed(button, label)) return false;
    groupRecords().forEach(function (glyph) {
      if (glyph && glyph[side] === name) glyph[side] = "";
    });
    groupDebug("Delete mutation applied", groupMembersOnSide(side, name).length + " left");
    var committed = commitGroupChanges(false);
    groupDebug("Delete commit result", committed + " · " + (state.groupMessage || ""));
    var field = document.getElementById("group-name");
    if (!committed) {
      if (field) field.value = name;
      state.groupMembers = orderedGroupMembers(side, name, groupMembersOnSide(side, name));
      renderGroupViews();
      groupDebug("Delete aborted", label);
      return false;
    }
    var verification = "memory=" + groupMembersOnSide(side, name).length +
      " · committed=" + countGroupHolders(state.workingGroupAssignments, side, name);
    if (!/\.(ufo\.zip|otf|ttf)$/i.test(String(state.sourceName || ""))) {
      verification += " · parsed=" + countGroupHolders(captureGroupAssignments(parseGlyphData(state.glyphsText)), side, name);
    }
    groupDebug("Delete verification", verification);
    var generatedKey = side + "\u0000" + name;
    state.autoGeneratedGroupKeys = (state.autoGeneratedGroupKeys || []).filter(function (key) { return key !== generatedKey; });
    persistAutoGeneratedGroupKeys();
    delete state.groupOrders[groupOrderKey(side, name)];
    persistGroupOrders();
    state.groupMembers = [];
    if (field) field.value = "";
    persistKerningSession("delete-group");
    renderGroupViews();
    groupDebug("Delete completed", label);
    return true;
  }

  function deleteAllGroups() {
    var button = document.getElementById("delete-groups");
    if (!button || !groupDeleteConfirmed(button, "all groups")) return false;
    groupRecords().forEach(function (glyph) {
      if (!glyph) return;
      glyph.left = "";
      glyph.right = "";
    });
    state.autoGeneratedGroupKeys = [];
    persistAutoGeneratedGroupKeys();
    state.groupMembers = [];
    state.groupOrders = {};
    persistGroupOrders();
    renderGroupMembers();
    var committed = commitGroupChanges(false);
    persistKerningSession("delete-all-groups");
    return committed;
  }

  // ---- Group colours ----

  // ColorBrewer Pastel1 (9) followed by Pastel2 (8).
  var GROUP_PALETTE = [
    [251, 180, 174], [179, 205, 227], [204, 235, 197], [222, 203, 228], [254, 217, 166], [255, 255, 204],
    [229, 216, 189], [253, 218, 236], [242, 242, 242],
    [179, 226, 205], [253, 205, 172], [203, 213, 232], [244, 202, 228], [230, 245, 201], [255, 242, 174],
    [241, 226, 204], [204, 204, 204]
  ];

  function mixedWithWhite(rgb, amount) {
    return rgb.map(function (c) { return Math.round(c + (255 - c) * amount); });
  }

  function contrastWithBlack(rgb) {
    var linear = rgb.map(function (c) {
      var s = c / 255;
      return s <= 0.04045 ? s / 12.92 : Math.pow((s + 0.055) / 1.055, 2.4);
    });
    var luminance = 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2];
    return (luminance + 0.05) / 0.05;
  }

  function hexColor(rgb) {
    return "#" + rgb.map(function (c) { return (c < 16 ? "0" : "") + c.toString(16); }).join("");
  }

  function groupColor(side, name) {
    if (!name) return "#ffffff";
    var key = side + ":" + name;
    if (hasOwn(state.groupColors, key)) return state.groupColors[key];
    var index = state.nextGroupColor++;
    var rgb = mixedWithWhite(GROUP_PALETTE[index % GROUP_PALETTE.length],
      Math.min(Math.floor(index / GROUP_PALETTE.length) * 0.065, 0.32));
    while (contrastWithBlack(rgb) < 4.5) rgb = mixedWithWhite(rgb, 0.08);
    state.groupColors[key] = hexColor(rgb);
    return state.groupColors[key];
  }

  // ---- Glyph browser ----

  function groupSearchText(id) {
    var field = document.getElementById(id);
    return field ? String(field.value || "").trim() : "";
  }

  function glyphCardSymbol(glyph) {
    return glyph.previewCharacter || glyph.character || "·";
  }

  // The list's cards when it holds exactly one, as this browser builds it,
  // for each name, in order; null otherwise.  The cards are walked as
  // siblings: indexing a live collection is not constant time everywhere.
  function glyphCardsInPlace(list, names) {
    var cards = [];
    for (var card = list.firstElementChild; card; card = card.nextElementSibling) {
      var symbol = card.firstElementChild;
      var label = symbol && symbol.nextElementSibling;
      if (cards.length >= names.length || card.tagName !== "DIV" || card.getAttribute("data-glyph") !== names[cards.length] ||
          !label || label.nextElementSibling || symbol.className !== "glyph-card-symbol" ||
          label.className !== "glyph-card-name" || card.tabIndex !== 0 || card.draggable !== true) {
        return null;
      }
      cards.push(card);
    }
    return cards.length === names.length ? cards : null;
  }

  function setCardStyle(card, property, value) {
    if (card.style.getPropertyValue(property) !== value) card.style.setProperty(property, value);
  }

  function setCardText(element, text) {
    if (element.textContent !== text) element.textContent = text;
  }

  // One glyph's card: its classes, side colours, symbol and name, each set
  // only where it differs (a style or class write makes the card laid out
  // again).
  function fillGlyphCard(card, glyph, selected) {
    var className = "glyph-card" + (glyph.left ? " has-lsb" : "") + (glyph.right ? " has-rsb" : "") + (selected ? " selected" : "");
    if (card.className !== className) card.className = className;
    setCardStyle(card, "--lsb-color", groupColor("left", glyph.left));
    setCardStyle(card, "--rsb-color", groupColor("right", glyph.right));
    setCardText(card.firstElementChild, glyphCardSymbol(glyph));
    setCardText(card.lastElementChild, glyph.name);
  }

  function renderGlyphBrowser() {
    var list = document.getElementById("glyph-list");
    var records = groupRecords();
    var query = groupSearchText("group-search");
    var selected = new Set(state.selectedGroupGlyphs || []);
    var visible = records.filter(function (glyph) {
      return glyph && glyph.name && (!query || glyph.name.indexOf(query) >= 0 ||
        (!!glyph.character && glyph.character.indexOf(query) >= 0));
    });
    visibleGroupGlyphNames = visible.map(function (glyph) { return glyph.name; });
    var kept = list ? glyphCardsInPlace(list, visibleGroupGlyphNames) : null;
    if (kept) {
      // The same glyphs in the same order (a group commit, a selection):
      // the cards are brought up to date where they differ, so the browser
      // is not built and laid out again.
      visible.forEach(function (glyph, index) {
        fillGlyphCard(kept[index], glyph, selected.has(glyph.name));
      });
    } else if (list) {
      var fragment = document.createDocumentFragment();
      visible.forEach(function (glyph) {
        var card = document.createElement("div");
        card.className = "glyph-card";
        card.tabIndex = 0;
        card.draggable = true;
        card.dataset.glyph = glyph.name;
        var symbol = document.createElement("span");
        symbol.className = "glyph-card-symbol";
        var label = document.createElement("span");
        label.className = "glyph-card-name";
        card.appendChild(symbol);
        card.appendChild(label);
        fillGlyphCard(card, glyph, selected.has(glyph.name));
        fragment.appendChild(card);
      });
      list.textContent = "";
      list.appendChild(fragment);
    }
    var lsb = 0;
    var rsb = 0;
    records.forEach(function (glyph) {
      if (glyph && glyph.left) lsb++;
      if (glyph && glyph.right) rsb++;
    });
    showGroupSummary((state.groupMessage ? state.groupMessage + " · " : "") + records.length + " glyphs · " + lsb +
      " LSB assignments · " + rsb + " RSB assignments");
    renderGroupDirectory();
  }

  function markSelectedGlyphCards() {
    var selected = new Set(state.selectedGroupGlyphs || []);
    var list = document.getElementById("glyph-list");
    if (!list) return;
    Array.prototype.forEach.call(list.querySelectorAll(".glyph-card"), function (card) {
      card.classList.toggle("selected", selected.has(card.dataset.glyph));
    });
  }

  function clickGlyphCard(name, event) {
    var command = !!(event && (event.ctrlKey || event.metaKey));
    var selected = Array.isArray(state.selectedGroupGlyphs) ? state.selectedGroupGlyphs.slice() : [];
    var anchor = visibleGroupGlyphNames.indexOf(state.groupSelectionAnchor);
    var at = visibleGroupGlyphNames.indexOf(name);
    if (event && event.shiftKey && anchor >= 0 && at >= 0) {
      var range = visibleGroupGlyphNames.slice(Math.min(anchor, at), Math.max(anchor, at) + 1);
      state.selectedGroupGlyphs = command
        ? selected.concat(range.filter(function (item) { return selected.indexOf(item) < 0; })) : range;
    } else if (command) {
      var index = selected.indexOf(name);
      if (index >= 0) selected.splice(index, 1); else selected.push(name);
      state.selectedGroupGlyphs = selected;
      state.groupSelectionAnchor = name;
    } else {
      state.selectedGroupGlyphs = [name];
      state.groupSelectionAnchor = name;
    }
    markSelectedGlyphCards();
  }

  function startGlyphCardDrag(name, event) {
    if ((state.selectedGroupGlyphs || []).indexOf(name) < 0) {
      state.selectedGroupGlyphs = [name];
      state.groupSelectionAnchor = name;
      markSelectedGlyphCards();
    }
    var names = state.selectedGroupGlyphs.slice();
    if (event.dataTransfer) {
      event.dataTransfer.setData(GROUP_GLYPHS_TYPE, JSON.stringify(names));
      event.dataTransfer.setData("text/plain", names.join("\n"));
      event.dataTransfer.effectAllowed = "copy";
    }
  }

  // The names a drop on the members carries.
  function droppedGlyphNames(transfer) {
    if (!transfer) return [];
    try {
      var list = JSON.parse(transfer.getData(GROUP_GLYPHS_TYPE) || "null");
      if (Array.isArray(list) && list.length) return list.map(function (item) { return String(item); });
    } catch (error) {
      // Falls back to the text lines.
    }
    return String(transfer.getData("text/plain") || "").split(/\r?\n/).map(function (line) {
      return line.trim();
    }).filter(Boolean);
  }

  // ---- Members, stack and directory ----

  function groupKeyGlyph(name, members) {
    return name && namedGroupKing(name) && members.indexOf(name) >= 0 ? name : "";
  }

  function renderGroupMembers() {
    var box = document.getElementById("group-members");
    var zone = document.getElementById("group-drop");
    var members = Array.isArray(state.groupMembers) ? state.groupMembers : [];
    var name = currentGroupName();
    var color = groupColor(checkedGroupSide(), name || "new-group");
    var king = groupKeyGlyph(name, members);
    var lookup = currentGlyphLookup().byName;
    if (box) {
      box.textContent = "";
      members.forEach(function (member, index) {
        var glyph = lookup[member];
        var button = document.createElement("button");
        button.type = "button";
        button.className = "group-member";
        button.dataset.index = String(index);
        button.dataset.glyph = member;
        button.style.setProperty("--group-color", color);
        var symbol = document.createElement("span");
        symbol.className = "group-member-symbol";
        symbol.textContent = glyph ? glyphCardSymbol(glyph) : "·";
        var label = document.createElement("span");
        label.className = "group-member-name";
        label.textContent = member;
        button.appendChild(symbol);
        button.appendChild(label);
        if (member === king) {
          button.classList.add("key-glyph");
          button.draggable = false;
          var badge = document.createElement("span");
          badge.className = "group-member-key";
          badge.textContent = "Key glyph";
          button.appendChild(badge);
        } else {
          button.draggable = true;
          var remove = document.createElement("span");
          remove.className = "group-member-remove";
          remove.textContent = "×";
          button.appendChild(remove);
        }
        box.appendChild(button);
      });
    }
    if (zone) zone.scrollTop = zone.scrollHeight;
    var stack = document.getElementById("group-stack-panel");
    if (stack && !stack.hidden) renderGroupStack();
    updateDeleteGroupButton();
  }

  // A change of the members keeps the drop zone where the designer left it.
  function changeGroupMembers(change) {
    var zone = document.getElementById("group-drop");
    var scroll = zone ? zone.scrollTop : 0;
    change(state.groupMembers);
    rememberCurrentGroupOrder();
    renderGroupMembers();
    if (zone) zone.scrollTop = scroll;
  }

  function removeGroupMember(index) {
    var members = state.groupMembers || [];
    if (index < 0 || index >= members.length || members[index] === groupKeyGlyph(currentGroupName(), members)) return;
    changeGroupMembers(function (list) { list.splice(index, 1); });
  }

  // Moves member `from` before the member at `to`, or after it; never
  // before the key glyph.
  function moveGroupMember(from, to, after) {
    var members = state.groupMembers || [];
    var king = groupKeyGlyph(currentGroupName(), members);
    if (from < 0 || from >= members.length || to < 0 || to >= members.length || from === to) return;
    if (members[from] === king) return;
    if (members[to] === king) after = true;
    changeGroupMembers(function (list) {
      var moved = list.splice(from, 1)[0];
      var target = to > from ? to - 1 : to;
      list.splice(after ? target + 1 : target, 0, moved);
    });
  }

  function stackLayerMetrics(layers, members) {
    var style = window.getComputedStyle(layers);
    var size = parseFloat(style.fontSize);
    if (!isFinite(size) || size <= 0) size = 160;
    var ascent = 0;
    var descent = 0;
    var context = null;
    try {
      context = document.createElement("canvas").getContext("2d");
    } catch (error) {
      context = null;
    }
    if (context) context.font = size + "px " + (style.fontFamily || "sans-serif");
    members.forEach(function (symbol) {
      var measure = context ? context.measureText(symbol) : null;
      var up = measure && isFinite(measure.actualBoundingBoxAscent) ? measure.actualBoundingBoxAscent : size * 0.75;
      var down = measure && isFinite(measure.actualBoundingBoxDescent) ? measure.actualBoundingBoxDescent : size * 0.25;
      ascent = Math.max(ascent, up);
      descent = Math.max(descent, down);
    });
    return { ascent: ascent, descent: descent };
  }

  function placeGroupStack() {
    var layers = document.getElementById("group-stack-layers");
    if (!layers) return;
    var reference = layers.querySelector(".group-stack-reference");
    if (!reference) return;
    var symbols = Array.prototype.map.call(layers.children, function (layer) { return layer.textContent; });
    var metrics = stackLayerMetrics(layers, symbols);
    var height = layers.clientHeight || 0;
    layers.style.setProperty("--stack-anchor-offset", (reference.getBoundingClientRect().width / 2) + "px");
    layers.style.setProperty("--stack-baseline-bottom",
      Math.max(0, height - (height / 2 + (metrics.ascent - metrics.descent) / 2)) + "px");
  }

  function renderGroupStack() {
    var preview = document.getElementById("group-stack-preview");
    var layers = document.getElementById("group-stack-layers");
    var members = Array.isArray(state.groupMembers) ? state.groupMembers : [];
    if (!layers) return;
    layers.textContent = "";
    if (!members.length) {
      if (preview) preview.textContent = "Add glyphs to compare their shapes.";
      return;
    }
    if (preview) preview.textContent = "";
    var name = currentGroupName();
    var reference = groupKeyGlyph(name, members) || members[0];
    var color = groupColor(checkedGroupSide(), name || "new-group");
    var lookup = currentGlyphLookup().byName;
    members.forEach(function (member) {
      var layer = document.createElement("span");
      layer.className = "group-stack-layer" + (member === reference ? " group-stack-reference" : "");
      layer.style.color = color;
      layer.textContent = lookup[member] ? glyphCardSymbol(lookup[member]) : "·";
      layers.appendChild(layer);
    });
    setTimeout(placeGroupStack, 0);
    if (document.fonts && document.fonts.ready) document.fonts.ready.then(placeGroupStack, function () {});
  }

  function groupsInUse() {
    var seen = Object.create(null);
    var list = [];
    groupRecords().forEach(function (glyph) {
      if (!glyph) return;
      ["left", "right"].forEach(function (side) {
        var name = glyph[side];
        if (!name || seen[side + "\u0000" + name]) return;
        seen[side + "\u0000" + name] = true;
        list.push({ side: side, name: name });
      });
    });
    return list;
  }

  function renderGroupDirectory() {
    var list = document.getElementById("group-list");
    var title = document.getElementById("group-list-title");
    var groups = groupsInUse();
    groups.sort(function (a, b) { return a.name.localeCompare(b.name) || a.side.localeCompare(b.side); });
    if (title) title.textContent = "List Groups (" + groups.length + ")";
    if (!list) return;
    var query = groupSearchText("group-list-search");
    var editedName = currentGroupName();
    var editedSide = checkedGroupSide();
    var fragment = document.createDocumentFragment();
    groups.forEach(function (group) {
      var label = groupPanelLabel(group.side, group.name);
      if (query && group.name.indexOf(query) < 0 && label.indexOf(query) < 0) return;
      var button = document.createElement("button");
      button.type = "button";
      button.className = "group-list-entry";
      button.dataset.side = group.side;
      button.dataset.name = group.name;
      button.textContent = label;
      button.style.borderLeft = "10px solid " + groupColor(group.side, group.name);
      if (group.name === editedName && group.side === editedSide) button.classList.add("active");
      fragment.appendChild(button);
    });
    list.textContent = "";
    list.appendChild(fragment);
  }

  function groupDirectoryKey(event) {
    if (event.key !== "ArrowUp" && event.key !== "ArrowDown") return;
    var list = document.getElementById("group-list");
    var buttons = list ? Array.prototype.slice.call(list.querySelectorAll("button")) : [];
    if (!buttons.length) return;
    event.preventDefault();
    var at = buttons.indexOf(document.activeElement);
    if (at < 0) at = buttons.findIndex(function (button) { return button.classList.contains("active"); });
    var next = event.key === "ArrowUp" ? (at < 0 ? buttons.length - 1 : Math.max(0, at - 1))
      : Math.min(buttons.length - 1, at + 1);
    var side = buttons[next].dataset.side;
    var name = buttons[next].dataset.name;
    showGroupInPanel(side, name);
    var shown = Array.prototype.find.call(list.querySelectorAll("button"), function (button) {
      return button.dataset.side === side && button.dataset.name === name;
    });
    if (shown) {
      shown.focus();
      if (typeof shown.scrollIntoView === "function") shown.scrollIntoView({ block: "nearest" });
    }
  }

  function updateDeleteGroupButton() {
    var button = document.getElementById("delete-group");
    if (button) button.disabled = !groupExistsOnSide(checkedGroupSide(), currentGroupName());
  }

  // ---- Groups JSON file ----

  var GROUPS_FILE_FORMAT = "Tessolume kerning groups";
  var GROUPS_FILE_INCOMPATIBLE = "This is not a compatible Tessolume groups file.";

  function groupJsonPayload() {
    var assignments = {};
    groupRecords().forEach(function (glyph) {
      if (!glyph || !glyph.name || (!glyph.left && !glyph.right) || hasOwn(assignments, glyph.name)) return;
      assignments[glyph.name] = { left: glyph.left || "", right: glyph.right || "" };
    });
    return {
      format: GROUPS_FILE_FORMAT,
      version: 1,
      source: String(state.sourceName || ""),
      exportedAt: new Date().toISOString(),
      assignments: assignments,
      groupOrders: state.groupOrders
    };
  }

  function groupsJsonFileName(sourceName) {
    var stem = String(sourceName || "font").replace(/\.(?:glyphs|ufo\.zip|ufo|otf|ttf)$/i, "");
    return stem.replace(/[^A-Za-z0-9._-]+/g, "-") + "-kerning-groups.json";
  }

  function saveGroupsAsJson() {
    if (!groupRecords().length) {
      alert("Load a font before saving its kerning groups.");
      return Promise.resolve(false);
    }
    var contents = JSON.stringify(groupJsonPayload(), null, 2) + "\n";
    return Promise.resolve()
      .then(function () { return window.TL_SAVE_JSON_FILE(groupsJsonFileName(state.sourceName), contents); })
      .then(function (written) { return written === true; }, function (error) {
        alert(errorMessage(error));
        return false;
      });
  }

  function loadGroupsFromJson(file) {
    if (!groupRecords().length) {
      alert("Load a font before loading kerning groups.");
      return Promise.resolve(false);
    }
    var fileName = file && file.name ? String(file.name) : "";
    var parsed;
    var matching;
    return Promise.resolve(file.text())
      .then(function (text) {
        try {
          parsed = JSON.parse(text);
        } catch (error) {
          throw new Error("The selected file is not valid JSON.");
        }
        if (!isPlainRecord(parsed) || parsed.format !== GROUPS_FILE_FORMAT || parsed.version !== 1 ||
            !isPlainRecord(parsed.assignments)) {
          throw new Error(GROUPS_FILE_INCOMPATIBLE);
        }
        var names = new Set(groupRecords().map(function (glyph) { return glyph && glyph.name; }));
        matching = Object.keys(parsed.assignments).filter(function (name) { return names.has(name); });
        if (!matching.length) throw new Error("The JSON file contains no glyphs from the current font.");
        var question = "Replace the current LSB and RSB groups with " + matching.length +
          " glyph assignments from “" + fileName + "”?\n\nExisting kerning pairs may be consolidated using their key glyph values.";
        if (typeof window.TL_CONFIRM === "function") return window.TL_CONFIRM(question, "Load groups", "Load JSON groups");
        return window.confirm(question);
      })
      .then(function (confirmed) {
        if (confirmed !== true) return false;
        return applyLoadedGroups(parsed, matching.length).then(function () { return true; });
      })
      .catch(function (error) {
        alert(errorMessage(error) || "The JSON groups could not be loaded.");
        return false;
      });
  }

  function applyLoadedGroups(file, count) {
    var names = new Set();
    groupRecords().forEach(function (glyph) {
      if (!glyph || !glyph.name) return;
      names.add(glyph.name);
      var entry = hasOwn(file.assignments, glyph.name) ? file.assignments[glyph.name] : null;
      glyph.left = entry && typeof entry.left === "string" ? entry.left : "";
      glyph.right = entry && typeof entry.right === "string" ? entry.right : "";
    });
    var orders = {};
    if (isPlainRecord(file.groupOrders)) {
      Object.keys(file.groupOrders).forEach(function (key) {
        var list = file.groupOrders[key];
        if (Array.isArray(list)) orders[key] = list.filter(function (name) { return names.has(name); });
      });
    }
    state.groupOrders = orders;
    persistGroupOrders();
    state.groupMembers = [];
    state.selectedGroupGlyphs = [];
    var field = document.getElementById("group-name");
    if (field) field.value = "";
    state.groupMessage = count + " glyph group assignments loaded from JSON";
    if (!commitGroupChanges(true)) return Promise.reject(new Error("The groups could not be written to the working copy."));
    renderGroupMembers();
    renderGroupDirectory();
    document.dispatchEvent(new CustomEvent("tl-font-debug", { detail: "GROUP JSON LOADED · " + count + " matching glyphs" }));
    return Promise.resolve()
      .then(function () {
        if (typeof window.TL_SAVE_LOCAL_PROJECT === "function") {
          return window.TL_SAVE_LOCAL_PROJECT(state.workingCopy, state.sourceName, window.TL_LOCAL_PROJECT_ID || null);
        }
      })
      .then(function () { return flushKerningSession(); });
  }

  function bindGroupsJsonButtons() {
    var save = document.getElementById("save-json-groups");
    var load = document.getElementById("load-json-groups");
    if (save) save.addEventListener("click", function () { saveGroupsAsJson(); });
    if (load) load.addEventListener("click", function () {
      Promise.resolve()
        .then(function () { return window.TL_LOAD_JSON_FILE(); })
        .then(function (text) {
          if (text === null || text === undefined) return null;
          return loadGroupsFromJson(new File([String(text)], "selected JSON file", { type: "application/json" }));
        }, function (error) {
          alert(errorMessage(error));
        });
    });
  }
