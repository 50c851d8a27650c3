// Export of the working copy: the font bridge's export adapter (the engine's
// refusal over corrupt glyphs, the question, the retry) and the page's
// EXPORT with its metadata, request form and download.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { FIXTURES, plain, until } = require("./harness");
const { PROJECT, payloadOf, debugLines, editorWith } = require("./desktop-font");

const SANS = fs.readFileSync(path.join(FIXTURES, "GlyphsUnitTestSans.glyphs"));
const EXPORTED = Buffer.from("exported \u00ff font bytes", "latin1");
const REFUSAL = "The font holds corrupt glyphs.\nTL_EXPORT_OMISSIONS:";

// The editor with GlyphsUnitTestSans open; run_local_export answers with
// `exporter(args)` (throw to fail) and TL_CONFIRM with `confirmAnswer`.
async function exportPage(exporter, confirmAnswer = true) {
  const page = await editorWith(payloadOf("Sans.glyphs", SANS), {
    commands: { run_local_export: (args) => exporter(plain(args)) }
  });
  page.confirms = [];
  page.window.TL_CONFIRM = (text, label, title) => {
    page.confirms.push({ text, label, title });
    return Promise.resolve(confirmAnswer);
  };
  page.downloads = [];
  page.revoked = [];
  page.window.URL.createObjectURL = (blob) => {
    page.downloads.push({ blob });
    return "blob:tessolume://app/" + page.downloads.length;
  };
  page.window.URL.revokeObjectURL = (url) => page.revoked.push(url);
  page.window.HTMLAnchorElement.prototype.click = function () {
    const last = page.downloads[page.downloads.length - 1];
    Object.assign(last, { href: this.href, name: this.download, attached: this.isConnected });
  };
  page.exportCalls = () => page.calls.filter((c) => c.name === "run_local_export").map((c) => plain(c.args));
  return page;
}

async function post(page, fields) {
  const form = new page.window.FormData();
  for (const [name, value] of Object.entries(fields)) {
    if (value && value.file) form.append(name, new page.window.File([Buffer.from(value.file)], value.name));
    else form.append(name, value);
  }
  const response = await page.window.fetch("export-working-copy.php", { method: "POST", body: form });
  return {
    status: response.status, type: response.headers.get("Content-Type"),
    cancelled: response.headers.get("X-Tessolume-Export-Cancelled"), body: Buffer.from(await response.arrayBuffer())
  };
}

test("the export adapter: arguments, answers and debug lines", async (t) => {
  let next = () => EXPORTED.toString("base64");
  const page = await exportPage((args) => next(args));

  await t.test("a posted font is exported and answered as bytes", async () => {
    const answer = await post(page, { font: { file: "font source", name: "Sans.glyphs" }, format: "glyphs", prepare: "1", metadata: '{"masterId":"m"}' });
    assert.deepEqual([answer.status, answer.type, answer.body.equals(EXPORTED)], [200, "application/octet-stream", true]);
    assert.deepEqual(page.exportCalls().at(-1), {
      base64: Buffer.from("font source").toString("base64"), fileName: "Sans.glyphs", metadata: '{"masterId":"m"}',
      format: "glyphs", prepare: true, allowOmissions: false, projectId: PROJECT
    });
    const lines = debugLines(page);
    assert.ok(lines.includes("Local export requested · glyphs"), lines.join("\n"));
    assert.ok(lines.includes("Local export completed · " + EXPORTED.length + " bytes"));
  });

  await t.test("missing fields take their defaults; prepare is true only for exactly \"1\"", async () => {
    for (const prepare of [undefined, "true", "0", " 1"]) {
      const fields = { font: { file: "x", name: "Sans.glyphs" } };
      if (prepare !== undefined) fields.prepare = prepare;
      assert.equal((await post(page, fields)).status, 200);
      const args = page.exportCalls().at(-1);
      assert.deepEqual([args.metadata, args.format, args.prepare], ["{}", "ufo", false], String(prepare));
    }
  });

  await t.test("without a font file: 422 and no command", async () => {
    const before = page.exportCalls().length;
    const answer = await post(page, { font: "not a file", format: "ufo" });
    assert.deepEqual([answer.status, answer.body.toString()], [422, "The local working copy is unavailable."]);
    assert.equal(page.exportCalls().length, before);
    assert.ok(debugLines(page).includes("EXPORT ERROR: The local working copy is unavailable."));
  });

  await t.test("failures that are no omission report stand as 422 without a question", async () => {
    const cases = [
      "Unsupported export format.",
      REFUSAL + "{\"corrupt\":[\"a\"],",  // unreadable
      REFUSAL + "{\"corrupt\":[\"a\"],\"omitted\":[]}",
      REFUSAL + "[]",
      REFUSAL + "{\"corrupt\":[\"a\"]}",
      REFUSAL + "{\"corrupt\":[\"a\"],\"omitted\":[\"a\"]\n}"  // the report ends with its line
    ];
    for (const text of cases) {
      next = () => { throw text; };
      const answer = await post(page, { font: { file: "x", name: "Sans.glyphs" } });
      assert.deepEqual([answer.status, answer.body.toString()], [422, text]);
      assert.ok(debugLines(page).includes("EXPORT ERROR: " + text.split("\n")[0]));
    }
    assert.deepEqual(page.confirms, []);
  });
});

