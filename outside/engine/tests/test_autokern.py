"""Autokern through the real engine, on real fonts: the result's shape for
every kind of font the editor sends, measuring, positive-only proposals,
the target, the collision guard, and one guard on the model's quality."""

import json
import os
import string
import subprocess
import tempfile
import unittest

import numpy as np
from fontTools.misc.transform import Transform
from fontTools.pens.basePen import BasePen
from fontTools.pens.pointInsidePen import PointInsidePen
from fontTools.pens.transformPen import TransformPen

from tests import derived
from tessolume_engine import autokern_features as features
from tessolume_engine.autokern import (ANCHOR, HEDGE, LEAST_SHOWN, OPEN_SHOWN, PERCENTILE, SHOWN, SHOWN_DEPTH, SMALLEST,
                                       STRENGTH, SURE, font_shift, opened, respond, run_autokern, shifted)
from tessolume_engine.autokern_model import TreeModel
from tessolume_engine.cache import SourceCache
from tessolume_engine.provided import OperationError
from tessolume_engine.sources import open_source

KARLA = derived.glyphs_source("Karla-Roman")
KARLA_REGULAR = "26C860F9-3A1D-441D-9B2D-5C5CFD026C88"
DEJAVU = derived.STATIC_TTF
DEJAVU_SERIF = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"
NOTO_SERIF = "/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf"
INTER = derived.VARIABLE_TTF

RESULT_KEYS = {"pairs", "target", "measureOnly"}
PAIR_KEYS = {"left", "right", "kern", "margin", "collisionGuarded", "collisionDebug"}
DEBUG_KEYS = {"proposed", "proposedMargin", "safety", "finalMargin", "reason"}

SAMPLE = ["To", "AV", "HH", "no", "LT", "Ty", "oo", "VA", "rv", "Pa"]


def pairs_of(texts, names=None, kern=0):
    names = names or {}
    return [{"left": names.get(t[0], t[0]), "right": names.get(t[1], t[1]), "kern": kern} for t in texts]


def one_shot(font_path, master, data):
    """The parsed output of one `autokern` run of the engine executable."""
    with tempfile.TemporaryDirectory(prefix="tessolume-autokern-test-") as folder:
        request = os.path.join(folder, "request.json")
        with open(request, "w") as handle:
            json.dump(data, handle)
        done = derived.run_engine("autokern", font_path, master, request)
    if done.returncode != 0:
        raise AssertionError("autokern failed: " + done.stderr.decode("utf-8", "replace"))
    return json.loads(done.stdout.decode("utf-8"))


def measure(font_path, master, left, right, kern=0, cache=None):
    data = {"target": 0, "positiveOnly": False, "measureOnly": True,
            "pairs": [{"left": left, "right": right, "kern": kern}]}
    return run_autokern(font_path, master, data, cache if cache is not None else SourceCache())["pairs"][0]


class _SamplingPen(BasePen):
    """Points along every segment of an outline, for overlap checks."""

    def __init__(self):
        super().__init__(None)
        self.points = []

    def _moveTo(self, pt):
        self.points.append(pt)
        self._last = pt

    def _lineTo(self, pt):
        (x0, y0), (x1, y1) = self._last, pt
        for t in np.linspace(0, 1, 12)[1:]:
            self.points.append((x0 + (x1 - x0) * t, y0 + (y1 - y0) * t))
        self._last = pt

    def _curveToOne(self, p1, p2, p3):
        p0 = self._last
        for t in np.linspace(0, 1, 16)[1:]:
            m = 1 - t
            self.points.append(tuple(m ** 3 * a + 3 * m * m * t * b + 3 * m * t * t * c + t ** 3 * d
                                     for a, b, c, d in zip(p0, p1, p2, p3)))
        self._last = p3

    def _closePath(self):
        pass


def outlines_overlap(font, left, right, kern):
    """True when a point of one glyph's outline lies inside the other glyph,
    with the right glyph placed at the left one's advance plus `kern`
    (fontTools' own point-in-outline test)."""
    offset = font.advance_widths[left] + kern
    right_points = _SamplingPen()
    font.draw(right, TransformPen(right_points, Transform(1, 0, 0, 1, offset, 0)))
    left_points = _SamplingPen()
    font.draw(left, left_points)

    def inside(glyph, shift, point):
        pen = PointInsidePen(None, (point[0] - shift, point[1]))
        font.draw(glyph, pen)
        return pen.getResult()

    if any(inside(left, 0, p) for p in right_points.points):
        return True
    return any(inside(right, offset, p) for p in left_points.points)


