// Shared by the font bridge and font import tests: the pending font the
// native side answers, and the editor page with the bridge handing it over.
"use strict";

const { createHash } = require("node:crypto");
const { IDBFactory } = require("fake-indexeddb");
const { openEditor, until, webkitExtras } = require("./harness");

const PROJECT = "0b7c9d1e-1111-4222-8333-944455556666";

function formatOf(lower) {
  if (lower.endsWith(".glyphs")) return "glyphs";
  if (lower.endsWith(".ufo.zip")) return "ufo";
  if (lower.endsWith(".otf")) return "otf";
  return lower.endsWith(".ttf") ? "ttf" : "unknown";
}

// The payload take_opened_font answers for a file's bytes.
function payloadOf(name, bytes, extra = {}) {
  const buffer = Buffer.from(bytes);
  const format = formatOf(name.toLowerCase());
  return {
    openGeneration: 1, localProjectId: PROJECT, name, base64: buffer.toString("base64"), inspectionJson: null,
    inspectionEndpoint: format === "ufo" ? "inspect-ufo.php" : format === "otf" || format === "ttf" ? "inspect-binary-font.php" : null,
    projectStateJson: null, liveSyncAvailable: false, sourcePath: "/fonts/" + name, detectedFormat: format,
    contentSignature: "unknown", sourceSize: buffer.length,
    sourceSha256: createHash("sha256").update(buffer).digest("hex"), ...extra
  };
}

// The diagnostics log's messages, without their times.
function debugLines(page) {
  const element = page.document.getElementById("local-font-debug");
  return element ? element.textContent.split("\n").map((line) => line.replace(/^\d\d:\d\d:\d\d · /, "")) : [];
}

function handOverEnded(page) {
  return debugLines(page).some((line) => /^(Editor import returned|No restored local font found|LOCAL FONT ERROR)/.test(line));
}

// The editor page, its bridge handing over `payload` (null: nothing pending);
// unless options.wait is false, resolves once the hand-over has ended.
async function editorWith(payload, options = {}) {
  const page = await openEditor({
    ...options,
    setup(window) {
      webkitExtras(window);
      window.indexedDB = new IDBFactory();
      if (options.setup) options.setup(window);
    },
    commands: { take_opened_font: payload, current_account: { name: "", email: "" }, ...options.commands }
  });
  if (options.wait !== false) await until(() => handOverEnded(page), "the hand-over to end", 20000);
  page.alerts = [];
  page.window.alert = (text) => { page.alerts.push(String(text)); };
  page.masters = () => Array.from(page.document.getElementById("master").options).map((o) => [o.value, o.text]);
  page.fontName = () => page.document.getElementById("font-name").textContent;
  return page;
}

module.exports = { PROJECT, payloadOf, debugLines, editorWith };
