// The kerning groups editor inside the real runtime: conflicts and their
// consolidation, the commit per source kind, the two-press deletions,
// colours, the name field, the drop zone and session restoration.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { IDBFactory } = require("fake-indexeddb");
const { openEditor, plain, webkitExtras } = require("./harness");

// The page's timers and Date.now on one hand-driven clock.
function fakeClock(window) {
  let now = 1000000;
  let next = 0;
  const timers = new Map();
  window.Date.now = () => now;
  window.setTimeout = (callback, ms) => {
    timers.set(++next, { at: now + (ms || 0), callback });
    return next;
  };
  window.clearTimeout = (id) => { timers.delete(id); };
  return {
    get now() { return now; },
    advance(ms) {
      const end = now + ms;
      for (;;) {
        const due = [...timers.entries()].filter(([, t]) => t.at <= end).sort((a, b) => a[1].at - b[1].at)[0];
        if (!due) break;
        timers.delete(due[0]);
        now = due[1].at;
        due[1].callback();
      }
      now = end;
    }
  };
}

function glyph(name, left = "", right = "", character = "") {
  return { name, productionName: name, character, previewCharacter: "", unicode: null, left, right };
}

async function groupsPage(options = {}) {
  const alerts = [];
  const page = await openEditor({ commands: { save_local_project_state: { ok: true }, publish_local_project_revision: {} },
    setup: (window) => {
      webkitExtras(window);
      window.indexedDB = new IDBFactory();
    } });
  // The page's own alert dialog stands in for window.alert; record instead.
  page.window.alert = (text) => alerts.push(String(text));
  page.alerts = alerts;
  page.clock = fakeClock(page.window);
  page.debug = [];
  page.document.addEventListener("tl-group-debug", (event) => page.debug.push(event.detail.message + " | " + event.detail.details));
  page.state.sourceName = options.sourceName || "Test.ufo.zip";
  page.state.glyphData = page.window.JSON.parse(JSON.stringify(options.glyphs || []));
  page.fn.rememberImportedGroupAssignments();
  page.el = (id) => page.document.getElementById(id);
  page.groupName = (text) => {
    page.el("group-name").value = text;
    page.el("group-name").dispatchEvent(new page.window.Event("input"));
  };
  page.side = (side) => {
    page.document.querySelector('input[name="group-side"][value="' + side + '"]').checked = true;
  };
  page.members = (names) => { page.state.groupMembers = page.window.JSON.parse(JSON.stringify(names)); };
  page.value = (left, right) => page.fn.kernValueFor(left, right);
  page.groups = () => plain(page.fn.captureGroupAssignments());
  return page;
}

// A, Á and V without groups; A/V at -60 and Á/V at -40.
async function avPage() {
  const page = await groupsPage({ glyphs: [glyph("A", "", "", "A"), glyph("Aacute", "", "", "Á"), glyph("V", "", "", "V")] });
  page.state.knownKernPairs = page.window.JSON.parse('[{"left":"A","right":"V"},{"left":"Á","right":"V"}]');
  page.fn.writeKerningValue("A", "V", -60);
  page.fn.writeKerningValue("Á", "V", -40);
  page.side("right");
  page.groupName("A");
  return page;
}

function saveAandAacute(page) {
  page.members(["A", "Aacute"]);
  page.el("save-group").click();
}

