"""fontTools side of the imported positioning tests. Reads a JSON request on
standard input, prints a JSON answer.

  lookups {"font", "types"}  for the GPOS lookups of the given types
          (extension sub-tables unwrapped): how many lookups of each type the
          table holds, and per feature tag the content of those lookups in
          feature order. A lookup's content is what it does by glyph id, the
          first sub-table that covers a glyph (or glyph pair) answering:
            1  glyph > four values
            3  glyph > entry x y, exit x y (or -)
            4, 6  base mark > the offset that puts the mark's anchor on the base's
            5  ligature component mark > the same for each component
          Contents are compared by digest; "sizes" gives their entry counts.
  fixture {"path", "glyphs": [[name, code point or -1, advance]], "fea", "kern2"}
          writes a TrueType font of empty glyphs whose layout feaLib compiles
          from "fea" (may be empty); "kern2", when given, adds a kern table
          of one class-kerning subtable (format 2): {"left": {name: row},
          "right": {name: column}, "values": [[row 0's values], ...]};
          "gpos", when given, is the GPOS table written byte by byte from
          its description (raw_gpos.py) in place of the compiled one."""
import hashlib
import json
import sys

from fontTools.ttLib import TTFont

FIELDS = ["XPlacement", "YPlacement", "XAdvance", "YAdvance"]


def unwrap(lookup):
    kind = lookup.LookupType
    subtables = list(lookup.SubTable)
    if kind == 9:
        kind = subtables[0].ExtensionLookupType
        subtables = [st.ExtSubTable for st in subtables]
    return kind, subtables



def anchor(a):
    return None if a is None else (a.XCoordinate, a.YCoordinate)


def single(subtables, ids):
    out = {}
    for st in subtables:
        glyphs = st.Coverage.glyphs
        values = [st.Value] * len(glyphs) if st.Format == 1 else st.Value
        for g, v in zip(glyphs, values):
            out.setdefault(ids[g], " ".join(str(getattr(v, f, 0) or 0) for f in FIELDS))
    return [f"{g} > {v}" for g, v in out.items()]


def cursive(subtables, ids):
    out = {}
    for st in subtables:
        for g, rec in zip(st.Coverage.glyphs, st.EntryExitRecord):
            e, x = anchor(rec.EntryAnchor), anchor(rec.ExitAnchor)
            out.setdefault(ids[g], f"{e or '-'} {x or '-'}")
    return [f"{g} > {v}" for g, v in out.items()]


def marks(kind, subtables, ids):
    out = {}
    for st in subtables:
        if kind == 6:
            mark_cov, base_cov = st.Mark1Coverage.glyphs, st.Mark2Coverage.glyphs
            mark_array, bases = st.Mark1Array, [r.Mark2Anchor for r in st.Mark2Array.Mark2Record]
        elif kind == 4:
            mark_cov, base_cov = st.MarkCoverage.glyphs, st.BaseCoverage.glyphs
            mark_array, bases = st.MarkArray, [r.BaseAnchor for r in st.BaseArray.BaseRecord]
        else:
            mark_cov, base_cov = st.MarkCoverage.glyphs, st.LigatureCoverage.glyphs
            mark_array = st.MarkArray
            bases = [[c.LigatureAnchor for c in att.ComponentRecord]
                     for att in st.LigatureArray.LigatureAttach]
        for m, rec in zip(mark_cov, mark_array.MarkRecord):
            ma = anchor(rec.MarkAnchor)
            if ma is None:
                continue
            for b, anchors in zip(base_cov, bases):
                components = anchors if kind == 5 else [anchors]
                for c, comp in enumerate(components):
                    ba = anchor(comp[rec.Class]) if rec.Class < len(comp) else None
                    key = (ids[b], c, ids[m])
                    if key in out or ba is None:
                        continue
                    out[key] = f"{ba[0] - ma[0]} {ba[1] - ma[1]}"
    return [f"{b} {c} {m} > {v}" for (b, c, m), v in out.items()]


