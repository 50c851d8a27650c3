"""Export of the working copy:

    run_export([input, input name, metadata file, format, output, prepare, allow omissions])

writes the working copy, with the editor's kerning groups and kerning, to
the output path: format "glyphs" a Glyphs source, "ufo" one zipped UFO of
the active master.  The input's kind is told from its bytes (Glyphs 2/3
source, zipped UFO, compiled font; a variable font is read at the instance
that the metadata's `masterId` names).

The metadata (JSON):

    masterId         the active master
    glyphs           [{name, unicode, left, right}]: every glyph's kerning
                     groups ("" for none); glyphs it does not list keep theirs
    kerningByMaster  {master id: [{left, right, value}]}: those masters get
                     exactly these lists; masters it does not name keep theirs
    kerning          the active master's list (it stands over kerningByMaster)

Tokens are glyph names or "@MMK_L_" / "@MMK_R_" + group.  The editor keeps
no pair of value 0, so a source's exception of 0 (a glyph pair that stops a
class value) would be gone from the lists although nobody touched it: every
source entry of 0 whose pair a list does not give is kept.

From a Glyphs source written as Glyphs, the text is edited in place: only the
glyphs' group lines, the kerning of the masters written and, with prepare,
the metric parameters change.

Corrupt glyphs (a component naming a missing glyph, a component cycle, an
outline that cannot be read) and the glyphs whose components reach them
cannot be exported.  Without permission the export refuses with a line
"TL_EXPORT_OMISSIONS:" + {"corrupt": [...], "omitted": [...]}; with it those
glyphs leave, with their group and kerning entries.

Prepare ("1"): recommended vertical metrics where the source sets none, Use
Typo Metrics on, and a compiled font's naming and OS/2 fields carried into
the UFO so that a build keeps them (outside/engine/README.md has the rules).
"""

import io
import json
import math
import os
import re
import tempfile
import zipfile

from .plist_text import (
    LayoutError,
    apply_edits,
    array_items,
    dict_entries,
    entry_map,
    quoted,
    skip_space,
)
from .provided import OperationError
from .sources import LEFT_PREFIX, RIGHT_PREFIX, SourceError, detect_format

WRONG_ARGUMENTS = "The export was asked for with the wrong arguments."
UNSUPPORTED_FORMAT = "Unsupported export format."
BAD_METADATA = "The export metadata could not be read."
NOT_WRITTEN = "The exported font could not be written."
BAD_LAYOUT = "The Glyphs source could not be edited."
CORRUPT = "The font holds corrupt glyphs."
OMISSIONS_MARKER = "TL_EXPORT_OMISSIONS:"

KERN1 = "public.kern1."
KERN2 = "public.kern2."
USE_TYPO_METRICS_BIT = 7
USE_TYPO_METRICS = "Use Typo Metrics"
# Line spacing the recommended metrics aim at, in ems.
LINE_SPACING = 1.2
_STEM_SUFFIX = re.compile(r"\.(glyphs|ufo\.zip|zip|otf|ttf|woff2?|ufo)$", re.I)
_UNSAFE = re.compile(r"[^A-Za-z0-9._-]")


def run_export(arguments):
    if len(arguments) != 7:
        raise OperationError(WRONG_ARGUMENTS)
    source_path, input_name, metadata_path, form, output, prepare, allow = arguments
    if form not in ("glyphs", "ufo"):
        raise OperationError(UNSUPPORTED_FORMAT)
    metadata = read_metadata(metadata_path)
    job = Job(metadata, form, output, stem_of(input_name), prepare == "1", allow == "1")
    kind = detect_format(source_path)
    if kind == "glyphs":
        export_glyphs_source(source_path, job)
    elif kind == "ufo":
        export_ufo_source(source_path, job)
    else:
        export_binary_source(source_path, job)


class Job:
    def __init__(self, metadata, form, output, stem, prepare, allow):
        self.metadata = metadata
        self.form = form
        self.output = output
        self.stem = stem
        self.prepare = prepare
        self.allow = allow


def stem_of(input_name):
    stem = _STEM_SUFFIX.sub("", os.path.basename(input_name or ""))
    stem = _UNSAFE.sub("_", stem).strip("._")
    return stem or "font"


# ---------------------------------------------------------------------------
# Metadata


class Metadata:
    def __init__(self, record):
        self.master_id = record.get("masterId") if isinstance(record.get("masterId"), str) else ""
        self.groups = None
        glyphs = record.get("glyphs")
        if isinstance(glyphs, list):
            self.groups = {}
            for entry in glyphs:
                if isinstance(entry, dict) and isinstance(entry.get("name"), str) and entry["name"]:
                    self.groups[entry["name"]] = (_text(entry.get("left")), _text(entry.get("right")))
        self.kerning = _pairs(record.get("kerning")) if isinstance(record.get("kerning"), list) else None
        self.kerning_by_master = {}
        by_master = record.get("kerningByMaster")
        if isinstance(by_master, dict):
            for master_id, pairs in by_master.items():
                if isinstance(pairs, list):
                    self.kerning_by_master[master_id] = _pairs(pairs)

    def lists(self, active_id):
        """{master id: {(left, right): value}} of the masters the metadata gives."""
        lists = dict(self.kerning_by_master)
        if self.kerning is not None:
            lists[active_id] = self.kerning
        return lists

    def active_list(self, active_id):
        return self.lists(active_id).get(active_id)


