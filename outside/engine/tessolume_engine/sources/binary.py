"""Compiled fonts (TrueType and CFF OpenType, static or variable).

Masters are the instances: the named instances of `fvar` for a variable font,
or the one instance "default" of a static font.  Instance ids are built from
the instance's coordinates ("wght=700,wdth=100"), so they stay the same when a
font is re-exported with its instances in another order.

Kerning is read from the GPOS `kern` feature (pair adjustments, formats 1 and
2, extension lookups included), else from an old-style `kern` table.  Class
kerning becomes groups: glyphs that fall into the same classes in every class
subtable form one group, named by one of its members, so that every group
pair has exactly one value.  Values at an instance include the font's
variation deltas.

A damaged font fails with one sentence, UNREADABLE, wherever it shows: a
table that does not fit in the file (a truncated font) when it is opened, a
table that cannot be decompiled when it is first read, a glyph that cannot
be decoded when it is drawn or measured.
"""

import contextlib
import functools
import io
import struct

import numpy as np
from fontTools.pens.boundsPen import ControlBoundsPen
from fontTools.ttLib import TTFont, TTLibError
from fontTools.varLib.varStore import VarStoreInstancer

from ._model import (
    LEFT_PREFIX,
    RIGHT_PREFIX,
    FontSource,
    MasterFont,
    MasterRef,
    SourceError,
    VerticalMetrics,
)

DEFAULT_INSTANCE_ID = "default"
UNREADABLE = "The compiled font could not be read."


def _format_coordinate(value):
    value = float(value)
    if value == int(value):
        return str(int(value))
    return ("%.4f" % value).rstrip("0").rstrip(".")


def instance_id(coordinates, axis_order):
    return ",".join(
        "%s=%s" % (tag, _format_coordinate(coordinates.get(tag, 0))) for tag in axis_order
    )


def _name(font, name_id):
    if "name" not in font or name_id in (None, 0xFFFF):
        return ""
    value = font["name"].getDebugName(name_id)
    return value.strip() if value else ""


@contextlib.contextmanager
def reading_tables():
    """Reports any failure inside as the font being unreadable: for code that
    does nothing but read the font's tables."""
    try:
        yield
    except SourceError:
        raise
    except Exception as exc:
        raise SourceError(UNREADABLE) from exc


def _reads_tables(method):
    """The method's failures are the font's (see reading_tables)."""

    @functools.wraps(method)
    def wrapper(*args, **kwargs):
        with reading_tables():
            return method(*args, **kwargs)

    return wrapper


class CheckedFont(TTFont):
    """A TTFont whose tables, read on first use, fail as SourceError; a table
    that is absent is still a KeyError (so `in` and `get` keep working)."""

    def _readTable(self, tag):
        if tag not in self.reader:
            raise KeyError("'%s' table not found" % tag)
        try:
            return super()._readTable(tag)
        except Exception as exc:
            self.tables.pop(tag, None)  # not the half-read table
            raise SourceError(UNREADABLE) from exc


def _check_table_extents(font, size):
    """Every table the directory lists lies inside the file's bytes."""
    tables = getattr(font.reader, "tables", None) or {}
    for entry in tables.values():
        offset = getattr(entry, "offset", None)
        length = getattr(entry, "length", None)
        if offset is None or length is None:
            continue  # WOFF2 unpacks its tables when it is opened
        if offset < 0 or length < 0 or offset + length > size:
            raise SourceError(UNREADABLE)


def open_font_file(path):
    """The font, read into memory so that no file stays open behind it."""
    try:
        with open(path, "rb") as handle:
            data = handle.read()
    except OSError as exc:
        raise SourceError(UNREADABLE) from exc
    with reading_tables():
        font = CheckedFont(io.BytesIO(data), lazy=True, fontNumber=0)
        _check_table_extents(font, len(data))
    return font


