"""Autokern: the white area between two glyphs and the kerning that meets a target.

The model, in the engine's own terms
------------------------------------

Every glyph side is reduced to a profile: for each horizontal band of
1/100 em, the distance from the glyph's edge (origin on the left side,
advance on the right side) to its outermost ink in that band.  Italic fonts
are measured along their slant.  A second, "reached" profile lets ink count
at heights where it is not: the nearest ink within 0.3 em up or down, at a
cost of 1.5 units of distance for every unit of height, so a T's bar that
hangs over the top of an o, or an i's dot, still crowds the space below it.

The gap of a pair at a height is the horizontal distance between the two
profiles there (taking the reached profile of either side where it is
closer), over the heights where both glyphs have ink.  What the eye reads as
the pair's distance is a soft minimum of that gap: the closest places weigh
most, wide open places weigh little but are not ignored, so two diagonals
that run in parallel (A/V) read wider than a diagonal against a stem, and a
bar over empty space (T/o) reads as far as its stem.

Each side's own spacing is the designer's: the same soft minimum taken
against a flat edge over the height of the reference glyph H tells how much
room the side's shape already claims.  The pair's white area (`margin`) is
the pair's distance less what each side claims beyond the reference glyph's
own side.  So a pair whose sides meet as they meet a flat edge (H/H, n/o,
o/o) has the white area of H/H; a pair whose shapes leave room the spacing
could not (T/o, L/T, V/A) reads wider; two open sides that meet at the same
height (r/v, T/T) read tighter.

A side is also measured as its "body": thin, shallow protrusions (serifs,
spurs) filled in.  In a font whose reference glyph has serifs, pairs are
judged by their bodies, since the eye reads a serif's tip as part of the
letter rather than as a near place that asks for kerning.

Where a pair's white area differs from the reference by more than a small
threshold, the proposal takes its direction from that difference and its
size from what designers give pairs of such shapes (autokern_model: trees
grown on the kerning of other professionally kerned fonts, over the features
of autokern_features).  Restraint then scales it by the engine's confidence
that a designer would kern such a pair at all (doubt holds a proposal back
more than in proportion: most pairs are left unkerned, and a wrong value on
one of them costs as much as a missing one elsewhere); a pair the engine is
not wholly doubtful of keeps at least the smallest value that shows its
direction (the deeper its difference, the less sure the engine need be),
and a doubted one is left at 0.  The confidences of a font are first
shifted together, so that the font's most kernable letter pairs are as
likely to be kerned whatever its weight or style: the trees' doubt of a
whole font says more about how it differs from the fonts they grew on than
about its designer.

The target then moves every proposal by its distance from the reference
glyph's own white area.  A proposal never brings the outlines closer than a
minimum gap and never tightens a pair drawn closer than that (the collision
guard).  A pair drawn overlapping is never tightened; where the engine is
not wholly doubtful of it, it is opened by the smallest value that shows the
direction (designers leave four in five such pairs unkerned, and open the
others to clear the clash: an f's hook against a capital's top, descenders
that meet).
"""

import contextlib
import gc
import math
import unicodedata
import weakref

import numpy as np
from fontTools import agl
from fontTools.pens.basePen import BasePen

from . import autokern_features as features
from .autokern_model import WALK_THREADS, _walkers, load_model
from .provided import OperationError

# -- sentences -----------------------------------------------------------------

INVALID_REQUEST = "The Autokern pair data is invalid."
UNKNOWN_FONT = "The font for Autokern could not be read."

# -- measuring grid (all lengths below are per 1000 units per em) --------------

EM = 1000.0
BANDS_PER_EM = 100          # one band is 10 units high
LINES_PER_BAND = 4          # scanlines sampled inside each band
COLUMNS_PER_EM = 500        # horizontal resolution of the ink raster
LOW_EM, HIGH_EM = -0.7, 1.5  # measured height range, in em
CURVE_STEPS = 8             # straight pieces per curve segment

# -- optics --------------------------------------------------------------------

SOFTNESS = 15.0             # soft minimum scale: how quickly open gaps stop counting
REACH_BANDS = 30            # how far up and down ink is felt (0.3 em)
REACH_COST = 15.0           # distance added per band of height (1.5 per unit)
REFERENCE_CHARACTERS = ("H", "I", "l", "n", "o", "O")
REFERENCE_NAMES = ("H", "I", "l", "n", "o", "O")

# -- response ------------------------------------------------------------------

QUIET = 30.0                # white areas this close to the reference are left alone
SERIF_FONT = 5.0            # reference sides claiming this much more as drawn than as
                            # bodies: a font with serifs, measured by its bodies

# -- restraint -----------------------------------------------------------------

SURE = 0.9                  # confidence that designers kern the pair: from this all of
HEDGE = 1.5                 # the size, below it the share (confidence / SURE) ** HEDGE
SMALLEST = 5.0              # the smallest kerning that shows its direction
SHOWN = 0.22                # a pair within SHOWN_DEPTH of the reference keeps at least
SHOWN_DEPTH = 40.0          # SMALLEST from this confidence; a deeper one from
LEAST_SHOWN = 0.02          # SHOWN * (SHOWN_DEPTH / depth) ** 2, never below LEAST_SHOWN
# Each font's confidences are shifted (on the log-odds scale) so that the
# PERCENTILE-th percentile of its letter pairs' confidences sits at ANCHOR:
# the engine is as sure of a font's most kernable pairs whatever its weight
# or style, and a font whose shapes leave the trees doubtful of every pair
# still has its clearest pairs kerned.
PERCENTILE = 95.0
ANCHOR = 0.24
STRENGTH = 0.75
SHIFT_STEP = 0.1
LETTER_TEXT = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"

