"""Local projects in the real application against the stand-in service: the
reconciliation that a password sign-in awaits, saving, the workspace list,
the diagnostics report, opening a project in the editor, the load history
and deletion, all through the page bridge."""

import base64
import hashlib
import json
import os
import unittest
import uuid

from standin import SERVICE, setUpModule, tearDownModule  # noqa: F401 (module fixtures)
from tldriver import GLYPHS_FIXTURES as FIXTURES, AppTest

PROJECTS = "tessolume://app/projects.html"
EDITOR = "tessolume://app/editor.html?desktop_local=1"
REGISTRY = "desktop-app/project-registry.php"
HISTORY = "desktop-app/load-history.php"


class ProjectsTest(AppTest):
    start_page = None

    def projects_folder(self, email):
        key = hashlib.sha256(email.strip().lower().encode("utf-8")).hexdigest()
        return os.path.join(self.home.path, "data", "Tessolume", "Users", key, "Projects")

    def ok(self, name, args=None):
        answer = self.s.invoke(name, args or {})
        self.assertEqual(answer[0], "ok", (name, answer))
        return answer[1]

    def keys(self, name):
        """The key names of the first record a command answers, in the page's order."""
        script = ("var done = arguments[arguments.length - 1];"
                  "window.TLDesktop.invoke(arguments[0], {}).then("
                  "function (v) { done(Object.keys(Array.isArray(v) ? v[0] : v)); },"
                  "function (e) { done(['error', e]); });")
        return self.s.execute_async(script, name)

    def test_a_project_from_sign_in_to_deletion(self):
        s = self.s
        demo = SERVICE.reset()
        s.navigate(PROJECTS)
        self.assertEqual(s.invoke("list_local_projects"),
                         ["error", "Sign in before accessing local projects.", "string"])

        # A project left on this computer before the sign-in.
        waiting = str(uuid.uuid4())
        folder = os.path.join(self.projects_folder(demo["email"]), waiting)
        os.makedirs(folder)
        with open(os.path.join(folder, "project.json"), "w") as f:
            json.dump({"id": waiting, "name": "Waiting.glyphs", "format": "GLYPHS", "size": 2, "updatedAt": 5,
                       "hasUnpublishedChanges": True, "localChangeGeneration": 1}, f)
        with open(os.path.join(folder, "source.font"), "w") as f:
            f.write("{}")

        signed = self.ok("sign_in", {"email": demo["email"], "password": demo["password"]})
        self.assertTrue(signed["authenticated"], signed)
        publishes = [json.loads(r["bodyText"]) for r in SERVICE.requests(REGISTRY, "POST")]
        self.assertEqual([(p["projectId"], p["advance"], p["claimExisting"]) for p in publishes],
                         [(waiting, True, True)])
        self.assertNotIn("phase=post-login", s.app_log())
        with open(os.path.join(folder, "project.json")) as f:
            self.assertEqual(json.load(f)["revision"], 1)

        # Saving a Glyphs source makes a second project.
        with open(os.path.join(FIXTURES, "GlyphsUnitTestSans.glyphs"), "rb") as f:
            font = f.read()
        saved = self.ok("save_local_project", {"projectId": None, "name": "GlyphsUnitTestSans.glyphs",
                                               "base64": base64.b64encode(font).decode("ascii"),
                                               "masterCount": None, "originalSourcePath": None})
        self.assertEqual((saved["format"], saved["size"], saved["revision"], saved["hasUnpublishedChanges"]),
                         ("GLYPHS", len(font), 1, False))
        self.assertEqual(saved["masterCount"], 3)
        # Records reach the page with their keys in their fixed order.
        self.assertEqual(self.keys("list_local_projects"), ["id", "name", "format", "size", "updatedAt", "createdAt", "masterCount",
                                       "originalSourcePath", "revision", "hasUnpublishedChanges",
                                       "localChangeGeneration", "syncConflict", "registrySyncError",
                                       "warningDismissed", "warningDismissedRevision"])
        self.assertIn(saved["id"], SERVICE.requests(HISTORY, "POST")[-1]["bodyText"])

        rows = self.ok("list_account_projects")
        self.assertEqual(sorted(r["id"] for r in rows), sorted([waiting, saved["id"]]))
        self.assertTrue(all(r["loaded"] and r["remoteRevision"] == 1 for r in rows), rows)
        self.assertEqual(self.keys("list_account_projects"), ["id", "name", "format", "size", "updatedAt", "createdAt", "masterCount",
                                         "loaded", "updateAvailable", "syncConflict", "revision", "remoteRevision",
                                         "deleted", "warningDismissed", "warningDismissedRevision"])
        report = self.ok("project_sync_diagnostics")
        self.assertIn("Comparison: 2 matched · 0 local only · 0 remote only · 0 remotely deleted", report)
        self.assertNotIn(demo["email"], report)

        history = self.ok("list_load_history")
        self.assertEqual({h["projectId"] for h in history}, {waiting, saved["id"]})
        self.assertTrue(all(h["projectExists"] for h in history), history)
        self.assertEqual(self.keys("list_load_history"), ["id", "projectId", "name", "format", "masterCount", "loadedAt",
                                            "projectExists"])

        # Opening sends the main window to the editor with the font pending.
        s.execute("window.TLDesktop.invoke('open_local_project', {projectId: arguments[0]}); return true;", saved["id"])
        self.assertTrue(s.wait_for(lambda: s.url() == EDITOR), s.url())
        self.assertTrue(s.wait_for(lambda: s.execute("return !!window.TLDesktop")))
        pending = self.ok("take_opened_font")
        self.assertEqual((pending["localProjectId"], pending["contentSignature"], pending["sourceSize"]),
                         (saved["id"], "glyphs-text", len(font)))

        self.assertIsNone(self.ok("delete_local_project", {"projectId": waiting}))
        self.assertFalse(os.path.exists(folder))
        deleted = [r for r in self.ok("list_account_projects") if r["id"] == waiting]
        self.assertEqual([(r["loaded"], r["deleted"]) for r in deleted], [(False, True)])


if __name__ == "__main__":
    unittest.main()
