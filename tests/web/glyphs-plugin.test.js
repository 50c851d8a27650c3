// The editor runtime's side of the Glyphs plug-in: detecting native path
// components, asking the designer once per source, launching Glyphs once per
// source, and preparing a preview copy through the native command.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { openEditor, webkitExtras } = require("./harness");

const PROMPT = "This font uses native path components (Corner, Cap, Brush, or Segment). Keep Glyphs open with the " +
  "current Tessolume plug-in while the temporary preview copy is processed. Your original file will not be modified." +
  "\n\nContinue?";
const CORNER = "{\nglyphs = (\n{\nglyphname = a;\nlayers = (\n{\nhints = (\n{\ntype = Corner;\nname = _corner.x;\n}\n);\n}\n);\n}\n);\n}\n";

async function pluginPage(commands = {}) {
  const asked = [];
  let answer = true;
  const page = await openEditor({
    commands: { launch_glyphs: null, ...commands },
    setup: webkitExtras
  });
  // The in-page confirmation, answered as the designer would.
  page.window.TL_CONFIRM = (text, label) => {
    asked.push({ text, label });
    return Promise.resolve(answer);
  };
  page.asked = asked;
  page.answer = (value) => { answer = value; };
  page.launches = () => page.calls.filter((c) => c.name === "launch_glyphs").length;
  return page;
}

test("native path components are detected by their type assignment", async () => {
  const page = await openEditor();
  for (const [text, expected] of [
    ["type = Corner;", true],
    ['type="CAP" ;', true],
    ["type = 17;", true],
    ["hints = ({\ntype = brush;\n});", true],
    ['TYPE = "Segment";', true],
    ["type = 16 ;", true],
    ["type = 20;", false],
    ["type = 170;", false],
    ["subtype = corner;", false],
    ["type = Cornered;", false],
    ["type = Stem;", false],
    ["", false]
  ]) assert.equal(page.fn.glyphsHasNativeComponents(text), expected, text);
});

test("permission is asked once per source and Glyphs launched once per source", async (t) => {
  const page = await pluginPage();
  const ask = (name) => page.fn.requestGlyphsLaunchPermission(name).then(() => "ok", (error) => error.message);

  await t.test("refused: the sentence, no launch, asked again next time", async () => {
    page.answer(false);
    assert.equal(await ask("A.glyphs"), "Opening Glyphs was cancelled");
    assert.equal(page.launches(), 0);
    assert.deepEqual(page.asked.map((a) => [a.text, a.label]), [[PROMPT, "Continue"]]);
  });

  await t.test("allowed: one prompt and one launch per source", async () => {
    page.answer(true);
    assert.equal(await ask("A.glyphs"), "ok");
    assert.equal(await ask("A.glyphs"), "ok");
    assert.equal(page.asked.length, 2);
    assert.equal(page.launches(), 1);
    assert.equal(await ask("B.glyphs"), "ok");
    assert.equal(page.asked.length, 3);
    assert.equal(page.launches(), 2);
  });

  await t.test("an explicit import asks again", async () => {
    const file = new page.window.File(["{\n}\n"], "A.glyphs", { lastModified: 5 });
    await page.fn.openFontFile(file, true);
    assert.equal(page.scope("cornerComponentNoticeSource"), "");
    assert.equal(page.scope("cornerComponentLaunchSource"), "");
    assert.equal(await ask("A.glyphs"), "ok");
    assert.equal(page.asked.length, 4);
    assert.equal(page.launches(), 3);
  });

  await t.test("the synchronous notice before an update", () => {
    const confirmed = [];
    let agree = false;
    page.window.confirm = (text) => { confirmed.push(text); return agree; };
    assert.equal(page.fn.notifyCornerComponentProcessing("C.glyphs", "type = Stem;"), true);
    assert.equal(confirmed.length, 0, "no native components, no question");
    assert.equal(page.fn.notifyCornerComponentProcessing("C.glyphs", CORNER), false);
    agree = true;
    assert.equal(page.fn.notifyCornerComponentProcessing("C.glyphs", CORNER), true);
    assert.equal(page.fn.notifyCornerComponentProcessing("C.glyphs", CORNER), true);
    assert.deepEqual(confirmed, [PROMPT, PROMPT]);
    assert.equal(page.scope("cornerComponentNoticeSource"), "C.glyphs");
  });
});

test("a preview copy is prepared through the plug-in command", async (t) => {
  const processed = "{\nglyphs = ();\n}\n";
  let reply = () => Buffer.from(processed).toString("base64");
  const page = await pluginPage({ prepare_glyphs_preview: (args) => reply(args) });
  const status = page.document.getElementById("copy-status");

  await t.test("the bytes, name and master are sent; the answer comes back as a file", async () => {
    const source = new page.window.Blob([CORNER]);
    page.state.sourceName = "Corner Font.glyphs";
    const file = await page.fn.prepareGlyphsPreviewWithPlugin(source, status, "M1");
    const call = page.calls.find((c) => c.name === "prepare_glyphs_preview");
    assert.equal(Buffer.from(call.args.base64, "base64").toString(), CORNER);
    assert.equal(call.args.fileName, "Corner Font.glyphs");
    assert.equal(call.args.master, "M1");
    assert.equal(file.name, "Corner Font.glyphs");
    assert.equal(file.type, "text/plain");
    assert.equal(await file.text(), processed);
    assert.equal(status.textContent, "Building preview from native components…");
    assert.equal(page.launches(), 1);
  });

  await t.test("a large source goes in chunks and comes back whole", async () => {
    const big = Buffer.alloc(100000);
    for (let i = 0; i < big.length; i++) big[i] = i % 251;
    reply = (args) => args.base64;
    const file = await page.fn.prepareGlyphsPreviewWithPlugin(new page.window.File([big], "Big.glyphs"), status, "");
    assert.equal(page.calls[page.calls.length - 1].args.master, "");
    assert.ok(Buffer.from(await file.arrayBuffer()).equals(big));
  });

  await t.test("a native failure is wrapped in the page's sentence", async () => {
    reply = () => Promise.reject("Glyphs plug-in 0.3.23 did not become available locally.");
    await assert.rejects(page.fn.prepareGlyphsPreviewWithPlugin(new page.window.Blob([CORNER]), status, "M1"), {
      message: "The Tessolume plug-in could not process this font locally. Install plug-in 0.3.23, restart Glyphs, " +
        "and try again. Glyphs plug-in 0.3.23 did not become available locally."
    });
  });

  await t.test("a refusal is wrapped too and sends nothing", async () => {
    page.answer(false);
    page.scope('cornerComponentNoticeSource = ""');
    const before = page.calls.length;
    await assert.rejects(page.fn.prepareGlyphsPreviewWithPlugin(new page.window.Blob([CORNER]), status, "M1"),
      { message: /try again\. Opening Glyphs was cancelled$/ });
    assert.equal(page.calls.slice(before).some((c) => c.name === "prepare_glyphs_preview"), false);
  });
});
