"""Inspections: what the editor reads of a font when it opens it.

`inspect_font(path, selection)` answers one JSON-ready dict for any source
kind (the kind is told by the file's content); `instances_of(path)` answers
only the selectable instances of a compiled font, without reading outlines.
"""

import re

import numpy as np

from .sources import (
    LEFT_PREFIX,
    RIGHT_PREFIX,
    display_code_points,
    open_source,
)
from .sources._model import KERN1, KERN2
from .sources.binary import reading_tables

# Vertical outer stems: both sides of the glyph's box hold a vertical edge.
STEM_SIDE_ZONE = 0.08  # of the box width, from each side
STEM_MIN_LENGTH = 0.35  # of the box height
STEM_MAX_SLANT = 0.01  # font units between the two x coordinates
STEM_MIN_POINTS = 4


def number(value):
    """A JSON number: integral values as integers, others rounded to 1/100."""
    if value is None:
        return None
    value = float(value)
    if value.is_integer():
        return int(value)
    return round(value, 2)


# ---------------------------------------------------------------------------
# Outline measures


def contours_have_vertical_outer_stems(contours):
    """The editor's test on one glyph's own contours (N x 2 arrays of every
    point, on- and off-curve); None when they hold too few points to decide,
    so that the components decide."""
    contours = [c for c in contours if len(c) >= 2]
    total = sum(len(c) for c in contours)
    if total < STEM_MIN_POINTS:
        return None
    points = np.concatenate(contours) if len(contours) > 1 else contours[0]
    # Each point's successor on its contour; the last point closes to the first.
    following = np.arange(1, total + 1)
    start = 0
    for contour in contours:
        end = start + len(contour)
        following[end - 1] = start
        start = end
    nxt = points[following]
    x_min, y_min = points.min(axis=0)
    x_max, y_max = points.max(axis=0)
    width = max(x_max - x_min, 1.0)
    height = max(y_max - y_min, 1.0)
    x, x2 = points[:, 0], nxt[:, 0]
    edge = (np.abs(x - x2) <= STEM_MAX_SLANT) & (np.abs(points[:, 1] - nxt[:, 1]) >= STEM_MIN_LENGTH * height)
    if not edge.any():
        return False
    left_limit = x_min + STEM_SIDE_ZONE * width
    right_limit = x_max - STEM_SIDE_ZONE * width
    left = (edge & (x <= left_limit) & (x2 <= left_limit)).any()
    right = (edge & (x >= right_limit) & (x2 >= right_limit)).any()
    return bool(left and right)


class _StemJudge:
    """Vertical outer stems of every glyph of a font, each judged once."""

    def __init__(self, font):
        self.font = font
        self.cache = {}

    def judge(self, name, visiting=()):
        if name in self.cache:
            return self.cache[name]
        if name in visiting or name not in self.font.advance_widths:
            return False
        contours, _, components = self.font.own_outline(name)
        result = contours_have_vertical_outer_stems(contours)
        if result is None:
            chain = tuple(visiting) + (name,)
            result = any(self.judge(base, chain) for base in components)
        self.cache[name] = result
        return result


# ---------------------------------------------------------------------------
# Glyph records and kerning


def _production_names(source, font):
    if source.kind in ("ufo", "glyphs"):
        return font.ufo.lib.get("public.postscriptNames") or {}
    return {}


def glyph_records(source, font):
    codes = display_code_points(font)
    production = _production_names(source, font)
    judge = _StemJudge(font)
    records = []
    widths = font.advance_widths
    for name in font.glyph_order:
        width = widths[name]
        box = font.bounds(name)
        if box is None:
            lsb, rsb = 0, width
        else:
            lsb, rsb = box[0], width - box[2]
        cp, encoded = codes.get(name, (None, False))
        records.append(
            {
                "name": name,
                "productionName": production.get(name) or name,
                "codepoint": cp,
                "encoded": encoded,
                "unicodes": list(font.code_points.get(name, ())),
                "left": font.left_groups.get(name, ""),
                "right": font.right_groups.get(name, ""),
                "width": number(width),
                "leftBearing": number(lsb),
                "rightBearing": number(rsb),
                "verticalOuterStems": judge.judge(name),
            }
        )
    return records


def _ufo_token(token):
    if token.startswith(LEFT_PREFIX):
        return KERN1 + token[len(LEFT_PREFIX):]
    if token.startswith(RIGHT_PREFIX):
        return KERN2 + token[len(RIGHT_PREFIX):]
    return token


