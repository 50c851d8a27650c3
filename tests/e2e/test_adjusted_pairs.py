"""The adjusted pairs settings file and the "Adjusted pairs" window in the
real application."""

import json
import os
import time
import unittest

from tldriver import DISPLAY, AppTest, Session
from tldriver import setUpModule, tearDownModule  # noqa: F401 (module fixtures)

EDITOR = "tessolume://app/editor.html?desktop_local=1"
ENTER = "\ue007"


def settings_file(home):
    return os.path.join(home.path, "data", "Tessolume", "Settings", "adjust-pairs.json")


def read_list(home):
    with open(settings_file(home), encoding="utf-8") as f:
        return json.load(f)


def open_editor(s):
    s.navigate(EDITOR)
    return s.wait_for(lambda: s.execute(
        "return !!document.querySelector('script[src=\"local-font-bridge.js\"]')"
        " && Array.isArray(window.TL_PAIR_ADJUSTMENTS_DATA)"), timeout=10)


class SettingsFileTest(AppTest):
    def restart(self):
        self.s.close()
        type(self).s = Session(DISPLAY.number, self.home)
        self.s.wait_for(lambda: self.s.url().endswith("index.html"))

    def test_start_up_recreates_the_file_and_an_invalid_file_is_not_repaired(self):
        self.assertEqual(len(read_list(self.home)), 109)
        os.remove(settings_file(self.home))
        self.restart()
        self.assertTrue(self.s.wait_for(lambda: os.path.exists(settings_file(self.home))))
        written = read_list(self.home)
        self.assertEqual(len(written), 109)
        self.assertEqual(sum(e["direction"] == "increase" for e in written), 16)

        with open(settings_file(self.home), "w") as f:
            f.write("{}")
        self.restart()
        self.assertTrue(open_editor(self.s), "the editor loader did not finish")
        self.assertEqual(self.s.execute("return window.TL_PAIR_ADJUSTMENTS_DATA"), [])
        self.assertEqual(self.s.invoke("load_pair_adjustments"),
                         ["error", "The adjusted pairs settings file is invalid.", "string"])
        with open(settings_file(self.home)) as f:
            self.assertEqual(f.read(), "{}")


