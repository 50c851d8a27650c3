// Benchmark of pasting 20,000 kerning records (kerning clipboard text) into
// Lexend's first master, inside the editor runtime in jsdom: parsing,
// merging with the master's live records and replacing them. Prints
// figures; asserts nothing.  node tests/web/bench/kerning-paste.js
"use strict";

const { openEditor, fixtureText } = require("../harness");

const RECORDS = 20000;

async function main() {
  const page = await openEditor();
  const text = fixtureText("Lexend.glyphs");
  page.state.glyphData = page.fn.parseGlyphData(text);
  const names = page.state.glyphData.map((glyph) => glyph.name);
  const entries = [];
  for (let i = 0; entries.length < RECORDS; i++) {
    const left = names[i % names.length];
    const right = names[Math.floor(i / names.length) % names.length];
    entries.push({ left, right, value: (i % 200) - 100 || 7, exception: false });
  }
  const clipboard = "Tessolume kerning pairs\\n" + JSON.stringify(entries);
  page.window.confirm = () => true;
  const run = page.scope(`(function (text, source) {
    return function () {
      state.sourceKerning = parseKerningEntries(source, "");
      state.values = {}; state.exceptions = {}; state.exceptionValues = {}; state.deletedKerningRecords = {};
      resetSourceKerningLookup();
      var start = performance.now();
      pasteKerningPairs(text);
      var whole = performance.now() - start;
      // Again without the page's re-render and session save that follow.
      state.sourceKerning = parseKerningEntries(source, "");
      resetSourceKerningLookup();
      var rendering = render;
      var saving = persistKerningSession;
      render = function () {};
      persistKerningSession = function () {};
      start = performance.now();
      pasteKerningPairs(text);
      var bare = performance.now() - start;
      render = rendering;
      persistKerningSession = saving;
      return [whole, bare, liveKerningEntries().length];
    };
  })`)(clipboard, text);
  const times = [];
  const bare = [];
  let count = 0;
  for (let i = 0; i < 7; i++) {
    const [ms, without, records] = run();
    times.push(ms);
    bare.push(without);
    count = records;
  }
  times.sort((a, b) => a - b);
  bare.sort((a, b) => a - b);
  console.log("pasteKerningPairs, " + RECORDS.toLocaleString("en") + " records into Lexend's first master (target 300 ms)");
  console.log("  live records afterwards:  " + count);
  console.log("  median of 7 pastes:       " + times[3].toFixed(1) + " ms (fastest " + times[0].toFixed(1) + " ms)");
  console.log("  of which parse, merge and replace (no re-render, no session save): " + bare[3].toFixed(1) + " ms");
  page.window.close();
}

main().catch((error) => { console.error(error); process.exit(1); });
