#!/usr/bin/env python3
"""Writes small fonts whose kern feature is one pair-adjustment lookup of
random sub-tables, built field by field with fontTools, one font per seed.

    make_pair_kerning_corpus.py FIRST_SEED COUNT OUT_DIR
    make_pair_kerning_corpus.py --formats FONT...

Prints a JSON array, one entry per font: {"seed", "file", "glyphs" (glyph
order), "advances" (by glyph), "chars" (the characters of the glyphs after
.notdef, in glyph order), "cases" (the names of the cases it holds)}. With --formats: per font the
PairPos formats of its pair-adjustment sub-tables, as a JSON array of arrays.

Every font holds random sub-tables; on top, seed s is made to hold case
CASES[s % len(CASES)], so that any run of len(CASES) consecutive seeds meets
every case at least once:

  glyph pairs        a format 1 sub-table, one of whose records adjusts
                     nothing (it still ends the lookup for its glyph pair)
  class 0 column     a class table kerning first classes against every
                     second glyph in none of its second classes
  zero second class  a second class whose cells are all zero, next to a
                     class 0 column that holds values
  zero first class   a first class whose cells are all zero, kerned by a
                     later sub-table
  wide first classes first classes that hold glyphs the coverage leaves out
  narrow first classes covered glyphs in no first class (first class 0),
                     kerned
  shared first classes  two class tables with one ClassDef1 and different
                     coverages
  zero cell claims   an earlier class table's zero cell stands before a
                     later sub-table's value for the same glyphs
  second values      placements in both value formats and values for the
                     second glyph (the next pair starts after it)
  single-glyph classes  a class table whose classes hold one glyph each and
                     whose class 0 column is zero, before a glyph-pair
                     sub-table that kerns one of its covered glyphs

and, drawn from a random stream of its own (so that the fonts of the cases
above stay as they were), one extra EXTRAS[s % len(EXTRAS)]:

  none
  duplicate second glyphs  a PairSet that lists a second glyph twice, with
                     different values (the first record answers; only where
                     a binary search over the PairSet also meets the first
                     record: a shaper that searches may meet either)
  empty value formats  a sub-table whose two value formats are 0, first in
                     the lookup (it still answers for the pairs it covers)
  classes past their count  a class table some of whose class values are at
                     or past Class1Count or Class2Count, first in the lookup,
                     before glyph pairs that kern the glyphs it leaves out
  idle second format a sub-table that declares a ValueFormat2 whose values
                     are all zero (its pairs still step over the second glyph)
  lookup flags       two combining marks, GDEF mark classes and a second pair
                     lookup, the lookups ignoring marks or not
  extension lookups  the lookups as Extension lookups, sometimes two
  empty GPOS beside GDEF  the marks and GDEF, and a kern lookup of one
                     sub-table that covers nothing
"""
import json
import os
import random
import sys

from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables import otTables as ot
from fontTools.ttLib.tables.otBase import ValueRecord

from gpos_building import as_extension, box_font, pos_lookup

POOL = ["A", "T", "V", "W", "Y", "a", "e", "o"]
FIELDS = [("XPlacement", 0x1), ("YPlacement", 0x2), ("XAdvance", 0x4), ("YAdvance", 0x8)]

CASES = ["glyph pairs", "class 0 column", "zero second class", "zero first class",
         "wide first classes", "narrow first classes", "shared first classes",
         "zero cell claims", "second values", "single-glyph classes"]

EXTRAS = ["none", "duplicate second glyphs", "empty value formats", "classes past their count",
          "idle second format", "lookup flags", "extension lookups", "empty GPOS beside GDEF"]

# Combining marks of the extras that need them: no advance, so that a shaper's
# zeroing of mark advances changes nothing.
MARKS = [("gravecomb", 0x0300), ("acutecomb", 0x0301)]
IGNORE_MARKS = 0x8


def search_hits(keys, key):
    """The index a binary search over sorted keys meets first (the search a
    shaper makes in a PairSet), or None."""
    low, high = 0, len(keys) - 1
    while low <= high:
        mid = (low + high) // 2
        if key < keys[mid]:
            high = mid - 1
        elif key > keys[mid]:
            low = mid + 1
        else:
            return mid
    return None


