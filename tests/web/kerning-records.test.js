// Live kerning records, bulk replacement, deletion with undo and the
// per-master kerning state, inside the real editor runtime.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { openEditor, plain, fixtureText } = require("./harness");

const NUL = "\u0000";

function glyph(name, character, left, right) {
  return { name, productionName: name, character, previewCharacter: "", unicode: null, left, right };
}

const FONT = [glyph("A", "A", "A", "A"), glyph("Aacute", "Á", "A", "A"), glyph("V", "V", "V", "V"),
  glyph("T", "T", "", ""), glyph("o", "o", "", "")];

function setState(page, fields) {
  const data = { glyphData: FONT, values: {}, exceptions: {}, exceptionValues: {}, sourceKerning: [], deletedKerningRecords: {},
    knownKernPairs: [], autokernResultKeys: [], autokernUndoStack: [], kerningListUndoStack: [], selectedKerningRecords: [],
    kerningSelectionAnchor: "", activeMasterId: "", masterKerningStates: {}, ...fields };
  for (const [key, value] of Object.entries(data)) page.state[key] = page.window.JSON.parse(JSON.stringify(value));
  page.state.sourceKerningLookup = null;
}

const SIX = ["sourceKerning", "values", "exceptions", "exceptionValues", "deletedKerningRecords", "autokernResultKeys"];
const six = (page) => Object.fromEntries(SIX.map((key) => [key, plain(page.state[key])]));
const live = (page) => plain(page.fn.liveKerningEntries());
const classAV = "equivalent" + NUL + "@R:A" + NUL + "@L:V";

test("live kerning records", async (t) => {
  const page = await openEditor();
  const f = page.fn;
  const cases = [
    ["a class value beside the font record of its key glyphs", () => {
      setState(page, { sourceKerning: [{ left: "A", right: "V", value: -40, source: true }], values: { [classAV]: -60 },
        knownKernPairs: [{ left: "A", right: "V" }] });
      assert.deepEqual(live(page), [
        { left: "@MMK_L_A", right: "@MMK_R_V", value: -60, valueKey: classAV, valueKeys: [classAV], source: false },
        { left: "A", right: "V", value: -40, source: true }]);
      assert.equal(f.liveKerningEntries()[1], page.state.sourceKerning[0], "an untouched font record is the record itself");
    }],
    ["a designer value replaces the font record of the same names", () => {
      setState(page, { sourceKerning: [{ left: "T", right: "o", value: -70, source: true }, { left: "T", right: "A", value: 0, source: true },
        { left: "T", right: "V", value: "x", source: true }], knownKernPairs: [{ left: "T", right: "o" }] });
      f.writeKerningValue("T", "o", -80);
      const key = f.canonicalKernKey("T", "o");
      assert.deepEqual(live(page), [{ left: "T", right: "o", value: -80, valueKey: key, valueKeys: [key], source: true }]);
    }],
    ["exceptions of 0 and -10", () => {
      setState(page, { values: { [classAV]: -60 }, knownKernPairs: [{ left: "Á", right: "V" }, { left: "A", right: "V" }],
        exceptions: { ["A" + NUL + "V"]: true, ["Á" + NUL + "V"]: true }, exceptionValues: { ["A" + NUL + "V"]: -10, ["Á" + NUL + "V"]: 0 } });
      assert.deepEqual(live(page), [{ left: "A", right: "V", value: -10, exception: true, exceptionKey: "A" + NUL + "V" }]);
    }],
    ["several pairs of one class give one record; legacy keys of the class count", () => {
      setState(page, { values: { "ÁV": -15 }, knownKernPairs: [{ left: "A", right: "V" }, { left: "Á", right: "V" }] });
      assert.deepEqual(live(page), [{ left: "@MMK_L_A", right: "@MMK_R_V", value: -15, valueKey: "ÁV", valueKeys: ["ÁV"], source: false }]);
      page.state.values[classAV] = -20;
      assert.deepEqual(live(page)[0].valueKeys, [classAV]);
    }],
    ["records are sorted by left, then right", () => {
      setState(page, { sourceKerning: [{ left: "b", right: "a", value: 1 }, { left: "a", right: "b", value: 2 }, { left: "a", right: "a", value: 3 },
        { left: "B", right: "a", value: 4 }].map((r) => ({ ...r, source: true })) });
      assert.deepEqual(live(page).map((r) => r.left + r.right), ["aa", "ab", "ba", "Ba"]);
    }]
  ];
  for (const [name, run] of cases) await t.test(name, run);
});