class BinarySource(FontSource):
    kind = "binary"

    def __init__(self, path, font=None):
        super().__init__(path)
        self.font = font if font is not None else open_font_file(path)
        font = self.font
        for tag in ("head", "hmtx", "maxp"):
            if tag not in font:
                raise SourceError(UNREADABLE)
        self.family = _name(font, 16) or _name(font, 1)
        self.axes = []
        self._locations = {}
        default_name = _name(font, 17) or _name(font, 2) or "Regular"
        if "fvar" in font:
            fvar = font["fvar"]
            self.axes = [a.axisTag for a in fvar.axes]
            defaults = {a.axisTag: a.defaultValue for a in fvar.axes}
            default_ref = None
            for inst in fvar.instances:
                coords = dict(defaults)
                coords.update(inst.coordinates)
                ref = MasterRef(
                    instance_id(coords, self.axes),
                    _name(font, inst.subfamilyNameID) or instance_id(coords, self.axes),
                )
                if ref.id in self._locations:
                    continue
                self._locations[ref.id] = coords
                self.masters.append(ref)
                if coords == defaults and default_ref is None:
                    default_ref = ref
            if not self.masters:
                self._locations[DEFAULT_INSTANCE_ID] = defaults
                self.masters.append(MasterRef(DEFAULT_INSTANCE_ID, default_name))
                default_ref = self.masters[0]
            self._default_id = (default_ref or self.masters[0]).id
        else:
            self._locations[DEFAULT_INSTANCE_ID] = {}
            self.masters.append(MasterRef(DEFAULT_INSTANCE_ID, default_name))
            self._default_id = DEFAULT_INSTANCE_ID

    @property
    def default_master_id(self):
        return self._default_id

    def _load_master(self, master_id):
        ref = next(m for m in self.masters if m.id == master_id)
        try:
            return BinaryMaster(self, ref, self._locations[master_id])
        except SourceError:
            raise
        except Exception as exc:  # a damaged table shows up only when it is read
            raise SourceError(UNREADABLE) from exc


