// Benchmark of the kerning groups commit and conflict check, and of
// Generate Groups, inside the editor runtime in jsdom: a commit on Lexend
// (850 glyphs) and on a 30 MB Glyphs text made here, the conflict check over
// 20,000 remembered pairs, and the run (commit included) on Lexend and Rubik.
// Prints figures; asserts nothing.  node tests/web/bench/groups.js
"use strict";

const { IDBFactory } = require("fake-indexeddb");
const { openEditor, fixtureText, webkitExtras } = require("../harness");
const { timed } = require("./timing");

async function page() {
  return openEditor({ setup: (window) => { webkitExtras(window); window.indexedDB = new IDBFactory(); } });
}

function load(p, name, text) {
  p.state.sourceName = name;
  p.state.sourceType = "application/octet-stream";
  p.state.glyphsText = text;
  p.state.glyphData = p.fn.parseGlyphData(text);
  p.fn.rememberImportedGroupAssignments();
  p.state.knownKernPairs = [];
}

const line = (label, t, extra) => console.log(label.padEnd(52) + t.median.toFixed(1).padStart(9) + " ms" + (extra ? "  " + extra : ""));

async function main() {
  console.log("median of the runs; targets: commit on Lexend <= 100 ms, Generate Groups <= 500 ms");
  const p = await page();
  const lexend = fixtureText("Lexend.glyphs");
  load(p, "Lexend.glyphs", lexend);
  let flip = 0;
  const commit = timed(() => {
    p.state.glyphData[10].right = (flip++ % 2) ? "bench" : "";
    return p.fn.commitGroupChanges(true);
  });
  line("commitGroupChanges, Lexend (" + p.state.glyphData.length + " glyphs)", commit);
  // Its parts: the text rebuilt in one pass, the working copy's Blob and the
  // glyph browser (the last two are jsdom's, much slower than WebKit's).
  line("  glyph ranges and the text rebuilt", timed(() => p.fn.glyphsTextWithRecordGroups(lexend, p.fn.glyphBlockRanges(lexend), p.state.glyphData)));
  line("  the working copy's Blob", timed(() => new p.window.Blob([lexend], { type: "text/plain" })));
  line("  renderGlyphBrowser", timed(() => p.fn.renderGlyphBrowser()));

  // A 30 MB text: Lexend's glyphs list repeated under new names.
  const ranges = p.fn.glyphBlockRanges(lexend);
  const blocks = ranges.map((r) => r.text);
  const copies = [];
  let size = lexend.length;
  for (let n = 1; size < 30e6; n++) {
    for (const block of blocks) {
      const renamed = block.replace(/glyphname = ("?)([^;"]+)\1;/, (m, q, name) => "glyphname = \"" + name + ".copy" + n + "\";");
      copies.push(renamed);
      size += renamed.length + 2;
    }
  }
  const big = lexend.slice(0, ranges[ranges.length - 1].end) + ",\n" + copies.join(",\n") + lexend.slice(ranges[ranges.length - 1].end);
  load(p, "Big.glyphs", big);
  const bigCommit = timed(() => {
    p.state.glyphData[10].right = (flip++ % 2) ? "bench" : "";
    return p.fn.commitGroupChanges(true);
  }, 3);
  line("commitGroupChanges, " + (big.length / 1e6).toFixed(1) + " MB (" + p.state.glyphData.length + " glyphs)", bigCommit);

  // Conflicts over 20,000 remembered pairs on Lexend.
  load(p, "Lexend.glyphs", lexend);
  const names = p.state.glyphData.filter((g) => g.character).map((g) => g.character);
  const pairs = [];
  for (let i = 0; pairs.length < 20000; i++) pairs.push({ left: names[i % names.length], right: names[(i * 7 + 3) % names.length] });
  p.state.knownKernPairs = p.window.JSON.parse(JSON.stringify(pairs));
  const previous = p.fn.captureGroupAssignments();
  p.state.glyphData.forEach((g, i) => { g.right = "g" + (i % 40); });
  const conflicts = timed(() => p.fn.kerningConflictsForGroupChange(previous), 5);
  line("kerningConflictsForGroupChange, 20,000 pairs", conflicts, conflicts.result.length + " conflicts");

  for (const name of ["Lexend.glyphs", "Rubik.glyphs"]) {
    const text = fixtureText(name);
    const runs = [];
    let message = "";
    for (let i = 0; i < 5; i++) {
      load(p, name, text);
      const start = process.hrtime.bigint();
      p.document.getElementById("generate-groups").click();
      runs.push(Number(process.hrtime.bigint() - start) / 1e6);
      message = p.document.getElementById("group-summary").textContent.split(" · ")[0];
    }
    runs.sort((a, b) => a - b);
    line("Generate Groups with its commit, " + name, { median: runs[2] }, message);
  }
}

main().then(() => process.exit(0), (error) => { console.error(error); process.exit(1); });
