import re
import unittest

from .support import COOKIE_NAME, ServiceTestCase

SESSION = "desktop-app/session.php"


class AccountReply(ServiceTestCase):
    def test_valid_session_answers_the_account_reply(self):
        seeded = self.seed(
            accounts=[{"email": "Ada.Admin@example.test", "password": "a long password 1", "firstName": "Ada",
                       "lastName": "Admin", "role": "admin"}],
        )
        self.assertEqual(seeded["accounts"][0]["email"], "Ada.Admin@example.test")
        cases = [
            ("demo account", self.demo["email"], self.demo["password"],
             {"name": "Demo Designer", "email": self.demo["email"], "role": "member"}),
            ("admin signed in with other letter case", "ada.admin@EXAMPLE.test", "a long password 1",
             {"name": "Ada Admin", "email": "Ada.Admin@example.test", "role": "admin"}),
        ]
        for label, address, password, expected in cases:
            with self.subTest(label):
                reply = self.member_client(address, password).get(SESSION)
                self.assertEqual(reply.status, 200)
                self.assertEqual(reply.header("Content-Type"), "application/json")
                body = reply.json()
                self.assertEqual({k: body[k] for k in expected}, expected)
                self.assertRegex(body["validatedAt"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")

    def test_session_stays_valid_until_its_lifetime_ends(self):
        client = self.member_client()
        self.control_json("POST", "clock", {"advance": 3600 - 60})
        self.assertEqual(client.get(SESSION).status, 200)
        self.control_json("POST", "clock", {"advance": 61})
        self.assertEqual(client.get(SESSION).status, 401)

    def test_validated_at_follows_the_service_clock(self):
        client = self.member_client()
        first = client.get(SESSION).json()["validatedAt"]
        self.control_json("POST", "clock", {"advance": 120})
        later = client.get(SESSION).json()["validatedAt"]
        self.assertGreater(later, first)

    def test_refused_sessions_answer_401(self):
        seeded = self.seed(sessions=[{"email": self.demo["email"], "lifetime": -1},
                                     {"email": self.demo["email"]}])
        expired_cookie, live_cookie = (s["cookie"] for s in seeded["sessions"])
        self.assertEqual(self.client().get(SESSION, headers={"Cookie": f"{COOKIE_NAME}={live_cookie}"}).status, 200)

        def anonymous_cookie():
            client = self.client()
            client.get("login.php")
            return client.cookies[COOKIE_NAME]

        def expired_by_control():
            client = self.member_client()
            self.control_json("POST", "sessions/expire", {"email": self.demo["email"]})
            return client.cookies[COOKIE_NAME]

        cases = [
            ("no cookie", lambda: None, "not_signed_in"),
            ("unknown cookie", lambda: "not-a-session", "session_expired"),
            ("seeded expired session", lambda: expired_cookie, "session_expired"),
            ("session ended through control", expired_by_control, "session_expired"),
            ("anonymous form session", anonymous_cookie, "session_expired"),
        ]
        for label, cookie, code in cases:
            with self.subTest(label):
                value = cookie()
                headers = {"Cookie": f"{COOKIE_NAME}={value}"} if value is not None else {}
                reply = self.client().get(SESSION, headers=headers)
                self.assertEqual(reply.status, 401)
                self.assertEqual(reply.json()["code"], code)

    def test_only_get_is_answered(self):
        reply = self.member_client().post(SESSION, body=b"")
        self.assertEqual(reply.status, 405)
        self.assertEqual(reply.header("Allow"), "GET")

    def test_session_cookie_value_is_opaque(self):
        value = self.member_client().cookies[COOKIE_NAME]
        self.assertRegex(value, r"^[A-Za-z0-9_-]{40,}$")
        self.assertIsNone(re.search(re.escape(self.demo["email"].split("@")[0]), value))


if __name__ == "__main__":
    unittest.main()
