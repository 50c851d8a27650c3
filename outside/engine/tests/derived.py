"""Fonts the tests make from the shared fixtures: zipped UFOs (glyphsLib) and
compiled TrueType and CFF fonts (ufo2ft).  Each is made once per test run,
in one temporary folder that is removed when the run ends."""

import atexit
import io
import logging
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ENGINE_DIR = os.path.dirname(HERE)
ENGINE = os.path.join(ENGINE_DIR, "tessolume-engine")
REPO = os.path.dirname(os.path.dirname(ENGINE_DIR))
FIXTURES = os.path.normpath(os.path.join(REPO, "..", "shared", "fixtures", "glyphs"))
if not os.path.isdir(FIXTURES):
    FIXTURES = "/work/shared/fixtures/glyphs"

STATIC_TTF = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
CFF_OTF = "/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf"
VARIABLE_TTF = "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf"

if ENGINE_DIR not in sys.path:
    sys.path.insert(0, ENGINE_DIR)

_work = None
_made = {}


def work_dir():
    global _work
    if _work is None:
        _work = tempfile.mkdtemp(prefix="tessolume-engine-tests-")
        atexit.register(shutil.rmtree, _work, True)
    return _work


def glyphs_source(name):
    return os.path.join(FIXTURES, name + ".glyphs")


def _once(key, make):
    if key not in _made:
        _made[key] = make()
    return _made[key]


def master_ufo(name, master_index=0):
    """The ufoLib2 font of one master of a shared Glyphs source."""

    def make():
        import glyphsLib
        import ufoLib2

        logging.disable(logging.WARNING)
        try:
            font = glyphsLib.GSFont(glyphs_source(name))
            return glyphsLib.to_ufos(font, ufo_module=ufoLib2, minimal=True)
        finally:
            logging.disable(logging.NOTSET)

    return _once(("ufos", name), make)[master_index]


def zip_folder(folder, target, arcroot):
    with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as archive:
        for base, _, files in os.walk(folder):
            for file_name in sorted(files):
                full = os.path.join(base, file_name)
                relative = os.path.relpath(full, folder).replace(os.sep, "/")
                archive.write(full, arcroot + "/" + relative if arcroot else relative)
    return target


def ufo_zip(name, master_index=0):
    """A zipped UFO of one master, saved as the "<sha>.zip" the engine gets."""

    def make():
        folder = os.path.join(work_dir(), "%s-%d.ufo" % (name, master_index))
        master_ufo(name, master_index).save(folder, overwrite=True)
        return zip_folder(folder, os.path.join(work_dir(), "%s-%d.zip" % (name, master_index)),
                          "%s.ufo" % name)

    return _once(("zip", name, master_index), make)


def compiled(name, kind, master_index=0):
    """A TrueType ("ttf") or CFF ("otf") font compiled from one master,
    saved under a name that tells nothing of its format."""

    def make():
        import ufo2ft

        logging.disable(logging.WARNING)
        try:
            ufo = master_ufo(name, master_index)
            if kind == "ttf":
                font = ufo2ft.compileTTF(ufo, removeOverlaps=False, useProductionNames=False)
            else:
                font = ufo2ft.compileOTF(ufo, removeOverlaps=False, optimizeCFF=0, useProductionNames=False)
        finally:
            logging.disable(logging.NOTSET)
        path = os.path.join(work_dir(), "%s-%d-%s.font" % (name, master_index, kind))
        font.save(path)
        return path

    return _once(("compiled", name, kind, master_index), make)


def ttfont(path):
    """A fontTools font read into memory (no file is left open)."""
    from fontTools.ttLib import TTFont

    with open(path, "rb") as handle:
        return TTFont(io.BytesIO(handle.read()))


def run_engine(*args, stdin=None, timeout=300):
    """Runs the real engine executable; answers the CompletedProcess."""
    return subprocess.run(
        [ENGINE] + [str(a) for a in args],
        input=stdin,
        capture_output=True,
        timeout=timeout,
    )


def reference_bounds(font, glyph_set, name):
    """A glyph's bounds as fontTools reads them: a static TrueType font's
    glyf table states them (simple glyphs shifted to their side bearing, as
    they are drawn); other fonts are measured on their drawn outlines, all
    points for TrueType outlines, the curves for CFF."""
    from fontTools.pens.boundsPen import BoundsPen, ControlBoundsPen

    if "glyf" in font and "fvar" not in font:
        glyph = font["glyf"][name]
        if not glyph.numberOfContours:
            return None
        shift = font["hmtx"].metrics[name][1] - glyph.xMin if glyph.numberOfContours > 0 else 0
        return (glyph.xMin + shift, glyph.yMin, glyph.xMax + shift, glyph.yMax)
    pen = (ControlBoundsPen if "glyf" in font else BoundsPen)(glyph_set)
    glyph_set[name].draw(pen)
    return pen.bounds
