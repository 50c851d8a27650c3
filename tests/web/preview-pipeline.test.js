// The editor's preview pipeline inside the real runtime: page-cache keys,
// the three loaders with their requests, statuses and failures, installing
// with the load token, the progress bar, the legacy purge, and the glyph
// metrics read from the real engine's preview font of Karla.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const crypto = require("node:crypto");
const { execFileSync } = require("node:child_process");
const { ROOT, FIXTURES, openEditor, plain, until, fixtureText } = require("./harness");
const { installFontDoubles, installClock, installPreviewEndpoints } = require("./preview-doubles");

const TTF = Uint8Array.from([0, 1, 0, 0, 0, 0, 0, 0, 9, 9]);  // loads in the face double; no tables
const WOFF2 = Uint8Array.from([0x77, 0x4f, 0x46, 0x32, 0, 0, 0, 0]);
const BROKEN = Uint8Array.from([0x42, 0x41, 0x44, 0x21, 1, 2]);
const TOOL = path.join(__dirname, "tools", "preview_fonts.py");

function fontBytes(tag) {
  // A distinct loading font per tag: the TrueType signature, then the tag.
  return Uint8Array.from([0, 1, 0, 0, ...Buffer.from(tag)]);
}

async function previewPage(answers, commands) {
  const record = { faces: [], added: [], addresses: [], revoked: [], never: false };
  const requests = [];
  const page = await openEditor({
    commands,
    setup(window) {
      installFontDoubles(window, record);
      installPreviewEndpoints(window, requests, (endpoint, fields) => answers(endpoint, fields));
    }
  });
  const w = page.window;
  const master = page.document.getElementById("master");
  for (const id of ["m1", "m2"]) {
    const option = page.document.createElement("option");
    option.value = id;
    option.textContent = id;
    master.appendChild(option);
  }
  master.value = "m1";
  // The working copy as the font import keeps it: a binary object and the
  // source's name.
  page.open = (name) => {
    page.state.workingCopy = new w.Blob(["source"]);
    page.state.sourceName = name;
  };
  page.record = record;
  page.requests = requests;
  page.status = () => page.document.getElementById("copy-status");
  page.cached = (key) => page.scope("readPreviewCache")(key).then((b) => b && Buffer.from(new Uint8Array(b)).toString("latin1"));
  return page;
}

const latin1 = (bytes) => Buffer.from(bytes).toString("latin1");
const installedBytes = (page) => latin1(page.record.added.at(-1).bytes);

test("cache keys: sources, projects, revisions, binary and native-component sources", async () => {
  const page = await previewPage(() => ({ body: TTF }));
  const w = page.window;
  const key = (id) => page.fn.glyphPreviewCacheKey(id);
  page.open("Karla-Roman.glyphs");
  const cases = [
    [() => {}, "m1", "preview:0:local:initial:m1:outline-map-v1"],
    [() => { page.state.previewCacheId = "cache-7"; }, undefined, "preview:0:local:cache-7::outline-map-v1"],
    [() => { w.TL_PREVIEW_SOURCE_REVISION = "abc"; }, "m1", "preview:0:local:abc:m1:outline-map-v1"],
    [() => { w.TL_LOCAL_PROJECT_ID = "p-1"; }, "m2", "preview:0:local-project:p-1:abc:m2:outline-map-v1"],
    [() => { page.open("Font.TTF"); }, "inst", "preview:0:local-project:p-1:abc:inst:outline-map-v1:binary-instances-v1"],
    [() => { page.open("Karla.glyphs"); page.state.glyphsText = "type = Stem;\nsubtype = corner;"; }, "m1",
      "preview:0:local-project:p-1:abc:m1:outline-map-v1", "no native components: no native key"],
    [() => { page.state.glyphsText = "hints = ({\ntype = Corner;\n});"; }, "m1",
      "preview:0:local-project:p-1:abc:m1:outline-map-v1:native-components-v12-isolated"]
  ];
  for (const [change, id, expected, why] of cases) {
    change();
    assert.equal(key(id), expected, why || expected);
  }
});

