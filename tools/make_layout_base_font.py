#!/usr/bin/env python3
"""Builds the small base font that the layout table tests splice their tables into.

    make_layout_base_font.py OUT.ttf [FEATURES.fea]

The glyph order is GLYPH_ORDER; every glyph is a box of its own width so that
shaping results show positions. With a feature file, fontTools feaLib compiles
it into the font (the reference the tests compare against).
"""
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

GLYPH_ORDER = [".notdef", "space", "A", "Agrave", "Aacute", "V", "T", "W", "Y",
               "o", "e", "a", "f", "i", "f_i", "acutecomb"]
CODEPOINTS = {"space": 0x20, "A": 0x41, "Agrave": 0xC0, "Aacute": 0xC1, "V": 0x56,
              "T": 0x54, "W": 0x57, "Y": 0x59, "o": 0x6F, "e": 0x65, "a": 0x61,
              "f": 0x66, "i": 0x69, "acutecomb": 0x301}


def box(width):
    pen = TTGlyphPen(None)
    if width > 0:
        pen.moveTo((50, 0))
        pen.lineTo((50, 700))
        pen.lineTo((width - 50, 700))
        pen.lineTo((width - 50, 0))
        pen.closePath()
    return pen.glyph()


def build(features=None):
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(GLYPH_ORDER)
    fb.setupCharacterMap({code: name for name, code in CODEPOINTS.items()})
    widths = {name: 500 + 20 * i for i, name in enumerate(GLYPH_ORDER)}
    widths["space"] = 250
    widths["acutecomb"] = 0
    fb.setupGlyf({name: box(widths[name]) for name in GLYPH_ORDER})
    fb.setupHorizontalMetrics({name: (widths[name], 50) for name in GLYPH_ORDER})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Layout Base", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    if features:
        fb.addOpenTypeFeatures(features)
    return fb.font


def main():
    features = open(sys.argv[2], encoding="utf-8").read() if len(sys.argv) > 2 else None
    build(features).save(sys.argv[1])


if __name__ == "__main__":
    main()
