"""Autokern in the real application with the real engine: Karla-Roman.glyphs
opened with Open Font… (real key presses), the White Area the engine measures,
Ctrl+K proposing values for the shown pairs and Ctrl+Z taking them back."""

import json
import os
import shutil
import unittest

from tldriver import DISPLAY, GLYPHS_FIXTURES, AppTest, choose_in_file_dialog
from tldriver import setUpModule, tearDownModule  # noqa: F401 (module fixtures)

KARLA = os.path.join(GLYPHS_FIXTURES, "Karla-Roman.glyphs")
EDITOR = "tessolume://app/editor.html?desktop_local=1"

# Every autokern.php post the page makes from now on, as {fontId, font, data}.
RECORD_REQUESTS = """
window.__autokernRequests = [];
if (!window.__autokernRecording) {
  window.__autokernRecording = true;
  var inner = window.fetch;
  window.fetch = function (url, init) {
    var body = init && init.body;
    if (String(url) === 'autokern.php' && body && typeof body.get === 'function') {
      window.__autokernRequests.push({fontId: body.has('fontId'), font: body.has('font'),
        master: body.get('master'), data: JSON.parse(body.get('data'))});
    }
    return inner.apply(this, arguments);
  };
}
return true;"""

# The engine's own answer to one request for the shown master.
ENGINE = """
var done = arguments[arguments.length - 1]; var form = new FormData();
form.append('master', arguments[1] === null ? document.getElementById('master').value : arguments[1]);
form.append('data', JSON.stringify(arguments[0]));
fetch('autokern.php', {method: 'POST', body: form}).then(function (r) { return r.json(); })
  .then(function (d) { done(d); }, function (e) { done({error: String(e)}); });"""

GENERATE = """
var fields = arguments[0];
Object.keys(fields).forEach(function (id) { document.getElementById(id).value = fields[id]; });
var mirror = document.getElementById('make-mirror');
if (mirror.checked) mirror.click();
document.getElementById('pair-form').requestSubmit();
return Array.from(document.querySelectorAll('#pair-grid .pair')).map(function (e) { return e.textContent; });"""

SELECT_MASTER = """
var select = document.getElementById('master');
select.value = arguments[0];
select.dispatchEvent(new Event('change', {bubbles: true}));
return true;"""



