"""One master of a Glyphs source, read straight from glyphsLib's object model.

Converting a whole source to UFOs builds every master, every layer and every
glyph's export data; a kerning session needs one master.  Here the parsed
property list is cut down to the layers and kerning of the requested master
before glyphsLib builds its objects (`single_master_data`), and the master
font is made from those objects directly (`GlyphsMaster`), with exactly the
values the UFO conversion gives:

- the glyphs are those with a layer of the master, in the order of the
  font's "glyphOrder" parameter (else the file's), the rest after it sorted;
- advance widths are the master layers' own widths (the conversion zeroes
  combining marks' widths, the engine keeps the designer's);
- code points; kerning groups (a group exists when any glyph of the font
  names it; groups that a UFO source left in the file's user data come
  first); the master's kerning (that of the master it links its metrics to,
  when it does); vertical metrics as the conversion sets them;
- outlines: closed paths start at the node Glyphs stores last, an open path
  at its first node, node names kept; components with their transformation.

A master whose conversion does more than that (color layers, which become
glyphs of their own; a "Reencode Glyphs" parameter of the master; duplicate
glyph names, which make the conversion fail) is left to the conversion of a
single-master copy: `needs_conversion` tells.
"""

import copy
import re
from collections import defaultdict

from ._model import KERN1, KERN2, MasterFont, VerticalMetrics

KERNING_KEYS = ("kerning", "kerningLTR")
# Kerning the UFO conversion does not read.
IGNORED_KERNING_KEYS = ("kerningRTL", "kerningVertical", "vertKerning")
ORIGINAL_KERNING_GROUPS = "com.schriftgestaltung.Glyphs.originalKerningGroups"
GROUPS_NOT_IN_FEATURE = "com.schriftgestaltung.Glyphs.groupsNotInFeature"
_UFO_KERN_GROUP = re.compile(r"^public\.kern([12])\.(.*)$")
# UFO group side -> the glyph attribute naming the group.
_SIDE_ATTRIBUTE = {"1": "rightKerningGroup", "2": "leftKerningGroup"}
_COLOR_PALETTE_NAME = re.compile(r"^Color (\*|\d+)$")
_LEFT_CLASS = re.compile(r"@MMK_L_(.+)")
_RIGHT_CLASS = re.compile(r"@MMK_R_(.+)")


# ---------------------------------------------------------------------------
# The property list of one master


def skeleton_data(data):
    """A copy of the font's top level without glyphs and kerning: enough for
    glyphsLib to build the masters, names and font parameters."""
    dropped = ("glyphs",) + KERNING_KEYS + IGNORED_KERNING_KEYS
    return copy.deepcopy({key: value for key, value in data.items() if key not in dropped})


def _is_master_layer(layer, master_id):
    """The layer glyphsLib takes as the master's own: its id is the master's,
    and it names no other master as its own."""
    if not isinstance(layer, dict) or layer.get("layerId") != master_id:
        return False
    associated = layer.get("associatedMasterId")
    return not associated or associated == master_id


def single_master_data(data, master_id, kerning_master_id, all_layers=False):
    """A deep copy of the parsed source with the layers of one master only
    (its own layer; with `all_layers` also its other layers and the layers of
    the master it takes metrics from) and the kerning of `kerning_master_id`.
    Every master stays, so links between masters resolve as in the file."""
    keep = {master_id, kerning_master_id}

    def kept(layer):
        if not all_layers:
            return _is_master_layer(layer, master_id)
        return isinstance(layer, dict) and (
            layer.get("layerId") in keep or layer.get("associatedMasterId") == master_id
        )

    result = {}
    for key, value in data.items():
        if key == "glyphs" and isinstance(value, list):
            glyphs = []
            for glyph in value:
                if not isinstance(glyph, dict):
                    glyphs.append(copy.deepcopy(glyph))
                    continue
                entry = {}
                for glyph_key, glyph_value in glyph.items():
                    if glyph_key == "layers" and isinstance(glyph_value, list):
                        entry[glyph_key] = copy.deepcopy([l for l in glyph_value if kept(l)])
                    else:
                        entry[glyph_key] = copy.deepcopy(glyph_value)
                glyphs.append(entry)
            result[key] = glyphs
        elif key in KERNING_KEYS and isinstance(value, dict):
            result[key] = copy.deepcopy(
                {mid: pairs for mid, pairs in value.items() if mid == kerning_master_id}
            )
        elif key in IGNORED_KERNING_KEYS:
            continue
        else:
            result[key] = copy.deepcopy(value)
    return result


