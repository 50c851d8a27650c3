"""The editor session in the real application: a project of Rubik opened
from the project store, the first import seeding the session and saving
state.json, the acknowledged font, an edited Autokern value and master saved
and published, and both coming back when the project is opened again."""

import base64
import hashlib
import json
import os
import time
import unittest

from standin import SERVICE, setUpModule, tearDownModule  # noqa: F401 (module fixtures)
from tldriver import DISPLAY, GLYPHS_FIXTURES, AppTest, Session
from editor_page import DEBUG_LINES

EDITOR = "tessolume://app/editor.html?desktop_local=1"
REGISTRY = "desktop-app/project-registry.php"
RUBIK = os.path.join(GLYPHS_FIXTURES, "Rubik.glyphs")


MASTER_IDS = """
return Array.from(document.getElementById('master').options).map(function (o) { return o.value; });"""

SET_AUTOKERN = """
var input = document.getElementById('autokern-value');
input.value = arguments[0];
input.dispatchEvent(new Event('change', {bubbles: true}));
return true;"""

SET_POSITIVE_ONLY = """
var box = document.getElementById('positive-kern-mode');
box.checked = true;
box.dispatchEvent(new Event('change', {bubbles: true}));
return true;"""

SELECT_MASTER = """
var select = document.getElementById('master');
select.value = arguments[0];
select.dispatchEvent(new Event('change', {bubbles: true}));
return true;"""


