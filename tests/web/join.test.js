// The editor runtime as the bundle builder joins it from its modules.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const vm = require("node:vm");
const { WEB, joinedRuntime, runBundleTool } = require("./harness");

const MODULES = ["coach-core.js", "coach-user.js", "coach-storage.js", "coach-features.js", "coach-kern.js",
  "coach-small-caps.js", "coach-groups.js", "coach-files.js", "coach-bootstrap.js"];

function join(modules) {
  return runBundleTool("import json\nsys.stdout.write(make_bundle.join_runtime(json.loads(sys.argv[1])))",
    JSON.stringify(modules));
}

test("the joined format: an empty line, then header and text per module", () => {
  assert.equal(join([["a.js", "one();\n"], ["b.js", "two();\nthree();\n"], ["c.js", "\n"]]),
    "\n/* VANTORIN module: a.js */\none();\n\n/* VANTORIN module: b.js */\ntwo();\nthree();\n\n" +
    "/* VANTORIN module: c.js */\n\n");
  assert.equal(join([["only.js", "x\n"]]), "\n/* VANTORIN module: only.js */\nx\n");
});

test("a module that does not end with a line break fails the build", () => {
  assert.throws(() => join([["a.js", "one();"]]), /a\.js must end with a line break/);
});

test("the runtime joins the nine modules in their order, unchanged", () => {
  const runtime = joinedRuntime();
  const headers = [...runtime.matchAll(/^\/\* VANTORIN module: (.*) \*\/$/gm)].map((m) => m[1]);
  assert.deepEqual(headers, MODULES);
  const expected = "\n" + MODULES.map((name) =>
    "/* VANTORIN module: " + name + " */\n" + fs.readFileSync(path.join(WEB, "assets/vantorin", name), "utf8")).join("\n");
  assert.equal(runtime, expected);
});

test("the modules are one function body: declarations stay inside", () => {
  const runtime = joinedRuntime();
  const listeners = [];
  const sandbox = {
    URLSearchParams,
    setTimeout,
    window: { location: { search: "?desktop_local=1" }, addEventListener: (type) => listeners.push(type) },
    console: { info() {} },
    Intl,
    CustomEvent: class { constructor(type, init) { this.type = type; this.detail = init && init.detail; } },
    document: {
      addEventListener: (type) => listeners.push(type), getElementById: () => null, documentElement: {},
      dispatchEvent() {}
    }
  };
  vm.runInNewContext(runtime, sandbox, { filename: "runtime.js" });
  assert.deepEqual(listeners.sort(), ["beforeunload", "blur", "blur", "blur", "click", "click", "click", "contextmenu", "fullscreenchange",
    "keydown", "keydown", "keydown", "keyup", "orlimetsettingschange", "resize", "resize", "resize", "scroll", "selectionchange",
    "selectionchange", "webkitfullscreenchange"]);
  assert.equal(sandbox.handleGlobalShortcut, undefined);
});
