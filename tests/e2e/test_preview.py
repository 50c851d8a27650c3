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

import actions
from standin import SERVICE, setUpModule, tearDownModule  # noqa: F401 (module fixtures)
import test_font_import as font_import
from tldriver import GLYPHS_FIXTURES, AppTest

KARLA = os.path.join(GLYPHS_FIXTURES, "Karla-Roman.glyphs")
LEXEND = os.path.join(GLYPHS_FIXTURES, "Lexend.glyphs")

PREVIEW_FONT = """
return getComputedStyle(document.documentElement).getPropertyValue('--preview-font').trim();"""

STATUS = """
var status = document.getElementById('copy-status');
return [status.textContent, status.title, document.getElementById('preview-progress-text').textContent];"""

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

# Generates some 1,000 samples (26 lower-case letters against 52 letters, less
# the default exclusions: 1,352 for Karla), then times re-renders of them, each
# with the style and layout it leaves to do, in the page. A figure, not a check.
RENDER_MANY = """
document.getElementById('first').value = 'abcdefghijklmnopqrstuvwxyz';
document.getElementById('glyphs').value = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz';
document.getElementById('second').value = '';
document.getElementById('make-mirror').checked = false;
document.getElementById('one-per-group').checked = false;
document.getElementById('contextual-suffixes').checked = true;
document.getElementById('pair-form').requestSubmit();
var grid = document.getElementById('pair-grid');
var count = grid.querySelectorAll('.pair').length;
document.body.getBoundingClientRect();
var prepend = document.getElementById('prepend');
var times = [];
for (var i = 0; i < 11; i++) {
  var t = performance.now();
  prepend.dispatchEvent(new Event('input', {bubbles: true}));
  document.body.getBoundingClientRect();
  grid.lastElementChild.getBoundingClientRect();
  times.push(performance.now() - t);
}
times.sort(function (a, b) { return a - b; });
return [count, times[5], times[0]];"""

# Scrolls the focus preview, re-renders with the same sample selected and
# reads the scroll position again after layout.
SCROLL_KEPT = """
var track = document.getElementById('focus-preview-track');
track.scrollLeft = Math.min(300, track.scrollWidth - track.clientWidth - 1);
var before = track.scrollLeft;
document.getElementById('prepend').dispatchEvent(new Event('input', {bubbles: true}));
track.getBoundingClientRect();
return [before, track.scrollLeft, track.querySelectorAll('.focus-preview-sample').length];"""

# Milliseconds since the editor page began loading, which it does as soon as
# the dialog hands over the file: the part of the load that is the
# application's own, without the test typing the path into the dialog.
SINCE_EDITOR_START = "return Date.now() - performance.timeOrigin;"

SELECT_MASTER = """
var select = document.getElementById('master');
select.selectedIndex = arguments[0];
select.dispatchEvent(new Event('change', {bubbles: true}));
return select.value;"""


def assert_two_advances(test, measured, units, upm):
    """"HH" is two advances of the glyph at the preview size; WebKit's
    hinted advances lie within a pixel of the exact one each."""
    exact = units * measured["size"] / upm
    test.assertLess(abs(measured["width"] - 2 * exact), 2, (exact, measured))


def advance(path, character):
    font = TTFont(path)
    return font["hmtx"][font.getBestCmap()[ord(character)]][0], font["head"].unitsPerEm


