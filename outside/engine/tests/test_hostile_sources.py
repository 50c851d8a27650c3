"""Hostile sources: each is answered by one sentence, never by a crash, and
an archive never unpacks past the font size limit.  The hostile files are
made here, at test time; none is stored."""

import json
import os
import struct
import subprocess
import tempfile
import unittest
import zipfile

from tests import derived
from tests.test_servers import answer_for, send, start, stop
from tessolume_engine.sources.glyphs import MAX_NESTING, nesting_depth
from tessolume_engine.sources.ufo import MAX_UNPACKED_BYTES

BAD_GLYPHS = "The Glyphs source could not be read."
BAD_COMPILED = "The compiled font could not be read."
TOO_LARGE = "The font is too large."
BAD_ZIP = "The UFO ZIP could not be read."

PLIST = (
    '<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0">%s</plist>\n'
)
UFO_FILES = {
    "metainfo.plist": PLIST % "<dict><key>creator</key><string>t</string>"
    "<key>formatVersion</key><integer>3</integer></dict>",
    "layercontents.plist": PLIST % "<array><array><string>public.default</string>"
    "<string>glyphs</string></array></array>",
    "fontinfo.plist": PLIST % "<dict><key>unitsPerEm</key><integer>1000</integer></dict>",
    "glyphs/contents.plist": PLIST % "<dict><key>a</key><string>a.glif</string></dict>",
}
GLIF_HEAD = (
    b'<?xml version="1.0" encoding="UTF-8"?>\n<glyph name="a" format="2">'
    b'<advance width="500"/><unicode hex="0061"/><note>'
)
GLIF_TAIL = b"</note></glyph>\n"


def write(name, data):
    path = os.path.join(derived.work_dir(), name)
    with open(path, "wb" if isinstance(data, bytes) else "w") as handle:
        handle.write(data)
    return path


def ufo_bomb(name, note_bytes):
    """A valid UFO whose one glyph carries a note of `note_bytes` spaces:
    a few hundred kilobytes that unpack to the note's size."""
    path = os.path.join(derived.work_dir(), name)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as archive:
        for entry, text in UFO_FILES.items():
            archive.writestr("Bomb.ufo/" + entry, text)
        with archive.open("Bomb.ufo/glyphs/a.glif", "w", force_zip64=True) as glif:
            glif.write(GLIF_HEAD)
            block = b" " * (1 << 20)
            left = note_bytes
            while left > 0:
                glif.write(block[: min(left, len(block))])
                left -= len(block)
            glif.write(GLIF_TAIL)
    return path


def understated_bomb(name, real_bytes, stated_bytes):
    """A zip whose one large entry says it unpacks to `stated_bytes` (in the
    local header and the central directory) but holds `real_bytes`."""
    path = os.path.join(derived.work_dir(), name)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as archive:
        for entry, text in UFO_FILES.items():
            archive.writestr("Bomb.ufo/" + entry, text)
        with archive.open("Bomb.ufo/glyphs/a.glif", "w") as glif:
            block = b" " * (1 << 20)
            for _ in range(real_bytes >> 20):
                glif.write(block)
    with open(path, "r+b") as handle:
        data = bytearray(handle.read())
        name_bytes = b"Bomb.ufo/glyphs/a.glif"
        for signature, size_at, name_at in ((b"PK\x03\x04", 22, 30), (b"PK\x01\x02", 24, 46)):
            at = data.find(signature)
            while at >= 0:
                if data[at + name_at : at + name_at + len(name_bytes)] == name_bytes:
                    struct.pack_into("<I", data, at + size_at, stated_bytes)
                at = data.find(signature, at + 4)
        handle.seek(0)
        handle.write(data)
    return path


class NestingTest(unittest.TestCase):
    def test_deep_glyphs_sources_are_refused_before_parsing(self):
        cases = {
            "braces": "{a=" + "{a=" * 40000 + "1;" + "};" * 40000 + "}",
            "parens": "{a=" + "(" * 100000 + ")" * 100000 + ";}",
            "one past the limit": "{a=" + "(" * MAX_NESTING + ")" * MAX_NESTING + ";}",
        }
        for label, text in cases.items():
            path = write("deep-%s.glyphs" % label.replace(" ", "-"), text)
            for args in (("inspect-binary", path), ("preview-glyphs", path, "", path + ".ttf")):
                with self.subTest(source=label, operation=args[0]):
                    done = derived.run_engine(*args)
                    self.assertEqual(1, done.returncode, "ended by a signal" if done.returncode < 0 else "")
                    self.assertEqual(BAD_GLYPHS + "\n", done.stderr.decode("utf-8"))

    def test_depth_counts_only_what_the_parser_nests(self):
        cases = [
            ('{a = (1, 2); b = {c = 3;};}', 2),
            ('{a = "((((({{{{";}', 1),  # inside a string
            ("{a = '((((({{{{';}", 1),  # the other quote
            ('{a = "\\"(((";}', 1),  # an escaped quote does not end it
            ("{/* ((((( */ a = 1; // (((((\n}", 1),  # comments
            ("{a = b/*; c = (((1))); */;}", 4),  # "b/*" is a word: no comment
            ('{a = "(((', 4),  # an unterminated string counts
            ("{a = 1;}}}}((((((", 1),  # the parser stops at the stray "}"
        ]
        for text, depth in cases:
            with self.subTest(text=text):
                self.assertEqual(depth, nesting_depth(text))
        for name in ("GlyphsUnitTestSans3", "Lexend"):
            with self.subTest(source=name):
                with open(derived.glyphs_source(name), encoding="utf-8-sig") as handle:
                    self.assertLess(nesting_depth(handle.read()), 20)


