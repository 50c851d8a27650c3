// The editor state, the glyph lookup, group member order and the per-font
// group stores, inside the real editor runtime.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { openEditor, plain, fixtureText } = require("./harness");

function glyph(name, fields = {}) {
  return { name, productionName: name, character: "", previewCharacter: "", unicode: null, left: "", right: "", ...fields };
}

// Sets the page's glyph data from records made here.
function useGlyphs(page, records) {
  page.state.glyphData = page.window.JSON.parse(JSON.stringify(records));
}

test("the state starts with the values the editor relies on", async () => {
  const page = await openEditor({
    commands: { load_pair_adjustments: [{ left: "A", right: "V", percent: 10, direction: "decrease", positiveKern: false }] }
  });
  const s = plain(page.state);
  assert.deepEqual(s.excludeFirstGroups, ["right:H", "right:u", "right:E", "right:l"]);
  assert.deepEqual(s.excludeSecondGroups, ["left:H", "left:l"]);
  assert.deepEqual(s.kernExcludeFirstGroups, ["right:H", "right:u"]);
  assert.deepEqual(s.kernExcludeSecondGroups, ["left:H", "left:l"]);
  assert.deepEqual(s.excludeUiSelection, { firstAvailable: "", firstSelected: "", secondAvailable: "", secondSelected: "" });
  assert.deepEqual(s.kerningSort, { key: "left", direction: 1 });
  assert.deepEqual(s.pairAdjustments, [{ left: "A", right: "V", percent: 10, direction: "decrease", positiveKern: false }]);
  assert.notEqual(page.state.pairAdjustments[0], page.window.TL_PAIR_ADJUSTMENTS_DATA[0], "entries are copies");
  assert.notEqual(page.state.excludeFirstGroups, page.scope("defaultExcludeFirstGroups"), "lists are copies of the defaults");
  const scalars = { upm: 1000, groupLeftKey: "kernLeft", groupRightKey: "kernRight", activeExcludeMode: "generator",
    selected: 0, sourceKerningLookupLength: 0, equalSymmetricsEnabled: true, activeMasterId: "",
    workingCopy: null, activeKerningPair: null, nextGroupColor: 0, defaultExcludeFiltersVersion: 5 };
  // (The start-up generation renders, which reads the empty record list
  // once: its lookup is built for 0 records.)
  for (const [key, value] of Object.entries(scalars)) {
    assert.deepEqual(key in s ? s[key] : page.scope(key), value, key);
  }
  assert.equal(page.scope("grid"), page.document.getElementById("pair-grid"));
  assert.equal(page.scope("root"), page.document.documentElement);
  assert.deepEqual(page.errors, []);
  assert.deepEqual(page.failures, []);
});

test("restored exclusion lists are kept only when saved under the current defaults", async () => {
  const page = await openEditor();
  const restored = page.fn.restoredExcludeGroups;
  const defaults = page.scope("defaultExcludeSecondGroups");
  const saved = page.window.JSON.parse('["left:O"]');
  assert.equal(restored(saved, defaults, 5), saved);
  assert.equal(restored(saved, defaults, 6), saved);
  for (const [list, version] of [[saved, 4], [saved, undefined], [saved, null], ["left:O", 5], [null, 5]]) {
    const result = restored(list, defaults, version);
    assert.deepEqual(plain(result), ["left:H", "left:l"]);
    assert.notEqual(result, defaults);
  }
});

