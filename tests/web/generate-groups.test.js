// Generate Groups inside the real runtime, on small glyph sets made here
// and a small reference table put in place of the packaged one: templates
// by name, small-cap form and code point, ligatures, stylistic sets, the M
// rules and their stem test on both Glyphs text forms, Greek completeness
// and right-to-left glyphs.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const { IDBFactory } = require("fake-indexeddb");
const { FIXTURES, openEditor, plain, webkitExtras } = require("./harness");

const UPPER = [...range(0x391, 0x3A1), ...range(0x3A3, 0x3A9), 0x386, 0x388, 0x389, 0x38A, 0x38C, 0x38E, 0x38F, 0x3AA, 0x3AB];
const LOWER = [...range(0x3B1, 0x3C9), 0x3AF, 0x3CA, 0x390, 0x3CD, 0x3CB, 0x3B0, 0x3CC, 0x3CE, 0x3AC, 0x3AD, 0x3AE];

function range(first, last) {
  return Array.from({ length: last - first + 1 }, (_, i) => first + i);
}

function row(left, right) {
  return { left, right };
}

const TABLE = {
  format: "Tessolume kerning groups", version: 1, source: "test", exportedAt: "2026-01-01T00:00:00.000Z",
  assignments: {
    A: row("A", "A"), Aacute: row("A", "A"), H: row("H", "H"), N: row("H", "N"), s: row("s", "s"), h: row("l", "n"),
    "a.sc": row("a.sc", "a.sc"), "h.sc": row("h.sc", "h.sc"), Alpha: row("Alpha", "Alpha"), alpha: row("omicron", "alpha"),
    Eta: row("Eta", "Eta"), "en-cy": row("en-cy", "en-cy"), "beh-ar": row("beh", "beh"), "alef.arab": row("alef", "alef"),
    G: row("O", "G"), x: row("", "")
  },
  groupOrders: { "right:A": ["Aacute", "A", "Nope"] },
  unicodeNames: Object.fromEntries([...UPPER.map((c) => [String(c), "Alpha"]), ...LOWER.map((c) => [String(c), "alpha"]),
    ["1488", "A"], ["1576", "A"]])
};

// Outlines: a square-stemmed M and one with slanted outer strokes.
const VERTICAL_M = [[0, 0], [100, 0], [100, 500], [300, 200], [500, 500], [500, 0], [600, 0], [600, 700], [500, 700], [300, 400], [100, 700], [0, 700]];
const SLANTED_M = [[0, 0], [100, 0], [150, 500], [300, 200], [450, 500], [500, 0], [600, 0], [550, 700], [450, 700], [300, 400], [150, 700], [50, 700]];

function outlineText(name, points, format) {
  const nodes = points.map(([x, y]) => (format === 3 ? "(" + x + "," + y + ",l)" : '"' + x + " " + y + ' LINE"')).join(",\n");
  return format === 3
    ? "{\nglyphname = " + name + ";\nlayers = (\n{\nlayerId = m1;\nshapes = (\n{\nclosed = 1;\nnodes = (\n" + nodes + "\n);\n}\n);\nwidth = 600;\n}\n);\n}"
    : "{\nglyphname = " + name + ";\nlayers = (\n{\nlayerId = m1;\npaths = (\n{\nclosed = 1;\nnodes = (\n" + nodes + "\n);\n}\n);\nwidth = 600;\n}\n);\n}";
}

function componentText(name, components, format) {
  const list = components.map((component) => (format === 3
    ? "{\nref = " + component + ";\n}" : "{\nname = " + component + ";\ntransform = \"{1, 0, 0, 1, 10, 0}\";\n}")).join(",\n");
  return "{\nglyphname = " + name + ";\nlayers = (\n{\nlayerId = m1;\n" + (format === 3 ? "shapes" : "components") +
    " = (\n" + list + "\n);\nwidth = 600;\n}\n);\n}";
}

function glyph(name, options = {}) {
  return { name, productionName: name, character: "", previewCharacter: "", unicode: options.unicode === undefined ? null : options.unicode,
    left: options.left || "", right: options.right || "", sourceText: options.sourceText || "" };
}

