#!/usr/bin/python3
"""fontTools as the oracle of the CFF and CFF2 readers and writers.

Usage:
  cff_oracle.py compare < OURS.json
      OURS.json is a list of {"file", "location" (axis tag to user value, or
      null), "glyphs": [{"name", "aw", "contours": [[[x, y, on], ...], ...],
      "components": [[glyph id, dx, dy], ...]}]} as the program read the
      fonts. fontTools draws every glyph of each file (at the location) and
      the two are compared point for point. Prints JSON {"problems": [...],
      "glyphs": count}.
  cff_oracle.py same A.otf B.otf
      Whether fontTools draws the two fonts' glyphs alike: advances and
      contours in glyph order (names may differ). Prints "same" or the first
      differences.
  cff_oracle.py build-cff OUT.otf [UNITS_PER_EM]
      A CFF font whose charstrings use every drawing operator, hints, masks,
      local and global subroutines, widths, 16.16 numbers and the accented
      form of endchar.
  cff_oracle.py build-cff2 OUT.otf
      A variable font with a weight axis from two CFF masters (varLib): CFF2
      charstrings with blend, an item variation store and HVAR.
  cff_oracle.py build-cff2-regions OUT.otf
      A CFF2 font of two axes made with FontBuilder.setupCFF2: two regions,
      blend with two deltas per value, blends inside a subroutine, hints and
      a mask; no HVAR.

"location" in compare may hold normalized values with "normalized": true.

Contours are listed as the program lists them: a move starts a contour with
an on-curve point, a line adds an on-curve point, a curve two off-curve points
and its on-curve end; a contour whose last point lies on its first lists that
point once.
"""
import json
import os
import sys
import tempfile

from fontTools.fontBuilder import FontBuilder
from fontTools.misc.psCharStrings import T2CharString
from fontTools.pens.basePen import AbstractPen
from fontTools.ttLib import TTFont

EPS = 1e-6


class ContourPen(AbstractPen):
    def __init__(self, font):
        self.font = font
        self.contours = []
        self.components = []
        self.current = None

    def moveTo(self, p):
        self.current = [[p[0], p[1], 1]]
        self.contours.append(self.current)

    def lineTo(self, p):
        self.current.append([p[0], p[1], 1])

    def curveTo(self, *points):
        assert len(points) == 3, points
        for p in points[:2]:
            self.current.append([p[0], p[1], 0])
        self.current.append([points[2][0], points[2][1], 1])

    def qCurveTo(self, *points):
        raise AssertionError("quadratic curve in a CFF glyph")

    def closePath(self):
        c = self.current
        if c is not None and len(c) > 1 and c[-1][2] and c[-1][:2] == c[0][:2]:
            c.pop()
        self.current = None

    endPath = closePath

    def addComponent(self, name, transformation):
        self.components.append([self.font.getGlyphID(name), transformation[4], transformation[5]])


def same_contours(a, b):
    if len(a) != len(b):
        return False
    for ca, cb in zip(a, b):
        if len(ca) != len(cb):
            return False
        for pa, pb in zip(ca, cb):
            if abs(pa[0] - pb[0]) > EPS or abs(pa[1] - pb[1]) > EPS or bool(pa[2]) != bool(pb[2]):
                return False
    return True


def compare():
    fonts = json.load(sys.stdin)
    problems = []
    checked = 0

    def problem(text):
        if len(problems) < 30:
            problems.append(text)

    for entry in fonts:
        font = TTFont(entry["file"])
        label = os.path.basename(entry["file"])
        location = entry.get("location")
        if location:
            label += " at %r" % location
        glyph_set = font.getGlyphSet(location=location,
                                     normalized=bool(entry.get("normalized")))
        order = font.getGlyphOrder()
        ours = entry["glyphs"]
        if len(ours) != len(order):
            problem("%s: %d glyphs, fontTools %d" % (label, len(ours), len(order)))
        for gid, (name, g) in enumerate(zip(order, ours)):
            checked += 1
            if g["name"] != name:
                problem("%s glyph %d: name %r, fontTools %r" % (label, gid, g["name"], name))
            pen = ContourPen(font)
            glyph = glyph_set[name]
            glyph.draw(pen)
            if not same_contours(g["contours"], pen.contours):
                problem("%s glyph %d (%s): contours %r, fontTools %r"
                        % (label, gid, name, g["contours"][:3], pen.contours[:3]))
            if g["components"] != pen.components:
                problem("%s glyph %d (%s): components %r, fontTools %r"
                        % (label, gid, name, g["components"], pen.components))
            if "aw" in g and abs(g["aw"] - glyph.width) > EPS:
                problem("%s glyph %d (%s): advance %r, fontTools %r"
                        % (label, gid, name, g["aw"], glyph.width))
    print(json.dumps({"problems": problems, "glyphs": checked}))


def drawing(font):
    glyph_set = font.getGlyphSet()
    result = []
    for name in font.getGlyphOrder():
        pen = ContourPen(font)
        glyph_set[name].draw(pen)
        result.append((name, glyph_set[name].width, pen.contours, pen.components))
    return result


