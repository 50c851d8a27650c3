// The Autokern client inside the real runtime and desktop font bridge, the
// engine answered by a double of run_local_autokern: batches and their
// progress, the adjusted pass, positive-only mode, undo, the cache-miss
// retry, failures, the White Area, and runs overtaken by a font or master change.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { plain, until } = require("./harness");
const { editorWith } = require("./desktop-font");

const NUL = "\u0000";
const classKey = (l, r) => "equivalent" + NUL + "@R:" + l + NUL + "@L:" + r;

function glyph(name, character) {
  return { name, productionName: name, character, previewCharacter: "", unicode: character.codePointAt(0), left: name, right: name };
}
const GLYPHS = ["H", "A", "V", "P", "n", "o", "T"].map((c) => glyph(c, c));

function sample(text) {
  const characters = Array.from(text);
  return { left: characters[0], right: characters[1], beforeText: characters[0], afterText: characters.slice(1).join(""),
    text, freeText: true, testWordSet: "Custom words" };
}

// The engine double: `kern(pair, data)` proposes, every pair measures 50
// unless `margin` says otherwise; every request is kept in page.engine.
async function autokernPage(kern, options = {}) {
  const engine = [];
  const page = await editorWith(null, {
    commands: {
      run_local_autokern: (args) => {
        const data = JSON.parse(args.data);
        engine.push({ ...args, data });
        if (options.answer) return options.answer(args, data, engine.length);
        return JSON.stringify({
          target: data.target, fontId: "engine-key",
          pairs: data.pairs.map((p) => ({ left: p.left, right: p.right, kern: kern(p, data), margin: options.margin ? options.margin(p) : 50,
            collisionGuarded: false }))
        });
      },
      update_pair_adjustment_trace: (args) => { page.traces.push(JSON.parse(args.trace)); return null; },
      ...options.commands
    }
  });
  page.traces = [];
  page.engine = engine;
  const data = { glyphData: GLYPHS, values: {}, exceptions: {}, exceptionValues: {}, sourceKerning: [], knownKernPairs: [],
    hiddenPairs: {}, selected: 0, equalSymmetricTriples: [], pairAdjustments: [], upm: 1000, ...options.state };
  for (const [key, value] of Object.entries(data)) page.state[key] = page.window.JSON.parse(JSON.stringify(value));
  page.state.workingCopy = new page.window.Blob(["font bytes"]);
  page.state.sourceName = "Test.glyphs";
  page.show = (texts) => { page.state.pairs = texts.map(sample); page.fn.render(); };
  page.button = () => page.document.getElementById("apply-kern");
  page.run = () => page.fn.runAutokern();
  return page;
}

test("12,001 visible pairs go in batches of 5,000, 5,000 and 2,001 with their progress", async () => {
  const page = await autokernPage(() => -1, { margin: () => null });
  const texts = [];
  for (let i = 0; i < 12001; i++) texts.push(String.fromCodePoint(0x4e00 + (i % 120), 0x5e00 + Math.floor(i / 120)));
  page.state.pairs = texts.map(sample);
  const seen = [];
  const progress = page.document.getElementById("preview-progress-text");
  const original = page.fn.setPreviewProgress;
  page.window.TLDesktop.invoke = ((invoke) => (name, args) => {
    if (name === "run_local_autokern") seen.push([page.button().textContent, progress.textContent]);
    return invoke(name, args);
  })(page.window.TLDesktop.invoke);
  assert.equal(await page.run(), true);
  assert.deepEqual(page.engine.map((r) => r.data.pairs.length), [5000, 5000, 2001]);
  assert.deepEqual(seen, [["1/3", "Calculating autokern batch 1 of 3"], ["2/3", "Calculating autokern batch 2 of 3"],
    ["3/3", "Calculating autokern batch 3 of 3"]]);
  assert.equal(typeof original, "function");
  assert.equal(page.engine[0].base64 !== null, true, "the first batch sends the font");
  assert.deepEqual([page.engine[1].fontKey, page.engine[1].base64], ["engine-key", null], "later batches send the key");
  assert.equal(page.button().textContent, "AUTOKERN");
  assert.equal(page.button().disabled, false);
  assert.equal(progress.textContent, "Autokern complete");
});

