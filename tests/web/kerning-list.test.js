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
