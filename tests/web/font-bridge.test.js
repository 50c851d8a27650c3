// The desktop font bridge in the editor page: endpoint routing of the
// replaced fetch, the hand-over order, the user menu and the diagnostics log.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { FIXTURES, plain, until } = require("./harness");
const { PROJECT, payloadOf: handedOver, debugLines, editorWith } = require("./desktop-font");

// The bridge's own tests hand over generation 4.
function payloadOf(name, bytes, extra = {}) {
  return handedOver(name, bytes, { openGeneration: 4, ...extra });
}

function bridgePage(payload, options = {}) {
  return editorWith(payload, options);
}

function form(page, fields) {
  const body = new page.window.FormData();
  for (const [name, value] of Object.entries(fields)) {
    if (value && value.file) body.append(name, new page.window.File([Buffer.from(value.file)], value.name || "posted.bin"));
    else body.append(name, value);
  }
  return body;
}

async function post(page, endpoint, fields) {
  const response = await page.window.fetch(endpoint, { method: "POST", body: form(page, fields) });
  const text = await response.text();
  return { status: response.status, type: response.headers.get("Content-Type"),
    engine: response.headers.get("X-Tessolume-Engine"), text };
}

function commandCalls(page, name) {
  return page.calls.filter((c) => c.name === name).map((c) => plain(c.args));
}

const BINARY = Buffer.from("OTTO opened compiled font");
const INSPECTION = { family: "Sans", upm: 1000, glyphs: [], kerning: [], instances: [{ id: "wght=400", name: "Regular" }, { id: "wght=700", name: "Bold" }], instanceId: "wght=400" };

