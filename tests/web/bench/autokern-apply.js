// Benchmark of the pass that applies Autokern results: 12,001 proposals for
// pairs of Lexend's glyphs written into the value model with their records,
// inside the editor runtime in jsdom. Prints figures; asserts nothing.
//   node tests/web/bench/autokern-apply.js
"use strict";

const { openEditor, fixtureText } = require("../harness");

const COUNT = 12001;

async function main() {
  const page = await openEditor();
  const text = fixtureText("Lexend.glyphs");
  page.state.glyphData = page.fn.parseGlyphData(text);
  page.state.sourceKerning = page.fn.parseKerningEntries(text, "");
  const names = page.state.glyphData.filter((g) => g && g.character).map((g) => g.name);
  const results = [];
  for (let i = 0; results.length < COUNT && i < names.length; i++) {
    for (let j = 0; results.length < COUNT && j < names.length; j++) {
      results.push({ left: names[i], right: names[j], kern: -1 - ((i + j) % 40), margin: 50,
        adjustPairPass: "general", adjustPairWhiteArea: 80, adjustPairPositiveKern: false });
    }
  }
  const pass = page.scope(`(function (results) {
    state.values = {}; state.exceptions = {}; state.exceptionValues = {};
    state.autokernResultKeys = []; state.knownKernPairs = [];
    var start = performance.now();
    rememberKernPairs(results);
    clearPreviousAutokernResults(results);
    results.forEach(function (result) { applyAutokernResult(result, false); });
    return [performance.now() - start, state.autokernResultKeys.length, state.knownKernPairs.length];
  })`);
  const runs = [];
  for (const size of [3000, 6000, COUNT]) {
    const slice = page.window.JSON.parse(JSON.stringify(results.slice(0, size)));
    const times = [];
    let counts = null;
    for (let round = 0; round < 3; round++) {
      const [ms, recorded, known] = pass(slice);
      times.push(ms);
      counts = [recorded, known];
    }
    times.sort((a, b) => a - b);
    runs.push([size, times[1], counts]);
  }
  console.log("Applying Autokern results (Lexend glyphs, median of 3)");
  for (const [size, ms, [recorded, known]] of runs) {
    console.log("  " + String(size).padStart(6) + " results: " + ms.toFixed(1).padStart(8) + " ms  (" + recorded +
      " records, " + known + " known pairs)");
  }
  page.window.close();
}

main().catch((error) => { console.error(error); process.exit(1); });
