#!/usr/bin/env python3
"""Writes a small TrueType font whose sfnt version is the tag 'true' in place
of 1.0, made as fonts for older Macintosh systems are: its names (family FAMILY,
full name FULL_NAME) are on the Macintosh platform alone, and its character map
has a Macintosh Roman subtable beside a Unicode one, but none of the Windows
platform.

    make_true_font.py OUT.ttf

The font maps the space and "A" to "E" to boxes.
"""
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable

FAMILY = "True Sample"
FULL_NAME = "True Sample Regular"
GLYPH_ORDER = [".notdef", "space", "A", "B", "C", "D", "E"]
CODEPOINTS = {"space": 0x20, "A": 0x41, "B": 0x42, "C": 0x43, "D": 0x44, "E": 0x45}


def box(width):
    pen = TTGlyphPen(None)
    if width > 0:
        pen.moveTo((50, 0))
        pen.lineTo((50, 700))
        pen.lineTo((width - 50, 700))
        pen.lineTo((width - 50, 0))
        pen.closePath()
    return pen.glyph()


def build():
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(GLYPH_ORDER)
    fb.setupCharacterMap({code: name for name, code in CODEPOINTS.items()})
    widths = {name: 0 if name == "space" else 600 for name in GLYPH_ORDER}
    fb.setupGlyf({name: box(widths[name]) for name in GLYPH_ORDER})
    fb.setupHorizontalMetrics({name: (widths[name] or 250, 50) for name in GLYPH_ORDER})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": FAMILY, "styleName": "Regular", "fullName": FULL_NAME,
                       "psName": "TrueSample-Regular"}, windows=False, mac=True)
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    cmap = fb.font["cmap"]
    cmap.tables = []
    for platform, encoding, form in ((0, 3, 4), (1, 0, 6)):
        subtable = CmapSubtable.newSubtable(form)
        subtable.platformID, subtable.platEncID, subtable.language = platform, encoding, 0
        subtable.cmap = {code: name for name, code in CODEPOINTS.items()}
        cmap.tables.append(subtable)
    fb.font.sfntVersion = "true"
    return fb.font


def main():
    build().save(sys.argv[1])


if __name__ == "__main__":
    main()
