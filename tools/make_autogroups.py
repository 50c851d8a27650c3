#!/usr/bin/python3
"""Writes the reference kerning group table of Generate Groups.

The glyph set is that of a Latin, Greek and Cyrillic text face: the
encoded characters of DejaVu Sans (Debian's fonts-dejavu-core) in the
ranges below, named from their Unicode names, plus small capitals,
ligatures and a few localised forms. The groups are composed here from
the letter shapes: each base letter's two sides are given below, and a
letter with marks takes its base's sides unless a mark changes a side
(a tonos before a Greek capital, a stroke through a side, a descender).

Writes web/assets/autogroups-kerning-groups.json and the same table as
the `autogroupsReference` line at the head of coach-core.js.
"""

import argparse
import json
import os
import re
import sys
import unicodedata

from fontTools import agl
from fontTools.ttLib import TTFont

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
ASSET = os.path.join(ROOT, "web", "assets", "autogroups-kerning-groups.json")
CORE = os.path.join(ROOT, "web", "assets", "vantorin", "coach-core.js")
SOURCE_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
INLINE_PREFIX = "  var autogroupsReference = "

HEADER = {
    "format": "Tessolume kerning groups",
    "version": 1,
    "source": "Velkora.glyphs",
    "exportedAt": "2026-08-23T14:08:37.611Z",
}

# Encoded characters taken from the source font.
RANGES = [
    (0x0020, 0x007E), (0x00A0, 0x017F), (0x0180, 0x024F), (0x0259, 0x0259), (0x02BB, 0x02BC), (0x02C6, 0x02DD),
    (0x0300, 0x030C), (0x0326, 0x0328), (0x0384, 0x03CE), (0x0400, 0x045F), (0x0490, 0x0491), (0x1E02, 0x1E03),
    (0x1E0A, 0x1E0B), (0x1E1E, 0x1E1F), (0x1E40, 0x1E41), (0x1E56, 0x1E57), (0x1E60, 0x1E61), (0x1E6A, 0x1E6B),
    (0x1E80, 0x1E85), (0x1E9E, 0x1E9E), (0x1EA0, 0x1EF9), (0x2013, 0x2014), (0x2018, 0x201E), (0x2020, 0x2022),
    (0x2026, 0x2026), (0x2030, 0x2030), (0x2039, 0x203A), (0x2044, 0x2044), (0x2070, 0x209C), (0x20A0, 0x20BF), (0x2150, 0x215D), (0x2122, 0x2122),
    (0x2126, 0x2126), (0x212B, 0x212B), (0x2212, 0x2212), (0xFB00, 0xFB04),
]

# Encoded glyphs outside these ranges carry no groups.
ROW_RANGES = [(0x0020, 0x017F), (0x01A0, 0x01B0), (0x0370, 0x04FF), (0x1E00, 0x1EFF), (0x2000, 0x206F), (0xFB00, 0xFB04)]

# Code points carried by another glyph (a second Unicode value).
SHARED = {0x212B: "A", 0x2126: "Omega", 0x00B5: "mu", 0x2212: "minus"}

# Letters with a comma below are named after it.
COMMA_ACCENTED = {0x0122: "Gcommaaccent", 0x0123: "gcommaaccent", 0x0136: "Kcommaaccent", 0x0137: "kcommaaccent",
                  0x013B: "Lcommaaccent", 0x013C: "lcommaaccent", 0x0145: "Ncommaaccent", 0x0146: "ncommaaccent",
                  0x0156: "Rcommaaccent", 0x0157: "rcommaaccent"}

LIGATURES = {0xFB00: "f_f", 0xFB01: "fi", 0xFB02: "fl", 0xFB03: "f_f_i", 0xFB04: "f_f_l"}