test("corrupt glyphs: the question, a confirmed retry and a silent decline", async (t) => {
  const question = "Corrupt glyphs found:\n\n• a\n\nThese dependent glyphs must also be omitted:\n\n• aacute\n\n" +
    "Generate the export without these glyphs?";
  const exporter = (args) => {
    if (!args.allowOmissions) throw REFUSAL + '{"corrupt":["a"],"omitted":["a","aacute"]}\r\nmore output';
    return EXPORTED.toString("base64");
  };

  await t.test("confirmed: the same request again with omissions allowed", async () => {
    const page = await exportPage(exporter, true);
    const answer = await post(page, { font: { file: "font source", name: "Sans.glyphs" }, format: "ufo", prepare: "1" });
    assert.deepEqual(page.confirms, [{ text: question, label: "Generate export", title: "Corrupt glyphs found" }]);
    assert.deepEqual([answer.status, answer.body.equals(EXPORTED)], [200, true]);
    const [first, second] = page.exportCalls();
    assert.deepEqual(second, { ...first, allowOmissions: true });
    assert.equal(first.allowOmissions, false);
    assert.ok(debugLines(page).includes("Export omissions confirmed · a, aacute"));
  });

  await t.test("a plain array names both lists: no dependent glyphs", async () => {
    const page = await exportPage(() => { throw REFUSAL + '["a","b"]'; }, true);
    const answer = await post(page, { font: { file: "x", name: "Sans.glyphs" } });
    assert.equal(page.confirms[0].text, "Corrupt glyphs found:\n\n• a\n• b\n\nGenerate the export without these glyphs?");
    assert.equal(page.exportCalls().length, 2);
    assert.deepEqual([answer.status, answer.body.toString()], [422, REFUSAL + '["a","b"]'], "the retry's failure is the answer");
  });

  await t.test("declined: 200, empty body, the cancel header; the page stays silent, EXPORT enabled again", async () => {
    const page = await exportPage(exporter, false);
    const answer = await post(page, { font: { file: "x", name: "Sans.glyphs" } });
    assert.deepEqual([answer.status, answer.cancelled, answer.body.length], [200, "1", 0]);
    assert.equal(page.exportCalls().length, 1);
    assert.ok(debugLines(page).includes("Local export cancelled after corrupt glyph warning"));

    page.document.getElementById("export-working-copy").click();
    await until(() => page.confirms.length === 2, "the page's export to ask");
    await until(() => page.document.getElementById("export-working-copy-label").textContent === "EXPORT", "the button to be ready");
    assert.equal(page.document.getElementById("export-working-copy").disabled, false);
    assert.deepEqual([page.alerts, page.downloads], [[], []]);
  });
});

