"""The pair context menu and the inspectors in the real application on
AtkinsonHyperlegible.glyphs, where A and nine accented forms share the
right-side group "A_2": a real right click on A/V, its group expanded into
the preview, a kerning value deleted, the glyph inspector stepped with the
arrow keys while the caret stays, an inspector dragged past the window's
edge, a member's name copied to the GTK clipboard. Prints the time to open
the menu and to expand the group in a 500-sample preview."""

import os
import shutil

from standin import SERVICE, setUpModule, tearDownModule  # noqa: F401 (module fixtures)
import test_font_import as font_import
from tldriver import DISPLAY, GLYPHS_FIXTURES, AppTest

ATKINSON = os.path.join(GLYPHS_FIXTURES, "AtkinsonHyperlegible.glyphs")
ARTIFACTS = os.path.join(os.path.dirname(__file__), "..", "..", "build", "e2e-artifacts")
# In member order: the font's glyph order.
MEMBERS = ["Â", "Ã", "Ä", "Å", "À", "Á", "Ā", "Ă", "Ą"]
BOX = """
var element = document.querySelector(arguments[0]);
if (!element) return null;
element.scrollIntoView({block: 'center'});
var box = element.getBoundingClientRect();
return {x: box.left + Math.min(box.width / 2, 12), y: box.top + box.height / 2, width: box.width, height: box.height,
        left: box.left, top: box.top};"""
AV = '#pair-grid .pair[data-pair-left="A"][data-pair-right="V"]'
SAMPLES = """
return Array.from(document.querySelectorAll('#pair-grid .pair')).map(function (p) {
  return p.getAttribute('data-pair-left') + '/' + p.getAttribute('data-pair-right');
});"""
# What reached the page around a right click, for the failure message.
WATCH = """
if (!window.__watched) {
  window.__watched = {events: [], errors: []};
  ['mousedown', 'mouseup', 'click', 'auxclick', 'contextmenu', 'scroll'].forEach(function (type) {
    document.addEventListener(type, function (e) {
      var t = e.target;
      window.__watched.events.push(type + ':' + e.button + ':' + (t && (t.id || t.className || t.nodeName)));
    }, true);
  });
  ['blur', 'resize'].forEach(function (type) {
    window.addEventListener(type, function () { window.__watched.events.push('window ' + type); });
  });
  new MutationObserver(function () {
    window.__watched.events.push('menu ' + document.getElementById('pair-context-menu').className);
  }).observe(document.getElementById('pair-context-menu'), {attributes: true, attributeFilter: ['class']});
  window.addEventListener('error', function (e) { window.__watched.errors.push(e.message); });
}"""
MENU_OPEN = "return document.getElementById('pair-context-menu').classList.contains('open');"
CARET = """
var s = getSelection();
return s.rangeCount ? [s.anchorNode && s.anchorNode.textContent, s.anchorOffset, s.isCollapsed] : null;"""
# In a preview of 500 samples: regenerating it, a right click on A/V
# dispatched as the preview receives it, then the left side button of "View
# @ group members"; each timed until the next frame is laid out, with a
# frame of rest between them.
BENCH = """
var done = arguments[arguments.length - 1];
var selector = arguments[0];
var grid = document.getElementById('pair-grid');
function timed(action, next) {
  var started = performance.now();
  action();
  requestAnimationFrame(function () {
    grid.offsetHeight;
    document.getElementById('pair-context-menu').offsetHeight;
    var ms = performance.now() - started;
    requestAnimationFrame(function () { next(ms); });
  });
}
getSelection().removeAllRanges();
timed(function () { document.getElementById('pair-form').requestSubmit(); }, function (render) {
  timed(function () {
    var before = document.querySelector(selector).querySelector('.pair-before');
    var box = before.getBoundingClientRect();
    var init = {bubbles: true, cancelable: true, button: 2, clientX: box.left + 2, clientY: box.top + 2};
    before.dispatchEvent(new MouseEvent('mousedown', init));
    before.dispatchEvent(new MouseEvent('contextmenu', init));
  }, function (open) {
    timed(function () {
      document.querySelector('[data-context-group-action="view-pair-group-members"][data-context-group-side="left"]').click();
    }, function (expand) {
      done({open: open, expand: expand, render: render, samples: grid.querySelectorAll('.pair').length});
    });
  });
});"""


