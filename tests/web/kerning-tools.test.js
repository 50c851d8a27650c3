// The kerning tools in the real runtime on editor.html: the menu and the
// two dialogs, master import, scaling by a percentage (all records or those
// of the pairs in the window), the small-caps transfer plan and its APPLY,
// and the equal symmetries dialog.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { openEditor, plain } = require("./harness");

// Glyphs with characters and kerning groups: A's right-side group "A", V's
// left-side group "V"; small caps a.sc and v.sc with groups of their own.
const GLYPHS = [
  { name: "A", character: "A", left: "A", right: "A" },
  { name: "V", character: "V", left: "V", right: "V" },
  { name: "T", character: "T" },
  { name: "o", character: "o" },
  { name: "a", character: "a" },
  { name: "v", character: "v" },
  { name: "x", character: "x" },
  { name: "hyphen", character: "-" },
  { name: "plus", character: "+" },
  { name: "o.sc" },
  { name: "a.sc", left: "a.sc", right: "a.sc" },
  { name: "v.sc", left: "v.sc", right: "v.sc" },
  { name: "hyphen.sc" },
  { name: "B", character: "B" },
  { name: "B.sc" }
];

const GLYPHS_TEXT = `{
fontMaster = ();
kerningLTR = {
m1 = {
A = { V = -50; };
};
m2 = {
A = { V = -70; };
"@MMK_L_T" = { o = -30; };
T = { a = -20; };
};
};
}`;

async function toolsPage() {
  const page = await openEditor();
  const { window, document } = page;
  page.set = (sourceKerning, fields = {}) => {
    const data = { glyphData: GLYPHS, values: {}, exceptions: {}, exceptionValues: {}, deletedKerningRecords: {},
      knownKernPairs: [], pairs: [], hiddenPairs: {}, kerningListUndoStack: [], selectedFeature: "", sourceKerning, ...fields };
    for (const [key, value] of Object.entries(data)) page.state[key] = window.JSON.parse(JSON.stringify(value));
    page.fn.resetSourceKerningLookup();
  };
  page.records = () => plain(page.fn.liveKerningEntries()).map((r) => `${r.left}/${r.right}=${r.value}`);
  page.byId = (id) => document.getElementById(id);
  page.click = (id) => page.byId(id).click();
  page.radio = (name, value) => { document.querySelector(`input[name="${name}"][value="${value}"]`).checked = true; };
  page.masters = (ids, active) => {
    const select = page.byId("master");
    select.textContent = "";
    for (const id of ids) {
      const option = document.createElement("option");
      option.value = id;
      option.textContent = "Master " + id;
      select.appendChild(option);
    }
    select.value = active;
    page.state.activeMasterId = active;
  };
  // Session saves are debounced: a pending save means persistKerningSession ran.
  page.state.sourceName = "Test.glyphs";
  page.savePending = () => {
    const pending = page.scope("sessionTimer") !== null;
    page.fn.flushKerningSession();
    return pending;
  };
  return page;
}

function scale(page, percent, direction = "increase", scope = "all") {
  page.byId("kerning-scale-percent").value = String(percent);
  page.radio("kerning-scale-direction", direction);
  page.radio("kerning-scale-scope", scope);
  page.click("apply-kerning-scale");
  return page.byId("kerning-tools-feedback").textContent;
}

