"""Live Sync's and the Glyphs integration's native commands in the real
application, called through the page bridge: snapshots of an edited source
file, the source chosen through the GTK dialog, Glyphs started through the
configured launcher (the plug-in double), a preview source processed by the
double, and the plug-in archive saved through the GTK save dialog."""

import base64
import fcntl
import hashlib
import http.client
import json
import os
import shutil
import time
import urllib.request

from standin import SERVICE, setUpModule, tearDownModule  # noqa: F401 (module fixtures)
from tldriver import DISPLAY, GLYPHS_FIXTURES, ROOT, AppTest

PROJECTS = "tessolume://app/projects.html"
PLUGIN_LOCK = "/tmp/tessolume-glyphs-plugin-47831.lock"
PLUGIN_CONTROL = "http://127.0.0.1:47831/__control/"
ARCHIVE = os.path.join(ROOT, "build", "share", "tessolume", "Tessolume-Glyphs-Plugin.zip")


def plugin_control(method, name, body=None):
    data = None if body is None else json.dumps(body).encode("utf-8")
    request = urllib.request.Request(PLUGIN_CONTROL + name, data=data, method=method)
    with urllib.request.urlopen(request, timeout=10) as reply:
        return json.loads(reply.read())


def quit_plugin():
    try:
        plugin_control("POST", "quit")
    except (OSError, http.client.HTTPException):
        return
    for _ in range(200):
        try:
            plugin_control("GET", "health")
        except (OSError, http.client.HTTPException):
            return
        time.sleep(0.05)


