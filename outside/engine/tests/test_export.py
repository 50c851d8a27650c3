"""The export operation of the real engine executable on real fonts: every
kind of input written as a Glyphs source and as a zipped UFO, read back with
glyphsLib and ufoLib2; the kerning of masters the metadata does not name is
kept; a Glyphs source's text changes only where groups and kerning are
written; UFO outputs compile; prepared fonts use typo metrics; corrupt
glyphs are reported and, with permission, left out; source kerning of 0
survives an export in which nobody touched it."""

import difflib
import json
import os
import re
import tempfile
import unittest
import zipfile

import glyphsLib
import ufoLib2

from tests import derived
from tessolume_engine.sources import open_source

KARLA = derived.glyphs_source("Karla-Roman")
LEXEND = derived.glyphs_source("Lexend")
UNIT_TEST_SANS_3 = derived.glyphs_source("GlyphsUnitTestSans3")
INTER_BOLD = "wght=700,slnt=0"
MARKER = "TL_EXPORT_OMISSIONS:"


def quiet_glyphs_font(path):
    import logging

    logging.disable(logging.WARNING)
    try:
        return glyphsLib.GSFont(path)
    finally:
        logging.disable(logging.NOTSET)


def quiet_ufos(font):
    import logging

    logging.disable(logging.WARNING)
    try:
        return glyphsLib.to_ufos(font, ufo_module=ufoLib2, minimal=True, generate_GDEF=False)
    finally:
        logging.disable(logging.NOTSET)


def read_ufo_zip(path):
    """The ufoLib2 font of an exported zip, unpacked into a new folder."""
    folder = tempfile.mkdtemp(dir=derived.work_dir())
    with zipfile.ZipFile(path) as archive:
        archive.extractall(folder)
        roots = {name.split("/")[0] for name in archive.namelist()}
    (root,) = roots
    return ufoLib2.Font.open(os.path.join(folder, root))


def glyphs_kerning(font, master_id):
    """{(left, right): value} of one master of a glyphsLib font."""
    pairs = {}
    for left, rights in (font.kerning.get(master_id) or {}).items():
        for right, value in rights.items():
            pairs[(left, right)] = value
    return pairs


def ufo_kerning_as_tokens(ufo):
    pairs = {}
    for (left, right), value in ufo.kerning.items():
        left = "@MMK_L_" + left[len("public.kern1."):] if left.startswith("public.kern1.") else left
        right = "@MMK_R_" + right[len("public.kern2."):] if right.startswith("public.kern2.") else right
        pairs[(left, right)] = value
    return pairs


def as_list(pairs):
    return [{"left": l, "right": r, "value": v} for (l, r), v in pairs.items()]


def editor_list(pairs):
    """What the editor holds of a master's kerning: no pair of 0."""
    return {k: v for k, v in pairs.items() if v != 0}


def run_export(source, name, metadata, form, prepare="0", allow="0"):
    work = tempfile.mkdtemp(dir=derived.work_dir())
    metadata_path = os.path.join(work, "metadata.json")
    with open(metadata_path, "w", encoding="utf-8") as handle:
        json.dump(metadata, handle)
    output = os.path.join(work, "font.glyphs" if form == "glyphs" else "font.ufo.zip")
    done = derived.run_engine("export", source, name, metadata_path, form, output, prepare, allow)
    return done, output


