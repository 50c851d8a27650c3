#!/usr/bin/python3
"""For Glyphs sources, what glyphsLib's reading gives as the kerning of every
pair of A-Z and a-z in every master, as JSON on standard output:

    {file name: {master id: [value of L/R for L in letters for R in letters]}}

A pair is looked up glyph/glyph, glyph/group, group/glyph, then group/group,
and entries of 0 are left out first (they are absent)."""

import json
import os
import string
import sys

import glyphsLib

LETTERS = string.ascii_uppercase + string.ascii_lowercase


def pair_values(font):
    glyphs = {glyph.name: glyph for glyph in font.glyphs}
    result = {}
    for master in font.masters:
        kerning = {left: {right: value for right, value in rights.items() if value != 0}
                   for left, rights in (font.kerning.get(master.id) or {}).items()}
        values = []
        for left in LETTERS:
            for right in LETTERS:
                left_group = glyphs[left].rightKerningGroup if left in glyphs else None
                right_group = glyphs[right].leftKerningGroup if right in glyphs else None
                lefts = [left] + (["@MMK_L_" + left_group] if left_group else [])
                rights = [right] + (["@MMK_R_" + right_group] if right_group else [])
                value = 0
                for a, b in ((lefts[0], rights[0]), (lefts[0], rights[-1]), (lefts[-1], rights[0]), (lefts[-1], rights[-1])):
                    if b in kerning.get(a, {}):
                        value = kerning[a][b]
                        break
                values.append(value)
        result[master.id] = values
    return result


def main():
    out = {}
    for path in sys.argv[1:]:
        with open(path, encoding="utf-8") as f:
            out[os.path.basename(path)] = pair_values(glyphsLib.load(f))
    print(json.dumps(out))


if __name__ == "__main__":
    main()
