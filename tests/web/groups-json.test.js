// The groups JSON file: its payload and file name, saving through the JSON
// file hook, loading into another font (question, groups replaced, orders
// kept for the font's glyphs, committed into the working copy and saved).
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { FIXTURES, plain, until, openEditor } = require("./harness");
const { PROJECT, payloadOf, debugLines, editorWith } = require("./desktop-font");

const SANS = fs.readFileSync(path.join(FIXTURES, "GlyphsUnitTestSans.glyphs"));

async function sansPage(commands = {}) {
  const page = await editorWith(payloadOf("Sans.glyphs", SANS), {
    commands: { save_local_project: { id: PROJECT }, save_local_project_state: { ok: true }, publish_local_project_revision: {}, ...commands }
  });
  page.confirms = [];
  page.confirmAnswer = true;
  page.window.TL_CONFIRM = (text, label, title) => { page.confirms.push([text, label, title]); return Promise.resolve(page.confirmAnswer); };
  page.groups = () => plain(page.state.glyphData.map((g) => [g.name, g.left, g.right]));
  return page;
}

function groupsFile(page, fields) {
  return new page.window.File([JSON.stringify({ format: "Tessolume kerning groups", version: 1, source: "Other.glyphs",
    exportedAt: "2026-08-23T14:08:37.611Z", assignments: {}, groupOrders: {}, ...fields })], "groups.json");
}

test("file names from the source name", async () => {
  const page = await openEditor();
  for (const [source, name] of [["Sans.ufo.zip", "Sans-kerning-groups.json"], ["My Font (v2).glyphs", "My-Font-v2--kerning-groups.json"],
    ["", "font-kerning-groups.json"], ["Sans.UFO", "Sans-kerning-groups.json"], ["Sans.otf.ttf", "Sans.otf-kerning-groups.json"],
    ["Čeština_1.glyphs", "-e-tina_1-kerning-groups.json"]]) {
    assert.equal(page.fn.groupsJsonFileName(source), name, source);
  }
});