def _text(value):
    return value.strip() if isinstance(value, str) else ""


def _number(value):
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        return 0
    if isinstance(value, float):
        if not math.isfinite(value):
            return 0
        if value.is_integer():
            return int(value)
    return value


def _pairs(entries):
    pairs = {}
    for entry in entries:
        if not isinstance(entry, dict):
            continue
        left, right = entry.get("left"), entry.get("right")
        if isinstance(left, str) and isinstance(right, str) and left and right:
            pairs[(left, right)] = _number(entry.get("value"))
    return pairs


def read_metadata(path):
    try:
        with open(path, "rb") as handle:
            record = json.loads(handle.read().decode("utf-8"))
    except (OSError, UnicodeDecodeError, ValueError, RecursionError) as exc:
        raise OperationError(BAD_METADATA) from exc
    if not isinstance(record, dict):
        raise OperationError(BAD_METADATA)
    return Metadata(record)


def with_source_zeros(pairs, source_pairs):
    """The designer's pairs and every source pair of 0 they do not give."""
    result = dict(pairs)
    for key, value in source_pairs.items():
        if value == 0 and key not in result:
            result[key] = 0
    return result


def _names_glyph(token, names):
    return not token.startswith(("@MMK_L_", "@MMK_R_")) and token in names


def without_glyphs(pairs, names):
    return {k: v for k, v in pairs.items() if not (_names_glyph(k[0], names) or _names_glyph(k[1], names))}


# ---------------------------------------------------------------------------
# Corrupt glyphs


def omissions(order, components, unreadable):
    """(corrupt, omitted) in font order: glyphs with an unreadable outline, a
    component naming a missing glyph or on a component cycle; omitted adds
    every glyph whose components reach one of them."""
    names = set(order)
    corrupt = set(unreadable)
    for name, parts in components.items():
        if any(part not in names for part in parts):
            corrupt.add(name)
    corrupt |= _on_cycles(order, components)
    users = {}
    for name, parts in components.items():
        for part in parts:
            users.setdefault(part, set()).add(name)
    omitted = set(corrupt)
    queue = list(corrupt)
    while queue:
        for user in users.get(queue.pop(), ()):
            if user not in omitted:
                omitted.add(user)
                queue.append(user)
    return [n for n in order if n in corrupt], [n for n in order if n in omitted]


def _on_cycles(order, components):
    """Glyphs on a component cycle (strongly connected parts of more than one
    glyph, or a glyph using itself), found without recursion."""
    index, low, on_stack, stack, found = {}, {}, set(), [], set()
    counter = 0
    for root in order:
        if root in index:
            continue
        work = [(root, iter(components.get(root, ())))]
        index[root] = low[root] = counter
        counter += 1
        stack.append(root)
        on_stack.add(root)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in components and child not in index:
                    continue
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(components.get(child, ()))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                part = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    part.append(member)
                    if member == node:
                        break
                if len(part) > 1 or node in components.get(node, ()):
                    found.update(part)
    return found


def check_omissions(corrupt, omitted, allow):
    """Refuses the export over corrupt glyphs unless omissions are allowed;
    answers the set of glyphs to leave out."""
    if omitted and not allow:
        report = json.dumps({"corrupt": corrupt, "omitted": omitted}, ensure_ascii=False, separators=(",", ":"))
        raise OperationError(CORRUPT + "\n" + OMISSIONS_MARKER + report)
    return set(omitted) if allow else set()


# ---------------------------------------------------------------------------
# Glyphs sources


def _glyphs_layer_parts(layer, version3):
    """(component names, outline readable) of one layer's data."""
    parts, readable = [], True
    if version3:
        for shape in layer.get("shapes") or ():
            if not isinstance(shape, dict):
                readable = False
            elif "ref" in shape:
                parts.append(str(shape["ref"]))
            elif "nodes" in shape and not _nodes3_readable(shape["nodes"]):
                readable = False
    else:
        for component in layer.get("components") or ():
            if isinstance(component, dict) and "name" in component:
                parts.append(str(component["name"]))
            else:
                readable = False
        for path in layer.get("paths") or ():
            if not isinstance(path, dict) or not _nodes2_readable(path.get("nodes") or ()):
                readable = False
    return parts, readable


_NODE_TYPES3 = {"l", "ls", "c", "cs", "o", "os", "q", "qs"}
_NODE2 = re.compile(r"^\s*-?[0-9.eE+-]+\s+-?[0-9.eE+-]+\s+(LINE|CURVE|OFFCURVE|QCURVE)(\s+SMOOTH)?(\s+\{.*\})?\s*$", re.S)


def _nodes3_readable(nodes):
    if not isinstance(nodes, list):
        return False
    for node in nodes:
        if not isinstance(node, list) or len(node) < 3 or node[2] not in _NODE_TYPES3:
            return False
        if not all(isinstance(v, (int, float)) and not isinstance(v, bool) for v in node[:2]):
            return False
    return True