test("the adjusted pass: targets, shared batches, its final value, and the pass turned off", async (t) => {
  const adjustments = [
    { left: "A", right: "V", direction: "increase", percent: 8, positiveKern: false },
    { left: "/T", right: "o", direction: "increase", percent: 8, positiveKern: false },
    { left: "P", right: "A", direction: "decrease", percent: 15, positiveKern: true },
    { left: "n", right: "n", direction: "decrease", percent: 5, positiveKern: false }
  ];
  const kern = (p, data) => data.target === 80 ? -10 : Math.round(-data.target);
  await t.test("on", async () => {
    const page = await autokernPage(kern, { state: { pairAdjustments: adjustments } });
    page.show(["AV", "To", "PA"]);
    assert.equal(await page.run(), true);
    assert.deepEqual(page.engine.map((r) => [r.data.target, r.data.positiveOnly, r.data.pairs.map((p) => p.left + p.right)]), [
      [80, false, ["AV", "To", "PA"]], [86.4, false, ["AV", "To"]], [68, true, ["PA"]]]);
    assert.equal(page.fn.kernValueFor("A", "V"), -86, "the adjusted value is final");
    assert.equal(page.fn.kernValueFor("P", "A"), -68);
    const stored = page.traces.at(-1);
    assert.deepEqual(stored.map((e) => [e.resolvedLeft, e.matched, e.appliedWhiteArea, e.kern, e.storedKern, e.complete]), [
      ["A", true, 86.4, -86, -86, true], ["T", true, 86.4, -86, -86, true], ["P", true, 68, -68, -68, true],
      ["n", false, null, null, -0 + 0, false]]);
  });
  await t.test("off", async () => {
    const page = await autokernPage(kern, { state: { pairAdjustments: adjustments } });
    page.document.getElementById("enable-adjusted-pairs").checked = false;
    page.show(["AV", "PA"]);
    assert.equal(await page.run(), true);
    assert.deepEqual(page.engine.map((r) => r.data.target), [80]);
    assert.deepEqual(page.traces.at(-1).map((e) => e.appliedWhiteArea), [null, null, null, null]);
    assert.equal(page.fn.kernValueFor("A", "V"), -10);
  });
  await t.test("adjusted targets", async () => {
    const page = await autokernPage(kern, { state: { pairAdjustments: [] } });
    const cases = [["decrease", 15, 68], ["increase", 8, 86.4], ["decrease", 1000, -720], ["increase", "x", 80], ["increase", 2000, 880]];
    for (const [direction, percent, expected] of cases) {
      page.state.pairAdjustments = [{ left: "A", right: "V", direction, percent }];
      assert.equal(page.fn.adjustedWhiteAreaTarget("A", "V", 80), expected, direction + " " + percent);
    }
  });
});

test("positive-only mode, two runs and two undos, a failed batch changing nothing", async (t) => {
  await t.test("positive only", async () => {
    let proposal = 12;
    const page = await autokernPage((p) => (p.left === "n" ? proposal : 0), { state: { values: { [classKey("n", "o")]: -20 } } });
    page.document.getElementById("positive-kern-mode").checked = true;
    page.show(["no"]);
    await page.run();
    assert.deepEqual([page.state.exceptions["n" + NUL + "o"], page.state.exceptionValues["n" + NUL + "o"]], [true, 12]);
    assert.equal(page.state.values[classKey("n", "o")], -20);
    proposal = -5;
    await page.run();
    assert.equal("n" + NUL + "o" in page.state.exceptions, false, "the exception is removed");
    assert.equal(page.state.values[classKey("n", "o")], -20, "the class value is kept");
  });
  await t.test("undo", async () => {
    let proposal = -30;
    const page = await autokernPage(() => proposal, { state: { values: { [classKey("A", "V")]: -5 } } });
    page.show(["AV"]);
    await page.run();
    proposal = -60;
    await page.run();
    assert.equal(page.fn.kernValueFor("A", "V"), -60);
    assert.equal(page.fn.undoLastAutokern(), true);
    assert.equal(page.fn.kernValueFor("A", "V"), -30);
    assert.equal(page.fn.undoLastAutokern(), true);
    assert.equal(page.fn.kernValueFor("A", "V"), -5);
    assert.equal(page.fn.undoLastAutokern(), false);
    for (let i = 0; i < 22; i++) page.fn.rememberAutokernState();
    assert.equal(page.state.autokernUndoStack.length, 20);
  });
  await t.test("a failed second batch", async () => {
    const texts = [];
    for (let i = 0; i < 5001; i++) texts.push(String.fromCodePoint(0x4e00 + (i % 100), 0x5e00 + Math.floor(i / 100)));
    const page = await autokernPage(() => -9, {
      answer: (args, data, n) => { if (n === 2) throw "The engine stopped."; return JSON.stringify({ target: 80, pairs: [] }); }
    });
    page.state.pairs = texts.map(sample);
    const before = JSON.stringify([page.state.values, page.state.exceptions]);
    assert.equal(await page.run(), false);
    assert.equal(JSON.stringify([page.state.values, page.state.exceptions]), before);
    assert.deepEqual(page.alerts, ["The engine stopped."]);
    assert.equal(page.document.getElementById("copy-status").textContent, "Autokern error");
    assert.equal(page.state.autokernUndoStack.length, 0);
  });
});

