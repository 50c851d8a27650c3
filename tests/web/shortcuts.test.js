// The editor runtime's global shortcut table, on the real editor page. The
// runtime functions that later modules define are stood in for by globals.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { openEditor, until } = require("./harness");

async function editor() {
  const page = await openEditor({
    commands: { current_account: { email: "" } }
  });
  await until(() => page.loader.requested.includes("/local-font-bridge.js"), "the runtime");
  await new Promise((resolve) => setTimeout(resolve, 20));
  const w = page.window;
  const d = page.document;
  page.log = [];
  // A function the runtime defines is replaced inside its scope; one it does
  // not define yet is stood in for by a global, as the table finds it.
  const spy = (name, answer) => {
    w.__spy = (...args) => {
      page.log.push([name, ...args]);
      return typeof answer === "function" ? answer(...args) : answer;
    };
    try {
      page.scope(name + " = window.__spy");
    } catch (error) {
      if (!(error instanceof w.ReferenceError)) throw error;
      w[name] = w.__spy;
    }
  };
  page.spy = spy;
  spy("adjust", true);
  spy("updateActiveKerningPair", { left: "A", right: "V", pairIndex: 0 });
  spy("pairAtCaret", { left: "T", right: "o", pairIndex: 1 });
  spy("togglePairException", true);
  spy("cycleLeftGlyphAtCaret", true);
  spy("cycleRightGlyphAtCaret", false);
  spy("undoLastAutokern", true);
  d.getElementById("group-name").value = "O";
  const preview = d.getElementById("pair-grid");
  preview.setAttribute("contenteditable", "true");
  preview.innerHTML = "<span>AV</span>";
  page.targets = {
    body: d.body,
    input: d.getElementById("first"),
    textarea: d.getElementById("pairs-editor"),
    select: d.getElementById("font-feature"),
    preview: preview.firstChild,
    button: d.getElementById("load-font")
  };
  return page;
}

function press(page, target, key, mods = {}) {
  const event = new page.window.KeyboardEvent("keydown", {
    key, bubbles: true, cancelable: true,
    ctrlKey: !!mods.ctrl, metaKey: !!mods.meta, altKey: !!mods.alt, shiftKey: !!mods.shift, repeat: !!mods.repeat
  });
  page.targets[target].dispatchEvent(event);
  return event.defaultPrevented;
}

function masters(page, count, selected = 0) {
  const select = page.document.getElementById("master");
  select.innerHTML = "";
  for (let i = 0; i < count; i++) select.add(new page.window.Option("Master " + i, String(i)));
  select.selectedIndex = selected;
  const changes = [];
  select.addEventListener("change", () => changes.push(select.selectedIndex));
  return { select, changes };
}

test("the value steps: Command by 1, Option by 10, where the table allows", async (t) => {
  const cases = [
    { target: "body", key: "ArrowRight", mods: { ctrl: true }, calls: [["adjust", 1, false, null]] },
    { target: "body", key: "ArrowLeft", mods: { meta: true }, calls: [["adjust", -1, false, null]] },
    { target: "button", key: "ArrowRight", mods: { alt: true }, calls: [["adjust", 10, false, null]] },
    { target: "body", key: "ArrowLeft", mods: { ctrl: true, alt: true }, calls: [["adjust", -10, false, null]] },
    { target: "body", key: "ArrowRight", mods: { ctrl: true, shift: true }, calls: [["adjust", 1, false, null]] },
    { target: "textarea", key: "ArrowRight", mods: { alt: true }, calls: [["adjust", 10, false, null]] },
    { target: "preview", key: "ArrowRight", mods: { alt: true },
      calls: [["updateActiveKerningPair", "EDITABLE"], ["adjust", 10, true, { left: "A", right: "V", pairIndex: 0 }]] },
    { target: "input", key: "ArrowRight", mods: { ctrl: true }, calls: [], prevented: false },
    { target: "select", key: "ArrowLeft", mods: { alt: true }, calls: [], prevented: false },
    { target: "body", key: "ArrowRight", mods: {}, calls: [], prevented: false }
  ];
  const page = await editor();
  for (const c of cases) {
    await t.test(c.target + " " + JSON.stringify(c.mods) + " " + c.key, () => {
      page.log.length = 0;
      const prevented = press(page, c.target, c.key, c.mods);
      const editable = page.document.getElementById("pair-grid");
      const log = page.log.map((entry) => entry.map((x) => (x === editable ? "EDITABLE" : x)));
      assert.deepEqual(JSON.parse(JSON.stringify(log)), c.calls);
      assert.equal(prevented, c.prevented === undefined ? true : c.prevented);
    });
  }
});

test("in the editable preview: exception, group members, and its own editing", async (t) => {
  const cases = [
    { key: "e", mods: { ctrl: true }, calls: [["pairAtCaret"], ["togglePairException", { left: "T", right: "o", pairIndex: 1 }, false, true]], prevented: true },
    { key: "ArrowDown", mods: { ctrl: true, alt: true }, calls: [["cycleLeftGlyphAtCaret", 1]], prevented: true },
    { key: "ArrowUp", mods: { alt: true }, calls: [["cycleRightGlyphAtCaret", -1]], prevented: false },
    { key: "a", mods: {}, calls: [], prevented: false },
    { key: "Backspace", mods: {}, calls: [], prevented: false }
  ];
  const page = await editor();
  for (const c of cases) {
    await t.test(JSON.stringify(c.mods) + " " + c.key, () => {
      page.log.length = 0;
      const prevented = press(page, "preview", c.key, c.mods);
      const log = page.log.map((entry) => entry.slice(0, entry[0] === "pairAtCaret" ? 1 : entry.length));
      assert.deepEqual(JSON.parse(JSON.stringify(log)), c.calls);
      assert.equal(prevented, c.prevented);
    });
  }
});

