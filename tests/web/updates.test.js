// The update window (updates.html, updates.js) on a recording bridge.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { openPage, loaded, until } = require("./harness");

const NONE = { installedVersion: "1.0.5", available: false, version: null, notes: null, publishedAt: null };
const OFFER = {
  installedVersion: "1.0.5", available: true, version: "1.0.6", notes: "Faster kerning.",
  publishedAt: "2026-03-01T23:30:00-05:00"
};

async function updates(commands) {
  const page = openPage("updates.html", { commands });
  await loaded(page.dom);
  const text = (id) => page.document.getElementById(id).textContent;
  const hidden = (id) => page.document.getElementById(id).hidden;
  const service = () => [text("update-service"), page.document.getElementById("update-service").className];
  await until(() => !hidden("check-again"), "the first check");
  return { ...page, text, hidden, service };
}

test("the page starts with its texts and asks for the status", async () => {
  const page = openPage("updates.html", { commands: { check_for_update: () => new Promise(() => {}) } });
  await loaded(page.dom);
  const d = page.document;
  assert.equal(d.querySelector(".info-mark").textContent, "Te");
  assert.equal(d.querySelector("h1").textContent, "Software Updates");
  assert.equal(d.getElementById("installed-version").textContent, "Checking…");
  assert.equal(d.getElementById("available-version").textContent, "Checking…");
  assert.equal(d.getElementById("update-service").textContent, "Connecting…");
  assert.equal(d.getElementById("update-service").className, "pending");
  assert.equal(d.getElementById("published-at").textContent, "—");
  assert.equal(d.getElementById("update-notes").textContent, "Tessolume is checking the signed release channel.");
  assert.ok(d.getElementById("update-progress").hidden);
  assert.equal(d.getElementById("download-progress").max, 1);
  assert.equal(d.getElementById("download-stage").textContent, "Preparing download…");
  assert.equal(d.getElementById("download-amount").textContent, "0%");
  assert.ok(d.getElementById("install-update").hidden);
  assert.equal(d.getElementById("install-update").textContent, "Install and Relaunch");
  assert.ok(d.getElementById("check-again").hidden);
  assert.equal(JSON.stringify(page.calls), JSON.stringify([{ name: "check_for_update", args: {} }]));
});

test("up to date, a release, a release without notes, a failure", async () => {
  const up = await updates({ check_for_update: NONE });
  assert.equal(up.text("installed-version"), "1.0.5");
  assert.equal(up.text("available-version"), "None");
  assert.deepEqual(up.service(), ["Up to date", "ok"]);
  assert.equal(up.text("update-notes"), "You are using the latest version of Tessolume.");
  assert.ok(up.hidden("install-update"));

  const offer = await updates({ check_for_update: OFFER });
  assert.equal(offer.text("available-version"), "1.0.6");
  assert.deepEqual(offer.service(), ["Update available", "pending"]);
  assert.equal(offer.text("update-notes"), "Faster kerning.");
  assert.ok(!offer.hidden("install-update"));

  const bare = await updates({ check_for_update: { ...OFFER, notes: null, publishedAt: null } });
  assert.equal(bare.text("update-notes"), "A new signed version of Tessolume is ready.");
  assert.equal(bare.text("published-at"), "—");

  const markup = "<b>bold</b>";
  const failed = await updates({ check_for_update: () => { throw markup; } });
  assert.equal(failed.text("available-version"), "Unavailable");
  assert.deepEqual(failed.service(), ["Connection failed", "error"]);
  assert.equal(failed.text("update-notes"), markup);
  assert.equal(failed.document.querySelector("#update-notes b"), null);
  assert.equal(failed.text("installed-version"), "Checking…");

  for (const [error, shown] of [[new Error("broken"), "broken"], ["", "Unknown update error"], [null, "Unknown update error"]]) {
    const page = await updates({ check_for_update: () => Promise.reject(error) });
    assert.equal(page.text("update-notes"), shown);
  }
});

