"""The "font for a master" interface over every source kind, on real fonts."""

import os
import shutil
import unittest

import glyphsLib
from fontTools.pens.basePen import DecomposingPen
from fontTools.pens.boundsPen import BoundsPen
from fontTools.varLib import instancer
from fontTools.pens.recordingPen import RecordingPen

from tests import derived
from tessolume_engine.sources import (
    LEFT_PREFIX,
    RIGHT_PREFIX,
    SourceError,
    detect_format,
    display_code_points,
    open_source,
)
from tessolume_engine.sources.glyphs import PREVIEW_START, PRIVATE_START


class RecordingDecomposer(DecomposingPen, RecordingPen):
    """fontTools' own decomposition, for comparing outlines."""

    def __init__(self, glyph_set):
        DecomposingPen.__init__(self, glyph_set)
        RecordingPen.__init__(self)


def copy_as(path, name):
    target = os.path.join(derived.work_dir(), name)
    shutil.copyfile(path, target)
    return target


class DetectionTest(unittest.TestCase):
    def test_kind_comes_from_the_content(self):
        cases = [
            (derived.STATIC_TTF, "source.font", "binary"),
            (derived.CFF_OTF, "font.zip", "binary"),
            (derived.ufo_zip("Karla-Roman", 1), "font.ttf", "ufo"),
            (derived.glyphs_source("GlyphsUnitTestSans"), "font.otf", "glyphs"),
        ]
        for path, name, kind in cases:
            with self.subTest(name=name, kind=kind):
                self.assertEqual(kind, detect_format(copy_as(path, name)))

    def test_unknown_and_missing_files(self):
        text = os.path.join(derived.work_dir(), "notes.glyphs")
        with open(text, "w") as handle:
            handle.write("not a font\n")
        for path in (text, os.path.join(derived.work_dir(), "absent.ttf")):
            with self.subTest(path=os.path.basename(path)):
                with self.assertRaises(SourceError):
                    open_source(path)


class GlyphsSourceTest(unittest.TestCase):
    def test_masters_glyphs_groups_and_kerning(self):
        for name in ("Rubik", "GlyphsUnitTestSans3"):
            with self.subTest(source=name):
                reference = glyphsLib.GSFont(derived.glyphs_source(name))
                source = open_source(derived.glyphs_source(name))
                self.assertEqual([m.id for m in reference.masters], [m.id for m in source.masters])
                self.assertEqual(source.masters[0].id, source.master("").master_id)
                self.assertEqual(source.masters[0].id, source.master("no such master").master_id)
                for master in reference.masters:
                    font = source.master(master.id)
                    self.assertEqual([g.name for g in reference.glyphs], font.glyph_order)
                    expected = {
                        (left, right): value
                        for left, rights in reference.kerning.get(master.id, {}).items()
                        for right, value in rights.items()
                    }
                    self.assertEqual(expected, font.kerning)
                    for glyph in reference.glyphs:
                        self.assertEqual(glyph.leftKerningGroup or None, font.left_groups.get(glyph.name))
                        self.assertEqual(glyph.rightKerningGroup or None, font.right_groups.get(glyph.name))
                        layer = glyph.layers[master.id]
                        self.assertEqual(layer.width, font.advance_widths[glyph.name])

    def test_editor_numbering(self):
        for name in ("GlyphsUnitTestSans", "GlyphsUnitTestSans3", "Rubik"):
            with self.subTest(source=name):
                reference = glyphsLib.GSFont(derived.glyphs_source(name))
                records = open_source(derived.glyphs_source(name)).editor_glyph_records()
                self.assertEqual([g.name for g in reference.glyphs], [r["name"] for r in records])
                used = {int(g.unicode, 16) for g in reference.glyphs if g.unicode}
                previews = []
                for glyph, record in zip(reference.glyphs, records):
                    private = glyph.name != ".notdef" and ("." in glyph.name or not glyph.unicode)
                    if private:
                        self.assertIsNone(record["unicode"])
                        self.assertTrue(PRIVATE_START <= record["codepoint"] < 0xF900)
                        self.assertNotIn(record["codepoint"], used)
                    elif glyph.unicode:
                        self.assertEqual(int(glyph.unicode, 16), record["codepoint"])
                        self.assertEqual(record["codepoint"], record["unicode"])
                    if glyph.name != ".notdef":
                        previews.append(record["preview"])
                self.assertEqual(sorted(previews), previews)
                self.assertEqual(len(previews), len(set(previews)))
                self.assertEqual(PREVIEW_START, previews[0])
                privates = [r["codepoint"] for r in records if r["unicode"] is None and r["codepoint"]]
                self.assertEqual(sorted(privates), privates)


