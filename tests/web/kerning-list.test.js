// The kerning list drawer's listing inside the real runtime on editor.html:
// the query, the sort with its ties and direction, the count, batches of 240
// rows as the list scrolls, the render signature, the sort headers and the
// drawer handle.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { openEditor, plain } = require("./harness");

function records(count, make) {
  return Array.from({ length: count }, (_, i) => make(i));
}

async function listPage() {
  const page = await openEditor();
  page.set = (sourceKerning, fields = {}) => {
    const data = { glyphData: [], values: {}, exceptions: {}, exceptionValues: {}, deletedKerningRecords: {}, knownKernPairs: [],
      selectedKerningRecords: [], kerningSort: { key: "left", direction: 1 }, sourceKerning, ...fields };
    for (const [key, value] of Object.entries(data)) page.state[key] = page.window.JSON.parse(JSON.stringify(value));
    page.fn.renderKerningList();
  };
  page.rows = () => [...page.document.querySelectorAll("#kerning-list .kerning-row")].map((row) =>
    [...row.children].map((cell) => cell.textContent).join(" "));
  page.count = () => page.document.getElementById("kerning-list-count").textContent;
  page.search = (text) => {
    const field = page.document.getElementById("kerning-search");
    field.value = text;
    field.dispatchEvent(new page.window.Event("input"));
  };
  return page;
}

test("query, sort and count", async () => {
  const page = await listPage();
  const base = [{ left: "A", right: "V", value: -40 }, { left: "T", right: "o", value: -400 }, { left: "L", right: "T", value: -4 },
    { left: "B", right: "A", value: 10 }, { left: "C", right: "A", value: 10 }];
  page.set(base.map((r) => ({ ...r, source: true })));
  assert.equal(page.count(), "5 pairs");
  assert.deepEqual(page.rows(), ["A -40 V", "B 10 A", "C 10 A", "L -4 T", "T -400 o"]);
  page.search(" -40 ");
  assert.deepEqual(page.rows(), ["A -40 V", "T -400 o"]);
  assert.equal(page.count(), "2 of 5 pairs");
  page.search("");
  const headers = [...page.document.querySelectorAll("[data-kerning-sort]")];
  const value = headers.find((h) => h.getAttribute("data-kerning-sort") === "value");
  value.click();
  assert.deepEqual(page.rows(), ["T -400 o", "A -40 V", "L -4 T", "B 10 A", "C 10 A"]);
  value.click();
  assert.deepEqual(plain(page.state.kerningSort), { key: "value", direction: -1 });
  assert.deepEqual(page.rows(), ["C 10 A", "B 10 A", "L -4 T", "A -40 V", "T -400 o"], "ties reversed too");
  assert.deepEqual(headers.map((h) => [h.className, h.getAttribute("aria-sort")]),
    [["", "none"], ["active desc", "descending"], ["", "none"]]);
  page.set([{ left: "A", right: "V", value: -5, source: true }]);
  assert.equal(page.count(), "1 pairs");
  // Names from a font are text, never markup.
  page.set([{ left: "<b>x</b>", right: "V", value: -5, source: true }]);
  assert.equal(page.document.querySelector("#kerning-list b"), null);
  assert.equal(page.document.querySelector(".kerning-row").title, "<b>x</b>  -5  V");
  const delete_ = page.document.getElementById("delete-kerning-records");
  assert.equal(delete_.disabled, true);
});

test("batches of 240 rows as the list scrolls", async () => {
  const page = await listPage();
  page.set(records(500, (i) => ({ left: "g" + String(i).padStart(3, "0"), right: "x", value: -1, source: true })));
  const list = page.document.getElementById("kerning-list");
  assert.equal(page.rows().length, 240);
  let top = 0;
  Object.defineProperty(list, "scrollTop", { get: () => top, set: (v) => { top = v; }, configurable: true });
  Object.defineProperty(list, "clientHeight", { value: 400, configurable: true });
  Object.defineProperty(list, "scrollHeight", { get: () => list.children.length * 20, configurable: true });
  const scroll = (to) => { top = to; list.dispatchEvent(new page.window.Event("scroll")); };
  scroll(4000);
  assert.equal(page.rows().length, 240, "not yet within 150 px of the end");
  scroll(240 * 20 - 400 - 150);
  assert.equal(page.rows().length, 480);
  scroll(480 * 20 - 400);
  assert.equal(page.rows().length, 500);
});

