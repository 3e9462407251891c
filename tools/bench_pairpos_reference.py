#!/usr/bin/python3
"""Times fontTools building and compiling the pair-adjustment sub-tables that
bench/PairAdjustment.cpp prepares and writes, for the speed ratio of the two.

    /usr/bin/python3 tools/bench_pairpos_reference.py pairs.json [repeats]

pairs.json holds {"glyphs": [names], "classes": [[first glyphs], [second glyphs], xadvance]...],
"glyph_pairs": [[first, second, xadvance], ...]}. Glyph pairs are built in two
halves by first glyph, as one sub-table cannot hold them. Prints the CPU seconds
of the best build-and-compile of each kind.
"""
import json
import sys
import time

from fontTools.otlLib import builder
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables.otBase import CountReference, OTTableWriter


def compile_subtable(st, font):
    w = OTTableWriter(tableTag="GPOS")
    w.localState = {"LookupType": CountReference({"x": None}, "x")}
    st.compile(w, font)
    return w.getAllData()


def best_of(repeats, run):
    best = None
    for _ in range(repeats):
        # CPU time, as the engine's side is measured: machine load skews neither.
        start = time.process_time()
        run()
        elapsed = time.process_time() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def main():
    req = json.load(open(sys.argv[1]))
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    font = TTFont()
    font.setGlyphOrder(req["glyphs"])
    gmap = font.getReverseGlyphMap()

    def classes():
        pairs = {(tuple(f), tuple(s)): (builder.buildValue({"XAdvance": v}), None)
                 for f, s, v in req["classes"]}
        compile_subtable(builder.buildPairPosClassesSubtable(pairs, gmap), font)

    def glyph_pairs():
        firsts = sorted({p[0] for p in req["glyph_pairs"]}, key=gmap.get)
        half = set(firsts[: len(firsts) // 2])
        for part in (True, False):
            pairs = {(a, b): (builder.buildValue({"XAdvance": v}), None)
                     for a, b, v in req["glyph_pairs"] if (a in half) == part}
            compile_subtable(builder.buildPairPosGlyphsSubtable(pairs, gmap), font)

    print("classes", best_of(repeats, classes))
    print("glyphs", best_of(repeats, glyph_pairs))


main()