# -- pairs drawn overlapping ----------------------------------------------------

OPEN_SHOWN = 0.03           # from this confidence a pair drawn overlapping is opened
OPEN_SHARE = 0.0            # by this share of what clears it, at least SMALLEST

# -- collision guard -----------------------------------------------------------

SAFETY = 10.0               # kerning never brings outlines closer than this

PAIR_BLOCK = 4096           # pairs measured at once

GUARD_REASON = "The proposal would bring the outlines closer than the minimum gap."


# -- outlines to profiles -------------------------------------------------------


class _PolygonPen(BasePen):
    """Collects closed polygons; curves become short straight pieces."""

    def __init__(self):
        super().__init__(None)
        self.contours = []
        self._points = []

    def _moveTo(self, pt):
        self._points = [pt]

    def _lineTo(self, pt):
        self._points.append(pt)

    def _curveToOne(self, p1, p2, p3):
        x0, y0 = self._points[-1]
        for i in range(1, CURVE_STEPS + 1):
            t = i / CURVE_STEPS
            mt = 1.0 - t
            a, b, c, d = mt * mt * mt, 3 * mt * mt * t, 3 * mt * t * t, t * t * t
            self._points.append((a * x0 + b * p1[0] + c * p2[0] + d * p3[0],
                                 a * y0 + b * p1[1] + c * p2[1] + d * p3[1]))

    def _qCurveToOne(self, p1, p2):
        x0, y0 = self._points[-1]
        for i in range(1, CURVE_STEPS + 1):
            t = i / CURVE_STEPS
            mt = 1.0 - t
            self._points.append((mt * mt * x0 + 2 * mt * t * p1[0] + t * t * p2[0],
                                 mt * mt * y0 + 2 * mt * t * p1[1] + t * t * p2[1]))

    def _closePath(self):
        if len(self._points) > 2:
            self.contours.append(np.asarray(self._points, dtype=float))
        self._points = []

    _endPath = _closePath


def _band_count():
    return int(round((HIGH_EM - LOW_EM) * BANDS_PER_EM))


def _ink_edges(contours, scale, slant):
    """Left and right ink edges per band (per-1000 units, nan without ink).

    Ink is decided by the non-zero winding rule on a raster of scanlines, so
    overlapping contours (common in sources) count once."""
    bands = _band_count()
    lines = bands * LINES_PER_BAND
    step = EM / (BANDS_PER_EM * LINES_PER_BAND)
    ys = LOW_EM * EM + (np.arange(lines) + 0.5) * step
    left = np.full(bands, np.nan)
    right = np.full(bands, np.nan)
    line_ids, xs, dirs = [], [], []
    for contour in contours:
        pts = contour * scale
        if slant:
            pts = np.column_stack([pts[:, 0] - pts[:, 1] * slant, pts[:, 1]])
        x0, y0 = pts[:, 0], pts[:, 1]
        nxt = np.roll(pts, -1, axis=0)
        x1, y1 = nxt[:, 0], nxt[:, 1]
        lo = np.minimum(y0, y1)
        hi = np.maximum(y0, y1)
        first = np.searchsorted(ys, lo, "left")
        last = np.searchsorted(ys, hi, "left")
        count = last - first
        edges = np.nonzero(count > 0)[0]
        if edges.size == 0:
            continue
        reps = count[edges]
        edge = np.repeat(edges, reps)
        offsets = np.arange(reps.sum()) - np.repeat(np.cumsum(reps) - reps, reps)
        line = first[edge] + offsets
        t = (ys[line] - y0[edge]) / (y1[edge] - y0[edge])
        xs.append(x0[edge] + t * (x1[edge] - x0[edge]))
        line_ids.append(line)
        dirs.append(np.where(y1[edge] > y0[edge], 1, -1))
    if not xs:
        return left, right
    line = np.concatenate(line_ids)
    x = np.concatenate(xs)
    w = np.concatenate(dirs)
    col_step = EM / COLUMNS_PER_EM
    origin = math.floor(x.min() / col_step) - 1
    col = np.ceil(x / col_step - origin).astype(np.int64)
    ncol = int(col.max()) + 2
    l0 = int(line.min())
    nline = int(line.max()) - l0 + 1
    grid = np.zeros((nline, ncol), np.int32)
    np.add.at(grid, (line - l0, col), w)
    ink = np.cumsum(grid, axis=1) != 0
    has = ink.any(axis=1)
    if not has.any():
        return left, right
    cell_x = (np.arange(ncol) + origin) * col_step
    first_col = np.argmax(ink, axis=1)
    last_col = ncol - 1 - np.argmax(ink[:, ::-1], axis=1)
    lx = cell_x[first_col]
    rx = cell_x[last_col]
    band = (np.arange(nline) + l0) // LINES_PER_BAND
    lb = np.full(bands, np.inf)
    rb = np.full(bands, -np.inf)
    np.minimum.at(lb, band[has], lx[has])
    np.maximum.at(rb, band[has], rx[has])
    left = np.where(np.isfinite(lb), lb, np.nan)
    right = np.where(np.isfinite(rb), rb, np.nan)
    return left, right


