#!/usr/bin/python3
"""Writes tests/data/outline/contour_oracle.json: how fontTools reads random
contours, for the contour tests to compare with. Run with Debian's interpreter
(it has fontTools):

    /usr/bin/python3 tools/make_contour_oracle.py

Sections:
- segments: random quadratic and cubic point sequences (implied midpoints,
  all-off-curve contours, contours starting off-curve, open contours) and the
  segments fontTools' PointToSegmentPen decodes from them (quadratic runs split
  by decomposeQuadraticSegment through BasePen);
- cu2qu: random cubics with the number of quadratic pieces cu2qu needs at a
  tolerance;
- bounds: the exact (BoundsPen) and control (ControlBoundsPen) boxes of closed
  contours;
- area: the signed area (AreaPen) of star-shaped contours that do not cross
  themselves, running either way round.
"""

import json
import math
import os
import random

from fontTools.cu2qu import curve_to_quadratic
from fontTools.pens.areaPen import AreaPen
from fontTools.pens.basePen import BasePen
from fontTools.pens.boundsPen import BoundsPen, ControlBoundsPen
from fontTools.pens.pointPen import PointToSegmentPen

SEED = 20240611
OUT = os.path.join(os.path.dirname(__file__), "..", "tests", "data", "outline", "contour_oracle.json")

rnd = random.Random(SEED)


def coord(extent=500):
    return round(rnd.uniform(-extent, extent), 3)


def point(extent=500):
    return [coord(extent), coord(extent)]


class SegmentRecorder(BasePen):
    """Records every decoded segment with its start point."""

    def __init__(self):
        super().__init__(None)
        self.segments = []

    def _moveTo(self, pt):
        pass

    def _lineTo(self, pt):
        self.segments.append(["line", [list(self._getCurrentPoint()), list(pt)]])

    def _qCurveToOne(self, pt1, pt2):
        self.segments.append(["quadratic", [list(self._getCurrentPoint()), list(pt1), list(pt2)]])

    def _curveToOne(self, pt1, pt2, pt3):
        self.segments.append(
            ["cubic", [list(self._getCurrentPoint()), list(pt1), list(pt2), list(pt3)]])

    def _closePath(self):
        pass

    def _endPath(self):
        pass


def draw(points, kind, closed, pen):
    """Feeds a contour given as [x, y, on] triples to a segment pen."""
    point_pen = PointToSegmentPen(pen, outputImpliedClosingLine=True)
    point_pen.beginPath()
    n = len(points)
    curve_type = "qcurve" if kind == "quadratic" else "curve"
    for i, (x, y, on) in enumerate(points):
        if not on:
            segment_type = None
        elif not closed and i == 0:
            segment_type = "move"
        else:
            previous_on = points[i - 1][2] if (closed or i > 0) else True
            segment_type = "line" if previous_on else curve_type
        point_pen.addPoint((x, y), segment_type)
    point_pen.endPath()


def quadratic_points(n, all_off=False):
    while True:
        points = [point() + [False if all_off else rnd.random() < 0.45] for _ in range(n)]
        if all_off or any(p[2] for p in points):
            return points


def cubic_points(pieces):
    points = []
    for _ in range(pieces):
        points.append(point() + [True])
        if rnd.random() < 0.7:
            points.append(point() + [False])
            points.append(point() + [False])
    return points


def segment_cases():
    cases = []
    for k in range(40):
        n = rnd.randint(2, 12)
        points = quadratic_points(n, all_off=(k % 8 == 3))
        cases.append({"kind": "quadratic", "closed": True, "points": points})
    for k in range(20):
        n = rnd.randint(2, 10)
        points = quadratic_points(n)
        points[0][2] = True
        points[-1][2] = True
        cases.append({"kind": "quadratic", "closed": False, "points": points})
    for k in range(20):
        points = cubic_points(rnd.randint(1, 5))
        if len(points) < 2:
            points.append(point() + [True])
        # Start anywhere, also on a handle.
        shift = rnd.randrange(len(points))
        points = points[shift:] + points[:shift]
        cases.append({"kind": "cubic", "closed": True, "points": points})
    for k in range(10):
        points = cubic_points(rnd.randint(1, 4))
        points.append(point() + [True])
        cases.append({"kind": "cubic", "closed": False, "points": points})
    for case in cases:
        recorder = SegmentRecorder()
        draw(case["points"], case["kind"], case["closed"], recorder)
        case["segments"] = recorder.segments
    return cases


