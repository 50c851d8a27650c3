  // ---- Feature parsing, pair generation and editor rendering ----

  // ---- Feature-resolved tokens ----

  function selectedFeatureMap() {
    var tag = state.selectedFeature;
    if (!tag || !hasOwn(state.featureSubstitutions, tag)) return null;
    var map = state.featureSubstitutions[tag];
    return map && typeof map === "object" ? map : null;
  }

  // The token the selected feature shows in place of this one.
  function resolveFeatureKerningToken(token) {
    var map = selectedFeatureMap();
    if (!map) return token;
    var glyph = glyphForPairToken(token);
    var source = glyph ? glyph.name : String(token === undefined || token === null ? "" : token);
    if (source === "__sequences" || !hasOwn(map, source)) return token;
    var substitute = map[source];
    if (typeof substitute !== "string" || !substitute) return token;
    var found = glyphForPairToken(substitute);
    return found ? found.name : substitute;
  }

  function resolveFeatureKerningPair(left, right) {
    return { left: resolveFeatureKerningToken(left), right: resolveFeatureKerningToken(right) };
  }

  // ---- Keys ----

  function tokenText(token) {
    if (typeof token === "string") return token;
    return token === undefined || token === null ? "" : "" + token;
  }

  function pairKey(pair) {
    return tokenText(pair && pair.left) + "\u0000" + tokenText(pair && pair.right);
  }

  function sampleKey(sample) {
    var text = sample && sample.text ? String(sample.text) : tokenText(sample && sample.beforeText) + tokenText(sample && sample.afterText);
    return pairKey(sample) + "\u0000" + text;
  }

  // Pairs whose sides fall in the same classes share one key: the left
  // glyph's right-side group, the right glyph's left-side group.
  function equivalentPairKey(pair) {
    var left = tokenText(pair && pair.left);
    var right = tokenText(pair && pair.right);
    return equivalenceKeyOfGlyphs(left, right, glyphForPairToken(left), glyphForPairToken(right));
  }

  function equivalenceKeyOfGlyphs(left, right, leftGlyph, rightGlyph) {
    var leftPart = leftGlyph && leftGlyph.right ? "@R:" + leftGlyph.right : "glyph:" + (leftGlyph ? leftGlyph.name : left);
    var rightPart = rightGlyph && rightGlyph.left ? "@L:" + rightGlyph.left : "glyph:" + (rightGlyph ? rightGlyph.name : right);
    return leftPart + "\u0000" + rightPart;
  }

  function canonicalKernKey(left, right) {
    return "equivalent\u0000" + equivalentPairKey({ left: left, right: right });
  }

  function storedKernKey(left, right) {
    return storedKernKeyOf(left, right, canonicalKernKey(left, right));
  }

  function storedKernKeyOf(left, right, canonical) {
    if (hasOwn(state.values, canonical)) return canonical;
    var legacy = tokenText(left) + tokenText(right);
    if (hasOwn(state.values, legacy)) return legacy;
    var known = knownPairsWithLegacyValues();
    var equivalence = null;
    for (var i = 0; i < known.length; i++) {
      var pair = known[i];
      var key = tokenText(pair.left) + tokenText(pair.right);
      if (!hasOwn(state.values, key)) continue;
      if (equivalence === null) equivalence = equivalentPairKey({ left: left, right: right });
      if (equivalentPairKey(pair) === equivalence) return key;
    }
    return canonical;
  }

  // The known pairs, in order, whose legacy key the value map held when it
  // was last looked at. Legacy keys only come with a map read from older
  // data (a new object); writes move them to canonical keys and never add
  // one, so a map's set only shrinks and a kept entry is checked again at
  // use. Without this every read of a pair without a value would walk the
  // whole known list.
  var legacyValuePairs = new WeakMap();

  function knownPairsWithLegacyValues() {
    var values = state.values;
    var known = isArray(state.knownKernPairs) ? state.knownKernPairs : [];
    if (!values || typeof values !== "object") return [];
    var cached = legacyValuePairs.get(values);
    if (cached && cached.known === known && cached.length === known.length) return cached.pairs;
    var pairs = known.filter(function (pair) {
      return pair && ownProperty.call(values, tokenText(pair.left) + tokenText(pair.right));
    });
    legacyValuePairs.set(values, { known: known, length: known.length, pairs: pairs });
    return pairs;
  }

  function moveStoredValue(from, to) {
    if (from === to || !hasOwn(state.values, from)) return;
    if (!hasOwn(state.values, to)) state.values[to] = state.values[from];
    delete state.values[from];
  }

  // The canonical key, after moving an older key's value there (an
  // existing canonical value wins). The pair's own legacy key is dropped
  // too when the canonical key already holds a value, so that it cannot
  // come back once the canonical value is removed.
  function storedKernKeyForWrite(left, right) {
    var canonical = canonicalKernKey(left, right);
    moveStoredValue(storedKernKey(left, right), canonical);
    moveStoredValue(tokenText(left) + tokenText(right), canonical);
    return canonical;
  }

  function numericValue(value) {
    var number = toNumber(value);
    return finiteNumber(number) ? number : 0;
  }

  // ---- Exceptions ----

  function isCompleteException(key) {
    return hasOwn(state.exceptions, key) && state.exceptions[key] === true && hasOwn(state.exceptionValues, key);
  }

  // The exception of a resolved pair: under its own tokens, then under its
  // glyph names.
  function exceptionValueForPair(left, right) {
    return exceptionOfGlyphs(left, right, glyphForPairToken(left), glyphForPairToken(right));
  }

  function exceptionOfGlyphs(left, right, leftGlyph, rightGlyph) {
    var key = tokenText(left) + "\u0000" + tokenText(right);
    if (isCompleteException(key)) return { found: true, key: key, value: numericValue(state.exceptionValues[key]) };
    if (leftGlyph || rightGlyph) {
      var named = pairKey({ left: leftGlyph ? leftGlyph.name : left, right: rightGlyph ? rightGlyph.name : right });
      if (isCompleteException(named)) return { found: true, key: named, value: numericValue(state.exceptionValues[named]) };
    }
    return { found: false, key: "", value: 0 };
  }

  // ---- Font kerning ----

  function currentSourceKerningLookup() {
    var records = Array.isArray(state.sourceKerning) ? state.sourceKerning : [];
    if (state.sourceKerningLookup && state.sourceKerningLookupSource === state.sourceKerning &&
        state.sourceKerningLookupLength === records.length) {
      return state.sourceKerningLookup;
    }
    var lookup = Object.create(null);
    for (var i = 0; i < records.length; i++) {
      var record = records[i];
      if (!record) continue;
      var key = pairKey(record);
      if (!(key in lookup)) lookup[key] = record;
    }
    state.sourceKerningLookup = lookup;
    state.sourceKerningLookupSource = state.sourceKerning;
    state.sourceKerningLookupLength = records.length;
    return lookup;
  }

  function sideGroupToken(glyph, side) {
    if (!glyph) return "";
    if (side === "left") return glyph.right ? "@MMK_L_" + glyph.right : "";
    return glyph.left ? "@MMK_R_" + glyph.left : "";
  }

  // The record tokens a pair token can be kerned under, in trying order,
  // each once.
  function sourceKerningTokens(token, side) {
    return kerningCandidates(tokenText(token), glyphForPairToken(token), side).tokens;
  }

  // Candidates with the score a record token equal to each one gets: 2 for
  // the token, the glyph's name or character, 1 for the group token.
  function kerningCandidates(text, glyph, side) {
    var tokens = [text];
    var scores = [2];
    if (glyph) {
      var name = glyph.name;
      var character = glyph.character;
      if (name && name !== text) { tokens.push(name); scores.push(2); }
      if (character && character !== text && character !== name) { tokens.push(character); scores.push(2); }
      var group = sideGroupToken(glyph, side);
      if (group && tokens.indexOf(group) < 0) { tokens.push(group); scores.push(1); }
    }
    return { tokens: tokens, scores: scores };
  }

  function sourceKerningMatchScore(entryToken, token, side) {
    var entry = tokenText(entryToken);
    var text = tokenText(token);
    if (entry === text) return 2;
    var glyph = glyphForPairToken(text);
    if (!glyph) return 0;
    if ((glyph.name && entry === glyph.name) || (glyph.character && entry === glyph.character)) return 2;
    var group = sideGroupToken(glyph, side);
    return group && entry === group ? 1 : 0;
  }

  // The best record for a pair (most exact on both sides; the first found
  // on a tie) with its key, or null. Deleted records are passed over. A
  // record found under a candidate's key has that candidate's tokens, so
  // its score is the candidates' (sourceKerningMatchScore gives the same).
  function bestSourceKerningRecord(left, right) {
    var l = tokenText(left);
    var r = tokenText(right);
    return bestRecordOfGlyphs(l, r, glyphForPairToken(l), glyphForPairToken(r));
  }

  function bestRecordOfGlyphs(left, right, leftGlyph, rightGlyph) {
    var lookup = currentSourceKerningLookup();
    var lefts = kerningCandidates(left, leftGlyph, "left");
    var rights = kerningCandidates(right, rightGlyph, "right");
    var deleted = state.deletedKerningRecords;
    var best = null;
    var bestScore = 0;
    var bestKey = "";
    for (var i = 0; i < lefts.tokens.length; i++) {
      for (var j = 0; j < rights.tokens.length; j++) {
        var key = lefts.tokens[i] + "\u0000" + rights.tokens[j];
        var record = lookup[key];
        if (!record) continue;
        if (hasOwn(deleted, key) && deleted[key]) continue;
        var score = lefts.scores[i] + rights.scores[j];
        if (!best || score > bestScore) {
          best = record;
          bestScore = score;
          bestKey = key;
        }
      }
    }
    return best ? { record: best, key: bestKey } : null;
  }

  function sourceKerningValueFor(left, right) {
    var best = bestSourceKerningRecord(left, right);
    return best ? numericValue(best.record.value) : 0;
  }

  // ---- Reading ----

  // The value of a pair in the reading order: exception, stored value,
  // font kerning. The glyphs of both sides are looked up once.
  function readKerningValue(left, right) {
    var pair = resolveFeatureKerningPair(left, right);
    var l = tokenText(pair.left);
    var r = tokenText(pair.right);
    var leftGlyph = glyphForPairToken(l);
    var rightGlyph = glyphForPairToken(r);
    var exception = exceptionOfGlyphs(l, r, leftGlyph, rightGlyph);
    if (exception.found) return exception.value;
    var canonical = "equivalent\u0000" + equivalenceKeyOfGlyphs(l, r, leftGlyph, rightGlyph);
    var key = storedKernKeyOf(l, r, canonical);
    if (hasOwn(state.values, key)) return numericValue(state.values[key]);
    var best = bestRecordOfGlyphs(l, r, leftGlyph, rightGlyph);
    return best ? numericValue(best.record.value) : 0;
  }

  function kernValueFor(left, right) {
    return readKerningValue(left, right);
  }

  function pairHasAssignedKerning(left, right) {
    return readKerningValue(left, right) !== 0;
  }

  // ---- Writing ----

  function writeKerningValue(left, right, value, beforeWrite) {
    var pair = resolveFeatureKerningPair(left, right);
    var amount = numericValue(value);
    var exception = exceptionValueForPair(pair.left, pair.right);
    if (exception.found) {
      if (typeof beforeWrite === "function") beforeWrite("exception", exception.key);
      if (amount === 0) {
        delete state.exceptions[exception.key];
        delete state.exceptionValues[exception.key];
      } else {
        state.exceptionValues[exception.key] = amount;
      }
      return pair;
    }
    var key = storedKernKeyForWrite(pair.left, pair.right);
    if (typeof beforeWrite === "function") beforeWrite("value", key);
    if (amount === 0) delete state.values[key];
    else state.values[key] = amount;
    return pair;
  }

  function equalSymmetricMatchScore(token, configured) {
    var text = tokenText(token);
    if (text === configured) return 2;
    var glyph = glyphForPairToken(text);
    if (glyph && (glyph.name === configured || (glyph.character && glyph.character === configured))) return 1;
    return 0;
  }

  // The pair that mirrors this one in an equal-symmetric triple: A/V of
  // A V A has V/A. A disabled triple wins a tie and then gives none.
  function equalSymmetricCounterpart(left, right) {
    if (state.equalSymmetricsEnabled === false) return null;
    var triples = Array.isArray(state.equalSymmetricTriples) ? state.equalSymmetricTriples : [];
    var best = null;
    for (var i = 0; i < triples.length; i++) {
      var entry = triples[i];
      var glyphs = entry && Array.isArray(entry.glyphs) ? entry.glyphs : null;
      if (!glyphs || glyphs.length !== 3) continue;
      var candidate = null;
      var forwardLeft = equalSymmetricMatchScore(left, glyphs[0]);
      var forwardRight = forwardLeft ? equalSymmetricMatchScore(right, glyphs[1]) : 0;
      if (forwardLeft && forwardRight) {
        candidate = { score: forwardLeft + forwardRight, pair: { left: glyphs[1], right: glyphs[2] } };
      } else {
        var reverseLeft = equalSymmetricMatchScore(left, glyphs[1]);
        var reverseRight = reverseLeft ? equalSymmetricMatchScore(right, glyphs[2]) : 0;
        if (reverseLeft && reverseRight) {
          candidate = { score: reverseLeft + reverseRight, pair: { left: glyphs[0], right: glyphs[1] } };
        }
      }
      if (!candidate) continue;
      candidate.enabled = entry.enabled !== false;
      if (!best || candidate.score > best.score || (candidate.score === best.score && !candidate.enabled)) best = candidate;
    }
    if (!best || !best.enabled) return null;
    return best.pair;
  }

  function setKerningValueWithSymmetry(left, right, value, beforeWrite) {
    var counterpart = equalSymmetricCounterpart(left, right);
    var written = writeKerningValue(left, right, value, beforeWrite);
    var pairs = [written];
    if (counterpart) {
      var resolved = resolveFeatureKerningPair(counterpart.left, counterpart.right);
      if (pairKey(resolved) !== pairKey(written)) {
        pairs.push(writeKerningValue(counterpart.left, counterpart.right, value, beforeWrite));
      }
    }
    rememberKernPairs(pairs);
    return pairs;
  }

  function writeEqualSymmetricCounterpart(left, right, value, beforeWrite) {
    var counterpart = equalSymmetricCounterpart(left, right);
    if (!counterpart) return null;
    var written = writeKerningValue(counterpart.left, counterpart.right, value, beforeWrite);
    rememberKernPairs([written]);
    return written;
  }

  function deleteKerningValueForPair(left, right, skipSymmetricPair) {
    if (!tokenText(left) || !tokenText(right)) return false;
    var pair = resolveFeatureKerningPair(left, right);
    rememberKernPairs([pair]);
    var exactKey = pairKey(pair);
    delete state.exceptions[exactKey];
    delete state.exceptionValues[exactKey];
    delete state.values[tokenText(pair.left) + tokenText(pair.right)];
    delete state.values[storedKernKey(pair.left, pair.right)];
    delete state.values[canonicalKernKey(pair.left, pair.right)];
    var best = bestSourceKerningRecord(pair.left, pair.right);
    if (best) state.deletedKerningRecords[best.key] = true;
    if (!skipSymmetricPair) {
      var counterpart = equalSymmetricCounterpart(left, right);
      if (counterpart) deleteKerningValueForPair(counterpart.left, counterpart.right, true);
    }
    state.activeKerningPair = { left: left, right: right };
    return true;
  }

  // Moves every legacy value of a known pair's class to its canonical key.
  function migrateKernValuesToCanonicalGroups() {
    var known = Array.isArray(state.knownKernPairs) ? state.knownKernPairs.slice() : [];
    known.forEach(function (pair) {
      if (!pair) return;
      var resolved = resolveFeatureKerningPair(pair.left, pair.right);
      storedKernKeyForWrite(resolved.left, resolved.right);
    });
  }

  // ---- Remembering pairs ----

  // The pair keys of the known list as rememberKernPairs last built it.
  // While state.knownKernPairs is still that list, pairs already known are
  // found without walking or copying it, so one write per Autokern result
  // stays linear in the results. A list replaced from elsewhere is built
  // again in full.
  var knownPairIndex = { list: null, length: -1, seen: null };

  function rememberKernPairs(pairs) {
    var known = state.knownKernPairs;
    var incoming = Array.isArray(pairs) ? pairs : [];
    var indexed = known === knownPairIndex.list && Array.isArray(known) && known.length === knownPairIndex.length;
    var seen = indexed ? knownPairIndex.seen : Object.create(null);
    var added = [];
    function add(pair) {
      if (!pair || !tokenText(pair.left) || !tokenText(pair.right)) return;
      var key = pairKey(pair);
      if (key in seen) return;
      seen[key] = true;
      added.push({ left: pair.left, right: pair.right });
    }
    if (!indexed) (Array.isArray(known) ? known : []).forEach(add);
    incoming.forEach(add);
    // Nothing new: the list stays as it is (the same pairs in the same
    // order as a rebuilt one).
    if (indexed && !added.length) return;
    // A new list object, never one changed in place: caches compare lists
    // by identity.
    var list = indexed ? known.concat(added) : added;
    state.knownKernPairs = list;
    knownPairIndex = { list: list, length: list.length, seen: seen };
  }

  function sampleText(sample) {
    if (!sample) return "";
    return sample.text ? String(sample.text) : tokenText(sample.beforeText) + tokenText(sample.afterText);
  }

  function pairsWithinSample(sample) {
    var characters = Array.from(sampleText(sample));
    var pairs = [];
    for (var i = 0; i + 1 < characters.length; i++) pairs.push({ left: characters[i], right: characters[i + 1] });
    return pairs;
  }

  function rememberKernSamples(samples) {
    var pairs = [];
    (Array.isArray(samples) ? samples : []).forEach(function (sample) {
      pairs = pairs.concat(pairsWithinSample(sample));
    });
    rememberKernPairs(pairs);
  }

  function sampleHasAssignedKerning(sample) {
    var pairs = pairsWithinSample(sample);
    if (!pairs.length && sample && tokenText(sample.left) && tokenText(sample.right)) {
      pairs = [{ left: sample.left, right: sample.right }];
    }
    return pairs.some(function (pair) { return pairHasAssignedKerning(pair.left, pair.right); });
  }

  function pairHidingGroupKey(pair) {
    var resolved = resolveFeatureKerningPair(pair && pair.left, pair && pair.right);
    var key = pairKey(resolved);
    if (hasOwn(state.exceptions, key) && state.exceptions[key]) return "exception:" + key;
    return "group:" + equivalentPairKey(resolved);
  }

  // ---- Feature tags and substitutions ----

  var FEATURE_TAG = /^[A-Za-z0-9]{4}$/;

  function setFeatureTags(tags) {
    var unique = [];
    (Array.isArray(tags) ? tags : []).forEach(function (tag) {
      if (typeof tag === "string" && FEATURE_TAG.test(tag) && unique.indexOf(tag) < 0) unique.push(tag);
    });
    unique.sort();
    state.featureTags = unique;
    var select = document.getElementById("font-feature");
    if (select) {
      select.textContent = "";
      select.appendChild(new Option("Select", ""));
      unique.forEach(function (tag) { select.appendChild(new Option(tag, tag)); });
      select.disabled = unique.length === 0;
    }
    setSelectedFeature(state.selectedFeature);
  }

  function setSelectedFeature(tag) {
    var chosen = typeof tag === "string" && state.featureTags.indexOf(tag) >= 0 ? tag : "";
    state.selectedFeature = chosen;
    var select = document.getElementById("font-feature");
    if (select) select.value = chosen;
    root.style.setProperty("--preview-features", chosen ? '"' + chosen + '" 1' : "normal");
  }

  var FEATURE_GLYPH_TOKEN = /^@?[A-Za-z0-9_.\-]+$/;

  // Glyph names of a list in feature code; "@" classes expanded when known.
  function featureGlyphList(value, classes) {
    var names = [];
    String(value === undefined || value === null ? "" : value).replace(/'/g, "").trim().split(/\s+/).forEach(function (token) {
      if (!token || !FEATURE_GLYPH_TOKEN.test(token)) return;
      if (token.charAt(0) !== "@") {
        names.push(token);
        return;
      }
      var name = token.slice(1);
      if (classes && hasOwn(classes, name) && Array.isArray(classes[name])) names = names.concat(classes[name]);
    });
    return names;
  }

  function mapFeatureGlyphs(map, sources, substitutes) {
    if (!sources.length || sources.length !== substitutes.length) return;
    sources.forEach(function (source, i) {
      if (source === "__proto__" || source === "__sequences") return;
      map[source] = substitutes[i];
    });
  }

  var FEATURE_NAME = "[A-Za-z0-9_.\\-]+";
  var LIGATURE_RULE = new RegExp("\\bsub\\s+((?:" + FEATURE_NAME + "\\s+)+" + FEATURE_NAME + "'?)\\s+by\\s+(" + FEATURE_NAME + ")\\s*;", "g");
  var SINGLE_RULE = new RegExp("\\bsub\\s+(@?" + FEATURE_NAME + ")'?\\s+by\\s+(@?" + FEATURE_NAME + ")\\s*;", "g");
  var BRACKETED_RULE = /\bsub\s+\[([^\]]*)\]'?\s+by\s+\[([^\]]*)\]\s*;/g;
  var CONTEXTUAL_RULE = /\bsub\s+(?:\[[^\]]*\]|[A-Za-z0-9_.]+)\s+\[([^\]]*)\]'\s+by\s+\[([^\]]*)\]\s*;/g;

  function featureRuleMatches(pattern, code) {
    var matches = [];
    var match;
    pattern.lastIndex = 0;
    while ((match = pattern.exec(code)) !== null) matches.push(match);
    return matches;
  }

  function addFeatureSubstitutionRules(map, code, classes) {
    var text = String(code === undefined || code === null ? "" : code);
    var sequences = hasOwn(map, "__sequences") && Array.isArray(map.__sequences) ? map.__sequences.slice() : [];
    featureRuleMatches(LIGATURE_RULE, text).forEach(function (match) {
      var from = featureGlyphList(match[1]);
      if (from.length >= 2) sequences.push({ from: from, to: match[2] });
    });
    sequences.sort(function (a, b) { return b.from.length - a.from.length; });
    map.__sequences = sequences;
    featureRuleMatches(SINGLE_RULE, text).forEach(function (match) {
      mapFeatureGlyphs(map, featureGlyphList(match[1], classes), featureGlyphList(match[2], classes));
    });
    featureRuleMatches(BRACKETED_RULE, text).forEach(function (match) {
      mapFeatureGlyphs(map, featureGlyphList(match[1], classes), featureGlyphList(match[2], classes));
    });
    featureRuleMatches(CONTEXTUAL_RULE, text).forEach(function (match) {
      mapFeatureGlyphs(map, featureGlyphList(match[1], classes), featureGlyphList(match[2], classes));
    });
    return map;
  }

  function unescapeGlyphsCode(code) {
    return String(code).replace(/\\012/g, "\n").replace(/\\015/g, "\r").replace(/\\011/g, "\t");
  }

  // The text from the first "features =" to the line that starts the glyphs.
  function glyphsFeatureText(text) {
    if (typeof text !== "string") return "";
    var at = text.indexOf("features =");
    if (at < 0) return "";
    var end = text.indexOf("\nglyphs =", at);
    return end < 0 ? text.slice(at) : text.slice(at, end + 1);
  }

  function glyphsFeatureBlocks(text) {
    return balancedBlocks(glyphsFeatureText(text), "features =").map(function (block) {
      return { tag: glyphsValue(block, "tag") || glyphsValue(block, "name"), code: glyphsValue(block, "code") };
    });
  }

  function glyphsFeatureClasses(text) {
    var classes = {};
    balancedBlocks(text, "classes =").forEach(function (block) {
      var name = glyphsValue(block, "name").replace(/^@/, "");
      if (!name || name === "__proto__") return;
      classes[name] = featureGlyphList(unescapeGlyphsCode(glyphsValue(block, "code")));
    });
    return classes;
  }

  function glyphsFeatureTags(text) {
    var tags = [];
    glyphsFeatureBlocks(text).forEach(function (feature) {
      if (FEATURE_TAG.test(feature.tag) && tags.indexOf(feature.tag) < 0) tags.push(feature.tag);
    });
    return tags;
  }

  function addFeatureMap(maps, tag, code, classes) {
    if (!hasOwn(maps, tag)) maps[tag] = {};
    addFeatureSubstitutionRules(maps[tag], code, classes);
  }

  function glyphsFeatureSubstitutions(text) {
    var classes = glyphsFeatureClasses(text);
    var maps = {};
    glyphsFeatureBlocks(text).forEach(function (feature) {
      if (!feature.tag || !feature.code || feature.tag === "__proto__") return;
      addFeatureMap(maps, feature.tag, unescapeGlyphsCode(feature.code), classes);
    });
    return maps;
  }

  function feaFeatureClasses(text) {
    var classes = {};
    featureRuleMatches(/@([A-Za-z0-9_.\-]+)\s*=\s*\[([^\]]*)\]\s*;/g, String(text || "")).forEach(function (match) {
      if (match[1] !== "__proto__") classes[match[1]] = featureGlyphList(match[2]);
    });
    return classes;
  }

  function feaFeatureSubstitutions(text) {
    var code = String(text || "");
    var classes = feaFeatureClasses(code);
    var maps = {};
    featureRuleMatches(/\bfeature\s+([A-Za-z0-9]{4})\s*\{([\s\S]*?)\}\s*\1\s*;/g, code).forEach(function (match) {
      addFeatureMap(maps, match[1], match[2], classes);
    });
    return maps;
  }

  // ---- Exclusion filters ----

  function excludeGroupKey(side, name) {
    return side + ":" + normalizedKerningGroupName(name);
  }

  // The list decides the position: only the name after the first ":" of a
  // key counts, and a key without a side is compared whole.
  function filterContainsGroup(filters, side, name) {
    var wanted = normalizedKerningGroupName(name);
    if (!wanted || !Array.isArray(filters)) return false;
    return filters.some(function (key) {
      var text = tokenText(key);
      var colon = text.indexOf(":");
      return normalizedKerningGroupName(colon < 0 ? text : text.slice(colon + 1)) === wanted;
    });
  }

  function excludeGroupLabel(key) {
    var text = tokenText(key);
    var colon = text.indexOf(":");
    var side = colon < 0 ? "" : text.slice(0, colon);
    var name = colon < 0 ? text : text.slice(colon + 1);
    return (side === "right" ? "@MMK_R_" : "@MMK_L_") + name;
  }

  function availableExcludeGroups(side) {
    var keys = [];
    var seen = Object.create(null);
    (Array.isArray(state.glyphData) ? state.glyphData : []).forEach(function (glyph) {
      var group = glyph && glyph[side];
      if (!group) return;
      var key = excludeGroupKey(side, group);
      if (key in seen) return;
      seen[key] = true;
      keys.push(key);
    });
    return keys.sort(function (a, b) { return excludeGroupLabel(a).localeCompare(excludeGroupLabel(b)); });
  }

  function pairIsExcluded(left, right) {
    var leftGlyph = glyphForPairToken(left);
    var rightGlyph = glyphForPairToken(right);
    if (leftGlyph && leftGlyph.right && filterContainsGroup(state.excludeFirstGroups, "right", leftGlyph.right)) return true;
    return !!(rightGlyph && rightGlyph.left && filterContainsGroup(state.excludeSecondGroups, "left", rightGlyph.left));
  }

  function kernExclusionGroup(token, position) {
    var text = tokenText(token);
    if (text.indexOf("@MMK_L_") === 0 || text.indexOf("@MMK_R_") === 0) return text.slice(7);
    var glyph = glyphForPairToken(text);
    if (!glyph) return "";
    return (position === "left" ? glyph.right : glyph.left) || "";
  }

  function pairIsKernExcluded(left, right) {
    var leftGroup = kernExclusionGroup(left, "left");
    var rightGroup = kernExclusionGroup(right, "right");
    if (leftGroup && filterContainsGroup(state.kernExcludeFirstGroups, "right", leftGroup)) return true;
    return !!(rightGroup && filterContainsGroup(state.kernExcludeSecondGroups, "left", rightGroup));
  }

  function exclusionTitle(count) {
    if (count === 0) return "No active exclusion filters";
    return count + (count === 1 ? " active exclusion filter" : " active exclusion filters");
  }

  function updateExcludeFilterButton() {
    [["open-exclude-filters", [state.excludeFirstGroups, state.excludeSecondGroups]],
      ["open-kern-filters", [state.kernExcludeFirstGroups, state.kernExcludeSecondGroups]]].forEach(function (entry) {
      var button = document.getElementById(entry[0]);
      if (!button) return;
      var count = entry[1].reduce(function (sum, list) { return sum + (Array.isArray(list) ? list.length : 0); }, 0);
      button.classList.toggle("active", count > 0);
      button.title = exclusionTitle(count);
    });
  }

  // ---- The exclusion dialog's columns ----

  function excludeColumnSide(position) {
    return position === "first" ? "right" : "left";
  }

  function activeExcludeGroups(position) {
    var engine = state.activeExcludeMode === "engine";
    var list = position === "first"
      ? (engine ? state.kernExcludeFirstGroups : state.excludeFirstGroups)
      : (engine ? state.kernExcludeSecondGroups : state.excludeSecondGroups);
    return Array.isArray(list) ? list : [];
  }

  function setActiveExcludeGroups(position, groups) {
    var engine = state.activeExcludeMode === "engine";
    if (position === "first") {
      if (engine) state.kernExcludeFirstGroups = groups;
      else state.excludeFirstGroups = groups;
    } else if (engine) {
      state.kernExcludeSecondGroups = groups;
    } else {
      state.excludeSecondGroups = groups;
    }
  }

  function excludeGroupButton(position, key, highlighted, kind) {
    var button = document.createElement("button");
    button.type = "button";
    button.className = "exclude-group" + (key === highlighted ? " selected" : "");
    button.textContent = excludeGroupLabel(key);
    button.dataset.key = key;
    var colon = key.indexOf(":");
    if (typeof groupColor === "function") {
      var color = groupColor(excludeColumnSide(position), normalizedKerningGroupName(colon < 0 ? key : key.slice(colon + 1)));
      if (color) button.style.borderLeftColor = color;
    }
    var selection = position + kind;
    button.addEventListener("click", function () {
      state.excludeUiSelection[selection] = key;
      renderExcludeColumn(position);
    });
    button.addEventListener("dblclick", function () {
      state.excludeUiSelection[selection] = key;
      if (kind === "Available") addExcludeGroup(position);
      else removeExcludeGroup(position);
    });
    button.addEventListener("contextmenu", function (event) {
      openExcludeGroupMenu(event, position, kind, key);
    });
    return button;
  }

  function renderExcludeColumn(position) {
    var side = excludeColumnSide(position);
    var search = document.getElementById("exclude-" + position + "-search");
    var query = search ? String(search.value || "").trim().toLocaleLowerCase() : "";
    var matches = function (key) {
      return !query || excludeGroupLabel(key).toLocaleLowerCase().indexOf(query) >= 0;
    };
    var active = activeExcludeGroups(position);
    var available = document.getElementById("exclude-" + position + "-available");
    var selected = document.getElementById("exclude-" + position + "-selected");
    if (available) {
      available.textContent = "";
      availableExcludeGroups(side).forEach(function (key) {
        if (active.indexOf(key) >= 0 || !matches(key)) return;
        available.appendChild(excludeGroupButton(position, key, state.excludeUiSelection[position + "Available"], "Available"));
      });
    }
    if (selected) {
      selected.textContent = "";
      active.forEach(function (key) {
        if (!matches(key)) return;
        selected.appendChild(excludeGroupButton(position, key, state.excludeUiSelection[position + "Selected"], "Selected"));
      });
    }
  }

  function renderExcludeFilters() {
    renderExcludeColumn("first");
    renderExcludeColumn("second");
    updateExcludeFilterButton();
  }

  function excludeFiltersChanged() {
    renderExcludeFilters();
    if (state.activeExcludeMode === "engine") {
      if (typeof persistKerningSession === "function") persistKerningSession();
    } else if (typeof generate === "function") {
      generate();
    }
  }

  function addExcludeGroup(position) {
    var key = state.excludeUiSelection[position + "Available"];
    if (!key) return;
    var active = activeExcludeGroups(position);
    if (active.indexOf(key) < 0) setActiveExcludeGroups(position, active.concat([key]));
    state.excludeUiSelection[position + "Available"] = "";
    state.excludeUiSelection[position + "Selected"] = key;
    excludeFiltersChanged();
  }

  function removeExcludeGroup(position) {
    var key = state.excludeUiSelection[position + "Selected"];
    if (!key) return;
    setActiveExcludeGroups(position, activeExcludeGroups(position).filter(function (entry) { return entry !== key; }));
    state.excludeUiSelection[position + "Selected"] = "";
    state.excludeUiSelection[position + "Available"] = key;
    excludeFiltersChanged();
  }

  // ---- The pair generator ----

  var PAIRS_DEBUG_LABEL = "[Tessolume pairs generator]";
  var HIDDEN_KERNED_MESSAGE = "All generated pairs already have kerning and are hidden by \u201cHide kerned pairs\u201d. " +
    "Disable it in App Settings to show them.";
  var EXCLUDED_MESSAGE = "These glyphs are excluded by the current filters.";

  function fieldValue(id) {
    var element = document.getElementById(id);
    return element ? String(element.value || "") : "";
  }

  function optionChecked(id) {
    var element = document.getElementById(id);
    return !!(element && element.checked);
  }

  function renderIfDefined() {
    if (typeof render === "function") render();
  }

  function persistIfDefined() {
    if (typeof persistKerningSession === "function") persistKerningSession();
  }

  function emitPairsDebug(phase, started, fields) {
    var select = document.getElementById("master");
    var payload = {
      phase: phase,
      elapsedMs: Date.now() - started,
      sourceName: state.sourceName || "",
      master: (select && select.value) || state.activeMasterId || ""
    };
    Object.keys(fields).forEach(function (key) { payload[key] = fields[key]; });
    document.dispatchEvent(new CustomEvent("tl-pairs-debug", { detail: payload }));
    console.info(PAIRS_DEBUG_LABEL, payload);
  }

  // The key glyph's character of the token's group on one side (side "left":
  // the glyph's right-side group), or the token.
  function groupKingToken(token, side) {
    var glyph = glyphForPairToken(resolveFeatureKerningToken(token)) || glyphForPairToken(token);
    if (!glyph) return token;
    var group = side === "left" ? glyph.right : glyph.left;
    var king = group ? currentGlyphLookup().byName[group] : null;
    return king && king.character ? king.character : token;
  }

  var SMALL_CAP_SUFFIX = /\.(sc|smcp|c2sc)(?=\.|$)/i;
  var UPPER_CASE_OR_NUMBER = /[\p{Lu}\p{Lt}\p{N}]/u;

  // The context text in the case of the token's glyph, written with the
  // glyph's suffix where the font has such variants.
  function contextualReference(token, reference) {
    var text = tokenText(reference);
    var glyph = glyphForPairToken(resolveFeatureKerningToken(token)) || glyphForPairToken(token);
    var name = glyph && glyph.name ? String(glyph.name) : "";
    var dot = name.indexOf(".");
    var suffix = dot >= 0 ? name.slice(dot) : "";
    var baseName = dot >= 0 ? name.slice(0, dot) : name;
    var byName = currentGlyphLookup().byName;
    var base = baseName ? byName[baseName] : null;
    var baseCharacter = (base && base.character) || (glyph && glyph.character) || tokenText(token);
    var smallCap = SMALL_CAP_SUFFIX.test(suffix);
    var cased = !smallCap && UPPER_CASE_OR_NUMBER.test(baseCharacter) ? text.toLocaleUpperCase() : text.toLocaleLowerCase();
    if (!suffix) return cased;
    return Array.from(cased).map(function (character) {
      var own = glyphForPairToken(character);
      if (!own || !own.name) return character;
      var names = smallCap
        ? [own.name.toLowerCase() + suffix, own.name + suffix, own.name.toUpperCase() + suffix]
        : [own.name + suffix];
      for (var i = 0; i < names.length; i++) {
        var variant = byName[names[i]];
        if (variant && variant.character) return variant.character;
      }
      return character;
    }).join("");
  }

  // The context fields as they are now; contexts adapted to a token are
  // kept for the run of one generation.
  function currentPairContext() {
    return {
      prefix: fieldValue("prepend"),
      suffix: fieldValue("append"),
      contextual: optionChecked("contextual-suffixes"),
      prefixes: new Map(),
      suffixes: new Map()
    };
  }

  function adaptedContext(cache, token, reference) {
    var key = tokenText(token);
    if (!cache.has(key)) cache.set(key, contextualReference(token, reference));
    return cache.get(key);
  }

  function pairWithContext(pair) {
    return pairInContext(pair, currentPairContext());
  }

  function pairInContext(pair, context) {
    var copy = Object.assign({}, pair);
    if (pair && pair.freeText) return copy;
    var left = pair ? pair.left : "";
    var right = pair ? pair.right : "";
    var prefix = "";
    var suffix = "";
    if (!pairTokenUsesRtlScript(left) && !pairTokenUsesRtlScript(right)) {
      prefix = context.prefix;
      suffix = context.suffix;
      if (context.contextual) {
        prefix = adaptedContext(context.prefixes, left, prefix);
        suffix = adaptedContext(context.suffixes, right, suffix);
      }
    }
    var visibleLeft = tokenText(visiblePairToken(left));
    var visibleRight = tokenText(visiblePairToken(right));
    copy.beforeText = prefix + visibleLeft;
    copy.afterText = visibleRight + suffix;
    copy.text = prefix + visibleLeft + visibleRight + suffix;
    return copy;
  }

  function entryTokens(entries) {
    return entries.map(function (entry) { return entry.token; });
  }

  function unresolvedMessage(names) {
    return "Unknown glyph name" + (names.length > 1 ? "s" : "") + ": /" + names.join(", /");
  }

  // Rebuilds the preview samples from the three fields and the options.
  function generate() {
    var started = Date.now();
    var workspace = document.getElementById("workspace");
    if (workspace) workspace.classList.remove("editing");
    archiveKernSamples(state.pairs);
    state.prepend = fieldValue("prepend");
    state.append = fieldValue("append");
    state.unresolvedGlyphNames = [];
    var texts = { first: fieldValue("first"), glyphs: fieldValue("glyphs"), second: fieldValue("second") };
    var first = fieldEntries(texts.first, "first");
    var middle = fieldEntries(texts.glyphs, "glyphs");
    var second = fieldEntries(texts.second, "second");
    var unresolved = state.unresolvedGlyphNames.slice();
    emitPairsDebug("inputs-parsed", started, {
      fields: texts,
      tokens: { first: entryTokens(first), glyphs: entryTokens(middle), second: entryTokens(second) },
      unresolved: unresolved
    });
    if (unresolved.length) {
      state.pairs = [];
      state.hiddenPairs = {};
      state.activeKerningPair = null;
      state.selected = 0;
      state.emptyMessage = unresolvedMessage(unresolved);
      emitPairsDebug("aborted-unresolved-glyphs", started, { message: state.emptyMessage });
      renderIfDefined();
      persistIfDefined();
      return;
    }
    var mirror = optionChecked("make-mirror");
    var alternate = mirror && optionChecked("mirror-pairs-alternated");
    var reduce = optionChecked("one-per-group");
    var hideKerned = optionChecked("hide-kerned-pairs");
    var single = [];
    var forward = [];
    var reverse = [];
    var attempted = 0;
    var excluded = 0;
    var context = currentPairContext();

    // The middle glyph is reduced to its group's key glyph on its side.
    function generated(left, right, middleOnLeft) {
      var pair = { left: left, right: right };
      if (reduce) {
        if (middleOnLeft) pair.left = groupKingToken(left, "left");
        else pair.right = groupKingToken(right, "right");
      }
      return pairInContext(pair, context);
    }

    function add(left, right, isForward) {
      var primary = alternate ? single : (isForward ? forward : reverse);
      var mirrored = alternate ? single : (isForward ? reverse : forward);
      attempted++;
      if (pairIsExcluded(left, right)) excluded++;
      else primary.push(generated(left, right, !isForward));
      if (!mirror) return;
      attempted++;
      if (pairIsExcluded(right, left)) excluded++;
      else mirrored.push(generated(right, left, isForward));
    }

    middle.forEach(function (glyph) {
      first.forEach(function (entry) { add(entry.token, glyph.token, true); });
      second.forEach(function (entry) { add(glyph.token, entry.token, false); });
    });
    var raw = alternate ? single : forward.concat(reverse);
    var seen = Object.create(null);
    var pairs = [];
    var duplicates = 0;
    var hidden = 0;
    raw.forEach(function (pair) {
      var key = pairKey(pair);
      if (key in seen) { duplicates++; return; }
      seen[key] = true;
      if (hideKerned && pairHasAssignedKerning(pair.left, pair.right)) { hidden++; return; }
      pairs.push(pair);
    });
    state.pairs = pairs;
    if (!pairs.length && raw.length && hidden > 0) state.emptyMessage = HIDDEN_KERNED_MESSAGE;
    else if (!raw.length && attempted > 0 && excluded === attempted) state.emptyMessage = EXCLUDED_MESSAGE;
    else state.emptyMessage = "";
    emitPairsDebug("generation-complete", started, {
      options: { makeMirror: mirror, mirrorPairsAlternated: alternate, reduceGroups: reduce, hideKernedPairs: hideKerned },
      counts: { attempted: attempted, excluded: excluded, rawGenerated: raw.length, duplicates: duplicates,
        hiddenByKerning: hidden, visible: pairs.length },
      emptyMessage: state.emptyMessage,
      sample: pairs.slice(0, 12).map(function (pair) { return pair.left + "/" + pair.right; })
    });
    rememberKernSamples(pairs);
    state.hiddenPairs = {};
    state.activeKerningPair = null;
    state.selected = pairs.length ? Math.max(0, Math.min(Number(state.selected) || 0, pairs.length - 1)) : 0;
    renderIfDefined();
    persistIfDefined();
  }

  // ---- The glyphs field history ----

  var GLYPHS_HISTORY_KEY = "tessolume:glyphs-field-history:v1";
  var GLYPHS_HISTORY_LIMIT = 12;

  function storedGlyphsHistory() {
    var list = readStoredJson(GLYPHS_HISTORY_KEY);
    return Array.isArray(list) ? list.filter(function (entry) { return typeof entry === "string"; }) : [];
  }

  function rememberGlyphsEntry() {
    var value = fieldValue("glyphs").trim();
    if (!value) return;
    var list = [value].concat(storedGlyphsHistory().filter(function (entry) { return entry !== value; }))
      .slice(0, GLYPHS_HISTORY_LIMIT);
    writeStored(GLYPHS_HISTORY_KEY, JSON.stringify(list));
    renderGlyphsHistory();
  }

  function renderGlyphsHistory() {
    var list = document.getElementById("glyphs-history");
    if (!list) return;
    list.textContent = "";
    storedGlyphsHistory().forEach(function (entry) {
      var option = document.createElement("option");
      option.value = entry;
      list.appendChild(option);
    });
  }

  function previewShowsTestWords() {
    return (state.pairs || []).some(function (pair) { return pair && pair.testWordSet; }) ||
      String(state.emptyMessage || "").indexOf("All test words") === 0;
  }

  function bindPairGenerator() {
    function on(id, type, listener) {
      var element = document.getElementById(id);
      if (element) element.addEventListener(type, listener);
    }
    on("pair-form", "submit", function (event) {
      event.preventDefault();
      rememberGlyphsEntry();
      generate();
    });
    ["one-per-group", "make-mirror", "mirror-pairs-alternated", "contextual-suffixes"].forEach(function (id) {
      on(id, "change", function () { generate(); });
    });
    on("hide-kerned-pairs", "change", function () {
      if (previewShowsTestWords() && typeof applyTestWordSet === "function") applyTestWordSet(fieldValue("test-words-select"));
      else generate();
    });
    ["prepend", "append"].forEach(function (id) {
      on(id, "input", function () {
        if (!optionChecked("contextual-suffixes")) return;
        state.prepend = fieldValue("prepend");
        state.append = fieldValue("append");
        renderIfDefined();
      });
    });
    document.addEventListener("orlimetsettingschange", function (event) {
      var changed = event.detail && event.detail.changedSetting;
      if (changed === "whiteSpacesBetweenWords" || changed === "wordSpaceCount" || changed === "onePerGroup") renderIfDefined();
    });
    renderGlyphsHistory();
  }

  // ---- Preview rendering ----
  // The samples of state.pairs as one editable text in the grid. Kerning is a
  // left margin in em on the text after each kerned gap; value labels live in
  // shadow roots so that the editable text holds the glyph text alone.

  var EMPTY_PREVIEW_TEXT = "Load a font and generate a set of pairs to begin.";
  var ALL_HIDDEN_TEXT = "All pairs are hidden. Generate again or use Clear words to write a new text.";
  var FOCUS_PREVIEW_EMPTY_TEXT = "Focused text preview";
  var GREEK_TEST_SET = "Greek Test";

  function previewAppSettings() {
    var settings = window.OrlimetAppSettings;
    if (settings && typeof settings.get === "function") {
      try {
        var values = settings.get();
        if (values && typeof values === "object") return values;
      } catch (error) {
        return {};
      }
    }
    return {};
  }

  function previewWordSeparator(settings) {
    if (settings.whiteSpacesBetweenWords === false) return "";
    var count = Math.floor(toNumber(settings.wordSpaceCount));
    if (!count || !finiteNumber(count)) count = 3;
    return " ".repeat(Math.max(1, Math.min(10, count)));
  }

  function previewUnitsPerEm() {
    var upm = toNumber(state.upm);
    return upm > 0 && finiteNumber(upm) ? upm : 1000;
  }

  function kernEm(value) {
    return (value / previewUnitsPerEm()) + "em";
  }

  function setKernValueLabel(element, value) {
    if (!element) return;
    var shadow = element.shadowRoot || element.attachShadow({ mode: "open" });
    shadow.textContent = String(value);
  }

  function applyKerningOffset(element, value) {
    if (!element) return;
    var number = numericValue(value);
    element.setAttribute("data-kern", String(number));
    element.style.marginLeft = kernEm(number);
  }

  function setKernOverlap(element, value) {
    if (value < 0) element.style.setProperty("--kern-overlap-width", kernEm(-value));
  }

  // The text with the selected feature applied through preview characters.
  function featureDisplayText(text) {
    var source = text === undefined || text === null ? "" : String(text);
    var map = selectedFeatureMap();
    if (!map) return source;
    var characters = Array.from(source);
    var sequences = isArray(map.__sequences) ? map.__sequences : [];
    var names = new Array(characters.length);
    function nameAt(index) {
      if (names[index] === undefined) {
        var glyph = glyphForPairToken(characters[index]);
        names[index] = glyph ? glyph.name : null;
      }
      return names[index];
    }
    var out = "";
    var i = 0;
    while (i < characters.length) {
      var replaced = false;
      for (var s = 0; s < sequences.length && !replaced; s++) {
        var from = sequences[s] && sequences[s].from;
        if (!isArray(from) || !from.length || i + from.length > characters.length) continue;
        var matches = true;
        for (var k = 0; k < from.length && matches; k++) matches = nameAt(i + k) === from[k];
        if (!matches) continue;
        var ligature = glyphForPairToken(sequences[s].to);
        var shown = glyphPreviewCharacter(ligature);
        if (!shown) continue;
        out += shown;
        i += from.length;
        replaced = true;
      }
      if (replaced) continue;
      var resolved = glyphForPairToken(resolveFeatureKerningToken(characters[i]));
      out += glyphPreviewCharacter(resolved) || characters[i];
      i++;
    }
    return out;
  }

  function pairIsException(left, right) {
    return exceptionValueForPair(left, right).found;
  }

  function setPairAttributes(element, pair) {
    element.setAttribute("data-pair-left", pair.left);
    element.setAttribute("data-pair-right", pair.right);
  }

  function valueLabelSpan(value) {
    var label = document.createElement("span");
    label.className = "kern-value";
    setKernValueLabel(label, value);
    return label;
  }

  function contextBoundary(pair, value) {
    var boundary = document.createElement("span");
    boundary.className = "context-boundary";
    if (value < 0) boundary.classList.add("has-negative-kern");
    if (pairIsException(pair.left, pair.right)) boundary.classList.add("is-exception");
    boundary.setAttribute("contenteditable", "false");
    boundary.setAttribute("data-kern", String(value));
    setPairAttributes(boundary, pair);
    setKernOverlap(boundary, value);
    boundary.appendChild(valueLabelSpan(value));
    return boundary;
  }

  function contextRun(text, value) {
    var run = document.createElement("span");
    run.className = "context-char";
    if (value) applyKerningOffset(run, value);
    run.textContent = text;
    return run;
  }

  // Fills the container with drawn characters; the pair before the drawn
  // character i is read from the context text at offset + i - 1.
  function decorateKernedRuns(container, drawn, context, offset, continuous) {
    container.textContent = "";
    var fragment = document.createDocumentFragment();
    var runText = "";
    var runValue = 0;
    var runPair = null;
    var open = false;
    var closeAfterOne = false;
    function flush() {
      if (!open) return;
      var run = contextRun(runText, runValue);
      if (runPair) setPairAttributes(run, runPair);
      fragment.appendChild(run);
    }
    for (var i = 0; i < drawn.length; i++) {
      var value = 0;
      var pair = null;
      if (i > 0) {
        var at = offset + i - 1;
        if (at >= 0 && at + 1 < context.length) {
          pair = { left: context[at], right: context[at + 1] };
          value = kernValueFor(pair.left, pair.right);
        }
      }
      if (value) {
        flush();
        fragment.appendChild(contextBoundary(pair, value));
        runText = drawn[i];
        runValue = value;
        runPair = continuous ? pair : null;
        open = true;
        closeAfterOne = continuous;
      } else if (!open || closeAfterOne) {
        flush();
        runText = drawn[i];
        runValue = 0;
        runPair = null;
        open = true;
        closeAfterOne = false;
      } else {
        runText += drawn[i];
      }
    }
    flush();
    container.appendChild(fragment);
  }

  function decorateContextText(container, text, fullText, textOffset) {
    var drawn = Array.from(featureDisplayText(text));
    var context = Array.from(featureDisplayText(fullText === undefined || fullText === null ? text : fullText));
    decorateKernedRuns(container, drawn, context, textOffset || 0, false);
  }

  function decorateContinuousKerningText(container, text) {
    var featured = Array.from(featureDisplayText(text));
    decorateKernedRuns(container, featured, featured, 0, true);
  }

  function textOfSample(sample) {
    if (typeof sample.text === "string") return sample.text;
    return String(sample.beforeText || "") + String(sample.afterText || "");
  }

  // Greek Test samples become one continuous flow of words.
  function mergeGreekTestSamples() {
    var pairs = state.pairs;
    if (!pairs.length) return;
    for (var i = 0; i < pairs.length; i++) if (!pairs[i] || pairs[i].testWordSet !== GREEK_TEST_SET) return;
    if (pairs.length === 1 && pairs[0].singleSpaceFlow) return;
    var joined = pairs.map(textOfSample).join(" ").replace(/\s+/g, " ").trim();
    if (!joined) {
      state.pairs = [];
      return;
    }
    var characters = Array.from(joined);
    state.pairs = [{
      left: characters[0],
      right: characters[1] || "",
      beforeText: characters[0],
      afterText: characters.slice(1).join(""),
      text: joined,
      testWordSet: GREEK_TEST_SET,
      singleSpaceFlow: true
    }];
  }

  // The sample as drawn: generated pairs take the current context fields.
  // A pass over many samples hands in one `currentPairContext()`, so that the
  // fields are read and each token's adapted context is made once per pass.
  function drawnSample(sample, context) {
    var wrap = context ? context.contextual : optionChecked("contextual-suffixes");
    var drawn = wrap && !sample.testWordSet ? pairInContext(sample, context || currentPairContext()) : sample;
    var left = drawn.left === undefined || drawn.left === null ? "" : String(drawn.left);
    var right = drawn.right === undefined || drawn.right === null ? "" : String(drawn.right);
    var beforeText = typeof drawn.beforeText === "string" ? drawn.beforeText : state.prepend + left;
    var afterText = typeof drawn.afterText === "string" ? drawn.afterText : right + state.append;
    var text = typeof drawn.text === "string" ? drawn.text : beforeText + afterText;
    return { sample: drawn, left: left, right: right, beforeText: beforeText, afterText: afterText, text: text };
  }

  function centralPairOf(drawn) {
    var characters = Array.from(drawn.text);
    var b = Math.max(0, Array.from(drawn.beforeText).length - 1);
    if (b + 1 < characters.length) return { left: characters[b], right: characters[b + 1] };
    return { left: drawn.left, right: drawn.right };
  }

  function visiblePreviewSamples() {
    var visible = [];
    state.pairs.forEach(function (sample, index) {
      if (sample && !hasOwn(state.hiddenPairs, sampleKey(sample))) visible.push({ sample: sample, index: index });
    });
    return visible;
  }

  function lineBreaks(count) {
    var number = Math.floor(toNumber(count));
    return number > 0 && finiteNumber(number) ? "\n".repeat(number) : "";
  }

  function buildSampleElement(sample, index, context) {
    var drawn = drawnSample(sample, context);
    var featuredText = featureDisplayText(drawn.text);
    var crosses = !!selectedFeatureMap() &&
      featuredText !== featureDisplayText(drawn.beforeText) + featureDisplayText(drawn.afterText);
    var central = centralPairOf(drawn);
    var value = kernValueFor(central.left, central.right);
    var rtl = pairUsesRtlScript(central);
    var exception = pairIsException(central.left, central.right);

    var element = document.createElement("span");
    element.className = "pair";
    element.tabIndex = 0;
    element.setAttribute("spellcheck", "false");
    element.setAttribute("data-index", String(index));
    setPairAttributes(element, central);
    if (value < 0) element.classList.add("has-negative-kern");
    if (rtl) element.classList.add("rtl-pair");
    if (crosses) element.classList.add("feature-ligature-preview");
    if (sample.singleSpaceFlow) element.classList.add("test-word-space");
    if (index === state.selected) element.classList.add("selected");
    if (value !== 0) element.classList.add("has-kern");
    if (exception) element.classList.add("is-exception");
    if (rtl) element.setAttribute("dir", "rtl");
    setKernOverlap(element, value);

    var before = document.createElement("span");
    before.className = "pair-before";
    var after = document.createElement("span");
    after.className = "pair-after";

    if (sample.singleSpaceFlow) {
      decorateContinuousKerningText(before, drawn.text);
      element.appendChild(before);
      element.appendChild(after);
      return element;
    }
    decorateContextText(before, drawn.beforeText, drawn.text, 0);
    var mark = document.createElement("span");
    mark.className = "kern-mark";
    mark.setAttribute("contenteditable", "false");
    setPairAttributes(mark, central);
    mark.appendChild(valueLabelSpan(value));
    if (crosses) {
      before.textContent = featuredText;
      before.setAttribute("contenteditable", "false");
      element.appendChild(before);
      element.appendChild(mark);
      element.appendChild(after);
      return element;
    }
    decorateContextText(after, drawn.afterText, drawn.text, Array.from(drawn.beforeText).length);
    applyKerningOffset(after, value);
    element.appendChild(before);
    if (rtl) {
      element.appendChild(after);
      element.appendChild(mark);
    } else {
      element.appendChild(mark);
      element.appendChild(after);
    }
    return element;
  }

  function showPreviewEmpty(text) {
    var empty = document.createElement("div");
    empty.className = "empty";
    empty.textContent = text;
    grid.appendChild(empty);
  }

  function render() {
    if (!grid) return;
    mergeGreekTestSamples();
    var samples = state.pairs;
    if (samples.length) {
      var workspace = document.getElementById("workspace");
      if (workspace) workspace.classList.remove("editing");
      var editor = document.getElementById("pairs-editor");
      if (editor) editor.value = "";
    }
    grid.setAttribute("contenteditable", samples.length ? "true" : "false");
    grid.setAttribute("spellcheck", "false");
    grid.textContent = "";
    grid.classList.toggle("single-space-flow", samples.length > 0 && samples.every(function (sample) {
      return !!(sample && sample.singleSpaceFlow);
    }));
    if (!samples.length) {
      showPreviewEmpty(state.emptyMessage || EMPTY_PREVIEW_TEXT);
    } else {
      var separator = previewWordSeparator(previewAppSettings());
      var fragment = document.createDocumentFragment();
      var context = currentPairContext();
      var visibleCount = 0;
      samples.forEach(function (sample, index) {
        if (!sample || hasOwn(state.hiddenPairs, sampleKey(sample))) return;
        var breaks = lineBreaks(sample.lineBreaksBefore);
        if (breaks) fragment.appendChild(document.createTextNode(breaks));
        else if (visibleCount > 0 && separator) fragment.appendChild(document.createTextNode(separator));
        visibleCount++;
        fragment.appendChild(buildSampleElement(sample, index, context));
        var after = lineBreaks(sample.lineBreaksAfter);
        if (after) fragment.appendChild(document.createTextNode(after));
      });
      grid.appendChild(fragment);
      if (!visibleCount) showPreviewEmpty(ALL_HIDDEN_TEXT);
    }
    if (typeof updateSelected === "function") updateSelected();
    renderFocusPreview();
    if (typeof renderKerningListIfChanged === "function") renderKerningListIfChanged();
    updateExcludeFilterButton();
    if (typeof scheduleCursorGlyphPalette === "function") scheduleCursorGlyphPalette();
  }

  // ---- Focus preview ----

  function focusPreviewSample(text, index, rtl) {
    var element = document.createElement("span");
    element.className = "focus-preview-sample";
    if (index !== undefined) element.setAttribute("data-index", String(index));
    if (rtl) {
      element.setAttribute("dir", "rtl");
      element.style.unicodeBidi = "isolate";
    }
    decorateContinuousKerningText(element, text);
    return element;
  }

  function renderFocusPreview(rawText, forceCenter) {
    var track = document.getElementById("focus-preview-track");
    if (!track) return;
    // The scroll position is not read here: reading it would lay out the
    // freshly drawn grid on its own. The new strip replaces the old one with
    // no layout in between, so the track keeps its position by itself.
    var previous = track.querySelector(".focus-preview-strip");
    var previousCentered = previous ? previous.getAttribute("data-centered-index") : null;
    track.textContent = "";
    if (typeof rawText === "string") {
      track.appendChild(focusPreviewSample(rawText.replace(/\s+/g, " "), undefined, false));
      return;
    }
    var visible = visiblePreviewSamples();
    if (!visible.length) {
      var empty = document.createElement("span");
      empty.className = "focus-preview-empty";
      empty.textContent = FOCUS_PREVIEW_EMPTY_TEXT;
      track.appendChild(empty);
      return;
    }
    var strip = document.createElement("div");
    strip.className = "focus-preview-strip";
    strip.setAttribute("data-centered-index", String(state.selected));
    var selectedElement = null;
    var context = currentPairContext();
    visible.forEach(function (entry) {
      var drawn = drawnSample(entry.sample, context);
      var element = focusPreviewSample(drawn.text, entry.index, pairUsesRtlScript(centralPairOf(drawn)));
      if (entry.index === state.selected) selectedElement = element;
      strip.appendChild(element);
    });
    track.appendChild(strip);
    if (!forceCenter && previous && previousCentered === String(state.selected)) return;
    var target = selectedElement || strip.firstChild;
    var left = target.offsetLeft + target.offsetWidth / 2 - track.clientWidth / 2;
    track.scrollLeft = Math.max(0, left);
  }

  function setFocusPreviewHeight(height) {
    var settings = window.OrlimetAppSettings;
    if (settings && typeof settings.setFocusPreviewHeight === "function") {
      return settings.setFocusPreviewHeight(height);
    }
    var number = toNumber(height);
    if (height === undefined || height === null || !finiteNumber(number)) number = 76;
    var most = Math.max(76, Math.min(360, Math.round(window.innerHeight * 0.55)));
    var clamped = Math.max(52, Math.min(most, number));
    root.style.setProperty("--focus-preview-height", clamped + "px");
    root.style.setProperty("--focus-preview-size", Math.max(18, Math.round((clamped - 8) * 0.79)) + "px");
    return clamped;
  }

  function currentFocusPreviewHeight() {
    var preview = document.getElementById("focus-preview");
    var set = parseFloat(root.style.getPropertyValue("--focus-preview-height"));
    if (finiteNumber(set) && set > 0) return set;
    return preview && preview.offsetHeight ? preview.offsetHeight : 76;
  }

  var focusMenuIndex = -1;

  function focusPreviewMenu() {
    return document.getElementById("focus-preview-context-menu");
  }

  function closeFocusPreviewMenu() {
    var menu = focusPreviewMenu();
    if (menu) menu.classList.remove("open");
  }

  function openFocusPreviewMenu(event) {
    var menu = focusPreviewMenu();
    if (!menu) return;
    event.preventDefault();
    var sample = event.target && event.target.closest ? event.target.closest(".focus-preview-sample[data-index]") : null;
    focusMenuIndex = sample ? toNumber(sample.getAttribute("data-index")) : -1;
    var select = document.getElementById("select-focus-preview-pair");
    if (select) select.disabled = focusMenuIndex < 0;
    menu.classList.add("open");
    menu.style.left = Math.min(event.clientX, window.innerWidth - 170) + "px";
    menu.style.top = Math.max(8, event.clientY - 6 - menu.offsetHeight) + "px";
  }

  function bindPreviewRendering() {
    var preview = document.getElementById("focus-preview");
    var resizer = document.getElementById("focus-preview-resizer");
    var track = document.getElementById("focus-preview-track");
    if (resizer) {
      var resize = null;
      resizer.addEventListener("pointerdown", function (event) {
        if (event.button !== 0) return;
        event.preventDefault();
        resize = { y: event.clientY, height: currentFocusPreviewHeight(), pointer: event.pointerId };
        if (resizer.setPointerCapture && event.pointerId !== undefined) {
          try { resizer.setPointerCapture(event.pointerId); } catch (error) { /* not capturable */ }
        }
        if (preview) preview.classList.add("resizing");
      });
      resizer.addEventListener("pointermove", function (event) {
        if (!resize) return;
        setFocusPreviewHeight(resize.height + (resize.y - event.clientY));
      });
      var endResize = function () {
        if (!resize) return;
        resize = null;
        if (preview) preview.classList.remove("resizing");
      };
      resizer.addEventListener("pointerup", endResize);
      resizer.addEventListener("pointercancel", endResize);
      resizer.addEventListener("keydown", function (event) {
        if (event.key !== "ArrowUp" && event.key !== "ArrowDown") return;
        event.preventDefault();
        var step = event.shiftKey ? 20 : 6;
        setFocusPreviewHeight(currentFocusPreviewHeight() + (event.key === "ArrowUp" ? step : -step));
      });
    }
    if (track) {
      var drag = null;
      track.addEventListener("pointerdown", function (event) {
        if (event.button !== 0) return;
        drag = { x: event.clientX, scroll: track.scrollLeft, moved: false };
        track.classList.add("dragging");
      });
      track.addEventListener("pointermove", function (event) {
        if (!drag) return;
        var distance = event.clientX - drag.x;
        if (Math.abs(distance) > 2) drag.moved = true;
        if (drag.moved) event.preventDefault();
        track.scrollLeft = drag.scroll - distance;
      });
      var endDrag = function () {
        drag = null;
        track.classList.remove("dragging");
      };
      track.addEventListener("pointerup", endDrag);
      track.addEventListener("pointercancel", endDrag);
      track.addEventListener("contextmenu", openFocusPreviewMenu);
    }
    var reset = document.getElementById("reset-focus-preview-position");
    if (reset) {
      reset.addEventListener("click", function () {
        closeFocusPreviewMenu();
        renderFocusPreview(undefined, true);
      });
    }
    var select = document.getElementById("select-focus-preview-pair");
    if (select) {
      select.addEventListener("click", function () {
        var index = focusMenuIndex;
        closeFocusPreviewMenu();
        if (index >= 0 && typeof selectFocusPreviewPair === "function") selectFocusPreviewPair(index);
      });
    }
    document.addEventListener("click", function (event) {
      var menu = focusPreviewMenu();
      if (menu && menu.classList.contains("open") && !menu.contains(event.target)) closeFocusPreviewMenu();
    });
    window.addEventListener("blur", closeFocusPreviewMenu);
    window.addEventListener("resize", closeFocusPreviewMenu);
  }

  // ---- Preview editing: caret, active pair and values ----
  // Preview offsets count UTF-16 units of the editable text: the grid's text
  // without marks and boundaries (value labels live in shadow roots and are
  // never part of it). Offsets within one sample part count code points.

  var MARK_SELECTOR = ".kern-mark, .context-boundary";
  var lastKerningDebugLine = "";
  var activePairFramePending = false;

  function isMarkNode(node) {
    return !!(node && node.nodeType === 1 && node.matches && node.matches(MARK_SELECTOR));
  }

  function insideMark(node) {
    for (var current = node; current && current !== grid; current = current.parentNode) {
      if (isMarkNode(current)) return true;
    }
    return false;
  }

  function editablePreviewText(fragment) {
    if (!fragment) return "";
    var copy = fragment.cloneNode(true);
    var marks = copy.querySelectorAll ? copy.querySelectorAll(MARK_SELECTOR) : [];
    Array.prototype.forEach.call(marks, function (mark) { mark.parentNode.removeChild(mark); });
    return copy.textContent || "";
  }

  // Text nodes of a container outside marks, in document order.
  function editableTextNodes(container) {
    var nodes = [];
    var walker = document.createTreeWalker(container, 4, null);
    for (var node = walker.nextNode(); node; node = walker.nextNode()) {
      if (!insideMark(node.parentNode)) nodes.push(node);
    }
    return nodes;
  }

  // The number of editable UTF-16 units of container before a DOM position.
  function offsetWithin(container, node, offset) {
    if (!container || !node || !container.contains(node)) return null;
    var range = document.createRange();
    range.setStart(container, 0);
    try {
      range.setEnd(node, offset);
    } catch (error) {
      return null;
    }
    return editablePreviewText(range.cloneContents()).length;
  }

  function previewOffsetAt(node, offset) {
    return offsetWithin(grid, node, offset);
  }

  function pointWithin(container, offset) {
    var nodes = editableTextNodes(container);
    var remaining = Math.max(0, offset);
    for (var i = 0; i < nodes.length; i++) {
      var length = nodes[i].data.length;
      if (remaining <= length) return { node: nodes[i], offset: remaining };
      remaining -= length;
    }
    return { node: container, offset: container.childNodes.length };
  }

  function previewPointAt(offset) {
    return pointWithin(grid, offset);
  }

  function restorePreviewSelection(start, end) {
    var selection = window.getSelection();
    if (!selection) return;
    var from = previewPointAt(start);
    var to = previewPointAt(end === undefined ? start : end);
    var range = document.createRange();
    range.setStart(from.node, from.offset);
    range.setEnd(to.node, to.offset);
    selection.removeAllRanges();
    selection.addRange(range);
  }

  function restorePreviewCaret(offset) {
    restorePreviewSelection(offset, offset);
  }

  function previewCaret() {
    var selection = window.getSelection();
    if (!selection || selection.rangeCount === 0 || !selection.isCollapsed) return null;
    var node = selection.anchorNode;
    if (!node || !grid || !grid.contains(node)) return null;
    return { node: node, offset: selection.anchorOffset };
  }

  function codePointCount(text) {
    return Array.from(text).length;
  }

  function caretOffsetWithin(container) {
    var caret = previewCaret();
    if (!caret || !container || !container.contains(caret.node)) return null;
    var units = offsetWithin(container, caret.node, caret.offset);
    if (units === null) return null;
    return codePointCount(editablePreviewText(container).slice(0, units));
  }

  function restoreCaretOffset(container, offset) {
    if (!container || offset === null || offset === undefined) return;
    var text = editablePreviewText(container);
    var units = Array.from(text).slice(0, offset).join("").length;
    var point = pointWithin(container, units);
    var selection = window.getSelection();
    if (!selection) return;
    var range = document.createRange();
    range.setStart(point.node, point.offset);
    range.collapse(true);
    selection.removeAllRanges();
    selection.addRange(range);
  }

  // The pair around a caret at a UTF-16 offset of a text: the characters
  // before and after it, none at either end.
  function pairAroundOffset(text, units) {
    if (units === null || units <= 0 || units >= text.length) return null;
    var before = Array.from(text.slice(0, units));
    var after = Array.from(text.slice(units));
    if (!before.length || !after.length) return null;
    return { left: before[before.length - 1], right: after[0], pairIndex: before.length - 1 };
  }

  function pairAtCaret(element) {
    var caret = previewCaret();
    if (!caret || !element || !element.contains(caret.node)) return null;
    return pairAroundOffset(editablePreviewText(element), offsetWithin(element, caret.node, caret.offset));
  }

  function pairAtPreviewCaret() {
    var caret = previewCaret();
    if (!caret) return null;
    return pairAroundOffset(editablePreviewText(grid), previewOffsetAt(caret.node, caret.offset));
  }

  function sampleElementOf(node) {
    var element = node && node.nodeType === 1 ? node : node && node.parentNode;
    return element && element.closest ? element.closest(".pair") : null;
  }

  function updateActiveKerningPair(element) {
    var caret = previewCaret();
    var sampleElement = element && element.classList && element.classList.contains("pair")
      ? element : (caret ? sampleElementOf(caret.node) : null);
    var pair = (sampleElement && pairAtCaret(sampleElement)) || pairAtPreviewCaret();
    if (pair) state.activeKerningPair = pair;
    updateSelected();
    return pair;
  }

  function selectedSampleElement() {
    return grid ? grid.querySelector('.pair[data-index="' + state.selected + '"]') : null;
  }

  function completePair(pair) {
    return !!(pair && pair.left !== undefined && pair.left !== null && pair.left !== "" &&
      pair.right !== undefined && pair.right !== null && pair.right !== "");
  }

  // The pair a value action applies to.
  function valuePair(explicitPair) {
    if (explicitPair) return explicitPair;
    if (state.activeKerningPair) return state.activeKerningPair;
    var element = selectedSampleElement();
    if (element && element.hasAttribute("data-pair-left")) {
      return { left: element.getAttribute("data-pair-left"), right: element.getAttribute("data-pair-right") };
    }
    var sample = state.pairs[state.selected];
    return sample ? { left: sample.left, right: sample.right } : null;
  }

  function kerningOrigin(pair) {
    var exception = exceptionValueForPair(pair.left, pair.right);
    if (exception.found) return "exception:" + exception.key;
    var resolved = resolveFeatureKerningPair(pair.left, pair.right);
    var key = storedKernKey(resolved.left, resolved.right);
    if (key && hasOwn(state.values, key)) return "local:" + key;
    return "font";
  }

  function updateSelected() {
    var field = document.getElementById("current-pair-value");
    var pair = valuePair(null);
    var complete = completePair(pair);
    var value = complete ? kernValueFor(pair.left, pair.right) : 0;
    if (field) {
      field.disabled = !complete;
      field.value = String(value);
    }
    if (complete && window.TL_DESKTOP_APP) {
      var resolved = resolveFeatureKerningPair(pair.left, pair.right);
      var select = document.getElementById("master");
      var line = pair.left + "/" + pair.right + " → " + resolved.left + "/" + resolved.right + " · value=" + value +
        " · origin=" + kerningOrigin(pair) + " · master=" + ((select && select.value) || "(default)");
      if (line !== lastKerningDebugLine) {
        lastKerningDebugLine = line;
        document.dispatchEvent(new CustomEvent("tl-kerning-debug", { detail: line }));
      }
    }
  }

  function setCurrentPairValue(value) {
    var pair = valuePair(null);
    var text = String(value === undefined || value === null ? "" : value).trim();
    var number = text === "" ? NaN : toNumber(text);
    if (!completePair(pair) || !finiteNumber(number)) {
      updateSelected();
      return false;
    }
    setKerningValueWithSymmetry(pair.left, pair.right, number);
    render();
    persistIfDefined();
    return true;
  }

  function storedValueText(key) {
    return JSON.stringify(key && hasOwn(state.values, key) ? state.values[key] : null);
  }

  function adjust(amount, preserveCaret, explicitPair) {
    var windowScroll = { x: window.scrollX || 0, y: window.scrollY || 0 };
    var workspace = document.getElementById("workspace");
    var workspaceScroll = workspace ? workspace.scrollTop : 0;
    var pair = valuePair(explicitPair);
    if (!completePair(pair)) return false;
    var caretPart = "";
    var caretOffset = null;
    if (preserveCaret) {
      var element = selectedSampleElement();
      var caret = previewCaret();
      var caretElement = caret ? sampleElementOf(caret.node) : null;
      if (caretElement) element = caretElement;
      ["pair-before", "pair-after"].some(function (part) {
        var container = element ? element.querySelector("." + part) : null;
        var offset = container ? caretOffsetWithin(container) : null;
        if (offset === null) return false;
        caretPart = part;
        caretOffset = offset;
        return true;
      });
      var index = element ? toNumber(element.getAttribute("data-index")) : NaN;
      if (finiteNumber(index)) state.selected = index;
    }
    var requested = kernValueFor(pair.left, pair.right) + toNumber(amount);
    var resolved = resolveFeatureKerningPair(pair.left, pair.right);
    var exception = exceptionValueForPair(pair.left, pair.right);
    setKerningValueWithSymmetry(pair.left, pair.right, requested);
    var writeKey = exception.found ? exception.key : storedKernKey(resolved.left, resolved.right);
    var storedAfterWrite = exception.found
      ? JSON.stringify(hasOwn(state.exceptionValues, writeKey) ? state.exceptionValues[writeKey] : null)
      : storedValueText(writeKey);
    render();
    if (window.TL_DESKTOP_APP) {
      var readKey = storedKernKey(resolved.left, resolved.right);
      var line = pair.left + "/" + pair.right + " · step=" + amount + " · requested=" + requested +
        " · write-key=" + JSON.stringify(writeKey) + " · stored-after-write=" + storedAfterWrite +
        " · read-after-render=" + kernValueFor(pair.left, pair.right) + " · read-key=" + JSON.stringify(readKey) +
        " · stored-after-render=" + storedValueText(readKey);
      document.dispatchEvent(new CustomEvent("tl-kerning-mutation-debug", { detail: line }));
    }
    if (preserveCaret && caretPart) {
      var rendered = selectedSampleElement();
      var target = rendered ? rendered.querySelector("." + caretPart) : null;
      if (rendered && target) {
        rendered.focus({ preventScroll: true });
        restoreCaretOffset(target, caretOffset);
      }
    }
    window.scrollTo(windowScroll.x, windowScroll.y);
    if (workspace) workspace.scrollTop = workspaceScroll;
    persistIfDefined();
    return true;
  }

  function togglePairException(pair, closeMenu, preserveCaret) {
    if (!completePair(pair)) return false;
    var caretOffset = null;
    if (preserveCaret) {
      var caret = previewCaret();
      if (caret) caretOffset = previewOffsetAt(caret.node, caret.offset);
    }
    var resolved = resolveFeatureKerningPair(pair.left, pair.right);
    rememberKernPairs([resolved]);
    var existing = exceptionValueForPair(resolved.left, resolved.right);
    if (existing.found) {
      delete state.exceptions[existing.key];
      delete state.exceptionValues[existing.key];
    } else {
      var key = pairKey(resolved);
      var value = kernValueFor(pair.left, pair.right);
      state.exceptions[key] = true;
      state.exceptionValues[key] = value;
    }
    state.activeKerningPair = { left: pair.left, right: pair.right };
    if (closeMenu && typeof closePairContextMenu === "function") closePairContextMenu();
    render();
    if (caretOffset !== null) restorePreviewCaret(caretOffset);
    persistIfDefined();
    return true;
  }

  function nextFrame(callback) {
    if (typeof window.requestAnimationFrame === "function") window.requestAnimationFrame(callback);
    else setTimeout(callback, 0);
  }

  function scheduleActivePairUpdate() {
    if (activePairFramePending) return;
    activePairFramePending = true;
    nextFrame(function () {
      activePairFramePending = false;
      if (previewCaret()) updateActiveKerningPair(null);
    });
  }

  function selectSampleElement(element) {
    var index = toNumber(element.getAttribute("data-index"));
    if (!finiteNumber(index) || !state.pairs[index]) return;
    state.selected = index;
    state.activeKerningPair = null;
    Array.prototype.forEach.call(grid.querySelectorAll(".pair.selected"), function (other) {
      if (other !== element) other.classList.remove("selected");
    });
    element.classList.add("selected");
    updateSelected();
    renderFocusPreview(undefined, true);
    nextFrame(function () {
      if (previewCaret()) updateActiveKerningPair(element);
    });
    persistIfDefined();
  }

  function bindPreviewEditing() {
    document.addEventListener("selectionchange", function () {
      if (previewCaret()) scheduleActivePairUpdate();
    });
    if (grid) {
      grid.addEventListener("click", function (event) {
        var element = sampleElementOf(event.target);
        if (element) selectSampleElement(element);
      });
      grid.addEventListener("keyup", function () {
        if (previewCaret()) updateActiveKerningPair(null);
      });
    }
    var field = document.getElementById("current-pair-value");
    if (field) {
      field.addEventListener("change", function () { setCurrentPairValue(field.value); });
      field.addEventListener("keydown", function (event) {
        if (event.key !== "Enter") return;
        event.preventDefault();
        setCurrentPairValue(field.value);
        field.select();
      });
    }
    var steps = typeof document.querySelectorAll === "function" ? document.querySelectorAll("[data-step]") : [];
    Array.prototype.forEach.call(steps, function (button) {
      button.addEventListener("mousedown", function (event) { event.preventDefault(); });
      button.addEventListener("pointerdown", function (event) { event.preventDefault(); });
      button.addEventListener("click", function () {
        var caret = previewCaret();
        var pair = caret ? updateActiveKerningPair(null) : null;
        adjust(toNumber(button.getAttribute("data-step")), true, pair);
      });
    });
  }

  // ---- Preview editing: free text, glyph cycling and hiding ----

  var CUSTOM_WORDS = "Custom words";

  function freeTextSample(word, lineBreaksBefore) {
    var characters = Array.from(word);
    return {
      left: characters[0] || "",
      right: characters[1] || "",
      beforeText: characters[0] || "",
      afterText: characters.slice(1).join(""),
      text: word,
      testWordSet: CUSTOM_WORDS,
      freeText: true,
      lineBreaksBefore: lineBreaksBefore
    };
  }

  function customPreviewSamples(text) {
    var lines = String(text === undefined || text === null ? "" : text).replace(/\r\n?/g, "\n").split("\n");
    var samples = [];
    var pending = 0;
    lines.forEach(function (line, index) {
      if (index > 0) pending++;
      (line.match(/\S+/g) || []).forEach(function (word) {
        samples.push(freeTextSample(word, pending));
        pending = 0;
      });
    });
    if (pending > 0 && samples.length) samples[samples.length - 1].lineBreaksAfter = pending;
    return samples;
  }

  function replacePreviewText(text, caretOffset) {
    archiveKernSamples(state.pairs);
    state.pairs = customPreviewSamples(text);
    state.hiddenPairs = {};
    state.selected = Math.max(0, Math.min(state.selected, state.pairs.length - 1));
    state.activeKerningPair = null;
    state.autokernUndoStack = [];
    rememberKernSamples(state.pairs);
    render();
    if (state.pairs.length && caretOffset !== undefined && caretOffset !== null) {
      restorePreviewCaret(Math.min(caretOffset, editablePreviewText(grid).length));
    }
    persistIfDefined();
  }

  function previewSelectionRange() {
    var selection = window.getSelection();
    if (!selection || selection.rangeCount === 0) return null;
    var range = selection.getRangeAt(0);
    if (!grid || !grid.contains(range.startContainer) || !grid.contains(range.endContainer)) return null;
    return range;
  }

  function rangeOffsets(range) {
    return {
      start: previewOffsetAt(range.startContainer, range.startOffset),
      end: previewOffsetAt(range.endContainer, range.endOffset)
    };
  }

  function replacePreviewSelection(range, inserted) {
    var text = editablePreviewText(grid);
    var offsets = rangeOffsets(range);
    replacePreviewText(text.slice(0, offsets.start) + inserted + text.slice(offsets.end), offsets.start + inserted.length);
  }

  function deletePreviewSelection(range) {
    replacePreviewSelection(range, "");
  }

  function applyFreeWords() {
    var editor = document.getElementById("pairs-editor");
    var words = editor ? (editor.value.match(/\S+/g) || []) : [];
    if (!words.length) return false;
    state.pairs = words.map(function (word) {
      var sample = freeTextSample(word, 0);
      delete sample.lineBreaksBefore;
      return sample;
    });
    rememberKernSamples(state.pairs);
    state.selected = 0;
    var workspace = document.getElementById("workspace");
    if (workspace) workspace.classList.remove("editing");
    render();
    persistIfDefined();
    return true;
  }

  // Replaces the character on one side of the caret by the member of its
  // group `direction` steps away.
  function cycleGlyphAtCaret(direction, before) {
    var caret = previewCaret();
    if (!caret) return false;
    var offset = previewOffsetAt(caret.node, caret.offset);
    var text = editablePreviewText(grid);
    if (offset === null) return false;
    var head = text.slice(0, offset);
    var tail = text.slice(offset);
    var characters = before ? Array.from(head) : Array.from(tail);
    var character = before ? characters[characters.length - 1] : characters[0];
    if (!character) return false;
    var glyph = glyphForPairToken(character);
    var side = before ? "right" : "left";
    var group = glyph ? glyph[side] : "";
    if (!group) return false;
    var candidates = (state.glyphData || []).filter(function (record) {
      return record && record[side] === group && record.character;
    });
    var byName = {};
    candidates.forEach(function (record) { if (!hasOwn(byName, record.name)) byName[record.name] = record; });
    var members = orderedGroupMembers(side, group, Object.keys(byName)).map(function (name) { return byName[name]; });
    if (members.length < 2) return false;
    var at = -1;
    for (var i = 0; i < members.length; i++) if (members[i].name === glyph.name) at = i;
    if (at < 0) return false;
    var next = members[(at + direction + members.length * 2) % members.length];
    if (before) {
      var kept = characters.slice(0, -1).join("");
      replacePreviewText(kept + next.character + tail, kept.length + next.character.length);
    } else {
      replacePreviewText(head + next.character + characters.slice(1).join(""), head.length);
    }
    return true;
  }

  function cycleRightGlyphAtCaret(direction) {
    return cycleGlyphAtCaret(direction, false);
  }

  function cycleLeftGlyphAtCaret(direction) {
    return cycleGlyphAtCaret(direction, true);
  }

  function moveSelectionAfterHiding(clicked) {
    var visible = visiblePreviewSamples().map(function (entry) { return entry.index; });
    var after = visible.filter(function (index) { return index > clicked; });
    state.selected = after.length ? after[0] : (visible.length ? visible[visible.length - 1] : 0);
  }

  function hideSamplesLike(index) {
    var sample = state.pairs[index];
    if (!sample) return;
    var key = pairHidingGroupKey(sample);
    state.pairs.forEach(function (other) {
      if (other && pairHidingGroupKey(other) === key) state.hiddenPairs[sampleKey(other)] = true;
    });
    moveSelectionAfterHiding(index);
    state.activeKerningPair = null;
    render();
    persistIfDefined();
  }

  function filterWindowByAssignedKerning(hideAssigned) {
    state.hiddenPairs = {};
    state.pairs.forEach(function (sample) {
      if (sample && sampleHasAssignedKerning(sample) === !!hideAssigned) state.hiddenPairs[sampleKey(sample)] = true;
    });
    state.activeKerningPair = null;
    render();
    persistIfDefined();
  }

  function movePreviewCaretByCharacter(direction) {
    var caret = previewCaret();
    if (!caret) return false;
    var offset = previewOffsetAt(caret.node, caret.offset);
    var length = editablePreviewText(grid).length;
    var next = offset + (direction < 0 ? -1 : 1);
    if (offset === null || next < 0 || next > length) return false;
    restorePreviewCaret(next);
    return true;
  }

  function rowMovementAvailable() {
    var selection = window.getSelection();
    return !!selection && typeof selection.modify === "function";
  }

  // One visual line up or down by the browser's own line movement; a caret
  // that would leave the preview is put back where it was.
  function movePreviewCaretByRow(direction) {
    var caret = previewCaret();
    if (!caret || !rowMovementAvailable()) return false;
    var from = previewOffsetAt(caret.node, caret.offset);
    if (from === null) return false;
    window.getSelection().modify("move", direction < 0 ? "backward" : "forward", "line");
    var moved = previewCaret();
    var to = moved ? previewOffsetAt(moved.node, moved.offset) : null;
    if (to === null) {
      restorePreviewCaret(from);
      return false;
    }
    return to !== from;
  }

  // Typing: the sample's text is read back from its parts.
  function previewInput(event) {
    var caret = previewCaret();
    var offset = caret ? previewOffsetAt(caret.node, caret.offset) : null;
    // The input event's target is the editing host (the grid); the edit
    // happened where the caret is.
    var element = sampleElementOf(caret ? caret.node : event.target);
    var index = element ? toNumber(element.getAttribute("data-index")) : NaN;
    var sample = finiteNumber(index) ? state.pairs[index] : null;
    if (!sample) {
      replacePreviewText(editablePreviewText(grid), offset);
      return;
    }
    state.autokernUndoStack = [];
    if (sample.singleSpaceFlow) {
      var flow = editablePreviewText(element).replace(/\s+/g, " ");
      var characters = Array.from(flow);
      sample.beforeText = flow;
      sample.afterText = "";
      sample.text = flow;
      sample.left = characters[0] || "";
      sample.right = characters[1] || "";
      state.selected = index;
      state.activeKerningPair = null;
      rememberKernSamples([sample]);
      renderFocusPreview();
      persistIfDefined();
      return;
    }
    var beforePart = element.querySelector(".pair-before");
    var afterPart = element.querySelector(".pair-after");
    if (!beforePart || !afterPart) {
      replacePreviewText(editablePreviewText(grid), offset);
      return;
    }
    var beforeText = editablePreviewText(beforePart);
    var afterText = editablePreviewText(afterPart);
    sample.beforeText = beforeText;
    sample.afterText = afterText;
    sample.text = beforeText + afterText;
    sample.freeText = true;
    if (beforeText && afterText) {
      var head = Array.from(beforeText);
      sample.left = head[head.length - 1];
      sample.right = Array.from(afterText)[0];
    }
    var rebuilt = buildSampleElement(sample, index);
    element.parentNode.replaceChild(rebuilt, element);
    if (offset !== null) restorePreviewCaret(offset);
    updateActiveKerningPair(rebuilt);
    rememberKernSamples([sample]);
    renderFocusPreview();
    persistIfDefined();
  }

  function previewKeyDown(event) {
    var key = event.key || "";
    var command = event.ctrlKey || event.metaKey;
    var plainKey = !command && !event.altKey && !event.shiftKey;
    if (plainKey && (key === "ArrowLeft" || key === "ArrowRight")) {
      if (movePreviewCaretByCharacter(key === "ArrowLeft" ? -1 : 1)) event.preventDefault();
      return;
    }
    if (plainKey && (key === "ArrowUp" || key === "ArrowDown")) {
      if (!previewCaret() || !rowMovementAvailable()) return;
      event.preventDefault();
      movePreviewCaretByRow(key === "ArrowUp" ? -1 : 1);
      return;
    }
    if (command && !event.altKey && (key === "a" || key === "A")) {
      event.preventDefault();
      restorePreviewSelection(0, editablePreviewText(grid).length);
      return;
    }
    var range = previewSelectionRange();
    if (!range) return;
    if ((key === "Backspace" || key === "Delete") && !range.collapsed) {
      event.preventDefault();
      deletePreviewSelection(range);
    } else if (key === "Enter") {
      event.preventDefault();
      replacePreviewSelection(range, "\n");
    }
  }

  function bindPreviewTextEditing() {
    if (!grid) return;
    grid.addEventListener("keydown", previewKeyDown);
    grid.addEventListener("input", previewInput);
    grid.addEventListener("paste", function (event) {
      var range = previewSelectionRange();
      if (!range) return;
      event.preventDefault();
      var data = event.clipboardData ? event.clipboardData.getData("text/plain") : "";
      replacePreviewSelection(range, data || "");
    });
    grid.addEventListener("dblclick", function (event) {
      var element = sampleElementOf(event.target);
      if (!element) return;
      event.preventDefault();
      hideSamplesLike(toNumber(element.getAttribute("data-index")));
    });
  }

  // ---- The cursor panel, focus-preview selection, context hand-over ----

  var cursorPanelPending = false;
  var cursorContext = { text: "", offset: 0 };
  var pendingContextCaret = null;

  function scheduleCursorGlyphPalette() {
    if (cursorPanelPending || !document.getElementById("cursor-glyph-panel")) return;
    cursorPanelPending = true;
    nextFrame(function () {
      cursorPanelPending = false;
      renderCursorGlyphPalette();
    });
  }

  function cursorCaretContext() {
    var editor = document.getElementById("pairs-editor");
    if (editor && document.activeElement === editor) {
      return { text: editor.value, offset: editor.selectionStart || 0 };
    }
    var caret = previewCaret();
    if (caret) return { text: editablePreviewText(grid), offset: previewOffsetAt(caret.node, caret.offset) || 0 };
    return cursorContext;
  }

  function glyphAtText(text) {
    var characters = Array.from(text);
    if (!characters.length) return null;
    var map = selectedFeatureMap();
    var sequences = map && isArray(map.__sequences) ? map.__sequences : [];
    for (var s = 0; s < sequences.length; s++) {
      var from = sequences[s] && sequences[s].from;
      if (!isArray(from) || !from.length || from.length > characters.length) continue;
      var matches = true;
      for (var k = 0; k < from.length && matches; k++) {
        var glyph = glyphForPairToken(characters[k]);
        matches = !!glyph && glyph.name === from[k];
      }
      var ligature = matches ? glyphForPairToken(sequences[s].to) : null;
      if (ligature) return ligature;
    }
    return glyphForPairToken(resolveFeatureKerningToken(characters[0]));
  }

  function setPanelField(id, text) {
    var element = document.getElementById(id);
    if (element) element.textContent = text;
  }

  function metricText(value) {
    return typeof value === "number" && finiteNumber(value) ? String(value) : "—";
  }

  function renderCursorGlyphPalette() {
    if (!document.getElementById("cursor-glyph-panel")) return;
    cursorContext = cursorCaretContext();
    var glyph = glyphAtText(String(cursorContext.text || "").slice(cursorContext.offset));
    var unicode = glyph && typeof glyph.unicode === "number" && finiteNumber(glyph.unicode) ? glyph.unicode : null;
    setPanelField("cursor-glyph-name", glyph ? glyph.name : "—");
    setPanelField("cursor-glyph-unicode", unicode === null ? "—"
      : "U+" + ("000" + unicode.toString(16).toUpperCase()).slice(-Math.max(4, unicode.toString(16).length)));
    setPanelField("cursor-glyph-character", glyph ? (glyphPreviewCharacter(glyph) || "·") : "·");
    setPanelField("cursor-glyph-left", metricText(glyph && glyph.leftBearing));
    setPanelField("cursor-glyph-right", metricText(glyph && glyph.rightBearing));
    setPanelField("cursor-glyph-width", metricText(glyph && glyph.width));
    setPanelField("cursor-glyph-lsb", glyph && glyph.left ? glyph.left : "—");
    setPanelField("cursor-glyph-rsb", glyph && glyph.right ? glyph.right : "—");
    var preview = document.getElementById("cursor-glyph-preview");
    if (!preview) return;
    [["left", "has-lsb", "--lsb-color"], ["right", "has-rsb", "--rsb-color"]].forEach(function (entry) {
      var group = glyph ? glyph[entry[0]] : "";
      preview.classList.toggle(entry[1], !!group);
      if (group && typeof groupColor === "function") preview.style.setProperty(entry[2], groupColor(entry[0], group));
      else preview.style.removeProperty(entry[2]);
    });
  }

  // The central pair of a free text drawn between the context fields.
  function centralPairFromContext(text) {
    var characters = Array.from(featureDisplayText(text));
    var before = Array.from(featureDisplayText(fieldValue("prepend")));
    var after = Array.from(featureDisplayText(fieldValue("append")));
    if (characters.length !== before.length + after.length + 2) return null;
    return { left: characters[before.length], right: characters[before.length + 1] };
  }

  function placeCaretAtPairBoundary(element, pair, expectedOffset) {
    if (!element || !pair) return;
    var text = editablePreviewText(element);
    var target = featureDisplayText(visiblePairToken(pair.left)) + featureDisplayText(visiblePairToken(pair.right));
    var leftLength = featureDisplayText(visiblePairToken(pair.left)).length;
    var expected = expectedOffset;
    if (expected === undefined || expected === null) {
      expected = featureDisplayText(pairWithContext(pair).beforeText || "").length;
    }
    expected = Math.max(0, Math.min(text.length, expected));
    var best = null;
    for (var at = text.indexOf(target); target && at >= 0; at = text.indexOf(target, at + 1)) {
      var gap = at + leftLength;
      if (best === null || Math.abs(gap - expected) < Math.abs(best - expected)) best = gap;
    }
    var offset = best === null ? expected : best;
    element.focus({ preventScroll: true });
    var start = previewOffsetAt(element, 0) || 0;
    restorePreviewCaret(start + offset);
  }

  function selectFocusPreviewPair(index) {
    var sample = state.pairs[index];
    if (!sample) return false;
    closeFocusPreviewMenu();
    state.selected = index;
    state.activeKerningPair = null;
    Array.prototype.forEach.call(grid.querySelectorAll(".pair.selected"), function (other) { other.classList.remove("selected"); });
    var element = grid.querySelector('.pair[data-index="' + index + '"]');
    if (element) element.classList.add("selected");
    updateSelected();
    renderFocusPreview(undefined, true);
    if (element && element.scrollIntoView) element.scrollIntoView({ block: "center", inline: "center" });
    nextFrame(function () {
      var current = grid.querySelector('.pair[data-index="' + index + '"]');
      var drawn = drawnSample(sample);
      var pair = (sample.freeText && centralPairFromContext(drawn.text)) || { left: sample.left, right: sample.right };
      state.activeKerningPair = { left: pair.left, right: pair.right };
      placeCaretAtPairBoundary(current, pair);
      updateSelected();
      renderCursorGlyphPalette();
      persistIfDefined();
    });
    return true;
  }

  function bindCursorPanelAndContext() {
    document.addEventListener("selectionchange", scheduleCursorGlyphPalette);
    [grid, document.getElementById("pairs-editor")].forEach(function (element) {
      if (!element) return;
      ["click", "keyup", "input"].forEach(function (type) { element.addEventListener(type, scheduleCursorGlyphPalette); });
    });
    if (!grid) return;
    grid.addEventListener("mousedown", function (event) {
      if (!(event.button === 2 || (event.button === 0 && event.ctrlKey))) return;
      var element = sampleElementOf(event.target);
      var caret = previewCaret();
      pendingContextCaret = element && caret && element.contains(caret.node)
        ? { index: toNumber(element.getAttribute("data-index")), pair: pairAtCaret(element) } : null;
    });
    grid.addEventListener("contextmenu", function (event) {
      var element = sampleElementOf(event.target);
      if (!element || typeof openPairContextMenu !== "function") return;
      var index = toNumber(element.getAttribute("data-index"));
      var pair = pendingContextCaret && pendingContextCaret.index === index && pendingContextCaret.pair
        ? pendingContextCaret.pair
        : { left: element.getAttribute("data-pair-left"), right: element.getAttribute("data-pair-right") };
      openPairContextMenu(event, pair, index);
    });
  }

  // ---- Autokern client ----

  var AUTOKERN_BATCH_SIZE = 5000;
  var AUTOKERN_UNDO_LIMIT = 20;
  var AUTOKERN_LABEL = "AUTOKERN";
  var NO_WORKING_FILE = "Load a Glyphs, UFO, OTF or TTF working file first";
  var MASTER_OR_FONT_CHANGED = "The master or the font changed while Autokern was running. Run Autokern again.";
  var whiteAreaCache = new WeakMap();
  var autokernRunning = false;

  function autokernFiniteNumber(value) {
    return typeof value === "number" && isFinite(value);
  }

  function autokernMasterValue() {
    var select = document.getElementById("master");
    return select && select.value ? String(select.value) : "";
  }

  function autokernSourceIsSupported() {
    return /\.(glyphs|ufo\.zip|otf|ttf)$/i.test(String(state.sourceName || ""));
  }

  function autokernRequestForm(copy, useCachedId, data) {
    var form = new FormData();
    form.append("csrf_token", typeof csrfToken === "string" ? csrfToken : "");
    if (useCachedId) form.append("fontId", state.autokernFontId);
    else form.append("font", copy, state.sourceName);
    form.append("master", autokernMasterValue());
    form.append("project_id", state.serverProjectId ? String(state.serverProjectId) : "");
    form.append("data", JSON.stringify(data));
    return form;
  }

  function autokernRequest(pairs, target, positiveOnly, allowCachedRetry, measureOnly) {
    var copy = state.workingCopy;
    if (!copy || !autokernSourceIsSupported()) return Promise.reject(new Error(NO_WORKING_FILE));
    var useCachedId = !!state.autokernFontId && state.autokernFontSource === copy;
    var data = {
      target: target,
      positiveOnly: !!positiveOnly,
      measureOnly: !!measureOnly,
      pairs: Array.isArray(pairs) ? pairs : []
    };
    return fetch("autokern.php", { method: "POST", body: autokernRequestForm(copy, useCachedId, data) }).then(function (response) {
      return response.text().then(function (text) {
        var result;
        try {
          result = JSON.parse(text);
        } catch (error) {
          throw new Error(response.status === 413 ? "The autokern request is too large for the server."
            : "The server returned an invalid response while calculating autokern.");
        }
        if (response.status === 409 && useCachedId && allowCachedRetry !== false) {
          if (state.autokernFontSource === copy) {
            state.autokernFontId = "";
            state.autokernFontSource = null;
          }
          return autokernRequest(pairs, target, positiveOnly, false, measureOnly);
        }
        var failed = result && typeof result === "object" && result.error;
        if (!response.ok || failed) {
          throw new Error(failed ? String(result.error) : "Autokern failed");
        }
        // The key names the copy that was sent; a reply arriving after
        // the working copy changed binds nothing.
        if (result && result.fontId && state.workingCopy === copy) {
          state.autokernFontId = String(result.fontId);
          state.autokernFontSource = copy;
        }
        return result;
      });
    });
  }

  function autokernPairsFromSamples() {
    var seen = Object.create(null);
    var list = [];
    visiblePreviewSamples().forEach(function (item) {
      pairsWithinSample(item.sample).forEach(function (raw) {
        var pair = resolveFeatureKerningPair(raw.left, raw.right);
        var leftGlyph = glyphForPairToken(pair.left);
        var rightGlyph = glyphForPairToken(pair.right);
        var left = leftGlyph ? leftGlyph.name : tokenText(pair.left);
        var right = rightGlyph ? rightGlyph.name : tokenText(pair.right);
        if (!left || !right) return;
        if (pairIsKernExcluded(left, right)) return;
        var key = pairKey({ left: left, right: right });
        if (key in seen) return;
        seen[key] = true;
        list.push({ left: left, right: right, kern: kernValueFor(left, right) });
      });
    });
    return list;
  }

  // ---- Adjusted pairs ----

  function adjustedPairsEnabled() {
    var control = document.getElementById("enable-adjusted-pairs");
    return !control || !!control.checked;
  }

  function normalizedPairAdjustmentToken(token) {
    var text = tokenText(token).trim();
    var glyph = (text.charAt(0) === "/" ? glyphForPairToken(text.slice(1)) : null) || glyphForPairToken(text);
    return tokenText(resolveFeatureKerningToken(glyph ? glyph.name : text));
  }

  function pairAdjustmentList() {
    return Array.isArray(state.pairAdjustments) ? state.pairAdjustments : [];
  }

  function pairAdjustmentFor(left, right) {
    var list = pairAdjustmentList();
    for (var i = 0; i < list.length; i++) {
      var entry = list[i];
      if (!entry || typeof entry !== "object") continue;
      if (normalizedPairAdjustmentToken(entry.left) === tokenText(left) &&
          normalizedPairAdjustmentToken(entry.right) === tokenText(right)) return entry;
    }
    return null;
  }

  function adjustedWhiteAreaTarget(left, right, target) {
    var entry = pairAdjustmentFor(left, right);
    if (!entry) return target;
    var percent = Number(entry.percent);
    if (!isFinite(percent)) percent = 0;
    percent = Math.max(0, Math.min(1000, percent));
    var direction = entry.direction === "decrease" ? -1 : 1;
    return Math.round(Number(target) * (1 + direction * percent / 100) * 100) / 100;
  }

  function autokernBatches(pairs, target, positiveOnly) {
    var batches = [];
    for (var start = 0; start < pairs.length; start += AUTOKERN_BATCH_SIZE) {
      batches.push({ pass: "general", target: target, positiveOnly: !!positiveOnly, pairs: pairs.slice(start, start + AUTOKERN_BATCH_SIZE) });
    }
    if (!adjustedPairsEnabled()) return batches;
    var requested = Object.create(null);
    pairs.forEach(function (pair) { requested[pairKey(pair)] = pair; });
    var handled = Object.create(null);
    var adjusted = Object.create(null);
    pairAdjustmentList().forEach(function (entry) {
      if (!entry || typeof entry !== "object") return;
      var left = normalizedPairAdjustmentToken(entry.left);
      var right = normalizedPairAdjustmentToken(entry.right);
      var key = pairKey({ left: left, right: right });
      if (key in handled) return;
      handled[key] = true;
      if (!(key in requested)) return;
      var pairTarget = adjustedWhiteAreaTarget(left, right, target);
      var flag = entry.positiveKern === true;
      var batchKey = String(pairTarget) + "\u0000" + flag;
      if (!(batchKey in adjusted)) {
        adjusted[batchKey] = { pass: "adjusted", target: pairTarget, positiveOnly: flag, pairs: [] };
        batches.push(adjusted[batchKey]);
      }
      adjusted[batchKey].pairs.push(requested[key]);
    });
    return batches;
  }

  function autokernRequestInBatches(pairs, target, positiveOnly, onProgress) {
    var list = Array.isArray(pairs) ? pairs : [];
    var batches = autokernBatches(list, target, positiveOnly);
    publishPairAdjustmentTrace(list, target, [], false);
    var results = [];
    var index = 0;
    function next() {
      if (index >= batches.length) return Promise.resolve({ target: target, pairs: results });
      var batch = batches[index++];
      if (typeof onProgress === "function") onProgress(index, batches.length);
      return autokernRequest(batch.pairs, batch.target, batch.positiveOnly, true, false).then(function (data) {
        var whiteArea = data && autokernFiniteNumber(data.target) ? data.target : batch.target;
        (data && Array.isArray(data.pairs) ? data.pairs : []).forEach(function (pair) {
          if (!pair || typeof pair !== "object") return;
          results.push(Object.assign({}, pair, {
            adjustPairWhiteArea: whiteArea,
            adjustPairPass: batch.pass,
            adjustPairPositiveKern: batch.positiveOnly
          }));
        });
        return next();
      });
    }
    return next();
  }

  function publishPairAdjustmentTrace(requestPairs, baseTarget, resultPairs, appliedToState) {
    var enabled = adjustedPairsEnabled();
    var requested = Object.create(null);
    (Array.isArray(requestPairs) ? requestPairs : []).forEach(function (pair) { requested[pairKey(pair)] = true; });
    var lastAdjusted = Object.create(null);
    (Array.isArray(resultPairs) ? resultPairs : []).forEach(function (pair) {
      if (pair && pair.adjustPairPass === "adjusted") lastAdjusted[pairKey(pair)] = pair;
    });
    var entries = pairAdjustmentList().map(function (entry) {
      entry = entry && typeof entry === "object" ? entry : {};
      var left = normalizedPairAdjustmentToken(entry.left);
      var right = normalizedPairAdjustmentToken(entry.right);
      var key = pairKey({ left: left, right: right });
      var matched = key in requested;
      var result = hasOwn(lastAdjusted, key) ? lastAdjusted[key] : null;
      var applied = null;
      if (enabled) {
        if (result && autokernFiniteNumber(result.adjustPairWhiteArea)) applied = result.adjustPairWhiteArea;
        else if (matched) applied = adjustedWhiteAreaTarget(left, right, baseTarget);
      }
      var trace = {
        configuredLeft: entry.left, configuredRight: entry.right, positiveKern: entry.positiveKern === true,
        resolvedLeft: left, resolvedRight: right, matched: matched,
        baseWhiteArea: baseTarget, appliedWhiteArea: applied,
        kern: result ? result.kern : null,
        storedKern: null, storedAsException: false,
        margin: result && autokernFiniteNumber(result.margin) ? result.margin : null,
        collisionGuarded: !!(result && result.collisionGuarded),
        complete: !!result
      };
      if (appliedToState) {
        trace.storedKern = kernValueFor(left, right);
        trace.storedAsException = isCompleteException(key);
      }
      return trace;
    });
    document.dispatchEvent(new CustomEvent("tl-adjust-pair-debug", { detail: {
      phase: appliedToState ? "stored" : "request", enabled: enabled, baseWhiteArea: baseTarget, adjustments: entries
    } }));
    if (window.TLDesktop && typeof window.TLDesktop.invoke === "function") {
      Promise.resolve()
        .then(function () { return window.TLDesktop.invoke("update_pair_adjustment_trace", { trace: JSON.stringify(entries) }); })
        .catch(function () {});
    }
    return entries;
  }

  // ---- Recording and undo ----

  function copyKerningMap(map) {
    return map && typeof map === "object" ? Object.assign({}, map) : {};
  }

  // The (type, key) pairs of state.autokernResultKeys, kept while that list
  // is the one recordAutokernResult last grew, so that a run of thousands of
  // results does not search the list once per write.
  var recordedResultIndex = { list: null, length: -1, seen: null };

  function recordedResultKeys(list) {
    if (recordedResultIndex.list === list && recordedResultIndex.length === list.length) return recordedResultIndex.seen;
    var seen = Object.create(null);
    list.forEach(function (entry) { if (entry) seen[entry.type + "\u0000" + entry.key] = true; });
    recordedResultIndex = { list: list, length: list.length, seen: seen };
    return seen;
  }

  function recordAutokernResult(type, key) {
    if (!key) return;
    var list = Array.isArray(state.autokernResultKeys) ? state.autokernResultKeys : (state.autokernResultKeys = []);
    var seen = recordedResultKeys(list);
    var recorded = type + "\u0000" + key;
    if (seen[recorded]) return;
    seen[recorded] = true;
    recordedResultIndex.length = list.length + 1;
    if (type === "exception") {
      var had = isCompleteException(key);
      list.push({ type: "exception", key: key, hadException: had, previousValue: had ? numericValue(state.exceptionValues[key]) : 0 });
    } else {
      var existed = hasOwn(state.values, key);
      list.push({ type: "value", key: key, hadValue: existed, previousValue: existed ? numericValue(state.values[key]) : 0 });
    }
  }

  function clearPreviousAutokernResults(requestPairs) {
    var replaceable = Object.create(null);
    (Array.isArray(requestPairs) ? requestPairs : []).forEach(function (raw) {
      var pair = resolveFeatureKerningPair(raw.left, raw.right);
      replaceable["exception\u0000" + pairKey(pair)] = true;
      replaceable["value\u0000" + storedKernKey(pair.left, pair.right)] = true;
    });
    var kept = [];
    (Array.isArray(state.autokernResultKeys) ? state.autokernResultKeys : []).forEach(function (entry) {
      if (!entry || !replaceable[entry.type + "\u0000" + entry.key]) {
        kept.push(entry);
        return;
      }
      if (entry.type === "exception") {
        if (entry.hadException) {
          state.exceptions[entry.key] = true;
          state.exceptionValues[entry.key] = entry.previousValue;
        } else {
          delete state.exceptions[entry.key];
          delete state.exceptionValues[entry.key];
        }
      } else if (entry.hadValue) {
        state.values[entry.key] = entry.previousValue;
      } else {
        delete state.values[entry.key];
      }
    });
    state.autokernResultKeys = kept;
  }

  function copiedResultKeys(list) {
    return (Array.isArray(list) ? list : []).map(function (entry) {
      return entry && typeof entry === "object" ? Object.assign({}, entry) : entry;
    });
  }

  function rememberAutokernState() {
    var stack = Array.isArray(state.autokernUndoStack) ? state.autokernUndoStack : (state.autokernUndoStack = []);
    stack.push({
      values: copyKerningMap(state.values),
      exceptions: copyKerningMap(state.exceptions),
      exceptionValues: copyKerningMap(state.exceptionValues),
      autokernResultKeys: copiedResultKeys(state.autokernResultKeys)
    });
    while (stack.length > AUTOKERN_UNDO_LIMIT) stack.shift();
  }

  function undoLastAutokern() {
    var stack = Array.isArray(state.autokernUndoStack) ? state.autokernUndoStack : [];
    if (!stack.length) return false;
    var snapshot = stack.pop();
    state.values = copyKerningMap(snapshot.values);
    state.exceptions = copyKerningMap(snapshot.exceptions);
    state.exceptionValues = copyKerningMap(snapshot.exceptionValues);
    state.autokernResultKeys = copiedResultKeys(snapshot.autokernResultKeys);
    renderIfDefined();
    persistIfDefined();
    return true;
  }

  // ---- Applying results ----

  function applyAutokernResult(result, positiveOnly) {
    if (!result || result.margin === null || result.margin === undefined) return;
    var left = tokenText(result.left);
    var right = tokenText(result.right);
    if (pairIsKernExcluded(left, right)) return;
    var adjustedPass = result.adjustPairPass === "adjusted";
    // The run remembered every requested pair before it started.
    var k = Number(result.kern);
    if (!isFinite(k)) k = 0;
    var x = pairKey({ left: left, right: right });
    if (adjustedPass && isCompleteException(x)) {
      recordAutokernResult("exception", x);
      delete state.exceptions[x];
      delete state.exceptionValues[x];
    }
    if (positiveOnly && !adjustedPass) {
      if (k > 0) {
        recordAutokernResult("exception", x);
        state.exceptions[x] = true;
        state.exceptionValues[x] = k;
        writeEqualSymmetricCounterpart(left, right, k, recordAutokernResult);
      } else if (isCompleteException(x) && numericValue(state.exceptionValues[x]) > 0) {
        recordAutokernResult("exception", x);
        delete state.exceptions[x];
        delete state.exceptionValues[x];
        writeEqualSymmetricCounterpart(left, right, 0, recordAutokernResult);
      }
      return;
    }
    setKerningValueWithSymmetry(left, right, k, function (type, key) {
      if (k !== 0 || type === "exception" || hasOwn(state.values, key)) recordAutokernResult(type, key);
    });
    if (adjustedPass) {
      document.dispatchEvent(new CustomEvent("tl-adjust-pair-debug", { detail: {
        pair: left + "/" + right,
        whiteArea: result.adjustPairWhiteArea,
        positiveOnly: !!result.adjustPairPositiveKern,
        engineKern: result.kern,
        mutationApplied: true,
        storedKern: kernValueFor(left, right),
        exception: isCompleteException(x),
        valueKey: storedKernKey(left, right)
      } }));
    }
  }

  // ---- Running ----

  function autokernStatus(text, loading) {
    var status = document.getElementById("copy-status");
    if (!status) return;
    status.textContent = text;
    status.classList.add("ready");
    status.classList.toggle("loading", !!loading);
  }

  function runAutokern() {
    var button = document.getElementById("apply-kern");
    if (autokernRunning) return Promise.resolve(false);
    var target = Number(fieldValue("autokern-value"));
    var positiveOnly = optionChecked("positive-kern-mode");
    var pairs = autokernPairsFromSamples();
    if (!pairs.length) {
      pageAlert("There are no visible pairs available for autokern after applying the Kern Engine filters.");
      return Promise.resolve(false);
    }
    rememberKernPairs(pairs);
    var master = autokernMasterValue();
    var copy = state.workingCopy;
    var statusElement = document.getElementById("copy-status");
    var statusBefore = statusElement ? statusElement.textContent : "";
    autokernRunning = true;
    if (button) {
      button.disabled = true;
      button.textContent = "…";
    }
    startAutokernProgress();
    autokernStatus("Calculating autokern…", true);
    return autokernRequestInBatches(pairs, target, positiveOnly, function (current, total) {
      if (button) button.textContent = total > 1 ? current + "/" + total : "…";
      setPreviewProgress(10 + (current - 1) / total * 75, "Calculating autokern batch " + current + " of " + total);
    }).then(function (outcome) {
      // Results measured for another master or font are not applied.
      if (autokernMasterValue() !== master || state.workingCopy !== copy) throw new Error(MASTER_OR_FONT_CHANGED);
      setPreviewProgress(88, "Applying autokern values");
      rememberAutokernState();
      clearPreviousAutokernResults(pairs);
      outcome.pairs.forEach(function (result) { applyAutokernResult(result, positiveOnly); });
      publishPairAdjustmentTrace(pairs, target, outcome.pairs, true);
      renderIfDefined();
      var field = document.getElementById("autokern-value");
      if (field) field.value = String(outcome.target);
      persistIfDefined();
      return true;
    }).catch(function (error) {
      pageAlert(error && error.message ? error.message : String(error || "Autokern failed"));
      return false;
    }).then(function (succeeded) {
      autokernRunning = false;
      if (button) {
        button.disabled = false;
        button.textContent = AUTOKERN_LABEL;
      }
      var label = !succeeded ? "Autokern error"
        : typeof currentEditorSavedLabel === "function" ? currentEditorSavedLabel() : statusBefore;
      autokernStatus(label, false);
      finishPreviewProgress(!succeeded, succeeded ? "Autokern complete" : undefined);
      return succeeded;
    });
  }

  // ---- White Area ----

  function whiteAreaReference(id) {
    var text = fieldValue(id).trim() || "H";
    var name = text.charAt(0) === "/" ? text.slice(1) : text;
    var glyph = glyphForEnteredName(name);
    return glyph ? glyph.name : name;
  }

  function showWhiteArea(text, title) {
    var element = document.getElementById("white-area-value");
    if (!element) return;
    element.textContent = text;
    element.title = title || "";
  }

  function calculateWhiteArea() {
    var left = whiteAreaReference("engine-left");
    var right = whiteAreaReference("engine-right");
    var master = autokernMasterValue();
    var copy = state.workingCopy;
    var cacheKey = master + "\u0000" + left + "\u0000" + right;
    var cache = copy && typeof copy === "object" ? whiteAreaCache.get(copy) : null;
    var field = document.getElementById("autokern-value");
    if (cache && hasOwn(cache, cacheKey)) {
      showWhiteArea("Value: " + cache[cacheKey]);
      if (field) field.value = String(cache[cacheKey]);
      return Promise.resolve(cache[cacheKey]);
    }
    showWhiteArea("Value: …");
    function stale() {
      return autokernMasterValue() !== master || state.workingCopy !== copy;
    }
    return autokernRequest([{ left: left, right: right, kern: 0 }], 0, false, true, true).then(function (data) {
      if (stale()) return null;
      var first = data && Array.isArray(data.pairs) ? data.pairs[0] : null;
      if (!first || first.margin === null || first.margin === undefined || !isFinite(Number(first.margin))) {
        throw new Error("Reference glyphs could not be measured");
      }
      var margin = Math.round(Number(first.margin));
      if (copy && typeof copy === "object") {
        if (!whiteAreaCache.has(copy)) whiteAreaCache.set(copy, Object.create(null));
        whiteAreaCache.get(copy)[cacheKey] = margin;
      }
      showWhiteArea("Value: " + margin);
      if (field) field.value = String(margin);
      persistIfDefined();
      return margin;
    }).catch(function (error) {
      if (stale()) return null;
      showWhiteArea("Value: —", error && error.message ? error.message : String(error));
      return null;
    });
  }

  function bindAutokern() {
    var button = document.getElementById("apply-kern");
    if (button) button.addEventListener("click", function () { runAutokern(); });
    var field = document.getElementById("autokern-value");
    if (field) {
      field.addEventListener("change", persistIfDefined);
      field.addEventListener("keydown", function (event) {
        if (event.key !== "Enter" || event.isComposing) return;
        event.preventDefault();
        if (button && !button.disabled) button.click();
      });
    }
    ["positive-kern-mode", "enable-adjusted-pairs"].forEach(function (id) {
      var control = document.getElementById(id);
      if (control) control.addEventListener("change", persistIfDefined);
    });
    ["engine-left", "engine-right"].forEach(function (id) {
      var control = document.getElementById(id);
      if (control) control.addEventListener("change", function () { calculateWhiteArea(); });
    });
    var reload = document.getElementById("reload-autokern-value");
    if (reload) {
      reload.addEventListener("click", function () {
        reload.disabled = true;
        calculateWhiteArea().then(function () { reload.disabled = false; });
      });
    }
  }

  // ---- Adjusted pairs: the editor's hooks and case views ----

  var ADJUSTED_PAIR_VIEWS = ["upper-upper", "upper-lower", "lower-lower"];
  var NO_ADJUSTED_PAIRS_MESSAGE = "No adjusted pairs are available for this view.";

  // The character a configured token shows in the preview.
  function adjustedPairPreviewToken(token) {
    var text = tokenText(token).trim();
    var glyph = glyphForPairToken(text.charAt(0) === "/" ? text.slice(1) : text);
    return glyph && glyph.character ? String(glyph.character) : text;
  }

  // "upper", "lower" or "symbol": the first character with distinct upper-
  // and lower-case forms decides.
  function adjustedPairTokenCase(token) {
    var characters = Array.from(adjustedPairPreviewToken(token));
    for (var i = 0; i < characters.length; i++) {
      var character = characters[i];
      var upper = character.toUpperCase();
      if (upper === character.toLowerCase()) continue;
      return character === upper ? "upper" : "lower";
    }
    return "symbol";
  }

  function adjustedPairMatchesView(entry, mode) {
    if (!entry || typeof entry !== "object") return false;
    var left = adjustedPairTokenCase(entry.left);
    var right = adjustedPairTokenCase(entry.right);
    if (mode === "upper-lower") {
      return (left === "upper" && (right === "lower" || right === "symbol")) || (left === "symbol" && right === "upper");
    }
    if (mode === "lower-lower") return left !== "upper" && right !== "upper";
    if (mode === "upper-upper") return left !== "lower" && right !== "lower";
    return false;
  }

  function adjustedPairSamples(mode) {
    var before = mode === "lower-lower" ? "hh" : "HH";
    var after = mode === "upper-upper" ? "HH" : "hh";
    var seen = Object.create(null);
    var samples = [];
    pairAdjustmentList().forEach(function (entry) {
      if (!entry || typeof entry !== "object") return;
      var left = adjustedPairPreviewToken(entry.left);
      var right = adjustedPairPreviewToken(entry.right);
      if (!left || !right || !adjustedPairMatchesView(entry, mode)) return;
      var key = pairKey({ left: left, right: right });
      if (key in seen) return;
      seen[key] = true;
      samples.push({
        left: left, right: right, beforeText: before + left, afterText: right + after,
        text: before + left + right + after, testWordSet: "Adjusted pairs"
      });
    });
    return samples;
  }

  function showAdjustedPairs(mode) {
    if (ADJUSTED_PAIR_VIEWS.indexOf(mode) < 0) return false;
    var samples = adjustedPairSamples(mode);
    archiveKernSamples(state.pairs);
    state.pairs = samples;
    rememberKernSamples(samples);
    state.hiddenPairs = {};
    state.selected = 0;
    state.activeKerningPair = samples.length ? { left: samples[0].left, right: samples[0].right } : null;
    state.emptyMessage = samples.length ? "" : NO_ADJUSTED_PAIRS_MESSAGE;
    var workspace = document.getElementById("workspace");
    if (workspace) workspace.classList.remove("editing");
    var editor = document.getElementById("pairs-editor");
    if (editor) editor.value = "";
    renderIfDefined();
    persistIfDefined();
    return true;
  }

  // The key the window keeps its trace under: the project, else the font.
  function adjustPairProjectKey() {
    if (state.serverProjectId) return String(state.serverProjectId);
    if (window.TL_LOCAL_PROJECT_ID) return String(window.TL_LOCAL_PROJECT_ID);
    return state.sourceName ? String(state.sourceName) : "";
  }

  function bindAdjustedPairs() {
    // Hooks the native side evaluates in this window.
    window.TL_SET_PAIR_ADJUSTMENTS = function (entries) {
      state.pairAdjustments = Array.isArray(entries) ? entries : [];
      persistIfDefined();
    };
    window.TL_SHOW_ADJUSTED_PAIRS = function (mode) {
      showAdjustedPairs(mode);
    };
    var button = document.getElementById("open-adjust-pair");
    if (!button) return;
    button.addEventListener("click", function () {
      if (!window.TLDesktop || typeof window.TLDesktop.invoke !== "function") return;
      Promise.resolve()
        .then(function () { return window.TLDesktop.invoke("open_adjust_pair", { projectKey: adjustPairProjectKey() }); })
        .catch(function (error) { console.error(error && error.message ? error.message : String(error)); });
    });
  }
