// The pair context menu, the glyph menu, both inspectors and the workspace
// chrome inside the real runtime on editor.html.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { openEditor, plain } = require("./harness");

const NUL = "\u0000";
const classKey = (l, r) => "equivalent" + NUL + "@R:" + l + NUL + "@L:" + r;

function glyph(name, character, left = "", right = "", extra = {}) {
  return { name, productionName: name, character, previewCharacter: "", unicode: character ? character.codePointAt(0) : null,
    left, right, ...extra };
}

// A and its accented forms share the right-side group "A_2"; n and v have
// their own groups; "e.alt" and "Q" have none.
const GLYPHS = [glyph("H", "H", "H", "H"), glyph("A", "A", "A", "A_2"), glyph("Agrave", "À", "A", "A_2"),
  glyph("Aacute", "Á", "A", "A_2"), glyph("A.alt", "", "A", "A_2"), glyph("V", "V", "V", "V"), glyph("n", "n", "n", "n"),
  glyph("v", "v", "vee", "vee"), glyph("e", "e", "", ""), glyph("e.alt", "", "", ""), glyph("o", "o", "", "e"),
  glyph("Q", "Q", "", ""), glyph("a", "a", "a", "a"), glyph("a.sc", "", "a.sc", "a.sc"), glyph("T", "T", "T", "T"),
  glyph("x", "x", "", "")];

function sample(beforeText, afterText) {
  return { left: Array.from(beforeText).at(-1), right: Array.from(afterText)[0], beforeText, afterText,
    text: beforeText + afterText };
}

async function menuPage(options = {}) {
  const page = await openEditor(options);
  page.byId = (id) => page.document.getElementById(id);
  page.show = (pairs, fields = {}) => {
    const data = { glyphData: GLYPHS, values: {}, exceptions: {}, exceptionValues: {}, sourceKerning: [], knownKernPairs: [],
      hiddenPairs: {}, selected: 0, activeKerningPair: null, equalSymmetricTriples: [], upm: 1000, pairs, ...fields };
    for (const [key, value] of Object.entries(data)) page.state[key] = page.window.JSON.parse(JSON.stringify(value));
    page.fn.render();
  };
  page.sampleElement = (index) => page.byId("pair-grid").querySelector('.pair[data-index="' + index + '"]');
  // A right click as WebKit sends it: the button press, then "contextmenu".
  page.rightClick = (target, x = 40, y = 50) => {
    const init = { bubbles: true, cancelable: true, button: 2, clientX: x, clientY: y };
    target.dispatchEvent(new page.window.MouseEvent("mousedown", init));
    const event = new page.window.MouseEvent("contextmenu", init);
    target.dispatchEvent(event);
    return event;
  };
  page.sideButton = (action, side) => page.byId("pair-context-menu")
    .querySelector('[data-context-group-action="' + action + '"][data-context-group-side="' + side + '"]');
  page.contextPair = () => plain(page.scope("contextPair"));
  return page;
}

test("the group of a side", async () => {
  const page = await menuPage();
  page.show([sample("HHA", "VHH")]);
  const cases = [
    ["A before the gap: its right-side group", { left: "A", right: "V" }, "left", { name: "A_2", side: "right" }],
    ["v after the gap: its left-side group", { left: "n", right: "v" }, "right", { name: "vee", side: "left" }],
    ["o after the gap has only a right-side group", { left: "n", right: "o" }, "right", { name: "e", side: "right" }],
    ["e is used as a group name by o", { left: "e", right: "n" }, "left", { name: "e", side: "right" }],
    ["e.alt: its name without the suffix is used", { left: "e.alt", right: "n" }, "left", { name: "e", side: "right" }],
    ["Q: no glyph uses it, its own name", { left: "n", right: "Q" }, "right", { name: "Q", side: "left" }],
    ["a token that is no glyph", { left: "n", right: "%" }, "right", { name: "", side: "left" }]
  ];
  for (const [name, pair, side, expected] of cases) assert.deepEqual(plain(page.fn.contextGroupInfo(pair, side)), expected, name);
  page.state.featureSubstitutions = { smcp: { a: "a.sc" } };
  page.state.selectedFeature = "smcp";
  assert.deepEqual(plain(page.fn.contextGroupInfo({ left: "a", right: "n" }, "left")), { name: "a.sc", side: "right" },
    "a feature substitute is read alone");
});

