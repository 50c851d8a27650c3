"""Page downloads in the real application: a download that a page of window
"main" starts opens the "Export Working Copy" save dialog with the page's
download name proposed (driven with real key presses); the chosen file
receives the page's bytes, and a dismissed dialog writes nothing."""

import os
import time
import unittest

from tldriver import DISPLAY, AppTest
from tldriver import setUpModule, tearDownModule  # noqa: F401 (module fixtures)

DIALOG = "^Export Working Copy$"
NAME = "Sans-Tessolume.glyphs"
BYTES = "{\n.formatVersion = 3;\nfamilyName = \"Sans ÿ\";\n}\n"

START_DOWNLOAD = """
var blob = new Blob([arguments[0]], {type: "application/octet-stream"});
var url = URL.createObjectURL(blob);
var link = document.createElement("a");
link.href = url;
link.download = arguments[1];
document.body.appendChild(link);
link.click();
link.remove();
setTimeout(function () { URL.revokeObjectURL(url); }, 1000);
"""


class DownloadTest(AppTest):
    @classmethod
    def prepare_home(cls):
        cls.target = os.path.join(cls.home.path, "Exports")
        os.makedirs(cls.target)

    def start_download(self):
        self.s.execute(START_DOWNLOAD, BYTES, NAME)
        self.assertTrue(self.s.wait_for(lambda: DISPLAY.visible_windows(DIALOG), timeout=15),
                        "the save dialog did not appear: %s" % DISPLAY.window_titles())

    def test_the_proposed_name_saved_in_a_chosen_folder(self):
        self.start_download()
        # The name field holds the proposed name: put the folder before it.
        DISPLAY.press_in(DIALOG, "Home")
        DISPLAY.xdotool("type", "--delay", "10", self.target + "/")
        time.sleep(0.3)
        DISPLAY.press_in(DIALOG, "Return")
        saved = os.path.join(self.target, NAME)
        self.assertTrue(self.s.wait_for(lambda: os.path.exists(saved) and os.path.getsize(saved) > 0, timeout=15),
                        os.listdir(self.target))
        with open(saved, encoding="utf-8") as handle:
            self.assertEqual(handle.read(), BYTES)

    def test_a_dismissed_dialog_cancels_the_download(self):
        before = set(os.listdir(self.target))
        self.start_download()
        DISPLAY.press_in(DIALOG, "Escape")
        self.assertTrue(self.s.wait_for(lambda: not DISPLAY.visible_windows(DIALOG)))
        time.sleep(1)
        self.assertEqual(set(os.listdir(self.target)), before)
        # Nor anywhere else in the home folder.
        found = [os.path.join(base, n) for base, _, names in os.walk(self.home.path) for n in names if n == NAME]
        self.assertEqual([p for p in found if not p.startswith(self.target)], [])


if __name__ == "__main__":
    unittest.main()
