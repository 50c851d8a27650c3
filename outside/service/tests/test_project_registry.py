import unittest
import uuid

from .support import COOKIE_NAME, ServiceTestCase

REGISTRY = "desktop-app/project-registry.php"
DESKTOP = {"X-Tessolume-Desktop": "1"}


def publish_body(project_id, base=0, advance=True, claim=False, device="device-a", name="Sans.glyphs",
                 font_format="glyphs"):
    return {"advance": advance, "baseRevision": base, "claimExisting": claim, "deviceId": device,
            "format": font_format, "name": name, "projectId": project_id}


class RegistryTestCase(ServiceTestCase):
    def setUp(self):
        super().setUp()
        self.member = self.member_client()

    def publish(self, body, client=None):
        return (client or self.member).post(REGISTRY, json=body, headers=DESKTOP)

    def listed(self, client=None):
        reply = (client or self.member).get(REGISTRY, headers=DESKTOP)
        self.assertEqual(reply.status, 200)
        return reply.json()["projects"]


class RegistryAccess(RegistryTestCase):
    def test_requests_without_the_desktop_header_or_a_member_session_are_refused(self):
        expired = self.seed(sessions=[{"email": self.demo["email"], "lifetime": -5}])["sessions"][0]["cookie"]
        member_cookie = f"{COOKIE_NAME}={self.member.cookies[COOKIE_NAME]}"
        cases = [
            ("no desktop header", {"Cookie": member_cookie}, 403, "desktop_header_required"),
            ("desktop header of another value", {"Cookie": member_cookie, "X-Tessolume-Desktop": "true"}, 403,
             "desktop_header_required"),
            ("no cookie", DESKTOP, 401, "not_signed_in"),
            ("expired session", {**DESKTOP, "Cookie": f"{COOKIE_NAME}={expired}"}, 401, "session_expired"),
        ]
        for label, headers, status, code in cases:
            for method, body in (("GET", None), ("POST", publish_body(str(uuid.uuid4()))),
                                 ("DELETE", {"projectId": str(uuid.uuid4())})):
                with self.subTest(label, method=method):
                    reply = self.client().request(method, REGISTRY, json=body, headers=headers)
                    self.assertEqual(reply.status, status)
                    self.assertEqual(reply.json()["code"], code)
                    self.assertIsInstance(reply.json()["error"], str)
        self.assertEqual(self.listed(), [])

    def test_each_account_sees_only_its_own_projects(self):
        self.seed(accounts=[{"email": "other@example.test", "password": "a long password 1"}])
        other = self.member_client("other@example.test", "a long password 1")
        project = str(uuid.uuid4())
        self.assertEqual(self.publish(publish_body(project)).status, 200)
        self.assertEqual(self.listed(other), [])
        # The same identifier is a separate project on the other account.
        self.assertEqual(self.publish(publish_body(project, device="device-b"), other).json()["revision"], 1)
        self.assertEqual(self.listed()[0]["latestDeviceId"], "device-a")


