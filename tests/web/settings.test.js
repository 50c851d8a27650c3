// The settings menu (assets/app-menu.js) on the real editor markup.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { openPage, loaded } = require("./harness");

const DEFAULTS = {
  darkMode: false,
  showValues: true,
  kernValueSize: 10,
  smallControls: true,
  showFocusPreview: true,
  focusPreviewSize: 54,
  focusPreviewHeight: 76,
  hideKernedPairs: false,
  onePerGroup: true,
  makeMirror: true,
  mirrorPairsAlternated: false,
  contextualSuffixes: true,
  whiteSpacesBetweenWords: true,
  wordSpaceCount: 3,
  exportFormat: "glyphs",
  prepareForExport: true
};

async function editor(options = {}) {
  const storage = options.stored === undefined ? {} : { orlimetAppSettings: options.stored };
  const page = openPage("editor.html?desktop_local=1", { storage, innerHeight: options.innerHeight || 960 });
  await loaded(page.dom);
  return page;
}

function settingsOf(page) {
  return JSON.parse(JSON.stringify(page.window.OrlimetAppSettings.get()));
}

function stored(page) {
  return JSON.parse(page.window.localStorage.getItem("orlimetAppSettings"));
}

function change(page, id, set) {
  const element = page.document.getElementById(id);
  set(element);
  element.dispatchEvent(new page.window.Event("input", { bubbles: true }));
  element.dispatchEvent(new page.window.Event("change", { bubbles: true }));
  return element;
}

function recordEvents(page) {
  const events = [];
  page.document.addEventListener("orlimetsettingschange", (event) => events.push(event.detail));
  return events;
}

test("first start: the defaults, whatever the markup says", async () => {
  const page = await editor();
  assert.deepEqual(settingsOf(page), DEFAULTS);
  const d = page.document;
  const checks = {
    "enable-dark-mode": false, "show-values": true, "show-focus-preview": true, "hide-kerned-pairs": false,
    "one-per-group": true, "make-mirror": true, "mirror-pairs-alternated": false, "contextual-suffixes": true,
    "white-spaces-between-words": true, "prepare-for-export": true
  };
  for (const [id, checked] of Object.entries(checks)) assert.equal(d.getElementById(id).checked, checked, id);
  assert.equal(d.getElementById("kern-value-size").value, "10");
  assert.equal(d.getElementById("word-space-count").value, "3");
  assert.equal(d.getElementById("export-format").value, "glyphs");
  assert.ok(d.body.classList.contains("small-controls"));
  assert.ok(!d.body.classList.contains("dark-mode"));
  assert.equal(d.documentElement.style.getPropertyValue("--focus-preview-height"), "76px");
  assert.equal(d.documentElement.style.getPropertyValue("--focus-preview-size"), "54px");
});

test("stored records are laid over the defaults and normalised", async (t) => {
  const cases = [
    { name: "compact controls always", stored: { smallControls: false }, expect: { smallControls: true } },
    { name: "older record: size only", stored: { focusPreviewSize: 54 }, expect: { focusPreviewHeight: 76 } },
    { name: "older record: size 0", stored: { focusPreviewSize: 0 }, expect: { focusPreviewHeight: 76 } },
    { name: "older record: size 100", stored: { focusPreviewSize: 100 }, expect: { focusPreviewHeight: 135, focusPreviewSize: 100 } },
    { name: "height wins over size", stored: { focusPreviewSize: 100, focusPreviewHeight: 90 }, expect: { focusPreviewHeight: 90, focusPreviewSize: 65 } },
    { name: "unknown keys stay", stored: { legacyFlag: 1 }, expect: { legacyFlag: 1 } },
    { name: "invalid JSON", text: "{nope", expect: {} },
    { name: "a list", text: "[1,2]", expect: {} },
    { name: "kern value size clamped", stored: { kernValueSize: 40 }, expect: { kernValueSize: 30 } },
    { name: "word spaces 0", stored: { wordSpaceCount: 0 }, expect: { wordSpaceCount: 3 } },
    { name: "fractions kept", stored: { wordSpaceCount: 2.5 }, expect: { wordSpaceCount: 2.5 } },
    { name: "dark mode", stored: { darkMode: true }, expect: { darkMode: true } }
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const page = await editor({ stored: c.text || JSON.stringify(c.stored), innerHeight: 1000 });
      assert.deepEqual(settingsOf(page), { ...DEFAULTS, ...c.expect });
      assert.ok(page.document.body.classList.contains("small-controls"));
      assert.equal(page.document.body.classList.contains("dark-mode"), !!c.expect.darkMode);
      assert.equal(page.document.documentElement.style.colorScheme, c.expect.darkMode ? "dark" : "light");
    });
  }
});

