"""The packaged adjusted-pairs list: counts, the fixed entries, its tokens
and the samples its three case views give in DejaVu Sans."""

import json
import os
import unittest

from fontTools.ttLib import TTFont

HERE = os.path.dirname(os.path.abspath(__file__))
LIST = os.path.join(HERE, "..", "..", "web", "assets", "adjusted-pairs.json")
DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def token_case(token):
    for ch in token:
        if ch.upper() != ch.lower():
            return "upper" if ch == ch.upper() else "lower"
    return "symbol"


def matches(entry, mode):
    left, right = token_case(entry["left"]), token_case(entry["right"])
    if mode == "upper-lower":
        return (left, right) in {("upper", "lower"), ("upper", "symbol"), ("symbol", "upper")}
    if mode == "lower-lower":
        return "upper" not in (left, right)
    return "lower" not in (left, right)


def view(entries, mode):
    seen, out = set(), []
    for e in entries:
        if e["left"] and e["right"] and matches(e, mode) and (e["left"], e["right"]) not in seen:
            seen.add((e["left"], e["right"]))
            out.append(e["left"] + e["right"])
    return out


class AdjustedPairsList(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(LIST, encoding="utf-8") as f:
            cls.text = f.read()
        cls.entries = json.loads(cls.text)
        cls.by_pair = {(e["left"], e["right"]): e for e in cls.entries}

    def test_counts_and_key_order(self):
        self.assertEqual(len(self.entries), 109)
        directions = [e["direction"] for e in self.entries]
        self.assertEqual(directions.count("decrease"), 93)
        self.assertEqual(directions.count("increase"), 16)
        self.assertEqual(len(self.by_pair), 109, "a pair is listed twice")
        for e in self.entries:
            self.assertEqual(list(e), ["direction", "left", "percent", "positiveKern", "right"])
            self.assertIsInstance(e["percent"], int)
            self.assertIsInstance(e["positiveKern"], bool)

    def test_single_characters_that_dejavu_sans_has(self):
        cmap = TTFont(DEJAVU).getBestCmap()
        for e in self.entries:
            for token in (e["left"], e["right"]):
                self.assertEqual(len(token), 1, token)
                self.assertIn(ord(token), cmap, token)

    def test_given_entries(self):
        increase = {("A", "V"): 8, ("V", "A"): 8, ("L", "Y"): 10, ("L", "V"): 12, ("L", "T"): 15}
        for pair in [("T", "."), (".", "T"), ("V", "."), (".", "V"), ("Y", "."), (".", "Y"), ("r", ".")]:
            increase[pair] = 20
        for quote in "'‛‘’":
            increase[("L", quote)] = 80
        got = {p: e["percent"] for p, e in self.by_pair.items() if e["direction"] == "increase"}
        self.assertEqual(got, increase)
        positive = {("f", c): 15 for c in "'!?)\\‘"}
        positive.update({("f", c): 10 for c in "*’‛"})
        got = {p: e["percent"] for p, e in self.by_pair.items() if e["positiveKern"]}
        self.assertEqual(got, positive)
        for p in positive:
            self.assertEqual(self.by_pair[p]["direction"], "decrease")
        for e in self.entries:
            if e["direction"] == "decrease" and not e["positiveKern"]:
                self.assertTrue(8 <= e["percent"] <= 60, e)
        self.assertEqual(self.by_pair[("‘", "A")]["percent"], 25)
        self.assertEqual(self.by_pair[("F", "A")]["percent"], 15)
        self.assertEqual(self.by_pair[("A", "O")]["percent"], 50)
        self.assertEqual(self.by_pair[("F", "a")]["direction"], "decrease")

    def test_three_views(self):
        upper_upper = view(self.entries, "upper-upper")
        upper_lower = view(self.entries, "upper-lower")
        lower_lower = view(self.entries, "lower-lower")
        self.assertEqual((len(upper_upper), len(upper_lower), len(lower_lower)), (54, 62, 11))
        for sample in ["‘A", "AV", "LT"]:
            self.assertIn(sample, upper_upper)
        for sample in ["‘A", "Fa", "T.", ".T"]:
            self.assertIn(sample, upper_lower)
        self.assertEqual(sorted(lower_lower),
                         sorted(["r.", "o."] + ["f" + c for c in "'!?)\\‘*’‛"]))


if __name__ == "__main__":
    unittest.main()
