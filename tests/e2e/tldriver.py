"""A small WebDriver client that starts the real application under Xvfb
through WebKitWebDriver, each session in its own home folder.

A test module runs on the one display here: it takes `setUpModule` and
`tearDownModule` from this module (or from standin, which also runs the
stand-in service throughout), and a test class sharing one run of the
application derives from `AppTest`."""

import base64
import json
import os
import select
import shutil
import socket
import subprocess
import tempfile
import time
import urllib.error
import urllib.request
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BINARY = os.path.join(ROOT, "build", "bin", "tessolume")
APP = "tessolume://app/"
INDEX = APP + "index.html"
# The shared font fixtures, beside the checkout or in the workplace.
GLYPHS_FIXTURES = os.path.normpath(os.path.join(ROOT, "..", "shared", "fixtures", "glyphs"))
if not os.path.isdir(GLYPHS_FIXTURES):
    GLYPHS_FIXTURES = "/work/shared/fixtures/glyphs"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class WebDriverError(Exception):
    def __init__(self, status, value):
        super().__init__("%s: %s" % (status, value.get("error") if isinstance(value, dict) else value))
        self.status = status
        self.value = value


class Display:
    """One Xvfb display shared by a test module; `number` is its name (":N")
    while it runs."""

    def __init__(self):
        self.number = None
        self.proc = None

    def start(self):
        """Starts Xvfb on a display number it chooses itself (-displayfd), so
        parallel runs never race for one, and waits until it is ready."""
        for _ in range(3):
            read_end, write_end = os.pipe()
            self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x1100x24",
                                          "-nolisten", "tcp"], pass_fds=(write_end,),
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(write_end)
            answer = b""
            deadline = time.time() + 30
            with os.fdopen(read_end, "rb", buffering=0) as pipe:
                while not answer.endswith(b"\n") and time.time() < deadline:
                    ready, _, _ = select.select([pipe], [], [], max(0.0, deadline - time.time()))
                    if not ready:
                        break
                    chunk = pipe.read(16)
                    if not chunk:
                        break
                    answer += chunk
            if answer.strip().isdigit():
                self.number = ":%d" % int(answer.strip())
                return self.number
            self.proc.kill()
            self.proc.wait(5)
        raise RuntimeError("Xvfb did not start")

    def stop(self):
        if self.proc:
            self.proc.terminate()
            self.proc.wait(5)

    # The window system, as a person's key presses reach it.
    def xdotool(self, *args):
        """Runs xdotool on this display; the words it printed."""
        env = dict(os.environ, DISPLAY=self.number)
        return subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True).stdout.split()

    def visible_windows(self, title):
        """The ids of the visible windows whose title matches the pattern `title`."""
        return self.xdotool("search", "--onlyvisible", "--name", title)

    def window_titles(self):
        """The titles of the visible top-level windows, as the window system has them."""
        env = dict(os.environ, DISPLAY=self.number)
        names = [subprocess.run(["xdotool", "getwindowname", i], env=env, capture_output=True,
                                text=True).stdout.strip() for i in self.visible_windows(".")]
        return sorted(n for n in names if n)

    def press_in(self, title, *keys):
        """Focuses the only visible window titled `title` and presses the keys."""
        ids = self.visible_windows(title)
        assert len(ids) == 1, (title, ids)
        self.xdotool("windowfocus", "--sync", ids[0])
        self.xdotool("key", "--delay", "120", *keys)


DISPLAY = Display()


def choose_in_file_dialog(session, title, path, timeout=15):
    """Answers the GTK file dialog titled `title` as a person would: types
    `path` into its location field and presses Return, or, for None, presses
    Escape. True when the dialog appeared and went away."""
    pattern = "^%s$" % title
    if not session.wait_for(lambda: DISPLAY.visible_windows(pattern), timeout=timeout):
        return False
    if path is None:
        DISPLAY.press_in(pattern, "Escape")
    else:
        DISPLAY.press_in(pattern, "ctrl+l")
        DISPLAY.xdotool("type", "--delay", "10", path)
        time.sleep(0.3)
        DISPLAY.press_in(pattern, "Return")
    return bool(session.wait_for(lambda: not DISPLAY.visible_windows(pattern)))


def setUpModule():
    DISPLAY.start()


def tearDownModule():
    DISPLAY.stop()


class Home:
    """A private home folder for one or more application runs."""

    def __init__(self):
        self.path = tempfile.mkdtemp(prefix="tl-e2e-")

    def env(self, display):
        env = dict(os.environ)
        env.update({
            "HOME": self.path,
            "XDG_DATA_HOME": os.path.join(self.path, "data"),
            "XDG_CACHE_HOME": os.path.join(self.path, "cache"),
            "XDG_CONFIG_HOME": os.path.join(self.path, "config"),
            "TMPDIR": os.path.join(self.path, "tmp"),
            "DISPLAY": display,
            "GDK_BACKEND": "x11",
            "NO_AT_BRIDGE": "1",
        })
        os.makedirs(env["TMPDIR"], exist_ok=True)
        return env

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


