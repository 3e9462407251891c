#!/usr/bin/python3
"""Times fontTools reading a TrueType font and decompiling every glyph, for the
speed ratio with bench/OpenTypeImport.cpp.

    /usr/bin/python3 tools/bench_import_reference.py font.ttf [repeats]

Prints "import <seconds>": the CPU time of the best of the runs.
"""
import sys
import time

from fontTools.ttLib import TTFont


def run(path):
    font = TTFont(path)
    glyf = font['glyf']
    font['hmtx']
    font['cmap'].getBestCmap()
    font['name']
    for name in font.getGlyphOrder():
        glyf[name].expand(glyf)


def main():
    path = sys.argv[1]
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    best = None
    for _ in range(repeats):
        start = time.process_time()
        run(path)
        elapsed = time.process_time() - start
        best = elapsed if best is None else min(best, elapsed)
    print("import %.6f" % best)


if __name__ == "__main__":
    main()