test("the signature skips a rebuild when only the preview changed", async () => {
  const page = await listPage();
  page.set([{ left: "A", right: "V", value: -40, source: true }]);
  page.fn.renderKerningListIfChanged();
  const list = page.document.getElementById("kerning-list");
  const first = list.firstChild;
  page.state.pairs = [{ left: "H", right: "H", beforeText: "H", afterText: "H", text: "HH" }];
  page.fn.render();
  assert.equal(list.firstChild, first, "a preview render leaves the list");
  assert.equal(page.fn.renderKerningListIfChanged(), false);
  page.state.glyphData = [{ name: "A", character: "A", left: "A", right: "A" }];
  assert.equal(page.fn.renderKerningListIfChanged(), true, "a group change rebuilds");
  assert.equal(page.fn.renderKerningListIfChanged(), false);
  page.state.sourceKerning = page.state.sourceKerning.slice();
  assert.equal(page.fn.renderKerningListIfChanged(), true, "a new record array rebuilds");
});

test("the drawer is open at start; its handle and close button", async () => {
  const page = await listPage();
  const handle = page.document.getElementById("kerning-drawer-handle");
  assert.equal(page.document.body.classList.contains("kerning-list-open"), true);
  assert.deepEqual([handle.textContent, handle.title], ["›", "Hide kerning list"]);
  handle.click();
  assert.deepEqual([page.document.body.classList.contains("kerning-list-open"), handle.textContent, handle.title],
    [false, "‹", "Show kerning list"]);
  handle.click();
  page.document.getElementById("kerning-drawer-close").click();
  assert.equal(page.document.body.classList.contains("kerning-list-open"), false);
});

// ---- Selection, the record menu and the drawer's keys ----

function glyph(name, character, left = "", right = "") {
  return { name, productionName: name, character, previewCharacter: "", unicode: character.codePointAt(0), left, right };
}

const GLYPHS = [glyph("A", "A", "A", "A"), glyph("Agrave", "À", "A", "A"), glyph("V", "V", "V", "V"), glyph("T", "T"),
  glyph("o", "o", "o", "o"), glyph("H", "H")];

const FONT_RECORDS = [{ left: "@MMK_L_A", right: "@MMK_R_V", value: -60 }, { left: "@MMK_L_A", right: "T", value: -20 },
  { left: "T", right: "@MMK_R_o", value: -80 }, { left: "V", right: "@MMK_R_A", value: -50 }, { left: "H", right: "H", value: 4 }]
  .map((r) => ({ ...r, source: true }));

async function drawerPage() {
  const page = await listPage();
  page.set(FONT_RECORDS, { glyphData: GLYPHS, pairs: [], hiddenPairs: {}, selected: 0, equalSymmetricTriples: [], upm: 1000 });
  page.row = (n) => page.document.querySelectorAll("#kerning-list .kerning-row")[n];
  page.click = (element, mods = {}, type = "click") => {
    const event = new page.window.MouseEvent(type, { bubbles: true, cancelable: true, shiftKey: !!mods.shift,
      altKey: !!mods.alt, ctrlKey: !!mods.ctrl, metaKey: !!mods.meta, clientX: mods.x || 10, clientY: mods.y || 10 });
    element.dispatchEvent(event);
    return event;
  };
  page.selected = () => plain(page.state.selectedKerningRecords).map((key) => key.replace("\u0000", "/"));
  page.active = () => [...page.document.querySelectorAll("#kerning-list .kerning-row")].map((row) => row.classList.contains("active"));
  page.key = (target, key, mods = {}) => {
    const event = new page.window.KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ctrlKey: !!mods.ctrl,
      altKey: !!mods.alt, shiftKey: !!mods.shift });
    target.dispatchEvent(event);
    return event.defaultPrevented;
  };
  page.menu = () => page.document.getElementById("kerning-character-context-menu");
  page.items = () => [...page.menu().querySelectorAll("button")].filter((b) => !b.hidden).map((b) => b.textContent);
  page.samples = () => plain(page.state.pairs).map((p) => p.left + "/" + p.right);
  return page;
}

