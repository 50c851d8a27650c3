// Benchmark of one preview redraw (render()) of 984 generated samples
// of Lexend, inside the editor runtime in jsdom. Prints figures; asserts
// nothing.  node tests/web/bench/preview-render.js
"use strict";

const { openEditor, fixtureText } = require("../harness");
const { timed } = require("./timing");

async function main() {
  const page = await openEditor();
  const s = page.state;
  const f = page.fn;
  const d = page.document;
  const text = fixtureText("Lexend.glyphs");
  s.glyphData = f.parseGlyphData(text);
  s.sourceKerning = f.parseKerningEntries(text, "");
  // 26 x 52 letters, less the default exclusions: 984 samples.
  d.getElementById("first").value = "abcdefghijklmnopqrstuvwxyz";
  d.getElementById("glyphs").value = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  d.getElementById("second").value = "";
  d.getElementById("make-mirror").checked = false;
  d.getElementById("one-per-group").checked = false;
  page.window.console.info = () => {};
  f.generate();
  const rendered = timed(() => { f.render(); return d.querySelectorAll("#pair-grid .pair").length; }, 9);
  console.log("render(), " + rendered.result + " samples of Lexend in jsdom (no layout)");
  console.log("  median of 9: " + rendered.median.toFixed(1) + " ms, fastest " + rendered.first.toFixed(1) + " ms");
  page.window.close();
}

main().catch((error) => { console.error(error); process.exit(1); });
