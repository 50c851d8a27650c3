#!/usr/bin/python3
"""The feature file glyphsLib writes for the first UFO of a Glyphs source, on
standard output."""

import logging
import sys

import glyphsLib
import ufoLib2
from glyphsLib.builder import to_ufos


def main():
    logging.disable(logging.WARNING)
    with open(sys.argv[1], encoding="utf-8") as f:
        font = glyphsLib.load(f)
    ufos = to_ufos(font, minimal=True, ufo_module=ufoLib2)
    sys.stdout.write(ufos[0].features.text)


if __name__ == "__main__":
    main()
