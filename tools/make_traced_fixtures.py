#!/usr/bin/python3
"""Makes tests/data/outline/traced_glyphs.txt: glyph outlines as a bitmap
tracer delivers them, for the simplification tests and benchmark.

Each glyph of DejaVu Sans is filled into a bitmap about 400 pixels high
(nonzero rule, pixel centres), the bitmap is traced with potrace without its
curve optimisation (so every stretch of the pixel staircase stays a curve of
its own), and every traced cubic becomes quadratic pieces (fontTools cu2qu,
0.5 units), as TrueType points with implied on-curve midpoints.

Output, one glyph after another, coordinates in font units (2048 per em):
    glyph <name>
    contour
    <x> <y> <1 on-curve | 0 off-curve>
    ...
Contours run clockwise (y up), holes counter-clockwise.

Needs fontTools (python3-fonttools) and potrace. Run with Debian's python:
    /usr/bin/python3 tools/make_traced_fixtures.py [output]
"""

import math
import os
import re
import subprocess
import sys
import tempfile

from fontTools.cu2qu import curve_to_quadratic
from fontTools.pens.basePen import BasePen
from fontTools.ttLib import TTFont

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
GLYPHS = ["a", "e", "g", "s", "B", "O", "R", "eight", "ampersand", "at"]
CAP_PIXELS = 400.0
PAD = 4
FLATTEN_STEPS = 16
CU2QU_ERROR = 0.5


class PolygonPen(BasePen):
    """Flattens a glyph into closed polygons."""

    def __init__(self, glyphSet):
        super().__init__(glyphSet)
        self.polygons = []
        self.current = None

    def _moveTo(self, pt):
        self.current = [pt]
        self.polygons.append(self.current)

    def _lineTo(self, pt):
        self.current.append(pt)

    def _curveToOne(self, p1, p2, p3):
        p0 = self._getCurrentPoint()
        for k in range(1, FLATTEN_STEPS + 1):
            t = k / FLATTEN_STEPS
            u = 1 - t
            self.current.append((
                u * u * u * p0[0] + 3 * u * u * t * p1[0] + 3 * u * t * t * p2[0] + t * t * t * p3[0],
                u * u * u * p0[1] + 3 * u * u * t * p1[1] + 3 * u * t * t * p2[1] + t * t * t * p3[1]))

    def _qCurveToOne(self, p1, p2):
        p0 = self._getCurrentPoint()
        for k in range(1, FLATTEN_STEPS + 1):
            t = k / FLATTEN_STEPS
            u = 1 - t
            self.current.append((u * u * p0[0] + 2 * u * t * p1[0] + t * t * p2[0],
                                 u * u * p0[1] + 2 * u * t * p1[1] + t * t * p2[1]))


def rasterise(polygons, scale, xmin, ymax, width, height):
    """Nonzero fill at pixel centres; rows top down."""
    rows = []
    edges = []
    for poly in polygons:
        for i in range(len(poly)):
            a = poly[i]
            b = poly[(i + 1) % len(poly)]
            ax, ay = (a[0] - xmin) * scale + PAD, (ymax - a[1]) * scale + PAD
            bx, by = (b[0] - xmin) * scale + PAD, (ymax - b[1]) * scale + PAD
            if ay != by:
                edges.append((ax, ay, bx, by))
    for row in range(height):
        yc = row + 0.5
        crossings = []
        for ax, ay, bx, by in edges:
            if (ay <= yc < by) or (by <= yc < ay):
                x = ax + (yc - ay) * (bx - ax) / (by - ay)
                crossings.append((x, 1 if by > ay else -1))
        crossings.sort()
        bits = [0] * width
        winding = 0
        for k, (x, w) in enumerate(crossings):
            winding += w
            if winding != 0 and k + 1 < len(crossings):
                x2 = crossings[k + 1][0]
                for col in range(max(0, math.ceil(x - 0.5)), min(width, math.ceil(x2 - 0.5))):
                    bits[col] = 1
        rows.append(bits)
    return rows


TOKEN = re.compile(r"[MmLlCcZz]|-?\d+(?:\.\d+)?")


