"""The editor's numbering of a Glyphs source's glyphs, written here from the
editor's rules and nothing else, so that the engine's own numbering (and the
preview fonts that follow it) can be checked against them.  The end-to-end
tests use it too."""

import re


def glyphs_value(text, key):
    """The first value of `key` on a line of the text, "" when none."""
    m = re.search(r'(?:^|[\r\n])\s*' + key + r'\s*=\s*(?:"([^"]*)"|([^;\r\n]*))\s*;', text)
    if not m:
        return ""
    return (m.group(1) if m.group(1) is not None else m.group(2)).strip()


def glyph_blocks(text):
    """The glyph dictionaries of the top-level glyphs list, braces included."""
    start = text.find("glyphs =")
    if start < 0:
        return []
    i = text.find("(", start) + 1
    depth_paren, depth_brace, quoted, opened, blocks = 1, 0, False, None, []
    while i < len(text) and depth_paren:
        c = text[i]
        if quoted:
            if c == "\\":
                i += 1
            elif c == '"':
                quoted = False
        elif c == '"':
            quoted = True
        elif c == "(":
            depth_paren += 1
        elif c == ")":
            depth_paren -= 1
        elif c == "{":
            if depth_paren == 1 and depth_brace == 0:
                opened = i
            depth_brace += 1
        elif c == "}":
            depth_brace -= 1
            if depth_paren == 1 and depth_brace == 0:
                blocks.append(text[opened:i + 1])
        i += 1
    return blocks


def first_value(value):
    """The first item of a value: before the first comma, inside the
    parentheses of a list ("(73,105)")."""
    value = value.strip()
    if value.startswith("("):
        value = re.sub(r"\)\s*$", "", value[1:])
    return value.split(",")[0].strip()


def _unicode_value(value, radix):
    for pattern, base in ((r"U\+([0-9A-Fa-f]{4,6})", 16), (r"0x([0-9A-Fa-f]{2,6})", 16)):
        m = re.fullmatch(pattern, value)
        if m:
            return int(m.group(1), base)
    if re.fullmatch(r"[0-9A-Fa-f]{4,6}", value) and re.search(r"[A-Fa-f]", value):
        return int(value, 16)
    if re.fullmatch(r"[0-9]+", value):
        return int(value, radix)
    return None


def editor_numbering(text):
    """{code point: glyph name}: each glyph's character and preview character."""
    blocks = glyph_blocks(text)
    values = [first_value(glyphs_value(b, "unicode")) for b in blocks]
    hexadecimal = any(re.fullmatch(r"[0-9A-Fa-f]{4,6}", v) and (v[0] == "0" or re.search(r"[A-Fa-f]", v))
                      for v in values if v)
    radix = 16 if hexadecimal else 10
    used = {cp for cp in (_unicode_value(v, radix) for v in values if v) if cp is not None}
    counters = {"private": 0xE000, "preview": 0xF0000}

    def take(counter):
        while counters[counter] in used:
            counters[counter] += 1
        counters[counter] += 1
        return counters[counter] - 1

    numbering = {}
    for block, value in zip(blocks, values):
        name = glyphs_value(block, "glyphname")
        private = bool(name) and name != ".notdef" and ("." in name or not value)
        if private:
            character = take("private")
        else:
            character = _unicode_value(value, radix) if value else None
        preview_character = take("preview") if name and name != ".notdef" else None
        if name:
            for cp in (character, preview_character):
                if cp is not None:
                    numbering.setdefault(cp, name)
    return numbering
