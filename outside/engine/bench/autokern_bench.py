#!/usr/bin/python3
"""Autokern quality and speed against designers' kerning.

For every font (each master of a Glyphs source, one instance of a compiled
font) the benchmark takes the designer's kerning of all 2,704 pairs of A-Z
and a-z (pair and class kerning resolved per glyph pair, per 1000 units per
em), measures the H/H white area the way the editor does (one measureOnly
request), asks the engine for every pair at kern 0 with that target, and
prints per font and as a mean:

  ratio   mean absolute error / mean absolute error of proposing 0
  r       Pearson correlation of proposals and the designer's values
  sign    of pairs the designer kerned by 20 or more: share proposed with the
          same sign and at least 5
  false   of pairs the designer left at 0: share proposed above 20 in size
  lc/Cap  the sign agreement of lowercase-before-capital pairs alone
  null    pairs answered without a white area
  1-shot  pairs per second of one engine run on 5,000 pairs (process start,
          parsing and measuring included)
  warm    pairs per second of a worker that already has the font (5,000 pairs)

    /usr/bin/python3 outside/engine/bench/autokern_bench.py [--held-out] [--all]
        [--no-speed] [--font LABEL] [--worst N]

--held-out measures fonts that are not in the development set, --all both.
Last, for every family with two or more weights among the fonts measured,
it prints per weight the share of the designer's kerned pairs (5 or more)
that the engine proposed by 5 or more.
"""

import argparse
import json
import os
import string
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ENGINE_DIR = os.path.dirname(HERE)
ENGINE = os.path.join(ENGINE_DIR, "tessolume-engine")
REPO = os.path.dirname(os.path.dirname(ENGINE_DIR))
sys.path.insert(0, ENGINE_DIR)

import numpy as np  # noqa: E402

from tessolume_engine.autokern import run_autokern  # noqa: E402
from tessolume_engine.cache import SourceCache  # noqa: E402
from tessolume_engine.sources import open_source  # noqa: E402

FIXTURES = os.path.normpath(os.path.join(REPO, "..", "shared", "fixtures", "glyphs"))
if not os.path.isdir(FIXTURES):
    FIXTURES = "/work/shared/fixtures/glyphs"
DEBIAN_FONTS = "/usr/share/fonts/truetype"

LETTERS = string.ascii_uppercase + string.ascii_lowercase
LOWER_UPPER = np.array([[a.islower() and b.isupper() for b in LETTERS] for a in LETTERS]).ravel()
BATCH = 5000

# (label prefix, path, instance ids or None for every master)
DEVELOPMENT = [
    ("Karla-Roman", os.path.join(FIXTURES, "Karla-Roman.glyphs"), None),
    ("AtkinsonHyperlegible", os.path.join(FIXTURES, "AtkinsonHyperlegible.glyphs"), None),
    ("Rubik", os.path.join(FIXTURES, "Rubik.glyphs"), None),
    ("Lexend", os.path.join(FIXTURES, "Lexend.glyphs"), None),
    ("DejaVuSans", os.path.join(DEBIAN_FONTS, "dejavu/DejaVuSans.ttf"), [""]),
    ("NotoSans", os.path.join(DEBIAN_FONTS, "noto/NotoSans-Regular.ttf"), [""]),
]
HELD_OUT = [
    ("NotoSerif", os.path.join(DEBIAN_FONTS, "noto/NotoSerif-Regular.ttf"), [""]),
    ("NotoSerif-Italic", os.path.join(DEBIAN_FONTS, "noto/NotoSerif-Italic.ttf"), [""]),
    ("DejaVuSerif", os.path.join(DEBIAN_FONTS, "dejavu/DejaVuSerif.ttf"), [""]),
    ("NotoSans-Bold", os.path.join(DEBIAN_FONTS, "noto/NotoSans-Bold.ttf"), [""]),
    ("DejaVuSans-Bold", os.path.join(DEBIAN_FONTS, "dejavu/DejaVuSans-Bold.ttf"), [""]),
    ("Inter", os.path.join(DEBIAN_FONTS, "inter-vf/Inter-roman.var.ttf"), ["wght=400", "wght=700"]),
]


def letter_glyphs(font):
    names = {}
    for ch in LETTERS:
        name = font.cmap.get(ord(ch))
        if name is None and ch in font.advance_widths:
            name = ch
        if name is None:
            return None
        names[ch] = name
    return names


def designer_matrix(font, names):
    scale = 1000.0 / font.upm
    return np.array([[font.pair_value(names[a], names[b]) * scale for b in LETTERS] for a in LETTERS])


