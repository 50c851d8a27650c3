"""Preview fonts in the real application: Karla-Roman.glyphs opened with
Ctrl+O through the GTK dialog, its preview font built by the real engine,
installed and measured by WebKit (advances, the kerning margin of A/V, the
value label), kept in the page cache under its key, repeated in the focus
preview, answered from the page cache on a master switch back; DejaVuSans.ttf
and a zipped UFO made from Rubik draw in their preview fonts too. Prints the
time from the editor's load to the installed preview (Karla, Lexend)."""

import hashlib
import os
import shutil
import time

from fontTools.ttLib import TTFont

from standin import setUpModule, tearDownModule  # noqa: F401 (module fixtures)
from test_font_import import DEJAVU, FontImportTest, rubik_ufo
from tldriver import GLYPHS_FIXTURES, AppTest

KARLA = os.path.join(GLYPHS_FIXTURES, "Karla-Roman.glyphs")
LEXEND = os.path.join(GLYPHS_FIXTURES, "Lexend.glyphs")

PREVIEW_FONT = """
return getComputedStyle(document.documentElement).getPropertyValue('--preview-font').trim();"""

# The first sample A/V: the width of its leading "HH", the grid's size and
# family, the computed margin of "pair-after" and the label in the mark.
MEASURE = """
var grid = document.getElementById('pair-grid');
var pair = grid.querySelector('.pair[data-pair-left="' + arguments[0] + '"][data-pair-right="' + arguments[1] + '"]')
  || grid.querySelector('.pair');
if (!pair) return null;
var run = pair.querySelector('.pair-before .context-char');
var text = run.firstChild;
var range = document.createRange();
range.setStart(text, 0);
range.setEnd(text, 2);
var after = pair.querySelector('.pair-after');
var label = pair.querySelector('.kern-mark .kern-value');
return {
  text: text.data.slice(0, 2),
  width: range.getBoundingClientRect().width,
  size: parseFloat(getComputedStyle(grid).fontSize),
  family: getComputedStyle(grid).fontFamily,
  margin: parseFloat(getComputedStyle(after).marginLeft),
  label: label && label.shadowRoot ? label.shadowRoot.textContent : null,
  status: document.getElementById('copy-status').textContent,
  loaded: Array.from(document.fonts).filter(function (f) { return f.status === 'loaded'; })
    .map(function (f) { return f.family.replace(/"/g, ''); })
};"""

CACHE_KEYS = """
var done = arguments[arguments.length - 1];
var open = indexedDB.open('TessolumePreviewCache', 1);
open.onerror = function () { done('open failed'); };
open.onsuccess = function () {
  var request = open.result.transaction('previews').objectStore('previews').getAllKeys();
  request.onsuccess = function () { done(request.result); };
  request.onerror = function () { done('read failed'); };
};"""

FOCUS = """
return {
  samples: Array.from(document.querySelectorAll('#focus-preview-track .focus-preview-sample')).map(function (s) {
    return s.textContent; }),
  grid: Array.from(document.querySelectorAll('#pair-grid .pair')).map(function (p) { return p.textContent; })
};"""

# Counts the preview requests the page makes from now on.
COUNT_REQUESTS = """
window.__previewRequests = [];
var fetchBefore = window.fetch;
window.fetch = function (url, init) {
  if (/\\.php$/.test(String(url))) window.__previewRequests.push(String(url));
  return fetchBefore.apply(this, arguments);
};
return true;"""

SELECT_MASTER = """
var select = document.getElementById('master');
select.selectedIndex = arguments[0];
select.dispatchEvent(new Event('change', {bubbles: true}));
return select.value;"""


def advance(path, character):
    font = TTFont(path)
    return font["hmtx"][font.getBestCmap()[ord(character)]][0], font["head"].unitsPerEm


