"""The groups JSON file in the real application: AtkinsonHyperlegible's
groups saved through the "Save JSON" dialog (real key presses, the proposed
name kept) and loaded through "Load JSON" into a project of Karla-Roman; the
page asks first, then the matching glyphs carry the file's groups, the
others none, in the project's saved source (glyphsLib)."""

import base64
import hashlib
import json
import os
import shutil
import time
import unittest

from standin import SERVICE, setUpModule, tearDownModule  # noqa: F401 (module fixtures)
from tldriver import DISPLAY, GLYPHS_FIXTURES, AppTest, choose_in_file_dialog
from editor_page import DEBUG_LINES, quiet_font

EDITOR = "tessolume://app/editor.html?desktop_local=1"
ATKINSON = os.path.join(GLYPHS_FIXTURES, "AtkinsonHyperlegible.glyphs")
KARLA = os.path.join(GLYPHS_FIXTURES, "Karla-Roman.glyphs")
NAME = "AtkinsonHyperlegible-kerning-groups.json"


DIALOG_SHOWN = """
var card = document.querySelector('.tl-alert:not([hidden])');
return card ? [card.querySelector('.tl-alert-title').textContent, card.querySelector('.tl-alert-message').textContent,
  card.querySelector('.tl-alert-ok').textContent] : null;"""


class GroupsJsonTest(AppTest):
    start_page = None

    @classmethod
    def prepare_home(cls):
        cls.target = os.path.join(cls.home.path, "Groups")
        os.makedirs(cls.target)

    def ok(self, name, args=None):
        answer = self.s.invoke(name, args or {})
        self.assertEqual(answer[0], "ok", (name, answer))
        return answer[1]

    def debug_lines(self):
        return self.s.execute(DEBUG_LINES) or []

    def open_new_project(self, path):
        s = self.s
        s.navigate("tessolume://app/projects.html")
        with open(path, "rb") as handle:
            saved = self.ok("save_local_project", {"projectId": None, "name": os.path.basename(path),
                                                   "base64": base64.b64encode(handle.read()).decode("ascii"),
                                                   "masterCount": None, "originalSourcePath": None})
        s.execute("window.TLDesktop.invoke('open_local_project', {projectId: arguments[0]}); return true;", saved["id"])
        self.assertTrue(s.wait_for(lambda: s.url() == EDITOR), s.url())
        self.assertTrue(s.wait_for(lambda: any(l.startswith("Editor accepted font: ") for l in self.debug_lines()),
                                   timeout=90), self.debug_lines())
        return saved["id"]

    def test_groups_saved_from_one_project_load_into_another(self):
        s = self.s
        demo = SERVICE.reset()
        s.navigate("tessolume://app/projects.html")
        self.assertTrue(self.ok("sign_in", {"email": demo["email"], "password": demo["password"]})["authenticated"])

        self.open_new_project(ATKINSON)
        s.execute("document.getElementById('save-json-groups').click(); return true;")
        pattern = "^Save JSON$"
        self.assertTrue(s.wait_for(lambda: DISPLAY.visible_windows(pattern), timeout=15), DISPLAY.window_titles())
        # The name field holds the proposed name: put the folder before it.
        DISPLAY.press_in(pattern, "Home")
        DISPLAY.xdotool("type", "--delay", "10", self.target + "/")
        time.sleep(0.3)
        DISPLAY.press_in(pattern, "Return")
        saved = os.path.join(self.target, NAME)
        self.assertTrue(s.wait_for(lambda: os.path.exists(saved) and os.path.getsize(saved) > 0, timeout=15),
                        os.listdir(self.target))
        time.sleep(0.5)
        with open(saved, encoding="utf-8") as handle:
            groups = json.load(handle)
        self.assertEqual(("Tessolume kerning groups", 1, "AtkinsonHyperlegible.glyphs"),
                         (groups["format"], groups["version"], groups["source"]))
        atkinson = quiet_font(ATKINSON)
        expected = {g.name: {"left": g.leftKerningGroup or "", "right": g.rightKerningGroup or ""}
                    for g in atkinson.glyphs if g.leftKerningGroup or g.rightKerningGroup}
        self.assertEqual(expected, groups["assignments"])
        self.assertEqual(list(expected), list(groups["assignments"]), "font order")

        project = self.open_new_project(KARLA)
        s.execute("document.getElementById('load-json-groups').click(); return true;")
        self.assertTrue(choose_in_file_dialog(s, "Load JSON", saved), DISPLAY.window_titles())
        karla = quiet_font(KARLA)
        matching = [g.name for g in karla.glyphs if g.name in expected]
        self.assertTrue(matching)
        self.assertTrue(s.wait_for(lambda: s.execute(DIALOG_SHOWN), timeout=15))
        title, text, label = s.execute(DIALOG_SHOWN)
        self.assertEqual(("Load JSON groups", "Load groups"), (title, label))
        self.assertTrue(text.startswith("Replace the current LSB and RSB groups with %d glyph assignments from "
                                        "“selected JSON file”?" % len(matching)), text)
        s.execute("document.querySelector('.tl-alert:not([hidden]) .tl-alert-ok').click(); return true;")
        line = "GROUP JSON LOADED · %d matching glyphs" % len(matching)
        self.assertTrue(s.wait_for(lambda: line in self.debug_lines(), timeout=30), self.debug_lines()[-8:])

        # The project's saved source carries the loaded groups.
        key = hashlib.sha256(demo["email"].strip().lower().encode("utf-8")).hexdigest()
        source = os.path.join(self.home.path, "data", "Tessolume", "Users", key, "Projects", project, "source.font")

        def source_groups():
            copy = os.path.join(self.home.path, "source-copy.glyphs")
            try:
                shutil.copyfile(source, copy)
                font = quiet_font(copy)
            except Exception:
                return None
            return {g.name: (g.leftKerningGroup or "", g.rightKerningGroup or "") for g in font.glyphs}

        wanted = {g.name: ((expected[g.name]["left"], expected[g.name]["right"]) if g.name in expected else ("", ""))
                  for g in karla.glyphs}
        found = s.wait_for(lambda: source_groups() == wanted, timeout=30, interval=1)
        got = source_groups()
        self.assertTrue(found, (source, os.path.exists(source), got is None or sorted(set(got) ^ set(wanted))[:10],
                                [(n, v, wanted.get(n)) for n, v in (got or {}).items() if wanted.get(n) != v][:10]))


if __name__ == "__main__":
    unittest.main()
