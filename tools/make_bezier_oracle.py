#!/usr/bin/python3
"""Writes tests/data/outline/bezier_oracle.json: expected results of the curve
solvers, curve bounds, subdivision and crossings, computed with fontTools'
bezierTools. Run with Debian's interpreter (it has fontTools):

    /usr/bin/python3 tools/make_bezier_oracle.py

Cases are drawn from a fixed seed, and only well-conditioned ones are kept:
roots and crossings that are separated, not tangential and away from curve
ends, where both sides of the comparison have a single well-defined answer.
"""

import json
import math
import os
import random

from fontTools.misc import bezierTools as bt

SEED = 20240605
OUT = os.path.join(os.path.dirname(__file__), "..", "tests", "data", "outline", "bezier_oracle.json")

rnd = random.Random(SEED)


def coord(extent=500):
    return round(rnd.uniform(-extent, extent), 3)


def point(extent=500):
    return (coord(extent), coord(extent))


def curve(n, extent=500):
    return [point(extent) for _ in range(n)]


def separated(values, gap):
    values = sorted(values)
    return all(b - a > gap for a, b in zip(values, values[1:]))


def solver_cases():
    quad = []
    while len(quad) < 30:
        a = rnd.choice([0.0, rnd.uniform(-10, 10)]) if len(quad) % 6 == 0 else rnd.uniform(-10, 10)
        b, c = rnd.uniform(-10, 10), rnd.uniform(-10, 10)
        if a != 0 and abs(a) < 0.1:
            continue
        if a != 0 and abs(b * b - 4 * a * c) < 1e-2:
            continue
        roots = bt.solveQuadratic(a, b, c)
        quad.append({"coefficients": [a, b, c], "roots": sorted(roots)})
    cubic = []
    while len(cubic) < 40:
        if len(cubic) % 2 == 0:
            # Three real roots, built from them.
            r = sorted(rnd.uniform(-3, 3) for _ in range(3))
            if not separated(r, 0.05):
                continue
            k = rnd.choice([-1, 1]) * rnd.uniform(0.5, 5)
            coeffs = [k, -k * sum(r), k * (r[0] * r[1] + r[0] * r[2] + r[1] * r[2]), -k * r[0] * r[1] * r[2]]
        else:
            coeffs = [rnd.choice([-1, 1]) * rnd.uniform(0.5, 5)] + [rnd.uniform(-10, 10) for _ in range(3)]
        a, b, c, d = coeffs
        roots = sorted(set(bt.solveCubic(a, b, c, d)))
        if not separated(roots, 0.05):
            continue
        # Stay clear of the discriminant's sign change, where root counts flip.
        p = c / a - (b / a) ** 2 / 3
        q = (b / a) * (2 * (b / a) ** 2 - 9 * c / a) / 27 + d / a
        if abs(4 * p ** 3 / 27 + q * q) < 1e-2:
            continue
        cubic.append({"coefficients": coeffs, "roots": roots})
    return quad, cubic


def bounds_cases():
    quad = []
    for _ in range(25):
        c = curve(3)
        quad.append({"curve": c, "bounds": list(bt.calcQuadraticBounds(*c))})
    cubic = []
    for _ in range(25):
        c = curve(4)
        cubic.append({"curve": c, "bounds": list(bt.calcCubicBounds(*c))})
    return quad, cubic


def split_cases():
    cases = []
    for i in range(30):
        c = curve(3 if i % 2 == 0 else 4)
        path = [rnd.choice("LR") for _ in range(rnd.randint(1, 6))]
        lo, hi = 0.0, 1.0
        for side in path:
            mid = (lo + hi) / 2
            lo, hi = (lo, mid) if side == "L" else (mid, hi)
        split = bt.splitQuadraticAtT if len(c) == 3 else bt.splitCubicAtT
        if lo == 0:
            piece = split(*c, hi)[0]
        elif hi == 1:
            piece = split(*c, lo)[1]
        else:
            piece = split(*c, lo, hi)[1]
        cases.append({"curve": c, "path": "".join(path), "piece": [list(p) for p in piece]})
    return cases


def line_line_cases():
    cases = []
    while len(cases) < 40:
        s1, e1, s2, e2 = point(), point(), point(), point()
        found = bt.lineLineIntersections(s1, e1, s2, e2)
        if not found:
            continue
        x = found[0]
        # Clear of the segment ends, so inside and outside are not a matter of rounding.
        if any(abs(t) < 1e-3 or abs(t - 1) < 1e-3 for t in (x.t1, x.t2)):
            continue
        cases.append({"line1": [s1, e1], "line2": [s2, e2], "point": list(x.pt),
                      "inside": 0 < x.t1 < 1 and 0 < x.t2 < 1})
    return cases


