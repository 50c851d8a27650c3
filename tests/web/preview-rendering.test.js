// Preview rendering inside the real runtime on editor.html: samples, marks,
// boundaries, labels in shadow roots, separators and line breaks, the Greek
// Test flow, ligatures across the gap, empty states, right-to-left samples
// and the focus preview with its height.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { openEditor, plain, fixtureText } = require("./harness");

const NUL = "\u0000";

function glyph(name, character, left = "", right = "") {
  return { name, productionName: name, character, previewCharacter: "", unicode: character.codePointAt(0), left, right };
}

const LETTERS = [glyph("H", "H", "H", "H"), glyph("A", "A", "A", "A"), glyph("V", "V", "V", "V"), glyph("W", "W", "W", "W"),
  glyph("o", "o")];

function sample(beforeText, afterText, extra = {}) {
  const before = Array.from(beforeText);
  return { left: before.at(-1), right: Array.from(afterText)[0], beforeText, afterText, text: beforeText + afterText, ...extra };
}

// A fresh state with these glyphs, values and samples, then render().
function show(page, { pairs, values = {}, glyphs = LETTERS, upm = 1000, ...rest }) {
  const s = page.state;
  const data = { glyphData: glyphs, values, exceptions: {}, exceptionValues: {}, sourceKerning: [], deletedKerningRecords: {},
    knownKernPairs: [], hiddenPairs: {}, selected: 0, emptyMessage: "", selectedFeature: "", upm, pairs, ...rest };
  for (const [key, value] of Object.entries(data)) s[key] = page.window.JSON.parse(JSON.stringify(value));
  page.fn.render();
  return page.document.getElementById("pair-grid");
}

const classKey = (l, r) => "equivalent" + NUL + "@R:" + l + NUL + "@L:" + r;
const label = (element) => element.shadowRoot ? element.shadowRoot.textContent : null;

test("samples: central mark, boundaries, labels, classes and spacing", async () => {
  const page = await openEditor();
  const cases = [
    ["HHAVHH at -40", { values: { [classKey("A", "V")]: -40 } }, (grid) => {
      const pair = grid.querySelector(".pair");
      const after = pair.querySelector(".pair-after");
      assert.equal(after.textContent.charAt(0), "V");
      assert.equal(after.style.marginLeft, "-0.04em");
      assert.equal(after.getAttribute("data-kern"), "-40");
      assert.deepEqual([...pair.classList].sort(), ["has-kern", "has-negative-kern", "pair", "selected"]);
      assert.equal(pair.style.getPropertyValue("--kern-overlap-width"), "0.04em");
      assert.equal(pair.getAttribute("data-index"), "0");
      assert.equal(pair.getAttribute("data-pair-left"), "A");
      assert.equal(pair.getAttribute("data-pair-right"), "V");
      assert.equal(pair.getAttribute("tabindex"), "0");
      assert.equal(pair.getAttribute("spellcheck"), "false");
      const mark = pair.querySelector(".kern-mark");
      assert.deepEqual([...pair.children].map((c) => c.className), ["pair-before", "kern-mark", "pair-after"]);
      assert.equal(mark.getAttribute("contenteditable"), "false");
      assert.equal(label(mark.querySelector(".kern-value")), "-40");
      assert.equal(grid.textContent, "HHAVHH", "labels are not in the text");
      assert.equal(grid.querySelectorAll(".context-boundary").length, 0);
      assert.equal(grid.getAttribute("contenteditable"), "true");
    }],
    ["H/A at 10: a boundary in the before text", { values: { [classKey("A", "V")]: -40, [classKey("H", "A")]: 10 } }, (grid) => {
      const before = grid.querySelector(".pair-before");
      const boundary = before.querySelector(".context-boundary");
      assert.equal(label(boundary.querySelector(".kern-value")), "10");
      assert.equal(boundary.getAttribute("data-kern"), "10");
      assert.equal(boundary.getAttribute("contenteditable"), "false");
      assert.equal(boundary.classList.contains("has-negative-kern"), false);
      const runs = [...before.querySelectorAll(".context-char")];
      assert.deepEqual(runs.map((r) => r.textContent), ["HH", "A"]);
      assert.equal(runs[1].style.marginLeft, "0.01em");
      assert.equal(runs[0].style.marginLeft, "");
      assert.deepEqual([...before.childNodes].map((n) => n.className), ["context-char", "context-boundary", "context-char"]);
    }],
    ["an exception and a negative boundary after the gap", {
      values: { [classKey("V", "H")]: -25 }, exceptions: { ["A" + NUL + "V"]: true }, exceptionValues: { ["A" + NUL + "V"]: -15 }
    }, (grid) => {
      const pair = grid.querySelector(".pair");
      assert.equal(pair.classList.contains("is-exception"), true);
      assert.equal(label(pair.querySelector(".kern-mark .kern-value")), "-15");
      const boundary = pair.querySelector(".pair-after .context-boundary");
      assert.equal(boundary.classList.contains("has-negative-kern"), true);
      assert.equal(boundary.style.getPropertyValue("--kern-overlap-width"), "0.025em");
      assert.deepEqual([...pair.querySelectorAll(".pair-after .context-char")].map((r) => r.textContent), ["V", "HH"]);
    }],
    ["units per em of 2000, and 0 counting as 1000", { values: { [classKey("A", "V")]: -48 }, upm: 2000 }, (grid) => {
      assert.equal(grid.querySelector(".pair-after").style.marginLeft, "-0.024em");
    }],
    ["no upm", { values: { [classKey("A", "V")]: -48 }, upm: 0 }, (grid) => {
      assert.equal(grid.querySelector(".pair-after").style.marginLeft, "-0.048em");
    }],
    ["no value: a plain sample with margin 0", {}, (grid) => {
      const pair = grid.querySelector(".pair");
      assert.deepEqual([...pair.classList], ["pair", "selected"]);
      assert.equal(label(pair.querySelector(".kern-value")), "0");
    }]
  ];
  for (const [name, state, check] of cases) {
    const grid = show(page, { pairs: [sample("HHA", "VHH")], ...state });
    try { check(grid); } catch (error) { error.message = name + ": " + error.message; throw error; }
  }
  assert.deepEqual(page.errors, []);
});