def _nodes2_readable(nodes):
    if not isinstance(nodes, list):
        return False
    for node in nodes:
        if not isinstance(node, str) or not _NODE2.match(node):
            return False
        try:
            [float(v) for v in node.split()[:2]]
        except ValueError:
            return False
    return True


def _master_layer(layer, master_id):
    return layer.get("layerId") == master_id and layer.get("associatedMasterId") in (None, master_id)


def glyphs_omissions(data, version3, master_id=None):
    """(corrupt, omitted) of a parsed Glyphs source; with a master id only
    the layers of that master count."""
    order, components, unreadable = [], {}, set()
    for glyph in data.get("glyphs") or ():
        if not isinstance(glyph, dict):
            continue
        name = str(glyph.get("glyphname", ""))
        order.append(name)
        parts = set()
        for layer in glyph.get("layers") or ():
            if not isinstance(layer, dict):
                unreadable.add(name)
                continue
            if master_id is not None and not (
                layer.get("layerId") == master_id or layer.get("associatedMasterId") == master_id
            ):
                continue
            layer_parts, readable = _glyphs_layer_parts(layer, version3)
            parts.update(layer_parts)
            if not readable:
                unreadable.add(name)
        components[name] = sorted(parts)
    return omissions(order, components, unreadable)


def _kerning_tokens(pairs, names_by_id):
    """A Glyphs kerning dictionary of one master as {(left, right): value},
    glyph ids replaced by names."""
    result = {}
    if not isinstance(pairs, dict):
        return result
    for left, rights in pairs.items():
        if not isinstance(rights, dict):
            continue
        for right, value in rights.items():
            result[(names_by_id.get(left, left), names_by_id.get(right, right))] = _number(value)
    return result


def kerning_text(pairs):
    by_left = {}
    for (left, right), value in pairs.items():
        by_left.setdefault(left, {})[right] = value
    lines = ["{"]
    for left in sorted(by_left):
        lines.append(quoted(left) + " = {")
        for right in sorted(by_left[left]):
            lines.append("%s = %s;" % (quoted(right), quoted(by_left[left][right])))
        lines.append("};")
    lines.append("}")
    return "\n".join(lines)


def _insert_position(text, entries, close, key, skip_first=False):
    """Where a new entry `key` goes in a dictionary whose keys are sorted."""
    for position, entry in enumerate(entries):
        if skip_first and position == 0:
            continue
        if not entry.key.startswith(".") and entry.key > key:
            return entry.line_start
    return text.rfind("\n", 0, close) + 1 if text[text.rfind("\n", 0, close) + 1 : close].strip() == "" else close


def _parameter_item(name, value):
    return "{\nname = %s;\nvalue = %s;\n}" % (quoted(name), quoted(value))


def _add_parameters(text, entries, close, additions, skip_first=False):
    """Edits of a dictionary text that add custom parameters (name, value)."""
    if not additions:
        return []
    items_text = ",\n".join(_parameter_item(n, v) for n, v in additions)
    existing = entry_map(entries).get("customParameters")
    if existing is None:
        at = _insert_position(text, entries, close, "customParameters", skip_first)
        return [(at, at, "customParameters = (\n%s\n);\n" % items_text)]
    items, array_close = array_items(text, existing.value_start)
    if items:
        end = items[-1][1]
        return [(end, end, ",\n" + items_text)]
    return [(existing.value_start, existing.value_end, "(\n%s\n)" % items_text)]


def _parameters(value_text):
    import openstep_plist

    try:
        value = openstep_plist.loads(value_text, use_numbers=True)
    except Exception:  # noqa: BLE001 - an unreadable list counts as none
        return {}
    result = {}
    for item in value if isinstance(value, list) else ():
        if isinstance(item, dict) and "name" in item:
            result.setdefault(str(item["name"]), item.get("value"))
    return result


def _glyphs_vertical(data, master, version3):
    """(ascender, descender) of a master's data."""
    if version3:
        ascender, descender = 800, -200
        metrics = data.get("metrics") or []
        values = master.get("metricValues") or []
        for position, metric in enumerate(metrics):
            if not isinstance(metric, dict) or metric.get("filter") or position >= len(values):
                continue
            value = values[position] if isinstance(values[position], dict) else {}
            if metric.get("type") == "ascender":
                ascender = _number(value.get("pos", 0))
            elif metric.get("type") == "descender":
                descender = _number(value.get("pos", 0))
        return ascender, descender
    return _number(master.get("ascender", 800)), _number(master.get("descender", -200))


