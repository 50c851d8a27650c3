import base64

from .support import COOKIE_NAME, ServiceTestCase

BACKUP_KEY = "desktop-app/backup-key.php"
DESKTOP = {"X-Tessolume-Desktop": "1"}


class BackupKey(ServiceTestCase):
    def test_member_gets_a_stable_secret_and_owner_per_account(self):
        member = self.member_client()
        first = member.get(BACKUP_KEY, headers=DESKTOP)
        self.assertEqual(first.status, 200)
        record = first.json()
        self.assertEqual(set(record), {"key", "owner", "email"})
        self.assertEqual(len(base64.b64decode(record["key"], validate=True)), 32)
        self.assertEqual(record["email"], self.demo["email"])
        self.assertNotIn(self.demo["email"].split("@")[0], record["owner"])
        # The same record on every request, and through the control interface.
        self.assertEqual(member.get(BACKUP_KEY, headers=DESKTOP).json(), record)
        self.assertEqual(self.control_json("GET", "backup-key", query={"email": self.demo["email"]}), record)
        # Another account has its own secret and owner.
        self.seed(accounts=[{"email": "other@example.test", "password": "a long password 1"}])
        other = self.member_client("other@example.test", "a long password 1").get(BACKUP_KEY, headers=DESKTOP).json()
        self.assertNotEqual(other["key"], record["key"])
        self.assertNotEqual(other["owner"], record["owner"])
        self.assertEqual(other["email"], "other@example.test")

    def test_requests_without_the_desktop_header_or_a_member_session_are_refused(self):
        member = self.member_client()
        member_cookie = f"{COOKIE_NAME}={member.cookies[COOKIE_NAME]}"
        expired = self.seed(sessions=[{"email": self.demo["email"], "lifetime": -5}])["sessions"][0]["cookie"]
        for label, headers, status in (
            ("no desktop header", {"Cookie": member_cookie}, 403),
            ("no cookie", DESKTOP, 401),
            ("expired session", {**DESKTOP, "Cookie": f"{COOKIE_NAME}={expired}"}, 401),
        ):
            with self.subTest(label):
                reply = self.client().get(BACKUP_KEY, headers=headers)
                self.assertEqual(reply.status, status)
                self.assertNotIn("key", reply.json())