class PairMenuTest(AppTest):
    open_font = font_import.FontImportTest.open_font
    debug_lines = font_import.FontImportTest.debug_lines

    @classmethod
    def prepare_home(cls):
        cls.fonts = os.path.join(cls.home.path, "Fonts")
        os.makedirs(cls.fonts)
        shutil.copyfile(ATKINSON, os.path.join(cls.fonts, "AtkinsonHyperlegible.glyphs"))

    def keys(self, *keys):
        actions = []
        for key in keys:
            actions += [{"type": "keyDown", "value": key}, {"type": "keyUp", "value": key}]
        self.s.cmd("POST", "/actions", {"actions": [{"type": "key", "id": "keyboard", "actions": actions}]})
        self.s.cmd("DELETE", "/actions")

    # The X pointer, as a person's mouse moves it: WebDriver's pointer-up of
    # the right button arrives as a left click, which closes any menu.
    def x_offset(self):
        if getattr(self, "_x_offset", None) is None:
            self.s.execute("window.__lastMove = null; document.addEventListener('mousemove', function (e) {"
                           " window.__lastMove = [e.clientX, e.clientY, e.screenX, e.screenY]; }, true);")
            DISPLAY.xdotool("mousemove", "--sync", "500", "400")
            self.s.wait_for(lambda: self.s.execute("return window.__lastMove;"), timeout=5)
            self.s.execute("window.__lastMove = null;")
            DISPLAY.xdotool("mousemove", "--sync", "520", "420")
            moved = self.s.wait_for(lambda: self.s.execute("return window.__lastMove;"), timeout=5)
            self.assertTrue(moved, "no pointer motion reached the page")
            self._x_offset = (520 - moved[0], 420 - moved[1])
        return self._x_offset

    def x_move(self, x, y):
        dx, dy = self.x_offset()
        DISPLAY.xdotool("mousemove", "--sync", str(int(x + dx)), str(int(y + dy)))

    def x_click(self, css, button="1"):
        box = self.s.execute(BOX, css)
        self.assertTrue(box, css)
        self.x_move(box["x"], box["y"])
        DISPLAY.xdotool("click", button)

    def right_click(self, css):
        box = self.s.execute(BOX, css)
        self.assertTrue(box, css)
        self.s.execute(WATCH)
        self.x_move(box["x"], box["y"])
        DISPLAY.xdotool("click", "3")
        self.assertTrue(self.s.wait_for(lambda: self.s.execute(MENU_OPEN), timeout=5),
                        ("the pair menu did not open", box, self.s.execute("return window.__watched;")))

    def choose_side(self, action, side):
        """Clicks a side button of a menu item (its submenu shows on hover,
        which is the style sheet's business)."""
        button = '[data-context-group-action="%s"][data-context-group-side="%s"]' % (action, side)
        self.assertTrue(self.s.execute(MENU_OPEN))
        self.s.execute("document.querySelector(arguments[0]).click();", button)

    def test_the_menu_the_group_and_the_inspectors(self):
        s = self.s
        demo = SERVICE.reset()
        self.assertEqual("ok", s.invoke("sign_in", {"email": demo["email"], "password": demo["password"]})[0])
        self.open_font(os.path.join(self.fonts, "AtkinsonHyperlegible.glyphs"), " Atkinson Hyperlegible")
        self.assertTrue(s.wait_for(lambda: s.execute("return !!document.querySelector(arguments[0]);", AV), timeout=20))
        os.makedirs(ARTIFACTS, exist_ok=True)

        # A right click on "pair-before" of HHAVHH, then the left side button.
        self.right_click(AV + " .pair-before")
        self.assertEqual(s.execute("return document.querySelector('[data-context-group-action=\"view-pair-group-members\"]"
                                   "[data-context-group-side=\"left\"]').textContent;"), "a")
        s.screenshot(os.path.join(ARTIFACTS, "pair-menu-on-av.png"))
        self.choose_side("view-pair-group-members", "left")
        self.assertTrue(s.wait_for(lambda: not s.execute(MENU_OPEN), timeout=5))
        samples = s.execute(SAMPLES)
        at = samples.index("A/V")
        self.assertEqual(samples[at + 1:at + 10], [m + "/V" for m in MEMBERS])
        self.assertEqual(samples.count("A/V"), 1)
        s.screenshot(os.path.join(ARTIFACTS, "pair-group-expanded.png"))

        # No kerning: nothing to delete. A/V (-67 by its class): deleted, it reads 0.
        unkerned = s.execute("var p = document.querySelector('#pair-grid .pair:not(.has-kern)');"
                             "return p ? p.getAttribute('data-index') : null;")
        self.right_click('#pair-grid .pair[data-index="%s"] .pair-after' % unkerned)
        self.assertTrue(s.execute("return document.getElementById('delete-context-kern-value').disabled;"))
        self.keys("\ue00c")
        s.execute("document.body.click();")
        self.right_click(AV + " .pair-after")
        self.assertFalse(s.execute("return document.getElementById('delete-context-kern-value').disabled;"))
        self.assertEqual(s.execute("return document.getElementById('current-pair-value').value;"), "-67")
        s.click("#delete-context-kern-value")
        self.assertTrue(s.wait_for(lambda: s.execute("return document.getElementById('current-pair-value').value;") == "0",
                                   timeout=5), s.execute("return document.getElementById('current-pair-value').value;"))
        self.assertFalse(s.execute("return document.querySelector(arguments[0]).classList.contains('has-kern');", AV))

        # The glyph inspector from the menu, stepped with the arrows while the caret stays.
        self.right_click(AV + " .pair-before")
        s.click("#inspect-context-glyph")
        name = "return document.getElementById('glyph-inspector-name').textContent;"
        self.assertTrue(s.wait_for(lambda: s.execute(name) == "A", timeout=5), s.execute(name))
        self.x_click(AV + " .pair-after")
        caret = s.execute(CARET)
        self.assertTrue(caret and caret[2], caret)
        self.keys("\ue012")
        self.assertTrue(s.wait_for(lambda: s.execute(name) != "A", timeout=5))
        self.assertEqual(s.execute(CARET), caret)
        s.screenshot(os.path.join(ARTIFACTS, "glyph-inspector-stepped.png"))
        self.keys("\ue014")
        self.assertTrue(s.wait_for(lambda: s.execute(name) == "A", timeout=5), s.execute(name))

        # Dragged to the window's corner it stays 8 px inside.
        head = s.execute(BOX, "#glyph-inspector-title")
        s.execute("['mousemove'].forEach(function (type) { document.addEventListener(type, function (e) {"
                  " window.__watched.events.push(type + ':' + e.buttons + ':' + e.clientX + ',' + e.clientY); }, true); });")
        size = s.execute("return [innerWidth, innerHeight];")
        self.x_move(head["left"] + 5, head["y"])
        DISPLAY.xdotool("mousedown", "1")
        self.x_move(size[0] / 2, size[1] / 2)
        self.x_move(size[0] - 1, 0)
        DISPLAY.xdotool("mouseup", "1")
        placed = s.execute("var e = document.getElementById('glyph-inspector'); var b = e.getBoundingClientRect();"
                           "return [b.left, b.top, b.width, innerWidth, e.style.cssText, window.__watched.events.slice(-12)];")
        self.assertAlmostEqual(placed[0], placed[3] - placed[2] - 8, delta=0.5, msg=(head, placed))
        self.assertAlmostEqual(placed[1], 8, delta=0.5)
        s.click("#close-glyph-inspector")

        # The group's members inspector; a member's name copied from its menu.
        s.execute("getSelection().removeAllRanges();")
        self.right_click(AV + " .pair-before")
        self.choose_side("inspect-pair-group-members", "left")
        self.assertTrue(s.wait_for(lambda: s.execute(
            "return !document.getElementById('group-members-inspector').hidden;"), timeout=5))
        members = s.execute("return Array.from(document.querySelectorAll('#group-members-inspector-list .member-name'))"
                            ".map(function (e) { return e.textContent; });")
        self.assertEqual(len(members), 10)
        self.assertEqual(members[0], "A")
        s.screenshot(os.path.join(ARTIFACTS, "group-members-inspector.png"))
        self.x_click('#group-members-inspector-list .member:nth-child(2)', "3")
        self.assertTrue(s.wait_for(lambda: s.execute(
            "return document.getElementById('glyph-context-menu').classList.contains('open');"), timeout=5))
        s.click("#copy-glyph-name")
        self.assertTrue(s.wait_for(lambda: s.invoke("read_text_clipboard") == ["ok", members[1]], timeout=5),
                        s.invoke("read_text_clipboard"))
        s.click("#close-group-members-inspector")

        # The benchmark: 500 samples, A/V among them.
        # Letters by code point as glyphs between "A" and "A", as many as give
        # 500 samples once the exclusion filters have had their say.
        count = 0
        for letters in range(250, 1500, 50):
            count = s.execute("""
                document.getElementById('first').value = 'A';
                document.getElementById('second').value = 'A';
                var letters = [];
                for (var c = 0x21; letters.length < arguments[0] && c < 0x3000; c++) {
                  var ch = String.fromCodePoint(c);
                  if (/\\p{L}/u.test(ch)) letters.push(ch);
                }
                document.getElementById('glyphs').value = letters.join('');
                document.getElementById('pair-form').requestSubmit();
                return document.querySelectorAll('#pair-grid .pair').length;""", letters)
            if count >= 500:
                break
        self.assertGreaterEqual(count, 500)
        timing = s.execute_async(BENCH, AV)
        self.assertEqual(timing["samples"], count + 9)
        print("\nbenchmark: pair menu in a %d-sample preview: open %.1f ms, expanding a 10-member group %.1f ms"
              " (regenerating the same preview: %.1f ms)" % (count, timing["open"], timing["expand"], timing["render"]))


if __name__ == "__main__":
    import unittest
    unittest.main()
