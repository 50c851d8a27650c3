// Loads pages of web/ into jsdom as the application serves them: files from
// web/, the editor runtime joined by the bundle builder, a stand-in for the
// command bridge and for fetch.
"use strict";

const fs = require("node:fs");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const { JSDOM, ResourceLoader, VirtualConsole } = require("jsdom");

const ROOT = path.resolve(__dirname, "..", "..");
const WEB = path.join(ROOT, "web");
const ORIGIN = "https://app.test";

let runtimeText = null;

// The runtime exactly as tools/make_bundle.py joins it.
function joinedRuntime() {
  if (runtimeText === null) runtimeText = runBundleTool("sys.stdout.write(make_bundle.read_runtime(sys.argv[1]))", WEB);
  return runtimeText;
}

// Runs Python code with tools/make_bundle.py imported as make_bundle.
function runBundleTool(code, ...args) {
  const script = "import sys; sys.path.insert(0, " + JSON.stringify(path.join(ROOT, "tools")) +
    "); import make_bundle\n" + code;
  return execFileSync("/usr/bin/python3", ["-c", script, ...args], { encoding: "utf8" });
}

class BundleLoader extends ResourceLoader {
  constructor(missing) {
    super();
    this.missing = new Set(missing || []);
    this.requested = [];
  }

  fetch(url) {
    const key = new URL(url).pathname;
    this.requested.push(key);
    if (this.missing.has(key)) return Promise.reject(new Error("not in the bundle: " + key));
    if (key === "/assets/vantorin/runtime.js") return Promise.resolve(Buffer.from(joinedRuntime()));
    const file = path.join(WEB, key);
    if (!file.startsWith(WEB + path.sep) || !fs.existsSync(file)) {
      return Promise.reject(new Error("no such file: " + key));
    }
    return Promise.resolve(fs.readFileSync(file));
  }
}

// commands: {name: value | (args) => value}; a function may throw or return a
// rejected promise to fail. Unknown names fail as the bridge does.
function fakeBridge(window, commands, calls) {
  window.TLDesktop = {
    invoke(name, args) {
      calls.push({ name, args });
      if (!Object.prototype.hasOwnProperty.call(commands, name)) {
        return Promise.reject("Command " + name + " not found");
      }
      const answer = commands[name];
      try {
        return Promise.resolve(typeof answer === "function" ? answer(args) : answer);
      } catch (error) {
        return Promise.reject(error);
      }
    }
  };
}

// files: {"assets/x.json": text | null (fetch fails)}.
function fakeFetch(window, files) {
  window.fetch = function (url) {
    const key = String(url).replace(/^\/+/, "");
    if (!Object.prototype.hasOwnProperty.call(files, key) || files[key] === null) {
      return Promise.reject(new TypeError("Load failed"));
    }
    const text = files[key];
    return Promise.resolve({ status: 200, ok: true, json: () => Promise.resolve().then(() => JSON.parse(text)) });
  };
}

// Opens a page of web/ ("editor.html?desktop_local=1").
function openPage(page, options = {}) {
  const errors = [];  // console.error calls of the page
  const failures = [];  // jsdom's own reports: failed loads, uncaught exceptions
  const calls = [];
  const virtualConsole = new VirtualConsole();
  virtualConsole.on("error", (...args) => errors.push(args));
  virtualConsole.on("jsdomError", (error) => failures.push(error.message));
  const loader = new BundleLoader(options.missing);
  const file = page.split(/[?#]/)[0];
  const dom = new JSDOM(fs.readFileSync(path.join(WEB, file), "utf8"), {
    url: ORIGIN + "/" + page,
    runScripts: "dangerously",
    resources: loader,
    pretendToBeVisual: true,
    virtualConsole,
    beforeParse(window) {
      if (options.storage) {
        for (const [key, value] of Object.entries(options.storage)) window.localStorage.setItem(key, value);
      }
      if (options.innerHeight) {
        Object.defineProperty(window, "innerHeight", { value: options.innerHeight, configurable: true });
      }
      fakeBridge(window, options.commands || {}, calls);
      fakeFetch(window, options.files || {});
    }
  });
  return { dom, window: dom.window, document: dom.window.document, errors, failures, calls, loader };
}

function loaded(dom) {
  return new Promise((resolve) => {
    if (dom.window.document.readyState === "complete") resolve();
    else dom.window.addEventListener("load", () => resolve());
  });
}

async function until(predicate, what, timeout = 3000) {
  const end = Date.now() + timeout;
  while (Date.now() < end) {
    if (predicate()) return;
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
  throw new Error("timed out waiting for " + what);
}

module.exports = { ROOT, WEB, openPage, loaded, until, joinedRuntime, runBundleTool };
