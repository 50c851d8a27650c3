#!/usr/bin/python3
"""Grows the autokern model from professionally kerned fonts that Debian ships.

    /usr/bin/python3 outside/engine/bench/autokern_train.py            # grow and write the model
    /usr/bin/python3 outside/engine/bench/autokern_train.py --validate # also hold lineages out
    ... --cache /tmp/corpus.npz   # keep the corpus's features between runs
    ... --no-write                # report only

The corpus is every kerned font with A-Z and a-z under the Debian font
folders below, except the families of the benchmark's development and
held-out fonts (DejaVu, Noto Sans, Noto Serif, Inter, and the Glyphs
sources), so the benchmark shows how the model does on kerning it never saw.
The packages it needs (apt-get install):

    %s
    python3-sklearn (at training time only)

For every font it takes the designer's kerning of the 2,704 pairs of A-Z and
a-z (per 1000 units per em) and the engine's own features of those pairs,
and grows two sets of gradient-boosted trees: "restraint" (logistic loss)
tells whether a designer kerns a pair by KERNED or more, the confidence with
which the engine scales its proposals; "size" (squared loss on the
logarithm) tells how much designers kern a pair they do kern, over the pairs
whose white area differs from the reference enough to be corrected and
whose kerning goes the way of that difference.  Each font is weighted by
1 / its mean absolute kerning (a font whose designer kerns little counts as
much as one who kerns much) and each lineage by the square root of its
number of fonts.  The restraint trees see every kerned pair and one in
UNKERNED_SHARE of the others (drawn per font from a seed of its file name,
weighted up to stand for the rest).  The result is written to
tessolume_engine/autokern_model.json.  Growing is deterministic.

--validate first grows the trees once per lineage of the corpus with that
lineage left out and scores the engine on the fonts of the lineage left out
(the figure that says how the model does on designers it never saw); it
prints one row per lineage (the mean over its fonts), the mean over
lineages and over fonts, the mean over lineages of the fonts whose designers
kern FULLY_KERNED letter pairs or more, the highest ratio of any font, and
for every family of the corpus with a Regular and a Bold the share of the
designer's kerned pairs that the engine proposes in each.  The proposals
are those of the engine at the reference white area, its font shift and
the opening of pairs drawn overlapping included (rounding to font units and
the collision guard aside).  --jobs folds (at most 6 by default) are grown
at once, one thread each; --scores keeps their confidences and sizes, and
--rescore prints the same report again from a kept file with the engine's
response as it is now (the trees are grown the same way every time, so a
change of the response alone needs no growing).
"""

import argparse
import glob
import json
import multiprocessing
import os
import re
import string
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ENGINE_DIR = os.path.dirname(HERE)
sys.path.insert(0, ENGINE_DIR)

import numpy as np  # noqa: E402

from tessolume_engine import autokern_features as features  # noqa: E402
from tessolume_engine.autokern import QUIET, SERIF_FONT, FontMeasure, font_shift, opened, respond, shifted  # noqa: E402
from tessolume_engine.sources import open_source  # noqa: E402

LETTERS = string.ascii_uppercase + string.ascii_lowercase
MODEL_PATH = os.path.join(ENGINE_DIR, "tessolume_engine", "autokern_model.json")

CORPUS_GLOBS = [
    "/usr/share/fonts/truetype/**/*.ttf",
    "/usr/share/fonts/truetype/**/*.otf",
    "/usr/share/fonts/opentype/**/*.otf",
    "/usr/share/texmf/fonts/opentype/public/tex-gyre/*.otf",
]
# Families of the benchmark's fonts, never trained on.
EXCLUDED = re.compile(r"/(DejaVu|NotoSans-|NotoSansDisplay-|NotoSerif|Inter|Karla|Atkinson|Rubik|Lexend)[^/]*$")
# Designs shared by two packages count as one lineage when families are held out.
LINEAGE = {"tex-gyre": "urw-base35", "stix-word": "stix"}
MIN_KERNED = 50
KERNED = 10.0
UNKERNED_SHARE = 4
GROW_THREADS = 6
# Fonts whose designers kern this many letter pairs by 5 or more count as fully kerned.
FULLY_KERNED = 300
# Each font weighs 1 / (its mean absolute kerning ** KERNING_POWER).
KERNING_POWER = 1.0
# Features the trees never split on.
IGNORED = ()