test("routing of the replaced fetch", async (t) => {
  const page = await bridgePage(payloadOf("Sans.otf", BINARY, {
    inspectionJson: JSON.stringify(INSPECTION), inspectionEndpoint: "inspect-binary-font.php", detectedFormat: "otf"
  }), {
    commands: {
      read_local_preview: (args) => (args.selection === "cached" ? Buffer.from("font bytes").toString("base64") : null),
      run_local_autokern: (args) => {
        if (args.master === "miss") throw "Engine said TL_AUTOKERN_CACHE_MISS:  The cached local font is no longer available.";
        if (args.master === "bad") return "not json";
        return JSON.stringify({ pairs: [{ left: "A", right: "V", margin: 61.26, kern: -40, collisionGuarded: true,
          collisionDebug: { proposed: -45, proposedMargin: 55.55, safety: 4, finalMargin: 60.04 } }], localRuntime: { source: "cache", worker: "w1", elapsedMs: 12 } });
      },
      inspect_local_binary: () => JSON.stringify({ family: "Other" }),
      inspect_local_ufo: () => { throw "Not a UFO."; },
      run_local_preview: () => Buffer.from("preview").toString("base64")
    }
  });
  // The import itself asked for the opened font's inspection: answered from storage.
  assert.deepEqual(commandCalls(page, "inspect_local_binary"), []);

  await t.test("rule 1: a saved preview by GET; POST passes through", async () => {
    const hit = await page.window.fetch("https://app.test/api/project-preview.php?master=cached");
    assert.equal(hit.status, 200);
    assert.equal(hit.headers.get("Content-Type"), "font/ttf");
    assert.equal(hit.headers.get("X-Tessolume-Cache"), "hit");
    assert.equal(await hit.text(), "font bytes");
    assert.deepEqual(commandCalls(page, "read_local_preview")[0],
      { kind: "binary", base64: BINARY.toString("base64"), selection: "cached", projectId: PROJECT });
    const miss = await page.window.fetch("project-preview.php", { method: "GET" });
    assert.equal(miss.status, 404);
    assert.equal(commandCalls(page, "read_local_preview")[1].selection, "");
    assert.ok(debugLines(page).includes("Saved local preview loaded · selection: cached"));
    const before = page.fetches.length;
    await assert.rejects(page.window.fetch("project-preview.php", { method: "POST" }));
    assert.equal(page.fetches.length, before + 1, "the page's own fetch");
    assert.equal(commandCalls(page, "read_local_preview").length, 2);
  });

  await t.test("rule 3: Autokern answers, a cache miss and an engine failure", async () => {
    const ok = await post(page, "autokern.php", { master: "m1", data: '{"pairs":[]}' });
    assert.equal(ok.status, 200);
    assert.equal(ok.type, "application/json");
    assert.deepEqual(commandCalls(page, "run_local_autokern")[0], {
      base64: BINARY.toString("base64"), fontKey: null, fileName: "Sans.otf", master: "m1", data: '{"pairs":[]}', projectId: PROJECT
    });
    const lines = debugLines(page);
    assert.ok(lines.includes("AUTOKERN CACHE · source=cache · worker=w1 · elapsed=12 ms"));
    assert.ok(lines.includes("Local Autokern completed · 1 pairs · collision guard: 1"));
    assert.ok(lines.includes("COLLISION A/V · modelMargin=61.3 · proposed=-45 · real=55.6 · safety=4 · final=-40 · finalReal=60 · result=LIMITED"), lines.join("\n"));
    const miss = await post(page, "autokern.php", { master: "miss", fontId: "key-1" });
    assert.deepEqual([miss.status, JSON.parse(miss.text)], [409, { error: "The cached local font is no longer available." }]);
    assert.deepEqual([commandCalls(page, "run_local_autokern")[1].base64, commandCalls(page, "run_local_autokern")[1].fontKey], [null, "key-1"]);
    const bad = await post(page, "autokern.php", { master: "bad" });
    assert.equal(bad.status, 422);
  });

  await t.test("rule 4: an instance of the opened font changes only instanceId", async () => {
    const answer = await post(page, "inspect-binary-font.php", { font: { file: BINARY, name: "Sans.otf" }, instance: "wght=700" });
    assert.equal(answer.status, 200);
    assert.equal(answer.engine, "local-selection");
    assert.deepEqual(JSON.parse(answer.text), { ...INSPECTION, instanceId: "wght=700" });
    assert.ok(debugLines(page).includes("Binary instance selected · wght=700"));
  });

  await t.test("rule 5: the opened font's inspection as stored", async () => {
    const answer = await post(page, "inspect-binary-font.php", { font: { file: BINARY, name: "Sans.otf" } });
    assert.deepEqual([answer.status, answer.engine, answer.type, answer.text],
      [200, "local", "application/json", JSON.stringify(INSPECTION)]);
    assert.deepEqual(commandCalls(page, "inspect_local_binary"), [], "the opened bytes call nothing");
  });

  await t.test("other bytes are inspected: compiled fonts with the instance, UFOs by inspect_local_ufo", async () => {
    const other = await post(page, "inspect-binary-font.php", { font: { file: "OTTO updated", name: "New.otf" }, instance: "wght=700" });
    assert.deepEqual([other.status, JSON.parse(other.text)], [200, { family: "Other" }]);
    assert.deepEqual(commandCalls(page, "inspect_local_binary"),
      [{ base64: Buffer.from("OTTO updated").toString("base64"), fileName: "New.otf", selection: "wght=700" }]);
    const ufo = await post(page, "inspect-ufo.php", { font: { file: "PK\x03\x04", name: "New.ufo.zip" } });
    assert.deepEqual([ufo.status, JSON.parse(ufo.text)], [422, { error: "Not a UFO." }]);
    assert.deepEqual(commandCalls(page, "inspect_local_ufo"),
      [{ base64: Buffer.from("PK\x03\x04").toString("base64"), fileName: "New.ufo.zip" }]);
  });

  await t.test("rule 6: the preview adapter", async () => {
    const answer = await page.window.fetch("preview-binary-font.php", { method: "POST", body: form(page, { instance: "wght=700" }) });
    assert.equal(answer.status, 200);
    assert.equal(answer.headers.get("X-Tessolume-Engine"), "local");
    assert.equal(await answer.text(), "preview");
    assert.deepEqual(commandCalls(page, "run_local_preview").at(-1), {
      kind: "binary", base64: BINARY.toString("base64"), fileName: "Sans.otf", selection: "wght=700", projectId: PROJECT, masterIndex: null
    });
    assert.ok(debugLines(page).includes("Preview requested: binary · selection: wght=700 · source: opened project"));
    assert.ok(debugLines(page).includes("Local preview generated: 12 base64 chars"));
  });

  await t.test("FORMAT ROUTE lines", () => {
    assert.ok(debugLines(page).includes("FORMAT ROUTE · requested=inspect-ufo.php · active=Sans.otf · detected=otf · expected=inspect-binary-font.php · generation=4"));
  });
});

test("without a font: Autokern has no source, previews and inspections go to the page's fetch", async () => {
  const page = await bridgePage(null);
  assert.ok(debugLines(page).includes("No pending font returned; checking restored local project"));
  assert.ok(debugLines(page).includes("No restored local font found"));
  const autokern = await post(page, "autokern.php", { master: "" });
  assert.deepEqual([autokern.status, JSON.parse(autokern.text)], [422, { error: "The local Autokern source font is unavailable." }]);
  assert.ok(debugLines(page).includes("AUTOKERN ERROR: The local Autokern source font is unavailable."));
  const before = page.fetches.length;
  await assert.rejects(page.window.fetch("preview-font.php", { method: "POST", body: form(page, {}) }));
  await assert.rejects(page.window.fetch("inspect-ufo.php", { method: "POST", body: form(page, {}) }));
  assert.deepEqual(page.fetches.slice(before).map((f) => f.url), ["preview-font.php", "inspect-ufo.php"]);
  assert.ok(debugLines(page).includes("FORMAT ROUTE · requested=preview-font.php · active=(none) · detected=none · expected=none · generation=none"));
  assert.equal(page.document.getElementById("font-name").textContent, "No font loaded");
  assert.deepEqual([page.window.TL_LOCAL_PROJECT_ID, page.window.TL_PREVIEW_SOURCE_REVISION, page.window.TL_ORIGINAL_SOURCE_PATH],
    [null, "", ""]);
  assert.deepEqual(page.errors, []);
});