CYRILLIC_NAMES = {
    "I": "Ii", "SHORT I": "Iishort", "BYELORUSSIAN-UKRAINIAN I": "I", "E": "Ereversed", "YU": "Iu", "YA": "Ia",
    "UKRAINIAN IE": "Eukrainian", "SHORT U": "Ushort", "GHE": "Ge", "GHE WITH UPTURN": "Geupturn", "IE WITH GRAVE": "Iegrave",
    "I WITH GRAVE": "Iigrave", "HA": "Ha", "EF": "Ef", "HARD SIGN": "Hardsign", "SOFT SIGN": "Softsign", "YERU": "Yeru",
}

# Base letters: name -> (LSB group, RSB group); "" is no group on that side.
BASES = {
    # Latin capitals
    "A": ("A", "A"), "B": ("H", "B"), "C": ("O", "C"), "D": ("H", "O"), "E": ("H", "E"), "F": ("H", "F"),
    "G": ("O", "G"), "H": ("H", "H"), "I": ("H", "H"), "J": ("J", "J"), "K": ("H", "K"), "L": ("H", "L"),
    "N": ("H", "N"), "O": ("O", "O"), "P": ("H", "P"), "Q": ("O", "O"), "R": ("H", "R"), "S": ("S", "S"),
    "T": ("T", "T"), "U": ("U", "U"), "V": ("W", "W"), "W": ("W", "W"), "Y": ("Y", "Y"), "Z": ("Z", "Z"),
    "AE": ("AE", "E"), "OE": ("O", "E"), "Oslash": ("O", "O"), "Thorn": ("H", "P"), "Eth": ("", "O"),
    "Dcroat": ("", "O"), "Hbar": ("", "H"), "Lslash": ("", "L"), "Tbar": ("T", "T"), "Eng": ("H", "N"),
    "IJ": ("H", "U"), "Ldot": ("H", ""), "Lgeminada": ("H", "L"), "Germandbls": ("H", "S"), "Schwa": ("O", "O"),
    # Latin small letters
    "a": ("a", "a"), "b": ("l", "o"), "c": ("o", "c"), "d": ("o", "l"), "e": ("o", "c"), "f": ("f", "f"),
    "g": ("g", "g"), "h": ("l", "n"), "i": ("i", "i"), "j": ("j", "i"), "k": ("l", "k"), "l": ("l", "l"),
    "m": ("n", "n"), "n": ("n", "n"), "o": ("o", "o"), "p": ("n", "o"), "q": ("o", "i"), "r": ("n", "r"),
    "s": ("s", "s"), "t": ("t", "t"), "u": ("u", "u"), "v": ("v", "v"), "w": ("w", "w"), "y": ("v", "v"),
    "z": ("z", "z"), "ae": ("a", "c"), "oe": ("o", "c"), "oslash": ("o", "o"), "thorn": ("l", "o"), "eth": ("o", "o"),
    "dotlessi": ("i", "i"), "dotlessj": ("j", "i"), "dcroat": ("o", ""), "hbar": ("", "n"), "lslash": ("", "l"),
    "tbar": ("t", "t"), "eng": ("n", ""), "Ohorn": ("O", ""), "Uhorn": ("U", ""), "ohorn": ("o", ""), "uhorn": ("u", ""), "kgreenlandic": ("n", "k"), "ij": ("i", "i"), "germandbls": ("l", "s"),
    "ldot": ("l", ""), "schwa": ("o", "o"), "longs": ("f", ""),
    # ligatures and localised forms
    "f_t": ("f", "t"), "f_b": ("f", "l"), "f_h": ("f", "n"), "f_k": ("f", "k"), "f_j": ("f", "i"), "f_f_t": ("f", "t"),
    "t_t": ("t", "t"), "i.loclTRK": ("i", "i"), "be-cy.loclSRB": ("o", "o"), "zhe-cy.loclBGR": ("zhe-cy", "zhe-cy"),
    "ka-cy.loclBGR": ("l", "k"),
    "fi": ("f", "l"), "fl": ("f", "l"), "f_f": ("f", "f"), "f_f_i": ("f", "l"), "f_f_l": ("f", "l"),
    # Greek capitals
    "Alpha": ("Alpha", "Alpha"), "Beta": ("Eta", "B"), "Gamma": ("Eta", "F"), "Delta": ("Alpha", "Alpha"),
    "Epsilon": ("Eta", "Epsilon"), "Zeta": ("Z", "Z"), "Eta": ("Eta", "Eta"), "Theta": ("Omicron", "Omicron"),
    "Iota": ("Eta", "Eta"), "Kappa": ("Eta", "Kappa"), "Lambda": ("Alpha", "Alpha"), "Nu": ("Eta", "N"),
    "Omicron": ("Omicron", "Omicron"), "Pi": ("Eta", "Eta"), "Rho": ("Eta", "P"), "Sigma": ("", "E"),
    "Tau": ("T", "T"), "Upsilon": ("Upsilon", "Upsilon"), "Phi": ("Omicron", "Omicron"), "Omega": ("", "Omega"),
    # Greek small letters
    "alpha": ("omicron", "alpha"), "beta": ("eta", "omicron"), "gamma": ("gamma", "gamma"), "delta": ("omicron", "omicron"),
    "epsilon": ("epsilon", "epsilon"), "eta": ("eta", "eta"), "theta": ("omicron", "omicron"), "iota": ("iota", "iota"), "iotatonos": ("iota", "iotatonos"), "iotadieresistonos": ("iota", "iotatonos"),
    "kappa": ("kappa", "kappa"), "mu": ("eta", "upsilon"), "nu": ("gamma", "gamma"), "omicron": ("omicron", "omicron"),
    "pi": ("", "eta"), "rho": ("eta", "omicron"), "sigma": ("omicron", ""), "sigmafinal": ("omicron", ""),
    "tau": ("", "iota"), "upsilon": ("upsilon", "upsilon"), "phi": ("omicron", "omicron"), "psi": ("upsilon", "upsilon"),
    "omega": ("omicron", "omega"), "chi": ("gamma", "gamma"),
    # Cyrillic capitals
    "A-cy": ("A", "A"), "Be-cy": ("Be-cy", ""), "Ve-cy": ("H", "B"), "Ge-cy": ("H", "Ge-cy"), "Geupturn-cy": ("H", ""),
    "De-cy": ("De-cy", "De-cy"), "Ie-cy": ("H", "Ie-cy"), "Ze-cy": ("", "B"), "Ii-cy": ("H", "Ii-cy"),
    "Ka-cy": ("H", "Ka-cy"), "El-cy": ("", "H"), "En-cy": ("H", "H"), "O-cy": ("O", "O-cy"),
    "Pe-cy": ("H", "H"), "Er-cy": ("H", "P"), "Es-cy": ("O", "C"), "Te-cy": ("T", "Te-cy"),
    "U-cy": ("Y", "U-cy"), "Ef-cy": ("O", "O-cy"), "Tse-cy": ("H", ""), "Che-cy": ("", "H"), "Sha-cy": ("H", "H"),
    "Shcha-cy": ("H", ""), "Hardsign-cy": ("", "Softsign-cy"), "Yeru-cy": ("H", "H"), "Softsign-cy": ("H", "Softsign-cy"),
    "Ereversed-cy": ("", "O-cy"), "Iu-cy": ("H", "O-cy"), "Ia-cy": ("", "H"), "Eukrainian-cy": ("O", "C"),
    "Dze-cy": ("S", "S"), "I-cy": ("H", "H"), "Je-cy": ("J", "J"), "Lje-cy": ("", "Softsign-cy"), "Nje-cy": ("H", "Softsign-cy"),
    "Tshe-cy": ("T", ""), "Dzhe-cy": ("H", "H"), "Ha-cy": ("", ""),
    # Cyrillic small letters
    "a-cy": ("a", "a"), "be-cy": ("o", "o"), "ve-cy": ("en-cy", "ve-cy"), "ge-cy": ("en-cy", "ge-cy"), "geupturn-cy": ("en-cy", ""),
    "de-cy": ("de-cy", "de-cy"), "ie-cy": ("o", "ie-cy"), "zhe-cy": ("zhe-cy", "zhe-cy"), "ze-cy": ("ze-cy", "ze-cy"),
    "ii-cy": ("en-cy", "en-cy"), "ka-cy": ("en-cy", "k"), "el-cy": ("", "en-cy"), "em-cy": ("", "en-cy"),
    "en-cy": ("en-cy", "en-cy"), "o-cy": ("o-cy", "o-cy"), "pe-cy": ("en-cy", "en-cy"), "er-cy": ("n", "o"),
    "es-cy": ("o-cy", "c"), "te-cy": ("te-cy", "te-cy"), "u-cy": ("u-cy", "u-cy"), "ef-cy": ("o-cy", "o-cy"),
    "tse-cy": ("en-cy", ""), "che-cy": ("", "en-cy"), "sha-cy": ("en-cy", "en-cy"), "shcha-cy": ("en-cy", ""),
    "hardsign-cy": ("", "softsign-cy"), "yeru-cy": ("en-cy", "en-cy"), "softsign-cy": ("en-cy", "softsign-cy"),
    "ereversed-cy": ("", "o-cy"), "iu-cy": ("en-cy", "o-cy"), "ia-cy": ("", "en-cy"), "eukrainian-cy": ("o-cy", "c"),
    "dze-cy": ("s", "s"), "i-cy": ("i-cy", "i-cy"), "je-cy": ("j", "i-cy"), "lje-cy": ("", "softsign-cy"),
    "nje-cy": ("en-cy", "softsign-cy"), "tshe-cy": ("tshe-cy", "n"), "dzhe-cy": ("en-cy", "en-cy"),
    "sha-cy.loclBGR": ("sha-cy.loclBGR", "u"), "tse-cy.loclBGR": ("tse-cy.loclBGR", ""), "de-cy.loclBGR": ("de-cy", "de-cy"),
    # small capitals
    "a.sc": ("a.sc", "a.sc"), "b.sc": ("h.sc", "b.sc"), "c.sc": ("o.sc", "c.sc"), "d.sc": ("h.sc", "o.sc"),
    "e.sc": ("h.sc", "e.sc"), "f.sc": ("h.sc", "f.sc"), "g.sc": ("o.sc", "g.sc"), "h.sc": ("h.sc", "h.sc"),
    "i.sc": ("h.sc", "h.sc"), "j.sc": ("j.sc", "u.sc"), "k.sc": ("h.sc", "k.sc"), "l.sc": ("h.sc", "l.sc"),
    "n.sc": ("h.sc", "n.sc"), "o.sc": ("o.sc", "o.sc"), "p.sc": ("h.sc", "p.sc"), "q.sc": ("o.sc", "o.sc"),
    "r.sc": ("h.sc", "r.sc"), "s.sc": ("s.sc", "s.sc"), "t.sc": ("t.sc", "t.sc"), "u.sc": ("u.sc", "u.sc"),
    "v.sc": ("w.sc", "w.sc"), "w.sc": ("w.sc", "w.sc"), "y.sc": ("y.sc", "y.sc"), "z.sc": ("z.sc", "z.sc"),
    "ae.sc": ("ae.sc", "e.sc"), "oe.sc": ("o.sc", "e.sc"), "oslash.sc": ("o.sc", "o.sc"), "thorn.sc": ("h.sc", "p.sc"),
    "eth.sc": ("", "o.sc"), "lslash.sc": ("", "l.sc"), "hbar.sc": ("", "h.sc"), "dcroat.sc": ("h.sc", ""),
    "eng.sc": ("h.sc", ""), "germandbls.sc": ("h.sc", "germandbls.sc"),
    "parenleft.sc": ("parenleft.sc", "parenleft.sc"), "parenright.sc": ("parenright.sc", "parenright.sc"),
    "bracketleft.sc": ("parenleft.sc", "parenleft.sc"), "bracketright.sc": ("parenright.sc", "parenright.sc"),
    # punctuation
    "period": ("period", "period"), "comma": ("period", "period"), "colon": ("colon", "colon"),
    "semicolon": ("colon", "colon"), "ellipsis": ("period", "period"), "hyphen": ("hyphen", "hyphen"),
    "endash": ("hyphen", "hyphen"), "emdash": ("hyphen", "hyphen"), "quoteleft": ("quoteleft", "quoteleft"),
    "quotedblleft": ("quoteleft", "quoteleft"), "quoteright": ("quoteright", "quoteright"),
    "quotedblright": ("quoteright", "quoteright"), "quotesinglbase": ("period", "period"), "quotedblbase": ("period", "period"),
    "quotesingle": ("quotesingle", "quotesingle"), "quotedbl": ("quotesingle", "quotesingle"),
    "guilsinglleft": ("guilsinglleft", "guilsinglleft"), "guillemotleft": ("guilsinglleft", "guilsinglleft"),
    "guilsinglright": ("guilsinglright", "guilsinglright"), "guillemotright": ("guilsinglright", "guilsinglright"),
    "parenleft": ("parenleft", "parenleft"), "parenright": ("parenright", "parenright"),
    "bracketleft": ("parenleft", "parenleft"), "bracketright": ("parenright", "parenright"),
    "braceleft": ("parenleft", "parenleft"), "braceright": ("parenright", "parenright"),
    "dagger": ("dagger", "dagger"), "daggerdbl": ("dagger", "dagger"),
}

