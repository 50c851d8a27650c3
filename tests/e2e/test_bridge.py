"""The command bridge in the real application: names, argument decoding, and
who may call at all."""

import base64
import json
import time
import unittest

from tldriver import AppTest
from tldriver import setUpModule, tearDownModule  # noqa: F401 (module fixtures)

REFUSED = {"ok": False, "error": "This page cannot call commands."}

# Posts a message of our own making straight to the native handler, as a page
# or frame without the page load's token could.
FORGE = ("var done = arguments[arguments.length - 1];"
         "var h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tessolume;"
         "if (!h) { done('no handler'); return; }"
         "h.postMessage(arguments[0]).then(function (t) { done(JSON.parse(t)); }, function (e) { done('rejected: ' + e); });")


class BridgeTest(AppTest):
    def tearDown(self):
        # Back to window "main" on an application page.
        s = self.s
        s.cmd("POST", "/window", {"handle": self.main})
        s.cmd("POST", "/frame", {"id": None})
        if not s.url().startswith("tessolume://app/"):
            s.navigate("tessolume://app/index.html")

    def test_unknown_and_wrong_case_names_are_not_found(self):
        for name in ["Open_projects", "open_projects ", "OPEN_PROJECTS", "open-projects", "nothing", ""]:
            self.assertEqual(self.s.invoke(name), ["error", "Command %s not found" % name, "string"], name)

    def test_arguments_of_a_main_thread_command(self):
        prefix = "invalid args `%s` for command `%s`: "
        cases = [
            ("open_admin_page", {}, prefix % ("page", "open_admin_page")
             + "command open_admin_page missing required key page"),
            ("open_admin_page", {"page": 5}, prefix % ("page", "open_admin_page")
             + "invalid type: integer `5`, expected a string"),
            ("open_admin_page", {"page": None}, prefix % ("page", "open_admin_page")
             + "invalid type: null, expected a string"),
            ("open_admin_page", {"page": ["forum"]}, prefix % ("page", "open_admin_page")
             + "invalid type: sequence, expected a string"),
            ("open_learning_video", {"videoId": True, "title": 1}, prefix % ("videoId", "open_learning_video")
             + "invalid type: boolean `true`, expected a string"),
            ("open_learning_video", {"videoId": "abc", "title": {}}, prefix % ("title", "open_learning_video")
             + "invalid type: map, expected a string"),
        ]
        before = self.s.window_handles()
        for name, args, text in cases:
            self.assertEqual(self.s.invoke(name, args), ["error", text, "string"], (name, args))
        self.assertEqual(sorted(self.s.window_handles()), sorted(before))

    def test_arguments_of_an_async_command(self):
        s = self.s
        if s.invoke("sign_in", {})[1] == "Command sign_in not found":
            self.skipTest("no asynchronous command with arguments is registered")
        self.assertEqual(s.invoke("sign_in", {"password": "x"}), [
            "error", "invalid args `email` for command `sign_in`: command sign_in missing required key email",
            "string"])
        self.assertEqual(s.invoke("sign_in", {"email": 7, "password": "x"}), [
            "error", "invalid args `email` for command `sign_in`: invalid type: integer `7`, expected a string",
            "string"])

    def test_a_call_is_answered_after_its_page_navigated_away(self):
        s = self.s
        with open("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "rb") as f:
            font = base64.b64encode(f.read()).decode("ascii")
        args = {"base64": font, "fileName": "DejaVuSans.ttf", "selection": ""}
        # A slow asynchronous command is still running when its page goes away.
        s.execute("window.TLDesktop.invoke('inspect_local_binary', arguments[0]); return true;", args)
        s.navigate("tessolume://app/projects.html")
        self.assertEqual(s.url(), "tessolume://app/projects.html")
        # Its late answer goes nowhere harmful: the same call from the new page
        # is answered (taking as long, so the first was still running when its
        # page left), and the bridge goes on answering.
        started = time.monotonic()
        answer = s.invoke("inspect_local_binary", args)
        took = time.monotonic() - started
        self.assertEqual(answer[0], "ok", answer[1][:200])
        self.assertGreater(json.loads(answer[1])["glyphCount"], 1000)
        self.assertGreater(took, 0.3)
        time.sleep(0.5)
        self.assertEqual(s.invoke("open_projects"), ["ok", None])

    def test_a_result_resolves_the_promise(self):
        s = self.s
        self.assertEqual(s.invoke("open_projects"), ["ok", None])
        self.assertTrue(s.wait_for(lambda: s.url() == "tessolume://app/projects.html"), s.url())

    def test_records_reach_the_page_with_their_keys_in_order(self):
        keys = ("var done = arguments[arguments.length - 1];"
                "window.TLDesktop.invoke(arguments[0], arguments[1]).then("
                "function (v) { done(Object.keys(v)); }, function (e) { done('rejected: ' + e); });")
        cases = [
            ("current_account", {}, ["signedIn", "name", "email", "role", "lastValidatedAt", "appVersion",
                                     "deviceId", "localEngineAvailable", "localEngineVersion"]),
            ("remembered_credentials", {}, ["email", "password"]),
            # Neither needs the service: no session cookie, and the terms refused locally.
            ("resume_session", {}, ["onlineAuthenticated", "message"]),
            ("create_account", {"firstName": "A", "lastName": "B", "email": "a@example.test",
                                "password": "twelve chars", "terms": False}, ["success", "message"]),
        ]
        for name, args, expected in cases:
            self.assertEqual(self.s.execute_async(keys, name, args), expected, name)

    def test_messages_without_the_page_token_are_refused(self):
        s = self.s
        page = s.url()
        for message in ['{"token":"0000","name":"open_projects","args":{}}',
                        '{"name":"open_projects","args":{}}',
                        'not json']:
            self.assertEqual(s.execute_async(FORGE, message), REFUSED, message)
        self.assertEqual(s.url(), page)

    def test_a_frame_of_another_origin_cannot_call(self):
        s = self.s
        page = s.url()
        frame = s.execute("var f = document.createElement('iframe');"
                          "f.setAttribute('sandbox', 'allow-scripts');"
                          "f.onload = function () { window.tlFrameLoaded = true; };"
                          "f.srcdoc = '<p>inner</p>';"
                          "document.body.appendChild(f); return f;")
        self.assertTrue(s.wait_for(lambda: s.execute("return window.tlFrameLoaded === true")))
        s.cmd("POST", "/frame", {"id": frame})
        self.assertEqual(s.execute("return String(window.origin)"), "null")
        self.assertEqual(s.execute("return typeof window.TLDesktop"), "undefined")
        self.assertEqual(s.execute("try { return typeof parent.TLDesktop; } catch (e) { return e.name; }"),
                         "SecurityError")
        reply = s.execute_async(FORGE, '{"token":"0000","name":"open_projects","args":{}}')
        self.assertIn(reply, (REFUSED, "no handler"))
        s.cmd("POST", "/frame", {"id": None})
        self.assertEqual(s.url(), page)

    def test_windows_of_outside_pages_have_no_bridge(self):
        s = self.s
        before = set(s.window_handles())
        self.assertEqual(s.invoke("open_learning_video", {"videoId": "bridge-1", "title": "Bridge"}), ["ok", None])
        video = s.new_window(before)
        self.assertTrue(video)
        s.cmd("POST", "/window", {"handle": video})
        probe = ("return [typeof window.TLDesktop, typeof (window.webkit && window.webkit.messageHandlers"
                 " && window.webkit.messageHandlers.tessolume)]")
        self.assertTrue(s.wait_for(lambda: s.url().startswith("https://")), s.url())
        self.assertEqual(s.execute(probe), ["undefined", "undefined"])
        # Even the application's own page gets no bridge in this window.
        s.navigate("tessolume://app/index.html")
        self.assertTrue(s.wait_for(lambda: s.url() == "tessolume://app/index.html"), s.url())
        self.assertEqual(s.execute(probe), ["undefined", "undefined"])
        s.cmd("DELETE", "/window")


if __name__ == "__main__":
    unittest.main()
