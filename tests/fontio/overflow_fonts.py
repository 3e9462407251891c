"""Fonts whose layout tables overflow a 16-bit offset when written plainly.

    overflow_fonts.py cursive OUT COUNT
        COUNT glyphs g0.. (characters from U+E000) in one cursive sub-table,
        every entry and exit anchor at (300, 0): fontTools stores that anchor
        once, a plain writer once per field.
"""
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen


def box(width):
    pen = TTGlyphPen(None)
    pen.moveTo((50, 0))
    pen.lineTo((50, 600))
    pen.lineTo((width - 50, 600))
    pen.lineTo((width - 50, 0))
    pen.closePath()
    return pen.glyph()


def cursive(path, count):
    names = ["g%d" % i for i in range(count)]
    order = [".notdef"] + names
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({0xE000 + i: name for i, name in enumerate(names)})
    shape = box(600)
    fb.setupGlyf({name: shape for name in order})
    fb.setupHorizontalMetrics({name: (600, 50) for name in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Overflow", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    fb.addOpenTypeFeatures("feature curs {\n  pos cursive [%s] <anchor 300 0> <anchor 300 0>;\n"
                           "} curs;\n" % " ".join(names))
    fb.font["glyf"].padding = 4
    fb.save(path)


if __name__ == "__main__":
    if sys.argv[1] == "cursive":
        cursive(sys.argv[2], int(sys.argv[3]))
    else:
        sys.exit("unknown font " + sys.argv[1])
