import unittest
import uuid

from .support import COOKIE_NAME, ServiceTestCase

HISTORY = "desktop-app/load-history.php"
DESKTOP = {"X-Tessolume-Desktop": "1", "X-Tessolume-Diagnostic": "client-id"}


def entry(project, loaded_at, entry_id=None, name="Sans.glyphs", masters=2, exists=True):
    return {"format": "GLYPHS", "id": entry_id or str(uuid.uuid4()), "loadedAt": loaded_at, "masterCount": masters,
            "name": name, "projectExists": exists, "projectId": project}


class LoadHistory(ServiceTestCase):
    def setUp(self):
        super().setUp()
        self.member = self.member_client()

    def upload(self, entries, client=None):
        return (client or self.member).post(HISTORY, json={"entries": entries}, headers=DESKTOP)

    def history(self, client=None):
        reply = (client or self.member).get(HISTORY, headers=DESKTOP)
        self.assertEqual(reply.status, 200)
        return reply.json()["history"]

    def test_empty_history(self):
        self.assertEqual(self.history(), [])

    def test_upload_answers_the_newest_entry_of_each_project_newest_first(self):
        a, b = str(uuid.uuid4()), str(uuid.uuid4())
        reply = self.upload([entry(a, 100, "a-old"), entry(b, 150, "b-only"), entry(a, 200, "a-new"),
                             entry(a, 200, "a-newer-id")])
        self.assertEqual(reply.status, 200)
        self.assertEqual(reply.header("Content-Type"), "application/json")
        self.assertEqual([(e["projectId"], e["id"]) for e in reply.json()["history"]], [(a, "a-newer-id"), (b, "b-only")])
        self.assertEqual(reply.json()["history"], self.history())
        self.assertEqual(list(reply.json()["history"][0]),
                         ["id", "projectId", "name", "format", "masterCount", "loadedAt", "projectExists"])

    def test_an_uploaded_id_updates_its_entry(self):
        project = str(uuid.uuid4())
        self.upload([entry(project, 100, "one", masters=0, exists=True)])
        self.upload([entry(project, 100, "one", name="Renamed.glyphs", masters=3, exists=False)])
        [stored] = self.history()
        self.assertEqual((stored["name"], stored["masterCount"], stored["projectExists"]),
                         ("Renamed.glyphs", 3, False))

    def test_project_exists_defaults_to_false(self):
        record = entry(str(uuid.uuid4()), 5)
        del record["projectExists"]
        self.assertFalse(self.upload([record]).json()["history"][0]["projectExists"])

    def test_every_reply_carries_its_own_diagnostic_identifier(self):
        identifiers = {self.member.get(HISTORY, headers=DESKTOP).header("X-Tessolume-Diagnostic") for _ in range(2)}
        identifiers.add(self.client().get(HISTORY, headers=DESKTOP).header("X-Tessolume-Diagnostic"))
        self.assertEqual(len(identifiers), 3)
        for identifier in identifiers:
            self.assertEqual(str(uuid.UUID(identifier)), identifier)

    def test_refusals_answer_an_error_code(self):
        cookie = f"{COOKIE_NAME}={self.member.cookies[COOKIE_NAME]}"
        expired = self.seed(sessions=[{"email": self.demo["email"], "lifetime": -1}])["sessions"][0]["cookie"]
        cases = [
            ("no desktop header", {"Cookie": cookie}, 403, "desktop_header_required"),
            ("no cookie", DESKTOP, 401, "not_signed_in"),
            ("expired session", {**DESKTOP, "Cookie": f"{COOKIE_NAME}={expired}"}, 401, "session_expired"),
        ]
        for label, headers, status, code in cases:
            for method in ("GET", "POST"):
                with self.subTest(label, method=method):
                    body = {"entries": [entry(str(uuid.uuid4()), 1)]} if method == "POST" else None
                    reply = self.client().request(method, HISTORY, json=body, headers=headers)
                    self.assertEqual((reply.status, reply.json()), (status, {"error": code}))
        self.assertEqual(self.history(), [])

    def test_invalid_uploads_store_nothing(self):
        good = entry(str(uuid.uuid4()), 10)
        cases = [("entries missing", {}), ("entries not a list", {"entries": {}})] + [
            (f"{key} missing", {"entries": [{k: v for k, v in good.items() if k != key}]})
            for key in ("id", "projectId", "name", "format", "masterCount", "loadedAt")
        ] + [
            ("masterCount negative", {"entries": [{**good, "masterCount": -1}]}),
            ("masterCount beyond 32 bits", {"entries": [{**good, "masterCount": 2**32}]}),
            ("loadedAt as text", {"entries": [{**good, "loadedAt": "10"}]}),
            ("projectExists as number", {"entries": [{**good, "projectExists": 1}]}),
            ("one bad entry after a good one", {"entries": [good, {**good, "id": None}]}),
        ]
        for label, body in cases:
            with self.subTest(label):
                reply = self.member.post(HISTORY, json=body, headers=DESKTOP)
                self.assertEqual((reply.status, reply.json()["error"]), (400, "invalid_request"))
        self.assertEqual(self.history(), [])

    def test_each_account_keeps_its_own_history(self):
        self.seed(accounts=[{"email": "other@example.test", "password": "a long password 1"}],
                  loadHistory=[{"email": "other@example.test", **entry(str(uuid.uuid4()), 7, "seeded")}])
        other = self.member_client("other@example.test", "a long password 1")
        self.upload([entry(str(uuid.uuid4()), 9, "mine")])
        self.assertEqual([e["id"] for e in self.history()], ["mine"])
        self.assertEqual([e["id"] for e in self.history(other)], ["seeded"])


if __name__ == "__main__":
    unittest.main()
