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
  fixture {"path", "glyphs": [[name, code point, advance]], "fea"}  writes a
          TrueType font of empty glyphs whose layout feaLib compiles from "fea"."""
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


def fixture(req):
    from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
    from fontTools.fontBuilder import FontBuilder
    from fontTools.pens.ttGlyphPen import TTGlyphPen

    names = [".notdef"] + [g[0] for g in req["glyphs"]]
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({g[1]: g[0] for g in req["glyphs"]})
    fb.setupGlyf({n: TTGlyphPen(None).glyph() for n in names})
    advances = {g[0]: (g[2], 0) for g in req["glyphs"]}
    advances[".notdef"] = (500, 0)
    fb.setupHorizontalMetrics(advances)
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "PositioningFixture", "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
    addOpenTypeFeaturesFromString(fb.font, req["fea"])
    fb.save(req["path"])
    return {}


MODES = {"lookups": lookups, "fixture": fixture}
print(json.dumps(MODES[sys.argv[1]](json.load(sys.stdin))))
