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

    def test_ctrl_k_proposes_values_and_ctrl_z_takes_them_back(self):
        s = self.s
        DISPLAY.press_in("^Tessolume$", "ctrl+o")
        self.assertTrue(choose_in_file_dialog(s, "Open Font", self.font, timeout=10))
        self.assertTrue(s.wait_for(lambda: s.url() == EDITOR, timeout=30), s.url())
        measured = s.wait_for(lambda: (self.text("white-area-value") or "").startswith("Value: ")
                              and self.text("white-area-value") not in ("Value: …", "Value: —"), timeout=90)
        white_area = self.text("white-area-value")
        self.assertTrue(measured, (white_area, s.execute(
            "return document.getElementById('white-area-value').title;")))
        margin = white_area[len("Value: "):]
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


if __name__ == "__main__":
    unittest.main()
