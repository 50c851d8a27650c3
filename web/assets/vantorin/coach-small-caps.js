  // ---- The small-caps transfer ----
  // Kerning of capitals (and of lower case, punctuation and symbols set
  // against capitals) copied to the font's small caps.

  var smallCapsTransferSuffixes = [".sc", ".smcp", ".SC", ".SMCP"];
  var SMALL_CAPS_TRANSFER_NOT_POSITIVE = "Enter a scale percentage greater than zero.";
  var smallCapsTransferIndexCache = { source: null, length: -1, index: null };

  // Every glyph by name, by character (the first in font order) and by the
  // group it has on each side (the first in font order).
  function smallCapsTransferGlyphIndex() {
    var data = isArray(state.glyphData) ? state.glyphData : [];
    var cache = smallCapsTransferIndexCache;
    if (cache.index && cache.source === state.glyphData && cache.length === data.length) return cache.index;
    var index = { byName: new Map(), byCharacter: new Map(), byLeftGroup: new Map(), byRightGroup: new Map() };
    function enter(map, key, glyph) {
      if (key !== undefined && key !== null && key !== "" && !map.has(String(key))) map.set(String(key), glyph);
    }
    data.forEach(function (glyph) {
      if (!glyph) return;
      enter(index.byName, glyph.name, glyph);
      enter(index.byCharacter, glyph.character, glyph);
      enter(index.byLeftGroup, glyph.left, glyph);
      enter(index.byRightGroup, glyph.right, glyph);
    });
    smallCapsTransferIndexCache = { source: state.glyphData, length: data.length, index: index };
    return index;
  }

  // side: the token's position in the pair, "left" or "right".
  function smallCapsTransferSourceGlyph(token, side) {
    var text = tokenText(token);
    var index = smallCapsTransferGlyphIndex();
    var group = recordTokenGroup(text);
    if (!group) return index.byName.get(text) || glyphForPairToken(text) || null;
    var named = index.byName.get(group.name);
    if (named) return named;
    // "@MMK_L_g" (left position) means the right-side group g.
    var members = group.side === "right" ? index.byRightGroup : index.byLeftGroup;
    return members.get(group.name) || null;
  }

  function hasSmallCapsSuffix(name) {
    return smallCapsTransferSuffixes.some(function (suffix) {
      return name.length > suffix.length && name.slice(-suffix.length) === suffix;
    });
  }

  function smallCapsTransferGlyphKind(glyph) {
    if (!glyph) return "";
    var name = tokenText(glyph.name);
    if (hasSmallCapsSuffix(name)) return "";
    var character = glyph.character ? Array.from(String(glyph.character))[0] : "";
    if (character) {
      if (/^[\p{Lu}\p{Lt}]$/u.test(character)) return "uppercase";
      if (/^\p{Ll}$/u.test(character)) return "lowercase";
      if (/^\p{P}$/u.test(character)) return "punctuation";
      if (/^\p{S}$/u.test(character)) return "symbols";
    }
    var first = name.charAt(0);
    if (first >= "A" && first <= "Z") return "uppercase";
    if (first >= "a" && first <= "z") return "lowercase";
    return "";
  }

  // The small cap of a glyph: bases (for a capital its lower-case glyph's
  // name, then its name with a lower-case first letter; always its own name
  // last) each with every suffix in order.
  function smallCapsTransferExistingGlyph(glyph, kind) {
    if (!glyph) return null;
    var index = smallCapsTransferGlyphIndex();
    var name = tokenText(glyph.name);
    var bases = [];
    if (kind === "uppercase") {
      var character = glyph.character ? String(glyph.character) : "";
      var lower = character ? character.toLowerCase() : "";
      var lowerGlyph = lower && lower !== character ? index.byCharacter.get(lower) : null;
      if (lowerGlyph && lowerGlyph.name) bases.push(String(lowerGlyph.name));
      if (name) bases.push(name.charAt(0).toLowerCase() + name.slice(1));
    }
    if (name) bases.push(name);
    for (var i = 0; i < bases.length; i++) {
      for (var j = 0; j < smallCapsTransferSuffixes.length; j++) {
        var found = index.byName.get(bases[i] + smallCapsTransferSuffixes[j]);
        if (found) return found;
      }
    }
    return null;
  }

  function smallCapsTransferDestinationToken(sourceToken, target, side) {
    if (!recordTokenGroup(tokenText(sourceToken))) return target.name;
    if (side === "left") return target.right ? "@MMK_L_" + target.right : target.name;
    return target.left ? "@MMK_R_" + target.left : target.name;
  }

  // options: {lowercase, punctuation, symbols} (capitals always transfer).
  function buildSmallCapsTransferPlan(entries, options, percentage) {
    var list = isArray(entries) ? entries : [];
    var chosen = options || {};
    var merged = new Map();
    list.forEach(function (entry) { if (entry) merged.set(pairKey(entry), entry); });
    var plan = { entries: [], transferred: 0, overwritten: 0, skipped: 0 };
    list.forEach(function (entry) {
      if (!entry) return;
      var leftGlyph = smallCapsTransferSourceGlyph(entry.left, "left");
      var rightGlyph = smallCapsTransferSourceGlyph(entry.right, "right");
      var leftKind = smallCapsTransferGlyphKind(leftGlyph);
      var rightKind = smallCapsTransferGlyphKind(rightGlyph);
      var mode = "";
      if (leftKind === "uppercase" && rightKind === "uppercase") mode = "uppercase";
      else if (leftKind === "uppercase") mode = rightKind;
      else if (rightKind === "uppercase") mode = leftKind;
      if (!mode || (mode !== "uppercase" && !chosen[mode])) return;
      var convertLeft = mode !== "lowercase" || leftKind === "lowercase";
      var convertRight = mode !== "lowercase" || rightKind === "lowercase";
      var leftTarget = convertLeft ? smallCapsTransferExistingGlyph(leftGlyph, leftKind) : null;
      var rightTarget = convertRight ? smallCapsTransferExistingGlyph(rightGlyph, rightKind) : null;
      if ((convertLeft && !leftTarget) || (convertRight && !rightTarget)) {
        plan.skipped++;
        return;
      }
      var left = convertLeft ? smallCapsTransferDestinationToken(entry.left, leftTarget, "left") : entry.left;
      var right = convertRight ? smallCapsTransferDestinationToken(entry.right, rightTarget, "right") : entry.right;
      var value = roundedScaledKerningValue(numericValue(entry.value) * percentage / 100);
      if (value === 0 || (left === entry.left && right === entry.right)) return;
      var record = { left: left, right: right, value: value, source: true };
      var key = pairKey(record);
      if (merged.has(key)) plan.overwritten++;
      merged.set(key, record);
      plan.transferred++;
    });
    plan.entries = Array.from(merged.values());
    return plan;
  }

  function smallCapsTransferChecked(id) {
    var box = document.getElementById(id);
    return !!(box && box.checked);
  }

  // Returns the feedback sentence.
  function applySmallCapsTransfer() {
    var field = document.getElementById("small-caps-transfer-scale");
    var text = field ? String(field.value).trim() : "";
    var percentage = text === "" ? NaN : Number(text);
    var feedback;
    if (!isFinite(percentage) || !(percentage > 0)) feedback = SMALL_CAPS_TRANSFER_NOT_POSITIVE;
    else {
      var plan = buildSmallCapsTransferPlan(liveKerningEntries(), {
        lowercase: smallCapsTransferChecked("small-caps-transfer-lowercase"),
        punctuation: smallCapsTransferChecked("small-caps-transfer-punctuation"),
        symbols: smallCapsTransferChecked("small-caps-transfer-symbols")
      }, percentage);
      if (!plan.transferred) {
        feedback = plan.skipped
          ? "No transferable pairs: " + plan.skipped + " matching pairs lack a Small Caps glyph."
          : "No matching kerning pairs were found.";
      } else {
        replaceLiveKerning(plan.entries);
        feedback = plan.transferred + " pairs transferred";
        if (plan.overwritten) feedback += " · " + plan.overwritten + " replaced";
        if (plan.skipped) feedback += " · " + plan.skipped + " missing Small Caps glyphs skipped";
      }
    }
    var output = document.getElementById("small-caps-transfer-feedback");
    if (output) output.textContent = feedback;
    return feedback;
  }

  // The section of Kerning Tools, added once.
  function initializeSmallCapsTransfer() {
    var dialog = document.getElementById("kerning-tools");
    if (!dialog || !document.getElementById("show-kerning-tools")) return;
    if (document.getElementById("small-caps-transfer-section")) return;
    var section = document.createElement("section");
    section.id = "small-caps-transfer-section";
    section.className = "kerning-tools-section";
    var heading = document.createElement("h4");
    heading.textContent = "Transfer kerning to small caps";
    section.appendChild(heading);
    [["uppercase", "Uppercase", true, true], ["lowercase", "Lowercase", true, false],
      ["punctuation", "Punctuation", true, false], ["symbols", "Symbols", true, false]].forEach(function (item) {
      var label = document.createElement("label");
      var box = document.createElement("input");
      box.type = "checkbox";
      box.id = "small-caps-transfer-" + item[0];
      box.checked = item[2];
      box.disabled = item[3];
      label.appendChild(box);
      label.appendChild(document.createTextNode(" " + item[1]));
      section.appendChild(label);
    });
    var scaleLabel = document.createElement("label");
    scaleLabel.appendChild(document.createTextNode("Scale "));
    var scale = document.createElement("input");
    scale.type = "number";
    scale.id = "small-caps-transfer-scale";
    scale.min = "0.1";
    scale.step = "1";
    scale.value = "100";
    scaleLabel.appendChild(scale);
    scaleLabel.appendChild(document.createTextNode(" %"));
    section.appendChild(scaleLabel);
    var apply = document.createElement("button");
    apply.type = "button";
    apply.id = "apply-small-caps-transfer";
    apply.textContent = "APPLY";
    apply.addEventListener("click", applySmallCapsTransfer);
    section.appendChild(apply);
    var feedback = document.createElement("p");
    feedback.id = "small-caps-transfer-feedback";
    feedback.setAttribute("aria-live", "polite");
    section.appendChild(feedback);
    dialog.appendChild(section);
  }
