"""The projects page in the real application against the stand-in service:
the workspace rows, importing from the Import Font dialog and from a page
drop, opening, deleting, row warnings, the focus refresh, moving the fonts
that older page builds kept in IndexedDB, and the diagnostics dialog. The
in-page dialogs are answered by clicking them; the GTK dialog by key presses."""

import base64
import hashlib
import json
import os
import shutil
import time
import unittest
import uuid

from standin import SERVICE, setUpModule, tearDownModule  # noqa: F401 (module fixtures)
from tldriver import DISPLAY, GLYPHS_FIXTURES as FIXTURES, AppTest, choose_in_file_dialog

PROJECTS = "tessolume://app/projects.html"
LEARNING = "tessolume://app/learning.html"
EDITOR = "tessolume://app/editor.html?desktop_local=1"
REGISTRY = "desktop-app/project-registry.php"
SESSION = "desktop-app/session.php"
KARLA = os.path.join(FIXTURES, "Karla-Roman.glyphs")
SMALL = os.path.join(FIXTURES, "GlyphsUnitTestSans.glyphs")
OTHER_DEVICE = "0b5d7f2e-0000-4000-8000-0000000000aa"

ROWS = """
return Array.from(document.querySelectorAll('#projects-list > article.project')).map(function (a) {
  var block = a.querySelector('.project-name');
  return {
    id: a.getAttribute('data-project-id'),
    name: a.querySelector('.project-name-text').textContent,
    classes: a.className,
    marker: Array.from(block.children).slice(2).map(function (e) {
      return e.classList.contains('warning-menu') ? 'menu' : e.textContent; }),
    meta: a.querySelector('.project-meta').textContent,
    disabled: [a.querySelector('.project-delete').disabled, a.querySelector('.project-open').disabled]
  };
});"""

DIALOG = """
var overlay = document.querySelector('.tl-alert');
return overlay && !overlay.hidden ? document.querySelector('.tl-alert-message').textContent : null;"""

# Records for the page's old database, written from another page of the origin.
PUT_LEGACY = """
var done = arguments[arguments.length - 1];
var records = arguments[0];
var open = indexedDB.open('OrlimetLocal');
open.onupgradeneeded = function () { open.result.createObjectStore('workingFiles'); };
open.onerror = function () { done('open failed'); };
open.onsuccess = function () {
  var db = open.result;
  var tx = db.transaction('workingFiles', 'readwrite');
  records.forEach(function (r) {
    var value = {name: r.name};
    if (r.text !== null) value.blob = new Blob([r.text]);
    if (r.nativeProjectId) value.nativeProjectId = r.nativeProjectId;
    tx.objectStore('workingFiles').put(value, r.key);
  });
  tx.oncomplete = function () { db.close(); done('stored'); };
  tx.onerror = function () { done('write failed'); };
};"""

LEGACY_KEYS = """
var done = arguments[arguments.length - 1];
var open = indexedDB.open('OrlimetLocal');
open.onsuccess = function () {
  var db = open.result;
  var request = db.transaction('workingFiles').objectStore('workingFiles').getAllKeys();
  request.onsuccess = function () { db.close(); done(request.result); };
};"""

DROP = """
var done = arguments[arguments.length - 1];
var bytes = Uint8Array.from(atob(arguments[1]), function (c) { return c.charCodeAt(0); });
var file = new File([bytes], arguments[0]);
var zone = document.getElementById('font-drop-zone');
['dragenter', 'dragover', 'drop'].forEach(function (type) {
  var event = new Event(type, {bubbles: true, cancelable: true});
  Object.defineProperty(event, 'dataTransfer', {value: {files: [file], dropEffect: 'none'}});
  zone.dispatchEvent(event);
});
done(zone.className);"""


