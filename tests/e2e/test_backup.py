"""Project backups in the real application against the stand-in service:
export of all projects through the GTK save dialog driven with real key
presses, the file opened by the independent reader of tests/backup with the
service's secret for the account."""

import base64
import hashlib
import json
import os
import shutil
import sys
import time
import zipfile

from standin import SERVICE, setUpModule, tearDownModule  # noqa: F401 (module fixtures)
from tldriver import DISPLAY, GLYPHS_FIXTURES, ROOT, AppTest, Home, Session

sys.path.insert(0, os.path.join(ROOT, "tests", "backup"))
import tlbackup  # noqa: E402

PROJECTS = "tessolume://app/projects.html"
EXPORT_TITLE = "^Export all Tessolume projects$"
IMPORT_TITLE = "^Import Tessolume project backup$"
REWRITTEN = {"hasUnpublishedChanges", "syncConflict", "registrySyncError", "warningDismissed",
             "warningDismissedRevision", "originalSourcePath"}


def projects_folder(home, email):
    key = hashlib.sha256(email.strip().lower().encode("utf-8")).hexdigest()
    return os.path.join(home.path, "data", "Tessolume", "Users", key, "Projects")


def project_files(folder):
    """{project id: {file name: bytes}} of the three project files."""
    found = {}
    for pid in sorted(os.listdir(folder)):
        files = {}
        for name in ("project.json", "source.font", "state.json"):
            path = os.path.join(folder, pid, name)
            if os.path.isfile(path):
                with open(path, "rb") as f:
                    files[name] = f.read()
        found[pid] = files
    return found


