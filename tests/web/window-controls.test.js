// The preview window's controls: clearing the kerning of what is shown, the
// view controls, Update font and the full-screen insets.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { openEditor, plain } = require("./harness");

const GLYPHS = [
  { name: "A", character: "A", unicode: 65, left: "", right: "A" },
  { name: "V", character: "V", unicode: 86, left: "V", right: "" },
  { name: "n", character: "n", unicode: 110, left: "n", right: "n" }
];

function sample(page, word) {
  return page.scope("freeTextSample")(word, 0);
}

test("Clear kern window: every record the visible pairs reach, in one undo step", async () => {
  const page = await openEditor();
  page.state.glyphData = GLYPHS.map((glyph) => ({ ...glyph }));
  page.state.pairs = [sample(page, "AV")];
  const reached = ["A\u0000V", "@MMK_L_A\u0000@MMK_R_V", "A\u0000@MMK_R_V", "@MMK_L_A\u0000V"];
  assert.deepEqual(plain(Array.from(page.fn.visibleKerningRecordKeys())).sort(), [...reached].sort());

  page.fn.replaceLiveKerning([
    { left: "A", right: "V", value: -10 }, { left: "@MMK_L_A", right: "@MMK_R_V", value: -60 },
    { left: "A", right: "@MMK_R_V", value: -20 }, { left: "@MMK_L_A", right: "V", value: -30 },
    { left: "@MMK_L_n", right: "@MMK_R_n", value: 5 }, { left: "V", right: "A", value: -40 }
  ]);
  const keys = () => plain(page.fn.liveKerningEntries().map((r) => r.left + "/" + r.right)).sort();
  const before = keys();
  const undo = page.state.kerningListUndoStack.length;
  page.state.activeKerningPair = { left: "A", right: "V" };
  page.document.getElementById("clear-kern-window").click();
  assert.deepEqual(keys(), ["@MMK_L_n/@MMK_R_n", "V/A"]);
  assert.equal(page.state.kerningListUndoStack.length, undo + 1);
  assert.equal(page.state.activeKerningPair, null);
  page.fn.undoLastKerningListAction();
  assert.deepEqual(keys(), before, "one undo brings back all four");

  // A hidden sample reaches nothing; no record: no undo step.
  page.state.hiddenPairs = { [page.fn.sampleKey(page.state.pairs[0])]: true };
  page.state.activeKerningPair = { left: "A", right: "V" };
  const steps = page.state.kerningListUndoStack.length;
  page.document.getElementById("clear-kern-window").click();
  assert.deepEqual([keys(), page.state.kerningListUndoStack.length, page.state.activeKerningPair], [before, steps, null]);
});

test("Clear words empties the samples and the editor; leaving the editor shows its words", async () => {
  const page = await openEditor();
  page.state.pairs = [sample(page, "AV"), sample(page, "To")];
  page.document.getElementById("clear-words").click();
  const editor = page.document.getElementById("pairs-editor");
  assert.deepEqual([page.state.pairs.length, editor.value, page.document.activeElement === editor], [0, "", true]);
  assert.ok(page.document.getElementById("workspace").classList.contains("editing"));
  editor.value = "Hamburg Ov";
  editor.dispatchEvent(new page.window.Event("blur"));
  assert.deepEqual(plain(page.state.pairs.map((p) => p.text)), ["Hamburg", "Ov"]);
});

test("view controls: values, their size, range progress, size and leading", async () => {
  const page = await openEditor();
  const doc = page.document;
  const grid = doc.getElementById("pair-grid");
  const focus = doc.getElementById("focus-preview");
  const input = (element, value) => { element.value = value; element.dispatchEvent(new page.window.Event("input")); };

  const show = doc.getElementById("show-values");
  show.checked = false;
  show.dispatchEvent(new page.window.Event("change"));
  assert.deepEqual([grid.classList.contains("show-values"), focus.classList.contains("show-values")], [false, false]);

  const size = doc.getElementById("kern-value-size");
  for (const [typed, shown] of [["14", "14px"], ["text", "10px"], ["", "10px"]]) {
    input(size, typed);
    assert.deepEqual([grid.style.getPropertyValue("--kern-value-size"), focus.style.getPropertyValue("--kern-value-size")],
      [shown, shown], typed);
  }

  const range = doc.getElementById("font-size-range");
  const progress = (min, max, value) => {
    range.min = min; range.max = max; range.value = value;
    range.dispatchEvent(new page.window.Event("change"));
    return range.style.getPropertyValue("--range-progress");
  };
  assert.deepEqual([progress("0", "0", "0"), progress("18", "160", "160"), progress("0", "200", "50")], ["0%", "100%", "25%"]);
  range.min = "18"; range.max = "160";

  const root = doc.documentElement.style;
  input(doc.getElementById("leading"), "70");
  assert.equal(Number(root.getPropertyValue("--leading")), 70 / 58);
  assert.equal(doc.getElementById("leading-range").value, "70");
  input(doc.getElementById("font-size-range"), "100");
  assert.deepEqual([doc.getElementById("font-size").value, root.getPropertyValue("--font-size")], ["100", "100px"]);
  assert.equal(Number(root.getPropertyValue("--leading")), 70 / 58, "a later size keeps the ratio");
  input(doc.getElementById("leading"), "120");
  assert.equal(Number(root.getPropertyValue("--leading")), 1.2);
});

