"""Open Font… in the real application: the GTK open dialog driven with real
key presses, the pending font, window "main" on the editor page, and the
preview font that the real engine makes for it, drawn on a test page under
each glyph's preview character (the screenshot is kept under
build/e2e-artifacts/)."""

import importlib.util
import os
import shutil
import unittest

from tldriver import DISPLAY, GLYPHS_FIXTURES, ROOT, AppTest, choose_in_file_dialog
from tldriver import setUpModule, tearDownModule  # noqa: F401 (module fixtures)

KARLA = os.path.join(GLYPHS_FIXTURES, "Karla-Roman.glyphs")
PAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "font_intake_page.js")
ARTIFACTS = os.path.join(ROOT, "build", "e2e-artifacts")
EDITOR = "tessolume://app/editor.html?desktop_local=1"


def _editor_numbering():
    path = os.path.join(ROOT, "outside", "engine", "tests", "editor_numbering.py")
    spec = importlib.util.spec_from_file_location("editor_numbering", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module.editor_numbering


class OpenFontTest(AppTest):
    @classmethod
    def prepare_home(cls):
        fonts = os.path.join(cls.home.path, "Fonts")
        os.makedirs(fonts)
        cls.font = os.path.join(fonts, "Karla-Roman.glyphs")
        shutil.copyfile(KARLA, cls.font)

    def choose_in_open_dialog(self, path):
        DISPLAY.press_in("^Tessolume$", "ctrl+o")
        self.assertTrue(choose_in_file_dialog(self.s, "Open Font", path, timeout=10),
                        "the Open Font dialog did not appear or stayed")

    def test_open_font_leaves_the_font_pending_and_its_preview_draws_every_glyph(self):
        import glyphsLib

        s = self.s
        self.choose_in_open_dialog(self.font)
        self.assertTrue(s.wait_for(lambda: s.url() == EDITOR, timeout=20), s.url())

        status, payload = s.invoke("take_opened_font")[:2]
        self.assertEqual("ok", status, payload)
        with open(self.font, "rb") as f:
            size = len(f.read())
        self.assertEqual(
            [payload[k] for k in ("name", "inspectionJson", "inspectionEndpoint", "projectStateJson",
                                  "detectedFormat", "contentSignature", "sourcePath", "liveSyncAvailable",
                                  "sourceSize")],
            ["Karla-Roman.glyphs", None, None, None, "glyphs", "glyphs-text", self.font, True, size])
        self.assertEqual(["openGeneration", "localProjectId", "name", "base64", "inspectionJson",
                          "inspectionEndpoint", "projectStateJson", "liveSyncAvailable", "sourcePath",
                          "detectedFormat", "contentSignature", "sourceSize", "sourceSha256"],
                         s.execute_async("var done = arguments[0]; window.TLDesktop.invoke('take_opened_font', {})"
                                         ".then(function (v) { done(Object.keys(v)); });"))
        self.assertEqual(payload, s.invoke("take_opened_font")[1], "the font stays pending until acknowledged")

        gsfont = glyphsLib.GSFont(self.font)
        master = gsfont.masters[0]
        request = {"kind": "glyphs", "base64": payload["base64"], "fileName": payload["name"],
                   "selection": master.id}
        status, preview = s.invoke("run_local_preview", request)[:2]
        self.assertEqual("ok", status, preview)
        self.assertIn("[Tessolume Turbo Preview] generated in ", s.app_log())
        self.assertEqual(["ok", preview], s.invoke("run_local_preview", request)[:2])
        self.assertIn("[Tessolume Turbo Preview] cache hit in ", s.app_log())
        self.assertNotIn("retrying once", s.app_log())

        # Every glyph under its preview character (from U+F0000), as the
        # editor numbers them.
        with open(self.font, encoding="utf-8") as f:
            numbering = _editor_numbering()(f.read())
        cells = sorted([cp, name] for cp, name in numbering.items() if cp >= 0xF0000)
        self.assertEqual(len(cells), len([g for g in gsfont.glyphs if g.name != ".notdef"]))
        with open(PAGE, encoding="utf-8") as f:
            script = f.read()
        drawn = s.execute_async(script, preview, cells, gsfont.upm)
        self.assertNotIn("error", drawn)
        widths = {g.name: g.layers[master.id].width for g in gsfont.glyphs}
        wrong = [(name, widths[name], measured) for (cp, name), measured in zip(cells, drawn["widths"])
                 if abs(widths[name] - measured) > 0.5]
        self.assertEqual([], wrong)

        os.makedirs(ARTIFACTS, exist_ok=True)
        shot = os.path.join(ARTIFACTS, "font-intake-preview.png")
        s.screenshot(shot)
        with open(shot, "rb") as f:
            self.assertEqual(b"\x89PNG\r\n\x1a\n", f.read(8))


if __name__ == "__main__":
    unittest.main()
