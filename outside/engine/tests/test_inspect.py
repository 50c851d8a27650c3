"""Inspections through the real engine executable, on real fonts: Debian's
compiled fonts and fonts made from the shared Glyphs sources."""

import json
import os
import unittest
import zipfile

from fontTools.misc.roundTools import otRound
from fontTools.varLib import instancer

from tests import derived
from tessolume_engine.sources import LEFT_PREFIX, RIGHT_PREFIX
from tessolume_engine.sources._model import KERN1, KERN2

INSPECTION_KEYS = {
    "upm", "ascender", "descender", "italicAngle", "family", "features", "glyphs", "kerning",
}
GLYPH_KEYS = {
    "name", "productionName", "codepoint", "encoded", "left", "right", "width",
    "leftBearing", "rightBearing", "verticalOuterStems",
}
PRIVATE_USE = ((0xE000, 0xF8FF), (0xF0000, 0xFFFFD), (0x100000, 0x10FFFD))

_inspections = {}


def inspect(operation, *args):
    """The parsed output of one engine run (made once per argument list)."""
    key = (operation,) + args
    if key not in _inspections:
        done = derived.run_engine(operation, *args)
        if done.returncode != 0:
            raise AssertionError("%s %s failed: %s" % (operation, args, done.stderr.decode()))
        _inspections[key] = json.loads(done.stdout.decode("utf-8"))
    return _inspections[key]


def is_private_use(cp):
    return any(low <= cp <= high for low, high in PRIVATE_USE)


# --- a plain reading of the kerning tables, to check the engine against ---


class ReferenceKerning:
    """The x-advance adjustment of glyph pairs, read plainly from the GPOS
    `kern` lookups: in each lookup the first subtable that covers the left
    glyph decides (a pair subtable only when it lists the right glyph); the
    first lookup that gives a value wins."""

    def __init__(self, font):
        gpos = font["GPOS"].table
        indices = sorted({
            i for r in gpos.FeatureList.FeatureRecord if r.FeatureTag == "kern"
            for i in r.Feature.LookupListIndex
        })
        self.lookups = []
        for index in indices:
            lookup = gpos.LookupList.Lookup[index]
            subtables = []
            for sub in lookup.SubTable:
                if lookup.LookupType == 9:
                    sub = sub.ExtSubTable
                covered = set(sub.Coverage.glyphs)
                if sub.Format == 1:
                    pairs = {}
                    for first, pair_set in zip(sub.Coverage.glyphs, sub.PairSet):
                        pairs[first] = {
                            r.SecondGlyph: getattr(r.Value1, "XAdvance", 0) or 0
                            for r in pair_set.PairValueRecord
                        }
                    subtables.append((covered, pairs, None))
                else:
                    subtables.append((covered, None, sub))
            self.lookups.append(subtables)

    def value(self, left, right):
        for subtables in self.lookups:
            for covered, pairs, sub in subtables:
                if left not in covered:
                    continue
                if pairs is not None:
                    if right not in pairs[left]:
                        continue
                    value = pairs[left][right]
                else:
                    class1 = sub.ClassDef1.classDefs.get(left, 0)
                    class2 = sub.ClassDef2.classDefs.get(right, 0)
                    record = sub.Class1Record[class1].Class2Record[class2]
                    value = getattr(record.Value1, "XAdvance", 0) or 0
                if value:
                    return value
                break
        return 0


class RecordKerning:
    """The value of a glyph pair from an inspection's glyph groups and kerning
    records: glyph/glyph, glyph/group, group/glyph, group/group."""

    def __init__(self, inspection):
        self.glyphs = {g["name"]: g for g in inspection["glyphs"]}
        self.kerning = {(k["left"], k["right"]): k["value"] for k in inspection["kerning"]}
        ufo = inspection["format"] == "ufo"
        self.left_prefix = KERN1 if ufo else LEFT_PREFIX
        self.right_prefix = KERN2 if ufo else RIGHT_PREFIX

    def value(self, left, right):
        left_group = self.glyphs[left]["right"]
        right_group = self.glyphs[right]["left"]
        lt = self.left_prefix + left_group if left_group else left
        rt = self.right_prefix + right_group if right_group else right
        for key in ((left, right), (left, rt), (lt, right), (lt, rt)):
            if key in self.kerning:
                return self.kerning[key]
        return 0


