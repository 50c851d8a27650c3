"""Project backups in the real application against the stand-in service:
export of all projects through the GTK save dialog driven with real key
presses, the file opened by the independent reader of tests/backup with the
service's secret for the account."""

import base64
import os
import sys
import time
import zipfile

from standin import SERVICE, setUpModule, tearDownModule  # noqa: F401 (module fixtures)
from tldriver import DISPLAY, GLYPHS_FIXTURES, ROOT, AppTest

sys.path.insert(0, os.path.join(ROOT, "tests", "backup"))
import tlbackup  # noqa: E402

PROJECTS = "tessolume://app/projects.html"
EXPORT_TITLE = "^Export all Tessolume projects$"


class BackupTest(AppTest):
    start_page = None

    def ok(self, name, args=None):
        answer = self.s.invoke(name, args or {})
        self.assertEqual(answer[0], "ok", (name, answer))
        return answer[1]

    def start_command(self, name):
        """Starts a command whose answer waits for a dialog; poll `answer`."""
        self.s.execute("window.__tlAnswer = null; window.TLDesktop.invoke(arguments[0]).then("
                       "function (v) { window.__tlAnswer = ['ok', v]; },"
                       "function (e) { window.__tlAnswer = ['error', e]; });", name)

    def answer(self, timeout=60):
        self.assertTrue(self.s.wait_for(lambda: self.s.execute("return window.__tlAnswer;"), timeout=timeout))
        return self.s.execute("return window.__tlAnswer;")

    def choose_in_dialog(self, title, path):
        s = self.s
        self.assertTrue(s.wait_for(lambda: DISPLAY.visible_windows(title), timeout=20),
                        "the dialog did not appear: %r" % DISPLAY.window_titles())
        DISPLAY.press_in(title, "ctrl+a")
        DISPLAY.xdotool("type", "--delay", "10", path)
        time.sleep(0.3)
        DISPLAY.press_in(title, "Return")
        self.assertTrue(s.wait_for(lambda: not DISPLAY.visible_windows(title)))

    def sign_in_with_projects(self, names):
        demo = SERVICE.reset()
        self.s.navigate(PROJECTS)
        self.assertTrue(self.ok("sign_in", {"email": demo["email"], "password": demo["password"]})["authenticated"])
        saved = []
        for name in names:
            with open(os.path.join(GLYPHS_FIXTURES, name), "rb") as f:
                font = f.read()
            saved.append((self.ok("save_local_project", {
                "projectId": None, "name": name, "base64": base64.b64encode(font).decode("ascii"),
                "masterCount": None, "originalSourcePath": None}), font))
        return demo, saved

    def test_export_through_the_save_dialog_decrypts_with_the_account_secret(self):
        demo, saved = self.sign_in_with_projects(["GlyphsUnitTestSans.glyphs", "GlyphsUnitTestSans3.glyphs"])
        target = os.path.join(self.home.path, "Exported.tlbackup")
        self.start_command("export_project_backup")
        self.choose_in_dialog(EXPORT_TITLE, target)
        answer = self.answer()
        self.assertEqual(answer, ["ok", {"message": "2 projects exported securely.", "projectCount": 2,
                                         "path": target}])
        record = SERVICE.control("GET", "backup-key?email=" + demo["email"])
        plain, header = tlbackup.read_backup_file(target, base64.b64decode(record["key"]), record["owner"])
        archive = os.path.join(self.home.path, "plain.zip")
        with open(archive, "wb") as f:
            f.write(plain)
        with zipfile.ZipFile(archive) as z:
            names = z.namelist()
            self.assertEqual(names[0], "manifest.json")
            for project, font in saved:
                self.assertEqual(z.read(project["id"] + "/source.font"), font)
        self.assertEqual(header["owner"], record["owner"])