test("row selection by click: ranges, additive clicks, plain clicks", async () => {
  const page = await drawerPage();
  // Listed by left: @MMK_L_A/@MMK_R_V, @MMK_L_A/T, H/H, T/@MMK_R_o, V/@MMK_R_A.
  const [classAV, classAT, hh, to, va] = ["@MMK_L_A/@MMK_R_V", "@MMK_L_A/T", "H/H", "T/@MMK_R_o", "V/@MMK_R_A"];
  const steps = [
    ["plain click", 1, {}, [classAT], classAT],
    ["shift range down from the anchor", 3, { shift: true }, [classAT, hh, to], classAT],
    ["shift range up from the anchor", 0, { shift: true }, [classAV, classAT], classAT],
    ["ctrl toggles a row in", 4, { ctrl: true }, [classAV, classAT, va], va],
    ["alt toggles it out again", 4, { alt: true }, [classAV, classAT], va],
    ["shift with ctrl adds the range in list order", 2, { shift: true, ctrl: true }, [classAV, classAT, hh, to, va], va],
    ["a plain click inside a selection of several keeps it", 1, {}, [classAV, classAT, hh, to, va], classAT],
    ["ctrl takes a row out of the selection", 1, { ctrl: true }, [classAV, hh, to, va], classAT]
  ];
  for (const [name, index, mods, selection, anchor] of steps) {
    page.click(page.row(index), mods);
    assert.deepEqual(page.selected(), selection, name);
    assert.equal(page.state.kerningSelectionAnchor.replace("\u0000", "/"), anchor, name);
    const listed = [classAV, classAT, hh, to, va];
    assert.deepEqual(page.active(), listed.map((key) => selection.includes(key)), name + ": rows re-marked");
  }
  assert.equal(page.document.getElementById("delete-kerning-records").disabled, false);
  page.click(page.row(1));
  assert.deepEqual(page.selected(), [classAT], "a plain click outside the selection");

  // An anchor that a search filtered out: Shift selects the clicked row alone.
  page.click(page.row(2));
  page.search("@");
  assert.deepEqual(page.rows(), ["@ A -60 @ V", "@ A -20 T", "T -80 @ o", "V -50 @ A"]);
  page.click(page.row(3), { shift: true });
  assert.deepEqual(page.selected(), [va]);
});

