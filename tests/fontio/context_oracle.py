"""fontTools side of the imported context lookup tests. Reads a JSON request on
standard input, prints a JSON answer.

  fixture {"path", "glyphs": [[name, code point, advance]], "fea"}  writes a
          TrueType font of box glyphs whose layout feaLib compiles from "fea".
  lookups {"font"}  per layout table the number of lookups of each OpenType
          type that the features reach (extension sub-tables unwrapped; plain
          context types counted as the chained ones a writer turns them
          into), the rules of the context lookups among them, OS/2
          usMaxContext and fontTools' maxCtxFont."""
import json
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.otlLib.maxContextCalc import maxCtxFont
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

CHAINED = {"GSUB": {5: 6}, "GPOS": {7: 8}}
EXTENSION = {"GSUB": 7, "GPOS": 9}


def box(width):
    pen = TTGlyphPen(None)
    if width > 100:
        pen.moveTo((50, 0))
        pen.lineTo((50, 700))
        pen.lineTo((width - 50, 700))
        pen.lineTo((width - 50, 0))
        pen.closePath()
    return pen.glyph()


def mode_fixture(req):
    names = [".notdef"] + [g[0] for g in req["glyphs"]]
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({g[1]: g[0] for g in req["glyphs"] if g[1] > 0})
    widths = {".notdef": 500}
    widths.update({g[0]: g[2] for g in req["glyphs"]})
    fb.setupGlyf({n: box(widths[n]) for n in names})
    fb.setupHorizontalMetrics({n: (widths[n], 0) for n in names})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Context Test", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    fb.addOpenTypeFeatures(req["fea"])
    fb.save(req["path"])
    return {}


def unwrap(tag, lookup):
    kind = lookup.LookupType
    subtables = list(lookup.SubTable)
    if kind == EXTENSION[tag]:
        kind = subtables[0].ExtensionLookupType
        subtables = [st.ExtSubTable for st in subtables]
    return kind, subtables


def walk(obj, visit):
    """Calls visit on every otTables object below obj (obj included)."""
    if isinstance(obj, list):
        for item in obj:
            walk(item, visit)
        return
    if not hasattr(obj, "__dict__"):
        return
    visit(obj)
    for key, value in vars(obj).items():
        if key.endswith("Coverage") or key.endswith("ClassDef"):
            continue
        walk(value, visit)


RULES = {"ChainSubRule", "ChainPosRule", "SubRule", "PosRule", "ChainSubClassRule",
         "ChainPosClassRule", "SubClassRule", "PosClassRule", "ChainedSeqRule", "SeqRule",
         "ChainedClassSeqRule", "ClassSeqRule"}


def rule_count(st):
    """Rules of one context sub-table: what a reader must keep."""
    if st.Format == 3:
        return 1
    count = [0]

    def visit(obj):
        if type(obj).__name__ in RULES:
            count[0] += 1

    walk(st, visit)
    return count[0]


def nested(st):
    found = []

    def visit(obj):
        if type(obj).__name__ in ("SubstLookupRecord", "PosLookupRecord", "SequenceLookupRecord"):
            found.append(obj.LookupListIndex)

    walk(st, visit)
    return found


def mode_lookups(req):
    """Only the lookups the features reach, directly or through context rules,
    count: a writer leaves the others out."""
    font = TTFont(req["font"])
    out = {}
    for tag in ("GSUB", "GPOS"):
        if tag not in font:
            continue
        table = font[tag].table
        lookups = table.LookupList.Lookup if table.LookupList else []
        todo = [i for r in table.FeatureList.FeatureRecord for i in r.Feature.LookupListIndex]
        reached = set()
        while todo:
            i = todo.pop()
            if i in reached or i >= len(lookups):
                continue
            reached.add(i)
            kind, subtables = unwrap(tag, lookups[i])
            if kind in (5, 6) if tag == "GSUB" else kind in (7, 8):
                for st in subtables:
                    todo.extend(nested(st))
        kinds = {}
        rules = 0
        for i in sorted(reached):
            kind, subtables = unwrap(tag, lookups[i])
            kind = CHAINED[tag].get(kind, kind)
            kinds[str(kind)] = kinds.get(str(kind), 0) + 1
            if kind == (6 if tag == "GSUB" else 8):
                rules += sum(rule_count(st) for st in subtables)
        out[tag] = {"kinds": kinds, "rules": rules}
    out["usMaxContext"] = font["OS/2"].usMaxContext
    out["maxCtxFont"] = maxCtxFont(font)
    return out


def main():
    mode = sys.argv[1]
    req = json.load(sys.stdin)
    print(json.dumps(globals()["mode_" + mode](req)))


if __name__ == "__main__":
    main()
