"""Preview fonts: the TrueType font in which the editor draws every glyph.

    run_preview(operation, arguments, cache)

writes the preview of one master (a Glyphs source), of a UFO, or of one
instance of a compiled font to the output path named in the arguments:

    preview-binary   input, output, selection (instance id)
    preview-ufo      input, output
    preview-glyphs   input, selection (master id), output

The preview holds every glyph of that master with its real advance width,
its outline as TrueType quadratics (components resolved), the master's
vertical metrics, and no kerning or substitution tables: the editor applies
those itself.  Its character map follows the editor's own numbering, so that
the character the editor gives a glyph shows exactly that glyph:

- Glyphs sources: each glyph's character (its own code point, or a private
  one from U+E000 for dotted and unencoded glyphs) and its preview character
  from U+F0000, both as the editor numbers them (`editor_glyph_records`);
- UFOs and compiled fonts: every code point that the inspection gives a
  glyph (its own ones, and the private one of an unencoded glyph).
"""

import io
import os
import tempfile

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.cu2quPen import Cu2QuPointPen
from fontTools.pens.ttGlyphPen import TTGlyphPointPen

from .provided import OperationError
from .sources import display_code_points

WRONG_ARGUMENTS = "The preview was asked for with the wrong arguments."
NOT_WRITTEN = "The preview font could not be written."

PREVIEW_FAMILY = "Tessolume Preview"
NOTDEF = ".notdef"
# Largest distance, in units of a 1000-unit em, between a cubic curve and the
# quadratic curves that stand for it.
MAX_CURVE_ERROR = 1.0
# Code points that a character map may hold: no surrogates.
_SURROGATES = range(0xD800, 0xE000)
MAX_CODE_POINT = 0x10FFFF
# 2024-01-01, in seconds since 1904 as the head table counts them.
FIXED_DATE = 3786825600


def preview_arguments(operation, arguments):
    """(input, output, selection) of one operation's argument list."""
    count = 2 if operation == "preview-ufo" else 3
    if operation not in ("preview-binary", "preview-ufo", "preview-glyphs") or len(arguments) != count:
        raise OperationError(WRONG_ARGUMENTS)
    if operation == "preview-binary":
        source, output, selection = arguments
    elif operation == "preview-ufo":
        (source, output), selection = arguments, ""
    else:
        source, selection, output = arguments
    return source, output, selection


def run_preview(operation, arguments, cache):
    source_path, output, selection = preview_arguments(operation, list(arguments))
    source = cache.source(source_path)
    font = source.master(selection or "")
    data = build_preview(font, preview_cmap(source, font), quadratic=is_quadratic(source))
    write_file(output, data)


# ---------------------------------------------------------------------------
# The character map


def preview_cmap(source, font):
    """{code point: glyph name} of the preview of `font`, a master of `source`."""
    cmap = {}

    def add(cp, name):
        if cp is None or cp < 0 or cp > MAX_CODE_POINT or cp in _SURROGATES:
            return
        cmap.setdefault(cp, name)

    if source.kind == "glyphs":
        for record in source.editor_glyph_records():
            name = record["name"]
            if name not in font.advance_widths:
                continue
            add(record["codepoint"], name)
            add(record["preview"], name)
        return cmap
    for cp, name in font.cmap.items():
        add(cp, name)
    for name, (cp, _) in display_code_points(font).items():
        add(cp, name)
    return cmap


def is_quadratic(source):
    """Whether the outlines are TrueType quadratics already (and so stay as
    they are, in their own direction)."""
    return source.kind == "binary" and "glyf" in source.font and "CFF " not in source.font


# ---------------------------------------------------------------------------
# The font


class _ContourFilter:
    """Passes closed and open contours of two or more points on to a point pen
    and drops the rest (empty contours, and the single points that older
    sources keep as anchors), which a TrueType glyph cannot hold."""

    def __init__(self, out):
        self.out = out
        self.points = None

    def beginPath(self, identifier=None, **kwargs):
        self.points = []

    def addPoint(self, pt, segmentType=None, smooth=False, name=None, identifier=None, **kwargs):
        if self.points is not None:
            self.points.append((pt, segmentType, smooth))

    def endPath(self):
        points, self.points = self.points, None
        if not points or len(points) < 2:
            return
        self.out.beginPath()
        for pt, segment_type, smooth in points:
            self.out.addPoint(pt, segment_type, smooth)
        self.out.endPath()

    def addComponent(self, baseGlyphName, transformation, identifier=None, **kwargs):
        # The master fonts resolve every component before drawing.
        raise AssertionError("unexpected component")


