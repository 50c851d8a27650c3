"""The sign-in page in the real application against the stand-in service:
the session check at load, password sign-in, the reset and registration views."""

import unittest

from standin import SERVICE, setUpModule, tearDownModule  # noqa: F401 (module fixtures)
from tldriver import INDEX, AppTest

PROJECTS = "tessolume://app/projects.html"


class SignInPageTest(AppTest):
    start_page = None

    def setUp(self):
        self.demo = SERVICE.reset()
        s = self.s
        s.navigate(INDEX)
        self.assertTrue(s.wait_for(lambda: self.text("sign-in-feedback") == "Sign in to continue."),
                        (s.url(), self.text("sign-in-feedback")))
        # Whatever the remembered credentials filled in is not this test's input.
        s.execute("for (const id of ['email', 'password']) document.getElementById(id).value = '';")

    # ---- page helpers ----

    def text(self, element_id):
        return self.s.execute("const e = document.getElementById(arguments[0]); return e ? e.textContent : null;",
                              element_id)

    def value(self, element_id):
        return self.s.execute("return document.getElementById(arguments[0]).value;", element_id)

    def shown(self, css):
        return self.s.execute("const e = document.querySelector(arguments[0]);"
                              "return !!e && getComputedStyle(e).display !== 'none';", css)

    def focused(self):
        return self.s.execute("return document.activeElement && document.activeElement.id;")

    def fill_registration(self, email, password, repeat):
        s = self.s
        s.type("#first-name", " Grace ")
        s.type("#last-name", "Hopper")
        s.execute("document.getElementById('register-email').value = '';")
        s.type("#register-email", email)
        s.type("#register-password", password)
        s.type("#repeat-password", repeat)
        s.click("#register-form input[name=terms]")
        s.click("#register-form button[type=submit]")

    # ---- password sign-in ----

    def test_a_wrong_password_shows_the_sentence_and_empties_the_password(self):
        s = self.s
        s.type("#email", self.demo["email"])
        s.type("#password", "not the password")
        s.click("#sign-in-form button[type=submit]")
        self.assertTrue(s.wait_for(lambda: self.text("sign-in-feedback") == "The email or password is not correct."),
                        self.text("sign-in-feedback"))
        self.assertEqual(self.value("password"), "")
        self.assertEqual(self.value("email"), self.demo["email"])
        self.assertEqual(s.execute("const b = document.querySelector('#sign-in-form button[type=submit]');"
                                   "return [b.textContent, b.disabled];"), ["Sign in", False])
        self.assertEqual(s.url(), INDEX)

    def test_a_correct_password_moves_on_and_the_session_then_resumes_at_load(self):
        s = self.s
        s.type("#email", "  " + self.demo["email"] + " ")
        s.type("#password", self.demo["password"])
        s.click("#sign-in-form button[type=submit]")
        self.assertTrue(s.wait_for(lambda: s.url() == PROJECTS, timeout=20), (s.url(), self.text("sign-in-feedback")))

        # The sign-in page confirms the stored session with the service and moves on by itself.
        checks = len(SERVICE.requests("desktop-app/session.php"))
        s.navigate(INDEX)
        self.assertTrue(s.wait_for(lambda: s.url() == PROJECTS, timeout=20), s.url())
        self.assertGreater(len(SERVICE.requests("desktop-app/session.php")), checks)

        self.assertEqual(s.invoke("sign_out")[0], "ok")
        self.assertTrue(s.wait_for(lambda: s.url() == INDEX), s.url())

    def test_a_blank_email_sends_nothing(self):
        s = self.s
        s.execute("document.getElementById('email').value = '   ';"
                  "document.getElementById('password').value = 'secret';"
                  "document.getElementById('sign-in-form').dispatchEvent("
                  "  new Event('submit', {cancelable: true}));")
        self.assertEqual(self.text("sign-in-feedback"), "Sign in to continue.")
        self.assertEqual(s.execute("return document.querySelector('#sign-in-form button[type=submit]').textContent"),
                         "Sign in")
        self.assertEqual(SERVICE.requests("login.php"), [])

    # ---- the other views ----

    def test_views_carry_the_email_and_swap_the_illustration_for_the_privacy_policy(self):
        s = self.s
        s.type("#email", "someone@example.test")
        s.click("[data-auth-view=register]")
        self.assertTrue(self.shown("#register-form"))
        self.assertFalse(self.shown("#sign-in-form"))
        self.assertFalse(self.shown("[data-sign-in-art]"))
        self.assertTrue(self.shown("[data-privacy-policy]"))
        self.assertEqual(self.focused(), "first-name")
        self.assertEqual(self.value("register-email"), "someone@example.test")
        self.assertTrue(s.wait_for(lambda: s.execute(
            "const d = document.querySelector('[data-privacy-policy]').contentDocument;"
            "return d && d.readyState === 'complete' && [d.location.href, d.querySelector('h1').textContent];")),
            "the privacy frame did not load")
        self.assertEqual(s.execute("const d = document.querySelector('[data-privacy-policy]').contentDocument;"
                                   "return [d.location.href, d.querySelector('h1').textContent];"),
                         ["tessolume://app/privacy-policy.html", "Privacy policy"])

        s.click("#register-form [data-auth-view=signin]")
        self.assertTrue(self.shown("#sign-in-form"))
        self.assertTrue(self.shown("[data-sign-in-art]"))
        self.assertFalse(self.shown("[data-privacy-policy]"))
        self.assertEqual(self.focused(), "email")

        s.click("[data-auth-view=forgot]")
        self.assertTrue(self.shown("#forgot-form"))
        self.assertFalse(self.shown("#register-form"))
        self.assertEqual(self.value("forgot-email"), "someone@example.test")
        self.assertEqual(self.focused(), "forgot-email")
        s.click("#forgot-form [data-auth-view=signin]")
        s.type("#email", ".other")
        s.click("[data-auth-view=forgot]")
        self.assertEqual(self.value("forgot-email"), "someone@example.test")  # a filled field stays
        s.click("#forgot-form [data-auth-view=signin]")

    def test_different_passwords_are_refused_on_the_page(self):
        s = self.s
        s.click("[data-auth-view=register]")
        self.fill_registration("grace@example.test", "twelve chars!", "twelve chars?")
        self.assertEqual(self.text("register-feedback"), "The passwords do not match.")
        self.assertEqual(self.focused(), "repeat-password")
        self.assertFalse(s.execute("return document.querySelector('#register-form button[type=submit]').disabled"))
        self.assertEqual(SERVICE.requests("register.php"), [])
        s.click("#register-form [data-auth-view=signin]")

    def test_a_registration_shows_the_created_view(self):
        s = self.s
        s.click("[data-auth-view=register]")
        self.fill_registration("grace@example.test", "a long password", "a long password")
        self.assertTrue(s.wait_for(lambda: self.shown("#register-success"), timeout=20), self.text("register-feedback"))
        self.assertFalse(self.shown("#register-form"))
        self.assertFalse(self.shown("[data-sign-in-art]"))
        self.assertTrue(self.shown("[data-privacy-policy]"))
        self.assertEqual(self.text("register-feedback"), "Account created. Check your email to verify it.")
        self.assertEqual(s.execute("return [...document.querySelectorAll('#register-form input')]"
                                   ".map(i => i.type === 'checkbox' ? i.checked : i.value)"),
                         ["", "", "", "", "", False])
        [post] = SERVICE.requests("register.php", "POST")
        self.assertIn("&first_name=Grace&last_name=Hopper&email=grace%40example.test&", post["bodyText"])
        outbox = SERVICE.control("GET", "outbox")["messages"]
        self.assertEqual([(m["kind"], m["to"]) for m in outbox], [("verify", "grace@example.test")])

        s.click("#register-success [data-auth-view=signin]")
        self.assertFalse(self.shown("#register-success"))
        self.assertTrue(self.shown("#sign-in-form"))

    def test_a_password_reset_shows_the_website_sentence(self):
        s = self.s
        s.click("[data-auth-view=forgot]")
        s.type("#forgot-email", self.demo["email"])
        s.click("#forgot-form button[type=submit]")
        sent = "If an active account uses that email, a reset link has been sent."
        self.assertTrue(s.wait_for(lambda: self.text("forgot-feedback") == sent, timeout=20),
                        self.text("forgot-feedback"))
        self.assertFalse(s.execute("return document.querySelector('#forgot-form button[type=submit]').disabled"))
        outbox = SERVICE.control("GET", "outbox")["messages"]
        self.assertEqual([(m["kind"], m["to"]) for m in outbox], [("reset", self.demo["email"])])
        s.click("#forgot-form [data-auth-view=signin]")


if __name__ == "__main__":
    unittest.main()