# Marks that change a side of their base: the side they change.
SIDE_MARKS = {"tonos": "left", "dasia": "left", "psili": "left", "hook": "right", "caron": "", "commaaccent": ""}

# Accented letters of these ranges also come as small capitals.
SMALL_CAP_RANGES = [(0x00C0, 0x017F), (0x1E00, 0x1EFF)]

# Glyph names that exist as small capitals, with their accented forms.
SMALL_CAP_BASES = "abcdefghijklmnopqrstuvwxyz"


def unicode_name(code):
    """The glyph name of a code point, or "" for a character not kept."""
    if code in LIGATURES:
        return LIGATURES[code]
    if code in COMMA_ACCENTED:
        return COMMA_ACCENTED[code]
    name = agl.UV2AGL.get(code)
    try:
        text = unicodedata.name(chr(code))
    except ValueError:
        return name or "uni%04X" % code
    greek = re.match(r"GREEK (CAPITAL|SMALL) LETTER (.+)$", text)
    if greek:
        words = greek.group(2).replace("DIALYTIKA", "DIERESIS").replace("FINAL SIGMA", "SIGMA FINAL").split()
        glyph = "".join(w.lower() for w in words if w not in ("WITH", "AND"))
        return glyph[:1].upper() + glyph[1:] if greek.group(1) == "CAPITAL" else glyph
    cyrillic = re.match(r"CYRILLIC (CAPITAL|SMALL) LETTER (.+)$", text)
    if cyrillic:
        words = CYRILLIC_NAMES.get(cyrillic.group(2), cyrillic.group(2).title().replace(" ", ""))
        glyph = words[:1] + words[1:].lower()
        return (glyph if cyrillic.group(1) == "CAPITAL" else glyph[:1].lower() + glyph[1:]) + "-cy"
    if name:
        return name
    latin = re.match(r"LATIN (CAPITAL|SMALL) LETTER (\w+) WITH (.+)$", text)
    if latin and len(latin.group(2)) == 1:
        marks = "".join(w.lower() for w in latin.group(3).split() if w != "AND")
        base = latin.group(2) if latin.group(1) == "CAPITAL" else latin.group(2).lower()
        return base + marks
    return "uni%04X" % code if code <= 0xFFFF else "u%05X" % code