def tt_glyph(font, name, quadratic, max_error):
    pen = TTGlyphPointPen(None)
    target = pen if quadratic else Cu2QuPointPen(pen, max_error, reverse_direction=True)
    font.draw_points(name, _ContourFilter(target))
    return pen.glyph()


def _empty_glyph():
    return TTGlyphPointPen(None).glyph()


def _glyph_order(font):
    order = [NOTDEF]
    seen = {NOTDEF}
    for name in font.glyph_order:
        if name not in seen:
            seen.add(name)
            order.append(name)
    return order


def _post_keeps_names(order):
    return all(name.isascii() and name.isprintable() and 0 < len(name) < 64 for name in order)


def _shown_notdef(font, cmap, order):
    """A character can never show glyph 0, so a .notdef that the character
    map names is also drawn as a glyph of its own: its name in the preview."""
    if NOTDEF not in font.advance_widths or NOTDEF not in cmap.values():
        return None
    taken = set(order)
    name, n = NOTDEF + ".shown", 1
    while name in taken:
        n += 1
        name = "%s.shown%d" % (NOTDEF, n)
    return name


def build_preview(font, cmap, quadratic=False):
    """The compiled TrueType preview of a MasterFont with that character map."""
    upm = int(font.upm)
    order = _glyph_order(font)
    drawn = {name: name for name in order}  # preview glyph -> glyph of the font
    shown = _shown_notdef(font, cmap, order)
    if shown:
        order.append(shown)
        drawn[shown] = NOTDEF
        cmap = {cp: shown if name == NOTDEF else name for cp, name in cmap.items()}
    max_error = MAX_CURVE_ERROR * upm / 1000.0
    glyphs = {}
    widths = {}
    for name in order:
        original = drawn[name]
        if original in font.advance_widths:
            glyphs[name] = tt_glyph(font, original, quadratic, max_error)
            widths[name] = otround(font.advance_widths[original])
        else:  # a source without .notdef gets an empty one
            glyphs[name] = _empty_glyph()
            widths[name] = otround(upm / 2)

    builder = FontBuilder(upm, isTTF=True)
    # A fixed date keeps the preview of one input the same bytes every time.
    builder.setupHead(unitsPerEm=upm, created=FIXED_DATE, modified=FIXED_DATE)
    builder.setupGlyphOrder(order)
    builder.setupCharacterMap({cp: name for cp, name in cmap.items() if name in glyphs},
                              allowFallback=True)
    builder.setupGlyf(glyphs)
    metrics = {}
    for name in order:
        glyph = glyphs[name]
        metrics[name] = (max(0, widths[name]), getattr(glyph, "xMin", 0) if glyph.numberOfContours else 0)
    builder.setupHorizontalMetrics(metrics)

    vertical = font.metrics
    ascender = otround(vertical.ascender)
    descender = otround(vertical.descender)
    builder.setupHorizontalHeader(ascent=ascender, descent=descender, lineGap=0)
    builder.setupNameTable({
        "familyName": PREVIEW_FAMILY,
        "styleName": "Regular",
        "psName": "TessolumePreview-Regular",
        "uniqueFontIdentifier": "Tessolume Preview",
    })
    builder.setupOS2(
        version=4,
        sTypoAscender=ascender,
        sTypoDescender=descender,
        sTypoLineGap=0,
        usWinAscent=max(0, ascender),
        usWinDescent=max(0, -descender),
        sxHeight=otround(vertical.x_height),
        sCapHeight=otround(vertical.cap_height),
        fsSelection=0x40 | 0x80,  # regular, use the typographic metrics
        achVendID="TSLM",
    )
    builder.setupPost(keepGlyphNames=_post_keeps_names(order), italicAngle=float(vertical.italic_angle))

    stream = io.BytesIO()
    builder.font.save(stream)
    return stream.getvalue()


def otround(value):
    value = float(value)
    return int(value + 0.5) if value >= 0 else -int(-value + 0.5)


def write_file(path, data):
    """Writes the whole preview beside its destination and renames it into
    place, so that a reader never finds half a font."""
    folder = os.path.dirname(os.path.abspath(path))
    try:
        handle, temporary = tempfile.mkstemp(prefix=".preview-", suffix=".tmp", dir=folder)
    except OSError as exc:
        raise OperationError(NOT_WRITTEN) from exc
    try:
        with os.fdopen(handle, "wb") as out:
            out.write(data)
        os.replace(temporary, path)
    except OSError as exc:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise OperationError(NOT_WRITTEN) from exc
