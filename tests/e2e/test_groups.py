"""The kerning groups panel in the real application: projects of the
fixtures opened from the project store, a group built by double-click and
dropped names, the two-press consolidation of kerned classes, the working
copy in the page database read back by glyphsLib, and the groups of a
compiled font kept in the local project."""

import base64
import hashlib
import json
import logging
import os
import tempfile
import unittest

from standin import SERVICE, setUpModule, tearDownModule  # noqa: F401 (module fixtures)
from tldriver import GLYPHS_FIXTURES, AppTest
from editor_page import DEBUG_LINES

EDITOR = "tessolume://app/editor.html?desktop_local=1"
KARLA = os.path.join(GLYPHS_FIXTURES, "Karla-Roman.glyphs")
SANS3 = os.path.join(GLYPHS_FIXTURES, "GlyphsUnitTestSans3.glyphs")
RUBIK = os.path.join(GLYPHS_FIXTURES, "Rubik.glyphs")
LEXEND = os.path.join(GLYPHS_FIXTURES, "Lexend.glyphs")
DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


# The project's working copy as the page database holds it.
WORKING_COPY = """
var done = arguments[arguments.length - 1];
var name = arguments[0];
var open = indexedDB.open('OrlimetLocal');
open.onerror = function () { done(null); };
open.onsuccess = function () {
  var db = open.result;
  var request = db.transaction('workingFiles').objectStore('workingFiles').openCursor();
  var found = null;
  request.onsuccess = function () {
    var cursor = request.result;
    if (cursor) {
      if (String(cursor.key).indexOf('project:') === 0 && cursor.value && cursor.value.name === name) found = cursor.value;
      cursor.continue();
      return;
    }
    db.close();
    if (!found || !found.blob) { done(null); return; }
    var reader = new FileReader();
    reader.onload = function () { done(String(reader.result)); };
    reader.onerror = function () { done(null); };
    reader.readAsText(found.blob);
  };
  request.onerror = function () { done(null); };
};"""

GENERATE_PAIRS = """
document.getElementById('first').value = arguments[0];
document.getElementById('second').value = arguments[1];
document.getElementById('pair-form').requestSubmit();
return true;"""

DOUBLE_CLICK = """
var card = document.querySelector('#glyph-list .glyph-card[data-glyph="' + arguments[0] + '"]');
if (!card) return false;
card.dispatchEvent(new MouseEvent('dblclick', {bubbles: true}));
return true;"""

DROP_LINES = """
var transfer = new DataTransfer();
transfer.setData('text/plain', arguments[0]);
var zone = document.getElementById('group-drop');
zone.dispatchEvent(new DragEvent('dragover', {bubbles: true, cancelable: true, dataTransfer: transfer}));
var over = zone.classList.contains('dragover');
zone.dispatchEvent(new DragEvent('drop', {bubbles: true, cancelable: true, dataTransfer: transfer}));
return over;"""

SET_SIDE = """
var radio = document.querySelector('input[name="group-side"][value="' + arguments[0] + '"]');
radio.checked = true;
radio.dispatchEvent(new Event('change', {bubbles: true}));
return true;"""

SET_NAME = """
var field = document.getElementById('group-name');
field.value = arguments[0];
field.dispatchEvent(new Event('input', {bubbles: true}));
return true;"""

MEMBERS = """
return Array.from(document.querySelectorAll('#group-members .group-member')).map(function (b) {
  return b.dataset.glyph; });"""

DIRECTORY = """
return Array.from(document.querySelectorAll('#group-list button')).map(function (b) { return b.textContent; });"""

TEXT = "var e = document.getElementById(arguments[0]); return e ? e.textContent : null;"


def read_font(text):
    """The font glyphsLib reads from a Glyphs text."""
    import glyphsLib

    with tempfile.NamedTemporaryFile("w", suffix=".glyphs", delete=False, encoding="utf-8") as f:
        f.write(text)
        path = f.name
    logging.disable(logging.WARNING)
    try:
        font = glyphsLib.GSFont(path)
    finally:
        logging.disable(logging.NOTSET)
        os.unlink(path)
    return font