class PreviewTest(AppTest):
    open_font = FontImportTest.open_font
    debug_lines = FontImportTest.debug_lines

    @classmethod
    def prepare_home(cls):
        fonts = os.path.join(cls.home.path, "Fonts")
        os.makedirs(fonts)
        cls.fonts = fonts
        for source, name in [(KARLA, "Karla-Roman.glyphs"), (LEXEND, "Lexend.glyphs"), (DEJAVU, "DejaVuSans.ttf")]:
            shutil.copyfile(source, os.path.join(fonts, name))
        with open(os.path.join(fonts, "Rubik.ufo.zip"), "wb") as f:
            f.write(rubik_ufo())

    def wait_for_preview(self, previous="", timeout=60):
        s = self.s

        def installed():
            family = s.execute(PREVIEW_FONT)
            return family if family.startswith('"TessolumeLoaded') and family != previous else None

        self.assertTrue(s.wait_for(installed, timeout=timeout), (s.execute(PREVIEW_FONT), self.debug_lines()[-8:]))
        return s.execute(PREVIEW_FONT)

    def master_h_advance(self, master_index):
        import glyphsLib
        font = glyphsLib.GSFont(KARLA)
        master = font.masters[master_index]
        return font.glyphs["H"].layers[master.id].width, font.upm, master.id

    def test_karla_draws_in_its_preview_font_with_its_kerning(self):
        s = self.s
        started = time.monotonic()
        self.open_font(os.path.join(self.fonts, "Karla-Roman.glyphs"), " Karla")
        family = self.wait_for_preview()
        print("\nbenchmark: Karla, editor load to installed preview: %.0f ms" % ((time.monotonic() - started) * 1000))
        m = s.execute(MEASURE, "A", "V")
        self.assertEqual(m["family"].replace('"', ""), family.strip('"'))
        self.assertIn(family.strip('"'), m["loaded"])
        width, upm, master_id = self.master_h_advance(0)
        self.assertEqual(m["text"], "HH")
        self.assertAlmostEqual(m["width"], 2 * round(width * m["size"] / upm), delta=1.01, msg=m)
        self.assertAlmostEqual(m["margin"], -48 / 2000 * m["size"], delta=0.01, msg=m)
        self.assertEqual(m["label"], "-48")

        # The page cache holds the preview under its key.
        with open(KARLA, "rb") as f:
            sha = hashlib.sha256(f.read()).hexdigest()
        user = s.execute("return window.TL_VANTORIN_CONFIG.currentUserId;")
        keys = s.execute_async(CACHE_KEYS)
        self.assertIn("preview:%s:local:%s:%s:outline-map-v1" % (user, sha, master_id), keys)

        # The focus preview repeats the samples.
        focus = s.execute(FOCUS)
        self.assertGreater(len(focus["grid"]), 10)
        self.assertEqual(focus["samples"], focus["grid"])

        # Another master changes the widths; back again comes from the page cache.
        s.execute(SELECT_MASTER, 1)
        second = self.wait_for_preview(previous=family)
        bold_width, _, _ = self.master_h_advance(1)
        self.assertNotEqual(bold_width, width)
        m2 = s.execute(MEASURE, "A", "V")
        self.assertAlmostEqual(m2["width"], 2 * round(bold_width * m2["size"] / upm), delta=1.01, msg=m2)
        s.execute(COUNT_REQUESTS)
        switched = time.monotonic()
        s.execute(SELECT_MASTER, 0)
        self.wait_for_preview(previous=second)
        print("benchmark: page-cache hit, master switch to installed preview: %.0f ms" % ((time.monotonic() - switched) * 1000))
        back = s.execute(MEASURE, "A", "V")
        self.assertTrue(back["status"].endswith(" · saved preview"), back["status"])
        self.assertEqual(s.execute("return window.__previewRequests;"), [])
        self.assertAlmostEqual(back["width"], m["width"], delta=0.01)

        # Re-rendering the samples, timed in the page (a figure, not a check).
        took = s.execute("var t = performance.now(); for (var i = 0; i < 10; i++) {"
                         " document.getElementById('prepend').dispatchEvent(new Event('input', {bubbles: true})); }"
                         " return (performance.now() - t) / 10;")
        print("benchmark: one re-render of %d samples: %.1f ms" % (len(focus["grid"]), took))

    def test_lexend_compiled_font_and_zipped_ufo_draw_in_their_preview_fonts(self):
        s = self.s
        started = time.monotonic()
        self.open_font(os.path.join(self.fonts, "Lexend.glyphs"), " Lexend")
        family = self.wait_for_preview()
        print("\nbenchmark: Lexend, editor load to installed preview: %.0f ms" % ((time.monotonic() - started) * 1000))

        self.open_font(os.path.join(self.fonts, "DejaVuSans.ttf"), " DejaVu Sans")
        family = self.wait_for_preview(previous=family)
        m = s.execute(MEASURE, "A", "V")
        h, upm = advance(DEJAVU, "H")
        self.assertEqual(m["family"].replace('"', ""), family.strip('"'))
        self.assertAlmostEqual(m["width"], 2 * round(h * m["size"] / upm), delta=1.01, msg=m)

        self.open_font(os.path.join(self.fonts, "Rubik.ufo.zip"), " Rubik")
        family = self.wait_for_preview(previous=family)
        m = s.execute(MEASURE, "A", "V")
        self.assertEqual(m["family"].replace('"', ""), family.strip('"'))
        self.assertIn(family.strip('"'), m["loaded"])
        self.assertGreater(m["width"], 0)
