"""Prints what Python's zipfile reads in an archive, as JSON, for the native
tests: per entry its name, date and time, Unix mode, compression, size and
SHA-256, and the text of JSON entries.

    /usr/bin/python3 tests/backup/zip_listing.py ARCHIVE
"""

import hashlib
import json
import stat
import sys
import zipfile


def main():
    entries = []
    with zipfile.ZipFile(sys.argv[1]) as archive:
        for info in archive.infolist():
            data = archive.read(info)
            entry = {
                "name": info.filename,
                "dateTime": list(info.date_time),
                "mode": stat.S_IMODE(info.external_attr >> 16),
                "regular": stat.S_ISREG(info.external_attr >> 16),
                "deflate": info.compress_type == zipfile.ZIP_DEFLATED,
                "size": info.file_size,
                "sha256": hashlib.sha256(data).hexdigest(),
            }
            if info.filename.endswith(".json"):
                entry["text"] = data.decode("utf-8")
            entries.append(entry)
    json.dump(entries, sys.stdout)


if __name__ == "__main__":
    main()