def glyphs_groups(text, names):
    """{name: (LSB, RSB)} of the glyphs as glyphsLib reads the text."""
    font = read_font(text)
    return {name: (font.glyphs[name].leftKerningGroup, font.glyphs[name].rightKerningGroup) for name in names}


def hebrew_groups(font):
    return {g.name: (g.leftKerningGroup, g.rightKerningGroup) for g in font.glyphs
            if (g.unicode and 0x590 <= int(g.unicode, 16) <= 0x5FF) or "-hb" in g.name}


class GroupsPanelTest(AppTest):
    start_page = None

    def setUp(self):
        s = self.s
        demo = SERVICE.reset()
        self.email = demo["email"]
        s.navigate("tessolume://app/projects.html")
        signed = s.invoke("sign_in", {"email": demo["email"], "password": demo["password"]})
        self.assertEqual("ok", signed[0], signed)

    def debug_lines(self):
        return self.s.execute(DEBUG_LINES) or []

    def state(self, project):
        key = hashlib.sha256(self.email.strip().lower().encode("utf-8")).hexdigest()
        path = os.path.join(self.home.path, "data", "Tessolume", "Users", key, "Projects", project, "state.json")
        try:
            with open(path, encoding="utf-8") as f:
                return json.load(f)
        except (OSError, ValueError):
            return None

    def save_project(self, path, name):
        with open(path, "rb") as f:
            data = f.read()
        answer = self.s.invoke("save_local_project", {"projectId": None, "name": name,
                                                      "base64": base64.b64encode(data).decode("ascii"),
                                                      "masterCount": None, "originalSourcePath": None})
        self.assertEqual("ok", answer[0], answer)
        return answer[1]["id"]

    def open_project(self, project):
        s = self.s
        s.navigate("tessolume://app/projects.html")
        # A navigation that answers late leaves the previous editor page up a
        # moment: its log and its buttons must not be taken for the new page's.
        self.assertTrue(s.wait_for(lambda: s.url() == "tessolume://app/projects.html", timeout=30), s.url())
        s.execute("window.TLDesktop.invoke('open_local_project', {projectId: arguments[0]}); return true;", project)
        self.assertTrue(s.wait_for(lambda: s.url() == EDITOR), s.url())
        self.assertTrue(s.wait_for(lambda: any(l.startswith("Editor accepted font: ") for l in self.debug_lines()),
                                   timeout=60), self.debug_lines())

    def open_panel(self):
        s = self.s
        # One press opens the panel, also while the font is still coming in;
        # a page busy with the import handles the press once it is free.
        s.click("#open-groups")
        self.assertTrue(s.wait_for(lambda: s.execute("return document.body.classList.contains('groups-open')"),
                                   timeout=30), self.debug_lines()[-6:])
        self.assertTrue(s.wait_for(lambda: s.execute("return document.querySelectorAll('#glyph-list .glyph-card').length") > 0,
                                   timeout=30), (s.execute(TEXT, "group-summary"), self.debug_lines()[-6:]))

    def working_copy(self, name):
        return self.s.execute_async(WORKING_COPY, name)

    def test_karla_group_by_double_click_and_drop_consolidates_and_reaches_the_working_copy(self):
        s = self.s
        project = self.save_project(KARLA, "Karla-Roman.glyphs")
        self.open_project(project)
        # A/V is kerned in the font, Á/V and À/V are not: three classes of
        # different values once shown.
        s.execute(GENERATE_PAIRS, "AÁÀ", "V")
        self.assertTrue(s.wait_for(lambda: s.execute(
            "return !!document.querySelector('#pair-grid .pair[data-pair-left=\"Á\"][data-pair-right=\"V\"]')"), timeout=20))
        self.assertTrue(s.wait_for(lambda: (self.state(project) or {}).get("knownKernPairs") and
                                   {"left": "Á", "right": "V"} in self.state(project)["knownKernPairs"], timeout=30))

        self.open_panel()
        s.execute(SET_SIDE, "right")
        self.assertTrue(s.execute(DOUBLE_CLICK, "A"))
        self.assertEqual(s.execute(MEMBERS), ["A"])
        self.assertRegex(s.execute(TEXT, "group-summary"), r"^RSB group created with A as key glyph · ")
        self.assertTrue(s.execute(DROP_LINES, "Aacute\nAgrave\n"), "the zone shows the drag")
        self.assertEqual(s.execute(MEMBERS), ["A", "Aacute", "Agrave"])

        s.click("#save-group")
        self.assertEqual(s.execute(TEXT, "save-group"), "Confirm Save group")
        self.assertIn("Existing kerning pairs will be consolidated", s.execute(TEXT, "group-summary"))
        took = s.execute("var t = performance.now(); document.getElementById('save-group').click();"
                         " return performance.now() - t;")
        print("\nbenchmark: confirmed Save group on Karla-Roman (%d glyphs), consolidation and commit: %.1f ms"
              % (s.execute("return document.querySelectorAll('#glyph-list .glyph-card').length"), took))
        self.assertEqual(s.execute(TEXT, "save-group"), "Save group")
        self.assertIn("@MMK_R_A", s.execute(DIRECTORY))

        with open(KARLA, encoding="utf-8") as f:
            original = f.read()
        self.assertTrue(s.wait_for(lambda: "rightKerningGroup = A;" in (self.working_copy("Karla-Roman.glyphs") or ""),
                                   timeout=20))
        text = self.working_copy("Karla-Roman.glyphs")
        self.assertEqual(glyphs_groups(text, ["A", "Aacute", "Agrave", "V"]),
                         {"A": (None, "A"), "Aacute": (None, "A"), "Agrave": (None, "A"), "V": (None, None)})
        inserted = "rightKerningGroup = A;\n"
        self.assertEqual(text.count(inserted), 3)
        self.assertEqual(text.replace(inserted, ""), original, "only the three lines are new")

        # The merged class reads A's value, under one key, in the saved session.
        key = "equivalent\u0000@R:A\u0000glyph:V"
        self.assertTrue(s.wait_for(lambda: (self.state(project) or {}).get("values", {}).get(key) == -48, timeout=30),
                        (self.state(project) or {}).get("values"))
        groups = self.state(project)["projectGroupAssignments"]
        self.assertEqual([groups.get(n, {}).get("right") for n in ("A", "Aacute", "Agrave")], ["A", "A", "A"])

        # Reopening the project shows the group and the value.
        self.open_project(project)
        self.open_panel()
        self.assertIn("@MMK_R_A", s.execute(DIRECTORY))
        s.execute(SET_SIDE, "right")
        s.execute(SET_NAME, "A")
        self.assertEqual(s.execute(MEMBERS), ["A", "Aacute", "Agrave"])
        self.assertEqual(self.state(project)["values"].get(key), -48)

    def test_lexend_group_extended_with_an_unkerned_glyph_takes_the_class_value(self):
        s = self.s
        project = self.save_project(LEXEND, "Lexend.glyphs")
        self.open_project(project)
        # A/V is kerned by class (@MMK_L_A/@MMK_R_V), seven/V not at all.
        s.execute(GENERATE_PAIRS, "A7", "V")
        self.assertTrue(s.wait_for(lambda: (self.state(project) or {}).get("knownKernPairs") and
                                   {"left": "7", "right": "V"} in self.state(project)["knownKernPairs"], timeout=30))
        self.open_panel()
        s.execute(SET_SIDE, "right")
        s.execute(SET_NAME, "@MMK_R_A")
        members = s.execute(MEMBERS)
        self.assertIn("Aacute", members)
        self.assertTrue(s.execute(DROP_LINES, "seven"))
        self.assertEqual(s.execute(MEMBERS), members + ["seven"])
        s.click("#save-group")
        self.assertEqual(s.execute(TEXT, "save-group"), "Confirm Save group")
        # The press alone, and the press with the layout it leaves behind.
        took = s.execute("var t = performance.now(); document.getElementById('save-group').click();"
                         " var press = performance.now() - t;"
                         " document.getElementById('glyph-list').getBoundingClientRect();"
                         " document.body.offsetHeight; return [press, performance.now() - t];")
        print("\nbenchmark: confirmed Save group on Lexend (%d glyphs), consolidation and commit: %.1f ms"
              " (%.1f ms with the layout after it)"
              % (s.execute("return document.querySelectorAll('#glyph-list .glyph-card').length"), took[0], took[1]))
        self.assertEqual(s.execute(TEXT, "save-group"), "Save group")

        with open(LEXEND, encoding="utf-8") as f:
            original = f.read()
        self.assertTrue(s.wait_for(lambda: "rightKerningGroup = A;" in
                                   self.block(self.working_copy("Lexend.glyphs") or "", "seven"), timeout=20))
        text = self.working_copy("Lexend.glyphs")
        self.assertEqual(glyphs_groups(text, ["seven", "A", "V"]), {"seven": (None, "A"), "A": ("A", "A"), "V": ("V", "V")})
        self.assertEqual(len(text), len(original) + len("rightKerningGroup = A;\n"), "one line is new")
        key = "equivalent\u0000@R:A\u0000@L:V"
        self.assertTrue(s.wait_for(lambda: (self.state(project) or {}).get("values", {}).get(key) == -75, timeout=30),
                        (self.state(project) or {}).get("values"))

    @staticmethod
    def block(text, name):
        """The text of one glyph's dictionary, up to the next glyph."""
        at = text.find("\nglyphname = %s;\n" % name)
        return text[at:text.find("\nglyphname = ", at + 1)] if at >= 0 else ""

    def test_glyphs_3_groups_with_a_space_are_written_as_kern_right_lines(self):
        s = self.s
        project = self.save_project(SANS3, "GlyphsUnitTestSans3.glyphs")
        self.open_project(project)
        self.open_panel()
        s.execute(SET_SIDE, "right")
        s.execute(SET_NAME, "my h")
        s.execute(DROP_LINES, "h\nm")
        self.assertEqual(s.execute(MEMBERS), ["h", "m"])
        s.click("#save-group")
        self.assertTrue(s.wait_for(lambda: 'kernRight = "my h";' in (self.working_copy("GlyphsUnitTestSans3.glyphs") or ""),
                                   timeout=20), self.debug_lines()[-6:])
        text = self.working_copy("GlyphsUnitTestSans3.glyphs")
        self.assertEqual(glyphs_groups(text, ["h", "m", "n"]), {"h": (None, "my h"), "m": (None, "my h"), "n": ("n", "n")})

    def test_compiled_font_groups_stay_in_the_local_project(self):
        s = self.s
        project = self.save_project(DEJAVU, "DejaVuSans.ttf")
        self.open_project(project)
        self.open_panel()
        s.execute(SET_SIDE, "left")
        # H already belongs to one of the font's class groups: the double-click
        # loads it; its last member is taken out and the group saved.
        self.assertTrue(s.execute(DOUBLE_CLICK, "H"))
        members = s.execute(MEMBERS)
        name = s.execute("return document.getElementById('group-name').value")
        self.assertIn("H", members)
        self.assertGreater(len(members), 2, members)
        removed = members[-1]
        s.execute("var all = document.querySelectorAll('#group-members .group-member-remove');"
                  "all[all.length - 1].click(); return true;")
        self.assertEqual(s.execute(MEMBERS), members[:-1])
        s.click("#save-group")
        self.assertRegex(s.execute(TEXT, "group-summary"), r"^Kerning groups saved in the local Tessolume project · ")

        def saved():
            groups = (self.state(project) or {}).get("projectGroupAssignments") or {}
            return groups.get("H", {}).get("left") == name and removed not in groups or groups.get(removed, {}).get("left") == ""
        self.assertTrue(s.wait_for(saved, timeout=30), (self.state(project) or {}).get("projectGroupAssignments"))

        # A reload of the editor page (nothing pending any more) reopens the
        # working copy inside the same project: the group is back, and the
        # next change is saved into the project's state.
        s.execute("location.reload(); return true;")
        self.assertTrue(s.wait_for(lambda: any(l.startswith("Restored preview source DejaVuSans.ttf · ")
                                               for l in self.debug_lines()), timeout=60), self.debug_lines())
        self.assertTrue(s.wait_for(lambda: "DejaVuSans" in (s.execute(TEXT, "font-name") or ""), timeout=60),
                        self.debug_lines()[-6:])
        self.assertEqual(s.execute("return window.TL_LOCAL_PROJECT_ID"), project)
        self.open_panel()
        s.execute(SET_SIDE, "left")
        s.execute(SET_NAME, name)
        self.assertEqual(s.execute(MEMBERS), members[:-1])
        second = s.execute("var all = document.querySelectorAll('#group-members .group-member-remove');"
                           "var last = all[all.length - 1]; var name = last.closest('.group-member').dataset.glyph;"
                           "last.click(); return name;")
        left = [m for m in members[:-1] if m != second]
        self.assertEqual(s.execute(MEMBERS), left)
        s.click("#save-group")
        self.assertRegex(s.execute(TEXT, "group-summary"), r"^Kerning groups saved in the local Tessolume project · ")

        def saved_again():
            groups = (self.state(project) or {}).get("projectGroupAssignments") or {}
            return groups.get("H", {}).get("left") == name and (groups.get(second, {}).get("left") or "") == ""
        self.assertTrue(s.wait_for(saved_again, timeout=30), (self.state(project) or {}).get("projectGroupAssignments"))

        # Opening the project again brings the group back as saved.
        self.open_project(project)
        self.open_panel()
        s.execute(SET_SIDE, "left")
        s.execute(SET_NAME, name)
        self.assertEqual(s.execute(MEMBERS), left)

    def generate(self):
        """Presses Generate Groups, and once more when it asks to confirm;
        True when it asked."""
        s = self.s
        s.click("#generate-groups")
        asked = s.execute(TEXT, "generate-groups") == "Confirm Generate Groups"
        if asked:
            took = s.execute("var t = performance.now(); document.getElementById('generate-groups').click();"
                             " return performance.now() - t;")
            print("\nbenchmark: confirmed Generate Groups on %s, commit included: %.1f ms"
                  % (s.execute("return document.getElementById('font-name').textContent"), took))
        self.assertEqual(s.execute(TEXT, "generate-groups"), "Generate Groups")
        return asked

    def test_generate_groups_on_karla_asks_to_consolidate_and_groups_a_and_h(self):
        s = self.s
        project = self.save_project(KARLA, "Karla-Roman.glyphs")
        self.open_project(project)
        self.assertTrue(s.wait_for(lambda: len((self.state(project) or {}).get("knownKernPairs") or []) > 0, timeout=30))
        self.open_panel()
        self.assertTrue(self.generate(), "pairs of different classes merge into one")
        summary = s.execute(TEXT, "group-summary")
        self.assertRegex(summary, r"^[1-9]\d* group assignments updated from the reference · ")
        self.assertTrue(s.wait_for(lambda: "leftKerningGroup = H;" in (self.working_copy("Karla-Roman.glyphs") or ""),
                                   timeout=20))
        groups = glyphs_groups(self.working_copy("Karla-Roman.glyphs"), ["A", "Agrave", "Aacute", "H", "M", "N"])
        self.assertEqual(groups["A"], ("A", "A"))
        self.assertEqual(groups["Agrave"], groups["A"])
        self.assertEqual(groups["Aacute"], groups["A"])
        self.assertEqual([groups[n][0] for n in ("H", "M", "N")], ["H", "H", "H"], groups)

    def test_generate_groups_on_rubik_leaves_hebrew_alone(self):
        s = self.s
        project = self.save_project(RUBIK, "Rubik.glyphs")
        self.open_project(project)
        self.open_panel()
        self.generate()
        self.assertRegex(s.execute(TEXT, "group-summary"), r"^[1-9]\d* group assignments updated from the reference · ")
        self.assertTrue(s.wait_for(lambda: (self.working_copy("Rubik.glyphs") or "") != "", timeout=20))
        with open(RUBIK, encoding="utf-8") as f:
            before = hebrew_groups(read_font(f.read()))
        after = hebrew_groups(read_font(self.working_copy("Rubik.glyphs")))
        self.assertGreater(len(before), 70)
        self.assertEqual(after, before)


if __name__ == "__main__":
    unittest.main()
