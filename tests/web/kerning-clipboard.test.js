// The kerning clipboard text: copying the kerning list's selection and
// pasting it into a master's live records.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { FIXTURES, plain } = require("./harness");
const { payloadOf, editorWith } = require("./desktop-font");

const SANS = fs.readFileSync(path.join(FIXTURES, "GlyphsUnitTestSans.glyphs"));
const HEADER = "Tessolume kerning pairs\\n";

async function sansPage() {
  const page = await editorWith(payloadOf("Sans.glyphs", SANS));
  page.confirms = [];
  page.confirmAnswer = true;
  page.window.confirm = (text) => { page.confirms.push(text); return page.confirmAnswer; };
  page.records = () => plain(page.fn.liveKerningEntries().map((r) => [r.left, r.right, r.value, !!r.exception]));
  page.record = (left, right) => page.records().find((r) => r[0] === left && r[1] === right);
  return page;
}

test("copying the selection: the header, backslash n and compact JSON on one line", async () => {
  const page = await sansPage();
  assert.equal(page.fn.serializedSelectedKerningPairs(), "", "nothing selected");
  // An exception next to a class record.
  page.state.knownKernPairs = [...page.state.knownKernPairs, { left: "a", right: "n" }];
  page.state.exceptions["a\u0000n"] = true;
  page.state.exceptionValues["a\u0000n"] = -7.5;
  page.state.selectedKerningRecords = ["a\u0000n", "@MMK_L_A\u0000@MMK_R_J", "not\u0000a record"];
  assert.equal(page.fn.serializedSelectedKerningPairs(), HEADER +
    '[{"left":"@MMK_L_A","right":"@MMK_R_J","value":-30,"exception":false},{"left":"a","right":"n","value":-7,"exception":true}]');
  assert.equal(page.fn.isTessolumeKerningClipboard(page.fn.serializedSelectedKerningPairs()), true);
});

test("pasting: filtering, rounding, the question about existing pairs", async (t) => {
  const page = await sansPage();
  const clip = (entries) => HEADER + JSON.stringify(entries);

  await t.test("text that is no kerning clipboard text changes nothing", () => {
    const before = page.records();
    for (const text of ["", null, "kerning pairs\\n[]", "Tessolume kerning pairs\\nnot json", HEADER + "{}", HEADER + "[]",
      clip([{ left: "A", right: "V", value: 0 }, { left: "A", right: "V", value: "5" }, { left: "A", value: 5 },
        { left: "A", right: "V", value: null }, "A V 5", { left: "A", right: 3, value: 5 }])]) {
      assert.equal(page.fn.pasteKerningPairs(text), false, JSON.stringify(text));
    }
    assert.deepEqual(page.records(), before);
    assert.deepEqual(page.confirms, []);
  });

  await t.test("new pairs are added, halves rounded up, the ignored entries left out", () => {
    const before = page.records().length;
    const undo = page.state.kerningListUndoStack.length;
    assert.equal(page.fn.pasteKerningPairs(clip([{ left: "h", right: "m", value: 12.5, exception: true },
      { left: "m", right: "h", value: -12.5 }, { left: "n", right: "h", value: 0 }, { left: "h", right: "h" }])), true);
    assert.deepEqual([page.record("h", "m"), page.record("m", "h"), page.record("n", "h"), page.record("h", "h")],
      [["h", "m", 13, false], ["m", "h", -12, false], undefined, undefined]);
    assert.equal(page.records().length, before + 2);
    assert.equal(page.state.kerningListUndoStack.length, undo + 1, "one undo step");
    assert.deepEqual(page.confirms, []);
  });

  await t.test("existing pairs: Cancel keeps their values and drops exceptions, OK overwrites", () => {
    page.state.knownKernPairs = [...page.state.knownKernPairs, { left: "a", right: "n" }];
    page.state.exceptions["a\u0000n"] = true;
    page.state.exceptionValues["a\u0000n"] = -7;
    assert.deepEqual(page.record("a", "n"), ["a", "n", -7, true]);
    const text = clip([{ left: "a", right: "n", value: 40 }, { left: "@MMK_L_A", right: "@MMK_R_J", value: 41 },
      { left: "I", right: "I", value: 42 }]);
    page.confirmAnswer = false;
    assert.equal(page.fn.pasteKerningPairs(text), true);
    assert.deepEqual(page.confirms, ["2 matching kern pairs already exist in this master.\n\nOK: overwrite existing values\nCancel: keep existing values"]);
    assert.deepEqual([page.record("a", "n"), page.record("@MMK_L_A", "@MMK_R_J"), page.record("I", "I")],
      [["a", "n", -7, false], ["@MMK_L_A", "@MMK_R_J", -30, false], ["I", "I", 42, false]]);
    page.confirmAnswer = true;
    assert.equal(page.fn.pasteKerningPairs(clip([{ left: "a", right: "n", value: 40 }])), true);
    assert.equal(page.confirms[1], "1 matching kern pair already exist in this master.\n\nOK: overwrite existing values\nCancel: keep existing values");
    assert.deepEqual(page.record("a", "n"), ["a", "n", 40, false]);
  });

  await t.test("copied from one master, pasted into another", () => {
    const masters = page.masters();
    const select = page.document.getElementById("master");
    page.state.selectedKerningRecords = ["h\u0000m", "m\u0000h"];
    const text = page.fn.serializedSelectedKerningPairs();
    select.value = masters[2][0];
    select.dispatchEvent(new page.window.Event("change", { bubbles: true }));
    assert.equal(page.record("h", "m"), undefined);
    assert.equal(page.fn.pasteKerningPairs(text), true);
    assert.deepEqual([page.record("h", "m"), page.record("m", "h")], [["h", "m", 13, false], ["m", "h", -12, false]]);
  });
});