# Tree growth.
GROWTH = dict(learning_rate=0.1, max_iter=200, max_leaf_nodes=40, max_depth=6, min_samples_leaf=60,
              l2_regularization=1.0, max_bins=255, early_stopping=False, random_state=0)
SIZE_GROWTH = dict(loss="squared_error", learning_rate=0.075, max_iter=200, max_leaf_nodes=31, max_depth=6, min_samples_leaf=100,
                   l2_regularization=1.0, max_bins=255, early_stopping=False, random_state=0)

PACKAGES = """fonts-noto-core fonts-noto-extra fonts-liberation2 fonts-open-sans fonts-roboto
    fonts-crosextra-carlito fonts-crosextra-caladea fonts-lato fonts-urw-base35 fonts-texgyre
    fonts-linuxlibertine fonts-ebgaramond fonts-comfortaa fonts-paratype fonts-adf-accanthis
    fonts-gfs-didot fonts-cabin fonts-dosis fonts-league-spartan fonts-manrope fonts-quicksand
    fonts-sora fonts-b612 fonts-oxygen fonts-clear-sans fonts-comic-neue fonts-allerta
    fonts-arapey fonts-averia-gwf fonts-averia-sans-gwf fonts-averia-serif-gwf fonts-cardo
    fonts-fanwood fonts-go fonts-jura fonts-junction fonts-karmilla fonts-lindenhill
    fonts-oldstandard fonts-opendin fonts-play fonts-prociono fonts-quattrocento
    fonts-roboto-slab fonts-stix fonts-tuffy fonts-vollkorn fonts-yanone-kaffeesatz
    fonts-sil-andika fonts-sil-charis fonts-sil-gentiumplus fonts-adf-baskervald
    fonts-adf-berenis fonts-adf-gillius fonts-adf-ikarius fonts-adf-irianis fonts-adf-libris
    fonts-adf-mekanus fonts-adf-oldania fonts-adf-romande fonts-adf-solothurn
    fonts-adf-switzera fonts-adf-tribun fonts-adf-universalis fonts-adf-verana
    fonts-gfs-artemisia fonts-gfs-baskerville fonts-gfs-bodoni-classic fonts-gfs-neohellenic
    fonts-cmu fonts-century-catalogue fonts-goudybookletter fonts-croscore"""

__doc__ = __doc__ % PACKAGES


def lineage_of(path):
    folder = os.path.basename(os.path.dirname(path))
    if folder in ("unhinted", "RobotoTTF"):
        folder = "roboto"
    return LINEAGE.get(folder, folder)


def corpus_files():
    files = set()
    for pattern in CORPUS_GLOBS:
        files.update(glob.glob(pattern, recursive=True))
    return sorted(f for f in files if not EXCLUDED.search(f))


def letter_names(font):
    names = []
    for ch in LETTERS:
        name = font.cmap.get(ord(ch))
        if name is None:
            return None
        names.append(name)
    return names


def font_rows(font):
    """(features, designer values) of the 2,704 letter pairs, or None."""
    names = letter_names(font)
    if names is None:
        return None
    scale = 1000.0 / font.upm
    designer = np.array([font.pair_value(a, b) * scale for a in names for b in names])
    measure = FontMeasure(font)
    rows = measure.rows_for(names)
    left = np.repeat(rows, len(names))
    right = np.tile(rows, len(names))
    margins, closest, matrix = measure.pair_measures(left, right)
    if not np.isfinite(margins).all():
        return None
    return matrix, designer, closest


def _extract(path):
    try:
        font = open_source(path).master("")
        got = font_rows(font)
    except Exception as error:  # a font the readers refuse is left out
        return path, None, str(error)
    if got is None or np.count_nonzero(got[1]) < MIN_KERNED:
        return path, None, "too little kerning"
    return path, got, None


def extract_all(files, jobs):
    out = {}
    with multiprocessing.Pool(jobs) as pool:
        for path, got, _ in pool.imap_unordered(_extract, files, chunksize=2):
            if got is not None:
                out[path] = got
    return [(p,) + out[p] for p in sorted(out)]


