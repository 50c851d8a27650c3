#!/usr/bin/python3
"""Packs the Glyphs plug-in archive that ships in the resources folder.

    pack_glyphs_plugin.py --source outside/glyphs-plugin --out share/tessolume/Tessolume-Glyphs-Plugin.zip

The archive holds the plug-in service and its README under one folder. The
same sources always give the same bytes: fixed entry order, times,
permissions and compression level, nothing taken from the machine.
"""

import argparse
import os
import sys
import zipfile

FOLDER = "Tessolume-Glyphs-Plugin/"
# (file in the source folder, mode in the archive)
ENTRIES = [("README.md", 0o644), ("tessolume-glyphs-plugin", 0o755)]
FIXED_TIME = (1980, 1, 1, 0, 0, 0)


def pack(source, out):
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    temporary = out + ".tmp"
    with zipfile.ZipFile(temporary, "w") as archive:
        for name, mode in ENTRIES:
            with open(os.path.join(source, name), "rb") as f:
                data = f.read()
            info = zipfile.ZipInfo(FOLDER + name, date_time=FIXED_TIME)
            info.create_system = 3  # Unix, so that the mode below is read
            info.external_attr = (0o100000 | mode) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, data, compress_type=zipfile.ZIP_DEFLATED, compresslevel=9)
    os.replace(temporary, out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    try:
        pack(args.source, args.out)
    except OSError as e:
        print("pack_glyphs_plugin: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
