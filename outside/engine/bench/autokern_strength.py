#!/usr/bin/python3
"""Fits how a font's width changes how hard its designer kerns (the engine's
WIDTH_STRENGTH), from the training corpus of autokern_train.py.

    /usr/bin/python3 outside/engine/bench/autokern_strength.py

For every corpus font it finds the scale of the engine's proposals (the
response with restraint, rounding and the collision guard's floor; a shrunk
proposal keeps the token size) that best matches the designer's kerning, and
fits the logarithm of that scale against the logarithm of the advance of H
per cap height *within* lineages (each lineage's own mean taken out, fonts
weighted as the restraint model weights lineages), since between lineages
the designer's habit, not the design, sets the level.  It prints the slope;
USUAL_WIDTH (where the response is taken as it is) was set to the geometric
mean of the development fonts' widths, as the response's other constants
were fitted there.
"""

import multiprocessing
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.dirname(HERE))

import numpy as np  # noqa: E402

import autokern_train as train  # noqa: E402
from tessolume_engine import autokern  # noqa: E402
from tessolume_engine.autokern_model import load_model  # noqa: E402
from tessolume_engine.sources import open_source  # noqa: E402

SCALES = np.exp(np.linspace(np.log(0.3), np.log(4.0), 60))


def _font(path):
    try:
        font = open_source(path).master("")
        names = train.letter_names(font)
        if names is None:
            return path, None
        scale = 1000.0 / font.upm
        designer = np.array([font.pair_value(a, b) * scale for a in names for b in names])
        if np.count_nonzero(designer) < train.MIN_KERNED:
            return path, None
        measure = autokern.FontMeasure(font)
        rows = measure.rows_for(names)
        margins, closest, matrix = measure.pair_measures(np.repeat(rows, len(names)), np.tile(rows, len(names)))
        if not np.isfinite(margins).all():
            return path, None
        response = autokern.respond(matrix, load_model().confidence(matrix))
        _, cap = measure._frame()
        width = font.advance_widths[font.cmap[ord("H")]] * scale / max(cap, 1.0)
    except Exception:  # a font the readers refuse is left out
        return path, None
    floor = np.where(closest < 0, autokern.CLEAR - closest, np.minimum(0.0, autokern.SAFETY - closest))
    size = np.abs(response)
    errors = []
    for s in SCALES:
        proposed = np.round(np.sign(response) * np.maximum(size * s, np.minimum(size, autokern.TOKEN)))
        proposed = np.where(proposed < floor, np.ceil(floor), proposed)
        errors.append(np.abs(proposed - designer).mean())
    return path, (float(np.log(width)), float(np.log(SCALES[int(np.argmin(errors))])))


def main():
    with multiprocessing.Pool(max(1, (os.cpu_count() or 2) - 1)) as pool:
        found = dict(p for p in pool.imap_unordered(_font, train.corpus_files(), chunksize=2) if p[1] is not None)
    paths = sorted(found)
    lineage = np.array([train.lineage_of(p) for p in paths])
    x = np.array([found[p][0] for p in paths])
    y = np.array([found[p][1] for p in paths])
    counts = {name: int((lineage == name).sum()) for name in set(lineage)}
    weight = np.array([1.0 / np.sqrt(counts[name]) for name in lineage])
    for name in counts:
        mask = lineage == name
        x[mask] -= x[mask].mean()
        y[mask] -= y[mask].mean()
    slope = float((weight * x * y).sum() / (weight * x * x).sum())
    print("corpus: %d fonts in %d lineages" % (len(paths), len(counts)))
    print("within lineages: slope %.2f, correlation %.2f" % (slope, np.corrcoef(x, y)[0, 1]))


if __name__ == "__main__":
    main()
