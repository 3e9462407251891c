#!/usr/bin/python3
"""Checks what the glyph model made of a TrueType font against fontTools.

Usage: glyf_oracle.py FONT RESULT.json

RESULT.json (written by the glyph tests) holds:
  records     file of the glyph model's glyf records, each a uint32 BE length
              and the bytes, in glyph order
  boxes       per glyph [xMin, yMin, xMax, yMax] of all points and of the ink
  decomposed  {glyph id: [[x, y], ...]} the points of composites made simple
  flattened   {glyph id: {"depth": n, "points": [[x, y], ...]}} after flattening
  maxp        the six font maxima [maxPoints, maxContours, maxCompositePoints,
              maxCompositeContours, maxComponentElements, maxComponentDepth]

Prints JSON {"errors": [first 30 differences], "checked": {...counts}}.
"""
import json
import math
import struct
import sys

from fontTools.misc.arrayTools import calcBounds
from fontTools.pens.boundsPen import BoundsPen, ControlBoundsPen
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables import _g_l_y_f as G

EPS = 1e-6


def main():
    font = TTFont(sys.argv[1])
    with open(sys.argv[2]) as f:
        result = json.load(f)
    glyf = font["glyf"]
    order = font.getGlyphOrder()
    errors = []
    checked = {"simple": 0, "composite": 0, "empty": 0, "decomposed": 0, "flattened": 0,
               "boxes": 0}

    def error(text):
        if len(errors) < 300:
            errors.append(text)

    # A composite's box comes from its components' stored boxes; some fonts
    # store stale ones, so every simple glyph's box is made current first.
    for name in order:
        if glyf[name].numberOfContours > 0:
            glyf[name].recalcBounds(glyf)

    data = open(result["records"], "rb").read()
    pos = 0
    records = []
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        records.append(data[pos + 4:pos + 4 + length])
        pos += 4 + length
    if len(records) != len(order):
        error("%d records for %d glyphs" % (len(records), len(order)))

    for gid, (name, ours) in enumerate(zip(order, records)):
        orig = glyf[name]
        if orig.numberOfContours == 0:
            checked["empty"] += 1
            if ours:
                error("%s: empty glyph written as %d bytes" % (name, len(ours)))
            continue
        mine = G.Glyph(ours)
        mine.expand(glyf)
        if mine.numberOfContours != orig.numberOfContours:
            error("%s: %d contours, expected %d" % (name, mine.numberOfContours,
                                                    orig.numberOfContours))
            continue
        expected = orig.compile(glyf, recalcBBoxes=True)
        origProgram = orig.program.getBytecode() if hasattr(orig, "program") else b""
        myProgram = mine.program.getBytecode() if hasattr(mine, "program") else b""
        if myProgram != origProgram:
            error("%s: instructions differ" % name)
        if orig.isComposite():
            checked["composite"] += 1
            # The glyph model rounds a fractional box outward (floor, ceil) so
            # that it holds every point; fontTools rounds to the nearest unit.
            coords, _, _ = orig.getCoordinates(glyf)
            xMin, yMin, xMax, yMax = calcBounds(list(coords))
            expected = (expected[:2] + struct.pack(">4h", math.floor(xMin), math.floor(yMin),
                                                   math.ceil(xMax), math.ceil(yMax)) +
                        expected[10:])
            if ours != expected:
                error("%s: composite record %s, expected %s" % (name, ours.hex(), expected.hex()))
            for a, b in zip(mine.components, orig.components):
                if (a.glyphName, a.getComponentInfo()) != (b.glyphName, b.getComponentInfo()):
                    error("%s: component %s differs" % (name, a.glyphName))
        else:
            checked["simple"] += 1
            if list(mine.endPtsOfContours) != list(orig.endPtsOfContours):
                error("%s: end points differ" % name)
            if list(mine.coordinates) != list(orig.coordinates):
                error("%s: coordinates differ" % name)
            if [f & 1 for f in mine.flags] != [f & 1 for f in orig.flags]:
                error("%s: on-curve flags differ" % name)
            if len(ours) != len(expected):
                error("%s: %d bytes, fontTools %d" % (name, len(ours), len(expected)))
            if ours[2:10] != expected[2:10]:
                error("%s: box %s, fontTools %s" % (name, ours[2:10].hex(), expected[2:10].hex()))

    def same_points(a, b):
        return len(a) == len(b) and all(
            abs(p[0] - q[0]) <= EPS and abs(p[1] - q[1]) <= EPS for p, q in zip(a, b))

    for key, points in result["decomposed"].items():
        name = order[int(key)]
        coords, _, _ = glyf[name].getCoordinates(glyf)
        checked["decomposed"] += 1
        if not same_points(points, list(coords)):
            error("%s: decomposed points differ" % name)
    for key, value in result["flattened"].items():
        name = order[int(key)]
        coords, _, _ = glyf[name].getCoordinates(glyf)
        checked["flattened"] += 1
        if value["depth"] > 1:
            error("%s: depth %d after flattening" % (name, value["depth"]))
        if not same_points(value["points"], list(coords)):
            error("%s: flattened points differ" % name)

    maxp = font["maxp"]
    maxp.recalc(font)
    want = [maxp.maxPoints, maxp.maxContours, maxp.maxCompositePoints,
            maxp.maxCompositeContours, maxp.maxComponentElements, maxp.maxComponentDepth]
    if result["maxp"] != want:
        error("maxp %s, fontTools %s" % (result["maxp"], want))

    # Drawn from the glyph's own decomposed points: a glyph set would move each
    # glyph to its hmtx side bearing.
    for gid, name in enumerate(order):
        ours = result["boxes"][gid]
        outline = G.Glyph()
        if glyf[name].numberOfContours != 0:
            coords, ends, flags = glyf[name].getCoordinates(glyf)
            outline.coordinates, outline.endPtsOfContours, outline.flags = coords, ends, flags
            outline.numberOfContours = len(ends)
        else:
            outline.numberOfContours = 0
        for pen, box in ((ControlBoundsPen(None), ours[0:4]),
                         (BoundsPen(None, ignoreSinglePoints=True), ours[4:8])):
            outline.draw(pen, glyf)
            want = pen.bounds or (0, 0, 0, 0)
            if any(abs(a - b) > EPS for a, b in zip(box, want)):
                error("%s: box %s, %s %s" % (name, box, type(pen).__name__, want))
        checked["boxes"] += 1

    json.dump({"errors": errors, "checked": checked}, sys.stdout)


if __name__ == "__main__":
    main()
