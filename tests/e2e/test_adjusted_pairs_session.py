"""An older editor session that still carries the adjusted pairs, opened in
the real application while the settings list is empty: the list reaches the
settings file and the editor; once the editor has a list, another older
session changes nothing."""

import base64
import hashlib
import json
import os
import time
import unittest

from standin import SERVICE, setUpModule, tearDownModule  # noqa: F401 (module fixtures)
from tldriver import GLYPHS_FIXTURES, AppTest
from editor_page import DEBUG_LINES

EDITOR = "tessolume://app/editor.html?desktop_local=1"
FONT = os.path.join(GLYPHS_FIXTURES, "GlyphsUnitTestSans.glyphs")


OLDER = [{"left": "A", "right": "V", "direction": "increase", "percent": 12, "positiveKern": False},
         {"left": "L", "right": "T", "direction": "decrease", "percent": 30, "positiveKern": True}]
LATER = [{"left": "T", "right": "o", "direction": "decrease", "percent": 5, "positiveKern": False}]


def settings_file(home):
    return os.path.join(home.path, "data", "Tessolume", "Settings", "adjust-pairs.json")


class OlderSessionTest(AppTest):
    start_page = None

    @classmethod
    def prepare_home(cls):
        os.makedirs(os.path.dirname(settings_file(cls.home)))
        with open(settings_file(cls.home), "w") as f:
            f.write("[]\n")

    def ok(self, name, args=None):
        answer = self.s.invoke(name, args or {})
        self.assertEqual(answer[0], "ok", (name, answer))
        return answer[1]

    def read(self, path):
        try:
            with open(path, encoding="utf-8") as f:
                return json.load(f)
        except (OSError, ValueError):
            return None

    def open_project(self, project):
        s = self.s
        s.navigate("tessolume://app/projects.html")
        s.execute("window.TLDesktop.invoke('open_local_project', {projectId: arguments[0]}); return true;", project)
        self.assertTrue(s.wait_for(lambda: s.url() == EDITOR), s.url())
        self.assertTrue(s.wait_for(lambda: any(l.startswith("Editor accepted font: ")
                                               for l in s.execute(DEBUG_LINES) or []), timeout=60),
                        s.execute(DEBUG_LINES))

    def older_session(self, path, adjustments):
        """The saved session written back as an older document would hold it."""
        self.s.navigate("tessolume://app/projects.html")
        time.sleep(0.5)
        state = self.read(path)
        state["pairAdjustments"] = adjustments
        with open(path, "w", encoding="utf-8") as f:
            json.dump(state, f)

    def test_an_older_session_fills_an_empty_list_only(self):
        s = self.s
        demo = SERVICE.reset()
        s.navigate("tessolume://app/projects.html")
        self.assertTrue(self.ok("sign_in", {"email": demo["email"], "password": demo["password"]})["authenticated"])
        with open(FONT, "rb") as f:
            saved = self.ok("save_local_project", {"projectId": None, "name": os.path.basename(FONT),
                                                   "base64": base64.b64encode(f.read()).decode("ascii"),
                                                   "masterCount": None, "originalSourcePath": None})
        project = saved["id"]
        key = hashlib.sha256(demo["email"].strip().lower().encode("utf-8")).hexdigest()
        path = os.path.join(self.home.path, "data", "Tessolume", "Users", key, "Projects", project, "state.json")
        self.open_project(project)
        self.assertTrue(s.wait_for(lambda: self.read(path) is not None, timeout=30))
        self.assertEqual(s.execute("return window.TL_PAIR_ADJUSTMENTS_DATA"), [])
        self.assertNotIn("pairAdjustments", self.read(path), "new sessions do not carry the list")

        self.older_session(path, OLDER)
        self.open_project(project)
        self.assertTrue(s.wait_for(lambda: self.read(settings_file(self.home)) == OLDER, timeout=15),
                        self.read(settings_file(self.home)))
        self.assertEqual(json.loads(self.ok("get_pair_adjustments")), OLDER)
        # The editor has the list too: its upper/upper view shows both pairs.
        self.assertIsNone(self.ok("show_adjusted_pairs", {"mode": "upper-upper"}))
        self.assertTrue(s.wait_for(lambda: s.execute(
            "return Array.from(document.querySelectorAll('#pair-grid .pair')).map(function (e) {"
            " return e.getAttribute('data-pair-left') + e.getAttribute('data-pair-right'); });") == ["AV", "LT"]))

        # The editor starts with that list now, so another older session is
        # not copied over it.
        self.older_session(path, LATER)
        with open(settings_file(self.home), "rb") as f:
            before = f.read()
        self.open_project(project)
        self.assertEqual(len(s.execute("return window.TL_PAIR_ADJUSTMENTS_DATA")), 2)
        time.sleep(1.5)
        with open(settings_file(self.home), "rb") as f:
            self.assertEqual(f.read(), before)


if __name__ == "__main__":
    unittest.main()
