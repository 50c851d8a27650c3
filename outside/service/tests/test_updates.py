import base64
import os
import tempfile

from .support import ServiceTestCase


class UpdateFeed(ServiceTestCase):
    def test_default_manifest_offers_the_running_version(self):
        reply = self.client().get("assets/latest.json")
        self.assertEqual(reply.status, 200)
        manifest = reply.json()
        self.assertEqual(manifest["version"], "1.0.5")
        self.assertEqual(set(manifest["platforms"]["linux-x86_64"]), {"url", "signature"})

    def test_scripted_manifest_failure_and_reset(self):
        self.control_json("POST", "updates/manifest", {"manifest": {"version": "1.0.6", "platforms": {}}})
        self.assertEqual(self.client().get("assets/latest.json").json()["version"], "1.0.6")
        self.control_json("POST", "updates/manifest", {"status": 503, "body": "busy"})
        reply = self.client().get("assets/latest.json")
        self.assertEqual((reply.status, reply.text), (503, "busy"))
        self.control_json("POST", "reset")
        self.assertEqual(self.client().get("assets/latest.json").json()["version"], "1.0.5")

    def test_release_with_and_without_length(self):
        data = os.urandom(200_000)
        with tempfile.NamedTemporaryFile(delete=False) as handle:
            handle.write(data)
        self.addCleanup(os.remove, handle.name)
        cases = [
            ({"file": handle.name}, str(len(data))),
            ({"bodyBase64": base64.b64encode(data).decode(), "noLength": True, "chunkSize": 5000}, None),
        ]
        for options, length in cases:
            with self.subTest(options=sorted(options)):
                answer = self.control_json("POST", "updates/release", {"name": "r.zip", **options})
                self.assertTrue(answer["url"].endswith("/assets/releases/r.zip"))
                reply = self.client().get("assets/releases/r.zip")
                self.assertEqual(reply.status, 200)
                self.assertEqual(reply.header("Content-Length"), length)
                self.assertEqual(reply.body, data)

    def test_release_status_and_unknown_release(self):
        self.control_json("POST", "updates/release", {"name": "gone.zip", "bodyBase64": "", "status": 410})
        self.assertEqual(self.client().get("assets/releases/gone.zip").status, 410)
        self.assertEqual(self.client().get("assets/releases/other.zip").status, 404)
        self.control_json("POST", "updates/release", {"name": "../x"}, status=400)
