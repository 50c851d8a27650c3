"""Writes a backup with the independent writer of tlbackup.py, for the
native import tests. The JSON spec comes on standard input:

    {"secret": Base64, "owner": text, "output": path, "headerVersion": 2 (optional),
     "entries": [{"name": text, "text": text | "base64": Base64 | "zeros": count,
                  "declaredSize": n (optional: written into both size fields)}]}

Entry names may hold U+0000, written as the byte 0 in both name fields.
"""

import base64
import io
import json
import struct
import sys
import zipfile
import os

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tlbackup  # noqa: E402

PLACEHOLDER = "\x01"


def content(entry):
    if "text" in entry:
        return entry["text"].encode("utf-8")
    if "base64" in entry:
        return base64.b64decode(entry["base64"])
    return b"\0" * entry.get("zeros", 0)


def patch(data, entries):
    """Rewrites declared sizes and NUL bytes in the local and central headers."""
    data = bytearray(data)
    end = data.rfind(b"PK\x05\x06")
    (count,) = struct.unpack("<H", data[end + 10:end + 12])
    (cd_start,) = struct.unpack("<I", data[end + 16:end + 20])
    pos = cd_start
    for i in range(count):
        assert data[pos:pos + 4] == b"PK\x01\x02"
        nlen, xlen, clen = struct.unpack("<HHH", data[pos + 28:pos + 34])
        (local,) = struct.unpack("<I", data[pos + 42:pos + 46])
        entry = entries[i]
        if "declaredSize" in entry:
            data[pos + 24:pos + 28] = struct.pack("<I", entry["declaredSize"])
            data[local + 22:local + 26] = struct.pack("<I", entry["declaredSize"])
        for base in (pos + 46, local + 30):
            data[base:base + nlen] = data[base:base + nlen].replace(PLACEHOLDER.encode(), b"\0")
        pos += 46 + nlen + xlen + clen
    return bytes(data)


def main():
    spec = json.load(sys.stdin)
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        for entry in spec["entries"]:
            archive.writestr(entry["name"].replace("\0", PLACEHOLDER), content(entry))
    plain = patch(buffer.getvalue(), spec["entries"])
    header = tlbackup.new_header(spec["owner"], version=spec.get("headerVersion", 2))
    with open(spec["output"], "wb") as out:
        out.write(tlbackup.write_backup(plain, base64.b64decode(spec["secret"]), header))


if __name__ == "__main__":
    main()
