"""Test words and My pairs in the real application, signed in against the
stand-in service: a page-storage mirror moved into the account's
my-pairs.json, the default set applied in Karla-Roman with its line breaks
(the time it takes is printed), and pairs added to My pairs in one project
shown again in another (Rubik)."""

import hashlib
import json
import os
import shutil
import time

from standin import SERVICE, setUpModule, tearDownModule  # noqa: F401 (module fixtures)
import test_font_import as font_import
from tldriver import GLYPHS_FIXTURES, AppTest

EDITOR = "tessolume://app/editor.html?desktop_local=1"
ARTIFACTS = os.path.join(os.path.dirname(__file__), "..", "..", "build", "e2e-artifacts")
MIRROR_KEY = "return 'orlimetMyPairsLibrary:' + (window.TL_VANTORIN_CONFIG.currentUserId || 'local');"
CHOOSE = """
var select = document.getElementById('test-words-select');
select.value = arguments[0];
return select.value;"""
# Applies the chosen set and answers, on the next frame (laid out), the time
# it took and what the preview shows.
APPLY = """
var done = arguments[arguments.length - 1];
var started = performance.now();
document.getElementById('apply-test-words').click();
requestAnimationFrame(function () {
  var grid = document.getElementById('pair-grid');
  grid.getBoundingClientRect();
  done({ms: performance.now() - started, text: grid.textContent, samples: grid.querySelectorAll('.pair').length});
});"""
SAMPLES = """
return Array.from(document.querySelectorAll('#pair-grid .pair')).map(function (p) { return p.textContent; });"""


class TestWordsTest(AppTest):
    open_font = font_import.FontImportTest.open_font
    debug_lines = font_import.FontImportTest.debug_lines

    @classmethod
    def prepare_home(cls):
        cls.fonts = os.path.join(cls.home.path, "Fonts")
        os.makedirs(cls.fonts)
        for name in ["Karla-Roman.glyphs", "Rubik.glyphs"]:
            shutil.copyfile(os.path.join(GLYPHS_FIXTURES, name), os.path.join(cls.fonts, name))

    def sign_in(self):
        demo = SERVICE.reset()
        signed = self.s.invoke("sign_in", {"email": demo["email"], "password": demo["password"]})
        self.assertEqual("ok", signed[0], signed)
        return demo

    def my_pairs_file(self, email):
        key = hashlib.sha256(email.strip().lower().encode("utf-8")).hexdigest()
        return os.path.join(self.home.path, "data", "Tessolume", "Users", key, "Settings", "my-pairs.json")

    def editor_ready(self):
        return self.s.wait_for(lambda: self.s.execute(
            "return typeof window.TL_LOAD_MY_PAIRS === 'function' &&"
            " document.getElementById('test-words-select').options.length > 1;"), timeout=20)

    def test_a_the_mirror_moves_into_the_accounts_file(self):
        s = self.s
        demo = self.sign_in()
        path = self.my_pairs_file(demo["email"])
        if os.path.exists(path):
            os.remove(path)
        s.navigate(EDITOR)
        self.assertTrue(self.editor_ready())
        entries = [{"left": "A", "right": "V", "beforeText": "HHA", "afterText": "VHH", "text": "HHAVHH"},
                   {"left": "T", "right": "o", "beforeText": "T", "afterText": "o", "text": "To", "freeText": True}]
        key = s.execute(MIRROR_KEY)
        self.assertRegex(key, r"^orlimetMyPairsLibrary:\d+$")
        s.execute("localStorage.setItem(arguments[0], arguments[1]);", key, json.dumps(entries))
        self.assertEqual(s.execute(CHOOSE, "My pairs"), "My pairs")
        s.click("#apply-test-words")
        self.assertTrue(s.wait_for(lambda: os.path.exists(path), timeout=10))
        with open(path, encoding="utf-8") as f:
            self.assertEqual(json.load(f), entries)
        self.assertTrue(s.wait_for(lambda: s.execute(SAMPLES) == ["HHAVHH", "To"], timeout=5), s.execute(SAMPLES))
        self.assertEqual(s.execute("return document.getElementById('test-words-select').selectedOptions[0].textContent;"),
                         "My pairs (2)")

    def test_b_default_set_in_karla_and_my_pairs_in_another_project(self):
        s = self.s
        self.sign_in()
        self.open_font(os.path.join(self.fonts, "Karla-Roman.glyphs"), " Karla")
        self.assertTrue(self.editor_ready())
        self.assertEqual(s.execute("return document.getElementById('test-words-select').value;"),
                         "Orvane Tessolume Kern List")
        shown = s.execute_async(APPLY)
        self.assertTrue(shown["text"].startswith("Upper"), shown["text"][:80])
        lines = shown["text"].split("\n")
        self.assertIn("", lines, "a blank line between sections")
        self.assertTrue(any(line.startswith("Lower") for line in lines), lines[:12])
        self.assertGreater(shown["samples"], 500)
        print("\nbenchmark: applying the default test-word set in Karla-Roman (%d samples), rendered: %.0f ms"
              % (shown["samples"], shown["ms"]))
        os.makedirs(ARTIFACTS, exist_ok=True)
        s.screenshot(os.path.join(ARTIFACTS, "test-words-default-set-karla.png"))

        # A set added to My pairs in Karla …
        menu_count = ("var s = document.getElementById('test-words-select');"
                      "var m = /\\((\\d+)\\)$/.exec(s.options[s.options.length - 1].textContent); return m ? +m[1] : 0;")
        before = s.execute(menu_count)
        s.execute(CHOOSE, "Symetric Trios")
        s.execute_async(APPLY)
        trios = list(dict.fromkeys(s.execute(SAMPLES)))
        self.assertGreater(len(trios), 10)
        s.click("#add-current-pairs")
        label = "return document.getElementById('add-current-pairs').textContent;"
        self.assertTrue(s.wait_for(lambda: s.execute(label).endswith("blocks added"), timeout=10), s.execute(label))
        count = int(s.execute(label).split()[0])
        self.assertEqual(count, len(trios))
        self.assertEqual(s.execute("return document.getElementById('test-words-select').selectedOptions[0].textContent;"),
                         "My pairs (%d)" % (before + count))

        # … are the same samples in Rubik.
        self.open_font(os.path.join(self.fonts, "Rubik.glyphs"), " Rubik")
        self.assertTrue(self.editor_ready())
        self.assertTrue(s.wait_for(lambda: s.execute(menu_count) == before + count, timeout=10), s.execute(menu_count))
        s.execute(CHOOSE, "My pairs")
        s.click("#apply-test-words")
        self.assertTrue(s.wait_for(lambda: s.execute(SAMPLES)[before:] == trios, timeout=10),
                        (s.execute(SAMPLES)[:5], trios[:5]))
        s.screenshot(os.path.join(ARTIFACTS, "my-pairs-in-rubik.png"))


if __name__ == "__main__":
    import unittest
    unittest.main()
