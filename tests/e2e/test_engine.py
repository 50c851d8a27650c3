"""The engine in the real application: the start-up prewarm and health probe,
and Autokern through the page bridge; and the same start-up without an
engine."""

import base64
import json
import os
import re
import shutil
import unittest

import tldriver
from tldriver import AppTest
from tldriver import setUpModule, tearDownModule  # noqa: F401 (module fixtures)

ENGINE_NAME = "tessolume-engine-x86_64-unknown-linux-gnu"
DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def workers_of(home, operation):
    """Process ids of engine workers started for the application in `home`."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                argv = f.read().split(b"\0")
            with open("/proc/%s/environ" % pid, "rb") as f:
                env = f.read().split(b"\0")
        except OSError:
            continue
        if (any(a.endswith(ENGINE_NAME.encode()) for a in argv) and operation.encode() in argv
                and ("HOME=" + home.path).encode() in env):
            found.append(int(pid))
    return found


def account(session):
    status, value = session.invoke("current_account")[:2]
    return value if status == "ok" else None


class EngineStartupTest(AppTest):
    def test_the_prewarm_leaves_an_autokern_worker_running(self):
        self.assertTrue(self.s.wait_for(lambda: workers_of(self.home, "autokern-server")),
                        self.s.app_log())
        self.assertNotIn("prewarm failed", self.s.app_log())

    def test_the_health_probe_labels_the_engine(self):
        status = self.s.wait_for(lambda: (account(self.s) or {}).get("localEngineAvailable") and account(self.s),
                                 timeout=20)
        self.assertTrue(status, account(self.s))
        self.assertRegex(status["localEngineVersion"], r"^\S.* \u00b7 Python 3\.\d+")

    def test_autokern_through_the_bridge_uses_the_prewarmed_worker(self):
        with open(DEJAVU, "rb") as f:
            font = base64.b64encode(f.read()).decode()
        data = {"target": 80, "positiveOnly": False, "measureOnly": False,
                "pairs": [{"left": "A", "right": "V", "kern": 0}, {"left": "H", "right": "H", "kern": 0}]}
        answer = self.s.invoke("run_local_autokern", {"base64": font, "fileName": "DejaVu Sans.ttf",
                                                      "master": "", "data": json.dumps(data)})
        self.assertEqual(answer[0], "ok", answer)
        self.assertIsInstance(answer[1], str)
        result = json.loads(answer[1])
        self.assertEqual(result["localRuntime"]["worker"], "reused")
        self.assertEqual(result["localRuntime"]["source"], "uploaded")
        self.assertEqual([(p["left"], p["right"]) for p in result["pairs"]], [("A", "V"), ("H", "H")])

        again = self.s.invoke("run_local_autokern", {"fontKey": result["fontId"], "fileName": "x.ttf",
                                                     "master": "", "data": json.dumps(data)})
        self.assertEqual(json.loads(again[1])["localRuntime"]["source"], "cache-id")
        uid = os.getuid()
        cached = os.path.join(self.home.path, "tmp", "tessolume-%d" % uid, "tessolume-autokern-cache",
                              result["fontId"] + ".ttf")
        self.assertTrue(os.path.isfile(cached))
        self.assertEqual(os.stat(os.path.dirname(os.path.dirname(cached))).st_mode & 0o777, 0o700)

        missing = self.s.invoke("run_local_autokern", {"fontKey": "0" * 64, "fileName": "x.ttf",
                                                       "master": "", "data": "{}"})
        self.assertEqual(missing, ["error", "TL_AUTOKERN_CACHE_MISS: The cached local font is no longer available.",
                                   "string"])


class MissingEngineTest(AppTest):
    """A copy of the application with no resources beside it."""

    @classmethod
    def prepare_home(cls):
        cls.binary = os.path.join(cls.home.path, "app", "bin", "tessolume")
        os.makedirs(os.path.dirname(cls.binary))
        shutil.copy2(tldriver.BINARY, cls.binary)
        cls.engine = os.path.join(cls.home.path, "app", "share", "tessolume", "engines", ENGINE_NAME)

    def test_start_up_reports_the_missing_engine_and_goes_on(self):
        self.assertEqual(self.s.url(), "tessolume://app/index.html")
        line = "[Tessolume Autokern] prewarm failed: The local font engine is missing: " + self.engine
        self.assertIn(line + "\n", self.s.app_log())
        status = self.s.wait_for(lambda: (account(self.s) or {}).get("localEngineVersion") == "Unavailable"
                                 and account(self.s))
        self.assertTrue(status, account(self.s))
        self.assertFalse(status["localEngineAvailable"])

    def test_autokern_answers_the_missing_engine(self):
        answer = self.s.invoke("run_local_autokern", {"base64": "AAAA", "fileName": "a.otf", "master": "",
                                                      "data": "{\"pairs\":[]}"})
        self.assertEqual(answer, ["error", "The local font engine is missing: " + self.engine, "string"])


if __name__ == "__main__":
    unittest.main()