class RegistryPublish(RegistryTestCase):
    def test_first_publish_creates_the_record_that_the_list_shows(self):
        project = str(uuid.uuid4())
        reply = self.publish(publish_body(project, name="Serif.ufo.zip", font_format="ufo"))
        self.assertEqual(reply.status, 200)
        self.assertEqual(reply.json()["revision"], 1)
        self.assertGreater(reply.json()["contentUpdatedAt"], 0)
        [record] = self.listed()
        self.assertEqual(
            {k: record[k] for k in ("id", "name", "format", "revision", "latestDeviceId", "deleted")},
            {"id": project, "name": "Serif.ufo.zip", "format": "ufo", "revision": 1, "latestDeviceId": "device-a",
             "deleted": False},
        )
        self.assertEqual(set(record), {"id", "name", "format", "revision", "contentUpdatedAt", "latestDeviceId",
                                       "createdAt", "updatedAt", "deleted"})

    def test_revision_rules(self):
        # (label, seeded revision or None, seeded device, request, expected status, expected revision)
        cases = [
            ("new, advancing", None, "", dict(base=0, advance=True), 200, 1),
            ("new, not advancing", None, "", dict(base=0, advance=False), 200, 1),
            ("new, from a known base", None, "", dict(base=4, advance=True), 200, 5),
            ("current base, advancing", 3, "device-b", dict(base=3, advance=True), 200, 4),
            ("current base, not advancing", 3, "device-b", dict(base=3, advance=False), 200, 3),
            ("base ahead of the registry", 3, "device-b", dict(base=6, advance=True), 200, 7),
            ("stale base", 5, "device-b", dict(base=4, advance=True), 409, None),
            ("stale base, claiming", 5, "device-b", dict(base=4, advance=True, claim=True), 409, None),
            ("base 0 without claiming", 5, "device-b", dict(base=0, advance=True), 409, None),
            ("base 0, claiming the existing record", 5, "device-b", dict(base=0, advance=True, claim=True), 200, 6),
        ]
        for label, seeded, device, request, status, revision in cases:
            with self.subTest(label):
                project = str(uuid.uuid4())
                if seeded is not None:
                    self.seed(registry=[{"email": self.demo["email"], "id": project, "name": "Sans.glyphs",
                                         "format": "glyphs", "revision": seeded, "latestDeviceId": device}])
                reply = self.publish(publish_body(project, **request))
                self.assertEqual(reply.status, status, reply.text)
                record = {r["id"]: r for r in self.listed()}[project]
                if status == 200:
                    self.assertEqual(reply.json()["revision"], revision)
                    self.assertEqual(record["revision"], revision)
                    expected_device = "device-a" if request["advance"] or seeded is None else device
                    self.assertEqual(record["latestDeviceId"], expected_device)
                else:
                    body = reply.json()
                    self.assertEqual(body["code"], "revision_conflict")
                    self.assertEqual((body["currentRevision"], body["latestDeviceId"]), (seeded, device))
                    self.assertTrue(body["error"] and body["diagnostic"])
                    self.assertEqual(record["revision"], seeded)

    def test_conflict_names_this_device_when_it_published_the_newer_revision(self):
        project = str(uuid.uuid4())
        self.publish(publish_body(project))
        self.publish(publish_body(project, base=1))
        reply = self.publish(publish_body(project, base=1))
        self.assertEqual(reply.status, 409)
        self.assertEqual((reply.json()["currentRevision"], reply.json()["latestDeviceId"]), (2, "device-a"))

    def test_invalid_publish_requests(self):
        good = publish_body(str(uuid.uuid4()))
        cases = [("not JSON", b"{", None)] + [
            (f"{key} missing", None, {k: v for k, v in good.items() if k != key}) for key in good
        ] + [
            ("advance as text", None, {**good, "advance": "true"}),
            ("negative base", None, {**good, "baseRevision": -1}),
            ("base as a boolean", None, {**good, "baseRevision": True}),
            ("base as a fraction", None, {**good, "baseRevision": 1.5}),
            ("projectId not a UUID", None, {**good, "projectId": "project-1"}),
            ("empty name", None, {**good, "name": ""}),
            ("deviceId null", None, {**good, "deviceId": None}),
            ("a list", None, [good]),
        ]
        for label, raw, body in cases:
            with self.subTest(label):
                if raw is not None:
                    reply = self.member.post(REGISTRY, body=raw, headers={**DESKTOP, "Content-Type": "application/json"})
                else:
                    reply = self.publish(body)
                self.assertEqual(reply.status, 400)
                self.assertEqual(reply.json()["code"], "invalid_request")
        self.assertEqual(self.listed(), [])


class RegistryDelete(RegistryTestCase):
    def test_delete_marks_the_record_and_a_later_publish_restores_it(self):
        project = str(uuid.uuid4())
        self.publish(publish_body(project))
        reply = self.member.request("DELETE", REGISTRY, json={"projectId": project}, headers=DESKTOP)
        self.assertEqual((reply.status, reply.json()["deleted"]), (200, True))
        [record] = self.listed()
        self.assertEqual((record["deleted"], record["revision"]), (True, 1))
        restored = self.publish(publish_body(project, base=1, advance=False))
        self.assertEqual(restored.json()["revision"], 1)
        self.assertFalse(self.listed()[0]["deleted"])

    def test_delete_of_an_unknown_project_succeeds_and_a_bad_identifier_is_refused(self):
        unknown = self.member.request("DELETE", REGISTRY, json={"projectId": str(uuid.uuid4())}, headers=DESKTOP)
        self.assertEqual(unknown.status, 200)
        self.assertEqual(self.listed(), [])
        for body in ({}, {"projectId": "nope"}, {"projectId": 7}):
            with self.subTest(body=body):
                reply = self.member.request("DELETE", REGISTRY, json=body, headers=DESKTOP)
                self.assertEqual((reply.status, reply.json()["code"]), (400, "invalid_request"))


if __name__ == "__main__":
    unittest.main()