test("saving a group that merges kerned classes asks twice and then takes the key glyph's value", async () => {
  const page = await avPage();
  const button = page.el("save-group");
  assert.deepEqual([page.value("A", "V"), page.value("Á", "V")], [-60, -40]);

  saveAandAacute(page);
  assert.equal(button.textContent, "Confirm Save group");
  assert.ok(button.classList.contains("confirm-pending"));
  assert.deepEqual(page.groups().Aacute, { left: "", right: "" }, "the old groups are put back");
  assert.deepEqual([page.value("A", "V"), page.value("Á", "V")], [-60, -40]);
  assert.match(page.debug.join("\n"), /Kerning consolidation confirmation required \| 1 grouped pair conflicts/);
  assert.match(page.el("group-summary").textContent, /^Existing kerning pairs will be consolidated\. Press the same button again to confirm · /);

  page.clock.advance(9000);
  saveAandAacute(page);
  assert.equal(button.textContent, "Save group");
  assert.ok(!button.classList.contains("confirm-pending"));
  assert.deepEqual(page.groups(), { A: { left: "", right: "A" }, Aacute: { left: "", right: "A" }, V: { left: "", right: "" } });
  assert.deepEqual([page.value("A", "V"), page.value("Á", "V")], [-60, -60]);
  assert.equal(page.fn.canonicalKernKey("A", "V"), page.fn.canonicalKernKey("Á", "V"));
  assert.deepEqual(plain(page.state.workingGroupAssignments), page.groups(), "committed");
});

test("a second press after the window arms again", async () => {
  const page = await avPage();
  saveAandAacute(page);
  page.clock.advance(10001);
  saveAandAacute(page);
  assert.equal(page.el("save-group").textContent, "Confirm Save group");
  assert.equal(page.groups().Aacute.right, "", "still not applied");
  assert.deepEqual([page.value("A", "V"), page.value("Á", "V")], [-60, -40]);
  page.clock.advance(10000);
  saveAandAacute(page);
  assert.equal(page.groups().Aacute.right, "A", "the press inside the new window confirms");
});

test("conflicts: exceptions stay out, one pair is no conflict, a tie takes the first pair, 0 is written", async () => {
  const page = await groupsPage({ glyphs: [glyph("A", "", "", "A"), glyph("Aacute", "", "", "Á"), glyph("Agrave", "", "", "À"),
    glyph("V", "", "", "V"), glyph("W", "", "", "W"), glyph("T", "", "", "T")] });
  const previous = page.fn.cloneGroupAssignments(page.fn.captureGroupAssignments());
  page.state.knownKernPairs = page.window.JSON.parse(JSON.stringify([
    { left: "Á", right: "V" }, { left: "À", right: "V" }, { left: "A", right: "W" }, { left: "Á", right: "T" }, { left: "À", right: "T" }
  ]));
  page.fn.writeKerningValue("Á", "V", -30);
  page.fn.writeKerningValue("À", "V", -50);
  page.fn.writeKerningValue("A", "W", -20);
  page.fn.writeKerningValue("Á", "T", -70);
  page.fn.writeKerningValue("À", "T", -10);
  page.fn.togglePairException({ left: "À", right: "T" }, false, false);
  assert.equal(page.state.exceptions["À\u0000T"], true, "À/T is an exception");
  // RSB group "A" without A itself as a member: no key glyph, so a tie.
  page.state.glyphData[1].right = "A";
  page.state.glyphData[2].right = "A";
  const conflicts = plain(page.fn.kerningConflictsForGroupChange(previous));
  assert.deepEqual(conflicts, [{ left: "@MMK_L_A", right: "V", pairs: [{ left: "Á", right: "V", value: -30 }, { left: "À", right: "V", value: -50 }],
    values: [-50, -30], kingValue: -30 }], "Á/T is alone once À/T is an exception; A/W keeps its class");

  page.state.glyphData[0].right = "A";
  page.fn.writeKerningValue("A", "V", 0);
  page.state.knownKernPairs.push(page.window.JSON.parse('{"left":"A","right":"V"}'));
  const kinged = plain(page.fn.kerningConflictsForGroupChange(previous));
  assert.equal(kinged[0].kingValue, 0, "the key glyph A's pair scores highest");
  assert.equal(page.fn.confirmKerningGroupConsolidation(previous, true), true);
  assert.equal(page.state.values[page.fn.canonicalKernKey("Á", "V")], 0, "a king value of 0 is stored");
  assert.deepEqual([page.value("Á", "V"), page.value("À", "V"), page.value("À", "T")], [0, 0, -10]);
  assert.equal(page.state.values["equivalent\u0000glyph:A\u0000glyph:W"], -20, "a class of one pair keeps its old key");
});