test("scaling all kerning: the factor, halves toward +infinity, the refusals, one undo step", async () => {
  const page = await toolsPage();
  const font = [{ left: "A", right: "V", value: -50 }, { left: "T", right: "o", value: -45 },
    { left: "o", right: "x", value: 15 }, { left: "B", right: "o", value: 5 }];
  const cases = [
    [10, "increase", ["A/V=-55", "B/o=6", "o/x=17", "T/o=-49"], "4 kerning pairs scaled."],
    [50, "decrease", ["A/V=-25", "B/o=3", "o/x=8", "T/o=-22"], "4 kerning pairs scaled."],
    [12.5, "increase", ["A/V=-56", "B/o=6", "o/x=17", "T/o=-51"], "4 kerning pairs scaled."],
    [100, "decrease", [], "4 kerning pairs scaled."]
  ];
  for (const [percent, direction, expected, sentence] of cases) {
    page.set(font.map((r) => ({ ...r, source: true })));
    assert.equal(scale(page, percent, direction), sentence, `${percent} ${direction}`);
    assert.deepEqual(page.records(), expected, `${percent} ${direction}`);
    assert.equal(page.state.kerningListUndoStack.length, 1, "one undo step");
  }
  assert.equal(page.fn.undoLastKerningListAction(), true);
  assert.deepEqual(page.records(), ["A/V=-50", "B/o=5", "o/x=15", "T/o=-45"], "undo brings every record back");

  const refusals = [[101, "decrease", "A decrease cannot be greater than 100%."], [0, "increase", "Enter a percentage greater than zero."],
    [-5, "increase", "Enter a percentage greater than zero."], ["", "increase", "Enter a percentage greater than zero."]];
  for (const [percent, direction, sentence] of refusals) {
    page.set(font.map((r) => ({ ...r, source: true })));
    assert.equal(scale(page, percent, direction), sentence, `${percent} ${direction}`);
    assert.deepEqual(page.records(), ["A/V=-50", "B/o=5", "o/x=15", "T/o=-45"], "a refusal changes nothing");
    assert.equal(page.state.kerningListUndoStack.length, 0);
  }
  page.set([]);
  assert.equal(scale(page, 10), "No matching kerning pairs were found.");
  assert.equal(page.state.kerningListUndoStack.length, 0);
});

test("scaling the current window: the pairs shown and the records that kern them", async () => {
  const page = await toolsPage();
  const font = [
    ["A", "V", -100], ["@MMK_L_A", "@MMK_R_V", -60], ["A", "@MMK_R_V", -40], ["@MMK_L_A", "V", -20],
    ["V", "A", -80], ["A", "T", -30], ["T", "o", -70], ["@MMK_L_V", "@MMK_R_A", -10]
  ].map(([left, right, value]) => ({ left, right, value, source: true }));
  const av = { left: "A", right: "V", text: "AV" };
  const hidden = { left: "T", right: "o", text: "To" };
  page.set(font, { pairs: [av, hidden] });
  page.state.hiddenPairs[page.fn.sampleKey(hidden)] = true;
  assert.deepEqual(plain(page.fn.visibleKerningPairs()), [{ left: "A", right: "V" }]);
  // The record matcher and the key set that the tool uses agree on every record.
  const matched = font.filter((r) => page.fn.kerningEntryMatchesPair(r, { left: "A", right: "V" })).map((r) => r.left + "/" + r.right);
  assert.deepEqual(matched, ["A/V", "@MMK_L_A/@MMK_R_V", "A/@MMK_R_V", "@MMK_L_A/V"]);
  assert.equal(scale(page, 10, "increase", "window"), "4 kerning pairs scaled.");
  assert.deepEqual(page.records(), ["@MMK_L_A/@MMK_R_V=-66", "@MMK_L_A/V=-22", "@MMK_L_V/@MMK_R_A=-10", "A/@MMK_R_V=-44",
    "A/T=-30", "A/V=-110", "T/o=-70", "V/A=-80"]);

  // Samples of whole words count every pair inside them; a selected feature
  // resolves the tokens first.
  page.set(font, { pairs: [{ left: "T", right: "o", text: "VAT" }] });
  assert.deepEqual(plain(page.fn.visibleKerningPairs()), [{ left: "V", right: "A" }, { left: "A", right: "T" }]);
  assert.equal(scale(page, 50, "decrease", "window"), "3 kerning pairs scaled.");
  assert.deepEqual(page.records().filter((r) => /^(V\/A|A\/T|@MMK_L_V)/.test(r)), ["@MMK_L_V/@MMK_R_A=-5", "A/T=-15", "V/A=-40"]);

  page.set(font, { pairs: [hidden], hiddenPairs: {} });
  page.state.hiddenPairs[page.fn.sampleKey(hidden)] = true;
  assert.equal(scale(page, 10, "increase", "window"), "There are no visible pairs in the current window.");
  page.set(font, { pairs: [{ left: "x", right: "x", text: "xx" }] });
  assert.equal(scale(page, 10, "increase", "window"), "No matching kerning pairs were found.");
  assert.equal(page.state.kerningListUndoStack.length, 0);
});

