#!/usr/bin/python3
"""Builds the compiled page bundle as one C++ source.

Every file of web/ is stored Brotli-compressed under its key ("/" + its path),
together with the editor runtime joined from its modules
("/assets/vantorin/runtime.js"), the inline-script hash table of the HTML pages
(whose inline style elements are marked for a per-response nonce), the hash of
the bridge shim, the configuration text and the 32x32 RGBA window icon.

The build fails with a message when the configuration, the icon or the runtime
modules are not what the application needs.
"""

import argparse
import base64
import binascii
import hashlib
import json
import os
import re
import subprocess
import sys

import brotli

RUNTIME_FOLDER = "assets/vantorin"
RUNTIME_KEY = "/assets/vantorin/runtime.js"
RUNTIME_MODULES = [
    "coach-core.js", "coach-user.js", "coach-storage.js", "coach-features.js", "coach-kern.js",
    "coach-small-caps.js", "coach-groups.js", "coach-files.js", "coach-bootstrap.js",
]
NONCE_MARKER = "__TL_STYLE_NONCE__"
PROBE_PAGE = "/editor.html"
# The public half of the local update key, relative to the checkout.
UPDATE_KEY = "build/update-key/minisign.pub"
PROBE_COPY = "/editor-rehashed.html"

COMMENT_RE = re.compile(r"<!--.*?-->", re.S)
SCRIPT_RE = re.compile(r"<script\b([^>]*)>(.*?)</script\s*>", re.S | re.I)
STYLE_RE = re.compile(r"<style\b([^>]*)>", re.I)
SRC_RE = re.compile(r"\ssrc\s*=", re.I)


class BuildError(Exception):
    pass


# ---- the editor runtime ------------------------------------------------------------

def join_runtime(modules):
    """The runtime from (name, text) pairs in their fixed order: one empty line,
    then per module a header line and its text (which ends with a line break),
    one empty line between modules and nothing after the last."""
    pieces = []
    for name, text in modules:
        if not text.endswith("\n"):
            raise BuildError("the runtime module %s must end with a line break" % name)
        pieces.append("/* VANTORIN module: " + name + " */\n" + text)
    return "\n" + "\n".join(pieces)


def read_runtime(web):
    folder = os.path.join(web, RUNTIME_FOLDER)
    modules = []
    for name in RUNTIME_MODULES:
        path = os.path.join(folder, name)
        if not os.path.isfile(path):
            raise BuildError("the runtime module %s/%s is missing" % (RUNTIME_FOLDER, name))
        with open(path, encoding="utf-8") as f:
            modules.append((name, f.read()))
    return join_runtime(modules)


# ---- HTML pages -------------------------------------------------------------------------

def _blank_comments(html):
    # Same length, so match offsets stay valid in the original text.
    return COMMENT_RE.sub(lambda m: " " * len(m.group(0)), html)


def inline_scripts(html):
    """(start, end) of the text of every script element without a source address."""
    spans = []
    for m in SCRIPT_RE.finditer(_blank_comments(html)):
        if not SRC_RE.search(" " + m.group(1)):
            spans.append((m.start(2), m.end(2)))
    return spans


def hash_expression(text):
    digest = hashlib.sha256(text.encode("utf-8")).digest()
    return "'sha256-" + base64.b64encode(digest).decode("ascii") + "'"


def inline_script_hashes(html):
    return [hash_expression(html[a:b]) for a, b in inline_scripts(html)]


def mark_styles(html, key):
    """Gives every inline style element a nonce attribute holding the marker."""
    blanked = _blank_comments(html)
    out = []
    last = 0
    for m in STYLE_RE.finditer(blanked):
        if re.search(r"\bnonce\s*=", m.group(1), re.I):
            raise BuildError("%s: a style element already carries a nonce" % key)
        out.append(html[last:m.start()])
        out.append('<style nonce="' + NONCE_MARKER + '"' + html[m.start(1):m.end(1)] + ">")
        last = m.end()
    out.append(html[last:])
    return "".join(out)


