import unittest

from .support import ServiceTestCase, csrf_token

CREATED = "Account created. Check your email to verify it."
RESET_CREATED = "If an active account uses that email, a reset link has been created."
EXPIRED = "Your session expired. Please try again."


class FormTestCase(ServiceTestCase):
    def post_form(self, client, page_path, fields, token=None):
        """GET the form page, then POST the fields after its token, as the desktop client does."""
        page = client.get(page_path)
        self.assertEqual(page.status, 200)
        found = csrf_token(page.text)
        self.assertIsNotNone(found)
        return client.post(page_path, form=[("csrf_token", found if token is None else token), *fields])

    def submit(self, client, page_path, fields, token=None):
        """The page a browser ends on: the POST's reply, or the page its redirect names."""
        reply = self.post_form(client, page_path, fields, token)
        if reply.status == 303:
            self.assertEqual(reply.header("Location"), "/" + page_path.split("?")[0])
            return client.get(reply.header("Location"))
        return reply

    def outbox(self, kind=None):
        messages = self.control_json("GET", "outbox")["messages"]
        return [m for m in messages if kind is None or m["kind"] == kind]

    def link_path(self, message):
        self.assertTrue(message["link"].startswith(self.service.root))
        return message["link"][len(self.service.root):]


def registration(email="new.member@example.test", password="twelve chars", first=" Ada ", last="Lovelace",
                 terms="1", invite=""):
    fields = [("invite", invite), ("first_name", first), ("last_name", last), ("email", email),
              ("password", password)]
    if terms is not None:
        fields.append(("terms", terms))
    return fields


class AcceptedForms(FormTestCase):
    def test_an_accepted_form_redirects_to_a_notice_shown_once(self):
        for page_path, fields, marker in (
            ("register.php", registration(), CREATED),
            ("forgot-password.php", [("email", self.demo["email"])], RESET_CREATED),
        ):
            with self.subTest(page_path):
                client = self.client()
                reply = self.post_form(client, page_path, fields)
                self.assertEqual(reply.status, 303)
                self.assertEqual(reply.header("Location"), "/" + page_path)
                self.assertNotIn(marker, reply.text)
                self.assertIn(marker, client.get(page_path).text)
                again = client.get(page_path)
                self.assertNotIn(marker, again.text)
                self.assertIsNotNone(csrf_token(again.text))
                # The notice belongs to the session that posted the form.
                self.assertNotIn(marker, self.client().get(page_path).text)


class Registration(FormTestCase):
    def test_registration_then_verification_then_sign_in(self):
        client = self.client()
        reply = self.submit(client, "register.php", registration(email=" new.member@example.test "))
        self.assertEqual(reply.status, 200)
        self.assertIn(CREATED, reply.text)
        # Not yet verified: the password is refused.
        self.assertEqual(self.sign_in(self.client(), "new.member@example.test", "twelve chars").status, 200)
        [message] = self.outbox("verify")
        self.assertEqual(message["to"], "new.member@example.test")
        verified = self.client().get(self.link_path(message))
        self.assertEqual(verified.status, 200)
        self.assertEqual(self.client().get(self.link_path(message)).status, 400)  # a link works once
        member = self.member_client("new.member@example.test", "twelve chars")
        self.assertEqual(member.get("desktop-app/session.php").json()["name"], "Ada Lovelace")

    def test_refusals_answer_200_pages_with_the_website_sentence(self):
        cases = [
            ("terms not accepted", registration(terms=None), "You must accept the terms and privacy notice."),
            ("terms with another value", registration(terms="on"), "You must accept the terms and privacy notice."),
            ("e-mail without at sign", registration(email="nobody.example.test"), "Enter a valid email address."),
            ("eleven characters", registration(password="elevenchars"),
             "Use at least 12 characters for your password."),
            ("eleven four-byte characters", registration(password="😀" * 11),
             "Use at least 12 characters for your password."),
            ("invitation that does not exist", registration(invite="abc"),
             "This invitation is invalid or has expired."),
            ("empty last name", registration(last="  "), "The account could not be created."),
            ("e-mail of an existing account", registration(email=self.demo["email"].upper()),
             "An account with this email already exists."),
        ]
        for label, fields, sentence in cases:
            with self.subTest(label):
                reply = self.submit(self.client(), "register.php", fields)
                self.assertEqual(reply.status, 200)
                self.assertIn(sentence, reply.text)
                self.assertNotIn(CREATED, reply.text)
        self.assertEqual(self.outbox(), [])

    def test_twelve_two_byte_characters_are_enough(self):
        reply = self.submit(self.client(), "register.php", registration(password="é" * 12))
        self.assertIn(CREATED, reply.text)

    def test_a_wrong_token_is_refused(self):
        reply = self.submit(self.client(), "register.php", registration(), token="forged")
        self.assertIn(EXPIRED, reply.text)
        self.assertEqual(self.outbox(), [])


class PasswordReset(FormTestCase):
    def test_the_same_answer_whether_or_not_the_account_exists(self):
        for address in (f"  {self.demo['email']} ", "nobody@example.test"):
            with self.subTest(address=address):
                reply = self.submit(self.client(), "forgot-password.php", [("email", address)])
                self.assertEqual(reply.status, 200)
                self.assertIn(RESET_CREATED, reply.text)
        self.assertEqual([m["to"] for m in self.outbox("reset")], [self.demo["email"]])

    def test_refusals(self):
        cases = [
            ("no at sign", [("email", "nobody")], None, "Enter a valid email address."),
            ("spaces only", [("email", "   ")], None, "Enter a valid email address."),
            ("wrong token", [("email", self.demo["email"])], "forged", EXPIRED),
        ]
        for label, fields, token, sentence in cases:
            with self.subTest(label):
                reply = self.submit(self.client(), "forgot-password.php", fields, token)
                self.assertIn(sentence, reply.text)
                self.assertNotIn(RESET_CREATED, reply.text)
        self.assertEqual(self.outbox(), [])

    def test_reset_link_sets_a_new_password_once_and_ends_sessions(self):
        signed_in = self.member_client()
        self.submit(self.client(), "forgot-password.php", [("email", self.demo["email"])])
        path = self.link_path(self.outbox("reset")[0])
        browser = self.client()
        short = self.submit(browser, path, [("token", path.split("token=")[1]), ("password", "short")])
        self.assertIn("Use at least 12 characters for your password.", short.text)
        page = browser.get(path)
        token = path.split("token=")[1]
        changed = browser.post("reset-password.php", form=[("csrf_token", csrf_token(page.text)), ("token", token),
                                                            ("password", "a brand new password")])
        self.assertEqual(changed.status, 200)
        self.assertEqual(signed_in.get("desktop-app/session.php").status, 401)
        self.assertEqual(self.sign_in(self.client(), self.demo["email"], self.demo["password"]).status, 200)
        self.assertEqual(self.sign_in(self.client(), self.demo["email"], "a brand new password").status, 302)
        self.assertEqual(browser.get(path).status, 400)

    def test_reset_link_expires(self):
        self.submit(self.client(), "forgot-password.php", [("email", self.demo["email"])])
        path = self.link_path(self.outbox("reset")[0])
        self.control_json("POST", "clock", {"advance": 3601})
        self.assertEqual(self.client().get(path).status, 400)


if __name__ == "__main__":
    unittest.main()