test("Glyphs loader: request, page cache, saved preview, revisions, Update Font", async () => {
  const page = await previewPage((endpoint, fields) => ({ body: fontBytes(fields.master) }));
  const w = page.window;
  page.open("Karla-Roman.glyphs");
  assert.equal(await page.fn.loadGlyphsPreview(), true);
  assert.equal(page.requests.length, 1);
  const request = page.requests[0];
  assert.equal(request.endpoint, "preview-font.php");
  assert.equal(request.method, "POST");
  assert.deepEqual(Object.keys(request.fields).sort(), ["csrf_token", "font", "master"]);
  assert.equal(request.fields.master, "m1");
  assert.equal(request.fields.font.name, "Karla-Roman.glyphs");
  assert.equal(page.status().textContent, "0 kerning pairs saved");
  assert.equal(page.status().classList.contains("loading"), false);
  assert.equal(page.status().classList.contains("ready"), true);
  const family = page.record.added[0].family;
  assert.match(family, /^TessolumeLoaded\d+$/);
  assert.equal(page.document.documentElement.style.getPropertyValue("--preview-font"), "\"" + family + "\"");
  assert.equal(page.record.addresses[0].type, "font/ttf");
  assert.deepEqual(page.record.revoked, [page.record.addresses[0].address], "the object address is released");
  assert.equal(await page.cached("preview:0:local:initial:m1:outline-map-v1"), latin1(fontBytes("m1")));
  assert.match(page.state.previewLoadToken, /^preview:0:local:initial:m1:outline-map-v1:\d+$/);

  // A hit: no request, " · saved preview".
  assert.equal(await page.fn.loadGlyphsPreview(), true);
  assert.equal(page.requests.length, 1);
  assert.equal(page.status().textContent, "0 kerning pairs saved · saved preview");
  // forceFresh asks again.
  await page.fn.loadGlyphsPreview({ forceFresh: true });
  assert.equal(page.requests.length, 2);
  // A new source revision misses every earlier entry; Update Font's bytes
  // set it to their SHA-256.
  const updated = new w.TextEncoder().encode("an updated source");
  // A load asked for while the digest is under way uses the new revision.
  const digesting = page.fn.updatePreviewSourceRevision(updated);
  const during = page.fn.loadGlyphsPreview();
  const revision = await digesting;
  await during;
  assert.equal(page.requests.length, 3);
  assert.equal(await page.cached(page.fn.glyphPreviewCacheKey("m1")), latin1(fontBytes("m1")));
  assert.equal(revision, crypto.createHash("sha256").update("an updated source").digest("hex"));
  assert.equal(w.TL_PREVIEW_SOURCE_REVISION, revision);
  assert.match(page.state.previewLoadToken, new RegExp("^preview:0:local:" + revision + ":m1:outline-map-v1:"));
  assert.equal(page.status().textContent, "0 kerning pairs saved");
  // Not a Glyphs working copy: nothing happens.
  page.open("Font.ufo.zip");
  assert.equal(await page.fn.loadGlyphsPreview(), false);
  assert.equal(page.requests.length, 3);
});