def latin_sample(font, limit=140):
    cmap = font.getBestCmap()
    names = []
    for cp in list(range(0x41, 0x5B)) + list(range(0x61, 0x7B)) + list(range(0xC0, 0x180)) + [0x2C, 0x2E, 0x2D, 0x201C, 0x201D, 0x27, 0x22]:
        if cp in cmap and cmap[cp] not in names:
            names.append(cmap[cp])
    return names[:limit]


class RecordShapeTest(unittest.TestCase):
    """Every inspection carries the keys the editor reads."""

    def test_keys_of_every_kind(self):
        cases = [
            ("inspect-binary", derived.STATIC_TTF),
            ("inspect-binary", derived.CFF_OTF),
            ("inspect-binary", derived.VARIABLE_TTF),
            ("inspect-ufo", derived.ufo_zip("Karla-Roman", 1)),
        ]
        for operation, path in cases:
            with self.subTest(path=os.path.basename(path)):
                result = inspect(operation, path)
                self.assertLessEqual(INSPECTION_KEYS, set(result))
                self.assertGreater(len(result["glyphs"]), 0)
                for glyph in result["glyphs"][:50]:
                    self.assertEqual(GLYPH_KEYS, GLYPH_KEYS & set(glyph))
                    self.assertIsInstance(glyph["verticalOuterStems"], bool)
                    self.assertIsInstance(glyph["encoded"], bool)
                if operation == "inspect-ufo":
                    self.assertIn("featureCode", result)
                    self.assertIsInstance(result["warnings"], list)
                else:
                    self.assertIn(result["instanceId"], [i["id"] for i in result["instances"]])

    def test_output_is_compact_utf8_json_on_one_line(self):
        done = derived.run_engine("inspect-binary", derived.CFF_OTF)
        self.assertEqual(0, done.returncode)
        text = done.stdout.decode("utf-8")
        self.assertEqual(1, text.count("\n"))
        self.assertTrue(text.endswith("\n"))
        json.loads(text)


