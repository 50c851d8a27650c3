// Benchmark (printed, never asserted): the kerning list drawer of the real
// runtime in jsdom on 30,000 records made here, 1,000 glyphs with groups.
// Typing in "kerning-search" (target 50 ms a keystroke) and
// renderKerningListIfChanged with nothing changed (target 10 ms).
//
//     node tests/web/bench-kerning-list.js
"use strict";

const { openEditor } = require("./harness");

function median(values) {
  const sorted = values.slice().sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

(async () => {
  const page = await openEditor();
  const { window, state } = page;
  const glyphs = Array.from({ length: 1000 }, (_, i) => {
    const name = "g" + String(i).padStart(4, "0");
    return { name, productionName: name, character: String.fromCodePoint(0x4e00 + i), left: "L" + (i % 120), right: "R" + (i % 150) };
  });
  const records = [];
  for (let l = 0; l < 200 && records.length < 30000; l++) {
    for (let r = 0; r < 150; r++) {
      const left = l < 100 ? "@MMK_L_R" + l : glyphs[l].name;
      const right = r < 100 ? "@MMK_R_L" + r : glyphs[r].name;
      records.push({ left, right, value: -((l * 7 + r * 3) % 200) - 1, source: true });
    }
  }
  state.glyphData = window.JSON.parse(JSON.stringify(glyphs));
  state.sourceKerning = window.JSON.parse(JSON.stringify(records));
  state.knownKernPairs = [];
  page.fn.renderKerningListIfChanged();
  const count = page.document.getElementById("kerning-list-count").textContent;

  const search = page.document.getElementById("kerning-search");
  const typing = [];
  for (const text of ["@", "@m", "@mm", "@mmk", "@mmk_", "@mmk_l", "@mmk_l_", "@mmk_l_r", "@mmk_l_r1", "@mmk_l_r1 ", "@mmk_l_r1 -"]) {
    search.value = text;
    const started = performance.now();
    search.dispatchEvent(new window.Event("input"));
    typing.push(performance.now() - started);
  }
  const listed = page.document.getElementById("kerning-list-count").textContent;
  search.value = "";
  search.dispatchEvent(new window.Event("input"));
  page.fn.renderKerningListIfChanged();

  const unchanged = [];
  for (let i = 0; i < 50; i++) {
    const started = performance.now();
    if (page.fn.renderKerningListIfChanged() !== false) throw new Error("the list was rebuilt without a change");
    unchanged.push(performance.now() - started);
  }
  console.log("benchmark: kerning list of %s (jsdom): typing in kerning-search %s ms a keystroke (median of %d, last: %s),"
    + " renderKerningListIfChanged with no change %s ms (median of %d)", count, median(typing).toFixed(1), typing.length,
  listed, median(unchanged).toFixed(2), unchanged.length);
  process.exit(0);
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
