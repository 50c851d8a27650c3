"""The backup container of tessolume-backup-file against the independent
implementation in tlbackup.py: each reads the other's files, the committed
golden backup opens, and every damaged file gets its sentence."""

import base64
import json
import os
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tlbackup  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


def program():
    path = os.environ.get("TL_BACKUP_FILE") or os.path.join(
        HERE, "..", "..", "build", "bin", "tessolume-backup-file")
    if not os.path.exists(path):
        raise unittest.SkipTest("tessolume-backup-file is not built")
    return path


SECRET = bytes(range(100, 132))
OWNER = "owner-7f3a"
MiB = 1048576


def run(mode, a, b, owner=OWNER, secret=SECRET):
    """Runs the program; (exit status, standard output, peak resident KiB)."""
    proc = subprocess.Popen([program(), mode, a, b, owner], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    proc.stdin.write(base64.b64encode(secret) + b"\n")
    proc.stdin.close()
    out = proc.stdout.read()
    proc.stdout.close()
    proc.stderr.close()
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    return proc.returncode, out.decode(), usage.ru_maxrss


class Files(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)

    def path(self, name):
        return os.path.join(self.tmp.name, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()


SIZES = [0, 1, MiB - 1, MiB, MiB + 1, 3 * MiB + 12345]


class BothDirections(Files):
    def test_ours_sealed_python_reads(self):
        for size in SIZES:
            with self.subTest(size=size):
                plain = os.urandom(size)
                archive = self.write("plain.zip", plain)
                status, out, _ = run("seal", archive, self.path("out.tlbackup"))
                self.assertEqual(status, 0, out)
                data = self.read("out.tlbackup")
                hb, header, blocks = tlbackup.parse(data)
                # The printed header is the one in the file, compact, in its key order.
                self.assertEqual(out, hb.decode() + "\n")
                self.assertEqual(list(header), ["formatVersion", "bundleId", "owner", "salt",
                                                "noncePrefix", "chunkSize"])
                self.assertEqual(hb, tlbackup.header_text(header))
                self.assertEqual(header["formatVersion"], 2)
                self.assertRegex(header["bundleId"],
                                 r"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
                self.assertEqual(header["owner"], OWNER)
                self.assertEqual(len(tlbackup.strict_b64(header["salt"])), 32)
                self.assertEqual(len(tlbackup.strict_b64(header["noncePrefix"])), 16)
                self.assertEqual(header["chunkSize"], MiB)
                opened, _ = tlbackup.read_backup(data, SECRET, OWNER)
                self.assertEqual(opened, plain)
                # A regular file is read in full blocks; only the last is short.
                lengths = [p for t, p, _ in blocks if t == tlbackup.DATA]
                self.assertEqual(lengths, [len(c) for c in tlbackup.blocks_of(plain)])
                self.assertEqual(blocks[-1][:2], (tlbackup.FINAL, 0))

    def test_layout_of_empty_and_one_block_archives(self):
        for size, data_blocks in ((0, 0), (MiB, 1)):
            with self.subTest(size=size):
                archive = self.write("plain.zip", b"\x5a" * size)
                self.assertEqual(run("seal", archive, self.path("b.tlbackup"))[0], 0)
                data = self.read("b.tlbackup")
                hb, header, blocks = tlbackup.parse(data)
                self.assertEqual(len(blocks), data_blocks + 1)
                # The final block authenticates only at its own index.
                key = tlbackup.derive_key(SECRET, base64.b64decode(header["salt"]))
                prefix = base64.b64decode(header["noncePrefix"])
                final = blocks[-1][2]
                self.assertEqual(len(final), 16)
                self.assertEqual(final, tlbackup.seal(key, prefix, hb, tlbackup.FINAL, data_blocks, b""))
                self.assertEqual(12 + len(hb) + data_blocks * (5 + MiB + 16) + 21, len(data))

    def test_python_sealed_ours_reads(self):
        for size in SIZES:
            with self.subTest(size=size):
                plain = os.urandom(size)
                header = tlbackup.new_header(OWNER)
                backup = self.write("in.tlbackup", tlbackup.write_backup(plain, SECRET, header))
                status, out, _ = run("open", backup, self.path("plain.zip"))
                self.assertEqual(status, 0, out)
                self.assertEqual(json.loads(out), header)
                self.assertEqual(out, tlbackup.header_text(header).decode() + "\n")
                self.assertEqual(self.read("plain.zip"), plain)

    def test_short_blocks_and_any_secret_length(self):
        # Blocks shorter than the writer's size, and secrets of other lengths
        # (import takes the secret whatever its length).
        plain = os.urandom(70000)
        for secret in (b"", b"s", os.urandom(64)):
            with self.subTest(secret=len(secret)):
                header = tlbackup.new_header(OWNER)
                chunks = [plain[:1], plain[1:40000], plain[40000:]]
                backup = self.write("in.tlbackup", tlbackup.write_backup(
                    plain, secret, header, chunks=chunks))
                status, out, _ = run("open", backup, self.path("plain.zip"), secret=secret)
                self.assertEqual(status, 0, out)
                self.assertEqual(self.read("plain.zip"), plain)


GOLDEN_SECRET = bytes(range(32))
GOLDEN_PLAIN = b"Tessolume golden backup\n" * 100


def make_golden(path):
    """Writes the committed golden backup (run once, by hand)."""
    header = tlbackup.new_header("golden-owner", salt=bytes(range(40, 72)),
                                 prefix=bytes(range(200, 216)),
                                 bundle_id="3b241101-e2bb-4255-8caf-4136c566a962")
    with open(path, "wb") as f:
        f.write(tlbackup.write_backup(GOLDEN_PLAIN, GOLDEN_SECRET, header,
                                      chunks=[GOLDEN_PLAIN[:1000], GOLDEN_PLAIN[1000:]]))


class Golden(Files):
    def test_golden_backup_opens(self):
        golden = os.path.join(HERE, "golden.tlbackup")
        status, out, _ = run("open", golden, self.path("plain.zip"), owner="golden-owner",
                             secret=GOLDEN_SECRET)
        self.assertEqual(status, 0, out)
        self.assertEqual(self.read("plain.zip"), GOLDEN_PLAIN)
        self.assertEqual(json.loads(out)["bundleId"], "3b241101-e2bb-4255-8caf-4136c566a962")


def header_bytes(**changes):
    header = tlbackup.new_header(OWNER)
    header.update(changes)
    return header, tlbackup.header_text(header)


def sealed_file(plain=b"x" * 3000, header=None, hb=None, chunks=None, secret=SECRET, prefix=None):
    if header is None:
        header, hb0 = header_bytes()
        hb = hb0 if hb is None else hb
    return tlbackup.write_backup(plain, secret, header, header_bytes=hb, chunks=chunks,
                                 prefix=prefix)


def splice_header(data, new_hb):
    (length,) = struct.unpack("<I", data[8:12])
    return data[:8] + struct.pack("<I", len(new_hb)) + new_hb + data[12 + length:]


def blocks_start(data):
    (length,) = struct.unpack("<I", data[8:12])
    return 12 + length


def three_blocks():
    header, hb = header_bytes()
    data = tlbackup.write_backup(b"abc", SECRET, header, chunks=[b"a", b"b", b"c"])
    start = blocks_start(data)
    size = 5 + 1 + 16
    blocks = [data[start + i * size:start + (i + 1) * size] for i in range(3)]
    return data[:start], blocks, data[start + 3 * size:], header, hb


def swapped():
    head, blocks, final, _, _ = three_blocks()
    return head + blocks[1] + blocks[0] + blocks[2] + final


def dropped():
    head, blocks, final, _, _ = three_blocks()
    return head + blocks[0] + blocks[2] + final


def final_as_data():
    head, blocks, final, _, _ = three_blocks()
    return head + b"".join(blocks) + bytes([1]) + final[1:]


def without_final():
    head, blocks, _, _, _ = three_blocks()
    return head + b"".join(blocks)


def custom_blocks(*blocks, header=None, prefix=None):
    """A file whose blocks are (type in the file, type sealed, plain, length field)."""
    header, hb = header_bytes() if header is None else (header, tlbackup.header_text(header))
    key = tlbackup.derive_key(SECRET, base64.b64decode(header["salt"]))
    prefix = base64.b64decode(header["noncePrefix"]) if prefix is None else prefix
    out = tlbackup.MAGIC + struct.pack("<I", len(hb)) + hb
    for i, (ftype, stype, plain, length) in enumerate(blocks):
        out += tlbackup.raw_block(ftype, len(plain) if length is None else length,
                                  tlbackup.seal(key, prefix, hb, stype, i, plain))
    return out


def raw_header(text):
    return tlbackup.MAGIC + struct.pack("<I", len(text)) + text


def padded_header(total):
    header, hb = header_bytes()
    hb = hb + b" " * (total - len(hb))
    return tlbackup.write_backup(b"padded", SECRET, header, header_bytes=hb)


SALT = tlbackup.new_header(OWNER)["salt"]


def with_header_text(text):
    """A file whose header is `text` as given, sealed with SALT and a zero prefix."""
    header, _ = header_bytes()
    return tlbackup.write_backup(b"p", SECRET, header, header_bytes=text, prefix=bytes(16),
                                 salt=base64.b64decode(SALT))


def header_json(text_members):
    return ("{" + text_members + "}").encode()


BASE_MEMBERS = ('"formatVersion":2,"bundleId":"b","owner":"%s","salt":"%s","noncePrefix":"%s"'
                % (OWNER, SALT, base64.b64encode(bytes(16)).decode()))

OK = None  # the row opens

NOT_BACKUP = "This is not a valid Tessolume backup."
HEADER_INVALID = "The backup header is invalid."
HEADER_INCOMPLETE = "The backup header is incomplete."
UNSUPPORTED = "This backup was created by an unsupported Tessolume version."
OTHER = "This backup belongs to a different Tessolume account."
INCOMPLETE = "The backup is incomplete or damaged."
NOT_AUTHENTIC = "The backup is damaged or cannot be opened by this account."
NONCE = "The backup nonce is invalid."


def version_file(version):
    header, hb = header_bytes(formatVersion=version)
    return tlbackup.write_backup(b"v", SECRET, header)


def salt_file(salt_text):
    header, _ = header_bytes()
    header["salt"] = salt_text
    return tlbackup.write_backup(b"s", SECRET, header, salt=b"")


def prefix_file(prefix_bytes, blocks=True):
    header, _ = header_bytes(noncePrefix=base64.b64encode(prefix_bytes).decode())
    hb = tlbackup.header_text(header)
    data = tlbackup.MAGIC + struct.pack("<I", len(hb)) + hb
    if blocks:
        data += tlbackup.raw_block(1, 4, b"\0" * 20)
    return data


def owner_case_file():
    header, _ = header_bytes(owner=OWNER.upper())
    return tlbackup.write_backup(b"o", SECRET, header)


def edited_bundle_id():
    data = sealed_file()
    (length,) = struct.unpack("<I", data[8:12])
    hb = data[12:12 + length]
    header = json.loads(hb)
    bundle = header["bundleId"]
    header["bundleId"] = ("1" if bundle[0] != "1" else "2") + bundle[1:]
    return splice_header(data, tlbackup.header_text(header))


def blank_after_colon():
    data = sealed_file()
    (length,) = struct.unpack("<I", data[8:12])
    hb = data[12:12 + length]
    return splice_header(data, hb.replace(b'"owner":', b'"owner": '))


def appended():
    return sealed_file(b"tail") + b"trailing bytes after the final block"


def oversized_block():
    header, hb = header_bytes()
    return tlbackup.MAGIC + struct.pack("<I", len(hb)) + hb + bytes([1]) + struct.pack("<I", MiB + 1) + b"short"


TAMPER = [
    # (row, file bytes or None for a missing file, expected sentence or OK, plain when OK)
    ("missing file", None, "The selected backup could not be opened.", None),
    ("not a backup", b"PK\x03\x04 a zip file, not a backup" * 10, NOT_BACKUP, None),
    ("shorter than the magic", b"TLBAK", NOT_BACKUP, None),
    ("cut in the length field", b"TLBAK001\x10\x00", HEADER_INCOMPLETE, None),
    ("header cut short", raw_header(b'{"formatVersion":2')[:-5], HEADER_INCOMPLETE, None),
    ("header length 0", raw_header(b""), HEADER_INVALID, None),
    ("header length 65,537", tlbackup.MAGIC + struct.pack("<I", 65537) + b" " * 65537,
     HEADER_INVALID, None),
    ("header length 65,536", padded_header(65536), OK, b"padded"),
    ("header white space after the object", padded_header(400), OK, b"padded"),
    ("header not JSON", raw_header(b"not json at all") + b"\0" * 40, HEADER_INVALID, None),
    ("text after the header object", with_header_text(header_json(BASE_MEMBERS + ',"chunkSize":1') + b"x"),
     HEADER_INVALID, None),
    ("header without chunkSize", with_header_text(header_json(BASE_MEMBERS)), HEADER_INVALID, None),
    ("chunkSize twice", with_header_text(header_json(BASE_MEMBERS + ',"chunkSize":1,"chunkSize":1')),
     HEADER_INVALID, None),
    ("owner twice", with_header_text(header_json(BASE_MEMBERS + ',"owner":"%s","chunkSize":1' % OWNER)),
     HEADER_INVALID, None),
    ("chunkSize a text", with_header_text(header_json(BASE_MEMBERS + ',"chunkSize":"1"')),
     HEADER_INVALID, None),
    ("any chunkSize, unknown member", with_header_text(
        header_json('"extra":[1,{"a":2}],' + BASE_MEMBERS + ',"chunkSize":18446744073709551615')), OK, b"p"),
    ("members in another order", with_header_text(
        header_json('"chunkSize":7,' + BASE_MEMBERS)), OK, b"p"),
    ("formatVersion 0", version_file(0), UNSUPPORTED, None),
    ("formatVersion 3", version_file(3), UNSUPPORTED, None),
    ("formatVersion 1 reads like 2", version_file(1), OK, b"v"),
    ("formatVersion 256", version_file(256), HEADER_INVALID, None),
    ("formatVersion -1", version_file(-1), HEADER_INVALID, None),
    ("formatVersion 2.5", version_file(2.5), HEADER_INVALID, None),
    ("owner differs in letter case", owner_case_file(), OTHER, None),
    ("salt unpadded", salt_file(SALT.rstrip("=")), "The backup salt is invalid.", None),
    ("salt with unused bits set", salt_file("AB=="), "The backup salt is invalid.", None),
    ("noncePrefix not Base64", with_header_text(header_json(
        BASE_MEMBERS.replace(base64.b64encode(bytes(16)).decode(), "%%%") + ',"chunkSize":1')),
     NONCE, None),
    ("noncePrefix of 12 bytes", prefix_file(bytes(12)), NONCE, None),
    ("noncePrefix of 12 bytes, no block", prefix_file(bytes(12), blocks=False), INCOMPLETE, None),
    ("without its final block", without_final(), INCOMPLETE, None),
    ("cut inside a block", sealed_file()[:-3], INCOMPLETE, None),
    ("bytes after the final block", appended(), OK, b"tail"),
    ("header rewritten equivalently", blank_after_colon(), NOT_AUTHENTIC, None),
    ("bundleId changed", edited_bundle_id(), NOT_AUTHENTIC, None),
    ("two data blocks swapped", swapped(), NOT_AUTHENTIC, None),
    ("a data block dropped", dropped(), NOT_AUTHENTIC, None),
    ("final block typed as data", final_as_data(), NOT_AUTHENTIC, None),
    ("block length 1,048,577 in a short file", oversized_block(), "The backup block is too large.", None),
    ("another account's secret", sealed_file(secret=os.urandom(32)), NOT_AUTHENTIC, None),
    ("final block with content", custom_blocks((2, 2, b"more", None)),
     "The backup final block is invalid.", None),
    ("unknown block type", custom_blocks((3, 3, b"odd", None), (2, 2, b"", None)),
     "The backup block type is invalid.", None),
]


class Tamper(Files):
    def test_every_row_gets_its_sentence(self):
        for row, data, expected, plain in TAMPER:
            with self.subTest(row=row):
                backup = self.write("t.tlbackup", data) if data is not None else self.path("none.tlbackup")
                output = self.path("out-%d.zip" % TAMPER.index((row, data, expected, plain)))
                status, out, _ = run("open", backup, output)
                if expected is OK:
                    self.assertEqual((status, self.read(os.path.basename(output))), (0, plain), out)
                else:
                    self.assertEqual((status, out), (1, expected + "\n"))

    def test_nonce_row_creates_the_output_first(self):
        backup = self.write("t.tlbackup", prefix_file(bytes(12)))
        status, out, _ = run("open", backup, self.path("created.zip"))
        self.assertEqual((status, out), (1, NONCE + "\n"))
        self.assertTrue(os.path.exists(self.path("created.zip")))


class Memory(Files):
    def test_64_mib_stays_within_16_mib_of_the_baseline(self):
        empty = self.write("empty.zip", b"")
        _, _, base_seal = run("seal", empty, self.path("empty.tlbackup"))
        _, _, base_open = run("open", self.path("empty.tlbackup"), self.path("empty.out"))
        big = self.path("big.zip")
        with open(big, "wb") as f:
            for _ in range(64):
                f.write(os.urandom(MiB))
        status, _, peak_seal = run("seal", big, self.path("big.tlbackup"))
        self.assertEqual(status, 0)
        os.remove(big)
        status, _, peak_open = run("open", self.path("big.tlbackup"), big)
        self.assertEqual(status, 0)
        self.assertEqual(os.path.getsize(big), 64 * MiB)
        self.assertLess(peak_seal - base_seal, 16 * 1024)
        self.assertLess(peak_open - base_open, 16 * 1024)


if __name__ == "__main__":
    unittest.main()