def load_corpus(cache, jobs):
    if cache and os.path.exists(cache):
        data = np.load(cache, allow_pickle=False)
        if list(data["names"]) == list(features.FEATURE_NAMES) and "c0" in data:
            paths = list(data["paths"])
            return [(p, data["x%d" % i], data["y%d" % i], data["c%d" % i]) for i, p in enumerate(paths)]
    entries = extract_all(corpus_files(), jobs)
    if cache:
        arrays = {"names": np.array(features.FEATURE_NAMES), "paths": np.array([e[0] for e in entries])}
        for i, (_, x, y, closest) in enumerate(entries):
            arrays["x%d" % i] = x
            arrays["y%d" % i] = y
            arrays["c%d" % i] = closest
        np.savez_compressed(cache, **arrays)
    return entries


def weights_for(entries):
    per_lineage = {}
    for path, *_ in entries:
        per_lineage[lineage_of(path)] = per_lineage.get(lineage_of(path), 0) + 1
    ws = []
    for path, _, designer, _ in entries:
        mae0 = max(np.abs(designer).mean(), 1e-6)
        ws.append(np.full(designer.size, 1.0 / (mae0 ** KERNING_POWER * designer.size * np.sqrt(per_lineage[lineage_of(path)]))))
    return ws


LETTER_COLUMNS = [features.FEATURE_NAMES.index(n) for n in features.LETTER_NAMES]


def _categorical():
    mask = np.zeros(len(features.FEATURE_NAMES), bool)
    mask[LETTER_COLUMNS] = True
    return mask


def _ignored_columns():
    return [features.FEATURE_NAMES.index(n) for n in IGNORED]


def _for_growing(x):
    """Feature rows as the tree grower reads them: a glyph that is no
    letter has no letter (missing), not a letter numbered -1; the features
    the trees are not to split on are held constant."""
    x = np.array(x, dtype=float)
    letters = x[:, LETTER_COLUMNS]
    letters[letters < 0] = np.nan
    x[:, LETTER_COLUMNS] = letters
    x[:, _ignored_columns()] = 0.0
    return x


def _with_unknown_letters(x, y, w):
    """The rows once as they are and once more with one or both letters
    unknown (a third each), so the trees learn what to do with glyphs that
    are no letters (figures, punctuation) from the shapes alone."""
    if set(features.LETTER_NAMES) <= set(IGNORED):
        return _for_growing(x), y, w
    unknown = _for_growing(x)
    which = np.arange(len(x)) % 3
    unknown[which != 1, LETTER_COLUMNS[0]] = np.nan
    unknown[which != 0, LETTER_COLUMNS[1]] = np.nan
    return (np.concatenate([_for_growing(x), unknown]), np.concatenate([y, y]), np.concatenate([w, w]))


def _difference(x):
    """The white-area difference the engine corrects (as bodies in serif fonts)."""
    column = features.FEATURE_NAMES.index
    serif = x[:, column("serif")] > SERIF_FONT
    return np.where(serif, x[:, column("bodyoptical")], x[:, column("optical")])


def _restraint_rows(entries):
    """Every kerned pair and one in UNKERNED_SHARE of the others (drawn the
    same way for a font whatever else is grown with it), weighted up to stand
    for those left out."""
    xs, ys, ws = [], [], []
    for (path, x, designer, _), w in zip(entries, weights_for(entries)):
        kerned = np.abs(designer) >= KERNED
        rng = np.random.default_rng(zlib.crc32(os.path.basename(path).encode("utf-8")))
        keep = kerned | (rng.random(len(designer)) < 1.0 / UNKERNED_SHARE)
        xs.append(x[keep])
        ys.append(kerned[keep])
        ws.append(np.where(kerned, w, w * UNKERNED_SHARE)[keep])
    return np.concatenate(xs), np.concatenate(ys), np.concatenate(ws)


def grow(entries):
    """The restraint trees: does a designer kern the pair by KERNED or more."""
    from sklearn.ensemble import HistGradientBoostingClassifier

    x, y, w = _with_unknown_letters(*_restraint_rows(entries))
    model = HistGradientBoostingClassifier(categorical_features=_categorical(), **GROWTH)
    model.fit(x, y, sample_weight=w / w.mean())
    return model