test("Update font without a file picker asks through the font-file input", async () => {
  const page = await openEditor();
  let clicked = null;
  page.window.HTMLInputElement.prototype.click = function () { clicked = this; };
  page.state.sourceHandle = null;
  page.document.getElementById("update-font").click();
  assert.equal(clicked, page.document.getElementById("font-file"));
  assert.equal(clicked.dataset.mode, "update");
});

test("full-screen insets: stored values, dragging to the limit, keys and resizes", async (t) => {
  for (const [stored, left, right] of [['{"left":-5,"right":"x"}', 0, 0], ["not json", 0, 0], ['{"left":12.4,"right":30}', 12, 30]]) {
    await t.test("stored " + stored, async () => {
      const page = await openEditor({ storage: { tessolumeFullscreenWidth: stored } });
      const app = page.document.querySelector(".app");
      assert.deepEqual([app.style.getPropertyValue("--fullscreen-left-inset"), app.style.getPropertyValue("--fullscreen-right-inset")],
        [left + "px", right + "px"]);
    });
  }

  await t.test("a full drag leaves 480 px between the paddings", async () => {
    const page = await openEditor();
    const app = page.document.querySelector(".app");
    Object.defineProperty(app, "clientWidth", { configurable: true, get: () => 1200 });
    // Each padding holds its inset, as the style sheet has it.
    const inset = (side) => parseFloat(app.style.getPropertyValue(`--fullscreen-${side}-inset`)) || 0;
    const computed = page.window.getComputedStyle;
    page.window.getComputedStyle = (element) => (element === app
      ? { paddingLeft: 24 + inset("left") + "px", paddingRight: 24 + inset("right") + "px" } : computed(element));
    const pointer = (handle, type, x) => handle.dispatchEvent(new page.window.MouseEvent(type, { button: 0, clientX: x, bubbles: true }));
    const [leftHandle, rightHandle] = ["left", "right"].map((side) => page.document.querySelector(`[data-fullscreen-width-handle="${side}"]`));
    const stored = () => JSON.parse(page.window.localStorage.getItem("tessolumeFullscreenWidth"));

    pointer(leftHandle, "pointerdown", 100);
    pointer(leftHandle, "pointermove", 150);
    assert.equal(app.style.getPropertyValue("--fullscreen-left-inset"), "0px", "only in full screen");

    Object.defineProperty(page.document, "fullscreenElement", { configurable: true, get: () => app });
    pointer(leftHandle, "pointerdown", 100);
    assert.ok(app.classList.contains("fullscreen-width-dragging"));
    pointer(leftHandle, "pointermove", 5000);
    pointer(leftHandle, "pointerup", 5000);
    assert.ok(!app.classList.contains("fullscreen-width-dragging"));
    assert.deepEqual(stored(), { left: 672, right: 0 });
    assert.equal(1200 - 24 - 672 - 24, 480);
    pointer(rightHandle, "pointerdown", 500);
    pointer(rightHandle, "pointermove", -5000);
    pointer(rightHandle, "pointerup", -5000);
    assert.deepEqual(stored(), { left: 672, right: 0 }, "nothing is left for the other side");

    const key = (handle, name) => handle.dispatchEvent(new page.window.KeyboardEvent("keydown", { key: name, bubbles: true }));
    key(leftHandle, "ArrowLeft");
    assert.equal(stored().left, 662);
    key(leftHandle, "ArrowRight");
    key(leftHandle, "ArrowRight");
    assert.equal(stored().left, 672, "clamped");
    key(leftHandle, "Home");
    assert.equal(stored().left, 0);
    key(rightHandle, "ArrowLeft");
    assert.equal(stored().right, 10);
    rightHandle.dispatchEvent(new page.window.MouseEvent("dblclick", { bubbles: true }));
    assert.equal(stored().right, 0);

    // A narrower window clamps and saves.
    key(leftHandle, "ArrowRight");
    page.window.localStorage.removeItem("tessolumeFullscreenWidth");
    Object.defineProperty(app, "clientWidth", { configurable: true, get: () => 530 });
    page.window.dispatchEvent(new page.window.Event("resize"));
    assert.deepEqual(stored(), { left: 2, right: 0 });
  });
});
