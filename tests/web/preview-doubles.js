// Doubles for the preview tests: what WebKit gives a page and jsdom lacks
// (font faces, document.fonts, object addresses, the page's digest), a fresh
// page database per page, a controllable clock, and the preview endpoints.
"use strict";

const { webcrypto } = require("node:crypto");
const { IDBFactory, IDBKeyRange } = require("fake-indexeddb");

// A font face loads when its bytes start like a TrueType or WOFF2 font;
// anything else fails as a broken font does. faces.never: no load ever ends.
function installFontDoubles(window, record) {
  const blobs = new Map();
  let next = 0;
  window.URL.createObjectURL = (blob) => {
    const address = "blob:https://app.test/" + (++next);
    blobs.set(address, blob);
    record.addresses.push({ address, type: blob.type, size: blob.size });
    return address;
  };
  window.URL.revokeObjectURL = (address) => { record.revoked.push(address); };
  function blobBytes(blob) {
    return new Promise((resolve, reject) => {
      const reader = new window.FileReader();
      reader.onload = () => resolve(new Uint8Array(reader.result));
      reader.onerror = () => reject(reader.error);
      reader.readAsArrayBuffer(blob);
    });
  }
  window.FontFace = class FontFace {
    constructor(family, source) {
      this.family = family;
      this.source = source;
      record.faces.push(this);
    }
    load() {
      if (record.never) return new Promise(() => {});
      const address = /^url\((.*)\)$/.exec(this.source)[1];
      return blobBytes(blobs.get(address)).then((bytes) => {
        this.bytes = bytes;
        const head = String.fromCharCode(...bytes.slice(0, 4));
        if (head !== "\u0000\u0001\u0000\u0000" && head !== "wOF2" && head !== "true") {
          throw new Error("A font could not be loaded");
        }
        return this;
      });
    }
  };
  Object.defineProperty(window.document, "fonts", { value: { add(face) { record.added.push(face); } } });
  Object.defineProperty(window.crypto, "subtle", { value: webcrypto.subtle });
  window.indexedDB = new IDBFactory();
  window.IDBKeyRange = IDBKeyRange;
}

// The page's timers under the test's control (Date.now stays real).
function installClock(window) {
  let now = 0;
  let id = 0;
  const timers = new Map();
  const clock = {
    setTimeout(fn, ms) { timers.set(++id, { at: now + (ms || 0), fn, every: 0 }); return id; },
    setInterval(fn, ms) { timers.set(++id, { at: now + ms, fn, every: ms }); return id; },
    clear(handle) { timers.delete(handle); },
    tick(ms) {
      const end = now + ms;
      for (;;) {
        let due = null;
        for (const [handle, timer] of timers) if (timer.at <= end && (!due || timer.at < due[1].at)) due = [handle, timer];
        if (!due) break;
        now = due[1].at;
        if (due[1].every) due[1].at += due[1].every;
        else timers.delete(due[0]);
        due[1].fn();
      }
      now = end;
    }
  };
  window.setTimeout = clock.setTimeout;
  window.setInterval = clock.setInterval;
  window.clearTimeout = clock.clear;
  window.clearInterval = clock.clear;
  return clock;
}

// The preview endpoints: answers(endpoint, fields) gives {status, body}
// (body bytes or text) or a promise of it.
function installPreviewEndpoints(window, requests, answers) {
  const base = window.fetch;
  window.fetch = function (url, init) {
    const name = String(url);
    if (!/\.php$/.test(name)) return base(url, init);
    const fields = {};
    for (const [key, value] of init.body.entries()) fields[key] = value;
    requests.push({ endpoint: name, method: init.method, fields });
    return Promise.resolve(answers(name, fields)).then((answer) => {
      const body = typeof answer.body === "string" ? new TextEncoder().encode(answer.body) : answer.body;
      const ok = (answer.status || 200) < 300;
      return {
        ok, status: answer.status || 200,
        text: () => Promise.resolve(new TextDecoder().decode(body)),
        arrayBuffer: () => Promise.resolve(new window.Uint8Array(body).buffer)
      };
    });
  };
}

module.exports = { installFontDoubles, installClock, installPreviewEndpoints };
