"""Records and the shared behaviour of every source kind's master font."""

from collections.abc import Mapping
from dataclasses import dataclass

import numpy as np

from fontTools.pens.boundsPen import BoundsPen
from fontTools.pens.pointPen import PointToSegmentPen
from fontTools.pens.transformPen import TransformPointPen

LEFT_PREFIX = "@MMK_L_"
RIGHT_PREFIX = "@MMK_R_"
# Kerning group names of UFO sources.
KERN1 = "public.kern1."
KERN2 = "public.kern2."

# Nesting deeper than this is a component cycle or a broken font.
MAX_COMPONENT_DEPTH = 32


class SourceError(Exception):
    """A font source that cannot be read; the text is one user-facing sentence."""


@dataclass(frozen=True)
class MasterRef:
    id: str
    name: str


@dataclass(frozen=True)
class VerticalMetrics:
    ascender: float
    descender: float
    x_height: float
    cap_height: float
    italic_angle: float


class FontSource:
    """A parsed font file with its selectable masters.

    Subclasses set `kind`, `path`, `family`, `masters` and implement
    `_load_master(master_id)`; `master` adds the default choice and caching.
    """

    kind = ""

    def __init__(self, path):
        self.path = path
        self.family = ""
        self.masters = []
        self._cache = {}

    @property
    def default_master_id(self):
        return self.masters[0].id if self.masters else ""

    def resolve_master_id(self, master_id):
        ids = {m.id for m in self.masters}
        if master_id in ids:
            return master_id
        return self.default_master_id

    def master(self, master_id=""):
        key = self.resolve_master_id(master_id or "")
        font = self._cache.get(key)
        if font is None:
            font = self._load_master(key)
            self._cache[key] = font
        return font

    def _load_master(self, master_id):  # pragma: no cover - abstract
        raise NotImplementedError


