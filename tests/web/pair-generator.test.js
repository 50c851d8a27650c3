// The pair generator on the real editor page with glyph data read from the
// fixtures: fields, options, exclusions, context, messages and history.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { openEditor, plain, fixtureText } = require("./harness");

const texts = {};
function glyphsOf(page, name) {
  texts[name] = texts[name] || fixtureText(name);
  return page.fn.parseGlyphData(texts[name]);
}

// An editor with a font's glyphs, the given fields and options; every
// "tl-pairs-debug" event is kept in page.debug.
async function generatorEditor(font, options = {}) {
  const page = await openEditor();
  page.debug = [];
  page.document.addEventListener("tl-pairs-debug", (event) => page.debug.push(plain(event.detail)));
  if (font) page.state.glyphData = glyphsOf(page, font);
  return page;
}

function run(page, fields = {}, options = {}) {
  const d = page.document;
  for (const [id, value] of Object.entries(fields)) d.getElementById(id).value = value;
  for (const [id, checked] of Object.entries(options)) d.getElementById(id).checked = checked;
  page.debug.length = 0;
  page.fn.generate();
  return plain(page.state.pairs);
}

const textsOf = (pairs) => pairs.map((p) => p.text);
const pairsOf = (pairs) => pairs.map((p) => p.left + "/" + p.right);
const complete = (page) => page.debug.find((e) => e.phase === "generation-complete");

test("generator on Karla (no groups): mirror, alternation, counts, unknown names", async (t) => {
  const page = await generatorEditor("Karla-Roman.glyphs");
  await t.test("mirror", () => {
    const pairs = run(page, { first: "A", glyphs: "VW", second: "A" }, { "make-mirror": true, "mirror-pairs-alternated": false });
    assert.deepEqual(textsOf(pairs), ["HHAVHH", "HHAWHH", "HHVAHH", "HHWAHH"]);
    assert.deepEqual(pairs[0], { left: "A", right: "V", beforeText: "HHA", afterText: "VHH", text: "HHAVHH" });
    const done = complete(page);
    assert.deepEqual(done.counts, { attempted: 8, excluded: 0, rawGenerated: 8, duplicates: 4, hiddenByKerning: 0, visible: 4 });
    assert.deepEqual(done.options, { makeMirror: true, mirrorPairsAlternated: false, reduceGroups: true, hideKernedPairs: false });
    assert.deepEqual(done.sample, ["A/V", "A/W", "V/A", "W/A"]);
    assert.equal(done.emptyMessage, "");
    assert.equal(done.sourceName, "");
    assert.equal(typeof done.elapsedMs, "number");
    const parsed = page.debug.find((e) => e.phase === "inputs-parsed");
    assert.deepEqual(parsed.fields, { first: "A", glyphs: "VW", second: "A" });
    assert.deepEqual(parsed.tokens, { first: ["A"], glyphs: ["V", "W"], second: ["A"] });
    assert.deepEqual(parsed.unresolved, []);
  });
  await t.test("alternation", () => {
    const pairs = run(page, {}, { "mirror-pairs-alternated": true });
    assert.deepEqual(pairsOf(pairs), ["A/V", "V/A", "A/W", "W/A"]);
    assert.equal(complete(page).counts.duplicates, 4);
  });
  await t.test("no mirror", () => {
    assert.deepEqual(pairsOf(run(page, {}, { "make-mirror": false, "mirror-pairs-alternated": true })), ["A/V", "A/W", "V/A", "W/A"]);
    assert.equal(complete(page).options.mirrorPairsAlternated, false, "alternation needs the mirror");
  });
  await t.test("names, characters and unknown names", () => {
    page.document.getElementById("make-mirror").checked = true;
    page.document.getElementById("mirror-pairs-alternated").checked = false;
    assert.deepEqual(pairsOf(run(page, { first: "/Agrave", glyphs: "uni00C1 Zz", second: "" })), ["À/Á", "À/Z", "À/z", "Á/À", "Z/À", "z/À"]);
    page.state.selected = 3;
    run(page, { first: "A", glyphs: "/Agrave/xyz", second: "A" });
    assert.deepEqual(plain(page.state.pairs), []);
    assert.equal(page.state.emptyMessage, "Unknown glyph name: /xyz");
    assert.equal(page.state.selected, 0);
    assert.deepEqual(page.debug.map((e) => e.phase), ["inputs-parsed", "aborted-unresolved-glyphs"]);
    assert.equal(page.debug[1].message, "Unknown glyph name: /xyz");
    run(page, { glyphs: "/xyz /A/qq/xyz" });
    assert.equal(page.state.emptyMessage, "Unknown glyph names: /xyz, /qq");
  });
  await t.test("the page's own fields give 51 samples", async () => {
    const fresh = await generatorEditor("Karla-Roman.glyphs");
    const pairs = run(fresh);
    assert.equal(pairs.length, 51);
    assert.equal(pairs[0].text, "HHAAHH");
    assert.equal(pairs[50].text, "HHZAHH");
  });
  await t.test("the selected index is kept where possible", () => {
    run(page, { first: "A", glyphs: "ABCDEFGHIJKLMNOPQRSTUVWXYZ", second: "A" });
    page.state.selected = 7;
    run(page);
    assert.equal(page.state.selected, 7);
    page.state.selected = 40;
    run(page, { glyphs: "VW" });
    assert.equal(page.state.selected, 3);
  });
});

