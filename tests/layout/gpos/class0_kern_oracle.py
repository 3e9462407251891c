#!/usr/bin/env python3
"""The fontTools and hb-shape side of the tests of kerning against class 0:
reads a JSON request on stdin, prints a JSON answer.

Modes:
  font   {"out", "texts"?}   the layout base font (tools/make_layout_base_font.py) whose
                   kern feature is one class table (PairPos format 2) that also
                   kerns two first classes against class 0 of its second glyphs
                   (every glyph in none of its second classes), written to out.
                   Answer: glyph order, advance widths, units per em, the
                   character map, GPOS as hex and, given texts, "shaped" as
                   shape answers for the font.
  tables {"out", "lookups", "extension"?, "texts"?}  the layout base font whose kern
                   feature is the given pair lookups, each a list of PairPos
                   sub-tables made field by field (see build_subtable), as
                   Extension lookups when "extension" is true, written to out.
                   Answer: as for font.
  splice {"base", "out", "gpos", "texts"?}  a copy of base with GPOS replaced
                   (hex). Answer: the PairPos formats of each lookup, "records"
                   the number of records of each of its sub-tables (pair value
                   records, or class cells) and, given texts, "shaped" as shape
                   answers for the copy.
  shape  {"font", "texts"}  per text what hb-shape does with kern alone:
                   per glyph [name, XAdvance change, XOffset].
"""
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "..", "tools"))

from fontTools.ttLib import TTFont, newTable  # noqa: E402
from fontTools.ttLib.tables import otBase, otTables  # noqa: E402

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


def answer(font, req):
    font.save(req["out"])
    font = TTFont(req["out"])
    order = font.getGlyphOrder()
    result = {"glyphs": order,
              "advances": [font["hmtx"][name][0] for name in order],
              "upem": font["head"].unitsPerEm,
              "cmap": {str(code): order.index(name) for code, name in font.getBestCmap().items()},
              "gpos": font.getTableData("GPOS").hex()}
    if "texts" in req:
        result["shaped"] = shape(req["out"], req["texts"])
    return result


def mode_font(req):
    font = make_layout_base_font.build(FEA)
    (st,) = font["GPOS"].table.LookupList.Lookup[0].SubTable
    assert st.Format == 2
    for glyph, value in CLASS0.items():
        st.Class1Record[st.ClassDef1.classDefs.get(glyph, 0)].Class2Record[0].Value1.XAdvance = value
    return answer(font, req)


def value(fmt, fields):
    """A value record of format fmt; fields: {"XAdvance": -20, ...}."""
    record = otBase.ValueRecord(fmt)
    for name, number in (fields or {}).items():
        setattr(record, name, number)
    return record


def class_def(classes):
    table = otTables.ClassDef()
    table.classDefs = dict(classes)
    return table


def build_subtable(desc, shared, gid):
    """desc: {"format": 1, "vf1", "vf2", "sets": {first: [[second, v1, v2], ...]}}
    or {"format": 2, "vf1", "vf2", "coverage": [glyphs], "classDef1": {glyph: class}
    or the name of a shared ClassDef, "classDef2": {...}, "records": [[[v1, v2], ...]]}
    (one row per first class, one cell per second class; values as for value())."""
    st = otTables.PairPos()
    st.Format = desc["format"]
    st.ValueFormat1 = desc["vf1"]
    st.ValueFormat2 = desc["vf2"]
    st.Coverage = otTables.Coverage()
    if st.Format == 1:
        st.Coverage.glyphs = sorted(desc["sets"], key=gid)
        st.PairSet = []
        for first in st.Coverage.glyphs:
            pair_set = otTables.PairSet()
            pair_set.PairValueRecord = []
            for second, v1, v2 in desc["sets"][first]:
                record = otTables.PairValueRecord()
                record.SecondGlyph = second
                record.Value1 = value(st.ValueFormat1, v1)
                record.Value2 = value(st.ValueFormat2, v2)
                pair_set.PairValueRecord.append(record)
            pair_set.PairValueCount = len(pair_set.PairValueRecord)
            st.PairSet.append(pair_set)
        st.PairSetCount = len(st.PairSet)
        return st
    st.Coverage.glyphs = sorted(desc["coverage"], key=gid)

    def shared_class_def(key):
        spec = desc[key]
        if isinstance(spec, str):
            return shared[spec]
        return class_def(spec)
    st.ClassDef1 = shared_class_def("classDef1")
    st.ClassDef2 = shared_class_def("classDef2")
    st.Class1Count = len(desc["records"])
    st.Class2Count = len(desc["records"][0])
    st.Class1Record = []
    for row in desc["records"]:
        record1 = otTables.Class1Record()
        record1.Class2Record = []
        for v1, v2 in row:
            record2 = otTables.Class2Record()
            record2.Value1 = value(st.ValueFormat1, v1)
            record2.Value2 = value(st.ValueFormat2, v2)
            record1.Class2Record.append(record2)
        st.Class1Record.append(record1)
    return st