class Maker:
    def __init__(self, rng, glyphs):
        self.rng = rng
        self.glyphs = glyphs  # without .notdef, in glyph order

    def sorted(self, names):
        return sorted(set(names), key=self.glyphs.index)

    def subset(self, low, high=None):
        high = len(self.glyphs) if high is None else high
        high = min(high, len(self.glyphs))
        return self.sorted(self.rng.sample(self.glyphs, self.rng.randint(min(low, high), high)))

    def value_format(self, second=False, placements=False):
        rng = self.rng
        if second and not placements and rng.random() < 0.75:
            return 0
        fmt = 0x4 if not second or rng.random() < 0.6 else 0
        if placements or rng.random() < 0.25:
            fmt |= rng.choice([0x1, 0x2, 0x3])
        if rng.random() < 0.1:
            fmt |= 0x8
        return fmt or 0x4

    def value(self, fmt, zero=False):
        if fmt == 0:
            return None
        record = ValueRecord()
        for name, bit in FIELDS:
            if fmt & bit:
                setattr(record, name, 0 if zero else self.rng.choice(
                    [0, self.rng.randrange(-90, 61, 5) or -5]))
        if not zero and all(getattr(record, name, 0) == 0 for name, _ in FIELDS):
            name = next(name for name, bit in FIELDS if fmt & bit)
            setattr(record, name, self.rng.randrange(-80, 0, 5))
        return record

    def format1(self, zero_record=False, placements=False):
        rng = self.rng
        st = ot.PairPos()
        st.Format = 1
        st.ValueFormat1 = self.value_format(placements=placements)
        st.ValueFormat2 = self.value_format(second=True, placements=placements)
        firsts = self.subset(1, 4)
        st.Coverage = ot.Coverage()
        st.Coverage.glyphs = firsts
        st.PairSet = []
        for first in firsts:
            pair_set = ot.PairSet()
            pair_set.PairValueRecord = []
            for second in self.subset(1, 4):
                record = ot.PairValueRecord()
                record.SecondGlyph = second
                zero = zero_record or rng.random() < 0.15
                zero_record = False
                record.Value1 = self.value(st.ValueFormat1, zero)
                record.Value2 = self.value(st.ValueFormat2, zero)
                pair_set.PairValueRecord.append(record)
            pair_set.PairValueCount = len(pair_set.PairValueRecord)
            st.PairSet.append(pair_set)
        st.PairSetCount = len(st.PairSet)
        return st

    def partition(self, glyphs, count):
        """count disjoint non-empty classes (1, 2, ...) of some of the glyphs."""
        pool = list(glyphs)
        self.rng.shuffle(pool)
        count = min(count, len(pool))
        classes = [[] for _ in range(count)]
        for i, glyph in enumerate(pool[:max(count, self.rng.randint(count, len(pool)))]):
            classes[i % count].append(glyph)
        return [self.sorted(c) for c in classes]

    def format2(self, flags, class_def1=None, coverage=None):
        """A class table; flags name the cases it must hold."""
        rng = self.rng
        st = ot.PairPos()
        st.Format = 2
        placements = "second values" in flags
        st.ValueFormat1 = self.value_format(placements=placements)
        st.ValueFormat2 = self.value_format(second=True, placements=placements)
        single = "single-glyph classes" in flags
        if class_def1 is None:
            firsts = self.partition(self.subset(2 if "wide first classes" in flags else 1, 5),
                                    rng.randint(1, 3))
            if single:
                firsts = [[c[0]] for c in firsts]
            class_def1 = ot.ClassDef()
            class_def1.classDefs = {g: i + 1 for i, c in enumerate(firsts) for g in c}
        classed = self.sorted(class_def1.classDefs)
        if coverage is None:
            coverage = list(classed)
            if "wide first classes" in flags or (rng.random() < 0.2 and len(coverage) > 1):
                coverage.remove(rng.choice(coverage))
            if "narrow first classes" in flags or rng.random() < 0.3:
                rest = [g for g in self.glyphs if g not in classed]
                if rest:
                    coverage += rng.sample(rest, rng.randint(1, 1 if single else len(rest)))
            coverage = self.sorted(coverage) or [classed[0]]
        st.Coverage = ot.Coverage()
        st.Coverage.glyphs = coverage
        st.ClassDef1 = class_def1
        class1_count = max(class_def1.classDefs.values(), default=0) + 1
        seconds = self.partition(self.subset(1, 6), rng.randint(1, 3))
        if single:
            seconds = [[c[0]] for c in seconds]
        st.ClassDef2 = ot.ClassDef()
        st.ClassDef2.classDefs = {g: i + 1 for i, c in enumerate(seconds) for g in c}
        class2_count = len(seconds) + 1
        zero_column = rng.randrange(1, class2_count) if "zero second class" in flags else None
        zero_row = rng.randrange(1, class1_count) if "zero first class" in flags else None
        st.Class1Count, st.Class2Count = class1_count, class2_count
        st.zero_row = zero_row
        st.Class1Record = []
        for c in range(class1_count):
            row = ot.Class1Record()
            row.Class2Record = []
            for k in range(class2_count):
                cell = ot.Class2Record()
                zero = rng.random() < 0.35 or k == zero_column or c == zero_row or (
                    single and k == 0)
                if k == 0 and c != zero_row and ("class 0 column" in flags or
                                                  "zero second class" in flags):
                    zero = False
                if c == 0 and "narrow first classes" in flags and k != zero_column:
                    zero = False
                cell.Value1 = self.value(st.ValueFormat1, zero)
                cell.Value2 = self.value(st.ValueFormat2, zero)
                row.Class2Record.append(cell)
            st.Class1Record.append(row)
        return st

    def random_subtable(self):
        if self.rng.random() < 0.35:
            return self.format1()
        return self.format2([])

    def later_kerning(self, first, seconds):
        """A glyph-pair sub-table kerning first against each of seconds."""
        st = ot.PairPos()
        st.Format = 1
        st.ValueFormat1, st.ValueFormat2 = 0x4, 0
        st.Coverage = ot.Coverage()
        st.Coverage.glyphs = [first]
        pair_set = ot.PairSet()
        pair_set.PairValueRecord = []
        for second in self.sorted(seconds):
            record = ot.PairValueRecord()
            record.SecondGlyph = second
            record.Value1 = ValueRecord()
            record.Value1.XAdvance = self.rng.randrange(-60, 0, 3) or -3
            record.Value2 = None
            pair_set.PairValueRecord.append(record)
        pair_set.PairValueCount = len(pair_set.PairValueRecord)
        st.PairSet = [pair_set]
        st.PairSetCount = 1
        return st

    def case(self, name):
        """Sub-tables that hold the case, in lookup order."""
        rng = self.rng
        if name == "glyph pairs":
            st = self.format1(zero_record=True)
            return [st, self.later_kerning(st.Coverage.glyphs[0], self.glyphs)]
        if name == "zero first class":
            st = self.format2([name])
            covered = [g for g, c in st.ClassDef1.classDefs.items()
                       if c == st.zero_row and g in st.Coverage.glyphs]
            return [st, self.later_kerning(covered[0] if covered else st.Coverage.glyphs[0],
                                           self.glyphs)]
        if name == "shared first classes":
            st = self.format2([])
            other = self.format2([], class_def1=st.ClassDef1, coverage=self.sorted(
                rng.sample(self.glyphs, rng.randint(1, len(self.glyphs)))))
            return [st, other]
        if name == "zero cell claims":
            st = self.format2(["class 0 column"])
            firsts = st.Coverage.glyphs
            return [st, self.later_kerning(rng.choice(firsts), self.glyphs)]
        if name == "single-glyph classes":
            st = self.format2([name])
            return [st, self.later_kerning(rng.choice(st.Coverage.glyphs), self.glyphs)]
        return [self.format2([name]) if name != "second values" or rng.random() < 0.5
                else self.format1(placements=True)]


