// Benchmark of the font hand-over on Lexend.glyphs (2.2 MB, 7 masters): from
// the bridge's take_opened_font to its "Editor import returned" line, and a
// master switch, inside the editor runtime and bridge in jsdom. Prints
// figures; asserts nothing.  node tests/web/bench/font-import.js
"use strict";

const fs = require("node:fs");
const path = require("node:path");
const { FIXTURES } = require("../harness");
const { payloadOf, editorWith } = require("../desktop-font");

const RUNS = 5;

function median(values) {
  const sorted = values.slice().sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// One page load: the time from take_opened_font to "Editor import returned".
async function handOver(bytes) {
  const marks = {};
  const page = await editorWith(null, {
    commands: {
      take_opened_font: () => {
        marks.taken = performance.now();
        return payloadOf("Lexend.glyphs", bytes);
      }
    },
    setup(window) {
      const log = window.console.log;
      window.console.log = function (text) {
        if (String(text).startsWith("[Tessolume] Editor import returned")) marks.returned = performance.now();
        return log.apply(this, arguments);
      };
    }
  });
  return { page, ms: marks.returned - marks.taken };
}

async function main() {
  const bytes = fs.readFileSync(path.join(FIXTURES, "Lexend.glyphs"));
  const imports = [];
  let page = null;
  for (let run = 0; run < RUNS; run++) {
    if (page) page.window.close();
    const result = await handOver(bytes);
    page = result.page;
    imports.push(result.ms);
  }
  const select = page.document.getElementById("master");
  const switches = [];
  for (let i = 1; i <= 14; i++) {
    select.selectedIndex = i % select.options.length;
    const started = performance.now();
    select.dispatchEvent(new page.window.Event("change"));
    switches.push(performance.now() - started);
  }
  console.log("Lexend.glyphs, " + (bytes.length / 1e6).toFixed(2) + " MB, " + select.options.length + " masters");
  console.log("take_opened_font to \"Editor import returned\"".padEnd(48) + median(imports).toFixed(1).padStart(8) +
    " ms  median of " + RUNS + " (target 1,000 ms)");
  console.log("master switch".padEnd(48) + median(switches).toFixed(1).padStart(8) +
    " ms  median of " + switches.length + " (target 100 ms)");
  page.window.close();
}

main().catch((error) => { console.error(error); process.exit(1); });
