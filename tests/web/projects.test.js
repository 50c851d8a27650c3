// The projects page's logic on the real page, with the bridge stood in for
// and an in-memory IndexedDB for the fonts older page builds kept.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { IDBFactory } = require("fake-indexeddb");
const { openPage, until } = require("./harness");

const ACCOUNT = { signedIn: true, name: "Ada Designer", email: "ada@example.com", role: "member" };

function row(fields) {
  return {
    id: "id-" + fields.name, name: "Font.glyphs", format: "GLYPHS", size: 10, updatedAt: 1, createdAt: 1,
    masterCount: 1, loaded: true, updateAvailable: false, syncConflict: false, revision: 1, remoteRevision: 1,
    deleted: false, warningDismissed: false, warningDismissedRevision: 0, ...fields
  };
}

function settle(ms = 20) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// Opens the projects page and waits for its first render (or its failure).
async function startPage(options = {}) {
  const indexedDB = options.indexedDB || new IDBFactory();
  const page = openPage("projects.html", {
    commands: { current_account: ACCOUNT, list_account_projects: [], resume_session: { onlineAuthenticated: true }, ...options.commands },
    setup(window) {
      window.indexedDB = indexedDB;
      // Arguments as the bridge receives them: JSON, not objects of the page.
      const invoke = window.TLDesktop.invoke;
      window.TLDesktop.invoke = (name, args) => invoke(name, args === undefined ? args : JSON.parse(JSON.stringify(args)));
      if (options.setup) options.setup(window);
    }
  });
  const summary = () => page.document.getElementById("projects-summary").textContent;
  await until(() => summary() !== "Loading local projects…", "the first render", 5000);
  page.summary = summary;
  page.names = () => page.calls.map((c) => c.name);
  page.$ = (css) => page.document.querySelector(css);
  page.$$ = (css) => Array.from(page.document.querySelectorAll(css));
  page.click = (css) => page.$(css).click();
  page.dialog = () => {
    const overlay = page.$(".tl-alert");
    return overlay && !overlay.hidden
      ? { text: page.$(".tl-alert-message").textContent, ok: page.$(".tl-alert-ok").textContent,
        cancelShown: !page.$(".tl-alert-cancel").hidden }
      : null;
  };
  page.answerDialog = async (confirm) => {
    await until(() => page.dialog(), "a dialog");
    page.click(confirm === false ? ".tl-alert-cancel" : ".tl-alert-ok");
    await settle();
  };
  page.indexedDB = indexedDB;
  return page;
}

test("start-up shows the account and the administration block only for admins", async (t) => {
  const cases = [
    { name: "name first", account: ACCOUNT, label: "Ada Designer", admin: false },
    { name: "e-mail without a name", account: { ...ACCOUNT, name: "", role: "ADMIN" }, label: "ada@example.com", admin: true },
    { name: "neither", account: { signedIn: false, name: "", email: "", role: "admin " }, label: "", admin: false },
    { name: "failure ignored", account: () => { throw "The account state is unavailable."; }, label: "", admin: false }
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const page = await startPage({ commands: { current_account: c.account } });
      assert.equal(page.$("[data-projects-user]").textContent, c.label);
      assert.equal(page.$("[data-admin-menu]").hidden, !c.admin);
      assert.deepEqual(page.names(), ["current_account", "list_account_projects"]);
      assert.equal(page.summary(), "Current projects: 0");
      assert.equal(page.document.title, "Tessolume · Projects");
    });
  }
});

