"""Hostile input in the real application: the inputs that once read a file
outside the application's folders or ended the process, and a sweep of every
registered command with malformed arguments. After each, the application is
still there and answers `current_account`."""

import base64
import glob
import hashlib
import json
import os
import re
import time
import unittest
import uuid

from standin import SERVICE, setUpModule, tearDownModule  # noqa: F401 (module fixtures)
from tldriver import AppTest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PROJECTS = "tessolume://app/projects.html"
REGISTRY = "desktop-app/project-registry.php"
HISTORY = "desktop-app/load-history.php"
DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"

# Runs in the page: builds the hostile values there (no megabytes cross the
# driver), calls one command and answers what came back.
CALL = r"""
var done = arguments[arguments.length - 1];
var name = arguments[0], spec = arguments[1];
function value(v) {
  if (v && typeof v === "object" && !Array.isArray(v) && "hostile" in v) {
    switch (v.hostile) {
      case "nul": return "a\u0000b.glyphs";
      case "lone": return "x\ud800y";
      case "megabyte": return "m".repeat(1 << 20);
      case "tenmegabytes": return "t".repeat(10 << 20);
      case "deep": { var a = 1; for (var i = 0; i < v.depth; i++) a = [a]; return a; }
      case "deeptext": return "[".repeat(v.depth) + "]".repeat(v.depth);
    }
  }
  return v;
}
var args = {};
for (var k in spec) args[k] = value(spec[k]);
window.TLDesktop.invoke(name, args).then(
  function (v) { var t = JSON.stringify(v); done(["ok", t === undefined ? null : t.slice(0, 2000), t ? t.length : 0]); },
  function (e) { done(["error", typeof e === "string" ? e : String(e), typeof e]); });
"""


class HostileTest(AppTest):
    start_page = None

    def call(self, name, spec=None):
        return self.s.execute_async(CALL, name, spec or {})

    def assert_alive(self, after):
        answer = self.s.invoke("current_account")
        self.assertEqual(answer[0], "ok", (after, answer))
        self.assertIn("signedIn", answer[1], after)

    def assert_sentence(self, answer, after):
        self.assertEqual(len(answer), 3, (after, answer))
        if answer[0] == "error":
            self.assertEqual(answer[2], "string", (after, answer))
            self.assertTrue(0 < len(answer[1]) < 1000, (after, len(answer[1]), answer[1][:200]))


class CrashTriggerTest(HostileTest):
    def setUp(self):
        if not self.s.url().startswith("tessolume://app/"):
            self.s.navigate(PROJECTS)
        self.s.wait_for(lambda: self.s.execute("return !!window.TLDesktop"))

    def sign_in(self):
        demo = SERVICE.reset()
        signed = self.call("sign_in", {"email": demo["email"], "password": demo["password"]})
        self.assertEqual(signed[0], "ok", signed)
        return demo

    def projects_folder(self, email):
        key = hashlib.sha256(email.strip().lower().encode("utf-8")).hexdigest()
        return os.path.join(self.home.path, "data", "Tessolume", "Users", key, "Projects")

    def test_each_trigger_is_answered_and_the_application_stays(self):
        deep_text = {"hostile": "deeptext", "depth": 100000}
        cases = [
            ("a readable file named up to a NUL", "read_dropped_font", {"path": "/etc/passwd\u0000.glyphs"},
             "The selected font could not be read."),
            ("pair data nested 100,000 levels", "run_local_autokern",
             {"fontKey": "0" * 64, "fileName": "a.otf", "master": "", "data": deep_text},
             "The Autokern pair data is invalid."),
            ("pair data nested 513 levels", "run_local_autokern",
             {"fontKey": "0" * 64, "fileName": "a.otf", "master": "", "data": {"hostile": "deeptext", "depth": 513}},
             "The Autokern pair data is invalid."),
            # (The page's JSON.stringify itself refuses far deeper values.)
            ("an argument nested 513 levels", "run_local_autokern",
             {"fontKey": "0" * 64, "fileName": "a.otf", "master": "", "data": {"hostile": "deep", "depth": 513}},
             "invalid args `data` for command `run_local_autokern`: invalid value: nesting deeper than 512 levels"),
            ("a lone surrogate in a name", "save_local_project", {"name": {"hostile": "lone"}, "base64": ""},
             "invalid args `name` for command `save_local_project`: invalid value: a string holding a lone "
             "surrogate"),
            ("Base64 outside the alphabet", "save_local_project", {"name": "a.otf", "base64": "\U0001F600"},
             "The local project data is invalid."),
            ("a 10 MB value of the wrong type", "dismiss_project_warning",
             {"projectId": str(uuid.uuid4()), "remoteRevision": {"hostile": "tenmegabytes"}},
             "invalid args `remoteRevision` for command `dismiss_project_warning`: invalid type: string \""
             + "t" * 64 + "\u2026\", expected u64"),
        ]
        for what, name, spec, sentence in cases:
            answer = self.call(name, spec)
            self.assertEqual(answer, ["error", sentence, "string"], what)
            self.assert_alive(what)
        self.assertNotIn("root:", self.s.app_log())

    def test_a_ten_megabyte_selection_reaches_the_engine(self):
        with open(DEJAVU, "rb") as f:
            font = base64.b64encode(f.read()).decode("ascii")
        answer = self.call("inspect_local_binary", {"base64": font, "fileName": "DejaVuSans.ttf",
                                                    "selection": {"hostile": "tenmegabytes"}})
        self.assertEqual(answer[0], "ok", answer[:2])
        self.assertIn('\\"family\\":\\"DejaVu Sans\\"', answer[1])
        self.assert_alive("a 10 MB selection")

    def test_service_replies_nested_200000_levels_signed_in(self):
        demo = self.sign_in()
        deep = "[" * 200000 + "]" * 200000
        SERVICE.control("POST", "script", {"path": REGISTRY, "status": 200, "body": '{"projects":' + deep + "}"})
        answer = self.call("list_account_projects")
        self.assertEqual(answer[0], "ok", answer)  # the local projects, as when the registry fails
        self.assert_alive("a registry reply nested 200,000 levels")
        SERVICE.control("POST", "script", {"path": HISTORY, "status": 200,
                                           "headers": {"Content-Type": "application/json"},
                                           "body": '{"history":' + deep + "}"})
        answer = self.call("list_load_history")
        self.assert_sentence(answer, "a load history reply nested 200,000 levels")
        self.assert_alive("a load history reply nested 200,000 levels")

        # One project, one folder, whatever the case of its identifier.
        project = str(uuid.uuid4())
        for given in (project, project.upper()):
            saved = self.call("save_local_project", {"projectId": given, "name": "A.glyphs",
                                                     "base64": base64.b64encode(b"{}").decode()})
            self.assertEqual(saved[0], "ok", saved)
            self.assertEqual(json.loads(saved[1])["id"], project)
        self.assertEqual(os.listdir(self.projects_folder(demo["email"])), [project])
        self.assertEqual(self.call("open_local_project", {"projectId": {"hostile": "nul"}})[0], "error")
        self.assert_alive("an upper-case project identifier")


