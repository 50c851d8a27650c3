"""The preview window's header controls in the real application: with a
project open, Full Screen puts ".app" into full screen and reads "Exit Full
Screen", the width handle's arrow keys (real key presses) narrow the
workspace to no less than 480 px, and Full Screen leaves it again."""

import base64
import json
import os
import unittest

from standin import SERVICE, setUpModule, tearDownModule  # noqa: F401 (module fixtures)
from tldriver import DISPLAY, GLYPHS_FIXTURES, AppTest

EDITOR = "tessolume://app/editor.html?desktop_local=1"
SANS = os.path.join(GLYPHS_FIXTURES, "GlyphsUnitTestSans.glyphs")

FULL_SCREEN = """
var app = document.querySelector('.app');
var style = getComputedStyle(app);
return {full: document.fullscreenElement === app, label: document.getElementById('full-screen-label').textContent,
  inner: app.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight),
  stored: localStorage.getItem('tessolumeFullscreenWidth')};"""


class WindowControlsTest(AppTest):
    start_page = None

    def ok(self, name, args=None):
        answer = self.s.invoke(name, args or {})
        self.assertEqual(answer[0], "ok", (name, answer))
        return answer[1]

    def test_full_screen_and_its_width_handle(self):
        s = self.s
        demo = SERVICE.reset()
        s.navigate("tessolume://app/projects.html")
        self.assertTrue(self.ok("sign_in", {"email": demo["email"], "password": demo["password"]})["authenticated"])
        with open(SANS, "rb") as handle:
            saved = self.ok("save_local_project", {"projectId": None, "name": "Sans.glyphs",
                                                   "base64": base64.b64encode(handle.read()).decode("ascii"),
                                                   "masterCount": None, "originalSourcePath": None})
        s.execute("window.TLDesktop.invoke('open_local_project', {projectId: arguments[0]}); return true;", saved["id"])
        self.assertTrue(s.wait_for(lambda: s.url() == EDITOR), s.url())
        self.assertTrue(s.wait_for(lambda: s.execute("return !document.getElementById('full-screen').hidden;"), timeout=60))
        self.assertTrue(s.execute("return document.getElementById('load-font').hidden && "
                                  "!document.getElementById('update-font').hidden;"))

        s.click("#full-screen")
        self.assertTrue(s.wait_for(lambda: s.execute(FULL_SCREEN)["full"], timeout=10), s.execute(FULL_SCREEN))
        self.assertTrue(s.wait_for(lambda: s.execute(FULL_SCREEN)["label"] == "Exit Full Screen", timeout=10),
                        s.execute(FULL_SCREEN))
        wide = s.execute(FULL_SCREEN)["inner"]
        self.assertGreater(wide, 480)

        # Right widens the left inset by 10 px a press, up to the limit.
        s.execute("document.querySelector('[data-fullscreen-width-handle=\"left\"]').focus(); return true;")
        presses = int((wide - 480) / 10) + 3
        DISPLAY.press_in("^Tessolume$", *(["Right"] * presses))
        self.assertTrue(s.wait_for(lambda: abs(s.execute(FULL_SCREEN)["inner"] - 480) < 1, timeout=10), s.execute(FULL_SCREEN))
        stored = json.loads(s.execute(FULL_SCREEN)["stored"])
        self.assertEqual(0, stored["right"])
        self.assertEqual(round(wide - 480), stored["left"])

        s.execute("document.getElementById('full-screen').click(); return true;")
        self.assertTrue(s.wait_for(lambda: not s.execute(FULL_SCREEN)["full"], timeout=10))
        self.assertTrue(s.wait_for(lambda: s.execute(FULL_SCREEN)["label"] == "Full Screen", timeout=10))


if __name__ == "__main__":
    unittest.main()
