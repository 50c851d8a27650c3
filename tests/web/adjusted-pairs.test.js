// The editor's side of the adjusted pairs inside the real runtime: the list
// pushed in by the native side, the three case views of the built-in list
// over DejaVu Sans's own characters, the case of a token, and the button
// that opens the window with its project key.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const { WEB, openEditor, plain } = require("./harness");

const DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const BUILT_IN = JSON.parse(fs.readFileSync(path.join(WEB, "assets", "adjusted-pairs.json"), "utf8"));

// Glyph records of every character DejaVu Sans maps, named as the font names them.
function dejavuGlyphs() {
  const script = "import json, sys\nfrom fontTools.ttLib import TTFont\n" +
    "cmap = TTFont(sys.argv[1]).getBestCmap()\n" +
    "json.dump([[chr(c), n] for c, n in sorted(cmap.items()) if c > 32], sys.stdout)";
  const pairs = JSON.parse(execFileSync("/usr/bin/python3", ["-c", script, DEJAVU], { encoding: "utf8", maxBuffer: 1 << 26 }));
  const seen = new Set();
  return pairs.filter(([, name]) => !seen.has(name) && seen.add(name)).map(([character, name]) => (
    { name, productionName: name, character, previewCharacter: "", unicode: character.codePointAt(0), left: "", right: "" }));
}

async function editor(state = {}) {
  const page = await openEditor();
  const data = { values: {}, exceptions: {}, exceptionValues: {}, sourceKerning: [], knownKernPairs: [], hiddenPairs: {},
    selected: 0, equalSymmetricTriples: [], upm: 1000, ...state };
  for (const [key, value] of Object.entries(data)) page.state[key] = page.window.JSON.parse(JSON.stringify(value));
  page.state.sourceName = "Test.glyphs";
  return page;
}

test("the three views of the built-in list in DejaVu Sans", async () => {
  const page = await editor({ glyphData: dejavuGlyphs(), pairAdjustments: BUILT_IN,
    pairs: [{ left: "K", right: "x", beforeText: "K", afterText: "x", text: "Kx" }], hiddenPairs: { 0: true }, selected: 0 });
  const grid = page.document.getElementById("pair-grid");
  const views = {
    "upper-upper": [54, ["‘A", "AV", "LT"]],
    "upper-lower": [62, ["‘A", "Fa", "T.", ".T"]],
    "lower-lower": [11, ["r.", "o.", "f'", "f!", "f?", "f)", "f\\", "f‘", "f*", "f’", "f‛"]]
  };
  for (const [mode, [count, named]] of Object.entries(views)) {
    page.window.TL_SHOW_ADJUSTED_PAIRS(mode);
    const samples = plain(page.state.pairs);
    assert.equal(samples.length, count, mode);
    const shown = samples.map((s) => s.left + s.right);
    for (const pair of named) assert.ok(shown.includes(pair), mode + " shows " + pair);
    assert.equal(new Set(shown).size, shown.length, mode + ": each pair once");
    const before = mode === "lower-lower" ? "hh" : "HH";
    const after = mode === "upper-upper" ? "HH" : "hh";
    assert.deepEqual(samples[0], { left: samples[0].left, right: samples[0].right, beforeText: before + samples[0].left,
      afterText: samples[0].right + after, text: before + samples[0].left + samples[0].right + after, testWordSet: "Adjusted pairs" });
    assert.deepEqual([page.state.selected, plain(page.state.hiddenPairs), plain(page.state.activeKerningPair)],
      [0, {}, { left: samples[0].left, right: samples[0].right }], mode);
    assert.equal(grid.querySelectorAll(".pair").length, count, mode + " is drawn");
  }
  const known = plain(page.state.knownKernPairs).map((p) => p.left + p.right);
  assert.ok(known.includes("Kx"), "the samples shown before were archived");
  assert.ok(known.includes("‘A") && known.includes("HH"), "the pairs of the shown samples are remembered");
  assert.ok(page.scope("sessionTimer !== null"), "the session is saved");

  // Another mode changes nothing; a view without pairs says so.
  const shownBefore = JSON.stringify(plain(page.state.pairs));
  for (const mode of ["Upper-Upper", "", null, 3]) page.window.TL_SHOW_ADJUSTED_PAIRS(mode);
  assert.equal(JSON.stringify(plain(page.state.pairs)), shownBefore);
  page.state.pairAdjustments = page.window.JSON.parse(JSON.stringify([{ left: "a", right: "b" }, { left: "A", right: "" }]));
  page.window.TL_SHOW_ADJUSTED_PAIRS("upper-upper");
  assert.deepEqual([plain(page.state.pairs), page.state.activeKerningPair], [[], null]);
  assert.equal(grid.textContent.trim(), "No adjusted pairs are available for this view.");
});

