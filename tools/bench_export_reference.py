#!/usr/bin/python3
"""Times fontTools decompiling every table of a TrueType font and saving it
again, for the speed ratio against bench/FontExport.cpp, which writes the same
font from the glyph model.

    /usr/bin/python3 tools/bench_export_reference.py font.ttf [repeats]

Prints the CPU seconds of the best decompile-and-save.
"""
import io
import sys
import time

from fontTools.ttLib import TTFont


def run(path):
    font = TTFont(path, lazy=False)
    for tag in font.keys():
        font[tag]
    font.save(io.BytesIO())


def main():
    path = sys.argv[1]
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    best = None
    for _ in range(repeats):
        start = time.process_time()
        run(path)
        elapsed = time.process_time() - start
        best = elapsed if best is None else min(best, elapsed)
    print("export %.6f" % best)


if __name__ == "__main__":
    main()