test("the small-caps plan: modes, sides, lookups, tokens and counts", async () => {
  const page = await toolsPage();
  page.set([]);
  const all = { lowercase: true, punctuation: true, symbols: true };
  const plan = (entries, options = all, percentage = 100) => {
    const result = plain(page.fn.buildSmallCapsTransferPlan(entries.map(([left, right, value]) => ({ left, right, value, source: true })),
      options, percentage));
    const original = new Set(entries.map(([l, r]) => l + "/" + r));
    return { added: result.entries.filter((e) => !original.has(e.left + "/" + e.right) || entries.some(([l, r, v]) => l === e.left && r === e.right && v !== e.value))
      .map((e) => `${e.left}/${e.right}=${e.value}`), transferred: result.transferred, overwritten: result.overwritten, skipped: result.skipped,
    order: result.entries.map((e) => e.left + "/" + e.right) };
  };
  const cases = [
    ["lowercase mode: the capital stays", [["T", "o", -50]], all, 100, ["T/o.sc=-50"], 1, 0, 0],
    ["two capitals through their lower-case characters", [["A", "V", -80]], all, 100, ["a.sc/v.sc=-80"], 1, 0, 0],
    ["group tokens become the small caps' group tokens", [["@MMK_L_A", "@MMK_R_V", -60]], all, 100, ["@MMK_L_a.sc/@MMK_R_v.sc=-60"], 1, 0, 0],
    ["a group of a small cap without groups gives its name", [["B", "@MMK_R_V", -10]], all, 100, ["B.sc/@MMK_R_v.sc=-10"], 1, 0, 0],
    ["punctuation converts both sides", [["A", "hyphen", -20]], all, 100, ["a.sc/hyphen.sc=-20"], 1, 0, 0],
    ["punctuation off", [["A", "hyphen", -20]], { lowercase: true }, 100, [], 0, 0, 0],
    ["a missing small cap is skipped", [["A", "plus", -20], ["T", "V", -5]], all, 100, [], 0, 0, 2],
    ["two small caps never move", [["a.sc", "v.sc", -80]], all, 100, [], 0, 0, 0],
    ["two lowercase glyphs have no mode", [["o", "x", -10]], all, 100, [], 0, 0, 0],
    ["lowercase off", [["T", "o", -50]], { punctuation: true, symbols: true }, 100, [], 0, 0, 0],
    ["the percentage, halves toward +infinity", [["A", "V", -45]], all, 110, ["a.sc/v.sc=-49"], 1, 0, 0],
    ["a value that becomes 0 adds nothing", [["A", "V", -1]], all, 10, [], 0, 0, 0],
    ["an existing record is replaced and counted", [["A", "V", -80], ["a.sc", "v.sc", -10]], all, 100, ["a.sc/v.sc=-80"], 1, 1, 0],
    ["a record added earlier in the plan counts as overwritten", [["B", "V", -80], ["@MMK_L_B", "V", -70]], all, 100, ["B.sc/v.sc=-70"], 2, 1, 0],
    ["lowercase mode keeps the capital: a/V gives a.sc/V", [["a", "V", -70]], all, 100, ["a.sc/V=-70"], 1, 0, 0]
  ];
  for (const [what, entries, options, percentage, added, transferred, overwritten, skipped] of cases) {
    const result = plan(entries, options, percentage);
    assert.deepEqual(result.added, added, what);
    assert.deepEqual([result.transferred, result.overwritten, result.skipped], [transferred, overwritten, skipped], what);
  }
  assert.deepEqual(plan([["a.sc", "v.sc", -10], ["A", "V", -80], ["T", "o", -50]]).order, ["a.sc/v.sc", "A/V", "T/o", "T/o.sc"],
    "the merged records keep their first place");

  // A.sc is found through the glyph's own name when no a.* small cap exists.
  page.set([], { glyphData: [{ name: "A", character: "A" }, { name: "a", character: "a" }, { name: "A.sc" }, { name: "V", character: "V" }, { name: "v.smcp" }] });
  assert.deepEqual(plan([["A", "V", -80]]).added, ["A.sc/v.smcp=-80"]);
  const suffixed = plain(page.scope("smallCapsTransferSuffixes"));
  assert.deepEqual(suffixed, [".sc", ".smcp", ".SC", ".SMCP"]);
  // Group tokens without a glyph of the group's name: the first member on
  // the side the token means.
  page.set([], { glyphData: [{ name: "Aacute", character: "Á", right: "AG" }, { name: "aacute", character: "á" }, { name: "aacute.sc" },
    { name: "Vv", character: "V", left: "VG" }, { name: "v", character: "v" }, { name: "v.sc" }] });
  assert.deepEqual(plan([["@MMK_L_AG", "@MMK_R_VG", -30]]).added, ["aacute.sc/v.sc=-30"]);
});

