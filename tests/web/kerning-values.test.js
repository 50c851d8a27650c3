// The kerning value model inside the real editor runtime: keys, reading
// order, writes, deletions and equal-symmetric counterparts, then every
// letter pair of every master of two real fonts against glyphsLib.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const { FIXTURES, openEditor, plain, fixtureText } = require("./harness");

const NUL = "\u0000";
const LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

function glyph(name, character, left, right) {
  return { name, productionName: name, character, previewCharacter: "", unicode: null, left, right };
}

const SMALL_FONT = [
  glyph("A", "A", "A", "A"), glyph("Aacute", "Á", "A", "A"), glyph("V", "V", "V", "V"),
  glyph("W", "W", "W", "W"), glyph("T", "T", "", ""), glyph("o", "o", "o", "o")
];

// A fresh small state: the glyphs above, no values, no records.
function reset(page, fields = {}) {
  const s = page.state;
  const data = { glyphData: SMALL_FONT, values: {}, exceptions: {}, exceptionValues: {}, sourceKerning: [],
    deletedKerningRecords: {}, knownKernPairs: [], equalSymmetricTriples: [], equalSymmetricsEnabled: true,
    selectedFeature: "", featureSubstitutions: {}, ...fields };
  for (const [key, value] of Object.entries(data)) s[key] = page.window.JSON.parse(JSON.stringify(value));
}

const triple = (glyphs, enabled = true) => ({ glyphs: glyphs.split(" "), enabled });