class ResultShapeTest(unittest.TestCase):
    """Every kind of font the editor sends gives the same result shape, with
    every requested pair once and in order."""

    def check_result(self, result, requested, measure_only=False):
        self.assertEqual(RESULT_KEYS, set(result) & RESULT_KEYS)
        self.assertIs(result["measureOnly"], measure_only)
        self.assertEqual([(p["left"], p["right"]) for p in result["pairs"]],
                         [(p["left"], p["right"]) for p in requested])
        for pair in result["pairs"]:
            self.assertEqual(PAIR_KEYS, set(pair))
            self.assertEqual(DEBUG_KEYS, set(pair["collisionDebug"]))
            self.assertIsInstance(pair["kern"], int)
            self.assertIsInstance(pair["collisionGuarded"], bool)
            self.assertIsInstance(pair["margin"], (int, float))

    def test_every_source_kind_through_the_engine(self):
        cases = [
            ("glyphs source", KARLA, KARLA_REGULAR),
            ("zipped UFO", derived.ufo_zip("Karla-Roman", 1), ""),
            ("TrueType made from the source", derived.compiled("Karla-Roman", "ttf", 1), ""),
            ("CFF made from the source", derived.compiled("Karla-Roman", "otf", 1), ""),
            ("Debian TrueType", DEJAVU, ""),
            ("variable font instance", INTER, "wght=700,slnt=0"),
        ]
        proposals = {}
        for label, path, master in cases:
            with self.subTest(label):
                font = open_source(path).master(master)
                names = {c: font.cmap[ord(c)] for c in set("".join(SAMPLE))}
                target = round(measure(path, master, names["H"], names["H"])["margin"])
                requested = pairs_of(SAMPLE, names)
                result = one_shot(path, master, {"target": target, "positiveOnly": False,
                                                 "measureOnly": False, "pairs": requested})
                self.check_result(result, requested)
                self.assertEqual(target, result["target"])
                kerns = {p["left"] + p["right"]: p["kern"] for p in result["pairs"]}
                self.assertEqual(0, kerns[names["H"] * 2])
                self.assertLess(kerns[names["T"] + names["o"]], 0)
                self.assertLess(kerns[names["A"] + names["V"]], 0)
                proposals[label] = [kerns[names[t[0]] + names[t[1]]] for t in SAMPLE]
        # The same master read from its source, its UFO and its compiled fonts
        # is the same font: the proposals agree within rounding of outlines.
        base = np.array(proposals["glyphs source"])
        for label in ("zipped UFO", "TrueType made from the source", "CFF made from the source"):
            self.assertLessEqual(np.abs(np.array(proposals[label]) - base).max(), 4, label)

    def test_worker_answers_like_a_one_shot_run(self):
        requested = pairs_of(SAMPLE)
        data = {"target": 190, "positiveOnly": False, "measureOnly": False, "pairs": requested}
        lines = "".join(json.dumps({"data": data, "fontKey": "f" * 64, "id": str(i), "master": "",
                                    "source": DEJAVU}) + "\n" for i in range(2))
        done = subprocess.run([derived.ENGINE, "autokern-server"], input=lines.encode(),
                              capture_output=True, timeout=120)
        answers = [json.loads(line) for line in done.stdout.decode().splitlines() if line.strip()]
        self.assertEqual(["0", "1"], [a["id"] for a in answers])
        expected = one_shot(DEJAVU, "", data)
        for answer in answers:
            self.assertIs(True, answer["ok"])
            self.assertEqual(expected, answer["result"])

    def test_unknown_and_empty_glyphs_come_back_unmeasured(self):
        requested = [{"left": "T", "right": "no-such-glyph", "kern": 12},
                     {"left": "space", "right": "o", "kern": -7},
                     {"left": "T", "right": "o", "kern": 0},
                     {"left": "T", "right": "o", "kern": 0}]
        result = run_autokern(DEJAVU, "", {"target": 190, "pairs": requested}, SourceCache())
        self.assertEqual(4, len(result["pairs"]))
        unknown, empty, first, again = result["pairs"]
        for pair, kern in ((unknown, 12), (empty, -7)):
            self.assertIsNone(pair["margin"])
            self.assertEqual(kern, pair["kern"])
            self.assertFalse(pair["collisionGuarded"])
        self.assertEqual(first, again)

    def test_refused_pair_data(self):
        for data in (["T", "o"], {"pairs": "To"}, {"pairs": [["T", "o"]]}):
            with self.subTest(data=data):
                with self.assertRaises(OperationError):
                    run_autokern(DEJAVU, "", data, SourceCache())


