// Benchmark of mergeGlyphsMasterFromSource on Lexend.glyphs (7 masters):
// the source with one glyph's layer edited in each master, merged for that
// master into the working copy. Inside the editor runtime in jsdom. Prints
// figures; asserts nothing.  node tests/web/bench/live-sync-merge.js
"use strict";

const { fixtureText, openEditor } = require("../harness");

const RUNS = 7;

function median(values) {
  const sorted = values.slice().sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function main() {
  const page = await openEditor();
  const working = fixtureText("Lexend.glyphs");
  const masters = page.fn.balancedBlocks(working, "fontMaster =").map((block) => page.fn.topLevelGlyphsValue(block, "id"));
  const merge = page.fn.mergeGlyphsMasterFromSource;
  for (const [label, base] of [
    ["working copy equal to the source elsewhere", working],
    ["every grouped glyph regrouped in the working copy", working.replace(/\nkernLeft = ([^;\n]+);/g, "\nkernLeft = $1_w;")]
  ]) report(label, masterTimes(page, base, working, masters), working, masters);
  page.window.close();
}

function report(label, all, working, masters) {
  console.log("live sync merge, Lexend.glyphs (" + (working.length / 1e6).toFixed(2) + " MB, " + masters.length +
    " masters), " + label + ": median " + median(all).toFixed(1) + " ms, slowest master " +
    Math.max(...all).toFixed(1) + " ms  (target 200 ms)");
}

function masterTimes(page, base, working, masters) {
  const merge = page.fn.mergeGlyphsMasterFromSource;
  const all = [];
  for (const master of masters) {
    // One edit in the master: the first width of one of its layers.
    const at = working.indexOf('layerId = "' + master + '";', working.indexOf("glyphs = ("));
    const width = working.indexOf("width = ", at);
    const source = working.slice(0, width) + "width = 1" + working.slice(width + "width = ".length);
    const times = [];
    for (let run = 0; run < RUNS; run++) {
      const started = performance.now();
      const merged = merge(base, source, master);
      times.push(performance.now() - started);
      if (base === working && merged !== source) throw new Error("the merge did not take the edit of master " + master);
    }
    all.push(median(times));
  }
  return all;
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
