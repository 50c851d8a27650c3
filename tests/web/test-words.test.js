// Test words and My pairs inside the real runtime on editor.html: slash
// notation, the built-in sets as the preview shows them, the two dialogs, the
// set menu, and the My pairs library with its page mirror and native file.
"use strict";

const fs = require("node:fs");
const path = require("node:path");
const test = require("node:test");
const assert = require("node:assert/strict");
const { openEditor, plain, until, WEB } = require("./harness");

const TEST_WORDS = fs.readFileSync(path.join(WEB, "assets", "test-words.json"), "utf8");
const NUL = "\u0000";
const classKey = (l, r) => "equivalent" + NUL + "@R:" + l + NUL + "@L:" + r;
const MIRROR = "orlimetMyPairsLibrary:local";

function glyph(name, character, left = "", right = "") {
  return { name, productionName: name, character, previewCharacter: "", unicode: character ? character.codePointAt(0) : null,
    left, right };
}

// Every character of the built-in sets a glyph, so that no set loses words.
function glyphsOfSets() {
  const seen = new Map([["A", glyph("A", "A", "A", "A")], ["V", glyph("V", "V", "V", "V")]]);
  for (const text of Object.values(JSON.parse(TEST_WORDS))) {
    for (const ch of text) if (!/\s|\//.test(ch) && !seen.has(ch)) seen.set(ch, glyph("g" + ch.codePointAt(0).toString(16), ch));
  }
  seen.set("xyz-name", glyph("x.alt", ""));
  return [...seen.values()];
}

async function wordsPage(options = {}) {
  const alerts = [];
  const page = await openEditor({
    ...options,
    files: { "assets/test-words.json": TEST_WORDS, ...options.files },
  });
  // The page's own dialog takes window.alert over; the tests read the texts.
  page.window.alert = (text) => alerts.push(String(text));
  page.alerts = alerts;
  page.use = (fields = {}) => {
    const data = { glyphData: glyphsOfSets(), values: {}, exceptions: {}, exceptionValues: {}, sourceKerning: [],
      knownKernPairs: [], hiddenPairs: {}, upm: 1000, ...fields };
    for (const [key, value] of Object.entries(data)) page.state[key] = page.window.JSON.parse(JSON.stringify(value));
  };
  page.byId = (id) => page.document.getElementById(id);
  page.menu = () => [...page.byId("test-words-select").options].map((o) => [o.value, o.textContent]);
  await until(() => page.scope("testWordMenuFilled") === true, "the set menu filled");
  return page;
}

test("slash notation becomes text", async () => {
  const page = await wordsPage();
  page.use({ glyphData: [glyph("A", "A"), glyph("V", "V"), glyph("T", "T"), glyph("o", "o"), glyph("slash", "/"),
    glyph("Aacute", "Á")] });
  const cases = [
    ["/A/V/space/T/o", "AV To"],
    ["/A/xyz/V", "AV"],
    ["/A/x/V", "AxV"],
    ["/A\\/V", "AV"],
    ["/Aacute/slash/A", "Á/A"],
    ["/A/V\r\n\r\n/T/o\n/o", "AV\n\nTo\no"],
    ["no slashes at all", "no slashes at all"]
  ];
  for (const [raw, expected] of cases) assert.equal(page.fn.testWordsTextToUnicode(raw, false), expected, raw);
  assert.equal(page.fn.testWordsTextToUnicode("/A/V", true), "/A/V");
});

test("the built-in sets as the preview shows them", async () => {
  const page = await wordsPage();
  page.use();
  assert.deepEqual(page.menu()[0], ["Orvane Tessolume Kern List", "Orvane Tessolume Kern List"]);
  assert.deepEqual(page.menu().at(-1), ["My pairs", "My pairs"]);
  assert.equal(page.menu().length, 16);
  assert.equal(page.byId("test-words-select").value, "Orvane Tessolume Kern List");

  page.byId("test-words-select").value = "Total Kern Punctuation Upper";
  page.byId("apply-test-words").click();
  assert.ok(page.state.pairs.some((s) => s.beforeText + s.afterText === "H/H"), "the slashes stay characters");
  assert.ok(page.state.pairs.every((s) => s.testWordSet === "Total Kern Punctuation Upper"));

  page.fn.applyTestWordSet("Greek Test");
  assert.equal(page.state.pairs.length, 1);
  const flow = page.state.pairs[0];
  assert.equal(flow.singleSpaceFlow, true);
  assert.doesNotMatch(flow.beforeText + flow.afterText, /\s\s|\n/);
  assert.equal(page.byId("pair-grid").querySelectorAll(".pair").length, 1);

  page.byId("workspace").classList.add("editing");
  page.fn.applyTestWordSet("Orvane Tessolume Kern List");
  assert.equal(page.byId("workspace").classList.contains("editing"), false);
  const samples = plain(page.state.pairs);
  assert.deepEqual(samples[0], { left: "U", right: "p", beforeText: "U", afterText: "pper", testWordSet: "Orvane Tessolume Kern List" });
  assert.equal(samples[2].lineBreaksBefore, 1, "the first word of the second line");
  assert.ok(samples.some((s) => s.lineBreaksBefore === 2), "a blank line between sections");
  assert.ok(samples.at(-1).lineBreaksAfter === undefined || samples.at(-1).lineBreaksAfter > 0);
  const grid = page.byId("pair-grid");
  assert.match(grid.textContent, /^Upper +case\nAVAST +WAVY/);
  assert.equal(page.state.selected, 0);

  page.fn.applyTestWordSet("no such set");
  assert.equal(page.state.pairs.length, samples.length, "an unknown name does nothing");
  assert.deepEqual(page.alerts, []);
});

test("alerts and the all-kerned message", async () => {
  const page = await wordsPage();
  page.fn.applyTestWordSet("Symetric Trios");
  assert.deepEqual(page.alerts, ["Load a font before inserting test words."]);

  page.use({ glyphData: [glyph("A", "A", "A", "A"), glyph("V", "V", "V", "V")] });
  page.state.testWordCollections.Mine = "/x.alt/y.alt";
  page.fn.applyTestWordSet("Mine");
  page.state.testWordCollections["Greek Test"] = " \n ";
  page.fn.applyTestWordSet("Greek Test");
  assert.equal(page.alerts.at(-1), "No glyphs from this test set are available in the loaded font.");
  assert.equal(page.alerts.length, 3);

  page.state.testWordCollections.Kerned = "AV VA";
  page.state.values[classKey("A", "V")] = -50;
  page.state.values[classKey("V", "A")] = -40;
  page.byId("hide-kerned-pairs").checked = true;
  page.fn.applyTestWordSet("Kerned");
  assert.equal(page.state.pairs.length, 0);
  assert.equal(page.byId("pair-grid").textContent,
    "All test words already have kerning and are hidden by \u201cHide kerned pairs\u201d.");
  delete page.state.values[classKey("V", "A")];
  page.fn.applyTestWordSet("Kerned");
  assert.deepEqual(plain(page.state.pairs).map((s) => s.left + s.right), ["VA"]);
  assert.equal(page.state.emptyMessage, "");
});

test("the designer's sets, the built-in refusal and hiding a built-in set", async () => {
  const page = await wordsPage({ storage: { orlimetTestWordsLibrary: "{broken" } });
  page.use();
  const byId = page.byId;
  byId("open-add-test-words").click();
  assert.equal(byId("test-words-title").textContent, "Add Test words");
  byId("test-words-name").value = "Diacritics";
  byId("test-words-text").value = "AV";
  byId("save-test-words").click();
  assert.deepEqual(page.alerts, ["Built-in test sets cannot be edited or replaced."]);
  assert.ok(byId("test-words-overlay").classList.contains("open"));

  byId("test-words-name").value = "  Mine  ";
  byId("test-words-text").value = "";
  byId("save-test-words").click();
  assert.equal(page.alerts.at(-1), "Enter a set name and its test text.");
  byId("test-words-text").value = "AVA VAV";
  byId("save-test-words").click();
  assert.equal(byId("test-words-overlay").classList.contains("open"), false);
  assert.deepEqual(JSON.parse(page.window.localStorage.getItem("orlimetTestWordsLibrary")), { Mine: "AVA VAV" });
  assert.equal(byId("test-words-select").value, "Mine");

  // Edited under a new name: the old one is gone from the library and the menu.
  byId("open-manage-test-words").click();
  const rows = [...byId("test-words-manager-list").children];
  assert.deepEqual(rows.slice(-2).map((r) => r.querySelector(".test-words-manager-name").textContent), ["Mine \u00b7 User", "My pairs \u00b7 Library"]);
  assert.equal(rows[0].querySelector(".test-words-edit").hidden, true);
  rows.at(-2).querySelector(".test-words-edit").click();
  assert.equal(byId("test-words-title").textContent, "Edit Test words");
  assert.equal(byId("delete-test-words").hidden, false);
  byId("test-words-name").value = "Ours";
  byId("save-test-words").click();
  assert.deepEqual(JSON.parse(page.window.localStorage.getItem("orlimetTestWordsLibrary")), { Ours: "AVA VAV" });
  assert.equal(page.menu().some(([value]) => value === "Mine"), false);

  // Hiding the chosen built-in set chooses the default.
  byId("test-words-select").value = "Collision pairs";
  byId("open-manage-test-words").click();
  const collision = [...byId("test-words-manager-list").children].find((r) => r.getAttribute("data-test-words-set") === "Collision pairs");
  const eye = collision.querySelector(".test-words-visibility");
  assert.equal(eye.getAttribute("aria-pressed"), "true");
  eye.click();
  assert.equal(page.menu().some(([value]) => value === "Collision pairs"), false);
  assert.equal(byId("test-words-select").value, "Orvane Tessolume Kern List");
  assert.deepEqual(JSON.parse(page.window.localStorage.getItem("orlimetHiddenDefaultTestWords:local")), { "Collision pairs": true });
  const again = [...byId("test-words-manager-list").children].find((r) => r.getAttribute("data-test-words-set") === "Collision pairs");
  assert.equal(again.querySelector(".test-words-visibility img").getAttribute("src"), "assets/hide-list.svg");
  page.document.dispatchEvent(new page.window.KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
  assert.equal(byId("manage-test-words-overlay").classList.contains("open"), false);
});

test("a failed fetch leaves the designer's sets alone", async () => {
  const page = await wordsPage({ files: { "assets/test-words.json": null },
    storage: { orlimetTestWordsLibrary: JSON.stringify({ Mine: "AV", Bad: 3 }) } });
  assert.deepEqual(page.menu(), [["Mine", "Mine"], ["My pairs", "My pairs"]]);
  const fetched = page.fetches.find((f) => f.url === "assets/test-words.json");
  assert.equal(fetched.init.cache, "no-store");
});

test("My pairs: identity, adding twice, applying and editing as text", async () => {
  const page = await wordsPage();
  page.use();
  const sample = { left: "A", right: "V", beforeText: "HHA", afterText: "VHH", text: "HHAVHH", value: -50, testWordSet: "X" };
  page.state.pairs = [sample, { ...sample, kernValue: 12, autokernValue: 3, exceptionValue: 1, kerningValue: 2, testWordSet: "Y" },
    { left: "V", right: "A", beforeText: "V", afterText: "A" }];
  page.fn.render();
  assert.equal(page.fn.myPairIdentity(page.state.pairs[0]), page.fn.myPairIdentity(page.state.pairs[1]));
  assert.notEqual(page.fn.myPairIdentity(page.state.pairs[0]), page.fn.myPairIdentity({ ...sample, lineBreaksBefore: 1 }));
  assert.equal(page.fn.reusableMyPair({ left: 1, right: "x" }), null);

  const button = page.byId("add-current-pairs");
  assert.equal(await page.fn.addCurrentPairsToMyPairs(), 2);
  assert.equal(button.textContent, "2 blocks added");
  assert.deepEqual(JSON.parse(page.window.localStorage.getItem(MIRROR)), [
    { left: "A", right: "V", beforeText: "HHA", afterText: "VHH", text: "HHAVHH", freeText: true },
    { left: "V", right: "A", beforeText: "V", afterText: "A" }]);
  assert.equal(page.byId("test-words-select").value, "My pairs");
  assert.equal(page.menu().at(-1)[1], "My pairs (2)");
  assert.equal(await page.fn.addCurrentPairsToMyPairs(), 0);
  assert.equal(button.textContent, "Already in my pairs");
  await new Promise((resolve) => setTimeout(resolve, 1700));
  assert.equal(button.textContent, "Add current in my pairs");

  page.state.pairs = [];
  page.byId("apply-test-words").click();
  await until(() => page.state.pairs.length === 2, "My pairs shown");
  assert.equal(page.fn.myPairsEditorText(), "HHAVHH\nVA");

  page.fn.setTestWordsOpen(true, { name: "My pairs", myPairs: true, text: page.fn.myPairsEditorText() });
  assert.equal(page.byId("test-words-name").disabled, true);
  assert.equal(page.byId("delete-test-words").hidden, true);
  page.byId("test-words-text").value = "/A/V/space/T/o/space/A/V";
  page.byId("save-test-words").click();
  assert.deepEqual(plain(page.state.myPairs), [{ left: "A", right: "V", beforeText: "A", afterText: "V", text: "AV", freeText: true },
    { left: "T", right: "o", beforeText: "T", afterText: "o", text: "To", freeText: true }]);
  await page.fn.applyMyPairs();
  assert.match(page.byId("pair-grid").textContent, /^AV +To$/, "typed words are shown as typed");

  page.state.myPairs = [];
  page.window.localStorage.setItem(MIRROR, "[]");
  await page.fn.applyMyPairs();
  assert.equal(page.alerts.at(-1), "My pairs is empty. Generate pairs and use Add current in my pairs first.");
  page.state.pairs = [];
  page.fn.render();
  await page.fn.addCurrentPairsToMyPairs();
  assert.equal(page.alerts.at(-1), "Generate or display some pairs before adding them to My pairs.");
});

test("My pairs with the native file", async (t) => {
  const mirror = JSON.stringify([{ left: "A", right: "V", beforeText: "A", afterText: "V", value: 4 }, { left: "A", right: "V", beforeText: "A", afterText: "V" }]);
  const cases = [
    { name: "no file: the mirror is saved once", file: null, library: ["AV"], saves: 1 },
    { name: "the file decides", file: [{ left: "T", right: "o", beforeText: "T", afterText: "o" }], library: ["To"], saves: 0 },
    { name: "a failed load keeps the mirror", file: new Error("The My Pairs library could not be read."), library: ["AV"], saves: 0 }
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const saves = [];
      let loads = 0;
      const page = await wordsPage({ storage: { [MIRROR]: mirror } });
      page.window.TL_LOAD_MY_PAIRS = () => {
        loads++;
        return c.file instanceof Error ? Promise.reject(c.file.message) : new Promise((resolve) => setTimeout(() => resolve(c.file), 20));
      };
      page.window.TL_SAVE_MY_PAIRS = (pairs) => { saves.push(plain(pairs)); return Promise.resolve(null); };
      const first = page.fn.loadMyPairsLibrary();
      assert.equal(page.fn.loadMyPairsLibrary(), first, "one pending load");
      await first;
      assert.equal(loads, 1);
      assert.deepEqual(plain(page.state.myPairs).map((p) => p.beforeText + p.afterText), c.library);
      assert.equal(saves.length, c.saves);
      if (c.saves) assert.deepEqual(saves[0], [{ left: "A", right: "V", beforeText: "A", afterText: "V" }]);
      const stored = JSON.parse(page.window.localStorage.getItem(MIRROR)).map((p) => p.beforeText + p.afterText);
      assert.deepEqual(stored, c.file instanceof Array ? c.library : ["AV", "AV"]);
      assert.equal(page.menu().at(-1)[1], "My pairs (1)");
    });
  }
});

