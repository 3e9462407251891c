#!/usr/bin/env python3
"""Writes small fonts whose GPOS is single adjustment, cursive attachment or
mark attachment (to bases, to marks, to ligatures) of random sub-tables, built
field by field with fontTools, one font per seed.

    make_positioning_corpus.py FIRST_SEED COUNT OUT_DIR

Prints a JSON array, one entry per font: {"seed", "file", "glyphs" (glyph
order), "advances" (by glyph), "chars" (the characters of the texts, the
sentinel last), "features" (comma-separated tags), "cases" ([kind, extra])}.

Seed s makes a font of kind KINDS[s % len(KINDS)]:

  single      single adjustment sub-tables of both formats
  cursive     cursive attachment, entry and exit anchors or none, some
              lookups right to left; a glyph has the same anchors in every
              sub-table (our model keeps one entry and one exit per glyph)
  mark to base
  mark to mark   a mark-to-base lookup (mark) before a mark-to-mark one (mkmk)
  mark to ligature  ligatures of two and three components, some of whose
              anchors are none (marks attach to the last component: no
              substitution made the ligature)

Every coverage is written in format 1 or 2 at random, whatever is smaller.
Every glyph class is in GDEF (bases 1, ligatures 2, marks 3). The sentinel
"|" is in no lookup: it ends every text, so that its place shows how far the
glyphs before it advance.

Drawn from a random stream of its own (so that the fonts of the kinds above
stay as they were), seed s holds one extra EXTRAS[s % len(EXTRAS)]:

  none
  listed twice       a format 1 coverage that lists a glyph twice, the second
                     time with another record (the first answers; placed
                     where a binary search, as a shaper makes it, meets the
                     first: a shaper that searches may meet either)
  overlapping ranges a format 2 coverage one of whose ranges starts at the
                     glyph the range before it ends with, with another
                     record (the first range answers; placed alike; ranges
                     that share more glyphs ots-sanitize refuses)
  classes past their count  a mark-attachment sub-table one of whose marks
                     has a class at or past its ClassCount (that mark is left
                     to a later sub-table, which covers it; the rest stays);
                     in single and cursive fonts "listed twice" instead
  extension lookups  every lookup as an Extension lookup
  lookup flags       a second lookup and flags over GDEF classes: IgnoreMarks,
                     IgnoreLigatures, IgnoreBaseGlyphs, a mark attachment
                     class, a mark filtering set (single adjustment fonts
                     take marks into their texts)

Left out, where our cursive attachment differs from hb-shape: a mark inside a
chain (a lookup that skips it: hb-shape draws it at the shortened advance of
the glyph before it, we at the full one; a lookup that does not: we still
link across it), and lookups of one font that differ in their RightToLeft
flag. And a mark lookup flagged IgnoreBaseGlyphs, a mark-to-ligature one
flagged IgnoreLigatures: hb-shape still attaches marks to bases and
ligatures (it looks for them past marks alone) and no mark to a mark across
a base; we attach no mark to a base or ligature, and a mark to the mark
before a base.
"""
import json
import os
import random
import sys

from fontTools.ttLib import newTable
from fontTools.ttLib.tables import otTables as ot
from fontTools.ttLib.tables.otBase import ValueRecord

from gpos_building import as_extension, box_font, pos_lookup

KINDS = ["single", "cursive", "mark to base", "mark to mark", "mark to ligature"]
EXTRAS = ["none", "listed twice", "overlapping ranges", "classes past their count",
          "extension lookups", "lookup flags"]

BASES = [("A", 0x41), ("T", 0x54), ("V", 0x56), ("a", 0x61), ("e", 0x65), ("o", 0x6F)]
LIGATURES = [("fi", 0xFB01, 2), ("ffi", 0xFB03, 3)]
MARKS = [("gravecomb", 0x300), ("acutecomb", 0x301), ("circumflexcomb", 0x302),
         ("tildecomb", 0x303)]
