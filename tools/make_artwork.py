#!/usr/bin/python3
"""Draws the application's raster artwork and builds its web font.

Run by hand when the artwork changes; the results are committed:
  config/icons/      the application icon set (PNG, ICO, ICNS)
  web/assets/        raster images of the pages and the web font

Needs ImageMagick's `convert`, Debian's fonts-cantarell and fonts-inter-variable,
and python3-fonttools with python3-brotli.
"""

import io
import os
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
ICONS = os.path.join(ROOT, "config", "icons")
ASSETS = os.path.join(ROOT, "web", "assets")

BOLD = "/usr/share/fonts/opentype/cantarell/Cantarell-ExtraBold.otf"
REGULAR = "/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf"
INTER = "/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf"

RED = "#e30613"
CYAN = "#49c5d0"
INK = "#171717"


def convert(*args):
    subprocess.run(["convert", *args], check=True)


def png_bytes(*args):
    """Runs convert with a PNG32 result on standard output."""
    return subprocess.run(["convert", *args, "PNG32:-"], check=True, capture_output=True).stdout


# ---- the logo mark ------------------------------------------------------------

def logo_mark_master(path):
    """The mark at 512 px: a white rounded square, "Te" in red, a cyan bar between."""
    convert("-size", "512x512", "xc:none",
            "-fill", "white", "-stroke", "#c8c8c8", "-strokewidth", "10",
            "-draw", "roundrectangle 14,14 497,497 104,104",
            "-stroke", "none", "-fill", RED, "-font", BOLD, "-pointsize", "330",
            "-draw", "text 40,372 'T'", "-draw", "text 284,372 'e'",
            "-fill", CYAN, "-draw", "rectangle 256,118 271,404",
            "PNG32:" + path)


def icns(pngs):
    """An ICNS container of PNG entries (type code, PNG bytes)."""
    body = b"".join(code + struct.pack(">I", len(data) + 8) + data for code, data in pngs)
    return b"icns" + struct.pack(">I", len(body) + 8) + body


def make_icons(master):
    os.makedirs(ICONS, exist_ok=True)
    sizes = {"32x32.png": 32, "128x128.png": 128, "128x128@2x.png": 256}
    for name, size in sizes.items():
        convert(master, "-filter", "Box", "-resize", "%dx%d" % (size, size), "-strip", "PNG32:" + os.path.join(ICONS, name))
    convert(master, "-define", "icon:auto-resize=256,48,32,16", os.path.join(ICONS, "icon.ico"))
    entries = [(b"ic07", png_bytes(master, "-resize", "128x128", "-strip")),
               (b"ic08", png_bytes(master, "-resize", "256x256", "-strip")),
               (b"ic09", png_bytes(master, "-strip"))]
    with open(os.path.join(ICONS, "icon.icns"), "wb") as f:
        f.write(icns(entries))


# ---- page images ----------------------------------------------------------------