class BinaryMaster(MasterFont):
    kind = "binary"

    def __init__(self, source, ref, coordinates):
        super().__init__()
        font = source.font
        self.source = source
        self.font = font
        self.master_id = ref.id
        self.master_name = ref.name
        self.family = source.family
        self.upm = int(font["head"].unitsPerEm) or 1000
        self.glyph_order = list(font.getGlyphOrder())

        self.coordinates = dict(coordinates or {})
        normalized = None
        if coordinates and "fvar" in font:
            defaults = {a.axisTag: a.defaultValue for a in font["fvar"].axes}
            if coordinates != defaults:
                normalized = font.normalizeLocation(coordinates)
        self.location = normalized
        self._var_instancer = None
        if normalized and "GDEF" in font:
            store = getattr(font["GDEF"].table, "VarStore", None)
            if store is not None:
                self._var_instancer = VarStoreInstancer(store, font["fvar"].axes, normalized)

        self._is_glyf = "glyf" in font and not ("CFF " in font or "CFF2" in font)
        self._glyph_set = None
        self._ft_glyph_set = font.getGlyphSet(location=normalized, normalized=True)
        self._glyf_cache = {}
        if self._is_glyf:
            self._glyf = font["glyf"]
        self.advance_widths = self._read_advances()
        self.code_points = self._read_code_points()
        self.metrics = self._read_metrics()
        self.left_groups, self.right_groups, self.kerning = read_kerning(self)

    # -- tables ----------------------------------------------------------

    def _read_advances(self):
        metrics = self.font["hmtx"].metrics
        if not self.location:
            return {name: metrics[name][0] for name in self.glyph_order}
        widths = {}
        hvar = getattr(self.font.get("HVAR"), "table", None) if "HVAR" in self.font else None
        if hvar is not None:
            instancer = VarStoreInstancer(hvar.VarStore, self.font["fvar"].axes, self.location)
            mapping = hvar.AdvWidthMap.mapping if hvar.AdvWidthMap is not None else None
            get_id = self.font.getGlyphID
            for name in self.glyph_order:
                varidx = mapping[name] if mapping is not None else get_id(name)
                widths[name] = otround(metrics[name][0] + instancer[varidx])
            return widths
        glyph_set = self._ft_glyph_set
        for name in self.glyph_order:
            glyph = glyph_set[name]
            if self._is_glyf:
                # Without HVAR the phantom points carry the varied width.
                self._glyf_cache[name] = glyph._getGlyphAndOffset()
            widths[name] = otround(glyph.width)
        return widths

    def _read_code_points(self):
        reverse = {}
        if "cmap" in self.font:
            best = self.font["cmap"].getBestCmap() or {}
            for cp in sorted(best):
                reverse.setdefault(best[cp], []).append(cp)
        return reverse

    def _read_metrics(self):
        font = self.font
        os2 = font["OS/2"] if "OS/2" in font else None
        hhea = font["hhea"] if "hhea" in font else None
        ascender = descender = None
        x_height = cap_height = None
        if os2 is not None:
            ascender, descender = os2.sTypoAscender, os2.sTypoDescender
            if getattr(os2, "version", 0) >= 2:
                x_height = getattr(os2, "sxHeight", None) or None
                cap_height = getattr(os2, "sCapHeight", None) or None
        if (not ascender and not descender) and hhea is not None:
            ascender, descender = hhea.ascent, hhea.descent
        if ascender is None:
            ascender, descender = 0.8 * self.upm, -0.2 * self.upm
        italic = float(font["post"].italicAngle) if "post" in font else 0.0
        if self.location and "slnt" in self.coordinates:
            italic = float(self.coordinates["slnt"])
        deltas = self._mvar_deltas()
        ascender += deltas.get("hasc", 0)
        descender += deltas.get("hdsc", 0)
        if x_height is None:
            x_height = self._glyph_top("x", 0.5 * self.upm)
        else:
            x_height += deltas.get("xhgt", 0)
        if cap_height is None:
            cap_height = self._glyph_top("H", 0.7 * self.upm)
        else:
            cap_height += deltas.get("cpht", 0)
        return VerticalMetrics(ascender, descender, x_height, cap_height, italic)

    def _mvar_deltas(self):
        if not self.location or "MVAR" not in self.font:
            return {}
        table = self.font["MVAR"].table
        store = getattr(table, "VarStore", None)
        if store is None:
            return {}
        instancer = VarStoreInstancer(store, self.font["fvar"].axes, self.location)
        return {rec.ValueTag: instancer[rec.VarIdx] for rec in (table.ValueRecord or [])}

    def _glyph_top(self, char, fallback):
        name = self.cmap.get(ord(char))
        if name:
            box = self.bounds(name)
            if box:
                return box[3]
        return fallback

    # -- outlines --------------------------------------------------------

    @_reads_tables
    def _glyf_glyph(self, name):
        """The glyf glyph at this instance and its drawing offset, made once."""
        entry = self._glyf_cache.get(name)
        if entry is None:
            entry = self._ft_glyph_set[name]._getGlyphAndOffset()
            self._glyf_cache[name] = entry
        return entry

    @_reads_tables
    def _draw_points_raw(self, name, point_pen):
        if self._is_glyf:
            tt_glyph, offset = self._glyf_glyph(name)
            tt_glyph.drawPoints(point_pen, self._glyf, offset)
        else:
            self._ft_glyph_set[name].drawPoints(point_pen)

    @_reads_tables
    def _read_own_parts(self, name):
        if not self._is_glyf:
            return super()._read_own_parts(name)
        if not self.location:
            raw = getattr(self._glyf.glyphs.get(name), "data", None)
            if raw:
                decoded = decode_simple_glyph(raw)
                if decoded is not None:
                    coords, on_curve, ends, x_min = decoded
                    offset = self.font["hmtx"].metrics[name][1] - x_min
                    if offset:
                        coords[:, 0] += offset
                    starts = [0] + [int(e) + 1 for e in ends[:-1]]
                    return (
                        [coords[a : int(b) + 1] for a, b in zip(starts, ends)],
                        [on_curve[a : int(b) + 1] for a, b in zip(starts, ends)],
                        [],
                    )
        glyph, offset = self._glyf_glyph(name)
        if glyph.isComposite():
            parts = []
            for component in glyph.components:
                base, transformation = component.getComponentInfo()
                parts.append((base, tuple(transformation)))
            return [], [], parts
        if glyph.numberOfContours <= 0:
            return [], [], []
        raw = getattr(glyph.coordinates, "_a", None)
        if raw is not None:
            coords = np.frombuffer(raw, dtype=float).reshape(-1, 2).copy()
        else:
            coords = np.array(list(glyph.coordinates), dtype=float).reshape(-1, 2)
        if offset:
            coords[:, 0] += offset
        flags = np.frombuffer(bytes(glyph.flags), dtype=np.uint8) & 1
        contours, on_curve, start = [], [], 0
        for end in glyph.endPtsOfContours:
            contours.append(coords[start : end + 1])
            on_curve.append(flags[start : end + 1].astype(bool))
            start = end + 1
        return contours, on_curve, []

    @_reads_tables
    def bounds(self, name):
        """TrueType glyphs are bounded by all their points, on- and
        off-curve, as the glyf table itself bounds them (and as the font's
        left side bearings are measured); CFF glyphs by their curves."""
        if not self._is_glyf:
            return super().bounds(name)
        if name in self._bounds:
            return self._bounds[name]
        if not self.location:
            header = self._glyf_header(name)
            if header is not None:
                contours, x_min, y_min, x_max, y_max = header
                box = None
                if contours:
                    # Simple glyphs are drawn shifted to the bearing that the
                    # metrics give; composites where their components are.
                    offset = self.font["hmtx"].metrics[name][1] - x_min if contours > 0 else 0
                    box = (float(x_min + offset), float(y_min), float(x_max + offset), float(y_max))
                self._bounds[name] = box
                return box
        self._bounds[name] = None
        pen = ControlBoundsPen(None)
        self.draw(name, pen)
        box = tuple(float(v) for v in pen.bounds) if pen.bounds else None
        self._bounds[name] = box
        return box

    def _glyf_header(self, name):
        """(numberOfContours, xMin, yMin, xMax, yMax) as the glyf table holds
        them, or None when the glyph cannot be found."""
        glyph = self._glyf.glyphs.get(name)
        if glyph is None:
            return None
        raw = getattr(glyph, "data", None)
        if raw is not None:
            if len(raw) < 10:
                return (0, 0, 0, 0, 0)
            return struct.unpack(">hhhhh", raw[:10])
        if not getattr(glyph, "numberOfContours", 0):
            return (0, 0, 0, 0, 0)
        return (glyph.numberOfContours, glyph.xMin, glyph.yMin, glyph.xMax, glyph.yMax)

    def varied(self, value, device):
        """A GPOS value plus its variation delta at this instance."""
        if device is None or self._var_instancer is None:
            return value
        if getattr(device, "DeltaFormat", 0) != 0x8000:
            return value
        varidx = (device.StartSize << 16) + device.EndSize
        return otround(value + self._var_instancer[varidx])