test("the small-caps section and its APPLY", async () => {
  const page = await toolsPage();
  const section = page.byId("small-caps-transfer-section");
  assert.ok(section && page.byId("kerning-tools").contains(section));
  page.fn.initializeSmallCapsTransfer();
  assert.equal(page.document.querySelectorAll("#small-caps-transfer-section").length, 1, "added once");
  const boxes = ["uppercase", "lowercase", "punctuation", "symbols"].map((kind) => page.byId("small-caps-transfer-" + kind));
  assert.deepEqual(boxes.map((b) => [b.checked, b.disabled]), [[true, true], [true, false], [true, false], [true, false]]);
  assert.equal(page.byId("small-caps-transfer-scale").value, "100");
  const apply = () => { page.click("apply-small-caps-transfer"); return page.byId("small-caps-transfer-feedback").textContent; };

  page.set([{ left: "A", right: "V", value: -80, source: true }, { left: "a.sc", right: "v.sc", value: -5, source: true },
    { left: "T", right: "o", value: -50, source: true }, { left: "A", right: "plus", value: -20, source: true }]);
  assert.equal(apply(), "2 pairs transferred · 1 replaced · 1 missing Small Caps glyphs skipped");
  assert.deepEqual(page.records(), ["A/plus=-20", "A/V=-80", "a.sc/v.sc=-80", "T/o=-50", "T/o.sc=-50"]);
  assert.equal(page.state.kerningListUndoStack.length, 1);
  page.fn.undoLastKerningListAction();
  assert.deepEqual(page.records(), ["A/plus=-20", "A/V=-80", "a.sc/v.sc=-5", "T/o=-50"]);

  page.set([{ left: "A", right: "plus", value: -20, source: true }]);
  assert.equal(apply(), "No transferable pairs: 1 matching pairs lack a Small Caps glyph.");
  page.set([{ left: "o", right: "x", value: -20, source: true }]);
  assert.equal(apply(), "No matching kerning pairs were found.");
  page.byId("small-caps-transfer-scale").value = "0";
  assert.equal(apply(), "Enter a scale percentage greater than zero.");
  assert.equal(page.state.kerningListUndoStack.length, 0);
  // Opening Kerning Tools empties both feedbacks.
  page.click("show-kerning-tools");
  assert.equal(page.byId("small-caps-transfer-feedback").textContent, "");
});