async function generatorPage(glyphs, table = TABLE) {
  const page = await openEditor({ commands: { save_local_project_state: { ok: true }, publish_local_project_revision: {} },
    setup: (window) => {
      webkitExtras(window);
      window.indexedDB = new IDBFactory();
    } });
  page.state.sourceName = "Test.ufo.zip";
  page.state.glyphData = page.window.JSON.parse(JSON.stringify(glyphs));
  page.fn.rememberImportedGroupAssignments();
  // No pairs seen: no consolidation to confirm.
  page.state.knownKernPairs = [];
  page.window.TL_TEST_TABLE = page.window.JSON.parse(JSON.stringify(table));
  page.scope("autogroupsReference = window.TL_TEST_TABLE");
  page.run = () => {
    page.document.getElementById("generate-groups").click();
    return page.document.getElementById("group-summary").textContent;
  };
  page.groups = () => plain(page.fn.captureGroupAssignments());
  return page;
}

test("templates by name, small-cap form and code point; ligatures; orders; a second run changes nothing", async () => {
  const page = await generatorPage([glyph("A", { unicode: 65 }), glyph("Aacute"), glyph("H"), glyph("s"), glyph("h"),
    glyph("s_h"), glyph("A.smcp"), glyph("H.smcp"), glyph("x"), glyph("hebA", { unicode: 1488 }), glyph("N", { right: "mine" })]);
  const summary = page.run();
  assert.deepEqual(page.groups(), {
    A: row("A", "A"), Aacute: row("A", "A"), H: row("H", "H"), s: row("s", "s"), h: row("l", "n"), s_h: row("s", "n"),
    "A.smcp": row("A.smcp", "A.smcp"), "H.smcp": row("H.smcp", "H.smcp"), x: row("", ""), hebA: row("", ""), N: row("H", "mine")
  }, "A.smcp takes a.sc's template, named after the font's .smcp glyphs; N keeps its own RSB");
  assert.match(summary, /^17 group assignments updated from the reference · /);
  assert.deepEqual(plain(page.state.autoGeneratedGroupKeys).slice(0, 4), ["left\u0000s", "right\u0000n", "left\u0000A", "right\u0000A"]);
  assert.deepEqual(plain(page.state.groupOrders["right:A"]), ["Aacute", "A"]);
  assert.equal(page.document.getElementById("generate-groups").textContent, "Generate Groups");
  assert.equal(page.document.getElementById("generate-groups").disabled, false);

  const before = page.groups();
  assert.match(page.run(), /^0 group assignments updated from the reference · /);
  assert.deepEqual(page.groups(), before);
});

test("a table of another format ends the run and changes nothing", async () => {
  for (const change of [{ format: "other" }, { version: "1" }, { assignments: [] }]) {
    const page = await generatorPage([glyph("A"), glyph("H")], { ...TABLE, ...change });
    page.state.autoGeneratedGroupKeys.push("left\u0000A");
    assert.equal(page.run(), "The kerning group reference has an invalid format", JSON.stringify(change));
    assert.deepEqual(page.groups(), { A: row("", ""), H: row("", "") });
    assert.equal(page.document.getElementById("generate-groups").textContent, "Generate Groups");
  }
});

test("M joins H only with vertical outer stems, on both Glyphs text forms; components answer for their glyph", async () => {
  for (const format of [2, 3]) {
    for (const [points, expected] of [[VERTICAL_M, "H"], [SLANTED_M, "M"]]) {
      const page = await generatorPage([glyph("H"), glyph("M", { unicode: 77, sourceText: outlineText("M", points, format) }),
        glyph("Macute", { sourceText: componentText("Macute", ["M", "acutecomb"], format) }), glyph("acutecomb")]);
      page.run();
      const label = "Glyphs " + format + " " + expected;
      assert.deepEqual(page.groups().M, row(expected, expected), label);
      assert.deepEqual(page.groups().Macute, row(expected, expected), label);
      assert.deepEqual(plain(page.state.groupOrders["left:" + expected]), ["M", "Macute"], label);
      const byName = page.scope("(function () { var m = {}; state.glyphData.forEach(function (g) { m[g.name] = g; }); return m; })()");
      assert.equal(page.fn.glyphHasVerticalOuterStems(page.state.glyphData[2], byName), expected === "H", label + " Macute");
    }
  }
  const page = await generatorPage([glyph("X", { sourceText: componentText("X", ["Y"], 3) }), glyph("Y", { sourceText: componentText("Y", ["X"], 2) })]);
  const byName = page.scope("(function () { var m = {}; state.glyphData.forEach(function (g) { m[g.name] = g; }); return m; })()");
  assert.equal(page.fn.glyphHasVerticalOuterStems(page.state.glyphData[0], byName), false, "a cycle ends");
});