test("display characters of substitutes and suffixed glyphs", async () => {
  const page = await menuPage();
  page.show([]);
  const byName = (name) => page.scope("currentGlyphLookup().byName")[name];
  assert.equal(page.fn.contextMenuDisplayCharacter(byName("a.sc"), ""), "a", "a.sc shows a");
  assert.equal(page.fn.contextMenuDisplayCharacter(byName("A.alt"), ""), "A");
  page.state.featureSubstitutions = { ss01: { x: "e.alt" } };
  page.state.selectedFeature = "ss01";
  assert.equal(page.fn.contextMenuBaseGlyph(byName("e.alt")).name, "x", "the glyph the feature substitutes");
  assert.equal(page.fn.contextMenuDisplayCharacter(byName("e.alt"), ""), "x");
  assert.equal(page.fn.contextMenuDisplayCharacter(null, "Q"), "Q", "the fallback token");
  assert.equal(page.fn.contextMenuDisplayCharacter(null, "%"), "");
});

test("the menu on a sample and expanding a group into the preview", async () => {
  const page = await menuPage();
  page.show([sample("HHA", "VHH"), sample("HHn", "oHH"), sample("HHÀ", "VHH")],
    { values: { [classKey("A_2", "V")]: -67 } });
  page.byId("glyph-context-menu").classList.add("open");
  const event = page.rightClick(page.sampleElement(0).querySelector(".pair-before"), 5000, 5000);
  assert.equal(event.defaultPrevented, true);
  const menu = page.byId("pair-context-menu");
  assert.ok(menu.classList.contains("open"));
  assert.equal(page.byId("glyph-context-menu").classList.contains("open"), false, "the menus close each other");
  assert.deepEqual(page.contextPair(), { left: "A", right: "V", index: 0, clickedSide: "left", groupSide: "right",
    groupPairPosition: "left", groupName: "A_2" });
  assert.equal(menu.style.left, (page.window.innerWidth - 250) + "px");
  assert.equal(menu.style.top, (page.window.innerHeight - 190) + "px");
  assert.equal(page.document.activeElement, page.byId("make-pair-exception"));
  assert.equal(page.byId("make-pair-exception").querySelector(".context-menu-label").textContent, "Make exception");
  assert.equal(page.byId("delete-context-kern-value").disabled, false);
  assert.equal(page.byId("inspect-context-glyph").disabled, false);
  const left = page.sideButton("view-pair-group-members", "left");
  assert.equal(left.textContent, "a");
  assert.equal(left.title, "Character before the cursor: A");
  assert.equal(page.sideButton("view-pair-group-members", "right").title, "Character after the cursor: V");

  // A click on the item itself, without a side button, does nothing.
  page.byId("view-pair-group-members").click();
  assert.equal(page.state.pairs.length, 3);
  left.click();
  assert.deepEqual(plain(page.state.pairs).map((p) => p.left + "/" + p.right), ["A/V", "Á/V", "n/o", "À/V"],
    "the members before V after the sample, A/V and À/V already shown");
  assert.equal(page.state.pairs[1].text, "HHÁVHH");
  assert.equal(menu.classList.contains("open"), false);
  assert.equal(page.contextPair(), null);

  // An unkerned pair: no deleting; on A/V deleting its class value reads 0.
  page.rightClick(page.sampleElement(2).querySelector(".pair-after"));
  assert.equal(page.contextPair().clickedSide, "right");
  assert.equal(page.byId("delete-context-kern-value").disabled, true);
  page.rightClick(page.sampleElement(0).querySelector(".pair-after"));
  page.byId("delete-context-kern-value").click();
  assert.equal(page.fn.kernValueFor("A", "V"), 0);
  assert.deepEqual(plain(page.state.values), {});

  // The exception item toggles the pair's exception and closes the menu.
  page.rightClick(page.sampleElement(0).querySelector(".pair-after"));
  page.byId("make-pair-exception").click();
  assert.equal(page.fn.pairIsException("A", "V"), true);
  page.rightClick(page.sampleElement(0).querySelector(".pair-after"));
  assert.equal(page.byId("make-pair-exception").querySelector(".context-menu-label").textContent, "Delete exception");
  page.document.body.click();
  assert.equal(menu.classList.contains("open"), false, "a click outside closes the menu");
});

test("with a caret in the sample the menu acts on the pair at the caret", async () => {
  const page = await menuPage();
  page.show([sample("HHn", "vHH")].concat([sample("HHA", "VHH")]));
  const element = page.sampleElement(0);
  // The caret between n and v: offset 3 of "HHnvHH".
  page.fn.restoreCaretOffset(element, 3);
  page.rightClick(element.querySelector(".pair-before"));
  const pair = page.contextPair();
  assert.deepEqual([pair.left, pair.right, pair.clickedSide, pair.groupSide, pair.groupName], ["n", "v", "right", "left", "vee"]);
  assert.equal(page.scope("pendingContextCaret"), null, "the captured caret is used up");
});

