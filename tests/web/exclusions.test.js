// Exclusion filters and their dialog on the real editor page, with Lexend's
// glyphs and groups.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { openEditor, plain, fixtureText } = require("./harness");

let lexendText = null;

async function lexendEditor() {
  const page = await openEditor({ innerHeight: 800 });
  lexendText = lexendText || fixtureText("Lexend.glyphs");
  page.state.glyphData = page.fn.parseGlyphData(lexendText);
  return page;
}

function labels(page, id) {
  return [...page.document.getElementById(id).querySelectorAll("button")].map((b) => b.textContent);
}

function button(page, id, label) {
  return [...page.document.getElementById(id).querySelectorAll("button")].find((b) => b.textContent === label);
}

function key(page, name, target) {
  const event = new page.window.KeyboardEvent("keydown", { key: name, bubbles: true, cancelable: true });
  (target || page.document.body).dispatchEvent(event);
  return event.defaultPrevented;
}

test("filter tests under the defaults and with other keys", async (t) => {
  const page = await lexendEditor();
  const f = page.fn;
  const s = page.state;
  // Lexend: H H|H, E H|E, l b|l, u u|u, n m|h, O C|D (left|right groups).
  const generator = [["H", "A", true], ["E", "A", true], ["l", "A", true], ["u", "A", true], ["n", "A", false],
    ["A", "H", true], ["A", "E", true], ["A", "l", false], ["A", "u", false], ["A", "V", false], ["Hbar", "space", false],
    ["zzz", "A", false]];
  for (const [left, right, expected] of generator) {
    await t.test("generator " + left + "/" + right, () => assert.equal(f.pairIsExcluded(left, right), expected));
  }
  const engine = [["E", "A", false], ["u", "A", true], ["@MMK_L_H", "V", true], ["@MMK_L_E", "V", false],
    ["A", "@MMK_R_l", true], ["A", "E", true], ["A", "@MMK_R_E", false], ["Hbar", "Hbar", false]];
  for (const [left, right, expected] of engine) {
    await t.test("engine " + left + "/" + right, () => assert.equal(f.pairIsKernExcluded(left, right), expected));
  }
  await t.test("the list decides the position; a key without a side matches by name", () => {
    s.excludeFirstGroups = page.window.JSON.parse('["left:D"]');
    s.excludeSecondGroups = page.window.JSON.parse('["C"]');
    assert.equal(f.pairIsExcluded("O", "A"), true, "O's right group D through a left: key in the first list");
    assert.equal(f.pairIsExcluded("A", "O"), true, "O's left group C through a bare key");
    assert.equal(f.pairIsExcluded("D", "A"), true);
    assert.equal(f.pairIsExcluded("H", "A"), false);
    assert.equal(f.filterContainsGroup(["right:@MMK_R_D"], "right", "@D"), true);
    assert.equal(f.filterContainsGroup(["D:x"], "right", "D"), false, "only the part after the first colon counts");
    s.excludeFirstGroups = f.availableExcludeGroups("right");
    s.excludeSecondGroups = f.availableExcludeGroups("left");
    assert.equal(f.pairIsExcluded("Hbar", "space"), false, "glyphs without groups are never excluded");
  });
  await t.test("keys and labels", () => {
    assert.equal(f.excludeGroupKey("right", "@MMK_L_O"), "right:O");
    assert.equal(f.excludeGroupLabel("right:O"), "@MMK_R_O");
    assert.equal(f.excludeGroupLabel("left:O"), "@MMK_L_O");
    assert.equal(f.excludeGroupLabel("O"), "@MMK_L_O");
    const right = plain(f.availableExcludeGroups("right"));
    assert.ok(right.includes("right:D") && right.includes("right:H"));
    assert.ok(right.every((k) => k.startsWith("right:")));
    const sorted = right.slice().sort((a, b) => f.excludeGroupLabel(a).localeCompare(f.excludeGroupLabel(b)));
    assert.deepEqual(right, sorted);
    assert.equal(new Set(right).size, right.length);
  });
});

