#!/usr/bin/python3
"""Times fontTools compiling the Coverage and ClassDef tables that
bench/LayoutCoverage.cpp writes, for the speed ratio of the two.

    /usr/bin/python3 tools/bench_coverage_reference.py tables.json [repeats]

tables.json holds {"coverage": [glyph ids], "classes": [[glyph ids], ...]},
class k + 1 being the k-th list. Prints the seconds one compile of each table
takes (best of the repeats) and the compiled sizes.
"""
import json
import sys
import time

from fontTools.ttLib import TTFont
from fontTools.ttLib.tables import otTables
from fontTools.ttLib.tables.otBase import OTTableWriter


def best_of(repeats, compile_once):
    best = None
    data = b""
    for _ in range(repeats):
        start = time.perf_counter()
        data = compile_once()
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best, len(data)


def main():
    with open(sys.argv[1]) as f:
        tables = json.load(f)
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    font = TTFont()
    order = ["g%d" % i for i in range(65536)]
    font.setGlyphOrder(order)
    coverage_glyphs = [order[g] for g in tables["coverage"]]
    class_defs = {}
    for k, glyphs in enumerate(tables["classes"]):
        for g in glyphs:
            class_defs[order[g]] = k + 1

    def coverage():
        t = otTables.Coverage()
        t.glyphs = list(coverage_glyphs)
        w = OTTableWriter()
        t.compile(w, font)
        return w.getAllData()

    def class_def():
        t = otTables.ClassDef()
        t.classDefs = dict(class_defs)
        w = OTTableWriter()
        t.compile(w, font)
        return w.getAllData()

    cov_seconds, cov_size = best_of(repeats, coverage)
    cd_seconds, cd_size = best_of(repeats, class_def)
    print("coverage %.9f %d" % (cov_seconds, cov_size))
    print("classdef %.9f %d" % (cd_seconds, cd_size))


if __name__ == "__main__":
    main()