class MeasureTest(unittest.TestCase):
    """measureOnly answers the white area of the pairs as they are."""

    def test_measure_only_leaves_values_and_reports_the_white_area(self):
        cache = SourceCache()
        base = measure(DEJAVU, "", "H", "H", 0, cache)
        self.assertGreater(base["margin"], 0)
        self.assertEqual(0, base["kern"])
        for kern in (-60, 25, 140):
            with self.subTest(kern=kern):
                pair = measure(DEJAVU, "", "H", "H", kern, cache)
                self.assertEqual(kern, pair["kern"])
                self.assertFalse(pair["collisionGuarded"])
                self.assertAlmostEqual(base["margin"] + kern, pair["margin"], places=1)

    def test_straight_pairs_measure_alike_and_open_pairs_wider(self):
        cache = SourceCache()
        hh = measure(DEJAVU, "", "H", "H", 0, cache)["margin"]
        for pair in ("HI", "IH", "nH", "Hn"):
            with self.subTest(pair=pair):
                self.assertAlmostEqual(hh, measure(DEJAVU, "", pair[0], pair[1], 0, cache)["margin"], delta=hh * 0.08)
        for pair in ("To", "AV", "LT", "Yo"):
            with self.subTest(pair=pair):
                self.assertGreater(measure(DEJAVU, "", pair[0], pair[1], 0, cache)["margin"], hh * 1.3)


class ProposalTest(unittest.TestCase):
    """positiveOnly, the target, and the collision guard."""

    def run_pairs(self, texts, target, positive_only=False, path=DEJAVU, master=""):
        data = {"target": target, "positiveOnly": positive_only, "measureOnly": False,
                "pairs": pairs_of(texts)}
        result = run_autokern(path, master, data, self.cache)
        return {p["left"] + p["right"]: p for p in result["pairs"]}

    def setUp(self):
        self.cache = SourceCache()
        self.target = round(measure(DEJAVU, "", "H", "H", 0, self.cache)["margin"])

    def test_positive_only_proposes_no_negative_values(self):
        texts = ["To", "AV", "LT", "Yo", "HH", "rv", "oo", "Va"]
        free = self.run_pairs(texts, self.target)
        positive = self.run_pairs(texts, self.target, positive_only=True)
        self.assertTrue(any(p["kern"] < 0 for p in free.values()))
        for text in texts:
            with self.subTest(pair=text):
                self.assertGreaterEqual(positive[text]["kern"], 0)
                self.assertEqual(max(free[text]["kern"], 0), positive[text]["kern"])

    def test_the_target_moves_every_proposal(self):
        texts = ["To", "AV", "HH", "no", "Yo"]
        base = self.run_pairs(texts, self.target)
        for shift in (-20, 35):
            moved = self.run_pairs(texts, self.target + shift)
            for text in texts:
                with self.subTest(pair=text, shift=shift):
                    self.assertEqual(base[text]["kern"] + shift, moved[text]["kern"])

    def test_collision_guard_keeps_outlines_apart(self):
        font = open_source(DEJAVU).master("")
        texts = ["AV", "To", "LT", "VA", "Yo"]
        squeezed = self.run_pairs(texts, self.target - 600)
        for text in texts:
            with self.subTest(pair=text):
                pair = squeezed[text]
                debug = pair["collisionDebug"]
                self.assertTrue(pair["collisionGuarded"])
                self.assertIsInstance(debug["reason"], str)
                self.assertLess(debug["proposed"], pair["kern"])
                self.assertEqual(pair["margin"], debug["finalMargin"])
                self.assertLess(debug["proposedMargin"], debug["finalMargin"])
                # The unguarded proposal really overlaps; the answer does not.
                self.assertTrue(outlines_overlap(font, text[0], text[1], debug["proposed"]))
                self.assertFalse(outlines_overlap(font, text[0], text[1], pair["kern"]))
        relaxed = self.run_pairs(texts, self.target)
        for text in texts:
            with self.subTest(pair=text, target="reference"):
                self.assertFalse(relaxed[text]["collisionGuarded"])
                self.assertIsNone(relaxed[text]["collisionDebug"]["reason"])
                self.assertEqual(relaxed[text]["kern"], relaxed[text]["collisionDebug"]["proposed"])

    def test_guard_never_tightens_close_or_overlapping_drawings(self):
        font = open_source(DEJAVU).master("")
        # Pairs drawn closer than the safety gap (a K's arm near a T's bar,
        # a K's leg meeting an A's foot), and pairs drawn overlapping (an f's
        # hook over a T's bar): they stay as their designer drew them.
        close, overlapping = ["KT", "TV", "KY", "KA"], ["fT", "fV"]
        for text in overlapping:
            self.assertTrue(outlines_overlap(font, text[0], text[1], 0), text)
        for target in (self.target, self.target - 600):
            answers = self.run_pairs(close + overlapping, target)
            for text in close + overlapping:
                with self.subTest(pair=text, target=target):
                    pair = answers[text]
                    proposed = pair["collisionDebug"]["proposed"]
                    self.assertEqual(max(proposed, 0), pair["kern"])
                    self.assertIs(proposed < 0, pair["collisionGuarded"])
                    if target < self.target:
                        self.assertTrue(pair["collisionGuarded"])
                        self.assertEqual(0, pair["kern"])