test("separators, line breaks, the Greek Test flow, empty states", async () => {
  const settings = { whiteSpacesBetweenWords: true, wordSpaceCount: 3 };
  const page = await openEditor();
  page.window.OrlimetAppSettings = { get: () => ({ ...settings }) };
  const two = [sample("HHA", "VHH"), sample("HHA", "WHH")];
  const textNodes = (grid) => [...grid.childNodes].filter((n) => n.nodeType === 3).map((n) => n.data);
  const cases = [
    ["three spaces by default", {}, two, ["   "]],
    ["no white space: samples touch", { whiteSpacesBetweenWords: false }, two, []],
    ["25 counts as 10", { wordSpaceCount: 25 }, two, [" ".repeat(10)]],
    ["0 counts as 3", { wordSpaceCount: 0 }, two, ["   "]],
    ["line breaks replace the separator, even first", {}, [sample("HHA", "VHH", { lineBreaksBefore: 1 }),
      sample("HHA", "WHH", { lineBreaksBefore: 2, lineBreaksAfter: 1 }), sample("HHV", "AHH")], ["\n", "\n\n", "\n", "   "]]
  ];
  for (const [name, change, pairs, expected] of cases) {
    Object.assign(settings, { whiteSpacesBetweenWords: true, wordSpaceCount: 3 }, change);
    const grid = show(page, { pairs });
    assert.deepEqual(textNodes(grid), expected, name);
  }

  // Greek Test samples merge into one flow at the next render.
  const greek = ["ΑΒ", "ΓΔ  ", " ΕΖ"].map((t) => ({ left: t.trim()[0], right: t.trim()[1], text: t, testWordSet: "Greek Test" }));
  let grid = show(page, { pairs: greek });
  assert.deepEqual(plain(page.state.pairs), [{ left: "Α", right: "Β", beforeText: "Α", afterText: "Β ΓΔ ΕΖ", text: "ΑΒ ΓΔ ΕΖ",
    testWordSet: "Greek Test", singleSpaceFlow: true }]);
  assert.equal(grid.classList.contains("single-space-flow"), true);
  const flow = grid.querySelector(".pair");
  assert.equal(flow.classList.contains("test-word-space"), true);
  assert.equal(flow.querySelector(".kern-mark"), null);
  assert.equal(flow.querySelector(".pair-before").textContent, "ΑΒ ΓΔ ΕΖ");
  assert.equal(flow.querySelector(".pair-after").textContent, "");
  grid = show(page, { pairs: two });
  assert.equal(grid.classList.contains("single-space-flow"), false);

  // Empty states are text, never markup.
  const markup = "Unknown glyph name: /<b>bold</b>";
  grid = show(page, { pairs: [], emptyMessage: markup });
  assert.equal(grid.querySelector(".empty").textContent, markup);
  assert.equal(grid.querySelector("b"), null);
  assert.equal(grid.getAttribute("contenteditable"), "false");
  grid = show(page, { pairs: [] });
  assert.equal(grid.textContent, "Load a font and generate a set of pairs to begin.");
  const hidden = {};
  for (const p of two) hidden[page.fn.sampleKey(p)] = true;
  grid = show(page, { pairs: two, hiddenPairs: hidden });
  assert.equal(grid.textContent, "All pairs are hidden. Generate again or use Clear words to write a new text.");
  assert.equal(grid.getAttribute("contenteditable"), "true");
  assert.equal(page.document.querySelector("#focus-preview-track .focus-preview-empty").textContent, "Focused text preview");

  // A rendered sample set leaves the free-text editor.
  page.document.getElementById("workspace").classList.add("editing");
  page.document.getElementById("pairs-editor").value = "typed";
  show(page, { pairs: two });
  assert.equal(page.document.getElementById("workspace").classList.contains("editing"), false);
  assert.equal(page.document.getElementById("pairs-editor").value, "");
});