test("deleting from the drawer: the button, Ctrl+A, Delete, Ctrl+Z and the outside press", async () => {
  const page = await drawerPage();
  const drawer = page.document.getElementById("kerning-drawer");
  const remove = page.document.getElementById("delete-kerning-records");
  // An Autokern run that Ctrl+Z outside the drawer would undo.
  page.state.autokernUndoStack.push(page.window.JSON.parse(JSON.stringify({ values: { x: 1 }, exceptions: {}, exceptionValues: {},
    autokernResultKeys: [] })));
  page.click(page.row(2));
  page.click(page.row(2), {}, "pointerdown");
  remove.dispatchEvent(new page.window.Event("pointerdown", { bubbles: true }));
  assert.deepEqual(page.selected(), ["H/H"], "presses on a row or the delete button keep the selection");
  remove.focus();
  remove.click();
  assert.equal(page.count(), "4 pairs");
  assert.equal(page.document.activeElement, drawer, "the disabled button hands the focus to the drawer");
  assert.equal(page.key(page.row(0), "z", { ctrl: true }), true, "the drawer takes Ctrl+Z");
  assert.equal(page.count(), "5 pairs");
  assert.equal(page.state.autokernUndoStack.length, 1, "the Autokern run is not undone");
  page.key(page.row(0), "z", { ctrl: true });
  assert.equal(page.count(), "5 pairs");
  assert.equal(page.state.autokernUndoStack.length, 0, "nothing left to undo in the drawer: the document's Ctrl+Z undoes the run");

  page.row(1).focus();
  assert.equal(page.key(page.row(1), "a", { ctrl: true }), true);
  assert.equal(page.selected().length, 5);
  assert.equal(page.state.kerningSelectionAnchor.replace("\u0000", "/"), "@MMK_L_A/@MMK_R_V");
  assert.ok(drawer.contains(page.document.activeElement), "the focus stays in the drawer");
  assert.deepEqual(page.active(), [true, true, true, true, true]);
  // In the search field the keys are the field's own.
  const search = page.document.getElementById("kerning-search");
  assert.equal(page.key(search, "Delete"), false);
  assert.equal(page.count(), "5 pairs");
  page.row(3).focus();
  assert.equal(page.key(page.row(3), "Delete"), true);
  assert.deepEqual([page.count(), page.selected()], ["0 pairs", []]);
  assert.equal(page.document.activeElement, drawer, "the focus stays in the drawer as its rows go");
  assert.equal(page.key(drawer, "Backspace"), false, "nothing selected: the key is left alone");
  assert.equal(page.key(drawer, "z", { ctrl: true }), true);
  assert.equal(page.count(), "5 pairs");

  // A press anywhere else clears the selection.
  page.click(page.row(0));
  page.document.getElementById("pair-grid").dispatchEvent(new page.window.Event("pointerdown", { bubbles: true }));
  assert.deepEqual([page.selected(), page.active().includes(true), remove.disabled], [[], false, true]);
});

test("a double click opens the selected records in the preview", async () => {
  const page = await drawerPage();
  page.click(page.row(0));
  page.click(page.row(4), { ctrl: true });
  page.click(page.row(4), {}, "dblclick");
  assert.deepEqual(page.samples(), ["A/V", "V/A"]);
  assert.deepEqual(plain(page.state.activeKerningPair), { left: "A", right: "V" });
  assert.equal(page.document.getElementById("current-pair-value").value, "-60");
  page.click(page.row(2));
  page.click(page.row(3), { ctrl: true });
  page.click(page.row(3), { ctrl: true });
  page.click(page.row(3), {}, "dblclick");
  assert.deepEqual(page.samples(), ["H/H"], "the selection, not the double-clicked row");
});

