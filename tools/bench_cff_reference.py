#!/usr/bin/python3
"""Times fontTools on CFF fonts, for the speed ratios of bench/CFFOutlines.cpp.

    /usr/bin/python3 tools/bench_cff_reference.py read font.otf [repeats]
        opening the font and drawing every glyph's charstring into a pen
    /usr/bin/python3 tools/bench_cff_reference.py compile font.otf [repeats]
        decompiling the CFF table's charstrings and compiling the table again,
        as the TrueType export's reference decompiles and saves a font (the
        file is read before the clock starts)

Prints "<mode> <seconds>": the CPU time of the best of the runs.
"""
import sys
import time

from fontTools.pens.recordingPen import RecordingPen
from fontTools.ttLib import TTFont


def read(path):
    font = TTFont(path)
    glyph_set = font.getGlyphSet()
    for name in font.getGlyphOrder():
        glyph_set[name].draw(RecordingPen())
    return 0.0


def compile_cff(path):
    font = TTFont(path)
    order = font.getGlyphOrder()
    start = time.process_time()
    cff = font["CFF "]
    charstrings = cff.cff.topDictIndex[0].CharStrings
    for name in order:
        charstrings[name].decompile()
    cff.compile(font)
    return time.process_time() - start


def main():
    mode, path = sys.argv[1], sys.argv[2]
    repeats = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    best = None
    for _ in range(repeats):
        start = time.process_time()
        inner = (read if mode == "read" else compile_cff)(path)
        elapsed = inner if mode == "compile" else time.process_time() - start
        best = elapsed if best is None else min(best, elapsed)
    print("%s %.6f" % (mode, best))


if __name__ == "__main__":
    main()
