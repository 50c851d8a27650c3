// The adjusted pairs window's page in jsdom, with the bridge stood in for.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { openPage, loaded, until } = require("./harness");

const LIST = [
  { direction: "increase", left: "A", percent: 8, positiveKern: false, right: "V" },
  { direction: "decrease", left: "T", percent: 15, positiveKern: false, right: "o" },
  { direction: "decrease", left: "f", percent: 10, positiveKern: true, right: "’" }
];

function settle(ms = 10) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

async function startPage(commands = {}, options = {}) {
  let stored = JSON.stringify(LIST);
  const page = openPage("adjust-pair.html", {
    commands: {
      get_pair_adjustments: () => stored,
      update_pair_adjustments: (args) => { stored = args.adjustments; return null; },
      ...commands
    },
    setup: options.setup
  });
  await loaded(page.dom);
  await until(() => page.document.querySelectorAll(".pair-row").length > 0, "the rows");
  page.$ = (css) => page.document.querySelector(css);
  page.$$ = (css) => Array.from(page.document.querySelectorAll(css));
  page.rows = () => page.$$(".pair-row").map((row) => [
    row.querySelector(".left-glyph").value, row.querySelector(".right-glyph").value,
    row.querySelector("input[type=radio]:checked").value, row.querySelector(".percent").value,
    row.querySelector(".positive-kern").getAttribute("aria-pressed") === "true"
  ]);
  page.updates = () => page.calls.filter((c) => c.name === "update_pair_adjustments").map((c) => JSON.parse(c.args.adjustments));
  page.stored = () => JSON.parse(stored);
  page.api = page.window.TL_ADJUST_PAIR;
  page.change = (field, value) => {
    field.value = value;
    field.dispatchEvent(new page.window.Event("change", { bubbles: true }));
  };
  page.enter = (field) => field.dispatchEvent(new page.window.KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
  page.dialog = () => {
    const overlay = page.$(".tl-alert");
    return overlay && !overlay.hidden ? page.$(".tl-alert-message").textContent : null;
  };
  return page;
}

test("cleanEntry trims, clamps, rounds and falls back", async () => {
  const page = await startPage();
  const cases = [
    [{ left: " A ", right: "V\n", direction: "decrease", percent: 12.6, positiveKern: 1 },
      { left: "A", right: "V", direction: "decrease", percent: 13, positiveKern: true }],
    [{ left: 3, right: null, direction: "Decrease", percent: 1500 },
      { left: "", right: "", direction: "increase", percent: 1000, positiveKern: false }],
    [{ left: "L", right: "T", direction: "increase", percent: -3, positiveKern: "" },
      { left: "L", right: "T", direction: "increase", percent: 0, positiveKern: false }],
    [{ percent: "40" }, { left: "", right: "", direction: "increase", percent: 0, positiveKern: false }],
    [{ percent: NaN }, { left: "", right: "", direction: "increase", percent: 0, positiveKern: false }],
    [null, { left: "", right: "", direction: "increase", percent: 0, positiveKern: false }]
  ];
  for (const [entry, expected] of cases) {
    assert.deepEqual({ ...page.api.cleanEntry(entry) }, expected, JSON.stringify(entry));
  }
});

test("importedAdjustments refuses empty lists and invalid entries", async () => {
  const page = await startPage();
  const empty = "The adjusted pairs JSON must contain a non-empty array.";
  const invalid = "The adjusted pairs JSON contains an invalid entry.";
  const good = { left: "A", right: "V", direction: "decrease", percent: 10 };
  const cases = [
    [[], empty], [{}, empty], ["[]", empty], [null, empty],
    [[good, null], invalid],
    [[{ ...good, left: "  " }], invalid],
    [[{ ...good, right: 7 }], invalid],
    [[{ ...good, direction: "up" }], invalid],
    [[{ ...good, percent: "10" }], invalid],
    [[{ ...good, percent: Infinity }], invalid]
  ];
  for (const [value, message] of cases) {
    assert.throws(() => page.api.importedAdjustments(value), { message }, JSON.stringify(value));
  }
  assert.deepEqual(page.api.importedAdjustments([{ ...good, left: " A", percent: 2000 }]).map((e) => ({ ...e })),
    [{ left: "A", right: "V", direction: "decrease", percent: 1000, positiveKern: false }]);
});

test("start-up shows the stored list with the last row focused, or one new row", async (t) => {
  await t.test("the stored list", async () => {
    const page = await startPage();
    assert.deepEqual(page.rows(), [["A", "V", "increase", "8", false], ["T", "o", "decrease", "15", false],
      ["f", "’", "decrease", "10", true]]);
    assert.equal(page.document.activeElement, page.$$(".left-glyph")[2]);
    assert.equal(page.$$(".positive-kern")[2].title, "Disable positive kern");
    assert.equal(page.$$(".positive-kern")[0].title, "Enable positive kern");
  });
  for (const [name, answer] of [["an empty text", () => ""], ["a failed request", () => { throw "x"; }],
    ["text that is no JSON", () => "[{"]]) {
    await t.test(name, async () => {
      const page = await startPage({ get_pair_adjustments: answer });
      assert.deepEqual(page.rows(), [["", "", "decrease", "15", false]]);
      assert.deepEqual(page.updates(), []);
    });
  }
});

test("row edits save the cleaned list at once", async () => {
  const page = await startPage();
  const percent = () => page.$$(".percent")[0];
  page.change(percent(), "1500");
  assert.equal(page.stored()[0].percent, 1000);
  assert.equal(percent().value, "1000");
  page.change(percent(), "-3");
  assert.equal(page.stored()[0].percent, 0);
  assert.equal(percent().value, "0");

  page.change(page.$$(".left-glyph")[1], "  P ");
  assert.equal(page.stored()[1].left, "P");
  const decrease = page.$$(".pair-row")[0].querySelector("input[value=decrease]");
  decrease.checked = true;
  decrease.dispatchEvent(new page.window.Event("change", { bubbles: true }));
  assert.equal(page.stored()[0].direction, "decrease");

  page.$$(".positive-kern")[0].click();
  assert.equal(page.stored()[0].positiveKern, true);
  assert.equal(page.$$(".positive-kern")[0].title, "Disable positive kern");

  page.$$(".duplicate")[1].click();
  assert.deepEqual(page.stored().map((e) => e.left + e.right), ["AV", "Po", "Po", "f’"]);
  assert.equal(page.document.activeElement, page.$$(".left-glyph")[2]);

  page.$$(".delete")[0].click();
  assert.deepEqual(page.stored().map((e) => e.left + e.right), ["Po", "Po", "f’"]);
  assert.equal(page.rows().length, 3);
});

test("Enter walks left, right, percent, the next row and Add pair", async () => {
  const page = await startPage();
  const active = () => page.document.activeElement;
  page.$$(".left-glyph")[1].focus();
  const steps = [];
  for (let i = 0; i < 7; i += 1) {
    page.enter(active());
    const row = active().closest(".pair-row");
    steps.push(row ? row.getAttribute("data-index") + ":" + active().className : active().id);
  }
  assert.deepEqual(steps, ["1:right-glyph", "1:percent", "2:left-glyph", "2:right-glyph", "2:percent", "add-pair", "add-pair"]);
});

test("Add pair clears the filters and saves nothing until the first edit", async () => {
  const page = await startPage();
  const first = page.$("#filter-first");
  first.value = "t";
  first.dispatchEvent(new page.window.Event("input", { bubbles: true }));
  assert.deepEqual(page.rows().map((r) => r[0]), ["T"]);
  assert.equal(page.$(".filter-clear").hidden, false);
  page.$("#add-pair").click();
  assert.equal(first.value, "");
  assert.equal(page.$(".filter-clear").hidden, true);
  assert.deepEqual(page.rows().at(-1), ["", "", "decrease", "15", false]);
  assert.equal(page.document.activeElement, page.$$(".left-glyph").at(-1));
  assert.deepEqual(page.updates(), []);
  page.change(page.$$(".left-glyph").at(-1), "K");
  assert.deepEqual(page.updates(), [LIST], "an entry with one side is left out");
  page.change(page.$$(".right-glyph").at(-1), "o");
  assert.equal(page.stored().length, 4);
});

test("the filters match case-insensitively and the clear button empties one", async () => {
  const page = await startPage();
  const second = page.$("#filter-second");
  second.value = "O";
  second.dispatchEvent(new page.window.Event("input", { bubbles: true }));
  assert.deepEqual(page.rows().map((r) => r[0] + r[1]), ["To"]);
  const clear = page.$('[data-clear="filter-second"]');
  clear.click();
  assert.equal(second.value, "");
  assert.equal(page.document.activeElement, second);
  assert.equal(page.rows().length, 3);
});

test("the view menu opens, closes and sends its mode", async () => {
  const page = await startPage({ show_adjusted_pairs: null });
  const menu = page.$("#view-menu");
  page.$("#view-menu-trigger").click();
  assert.equal(menu.hidden, false);
  assert.equal(page.document.activeElement.textContent, "View Upper/upper");
  page.document.dispatchEvent(new page.window.KeyboardEvent("keydown", { key: "Escape" }));
  assert.equal(menu.hidden, true);
  assert.equal(page.document.activeElement, page.$("#view-menu-trigger"));
  page.$("#view-menu-trigger").click();
  page.$("#pair-rows").dispatchEvent(new page.window.MouseEvent("mousedown", { bubbles: true }));
  assert.equal(menu.hidden, true);
  page.$('[data-mode="upper-lower"]').click();
  await settle();
  assert.deepEqual(page.calls.filter((c) => c.name === "show_adjusted_pairs").map((c) => c.args.mode), ["upper-lower"]);
});

test("Load JSON validates before anything changes", async (t) => {
  await t.test("an invalid direction is alerted and the rows stay", async () => {
    const text = JSON.stringify([{ left: "A", right: "V", direction: "up", percent: 5 }]);
    const page = await startPage({ load_json_file: text });
    const before = page.rows();
    page.$("#load-json").click();
    await until(() => page.dialog(), "the alert");
    assert.equal(page.dialog(), "The adjusted pairs JSON contains an invalid entry.");
    assert.deepEqual(page.rows(), before);
    assert.deepEqual(page.updates(), []);
  });
  await t.test("cancelled does nothing", async () => {
    const page = await startPage({ load_json_file: null });
    page.$("#load-json").click();
    await settle();
    assert.equal(page.dialog(), null);
    assert.deepEqual(page.updates(), []);
  });
  await t.test("a valid file is saved and shown", async () => {
    const text = JSON.stringify([{ left: " Y", right: ".", direction: "increase", percent: 20.4 }]);
    const page = await startPage({ load_json_file: text });
    page.$("#load-json").click();
    await until(() => page.rows().length === 1, "the loaded row");
    assert.deepEqual(page.stored(), [{ left: "Y", right: ".", direction: "increase", percent: 20, positiveKern: false }]);
  });
});

test("Save JSON sends the cleaned list, and Restore defaults asks first", async () => {
  const defaults = [{ direction: "decrease", left: "F", percent: 15, positiveKern: false, right: "A" }];
  const page = await startPage({ save_json_file: true, restore_pair_adjustments_defaults: defaults });
  page.$("#add-pair").click();
  page.$("#save-json").click();
  await settle();
  const save = page.calls.find((c) => c.name === "save_json_file");
  assert.equal(save.args.suggestedName, "Tessolume-adjusted-pairs.json");
  assert.equal(save.args.contents, JSON.stringify(LIST.map((e) => ({ left: e.left, right: e.right, direction: e.direction,
    percent: e.percent, positiveKern: e.positiveKern })), null, 2) + "\n");

  page.$("#restore-defaults").click();
  await until(() => page.dialog(), "the question");
  assert.equal(page.dialog(), "Replace the current adjusted pairs with the bundled defaults?");
  assert.equal(page.$(".tl-alert-title").textContent, "Restore defaults");
  page.$(".tl-alert-cancel").click();
  await settle();
  assert.equal(page.calls.some((c) => c.name === "restore_pair_adjustments_defaults"), false);
  page.$("#restore-defaults").click();
  await until(() => page.dialog(), "the question");
  page.$(".tl-alert-ok").click();
  await until(() => page.rows().length === 1, "the defaults");
  assert.deepEqual(page.rows(), [["F", "A", "decrease", "15", false]]);
});
