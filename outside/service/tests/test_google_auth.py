import unittest
import urllib.parse

from .support import COOKIE_NAME, ServiceTestCase, csrf_token

START = "desktop-app/google-auth-start.php"
STATUS = "desktop-app/google-auth-status.php"


class GoogleSignIn(ServiceTestCase):
    def start(self, client):
        reply = client.post(START, body=b"")
        self.assertEqual(reply.status, 200)
        return reply.json()

    def poll(self, client, started, secret=None):
        return client.post(STATUS, form=[("request_id", started["requestId"]),
                                         ("secret", started["secret"] if secret is None else secret)])

    def test_start_answers_an_authorisation_address_request_and_secret(self):
        started = self.start(self.client())
        self.assertTrue(started["authorizationUrl"].startswith(self.service.root))
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(started["authorizationUrl"]).query)
        self.assertEqual(query["request"], [started["requestId"]])
        self.assertGreaterEqual(len(started["secret"]), 32)
        self.assertNotEqual(self.start(self.client())["requestId"], started["requestId"])

    def test_flow_from_start_to_complete_hands_over_a_member_session(self):
        client = self.client()
        started = self.start(client)
        for _ in range(2):
            pending = self.poll(client, started)
            self.assertEqual((pending.status, pending.json()), (200, {"status": "pending"}))
            self.assertEqual(pending.set_cookies(), [])
        self.control_json("POST", "google/complete", {"requestId": started["requestId"]})
        complete = self.poll(client, started)
        self.assertEqual(complete.status, 200)
        self.assertEqual(complete.json(), {"status": "complete", "email": self.demo["email"]})
        cookie = complete.set_cookies()[0]
        self.assertEqual(cookie["name"], COOKIE_NAME)
        self.assertTrue(cookie["secure"] is True and cookie["httponly"] is True and cookie["path"] == "/")
        session = client.get("desktop-app/session.php")
        self.assertEqual(session.status, 200)
        self.assertEqual(session.json()["email"], self.demo["email"])
        # The request is used up.
        self.assertEqual(self.poll(client, started).status, 410)

    def test_complete_for_a_new_google_account_makes_the_account(self):
        client = self.client()
        started = self.start(client)
        self.control_json("POST", "google/complete", {"email": "new.designer@example.test"})
        self.assertEqual(self.poll(client, started).json()["email"], "new.designer@example.test")
        self.assertEqual(client.get("desktop-app/session.php").json()["email"], "new.designer@example.test")

    def test_status_refusals(self):
        cases = [
            ("wrong secret", lambda c, s: self.poll(c, s, secret=s["secret"] + "x"), 403, "invalid"),
            ("unknown request", lambda c, s: c.post(STATUS, form=[("request_id", "nope"), ("secret", s["secret"])]),
             403, "invalid"),
            ("missing secret", lambda c, s: c.post(STATUS, form=[("request_id", s["requestId"])]), 400, "invalid"),
            ("expired by time", lambda c, s: (self.control_json("POST", "clock", {"advance": 601}),
                                              self.poll(c, s))[1], 410, "expired"),
            ("expired through control", lambda c, s: (self.control_json(
                "POST", "google/complete", {"requestId": s["requestId"], "outcome": "expired"}),
                self.poll(c, s))[1], 410, "expired"),
            ("denied by the designer", lambda c, s: (self.control_json(
                "POST", "google/complete", {"requestId": s["requestId"], "outcome": "denied"}),
                self.poll(c, s))[1], 200, "denied"),
        ]
        for label, send, status, state in cases:
            with self.subTest(label):
                self.control_json("POST", "reset")
                client = self.client()
                started = self.start(client)
                reply = send(client, started)
                self.assertEqual(reply.status, status)
                self.assertEqual(reply.json()["status"], state)
                self.assertEqual(reply.set_cookies(), [])

    def test_control_refuses_to_complete_what_is_not_pending(self):
        started = self.start(self.client())
        self.control_json("POST", "google/complete", {"requestId": started["requestId"], "outcome": "denied"})
        # Without a requestId the newest pending request is meant, and none is pending now.
        self.assertIn("error", self.control_json("POST", "google/complete", {}, status=400))
        cases = [
            {"requestId": started["requestId"]},
            {"requestId": "unknown"},
            {"requestId": self.start(self.client())["requestId"], "outcome": "maybe"},
            {"requestId": self.start(self.client())["requestId"], "email": "not an address"},
        ]
        for body in cases:
            with self.subTest(body=body):
                self.assertIn("error", self.control_json("POST", "google/complete", body, status=400))

    def test_control_lists_requests_with_their_state(self):
        first = self.start(self.client())
        second = self.start(self.client())
        self.control_json("POST", "google/complete", {"requestId": first["requestId"]})
        listed = {r["requestId"]: r for r in self.control_json("GET", "google")["requests"]}
        self.assertEqual(listed[first["requestId"]]["state"], "complete")
        self.assertEqual(listed[first["requestId"]]["email"], self.demo["email"])
        self.assertEqual(listed[second["requestId"]]["state"], "pending")
        self.assertNotIn("secret", str(listed))

    def test_consent_page_in_the_browser_completes_the_request(self):
        app = self.client()
        started = self.start(app)
        browser = self.client()
        path = started["authorizationUrl"][len(self.service.root):]
        page = browser.get(path)
        self.assertEqual(page.status, 200)
        token = csrf_token(page.text)
        refused = browser.post("google-auth.php", form=[("csrf_token", "x"), ("request", started["requestId"]),
                                                        ("email", self.demo["email"]), ("outcome", "complete")])
        self.assertIn("Your session expired. Please try again.", refused.text)
        self.assertEqual(self.poll(app, started).json()["status"], "pending")
        done = browser.post("google-auth.php", form=[("csrf_token", token), ("request", started["requestId"]),
                                                     ("email", self.demo["email"]), ("outcome", "complete")])
        self.assertEqual(done.status, 200)
        self.assertEqual(self.poll(app, started).json()["status"], "complete")


if __name__ == "__main__":
    unittest.main()
