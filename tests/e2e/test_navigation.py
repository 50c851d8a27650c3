"""The navigation guard of window "main" in the real application."""

import time
import unittest

from tldriver import INDEX as START, AppTest
from tldriver import setUpModule, tearDownModule  # noqa: F401 (module fixtures)


class NavigationGuardTest(AppTest):
    def setUp(self):
        self.s.cmd("POST", "/window", {"handle": self.main})
        if self.s.url() != START:
            self.s.navigate(START)
        self.assertEqual(self.s.url(), START)

    def go(self, address):
        """Sets location.href from the page, as a page script would."""
        self.s.execute("location.href = arguments[0]", address)

    def stays(self, seconds=1.0):
        time.sleep(seconds)
        return self.s.url() == START and self.s.execute("return location.href") == START

    def test_outside_addresses_leave_main_where_it_was(self):
        s = self.s
        blob = s.execute("return URL.createObjectURL(new Blob(['<p>x</p>'], {type: 'text/html'}))")
        for address in ["https://localhost:47443/login.php", "https://www.youtube.com/watch?v=abc",
                        "http://app/index.html", "file:///etc/hostname", blob]:
            self.go(address)
            self.assertTrue(self.stays(), (address, s.url()))

    def test_page_scheme_about_and_data_load(self):
        s = self.s
        self.go("tessolume://app/editor.html?desktop_local=1")
        self.assertTrue(s.wait_for(lambda: s.url() == "tessolume://app/editor.html?desktop_local=1"), s.url())
        self.go("about:blank")
        self.assertTrue(s.wait_for(lambda: s.url() == "about:blank"), s.url())
        s.navigate("data:text/html,<title>inline</title>")
        self.assertTrue(s.wait_for(lambda: s.url().startswith("data:text/html,")), s.url())
        self.assertEqual(s.title(), "inline")

    def test_pages_open_no_windows(self):
        s = self.s
        before = sorted(s.window_handles())
        self.assertEqual(s.execute("return window.open('tessolume://app/projects.html')"), None)
        s.execute("var a = document.createElement('a'); a.id = 'tl-new-window'; a.target = '_blank';"
                  "a.href = 'tessolume://app/projects.html'; a.textContent = 'projects';"
                  "document.body.prepend(a);")
        s.click("#tl-new-window")
        self.assertTrue(self.stays())
        self.assertEqual(sorted(s.window_handles()), before)

    def test_other_windows_are_not_guarded(self):
        s = self.s
        before = set(s.window_handles())
        self.assertEqual(s.invoke("open_learning_video", {"videoId": "guard", "title": "Guard"}), ["ok", None])
        video = s.new_window(before)
        self.assertTrue(video)
        s.cmd("POST", "/window", {"handle": video})
        for address in ["https://service.invalid/login.php", "https://www.youtube.com/watch?v=other"]:
            self.go(address)
            self.assertTrue(s.wait_for(lambda: s.url() == address), (address, s.url()))
        s.cmd("DELETE", "/window")


if __name__ == "__main__":
    unittest.main()