test("all kerning of a group, and a group no record uses", async (t) => {
  const page = await menuPage();
  const records = [{ left: "@MMK_L_A_2", right: "V", value: -60, source: true }, { left: "T", right: "@MMK_R_A", value: -40, source: true },
    { left: "H", right: "H", value: 5, source: true }];
  page.show([sample("HHA", "VHH")], { sourceKerning: records });
  page.rightClick(page.sampleElement(0).querySelector(".pair-before"));
  page.sideButton("view-all-kern-group", "left").click();
  assert.deepEqual(plain(page.state.pairs).map((p) => p.left + "/" + p.right), ["A/V"]);
  for (const name of ["Lonely", "<img src=x onerror=alert(1)>"]) {
    await t.test(name, () => {
      const glyphs = GLYPHS.concat([glyph("U", "U", "", name)]);
      page.show([sample("HHU", "HHH")], { sourceKerning: records, glyphData: glyphs });
      page.rightClick(page.sampleElement(0).querySelector(".pair-before"));
      page.sideButton("view-all-kern-group", "left").click();
      assert.equal(page.state.pairs.length, 0);
      const empty = page.byId("pair-grid").querySelector(".empty");
      assert.equal(empty.textContent, "No kerning pairs involve @" + name + ".");
      assert.equal(empty.children.length, 0, "shown as text");
    });
  }
});

test("the glyph inspector: sequence, fields, arrow keys and dragging", async () => {
  const page = await menuPage();
  page.show([sample("HHA", "VHH")]);
  const byId = page.byId;
  page.rightClick(page.sampleElement(0).querySelector(".pair-before"));
  byId("inspect-context-glyph").click();
  assert.equal(byId("glyph-inspector").hidden, false);
  assert.equal(page.document.activeElement, byId("close-glyph-inspector"));
  const fields = () => ["character", "name", "unicode", "lsb", "rsb"].map((f) => byId("glyph-inspector-" + f).textContent);
  assert.deepEqual(fields(), ["A", "A", "0041", "A", "A_2"]);
  assert.deepEqual(plain(page.scope("inspectedGlyphNames")), GLYPHS.map((g) => g.name), "font order without glyph cards");
  assert.equal(byId("glyph-inspector-previous").disabled, false);

  // The caret stays where it was while the arrows step the inspector.
  page.fn.restoreCaretOffset(page.sampleElement(0), 3);
  const caret = () => page.fn.caretOffsetWithin(page.sampleElement(0));
  const press = (key) => {
    const event = new page.window.KeyboardEvent("keydown", { key, bubbles: true, cancelable: true });
    page.sampleElement(0).dispatchEvent(event);
    return event.defaultPrevented;
  };
  assert.equal(press("ArrowLeft"), true);
  assert.equal(byId("glyph-inspector-name").textContent, "H");
  assert.equal(byId("glyph-inspector-previous").disabled, true);
  assert.equal(caret(), 3);
  press("ArrowLeft");
  assert.equal(byId("glyph-inspector-name").textContent, "H", "the start of the sequence");
  press("ArrowRight");
  press("ArrowRight");
  assert.equal(byId("glyph-inspector-name").textContent, "Agrave");
  assert.deepEqual(fields(), ["À", "Agrave", "00C0", "A", "A_2"]);

  // Dragged by its head past the window's edges it stays 8 px inside
  // (jsdom lays nothing out: the inspector is 0 px wide).
  const inspector = byId("glyph-inspector");
  const head = inspector.querySelector(".glyph-inspector-head");
  const mouse = (type, target, x, y) => target.dispatchEvent(new page.window.MouseEvent(type,
    { bubbles: true, cancelable: true, button: 0, clientX: x, clientY: y }));
  mouse("mousedown", head, 100, 100);
  mouse("mousemove", page.document, 100 + 5000, 100 - 5000);
  mouse("mouseup", page.document, 0, 0);
  assert.deepEqual([inspector.style.left, inspector.style.top], [(page.window.innerWidth - 8) + "px", "8px"]);
  mouse("mousedown", byId("close-glyph-inspector"), 10, 10);
  mouse("mousemove", page.document, 4000, 4000);
  assert.equal(inspector.style.top, "8px", "no drag from the head's buttons");
  page.window.innerWidth = 300;
  page.window.dispatchEvent(new page.window.Event("resize"));
  assert.equal(inspector.style.left, "292px", "re-clamped on resize");

  byId("close-glyph-inspector").click();
  assert.equal(byId("glyph-inspector").hidden, true);
  assert.deepEqual(plain(page.scope("inspectedGlyphNames")), []);
  press("ArrowLeft");
  assert.equal(caret(), 2, "arrows move the caret again");
});

