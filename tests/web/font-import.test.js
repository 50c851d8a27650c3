// The editor's font import inside the real runtime and desktop font bridge:
// master names against glyphsLib, the refusals and the duplicate window of
// openFontFile, zipped UFOs and compiled fonts through the bridge's stored
// inspection, Update Font, and master switches.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const { FIXTURES, plain, fixtureText, until } = require("./harness");
const { IDBFactory } = require("fake-indexeddb");
const { PROJECT, payloadOf, debugLines, editorWith } = require("./desktop-font");

const REFERENCE_SCRIPT = path.join(__dirname, "tools", "glyphs_reference.py");
const FIXTURE_NAMES = fs.readdirSync(FIXTURES).filter((name) => name.endsWith(".glyphs")).sort();

function glyphsLibMasterNames(files) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "tl-masters-"));
  try {
    const paths = Object.entries(files).map(([name, text]) => {
      const file = path.join(folder, name);
      fs.writeFileSync(file, text);
      return file;
    });
    const reading = JSON.parse(execFileSync("/usr/bin/python3", [REFERENCE_SCRIPT, ...paths],
      { encoding: "utf8", maxBuffer: 64 << 20 }));
    const names = {};
    for (const [name, font] of Object.entries(reading)) names[name] = font.masters.map((m) => m.name);
    return names;
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

function fileOf(page, name, bytes, lastModified = 1000) {
  return new page.window.File([Buffer.from(bytes)], name, { type: "application/octet-stream", lastModified });
}

function blobText(page, blob) {
  return new Promise((resolve, reject) => {
    const reader = new page.window.FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error);
    reader.readAsText(blob);
  });
}

function ufoInspection(family, kerning) {
  return {
    upm: 1000, ascender: 700, descender: -200, italicAngle: 0, family, features: ["kern"], featureCode: "",
    warnings: [],
    glyphs: [
      { name: "A", productionName: "", codepoint: 65, encoded: true, left: "A", right: "A", width: 600, leftBearing: 10, rightBearing: 10, verticalOuterStems: false },
      { name: "O", productionName: "", codepoint: 79, encoded: true, left: "O", right: "O", width: 640, leftBearing: 40, rightBearing: 40, verticalOuterStems: true },
      { name: "V", productionName: "", codepoint: 86, encoded: true, left: "", right: "", width: 600, leftBearing: 5, rightBearing: 5, verticalOuterStems: false }
    ],
    kerning
  };
}

test("master names are those glyphsLib gives for every fixture", async (t) => {
  const page = await editorWith(null);
  const texts = Object.fromEntries(FIXTURE_NAMES.map((name) => [name, fixtureText(name)]));
  const expected = glyphsLibMasterNames(texts);
  assert.equal(FIXTURE_NAMES.length, 6);
  for (const name of FIXTURE_NAMES) {
    await t.test(name, () => {
      page.fn.loadGlyphsMetadata(fileOf(page, name, ""), texts[name]);
      assert.deepEqual(page.masters().map((m) => m[1]), expected[name]);
    });
  }
  await t.test("unnamed masters: Glyphs 2 by width, weight and custom; Glyphs 3 by position", () => {
    const two = '{\nfamilyName = Two;\nfontMaster = (\n{\nid = m1;\n},\n{\nid = m2;\nwidth = Condensed;\nweight = Bold;\ncustom = Slab;\n},\n{\nid = m3;\nstyleName = Display;\n}\n);\nglyphs = (\n);\n}\n';
    const three = '{\n.formatVersion = 3;\nfamilyName = Three;\nfontMaster = (\n{\nid = a;\n},\n{\nid = b;\n}\n);\nglyphs = (\n);\n}\n';
    const reference = glyphsLibMasterNames({ "Two.glyphs": two, "Three.glyphs": three });
    page.fn.loadGlyphsMetadata(fileOf(page, "Two.glyphs", ""), two);
    assert.deepEqual(page.masters().map((m) => m[1]), ["Regular", "Condensed Bold Slab", "Display"]);
    assert.deepEqual(reference["Two.glyphs"].slice(0, 2), ["Regular", "Condensed Bold Slab"]);
    page.fn.loadGlyphsMetadata(fileOf(page, "Three.glyphs", ""), three);
    assert.deepEqual(page.masters(), [["a", "Master 1"], ["b", "Master 2"]]);
    assert.ok(page.document.getElementById("file-row").classList.contains("no-masters") === false);
  });
});