test("loaders: corrupt cached previews, failures with log identifiers, empty answers", async () => {
  let answer = { body: fontBytes("fresh") };
  const page = await previewPage(() => answer);
  const put = (key, bytes) => page.scope("writePreviewCache")(key, new page.window.Uint8Array(bytes));
  const cases = [
    ["a corrupt Glyphs entry is deleted and rebuilt once", async () => {
      page.open("Karla-Roman.glyphs");
      await put(page.fn.glyphPreviewCacheKey("m1"), BROKEN);
      assert.equal(await page.fn.loadGlyphsPreview(), true);
      assert.equal(page.requests.length, 1);
      assert.equal(installedBytes(page), latin1(fontBytes("fresh")));
      assert.equal(await page.cached(page.fn.glyphPreviewCacheKey("m1")), latin1(fontBytes("fresh")));
    }],
    ["a corrupt UFO entry ends in its error", async () => {
      page.open("Rubik.ufo.zip");
      await put(page.fn.glyphPreviewCacheKey(""), BROKEN);
      assert.equal(await page.fn.loadUfoPreview(), false);
      assert.equal(page.requests.length, 0);
      assert.equal(page.status().textContent, "UFO preview error");
      assert.equal(page.status().title, "A font could not be loaded");
    }],
    ["a corrupt binary entry ends in its error", async () => {
      page.open("DejaVuSans.ttf");
      await put(page.fn.glyphPreviewCacheKey("m1"), BROKEN);
      assert.equal(await page.fn.loadBinaryPreview(), false);
      assert.equal(page.requests.length, 0);
      assert.equal(page.status().textContent, "Font preview error");
    }],
    ["a failing answer shows its log identifier", async () => {
      page.open("Karla-Roman.glyphs");
      answer = { status: 500, body: "The preview font could not be built. Log ID: 7f3a-22" };
      assert.equal(await page.fn.loadGlyphsPreview({ forceFresh: true }), false);
      assert.equal(page.status().textContent, "Preview error · 7f3a-22");
      assert.equal(page.status().title, "The preview font could not be built. Log ID: 7f3a-22");
      assert.equal(page.status().classList.contains("loading"), false);
      assert.equal(page.document.getElementById("preview-progress").classList.contains("error"), true);
    }],
    ["an empty answer: Master preview was not generated", async () => {
      answer = { body: new Uint8Array(0) };
      await page.fn.loadGlyphsPreview({ forceFresh: true });
      assert.equal(page.status().textContent, "Preview error");
      assert.equal(page.status().title, "Master preview was not generated");
    }],
    ["the UFO request, its skipped glyphs and its failure", async () => {
      page.open("Rubik.ufo.zip");
      page.window.TL_PREVIEW_SOURCE_REVISION = "ufo-rev";
      answer = { body: fontBytes("ufo") };
      page.state.importWarnings = [{ name: "A.broken", error: "bad outline" }, { name: "B.broken", error: "no contour" }];
      await page.fn.loadUfoPreview();
      const request = page.requests.at(-1);
      assert.equal(request.endpoint, "preview-ufo.php");
      assert.deepEqual(Object.keys(request.fields).sort(), ["csrf_token", "font"]);
      assert.equal(page.status().textContent, "0 kerning pairs saved · 2 glyphs skipped");
      assert.equal(page.status().title, "A.broken: bad outline\nB.broken: no contour");
      page.state.workingCopy = new page.window.Blob(["changed"]);
      page.window.TL_PREVIEW_SOURCE_REVISION = "other";
      answer = { status: 422, body: "Broken UFO. Log ID: u-1" };
      await page.fn.loadUfoPreview();
      assert.equal(page.status().textContent, "UFO preview error · u-1");
    }],
    ["the binary request names its instance; the master list is the default", async () => {
      page.open("DejaVuSans.ttf");
      answer = { body: fontBytes("bin") };
      page.window.TL_PREVIEW_SOURCE_REVISION = "bin-rev";
      await page.fn.loadBinaryPreview("Bold");
      assert.equal(page.requests.at(-1).endpoint, "preview-binary-font.php");
      assert.equal(page.requests.at(-1).fields.instance, "Bold");
      await page.fn.loadBinaryPreview();
      assert.equal(page.requests.at(-1).fields.instance, "m1");
      answer = { status: 500, body: "No such instance" };
      await page.fn.loadBinaryPreview("Thin");
      assert.equal(page.status().textContent, "Font preview error");
      assert.equal(page.status().title, "No such instance");
    }]
  ];
  for (const [name, run] of cases) {
    page.requests.length = 0;
    await run().catch((error) => { error.message = name + ": " + error.message; throw error; });
  }
});