test("Command with Up or Down switches masters, wrapping around", async () => {
  const page = await editor();
  let m = masters(page, 3, 0);
  assert.equal(press(page, "body", "ArrowDown", { ctrl: true }), true);
  assert.deepEqual(m.changes, [1]);
  press(page, "textarea", "ArrowUp", { meta: true });
  press(page, "body", "ArrowUp", { ctrl: true });
  assert.deepEqual(m.changes, [1, 0, 2]);
  assert.equal(press(page, "body", "ArrowDown", { ctrl: true, repeat: true }), true);
  assert.equal(press(page, "body", "ArrowDown", { ctrl: true, shift: true }), false);
  assert.deepEqual(m.changes, [1, 0, 2]);
  m.select.disabled = true;
  assert.equal(press(page, "body", "ArrowDown", { ctrl: true }), true);
  assert.deepEqual(m.changes, [1, 0, 2]);
  m = masters(page, 1, 0);
  assert.equal(press(page, "body", "ArrowDown", { ctrl: true }), true);
  assert.deepEqual(m.changes, []);
});

test("Autokern by shortcut clicks the button, or once when it is enabled again", async () => {
  const page = await editor();
  const button = page.document.getElementById("apply-kern");
  // Only the shortcut's clicks are counted here: with nothing shown, a
  // click ends at once with its alert and never disables the button.
  page.state.pairs = [];
  page.window.alert = () => {};
  let clicks = 0;
  button.addEventListener("click", () => { clicks++; });
  assert.equal(press(page, "body", "k", { ctrl: true }), true);
  assert.equal(clicks, 1);
  press(page, "input", "K", { meta: true });
  assert.equal(clicks, 2);
  assert.equal(press(page, "body", "k", { ctrl: true, meta: true }), false);
  assert.equal(press(page, "body", "k", { ctrl: true, shift: true }), false);
  assert.equal(clicks, 2);

  button.disabled = true;
  press(page, "body", "k", { ctrl: true });
  press(page, "body", "k", { ctrl: true });
  await new Promise((resolve) => setTimeout(resolve, 600));
  assert.equal(clicks, 2, "no click while the run goes on");
  button.disabled = false;
  const enabledAt = Date.now();
  await until(() => clicks === 3, "the pending run", 1500);
  assert.ok(Date.now() - enabledAt <= 600);
  await new Promise((resolve) => setTimeout(resolve, 1100));
  assert.equal(clicks, 3, "exactly one more run");
});

test("Undo by shortcut outside fields, consumed only when something was undone", async () => {
  const page = await editor();
  assert.equal(press(page, "body", "z", { ctrl: true }), true);
  assert.equal(press(page, "preview", "z", { meta: true }), true);
  page.spy("undoLastAutokern", false);
  assert.equal(press(page, "body", "z", { ctrl: true }), false);
  const before = page.log.length;
  assert.equal(press(page, "textarea", "z", { ctrl: true }), false);
  assert.equal(press(page, "input", "z", { ctrl: true }), false);
  assert.equal(page.log.length, before);
});

test("H hides the kern bars until released or the window loses focus", async () => {
  const page = await editor();
  const body = page.document.body.classList;
  assert.equal(press(page, "input", "h"), false);
  assert.equal(press(page, "preview", "h"), false);
  assert.equal(body.contains("hide-kern-bars"), false);
  assert.equal(press(page, "body", "H", { shift: true }), false, "Shift+H is not the shortcut");
  assert.equal(press(page, "body", "h"), true);
  assert.ok(body.contains("hide-kern-bars"));
  page.document.dispatchEvent(new page.window.KeyboardEvent("keyup", { key: "H", bubbles: true }));
  assert.equal(body.contains("hide-kern-bars"), false);
  press(page, "button", "h");
  page.window.dispatchEvent(new page.window.Event("blur"));
  assert.equal(body.contains("hide-kern-bars"), false);
});

test("Backspace in the groups view presses Delete group and goes no further", async () => {
  const page = await editor();
  const d = page.document;
  d.body.classList.add("groups-open");
  const deleteButton = d.getElementById("delete-group");
  deleteButton.disabled = false;
  let clicks = 0;
  let later = 0;
  deleteButton.addEventListener("click", () => { clicks++; });
  d.addEventListener("keydown", () => { later++; });
  assert.equal(press(page, "body", "Backspace"), true);
  assert.equal(press(page, "button", "Delete"), true);
  assert.equal(clicks, 2);
  d.getElementById("group-name").value = "  @MMK_L_ ";
  assert.equal(press(page, "body", "Backspace"), true);
  assert.equal(clicks, 2);
  assert.equal(later, 0);
  assert.equal(press(page, "input", "Backspace"), false);
  assert.equal(later, 1);
  d.body.classList.remove("groups-open");
  assert.equal(press(page, "body", "Backspace"), false);
  assert.equal(clicks, 2);
});
