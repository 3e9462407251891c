#!/usr/bin/env python3
"""The fontTools side of the layout table tests: reads a JSON request on stdin,
prints a JSON answer.

Modes:
  base     {"out", "fea"?, "extra"?, "featvars"?}
           the base font (tools/make_layout_base_font.py), with "extra"
           further glyphs g0.. (characters from U+E000) and the feature file
           compiled; "featvars" adds a wght axis and feature variations
  tables   {"font"}                   glyph order and GSUB, GPOS, GDEF as hex
  splice   {"base", "out", "tables", "names"?}
           a copy of base whose tables (tag: hex, or null to drop) are
           replaced; "names" ([nameID, langID, text]) replace every Windows
           name from 256 up
  pairs    {"a", "b"}                 the pair adjustments of both fonts' GPOS,
           lookup by lookup, decoded and compared
  features {"font", "table"}          script/language/feature -> lookup types
  gdef     {"font"}                   glyph classes, carets (with their deltas at
           every axis end), mark glyph sets
  names    {"font"}                   the Windows names: [langID, nameID, text]
  featureparams {"font"}              feature parameters, name IDs as their texts
  featvars {"font", "table"}          feature variations: conditions, replaced
           feature tags, the alternate features' lookups decoded
"""
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "..", "tools"))

from fontTools.ttLib import TTFont, newTable  # noqa: E402

import make_layout_base_font  # noqa: E402
from gpos_building import as_extension  # noqa: E402


def mode_base(req):
    extra = req.get("extra", 0)
    if extra:
        make_layout_base_font.GLYPH_ORDER.extend("g%d" % i for i in range(extra))
        make_layout_base_font.CODEPOINTS.update({"g%d" % i: 0xE000 + i for i in range(extra)})
    font = make_layout_base_font.build(req.get("fea"))
    if req.get("extension"):
        # Every GPOS lookup moves into extension sub-tables.
        for lookup in font["GPOS"].table.LookupList.Lookup:
            as_extension(lookup)
    if req.get("variable_caret"):
        add_variable_caret(font)
    if req.get("featvars"):
        add_feature_variations(font, req["featvars"])
    font.save(req["out"])
    return {"glyphs": make_layout_base_font.GLYPH_ORDER}


def add_variable_caret(font):
    """A wght axis (100, 400, 900) and a GDEF 1.3 whose caret of f_i sits at
    300 and moves by 40 at wght 1.0."""
    from fontTools.fontBuilder import FontBuilder
    from fontTools.ttLib.tables import otTables as ot
    from fontTools.varLib.varStore import OnlineVarStoreBuilder
    FontBuilder(font=font).setupFvar([("wght", 100, 400, 900, "Weight")], [])
    builder = OnlineVarStoreBuilder(["wght"])
    builder.setSupports([{"wght": (0, 1.0, 1.0)}])
    index = builder.storeDeltas([40])
    gdef = ot.GDEF()
    gdef.Version = 0x00010003
    gdef.GlyphClassDef = gdef.AttachList = gdef.MarkAttachClassDef = None
    gdef.MarkGlyphSetsDef = None
    caret = ot.CaretValue()
    caret.Format = 3
    caret.Coordinate = 300
    caret.DeviceTable = ot.Device()
    caret.DeviceTable.DeltaFormat = 0x8000
    caret.DeviceTable.StartSize = index >> 16
    caret.DeviceTable.EndSize = index & 0xFFFF
    lig = ot.LigGlyph()
    lig.CaretValue = [caret]
    lig.CaretCount = 1
    gdef.LigCaretList = ot.LigCaretList()
    gdef.LigCaretList.Coverage = ot.Coverage()
    gdef.LigCaretList.Coverage.glyphs = ["f_i"]
    gdef.LigCaretList.LigGlyph = [lig]
    gdef.LigCaretList.LigGlyphCount = 1
    gdef.VarStore = builder.finish()
    table = newTable("GDEF")
    table.table = gdef
    font["GDEF"] = table


def add_feature_variations(font, spec):
    """A wght axis (100, 400, 900); fontTools featureVars substitutes glyphs in
    GSUB ("gsub": [[min, max, {glyph: glyph}]]) and lets the kern feature take
    further GPOS lookups ("gpos": [[min, max, [lookup index]]]) where the
    normalised weight lies in [min, max]."""
    from fontTools.fontBuilder import FontBuilder
    from fontTools.varLib import featureVars
    builder = FontBuilder(font=font)
    builder.setupFvar([("wght", 100, 400, 900, "Weight")], [])
    if spec.get("gsub"):
        featureVars.addFeatureVariations(
            font, [([{"wght": (lo, hi)}], subst) for lo, hi, subst in spec["gsub"]])
    if spec.get("gpos"):
        featureVars.addFeatureVariationsRaw(
            font, font["GPOS"].table,
            [({"wght": (lo, hi)}, lookups) for lo, hi, lookups in spec["gpos"]], "kern")


