"""Fonts whose layout tables overflow a 16-bit offset when written plainly.

    overflow_fonts.py cursive OUT COUNT
        COUNT glyphs g0.. (characters from U+E000) in one cursive sub-table,
        every entry and exit anchor at (300, 0): fontTools stores that anchor
        once, a plain writer once per field.
    overflow_fonts.py markbase OUT MARKS BASES
        MARKS marks m0.. (U+E000 on), each in a mark class of its own, and
        BASES bases b0.. (U+F000 on); one mark-to-base sub-table gives b0
        an anchor at (250, 600 + k) for class k. The other bases are in no
        lookup: fontTools would split a sub-table holding them all.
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


def start(order, cmap):
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    shape = box(600)
    fb.setupGlyf({name: shape for name in order})
    fb.setupHorizontalMetrics({name: (600, 50) for name in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Overflow", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    return fb


def save(fb, path, features):
    fb.addOpenTypeFeatures(features)
    fb.font["glyf"].padding = 4
    fb.save(path)


def cursive(path, count):
    names = ["g%d" % i for i in range(count)]
    fb = start([".notdef"] + names, {0xE000 + i: name for i, name in enumerate(names)})
    save(fb, path, "feature curs {\n  pos cursive [%s] <anchor 300 0> <anchor 300 0>;\n"
                   "} curs;\n" % " ".join(names))


def markbase(path, marks, bases):
    mark_names = ["m%d" % i for i in range(marks)]
    base_names = ["b%d" % i for i in range(bases)]
    cmap = {0xE000 + i: name for i, name in enumerate(mark_names)}
    cmap.update({0xF000 + i: name for i, name in enumerate(base_names)})
    fb = start([".notdef"] + mark_names + base_names, cmap)
    classes = "".join("markClass %s <anchor 0 0> @C%d;\n" % (m, i)
                      for i, m in enumerate(mark_names))
    anchors = " ".join("<anchor 250 %d> mark @C%d" % (600 + i, i) for i in range(marks))
    # A kerning lookup first: the mark-to-base lookup is the table's second.
    save(fb, path, classes + "feature kern {\n  pos b0 b1 -20;\n} kern;\n"
         "feature mark {\n  pos base b0 %s;\n} mark;\n" % anchors)


if __name__ == "__main__":
    if sys.argv[1] == "cursive":
        cursive(sys.argv[2], int(sys.argv[3]))
    elif sys.argv[1] == "markbase":
        markbase(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    else:
        sys.exit("unknown font " + sys.argv[1])