test("the members inspector and its stored size", async (t) => {
  for (const [stored, expected] of [["80", "38"], ["24", "24"], ["abc", "38"]]) {
    await t.test("stored " + stored, async () => {
      const page = await menuPage({ storage: { orlimetInspectorMemberSize: stored } });
      assert.equal(page.byId("group-members-inspector-size").value, expected);
    });
  }
  const page = await menuPage();
  page.show([sample("HHA", "VHH")], { groupOrders: { "right:A_2": ["Aacute", "A"] } });
  page.rightClick(page.sampleElement(0).querySelector(".pair-before"));
  page.sideButton("inspect-pair-group-members", "left").click();
  const inspector = page.byId("group-members-inspector");
  assert.equal(inspector.hidden, false);
  assert.equal(page.byId("group-members-inspector-name").value, "A_2");
  assert.equal(page.byId("group-members-inspector-rsb").checked, true);
  const cards = [...page.byId("group-members-inspector-list").querySelectorAll(".member")];
  assert.deepEqual(cards.map((c) => c.querySelector(".member-name").textContent), ["Aacute", "A", "Agrave", "A.alt"]);
  assert.deepEqual(cards.map((c) => c.querySelector(".member-char").textContent), ["Á", "A", "À", "\u00b7"]);
  assert.equal(page.byId("group-members-inspector-list").querySelector(".member-king"), null, "no glyph is named A_2");
  assert.ok(cards.every((c) => c.classList.contains("member-rsb")));
  const layers = () => [...page.byId("group-members-inspector-stack-layers").children];
  assert.deepEqual(layers().map((l) => l.title), ["Aacute", "A", "Agrave", "A.alt"]);

  // The left-side group "A": the glyph A is its key glyph and comes first.
  page.fn.renderGroupMembersInspector("left", "A");
  const left = [...page.byId("group-members-inspector-list").querySelectorAll(".member")];
  assert.deepEqual(left.map((c) => c.querySelector(".member-name").textContent), ["A", "Agrave", "Aacute", "A.alt"]);
  assert.equal(left[0].querySelector(".member-king").textContent, "Key glyph");
  assert.ok(left.every((c) => c.classList.contains("member-lsb")));
  assert.ok(layers()[0].classList.contains("is-reference"));
  assert.equal(page.byId("group-members-inspector-lsb").checked, true);

  page.byId("inspector-stack-tab").click();
  assert.equal(page.byId("inspector-stack-panel").hidden, false);
  assert.equal(page.byId("inspector-members-panel").hidden, true);
  assert.equal(page.byId("inspector-stack-tab").getAttribute("aria-selected"), "true");

  const slider = page.byId("group-members-inspector-size");
  slider.value = "50";
  slider.dispatchEvent(new page.window.Event("input"));
  assert.equal(page.window.localStorage.getItem("orlimetInspectorMemberSize"), "50");
  assert.equal(page.document.documentElement.style.getPropertyValue("--inspector-member-size"), "50px");

  page.fn.renderGroupMembersInspector("left", "Nobody");
  assert.equal(page.byId("group-members-inspector-list").textContent, "This group has no members.");
  const stack = page.byId("group-members-inspector-stack-preview");
  assert.equal(page.byId("group-members-inspector-stack-layers").textContent, "This group has no members.");
  assert.equal(stack.style.getPropertyValue("--stack-baseline-bottom"), "50%");
  assert.equal(stack.style.getPropertyValue("--stack-anchor-offset"), "0px");
});

