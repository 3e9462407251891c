"""fontTools side of the substitution tests: sub-tables of GSUB lookup types
1 to 4 built with fontTools.otlLib and decoded, JSON in and out.

Modes (the request names the glyph order in "glyphs" and the kind: single,
multiple, alternate or ligature):
  build   {"mapping"}  the sub-table fontTools builds from the mapping, as hex,
          and its format. Mappings: single {glyph: glyph}, multiple and
          alternate {glyph: [glyphs]}, ligature [[component glyphs, ligature]].
  decode  {"subtables": [hex]}  the mapping each sub-table holds, its format
          and, for ligatures, each LigatureSet in stored order."""
import json
import sys

from fontTools.otlLib import builder
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables import otTables
from fontTools.ttLib.tables.otBase import CountReference, OTTableReader, OTTableWriter

CLASSES = {"single": otTables.SingleSubst, "multiple": otTables.MultipleSubst,
           "alternate": otTables.AlternateSubst, "ligature": otTables.LigatureSubst}
TYPES = {"single": 1, "multiple": 2, "alternate": 3, "ligature": 4}


def font_of(req):
    font = TTFont()
    font.setGlyphOrder(req["glyphs"])
    return font


def compile_subtable(st, kind, font):
    w = OTTableWriter(tableTag="GSUB")
    w.localState = {"LookupType": CountReference({"x": TYPES[kind]}, "x")}
    st.compile(w, font)
    return w.getAllData().hex()


def build(req):
    font = font_of(req)
    kind = req["kind"]
    m = req["mapping"]
    if kind == "single":
        st = builder.buildSingleSubstSubtable(m)
    elif kind == "multiple":
        st = builder.buildMultipleSubstSubtable(m)
    elif kind == "alternate":
        st = builder.buildAlternateSubstSubtable(m)
    else:
        st = builder.buildLigatureSubstSubtable({tuple(c): lig for c, lig in m})
    data = compile_subtable(st, kind, font)
    back = decode_one(data, kind, font)
    return {"hex": data, "format": back["format"]}


def decode_one(data, kind, font):
    st = CLASSES[kind]()
    reader = OTTableReader(bytes.fromhex(data), tableTag="GSUB")
    st.decompile(reader, font)
    # fontTools keeps only the mapping of what it read: the format is the first word.
    out = {"format": int(data[:4], 16)}
    if kind == "single":
        out["mapping"] = st.mapping
    elif kind == "multiple":
        out["mapping"] = st.mapping
    elif kind == "alternate":
        out["mapping"] = st.alternates
    else:
        out["mapping"] = [[[first] + lig.Component, lig.LigGlyph]
                          for first, ligs in st.ligatures.items() for lig in ligs]
    return out


def decode(req):
    font = font_of(req)
    return [decode_one(h, req["kind"], font) for h in req["subtables"]]


MODES = {"build": build, "decode": decode}
print(json.dumps(MODES[sys.argv[1]](json.load(sys.stdin))))