test("installing: the newest load wins, WOFF2, a face that never loads", async () => {
  const pending = {};
  const page = await previewPage((endpoint, fields) => new Promise((resolve) => { pending[fields.master] = resolve; }));
  const master = page.document.getElementById("master");
  page.open("Karla-Roman.glyphs");
  const first = page.fn.loadGlyphsPreview();
  await until(() => pending.m1, "the first request");
  master.value = "m2";
  const second = page.fn.loadGlyphsPreview();
  await until(() => pending.m2, "the second request");
  pending.m2({ body: fontBytes("m2") });
  assert.equal(await second, true);
  pending.m1({ body: fontBytes("m1") });
  assert.equal(await first, false);
  assert.equal(page.record.added.length, 1);
  assert.equal(installedBytes(page), latin1(fontBytes("m2")));
  assert.equal(await page.cached(page.fn.glyphPreviewCacheKey("m1")), null, "a stale load stores nothing");

  // A stale token answers false at once; WOFF2 bytes get their type.
  const token = page.state.previewLoadToken;
  assert.equal(await page.fn.installGlyphPreview(new page.window.Uint8Array(WOFF2), "old-token", false), false);
  assert.equal(await page.fn.installGlyphPreview(new page.window.Uint8Array(WOFF2), token, false), true);
  assert.equal(page.record.addresses.at(-1).type, "font/woff2");

  // A face that never loads times out after 10 seconds.
  const clock = installClock(page.window);
  page.record.never = true;
  master.value = "m1";
  pending.m1 = null;
  const waiting = page.fn.loadGlyphsPreview();
  await until(() => pending.m1, "the third request");
  pending.m1({ body: fontBytes("m1") });
  await until(() => page.record.faces.length === 3, "the face");
  clock.tick(9999);
  await new Promise((resolve) => setImmediate(resolve));
  assert.equal(page.status().textContent, "Building preview…");
  clock.tick(1);
  assert.equal(await waiting, false);
  assert.equal(page.status().textContent, "Preview error");
  assert.equal(page.status().title, "Saved preview font timed out");
  assert.ok(page.record.revoked.includes(page.record.addresses.at(-1).address));
});

test("progress bar: steps, clamping, completion and hiding", async () => {
  const page = await previewPage(() => ({ body: TTF }));
  const clock = installClock(page.window);
  const bar = page.document.getElementById("preview-progress");
  const text = page.document.getElementById("preview-progress-text");
  const fill = page.document.getElementById("preview-progress-bar");
  const shown = () => [bar.getAttribute("aria-valuenow"), text.textContent, fill.style.width, bar.classList.contains("active"),
    bar.classList.contains("error")];
  const cases = [
    [() => page.fn.setPreviewProgress("x"), ["0", "Rendering preview", "0%", true, false]],
    [() => page.fn.setPreviewProgress(150, "Phase"), ["100", "Phase", "100%", true, false]],
    [() => page.fn.startPreviewProgress(), ["8", "Preparing font", "8%", true, false]],
    [() => clock.tick(700), ["14", "Rendering preview in Glyphs", "14.4%", true, false]],
    [() => clock.tick(700 * 60), ["88", "Rendering preview in Glyphs", "88%", true, false]],
    [() => page.fn.finishPreviewProgress(false), ["100", "Preview ready", "100%", true, false]],
    [() => clock.tick(699), ["100", "Preview ready", "100%", true, false]],
    [() => clock.tick(1), ["0", "Preview ready", "0%", false, false]],
    [() => page.fn.startAutokernProgress(), ["5", "Preparing autokern", "5%", true, false]],
    [() => page.fn.finishPreviewProgress(true), ["5", "Operation failed", "5%", true, true]],
    [() => clock.tick(1399), ["5", "Operation failed", "5%", true, true]],
    [() => clock.tick(1), ["0", "Operation failed", "0%", false, false]],
    [() => { page.fn.setPreviewProgress(40); page.fn.finishPreviewProgress(true, "Autokern failed"); },
      ["40", "Autokern failed", "40%", true, true]]
  ];
  cases.forEach(([step, expected], i) => {
    step();
    assert.deepEqual(shown(), expected, "step " + i);
  });
  assert.equal(bar.getAttribute("aria-valuetext"), "Autokern failed");
});