test("Rubik handed over by the bridge: name, masters, kerning, trace lines, no console error", async () => {
  const bytes = fs.readFileSync(path.join(FIXTURES, "Rubik.glyphs"));
  const page = await editorWith(payloadOf("Rubik.glyphs", bytes));
  assert.equal(page.fontName(), " Rubik");
  assert.deepEqual(page.masters().map((m) => m[1]), ["Light", "Black"]);
  assert.equal(page.state.activeMasterId, page.masters()[0][0]);
  assert.equal(page.state.sourceName, "Rubik.glyphs");
  assert.equal(page.state.groupLeftKey, "leftKerningGroup");
  assert.ok(page.state.glyphData.length > 700);
  assert.deepEqual(plain(page.state.sourceKerning),
    plain(page.fn.parseKerningEntries(page.state.glyphsText, page.state.activeMasterId)));
  assert.ok(page.state.pairs.length > 0, "the first samples are generated");
  const lines = debugLines(page);
  const order = ["OPEN TRACE bridge-before · active=(none) · input=(empty)", "OPEN TRACE native · generation=1",
    "Received Rubik.glyphs · ", "Decoded " + bytes.length + " bytes", "OPEN TRACE input · name=Rubik.glyphs",
    "Input populated; calling editor import directly", "OPEN FONT request · name=Rubik.glyphs · format=glyphs · bytes=" +
    bytes.length + " · persist=true", "FORMAT SELECT", "FORMAT PREPARE", "FORMAT READY · name=Rubik.glyphs · format=glyphs",
    "Editor import returned; current label:  Rubik"];
  let at = -1;
  for (const start of order) {
    const found = lines.findIndex((line, i) => i > at && line.startsWith(start));
    assert.ok(found > at, "in order: " + start + "\n" + lines.join("\n"));
    at = found;
  }
  assert.deepEqual(page.errors, []);
  assert.deepEqual(page.failures, []);
  assert.equal(page.window.TL_LOCAL_PROJECT_ID, "0b7c9d1e-1111-4222-8333-944455556666");
  assert.equal(page.window.TL_ORIGINAL_SOURCE_PATH, "/fonts/Rubik.glyphs");
  assert.match(page.window.TL_PREVIEW_SOURCE_REVISION, /^[0-9a-f]{64}$/);
});

