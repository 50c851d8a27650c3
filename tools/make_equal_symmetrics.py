#!/usr/bin/env python3
"""Writes web/assets/equal-symmetrics.json, the packaged equal-symmetric trios.

A trio (first, middle, last) says that first/middle and middle/last take one
kerning value. Two kinds are listed:

* X M X: both glyphs are symmetric about their vertical axis, so the pair
  M/X is the mirror image of X/M. The families below are made from the
  tables of symmetric glyphs that follow; every family pairs distinct glyphs.
* Wraps: an opening and a closing mark that mirror each other around one
  symmetric glyph, so opener/G mirrors G/closer.

Glyph names follow the usual production names of font sources: Latin and
Greek by their letter names, small caps with ".sc", Cyrillic with "-cy".
Where a font may lack a name for a glyph, the character itself is listed
(the editor matches a glyph by its name or its character).

Usage: make_equal_symmetrics.py            writes the file
       make_equal_symmetrics.py --stdout   prints what it would write
"""
import json
import sys
from pathlib import Path

OUTPUT = Path(__file__).resolve().parent.parent / "web" / "assets" / "equal-symmetrics.json"

# Latin capitals symmetric about the vertical axis.
LATIN_CAPS = ["A", "H", "I", "M", "O", "T", "U", "V", "W", "X", "Y"]
# Latin lower case letters symmetric about the vertical axis.
LATIN_LOWER = ["o", "v", "w", "x"]
# Latin small caps of the symmetric capitals.
LATIN_SMALL_CAPS = [name.lower() + ".sc" for name in LATIN_CAPS]
# Symmetric punctuation set around the capitals: hyphen, straight quotes.
PUNCTUATION = ["-", "'", "\""]

# Greek capitals symmetric about the vertical axis: Alpha and the ones
# without a Latin look-alike (the others are usually the Latin outlines).
GREEK_CAPS = ["Alpha", "Delta", "Theta", "Lambda", "Xi", "Pi", "Phi", "Psi", "Omega"]
# Greek small caps with their own triangular or round symmetric forms.
GREEK_SMALL_CAPS = ["alpha.sc", "delta.sc", "lambda.sc", "omega.sc"]

# Cyrillic capitals symmetric about the vertical axis.
CYRILLIC_CAPS = ["A-cy", "Zhe-cy", "En-cy", "O-cy", "Pe-cy", "Te-cy", "Ef-cy", "Ha-cy", "Sha-cy", "Em-cy"]
# Cyrillic lower case letters by character: te and pe, whose names vary most
# between fonts.
CYRILLIC_LOWER = ["\u0442", "\u043f"]  # т п
# Cyrillic small caps with symmetric forms.
CYRILLIC_SMALL_CAPS = ["te-cy.sc", "pe-cy.sc", "zhe-cy.sc", "ef-cy.sc", "sha-cy.sc"]

# Opening and closing marks that mirror each other, and the symmetric
# capitals they wrap.
WRAPS = [("(", ")"), ("[", "]"), ("{", "}"), ("\u00ab", "\u00bb"), ("\u2018", "\u2019"),
         ("\u201c", "\u201d"), ("\u2039", "\u203a")]
WRAPPED = ["A", "H", "I", "M", "O", "T", "U", "V", "W", "Y"]


def within(glyphs):
    """X M X for every two distinct glyphs of one list."""
    return [(x, m, x) for x in glyphs for m in glyphs if m != x]


def around(outer, middles):
    """X M X with X from `outer` and M from `middles`."""
    return [(x, m, x) for x in outer for m in middles if m != x]


def trios():
    same_ends = (
        within(LATIN_CAPS) + around(LATIN_CAPS, LATIN_LOWER) + within(LATIN_LOWER)
        + around(LATIN_CAPS, LATIN_SMALL_CAPS) + within(LATIN_SMALL_CAPS)
        + around(PUNCTUATION, LATIN_CAPS)
        + within(GREEK_CAPS) + around(GREEK_CAPS, GREEK_SMALL_CAPS) + within(GREEK_SMALL_CAPS)
        + within(CYRILLIC_CAPS) + around(CYRILLIC_CAPS, CYRILLIC_LOWER) + within(CYRILLIC_LOWER)
        + around(CYRILLIC_CAPS, CYRILLIC_SMALL_CAPS) + within(CYRILLIC_SMALL_CAPS)
    )
    wraps = [(opening, glyph, closing) for opening, closing in WRAPS for glyph in WRAPPED]
    return same_ends, wraps


def document():
    same_ends, wraps = trios()
    entries = same_ends + wraps
    if len(set(entries)) != len(entries):
        raise SystemExit("make_equal_symmetrics: a trio is listed twice")
    if (len(same_ends), len(wraps)) != (732, 70):
        raise SystemExit("make_equal_symmetrics: %d X M X trios and %d wraps, not 732 and 70"
                         % (len(same_ends), len(wraps)))
    records = [{"enabled": True, "glyphs": list(entry)} for entry in entries]
    return json.dumps(records, ensure_ascii=False, indent=2) + "\n"


def main(argv):
    text = document()
    if argv[1:] == ["--stdout"]:
        sys.stdout.buffer.write(text.encode("utf-8"))
    elif not argv[1:]:
        OUTPUT.write_text(text, encoding="utf-8")
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