test("rows carry their name, one state marker, the format and the two buttons", async () => {
  const rows = [
    row({ name: "Unloaded.glyphs", loaded: false, updateAvailable: true, syncConflict: true, format: "" }),
    row({ name: "Newer.ufo.zip", format: "UFO ZIP", updateAvailable: true, remoteRevision: 3, warningDismissedRevision: 2 }),
    row({ name: "Dismissed.glyphs", updateAvailable: true, remoteRevision: 3, warningDismissedRevision: 3 }),
    row({ name: "Conflict.OTF", format: "", syncConflict: true, remoteRevision: 0, warningDismissedRevision: 0 }),
    row({ name: "<b>Bold</b>.ttf", format: "" }),
    row({ name: "Plain", format: "" }),
    row({ name: "Dot.", format: "" }),
    row({ name: "Gone.glyphs", deleted: true }),
    row({ name: "Archive.UFO.ZIP", format: "" })
  ];
  const page = await startPage({ commands: { list_account_projects: rows } });
  assert.equal(page.summary(), "Current projects: 8");
  assert.equal(page.$("#projects-summary strong").textContent, "8");
  const seen = page.$$("#projects-list > article.project").map((article) => ({
    name: article.querySelector(".project-name-text").textContent,
    classes: [...article.classList].filter((c) => c !== "project").join(" "),
    marker: [...article.querySelector(".project-name").children].slice(2).map((e) =>
      (e.classList.contains("warning-menu") ? e.querySelector(".warning-menu-trigger").getAttribute("aria-label") : e.textContent)),
    meta: article.querySelector(".project-meta").textContent,
    buttons: [...article.querySelectorAll(":scope > button")].map((b) => b.textContent + (b.disabled ? " (disabled)" : ""))
  }));
  const loaded = ["Delete", "Open Project"];
  assert.deepEqual(seen, [
    { name: "Unloaded", classes: "is-unloaded", marker: ["UNLOADED"], meta: "GLYPHS", buttons: ["Delete (disabled)", "Open Project (disabled)"] },
    { name: "Newer", classes: "has-update", marker: ["Update to latest version", "Warning options"], meta: "UFO ZIP", buttons: loaded },
    { name: "Dismissed", classes: "", marker: [], meta: "GLYPHS", buttons: loaded },
    { name: "Conflict", classes: "has-update", marker: ["Version conflict — local work kept", "Warning options"], meta: "OTF", buttons: loaded },
    { name: "<b>Bold</b>", classes: "", marker: [], meta: "TTF", buttons: loaded },
    { name: "Plain", classes: "", marker: [], meta: "PLAIN", buttons: loaded },
    { name: "Dot.", classes: "", marker: [], meta: "FONT", buttons: loaded },
    { name: "Archive", classes: "", marker: [], meta: "UFO ZIP", buttons: loaded }
  ]);
  assert.equal(page.$$("#projects-list b").length, 0, "names are text");
  const first = page.$("#projects-list > article");
  assert.deepEqual([...first.children].map((e) => e.className), ["project-name", "project-meta", "project-delete", "project-open"]);
  assert.equal(first.querySelector(".project-name-label").textContent, "Font: ");
  assert.equal(page.$(".project-update img").getAttribute("src"), "assets/icon-alert-update.svg");
});

test("a workspace of deleted rows is empty, and a failed list goes to the summary", async () => {
  const empty = await startPage({ commands: { list_account_projects: [row({ name: "A", deleted: true })] } });
  assert.equal(empty.summary(), "Current projects: 0");
  assert.deepEqual(empty.$$("#projects-list > *").map((e) => [e.className, e.textContent]),
    [["no-projects", "No local projects yet."]]);
  const failed = await startPage({ commands: { list_account_projects: () => Promise.reject("The project list is unavailable.") } });
  assert.equal(failed.summary(), "Local projects could not be read: The project list is unavailable.");
});

test("overlapping renders build the rows once, the last answer winning", async () => {
  const answers = [];
  let first = true;
  const page = await startPage({
    commands: {
      list_account_projects: () => {
        if (first) { first = false; return [row({ name: "One" })]; }
        return new Promise((resolve) => answers.push(resolve));
      },
      delete_local_project: null
    }
  });
  assert.equal(page.$$(".project").length, 1);
  page.window.dispatchEvent(new page.window.Event("focus"));
  page.click(".project-delete");
  await page.answerDialog(true);
  await until(() => answers.length === 2, "two renders waiting");
  answers[1]([row({ name: "A" }), row({ name: "B" })]);
  answers[0]([row({ name: "A" }), row({ name: "B" }), row({ name: "C" })]);
  await settle();
  assert.deepEqual(page.$$(".project-name-text").map((e) => e.textContent), ["A", "B", "C"]);
  assert.equal(page.summary(), "Current projects: 3");
});

