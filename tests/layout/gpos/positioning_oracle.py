"""fontTools side of the single adjustment, mark and cursive attachment tests:
sub-tables built with fontTools.otlLib and decoded, JSON in and out.

Every request names the glyph order in "glyphs".
  single_build   {"values": {glyph: [XPlacement, YPlacement, XAdvance, YAdvance]},
                  "devices": {glyph: {size: delta}} (optional, an XAdvance hinting
                  device)}  the SinglePos sub-table fontTools builds, as hex, and its
                  format.
  single_decode  {"subtables": [hex]}  per sub-table its format, ValueFormat and
                 {glyph: [four values, XAdvDevice as [start, end, format] or null]}
                 (a format 1 sub-table gives every covered glyph its one record).
  mark_build     {"kind": "base" | "mark" | "ligature", "marks": {glyph: [class, x, y]},
                  "bases": {glyph: {class: [x, y]}} (for ligatures a list of such
                  per component)}  the MarkBasePos, MarkMarkPos or MarkLigPos
                  sub-table fontTools builds, as hex.
  mark_decode    {"kind", "subtables": [hex]}  per sub-table its ClassCount, the
                 offset of its BaseArray, its marks {glyph: [class, x, y]}, its bases
                 {glyph: [per component [per class [x, y] or null]]} and what it
                 does: {"base component mark": [dx, dy]} for every pair whose
                 anchors are both there.
  cursive_build  {"anchors": {glyph: [[x, y] or null (entry), [x, y] or null (exit)]}}
                 the CursivePos sub-table fontTools builds, as hex.
  cursive_decode {"subtables": [hex]}  per sub-table {glyph: [entry, exit]}."""
import json
import sys

from fontTools.otlLib import builder
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables import otTables
from fontTools.ttLib.tables.otBase import CountReference, OTTableReader, OTTableWriter

FIELDS = ["XPlacement", "YPlacement", "XAdvance", "YAdvance"]


def font_of(req):
    font = TTFont()
    font.setGlyphOrder(req["glyphs"])
    return font


def compile_subtable(st, font, lookup_type):
    w = OTTableWriter(tableTag="GPOS")
    w.localState = {"LookupType": CountReference({"x": lookup_type}, "x")}
    st.compile(w, font)
    return w.getAllData().hex()


def decompile(cls, data, font):
    st = cls()
    st.decompile(OTTableReader(bytes.fromhex(data), tableTag="GPOS"), font)
    return st


def value_of(rec):
    vals = [getattr(rec, f, 0) or 0 for f in FIELDS] if rec is not None else [0, 0, 0, 0]
    dev = getattr(rec, "XAdvDevice", None) if rec is not None else None
    vals.append([dev.StartSize, dev.EndSize, dev.DeltaFormat] if dev is not None else None)
    return vals


def single_build(req):
    font = font_of(req)
    devices = req.get("devices", {})
    values = {}
    for glyph, vals in req["values"].items():
        rec = builder.buildValue({f: v for f, v in zip(FIELDS, vals) if v})
        if glyph in devices:
            rec.XAdvDevice = builder.buildDevice({int(k): v for k, v in devices[glyph].items()})
        values[glyph] = rec
    st = builder.buildSinglePosSubtable(values, font.getReverseGlyphMap())
    data = compile_subtable(st, font, 1)
    return {"hex": data, "format": int(data[:4], 16)}


def single_decode(req):
    font = font_of(req)
    out = []
    for data in req["subtables"]:
        st = decompile(otTables.SinglePos, data, font)
        glyphs = st.Coverage.glyphs
        if st.Format == 1:
            values = {g: value_of(st.Value) for g in glyphs}
        else:
            values = {g: value_of(v) for g, v in zip(glyphs, st.Value)}
        out.append({"format": st.Format, "valueFormat": st.ValueFormat, "values": values})
    return out


MARK_TYPES = {"base": 4, "ligature": 5, "mark": 6}


def anchor_of(xy):
    return builder.buildAnchor(xy[0], xy[1]) if xy is not None else None