def metrics(proposed, designer):
    p = proposed.ravel()
    d = designer.ravel()
    mae0 = np.mean(np.abs(d))
    ratio = np.mean(np.abs(p - d)) / mae0 if mae0 > 0 else float("nan")
    r = float(np.corrcoef(p, d)[0, 1]) if p.std() > 0 and d.std() > 0 else 0.0
    big = np.abs(d) >= 20
    sign = float(np.mean((np.sign(p[big]) == np.sign(d[big])) & (np.abs(p[big]) >= 5))) if big.any() else float("nan")
    zero = d == 0
    false = float(np.mean(np.abs(p[zero]) > 20)) if zero.any() else float("nan")
    mixed = big & LOWER_UPPER
    lower_upper = (float(np.mean((np.sign(p[mixed]) == np.sign(d[mixed])) & (np.abs(p[mixed]) >= 5)))
                   if mixed.any() else float("nan"))
    return ratio, r, sign, false, lower_upper


def proposed_share(proposed, designer):
    """Of the pairs the designer kerned by 5 or more, the share proposed by 5 or more."""
    kerned = np.abs(designer.ravel()) >= 5
    return float(np.mean(np.abs(proposed.ravel()[kerned]) >= 5)) if kerned.any() else float("nan")


WEIGHTS = ("Thin", "ExtraLight", "Light", "Regular", "Medium", "SemiBold", "Bold", "ExtraBold", "Black")


def family_and_weight(label):
    """("Lexend Zetta", "Thin") of "Lexend Zetta Thin", ("NotoSans", "Bold") of "NotoSans-Bold"."""
    for separator in (" ", "-"):
        if separator in label:
            family, weight = label.rsplit(separator, 1)
            if weight in WEIGHTS:
                return family, weight
    return label, "Regular"


def print_weights(rows):
    families = {}
    for row in rows:
        family, weight = family_and_weight(row["label"])
        families.setdefault(family, []).append((WEIGHTS.index(weight), weight, row["share"]))
    print("\nWeights of one family: share of the designer's kerned pairs proposed")
    for family, weights in families.items():
        if len(weights) < 2:
            continue
        weights.sort()
        shares = [w[2] for w in weights]
        spread = max(shares) / min(shares) if min(shares) > 0 else float("inf")
        print("%-24s %s   (largest / smallest x%.2f)" % (
            family, "  ".join("%s %.3f" % (w[1], w[2]) for w in weights), spread))


def white_area(path, master, names, cache):
    pair = [{"left": names["H"], "right": names["H"], "kern": 0}]
    answer = run_autokern(path, master, {"target": 0, "positiveOnly": False, "measureOnly": True, "pairs": pair}, cache)
    margin = answer["pairs"][0]["margin"]
    if margin is None:
        raise SystemExit("Reference glyphs could not be measured")
    return round(margin)


def one_shot_rate(path, master, request):
    with tempfile.TemporaryDirectory(prefix="tessolume-bench-") as folder:
        request_path = os.path.join(folder, "request.json")
        with open(request_path, "w") as handle:
            json.dump(request, handle)
        start = time.perf_counter()
        done = subprocess.run([ENGINE, "autokern", path, master, request_path], capture_output=True)
        elapsed = time.perf_counter() - start
    if done.returncode != 0:
        raise SystemExit("engine failed: " + done.stderr.decode("utf-8", "replace").strip()[-400:])
    json.loads(done.stdout.decode("utf-8"))
    return len(request["pairs"]) / elapsed


