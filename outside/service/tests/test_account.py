import unittest

from .support import ServiceTestCase

ACCOUNT = "desktop-app/account.php"
DESKTOP = {"X-Tessolume-Desktop": "1"}


class Account(ServiceTestCase):
    def setUp(self):
        super().setUp()
        self.member = self.member_client()

    def profile(self, client=None):
        reply = (client or self.member).get(ACCOUNT, headers=DESKTOP)
        self.assertEqual(reply.status, 200, reply.text)
        return reply.json()

    def post(self, body, client=None):
        return (client or self.member).post(ACCOUNT, json=body, headers=DESKTOP)

    def update(self, first="Ada", last="Lovelace", company="", nickname="", client=None):
        return self.post({"action": "update_profile", "firstName": first, "lastName": last, "company": company,
                          "forumNickname": nickname}, client)

    def change(self, current, new, confirmation=None, client=None):
        return self.post({"action": "change_password", "currentPassword": current, "newPassword": new,
                          "passwordConfirmation": new if confirmation is None else confirmation}, client)

    def test_profile_keys_in_order_and_refusals(self):
        profile = self.profile()
        self.assertEqual(list(profile), ["firstName", "lastName", "company", "email", "forumNickname",
                                         "forumNicknameLocked", "minimumPasswordLength"])
        self.assertEqual((profile["email"], profile["forumNicknameLocked"], profile["minimumPasswordLength"]),
                         (self.demo["email"], False, 12))
        self.assertEqual(self.member.get(ACCOUNT).status, 403)
        reply = self.client().get(ACCOUNT, headers=DESKTOP)
        self.assertEqual(reply.status, 401)
        self.assertIsInstance(reply.json()["error"], str)

    def test_profile_update_rules(self):
        self.seed(accounts=[{"email": "other@tessolume.test", "password": "other password 1",
                             "forumNickname": "TakenName"}])
        cases = [
            (self.update(first=" "), 422),
            (self.update(nickname="ab"), 422),
            (self.update(nickname="x" * 31), 422),
            (self.update(nickname="takenname"), 409),
        ]
        for reply, status in cases:
            self.assertEqual(reply.status, status, reply.text)
            self.assertIsInstance(reply.json()["error"], str)
        reply = self.update(first=" Ada ", company="Analytical", nickname="Countess")
        self.assertEqual(reply.status, 200, reply.text)
        self.assertEqual(list(reply.json()), ["message", "account"])
        account = reply.json()["account"]
        self.assertEqual((account["firstName"], account["company"], account["forumNickname"],
                          account["forumNicknameLocked"]), ("Ada", "Analytical", "Countess", True))
        # Permanent once set: the same nickname passes, another is refused.
        self.assertEqual(self.update(nickname="Countess").status, 200)
        self.assertEqual(self.update(nickname="Other").status, 409)
        self.assertEqual(self.profile()["forumNickname"], "Countess")

    def test_password_change_rules_and_other_sessions_end(self):
        other = self.member_client()
        self.seed(passwordPolicies=[{"email": self.demo["email"], "minimumPasswordLength": 16}])
        self.assertEqual(self.profile()["minimumPasswordLength"], 16)
        refused = [
            (self.change("wrong password", "a" * 16), 403),
            (self.change(self.demo["password"], "a" * 15), 422),
            (self.change(self.demo["password"], "a" * 16, "b" * 16), 422),
        ]
        for reply, status in refused:
            self.assertEqual(reply.status, status, reply.text)
        self.assertEqual(refused[1][0].json()["error"], "Use at least 16 characters for your new password.")
        self.assertEqual(self.profile(other)["email"], self.demo["email"])

        reply = self.change(self.demo["password"], "a brand new password")
        self.assertEqual(reply.status, 200, reply.text)
        self.assertIsInstance(reply.json()["message"], str)
        self.assertEqual(self.profile()["email"], self.demo["email"])
        self.assertEqual(other.get(ACCOUNT, headers=DESKTOP).status, 401)
        self.assertEqual(self.sign_in(self.client(), self.demo["email"], "a brand new password").status, 302)

    def test_unknown_action(self):
        self.assertEqual(self.post({"action": "delete"}).status, 400)
        self.assertEqual(self.member.post(ACCOUNT, body=b"not json", headers=DESKTOP).status, 400)


if __name__ == "__main__":
    unittest.main()
