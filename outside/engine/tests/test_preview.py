"""Preview fonts on real fonts: the character map follows the editor's
numbering, the advance widths and vertical metrics are the selected master's
or instance's, the outlines are TrueType quadratics whose bounding boxes match
the source's outlines, and no kerning or substitution table is left.  Also
the one-shot command line and the preview worker of the real executable."""

import io
import json
import os
import subprocess
import unittest

from fontTools.pens.boundsPen import BoundsPen
from fontTools.ttLib import TTFont

from tests import derived
from tests.editor_numbering import editor_numbering, glyph_blocks, glyphs_value
from tessolume_engine import preview
from tessolume_engine.cache import SourceCache
from tessolume_engine.inspect import inspect_font
from tessolume_engine.provided import OperationError

KARLA = derived.glyphs_source("Karla-Roman")
UNIT_TEST_SANS_3 = derived.glyphs_source("GlyphsUnitTestSans3")
TABLES = ["OS/2", "cmap", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "name", "post"]


# ---------------------------------------------------------------------------
# Fonts


def derived_glyphs3_source():
    """GlyphsUnitTestSans3 with an unencoded glyph (a copy of "n" without its
    Unicode value), "I" (a copy of "h") with the list "(73,105)", a ".notdef", "a.sc" sharing the code point of "a", and
    two glyphs on the first private and the first preview code point, which
    the numbering must step over."""

    def make():
        with open(UNIT_TEST_SANS_3, encoding="utf-8") as f:
            text = f.read()
        blocks = {glyphs_value(b, "glyphname"): b for b in glyph_blocks(text)}
        unencoded = blocks["n"].replace("glyphname = n;", "glyphname = nhook;").replace("unicode = 110;\n", "")
        notdef = blocks["h"].replace("glyphname = h;", "glyphname = .notdef;").replace("unicode = 104;\n", "")
        small_a = blocks["a.sc"].replace("glyphname = a.sc;", "glyphname = a.sc;\nunicode = 97;")
        text = text.replace(blocks["a.sc"], small_a)
        text = text.replace("unicode = 168;", "unicode = 57344;")  # dieresis on U+E000
        text = text.replace("unicode = 228;", "unicode = 983040;")  # adieresis on U+F0000
        # A list of code points, as newer files write them: the first counts.
        capital = blocks["h"].replace("glyphname = h;", "glyphname = I;").replace("unicode = 104;", "unicode = (73,105);")
        text = text.replace(blocks["n"], blocks["n"] + ",\n" + unencoded + ",\n" + notdef + ",\n" + capital)
        path = os.path.join(derived.work_dir(), "unit-test-sans-3-numbering.glyphs")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    return derived._once("glyphs3-numbering", make)


def made_preview(operation, path, selection=""):
    """The preview bytes of one operation, run in-process as the worker runs
    it (once per test run)."""
    return derived._once(("preview", operation, path, selection),
                         lambda: _make_preview(operation, path, selection))


def _make_preview(operation, path, selection):
    output = os.path.join(derived.work_dir(), "preview-%d.ttf" % len(os.listdir(derived.work_dir())))
    if operation == "preview-glyphs":
        arguments = [path, selection, output]
    elif operation == "preview-ufo":
        arguments = [path, output]
    else:
        arguments = [path, output, selection]
    preview.run_preview(operation, arguments, SourceCache())
    with open(output, "rb") as f:
        return f.read()


def opened(data):
    return TTFont(io.BytesIO(data))


def curve_bounds(glyph_set, name):
    pen = BoundsPen(glyph_set)
    glyph_set[name].draw(pen)
    return pen.bounds