class SerifTest(unittest.TestCase):
    """Serifs are read as part of a letter's body, not as near places."""

    def test_body_fills_thin_shallow_protrusions_only(self):
        stem = 60.0
        # (case, profile of a side: gap per band, nan without ink, bands that
        # the body must open to the stem's gap)
        cases = [
            ("serifs at both ends of a stem", [20, 20, 20] + [stem] * 20 + [20, 20], list(range(3)) + [23, 24]),
            ("a plain stem stays", [stem] * 25, []),
            ("a deep thin bar (an L's foot) stays", [stem - 300] * 2 + [stem] * 23, []),
            ("a tall shallow bowl stays", [stem - 40] * 12 + [stem] * 13, []),
        ]
        for label, profile, opened in cases:
            with self.subTest(label):
                gap = np.array([np.nan] * 5 + profile + [np.nan] * 5, dtype=float)
                body = features.body_profile(gap)
                self.assertTrue(np.array_equal(np.isnan(gap), np.isnan(body)))
                for band in range(len(profile)):
                    expected = stem if band in opened else profile[band]
                    self.assertAlmostEqual(expected, body[5 + band], msg="band %d" % band)

    def test_serif_font_leaves_straight_pairs_alone(self):
        cache = SourceCache()
        target = round(measure(DEJAVU_SERIF, "", "H", "H", 0, cache)["margin"])
        texts = ["HI", "IH", "nm", "ln", "HH", "hl", "To", "AV", "LT"]
        data = {"target": target, "positiveOnly": False, "measureOnly": False, "pairs": pairs_of(texts)}
        kerns = {p["left"] + p["right"]: p["kern"] for p in run_autokern(DEJAVU_SERIF, "", data, cache)["pairs"]}
        for text in texts[:6]:
            with self.subTest(pair=text):
                self.assertEqual(0, kerns[text])
        for text in texts[6:]:
            with self.subTest(pair=text):
                self.assertLess(kerns[text], -20)