SENTINEL = ("bar", 0x7C)
FIELDS = [("XPlacement", 0x1), ("YPlacement", 0x2), ("XAdvance", 0x4), ("YAdvance", 0x8)]

RIGHT_TO_LEFT, IGNORE_BASES, IGNORE_LIGATURES, IGNORE_MARKS, FILTER = 0x1, 0x2, 0x4, 0x8, 0x10

# A coverage given its format: fontTools otherwise picks the smaller one and
# cannot write a glyph twice in order.
_plain_pre_write = ot.Coverage.preWrite


def _pre_write(self, font):
    fmt = getattr(self, "forced_format", None)
    if fmt is None:
        return _plain_pre_write(self, font)
    self.Format = fmt
    if fmt == 1:
        return {"GlyphArray": list(self.glyphs)}
    records = []
    index = 0
    for start, end in ranges_of(font.getGlyphIDMany(self.glyphs)):
        record = ot.RangeRecord()
        record.Start, record.End = font.getGlyphName(start), font.getGlyphName(end)
        record.StartCoverageIndex = index
        index += end - start + 1
        records.append(record)
    return {"RangeRecord": records}


ot.Coverage.preWrite = _pre_write


def ranges_of(ids):
    """The ranges of consecutive glyph ids, in coverage order."""
    ranges = []
    for gid in ids:
        if ranges and gid == ranges[-1][1] + 1:
            ranges[-1][1] = gid
        else:
            ranges.append([gid, gid])
    return ranges


def search(entries, key, compare):
    """The entry a shaper's binary search meets first, or None."""
    low, high = 0, len(entries) - 1
    while low <= high:
        mid = (low + high) // 2
        c = compare(key, entries[mid])
        if c < 0:
            high = mid - 1
        elif c > 0:
            low = mid + 1
        else:
            return mid
    return None


def searched_index(ids, fmt, gid):
    """The coverage index a shaper's binary search gives gid."""
    if fmt == 1:
        return search(ids, gid, lambda k, e: k - e)
    ranges = ranges_of(ids)
    hit = search(ranges, gid, lambda k, r: -1 if k < r[0] else 0 if k <= r[1] else 1)
    if hit is None:
        return None
    return sum(r[1] - r[0] + 1 for r in ranges[:hit]) + gid - ranges[hit][0]


def answers_first(ids, fmt):
    return all(searched_index(ids, fmt, gid) == ids.index(gid) for gid in ids)


def anchor(x, y):
    a = ot.Anchor()
    a.Format = 1
    a.XCoordinate, a.YCoordinate = x, y
    return a


