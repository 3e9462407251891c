#!/usr/bin/env python3
"""The fontTools side of the run layout tests: reads a JSON request on stdin,
prints a JSON answer.

    {"font": PATH}               an existing font
    {"font": PATH, "fea": TEXT}  the layout base font (tools/make_layout_base_font.py)
                                 with the feature file compiled, written to PATH first

Answer: glyph order, advance widths, units per em, the character map and the
GDEF and GPOS tables as hex ("" when missing).
"""
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "..", "tools"))

from fontTools.ttLib import TTFont  # noqa: E402


def main():
    req = json.load(sys.stdin)
    if "fea" in req:
        import make_layout_base_font
        make_layout_base_font.build(req["fea"]).save(req["font"])
    font = TTFont(req["font"])
    order = font.getGlyphOrder()
    hmtx = font["hmtx"]
    answer = {
        "glyphs": order,
        "advances": [hmtx[name][0] for name in order],
        "upem": font["head"].unitsPerEm,
        "cmap": {str(code): order.index(name) for code, name in font.getBestCmap().items()},
    }
    for tag in ("GDEF", "GPOS"):
        answer[tag] = font.getTableData(tag).hex() if tag in font else ""
    json.dump(answer, sys.stdout)


if __name__ == "__main__":
    main()