test("generator on Lexend and Rubik", async (t) => {
  const rubik = await generatorEditor("Rubik.glyphs");
  const lexend = await generatorEditor("Lexend.glyphs");
  const members = (page, side, name) => plain(page.fn.orderedGroupMembers(side, name,
    plain(page.state.glyphData).filter((g) => g[side] === name && g.character).map((g) => g.name)));
  const cases = [
    ["@O in the middle expands both sides", () => {
      const names = plain(rubik.fn.fieldEntries("@O", "glyphs")).map((e) => e.glyphName);
      const expected = [...members(rubik, "left", "O")];
      for (const name of members(rubik, "right", "O")) if (!expected.includes(name)) expected.push(name);
      assert.deepEqual(names, expected);
      assert.ok(names.includes("C") && !members(rubik, "right", "O").includes("C"), "C is only in the left-side group");
      assert.ok(plain(rubik.fn.fieldEntries("@O", "glyphs")).every((e) => e.expandedGroup === true));
      // Q in the right-side group only: the second side adds it after the first.
      rubik.state.glyphData.find((g) => g.name === "Q").left = "Q";
      const both = plain(rubik.fn.fieldEntries("@O", "glyphs")).map((e) => e.glyphName);
      assert.equal(both[both.length - 1], "Q");
      assert.ok(!members(rubik, "left", "O").includes("Q"));
      rubik.state.glyphData.find((g) => g.name === "Q").left = "O";
    }],
    ["@R_O one side; the position decides without a marker", () => {
      const names = (token, position) => plain(rubik.fn.fieldEntries(token, position)).map((e) => e.glyphName);
      assert.deepEqual(names("@R_O", "glyphs"), members(rubik, "right", "O"));
      assert.deepEqual(names("@mmk_l_O", "glyphs"), members(rubik, "left", "O"));
      assert.deepEqual(names("@O", "first"), members(rubik, "right", "O"));
      assert.deepEqual(names("@O", "second"), members(rubik, "left", "O"));
      assert.deepEqual(names("@MMK_X_O", "glyphs"), [], "MMK_X_O is a group name");
      assert.deepEqual(plain(rubik.fn.fieldEntries("@", "glyphs")), [{ token: "@", expandedGroup: false }]);
    }],
    ["a group named MMK_X_O", () => {
      const glyphs = plain(rubik.state.glyphData);
      const o = glyphs.find((g) => g.name === "O");
      rubik.state.glyphData = rubik.window.JSON.parse(JSON.stringify(glyphs.map((g) => (g.name === "O" ? { ...g, left: "MMK_X_O" } : g))));
      assert.deepEqual(plain(rubik.fn.fieldEntries("@MMK_X_O", "glyphs")).map((e) => e.glyphName), ["O"]);
      rubik.state.glyphData = glyphsOf(rubik, "Rubik.glyphs");
      assert.ok(o);
    }],
    ["accented A after V reduce to one V/A sample", () => {
      const options = { "one-per-group": true, "make-mirror": false };
      assert.deepEqual(pairsOf(run(lexend, { first: "V", glyphs: "ÀÁÂ", second: "" }, options)), ["V/A"]);
      assert.equal(complete(lexend).counts.duplicates, 2);
      lexend.state.glyphData = lexend.state.glyphData.filter((g) => g.name !== "A");
      assert.deepEqual(pairsOf(run(lexend, {}, options)), ["V/À", "V/Á", "V/Â"]);
      lexend.state.glyphData = glyphsOf(lexend, "Lexend.glyphs");
      assert.deepEqual(pairsOf(run(lexend, {}, { "one-per-group": false })), ["V/À", "V/Á", "V/Â"]);
    }],
    ["H between A and A is excluded by the default filters", () => {
      const pairs = run(lexend, { first: "A", glyphs: "H", second: "A" }, { "make-mirror": true, "one-per-group": true });
      assert.deepEqual(pairs, []);
      assert.equal(lexend.state.emptyMessage, "These glyphs are excluded by the current filters.");
      assert.deepEqual(complete(lexend).counts, { attempted: 4, excluded: 4, rawGenerated: 0, duplicates: 0, hiddenByKerning: 0, visible: 0 });
    }],
    ["hide kerned pairs with every pair kerned", () => {
      lexend.fn.setKerningValueWithSymmetry("A", "V", -40);
      lexend.fn.setKerningValueWithSymmetry("V", "A", -40);
      const pairs = run(lexend, { first: "A", glyphs: "V", second: "A" }, { "hide-kerned-pairs": true });
      assert.deepEqual(pairs, []);
      assert.equal(lexend.state.emptyMessage,
        "All generated pairs already have kerning and are hidden by \u201cHide kerned pairs\u201d. Disable it in App Settings to show them.");
      assert.equal(complete(lexend).counts.hiddenByKerning, 2);
      assert.equal(pairsOf(run(lexend, { glyphs: "VW" })).join(" "), "A/W W/A");
      assert.equal(lexend.state.emptyMessage, "");
      lexend.document.getElementById("hide-kerned-pairs").checked = false;
    }],
    ["a Hebrew middle glyph gets no context", () => {
      const pairs = run(rubik, { first: "A", glyphs: "\u05D0", second: "" }, { "make-mirror": false });
      assert.deepEqual(pairs, [{ left: "A", right: "\u05D0", beforeText: "A", afterText: "\u05D0", text: "A\u05D0" }]);
    }],
    ["a key added in the exclusion dialog regenerates without its pairs", () => {
      const d = lexend.document;
      assert.ok(textsOf(run(lexend, { first: "A", glyphs: "VW", second: "A" }, { "make-mirror": true })).includes("HHVAHH"));
      d.getElementById("open-exclude-filters").click();
      const button = [...d.getElementById("exclude-first-available").querySelectorAll("button")].find((b) => b.textContent === "@MMK_R_V");
      lexend.debug.length = 0;
      button.dispatchEvent(new lexend.window.MouseEvent("dblclick", { bubbles: true }));
      assert.ok(complete(lexend), "the dialog regenerated");
      assert.deepEqual(pairsOf(plain(lexend.state.pairs)), ["A/V", "A/W", "W/A"]);
    }]
  ];
  for (const [name, runCase] of cases) await t.test(name, runCase);
});

