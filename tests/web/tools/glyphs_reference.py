#!/usr/bin/python3
"""What glyphsLib reads from Glyphs sources, as JSON on standard output, for
the page tests to compare the editor's own reader with:

    {file name: {"glyphs": [{name, unicodes, left, right}],
                 "masters": [{id, name, ascender, descender, italicAngle}],
                 "kerning": {master id: [[left, right, value], ...]}}}

Code points are numbers, missing groups "", kerning in file order with
entries of 0 left out."""

import json
import os
import sys

import glyphsLib


def number(value):
    if value is None:
        return None
    value = float(value)
    return int(value) if value.is_integer() else value


def reference(path):
    with open(path, encoding="utf-8") as f:
        font = glyphsLib.load(f)
    glyphs = [{
        "name": glyph.name,
        "unicodes": [int(u, 16) for u in (glyph.unicodes or [])],
        "left": glyph.leftKerningGroup or "",
        "right": glyph.rightKerningGroup or "",
    } for glyph in font.glyphs]
    masters = [{
        "id": master.id,
        "name": master.name,
        "ascender": number(master.ascender),
        "descender": number(master.descender),
        "italicAngle": number(master.italicAngle),
    } for master in font.masters]
    kerning = {}
    for master_id, lefts in (font.kerning or {}).items():
        kerning[master_id] = [[left, right, number(value)]
                              for left, rights in lefts.items()
                              for right, value in rights.items() if value != 0]
    return {"glyphs": glyphs, "masters": masters, "kerning": kerning}


def main():
    print(json.dumps({os.path.basename(path): reference(path) for path in sys.argv[1:]}))


if __name__ == "__main__":
    main()