class AdjustPairWindowTest(AppTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        assert open_editor(cls.s), "the editor loader did not finish"
        cls.window = None

    def in_main(self):
        self.s.cmd("POST", "/window", {"handle": self.main})

    def open_window(self):
        """Opens (or shows) the window from the editor; its handle."""
        s = self.s
        self.in_main()
        before = set(s.window_handles())
        started = time.perf_counter()
        self.assertEqual(s.invoke("open_adjust_pair", {"projectKey": "e2e-project"}), ["ok", None])
        fresh = s.wait_for(lambda: set(s.window_handles()) - before, timeout=10, interval=0.005)
        handle = fresh.pop() if fresh else type(self).window
        self.assertTrue(handle)
        s.cmd("POST", "/window", {"handle": handle})
        shown = s.wait_for(lambda: s.execute("return document.querySelectorAll('.pair-row').length") >= 109,
                           timeout=10, interval=0.005)
        elapsed = (time.perf_counter() - started) * 1000
        type(self).window = handle
        return handle, shown, elapsed

    def rows(self):
        return self.s.execute("return Array.from(document.querySelectorAll('.pair-row')).map(function (r) {"
                              " return [r.querySelector('.left-glyph').value, r.querySelector('.right-glyph').value,"
                              " r.querySelector('.percent').value]; })")

    def active(self):
        return self.s.execute("var a = document.activeElement, r = a.closest('.pair-row');"
                              "return r ? r.getAttribute('data-index') + ':' + a.className : a.id")

    def element_in_row(self, index, css):
        return self.s.execute("return document.querySelector('.pair-row[data-index=\"%d\"] %s')" % (index, css))

    def type_into(self, element, text, clear=True):
        key = self.s.ELEMENT_KEY
        if clear:
            # Emptied without an event: clearing through WebDriver would
            # already commit the empty field as a change.
            self.s.execute("arguments[0].value = ''", element)
        self.s.cmd("POST", "/element/%s/value" % element[key], {"text": text})

    def test_1_the_window_opens_with_the_list_and_edits_reach_the_file(self):
        s = self.s
        handle, shown, elapsed = self.open_window()
        self.assertTrue(shown, "the 109 rows did not show")
        # Wall time from the call until the rows are seen, WebDriver's own
        # round trips included.
        print("\nbenchmark: open_adjust_pair until 109 rows show: %.0f ms (target 300 ms)" % elapsed)
        self.assertEqual(s.title(), "Adjusted pairs")
        self.assertEqual(s.execute("return [innerWidth, innerHeight]"), [350, 360])

        first = self.element_in_row(0, ".percent")
        self.type_into(first, "1500" + ENTER)
        self.assertTrue(s.wait_for(lambda: read_list(self.home)[0]["percent"] == 1000), read_list(self.home)[0])
        self.assertEqual(self.rows()[0][2], "1000")
        self.type_into(self.element_in_row(0, ".percent"), "-3" + ENTER)
        self.assertTrue(s.wait_for(lambda: read_list(self.home)[0]["percent"] == 0), read_list(self.home)[0])
        self.assertEqual(self.rows()[0][2], "0")

        self.type_into(self.element_in_row(1, ".left-glyph"), "K" + ENTER)
        self.assertTrue(s.wait_for(lambda: read_list(self.home)[1]["left"] == "K"), read_list(self.home)[1])
        self.assertEqual(self.active(), "1:right-glyph")
        answer = s.invoke("get_pair_adjustments")
        self.assertEqual(json.loads(answer[1])[1]["left"], "K")

    def test_2_enter_walks_the_fields_and_the_last_row_to_add_pair(self):
        s = self.s
        self.open_window()
        last = len(self.rows()) - 1
        s.execute("var f = document.querySelector('.pair-row[data-index=\"%d\"] .left-glyph'); f.focus();" % (last - 1))
        steps = []
        for _ in range(6):
            self.s.cmd("POST", "/actions", {"actions": [{"type": "key", "id": "kb", "actions": [
                {"type": "keyDown", "value": ENTER}, {"type": "keyUp", "value": ENTER}]}]})
            steps.append(self.active())
        self.s.cmd("DELETE", "/actions")
        self.assertEqual(steps, ["%d:right-glyph" % (last - 1), "%d:percent" % (last - 1), "%d:left-glyph" % last,
                                 "%d:right-glyph" % last, "%d:percent" % last, "add-pair"])

    def test_3_add_pair_and_closing_saves_nothing_and_restore_asks_first(self):
        s = self.s
        handle, _, _ = self.open_window()
        with open(settings_file(self.home), "rb") as f:
            before = f.read()
        s.click("#add-pair")
        rows = self.rows()
        self.assertEqual(rows[-1], ["", "", "15"])
        time.sleep(0.3)
        with open(settings_file(self.home), "rb") as f:
            self.assertEqual(f.read(), before)

        s.click("#view-menu-trigger")
        s.click("#restore-defaults")
        self.assertTrue(s.wait_for(lambda: s.execute(
            "var o = document.querySelector('.tl-alert'); return !!o && !o.hidden")))
        self.assertEqual(s.execute("return document.querySelector('.tl-alert-message').textContent"),
                         "Replace the current adjusted pairs with the bundled defaults?")
        s.click(".tl-alert-cancel")
        with open(settings_file(self.home), "rb") as f:
            self.assertEqual(f.read(), before)

        s.cmd("DELETE", "/window")
        with open(settings_file(self.home), "rb") as f:
            self.assertEqual(f.read(), before)
        type(self).window = None

    def test_4_leaving_the_editor_hides_the_window(self):
        s = self.s
        self.open_window()
        self.assertTrue(s.wait_for(lambda: DISPLAY.visible_windows("^Adjusted pairs$")))
        self.in_main()
        self.assertEqual(s.invoke("open_projects"), ["ok", None])
        self.assertTrue(s.wait_for(lambda: not DISPLAY.visible_windows("^Adjusted pairs$")),
                        DISPLAY.window_titles())
        open_editor(s)

    def test_5_a_failing_editor_hook_answers_webkits_message_after_the_write(self):
        s = self.s
        self.in_main()
        s.execute("window.__savedHook = window.TL_SET_PAIR_ADJUSTMENTS;"
                  "window.TL_SET_PAIR_ADJUSTMENTS = function () { throw new Error('hook refused the list'); };")
        try:
            sent = json.dumps([{"left": "Q", "right": "u", "direction": "decrease", "percent": 9,
                                "positiveKern": False}])
            answer = s.invoke("update_pair_adjustments", {"adjustments": sent})
        finally:
            s.execute("window.TL_SET_PAIR_ADJUSTMENTS = window.__savedHook;")
        self.assertEqual(answer[0], "error", answer)
        self.assertIn("hook refused the list", answer[1])
        self.assertEqual(read_list(self.home), json.loads(sent), "the file holds the new list all the same")
        self.assertEqual(s.invoke("get_pair_adjustments"), ["ok", sent])
        self.assertEqual(s.invoke("update_pair_adjustments", {"adjustments": sent}), ["ok", None])

    def test_6_the_editors_button_opens_the_window_and_a_typed_pair_shows_in_the_preview(self):
        s = self.s
        self.in_main()
        s.execute("window.__notReloaded = true;")
        before = set(s.window_handles())
        # The editor's own button, clicked as the page's handler sees it.
        s.execute("document.getElementById('open-adjust-pair').click(); return true;")
        self.assertTrue(s.wait_for(lambda: DISPLAY.visible_windows("^Adjusted pairs$"), timeout=10),
                        DISPLAY.window_titles())
        fresh = set(s.window_handles()) - before
        handle = fresh.pop() if fresh else type(self).window
        type(self).window = handle
        s.cmd("POST", "/window", {"handle": handle})
        # The list test 5 left: Q/u only.
        self.assertTrue(s.wait_for(lambda: self.rows() == [["Q", "u", "9"]], timeout=10), self.rows())
        self.type_into(self.element_in_row(0, ".right-glyph"), "Z" + ENTER)
        self.assertTrue(s.wait_for(lambda: read_list(self.home)[0]["right"] == "Z"), read_list(self.home))
        s.click("#view-menu-trigger")
        s.click('.view-item[data-mode="upper-upper"]')

        self.in_main()
        shown = lambda: s.execute("return Array.from(document.querySelectorAll('#pair-grid .pair'))"
                                  ".map(function (e) { return e.textContent; });")
        self.assertTrue(s.wait_for(lambda: shown() == ["HHQZHH"], timeout=10), shown())
        self.assertTrue(s.execute("return window.__notReloaded === true;"), "the editor was not reloaded")
        self.assertEqual(s.execute("var p = document.querySelector('#pair-grid .pair');"
                                   "return [p.getAttribute('data-pair-left'), p.getAttribute('data-pair-right')];"),
                         ["Q", "Z"])


if __name__ == "__main__":
    unittest.main()