test("focus refreshes at most once per 1,500 ms, the first focus always", async () => {
  const page = await startPage({ setup(window) { window.__clock = 0; window.Date.now = () => window.__clock; } });
  const renders = () => page.names().filter((n) => n === "list_account_projects").length;
  const focus = async (at, refreshes) => {
    const before = renders();
    page.window.__clock = at;
    page.window.dispatchEvent(new page.window.Event("focus"));
    if (refreshes) await until(() => renders() > before, "the focus render");
    await settle();
  };
  await focus(0, true);
  await focus(1000);
  assert.equal(page.names().filter((n) => n === "resume_session").length, 1);
  await focus(1499);
  assert.equal(page.names().filter((n) => n === "resume_session").length, 1);
  await focus(1500, true);
  assert.deepEqual(page.names().slice(2), ["resume_session", "current_account", "list_account_projects",
    "resume_session", "current_account", "list_account_projects"]);
});

test("a focus refresh goes on past a failed session resume and keeps the new account", async () => {
  const accounts = [ACCOUNT, { ...ACCOUNT, name: "Renamed", role: "admin" }];
  const page = await startPage({
    commands: {
      current_account: () => accounts.shift(),
      resume_session: () => Promise.reject("Could not initialize the secure connection.")
    }
  });
  page.window.dispatchEvent(new page.window.Event("focus"));
  await until(() => page.names().length === 5, "the refresh");
  assert.equal(page.$("[data-projects-user]").textContent, "Renamed");
  assert.equal(page.$("[data-admin-menu]").hidden, false);
  assert.equal(page.dialog(), null, "nothing is shown");
});

test("Open Project shows its spinner and comes back after a failure", async () => {
  let refuse;
  const page = await startPage({
    commands: {
      list_account_projects: [row({ name: "Sans.glyphs", id: "p1" })],
      open_local_project: () => new Promise((resolve, reject) => { refuse = reject; })
    }
  });
  const open = page.$(".project-open");
  open.click();
  assert.equal(open.textContent, "Opening…");
  assert.ok(open.querySelector(".project-spinner"));
  assert.ok(open.disabled);
  assert.deepEqual(page.calls.at(-1), { name: "open_local_project", args: { projectId: "p1" } });
  refuse("The local project was not found.");
  await settle();
  assert.equal(open.textContent, "Open Project");
  assert.equal(open.disabled, false);
  assert.equal(page.dialog().text, "The local project was not found.");
});

test("Delete asks first, then deletes and renders again; a refusal enables the button again", async (t) => {
  const cases = [
    { name: "cancelled", confirm: false, answer: null, calls: [], rows: 1 },
    { name: "confirmed", confirm: true, answer: null, calls: ["delete_local_project", "list_account_projects"], rows: 0 },
    { name: "refused", confirm: true, answer: () => Promise.reject("The project could not be removed from the active list."),
      calls: ["delete_local_project"], rows: 1, alert: "The project could not be removed from the active list." }
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      let deleted = false;
      const page = await startPage({
        commands: {
          list_account_projects: () => (deleted ? [] : [row({ name: "Sans.ufo.zip", id: "p1" })]),
          delete_local_project: (args) => {
            assert.deepEqual(args, { projectId: "p1" });
            if (typeof c.answer === "function") return c.answer();
            deleted = true;
            return null;
          }
        }
      });
      const before = page.calls.length;
      page.click(".project-delete");
      await until(() => page.dialog(), "the confirmation");
      assert.deepEqual(page.dialog(), {
        text: "Delete the project “Sans”?\n\nThe project will disappear from the active project list. " +
          "Its record remains available in Load history.",
        ok: "Delete project", cancelShown: true
      });
      await page.answerDialog(c.confirm);
      // A confirmed delete renders again through the page database and the
      // list: wait for each case's last step, however slow, then compare.
      await until(() => page.calls.length - before >= c.calls.length && page.$$(".project").length === c.rows &&
        (!c.alert || page.dialog()), "the end of the delete");
      assert.deepEqual(page.calls.slice(before).map((x) => x.name), c.calls);
      assert.equal(page.$$(".project").length, c.rows);
      if (c.rows) assert.equal(page.$(".project-delete").disabled, false);
      assert.equal(page.dialog() && page.dialog().text, c.alert || null);
    });
  }
});