class UfoBombTest(unittest.TestCase):
    def setUp(self):
        # The engine unpacks into TMPDIR; a folder of its own shows what stays.
        self.tmp = tempfile.mkdtemp(dir=derived.work_dir())
        self.env = dict(os.environ, TMPDIR=self.tmp)

    def run_engine(self, *args):
        return subprocess.run([derived.ENGINE, *args], capture_output=True, env=self.env, timeout=300)

    def test_unpacked_size_is_limited_to_the_font_limit(self):
        head = len(GLIF_HEAD) + len(GLIF_TAIL) + sum(len(t) for t in UFO_FILES.values())
        cases = [
            ("stated past the limit", ufo_bomb("over.ufo.zip", MAX_UNPACKED_BYTES - head + 1), TOO_LARGE),
            ("stated too small", understated_bomb("lying.ufo.zip", 256 << 20, 4096), BAD_ZIP),
        ]
        for label, path, sentence in cases:
            self.assertLess(os.path.getsize(path), 2 << 20)
            for args in (("inspect-ufo", path), ("preview-ufo", path, path + ".ttf")):
                with self.subTest(archive=label, operation=args[0]):
                    done = self.run_engine(*args)
                    self.assertEqual(1, done.returncode)
                    self.assertEqual(sentence + "\n", done.stderr.decode("utf-8"))
                    self.assertEqual([], os.listdir(self.tmp))

    def test_exactly_the_limit_unpacks(self):
        head = len(GLIF_HEAD) + len(GLIF_TAIL) + sum(len(t) for t in UFO_FILES.values())
        path = ufo_bomb("at-limit.ufo.zip", MAX_UNPACKED_BYTES - head)
        done = self.run_engine("inspect-ufo", path)
        self.assertEqual(0, done.returncode, done.stderr)
        self.assertEqual(["a"], [g["name"] for g in json.loads(done.stdout)["glyphs"]])
        self.assertEqual([], os.listdir(self.tmp))

    def test_workers_refuse_it_and_keep_working(self):
        bomb = ufo_bomb("worker-bomb.ufo.zip", MAX_UNPACKED_BYTES + 1)
        good = derived.ufo_zip("GlyphsUnitTestSans", 0)
        output = os.path.join(self.tmp, "preview.ttf")
        process = start("preview-server")
        try:
            for request_id, source, expected in (("bomb", bomb, {"error": TOO_LARGE}), ("good", good, {"ok": True})):
                with self.subTest(request=request_id):
                    send(process, {"id": request_id, "operation": "preview-ufo", "arguments": [source, output]})
                    answer = answer_for(process, request_id)
                    self.assertEqual(dict(expected, id=request_id), answer)
        finally:
            stop(process)


class DamagedCompiledFontTest(unittest.TestCase):
    def test_truncated_and_damaged_tables_answer_the_compiled_font_sentence(self):
        fonts = {"TrueType": derived.STATIC_TTF, "CFF": derived.CFF_OTF, "variable": derived.VARIABLE_TTF}
        cases = []
        for kind, source in fonts.items():
            with open(source, "rb") as handle:
                data = handle.read()
            for share in (0.1, 0.6, 0.999):
                cases.append(("%s cut at %s" % (kind, share), data[: int(len(data) * share)]))
        # A table the directory places correctly but whose bytes are garbage.
        with open(derived.STATIC_TTF, "rb") as handle:
            data = bytearray(handle.read())
        count = struct.unpack(">H", data[4:6])[0]
        for i in range(count):
            tag, _, offset, length = struct.unpack(">4sLLL", data[12 + 16 * i : 28 + 16 * i])
            if tag == b"GPOS":
                data[offset + 8 : offset + length] = b"\xff" * (length - 8)
        cases.append(("GPOS filled with garbage", bytes(data)))
        for label, font in cases:
            path = write("damaged.font", font)
            for args in (("inspect-binary", path), ("preview-binary", path, path + ".ttf", "")):
                with self.subTest(font=label, operation=args[0]):
                    done = derived.run_engine(*args)
                    self.assertEqual(1, done.returncode)
                    self.assertEqual(BAD_COMPILED + "\n", done.stderr.decode("utf-8"))


if __name__ == "__main__":
    unittest.main()
