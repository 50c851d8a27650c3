import base64
import http.client
import shutil
import socket
import tempfile
import time
import unittest

from tessolume_service import accounts, control
from tessolume_service.messages import Request
from tessolume_service.server import open_service
from tessolume_service.service import Settings

from .support import ServiceTestCase, csrf_token


class LoopbackCheck(unittest.TestCase):
    def test_peer_addresses(self):
        cases = [
            ("127.0.0.1", True), ("127.4.5.6", True), ("::1", True), ("::ffff:127.0.0.1", True),
            ("10.0.0.1", False), ("192.168.1.20", False), ("0.0.0.0", False), ("::", False),
            ("::ffff:10.0.0.1", False), ("fe80::1%lo", False), ("2001:db8::1", False),
            ("localhost", False), ("127.0.0.1.example", False), ("", False), (None, False),
        ]
        for address, expected in cases:
            with self.subTest(address=address):
                self.assertIs(control.is_loopback_peer(address), expected)


class ControlRefusedOffLoopback(unittest.TestCase):
    """Calls the control dispatcher directly with a made-up peer; no network involved."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tessolume-control-test-")
        self.service = open_service(self.folder, Settings())
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.addCleanup(self.service.store.close)
        with self.service.store.transaction() as db:
            accounts.create_account(db, email="kept@example.test", password=None, now=time.time())

    def request(self, peer, method, name, headers=()):
        return Request(method=method, path="__control/" + name, query={}, headers=list(headers), body=b"", peer=peer)

    def test_every_control_request_is_refused_from_elsewhere(self):
        for method, name in [("POST", "reset"), ("GET", "demo"), ("GET", "requests"), ("POST", "seed"),
                             ("GET", "health"), ("GET", "no-such-request")]:
            with self.subTest(name=name):
                reply = control.handle(self.service, self.request("203.0.113.7", method, name))
                self.assertEqual(reply.status, 403)
                self.assertNotIn(self.service.demo["password"].encode(), reply.body)
        with self.service.store.transaction() as db:
            self.assertIsNotNone(accounts.find_account(db, "kept@example.test"))

    def test_requests_sent_by_a_browser_page_are_refused_on_loopback_too(self):
        for origin in ("tessolume://app", "null", "https://localhost:47443"):
            with self.subTest(origin=origin):
                reply = control.handle(self.service, self.request("127.0.0.1", "POST", "reset", [("Origin", origin)]))
                self.assertEqual(reply.status, 403)
        with self.service.store.transaction() as db:
            self.assertIsNotNone(accounts.find_account(db, "kept@example.test"))

    def test_the_same_request_from_loopback_is_answered(self):
        reply = control.handle(self.service, self.request("127.0.0.1", "POST", "reset"))
        self.assertEqual(reply.status, 200)
        with self.service.store.transaction() as db:
            self.assertIsNone(accounts.find_account(db, "kept@example.test"))
            self.assertIsNotNone(accounts.find_account(db, self.service.demo["email"]))


class ScriptedReplies(ServiceTestCase):
    def test_scripted_reply_answers_the_next_matching_requests_then_the_endpoint_again(self):
        self.control_json("POST", "script", {"path": "/desktop-app/session.php", "method": "GET", "status": 503,
                                             "headers": [["X-Scripted", "yes"]], "body": "<html>down</html>",
                                             "times": 2})
        client = self.client()
        self.assertEqual(client.post("desktop-app/session.php", body=b"").status, 405)  # method does not match
        for _ in range(2):
            reply = client.get("desktop-app/session.php")
            self.assertEqual((reply.status, reply.header("X-Scripted"), reply.body), (503, "yes", b"<html>down</html>"))
        self.assertEqual(client.get("desktop-app/session.php").status, 401)
        self.assertEqual(self.control_json("GET", "script")["pending"], [])

    def test_body_forms(self):
        cases = [
            ({"json": {"status": "complete"}}, b'{"status":"complete"}', "application/json"),
            ({"bodyBase64": base64.b64encode(b"\x00\xff").decode()}, b"\x00\xff", None),
            ({"body": "ü"}, "ü".encode(), None),
        ]
        for script, body, content_type in cases:
            with self.subTest(script=script):
                self.control_json("POST", "script", {"path": "login.php", "status": 200, **script})
                reply = self.client().get("login.php")
                self.assertEqual(reply.body, body)
                self.assertEqual(reply.header("Content-Type"), content_type)

    def test_delay_alone_holds_the_real_reply(self):
        self.control_json("POST", "script", {"path": "login.php", "delay": 0.6})
        started = time.monotonic()
        reply = self.client().get("login.php")
        self.assertGreaterEqual(time.monotonic() - started, 0.6)
        self.assertIsNotNone(csrf_token(reply.text))

    def test_drop_closes_the_connection_unanswered(self):
        self.control_json("POST", "script", {"path": "login.php", "drop": True})
        with self.assertRaises((http.client.RemoteDisconnected, ConnectionError, http.client.IncompleteRead)):
            self.client().get("login.php")
        self.assertEqual(self.client().get("login.php").status, 200)
        self.assertIsNone(self.logged("login.php")[0]["status"])

    def test_cut_short_announces_the_whole_body_and_sends_part_of_it(self):
        self.control_json("POST", "script", {"path": "login.php", "status": 200, "body": "0123456789", "cutShort": 4})
        with self.assertRaises(http.client.IncompleteRead) as caught:
            self.client().get("login.php")
        self.assertEqual(caught.exception.partial, b"")
        self.assertEqual(self.client().get("login.php").status, 200)

    def test_scripted_replies_are_cleared(self):
        self.control_json("POST", "script", {"path": "login.php", "status": 500})
        self.control_json("DELETE", "script")
        self.assertEqual(self.client().get("login.php").status, 200)

    def test_malformed_scripts_are_refused(self):
        cases = [
            {}, {"path": ""}, {"path": "x", "status": "500"}, {"path": "x", "status": 42},
            {"path": "x", "status": 200, "body": "a", "json": {}}, {"path": "x", "status": 200, "bodyBase64": "!!"},
            {"path": "x", "delay": -1}, {"path": "x", "times": 0}, {"path": "x", "headers": [["A"]]},
            {"path": "x", "status": 200, "headers": [["A", "b\r\nInjected: 1"]]},
            {"path": "x", "body": "needs a status"}, {"path": "x", "drop": "yes"},
            {"path": "x", "status": 200, "body": "ab", "cutShort": 2}, {"path": "x", "cutShort": 0},
            {"path": "x", "status": 200, "body": "ab", "cutShort": -1},
        ]
        for script in cases:
            with self.subTest(script=script):
                self.assertIn("error", self.control_json("POST", "script", script, status=400))
        self.assertEqual(self.control_json("GET", "script")["pending"], [])


class RequestLog(ServiceTestCase):
    def test_log_keeps_method_path_headers_and_exact_body_bytes(self):
        body = b"\x00binary\xff\r\n"
        self.client().post("desktop-app/google-auth-status.php?x=1", body=body,
                           headers={"X-Tessolume-Desktop": "1", "Content-Type": "application/octet-stream"})
        self.client().get("login.php")
        entries = self.logged("desktop-app/google-auth-status.php")
        self.assertEqual(len(entries), 1)
        entry = entries[0]
        self.assertEqual((entry["method"], entry["path"], entry["query"]), ("POST", "desktop-app/google-auth-status.php",
                                                                           {"x": ["1"]}))
        self.assertEqual(base64.b64decode(entry["bodyBase64"]), body)
        self.assertIsNone(entry["bodyText"])
        self.assertIn(["X-Tessolume-Desktop", "1"], entry["headers"])
        self.assertEqual(entry["status"], 400)
        self.assertFalse(entry["scripted"])

    def test_log_filters_and_clears(self):
        client = self.client()
        client.get("login.php")
        client.post("login.php", form={"email": "a@b.test"})
        everything = self.control_json("GET", "requests")["requests"]
        self.assertEqual([e["method"] for e in everything], ["GET", "POST"])
        self.assertEqual(everything[1]["bodyText"], "email=a%40b.test")
        self.assertEqual(len(self.logged("login.php", method="post")), 1)
        since = self.control_json("GET", "requests", query={"since": everything[0]["seq"]})["requests"]
        self.assertEqual([e["seq"] for e in since], [everything[1]["seq"]])
        self.control_json("DELETE", "requests")
        self.assertEqual(self.control_json("GET", "requests")["requests"], [])

    def test_log_keeps_only_the_start_of_a_large_body_and_says_it_was_cut(self):
        kept = 64 * 1024
        # "é" is two bytes, so the cut falls inside a character.
        cases = [
            ("small", b"email=a%40b.test", b"email=a%40b.test", "email=a%40b.test", False),
            ("exactly the limit", b"a" * kept, b"a" * kept, "a" * kept, False),
            ("large text", b"a" + "é".encode() * (2 << 20), b"a" + "é".encode() * (kept // 2 - 1) + b"\xc3",
             "a" + "é" * (kept // 2 - 1), True),
            ("large binary", b"\xff" * (8 << 20), b"\xff" * kept, None, True),
        ]
        for label, body, logged, text, cut in cases:
            with self.subTest(body=label):
                self.control_json("DELETE", "requests")
                self.client().post("login.php", body=body, headers={"Content-Type": "text/plain"})
                (entry,) = self.logged("login.php")
                self.assertEqual(base64.b64decode(entry["bodyBase64"]), logged)
                self.assertEqual(entry["bodyText"], text)
                self.assertEqual((entry["bodySize"], entry["bodyCut"]), (len(body), cut))

    def test_control_requests_are_not_logged_and_secrets_are_not_written_to_stderr(self):
        self.member_client()
        self.assertNotIn("__control", str(self.control_json("GET", "requests")))
        errors = self.service.stderr()
        self.assertIn("POST /login.php · 302", errors)
        self.assertNotIn(self.demo["password"], errors)
        self.assertNotIn("csrf_token", errors)


class MalformedRequests(ServiceTestCase):
    def exchange(self, raw: bytes) -> bytes:
        """Sends raw bytes on one connection and reads until the service closes it."""
        with socket.create_connection(("127.0.0.1", self.service.port), timeout=10) as plain:
            with self.service.tls.wrap_socket(plain, server_hostname="localhost") as tls:
                tls.sendall(raw)
                received = b""
                while True:
                    try:
                        chunk = tls.recv(65536)
                    except (ConnectionError, TimeoutError):
                        break
                    if not chunk:
                        break
                    received += chunk
        return received

    def test_body_lengths_in_doubt_are_refused_and_nothing_is_read_as_a_next_request(self):
        hidden = b"GET /login.php HTTP/1.1\r\nHost: localhost\r\n\r\n"
        head = b"POST /login.php HTTP/1.1\r\nHost: localhost\r\nContent-Type: text/plain\r\n"
        cases = [
            ("two lengths", b"Content-Length: 0\r\nContent-Length: %d\r\n" % len(hidden)),
            ("two equal lengths", b"Content-Length: %d\r\nContent-Length: %d\r\n" % (len(hidden), len(hidden))),
            ("a length that is no number", b"Content-Length: 1a\r\n"),
            ("a length in other digits", "Content-Length: ١٢\r\n".encode()),
        ]
        for label, lengths in cases:
            with self.subTest(case=label):
                self.control_json("DELETE", "requests")
                received = self.exchange(head + lengths + b"Connection: keep-alive\r\n\r\n" + hidden)
                self.assertTrue(received.startswith(b"HTTP/1.1 400 "), received[:80])
                self.assertEqual(1, received.count(b"HTTP/1.1 "), "a second reply came")
                self.assertEqual([], self.logged("login.php"))
        # One length is read as before.
        received = self.exchange(head + b"Content-Length: 3\r\nConnection: close\r\n\r\nabc")
        self.assertTrue(received.startswith(b"HTTP/1.1 200 "), received[:80])


class SeedAndReset(ServiceTestCase):
    def test_seed_then_reset(self):
        seeded = self.seed(accounts=[{"email": "seeded@example.test", "password": "a long password 1"}],
                           sessions=[{"email": "seeded@example.test"}])
        cookie = seeded["sessions"][0]
        self.assertEqual(cookie["cookieName"], "tessolume_session")
        client = self.client()
        client.cookies[cookie["cookieName"]] = cookie["cookie"]
        self.assertEqual(client.get("desktop-app/session.php").status, 200)
        self.control_json("POST", "reset")
        self.assertEqual(client.get("desktop-app/session.php").status, 401)
        self.assertEqual(self.sign_in(self.client(), "seeded@example.test", "a long password 1").status, 200)
        self.assertEqual(self.sign_in(self.client(), self.demo["email"], self.demo["password"]).status, 302)

    def test_malformed_seeds_are_refused_whole(self):
        cases = [
            {"accounts": {}}, {"accounts": [{"email": "not an address"}]},
            {"accounts": [{"email": "x@example.test", "password": 5}]},
            {"accounts": [{"email": "twice@example.test"}, {"email": "twice@example.test"}]},
            {"sessions": [{"email": "nobody@example.test"}]}, {"unknown": []},
        ]
        for body in cases:
            with self.subTest(body=body):
                self.assertIn("error", self.control_json("POST", "seed", body, status=400))
        # Nothing of a refused seed stays: the account can be seeded now.
        self.seed(accounts=[{"email": "twice@example.test"}])

    def test_demo_account_is_generated_and_announced(self):
        self.assertEqual(self.control_json("GET", "demo"), self.demo)
        self.assertGreaterEqual(len(self.demo["password"]), 12)
        self.assertIn(self.demo["email"], self.service.stdout())
        self.assertIn(self.demo["password"], self.service.stdout())

    def test_unknown_control_requests_and_methods(self):
        self.control_json("GET", "no-such-request", status=404)
        self.assertEqual(self.client().get("__control/reset").status, 405)


if __name__ == "__main__":
    unittest.main()
