// Live Sync inside the real runtime and desktop font bridge: the merge of a
// newer source's master into the working copy (on a real fixture with
// alternate layers), its scanners, and the switch driven through the page.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { FIXTURES, fixtureText, openEditor, until, plain } = require("./harness");
const { payloadOf, debugLines, editorWith } = require("./desktop-font");

const M = "C4872ECA-A3A9-40AB-960A-1DB2202F16DE";
const OTHER = "3E7589AA-8194-470F-8E2F-13C1C581BE24";

// Replaces the first `from` after the anchors, found one after the other.
function editAfter(text, anchors, from, to) {
  let at = 0;
  for (const anchor of anchors) {
    at = text.indexOf(anchor, at);
    assert.ok(at >= 0, "anchor " + anchor);
  }
  const found = text.indexOf(from, at);
  assert.ok(found >= 0, "text " + from + " after " + anchors.join(" / "));
  return text.slice(0, found) + to + text.slice(found + from.length);
}

function applyEdits(text, edits) {
  return edits.reduce((result, [anchors, from, to]) => editAfter(result, anchors, from, to), text);
}

// What the source changed in the active master: its master block, one
// glyph's master layer and an alternate layer of that master.
const MASTER_EDITS = [
  [["fontMaster = (", 'id = "' + M + '";'], "xHeight = 470;", "xHeight = 477;"],
  [["glyphname = A;", 'layerId = "' + M + '";'], '"45 0 LINE"', '"41 0 LINE"'],
  [["glyphname = A;", 'layerId = "' + M + '";'], "width = 593;", "width = 611;"],
  [['layerId = "50EFFDD5-7E17-4ADC-BBC9-E16AAD6631DE";'], "width = ", "width = 1"]
];
// What the source changed elsewhere, none of which may reach the working copy.
const OTHER_EDITS = [
  [["fontMaster = (", 'id = "' + OTHER + '";'], "xHeight = 480;", "xHeight = 488;"],
  [["glyphname = A;", 'layerId = "' + OTHER + '";'], "width = 657;", "width = 700;"],
  // The source no longer has "I"; it has "Iota" instead, which is not added.
  [[], "glyphname = I;", "glyphname = Iota;"],
  // An alternate layer of the master under another id in the source.
  [["glyphname = _part.shoulder;"], 'layerId = "7C8F98EE-D140-44D5-86AE-E00A730464C0";',
    'layerId = "7C8F98EE-0000-4000-8000-E00A730464C0";'],
  [["kerning = {", '"@MMK_L_A" = {'], '"@MMK_R_J" = -30;', '"@MMK_R_J" = -99;'],
  [[], "leftKerningGroup = A;", "leftKerningGroup = A_source;"]
];
// The working copy's own edits: kept.
const WORKING_EDITS = [
  [[], "rightKerningGroup = A;", "rightKerningGroup = A_work;"],
  [["kerning = {", '"@MMK_L_A" = {'], '"@MMK_R_O" = -20;', '"@MMK_R_O" = -25;']
];

test("merging the active master from a newer source", async (t) => {
  const page = await openEditor();
  const merge = page.fn.mergeGlyphsMasterFromSource;
  const fixture = fixtureText("GlyphsUnitTestSans.glyphs");
  const working = applyEdits(fixture, WORKING_EDITS);
  const source = applyEdits(fixture, [...MASTER_EDITS, ...OTHER_EDITS]);

  await t.test("only the master block and the master's layers change", () => {
    const merged = merge(working, source, M);
    assert.equal(merged, applyEdits(working, MASTER_EDITS));
  });

  await t.test("a source without changes gives the working copy byte for byte", () => {
    assert.equal(merge(working, fixture, OTHER), working);
  });

  await t.test("a missing or empty master id throws its sentence", () => {
    assert.throws(() => merge(working, source, "0000"), { message: "The active master is not present in the Live Sync source." });
    assert.throws(() => merge(working, "{ glyphs = (); }", M), { message: "The active master is not present in the Live Sync source." });
    assert.throws(() => merge(working, source, ""), { message: "Live Sync has no active master." });
  });

  await t.test("a working layer no source layer matches keeps its inside", () => {
    // Before the mend it took the first source layer of the master, which
    // made two layers with the master's own id.
    const merged = merge(working, source, M);
    const start = merged.indexOf("glyphname = _part.shoulder;");
    const block = merged.slice(start, merged.indexOf("glyphname =", start + 10));
    assert.equal(block.split('layerId = "' + M + '";').length - 1, 1);
    assert.ok(block.includes('layerId = "7C8F98EE-D140-44D5-86AE-E00A730464C0";'));
  });
});