def bench_font(label, path, master, font, cache, speed, worst):
    names = letter_glyphs(font)
    if names is None:
        return None
    designer = designer_matrix(font, names)
    target = white_area(path, master, names, cache)
    pairs = [{"left": names[a], "right": names[b], "kern": 0} for a in LETTERS for b in LETTERS]
    request = {"target": target, "positiveOnly": False, "measureOnly": False, "pairs": pairs}
    answer = run_autokern(path, master, request, cache)
    by_pair = {(p["left"], p["right"]): p for p in answer["pairs"]}
    scale = 1000.0 / font.upm
    proposed = np.array([[by_pair[(names[a], names[b])]["kern"] * scale for b in LETTERS] for a in LETTERS])
    nulls = sum(1 for p in answer["pairs"] if p["margin"] is None)
    row = dict(label=label, metrics=metrics(proposed, designer), nulls=nulls, target=target, upm=font.upm,
               share=proposed_share(proposed, designer))
    if speed:
        big = (pairs * (BATCH // len(pairs) + 1))[:BATCH]
        big_request = dict(request, pairs=big)
        start = time.perf_counter()
        run_autokern(path, master, big_request, cache)
        row["warm"] = BATCH / (time.perf_counter() - start)
        row["oneshot"] = one_shot_rate(path, master, big_request)
    if worst:
        err = np.abs(proposed - designer)
        order = np.argsort(-err.ravel())[:worst]
        row["worst"] = ["%s%s %+d/%+d" % (LETTERS[i // 52], LETTERS[i % 52], designer.ravel()[i], proposed.ravel()[i])
                        for i in order]
    return row


WHOLE_FONT = 250000
WHOLE_FONT_SCRIPT = r"""
import json, resource, sys, time
sys.path.insert(0, sys.argv[1])
from tessolume_engine import servers
from tessolume_engine.cache import SourceCache
path, master, count = sys.argv[2], sys.argv[3], int(sys.argv[4])
cache = SourceCache()
font = cache.source(path).master(master)
names = sorted(font.advance_widths)
side = int(count ** 0.5) + 1
names = (names * (side // max(len(names), 1) + 1))[:side]

def line(pairs, **data):
    return json.dumps({"id": "bench", "source": path, "master": master,
                       "data": dict(data, pairs=pairs)}).encode("utf-8") + b"\n"

# The worker's case: the font is parsed and its glyphs measured.
servers.answer_line(line([{"left": n, "right": n, "kern": 0} for n in names]), servers.handle_autokern,
                    servers.AUTOKERN_FAILED, cache)
request = line([{"left": a, "right": b, "kern": 0} for a in names for b in names][:count], target=80)
start = time.perf_counter()
answer = servers.answer_line(request, servers.handle_autokern, servers.AUTOKERN_FAILED, cache)
elapsed = time.perf_counter() - start
result = json.loads(answer)["result"]
print(json.dumps({"pairs": len(result["pairs"]), "seconds": elapsed,
                  "peak": resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024}))
"""


def whole_font_speed(path, master):
    """Seconds and peak memory of one request of a whole font's pairs on a
    worker that has the font: from the request line as the worker reads it
    to the answer line it writes."""
    done = subprocess.run([sys.executable, "-c", WHOLE_FONT_SCRIPT, ENGINE_DIR, path, master, str(WHOLE_FONT)],
                          capture_output=True)
    if done.returncode != 0:
        raise SystemExit("whole-font run failed: " + done.stderr.decode("utf-8", "replace").strip()[-400:])
    return json.loads(done.stdout.decode("utf-8").strip().splitlines()[-1])


def print_whole_font():
    path = os.path.join(FIXTURES, "Lexend.glyphs")
    if not os.path.exists(path):
        return
    source = open_source(path)
    master = next((m.id for m in source.masters if (source.master(m.id).master_name or "") == "Regular"), None)
    if master is None:
        return
    got = whole_font_speed(path, master)
    print("\nWhole font: %d pairs of Lexend Regular in one request on a warm worker: %.2f s, peak memory %.0f MiB" % (
        got["pairs"], got["seconds"], got["peak"] / 2 ** 20))


def print_table(title, rows, speed):
    print("\n" + title)
    head = "%-32s %6s %6s %6s %6s %6s %5s" % ("font", "ratio", "r", "sign", "false", "lc/Cap", "null")
    if speed:
        head += " %8s %8s" % ("1-shot/s", "warm/s")
    print(head)
    for row in rows:
        line = "%-32s %6.3f %6.3f %6.3f %6.3f %6.3f %5d" % ((row["label"],) + tuple(row["metrics"]) + (row["nulls"],))
        if speed:
            line += " %8.0f %8.0f" % (row["oneshot"], row["warm"])
        print(line)
        if row.get("worst"):
            print("    worst (designer/proposed): " + ", ".join(row["worst"]))
    m = np.array([row["metrics"] for row in rows])
    line = "%-32s %6.3f %6.3f %6.3f %6.3f %6.3f %5d" % (("mean",) + tuple(np.nanmean(m, axis=0)) + (sum(r["nulls"] for r in rows),))
    if speed:
        line += " %8.0f %8.0f" % (np.mean([r["oneshot"] for r in rows]), np.mean([r["warm"] for r in rows]))
    print(line)
    print("%-32s %6.3f" % ("highest ratio", float(np.nanmax(m[:, 0]))))
    return m


def run(sets, speed, only, worst):
    rows = []
    for prefix, path, instances in sets:
        if not os.path.exists(path):
            print("missing: %s" % path, file=sys.stderr)
            continue
        source = open_source(path)
        ids = instances if instances is not None else [m.id for m in source.masters]
        cache = SourceCache()
        for master in ids:
            font = source.master(master)
            label = prefix if len(ids) == 1 and instances == [""] else "%s %s" % (prefix, font.master_name or master)
            if only and only not in label:
                continue
            row = bench_font(label, path, master, font, cache, speed, worst)
            if row is not None:
                rows.append(row)
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--held-out", action="store_true", help="fonts outside the development set")
    parser.add_argument("--all", action="store_true", help="development and held-out fonts")
    parser.add_argument("--no-speed", action="store_true", help="skip the speed runs")
    parser.add_argument("--font", default="", help="only fonts whose label contains this")
    parser.add_argument("--worst", type=int, default=0, help="list the N worst pairs per font")
    args = parser.parse_args()
    speed = not args.no_speed
    measured = []
    if not args.held_out or args.all:
        rows = run(DEVELOPMENT, speed, args.font, args.worst)
        measured += rows
        if rows:
            print_table("Development set", rows, speed)
    if args.held_out or args.all:
        rows = run(HELD_OUT, speed, args.font, args.worst)
        measured += rows
        if rows:
            print_table("Held-out fonts", rows, speed)
    if measured:
        print_weights(measured)
    if speed and (not args.held_out or args.all) and not args.font:
        print_whole_font()


if __name__ == "__main__":
    main()
