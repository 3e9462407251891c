#!/usr/bin/env python3
"""The fontTools and hb-shape side of the tests of kerning against class 0:
reads a JSON request on stdin, prints a JSON answer.

Modes:
  font   {"out"}   the layout base font (tools/make_layout_base_font.py) whose
                   kern feature is one class table (PairPos format 2) that also
                   kerns two first classes against class 0 of its second glyphs
                   (every glyph in none of its second classes), written to out.
                   Answer: glyph order, advance widths, units per em, the
                   character map and GPOS as hex.
  splice {"base", "out", "gpos"}  a copy of base with GPOS replaced (hex).
                   Answer: the PairPos formats of each lookup.
  shape  {"font", "texts"}  per text what hb-shape does with kern alone:
                   per glyph [name, XAdvance change, XOffset].
"""
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "..", "tools"))

from fontTools.ttLib import TTFont, newTable  # noqa: E402

import make_layout_base_font  # noqa: E402

FEA = """languagesystem DFLT dflt;
languagesystem latn dflt;
@First_A = [A Agrave Aacute];
@First_T = [T Y];
@Second_V = [V W];
@Second_o = [o e a];
feature kern {
  pos @First_A @Second_V -50;
  pos @First_A @Second_o -10;
  pos @First_T @Second_o -70;
  pos V @Second_o -40;
} kern;
"""

# XAdvance of the first glyph of each first class against class 0.
CLASS0 = {"A": -20, "T": 15}


def mode_font(req):
    font = make_layout_base_font.build(FEA)
    (st,) = font["GPOS"].table.LookupList.Lookup[0].SubTable
    assert st.Format == 2
    for glyph, value in CLASS0.items():
        st.Class1Record[st.ClassDef1.classDefs.get(glyph, 0)].Class2Record[0].Value1.XAdvance = value
    font.save(req["out"])
    font = TTFont(req["out"])
    order = font.getGlyphOrder()
    return {"glyphs": order,
            "advances": [font["hmtx"][name][0] for name in order],
            "upem": font["head"].unitsPerEm,
            "cmap": {str(code): order.index(name) for code, name in font.getBestCmap().items()},
            "gpos": font.getTableData("GPOS").hex()}


def mode_splice(req):
    font = TTFont(req["base"])
    table = newTable("GPOS")
    table.decompile(bytes.fromhex(req["gpos"]), font)
    font["GPOS"] = table
    font.save(req["out"])
    lookups = TTFont(req["out"])["GPOS"].table.LookupList.Lookup
    return {"formats": [[st.Format for st in lookup.SubTable] for lookup in lookups]}


def mode_shape(req):
    font = TTFont(req["font"])
    hmtx = font["hmtx"]
    out = []
    for text in req["texts"]:
        shaped = subprocess.run(
            ["hb-shape", "--output-format=json", "--no-clusters",
             "--features=-liga,-clig,-calt,-rlig,-ccmp,-locl,-mark,-mkmk,-curs",
             req["font"], text], check=True, capture_output=True, text=True).stdout
        out.append([[g["g"], g["ax"] - hmtx[g["g"]][0], g["dx"]] for g in json.loads(shaped)])
    return out


MODES = {"font": mode_font, "splice": mode_splice, "shape": mode_shape}
print(json.dumps(MODES[sys.argv[1]](json.load(sys.stdin))))