const GLYPHS_TEXT = [
  "{", ".appVersion = \"3260\";", ".formatVersion = 3;", "glyphs = (", "{", "glyphname = A;", "layers = (", "{", "layerId = m1;", "width = 600;", "}", ");",
  "unicode = 65;", "},", "{", "glyphname = Aacute;", "kernLeft = A;", "layers = (", "{", "layerId = m1;", "width = 600;", "}", ");", "unicode = 193;", "},",
  "{", "glyphname = Z;", "unicode = 90;", "}", ");", "unitsPerEm = 1000;", "}", ""
].join("\n");

test("a Glyphs source is rebuilt in one pass and stored as the working copy", async () => {
  const page = await groupsPage({ sourceName: "Test.glyphs", glyphs: [glyph("A", "", "", "A"), glyph("Aacute", "A", "", "Á")] });
  page.state.glyphsText = GLYPHS_TEXT;
  page.state.sourceType = "application/octet-stream";
  page.state.glyphData[0].right = "A";
  page.state.glyphData[1].right = "my group";
  page.state.glyphData[1].left = "";
  assert.equal(page.fn.commitGroupChanges(false), true);
  const text = page.state.glyphsText;
  assert.equal(text, GLYPHS_TEXT.replace("glyphname = A;\n", "glyphname = A;\nkernRight = A;\n")
    .replace("glyphname = Aacute;\nkernLeft = A;\n", "glyphname = Aacute;\nkernRight = \"my group\";\n"),
  "the new lines only; Z has no record and stays as it was");
  assert.equal(await page.state.workingCopy.text(), text);
  assert.match(page.debug.at(-1), /^Commit completed \| 3 glyph records · 0 active members$/);

  page.state.glyphsText = "";
  page.state.glyphData[0].left = "X";
  assert.equal(page.fn.commitGroupChanges(false), false);
  assert.match(page.el("group-summary").textContent, /^Save cancelled: the local working copy contains no valid glyph records · /);
  assert.match(page.debug.at(-1), /^Commit failed \| Save cancelled: .* · ranges=0$/);
  assert.equal(page.state.workingGroupAssignments.A.left, "", "a failed commit leaves the committed snapshot");
});

// Commits rewrite the text and carry its glyph ranges forward; what later
// readers get must be what a fresh scan of the new text finds, also when an
// edit lands inside a quoted note and changes how the list reads.
test("glyph ranges after a commit are those of a fresh scan of the new text", async () => {
  const noted = GLYPHS_TEXT.replace("{\nglyphname = Z;\n", "{\nglyphname = Z;\nnote = \"first\nkernRight = x;\n}\";\n");
  const page = await groupsPage({ sourceName: "Test.glyphs",
    glyphs: [glyph("A", "", "", "A"), glyph("Aacute", "A", "", "Á"), glyph("Z", "", "x", "Z")] });
  page.state.sourceType = "application/octet-stream";
  page.state.glyphsText = noted;
  const ranges = (text) => plain(page.fn.glyphBlockRanges(text));
  const fresh = (text) => { page.fn.glyphBlockRanges("glyphs = ();"); return ranges(text); };
  assert.equal(ranges(noted).length, 3);
  const steps = [
    ["bare and quoted names, one removed", (g) => { g[0].right = "A"; g[1].left = ""; g[1].right = 'say "hi" \\ {x}'; }],
    ["a second commit on the carried ranges", (g) => { g[0].left = "A.alt"; g[1].right = ""; }],
    ["a name written inside Z's quoted note", (g) => { g[2].right = 'a"b'; }],
    ["and one more after it", (g) => { g[0].right = ""; }]
  ];
  for (const [label, change] of steps) {
    change(page.state.glyphData);
    assert.equal(page.fn.commitGroupChanges(true), true, label);
    const text = page.state.glyphsText;
    assert.deepEqual(ranges(text), fresh(text), label);
  }
  assert.match(page.state.glyphsText, /note = "first\nkernRight = "a\\"b";/, "the note took the line, as before");
  assert.doesNotMatch(fresh(page.state.glyphsText)[2].text, /unicode = 90;\n\}$/, "and Z's dictionary reads shorter since");
});