test("saving: the payload in key and font order, through the JSON file hook", async () => {
  const saved = [];
  const page = await sansPage({ save_json_file: (args) => { saved.push(plain(args)); return true; } });
  page.state.groupOrders = { "left:A": ["A", "Adieresis"] };
  assert.equal(await page.fn.saveGroupsAsJson(), true);
  assert.equal(saved.length, 1);
  assert.equal(saved[0].suggestedName, "Sans-kerning-groups.json");
  const contents = saved[0].contents;
  assert.ok(contents.endsWith("}\n") && contents.startsWith('{\n  "format": "Tessolume kerning groups",\n  "version": 1,\n'), contents.slice(0, 80));
  const file = JSON.parse(contents);
  assert.deepEqual(Object.keys(file), ["format", "version", "source", "exportedAt", "assignments", "groupOrders"]);
  assert.match(file.exportedAt, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
  assert.equal(file.source, "Sans.glyphs");
  assert.deepEqual(Object.entries(file.assignments), [["A", { left: "A", right: "A" }], ["a", { left: "a", right: "a" }],
    ["n", { left: "n", right: "n" }], ["a.sc", { left: "A.sc", right: "A.sc" }]]);
  assert.deepEqual(file.groupOrders, { "left:A": ["A", "Adieresis"] });

  page.window.TLDesktop.invoke = (name) => (name === "save_json_file" ? Promise.reject("The JSON document could not be saved at that location.") : Promise.resolve(null));
  assert.equal(await page.fn.saveGroupsAsJson(), false);
  assert.deepEqual(page.alerts, ["The JSON document could not be saved at that location."]);
  page.state.glyphData = [];
  await page.fn.saveGroupsAsJson();
  assert.equal(page.alerts[1], "Load a font before saving its kerning groups.");
});

test("loading: refusals change nothing", async () => {
  const page = await sansPage();
  const before = page.groups();
  const cases = [
    ["not json", "The selected file is not valid JSON."],
    [JSON.stringify({ format: "Tessolume kerning groups", version: 2, assignments: {} }), "This is not a compatible Tessolume groups file."],
    [JSON.stringify({ format: "Tessolume kerning groups", version: "1", assignments: {} }), "This is not a compatible Tessolume groups file."],
    [JSON.stringify({ format: "Tessolume kerning groups", version: 1, assignments: [] }), "This is not a compatible Tessolume groups file."],
    [JSON.stringify({ format: "Other", version: 1, assignments: {} }), "This is not a compatible Tessolume groups file."],
    [JSON.stringify({ format: "Tessolume kerning groups", version: 1, assignments: { Q: { left: "O" }, B: { right: "H" } } }),
      "The JSON file contains no glyphs from the current font."]
  ];
  for (const [text, alert] of cases) {
    page.alerts.length = 0;
    assert.equal(await page.fn.loadGroupsFromJson(new page.window.File([text], "groups.json")), false);
    assert.deepEqual(page.alerts, [alert], text);
  }
  assert.deepEqual(page.confirms, []);
  // Declined: nothing changes either.
  page.confirmAnswer = false;
  assert.equal(await page.fn.loadGroupsFromJson(groupsFile(page, { assignments: { n: { left: "x", right: "y" } } })), false);
  assert.equal(page.confirms.length, 1);
  assert.deepEqual(page.groups(), before);
});

test("loading: matching glyphs take the file's groups, the others lose theirs; committed and saved", async () => {
  const page = await sansPage();
  const file = groupsFile(page, {
    assignments: { n: { left: "n", right: "m" }, h: { left: "n", right: 3 }, Q: { left: "O", right: "O" } },
    groupOrders: { "left:n": ["Q", "h", "n"], "right:m": "n", "left:x": [] }
  });
  const projectSaves = () => page.calls.filter((c) => c.name === "save_local_project").length;
  const savesBefore = projectSaves();
  assert.equal(await page.fn.loadGroupsFromJson(file), true);
  assert.deepEqual(page.confirms, [["Replace the current LSB and RSB groups with 2 glyph assignments from “groups.json”?\n\n" +
    "Existing kerning pairs may be consolidated using their key glyph values.", "Load groups", "Load JSON groups"]]);
  const groups = Object.fromEntries(page.groups().map(([name, left, right]) => [name, [left, right]]));
  assert.deepEqual([groups.n, groups.h, groups.A, groups.a, groups["a.sc"]], [["n", "m"], ["n", ""], ["", ""], ["", ""], ["", ""]]);
  assert.deepEqual(plain(page.state.groupOrders), { "left:n": ["h", "n"], "left:x": [] });
  assert.equal(page.state.groupMessage, "2 glyph group assignments loaded from JSON");
  // The working copy's Glyphs text holds the loaded groups.
  const text = await page.state.workingCopy.text();
  const block = (name) => text.slice(text.indexOf("glyphname = " + name + ";"), text.indexOf("glyphname = " + name + ";") + 400);
  assert.match(block("h"), /leftKerningGroup = n;/);
  assert.doesNotMatch(block("A"), /KerningGroup/);
  await until(() => projectSaves() > savesBefore, "the project to be saved");
  const saved = page.calls.filter((c) => c.name === "save_local_project").at(-1).args;
  assert.deepEqual([saved.projectId, saved.name], [PROJECT, "Sans.glyphs"]);
  assert.equal(Buffer.from(saved.base64, "base64").toString("utf8"), text);
  assert.ok(debugLines(page).includes("GROUP JSON LOADED · 2 matching glyphs"), debugLines(page).slice(-8).join("\n"));
});

test("the two buttons: Load hands the text over as \"selected JSON file\"; a dismissed dialog is quiet", async () => {
  let answer = null;
  const page = await sansPage({ load_json_file: () => answer });
  page.document.getElementById("load-json-groups").click();
  await new Promise((resolve) => setTimeout(resolve, 50));
  assert.deepEqual([page.alerts, page.confirms], [[], []]);
  answer = JSON.stringify({ format: "Tessolume kerning groups", version: 1, assignments: { n: { left: "n", right: "n" } } });
  page.document.getElementById("load-json-groups").click();
  await until(() => page.confirms.length === 1, "the question");
  assert.match(page.confirms[0][0], /with 1 glyph assignments from “selected JSON file”\?/);
});
