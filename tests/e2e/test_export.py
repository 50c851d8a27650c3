"""Export of the working copy in the real application: a project of
Karla-Roman opened in the editor, A/V changed with the value keys, Export…
(Ctrl+Shift+E) and EXPORT through the real engine, the "Export Working Copy"
save dialog driven by key presses; the exported source holds the new value
(glyphsLib) and shows it in the kerning list once opened as a new project.
A font with a corrupt glyph asks first: confirming exports without it,
declining writes nothing."""

import base64
import hashlib
import os
import re
import shutil
import time
import unittest

from standin import SERVICE, setUpModule, tearDownModule  # noqa: F401 (module fixtures)
from tldriver import DISPLAY, GLYPHS_FIXTURES, AppTest
from editor_page import DEBUG_LINES, quiet_font

EDITOR = "tessolume://app/editor.html?desktop_local=1"
DIALOG = "^Export Working Copy$"
KARLA = os.path.join(GLYPHS_FIXTURES, "Karla-Roman.glyphs")
SANS3 = os.path.join(GLYPHS_FIXTURES, "GlyphsUnitTestSans3.glyphs")


# The free-text editor's words become the samples when it is left.
SHOW_WORDS = """
document.getElementById('clear-words').click();
var editor = document.getElementById('pairs-editor');
editor.value = arguments[0];
editor.blur();
document.body.focus();
return document.activeElement === editor;"""

DIALOG_SHOWN = """
var card = document.querySelector('.tl-alert:not([hidden])');
return card ? [card.querySelector('.tl-alert-title').textContent, card.querySelector('.tl-alert-message').textContent,
  card.querySelector('.tl-alert-ok').textContent] : null;"""

KERNING_ROWS = """
return Array.from(document.querySelectorAll('#kerning-list .kerning-row')).map(function (row) { return row.title; });"""


def broken_sans3(path):
    """GlyphsUnitTestSans3 whose "a" uses a glyph that does not exist
    ("adieresis" is made of "a")."""
    with open(SANS3, encoding="utf-8") as handle:
        text = handle.read()
    start = text.index("glyphname = a;")
    layer = text.index("layerId =", text.index("layers = (", start))
    at = text.index("shapes = (\n", layer) + len("shapes = (\n")
    with open(path, "w", encoding="utf-8") as handle:
        handle.write(text[:at] + "{\nref = missingglyph;\n},\n" + text[at:])


