"""The reference kerning group table of Generate Groups: its header, its
counts, its group names, the rows that show its grouping, that the table
inline in the editor runtime equals the asset, and that the asset is what
tools/make_autogroups.py writes from its source font."""

import json
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
ASSET = os.path.join(ROOT, "web", "assets", "autogroups-kerning-groups.json")
CORE = os.path.join(ROOT, "web", "assets", "vantorin", "coach-core.js")
sys.path.insert(0, os.path.join(ROOT, "tools"))

import make_autogroups  # noqa: E402

NAMES = (
    "A, AE, Alpha, B, Be-cy, C, De-cy, E, Epsilon, Eta, F, G, Ge-cy, H, Ie-cy, Ii-cy, J, K, Ka-cy, Kappa, L, N, O, "
    "O-cy, Omega, Omicron, P, R, S, Softsign-cy, T, Te-cy, U, U-cy, Upsilon, W, Y, Z, a, a.sc, ae.sc, alpha, b.sc, c, "
    "c.sc, colon, dagger, de-cy, e.sc, en-cy, epsilon, eta, f, f.sc, g, g.sc, gamma, ge-cy, germandbls.sc, "
    "guilsinglleft, guilsinglright, h.sc, hyphen, i, i-cy, ie-cy, iota, iotatonos, j, j.sc, k, k.sc, kappa, l, l.sc, "
    "n, n.sc, o, o-cy, o.sc, omega, omicron, p.sc, parenleft, parenleft.sc, parenright, parenright.sc, period, "
    "quoteleft, quoteright, quotesingle, r, r.sc, s, s.sc, sha-cy.loclBGR, softsign-cy, t, t.sc, te-cy, "
    "tse-cy.loclBGR, tshe-cy, u, u-cy, u.sc, upsilon, v, ve-cy, w, w.sc, y.sc, z, z.sc, ze-cy, zhe-cy"
).split(", ")

TELLING = {
    "A": ("A", "A"), "Aacute": ("A", "A"), "Abreve": ("A", "A"), "G": ("O", "G"), "L": ("H", "L"), "N": ("H", "N"),
    "h": ("l", "n"), "m": ("n", "n"), "alpha": ("omicron", "alpha"), "fi": ("f", "l"), "f_f": ("f", "f"),
    "Omega": ("", "Omega"), "Be-cy": ("Be-cy", ""), "germandbls.sc": ("h.sc", "germandbls.sc"),
}


def read_asset():
    with open(ASSET, encoding="utf-8") as f:
        return f.read()


class ReferenceTableTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.text = read_asset()
        cls.table = json.loads(cls.text)

    def test_header_and_counts(self):
        t = self.table
        self.assertEqual(list(t), ["format", "version", "source", "exportedAt", "assignments", "groupOrders", "unicodeNames"])
        self.assertEqual((t["format"], t["version"], t["source"], t["exportedAt"]),
                         ("Tessolume kerning groups", 1, "Velkora.glyphs", "2026-08-23T14:08:37.611Z"))
        rows = t["assignments"]
        self.assertEqual(len(rows), 729)
        self.assertEqual(sum(1 for r in rows.values() if not r["left"] or not r["right"]), 51)
        self.assertTrue(all(set(r) == {"left", "right"} and (r["left"] or r["right"]) for r in rows.values()))
        self.assertEqual(len(t["groupOrders"]), 87)
        self.assertEqual(len(t["unicodeNames"]), 959)
        self.assertTrue(self.text.endswith("}\n") and self.text.startswith('{\n  "format"'))

    def test_group_names(self):
        rows = self.table["assignments"].values()
        left = {r["left"] for r in rows if r["left"]}
        right = {r["right"] for r in rows if r["right"]}
        self.assertEqual(sorted(left | right), sorted(NAMES))
        self.assertEqual((len(NAMES), len(left), len(right)), (115, 73, 107))

    def test_telling_rows(self):
        rows = self.table["assignments"]
        for name, (left, right) in TELLING.items():
            self.assertEqual(rows.get(name), {"left": left, "right": right}, name)
        for name in ("M", "m.sc", "Em-cy", "Mu"):
            self.assertNotIn(name, rows)
        self.assertEqual(self.table["groupOrders"]["right:L"], ["L", "Lacute", "Lcommaaccent", "Lslash", "Lcaron", "Lgeminada"])
        names = self.table["unicodeNames"]
        self.assertEqual((names["34"], names["8491"], names["64257"]), ("quotedbl", "A", "fi"))
        for key, members in self.table["groupOrders"].items():
            side, group = key.split(":", 1)
            self.assertIn(side, ("left", "right"), key)
            self.assertTrue(all(rows.get(m, {}).get(side) == group for m in members), key)

    def test_the_inline_table_equals_the_asset(self):
        with open(CORE, encoding="utf-8") as f:
            lines = [line for line in f if line.startswith(make_autogroups.INLINE_PREFIX)]
        self.assertEqual(len(lines), 1)
        inline = lines[0][len(make_autogroups.INLINE_PREFIX):].rstrip("\n")
        self.assertTrue(inline.endswith(";"))
        self.assertEqual(json.loads(inline[:-1]), self.table)

    @unittest.skipUnless(os.path.exists(make_autogroups.SOURCE_FONT), "the source font is not installed")
    def test_the_asset_is_what_the_script_writes(self):
        built = make_autogroups.build(make_autogroups.SOURCE_FONT)
        self.assertEqual(json.dumps(built, ensure_ascii=False, indent=2) + "\n", self.text)


if __name__ == "__main__":
    unittest.main()
