#!/usr/bin/python3
"""Times fontTools reading a TrueType font and decompiling every glyph, for the
speed ratio with bench/OpenTypeImport.cpp.

    /usr/bin/python3 tools/bench_import_reference.py font.ttf [repeats]

Prints "import <seconds>": the median wall time of the runs (the benchmark
times its own runs the same way, as many of them).
"""
import statistics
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
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        run(path)
        times.append(time.perf_counter() - start)
    print("import %.6f" % statistics.median(times))


if __name__ == "__main__":
    main()