class SessionTest(AppTest):
    start_page = None

    def ok(self, name, args=None):
        answer = self.s.invoke(name, args or {})
        self.assertEqual(answer[0], "ok", (name, answer))
        return answer[1]

    def state_path(self, email, project):
        key = hashlib.sha256(email.strip().lower().encode("utf-8")).hexdigest()
        return os.path.join(self.home.path, "data", "Tessolume", "Users", key, "Projects", project, "state.json")

    def read_state(self, path):
        try:
            with open(path, encoding="utf-8") as f:
                return json.load(f)
        except (OSError, ValueError):
            return None

    def debug_lines(self):
        return self.s.execute(DEBUG_LINES) or []

    def open_project(self, project):
        s = self.s
        s.execute("window.TLDesktop.invoke('open_local_project', {projectId: arguments[0]}); return true;", project)
        self.assertTrue(s.wait_for(lambda: s.url() == EDITOR), s.url())
        self.assertTrue(s.wait_for(lambda: any(l.startswith("Editor accepted font: ") for l in self.debug_lines()),
                                   timeout=60), self.debug_lines())

    def test_edits_come_back_when_the_project_is_opened_again(self):
        s = self.s
        demo = SERVICE.reset()
        s.navigate("tessolume://app/projects.html")
        signed = self.ok("sign_in", {"email": demo["email"], "password": demo["password"]})
        self.assertTrue(signed["authenticated"], signed)
        with open(RUBIK, "rb") as f:
            font = f.read()
        saved = self.ok("save_local_project", {"projectId": None, "name": "Rubik.glyphs",
                                               "base64": base64.b64encode(font).decode("ascii"),
                                               "masterCount": None, "originalSourcePath": None})
        project = saved["id"]
        path = self.state_path(demo["email"], project)
        self.assertFalse(os.path.exists(path))

        # First open: the font seeds the session; project and session are
        # saved, then the pending font is acknowledged.
        self.open_project(project)
        self.assertIn("First project import · font kerning and groups will seed local state", self.debug_lines())
        self.assertTrue(s.wait_for(lambda: self.read_state(path) is not None, timeout=30), self.debug_lines())
        self.assertTrue(s.wait_for(lambda: self.ok("take_opened_font") is None, timeout=30))
        first = self.read_state(path)
        self.assertEqual(len(first), 38)
        self.assertTrue(first["pairs"], "the first samples are saved")

        # A new Autokern value, positive-only proposals and the second master.
        masters = s.execute(MASTER_IDS)
        self.assertGreaterEqual(len(masters), 2, masters)
        publishes_before = len(SERVICE.requests(REGISTRY, "POST"))
        s.execute(SET_AUTOKERN, "37")
        s.execute(SET_POSITIVE_ONLY)
        self.assertTrue(s.wait_for(lambda: (self.read_state(path) or {}).get("autokernValue") == 37 and
                                   self.read_state(path).get("positiveKernMode") is True, timeout=30),
                        self.read_state(path))
        s.execute(SELECT_MASTER, masters[1])
        self.assertTrue(s.wait_for(lambda: self.read_state(path).get("masterId") == masters[1], timeout=30),
                        self.read_state(path))
        saved_at = time.monotonic()
        self.assertTrue(s.wait_for(lambda: len(SERVICE.requests(REGISTRY, "POST")) > publishes_before, timeout=15))
        waited = time.monotonic() - saved_at
        self.assertLess(waited, 10, "the revision is published after the state save")
        time.sleep(2)
        self.assertEqual(len(SERVICE.requests(REGISTRY, "POST")), publishes_before + 1, "one publish for the burst")
        samples = self.read_state(path)["pairs"]

        # Opening the project again brings back the options, master and samples.
        s.navigate("tessolume://app/projects.html")
        self.open_project(project)
        self.assertIn("Restored authoritative local project state", self.debug_lines())
        self.assertTrue(s.wait_for(lambda: s.execute("return document.getElementById('master').value") == masters[1],
                                   timeout=30))
        # The Autokern value is measured again from the reference pair once the
        # font is in (the White Area), so the positive-only choice shows the
        # restored options.
        self.assertTrue(s.execute("return document.getElementById('positive-kern-mode').checked"))
        restored = s.execute("return window.TL_LOCAL_PROJECT_STATE_JSON")
        self.assertEqual([(p["left"], p["right"]) for p in json.loads(restored)["pairs"]],
                         [(p["left"], p["right"]) for p in samples])

        # Quit the application, start it again and reopen the project: the
        # options, master and samples come from the project on disk.
        self.restart(demo)
        s = self.s
        self.open_project(project)
        self.assertIn("Restored authoritative local project state", self.debug_lines())
        self.assertTrue(s.wait_for(lambda: s.execute("return document.getElementById('master').value") == masters[1],
                                   timeout=30))
        self.assertTrue(s.execute("return document.getElementById('positive-kern-mode').checked"))
        again = json.loads(s.execute("return window.TL_LOCAL_PROJECT_STATE_JSON"))
        self.assertEqual(again["masterId"], masters[1])
        self.assertEqual([(p["left"], p["right"]) for p in again["pairs"]],
                         [(p["left"], p["right"]) for p in samples])

    def restart(self, demo):
        """Quits the application and starts it again in the same home folder."""
        self.s.close()
        type(self).s = Session(DISPLAY.number, self.home)
        s = self.s
        s.wait_for(lambda: s.url() is not None and s.url() != "about:blank", timeout=30)
        s.navigate("tessolume://app/projects.html")
        account = s.invoke("current_account")
        if not (account[0] == "ok" and isinstance(account[1], dict) and account[1].get("email")):
            self.assertTrue(self.ok("sign_in", {"email": demo["email"], "password": demo["password"]})["authenticated"])

    def test_a_state_that_cannot_be_written_leaves_the_font_pending(self):
        s = self.s
        demo = SERVICE.reset()
        s.navigate("tessolume://app/projects.html")
        self.assertTrue(self.ok("sign_in", {"email": demo["email"], "password": demo["password"]})["authenticated"])
        with open(RUBIK, "rb") as f:
            font = f.read()
        project = self.ok("save_local_project", {"projectId": None, "name": "Rubik.glyphs",
                                                 "base64": base64.b64encode(font).decode("ascii"),
                                                 "masterCount": None, "originalSourcePath": None})["id"]
        path = self.state_path(demo["email"], project)
        os.makedirs(path)
        # A session the page kept before: the hand-over must save it into the project.
        s.execute("localStorage.setItem(arguments[0], arguments[1]); return true;",
                  "orlimetKerningSession:local-project:" + project,
                  json.dumps({"masterKerningIsolationVersion": 1, "pairs": [{"left": "A", "right": "V"}],
                              "values": {}, "autokernValue": 44}))
        self.open_project(project)
        self.assertIn("Migrating existing project state to Application Support", self.debug_lines())
        self.assertTrue(s.wait_for(lambda: any(l.startswith("GROUP PERSISTENCE ERROR · state · ")
                                               for l in self.debug_lines()), timeout=30), self.debug_lines())
        time.sleep(1)
        pending = self.ok("take_opened_font")
        self.assertIsNotNone(pending, "the font stays pending")
        self.assertEqual(pending["localProjectId"], project)
        self.assertTrue(os.path.isdir(path))


if __name__ == "__main__":
    unittest.main()