def _glyphs_extremes(data, master_id, version3, omitted):
    """(lowest, highest) y of the master's glyphs, measured on their points
    (which hold the outline), components placed by their offset and scale."""
    layers = {}
    for glyph in data.get("glyphs") or ():
        if not isinstance(glyph, dict) or glyph.get("export") in (0, "0"):
            continue
        name = str(glyph.get("glyphname", ""))
        if name in omitted:
            continue
        for layer in glyph.get("layers") or ():
            if isinstance(layer, dict) and _master_layer(layer, master_id):
                layers[name] = layer
                break
    memo = {}

    def extent(name, depth):
        if name in memo:
            return memo[name]
        layer = layers.get(name)
        if layer is None or depth > 32:
            return None
        memo[name] = None
        low, high = math.inf, -math.inf
        for y_values in _own_y(layer, version3):
            for y in y_values:
                low, high = min(low, y), max(high, y)
        for part, dy, scale in _placed_components(layer, version3):
            inner = extent(part, depth + 1)
            if inner is not None:
                ys = (dy + scale * inner[0], dy + scale * inner[1])
                low, high = min(low, *ys), max(high, *ys)
        memo[name] = (low, high) if low <= high else None
        return memo[name]

    low, high = math.inf, -math.inf
    for name in layers:
        found = extent(name, 0)
        if found:
            low, high = min(low, found[0]), max(high, found[1])
    return (low, high) if low <= high else None


def _own_y(layer, version3):
    if version3:
        for shape in layer.get("shapes") or ():
            if isinstance(shape, dict) and isinstance(shape.get("nodes"), list):
                yield [n[1] for n in shape["nodes"] if isinstance(n, list) and len(n) > 1]
    else:
        for path in layer.get("paths") or ():
            if isinstance(path, dict):
                yield [float(n.split()[1]) for n in path.get("nodes") or () if isinstance(n, str)]


def _placed_components(layer, version3):
    if version3:
        for shape in layer.get("shapes") or ():
            if isinstance(shape, dict) and "ref" in shape:
                pos = shape.get("pos") or (0, 0)
                scale = shape.get("scale") or (1, 1)
                yield str(shape["ref"]), float(pos[1]), float(scale[1])
    else:
        for component in layer.get("components") or ():
            if isinstance(component, dict) and "name" in component:
                numbers = re.findall(r"-?[0-9.]+(?:[eE][-+]?[0-9]+)?", str(component.get("transform", "")))
                dy = float(numbers[5]) if len(numbers) == 6 else 0.0
                scale = float(numbers[3]) if len(numbers) == 6 else 1.0
                yield str(component["name"]), dy, scale


def recommended_metrics(upm, ascender, descender, extremes):
    """The vertical metrics a prepared font gets where the source sets none."""
    ascender, descender = int(round(ascender)), int(round(descender))
    line_gap = max(0, int(round(LINE_SPACING * upm)) - (ascender - descender))
    low, high = extremes if extremes else (descender, ascender)
    win_ascent = max(int(math.ceil(high)), ascender, 0)
    win_descent = max(int(math.ceil(-low)), -descender, 0)
    return {
        "typoAscender": ascender,
        "typoDescender": descender,
        "typoLineGap": line_gap,
        "hheaAscender": ascender,
        "hheaDescender": descender,
        "hheaLineGap": line_gap,
        "winAscent": win_ascent,
        "winDescent": win_descent,
    }


def export_glyphs_source(path, job):
    from .sources.glyphs import GlyphsSource

    source = GlyphsSource(path)
    data = source._data
    version3 = data.get(".formatVersion") in (3, "3")
    active = source.resolve_master_id(job.metadata.master_id)
    if job.form == "ufo":
        corrupt, omitted = glyphs_omissions(data, version3, active)
        dropped = check_omissions(corrupt, omitted, job.allow)
        if dropped:
            data["glyphs"] = [
                g for g in data.get("glyphs") or () if not (isinstance(g, dict) and str(g.get("glyphname", "")) in dropped)
            ]
        ufo = source.converted_ufo(active)
        finish_ufo(ufo, job, active, dropped)
        return
    corrupt, omitted = glyphs_omissions(data, version3)
    dropped = check_omissions(corrupt, omitted, job.allow)
    try:
        text = edit_glyphs_text(source.text, data, version3, active, job, dropped)
    except (LayoutError, IndexError) as exc:
        raise OperationError(BAD_LAYOUT) from exc
    write_output(job.output, text.encode("utf-8"))