test("real fonts: a Hebrew pair of Rubik, Karla's fi ligature across the gap", async () => {
  const page = await openEditor();
  const rubik = page.fn.parseGlyphData(fixtureText("Rubik.glyphs"));
  const alef = rubik.find((g) => g.name === "alef-hb");
  const bet = rubik.find((g) => g.name === "bet-hb");
  assert.ok(alef && bet, "Rubik has alef and bet");
  let grid = show(page, { glyphs: rubik, pairs: [sample(bet.character, alef.character)],
    values: { ["equivalent" + NUL + page.fn.equivalentPairKey({ left: bet.character, right: alef.character })]: -30 } });
  let pair = grid.querySelector(".pair");
  assert.equal(pair.classList.contains("rtl-pair"), true);
  assert.equal(pair.getAttribute("dir"), "rtl");
  assert.deepEqual([...pair.children].map((c) => c.className), ["pair-before", "pair-after", "kern-mark"]);
  const focus = page.document.querySelector(".focus-preview-sample");
  assert.equal(focus.getAttribute("dir"), "rtl");
  assert.equal(focus.style.unicodeBidi, "isolate");

  const text = fixtureText("Karla-Roman.glyphs");
  const karla = page.fn.parseGlyphData(text);
  page.state.featureSubstitutions = page.fn.glyphsFeatureSubstitutions(text);
  const substitutions = page.state.featureSubstitutions;
  grid = show(page, { glyphs: karla, featureSubstitutions: plain(substitutions), selectedFeature: "liga",
    pairs: [sample("HHf", "iHH", { freeText: true, testWordSet: "Custom words" }), sample("HHA", "VHH")],
    values: { [classKey("f", "i")]: -30 } });
  const [liga, plainPair] = grid.querySelectorAll(".pair");
  const fi = karla.find((g) => g.name === "fi");
  const H = karla.find((g) => g.name === "H");
  assert.equal(liga.classList.contains("feature-ligature-preview"), true);
  const before = liga.querySelector(".pair-before");
  assert.equal(before.getAttribute("contenteditable"), "false");
  assert.equal(before.textContent, H.previewCharacter.repeat(2) + fi.previewCharacter + H.previewCharacter.repeat(2));
  assert.equal(before.children.length, 0, "one plain text");
  assert.equal(liga.querySelector(".pair-after").textContent, "");
  assert.equal(liga.querySelector(".pair-after").style.marginLeft, "");
  assert.deepEqual([...liga.children].map((c) => c.className), ["pair-before", "kern-mark", "pair-after"]);
  assert.equal(plainPair.classList.contains("feature-ligature-preview"), false);
  assert.equal(plainPair.querySelector(".pair-after").style.marginLeft, "0em");
  // Without the feature: characters as typed.
  grid = show(page, { glyphs: karla, pairs: [sample("HHf", "iHH", { freeText: true, testWordSet: "Custom words" })] });
  assert.equal(grid.textContent, "HHfiHH");
  // Generated pairs take the context fields at every render: lower-case
  // neighbours get lower-case context.
  grid = show(page, { glyphs: karla, pairs: [sample("HHf", "iHH")] });
  assert.equal(grid.textContent, "hhfihh");
});

