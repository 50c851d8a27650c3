"""Live Sync and the Glyphs plug-in from the pages of the real application:
the editor following an edit of a saved project's source file, the switch
stopping on a master change and turning off when the chooser is dismissed, a
Corner-hinted source asking once and previewed from the plug-in double's
answer, and the projects page saving the plug-in archive."""

import base64
import fcntl
import hashlib
import os
import re
import subprocess
import time
import unittest

from standin import SERVICE, setUpModule, tearDownModule  # noqa: F401 (module fixtures)
from test_glyphs_native import ARCHIVE, PLUGIN_LOCK, plugin_control, quit_plugin
from test_session import DEBUG_LINES, SELECT_MASTER
from tldriver import DISPLAY, GLYPHS_FIXTURES, ROOT, AppTest

EDITOR = "tessolume://app/editor.html?desktop_local=1"
PROJECTS = "tessolume://app/projects.html"
M1 = "C4872ECA-A3A9-40AB-960A-1DB2202F16DE"
M2 = "3E7589AA-8194-470F-8E2F-13C1C581BE24"
LAUNCHER = os.path.join(ROOT, "outside", "glyphs-plugin", "launch-glyphs")

# The advance of "A" as the installed preview font draws it, at 1,000 px
# (the fixture's units per em), and the preview family.
DRAWN_WIDTH = """
var family = getComputedStyle(document.documentElement).getPropertyValue('--preview-font').trim();
if (!family) return null;
var context = document.createElement('canvas').getContext('2d');
context.font = '1000px ' + family + ', monospace';
return [family, Math.round(context.measureText('A').width)];"""

LIVE = """
return {status: document.getElementById('live-sync-status').textContent,
        on: document.getElementById('live-sync-trigger').classList.contains('is-active'),
        checked: document.getElementById('live-sync-toggle').checked,
        label: document.getElementById('live-sync-label').textContent};"""

ALERT = "var o = document.querySelector('.tl-alert'); return o && !o.hidden ? " \
        "document.querySelector('.tl-alert-message').textContent : null;"


def width_edited(text, master, old, new):
    """The text with the width of glyph A's layer of `master` changed."""
    glyph = text.index("glyphname = A;")
    layer = text.index('layerId = "%s";' % master, glyph)
    at = text.index("width = %d;" % old, layer)
    return text[:at] + "width = %d;" % new + text[at + len("width = %d;" % old):]


def layer_width(text, master):
    """The width of glyph A's layer of `master`."""
    layer = text.index('layerId = "%s";' % master, text.index("glyphname = A;"))
    return int(re.search(r"\nwidth = (\d+);", text[layer:]).group(1))


