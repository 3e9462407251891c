"""Contours as python3-booleanoperations reads them, shared by the oracle test
of the boolean operations and by tools/bench_boolean_reference.py.

A contour comes as a list of (x, y, on_curve) points, TrueType style.
"""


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