test("context adapts to case and suffix; the generator's diagnostics reach the console", async () => {
  const page = await generatorEditor(null);
  const glyph = (name, character) => ({ name, productionName: name, character, previewCharacter: "", unicode: null, left: "", right: "" });
  page.state.glyphData = page.window.JSON.parse(JSON.stringify([glyph("a", "a"), glyph("a.sc", "\uE000"), glyph("h", "h"),
    glyph("h.sc", "\uE001"), glyph("H", "H"), glyph("one", "1"), glyph("one.osf", "\uE002"), glyph("b.sc", "\uE003"),
    glyph("A.ss01", "\uE004"), glyph("A", "A")]));
  const f = page.fn;
  assert.equal(f.contextualReference("a.sc", "HH"), "\uE001\uE001", "a.sc: hh written with h.sc");
  assert.equal(f.contextualReference("\uE000", "Hx"), "\uE001x");
  assert.equal(f.contextualReference("one.osf", "hh"), "HH");
  assert.equal(f.contextualReference("1", "hh"), "HH");
  assert.equal(f.contextualReference("a", "HH"), "hh");
  assert.equal(f.contextualReference("A.ss01", "hh"), "HH", "no such variant: the character stays");
  assert.equal(f.contextualReference("zz", "HH"), "hh", "an unknown token is its own base character");
  page.document.getElementById("contextual-suffixes").checked = false;
  assert.equal(plain(f.pairWithContext({ left: "a.sc", right: "a", x: 1 })).text, "HH\uE000aHH");
  assert.deepEqual(plain(f.pairWithContext({ left: "a", right: "b", freeText: true, text: "ab" })), { left: "a", right: "b", freeText: true, text: "ab" });
  page.document.getElementById("contextual-suffixes").checked = true;
  assert.deepEqual(plain(f.pairWithContext({ left: "a.sc", right: "A", x: 1 })),
    { left: "a.sc", right: "A", x: 1, beforeText: "\uE001\uE001\uE000", afterText: "AHH", text: "\uE001\uE001\uE000AHH" });
  assert.equal(f.groupKingToken("zz", "left"), "zz");
  const info = [];
  const original = page.window.console.info;
  page.window.console.info = (...args) => info.push(args);
  try {
    run(page, { first: "a", glyphs: "a", second: "" });
  } finally {
    page.window.console.info = original;
  }
  assert.deepEqual(info.map((args) => [args[0], args[1].phase]),
    [["[Tessolume pairs generator]", "inputs-parsed"], ["[Tessolume pairs generator]", "generation-complete"]]);
});

