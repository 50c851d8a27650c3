"""The page bundle and its security policy in the real application."""

import base64
import hashlib
import json
import os
import re
import unittest

from tldriver import DISPLAY, AppTest, Home, Session, ROOT
from tldriver import setUpModule, tearDownModule  # noqa: F401 (module fixtures)

HASH_PROBE_BINARY = os.path.join(ROOT, "build", "bin", "tessolume-hash-test")


def sha256_expression(text):
    return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode("utf-8")).digest()).decode() + "'"


def expected_policy():
    """The configured policy with the shell's own script hash in script-src."""
    with open(os.path.join(ROOT, "config", "local.json"), encoding="utf-8") as f:
        configured = json.load(f)["securityPolicy"]
    with open(os.path.join(ROOT, "native", "platform", "bridge_shim.js"), encoding="utf-8") as f:
        shim = sha256_expression(f.read())
    return [d + " " + shim if d.startswith("script-src ") else d for d in configured.split("; ")]


# Collects the policy violations of the page from now on.
WATCH_VIOLATIONS = """
window.__violations = [];
document.addEventListener('securitypolicyviolation', function (e) {
  window.__violations.push({directive: e.violatedDirective, blocked: e.blockedURI, policy: e.originalPolicy});
});
"""

FETCH = """
var done = arguments[arguments.length - 1];
fetch(arguments[0]).then(function (r) {
  return r.text().then(function (text) {
    done({status: r.status, type: r.headers.get('content-type'),
          policy: r.headers.get('content-security-policy'), text: text});
  });
}, function (e) { done({error: String(e)}); });
"""


class BundleTest(AppTest):
    start_page = None

    def fetch(self, path):
        return self.s.execute_async(FETCH, path)

    def test_the_page_runs_under_the_exact_policy_and_no_inline_handler_runs(self):
        s = self.s
        s.navigate("tessolume://app/projects")
        self.assertEqual(s.execute("return location.pathname"), "/projects")
        s.execute(WATCH_VIOLATIONS)
        result = s.execute_async("""
            var done = arguments[0];
            var button = document.createElement('button');
            button.setAttribute('onclick', 'window.__handler = true');
            document.body.appendChild(button);
            button.click();
            var link = document.createElement('a');
            link.href = 'javascript:window.__scriptUrl = true';
            document.body.appendChild(link);
            link.click();
            var script = document.createElement('script');
            script.textContent = 'window.__inline = true';
            document.body.appendChild(script);
            setTimeout(function () {
              done({handler: !!window.__handler, scriptUrl: !!window.__scriptUrl, inline: !!window.__inline,
                    violations: window.__violations});
            }, 300);""")
        self.assertEqual((result["handler"], result["scriptUrl"], result["inline"]), (False, False, False))
        directives = {v["directive"] for v in result["violations"]}
        self.assertIn("script-src-attr", directives)
        self.assertIn("script-src-elem", directives)
        for violation in result["violations"]:
            self.assertEqual(violation["policy"].split("; "), expected_policy())

    def test_the_editor_policy_holds_the_hash_of_its_inline_script(self):
        page = self.fetch("/editor.html")
        self.assertEqual((page["status"], page["type"]), (200, "text/html"))
        scripts = re.findall(r"<script>(.*?)</script>", page["text"], re.S)
        self.assertEqual(len(scripts), 1)
        self.assertIn("TL_VANTORIN_CONFIG", scripts[0])
        script_src = [d for d in page["policy"].split("; ") if d.startswith("script-src ")][0].split(" ")
        self.assertEqual(script_src[-1], sha256_expression(scripts[0]))
        # Other pages carry only the shell's hash.
        projects = self.fetch("/projects.html")
        self.assertEqual(projects["policy"].split("; "), expected_policy())

    def test_assets_are_fetched_with_their_types_and_no_policy(self):
        cases = [
            ("assets/equal-symmetrics.json", "application/json"),
            ("assets/vantorin/runtime.js", "text/javascript"),
            ("assets/app-menu.css", "text/css"),
            ("assets/logo-tessolume.svg", "image/svg+xml"),
        ]
        self.s.navigate("tessolume://app/projects.html")
        for path, content_type in cases:
            with self.subTest(path=path):
                answer = self.fetch(path)
                self.assertEqual((answer["status"], answer["type"], answer["policy"]), (200, content_type, None))
        self.assertIsInstance(json.loads(self.fetch("assets/equal-symmetrics.json")["text"]), list)
        runtime = self.fetch("assets/vantorin/runtime.js")["text"]
        self.assertTrue(runtime.startswith("\n/* VANTORIN module: coach-core.js */\n"), runtime[:80])

    def test_unknown_paths_show_the_sign_in_page(self):
        index = self.fetch("/index.html")["text"]
        for path in ("/", "/no/such/page", "/assets/nothing.js", "/%FF"):
            with self.subTest(path=path):
                answer = self.fetch(path)
                self.assertEqual((answer["status"], answer["type"], answer["text"]), (200, "text/html", index))
        self.assertNotEqual(self.fetch("/projects")["text"], index)

    def test_forum_styles_run_by_nonce_and_dialogs_are_styled(self):
        s = self.s
        nonces = set()
        for _ in range(2):
            s.navigate("tessolume://app/forum.html")
            s.execute(WATCH_VIOLATIONS)
            page = s.execute_async("""
                var done = arguments[0];
                var own = document.querySelector('style').nonce;
                var stray = document.createElement('style');
                stray.textContent = 'main.forum { outline: 7px solid red; }';
                document.head.appendChild(stray);
                window.alert('Styled?');
                setTimeout(function () {
                  var overlay = document.querySelector('.tl-alert');
                  done({own: own, font: getComputedStyle(document.body).fontFamily,
                        stray: getComputedStyle(document.querySelector('main.forum')).outlineWidth,
                        overlay: [overlay.hidden, getComputedStyle(overlay).position,
                                  getComputedStyle(overlay).zIndex,
                                  getComputedStyle(document.querySelector('.tl-alert-ok')).borderRadius],
                        violations: window.__violations});
                }, 300);""")
            self.assertRegex(page["own"], r"^[0-9]+$")
            nonces.add(page["own"])
            self.assertEqual(page["font"], "TessolumeUI, sans-serif")
            self.assertEqual(page["stray"], "0px", "a style element without the nonce does not apply")
            self.assertEqual(page["overlay"], [False, "fixed", "20000", "19px"])
            style_src = [v["policy"] for v in page["violations"] if v["directive"].startswith("style-src")]
            self.assertTrue(style_src, page["violations"])
            self.assertIn("style-src 'self' 'unsafe-inline' 'nonce-%s';" % page["own"], style_src[0])
        self.assertEqual(len(nonces), 2)


