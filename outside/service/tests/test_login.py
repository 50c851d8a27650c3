import email.utils
import time
import unittest

from .support import COOKIE_NAME, ServiceTestCase, csrf_token

WRONG = "The email or password is not correct."
EXPIRED = "Your session expired. Please try again."


class LoginFormPage(ServiceTestCase):
    def test_form_page_carries_token_marker_and_a_session_cookie(self):
        client = self.client()
        reply = client.get("login.php")
        self.assertEqual(reply.status, 200)
        self.assertTrue(reply.header("Content-Type").startswith("text/html"))
        token = csrf_token(reply.text)
        self.assertTrue(token)
        for field in ('name="next" value="index.php"', 'name="email"', 'name="password"'):
            self.assertIn(field, reply.text)
        cookies = reply.set_cookies()
        self.assertEqual([c["name"] for c in cookies], [COOKIE_NAME])
        cookie = cookies[0]
        self.assertIs(cookie.get("secure"), True)
        self.assertIs(cookie.get("httponly"), True)
        self.assertEqual(cookie.get("path"), "/")
        self.assertNotIn("domain", cookie)  # host-only: the cookie's domain is exactly "localhost"
        self.assertGreater(int(cookie["max-age"]), 0)
        expires = email.utils.parsedate_to_datetime(cookie["expires"]).timestamp()
        self.assertAlmostEqual(expires, time.time() + int(cookie["max-age"]), delta=30)

    def test_page_shown_again_keeps_the_session_and_its_token(self):
        client = self.client()
        first = csrf_token(client.get("login.php").text)
        again = client.get("login.php")
        self.assertEqual(again.set_cookies(), [])
        self.assertEqual(csrf_token(again.text), first)

    def test_each_new_visitor_gets_its_own_token(self):
        self.assertNotEqual(csrf_token(self.client().get("login.php").text),
                            csrf_token(self.client().get("login.php").text))


class LoginRoundTrip(ServiceTestCase):
    def test_accepted_credentials_redirect_with_a_new_member_cookie(self):
        client = self.client()
        token = csrf_token(client.get("login.php").text)
        anonymous = client.cookies[COOKIE_NAME]
        reply = client.post("login.php", form=[("csrf_token", token), ("next", "index.php"),
                                               ("email", self.demo["email"]), ("password", self.demo["password"])])
        self.assertEqual(reply.status, 302)
        self.assertEqual(reply.header("Location"), "/index.php")
        member = client.cookies[COOKIE_NAME]
        self.assertNotEqual(member, anonymous)
        self.assertIs(reply.set_cookies()[0].get("secure"), True)
        session = client.get("desktop-app/session.php")
        self.assertEqual(session.status, 200)
        self.assertEqual(session.json()["email"], self.demo["email"])
        # The anonymous session that carried the token is gone.
        stale = client.get("desktop-app/session.php", headers={"Cookie": f"{COOKIE_NAME}={anonymous}"})
        self.assertEqual(stale.status, 401)

    def test_email_is_matched_without_case_and_surrounding_spaces(self):
        reply = self.sign_in(self.client(), "  " + self.demo["email"].upper() + " ", self.demo["password"])
        self.assertEqual(reply.status, 302)

    def test_next_address_is_kept_only_when_it_stays_on_the_site(self):
        cases = [("projects.php", "/projects.php"), ("account/index.php?tab=1", "/account/index.php?tab=1"),
                 ("https://elsewhere.example/", "/index.php"), ("//elsewhere.example/x", "/index.php"),
                 ("../secret", "/index.php"), ("", "/index.php")]
        for next_value, location in cases:
            with self.subTest(next=next_value):
                client = self.client()
                token = csrf_token(client.get("login.php").text)
                reply = client.post("login.php", form=[("csrf_token", token), ("next", next_value),
                                                       ("email", self.demo["email"]),
                                                       ("password", self.demo["password"])])
                self.assertEqual(reply.status, 302)
                self.assertEqual(reply.header("Location"), location)

    def test_refused_credentials_answer_200_and_start_no_member_session(self):
        self.seed(accounts=[{"email": "unverified@example.test", "password": "a long password 1",
                             "verified": False},
                            {"email": "google-only@example.test", "password": None}])
        cases = [
            ("wrong password", self.demo["email"], self.demo["password"] + "x"),
            ("password with a trailing space", self.demo["email"], self.demo["password"] + " "),
            ("empty password", self.demo["email"], ""),
            ("unknown e-mail", "nobody@example.test", self.demo["password"]),
            ("unverified account", "unverified@example.test", "a long password 1"),
            ("account without a password", "google-only@example.test", ""),
        ]
        for label, email_address, password in cases:
            with self.subTest(label):
                client = self.client()
                reply = self.sign_in(client, email_address, password)
                self.assertEqual(reply.status, 200)
                self.assertIn(WRONG, reply.text)
                self.assertEqual(reply.set_cookies(), [])
                self.assertEqual(client.get("desktop-app/session.php").status, 401)


class LoginTokenChecks(ServiceTestCase):
    def _post(self, client, token, cookie_header=None):
        headers = {"Cookie": cookie_header} if cookie_header is not None else None
        fields = [("next", "index.php"), ("email", self.demo["email"]), ("password", self.demo["password"])]
        if token is not None:
            fields.insert(0, ("csrf_token", token))
        return client.post("login.php", form=fields, headers=headers)

    def test_a_token_that_does_not_match_the_session_is_refused(self):
        other = self.client()
        other_token = csrf_token(other.get("login.php").text)
        cases = [
            ("wrong token", lambda c, t: self._post(c, t + "x")),
            ("empty token", lambda c, t: self._post(c, "")),
            ("no token field", lambda c, t: self._post(c, None)),
            ("another visitor's token", lambda c, t: self._post(c, other_token)),
            ("right token without the cookie", lambda c, t: self._post(c, t, cookie_header="")),
            ("right token with an unknown cookie", lambda c, t: self._post(c, t, f"{COOKIE_NAME}=forged")),
        ]
        for label, send in cases:
            with self.subTest(label):
                client = self.client()
                token = csrf_token(client.get("login.php").text)
                reply = send(client, token)
                self.assertEqual(reply.status, 200)
                self.assertIn(EXPIRED, reply.text)
                self.assertIsNotNone(csrf_token(reply.text))
                self.assertEqual(client.get("desktop-app/session.php").status, 401)

    def test_a_token_expires_with_its_form_session(self):
        client = self.client()
        token = csrf_token(client.get("login.php").text)
        self.control_json("POST", "clock", {"advance": 2 * 3600 + 1})
        reply = self._post(client, token)
        self.assertEqual(reply.status, 200)
        self.assertIn(EXPIRED, reply.text)


class IndexPage(ServiceTestCase):
    def test_index_page_needs_a_member_session(self):
        self.assertEqual(self.client().get("index.php").status, 302)
        self.assertEqual(self.member_client().get("index.php").status, 200)


if __name__ == "__main__":
    unittest.main()
