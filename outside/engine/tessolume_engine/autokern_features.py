"""What the kerning model sees of a pair: optical measurements of its two sides.

All lengths are per 1000 units per em and taken relative to the font's own
reference glyph (H), so that fonts of any size, weight and spacing speak the
same language.  Heights are cut into zones of the font's own frame: below the
baseline, three thirds of the x-height, x-height to cap height, and above the
cap height.

A side is measured twice: as drawn, and as its "body", where thin and
shallow protrusions (serifs, spurs, small terminals) are filled in, since
the eye reads a serif's tip as part of the letter's spacing, not as a near
place that asks for kerning.  Deep protrusions (the bar of an L or a T, the
arms of an E) are kept whatever their thickness.

Missing values (a side without ink in a zone) are given as FAR, a distance
no real pair has.
"""

import numpy as np

FAR = 999.0

# -- the body of a side --------------------------------------------------------

BODY_WINDOW = 4       # bands (of 10 units) each way: protrusions thinner than ~90 units
BODY_DEPTH = 110.0    # protrusions deeper than this are real shapes, kept

ZONES = 6


def body_profile(gap):
    """The side profile with thin shallow protrusions filled in: a closing
    (largest then smallest gap over a window of heights) that treats heights
    without ink as open, accepted only where it fills less than BODY_DEPTH."""
    ok = np.isfinite(gap)
    if not ok.any():
        return gap.copy()
    w = BODY_WINDOW
    g = np.where(ok, gap, np.inf)
    padded = np.concatenate([np.full(w, np.inf), g, np.full(w, np.inf)])
    windows = np.lib.stride_tricks.sliding_window_view(padded, 2 * w + 1)
    widest = windows.max(axis=1)
    padded = np.concatenate([np.full(w, np.inf), widest, np.full(w, np.inf)])
    windows = np.lib.stride_tricks.sliding_window_view(padded, 2 * w + 1)
    closed = windows.min(axis=1)
    with np.errstate(invalid="ignore"):
        filled = np.where(np.isfinite(closed) & (closed - g < BODY_DEPTH), closed, g)
    return np.where(ok, np.maximum(filled, g), np.nan)


# -- zones ---------------------------------------------------------------------


def zone_masks(centers, x_height, cap_height):
    """Boolean (ZONES, bands) masks of the font's height zones."""
    x = max(x_height, 1.0)
    cap = max(cap_height, x + 1.0)
    edges = [-np.inf, 0.0, x / 3.0, 2.0 * x / 3.0, x, cap, np.inf]
    return np.array([(centers >= edges[i]) & (centers < edges[i + 1]) for i in range(ZONES)])


def _zone_min(values, valid, zones):
    """Per row and zone, the smallest of `values` where `valid`; nan where
    none.  values, valid: (n, bands); zones: (ZONES, bands)."""
    out = np.empty(values.shape[:-1] + (ZONES,))
    for z in range(ZONES):
        m = valid & zones[z]
        v = np.where(m, values, np.inf).min(axis=-1)
        out[..., z] = np.where(np.isfinite(v), v, np.nan)
    return out


# -- per side ------------------------------------------------------------------

SIDE_NAMES = (
    ["zone%d" % z for z in range(ZONES)]
    + ["shape%d" % z for z in range(ZONES)]
    + ["bodyshape%d" % z for z in range(ZONES)]
    + ["claim", "bodyclaim", "bottom", "top"]
)


def side_features(gap, body, claim, body_claim, zones, centers, reference):
    """Features of one side of one glyph (a 1-d vector).

    reference: (smallest gap, claim, body claim) of the reference glyph's
    same side."""
    ok = np.isfinite(gap)
    if not ok.any():
        return np.full(len(SIDE_NAMES), FAR)
    zmin = _zone_min(gap[None, :], ok[None, :], zones)[0]
    bmin = _zone_min(body[None, :], ok[None, :], zones)[0]
    own = np.nanmin(zmin)
    body_own = np.nanmin(bmin)
    heights = centers[ok]
    values = np.concatenate([
        zmin - reference[0],
        zmin - own,
        bmin - body_own,
        [claim - reference[1], body_claim - reference[2], heights.min(), heights.max()],
    ])
    return np.where(np.isfinite(values), values, FAR)


# -- per pair ------------------------------------------------------------------

PAIR_NAMES = (
    ["optical", "bodyoptical", "closest", "bodyclosest", "felt", "bodyfelt", "common"]
    + ["pairzone%d" % z for z in range(ZONES)]
    + ["bodypairzone%d" % z for z in range(ZONES)]
)

FONT_NAMES = ["slant", "xratio", "serif"]
CASE_NAMES = ["leftcase", "rightcase"]
# Which letter each glyph is (a-z as 0-25, accents and case set aside; -1 for
# a glyph that is not one): designers treat some letters alike whatever
# their shapes.  The model splits these by sets of letters, not by order.
LETTER_NAMES = ["leftletter", "rightletter"]
NOT_A_LETTER = -1.0

FEATURE_NAMES = (
    PAIR_NAMES
    + ["left_" + n for n in SIDE_NAMES]
    + ["right_" + n for n in SIDE_NAMES]
    + CASE_NAMES
    + FONT_NAMES
    + LETTER_NAMES
)


def _zone_min_of_gaps(gaps, zones):
    """Per row and zone, the smallest of `gaps` (+inf where the pair has no
    ink), nan where none: each zone is one run of heights, so a slice."""
    out = np.full(gaps.shape[:-1] + (ZONES,), np.nan)
    for z in range(ZONES):
        where = np.nonzero(zones[z])[0]
        if where.size == 0:
            continue
        if where[-1] - where[0] + 1 != where.size:   # not one run: mask it
            v = np.where(zones[z], gaps, np.inf).min(axis=-1)
        else:
            v = gaps[..., where[0]:where[-1] + 1].min(axis=-1)
        out[..., z] = np.where(np.isfinite(v), v, np.nan)
    return out


def pair_zone_features(raw, body, zones, closest_ref, body_closest_ref):
    """(n, 2 * ZONES): per zone the closest ink of the pair, as drawn and as
    bodies, relative to the reference pair's closest ink.  raw and body are
    the pair's gaps, +inf at heights where its two sides have no ink."""
    a = _zone_min_of_gaps(raw, zones) - closest_ref
    b = _zone_min_of_gaps(body, zones) - body_closest_ref
    return np.concatenate([a, b], axis=1)


def finish(matrix):
    """Missing or infinite values become FAR."""
    return np.where(np.isfinite(matrix), matrix, FAR)
