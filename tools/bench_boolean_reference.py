#!/usr/bin/python3
"""Times the reference boolean engine (python3-booleanoperations) on the glyphs
that bench/Boolean.cpp measures, for the speed ratio of the two.

    build/bench/bench/bench_Boolean --dump=/tmp/glyphs.json
    /usr/bin/python3 tools/bench_boolean_reference.py /tmp/glyphs.json

Prints the seconds one union of all glyphs takes (best of the repeats). The
reference reads no quadratic curves, so each is handed over as its exact cubic;
the conversion happens before the clock starts.
"""
import json
import sys
import time

from booleanOperations import BooleanOperationManager


def cubic_points(points):
    """A TrueType contour as lines and exact cubics: the reference reads no quadratics."""
    n = len(points)
    ring = []
    for i in range(n):
        ring.append(points[i])
        a, b = points[i], points[(i + 1) % n]
        if not a[2] and not b[2]:
            ring.append(((a[0] + b[0]) / 2, (a[1] + b[1]) / 2, True))
    start = next(i for i in range(len(ring)) if ring[i][2])
    ring = ring[start:] + ring[:start] + [ring[start]]
    out = []
    i = 0
    while i + 1 < len(ring):
        p0, c = ring[i], ring[i + 1]
        if c[2]:
            out.append(((c[0], c[1]), "line"))
            i += 1
            continue
        p2 = ring[i + 2]
        out.append(((p0[0] + 2 * (c[0] - p0[0]) / 3, p0[1] + 2 * (c[1] - p0[1]) / 3), None))
        out.append(((p2[0] + 2 * (c[0] - p2[0]) / 3, p2[1] + 2 * (c[1] - p2[1]) / 3), None))
        out.append(((p2[0], p2[1]), "curve"))
        i += 2
    return out


class Contour:
    """A closed contour that draws itself into a point pen."""

    def __init__(self, points):
        self.points = cubic_points(points)

    def __len__(self):
        return len(self.points)

    def drawPoints(self, pen):
        pen.beginPath()
        for pt, kind in self.points:
            pen.addPoint(pt, segmentType=kind)
        pen.endPath()


class NullPointPen:
    def beginPath(self, identifier=None, **kwargs):
        pass

    def endPath(self):
        pass

    def addPoint(self, pt, segmentType=None, smooth=False, name=None, identifier=None, **kwargs):
        pass

    def addComponent(self, baseGlyphName, transformation, identifier=None, **kwargs):
        pass


def main():
    with open(sys.argv[1]) as f:
        glyphs = [[Contour(c) for c in g] for g in json.load(f)]
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    best = None
    failed = 0
    for _ in range(repeats):
        failed = 0
        start = time.perf_counter()
        for contours in glyphs:
            try:
                BooleanOperationManager.union(contours, NullPointPen())
            except Exception:
                failed += 1
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    print("glyphs %d failed %d seconds %.4f" % (len(glyphs), failed, best))


if __name__ == "__main__":
    main()