test("download names", async () => {
  const page = await editorWith(null);
  const cases = [
    ["Sans.glyphs", "Bold / Italic", "ufo", "Sans-Bold - Italic-Tessolume.ufo.zip"],
    ["Sans.glyphs", "Bold / Italic", "glyphs", "Sans-Tessolume.glyphs"],
    ["Sans.GLYPHS", "  ..Light..  ", "ufo", "Sans-Light-Tessolume.ufo.zip"],
    ["My.Font.UFO.ZIP", "", "ufo", "My.Font-Tessolume.ufo.zip"],
    ["Sans.otf", "wght:700 <b>\t\t|x|", "ufo", "Sans-wght-700 -b- -x-Tessolume.ufo.zip"],
    ["Sans.ttf.bak", "-_. ", "ufo", "Sans.ttf.bak-Tessolume.ufo.zip"],
    ["Sans.ufo.zip", "x".repeat(120), "ufo", "Sans-" + "x".repeat(100) + "-Tessolume.ufo.zip"]
  ];
  for (const [source, master, format, name] of cases) {
    assert.equal(page.fn.exportDownloadName(source, master, format), name, JSON.stringify([source, master, format]));
  }
});

test("EXPORT: metadata, the request form and the download", async (t) => {
  const page = await exportPage(() => EXPORTED.toString("base64"));
  const control = page.document.getElementById("export-working-copy-control");
  const trigger = page.document.getElementById("export-working-copy-trigger");
  const popover = page.document.getElementById("export-working-copy-popover");
  const button = page.document.getElementById("export-working-copy");
  const masterSelect = page.document.getElementById("master");
  const masters = page.masters();
  const light = masters[0][0];
  const bold = masters[2][0];

  await t.test("the control is shown with the font; the popover opens and closes", () => {
    assert.equal(control.hidden, false);
    assert.equal(page.document.getElementById("load-font").hidden, true);
    trigger.click();
    assert.deepEqual([popover.hidden, trigger.getAttribute("aria-expanded")], [false, "true"]);
    page.document.body.click();
    assert.deepEqual([popover.hidden, trigger.getAttribute("aria-expanded")], [true, "false"]);
    trigger.click();
    popover.querySelector(".help-tip").click();
    assert.equal(popover.hidden, false, "a click inside keeps it open");
    page.document.dispatchEvent(new page.window.KeyboardEvent("keydown", { key: "Escape" }));
    assert.deepEqual([popover.hidden, page.document.activeElement], [true, trigger]);
  });

  await t.test("metadata: groups, every visited master's records, tokens as glyph names", () => {
    // An edit in Bold, then back to Light with a class value, an exception
    // typed by character and a glyph that lost its group since the commit.
    masterSelect.value = bold;
    masterSelect.dispatchEvent(new page.window.Event("change", { bubbles: true }));
    page.fn.replaceLiveKerning([{ left: "@MMK_L_A", right: "@MMK_R_V", value: -77 }]);
    masterSelect.value = light;
    masterSelect.dispatchEvent(new page.window.Event("change", { bubbles: true }));
    page.fn.replaceLiveKerning([{ left: "@MMK_L_A", right: "@MMK_R_J", value: -31.5 }, { left: "ä", right: "n", value: 12 },
      { left: "@MMK_L_nothing", right: "Q", value: "x" }]);
    page.state.glyphData.find((g) => g.name === "n").left = "";
    const metadata = plain(page.fn.exportMetadata());
    assert.equal(metadata.masterId, light);
    assert.deepEqual(metadata.kerning, [
      { left: "@MMK_L_A", right: "@MMK_R_J", value: -31 }, { left: "adieresis", right: "n", value: 12 }
    ]);
    assert.deepEqual(metadata.kerningByMaster[light], metadata.kerning);
    assert.deepEqual(metadata.kerningByMaster[bold], [{ left: "@MMK_L_A", right: "@MMK_R_V", value: -77 }]);
    assert.equal(metadata.kerningByMaster[masters[1][0]], undefined, "a master never visited keeps its kerning");
    assert.deepEqual(metadata.glyphs.slice(0, 3), [
      { name: "A", unicode: 65, left: "A", right: "A" }, { name: "Adieresis", unicode: 196, left: "", right: "" },
      { name: "I", unicode: 73, left: "", right: "" }
    ]);
    assert.deepEqual(metadata.glyphs.find((g) => g.name === "n"), { name: "n", unicode: 110, left: "n", right: "n" },
      "the committed group stands in for a side left empty");
    assert.deepEqual(metadata.glyphs.map((g) => g.name), plain(page.state.glyphData.map((g) => g.name)));
  });

  await t.test("EXPORT posts the form in order and downloads the answer under its name", async () => {
    // The settings menu's format and the popover's checkbox.
    const format = page.document.getElementById("export-format");
    format.value = "ufo";
    format.dispatchEvent(new page.window.Event("change"));
    page.document.getElementById("prepare-for-export").click();
    let seen = null;
    const routed = page.window.fetch;
    page.window.fetch = (input, init) => {
      if (String(input) !== "export-working-copy.php") return routed(input, init);
      seen = Array.from(init.body.entries()).map(([name, value]) => [name, typeof value === "string" ? value : { file: value.name, size: value.size }]);
      assert.equal(button.disabled, true);
      assert.equal(page.document.getElementById("export-working-copy-label").textContent, "Exporting…");
      return routed(input, init);
    };
    button.click();
    await until(() => page.downloads.length === 1 && page.downloads[0].name, "the download");
    page.window.fetch = routed;
    const settings = plain(page.window.OrlimetAppSettings.get());
    assert.deepEqual([settings.exportFormat, settings.prepareForExport], ["ufo", false]);
    assert.deepEqual(seen.map((entry) => entry[0]), ["csrf_token", "font", "format", "master_name", "prepare", "project_id", "metadata"]);
    assert.deepEqual(seen.slice(0, 6).map((entry) => entry[1]),
      ["", { file: "Sans.glyphs", size: page.state.workingCopy.size }, "ufo", "Light", "0", ""]);
    assert.equal(JSON.parse(seen[6][1]).masterId, light);
    assert.deepEqual(page.exportCalls().at(-1).format, "ufo");
    const download = page.downloads[0];
    assert.deepEqual([download.name, download.href, download.attached], ["Sans-Light-Tessolume.ufo.zip", "blob:tessolume://app/1", true]);
    assert.ok(Buffer.from(await download.blob.arrayBuffer()).equals(EXPORTED));
    await until(() => page.revoked.length === 1, "the URL to be released", 3000);
    assert.deepEqual(page.revoked, ["blob:tessolume://app/1"]);
    assert.deepEqual([button.disabled, page.alerts], [false, []]);
  });

  await t.test("a failure is alerted with its text, or the fallback when the answer is empty", async () => {
    for (const [thrown, shown] of [["The exported font was not created.", "The exported font was not created."], ["", "The working copy could not be exported"]]) {
      page.alerts.length = 0;
      page.calls.length = 0;
      const commands = page.window.TLDesktop.invoke;
      page.window.TLDesktop.invoke = (name, args) => (name === "run_local_export" ? Promise.reject(thrown) : commands(name, args));
      button.click();
      await until(() => page.alerts.length === 1, "the alert");
      page.window.TLDesktop.invoke = commands;
      assert.deepEqual(page.alerts, ["The working copy could not be exported. " + shown]);
      await until(() => !button.disabled, "the button");
      assert.equal(page.document.getElementById("export-working-copy-label").textContent, "EXPORT");
    }
    assert.equal(page.downloads.length, 1);
  });

  await t.test("without a working copy nothing happens", async () => {
    page.state.workingCopy = null;
    page.fn.updateHeaderControls();
    assert.deepEqual([control.hidden, page.document.getElementById("load-font").hidden], [true, false]);
    const before = page.calls.length;
    await page.fn.exportWorkingCopy();
    assert.equal(page.calls.length, before);
  });
});