test("import from another master: the source records, the merge, the confirmation", async () => {
  const page = await toolsPage();
  const asked = [];
  let answer = true;
  page.window.TL_CONFIRM = (text, label) => { asked.push([text, label]); return Promise.resolve(answer); };
  page.masters(["m1", "m2", "m3"], "m1");
  const importFrom = async (id) => {
    page.click("show-kerning-tools");
    page.byId("kerning-import-master").value = id;
    return page.fn.importMasterKerning();
  };

  // Into a master without records: no question; the never-opened master is read from the Glyphs text.
  page.set([], { glyphsText: GLYPHS_TEXT, masterKerningStates: {} });
  assert.equal(await importFrom("m2"), true);
  assert.deepEqual(asked, []);
  assert.deepEqual(page.records(), ["@MMK_L_T/o=-30", "A/V=-70", "T/a=-20"]);
  assert.equal(page.byId("kerning-tools-feedback").textContent, "3 pairs imported · 0 matching pairs overwritten");
  assert.deepEqual(plain([...page.byId("kerning-import-master").options].map((o) => [o.value, o.textContent])),
    [["m2", "Master m2"], ["m3", "Master m3"]]);

  // Into a master with records: asked; matching keys overwritten, others kept.
  page.set([{ left: "A", right: "V", value: -50, source: true }, { left: "o", right: "x", value: 5, source: true }],
    { glyphsText: GLYPHS_TEXT, masterKerningStates: {} });
  answer = false;
  assert.equal(await importFrom("m2"), false);
  assert.deepEqual(asked, [["The active master already contains kerning. All matching pairs will be overwritten by the selected master; " +
    "non-matching pairs will be preserved. Continue?", "Import"]]);
  assert.deepEqual(page.records(), ["A/V=-50", "o/x=5"], "a refusal stops");
  answer = true;
  assert.equal(await importFrom("m2"), true);
  assert.deepEqual(page.records(), ["@MMK_L_T/o=-30", "A/V=-70", "o/x=5", "T/a=-20"]);
  assert.equal(page.byId("kerning-tools-feedback").textContent, "3 pairs imported · 1 matching pairs overwritten");
  assert.equal(page.state.kerningListUndoStack.length, 1, "one undo step");

  // A master opened before: its saved live records, with the designer's values.
  page.set([], { glyphsText: GLYPHS_TEXT, masterKerningStates: { m2: { sourceKerning: [], liveKerning: [
    { left: "A", right: "V", value: -99, exception: false, source: true }] } } });
  await importFrom("m2");
  assert.deepEqual(page.records(), ["A/V=-99"]);
  // A master with no kerning at all brings nothing.
  page.set([], { glyphsText: GLYPHS_TEXT, masterKerningStates: {} });
  await importFrom("m3");
  assert.equal(page.byId("kerning-tools-feedback").textContent, "0 pairs imported · 0 matching pairs overwritten");
});

test("the master choices: none without the Glyphs text or another master; hidden for a UFO", async () => {
  const page = await toolsPage();
  const choices = () => [...page.byId("kerning-import-master").options].map((o) => [o.value, o.textContent]);
  page.masters(["m1"], "m1");
  page.set([], { glyphsText: GLYPHS_TEXT });
  page.click("show-kerning-tools");
  assert.deepEqual(choices(), [["", "No other master available"]]);
  assert.equal(page.byId("kerning-import-master").disabled, true);
  assert.equal(page.byId("import-master-kerning").disabled, true);
  page.masters(["m1", "m2"], "m1");
  page.set([], { glyphsText: "" });
  page.click("show-kerning-tools");
  assert.deepEqual(choices(), [["", "No other master available"]]);
  assert.equal(await page.fn.importMasterKerning(), false, "nothing without the Glyphs text");
  page.set([], { glyphsText: GLYPHS_TEXT });
  page.click("show-kerning-tools");
  assert.deepEqual(choices(), [["m2", "Master m2"]]);
  assert.equal(page.byId("import-master-kerning").disabled, false);
  assert.equal(page.byId("kerning-master-import-section").hidden, false);
  page.state.sourceName = "Test.UFO.ZIP";
  page.click("show-kerning-tools");
  assert.equal(page.byId("kerning-master-import-section").hidden, true);
  assert.equal(page.byId("kerning-ufo-import-section").hidden, true, "the UFO file import stays hidden");
});