class Maker:
    def __init__(self, rng, order, bases, ligatures, marks):
        self.rng = rng
        self.order = order
        self.bases, self.ligatures, self.marks = bases, ligatures, marks
        # Entry and exit of each base in every cursive sub-table that lists it
        # once (a glyph listed twice takes anchors of its own the second time).
        self.cursive_anchors = {
            glyph: ((rng.randrange(-40, 80, 10), rng.randrange(-100, 300, 10)),
                    (rng.randrange(380, 600, 10), rng.randrange(-100, 300, 10)))
            for glyph in bases}

    def sorted(self, names):
        return sorted(set(names), key=self.order.index)

    def some(self, names, low=1, high=None):
        high = len(names) if high is None else min(high, len(names))
        return self.sorted(self.rng.sample(names, self.rng.randint(min(low, high), high)))

    def coverage(self, entries, fmt=None):
        cov = ot.Coverage()
        cov.glyphs = list(entries)
        cov.forced_format = fmt or self.rng.choice([1, 2])
        return cov

    def value_format(self):
        fmt = 0x4 if self.rng.random() < 0.7 else 0
        if self.rng.random() < 0.5:
            fmt |= self.rng.choice([0x1, 0x2, 0x3])
        if self.rng.random() < 0.1:
            fmt |= 0x8
        return fmt or 0x4

    def value(self, fmt):
        record = ValueRecord()
        for name, bit in FIELDS:
            if fmt & bit:
                setattr(record, name, self.rng.choice([0, self.rng.randrange(-90, 61, 5)]))
        if all(getattr(record, name, 0) == 0 for name, _ in FIELDS):
            name = next(name for name, bit in FIELDS if fmt & bit)
            setattr(record, name, self.rng.randrange(-80, 0, 5))
        return record

    # Each sub-table maker takes the coverage entries (a glyph may stand
    # twice) and makes one record per entry.

    def single(self, entries, fmt=None):
        st = ot.SinglePos()
        st.Format = fmt or self.rng.choice([1, 2])
        st.Coverage = self.coverage(entries)
        st.ValueFormat = self.value_format()
        if st.Format == 1:
            st.Value = self.value(st.ValueFormat)
        else:
            st.Value = [self.value(st.ValueFormat) for _ in entries]
            st.ValueCount = len(st.Value)
        return st

    def entry_exit(self, glyph=None):
        """A record with glyph's anchors of the font, or with anchors of its
        own; either may be none."""
        rng = self.rng
        record = ot.EntryExitRecord()
        if glyph is None:
            record.EntryAnchor = anchor(rng.randrange(-40, 80, 10), rng.randrange(-100, 300, 10))
            record.ExitAnchor = anchor(rng.randrange(380, 600, 10), rng.randrange(-100, 300, 10))
        else:
            entry, exit_ = self.cursive_anchors[glyph]
            record.EntryAnchor, record.ExitAnchor = anchor(*entry), anchor(*exit_)
        if rng.random() < 0.2:
            record.EntryAnchor = None
        elif rng.random() < 0.2:
            record.ExitAnchor = None
        return record

    def cursive(self, entries):
        st = ot.CursivePos()
        st.Format = 1
        st.Coverage = self.coverage(entries)
        st.EntryExitRecord = [self.entry_exit(g if g not in entries[:i] else None)
                              for i, g in enumerate(entries)]
        st.EntryExitCount = len(st.EntryExitRecord)
        return st

    def mark_array(self, entries, class_count, mark2=False):
        rng = self.rng
        array = ot.Mark2Array() if mark2 else ot.MarkArray()
        records = []
        for _ in entries:
            record = ot.MarkRecord()
            record.Class = rng.randrange(class_count)
            record.MarkAnchor = anchor(rng.randrange(-300, -100, 10), rng.randrange(-50, 100, 10))
            records.append(record)
        array.MarkRecord = records
        array.MarkCount = len(records)
        return array

    def attach_anchor(self, below=False):
        rng = self.rng
        if rng.random() < 0.1:
            return None
        return anchor(rng.randrange(100, 450, 10),
                      rng.randrange(-150, 0, 10) if below else rng.randrange(600, 900, 10))

    def mark_base(self, mark_entries, base_entries, class_count=None):
        rng = self.rng
        st = ot.MarkBasePos()
        st.Format = 1
        st.ClassCount = class_count or rng.randint(1, 3)
        st.MarkCoverage = self.coverage(mark_entries)
        st.BaseCoverage = self.coverage(base_entries)
        st.MarkArray = self.mark_array(mark_entries, st.ClassCount)
        st.BaseArray = ot.BaseArray()
        st.BaseArray.BaseRecord = []
        for _ in base_entries:
            record = ot.BaseRecord()
            record.BaseAnchor = [self.attach_anchor() for _ in range(st.ClassCount)]
            st.BaseArray.BaseRecord.append(record)
        st.BaseArray.BaseCount = len(base_entries)
        return st

    def mark_mark(self, mark1_entries, mark2_entries, class_count=None):
        rng = self.rng
        st = ot.MarkMarkPos()
        st.Format = 1
        st.ClassCount = class_count or rng.randint(1, 3)
        st.Mark1Coverage = self.coverage(mark1_entries)
        st.Mark2Coverage = self.coverage(mark2_entries)
        st.Mark1Array = self.mark_array(mark1_entries, st.ClassCount)
        st.Mark2Array = ot.Mark2Array()
        st.Mark2Array.Mark2Record = []
        for _ in mark2_entries:
            record = ot.Mark2Record()
            record.Mark2Anchor = [self.attach_anchor() for _ in range(st.ClassCount)]
            st.Mark2Array.Mark2Record.append(record)
        st.Mark2Array.MarkCount = len(mark2_entries)
        return st

    def mark_ligature(self, mark_entries, ligature_entries, class_count=None):
        rng = self.rng
        st = ot.MarkLigPos()
        st.Format = 1
        st.ClassCount = class_count or rng.randint(1, 3)
        st.MarkCoverage = self.coverage(mark_entries)
        st.LigatureCoverage = self.coverage(ligature_entries)
        st.MarkArray = self.mark_array(mark_entries, st.ClassCount)
        st.LigatureArray = ot.LigatureArray()
        st.LigatureArray.LigatureAttach = []
        components = {name: count for name, _, count in LIGATURES}
        for name in ligature_entries:
            attach = ot.LigatureAttach()
            attach.ComponentRecord = []
            for _ in range(components[name]):
                record = ot.ComponentRecord()
                record.LigatureAnchor = [self.attach_anchor() for _ in range(st.ClassCount)]
                attach.ComponentRecord.append(record)
            attach.ComponentCount = len(attach.ComponentRecord)
            st.LigatureArray.LigatureAttach.append(attach)
        st.LigatureArray.LigatureCount = len(ligature_entries)
        return st

    def subtable(self, kind, entries=None, role=0):
        """A random sub-table of kind; entries, when given, are those of its
        role'th coverage (0 the first, 1 the second)."""
        some = self.some
        if kind == "single":
            return self.single(entries or some(self.bases + self.marks))
        if kind == "cursive":
            return self.cursive(entries or some(self.bases))
        marks = entries if entries and role == 0 else some(self.marks)
        if kind == "mark to base":
            return self.mark_base(marks, entries if entries and role == 1 else some(self.bases))
        if kind == "mark to mark":
            return self.mark_mark(marks, entries if entries and role == 1 else some(self.marks))
        return self.mark_ligature(marks, entries if entries and role == 1 else
                                  some(self.ligatures))