def adjusts_second_glyphs(st):
    """Whether a value the reader keeps adjusts the second glyph: a class
    table's cells count only in the rows of first classes with covered glyphs."""
    if st.Format == 1:
        records = [r for pair_set in st.PairSet for r in pair_set.PairValueRecord]
        return any(any(getattr(r.Value2, name, 0) for name, _ in FIELDS) for r in records)
    covered = set(st.Coverage.glyphs)
    rows = {st.ClassDef1.classDefs.get(glyph, 0) for glyph in covered}
    return any(any(getattr(cell.Value2, name, 0) for name, _ in FIELDS)
               for c in rows for cell in st.Class1Record[c].Class2Record)


def without_idle_second_format(st):
    """Our model derives a sub-table's value formats from its values, so it
    cannot hold a ValueFormat2 that no kept value uses (yet every match of
    such a table steps over its second glyph): such a table is made without
    it. Uses no random numbers, so that other seeds' fonts stay as they were."""
    if st.ValueFormat2 == 0 or adjusts_second_glyphs(st):
        return st
    st.ValueFormat2 = 0
    if st.Format == 1:
        for pair_set in st.PairSet:
            for record in pair_set.PairValueRecord:
                record.Value2 = None
    else:
        for row in st.Class1Record:
            for cell in row.Class2Record:
                cell.Value2 = None
    return st


