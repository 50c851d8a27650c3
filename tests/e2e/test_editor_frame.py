"""The editor page frame in the real application: desktop layout, start-up
loader, in-page dialogs, global shortcuts, kerning list width and the settings
menu."""

import time
import unittest

from tldriver import AppTest
from tldriver import setUpModule, tearDownModule  # noqa: F401 (module fixtures)

EDITOR = "tessolume://app/editor.html?desktop_local=1"

CTRL, ALT, ENTER, ESCAPE = "\ue009", "\ue00a", "\ue007", "\ue00c"
ARROW_DOWN, ARROW_RIGHT = "\ue015", "\ue014"


def fnv1a(text):
    value = 2166136261
    units = text.lower().encode("utf-16-le")
    for i in range(0, len(units), 2):
        value = ((value ^ int.from_bytes(units[i:i + 2], "little")) * 16777619) % 2 ** 32
    return value


# Re-runs the loader of the open editor page with every step it takes logged:
# the globals it sets, the scripts it appends and their loads, its fetch.
LOGGED_LOADER_RUN = """
var log = window.__loaderLog = [];
['TL_DESKTOP_APP', 'TL_VANTORIN_CONFIG', 'TL_SAVE_JSON_FILE', 'TL_LOAD_JSON_FILE',
 'TL_EQUAL_SYMMETRICS_DEFAULTS', 'TL_PAIR_ADJUSTMENTS_DATA'].forEach(function (name) {
  var value;
  Object.defineProperty(window, name, {configurable: true, get: function () { return value; },
    set: function (v) {
      log.push('set ' + name);
      if (name === 'TL_VANTORIN_CONFIG') {
        var id = v.currentUserId;
        Object.defineProperty(v, 'currentUserId', {enumerable: true,
          get: function () { return id; }, set: function (n) { log.push('set currentUserId'); id = n; }});
      }
      value = v;
    }});
});
var realFetch = window.fetch;
window.fetch = function (url) {
  log.push('fetch ' + url);
  return realFetch.apply(this, arguments).then(function (r) { log.push('fetched ' + url); return r; });
};
var realAppend = document.body.appendChild;
document.body.appendChild = function (node) {
  if (node.tagName === 'SCRIPT') {
    var src = node.getAttribute('src');
    var onload = node.onload;
    log.push('append ' + src);
    node.onload = function (event) { log.push('loaded ' + src); return onload.call(this, event); };
  }
  return realAppend.call(this, node);
};
var loader = document.createElement('script');
loader.src = 'desktop-runtime-loader.js';
realAppend.call(document.body, loader);
"""