class Input:
    """One input font, its masters' kerning as the source holds it, and the
    names of the two glyphs whose pair the designer edits."""

    def __init__(self, label, path, name, active_index=0, active_id=None, letters="AVO"):
        self.label, self.path, self.name = label, path, name
        source = open_source(path)
        self.kind = source.kind
        self.master_ids = [m.id for m in source.masters]
        self.active = active_id or self.master_ids[active_index]
        font = source.master(self.active)
        self.glyph_order = list(font.glyph_order)
        self.a_name, self.v_name, self.o_name = (font.cmap[ord(c)] for c in letters)
        if self.kind == "glyphs":
            gsfont = quiet_glyphs_font(path)
            self.kerning = {m: glyphs_kerning(gsfont, m) for m in self.master_ids}
        elif self.kind == "ufo":
            self.kerning = {self.active: ufo_kerning_as_tokens(source.master(self.active).ufo)}
        else:
            self.kerning = {self.active: dict(font.kerning)}

    def metadata(self):
        """Groups changed for A and O, the A/V pair and a new group pair
        edited on the active master, another master given a list of its own."""
        active = editor_list(self.kerning.get(self.active, {}))
        active[(self.a_name, self.v_name)] = -123
        active[("@MMK_L_exportRound", "@MMK_R_exportSlant")] = 37
        metadata = {
            "masterId": self.active,
            "glyphs": [
                {"name": self.a_name, "unicode": 65, "left": "exportSlant", "right": "exportSlantR"},
                {"name": self.o_name, "unicode": 79, "left": "exportRoundL", "right": "exportRound"},
            ],
            "kerningByMaster": {},
            "kerning": as_list(active),
        }
        self.expected_active = with_zeros(active, self.kerning.get(self.active, {}))
        self.other = None
        # A compiled font exports one instance.
        others = [m for m in self.master_ids if m != self.active] if self.kind == "glyphs" else []
        if others:
            self.other = others[0]
            given = {(self.o_name, self.a_name): 11}
            metadata["kerningByMaster"][self.other] = as_list(given)
            self.expected_other = with_zeros(given, self.kerning[self.other])
        self.untouched = others[1:]
        return metadata


def with_zeros(pairs, source_pairs):
    expected = dict(pairs)
    for key, value in source_pairs.items():
        if value == 0 and key not in expected:
            expected[key] = 0
    return expected


def inputs():
    return derived._once("export-inputs", lambda: [
        Input("Karla-Roman", KARLA, "Karla-Roman.glyphs", active_index=1),
        Input("GlyphsUnitTestSans3", UNIT_TEST_SANS_3, "GlyphsUnitTestSans3.glyphs", active_index=2, letters="Ana"),
        Input("Karla-Roman UFO", derived.ufo_zip("Karla-Roman"), "Karla-Roman.ufo.zip"),
        Input("DejaVu Sans", derived.STATIC_TTF, "DejaVuSans.ttf"),
        Input("Inter Bold", derived.VARIABLE_TTF, "Inter.var.ttf", active_id=INTER_BOLD),
    ])


def top_level_block(text, key):
    """(start, end) of a top-level `key = {...};` entry of a Glyphs text."""
    match = re.search(r"(?m)^%s = \{" % re.escape(key), text)
    depth, i = 0, match.end() - 1
    while True:
        c = text[i]
        if c == '"':
            i = text.index('"', i + 1)
        elif c == "{":
            depth += 1
        elif c == "}":
            depth -= 1
            if depth == 0:
                return match.start(), text.index("\n", i) + 1
        i += 1


def still_named(pairs, names, right_groups, left_groups):
    """The pairs whose glyphs and groups the written font has: a group the
    designer emptied takes its kerning with it."""

    def named(token):
        if token.startswith("@MMK_L_"):
            return token[7:] in right_groups
        if token.startswith("@MMK_R_"):
            return token[7:] in left_groups
        return token in names

    return {k: v for k, v in pairs.items() if named(k[0]) and named(k[1])}


GROUP_LINE = re.compile(r"^(kernLeft|kernRight|leftKerningGroup|rightKerningGroup) = .*;$")