class _PointBox:
    """The box of all points of the contours that hold more than one point
    (single points are hinting anchors, not outline)."""

    def __init__(self):
        self.points, self.box = [], None

    def beginPath(self, **kwargs):
        self.points = []

    def addPoint(self, pt, segmentType=None, smooth=False, name=None, **kwargs):
        self.points.append(pt)

    def endPath(self):
        if len(self.points) > 1:
            xs = [p[0] for p in self.points] + ([self.box[0], self.box[2]] if self.box else [])
            ys = [p[1] for p in self.points] + ([self.box[1], self.box[3]] if self.box else [])
            self.box = (min(xs), min(ys), max(xs), max(ys))

    def addComponent(self, base, transformation, **kwargs):
        raise AssertionError("components are drawn resolved")


def outline_points_box(glyph_set, name):
    from fontTools.pens.pointPen import SegmentToPointPen
    from fontTools.pens.recordingPen import DecomposingRecordingPen

    recording = DecomposingRecordingPen(glyph_set)
    glyph_set[name].draw(recording)
    box = _PointBox()
    recording.replay(SegmentToPointPen(box))
    return box.box


class GlyphsPreviewTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        import glyphsLib

        cls.source = derived_glyphs3_source()
        cls.gsfont = glyphsLib.GSFont(cls.source)
        cls.bold = cls.gsfont.masters[2]
        cls.default_font = opened(made_preview("preview-glyphs", cls.source, ""))
        cls.bold_font = opened(made_preview("preview-glyphs", cls.source, cls.bold.id))

    def test_the_cmap_is_the_editors_numbering(self):
        with open(self.source, encoding="utf-8") as f:
            expected = editor_numbering(f.read())
        cmap = self.default_font["cmap"].getBestCmap()
        self.assertEqual(expected, cmap)
        self.assertEqual("a", cmap[0x61], "a.sc takes a private character, not a's")
        named = {}
        for cp, name in cmap.items():
            named.setdefault(name, []).append(cp)
        self.assertNotIn(".notdef", named, "the .notdef has neither character")
        self.assertEqual("dieresis", cmap[0xE000])
        self.assertEqual("adieresis", cmap[0xF0000])
        self.assertEqual("I", cmap[0x49], "a list of code points gives its first")
        self.assertNotIn(0x69, cmap)
        self.assertEqual(2, len(named["nhook"]), "an unencoded glyph gets a private and a preview character")
        self.assertEqual(2, len(named["a.sc"]))
        self.assertEqual(self.default_font["cmap"].getBestCmap(), self.bold_font["cmap"].getBestCmap())

    def test_advance_widths_and_vertical_metrics_are_the_masters(self):
        for master, font in ((self.gsfont.masters[0], self.default_font), (self.bold, self.bold_font)):
            with self.subTest(master=master.name):
                widths = {g.name: g.layers[master.id].width for g in self.gsfont.glyphs}
                hmtx = font["hmtx"].metrics
                self.assertEqual(widths, {name: hmtx[name][0] for name in widths})
                self.assertEqual((master.ascender, master.descender), (font["hhea"].ascent, font["hhea"].descent))
                self.assertEqual((master.ascender, master.descender),
                                 (font["OS/2"].sTypoAscender, font["OS/2"].sTypoDescender))
        self.assertNotEqual(self.default_font["hmtx"]["n"], self.bold_font["hmtx"]["n"])

    def test_karla_follows_the_numbering_of_a_real_source(self):
        font = opened(made_preview("preview-glyphs", KARLA))
        with open(KARLA, encoding="utf-8") as f:
            self.assertEqual(editor_numbering(f.read()), font["cmap"].getBestCmap())


