"""Glyphs sources (formats 2 and 3), read with glyphsLib's parser and objects.

The file is parsed into its property list once per source.  A master is
built on request from a copy of that list cut down to the master's own
layers and kerning (see `_glyphs_master`): a few tenths of a second even for
a large family, where converting every master to UFOs takes seconds.  It
gives what the UFO conversion of the whole source gives for that master,
with the widths of the master's layers (the conversion zeroes combining
marks; the editor works with the widths the designer drew).  A master the
direct build does not cover is converted from a single-master copy instead.
Kerning keys of Glyphs ("@MMK_L_g", "@MMK_R_g") and its groups come through
as the same tokens.

`editor_glyph_records(text)` numbers glyphs exactly as the editor page does
when it reads a Glyphs source: every glyph gets a preview code point from
U+F0000 on, and glyphs with a dotted name or without a Unicode value also get
a private character from U+E000 on, both skipping code points the file
itself uses.  Preview fonts made for a Glyphs source use these numbers.
"""

import contextlib
import io
import logging
import re

import glyphsLib
import numpy as np
import openstep_plist
from glyphsLib.classes import GSFont
from glyphsLib.parser import Parser

from ._glyphs_master import (
    GlyphsMaster,
    kerning_master_id,
    needs_conversion,
    single_master_data,
    skeleton_data,
)
from ._model import FontSource, MasterRef, SourceError

BAD_GLYPHS = "The Glyphs source could not be read."

# The property-list parser descends once per "{" or "(" on the machine's
# stack; a source nested deeper than this is refused before it is parsed.
# Real sources nest about a dozen levels.
MAX_NESTING = 512

# What hides a bracket from the parser, tokenized as the parser does: comments
# (where a token may start), quoted strings of either quote, and unquoted
# words (which may hold "/", so "a/*" is a word and no comment).  Anything the
# parser would refuse is left in place; it can only make the count larger.
_NON_STRUCTURE = re.compile(
    r"//[^\n\r\u2028\u2029]*"
    r"|/\*.*?(?:\*/|\Z)"
    r'|"(?:[^"\\]|\\.)*"'
    r"|'(?:[^'\\]|\\.)*'"
    r"|[A-Za-z0-9_$/:.\-]+",
    re.S,
)
_NOT_A_BRACKET = re.compile(r"[^(){}]+")


def nesting_depth(text):
    """The deepest nesting of dictionaries and arrays in a property-list
    text, counted up to the first closing bracket that has no opening one."""
    brackets = _NOT_A_BRACKET.sub("", _NON_STRUCTURE.sub("", text))
    if not brackets:
        return 0
    steps = np.frombuffer(brackets.encode("ascii"), dtype=np.uint8)
    depth = np.cumsum(np.where((steps == 0x28) | (steps == 0x7B), 1, -1))
    # Past a closer without its opener the parser has stopped already.
    below = np.flatnonzero(depth < 0)
    if below.size:
        depth = depth[: below[0]]
    return int(depth.max()) if depth.size else 0


@contextlib.contextmanager
def _quiet(*names):
    """Keeps the library's warnings about the source out of the output."""
    loggers = [logging.getLogger(name) for name in names]
    levels = [logger.level for logger in loggers]
    for logger in loggers:
        logger.setLevel(logging.ERROR)
    try:
        yield
    finally:
        for logger, level in zip(loggers, levels):
            logger.setLevel(level)


def build_gsfont(data):
    """A glyphsLib GSFont from a parsed property list, as glyphsLib.load
    builds it."""
    font = GSFont()
    with _quiet("glyphsLib"):
        Parser(current_type=GSFont).parse_into_object(font, data)
    return font