test("the export format select shows glyphs only for exactly glyphs", async () => {
  for (const [value, shown] of [["glyphs", "glyphs"], ["ufo", "ufo"], ["Glyphs", "ufo"], [7, "ufo"]]) {
    const page = await editor({ stored: JSON.stringify({ exportFormat: value }) });
    assert.equal(page.document.getElementById("export-format").value, shown, String(value));
  }
});

test("the bottom preview height is clamped to the window's maximum", async (t) => {
  const cases = [
    { innerHeight: 500, height: 400, expected: 275 },
    { innerHeight: 1000, height: 400, expected: 360 },
    { innerHeight: 100, height: 400, expected: 76 },
    { innerHeight: 960, height: 40, expected: 52 },
    { innerHeight: 960, height: 0, expected: 76 },
    { innerHeight: 960, height: "tall", expected: 76 },
    { innerHeight: 960, height: 120.5, expected: 120.5 }
  ];
  for (const c of cases) {
    await t.test(JSON.stringify(c), async () => {
      const page = await editor({ innerHeight: c.innerHeight });
      const events = recordEvents(page);
      assert.equal(page.window.OrlimetAppSettings.setFocusPreviewHeight(c.height), c.expected);
      const size = Math.min(300, Math.max(18, Math.round((c.expected - 8) * 0.79)));
      assert.equal(stored(page).focusPreviewHeight, c.expected);
      assert.equal(page.window.OrlimetAppSettings.get().focusPreviewSize, size);
      const root = page.document.documentElement.style;
      assert.equal(root.getPropertyValue("--focus-preview-height"), c.expected + "px");
      assert.equal(root.getPropertyValue("--focus-preview-size"), size + "px");
      assert.equal(events.length, 0, "no change event");
    });
  }
});

test("a control change is stored, applied and announced", async (t) => {
  const cases = [
    { id: "enable-dark-mode", key: "darkMode", set: (e) => { e.checked = true; }, value: true },
    { id: "show-focus-preview", key: "showFocusPreview", set: (e) => { e.checked = false; }, value: false },
    { id: "one-per-group", key: "onePerGroup", set: (e) => { e.checked = false; }, value: false },
    { id: "word-space-count", key: "wordSpaceCount", set: (e) => { e.value = "0"; }, value: 3, shown: "3" },
    { id: "word-space-count", key: "wordSpaceCount", set: (e) => { e.value = "12"; }, value: 10, shown: "10" },
    { id: "kern-value-size", key: "kernValueSize", set: (e) => { e.value = "40"; }, value: 30, shown: "30" },
    { id: "kern-value-size", key: "kernValueSize", set: (e) => { e.value = "12"; }, value: 12, shown: "12" },
    { id: "export-format", key: "exportFormat", set: (e) => { e.value = "ufo"; }, value: "ufo" },
    { id: "prepare-for-export", key: "prepareForExport", set: (e) => { e.checked = false; }, value: false }
  ];
  for (const c of cases) {
    await t.test(c.id + " " + JSON.stringify(c.value), async () => {
      const page = await editor();
      const events = recordEvents(page);
      const element = change(page, c.id, c.set);
      assert.equal(stored(page)[c.key], c.value);
      assert.equal(page.window.OrlimetAppSettings.get()[c.key], c.value);
      const last = events[events.length - 1];
      assert.equal(last.changedSetting, c.key);
      assert.equal(last[c.key], c.value);
      assert.equal(Object.keys(last).length, Object.keys(DEFAULTS).length + 1);
      if (c.shown) assert.equal(element.value, c.shown);
      const body = page.document.body.classList;
      if (c.key === "darkMode") assert.ok(body.contains("dark-mode"));
      if (c.key === "showFocusPreview") assert.ok(body.contains("hide-focus-preview"));
    });
  }
});

test("a save reads storage afresh, so another window's change survives", async () => {
  const page = await editor();
  page.window.localStorage.setItem("orlimetAppSettings", JSON.stringify({ ...DEFAULTS, darkMode: true }));
  change(page, "make-mirror", (e) => { e.checked = false; });
  assert.equal(stored(page).darkMode, true);
  assert.equal(stored(page).makeMirror, false);
});

