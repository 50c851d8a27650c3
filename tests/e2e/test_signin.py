"""Password sign-in on the real application against the stand-in service on
the port compiled into the configuration, with the real keyring: the session
survives a restart, and sign-out ends it."""

import fcntl
import http.client
import json
import os
import shutil
import sqlite3
import ssl
import subprocess
import tempfile
import time
import unittest

from test_keyring import Keyring
from tldriver import ROOT, Display, Home, Session

DISPLAY = Display()
PORT = 47443
CERTIFICATES = os.path.join(ROOT, "build", "service-ca")


class StandInService:
    """The stand-in on port 47443, held under the shared lock of that port."""

    LOCK = "/tmp/tessolume-e2e-%d.lock" % PORT

    def __init__(self):
        self.lock = None
        self.proc = None
        self.folder = None

    def start(self):
        self.lock = open(self.LOCK, "w")
        fcntl.flock(self.lock, fcntl.LOCK_EX)
        self.folder = tempfile.mkdtemp(prefix="tl-e2e-service-")
        port_file = os.path.join(self.folder, "port")
        self.log = open(os.path.join(self.folder, "service.log"), "wb")
        self.proc = subprocess.Popen(
            [os.path.join(ROOT, "outside", "service", "tessolume-service"), "--port", str(PORT),
             "--data", os.path.join(self.folder, "data"),
             "--cert", os.path.join(CERTIFICATES, "server.pem"), "--key", os.path.join(CERTIFICATES, "server.key"),
             "--port-file", port_file],
            stdout=self.log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        for _ in range(200):
            if os.path.exists(port_file):
                return self
            if self.proc.poll() is not None:
                break
            time.sleep(0.05)
        self.stop()
        raise RuntimeError("the stand-in service did not start")

    def control(self, method, name, body=None):
        tls = ssl.create_default_context(cafile=os.path.join(CERTIFICATES, "ca.pem"))
        connection = http.client.HTTPSConnection("localhost", PORT, context=tls, timeout=30)
        try:
            data = None if body is None else json.dumps(body).encode()
            connection.request(method, "/__control/" + name, body=data,
                               headers={"Content-Type": "application/json"})
            reply = connection.getresponse()
            text = reply.read()
            if reply.status != 200:
                raise RuntimeError("control %s: %s %s" % (name, reply.status, text))
            return json.loads(text)
        finally:
            connection.close()

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        if self.proc:
            self.log.close()
        if self.folder:
            shutil.rmtree(self.folder, ignore_errors=True)
        if self.lock:
            self.lock.close()
            self.lock = None


def setUpModule():
    DISPLAY.number = DISPLAY.start()


def tearDownModule():
    DISPLAY.stop()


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