test("equal-symmetric triples: packaged, built in, normalized", async () => {
  const packaged = JSON.stringify([{ enabled: false, glyphs: ["A", "M", "A"] }]);
  const page = await openEditor({ files: { "assets/equal-symmetrics.json": packaged } });
  assert.deepEqual(plain(page.state.equalSymmetricTriples), [{ glyphs: ["A", "M", "A"], enabled: true }]);
  page.window.TL_EQUAL_SYMMETRICS_DEFAULTS = [];
  assert.deepEqual(plain(page.fn.freshEqualSymmetricTriples()), [], "an empty packaged list gives no triples");
  delete page.window.TL_EQUAL_SYMMETRICS_DEFAULTS;
  const builtIn = plain(page.fn.freshEqualSymmetricTriples());
  assert.equal(builtIn.length, 27);
  assert.deepEqual(builtIn.slice(0, 2), [{ glyphs: ["A", "V", "A"], enabled: true }, { glyphs: ["A", "W", "A"], enabled: true }]);
  assert.deepEqual(builtIn.map((t) => t.glyphs.join(" ")).slice(16),
    ["O U O", "' A '", "M T M", "M V M", "M W M", "M Y M", "- V -", "- W -", "- Y -", "- X -", "T @ T"]);
  const normalized = page.fn.normalizedEqualSymmetricTriples(page.window.JSON.parse(JSON.stringify([
    { enabled: 0, glyphs: [" A ", "V", "A"] }, { enabled: false, glyphs: ["O", "T", "O"] }, { glyphs: ["A", "V"] },
    { glyphs: ["A", " ", "A"] }, { glyphs: ["A", 1, "A"] }, null, { enabled: "no", glyphs: ["o", "v", "o"] }
  ])));
  assert.deepEqual(plain(normalized), [{ glyphs: ["A", "V", "A"], enabled: true }, { glyphs: ["O", "T", "O"], enabled: false },
    { glyphs: ["o", "v", "o"], enabled: true }]);
  assert.equal(page.fn.normalizedEqualSymmetricTriples({}), null);
});

test("working-copy record keys carry the page user", async (t) => {
  for (const [email, id] of [["", 0], ["designer@example.com", null]]) {
    await t.test(email || "no account", async () => {
      const page = await openEditor({ commands: { current_account: { email } } });
      const user = page.window.TL_VANTORIN_CONFIG.currentUserId;
      if (id !== null) assert.equal(user, id);
      else assert.notEqual(user, 0);
      assert.equal(page.fn.currentWorkingRecordKey(), "current:" + user);
      assert.equal(page.fn.projectWorkingRecordKey("Font.glyphs"), "project:" + user + ":Font.glyphs");
    });
  }
});

test("glyph lookup: resolution order, first claim wins, no inherited keys", async (t) => {
  const page = await openEditor();
  useGlyphs(page, [
    glyph("A", { character: "A", unicode: 65, previewCharacter: "\u{F0000}" }),
    glyph("A.alt", { character: "A", previewCharacter: "B" }),
    glyph("B", { character: "B", unicode: 66, productionName: "uni0042" }),
    glyph("constructor", { character: "c", unicode: 99 }),
    glyph("toString", { productionName: "hasOwnProperty" }),
    glyph("uni0041", { character: "\uE000" }),
    glyph("smile", { character: "😀", unicode: 0x1F600 }),
    glyph("Abar", { productionName: "A", character: "Ā" })
  ]);
  const f = page.fn;
  const name = (g) => (g ? g.name : null);
  const cases = [
    ["A", "glyphForPairToken", "A"],
    ["\u{F0000}", "glyphForPairToken", "A"],
    ["B", "glyphForPairToken", "B", "a glyph named B wins over a preview character B"],
    ["uni0042", "glyphForPairToken", "B"],
    ["constructor", "glyphForPairToken", "constructor"],
    ["toString", "glyphForPairToken", "toString"],
    ["hasOwnProperty", "glyphForPairToken", "toString"],
    ["valueOf", "glyphForPairToken", null],
    ["__proto__", "glyphForPairToken", null],
    ["A.alt", "glyphForPairToken", "A.alt", "the second glyph with a character stays reachable by name"],
    ["uni0041", "glyphForEnteredName", "uni0041", "a glyph name uni0041 wins over code point 65"],
    ["u0041", "glyphForEnteredName", "A"],
    ["U0042", "glyphForEnteredName", "B"],
    ["uni41", "glyphForEnteredName", null],
    ["u41", "glyphForEnteredName", null],
    ["u1F600", "glyphForEnteredName", "smile"],
    ["uni1F600", "glyphForEnteredName", null],
    ["😀", "glyphForEnteredName", null, "typed names never match by character"],
    ["c", "glyphForEnteredName", null],
    ["", "glyphForPairToken", null]
  ];
  for (const [token, fn, expected, why] of cases) {
    await t.test(fn + " " + token, () => assert.equal(name(f[fn](token)), expected, why));
  }
  await t.test("cached by array identity and length", () => {
    const lookup = f.currentGlyphLookup();
    assert.equal(f.currentGlyphLookup(), lookup);
    page.state.glyphData[0].left = "A";
    assert.equal(f.currentGlyphLookup(), lookup, "a group change keeps the lookup");
    page.state.glyphData.push(page.window.JSON.parse('{"name":"Z","character":"Z","productionName":"Z"}'));
    assert.equal(name(f.glyphForPairToken("Z")), "Z");
    assert.notEqual(f.currentGlyphLookup(), lookup);
    const again = f.currentGlyphLookup();
    page.state.glyphData = page.state.glyphData.slice();
    assert.notEqual(f.currentGlyphLookup(), again);
    assert.equal(Object.getPrototypeOf(again.byName), null);
  });
  await t.test("typed uni0041 finds code point 65 without such a name", () => {
    page.state.glyphData = page.state.glyphData.filter((g) => g.name !== "uni0041");
    assert.equal(name(f.glyphForEnteredName("uni0041")), "A");
  });
});

