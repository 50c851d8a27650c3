// The editor's Glyphs source reader and group writer, inside the real editor
// runtime, against glyphsLib's reading of the shared fixtures.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const { FIXTURES, openEditor, plain, fixtureText } = require("./harness");

const FIXTURE_NAMES = fs.readdirSync(FIXTURES).filter((name) => name.endsWith(".glyphs")).sort();
const REFERENCE_SCRIPT = path.join(__dirname, "tools", "glyphs_reference.py");

// glyphsLib's reading of Glyphs texts, keyed by file name.
function glyphsLibReading(files) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "tl-glyphs-"));
  try {
    const paths = Object.entries(files).map(([name, text]) => {
      const file = path.join(folder, name);
      fs.writeFileSync(file, text);
      return file;
    });
    return JSON.parse(execFileSync("/usr/bin/python3", [REFERENCE_SCRIPT, ...paths],
      { encoding: "utf8", maxBuffer: 64 << 20 }));
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

function fixtureReading() {
  return JSON.parse(execFileSync("/usr/bin/python3",
    [REFERENCE_SCRIPT, ...FIXTURE_NAMES.map((name) => path.join(FIXTURES, name))],
    { encoding: "utf8", maxBuffer: 64 << 20 }));
}

// The fontMaster blocks of a text with their ids.
function masters(page, text) {
  return plain(page.fn.balancedBlocks(text, "fontMaster =")).map((block) => ({
    id: page.fn.topLevelGlyphsValue(block, "id"), block
  }));
}

function records(page, text) {
  return plain(page.fn.parseGlyphData(text)).map(({ sourceText, ...rest }) => rest);
}

test("the reader agrees with glyphsLib on every fixture", async (t) => {
  const page = await openEditor();
  const reference = fixtureReading();
  assert.equal(FIXTURE_NAMES.length, 6);
  for (const name of FIXTURE_NAMES) {
    await t.test(name, () => {
      const text = fixtureText(name);
      const expected = reference[name];
      const glyphs = records(page, text);
      assert.deepEqual(glyphs.map((g) => g.name), expected.glyphs.map((g) => g.name), "names in file order");
      const privates = new Set();
      glyphs.forEach((glyph, i) => {
        const want = expected.glyphs[i];
        const isPrivate = glyph.name !== ".notdef" && (glyph.name.includes(".") || want.unicodes.length === 0);
        assert.equal(glyph.left, want.left, glyph.name + " left group");
        assert.equal(glyph.right, want.right, glyph.name + " right group");
        if (isPrivate) {
          assert.equal(glyph.unicode, null, glyph.name);
          const cp = glyph.character.codePointAt(0);
          assert.ok(cp >= 0xE000 && cp <= 0xF8FF && !privates.has(cp), glyph.name + " private character");
          privates.add(cp);
        } else {
          assert.equal(glyph.unicode, want.unicodes.length ? want.unicodes[0] : null, glyph.name + " code point");
          assert.equal(glyph.character, want.unicodes.length ? String.fromCodePoint(want.unicodes[0]) : "", glyph.name);
        }
      });
      const found = masters(page, text);
      assert.deepEqual(found.map((m) => m.id), expected.masters.map((m) => m.id));
      for (const [i, master] of found.entries()) {
        const want = expected.masters[i];
        const metrics = plain(page.fn.masterVerticalMetrics(text, master.block));
        assert.deepEqual(metrics, { ascender: want.ascender, descender: want.descender, italicAngle: -want.italicAngle || 0 },
          "metrics of " + master.id);
        const kerning = plain(page.fn.parseKerningEntries(text, master.id));
        assert.deepEqual(kerning.map((e) => [e.left, e.right, e.value]), expected.kerning[master.id] || [],
          "kerning of " + master.id);
        assert.ok(kerning.every((e) => e.source === true));
      }
    });
  }
});

test("a Glyphs 3 list of code points reads as its first, like a Glyphs 2 pair of hex values", async () => {
  const page = await openEditor();
  const older = fixtureText("GlyphsUnitTestSans.glyphs");
  assert.match(older, /\nunicode = "0049,0069";\n/);
  // The newer file lacks the glyph I; it is added where the older file has it.
  const newer = fixtureText("GlyphsUnitTestSans3.glyphs")
    .replace("{\nglyphname = a;\n", "{\nglyphname = I;\nunicode = (73,105);\n},\n{\nglyphname = a;\n");
  const a = records(page, older);
  const b = records(page, newer);
  assert.deepEqual(b, a);
  const glyphI = b.find((g) => g.name === "I");
  assert.equal(glyphI.unicode, 73);
  assert.equal(glyphI.character, "I");
});

// A small source from glyph dictionaries.
function source(glyphs, head = "") {
  return "{\n" + head + "glyphs = (\n" + glyphs.map((g) => "{\n" + g + "}").join(",\n") + "\n);\n}\n";
}

test("numbering of characters, private characters and preview characters", async (t) => {
  const page = await openEditor();
  const cases = [
    {
      name: "notdef, unencoded, small cap and a glyph at U+F0000",
      text: source(["glyphname = .notdef;\n", "glyphname = a;\nunicode = 0061;\n", "glyphname = a.sc;\nunicode = 0061;\n",
        "glyphname = blank;\n", "glyphname = plane15;\nunicode = F0000;\n", "glyphname = uniE000;\nunicode = E000;\n"]),
      expected: [
        [".notdef", "", "", null],
        ["a", "a", "\u{F0001}", 0x61],
        ["a.sc", "\uE001", "\u{F0002}", null],
        ["blank", "\uE002", "\u{F0003}", null],
        ["plane15", "\u{F0000}", "\u{F0004}", 0xF0000],
        ["uniE000", "\uE000", "\u{F0005}", 0xE000]
      ]
    },
    {
      name: "hexadecimal file: 65 is U+0065",
      text: source(["glyphname = A;\nunicode = 0041;\n", "glyphname = Aacute;\nunicode = 00C1;\n", "glyphname = e;\nunicode = 65;\n"]),
      expected: [["A", "A", "\u{F0000}", 0x41], ["Aacute", "Á", "\u{F0001}", 0xC1], ["e", "e", "\u{F0002}", 0x65]]
    },
    {
      name: "decimal file",
      text: source(["glyphname = A;\nunicode = 65;\n", "glyphname = Aacute;\nunicode = 193;\n"]),
      expected: [["A", "A", "\u{F0000}", 65], ["Aacute", "Á", "\u{F0001}", 193]]
    },
    {
      name: "prefixed forms, a two-digit value, a list, a glyph without a name (decimal)",
      text: source(["glyphname = eacute;\nunicode = U+00E9;\n", "glyphname = eacute2;\nunicode = 0xE9;\n",
        "glyphname = bad;\nunicode = E9;\n", "unicode = 66;\n", "glyphname = I;\nunicode = (73,105);\n"]),
      expected: [["eacute", "é", "\u{F0000}", 0xE9], ["eacute2", "é", "\u{F0001}", 0xE9], ["bad", "", "\u{F0002}", null],
        ["I", "I", "\u{F0003}", 73]]
    },
    {
      name: "a list in a hexadecimal file, a quoted pair",
      text: source(["glyphname = I;\nunicode = (0049,0069);\n", "glyphname = quoted;\nunicode = \"0049,0069\";\n"]),
      expected: [["I", "I", "\u{F0000}", 0x49], ["quoted", "I", "\u{F0001}", 0x49]]
    }
  ];
  for (const c of cases) {
    await t.test(c.name, () => {
      assert.deepEqual(records(page, c.text).map((g) => [g.name, g.character, g.previewCharacter, g.unicode]), c.expected);
    });
  }
  await t.test("one value and the file's radix", () => {
    const values = [["U+00e9", 10, 0xE9], ["0x41", 10, 0x41], ["00C1", 10, 0xC1], ["0041", 16, 0x41], ["65", 10, 65],
      ["65", 16, 0x65], ["E9", 16, NaN], ["(73,105)", 10, 73], ["0049,0069", 16, 0x49], ["", 10, NaN], ["x", 10, NaN]];
    for (const [value, radix, expected] of values) {
      assert.deepEqual(page.fn.parseGlyphsUnicodeValue(value, radix), expected, value + " in radix " + radix);
    }
    const ranges = (text) => page.fn.glyphBlockRanges(text);  // handed back to the page as they are
    assert.equal(page.fn.glyphsUnicodeRadix(ranges(source(["glyphname = a;\nunicode = 65;\n", "glyphname = b;\nunicode = 193;\n"]))), 10);
    assert.equal(page.fn.glyphsUnicodeRadix(ranges(source(["glyphname = a;\nunicode = 65;\n", "glyphname = b;\nunicode = 0041;\n"]))), 16);
  });
});

test("scanners: values, depth, blocks and dictionary entries", async (t) => {
  const page = await openEditor();
  const cases = [
    ["glyphsValue", () => page.fn.glyphsValue('a = 1;\n  key = "quoted; \\"x\\" \\\\ \\012";\n', "key"), 'quoted; "x" \\ \\012'],
    ["glyphsValue run", () => page.fn.glyphsValue("x = 1;\n\tkey =  some run ;\n", "key"), "some run"],
    ["glyphsValue missing", () => page.fn.glyphsValue("keys = 1;\nakey = 2;\n", "key"), ""],
    ["format version with a dot", () => page.fn.glyphsFormatVersion("{\n.appVersion = \"3\";\n.formatVersion = 3;\n"), 3],
    ["format version without a dot", () => page.fn.glyphsFormatVersion("{\nformatVersion = 3;\n"), 3],
    ["no format version", () => page.fn.glyphsFormatVersion("{\nx = 1;\n"), 2],
    ["top level only", () => page.fn.topLevelGlyphsValue("a = {\npos = 1;\n};\nb = (\n\"pos = 2;\n\"\n);\npos = 3;", "pos"), "3"],
    ["balanced blocks", () => plain(page.fn.balancedBlocks('x = 1;\nlist = (\n{\na = "}";\n},\n{\nb = (1,{c=2;});\n}\n);\nafter = ({z=1;});', "list =")),
      ['\na = "}";\n', "\nb = (1,{c=2;});\n"]],
    ["no list", () => plain(page.fn.balancedBlocks("list = 1;", "list =")), []],
    ["dictionary entries", () => plain(page.fn.glyphsDictionaryEntries('\n"@MMK_L_a\\"b" = {\nx = -10;\n};\nplain key = "v";\njunk line\n;\nA = 0;\n')),
      [{ key: '@MMK_L_a"b', block: "\nx = -10;\n" }, { key: "plain key", value: "v" }, { key: "A", value: "0" }]]
  ];
  for (const [name, run, expected] of cases) {
    await t.test(name, () => assert.deepEqual(run(), expected));
  }
});

test("kerning of one master", async () => {
  const page = await openEditor();
  const text = "{\nfontMaster = (\n);\nkerningLTR = {\nm1 = {\n\"@MMK_L_A\" = {\n\"@MMK_R_V\" = -40;\nW = 0;\nX = abc;\n};\nT = {\no = 12.5;\n};\n};\nm2 = {\nA = {\nV = -5;\n};\n};\n};\n}\n";
  const pairs = (id) => plain(page.fn.parseKerningEntries(text, id)).map((e) => [e.left, e.right, e.value]);
  assert.deepEqual(pairs("m1"), [["@MMK_L_A", "@MMK_R_V", -40], ["T", "o", 12.5]]);
  assert.deepEqual(pairs("m2"), [["A", "V", -5]]);
  assert.deepEqual(pairs(""), pairs("m1"), "the first master without an id");
  assert.deepEqual(pairs("m3"), [], "a master missing from the kerning has none");
  assert.deepEqual(plain(page.fn.parseKerningEntries("{\nglyphs = (\n);\n}", "m1")), []);
});

test("vertical metrics of both layouts and the kern bar properties", async (t) => {
  const page = await openEditor();
  const style = () => ["--kern-bar-top", "--kern-bar-height", "--kern-baseline-position", "--kern-italic-angle"]
    .map((name) => page.document.documentElement.style.getPropertyValue(name));
  const older = "ascender = 800;\ncapHeight = 700;\ndescender = -200;\nitalicAngle = 12;\nid = m1;\n";
  const defs = "metrics = (\n{\ntype = ascender;\n},\n{\nname = \"Italic Angle\";\n},\n{\ntype = descender;\n}\n);\n";
  const cases = [
    { name: "Glyphs 2", text: "", block: older, metrics: { ascender: 800, descender: -200, italicAngle: -12 },
      style: ["-0.8em", "1em", "80%", "-12deg"] },
    { name: "Glyphs 3", text: defs, block: "metricValues = (\n{\npos = 750;\n},\n{\npos = 10;\n},\n{\nover = -10;\npos = -250;\n}\n);\n",
      metrics: { ascender: 750, descender: -250, italicAngle: -10 }, style: ["-0.75em", "1em", "75%", "-10deg"] },
    { name: "Glyphs 3 without a descender", text: defs, block: "metricValues = (\n{\npos = 700;\n},\n{\n},\n{\nover = -10;\n}\n);\n",
      metrics: { ascender: 700, descender: null, italicAngle: 0 }, style: ["-0.7em", "0.7em", "100%", "0deg"] },
    { name: "nothing", text: "", block: "id = m;\n", metrics: { ascender: null, descender: null, italicAngle: 0 },
      style: ["-0.8em", "1em", "80%", "0deg"] }
  ];
  for (const c of cases) {
    await t.test(c.name, () => {
      const metrics = page.fn.masterVerticalMetrics(c.text, c.block);
      assert.deepEqual(plain(metrics), c.metrics);
      page.fn.applyVerticalMetrics(metrics);
      assert.deepEqual(style(), c.style);
    });
  }
  await t.test("the master selector's metrics", () => {
    const select = page.document.getElementById("master");
    select.add(new page.window.Option("Light", "m1"));
    select.add(new page.window.Option("Bold", "m2"));
    select.value = "m2";
    page.state.masterMetrics = page.window.JSON.parse('{"m1": {"ascender": 700, "descender": -300, "italicAngle": 0},' +
      ' "m2": {"ascender": 900, "descender": -100, "italicAngle": -8}}');
    page.state.upm = 2000;
    page.fn.applyActiveMasterMetrics();
    assert.deepEqual(style(), ["-0.45em", "0.5em", "90%", "-8deg"]);
    select.value = "m1";
    page.fn.applyActiveMasterMetrics();
    assert.deepEqual(style(), ["-0.35em", "0.5em", "70%", "0deg"]);
    page.state.upm = 1000;
  });
  await t.test("missing metrics, an inverted pair and a steep angle", () => {
    page.fn.applyVerticalMetrics(undefined);
    assert.deepEqual(style(), ["-0.8em", "1em", "80%", "0deg"]);
    page.fn.applyVerticalMetrics({ ascender: -100, descender: 100, italicAngle: -70 });
    assert.deepEqual(style(), ["-0.8em", "1em", "80%", "-45deg"]);
  });
});

// Group assignments of a text as the reader gives them.
function groupsOf(page, text) {
  const groups = {};
  for (const glyph of page.fn.parseGlyphData(text)) groups[glyph.name] = { left: glyph.left, right: glyph.right };
  return groups;
}

function changedLines(before, after) {
  const a = before.split("\n");
  const b = after.split("\n");
  assert.equal(a.length, b.length, "one line replaced keeps the line count");
  return a.map((line, i) => [line, b[i]]).filter(([x, y]) => x !== y);
}

test("group writer: own groups give identical bytes, one change one line", async (t) => {
  const page = await openEditor();
  for (const name of FIXTURE_NAMES) {
    await t.test(name, () => {
      const text = fixtureText(name);
      const groups = groupsOf(page, text);
      assert.equal(page.fn.mergeWorkingGroupsIntoGlyphsText(text, groups), text);
    });
  }
  await t.test("a changed group is one line that glyphsLib reads", () => {
    const text = fixtureText("Lexend.glyphs");
    const groups = groupsOf(page, text);
    groups.Aacute = { left: "A", right: "A_acute" };
    const merged = page.fn.mergeWorkingGroupsIntoGlyphsText(text, groups);
    assert.deepEqual(changedLines(text, merged), [["rightKerningGroup = A;", "rightKerningGroup = A_acute;"]]);
    const read = glyphsLibReading({ "Lexend.glyphs": merged })["Lexend.glyphs"];
    assert.equal(read.glyphs.find((g) => g.name === "Aacute").right, "A_acute");
  });
});

test("group writer: the keys a file gets", async (t) => {
  const page = await openEditor();
  const glyph = "glyphname = A;\nlastChange = x;\n";
  const unitTest3 = fixtureText("GlyphsUnitTestSans3.glyphs");
  const cases = [
    { name: "kernLeft and kernRight lines", text: source(["glyphname = A;\nkernLeft = A;\nkernRight = A;\n"]), keys: ["kernLeft", "kernRight"] },
    { name: "neither line, no version", text: source([glyph]), keys: ["leftKerningGroup", "rightKerningGroup"] },
    { name: "kernLeft only", text: source(["glyphname = A;\nkernLeft = A;\n"]), keys: ["kernLeft", "rightKerningGroup"] },
    { name: "version 3 with its dot", text: source([glyph], ".formatVersion = 3;\n"), keys: ["kernLeft", "kernRight"] },
    { name: "the Glyphs 3 fixture without group lines", text: unitTest3.replace(/\nkern(Left|Right) = [^;\n]*;(?=\n)/g, ""),
      keys: ["kernLeft", "kernRight"] }
  ];
  for (const c of cases) {
    await t.test(c.name, () => {
      assert.deepEqual(plain(page.fn.glyphsGroupKeys(c.text)), { left: c.keys[0], right: c.keys[1] });
      const merged = page.fn.mergeWorkingGroupsIntoGlyphsText(c.text, { A: { left: "L1", right: "R1" } });
      const block = page.fn.glyphBlockRanges(merged)[0].text;
      assert.ok(block.startsWith("{\nglyphname = A;\n" + c.keys[0] + " = L1;\n") ||
        block.includes("\n" + c.keys[0] + " = L1;\n"), block.slice(0, 80));
      assert.ok(block.includes("\n" + c.keys[1] + " = R1;\n"), block.slice(0, 80));
    });
  }
  await t.test("the Glyphs 3 fixture without group lines gets its groups back as glyphsLib reads them", () => {
    const stripped = unitTest3.replace(/\nkern(Left|Right) = [^;\n]*;(?=\n)/g, "");
    assert.ok(!/\nkernLeft =/.test(stripped));
    const merged = page.fn.mergeWorkingGroupsIntoGlyphsText(stripped, groupsOf(page, unitTest3));
    assert.equal(merged, unitTest3);
  });
  await t.test("an empty group removes the line; a missing field goes after glyphname", () => {
    const block = "{\nglyphname = A;\nleftKerningGroup = A;\nunicode = 0041;\n}";
    assert.equal(page.fn.setGlyphField(block, "leftKerningGroup", ""), "{\nglyphname = A;\nunicode = 0041;\n}");
    assert.equal(page.fn.setGlyphField(block, "rightKerningGroup", "B"),
      "{\nglyphname = A;\nrightKerningGroup = B;\nleftKerningGroup = A;\nunicode = 0041;\n}");
    assert.equal(page.fn.setGlyphField("{\nunicode = 0041;\n}", "rightKerningGroup", "B"), "{\nunicode = 0041;\n}");
  });
});

test("group names that need quotes round-trip through the reader and glyphsLib", async () => {
  const page = await openEditor();
  const names = ["A B", "x;y", "é", 'say "hi"', "back\\slash", "A-cy", "plain_name.1"];
  const text = fixtureText("GlyphsUnitTestSans.glyphs");
  const groups = groupsOf(page, text);
  const glyphNames = Object.keys(groups);
  names.forEach((name, i) => { groups[glyphNames[i]] = { left: name, right: name + "2" }; });
  const merged = page.fn.mergeWorkingGroupsIntoGlyphsText(text, groups);
  assert.match(merged, /\nleftKerningGroup = "say \\"hi\\"";\n/);
  assert.match(merged, /\nleftKerningGroup = plain_name\.1;\n/);
  const again = groupsOf(page, merged);
  const read = glyphsLibReading({ "groups.glyphs": merged })["groups.glyphs"];
  names.forEach((name, i) => {
    assert.deepEqual(again[glyphNames[i]], { left: name, right: name + "2" }, "the reader: " + name);
    const glyph = read.glyphs.find((g) => g.name === glyphNames[i]);
    assert.deepEqual([glyph.left, glyph.right], [name, name + "2"], "glyphsLib: " + name);
  });
  assert.equal(page.fn.mergeWorkingGroupsIntoGlyphsText(merged, again), merged);
});
