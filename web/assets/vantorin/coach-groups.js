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

  // The glyph dictionaries of the "glyphs =" list: {start, end, text}.
  function glyphBlockRanges(text) {
    if (typeof text !== "string") return [];
    var at = text.indexOf("glyphs =");
    if (at < 0) return [];
    var open = text.indexOf("(", at);
    if (open < 0) return [];
    var ranges = [];
    walkGlyphsList(text, open, function (start, end) {
      ranges.push({ start: start, end: end, text: text.slice(start, end) });
    });
    return ranges;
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
