"""Reading the layout of an OpenStep property-list text (a Glyphs source)
without rebuilding it, so that an edit changes only the lines it means to.

    entries, close = dict_entries(text, at)   # `at` is the index of "{"
    items, close = array_items(text, at)      # `at` is the index of "("

An entry is an `Entry` (key, start of its line, value start and end, end of
its line); an item is a (start, end) pair of its value.  Only the level asked
for is read; nested values are skipped by their brackets, quoted strings
taken as the parser takes them.
"""

import re
from collections import namedtuple

import openstep_plist

Entry = namedtuple("Entry", "key line_start value_start value_end line_end")

_SPACE = re.compile(r"(?:\s+|//[^\n]*|/\*.*?\*/)*", re.S)
_WORD = re.compile(r"[^\s;,=(){}\"<>]+")
_QUOTED = re.compile(r'"(?:[^"\\]|\\.)*"', re.S)
_DATA = re.compile(r"<[^>]*>")
_STRUCTURE = re.compile(r'[\\"(){}]')


class LayoutError(ValueError):
    """The text is not the property list it should be."""


def skip_space(text, i):
    return _SPACE.match(text, i).end()


def matching_close(text, i):
    """The index just past the bracket that closes the one at i."""
    depth, quoted = 0, False
    search = _STRUCTURE.search
    while True:
        match = search(text, i)
        if match is None:
            raise LayoutError("unclosed bracket")
        i = match.start()
        c = text[i]
        if quoted:
            if c == "\\":
                i += 2
                continue
            if c == '"':
                quoted = False
        elif c == '"':
            quoted = True
        elif c in "({":
            depth += 1
        else:
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1


def value_end(text, i):
    if i >= len(text):
        raise LayoutError("value missing")
    c = text[i]
    if c in "({":
        return matching_close(text, i)
    for pattern in (_QUOTED, _DATA, _WORD):
        match = pattern.match(text, i)
        if match and match.end() > i:
            return match.end()
    raise LayoutError("value missing")


def _line_start(text, i):
    start = text.rfind("\n", 0, i) + 1
    return start if not text[start:i].strip() else i


def _line_end(text, i):
    j = i
    while j < len(text) and text[j] in " \t":
        j += 1
    if j < len(text) and text[j] == "\n":
        return j + 1
    return i


def dict_entries(text, at):
    if text[at] != "{":
        raise LayoutError("no dictionary")
    entries = []
    i = skip_space(text, at + 1)
    while text[i] != "}":
        key_start = i
        key_end = value_end(text, i)
        key = plain_value(text[key_start:key_end])
        i = skip_space(text, key_end)
        if text[i] != "=":
            raise LayoutError("no equals sign")
        start = skip_space(text, i + 1)
        end = value_end(text, start)
        i = skip_space(text, end)
        if text[i] != ";":
            raise LayoutError("no semicolon")
        entries.append(Entry(key, _line_start(text, key_start), start, end, _line_end(text, i + 1)))
        i = skip_space(text, i + 1)
    return entries, i


def array_items(text, at):
    if text[at] != "(":
        raise LayoutError("no array")
    items = []
    i = skip_space(text, at + 1)
    while text[i] != ")":
        end = value_end(text, i)
        items.append((i, end))
        i = skip_space(text, end)
        if text[i] == ",":
            i = skip_space(text, i + 1)
        elif text[i] != ")":
            raise LayoutError("no comma")
    return items, i


def plain_value(value_text):
    """A string or number value as Python reads it."""
    if value_text.startswith('"'):
        return openstep_plist.loads(value_text)
    return value_text


def entry_map(entries):
    return {entry.key: entry for entry in entries}


def quoted(value):
    """A string or number as the property list writes it."""
    if isinstance(value, float) and value.is_integer():
        value = int(value)
    return openstep_plist.dumps(value)


def apply_edits(text, edits):
    """The text with each (start, end, replacement) applied; spans may not
    overlap."""
    parts = []
    position = 0
    for start, end, replacement in sorted(edits, key=lambda e: (e[0], e[1])):
        if start < position:
            raise LayoutError("overlapping edits")
        parts.append(text[position:start])
        parts.append(replacement)
        position = end
    parts.append(text[position:])
    return "".join(parts)
