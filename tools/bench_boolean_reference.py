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

from reference_contours import Contour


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
