"""One master of a Glyphs source, built directly, is the master the full UFO
conversion of the source gives (with the designer's widths of the master's
layers), for Glyphs 2 and Glyphs 3 files."""

import copy
import logging
import os
import unittest

import glyphsLib
import ufoLib2
from fontTools.pens.recordingPen import RecordingPointPen
from glyphsLib.classes import GSLayer

from tests import derived
from tessolume_engine.sources import SourceError, open_source
from tessolume_engine.sources._glyphs_master import GlyphsMaster
from tessolume_engine.sources.glyphs import editor_glyph_records, glyph_block_texts
from tessolume_engine.sources.ufo import UfoMaster

# (source, format of the file): the fixtures and fixtures changed (DERIVED).
CASES = [
    ("GlyphsUnitTestSans", 2),
    ("GlyphsUnitTestSans-linked", 2),
    ("GlyphsUnitTestSans3", 3),
    ("GlyphsUnitTestSans3-linked", 3),
    ("Karla-Roman", 2),
    ("Karla-Roman-3", 3),
    ("AtkinsonHyperlegible", 2),
    ("Rubik", 2),
    ("Lexend", 2),
]

# name -> (fixture, change): "3" saves it again as Glyphs 3; "linked" makes
# the later masters take their metrics and kerning from the first master.
DERIVED = {
    "GlyphsUnitTestSans-linked": ("GlyphsUnitTestSans", "linked"),
    "GlyphsUnitTestSans3-linked": ("GlyphsUnitTestSans3", "linked"),
    "Karla-Roman-3": ("Karla-Roman", "3"),
}

_paths = {}
_conversions = {}


def _quiet_load(path):
    logging.disable(logging.WARNING)
    try:
        return glyphsLib.GSFont(path)
    finally:
        logging.disable(logging.NOTSET)


def source_path(name):
    """The fixture, or a fixture changed and saved again by glyphsLib."""
    if name not in _paths:
        if name not in DERIVED:
            _paths[name] = derived.glyphs_source(name)
            return _paths[name]
        base, change = DERIVED[name]
        font = _quiet_load(derived.glyphs_source(base))
        if change == "3":
            font.format_version = 3
        else:
            for master in font.masters[1:]:
                master.customParameters["Link Metrics With First Master"] = True
        path = os.path.join(derived.work_dir(), name + ".glyphs")
        font.save(path)
        _paths[name] = path
    return _paths[name]


def full_conversion(path):
    """(GSFont, {master id: ufoLib2 font}) of the whole source, converted at once."""
    if path not in _conversions:
        font = _quiet_load(path)
        logging.disable(logging.WARNING)
        try:
            ufos = glyphsLib.to_ufos(font, ufo_module=ufoLib2, minimal=True)
        finally:
            logging.disable(logging.NOTSET)
        _conversions[path] = (font, {m.id: u for m, u in zip(font.masters, ufos)})
    return _conversions[path]


def reference_master(path, ref):
    """The master from the full conversion and the widths the engine gives:
    the layers' own (the conversion zeroes combining marks)."""
    gsfont, ufos = full_conversion(path)
    master = UfoMaster(ufos[ref.id], ref, kind="glyphs", family=(gsfont.familyName or "").strip())
    widths = dict(master.advance_widths)
    for glyph in gsfont.glyphs:
        layer = glyph.layers[ref.id]
        if glyph.name in widths and layer is not None and layer.width is not None:
            widths[glyph.name] = layer.width
    return master, widths


def recorded(font, name):
    pen = RecordingPointPen()
    font.draw_points(name, pen)
    return pen.value