def _is_color_layer(layer, format_version):
    if format_version > 2:
        attributes = layer.get("attr")
        return isinstance(attributes, dict) and (
            "colorPalette" in attributes or bool(attributes.get("color"))
        )
    name = layer.get("name")
    return isinstance(name, str) and bool(_COLOR_PALETTE_NAME.match(name.strip()))


def needs_conversion(data, master):
    """True when only the UFO conversion gives the master's glyphs exactly."""
    font = master.font
    if master.customParameters["Reencode Glyphs"]:
        return True
    format_version = font.format_version
    names = set()
    for glyph in data.get("glyphs") or ():
        if not isinstance(glyph, dict):
            return True
        has_layer = False
        for layer in glyph.get("layers") or ():
            if not isinstance(layer, dict):
                continue
            if _is_master_layer(layer, master.id):
                has_layer = True
            if (
                layer.get("layerId") == master.id or layer.get("associatedMasterId") == master.id
            ) and _is_color_layer(layer, format_version):
                return True
        if has_layer:
            name = glyph.get("glyphname")
            if not isinstance(name, str) or not name or name in names:
                return True
            names.add(name)
    return False


def kerning_master_id(master):
    """The master whose kerning the conversion gives this master."""
    source = master.metricsSource
    return (source or master).id


# ---------------------------------------------------------------------------
# The master font


def _ufo_node_type(node_type):
    return node_type if node_type in ("line", "curve", "qcurve") else None


def _outline(layer):
    """(contours, components) of a layer as the UFO conversion draws them:
    contours as lists of (point, segment type, smooth, name)."""
    contours = []
    for path in layer.paths:
        nodes = list(path.nodes)
        points = []
        if nodes:
            if not path.closed:
                node = nodes.pop(0)
                if node.type != "line":
                    raise ValueError("An open path starts with an off-curve point.")
                points.append((tuple(node.position), "move", False, node.userData.get("name")))
            else:
                nodes.insert(0, nodes.pop())
            for node in nodes:
                points.append(
                    (tuple(node.position), _ufo_node_type(node.type), node.smooth, node.userData.get("name"))
                )
        contours.append(points)
    components = [(component.name, tuple(component.transform)) for component in layer.components]
    return contours, components