def _reached(gap):
    """The gap profile as felt from nearby heights: min over |d| <= reach of
    gap(y + d) + cost * |d|.  Infinite where no ink is within reach."""
    g = np.where(np.isfinite(gap), gap, np.inf)
    out = g.copy()
    for d in range(1, REACH_BANDS + 1):
        c = REACH_COST * d
        np.minimum(out[d:], g[:-d] + c, out=out[d:])
        np.minimum(out[:-d], g[d:] + c, out=out[:-d])
    return out


def _soft_minimum_finite(gap, count):
    """_soft_minimum of rows whose entries without ink are +inf (they weigh
    nothing), `count` the entries with ink per row."""
    low = gap.min(axis=-1)
    with np.errstate(divide="ignore", invalid="ignore"):
        # low - gap is exactly -(gap - low)
        weights = np.subtract(low[..., None], gap)
        weights /= SOFTNESS
        weights = np.exp(weights, out=weights).sum(axis=-1)
        value = low - SOFTNESS * np.log(weights / np.maximum(count, 1))
    return np.where(count > 0, value, np.nan)


def _soft_minimum(gap, valid):
    """Soft minimum of each row of `gap` over its `valid` entries; nan for a
    row without any."""
    masked = np.where(valid, gap, np.inf)
    low = masked.min(axis=-1)
    count = valid.sum(axis=-1)
    safe_low = np.where(np.isfinite(low), low, 0.0)
    excess = np.where(valid, gap - safe_low[..., None], 0.0)
    weights = np.where(valid, np.exp(-excess / SOFTNESS), 0.0).sum(axis=-1)
    with np.errstate(divide="ignore", invalid="ignore"):
        value = safe_low - SOFTNESS * np.log(weights / np.maximum(count, 1))
    return np.where(count > 0, value, np.nan)


# -- per-font measurements ------------------------------------------------------


def _text_of(font, name):
    """The character a glyph stands for, or "" (from its code point, else its name)."""
    cps = font.code_points.get(name) or ()
    text = chr(cps[0]) if cps else ""
    if not text:
        base = name.split(".")[0]
        try:
            text = agl.toUnicode(base)
        except Exception:  # an odd name is simply not a letter
            text = ""
    return text if len(text) == 1 else ""


def _case_of(text):
    """1 for an uppercase letter, 2 for a lowercase letter, 0 otherwise."""
    if not text:
        return 0
    category = unicodedata.category(text)
    if category == "Lu" or category == "Lt":
        return 1
    if category == "Ll":
        return 2
    return 0


def _letter_of(text):
    """0-25 for a Latin letter a-z in either case, with or without accents;
    NOT_A_LETTER otherwise."""
    base = unicodedata.normalize("NFD", text)[:1].lower() if text else ""
    if len(base) == 1 and "a" <= base <= "z":
        return float(ord(base) - ord("a"))
    return features.NOT_A_LETTER