def kerning_records(source, font):
    to_text = _ufo_token if source.kind == "ufo" else (lambda t: t)
    return [
        {"left": to_text(left), "right": to_text(right), "value": number(value)}
        for (left, right), value in font.kerning.items()
        if value
    ]


# ---------------------------------------------------------------------------
# Features

_FEA_FEATURE = re.compile(r"(?<![A-Za-z0-9_.])feature\s+([A-Za-z0-9]{4})\s*\{")


def feature_tags_from_code(code):
    return sorted(set(_FEA_FEATURE.findall(code or "")))


def _binary_feature_tags(otfont):
    tags = set()
    for tag in ("GSUB", "GPOS"):
        if tag in otfont:
            table = otfont[tag].table
            if table.FeatureList:
                tags.update(r.FeatureTag for r in table.FeatureList.FeatureRecord)
    return sorted(tags)


def _gsub_feature_code(otfont):
    """Single and ligature substitutions of every GSUB feature, written as
    feature code, so that the editor can show a feature's substitutes."""
    if "GSUB" not in otfont:
        return ""
    table = otfont["GSUB"].table
    if not table.FeatureList or not table.LookupList:
        return ""
    lookups = table.LookupList.Lookup
    by_tag = {}
    for record in table.FeatureList.FeatureRecord:
        by_tag.setdefault(record.FeatureTag, set()).update(record.Feature.LookupListIndex)
    blocks = []
    for tag in sorted(by_tag):
        rules = []
        seen = set()
        for index in sorted(by_tag[tag]):
            if index >= len(lookups):
                continue
            lookup = lookups[index]
            for sub in lookup.SubTable:
                kind = lookup.LookupType
                if kind == 7:
                    kind = sub.ExtensionLookupType
                    sub = sub.ExtSubTable
                if kind == 1:
                    for src, dst in sorted((sub.mapping or {}).items()):
                        rule = "sub %s by %s;" % (src, dst)
                        if rule not in seen:
                            seen.add(rule)
                            rules.append(rule)
                elif kind == 3:
                    for src, alts in sorted((sub.alternates or {}).items()):
                        if alts:
                            rule = "sub %s by %s;" % (src, alts[0])
                            if rule not in seen:
                                seen.add(rule)
                                rules.append(rule)
                elif kind == 4:
                    for first, ligs in sorted((sub.ligatures or {}).items()):
                        for lig in ligs:
                            rule = "sub %s by %s;" % (" ".join([first] + list(lig.Component)), lig.LigGlyph)
                            if rule not in seen:
                                seen.add(rule)
                                rules.append(rule)
        if rules:
            body = "\n".join("    " + r for r in rules)
            blocks.append("feature %s {\n%s\n} %s;" % (tag, body, tag))
    return "\n\n".join(blocks) + ("\n" if blocks else "")


# ---------------------------------------------------------------------------
# Operations


def instance_list(source):
    return [{"id": m.id, "name": m.name} for m in source.masters]


def instances_of(path):
    source = open_source(path)
    return {"instances": instance_list(source), "instanceId": source.default_master_id}


def inspect_font(path, selection=""):
    source = open_source(path)
    return inspect_source(source, selection)


def inspect_source(source, selection=""):
    font = source.master(selection or "")
    metrics = font.metrics
    result = {
        "format": source.kind,
        "family": font.family or source.family,
        "styleName": font.master_name,
        "upm": font.upm,
        "ascender": number(metrics.ascender),
        "descender": number(metrics.descender),
        "xHeight": number(metrics.x_height),
        "capHeight": number(metrics.cap_height),
        "italicAngle": number(metrics.italic_angle),
        "glyphCount": len(font.glyph_order),
    }
    if source.kind == "binary":
        with reading_tables():
            result["features"] = _binary_feature_tags(source.font)
            result["featureCode"] = _gsub_feature_code(source.font)
    elif source.kind == "ufo":
        result["featureCode"] = source.feature_code
        result["features"] = feature_tags_from_code(source.feature_code)
    else:
        code = "\n".join(
            f.code for f in source.gsfont.features if not getattr(f, "disabled", False)
        )
        result["features"] = sorted(
            {f.name for f in source.gsfont.features if re.fullmatch(r"[A-Za-z0-9]{4}", f.name or "")}
        )
        result["featureCode"] = code
    result["glyphs"] = glyph_records(source, font)
    result["kerning"] = kerning_records(source, font)
    if source.kind != "ufo":
        result["instances"] = instance_list(source)
        result["instanceId"] = font.master_id
    if source.kind == "ufo":
        result["warnings"] = list(source.warnings)
    return result