class ExportTest(AppTest):
    start_page = None

    @classmethod
    def prepare_home(cls):
        cls.target = os.path.join(cls.home.path, "Exports")
        os.makedirs(cls.target)
        cls.broken = os.path.join(cls.home.path, "Broken.glyphs")
        broken_sans3(cls.broken)

    def ok(self, name, args=None):
        answer = self.s.invoke(name, args or {})
        self.assertEqual(answer[0], "ok", (name, answer))
        return answer[1]

    def debug_lines(self):
        return self.s.execute(DEBUG_LINES) or []

    def sign_in(self):
        demo = SERVICE.reset()
        self.s.navigate("tessolume://app/projects.html")
        self.assertTrue(self.ok("sign_in", {"email": demo["email"], "password": demo["password"]})["authenticated"])

    def open_new_project(self, name, data):
        s = self.s
        s.navigate("tessolume://app/projects.html")
        saved = self.ok("save_local_project", {"projectId": None, "name": name, "base64": base64.b64encode(data).decode("ascii"),
                                               "masterCount": None, "originalSourcePath": None})
        s.execute("window.TLDesktop.invoke('open_local_project', {projectId: arguments[0]}); return true;", saved["id"])
        self.assertTrue(s.wait_for(lambda: s.url() == EDITOR), s.url())
        self.assertTrue(s.wait_for(lambda: any(l.startswith("Editor accepted font: ") for l in self.debug_lines()),
                                   timeout=90), self.debug_lines())
        self.assertTrue(s.wait_for(lambda: s.execute(
            "return !document.getElementById('export-working-copy-control').hidden;"), timeout=30))

    def export_by_menu(self):
        s = self.s
        DISPLAY.press_in("^Tessolume$", "ctrl+shift+e")
        self.assertTrue(s.wait_for(lambda: s.execute(
            "return !document.getElementById('export-working-copy-popover').hidden;"), timeout=10))
        s.execute("document.getElementById('export-working-copy').click(); return true;")

    def save_in_dialog(self, name):
        s = self.s
        self.assertTrue(s.wait_for(lambda: DISPLAY.visible_windows(DIALOG), timeout=120),
                        (DISPLAY.window_titles(), self.debug_lines()[-5:]))
        DISPLAY.press_in(DIALOG, "Home")
        DISPLAY.xdotool("type", "--delay", "10", self.target + "/")
        time.sleep(0.3)
        DISPLAY.press_in(DIALOG, "Return")
        saved = os.path.join(self.target, name)
        self.assertTrue(s.wait_for(lambda: os.path.exists(saved) and os.path.getsize(saved) > 0, timeout=20),
                        os.listdir(self.target))
        time.sleep(0.5)
        return saved

    def test_an_edited_pair_is_exported_and_opens_again_in_a_new_project(self):
        s = self.s
        self.sign_in()
        with open(KARLA, "rb") as handle:
            karla = handle.read()
        self.open_new_project("Karla-Roman.glyphs", karla)
        master = s.execute("return document.getElementById('master').value;")

        self.assertFalse(s.execute(SHOW_WORDS, "AV"))
        DISPLAY.press_in("^Tessolume$", "alt+Right")
        self.assertTrue(s.wait_for(lambda: any(l.startswith("KERN MUTATION · A/V · step=10")
                                               for l in self.debug_lines()), timeout=10), self.debug_lines()[-10:])
        line = [l for l in self.debug_lines() if l.startswith("KERN MUTATION · A/V · step=10")][-1]
        value = int(re.search(r"read-after-render=(-?\d+)", line).group(1))

        self.export_by_menu()
        self.assertEqual("Exporting…", s.execute("return document.getElementById('export-working-copy-label').textContent;"))
        saved = self.save_in_dialog("Karla-Roman-Tessolume.glyphs")
        self.assertTrue(s.wait_for(lambda: s.execute(
            "return document.getElementById('export-working-copy-label').textContent;") == "EXPORT", timeout=10))
        self.assertIn("Local export requested · glyphs", self.debug_lines())

        source, exported = quiet_font(KARLA), quiet_font(saved)
        a, v = exported.glyphs["A"], exported.glyphs["V"]
        left = "@MMK_L_" + a.rightKerningGroup if a.rightKerningGroup else "A"
        right = "@MMK_R_" + v.leftKerningGroup if v.leftKerningGroup else "V"
        self.assertEqual(value, exported.kerning[master][left][right])
        self.assertNotEqual(source.kerning[master].get(left, {}).get(right), value)
        for other in source.masters:
            if other.id != master:
                self.assertEqual(source.kerning.get(other.id), exported.kerning.get(other.id), other.name)

        # The export, opened as a new project, lists the edited value.
        with open(saved, "rb") as handle:
            self.open_new_project("Karla-Roman-Tessolume.glyphs", handle.read())
        self.assertEqual(master, s.execute("return document.getElementById('master').value;"))
        title = "%s  %d  %s" % (left, value, right)
        self.assertTrue(s.wait_for(lambda: title in (s.execute(KERNING_ROWS) or []), timeout=20),
                        [t for t in s.execute(KERNING_ROWS) if t.startswith(left)][:20])

    def test_corrupt_glyphs_are_asked_about(self):
        s = self.s
        self.sign_in()
        with open(self.broken, "rb") as handle:
            self.open_new_project("Broken.glyphs", handle.read())
        question = ("Corrupt glyphs found:\n\n• a\n\nThese dependent glyphs must also be omitted:\n\n• adieresis\n\n"
                    "Generate the export without these glyphs?")

        # Declined: silent, nothing written, EXPORT ready again.
        before = set(os.listdir(self.target))
        self.export_by_menu()
        self.assertTrue(s.wait_for(lambda: s.execute(DIALOG_SHOWN), timeout=120), self.debug_lines()[-5:])
        self.assertEqual(["Corrupt glyphs found", question, "Generate export"], s.execute(DIALOG_SHOWN))
        s.execute("document.querySelector('.tl-alert:not([hidden]) .tl-alert-cancel').click(); return true;")
        self.assertTrue(s.wait_for(lambda: s.execute(
            "return document.getElementById('export-working-copy-label').textContent;") == "EXPORT", timeout=10))
        time.sleep(1)
        self.assertEqual([], DISPLAY.visible_windows(DIALOG))
        self.assertIsNone(s.execute(DIALOG_SHOWN), "no failure is shown")
        self.assertEqual(before, set(os.listdir(self.target)))
        self.assertIn("Local export cancelled after corrupt glyph warning", self.debug_lines())

        # Confirmed: the export leaves out both glyphs.
        self.export_by_menu()
        self.assertTrue(s.wait_for(lambda: s.execute(DIALOG_SHOWN), timeout=120))
        s.execute("document.querySelector('.tl-alert:not([hidden]) .tl-alert-ok').click(); return true;")
        saved = self.save_in_dialog("Broken-Tessolume.glyphs")
        self.assertIn("Export omissions confirmed · a, adieresis", self.debug_lines())
        names = {glyph.name for glyph in quiet_font(saved).glyphs}
        self.assertIn("n", names)
        self.assertFalse({"a", "adieresis"} & names)


if __name__ == "__main__":
    unittest.main()