test("Update to latest version: message and render, silent cancel, error shown; enabled again", async (t) => {
  const cases = [
    { name: "imported", answer: { message: "1 project was imported." }, alert: "1 project was imported.", renders: 2 },
    { name: "cancelled", answer: () => Promise.reject("cancelled"), alert: null, renders: 1 },
    { name: "missing", answer: undefined, alert: "Command import_project_backup not found", renders: 1 }
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const commands = { list_account_projects: [row({ name: "A.glyphs", updateAvailable: true, remoteRevision: 4 })] };
      if (c.answer !== undefined) commands.import_project_backup = c.answer;
      const page = await startPage({ commands });
      const update = page.$(".project-update");
      update.click();
      assert.ok(update.disabled);
      await until(() => page.names().filter((n) => n === "list_account_projects").length >= c.renders &&
        (c.alert === null || page.dialog()) && (c.renders > 1 || !update.disabled), "the end of the update");
      await settle();
      assert.equal(page.dialog() && page.dialog().text, c.alert);
      assert.equal(page.names().filter((n) => n === "list_account_projects").length, c.renders);
      if (c.renders === 1) assert.equal(update.disabled, false);
    });
  }
});

test("warning menus: one open at a time, closed by a click elsewhere; Remove warning", async () => {
  let refuse = true;
  const page = await startPage({
    commands: {
      list_account_projects: [
        row({ name: "A.glyphs", id: "a", updateAvailable: true, remoteRevision: 5, warningDismissedRevision: 2 }),
        row({ name: "B.glyphs", id: "b", syncConflict: true, remoteRevision: 0 })
      ],
      dismiss_project_warning: () => (refuse ? Promise.reject("The project metadata could not be updated.") : null)
    }
  });
  const [a, b] = page.$$(".project");
  const lists = () => page.$$(".warning-menu-list").map((l) => l.hidden);
  a.querySelector(".warning-menu-trigger").click();
  assert.deepEqual(lists(), [false, true]);
  assert.equal(a.querySelector(".warning-menu-trigger").getAttribute("aria-expanded"), "true");
  b.querySelector(".warning-menu-trigger").click();
  assert.deepEqual(lists(), [true, false]);
  b.querySelector(".warning-menu-trigger").click();
  assert.deepEqual(lists(), [true, true]);
  a.querySelector(".warning-menu-trigger").click();
  page.click(".projects-title");
  assert.deepEqual(lists(), [true, true]);

  const remove = b.querySelector(".warning-menu-item");
  assert.equal(remove.textContent, "Remove warning");
  remove.click();
  assert.ok(remove.disabled);
  await settle();
  assert.equal(remove.disabled, false);
  assert.equal(page.dialog().text, "The project metadata could not be updated.");
  await page.answerDialog(true);

  refuse = false;
  b.querySelector(".warning-menu-item").click();
  a.querySelector(".warning-menu-item").click();
  await settle();
  assert.deepEqual(page.calls.filter((c) => c.name === "dismiss_project_warning").map((c) => c.args), [
    { projectId: "b", remoteRevision: 1 }, { projectId: "b", remoteRevision: 1 }, { projectId: "a", remoteRevision: 5 }]);
  assert.deepEqual([a, b].map((r) => [r.classList.contains("has-update"), r.querySelector(".project-name").children.length]),
    [[false, 2], [false, 2]]);
});