class GlyphsNativeTest(AppTest):
    start_page = None

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        demo = SERVICE.reset()
        cls.s.navigate(PROJECTS)
        signed = cls.s.invoke("sign_in", {"email": demo["email"], "password": demo["password"]})
        assert signed[0] == "ok", signed

    def ok(self, name, args=None):
        answer = self.s.invoke(name, args or {})
        self.assertEqual(answer[0], "ok", (name, answer))
        return answer[1]

    def keys_answered(self, name, args):
        """The keys of the command's JSON answer, in the order the page received them."""
        text = self.s.execute_async(
            "var done = arguments[arguments.length - 1];"
            "window.TLDesktop.invoke(arguments[0], arguments[1]).then("
            "function (v) { done(JSON.stringify(v)); }, function (e) { done(String(e)); });", name, args)
        return [key for key, _ in json.loads(text, object_pairs_hook=list)]

    def start_command(self, name, args=None):
        self.s.execute("window.__tlAnswer = null; window.TLDesktop.invoke(arguments[0], arguments[1]).then("
                       "function (v) { window.__tlAnswer = ['ok', v]; },"
                       "function (e) { window.__tlAnswer = ['error', e]; });", name, args or {})

    def answer(self, timeout=60):
        s = self.s
        self.assertTrue(s.wait_for(lambda: s.execute("return window.__tlAnswer;"), timeout=timeout))
        return s.execute("return window.__tlAnswer;")

    def in_dialog(self, title, path=None, open_dialog=False):
        """Types `path` into the dialog and accepts it, or dismisses it."""
        self.assertTrue(self.s.wait_for(lambda: DISPLAY.visible_windows(title), timeout=20),
                        "the dialog did not appear: %r" % DISPLAY.window_titles())
        if path is None:
            DISPLAY.press_in(title, "Escape")
        else:
            DISPLAY.press_in(title, "ctrl+l" if open_dialog else "ctrl+a")
            DISPLAY.xdotool("type", "--delay", "10", path)
            time.sleep(0.3)
            DISPLAY.press_in(title, "Return")
        self.assertTrue(self.s.wait_for(lambda: not DISPLAY.visible_windows(title)))

    def test_live_sync_follows_the_source_file_and_the_chosen_source_is_stored(self):
        source = os.path.join(self.home.path, "Sans3.glyphs")
        shutil.copyfile(os.path.join(GLYPHS_FIXTURES, "GlyphsUnitTestSans3.glyphs"), source)
        with open(source, "rb") as f:
            original = f.read()
        project = self.ok("save_local_project", {
            "projectId": None, "name": "Sans3.glyphs", "base64": base64.b64encode(original).decode("ascii"),
            "masterCount": None, "originalSourcePath": source})

        first = self.ok("live_sync_snapshot", {"projectId": project["id"], "knownSignature": None})
        self.assertEqual(self.keys_answered("live_sync_snapshot", {"projectId": project["id"]}),
                         ["signature", "name", "base64", "sourcePath"])
        self.assertEqual(first["signature"], hashlib.sha256(original).hexdigest())
        self.assertEqual(base64.b64decode(first["base64"]), original)
        self.assertEqual((first["name"], first["sourcePath"]), ("Sans3.glyphs", source))
        unchanged = self.ok("live_sync_snapshot", {"projectId": project["id"], "knownSignature": first["signature"]})
        self.assertIsNone(unchanged["base64"])

        edited = original.replace(b"width = 593;", b"width = 610;", 1)
        self.assertNotEqual(edited, original)
        with open(source, "wb") as f:
            f.write(edited)
        changed = self.ok("live_sync_snapshot", {"projectId": project["id"], "knownSignature": first["signature"]})
        self.assertEqual(base64.b64decode(changed["base64"]), edited)

        # Another source through the real dialog; a dismissal answers null.
        other = os.path.join(self.home.path, "Other.GLYPHS")
        shutil.copyfile(os.path.join(GLYPHS_FIXTURES, "GlyphsUnitTestSans.glyphs"), other)
        self.start_command("choose_live_sync_source", {"projectId": project["id"]})
        self.in_dialog("^Choose Live Sync source$")
        self.assertEqual(self.answer(), ["ok", None])
        self.start_command("choose_live_sync_source", {"projectId": project["id"]})
        self.in_dialog("^Choose Live Sync source$", other, open_dialog=True)
        chosen = self.answer()
        self.assertEqual(chosen[0], "ok", chosen)
        self.assertEqual(chosen[1]["sourcePath"], other)
        stored = [p for p in self.ok("list_local_projects") if p["id"] == project["id"]]
        self.assertEqual(stored[0]["originalSourcePath"], other)

    def test_the_plugin_double_processes_a_native_component_source(self):
        with open(PLUGIN_LOCK, "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            quit_plugin()
            try:
                # local.json's launcher starts the double; the window comes back.
                self.assertIsNone(self.ok("launch_glyphs"))
                self.assertEqual(plugin_control("GET", "log")["launches"], ["Glyphs 4"])
                with open(os.path.join(GLYPHS_FIXTURES, "GlyphsUnitTestSans3.glyphs"), encoding="utf-8") as f:
                    text = f.read()
                at = text.index("layerId =", text.index("glyphname = A;"))
                hinted = text[:at] + "hints = (\n{\nname = _corner.x;\ntype = Corner;\n}\n);\n" + text[at:]
                answer = self.ok("prepare_glyphs_preview", {
                    "base64": base64.b64encode(hinted.encode("utf-8")).decode("ascii"),
                    "fileName": "Sans3.glyphs", "master": "C4872ECA-A3A9-40AB-960A-1DB2202F16DE"})
                self.assertEqual(base64.b64decode(answer).decode("utf-8"),
                                 text[:at] + "hints = (\n);\n" + text[at:])
                process = [r for r in plugin_control("GET", "log")["requests"] if r["path"] == "/process"]
                self.assertEqual(len(process), 1)
                self.assertIn(["Origin", "tessolume://app"], process[0]["headers"])
            finally:
                quit_plugin()
                fcntl.flock(lock, fcntl.LOCK_UN)

    def test_the_bundled_plugin_is_saved_through_the_save_dialog(self):
        target = os.path.join(self.home.path, "Saved-Plugin.zip")
        self.start_command("save_bundled_glyphs_plugin")
        self.in_dialog("^Save Tessolume plug-in for Glyphs$")
        self.assertEqual(self.answer(), ["ok", False])
        self.start_command("save_bundled_glyphs_plugin")
        self.in_dialog("^Save Tessolume plug-in for Glyphs$", target)
        self.assertEqual(self.answer(), ["ok", True])
        with open(target, "rb") as saved, open(ARCHIVE, "rb") as shipped:
            self.assertEqual(saved.read(), shipped.read())
