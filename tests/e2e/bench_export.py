"""Benchmark (printed, never asserted): run_local_export of Lexend.glyphs in
the real application through the page bridge, as a Glyphs source and as a
zipped UFO, prepared as the page asks by default, with metadata as the
editor sends it (every master's kerning without its pairs of 0, every
glyph's groups). Targets: Glyphs ≤ 3 s, UFO ≤ 5 s.

    /usr/bin/python3 tests/e2e/bench_export.py [runs]
"""

import base64
import json
import logging
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import tldriver  # noqa: E402
from tldriver import DISPLAY, GLYPHS_FIXTURES, INDEX, Home, Session  # noqa: E402

LEXEND = os.path.join(GLYPHS_FIXTURES, "Lexend.glyphs")


def editor_metadata(path):
    import glyphsLib

    logging.disable(logging.WARNING)
    font = glyphsLib.GSFont(path)
    logging.disable(logging.NOTSET)

    def pairs(master_id):
        return [{"left": l, "right": r, "value": v}
                for l, rights in (font.kerning.get(master_id) or {}).items()
                for r, v in rights.items() if v != 0]

    active = font.masters[0].id
    return {
        "masterId": active,
        "glyphs": [{"name": g.name, "unicode": int(g.unicode, 16) if g.unicode else None,
                    "left": g.leftKerningGroup or "", "right": g.rightKerningGroup or ""} for g in font.glyphs],
        "kerningByMaster": {m.id: pairs(m.id) for m in font.masters},
        "kerning": pairs(active),
    }


def main(runs):
    with open(LEXEND, "rb") as handle:
        data = handle.read()
    font = base64.b64encode(data).decode("ascii")
    metadata = json.dumps(editor_metadata(LEXEND), separators=(",", ":"))
    DISPLAY.start()
    home = Home()
    session = None
    try:
        session = Session(DISPLAY.number, home)
        session.wait_for(lambda: session.url() == INDEX)
        print("run_local_export of Lexend.glyphs (%.1f MB, %d masters), %d runs each:"
              % (len(data) / 1e6, len(json.loads(metadata)["kerningByMaster"]), runs))
        for form, target in (("glyphs", 3.0), ("ufo", 5.0)):
            times, size = [], 0
            for _ in range(runs):
                start = time.perf_counter()
                status, value = session.invoke("run_local_export", {
                    "base64": font, "fileName": "Lexend.glyphs", "metadata": metadata, "format": form,
                    "prepare": True, "allowOmissions": False, "projectId": None})[:2]
                times.append(time.perf_counter() - start)
                if status != "ok":
                    raise SystemExit("run_local_export failed: %s" % value)
                size = len(base64.b64decode(value))
            print("  as %-6s median %.2f s (min %.2f s, target ≤ %.0f s), output %.1f MB"
                  % (form, statistics.median(times), min(times), target, size / 1e6))
    finally:
        if session:
            session.close()
        home.remove()
        DISPLAY.stop()


if __name__ == "__main__":
    main(int(sys.argv[1]) if len(sys.argv) > 1 else 3)
