// The editor's start-up loader on the real editor page, with the bridge and
// fetch stood in for.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { openPage, until } = require("./harness");

const VALID_SYMMETRICS = JSON.stringify([
  { enabled: true, glyphs: ["A", "M", "A"] },
  { enabled: false, glyphs: ["(", "A", ")"] }
]);

// Reference FNV-1a over UTF-16 code units, in BigInt arithmetic.
function fnv1a(text) {
  let hash = 2166136261n;
  for (const unit of Array.from({ length: text.length }, (_, i) => text.charCodeAt(i))) {
    hash = ((hash ^ BigInt(unit)) * 16777619n) % 4294967296n;
  }
  return Number(hash);
}

async function startEditor(options = {}) {
  const page = openPage("editor.html?desktop_local=1", {
    commands: { current_account: { signedIn: true, email: "designer@example.com" }, ...options.commands },
    files: { "assets/equal-symmetrics.json": VALID_SYMMETRICS, ...options.files },
    missing: options.missing
  });
  // The loader ends by loading the font bridge, or with its console error.
  await until(() => page.loader.requested.includes("/local-font-bridge.js") || page.errors.length > 0,
    "the loader to finish");
  await new Promise((resolve) => setTimeout(resolve, 30));
  return page;
}

test("currentUserId is FNV-1a of the lower-cased e-mail", async (t) => {
  const cases = [
    { email: "", expected: 0 },
    { email: "a", expected: 0xe40c292c },
    { email: "A", expected: 0xe40c292c },
    { email: "FooBar", expected: 0xbf9cf968 },
    { email: " a", expected: fnv1a(" a") },
    { email: "Ωmega@Example.com", expected: fnv1a("ωmega@example.com") },
    { email: "😀@x.io", expected: fnv1a("😀@x.io") },
    { email: undefined, expected: 0 },
    { email: 42, expected: 0 }
  ];
  for (const c of cases) {
    await t.test(JSON.stringify(c.email), async () => {
      const page = await startEditor({ commands: { current_account: { signedIn: true, email: c.email } } });
      assert.equal(page.window.TL_VANTORIN_CONFIG.currentUserId, c.expected);
      assert.deepEqual(page.errors, []);
    });
  }
  assert.notEqual(fnv1a(" a"), 0xe40c292c);
});

test("the account stays unknown when it cannot be learned", async (t) => {
  const cases = [
    { name: "command fails", commands: { current_account: () => { throw "The account state is unavailable."; } } },
    { name: "answer is a text", commands: { current_account: "designer@example.com" } },
    { name: "answer is null", commands: { current_account: null } },
    { name: "answer is a list", commands: { current_account: [{ email: "a" }] } }
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const page = await startEditor({ commands: c.commands });
      assert.equal(page.window.TL_VANTORIN_CONFIG.currentUserId, 0);
      assert.equal(typeof page.window.TL_CONFIRM, "function");
      assert.ok(page.loader.requested.includes("/local-font-bridge.js"), "start-up goes on");
      assert.deepEqual(page.errors, []);
    });
  }
});

test("without desktop-alert.js the account is not asked and start-up goes on", async () => {
  const page = await startEditor({ missing: ["/desktop-alert.js"] });
  assert.equal(page.window.TL_VANTORIN_CONFIG.currentUserId, 0);
  assert.equal(page.window.TL_CONFIRM, undefined);
  // The loader's one call, then the font bridge's account name and hand-over.
  assert.deepEqual(page.calls.map((c) => c.name), ["load_pair_adjustments", "current_account", "take_opened_font"]);
  assert.ok(page.loader.requested.includes("/local-font-bridge.js"));
});

test("globals, requests and scripts come in the loader's order", async () => {
  const page = await startEditor({ commands: { load_pair_adjustments: [] } });
  const w = page.window;
  assert.equal(w.TL_DESKTOP_APP, true);
  assert.deepEqual(Object.keys(w.TL_VANTORIN_CONFIG), ["csrfToken", "currentUserId", "pythonBinary"]);
  assert.equal(w.TL_VANTORIN_CONFIG.csrfToken, "");
  assert.equal(w.TL_VANTORIN_CONFIG.pythonBinary, "Bundled");
  // The loader's calls, then the font bridge's account name and hand-over.
  assert.deepEqual(page.calls.map((c) => c.name),
    ["current_account", "load_pair_adjustments", "current_account", "take_opened_font"]);
  const scripts = page.loader.requested.filter((key) => key.endsWith(".js"));
  assert.deepEqual(scripts, ["/assets/app-menu.js", "/local-editor-layout.js", "/desktop-runtime-loader.js",
    "/desktop-alert.js", "/assets/vantorin/runtime.js", "/local-font-bridge.js"]);
  assert.deepEqual(page.errors, []);
  assert.deepEqual(page.failures, [], "the joined runtime runs without errors");
});

