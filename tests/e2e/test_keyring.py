"""The keychain record in a real keyring: gnome-keyring's secret service on a
private session bus, with a fresh login keyring unlocked without a prompt."""

import json
import os
import re
import signal
import subprocess
import time
import unittest

from tldriver import DISPLAY, Home, Session
from tldriver import setUpModule, tearDownModule  # noqa: F401 (module fixtures)

SERVICE = "com.tessolume.desktop"
ACCOUNT = "secure-state-v1"
UUID4 = re.compile(r"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")


class Keyring:
    """dbus-run-session with gnome-keyring-daemon (secrets only) in a home folder of
    its own; the application reaches it through DBUS_SESSION_BUS_ADDRESS."""

    PASSWORD = "e2e keyring password"

    def __init__(self, home):
        self.home = home
        self.proc = None
        self.address = None

    def _env(self):
        runtime = os.path.join(self.home.path, "run")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        return {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home.path,
            "XDG_DATA_HOME": os.path.join(self.home.path, "data"),
            "XDG_RUNTIME_DIR": runtime,
        }

    def start(self):
        script = ('echo "$DBUS_SESSION_BUS_ADDRESS"; '
                  'printf %s "$1" | gnome-keyring-daemon --foreground --unlock --components=secrets '
                  '>/dev/null 2>&1 & '
                  'echo started; wait')
        self.proc = subprocess.Popen(["dbus-run-session", "--", "sh", "-c", script, "sh", self.PASSWORD],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=self._env(),
                                     start_new_session=True)
        self.address = self.proc.stdout.readline().decode().strip()
        self.proc.stdout.readline()
        # Ready once an item can be stored in the login keyring without a prompt.
        for _ in range(100):
            probe = self._tool(["store", "--label=probe", "service", "tl-e2e-probe", "account", "probe"], b"x")
            if probe.returncode == 0:
                return self
            time.sleep(0.05)
        self.stop()
        raise RuntimeError("gnome-keyring did not start")

    def _tool(self, args, stdin=None):
        env = dict(self._env(), DBUS_SESSION_BUS_ADDRESS=self.address)
        return subprocess.run(["secret-tool", *args], input=stdin, capture_output=True, env=env, timeout=20)

    def env(self):
        return {"DBUS_SESSION_BUS_ADDRESS": self.address}

    def item(self):
        """The bytes of the application's item, or None."""
        found = self._tool(["lookup", "service", SERVICE, "account", ACCOUNT])
        return found.stdout if found.returncode == 0 else None

    def put(self, text):
        """Stores the item as another program would."""
        stored = self._tool(["store", "--label=Tessolume test", "service", SERVICE, "account", ACCOUNT],
                            text.encode())
        if stored.returncode != 0:
            raise RuntimeError("secret-tool store failed: %r" % stored.stderr)

    def stop(self):
        if self.proc and self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()
        if self.proc:
            self.proc.stdout.close()


class KeyringTest(unittest.TestCase):
    def setUp(self):
        self.home = Home()
        self.keyring = Keyring(self.home).start()

    def tearDown(self):
        self.keyring.stop()
        self.home.remove()

    def run_app(self):
        """Starts the application, answers (deviceId, remembered credentials), and quits it."""
        session = Session(DISPLAY.number, self.home, extra_env=self.keyring.env())
        try:
            self.assertTrue(session.wait_for(lambda: session.url() == "tessolume://app/index.html"))
            account = session.invoke("current_account")
            remembered = session.invoke("remembered_credentials")
        finally:
            session.close()
        self.assertEqual(account[0], "ok", account)
        self.assertEqual(remembered[0], "ok", remembered)
        return account[1]["deviceId"], remembered[1]

    def test_the_device_identity_lives_in_the_keyring(self):
        self.assertIsNone(self.keyring.item())

        # A fresh keyring gets the identity with empty credentials.
        device, remembered = self.run_app()
        self.assertRegex(device, UUID4)
        self.assertEqual(remembered, {"email": "", "password": ""})
        self.assertEqual(self.keyring.item(),
                         ('{"email":"","password":"","deviceId":"%s"}' % device).encode())

        # A restart finds it again.
        self.assertEqual(self.run_app()[0], device)

        # An item with a key of its own still reads.
        self.keyring.put(json.dumps({"email": "ada@example.test", "password": " pw ", "deviceId": device,
                                     "theme": "dark"}))
        self.assertEqual(self.run_app(), (device, {"email": "ada@example.test", "password": " pw "}))

        # One without "password" is replaced by a new identity.
        self.keyring.put(json.dumps({"email": "ada@example.test", "deviceId": device}))
        replaced, remembered = self.run_app()
        self.assertRegex(replaced, UUID4)
        self.assertNotEqual(replaced, device)
        self.assertEqual(remembered, {"email": "", "password": ""})
        self.assertEqual(self.keyring.item(),
                         ('{"email":"","password":"","deviceId":"%s"}' % replaced).encode())


if __name__ == "__main__":
    unittest.main()