class OutlinesAndTablesTest(unittest.TestCase):
    """Every kind of source: the preview opens, holds only the tables of a
    plain TrueType font, its boxes are its own points' boxes, and its curves
    stay within the conversion's tolerance of the source's."""

    def check(self, data, reference_set, reference_bounds, tolerance, control=False):
        """`control`: the reference bounds a glyph by all its points (as a
        TrueType source does), else by its curves."""
        font = opened(data)
        self.assertEqual(TABLES, sorted(tag for tag in font.keys() if tag != "GlyphOrder"))
        glyf, hmtx = font["glyf"], font["hmtx"]
        preview_set = font.getGlyphSet()
        checked = 0
        for name in font.getGlyphOrder():
            glyph = glyf[name]
            self.assertFalse(glyph.isComposite(), name)
            if not glyph.numberOfContours:
                continue
            stored = (glyph.xMin, glyph.yMin, glyph.xMax, glyph.yMax)
            glyph.recalcBounds(glyf)
            self.assertEqual(stored, (glyph.xMin, glyph.yMin, glyph.xMax, glyph.yMax), name)
            self.assertEqual(glyph.xMin, hmtx[name][1], name)
            if name in reference_set:
                expected = reference_bounds(name)
                got = (glyph.xMin, glyph.yMin, glyph.xMax, glyph.yMax) if control else curve_bounds(preview_set, name)
                for a, b in zip(expected, got):
                    self.assertLessEqual(abs(a - b), tolerance, (name, expected, got))
                checked += 1
        self.assertGreater(checked, 5)
        return font

    def test_glyphs_and_ufo_sources(self):
        ufo = derived.master_ufo("GlyphsUnitTestSans", 0)

        def ufo_bounds(name):
            return ufo[name].getBounds(ufo)

        for operation, path in (("preview-glyphs", derived.glyphs_source("GlyphsUnitTestSans")),
                                ("preview-ufo", derived.ufo_zip("GlyphsUnitTestSans"))):
            with self.subTest(operation=operation):
                self.check(made_preview(operation, path), set(ufo.keys()), ufo_bounds, 2)

    def test_compiled_fonts(self):
        cases = [
            ("static TrueType", derived.STATIC_TTF, "", 0),
            ("CFF", derived.CFF_OTF, "", 2),
            ("variable instance", derived.VARIABLE_TTF, "wght=700,slnt=0", 1),
        ]
        for label, path, selection, tolerance in cases:
            with self.subTest(font=label):
                source = derived.ttfont(path)
                location = dict(item.split("=") for item in selection.split(",")) if selection else None
                glyph_set = source.getGlyphSet(location={k: float(v) for k, v in location.items()}) \
                    if location else source.getGlyphSet()
                data = made_preview("preview-binary", path, selection)

                quadratic = "glyf" in source

                def reference(name, glyph_set=glyph_set, quadratic=quadratic):
                    if quadratic:
                        return outline_points_box(glyph_set, name)
                    return curve_bounds(glyph_set, name)

                self.check(data, set(source.getGlyphOrder()), reference, tolerance, control=quadratic)

    def test_a_variable_instance_has_its_own_advance_widths(self):
        from fontTools.varLib.instancer import instantiateVariableFont

        source = derived.ttfont(derived.VARIABLE_TTF)
        bold = instantiateVariableFont(source, {"wght": 700, "slnt": 0})
        widths = {name: bold["hmtx"][name][0] for name in bold.getGlyphOrder()}
        preview_bold = opened(made_preview("preview-binary", derived.VARIABLE_TTF, "wght=700,slnt=0"))
        preview_thin = opened(made_preview("preview-binary", derived.VARIABLE_TTF, "wght=100,slnt=0"))
        self.assertEqual(widths, {name: preview_bold["hmtx"][name][0] for name in widths})
        differing = [n for n in widths if preview_thin["hmtx"][n][0] != preview_bold["hmtx"][n][0]]
        self.assertGreater(len(differing), 100)