test("kerning value model", async (t) => {
  const page = await openEditor();
  const f = page.fn;
  const s = () => page.state;
  const value = (l, r) => f.kernValueFor(l, r);
  const classAV = "equivalent" + NUL + "@R:A" + NUL + "@L:V";
  const cases = [
    ["A and Á against V share one canonical key", () => {
      reset(page);
      assert.equal(f.canonicalKernKey("A", "V"), classAV);
      f.writeKerningValue("A", "V", 20);
      assert.deepEqual(plain(s().values), { [classAV]: 20 });
      assert.equal(value("Á", "V"), 20);
      assert.equal(value("Aacute", "V"), 20);
      assert.equal(f.canonicalKernKey("T", "zz"), "equivalent" + NUL + "glyph:T" + NUL + "glyph:zz");
    }],
    ["an exception keeps its value; writing 0 ends it", () => {
      reset(page, { values: { [classAV]: -30 }, exceptions: { ["A" + NUL + "V"]: true }, exceptionValues: { ["A" + NUL + "V"]: -15 } });
      assert.equal(value("A", "V"), -15);
      f.writeKerningValue("Á", "V", -50);
      assert.equal(value("A", "V"), -15);
      assert.equal(value("Á", "V"), -50);
      f.writeKerningValue("A", "V", 0);
      assert.deepEqual(plain(s().exceptions), {});
      assert.deepEqual(plain(s().exceptionValues), {});
      assert.equal(value("A", "V"), -50);
      assert.deepEqual(plain(f.exceptionValueForPair("A", "V")), { found: false, key: "", value: 0 });
    }],
    ["an exception flag without a value is none", () => {
      reset(page, { values: { [classAV]: -30 }, exceptions: { ["A" + NUL + "V"]: true } });
      assert.equal(value("A", "V"), -30);
    }],
    ["an exception under glyph names is found for typed characters", () => {
      reset(page, { values: { [classAV]: -30 }, exceptions: { ["Aacute" + NUL + "V"]: true }, exceptionValues: { ["Aacute" + NUL + "V"]: -12 } });
      assert.equal(value("Á", "V"), -12);
      assert.deepEqual(plain(f.exceptionValueForPair("Á", "V")), { found: true, key: "Aacute" + NUL + "V", value: -12 });
      f.writeKerningValue("Á", "V", -8);
      assert.equal(s().exceptionValues["Aacute" + NUL + "V"], -8);
      assert.equal(value("A", "V"), -30);
    }],
    ["a legacy key is read, then moved by the next write", () => {
      reset(page, { values: { AV: -25 } });
      assert.equal(value("A", "V"), -25);
      assert.equal(f.pairHasAssignedKerning("A", "V"), true);
      f.writeKerningValue("A", "V", -30);
      assert.deepEqual(plain(s().values), { [classAV]: -30 });
    }],
    ["a legacy key of another known pair of the class is found", () => {
      reset(page, { values: { "ÁV": -22 }, knownKernPairs: [{ left: "T", right: "o" }, { left: "Á", right: "V" }] });
      assert.equal(f.storedKernKey("A", "V"), "ÁV");
      assert.equal(value("A", "V"), -22);
      f.migrateKernValuesToCanonicalGroups();
      assert.deepEqual(plain(s().values), { [classAV]: -22 });
    }],
    ["a legacy key is dropped when the canonical key has a value", () => {
      reset(page, { values: { AV: -25, [classAV]: -10 } });
      assert.equal(value("A", "V"), -10);
      f.writeKerningValue("A", "V", 0);
      assert.deepEqual(plain(s().values), {});
      assert.equal(value("A", "V"), 0);
    }],
    ["a stored 0 of older data hides the font's value", () => {
      reset(page, { values: { [classAV]: 0 }, sourceKerning: [{ left: "A", right: "V", value: -40, source: true }] });
      assert.equal(value("A", "V"), 0);
      assert.equal(f.pairHasAssignedKerning("A", "V"), false);
      s().values[classAV] = "x";
      assert.equal(value("A", "V"), 0);
    }],
    ["the glyph record beats the class record; deletions fall through", () => {
      reset(page, { sourceKerning: [{ left: "A", right: "V", value: -40, source: true },
        { left: "@MMK_L_A", right: "@MMK_R_V", value: -60, source: true }] });
      assert.equal(value("A", "V"), -40);
      assert.equal(value("Á", "V"), -60);
      assert.equal(f.sourceKerningValueFor("A", "V"), -40);
      assert.equal(f.deleteKerningValueForPair("A", "V"), true);
      assert.deepEqual(plain(s().deletedKerningRecords), { ["A" + NUL + "V"]: true });
      assert.equal(value("A", "V"), -60);
      f.deleteKerningValueForPair("A", "V");
      assert.deepEqual(Object.keys(s().deletedKerningRecords).sort(), ["@MMK_L_A" + NUL + "@MMK_R_V", "A" + NUL + "V"]);
      assert.equal(value("A", "V"), 0);
      assert.equal(value("Á", "V"), 0);
      assert.equal(s().sourceKerning.length, 2, "records stay in the font's list");
      assert.deepEqual(plain(s().activeKerningPair), { left: "A", right: "V" });
      assert.equal(f.deleteKerningValueForPair("", "V"), false);
    }],
    ["glyph/group beats group/glyph on a tie of scores, found first", () => {
      reset(page, { sourceKerning: [{ left: "@MMK_L_A", right: "V", value: -7, source: true },
        { left: "A", right: "@MMK_R_V", value: -9, source: true }] });
      assert.equal(value("A", "V"), -9);
      assert.equal(f.sourceKerningMatchScore("@MMK_L_A", "Á", "left"), 1);
      assert.equal(f.sourceKerningMatchScore("Aacute", "Á", "left"), 2);
      assert.equal(f.sourceKerningMatchScore("@MMK_R_A", "Á", "left"), 0);
      assert.deepEqual(plain(f.sourceKerningTokens("Á", "left")), ["Á", "Aacute", "@MMK_L_A"]);
      assert.deepEqual(plain(f.sourceKerningTokens("zz", "right")), ["zz"]);
    }],
    ["the record map is cached by array identity and length", () => {
      reset(page, { sourceKerning: [{ left: "T", right: "o", value: -70, source: true }] });
      const lookup = f.currentSourceKerningLookup();
      assert.equal(f.currentSourceKerningLookup(), lookup);
      s().sourceKerning.unshift(page.window.JSON.parse('{"left":"T","right":"o","value":-80,"source":true}'));
      assert.equal(value("T", "o"), -80, "a new length rebuilds the map; the first record of a key wins");
    }],
    ["triples forward and reverse", () => {
      reset(page, { equalSymmetricTriples: [triple("A V A")] });
      const written = plain(f.setKerningValueWithSymmetry("A", "V", -30));
      assert.deepEqual(written, [{ left: "A", right: "V" }, { left: "V", right: "A" }]);
      assert.equal(value("V", "A"), -30);
      f.setKerningValueWithSymmetry("V", "A", -20);
      assert.equal(value("A", "V"), -20);
      assert.equal(value("Á", "V"), -20, "the counterpart of a class member pair");
      s().equalSymmetricTriples = page.window.JSON.parse(JSON.stringify([triple("Aacute V Aacute")]));
      assert.deepEqual(plain(f.equalSymmetricCounterpart("Á", "V")), { left: "V", right: "Aacute" }, "score 1 by glyph name");
      s().equalSymmetricTriples = page.window.JSON.parse(JSON.stringify([triple("A V A")]));
      assert.deepEqual(plain(s().knownKernPairs), [{ left: "A", right: "V" }, { left: "V", right: "A" }]);
      assert.deepEqual(plain(f.writeEqualSymmetricCounterpart("A", "V", -5)), { left: "V", right: "A" });
      assert.equal(value("V", "A"), -5);
      assert.equal(value("A", "V"), -20, "only the counterpart was written");
    }],
    ["a disabled triple wins a tie", () => {
      for (const triples of [[triple("A V A", false), triple("A V A")], [triple("A V A"), triple("A V A", false)]]) {
        reset(page, { equalSymmetricTriples: triples });
        assert.equal(f.equalSymmetricCounterpart("A", "V"), null);
        f.setKerningValueWithSymmetry("A", "V", -30);
        assert.equal(value("V", "A"), 0);
      }
      reset(page, { equalSymmetricTriples: [triple("Aacute V Aacute", false), triple("A V A")] });
      assert.deepEqual(plain(f.equalSymmetricCounterpart("A", "V")), { left: "V", right: "A" }, "a stronger enabled match wins");
    }],
    ["symmetry off writes and deletes no counterpart", () => {
      reset(page, { equalSymmetricTriples: [triple("A V A")], equalSymmetricsEnabled: false,
        sourceKerning: [{ left: "V", right: "A", value: -11, source: true }] });
      f.setKerningValueWithSymmetry("A", "V", -30);
      assert.equal(value("V", "A"), -11);
      f.deleteKerningValueForPair("A", "V");
      assert.equal(value("V", "A"), -11);
      s().equalSymmetricsEnabled = true;
      f.deleteKerningValueForPair("A", "V");
      assert.equal(value("V", "A"), 0, "with symmetry on the counterpart's record is deleted too");
    }],
    ["beforeWrite is called once per written key, before the write", () => {
      reset(page, { equalSymmetricTriples: [triple("A V A"), triple("T T T")], exceptions: { ["T" + NUL + "o"]: true },
        exceptionValues: { ["T" + NUL + "o"]: 4 } });
      const calls = [];
      const record = (type, key) => calls.push([type, key, type === "value" ? s().values[key] : s().exceptionValues[key]]);
      f.setKerningValueWithSymmetry("A", "V", -30, record);
      f.setKerningValueWithSymmetry("T", "T", -3, record);
      f.setKerningValueWithSymmetry("T", "o", 9, record);
      assert.deepEqual(calls, [["value", classAV, undefined], ["value", "equivalent" + NUL + "@R:V" + NUL + "@L:A", undefined],
        ["value", "equivalent" + NUL + "glyph:T" + NUL + "glyph:T", undefined], ["exception", "T" + NUL + "o", 4]]);
      assert.equal(value("T", "o"), 9);
    }],
    ["remembering pairs, samples and keys", () => {
      reset(page, { knownKernPairs: [{ left: "A", right: "V" }] });
      f.rememberKernPairs(page.window.JSON.parse(JSON.stringify([{ left: "", right: "V" }, { left: "T", right: "o", extra: 1 },
        { left: "A", right: "V" }, { left: "T" }])));
      assert.deepEqual(plain(s().knownKernPairs), [{ left: "A", right: "V" }, { left: "T", right: "o" }]);
      assert.deepEqual(plain(f.pairsWithinSample({ text: "A" })), []);
      assert.deepEqual(plain(f.pairsWithinSample({ beforeText: "T", afterText: "o😀" })), [{ left: "T", right: "o" }, { left: "o", right: "😀" }]);
      f.rememberKernSamples([{ text: "AVA" }]);
      assert.deepEqual(plain(s().knownKernPairs).slice(2), [{ left: "V", right: "A" }]);
      assert.equal(f.sampleKey({ left: "A", right: "V", beforeText: "HA", afterText: "VH" }), "A" + NUL + "V" + NUL + "HAVH");
      assert.equal(f.sampleKey({ left: "A", right: "V", text: "AV", beforeText: "x" }), "A" + NUL + "V" + NUL + "AV");
      s().values[classAV] = -3;
      assert.equal(f.sampleHasAssignedKerning({ text: "ÁV" }), true);
      assert.equal(f.sampleHasAssignedKerning({ text: "T", left: "Á", right: "V" }), true);
      assert.equal(f.sampleHasAssignedKerning({ text: "To" }), false);
      s().exceptions["A" + NUL + "V"] = true;
      assert.equal(f.pairHidingGroupKey({ left: "A", right: "V" }), "exception:A" + NUL + "V");
      assert.equal(f.pairHidingGroupKey({ left: "Á", right: "V" }), "group:@R:A" + NUL + "@L:V");
    }]
  ];
  for (const [name, run] of cases) await t.test(name, run);
});