test("the focus preview: samples, scroll keeping, centring, heights", async () => {
  const page = await openEditor({ innerHeight: 800 });
  const track = page.document.getElementById("focus-preview-track");
  let scroll = 0;
  Object.defineProperty(track, "scrollLeft", { get: () => scroll, set: (v) => { scroll = v; }, configurable: true });
  const pairs = [sample("HHA", "VHH"), sample("HHA", "WHH"), sample("HHV", "AHH")];
  const hidden = { [page.fn.sampleKey(pairs[1])]: true };
  show(page, { pairs, hiddenPairs: hidden, values: { [classKey("A", "V")]: -40 } });
  const strip = track.querySelector(".focus-preview-strip");
  assert.equal(strip.getAttribute("data-centered-index"), "0");
  const samples = [...strip.querySelectorAll(".focus-preview-sample")];
  assert.deepEqual(samples.map((s) => [s.getAttribute("data-index"), s.textContent]), [["0", "HHAVHH"], ["2", "HHVAHH"]]);
  const kerned = samples[0].querySelector(".context-char[data-pair-left]");
  assert.deepEqual([kerned.textContent, kerned.getAttribute("data-pair-left"), kerned.getAttribute("data-pair-right"),
    kerned.style.marginLeft], ["V", "A", "V", "-0.04em"]);
  assert.deepEqual([...samples[0].querySelectorAll(".context-char")].map((r) => r.textContent), ["HHA", "V", "HH"]);

  scroll = 40;
  page.fn.render();
  assert.equal(scroll, 40, "same centred sample: the scroll stays");
  page.fn.renderFocusPreview(undefined, true);
  assert.equal(scroll, 0, "forced centring");
  scroll = 40;
  page.state.selected = 2;
  page.fn.render();
  assert.equal(scroll, 0, "another selected sample is centred");
  page.fn.renderFocusPreview("  HHA \n VHH ");
  assert.deepEqual([...track.children].map((c) => [c.className, c.textContent]), [["focus-preview-sample", " HHA VHH "]]);

  const heights = [[undefined, 76, 54], [10, 52, 35], [200, 200, 152], [1000, 360, 278], [Number.NaN, 76, 54]];
  // The page's own clamping, without the settings menu.
  const menu = page.window.OrlimetAppSettings;
  delete page.window.OrlimetAppSettings;
  for (const [asked, height, size] of heights) {
    assert.equal(page.fn.setFocusPreviewHeight(asked), height, String(asked));
    const style = page.document.documentElement.style;
    assert.deepEqual([style.getPropertyValue("--focus-preview-height"), style.getPropertyValue("--focus-preview-size")],
      [height + "px", size + "px"], String(asked));
  }
  Object.defineProperty(page.window, "innerHeight", { value: 100, configurable: true });
  assert.equal(page.fn.setFocusPreviewHeight(1000), 76, "the limit is never below 76");
  // The settings menu takes the height when it is there.
  page.window.OrlimetAppSettings = menu;
  assert.equal(page.fn.setFocusPreviewHeight(30), 52);
  assert.equal(JSON.parse(page.window.localStorage.getItem("orlimetAppSettings")).focusPreviewHeight, 52);
  const handed = [];
  page.window.OrlimetAppSettings = { get: () => ({}), setFocusPreviewHeight: (h) => { handed.push(h); return 99; } };
  assert.equal(page.fn.setFocusPreviewHeight(120), 99);
  assert.deepEqual(handed, [120]);
});