test("binary and UFO sources keep the groups in the page", async () => {
  for (const [name, message, stored] of [["Sans.ttf", "Kerning groups saved in the local Tessolume project", true], ["Sans.UFO.ZIP", "", false]]) {
    const page = await groupsPage({ sourceName: name, glyphs: [glyph("A"), glyph("B")] });
    page.state.glyphData[0].left = "A";
    assert.equal(page.fn.commitGroupChanges(false), true, name);
    assert.equal(page.state.groupMessage, message, name);
    assert.deepEqual(plain(page.state.workingGroupAssignments).A, { left: "A", right: "" }, name);
    const saved = Object.keys(page.window.localStorage).filter((key) => key.startsWith("orlimetBinaryGroups:"));
    assert.equal(saved.length, stored ? 1 : 0, name);
    if (stored) assert.deepEqual(JSON.parse(page.window.localStorage.getItem(saved[0])), { A: { left: "A", right: "" } });
  }
});

test("delete group and delete all groups are two-press actions", async () => {
  const page = await groupsPage({ glyphs: [glyph("H", "H", "H"), glyph("N", "H", ""), glyph("O", "O", "O")] });
  const button = page.el("delete-group");
  page.side("left");
  page.groupName("Q");
  page.debug.length = 0;
  button.disabled = false;
  button.click();
  assert.deepEqual(page.debug, ["Delete click | @MMK_L_Q · exists=false · members=none · remaining=0 ms",
    "Delete rejected | no matching glyph assignments"], "a name nobody has sends only the debug lines");
  assert.equal(button.textContent, "Delete group");

  page.groupName("H");
  assert.deepEqual(plain(page.state.groupMembers), ["H", "N"]);
  button.click();
  assert.equal(button.textContent, "Confirm delete group");
  assert.equal(page.groups().N.left, "H", "armed only");
  page.clock.advance(10100);
  assert.equal(button.textContent, "Delete group", "the label returns at 10,100 ms");
  button.click();
  page.clock.advance(9999);
  button.click();
  assert.deepEqual(page.groups(), { H: { left: "", right: "H" }, N: { left: "", right: "" }, O: { left: "O", right: "O" } });
  assert.equal(button.textContent, "Delete group");
  assert.ok(page.debug.includes("Delete verification | memory=0 · committed=0"), page.debug.join("\n"));
  assert.equal(page.el("group-name").value, "");

  const all = page.el("delete-groups");
  all.click();
  assert.equal(all.textContent, "Confirm delete all groups");
  page.clock.advance(3000);
  all.click();
  assert.ok(all.querySelector("img"), "the label is given back whole");
  assert.deepEqual(page.groups(), { H: { left: "", right: "" }, N: { left: "", right: "" }, O: { left: "", right: "" } });
});

test("group colours", async () => {
  const page = await groupsPage();
  const colours = [];
  for (let i = 0; i < 60; i++) colours.push(page.fn.groupColor("left", "g" + i));
  assert.equal(page.fn.groupColor("left", "g3"), colours[3], "a group keeps its colour");
  assert.equal(page.fn.groupColor("right", ""), "#ffffff");
  // Pastel1's first, #fbb4ae, mixed with white by 0.065.
  const mix = (c) => Math.round(c + (255 - c) * 0.065).toString(16).padStart(2, "0");
  assert.equal(colours[17], "#" + [0xfb, 0xb4, 0xae].map(mix).join(""));
  const luminance = (hex) => {
    const [r, g, b] = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16) / 255)
      .map((s) => (s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4));
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  for (const colour of colours) {
    assert.match(colour, /^#[0-9a-f]{6}$/);
    assert.ok((luminance(colour) + 0.05) / 0.05 >= 4.5, colour);
  }
  assert.equal(new Set(colours.slice(0, 17)).size, 17);
});