def probe_variant(html):
    """The editor page with one character of its first inline script changed, so
    that it publishes a marker global instead of the page configuration."""
    spans = inline_scripts(html)
    if not spans:
        raise BuildError("%s has no inline script" % PROBE_PAGE)
    a, b = spans[0]
    at = html.find("TL_VANTORIN_CONFIG", a, b)
    if at < 0:
        raise BuildError("%s: the inline script does not set TL_VANTORIN_CONFIG" % PROBE_PAGE)
    last = at + len("TL_VANTORIN_CONFIG") - 1
    return html[:last] + "X" + html[last + 1:]


# ---- configuration and icon ------------------------------------------------------------

def check_pubkey(text):
    """The update key: Base64 (152 characters) of a minisign public-key file."""
    if not isinstance(text, str) or len(text) != 152:
        raise BuildError("updater.pubkey must be 152 Base64 characters")
    try:
        lines = base64.b64decode(text, validate=True).decode("ascii").split("\n")
    except (binascii.Error, UnicodeDecodeError):
        raise BuildError("updater.pubkey is not Base64 of a text")
    if len(lines) != 3 or lines[2] != "" or not lines[0].startswith("untrusted comment: "):
        raise BuildError("updater.pubkey is not a two-line minisign public-key file")
    key_id = lines[0][-16:]
    try:
        raw = base64.b64decode(lines[1], validate=True)
    except binascii.Error:
        raise BuildError("updater.pubkey holds no Base64 key line")
    if len(raw) != 42 or raw[:2] != b"Ed":
        raise BuildError("updater.pubkey's key line is not an Ed25519 minisign key")
    if not re.fullmatch(r"[0-9A-F]{16}", key_id) or int(key_id, 16) != int.from_bytes(raw[2:10], "little"):
        raise BuildError("updater.pubkey's comment does not end in the key's identifier")


def local_update_pubkey(root):
    """The public half of this checkout's update key (made by scripts/setup),
    as the configuration's Base64 text."""
    path = os.path.join(root, UPDATE_KEY)
    try:
        with open(path, "rb") as f:
            return base64.b64encode(f.read()).decode("ascii")
    except OSError:
        raise BuildError("the configuration asks for the local update key, but %s is missing "
                         "(run scripts/setup)" % UPDATE_KEY)


def check_config(text):
    try:
        config = json.loads(text)
    except ValueError as e:
        raise BuildError("the configuration is not valid JSON: %s" % e)
    for key in ("productName", "version", "identifier", "windows", "serviceHost", "securityPolicy",
                "pageCapability", "updater", "icons"):
        if key not in config:
            raise BuildError("the configuration has no %s" % key)
    endpoints = config["updater"].get("endpoints")
    if not isinstance(endpoints, list) or len(endpoints) != 1 or \
            endpoints[0] != "https://" + config["serviceHost"] + "/assets/latest.json":
        raise BuildError("updater.endpoints must be the one manifest address on the service host")
    check_pubkey(config["updater"].get("pubkey"))
    domain = config.get("paymentDomain")
    if not isinstance(domain, str) or not domain.strip(" ."):
        raise BuildError("paymentDomain must name the payment provider's domain (an empty one would trust nothing)")


def icon_rgba(png):
    """The raw RGBA pixels of the 32x32 window icon."""
    try:
        data = subprocess.run(["convert", png, "-depth", "8", "RGBA:-"], check=True,
                              capture_output=True).stdout
    except (OSError, subprocess.CalledProcessError) as e:
        raise BuildError("the window icon %s could not be read: %s" % (png, e))
    if len(data) != 32 * 32 * 4:
        raise BuildError("the window icon %s is not 32x32" % png)
    return data


# ---- output -----------------------------------------------------------------------------

def c_bytes(data):
    # Octal escapes keep the literal valid for any byte value.
    out = []
    for start in range(0, max(len(data), 1), 80):
        out.append('"' + "".join("\\%03o" % b for b in data[start:start + 80]) + '"')
    return "\n".join(out)


def c_string(text):
    return c_bytes(text.encode("utf-8"))