class MasterFont:
    """One master (or instance) of a font, in the shape every operation reads.

    Subclasses fill the plain attributes in their constructor and implement
    `_draw_points_raw(name, point_pen)`, which may call `addComponent` on the
    pen; the base class resolves components from it.  They may override
    `draw`, `bounds` and `outline_points` with faster paths.
    """

    kind = ""

    def __init__(self):
        self.master_id = ""
        self.master_name = ""
        self.family = ""
        self.upm = 1000
        self.glyph_order = []
        self.metrics = VerticalMetrics(800, -200, 500, 700, 0)
        self.advance_widths = {}
        self.code_points = {}
        self.left_groups = {}
        self.right_groups = {}
        self.kerning = {}
        self._cmap = None
        self._members = None
        self._glyph_set = None
        self._bounds = {}
        self._parts = {}

    # -- outlines ---------------------------------------------------------

    def _assign_kerning_groups(self, groups):
        """Fills `right_groups` and `left_groups` from UFO-named groups: the
        first side's groups ("public.kern1.") name a glyph's right side, the
        second side's its left side.  Members missing from the font are
        skipped; a glyph in two groups of one side keeps the first, with a
        warning."""
        for group, members in groups.items():
            if group.startswith(KERN1):
                side, target, label = group[len(KERN1):], self.right_groups, "first"
            elif group.startswith(KERN2):
                side, target, label = group[len(KERN2):], self.left_groups, "second"
            else:
                continue
            for member in members:
                if member not in self.advance_widths:
                    continue
                if member in target and target[member] != side:
                    self.warnings.append(
                        "The glyph %s is in more than one %s-side kerning group; %s is kept."
                        % (member, label, target[member])
                    )
                    continue
                target[member] = side

    def _assign_kerning(self, ufo_kerning, groups):
        """Fills `kerning` from UFO-named kerning ("public.kern1."/"public.kern2."
        groups become "@MMK_L_"/"@MMK_R_" tokens), with one warning naming the
        glyphs and groups it refers to that the font does not have."""
        missing = set()
        for (first, second), value in ufo_kerning.items():
            if value is None:
                continue
            left = LEFT_PREFIX + first[len(KERN1):] if first.startswith(KERN1) else first
            right = RIGHT_PREFIX + second[len(KERN2):] if second.startswith(KERN2) else second
            for raw in (first, second):
                if raw.startswith(KERN1) or raw.startswith(KERN2):
                    if raw not in groups:
                        missing.add(raw)
                elif raw not in self.advance_widths:
                    missing.add(raw)
            self.kerning[(left, right)] = value
        if missing:
            listed = ", ".join(sorted(missing)[:10])
            more = "" if len(missing) <= 10 else " and %d more" % (len(missing) - 10)
            self.warnings.append(
                "The kerning names glyphs or groups that are not in the font: %s%s." % (listed, more)
            )

    def _draw_points_raw(self, name, point_pen):  # pragma: no cover - abstract
        raise NotImplementedError

    def component_names(self, name):
        """Base glyph names of the glyph's own components (not resolved)."""
        return [base for base, _ in self._own_parts(name)[2]]

    def outline_points(self, name):
        """The glyph's own contours as lists of (x, y) points, on- and off-curve,
        and the base names of its components; components are not resolved."""
        contours, _, components = self._own_parts(name)
        return [[(float(x), float(y)) for x, y in c] for c in contours], [b for b, _ in components]

    def own_outline(self, name):
        """The glyph's own outline as arrays: (contours, on_curve, components),
        each contour an N x 2 float array, on_curve the matching boolean
        arrays, components the base glyph names (not resolved)."""
        contours, on_curve, components = self._own_parts(name)
        return contours, on_curve, [base for base, _ in components]

    def _own_parts(self, name):
        """(contours, on_curve, [(base name, transformation)]) of the glyph,
        read once."""
        parts = self._parts.get(name)
        if parts is None:
            parts = self._read_own_parts(name)
            self._parts[name] = parts
        return parts

    def _read_own_parts(self, name):
        collector = _FlaggedCollector()
        self._draw_points_raw(name, collector)
        return collector.result()

    def draw_points(self, name, point_pen):
        if name not in self.advance_widths:
            return
        self._draw_points_raw(name, _ResolvingPointPen(self, point_pen, 0, (name,)))

    def draw(self, name, pen):
        if name not in self.advance_widths:
            return
        self.draw_points(name, PointToSegmentPen(pen))

    def bounds(self, name):
        if name in self._bounds:
            return self._bounds[name]
        self._bounds[name] = None  # a component cycle meets an empty box
        box = self._composed_bounds(name)
        if box is False:
            pen = BoundsPen(None)
            self.draw(name, pen)
            box = pen.bounds
        self._bounds[name] = box
        return box

    def _composed_bounds(self, name):
        """Exact bounds from the glyph's own points and its components' bounds,
        or False when only drawing the curves can tell (an off-curve point
        outside the on-curve box, or a rotated or skewed component)."""
        if name not in self.advance_widths:
            return None
        contours, on_curve, components = self._own_parts(name)
        boxes = []
        if contours:
            points = np.concatenate(contours)
            on = np.concatenate(on_curve)
            if len(points):
                if not on.any():
                    return False
                on_points = points[on]
                low = on_points.min(axis=0)
                high = on_points.max(axis=0)
                if not on.all():
                    off_points = points[~on]
                    if (off_points.min(axis=0) < low).any() or (off_points.max(axis=0) > high).any():
                        return False
                boxes.append((low[0], low[1], high[0], high[1]))
        for base, transformation in components:
            xx, xy, yx, yy, dx, dy = transformation
            if xy or yx:
                return False
            box = self.bounds(base)
            if box is None:
                continue
            xs = (box[0] * xx + dx, box[2] * xx + dx)
            ys = (box[1] * yy + dy, box[3] * yy + dy)
            boxes.append((min(xs), min(ys), max(xs), max(ys)))
        if not boxes:
            return None
        return (
            float(min(b[0] for b in boxes)),
            float(min(b[1] for b in boxes)),
            float(max(b[2] for b in boxes)),
            float(max(b[3] for b in boxes)),
        )

    @property
    def glyph_set(self):
        if self._glyph_set is None:
            self._glyph_set = _MasterGlyphSet(self)
        return self._glyph_set

    # -- encoding and kerning -------------------------------------------

    @property
    def cmap(self):
        if self._cmap is None:
            cmap = {}
            for name in self.glyph_order:
                for cp in self.code_points.get(name, ()):
                    cmap.setdefault(cp, name)
            self._cmap = cmap
        return self._cmap

    def _group_index(self):
        if self._members is None:
            members = {}
            for name in self.glyph_order:
                group = self.right_groups.get(name)
                if group:
                    members.setdefault(LEFT_PREFIX + group, []).append(name)
                group = self.left_groups.get(name)
                if group:
                    members.setdefault(RIGHT_PREFIX + group, []).append(name)
            self._members = members
        return self._members

    def group_members(self, token):
        return list(self._group_index().get(token, ()))

    def left_token(self, name):
        group = self.right_groups.get(name)
        return LEFT_PREFIX + group if group else name

    def right_token(self, name):
        group = self.left_groups.get(name)
        return RIGHT_PREFIX + group if group else name

    def pair_value(self, left, right):
        kerning = self.kerning
        lt = self.left_token(left)
        rt = self.right_token(right)
        for key in ((left, right), (left, rt), (lt, right), (lt, rt)):
            value = kerning.get(key)
            if value is not None:
                return value
        return 0