def covered_names(maker, kind, role):
    if kind == "single":
        return maker.bases + maker.marks
    if kind == "cursive":
        return maker.bases
    if role == 0 or kind == "mark to mark":
        return maker.marks
    return maker.bases if kind == "mark to base" else maker.ligatures


def twice(maker, kind, fmt):
    """A sub-table of kind one of whose coverages lists a glyph twice: with
    fmt 1 right again, with fmt 2 as the first of a range that starts where
    the range before it ends; always where a binary search meets the first."""
    rng = maker.rng
    for _ in range(50):
        role = 0 if kind in ("single", "cursive") else rng.randint(0, 1)
        names = maker.some(covered_names(maker, kind, role), 2 if fmt == 2 else 1)
        ids = [maker.order.index(n) for n in names]
        if fmt == 1:
            i = rng.randrange(len(names))
            entries = names[:i + 1] + names[i:]
        else:
            # A glyph run of at least two, then a range from its last glyph
            # on (ranges that share more are refused by ots-sanitize).
            runs = [r for r in ranges_of(ids) if r[1] > r[0]]
            if not runs:
                continue
            end = rng.choice(runs)[1]
            entries = []
            for n in names:
                entries.append(n)
                if maker.order.index(n) == end:
                    entries.append(n)
        entry_ids = [maker.order.index(n) for n in entries]
        if not answers_first(entry_ids, fmt):
            continue
        st = maker.subtable(kind, entries, role)
        if kind == "single":
            st.Format = 2
            st.Value = [maker.value(st.ValueFormat) for _ in entries]
            st.ValueCount = len(st.Value)
        cov = [st.Coverage] if kind in ("single", "cursive") else [
            getattr(st, a) for a in ("MarkCoverage", "Mark1Coverage", "BaseCoverage",
                                     "Mark2Coverage", "LigatureCoverage") if hasattr(st, a)]
        cov[role].forced_format = fmt
        return st
    return maker.subtable(kind)