test("the glyphs field history and the form", async () => {
  const page = await generatorEditor("Karla-Roman.glyphs");
  const d = page.document;
  const form = d.getElementById("pair-form");
  const submit = (glyphs) => {
    d.getElementById("glyphs").value = glyphs;
    const event = new page.window.Event("submit", { bubbles: true, cancelable: true });
    form.dispatchEvent(event);
    return event.defaultPrevented;
  };
  for (let i = 0; i < 12; i++) assert.equal(submit("ABC"), true);
  for (let i = 0; i < 12; i++) submit("W" + i);
  submit("ABC");
  submit(" DEF ");
  const stored = JSON.parse(page.window.localStorage.getItem("tessolume:glyphs-field-history:v1"));
  assert.equal(stored.length, 12);
  assert.deepEqual(stored.slice(0, 3), ["DEF", "ABC", "W11"]);
  assert.equal(stored.filter((entry) => entry === "ABC").length, 1);
  assert.deepEqual([...d.getElementById("glyphs-history").options].map((o) => o.value), stored);
  assert.deepEqual(pairsOf(plain(page.state.pairs)).slice(0, 3), ["A/D", "A/E", "A/F"], "the form generated");
  submit("   ");
  assert.equal(JSON.parse(page.window.localStorage.getItem("tessolume:glyphs-field-history:v1")).length, 12);

  const restarted = await openEditor({ storage: { "tessolume:glyphs-field-history:v1": JSON.stringify(["XYZ", 5, "ABC"]) } });
  assert.deepEqual([...restarted.document.getElementById("glyphs-history").options].map((o) => o.value), ["XYZ", "ABC"],
    "rendered at start");
});

test("option changes regenerate; context typing renders", async () => {
  const page = await generatorEditor("Karla-Roman.glyphs");
  const d = page.document;
  run(page, { first: "A", glyphs: "V", second: "" });
  for (const id of ["one-per-group", "make-mirror", "mirror-pairs-alternated", "contextual-suffixes", "hide-kerned-pairs"]) {
    page.debug.length = 0;
    d.getElementById(id).dispatchEvent(new page.window.Event("change", { bubbles: true }));
    assert.ok(complete(page), id + " regenerates");
  }
  d.getElementById("contextual-suffixes").checked = true;
  d.getElementById("prepend").value = "nn";
  page.debug.length = 0;
  d.getElementById("prepend").dispatchEvent(new page.window.Event("input", { bubbles: true }));
  assert.equal(page.state.prepend, "nn");
  assert.equal(page.debug.length, 0, "typing context does not regenerate");
});