class GlyphsPageTest(AppTest):
    start_page = None

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.demo = SERVICE.reset()
        cls.s.navigate(PROJECTS)
        signed = cls.s.invoke("sign_in", {"email": cls.demo["email"], "password": cls.demo["password"]})
        assert signed[0] == "ok", signed

    def ok(self, name, args=None):
        answer = self.s.invoke(name, args or {})
        self.assertEqual(answer[0], "ok", (name, answer))
        return answer[1]

    def debug_lines(self):
        return self.s.execute(DEBUG_LINES) or []

    def save_project(self, text, source_path):
        return self.ok("save_local_project", {
            "projectId": None, "name": "Sans3.glyphs", "base64": base64.b64encode(text.encode("utf-8")).decode("ascii"),
            "masterCount": None, "originalSourcePath": source_path})["id"]

    def open_project(self, project):
        s = self.s
        s.navigate(PROJECTS)
        s.execute("window.TLDesktop.invoke('open_local_project', {projectId: arguments[0]}); return true;", project)
        self.assertTrue(s.wait_for(lambda: s.url() == EDITOR), s.url())
        self.assertTrue(s.wait_for(lambda: any(l.startswith("Editor accepted font: ") for l in self.debug_lines()),
                                   timeout=60), self.debug_lines())

    def drawn_width(self, expected, timeout=90):
        s = self.s
        s.wait_for(lambda: (s.execute(DRAWN_WIDTH) or [None, None])[1] == expected, timeout=timeout)
        return s.execute(DRAWN_WIDTH)

    def switch_on(self):
        self.s.click("#live-sync-trigger")
        self.assertTrue(self.s.wait_for(lambda: self.s.execute(
            "return !document.getElementById('live-sync-popover').hidden")))
        self.s.click("#live-sync-toggle")

    def test_live_sync_follows_an_edit_of_the_source_file(self):
        s = self.s
        with open(os.path.join(GLYPHS_FIXTURES, "GlyphsUnitTestSans3.glyphs"), encoding="utf-8") as f:
            original = f.read()
        source = os.path.join(self.home.path, "Sans3 source.glyphs")
        with open(source, "w", encoding="utf-8") as f:
            f.write(original)
        project = self.save_project(original, source)
        self.open_project(project)
        s.execute(SELECT_MASTER, M1)
        self.assertEqual(self.drawn_width(593)[1], 593, "the fixture's width is drawn first")
        self.assertEqual(s.execute(LIVE), {"status": "", "on": False, "checked": False, "label": "Live Sync is off"})

        self.switch_on()
        self.assertTrue(s.wait_for(lambda: s.execute(LIVE)["status"] == "Updated · watching original file.",
                                   timeout=60), (s.execute(LIVE), self.debug_lines()))
        self.assertEqual(s.execute(LIVE)["label"], "Live Sync is on")
        self.assertIn("LIVE SYNC INITIAL APPLY · master=" + M1, self.debug_lines())

        with open(source, "w", encoding="utf-8") as f:
            f.write(width_edited(original, M1, 593, 640))
        edited_at = time.monotonic()
        self.assertTrue(s.wait_for(lambda: re.fullmatch(r"Updated \d\d:\d\d:\d\d", s.execute(LIVE)["status"]),
                                   timeout=30, interval=0.05), (s.execute(LIVE), self.debug_lines()))
        print("live sync: edit shown as updated after %.2f s" % (time.monotonic() - edited_at))
        self.assertEqual(self.drawn_width(640)[1], 640, "the new width is drawn")
        self.assertIn("LIVE SYNC UPDATED · master=" + M1, self.debug_lines())

        # The merged working copy became the project's source; the stored
        # source path is kept.
        stored = [p for p in self.ok("list_local_projects") if p["id"] == project][0]
        self.assertEqual(stored["originalSourcePath"], source)
        key = hashlib.sha256(self.demo["email"].strip().lower().encode("utf-8")).hexdigest()
        stored_font = os.path.join(self.home.path, "data", "Tessolume", "Users", key, "Projects", project, "source.font")
        def stored_widths():
            with open(stored_font, encoding="utf-8") as f:
                merged = f.read()
            return layer_width(merged, M1), layer_width(merged, M2)
        self.assertEqual(s.wait_for(lambda: stored_widths() == (640, 657)) and stored_widths(), (640, 657))

        s.execute(SELECT_MASTER, M2)
        self.assertTrue(s.wait_for(lambda: s.execute(LIVE)["status"] == "Stopped after changing master."),
                        s.execute(LIVE))
        self.assertEqual(s.execute(LIVE)["on"], False)

    def test_without_a_stored_source_the_dismissed_chooser_turns_it_off(self):
        s = self.s
        with open(os.path.join(GLYPHS_FIXTURES, "GlyphsUnitTestSans3.glyphs"), encoding="utf-8") as f:
            original = f.read()
        self.open_project(self.save_project(original, None))
        self.switch_on()
        title = "^Choose Live Sync source$"
        self.assertTrue(s.wait_for(lambda: DISPLAY.visible_windows(title), timeout=20), DISPLAY.window_titles())
        DISPLAY.press_in(title, "Escape")
        self.assertTrue(s.wait_for(lambda: not DISPLAY.visible_windows(title)))
        self.assertTrue(s.wait_for(lambda: "LIVE SYNC OFF" in self.debug_lines()), self.debug_lines())
        self.assertEqual(s.execute(LIVE), {"status": "", "on": False, "checked": False, "label": "Live Sync is off"})

    def test_a_corner_hinted_source_asks_once_and_previews_from_the_plugin(self):
        s = self.s
        with open(os.path.join(GLYPHS_FIXTURES, "GlyphsUnitTestSans3.glyphs"), encoding="utf-8") as f:
            text = f.read()
        at = text.index("layerId =", text.index("glyphname = A;"))
        hinted = text[:at] + "hints = (\n{\nname = _corner.x;\ntype = Corner;\n}\n);\n" + text[at:]
        # The double answers with a source whose drawn width tells its answer
        # from the source that was sent.
        processed = width_edited(text[:at] + "hints = (\n);\n" + text[at:], M1, 593, 577)
        with open(PLUGIN_LOCK, "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            quit_plugin()
            try:
                subprocess.run([LAUNCHER, "Setup"], check=True, timeout=30)
                plugin_control("POST", "reply", {"path": "/process", "status": 200, "body": processed, "times": 10})
                plugin_control("DELETE", "log")
                project = self.save_project(hinted, None)
                self.open_project(project)
                self.assertTrue(s.wait_for(lambda: s.execute(ALERT), timeout=30), self.debug_lines())
                self.assertTrue(s.execute(ALERT).startswith("This font uses native path components (Corner, Cap, Brush,"))
                self.assertEqual(s.execute("return document.querySelector('.tl-alert-ok').textContent"), "Continue")
                time.sleep(1)
                self.assertEqual((self.launched(), self.processed_requests()), ([], []),
                                 "nothing is started or sent before the designer agrees")
                s.click(".tl-alert-ok")
                self.assertTrue(s.wait_for(lambda: self.processed_requests(), timeout=60), self.debug_lines())
                self.assertEqual(self.drawn_width(577)[1], 577, "the preview is built from the double's answer")
                first = self.processed_requests()[0]
                self.assertEqual(base64.b64decode(first["bodyBase64"]).decode("utf-8"), hinted)
                self.assertEqual(dict(first["headers"]).get("X-Tessolume-Filename"), "Sans3.glyphs")
                self.assertIn("Glyphs 4", self.launched())

                s.execute(SELECT_MASTER, M2)
                self.assertTrue(s.wait_for(lambda: len(self.processed_requests()) >= 2, timeout=60),
                                self.processed_requests())
                self.assertEqual(self.drawn_width(657)[1], 657)
                self.assertIsNone(s.execute(ALERT), "the designer is asked once per source")
                masters = [dict(r["headers"]).get("X-Tessolume-Master") for r in self.processed_requests()]
                self.assertEqual(masters, [M1, M2])
            finally:
                quit_plugin()
                fcntl.flock(lock, fcntl.LOCK_UN)

    def launched(self):
        try:
            return plugin_control("GET", "log")["launches"]
        except OSError:
            return None

    def processed_requests(self):
        try:
            return [r for r in plugin_control("GET", "log")["requests"] if r["path"] == "/process"]
        except OSError:
            return []

    def test_the_projects_page_saves_the_plugin_archive(self):
        s = self.s
        s.navigate(PROJECTS)
        self.assertTrue(s.wait_for(lambda: s.execute("return !!document.querySelector('[data-glyphs-plugin]')")))

        def press_button():
            s.click("[data-projects-user-trigger]")
            s.click("[data-glyphs-plugin]")
            self.assertTrue(s.wait_for(lambda: s.execute(ALERT)), "the question")
            self.assertTrue(s.execute(ALERT).endswith("\n\nSave the plug-in now?"))
            self.assertEqual(s.execute("return document.querySelector('.tl-alert-ok').textContent"), "Save plug-in")
            s.click(".tl-alert-ok")

        target = os.path.join(self.home.path, "Saved-Plugin.zip")
        title = "^Save Tessolume plug-in for Glyphs$"
        press_button()
        self.assertTrue(s.wait_for(lambda: DISPLAY.visible_windows(title), timeout=20), DISPLAY.window_titles())
        DISPLAY.press_in(title, "ctrl+a")
        DISPLAY.xdotool("type", "--delay", "10", target)
        time.sleep(0.3)
        DISPLAY.press_in(title, "Return")
        self.assertTrue(s.wait_for(lambda: s.execute(ALERT) ==
                                   "The Glyphs plug-in was saved. Unzip it, open the .glyphsPlugin file, and restart Glyphs.",
                                   timeout=20), s.execute(ALERT))
        with open(target, "rb") as saved, open(ARCHIVE, "rb") as shipped:
            self.assertEqual(saved.read(), shipped.read())
        s.click(".tl-alert-ok")

        # Without the archive: the reinstall sentence, and no dialog.
        aside = ARCHIVE + ".aside"
        os.rename(ARCHIVE, aside)
        try:
            self.assertTrue(s.wait_for(lambda: s.execute(ALERT) is None))
            press_button()
            self.assertTrue(s.wait_for(lambda: s.execute(ALERT) ==
                                       "The bundled Glyphs plug-in is unavailable. Reinstall Tessolume.", timeout=20),
                            s.execute(ALERT))
            self.assertEqual(DISPLAY.visible_windows(title), [])
        finally:
            os.rename(aside, ARCHIVE)


if __name__ == "__main__":
    unittest.main()