def past_count(maker, kind):
    """A mark sub-table with one mark's class at or past ClassCount, and a
    later one that covers that mark."""
    rng = maker.rng
    st = maker.subtable(kind)
    array = st.Mark1Array if kind == "mark to mark" else st.MarkArray
    cov = st.Mark1Coverage if kind == "mark to mark" else st.MarkCoverage
    i = rng.randrange(len(array.MarkRecord))
    array.MarkRecord[i].Class = st.ClassCount + rng.randint(0, 2)
    later = maker.subtable(kind, maker.sorted([cov.glyphs[i]] + maker.some(maker.marks, 0, 2)))
    return [st, later]


def lookup(kind, subtables, flag=0):
    return pos_lookup({"single": 1, "cursive": 3, "mark to base": 4, "mark to mark": 6,
                       "mark to ligature": 5}[kind], subtables, flag)


def random_flag(rng, kind):
    """A lookup flag over GDEF classes; the filtering set is set 0 (the
    marks of attachment class 1 and one more), the attachment classes 1 and 2."""
    if kind == "cursive":
        return rng.choice([0, IGNORE_MARKS, IGNORE_LIGATURES, IGNORE_BASES])
    # IgnoreBaseGlyphs in a mark lookup, IgnoreLigatures in a mark-to-ligature
    # one: see "Left out" above.
    choices = [0, IGNORE_MARKS, 0 if kind == "mark to ligature" else IGNORE_LIGATURES, 0x100,
               0x200, FILTER]
    if kind == "single":
        choices += [IGNORE_MARKS, IGNORE_MARKS | 0x100, IGNORE_LIGATURES | IGNORE_BASES]
    return rng.choice(choices)