def duplicate_seconds(maker):
    """A glyph-pair sub-table some of whose PairSets list a second glyph twice,
    the second time with another value."""
    rng = maker.rng
    for _ in range(20):
        st = maker.format1()
        listed = 0
        for pair_set in st.PairSet:
            records = pair_set.PairValueRecord
            places = list(range(len(records)))
            rng.shuffle(places)
            for i in places:
                twice = list(records)
                again = ot.PairValueRecord()
                again.SecondGlyph = records[i].SecondGlyph
                again.Value1 = maker.value(st.ValueFormat1)
                again.Value2 = maker.value(st.ValueFormat2)
                twice.insert(i + 1, again)
                keys = [maker.glyphs.index(r.SecondGlyph) for r in twice]
                if search_hits(keys, keys[i]) == i:
                    pair_set.PairValueRecord = twice
                    pair_set.PairValueCount = len(twice)
                    listed += 1
                    break
        if listed:
            return st
    return st


def without_values(st):
    """st with both value formats 0."""
    st.ValueFormat1 = st.ValueFormat2 = 0
    if st.Format == 1:
        for pair_set in st.PairSet:
            for record in pair_set.PairValueRecord:
                record.Value1 = record.Value2 = None
    else:
        for row in st.Class1Record:
            for cell in row.Class2Record:
                cell.Value1 = cell.Value2 = None
    return st


def with_idle_second_format(maker, st):
    """st declaring a ValueFormat2 whose values are all zero."""
    fmt = maker.rng.choice([0x1, 0x4, 0x5])
    st.ValueFormat2 = fmt
    records = ([r for pair_set in st.PairSet for r in pair_set.PairValueRecord]
               if st.Format == 1 else [c for row in st.Class1Record for c in row.Class2Record])
    for record in records:
        record.Value2 = maker.value(fmt, zero=True)
    return st


def past_counts(maker):
    """A class table with class values at or past its counts, and glyph
    pairs after it for the glyphs it leaves out."""
    rng = maker.rng
    st = maker.format2([])
    class1_count = len(st.Class1Record)
    class2_count = len(st.Class1Record[0].Class2Record)
    firsts = dict(st.ClassDef1.classDefs)
    seconds = dict(st.ClassDef2.classDefs)
    past_first = past_second = rng.random() < 0.6
    past_second = not past_first or rng.random() < 0.6
    left = []
    if past_first:
        values = sorted(set(firsts.values()))
        if values and rng.random() < 0.7:
            moved = rng.choice(values)
            glyphs = [g for g, c in firsts.items() if c == moved]
        else:
            glyphs = [rng.choice(st.Coverage.glyphs)]
        for glyph in glyphs:
            firsts[glyph] = class1_count + rng.randint(0, 2)
        left += [g for g in glyphs if g in st.Coverage.glyphs]
    if past_second:
        values = sorted(set(seconds.values()))
        if values and rng.random() < 0.7:
            moved = rng.choice(values)
            glyphs = [g for g, c in seconds.items() if c == moved]
        else:
            glyphs = [rng.choice(maker.glyphs)]
        for glyph in glyphs:
            seconds[glyph] = class2_count + rng.randint(0, 2)
    st.ClassDef1 = ot.ClassDef()
    st.ClassDef1.classDefs = firsts
    st.ClassDef2 = ot.ClassDef()
    st.ClassDef2.classDefs = seconds
    later = [maker.later_kerning(first, maker.glyphs) for first in left[:2]]
    later.append(maker.later_kerning(rng.choice(st.Coverage.glyphs), maker.glyphs))
    return [st] + later