test("UPLOAD: cancelled dialog, refused confirmation, and a confirmed import saved then opened", async (t) => {
  const payload = { name: "Karla-Roman.glyphs", base64: "AAEC", sourcePath: "/fonts/Karla-Roman.glyphs" };
  const cases = [
    { name: "dialog dismissed", chosen: null, confirm: null, calls: ["choose_font_for_import"] },
    { name: "not confirmed", chosen: payload, confirm: false, calls: ["choose_font_for_import"] },
    { name: "confirmed", chosen: payload, confirm: true,
      calls: ["choose_font_for_import", "save_local_project", "open_local_project"], feedback: "Importing Karla-Roman.glyphs…" },
    { name: "save refused", chosen: { ...payload, sourcePath: "" }, confirm: true, refuse: "Registry unavailable",
      calls: ["choose_font_for_import", "save_local_project"], feedback: "", alert: "Registry unavailable" },
    { name: "dialog fails", chosen: () => Promise.reject("The font is too large."), confirm: null,
      calls: ["choose_font_for_import"], feedback: "", alert: "The font is too large." }
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const page = await startPage({
        commands: {
          choose_font_for_import: c.chosen,
          save_local_project: () => (c.refuse ? Promise.reject(c.refuse) : { id: "new-id", name: payload.name }),
          open_local_project: null
        }
      });
      const before = page.calls.length;
      page.click("[data-open-font]");
      await settle();
      if (c.confirm !== null) {
        assert.deepEqual(page.dialog(), {
          text: "Import “" + c.chosen.name + "” as a new project?\n\nThis operation cannot be undone.",
          ok: "Import project", cancelShown: true
        });
        await page.answerDialog(c.confirm);
      }
      const calls = page.calls.slice(before);
      assert.deepEqual(calls.map((x) => x.name), c.calls);
      if (calls[1]) {
        assert.deepEqual(calls[1].args, { projectId: null, name: c.chosen.name, base64: "AAEC", masterCount: null,
          originalSourcePath: c.chosen.sourcePath || null });
      }
      if (calls[2]) assert.deepEqual(calls[2].args, { projectId: "new-id" });
      if (c.feedback !== undefined) assert.equal(page.$("#import-feedback").textContent, c.feedback);
      assert.equal(page.dialog() && page.dialog().text, c.alert || null);
    });
  }
});

function dropEvent(window, type, files) {
  const event = new window.Event(type, { bubbles: true, cancelable: true });
  Object.defineProperty(event, "dataTransfer", { value: { files, dropEffect: "none" } });
  return event;
}

test("a dropped file is sent whole in Base64; other names and oversized files are refused without a command", async (t) => {
  const bytes = new Uint8Array(0x8000 * 2 + 123);
  for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 7919) % 256;
  const cases = [
    { name: "Font.GLYPHS", size: null, saved: true },
    { name: "Font.ufo.zip", size: null, saved: true },
    { name: "Font.otf", size: null, alert: "Choose a Glyphs or UFO ZIP file." },
    { name: "Font.ufo", size: null, alert: "Choose a Glyphs or UFO ZIP file." },
    { name: "Huge.glyphs", size: 110 * 1024 * 1024 + 1, alert: "The font is too large." }
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const page = await startPage({ commands: { save_local_project: { id: "dropped" }, open_local_project: null } });
      const { window } = page;
      const file = new window.File([bytes], c.name);
      if (c.size) Object.defineProperty(file, "size", { value: c.size });
      const zone = page.$("#font-drop-zone");
      const enter = dropEvent(window, "dragenter", []);
      zone.dispatchEvent(enter);
      assert.ok(enter.defaultPrevented);
      assert.equal(enter.dataTransfer.dropEffect, "copy");
      assert.ok(zone.classList.contains("is-dragging"));
      const before = page.calls.length;
      const drop = dropEvent(window, "drop", [file]);
      zone.dispatchEvent(drop);
      assert.ok(drop.defaultPrevented);
      assert.equal(zone.classList.contains("is-dragging"), false);
      await until(() => page.dialog(), "a dialog");
      if (c.saved) {
        await page.answerDialog(true);
        await until(() => page.calls.length === before + 2, "the save and the open");
        const save = page.calls[before];
        assert.equal(save.name, "save_local_project");
        assert.deepEqual({ ...save.args, base64: undefined },
          { projectId: null, name: c.name, base64: undefined, masterCount: null, originalSourcePath: null });
        assert.deepEqual(Buffer.from(save.args.base64, "base64"), Buffer.from(bytes));
      } else {
        assert.equal(page.dialog().text, c.alert);
        assert.equal(page.calls.length, before);
      }
    });
  }
});

test("the native drag and drop hooks", async () => {
  const page = await startPage({
    commands: { read_dropped_font: () => Promise.reject("The selected font could not be read.") }
  });
  const zone = page.$("#font-drop-zone");
  page.window.TL_NATIVE_DRAG_STATE("enter");
  assert.ok(zone.classList.contains("is-dragging"));
  page.window.TL_NATIVE_DRAG_STATE("leave");
  assert.equal(zone.classList.contains("is-dragging"), false);
  page.window.TL_NATIVE_DRAG_STATE("over");
  await page.window.TL_HANDLE_NATIVE_DROP("/home/a/Font.glyphs");
  assert.equal(zone.classList.contains("is-dragging"), false);
  assert.deepEqual(page.calls.at(-1), { name: "read_dropped_font", args: { path: "/home/a/Font.glyphs" } });
  assert.equal(page.dialog().text, "The selected font could not be read.");
});

