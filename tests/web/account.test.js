// The account page (account.html): routing, the member forms, the load
// history and the backup buttons, against the recording bridge double.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { openPage, loaded, until } = require("./harness");

const MEMBER = {
  firstName: "Ada", lastName: "Lovelace", company: "", email: "ada@example.test",
  forumNickname: "", forumNicknameLocked: false, minimumPasswordLength: 12
};

async function account(page, commands = {}) {
  const opened = openPage(page, {
    commands: Object.assign({
      current_account: { signedIn: true, name: "Ada Lovelace", email: "ada@example.test" },
      get_member_account: MEMBER
    }, commands)
  });
  await loaded(opened.dom);
  const doc = opened.document;
  await until(() => doc.getElementById("email").value !== "" || !doc.getElementById("account-message").hidden,
    "the calls at load");
  return opened;
}

function called(page, name) {
  return page.calls.filter((call) => call.name === name);
}

// Arguments as plain values of this realm (the page's objects have its own prototypes).
function argsOf(page, name) {
  return called(page, name).map((call) => (call.args === undefined ? undefined : JSON.parse(JSON.stringify(call.args))));
}

function visibleSections(doc) {
  return [...doc.querySelectorAll("[data-section]")].filter((s) => !s.hidden).map((s) => s.dataset.section);
}

function activeLinks(doc) {
  return [...doc.querySelectorAll("[data-section-link].active")].map((a) => a.dataset.sectionLink);
}

function messageOf(doc) {
  const line = doc.getElementById("account-message");
  return line.hidden ? null : { text: line.textContent, success: line.classList.contains("success") };
}

async function submit(page, formId) {
  const form = page.document.getElementById(formId);
  form.dispatchEvent(new page.window.Event("submit", { cancelable: true, bubbles: true }));
  const button = form.querySelector("button[type=submit]");
  await until(() => !button.disabled, "the button enabled again");
}

test("the section router shows one section and marks its link", async () => {
  const cases = [
    ["account.html#invoices", "invoices"], ["account.html#history", "history"], ["account.html#backup", "backup"],
    ["account.html#member", "member"], ["account.html#nothing", "member"], ["account.html", "member"]
  ];
  for (const [address, shown] of cases) {
    const page = await account(address, { list_load_history: [] });
    assert.deepEqual(visibleSections(page.document), [shown], address);
    assert.deepEqual(activeLinks(page.document), [shown], address);
    page.window.close();
  }
  const page = await account("account.html#member", { list_load_history: [] });
  page.window.location.hash = "#history";
  await until(() => visibleSections(page.document)[0] === "history", "the hash change");
  assert.deepEqual(activeLinks(page.document), ["history"]);
  assert.equal(page.document.title, "Tessolume · Your account");
  assert.equal(page.document.getElementById("account-user-name").textContent, "Ada Lovelace");
});

test("the member form fills from the profile and saves the fields as typed", async () => {
  const locked = Object.assign({}, MEMBER, { forumNickname: "Countess", forumNicknameLocked: true, minimumPasswordLength: 0 });
  const saved = Object.assign({}, MEMBER, { firstName: "Grace", forumNickname: "", forumNicknameLocked: false });
  const page = await account("account.html", {
    get_member_account: locked,
    update_member_account: { message: "", account: saved }
  });
  const doc = page.document;
  const nickname = doc.getElementById("forum-nickname");
  assert.equal(nickname.value, "Countess");
  assert.equal(nickname.readOnly, true);
  assert.equal(nickname.required, false);
  assert.equal(doc.getElementById("nickname-help").textContent, "This public nickname is permanent.");
  assert.equal(doc.getElementById("new-password").minLength, 12, "0 keeps the minimum at 12");
  assert.equal(doc.getElementById("password-copy").textContent,
    "Use at least 12 characters. Changing it will sign out your other sessions.");

  doc.getElementById("first-name").value = "  Grace ";
  await submit(page, "profile-form");
  assert.deepEqual(argsOf(page, "update_member_account")[0],
    { firstName: "  Grace ", lastName: "Lovelace", company: "", forumNickname: "Countess" });
  assert.deepEqual(messageOf(doc), { text: "Account updated.", success: true });
  assert.equal(doc.getElementById("first-name").value, "Grace");
  assert.equal(nickname.readOnly, false);
  assert.equal(doc.getElementById("nickname-help").textContent,
    "Optional. A public nickname is only required to publish in the forum and cannot be changed once chosen.");
});

test("a failure holding markup shows as text", async () => {
  const page = await account("account.html", {
    update_member_account: () => { throw "<b>Refused</b> <img src=x onerror=alert(1)>"; }
  });
  await submit(page, "profile-form");
  const line = page.document.getElementById("account-message");
  assert.deepEqual(messageOf(page.document), { text: "<b>Refused</b> <img src=x onerror=alert(1)>", success: false });
  assert.equal(line.children.length, 0);
});

