// Benchmark of the editor's Glyphs reader on Lexend.glyphs (2.2 MB, 7
// masters), inside the editor runtime in jsdom. Prints figures; asserts
// nothing.  node tests/web/bench/glyphs-reader.js
"use strict";

const { openEditor, fixtureText } = require("../harness");
const { timed } = require("./timing");

async function main() {
  const page = await openEditor();
  const f = page.fn;
  const text = fixtureText("Lexend.glyphs");
  const line = (label, t, extra) => console.log(label.padEnd(44) + t.median.toFixed(1).padStart(8) + " ms" + (extra ? "  " + extra : ""));
  console.log("Lexend.glyphs, " + (text.length / 1e6).toFixed(2) + " M characters; median of 7 runs (target < 100 ms each)");
  const glyphs = timed(() => f.parseGlyphData(text));
  line("parseGlyphData", glyphs, glyphs.result.length + " glyphs");
  const ids = f.balancedBlocks(text, "fontMaster =").map((block) => f.topLevelGlyphsValue(block, "id"));
  let all = 0;
  for (const id of ids) {
    const kerning = timed(() => f.parseKerningEntries(text, id));
    all += kerning.median;
    line("parseKerningEntries " + id.slice(0, 8), kerning, kerning.result.length + " entries");
  }
  console.log("parseKerningEntries, all " + ids.length + " masters".padEnd(25) + all.toFixed(1).padStart(8) + " ms");
  const groups = {};
  for (const glyph of glyphs.result) groups[glyph.name] = { left: glyph.left, right: glyph.right };
  const merge = timed(() => f.mergeWorkingGroupsIntoGlyphsText(text, groups));
  line("mergeWorkingGroupsIntoGlyphsText (all groups)", merge, merge.result === text ? "bytes unchanged" : "BYTES CHANGED");
  page.window.close();
}

main().catch((error) => { console.error(error); process.exit(1); });