def make_font(seed, path):
    rng = random.Random(seed)
    kind = KINDS[seed % len(KINDS)]
    extra = EXTRAS[seed % len(EXTRAS)]
    bases = [name for name, _ in BASES if rng.random() < 0.7] or [BASES[0][0]]
    if len(bases) < 3:
        bases = [name for name, _ in BASES[:3]]
    marks = [name for name, _ in MARKS]
    rng.shuffle(marks)
    marks = marks[:rng.randint(2, 4)]
    ligatures = [name for name, _, _ in LIGATURES] if kind == "mark to ligature" else []
    # Cursive fonts take no marks (see "Left out" above).
    if kind == "cursive" or (kind == "single" and extra != "lookup flags"):
        marks = []
    # At most eight characters: every text of up to three of them is shaped.
    bases = bases[:2 if kind == "mark to ligature" else 3 if kind.startswith("mark") else 4]
    order = ([".notdef"] + [n for n, _ in BASES if n in bases] +
             [n for n, _, _ in LIGATURES if n in ligatures] +
             [n for n, _ in MARKS if n in marks] + [SENTINEL[0]])
    maker = Maker(rng, order, bases, ligatures, marks)

    # The font's lookups: (kind, sub-tables, flag, feature).
    count = rng.randint(1, 3)
    if kind == "mark to mark":
        lookups = [("mark to base", [maker.subtable("mark to base")], 0, "mark"),
                   (kind, [maker.subtable(kind) for _ in range(count)], 0, "mkmk")]
        main = 1
    else:
        feature = {"single": "kern", "cursive": "curs"}.get(kind, "mark")
        flag = RIGHT_TO_LEFT if kind == "cursive" and rng.random() < 0.3 else 0
        lookups = [(kind, [maker.subtable(kind) for _ in range(count)], flag, feature)]
        main = 0

    xrng = random.Random(1000003 * seed + 29)
    xmaker = Maker(xrng, order, bases, ligatures, marks)
    xmaker.cursive_anchors = maker.cursive_anchors
    applied = extra
    if extra == "classes past their count" and kind in ("single", "cursive"):
        applied = "listed twice"
    subtables = lookups[main][1]
    if applied == "listed twice":
        subtables.insert(xrng.randint(0, len(subtables)), twice(xmaker, kind, 1))
    elif applied == "overlapping ranges":
        subtables.insert(xrng.randint(0, len(subtables)), twice(xmaker, kind, 2))
    elif applied == "classes past their count":
        subtables[0:0] = past_count(xmaker, kind)
    elif applied == "lookup flags":
        _, subtables, flag, feature = lookups[main]
        lookups[main] = (kind, subtables, flag | random_flag(xrng, kind), feature)
        later = [xmaker.subtable(kind) for _ in range(xrng.randint(1, 2))]
        lookups.insert(main + xrng.randint(0, 1),
                       (kind, later, random_flag(xrng, kind) | (flag & RIGHT_TO_LEFT), feature))

    codes = dict(BASES + [(n, c) for n, c, _ in LIGATURES] + MARKS + [SENTINEL])
    fb, advances = box_font(order, {codes[name]: name for name in order[1:]}, marks,
                            "Positioning Corpus %d" % seed)
    features = sorted({feature for _, _, _, feature in lookups})
    # feaLib makes the script and feature lists; the lookups are then ours.
    fb.addOpenTypeFeatures("languagesystem DFLT dflt;\nlanguagesystem latn dflt;\n" + "".join(
        "feature %s { pos %s -1; } %s;\n" % (tag, bases[0], tag) for tag in features))
    gpos = fb.font["GPOS"].table
    built = [lookup(k, sts, flag) for k, sts, flag, _ in lookups]
    if applied == "extension lookups":
        built = [as_extension(lk) for lk in built]
    gpos.LookupList.Lookup = built
    gpos.LookupList.LookupCount = len(built)
    for record in gpos.FeatureList.FeatureRecord:
        indices = [i for i, (_, _, _, tag) in enumerate(lookups) if tag == record.FeatureTag]
        record.Feature.LookupListIndex = indices
        record.Feature.LookupCount = len(indices)

    gdef = newTable("GDEF")
    gdef.table = ot.GDEF()
    gdef.table.Version = 0x00010000
    gdef.table.GlyphClassDef = ot.ClassDef()
    gdef.table.GlyphClassDef.classDefs = {
        name: 3 if name in marks else 2 if name in ligatures else 1 for name in order[1:]}
    gdef.table.AttachList = gdef.table.LigCaretList = None
    gdef.table.MarkAttachClassDef = None
    if marks:
        gdef.table.MarkAttachClassDef = ot.ClassDef()
        gdef.table.MarkAttachClassDef.classDefs = {m: 1 + i % 2 for i, m in enumerate(marks)}
        gdef.table.Version = 0x00010002
        gdef.table.MarkGlyphSetsDef = ot.MarkGlyphSetsDef()
        gdef.table.MarkGlyphSetsDef.MarkSetTableFormat = 1
        filtered = ot.Coverage()
        filtered.glyphs = maker.sorted(marks[0::2] + marks[1:2])
        gdef.table.MarkGlyphSetsDef.Coverage = [filtered]
        gdef.table.MarkGlyphSetsDef.MarkSetCount = 1
    fb.font["GDEF"] = gdef
    for lk in built:
        if lk.LookupFlag & FILTER:
            lk.MarkFilteringSet = 0
    fb.font.save(path)
    chars = "".join(chr(codes[name]) for name in order[1:-1]) + chr(SENTINEL[1])
    return {"seed": seed, "file": path, "glyphs": order,
            "advances": [advances[name] for name in order], "chars": chars,
            "features": ",".join(features), "cases": [kind, applied]}


def main():
    first, count, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    os.makedirs(out, exist_ok=True)
    print(json.dumps([make_font(seed, os.path.join(out, "positioning-%d.ttf" % seed))
                      for seed in range(first, first + count)]))


if __name__ == "__main__":
    main()