class PreviewTest(AppTest):
    open_font = font_import.FontImportTest.open_font
    debug_lines = font_import.FontImportTest.debug_lines

    @classmethod
    def prepare_home(cls):
        fonts = os.path.join(cls.home.path, "Fonts")
        os.makedirs(fonts)
        cls.fonts = fonts
        for source, name in [(KARLA, "Karla-Roman.glyphs"), (LEXEND, "Lexend.glyphs"), (font_import.DEJAVU, "DejaVuSans.ttf")]:
            shutil.copyfile(source, os.path.join(fonts, name))
        with open(os.path.join(fonts, "Rubik.ufo.zip"), "wb") as f:
            f.write(font_import.rubik_ufo())

    def sign_in(self):
        demo = SERVICE.reset()
        signed = self.s.invoke("sign_in", {"email": demo["email"], "password": demo["password"]})
        self.assertEqual("ok", signed[0], signed)

    def wait_for_preview(self, previous="", timeout=60):
        s = self.s

        def installed():
            family = s.execute(PREVIEW_FONT)
            return family if family.startswith('"TessolumeLoaded') and family != previous else None

        self.assertTrue(s.wait_for(installed, timeout=timeout), (s.execute(PREVIEW_FONT), s.execute(STATUS),
                                                                 self.debug_lines()[-4:]))
        return s.execute(PREVIEW_FONT)

    def master_h_advance(self, master_index):
        import glyphsLib
        font = glyphsLib.GSFont(KARLA)
        master = font.masters[master_index]
        return font.glyphs["H"].layers[master.id].width, font.upm, master.id

    def test_karla_draws_in_its_preview_font_with_its_kerning(self):
        s = self.s
        self.sign_in()
        started = time.monotonic()
        self.open_font(os.path.join(self.fonts, "Karla-Roman.glyphs"), " Karla")
        family = self.wait_for_preview()
        print("\nbenchmark: Karla, editor load to installed preview: %.0f ms" % ((time.monotonic() - started) * 1000))
        print("benchmark: Karla, editor page start (file chosen) to installed preview: %.0f ms"
              % s.execute(SINCE_EDITOR_START))
        m = s.execute(MEASURE, "A", "V")
        self.assertEqual(m["family"].replace('"', ""), family.strip('"'))
        self.assertIn(family.strip('"'), m["loaded"])
        width, upm, master_id = self.master_h_advance(0)
        self.assertEqual(m["text"], "HH")
        assert_two_advances(self, m, width, upm)
        self.assertAlmostEqual(m["margin"], -48 / 2000 * m["size"], delta=0.01, msg=m)
        self.assertEqual(m["label"], "-48")

        # The page cache holds the preview under its key.
        with open(KARLA, "rb") as f:
            sha = hashlib.sha256(f.read()).hexdigest()
        # Open Font keeps the font as a local project, so the source identity
        # is the project's with the source's SHA-256 as its revision.
        user = s.execute("return window.TL_VANTORIN_CONFIG.currentUserId;")
        project = s.execute("return window.TL_LOCAL_PROJECT_ID || '';")
        source = "local-project:%s:%s" % (project, sha) if project else "local:" + sha
        keys = s.execute_async(CACHE_KEYS)
        self.assertIn("preview:%s:%s:%s:outline-map-v1" % (user, source, master_id), keys)

        # The focus preview repeats the samples.
        focus = s.execute(FOCUS)
        self.assertGreater(len(focus["grid"]), 10)
        self.assertEqual(focus["samples"], focus["grid"])
        # A re-render with the same sample selected keeps the strip's scroll.
        before, after, count = s.execute(SCROLL_KEPT)
        self.assertGreater(before, 0)
        self.assertEqual((after, count), (before, len(focus["grid"])))

        # Another master changes the widths; back again comes from the page cache.
        s.execute(SELECT_MASTER, 1)
        second = self.wait_for_preview(previous=family)
        bold_width, _, _ = self.master_h_advance(1)
        self.assertNotEqual(bold_width, width)
        m2 = s.execute(MEASURE, "A", "V")
        assert_two_advances(self, m2, bold_width, upm)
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
        count, median, fastest = s.execute(RENDER_MANY)
        print("benchmark: one re-render of %d samples with layout: median of 11 %.1f ms, fastest %.1f ms"
              " (target 50 ms)" % (count, median, fastest))

    def test_lexend_compiled_font_and_zipped_ufo_draw_in_their_preview_fonts(self):
        s = self.s
        self.sign_in()
        started = time.monotonic()
        self.open_font(os.path.join(self.fonts, "Lexend.glyphs"), " Lexend")
        family = self.wait_for_preview()
        print("\nbenchmark: Lexend, editor load to installed preview: %.0f ms" % ((time.monotonic() - started) * 1000))
        print("benchmark: Lexend, editor page start (file chosen) to installed preview: %.0f ms"
              % s.execute(SINCE_EDITOR_START))

        self.open_font(os.path.join(self.fonts, "DejaVuSans.ttf"), " DejaVu Sans")
        family = self.wait_for_preview(previous=family)
        m = s.execute(MEASURE, "A", "V")
        h, upm = advance(font_import.DEJAVU, "H")
        self.assertEqual(m["family"].replace('"', ""), family.strip('"'))
        assert_two_advances(self, m, h, upm)

        self.open_font(os.path.join(self.fonts, "Rubik.ufo.zip"), " Rubik")
        family = self.wait_for_preview(previous=family)
        m = s.execute(MEASURE, "A", "V")
        self.assertEqual(m["family"].replace('"', ""), family.strip('"'))
        self.assertIn(family.strip('"'), m["loaded"])
        self.assertGreater(m["width"], 0)

    # ---- Value editing with real pointer and keys ----

    def keys(self, *steps):
        actions.keys(self.s, *steps)

    def chord(self, modifiers, key):
        actions.chord(self.s, modifiers, key)

    def click_at(self, x, y):
        actions.click_at(self.s, x, y)

    def test_value_editing_with_pointer_and_keys(self):
        s = self.s
        self.sign_in()
        self.open_font(os.path.join(self.fonts, "Karla-Roman.glyphs"), " Karla")
        family = self.wait_for_preview()
        if s.execute("return document.getElementById('master').selectedIndex;") != 0:
            s.execute(SELECT_MASTER, 0)
            self.wait_for_preview(previous=family)
        gap = s.execute("""
            var pair = document.querySelector('#pair-grid .pair[data-pair-left="A"][data-pair-right="V"]');
            pair.scrollIntoView({block: 'center'});
            var run = pair.querySelector('.pair-after .context-char').firstChild;
            var range = document.createRange();
            range.setStart(run, 0);
            range.setEnd(run, 1);
            var box = range.getBoundingClientRect();
            return {x: box.left + 2, y: box.top + box.height / 2, index: pair.getAttribute('data-index')};""")
        self.click_at(gap["x"], gap["y"])
        field = "return document.getElementById('current-pair-value').value;"
        self.assertTrue(s.wait_for(lambda: s.execute(field) == "-48", timeout=5), s.execute(field))
        selector = '#pair-grid .pair[data-index="%s"]' % gap["index"]
        margin = ("var p = document.querySelector('%s'); return [parseFloat(getComputedStyle(p.querySelector('.pair-after'))"
                  ".marginLeft), parseFloat(getComputedStyle(document.getElementById('pair-grid')).fontSize),"
                  " p.classList.contains('is-exception'), p.textContent];" % selector)
        before = s.execute(margin)
        self.assertAlmostEqual(before[0], -48 / 2000 * before[1], delta=0.01)

        timings = []
        started = time.monotonic()
        self.chord(["\ue00a"], "\ue014")  # Alt+→
        timings.append(time.monotonic() - started)
        self.assertTrue(s.wait_for(lambda: s.execute(field) == "-38", timeout=5), s.execute(field))
        after = s.execute(margin)
        self.assertAlmostEqual(after[0], -38 / 2000 * after[1], delta=0.01)
        self.chord(["\ue009"], "\ue012")  # Ctrl+←
        self.assertTrue(s.wait_for(lambda: s.execute(field) == "-39", timeout=5), s.execute(field))

        self.chord(["\ue009"], "e")  # Ctrl+E
        self.assertTrue(s.wait_for(lambda: s.execute(margin)[2] is True, timeout=5))
        self.chord(["\ue009"], "e")
        self.assertTrue(s.wait_for(lambda: s.execute(margin)[2] is False, timeout=5))

        # Typing x after the V: the sample becomes HHAVxHH, its label unchanged.
        self.keys("\ue014", "x")
        self.assertTrue(s.wait_for(lambda: s.execute(margin)[3] == "HHAVxHH", timeout=5), s.execute(margin))
        label = s.execute("return document.querySelector('%s .kern-mark .kern-value').shadowRoot.textContent;" % selector)
        parts = s.execute("var p = document.querySelector('%s'); return [p.querySelector('.pair-before').textContent,"
                          " p.querySelector('.pair-after').textContent, p.getAttribute('data-pair-left'),"
                          " p.getAttribute('data-pair-right')];" % selector)
        self.assertEqual(label, "-39", parts)
        print("\nbenchmark: step key round trip through WebDriver: %.0f ms" % (timings[0] * 1000))

    # ---- Text editing keys, and a step on ~1,000 samples ----

    def caret_state(self):
        """The caret's preview text offset (or None outside the preview),
        the preview text's length, the caret's top in the preview and
        whether the selection is collapsed."""
        return self.s.execute(CARET_STATE)

    def test_text_editing_keys_in_the_preview(self):
        s = self.s
        self.sign_in()
        self.open_font(os.path.join(self.fonts, "Karla-Roman.glyphs"), " Karla")
        family = self.wait_for_preview()
        if s.execute("return document.getElementById('master').selectedIndex;") != 0:
            s.execute(SELECT_MASTER, 0)
            self.wait_for_preview(previous=family)
        first = s.execute(SCROLL_TO_FIRST_SAMPLE)
        self.click_at(first["x"], first["y"])
        self.assertTrue(s.wait_for(lambda: self.caret_state()["offset"] is not None, timeout=5))

        # Arrow Left and Right stop at both ends of the preview.
        start = s.execute(PUT_CARET, 0)
        self.keys(actions.LEFT)
        self.assertEqual(self.caret_state()["offset"], 0)
        self.keys(actions.RIGHT)
        self.assertEqual(self.caret_state()["offset"], 1)
        end = s.execute(PUT_CARET, start["length"])
        self.assertEqual(end["offset"], start["length"])
        self.keys(actions.RIGHT)
        self.assertEqual(self.caret_state()["offset"], start["length"])

        # Arrow Down and Up move by a visual line and stay in the preview.
        top = s.execute(PUT_CARET, 1)
        self.keys(actions.DOWN)
        down = self.caret_state()
        self.assertIsNotNone(down["offset"])
        self.assertGreater(down["top"], top["top"], (top, down))
        self.keys(actions.UP)
        self.assertEqual(self.caret_state()["top"], top["top"])
        self.keys(actions.UP, actions.UP)
        self.assertIsNotNone(self.caret_state()["offset"], "the caret stays in the preview")

        # Ctrl+A selects the whole preview and nothing else.
        self.chord([actions.CTRL], "a")
        selected = s.execute(SELECTION_EXTENT)
        self.assertEqual(selected, {"start": 0, "end": start["length"], "outside": False}, selected)

        # Enter between A and V of HHAVHH: a new line starts with VHH.
        gap = s.execute(AV_GAP)
        self.click_at(gap["x"], gap["y"])
        self.assertTrue(s.wait_for(lambda: s.execute("return document.getElementById('current-pair-value').value;")
                                   == "-48", timeout=5))
        count = s.execute("return document.querySelectorAll('#pair-grid .pair').length;")
        self.keys(actions.ENTER)
        split = s.execute(SPLIT_SAMPLES, gap["index"])
        self.assertEqual(split["count"], count + 1)
        self.assertEqual(split["texts"], ["HHA", "VHH"])
        self.assertGreater(split["tops"][1], split["tops"][0], "VHH starts a new line")
        self.assertEqual(split["caret"], split["second"], "the caret is after the line break")

        # A step key on ~1,000 samples, from the key to the next frame
        # (a figure, not a check).
        words = " ".join(l + r + "H" for l in "ABCDEFGHKLMNOPRSTUVWXYZabcdeghkmnopqrsuvwxyz"
                         for r in "AVTWYOoacenrsvwxyzHIJLMN")[:1000 * 4 - 1]
        s.execute(PUT_CARET, 1)
        self.chord([actions.CTRL], "a")
        pasted = s.execute(PASTE_TEXT, words)
        self.assertEqual(pasted, 1000)
        s.execute(TIME_KEYS)
        s.execute(PUT_CARET, 1)
        for _ in range(15):
            self.chord([actions.ALT], actions.RIGHT)
        timings = s.execute_async(TIMINGS_AFTER_FRAME)
        self.assertEqual(len(timings), 15, timings)
        self.assertEqual(s.execute("return document.getElementById('current-pair-value').value;"),
                         str(int(s.execute("return document.querySelector('#pair-grid .pair .kern-mark .kern-value')"
                                           ".shadowRoot.textContent;"))))
        handler = sorted(t["handler"] for t in timings)[len(timings) // 2]
        frame = sorted(t["frame"] for t in timings)[len(timings) // 2]
        print("\nbenchmark: Alt+→ on %d samples: %.1f ms in the handler, %.1f ms from the key to the next frame (median of %d)"
              % (pasted, handler, frame, len(timings)))


# The editable text of the preview up to a DOM position: the grid's text
# without marks and boundaries (labels live in shadow roots).
EDITABLE_OFFSET = """
function editableOffset(node, offset) {
  var grid = document.getElementById('pair-grid');
  if (!node || !grid.contains(node)) return null;
  var range = document.createRange();
  range.setStart(grid, 0);
  range.setEnd(node, offset);
  var copy = range.cloneContents();
  copy.querySelectorAll('.kern-mark, .context-boundary').forEach(function (m) { m.remove(); });
  return copy.textContent.length;
}
function editableLength() {
  var grid = document.getElementById('pair-grid');
  return editableOffset(grid, grid.childNodes.length);
}
function caretTop(node) {
  var element = node && (node.nodeType === 1 ? node : node.parentElement);
  var grid = document.getElementById('pair-grid');
  var selection = getSelection();
  if (!element || !selection.rangeCount) return null;
  var rects = selection.getRangeAt(0).getClientRects();
  var box = rects.length ? rects[0] : element.getBoundingClientRect();
  return Math.round(box.top - grid.getBoundingClientRect().top);
}
"""

CARET_STATE = EDITABLE_OFFSET + """
var selection = getSelection();
if (!selection.rangeCount) return {offset: null};
return {offset: editableOffset(selection.anchorNode, selection.anchorOffset), length: editableLength(),
        top: caretTop(selection.anchorNode), collapsed: selection.isCollapsed};"""

# Puts the caret at an editable offset: in the first text node outside marks
# that holds it.
PUT_CARET = EDITABLE_OFFSET + """
var grid = document.getElementById('pair-grid');
var walker = document.createTreeWalker(grid, NodeFilter.SHOW_TEXT);
var left = arguments[0];
for (var node = walker.nextNode(); node; node = walker.nextNode()) {
  if (node.parentElement.closest('.kern-mark, .context-boundary')) continue;
  if (left <= node.data.length) { getSelection().collapse(node, left); break; }
  left -= node.data.length;
}
var selection = getSelection();
return {offset: editableOffset(selection.anchorNode, selection.anchorOffset), length: editableLength(),
        top: caretTop(selection.anchorNode)};"""

SELECTION_EXTENT = EDITABLE_OFFSET + """
var selection = getSelection();
var range = selection.getRangeAt(0);
var outside = ['font-name', 'current-pair-value', 'kerning-list'].some(function (id) {
  var element = document.getElementById(id);
  return element && selection.containsNode(element, true);
});
return {start: editableOffset(range.startContainer, range.startOffset), end: editableOffset(range.endContainer, range.endOffset),
        outside: outside};"""

SCROLL_TO_FIRST_SAMPLE = """
var pair = document.querySelector('#pair-grid .pair');
pair.scrollIntoView({block: 'center'});
var box = pair.querySelector('.pair-before').getBoundingClientRect();
return {x: box.left + 3, y: box.top + box.height / 2};"""

AV_GAP = """
var pair = document.querySelector('#pair-grid .pair[data-pair-left="A"][data-pair-right="V"]');
pair.scrollIntoView({block: 'center'});
var run = pair.querySelector('.pair-after .context-char').firstChild;
var range = document.createRange();
range.setStart(run, 0);
range.setEnd(run, 1);
var box = range.getBoundingClientRect();
return {x: box.left + 2, y: box.top + box.height / 2, index: Number(pair.getAttribute('data-index'))};"""

SPLIT_SAMPLES = EDITABLE_OFFSET + """
var index = arguments[0];
var pairs = document.querySelectorAll('#pair-grid .pair');
var parts = [pairs[index], pairs[index + 1]];
var selection = getSelection();
return {count: pairs.length, texts: parts.map(function (p) { return p.textContent; }),
        tops: parts.map(function (p) { return p.getBoundingClientRect().top; }),
        caret: editableOffset(selection.anchorNode, selection.anchorOffset), second: editableOffset(parts[1], 0)};"""

# Pastes plain text over the selection as the clipboard would.
PASTE_TEXT = """
var data = new DataTransfer();
data.setData('text/plain', arguments[0]);
document.getElementById('pair-grid').dispatchEvent(new ClipboardEvent('paste', {clipboardData: data, bubbles: true,
  cancelable: true}));
return document.querySelectorAll('#pair-grid .pair').length;"""

# Times every key from its event to the end of the document's handlers and
# to the next animation frame.
TIME_KEYS = """
window.__keyTimings = [];
document.addEventListener('keydown', function (event) {
  if (event.key !== 'ArrowRight') return;
  var entry = {handler: performance.now() - event.timeStamp};
  window.__keyTimings.push(entry);
  requestAnimationFrame(function () { entry.frame = performance.now() - event.timeStamp; });
});
return true;"""

TIMINGS_AFTER_FRAME = """
var done = arguments[arguments.length - 1];
requestAnimationFrame(function () { requestAnimationFrame(function () { done(window.__keyTimings); }); });"""