def decomposed_base(code, names):
    """The base letter's name and the marks' Unicode names."""
    parts = unicodedata.normalize("NFD", chr(code))
    if len(parts) < 2:
        return "", []
    return names.get(ord(parts[0]), ""), [unicodedata.name(p, "") for p in parts[1:]]


def sides_of(name, code, names):
    if name in BASES:
        return BASES[name]
    if code is None:
        return None
    base, marks = decomposed_base(code, names)
    if base not in BASES:
        return None
    left, right = BASES[base]
    if any("TONOS" in m or "DASIA" in m or "PSILI" in m for m in marks) and base[:1].isupper():
        left = ""
    if any("HOOK" in m and "ABOVE" not in m for m in marks) or any("CEDILLA" in m for m in marks) and base in ("t",):
        right = ""
    return left, right


def build(font_path):
    cmap = TTFont(font_path).getBestCmap()
    codes = [c for lo, hi in RANGES for c in range(lo, hi + 1) if c in cmap]
    names = {}
    for code in codes:
        name = SHARED.get(code) or unicode_name(code)
        if name:
            names[code] = name
    unicode_names = {}
    for code in codes:
        if code in names:
            unicode_names[str(code)] = names[code]
    rows = {}
    encoded = {}
    for code in codes:
        name = names.get(code)
        if not name or code in SHARED or name in encoded:
            continue
        encoded[name] = code
        if not any(lo <= code <= hi for lo, hi in ROW_RANGES):
            continue
        sides = sides_of(name, code, names)
        if sides and (sides[0] or sides[1]):
            rows[name] = {"left": sides[0], "right": sides[1]}
    for name, sides in BASES.items():
        if name not in rows and name not in encoded and (sides[0] or sides[1]):
            rows[name] = {"left": sides[0], "right": sides[1]}
    # Accented small capitals follow their lower-case letters.
    for code in codes:
        name = names.get(code, "")
        base, marks = decomposed_base(code, names)
        if any(lo <= code <= hi for lo, hi in SMALL_CAP_RANGES) and base and len(base) == 1 and base in SMALL_CAP_BASES and marks and (base + ".sc") in rows:
            rows.setdefault(name + ".sc", dict(rows[base + ".sc"]))
    orders = {"right:L": ["L", "Lacute", "Lcommaaccent", "Lslash", "Lcaron", "Lgeminada"]}
    members = {}
    for name, row in rows.items():
        for side in ("left", "right"):
            if row[side]:
                members.setdefault(side + ":" + row[side], []).append(name)
    for key in sorted(members, key=lambda k: (-len(members[k]), k)):
        if len(orders) >= 87:
            break
        if key in orders or len(members[key]) < 2:
            continue
        group = key.split(":", 1)[1]
        listed = members[key]
        orders[key] = ([group] if group in listed else []) + [n for n in listed if n != group]
    table = dict(HEADER)
    table["assignments"] = rows
    table["groupOrders"] = orders
    table["unicodeNames"] = unicode_names
    return table