def collect(web, probe):
    """The bundle entries {key: bytes} and the inline-script hash table."""
    entries = {}
    hashes = {}
    for root, dirs, files in os.walk(web):
        dirs[:] = sorted(d for d in dirs if not d.startswith("."))
        for name in sorted(files):
            if name.startswith("."):
                continue
            path = os.path.join(root, name)
            key = "/" + os.path.relpath(path, web).replace(os.sep, "/")
            if key == RUNTIME_KEY:
                raise BuildError("%s is built from its modules; remove the file from web/" % key)
            with open(path, "rb") as f:
                data = f.read()
            if key.endswith(".html"):
                text = data.decode("utf-8", errors="replace")
                page_hashes = inline_script_hashes(text)
                if page_hashes:
                    hashes[key] = page_hashes
                if probe and key == PROBE_PAGE:
                    changed = probe_variant(text)
                    entries[PROBE_COPY] = mark_styles(changed, PROBE_COPY).encode("utf-8")
                    hashes[PROBE_COPY] = inline_script_hashes(changed)
                    text = changed  # served with the hash of the original text
                data = mark_styles(text, key).encode("utf-8")
            entries[key] = data
    entries[RUNTIME_KEY] = read_runtime(web).encode("utf-8")
    if "/index.html" not in entries:
        raise BuildError("web/ has no index.html")
    return entries, hashes


def write_source(out_path, entries, hashes, shim, config, icon, quality):
    tmp = out_path + ".tmp"
    with open(tmp, "w", encoding="ascii") as out:
        out.write("// Generated by tools/make_bundle.py. Do not edit.\n")
        out.write('#include "context/bundle_data.h"\n\nnamespace tl::context::generated {\n\n')
        keys = sorted(entries, key=lambda k: k.encode("utf-8"))
        sizes = []
        for i, key in enumerate(keys):
            packed = brotli.compress(entries[key], quality=quality)
            sizes.append(len(packed))
            out.write("static const char kData%d[] =\n%s;\n" % (i, c_bytes(packed)))
        out.write("\n// Sorted by key, byte by byte.\nconst BundleEntry kBundle[] = {\n")
        for i, key in enumerate(keys):
            out.write("  {%s, kData%d, %d},\n" % (c_string(key), i, sizes[i]))
        out.write("};\nconst std::size_t kBundleCount = %d;\n\n" % len(keys))
        out.write("const HashEntry kInlineScriptHashes[] = {\n")
        for key in sorted(hashes):
            out.write("  {%s, %s},\n" % (c_string(key), c_string(" ".join(hashes[key]))))
        out.write("  {nullptr, nullptr}\n};\n\n")
        out.write("const char kShellScriptHashes[] = %s;\n" % c_string(hash_expression(shim)))
        out.write("const char kBridgeShim[] = %s;\n" % c_string(shim))
        out.write("const char kConfigJson[] = %s;\n" % c_string(config))
        out.write("const char kStyleNonceMarker[] = %s;\n" % c_string(NONCE_MARKER))
        out.write("const char kWindowIconRgba[] = %s;\n" % c_bytes(icon))
        out.write("const std::size_t kWindowIconRgbaSize = %d;\n" % len(icon))
        out.write("\n}  // namespace tl::context::generated\n")
    os.replace(tmp, out_path)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--web", required=True)
    ap.add_argument("--config", required=True)
    ap.add_argument("--icons", required=True, help="the icon set folder (config/icons)")
    ap.add_argument("--shim", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--quality", type=int, default=11, help="Brotli quality")
    ap.add_argument("--hash-probe", action="store_true",
                    help="test bundle: serve the editor page with one character of its inline "
                         "script changed after hashing, and a correctly hashed copy of it at "
                         + PROBE_COPY)
    args = ap.parse_args()
    try:
        entries, hashes = collect(args.web, args.hash_probe)
        with open(args.shim, encoding="utf-8") as f:
            shim = f.read()
        with open(args.config, encoding="utf-8") as f:
            root = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
            config = f.read().replace("@SOURCE_DIR@", root)
        if "@UPDATE_PUBKEY@" in config:
            config = config.replace("@UPDATE_PUBKEY@", local_update_pubkey(root))
        check_config(config)
        icon = icon_rgba(os.path.join(args.icons, "32x32.png"))
    except BuildError as e:
        print("make_bundle: " + str(e), file=sys.stderr)
        return 1
    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    write_source(args.out, entries, hashes, shim, config, icon, args.quality)
    return 0


if __name__ == "__main__":
    sys.exit(main())