def edit_glyphs_text(text, data, version3, active, job, dropped):
    metadata = job.metadata
    top_at = skip_space(text, 0)
    top_entries, top_close = dict_entries(text, top_at)
    tops = entry_map(top_entries)
    edits = []

    # Glyphs: their group lines; the omitted ones leave.
    glyph_data = [g for g in data.get("glyphs") or ()]
    names_by_id = {
        str(g["id"]): str(g.get("glyphname", "")) for g in glyph_data if isinstance(g, dict) and "id" in g
    }
    left_key, right_key = ("kernLeft", "kernRight") if version3 else ("leftKerningGroup", "rightKerningGroup")
    if "glyphs" in tops:
        items, _ = array_items(text, tops["glyphs"].value_start)
        if len(items) != len(glyph_data):
            raise LayoutError("glyph count")
        kept, changed = [], False
        for (start, end), glyph in zip(items, glyph_data):
            name = str(glyph.get("glyphname", "")) if isinstance(glyph, dict) else ""
            if name in dropped:
                changed = True
                continue
            item = text[start:end]
            sides = metadata.groups.get(name) if metadata.groups is not None else None
            if sides is not None:
                new_item = _glyph_group_edit(item, (left_key, right_key), sides)
                if new_item != item:
                    item, changed = new_item, True
                    if not dropped:
                        edits.append((start, end, new_item))
            kept.append(item)
        if dropped and changed:
            edits.append((items[0][0], items[-1][1], ",\n".join(kept)))

    # Kerning of the masters the metadata gives (all of them when glyphs leave).
    kerning_key = "kerningLTR" if version3 else "kerning"
    master_ids = [str(m.get("id")) for m in data.get("fontMaster") or () if isinstance(m, dict) and "id" in m]
    source_kerning = data.get(kerning_key) if isinstance(data.get(kerning_key), dict) else {}
    lists = {mid: pairs for mid, pairs in metadata.lists(active).items() if mid in master_ids}
    written = {}
    for mid in master_ids:
        source_pairs = _kerning_tokens(source_kerning.get(mid), names_by_id)
        if mid in lists:
            pairs = with_source_zeros(lists[mid], source_pairs)
        elif dropped and mid in source_kerning:
            pairs = source_pairs
        else:
            continue
        written[mid] = without_glyphs(pairs, dropped)
    if written:
        kerning_entry = tops.get(kerning_key)
        if kerning_entry is None:
            body = "\n".join("%s = %s;" % (quoted(mid), kerning_text(p)) for mid, p in written.items())
            at = _insert_position(text, top_entries, top_close, kerning_key)
            edits.append((at, at, "%s = {\n%s\n};\n" % (kerning_key, body)))
        else:
            entries, close = dict_entries(text, kerning_entry.value_start)
            present = entry_map(entries)
            additions = []
            for mid, pairs in written.items():
                if mid in present:
                    edits.append((present[mid].value_start, present[mid].value_end, kerning_text(pairs)))
                else:
                    additions.append("%s = %s;\n" % (quoted(mid), kerning_text(pairs)))
            if additions:
                at = text.rfind("\n", 0, close) + 1
                if text[at:close].strip():
                    at = close
                    additions[0] = "\n" + additions[0]
                edits.append((at, at, "".join(additions)))

    if job.prepare:
        edits.extend(_prepare_glyphs_edits(text, data, version3, top_entries, top_close, tops, dropped))
    return apply_edits(text, edits)


def _glyph_group_edit(item, keys, sides):
    entries, close = dict_entries(item, 0)
    present = entry_map(entries)
    edits = []
    for key, value in zip(keys, sides):
        entry = present.get(key)
        if value:
            line = "%s = %s;\n" % (key, quoted(value))
            if entry is None:
                at = _insert_position(item, entries, close, key, skip_first=True)
                edits.append((at, at, line))
            elif str(_plain(item[entry.value_start:entry.value_end])) != value:
                edits.append((entry.value_start, entry.value_end, quoted(value)))
        elif entry is not None:
            edits.append((entry.line_start, entry.line_end, ""))
    return apply_edits(item, edits) if edits else item


def _plain(value_text):
    from .plist_text import plain_value

    return plain_value(value_text)


def _prepare_glyphs_edits(text, data, version3, top_entries, top_close, tops, dropped):
    edits = []
    parameters = _parameters(text[tops["customParameters"].value_start : tops["customParameters"].value_end]) if "customParameters" in tops else {}
    typo = parameters.get(USE_TYPO_METRICS)
    if typo is None:
        edits.extend(_add_parameters(text, top_entries, top_close, [(USE_TYPO_METRICS, 1)]))
    elif typo not in (1, "1", True):
        items, _ = array_items(text, tops["customParameters"].value_start)
        for start, end in items:
            if _parameters("(" + text[start:end] + ")").get(USE_TYPO_METRICS) is not None:
                edits.append((start, end, _parameter_item(USE_TYPO_METRICS, 1)))
    upm = _number(data.get("unitsPerEm", 1000)) or 1000
    if "fontMaster" in tops:
        masters = [m for m in data.get("fontMaster") or ()]
        items, _ = array_items(text, tops["fontMaster"].value_start)
        for (start, end), master in zip(items, masters):
            if not isinstance(master, dict):
                continue
            item = text[start:end]
            entries, close = dict_entries(item, 0)
            present = entry_map(entries)
            own = _parameters(item[present["customParameters"].value_start : present["customParameters"].value_end]) if "customParameters" in present else {}
            ascender, descender = _glyphs_vertical(data, master, version3)
            extremes = _glyphs_extremes(data, str(master.get("id")), version3, dropped)
            wanted = recommended_metrics(upm, ascender, descender, extremes)
            additions = [(name, value) for name, value in wanted.items() if name not in own]
            local = _add_parameters(item, entries, close, additions)
            if local:
                edits.append((start, end, apply_edits(item, local)))
    return edits


# ---------------------------------------------------------------------------
# UFO output


def _meta_token(token, side):
    if side == 0 and token.startswith(KERN1):
        return LEFT_PREFIX + token[len(KERN1):]
    if side == 1 and token.startswith(KERN2):
        return RIGHT_PREFIX + token[len(KERN2):]
    return token


