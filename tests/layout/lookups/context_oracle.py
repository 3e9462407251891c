"""fontTools side of the context sub-table tests, JSON in and out.

Every request names the glyph order ("glyphs") and the table ("GSUB" or
"GPOS").

  build   {"subtable"}  compiles a sub-table described as an otTables tree:
          {"class": name, field: value, ...}; a field whose name ends in
          "Coverage" takes a list of glyph names (or a list of such lists), one
          ending in "ClassDef" a {glyph: class} map, lists of trees map
          element-wise. Counts are left to fontTools. Answers {"hex"}.
  decode  {"hex", "type"}  the rules of a sub-table of that lookup type at
          glyph level: per rule the glyphs each backtrack, input and lookahead
          position accepts (class 0 spelled out over the glyph order, the first
          input limited by the coverage) and its nested lookup records, sorted.
          GSUB type 8: coverage, substitutes, backtrack and lookahead coverages."""
import json
import sys

from fontTools.ttLib import TTFont
from fontTools.ttLib.tables import otTables
from fontTools.ttLib.tables.otBase import CountReference, OTTableReader, OTTableWriter

CLASSES = {("GSUB", 5): "ContextSubst", ("GSUB", 6): "ChainContextSubst",
           ("GPOS", 7): "ContextPos", ("GPOS", 8): "ChainContextPos"}


def font_of(req):
    font = TTFont()
    font.setGlyphOrder(req["glyphs"])
    return font


def coverage(names):
    cov = otTables.Coverage()
    cov.glyphs = list(names)
    return cov


def classdef(mapping):
    cd = otTables.ClassDef()
    cd.classDefs = dict(mapping)
    return cd


def make(value, name=""):
    if isinstance(value, dict) and "class" in value:
        obj = getattr(otTables, value["class"])()
        for key, field in value.items():
            if key != "class":
                setattr(obj, key, make(field, key))
        return obj
    if name.endswith("Coverage"):
        if value and isinstance(value[0], list):
            return [coverage(v) for v in value]
        return coverage(value)
    if name.endswith("ClassDef"):
        return classdef(value)
    if isinstance(value, list):
        return [make(v, name) for v in value]
    return value


def mode_build(req):
    font = font_of(req)
    st = make(req["subtable"])
    kind = {"ContextSubst": 5, "ChainContextSubst": 6, "ContextPos": 7, "ChainContextPos": 8}
    w = OTTableWriter(tableTag=req["table"])
    w.localState = {"LookupType": CountReference({"x": kind[req["subtable"]["class"]]}, "x")}
    st.compile(w, font)
    return {"hex": w.getAllData().hex()}


def records(rule):
    for name in ("SubstLookupRecord", "PosLookupRecord"):
        recs = getattr(rule, name, None)
        if recs is not None:
            return [[r.SequenceIndex, r.LookupListIndex] for r in recs]
    return []


def field(obj, *names):
    for name in names:
        if hasattr(obj, name):
            return getattr(obj, name)
    return None


def mode_decode(req):
    font = font_of(req)
    order = req["glyphs"]
    if req["type"] == 8 and req["table"] == "GSUB":
        st = otTables.ReverseChainSingleSubst()
        st.decompile(OTTableReader(bytes.fromhex(req["hex"]), tableTag="GSUB"), font)
        return {"format": st.Format, "coverage": st.Coverage.glyphs, "substitutes": st.Substitute,
                "b": [c.glyphs for c in st.BacktrackCoverage],
                "l": [c.glyphs for c in st.LookAheadCoverage]}
    st = getattr(otTables, CLASSES[(req["table"], req["type"])])()
    st.decompile(OTTableReader(bytes.fromhex(req["hex"]), tableTag=req["table"]), font)
    chained = req["type"] in (6, 8)
    rules = []

    def add(backtrack, inputs, lookahead, recs):
        rules.append({"b": [sorted(p) for p in backtrack], "i": [sorted(p) for p in inputs],
                      "l": [sorted(p) for p in lookahead], "r": recs})

    if st.Format == 1:
        sets = field(st, "ChainSubRuleSet", "ChainPosRuleSet", "SubRuleSet", "PosRuleSet") or []
        for first, rs in zip(st.Coverage.glyphs, sets):
            if rs is None:
                continue
            for rule in field(rs, "ChainSubRule", "ChainPosRule", "SubRule", "PosRule"):
                back = [[g] for g in rule.Backtrack] if chained else []
                ahead = [[g] for g in rule.LookAhead] if chained else []
                add(back, [[first]] + [[g] for g in rule.Input], ahead, records(rule))
    elif st.Format == 2:
        def members(cd, value):
            mapping = cd.classDefs if cd is not None else {}
            return [g for g in order if mapping.get(g, 0) == value]

        input_cd = st.InputClassDef if chained else st.ClassDef
        sets = field(st, "ChainSubClassSet", "ChainPosClassSet", "SubClassSet", "PosClassSet")
        covered = set(st.Coverage.glyphs)
        for value, cs in enumerate(sets or []):
            if cs is None:
                continue
            first = [g for g in members(input_cd, value) if g in covered]
            for rule in field(cs, "ChainSubClassRule", "ChainPosClassRule", "SubClassRule",
                              "PosClassRule"):
                if chained:
                    back = [members(st.BacktrackClassDef, v) for v in rule.Backtrack]
                    ahead = [members(st.LookAheadClassDef, v) for v in rule.LookAhead]
                    rest = [members(input_cd, v) for v in rule.Input]
                else:
                    back, ahead = [], []
                    rest = [members(input_cd, v) for v in rule.Class]
                add(back, [first] + rest, ahead, records(rule))
    else:
        if chained:
            add([c.glyphs for c in st.BacktrackCoverage], [c.glyphs for c in st.InputCoverage],
                [c.glyphs for c in st.LookAheadCoverage], records(st))
        else:
            add([], [c.glyphs for c in st.Coverage], [], records(st))
    rules.sort(key=lambda r: json.dumps(r, sort_keys=True))
    return {"format": st.Format, "rules": rules}


def main():
    mode = sys.argv[1]
    req = json.load(sys.stdin)
    print(json.dumps(globals()["mode_" + mode](req)))


if __name__ == "__main__":
    main()
