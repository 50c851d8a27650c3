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
