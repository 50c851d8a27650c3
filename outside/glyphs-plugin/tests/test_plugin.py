"""The plug-in double: its exchange, its control path, its hint removal and
its launcher."""

import base64
import fcntl
import http.client
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
PLUGIN = os.path.join(HERE, "..", "tessolume-glyphs-plugin")
LAUNCHER = os.path.join(HERE, "..", "launch-glyphs")
FIXTURES = os.path.join(HERE, "..", "..", "..", "..", "shared", "fixtures", "glyphs")
if not os.path.isdir(FIXTURES):
    FIXTURES = "/work/shared/fixtures/glyphs"
# Whoever uses the fixed port 47831 holds this lock meanwhile.
PORT_LOCK = "/tmp/tessolume-glyphs-plugin-47831.lock"

NATIVE = re.compile(r'\btype\s*=\s*(?:"?(?:corner|cap|brush|segment)"?|1[6-9])\s*;', re.IGNORECASE)

CORNER = '{\nname = _corner.inktrap;\norigin = (1,0);\ntype = Corner;\n}'
CAP = '{\nname = _cap.round;\norigin = (0,2);\ntype = "CAP" ;\n}'
STEM = '{\nhorizontal = 1;\ntype = TTStem;\n}'


def request(port, method, path, body=None, headers=None):
    data = body if isinstance(body, (bytes, type(None))) else json.dumps(body).encode("utf-8")
    req = urllib.request.Request("http://127.0.0.1:%d%s" % (port, path), data=data, method=method,
                                 headers=headers or {})
    try:
        with urllib.request.urlopen(req, timeout=10) as reply:
            return reply.status, reply.read()
    except urllib.error.HTTPError as e:
        return e.code, e.read()


def hinted_source():
    """GlyphsUnitTestSans3 with a Corner and a Cap component in the first
    layer of "A", next to a stem hint that stays."""
    with open(os.path.join(FIXTURES, "GlyphsUnitTestSans3.glyphs"), encoding="utf-8") as f:
        text = f.read()
    at = text.index("glyphname = A;")
    layer = text.index("layerId =", at)
    hints = "hints = (\n%s,\n%s,\n%s\n);\n" % (CORNER, STEM, CAP)
    return text[:layer] + hints + text[layer:]