class CompiledAndUfoNumberingTest(unittest.TestCase):
    def test_the_cmap_holds_every_inspection_code_point(self):
        for operation, path in (("preview-ufo", derived.ufo_zip("Karla-Roman")),
                                ("preview-binary", derived.CFF_OTF)):
            with self.subTest(operation=operation):
                inspection = inspect_font(path)
                expected = {}
                for record in inspection["glyphs"]:
                    for cp in [record["codepoint"]] + record["unicodes"]:
                        expected.setdefault(cp, record["name"])
                font = opened(made_preview(operation, path))
                cmap = font["cmap"].getBestCmap()
                # No character shows glyph 0: the .notdef's own character shows
                # a copy of it.
                notdef_cps = [cp for cp, name in expected.items() if name == ".notdef"]
                self.assertEqual(1, len(notdef_cps))
                copy = cmap[notdef_cps[0]]
                self.assertNotEqual(".notdef", copy)
                glyf = font["glyf"]
                self.assertEqual(glyf[".notdef"].getCoordinates(glyf)[0], glyf[copy].getCoordinates(glyf)[0])
                self.assertEqual(font["hmtx"][".notdef"], font["hmtx"][copy])
                shown = {cp: (".notdef" if cp == notdef_cps[0] else name) for cp, name in cmap.items()}
                self.assertEqual(expected, shown)
                self.assertTrue(any(not r["encoded"] for r in inspection["glyphs"]))


class ArgumentsTest(unittest.TestCase):
    def test_each_operation_takes_its_own_arguments(self):
        cases = [
            ("preview-binary", ["in", "out", "sel"], ("in", "out", "sel")),
            ("preview-binary", ["in", "out", ""], ("in", "out", "")),
            ("preview-ufo", ["in", "out"], ("in", "out", "")),
            ("preview-glyphs", ["in", "sel", "out"], ("in", "out", "sel")),
        ]
        for operation, arguments, expected in cases:
            self.assertEqual(expected, preview.preview_arguments(operation, arguments))
        for operation, arguments in (("preview-ufo", ["in", "out", "sel"]), ("preview-glyphs", ["in", "out"]),
                                     ("preview-other", ["in", "out"])):
            with self.assertRaises(OperationError):
                preview.preview_arguments(operation, arguments)


class ExecutableTest(unittest.TestCase):
    def test_one_shot_runs(self):
        output = os.path.join(derived.work_dir(), "one-shot.ttf")
        done = derived.run_engine("preview-binary", derived.CFF_OTF, output, "")
        self.assertEqual((0, b"", b""), (done.returncode, done.stdout, done.stderr))
        with open(output, "rb") as f:
            self.assertEqual(b"\x00\x01\x00\x00", f.read(4))
        for args, sentence in ((("preview-ufo", derived.CFF_OTF), "The engine operation was called with the wrong arguments."),
                               (("preview-glyphs", "/nonexistent.glyphs", "", output + "2"), "The font file could not be read.")):
            with self.subTest(args=args):
                done = derived.run_engine(*args)
                self.assertEqual(1, done.returncode)
                self.assertEqual(sentence + "\n", done.stderr.decode())
                self.assertFalse(os.path.exists(output + "2"))

    def test_the_preview_worker_writes_each_requested_font(self):
        process = subprocess.Popen([derived.ENGINE, "preview-server"], stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        outputs = [os.path.join(derived.work_dir(), "worker-%d.ttf" % i) for i in range(2)]
        requests = [
            {"id": "ufo", "operation": "preview-ufo", "arguments": [derived.ufo_zip("GlyphsUnitTestSans"), outputs[0]]},
            {"id": "glyphs", "operation": "preview-glyphs",
             "arguments": [derived.glyphs_source("GlyphsUnitTestSans"), "", outputs[1]]},
            {"id": "short", "operation": "preview-glyphs", "arguments": [outputs[1]]},
        ]
        try:
            for request in requests:
                process.stdin.write(json.dumps(request).encode() + b"\n")
            process.stdin.close()
            answers = [json.loads(line) for line in process.stdout.read().splitlines()]
            self.assertEqual(0, process.wait(timeout=120))
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
            process.stdout.close()
        self.assertEqual([{"id": "ufo", "ok": True}, {"id": "glyphs", "ok": True},
                          {"id": "short", "error": preview.WRONG_ARGUMENTS}], answers)
        for output in outputs:
            with open(output, "rb") as f:
                self.assertGreater(len(opened(f.read()).getGlyphOrder()), 5)


if __name__ == "__main__":
    unittest.main()
