"""The kerning list drawer in the real application on Lexend.glyphs (opened
with Ctrl+O through the GTK dialog, first master): the listed records against
glyphsLib's reading of the file, deleting with Ctrl+A and Delete and undoing
with Ctrl+Z in the drawer, a class record's deletion seen in the preview, a
double click that opens a record there, and the record menu on a right
press. Real pointer and keys throughout."""

import os
import shutil

import actions
from standin import SERVICE, setUpModule, tearDownModule  # noqa: F401 (module fixtures)
import test_font_import as font_import
import test_preview as preview
from tldriver import DISPLAY, GLYPHS_FIXTURES, AppTest

LEXEND = os.path.join(GLYPHS_FIXTURES, "Lexend.glyphs")

COUNT = "return document.getElementById('kerning-list-count').textContent;"
VALUE = "return document.getElementById('current-pair-value').value;"

ROWS = """
return Array.from(document.querySelectorAll('#kerning-list .kerning-row')).map(function (row) {
  return {title: row.title, cells: Array.from(row.children).map(function (c) { return c.textContent; }),
          active: row.classList.contains('active')};
});"""

# The middle of one cell of the nth rendered row, scrolled into view.
CELL = """
var row = document.querySelectorAll('#kerning-list .kerning-row')[arguments[0]];
row.scrollIntoView({block: 'center'});
var box = row.children[arguments[1]].getBoundingClientRect();
return {x: box.left + box.width / 2, y: box.top + box.height / 2};"""

CENTRE = """
var box = document.getElementById(arguments[0]).getBoundingClientRect();
return {x: box.left + box.width / 2, y: box.top + box.height / 2};"""

MENU = """
var menu = document.getElementById('kerning-character-context-menu');
return {open: menu.classList.contains('open'),
        items: Array.from(menu.querySelectorAll('button')).filter(function (b) { return !b.hidden; })
          .map(function (b) { return b.textContent; }),
        focused: document.activeElement && document.activeElement.id};"""

PREVIEW = """
var pair = document.querySelector('#pair-grid .pair');
var label = pair && pair.querySelector('.kern-mark .kern-value');
return pair ? {left: pair.getAttribute('data-pair-left'), right: pair.getAttribute('data-pair-right'),
               label: label && label.shadowRoot ? label.shadowRoot.textContent : null,
               count: document.querySelectorAll('#pair-grid .pair').length} : null;"""


def first_master_kerning():
    import glyphsLib
    font = glyphsLib.GSFont(LEXEND)
    kerning = font.kerning.get(font.masters[0].id, {})
    return {(left, right): value for left, rights in kerning.items() for right, value in rights.items() if value}


def busy_records(lefts, rights):
    """lefts × rights class records of groups no glyph has (-1 to -200)."""
    return {("@MMK_L_busy%03d" % l, "@MMK_R_busy%03d" % r): -1 - (l * 7 + r * 3) % 200
            for l in range(lefts) for r in range(rights)}