test("the filter buttons count their lists", async () => {
  const page = await lexendEditor();
  const f = page.fn;
  const s = page.state;
  const d = page.document;
  const state = (id) => [d.getElementById(id).title, d.getElementById(id).classList.contains("active")];
  f.updateExcludeFilterButton();
  assert.deepEqual(state("open-exclude-filters"), ["6 active exclusion filters", true]);
  assert.deepEqual(state("open-kern-filters"), ["4 active exclusion filters", true]);
  for (const [first, second, title, active] of [[["right:H"], [], "1 active exclusion filter", true],
    [["right:H"], ["left:H"], "2 active exclusion filters", true], [[], [], "No active exclusion filters", false]]) {
    s.excludeFirstGroups = page.window.JSON.parse(JSON.stringify(first));
    s.excludeSecondGroups = page.window.JSON.parse(JSON.stringify(second));
    s.kernExcludeFirstGroups = page.window.JSON.parse(JSON.stringify(second));
    s.kernExcludeSecondGroups = page.window.JSON.parse(JSON.stringify(first));
    f.updateExcludeFilterButton();
    assert.deepEqual(state("open-exclude-filters"), [title, active]);
    assert.deepEqual(state("open-kern-filters"), [title, active]);
  }
});

test("the exclusion dialog: modes, columns, search, clicks and double clicks", async () => {
  const page = await lexendEditor();
  const s = page.state;
  const d = page.document;
  const overlay = d.getElementById("exclude-overlay");
  d.getElementById("open-kern-filters").click();
  assert.equal(overlay.classList.contains("open"), true);
  assert.equal(d.getElementById("exclude-title").textContent, "Kern Engine");
  assert.equal(s.activeExcludeMode, "engine");
  assert.deepEqual(labels(page, "exclude-first-selected"), ["@MMK_R_H", "@MMK_R_u"]);
  assert.deepEqual(labels(page, "exclude-second-selected"), ["@MMK_L_H", "@MMK_L_l"]);
  assert.equal(d.activeElement, d.getElementById("exclude-first-search"));
  // An engine list changes without a regeneration of the pairs.
  let generations = 0;
  d.addEventListener("tl-pairs-debug", (event) => { if (event.detail.phase === "generation-complete") generations++; });
  button(page, "exclude-first-available", "@MMK_R_D").dispatchEvent(new page.window.MouseEvent("dblclick", { bubbles: true }));
  assert.deepEqual(plain(s.kernExcludeFirstGroups), ["right:H", "right:u", "right:D"]);
  assert.deepEqual(plain(s.excludeFirstGroups), ["right:H", "right:u", "right:E", "right:l"]);
  assert.equal(generations, 0);
  button(page, "exclude-first-selected", "@MMK_R_D").dispatchEvent(new page.window.MouseEvent("dblclick", { bubbles: true }));
  assert.deepEqual(plain(s.kernExcludeFirstGroups), ["right:H", "right:u"]);
  d.getElementById("close-exclude-filters").click();
  assert.equal(overlay.classList.contains("open"), false);

  d.getElementById("open-exclude-filters").click();
  assert.equal(d.getElementById("exclude-title").textContent, "Pairs generator");
  assert.deepEqual(labels(page, "exclude-first-selected"), ["@MMK_R_H", "@MMK_R_u", "@MMK_R_E", "@MMK_R_l"]);
  const available = labels(page, "exclude-first-available");
  assert.ok(available.includes("@MMK_R_D") && !available.includes("@MMK_R_H"), "active keys are not offered");

  // A click highlights; a double click moves the key to the other list.
  button(page, "exclude-first-available", "@MMK_R_D").click();
  assert.equal(s.excludeUiSelection.firstAvailable, "right:D");
  assert.ok(button(page, "exclude-first-available", "@MMK_R_D").classList.contains("selected"));
  button(page, "exclude-first-available", "@MMK_R_D").dispatchEvent(new page.window.MouseEvent("dblclick", { bubbles: true }));
  assert.deepEqual(plain(s.excludeFirstGroups), ["right:H", "right:u", "right:E", "right:l", "right:D"]);
  assert.equal(generations, 1, "a generator list change regenerates");
  assert.ok(button(page, "exclude-first-selected", "@MMK_R_D").classList.contains("selected"));
  assert.equal(button(page, "exclude-first-available", "@MMK_R_D"), undefined);
  assert.equal(d.getElementById("open-exclude-filters").title, "7 active exclusion filters");
  button(page, "exclude-first-selected", "@MMK_R_H").dispatchEvent(new page.window.MouseEvent("dblclick", { bubbles: true }));
  assert.deepEqual(plain(s.excludeFirstGroups), ["right:u", "right:E", "right:l", "right:D"]);
  assert.ok(button(page, "exclude-first-available", "@MMK_R_H"));

  // The add and remove buttons take the highlighted key.
  button(page, "exclude-second-available", "@MMK_L_C").click();
  d.getElementById("exclude-second-add").click();
  assert.deepEqual(plain(s.excludeSecondGroups), ["left:H", "left:l", "left:C"]);
  d.getElementById("exclude-second-remove").click();
  assert.deepEqual(plain(s.excludeSecondGroups), ["left:H", "left:l"]);
  d.getElementById("exclude-second-remove").click();
  assert.deepEqual(plain(s.excludeSecondGroups), ["left:H", "left:l"], "nothing highlighted: nothing removed");
  assert.deepEqual(plain(s.kernExcludeSecondGroups), ["left:H", "left:l"], "the engine lists are untouched");

  // The search filters both lists of its column by label.
  const search = d.getElementById("exclude-first-search");
  search.value = " mmk_r_h ";
  search.dispatchEvent(new page.window.Event("input", { bubbles: true }));
  assert.ok(labels(page, "exclude-first-available").every((label) => label.toLowerCase().includes("mmk_r_h")));
  assert.ok(labels(page, "exclude-first-available").includes("@MMK_R_H"));
  assert.deepEqual(labels(page, "exclude-first-selected"), []);
  assert.ok(labels(page, "exclude-second-available").length > 5, "the other column keeps every group");

  // A click on the backdrop closes the dialog; a click inside does not.
  d.querySelector("#exclude-overlay .exclude-dialog").click();
  assert.equal(overlay.classList.contains("open"), true);
  overlay.click();
  assert.equal(overlay.classList.contains("open"), false);
});