class GlyphsMaster(MasterFont):
    """A master built from a glyphsLib GSFont that holds (at least) the
    master's own layers and its kerning."""

    kind = "glyphs"

    def __init__(self, gsfont, ref, family, converted=None):
        super().__init__()
        self.master_id = ref.id
        self.master_name = ref.name
        self.family = family
        self.warnings = []
        self._converted = converted
        self._ufo = None
        master = gsfont.masters[ref.id]
        upm = gsfont.upm
        if upm is not None and upm < 0:
            raise ValueError("The units per em are negative.")
        self.upm = int(round(upm or 1000)) or 1000

        self._outlines = {}
        widths = {}
        code_points = {}
        for glyph in gsfont.glyphs:
            for layer in glyph.layers.values():
                if layer.layerId != ref.id or layer.associatedMasterId != layer.layerId:
                    continue
                name = glyph.name
                if name in widths:
                    raise ValueError("Two glyphs have the same name.")
                widths[name] = layer.width if layer.width is not None else 0
                unicodes = [int(value, 16) for value in glyph.unicodes]
                if unicodes:
                    code_points[name] = sorted(set(unicodes))
                self._outlines[name] = _outline(layer)

        order = gsfont.customParameters["glyphOrder"] or [g.name for g in gsfont.glyphs]
        self.glyph_order = []
        seen = set()
        for name in order:
            if name in widths and name not in seen:
                self.glyph_order.append(name)
                seen.add(name)
        self.glyph_order.extend(sorted(set(widths) - seen))
        for name in self.glyph_order:
            self.advance_widths[name] = widths[name]
            if name in code_points:
                self.code_points[name] = code_points[name]

        italic_angle = -master.italicAngle
        self.metrics = VerticalMetrics(
            master.ascender if master.ascender is not None else 0.8 * self.upm,
            master.descender if master.descender is not None else -0.2 * self.upm,
            master.xHeight if master.xHeight is not None else 0.5 * self.upm,
            master.capHeight if master.capHeight is not None else 0.7 * self.upm,
            float(italic_angle or 0),
        )
        groups = self._read_groups(gsfont)
        self._read_kerning(gsfont.kerning.get(kerning_master_id(master)) or {}, groups)

    def _read_groups(self, gsfont):
        """The font's groups as the conversion makes them ({UFO group name:
        members}; every glyph of the font counts, kerning groups kept from an
        earlier UFO first), and the master's glyphs' kerning groups."""
        groups = defaultdict(list)
        user_data = gsfont.userData
        kept_classes = user_data[GROUPS_NOT_IN_FEATURE]
        if kept_classes:
            kept_classes = set(kept_classes)
            for gs_class in gsfont.classes.values():
                if gs_class.name in kept_classes:
                    groups[gs_class.name] = gs_class.code.split(" ") if gs_class.code else []
        by_name, by_code = {}, {}
        for glyph in gsfont.glyphs:
            by_name.setdefault(glyph.name, glyph)
            if glyph.unicode is not None:
                by_code.setdefault(glyph.unicode, glyph)

        def glyph_named(key):
            # glyphsLib's lookup: the name, else a character or a code.
            glyph = by_name.get(key)
            if glyph is None:
                glyph = by_code.get("%04X" % ord(key) if len(key) == 1 else key.upper())
            return glyph

        recovered = set()
        original = user_data[ORIGINAL_KERNING_GROUPS]
        if original:
            for group, members in original.items():
                if not members:
                    groups[group] = []
                for member in members:
                    match = _UFO_KERN_GROUP.match(group)
                    side = match.group(1)
                    glyph = glyph_named(member)
                    if glyph is None or getattr(glyph, _SIDE_ATTRIBUTE[side]) == match.group(2):
                        groups[group].append(member)
                        recovered.add((member, side))
        for glyph in gsfont.glyphs:
            for side in ("1", "2"):
                if (glyph.name, side) not in recovered:
                    group = getattr(glyph, _SIDE_ATTRIBUTE[side])
                    if group:
                        groups["public.kern%s.%s" % (side, group)].append(glyph.name)

        self._assign_kerning_groups(groups)
        return groups

    def _read_kerning(self, kerning, groups):
        # The conversion's UFO names first (so that keys meeting there are
        # kept as it keeps them), then the engine's tokens.
        ufo_kerning = {}
        for left, pairs in kerning.items():
            match = _LEFT_CLASS.match(left)
            if match:
                left = KERN1 + match.group(1)
            for right, value in pairs.items():
                match = _RIGHT_CLASS.match(right)
                if match:
                    right = KERN2 + match.group(1)
                ufo_kerning[left, right] = value
        self._assign_kerning(ufo_kerning, groups)

    def _draw_points_raw(self, name, point_pen):
        contours, components = self._outlines[name]
        for points in contours:
            point_pen.beginPath()
            for pt, segment_type, smooth, point_name in points:
                point_pen.addPoint(pt, segment_type, smooth, point_name)
            point_pen.endPath()
        for base, transformation in components:
            point_pen.addComponent(base, transformation)

    @property
    def ufo(self):
        """The master as a ufoLib2 font (made on first use by converting a
        single-master copy), for readers of UFO data such as production names."""
        if self._ufo is None and self._converted is not None:
            self._ufo = self._converted()
        return self._ufo
