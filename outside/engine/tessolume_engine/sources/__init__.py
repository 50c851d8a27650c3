"""One "font for a master" interface over every kind of font source.

Every operation of the engine (inspection, autokern, previews) reads fonts
through this package and never through a format library directly:

    source = open_source(path)          # kind detected from the file's bytes
    source.kind                         # "binary", "ufo" or "glyphs"
    source.masters                      # [MasterRef(id, name)], selectable ones
    font = source.master(master_id)     # MasterFont; "" or an unknown id gives
                                        # the default master (font.master_id
                                        # says which one was taken)
    font = open_master(path, master_id) # the two steps at once

A `MasterFont` is one master of a Glyphs source, the single master of a UFO,
or one instance of a compiled font (a named instance of a variable font).
It gives, all in font units:

    font.upm                  units per em (int)
    font.family               family name ("" when unknown)
    font.glyph_order          list of glyph names, in the source's order
    font.metrics              VerticalMetrics(ascender, descender, x_height,
                              cap_height, italic_angle); italic_angle in degrees,
                              negative for a right-leaning italic (OpenType sign)
    font.advance_widths       {glyph name: advance width}
    font.code_points          {glyph name: [code points]} (encoded glyphs only)
    font.cmap                 {code point: glyph name}
    font.left_groups          {glyph name: name of its left-side group}
    font.right_groups         {glyph name: name of its right-side group}
    font.kerning              {(left token, right token): value}
    font.draw(name, pen)      the outline on a fontTools segment pen, with every
                              component resolved (the pen sees no addComponent)
    font.draw_points(name, point_pen)
                              the same on a point pen (off-curve points kept as
                              the source has them)
    font.bounds(name)         (xMin, yMin, xMax, yMax) or None for an empty glyph;
                              TrueType outlines are bounded by all their points
                              (as the glyf table bounds them), others by curves
    font.own_outline(name)    the glyph's own contours as N x 2 numpy arrays, their
                              on-curve flags and its component names, unresolved
                              (outline_points and component_names: the same as
                              plain lists)
    font.glyph_set            a read-only mapping name -> glyph with `.width`,
                              `.draw(pen)` and `.drawPoints(point_pen)`, components
                              resolved; usable wherever fontTools wants a glyph set

Kerning tokens are glyph names or group tokens: "@MMK_L_" + g in the left
position names the right-side group g (the group of glyphs' right sides, a
UFO "public.kern1" group), "@MMK_R_" + g in the right position names the
left-side group g ("public.kern2").  A glyph pair of value 0 is kept where
the source lists one (it stops a class value); class pairs of 0 are not.
Helpers on every MasterFont:

    font.group_members(token)         glyph names of a group token
    font.pair_value(left, right)      the kerning of two glyph names after the
                                      usual precedence: glyph/glyph, glyph/group,
                                      group/glyph, group/group; 0 when unkerned
    font.left_token(name), font.right_token(name)
                                      the class token a glyph kerns with on that
                                      side of a pair, else its own name

Unencoded glyphs are shown through private-use code points:
`display_code_points(font)` gives every glyph (code point, encoded), the
private ones assigned in glyph order from U+E000 (then planes 15 and 16),
skipping the font's own code points; preview fonts of compiled fonts and
UFOs map glyphs to the same code points.  Glyphs sources number their glyphs
the editor's own way: `GlyphsSource.editor_glyph_records()`.

Sources are parsed once; a FontSource keeps its MasterFonts, so a worker may
keep a FontSource per font key and ask it for masters repeatedly.  Opening
fails with SourceError, whose text is one sentence for the user.
"""

from ._model import (
    LEFT_PREFIX,
    RIGHT_PREFIX,
    FontSource,
    MasterFont,
    MasterRef,
    SourceError,
    VerticalMetrics,
    assign_private_code_points,
    display_code_points,
)
from ._detect import detect_format, open_master, open_source

__all__ = [
    "LEFT_PREFIX",
    "RIGHT_PREFIX",
    "FontSource",
    "MasterFont",
    "MasterRef",
    "SourceError",
    "VerticalMetrics",
    "assign_private_code_points",
    "detect_format",
    "display_code_points",
    "open_master",
    "open_source",
]