class FontMeasure:
    """Side profiles of one master's glyphs, made when first asked for."""

    def __init__(self, font):
        self.font = font
        self.scale = EM / float(font.upm or 1000)
        angle = float(getattr(font.metrics, "italic_angle", 0.0) or 0.0)
        # A right-leaning italic has a negative angle; shearing by its tangent
        # stands its stems upright.
        self.slant = -math.tan(math.radians(angle)) if abs(angle) < 45 else 0.0
        self.index = {}
        self.rows = 0
        bands = _band_count()
        self._capacity = 0
        self.bands = bands
        self.gap_left = np.zeros((0, bands))
        self.gap_right = np.zeros((0, bands))
        self.reach_left = np.zeros((0, bands))
        self.reach_right = np.zeros((0, bands))
        self.claim_left = np.zeros(0)
        self.claim_right = np.zeros(0)
        self.body_left = np.zeros((0, bands))
        self.body_right = np.zeros((0, bands))
        self.body_reach_left = np.zeros((0, bands))
        self.body_reach_right = np.zeros((0, bands))
        self.body_claim_left = np.zeros(0)
        self.body_claim_right = np.zeros(0)
        self.side_left = np.zeros((0, len(features.SIDE_NAMES)))
        self.side_right = np.zeros((0, len(features.SIDE_NAMES)))
        self.case = np.zeros(0, np.int8)
        self.letter = np.zeros(0)
        self.measurable = np.zeros(0, bool)
        self.reference_rows = None
        self.reference = None
        self.centers = LOW_EM * EM + (np.arange(bands) + 0.5) * (EM / BANDS_PER_EM)
        self.zones = None
        self.ink_low, self.ink_high = bands, -1   # bands where any measured glyph has ink
        self._frame_values = None
        self._reference_sides = None
        self._reference_values = None
        self._font_values = None
        self._shift = None
        self._find_reference()

    # glyph lookup

    def _find_reference(self):
        font = self.font
        name = None
        for ch in REFERENCE_CHARACTERS:
            candidate = font.cmap.get(ord(ch))
            if candidate and self._has_outline(candidate):
                name = candidate
                break
        if name is None:
            for candidate in REFERENCE_NAMES:
                if candidate in font.advance_widths and self._has_outline(candidate):
                    name = candidate
                    break
        self.reference = name
        rows = np.zeros(self.bands, bool)
        if name is not None:
            left, right = self._edges(name)
            rows = np.isfinite(left) & np.isfinite(right)
        if not rows.any():
            # No straight reference glyph: baseline to cap height.
            cap = float(getattr(font.metrics, "cap_height", 0) or 0) * self.scale or 0.7 * EM
            centers = LOW_EM * EM + (np.arange(self.bands) + 0.5) * (EM / BANDS_PER_EM)
            rows = (centers >= 0) & (centers <= cap)
        self.reference_rows = rows

    def _has_outline(self, name):
        try:
            return self.font.bounds(name) is not None
        except Exception:
            return False

    def _edges(self, name):
        pen = _PolygonPen()
        self.font.draw(name, pen)
        return _ink_edges(pen.contours, self.scale, self.slant)

    def _grow(self, need):
        if need <= self._capacity:
            return
        cap = max(need, 2 * self._capacity, 64)
        def grow2(a, fill):
            out = np.full((cap, self.bands), fill)
            out[: a.shape[0]] = a
            return out
        def grow1(a, fill, dtype=float):
            out = np.full(cap, fill, dtype=dtype)
            out[: a.shape[0]] = a
            return out
        self.gap_left = grow2(self.gap_left, np.nan)
        self.gap_right = grow2(self.gap_right, np.nan)
        self.reach_left = grow2(self.reach_left, np.inf)
        self.reach_right = grow2(self.reach_right, np.inf)
        self.claim_left = grow1(self.claim_left, np.nan)
        self.claim_right = grow1(self.claim_right, np.nan)
        self.body_left = grow2(self.body_left, np.nan)
        self.body_right = grow2(self.body_right, np.nan)
        self.body_reach_left = grow2(self.body_reach_left, np.inf)
        self.body_reach_right = grow2(self.body_reach_right, np.inf)
        self.body_claim_left = grow1(self.body_claim_left, np.nan)
        self.body_claim_right = grow1(self.body_claim_right, np.nan)
        side = len(features.SIDE_NAMES)
        out = np.full((cap, side), features.FAR)
        out[: self.side_left.shape[0]] = self.side_left
        self.side_left = out
        out = np.full((cap, side), features.FAR)
        out[: self.side_right.shape[0]] = self.side_right
        self.side_right = out
        self.case = grow1(self.case, 0, np.int8)
        self.letter = grow1(self.letter, features.NOT_A_LETTER)
        self.measurable = grow1(self.measurable, False, bool)
        self._capacity = cap

    def _frame(self):
        """x-height and cap height of the font (per 1000 units), read
        from its own letters where it has them, else from its metrics."""
        if self._frame_values is not None:
            return self._frame_values
        font = self.font
        centers = self.centers

        def top_of(chars):
            for ch in chars:
                name = font.cmap.get(ord(ch))
                if name and self._has_outline(name):
                    left, _ = self._edges(name)
                    ok = np.isfinite(left)
                    if ok.any():
                        return float(centers[ok].max()) + 5.0
            return None

        x = top_of("xzvwn")
        if x is None:
            x = float(getattr(font.metrics, "x_height", 0) or 0) * self.scale or 0.5 * EM
        cap = top_of("HIEZ")
        if cap is None:
            cap = float(getattr(font.metrics, "cap_height", 0) or 0) * self.scale or 0.7 * EM
        self._frame_values = (x, cap)
        self.zones = features.zone_masks(centers, x, cap)
        return self._frame_values

    def rows_for(self, names):
        """Row indices of the glyph names (measured now when new), -1 for a
        name the font does not have."""
        font = self.font
        new = [n for n in dict.fromkeys(names) if n not in self.index and n in font.advance_widths]
        if new:
            self._frame()
            self._grow(self.rows + len(new))
            for name in new:
                self._measure_glyph(name)
            self._side_features(new)
        return np.array([self.index.get(n, -1) for n in names], dtype=np.int64)

    def _measure_glyph(self, name):
        font = self.font
        row = self.rows
        self.rows += 1
        self.index[name] = row
        left, right = self._edges(name)
        advance = float(font.advance_widths.get(name, 0)) * self.scale
        gl = left
        gr = advance - right
        ok = np.isfinite(gl)
        self.measurable[row] = bool(ok.any())
        if ok.any():
            inked = np.nonzero(ok)[0]
            self.ink_low = min(self.ink_low, int(inked[0]))
            self.ink_high = max(self.ink_high, int(inked[-1]))
        rows = self.reference_rows
        for gap, side in ((gl, "left"), (gr, "right")):
            body = features.body_profile(gap)
            reach = _reached(gap)
            body_reach = _reached(body)
            getattr(self, "gap_" + side)[row] = gap
            getattr(self, "reach_" + side)[row] = reach
            getattr(self, "body_" + side)[row] = body
            getattr(self, "body_reach_" + side)[row] = body_reach
            # What the side claims against a flat edge over the reference
            # height (a flat partner is felt at every height it covers).
            getattr(self, "claim_" + side)[row] = _soft_minimum(
                np.minimum(np.where(ok, gap, np.inf), reach)[None, :], (ok & rows)[None, :])[0]
            getattr(self, "body_claim_" + side)[row] = _soft_minimum(
                np.minimum(np.where(ok, body, np.inf), body_reach)[None, :], (ok & rows)[None, :])[0]
        text = _text_of(font, name)
        self.case[row] = _case_of(text)
        self.letter[row] = _letter_of(text)

    def _side_features(self, names):
        """Per-side features of newly measured glyphs (the reference glyph's
        own sides first, since every other side is told relative to them)."""
        if self._reference_sides is None:
            ref = self.index.get(self.reference) if self.reference is not None else None
            if ref is None and self.reference is not None:
                self.rows_for([self.reference])
                return self._side_features(names)
            sides = []
            for side in ("left", "right"):
                if ref is None:
                    sides.append((0.0, 0.0, 0.0))
                    continue
                gap = getattr(self, "gap_" + side)[ref]
                smallest = float(np.nanmin(gap)) if np.isfinite(gap).any() else 0.0
                sides.append((smallest, float(getattr(self, "claim_" + side)[ref]),
                              float(getattr(self, "body_claim_" + side)[ref])))
            self._reference_sides = sides
        for name in names:
            row = self.index[name]
            for k, side in enumerate(("left", "right")):
                getattr(self, "side_" + side)[row] = features.side_features(
                    getattr(self, "gap_" + side)[row], getattr(self, "body_" + side)[row],
                    getattr(self, "claim_" + side)[row], getattr(self, "body_claim_" + side)[row],
                    self.zones, self.centers, self._reference_sides[k])

    def reference_margin(self):
        """White area of the reference pair (H/H), per 1000 units."""
        if self.reference is None:
            return None
        rows = self.rows_for([self.reference])
        value = self.pair_margins(rows, rows)[0][0]
        return None if not np.isfinite(value) else float(value)

    def _pair_optics(self, a, b):
        """For valid rows a (left glyphs) and b (right glyphs): the pair's
        optics as drawn and as bodies, each a dict of per-pair arrays."""
        ref_claim = self._reference_claims()
        # Only the heights where some glyph has ink matter.
        span = slice(self.ink_low, self.ink_high + 1)
        gr = self.gap_right[a, span]
        gl = self.gap_left[b, span]
        both = np.isfinite(gr) & np.isfinite(gl)
        count = both.sum(axis=1)
        out = {"both": both, "count": count, "zones": self.zones[:, span]}
        for kind, left, right, reach_l, reach_r, claim_r, claim_l, ref in (
                ("raw", gr, gl, self.reach_right[a, span], self.reach_left[b, span],
                 self.claim_right[a], self.claim_left[b], ref_claim[0:2]),
                ("body", self.body_right[a, span], self.body_left[b, span], self.body_reach_right[a, span],
                 self.body_reach_left[b, span], self.body_claim_right[a], self.body_claim_left[b],
                 ref_claim[2:4])):
            # Where the two sides have no ink at the same height, raw and felt
            # are +inf (made in place: the blocks' arrays are large).
            raw = np.add(left, right)
            raw[~both] = np.inf
            felt = np.add(reach_l, right)
            np.fmin(felt, raw, out=felt)
            np.fmin(felt, np.add(left, reach_r, out=reach_r), out=felt)
            felt[~both] = np.inf
            distance = _soft_minimum_finite(felt, count)
            margin = distance - (claim_r - ref[0]) - (claim_l - ref[1])
            near = np.where(count > 0, raw.min(axis=1), np.nan)
            out[kind] = {"gap": raw, "distance": distance, "margin": margin, "closest": near}
        return out

    def pair_margins(self, left_rows, right_rows):
        """Per pair at kern 0: white area, closest ink distance (both per
        1000 units) and whether it could be measured."""
        margins, closest, _ = self.pair_measures(left_rows, right_rows, with_features=False)
        return margins, closest

    def pair_measures(self, left_rows, right_rows, with_features=True):
        """White areas, closest ink distances and (with_features) the model's
        feature rows of the pairs (nan rows where a pair cannot be measured)."""
        margins, closest, matrix, _ = self._measure_pairs(left_rows, right_rows, with_features, None)
        return margins, closest, matrix

    def pair_proposals(self, left_rows, right_rows, model, smallest=SMALLEST, shift=0.0):
        """White areas, closest ink distances and the kerning `propose`
        answers for the pairs that can be measured (0 for the others).  Each
        block of pairs is measured and proposed for at once, so the feature
        rows of a whole request are never kept together."""
        def answer(rows, closest):
            return propose(rows, closest, model, smallest, shift)

        margins, closest, _, proposals = self._measure_pairs(left_rows, right_rows, True, answer)
        return margins, closest, proposals

    def _measure_pairs(self, left_rows, right_rows, with_features, answer):
        n = len(left_rows)
        margins = np.full(n, np.nan)
        closest = np.full(n, np.nan)
        matrix = np.full((n, len(features.FEATURE_NAMES)), np.nan) if with_features and answer is None else None
        answers = np.zeros(n) if answer is not None else None
        ok = (left_rows >= 0) & (right_rows >= 0)
        if ok.any():
            a = left_rows[ok]
            b = right_rows[ok]
            ok_sub = self.measurable[a] & self.measurable[b]
            a = a[ok_sub]
            b = b[ok_sub]
            idx = np.nonzero(ok)[0][ok_sub]
            # What every block reads, made once before the blocks run.
            self._reference_claims()
            if with_features:
                self._font_features()

            # In blocks, so a whole font's pairs need no more memory than a
            # few thousand; many blocks are measured on a few threads.
            def measure_block(start):
                part = slice(start, start + PAIR_BLOCK)
                optics = self._pair_optics(a[part], b[part])
                margin = optics["raw"]["margin"]
                near = optics["raw"]["closest"]
                margins[idx[part]] = margin
                closest[idx[part]] = near
                if with_features:
                    rows = self._features(a[part], b[part], optics)
                    if answer is None:
                        matrix[idx[part]] = rows
                    else:
                        measured = np.isfinite(margin)
                        answers[idx[part][measured]] = answer(rows[measured], near[measured])

            starts = range(0, a.size, PAIR_BLOCK)
            if len(starts) >= 2 and WALK_THREADS > 1:
                list(_walkers().map(measure_block, starts))
            else:
                for start in starts:
                    measure_block(start)
        return margins, closest, matrix, answers

    def _reference_optics(self):
        if self._reference_values is None:
            if self.reference is None:
                self._reference_values = {"margin": 0.0, "bodymargin": 0.0, "distance": 0.0,
                                          "bodydistance": 0.0, "closest": 0.0, "bodyclosest": 0.0,
                                          "rows": float(max(self.reference_rows.sum(), 1))}
            else:
                row = self.rows_for([self.reference])
                optics = self._pair_optics(row, row)
                self._reference_values = {
                    "margin": float(optics["raw"]["margin"][0]),
                    "bodymargin": float(optics["body"]["margin"][0]),
                    "distance": float(optics["raw"]["distance"][0]),
                    "bodydistance": float(optics["body"]["distance"][0]),
                    "closest": float(optics["raw"]["closest"][0]),
                    "bodyclosest": float(optics["body"]["closest"][0]),
                    "rows": float(max(optics["both"][0].sum(), 1)),
                }
        return self._reference_values

    def shift(self, model):
        """The font's confidence shift (font_shift over its letter pairs), made once."""
        if self._shift is None:
            names = [self.font.cmap.get(ord(ch)) for ch in LETTER_TEXT]
            names = [n for n in names if n is not None and n in self.font.advance_widths]
            rows = self.rows_for(names)
            left = np.repeat(rows, len(rows))
            right = np.tile(rows, len(rows))
            margins, _, matrix = self.pair_measures(left, right)
            ok = np.isfinite(margins)
            self._shift = font_shift(model.confidence(matrix[ok])) if ok.any() else 0.0
        return self._shift

    def _font_features(self):
        if self._font_values is None:
            x, cap = self._frame()
            ref = self._reference_optics()
            sides = self._reference_sides or [(0.0, 0.0, 0.0), (0.0, 0.0, 0.0)]
            serif = np.mean([s[2] - s[1] for s in sides])
            self._font_values = np.array([self.slant, x / max(cap, 1.0), serif])
        return self._font_values

    def _features(self, a, b, optics):
        ref = self._reference_optics()
        raw, body = optics["raw"], optics["body"]
        pair = np.column_stack([
            ref["margin"] - raw["margin"],
            ref["bodymargin"] - body["margin"],
            raw["closest"] - ref["closest"],
            body["closest"] - ref["bodyclosest"],
            raw["distance"] - ref["distance"],
            body["distance"] - ref["bodydistance"],
            optics["count"] / ref["rows"],
        ])
        zones = features.pair_zone_features(raw["gap"], body["gap"], optics["zones"],
                                            ref["closest"], ref["bodyclosest"])
        font = np.broadcast_to(self._font_features(), (len(a), len(features.FONT_NAMES)))
        matrix = np.concatenate([pair, zones, self.side_right[a], self.side_left[b],
                                 np.column_stack([self.case[a], self.case[b]]).astype(float), font,
                                 np.column_stack([self.letter[a], self.letter[b]])], axis=1)
        return features.finish(matrix)

    def _reference_claims(self):
        """Right and left claims of the reference glyph, as drawn and as bodies."""
        if self.reference is None:
            return (0.0, 0.0, 0.0, 0.0)
        row = self.index.get(self.reference)
        if row is None:
            row = self.rows_for([self.reference])[0]
        return (float(self.claim_right[row]), float(self.claim_left[row]),
                float(self.body_claim_right[row]), float(self.body_claim_left[row]))


