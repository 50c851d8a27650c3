"""Window sizes and the window commands in the real application."""

import fcntl
import unittest

from standin import LOCK_FILE
from tldriver import DISPLAY, AppTest
from tldriver import setUpModule, tearDownModule  # noqa: F401 (module fixtures)

window_titles = DISPLAY.window_titles


class WindowsTest(AppTest):
    @classmethod
    def setUpClass(cls):
        # No stand-in service may answer on the configured service host while
        # the administration window is looked at: its addresses must stay as
        # the command formed them.
        cls.lock = open(LOCK_FILE, "w")
        fcntl.flock(cls.lock, fcntl.LOCK_EX)
        super().setUpClass()

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        fcntl.flock(cls.lock, fcntl.LOCK_UN)
        cls.lock.close()

    def setUp(self):
        self.s.cmd("POST", "/window", {"handle": self.main})

    def inner(self):
        return self.s.execute("return [innerWidth, innerHeight]")

    def opened(self, before):
        """The one window that appeared since `before`."""
        handle = self.s.new_window(before)
        self.assertTrue(handle, self.s.window_handles())
        return handle

    def test_main_gives_the_page_its_configured_and_minimum_size(self):
        s = self.s
        self.assertEqual(self.inner(), [1440, 960])
        # The window system's rectangle also holds the menu bar above the page.
        rect = s.cmd("GET", "/window/rect")
        self.assertEqual(rect["width"], 1440)
        self.assertGreater(rect["height"], 960)
        s.cmd("POST", "/window/rect", {"width": 600, "height": 400})
        self.assertTrue(s.wait_for(lambda: self.inner() == [1024, 700]), self.inner())
        s.cmd("POST", "/window/rect", {"width": rect["width"], "height": rect["height"]})
        self.assertTrue(s.wait_for(lambda: self.inner() == [1440, 960]), self.inner())

    def test_navigation_commands_move_main(self):
        s = self.s
        cases = [
            ("open_member_account", "tessolume://app/account.html#member"),
            ("open_invoices", "tessolume://app/account.html#invoices"),
            ("open_backup_transfer", "tessolume://app/account.html#backup"),
            ("open_community_forum", "tessolume://app/forum.html"),
            ("open_projects", "tessolume://app/projects.html"),
        ]
        for command, address in cases:
            self.assertEqual(s.invoke(command), ["ok", None], command)
            self.assertTrue(s.wait_for(lambda: s.url() == address), (command, s.url()))

    def test_learning_video_window(self):
        s = self.s
        before = set(s.window_handles())
        for video_id in ["", "a b", "a.b", "a/b", "caf\u00e9"]:
            self.assertEqual(s.invoke("open_learning_video", {"videoId": video_id, "title": "x"}),
                             ["error", "The video identifier is invalid.", "string"], video_id)
        self.assertEqual(set(s.window_handles()), before)

        self.assertEqual(s.invoke("open_learning_video", {"videoId": "Ab_9-z", "title": "Spacing"}),
                         ["ok", None])
        video = self.opened(before)
        self.assertTrue(s.wait_for(lambda: "Tessolume Learning · Spacing" in window_titles()), window_titles())
        s.cmd("POST", "/window", {"handle": video})
        self.assertEqual(s.url(), "https://www.youtube.com/watch?v=Ab_9-z")
        self.assertEqual(self.inner(), [1080, 760])
        s.cmd("POST", "/window/rect", {"width": 300, "height": 200})
        self.assertTrue(s.wait_for(lambda: self.inner() == [720, 520]), self.inner())

        s.cmd("POST", "/window", {"handle": self.main})
        self.assertEqual(s.invoke("open_learning_video", {"videoId": "second", "title": ""}), ["ok", None])
        self.assertEqual(set(s.window_handles()), before | {video})
        self.assertTrue(s.wait_for(lambda: "Tessolume Learning ·" in window_titles()), window_titles())
        s.cmd("POST", "/window", {"handle": video})
        self.assertTrue(s.wait_for(lambda: s.url() == "https://www.youtube.com/watch?v=second"), s.url())
        s.cmd("DELETE", "/window")

    def test_administration_window(self):
        s = self.s
        before = set(s.window_handles())
        for page in ["Forum", "forum ", "", "admin.php"]:
            self.assertEqual(s.invoke("open_admin_page", {"page": page}),
                             ["error", "Unknown administration page.", "string"], page)
        self.assertEqual(set(s.window_handles()), before)

        self.assertEqual(s.invoke("open_admin_page", {"page": "forum"}), ["ok", None])
        admin = self.opened(before)
        self.assertTrue(s.wait_for(lambda: "Tessolume · Administration" in window_titles()), window_titles())
        s.cmd("POST", "/window", {"handle": admin})
        self.assertEqual(s.url(), "https://localhost:47443/admin.php?view=forum")
        self.assertEqual(self.inner(), [1180, 820])

        for page, address in [("ghost", "https://localhost:47443/ghost-users.php"),
                              ("analytics", "https://analytics.google.com/analytics/web/")]:
            s.cmd("POST", "/window", {"handle": self.main})
            self.assertEqual(s.invoke("open_admin_page", {"page": page}), ["ok", None], page)
            self.assertEqual(set(s.window_handles()), before | {admin})
            s.cmd("POST", "/window", {"handle": admin})
            self.assertTrue(s.wait_for(lambda: s.url() == address), (page, s.url()))
        self.assertIn("Tessolume · Administration", window_titles())
        s.cmd("DELETE", "/window")


if __name__ == "__main__":
    unittest.main()