test("tool blocks, the tray and the full-screen layout", async () => {
  const page = await menuPage({ storage: { orlimetCollapsedToolBlocks: "{not json" } });
  const block = (id) => page.document.querySelector('[data-tool-block="' + id + '"]');
  const collapsed = () => ["font", "pairs", "words", "engine"].filter((id) => block(id).classList.contains("is-collapsed"));
  assert.deepEqual(collapsed(), []);
  page.document.querySelector('[data-collapse-tool="font"]').click();
  const tray = page.byId("collapsed-tools");
  assert.deepEqual([...tray.children].map((b) => [b.title, b.getAttribute("aria-label"), b.querySelector("img").getAttribute("src")]),
    [["Show Font", "Show Font block", "assets/icon-font.svg"]]);
  assert.equal(page.document.activeElement, tray.children[0]);
  assert.equal(block("font").getAttribute("aria-hidden"), "true");
  const stored = () => JSON.parse(page.window.localStorage.getItem("orlimetCollapsedToolBlocks"));
  assert.deepEqual(stored(), { font: true });

  page.fn.setFullscreenToolLayout(true);
  assert.deepEqual(collapsed(), ["font", "pairs", "words", "engine"]);
  assert.equal(tray.children.length, 4);
  page.fn.setFullscreenToolLayout(true);
  page.fn.setFullscreenToolLayout(false);
  assert.deepEqual(collapsed(), ["font"]);
  assert.deepEqual(stored(), { font: true }, "only the collapse itself is stored");

  tray.children[0].click();
  assert.deepEqual(collapsed(), []);
  assert.equal(page.document.activeElement, page.document.querySelector('[data-collapse-tool="font"]'));
  assert.equal(page.fn.setToolBlockCollapsed("nothing", true), false);

  const again = await menuPage({ storage: { orlimetCollapsedToolBlocks: JSON.stringify({ words: true, engine: false }) } });
  assert.deepEqual(["font", "pairs", "words", "engine"].filter((id) =>
    again.document.querySelector('[data-tool-block="' + id + '"]').classList.contains("is-collapsed")), ["words"]);
});

test("the glyph menu copies the name and opens the inspector on the checked side", async () => {
  const copied = [];
  const page = await menuPage({ setup(window) {
    Object.defineProperty(window, "isSecureContext", { value: true, configurable: true });
    Object.defineProperty(window.navigator, "clipboard", { configurable: true,
      value: { writeText: (text) => { copied.push(text); return copied.length > 1 ? Promise.reject(new Error("refused")) : Promise.resolve(); } } });
  } });
  page.show([sample("HHA", "VHH")]);
  const menu = page.byId("glyph-context-menu");
  page.byId("pair-context-menu").classList.add("open");
  const event = new page.window.MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: 10, clientY: 10 });
  page.fn.openGlyphContextMenu(event, "Agrave");
  assert.ok(menu.classList.contains("open"));
  assert.equal(page.byId("pair-context-menu").classList.contains("open"), false);
  page.byId("copy-glyph-name").click();
  await new Promise((resolve) => setTimeout(resolve, 0));
  assert.deepEqual(copied, ["Agrave"]);
  assert.equal(menu.classList.contains("open"), false);
  page.fn.openGlyphContextMenu(event, "Agrave");
  page.byId("copy-glyph-name").click();
  await new Promise((resolve) => setTimeout(resolve, 0));
  assert.equal(menu.classList.contains("open"), false, "a refused write still closes the menu");

  page.document.querySelector('input[name="group-side"][value="right"]').checked = true;
  page.fn.openGlyphContextMenu(event, "Agrave");
  page.byId("inspect-glyph").click();
  assert.equal(page.byId("glyph-inspector-name").textContent, "Agrave");
  assert.equal(page.scope("inspectedGroupSide"), "right");
});

test("scrolls close the menus, but not the page's own scrolls while the menu opens", async () => {
  const page = await menuPage();
  page.show([sample("HHA", "VHH"), sample("HHn", "oHH")]);
  page.rightClick(page.sampleElement(1).querySelector(".pair-before"));
  assert.equal(page.state.selected, 1, "the menu's sample is selected");
  page.byId("focus-preview-track").dispatchEvent(new page.window.Event("scroll"));
  page.document.dispatchEvent(new page.window.Event("scroll"));
  assert.ok(page.byId("pair-context-menu").classList.contains("open"), "the page's own scrolls while it opens");
  const frame = () => new Promise((resolve) => page.window.requestAnimationFrame(() => resolve()));
  await frame();
  await frame();
  await frame();
  page.byId("focus-preview-track").dispatchEvent(new page.window.Event("scroll"));
  assert.ok(page.byId("pair-context-menu").classList.contains("open"));
  page.byId("pair-grid").dispatchEvent(new page.window.Event("scroll"));
  assert.equal(page.byId("pair-context-menu").classList.contains("open"), false);
  page.fn.openGlyphContextMenu(new page.window.MouseEvent("contextmenu", { cancelable: true }), "A");
  page.window.dispatchEvent(new page.window.Event("blur"));
  assert.equal(page.byId("glyph-context-menu").classList.contains("open"), false);
});