def _ufo_token(token, side):
    if token.startswith(LEFT_PREFIX):
        return KERN1 + token[len(LEFT_PREFIX):] if side == 0 else None
    if token.startswith(RIGHT_PREFIX):
        return KERN2 + token[len(RIGHT_PREFIX):] if side == 1 else None
    return token


def apply_ufo_groups(ufo, groups, dropped):
    """Replaces the UFO's kerning groups by the metadata's (glyphs it does
    not list keep theirs); the omitted glyphs leave every group."""
    from .sources.ufo import ufo_glyph_order

    order = ufo_glyph_order(ufo)
    present = set(order)
    if groups is None:
        for name in list(ufo.groups.keys()):
            ufo.groups[name] = [m for m in ufo.groups[name] if m not in dropped]
        return
    right_of, left_of = {}, {}
    for group, members in ufo.groups.items():
        if group.startswith(KERN1):
            for member in members:
                right_of.setdefault(member, group[len(KERN1):])
        elif group.startswith(KERN2):
            for member in members:
                left_of.setdefault(member, group[len(KERN2):])
    for name, (left, right) in groups.items():
        left_of[name], right_of[name] = left, right
    new_groups = {k: [m for m in v if m not in dropped] for k, v in ufo.groups.items() if not k.startswith((KERN1, KERN2))}
    for name in order:
        if name in dropped:
            continue
        if right_of.get(name):
            new_groups.setdefault(KERN1 + right_of[name], []).append(name)
        if left_of.get(name):
            new_groups.setdefault(KERN2 + left_of[name], []).append(name)
    ufo.groups.clear()
    ufo.groups.update(new_groups)
    return present


def apply_ufo_kerning(ufo, pairs, dropped):
    """The UFO's kerning: `pairs` (metadata tokens) with the UFO's own pairs
    of 0 that they do not give; None keeps the UFO's own.  Pairs naming a
    glyph or group the font does not have are left out."""
    layer = ufo.layers.defaultLayer
    source = {(_meta_token(l, 0), _meta_token(r, 1)): v for (l, r), v in ufo.kerning.items()}
    merged = source if pairs is None else with_source_zeros(pairs, source)
    result = {}
    for (left, right), value in merged.items():
        first, second = _ufo_token(left, 0), _ufo_token(right, 1)
        if first is None or second is None:
            continue
        ok = all(
            (token in ufo.groups) if token.startswith((KERN1, KERN2)) else (token in layer and token not in dropped)
            for token in (first, second)
        )
        if ok:
            result[(first, second)] = value
    ufo.kerning.clear()
    ufo.kerning.update(result)


def prepare_ufo(ufo, binary=None):
    info = ufo.info
    upm = info.unitsPerEm or 1000
    ascender = info.ascender if info.ascender is not None else 0.8 * upm
    descender = info.descender if info.descender is not None else -0.2 * upm
    layer = ufo.layers.defaultLayer
    low, high = math.inf, -math.inf
    for glyph in layer:
        try:
            bounds = glyph.getControlBounds(layer)
        except Exception:  # noqa: BLE001 - a glyph that cannot be measured is left out of the extremes
            bounds = None
        if bounds:
            low, high = min(low, bounds[1]), max(high, bounds[3])
    wanted = recommended_metrics(upm, ascender, descender, (low, high) if low <= high else None)
    fields = {
        "typoAscender": "openTypeOS2TypoAscender",
        "typoDescender": "openTypeOS2TypoDescender",
        "typoLineGap": "openTypeOS2TypoLineGap",
        "hheaAscender": "openTypeHheaAscender",
        "hheaDescender": "openTypeHheaDescender",
        "hheaLineGap": "openTypeHheaLineGap",
        "winAscent": "openTypeOS2WinAscent",
        "winDescent": "openTypeOS2WinDescent",
    }
    for key, attribute in fields.items():
        if getattr(info, attribute) is None:
            setattr(info, attribute, wanted[key])
    selection = set(info.openTypeOS2Selection or [])
    selection.add(USE_TYPO_METRICS_BIT)
    info.openTypeOS2Selection = sorted(selection)


def finish_ufo(ufo, job, active, dropped):
    """Groups, kerning and preparation of a UFO, written as the job asks."""
    layer = ufo.layers.defaultLayer
    for name in dropped:
        for each in ufo.layers:
            if name in each:
                del each[name]
    if dropped and "public.glyphOrder" in ufo.lib:
        ufo.lib["public.glyphOrder"] = [n for n in ufo.lib["public.glyphOrder"] if n not in dropped]
    apply_ufo_groups(ufo, job.metadata.groups, dropped)
    apply_ufo_kerning(ufo, job.metadata.active_list(active), dropped)
    if job.prepare:
        prepare_ufo(ufo)
    del layer
    if job.form == "ufo":
        write_ufo_zip(ufo, job.output, job.stem)
    else:
        write_glyphs_from_ufo(ufo, job.output)


