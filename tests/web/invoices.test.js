// The invoices section of the account page and the standalone invoices page,
// against the recording bridge double.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { openPage, loaded, until } = require("./harness");

const PAID = { purchase: "Tessolume Pro", paidAt: "2026-03-01 10:00:00", amountSubtotal: 9900, amountTax: 2079,
  amountTotal: 11979, currency: "EUR", number: "TL-1", url: "https://files.example/TL-1.pdf" };

async function page(address, commands) {
  const opened = openPage(address, {
    commands: Object.assign({ current_account: { name: "Ada" }, get_member_account: {} }, commands)
  });
  await loaded(opened.dom);
  return opened;
}

function rowsOf(doc) {
  return [...doc.querySelectorAll("#invoice-rows tr")].map((tr) => [...tr.cells].map((c) => c.textContent));
}

test("dates and amounts", async () => {
  const { window } = await page("invoices.html", { list_invoices: [] });
  const list = window.TL_INVOICE_LIST;
  const long = (iso) => new Date(iso).toLocaleDateString(undefined, { year: "numeric", month: "long", day: "numeric" });
  const dates = [["", "No expiry"], ["2026-03-01 10:00:00", long("2026-03-01T10:00:00Z")],
    ["2025-12-20T16:45:00Z", long("2025-12-20T16:45:00Z")], ["soon", "soon"], ["2026-13-45 99:00", "2026-13-45 99:00"]];
  for (const [value, shown] of dates) assert.equal(list.formatDate(value), shown, value);
  const euro = (n, code = "EUR") => new Intl.NumberFormat(undefined, { style: "currency", currency: code }).format(n);
  const amounts = [[11979, "EUR", euro(119.79)], [1500, "", euro(15)], [-250, "USD", euro(-2.5, "USD")],
    ["x", "EUR", euro(0)], [1234, "XYZ1", "12.34 XYZ1"], [5, "€", "0.05 €"]];
  for (const [amount, currency, shown] of amounts) assert.equal(list.money(amount, currency), shown, currency);
});

test("the section lists once per page, as text, and a failure stays", async () => {
  let reply = () => [PAID, Object.assign({}, PAID, { purchase: "<b>x</b>", number: "", url: "" }),
    Object.assign({}, PAID, { purchase: "", number: "" })];
  const p = await page("account.html#invoices", { list_invoices: () => reply() });
  const doc = p.document;
  await until(() => !doc.getElementById("invoice-table-wrap").hidden, "the table");
  assert.equal(doc.getElementById("invoice-status").hidden, true);
  const rows = rowsOf(doc);
  assert.equal(rows[0][0], "Tessolume Pro");
  assert.equal(rows[0][5], "PDF · TL-1");
  assert.deepEqual([rows[1][0], rows[1][5]], ["<b>x</b>", "Processing"]);
  assert.equal(doc.querySelectorAll("#invoice-rows b").length, 0);
  const cells = doc.querySelectorAll("#invoice-rows tr");
  assert.equal(cells[1].cells[5].className, "invoice-processing");
  assert.equal(cells[1].querySelector("button"), null);
  assert.deepEqual([rows[2][0], rows[2][5]], ["Payment", "PDF"]);

  // Showing the section again asks nothing.
  p.window.location.hash = "#member";
  p.window.location.hash = "#invoices";
  await until(() => !doc.querySelector("[data-section=invoices]").hidden, "the section again");
  assert.equal(p.calls.filter((c) => c.name === "list_invoices").length, 1);

  reply = () => { throw "Your invoices could not be loaded."; };
  const failing = await page("account.html#invoices", { list_invoices: () => reply() });
  const status = failing.document.getElementById("invoice-status");
  await until(() => status.textContent !== "Loading invoices…", "the failure");
  assert.equal(status.textContent, "Your invoices could not be loaded.");
  assert.equal(status.hidden, false);
  failing.window.location.hash = "#member";
  failing.window.location.hash = "#invoices";
  await until(() => !failing.document.querySelector("[data-section=invoices]").hidden, "the section again");
  assert.equal(failing.calls.filter((c) => c.name === "list_invoices").length, 1, "a failure is not retried");
});

test("an empty list, and an import makes the section ask again", async () => {
  const p = await page("account.html#invoices", {
    list_invoices: [],
    import_project_backup: { message: "1 projects imported securely.", projectCount: 1, path: "/b.tlbackup" }
  });
  const doc = p.document;
  const status = doc.getElementById("invoice-status");
  await until(() => status.textContent === "No invoices are available yet.", "the empty list");
  assert.equal(doc.getElementById("invoice-table-wrap").hidden, true);
  p.window.location.hash = "#backup";
  await until(() => !doc.querySelector("[data-section=backup]").hidden, "the backup section");
  doc.querySelector("[data-import-backup]").click();
  await until(() => !doc.querySelector(".tl-alert").hidden, "the import's alert");
  p.window.location.hash = "#invoices";
  await until(() => p.calls.filter((c) => c.name === "list_invoices").length === 2, "the second list");
});

test("a PDF button downloads with the proposed name, busy while it runs, alerting a failure", async () => {
  let finish;
  const p = await page("account.html#invoices", {
    list_invoices: [PAID, Object.assign({}, PAID, { number: "", url: "https://files.example/2.pdf" })],
    download_invoice: () => new Promise((resolve, reject) => { finish = { resolve, reject }; })
  });
  const doc = p.document;
  await until(() => doc.querySelectorAll(".invoice-link").length === 2, "the buttons");
  const [first, second] = doc.querySelectorAll(".invoice-link");
  second.click();
  assert.equal(second.disabled, true);
  finish.reject("The invoice URL is not a trusted Stripe address.");
  await until(() => !second.disabled, "enabled again");
  await until(() => !doc.querySelector(".tl-alert").hidden, "the alert");
  assert.equal(doc.querySelector(".tl-alert-message").textContent, "The invoice URL is not a trusted Stripe address.");
  doc.querySelector(".tl-alert-ok").click();
  first.click();
  finish.resolve(null);
  await until(() => !first.disabled, "enabled after the save");
  const sent = p.calls.filter((c) => c.name === "download_invoice").map((c) => JSON.parse(JSON.stringify(c.args)));
  assert.deepEqual(sent, [{ url: "https://files.example/2.pdf", suggestedName: "Tessolume-invoice.pdf" },
    { url: PAID.url, suggestedName: "TL-1.pdf" }]);
  assert.equal(doc.querySelector(".tl-alert").hidden, true, "a save shows nothing");
});

test("the standalone page renders the same list", async () => {
  const p = await page("invoices.html", { list_invoices: [PAID] });
  await until(() => !p.document.getElementById("invoice-table-wrap").hidden, "the table");
  const account = await page("account.html#invoices", { list_invoices: [PAID] });
  await until(() => !account.document.getElementById("invoice-table-wrap").hidden, "the section");
  assert.deepEqual(rowsOf(p.document), rowsOf(account.document));
});