def mark_build(req):
    font = font_of(req)
    gmap = font.getReverseGlyphMap()
    marks = {g: (int(v[0]), builder.buildAnchor(v[1], v[2])) for g, v in req["marks"].items()}
    kind = req["kind"]
    if kind == "ligature":
        ligs = {g: [{int(c): anchor_of(a) for c, a in comp.items()} for comp in comps]
                for g, comps in req["bases"].items()}
        st = builder.buildMarkLigPosSubtable(marks, ligs, gmap)
    else:
        bases = {g: {int(c): anchor_of(a) for c, a in anchors.items()}
                 for g, anchors in req["bases"].items()}
        st = builder.buildMarkBasePosSubtable(marks, bases, gmap)
        if kind == "mark":
            mm = otTables.MarkMarkPos()
            mm.Format = 1
            mm.Mark1Coverage = st.MarkCoverage
            mm.Mark2Coverage = st.BaseCoverage
            mm.ClassCount = st.ClassCount
            mm.Mark1Array = st.MarkArray
            mm.Mark2Array = otTables.Mark2Array()
            mm.Mark2Array.Mark2Record = []
            for rec in st.BaseArray.BaseRecord:
                r = otTables.Mark2Record()
                r.Mark2Anchor = rec.BaseAnchor
                mm.Mark2Array.Mark2Record.append(r)
            mm.Mark2Array.Mark2Count = len(mm.Mark2Array.Mark2Record)
            st = mm
    return {"hex": compile_subtable(st, font, MARK_TYPES[kind])}


def xy(a):
    return [a.XCoordinate, a.YCoordinate] if a is not None else None


def mark_decode(req):
    font = font_of(req)
    kind = req["kind"]
    cls = {"base": otTables.MarkBasePos, "mark": otTables.MarkMarkPos,
           "ligature": otTables.MarkLigPos}[kind]
    out = []
    for data in req["subtables"]:
        st = decompile(cls, data, font)
        if kind == "mark":
            mark_cov, base_cov = st.Mark1Coverage.glyphs, st.Mark2Coverage.glyphs
            records = st.Mark1Array.MarkRecord
            bases = [[r.Mark2Anchor] for r in st.Mark2Array.Mark2Record]
        elif kind == "base":
            mark_cov, base_cov = st.MarkCoverage.glyphs, st.BaseCoverage.glyphs
            records = st.MarkArray.MarkRecord
            bases = [[r.BaseAnchor] for r in st.BaseArray.BaseRecord]
        else:
            mark_cov, base_cov = st.MarkCoverage.glyphs, st.LigatureCoverage.glyphs
            records = st.MarkArray.MarkRecord
            bases = [[c.LigatureAnchor for c in att.ComponentRecord]
                     for att in st.LigatureArray.LigatureAttach]
        marks = {g: [r.Class] + (xy(r.MarkAnchor) or [None, None])
                 for g, r in zip(mark_cov, records)}
        base_out = {g: [[xy(a) for a in comp] for comp in comps]
                    for g, comps in zip(base_cov, bases)}
        effective = {}
        for m, (c, mx, my) in marks.items():
            if mx is None:
                continue
            for b, comps in base_out.items():
                for k, comp in enumerate(comps):
                    if comp[c] is not None:
                        effective[f"{b} {k} {m}"] = [comp[c][0] - mx, comp[c][1] - my]
        out.append({"classCount": st.ClassCount, "baseArray": int(data[20:24], 16),
                    "marks": marks, "bases": base_out, "effective": effective})
    return out


def cursive_build(req):
    font = font_of(req)
    attach = {g: (anchor_of(e), anchor_of(x)) for g, (e, x) in req["anchors"].items()}
    st = builder.buildCursivePosSubtable(attach, font.getReverseGlyphMap())
    return {"hex": compile_subtable(st, font, 3)}


def cursive_decode(req):
    font = font_of(req)
    out = []
    for data in req["subtables"]:
        st = decompile(otTables.CursivePos, data, font)
        out.append({g: [xy(r.EntryAnchor), xy(r.ExitAnchor)]
                    for g, r in zip(st.Coverage.glyphs, st.EntryExitRecord)})
    return out


MODES = {"single_build": single_build, "single_decode": single_decode,
         "mark_build": mark_build, "mark_decode": mark_decode,
         "cursive_build": cursive_build, "cursive_decode": cursive_decode}
print(json.dumps(MODES[sys.argv[1]](json.load(sys.stdin))))