class ExportTable(unittest.TestCase):
    """Each input, written in each format."""

    def test_groups_and_kerning_read_back(self):
        for item in inputs():
            for form in ("glyphs", "ufo"):
                prepare = "1" if form == "ufo" or item.kind != "glyphs" else "0"
                with self.subTest(input=item.label, format=form):
                    metadata = item.metadata()
                    done, output = run_export(item.path, item.name, metadata, form, prepare)
                    self.assertEqual(done.returncode, 0, done.stderr)
                    if form == "glyphs":
                        self.check_glyphs_output(item, output, prepare)
                    else:
                        self.check_ufo_output(item, output)

    def check_glyphs_output(self, item, output, prepare):
        font = quiet_glyphs_font(output)
        a, o = font.glyphs[item.a_name], font.glyphs[item.o_name]
        self.assertEqual((a.leftKerningGroup, a.rightKerningGroup), ("exportSlant", "exportSlantR"))
        self.assertEqual((o.leftKerningGroup, o.rightKerningGroup), ("exportRoundL", "exportRound"))
        if item.kind != "glyphs":
            (master,) = font.masters
            right_groups = {g.rightKerningGroup for g in font.glyphs if g.rightKerningGroup}
            left_groups = {g.leftKerningGroup for g in font.glyphs if g.leftKerningGroup}
            names = {g.name for g in font.glyphs}
            expected = still_named(item.expected_active, names, right_groups, left_groups)
            self.assertEqual(glyphs_kerning(font, master.id), expected)
            self.assertEqual(expected[(item.a_name, item.v_name)], -123)
            ufo = quiet_ufos(font)[0]
            self.assertIn(7, ufo.info.openTypeOS2Selection or [])
            return
        self.assertEqual(glyphs_kerning(font, item.active), item.expected_active)
        if item.other:
            self.assertEqual(glyphs_kerning(font, item.other), item.expected_other)
        for master_id in item.untouched:
            self.assertEqual(glyphs_kerning(font, master_id), item.kerning[master_id])
        self.assertGreater(len(item.untouched), 0)
        self.check_only_groups_and_kerning_changed(item.path, output)

    def check_only_groups_and_kerning_changed(self, source_path, output):
        with open(source_path, encoding="utf-8") as handle:
            before = handle.read()
        with open(output, encoding="utf-8") as handle:
            after = handle.read()
        key = "kerningLTR" if ".formatVersion = 3;" in before else "kerning"
        b_start, b_end = top_level_block(before, key)
        a_start, a_end = top_level_block(after, key)
        outside_before = (before[:b_start] + before[b_end:]).splitlines()
        outside_after = (after[:a_start] + after[a_end:]).splitlines()
        changed = [
            line[1:]
            for line in difflib.unified_diff(outside_before, outside_after, lineterm="", n=0)
            if line[:1] in "+-" and not line.startswith(("+++", "---"))
        ]
        self.assertTrue(changed)
        for line in changed:
            self.assertRegex(line, GROUP_LINE)

    def check_ufo_output(self, item, output):
        ufo = read_ufo_zip(output)
        groups = ufo.groups
        self.assertIn(item.a_name, groups["public.kern2.exportSlant"])
        self.assertIn(item.a_name, groups["public.kern1.exportSlantR"])
        self.assertIn(item.o_name, groups["public.kern1.exportRound"])
        for name, members in groups.items():
            if name.startswith("public.kern") and not name.endswith(("exportSlant", "exportSlantR")):
                self.assertNotIn(item.a_name, members, name)
        expected = still_named(
            item.expected_active,
            set(ufo.layers.defaultLayer.keys()),
            {g[len("public.kern1."):] for g in groups if g.startswith("public.kern1.")},
            {g[len("public.kern2."):] for g in groups if g.startswith("public.kern2.")},
        )
        self.assertEqual(ufo_kerning_as_tokens(ufo), expected)
        self.assertEqual(expected[(item.a_name, item.v_name)], -123)
        # The zip is one the engine reads back, and it compiles.
        inspected = json.loads(derived.run_engine("inspect-ufo", output).stdout)
        self.assertEqual(inspected["glyphCount"], len(item.glyph_order))
        import ufo2ft

        compiled = ufo2ft.compileTTF(ufo, removeOverlaps=False, useProductionNames=False)
        self.assertTrue(compiled["OS/2"].fsSelection & (1 << 7))


class PreparedGlyphsSource(unittest.TestCase):
    def test_typo_metrics_used_and_metrics_added_where_missing(self):
        """GlyphsUnitTestSans3 sets no vertical metrics parameters; Karla sets
        its own, which stay."""
        cases = [(UNIT_TEST_SANS_3, "Sans.glyphs", None), (KARLA, "Karla-Roman.glyphs", 1834)]
        for path, name, own_typo_ascender in cases:
            with self.subTest(font=name):
                done, output = run_export(path, name, {"masterId": ""}, "glyphs", prepare="1")
                self.assertEqual(done.returncode, 0, done.stderr)
                source = quiet_ufos(quiet_glyphs_font(path))
                written = quiet_ufos(quiet_glyphs_font(output))
                self.assertEqual(len(written), len(source))
                for before, after in zip(source, written):
                    info = after.info
                    self.assertIn(7, info.openTypeOS2Selection or [])
                    expected = own_typo_ascender if own_typo_ascender is not None else before.info.ascender
                    self.assertEqual(info.openTypeOS2TypoAscender, expected)
                    self.assertEqual(info.openTypeHheaAscender, expected)
                    self.assertGreaterEqual(info.openTypeOS2WinAscent, info.openTypeOS2TypoAscender)
                    self.assertGreaterEqual(info.openTypeOS2WinDescent, -info.openTypeOS2TypoDescender)
                    if own_typo_ascender is None:
                        gap = info.openTypeOS2TypoLineGap
                        self.assertEqual(gap + before.info.ascender - before.info.descender, 1200)
                    self.assertEqual(after.kerning, before.kerning)


