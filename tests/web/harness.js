// Loads pages of web/ into jsdom as the application serves them: files from
// web/, the editor runtime joined by the bundle builder, a stand-in for the
// command bridge and for fetch.
"use strict";

const fs = require("node:fs");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const { JSDOM, ResourceLoader, VirtualConsole } = require("jsdom");

// A page's repeating timers (a progress bar of a load a double never
// answers) must not keep the test process alive: they run on timers of
// this process that do not hold it open.
function unheldIntervals(window) {
  const timers = new Map();
  let next = 0;
  window.setInterval = (callback, ms, ...args) => {
    const timer = setInterval(() => callback(...args), ms);
    timer.unref();
    timers.set(++next, timer);
    return next;
  };
  window.clearInterval = (handle) => {
    clearInterval(timers.get(handle));
    timers.delete(handle);
  };
}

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

// The test-only join: the runtime with a tail inside its function that
// hands the runtime's own scope to tests as window.TL_TEST_SCOPE(expression)
// (a direct eval, so `state` and every declared function are reachable).
// Never bundled.
const TEST_TAIL = "\n  // ---- test-only tail ----\n" +
  "  window.TL_TEST_SCOPE = function (expression) { return eval(expression); };\n";

function testRuntime() {
  const runtime = joinedRuntime();
  const end = runtime.lastIndexOf("})();");
  if (end < 0) throw new Error("the runtime does not end with its function's call");
  return runtime.slice(0, end) + TEST_TAIL + runtime.slice(end);
}

class BundleLoader extends ResourceLoader {
  constructor(missing, testScope) {
    super();
    this.missing = new Set(missing || []);
    this.testScope = !!testScope;
    this.requested = [];
  }

  fetch(url) {
    const key = new URL(url).pathname;
    this.requested.push(key);
    if (this.missing.has(key)) return Promise.reject(new Error("not in the bundle: " + key));
    if (key === "/assets/vantorin/runtime.js") {
      return Promise.resolve(Buffer.from(this.testScope ? testRuntime() : joinedRuntime()));
    }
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

// files: {"assets/x.json": text | null (fetch fails) | {status} (an answer
// that is not a success)}. Every request is recorded in fetches.
function fakeFetch(window, files, fetches) {
  window.fetch = function (url, init) {
    fetches.push({ url: String(url), init });
    const key = String(url).replace(/^\/+/, "");
    if (!Object.prototype.hasOwnProperty.call(files, key) || files[key] === null) {
      return Promise.reject(new TypeError("Load failed"));
    }
    const text = files[key];
    if (typeof text === "object") return Promise.resolve({ status: text.status, ok: false });
    return Promise.resolve({
      status: 200,
      ok: true,
      json: () => Promise.resolve().then(() => JSON.parse(text)),
      text: () => Promise.resolve(text),
      arrayBuffer: () => Promise.resolve(new window.TextEncoder().encode(text).buffer)
    });
  };
}

// Opens a page of web/ ("editor.html?desktop_local=1"); options.setup(window)
// runs before the page's scripts.
function openPage(page, options = {}) {
  const errors = [];  // console.error calls of the page
  const failures = [];  // jsdom's own reports: failed loads, uncaught exceptions
  const calls = [];
  const fetches = [];
  const virtualConsole = new VirtualConsole();
  virtualConsole.on("error", (...args) => errors.push(args));
  virtualConsole.on("jsdomError", (error) => failures.push(error.message));
  const loader = new BundleLoader(options.missing, options.testScope);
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
      // WebKit has these; jsdom does not.
      if (!window.TextDecoder) window.TextDecoder = TextDecoder;
      if (!window.TextEncoder) window.TextEncoder = TextEncoder;
      // The native side with nothing pending, unless a test hands a font over.
      unheldIntervals(window);
      fakeBridge(window, { take_opened_font: null, ...options.commands }, calls);
      fakeFetch(window, options.files || {}, fetches);
      if (options.setup) options.setup(window);
    }
  });
  return { dom, window: dom.window, document: dom.window.document, errors, failures, calls, fetches, loader };
}

// What WebKit gives the page and jsdom lacks, for pages that hand files to
// inputs, hash bytes or answer requests themselves: DataTransfer (its files
// as a plain list, which the file input then takes), Blob's arrayBuffer and
// text, and crypto.subtle and Response from Node.
function webkitExtras(window) {
  const { webcrypto } = require("node:crypto");
  if (!window.crypto.subtle) {
    // Node's digest takes only its own realm's buffers.
    const subtle = {
      digest: (algorithm, data) => webcrypto.subtle.digest(algorithm, new Uint8Array(ArrayBuffer.isView(data)
        ? new Uint8Array(data.buffer, data.byteOffset, data.byteLength) : new Uint8Array(data)))
    };
    Object.defineProperty(window.crypto, "subtle", { value: subtle, configurable: true });
  }
  class DataTransfer {
    constructor() {
      const files = [];
      this.files = files;
      this.items = { add(file) { files.push(file); } };
    }
  }
  window.DataTransfer = DataTransfer;
  if (!window.Response) window.Response = Response;
  const read = (method) => function () {
    return new window.Promise((resolve, reject) => {
      const reader = new window.FileReader();
      reader.onload = () => resolve(reader.result);
      reader.onerror = () => reject(reader.error);
      reader[method](this);
    });
  };
  if (!window.Blob.prototype.arrayBuffer) window.Blob.prototype.arrayBuffer = read("readAsArrayBuffer");
  if (!window.Blob.prototype.text) window.Blob.prototype.text = read("readAsText");
  const chosen = new WeakMap();
  const original = Object.getOwnPropertyDescriptor(window.HTMLInputElement.prototype, "files");
  Object.defineProperty(window.HTMLInputElement.prototype, "files", {
    configurable: true,
    get() { return chosen.has(this) ? chosen.get(this) : original.get.call(this); },
    set(value) { chosen.set(this, value); }
  });
}

// The editor page with the test-only join, once its runtime has run:
// page.scope(expression) evaluates inside the runtime, page.fn.name is the
// runtime's function of that name and page.state its state.
async function openEditor(options = {}) {
  const page = openPage(options.page || "editor.html?desktop_local=1", {
    ...options,
    testScope: true,
    files: { "assets/equal-symmetrics.json": "[]", ...options.files }
  });
  await until(() => typeof page.window.TL_TEST_SCOPE === "function" || page.errors.length > 0 ||
    page.failures.length > 0, "the editor runtime to run", 10000);
  if (typeof page.window.TL_TEST_SCOPE !== "function") {
    throw new Error("the editor runtime did not run: " + JSON.stringify({ errors: page.errors.map(String), failures: page.failures }));
  }
  page.scope = (expression) => page.window.TL_TEST_SCOPE(expression);
  page.fn = new Proxy({}, { get: (target, name) => page.scope(String(name)) });
  page.state = page.scope("state");
  return page;
}

// A value from the page's realm as plain data of this one.
function plain(value) {
  return value === undefined ? undefined : JSON.parse(JSON.stringify(value));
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

const FIXTURES = [path.join(ROOT, "..", "shared", "fixtures", "glyphs"), "/work/shared/fixtures/glyphs"]
  .find((folder) => fs.existsSync(folder));

// The text of a Glyphs fixture ("Lexend.glyphs").
function fixtureText(name) {
  return fs.readFileSync(path.join(FIXTURES, name), "utf8");
}

module.exports = {
  ROOT, WEB, FIXTURES, openPage, webkitExtras, openEditor, loaded, until, plain, fixtureText, joinedRuntime, testRuntime, runBundleTool
};