test("deleting records and undoing it", async (t) => {
  const page = await openEditor();
  const f = page.fn;
  const classKey = "@MMK_L_A" + NUL + "@MMK_R_V";
  const start = {
    sourceKerning: [{ left: "A", right: "V", value: -40, source: true }, { left: "@MMK_L_A", right: "@MMK_R_V", value: -70, source: true }],
    values: { [classAV]: -60, "ÁV": -5 }, knownKernPairs: [{ left: "A", right: "V" }, { left: "Á", right: "V" }],
    exceptions: { ["T" + NUL + "o"]: true }, exceptionValues: { ["T" + NUL + "o"]: -9 }, deletedKerningRecords: { ["X" + NUL + "Y"]: true },
    autokernResultKeys: [{ key: "T" + NUL + "o", value: -9 }]
  };
  await t.test("a class record: its values go, its key is marked, undo restores all six copies", () => {
    setState(page, start);
    const before = six(page);
    page.state.selectedKerningRecords = [classKey];
    f.deleteSelectedKerningRecords();
    assert.deepEqual(plain(page.state.values), {});
    assert.deepEqual(plain(page.state.deletedKerningRecords), { ["X" + NUL + "Y"]: true, [classKey]: true });
    assert.deepEqual(plain(page.state.sourceKerning), [start.sourceKerning[0]]);
    assert.deepEqual(live(page).map((r) => r.left + "/" + r.right), ["A/V"]);
    assert.equal(f.kernValueFor("Á", "V"), 0);
    assert.deepEqual(plain(page.state.selectedKerningRecords), []);
    assert.equal(page.state.kerningListUndoStack.length, 1);
    assert.equal(f.undoLastKerningListAction(), true);
    assert.deepEqual(six(page), before);
    assert.equal(f.kernValueFor("Á", "V"), -60);
    assert.equal(f.undoLastKerningListAction(), false);
  });
  await t.test("an exception record loses its exception", () => {
    setState(page, { ...start, knownKernPairs: [{ left: "T", right: "o" }] });
    page.state.selectedKerningRecords = ["T" + NUL + "o"];
    assert.deepEqual(plain(f.selectedKerningEntries()).map((r) => r.exceptionKey), ["T" + NUL + "o"]);
    f.deleteSelectedKerningRecords();
    assert.deepEqual(plain(page.state.exceptions), {});
    assert.deepEqual(plain(page.state.exceptionValues), {});
  });
  await t.test("nothing selected: nothing happens", () => {
    setState(page, start);
    f.deleteSelectedKerningRecords();
    assert.equal(page.state.kerningListUndoStack.length, 0);
  });
  await t.test("21 deletions leave 20 undo steps", () => {
    const records = Array.from({ length: 21 }, (_, i) => ({ left: "g" + i, right: "h", value: -(i + 1), source: true }));
    setState(page, { sourceKerning: records });
    for (let i = 0; i < 21; i++) {
      page.state.selectedKerningRecords = ["g" + i + NUL + "h"];
      f.deleteSelectedKerningRecords();
    }
    assert.equal(page.state.kerningListUndoStack.length, 20);
    for (let i = 0; i < 20; i++) f.undoLastKerningListAction();
    const left = live(page).map((r) => r.left);
    assert.equal(left.length, 20);
    assert.ok(!left.includes("g0"), "the oldest step is gone: g0 stays deleted");
    assert.equal(f.undoLastKerningListAction(), false);
  });
});

test("bulk replacement", async () => {
  const page = await openEditor();
  const f = page.fn;
  setState(page, { values: { [classAV]: -60 }, exceptions: { a: true }, exceptionValues: { a: 1 }, autokernResultKeys: [{}],
    autokernUndoStack: [{}], deletedKerningRecords: { b: true }, selectedKerningRecords: ["x"], kerningSelectionAnchor: "x",
    activeMasterId: "m1" });
  const entries = page.window.JSON.parse(JSON.stringify([{ left: "A", right: "V", value: 0.4 }, { left: "T", right: "o", value: 12.5 },
    { left: "@MMK_L_A", right: "@MMK_R_V", value: -12.5, exception: true }, { left: "T", right: "A", value: 0 }, { left: "o", right: "o", value: "-7.6" }]));
  assert.equal(f.replaceLiveKerning(entries), true);
  assert.deepEqual(plain(page.state.sourceKerning), [{ left: "A", right: "V", value: 0, source: true }, { left: "T", right: "o", value: 13, source: true },
    { left: "@MMK_L_A", right: "@MMK_R_V", value: -12, source: true }, { left: "o", right: "o", value: -8, source: true }]);
  for (const key of ["values", "exceptions", "exceptionValues", "deletedKerningRecords"]) assert.deepEqual(plain(page.state[key]), {}, key);
  for (const key of ["autokernResultKeys", "autokernUndoStack", "selectedKerningRecords"]) assert.deepEqual(plain(page.state[key]), [], key);
  assert.equal(page.state.kerningSelectionAnchor, "");
  assert.deepEqual(live(page).map((r) => r.left + "/" + r.right + " " + r.value), ["@MMK_L_A/@MMK_R_V -12", "o/o -8", "T/o 13"]);
  assert.equal(f.kernValueFor("Á", "V"), -12, "the record cache was reset");
  assert.deepEqual(plain(page.state.masterKerningStates.m1.liveKerning).map((r) => r.value), [-12, -8, 13]);
  assert.equal(page.state.kerningListUndoStack.length, 1);
  f.undoLastKerningListAction();
  assert.deepEqual(plain(page.state.values), { [classAV]: -60 });
});

