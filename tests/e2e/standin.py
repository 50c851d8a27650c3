"""The stand-in web service on the port that the application's configuration
names (47443), with the payment provider's stand-in beside it (47445), for
end-to-end tests of the real application.

Only one such service may run on the machine at a time, so `start` first takes
an exclusive lock that other test runs wait for; `stop` releases it.

A test module that needs the service throughout takes `SERVICE`,
`setUpModule` and `tearDownModule` from here: they run the display of
tldriver and, on it, the service.
"""

import fcntl
import json
import os
import ssl
import subprocess
import tempfile
import shutil
import time
import urllib.error
import urllib.request

import tldriver
from tldriver import ROOT

PORT = 47443
ROOT_URL = "https://localhost:%d/" % PORT
# The payment provider's stand-in, a second listener of the same process.
PROVIDER_PORT = 47445
PROVIDER_URL = "https://localhost:%d/" % PROVIDER_PORT
LOCK_FILE = "/tmp/tessolume-e2e-47443.lock"
CERTIFICATES = os.path.join(ROOT, "build", "service-ca")


class StandInService:
    def __init__(self):
        self.lock = None
        self.process = None
        self.folder = None
        self.tls = ssl.create_default_context(cafile=os.path.join(CERTIFICATES, "ca.pem"))

    def start(self):
        self.lock = open(LOCK_FILE, "w")
        fcntl.flock(self.lock, fcntl.LOCK_EX)
        self.folder = tempfile.mkdtemp(prefix="tl-e2e-service-")
        data = os.path.join(self.folder, "data")
        self.log = open(os.path.join(self.folder, "service.log"), "wb")
        self.process = subprocess.Popen(
            ["/usr/bin/python3", os.path.join(ROOT, "outside", "service", "tessolume-service"),
             "--port", str(PORT), "--data", data, "--provider-port", str(PROVIDER_PORT),
             "--cert", os.path.join(CERTIFICATES, "server.pem"),
             "--key", os.path.join(CERTIFICATES, "server.key")],
            stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 20
        while not os.path.exists(os.path.join(data, "service.json")):
            if self.process.poll() is not None or time.monotonic() > deadline:
                with open(os.path.join(self.folder, "service.log"), "rb") as log:
                    output = log.read().decode("utf-8", "replace")
                self.stop()
                raise RuntimeError("the stand-in service did not start:\n" + output)
            time.sleep(0.05)
        return self

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if self.folder:
            self.log.close()
            shutil.rmtree(self.folder, ignore_errors=True)
        if self.lock:
            fcntl.flock(self.lock, fcntl.LOCK_UN)
            self.lock.close()
        self.process = self.folder = self.lock = None

    def control(self, method, name, body=None, root=ROOT_URL):
        """One control request (to the service, or to the listener at `root`); its JSON answer
        (raises on a refusal)."""
        data = None if body is None else json.dumps(body).encode("utf-8")
        request = urllib.request.Request(root + "__control/" + name, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, context=self.tls, timeout=30) as reply:
            return json.loads(reply.read())

    def reset(self):
        """Empties the store, the log and the scripts (the provider's too); the demo account."""
        self.provider("POST", "reset")
        return self.control("POST", "reset")["demo"]

    def provider(self, method, name, body=None):
        """One control request to the payment provider's stand-in; its JSON answer."""
        return self.control(method, name, body, PROVIDER_URL)

    def provider_document(self, path):
        """The bytes the provider serves at `path`."""
        with urllib.request.urlopen(PROVIDER_URL + path, context=self.tls, timeout=30) as reply:
            return reply.read()

    def demo(self):
        return self.control("GET", "demo")

    def requests(self, path, method=None):
        entries = self.control("GET", "requests?path=" + path)["requests"]
        return [e for e in entries if method is None or e["method"] == method]


SERVICE = StandInService()


def setUpModule():
    tldriver.setUpModule()
    SERVICE.start()


def tearDownModule():
    SERVICE.stop()
    tldriver.tearDownModule()