class _ResolvingPointPen:
    """Passes contours through and replaces components by their outlines."""

    def __init__(self, font, out, depth, chain):
        self.font = font
        self.out = out
        self.depth = depth
        self.chain = chain

    def beginPath(self, identifier=None, **kwargs):
        self.out.beginPath()

    def endPath(self):
        self.out.endPath()

    def addPoint(self, pt, segmentType=None, smooth=False, name=None, identifier=None, **kwargs):
        self.out.addPoint(pt, segmentType, smooth, name)

    def addComponent(self, baseGlyphName, transformation, identifier=None, **kwargs):
        font = self.font
        if (
            baseGlyphName not in font.advance_widths
            or baseGlyphName in self.chain
            or self.depth >= MAX_COMPONENT_DEPTH
        ):
            return
        inner = _ResolvingPointPen(
            font,
            TransformPointPen(self.out, tuple(transformation)),
            self.depth + 1,
            self.chain + (baseGlyphName,),
        )
        font._draw_points_raw(baseGlyphName, inner)


class _FlaggedCollector:
    def __init__(self):
        self.contours = []
        self.flags = []
        self.components = []
        self._points = None
        self._on = None

    def beginPath(self, identifier=None, **kwargs):
        self._points = []
        self._on = []

    def endPath(self):
        if self._points is not None:
            self.contours.append(self._points)
            self.flags.append(self._on)
        self._points = self._on = None

    def addPoint(self, pt, segmentType=None, smooth=False, name=None, identifier=None, **kwargs):
        if self._points is not None:
            self._points.append((pt[0], pt[1]))
            self._on.append(segmentType is not None)

    def addComponent(self, baseGlyphName, transformation, identifier=None, **kwargs):
        self.components.append((baseGlyphName, tuple(transformation)))

    def result(self):
        contours = [np.asarray(c, dtype=float).reshape(-1, 2) for c in self.contours]
        on_curve = [np.asarray(f, dtype=bool) for f in self.flags]
        return contours, on_curve, self.components


class _MasterGlyph:
    __slots__ = ("_font", "name", "width")

    def __init__(self, font, name):
        self._font = font
        self.name = name
        self.width = font.advance_widths[name]

    def draw(self, pen):
        self._font.draw(self.name, pen)

    def drawPoints(self, point_pen):
        self._font.draw_points(self.name, point_pen)


class _MasterGlyphSet(Mapping):
    def __init__(self, font):
        self._font = font

    def __getitem__(self, name):
        if name not in self._font.advance_widths:
            raise KeyError(name)
        return _MasterGlyph(self._font, name)

    def __iter__(self):
        return iter(self._font.glyph_order)

    def __len__(self):
        return len(self._font.glyph_order)

    def __contains__(self, name):
        return name in self._font.advance_widths


# Private-use code points for unencoded glyphs: the BMP area first, then the
# supplementary private-use planes.
PRIVATE_RANGES = ((0xE000, 0xF8FF), (0xF0000, 0xFFFFD), (0x100000, 0x10FFFD))


def assign_private_code_points(glyph_order, used_code_points):
    """{glyph name: private-use code point} for every name in `glyph_order`,
    in that order, skipping the code points in `used_code_points`."""
    used = set(used_code_points)
    assigned = {}
    ranges = iter(PRIVATE_RANGES)
    low, high = next(ranges)
    cp = low
    for name in glyph_order:
        while True:
            if cp > high:
                try:
                    low, high = next(ranges)
                except StopIteration:
                    return assigned
                cp = low
            if cp in used:
                cp += 1
                continue
            break
        assigned[name] = cp
        cp += 1
    return assigned


def display_code_points(font):
    """{glyph name: (code point, encoded)} for every glyph of a MasterFont: its
    lowest own code point, or a private-use one assigned in glyph order to the
    unencoded glyphs.  Only the glyph order and the cmap decide, so every
    master or instance of one font numbers its glyphs alike."""
    result = {}
    unencoded = []
    for name in font.glyph_order:
        cps = font.code_points.get(name)
        if cps:
            result[name] = (cps[0], True)
        else:
            unencoded.append(name)
    for name, cp in assign_private_code_points(unencoded, font.cmap.keys()).items():
        result[name] = (cp, False)
    return result