class OutlineTest(unittest.TestCase):
    """Outlines come with components resolved, and bounds are exact."""

    def test_components_resolved_like_fonttools(self):
        ufo = derived.master_ufo("Rubik")
        font = open_source(derived.glyphs_source("Rubik")).master("")
        composites = [g.name for g in ufo if g.components]
        self.assertGreater(len(composites), 50)
        for name in composites[:80]:
            ours = RecordingPen()
            font.draw(name, ours)
            self.assertNotIn("addComponent", [op for op, _ in ours.value])
            theirs = RecordingDecomposer(ufo)
            ufo[name].draw(theirs)
            self.assertEqual(len([op for op, _ in theirs.value if op == "closePath"]),
                             len([op for op, _ in ours.value if op == "closePath"]), name)

    def test_bounds(self):
        static_ttf = derived.ttfont(derived.STATIC_TTF)
        bold = instancer.instantiateVariableFont(derived.ttfont(derived.VARIABLE_TTF), {"wght": 700, "slnt": 0})
        cft = derived.ttfont(derived.CFF_OTF)
        cases = [
            ("Rubik glyphs", open_source(derived.glyphs_source("Rubik")).master(""), None, 0.01),
            ("DejaVu", open_source(derived.STATIC_TTF).master(""), static_ttf, 0.01),
            # The instancer rounds the instance's coordinates to whole units.
            ("Inter bold", open_source(derived.VARIABLE_TTF).master("wght=700,slnt=0"), bold, 0.5),
            ("Cantarell", open_source(derived.CFF_OTF).master(""), cft, 0.01),
        ]
        for label, font, reference, tolerance in cases:
            with self.subTest(font=label):
                glyph_set = reference.getGlyphSet() if reference is not None else font.glyph_set
                for name in font.glyph_order[::4]:
                    if reference is not None:
                        expected = derived.reference_bounds(reference, glyph_set, name)
                    else:
                        pen = BoundsPen(glyph_set)
                        glyph_set[name].draw(pen)
                        expected = pen.bounds
                    box = font.bounds(name)
                    if expected is None:
                        self.assertIsNone(box, name)
                        continue
                    for ours, theirs in zip(box, expected):
                        self.assertAlmostEqual(theirs, ours, delta=tolerance, msg=name)


class EncodingAndKerningTest(unittest.TestCase):
    def test_private_code_points(self):
        for path in (derived.STATIC_TTF, derived.ufo_zip("Rubik")):
            with self.subTest(font=os.path.basename(path)):
                font = open_source(path).master("")
                codes = display_code_points(font)
                self.assertEqual(set(font.glyph_order), set(codes))
                unencoded = [n for n in font.glyph_order if n not in font.code_points]
                private = [codes[n][0] for n in unencoded]
                self.assertEqual(sorted(private), private, "assigned in glyph order")
                self.assertTrue(all(0xE000 <= cp for cp in private))
                self.assertFalse(set(private) & set(font.cmap))
                self.assertEqual(len(codes), len({cp for cp, _ in codes.values()}))

    def test_pair_precedence(self):
        font = open_source(derived.glyphs_source("Rubik")).master("")
        exceptions = 0
        for (left, right), value in font.kerning.items():
            if left.startswith("@") or right.startswith("@"):
                continue
            self.assertEqual(value, font.pair_value(left, right))
            group_key = (font.left_token(left), font.right_token(right))
            if group_key in font.kerning and font.kerning[group_key] != value:
                exceptions += 1
        self.assertGreater(exceptions, 0, "the source has exceptions over class values")
        for (left, right), value in font.kerning.items():
            if left.startswith(LEFT_PREFIX) and right.startswith(RIGHT_PREFIX):
                members_left = font.group_members(left)
                members_right = font.group_members(right)
                for a in members_left[:3]:
                    for b in members_right[:3]:
                        if all(k not in font.kerning for k in ((a, b), (a, font.right_token(b)), (font.left_token(a), b))):
                            self.assertEqual(value, font.pair_value(a, b))


if __name__ == "__main__":
    unittest.main()