test("Em-cy takes en-cy only with vertical stems, and gives it up without", async () => {
  for (const [points, expected] of [[VERTICAL_M, "en-cy"], [SLANTED_M, ""]]) {
    const page = await generatorPage([glyph("en-cy"), glyph("Em-cy", { left: "en-cy", sourceText: outlineText("Em-cy", points, 3) })]);
    page.run();
    assert.deepEqual(page.groups()["Em-cy"], row(expected, expected));
  }
});

test("Greek gets groups only with the whole basic alphabet of its case", async () => {
  const capitals = (codes) => codes.map((code) => glyph("G" + code.toString(16), { unicode: code }));
  for (const [glyphs, upper, lower] of [
    [capitals(UPPER.slice(1)).concat(capitals(LOWER)), "", "alpha"],
    [capitals(UPPER).concat(capitals(LOWER.slice(0, 35))), "Alpha", ""]
  ]) {
    const page = await generatorPage(glyphs);
    page.run();
    const groups = page.groups();
    assert.equal(groups["G" + UPPER[5].toString(16)].right, upper);
    assert.equal(groups["G" + LOWER[5].toString(16)].right, lower);
    assert.equal(Object.values(groups).filter((g) => g.right === (upper || lower)).length, upper ? 33 : 36);
  }
});

test("stylistic sets key a family of two or more on its set king", async () => {
  const page = await generatorPage([glyph("a.ss01"), glyph("aacute.ss01"), glyph("Ccedilla.ss02"), glyph("b.ss03"),
    glyph("e.ss04", { sourceText: componentText("e.ss04", ["o.ss04"], 2) }), glyph("o.ss04"), glyph("k.SS05")]);
  page.run();
  assert.deepEqual(page.groups(), { "a.ss01": row("a.ss01", "a.ss01"), "aacute.ss01": row("a.ss01", "a.ss01"),
    "Ccedilla.ss02": row("", ""), "b.ss03": row("", ""), "e.ss04": row("o.ss04", "o.ss04"), "o.ss04": row("o.ss04", "o.ss04"),
    "k.SS05": row("", "") });
});

test("right-to-left glyphs never get a group", async () => {
  const names = ["beh-ar", "alef.arab", "alef-hb", "hebr.A"];
  const page = await generatorPage([glyph("A"), ...names.map((name) => glyph(name)), glyph("bet", { unicode: 1576 }),
    glyph("alef", { unicode: 1488 }), glyph("A_alef-hb")]);
  page.run();
  const groups = page.groups();
  for (const name of [...names, "bet", "alef", "A_alef-hb"]) assert.deepEqual(groups[name], row("", ""), name);
  assert.deepEqual(groups.A, row("A", "A"));
});

test("the stem test answers alike for Rubik's M in its Glyphs 2 file and in a Glyphs 3 copy", async () => {
  const source = path.join(FIXTURES, "Rubik.glyphs");
  const copy = path.join(fs.mkdtempSync(path.join(os.tmpdir(), "tl-rubik-")), "Rubik3.glyphs");
  execFileSync("/usr/bin/python3", ["-c", "import sys, glyphsLib\nf = glyphsLib.GSFont(sys.argv[1])\nf.format_version = 3\nf.save(sys.argv[2])",
    source, copy], { stdio: ["ignore", "ignore", "inherit"] });
  const answers = [];
  for (const file of [source, copy]) {
    const page = await generatorPage([]);
    page.window.TL_TEST_TEXT = fs.readFileSync(file, "utf8");
    answers.push(page.scope("(function () { var records = parseGlyphData(window.TL_TEST_TEXT); var m = {};" +
      " records.forEach(function (g) { m[g.name] = g; }); return [m.M, m.H, m.N, m.O, m.Mdotaccent, m.V].map(function (g) {" +
      " return g ? glyphHasVerticalOuterStems(g, m) : null; }); })()"));
  }
  fs.rmSync(path.dirname(copy), { recursive: true, force: true });
  assert.deepEqual(plain(answers[0]), plain(answers[1]));
  assert.equal(answers[0][1], true, "H has vertical outer stems");
  assert.equal(answers[0][3], false, "O has none");
});