class GlyphsSource(FontSource):
    kind = "glyphs"

    def __init__(self, path):
        super().__init__(path)
        try:
            with open(path, "rb") as handle:
                data = handle.read()
            text = data.decode("utf-8-sig")
            if nesting_depth(text) > MAX_NESTING:
                raise SourceError(BAD_GLYPHS)
            self._data = openstep_plist.loads(text, use_numbers=True)
            if not isinstance(self._data, dict):
                raise SourceError(BAD_GLYPHS)
            # Masters, names and the font's parameters, without glyphs.
            self._head = build_gsfont(skeleton_data(self._data))
        except SourceError:
            raise
        except Exception as exc:  # the parser raises many kinds on bad input
            raise SourceError(BAD_GLYPHS) from exc
        self.text = text
        self._gsfont = None
        self.family = (self._head.familyName or "").strip()
        for position, master in enumerate(self._head.masters, start=1):
            name = (getattr(master, "name", "") or "").strip()
            self.masters.append(MasterRef(master.id, name or "Master %d" % position))
        if not self.masters:
            raise SourceError(BAD_GLYPHS)

    @property
    def gsfont(self):
        """The whole source as a glyphsLib GSFont (parsed on first use)."""
        if self._gsfont is None:
            try:
                with _quiet("glyphsLib"):
                    self._gsfont = glyphsLib.load(io.StringIO(self.text))
            except Exception as exc:
                raise SourceError(BAD_GLYPHS) from exc
        return self._gsfont

    def _ref(self, master_id):
        ref = next((m for m in self.masters if m.id == master_id), None)
        if ref is None:
            raise SourceError(BAD_GLYPHS)
        return ref

    def _load_master(self, master_id):
        ref = self._ref(master_id)
        master = self._head.masters[master_id]
        try:
            direct = not needs_conversion(self._data, master)
            if direct:
                data = single_master_data(self._data, master_id, kerning_master_id(master))
                return GlyphsMaster(
                    build_gsfont(data), ref, self.family, converted=lambda: self.converted_ufo(master_id)
                )
        except Exception:  # noqa: BLE001 - the conversion decides about the file
            pass
        from .ufo import UfoMaster  # ufoLib2 takes a while to import

        return UfoMaster(self.converted_ufo(master_id), ref, kind="glyphs", family=self.family)

    def converted_ufo(self, master_id):
        """The master converted to a ufoLib2 font by glyphsLib (from a copy of
        the source with that master's layers only), with the widths of the
        master's layers."""
        import ufoLib2  # only conversions need it

        self._ref(master_id)
        master = self._head.masters[master_id]
        try:
            data = single_master_data(
                self._data, master_id, kerning_master_id(master), all_layers=True
            )
            gsfont = build_gsfont(data)
            with _quiet("glyphsLib", "fontTools"):
                ufos = glyphsLib.to_ufos(
                    gsfont,
                    ufo_module=ufoLib2,
                    minimal=True,
                    generate_GDEF=False,
                    store_editor_state=False,
                )
        except Exception as exc:
            raise SourceError(BAD_GLYPHS) from exc
        # One UFO per master, in the order of the masters.
        ufo = {m.id: u for m, u in zip(gsfont.masters, ufos)}.get(master_id)
        if ufo is None:
            raise SourceError(BAD_GLYPHS)
        # The conversion zeroes the widths of combining marks, as an export
        # would; the editor works with the widths the designer drew.
        layer = ufo.layers.defaultLayer
        for glyph in gsfont.glyphs:
            if glyph.name not in layer:
                continue
            try:
                master_layer = glyph.layers[master_id]
            except (KeyError, IndexError):
                continue
            if master_layer is not None and master_layer.width is not None:
                if layer[glyph.name].width != master_layer.width:
                    layer[glyph.name].width = master_layer.width
        return ufo

    def editor_glyph_records(self):
        return editor_glyph_records(self.text)


# ---------------------------------------------------------------------------
# The editor's numbering of a Glyphs source's glyphs

PRIVATE_START = 0xE000
PREVIEW_START = 0xF0000
_HEX = re.compile(r"^[0-9A-Fa-f]{4,6}$")


_VALUE_PATTERNS = {}
# The characters that change the reading state of the glyph list.
_SYNTAX = re.compile(r'[\\"(){}]')


def _glyphs_value(text, key):
    if key not in text:  # a match needs the key itself; this is quicker to tell
        return ""
    pattern = _VALUE_PATTERNS.get(key)
    if pattern is None:
        pattern = _VALUE_PATTERNS[key] = re.compile(
            r"(?:^|[\r\n])[ \t]*" + re.escape(key) + r'[ \t]*=[ \t]*(?:"([^"]*)"|([^;\r\n]*))[ \t]*;'
        )
    match = pattern.search(text)
    if not match:
        return ""
    return (match.group(1) if match.group(1) is not None else match.group(2)).strip()