class RestraintTest(unittest.TestCase):
    """The confidence trees, and how they temper proposals."""

    def test_trees_walk_to_their_leaves(self):
        # Two trees over the first two features: the first splits feature 0 at
        # 1.5 then feature 1 at 0; the second is a single leaf.
        data = {
            "features": list(features.FEATURE_NAMES), "baseline": 0.25, "depth": 2, "roots": [0, 5],
            "nodes": {"feature": [0, 1, -1, -1, -1, -1], "threshold": [1.5, 0.0, 0, 0, 0, 0],
                      "left": [1, 2, -1, -1, -1, -1], "right": [4, 3, -1, -1, -1, -1],
                      "value": [0, 0, -1.0, 2.0, 3.0, 0.5]},
        }
        model = TreeModel(data)
        cases = [((1.0, -1.0), 0.25 - 1.0 + 0.5), ((1.5, 0.0), 0.25 - 1.0 + 0.5),
                 ((1.0, 0.5), 0.25 + 2.0 + 0.5), ((2.0, -9.0), 0.25 + 3.0 + 0.5)]
        matrix = np.zeros((len(cases), len(features.FEATURE_NAMES)))
        for i, (point, _) in enumerate(cases):
            matrix[i, :2] = point
        scores = model.predict(matrix)
        for i, (point, expected) in enumerate(cases):
            with self.subTest(point=point):
                self.assertAlmostEqual(expected, scores[i])
        self.assertTrue(np.all((model.confidence(matrix) > 0) & (model.confidence(matrix) < 1)))
        wrong = dict(data, features=list(reversed(data["features"])))
        with self.assertRaises(ValueError):
            TreeModel(wrong)
        with self.assertRaises(ValueError):
            TreeModel(dict(data, depth=1))

    def test_letter_splits_go_by_sets_of_letters(self):
        # One tree splitting by the left glyph's letter: t or v go left (-1),
        # any other letter right (+1); a glyph that is no letter goes left.
        column = features.FEATURE_NAMES.index("leftletter")
        count = 3
        data = {
            "features": list(features.FEATURE_NAMES), "baseline": 0.0, "depth": 1, "roots": [0],
            "nodes": {"feature": [column, -1, -1], "threshold": [0.0] * count, "left": [1, -1, -1],
                      "right": [2, -1, -1], "value": [0.0, -1.0, 1.0], "categorical": [1, 0, 0],
                      "letters": [(1 << 19) | (1 << 21), 0, 0], "missingLeft": [1, 0, 0]},
        }
        model = TreeModel(data)
        letters = [19.0, 21.0, 0.0, 25.0, features.NOT_A_LETTER]
        matrix = np.zeros((len(letters), len(features.FEATURE_NAMES)))
        matrix[:, column] = letters
        np.testing.assert_allclose([-1.0, -1.0, 1.0, 1.0, -1.0], model.predict(matrix))

    def test_glyphs_are_told_as_letters_without_case_or_accents(self):
        from tessolume_engine.autokern import _letter_of

        cases = {"a": 0, "A": 0, "\u00c1": 0, "\u00e7": 2, "z": 25, "\u0150": 14,
                 "\u00df": features.NOT_A_LETTER, "1": features.NOT_A_LETTER,
                 ".": features.NOT_A_LETTER, "\u03b1": features.NOT_A_LETTER, "": features.NOT_A_LETTER}
        for text, expected in cases.items():
            with self.subTest(text=text):
                self.assertEqual(expected, _letter_of(text))

    def test_doubt_shrinks_a_proposal_and_then_shows_only_its_direction(self):
        column = features.FEATURE_NAMES.index
        rows = np.zeros((5, len(features.FEATURE_NAMES)))
        # a crowded pair, an open one, one twice as deep, one nearly at the
        # reference and a very deep one
        rows[:, column("optical")] = [-SHOWN_DEPTH, SHOWN_DEPTH, 2 * SHOWN_DEPTH, 10.0, 8 * SHOWN_DEPTH]
        sizes = np.full(5, 40.0)
        halfway = SURE * 0.5 ** (1 / HEDGE)   # keeps half of the size
        self.assertGreater(halfway, SHOWN)
        self.assertLess(40.0 * (SHOWN / SURE) ** HEDGE, SMALLEST)
        self.assertLess(LEAST_SHOWN, SHOWN / 4 - 0.01)
        cases = [  # confidence, expected proposals
            (1.0, [-40.0, 40.0, 40.0, SMALLEST, 40.0]),
            (SURE, [-40.0, 40.0, 40.0, SMALLEST, 40.0]),
            (halfway, [-20.0, 20.0, 20.0, SMALLEST, 20.0]),
            (SHOWN, [-SMALLEST, SMALLEST, SMALLEST, SMALLEST, SMALLEST]),   # doubted, direction shown
            (SHOWN - 0.01, [0.0, 0.0, SMALLEST, 0.0, SMALLEST]),            # only deeper differences shown
            (SHOWN / 4, [0.0, 0.0, SMALLEST, 0.0, SMALLEST]),               # twice as deep, a quarter as sure
            (SHOWN / 4 - 0.01, [0.0, 0.0, 0.0, 0.0, SMALLEST]),
            (LEAST_SHOWN, [0.0, 0.0, 0.0, 0.0, SMALLEST]),                  # however deep, never below
            (LEAST_SHOWN - 0.005, [0.0, 0.0, 0.0, 0.0, 0.0]),               # doubted wholly
        ]
        for confidence, expected in cases:
            with self.subTest(confidence=confidence):
                got = respond(rows, np.full(5, confidence), sizes)
                np.testing.assert_allclose(expected, got)
        # In a font whose units are coarser, the least shown value is the
        # least whole number of units that reaches SMALLEST.
        got = respond(rows, np.full(5, SHOWN), sizes, smallest=5.37)
        np.testing.assert_allclose([-5.37, 5.37, 5.37, 5.37, 5.37], got)

    def test_pairs_drawn_overlapping_are_opened_where_not_wholly_doubted(self):
        proposal = np.array([0.0, -5.0, 0.0, 0.0, 12.0])
        closest = np.array([-40.0, -1.0, 3.0, -40.0, -40.0])
        confidence = np.array([OPEN_SHOWN, 0.5, 0.5, OPEN_SHOWN - 0.01, 0.5])
        got = opened(proposal, closest, confidence)
        # opened by at least the least shown value; a pair that only
        # comes close, or is wholly doubted, or already opened, as proposed
        self.assertTrue(np.all(got[:2] >= SMALLEST), got)
        np.testing.assert_allclose(proposal[2:], got[2:])

    def test_font_shift_sets_the_percentile_at_the_anchor(self):
        rng = np.random.default_rng(1)
        confidence = 1.0 / (1.0 + np.exp(-rng.normal(-2.0, 1.5, 2704)))
        shift = font_shift(confidence)
        moved = shifted(confidence, shift / STRENGTH)
        self.assertAlmostEqual(ANCHOR, float(np.percentile(np.log(moved / (1 - moved)), PERCENTILE)), delta=0.15)
        # a font the trees are surer of is shifted further down, a doubted
        # one up; one with too few letters not at all
        self.assertAlmostEqual(STRENGTH, font_shift(shifted(confidence, -1.0)) - shift, delta=0.1)
        self.assertAlmostEqual(-STRENGTH, font_shift(shifted(confidence, 1.0)) - shift, delta=0.1)
        self.assertEqual(0.0, font_shift(confidence[:50]))

    def test_model_file_answers_sizes_and_confidences(self):
        from tessolume_engine.autokern_model import load_model

        rows = np.full((2, len(features.FEATURE_NAMES)), 0.0)
        model = load_model()
        sizes = model.size(rows)
        confidence = model.confidence(rows)
        self.assertTrue(np.all((sizes > 1) & (sizes < 400)), sizes)
        self.assertTrue(np.all((confidence > 0) & (confidence < 1)), confidence)
        self.assertEqual(len(rows), len(sizes))

    def test_shipped_trees_walked_in_bulk_as_node_by_node(self):
        # The bulk walk reads features as bins of the model's thresholds;
        # it must reach the leaves that following each pair's nodes reaches,
        # also for values exactly at a threshold and for glyphs that are no
        # letters, over several blocks walked on threads.
        from tessolume_engine import autokern_model
        from tessolume_engine.autokern import FontMeasure

        with open(autokern_model.MODEL_PATH, encoding="utf-8") as handle:
            data = json.load(handle)
        font = SourceCache().source(KARLA).master(KARLA_REGULAR)
        measure = FontMeasure(font)
        names = [font.cmap[ord(c)] for c in "AVTofy1.,"]
        rows = measure.rows_for(names)
        _, _, matrix = measure.pair_measures(np.repeat(rows, len(rows)), np.tile(rows, len(rows)))
        rng = np.random.default_rng(7)
        for name in ("restraint", "size"):
            tree = data[name]
            nodes = tree["nodes"]
            numeric = [i for i, f in enumerate(nodes["feature"]) if f >= 0 and not nodes["categorical"][i]]
            sample = np.repeat(matrix, 3, axis=0)
            for row in range(len(matrix), len(sample)):
                node = numeric[rng.integers(len(numeric))]
                sample[row, nodes["feature"][node]] = nodes["threshold"][node]
            sample = np.tile(sample, (30, 1))   # several blocks
            expected = np.array([self._follow(tree, row) for row in sample[:len(sample) // 30]])
            with self.subTest(trees=name):
                got = TreeModel(tree, data["features"]).predict(sample)
                np.testing.assert_allclose(np.tile(expected, 30), got, rtol=0, atol=1e-9)

    def test_blocks_proposed_on_threads_as_the_whole_request_at_once(self):
        # A request of several blocks, with glyphs that cannot be measured
        # between them: each block's proposals land on its own pairs.
        from tessolume_engine.autokern import FontMeasure, propose
        from tessolume_engine.autokern_model import load_model

        font = SourceCache().source(KARLA).master(KARLA_REGULAR)
        measure = FontMeasure(font)
        names = sorted(font.advance_widths)[:75] + ["no-such-glyph", "space"]
        rows = measure.rows_for(names)
        left, right = np.repeat(rows, len(rows)), np.tile(rows, len(rows))
        model = load_model()
        margins, closest, proposals = measure.pair_proposals(left, right, model, 5.0, -0.3)
        margins0, closest0, matrix = measure.pair_measures(left, right)
        measured = np.isfinite(margins0)
        self.assertGreater(len(left), 5000)
        self.assertTrue(0 < measured.sum() < len(left))
        np.testing.assert_array_equal(margins0, margins)
        np.testing.assert_array_equal(closest0, closest)
        expected = np.zeros(len(left))
        expected[measured] = propose(matrix[measured], closest0[measured], model, 5.0, -0.3)
        np.testing.assert_array_equal(expected, proposals)
        self.assertTrue(np.any(proposals != 0))

    @staticmethod
    def _follow(tree, row):
        nodes = tree["nodes"]
        score = tree["baseline"]
        for root in tree["roots"]:
            node = root
            while nodes["feature"][node] >= 0:
                value = row[nodes["feature"][node]]
                if nodes["categorical"][node]:
                    letter = int(round(value))
                    left = ((nodes["letters"][node] >> letter) & 1) if letter >= 0 else nodes["missingLeft"][node]
                else:
                    left = value <= nodes["threshold"][node]
                node = nodes["left"][node] if left else nodes["right"][node]
            score += nodes["value"][node]
        return score

    def test_soft_minimum_and_zones_of_gaps_without_ink(self):
        from tessolume_engine.autokern import _soft_minimum, _soft_minimum_finite

        gaps = np.array([[40.0, 12.0, np.inf, 80.0, 13.0], [np.inf] * 5, [7.0, np.inf, np.inf, np.inf, np.inf]])
        valid = np.isfinite(gaps)
        np.testing.assert_array_equal(_soft_minimum(np.where(valid, gaps, 0.0), valid),
                                      _soft_minimum_finite(gaps, valid.sum(axis=1)))
        runs = np.zeros((features.ZONES, 5), bool)
        runs[0, :2] = runs[1, 2:] = True          # two runs of heights
        runs[2, [0, 4]] = True                    # not one run
        expected = [[12.0, 13.0, 13.0] + [np.nan] * 3, [np.nan] * 6, [7.0, np.nan, 7.0] + [np.nan] * 3]
        got = features.pair_zone_features(gaps, gaps + 1.0, runs, 0.0, 1.0)
        np.testing.assert_array_equal(np.array(expected), got[:, :features.ZONES])
        np.testing.assert_array_equal(np.array(expected), got[:, features.ZONES:])


class QualityGuardTest(unittest.TestCase):
    """The proposals on one development font stay close to its designer's
    kerning (the benchmark measures the whole set; this guards a fall)."""

    # The benchmark's figures on this master are ratio 0.51, r 0.88, sign
    # 0.97 and false kerning 0.002; these bounds leave room for rounding but
    # not for a real fall.
    FLOORS = {"r": 0.83, "sign": 0.91}
    CEILINGS = {"ratio": 0.60, "false": 0.015}

    def test_karla_regular_against_its_designer(self):
        letters = string.ascii_uppercase + string.ascii_lowercase
        cache = SourceCache()
        font = cache.source(KARLA).master(KARLA_REGULAR)
        names = {c: font.cmap[ord(c)] for c in letters}
        target = round(measure(KARLA, KARLA_REGULAR, names["H"], names["H"], 0, cache)["margin"])
        requested = [{"left": names[a], "right": names[b], "kern": 0} for a in letters for b in letters]
        result = run_autokern(KARLA, KARLA_REGULAR, {"target": target, "pairs": requested}, cache)
        scale = 1000.0 / font.upm
        proposed = np.array([p["kern"] for p in result["pairs"]]) * scale
        designer = np.array([font.pair_value(p["left"], p["right"]) for p in requested]) * scale
        self.assertEqual(0, sum(p["margin"] is None for p in result["pairs"]))
        ratio = np.abs(proposed - designer).mean() / np.abs(designer).mean()
        r = np.corrcoef(proposed, designer)[0, 1]
        kerned = np.abs(designer) >= 20
        sign = np.mean((np.sign(proposed[kerned]) == np.sign(designer[kerned])) & (np.abs(proposed[kerned]) >= 5))
        false = np.mean(np.abs(proposed[designer == 0]) > 20)
        figures = {"ratio": ratio, "r": r, "sign": sign, "false": false}
        for name, floor in self.FLOORS.items():
            self.assertGreaterEqual(figures[name], floor, figures)
        for name, ceiling in self.CEILINGS.items():
            self.assertLessEqual(figures[name], ceiling, figures)


class ShapesTest(unittest.TestCase):
    """What designers of text families do and the shapes alone tell: a
    lowercase letter before a capital with an overhanging top is kerned
    closer on every master, and an f whose hook clashes with a capital's
    top is opened, not closed."""

    # Every master of every fixture family; each designer kerns these pairs
    # by 20 or more on every master.
    FAMILIES = ["Karla-Roman", "AtkinsonHyperlegible", "Rubik", "Lexend"]
    LOWER_BEFORE_CAPITAL = ["eT", "oT", "eY", "cY"]

    def test_lowercase_before_capital_keeps_its_direction_on_every_master(self):
        for family in self.FAMILIES:
            path = derived.glyphs_source(family)
            cache = SourceCache()
            for master in cache.source(path).masters:
                font = cache.source(path).master(master.id)
                names = {c: font.cmap[ord(c)] for c in "HTYceo"}
                target = round(measure(path, master.id, names["H"], names["H"], 0, cache)["margin"])
                result = run_autokern(path, master.id, {"target": target, "pairs": pairs_of(
                    self.LOWER_BEFORE_CAPITAL, names)}, cache)
                for text, pair in zip(self.LOWER_BEFORE_CAPITAL, result["pairs"]):
                    with self.subTest(family=family, master=font.master_name, pair=text):
                        self.assertLess(pair["kern"], 0, pair)

    def test_serif_f_before_a_capital_is_opened(self):
        cache = SourceCache()
        font = cache.source(NOTO_SERIF).master("")
        names = {c: font.cmap[ord(c)] for c in "HTVWYf"}
        target = round(measure(NOTO_SERIF, "", names["H"], names["H"], 0, cache)["margin"])
        result = run_autokern(NOTO_SERIF, "", {"target": target, "pairs": pairs_of(["fT", "fV", "fW", "fY"], names)}, cache)
        for pair in result["pairs"]:
            with self.subTest(pair=pair["right"]):
                # Drawn overlapping (the hook runs into the capital's top),
                # though the pair's white area is about that of H/H.
                self.assertGreater(pair["kern"], 0, pair)
                self.assertFalse(pair["collisionGuarded"])


if __name__ == "__main__":
    unittest.main()