test("native-component sources build one master at a time through the plug-in and are cached by the job", async () => {
  const jobs = [];
  const readText = (window, file) => new Promise((resolve) => {
    const reader = new window.FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.readAsText(file);
  });
  const page = await previewPage(async (endpoint, fields) => ({ body: fontBytes(await readText(page.window, fields.font)) }), {
    launch_glyphs: null,
    prepare_glyphs_preview: (args) => new Promise((resolve, reject) => { jobs.push({ args, resolve, reject }); })
  });
  let asked = 0;
  page.window.TL_CONFIRM = () => { asked++; return Promise.resolve(true); };
  page.state.glyphsText = "hints = ({\ntype = Corner;\n});";
  page.open("Native.glyphs");
  const first = page.fn.loadGlyphsPreview();
  await until(() => jobs.length === 1, "the first job");
  assert.equal(jobs[0].args.master, "m1");
  assert.equal(jobs[0].args.fileName, "Native.glyphs");
  assert.equal(Buffer.from(jobs[0].args.base64, "base64").toString(), "source");
  assert.equal(page.status().textContent, "Waiting for the Glyphs plugin…");
  assert.equal(page.document.getElementById("preview-progress-text").textContent, "Waiting for Glyphs");
  page.document.getElementById("master").value = "m2";
  const second = page.fn.loadGlyphsPreview();
  await new Promise((resolve) => setTimeout(resolve, 30));
  assert.equal(jobs.length, 1, "the second job waits for the first");
  jobs[0].reject("Glyphs plug-in 0.3.23 did not become available locally.");
  await until(() => jobs.length === 2, "the second job");
  assert.equal(await first, false);
  assert.equal(jobs[1].args.master, "m2");
  jobs[1].resolve(Buffer.from("processed m2").toString("base64"));
  assert.equal(await second, true);
  assert.equal(asked, 1, "one question for the source");
  assert.equal(page.calls.filter((c) => c.name === "launch_glyphs").length, 1, "one launch for the source");
  assert.equal(page.requests.length, 1);
  assert.equal(page.requests[0].fields.font.name, "Native.glyphs");
  const key = page.fn.glyphPreviewCacheKey("m2");
  assert.match(key, /:native-components-v12-isolated$/);
  assert.equal(await page.cached(key), latin1(fontBytes("processed m2")));
  assert.equal(page.scope("nativePreviewJob"), null, "a settled chain is forgotten");
});

test("the legacy purge removes old preview records and creates no database", async () => {
  const page = await previewPage(() => ({ body: TTF }));
  const idb = page.window.indexedDB;
  const names = async () => (await idb.databases()).map((d) => d.name).sort();
  assert.equal(await page.fn.purgeLegacyLocalPreviewCache(), 0);
  assert.deepEqual(await names(), []);
  await new Promise((resolve) => {
    const request = idb.open("OrlimetLocal", 3);
    request.onupgradeneeded = () => request.result.createObjectStore("workingFiles");
    request.onsuccess = () => {
      const tx = request.result.transaction("workingFiles", "readwrite");
      const store = tx.objectStore("workingFiles");
      store.put({ a: 1 }, "preview:0:old");
      store.put({ a: 2 }, "preview:1:old:m1");
      store.put({ a: 3 }, "current:0");
      store.put({ a: 4 }, 12);
      tx.oncomplete = () => { request.result.close(); resolve(); };
    };
  });
  assert.equal(await page.fn.purgeLegacyLocalPreviewCache(), 2);
  const keys = await new Promise((resolve) => {
    const request = idb.open("OrlimetLocal");
    request.onsuccess = () => {
      const all = request.result.transaction("workingFiles").objectStore("workingFiles").getAllKeys();
      all.onsuccess = () => { request.result.close(); resolve(all.result); };
    };
  });
  assert.deepEqual(plain(keys), [12, "current:0"]);
});