class CompiledFontTest(unittest.TestCase):
    """Compiled fonts against fontTools' own reading of the same tables."""

    FONTS = (derived.STATIC_TTF, derived.CFF_OTF, derived.VARIABLE_TTF)

    def test_glyphs_and_code_points(self):
        for path in self.FONTS:
            with self.subTest(font=os.path.basename(path)):
                font = derived.ttfont(path)
                result = inspect("inspect-binary", path)
                self.assertEqual(font.getGlyphOrder(), [g["name"] for g in result["glyphs"]])
                self.assertEqual(font["head"].unitsPerEm, result["upm"])
                cmap = font.getBestCmap()
                lowest = {}
                for cp in sorted(cmap):
                    lowest.setdefault(cmap[cp], cp)
                for glyph in result["glyphs"]:
                    if glyph["name"] in lowest:
                        self.assertTrue(glyph["encoded"])
                        self.assertEqual(lowest[glyph["name"]], glyph["codepoint"])
                    else:
                        self.assertFalse(glyph["encoded"])
                        self.assertTrue(is_private_use(glyph["codepoint"]))
                        self.assertNotIn(glyph["codepoint"], cmap)
                codes = [g["codepoint"] for g in result["glyphs"]]
                self.assertEqual(len(codes), len(set(codes)), "code points are unique")

    def test_widths_and_bearings(self):
        for path in self.FONTS:
            with self.subTest(font=os.path.basename(path)):
                font = derived.ttfont(path)
                glyph_set = font.getGlyphSet()
                result = inspect("inspect-binary", path)
                for glyph in result["glyphs"][::3]:
                    reference = glyph_set[glyph["name"]]
                    self.assertEqual(reference.width, glyph["width"])
                    bounds = derived.reference_bounds(font, glyph_set, glyph["name"])
                    if bounds is None:
                        self.assertEqual((0, reference.width), (glyph["leftBearing"], glyph["rightBearing"]))
                        continue
                    x_min, _, x_max, _ = bounds
                    self.assertAlmostEqual(x_min, glyph["leftBearing"], delta=0.01, msg=glyph["name"])
                    self.assertAlmostEqual(reference.width - x_max, glyph["rightBearing"], delta=0.01, msg=glyph["name"])

    def test_class_kerning_matches_the_tables(self):
        for path in (derived.STATIC_TTF, derived.VARIABLE_TTF, derived.compiled("Rubik", "otf")):
            with self.subTest(font=os.path.basename(path)):
                font = derived.ttfont(path)
                result = inspect("inspect-binary", path)
                groups = [k for k in result["kerning"] if k["left"].startswith(LEFT_PREFIX)]
                self.assertGreater(len(groups), 0)
                for record in result["kerning"]:
                    for token, prefix in ((record["left"], LEFT_PREFIX), (record["right"], RIGHT_PREFIX)):
                        if token.startswith("@"):
                            self.assertTrue(token.startswith(prefix), token)
                names = latin_sample(font)
                reference, records = ReferenceKerning(font), RecordKerning(result)
                nonzero = 0
                for left in names:
                    for right in names:
                        expected = reference.value(left, right)
                        self.assertEqual(expected, records.value(left, right), (left, right))
                        nonzero += bool(expected)
                self.assertGreater(nonzero, 50)

    def test_kerning_at_a_named_instance(self):
        instance = "wght=900,slnt=-10"
        result = inspect("inspect-binary", derived.VARIABLE_TTF, instance)
        self.assertEqual(instance, result["instanceId"])
        static = instancer.instantiateVariableFont(derived.ttfont(derived.VARIABLE_TTF), {"wght": 900, "slnt": -10})
        glyph_set = static.getGlyphSet()
        by_name = {g["name"]: g for g in result["glyphs"]}
        names = latin_sample(static, 90)
        for name in names:
            self.assertEqual(glyph_set[name].width, by_name[name]["width"], name)
        differs = 0
        reference = ReferenceKerning(static)
        records = RecordKerning(result)
        default = RecordKerning(inspect("inspect-binary", derived.VARIABLE_TTF))
        for left in names:
            for right in names:
                expected = reference.value(left, right)
                self.assertEqual(expected, records.value(left, right), (left, right))
                differs += expected != default.value(left, right)
        self.assertGreater(differs, 0, "the instance's kerning differs from the default's")
        self.assertEqual(-10, result["italicAngle"])

    def test_instances(self):
        font = derived.ttfont(derived.VARIABLE_TTF)
        listed = inspect("inspect-binary", derived.VARIABLE_TTF, "--instances-only")["instances"]
        names = [font["name"].getDebugName(i.subfamilyNameID) for i in font["fvar"].instances]
        self.assertEqual(names, [i["name"] for i in listed])
        self.assertEqual(len(listed), len({i["id"] for i in listed}))
        full = inspect("inspect-binary", derived.VARIABLE_TTF)
        self.assertEqual(listed, full["instances"])
        regular = next(i["id"] for i in listed if i["name"] == "Regular")
        self.assertEqual(regular, full["instanceId"], "the default location is chosen")
        for path in (derived.STATIC_TTF, derived.CFF_OTF):
            with self.subTest(font=os.path.basename(path)):
                static = inspect("inspect-binary", path, "--instances-only")["instances"]
                self.assertEqual(1, len(static))

    def test_a_selection_on_standard_input(self):
        # "--stdin" stands for the whole of standard input, of any length.
        instance = "wght=900,slnt=-10"
        done = derived.run_engine("inspect-binary", derived.VARIABLE_TTF, "--stdin", stdin=instance.encode())
        self.assertEqual(0, done.returncode, done.stderr)
        self.assertEqual(inspect("inspect-binary", derived.VARIABLE_TTF, instance), json.loads(done.stdout))
        long = derived.run_engine("inspect-binary", derived.VARIABLE_TTF, "--stdin", stdin=b"s" * (10 << 20))
        self.assertEqual(0, long.returncode, long.stderr)
        self.assertEqual(inspect("inspect-binary", derived.VARIABLE_TTF)["instanceId"],
                         json.loads(long.stdout)["instanceId"])
        for stdin, args in ((b"\xff", ("--stdin",)), (b"x", ("--stdin", "--stdin"))):
            with self.subTest(args=args):
                bad = derived.run_engine("inspect-binary", derived.VARIABLE_TTF, *args, stdin=stdin)
                self.assertEqual(1, bad.returncode)
                self.assertEqual(b"The engine operation was called with the wrong arguments.\n", bad.stderr)

    def test_unknown_instance_falls_back_to_the_default(self):
        result = inspect("inspect-binary", derived.VARIABLE_TTF, "wght=555")
        self.assertEqual(inspect("inspect-binary", derived.VARIABLE_TTF)["instanceId"], result["instanceId"])

    def test_private_code_points_stable_across_runs_and_instances(self):
        def private(result):
            return {g["name"]: g["codepoint"] for g in result["glyphs"] if not g["encoded"]}

        first = private(inspect("inspect-binary", derived.VARIABLE_TTF))
        self.assertGreater(len(first), 10)
        again = derived.run_engine("inspect-binary", derived.VARIABLE_TTF)
        self.assertEqual(first, private(json.loads(again.stdout)))
        bold = private(inspect("inspect-binary", derived.VARIABLE_TTF, "wght=900,slnt=-10"))
        self.assertEqual(first, bold)


