"""The editor's font import in the real application: Open Font… in the GTK
dialog (real key presses), the desktop font bridge handing the pending font
to the editor runtime, the real engine inspecting compiled fonts and zipped
UFOs, the user menu signed in to the stand-in service over HTTPS, and Update
Font of a zipped UFO with changed bytes."""

import base64
import io
import logging
import os
import shutil
import unittest
import zipfile

from standin import SERVICE, setUpModule, tearDownModule  # noqa: F401 (module fixtures)
from tldriver import DISPLAY, GLYPHS_FIXTURES, AppTest, choose_in_file_dialog
from editor_page import DEBUG_LINES

EDITOR = "tessolume://app/editor.html?desktop_local=1"
RUBIK = os.path.join(GLYPHS_FIXTURES, "Rubik.glyphs")
DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


MASTERS = """
return Array.from(document.getElementById('master').options).map(function (o) { return o.text; });"""

# Puts a file into the "font-file" input as the Update Font button does
# ("update" mode) and lets the page's change handler take it.
UPDATE_FONT = """
var bytes = Uint8Array.from(atob(arguments[0]), function (c) { return c.charCodeAt(0); });
var input = document.getElementById('font-file');
var transfer = new DataTransfer();
transfer.items.add(new File([bytes], arguments[1], {type: 'application/zip'}));
input.files = transfer.files;
input.dataset.mode = 'update';
input.dispatchEvent(new Event('change', {bubbles: true}));
return true;"""

# Working copies as older loads of the editor stored them, one per key.
PUT_WORKING_COPIES = """
var done = arguments[arguments.length - 1];
var records = arguments[0];
var open = indexedDB.open('OrlimetLocal');
open.onupgradeneeded = function () { open.result.createObjectStore('workingFiles'); };
open.onerror = function () { done('open failed'); };
open.onsuccess = function () {
  var db = open.result;
  var tx = db.transaction('workingFiles', 'readwrite');
  Object.keys(records).forEach(function (key) {
    tx.objectStore('workingFiles').put({name: records[key], blob: new Blob([records[key] + ' '.repeat(200)])}, key);
  });
  tx.oncomplete = function () { db.close(); done(true); };
  tx.onerror = function () { done('put failed'); };
};"""

ERROR_LINE_STARTS = ("WINDOW ERROR", "UNHANDLED PROMISE", "LOCAL FONT ERROR", "FORMAT FAILED", "PREVIEW ERROR")


def user_id(email):
    """The page user identity: FNV-1a of the lower-cased e-mail's UTF-16 units."""
    value = 2166136261
    units = email.lower().encode("utf-16-le")
    for i in range(0, len(units), 2):
        value = ((value ^ int.from_bytes(units[i:i + 2], "little")) * 16777619) % 2 ** 32
    return value


def rubik_ufo(family=None, kerning_change=None):
    """The first master of Rubik as a zipped UFO's bytes; optionally with
    another family name and one kerning value changed."""
    import glyphsLib
    import ufoLib2

    logging.disable(logging.WARNING)
    try:
        ufo = glyphsLib.to_ufos(glyphsLib.GSFont(RUBIK), ufo_module=ufoLib2, minimal=True)[0]
    finally:
        logging.disable(logging.NOTSET)
    if family:
        ufo.info.familyName = family
    if kerning_change:
        pair = next(iter(sorted(ufo.kerning)))
        ufo.kerning[pair] = kerning_change
    folder = os.path.join(os.environ.get("TMPDIR", "/tmp"), "tl-e2e-rubik-%d.ufo" % os.getpid())
    shutil.rmtree(folder, ignore_errors=True)
    ufo.save(folder, overwrite=True)
    data = io.BytesIO()
    with zipfile.ZipFile(data, "w", zipfile.ZIP_DEFLATED) as archive:
        for base, _, files in os.walk(folder):
            for name in sorted(files):
                full = os.path.join(base, name)
                archive.write(full, "Rubik.ufo/" + os.path.relpath(full, folder))
    shutil.rmtree(folder, ignore_errors=True)
    return data.getvalue()


