// Benchmark of one flushKerningSession, from the call to the native
// save_local_project_state, and the size of the session text: Lexend.glyphs
// with all 7 masters visited, and 7 masters of 10,000 live kerning records
// each. Inside the editor runtime and bridge in jsdom. Prints figures;
// asserts nothing.  node tests/web/bench/session-flush.js
"use strict";

const fs = require("node:fs");
const path = require("node:path");
const { FIXTURES } = require("../harness");
const { payloadOf, editorWith } = require("../desktop-font");

const RUNS = 7;

function median(values) {
  const sorted = values.slice().sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function flushTimes(page, marks) {
  const times = [];
  for (let run = 0; run < RUNS; run++) {
    const started = performance.now();
    await page.fn.flushKerningSession();
    times.push(marks.saved - started);
  }
  return times;
}

function report(label, times, marks) {
  console.log(label.padEnd(44) + median(times).toFixed(1).padStart(8) + " ms  median of " + RUNS +
    " (target 50 ms)  session " + (marks.bytes / 1e6).toFixed(2) + " MB");
}

async function main() {
  const bytes = fs.readFileSync(path.join(FIXTURES, "Lexend.glyphs"));
  const marks = {};
  const page = await editorWith(payloadOf("Lexend.glyphs", bytes, { localProjectId: "bench" }), {
    commands: {
      save_local_project: { id: "bench" }, acknowledge_opened_font: null, publish_local_project_revision: null,
      save_local_project_state: (args) => { marks.saved = performance.now(); marks.bytes = args.stateJson.length; return {}; }
    }
  });
  const select = page.document.getElementById("master");
  for (let i = 0; i < select.options.length; i++) {
    select.selectedIndex = i;
    select.dispatchEvent(new page.window.Event("change"));
  }
  report("Lexend.glyphs, " + select.options.length + " masters visited", await flushTimes(page, marks), marks);

  const masters = {};
  for (let m = 0; m < 7; m++) {
    const live = [];
    for (let i = 0; i < 10000; i++) live.push({ left: "g" + (i % 300), right: "h" + i, value: -(i % 90), exception: false, source: true });
    masters["m" + m] = { sourceKerning: [], liveKerning: live, values: {}, exceptions: {}, exceptionValues: {},
      autokernResultKeys: [], deletedKerningRecords: {} };
  }
  page.state.masterKerningStates = page.window.JSON.parse(JSON.stringify(masters));
  select.innerHTML = "";
  page.state.activeMasterId = "";
  report("7 masters x 10,000 records", await flushTimes(page, marks), marks);
  page.window.close();
}

main().catch((error) => { console.error(error); process.exit(1); });
