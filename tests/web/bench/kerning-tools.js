// Benchmark of the kerning tools on Lexend's glyphs inside the editor
// runtime in jsdom: "Current window" scaling with 500 visible pairs over
// 20,000 records (the matching alone and the whole APPLY, which replaces
// the records and renders), and the small-caps transfer plan on the same
// records. Prints figures; asserts nothing.  node tests/web/bench/kerning-tools.js
"use strict";

const { openEditor, fixtureText } = require("../harness");
const { timed } = require("./timing");

async function main() {
  const page = await openEditor();
  const text = fixtureText("Lexend.glyphs");
  // Lexend has no small caps: a ".sc" glyph for every letter a-z gives the
  // transfer something to write.
  const letters = "abcdefghijklmnopqrstuvwxyz".split("").map((c) => ({ name: c + ".sc" }));
  page.state.glyphData = page.window.JSON.parse(JSON.stringify(page.fn.parseGlyphData(text).concat(letters)));
  const setup = page.scope(`(function () {
    var glyphs = state.glyphData.filter(function (g) { return g && g.name; });
    var named = glyphs.slice(0, 400);
    var records = [];
    var seen = {};
    for (var i = 0; i < named.length && records.length < 20000; i++) {
      for (var j = 0; j < named.length && records.length < 20000; j++) {
        var l = named[i], r = named[j];
        var left = (i + j) % 3 === 0 && l.right ? "@MMK_L_" + l.right : l.name;
        var right = (i + j) % 5 === 0 && r.left ? "@MMK_R_" + r.left : r.name;
        var record = { left: left, right: right, value: -((i * 7 + j) % 90) - 1, source: true };
        if (!seen[pairKey(record)]) records.push(record);
        seen[pairKey(record)] = true;
      }
    }

    var characters = glyphs.filter(function (g) { return g.character; }).slice(0, 40).map(function (g) { return g.character; });
    var samples = [];
    for (var a = 0; a < characters.length && samples.length < 500; a++)
      for (var b = 0; b < characters.length && samples.length < 500; b++)
        samples.push({ left: characters[a], right: characters[b], text: characters[a] + characters[b] });
    return function () {
      state.sourceKerning = records.map(function (r) { return Object.assign({}, r); });
      state.values = {}; state.exceptions = {}; state.exceptionValues = {}; state.deletedKerningRecords = {};
      state.knownKernPairs = []; state.pairs = samples; state.hiddenPairs = {}; state.kerningListUndoStack = [];
      resetSourceKerningLookup();
      return { records: records.length, samples: samples.length };
    };
  })()`);
  const sizes = setup();
  const { document } = page;
  document.getElementById("kerning-scale-percent").value = "10";
  document.querySelector('input[name="kerning-scale-scope"][value="window"]').checked = true;

  const matching = timed(() => {
    const pairs = page.fn.visibleKerningPairs();
    const keys = page.fn.recordKeysMatchingPairs(pairs);
    return page.fn.liveKerningEntries().filter((r) => keys.has(page.fn.pairKey(r))).length;
  });
  setup();
  const scaled = page.fn.liveKerningEntries().map((r) => ({ left: r.left, right: r.right, value: Math.round(r.value * 1.1) }));
  const replace = timed(() => { setup(); return page.fn.replaceLiveKerning(scaled); }, 5);
  const apply = timed(() => { setup(); return page.fn.applyKerningScale(); }, 5);
  setup();
  const render = timed(() => page.fn.render(), 5);
  const list = timed(() => page.fn.renderKerningList(), 5);
  setup();
  const entries = page.fn.liveKerningEntries();
  const options = { lowercase: true, punctuation: true, symbols: true };
  const plan = timed(() => page.fn.buildSmallCapsTransferPlan(entries, options, 100));

  console.log(`Kerning tools on Lexend's glyphs: ${sizes.records} records, ${sizes.samples} visible pairs (target <= 200 ms each)`);
  console.log(`  "Current window" matching (${matching.result} records match): median ${matching.median.toFixed(1)} ms, fastest ${matching.first.toFixed(1)} ms`);
  console.log(`  "Current window" APPLY, records replaced and rendered (${apply.result}): median ${apply.median.toFixed(1)} ms`);
  console.log(`    of which replaceLiveKerning with its preview and list render: median ${replace.median.toFixed(1)} ms`);
  console.log(`    (one preview render of the 500 samples alone: ${render.median.toFixed(1)} ms; one kerning list render: ${list.median.toFixed(1)} ms)`);
  const p = plan.result;
  console.log(`  small-caps plan (${p.transferred} transferred, ${p.overwritten} overwritten, ${p.skipped} skipped): median ${plan.median.toFixed(1)} ms, fastest ${plan.first.toFixed(1)} ms`);
  page.window.close();
}

main().catch((error) => { console.error(error); process.exit(1); });