test("contextual forms, visible tokens, right-to-left scripts and preview characters", async () => {
  const page = await openEditor();
  useGlyphs(page, [
    glyph("alef-ar", { character: "\u0627", unicode: 0x627 }),
    glyph("alef-ar.fina", { character: "\uE000" }),
    glyph("beh-ar.init"),
    glyph("A", { character: "A" }),
    glyph("A.sc", { previewCharacter: "\u{F0003}" }),
    glyph("x.MEDI", {})
  ]);
  const f = page.fn;
  const byName = (n) => page.state.glyphData.find((g) => g.name === n);
  assert.equal(f.baseGlyphForContextualForm(byName("alef-ar.fina")).name, "alef-ar");
  assert.equal(f.baseGlyphForContextualForm(byName("beh-ar.init")).name, "beh-ar.init", "no base glyph: itself");
  assert.equal(f.baseGlyphForContextualForm(byName("A.sc")).name, "A.sc");
  assert.equal(f.baseGlyphForContextualForm(null), null);
  const nameless = page.window.JSON.parse('{"character":"q"}');
  assert.equal(f.baseGlyphForContextualForm(nameless), nameless);
  assert.equal(f.visiblePairToken("alef-ar.fina"), "\uE000");
  assert.equal(f.visiblePairToken("beh-ar.init"), "beh-ar.init");
  assert.equal(f.visiblePairToken("A.sc"), "A.sc");
  assert.equal(f.visiblePairToken("zzz"), "zzz");
  assert.equal(f.pairTokenUsesRtlScript("alef-ar.fina"), true, "the base glyph's character decides");
  assert.equal(f.pairTokenUsesRtlScript("\u05D0"), true);
  assert.equal(f.pairTokenUsesRtlScript("\uFEFC"), true);
  assert.equal(f.pairTokenUsesRtlScript("\uFEFD"), false);
  assert.equal(f.pairTokenUsesRtlScript("A"), false);
  assert.equal(f.pairUsesRtlScript({ left: "A", right: "alef-ar" }), true);
  assert.equal(f.pairUsesRtlScript({ left: "A", right: "A.sc" }), false);
  assert.equal(f.glyphPreviewCharacter(byName("A.sc")), "\u{F0003}");
  assert.equal(f.glyphPreviewCharacter(byName("A")), "A");
  assert.equal(f.glyphPreviewCharacter(null), "");
  assert.deepEqual(plain(f.contextualKerningPair("a😀b", 0)), { left: "a", right: "😀" });
  assert.deepEqual(plain(f.contextualKerningPair("a😀b", 1)), { left: "😀", right: "b" });
  assert.equal(f.contextualKerningPair("a😀b", 2), null);
  assert.equal(f.contextualKerningPair("ab", -1), null);
});