test("pair adjustments: the answer when it is a list, else an empty list", async (t) => {
  const list = [{ direction: "decrease", left: "A", percent: 10, positiveKern: false, right: "V" }];
  const cases = [
    { name: "a list", answer: list, expected: list },
    { name: "an empty list", answer: [], expected: [] },
    { name: "a record", answer: { entries: list }, expected: [] },
    { name: "null", answer: null, expected: [] },
    { name: "a failure", answer: () => { throw "The adjusted pairs could not be read."; }, expected: [] },
    { name: "a missing command", missing: true, expected: [] }
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const commands = c.missing ? {} : { load_pair_adjustments: c.answer };
      const page = await startEditor({ commands });
      assert.deepEqual(JSON.parse(JSON.stringify(page.window.TL_PAIR_ADJUSTMENTS_DATA)), c.expected);
      assert.ok(page.loader.requested.includes("/local-font-bridge.js"));
    });
  }
});

test("the packaged equal-symmetric list is taken whole or not at all", async (t) => {
  const cases = [
    { name: "valid", text: VALID_SYMMETRICS, accepted: true },
    { name: "empty", text: "[]", accepted: true },
    { name: "enabled is not examined", text: JSON.stringify([{ glyphs: ["a", "b", "a"] }]), accepted: true },
    { name: "two glyphs", text: JSON.stringify([{ enabled: true, glyphs: ["A", "A", "A"] }, { enabled: true, glyphs: ["A", "V"] }]) },
    { name: "a blank glyph", text: JSON.stringify([{ enabled: true, glyphs: ["A", " \t", "A"] }]) },
    { name: "an empty glyph", text: JSON.stringify([{ enabled: true, glyphs: ["A", "", "A"] }]) },
    { name: "a glyph that is no text", text: JSON.stringify([{ enabled: true, glyphs: ["A", 5, "A"] }]) },
    { name: "an entry that is no record", text: JSON.stringify([["A", "M", "A"]]) },
    { name: "not a list", text: JSON.stringify({ glyphs: ["A", "M", "A"] }) }
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const page = await startEditor({ files: { "assets/equal-symmetrics.json": c.text } });
      const published = JSON.parse(JSON.stringify(page.window.TL_EQUAL_SYMMETRICS_DEFAULTS));
      assert.deepEqual(published, c.accepted ? JSON.parse(c.text) : []);
      assert.deepEqual(page.errors, []);
    });
  }
});

test("start-up stops with one console error when a later step fails", async (t) => {
  const cases = [
    { name: "the list cannot be fetched", files: { "assets/equal-symmetrics.json": null }, runtime: false },
    { name: "the list is not JSON", files: { "assets/equal-symmetrics.json": "[{" }, runtime: false },
    { name: "the runtime does not load", missing: ["/assets/vantorin/runtime.js"], runtime: true }
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const page = await startEditor({ files: c.files, missing: c.missing });
      assert.equal(page.errors.length, 1);
      assert.equal(page.errors[0][0], "Tessolume editor could not be initialized");
      assert.equal(page.loader.requested.includes("/assets/vantorin/runtime.js"), c.runtime);
      assert.equal(page.loader.requested.includes("/local-font-bridge.js"), false);
    });
  }
});

test("the JSON file hooks answer the bridge's promise unchanged", async () => {
  const page = await startEditor({
    commands: { save_json_file: true, load_json_file: () => Promise.reject("The file could not be read.") }
  });
  const w = page.window;
  assert.equal(await w.TL_SAVE_JSON_FILE("groups.json", "{}\n"), true);
  await assert.rejects(w.TL_LOAD_JSON_FILE(), (error) => error === "The file could not be read.");
  const fileCalls = page.calls.filter((c) => c.name.endsWith("_json_file"));
  assert.deepEqual(JSON.parse(JSON.stringify(fileCalls)),
    [{ name: "save_json_file", args: { suggestedName: "groups.json", contents: "{}\n" } }, { name: "load_json_file" }]);
});