def grow_size(entries):
    """The size trees: log of how much designers kern the pairs they kern,
    where the engine corrects the pair and the designer went its way."""
    from sklearn.ensemble import HistGradientBoostingRegressor

    xs, ys, ws = [], [], []
    for (_, x, designer, _), w in zip(entries, weights_for(entries)):
        difference = _difference(x)
        keep = (np.abs(designer) >= KERNED) & (np.abs(difference) >= QUIET) & (np.sign(designer) == np.sign(difference))
        xs.append(x[keep])
        ys.append(np.log(np.abs(designer[keep])))
        ws.append(w[keep])
    x, y, w = _with_unknown_letters(np.concatenate(xs), np.concatenate(ys), np.concatenate(ws))
    model = HistGradientBoostingRegressor(categorical_features=_categorical(), **SIZE_GROWTH)
    model.fit(x, y, sample_weight=w / w.mean())
    return model


def _scores(model, x):
    x = _for_growing(x)
    return model.decision_function(x) if hasattr(model, "decision_function") else model.predict(x)


def export(model):
    """The fitted trees of one model as data of the engine's model file."""
    feature, threshold, left, right, value, roots = [], [], [], [], [], []
    categorical, letters, missing_left = [], [], []
    depth = 0
    for iteration in model._predictors:
        for predictor in iteration:
            nodes = predictor.nodes
            bitsets = predictor.raw_left_cat_bitsets
            base = len(feature)
            roots.append(base)
            for node in nodes:
                if node["is_leaf"]:
                    feature.append(-1)
                    threshold.append(0.0)
                    left.append(-1)
                    right.append(-1)
                    value.append(float(node["value"]))
                    categorical.append(0)
                    letters.append(0)
                    missing_left.append(0)
                else:
                    feature.append(int(node["feature_idx"]))
                    threshold.append(float(node["num_threshold"]))
                    left.append(base + int(node["left"]))
                    right.append(base + int(node["right"]))
                    value.append(0.0)
                    if node["is_categorical"]:
                        words = bitsets[int(node["bitset_idx"])]
                        if any(int(w) for w in words[1:]) or int(words[0]) >> 26:
                            raise SystemExit("a letter split names a category past z")
                        categorical.append(1)
                        letters.append(int(words[0]))
                    else:
                        categorical.append(0)
                        letters.append(0)
                    missing_left.append(int(node["missing_go_to_left"]))
                depth = max(depth, int(node["depth"]))
    baseline = float(np.ravel(model._baseline_prediction)[0])
    if hasattr(model, "classes_") and list(model.classes_) != [False, True]:
        raise SystemExit("unexpected classes")
    return {
        "baseline": baseline,
        "depth": depth,
        "roots": roots,
        "nodes": {"feature": feature, "threshold": threshold, "left": left, "right": right,
                  "value": [round(v, 4) for v in value], "categorical": categorical,
                  "letters": letters, "missingLeft": missing_left},
    }


# Pairs of a lowercase letter before a capital, in the corpus's pair order.
LOWER_UPPER = np.array([a.islower() and b.isupper() for a in LETTERS for b in LETTERS])
FIGURES = ("ratio", "r", "sign", "false", "lc/Cap")


def figures(proposed, designer):
    """ratio, r, sign and false kerning, as the benchmark counts them, and
    the sign agreement on lowercase-before-capital pairs (nan where the
    designer kerned none of them by 20 or more)."""
    p = np.round(proposed)
    ratio = np.abs(p - designer).mean() / np.abs(designer).mean()
    r = np.corrcoef(p, designer)[0, 1] if p.std() > 0 else 0.0
    agree = (np.sign(p) == np.sign(designer)) & (np.abs(p) >= 5)
    big = np.abs(designer) >= 20
    sign = np.mean(agree[big])
    false = np.mean(np.abs(p[designer == 0]) > 20)
    lower_upper = big & LOWER_UPPER
    mixed = np.mean(agree[lower_upper]) if lower_upper.any() else np.nan
    return np.array([ratio, r, sign, false, mixed])


def proposed_share(proposed, designer):
    """Of the pairs the designer kerned by 5 or more, the share proposed by 5 or more."""
    kerned = np.abs(designer) >= 5
    return float(np.mean(np.abs(np.round(proposed[kerned])) >= 5)) if kerned.any() else np.nan


