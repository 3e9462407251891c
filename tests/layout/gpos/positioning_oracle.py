"""fontTools side of the single adjustment, mark and cursive attachment tests:
sub-tables built with fontTools.otlLib and decoded, JSON in and out.

Every request names the glyph order in "glyphs".
  single_build   {"values": {glyph: [XPlacement, YPlacement, XAdvance, YAdvance]},
                  "devices": {glyph: {size: delta}} (optional, an XAdvance hinting
                  device)}  the SinglePos sub-table fontTools builds, as hex, and its
                  format.
  single_decode  {"subtables": [hex]}  per sub-table its format, ValueFormat and
                 {glyph: [four values, XAdvDevice as [start, end, format] or null]}
                 (a format 1 sub-table gives every covered glyph its one record)."""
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


MODES = {"single_build": single_build, "single_decode": single_decode}
print(json.dumps(MODES[sys.argv[1]](json.load(sys.stdin))))