def decode_simple_glyph(data):
    """(points, on-curve flags, contour end indices, header xMin) of a simple
    glyf glyph's compiled bytes, decoded with array operations; None for a
    composite, an empty or a malformed glyph (fontTools then reads it)."""
    try:
        if len(data) < 12:
            return None
        contours = int.from_bytes(data[0:2], "big", signed=True)
        if contours <= 0:
            return None
        x_min = int.from_bytes(data[2:4], "big", signed=True)
        ends = np.frombuffer(data, ">u2", contours, 10).astype(np.int64)
        count = int(ends[-1]) + 1
        if count <= 0 or (np.diff(ends) <= 0).any():
            return None
        pos = 10 + 2 * contours
        pos += 2 + int.from_bytes(data[pos : pos + 2], "big")
        flags = bytearray(count)
        i = 0
        while i < count:
            flag = data[pos]
            pos += 1
            if flag & 0x08:
                repeat = data[pos] + 1
                pos += 1
                flags[i : i + repeat] = bytes((flag,)) * repeat
                i += repeat
            else:
                flags[i] = flag
                i += 1
        flags = np.frombuffer(bytes(flags[:count]), np.uint8)
        buffer = np.frombuffer(data, np.uint8)
        deltas = []
        for short_bit, same_bit in ((0x02, 0x10), (0x04, 0x20)):
            short = (flags & short_bit) != 0
            same = (flags & same_bit) != 0
            sizes = np.where(short, 1, np.where(same, 0, 2))
            offsets = pos + np.concatenate(([0], np.cumsum(sizes)[:-1]))
            total = int(sizes.sum())
            if pos + total > len(data):
                return None
            delta = np.zeros(count, np.int64)
            one = offsets[short]
            delta[short] = np.where(same[short], 1, -1) * buffer[one].astype(np.int64)
            wide = sizes == 2
            two = offsets[wide]
            delta[wide] = ((buffer[two].astype(np.uint16) << 8) | buffer[two + 1]).astype(np.int16)
            deltas.append(np.cumsum(delta))
            pos += total
        points = np.stack(deltas, axis=1).astype(float)
        return points, (flags & 0x01).astype(bool), ends, x_min
    except (IndexError, ValueError):
        return None