def proposals(x, closest, confidence, sizes):
    """The engine's proposals for a font's letter pairs at the reference
    white area (rounding to font units and the collision guard aside), its
    confidences shifted by the font's shift as the engine shifts them."""
    confidence = shifted(confidence, font_shift(confidence))
    return opened(respond(x, confidence, sizes), closest, confidence)


def scores(restraint, size, x):
    """The model's confidence and sizes for feature rows."""
    return 1.0 / (1.0 + np.exp(-_scores(restraint, x))), np.exp(_scores(size, x))


_FOLD_ENTRIES = None


def _fold(lineage):
    """Grows both sets of trees without one lineage; the confidence and
    sizes they give its fonts."""
    import sklearn.ensemble  # noqa: F401  (its thread pool must be loaded to be limited)
    from threadpoolctl import threadpool_limits

    with threadpool_limits(limits=1):
        train = [e for e in _FOLD_ENTRIES if lineage_of(e[0]) != lineage]
        restraint, size = grow(train), grow_size(train)
        return lineage, [(path, scores(restraint, size, x))
                         for path, x, *_ in _FOLD_ENTRIES if lineage_of(path) == lineage]


def lineage_out(entries, jobs):
    """(confidence, sizes) for every corpus font from trees grown without its lineage."""
    global _FOLD_ENTRIES
    _FOLD_ENTRIES = entries
    lineages = sorted({lineage_of(e[0]) for e in entries})
    # Largest lineages first... the smallest training sets take longest.
    count = {l: sum(lineage_of(e[0]) == l for e in entries) for l in lineages}
    lineages.sort(key=lambda l: count[l])
    out = {}
    with multiprocessing.get_context("fork").Pool(max(1, jobs)) as pool:
        for lineage, rows in pool.imap_unordered(_fold, lineages):
            out.update(rows)
            print("  grown without %s" % lineage, file=sys.stderr, flush=True)
    _FOLD_ENTRIES = None
    return out


def _family_and_weight(path):
    stem = os.path.splitext(os.path.basename(path))[0]
    if "-" not in stem:
        return stem, "Regular"
    family, weight = stem.rsplit("-", 1)
    return family, weight