test("requests: the 409 retry, answers that are not JSON, no visible pair", async (t) => {
  await t.test("409 with the key", async () => {
    const page = await autokernPage(() => -1, {
      answer: (args, data, n) => {
        if (n === 1) throw "TL_AUTOKERN_CACHE_MISS: the engine lost the font";
        return JSON.stringify({ target: 80, fontId: "new-key", pairs: [] });
      }
    });
    page.state.autokernFontId = "old-key";
    page.state.autokernFontSource = page.state.workingCopy;
    await page.fn.autokernRequest([{ left: "A", right: "V", kern: 0 }], 80, false, true, false);
    assert.deepEqual(page.engine.map((r) => [r.fontKey, r.base64 !== null]), [["old-key", false], [null, true]]);
    assert.equal(page.state.autokernFontId, "new-key");
  });
  await t.test("statuses", async () => {
    const page = await autokernPage(() => 0);
    const answers = [[413, "<html>too large</html>", "The autokern request is too large for the server."],
      [502, "bad gateway", "The server returned an invalid response while calculating autokern."],
      [500, "{}", "Autokern failed"], [200, '{"error":"Engine sentence."}', "Engine sentence."]];
    for (const [status, body, message] of answers) {
      page.window.fetch = () => Promise.resolve({ status, ok: status < 300, text: () => Promise.resolve(body) });
      await assert.rejects(page.fn.autokernRequest([], 80, false, true, false), { message }, String(status));
    }
    page.state.sourceName = "Test.woff";
    await assert.rejects(page.fn.autokernRequest([], 80, false, true, false), { message: "Load a Glyphs, UFO, OTF or TTF working file first" });
  });
  await t.test("no visible pair", async () => {
    const page = await autokernPage(() => 0);
    page.show([]);
    assert.equal(await page.run(), false);
    assert.deepEqual(page.alerts, ["There are no visible pairs available for autokern after applying the Kern Engine filters."]);
    assert.equal(page.engine.length, 0);
  });
});

test("White Area: /H measures as H, its cache, a failure", async () => {
  const page = await autokernPage(() => 0, { margin: () => 61.6 });
  const value = page.document.getElementById("white-area-value");
  page.document.getElementById("engine-left").value = "/H";
  assert.equal(await page.fn.calculateWhiteArea(), 62);
  assert.deepEqual(plain(page.engine[0].data), { target: 0, positiveOnly: false, measureOnly: true, pairs: [{ left: "H", right: "H", kern: 0 }] });
  assert.equal(value.textContent, "Value: 62");
  assert.equal(page.document.getElementById("autokern-value").value, "62");
  page.document.getElementById("engine-left").value = "H";
  await page.fn.calculateWhiteArea();
  assert.equal(page.engine.length, 1, "the cached margin");
  const failing = await autokernPage(() => 0, { margin: () => null });
  await failing.fn.calculateWhiteArea();
  const failed = failing.document.getElementById("white-area-value");
  assert.deepEqual([failed.textContent, failed.title], ["Value: —", "Reference glyphs could not be measured"]);
});

test("runs overtaken: a reply after the copy changed binds no key; a master switch applies nothing", async (t) => {
  await t.test("font key", async () => {
    const page = await autokernPage(() => 0);
    const replaced = new page.window.Blob(["other"]);
    page.window.TLDesktop.invoke = ((invoke) => (name, args) => {
      if (name === "run_local_autokern") page.state.workingCopy = replaced;
      return invoke(name, args);
    })(page.window.TLDesktop.invoke);
    await page.fn.autokernRequest([{ left: "A", right: "V", kern: 0 }], 80, false, true, false);
    assert.equal(page.state.autokernFontId, "");
    assert.equal(page.state.autokernFontSource, null);
  });
  await t.test("master switch", async () => {
    const page = await autokernPage(() => -44);
    const select = page.document.getElementById("master");
    for (const id of ["m1", "m2"]) select.add(new page.window.Option(id, id));
    select.value = "m1";
    page.show(["AV"]);
    page.window.TLDesktop.invoke = ((invoke) => (name, args) => {
      if (name === "run_local_autokern") select.value = "m2";
      return invoke(name, args);
    })(page.window.TLDesktop.invoke);
    assert.equal(await page.run(), false);
    assert.deepEqual(page.alerts, ["The master or the font changed while Autokern was running. Run Autokern again."]);
    assert.deepEqual(plain(page.state.values), {});
  });
});