test("openFontFile: refusals, the 3-second window, and the working copy under both keys", async (t) => {
  const page = await editorWith(null, { setup(window) { window.TL_VANTORIN_CONFIG = undefined; } });
  const text = fixtureText("GlyphsUnitTestSans.glyphs");
  let now = 1000000;
  page.window.Date.now = () => now;

  await t.test("Font.zip and Font.ufo", async () => {
    await assert.rejects(page.fn.openFontFile(fileOf(page, "Font.zip", "PK"), true),
      { message: "The ZIP filename does not identify a UFO." });
    await assert.rejects(page.fn.openFontFile(fileOf(page, "Font.ufo", ""), true),
      { message: "An uncompressed UFO folder cannot be imported." });
    assert.deepEqual(page.alerts, [
      "The ZIP must use the name “font-name.ufo.zip” so Tessolume can identify it as a UFO.",
      "UFO folders must be compressed before importing them. Create a ZIP named “Font.ufo.zip” and load that file instead."
    ]);
    assert.equal(page.state.sourceName, "", "nothing was opened");
  });

  await t.test("the same file twice within 3 s imports once", async () => {
    const file = fileOf(page, "Sans.glyphs", text);
    assert.equal(await page.fn.openFontFile(file, true), true);
    page.state.values["A/V"] = -30;
    now += 2999;
    assert.equal(await page.fn.openFontFile(file, true), false);
    assert.equal(page.state.values["A/V"], -30, "the second delivery changed nothing");
    now += 1;
    assert.equal(await page.fn.openFontFile(file, true), true);
    assert.equal(page.state.values["A/V"], undefined, "a real import starts afresh");
    assert.equal(await page.fn.openFontFile(file, false), true, "a restore is never a duplicate");
  });

  await t.test("the working copy is stored under the current and the project key", async () => {
    const db = await new Promise((resolve, reject) => {
      const request = page.window.indexedDB.open("OrlimetLocal");
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
    const read = (key) => new Promise((resolve) => {
      const get = db.transaction("workingFiles").objectStore("workingFiles").get(key);
      get.onsuccess = () => resolve(get.result);
    });
    const current = await read("current:0");
    const project = await read("project:0:Sans.glyphs");
    db.close();
    for (const record of [current, project]) {
      assert.deepEqual(Object.keys(record).sort(), ["blob", "handle", "localProjectId", "name", "ownerUserId", "previewCacheId",
        "serverProjectId", "serverVersionId", "type", "updated"]);
      assert.equal(record.name, "Sans.glyphs");
      assert.equal(record.ownerUserId, 0);
      assert.equal(record.handle, null);
      assert.match(record.previewCacheId, new RegExp("^" + now.toString(36) + "-" + Buffer.byteLength(text) + "-1000$"));
    }
    assert.equal(page.state.sourceType, "application/octet-stream");
    assert.equal(await blobText(page, page.state.workingCopy), text);
  });
});

test("a preferred master that no longer exists leaves the first selected", async () => {
  const page = await editorWith(null);
  const text = fixtureText("Lexend.glyphs");
  const ids = plain(page.fn.balancedBlocks(text, "fontMaster =")).map((block) => page.fn.topLevelGlyphsValue(block, "id"));
  page.fn.loadGlyphsMetadata(fileOf(page, "Lexend.glyphs", ""), text, { masterId: "no-such-master" });
  assert.equal(page.state.activeMasterId, ids[0]);
  page.fn.loadGlyphsMetadata(fileOf(page, "Lexend.glyphs", ""), text, { masterId: ids[3] });
  assert.equal(page.state.activeMasterId, ids[3]);
  assert.equal(page.document.getElementById("master").value, ids[3]);
  assert.deepEqual(plain(page.state.masterMetrics[ids[3]]), plain(page.fn.masterVerticalMetrics(text,
    page.fn.balancedBlocks(text, "fontMaster =")[3])));
});

test("masters: A → B → A restores A's work with empty undo stacks; Ctrl+↓ and Ctrl+↑ switch", async () => {
  const bytes = fs.readFileSync(path.join(FIXTURES, "Lexend.glyphs"));
  const page = await editorWith(payloadOf("Lexend.glyphs", bytes));
  const [a, b] = page.masters().map((m) => m[0]);
  const select = page.document.getElementById("master");
  const switched = [];
  page.document.addEventListener("tl-master-will-change", (event) => switched.push(plain(event.detail)));
  page.state.values["@MMK_L_A/@MMK_R_V"] = -77;
  page.state.exceptions["A/V"] = true;
  page.state.exceptionValues["A/V"] = -12;
  page.state.deletedKerningRecords["@MMK_L_T/@MMK_R_o"] = true;
  page.state.kerningListUndoStack.push({});
  page.state.autokernUndoStack.push({});
  const kerningOfA = plain(page.state.sourceKerning);

  select.value = b;
  select.dispatchEvent(new page.window.Event("change"));
  assert.equal(page.state.activeMasterId, b);
  assert.deepEqual(plain(page.state.values), {});
  assert.deepEqual(plain(page.state.sourceKerning), plain(page.fn.parseKerningEntries(page.state.glyphsText, b)));
  assert.deepEqual([page.state.kerningListUndoStack.length, page.state.autokernUndoStack.length], [0, 0]);

  select.value = a;
  select.dispatchEvent(new page.window.Event("change"));
  assert.equal(page.state.activeMasterId, a);
  assert.deepEqual(plain(page.state.values), { "@MMK_L_A/@MMK_R_V": -77 });
  assert.deepEqual(plain(page.state.exceptions), { "A/V": true });
  assert.deepEqual(plain(page.state.exceptionValues), { "A/V": -12 });
  assert.deepEqual(plain(page.state.deletedKerningRecords), { "@MMK_L_T/@MMK_R_o": true });
  assert.deepEqual(plain(page.state.sourceKerning), kerningOfA);
  assert.deepEqual([page.state.kerningListUndoStack.length, page.state.autokernUndoStack.length], [0, 0]);
  assert.deepEqual(switched, [{ from: a, to: b }, { from: b, to: a }]);

  const key = (k) => page.document.body.dispatchEvent(new page.window.KeyboardEvent("keydown", { key: k, ctrlKey: true, bubbles: true }));
  key("ArrowDown");
  assert.equal(page.state.activeMasterId, b);
  key("ArrowUp");
  key("ArrowUp");
  assert.equal(page.state.activeMasterId, page.masters().at(-1)[0], "Ctrl+↑ from the first wraps to the last");
});

test("a zipped UFO through the bridge's stored inspection: group prefixes, zero pairs, one master", async () => {
  const bytes = Buffer.from("PK\x03\x04 Sans UFO");
  const inspection = ufoInspection("Sans UFO", [
    { left: "public.kern1.O", right: "public.kern2.A", value: -40 },
    { left: "V", right: "public.kern2.O", value: "-15" },
    { left: "A", right: "V", value: 0 },
    { left: "A", right: "O", value: "x" }
  ]);
  const page = await editorWith(payloadOf("Sans.ufo.zip", bytes, { inspectionJson: JSON.stringify(inspection) }));
  assert.equal(page.fontName(), " Sans UFO");
  assert.deepEqual(plain(page.state.sourceKerning), [
    { left: "@MMK_L_O", right: "@MMK_R_A", value: -40, source: true },
    { left: "V", right: "@MMK_R_O", value: -15, source: true }
  ]);
  assert.deepEqual([page.state.groupLeftKey, page.state.groupRightKey], ["public.kern2", "public.kern1"]);
  assert.deepEqual(page.masters(), []);
  assert.ok(page.document.getElementById("file-row").classList.contains("no-masters"));
  assert.deepEqual(plain(page.state.glyphData[1]), {
    name: "O", productionName: "O", character: "O", unicode: 79, left: "O", right: "O", width: 640,
    leftBearing: 40, rightBearing: 40, verticalOuterStems: true, sourceText: ""
  });
  assert.deepEqual(plain(page.state.workingGroupAssignments), { A: { left: "A", right: "A" }, O: { left: "O", right: "O" }, V: { left: "", right: "" } });
  assert.deepEqual(page.calls.filter((c) => c.name.startsWith("inspect_")), [], "the stored inspection answered");
  assert.deepEqual(page.errors, []);
});

test("Update Font of a zipped UFO inspects the new bytes and keeps the groups", async () => {
  const first = Buffer.from("PK\x03\x04 first");
  const changed = ufoInspection("Sans Changed", [{ left: "public.kern1.O", right: "public.kern2.A", value: -90 }]);
  changed.glyphs[0].left = "Other";
  const page = await editorWith(payloadOf("Sans.ufo.zip", first, {
    inspectionJson: JSON.stringify(ufoInspection("Sans", [{ left: "public.kern1.O", right: "public.kern2.A", value: -40 }]))
  }), { commands: { inspect_local_ufo: () => JSON.stringify(changed), save_local_project: () => ({ id: "p-ufo" }) } });
  page.state.values["@MMK_L_O/@MMK_R_A"] = -55;
  const input = page.document.getElementById("font-file");
  input.dataset.mode = "update";
  const update = fileOf(page, "Sans.ufo.zip", "PK\x03\x04 second");
  await page.fn.refreshFontFile(update);
  const inspected = page.calls.filter((c) => c.name === "inspect_local_ufo");
  assert.equal(inspected.length, 1);
  assert.deepEqual(plain(inspected[0].args), { base64: Buffer.from("PK\x03\x04 second").toString("base64"), fileName: "Sans.ufo.zip" });
  assert.equal(page.fontName(), " Sans Changed");
  assert.equal(page.state.glyphData[0].left, "A", "Update Font never brings new groups");
  assert.equal(page.state.values["@MMK_L_O/@MMK_R_A"], -55, "the session is kept");
  assert.equal(await blobText(page, page.state.workingCopy), "PK\x03\x04 second");
  const saved = page.calls.filter((c) => c.name === "save_local_project");
  assert.deepEqual(saved.map((c) => Buffer.from(c.args.base64, "base64").toString("latin1")),
    ["PK\x03\x04 first", "PK\x03\x04 second"], "the opened font, then the new bytes go into the project");
});

test("compiled fonts: the kerning state line, instances, and Update Font refusing another kind", async () => {
  const bytes = Buffer.from("OTTO a compiled font");
  const inspection = {
    upm: 2048, ascender: 1900, descender: -500, italicAngle: -12, family: "Sans Var", features: [],
    glyphs: ufoInspection("", []).glyphs.map((glyph) => ({ ...glyph, left: "", right: "" })),
    kerning: [{ left: "A", right: "V", value: -80 }, { left: "", right: "V", value: -10 }, { left: "V", right: "A", value: 0 }],
    instances: [{ id: "wght=300", name: "Light" }, { id: "wght=900", name: "Black" }],
    instanceId: "wght=300"
  };
  const page = await editorWith(payloadOf("Sans.otf", bytes, { inspectionJson: JSON.stringify(inspection) }));
  assert.ok(debugLines(page).includes("Kerning state · font=1 · local=1"), debugLines(page).join("\n"));
  assert.deepEqual(page.masters(), [["wght=300", "Light"], ["wght=900", "Black"]]);
  assert.equal(page.state.activeMasterId, "wght=300");
  assert.deepEqual(plain(page.state.masterMetrics["wght=300"]), { ascender: 1900, descender: -500, italicAngle: -12 });
  assert.equal(page.state.upm, 2048);
  assert.deepEqual([page.state.groupLeftKey, page.state.groupRightKey], ["binaryLeftGroup", "binaryRightGroup"]);

  // An instance of the opened font: the stored inspection with only instanceId changed.
  const select = page.document.getElementById("master");
  select.value = "wght=900";
  select.dispatchEvent(new page.window.Event("change"));
  await until(() => debugLines(page).some((line) => line === "Binary instance selected · wght=900"), "the instance");
  await until(() => page.state.activeMasterId === "wght=900" && select.value === "wght=900", "the switch");
  assert.deepEqual(page.calls.filter((c) => c.name.startsWith("inspect_")), []);

  const updates = [];
  page.document.addEventListener("tl-font-update-debug", (event) => updates.push(plain(event.detail)));
  assert.equal(await page.fn.refreshFontFile(fileOf(page, "Sans.ttf", "\0\x01\0\0")), false);
  assert.deepEqual(page.alerts, ["Choose an updated .otf file."]);
  assert.equal(updates[0].phase, "rejected-extension");
  assert.equal(updates[0].detail, ".otf != .ttf");
  assert.equal(page.state.sourceName, "Sans.otf");
});

test("an inspection failure shows the import error and the alert", async () => {
  const page = await editorWith(payloadOf("Broken.ttf", Buffer.from("\0\x01\0\0 broken")), {
    commands: { inspect_local_binary: () => { throw "No glyphs in this font."; } }
  });
  assert.ok(debugLines(page).includes("LOCAL FONT ERROR · No glyphs in this font."), debugLines(page).join("\n"));
  assert.ok(debugLines(page).some((line) => line.startsWith("FORMAT FAILED · name=Broken.ttf · format=ttf · error=No glyphs")));
  const status = page.document.getElementById("copy-status");
  assert.equal(status.textContent, "Font import error");
  assert.equal(status.title, "No glyphs in this font.");
  assert.equal(status.classList.contains("loading"), false);
  const inspected = page.calls.filter((c) => c.name === "inspect_local_binary");
  assert.equal(inspected.length, 1, "a failed inspection at open inspects the bytes");
  assert.equal(inspected[0].args.selection, "");
});

test("a save asked while a font comes in waits for the import and never writes its half-loaded state", async () => {
  let release = null;
  const session = {
    pairs: [], knownKernPairs: [], values: {}, projectGroupsVersion: 2,
    projectGroupAssignments: { A: { left: "Round", right: "A" }, O: { left: "Round", right: "O" } }
  };
  const page = await editorWith(payloadOf("Sans.ufo.zip", Buffer.from("PK\x03\x04 Sans UFO"),
    { projectStateJson: JSON.stringify(session) }), {
    wait: false,
    commands: {
      inspect_local_ufo: () => new Promise((resolve) => {
        release = () => resolve(JSON.stringify(ufoInspection("Sans UFO", [])));
      }),
      save_local_project: () => ({ id: PROJECT })
    }
  });
  const states = () => page.calls.filter((c) => c.name === "save_local_project_state").map((c) => JSON.parse(c.args.stateJson));
  await until(() => release !== null, "the inspection to be asked for", 20000);
  assert.equal(page.state.sourceName, "Sans.ufo.zip", "the import is under way");
  // The groups panel asks for a save on opening; so does a page that goes.
  page.fn.persistKerningSession("open-groups");
  await new Promise((resolve) => setTimeout(resolve, 400));
  await page.fn.flushKerningSession();
  assert.deepEqual(states(), [], "nothing is saved from the half-loaded state");
  assert.equal(page.window.TL_LOCAL_PROJECT_STATE_JSON, JSON.stringify(session));

  release();
  await until(() => states().some((s) => s.audit && s.audit.action === "open-groups"), "the asked save after the import", 20000);
  assert.ok(states().length >= 1);
  for (const saved of states()) {
    assert.deepEqual(plain(saved.projectGroupAssignments), session.projectGroupAssignments);
  }
});

// The working copy record the page keeps for the current user, once written.
async function currentRecord(indexedDB) {
  for (let tries = 0; tries < 200; tries++) {
    const record = await new Promise((resolve) => {
      const open = indexedDB.open("OrlimetLocal");
      open.onsuccess = () => {
        const db = open.result;
        if (!db.objectStoreNames.contains("workingFiles")) { db.close(); resolve(null); return; }
        const get = db.transaction("workingFiles").objectStore("workingFiles").get("current:0");
        get.onsuccess = () => { db.close(); resolve(get.result || null); };
        get.onerror = () => { db.close(); resolve(null); };
      };
      open.onerror = () => resolve(null);
    });
    if (record) return record;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  return {};
}

test("the working copy record names the local project it belongs to, and no project for a loose font", async (t) => {
  const bytes = fs.readFileSync(path.join(FIXTURES, "GlyphsUnitTestSans3.glyphs"));
  const cases = [
    { name: "a project", project: PROJECT },
    { name: "a font without a project", project: null }
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const indexedDB = new IDBFactory();
      await editorWith(payloadOf("GlyphsUnitTestSans3.glyphs", bytes, { localProjectId: c.project }), {
        setup(window) { window.indexedDB = indexedDB; },
        commands: { save_local_project: () => ({ id: c.project }), save_local_project_state: null, acknowledge_opened_font: null }
      });
      const record = await currentRecord(indexedDB);
      assert.equal(record.name, "GlyphsUnitTestSans3.glyphs");
      assert.equal(record.localProjectId, c.project);
    });
  }
});
