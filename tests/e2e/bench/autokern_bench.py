#!/usr/bin/python3
"""Benchmark of Autokern in the real application: Lexend.glyphs opened
through Open Font…, its White Area measured (the engine worker then holds the
font), about 5,000 visible pairs generated, then Ctrl+K until the values are
applied (the button back to its label), timed in the page. Prints figures;
asserts nothing.

    /usr/bin/python3 tests/e2e/bench/autokern_bench.py
"""

import os
import shutil
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))

import tldriver  # noqa: E402
from tldriver import DISPLAY, GLYPHS_FIXTURES, Home, Session, choose_in_file_dialog  # noqa: E402

LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
FIRST = LETTERS + "ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏÑÒÓÔÕÖØÙÚÛÜÝàáâãä"
GLYPHS = LETTERS + "0123456789" + "åæçèéêëìíîïñòóôõöøùúû"

GENERATE = """
var fields = arguments[0];
Object.keys(fields).forEach(function (id) { document.getElementById(id).value = fields[id]; });
['make-mirror', 'one-per-group', 'hide-kerned-pairs'].forEach(function (id) {
  var box = document.getElementById(id);
  if (box && box.checked) box.click();
});
document.getElementById('pair-form').requestSubmit();
return document.querySelectorAll('#pair-grid .pair').length;"""

# Times from the Ctrl+K key-down to the button showing its label again,
# and counts the pairs of each request the run sends.
WATCH = """
window.__bench = {requests: [], waited: 0, started: null, ended: null};
if (!window.__benchWatching) {
  window.__benchWatching = true;
  document.addEventListener('keydown', function (event) {
    if (event.ctrlKey && (event.key === 'k' || event.key === 'K') && window.__bench.started === null)
      window.__bench.started = performance.now();
  }, true);
  var button = document.getElementById('apply-kern');
  new MutationObserver(function () {
    if (window.__bench.started !== null && button.textContent === 'AUTOKERN' && !button.disabled &&
        window.__bench.ended === null && window.__bench.requests.length)
      window.__bench.ended = performance.now();
  }).observe(button, {childList: true, characterData: true, subtree: true, attributes: true});
  var inner = window.fetch;
  window.fetch = function (url, init) {
    var body = init && init.body;
    if (String(url) !== 'autokern.php' || !body || typeof body.get !== 'function') return inner.apply(this, arguments);
    window.__bench.requests.push(JSON.parse(body.get('data')).pairs.length);
    var sent = performance.now();
    return inner.apply(this, arguments).then(function (response) {
      return response.text().then(function (text) {
        window.__bench.waited += performance.now() - sent;
        return new Response(text, {status: response.status});
      });
    });
  };
}
return true;"""


# One preview render of the shown samples (the context field's input event
# with contextual suffixes on redraws without generating again), in ms.
RENDER = """
var box = document.getElementById('contextual-suffixes');
if (!box.checked) box.click();
var field = document.getElementById('prepend');
var started = performance.now();
field.dispatchEvent(new Event('input'));
return performance.now() - started;"""


def text(session, element_id):
    return session.execute("var e = document.getElementById(arguments[0]); return e ? e.textContent : null;",
                           element_id)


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
        if not session.wait_for(lambda: (text(session, "white-area-value") or "").startswith("Value: ") and
                                text(session, "white-area-value") not in ("Value: …", "Value: —"), timeout=120):
            raise SystemExit("the White Area was not measured: %r" % text(session, "white-area-value"))
        samples = session.execute(GENERATE, {"first": FIRST, "glyphs": GLYPHS, "second": "", "prepend": "HH",
                                             "append": "HH"})
        runs = []
        for _ in range(3):
            session.execute(WATCH)
            DISPLAY.press_in("^Tessolume$", "ctrl+k")
            if not session.wait_for(lambda: session.execute("return window.__bench.ended !== null"), timeout=300):
                raise SystemExit("Autokern did not finish: %r" % text(session, "copy-status"))
            if text(session, "copy-status") == "Autokern error":
                raise SystemExit("Autokern failed")
            runs.append(session.execute("return window.__bench"))
        renders = [session.execute(RENDER) for _ in range(3)]
        requests = runs[0]["requests"]
        times = [r["ended"] - r["started"] for r in runs]
        print("Autokern of Lexend.glyphs in the real application (WebKitGTK, warm engine worker)")
        print("  %d samples, %d pairs in %d requests (%s)" % (samples, sum(requests), len(requests),
                                                             " + ".join(str(n) for n in requests)))
        print("  Ctrl+K to applied values: %.0f ms median of %d (%s; target 1,000 ms)" % (
            statistics.median(times), len(times), ", ".join("%.0f" % t for t in times)))
        print("  of which waiting for the engine's answers: %.0f ms median" % statistics.median(r["waited"] for r in runs))
        print("  one preview render of these samples: %.0f ms median of 3" % statistics.median(renders))
    finally:
        if session:
            session.close()
        home.remove()
        DISPLAY.stop()


if __name__ == "__main__":
    main()