test("the update event reloads the library; without a native loader the storage event does", async () => {
  const page = await wordsPage();
  assert.equal(typeof page.window.TL_LOAD_MY_PAIRS, "function", "the font bridge offers the native loader");
  delete page.window.TL_LOAD_MY_PAIRS;
  page.window.localStorage.setItem(MIRROR, JSON.stringify([{ left: "A", right: "V" }]));
  page.window.dispatchEvent(new page.window.StorageEvent("storage", { key: MIRROR }));
  await until(() => page.state.myPairs.length === 1, "the mirror read after a storage event");
  page.window.TL_LOAD_MY_PAIRS = () => Promise.resolve([{ left: "T", right: "o" }, { left: "V", right: "A" }]);
  page.window.dispatchEvent(new page.window.StorageEvent("storage", { key: MIRROR }));
  await new Promise((resolve) => setTimeout(resolve, 30));
  assert.equal(page.state.myPairs.length, 1, "with a native loader only the update event counts");
  page.window.dispatchEvent(new page.window.CustomEvent("tl-my-pairs-updated"));
  await until(() => page.state.myPairs.length === 2, "the file read after the update event");
});

test("restoring an older session moves its My pairs into the library", async () => {
  const page = await wordsPage({ storage: { [MIRROR]: JSON.stringify([{ left: "A", right: "V", beforeText: "A", afterText: "V" }]) } });
  page.use();
  const saves = [];
  page.window.TL_SAVE_MY_PAIRS = (pairs) => { saves.push(plain(pairs)); return Promise.resolve(null); };
  await page.fn.loadMyPairsLibrary();
  page.state.sourceName = "Font.glyphs";
  const session = { pairs: [{ left: "H", right: "H", beforeText: "H", afterText: "H" }], savedKernPairs: [], knownKernPairs: [],
    myPairs: [{ left: "A", right: "V", beforeText: "A", afterText: "V", value: 3 }, { left: "T", right: "o", beforeText: "T", afterText: "o" }],
    sourceKerning: [], values: {}, exceptions: {}, exceptionValues: {} };
  assert.equal(page.fn.restoreKerningSession({ serialized: JSON.stringify(session), restoreMaster: false }), true);
  await new Promise((resolve) => setTimeout(resolve, 0));
  assert.deepEqual(plain(page.state.myPairs).map((p) => p.left + p.right), ["AV", "To"]);
  assert.equal(saves.length, 1);
  assert.deepEqual(JSON.parse(page.window.localStorage.getItem(MIRROR)).map((p) => p.left + p.right), ["AV", "To"]);
  assert.equal(page.menu().at(-1)[1], "My pairs (2)");
});

test("through the font bridge: a null load sends the mirror as save_my_pairs once", async () => {
  const entry = { left: "A", right: "V", beforeText: "A", afterText: "V" };
  const page = await wordsPage({ storage: { [MIRROR]: JSON.stringify([entry]) },
    commands: { load_my_pairs: null, save_my_pairs: null } });
  await page.fn.loadMyPairsLibrary();
  const saves = page.calls.filter((call) => call.name === "save_my_pairs");
  assert.equal(saves.length, 1);
  assert.deepEqual(JSON.parse(saves[0].args.pairsJson), [entry]);
  assert.ok(page.calls.some((call) => call.name === "load_my_pairs" && call.args === undefined));
});

test("a test-word set added to My pairs shows the same words again", async () => {
  const page = await wordsPage();
  page.use();
  page.fn.applyTestWordSet("Symetric Trios");
  const shown = page.byId("pair-grid").textContent;
  assert.equal(await page.fn.addCurrentPairsToMyPairs() > 10, true);
  page.byId("prepend").value = "nn";
  page.byId("append").value = "nn";
  page.state.pairs = [];
  await page.fn.applyMyPairs();
  assert.equal(page.byId("pair-grid").textContent, shown, "not redrawn inside the generator's context");
});