test("the case of a token and the views it belongs to", async () => {
  const page = await editor({ glyphData: [
    { name: "A", character: "A" }, { name: "quoteleft", character: "‘" }, { name: "a.alt", character: "" },
    { name: "Tdot", character: "ṫ" }] });
  const cases = [
    ["A", "upper"], [" a ", "lower"], [".", "symbol"], ["", "symbol"], ["/A", "upper"], ["quoteleft", "symbol"],
    ["/quoteleft", "symbol"], ["Tdot", "lower"], ["a.alt", "lower"], ["1B", "upper"], ["ß", "lower"], ["Σ", "upper"],
    ["ǅ", "lower"], ["//x", "lower"], ["+-", "symbol"]
  ];
  for (const [token, expected] of cases) assert.equal(page.fn.adjustedPairTokenCase(token), expected, JSON.stringify(token));
  assert.equal(page.fn.adjustedPairPreviewToken(" /quoteleft "), "‘");
  assert.equal(page.fn.adjustedPairPreviewToken("/x"), "/x", "no glyph: the token as written");
  const views = (l, r) => ["upper-upper", "upper-lower", "lower-lower"].filter((m) => page.fn.adjustedPairMatchesView({ left: l, right: r }, m));
  const table = [
    ["A", "A", ["upper-upper"]], ["A", "a", ["upper-lower"]], ["A", ".", ["upper-upper", "upper-lower"]],
    [".", "A", ["upper-upper", "upper-lower"]], ["a", ".", ["lower-lower"]], ["a", "A", []],
    [".", ",", ["upper-upper", "lower-lower"]], ["a", "a", ["lower-lower"]]
  ];
  for (const [l, r, expected] of table) assert.deepEqual(views(l, r), expected, l + "/" + r);
});

test("the list pushed in by the native side and the button that opens the window", async () => {
  const page = await editor({ glyphData: [], pairs: [{ left: "A", right: "V", beforeText: "A", afterText: "V", text: "AV" }] });
  page.fn.render();
  const grid = page.document.getElementById("pair-grid");
  const drawn = grid.innerHTML;
  const list = page.window.JSON.parse('[{"left":"A","right":"V","direction":"increase","percent":8,"positiveKern":false}]');
  page.window.TL_SET_PAIR_ADJUSTMENTS(list);
  assert.equal(page.state.pairAdjustments, list);
  assert.ok(page.scope("sessionTimer !== null"), "the session is saved");
  assert.equal(grid.innerHTML, drawn, "nothing is drawn again");
  for (const other of [{}, "[]", null, undefined]) {
    page.window.TL_SET_PAIR_ADJUSTMENTS(other);
    assert.deepEqual(plain(page.state.pairAdjustments), [], JSON.stringify(other));
  }

  const button = page.document.getElementById("open-adjust-pair");
  const keys = [
    [{ serverProjectId: 42, local: "0b7c9d1e-1111-4222-8333-944455556666", sourceName: "Test.glyphs" }, "42"],
    [{ serverProjectId: null, local: "0b7c9d1e-1111-4222-8333-944455556666", sourceName: "Test.glyphs" }, "0b7c9d1e-1111-4222-8333-944455556666"],
    [{ serverProjectId: null, local: null, sourceName: "Test.glyphs" }, "Test.glyphs"],
    [{ serverProjectId: null, local: null, sourceName: "" }, ""]
  ];
  for (const [given, expected] of keys) {
    page.state.serverProjectId = given.serverProjectId;
    page.window.TL_LOCAL_PROJECT_ID = given.local;
    page.state.sourceName = given.sourceName;
    const before = page.calls.length;
    button.click();
    await new Promise((resolve) => setTimeout(resolve, 0));
    assert.deepEqual(plain(page.calls.slice(before)), [{ name: "open_adjust_pair", args: { projectKey: expected } }], expected);
  }
});
