#!/usr/bin/python3
"""Fonts for the preview-metrics tests, read and made with fontTools.

    preview_fonts.py metrics FONT     {code point: [advance, lsb, advance - xMax]}
    preview_fonts.py make OUT 12|4    a small TrueType font with "A" (U+0041)
                                      and "smile" (U+1F600): with a format 12
                                      character map beside format 4, or with
                                      format 4 only (the smile unmapped)
"""

import json
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._c_m_a_p import cmap_format_4


def metrics(path):
    font = TTFont(path)
    glyf = font["glyf"]
    hmtx = font["hmtx"]
    out = {}
    for code, name in font.getBestCmap().items():
        advance, lsb = hmtx[name]
        glyph = glyf[name]
        x_max = glyph.xMax if glyph.numberOfContours != 0 else lsb
        out[str(code)] = [advance, lsb, advance - x_max]
    json.dump(out, sys.stdout)


def box(x0, x1):
    pen = TTGlyphPen(None)
    pen.moveTo((x0, 0))
    pen.lineTo((x0, 700))
    pen.lineTo((x1, 700))
    pen.lineTo((x1, 0))
    pen.closePath()
    return pen.glyph()


def make(path, kind):
    names = [".notdef", "A", "smile"]
    builder = FontBuilder(1000, isTTF=True)
    builder.setupGlyphOrder(names)
    builder.setupCharacterMap({0x41: "A", 0x1F600: "smile"})
    builder.setupGlyf({".notdef": TTGlyphPen(None).glyph(), "A": box(50, 550), "smile": box(100, 700)})
    builder.setupHorizontalMetrics({".notdef": (500, 0), "A": (600, 50), "smile": (900, 100)})
    builder.setupHorizontalHeader(ascent=800, descent=-200)
    builder.setupNameTable({"familyName": "Metrics Test", "styleName": "Regular"})
    builder.setupOS2()
    builder.setupPost()
    if kind == "4":
        table = cmap_format_4(4)
        table.platformID, table.platEncID, table.language = 3, 1, 0
        table.cmap = {0x41: "A"}
        builder.font["cmap"].tables = [table]
    builder.save(path)


if __name__ == "__main__":
    if sys.argv[1] == "metrics":
        metrics(sys.argv[2])
    else:
        make(sys.argv[2], sys.argv[3])
