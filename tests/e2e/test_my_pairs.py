"""The My pairs file in the real application, signed in against the stand-in
service: the account's file and the update event in every window."""

import hashlib
import json
import os
import unittest

from standin import SERVICE, setUpModule, tearDownModule  # noqa: F401 (module fixtures)
from tldriver import AppTest

EDITOR = "tessolume://app/editor.html?desktop_local=1"
COUNT_EVENTS = ("window.__myPairsEvents = 0;"
                "window.addEventListener('tl-my-pairs-updated', function () { window.__myPairsEvents += 1; });")


class MyPairsTest(AppTest):
    def my_pairs_file(self, email):
        key = hashlib.sha256(email.strip().lower().encode("utf-8")).hexdigest()
        return os.path.join(self.home.path, "data", "Tessolume", "Users", key, "Settings", "my-pairs.json")

    def switch(self, handle):
        self.s.cmd("POST", "/window", {"handle": handle})

    def test_a_save_reaches_every_window_and_the_accounts_file(self):
        s = self.s
        demo = SERVICE.reset()
        signed_out = ["error", "Sign in before accessing local projects.", "string"]
        self.assertEqual(s.invoke("load_my_pairs"), signed_out)
        self.assertEqual(s.invoke("save_my_pairs", {"pairsJson": "[]"}), signed_out)
        signed = s.invoke("sign_in", {"email": demo["email"], "password": demo["password"]})
        self.assertEqual(signed[0], "ok", signed)

        s.navigate(EDITOR)
        self.assertTrue(s.wait_for(lambda: s.execute(
            "return !!document.querySelector('script[src=\"local-font-bridge.js\"]')")))
        self.assertEqual(s.invoke("load_my_pairs"), ["ok", None])

        before = set(s.window_handles())
        self.assertEqual(s.invoke("open_adjust_pair", {"projectKey": "my-pairs"}), ["ok", None])
        second = s.new_window(before)
        self.assertTrue(second)
        self.switch(second)
        self.assertTrue(s.wait_for(lambda: s.execute("return document.readyState") == "complete"))
        s.execute(COUNT_EVENTS)
        self.switch(self.main)
        s.execute(COUNT_EVENTS)

        pairs = [{"left": "A", "right": "V", "beforeText": "A", "afterText": "V", "text": "AV"}]
        self.assertEqual(s.invoke("save_my_pairs", {"pairsJson": json.dumps(pairs)}), ["ok", None])
        self.assertTrue(s.wait_for(lambda: s.execute("return window.__myPairsEvents") == 1))
        self.switch(second)
        self.assertTrue(s.wait_for(lambda: s.execute("return window.__myPairsEvents") == 1))
        self.switch(self.main)

        with open(self.my_pairs_file(demo["email"]), encoding="utf-8") as f:
            self.assertEqual(f.read(), json.dumps(pairs, indent=2))
        self.assertEqual(s.invoke("load_my_pairs"), ["ok", pairs])
        self.assertEqual(s.invoke("save_my_pairs", {"pairsJson": "{}"}),
                         ["error", "The My Pairs library is invalid.", "string"])
        self.assertEqual(s.execute("return window.__myPairsEvents"), 1)


if __name__ == "__main__":
    unittest.main()