test("a failure at load shows in the message line", async () => {
  const page = await account("account.html", { get_member_account: () => { throw "The account could not be loaded."; } });
  assert.deepEqual(messageOf(page.document), { text: "The account could not be loaded.", success: false });
});

test("the password form checks the minimum and the repeat before calling", async () => {
  let answer = "";
  const page = await account("account.html", {
    get_member_account: Object.assign({}, MEMBER, { minimumPasswordLength: 16 }),
    change_member_password: () => answer
  });
  const doc = page.document;
  assert.equal(doc.getElementById("new-password").minLength, 16);
  const fill = (current, fresh, repeat) => {
    doc.getElementById("current-password").value = current;
    doc.getElementById("new-password").value = fresh;
    doc.getElementById("repeat-password").value = repeat;
  };
  fill("old", "a".repeat(15), "a".repeat(15));
  await submit(page, "password-form");
  assert.deepEqual(messageOf(doc), { text: "Use at least 16 characters for your new password.", success: false });
  fill("old", "a".repeat(16), "b".repeat(16));
  await submit(page, "password-form");
  assert.deepEqual(messageOf(doc), { text: "The new passwords do not match.", success: false });
  assert.equal(called(page, "change_member_password").length, 0);

  // Sixteen UTF-16 code units: eight characters outside the basic plane.
  fill("old", "😀".repeat(8), "😀".repeat(8));
  await submit(page, "password-form");
  assert.deepEqual(argsOf(page, "change_member_password"),
    [{ currentPassword: "old", newPassword: "😀".repeat(8), passwordConfirmation: "😀".repeat(8) }]);
  assert.deepEqual(messageOf(doc), { text: "Password changed.", success: true });
  assert.equal(doc.getElementById("new-password").value, "", "the form is cleared");

  answer = "Your password was changed.";
  fill("old", "b".repeat(16), "b".repeat(16));
  await submit(page, "password-form");
  assert.deepEqual(messageOf(doc), { text: "Your password was changed.", success: true });
});

test("history rows, and deleting a project reloads the list", async () => {
  const when = Date.UTC(2026, 2, 1, 10, 5) / 1000;
  let history = [
    { id: "1", projectId: "p1", name: "Sans.glyphs", format: "GLYPHS", masterCount: 3, loadedAt: when, projectExists: true },
    { id: "2", projectId: "p2", name: "", format: "", masterCount: 0, loadedAt: "later", projectExists: false }
  ];
  const page = await account("account.html#history", {
    list_load_history: () => history,
    delete_local_project: () => { history = history.slice(1); return null; }
  });
  const doc = page.document;
  await until(() => !doc.getElementById("history-table-wrap").hidden, "the rows");
  assert.equal(doc.getElementById("history-status").hidden, true);
  const cells = [...doc.querySelectorAll("#history-rows tr")].map((row) => [...row.cells].map((c) => c.textContent));
  const expectedDate = new Date(when * 1000).toLocaleString(undefined,
    { year: "numeric", month: "short", day: "numeric", hour: "2-digit", minute: "2-digit" });
  assert.deepEqual(cells, [
    ["Sans.glyphs", "GLYPHS", "3", expectedDate, "Delete project"],
    ["Untitled font", "—", "—", new Date(0).toLocaleString(undefined,
      { year: "numeric", month: "short", day: "numeric", hour: "2-digit", minute: "2-digit" }), "Deleted"]
  ]);
  assert.equal(doc.querySelector("#history-rows .history-project-status").textContent, "Deleted");

  // Showing the section again does not reload.
  page.window.location.hash = "#member";
  page.window.location.hash = "#history";
  await until(() => visibleSections(doc)[0] === "history", "the history again");
  assert.equal(called(page, "list_load_history").length, 1);

  doc.querySelector(".history-delete").click();
  await until(() => !doc.querySelector(".tl-alert").hidden, "the confirmation");
  assert.equal(doc.querySelector(".tl-alert-message").textContent, "Delete the project associated with “Sans.glyphs”?");
  assert.equal(doc.querySelector(".tl-alert-ok").textContent, "Delete project");
  doc.querySelector(".tl-alert-ok").click();
  await until(() => called(page, "list_load_history").length === 2 && doc.querySelectorAll("#history-rows tr").length === 1,
    "the reload");
  assert.deepEqual(argsOf(page, "delete_local_project"), [{ projectId: "p1" }]);
});