def otround(value):
    return int(value + 0.5) if value >= 0 else -int(-value + 0.5)


# ---------------------------------------------------------------------------
# Kerning


def _kern_lookups(font):
    if "GPOS" not in font:
        return []
    table = font["GPOS"].table
    if not table.FeatureList or not table.LookupList:
        return []
    indices = set()
    for record in table.FeatureList.FeatureRecord:
        if record.FeatureTag == "kern":
            indices.update(record.Feature.LookupListIndex)
    lookups = []
    for index in sorted(indices):
        lookup = table.LookupList.Lookup[index]
        subtables = []
        for sub in lookup.SubTable:
            if lookup.LookupType == 9:
                if sub.ExtensionLookupType != 2:
                    continue
                sub = sub.ExtSubTable
            elif lookup.LookupType != 2:
                continue
            subtables.append(sub)
        if subtables:
            lookups.append(subtables)
    return lookups


def _advance(master, value_record):
    if value_record is None:
        return 0
    value = getattr(value_record, "XAdvance", 0) or 0
    return master.varied(value, getattr(value_record, "XAdvDevice", None))


def read_kerning(master):
    """Groups and kerning records of one instance: (left_groups, right_groups,
    kerning), kerning keyed by (left token, right token)."""
    font = master.font
    lookups = _kern_lookups(font)
    if not lookups:
        return {}, {}, _read_kern_table(font)

    order_index = {name: i for i, name in enumerate(master.glyph_order)}
    class_subtables = []  # (lookup index, position in lookup, subtable)
    for li, subtables in enumerate(lookups):
        for si, sub in enumerate(subtables):
            if sub.Format == 2:
                class_subtables.append((li, si, sub))

    # Signatures: the class of a glyph side in every class subtable.
    left_sig = {}
    right_sig = {}
    for k, (_, _, sub) in enumerate(class_subtables):
        defs1 = sub.ClassDef1.classDefs if sub.ClassDef1 else {}
        for name in sub.Coverage.glyphs:
            left_sig.setdefault(name, {})[k] = defs1.get(name, 0)
        defs2 = sub.ClassDef2.classDefs if sub.ClassDef2 else {}
        for name, cls in defs2.items():
            if cls:
                right_sig.setdefault(name, {})[k] = cls

    def build_groups(signatures):
        buckets = {}
        for name, sig in signatures.items():
            buckets.setdefault(tuple(sorted(sig.items())), []).append(name)
        groups = {}
        group_of_sig = {}
        for sig, members in buckets.items():
            members.sort(key=lambda n: order_index.get(n, len(order_index)))
            group_name = min(members, key=lambda n: (len(n), order_index.get(n, 0)))
            group_of_sig[sig] = group_name
            for name in members:
                groups[name] = group_name
        return groups, buckets, group_of_sig

    right_groups, left_buckets, left_group_of = build_groups(left_sig)
    left_groups, right_buckets, right_group_of = build_groups(right_sig)

    # For each class subtable: class1 -> right-side group names (the left
    # glyphs' groups) and class2 -> left-side group names.
    class1_groups = [dict() for _ in class_subtables]
    class2_groups = [dict() for _ in class_subtables]
    for sig, group in left_group_of.items():
        for k, cls in sig:
            class1_groups[k].setdefault(cls, []).append(group)
    for sig, group in right_group_of.items():
        for k, cls in sig:
            class2_groups[k].setdefault(cls, []).append(group)

    kerning = {}
    # Which lookup decides for a left glyph: within a lookup the first
    # subtable that covers it; the first lookup with a value wins.
    for li, subtables in enumerate(lookups):
        covered = set()  # left glyphs decided by an earlier class subtable here
        seen_groups = set()
        listed = set()  # glyph pairs this lookup decided
        for si, sub in enumerate(subtables):
            if sub.Format == 1:
                _pair_records(master, sub, covered, listed, kerning)
            elif sub.Format == 2:
                k = next(i for i, e in enumerate(class_subtables) if e[2] is sub)
                _class_records(master, sub, k, class1_groups[k], class2_groups[k],
                               covered, seen_groups, kerning)
                covered.update(sub.Coverage.glyphs)
    return left_groups, right_groups, kerning


