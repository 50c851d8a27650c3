#!/usr/bin/python3
"""Benchmark of the font hand-over in the real application: Lexend.glyphs
(2.2 MB, 7 masters) opened through Open Font…, then, in the editor page,
take_opened_font and the editor import (TLDesktopOpenFont) timed in the page,
and master switches. Prints figures; asserts nothing.

    /usr/bin/python3 tests/e2e/bench/font_import_bench.py
"""

import os
import shutil
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))

import tldriver  # noqa: E402
from tldriver import DISPLAY, GLYPHS_FIXTURES, Home, Session, choose_in_file_dialog  # noqa: E402

EDITOR = "tessolume://app/editor.html?desktop_local=1"

# One hand-over as the bridge makes it, timed in the page: the command, the
# decoded file and the editor's import.
HAND_OVER = """
var done = arguments[arguments.length - 1];
var started = performance.now();
window.TLDesktop.invoke('take_opened_font', {}).then(function (payload) {
  var taken = performance.now();
  var text = atob(payload.base64);
  var bytes = new Uint8Array(text.length);
  for (var i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  var file = new File([bytes], payload.name, {type: 'application/octet-stream', lastModified: Date.now() + Math.random()});
  return window.TLDesktopOpenFont(file).then(function () {
    done({take: taken - started, total: performance.now() - started});
  });
}).catch(function (error) { done({error: String(error)}); });"""

SWITCH = """
var select = document.getElementById('master');
select.selectedIndex = (select.selectedIndex + 1) % select.options.length;
var started = performance.now();
select.dispatchEvent(new Event('change'));
return performance.now() - started;"""


def main():
    DISPLAY.start()
    home = Home()
    session = None
    try:
        fonts = os.path.join(home.path, "Fonts")
        os.makedirs(fonts)
        lexend = os.path.join(fonts, "Lexend.glyphs")
        shutil.copyfile(os.path.join(GLYPHS_FIXTURES, "Lexend.glyphs"), lexend)
        session = Session(DISPLAY.number, home)
        session.wait_for(lambda: session.url() == tldriver.INDEX)
        DISPLAY.press_in("^Tessolume$", "ctrl+o")
        if not choose_in_file_dialog(session, "Open Font", lexend, timeout=10):
            raise SystemExit("the Open Font dialog did not appear")
        session.wait_for(lambda: session.execute(
            "var e = document.getElementById('font-name'); return e && e.textContent;") == " Lexend", timeout=60)
        runs = [session.execute_async(HAND_OVER) for _ in range(5)]
        failed = [r for r in runs if "error" in r]
        if failed:
            raise SystemExit(failed[0]["error"])
        switches = [session.execute(SWITCH) for _ in range(14)]
        print("Lexend.glyphs in the real application (WebKitGTK)")
        print("take_opened_font to the import's return".ljust(46) +
              "%8.1f ms  median of %d (target 1,000 ms)" % (statistics.median(r["total"] for r in runs), len(runs)))
        print("  of which take_opened_font".ljust(46) + "%8.1f ms" % statistics.median(r["take"] for r in runs))
        print("master switch".ljust(46) + "%8.1f ms  median of %d (target 100 ms)" % (statistics.median(switches), len(switches)))
    finally:
        if session:
            session.close()
        home.remove()
        DISPLAY.stop()


if __name__ == "__main__":
    main()
