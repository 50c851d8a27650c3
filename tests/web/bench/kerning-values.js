// Benchmark of kernValueFor over the 2,704 A-Z/a-z pairs of Lexend's first
// master, inside the editor runtime in jsdom. Prints figures; asserts
// nothing.  node tests/web/bench/kerning-values.js
"use strict";

const { openEditor, fixtureText } = require("../harness");

const LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

async function main() {
  const page = await openEditor();
  const text = fixtureText("Lexend.glyphs");
  page.state.glyphData = page.fn.parseGlyphData(text);
  page.state.sourceKerning = page.fn.parseKerningEntries(text, "");
  // One pass as the preview makes it, timed inside the page's realm.
  const pass = page.scope(`(function () {
    var letters = ${JSON.stringify(LETTERS)};
    return function () {
      var start = performance.now();
      var sum = 0;
      for (var i = 0; i < letters.length; i++)
        for (var j = 0; j < letters.length; j++) sum += kernValueFor(letters[i], letters[j]);
      return [performance.now() - start, sum];
    };
  })()`);
  const first = pass();
  const times = [];
  for (let i = 0; i < 21; i++) times.push(pass()[0]);
  times.sort((a, b) => a - b);
  console.log("kernValueFor, 2,704 letter pairs of Lexend's first master (target < 20 ms per pass)");
  console.log("  first pass (lookups built): " + first[0].toFixed(2) + " ms");
  console.log("  median of 21 passes:        " + times[10].toFixed(2) + " ms");
  page.window.close();
}

main().catch((error) => { console.error(error); process.exit(1); });
