#!/usr/bin/python3
"""Writes glyf records that test the glyph model's reader, as JSON on stdout.

Every record is made with fontTools (ttLib.tables._g_l_y_f), except the ones
that fontTools refuses to make, which are patched bytes of a record it made.
Beside each record of the point-matching glyphs stand the coordinates fontTools
decodes for it (getCoordinates), the oracle of the reader's placement.

Glyph order:
  0 base      one contour of 260 points (numbers above 127 exist)
  1 mark      a triangle
  2 matched   base + mark, mark point 0 on base point 200
  3 chained   base + mark on point 200 + mark whose point 1 meets point 2 of
              the first mark (composite point 262: after earlier placement)
  4 twobytwo  mark with a 2 x 2 transform
  5 mutualA   uses mutualB
  6 mutualB   uses mutualA
  7.. chain   300 composites, each using the next, the last using base
Loose records (not glyphs of the set): "decreasing", "equalEnds", "cutSimple",
"cutComposite", "cutInstructions".
"""
import json
import math
import sys

from fontTools.ttLib import newTable
from fontTools.ttLib.tables import _g_l_y_f as G


def simple(points, ends, flags=None):
    g = G.Glyph()
    g.coordinates = G.GlyphCoordinates(points)
    g.endPtsOfContours = ends
    g.flags = bytearray(flags if flags is not None else [1] * len(points))
    g.numberOfContours = len(ends)
    g.program = G.ttProgram.Program()
    g.program.fromBytecode(b"")
    g.recalcBounds(None)
    return g


def component(name, x=0, y=0, transform=None, points=None):
    c = G.GlyphComponent()
    c.glyphName = name
    c.flags = 0
    if points is not None:
        c.firstPt, c.secondPt = points
    else:
        c.x, c.y = x, y
    if transform is not None:
        c.transform = transform
    return c


def composite(components):
    g = G.Glyph()
    g.numberOfContours = -1
    g.components = components
    # Mutual references have no box; the reader keeps whatever the header says.
    g.xMin = g.yMin = g.xMax = g.yMax = 0
    return g


def main():
    glyf = newTable("glyf")
    glyf.glyphs = {}
    order = []

    def add(name, glyph):
        glyf.glyphs[name] = glyph
        order.append(name)

    base = [(int(200 * math.cos(i / 260 * 2 * math.pi)) + 300,
             int(200 * math.sin(-i / 260 * 2 * math.pi)) + 300) for i in range(260)]
    add("base", simple(base, [259]))
    add("mark", simple([(0, 0), (40, 80), (80, 0)], [2]))
    add("matched", composite([component("base"), component("mark", points=(200, 0))]))
    add("chained", composite([component("base"), component("mark", points=(200, 0)),
                              component("mark", points=(262, 1))]))
    add("twobytwo", composite([component("mark", 10, 20, [[0.5, 0.25], [-0.125, 0.75]])]))
    add("mutualA", composite([component("mutualB", 5, 0)]))
    add("mutualB", composite([component("mutualA", 0, 5)]))
    for i in range(300):
        nxt = "chain%d" % (i + 1) if i < 299 else "base"
        add("chain%d" % i, composite([component(nxt, 1, 0)]))
    glyf.glyphOrder = order

    records = []
    for name in order:
        records.append(glyf.glyphs[name].compile(glyf, recalcBBoxes=False).hex())

    expected = {}
    for name in ("matched", "chained", "twobytwo"):
        coords, ends, flags = glyf.glyphs[name].getCoordinates(glyf)
        expected[name] = [[float(x), float(y)] for x, y in coords]

    loose = {}
    # End points 3, 1, 7: fontTools stores them as given, they only decrease.
    square = simple([(0, 0), (0, 10), (10, 10), (10, 0), (20, 0), (20, 10), (30, 10),
                     (30, 0)], [3, 1, 7])
    loose["decreasing"] = square.compile(glyf, recalcBBoxes=False).hex()
    # End points 3, 3, 7: the second contour is empty.
    square.endPtsOfContours = [3, 3, 7]
    square.numberOfContours = 3
    loose["equalEnds"] = square.compile(glyf, recalcBBoxes=False).hex()
    whole = glyf.glyphs["base"].compile(glyf, recalcBBoxes=False)
    loose["cutSimple"] = whole[:len(whole) - 7].hex()
    whole = glyf.glyphs["chained"].compile(glyf, recalcBBoxes=False)
    loose["cutComposite"] = whole[:len(whole) - 3].hex()
    # A declared instruction length beyond the record.
    hinted = simple([(0, 0), (0, 10), (10, 0)], [2])
    hinted.program.fromBytecode(b"\xb0\x01" * 10)
    whole = hinted.compile(glyf, recalcBBoxes=False)
    loose["cutInstructions"] = whole[:20].hex()

    json.dump({"order": order, "records": records, "expected": expected, "loose": loose},
              sys.stdout)


if __name__ == "__main__":
    main()
