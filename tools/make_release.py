#!/usr/bin/python3
"""Packs an installation (a folder holding bin/ and share/) into a release
archive and signs it with a minisign key:

    cmake --install build --prefix /tmp/tessolume-1.0.6
    tools/make_release.py --prefix /tmp/tessolume-1.0.6 --version 1.0.6 \
        --out /tmp/tessolume-1.0.6-linux-x86_64.zip [--key build/update-key/minisign.key]

It writes the archive and prints the manifest entry of this platform as JSON
({"url": …, "signature": …}, the url given by --url). Entries keep their
Unix modes; links and special files are refused.
"""

import argparse
import json
import os
import stat
import subprocess
import sys
import tempfile
import zipfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
DEFAULT_KEY = os.path.join(ROOT, "build", "update-key", "minisign.key")


def pack(prefix, out):
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as archive:
        for folder, dirs, files in os.walk(prefix):
            dirs.sort()
            for name in sorted(dirs) + sorted(files):
                path = os.path.join(folder, name)
                relative = os.path.relpath(path, prefix)
                info = os.lstat(path)
                if stat.S_ISDIR(info.st_mode):
                    entry = zipfile.ZipInfo(relative + "/")
                    entry.external_attr = (stat.S_IFDIR | 0o755) << 16
                    archive.writestr(entry, b"")
                elif stat.S_ISREG(info.st_mode):
                    entry = zipfile.ZipInfo.from_file(path, relative)
                    entry.compress_type = zipfile.ZIP_DEFLATED
                    entry.external_attr = (stat.S_IFREG | (0o755 if info.st_mode & 0o111 else 0o644)) << 16
                    with open(path, "rb") as source:
                        archive.writestr(entry, source.read())
                else:
                    raise SystemExit("make_release: %s is neither a file nor a folder" % relative)


def sign(file, key, version):
    with tempfile.TemporaryDirectory() as folder:
        signature = os.path.join(folder, "release.minisig")
        comment = "version:%s file:%s" % (version, os.path.basename(file))
        subprocess.run(["minisign", "-S", "-s", key, "-m", file, "-x", signature, "-t", comment],
                       check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        with open(signature, encoding="utf-8") as f:
            return f.read()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--prefix", required=True, help="the installation to pack")
    parser.add_argument("--version", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--key", default=DEFAULT_KEY)
    parser.add_argument("--url", default="", help="the address the release will be served from")
    args = parser.parse_args()
    if not os.path.isfile(os.path.join(args.prefix, "bin", "tessolume")):
        raise SystemExit("make_release: %s has no bin/tessolume" % args.prefix)
    pack(args.prefix, args.out)
    print(json.dumps({"url": args.url, "signature": sign(args.out, args.key, args.version)}))
    return 0


if __name__ == "__main__":
    sys.exit(main())