test("the user menu opens and closes and each entry calls its command", async (t) => {
  const cases = [
    { entry: "[data-member-account]", call: ["open_member_account", {}] },
    { entry: "[data-invoices]", call: ["open_invoices", {}] },
    { entry: "[data-backup-transfer]", call: ["open_backup_transfer", {}] },
    { entry: "[data-admin-page='storage']", call: ["open_admin_page", { page: "storage" }] },
    { entry: "[data-admin-page='ghost']", call: ["open_admin_page", { page: "ghost" }] },
    { entry: "[data-sign-out]", call: ["sign_out", {}] },
    { entry: "[data-open-community]", call: ["open_community_forum", {}] },
    { entry: "[data-invoices]", call: ["open_invoices", {}], fails: "The main window is unavailable." }
  ];
  for (const c of cases) {
    await t.test(c.entry + (c.fails ? " failing" : ""), async () => {
      const answer = c.fails ? () => Promise.reject(c.fails) : null;
      const page = await startPage({ commands: { [c.call[0]]: answer } });
      const trigger = page.$("[data-projects-user-trigger]");
      const dropdown = page.$("[data-projects-user-dropdown]");
      assert.ok(dropdown.hidden);
      trigger.click();
      assert.equal(dropdown.hidden, false);
      assert.equal(trigger.getAttribute("aria-expanded"), "true");
      page.click(c.entry);
      await settle();
      assert.ok(dropdown.hidden);
      assert.equal(trigger.getAttribute("aria-expanded"), "false");
      assert.deepEqual(page.calls.slice(2).map((x) => [x.name, x.args]), [c.call]);
      assert.equal(page.dialog() && page.dialog().text, c.fails || null);
    });
  }
  await t.test("entries in order; a click outside closes", async () => {
    const page = await startPage();
    assert.deepEqual(page.$$("[data-projects-user-dropdown] button").map((b) => b.textContent), [
      "Member account", "Invoices", "Backup & transfer…", "Glyphs plug-in…", "Project sync diagnostics…",
      "Administration", "Forum moderation", "Ghost testing", "Task pending", "Storage cleanup", "Analytics", "Sign out"]);
    page.click("[data-projects-user-trigger]");
    page.click("[data-projects-user-trigger]");
    assert.ok(page.$("[data-projects-user-dropdown]").hidden);
    page.click("[data-projects-user-trigger]");
    page.click(".projects-title");
    assert.ok(page.$("[data-projects-user-dropdown]").hidden);
  });
});

test("Glyphs plug-in: asked first, saved message only when the command answers true", async (t) => {
  const cases = [
    { name: "saved", confirm: true, answer: true, alert: "The Glyphs plug-in was saved. Unzip it, open the .glyphsPlugin file, and restart Glyphs.", called: true },
    { name: "dialog dismissed", confirm: true, answer: false, alert: null, called: true },
    { name: "not confirmed", confirm: false, answer: true, alert: null, called: false },
    { name: "not built", confirm: true, answer: undefined, alert: "Command save_bundled_glyphs_plugin not found", called: true }
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const commands = c.answer === undefined ? {} : { save_bundled_glyphs_plugin: c.answer };
      const page = await startPage({ commands });
      page.click("[data-projects-user-trigger]");
      page.click("[data-glyphs-plugin]");
      await until(() => page.dialog(), "the question");
      assert.deepEqual(page.dialog(), {
        text: "The Tessolume plug-in lets Glyphs prepare fonts that use Corner, Cap, Brush, or Segment components. " +
          "The plug-in is included inside Tessolume and can be saved without an internet connection.\n\nSave the plug-in now?",
        ok: "Save plug-in", cancelShown: true
      });
      await page.answerDialog(c.confirm);
      assert.equal(page.names().includes("save_bundled_glyphs_plugin"), c.called);
      assert.equal(page.dialog() && page.dialog().text, c.alert);
    });
  }
});