test("the menu and the dialogs: open, close, outside clicks, dragging inside the window", async () => {
  const page = await toolsPage();
  const { window, document } = page;
  const button = page.byId("kerning-tools-menu-button");
  const menu = page.byId("kerning-tools-menu");
  button.click();
  assert.deepEqual([menu.hidden, button.getAttribute("aria-expanded")], [false, "true"]);
  menu.click();
  assert.equal(menu.hidden, false, "a click inside keeps it open");
  document.body.click();
  assert.deepEqual([menu.hidden, button.getAttribute("aria-expanded")], [true, "false"]);
  button.click();
  button.click();
  assert.equal(menu.hidden, true, "the button toggles");

  page.byId("kerning-tools-feedback").textContent = "old";
  button.click();
  page.click("show-kerning-tools");
  assert.deepEqual([menu.hidden, page.byId("kerning-tools").hidden, page.byId("kerning-tools-feedback").textContent], [true, false, ""]);
  page.click("close-kerning-tools");
  assert.equal(page.byId("kerning-tools").hidden, true);

  // Dragging: pinned in px without transform, kept inside the window.
  const panel = page.byId("kerning-tools");
  panel.hidden = false;
  Object.defineProperty(panel, "offsetWidth", { value: 400, configurable: true });
  Object.defineProperty(panel, "offsetHeight", { value: 300, configurable: true });
  panel.getBoundingClientRect = () => ({ left: 100, top: 90, width: 400, height: 300, right: 500, bottom: 390 });
  Object.defineProperty(window, "innerWidth", { value: 1000, configurable: true });
  Object.defineProperty(window, "innerHeight", { value: 700, configurable: true });
  const pointer = (target, type, x, y) => target.dispatchEvent(new window.MouseEvent(type, { bubbles: true, clientX: x, clientY: y, button: 0 }));
  const head = page.byId("kerning-tools-drag-handle");
  pointer(page.byId("close-kerning-tools"), "pointerdown", 480, 100);
  pointer(document, "pointermove", 10, 10);
  assert.equal(panel.style.left, "", "not from a button");
  pointer(head.querySelector("h3"), "pointerdown", 120, 100);
  assert.deepEqual([panel.style.left, panel.style.top, panel.style.transform], ["100px", "90px", "none"]);
  pointer(document, "pointermove", 220, 150);
  assert.deepEqual([panel.style.left, panel.style.top], ["200px", "140px"]);
  pointer(document, "pointermove", 5000, 5000);
  assert.deepEqual([panel.style.left, panel.style.top], ["600px", "400px"]);
  pointer(document, "pointermove", -50, -50);
  assert.deepEqual([panel.style.left, panel.style.top], ["0px", "0px"]);
  pointer(document, "pointerup", 0, 0);
  pointer(document, "pointermove", 300, 300);
  assert.deepEqual([panel.style.left, panel.style.top], ["0px", "0px"], "released");
});