class SourceZeros(unittest.TestCase):
    """Opened in the editor (which drops pairs of 0) and exported untouched,
    every master's kerning reads back equal to the source, zeros included."""

    def test_every_master_unchanged(self):
        for path, name in ((LEXEND, "Lexend.glyphs"), (KARLA, "Karla-Roman.glyphs")):
            with self.subTest(font=name):
                source = quiet_glyphs_font(path)
                kerning = {m.id: glyphs_kerning(source, m.id) for m in source.masters}
                zeros = sum(1 for pairs in kerning.values() for v in pairs.values() if v == 0)
                self.assertGreater(zeros, 0)
                active = source.masters[0].id
                metadata = {
                    "masterId": active,
                    "glyphs": [],
                    "kerningByMaster": {m: as_list(editor_list(p)) for m, p in kerning.items()},
                    "kerning": as_list(editor_list(kerning[active])),
                }
                done, output = run_export(path, name, metadata, "glyphs")
                self.assertEqual(done.returncode, 0, done.stderr)
                font = quiet_glyphs_font(output)
                for master in source.masters:
                    self.assertEqual(glyphs_kerning(font, master.id), kerning[master.id], master.name)


def broken_unit_test_sans():
    """GlyphsUnitTestSans3 whose "a" uses a glyph that does not exist in one
    of its layers ("adieresis" is made of "a")."""

    def make():
        with open(UNIT_TEST_SANS_3, encoding="utf-8") as handle:
            text = handle.read()
        start = text.index("glyphname = a;")
        layer = text.index("layerId =", text.index("layers = (", start))
        at = text.index("shapes = (\n", layer) + len("shapes = (\n")
        text = text[:at] + "{\nref = missingglyph;\n},\n" + text[at:]
        path = os.path.join(derived.work_dir(), "broken-unit-test-sans-3.glyphs")
        with open(path, "w", encoding="utf-8") as handle:
            handle.write(text)
        master_id = re.match(r'layerId = "([^"]+)"', text[layer:]).group(1)
        return path, master_id

    return derived._once("broken-sans-3", make)


class CorruptGlyphs(unittest.TestCase):
    def metadata(self):
        return {
            "masterId": broken_unit_test_sans()[1],
            "glyphs": [{"name": "a", "unicode": 97, "left": "a", "right": "a"}],
            "kerning": [
                {"left": "a", "right": "n", "value": -20},
                {"left": "adieresis", "right": "n", "value": -10},
                {"left": "n", "right": "n", "value": -3},
                {"left": "@MMK_L_a", "right": "@MMK_R_o", "value": -5},
            ],
        }

    def test_refused_without_permission(self):
        for form in ("glyphs", "ufo"):
            with self.subTest(format=form):
                done, output = run_export(broken_unit_test_sans()[0], "Sans.glyphs", self.metadata(), form)
                self.assertEqual(done.returncode, 1)
                lines = done.stderr.decode("utf-8").splitlines()
                marked = [l for l in lines if l.startswith(MARKER)]
                self.assertEqual(len(marked), 1, lines)
                report = json.loads(marked[0][len(MARKER):])
                self.assertEqual(report, {"corrupt": ["a"], "omitted": ["a", "adieresis"]})
                self.assertFalse(os.path.exists(output))

    def test_left_out_with_permission(self):
        for form in ("glyphs", "ufo"):
            with self.subTest(format=form):
                done, output = run_export(broken_unit_test_sans()[0], "Sans.glyphs", self.metadata(), form, allow="1")
                self.assertEqual(done.returncode, 0, done.stderr)
                if form == "glyphs":
                    font = quiet_glyphs_font(output)
                    names = {g.name for g in font.glyphs}
                    pairs = [k for m in font.masters for k in glyphs_kerning(font, m.id)]
                    groups = [(g.leftKerningGroup, g.rightKerningGroup) for g in font.glyphs]
                    self.assertTrue(groups)
                else:
                    ufo = read_ufo_zip(output)
                    names = set(ufo.layers.defaultLayer.keys())
                    pairs = list(ufo.kerning.keys())
                    for members in ufo.groups.values():
                        self.assertFalse({"a", "adieresis"} & set(members))
                self.assertIn("n", names)
                self.assertFalse({"a", "adieresis"} & names)
                self.assertTrue(pairs)
                for pair in pairs:
                    self.assertFalse({"a", "adieresis"} & set(pair), pair)


