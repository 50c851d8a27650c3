// Benchmarks of the pair generator and the live kerning records on Lexend,
// inside the editor runtime in jsdom. Prints figures; asserts nothing.
//   node tests/web/bench/generator-records.js
"use strict";

const { openEditor, fixtureText } = require("../harness");
const { timed } = require("./timing");

const LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

async function main() {
  const page = await openEditor();
  const s = page.state;
  const f = page.fn;
  const d = page.document;
  const text = fixtureText("Lexend.glyphs");
  s.glyphData = f.parseGlyphData(text);
  s.sourceKerning = f.parseKerningEntries(text, "");
  for (const id of ["first", "glyphs", "second"]) d.getElementById(id).value = LETTERS;
  d.getElementById("make-mirror").checked = true;
  d.getElementById("mirror-pairs-alternated").checked = false;
  d.getElementById("one-per-group").checked = true;
  page.window.console.info = () => {};
  const generated = timed(() => { f.generate(); return s.pairs.length; });
  console.log("generate(), 52 letters in all three fields, mirror on, Lexend (target < 150 ms)");
  console.log("  median of 7: " + generated.median.toFixed(1) + " ms, " + generated.result + " samples");

  // 20,000 designer values, each under its own canonical key.
  const names = s.glyphData.map((g) => g.name);
  const known = [];
  const values = {};
  outer:
  for (const left of names) {
    for (const right of names) {
      const key = f.canonicalKernKey(left, right);
      if (key in values) continue;
      values[key] = -((known.length % 90) + 1);
      known.push({ left, right });
      if (known.length === 20000) break outer;
    }
  }
  s.values = page.window.JSON.parse(JSON.stringify(values));
  s.knownKernPairs = page.window.JSON.parse(JSON.stringify(known));
  const records = timed(() => f.liveKerningEntries().length);
  console.log("liveKerningEntries(), 20,000 designer values beside " + s.sourceKerning.length + " font records (target < 150 ms)");
  console.log("  median of 7: " + records.median.toFixed(1) + " ms, " + records.result + " records");
  page.window.close();
}

main().catch((error) => { console.error(error); process.exit(1); });