class EditorFrameTest(AppTest):
    start_page = None

    def setUp(self):
        self.open_editor()

    def open_editor(self):
        s = self.s
        s.navigate(EDITOR)
        started = s.wait_for(lambda: s.execute(
            "var b = document.querySelector('script[src=\"local-font-bridge.js\"]');"
            "return !!b && Array.isArray(window.TL_EQUAL_SYMMETRICS_DEFAULTS)"), timeout=10)
        self.assertTrue(started, "the editor loader did not finish")

    def keys(self, *steps, release=True):
        """Key actions: ("down", key), ("up", key), or a text typed key by key;
        with `release` every key still held is let go at the end."""
        actions = []
        for step in steps:
            if isinstance(step, tuple):
                actions.append({"type": "key" + step[0].capitalize(), "value": step[1]})
            else:
                for ch in step:
                    actions += [{"type": "keyDown", "value": ch}, {"type": "keyUp", "value": ch}]
        self.s.cmd("POST", "/actions", {"actions": [{"type": "key", "id": "keyboard", "actions": actions}]})
        if release:
            self.s.cmd("DELETE", "/actions")

    def chord(self, modifiers, key):
        self.keys(*[("down", m) for m in modifiers], ("down", key), ("up", key),
                  *[("up", m) for m in reversed(modifiers)])

    def drag(self, start, end, y):
        pointer = [{"type": "pointerMove", "x": start, "y": y, "origin": "viewport"},
                   {"type": "pointerDown", "button": 0},
                   {"type": "pointerMove", "x": (start + end) // 2, "y": y, "origin": "viewport", "duration": 50},
                   {"type": "pointerMove", "x": end, "y": y, "origin": "viewport", "duration": 50},
                   {"type": "pointerUp", "button": 0}]
        self.s.cmd("POST", "/actions", {"actions": [
            {"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"}, "actions": pointer}]})
        self.s.cmd("DELETE", "/actions")

    # ---- layout and loader ----

    def test_the_desktop_layout_is_complete(self):
        s = self.s
        layout = s.execute("""
            var app = document.querySelector('main.app');
            var sidebar = app.firstElementChild;
            var drawer = document.getElementById('kerning-drawer');
            var broken = Array.from(document.images).filter(function (i) {
              return !i.complete || i.naturalWidth === 0; }).map(function (i) { return i.getAttribute('src'); });
            return {
              sidebar: sidebar.className, label: sidebar.getAttribute('aria-label'),
              blocks: Array.from(sidebar.children).map(function (c) { return c.id || c.className; }),
              heading: sidebar.firstElementChild.textContent,
              sidebarRect: [sidebar.getBoundingClientRect().right, sidebar.getBoundingClientRect().width,
                            getComputedStyle(sidebar).position],
              resizer: !!drawer.querySelector('.desktop-kern-list-resizer'),
              width: getComputedStyle(document.documentElement).getPropertyValue('--desktop-kern-list-width').trim(),
              broken: broken, title: document.title, viewport: window.innerWidth,
              body: document.body.className
            };""")
        self.assertEqual(layout["sidebar"], "desktop-tool-sidebar")
        self.assertEqual(layout["label"], "Font and kerning tools")
        self.assertEqual(layout["heading"], "Font info")
        self.assertEqual(layout["blocks"], ["desktop-sidebar-title desktop-font-title", "file-row",
                                            "pairs-panel tool-block", "engine-row tool-block",
                                            "test-words-row tool-block", "cursor-glyph-panel"])
        self.assertEqual(layout["sidebarRect"], [layout["viewport"], 288, "fixed"])
        self.assertTrue(layout["resizer"])
        self.assertEqual(layout["width"], "176px")
        self.assertEqual(layout["broken"], [], "every image of the page loads")
        self.assertEqual(layout["title"], "Tessolume Desktop")
        self.assertIn("small-controls", layout["body"])

    def test_the_loader_publishes_what_the_runtime_needs(self):
        s = self.s
        state = s.execute("""return [window.TL_DESKTOP_APP, window.TL_VANTORIN_CONFIG,
            window.TL_PAIR_ADJUSTMENTS_DATA, window.TL_EQUAL_SYMMETRICS_DEFAULTS,
            typeof window.TL_SAVE_JSON_FILE, typeof window.TL_LOAD_JSON_FILE,
            typeof window.TL_CONFIRM, window.alert === window.TL_ALERT]""")
        desktop, config, adjustments, symmetrics = state[:4]
        self.assertTrue(desktop)
        self.assertEqual(state[4:], ["function", "function", "function", True])
        # Both states of the neighbours' commands: what they answer now decides.
        account = s.invoke("current_account")
        email = account[1].get("email", "") if account[0] == "ok" and isinstance(account[1], dict) else ""
        user = fnv1a(email) if isinstance(email, str) and email else 0
        self.assertEqual(config, {"csrfToken": "", "currentUserId": user, "pythonBinary": "Bundled"})
        answer = s.invoke("load_pair_adjustments")
        expected = answer[1] if answer[0] == "ok" and isinstance(answer[1], list) else []
        self.assertEqual(adjustments, expected)
        packaged = s.execute_async("var done = arguments[0];"
                                   "fetch('assets/equal-symmetrics.json').then(function (r) { return r.json(); })"
                                   ".then(done, function (e) { done(String(e)); })")
        self.assertEqual(symmetrics, packaged)

    def test_the_page_log_shows_the_loader_order(self):
        s = self.s
        s.execute(LOGGED_LOADER_RUN)
        self.assertTrue(s.wait_for(lambda: "loaded local-font-bridge.js" in s.execute("return window.__loaderLog")))
        log = s.execute("return window.__loaderLog")
        account = s.invoke("current_account")
        expected = ["set TL_DESKTOP_APP", "set TL_VANTORIN_CONFIG", "set TL_SAVE_JSON_FILE", "set TL_LOAD_JSON_FILE",
                    "append desktop-alert.js", "loaded desktop-alert.js"]
        if account[0] == "ok" and isinstance(account[1], dict):
            expected.append("set currentUserId")
        expected += ["fetch assets/equal-symmetrics.json", "fetched assets/equal-symmetrics.json",
                     "set TL_EQUAL_SYMMETRICS_DEFAULTS", "set TL_PAIR_ADJUSTMENTS_DATA",
                     "append assets/vantorin/runtime.js", "loaded assets/vantorin/runtime.js",
                     "append local-font-bridge.js", "loaded local-font-bridge.js"]
        # The runtime itself fetches the test-word sets while it starts; that
        # request is its own, not a loader step, and its answer may come at
        # any later point.
        runtime = [entry for entry in log if entry.endswith(" assets/test-words.json")]
        self.assertEqual([entry for entry in log if entry not in runtime], expected)
        self.assertEqual(runtime[:1], ["fetch assets/test-words.json"])
        start = log.index("fetch assets/test-words.json")
        self.assertLess(log.index("append assets/vantorin/runtime.js"), start)
        self.assertLess(start, log.index("loaded assets/vantorin/runtime.js"))

    def test_the_runtime_runs_without_a_console_error(self):
        s = self.s
        # The loader run again with console errors and uncaught errors caught:
        # the whole runtime executes once more in the real engine.
        s.execute("""
            var seen = window.__runtimeErrors = [];
            var realError = console.error;
            console.error = function () { seen.push(Array.prototype.join.call(arguments, ' ')); realError.apply(console, arguments); };
            window.addEventListener('error', function (e) { seen.push('uncaught: ' + e.message); });
            window.__bridgeLoads = 0;
            var realAppend = document.body.appendChild;
            document.body.appendChild = function (node) {
              if (node.tagName === 'SCRIPT' && node.getAttribute('src') === 'local-font-bridge.js') {
                var onload = node.onload;
                node.onload = function (event) { window.__bridgeLoads++; return onload.call(this, event); };
              }
              return realAppend.call(this, node);
            };
            var loader = document.createElement('script');
            loader.src = 'desktop-runtime-loader.js';
            realAppend.call(document.body, loader);""")
        self.assertTrue(s.wait_for(lambda: s.execute("return window.__bridgeLoads") == 1))
        self.assertEqual(s.execute("return window.__runtimeErrors"), [])

    # ---- dialogs ----

    def dialog(self):
        return self.s.execute("""
            var o = document.querySelector('.tl-alert');
            return {hidden: o.hidden, title: o.querySelector('.tl-alert-title').textContent,
                    message: o.querySelector('.tl-alert-message').textContent,
                    ok: o.querySelector('.tl-alert-ok').textContent,
                    cancel: !o.querySelector('.tl-alert-cancel').hidden,
                    focus: document.activeElement && document.activeElement.className,
                    lines: lines(o.querySelector('.tl-alert-message'))};
            function lines(p) {
              var style = getComputedStyle(p);
              var text = p.getBoundingClientRect().height - parseFloat(style.paddingTop) -
                parseFloat(style.paddingBottom);
              return Math.round(text / parseFloat(style.lineHeight));
            }""")

    def test_alerts_show_one_after_the_other(self):
        s = self.s
        returned = s.execute("var t0 = Date.now(); alert('First <b>one</b>\\nsecond line'); alert('Second');"
                             "return Date.now() - t0 < 50")
        self.assertTrue(returned, "alert returns at once")
        first = self.dialog()
        self.assertEqual((first["hidden"], first["title"], first["ok"], first["cancel"]),
                         (False, "Tessolume", "OK", False))
        self.assertEqual(first["message"], "First <b>one</b>\nsecond line")
        self.assertEqual(first["lines"], 2)
        self.assertTrue(s.wait_for(lambda: self.dialog()["focus"] == "tl-alert-ok"))
        self.keys(ENTER)
        second = self.dialog()
        self.assertEqual((second["hidden"], second["title"], second["message"]), (False, "Tessolume", "Second"))
        s.execute("document.querySelector('.tl-alert').click()")  # the backdrop dismisses an alert
        self.assertTrue(self.dialog()["hidden"])

    def test_confirm_answers_true_and_false(self):
        s = self.s
        s.execute("window.__answers = [];"
                  "alert('Wait');"
                  "TL_CONFIRM('Replace the groups?').then(function (v) { __answers.push(v); });"
                  "TL_CONFIRM('Delete?', 'Delete', 'Kerning groups').then(function (v) { __answers.push(v); });"
                  "TL_CONFIRM('Again?').then(function (v) { __answers.push(v); });"
                  "TL_CONFIRM('Last?').then(function (v) { __answers.push(v); });")
        self.assertEqual(self.dialog()["message"], "Wait")
        self.keys(ESCAPE)  # an alert closes; the confirmation waits its turn
        first = self.dialog()
        self.assertEqual((first["title"], first["message"], first["ok"], first["cancel"]),
                         ("Tessolume", "Replace the groups?", "Continue", True))
        self.assertEqual(s.execute("return __answers"), [])
        s.execute("document.querySelector('.tl-alert').click()")  # the backdrop leaves it open
        self.assertFalse(self.dialog()["hidden"])
        s.execute("document.querySelector('.tl-alert-cancel').focus()")
        self.keys(ENTER)  # Enter confirms, even with the cancel button focused
        second = self.dialog()
        self.assertEqual((second["title"], second["message"], second["ok"]), ("Kerning groups", "Delete?", "Delete"))
        self.keys(ESCAPE)
        s.execute("document.querySelector('.tl-alert-ok').click()")
        s.execute("document.querySelector('.tl-alert-cancel').click()")
        self.assertTrue(s.wait_for(lambda: len(s.execute("return __answers")) == 4))
        self.assertEqual(s.execute("return __answers"), [True, False, True, False])
        self.assertTrue(self.dialog()["hidden"])

    # ---- shortcuts ----

    def test_shortcuts_reach_their_handlers_outside_text_fields(self):
        s = self.s
        s.execute("""
            window.__autokern = 0;
            document.getElementById('apply-kern').addEventListener('click', function () { __autokern++; });
            var master = document.getElementById('master');
            ['Light', 'Regular', 'Bold'].forEach(function (n) { master.add(new Option(n, n)); });
            window.__masters = [];
            master.addEventListener('change', function () { __masters.push(master.value); });
            document.activeElement.blur();""")
        self.chord([CTRL], "k")
        self.assertEqual(s.execute("return __autokern"), 1)
        self.chord([CTRL], ARROW_DOWN)
        self.assertEqual(s.execute("return __masters"), ["Regular"])
        self.keys(("down", "h"), release=False)
        self.assertTrue(s.execute("return document.body.classList.contains('hide-kern-bars')"))
        self.keys(("up", "h"))
        self.assertFalse(s.execute("return document.body.classList.contains('hide-kern-bars')"))

        # In a text field H is typed and the kern bars stay.
        s.execute("var f = document.getElementById('prepend'); f.value = ''; f.focus();")
        self.keys("hh")
        self.assertEqual(s.execute("return [document.getElementById('prepend').value,"
                                   " document.body.classList.contains('hide-kern-bars')]"), ["hh", False])
        # While a run is in progress two presses leave exactly one run pending.
        s.execute("document.getElementById('apply-kern').disabled = true; document.activeElement.blur();")
        self.chord([CTRL], "k")
        self.chord([CTRL], "k")
        time.sleep(0.6)
        self.assertEqual(s.execute("return __autokern"), 1)
        s.execute("document.getElementById('apply-kern').disabled = false")
        self.assertTrue(s.wait_for(lambda: s.execute("return __autokern") == 2, timeout=2))
        time.sleep(1.1)
        self.assertEqual(s.execute("return __autokern"), 2)

    def test_shortcuts_still_work_behind_a_dialog(self):
        s = self.s
        s.execute("window.__autokern = 0;"
                  "document.getElementById('apply-kern').addEventListener('click', function () { __autokern++; });"
                  "alert('Behind');")
        self.chord([CTRL], "k")
        self.assertEqual(s.execute("return __autokern"), 1)
        self.assertFalse(self.dialog()["hidden"])

    # ---- kerning list width ----

    def test_the_kerning_list_width_survives_a_reload(self):
        s = self.s
        s.execute("localStorage.removeItem('tessolumeDesktopKernListWidth');"
                  "document.body.classList.add('kerning-list-open');")
        rect = s.execute("var r = document.querySelector('.desktop-kern-list-resizer').getBoundingClientRect();"
                         "return [r.left + r.width / 2, r.top + r.height / 2]")
        self.drag(int(rect[0]), 300, int(rect[1]))
        self.assertEqual(s.execute("return [localStorage.getItem('tessolumeDesktopKernListWidth'),"
                                   " document.body.classList.contains('resizing-kern-list')]"), ["300", False])
        self.open_editor()
        after = s.execute("""return [getComputedStyle(document.documentElement)
              .getPropertyValue('--desktop-kern-list-width').trim(),
            document.querySelector('.desktop-kern-list-resizer').getAttribute('aria-valuenow')]""")
        self.assertEqual(after, ["300px", "300"])

        s.execute("localStorage.setItem('tessolumeDesktopKernListWidth', '1000')")
        self.open_editor()
        s.execute("document.body.classList.add('kerning-list-open');"
                  "document.querySelector('.desktop-kern-list-resizer').focus()")
        self.assertEqual(s.execute("return document.getElementById('kerning-drawer').getBoundingClientRect().width"),
                         420)
        self.keys(ARROW_RIGHT)
        self.assertEqual(s.execute("return localStorage.getItem('tessolumeDesktopKernListWidth')"), "420")

    # ---- settings menu ----

    def test_the_settings_menu_stores_and_applies_changes(self):
        s = self.s
        s.execute("localStorage.removeItem('orlimetAppSettings')")
        self.open_editor()
        s.execute("document.querySelector('[data-user-trigger]').click();"
                  "document.querySelector('[data-open-app-settings]').click();")
        self.assertEqual(s.execute("return [document.querySelector('[data-app-settings]').hidden,"
                                   " document.activeElement.hasAttribute('data-close-app-settings')]"),
                         [False, True])
        s.execute("window.__changes = [];"
                  "document.addEventListener('orlimetsettingschange', function (e) {"
                  " __changes.push(e.detail.changedSetting); });"
                  "document.getElementById('enable-dark-mode').click();")
        self.assertEqual(s.execute("return __changes"), ["darkMode"])
        self.keys(ESCAPE)
        self.assertTrue(s.execute("return document.querySelector('[data-app-settings]').hidden"))
        self.open_editor()
        self.assertEqual(s.execute("""return [document.body.classList.contains('dark-mode'),
            document.getElementById('enable-dark-mode').checked, document.documentElement.style.colorScheme,
            document.querySelectorAll('.app-shortcuts-table tbody tr').length]"""), [True, True, "dark", 28])
        s.execute("localStorage.removeItem('orlimetAppSettings')")


if __name__ == "__main__":
    unittest.main()