test("assignmentObjectRanges and masterLayerMatches", async () => {
  const page = await openEditor();
  const ranges = (text, assignment) => plain(page.fn.assignmentObjectRanges(text, assignment));
  const text = 'a = 1;\nlayers = (\n{n = "}{";},\n{m = "\\"}(";\nk = (1, {x = 2;});},\n{}\n);\nafter = ({z = 1;});';
  const found = ranges(text, "layers =");
  assert.deepEqual(found.map((r) => r.text), ['n = "}{";', 'm = "\\"}(";\nk = (1, {x = 2;});', ""]);
  for (const range of found) {
    assert.equal(text[range.start - 1], "{");
    assert.equal(text[range.end], "}");
    assert.equal(text.slice(range.start, range.end), range.text);
  }
  assert.deepEqual(ranges(text, "missing ="), []);
  assert.deepEqual(ranges("layers = {a = 1;};", "layers ="), []);

  const matches = page.fn.masterLayerMatches;
  for (const [block, expected] of [
    ['layerId = "M1";\nwidth = 1;', true],
    ["associatedMasterId = M1;\nlayerId = ALT;", true],
    ["layerId = M10;", false],
    ["userData = {\nlayerId = M1;\n};\nlayerId = X;", false],
    ['name = "layerId = M1;";', false]
  ]) assert.equal(matches(block, "M1"), expected, block);
});

// A saved Glyphs project open in the editor with its bridge; the snapshot
// commands answer from `source` (a function of the call).
async function liveSyncPage(commands, payloadExtra = {}) {
  const bytes = fs.readFileSync(path.join(FIXTURES, "GlyphsUnitTestSans3.glyphs"));
  const page = await editorWith(payloadOf("Sans3.glyphs", bytes, payloadExtra), {
    commands: {
      save_local_project: (args) => ({ id: args.projectId }), save_local_project_state: {}, acknowledge_opened_font: null,
      publish_local_project_revision: null, save_preview_font: null, ...commands
    }
  });
  page.toggle = (on) => {
    const toggle = page.document.getElementById("live-sync-toggle");
    toggle.checked = on;
    toggle.dispatchEvent(new page.window.Event("change"));
  };
  page.status = () => page.document.getElementById("live-sync-status").textContent;
  page.on = () => page.document.getElementById("live-sync-trigger").classList.contains("is-active");
  page.label = () => page.document.getElementById("live-sync-label").textContent;
  return { page, bytes };
}

function snapshot(text, signature) {
  return { signature, name: "Sans3.glyphs", base64: text === null ? null : Buffer.from(text).toString("base64"), sourcePath: "/fonts/Sans3.glyphs" };
}

test("the Live Sync switch follows the source file", async (t) => {
  const original = fixtureText("GlyphsUnitTestSans3.glyphs");
  const edited = editAfter(original, ["glyphname = A;", 'layerId = "' + M + '";'], "width = 593;", "width = 640;");
  let current = { text: original, signature: "a".repeat(64) };
  const { page } = await liveSyncPage({
    live_sync_snapshot: (args) => snapshot(args.knownSignature === current.signature ? null : current.text, current.signature)
  });
  const select = page.document.getElementById("master");
  select.value = M;
  select.dispatchEvent(new page.window.Event("change"));
  assert.equal(page.on(), false);
  assert.equal(page.label(), "Live Sync is off");

  await t.test("turning it on applies the source and starts polling", async () => {
    page.toggle(true);
    await until(() => page.status() === "Updated · watching original file.", "Live Sync on", 10000);
    assert.equal(page.on(), true);
    assert.equal(page.label(), "Live Sync is on");
    const lines = debugLines(page);
    assert.ok(lines.includes("LIVE SYNC SOURCE · /fonts/Sans3.glyphs · hash=" + "a".repeat(64)));
    assert.ok(lines.includes("LIVE SYNC INITIAL APPLY · master=" + M));
    assert.ok(lines.includes("LIVE SYNC ON · master=" + M + " · hash=" + "a".repeat(64) + " · preview requested"));
    assert.equal(page.window.TL_ORIGINAL_SOURCE_PATH, "/fonts/Sans3.glyphs");
  });

  await t.test("an unchanged file changes nothing; an edited one is merged and saved", async () => {
    const polls = () => page.calls.filter((c) => c.name === "live_sync_snapshot").length;
    const before = polls();
    await until(() => polls() >= before + 1, "a poll", 3000);
    assert.equal(page.status(), "Updated · watching original file.");
    const saves = page.calls.filter((c) => c.name === "save_local_project").length;
    current = { text: edited, signature: "b".repeat(64) };
    await until(() => /^Updated \d\d:\d\d:\d\d$/.test(page.status()), "the update", 5000);
    assert.ok(page.state.glyphsText.includes("width = 640;"));
    assert.ok(debugLines(page).includes("LIVE SYNC UPDATED · master=" + M));
    const saved = page.calls.filter((c) => c.name === "save_local_project");
    assert.ok(saved.length > saves);
    assert.ok(Buffer.from(saved[saved.length - 1].args.base64, "base64").toString().includes("width = 640;"));
    assert.equal(saved[saved.length - 1].args.originalSourcePath, "/fonts/Sans3.glyphs");
  });

  await t.test("changing the master stops it", async () => {
    select.value = OTHER;
    select.dispatchEvent(new page.window.Event("change"));
    await until(() => !page.on(), "Live Sync off");
    assert.equal(page.status(), "Stopped after changing master.");
    assert.ok(debugLines(page).includes("LIVE SYNC OFF · Stopped after changing master."));
  });
});