def registered_commands():
    """Every command the native side registers, with the argument keys and
    kinds its body reads (from the registration sources)."""
    commands = {}
    for path in glob.glob(os.path.join(ROOT, "native", "*", "*.cpp")):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        parts = re.split(r'table\.add_(?:main|async)\(\s*"(\w+)"', text)
        for name, body in zip(parts[1::2], parts[2::2]):
            keys = {}
            for kind, key in re.findall(r'args\.(\w+)\("(\w+)"', body):
                keys.setdefault(key, kind.replace("optional_", ""))
            commands[name] = keys
    return commands


# Commands that open a dialog, a window, a browser or another program, or
# that end the session the sweep runs in.
SKIPPED = {"choose_font", "choose_font_for_import", "choose_live_sync_source", "save_bundled_glyphs_plugin",
           "save_json_file", "load_json_file", "export_project_backup", "import_project_backup",
           "download_invoice", "launch_glyphs", "prepare_glyphs_preview", "install_update_and_relaunch",
           "google_sign_in", "sign_out", "open_projects", "open_member_account", "open_invoices",
           "open_backup_transfer", "open_community_forum", "open_admin_page", "open_learning_video",
           "open_adjust_pair", "show_adjusted_pairs"}


def shapes(keys):
    """The generic malformed argument objects for a command reading `keys`."""
    texts = [k for k, kind in keys.items() if kind in ("text", "path")]
    numbers = [k for k, kind in keys.items() if kind in ("u32", "u64")]
    out = [{}]
    wrong = {}
    for key, kind in keys.items():
        wrong[key] = 12345 if kind in ("text", "path") else ("7" if kind in ("u32", "u64", "boolean") else None)
    out.append(wrong)
    for hostile in ("nul", "lone", "megabyte"):
        out.append({k: {"hostile": hostile} for k in texts})
    if numbers:
        for number in (-1, -9223372036854775808, 18446744073709551616, 1e308, 0.5):
            out.append({k: number for k in numbers})
    out.append({k: {"hostile": "deep", "depth": 1000} for k in keys})
    out.append({k: {"hostile": "deeptext", "depth": 100000} for k in texts})
    return out


class SweepTest(HostileTest):
    def test_every_registered_command_answers_every_generic_shape(self):
        s = self.s
        s.navigate(PROJECTS)
        s.wait_for(lambda: s.execute("return !!window.TLDesktop"))
        demo = SERVICE.reset()
        self.assertEqual(self.call("sign_in", {"email": demo["email"], "password": demo["password"]})[0], "ok")
        commands = registered_commands()
        self.assertIn("current_account", commands)
        started = time.monotonic()
        swept = 0
        for name in sorted(set(commands) - SKIPPED):
            for spec in shapes(commands[name]):
                what = "%s %s" % (name, json.dumps(spec)[:120])
                if not s.url().startswith("tessolume://app/"):
                    s.navigate(PROJECTS)
                s.wait_for(lambda: s.execute("return !!window.TLDesktop"))
                self.assert_sentence(self.call(name, spec), what)
                self.assert_alive(what)
                swept += 1
        self.assertGreater(swept, 100)
        print("hostile-input sweep: %d calls of %d commands in %.1f s"
              % (swept, len(set(commands) - SKIPPED), time.monotonic() - started))


if __name__ == "__main__":
    unittest.main()