// Remembering in order, each pair once, valid pairs only: what every write
// of a result must leave in the known list, however it gets there.
function rememberedModel(known, pairs) {
  const seen = new Set();
  const list = [];
  for (const p of [...known, ...pairs]) {
    if (!p || typeof p.left !== "string" || typeof p.right !== "string" || !p.left || !p.right) continue;
    const key = p.left + NUL + p.right;
    if (seen.has(key)) continue;
    seen.add(key);
    list.push({ left: p.left, right: p.right });
  }
  return list;
}

test("writes of many results: the known pairs and the records stay as a full rebuild gives them", async (t) => {
  const page = await autokernPage(() => 0, { state: { equalSymmetricTriples: [{ glyphs: ["A", "V", "A"], enabled: true }] } });
  const f = page.fn;
  const s = page.state;
  const set = (list) => { s.knownKernPairs = page.window.JSON.parse(JSON.stringify(list)); };
  const write = (l, r, v) => f.setKerningValueWithSymmetry(l, r, v, f.recordAutokernResult);
  await t.test("known pairs", () => {
    const cases = [
      ["a fresh list, the counterpart added once", [], [["A", "V"], ["A", "V"], ["P", "A"]]],
      ["a restored list with repeats, blanks and extra fields",
        [{ left: "T", right: "o", extra: 1 }, { left: "T", right: "o" }, { left: "", right: "V" }, { left: "n" }], [["n", "o"], ["T", "o"]]],
      ["a known list, nothing new", [{ left: "A", right: "V" }, { left: "V", right: "A" }], [["A", "V"], ["V", "A"], ["A", "V"]]]
    ];
    for (const [name, start, writes] of cases) {
      set(start);
      let expected = rememberedModel(start, []);
      for (const [l, r] of writes) {
        const before = s.knownKernPairs;
        write(l, r, -7);
        const counterpart = l === "A" && r === "V" ? [{ left: "V", right: "A" }] : l === "V" && r === "A" ? [{ left: "A", right: "V" }] : [];
        const grown = rememberedModel(expected, [{ left: l, right: r }, ...counterpart]);
        assert.deepEqual(plain(s.knownKernPairs), grown, name + ": " + l + "/" + r);
        if (grown.length > expected.length) assert.notEqual(s.knownKernPairs, before, name + ": a grown list is a new object");
        expected = grown;
      }
    }
    // Another part of the editor grows the list in place: the next write
    // still sees every pair once.
    set([{ left: "A", right: "V" }]);
    write("n", "o", -3);
    s.knownKernPairs.push({ left: "P", right: "A" }, { left: "n", right: "o" });
    write("P", "A", -4);
    assert.deepEqual(plain(s.knownKernPairs), [{ left: "A", right: "V" }, { left: "n", right: "o" }, { left: "P", right: "A" }]);
  });
  await t.test("records", () => {
    s.values = {};
    s.exceptions = { ["T" + NUL + "o"]: true };
    s.exceptionValues = { ["T" + NUL + "o"]: 4 };
    s.autokernResultKeys = [];
    write("T", "o", -9);
    write("T", "o", -12);
    f.recordAutokernResult("value", "T" + NUL + "o");
    assert.deepEqual(plain(s.autokernResultKeys), [
      { type: "exception", key: "T" + NUL + "o", hadException: true, previousValue: 4 },
      { type: "value", key: "T" + NUL + "o", hadValue: false, previousValue: 0 }]);
    // A list put back by undo, or grown elsewhere, is searched again.
    s.autokernResultKeys = page.window.JSON.parse(JSON.stringify([{ type: "value", key: "k", hadValue: true, previousValue: 2 }]));
    f.recordAutokernResult("value", "k");
    s.autokernResultKeys.push({ type: "value", key: "m", hadValue: false, previousValue: 0 });
    f.recordAutokernResult("value", "m");
    f.recordAutokernResult("exception", "m");
    assert.deepEqual(plain(s.autokernResultKeys).map((e) => e.type + ":" + e.key), ["value:k", "value:m", "exception:m"]);
  });
});
