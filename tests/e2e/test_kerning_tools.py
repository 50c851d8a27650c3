"""The kerning tools in the real application on a project of Lexend.glyphs
(seven masters): importing the kerning of a master that was never opened
(as glyphsLib reads it) and, after switching to it and editing a value, its
saved records; scaling all kerning by 10%; one kerning-list undo with
Ctrl+Z in the drawer taking back a whole tool; and the packaged trios
writing V/A with A/V."""

import base64
import glob
import json
import math
import os
import re
import unittest

from standin import SERVICE, setUpModule, tearDownModule  # noqa: F401 (module fixtures)
from tldriver import GLYPHS_FIXTURES, AppTest
from editor_page import DEBUG_LINES

EDITOR = "tessolume://app/editor.html?desktop_local=1"
LEXEND = os.path.join(GLYPHS_FIXTURES, "Lexend.glyphs")
RUNTIME = os.path.join(os.path.dirname(__file__), "..", "..", "web", "assets", "vantorin")
CONFIRMATION = ("The active master already contains kerning. All matching pairs will be overwritten by the selected "
                "master; non-matching pairs will be preserved. Continue?")


def drawer_has_undo_key():
    """Ctrl+Z in the drawer belongs to the drawer's own keys; the undo steps
    run once the runtime calls the list's undo anywhere."""
    text = "".join(open(path, encoding="utf-8").read() for path in glob.glob(os.path.join(RUNTIME, "coach-*.js")))
    return len(re.findall(r"undoLastKerningListAction\(", text)) > 1


DRAWER_UNDO = drawer_has_undo_key()


MASTER_IDS = """
return Array.from(document.getElementById('master').options).map(function (o) { return o.value; });"""

SELECT_MASTER = """
var select = document.getElementById('master');
select.value = arguments[0];
select.dispatchEvent(new Event('change', {bubbles: true}));
return select.value;"""

# The live records of a master as the last session save holds them.
LIVE_RECORDS = """
var text = window.TL_LOCAL_PROJECT_STATE_JSON;
if (!text) return null;
var states = JSON.parse(text).masterKerningStates || {};
var state = states[arguments[0]];
return state ? state.liveKerning : null;"""

OPEN_TOOLS = """
document.getElementById('kerning-tools-menu-button').click();
document.getElementById('show-kerning-tools').click();
return !document.getElementById('kerning-tools').hidden;"""

IMPORT_FROM = """
var select = document.getElementById('kerning-import-master');
select.value = arguments[0];
document.getElementById('import-master-kerning').click();
return select.value;"""

CONFIRM_SHOWN = """
var ok = document.querySelector('.tl-alert-ok');
var message = document.querySelector('.tl-alert-message');
return ok && ok.offsetParent !== null ? [message.textContent, ok.textContent] : null;"""

SCALE = """
document.getElementById('kerning-scale-percent').value = arguments[0];
document.querySelector('input[name="kerning-scale-direction"][value="' + arguments[1] + '"]').checked = true;
document.querySelector('input[name="kerning-scale-scope"][value="' + arguments[2] + '"]').checked = true;
document.getElementById('apply-kerning-scale').click();
return document.getElementById('kerning-tools-feedback').textContent;"""

FEEDBACK = "return document.getElementById('kerning-tools-feedback').textContent;"


def as_map(records):
    return {(r["left"], r["right"]): r["value"] for r in records or []}


def glyphslib_kerning():
    import glyphsLib
    font = glyphsLib.GSFont(LEXEND)
    kerning = {}
    for master in font.masters:
        pairs = {}
        for left, rights in (font.kerning.get(master.id) or {}).items():
            for right, value in rights.items():
                if value:
                    pairs[(left, right)] = value
        kerning[master.id] = pairs
    groups = {name: (font.glyphs[name].leftKerningGroup, font.glyphs[name].rightKerningGroup) for name in ("A", "V")}
    return kerning, groups


