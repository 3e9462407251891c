"""Small fonts with one damaged part each, for the importer's warnings.

    broken_fonts.py glyf OUT   glyph B's glyf record ends its one contour at point
                               0xFFFF, so it claims no points at all
    broken_fonts.py cff OUT    glyph B's charstring ends inside a number's operand
    broken_fonts.py hvar OUT   a CFF2 font whose HVAR says version 2.0
    broken_fonts.py maxp OUT   maxp claims 65,535 glyphs where loca holds 4
    broken_fonts.py lookup OUT FONT
                               FONT with the last of its GSUB lookup offsets at 0xFFFF,
                               past the table's end
"""
import os
import struct
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.misc.psCharStrings import T2CharString
from fontTools.pens.ttGlyphPen import TTGlyphPen

ORDER = [".notdef", "A", "B", "C"]


def finish(fb):
    fb.setupCharacterMap({0x41: "A", 0x42: "B", 0x43: "C"})
    fb.setupHorizontalMetrics({name: (600, 100) for name in ORDER})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupOS2(sTypoAscender=800, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    fb.setupNameTable({"familyName": "Broken", "styleName": "Regular"})


def tables(data):
    count = struct.unpack(">H", data[4:6])[0]
    result = {}
    for i in range(count):
        tag, _, offset, length = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
        result[tag] = (offset, length)
    return result


def squares(path):
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(ORDER)
    glyphs = {}
    for i, name in enumerate(ORDER):
        pen = TTGlyphPen(None)
        pen.moveTo((100, 0))
        pen.lineTo((100, 700))
        pen.lineTo((500 + 10 * i, 700))
        pen.lineTo((500, 0))
        pen.closePath()
        glyphs[name] = pen.glyph()
    fb.setupGlyf(glyphs)
    finish(fb)
    fb.font["glyf"].padding = 4  # records on 4-byte boundaries: no alignment warning
    fb.save(path)


def glyf(path):
    squares(path)
    data = bytearray(open(path, "rb").read())
    where = tables(data)
    head = where[b"head"][0]
    long_offsets = struct.unpack(">h", data[head + 50:head + 52])[0] == 1
    loca = where[b"loca"][0]
    gid = ORDER.index("B")
    if long_offsets:
        start = struct.unpack(">I", data[loca + 4 * gid:loca + 4 * gid + 4])[0]
    else:
        start = 2 * struct.unpack(">H", data[loca + 2 * gid:loca + 2 * gid + 2])[0]
    record = where[b"glyf"][0] + start
    # One contour (as before) whose last point is 0xFFFF: a count of 0x10000
    # points, which a 16-bit count wraps to none.
    struct.pack_into(">h", data, record, 1)
    struct.pack_into(">H", data, record + 10, 0xFFFF)
    open(path, "wb").write(bytes(data))


def cff(path):
    square = [100, 0, "rmoveto", 400, 700, -400, "hlineto"]
    charstrings = {name: T2CharString(program=square + ["endchar"]) for name in ORDER}
    # B draws its square, then a number (28 and two bytes) with one byte left.
    whole = T2CharString(program=square)
    whole.compile()
    charstrings["B"] = T2CharString(bytecode=whole.bytecode + b"\x1c\x01")
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder(ORDER)
    fb.setupCFF("Broken-Regular", {"FullName": "Broken Regular"}, charstrings, {})
    finish(fb)
    # The boxes would be drawn from the charstrings, B's among them.
    fb.font.recalcBBoxes = False
    fb.save(path)


def hvar(path):
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                    "tools"))
    import cff_oracle
    cff_oracle.build_cff2(path)
    data = bytearray(open(path, "rb").read())
    struct.pack_into(">HH", data, tables(data)[b"HVAR"][0], 2, 0)
    open(path, "wb").write(bytes(data))


def maxp(path):
    squares(path)
    data = bytearray(open(path, "rb").read())
    struct.pack_into(">H", data, tables(data)[b"maxp"][0] + 4, 0xFFFF)
    open(path, "wb").write(bytes(data))


def lookup(path, source):
    data = bytearray(open(source, "rb").read())
    gsub = tables(data)[b"GSUB"][0]
    lookup_list = gsub + struct.unpack(">H", data[gsub + 8:gsub + 10])[0]
    count = struct.unpack(">H", data[lookup_list:lookup_list + 2])[0]
    struct.pack_into(">H", data, lookup_list + 2 * count, 0xFFFF)
    open(path, "wb").write(bytes(data))


if __name__ == "__main__":
    {"glyf": glyf, "cff": cff, "hvar": hvar, "maxp": maxp,
     "lookup": lookup}[sys.argv[1]](*sys.argv[2:])
