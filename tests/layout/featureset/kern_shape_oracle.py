"""hb-shape side of the kerning tests: builds a font whose kern feature holds
the given pairs (the first pair naming a glyph pair wins) and shapes texts.

Input (JSON on standard input): glyphs [[name, code point, is mark]], pairs
[[first glyphs, second glyphs, first XAdvance, second XPlacement]], flags
(IgnoreMarks when true) and texts. Output: per text the list of
[glyph name, XAdvance - advance, XPlacement] that hb-shape reports."""
import json
import os
import subprocess
import sys
import tempfile

from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

ADVANCE = 500

req = json.load(sys.stdin)
names = [".notdef"] + [g[0] for g in req["glyphs"]]
marks = [g[0] for g in req["glyphs"] if g[2]]
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder(names)
fb.setupCharacterMap({g[1]: g[0] for g in req["glyphs"]})
fb.setupGlyf({n: TTGlyphPen(None).glyph() for n in names})
advances = {n: (0 if n in marks else ADVANCE, 0) for n in names}
fb.setupHorizontalMetrics(advances)
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({"familyName": "KernOracle", "styleName": "Regular"})
fb.setupOS2()
fb.setupPost()

# Without any second value the sub-table has no second value format, so a pair
# does not consume its second glyph.
second_values = any(p[3] for p in req["pairs"])
seen = set()
rules = []
for firsts, seconds, first, second in req["pairs"]:
    for a in firsts:
        for b in seconds:
            if (a, b) in seen:
                continue
            seen.add((a, b))
            if second_values:
                rules.append(f"pos {a} <0 0 {first} 0> {b} <{second} 0 0 0>;")
            else:
                rules.append(f"pos {a} {b} {first};")
# A pair of a class of several glyphs makes the sub-table a class table,
# which answers for every pair of a glyph it covers: the glyph pairs the
# pairs leave out are there with no value (and, with second values, take the
# second glyph along as every pair does).
if any(len(p[0]) > 1 or len(p[1]) > 1 for p in req["pairs"]):
    for a in sorted({a for p in req["pairs"] for a in p[0]}):
        for b in names[1:]:
            if (a, b) in seen:
                continue
            seen.add((a, b))
            rules.append(f"pos {a} <0 0 0 0> {b} <0 0 0 0>;" if second_values
                         else f"pos {a} {b} 0;")
bases = [n for n in names[1:] if n not in marks]
fea = f"""table GDEF {{ GlyphClassDef [{' '.join(bases)}], , [{' '.join(marks)}], ; }} GDEF;
languagesystem DFLT dflt;
languagesystem latn dflt;
feature kern {{
  {'lookupflag IgnoreMarks;' if req['flags'] else ''}
  {' '.join(rules)}
}} kern;
"""
addOpenTypeFeaturesFromString(fb.font, fea)
with tempfile.TemporaryDirectory() as tmp:
    path = os.path.join(tmp, "kern.ttf")
    fb.save(path)
    out = []
    for text in req["texts"]:
        shaped = subprocess.run(["hb-shape", "--output-format=json", "--no-clusters", path, text],
                                check=True, capture_output=True, text=True).stdout
        out.append([[g["g"], g["ax"] - advances[g["g"]][0], g["dx"]] for g in json.loads(shaped)])
json.dump(out, sys.stdout)
