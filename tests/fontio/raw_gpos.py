"""A GPOS table written byte by byte from a description, for fixtures that a
compiler would tidy away: coverages that list a glyph twice, ranges that
overlap, mark classes past their count.

    build(description, glyph_id) -> bytes

description: {"features": [[tag, [lookup index, ...]], ...] (every script's
default language takes them all), "scripts": [tag, ...] (default DFLT, latn),
"lookups": [{"type": 1 | 3 | 4 | 5 | 6 (OpenType's numbers), "flag": 0,
"extension": false, "subtables": [sub-table, ...]}, ...]}.

A coverage is {"glyphs": [name, ...]} (format 1, as listed) or {"ranges":
[[first, last], ...]} (format 2, coverage indexes counted on range by range).
An anchor is [x, y] (format 1) or null (a NULL offset).
  type 1: {"format": 1 | 2, "coverage", "values": [XAdvance, ...]} (format 1
          takes the first value)
  type 3: {"coverage", "records": [[entry anchor, exit anchor], ...]}
  type 4, 5, 6: {"marks": coverage, "bases": coverage, "classCount",
          "markRecords": [[class, anchor], ...], "baseRecords": per base a
          list of anchors per class (type 5, mark-to-ligature: per ligature a
          list of such per component; type 6, mark-to-mark: "bases" are the
          marks attached to)}
"""
import struct


def u16(*values):
    return struct.pack(">%dH" % len(values), *values)


def s16(*values):
    return struct.pack(">%dh" % len(values), *values)


class Sub:
    """A table placed after its parent's fields, reached by a 16-bit offset
    (or 32-bit with wide) from the parent's start; None data gives offset 0."""

    def __init__(self, data, wide=False):
        self.data = data
        self.wide = wide


def table(*fields):
    head = sum(len(f) if isinstance(f, bytes) else (4 if f.wide else 2) for f in fields)
    out = b""
    tail = b""
    for f in fields:
        if isinstance(f, bytes):
            out += f
        elif f.data is None:
            out += b"\0\0\0\0" if f.wide else u16(0)
        else:
            offset = head + len(tail)
            out += struct.pack(">I", offset) if f.wide else u16(offset)
            tail += f.data
    return out + tail


def coverage(desc, gid):
    if "glyphs" in desc:
        return u16(1, len(desc["glyphs"]), *[gid(g) for g in desc["glyphs"]])
    out = u16(2, len(desc["ranges"]))
    index = 0
    for first, last in desc["ranges"]:
        out += u16(gid(first), gid(last), index)
        index += gid(last) - gid(first) + 1
    return out


def anchor(point):
    return None if point is None else u16(1) + s16(*point)


def single(desc, gid):
    cov = Sub(coverage(desc["coverage"], gid))
    if desc["format"] == 1:
        return table(u16(1), cov, u16(4), s16(desc["values"][0]))
    values = desc["values"]
    return table(u16(2), cov, u16(4, len(values)), s16(*values))


def cursive(desc, gid):
    records = []
    for entry, exit_ in desc["records"]:
        records += [Sub(anchor(entry)), Sub(anchor(exit_))]
    return table(u16(1), Sub(coverage(desc["coverage"], gid)), u16(len(desc["records"])),
                 *records)


def anchor_row(anchors):
    return [Sub(anchor(point)) for point in anchors]


def mark_attachment(desc, gid, ligatures):
    marks = [u16(len(desc["markRecords"]))]
    for klass, point in desc["markRecords"]:
        marks += [u16(klass), Sub(anchor(point))]
    if ligatures:
        attaches = [Sub(table(u16(len(components)), *[s for row in components
                                                      for s in anchor_row(row)]))
                    for components in desc["baseRecords"]]
        bases = table(u16(len(attaches)), *attaches)
    else:
        bases = table(u16(len(desc["baseRecords"])),
                      *[s for row in desc["baseRecords"] for s in anchor_row(row)])
    return table(u16(1), Sub(coverage(desc["marks"], gid)), Sub(coverage(desc["bases"], gid)),
                 u16(desc["classCount"]), Sub(table(*marks)), Sub(bases))


def subtable(kind, desc, gid):
    if kind == 1:
        return single(desc, gid)
    if kind == 3:
        return cursive(desc, gid)
    return mark_attachment(desc, gid, kind == 5)


def lookup(desc, gid):
    kind = desc["type"]
    subs = [subtable(kind, st, gid) for st in desc["subtables"]]
    if desc.get("extension"):
        subs = [table(u16(1, kind), Sub(st, wide=True)) for st in subs]
        kind = 9
    return table(u16(kind, desc.get("flag", 0), len(subs)), *[Sub(st) for st in subs])


def build(desc, gid):
    features = desc["features"]
    lang_sys = table(u16(0, 0xFFFF, len(features)), u16(*range(len(features))))
    script = table(Sub(lang_sys), u16(0))
    scripts = sorted(desc.get("scripts", ["DFLT", "latn"]))
    script_list = [u16(len(scripts))]
    for tag in scripts:
        script_list += [tag.encode("ascii"), Sub(script)]
    feature_list = [u16(len(features))]
    for tag, indexes in features:
        feature_list += [tag.encode("ascii"), Sub(table(u16(0, len(indexes), *indexes)))]
    lookups = [lookup(entry, gid) for entry in desc["lookups"]]
    return table(u16(1, 0), Sub(table(*script_list)), Sub(table(*feature_list)),
                 Sub(table(u16(len(lookups)), *[Sub(data) for data in lookups])))