test("records in the preview and their tokens", async () => {
  const page = await openEditor();
  const f = page.fn;
  setState(page, { sourceKerning: [{ left: "@MMK_L_A", right: "@MMK_R_V", value: -60, source: true }] });
  assert.equal(f.compactKerningToken("@MMK_L_A"), "@ A");
  assert.equal(f.compactKerningToken("@MMK_R_V"), "@ V");
  assert.equal(f.compactKerningToken("T"), "T");
  assert.equal(f.previewTokenForKerning("@MMK_L_A"), "A");
  assert.equal(f.previewTokenForKerning("Aacute"), "Á");
  assert.equal(f.previewTokenForKerning("@MMK_R_none"), "");
  page.state.groupOrders = { "right:A": ["Aacute"] };
  page.state.glyphData = page.state.glyphData.filter((g) => g.name !== "A");
  assert.equal(f.previewTokenForKerning("@MMK_L_A"), "Á", "without a key glyph: the first member in saved order");
  setState(page, { sourceKerning: [{ left: "@MMK_L_A", right: "@MMK_R_V", value: -60, source: true }] });
  page.state.pairs = page.window.JSON.parse('[{"left": "T", "right": "o", "text": "HHToHH"}]');
  const record = f.liveKerningEntries()[0];
  f.openSelectedKerningEntries(f.liveKerningEntries(), record);
  assert.deepEqual(plain(page.state.pairs), [{ left: "A", right: "V", beforeText: "HHA", afterText: "VHH", text: "HHAVHH" }]);
  assert.deepEqual(plain(page.state.activeKerningPair), { left: "A", right: "V" });
  assert.equal(page.state.selected, 0);
  assert.ok(plain(page.state.knownKernPairs).some((p) => p.left === "T" && p.right === "o"), "the old samples were archived");
  page.state.pairs = [];
  f.openSelectedKerningEntries([], null);
  assert.deepEqual(plain(page.state.pairs), [], "nothing to open");
});

test("master kerning state on Lexend", async (t) => {
  const page = await openEditor();
  const f = page.fn;
  const s = page.state;
  const text = fixtureText("Lexend.glyphs");
  s.glyphsText = text;
  s.glyphData = f.parseGlyphData(text);
  const ids = plain(f.balancedBlocks(text, "fontMaster =")).map((block) => f.topLevelGlyphsValue(block, "id"));
  const [m1, m2, m3] = ids;
  f.loadMasterKerningState(m1);
  await t.test("values, exceptions and deletions survive a switch away and back", () => {
    const fontAV = f.kernValueFor("A", "V");
    assert.notEqual(fontAV, 0);
    f.setKerningValueWithSymmetry("T", "o", -33);
    s.exceptions["A" + NUL + "T"] = true;
    s.exceptionValues["A" + NUL + "T"] = -7;
    f.deleteKerningValueForPair("A", "V", true);
    s.autokernResultKeys = [{ key: "x" }];
    f.rememberKerningListUndoState();
    s.autokernUndoStack.push({});
    const before = six(page);
    const values = [f.kernValueFor("T", "o"), f.kernValueFor("A", "T"), f.kernValueFor("A", "V")];
    assert.deepEqual(values.slice(0, 2), [-33, -7]);
    f.rememberActiveMasterKerningState(m1);
    f.loadMasterKerningState(m2);
    assert.deepEqual(plain(s.values), {});
    assert.deepEqual(plain(s.sourceKerning), plain(f.parseKerningEntries(text, m2)));
    assert.notEqual(f.kernValueFor("A", "V"), 0);
    f.rememberActiveMasterKerningState(m2);
    f.loadMasterKerningState(m1);
    assert.deepEqual(six(page), before);
    assert.deepEqual([f.kernValueFor("T", "o"), f.kernValueFor("A", "T"), f.kernValueFor("A", "V")], values);
    assert.deepEqual(plain(s.kerningListUndoStack), []);
    assert.deepEqual(plain(s.autokernUndoStack), []);
    const saved = plain(s.masterKerningStates[m1]);
    assert.deepEqual(Object.keys(saved).sort(), ["autokernResultKeys", "deletedKerningRecords", "exceptionValues", "exceptions",
      "liveKerning", "sourceKerning", "values"]);
    assert.ok(saved.liveKerning.every((r) => r.source === true && typeof r.exception === "boolean"));
  });
  await t.test("a saved state with an empty list re-reads the master's kerning; its deletions still hide records", () => {
    const records = plain(f.parseKerningEntries(text, m3));
    const hidden = records[0].left + NUL + records[0].right;
    s.masterKerningStates[m3] = page.window.JSON.parse(JSON.stringify({ sourceKerning: [], liveKerning: [], values: {}, exceptions: {},
      exceptionValues: {}, deletedKerningRecords: { [hidden]: true }, autokernResultKeys: [] }));
    f.loadMasterKerningState(m3);
    assert.deepEqual(plain(s.sourceKerning), records);
    const keys = live(page).map((r) => r.left + NUL + r.right);
    assert.ok(!keys.includes(hidden));
    assert.equal(keys.length, records.length - 1);
  });
});