def content(kind, subtables, ids):
    if kind == 1:
        entries = single(subtables, ids)
    elif kind == 3:
        entries = cursive(subtables, ids)
    else:
        entries = marks(kind, subtables, ids)
    entries.sort()
    digest = hashlib.sha1("\n".join(entries).encode()).hexdigest()
    return [kind, digest, len(entries)]


def lookups(req):
    font = TTFont(req["font"])
    if "GPOS" not in font:
        return {"features": [], "kinds": {}}
    types = set(req["types"])
    table = font["GPOS"].table
    ids = font.getReverseGlyphMap()
    kinds = {}
    keys = []
    for lookup in table.LookupList.Lookup:
        kind, subtables = unwrap(lookup)
        if kind in types:
            kinds[str(kind)] = kinds.get(str(kind), 0) + 1
            keys.append(content(kind, subtables, ids))
        else:
            keys.append(None)
    features = set()
    for record in table.FeatureList.FeatureRecord:
        used = [keys[i] for i in record.Feature.LookupListIndex if keys[i] is not None]
        if used:
            features.add(json.dumps([record.FeatureTag, used]))
    return {"features": [json.loads(f) for f in sorted(features)], "kinds": kinds}


def kern_format2(font, spec):
    """A kern table (version 0) of one format 2 subtable: left class values
    are byte offsets of their rows from the subtable's start, right class
    values byte offsets within a row."""
    import struct
    from fontTools.ttLib import newTable
    from fontTools.ttLib.tables._k_e_r_n import KernTable_format_unkown

    ids = font.getReverseGlyphMap()
    values = spec["values"]
    row_width = 2 * len(values[0])
    header = 6 + 8

    def class_table(classes, scale, base):
        glyphs = sorted(ids[name] for name in classes)
        first, last = glyphs[0], glyphs[-1]
        by_id = {ids[name]: value for name, value in classes.items()}
        entries = [base + by_id[g] * scale if g in by_id else 0 for g in range(first, last + 1)]
        return struct.pack(">HH", first, len(entries)) + struct.pack(">%dH" % len(entries), *entries)

    right = class_table(spec["right"], 2, 0)
    left_offset = header
    right_offset = left_offset + len(class_table(spec["left"], row_width, 0))
    array_offset = right_offset + len(right)
    left = class_table(spec["left"], row_width, array_offset)
    array = b"".join(struct.pack(">%dh" % len(row), *row) for row in values)
    body = struct.pack(">HHHH", row_width, left_offset, right_offset, array_offset)
    body += left + right + array
    data = struct.pack(">HHH", 0, 6 + len(body), 0x0201) + body
    subtable = KernTable_format_unkown(2)
    subtable.data = data
    table = newTable("kern")
    table.version = 0
    table.kernTables = [subtable]
    font["kern"] = table


def fixture(req):
    from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
    from fontTools.fontBuilder import FontBuilder
    from fontTools.pens.ttGlyphPen import TTGlyphPen

    names = [".notdef"] + [g[0] for g in req["glyphs"]]
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({g[1]: g[0] for g in req["glyphs"] if g[1] >= 0})
    fb.setupGlyf({n: TTGlyphPen(None).glyph() for n in names})
    advances = {g[0]: (g[2], 0) for g in req["glyphs"]}
    advances[".notdef"] = (500, 0)
    fb.setupHorizontalMetrics(advances)
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "PositioningFixture", "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
    if req["fea"]:
        addOpenTypeFeaturesFromString(fb.font, req["fea"])
    if "kern2" in req:
        kern_format2(fb.font, req["kern2"])
    if "gpos" in req:
        import raw_gpos
        from fontTools.ttLib.tables.DefaultTable import DefaultTable

        table = DefaultTable("GPOS")
        table.data = raw_gpos.build(req["gpos"], fb.font.getGlyphID)
        fb.font["GPOS"] = table
    fb.save(req["path"])
    return {}


MODES = {"lookups": lookups, "fixture": fixture}
print(json.dumps(MODES[sys.argv[1]](json.load(sys.stdin))))