def same(path_a, path_b):
    a, b = drawing(TTFont(path_a)), drawing(TTFont(path_b))
    problems = []
    if len(a) != len(b):
        problems.append("%d glyphs, then %d" % (len(a), len(b)))
    for gid, (ga, gb) in enumerate(zip(a, b)):
        if ga[1] != gb[1] or ga[3] != gb[3] or not same_contours(ga[2], gb[2]):
            problems.append("glyph %d: %r, then %r" % (gid, ga, gb))
        if len(problems) >= 10:
            break
    print("\n".join(problems) or "same")


def finish(fb, path, names):
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    if names:
        fb.setupNameTable({"familyName": names[0], "styleName": names[1]})
    fb.setupOS2(sTypoAscender=800, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    fb.save(path)


def build_cff(path, units_per_em):
    from fontTools.cffLib import SubrsIndex

    order = [".notdef", "space", "A", "acute", "Aacute", "flexes", "curves", "hinted", "subrs",
             "fixed", "lines"]
    width = {n: 600 for n in order}
    width["space"] = 250
    # defaultWidthX 600, nominalWidthX 500: a width operand w stands for 500 + w.
    programs = {
        ".notdef": [100, 0, "rmoveto", 400, 700, -400, "hlineto", "endchar"],
        "space": [-250, "endchar"],
        "A": [50, 0, "rmoveto", 250, 700, 250, -700, "rlineto", -100, "hlineto", -50, 150,
              -200, 0, -50, -150, "rlineto", "endchar"],
        "acute": [200, 750, "rmoveto", 100, 100, -50, 10, -100, -100, "rlineto", "endchar"],
        # The accented-character form of endchar: acute (194) over A (65).
        "Aacute": [100, 50, 65, 194, "endchar"],
        "flexes": [
            10, 300, "rmoveto",
            50, 20, 50, 20, 50, 0, 50, 0, 50, -20, 50, -20, 50, "flex",
            40, 30, 20, 40, 40, 30, -20, "hflex",
            30, 10, 30, 10, 30, 30, 30, -10, 30, "hflex1",
            20, 10, 20, 10, 20, 0, 20, 0, 20, -10, 20, "flex1",
            10, 60, 10, 60, 10, 0, 10, 0, 10, -60, 10, "flex1",
            "endchar",
        ],
        "curves": [
            100, 100, 100, "rmoveto",
            5, 10, 20, 30, 40, 50, 10, 20, 30, "vvcurveto",
            5, 10, 20, 30, 40, 10, 20, 30, 40, "hhcurveto",
            10, 20, 30, 40, 50, 60, 70, 80, 15, "vhcurveto",
            10, 20, 30, 40, 50, 60, 70, 80, "hvcurveto",
            10, 10, 20, 20, 30, 30, 40, 10, "rcurveline",
            10, 0, 0, 10, 10, 20, 30, 40, 50, 60, "rlinecurve",
            -20, 30, -20, -30, -40, "hvcurveto",
            "endchar",
        ],
        # Stems, implied vertical stems before the mask and one mask byte;
        # the width comes with the first stem operator.
        "hinted": [
            150, 0, 50, 600, 50, 100, 30, "hstemhm", 50, 30, 200, 30,
            "hintmask", bytes([0b11110000]),
            100, 0, "rmoveto", 200, 600, -200, "hlineto",
            "cntrmask", bytes([0b10100000]),
            "endchar",
        ],
        # A local subroutine calls a global one; both return.
        "subrs": [-107, "callsubr", 300, -50, "rmoveto", -107, "callgsubr", "endchar"],
        # 16.16 values: 10.5 and -0.25.
        "fixed": [10.5, -0.25, "rmoveto",
                  100, 50, -100, "hlineto", "endchar"],
        # A charstring that ends without endchar still closes its contour.
        "lines": [100, 100, "rmoveto", 300, 0, 0, 300, -300, 0, "rlineto", 0, -300, "rlineto"],
    }
    fb = FontBuilder(units_per_em, isTTF=False)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({0x20: "space", 0x41: "A", 0xB4: "acute", 0xC1: "Aacute"})
    charstrings = {name: T2CharString(program=list(programs[name])) for name in order}
    fb.setupCFF("CFFTest-Regular", {"FullName": "CFF Test Regular"}, charstrings,
                {"defaultWidthX": 600, "nominalWidthX": 500})
    cff = fb.font["CFF "].cff
    top = cff.topDictIndex[0]
    subrs = SubrsIndex()
    subrs.append(T2CharString(program=[50, 50, "rmoveto", 100, 100, "rlineto", "return"]))
    top.Private.Subrs = subrs
    cff.GlobalSubrs.append(T2CharString(program=[0, 200, "rlineto", -200, "hlineto", "return"]))
    for name in order:
        cs = top.CharStrings[name]
        cs.private = top.Private
        cs.globalSubrs = cff.GlobalSubrs
    fb.setupHorizontalMetrics({n: (width[n], 0) for n in order})
    finish(fb, path, ("CFF Test", "Regular"))


def build_cff2(path):
    from fontTools.designspaceLib import AxisDescriptor, DesignSpaceDocument, SourceDescriptor
    from fontTools.pens.t2CharStringPen import T2CharStringPen
    from fontTools import varLib

    order = [".notdef", "A", "B"]
    shapes = {
        # (light, bold): each a list of contours of on-curve lines and cubic curves.
        ".notdef": ([[(100, 0), (500, 0), (500, 700), (100, 700)]],
                    [[(80, 0), (560, 0), (560, 700), (80, 700)]]),
        "A": ([[(50, 0), (300, 700), (550, 0)]], [[(30, 0), (320, 720), (610, 0)]]),
        "B": ([[(100, 0), ("c", (400, 0), (500, 100), (500, 300)), (100, 300)]],
              [[(80, 0), ("c", (450, 0), (560, 120), (560, 320)), (80, 320)]]),
    }
    widths = {".notdef": (600, 640), "A": (600, 640), "B": (560, 620)}
    tmp = tempfile.mkdtemp()
    doc = DesignSpaceDocument()
    axis = AxisDescriptor()
    axis.tag, axis.name, axis.minimum, axis.default, axis.maximum = "wght", "Weight", 400, 400, 700
    doc.addAxis(axis)
    for master, weight in ((0, 400), (1, 700)):
        fb = FontBuilder(1000, isTTF=False)
        fb.setupGlyphOrder(order)
        fb.setupCharacterMap({0x41: "A", 0x42: "B"})
        charstrings = {}
        for name in order:
            pen = T2CharStringPen(widths[name][master], None)
            for contour in shapes[name][master]:
                pen.moveTo(contour[0])
                for seg in contour[1:]:
                    if seg[0] == "c":
                        pen.curveTo(*seg[1:])
                    else:
                        pen.lineTo(seg)
                pen.closePath()
            charstrings[name] = pen.getCharString()
        fb.setupCFF("VarTest-%d" % weight, {}, charstrings, {})
        fb.setupHorizontalMetrics({n: (widths[n][master], 0) for n in order})
        finish(fb, os.path.join(tmp, "m%d.otf" % master), ("Var Test", "W%d" % weight))
        source = SourceDescriptor()
        source.path = os.path.join(tmp, "m%d.otf" % master)
        source.location = {"Weight": weight}
        doc.addSource(source)
    font, _, _ = varLib.build(doc)
    font.save(path)


def build_cff2_regions(path):
    from fontTools.cffLib import SubrsIndex

    order = [".notdef", "A", "B"]
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({0x41: "A", 0x42: "B"})
    fb.setupNameTable({"familyName": "Regions Test", "styleName": "Regular"})
    fb.setupFvar([("wght", 100, 400, 900, "Weight"), ("wdth", 50, 100, 200, "Width")], [])
    # Each blended value: default, its delta for the weight region, its delta
    # for the width region.
    programs = {
        ".notdef": [100, 0, "rmoveto", 400, 700, -400, "hlineto"],
        "A": [50, 10, -5, 1, "blend", 0, "rmoveto",
              250, 700, 250, -700, 30, 0, 20, 40, 30, 0, -20, -40, 4, "blend", "rlineto",
              -100, -10, 0, 1, "blend", "hlineto"],
        # Hints with blended positions, a mask, and a subroutine that blends.
        "B": [0, 50, 10, 0, 1, "blend", 600, 50, "hstemhm", "hintmask", bytes([0xC0]),
              100, 0, "rmoveto", -107, "callsubr",
              200, 100, 20, 10, 0, 0, 2, "blend", 400, 300, "hvcurveto"],
    }
    charstrings = {n: T2CharString(program=list(p)) for n, p in programs.items()}
    fb.setupCFF2(charstrings, regions=[{"wght": (0, 1, 1)}, {"wdth": (0, 1, 1)}])
    top = fb.font["CFF2"].cff.topDictIndex[0]
    private = top.FDArray[0].Private
    subrs = SubrsIndex()
    subrs.append(T2CharString(program=[0, 300, 50, 0, 1, "blend", "rlineto"], private=private))
    private.Subrs = subrs
    for name in order:
        top.CharStrings[name].private = private
    fb.setupHorizontalMetrics({n: (600, 0) for n in order})
    finish(fb, path, None)


def main():
    command = sys.argv[1]
    if command == "compare":
        compare()
    elif command == "same":
        same(sys.argv[2], sys.argv[3])
    elif command == "build-cff":
        build_cff(sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 1000)
    elif command == "build-cff2":
        build_cff2(sys.argv[2])
    elif command == "build-cff2-regions":
        build_cff2_regions(sys.argv[2])
    else:
        raise SystemExit("unknown command " + command)


if __name__ == "__main__":
    main()