test("group names and record tokens", async () => {
  const page = await openEditor();
  useGlyphs(page, [
    glyph("O", { left: "O", right: "O" }),
    glyph("Q", { character: "Q", left: "O", right: "Q" }),
    glyph("V", { character: "V", left: "V", right: "V" }),
    glyph("H", { character: "H" }),
    glyph("n", { character: "n", left: "n", right: "m" })
  ]);
  const f = page.fn;
  const names = [["  @MMK_L_A ", "A"], ["@MMK_R_@x", "x"], ["@A", "A"], ["@mmk_l_A", "mmk_l_A"], ["@@A", "@A"], [null, ""]];
  for (const [input, expected] of names) assert.equal(f.normalizedKerningGroupName(input), expected, String(input));
  const tokens = [
    ["@MMK_L_O", "left", "O"], ["@MMK_R_V", "left", "V"], ["n", "left", "m"], ["n", "right", "n"], ["H", "left", ""],
    ["missing", "right", ""]
  ];
  for (const [token, position, expected] of tokens) {
    assert.equal(f.kerningGroupForEntryToken(token, position), expected, token + " " + position);
  }
  const shown = [
    ["@MMK_R_O", "right", "Q", "the key glyph O has no character: the first member with one"],
    ["@MMK_L_V", "left", "V"],
    ["@MMK_L_m", "left", "n", "the group's first member on the right side"],
    ["@MMK_R_H", "right", "H", "a glyph named like the group, outside it"],
    ["@MMK_R_none", "right", "@MMK_R_none"],
    ["Q", "left", "Q"],
    ["O", "left", "O", "a plain token without character is itself"]
  ];
  for (const [token, position, expected, why] of shown) {
    assert.equal(f.displayTokenForKerningEntry(token, position), expected, why || token);
  }
});

test("group member order", async (t) => {
  const page = await openEditor();
  useGlyphs(page, ["C", "D", "G", "O", "Q"].map((n) => glyph(n, { left: "O" })));
  const f = page.fn;
  const order = (side, name, members) => plain(f.orderedGroupMembers(side, name, page.window.JSON.parse(JSON.stringify(members))));
  page.state.groupOrders = page.window.JSON.parse('{"left:O": ["Q", "O", "D"], "right:X": ["Q", "C"]}');
  const cases = [
    ["the worked case", "left", "O", ["C", "G", "O", "Q"], ["O", "Q", "C", "G"]],
    ["no saved order, key glyph first", "right", "O", ["C", "G", "O", "Q"], ["O", "C", "G", "Q"]],
    ["no key glyph", "right", "X", ["C", "G", "Q"], ["Q", "C", "G"]],
    ["the key glyph outside the group stays out", "left", "G", ["C", "Q"], ["C", "Q"]],
    ["constructor as a group", "left", "constructor", ["C"], ["C"]]
  ];
  for (const [name, side, group, members, expected] of cases) {
    await t.test(name, () => assert.deepEqual(order(side, group, members), expected));
  }
  await t.test("the group editor's name and its key glyph", () => {
    const field = page.document.getElementById("group-name");
    field.value = " @mmk_r_@O ";
    assert.equal(f.currentGroupName(), "O");
    page.state.groupMembers = page.window.JSON.parse('["C", "Q"]');
    assert.equal(f.enforceNamedKing(), "O");
    assert.deepEqual(plain(page.state.groupMembers), ["O", "C", "Q"]);
    field.value = "X";
    assert.equal(f.enforceNamedKing(), "");
    assert.deepEqual(plain(page.state.groupMembers), ["O", "C", "Q"]);
    field.value = "";
    assert.equal(f.namedGroupKing(""), null);
  });
});