class BackupTest(AppTest):
    start_page = None

    def ok(self, name, args=None):
        answer = self.s.invoke(name, args or {})
        self.assertEqual(answer[0], "ok", (name, answer))
        return answer[1]

    def start_command(self, name, session=None):
        """Starts a command whose answer waits for a dialog; poll `answer`."""
        (session or self.s).execute("window.__tlAnswer = null; window.TLDesktop.invoke(arguments[0]).then("
                       "function (v) { window.__tlAnswer = ['ok', v]; },"
                       "function (e) { window.__tlAnswer = ['error', e]; });", name)

    def answer(self, timeout=60, session=None):
        s = session or self.s
        self.assertTrue(s.wait_for(lambda: s.execute("return window.__tlAnswer;"), timeout=timeout))
        return s.execute("return window.__tlAnswer;")

    def choose_in_dialog(self, title, path, session=None, open_dialog=False):
        s = session or self.s
        self.assertTrue(s.wait_for(lambda: DISPLAY.visible_windows(title), timeout=20),
                        "the dialog did not appear: %r" % DISPLAY.window_titles())
        DISPLAY.press_in(title, "ctrl+l" if open_dialog else "ctrl+a")
        DISPLAY.xdotool("type", "--delay", "10", path)
        time.sleep(0.3)
        DISPLAY.press_in(title, "Return")
        self.assertTrue(s.wait_for(lambda: not DISPLAY.visible_windows(title)))

    def sign_in_with_projects(self, names, reset=True):
        demo = SERVICE.reset() if reset else SERVICE.demo()
        shutil.rmtree(projects_folder(self.home, demo["email"]), ignore_errors=True)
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

    def test_a_backup_from_one_data_folder_installs_the_same_projects_in_another(self):
        demo, saved = self.sign_in_with_projects(["GlyphsUnitTestSans.glyphs", "Karla-Roman.glyphs"])
        first = saved[0][0]["id"]
        self.assertIsNone(self.ok("save_local_project_state", {
            "projectId": first, "stateJson": json.dumps({"pairs": [["A", "V", -40]], "sourcePath": "/x"}),
            "masterCount": None}))
        # The projects page publishes unpublished changes whenever it lists the
        # projects again (the export dialog's closing can make it do so); publish
        # them now so the folder read after the export is the one exported.
        self.ok("list_account_projects")
        target = os.path.join(self.home.path, "Moving.tlbackup")
        self.start_command("export_project_backup")
        self.choose_in_dialog(EXPORT_TITLE, target)
        self.assertEqual(self.answer()[0], "ok")
        exported = project_files(projects_folder(self.home, demo["email"]))

        other_home = Home()
        other = Session(DISPLAY.number, other_home)
        try:
            other.navigate(PROJECTS)
            signed = other.invoke("sign_in", {"email": demo["email"], "password": demo["password"]})
            self.assertEqual(signed[0], "ok", signed)
            self.start_command("import_project_backup", session=other)
            self.choose_in_dialog(IMPORT_TITLE, target, session=other, open_dialog=True)
            answer = self.answer(session=other)
            self.assertEqual(answer, ["ok", {"message": "2 projects imported securely.", "projectCount": 2,
                                             "path": target}])
            imported = project_files(projects_folder(other_home, demo["email"]))
        finally:
            other.close()
            other_home.remove()
        self.assertEqual(sorted(imported), sorted(exported))
        for pid, files in exported.items():
            self.assertEqual(imported[pid]["source.font"], files["source.font"])
            if "state.json" in files:
                # The same state, without the machine-local path a backup never carries.
                state = json.loads(files["state.json"])
                state.pop("sourcePath")
                self.assertEqual(json.loads(imported[pid]["state.json"]), state)
            else:
                self.assertNotIn("state.json", imported[pid])
            mine = {k: v for k, v in json.loads(files["project.json"]).items() if k not in REWRITTEN}
            theirs = json.loads(imported[pid]["project.json"])
            self.assertEqual({k: v for k, v in theirs.items() if k not in REWRITTEN}, mine)
            self.assertFalse(theirs["hasUnpublishedChanges"])

    # ---- the account page's backup section ----

    ACCOUNT = "tessolume://app/account.html"
    ALERT = ("var overlay = document.querySelector('.tl-alert');"
             "return overlay && !overlay.hidden ? document.querySelector('.tl-alert-message').textContent : null;")
    BUTTONS = ("return ['[data-export-backup]', '[data-import-backup]'].map(function (css) {"
               "  var b = document.querySelector(css); return [b.textContent, b.disabled]; });")
    MESSAGE = ("var m = document.getElementById('account-message');"
               "return m.hidden ? null : m.textContent;")
    IDLE = [["Export all projects…", False], ["Import project backup…", False]]

    def open_account(self, query=""):
        address = self.ACCOUNT + query + "#backup"
        self.s.navigate(address)
        self.assertTrue(self.s.wait_for(lambda: self.s.url() == address))
        self.assertTrue(self.s.wait_for(lambda: self.s.execute(
            "var s = document.querySelector('[data-section=\"backup\"]'); return !!s && !s.hidden;")))

    def page_alert(self, timeout=60):
        text = self.s.wait_for(lambda: self.s.execute(self.ALERT), timeout=timeout)
        self.assertTrue(text, "no alert on the page")
        self.s.click(".tl-alert-ok")
        self.assertTrue(self.s.wait_for(lambda: self.s.execute(self.ALERT) is None))
        return text

    def wait_idle(self):
        self.assertTrue(self.s.wait_for(lambda: self.s.execute(self.BUTTONS) == self.IDLE, timeout=30),
                        self.s.execute(self.BUTTONS))

    def test_the_account_pages_buttons_export_and_import_through_the_dialogs(self):
        demo, saved = self.sign_in_with_projects(["GlyphsUnitTestSans.glyphs", "GlyphsUnitTestSans3.glyphs"])
        folder = projects_folder(self.home, demo["email"])
        exported = project_files(folder)
        self.open_account()
        target = os.path.join(self.home.path, "From the account page.tlbackup")

        # Dismissed dialogs: nothing said, the buttons as they were, no file.
        for css, title, label in [("[data-export-backup]", EXPORT_TITLE, "Creating encrypted backup…"),
                                  ("[data-import-backup]", IMPORT_TITLE, "Verifying and importing…")]:
            self.s.click(css)
            self.assertTrue(self.s.wait_for(lambda: DISPLAY.visible_windows(title), timeout=30), title)
            self.assertEqual(self.s.execute("var b = document.querySelector(arguments[0]);"
                                            "return [b.textContent, b.disabled];", css), [label, True])
            DISPLAY.press_in(title, "Escape")
            self.assertTrue(self.s.wait_for(lambda: not DISPLAY.visible_windows(title)))
            self.wait_idle()
            time.sleep(0.3)
            self.assertIsNone(self.s.execute(self.ALERT))
            self.assertIsNone(self.s.execute(self.MESSAGE))
        self.assertFalse(os.path.exists(target))

        self.s.click("[data-export-backup]")
        self.choose_in_dialog(EXPORT_TITLE, target)
        self.assertEqual(self.page_alert(), "2 projects exported securely.")
        self.wait_idle()
        record = SERVICE.control("GET", "backup-key?email=" + demo["email"])
        plain, header = tlbackup.read_backup_file(target, base64.b64decode(record["key"]), record["owner"])
        self.assertEqual(header["owner"], record["owner"])

        # The projects gone from this computer come back from the file.
        shutil.rmtree(folder)
        self.s.click("[data-import-backup]")
        self.choose_in_dialog(IMPORT_TITLE, target, open_dialog=True)
        self.assertEqual(self.page_alert(), "2 projects imported securely.")
        self.wait_idle()
        imported = project_files(folder)
        self.assertEqual(sorted(imported), sorted(exported))
        for pid, files in exported.items():
            self.assertEqual(imported[pid]["source.font"], files["source.font"])
        self.assertEqual(sorted(p["id"] for p, _ in saved), sorted(imported))

        # Imported again: both local copies are equal, so both are kept.
        self.s.click("[data-import-backup]")
        self.choose_in_dialog(IMPORT_TITLE, target, open_dialog=True)
        self.assertEqual(self.page_alert(), "0 newer projects imported; 2 equal or newer local projects kept.")
        self.wait_idle()

    def test_an_action_in_the_address_starts_one_backup_command(self):
        self.sign_in_with_projects(["GlyphsUnitTestSans.glyphs"])
        for query, title in [("?action=export", EXPORT_TITLE), ("?action=import", IMPORT_TITLE)]:
            self.open_account(query)
            self.assertTrue(self.s.wait_for(lambda: DISPLAY.visible_windows(title), timeout=30), query)
            DISPLAY.press_in(title, "Escape")
            self.assertTrue(self.s.wait_for(lambda: not DISPLAY.visible_windows(title)))
            self.wait_idle()
            # One command per load: no second dialog follows.
            time.sleep(1.0)
            self.assertEqual(DISPLAY.visible_windows(EXPORT_TITLE) + DISPLAY.visible_windows(IMPORT_TITLE), [])
            self.assertIsNone(self.s.execute(self.ALERT))
        # A plain load starts nothing.
        self.open_account()
        time.sleep(1.0)
        self.assertEqual(DISPLAY.visible_windows(EXPORT_TITLE) + DISPLAY.visible_windows(IMPORT_TITLE), [])
