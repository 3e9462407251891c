#!/usr/bin/python3
"""Times fontTools decompiling and compiling a font's GSUB and GPOS, for the
speed ratio of bench/LayoutTables.cpp.

    /usr/bin/python3 tools/bench_layout_tables_reference.py FONT GSUB_TYPES GPOS_TYPES [repeats]

GSUB_TYPES and GPOS_TYPES list the lookup types the engine reads and writes,
comma-separated (may be empty). So that both sides do the same work, the
sub-tables of every other lookup are dropped first (an extension lookup counts
as the type it wraps); the lookups themselves, the features and the scripts
stay. Prints JSON: the glyph order, both reduced tables as hex, per table the
wall-clock seconds of each repetition's decompile-and-compile, and per table
how many lookups of each type left out were emptied.
"""
import json
import sys
import time

from fontTools.ttLib import TTFont, newTable

EXTENSION = {"GSUB": 7, "GPOS": 9}


def types(text):
    return {int(t) for t in text.split(",") if t}


def reduce(font, tag, kept, dropped):
    table = font[tag].table
    for lookup in table.LookupList.Lookup:
        kind = lookup.LookupType
        if kind == EXTENSION[tag] and lookup.SubTable:
            kind = lookup.SubTable[0].ExtensionLookupType
        if kind not in kept:
            dropped[str(kind)] = dropped.get(str(kind), 0) + 1
            lookup.SubTable = []
            lookup.SubTableCount = 0
    return font[tag].compile(font)


def main():
    path = sys.argv[1]
    kept = {"GSUB": types(sys.argv[2]), "GPOS": types(sys.argv[3])}
    repeats = int(sys.argv[4]) if len(sys.argv) > 4 else 5
    font = TTFont(path)
    dropped = {"GSUB": {}, "GPOS": {}}
    data = {tag: reduce(font, tag, kept[tag], dropped[tag]) for tag in ("GSUB", "GPOS")}
    seconds = {tag: [] for tag in data}
    for _ in range(repeats):
        for tag, raw in data.items():
            start = time.perf_counter()
            table = newTable(tag)
            table.decompile(raw, font)
            table.table.ensureDecompiled(recurse=True)
            table.compile(font)
            seconds[tag].append(time.perf_counter() - start)
    print(json.dumps({"glyphs": font.getGlyphOrder(),
                      "GSUB": data["GSUB"].hex(), "GPOS": data["GPOS"].hex(),
                      "seconds": seconds, "dropped": dropped}))


if __name__ == "__main__":
    main()