def glyph_block_texts(text):
    """The glyph dictionaries of the top-level glyphs list, each with braces."""
    start = text.find("glyphs =")
    if start < 0:
        return []
    i = text.find("(", start)
    if i < 0:
        return []
    blocks = []
    paren, brace, quoted, block_start = 1, 0, False, -1
    i += 1
    search = _SYNTAX.search
    while True:
        # Only these characters matter; the text between them is skipped.
        match = search(text, i)
        if match is None:
            break
        i = match.start()
        c = text[i]
        if quoted:
            if c == "\\":
                i += 2
                continue
            if c == '"':
                quoted = False
        elif c == '"':
            quoted = True
        elif c == "(":
            paren += 1
        elif c == ")":
            paren -= 1
            if paren == 0:
                break
        elif c == "{":
            if paren == 1 and brace == 0:
                block_start = i
            brace += 1
        elif c == "}":
            brace = max(0, brace - 1)
            if paren == 1 and brace == 0 and block_start >= 0:
                blocks.append(text[block_start : i + 1])
                block_start = -1
        i += 1
    return blocks


def first_unicode_text(value):
    """The first code point's text of a "unicode" value: the part before the
    first comma; a parenthesised list ("(73,105)", newer files) gives its
    first item, as "0049,0069" does."""
    text = value.strip()
    if text.startswith("("):
        text = re.sub(r"\)\s*$", "", text[1:])
    return text.split(",")[0].strip()


def _first_unicode_text(block):
    return first_unicode_text(_glyphs_value(block, "unicode"))


def _parse_unicode(value, radix):
    if re.fullmatch(r"[Uu]\+[0-9A-Fa-f]{4,6}", value):
        return int(value[2:], 16)
    if re.fullmatch(r"0[xX][0-9A-Fa-f]{2,6}", value):
        return int(value[2:], 16)
    if _HEX.fullmatch(value) and re.search(r"[A-Fa-f]", value):
        return int(value, 16)
    if value.isdigit() and value.isascii():
        return int(value, radix)
    return None


def editor_glyph_records(text):
    """[{name, productionName, codepoint, unicode, preview, left, right}] in
    file order: `codepoint` the glyph's character (its own, or a private one),
    `unicode` its real code point or None, `preview` its preview code point."""
    blocks = glyph_block_texts(text)
    values = [_first_unicode_text(b) for b in blocks]
    radix = 10
    for v in values:
        if v and _HEX.fullmatch(v) and (v.startswith("0") or re.search(r"[A-Fa-f]", v)):
            radix = 16
            break
    parsed = [_parse_unicode(v, radix) if v else None for v in values]
    used = {cp for cp in parsed if cp is not None}
    private = [PRIVATE_START]
    preview = [PREVIEW_START]

    def take(counter):
        while counter[0] in used:
            counter[0] += 1
        value = counter[0]
        counter[0] += 1
        return value

    records = []
    for block, value, cp in zip(blocks, values, parsed):
        name = _glyphs_value(block, "glyphname")
        uses_private = bool(name) and name != ".notdef" and ("." in name or not value)
        if uses_private:
            character = take(private)
        elif value and cp is not None and 0 <= cp <= 0x10FFFF:
            character = cp
        else:
            character = None
        preview_cp = take(preview) if name and name != ".notdef" else None
        if not name:
            continue
        records.append(
            {
                "name": name,
                "productionName": _glyphs_value(block, "production")
                or _glyphs_value(block, "productionName")
                or name,
                "codepoint": character,
                "unicode": cp if (cp is not None and not uses_private) else None,
                "preview": preview_cp,
                "left": _glyphs_value(block, "kernLeft") or _glyphs_value(block, "leftKerningGroup"),
                "right": _glyphs_value(block, "kernRight") or _glyphs_value(block, "rightKerningGroup"),
            }
        )
    return records