test("glyph metrics from the real engine's preview font of Karla and from made fonts", async (t) => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "tl-metrics-"));
  t.after(() => fs.rmSync(work, { recursive: true, force: true }));
  const karlaFont = path.join(work, "karla.ttf");
  const engine = path.join(ROOT, "outside", "engine", "tessolume-engine");
  execFileSync(engine, ["preview-glyphs", path.join(FIXTURES, "Karla-Roman.glyphs"), "", karlaFont]);
  const expected = JSON.parse(execFileSync("/usr/bin/python3", [TOOL, "metrics", karlaFont], { encoding: "utf8" }));

  const page = await previewPage(() => ({ body: TTF }));
  const w = page.window;
  const warnings = [];
  w.console.warn = (...args) => warnings.push(args.map(String).join(" "));
  page.state.glyphData = page.fn.parseGlyphData(fixtureText("Karla-Roman.glyphs"));
  assert.equal(page.fn.applyTrueTypeGlyphMetrics(new w.Uint8Array(fs.readFileSync(karlaFont))), true);
  let checked = 0;
  for (const glyph of page.state.glyphData) {
    const codePoint = glyph.unicode !== null ? glyph.unicode : (glyph.character ? glyph.character.codePointAt(0) : -1);
    const want = expected[String(codePoint)];
    if (!want) {
      assert.equal(glyph.width, undefined, glyph.name);
      continue;
    }
    assert.deepEqual([glyph.width, glyph.leftBearing, glyph.rightBearing], want, glyph.name);
    checked++;
  }
  assert.ok(checked > 300, "checked " + checked + " glyphs");
  const H = page.state.glyphData.find((g) => g.name === "H");
  assert.deepEqual([H.width, H.leftBearing, H.rightBearing], expected["72"]);

  // U+1F600: metrics from a format 12 map only.
  const fontCases = [["12", [900, 100, 200]], ["4", undefined]];
  for (const [kind, smile] of fontCases) {
    const file = path.join(work, "made-" + kind + ".ttf");
    execFileSync("/usr/bin/python3", [TOOL, "make", file, kind]);
    page.state.glyphData = w.JSON.parse(JSON.stringify([
      { name: "A", character: "A", unicode: 0x41 }, { name: "smile", character: "\u{1F600}", unicode: 0x1F600 }]));
    page.fn.applyTrueTypeGlyphMetrics(new w.Uint8Array(fs.readFileSync(file)));
    const [a, face] = page.state.glyphData;
    assert.deepEqual([a.width, a.leftBearing, a.rightBearing], [600, 50, 50], "format " + kind);
    assert.deepEqual(face.width === undefined ? undefined : [face.width, face.leftBearing, face.rightBearing], smile, "format " + kind);
  }
  // A truncated font warns and changes nothing.
  page.state.glyphData = w.JSON.parse(JSON.stringify([{ name: "H", character: "H", unicode: 72, width: 1 }]));
  const truncated = fs.readFileSync(karlaFont).subarray(0, 3000);
  assert.equal(page.fn.applyTrueTypeGlyphMetrics(new w.Uint8Array(truncated)), false);
  assert.deepEqual(plain(page.state.glyphData), [{ name: "H", character: "H", unicode: 72, width: 1 }]);
  assert.equal(warnings.length, 1);
  assert.match(warnings[0], /^Could not read preview font metrics/);
});
