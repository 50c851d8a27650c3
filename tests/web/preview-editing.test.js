// Caret, active pair and value editing in the preview, inside the real
// runtime on editor.html with jsdom selections set by the tests: the pair at
// a caret, the value field and its resolution line, typed values, steps by
// the shortcut table and the step buttons, pair exceptions.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { openEditor, plain } = require("./harness");

const NUL = "\u0000";
const classKey = (l, r) => "equivalent" + NUL + "@R:" + l + NUL + "@L:" + r;

function glyph(name, character, left = "", right = "") {
  return { name, productionName: name, character, previewCharacter: "", unicode: character.codePointAt(0), left, right };
}

const GLYPHS = [glyph("H", "H", "H", "H"), glyph("A", "A", "A", "A"), glyph("Agrave", "À", "A", "A"), glyph("V", "V", "V", "V"),
  glyph("o", "o"), glyph("T", "T")];

function word(text) {
  const characters = Array.from(text);
  return { left: characters[0], right: characters[1] || "", beforeText: characters[0], afterText: characters.slice(1).join(""),
    text, testWordSet: "Custom words", freeText: true };
}

function sample(beforeText, afterText) {
  return { left: Array.from(beforeText).at(-1), right: Array.from(afterText)[0], beforeText, afterText,
    text: beforeText + afterText, freeText: true, testWordSet: "Custom words" };
}

async function editingPage() {
  const page = await openEditor({ setup(window) { window.TL_DESKTOP_APP = true; } });
  page.show = (pairs, fields = {}) => {
    const data = { glyphData: GLYPHS, values: {}, exceptions: {}, exceptionValues: {}, sourceKerning: [], knownKernPairs: [],
      hiddenPairs: {}, selected: 0, activeKerningPair: null, equalSymmetricTriples: [], upm: 1000, pairs, ...fields };
    for (const [key, value] of Object.entries(data)) page.state[key] = page.window.JSON.parse(JSON.stringify(value));
    page.fn.render();
  };
  // The caret at a UTF-16 offset of the preview's editable text.
  page.caret = (offset) => page.fn.restorePreviewCaret(offset);
  page.caretAt = (node, offset) => {
    const range = page.document.createRange();
    range.setStart(node, offset);
    range.collapse(true);
    const selection = page.window.getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
  };
  page.field = () => page.document.getElementById("current-pair-value");
  page.press = (key, mods = {}) => {
    const target = page.window.getSelection().anchorNode.parentElement;
    const event = new page.window.KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ctrlKey: !!mods.ctrl,
      altKey: !!mods.alt, shiftKey: !!mods.shift });
    target.dispatchEvent(event);
    return event.defaultPrevented;
  };
  return page;
}

test("the pair at the caret", async () => {
  const page = await editingPage();
  page.show([sample("HHA", "VHH"), sample("HHV", "AHH")], { values: { [classKey("A", "V")]: -40, [classKey("H", "A")]: 10 } });
  const grid = page.document.getElementById("pair-grid");
  const [first, second] = grid.querySelectorAll(".pair");
  assert.equal(page.fn.editablePreviewText(grid), "HHAVHH   HHVAHH");
  const cases = [
    ["between A and V", 3, first, { left: "A", right: "V", pairIndex: 2 }, -40],
    ["between H and A", 2, first, { left: "H", right: "A", pairIndex: 1 }, 10],
    ["the sample's start", 0, first, null],
    ["the sample's end", 6, first, null],
    ["in the second sample", 12, second, { left: "V", right: "A", pairIndex: 2 }, 0]
  ];
  for (const [name, offset, element, pair, value] of cases) {
    page.caret(offset);
    assert.deepEqual(plain(page.fn.pairAtCaret(element)), plain(pair), name);
    if (pair) {
      assert.deepEqual(plain(page.fn.updateActiveKerningPair(element)), pair, name);
      assert.equal(page.field().value, String(value), name);
      assert.equal(page.field().disabled, false);
    }
  }
  // Beside a word separator the whole preview gives a pair with a space.
  page.caret(6);
  assert.deepEqual(plain(page.fn.pairAtPreviewCaret()), { left: "H", right: " ", pairIndex: 5 });
  page.caret(9);
  assert.deepEqual(plain(page.fn.pairAtPreviewCaret()), { left: " ", right: "H", pairIndex: 8 });
  // A caret anchored on the grid between two children falls back to the
  // preview's text.
  page.state.activeKerningPair = null;
  page.caretAt(grid, 1);
  assert.deepEqual(plain(page.fn.updateActiveKerningPair(null)), { left: "H", right: " ", pairIndex: 5 });
  // A mark's label is no part of the offsets.
  const after = first.querySelector(".pair-after");
  page.caretAt(after.querySelector(".context-char").firstChild, 1);
  assert.equal(page.fn.previewOffsetAt(after.querySelector(".context-char").firstChild, 1), 4);
  assert.equal(page.fn.caretOffsetWithin(after), 1);
  assert.equal(page.fn.caretOffsetWithin(first.querySelector(".pair-before")), null);
});

