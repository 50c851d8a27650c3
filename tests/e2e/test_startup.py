import os
import unittest

from tldriver import DISPLAY, Home, Session
from tldriver import setUpModule, tearDownModule  # noqa: F401 (module fixtures)


class StartupTest(unittest.TestCase):
    def setUp(self):
        self.home = Home()
        self.session = Session(DISPLAY.number, self.home)

    def tearDown(self):
        self.session.close()
        self.home.remove()

    def test_main_window_shows_the_sign_in_page(self):
        s = self.session
        self.assertTrue(s.wait_for(lambda: s.url() == "tessolume://app/index.html"), s.url())
        self.assertEqual(s.title(), "Tessolume")
        self.assertEqual(s.execute("return location.origin"), "tessolume://app")
        self.assertTrue(s.execute("return window.isSecureContext"))

    def test_navigate_execute_and_screenshot(self):
        s = self.session
        s.navigate("tessolume://app/index.html")
        self.assertEqual(s.execute("return 6 * 7"), 42)
        shot = os.path.join(self.home.path, "shot.png")
        s.screenshot(shot)
        with open(shot, "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")

    def test_window_has_the_configured_size(self):
        s = self.session
        # The page gets the configured size; the window's rectangle adds the menu bar.
        self.assertEqual(s.execute("return [innerWidth, innerHeight]"), [1440, 960])
        rect = s.cmd("GET", "/window/rect")
        self.assertEqual(rect["width"], 1440, rect)


if __name__ == "__main__":
    unittest.main()