def tangent(c, t):
    if len(c) == 3:
        (x0, y0), (x1, y1), (x2, y2) = c
        return (2 * (1 - t) * (x1 - x0) + 2 * t * (x2 - x1), 2 * (1 - t) * (y1 - y0) + 2 * t * (y2 - y1))
    (x0, y0), (x1, y1), (x2, y2), (x3, y3) = c
    u = 1 - t
    return (3 * u * u * (x1 - x0) + 6 * u * t * (x2 - x1) + 3 * t * t * (x3 - x2),
            3 * u * u * (y1 - y0) + 6 * u * t * (y2 - y1) + 3 * t * t * (y3 - y2))


def sine(u, v):
    nu, nv = math.hypot(*u), math.hypot(*v)
    if nu == 0 or nv == 0:
        return 0
    return abs(u[0] * v[1] - u[1] * v[0]) / (nu * nv)


def well_separated_points(points, gap):
    return all(math.dist(a, b) > gap for i, a in enumerate(points) for b in points[i + 1:])


def curve_line_cases(n):
    # solveCubic rounds its roots to 6 decimals; on curves this small that moves
    # a crossing by well under 1e-3.
    extent = 120
    cases = []
    while len(cases) < 25:
        c = curve(n, extent)
        line = [point(extent), point(extent)]
        found = [x for x in bt.curveLineIntersections(c, line) if 0 <= x.t2 <= 1]
        if not found and len(cases) % 5:
            continue
        direction = (line[1][0] - line[0][0], line[1][1] - line[0][1])
        if any(x.t1 < 0.02 or x.t1 > 0.98 or x.t2 < 0.02 or x.t2 > 0.98 for x in found):
            continue
        if any(sine(tangent(c, x.t1), direction) < 0.2 for x in found):
            continue
        if not well_separated_points([x.pt for x in found], 2):
            continue
        cases.append({"curve": c, "line": line,
                      "crossings": [{"point": list(x.pt), "t": x.t1} for x in found]})
    return cases


def precise_curve_curve(c1, c2):
    # fontTools' own bisection, run far below its default precision; the many
    # neighbouring answers of one crossing are merged into their mean.
    raw = bt._curve_curve_intersections_t(c1, c2, precision=1e-10)
    clusters = []
    for t1, t2 in raw:
        p = bt.segmentPointAtT(c1, t1)
        for cl in clusters:
            if math.dist(cl["p"][0], p) < 0.05:
                cl["p"].append(p)
                cl["t"].append((t1, t2))
                break
        else:
            clusters.append({"p": [p], "t": [(t1, t2)]})
    out = []
    for cl in clusters:
        n = len(cl["p"])
        out.append({"point": [sum(p[0] for p in cl["p"]) / n, sum(p[1] for p in cl["p"]) / n],
                    "t1": sum(t[0] for t in cl["t"]) / n, "t2": sum(t[1] for t in cl["t"]) / n})
    return out


def curve_curve_cases(n1, n2, count):
    cases = []
    while len(cases) < count:
        c1, c2 = curve(n1), curve(n2)
        if not bt.curveCurveIntersections(c1, c2) and len(cases) % 4:
            continue
        found = precise_curve_curve(c1, c2)
        if any(min(x["t1"], x["t2"]) < 0.02 or max(x["t1"], x["t2"]) > 0.98 for x in found):
            continue
        if any(sine(tangent(c1, x["t1"]), tangent(c2, x["t2"])) < 0.2 for x in found):
            continue
        if not well_separated_points([x["point"] for x in found], 2):
            continue
        cases.append({"curve1": c1, "curve2": c2, "crossings": found})
    return cases


def main():
    quad, cubic = solver_cases()
    quad_bounds, cubic_bounds = bounds_cases()
    data = {
        "solveQuadratic": quad,
        "solveCubic": cubic,
        "quadraticBounds": quad_bounds,
        "cubicBounds": cubic_bounds,
        "split": split_cases(),
        "lineLine": line_line_cases(),
        "quadraticLine": curve_line_cases(3),
        "cubicLine": curve_line_cases(4),
        "quadraticQuadratic": curve_curve_cases(3, 3, 15),
        "quadraticCubic": curve_curve_cases(3, 4, 15),
        "cubicCubic": curve_curve_cases(4, 4, 15),
    }
    with open(OUT, "w") as f:
        json.dump(data, f, indent=None, separators=(",", ":"))
        f.write("\n")


if __name__ == "__main__":
    main()