test("values: steps, exceptions, typed values and the resolution line", async () => {
  const page = await editingPage();
  const debug = [];
  page.document.addEventListener("tl-kerning-debug", (event) => debug.push(event.detail));
  const mutations = [];
  page.document.addEventListener("tl-kerning-mutation-debug", (event) => mutations.push(event.detail));
  const grid = () => page.document.getElementById("pair-grid");
  const afterMargin = () => grid().querySelector(".pair").querySelector(".pair-after").style.marginLeft;
  const cases = [
    ["Alt+→ on A/V at 0 writes 10 under the class key", {}, () => {
      page.caret(3);
      assert.equal(page.press("ArrowRight", { alt: true }), true);
      assert.deepEqual(plain(page.state.values), { [classKey("A", "V")]: 10 });
      assert.equal(page.field().value, "10");
      assert.equal(afterMargin(), "0.01em");
      const offset = page.fn.previewOffsetAt(page.window.getSelection().anchorNode, page.window.getSelection().anchorOffset);
      assert.equal(offset, 3, "the caret stays between A and V");
      assert.equal(mutations.at(-1), "A/V · step=10 · requested=10 · write-key=" + JSON.stringify(classKey("A", "V")) +
        " · stored-after-write=10 · read-after-render=10 · read-key=" + JSON.stringify(classKey("A", "V")) +
        " · stored-after-render=10");
    }],
    ["with the triple A V A, V/A follows", { equalSymmetricTriples: [{ glyphs: ["A", "V", "A"], enabled: true }] }, () => {
      page.caret(3);
      page.press("ArrowRight", { alt: true });
      assert.deepEqual(plain(page.state.values), { [classKey("A", "V")]: 10, [classKey("V", "A")]: 10 });
    }],
    ["Ctrl+→ on a -15 exception gives -14, the class value unchanged", {
      values: { [classKey("A", "V")]: -30 }, exceptions: { ["A" + NUL + "V"]: true }, exceptionValues: { ["A" + NUL + "V"]: -15 }
    }, () => {
      page.caret(3);
      page.press("ArrowRight", { ctrl: true });
      assert.deepEqual(plain(page.state.exceptionValues), { ["A" + NUL + "V"]: -14 });
      assert.deepEqual(plain(page.state.values), { [classKey("A", "V")]: -30 });
      assert.equal(page.field().value, "-14");
    }],
    ["Ctrl+E twice adds and removes the exception", { values: { [classKey("A", "V")]: -30 } }, () => {
      page.caret(3);
      assert.equal(page.press("e", { ctrl: true }), true);
      assert.deepEqual(plain(page.state.exceptions), { ["A" + NUL + "V"]: true });
      assert.deepEqual(plain(page.state.exceptionValues), { ["A" + NUL + "V"]: -30 });
      assert.equal(grid().querySelector(".pair").classList.contains("is-exception"), true);
      assert.equal(page.fn.previewOffsetAt(page.window.getSelection().anchorNode, page.window.getSelection().anchorOffset), 3);
      page.press("e", { ctrl: true });
      assert.deepEqual(plain(page.state.exceptions), {});
      assert.deepEqual(plain(page.state.exceptionValues), {});
      assert.equal(grid().querySelector(".pair").classList.contains("is-exception"), false);
      assert.equal(page.fn.togglePairException({ left: "A", right: "" }, false, false), false);
    }],
    ["a typed value, Enter, and a typed text", {}, () => {
      page.caret(3);
      page.fn.updateActiveKerningPair(null);
      page.field().value = "-25";
      page.field().dispatchEvent(new page.window.Event("change"));
      assert.deepEqual(plain(page.state.values), { [classKey("A", "V")]: -25 });
      page.field().value = "abc";
      page.field().dispatchEvent(new page.window.Event("change"));
      assert.equal(page.field().value, "-25");
      page.field().value = "7";
      page.field().dispatchEvent(new page.window.KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
      assert.deepEqual(plain(page.state.values), { [classKey("A", "V")]: 7 });
    }],
    ["the step buttons keep the caret pair", {}, () => {
      page.caret(2);
      const button = page.document.querySelector('.step-button[data-step="-10"]');
      const press = new page.window.MouseEvent("mousedown", { bubbles: true, cancelable: true });
      button.dispatchEvent(press);
      assert.equal(press.defaultPrevented, true, "the focus stays in the preview");
      button.click();
      assert.deepEqual(plain(page.state.values), { [classKey("H", "A")]: -10 });
    }],
    ["no pair: the field is disabled and shows 0; steps do nothing", {}, () => {
      page.show([]);
      assert.equal(page.field().disabled, true);
      assert.equal(page.field().value, "0");
      assert.equal(page.fn.adjust(10, false, null), false);
      assert.deepEqual(plain(page.state.values), {});
    }]
  ];
  for (const [name, fields, run] of cases) {
    page.show([sample("HHA", "VHH")], fields);
    try { run(); } catch (error) { error.message = name + ": " + error.message; throw error; }
  }

  // The resolution line, sent once while it stays the same.
  debug.length = 0;
  page.show([sample("HHA", "VHH")], { values: { [classKey("A", "V")]: -40 } });
  page.caret(3);
  page.fn.updateActiveKerningPair(null);
  page.fn.updateSelected();
  page.fn.updateSelected();
  assert.deepEqual(debug, ["A/V → A/V · value=-40 · origin=local:" + classKey("A", "V") + " · master=(default)"]);
});

test("selecting a sample by click, and the selection change that follows the caret", async () => {
  const page = await editingPage();
  page.show([sample("HHA", "VHH"), sample("HHV", "AHH")], { values: { [classKey("V", "A")]: -20 } });
  const grid = page.document.getElementById("pair-grid");
  const second = grid.querySelectorAll(".pair")[1];
  page.state.activeKerningPair = { left: "H", right: "H" };
  second.querySelector(".pair-before").dispatchEvent(new page.window.MouseEvent("click", { bubbles: true }));
  assert.equal(page.state.selected, 1);
  assert.equal(page.state.activeKerningPair, null);
  assert.deepEqual([...grid.querySelectorAll(".pair.selected")], [second]);
  assert.equal(page.field().value, "-20", "the displayed pair of the selected sample");
  page.caret(11);
  page.document.dispatchEvent(new page.window.Event("selectionchange"));
  await new Promise((resolve) => setTimeout(resolve, 50));
  assert.deepEqual(plain(page.state.activeKerningPair), { left: "H", right: "V", pairIndex: 1 });
});

test("free text, Enter, paste, typing, cycling and hiding", async () => {
  const page = await editingPage();
  const w = page.window;
  const grid = () => page.document.getElementById("pair-grid");
  const texts = () => plain(page.state.pairs.map((p) => p.text));
  // Free-text samples from a whole text.
  assert.deepEqual(plain(page.fn.customPreviewSamples("To Wa\r\n\r\nHAV\rxy\n\n")), [
    { ...word("To"), lineBreaksBefore: 0 }, { ...word("Wa"), lineBreaksBefore: 0 }, { ...word("HAV"), lineBreaksBefore: 2 },
    { ...word("xy"), lineBreaksBefore: 1, lineBreaksAfter: 2 }]);

  // Enter in the middle starts a new line of samples.
  page.show([sample("HHA", "VHH"), sample("HHV", "AHH")]);
  page.state.autokernUndoStack = [{ run: 1 }];
  page.caret(3);
  grid().dispatchEvent(new w.KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
  assert.deepEqual(texts(), ["HHA", "VHH", "HHVAHH"]);
  assert.deepEqual(plain(page.state.pairs.map((p) => p.lineBreaksBefore)), [0, 1, 0]);
  assert.equal(page.fn.previewOffsetAt(w.getSelection().anchorNode, w.getSelection().anchorOffset), 4, "after the line feed");
  assert.deepEqual(plain(page.state.autokernUndoStack), []);

  // Pasting "To Wa" over a selection.
  page.show([sample("HHA", "VHH"), sample("HHV", "AHH")]);
  page.fn.restorePreviewSelection(2, 4);
  const paste = new w.Event("paste", { bubbles: true, cancelable: true });
  paste.clipboardData = { getData: (type) => (type === "text/plain" ? "To Wa" : "") };
  grid().dispatchEvent(paste);
  assert.deepEqual(texts(), ["HHTo", "WaHH", "HHVAHH"]);

  // Typing x after the V: HHAVxHH, left A and right V.
  page.show([sample("HHA", "VHH"), sample("HHV", "AHH")], { autokernUndoStack: [{ run: 1 }] });
  const afterRun = grid().querySelector(".pair .pair-after .context-char").firstChild;
  afterRun.data = "VxHH";
  page.caretAt(afterRun, 2);
  // WebKit fires "input" at the editing host.
  grid().dispatchEvent(new w.Event("input", { bubbles: true }));
  const typed = page.state.pairs[0];
  assert.deepEqual([typed.text, typed.left, typed.right, typed.freeText], ["HHAVxHH", "A", "V", true]);
  assert.deepEqual(plain(page.state.autokernUndoStack), []);
  assert.equal(grid().querySelector(".pair").getAttribute("data-pair-right"), "V");
  // A step does not empty the Autokern undo stack.
  page.state.autokernUndoStack = [{ run: 2 }];
  page.caret(3);
  page.fn.adjust(1, true, null);
  assert.equal(page.state.autokernUndoStack.length, 1);

  // Glyph cycling: A, À in A's left-side group.
  page.show([sample("HHA", "VHH")]);
  page.caret(2);
  assert.equal(page.fn.cycleRightGlyphAtCaret(1), true);
  assert.deepEqual(texts(), ["HHÀVHH"]);
  page.caret(2);
  assert.equal(page.fn.cycleRightGlyphAtCaret(1), true, "wraps");
  assert.deepEqual(texts(), ["HHAVHH"]);
  page.caret(4);
  assert.equal(page.fn.cycleRightGlyphAtCaret(1), false, "V's group has one member");
  page.caret(5);
  assert.equal(page.fn.cycleLeftGlyphAtCaret(1), false, "H alone in its group");

  // A double click hides the samples of the same classes, not an exception.
  page.show([sample("HHA", "VHH"), sample("HHÀ", "VHH"), sample("HHV", "AHH"), sample("HHÀ", "VHo")],
    { exceptions: { ["À" + NUL + "V"]: true }, exceptionValues: { ["À" + NUL + "V"]: -5 } });
  const dbl = new w.MouseEvent("dblclick", { bubbles: true, cancelable: true });
  grid().querySelector(".pair").dispatchEvent(dbl);
  assert.equal(dbl.defaultPrevented, true);
  assert.deepEqual(Object.keys(plain(page.state.hiddenPairs)).length, 1);
  assert.equal(page.state.selected, 1);
  assert.deepEqual([...grid().querySelectorAll(".pair")].map((p) => p.textContent), ["HHÀVHH", "HHVAHH", "HHÀVHo"]);

  // Arrow keys stop at the preview's ends; Ctrl+A selects the preview only.
  page.show([sample("HHA", "VHH")]);
  page.caret(6);
  const right = new w.KeyboardEvent("keydown", { key: "ArrowRight", bubbles: true, cancelable: true });
  grid().querySelector(".pair-after").dispatchEvent(right);
  assert.equal(right.defaultPrevented, false);
  page.caret(5);
  const step = new w.KeyboardEvent("keydown", { key: "ArrowRight", bubbles: true, cancelable: true });
  grid().querySelector(".pair-after").dispatchEvent(step);
  assert.equal(step.defaultPrevented, true);
  assert.equal(page.fn.previewOffsetAt(w.getSelection().anchorNode, w.getSelection().anchorOffset), 6);
  grid().querySelector(".pair").dispatchEvent(new w.KeyboardEvent("keydown", { key: "a", ctrlKey: true, bubbles: true, cancelable: true }));
  assert.equal(w.getSelection().toString(), "HHAVHH");

  // Arrow Up and Down use the browser's line movement (jsdom has none: a
  // double moves the caret to the page's start or three units on) and put a
  // caret back that would leave the preview.
  page.show([sample("HHA", "VHH"), sample("HHV", "AHH")]);
  const offsetNow = () => page.fn.previewOffsetAt(w.getSelection().anchorNode, w.getSelection().anchorOffset);
  assert.equal(page.fn.movePreviewCaretByRow(1), false, "no line movement: nothing moves");
  const lineMoves = { outside: () => w.getSelection().collapse(page.document.body, 0), on: () => page.fn.restorePreviewCaret(offsetNow() + 3) };
  let lineMove = "outside";
  w.Selection.prototype.modify = function () { lineMoves[lineMove](); };
  for (const [move, key, moved, offset] of [["outside", "ArrowUp", false, 4], ["on", "ArrowDown", true, 7]]) {
    lineMove = move;
    page.caret(4);
    assert.equal(page.fn.movePreviewCaretByRow(key === "ArrowUp" ? -1 : 1), moved, move);
    assert.equal(offsetNow(), offset, move);
    page.caret(4);
    const press = new w.KeyboardEvent("keydown", { key, bubbles: true, cancelable: true });
    grid().querySelector(".pair-after").dispatchEvent(press);
    assert.deepEqual([press.defaultPrevented, offsetNow()], [true, offset], move + " by key");
  }
  delete w.Selection.prototype.modify;
});

test("the cursor panel and selecting from the focus preview", async () => {
  const page = await editingPage();
  const d = page.document;
  const glyphs = GLYPHS.map((g) => (g.name === "A" ? { ...g, width: 600, leftBearing: 10, rightBearing: 12 } : g));
  page.show([sample("HHA", "VHH")], { glyphData: glyphs });
  page.caret(2);
  page.fn.renderCursorGlyphPalette();
  const field = (id) => d.getElementById("cursor-glyph-" + id).textContent;
  assert.deepEqual(["name", "unicode", "character", "left", "right", "width", "lsb", "rsb"].map(field),
    ["A", "U+0041", "A", "10", "12", "600", "A", "A"]);
  assert.equal(d.getElementById("cursor-glyph-preview").classList.contains("has-lsb"), true);
  // Each side takes the colour its group has on that side, as the glyph cards show it.
  const panel = d.getElementById("cursor-glyph-preview").style;
  assert.deepEqual([panel.getPropertyValue("--lsb-color"), panel.getPropertyValue("--rsb-color")],
    [page.fn.groupColor("left", "A"), page.fn.groupColor("right", "A")]);
  assert.notEqual(page.fn.groupColor("left", "A"), "#ffffff");
  page.caret(6);
  page.fn.renderCursorGlyphPalette();
  assert.deepEqual(["name", "unicode", "character", "width", "lsb"].map(field), ["—", "—", "·", "—", "—"]);

  // A free-text HHAVHH between the context fields "HH": the caret goes between A and V.
  d.getElementById("prepend").value = "HH";
  d.getElementById("append").value = "HH";
  page.show([word("HHVAHH"), word("HHAVHH")]);
  assert.equal(page.fn.selectFocusPreviewPair(1), true);
  assert.equal(page.fn.selectFocusPreviewPair(7), false);
  await new Promise((resolve) => setTimeout(resolve, 50));
  assert.equal(page.state.selected, 1);
  const active = page.state.activeKerningPair;
  assert.deepEqual([active.left, active.right], ["A", "V"]);
  const selection = page.window.getSelection();
  assert.equal(page.fn.previewOffsetAt(selection.anchorNode, selection.anchorOffset), 9 + 3);
});