def write_ufo_zip(ufo, output, stem):
    with tempfile.TemporaryDirectory(prefix="tessolume-export-ufo-") as work:
        folder = os.path.join(work, stem + ".ufo")
        try:
            ufo.save(folder, overwrite=True, validate=False)
        except Exception as exc:
            raise OperationError(NOT_WRITTEN) from exc
        buffer = io.BytesIO()
        with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as archive:
            for base, dirs, files in os.walk(folder):
                dirs.sort()
                for file_name in sorted(files):
                    full = os.path.join(base, file_name)
                    relative = os.path.relpath(full, work).replace(os.sep, "/")
                    archive.write(full, relative)
    write_output(output, buffer.getvalue())


def write_glyphs_from_ufo(ufo, output):
    import glyphsLib
    import ufoLib2  # noqa: F401 - glyphsLib reads ufoLib2 fonts

    try:
        try:
            gsfont = glyphsLib.to_glyphs([ufo], minimize_ufo_diffs=False)
        except Exception:  # noqa: BLE001 - feature code the converter cannot split
            # (it may name glyphs that were left out): it goes over whole, as
            # one prefix the designer can mend, instead of being split up.
            code = ufo.features.text or ""
            if not code.strip():
                raise
            ufo.features.text = ""
            gsfont = glyphsLib.to_glyphs([ufo], minimize_ufo_diffs=False)
            ufo.features.text = code
            prefix = glyphsLib.classes.GSFeaturePrefix()
            prefix.name = "features"
            prefix.code = code
            gsfont.featurePrefixes.append(prefix)
        text = glyphsLib.dumps(gsfont)
    except Exception as exc:
        raise OperationError(NOT_WRITTEN) from exc
    write_output(output, text.encode("utf-8"))


def write_output(output, data):
    """Writes the output whole, or nothing."""
    partial = output + ".part"
    try:
        with open(partial, "wb") as handle:
            handle.write(data)
        os.replace(partial, output)
    except OSError as exc:
        try:
            os.unlink(partial)
        except OSError:
            pass
        raise OperationError(NOT_WRITTEN) from exc


# ---------------------------------------------------------------------------
# UFO and compiled sources


def export_ufo_source(path, job):
    import ufoLib2

    from .sources.ufo import BAD_UFO, extract_ufo_zip

    with tempfile.TemporaryDirectory(prefix="tessolume-export-in-") as work:
        folder = path if os.path.isdir(path) else extract_ufo_zip(path, work)[0]
        try:
            ufo = ufoLib2.Font.open(folder, lazy=True, validate=False)
            layer = ufo.layers.defaultLayer
            order, components, unreadable = [], {}, set()
            for name in list(layer.keys()):
                order.append(name)
                try:
                    glyph = layer[name]
                    components[name] = [c.baseGlyph for c in glyph.components]
                except Exception:  # noqa: BLE001 - a .glif that cannot be read
                    unreadable.add(name)
            corrupt, omitted = omissions(order, components, unreadable)
            dropped = check_omissions(corrupt, omitted, job.allow)
            for name in dropped:
                for each in ufo.layers:
                    if name in each:
                        del each[name]
            ufo.unlazify()
        except OperationError:
            raise
        except Exception as exc:  # ufoLib raises many kinds for a broken package
            raise SourceError(BAD_UFO) from exc
        finish_ufo(ufo, job, "default", dropped)


class _ComponentRecorder:
    """A point pen that passes everything on and notes the components."""

    def __init__(self, out):
        self.out = out
        self.components = []

    def beginPath(self, identifier=None, **kwargs):
        self.out.beginPath()

    def endPath(self):
        self.out.endPath()

    def addPoint(self, pt, segmentType=None, smooth=False, name=None, identifier=None, **kwargs):
        self.out.addPoint(pt, segmentType, smooth, name)

    def addComponent(self, baseGlyphName, transformation, identifier=None, **kwargs):
        self.components.append(baseGlyphName)
        self.out.addComponent(baseGlyphName, transformation)


def export_binary_source(path, job):
    import ufoLib2

    from .sources.binary import BinarySource

    source = BinarySource(path)
    active = source.resolve_master_id(job.metadata.master_id)
    font = source.master(active)
    order, components, unreadable = list(font.glyph_order), {}, set()
    ufo = ufoLib2.Font()
    layer = ufo.layers.defaultLayer
    for name in order:
        glyph = layer.newGlyph(name)
        glyph.width = font.advance_widths.get(name, 0)
        glyph.unicodes = list(font.code_points.get(name, []))
        pen = _ComponentRecorder(glyph.getPointPen())
        try:
            # Components stay components; the outline is the instance's.
            font._draw_points_raw(name, pen)
        except Exception:  # noqa: BLE001 - an outline that cannot be read
            unreadable.add(name)
        components[name] = pen.components
    corrupt, omitted = omissions(order, components, unreadable)
    dropped = check_omissions(corrupt, omitted, job.allow)
    ufo.lib["public.glyphOrder"] = list(order)
    info = ufo.info
    info.familyName = font.family or None
    info.styleName = font.master_name or None
    info.unitsPerEm = font.upm
    metrics = font.metrics
    info.ascender, info.descender = round(metrics.ascender), round(metrics.descender)
    info.xHeight, info.capHeight = round(metrics.x_height), round(metrics.cap_height)
    info.italicAngle = metrics.italic_angle
    right_of = dict(font.right_groups)
    left_of = dict(font.left_groups)
    for name in order:
        if right_of.get(name):
            ufo.groups.setdefault(KERN1 + right_of[name], []).append(name)
        if left_of.get(name):
            ufo.groups.setdefault(KERN2 + left_of[name], []).append(name)
    for (left, right), value in font.kerning.items():
        first, second = _ufo_token(left, 0), _ufo_token(right, 1)
        if first is not None and second is not None:
            ufo.kerning[(first, second)] = value
    if job.prepare:
        carry_tables(source.font, ufo)
    finish_ufo(ufo, job, active, dropped)


