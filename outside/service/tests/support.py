"""Test support: one real service process per test run, over HTTPS with its own authority.

The certificates are made by make-certificates in a temporary folder, the
service is started through its executable on a free port, and every test
resets it through the control interface.
"""

from __future__ import annotations

import atexit
import http.client
import json as jsonlib
import os
import shutil
import ssl
import subprocess
import tempfile
import time
import unittest
import urllib.parse

SERVICE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MAKE_CERTIFICATES = os.path.join(SERVICE_DIR, "make-certificates")
EXECUTABLE = os.path.join(SERVICE_DIR, "tessolume-service")
COOKIE_NAME = "tessolume_session"
CSRF_MARKER = 'name="csrf_token" value="'


def csrf_token(page: str) -> str | None:
    """The token the desktop client would take from a form page: the text after the
    first marker up to the next double quote, unchanged."""
    start = page.find(CSRF_MARKER)
    if start < 0:
        return None
    start += len(CSRF_MARKER)
    end = page.find('"', start)
    return None if end < 0 else page[start:end]


class RunningService:
    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="tessolume-service-test-")
        self.ca_dir = os.path.join(self.folder, "ca")
        subprocess.run([MAKE_CERTIFICATES, self.ca_dir], check=True)
        self.data_dir = os.path.join(self.folder, "data")
        port_file = os.path.join(self.folder, "port")
        self.stdout_path = os.path.join(self.folder, "stdout")
        self.stderr_path = os.path.join(self.folder, "stderr")
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.process = subprocess.Popen(
                [
                    EXECUTABLE,
                    "--port", "0",
                    "--data", self.data_dir,
                    "--cert", os.path.join(self.ca_dir, "server.pem"),
                    "--key", os.path.join(self.ca_dir, "server.key"),
                    "--port-file", port_file,
                    "--print-demo",
                    "--session-lifetime", "3600",
                    "--google-lifetime", "600",
                ],
                stdout=out,
                stderr=err,
                stdin=subprocess.DEVNULL,
            )
        deadline = time.monotonic() + 20
        while not os.path.exists(port_file):
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("the service did not start: " + self.stderr())
            time.sleep(0.05)
        with open(port_file, encoding="utf-8") as handle:
            self.port = int(handle.read().strip())
        self.root = f"https://localhost:{self.port}/"
        self.tls = ssl.create_default_context(cafile=os.path.join(self.ca_dir, "ca.pem"))
        atexit.register(self.stop)

    def stderr(self) -> str:
        with open(self.stderr_path, encoding="utf-8", errors="replace") as handle:
            return handle.read()

    def stdout(self) -> str:
        with open(self.stdout_path, encoding="utf-8", errors="replace") as handle:
            return handle.read()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


_running: RunningService | None = None


def running_service() -> RunningService:
    global _running
    if _running is None:
        _running = RunningService()
    return _running


class Response:
    def __init__(self, status: int, headers: list[tuple[str, str]], body: bytes):
        self.status = status
        self.headers = headers
        self.body = body

    def header(self, name: str) -> str | None:
        for key, value in self.headers:
            if key.lower() == name.lower():
                return value
        return None

    def set_cookies(self) -> list[dict]:
        """Each Set-Cookie header as {"name", "value", attribute (lower case): value or True}."""
        cookies = []
        for key, value in self.headers:
            if key.lower() != "set-cookie":
                continue
            first, *attributes = [part.strip() for part in value.split(";")]
            name, _, text = first.partition("=")
            cookie = {"name": name, "value": text}
            for attribute in attributes:
                attribute_name, sep, attribute_value = attribute.partition("=")
                cookie[attribute_name.lower()] = attribute_value if sep else True
            cookies.append(cookie)
        return cookies

    @property
    def text(self) -> str:
        return self.body.decode("utf-8")

    def json(self):
        return jsonlib.loads(self.body)


class Client:
    """An HTTPS client with a cookie jar of its own that follows no redirect."""

    def __init__(self, service: RunningService, host: str = "localhost"):
        self.service = service
        self.host = host
        self.cookies: dict[str, str] = {}

    def request(self, method: str, path: str, *, body: bytes | None = None, form=None, json=None,
                headers: dict[str, str] | None = None, cookies: bool = True) -> Response:
        send_headers = dict(headers or {})
        if form is not None:
            body = urllib.parse.urlencode(form).encode("ascii")
            send_headers.setdefault("Content-Type", "application/x-www-form-urlencoded")
        elif json is not None:
            body = jsonlib.dumps(json, separators=(",", ":")).encode("utf-8")
            send_headers.setdefault("Content-Type", "application/json")
        if cookies and self.cookies and "Cookie" not in send_headers:
            send_headers["Cookie"] = "; ".join(f"{k}={v}" for k, v in self.cookies.items())
        connection = http.client.HTTPSConnection(self.host, self.service.port, context=self.service.tls, timeout=30)
        try:
            connection.request(method, "/" + path.lstrip("/"), body=body, headers=send_headers)
            reply = connection.getresponse()
            response = Response(reply.status, reply.getheaders(), reply.read())
        finally:
            connection.close()
        for cookie in response.set_cookies():
            if cookie.get("max-age") == "0":
                self.cookies.pop(cookie["name"], None)
            else:
                self.cookies[cookie["name"]] = cookie["value"]
        return response

    def get(self, path: str, **options) -> Response:
        return self.request("GET", path, **options)

    def post(self, path: str, **options) -> Response:
        return self.request("POST", path, **options)


def control(method: str, name: str, body=None, query: dict | None = None) -> Response:
    path = "__control/" + name + ("?" + urllib.parse.urlencode(query) if query else "")
    return Client(running_service(), host="127.0.0.1").request(method, path, json=body, cookies=False)


class ServiceTestCase(unittest.TestCase):
    """Starts (once) and resets the service before every test."""

    def setUp(self):
        self.service = running_service()
        reply = control("POST", "reset")
        self.assertEqual(reply.status, 200, reply.text)
        self.demo = reply.json()["demo"]

    def client(self) -> Client:
        return Client(self.service)

    def control_json(self, method: str, name: str, body=None, query=None, status: int = 200):
        reply = control(method, name, body, query)
        self.assertEqual(reply.status, status, reply.text)
        return reply.json()

    def seed(self, **data):
        return self.control_json("POST", "seed", data)

    def sign_in(self, client: Client, email: str, password: str) -> Response:
        """The browser-like login: GET the form, then POST its four fields with the token."""
        token = csrf_token(client.get("login.php").text)
        self.assertIsNotNone(token)
        return client.post(
            "login.php", form=[("csrf_token", token), ("next", "index.php"), ("email", email), ("password", password)]
        )

    def member_client(self, email: str | None = None, password: str | None = None) -> Client:
        client = self.client()
        reply = self.sign_in(client, email or self.demo["email"], password or self.demo["password"])
        self.assertEqual(reply.status, 302, reply.text)
        return client

    def logged(self, path: str, method: str | None = None) -> list[dict]:
        query = {"path": path, **({"method": method} if method else {})}
        return self.control_json("GET", "requests", query=query)["requests"]