test("the diagnostics dialog runs, reruns, copies and closes", async () => {
  const reports = ["Tessolume project synchronization diagnostics\nProjects:", "",
    Promise.reject("Registry response could not be read: connection closed")];
  reports[2].catch(() => {});
  let finish;
  let copied = null;
  const page = await startPage({
    commands: {
      project_sync_diagnostics: () => (reports.length ? reports.shift() : new Promise((resolve) => { finish = resolve; }))
    },
    setup(window) {
      Object.defineProperty(window.navigator, "clipboard", {
        value: { writeText: (text) => (copied === "fail" ? Promise.reject(new Error("denied")) : ((copied = text), Promise.resolve())) }
      });
    }
  });
  const dialog = page.$("[data-project-sync-dialog]");
  const output = page.$("[data-project-sync-output]");
  const rerun = page.$("[data-project-sync-refresh]");
  const copy = page.$("[data-project-sync-copy]");
  assert.ok(dialog.hidden);
  assert.equal(output.textContent, "Waiting to run diagnostics…");
  page.click("[data-projects-user-trigger]");
  page.click("[data-project-sync-diagnostics]");
  await settle();
  assert.equal(dialog.hidden, false);
  assert.ok(page.$("[data-projects-user-dropdown]").hidden);
  assert.equal(output.textContent, "Tessolume project synchronization diagnostics\nProjects:");
  rerun.click();
  await settle();
  assert.equal(output.textContent, "No diagnostic information was returned.");
  rerun.click();
  await settle();
  assert.equal(output.textContent, "Diagnostics could not run: Registry response could not be read: connection closed");
  rerun.click();
  assert.equal(output.textContent, "Connecting to the project registry…");
  assert.ok(rerun.disabled);
  finish("report text");
  await settle();
  assert.equal(rerun.disabled, false);

  copy.click();
  await settle();
  assert.equal(copied, "report text");
  assert.equal(copy.textContent, "Copied");
  await until(() => copy.textContent === "Copy diagnostics", "the label again", 2000);
  copied = "fail";
  copy.click();
  await settle();
  assert.equal(copy.textContent, "Copy failed");

  page.click("[data-project-sync-close]");
  assert.ok(dialog.hidden);
  for (const close of [() => page.$(".project-sync-card").click(), () => dialog.click(),
    () => page.document.dispatchEvent(new page.window.KeyboardEvent("keydown", { key: "Escape" }))]) {
    dialog.hidden = false;
    close();
  }
  assert.ok(dialog.hidden, "Escape closes");
  dialog.hidden = false;
  page.$(".project-sync-card").click();
  assert.equal(dialog.hidden, false, "a click inside the card keeps it");
  dialog.click();
  assert.ok(dialog.hidden, "a click on the backdrop closes");
});

// ---- the fonts older page builds kept in IndexedDB ----

function putRecords(indexedDB, entries, options = {}) {
  return new Promise((resolve, reject) => {
    const open = indexedDB.open("OrlimetLocal", options.version || 1);
    open.onupgradeneeded = () => open.result.createObjectStore(options.store || "workingFiles");
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const db = open.result;
      if (!entries.length) { db.close(); resolve(); return; }
      const tx = db.transaction(options.store || "workingFiles", "readwrite");
      for (const [key, value] of entries) tx.objectStore(options.store || "workingFiles").put(value, key);
      tx.oncomplete = () => { db.close(); resolve(); };
      tx.onerror = () => reject(tx.error);
    };
  });
}

function storedKeys(indexedDB) {
  return new Promise((resolve, reject) => {
    const open = indexedDB.open("OrlimetLocal");
    open.onsuccess = () => {
      const db = open.result;
      if (!db.objectStoreNames.contains("workingFiles")) { db.close(); resolve({ version: db.version, keys: null }); return; }
      const keys = db.transaction("workingFiles").objectStore("workingFiles").getAllKeys();
      keys.onsuccess = () => { db.close(); resolve({ version: db.version, keys: keys.result }); };
    };
    open.onerror = () => reject(open.error);
  });
}