def _pair_records(master, sub, covered, listed, kerning):
    """Glyph pair records.  A pair listed with 0 is kept: it stops the class
    value that would apply otherwise; a later lookup's value still counts."""
    fmt1 = sub.ValueFormat1
    for first, pair_set in zip(sub.Coverage.glyphs, sub.PairSet):
        if first in covered:
            continue
        for record in pair_set.PairValueRecord:
            key = (first, record.SecondGlyph)
            if key in listed:
                continue
            listed.add(key)
            value = _advance(master, record.Value1) if fmt1 else 0
            if key not in kerning or (value and not kerning[key]):
                kerning[key] = value
    # A glyph covered by a pair subtable still falls through to later
    # subtables for seconds it does not list, so it is not marked covered.


def _class_records(master, sub, k, class1_groups, class2_groups, covered, seen_groups, kerning):
    defs1 = sub.ClassDef1.classDefs if sub.ClassDef1 else {}
    live_class1 = {}
    for name in sub.Coverage.glyphs:
        if name not in covered:
            live_class1.setdefault(defs1.get(name, 0), True)
    for cls1, record in enumerate(sub.Class1Record):
        if cls1 not in live_class1:
            continue
        left_tokens = [g for g in class1_groups.get(cls1, ()) if g not in seen_groups]
        if not left_tokens:
            continue
        for cls2, record2 in enumerate(record.Class2Record):
            if not cls2:
                continue
            value = _advance(master, record2.Value1)
            if not value:
                continue
            for right in class2_groups.get(cls2, ()):
                for left in left_tokens:
                    key = (LEFT_PREFIX + left, RIGHT_PREFIX + right)
                    if key not in kerning:
                        kerning[key] = value
        seen_groups.update(left_tokens)


def _read_kern_table(font):
    kerning = {}
    if "kern" not in font:
        return kerning
    for table in getattr(font["kern"], "kernTables", []):
        if getattr(table, "format", None) != 0:
            continue
        coverage = getattr(table, "coverage", 1)
        if coverage & 0x2 or coverage & 0x4:  # minimum values or cross-stream
            continue
        for key, value in table.kernTable.items():
            if value and key not in kerning:
                kerning[key] = value
    return kerning
