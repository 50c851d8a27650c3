"""Kerning records copied from one master of Rubik.glyphs (Light) and pasted
into the other (Black) in the real application, through the kerning list
drawer: rows selected with a click, a Shift click and Ctrl clicks, copied
with Ctrl+C and with the record menu's "Copy pairs" (the exact text read
back from the GTK clipboard), pasted with Ctrl+V (the overwrite question
answered Cancel) and with "Paste pairs" (answered OK). The listed records of
both masters are checked against glyphsLib's reading of the file, a pasted
record also in the preview. Real pointer and keys in the drawer; the master
is switched through its selector's change event."""

import json
import os
import shutil

import actions
from standin import SERVICE, setUpModule, tearDownModule  # noqa: F401 (module fixtures)
import test_font_import as font_import
import test_preview as preview
import test_kerning_list as kerning_list
from test_kerning_list import COUNT, PREVIEW, VALUE
from tldriver import DISPLAY, GLYPHS_FIXTURES, AppTest, WebDriverError

RUBIK = os.path.join(GLYPHS_FIXTURES, "Rubik.glyphs")
HEADER = "Tessolume kerning pairs\\n"

# Every record of the list, its later batches appended by scrolling it to
# the end; the scroll back to the top leaves the first rows in view.
ALL_ROWS = """
var list = document.getElementById('kerning-list');
var total = parseInt(document.getElementById('kerning-list-count').textContent, 10);
for (var guard = 0; list.querySelectorAll('.kerning-row').length < total && guard < 1000; guard++) {
  list.scrollTop = list.scrollHeight;
  list.dispatchEvent(new Event('scroll'));
}
var rows = Array.from(list.querySelectorAll('.kerning-row')).map(function (row) {
  return {title: row.title, active: row.classList.contains('active'), exception: row.classList.contains('exception')};
});
list.scrollTop = 0;
return rows;"""

ACTIVE = """
return Array.from(document.querySelectorAll('#kerning-list .kerning-row.active')).map(function (row) {
  return row.title; });"""

MENU_ITEM = """
var menu = document.getElementById('kerning-character-context-menu');
var item = document.getElementById(arguments[0]);
if (!menu.classList.contains('open') || item.hidden) return null;
var box = item.getBoundingClientRect();
return {x: box.left + box.width / 2, y: box.top + box.height / 2};"""


def master_kerning(index):
    import glyphsLib
    font = glyphsLib.GSFont(RUBIK)
    kerning = font.kerning.get(font.masters[index].id, {})
    return {(left, right): value for left, rights in kerning.items() for right, value in rights.items() if value}


def record(row):
    left, value, right = row["title"].split("  ")
    return (left, right), int(value)


def clipboard_text(rows):
    """The clipboard text of these rows, in their order."""
    entries = []
    for row in rows:
        (left, right), value = record(row)
        entries.append({"left": left, "right": right, "value": value, "exception": row["exception"]})
    return HEADER + json.dumps(entries, separators=(",", ":"), ensure_ascii=False)