test("the record menu: placement, items, View all kern, closing", async () => {
  const page = await drawerPage();
  Object.defineProperty(page.window, "innerWidth", { value: 1000, configurable: true });
  Object.defineProperty(page.window, "innerHeight", { value: 700, configurable: true });
  const menu = page.menu();
  // Right click on the left token of @MMK_L_A/T: it alone becomes the selection.
  page.click(page.row(0));
  page.click(page.row(4), { ctrl: true });
  const contextmenu = page.click(page.row(1).children[0], { x: 980, y: 690 }, "contextmenu");
  assert.equal(contextmenu.defaultPrevented, true);
  assert.equal(menu.classList.contains("open"), true);
  assert.deepEqual(page.items(), ["View all kern", "Copy pairs", "Paste pairs"]);
  assert.deepEqual([menu.style.left, menu.style.top], ["850px", "652px"]);
  assert.equal(page.document.activeElement.id, "view-all-character-kern");
  assert.deepEqual(page.selected(), ["@MMK_L_A/T"]);
  // The value cell is not a token: nothing happens.
  page.click(page.row(2).children[1], {}, "contextmenu");
  assert.deepEqual(page.selected(), ["@MMK_L_A/T"]);
  // View all kern on "@MMK_L_A": the class's records as preview pairs.
  page.document.getElementById("view-all-character-kern").click();
  assert.equal(menu.classList.contains("open"), false);
  assert.deepEqual(page.samples(), ["A/V", "A/T", "V/A"]);
  assert.equal(page.state.emptyMessage, "");

  // The right token of T/@MMK_R_o: a token kerned only there. WebKit
  // targets the row button itself; the pointer's place picks the cell.
  [[0, 8], [8, 16], [16, 30]].forEach(([left, right], i) => {
    page.row(3).children[i].getBoundingClientRect = () => ({ left, right, width: right - left, top: 0, bottom: 10 });
  });
  page.click(page.row(3), { x: 20, y: 30 }, "contextmenu");
  assert.deepEqual([menu.style.left, menu.style.top], ["20px", "30px"]);
  page.state.sourceKerning = page.state.sourceKerning.filter((r) => r.left !== "T");
  page.document.getElementById("view-all-character-kern").click();
  assert.deepEqual(page.samples(), []);
  assert.equal(page.state.emptyMessage, "No kerning pairs involve @ o.");
  assert.equal(page.document.querySelector("#pair-grid .empty").textContent, "No kerning pairs involve @ o.");

  // Closing: a click outside, a scroll of the list, a resize, the window's blur.
  const closers = [["click outside", () => page.document.body.click()],
    ["scroll", () => page.document.getElementById("kerning-list").dispatchEvent(new page.window.Event("scroll"))],
    ["resize", () => page.window.dispatchEvent(new page.window.Event("resize"))],
    ["blur", () => page.window.dispatchEvent(new page.window.Event("blur"))]];
  for (const [name, close] of closers) {
    page.click(page.row(0).children[0], {}, "contextmenu");
    assert.equal(menu.classList.contains("open"), true, name);
    menu.querySelector("button").dispatchEvent(new page.window.MouseEvent("click", { bubbles: false }));
    close();
    assert.equal(menu.classList.contains("open"), false, name);
  }

  // An empty list: only "Paste pairs"; a list with rows: a click beside them does nothing.
  const list = page.document.getElementById("kerning-list");
  assert.equal(page.click(list, {}, "contextmenu").defaultPrevented, false);
  assert.equal(menu.classList.contains("open"), false);
  page.search("nothing like this");
  page.click(list, { x: 995, y: 699 }, "contextmenu");
  assert.deepEqual(page.items(), ["Paste pairs"]);
  assert.deepEqual([menu.style.left, menu.style.top], ["850px", "652px"]);
  assert.equal(page.document.activeElement.id, "paste-kern-pairs");
});

test("Paste pairs asks the clipboard command; a failure is ignored", async () => {
  let answer = () => "text";
  const page = await openEditor({ commands: { read_text_clipboard: () => answer() } });
  const paste = page.document.getElementById("paste-kern-pairs");
  paste.click();
  answer = () => { throw "Clipboard unavailable"; };
  paste.click();
  await new Promise((resolve) => setTimeout(resolve, 20));
  assert.deepEqual(page.calls.filter((c) => c.name === "read_text_clipboard").length, 2);
  assert.deepEqual(page.failures, []);
  assert.deepEqual(page.errors, []);
});

test("typing in the search reads records that changed in place", async () => {
  const page = await listPage();
  const NUL = "\u0000";
  page.set([{ left: "A", right: "V", value: -40, source: true }],
    { glyphData: [{ name: "A", character: "A", left: "", right: "" }, { name: "V", character: "V", left: "", right: "" }],
      knownKernPairs: [{ left: "A", right: "V" }] });
  const changes = [
    ["a designer value", () => { page.state.values.AV = -55; }, ["A -55 V"]],
    ["a record pushed", () => { page.state.sourceKerning.push(page.window.JSON.parse('{"left":"V","right":"A","value":-9,"source":true}')); },
      ["A -55 V", "V -9 A"]],
    ["a deletion mark", () => { page.state.deletedKerningRecords["V" + NUL + "A"] = true; }, ["A -55 V"]],
    ["a group", () => { page.state.glyphData[0].right = "A"; }, ["@ A -55 V", "A -40 V"]]
  ];
  for (const [name, change, rows] of changes) {
    change();
    page.search("");
    assert.deepEqual(page.rows(), rows, name);
  }
});