def mode_tables(req):
    font = TTFont(req["font"])
    out = {"glyphs": font.getGlyphOrder()}
    for tag in ("GSUB", "GPOS", "GDEF"):
        out[tag] = font.reader[tag].hex() if tag in font.reader.tables else ""
    return out


def mode_splice(req):
    font = TTFont(req["base"])
    for tag, data in req["tables"].items():
        if data is None:
            if tag in font:
                del font[tag]
            continue
        table = newTable(tag)
        table.decompile(bytes.fromhex(data), font)
        font[tag] = table
    if "names" in req:
        name = font["name"]
        name.names = [n for n in name.names if n.nameID < 256 or n.platformID != 3]
        for name_id, lang_id, text in req["names"]:
            name.setName(text, name_id, 3, 1, lang_id)
    font.save(req["out"])
    return {}


def lookup_subtables(lookup):
    if lookup.LookupType == 9:
        return lookup.SubTable[0].ExtensionLookupType, [s.ExtSubTable for s in lookup.SubTable]
    return lookup.LookupType, list(lookup.SubTable)


def value_key(record):
    if record is None:
        return (0, 0, 0, 0)
    return tuple(getattr(record, f, 0) or 0
                 for f in ("XPlacement", "YPlacement", "XAdvance", "YAdvance"))


def pair_map(subtables):
    """(first, second) -> values by the first sub-table that covers the first
    glyph and matches the second ("*": any second glyph of class 0)."""
    result = {}
    firsts = []
    for st in subtables:
        for g in st.Coverage.glyphs:
            if g not in firsts:
                firsts.append(g)
    for g1 in firsts:
        resolved = set()
        for st in subtables:
            if g1 not in st.Coverage.glyphs:
                continue
            if st.Format == 1:
                ps = st.PairSet[st.Coverage.glyphs.index(g1)]
                for rec in ps.PairValueRecord:
                    if rec.SecondGlyph not in resolved:
                        resolved.add(rec.SecondGlyph)
                        result[(g1, rec.SecondGlyph)] = value_key(rec.Value1) + value_key(rec.Value2)
                continue
            c1 = st.ClassDef1.classDefs.get(g1, 0)
            row = st.Class1Record[c1].Class2Record
            for g2, c2 in st.ClassDef2.classDefs.items():
                if c2 and g2 not in resolved:
                    resolved.add(g2)
                    result[(g1, g2)] = value_key(row[c2].Value1) + value_key(row[c2].Value2)
            result[(g1, "*")] = value_key(row[0].Value1) + value_key(row[0].Value2)
            break
    return {k: v for k, v in result.items() if any(v)}


def pair_lookups(path):
    font = TTFont(path)
    if "GPOS" not in font:
        return []
    result = []
    for lookup in font["GPOS"].table.LookupList.Lookup:
        kind, subtables = lookup_subtables(lookup)
        if kind == 2:
            result.append(pair_map(subtables))
    return result


def mode_pairs(req):
    a = pair_lookups(req["a"])
    b = pair_lookups(req["b"])
    diffs = []
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            keys = sorted(set(x) ^ set(y), key=str)[:5]
            keys += [k for k in x if k in y and x[k] != y[k]][:5]
            diffs.append({"lookup": i, "keys": [str(k) for k in keys]})
    b_font = TTFont(req["b"])
    extensions = sum(1 for lookup in b_font["GPOS"].table.LookupList.Lookup
                     if lookup.LookupType == 9)
    return {"lookups": [len(a), len(b)], "pairs": sum(len(x) for x in a), "diffs": diffs,
            "extensions": extensions}


def mode_lookupflags(req):
    font = TTFont(req["font"])
    return {"flags": [[lookup.LookupFlag, getattr(lookup, "MarkFilteringSet", None)]
                      for lookup in font[req["table"]].table.LookupList.Lookup]}


def mode_features(req):
    font = TTFont(req["font"])
    table = font[req["table"]].table
    lookups = table.LookupList.Lookup
    out = {}
    for rec in table.ScriptList.ScriptRecord:
        systems = [("dflt", rec.Script.DefaultLangSys)] + [
            (r.LangSysTag.strip(), r.LangSys) for r in rec.Script.LangSysRecord]
        for tag, langsys in systems:
            if langsys is None:
                continue
            for index in langsys.FeatureIndex:
                feature = table.FeatureList.FeatureRecord[index]
                key = "%s/%s/%s" % (rec.ScriptTag, tag, feature.FeatureTag)
                out[key] = [lookup_subtables(lookups[i])[0] for i in feature.Feature.LookupListIndex]
    return out