def cu2qu_cases():
    cases = []
    for k in range(60):
        cubic = [point(300) for _ in range(4)]
        tolerance = [0.25, 0.5, 1.0, 2.0][k % 4]
        spline = curve_to_quadratic([tuple(p) for p in cubic], tolerance)
        cases.append({"cubic": cubic, "tolerance": tolerance, "pieces": len(spline) - 2})
    return cases


def bounds_cases():
    cases = []
    for k in range(30):
        if k % 3 == 2:
            points = cubic_points(rnd.randint(1, 5))
            if len(points) < 2:
                points.append(point() + [True])
            kind = "cubic"
        else:
            points = quadratic_points(rnd.randint(2, 10), all_off=(k % 10 == 4))
            kind = "quadratic"
        bounds = BoundsPen(None)
        draw(points, kind, True, bounds)
        control = ControlBoundsPen(None)
        draw(points, kind, True, control)
        cases.append({"kind": kind, "points": points, "bounds": list(bounds.bounds),
                      "controlBounds": list(control.bounds)})
    return cases


def star(kind):
    count = rnd.randint(4, 9) * (1 if kind == "quadratic" else 3)
    angles = sorted(rnd.uniform(0, 2 * math.pi) for _ in range(count))
    centre = point(200)
    points = []
    for i, angle in enumerate(angles):
        radius = rnd.uniform(150, 300)
        on = (i % 3 == 0) if kind == "cubic" else (rnd.random() < 0.5)
        points.append([round(centre[0] + radius * math.cos(angle), 3),
                       round(centre[1] + radius * math.sin(angle), 3), on])
    if kind == "quadratic" and not any(p[2] for p in points):
        points[0][2] = True
    return points


class Flattener(BasePen):
    """The outline as a polygon of 32 points per curve."""

    def __init__(self):
        super().__init__(None)
        self.polygon = []

    def _moveTo(self, pt):
        self.polygon.append(pt)

    def _lineTo(self, pt):
        self.polygon.append(pt)

    def _qCurveToOne(self, pt1, pt2):
        p0 = self._getCurrentPoint()
        for k in range(1, 33):
            t = k / 32
            self.polygon.append(tuple((1 - t) ** 2 * a + 2 * t * (1 - t) * b + t * t * c
                                      for a, b, c in zip(p0, pt1, pt2)))

    def _curveToOne(self, pt1, pt2, pt3):
        p0 = self._getCurrentPoint()
        for k in range(1, 33):
            t = k / 32
            self.polygon.append(tuple((1 - t) ** 3 * a + 3 * t * (1 - t) ** 2 * b +
                                      3 * t * t * (1 - t) * c + t ** 3 * d
                                      for a, b, c, d in zip(p0, pt1, pt2, pt3)))

    def _closePath(self):
        pass


def crosses_itself(points, kind):
    flattener = Flattener()
    draw(points, kind, True, flattener)
    polygon = flattener.polygon
    edges = list(zip(polygon, polygon[1:] + polygon[:1]))

    def orientation(a, b, c):
        return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])

    for i, (a, b) in enumerate(edges):
        for j in range(i + 2, len(edges)):
            if i == 0 and j == len(edges) - 1:
                continue
            c, d = edges[j]
            if (orientation(a, b, c) * orientation(a, b, d) < 0 and
                    orientation(c, d, a) * orientation(c, d, b) < 0):
                return True
    return False


def area_cases():
    cases = []
    while len(cases) < 40:
        kind = "quadratic" if len(cases) % 2 == 0 else "cubic"
        points = star(kind)
        if crosses_itself(points, kind):
            continue
        if rnd.random() < 0.5:
            points.reverse()
        shift = rnd.randrange(len(points))
        points = points[shift:] + points[:shift]
        pen = AreaPen()
        draw(points, kind, True, pen)
        cases.append({"kind": kind, "points": points, "area": pen.value})
    return cases


def main():
    oracle = {
        "segments": segment_cases(),
        "cu2qu": cu2qu_cases(),
        "bounds": bounds_cases(),
        "area": area_cases(),
    }
    with open(OUT, "w") as out:
        json.dump(oracle, out, indent=None, separators=(",", ":"))
        out.write("\n")


if __name__ == "__main__":
    main()
