import http.client
import json
import os
import subprocess
import tempfile
import time
import unittest

from .support import EXECUTABLE, ServiceTestCase, running_service

INVOICES = "desktop-app/invoices.php"
DESKTOP = {"X-Tessolume-Desktop": "1"}


class Invoices(ServiceTestCase):
    def test_the_demo_invoices_and_the_refusals(self):
        member = self.member_client()
        reply = member.get(INVOICES, headers=DESKTOP)
        self.assertEqual(reply.status, 200, reply.text)
        invoices = reply.json()["invoices"]
        self.assertEqual([list(i) for i in invoices][0], ["purchase", "paidAt", "amountSubtotal", "amountTax",
                                                          "amountTotal", "currency", "number", "url"])
        self.assertEqual([(i["number"] != "", i["url"] != "") for i in invoices],
                         [(True, False), (True, True), (False, True)])
        self.assertEqual(member.get(INVOICES).json(), {"error": "desktop_header_required"})
        self.assertEqual(self.client().get(INVOICES, headers=DESKTOP).status, 401)
        # A reset seeds the same three, never more.
        self.control_json("POST", "reset")
        self.assertEqual(len(self.member_client().get(INVOICES, headers=DESKTOP).json()["invoices"]), 3)

    def test_seeded_invoices(self):
        self.seed(accounts=[{"email": "buyer@tessolume.test", "password": "buyer password 1"}],
                  invoices=[{"email": "buyer@tessolume.test", "purchase": "<b>x</b>", "number": "N-1",
                             "url": "https://localhost:1/invoices/N-1.pdf", "amountTotal": 100}])
        buyer = self.member_client("buyer@tessolume.test", "buyer password 1")
        [invoice] = buyer.get(INVOICES, headers=DESKTOP).json()["invoices"]
        self.assertEqual((invoice["purchase"], invoice["amountTotal"]), ("<b>x</b>", 100))


class Provider(unittest.TestCase):
    """The provider stand-in: a second listener of a service started with --provider-port."""

    @classmethod
    def setUpClass(cls):
        base = running_service()
        cls.folder = tempfile.mkdtemp(prefix="tessolume-provider-test-")
        cls.tls = base.tls
        port_file = os.path.join(cls.folder, "provider-port")
        cls.process = subprocess.Popen(
            [EXECUTABLE, "--port", "0", "--data", os.path.join(cls.folder, "data"),
             "--cert", os.path.join(base.ca_dir, "server.pem"), "--key", os.path.join(base.ca_dir, "server.key"),
             "--provider-port", "0", "--provider-port-file", port_file],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 20
        while not os.path.exists(port_file) and time.monotonic() < deadline:
            time.sleep(0.05)
        with open(port_file) as handle:
            cls.port = int(handle.read())

    @classmethod
    def tearDownClass(cls):
        cls.process.terminate()
        cls.process.wait(10)

    def request(self, method, path, body=None, headers=None):
        connection = http.client.HTTPSConnection("localhost", self.port, context=self.tls, timeout=30)
        try:
            connection.request(method, "/" + path, body=None if body is None else json.dumps(body).encode(),
                               headers=headers or {})
            reply = connection.getresponse()
            return reply.status, dict(reply.getheaders()), reply.read()
        finally:
            connection.close()

    def test_documents_scripts_and_log(self):
        self.request("POST", "__control/reset")
        status, headers, body = self.request("GET", "invoices/TL-1.pdf", headers={"Cookie": "a=b"})
        self.assertEqual((status, headers["Content-Type"]), (200, "application/pdf"))
        self.assertTrue(body.startswith(b"%PDF-1.4") and body.rstrip().endswith(b"%%EOF"))
        self.assertIn(b"TL-1", zlib_text(body))
        self.assertEqual(self.request("GET", "other")[0], 404)
        self.request("POST", "__control/script", {"path": "invoices/TL-2.pdf", "status": 302,
                                                  "headers": {"Location": "/invoices/TL-3.pdf"}})
        status, headers, _ = self.request("GET", "invoices/TL-2.pdf")
        self.assertEqual((status, headers["Location"]), (302, "/invoices/TL-3.pdf"))
        log = json.loads(self.request("GET", "__control/requests")[2])["requests"]
        self.assertEqual([r["path"] for r in log], ["invoices/TL-1.pdf", "other", "invoices/TL-2.pdf"])
        self.assertIn(["Cookie", "a=b"], log[0]["headers"])


def zlib_text(pdf: bytes) -> bytes:
    import zlib
    start = pdf.index(b"stream\n") + len(b"stream\n")
    end = pdf.index(b"\nendstream")
    return zlib.decompress(pdf[start:end])


if __name__ == "__main__":
    unittest.main()