test("turning Live Sync on: the refusals", async (t) => {
  const withMaster = fixtureText("GlyphsUnitTestSans3.glyphs");
  for (const [name, commands, extra, expected, chooser] of [
    ["no stored source, the chooser dismissed", { live_sync_snapshot: () => Promise.reject("Choose the original .glyphs file to enable Live Sync."), choose_live_sync_source: null }, {}, "", true],
    ["a source without the master", { live_sync_snapshot: snapshot("{ fontMaster = ({id = X;}); }", "c".repeat(64)) }, {}, "The selected source does not contain the active master.", false],
    ["no base64 in the first snapshot", { live_sync_snapshot: snapshot(null, "d".repeat(64)) }, {}, "The initial Live Sync source snapshot is empty.", false],
    ["a project that is not saved", { live_sync_snapshot: snapshot(withMaster, "e".repeat(64)) }, { localProjectId: null }, "Available for saved Glyphs projects only.", false],
    ["a failed chooser", { live_sync_snapshot: () => Promise.reject("x"), choose_live_sync_source: () => Promise.reject("Live Sync requires an accessible .glyphs source file.") }, {}, "Live Sync requires an accessible .glyphs source file.", true]
  ]) {
    await t.test(name, async () => {
      const { page } = await liveSyncPage(commands, extra);
      if (extra.localProjectId === null) page.window.TL_LOCAL_PROJECT_ID = null;
      page.toggle(true);
      await until(() => debugLines(page).some((line) => line.startsWith("LIVE SYNC OFF")), "Live Sync off", 5000);
      assert.equal(page.status(), expected);
      assert.equal(page.on(), false);
      assert.equal(page.document.getElementById("live-sync-toggle").checked, false);
      assert.equal(page.calls.some((c) => c.name === "choose_live_sync_source"), chooser);
      assert.equal(page.state.glyphsText, withMaster, "nothing was merged");
    });
  }
});

test("the popover opens from the trigger and closes from outside", async () => {
  const { page } = await liveSyncPage({});
  const trigger = page.document.getElementById("live-sync-trigger");
  const popover = page.document.getElementById("live-sync-popover");
  trigger.click();
  assert.equal(popover.hidden, false);
  assert.equal(trigger.getAttribute("aria-expanded"), "true");
  popover.click();
  assert.equal(popover.hidden, false);
  page.document.body.click();
  assert.equal(popover.hidden, true);
  assert.equal(trigger.getAttribute("aria-expanded"), "false");
});

test("applying a snapshot refuses other files and another master", async () => {
  const { page } = await liveSyncPage({});
  const apply = (name, master) => page.window.TLDesktopApplyLiveSync(
    name === null ? null : new page.window.File(["x"], name), master).then(() => "applied", (error) => error.message);
  assert.equal(await apply("Sans3.txt", M), "Live Sync requires a .glyphs source.");
  assert.equal(await apply(null, M), "Live Sync requires a .glyphs source.");
  const select = page.document.getElementById("master");
  select.value = M;
  assert.equal(await apply("Sans3.GLYPHS", OTHER), "The active master changed; Live Sync was stopped.");
  const before = page.state.glyphsText;
  assert.equal(await apply("Sans3.glyphs", M), "The active master is not present in the Live Sync source.");
  assert.equal(page.state.glyphsText, before, "a failed merge stores nothing");
});
