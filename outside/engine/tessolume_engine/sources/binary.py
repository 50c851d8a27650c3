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
"""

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


def open_font_file(path):
    try:
        return TTFont(path, lazy=True, fontNumber=0)
    except (TTLibError, OSError, ValueError, KeyError, AssertionError, IndexError) as exc:
        raise SourceError(UNREADABLE) from exc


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
                glyph._getGlyphAndOffset()  # phantom points carry the varied width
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

    def _draw_points_raw(self, name, point_pen):
        glyph = self._ft_glyph_set[name]
        if self._is_glyf:
            tt_glyph, offset = glyph._getGlyphAndOffset()
            tt_glyph.drawPoints(point_pen, self._glyf, offset)
        else:
            glyph.drawPoints(point_pen)

    def varied(self, value, device):
        """A GPOS value plus its variation delta at this instance."""
        if device is None or self._var_instancer is None:
            return value
        if getattr(device, "DeltaFormat", 0) != 0x8000:
            return value
        varidx = (device.StartSize << 16) + device.EndSize
        return otround(value + self._var_instancer[varidx])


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
        for si, sub in enumerate(subtables):
            if sub.Format == 1:
                _pair_records(master, sub, covered, kerning)
            elif sub.Format == 2:
                k = next(i for i, e in enumerate(class_subtables) if e[2] is sub)
                _class_records(master, sub, k, class1_groups[k], class2_groups[k],
                               covered, seen_groups, kerning)
                covered.update(sub.Coverage.glyphs)
    return left_groups, right_groups, kerning


def _pair_records(master, sub, covered, kerning):
    fmt1 = sub.ValueFormat1
    for first, pair_set in zip(sub.Coverage.glyphs, sub.PairSet):
        if first in covered:
            continue
        for record in pair_set.PairValueRecord:
            key = (first, record.SecondGlyph)
            if key in kerning:
                continue
            value = _advance(master, record.Value1) if fmt1 else 0
            if value:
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