test("the name field, refused members and dropped text lines", async () => {
  const page = await groupsPage({ glyphs: [glyph("a", "a", "a"), glyph("aacute", "", "a"), glyph("b", "", "b"),
    glyph("A"), glyph("B")] });
  page.side("left");
  page.groupName(" @mmk_r_a ");
  assert.equal(page.document.querySelector('input[name="group-side"]:checked').value, "right");
  assert.deepEqual(plain(page.state.groupMembers), ["a", "aacute"]);
  assert.ok(page.el("group-list").querySelector("button.active").textContent === "@MMK_R_a");
  assert.equal(page.el("delete-group").disabled, false);

  page.members(["a", "aacute", "b"]);
  const before = page.groups();
  page.el("save-group").click();
  assert.deepEqual(page.alerts, ["The group cannot be saved because these glyphs already belong to another RSB group:\n\nb → @MMK_R_b"]);
  assert.deepEqual(page.groups(), before, "nothing changes");

  page.alerts.length = 0;
  page.groupName("new");
  assert.deepEqual(plain(page.state.groupMembers), []);
  const drop = new page.window.Event("drop", { bubbles: true, cancelable: true });
  const data = { "text/plain": "A\n\nB\n" };
  drop.dataTransfer = { types: ["text/plain"], getData: (type) => data[type] || "" };
  page.el("group-drop").dispatchEvent(drop);
  assert.deepEqual(plain(page.state.groupMembers), ["A", "B"]);
  const json = new page.window.Event("drop", { bubbles: true, cancelable: true });
  const glyphs = { "application/x-tessolume-glyphs": '["b","aacute","A"]', "text/plain": "ignored" };
  json.dataTransfer = { types: Object.keys(glyphs), getData: (type) => glyphs[type] || "" };
  page.el("group-drop").dispatchEvent(json);
  assert.deepEqual(plain(page.state.groupMembers), ["A", "B"]);
  assert.deepEqual(page.alerts, ["These glyphs are already assigned on the selected RSB side:\n\nb → @MMK_R_b\naacute → @MMK_R_a"]);
  assert.deepEqual(page.groups(), before, "adding changes no glyph");
});

test("double-click creates a keyed group, and the browser and directory show it", async () => {
  const page = await groupsPage({ glyphs: [glyph("H", "", "", "H"), glyph("I", "", "", "I")] });
  page.side("left");
  page.fn.renderGlyphBrowser();
  const card = page.el("glyph-list").querySelector('[data-glyph="H"]');
  card.dispatchEvent(new page.window.MouseEvent("dblclick", { bubbles: true }));
  assert.equal(page.state.glyphData[0].left, "H");
  assert.equal(page.el("group-name").value, "H");
  assert.match(page.el("group-summary").textContent, /^LSB group created with H as key glyph · 2 glyphs · 1 LSB assignments · 0 RSB assignments$/);
  assert.equal(page.el("group-members").querySelector(".key-glyph").textContent, "HHKey glyph");
  assert.equal(page.el("group-list-title").textContent, "List Groups (1)");
  assert.ok(page.el("glyph-list").querySelector('[data-glyph="H"]').classList.contains("has-lsb"));
  // A second double-click on a grouped glyph loads its group.
  page.groupName("");
  page.el("glyph-list").querySelector('[data-glyph="H"]').dispatchEvent(new page.window.MouseEvent("dblclick", { bubbles: true }));
  assert.equal(page.el("group-name").value, "H");
  assert.deepEqual(plain(page.state.groupMembers), ["H"]);
});