class ProjectsPageTest(AppTest):
    start_page = None

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.demo = SERVICE.reset()
        key = hashlib.sha256(cls.demo["email"].strip().lower().encode("utf-8")).hexdigest()
        cls.projects = os.path.join(cls.home.path, "data", "Tessolume", "Users", key, "Projects")
        fonts = os.path.join(cls.home.path, "Fonts")
        os.makedirs(fonts)
        cls.karla = os.path.join(fonts, "Karla-Roman.glyphs")
        shutil.copyfile(KARLA, cls.karla)

    def setUp(self):
        s = self.s
        SERVICE.control("DELETE", "script")
        s.navigate(LEARNING)
        s.execute_async("var done = arguments[0]; var r = indexedDB.deleteDatabase('OrlimetLocal');"
                        "r.onsuccess = r.onerror = r.onblocked = function () { done(true); };")
        if os.path.isdir(self.projects):
            shutil.rmtree(self.projects)
        # Every test starts with an empty registry and a fresh session.
        self.demo = SERVICE.reset()
        signed = s.invoke("sign_in", {"email": self.demo["email"], "password": self.demo["password"]})
        self.assertEqual(signed[0], "ok", signed)
        SERVICE.control("DELETE", "requests")

    # ---- helpers ----

    def open_page(self):
        s = self.s
        s.navigate(PROJECTS)
        self.assertTrue(s.wait_for(lambda: s.url() == PROJECTS))
        self.assertTrue(s.wait_for(lambda: s.execute(
            "var t = document.getElementById('projects-summary').textContent;"
            "return t.indexOf('Current projects: ') === 0 || t.indexOf('Local projects could not be read: ') === 0;"),
            timeout=20), self.summary())

    def summary(self):
        return self.s.execute("return document.getElementById('projects-summary').textContent")

    def rows(self):
        return self.s.execute(ROWS)

    def dialog(self):
        return self.s.execute(DIALOG)

    def wait_dialog(self, timeout=20):
        text = self.s.wait_for(self.dialog, timeout=timeout)
        self.assertTrue(text, "no in-page dialog")
        return text

    def answer(self, confirm=True):
        self.wait_dialog()
        self.s.click(".tl-alert-ok" if confirm else ".tl-alert-cancel")

    def local_project(self, name, revision=1, **fields):
        project = str(uuid.uuid4())
        folder = os.path.join(self.projects, project)
        os.makedirs(folder)
        with open(SMALL, "rb") as f:
            font = f.read()
        with open(os.path.join(folder, "source.font"), "wb") as f:
            f.write(font)
        record = {"id": project, "name": name, "format": "GLYPHS", "size": len(font), "updatedAt": 100,
                  "createdAt": 100, "masterCount": 3, "originalSourcePath": None, "revision": revision,
                  "hasUnpublishedChanges": False, "localChangeGeneration": 1, "syncConflict": False,
                  "registrySyncError": None, "warningDismissed": False, "warningDismissedRevision": 0}
        record.update(fields)
        with open(os.path.join(folder, "project.json"), "w") as f:
            json.dump(record, f, indent=2)
        return project

    def registry(self, project, name, revision=1, deleted=False):
        SERVICE.control("POST", "seed", {"registry": [{
            "email": self.demo["email"], "id": project, "name": name, "format": "GLYPHS", "revision": revision,
            "latestDeviceId": OTHER_DEVICE, "deleted": deleted, "updatedAt": 50, "createdAt": 50}]})

    def local_names(self):
        if not os.path.isdir(self.projects):
            return []
        names = []
        for project in os.listdir(self.projects):
            with open(os.path.join(self.projects, project, "project.json")) as f:
                names.append(json.load(f)["name"])
        return sorted(names)

    def choose_in_import_dialog(self, path):
        self.assertTrue(choose_in_file_dialog(self.s, "Import Font", path),
                        "the Import Font dialog did not appear or stayed")

    # ---- the rows ----

    def test_rows_show_their_state_markers(self):
        remote = str(uuid.uuid4())
        self.registry(remote, "Remote.glyphs")
        gone = str(uuid.uuid4())
        self.registry(gone, "Gone.glyphs", deleted=True)
        newer = self.local_project("Newer.glyphs", updatedAt=300)
        self.registry(newer, "Newer.glyphs", revision=2)
        conflicted = self.local_project("Conflicted.glyphs", hasUnpublishedChanges=True, updatedAt=200)
        self.registry(conflicted, "Conflicted.glyphs", revision=2)
        marked = self.local_project("<img src=x onerror=\"document.title='owned'\">.glyphs", revision=0,
                                    hasUnpublishedChanges=True, updatedAt=150)
        self.open_page()
        rows = {r["id"]: r for r in self.rows()}
        cases = [
            (remote, "Remote", "project is-unloaded", ["UNLOADED"], [True, True]),
            (newer, "Newer", "project has-update", ["Update to latest version", "menu"], [False, False]),
            (conflicted, "Conflicted", "project has-update", ["Version conflict — local work kept", "menu"],
             [False, False]),
            (marked, "<img src=x onerror=\"document.title='owned'\">", "project", [], [False, False]),
        ]
        for project, name, classes, marker, disabled in cases:
            with self.subTest(name=name):
                row = rows[project]
                self.assertEqual((row["name"], row["classes"], row["marker"], row["meta"], row["disabled"]),
                                 (name, classes, marker, "GLYPHS", disabled))
        self.assertNotIn(gone, rows)
        self.assertEqual(len(rows), 4)
        self.assertEqual(self.summary(), "Current projects: 4")
        self.assertEqual(self.s.execute("return document.querySelectorAll('#projects-list img:not(.project-alert-icon)')"
                                        ".length + '|' + document.title"), "0|Tessolume · Projects")

    def test_only_deleted_rows_show_an_empty_workspace(self):
        self.registry(str(uuid.uuid4()), "Gone.glyphs", deleted=True)
        self.open_page()
        self.assertEqual(self.summary(), "Current projects: 0")
        self.assertEqual(self.s.execute("return document.querySelector('#projects-list .no-projects').textContent"),
                         "No local projects yet.")

    def test_a_removed_warning_stays_hidden_until_the_registry_moves_on(self):
        s = self.s
        project = self.local_project("Local.glyphs", syncConflict=True)
        # The registry unreachable: the row is local only, remoteRevision 0.
        SERVICE.control("POST", "script", {"path": REGISTRY, "method": "GET", "status": 503, "body": "down"})
        self.open_page()
        self.assertEqual([(r["id"], r["marker"]) for r in self.rows()],
                         [(project, ["Version conflict — local work kept", "menu"])])
        s.click(".warning-menu-trigger")
        s.click(".warning-menu-item")
        self.assertTrue(s.wait_for(lambda: self.rows()[0]["marker"] == []), self.rows())
        self.assertEqual(self.rows()[0]["classes"], "project")
        with open(os.path.join(self.projects, project, "project.json")) as f:
            stored = json.load(f)
        self.assertEqual((stored["warningDismissed"], stored["warningDismissedRevision"]), (True, 1))

        self.registry(project, "Local.glyphs", revision=1)
        self.open_page()
        self.assertEqual([(r["id"], r["marker"]) for r in self.rows()], [(project, [])])
        self.registry(project, "Local.glyphs", revision=2)
        self.open_page()
        self.assertEqual([(r["id"], r["marker"]) for r in self.rows()],
                         [(project, ["Update to latest version", "menu"])])

    def test_update_to_latest_version_imports_a_backup_through_the_open_dialog(self):
        s = self.s
        project = self.local_project("Moving.glyphs", revision=2)
        folder = os.path.join(self.projects, project)
        with open(os.path.join(folder, "source.font"), "rb") as f:
            newer_font = f.read()
        # The revision-2 copy goes into a backup made by this application.
        target = os.path.join(self.home.path, "Moving.tlbackup")
        self.open_page()
        s.execute("window.__tlAnswer = null; window.TLDesktop.invoke('export_project_backup').then("
                  "function (v) { window.__tlAnswer = ['ok', v]; }, function (e) { window.__tlAnswer = ['error', e]; });")
        title = "^Export all Tessolume projects$"
        self.assertTrue(s.wait_for(lambda: DISPLAY.visible_windows(title), timeout=30))
        DISPLAY.press_in(title, "ctrl+a")
        DISPLAY.xdotool("type", "--delay", "10", target)
        time.sleep(0.3)
        DISPLAY.press_in(title, "Return")
        self.assertTrue(s.wait_for(lambda: s.execute("return window.__tlAnswer;"), timeout=60))
        self.assertEqual(s.execute("return window.__tlAnswer;")[0], "ok", s.execute("return window.__tlAnswer;"))

        # This computer holds an older revision with other bytes; the registry is at 2.
        with open(KARLA, "rb") as f:
            older_font = f.read()
        with open(os.path.join(folder, "source.font"), "wb") as f:
            f.write(older_font)
        with open(os.path.join(folder, "project.json")) as f:
            record = json.load(f)
        record.update(revision=1, size=len(older_font))
        with open(os.path.join(folder, "project.json"), "w") as f:
            json.dump(record, f, indent=2)
        self.registry(project, "Moving.glyphs", revision=2)
        self.open_page()
        self.assertEqual([(r["id"], r["marker"]) for r in self.rows()],
                         [(project, ["Update to latest version", "menu"])])
        enabled = "var b = document.querySelector('.project-update'); return !!b && !b.disabled;"

        # Dismissed: nothing shown, nothing changed, the button usable again.
        s.click(".project-update")
        self.assertTrue(choose_in_file_dialog(s, "Import Tessolume project backup", None))
        self.assertTrue(s.wait_for(lambda: s.execute(enabled)))
        time.sleep(0.3)
        self.assertIsNone(self.dialog())
        with open(os.path.join(folder, "source.font"), "rb") as f:
            self.assertEqual(f.read(), older_font)

        s.click(".project-update")
        self.assertTrue(choose_in_file_dialog(s, "Import Tessolume project backup", target))
        self.assertEqual(self.wait_dialog(timeout=60), "1 projects imported securely.")
        s.click(".tl-alert-ok")
        with open(os.path.join(folder, "source.font"), "rb") as f:
            self.assertEqual(f.read(), newer_font)
        with open(os.path.join(folder, "project.json")) as f:
            # The backup's revision 2, or later once the reconciliation after
            # the import has published it.
            self.assertGreaterEqual(json.load(f)["revision"], 2)
        # The list is shown again: the row is up to date.
        self.assertTrue(s.wait_for(lambda: [(r["id"], r["marker"]) for r in self.rows()] == [(project, [])],
                                   timeout=20), self.rows())

    # ---- adding fonts ----

    def test_upload_imports_the_chosen_font_and_opens_it(self):
        s = self.s
        self.open_page()
        # Dismissing the file dialog, or the confirmation, saves nothing.
        s.click("[data-open-font]")
        self.choose_in_import_dialog(None)
        time.sleep(0.5)
        self.assertIsNone(self.dialog())
        s.click("[data-open-font]")
        self.choose_in_import_dialog(self.karla)
        self.assertEqual(self.wait_dialog(),
                         "Import “Karla-Roman.glyphs” as a new project?\n\nThis operation cannot be undone.")
        self.answer(False)
        time.sleep(0.5)
        self.assertEqual((self.local_names(), SERVICE.requests(REGISTRY, "POST")), ([], []))

        s.click("[data-open-font]")
        self.choose_in_import_dialog(self.karla)
        self.answer(True)
        self.assertTrue(s.wait_for(lambda: s.url() == EDITOR, timeout=30), s.url())
        self.assertEqual(self.local_names(), ["Karla-Roman.glyphs"])
        project = os.listdir(self.projects)[0]
        with open(os.path.join(self.projects, project, "project.json")) as f:
            self.assertEqual(json.load(f)["originalSourcePath"], self.karla)
        self.assertTrue(s.wait_for(lambda: s.execute("return !!window.TLDesktop")))

        # Close Project leads back to the row, and deleting it empties the page.
        DISPLAY.press_in("^Tessolume$", "ctrl+w")
        self.assertTrue(s.wait_for(lambda: s.url() == PROJECTS, timeout=20), s.url())
        self.assertTrue(s.wait_for(lambda: [r["name"] for r in self.rows()] == ["Karla-Roman"], timeout=20),
                        self.summary())
        s.click(".project-delete")
        self.answer(True)
        self.assertTrue(s.wait_for(lambda: self.summary() == "Current projects: 0", timeout=20), self.summary())
        self.assertEqual(s.execute("return document.querySelector('.no-projects').textContent"),
                         "No local projects yet.")
        self.assertEqual(self.local_names(), [])

    def test_a_page_drop_imports_glyphs_sources_only(self):
        s = self.s
        self.open_page()
        with open(SMALL, "rb") as f:
            font = base64.b64encode(f.read()).decode("ascii")
        self.assertEqual(s.execute_async(DROP, "Font.otf", font), "font-drop-zone")
        self.assertEqual(self.wait_dialog(), "Choose a Glyphs or UFO ZIP file.")
        self.answer(True)
        time.sleep(0.5)
        self.assertEqual((self.local_names(), SERVICE.requests(REGISTRY, "POST")), ([], []))
        self.assertEqual(s.execute("return document.getElementById('import-feedback').textContent"), "")

        s.execute_async(DROP, "Dropped Sans.glyphs", font)
        self.assertEqual(self.wait_dialog(),
                         "Import “Dropped Sans.glyphs” as a new project?\n\nThis operation cannot be undone.")
        self.answer(True)
        self.assertTrue(s.wait_for(lambda: s.url() == EDITOR, timeout=30), s.url())
        self.assertEqual(self.local_names(), ["Dropped Sans.glyphs"])
        project = os.listdir(self.projects)[0]
        with open(os.path.join(self.projects, project, "source.font"), "rb") as f:
            self.assertEqual(base64.b64encode(f.read()).decode("ascii"), font)

    # ---- open and delete ----

    def test_open_project_moves_to_the_editor(self):
        s = self.s
        project = self.local_project("Sans.glyphs")
        self.open_page()
        s.click('article[data-project-id="%s"] .project-open' % project)
        self.assertTrue(s.wait_for(lambda: s.url() == EDITOR, timeout=20), s.url())
        self.assertTrue(s.wait_for(lambda: s.execute("return !!window.TLDesktop")))

    def test_delete_removes_the_row_and_a_refusal_keeps_it(self):
        s = self.s
        kept = self.local_project("Kept.glyphs")
        doomed = self.local_project("Doomed.glyphs")
        self.open_page()
        s.click('article[data-project-id="%s"] .project-delete' % doomed)
        self.assertEqual(self.wait_dialog(), "Delete the project “Doomed”?\n\nThe project will disappear from the "
                                             "active project list. Its record remains available in Load history.")
        self.answer(True)
        self.assertTrue(s.wait_for(lambda: [r["id"] for r in self.rows()] == [kept]), self.rows())
        self.assertEqual([json.loads(r["bodyText"]) for r in SERVICE.requests(REGISTRY, "DELETE")],
                         [{"projectId": doomed}])
        self.assertEqual(self.local_names(), ["Kept.glyphs"])

        SERVICE.control("POST", "script", {"path": REGISTRY, "method": "DELETE", "status": 500,
                                           "body": "<html>failure</html>"})
        button = 'article[data-project-id="%s"] .project-delete' % kept
        s.click(button)
        self.answer(True)
        self.assertEqual(self.wait_dialog(), "The project could not be removed from the active list.")
        self.assertFalse(s.execute("return document.querySelector(arguments[0]).disabled", button))
        self.assertEqual(self.local_names(), ["Kept.glyphs"])

        # Once the only project is gone, the page says so.
        self.answer(True)
        s.click(button)
        self.answer(True)
        self.assertTrue(s.wait_for(lambda: self.summary() == "Current projects: 0"), self.summary())
        self.assertEqual(s.execute("return document.querySelector('.no-projects').textContent"),
                         "No local projects yet.")

    # ---- the focus refresh ----

    def test_focus_refreshes_once_per_interval(self):
        s = self.s
        self.open_page()
        SERVICE.control("DELETE", "requests")
        s.execute("window.dispatchEvent(new Event('focus'));")
        time.sleep(1.0)
        s.execute("window.dispatchEvent(new Event('focus'));")
        time.sleep(1.0)
        self.assertEqual(len(SERVICE.requests(SESSION)), 1)
        s.execute("window.dispatchEvent(new Event('focus'));")
        self.assertTrue(s.wait_for(lambda: len(SERVICE.requests(SESSION)) == 2, timeout=10))

    # ---- fonts kept by older page builds ----

    def put_legacy(self, records):
        self.s.navigate(LEARNING)
        self.assertEqual(self.s.execute_async(PUT_LEGACY, records), "stored")

    def test_older_records_become_projects_once_each(self):
        s = self.s
        with open(SMALL, encoding="utf-8") as f:
            text = f.read()
        self.put_legacy([
            {"key": "project:0:1", "name": "Linked.glyphs", "text": text, "nativeProjectId": str(uuid.uuid4())},
            {"key": "project:0:2", "name": "Good.glyphs", "text": text},
            {"key": "project:0:3", "name": "Refused.glyphs", "text": text},
            {"key": "project:0:4", "name": "Nameless.glyphs", "text": None},
        ])
        # The registry takes the first publish and refuses the next one.
        SERVICE.control("POST", "script", {"path": REGISTRY, "method": "POST"})
        SERVICE.control("POST", "script", {"path": REGISTRY, "method": "POST", "status": 400,
                                           "json": {"error": "The project could not be registered.",
                                                    "code": "invalid_request"}})
        self.open_page()
        self.assertEqual(self.summary(),
                         "Local projects could not be read: The project could not be registered.")
        self.assertEqual(self.local_names(), ["Good.glyphs"])
        self.assertEqual(s.execute_async(LEGACY_KEYS), ["project:0:3", "project:0:4"])

        s.execute("window.dispatchEvent(new Event('focus'));")
        self.assertTrue(s.wait_for(lambda: self.summary() == "Current projects: 2", timeout=20), self.summary())
        self.assertEqual(self.local_names(), ["Good.glyphs", "Refused.glyphs"])
        self.assertEqual(sorted(r["name"] for r in self.rows()), ["Good", "Refused"])
        self.assertEqual(s.execute_async(LEGACY_KEYS), ["project:0:4"])

    def test_a_focus_during_the_move_imports_nothing_twice(self):
        s = self.s
        with open(SMALL, encoding="utf-8") as f:
            text = f.read()
        self.put_legacy([{"key": "project:0:a", "name": "First.glyphs", "text": text},
                         {"key": "project:0:b", "name": "Second.glyphs", "text": text}])
        SERVICE.control("POST", "script", {"path": REGISTRY, "method": "POST", "delay": 2})
        s.navigate(PROJECTS)
        self.assertTrue(s.wait_for(lambda: s.url() == PROJECTS))
        time.sleep(0.8)
        s.execute("window.dispatchEvent(new Event('focus'));")
        self.assertTrue(s.wait_for(lambda: self.summary() == "Current projects: 2", timeout=20), self.summary())
        time.sleep(1.5)
        self.assertEqual(self.local_names(), ["First.glyphs", "Second.glyphs"])
        self.assertEqual(len(SERVICE.requests(REGISTRY, "POST")), 2)
        self.assertEqual(s.execute_async(LEGACY_KEYS), [])

    # ---- diagnostics ----

    def test_the_diagnostics_dialog(self):
        s = self.s
        self.local_project("Sans.glyphs")
        self.open_page()
        s.click("[data-projects-user-trigger]")
        s.click("[data-project-sync-diagnostics]")
        output = "return document.querySelector('[data-project-sync-output]').textContent"
        self.assertTrue(s.wait_for(lambda: s.execute(output).startswith("Tessolume project synchronization"),
                                   timeout=20), s.execute(output))
        self.assertIn("Comparison: 1 matched · 0 local only · 0 remote only · 0 remotely deleted", s.execute(output))
        self.assertNotIn(self.demo["email"], s.execute(output))

        SERVICE.control("POST", "script", {"path": REGISTRY, "method": "GET", "status": 200,
                                           "json": {"projects": []}, "cutShort": 5})
        s.click("[data-project-sync-refresh]")
        self.assertTrue(s.wait_for(lambda: s.execute(output).startswith("Diagnostics could not run: "), timeout=20),
                        s.execute(output))
        self.assertTrue(s.execute(output).startswith(
            "Diagnostics could not run: Registry response could not be read: "), s.execute(output))
        self.assertFalse(s.execute("return document.querySelector('[data-project-sync-refresh]').disabled"))
        s.click("[data-project-sync-close]")
        self.assertTrue(s.execute("return document.querySelector('[data-project-sync-dialog]').hidden"))


