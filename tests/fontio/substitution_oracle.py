"""fontTools side of the imported substitution tests. Reads a JSON request on
standard input, prints a JSON answer.

  lookups {"font"}  the GSUB features as [tag, [lookup content by glyph id]] for the
          lookups of types 1 to 4 (extension sub-tables unwrapped), each pair
          once and sorted, features without such lookups left out; and how
          many lookups of each of those types the table holds."""
import json
import sys

from fontTools.ttLib import TTFont


def unwrap(lookup):
    kind = lookup.LookupType
    subtables = list(lookup.SubTable)
    if kind == 7:
        kind = subtables[0].ExtensionLookupType
        subtables = [st.ExtSubTable for st in subtables]
    return kind, subtables


def content(kind, subtables, ids):
    """What the lookup does, by glyph ids: the first sub-table covering a glyph answers."""
    seen = set()
    entries = []
    for st in subtables:
        if kind == 1:
            items = [([a], [b]) for a, b in st.mapping.items()]
        elif kind == 2:
            items = [([a], b) for a, b in st.mapping.items()]
        elif kind == 3:
            items = [([a], b) for a, b in st.alternates.items()]
        else:
            items = [([first] + lig.Component, [lig.LigGlyph])
                     for first, ligs in st.ligatures.items() for lig in ligs]
        items = [(" ".join(str(ids[g]) for g in key), [str(ids[g]) for g in out])
                 for key, out in items]
        for key, out in items:
            if key in seen:
                continue
            seen.add(key)
            entries.append(key + " > " + " ".join(out))
    return [kind, sorted(entries)]


def lookups(req):
    font = TTFont(req["font"])
    table = font["GSUB"].table
    kinds = {}
    keys = []
    for lookup in table.LookupList.Lookup:
        kind, subtables = unwrap(lookup)
        if kind in (1, 2, 3, 4):
            kinds[str(kind)] = kinds.get(str(kind), 0) + 1
            keys.append(content(kind, subtables, font.getReverseGlyphMap()))
        else:
            keys.append(None)
    features = set()
    for record in table.FeatureList.FeatureRecord:
        used = [keys[i] for i in record.Feature.LookupListIndex if keys[i] is not None]
        if used:
            features.add(json.dumps([record.FeatureTag, used]))
    return {"features": [json.loads(f) for f in sorted(features)], "kinds": kinds}


MODES = {"lookups": lookups}
print(json.dumps(MODES[sys.argv[1]](json.load(sys.stdin))))