def broken_ufo_zip():
    """Karla-Roman's UFO whose "a" uses a missing glyph and whose "o" is no
    readable .glif at all."""

    def make():
        folder = tempfile.mkdtemp(dir=derived.work_dir())
        with zipfile.ZipFile(derived.ufo_zip("Karla-Roman")) as archive:
            archive.extractall(folder)
        glyphs = os.path.join(folder, "Karla-Roman.ufo", "glyphs")
        with open(os.path.join(glyphs, "a.glif"), encoding="utf-8") as handle:
            text = handle.read()
        with open(os.path.join(glyphs, "a.glif"), "w", encoding="utf-8") as handle:
            handle.write(text.replace("<outline>", '<outline>\n    <component base="missingglyph"/>', 1))
        with open(os.path.join(glyphs, "o.glif"), "w", encoding="utf-8") as handle:
            handle.write("<glyph name=")
        return derived.zip_folder(os.path.join(folder, "Karla-Roman.ufo"),
                                  os.path.join(folder, "broken.zip"), "Karla-Roman.ufo")

    return derived._once("broken-ufo", make)


class CorruptUfoGlyphs(unittest.TestCase):
    def test_reported_then_left_out(self):
        metadata = {"masterId": "", "kerning": [{"left": "a", "right": "v", "value": -9},
                                                 {"left": "oacute", "right": "v", "value": -8},
                                                 {"left": "v", "right": "v", "value": -7}]}
        done, _ = run_export(broken_ufo_zip(), "Karla-Roman.ufo.zip", metadata, "ufo")
        self.assertEqual(done.returncode, 1)
        (line,) = [l for l in done.stderr.decode().splitlines() if l.startswith(MARKER)]
        report = json.loads(line[len(MARKER):])
        self.assertEqual(sorted(report["corrupt"]), ["a", "o"])
        self.assertTrue({"a", "o", "aacute", "adieresis", "oacute", "odieresis"} <= set(report["omitted"]))
        self.assertNotIn("v", report["omitted"])
        omitted = set(report["omitted"])
        for form in ("ufo", "glyphs"):
            with self.subTest(format=form):
                done, output = run_export(broken_ufo_zip(), "Karla-Roman.ufo.zip", metadata, form, allow="1")
                self.assertEqual(done.returncode, 0, done.stderr)
                if form == "ufo":
                    ufo = read_ufo_zip(output)
                    names, pairs = set(ufo.layers.defaultLayer.keys()), dict(ufo.kerning)
                    members = {m for group in ufo.groups.values() for m in group}
                else:
                    font = quiet_glyphs_font(output)
                    names = {g.name for g in font.glyphs}
                    pairs = glyphs_kerning(font, font.masters[0].id)
                    members = set()
                    # The feature code still naming left-out glyphs goes over whole.
                    codes = [p.code for p in font.featurePrefixes] + [f.code for f in font.features]
                    self.assertTrue(any("ordfeminine" in code for code in codes))
                self.assertFalse(omitted & names)
                self.assertFalse(omitted & members)
                self.assertIn("v", names)
                self.assertEqual(pairs.get(("v", "v")), -7)
                self.assertFalse([k for k in pairs if omitted & set(k)])


class Refusals(unittest.TestCase):
    def test_sentences(self):
        work = tempfile.mkdtemp(dir=derived.work_dir())
        bad = os.path.join(work, "metadata.json")
        with open(bad, "w") as handle:
            handle.write("{")
        out = os.path.join(work, "font.glyphs")
        cases = [
            (("export", KARLA, "K.glyphs", bad, "glyphs", out, "0", "0"), "The export metadata could not be read."),
            (("export", KARLA, "K.glyphs", bad, "otf", out, "0", "0"), "Unsupported export format."),
            (("export", KARLA, "K.glyphs", bad, "glyphs", out, "0"), "The engine operation was called with the wrong arguments."),
        ]
        for args, sentence in cases:
            with self.subTest(args=args[4:]):
                done = derived.run_engine(*args)
                self.assertEqual(done.returncode, 1)
                self.assertEqual(done.stderr.decode().strip(), sentence)
                self.assertFalse(os.path.exists(out))


if __name__ == "__main__":
    unittest.main()
