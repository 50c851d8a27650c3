"""The designer's kerning of a font, resolved per glyph pair, for the benchmark.

The benchmark compares proposals with what the designer set, so it reads the
kerning on its own terms: the pair and class kerning of a compiled font's GPOS
(or legacy 'kern') table, or a Glyphs master's kerning with its groups.
"""

import glyphsLib
from fontTools.ttLib import TTFont


def glyphs_master_kerning(path, master_id, names):
    """Return {(left, right): value} for every pair of `names` in one master."""
    font = glyphsLib.GSFont(path)
    table = font.kerning.get(master_id, {})
    by_id = {g.id: g.name for g in font.glyphs if getattr(g, "id", None)}

    def key(k):
        return by_id.get(k, k)

    table = {key(l): {key(r): v for r, v in row.items()} for l, row in table.items()}
    right_group = {}
    left_group = {}
    for g in font.glyphs:
        if g.rightKerningGroup:
            right_group[g.name] = "@MMK_L_" + g.rightKerningGroup
        if g.leftKerningGroup:
            left_group[g.name] = "@MMK_R_" + g.leftKerningGroup
    out = {}
    for left in names:
        for right in names:
            lg = right_group.get(left)
            rg = left_group.get(right)
            value = 0
            for a, b in ((left, right), (left, rg), (lg, right), (lg, rg)):
                if a is None or b is None:
                    continue
                row = table.get(a)
                if row is not None and b in row:
                    value = row[b]
                    break
            out[(left, right)] = float(value)
    return out


def _pair_pos_value(subtable, first, second):
    """The x advance a PairPos subtable gives (first, second), or None when it does not apply."""
    if subtable.Format == 1:
        cov = subtable.Coverage.glyphs
        try:
            index = cov.index(first)
        except ValueError:
            return None
        for rec in subtable.PairSet[index].PairValueRecord:
            if rec.SecondGlyph == second:
                v = rec.Value1
                return float(getattr(v, "XAdvance", 0) or 0) if v is not None else 0.0
        return None
    if subtable.Format == 2:
        if first not in subtable._coverage_set:
            return None
        c1 = subtable.ClassDef1.classDefs.get(first, 0)
        c2 = subtable.ClassDef2.classDefs.get(second, 0)
        rec = subtable.Class1Record[c1].Class2Record[c2]
        v = rec.Value1
        return float(getattr(v, "XAdvance", 0) or 0) if v is not None else 0.0
    return None


def compiled_font_kerning(path, names, font_number=0, location=None):
    """Return {(left, right): value} from the 'kern' feature of GPOS (else the 'kern' table)."""
    font = TTFont(path, fontNumber=font_number, lazy=False)
    if location and "fvar" in font:
        from fontTools.varLib import instancer

        font = instancer.instantiateVariableFont(font, location)
    cmap = font.getBestCmap()
    glyph_of = {}
    for name in names:
        cp = ord(name) if len(name) == 1 else None
        glyph_of[name] = cmap.get(cp, name) if cp is not None else name
    out = {(l, r): 0.0 for l in names for r in names}
    if "GPOS" in font and font["GPOS"].table.FeatureList is not None:
        gpos = font["GPOS"].table
        lookup_ids = set()
        for rec in gpos.FeatureList.FeatureRecord:
            if rec.FeatureTag == "kern":
                lookup_ids.update(rec.Feature.LookupListIndex)
        subtables_by_lookup = []
        for li in sorted(lookup_ids):
            lookup = gpos.LookupList.Lookup[li]
            subs = []
            for st in lookup.SubTable:
                if lookup.LookupType == 9:
                    st = st.ExtSubTable
                    if st.LookupType != 2:
                        continue
                elif lookup.LookupType != 2:
                    continue
                if st.Format == 2:
                    st._coverage_set = set(st.Coverage.glyphs)
                subs.append(st)
            subtables_by_lookup.append(subs)
        for l in names:
            for r in names:
                gl, gr = glyph_of[l], glyph_of[r]
                total = 0.0
                for subs in subtables_by_lookup:
                    for st in subs:
                        v = _pair_pos_value(st, gl, gr)
                        if v is not None:
                            total += v
                            break
                out[(l, r)] = total
        return out, font["head"].unitsPerEm
    if "kern" in font:
        for table in font["kern"].kernTables:
            for (gl, gr), v in table.kernTable.items():
                for l in names:
                    if glyph_of[l] != gl:
                        continue
                    for r in names:
                        if glyph_of[r] == gr:
                            out[(l, r)] += float(v)
    return out, font["head"].unitsPerEm