test("every letter pair of every master of Lexend and Rubik reads the font's kerning", async (t) => {
  const page = await openEditor();
  const files = ["Lexend.glyphs", "Rubik.glyphs"];
  const reference = JSON.parse(execFileSync("/usr/bin/python3",
    [path.join(__dirname, "tools", "kerning_reference.py"), ...files.map((name) => path.join(FIXTURES, name))],
    { encoding: "utf8", maxBuffer: 64 << 20 }));
  for (const name of files) {
    const text = fixtureText(name);
    const s = page.state;
    s.glyphData = page.fn.parseGlyphData(text);
    const ids = Object.keys(reference[name]);
    assert.ok(ids.length >= 2);
    for (const id of ids) {
      await t.test(name + " " + id, () => {
        reset(page, { glyphData: [] });
        s.glyphData = page.fn.parseGlyphData(text);
        s.sourceKerning = page.fn.parseKerningEntries(text, id);
        const values = [];
        for (const left of LETTERS) for (const right of LETTERS) values.push(page.fn.kernValueFor(left, right));
        const expected = reference[name][id];
        const wrong = [];
        values.forEach((v, i) => {
          if (v !== expected[i]) wrong.push(LETTERS[Math.floor(i / 52)] + LETTERS[i % 52] + ": " + v + " != " + expected[i]);
        });
        assert.deepEqual(wrong, []);
        assert.ok(expected.filter((v) => v !== 0).length > 100, "the master has letter kerning");
      });
    }
  }
});