_MEASURES = weakref.WeakKeyDictionary()


def measure_for(font):
    """The FontMeasure of a MasterFont, kept while the font is kept."""
    measure = _MEASURES.get(font)
    if measure is None:
        measure = FontMeasure(font)
        _MEASURES[font] = measure
    return measure


# -- the response ---------------------------------------------------------------


def _log_odds(p):
    p = np.clip(p, 1e-6, 1.0 - 1e-6)
    return np.log(p / (1.0 - p))


def font_shift(letter_confidence):
    """The log-odds shift of a font from its letter pairs' confidences (0
    for a font with too few letters to tell)."""
    letter_confidence = np.asarray(letter_confidence, dtype=float)
    if letter_confidence.size < 100:
        return 0.0
    shift = STRENGTH * (float(np.percentile(_log_odds(letter_confidence), PERCENTILE)) - ANCHOR)
    # In steps, so that one master read from its source or from a font
    # compiled from it (outlines rounded otherwise) is shifted alike.
    return round(shift / SHIFT_STEP) * SHIFT_STEP


def shifted(confidence, shift):
    """Confidences moved by a font's shift."""
    if not shift:
        return confidence
    return 1.0 / (1.0 + np.exp(-(_log_odds(confidence) - shift)))


def shown_from(difference):
    """The confidence from which a pair whose white area differs this much
    from the reference shows its direction: twice as deep, a quarter as sure
    (trees grown on designers who leave many deep pairs unkerned doubt them
    more than designers who kern them fully do)."""
    depth = np.maximum(np.abs(difference), SHOWN_DEPTH)
    return np.maximum(LEAST_SHOWN, SHOWN * (SHOWN_DEPTH / depth) ** 2)