test("a caret that the right button's press moved is not the designer's caret", async () => {
  const page = await menuPage();
  page.show([sample("HHA", "VHH")]);
  const element = page.sampleElement(0);
  const before = element.querySelector(".pair-before");
  const init = { bubbles: true, cancelable: true, button: 2, clientX: 10, clientY: 10 };
  before.dispatchEvent(new page.window.MouseEvent("mousedown", init));
  page.fn.restoreCaretOffset(element, 1);  // where WebKit puts it: between the two H
  before.dispatchEvent(new page.window.MouseEvent("contextmenu", init));
  let pair = page.contextPair();
  assert.deepEqual([pair.left, pair.right, pair.clickedSide, pair.groupName], ["A", "V", "left", "A_2"]);
  // Without a press (the menu key), the caret decides.
  page.fn.closePairContextMenu();
  page.fn.restoreCaretOffset(element, 1);
  before.dispatchEvent(new page.window.MouseEvent("contextmenu", init));
  pair = page.contextPair();
  assert.deepEqual([pair.left, pair.right, pair.clickedSide], ["H", "H", "right"]);
});

test("copy and paste in the kerning drawer, outside its fields", async () => {
  const page = await menuPage();
  page.show([sample("HHA", "VHH")], { sourceKerning: [{ left: "A", right: "V", value: -60.5, source: true },
    { left: "T", right: "o", value: -30, source: true }, { left: "H", right: "H", value: 4, source: true }] });
  page.state.selectedKerningRecords = ["A" + NUL + "V", "T" + NUL + "o"];
  const drawer = page.byId("kerning-drawer");
  const clipboardEvent = (type, target, text) => {
    const data = new Map(text === undefined ? [] : [["text/plain", text]]);
    const event = new page.window.Event(type, { bubbles: true, cancelable: true });
    event.clipboardData = { setData: (kind, value) => data.set(kind, value), getData: (kind) => data.get(kind) || "" };
    target.dispatchEvent(event);
    return { prevented: event.defaultPrevented, text: data.get("text/plain") };
  };
  const copied = clipboardEvent("copy", drawer);
  assert.equal(copied.prevented, true);
  assert.equal(copied.text, page.fn.serializedSelectedKerningPairs());
  assert.match(copied.text, /^Tessolume kerning pairs/);
  assert.equal(clipboardEvent("copy", page.byId("kerning-search")).prevented, false, "fields copy as fields do");
  assert.equal(clipboardEvent("copy", page.byId("pair-grid")).prevented, false, "outside the drawer");

  page.show([sample("HHA", "VHH")], { sourceKerning: [] });
  assert.equal(clipboardEvent("paste", drawer, "A V -60").prevented, false, "other text is the browser's");
  assert.equal(page.fn.kernValueFor("T", "o"), 0);
  assert.equal(clipboardEvent("paste", drawer, copied.text).prevented, true);
  assert.equal(page.fn.kernValueFor("T", "o"), -30);
  assert.equal(page.fn.kernValueFor("A", "V"), -60);
});

test("a glyph card's menu: the inspector walks the cards shown, else the font order", async () => {
  const page = await menuPage();
  page.show([sample("HHA", "VHH")]);
  page.byId("group-search").value = "A";
  page.fn.renderGlyphBrowser();
  const cards = [...page.byId("glyph-list").querySelectorAll(".glyph-card")];
  assert.deepEqual(cards.map((c) => c.dataset.glyph), ["A", "Agrave", "Aacute", "A.alt"]);
  const card = cards[1];
  card.dispatchEvent(new page.window.MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: 5, clientY: 5 }));
  assert.ok(page.byId("glyph-context-menu").classList.contains("open"), "a right click on a card keeps its menu");
  page.byId("inspect-glyph").click();
  assert.deepEqual(plain(page.scope("inspectedGlyphNames")), ["A", "Agrave", "Aacute", "A.alt"]);
  assert.equal(page.byId("glyph-inspector-name").textContent, "Agrave");
  assert.notEqual(page.byId("glyph-inspector-preview").style.getPropertyValue("--rsb-color"), "", "the group's colour");
  page.fn.setGlyphInspectorSequence("V", "left", "V");
  assert.deepEqual(plain(page.scope("inspectedGlyphNames")), GLYPHS.map((g) => g.name), "V is not among the cards");
});