test("a preview asked during the import is answered after it", async () => {
  let release;
  const pending = new Promise((resolve) => { release = resolve; });
  const bytes = fs.readFileSync(path.join(FIXTURES, "GlyphsUnitTestSans.glyphs"));
  const page = await bridgePage(null, {
    wait: false,
    commands: {
      take_opened_font: () => pending,
      run_local_preview: () => Buffer.from("glyphs preview").toString("base64")
    }
  });
  const answer = page.window.fetch("preview-font.php", { method: "POST", body: form(page, { master: "" }) });
  await new Promise((resolve) => setTimeout(resolve, 100));
  assert.deepEqual(commandCalls(page, "run_local_preview"), [], "held while the import runs");
  release(payloadOf("GlyphsUnitTestSans.glyphs", bytes));
  assert.equal(await (await answer).text(), "glyphs preview");
  const lines = debugLines(page);
  const returned = lines.findIndex((line) => line === "Editor import returned; current label:  Glyphs Unit Test Sans");
  const requested = lines.findIndex((line) => line.startsWith("Preview requested: glyphs · selection: (default)"));
  assert.ok(returned >= 0 && requested > returned, lines.join("\n"));
  assert.equal(commandCalls(page, "run_local_preview")[0].masterIndex, 0);
});

test("hand-over failures are shown on the font name", async (t) => {
  await t.test("an engine failure of take_opened_font", async () => {
    const page = await bridgePage(null, { commands: { take_opened_font: () => { throw "The pending font is unavailable."; } } });
    const label = page.document.getElementById("font-name");
    assert.equal(label.textContent, "Local font error");
    assert.equal(label.title, "The pending font is unavailable.");
    assert.ok(debugLines(page).includes("LOCAL FONT ERROR · The pending font is unavailable."));
    assert.deepEqual(page.errors.map((e) => e[0]), ["Could not open the local font"]);
  });
});

test("user menu, help text, load-font capture and the diagnostics panel", async () => {
  const page = await bridgePage(null, { commands: { current_account: { name: "Ana Font", email: "ana@example.com" }, choose_font: null } });
  const doc = page.document;
  const dropdown = doc.querySelector("[data-user-dropdown]");
  assert.equal(dropdown.querySelectorAll("a, form").length, 0);
  assert.deepEqual(Array.from(dropdown.querySelectorAll("button")).slice(-3).map((b) => b.textContent),
    ["Backup & transfer…", "Diagnostics…", "Sign out"]);
  await until(() => doc.querySelector("[data-desktop-user-name]").textContent === "Ana Font", "the account name");
  assert.equal(doc.querySelector("[data-desktop-user-name]").title, "Ana Font");
  assert.equal(doc.querySelector("#group-members-panel .group-drop-help").textContent,
    "Double-click a key glyph. Select glyphs with Ctrl-click or Shift-click, then drag the selection here.");

  let pageHandler = 0;
  doc.getElementById("load-font").addEventListener("click", () => { pageHandler++; });
  doc.getElementById("load-font").click();
  assert.equal(pageHandler, 0);
  assert.equal(commandCalls(page, "choose_font").length, 1);

  doc.dispatchEvent(new page.window.CustomEvent("tl-font-debug", { detail: "<b>not markup</b>" }));
  doc.dispatchEvent(new page.window.CustomEvent("tl-kerning-debug", {}));
  doc.dispatchEvent(new page.window.CustomEvent("tl-group-debug", { detail: { message: "Saved", details: "3 groups" } }));
  const diagnostics = Array.from(dropdown.querySelectorAll("button")).find((b) => b.textContent === "Diagnostics…");
  diagnostics.click();
  const panel = doc.getElementById("desktop-diagnostics");
  assert.equal(panel.hidden, false);
  const text = panel.querySelector("textarea").value;
  assert.match(text, /· <b>not markup<\/b>\n.*· KERN RESOLUTION · No detail\n.*· KERNING GROUPS · Saved · 3 groups$/);
  assert.equal(doc.querySelector("#local-font-debug b"), null, "log lines are text");
  doc.dispatchEvent(new page.window.CustomEvent("tl-font-debug", {}));
  assert.match(panel.querySelector("textarea").value, /Font state updated$/);
  diagnostics.click();
  assert.equal(panel.hidden, true);
});