def respond(matrix, confidence, size, smallest=SMALLEST):
    """Kerning (per 1000 units) of pairs at the reference white area, from
    their feature rows, the model's confidence that they need kerning and the
    size designers give such pairs.  `smallest` is the least value shown (in
    a font's own units it can be a little more than SMALLEST)."""
    column = features.FEATURE_NAMES.index
    serif = matrix[:, column("serif")] > SERIF_FONT
    difference = np.where(serif, matrix[:, column("bodyoptical")], matrix[:, column("optical")])
    trust = np.clip(confidence / SURE, 0.0, 1.0) ** HEDGE
    amount = np.where(np.abs(difference) >= QUIET, size * trust, 0.0)
    # A smaller proposal in the right direction costs less than none: the
    # deeper the difference, the less sure the engine need be to show it.
    shown = confidence >= shown_from(difference)
    amount = np.where(shown, np.maximum(amount, smallest), np.where(amount >= smallest, amount, 0.0))
    return np.sign(difference) * amount


# -- the operation -------------------------------------------------------------


def _number(value):
    if isinstance(value, bool):
        return None
    if isinstance(value, (int, float)):
        return float(value) if math.isfinite(value) else None
    if isinstance(value, str):
        try:
            number = float(value.strip())
        except ValueError:
            return None
        return number if math.isfinite(number) else None
    return None


