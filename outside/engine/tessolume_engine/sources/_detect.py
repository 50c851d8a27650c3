"""Telling a source's kind from its bytes, and opening it."""

import os

from ._model import SourceError

NOT_FOUND = "The font file could not be read."
UNKNOWN = "The font format is not supported."

_BINARY_MAGIC = (b"OTTO", b"\x00\x01\x00\x00", b"true", b"ttcf", b"wOFF", b"wOF2")


def detect_format(path):
    """"binary", "ufo" (a zipped UFO or a UFO folder) or "glyphs"; raises
    SourceError for anything else.  The file name plays no part."""
    if os.path.isdir(path):
        if os.path.isfile(os.path.join(path, "metainfo.plist")):
            return "ufo"
        raise SourceError(UNKNOWN)
    try:
        with open(path, "rb") as handle:
            head = handle.read(512)
    except OSError as exc:
        raise SourceError(NOT_FOUND) from exc
    if head[:4] in _BINARY_MAGIC:
        return "binary"
    if head[:4] in (b"PK\x03\x04", b"PK\x05\x06"):
        return "ufo"
    text = head
    if text.startswith(b"\xef\xbb\xbf"):
        text = text[3:]
    if text.lstrip(b" \t\r\n").startswith(b"{"):
        return "glyphs"
    raise SourceError(UNKNOWN)


def open_source(path):
    kind = detect_format(path)
    if kind == "binary":
        from .binary import BinarySource

        return BinarySource(path)
    if kind == "ufo":
        from .ufo import UfoSource

        return UfoSource(path)
    from .glyphs import GlyphsSource

    return GlyphsSource(path)


def open_master(path, master_id=""):
    return open_source(path).master(master_id)