test("the exclusion group menu and the Escape order", async () => {
  const page = await lexendEditor();
  const d = page.document;
  const w = page.window;
  const menu = d.getElementById("exclude-group-context-menu");
  const overlay = d.getElementById("exclude-overlay");
  d.getElementById("open-exclude-filters").click();
  const rightClick = (target, x, y) => {
    const event = new w.MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: x, clientY: y });
    target.dispatchEvent(event);
    return event.defaultPrevented;
  };
  assert.equal(rightClick(button(page, "exclude-second-available", "@MMK_L_C"), 5000, 30), true);
  assert.equal(menu.classList.contains("open"), true);
  assert.equal(menu.style.left, (w.innerWidth - 190) + "px");
  assert.equal(menu.style.top, "30px");
  assert.equal(page.state.excludeUiSelection.secondAvailable, "left:C");
  assert.equal(d.activeElement, d.getElementById("view-exclude-group-members"));
  assert.equal(key(page, "Escape"), true);
  assert.equal(menu.classList.contains("open"), false, "Escape closes the menu first");
  assert.equal(overlay.classList.contains("open"), true);
  assert.equal(key(page, "Escape"), true);
  assert.equal(overlay.classList.contains("open"), false, "then the dialog");
  assert.equal(key(page, "Escape"), false, "nothing open: the key is left alone");

  d.getElementById("open-exclude-filters").click();
  rightClick(button(page, "exclude-first-selected", "@MMK_R_H"), 10, 5000);
  assert.equal(menu.style.top, (w.innerHeight - 48) + "px");
  rightClick(d.body, 1, 1);
  assert.equal(menu.classList.contains("open"), false, "a right click elsewhere closes it");
  rightClick(button(page, "exclude-first-selected", "@MMK_R_H"), 10, 10);
  d.getElementById("view-exclude-group-members").click();
  assert.equal(menu.classList.contains("open"), false);
  assert.equal(d.getElementById("group-members-inspector").hidden, false);
  assert.equal(d.activeElement, d.getElementById("close-group-members-inspector"));
  for (const close of [() => d.body.click(), () => w.dispatchEvent(new w.Event("blur")), () => w.dispatchEvent(new w.Event("resize")),
    () => d.getElementById("exclude-first-available").dispatchEvent(new w.Event("scroll"))]) {
    rightClick(button(page, "exclude-first-selected", "@MMK_R_H"), 10, 10);
    assert.equal(menu.classList.contains("open"), true);
    close();
    assert.equal(menu.classList.contains("open"), false);
  }

  // The dialog closes and Escape goes on to the test-word editor, which stops it.
  const editor = d.getElementById("test-words-overlay");
  const manager = d.getElementById("manage-test-words-overlay");
  editor.classList.add("open");
  manager.classList.add("open");
  assert.equal(overlay.classList.contains("open"), true);
  assert.equal(key(page, "Escape"), true);
  assert.equal(overlay.classList.contains("open"), false);
  assert.equal(editor.classList.contains("open"), false);
  assert.equal(manager.classList.contains("open"), true);
  assert.equal(key(page, "Escape"), true);
  assert.equal(manager.classList.contains("open"), false);
});
