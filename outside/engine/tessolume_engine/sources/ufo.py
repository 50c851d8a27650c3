"""UFO sources: a zipped UFO package (or a UFO folder).

A zip is unpacked into a private temporary folder, read whole and the folder
removed again.  Only the entries of the one UFO package inside are
extracted, and an entry whose name would leave the folder (absolute, "..",
drive letters) is refused.  What the package unpacks to may not exceed the
font size limit: the sizes the archive states are added up before anything
is written, and the bytes actually unpacked are counted while they are
written (a stated size can lie).
"""

import os
import posixpath
import shutil
import tempfile
import zipfile
import zlib

import ufoLib2

from ._model import (
    FontSource,
    MasterFont,
    MasterRef,
    SourceError,
    VerticalMetrics,
)

UFO_MASTER_ID = "default"

BAD_ZIP = "The UFO ZIP could not be read."
NO_UFO = "The ZIP does not contain a UFO package."
UNSAFE_ENTRY = "The UFO ZIP contains an unsafe file name."
BAD_UFO = "The UFO could not be read."
TOO_LARGE = "The font is too large."
# The font size limit of the application, applied to the unpacked package.
MAX_UNPACKED_BYTES = 110 * 1024 * 1024
_COPY_CHUNK = 1 << 20


def _safe_member_name(name):
    if "\\" in name or name.startswith("/") or (len(name) > 1 and name[1] == ":"):
        return None
    parts = [p for p in name.split("/") if p not in ("", ".")]
    if any(p == ".." for p in parts):
        return None
    return "/".join(parts)


def _ufo_root_in_zip(names):
    """The folder (inside the zip) that holds metainfo.plist, "" for the root."""
    roots = []
    for name in names:
        base = posixpath.basename(name)
        if base != "metainfo.plist":
            continue
        folder = posixpath.dirname(name)
        parts = folder.split("/") if folder else []
        if any(p.startswith("__MACOSX") or p.startswith("._") for p in parts):
            continue
        roots.append(folder)
    if not roots:
        return None
    roots.sort(key=lambda f: (f.count("/") if f else -1, f))
    return roots[0]


def extract_ufo_zip(path, target):
    """Unpack the UFO of a zip into `target`; answers the UFO folder and warnings."""
    warnings = []
    try:
        archive = zipfile.ZipFile(path)
    except (zipfile.BadZipFile, OSError, ValueError) as exc:
        raise SourceError(BAD_ZIP) from exc
    with archive:
        entries = []
        for info in archive.infolist():
            safe = _safe_member_name(info.filename)
            if safe is None:
                raise SourceError(UNSAFE_ENTRY)
            entries.append((safe, info))
        root = _ufo_root_in_zip([name for name, _ in entries])
        if root is None:
            raise SourceError(NO_UFO)
        roots = {posixpath.dirname(n) for n, _ in entries if posixpath.basename(n) == "metainfo.plist"}
        if len(roots) > 1:
            warnings.append("The ZIP holds several UFO packages; only %s was read." % (root or "the top one"))
        prefix = root + "/" if root else ""
        members = []
        for name, info in entries:
            if info.is_dir() or not name.startswith(prefix):
                continue
            relative = name[len(prefix):]
            if relative:
                members.append((relative, info))
        if sum(info.file_size for _, info in members) > MAX_UNPACKED_BYTES:
            raise SourceError(TOO_LARGE)
        ufo_dir = os.path.join(target, "font.ufo")
        os.mkdir(ufo_dir)
        budget = MAX_UNPACKED_BYTES
        for relative, info in members:
            destination = os.path.join(ufo_dir, *relative.split("/"))
            try:
                os.makedirs(os.path.dirname(destination), exist_ok=True)
                with archive.open(info) as src, open(destination, "wb") as dst:
                    budget = _copy_within(src, dst, budget)
            except (zipfile.BadZipFile, OSError, RuntimeError, EOFError, ValueError, zlib.error) as exc:
                raise SourceError(BAD_ZIP) from exc
    return ufo_dir, warnings


def _copy_within(src, dst, budget):
    """Copies src to dst; answers what is left of the budget, refusing once
    more bytes come than it allows."""
    while True:
        chunk = src.read(min(_COPY_CHUNK, budget + 1))
        if not chunk:
            return budget
        budget -= len(chunk)
        if budget < 0:
            raise SourceError(TOO_LARGE)
        dst.write(chunk)


def load_ufo(path):
    """A ufoLib2 font read whole from a zipped UFO or a UFO folder, with the
    warnings of the unpacking."""
    if os.path.isdir(path):
        return _open_folder(path), []
    with tempfile.TemporaryDirectory(prefix="tessolume-ufo-") as work:
        folder, warnings = extract_ufo_zip(path, work)
        return _open_folder(folder), warnings


def _open_folder(folder):
    try:
        return ufoLib2.Font.open(folder, lazy=False, validate=False)
    except Exception as exc:  # ufoLib raises many kinds for a broken package
        raise SourceError(BAD_UFO) from exc


class UfoSource(FontSource):
    kind = "ufo"

    def __init__(self, path):
        super().__init__(path)
        self.ufo, self.warnings = load_ufo(path)
        info = self.ufo.info
        self.family = (info.familyName or "").strip()
        self.masters = [MasterRef(UFO_MASTER_ID, (info.styleName or "Regular").strip() or "Regular")]
        self.feature_code = self.ufo.features.text or ""

    def _load_master(self, master_id):
        master = UfoMaster(self.ufo, self.masters[0])
        self.warnings.extend(w for w in master.warnings if w not in self.warnings)
        return master


def ufo_glyph_order(ufo):
    layer = ufo.layers.defaultLayer
    names = set(layer.keys())
    order = []
    seen = set()
    for name in ufo.lib.get("public.glyphOrder", []) or []:
        if name in names and name not in seen:
            order.append(name)
            seen.add(name)
    order.extend(sorted(names - seen))
    return order


class UfoMaster(MasterFont):
    """A master read from a ufoLib2 font (a UFO, or one master of a Glyphs
    source converted to UFO)."""

    kind = "ufo"

    def __init__(self, ufo, ref, kind=None, family=None):
        super().__init__()
        if kind:
            self.kind = kind
        self.ufo = ufo
        self.master_id = ref.id
        self.master_name = ref.name
        info = ufo.info
        self.family = (family if family is not None else info.familyName or "").strip()
        self.upm = int(round(info.unitsPerEm or 1000)) or 1000
        self.warnings = []
        self._layer = ufo.layers.defaultLayer
        self.glyph_order = ufo_glyph_order(ufo)
        layer = self._layer
        self.advance_widths = {}
        self.code_points = {}
        for name in self.glyph_order:
            glyph = layer[name]
            self.advance_widths[name] = glyph.width
            if glyph.unicodes:
                self.code_points[name] = sorted(set(glyph.unicodes))
        self.metrics = VerticalMetrics(
            info.ascender if info.ascender is not None else 0.8 * self.upm,
            info.descender if info.descender is not None else -0.2 * self.upm,
            info.xHeight if info.xHeight is not None else 0.5 * self.upm,
            info.capHeight if info.capHeight is not None else 0.7 * self.upm,
            float(info.italicAngle or 0),
        )
        self._read_groups()
        self._read_kerning()

    def _read_groups(self):
        self._assign_kerning_groups(self.ufo.groups)

    def _read_kerning(self):
        self._assign_kerning(self.ufo.kerning, self.ufo.groups)

    def _draw_points_raw(self, name, point_pen):
        self._layer[name].drawPoints(point_pen)