def mode_tables(req):
    font = make_layout_base_font.build()
    shared = {name: class_def(classes) for name, classes in req.get("shared", {}).items()}
    lookups = []
    for subtables in req["lookups"]:
        lookup = otTables.Lookup()
        lookup.LookupType = 2
        lookup.LookupFlag = 0
        lookup.SubTable = [build_subtable(desc, shared, font.getGlyphID) for desc in subtables]
        lookup.SubTableCount = len(lookup.SubTable)
        if req.get("extension"):
            wrapped = []
            for st in lookup.SubTable:
                ext = otTables.ExtensionPos()
                ext.Format = 1
                ext.ExtensionLookupType = 2
                ext.ExtSubTable = st
                wrapped.append(ext)
            lookup.LookupType = 9
            lookup.SubTable = wrapped
        lookups.append(lookup)
    table = otTables.GPOS()
    table.Version = 0x00010000
    table.LookupList = otTables.LookupList()
    table.LookupList.Lookup = lookups
    table.LookupList.LookupCount = len(lookups)
    feature = otTables.FeatureRecord()
    feature.FeatureTag = "kern"
    feature.Feature = otTables.Feature()
    feature.Feature.FeatureParams = None
    feature.Feature.LookupListIndex = list(range(len(lookups)))
    feature.Feature.LookupCount = len(lookups)
    table.FeatureList = otTables.FeatureList()
    table.FeatureList.FeatureRecord = [feature]
    table.FeatureList.FeatureCount = 1
    table.ScriptList = otTables.ScriptList()
    table.ScriptList.ScriptRecord = []
    for tag in ("DFLT", "latn"):
        record = otTables.ScriptRecord()
        record.ScriptTag = tag
        record.Script = otTables.Script()
        record.Script.DefaultLangSys = otTables.DefaultLangSys()
        record.Script.DefaultLangSys.LookupOrder = None
        record.Script.DefaultLangSys.ReqFeatureIndex = 0xFFFF
        record.Script.DefaultLangSys.FeatureIndex = [0]
        record.Script.DefaultLangSys.FeatureCount = 1
        record.Script.LangSysRecord = []
        record.Script.LangSysCount = 0
        table.ScriptList.ScriptRecord.append(record)
    table.ScriptList.ScriptCount = 2
    font["GPOS"] = newTable("GPOS")
    font["GPOS"].table = table
    return answer(font, req)


def mode_splice(req):
    font = TTFont(req["base"])
    table = newTable("GPOS")
    table.decompile(bytes.fromhex(req["gpos"]), font)
    font["GPOS"] = table
    font.save(req["out"])
    lookups = TTFont(req["out"])["GPOS"].table.LookupList.Lookup

    def records(st):
        if st.Format == 1:
            return sum(len(pair_set.PairValueRecord) for pair_set in st.PairSet)
        return st.Class1Count * st.Class2Count

    result = {"formats": [[st.Format for st in lookup.SubTable] for lookup in lookups],
              "records": [[records(st) for st in lookup.SubTable] for lookup in lookups]}
    if "texts" in req:
        result["shaped"] = shape(req["out"], req["texts"])
    return result


def mode_shape(req):
    return shape(req["font"], req["texts"])


def shape(path, texts_to_shape):
    font = TTFont(path)
    hmtx = font["hmtx"]
    # One hb-shape for all texts: a line of the text file each, a line of JSON each.
    with tempfile.NamedTemporaryFile("w", suffix=".txt", encoding="utf-8") as texts:
        texts.write("".join(text + "\n" for text in texts_to_shape))
        texts.flush()
        shaped = subprocess.run(
            ["hb-shape", "--output-format=json", "--no-clusters",
             "--features=-liga,-clig,-calt,-rlig,-ccmp,-locl,-mark,-mkmk,-curs",
             "--text-file=" + texts.name, path],
            check=True, capture_output=True, text=True).stdout
    lines = [line for line in shaped.splitlines() if line.strip()]
    assert len(lines) == len(texts_to_shape)
    return [[[g["g"], g["ax"] - hmtx[g["g"]][0], g["dx"]] for g in json.loads(line)]
            for line in lines]


MODES = {"font": mode_font, "tables": mode_tables, "splice": mode_splice, "shape": mode_shape}
print(json.dumps(MODES[sys.argv[1]](json.load(sys.stdin))))