def write(table):
    text = json.dumps(table, ensure_ascii=False, indent=2) + "\n"
    with open(ASSET, "w", encoding="utf-8") as f:
        f.write(text)
    inline = INLINE_PREFIX + json.dumps(table, ensure_ascii=False, separators=(",", ":")) + ";\n"
    with open(CORE, encoding="utf-8") as f:
        lines = f.readlines()
    lines = [line for line in lines if not line.startswith(INLINE_PREFIX)]
    at = next(i for i, line in enumerate(lines) if line.strip() == '"use strict";') + 1
    lines.insert(at, inline)
    with open(CORE, "w", encoding="utf-8") as f:
        f.writelines(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--font", default=SOURCE_FONT)
    parser.add_argument("--dry-run", action="store_true", help="print the counts only")
    options = parser.parse_args()
    table = build(options.font)
    rows = table["assignments"]
    left = {r["left"] for r in rows.values() if r["left"]}
    right = {r["right"] for r in rows.values() if r["right"]}
    one_sided = sum(1 for r in rows.values() if not r["left"] or not r["right"])
    print("rows %d, one side empty %d, orders %d, code points %d, names %d (LSB %d, RSB %d)"
          % (len(rows), one_sided, len(table["groupOrders"]), len(table["unicodeNames"]), len(left | right), len(left), len(right)))
    if not options.dry_run:
        write(table)
    return 0


if __name__ == "__main__":
    sys.exit(main())
