"""The packaged test-word sets: names and order, lengths, forms, and that
the file is what tools/make_test_words.py writes."""

import json
import os
import string
import sys
import unicodedata
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
ASSET = os.path.join(ROOT, "web", "assets", "test-words.json")

LENGTHS = [
    ("Symetric Trios", 652), ("Diacritics", 7068), ("Dornevik's Minimal Kerning Pairs", 7509),
    ("Orvane Tessolume Kern List", 10390), ("Collision pairs", 2494), ("Total Kern Upercase", 1373),
    ("Total Kern Lowercase", 1373), ("Total Kern Upper/Lower", 2728), ("Total Kern Numbers", 561),
    ("Total Kern Punctuation Lower", 1603), ("Total Kern Punctuation Upper", 1477),
    ("Cyrillic Test", 6765), ("Greek Test", 7341), ("Hebrew Test", 2858), ("Arabic Test", 4054),
]
SLASH_SETS = ["Symetric Trios", "Diacritics", "Dornevik's Minimal Kerning Pairs", "Orvane Tessolume Kern List"]
SCRIPTS = {"Cyrillic Test": "CYRILLIC", "Greek Test": "GREEK", "Hebrew Test": "HEBREW", "Arabic Test": "ARABIC"}


def expected_total_kern(letters):
    lines = []
    for x in letters:
        pairs = [x + y if y < x else y + x for y in letters]
        lines.append("".join(pairs))
    j, y = letters.index(letters[9]), letters.index(letters[24])
    lines[j] = lines[j].replace(letters[16] + letters[9], "", 1)
    lines[y] = lines[y].replace(letters[24] + letters[23], "", 1)
    return "\n".join(lines)


class TestWordSets(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(ASSET, encoding="utf-8") as f:
            cls.text = f.read()
        cls.sets = json.loads(cls.text)

    def test_names_order_and_lengths(self):
        self.assertEqual(list(self.sets), [name for name, _ in LENGTHS])
        for name, length in LENGTHS:
            self.assertLessEqual(abs(len(self.sets[name]) - length), length / 10, name)

    def test_total_kern_lines(self):
        for name, letters in (("Total Kern Upercase", string.ascii_uppercase),
                              ("Total Kern Lowercase", string.ascii_lowercase)):
            text = self.sets[name]
            self.assertEqual(len(text), 1373, name)
            self.assertEqual(text, expected_total_kern(letters), name)
            lines = text.split("\n")
            self.assertEqual(len(lines), 26)
            upper = letters == string.ascii_uppercase
            self.assertTrue(lines[0].startswith("AABACA" if upper else "aabaca"))
            self.assertTrue(lines[3].startswith("DADBDCDDED" if upper else "dadbdcdded"))
            self.assertNotIn(letters[16] + letters[9], lines[9])
            self.assertNotIn(letters[24] + letters[23], lines[24])

    def test_slash_sets(self):
        for name in SLASH_SETS:
            for line in self.sets[name].split("\n"):
                if line:
                    self.assertTrue(line.startswith("/") and "//" not in line, (name, line))
        for name in SLASH_SETS + ["Total Kern Upper/Lower", "Total Kern Numbers"] + list(SCRIPTS):
            lines = [line for line in self.sets[name].split("\n") if line]
            self.assertEqual(len(lines), len(set(lines)), "%s repeats a line" % name)
        first = self.sets["Dornevik's Minimal Kerning Pairs"].split("\n")[0]
        spelled = "".join(" " if p == "space" else "'" if p == "quotesingle" else p for p in first.split("/")[1:])
        self.assertEqual(spelled, "Dornevik's Minimal Kerning Pairs")
        default = self.sets["Orvane Tessolume Kern List"]
        self.assertIn("\n\n", default, "blank lines between sections")
        self.assertTrue(default.startswith("/U/p/p/e/r/space/c/a/s/e\n"), "a heading first")
        self.assertIn("/H/H/A/V/A/H/H/space/H/H", self.sets["Symetric Trios"])
        self.assertIn("/Aacute/", self.sets["Diacritics"])

    def test_plain_sets(self):
        collision = self.sets["Collision pairs"]
        self.assertIn("hhffhh  hhfjhh", collision)
        self.assertNotIn("   ", collision)
        self.assertTrue(self.sets["Total Kern Upper/Lower"].startswith("Aa"))
        self.assertTrue(set(self.sets["Total Kern Numbers"]) <= set("0123456789 \n"))
        for name, case in (("Total Kern Punctuation Lower", str.islower), ("Total Kern Punctuation Upper", str.isupper)):
            text = self.sets[name]
            self.assertIn("/", text, name)
            letters = [c for c in text if c.isalpha()]
            self.assertTrue(letters and all(case(c) for c in letters), name)

    def test_script_sets_are_running_text_in_their_script(self):
        for name, script in SCRIPTS.items():
            text = self.sets[name]
            letters = [c for c in text if c.isalpha()]
            inside = [c for c in letters if unicodedata.name(c, "").startswith(script)]
            self.assertGreater(len(inside) / len(letters), 0.95, name)
            self.assertGreater(len(text.split()), 300 if len(text) > 4000 else 150, name)
            self.assertIn(". ", text, name)

    def test_file_is_the_generators_output(self):
        sys.path.insert(0, os.path.join(ROOT, "tools"))
        import make_test_words
        self.assertEqual(self.text, make_test_words.document())


if __name__ == "__main__":
    unittest.main()
