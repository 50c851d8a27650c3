"""Password sign-in on the real application against the stand-in service on
the port compiled into the configuration, with the real keyring: the session
survives a restart, and sign-out ends it."""

import os
import sqlite3
import time
import unittest

from standin import StandInService
from test_keyring import Keyring
from tldriver import DISPLAY, Home, Session
from tldriver import setUpModule, tearDownModule  # noqa: F401 (module fixtures)


class PasswordSignInTest(unittest.TestCase):
    EMAIL = "ada@example.test"
    PASSWORD = " pass word "

    def setUp(self):
        self.home = Home()
        self.keyring = Keyring(self.home).start()
        self.service = StandInService().start()
        self.service.control("POST", "seed", {"accounts": [
            {"email": self.EMAIL, "password": self.PASSWORD, "firstName": "Ada", "lastName": "Lovelace"}]})
        self.session = None

    def tearDown(self):
        if self.session:
            self.session.close()
        self.service.stop()
        self.keyring.stop()
        self.home.remove()

    def start_app(self, page="index.html"):
        self.session = Session(DISPLAY.number, self.home, extra_env=self.keyring.env())
        s = self.session
        self.assertTrue(s.wait_for(lambda: s.url() == "tessolume://app/" + page), s.url())
        return s

    def quit_app(self):
        self.session.close()
        self.session = None

    def call(self, name, args=None):
        answer = self.session.invoke(name, args)
        self.assertEqual(answer[0], "ok", answer)
        return answer[1]

    def stored_cookies(self):
        path = os.path.join(self.home.path, "data", "Tessolume", "WebKit", "cookies.sqlite")
        with sqlite3.connect(path) as db:
            return db.execute("SELECT name, host, path, expiry, isSecure, isHttpOnly FROM moz_cookies").fetchall()

    def test_a_session_survives_a_restart_and_sign_out_ends_it(self):
        s = self.start_app()
        self.assertEqual(self.call("remembered_credentials"), {"email": "", "password": ""})
        self.assertEqual(self.call("sign_in", {"email": self.EMAIL, "password": "wrong"}),
                         {"authenticated": False, "message": "The email or password is not correct."})

        # The sign-in page's own form, then the projects page.
        self.assertTrue(s.wait_for(lambda: s.execute(
            "return document.querySelector('#sign-in-form button[type=submit]') !== null")))
        s.execute("var f = document.querySelector('#sign-in-form');"
                  "f.querySelector('[name=email]').value = arguments[0];"
                  "f.querySelector('[name=password]').value = arguments[1];"
                  "f.requestSubmit(); return true;", "  %s " % self.EMAIL, self.PASSWORD)
        self.assertTrue(s.wait_for(lambda: s.url() == "tessolume://app/projects.html", timeout=20), s.url())
        account = self.call("current_account")
        device = account["deviceId"]
        self.assertEqual((account["signedIn"], account["name"], account["email"]), (True, "Ada Lovelace", self.EMAIL))
        self.assertEqual(self.call("remembered_credentials"), {"email": self.EMAIL, "password": self.PASSWORD})
        self.quit_app()

        # The webview keeps the service cookie on disk, Secure, HttpOnly and lasting.
        cookies = self.stored_cookies()
        self.assertEqual(len(cookies), 1, cookies)
        name, host, path, expiry, secure, http_only = cookies[0]
        self.assertEqual((name, host, path, secure, http_only), ("tessolume_session", "localhost", "/", 1, 1))
        self.assertGreater(expiry, time.time() + 24 * 3600)

        # After a restart the sign-in page resumes the session and moves on.
        self.start_app("projects.html")
        self.assertEqual(self.call("resume_session"), {"onlineAuthenticated": True, "message": "Session restored securely."})
        account = self.call("current_account")
        self.assertEqual((account["signedIn"], account["email"], account["deviceId"]), (True, self.EMAIL, device))

        # Sign-out: the cookie goes, the window shows the sign-in page, the record resets.
        s = self.session
        s.execute("window.__beforeSignOut = true; window.TLDesktop.invoke('sign_out', {}); return true;")
        self.assertTrue(s.wait_for(lambda: s.execute("return window.__beforeSignOut === undefined")))
        self.assertTrue(s.wait_for(lambda: s.url() == "tessolume://app/index.html"), s.url())
        account = self.call("current_account")
        self.assertEqual((account["signedIn"], account["email"], account["deviceId"]), (False, "", device))
        self.assertEqual(self.call("resume_session"), {"onlineAuthenticated": False, "message": "Sign in to continue."})
        self.assertEqual(self.call("remembered_credentials"), {"email": self.EMAIL, "password": self.PASSWORD})
        self.quit_app()
        self.assertEqual(self.stored_cookies(), [])


if __name__ == "__main__":
    unittest.main()
