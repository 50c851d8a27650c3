"""The account page in the real application against the stand-in service:
the profile and its name in the header, the password change and a sign-in
with the new password, the load history with a project deletion, and
screenshots of the sections (kept under build/e2e-artifacts/)."""

import base64
import os
import time

from standin import SERVICE, setUpModule, tearDownModule  # noqa: F401 (module fixtures)
from tldriver import DISPLAY, GLYPHS_FIXTURES, INDEX, ROOT, AppTest

ACCOUNT = "tessolume://app/account.html"
ENDPOINT = "desktop-app/account.php"
ARTIFACTS = os.path.join(ROOT, "build", "e2e-artifacts")


class AccountPageTest(AppTest):
    start_page = None

    def ok(self, name, args=None):
        answer = self.s.invoke(name, args or {})
        self.assertEqual(answer[0], "ok", (name, answer))
        return answer[1]

    def text(self, css):
        return self.s.execute("var e = document.querySelector(arguments[0]); return e ? e.textContent : null;", css)

    def message(self):
        return self.s.execute("var m = document.getElementById('account-message');"
                              "return m.hidden ? null : [m.textContent, m.classList.contains('success')];")

    def retype(self, css, text):
        self.s.cmd("POST", "/element/%s/clear" % self.s.find(css), {})
        self.s.type(css, text)

    def show(self, address):
        self.s.navigate(address)
        self.assertTrue(self.s.wait_for(lambda: self.s.url() == address), self.s.url())

    def screenshot(self, name):
        os.makedirs(ARTIFACTS, exist_ok=True)
        time.sleep(0.3)
        self.s.screenshot(os.path.join(ARTIFACTS, name))

    def signed_in(self, password):
        self.show(INDEX)
        return self.s.invoke("sign_in", {"email": self.demo["email"], "password": password})

    def test_profile_password_and_history(self):
        s = self.s
        self.demo = SERVICE.reset()
        self.assertTrue(self.signed_in(self.demo["password"])[1]["authenticated"])

        # The account page opens through its command.
        self.assertEqual(s.invoke("open_member_account"), ["ok", None])
        self.assertTrue(s.wait_for(lambda: s.url() == ACCOUNT + "#member"), s.url())
        self.assertTrue(s.wait_for(lambda: s.execute("return document.getElementById('email').value")
                                   == self.demo["email"]))
        self.assertEqual(self.text("#account-user-name"), "Demo Designer")
        self.assertEqual(s.title(), "Tessolume · Your account")
        self.screenshot("account-member.png")

        # A saved profile: the form follows the reply; the header follows on the next focus.
        self.retype("#first-name", "Grace")
        self.retype("#last-name", "Hopper")
        self.retype("#forum-nickname", "GraceTypes")
        s.click("#profile-form button[type=submit]")
        self.assertTrue(s.wait_for(lambda: self.message() is not None), self.message())
        self.assertEqual(self.message(), ["Your account was updated.", True])
        self.assertTrue(s.execute("return document.getElementById('forum-nickname').readOnly"))
        self.assertEqual(self.text("#nickname-help"), "This public nickname is permanent.")
        self.assertEqual(self.text("#account-user-name"), "Demo Designer")
        s.execute("window.dispatchEvent(new FocusEvent('focus'));")
        self.assertTrue(s.wait_for(lambda: self.text("#account-user-name") == "Grace Hopper"),
                        self.text("#account-user-name"))
        self.assertEqual(self.ok("current_account")["name"], "Grace Hopper")
        [post] = SERVICE.requests(ENDPOINT, "POST")
        self.assertEqual(post["bodyText"], '{"action":"update_profile","company":"","firstName":"Grace",'
                                           '"forumNickname":"GraceTypes","lastName":"Hopper"}')

        # The password: a refusal of the service shows its sentence, a change lets the new one sign in.
        fresh = "a new password for Grace"
        for current, expected in [("not the password", ["The current password is not correct.", False]),
                                  (self.demo["password"], None)]:
            self.retype("#current-password", current)
            self.retype("#new-password", fresh)
            self.retype("#repeat-password", fresh)
            s.click("#password-form button[type=submit]")
            self.assertTrue(s.wait_for(lambda: self.message() is not None
                                       and self.message()[0] != "Your account was updated."), self.message())
            if expected:
                self.assertEqual(self.message(), expected)
        self.assertTrue(self.message()[1], self.message())
        self.assertEqual(s.execute("return document.getElementById('new-password').value"), "")
        self.ok("sign_out")
        self.assertFalse(self.signed_in(self.demo["password"])[1]["authenticated"])
        self.assertTrue(self.signed_in(fresh)[1]["authenticated"])

        # The load history lists a saved project; deleting it leaves its row as "Deleted".
        with open(os.path.join(GLYPHS_FIXTURES, "GlyphsUnitTestSans.glyphs"), "rb") as f:
            font = f.read()
        self.ok("save_local_project", {"projectId": None, "name": "GlyphsUnitTestSans.glyphs",
                                       "base64": base64.b64encode(font).decode("ascii"),
                                       "masterCount": None, "originalSourcePath": None})
        self.show(ACCOUNT + "#history")
        self.assertTrue(s.wait_for(lambda: s.execute(
            "return !document.getElementById('history-table-wrap').hidden")), self.text("#history-status"))
        row = s.execute("return [...document.querySelectorAll('#history-rows td')].map(c => c.textContent)")
        self.assertEqual(row[:3], ["GlyphsUnitTestSans.glyphs", "GLYPHS", "3"])
        self.assertEqual(row[4], "Delete project")
        self.assertEqual(self.text("#account-user-name"), "Grace Hopper")
        self.screenshot("account-history.png")
        s.click(".history-delete")
        self.assertTrue(s.wait_for(lambda: s.execute("return !document.querySelector('.tl-alert').hidden")))
        self.assertEqual(self.text(".tl-alert-message"),
                         "Delete the project associated with “GlyphsUnitTestSans.glyphs”?")
        s.click(".tl-alert-ok")
        self.assertTrue(s.wait_for(lambda: self.text("#history-rows .history-project-status") == "Deleted"),
                        self.text("#history-rows"))
        self.assertEqual(self.ok("list_local_projects"), [])

        # The other sections, for the record.
        self.show(ACCOUNT + "#backup")
        self.screenshot("account-backup.png")
        self.show(ACCOUNT + "#invoices")
        self.screenshot("account-invoices.png")

        # The narrow layout, in a window that may be 600 pixels wide: the
        # update window (Tessolume > Check for Updates…) showing the page.
        before = set(s.window_handles())
        DISPLAY.press_in("^Tessolume$", "F10", "Down", "Down", "Return")
        narrow = s.new_window(before)
        self.assertIsNotNone(narrow)
        s.cmd("POST", "/window", {"handle": narrow})
        s.cmd("POST", "/window/rect", {"width": 600, "height": 900})
        self.assertTrue(s.wait_for(lambda: s.execute("return innerWidth") == 600), s.execute("return innerWidth"))
        for section in ("member", "invoices", "history", "backup"):
            self.show(ACCOUNT + "#" + section)
            if section == "history":
                self.assertTrue(s.wait_for(lambda: self.text("#history-rows .history-project-status") == "Deleted"))
            self.screenshot("account-%s-600.png" % section)
        self.assertTrue(s.execute("return getComputedStyle(document.querySelector('[data-learning]')).display")
                        == "none")
        s.cmd("DELETE", "/window")
        s.cmd("POST", "/window", {"handle": self.main})