test("group stores: per user and project, unreadable storage and JSON count as absent", async (t) => {
  const page = await openEditor();
  const f = page.fn;
  const w = page.window;
  useGlyphs(page, [glyph("A", { left: "A", right: "" }), glyph("B"), glyph("constructor", { right: "c" })]);
  await t.test("two projects with Font.otf keep their own groups", () => {
    page.state.sourceName = "Font.otf";
    w.TL_LOCAL_PROJECT_ID = "p1";
    f.persistBinaryGroupAssignments();
    page.state.groupOrders = { "left:A": ["A"] };
    f.persistGroupOrders();
    page.state.autoGeneratedGroupKeys = ["left\u0000A"];
    f.persistAutoGeneratedGroupKeys();
    assert.deepEqual(plain(f.loadBinaryGroupAssignments()), { A: { left: "A", right: "" }, constructor: { left: "", right: "c" } });
    w.TL_LOCAL_PROJECT_ID = "p2";
    assert.equal(f.loadBinaryGroupAssignments(), null);
    f.loadGroupOrders();
    assert.deepEqual(plain(page.state.groupOrders), {});
    assert.deepEqual(plain(page.state.autoGeneratedGroupKeys), []);
    w.TL_LOCAL_PROJECT_ID = "p1";
    f.loadGroupOrders();
    assert.deepEqual(plain(page.state.groupOrders), { "left:A": ["A"] });
    assert.deepEqual(plain(page.state.autoGeneratedGroupKeys), ["left\u0000A"]);
    const keys = Object.keys(w.localStorage).sort();
    assert.deepEqual(keys, ["orlimetAutoGeneratedGroups:0:local-project:p1:Font.otf",
      "orlimetBinaryGroups:0:local-project:p1:Font.otf", "orlimetGroupOrders:0:local-project:p1:Font.otf"]);
    delete w.TL_LOCAL_PROJECT_ID;
    f.persistGroupOrders();
    assert.ok(w.localStorage.getItem("orlimetGroupOrders:0:Font.otf"));
  });
  await t.test("only compiled fonts keep binary groups; nothing without a source name", () => {
    page.state.sourceName = "Font.glyphs";
    f.persistBinaryGroupAssignments();
    assert.equal(w.localStorage.getItem("orlimetBinaryGroups:0:Font.glyphs"), null);
    assert.equal(f.loadBinaryGroupAssignments(), null);
    page.state.sourceName = "";
    const before = w.localStorage.length;
    f.persistGroupOrders();
    f.persistAutoGeneratedGroupKeys();
    assert.equal(w.localStorage.length, before);
    page.state.groupOrders = { x: [] };
    f.loadGroupOrders();
    assert.deepEqual(plain(page.state.groupOrders), {});
  });
  await t.test("bad JSON and wrong shapes", () => {
    page.state.sourceName = "Bad.TTF";
    const cases = [["{", "{", null], ["[1]", "[1, \"k\", null]", null], ["{\"a\": 1}", "{}", []]];
    for (const [orders, keys, binary] of cases) {
      w.localStorage.setItem("orlimetGroupOrders:0:Bad.TTF", orders);
      w.localStorage.setItem("orlimetAutoGeneratedGroups:0:Bad.TTF", keys);
      w.localStorage.setItem("orlimetBinaryGroups:0:Bad.TTF", binary === null ? "[]" : "nope");
      f.loadGroupOrders();
      assert.deepEqual(plain(page.state.groupOrders), orders.startsWith("{\"") ? { a: 1 } : {});
      assert.deepEqual(plain(page.state.autoGeneratedGroupKeys), keys.startsWith("[1") ? ["k"] : []);
      assert.equal(f.loadBinaryGroupAssignments(), null);
    }
  });
  await t.test("a throwing storage reads as empty and skips writes", () => {
    page.state.sourceName = "Font.otf";
    const proto = w.Storage.prototype;
    const saved = { getItem: proto.getItem, setItem: proto.setItem };
    proto.getItem = () => { throw new w.DOMException("denied", "SecurityError"); };
    proto.setItem = () => { throw new w.DOMException("full", "QuotaExceededError"); };
    try {
      page.state.groupOrders = { "left:A": ["A"] };
      f.persistGroupOrders();
      f.persistBinaryGroupAssignments();
      f.rememberCurrentGroupOrder();
      f.loadGroupOrders();
      assert.deepEqual(plain(page.state.groupOrders), {});
      assert.equal(f.loadBinaryGroupAssignments(), null);
    } finally {
      Object.assign(proto, saved);
    }
  });
  await t.test("remembering the edited group's order", () => {
    page.state.sourceName = "Font.otf";
    page.document.getElementById("group-name").value = "A";
    page.state.groupMembers = ["B", "constructor"];
    f.rememberCurrentGroupOrder();
    assert.deepEqual(plain(page.state.groupOrders["left:A"]), ["A", "B", "constructor"]);
    assert.deepEqual(JSON.parse(w.localStorage.getItem("orlimetGroupOrders:0:Font.otf"))["left:A"], ["A", "B", "constructor"]);
  });
});