def rubik_variable_ttf(path):
    """A variable TrueType font built from Rubik's two masters."""
    import glyphsLib
    import ufo2ft
    import ufoLib2

    logging.disable(logging.WARNING)
    try:
        designspace = glyphsLib.to_designspace(glyphsLib.GSFont(RUBIK), ufo_module=ufoLib2, minimal=True)
        font = ufo2ft.compileVariableTTF(designspace, useProductionNames=False)
    finally:
        logging.disable(logging.NOTSET)
    font.save(path)


class FontImportTest(AppTest):
    @classmethod
    def prepare_home(cls):
        fonts = os.path.join(cls.home.path, "Fonts")
        os.makedirs(fonts)
        cls.rubik = os.path.join(fonts, "Rubik.glyphs")
        shutil.copyfile(RUBIK, cls.rubik)
        cls.dejavu = os.path.join(fonts, "DejaVuSans.ttf")
        shutil.copyfile(DEJAVU, cls.dejavu)
        cls.variable = os.path.join(fonts, "RubikVF.ttf")
        rubik_variable_ttf(cls.variable)
        cls.ufo = os.path.join(fonts, "Rubik.ufo.zip")
        with open(cls.ufo, "wb") as f:
            f.write(rubik_ufo())
        cls.changed_ufo = rubik_ufo(family="Rubik Changed", kerning_change=-123)

    def open_font(self, path, label):
        s = self.s
        s.navigate("tessolume://app/learning.html")
        DISPLAY.press_in("^Tessolume$", "ctrl+o")
        self.assertTrue(choose_in_file_dialog(s, "Open Font", path, timeout=10),
                        "the Open Font dialog did not appear or stayed")
        self.assertTrue(s.wait_for(lambda: s.url() == EDITOR, timeout=30), s.url())
        shown = s.wait_for(lambda: s.execute("var e = document.getElementById('font-name');"
                                             "return e ? e.textContent : null;") == label, timeout=60)
        self.assertTrue(shown, (s.execute("return document.getElementById('font-name').textContent;"),
                                self.debug_lines()))
        self.assertTrue(s.wait_for(lambda: any(line.startswith("Editor import returned")
                                               for line in self.debug_lines()), timeout=30))

    def debug_lines(self):
        return self.s.execute(DEBUG_LINES)

    def assert_no_error_lines(self):
        errors = [line for line in self.debug_lines() if line.startswith(ERROR_LINE_STARTS)]
        self.assertEqual([], errors)

    def test_a_stored_working_copy_is_read_under_the_signed_in_designers_key(self):
        s = self.s
        demo = SERVICE.reset()
        self.assertEqual("ok", s.invoke("sign_in", {"email": demo["email"], "password": demo["password"]})[0])
        pending = s.invoke("take_opened_font")[1]
        if pending:
            s.invoke("acknowledge_opened_font", {"projectId": pending["localProjectId"]})
        s.navigate("tessolume://app/learning.html")
        key = "current:%d" % user_id(demo["email"])
        self.assertTrue(s.execute_async(PUT_WORKING_COPIES, {key: "Mine.glyphs", "current:0": "Nobody.glyphs"}))
        s.navigate(EDITOR)
        restored = s.wait_for(lambda: any(line.startswith("Restored preview source ")
                                          for line in self.debug_lines()), timeout=20)
        self.assertTrue(restored, self.debug_lines())
        lines = self.debug_lines()
        self.assertIn("No pending font returned; checking restored local project", lines)
        self.assertIn("Restored preview source Mine.glyphs · %d" % len(base64.b64encode(b"Mine.glyphs" + b" " * 200)),
                      lines)

    def test_rubik_shows_its_name_masters_trace_and_the_account_name(self):
        s = self.s
        demo = SERVICE.reset()
        signed = s.invoke("sign_in", {"email": demo["email"], "password": demo["password"]})
        self.assertEqual("ok", signed[0], signed)
        account = s.invoke("current_account")[1]
        expected_name = account.get("name") or account.get("email")
        self.assertTrue(expected_name)

        self.open_font(self.rubik, " Rubik")
        self.assertEqual(["Light", "Black"], s.execute(MASTERS))
        self.assertTrue(s.wait_for(lambda: s.execute(
            "return document.querySelector('[data-desktop-user-name]').textContent;") == expected_name, timeout=10))
        self.assertEqual(["Backup & transfer…", "Diagnostics…", "Sign out"], s.execute(
            "return Array.from(document.querySelectorAll('[data-user-dropdown] button')).slice(-3)"
            ".map(function (b) { return b.textContent; });"))
        s.execute("document.querySelector('[data-user-trigger]').click();"
                  "Array.from(document.querySelectorAll('[data-user-dropdown] button')).filter(function (b) {"
                  " return b.textContent === 'Diagnostics…'; })[0].click();")
        panel = s.execute("var p = document.getElementById('desktop-diagnostics');"
                          "return p && !p.hidden ? p.querySelector('textarea').value : null;")
        self.assertIsNotNone(panel)
        for start in ("OPEN TRACE bridge-before", "OPEN TRACE native · generation=", "OPEN TRACE input · name=Rubik.glyphs",
                      "FORMAT READY · name=Rubik.glyphs · format=glyphs", "Editor import returned; current label:  Rubik"):
            self.assertIn(" · " + start, panel)
        self.assert_no_error_lines()

    def test_compiled_fonts_log_their_kerning_and_list_instances(self):
        s = self.s
        with open(self.dejavu, "rb") as f:
            dejavu = base64.b64encode(f.read()).decode("ascii")
        status, text = s.invoke("inspect_local_binary", {"base64": dejavu, "fileName": "DejaVuSans.ttf",
                                                         "selection": ""})[:2]
        self.assertEqual("ok", status, text)
        import json
        kerning = [k for k in json.loads(text)["kerning"]
                   if k.get("left") and k.get("right") and float(k.get("value") or 0) != 0]
        self.assertGreater(len(kerning), 0)

        self.open_font(self.dejavu, " DejaVu Sans")
        line = "Kerning state · font=%d · local=%d" % (len(kerning), len(kerning))
        self.assertIn(line, self.debug_lines())
        self.assert_no_error_lines()

        self.open_font(self.variable, " Rubik")
        masters = s.execute(MASTERS)
        self.assertGreaterEqual(len(masters), 2, masters)
        self.assertIn("Light", masters)
        self.assertIn("Black", masters)
        self.assertEqual("false", s.execute(
            "return String(document.getElementById('file-row').classList.contains('no-masters'));"))
        self.assert_no_error_lines()

    def test_update_font_of_a_zipped_ufo_takes_the_new_file(self):
        s = self.s
        self.open_font(self.ufo, " Rubik")
        self.assert_no_error_lines()
        s.execute(UPDATE_FONT, base64.b64encode(self.changed_ufo).decode("ascii"), "Rubik.ufo.zip")
        shown = s.wait_for(lambda: s.execute("return document.getElementById('font-name').textContent;")
                           == " Rubik Changed", timeout=60)
        self.assertTrue(shown, self.debug_lines())
        lines = self.debug_lines()
        self.assertIn("FORMAT ROUTE · requested=inspect-ufo.php · active=Rubik.ufo.zip · detected=ufo"
                      " · expected=inspect-ufo.php · generation=", "\n".join(lines))
        self.assertEqual([], [line for line in lines if line.startswith(("LOCAL INSPECTION ERROR", "WINDOW ERROR",
                                                                         "UNHANDLED PROMISE"))])


if __name__ == "__main__":
    unittest.main()