def report_lineage_out(entries, proposed):
    """The per-lineage table, the means over lineages and the weights check."""
    by_lineage = {}
    per_font = {}
    for path, _, designer, _ in entries:
        row = figures(proposed[path], designer)
        per_font[path] = row
        by_lineage.setdefault(lineage_of(path), []).append(row)
    print("lineage-out (trees grown without the lineage, proposals at the reference white area):")
    print("  %-26s %5s %s" % ("lineage", "fonts", " ".join("%7s" % f for f in FIGURES)))
    means = []
    for lineage in sorted(by_lineage):
        rows = np.array(by_lineage[lineage])
        mean = np.nanmean(rows, axis=0) if len(rows) else rows
        means.append(mean)
        print("  %-26s %5d %s" % (lineage, len(rows), " ".join("%7.3f" % v for v in mean)))
    means = np.array(means)
    print("  %-26s %5d %s" % ("mean over lineages", len(means), " ".join("%7.3f" % v for v in np.nanmean(means, axis=0))))
    fonts = np.array(list(per_font.values()))
    print("  %-26s %5d %s" % ("mean over fonts", len(fonts), " ".join("%7.3f" % v for v in np.nanmean(fonts, axis=0))))
    # Fonts kerned as fully as the professionally kerned families the engine
    # is made for (their designers kern many hundreds of letter pairs).
    full = {}
    for path, _, designer, _ in entries:
        if np.sum(np.abs(designer) >= 5) >= FULLY_KERNED:
            full.setdefault(lineage_of(path), []).append(per_font[path])
    if full:
        means_full = np.array([np.nanmean(np.array(rows), axis=0) for rows in full.values()])
        print("  %-26s %5d %s" % ("fully kerned, per lineage", len(means_full),
                                   " ".join("%7.3f" % v for v in np.nanmean(means_full, axis=0))))
    worst = max(per_font, key=lambda p: per_font[p][0])
    print("  highest ratio: %.3f (%s); fonts above 1.0: %d" % (
        per_font[worst][0], os.path.basename(worst), int(np.sum(fonts[:, 0] > 1.0))))
    weights = {}
    for path, _, designer, _ in entries:
        family, weight = _family_and_weight(path)
        weights.setdefault((lineage_of(path), family), {})[weight] = proposed_share(proposed[path], designer)
    spreads = []
    print("Regular and Bold of one family: share of the designer's kerned pairs proposed")
    for (lineage, family), shares in sorted(weights.items()):
        if "Regular" in shares and "Bold" in shares and shares["Regular"] > 0 and shares["Bold"] > 0:
            spread = max(shares["Regular"], shares["Bold"]) / min(shares["Regular"], shares["Bold"])
            spreads.append(spread)
            print("  %-30s %.3f %.3f  x%.2f" % (family, shares["Regular"], shares["Bold"], spread))
    if spreads:
        print("  %d families; within 1.5x: %d; largest x%.2f" % (
            len(spreads), sum(s <= 1.5 for s in spreads), max(spreads)))
    return np.nanmean(means, axis=0)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--validate", action="store_true", help="first grow once per lineage without it and score on it")
    parser.add_argument("--jobs", type=int, default=min(6, max(1, (os.cpu_count() or 2) - 1)))
    parser.add_argument("--scores", default="", help="with --validate, keep the lineage-out confidence and sizes in this .npz file")
    parser.add_argument("--rescore", default="", help="only report the lineage-out figures of the confidences and sizes kept by --scores in this file")
    parser.add_argument("--no-write", action="store_true", help="do not write the model file")
    parser.add_argument("--cache", default="", help="keep the corpus's features in this .npz file")
    args = parser.parse_args()
    entries = load_corpus(args.cache, args.jobs)
    print("corpus: %d fonts in %d lineages" % (len(entries), len({lineage_of(e[0]) for e in entries})))
    if args.rescore:
        kept = np.load(args.rescore, allow_pickle=False)
        at = {path: i for i, path in enumerate(kept["paths"])}
        if set(at) != {e[0] for e in entries}:
            raise SystemExit("the kept scores are of another corpus")
        report_lineage_out(entries, {path: proposals(x, closest, kept["confidence"][at[path]], kept["sizes"][at[path]])
                                     for path, x, _, closest in entries})
        return
    if args.validate:
        scored = lineage_out(entries, args.jobs)
        if args.scores:
            paths = [e[0] for e in entries]
            np.savez_compressed(args.scores, paths=np.array(paths),
                                confidence=np.array([scored[p][0] for p in paths]),
                                sizes=np.array([scored[p][1] for p in paths]))
        report_lineage_out(entries, {path: proposals(x, closest, *scored[path]) for path, x, _, closest in entries})
    import sklearn.ensemble  # noqa: F401
    from threadpoolctl import threadpool_limits

    # The sums of the grower's threads are added in an order of their own:
    # with a fixed number of threads the model file is the same on every run.
    with threadpool_limits(limits=GROW_THREADS):
        grown = {"restraint": grow(entries), "size": grow_size(entries)}
    data = {"features": list(features.FEATURE_NAMES)}
    data.update({name: export(model) for name, model in grown.items()})
    sample = np.concatenate([e[1] for e in entries[:: max(1, len(entries) // 8)]])
    from tessolume_engine.autokern_model import TreeModel

    unknown = sample.copy()
    unknown[::2, LETTER_COLUMNS[0]] = features.NOT_A_LETTER
    unknown[1::3, LETTER_COLUMNS[1]] = features.NOT_A_LETTER
    sample = np.concatenate([sample, unknown])
    for name, model in grown.items():
        drift = np.abs(TreeModel(data[name], data["features"]).predict(sample) - _scores(model, sample)).max()
        if drift > 1e-2:
            raise SystemExit("the exported %s trees answer otherwise than the grown ones (%.4f)" % (name, drift))
    if not args.no_write:
        with open(MODEL_PATH, "w", encoding="utf-8") as handle:
            json.dump(data, handle, separators=(",", ":"))
            handle.write("\n")
        print("wrote", MODEL_PATH)


if __name__ == "__main__":
    main()