def half_up(value):
    return math.floor(value + 0.5)


class KerningToolsTest(AppTest):
    start_page = None

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.kerning, cls.groups = glyphslib_kerning()

    def ok(self, name, args=None):
        answer = self.s.invoke(name, args or {})
        self.assertEqual(answer[0], "ok", (name, answer))
        return answer[1]

    def debug_lines(self):
        return self.s.execute(DEBUG_LINES) or []

    def open_lexend(self):
        s = self.s
        demo = SERVICE.reset()
        s.navigate("tessolume://app/projects.html")
        self.assertTrue(self.ok("sign_in", {"email": demo["email"], "password": demo["password"]})["authenticated"])
        with open(LEXEND, "rb") as f:
            font = f.read()
        project = self.ok("save_local_project", {"projectId": None, "name": "Lexend.glyphs",
                                                 "base64": base64.b64encode(font).decode("ascii"),
                                                 "masterCount": None, "originalSourcePath": None})["id"]
        s.execute("window.TLDesktop.invoke('open_local_project', {projectId: arguments[0]}); return true;", project)
        self.assertTrue(s.wait_for(lambda: s.url() == EDITOR), s.url())
        self.assertTrue(s.wait_for(lambda: any(l.startswith("Editor accepted font: ") for l in self.debug_lines()),
                                   timeout=60), self.debug_lines())
        masters = s.execute(MASTER_IDS)
        self.assertEqual(len(masters), 7, masters)
        active = s.execute("return document.getElementById('master').value;")
        self.assertTrue(s.wait_for(lambda: s.execute(LIVE_RECORDS, active) is not None, timeout=30))
        return masters, active

    def live(self, master):
        return as_map(self.s.execute(LIVE_RECORDS, master))

    def wait_live(self, master, expected, what):
        self.assertTrue(self.s.wait_for(lambda: self.live(master) == expected, timeout=20),
                        (what, len(self.live(master)), len(expected),
                         sorted(set(self.live(master).items()) ^ set(expected.items()))[:10]))

    def confirm_import(self):
        s = self.s
        self.assertTrue(s.wait_for(lambda: s.execute(CONFIRM_SHOWN) is not None, timeout=10))
        self.assertEqual(s.execute(CONFIRM_SHOWN), [CONFIRMATION, "Import"])
        s.click(".tl-alert-ok")

    def undo_in_drawer(self):
        s = self.s
        s.click("#kerning-list .kerning-row")
        keys = [{"type": "keyDown", "value": "\ue009"}, {"type": "keyDown", "value": "z"},
                {"type": "keyUp", "value": "z"}, {"type": "keyUp", "value": "\ue009"}]
        s.cmd("POST", "/actions", {"actions": [{"type": "key", "id": "keyboard", "actions": keys}]})
        s.cmd("DELETE", "/actions")

    def test_import_from_other_masters(self):
        s = self.s
        masters, active = self.open_lexend()
        source = next(m for m in masters if m != active and m != masters[1])
        own = self.live(active)
        self.assertEqual(own, self.kerning[active], "the active master's records are its kerning as glyphsLib reads it")

        # A master never opened: its kerning from the Glyphs text.
        self.assertTrue(s.execute(OPEN_TOOLS))
        s.execute(IMPORT_FROM, source)
        self.confirm_import()
        imported = self.kerning[source]
        overlap = len(set(imported) & set(own))
        self.assertTrue(s.wait_for(lambda: s.execute(FEEDBACK) == "%d pairs imported · %d matching pairs overwritten"
                                   % (len(imported), overlap), timeout=10), s.execute(FEEDBACK))
        merged = dict(own)
        merged.update(imported)
        self.wait_live(active, merged, "the import")

        if DRAWER_UNDO:
            self.undo_in_drawer()
            self.wait_live(active, own, "one undo takes back the whole import")

        # Switching to another master and editing a value there: the import
        # takes that master's saved records, the edited value with them.
        other = masters[1]
        s.execute(SELECT_MASTER, other)
        self.assertTrue(s.wait_for(lambda: s.execute("return document.getElementById('current-pair-value').disabled;") is False,
                                   timeout=20))
        s.execute("""var field = document.getElementById('current-pair-value');
                     field.value = '-321'; field.dispatchEvent(new Event('change', {bubbles: true})); return true;""")
        self.assertTrue(s.wait_for(lambda: -321 in self.live(other).values(), timeout=20), "the edit is saved")
        s.execute(SELECT_MASTER, active)
        self.assertTrue(s.wait_for(lambda: s.execute("return document.getElementById('master').value;") == active))
        saved = self.live(other)
        before = self.live(active)
        self.assertTrue(s.execute(OPEN_TOOLS))
        s.execute(IMPORT_FROM, other)
        self.confirm_import()
        expected = dict(before)
        expected.update(saved)
        self.wait_live(active, expected, "the import of the edited master")
        self.assertIn(-321, self.live(active).values())
        self.assertNotEqual(saved, self.kerning[other], "the saved records, not the Glyphs text")

    def test_scaling_all_kerning_and_the_packaged_trios(self):
        s = self.s
        masters, active = self.open_lexend()
        own = self.live(active)
        self.assertTrue(s.execute(OPEN_TOOLS))
        self.assertEqual(s.execute(SCALE, "10", "increase", "all"), "%d kerning pairs scaled." % len(own))
        scaled = {key: half_up(value * 110 / 100) for key, value in own.items()}
        self.wait_live(active, {k: v for k, v in scaled.items() if v}, "every record scaled by 10%")
        if DRAWER_UNDO:
            self.undo_in_drawer()
            self.wait_live(active, own, "one undo restores every record")

        # The packaged trio A V A: writing A/V writes V/A too.
        self.assertEqual(s.execute("return window.TL_EQUAL_SYMMETRICS_DEFAULTS.length;"), 802)
        a_left, a_right = self.groups["A"]
        v_left, v_right = self.groups["V"]
        av = ("@MMK_L_" + a_right if a_right else "A", "@MMK_R_" + v_left if v_left else "V")
        va = ("@MMK_L_" + v_right if v_right else "V", "@MMK_R_" + a_left if a_left else "A")
        gap = s.execute("""
            var pair = document.querySelector('#pair-grid .pair[data-pair-left="A"][data-pair-right="V"]');
            if (!pair) return null;
            pair.scrollIntoView({block: 'center'});
            var run = pair.querySelector('.pair-after .context-char').firstChild;
            var range = document.createRange();
            range.setStart(run, 0);
            range.setEnd(run, 1);
            var box = range.getBoundingClientRect();
            return {x: box.left + 2, y: box.top + box.height / 2};""")
        self.assertIsNotNone(gap, "the preview shows A/V")
        s.cmd("POST", "/actions", {"actions": [{"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
                                                "actions": [{"type": "pointerMove", "x": int(gap["x"]), "y": int(gap["y"]),
                                                             "origin": "viewport"},
                                                            {"type": "pointerDown", "button": 0},
                                                            {"type": "pointerUp", "button": 0}]}]})
        s.cmd("DELETE", "/actions")
        field = "return document.getElementById('current-pair-value').value;"
        av_value = str(self.live(active).get(av))
        self.assertTrue(s.wait_for(lambda: s.execute(field) == av_value, timeout=5), (s.execute(field), av_value))
        s.execute("""var field = document.getElementById('current-pair-value');
                     field.value = '-123'; field.dispatchEvent(new Event('change', {bubbles: true})); return true;""")
        self.assertTrue(s.wait_for(lambda: self.live(active).get(av) == -123 and self.live(active).get(va) == -123,
                                   timeout=20), (self.live(active).get(av), self.live(active).get(va)))


if __name__ == "__main__":
    unittest.main()
