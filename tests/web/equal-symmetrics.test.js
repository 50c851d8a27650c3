// The packaged equal-symmetric trios: the file the loader publishes, and the
// generator that makes it.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const { openEditor, plain } = require("./harness");

const ROOT = path.resolve(__dirname, "..", "..");
const FILE = path.join(ROOT, "web", "assets", "equal-symmetrics.json");
const text = fs.readFileSync(FILE, "utf8");
const list = JSON.parse(text);

test("the loader publishes the packaged file whole", async () => {
  const page = await openEditor({ files: { "assets/equal-symmetrics.json": text } });
  assert.deepEqual(JSON.parse(JSON.stringify(page.window.TL_EQUAL_SYMMETRICS_DEFAULTS)), list);
  assert.deepEqual(plain(page.state.equalSymmetricTriples), list.map((e) => ({ glyphs: e.glyphs, enabled: true })));
});

test("802 enabled trios: 732 with equal ends, 70 wraps, none twice", () => {
  assert.equal(list.length, 802);
  for (const entry of list) {
    assert.deepEqual(Object.keys(entry), ["enabled", "glyphs"]);
    assert.equal(entry.enabled, true);
    assert.equal(entry.glyphs.length, 3);
    for (const glyph of entry.glyphs) assert.ok(typeof glyph === "string" && glyph.trim() === glyph && glyph !== "");
  }
  const sameEnds = list.filter((e) => e.glyphs[0] === e.glyphs[2]);
  const wraps = list.filter((e) => e.glyphs[0] !== e.glyphs[2]);
  assert.equal(sameEnds.length, 732);
  assert.equal(wraps.length, 70);
  for (const e of sameEnds) assert.notEqual(e.glyphs[0], e.glyphs[1], e.glyphs.join(" "));
  const openers = new Map([["(", ")"], ["[", "]"], ["{", "}"], ["«", "»"], ["‘", "’"], ["“", "”"], ["‹", "›"]]);
  for (const e of wraps) assert.equal(openers.get(e.glyphs[0]), e.glyphs[2], e.glyphs.join(" "));
  assert.equal(new Set(list.map((e) => JSON.stringify(e.glyphs))).size, 802);
  for (const example of [["A", "V", "A"], ["O", "T", "O"], ["a.sc", "v.sc", "a.sc"], ["(", "A", ")"], ["‘", "A", "’"]]) {
    assert.ok(list.some((e) => JSON.stringify(e.glyphs) === JSON.stringify(example)), example.join(" "));
  }
  const names = new Set(list.flatMap((e) => e.glyphs));
  for (const glyph of ["alpha.sc", "te-cy.sc", "т"]) assert.ok(names.has(glyph), glyph);
});

test("the file is the generator's output, pretty with two spaces", () => {
  const generated = execFileSync("/usr/bin/python3", [path.join(ROOT, "tools", "make_equal_symmetrics.py"), "--stdout"],
    { encoding: "utf8" });
  assert.equal(text, generated);
  assert.equal(text, JSON.stringify(list, null, 2) + "\n");
});