def apply_extra(extra, seed, glyphs, subtables):
    """The extra's lookups, from a random stream of its own: a list of
    (sub-tables, lookup flag), and whether the font takes the marks and GDEF."""
    rng = random.Random(1000003 * seed + 17)
    maker = Maker(rng, glyphs)
    lookups = [(subtables, 0)]
    if extra == "duplicate second glyphs":
        subtables.insert(rng.randint(0, len(subtables)), duplicate_seconds(maker))
    elif extra == "empty value formats":
        st = without_values(maker.format2([]) if rng.random() < 0.75 else maker.format1())
        covered = st.Coverage.glyphs
        subtables[0:0] = [st, maker.later_kerning(rng.choice(covered), glyphs)]
    elif extra == "classes past their count":
        subtables[0:0] = past_counts(maker)
    elif extra == "idle second format":
        st = with_idle_second_format(maker, maker.random_subtable())
        subtables.insert(rng.randint(0, len(subtables)), st)
    elif extra == "lookup flags":
        lookups = [(subtables, rng.choice([0, IGNORE_MARKS])),
                   ([maker.random_subtable() for _ in range(rng.randint(1, 2))],
                    rng.choice([IGNORE_MARKS, IGNORE_MARKS, 0]))]
        rng.shuffle(lookups)
    elif extra == "extension lookups":
        if rng.random() < 0.5:
            lookups.append(([maker.random_subtable()], 0))
    elif extra == "empty GPOS beside GDEF":
        st = ot.PairPos()
        st.Format = 1
        st.ValueFormat1, st.ValueFormat2 = 0x4, 0
        st.Coverage = ot.Coverage()
        st.Coverage.glyphs = []
        st.PairSet = []
        st.PairSetCount = 0
        lookups = [([st], 0)]
    marks = extra in ("lookup flags", "empty GPOS beside GDEF")
    return lookups, marks


def make_font(seed, path):
    rng = random.Random(seed)
    glyphs = [g for g in POOL if rng.random() < 0.85] or POOL[:2]
    while len(glyphs) < 5:
        glyphs = POOL[:len(glyphs) + 1]
    maker = Maker(rng, glyphs)
    case = CASES[seed % len(CASES)]
    subtables = maker.case(case)
    for _ in range(rng.randint(0, 2)):
        subtables.insert(rng.randint(0, len(subtables)), maker.random_subtable())
    subtables = [without_idle_second_format(st) for st in subtables]
    extra = EXTRAS[seed % len(EXTRAS)]
    lookups, marks = apply_extra(extra, seed, glyphs, subtables)

    marks = [name for name, _ in MARKS] if marks else []
    order = [".notdef"] + glyphs + marks
    cmap = {ord(g): g for g in glyphs}
    cmap.update({code: name for name, code in MARKS if name in marks})
    fb, advances = box_font(order, cmap, marks, "Pair Corpus %d" % seed)
    # feaLib makes the script and feature lists; the lookup's sub-tables are then ours.
    fb.addOpenTypeFeatures("languagesystem DFLT dflt;\nlanguagesystem latn dflt;\n"
                           "feature kern { pos %s %s -1; } kern;\n" % (glyphs[0], glyphs[1]))
    gpos = fb.font["GPOS"].table
    built = [pos_lookup(2, subtables, flag) for subtables, flag in lookups]
    if extra == "extension lookups":
        built = [as_extension(lookup) for lookup in built]
    gpos.LookupList.Lookup = built
    gpos.LookupList.LookupCount = len(built)
    for record in gpos.FeatureList.FeatureRecord:
        record.Feature.LookupListIndex = list(range(len(built)))
        record.Feature.LookupCount = len(built)
    if marks:
        gdef = newTable("GDEF")
        gdef.table = ot.GDEF()
        gdef.table.Version = 0x00010000
        gdef.table.GlyphClassDef = ot.ClassDef()
        gdef.table.GlyphClassDef.classDefs = {name: 3 if name in marks else 1
                                              for name in order[1:]}
        gdef.table.AttachList = gdef.table.LigCaretList = gdef.table.MarkAttachClassDef = None
        fb.font["GDEF"] = gdef
    fb.font.save(path)
    chars = "".join(glyphs) + "".join(chr(code) for name, code in MARKS if name in marks)
    return {"seed": seed, "file": path, "glyphs": order,
            "advances": [advances[name] for name in order], "chars": chars,
            "cases": [case, extra]}


def formats(path):
    font = TTFont(path)
    if "GPOS" not in font:
        return []
    result = []
    for lookup in font["GPOS"].table.LookupList.Lookup:
        for st in lookup.SubTable:
            if lookup.LookupType == 9 and st.ExtensionLookupType == 2:
                result.append(st.ExtSubTable.Format)
            elif lookup.LookupType == 2:
                result.append(st.Format)
    return result


def main():
    if sys.argv[1] == "--formats":
        print(json.dumps([formats(path) for path in sys.argv[2:]]))
        return
    first, count, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    os.makedirs(out, exist_ok=True)
    print(json.dumps([make_font(seed, os.path.join(out, "pairs-%d.ttf" % seed))
                      for seed in range(first, first + count)]))


if __name__ == "__main__":
    main()
