"""A GSUB table written byte by byte from a description, for fixtures that a
compiler would tidy away: coverages that list a glyph twice, ranges that
overlap. The header, lists, coverages and Extension lookups are raw_gpos's.

    build(description, glyph_id) -> bytes

description as raw_gpos's, with GSUB's lookup types:
  type 1: {"format": 1, "coverage", "delta"} or {"format": 2, "coverage",
          "substitutes": [name, ...]}
  type 2: {"coverage", "sequences": [[name, ...], ...]}
  type 3: {"coverage", "alternates": [[name, ...], ...]}
  type 4: {"coverage", "ligatures": per coverage entry [[[the other
          components], ligature], ...]}
  type 5, 6 (format 1): {"coverage", "rules": per coverage entry [{"input":
          [the other input glyphs], "backtrack": [...], "lookahead": [...]
          (type 6 only), "apply": [[sequence index, lookup index], ...]},
          ...]}
  type 8: {"coverage", "backtrack": [coverage, ...], "lookahead": [coverage,
          ...], "substitutes": [name, ...]}
"""
from raw_gpos import Sub, build as build_layout, coverage, s16, table, u16


def glyphs(names, gid):
    return u16(len(names), *[gid(g) for g in names])


def rule(kind, desc, gid):
    apply = [u16(*record) for record in desc["apply"]]
    rest = [gid(g) for g in desc["input"]]
    if kind == 5:
        return u16(len(rest) + 1, len(apply), *rest) + b"".join(apply)
    backtrack = glyphs(desc.get("backtrack", []), gid)
    lookahead = glyphs(desc.get("lookahead", []), gid)
    return (backtrack + u16(len(rest) + 1, *rest) + lookahead + u16(len(apply)) +
            b"".join(apply))


def subtable(kind, desc, gid):
    cov = Sub(coverage(desc["coverage"], gid))
    if kind == 1 and desc["format"] == 1:
        return table(u16(1), cov, s16(desc["delta"]))
    if kind == 1:
        return table(u16(2), cov, glyphs(desc["substitutes"], gid))
    if kind in (2, 3):
        sets = desc["sequences" if kind == 2 else "alternates"]
        return table(u16(1), cov, u16(len(sets)), *[Sub(glyphs(s, gid)) for s in sets])
    if kind == 4:
        sets = [table(u16(len(entries)),
                      *[Sub(u16(gid(ligature), len(rest) + 1, *[gid(g) for g in rest]))
                        for rest, ligature in entries])
                for entries in desc["ligatures"]]
        return table(u16(1), cov, u16(len(sets)), *[Sub(s) for s in sets])
    if kind in (5, 6):
        sets = [table(u16(len(rules)), *[Sub(rule(kind, r, gid)) for r in rules])
                for rules in desc["rules"]]
        return table(u16(1), cov, u16(len(sets)), *[Sub(s) for s in sets])
    if kind == 8:
        back = [Sub(coverage(c, gid)) for c in desc.get("backtrack", [])]
        ahead = [Sub(coverage(c, gid)) for c in desc.get("lookahead", [])]
        return table(u16(1), cov, u16(len(back)), *back, u16(len(ahead)), *ahead,
                     glyphs(desc["substitutes"], gid))
    raise ValueError("lookup type %d" % kind)


def build(desc, gid):
    return build_layout(desc, gid, subtable, 7)
