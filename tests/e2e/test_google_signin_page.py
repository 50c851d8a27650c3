"""Google sign-in from the sign-in page of the real application: the system
browser (a stand-in registered as the https handler of the private home) gets
the authorisation address, the service completes the request, and the page
reads the account once before it moves on to the projects page."""

import os
import stat
import unittest

from standin import SERVICE, setUpModule, tearDownModule  # noqa: F401 (module fixtures)
from tldriver import DISPLAY, INDEX, Home, Session

PROJECTS = "tessolume://app/projects.html"


def install_browser(home):
    """Registers a browser that only writes down the address it was asked to open."""
    opened = os.path.join(home.path, "opened-urls")
    script = os.path.join(home.path, "browser")
    with open(script, "w") as f:
        f.write("#!/bin/sh\nprintf '%%s\\n' \"$1\" >> '%s'\n" % opened)
    os.chmod(script, stat.S_IRWXU)
    apps = os.path.join(home.path, "data", "applications")
    os.makedirs(apps, exist_ok=True)
    with open(os.path.join(apps, "tl-test-browser.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Test browser\nExec=%s %%u\n"
                "MimeType=x-scheme-handler/https;x-scheme-handler/http;\nNoDisplay=true\n" % script)
    config = os.path.join(home.path, "config")
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\nx-scheme-handler/https=tl-test-browser.desktop\n"
                "x-scheme-handler/http=tl-test-browser.desktop\n")
    return opened


class GoogleSignInPageTest(unittest.TestCase):
    def setUp(self):
        SERVICE.reset()
        self.home = Home()
        self.opened = install_browser(self.home)
        self.s = Session(DISPLAY.number, self.home)

    def tearDown(self):
        self.s.close()
        self.home.remove()

    def read_opened(self):
        if not os.path.exists(self.opened):
            return []
        with open(self.opened) as f:
            return [line.strip() for line in f if line.strip()]

    def test_a_completed_google_sign_in_reads_the_account_and_opens_the_projects_page(self):
        s = self.s
        self.assertTrue(s.wait_for(lambda: s.execute(
            "return document.getElementById('sign-in-feedback').textContent") == "Sign in to continue."))
        demo = SERVICE.demo()
        s.execute("document.getElementById('google-sign-in').click();")

        # The browser was handed the service's https authorisation address.
        urls = s.wait_for(self.read_opened, timeout=15)
        self.assertTrue(urls, "no address reached the browser")
        self.assertTrue(urls[0].startswith('https://localhost:47443/'), urls)

        pending = SERVICE.control("GET", "google")
        self.assertTrue(pending, pending)
        SERVICE.control("POST", "google/complete", {"email": demo["email"], "outcome": "complete"})

        self.assertTrue(s.wait_for(lambda: s.url() == PROJECTS, timeout=20), s.url())
        # The account reply was read after the status poll that completed the sign-in.
        log = SERVICE.control("GET", "requests")["requests"]
        paths = [r["path"].lstrip("/") for r in log]
        done = max(i for i, p in enumerate(paths) if p == "desktop-app/google-auth-status.php")
        self.assertIn("desktop-app/session.php", paths[done + 1:], paths)
        account = s.invoke("current_account")
        self.assertEqual(account[0], "ok")
        self.assertTrue(account[1]["signedIn"], account)
        self.assertEqual(account[1]["email"], demo["email"])


if __name__ == "__main__":
    unittest.main()
