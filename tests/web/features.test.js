// Feature tags and substitution maps inside the real editor runtime: the
// select, the rule readers, Karla's and Rubik's features.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const { FIXTURES, openEditor, plain, fixtureText } = require("./harness");

test("feature tags fill the select; a selection survives only while its tag exists", async () => {
  const page = await openEditor();
  const f = page.fn;
  const select = page.document.getElementById("font-feature");
  const property = () => page.document.documentElement.style.getPropertyValue("--preview-features");
  f.setFeatureTags(page.window.JSON.parse('["liga", "LIGA", "ss01", "smcp", "ss1", "cv001", "liga", 5]'));
  assert.deepEqual([...select.options].map((o) => [o.value, o.textContent]),
    [["", "Select"], ["LIGA", "LIGA"], ["liga", "liga"], ["smcp", "smcp"], ["ss01", "ss01"]]);
  assert.equal(select.disabled, false);
  assert.equal(property(), "normal");
  f.setSelectedFeature("smcp");
  assert.equal(page.state.selectedFeature, "smcp");
  assert.equal(select.value, "smcp");
  assert.equal(property(), '"smcp" 1');
  f.setFeatureTags(["smcp", "kern"]);
  assert.equal(page.state.selectedFeature, "smcp", "kept while the next font has it");
  f.setFeatureTags(["liga"]);
  assert.equal(page.state.selectedFeature, "");
  assert.equal(select.value, "");
  assert.equal(property(), "normal");
  f.setSelectedFeature("ss01");
  assert.equal(page.state.selectedFeature, "", "a tag the font does not have is not selected");
  f.setFeatureTags([]);
  assert.equal(select.disabled, true);
  assert.deepEqual([...select.options].map((o) => o.textContent), ["Select"]);
});

test("substitution rules", async (t) => {
  const page = await openEditor();
  const f = page.fn;
  const lc = "abcdefghijklmnopqrstuvwxyz".split("");
  const classes = { lc, sc: lc.map((n) => n + ".sc"), sc25: lc.slice(1).map((n) => n + ".sc") };
  const rules = (code, known = classes) => plain(f.addFeatureSubstitutionRules({}, code, page.window.JSON.parse(JSON.stringify(known))));
  const cases = [
    ["ligatures, longest first", "sub f i by f_i;\nsub f f i by f_f_i;\nsub f l' by f_l;",
      { __sequences: [{ from: ["f", "f", "i"], to: "f_f_i" }, { from: ["f", "i"], to: "f_i" }, { from: ["f", "l"], to: "f_l" }] }],
    ["classes of 26 and 26", "sub @lc by @sc;", { __sequences: [], ...Object.fromEntries(lc.map((n) => [n, n + ".sc"])) }],
    ["classes of 26 and 25", "sub @lc by @sc25;", { __sequences: [] }],
    ["an unknown class", "sub @lc by @none;", { __sequences: [] }],
    ["single with a mark", "sub a' by a.alt;", { __sequences: [], a: "a.alt" }],
    ["bracketed lists", "sub [a b]' by [a.alt b.alt];", { __sequences: [], a: "a.alt", b: "b.alt" }],
    ["bracketed lists of different lengths", "sub [a b c] by [a.alt b.alt];", { __sequences: [] }],
    ["a contextual marked list", "sub x [a b]' by [a.alt b.alt];", { __sequences: [], a: "a.alt", b: "b.alt" }],
    ["a bracketed context", "sub [x y] [a @lc]' by [a.alt b.alt];", { __sequences: [] }],
    ["a later rule wins", "sub a by a.one;\nsub a by a.two;", { __sequences: [], a: "a.two" }],
    ["other forms give nothing", "ignore sub a' b;\nsub a b' c by d e;\nlookup x { sub q by r; } x;\nrsub a' b by c;",
      { __sequences: [], q: "r" }]
  ];
  for (const [name, code, expected] of cases) {
    await t.test(name, () => assert.deepEqual(rules(code), expected));
  }
  await t.test("sequences are appended to those the map has, stable by length", () => {
    const map = page.window.JSON.parse('{"__sequences": [{"from": ["a", "b"], "to": "ab"}]}');
    f.addFeatureSubstitutionRules(map, "sub c d by cd;\nsub e f g by efg;", {});
    assert.deepEqual(plain(map.__sequences).map((s) => s.to), ["efg", "ab", "cd"]);
  });
  await t.test("glyph lists", () => {
    assert.deepEqual(plain(f.featureGlyphList(" a' b.sc @lc @none [c] d-e ", { lc: ["x", "y"] })), ["a", "b.sc", "x", "y", "d-e"]);
  });
  await t.test("a Glyphs source: classes, escapes between rules, tags", () => {
    const text = "{\nclasses = (\n{\ncode = \"a b\";\nname = \"@low\";\n},\n{\ncode = \"a.sc b.sc\";\nname = small;\n}\n);\n" +
      "features = (\n{\ncode = \"sub @low by @small;\\012sub f i by fi;\";\ntag = smcp;\n},\n{\ncode = \"sub x by y;\";\nname = smcp;\n}," +
      "\n{\nname = ss1;\ncode = \"sub a by a.ss1;\";\n},\n{\ntag = liga;\n}\n);\nglyphs = (\n{\nglyphname = a;\n}\n);\n}\n";
    assert.deepEqual(plain(f.glyphsFeatureClasses(text)), { low: ["a", "b"], small: ["a.sc", "b.sc"] });
    assert.deepEqual(plain(f.glyphsFeatureTags(text)), ["smcp", "liga"]);
    assert.deepEqual(plain(f.glyphsFeatureSubstitutions(text)), {
      smcp: { __sequences: [{ from: ["f", "i"], to: "fi" }], a: "a.sc", b: "b.sc", x: "y" },
      ss1: { __sequences: [], a: "a.ss1" }
    });
  });
  await t.test("a feature file", () => {
    const fea = "@lc = [a b];\n@sc = [a.sc b.sc];\nfeature smcp {\n  sub @lc by @sc;\n} smcp;\n" +
      "feature liga {\n lookup L { sub f i by fi; } L;\n} liga;\nfeature bad { sub q by r; } bax;\n";
    assert.deepEqual(plain(f.feaFeatureClasses(fea)), { lc: ["a", "b"], sc: ["a.sc", "b.sc"] });
    assert.deepEqual(plain(f.feaFeatureSubstitutions(fea)), {
      smcp: { __sequences: [], a: "a.sc", b: "b.sc" }, liga: { __sequences: [{ from: ["f", "i"], to: "fi" }] }
    });
  });
});