test("ensureGlyphData: parsed on demand, its failures in the designer's words", async (t) => {
  const text = fixtureText("GlyphsUnitTestSans.glyphs");
  const cases = [
    { name: "no working copy", source: "Font.glyphs", file: null, error: "Load a .glyphs working file first" },
    { name: "not a Glyphs source", source: "Font.otf", file: "x", error: "Load a .glyphs working file first" },
    { name: "an empty working copy that cannot be recovered", source: "My Font/ä.glyphs", file: "",
      error: "The working copy is empty. Load the original .glyphs file again.", fetched: "/My%20Font/%C3%A4.glyphs",
      summary: "Recovering My Font/ä.glyphs from the project…" },
    { name: "a recovery answered 404", source: "Font.glyphs", file: "{\n}", files: { "Font.glyphs": { status: 404 } },
      error: "The working copy is empty. Load the original .glyphs file again.", fetched: "/Font.glyphs" },
    { name: "a recovered file without glyphs", source: "Font.glyphs", file: "", files: { "Font.glyphs": "{\n}" },
      error: "The recovered file contains no glyph records.", fetched: "/Font.glyphs" },
    // Once read, the glyph browser shows the glyphs and replaces the
    // "Reading glyphs from the local working copy…" line.
    { name: "a working copy with glyphs", source: "Font.glyphs", file: text, glyphs: 12,
      summary: "12 glyphs · 4 LSB assignments · 4 RSB assignments" }
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const page = await openEditor({ files: c.files });
      const w = page.window;
      page.state.sourceName = c.source;
      page.state.workingCopy = c.file === null ? null : new w.File([c.file], c.source);
      const result = page.fn.ensureGlyphData();
      if (c.error) {
        await assert.rejects(result, (error) => error.message === c.error);
      } else {
        assert.equal((await result).length, c.glyphs);
        assert.equal(page.state.glyphsText, text);
        assert.equal(page.state.glyphData.length, c.glyphs);
        assert.deepEqual(plain(page.state.featureTags), plain(page.fn.glyphsFeatureTags(text)).sort());
        assert.deepEqual(plain(page.state.featureSubstitutions), plain(page.fn.glyphsFeatureSubstitutions(text)));
      }
      if (c.summary) assert.equal(page.document.getElementById("group-summary").textContent, c.summary);
      const fetched = page.fetches.filter((f) => f.url !== "assets/equal-symmetrics.json" && f.url !== "assets/test-words.json");
      assert.deepEqual(fetched.map((f) => f.url), c.fetched ? [c.fetched] : []);
      if (c.fetched) assert.equal(fetched[0].init.cache, "no-store");
    });
  }
  await t.test("records already read are answered as they are", async () => {
    const page = await openEditor();
    page.state.sourceName = "Font.ufo.zip";
    useGlyphs(page, [glyph("A")]);
    const records = page.state.glyphData;
    assert.equal(await page.fn.ensureGlyphData(), records);
  });
});