test("equal symmetries: the list, its searches, loading, adding with its refusals, deleting, restoring", async () => {
  const page = await toolsPage();
  const { window, document } = page;
  window.TL_EQUAL_SYMMETRICS_DEFAULTS = [{ enabled: true, glyphs: ["A", "V", "A"] }, { enabled: true, glyphs: ["O", "T", "O"] },
    { enabled: true, glyphs: ["(", "A", ")"] }];
  page.state.equalSymmetricTriples = page.fn.freshEqualSymmetricTriples();
  page.state.equalSymmetricsEnabled = true;
  page.byId("kerning-tools-menu-button").click();
  page.click("show-equal-symmetrics");
  assert.equal(page.byId("equal-symmetrics").hidden, false);
  assert.equal(page.byId("kerning-tools-menu").hidden, true);
  const rows = () => [...document.querySelectorAll("#equal-symmetrics-list .equal-symmetrics-row")].map((row) =>
    (row.querySelector("input").checked ? "+" : "-") + row.querySelector(".equal-symmetrics-trio").textContent);
  assert.deepEqual(rows(), ["+A V A", "+O T O", "+( A )"]);
  assert.equal(document.querySelector(".equal-symmetrics-trio").title, "Load this trio into the fields below");
  const search = (position, text) => {
    const field = page.byId("equal-symmetrics-search-" + position);
    field.value = text;
    field.dispatchEvent(new window.Event("input"));
  };
  search("middle", " a ");
  assert.deepEqual(rows(), ["+( A )"]);
  search("middle", "");
  search("first", "o");
  assert.deepEqual(rows(), ["+O T O"]);
  search("first", "");

  // The switch.
  const toggle = page.byId("equal-symmetrics-enabled");
  page.savePending();
  toggle.checked = false;
  toggle.dispatchEvent(new window.Event("change"));
  assert.equal(page.state.equalSymmetricsEnabled, false);
  assert.ok(page.byId("equal-symmetrics-list").classList.contains("is-disabled"));
  assert.equal(page.savePending(), true);
  assert.equal(page.fn.equalSymmetricCounterpart("A", "V"), null);
  toggle.checked = true;
  toggle.dispatchEvent(new window.Event("change"));
  assert.ok(!page.byId("equal-symmetrics-list").classList.contains("is-disabled"));

  // Loading a trio by click and by key.
  const fields = [...page.byId("equal-symmetrics-add").querySelectorAll("input")];
  page.byId("equal-symmetrics-feedback").textContent = "old";
  document.querySelectorAll(".equal-symmetrics-trio")[1].click();
  assert.deepEqual(fields.map((f) => f.value), ["O", "T", "O"]);
  assert.equal(document.activeElement, fields[0]);
  assert.equal(page.byId("equal-symmetrics-feedback").textContent, "");
  document.querySelectorAll(".equal-symmetrics-trio")[2].dispatchEvent(new window.KeyboardEvent("keydown", { key: " ", bubbles: true }));
  assert.deepEqual(fields.map((f) => f.value), ["(", "A", ")"]);

  // Typing a character moves on, not after the last field.
  fields[0].focus();
  fields[0].dispatchEvent(new window.InputEvent("input", { inputType: "insertText", data: "H" }));
  assert.equal(document.activeElement, fields[1]);
  fields[2].focus();
  fields[2].dispatchEvent(new window.InputEvent("input", { inputType: "insertText", data: "H" }));
  assert.equal(document.activeElement, fields[2]);

  // Adding.
  const add = (first, middle, last) => {
    [first, middle, last].forEach((v, i) => { fields[i].value = v; });
    page.byId("equal-symmetrics-add").dispatchEvent(new window.Event("submit", { cancelable: true }));
    return page.byId("equal-symmetrics-feedback").textContent;
  };
  for (const [trio, sentence] of [[["A", "V", "B"], "The first and last glyph must be the same."], [["A", " ", "A"], "Enter the three glyphs."],
    [[" A", "V ", "A"], "This symmetric trio is already in the list."]]) {
    assert.equal(add(...trio), sentence, trio.join(" "));
    assert.equal(page.state.equalSymmetricTriples.length, 3);
  }
  page.savePending();
  assert.equal(add(" H ", "O", "H"), "");
  assert.deepEqual(rows(), ["+A V A", "+O T O", "+( A )", "+H O H"]);
  assert.deepEqual(fields.map((f) => f.value), ["", "", ""]);
  assert.equal(document.activeElement, fields[0]);
  assert.equal(page.savePending(), true);
  assert.deepEqual(plain(page.fn.equalSymmetricCounterpart("H", "O")), { left: "O", right: "H" });

  // Unchecking a trio, then deleting the unselected ones.
  const box = document.querySelectorAll("#equal-symmetrics-list input")[0];
  box.checked = false;
  box.dispatchEvent(new window.Event("change", { bubbles: true }));
  assert.equal(page.state.equalSymmetricTriples[0].enabled, false);
  assert.equal(page.savePending(), true);
  assert.equal(page.fn.equalSymmetricCounterpart("A", "V"), null);
  page.click("delete-unselected-symmetrics");
  assert.deepEqual(rows(), ["+O T O", "+( A )", "+H O H"]);
  assert.equal(page.savePending(), true);
  const saved = JSON.parse(window.localStorage.getItem(page.fn.kerningSessionKey()));
  assert.deepEqual(saved.equalSymmetricTriples.map((t) => t.glyphs.join(" ")), ["O T O", "( A )", "H O H"]);

  // The dialog's menu: focus, outside click, Escape, restore defaults.
  const trigger = page.byId("equal-symmetrics-menu-trigger");
  const menu = page.byId("equal-symmetrics-menu");
  trigger.click();
  assert.deepEqual([menu.hidden, trigger.getAttribute("aria-expanded"), document.activeElement.id], [false, "true", "restore-default-equal-symmetrics"]);
  document.body.click();
  assert.equal(menu.hidden, true);
  trigger.click();
  document.activeElement.dispatchEvent(new window.KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
  assert.deepEqual([menu.hidden, document.activeElement], [true, trigger]);
  trigger.click();
  page.click("restore-default-equal-symmetrics");
  assert.equal(menu.hidden, true);
  assert.deepEqual(rows(), ["+A V A", "+O T O", "+( A )"]);
  assert.equal(page.byId("equal-symmetrics-feedback").textContent, "Defaults restored.");
  assert.equal(page.savePending(), true);
  page.state.equalSymmetricTriples[0].enabled = false;
  assert.equal(window.TL_EQUAL_SYMMETRICS_DEFAULTS[0].enabled, true, "the defaults are copies");

  trigger.click();
  page.click("close-equal-symmetrics");
  assert.deepEqual([menu.hidden, page.byId("equal-symmetrics").hidden], [true, true]);
});