def _flag(value):
    if isinstance(value, str):
        return value.strip().lower() in ("1", "true", "yes", "on")
    return bool(value)


def _master_font(font_path, master, cache):
    if cache is not None and hasattr(cache, "source"):
        return cache.source(font_path).master(master or "")
    from .sources import open_source

    if isinstance(cache, dict):
        source = cache.get(font_path)
        if source is None:
            source = open_source(font_path)
            cache[font_path] = source
        return source.master(master or "")
    return open_source(font_path).master(master or "")


def _read_pairs(request):
    pairs = request.get("pairs", [])
    if pairs is None:
        pairs = []
    if not isinstance(pairs, list):
        raise OperationError(INVALID_REQUEST)
    if not all(isinstance(pair, dict) for pair in pairs):
        raise OperationError(INVALID_REQUEST)
    lefts = [left if isinstance(left := pair.get("left"), str) else "" for pair in pairs]
    rights = [right if isinstance(right := pair.get("right"), str) else "" for pair in pairs]
    kerns = [pair.get("kern") for pair in pairs]
    if all(type(kern) is int or type(kern) is float for kern in kerns):
        try:
            values = np.asarray(kerns, dtype=float)
        except OverflowError:
            values = None
        if values is not None:
            return lefts, rights, np.where(np.isfinite(values), values, 0.0)
    numbers = [_number(kern) for kern in kerns]
    return lefts, rights, np.asarray([0.0 if n is None else n for n in numbers], dtype=float)


def _json_number(value):
    """A finite float as a JSON-friendly number (integers stay integers)."""
    value = float(value)
    rounded = round(value)
    if abs(value - rounded) < 1e-9:
        return int(rounded)
    return round(value, 2)


def opened(proposal, closest, confidence, smallest=SMALLEST):
    """Proposals with pairs drawn overlapping (closest ink below 0) opened:
    where a designer kerns such a pair at all, it is to clear the clash."""
    clear = np.maximum(smallest, OPEN_SHARE * (SAFETY - closest))
    overlapping = np.isfinite(closest) & (closest < 0) & (confidence >= OPEN_SHOWN)
    return np.where(overlapping, np.maximum(proposal, clear), proposal)


def _json_numbers(values):
    """_json_number of every entry of a float array, as a list."""
    values = np.asarray(values, dtype=float)
    rounded = np.round(values)
    whole = np.abs(values - rounded) < 1e-9
    # Whole numbers as integers in bulk (float64 holds them exactly below 2**53).
    exact = np.abs(rounded) < 2.0 ** 53
    integers = np.where(whole & exact, rounded, 0).astype(np.int64).tolist()
    if whole.all() and exact.all():
        return integers
    return [(i if e else int(r)) if w else round(v, 2)
            for i, v, r, w, e in zip(integers, values.tolist(), rounded.tolist(), whole.tolist(), exact.tolist())]