def parse_potrace_svg(svg):
    """The subpaths of potrace's SVG output in its pixel space (y down)."""
    transform = re.search(r'translate\(([-\d.]+),([-\d.]+)\) scale\(([-\d.]+),([-\d.]+)\)', svg)
    tx, ty, sx, sy = (float(v) for v in transform.groups())
    paths = []
    for d in re.findall(r'<path d="([^"]*)"', svg, re.S):
        tokens = TOKEN.findall(d)
        i = 0
        command = None
        x = y = 0.0
        start = (0.0, 0.0)
        current = None

        def number():
            nonlocal i
            value = float(tokens[i])
            i += 1
            return value

        while i < len(tokens):
            if tokens[i] in "MmLlCcZz":
                command = tokens[i]
                i += 1
                if command in "Zz":
                    x, y = start
                    current = None
                    continue
            if command in "Mm":
                dx, dy = number(), number()
                x, y = (x + dx, y + dy) if command == "m" else (dx, dy)
                start = (x, y)
                current = {"start": (x, y), "segments": []}
                paths.append(current)
                command = "l" if command == "m" else "L"
            elif command in "Ll":
                dx, dy = number(), number()
                x, y = (x + dx, y + dy) if command == "l" else (dx, dy)
                current["segments"].append(("l", [(x, y)]))
            elif command in "Cc":
                pts = []
                for _ in range(3):
                    dx, dy = number(), number()
                    pts.append((x + dx, y + dy) if command == "c" else (dx, dy))
                x, y = pts[2]
                current["segments"].append(("c", pts))

    def to_pixels(p):
        return (tx + sx * p[0], ty + sy * p[1])

    result = []
    for path in paths:
        result.append({"start": to_pixels(path["start"]),
                       "segments": [(kind, [to_pixels(p) for p in pts])
                                    for kind, pts in path["segments"]]})
    return result


def signed_area(points):
    area = 0.0
    for i in range(len(points)):
        a, b = points[i], points[(i + 1) % len(points)]
        area += a[0] * b[1] - b[0] * a[1]
    return area / 2


def trace_glyph(font, name):
    glyphSet = font.getGlyphSet()
    pen = PolygonPen(glyphSet)
    glyphSet[name].draw(pen)
    xs = [p[0] for poly in pen.polygons for p in poly]
    ys = [p[1] for poly in pen.polygons for p in poly]
    cap = font["glyf"]["H"].yMax
    scale = CAP_PIXELS / cap
    xmin, ymax = min(xs), max(ys)
    width = int(math.ceil((max(xs) - xmin) * scale)) + 2 * PAD
    height = int(math.ceil((ymax - min(ys)) * scale)) + 2 * PAD
    rows = rasterise(pen.polygons, scale, xmin, ymax, width, height)

    with tempfile.TemporaryDirectory() as folder:
        bitmap = os.path.join(folder, "glyph.pbm")
        with open(bitmap, "w") as f:
            f.write("P1\n%d %d\n" % (width, height))
            for bits in rows:
                f.write(" ".join(str(b) for b in bits) + "\n")
        svg = subprocess.run(["potrace", "-b", "svg", "-n", "-u", "100", "-o", "-", bitmap],
                             check=True, capture_output=True, text=True).stdout

    def to_font(p):
        return ((p[0] - PAD) / scale + xmin, ymax - (p[1] - PAD) / scale)

    contours = []
    for path in parse_potrace_svg(svg):
        # Pixel space: the bitmap's height is the svg's height.
        points = []
        current = to_font(path["start"])
        for kind, pts in path["segments"]:
            pts = [to_font(p) for p in pts]
            if kind == "l":
                points.append((current, True))
            else:
                spline = curve_to_quadratic([current] + pts, CU2QU_ERROR)
                points.append((spline[0], True))
                for control in spline[1:-1]:
                    points.append((control, False))
            current = pts[-1]
        contours.append(points)

    # Clockwise outer contours in y-up space: potrace's first path is an outer one.
    if contours and signed_area([p for p, _ in contours[0]]) > 0:
        contours = [[c[0]] + list(reversed(c[1:])) for c in contours]
    return contours


def main():
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(__file__), "..", "tests", "data", "outline", "traced_glyphs.txt")
    font = TTFont(FONT)
    lines = []
    for name in GLYPHS:
        lines.append("glyph %s" % name)
        for contour in trace_glyph(font, name):
            lines.append("contour")
            for (x, y), on in contour:
                lines.append("%.2f %.2f %d" % (x, y, 1 if on else 0))
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    with open(output, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