class DropBenchmark(AppTest):
    """Signed out, so the save that follows the measured step answers at once
    without keeping anything."""

    start_page = None

    def test_benchmark_a_110_mib_drop(self):
        s = self.s
        s.navigate(PROJECTS)
        self.assertTrue(s.wait_for(lambda: s.execute(
            "return document.getElementById('projects-summary').textContent !== 'Loading local projects…'")))
        figures = s.execute_async("""
            var done = arguments[0];
            var size = 110 * 1024 * 1024;
            var bytes = new Uint8Array(size);
            for (var i = 0; i < size; i += 4096) bytes[i] = i & 255;
            var file = new File([bytes], 'Large.glyphs');
            var feedback = document.getElementById('import-feedback');
            var started = 0;
            var atCall = null;
            // Confirmed at once; the reaction registered here runs right
            // before the page's own, which calls save_local_project.
            window.TL_CONFIRM = function () {
              var answer = Promise.resolve(true);
              answer.then(function () { atCall = performance.now() - started; });
              return answer;
            };
            // The feedback line is set in the same step as the call, so this
            // runs once the bridge has taken the call's arguments.
            new MutationObserver(function () {
              if (feedback.textContent.indexOf('Importing ') === 0) {
                done({toSave: atCall, handedOver: performance.now() - started});
              }
            }).observe(feedback, {childList: true, characterData: true, subtree: true});
            var event = new Event('drop', {bubbles: true, cancelable: true});
            Object.defineProperty(event, 'dataTransfer', {value: {files: [file]}});
            // The file is built first and left to settle, so that the figure
            // is the page's own time and not that of making 110 MiB.
            setTimeout(function () {
              started = performance.now();
              document.getElementById('font-drop-zone').dispatchEvent(event);
            }, 2000);""")
        print("\n[benchmark] projects page: drop of a 110 MiB .glyphs file to its save_local_project call: %.0f ms"
              " (target 1500 ms); until the bridge has taken the call: %.0f ms"
              % (figures["toSave"], figures["handedOver"]))
        self.assertLessEqual(figures["toSave"], figures["handedOver"])
        self.assertEqual(self.s.wait_for(lambda: self.s.execute(DIALOG), timeout=60),
                         "Sign in before accessing local projects.")


if __name__ == "__main__":
    unittest.main()