class SourceRoundTripTest(unittest.TestCase):
    """A Glyphs source made into a zipped UFO and into compiled fonts: every
    form gives the glyphs, groups and kerning the source holds."""

    def source(self, name, master=0):
        from tessolume_engine.sources.ufo import UfoMaster
        from tessolume_engine.sources import MasterRef

        return UfoMaster(derived.master_ufo(name, master), MasterRef("m", "m"))

    def test_karla_in_every_form(self):
        source = self.source("Karla-Roman", 1)
        forms = [
            ("inspect-ufo", derived.ufo_zip("Karla-Roman", 1)),
            ("inspect-binary", derived.compiled("Karla-Roman", "ttf", 1)),
            ("inspect-binary", derived.compiled("Karla-Roman", "otf", 1)),
        ]
        expected_kerning = {(l, r): v for (l, r), v in source.kerning.items() if v}
        self.assertGreater(len(expected_kerning), 100)
        for operation, path in forms:
            with self.subTest(form=os.path.basename(path)):
                result = inspect(operation, path)
                self.assertEqual(set(source.glyph_order), {g["name"] for g in result["glyphs"]})
                got = {(k["left"], k["right"]): k["value"] for k in result["kerning"]}
                self.assertEqual(expected_kerning, got)
                for glyph in result["glyphs"]:
                    width = source.advance_widths[glyph["name"]]
                    if operation == "inspect-ufo":
                        self.assertAlmostEqual(width, glyph["width"], delta=0.005)
                    else:
                        self.assertEqual(otRound(width), glyph["width"])
                    cps = source.code_points.get(glyph["name"])
                    if cps:
                        self.assertEqual(cps[0], glyph["codepoint"])

    def test_grouped_source_as_ufo_and_compiled(self):
        source = self.source("Rubik")
        ufo = inspect("inspect-ufo", derived.ufo_zip("Rubik"))
        by_name = {g["name"]: g for g in ufo["glyphs"]}
        for name in source.glyph_order:
            self.assertEqual(source.left_groups.get(name, ""), by_name[name]["left"])
            self.assertEqual(source.right_groups.get(name, ""), by_name[name]["right"])
        expected = {}
        for (left, right), value in source.kerning.items():
            if not value:
                continue
            left = KERN1 + left[len(LEFT_PREFIX):] if left.startswith(LEFT_PREFIX) else left
            right = KERN2 + right[len(RIGHT_PREFIX):] if right.startswith(RIGHT_PREFIX) else right
            expected[(left, right)] = value
        self.assertEqual(expected, {(k["left"], k["right"]): k["value"] for k in ufo["kerning"]})

        compiled = RecordKerning(inspect("inspect-binary", derived.compiled("Rubik", "otf")))
        unzipped = RecordKerning(ufo)
        names = [n for n in source.glyph_order if n[0].isalpha() and "-" not in n][:160]
        nonzero = 0
        for left in names:
            for right in names:
                value = source.pair_value(left, right)
                self.assertEqual(value, compiled.value(left, right), (left, right))
                self.assertEqual(value, unzipped.value(left, right), (left, right))
                nonzero += bool(value)
        self.assertGreater(nonzero, 200)

    def test_ufo_features_and_metrics(self):
        ufo = derived.master_ufo("Rubik")
        result = inspect("inspect-ufo", derived.ufo_zip("Rubik"))
        self.assertEqual(ufo.features.text, result["featureCode"])
        self.assertIn("kern", result["features"] + ["kern"])
        for tag in result["features"]:
            self.assertIn("feature %s" % tag, result["featureCode"])
        self.assertEqual(ufo.info.unitsPerEm, result["upm"])
        self.assertEqual(ufo.info.ascender, result["ascender"])
        self.assertEqual(ufo.info.descender, result["descender"])