class KerningClipboardTest(AppTest):
    # Opening a font, the preview and the pointer on the list as the kerning list's test has them.
    borrowed = kerning_list.KerningListTest
    open_font, debug_lines, sign_in = borrowed.open_font, borrowed.debug_lines, borrowed.sign_in
    wait_for_preview, at, pointer_away = borrowed.wait_for_preview, borrowed.at, borrowed.pointer_away

    @classmethod
    def prepare_home(cls):
        shutil.copyfile(RUBIK, os.path.join(cls.home.path, "Rubik.glyphs"))

    def listed(self):
        """The records of the list as {(left, right): value}, all rows."""
        rows = self.s.execute(ALL_ROWS)
        listed = dict(record(row) for row in rows)
        self.assertEqual(len(listed), len(rows), "a record is listed twice")
        return listed

    def switch_master(self, index, family, count):
        s = self.s
        s.execute(preview.SELECT_MASTER, index)
        family = self.wait_for_preview(previous=family)
        self.assertTrue(s.wait_for(lambda: s.execute(COUNT) == "%d pairs" % count, timeout=10), (s.execute(COUNT), count))
        return family

    def clipboard(self):
        return self.s.invoke("read_text_clipboard")

    def answer_confirm(self, accept):
        """Waits for the page's plain confirmation, answers it and gives its text."""
        s = self.s

        def text():
            try:
                return s.cmd("GET", "/alert/text")
            except WebDriverError:
                return None

        asked = s.wait_for(text, timeout=10)
        self.assertTrue(asked, "no confirmation was asked")
        s.cmd("POST", "/alert/accept" if accept else "/alert/dismiss", {})
        return asked

    def press_in_window(self, *keys):
        """Real key presses through the window system: WebDriver's key
        actions would wait for the confirmation they open."""
        self.pointer_away()
        DISPLAY.press_in("^Tessolume$", *keys)

    def right_click(self, index):
        try:
            self.at(index, 0, "press", button=2)
            self.assertTrue(self.s.wait_for(lambda: self.s.execute(MENU_ITEM, "paste-kern-pairs"), timeout=5))
        finally:
            self.s.cmd("DELETE", "/actions")

    def choose(self, item):
        box = self.s.execute(MENU_ITEM, item)
        self.assertTrue(box, item)
        actions.click_at(self.s, box["x"], box["y"])

    def test_records_of_one_master_pasted_into_another(self):
        s = self.s
        light, black = master_kerning(0), master_kerning(1)
        self.sign_in()
        self.open_font(os.path.join(self.home.path, "Rubik.glyphs"), " Rubik")
        family = self.wait_for_preview()
        if s.execute("return document.getElementById('master').selectedIndex;") != 0:
            family = self.switch_master(0, family, len(light))
        self.assertTrue(s.wait_for(lambda: s.execute(COUNT) == "%d pairs" % len(light), timeout=10),
                        (s.execute(COUNT), len(light)))
        self.assertEqual(self.listed(), light)

        # Three neighbouring rows whose records Black holds with other values,
        # and a later row whose record Black lacks.
        rows = s.execute(ALL_ROWS)
        keys = [record(row)[0] for row in rows]
        differs = [k in black and black[k] != light[k] for k in keys]
        first = next(i for i in range(len(keys) - 2) if all(differs[i:i + 3]))
        lacking = next(i for i in range(first + 3, len(keys)) if keys[i] not in black)
        chosen = [first, first + 2, lacking]
        print("\nrows %s of %d: %s" % (chosen, len(rows), [rows[i]["title"] for i in chosen]))

        # A click, then a Shift click: the range of three; Ctrl+C copies it.
        self.at(first, 0)
        self.at(first + 2, 1, modifiers=[actions.SHIFT])
        self.assertEqual(s.execute(ACTIVE), [rows[i]["title"] for i in range(first, first + 3)])
        actions.chord(s, [actions.CTRL], "c")
        copied = clipboard_text(rows[first:first + 3])
        self.assertTrue(s.wait_for(lambda: self.clipboard() == ["ok", copied], timeout=5), (self.clipboard(), copied))

        # Ctrl clicks add the lacking row and take the middle one out; the
        # record menu's "Copy pairs" copies those three, in list order.
        self.at(lacking, 1, modifiers=[actions.CTRL])
        self.at(first + 1, 1, modifiers=[actions.CTRL])
        self.assertEqual(s.execute(ACTIVE), [rows[i]["title"] for i in chosen])
        self.right_click(lacking)
        self.assertEqual(s.execute(ACTIVE), [rows[i]["title"] for i in chosen])
        self.choose("copy-selected-kern-pairs")
        copied = clipboard_text([rows[i] for i in chosen])
        self.assertTrue(s.wait_for(lambda: self.clipboard() == ["ok", copied], timeout=5), (self.clipboard(), copied))
        pasted = {keys[i]: light[keys[i]] for i in chosen}

        # Black: Ctrl+V in the drawer; the two records it has keep their
        # values (Cancel), the one it lacks arrives with Light's value.
        family = self.switch_master(1, family, len(black))
        self.assertEqual(self.listed(), black)
        self.at(0, 1)
        self.press_in_window("ctrl+v")
        self.assertEqual(self.answer_confirm(False), "2 matching kern pairs already exist in this master.\n\n"
                         "OK: overwrite existing values\nCancel: keep existing values")
        expected = {**black, keys[lacking]: light[keys[lacking]]}
        self.assertTrue(s.wait_for(lambda: s.execute(COUNT) == "%d pairs" % len(expected), timeout=10), s.execute(COUNT))
        self.assertEqual(self.listed(), expected)

        # "Paste pairs" from the record menu, answered OK: all three records
        # take Light's values; the rest of Black stays as it was.
        self.right_click(0)
        self.choose("paste-kern-pairs")
        self.assertEqual(self.answer_confirm(True), "3 matching kern pairs already exist in this master.\n\n"
                         "OK: overwrite existing values\nCancel: keep existing values")
        expected = {**black, **pasted}
        self.assertTrue(s.wait_for(lambda: self.listed() == expected, timeout=10))
        self.assertEqual(s.execute(COUNT), "%d pairs" % len(expected))

        # A pasted record opened in the preview by a double click shows its value there.
        titles = [row["title"] for row in s.execute(ALL_ROWS)]
        (left, right), value = keys[first], light[keys[first]]
        self.at(titles.index("%s  %d  %s" % (left, value, right)), 1, "double")
        self.assertTrue(s.wait_for(lambda: (s.execute(PREVIEW) or {}).get("count") == 1, timeout=5), s.execute(PREVIEW))
        self.assertTrue(s.wait_for(lambda: s.execute(VALUE) == str(value), timeout=5), (s.execute(VALUE), value))
        self.assertEqual(s.execute(PREVIEW)["label"], str(value))

        # Light is as the file has it; Black keeps the pasted records.
        family = self.switch_master(0, family, len(light))
        self.assertEqual(self.listed(), light)
        self.switch_master(1, family, len(expected))
        self.assertEqual(self.listed(), expected)
        self.assertEqual([], [line for line in self.debug_lines() if line.startswith(font_import.ERROR_LINE_STARTS)])