class DirectMasterTest(unittest.TestCase):
    def assert_same_master(self, font, reference, widths):
        self.assertEqual(reference.glyph_order, font.glyph_order)
        self.assertEqual(widths, font.advance_widths)
        self.assertEqual(font.glyph_order, list(font.advance_widths))
        self.assertEqual(reference.code_points, font.code_points)
        self.assertEqual(reference.left_groups, font.left_groups)
        self.assertEqual(reference.right_groups, font.right_groups)
        self.assertEqual(reference.kerning, font.kerning)
        self.assertEqual(list(reference.kerning), list(font.kerning))
        self.assertEqual(reference.warnings, font.warnings)
        self.assertEqual(reference.metrics, font.metrics)
        self.assertEqual((reference.upm, reference.family), (font.upm, font.family))
        for name in reference.glyph_order:
            self.assertEqual(reference.bounds(name), font.bounds(name), name)
        composites = [n for n in reference.glyph_order if reference.component_names(n)]
        for name in reference.glyph_order[::5] + composites[:40]:
            self.assertEqual(recorded(reference, name), recorded(font, name), name)
            self.assertEqual(reference.outline_points(name), font.outline_points(name), name)

    def test_every_master_matches_the_full_conversion(self):
        for name, file_format in CASES:
            path = source_path(name)
            source = open_source(path)
            self.assertEqual(file_format, source._head.format_version, name)
            gsfont, _ = full_conversion(path)
            self.assertEqual([m.id for m in gsfont.masters], [m.id for m in source.masters])
            self.assertEqual(
                [(m.name or "").strip() or "Master %d" % n for n, m in enumerate(gsfont.masters, 1)],
                [m.name for m in source.masters],
            )
            for ref in source.masters:
                with self.subTest(source=name, master=ref.name):
                    font = source.master(ref.id)
                    self.assertIsInstance(font, GlyphsMaster, "built without a conversion")
                    self.assertEqual(ref.id, font.master_id)
                    reference, widths = reference_master(path, ref)
                    self.assert_same_master(font, reference, widths)

    def test_linked_masters_take_the_first_masters_kerning(self):
        source = open_source(source_path("GlyphsUnitTestSans-linked"))
        first, second = (source.master(m.id) for m in source.masters[:2])
        own = open_source(source_path("GlyphsUnitTestSans")).master(source.masters[1].id)
        self.assertNotEqual(own.kerning, first.kerning)
        self.assertEqual(first.kerning, second.kerning)
        self.assertEqual(own.advance_widths, second.advance_widths, "the master's own widths")

    def test_combining_marks_keep_the_designers_widths(self):
        for name in ("Karla-Roman", "Karla-Roman-3"):
            with self.subTest(source=name):
                path = source_path(name)
                source = open_source(path)
                ref = source.masters[0]
                reference, widths = reference_master(path, ref)
                zeroed = [n for n in reference.glyph_order if reference.advance_widths[n] != widths[n]]
                self.assertGreater(len(zeroed), 3, "the conversion zeroes some marks")
                font = source.master(ref.id)
                for glyph in zeroed:
                    self.assertEqual(0, reference.advance_widths[glyph])
                    self.assertGreater(font.advance_widths[glyph], 0, glyph)

    def test_masters_in_any_order_and_after_a_conversion(self):
        path = source_path("Rubik")
        shared = open_source(path)
        first = shared.masters[0].id
        self.assertIs(shared.master(first), shared.master(first))
        # The UFO of a master is converted from the same parse.
        converted = shared.master(first).ufo
        self.assertIsNotNone(converted)
        for ref in reversed(shared.masters):
            with self.subTest(master=ref.name):
                font = shared.master(ref.id)
                fresh = open_source(path).master(ref.id)
                self.assertEqual(fresh.kerning, font.kerning)
                self.assertEqual(fresh.advance_widths, font.advance_widths)
                self.assertEqual(fresh.right_groups, font.right_groups)
                name = fresh.glyph_order[len(fresh.glyph_order) // 2]
                self.assertEqual(recorded(fresh, name), recorded(font, name))

    def test_production_names_come_from_the_conversion(self):
        for name in ("Karla-Roman", "GlyphsUnitTestSans3"):
            with self.subTest(source=name):
                path = source_path(name)
                source = open_source(path)
                ref = source.masters[-1]
                _, ufos = full_conversion(path)
                font = source.master(ref.id)
                expected = ufos[ref.id].lib.get("public.postscriptNames")
                self.assertEqual(expected, font.ufo.lib.get("public.postscriptNames"))
                self.assertEqual(ufos[ref.id].kerning, font.ufo.kerning)
                # The UFO carries the master's widths, as the master does.
                self.assertEqual(font.advance_widths, {g.name: g.width for g in font.ufo})


def _add_palette_layers(font):
    glyph = font.glyphs["A"]
    master = font.masters[0]
    for index in range(2):
        layer = GSLayer()
        layer.associatedMasterId = master.id
        layer.layerId = "COLOR-LAYER-%d" % index
        layer.name = "Color %d" % index
        if font.format_version > 2:
            layer.attributes["colorPalette"] = index
        layer.width = glyph.layers[master.id].width
        for path in glyph.layers[master.id].paths:
            layer.paths.append(copy.deepcopy(path))
        glyph.layers.append(layer)


def _reencode(font):
    font.masters[0].customParameters["Reencode Glyphs"] = ["A=E000", "B="]


def _duplicate_glyph(font):
    font.glyphs.append(copy.deepcopy(font.glyphs["A"]))


class ConvertedMasterTest(unittest.TestCase):
    """What the direct build leaves to the conversion of a single master."""

    def make(self, base, label, change):
        font = _quiet_load(derived.glyphs_source(base))
        change(font)
        path = os.path.join(derived.work_dir(), "%s-%s.glyphs" % (base, label))
        font.save(path)
        return path

    def test_conversion_cases(self):
        # (source, label, change, what the conversion makes of the first master)
        cases = [
            ("GlyphsUnitTestSans", "palette", _add_palette_layers, lambda f: "A.color1" in f.glyph_order),
            ("GlyphsUnitTestSans3", "palette", _add_palette_layers, lambda f: "A.color1" in f.glyph_order),
            ("GlyphsUnitTestSans", "reencode", _reencode,
             lambda f: f.cmap.get(0xE000) == "A" and "B" not in f.code_points),
            ("GlyphsUnitTestSans3", "reencode", _reencode,
             lambda f: f.cmap.get(0xE000) == "A" and "B" not in f.code_points),
        ]
        for base, label, change, expectation in cases:
            with self.subTest(source=base, change=label):
                path = self.make(base, label, change)
                source = open_source(path)
                ref = source.masters[0]
                font = source.master(ref.id)
                self.assertNotIsInstance(font, GlyphsMaster)
                self.assertTrue(expectation(font))
                reference, widths = reference_master(path, ref)
                self.assertEqual(reference.glyph_order, font.glyph_order)
                self.assertEqual(widths, font.advance_widths)
                self.assertEqual(reference.code_points, font.code_points)
                self.assertEqual(reference.kerning, font.kerning)
                # The other masters have none of it and are built directly.
                self.assertIsInstance(source.master(source.masters[1].id), GlyphsMaster)

    def test_duplicate_glyph_names_make_an_unreadable_source(self):
        for base in ("GlyphsUnitTestSans", "GlyphsUnitTestSans3"):
            with self.subTest(source=base):
                source = open_source(self.make(base, "duplicate", _duplicate_glyph))
                with self.assertRaises(SourceError):
                    source.master("")


class GlyphListTextTest(unittest.TestCase):
    """The editor's reading of the glyph list in the file's text."""

    def test_glyph_blocks(self):
        a = '{\nglyphname = a;\n}'
        cases = [
            ("two glyphs", 'glyphs = (\n%s,\n{\nglyphname = b;\n}\n);' % a, [a, "{\nglyphname = b;\n}"]),
            ("syntax inside a string", 'glyphs = (\n{\nnote = "} ) ( {";\n}\n);', ['{\nnote = "} ) ( {";\n}']),
            ("escaped quote", 'glyphs = (\n{\nnote = "a \\"}\\" b";\n}\n);', ['{\nnote = "a \\"}\\" b";\n}']),
            ("escaped backslash", 'glyphs = (\n{\nnote = "a\\\\";\n},\n%s\n);' % a, ['{\nnote = "a\\\\";\n}', a]),
            ("nested lists", 'glyphs = (\n{\nlayers = ({paths = ({nodes = ("1 2 LINE");});});\n}\n);',
             ['{\nlayers = ({paths = ({nodes = ("1 2 LINE");});});\n}']),
            ("the list ends", 'glyphs = (\n%s\n);\ninstances = ({name = x;});' % a, [a]),
            ("unclosed list", 'glyphs = (\n%s,\n{\nglyphname = b;' % a, [a]),
            ("no glyph list", 'instances = ({name = x;});', []),
        ]
        for label, text, expected in cases:
            with self.subTest(case=label):
                self.assertEqual(expected, glyph_block_texts(text))

    def test_glyph_values(self):
        text = (
            'glyphs = (\n{\nglyphname = "a.alt";\nproductionName = "uni0061.alt";\n'
            'leftKerningGroup = o;\nunicode = 0061;\n},\n'
            '{\nglyphname = b;\nkernLeft = "b";\nkernRight = n;\nproduction = "bee";\n},\n'
            '{\nglyphname = c;\nlayers = ({name = "unicode = 0063;";});\n}\n);'
        )
        records = editor_glyph_records(text)
        self.assertEqual(["a.alt", "b", "c"], [r["name"] for r in records])
        self.assertEqual(["uni0061.alt", "bee", "c"], [r["productionName"] for r in records])
        self.assertEqual([("o", ""), ("b", "n"), ("", "")], [(r["left"], r["right"]) for r in records])
        # A dotted name takes a private character; a value inside a string
        # is no value of the glyph.
        self.assertEqual([None, None, None], [r["unicode"] for r in records])
        self.assertEqual(0xE000, records[0]["codepoint"])


if __name__ == "__main__":
    unittest.main()