test("the focus preview's resizer, track drag and menu", async () => {
  const page = await openEditor({ innerHeight: 800 });
  const d = page.document;
  const w = page.window;
  show(page, { pairs: [sample("HHA", "VHH"), sample("HHA", "WHH")] });
  const resizer = d.getElementById("focus-preview-resizer");
  const preview = d.getElementById("focus-preview");
  const height = () => d.documentElement.style.getPropertyValue("--focus-preview-height");
  page.fn.setFocusPreviewHeight(100);
  const pointer = (target, type, init) => target.dispatchEvent(new w.MouseEvent(type, { bubbles: true, cancelable: true, ...init }));
  pointer(resizer, "pointerdown", { button: 0, clientY: 500 });
  assert.equal(preview.classList.contains("resizing"), true);
  pointer(resizer, "pointermove", { clientY: 450 });
  assert.equal(height(), "150px");
  pointer(resizer, "pointerup", {});
  assert.equal(preview.classList.contains("resizing"), false);
  pointer(resizer, "pointermove", { clientY: 300 });
  assert.equal(height(), "150px", "no drag after the release");
  const key = (init) => resizer.dispatchEvent(new w.KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init }));
  key({ key: "ArrowUp" });
  assert.equal(height(), "156px");
  key({ key: "ArrowDown", shiftKey: true });
  assert.equal(height(), "136px");

  const track = d.getElementById("focus-preview-track");
  let scroll = 100;
  Object.defineProperty(track, "scrollLeft", { get: () => scroll, set: (v) => { scroll = v; }, configurable: true });
  pointer(track, "pointerdown", { button: 0, clientX: 300 });
  assert.equal(track.classList.contains("dragging"), true);
  const small = new w.MouseEvent("pointermove", { bubbles: true, cancelable: true, clientX: 299 });
  track.dispatchEvent(small);
  assert.equal(small.defaultPrevented, false);
  const far = new w.MouseEvent("pointermove", { bubbles: true, cancelable: true, clientX: 260 });
  track.dispatchEvent(far);
  assert.equal(far.defaultPrevented, true);
  assert.equal(scroll, 140);
  pointer(track, "pointerup", {});
  assert.equal(track.classList.contains("dragging"), false);

  const menu = d.getElementById("focus-preview-context-menu");
  const select = d.getElementById("select-focus-preview-pair");
  Object.defineProperty(w, "innerWidth", { value: 1000, configurable: true });
  Object.defineProperty(menu, "offsetHeight", { value: 60, configurable: true });
  pointer(track.querySelector(".focus-preview-sample"), "contextmenu", { clientX: 950, clientY: 40 });
  assert.equal(menu.classList.contains("open"), true);
  assert.deepEqual([menu.style.left, menu.style.top, select.disabled], ["830px", "8px", false]);
  pointer(d.body, "click", {});
  assert.equal(menu.classList.contains("open"), false);
  pointer(track, "contextmenu", { clientX: 100, clientY: 400 });
  assert.deepEqual([menu.style.left, menu.style.top, select.disabled], ["100px", "334px", true]);
  w.dispatchEvent(new w.Event("resize"));
  assert.equal(menu.classList.contains("open"), false);
  pointer(track, "contextmenu", { clientX: 100, clientY: 400 });
  scroll = 55;
  d.getElementById("reset-focus-preview-position").click();
  assert.equal(menu.classList.contains("open"), false);
  assert.equal(scroll, 0, "reset centres the strip again");
});

test("one render adapts the context fields to each sample's own tokens, in the grid and the focus strip", async () => {
  const page = await openEditor();
  const d = page.document;
  const glyphs = [glyph("H", "H"), glyph("h", "h"), glyph("A", "A"), glyph("a", "a"), glyph("one", "1"),
    { ...glyph("h.sc", "\uE001"), unicode: null }, { ...glyph("a.sc", "\uE000"), unicode: null }];
  d.getElementById("prepend").value = "HH";
  d.getElementById("append").value = "HH";
  d.getElementById("contextual-suffixes").checked = true;
  // Generated pairs (no texts of their own): each side takes the context
  // written in its own case, small capitals or figures.
  const pairs = [["a", "A"], ["A", "a"], ["\uE000", "a"], ["1", "a"], ["a", "\uE000"], ["A", "A"]]
    .map(([left, right]) => ({ left, right }));
  const grid = show(page, { pairs, glyphs });
  const expected = pairs.map((pair) => plain(page.fn.pairWithContext(pair)).text);
  assert.deepEqual(expected, ["hhaAHH", "HHAahh", "\uE001\uE001\uE000ahh", "HH1ahh", "hha\uE000\uE001\uE001", "HHAAHH"]);
  assert.deepEqual([...grid.querySelectorAll(".pair")].map((p) => p.textContent), expected);
  assert.deepEqual([...d.querySelectorAll("#focus-preview-track .focus-preview-sample")].map((p) => p.textContent), expected);
  // Without contextual suffixes, every sample takes the fields as typed.
  d.getElementById("contextual-suffixes").checked = false;
  page.fn.render();
  assert.deepEqual([...grid.querySelectorAll(".pair")].map((p) => p.textContent),
    ["HHaAHH", "HHAaHH", "HH\uE000aHH", "HH1aHH", "HHa\uE000HH", "HHAAHH"]);
});