class Session:
    """A WebDriver session on the real application."""

    def __init__(self, display, home, extra_env=None, page_load_ms=4000, binary=None):
        """Starts `binary` (the application that the build made when None)."""
        self.port = free_port()
        env = home.env(display)
        if extra_env:
            env.update(extra_env)
        self.log_path = os.path.join(home.path, "app-%d.log" % self.port)
        self.log = open(self.log_path, "wb")
        self.driver = subprocess.Popen(["WebKitWebDriver", "--port=%d" % self.port], env=env,
                                       stdout=self.log, stderr=subprocess.STDOUT)
        self.base = "http://127.0.0.1:%d" % self.port
        for _ in range(100):
            try:
                urllib.request.urlopen(self.base + "/status", timeout=1).read()
                break
            except Exception:
                time.sleep(0.1)
        caps = {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": binary or BINARY, "args": []},
            "timeouts": {"pageLoad": page_load_ms, "script": 30000},
        }}}
        value = self.request("POST", "/session", caps)
        self.id = value["sessionId"]

    def request(self, method, path, body=None, timeout=60):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as r:
                return json.loads(r.read() or b"{}").get("value")
        except urllib.error.HTTPError as e:
            payload = json.loads(e.read() or b"{}").get("value")
            raise WebDriverError(e.code, payload)

    def cmd(self, method, path, body=None, timeout=60):
        return self.request(method, "/session/%s%s" % (self.id, path), body, timeout)

    # Conveniences.
    def url(self):
        return self.cmd("GET", "/url")

    def title(self):
        return self.cmd("GET", "/title")

    def navigate(self, url):
        try:
            self.cmd("POST", "/url", {"url": url})
        except WebDriverError as e:
            if e.status not in (500,) or "timeout" not in json.dumps(e.value):
                raise

    def execute(self, script, *args):
        return self.cmd("POST", "/execute/sync", {"script": script, "args": list(args)})

    def execute_async(self, script, *args):
        return self.cmd("POST", "/execute/async", {"script": script, "args": list(args)})

    def invoke(self, name, args=None):
        """Calls a command through the page's bridge; gives ("ok", value) or ("error", text)."""
        script = ("var done = arguments[arguments.length - 1];"
                  "window.TLDesktop.invoke(arguments[0], arguments[1]).then("
                  "function (v) { done(['ok', v]); }, function (e) { done(['error', e, typeof e]); });")
        return self.execute_async(script, name, args if args is not None else {})

    def wait_for(self, predicate, timeout=10, interval=0.1):
        end = time.time() + timeout
        last = None
        while time.time() < end:
            try:
                last = predicate()
                if last:
                    return last
            except WebDriverError:
                pass
            time.sleep(interval)
        return last

    def screenshot(self, path):
        data = self.cmd("GET", "/screenshot")
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def window_handles(self):
        return self.cmd("GET", "/window/handles")

    def new_window(self, before, timeout=10):
        """The handle of the one window that appeared since the handles
        `before`; None when not exactly one did within `timeout` seconds."""
        if self.wait_for(lambda: len(set(self.window_handles()) - set(before)) == 1, timeout):
            return (set(self.window_handles()) - set(before)).pop()
        return None

    # Elements, found by CSS selector, clicked and typed into as a person would.
    ELEMENT_KEY = "element-6066-11e4-a52e-4f735466cecf"

    def find(self, css):
        return self.cmd("POST", "/element", {"using": "css selector", "value": css})[self.ELEMENT_KEY]

    def click(self, css):
        self.cmd("POST", "/element/%s/click" % self.find(css), {})

    def type(self, css, text):
        self.cmd("POST", "/element/%s/value" % self.find(css), {"text": text})

    def close(self):
        try:
            self.request("DELETE", "/session/%s" % self.id, timeout=15)
        except Exception:
            pass
        self.driver.terminate()
        try:
            self.driver.wait(10)
        except subprocess.TimeoutExpired:
            self.driver.kill()
        self.log.close()

    def app_log(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")


class AppTest(unittest.TestCase):
    """A test class that shares one run of the application: `cls.s`, its
    session on the module's display, in a home folder of its own, `cls.home`;
    `cls.main` is the handle of window "main". Start-up waits until main shows
    `start_page` (None: waits for nothing) and runs `binary` (None: the
    build's). `prepare_home` may fill the home folder before the start;
    setUpClass and tearDownClass may be extended through super()."""

    start_page = INDEX
    binary = None

    @classmethod
    def prepare_home(cls):
        pass

    @classmethod
    def setUpClass(cls):
        cls.home = Home()
        try:
            cls.prepare_home()
            cls.s = Session(DISPLAY.number, cls.home, binary=cls.binary)
        except BaseException:
            cls.home.remove()
            raise
        if cls.start_page:
            cls.s.wait_for(lambda: cls.s.url() == cls.start_page)
        cls.main = cls.s.cmd("GET", "/window")

    @classmethod
    def tearDownClass(cls):
        cls.s.close()
        cls.home.remove()
