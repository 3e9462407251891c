"""fontTools side of the positioning tests: value records, item variation
stores and PairPos sub-tables, read from JSON on standard input."""
import json
import sys
from types import SimpleNamespace

from fontTools.otlLib import builder
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables import otTables
from fontTools.ttLib.tables.otBase import (CountReference, OTTableReader, OTTableWriter,
                                           ValueRecordFactory)
from fontTools.varLib.varStore import OnlineVarStoreBuilder, VarStoreInstancer

FIELDS = ["XPlacement", "YPlacement", "XAdvance", "YAdvance"]


def value_records(req):
    font = TTFont()
    font.setGlyphOrder([".notdef"])
    out = []
    for fmt, *vals in req:
        rec = builder.buildValue({f: v for f, v in zip(FIELDS, vals) if v})
        w = OTTableWriter()
        ValueRecordFactory(fmt).writeValueRecord(w, font, rec or otTables.ValueRecord())
        out.append(w.getAllData().hex())
    return out


def varstore(req):
    b = OnlineVarStoreBuilder(["wght"])
    b.setSupports([{"wght": tuple(s)} for s in req["supports"]])
    varidx = b.storeDeltas(req["deltas"])
    store = b.finish()
    w = OTTableWriter()
    font = TTFont()
    store.compile(w, font)
    axes = [SimpleNamespace(axisTag="wght")]
    deltas = [VarStoreInstancer(store, axes, {"wght": t})[varidx] for t in req["tuples"]]
    return {"store": w.getAllData().hex(), "outer": varidx >> 16, "inner": varidx & 0xFFFF,
            "deltas": [round(d) for d in deltas]}


def decode(data, font):
    st = otTables.PairPos()
    st.decompile(OTTableReader(bytes.fromhex(data), tableTag="GPOS"), font)
    return st


def compile_subtable(st, font):
    w = OTTableWriter(tableTag="GPOS")
    w.localState = {"LookupType": CountReference({"x": None}, "x")}
    st.compile(w, font)
    return w.getAllData().hex()


def xadv(rec):
    return getattr(rec, "XAdvance", 0) or 0 if rec is not None else 0


def effective(subtables, first_glyphs, second_glyphs):
    """The XAdvance OpenType gives each glyph pair: the first sub-table that
    covers the first glyph answers (format 1 goes on when it has no record)."""
    result = {}
    covered = [{g: i for i, g in reversed(list(enumerate(st.Coverage.glyphs)))}
               for st in subtables]
    # Per format 1 sub-table and PairSet: the first record of each second glyph.
    records = [[{} for _ in st.PairSet] if st.Format == 1 else None for st in subtables]
    for st, sets in zip(subtables, records):
        if sets is None:
            continue
        for ps, found in zip(st.PairSet, sets):
            for r in ps.PairValueRecord:
                found.setdefault(r.SecondGlyph, r)
    for a in first_glyphs:
        for b in second_glyphs:
            for st, cov, sets in zip(subtables, covered, records):
                if a not in cov:
                    continue
                if st.Format == 1:
                    rec = sets[cov[a]].get(b)
                    if rec is None:
                        continue
                    v = xadv(rec.Value1)
                else:
                    c1 = st.ClassDef1.classDefs.get(a, 0)
                    c2 = st.ClassDef2.classDefs.get(b, 0)
                    v = xadv(st.Class1Record[c1].Class2Record[c2].Value1)
                if v:
                    result[a + "/" + b] = v
                break
    return result


def pairpos(req):
    """A second class "class0" stands for every glyph in none of the pairs'
    other second classes."""
    font = TTFont()
    font.setGlyphOrder(req["glyphs"])
    subtables = [decode(h, font) for h in req["subtables"]]
    classed = {g for p in req["pairs"] if p[1] != "class0" for g in p[1]}
    class0 = [g for g in req["glyphs"] if g not in classed]
    req["pairs"] = [[f, class0 if s == "class0" else s, v] for f, s, v in req["pairs"]]
    firsts = sorted({g for p in req["pairs"] for g in p[0]})
    seconds = sorted({g for p in req["pairs"] for g in p[1]} | set(req.get("extra", [])))
    expected = {}
    for f, s, v in req["pairs"]:
        for a in f:
            for b in s:
                expected.setdefault(a + "/" + b, v)
    expected = {k: v for k, v in expected.items() if v}
    gmap = font.getReverseGlyphMap()
    vals = {(tuple(f), tuple(s)): (builder.buildValue({"XAdvance": v}), None)
            for f, s, v in req["pairs"]}
    if req["mode"] == "none":
        ref = None
    elif req["mode"] == "classes":
        ref = builder.buildPairPosClassesSubtable(vals, gmap)
    else:
        ref = builder.buildPairPosGlyphsSubtable({(f[0], s[0]): v for (f, s), v in vals.items()},
                                                 gmap)
    ours = effective(subtables, firsts, seconds)
    if ref is not None:
        ref = decode(compile_subtable(ref, font), font)
    return {"formats": [st.Format for st in subtables],
            "sizes": [len(h) // 2 for h in req["subtables"]],
            "class_counts": [[st.Class1Count, st.Class2Count] if st.Format == 2 else []
                             for st in subtables],
            "equal_reference": ref is not None and ours == effective([ref], firsts, seconds),
            "equal_expected": ours == expected,
            "effective": ours}


MODES = {"valuerecord": value_records, "varstore": varstore, "pairpos": pairpos}
print(json.dumps(MODES[sys.argv[1]](json.load(sys.stdin))))
