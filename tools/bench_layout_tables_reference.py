#!/usr/bin/python3
"""Times fontTools decompiling and compiling a font's GSUB and GPOS, for the
speed ratio of bench/LayoutTables.cpp.

    /usr/bin/python3 tools/bench_layout_tables_reference.py FONT [repeats]

Prints JSON: the glyph order, both tables as hex, and the CPU seconds of the
best decompile-and-compile of the two tables.
"""
import json
import sys
import time

from fontTools.ttLib import TTFont, newTable


def main():
    path = sys.argv[1]
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    font = TTFont(path)
    data = {tag: font.reader[tag] for tag in ("GSUB", "GPOS")}
    best = None
    for _ in range(repeats):
        start = time.process_time()
        for tag, raw in data.items():
            table = newTable(tag)
            table.decompile(raw, font)
            table.table.ensureDecompiled(recurse=True)
            table.compile(font)
        elapsed = time.process_time() - start
        best = elapsed if best is None else min(best, elapsed)
    print(json.dumps({"glyphs": font.getGlyphOrder(),
                      "GSUB": data["GSUB"].hex(), "GPOS": data["GPOS"].hex(),
                      "seconds": best}))


if __name__ == "__main__":
    main()