def propose(rows, closest, model, smallest=SMALLEST, shift=0.0):
    """Kerning (per 1000 units) at the reference white area of pairs by their
    feature rows, closest ink and their font's shift; the size trees are
    walked only for pairs far enough from the reference to be corrected."""
    column = features.FEATURE_NAMES.index
    serif = rows[:, column("serif")] > SERIF_FONT
    difference = np.where(serif, rows[:, column("bodyoptical")], rows[:, column("optical")])
    sizes = np.zeros(len(rows))
    corrected = np.abs(difference) >= QUIET
    if corrected.any():
        sizes[corrected] = model.size(rows[corrected])
    confidence = shifted(model.confidence(rows), shift)
    return opened(respond(rows, confidence, sizes, smallest), closest, confidence, smallest)


@contextlib.contextmanager
def _no_cycle_collection():
    """Without the cycle collector while an answer's many small objects are
    made: none of them can form a cycle, and with a whole font's request in
    memory each of its passes would walk every object of it again."""
    enabled = gc.isenabled()
    gc.disable()
    try:
        yield
    finally:
        if enabled:
            gc.enable()


def _answer_pairs(lefts, rights, kerns, final_margins, guarded, proposed, proposed_margins, safety):
    """The answer's pair objects."""
    return [{
        "left": left,
        "right": right,
        "kern": kern,
        "margin": final_margin,
        "collisionGuarded": limited,
        "collisionDebug": {
            "proposed": first,
            "proposedMargin": first_margin,
            "safety": safety,
            "finalMargin": final_margin,
            "reason": GUARD_REASON if limited else None,
        },
    } for left, right, kern, final_margin, limited, first, first_margin in zip(
        lefts, rights, kerns, final_margins, guarded, proposed, proposed_margins)]


def run_autokern(font_path, master, request, cache=None):
    """The autokern result for one request: every requested pair once, in
    order, with its proposed kerning and white area."""
    if not isinstance(request, dict):
        raise OperationError(INVALID_REQUEST)
    font = _master_font(font_path, master, cache)
    measure = measure_for(font)
    lefts, rights, kerns = _read_pairs(request)
    measure_only = _flag(request.get("measureOnly", False))
    positive_only = _flag(request.get("positiveOnly", False))
    target_value = _number(request.get("target"))
    to_units = 1.0 / measure.scale

    left_rows = measure.rows_for(lefts)
    right_rows = measure.rows_for(rights)
    if measure_only:
        margins, closest, _ = measure.pair_measures(left_rows, right_rows, with_features=False)
    else:
        model = load_model()
        # The least shown value, rounded up to whole units of the font.
        smallest = math.ceil(SMALLEST * to_units - 1e-9) * measure.scale
        margins, closest, optical = measure.pair_proposals(left_rows, right_rows, model, smallest, measure.shift(model))
    measured = np.isfinite(margins)
    request_kern = kerns * measure.scale

    if measure_only:
        finals = request_kern
        guarded = np.zeros(len(lefts), bool)
        proposed = request_kern
        floor = np.full(len(lefts), -np.inf)
    else:
        reference = measure.reference_margin()
        target = target_value * measure.scale if target_value is not None else None
        if reference is None:
            reference = target if target is not None else 0.0
        if target is None:
            target = reference
        proposed = (target - reference) + optical
        if positive_only:
            proposed = np.maximum(proposed, 0.0)
        # Round in font units first, so the guard sees the value it answers.
        proposed = np.round(proposed * to_units) * measure.scale
        # No proposal brings the outlines closer than the safety gap; a pair
        # its designer drew closer than that (or overlapping) is not
        # tightened further.
        floor = np.minimum(0.0, SAFETY - closest)
        floor = np.where(np.isfinite(closest), floor, -np.inf)
        guarded = measured & (proposed < floor)
        finals = np.where(guarded, np.ceil(floor * to_units) * measure.scale, proposed)
        finals = np.where(measured, finals, request_kern)

    safety = _json_number(SAFETY * to_units)
    measured_list = measured.tolist()
    zero = np.where(measured, margins, 0.0)
    kern_out = _json_numbers(np.where(measured, finals * to_units, kerns))
    proposed_out = _json_numbers(np.where(measured, proposed * to_units, kerns))
    final_margins = [m if ok else None for m, ok in zip(
        _json_numbers((zero + np.where(measured, finals, 0.0)) * to_units), measured_list)]
    proposed_margins = [m if ok else None for m, ok in zip(
        _json_numbers((zero + np.where(measured, proposed, 0.0)) * to_units), measured_list)]
    with _no_cycle_collection():
        pairs = _answer_pairs(lefts, rights, kern_out, final_margins, guarded.tolist(), proposed_out,
                              proposed_margins, safety)
    if target_value is not None:
        result_target = _json_number(target_value)
    else:
        reference = measure.reference_margin()
        result_target = _json_number(reference * to_units) if reference is not None else 0
    return {
        "pairs": pairs,
        "target": result_target,
        "measureOnly": bool(measure_only),
    }