// A commit re-renders the browser on the same glyphs: the cards it keeps
// must read exactly as freshly built ones, and a new filter still builds.
test("the glyph browser updates kept cards to what a fresh build shows", async () => {
  const page = await groupsPage({ glyphs: [glyph("H", "", "", "H"), glyph("I", "H", "", "I"), glyph("O", "", "O", "O")] });
  const list = page.el("glyph-list");
  // What a build from an empty list gives; the kept cards are put back.
  const fresh = () => {
    const kept = [...list.children];
    list.textContent = "";
    page.fn.renderGlyphBrowser();
    const built = list.innerHTML;
    list.replaceChildren(...kept);
    return built;
  };
  const same = (a, b) => a.length === b.length && a.every((card, i) => card === b[i]);
  page.fn.renderGlyphBrowser();
  const cards = [...list.children];
  const changes = [
    ["groups set and removed", (g) => { g[0].left = "H"; g[0].right = "H"; g[1].left = ""; g[2].right = "round"; }],
    ["a selection and a preview symbol", (g) => { page.state.selectedGroupGlyphs = page.window.JSON.parse('["I","O"]'); g[1].previewCharacter = "Ⅰ"; }],
    ["a card another script changed", () => { cards[2].className = "glyph-card dragging"; cards[2].style.setProperty("--lsb-color", "red"); cards[2].children[1].textContent = "x"; }]
  ];
  for (const [label, change] of changes) {
    change(page.state.glyphData);
    page.fn.renderGlyphBrowser();
    assert.ok(same([...list.children], cards), label + ": the same elements");
    assert.equal(list.innerHTML, fresh(), label);
  }
  assert.equal(cards[0].className, "glyph-card has-lsb has-rsb");
  assert.equal(cards[1].querySelector(".glyph-card-symbol").textContent, "Ⅰ");
  page.el("group-search").value = "O";
  page.fn.renderGlyphBrowser();
  assert.deepEqual([...list.children].map((card) => card.dataset.glyph), ["O"]);
  assert.equal(list.innerHTML, fresh());
});

test("restoration applies stored groups, and stored groups alone count as a session", async () => {
  const page = await groupsPage({ sourceName: "Sans.otf", glyphs: [glyph("A", "A", ""), glyph("V")] });
  const session = { pairs: [], knownKernPairs: [], values: {}, binaryGroupsVersion: 1,
    binaryGroupAssignments: { V: { left: "V", right: "V" } } };
  page.state.myPairs = [];
  assert.equal(page.fn.restoreKerningSession({ serialized: JSON.stringify(session) }), true);
  assert.deepEqual(page.groups(), { A: { left: "", right: "" }, V: { left: "V", right: "V" } }, "A is not in the map and loses its group");
  assert.deepEqual(plain(page.state.workingGroupAssignments), page.groups());
  assert.equal(page.el("group-list-title").textContent, "List Groups (2)");
  const stored = Object.keys(page.window.localStorage).find((key) => key.startsWith("orlimetBinaryGroups:"));
  assert.deepEqual(JSON.parse(page.window.localStorage.getItem(stored)), { V: { left: "V", right: "V" } });
  assert.equal(page.fn.restoreKerningSession({ serialized: JSON.stringify({ ...session, binaryGroupsVersion: 0 }) }), false,
    "without groups an empty session is nothing to restore");
});

test("restoration puts back generated groups from the reference table when the session has no groups", async () => {
  const page = await groupsPage({ sourceName: "Sans.glyphs", glyphs: [glyph("A"), glyph("Aacute"), glyph("H", "mine", ""), glyph("N")] });
  const session = { pairs: [{ left: "A", right: "V" }], knownKernPairs: [], values: {},
    autoGeneratedGroupKeys: ["left\u0000A", "right\u0000A", "right\u0000N", 7] };
  assert.equal(page.fn.restoreKerningSession({ serialized: JSON.stringify(session) }), true);
  assert.deepEqual(page.groups(), { A: { left: "A", right: "A" }, Aacute: { left: "A", right: "A" },
    H: { left: "mine", right: "" }, N: { left: "", right: "N" } }, "only generated keys, and hand-made groups stay");
  assert.deepEqual(plain(page.state.workingGroupAssignments), page.groups());
  assert.equal(page.el("group-list-title").textContent, "List Groups (4)");

  const projectGroups = { ...session, projectGroupsVersion: 1, projectGroupAssignments: { N: { left: "H", right: "" } } };
  assert.equal(page.fn.restoreKerningSession({ serialized: JSON.stringify(projectGroups) }), true);
  assert.deepEqual(page.groups().A, { left: "", right: "" }, "project groups restored: the table is not used");
  assert.deepEqual(page.groups().N, { left: "H", right: "" });
});