test("Check Again checks anew", async () => {
  let answer = NONE;
  const page = await updates({ check_for_update: () => answer });
  answer = OFFER;
  page.document.getElementById("check-again").click();
  await until(() => page.text("available-version") === "1.0.6", "the second check");
  assert.equal(page.calls.filter((c) => c.name === "check_for_update").length, 2);
});

test("installing: progress with and without a length, then the installing hook", async () => {
  const page = await updates({ check_for_update: OFFER, install_update_and_relaunch: () => new Promise(() => {}) });
  const button = page.document.getElementById("install-update");
  button.click();
  assert.ok(button.disabled);
  assert.equal(button.textContent, "Installing…");
  assert.ok(page.hidden("check-again"));
  assert.equal(page.text("update-service"), "Downloading signed update…");
  assert.equal(page.text("update-notes"), "Tessolume will close and reopen from its current location.");
  assert.ok(!page.hidden("update-progress"));
  assert.equal(page.text("download-amount"), "0%");

  const bar = page.document.getElementById("download-progress");
  page.window.TL_UPDATE_PROGRESS(3 * 1048576, 12 * 1048576);
  assert.equal(page.text("download-stage"), "Downloading update…");
  assert.equal(bar.value, 0.25);
  assert.equal(page.text("download-amount"), "25% · 3.0 MB / 12.0 MB");
  page.window.TL_UPDATE_PROGRESS(500 * 1024, 0);
  assert.equal(bar.hasAttribute("value"), false);
  assert.equal(page.text("download-amount"), "500 KB");
  page.window.TL_UPDATE_INSTALLING();
  assert.equal(bar.value, 1);
  assert.equal(page.text("download-stage"), "Installing update…");
  assert.equal(page.text("download-amount"), "100%");
  assert.equal(page.text("update-service"), "Installing signed update…");
  assert.ok(page.calls.some((c) => c.name === "install_update_and_relaunch"));
});

test("sizes round to kilobytes below a megabyte and to tenths above", async () => {
  const page = await updates({ check_for_update: OFFER });
  for (const [bytes, shown] of [[0, "1 KB"], [511, "1 KB"], [1536, "2 KB"], [1048575, "1024 KB"],
    [1048576, "1.0 MB"], [104857600, "100.0 MB"]]) {
    page.window.TL_UPDATE_PROGRESS(bytes, 0);
    assert.equal(page.text("download-amount"), shown, String(bytes));
  }
});

test("a failed installation leaves the page usable", async () => {
  let attempts = 0;
  const page = await updates({
    check_for_update: OFFER,
    install_update_and_relaunch: () => { attempts += 1; throw "The update's signature could not be verified."; }
  });
  const button = page.document.getElementById("install-update");
  button.click();
  await until(() => page.text("update-service") === "Installation failed", "the failure");
  assert.equal(page.service()[1], "error");
  assert.equal(page.text("update-notes"), "The update's signature could not be verified.");
  assert.ok(page.hidden("update-progress"));
  assert.ok(!page.hidden("check-again"));
  assert.equal(button.disabled, false);
  assert.equal(button.textContent, "Install and Relaunch");
  button.click();
  await until(() => attempts === 2, "a second attempt");
});

test("the published day never shifts across time zones", async () => {
  const zone = process.env.TZ;
  process.env.TZ = "Europe/Berlin";
  try {
    const late = await updates({ check_for_update: OFFER });
    assert.equal(late.text("published-at"), new Date(2026, 2, 1).toLocaleDateString());
    assert.notEqual(late.text("published-at"), new Date(2026, 2, 2).toLocaleDateString());
    const other = await updates({ check_for_update: { ...OFFER, publishedAt: "March 5, 2026 10:00 UTC" } });
    assert.equal(other.text("published-at"), new Date("March 5, 2026 10:00 UTC").toLocaleDateString());
    const odd = await updates({ check_for_update: { ...OFFER, publishedAt: "soon" } });
    assert.equal(odd.text("published-at"), "soon");
  } finally {
    if (zone === undefined) delete process.env.TZ;
    else process.env.TZ = zone;
  }
});