test("another window's change is applied and synced without an event", async () => {
  const page = await editor();
  const events = recordEvents(page);
  page.window.localStorage.setItem("orlimetAppSettings",
    JSON.stringify({ ...DEFAULTS, hideKernedPairs: true, darkMode: true, wordSpaceCount: 99 }));
  page.window.dispatchEvent(new page.window.StorageEvent("storage", { key: "orlimetAppSettings" }));
  assert.equal(page.document.getElementById("hide-kerned-pairs").checked, true);
  assert.equal(page.document.getElementById("word-space-count").value, "10");
  assert.ok(page.document.body.classList.contains("dark-mode"));
  page.window.dispatchEvent(new page.window.StorageEvent("storage", { key: "somethingElse" }));
  assert.equal(events.length, 0);
});

test("the user menu opens and closes its panels", async () => {
  const page = await editor();
  const d = page.document;
  const trigger = d.querySelector("[data-user-trigger]");
  const dropdown = d.querySelector("[data-user-dropdown]");
  const popover = d.querySelector("[data-app-settings]");
  const guide = d.querySelector(".app-shortcuts-popover");
  trigger.click();
  assert.equal(dropdown.hidden, false);
  assert.equal(trigger.getAttribute("aria-expanded"), "true");
  trigger.click();
  assert.equal(dropdown.hidden, true);

  trigger.click();
  d.querySelector("[data-open-app-settings]").click();
  assert.equal(dropdown.hidden, true);
  assert.equal(popover.hidden, false);
  assert.equal(d.activeElement, d.querySelector("[data-close-app-settings]"));
  d.getElementById("workspace").click();
  assert.equal(popover.hidden, true);
  assert.equal(trigger.getAttribute("aria-expanded"), "false");

  d.querySelector("[data-open-shortcuts-guide]").click();
  assert.equal(guide.hidden, false);
  assert.equal(d.activeElement, d.querySelector("[data-close-shortcuts-guide]"));
  d.dispatchEvent(new page.window.KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
  assert.equal(guide.hidden, true);

  d.querySelector("[data-open-app-settings]").click();
  d.querySelector("[data-close-app-settings]").click();
  assert.equal(popover.hidden, true);
  assert.equal(d.activeElement, trigger);
});

test("the shortcuts guide lists 28 rows, the application's five first", async () => {
  const page = await editor();
  const guide = page.document.querySelector("[data-app-user-menu] > .app-shortcuts-popover");
  assert.equal(guide.getAttribute("role"), "dialog");
  assert.equal(guide.getAttribute("aria-label"), "Shortcuts guide");
  const head = [...guide.querySelectorAll(".app-shortcuts-table thead th")].map((c) => c.textContent);
  assert.deepEqual(head, ["Keys", "Action"]);
  const rows = [...guide.querySelectorAll(".app-shortcuts-table tbody tr")];
  assert.equal(rows.length, 28);
  assert.deepEqual(rows.map((r) => r.cells[1].textContent), [
    "Open font", "Export working copy", "Close project", "Open settings", "Enter or exit full screen",
    "Run Autokern", "Previous master", "Next master", "Increase kern value 1 unit",
    "Decrease kern value 1 unit", "Increase kern value 10 units", "Decrease kern value 10 units",
    "Previous member of the second glyph group", "Next member of the second glyph group",
    "Previous member of the first glyph group", "Next member of the first glyph group",
    "Make or delete pair exception", "Undo last autokern", "Temporarily hide kern cursor",
    "Move through the active groups or kerning list", "Hide pair",
    "Move cursor to the previous or next text row", "Move cursor one character",
    "Select all pairs or kerning records", "Copy or paste selected kerning pairs",
    "Delete the current selection", "Insert a line break or apply the active value",
    "Close the active window or menu"]);
  const hidePair = rows.find((r) => r.cells[1].textContent === "Hide pair");
  assert.equal(hidePair.cells[0].textContent, "Double click");
  assert.equal(hidePair.cells[0].querySelectorAll("kbd").length, 1);
  const copyPaste = rows.find((r) => r.cells[1].textContent === "Copy or paste selected kerning pairs");
  assert.equal(copyPaste.cells[0].textContent, "Ctrl C / Ctrl V");
  assert.equal(copyPaste.cells[0].querySelectorAll("kbd").length, 4);
});

test("a menu without its settings panel gets no guide", async () => {
  const page = await editor();
  const d = page.document;
  const bare = d.createElement("div");
  bare.setAttribute("data-app-user-menu", "");
  bare.innerHTML = '<button data-user-trigger></button><div data-user-dropdown hidden></div>';
  d.body.appendChild(bare);
  const script = d.createElement("script");
  script.src = "assets/app-menu.js";
  await new Promise((resolve) => { script.onload = resolve; d.body.appendChild(script); });
  assert.equal(bare.querySelector(".app-shortcuts-popover"), null);
  bare.querySelector("[data-user-trigger]").click();
  assert.equal(bare.querySelector("[data-user-dropdown]").hidden, false);
});