def read_text(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except OSError:
        return ""


class PluginProcess:
    def __init__(self, *options):
        self.folder = tempfile.mkdtemp(prefix="tl-glyphs-plugin-")
        port_file = os.path.join(self.folder, "port")
        self.process = subprocess.Popen([sys.executable, PLUGIN, "--port", "0", "--port-file", port_file]
                                        + list(options), stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while not read_text(port_file):
            if time.monotonic() > deadline:
                raise RuntimeError("the plug-in double did not start")
            time.sleep(0.02)
        self.port = int(read_text(port_file))

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)
        shutil.rmtree(self.folder, ignore_errors=True)


class PluginExchangeTest(unittest.TestCase):
    def setUp(self):
        self.plugin = PluginProcess()
        self.port = self.plugin.port

    def tearDown(self):
        self.plugin.stop()

    def control(self, method, name, body=None):
        status, reply = request(self.port, method, "/__control/" + name, body)
        self.assertEqual(status, 200, reply)
        return json.loads(reply)

    def test_health_follows_the_version_and_the_not_ready_probes(self):
        status, body = request(self.port, "GET", "/health")
        self.assertEqual((status, json.loads(body)), (200, {"ok": True, "version": "0.3.23"}))
        self.control("POST", "ready", {"afterProbes": 2})
        self.assertEqual([request(self.port, "GET", "/health")[0] for _ in range(3)], [503, 503, 200])
        self.control("POST", "version", {"version": "0.3.22"})
        self.assertEqual(json.loads(request(self.port, "GET", "/health")[1])["version"], "0.3.22")
        self.control("POST", "reset")
        self.assertEqual(json.loads(request(self.port, "GET", "/health")[1])["version"], "0.3.23")

    def test_process_drops_only_native_component_hints(self):
        source = hinted_source()
        self.assertTrue(NATIVE.search(source))
        status, body = request(self.port, "POST", "/process", source.encode("utf-8"),
                               {"Origin": "tessolume://app", "Content-Type": "application/octet-stream",
                                "X-Tessolume-Filename": "GlyphsUnitTestSans3.glyphs", "X-Tessolume-Master": "m01"})
        self.assertEqual(status, 200, body)
        text = body.decode("utf-8")
        self.assertIsNone(NATIVE.search(text))
        self.assertIn(STEM, text)                      # other hints stay
        self.assertIn('type = "cap height";', text)    # and so does a metric named "cap height"
        self.assertEqual(text, source.replace(CORNER + ",\n", "").replace(",\n" + CAP, ""))
        import openstep_plist
        parsed = openstep_plist.loads(text)
        glyph = next(g for g in parsed["glyphs"] if g["glyphname"] == "A")
        self.assertEqual(glyph["layers"][0]["hints"], [{"horizontal": "1", "type": "TTStem"}])

    def test_quoted_text_and_sources_without_hints_stay_byte_for_byte(self):
        for source in ['{\nnote = "hints = ({type = Corner;})";\n}\n',
                       read_text(os.path.join(FIXTURES, "GlyphsUnitTestSans.glyphs"))]:
            status, body = request(self.port, "POST", "/process", source.encode("utf-8"))
            self.assertEqual((status, body.decode("utf-8")), (200, source))
        # Glyphs 2 writes native components as type numbers 16 to 19.
        status, body = request(self.port, "POST", "/process",
                               b'{\nhints = (\n{\ntype = 17;\n},\n{\ntype = 20;\n}\n);\n}\n')
        self.assertEqual(body, b'{\nhints = (\n{\ntype = 20;\n}\n);\n}\n')

    def test_scripted_replies_delays_and_the_log(self):
        self.control("POST", "reply", {"path": "/process", "status": 500, "body": ""})
        self.control("POST", "reply", {"path": "/health", "status": 200, "json": {"ok": "true", "version": "0.3.23"}})
        self.assertEqual(request(self.port, "POST", "/process", b"{}", {"Origin": "tessolume://app"}), (500, b""))
        self.assertEqual(json.loads(request(self.port, "GET", "/health")[1])["ok"], "true")
        self.assertEqual(json.loads(request(self.port, "GET", "/health")[1])["ok"], True)  # used up
        self.control("POST", "delay", {"path": "/health", "seconds": 0.4})
        start = time.monotonic()
        request(self.port, "GET", "/health")
        self.assertGreaterEqual(time.monotonic() - start, 0.4)

        log = self.control("GET", "log")["requests"]
        self.assertEqual([(r["method"], r["path"], r["status"]) for r in log],
                         [("POST", "/process", 500), ("GET", "/health", 200), ("GET", "/health", 200),
                          ("GET", "/health", 200)])
        self.assertIn(["Origin", "tessolume://app"], log[0]["headers"])
        self.assertEqual(base64.b64decode(log[0]["bodyBase64"]), b"{}")
        self.control("DELETE", "log")
        self.assertEqual(self.control("GET", "log")["requests"], [])

    def test_refusals(self):
        # The control path never answers a page; /process refuses another origin and an empty body.
        status, _ = request(self.port, "GET", "/__control/log", headers={"Origin": "tessolume://app"})
        self.assertEqual(status, 403)
        self.assertEqual(request(self.port, "POST", "/process", b"{}", {"Origin": "https://example.test"})[0], 403)
        self.assertEqual(request(self.port, "POST", "/process", b"")[0], 400)
        self.assertEqual(request(self.port, "POST", "/process", b"\xff\xfe")[0], 400)

    def test_quit(self):
        self.control("POST", "quit")
        self.assertEqual(self.plugin.process.wait(10), 0)


class PluginLifetimeTest(unittest.TestCase):
    def test_it_exits_once_idle(self):
        plugin = PluginProcess("--idle", "0.5")
        try:
            self.assertEqual(plugin.process.wait(10), 0)
        finally:
            plugin.stop()


class LauncherTest(unittest.TestCase):
    def setUp(self):
        self.lock = open(PORT_LOCK, "w")
        fcntl.flock(self.lock, fcntl.LOCK_EX)
        self.quit()

    def tearDown(self):
        self.quit()
        fcntl.flock(self.lock, fcntl.LOCK_UN)
        self.lock.close()

    def quit(self):
        try:
            request(47831, "POST", "/__control/quit")
        except (OSError, http.client.HTTPException):
            return
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            try:
                request(47831, "GET", "/__control/health")
            except (OSError, http.client.HTTPException):
                return
            time.sleep(0.05)

    def test_it_starts_the_service_detached_once_and_ends_when_it_listens(self):
        # Outputs captured: the launcher must end although the service lives on.
        first = subprocess.run([LAUNCHER, "Glyphs 4"], capture_output=True, timeout=20)
        self.assertEqual(first.returncode, 0, first.stderr)
        health = json.loads(request(47831, "GET", "/__control/health")[1])
        second = subprocess.run([LAUNCHER, "Glyphs 3"], capture_output=True, timeout=20)
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assertEqual(json.loads(request(47831, "GET", "/__control/health")[1])["pid"], health["pid"])
        log = json.loads(request(47831, "GET", "/__control/log")[1])
        self.assertEqual(log["launches"], ["Glyphs 4", "Glyphs 3"])
        self.assertEqual(json.loads(request(47831, "GET", "/health")[1]), {"ok": True, "version": "0.3.23"})


class ArchiveTest(unittest.TestCase):
    PACKER = os.path.join(HERE, "..", "..", "..", "tools", "pack_glyphs_plugin.py")
    BUILT = os.path.join(HERE, "..", "..", "..", "build", "share", "tessolume", "Tessolume-Glyphs-Plugin.zip")

    def pack(self, folder, name, source=os.path.join(HERE, "..")):
        out = os.path.join(folder, name)
        subprocess.run([sys.executable, self.PACKER, "--source", source, "--out", out], check=True)
        with open(out, "rb") as f:
            return f.read()

    def test_the_archive_is_the_same_bytes_every_time(self):
        import zipfile
        folder = tempfile.mkdtemp(prefix="tl-glyphs-archive-")
        try:
            first = self.pack(folder, "one.zip")
            # A copy with other file times and a looser mode packs the same.
            copy = os.path.join(folder, "copy")
            os.mkdir(copy)
            for name in ("README.md", "tessolume-glyphs-plugin"):
                shutil.copyfile(os.path.join(HERE, "..", name), os.path.join(copy, name))
                os.chmod(os.path.join(copy, name), 0o666)
                os.utime(os.path.join(copy, name), (1e9, 1e9))
            second = self.pack(folder, "two.zip", copy)
            self.assertEqual(first, second)
            with zipfile.ZipFile(os.path.join(folder, "one.zip")) as archive:
                infos = archive.infolist()
                self.assertEqual([i.filename for i in infos],
                                 ["Tessolume-Glyphs-Plugin/README.md", "Tessolume-Glyphs-Plugin/tessolume-glyphs-plugin"])
                self.assertEqual([(i.external_attr >> 16) & 0o777 for i in infos], [0o644, 0o755])
                self.assertEqual(archive.read(infos[1]), open(PLUGIN, "rb").read())
                readme = archive.read(infos[0]).decode("utf-8")
                self.assertIn("0.3.23", readme)
                self.assertIn("only Glyphs", readme)
            if os.path.exists(self.BUILT):
                with open(self.BUILT, "rb") as f:
                    self.assertEqual(f.read(), first)
        finally:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