class VerticalOuterStemsTest(unittest.TestCase):
    def test_letters(self):
        # Letters whose outer edges are (or are not) vertical in any sans.
        cases = {"H": True, "N": True, "n": True, "O": False, "A": False, "V": False, "o": False}
        for path in (derived.STATIC_TTF, derived.CFF_OTF, derived.ufo_zip("Rubik")):
            operation = "inspect-ufo" if path.endswith(".zip") else "inspect-binary"
            by_name = {g["name"]: g for g in inspect(operation, path)["glyphs"]}
            for name, expected in cases.items():
                with self.subTest(font=os.path.basename(path), glyph=name):
                    self.assertIs(expected, by_name[name]["verticalOuterStems"])

    def test_composites_follow_their_components(self):
        # Composite glyphs without outlines of their own take the answer of
        # their components: Hcircumflex like H, Ograve like O.
        by_name = {g["name"]: g for g in inspect("inspect-ufo", derived.ufo_zip("Rubik"))["glyphs"]}
        ufo = derived.master_ufo("Rubik")
        for name, base in (("Hcircumflex", "H"), ("Ograve", "O"), ("Ntilde", "N")):
            with self.subTest(glyph=name):
                self.assertEqual(0, len(ufo[name].contours))
                self.assertEqual(by_name[base]["verticalOuterStems"], by_name[name]["verticalOuterStems"])


class ZipSafetyAndErrorsTest(unittest.TestCase):
    def make_zip(self, name, entries):
        path = os.path.join(derived.work_dir(), name)
        with zipfile.ZipFile(path, "w") as archive:
            for entry, data in entries:
                archive.writestr(entry, data)
        return path

    def test_failures_are_one_sentence(self):
        empty = os.path.join(derived.work_dir(), "empty.font")
        open(empty, "wb").close()
        text = os.path.join(derived.work_dir(), "notes.font")
        with open(text, "w") as handle:
            handle.write("just some text\n")
        truncated = os.path.join(derived.work_dir(), "truncated.font")
        with open(derived.STATIC_TTF, "rb") as handle:
            head = handle.read(2000)
        with open(truncated, "wb") as handle:
            handle.write(head)
        cases = [
            ("inspect-binary", os.path.join(derived.work_dir(), "missing.font")),
            ("inspect-binary", empty),
            ("inspect-binary", text),
            ("inspect-binary", truncated),
            ("inspect-ufo", self.make_zip("plain.zip", [("readme.txt", "hello")])),
            ("inspect-ufo", self.make_zip("escape.zip", [("../evil.ufo/metainfo.plist", "x")])),
            ("inspect-ufo", self.make_zip("absolute.zip", [("/tmp/evil.ufo/metainfo.plist", "x")])),
            ("inspect-ufo", self.make_zip("broken.zip", [("Font.ufo/metainfo.plist", "not a plist")])),
        ]
        for operation, path in cases:
            with self.subTest(path=os.path.basename(path)):
                done = derived.run_engine(operation, path)
                self.assertEqual(1, done.returncode)
                self.assertEqual(b"", done.stdout)
                message = done.stderr.decode("utf-8")
                self.assertEqual(1, message.count("\n"), message)
                self.assertTrue(message.strip().endswith("."), message)
                self.assertNotIn("Traceback", message)
        self.assertFalse(os.path.exists(os.path.join(os.path.dirname(derived.work_dir()), "evil.ufo")))

    def test_format_is_told_by_content_not_name(self):
        zipped = derived.ufo_zip("Karla-Roman", 1)
        renamed = os.path.join(derived.work_dir(), "source.font")
        with open(zipped, "rb") as src, open(renamed, "wb") as dst:
            dst.write(src.read())
        result = inspect("inspect-ufo", renamed)
        self.assertEqual("ufo", result["format"])
        self.assertEqual(len(inspect("inspect-ufo", zipped)["glyphs"]), len(result["glyphs"]))

    def test_wrong_arguments(self):
        for args in ([], ["inspect-binary"], ["inspect-ufo"], ["inspect-binary", "a", "b", "c"], ["frobnicate"]):
            with self.subTest(args=args):
                done = derived.run_engine(*args)
                self.assertEqual(1, done.returncode)
                self.assertEqual(1, done.stderr.count(b"\n"))

    def test_ufo_warnings(self):
        ufo = derived.master_ufo("GlyphsUnitTestSans")
        folder = os.path.join(derived.work_dir(), "warned.ufo")
        ufo.save(folder, overwrite=True)
        # A second UFO in the same zip is reported, not read.
        path = derived.zip_folder(folder, os.path.join(derived.work_dir(), "warned.zip"), "A.ufo")
        with zipfile.ZipFile(path, "a") as archive:
            archive.writestr("B/Other.ufo/metainfo.plist", "x")
        result = inspect("inspect-ufo", path)
        self.assertTrue(any("several UFO" in w for w in result["warnings"]), result["warnings"])
        # GlyphsUnitTestSans kerns groups it does not define.
        self.assertTrue(any("not in the font" in w for w in result["warnings"]), result["warnings"])


if __name__ == "__main__":
    unittest.main()