test("Karla: ligatures, tabular figures and values written for the substitutes", async () => {
  const page = await openEditor();
  const f = page.fn;
  const s = page.state;
  const text = fixtureText("Karla-Roman.glyphs");
  s.glyphData = f.parseGlyphData(text);
  f.setFeatureTags(f.glyphsFeatureTags(text));
  s.featureSubstitutions = f.glyphsFeatureSubstitutions(text);
  assert.ok(s.featureTags.includes("liga") && s.featureTags.includes("tnum"));
  assert.deepEqual(plain(s.featureSubstitutions.liga.__sequences).find((q) => q.to === "fi"), { from: ["f", "i"], to: "fi" });
  assert.equal(s.featureSubstitutions.tnum.one, "one.tf");
  assert.equal(f.resolveFeatureKerningToken("1"), "1", "no feature selected");
  f.setSelectedFeature("tnum");
  assert.equal(f.resolveFeatureKerningToken("1"), "one.tf");
  assert.equal(f.resolveFeatureKerningToken("one"), "one.tf");
  assert.equal(f.resolveFeatureKerningToken("A"), "A");
  assert.deepEqual(plain(f.resolveFeatureKerningPair("1", "2")), { left: "one.tf", right: "two.tf" });
  assert.deepEqual(plain(f.writeKerningValue("1", "1", -12)), { left: "one.tf", right: "one.tf" });
  assert.deepEqual(Object.keys(s.values), [f.canonicalKernKey("one.tf", "one.tf")]);
  assert.equal(f.kernValueFor("1", "1"), -12);
  f.setSelectedFeature("");
  assert.equal(f.kernValueFor("1", "1"), 0, "the plain figures keep their own value");
  assert.equal(f.kernValueFor("one.tf", "one.tf"), -12);
});

test("Rubik: the maps of the source and of the feature file glyphsLib writes agree", async () => {
  const page = await openEditor();
  const source = path.join(FIXTURES, "Rubik.glyphs");
  const fea = execFileSync("/usr/bin/python3", [path.join(__dirname, "tools", "ufo_features.py"), source],
    { encoding: "utf8", maxBuffer: 64 << 20 });
  const fromSource = plain(page.fn.glyphsFeatureSubstitutions(fixtureText("Rubik.glyphs")));
  const fromFile = plain(page.fn.feaFeatureSubstitutions(fea));
  const shared = Object.keys(fromSource).filter((tag) => tag in fromFile);
  assert.ok(shared.length >= 10, shared.join(" "));
  for (const tag of shared) assert.deepEqual(fromFile[tag], fromSource[tag], tag);
  assert.ok(Object.keys(fromSource.liga).length > 0 || fromSource.liga.__sequences.length > 0);
});