def windows_names(font):
    texts = {}
    for record in font["name"].names:
        if record.platformID == 3:
            texts.setdefault(record.nameID, {})[str(record.langID)] = record.toUnicode()
    return texts


def mode_names(req):
    font = TTFont(req["font"])
    return {"names": [[r.langID, r.nameID, r.toUnicode()] for r in font["name"].names
                      if r.platformID == 3]}


def mode_featureparams(req):
    """Per table and feature the parameters, every name ID replaced by its texts."""
    font = TTFont(req["font"])
    texts = windows_names(font)
    out = {}
    for tag in ("GSUB", "GPOS"):
        if tag not in font:
            continue
        for rec in font[tag].table.FeatureList.FeatureRecord:
            params = rec.Feature.FeatureParams
            if params is None:
                continue
            fields = {}
            for key, value in sorted(vars(params).items()):
                if not isinstance(value, (int, float, list)):
                    continue
                if key.endswith("NameID") and key != "FirstParamUILabelNameID":
                    value = texts.get(value) if value else None
                fields[key] = value
            if "FirstParamUILabelNameID" in fields:
                first = fields.pop("FirstParamUILabelNameID")
                fields["ParamLabels"] = [texts.get(first + k)
                                         for k in range(fields["NumNamedParameters"])]
            out["%s/%s" % (tag, rec.FeatureTag)] = fields
    return out


def lookup_key(lookup, is_gpos):
    """The decoded content of a lookup, comparable between fonts."""
    kind, subtables = lookup_subtables(lookup)
    if is_gpos and kind == 2:
        return ["pairs", sorted("%s %s %s" % (a, b, v) for (a, b), v in pair_map(subtables).items())]
    if not is_gpos and kind == 1:
        return ["single", sorted(m for st in subtables for m in st.mapping.items())]
    return ["type", kind]


def mode_featvars(req):
    font = TTFont(req["font"])
    table = font[req["table"]].table
    variations = getattr(table, "FeatureVariations", None)
    if variations is None:
        return {"records": None}
    is_gpos = req["table"] == "GPOS"
    lookups = table.LookupList.Lookup
    records = []
    for record in variations.FeatureVariationRecord:
        conditions = [[c.AxisIndex, c.FilterRangeMinValue, c.FilterRangeMaxValue]
                      for c in record.ConditionSet.ConditionTable]
        substitutions = []
        for subst in record.FeatureTableSubstitution.SubstitutionRecord:
            tag = table.FeatureList.FeatureRecord[subst.FeatureIndex].FeatureTag
            content = [lookup_key(lookups[i], is_gpos) for i in subst.Feature.LookupListIndex]
            substitutions.append([tag, content])
        records.append({"conditions": conditions, "substitutions": substitutions})
    return {"version": table.Version, "records": records}


def mode_gdef(req):
    font = TTFont(req["font"])
    if "GDEF" not in font:
        return {}
    table = font["GDEF"].table
    out = {"version": table.Version}
    if table.GlyphClassDef:
        out["classes"] = {g: c for g, c in sorted(table.GlyphClassDef.classDefs.items()) if c}
    if table.LigCaretList:
        carets = {}
        deltas = {}
        instancer = None
        if getattr(table, "VarStore", None) is not None:
            from fontTools.varLib.varStore import VarStoreInstancer
            axes = [a.axisTag for a in font["fvar"].axes]
            instancer = {end: VarStoreInstancer(table.VarStore, font["fvar"].axes,
                                                {tag: end for tag in axes})
                         for end in (-1.0, 1.0)}
        for g, lig in zip(table.LigCaretList.Coverage.glyphs, table.LigCaretList.LigGlyph):
            carets[g] = [c.Coordinate for c in lig.CaretValue if c.Format in (1, 3)]
            for c in lig.CaretValue:
                if c.Format == 3 and instancer and c.DeviceTable.DeltaFormat == 0x8000:
                    index = (c.DeviceTable.StartSize << 16) + c.DeviceTable.EndSize
                    deltas.setdefault(g, []).append(
                        {str(end): inst[index] for end, inst in instancer.items()})
        if carets:
            out["carets"] = carets
        if deltas:
            out["caretDeltas"] = deltas
    if getattr(table, "MarkGlyphSetsDef", None):
        out["markSets"] = [sorted(c.glyphs) for c in table.MarkGlyphSetsDef.Coverage]
    return out


def main():
    req = json.load(sys.stdin)
    print(json.dumps(globals()["mode_" + sys.argv[1]](req)))


if __name__ == "__main__":
    main()