class InlineScriptHashTest(AppTest):
    """A build whose editor page has one character of its inline script changed
    after the hashes were computed, beside a correctly hashed copy of it."""

    start_page = None
    binary = HASH_PROBE_BINARY

    def test_the_inline_script_runs_only_while_its_hash_matches(self):
        s = self.s
        for page, runs in (("editor-rehashed.html", True), ("editor.html", False)):
            with self.subTest(page=page):
                s.navigate("tessolume://app/%s?desktop_local=1" % page)
                state = s.execute("return [typeof window.TL_VANTORIN_CONFIX, window.TL_DESKTOP_APP === true,"
                                  " document.scripts[1].textContent]")
                self.assertIn("TL_VANTORIN_CONFIX", state[2])
                self.assertEqual(state[0], "object" if runs else "undefined")
                self.assertTrue(state[1], "the page's other scripts run")


class StoragePersistenceTest(unittest.TestCase):
    """Local storage and IndexedDB of the page origin survive a restart."""

    def test_storage_survives_a_restart(self):
        home = Home()
        try:
            s = Session(DISPLAY.number, home)
            try:
                s.navigate("tessolume://app/projects.html")
                stored = s.execute_async("""
                    var done = arguments[0];
                    localStorage.setItem('tessolumeRestartProbe', 'kept');
                    var open = indexedDB.open('tessolume-restart-probe', 1);
                    open.onupgradeneeded = function () { open.result.createObjectStore('items'); };
                    open.onerror = function () { done('open failed'); };
                    open.onsuccess = function () {
                      var tx = open.result.transaction('items', 'readwrite');
                      tx.objectStore('items').put({value: 42}, 'answer');
                      tx.oncomplete = function () { open.result.close(); done('stored'); };
                      tx.onerror = function () { done('write failed'); };
                    };""")
                self.assertEqual(stored, "stored")
            finally:
                s.close()
            s = Session(DISPLAY.number, home)
            try:
                s.navigate("tessolume://app/projects.html")
                found = s.execute_async("""
                    var done = arguments[0];
                    var local = localStorage.getItem('tessolumeRestartProbe');
                    var open = indexedDB.open('tessolume-restart-probe', 1);
                    open.onerror = function () { done([local, 'open failed']); };
                    open.onsuccess = function () {
                      var names = Array.from(open.result.objectStoreNames);
                      if (names.indexOf('items') < 0) { done([local, 'no store']); return; }
                      var get = open.result.transaction('items').objectStore('items').get('answer');
                      get.onsuccess = function () { done([local, get.result]); };
                      get.onerror = function () { done([local, 'read failed']); };
                    };""")
                self.assertEqual(found, ["kept", {"value": 42}])
            finally:
                s.close()
        finally:
            home.remove()


if __name__ == "__main__":
    unittest.main()