test("older records move into projects once each, their keys going as they are saved", async () => {
  const indexedDB = new IDBFactory();
  const font = (text) => new TextEncoder().encode(text);
  await putRecords(indexedDB, [
    ["project:0:1", { name: "Linked.glyphs", blob: font("linked"), nativeProjectId: "p-old" }],
    ["project:0:2", { name: "Good.glyphs", blob: font("good") }],
    ["project:0:3", { name: "Refused.glyphs", blob: font("refused") }],
    ["project:0:4", { name: "", blob: font("nameless") }],
    ["project:0:5", { name: "Empty.glyphs" }],
    ["project:1:6", { name: "Other.glyphs", blob: font("other") }],
    ["settings", { name: "x", blob: font("x") }]
  ]);
  let refuse = true;
  const saved = [];
  const page = await startPage({
    indexedDB,
    commands: {
      save_local_project: (args) => {
        const text = Buffer.from(args.base64, "base64").toString();
        if (text === "refused" && refuse) { refuse = false; return Promise.reject("The project registry could not be reached."); }
        saved.push([args.name, text, args.projectId, args.masterCount, args.originalSourcePath]);
        return { id: "new-" + saved.length };
      }
    }
  });
  assert.equal(page.summary(), "Local projects could not be read: The project registry could not be reached.");
  assert.deepEqual(saved, [["Good.glyphs", "good", null, null, null]]);
  assert.deepEqual((await storedKeys(indexedDB)).keys, ["project:0:3", "project:0:4", "project:0:5", "project:1:6", "settings"]);
  assert.ok(!page.names().includes("list_account_projects"));

  // The next focus refresh imports the refused record, and nothing twice.
  page.window.dispatchEvent(new page.window.Event("focus"));
  await until(() => page.names().includes("list_account_projects"), "the focus render");
  await settle();
  assert.deepEqual(saved.map((s) => s[0]), ["Good.glyphs", "Refused.glyphs"]);
  assert.equal(page.summary(), "Current projects: 0");
  assert.deepEqual((await storedKeys(indexedDB)).keys, ["project:0:4", "project:0:5", "project:1:6", "settings"]);
});

test("renders that overlap wait for one migration and save nothing twice", async () => {
  const indexedDB = new IDBFactory();
  await putRecords(indexedDB, []);
  const releases = [];
  const saves = [];
  const page = await startPage({
    indexedDB,
    commands: {
      list_account_projects: [row({ name: "Gone", id: "g" })],
      delete_local_project: null,
      save_local_project: (args) => {
        saves.push(args.name);
        return new Promise((resolve) => releases.push(() => resolve({ id: args.name })));
      }
    }
  });
  await putRecords(indexedDB, [["project:0:a", { name: "A.glyphs", blob: new Uint8Array([1]) }],
    ["project:0:b", { name: "B.glyphs", blob: new Uint8Array([2]) }]], { version: 1 });
  page.window.dispatchEvent(new page.window.Event("focus"));
  await until(() => saves.length === 1, "the first save");
  page.click(".project-delete");
  await page.answerDialog(true);
  await settle(50);
  assert.deepEqual(saves, ["A.glyphs"], "the second render waits");
  releases.shift()();
  await until(() => saves.length === 2, "the second save");
  releases.shift()();
  await until(() => page.names().filter((n) => n === "list_account_projects").length === 3, "both renders");
  await settle(50);
  assert.deepEqual(saves, ["A.glyphs", "B.glyphs"]);
  assert.deepEqual((await storedKeys(indexedDB)).keys, []);
});

test("a database without the store gets it in a new version; a blocked upgrade is reported", async () => {
  const indexedDB = new IDBFactory();
  await putRecords(indexedDB, [], { store: "somethingElse", version: 3 });
  const page = await startPage({ indexedDB });
  assert.equal(page.summary(), "Current projects: 0");
  assert.deepEqual(await storedKeys(indexedDB), { version: 4, keys: [] });

  const blocked = new IDBFactory();
  await putRecords(blocked, [], { store: "somethingElse", version: 1 });
  const holder = await new Promise((resolve) => {
    const open = blocked.open("OrlimetLocal");
    open.onsuccess = () => resolve(open.result);
  });
  const refused = await startPage({ indexedDB: blocked });
  assert.equal(refused.summary(),
    "Local projects could not be read: Database upgrade blocked; close all Tessolume windows and reopen the app.");
  holder.close();
});