class AutokernTest(AppTest):
    @classmethod
    def prepare_home(cls):
        fonts = os.path.join(cls.home.path, "Fonts")
        os.makedirs(fonts)
        cls.font = os.path.join(fonts, "Karla-Roman.glyphs")
        shutil.copyfile(KARLA, cls.font)

    def text(self, element_id):
        return self.s.execute("var e = document.getElementById(arguments[0]); return e ? e.textContent : null;",
                              element_id)

    def engine(self, data, master=None):
        answer = self.s.execute_async(ENGINE, data, master)
        self.assertNotIn("error", answer)
        return answer

    def measured(self):
        s = self.s
        done = s.wait_for(lambda: (self.text("white-area-value") or "").startswith("Value: ")
                          and self.text("white-area-value") not in ("Value: …", "Value: —"), timeout=90)
        self.assertTrue(done, (self.text("white-area-value"), s.execute(
            "return document.getElementById('white-area-value').title;")))
        return self.text("white-area-value")[len("Value: "):]

    def open_karla(self):
        """Opens Karla with Open Font… unless the editor already shows it."""
        s = self.s
        if s.url() == EDITOR and "Karla" in (self.text("font-name") or ""):
            return
        DISPLAY.press_in("^Tessolume$", "ctrl+o")
        self.assertTrue(choose_in_file_dialog(s, "Open Font", self.font, timeout=10))
        self.assertTrue(s.wait_for(lambda: s.url() == EDITOR, timeout=30), s.url())

    def run_ctrl_k(self):
        s = self.s
        DISPLAY.press_in("^Tessolume$", "ctrl+k")
        self.assertTrue(s.wait_for(lambda: s.execute("return window.__autokernRequests.length") > 0, timeout=10,
                                   interval=0.02))
        self.assertTrue(s.wait_for(lambda: self.text("apply-kern") == "AUTOKERN" and
                                   self.text("copy-status") != "Calculating autokern…", timeout=120))
        self.assertNotEqual("Autokern error", self.text("copy-status"))

    def test_ctrl_k_proposes_values_and_ctrl_z_takes_them_back(self):
        s = self.s
        self.open_karla()
        margin = self.measured()
        self.assertRegex(margin, r"^-?\d+$")
        self.assertEqual(margin, s.execute("return document.getElementById('autokern-value').value;"))

        # The engine's own measurement of H/H for the shown master.
        engine = s.execute_async(
            "var done = arguments[0]; var form = new FormData();"
            "form.append('master', document.getElementById('master').value);"
            "form.append('data', JSON.stringify({target: 0, positiveOnly: false, measureOnly: true,"
            " pairs: [{left: 'H', right: 'H', kern: 0}]}));"
            "fetch('autokern.php', {method: 'POST', body: form}).then(function (r) { return r.json(); })"
            ".then(function (d) { done(d); }, function (e) { done({error: String(e)}); });")
        self.assertNotIn("error", engine)
        self.assertEqual(str(round(engine["pairs"][0]["margin"])), margin)

        shown = json.loads(s.execute(
            "return JSON.stringify(Array.from(document.querySelectorAll('#pair-grid .pair'))"
            ".map(function (e) { return e.textContent; }));"))
        self.assertTrue(shown, "the preview shows samples")
        before = s.execute("return document.getElementById('pair-grid').innerHTML;")
        DISPLAY.press_in("^Tessolume$", "ctrl+k")
        self.assertTrue(s.wait_for(lambda: self.text("copy-status") == "Calculating autokern…"
                                   or self.text("apply-kern") == "AUTOKERN" and
                                   s.execute("return document.getElementById('pair-grid').innerHTML;") != before,
                                   timeout=10))
        self.assertTrue(s.wait_for(lambda: self.text("apply-kern") == "AUTOKERN" and
                                   self.text("copy-status") != "Calculating autokern…", timeout=120))
        self.assertNotEqual("Autokern error", self.text("copy-status"))
        after = s.execute("return document.getElementById('pair-grid').innerHTML;")
        self.assertNotEqual(before, after, "Autokern changed the shown values")

        s.execute("var grid = document.getElementById('pair-grid'); grid.focus();")
        DISPLAY.press_in("^Tessolume$", "ctrl+z")
        self.assertTrue(s.wait_for(lambda: s.execute(
            "return document.getElementById('pair-grid').innerHTML;") == before, timeout=10),
            "Ctrl+Z restores every value")


    def test_engine_key_the_adjusted_proposal_and_the_second_masters_white_area(self):
        s = self.s
        self.open_karla()
        target = int(self.measured())
        shown = s.execute(GENERATE, {"first": "P", "glyphs": "A", "second": "", "prepend": "HH", "append": "HH"})
        self.assertEqual(shown, ["HHPAHH"])
        s.execute(RECORD_REQUESTS)
        self.run_ctrl_k()
        requests = s.execute("return window.__autokernRequests;")
        self.assertTrue(requests)
        # The White Area's request sent the font; every request of the run
        # names it by the engine's key alone.
        self.assertEqual([(r["fontId"], r["font"]) for r in requests], [(True, False)] * len(requests))

        # P/A is on the built-in list (decrease 20 percent): its adjusted
        # batch at 80 percent of the target, and the engine's proposal there
        # is the value the preview shows.
        with open(os.path.join(self.home.path, "data", "Tessolume", "Settings", "adjust-pairs.json")) as f:
            entry = next(e for e in json.load(f) if (e["left"], e["right"]) == ("P", "A"))
        sign = -1 if entry["direction"] == "decrease" else 1
        adjusted = round(target * (1 + sign * entry["percent"] / 100) * 100) / 100
        batch = [r["data"] for r in requests if any(p["left"] == "P" and p["right"] == "A" for p in r["data"]["pairs"])]
        self.assertEqual([b["target"] for b in batch], [target, adjusted], batch)
        sent = next(p for p in batch[1]["pairs"] if (p["left"], p["right"]) == ("P", "A"))
        proposal = self.engine({"target": adjusted, "positiveOnly": entry["positiveKern"], "measureOnly": False,
                                "pairs": [sent]})["pairs"][0]
        self.assertIsNotNone(proposal["margin"])
        value = s.execute("var e = document.querySelector('#pair-grid .pair[data-pair-left=\"P\"]"
                          "[data-pair-right=\"A\"] .pair-after'); return e ? e.getAttribute('data-kern') : null;")
        self.assertIsNotNone(value)
        self.assertEqual(float(value), float(proposal["kern"]), proposal)

        # The second master measures its own White Area.
        masters = s.execute("return Array.from(document.getElementById('master').options).map(function (o) {"
                            " return o.value; });")
        self.assertGreaterEqual(len(masters), 2, masters)
        s.execute(SELECT_MASTER, masters[1])
        self.assertTrue(s.wait_for(lambda: self.text("white-area-value") == "Value: …" or
                                   self.text("white-area-value") != "Value: %d" % target, timeout=30))
        second = self.measured()
        engine = self.engine({"target": 0, "positiveOnly": False, "measureOnly": True,
                              "pairs": [{"left": "H", "right": "H", "kern": 0}]}, masters[1])
        self.assertEqual(second, str(round(engine["pairs"][0]["margin"])))
        first = self.engine({"target": 0, "positiveOnly": False, "measureOnly": True,
                             "pairs": [{"left": "H", "right": "H", "kern": 0}]}, masters[0])
        self.assertNotEqual(round(first["pairs"][0]["margin"]), round(engine["pairs"][0]["margin"]),
                            "the two masters measure apart")


if __name__ == "__main__":
    unittest.main()