def make_lesson_thumbnails(folder):
    """The thirteen lesson thumbnails (551 x 169): the editor's workspace drawn
    small and dimmed, with the region that the lesson teaches left bright."""
    W, H = 551, 169
    font_block, pairs_block, engine_block = (6, 24, 104, 62), (6, 68, 104, 112), (6, 118, 104, 163)
    preview, kerning_list, top_bar = (112, 24, 418, 163), (424, 24, 545, 163), (0, 0, 551, 18)
    lessons = [  # region left bright, preview text
        (font_block, "Tessolume"), (None, "Hamburg"), (kerning_list, "AV AT"),
        (pairs_block, "HAVH HOVO"), (engine_block, "AVATAR"), (preview, "To Ty Te"),
        (kerning_list, "Ty Tÿ"), (top_bar, "Wave"), (preview, "f) (j"),
        (font_block, "Refresh"), (pairs_block, "LT LY"), (top_bar, "Export"), (preview, "AVA VAV"),
    ]
    for number, (region, sample) in enumerate(lessons, start=1):
        draw = ["-size", "%dx%d" % (W, H), "xc:#ecebe8",
                "-fill", "white", "-draw", "rectangle 0,0 %d,18" % W,
                "-fill", "#cfcfcf", "-draw", "rectangle 0,18 %d,18" % W,
                "-fill", RED, "-draw", "rectangle 8,6 34,12",
                "-fill", "#d9d9d9", "-draw", "rectangle 430,5 480,13", "-draw", "rectangle 488,5 542,13"]
        for x0, y0, x1, y1 in (font_block, pairs_block, engine_block):
            draw += ["-fill", "white", "-draw", "rectangle %d,%d %d,%d" % (x0, y0, x1, y1),
                     "-fill", "#bdbdbd", "-draw", "rectangle %d,%d %d,%d" % (x0 + 6, y0 + 6, x0 + 50, y0 + 9),
                     "-fill", "#e2e2e2", "-draw", "rectangle %d,%d %d,%d" % (x0 + 6, y0 + 16, x1 - 6, y0 + 24)]
        x0, y0, x1, y1 = preview
        draw += ["-fill", "white", "-draw", "rectangle %d,%d %d,%d" % preview,
                 "-font", BOLD, "-pointsize", "46", "-fill", INK, "-gravity", "center",
                 "-annotate", "%+d%+d" % ((x0 + x1 - W) // 2, (y0 + y1 - H) // 2), sample,
                 "-gravity", "northwest",
                 "-fill", CYAN, "-draw", "rectangle 262,52 264,136"]
        x0, y0, x1, y1 = kerning_list
        draw += ["-fill", "white", "-draw", "rectangle %d,%d %d,%d" % kerning_list,
                 "-font", REGULAR, "-pointsize", "10"]
        for row, (pair, value) in enumerate((("A V", "-80"), ("T o", "-60"), ("L y", "-40"), ("W a", "-35"),
                                             ("F e", "-20"), ("P a", "-15"), ("Y o", "-70"), ("V A", "-80"))):
            y = y0 + 14 + row * 16
            draw += ["-fill", INK, "-annotate", "+%d+%d" % (x0 + 8, y), pair,
                     "-fill", RED, "-annotate", "+%d+%d" % (x1 - 28, y), value]
        # Dim everything but the region the lesson is about.
        rx0, ry0, rx1, ry1 = region or (0, 0, -1, -1)
        draw += ["-fill", "rgba(10,10,10,0.62)"]
        for rect in ((0, 0, W, ry0 - 1), (0, ry1 + 1, W, H), (0, ry0, rx0 - 1, ry1), (rx1 + 1, ry0, W, ry1)):
            if rect[2] >= rect[0] and rect[3] >= rect[1]:
                draw += ["-draw", "rectangle %d,%d %d,%d" % rect]
        if region:
            draw += ["-fill", "none", "-stroke", RED, "-strokewidth", "2",
                     "-draw", "rectangle %d,%d %d,%d" % (rx0, ry0, rx1, ry1), "-stroke", "none"]
        convert(*draw, "-strip", "-quality", "82", os.path.join(folder, "video-%02d.jpg" % number))



def make_page_images():
    learning = os.path.join(ASSETS, "learning")
    os.makedirs(learning, exist_ok=True)

    # The Google sign-in button's mark: a plain "G" in a ring.
    convert("-size", "72x72", "xc:none", "-fill", "none", "-stroke", "#4a7fe0", "-strokewidth", "6",
            "-draw", "circle 36,36 36,6", "-stroke", "none", "-fill", "#4a7fe0", "-font", BOLD,
            "-pointsize", "40", "-gravity", "center", "-annotate", "+0+2", "G", "-strip",
            "PNG32:" + os.path.join(ASSETS, "logo-google.png"))

    # The Glyphs integration badge of the projects page.
    convert("-size", "64x64", "xc:none", "-fill", "#2b2b2b", "-draw", "roundrectangle 2,2 61,61 14,14",
            "-fill", "white", "-font", BOLD, "-pointsize", "40", "-gravity", "center",
            "-annotate", "+0+1", "g", "-fill", RED, "-draw", "circle 49,15 53,15", "-strip",
            "PNG32:" + os.path.join(ASSETS, "icon-glyphs.png"))

    # Filter funnel and plus sign of the editor's exclude filters.
    convert("-size", "64x64", "xc:none", "-fill", INK,
            "-draw", "polygon 8,10 56,10 37,34 37,54 27,48 27,34", "-strip",
            "PNG32:" + os.path.join(ASSETS, "icon-filter.png"))
    convert("-size", "64x64", "xc:none", "-fill", INK,
            "-draw", "rectangle 28,10 36,54", "-draw", "rectangle 10,28 54,36", "-strip",
            "PNG32:" + os.path.join(ASSETS, "icon-plus.png"))

    # The sign-in illustration: large kerned words with kerning guides.
    for scale, name in ((1, "ilustracio-app-D0r6s2Ew.png"), (2, "ilustracio-app@2x-B0nCMi5l.png")):
        w, h = 1054 * scale, 960 * scale
        s = lambda v: str(int(v * scale))
        draw = ["-size", "%dx%d" % (w, h), "xc:#f4f4f4", "-fill", "#e4e4e4",
                "-draw", "rectangle 0,%s %d,%s" % (s(300), w, s(302)),
                "-draw", "rectangle 0,%s %d,%s" % (s(640), w, s(642)),
                "-font", BOLD, "-pointsize", s(300), "-fill", INK,
                "-draw", "text %s,%s 'AV'" % (s(110), s(430)),
                "-draw", "text %s,%s 'To'" % (s(560), s(430)),
                "-draw", "text %s,%s 'Ly'" % (s(300), s(820))]
        for x in (318, 752, 505):
            y0, y1 = (190, 450) if x != 505 else (560, 840)
            draw += ["-fill", CYAN, "-draw", "rectangle %s,%s %s,%s" % (s(x), s(y0), s(x + 6), s(y1))]
        for x, y, label in ((330, 185, "-80"), (764, 185, "-60"), (517, 555, "-40")):
            draw += ["-fill", RED, "-font", BOLD, "-pointsize", s(34),
                     "-draw", "text %s,%s '%s'" % (s(x), s(y), label)]
        convert(*draw, "-strip", "-define", "png:compression-level=9", "PNG24:" + os.path.join(ASSETS, name))

    make_lesson_thumbnails(learning)


# ---- the web font ---------------------------------------------------------------

def make_web_font():
    """TessolumeUI: Inter (SIL Open Font License 1.1) at weight 400, Latin subset."""
    from fontTools import subset
    from fontTools.ttLib import TTFont
    from fontTools.varLib import instancer

    font = TTFont(INTER)
    axes = {axis.axisTag for axis in font["fvar"].axes}
    font = instancer.instantiateVariableFont(font, {"wght": 400, "opsz": 14} if "opsz" in axes else {"wght": 400})
    options = subset.Options()
    options.flavor = "woff2"
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.layout_features = ["kern", "liga", "calt", "tnum"]
    options.notdef_outline = True
    unicodes = list(range(0x20, 0x7F)) + list(range(0xA0, 0x180)) + \
        [0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2026, 0x20AC, 0x2190, 0x2192,
         0x2212, 0x2303, 0x2318, 0x2325, 0x21E7]
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=unicodes)
    subsetter.subset(font)
    name = font["name"]
    for record in list(name.names):
        if record.nameID in (1, 16):
            record.string = "TessolumeUI"
        elif record.nameID == 4:
            record.string = "TessolumeUI Regular"
        elif record.nameID == 6:
            record.string = "TessolumeUI-Regular"
        elif record.nameID in (2, 17):
            record.string = "Regular"
        elif record.nameID == 3:
            record.string = "TessolumeUI-Regular;derived from Inter"
    font.flavor = "woff2"
    font.recalcTimestamp = False
    out = io.BytesIO()
    font.save(out)
    with open(os.path.join(ASSETS, "Parsinet-Regular.woff2"), "wb") as f:
        f.write(out.getvalue())


def main():
    with tempfile.TemporaryDirectory() as tmp:
        master = os.path.join(tmp, "mark.png")
        logo_mark_master(master)
        make_icons(master)
    make_page_images()
    make_web_font()
    return 0


if __name__ == "__main__":
    sys.exit(main())