def with_added_class_records(path, records):
    """The Glyphs text of `path` with the records added to the first
    master's kerning."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    import glyphsLib
    first = glyphsLib.GSFont(path).masters[0].id
    opening = '\n"%s" = {\n' % first
    at = text.index(opening, text.index("\nkerning = {")) + len(opening)
    by_left = {}
    for (left, right), value in records.items():
        by_left.setdefault(left, []).append('"%s" = %d;\n' % (right, value))
    added = "".join('"%s" = {\n%s};\n' % (left, "".join(rights)) for left, rights in by_left.items())
    return text[:at] + added + text[at:]


BUSY = busy_records(200, 150)


class KerningListTest(AppTest):
    open_font = font_import.FontImportTest.open_font
    debug_lines = font_import.FontImportTest.debug_lines
    sign_in = preview.PreviewTest.sign_in
    wait_for_preview = preview.PreviewTest.wait_for_preview

    @classmethod
    def prepare_home(cls):
        cls.fonts = os.path.join(cls.home.path, "Fonts")
        os.makedirs(cls.fonts)
        shutil.copyfile(LEXEND, os.path.join(cls.fonts, "Lexend.glyphs"))
        with open(os.path.join(cls.fonts, "Lexend Busy.glyphs"), "w", encoding="utf-8") as f:
            f.write(with_added_class_records(LEXEND, BUSY))

    def open_lexend(self, name="Lexend", added=0):
        s = self.s
        self.pointer_away()
        self.sign_in()
        self.open_font(os.path.join(self.fonts, name + ".glyphs"), " Lexend")
        family = self.wait_for_preview()
        if s.execute("return document.getElementById('master').selectedIndex;") != 0:
            s.execute(preview.SELECT_MASTER, 0)
            self.wait_for_preview(previous=family)
        records = first_master_kerning()
        self.assertTrue(s.wait_for(lambda: s.execute(COUNT) == "%d pairs" % (len(records) + added), timeout=10),
                        (s.execute(COUNT), len(records) + added))
        return records

    def pointer_away(self):
        """A row's tooltip, left by the pointer, is a window of its own: move
        away until only the main window shows."""
        s = self.s
        s.cmd("POST", "/actions", {"actions": [{"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
                                                "actions": [{"type": "pointerMove", "x": 700, "y": 5, "origin": "viewport"}]}]})
        s.cmd("DELETE", "/actions")
        self.assertTrue(s.wait_for(lambda: len(DISPLAY.visible_windows("^Tessolume$")) == 1, timeout=10),
                        DISPLAY.window_titles())

    def at(self, index, cell, presses="click", **options):
        box = self.s.execute(CELL, index, cell)
        actions.pointer(self.s, box["x"], box["y"], presses, **options)

    def search(self, text):
        box = self.s.execute(CENTRE, "kerning-search")
        actions.click_at(self.s, box["x"], box["y"])
        actions.chord(self.s, [actions.CTRL], "a")
        actions.keys(self.s, "\ue003", text)  # Backspace, then the text

    def test_the_drawer_lists_deletes_and_undoes(self):
        s = self.s
        records = self.open_lexend()
        handle = s.execute("var h = document.getElementById('kerning-drawer-handle');"
                           " return [document.body.classList.contains('kerning-list-open'), h.textContent, h.title];")
        self.assertEqual(handle, [True, "›", "Hide kerning list"])
        rows = s.execute(ROWS)
        self.assertEqual(len(rows), 240)
        for row in rows:
            left, value, right = row["title"].split("  ")
            compact = [("@ " + t[7:]) if t.startswith(("@MMK_L_", "@MMK_R_")) else t for t in (left, right)]
            self.assertEqual(row["cells"], [compact[0], value, compact[1]])
            self.assertEqual(int(value), records[(left, right)])
        self.assertTrue(any(row["cells"][0].startswith("@ ") for row in rows))
        # Every row fits the list: its right-hand cell lies inside the list, so a
        # press on it reaches the row.
        fit = s.execute("var list = document.getElementById('kerning-list'), box = list.getBoundingClientRect();"
                        " return [list.scrollWidth - list.clientWidth, Array.from(list.querySelectorAll('.kerning-row'))"
                        ".filter(function (row) { var cell = row.lastElementChild.getBoundingClientRect();"
                        " return cell.right > box.right + 0.5 || cell.width <= 0; }).length];")
        self.assertEqual(fit, [0, 0])

        # A class record, searched for by typing (no shifted characters: a
        # right press of another test may leave WebDriver's Shift astray),
        # opened by a double click.
        value = records[("@MMK_L_A", "@MMK_R_V")]
        query = "a %d " % value
        matching = sorted(k for k in records if query in ("%s %d %s" % (k[0], records[k], k[1])).lower())
        self.search(query)
        listed = "%d of %d pairs" % (len(matching), len(records))
        self.assertTrue(s.wait_for(lambda: s.execute(COUNT) == listed, timeout=5),
                        (s.execute(COUNT), listed, s.execute("return document.getElementById('kerning-search').value;")))
        row = [r["title"] for r in s.execute(ROWS)].index("@MMK_L_A  %d  @MMK_R_V" % value)
        self.at(row, 1, "double")
        self.assertTrue(s.wait_for(lambda: (s.execute(PREVIEW) or {}).get("count") == 1, timeout=5), s.execute(PREVIEW))
        shown = s.execute(PREVIEW)
        self.assertEqual([shown["left"], shown["right"], shown["label"]], ["A", "V", str(value)])
        self.assertEqual(s.execute(VALUE), str(value))

        # Deleting it sets the preview pair of that class to 0; Ctrl+Z in the drawer brings it back.
        self.at(row, 1)
        self.assertEqual([r["active"] for r in s.execute(ROWS)], [i == row for i in range(len(matching))])
        actions.keys(s, actions.DELETE)
        fewer = "%d of %d pairs" % (len(matching) - 1, len(records) - 1)
        self.assertTrue(s.wait_for(lambda: s.execute(COUNT) == fewer, timeout=5), s.execute(COUNT))
        self.assertEqual([s.execute(VALUE), s.execute(PREVIEW)["label"]], ["0", "0"])
        actions.chord(s, [actions.CTRL], "z")
        self.assertTrue(s.wait_for(lambda: s.execute(COUNT) == listed, timeout=5), s.execute(COUNT))
        self.assertEqual([s.execute(VALUE), s.execute(PREVIEW)["label"]], [str(value)] * 2)

        # Ctrl+A, then Delete removes every record; Ctrl+Z brings them back.
        self.search("")
        self.assertTrue(s.wait_for(lambda: s.execute(COUNT) == "%d pairs" % len(records), timeout=5))
        self.at(3, 0)
        actions.chord(s, [actions.CTRL], "a")
        self.assertTrue(s.wait_for(lambda: all(row["active"] for row in s.execute(ROWS)), timeout=5))
        actions.keys(s, actions.DELETE)
        self.assertTrue(s.wait_for(lambda: s.execute(COUNT) == "0 pairs", timeout=5), s.execute(COUNT))
        self.assertEqual([s.execute(VALUE), s.execute(PREVIEW)["label"]], ["0", "0"])
        actions.chord(s, [actions.CTRL], "z")
        self.assertTrue(s.wait_for(lambda: s.execute(COUNT) == "%d pairs" % len(records), timeout=5), s.execute(COUNT))
        self.assertEqual(s.execute(VALUE), str(value))

    def test_a_right_press_on_a_token_opens_the_record_menu(self):
        s = self.s
        self.open_lexend()
        self.at(5, 0, "press", button=2)
        try:
            self.assertTrue(s.wait_for(lambda: s.execute(MENU)["open"], timeout=5), s.execute(MENU))
            self.assertEqual(s.execute(MENU), {"open": True, "items": ["View all kern", "Copy pairs", "Paste pairs"],
                                               "focused": "view-all-character-kern"})
            self.assertEqual([row["active"] for row in s.execute(ROWS)[4:7]], [False, True, False])
        finally:
            s.cmd("DELETE", "/actions")

    def test_typing_in_the_search_of_30000_more_records(self):
        s = self.s
        self.open_lexend("Lexend Busy", len(BUSY))
        self.search("")
        s.execute(TIME_INPUT)
        for ch in "busy01":
            actions.keys(s, ch)
        total = len(first_master_kerning()) + len(BUSY)
        matching = [k for k, v in BUSY.items() if "busy01" in ("%s %d %s" % (k[0], v, k[1])).lower()]
        self.assertTrue(s.wait_for(lambda: s.execute(COUNT) == "%d of %d pairs" % (len(matching), total), timeout=10),
                        (s.execute(COUNT), len(matching), total))
        timings = s.execute_async(preview.TIMINGS_AFTER_FRAME)
        self.assertEqual(len(timings), 6, timings)
        handler = sorted(t["handler"] for t in timings)[3]
        frame = sorted(t["frame"] for t in timings)[3]
        print("\nbenchmark: typing in kerning-search over %d records: %.1f ms in the handlers, %.1f ms from the key"
              " to the next frame (median of %d)" % (total, handler, frame, len(timings)))


# Times each input of the search field from its event to the end of its
# handlers and to the next animation frame.
TIME_INPUT = """
window.__keyTimings = [];
document.getElementById('kerning-search').addEventListener('input', function (event) {
  var entry = {handler: performance.now() - event.timeStamp};
  window.__keyTimings.push(entry);
  requestAnimationFrame(function () { entry.frame = performance.now() - event.timeStamp; });
});
return true;"""