_NAME_FIELDS = {
    0: "copyright",
    7: "trademark",
    8: "openTypeNameManufacturer",
    9: "openTypeNameDesigner",
    10: "openTypeNameDescription",
    11: "openTypeNameManufacturerURL",
    12: "openTypeNameDesignerURL",
    13: "openTypeNameLicense",
    14: "openTypeNameLicenseURL",
}


def carry_tables(tt, ufo):
    """A compiled font's naming, OS/2, post, head and gasp values that a UFO
    can hold, so that a build from the UFO keeps them."""
    info = ufo.info
    try:
        if "name" in tt:
            for name_id, attribute in _NAME_FIELDS.items():
                value = tt["name"].getDebugName(name_id)
                if value:
                    setattr(info, attribute, value)
        if "head" in tt:
            revision = tt["head"].fontRevision
            info.versionMajor = int(revision)
            info.versionMinor = int(round((revision - int(revision)) * 1000))
        if "OS/2" in tt:
            os2 = tt["OS/2"]
            info.openTypeOS2WeightClass = os2.usWeightClass
            info.openTypeOS2WidthClass = os2.usWidthClass
            info.openTypeOS2Type = [bit for bit in range(16) if os2.fsType & (1 << bit)]
            info.openTypeOS2VendorID = str(os2.achVendID).strip() or None
            info.openTypeOS2Panose = [getattr(os2.panose, field) for field in (
                "bFamilyType", "bSerifStyle", "bWeight", "bProportion", "bContrast",
                "bStrokeVariation", "bArmStyle", "bLetterForm", "bMidline", "bXHeight")]
            info.openTypeOS2UnicodeRanges = [b for b in range(128) if _bit(os2, "ulUnicodeRange", b)]
            if os2.version >= 1:
                info.openTypeOS2CodePageRanges = [b for b in range(64) if _bit(os2, "ulCodePageRange", b)]
            info.openTypeOS2TypoAscender = os2.sTypoAscender
            info.openTypeOS2TypoDescender = os2.sTypoDescender
            info.openTypeOS2TypoLineGap = os2.sTypoLineGap
            info.openTypeOS2WinAscent = os2.usWinAscent
            info.openTypeOS2WinDescent = os2.usWinDescent
            info.openTypeOS2SubscriptXSize = os2.ySubscriptXSize
            info.openTypeOS2SubscriptYSize = os2.ySubscriptYSize
            info.openTypeOS2SubscriptXOffset = os2.ySubscriptXOffset
            info.openTypeOS2SubscriptYOffset = os2.ySubscriptYOffset
            info.openTypeOS2SuperscriptXSize = os2.ySuperscriptXSize
            info.openTypeOS2SuperscriptYSize = os2.ySuperscriptYSize
            info.openTypeOS2SuperscriptXOffset = os2.ySuperscriptXOffset
            info.openTypeOS2SuperscriptYOffset = os2.ySuperscriptYOffset
            info.openTypeOS2StrikeoutSize = os2.yStrikeoutSize
            info.openTypeOS2StrikeoutPosition = os2.yStrikeoutPosition
            selection = [b for b in (7, 8, 9) if os2.fsSelection & (1 << b)]
            info.openTypeOS2Selection = selection
        if "hhea" in tt:
            hhea = tt["hhea"]
            info.openTypeHheaAscender = hhea.ascent
            info.openTypeHheaDescender = hhea.descent
            info.openTypeHheaLineGap = hhea.lineGap
        if "post" in tt:
            post = tt["post"]
            info.postscriptUnderlinePosition = post.underlinePosition
            info.postscriptUnderlineThickness = post.underlineThickness
            info.postscriptIsFixedPitch = bool(post.isFixedPitch)
        if "gasp" in tt:
            records = []
            for size, flags in sorted(tt["gasp"].gaspRange.items()):
                records.append({"rangeMaxPPEM": size, "rangeGaspBehavior": [b for b in range(4) if flags & (1 << b)]})
            info.openTypeGaspRangeRecords = records
    except Exception:  # noqa: BLE001 - a damaged table leaves its values out
        pass


def _bit(os2, prefix, bit):
    field = getattr(os2, "%s%d" % (prefix, bit // 32 + 1), 0)
    return bool(field & (1 << (bit % 32)))