test("history failures and the empty list show in the status line", async () => {
  for (const [reply, text] of [[[], "No font files have been loaded yet."],
    [() => { throw "Sign in again to load history. HTTP 401 · x · Diagnostic ID: y."; },
      "Sign in again to load history. HTTP 401 · x · Diagnostic ID: y."]]) {
    const page = await account("account.html#history", { list_load_history: reply });
    const status = page.document.getElementById("history-status");
    await until(() => status.textContent !== "Loading history…", "the answer");
    assert.equal(status.textContent, text);
    assert.equal(status.hidden, false);
    assert.equal(page.document.getElementById("history-table-wrap").hidden, true);
  }
});

test("a failed deletion alerts and enables the button again", async () => {
  const page = await account("account.html#history", {
    list_load_history: [{ id: "1", projectId: "p1", name: "", format: "OTF", masterCount: 1, loadedAt: 5, projectExists: true }],
    delete_local_project: () => { throw "The project could not be deleted."; }
  });
  const doc = page.document;
  await until(() => doc.querySelector(".history-delete"), "the row");
  doc.querySelector(".history-delete").click();
  await until(() => !doc.querySelector(".tl-alert").hidden, "the confirmation");
  assert.equal(doc.querySelector(".tl-alert-message").textContent, "Delete the project associated with “this font”?");
  doc.querySelector(".tl-alert-ok").click();
  await until(() => doc.querySelector(".tl-alert-message").textContent === "The project could not be deleted.", "the alert");
  assert.equal(doc.querySelector(".history-delete").disabled, false);
});

test("backup buttons: a dismissal shows nothing, a failure the message line, a success the alert", async () => {
  let exportAnswer = () => { throw "cancelled"; };
  let release;
  const page = await account("account.html#backup", {
    export_project_backup: () => exportAnswer(),
    import_project_backup: () => new Promise((resolve) => { release = resolve; })
  });
  const doc = page.document;
  const exportButton = doc.querySelector("[data-export-backup]");
  const importButton = doc.querySelector("[data-import-backup]");
  const idle = () => !exportButton.disabled && exportButton.textContent === "Export all projects…";

  exportButton.click();
  assert.equal(exportButton.textContent, "Creating encrypted backup…");
  assert.equal(exportButton.disabled, true);
  await until(idle, "the label back");
  assert.equal(messageOf(doc), null);
  assert.deepEqual(argsOf(page, "export_project_backup"), [undefined], "called without arguments");

  exportAnswer = () => { throw "There are no local projects to export."; };
  exportButton.click();
  await until(idle, "the label back");
  assert.deepEqual(messageOf(doc), { text: "There are no local projects to export.", success: false });

  // While an import runs its button is busy and the other stays usable.
  importButton.click();
  assert.equal(importButton.textContent, "Verifying and importing…");
  assert.equal(messageOf(doc), null, "the message line is hidden at the start");
  exportAnswer = () => ({ message: "3 projects exported securely.", projectCount: 3, path: "/tmp/a.tlbackup" });
  exportButton.click();
  await until(idle, "the export done");
  await until(() => !doc.querySelector(".tl-alert").hidden, "the alert");
  assert.equal(doc.querySelector(".tl-alert-message").textContent, "3 projects exported securely.");
  assert.equal(importButton.disabled, true);
  release({ message: "2 projects imported securely.", projectCount: 2, path: "/tmp/a.tlbackup" });
  await until(() => !importButton.disabled && importButton.textContent === "Import project backup…", "the import done");
});

test("the action parameter starts one backup command at load", async () => {
  for (const [action, commands] of [["export", ["export_project_backup"]], ["import", ["import_project_backup"]],
    ["other", []]]) {
    const page = await account("account.html?action=" + action + "#backup");
    await new Promise((resolve) => setTimeout(resolve, 20));
    const started = page.calls.map((c) => c.name).filter((n) => n.endsWith("_project_backup"));
    assert.deepEqual(started, commands, action);
    // Without the native command the bridge's sentence shows as any failure.
    if (commands.length) {
      assert.deepEqual(messageOf(page.document), { text: "Command " + commands[0] + " not found", success: false });
    }
  }
});

test("focus resumes the session and sets the header name again", async () => {
  let name = "Ada Lovelace";
  const page = await account("account.html", {
    resume_session: () => { throw "offline"; },
    current_account: () => ({ signedIn: true, name, email: "ada@example.test" })
  });
  const header = page.document.getElementById("account-user-name");
  assert.equal(header.textContent, "Ada Lovelace");
  name = "";
  page.window.dispatchEvent(new page.window.Event("focus"));
  await until(() => header.textContent === "ada@example.test", "the e-mail in place of an empty name");
  assert.deepEqual(page.calls.slice(-2).map((c) => c.name), ["resume_session", "current_account"]);
  assert.equal(messageOf(page.document), null, "failures on focus are ignored");
});
