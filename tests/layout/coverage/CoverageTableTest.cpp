/*
 * Checks how coverage tables and class definitions are written to and read from big-endian bytes,
 * how glyph lists become ranges and how classes are edited. Hand-written byte tables drive the
 * first tests. The last two take fontTools as a second opinion: random glyph sets become request
 * lines, RunOracle passes them all to a single Python process, and answer line n belongs to
 * request line n. That pairing needs exactly one answer line per request, so both tests check the
 * number of lines before indexing into them.
 */
#include <QByteArray>
#include <QList>
#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "fontdata/ByteReader.h"
#include "fontdata/StreamPrimitives.h"
#include "layout/LayoutExceptions.h"
#include "layout/coverage/ClassDef.h"
#include "layout/coverage/CoverageTable.h"
#include "layout/coverage/GlyphRanges.h"
#include "rtl/Streams.h"

using namespace qm;

namespace {

// Spells a table as 16-bit words, high byte first: 0x0102 becomes 01 02. Values are cut to their
// low 16 bits, so 0xFFFF is the largest that comes through unchanged.
QByteArray Words(std::initializer_list<int> aWords) {
    QByteArray bytes;
    for (int w : aWords) {
        bytes.append(char((w >> 8) & 0xFF));
        bytes.append(char(w & 0xFF));
    }
    return bytes;
}

// The list goes in as given; nothing is sorted here, so callers pass the glyphs in the order the
// table should hold them.
QByteArray WriteCoverage(const std::vector<GlyphID>& aGlyphs) {
    TOpenTypeCoverageTable table;
    table.Glyphs() = aGlyphs;
    TMemoryStream stream;
    table.SaveToStream(stream);
    return stream.Bytes();
}

std::vector<GlyphID> ReadCoverage(const QByteArray& aBytes) {
    TByteReader reader(aBytes);
    TOpenTypeCoverageTable table;
    table.LoadFromBytes(reader);
    return table.Glyphs();
}

QByteArray WriteClassDef(const std::vector<std::vector<GlyphID>>& aClasses) {
    TOTClassDef def;
    // The position in aClasses is the class number. ForceClass has to come first, since GetClass
    // throws EListError for a class that does not exist yet.
    for (size_t k = 0; k < aClasses.size(); ++k) {
        def.ForceClass(uint32_t(k));
        def.GetClass(int32_t(k))->Glyphs() = aClasses[k];
    }
    TMemoryStream stream;
    def.SaveToStream(stream);
    return stream.Bytes();
}

// glyph -> class of every glyph listed in classes 1 and up.
std::map<int, int> ClassMap(const TOTClassDef& aDef) {
    std::map<int, int> map;
    // A glyph listed in two classes ends up with the higher one here, because the later assignment
    // overwrites the earlier.
    for (int32_t k = 1; k < aDef.ClassCount(); ++k)
        for (GlyphID g : aDef.GetClass(k)->Glyphs())
            map[g] = k;
    return map;
}

TEST(CoverageTableTest, WriterChoosesTheSmallerFormat) {
    struct Case {
        std::vector<GlyphID> Glyphs;
        QByteArray Expected;
    };
    // Format 1 takes 4 + 2 * glyphs bytes, format 2 takes 4 + 6 * runs. The last case is a tie
    // too: six glyphs and two runs both come to 16 bytes. Its second range carries 3 because three
    // glyphs come before glyph 10.
    const Case cases[] = {
        {{5, 6, 7, 8}, Words({2, 1, 5, 8, 0})},  // 10 bytes against 12
        {{1, 3, 5}, Words({1, 3, 1, 3, 5})},     // 10 bytes against 22
        {{7, 8, 9}, Words({2, 1, 7, 9, 0})},     // a tie goes to format 2
        {{}, Words({2, 0})},                     // so does the empty list
        {{3, 4, 5, 10, 11, 12}, Words({2, 2, 3, 5, 0, 10, 12, 3})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WriteCoverage(c.Glyphs).toHex().toStdString(), c.Expected.toHex().toStdString());

    TOpenTypeCoverageTable table;
    table.Glyphs() = {5, 6, 7, 8};
    TMemoryStream stream;
    table.SaveToStreamFormat1(stream);
    EXPECT_EQ(stream.Bytes().toHex().toStdString(),
              Words({1, 4, 5, 6, 7, 8}).toHex().toStdString());
}

TEST(CoverageTableTest, ReaderCases) {
    EXPECT_EQ(ReadCoverage(Words({1, 3, 9, 2, 9})), (std::vector<GlyphID>{9, 2, 9}));
    // The first range states 7 as its starting coverage index, yet its glyphs land at the front of
    // the list: that word has no effect on the result.
    EXPECT_EQ(ReadCoverage(Words({2, 2, 10, 12, 7, 4, 3, 0})),
              (std::vector<GlyphID>{10, 11, 12}));  // a range ending before its start adds nothing
    // A range list the stream cannot hold adds nothing.
    EXPECT_TRUE(ReadCoverage(Words({2, 2, 10, 12, 0})).empty());
    // An unknown format is an error for coverage, whereas a class definition of unknown format
    // reads as empty.
    EXPECT_EQ(test::MessageOf([] {
                  ReadCoverage(Words({3, 0}));
              }),
              "EOTLFTableReaderException: Unsupported Coverage table format");

    TOpenTypeCoverageTable table;
    const QByteArray oneBytes = Words({1, 77});
    TByteReader one(oneBytes);
    // With true, the count includes one glyph that is not stored, so a count of n is followed by n
    // - 1 ids. A count of 1 reads nothing more and leaves the position at 2, right after the count
    // word.
    table.LoadFormat1FromBytes(one, true);
    EXPECT_EQ(table.Count(), 0);
    EXPECT_EQ(one.Pos(), 2);
    const QByteArray threeBytes = Words({3, 8, 9});
    TByteReader three(threeBytes);
    table.LoadFormat1FromBytes(three, true);
    EXPECT_EQ(table.Glyphs(), (std::vector<GlyphID>{8, 9}));
}

TEST(CoverageTableTest, ReadersRejectCountsAndRangesTheTableCannotHold) {
    const QByteArray cases[] = {
        Words({1, 5, 1, 2}),  // five glyphs announced, two there
        // Two full ranges name 131072 glyphs.
        Words({2, 2, 0, 0xFFFF, 0, 0, 0xFFFF, 0}),
    };
    for (const QByteArray& bytes : cases)
        EXPECT_THROW(ReadCoverage(bytes), EOTLFTableReaderException) << bytes.toHex().data();

    // A cut-off range list throws here, while coverage reads it as an empty list. In the second
    // case, start 65535 with two entries would reach glyph 65536.
    const QByteArray classDefs[] = {
        Words({1, 0, 4, 1, 1}),                     // count beyond the bytes
        Words({1, 0xFFFF, 2, 1, 1}),                // runs past glyph 65535
        Words({2, 2, 0, 0xFFFF, 1, 0, 0xFFFF, 2}),  // 131072 glyphs
        Words({2, 3, 0, 5, 1}),                     // ranges cut short
    };
    for (const QByteArray& bytes : classDefs) {
        TByteReader reader(bytes);
        TOTClassDef def;
        EXPECT_THROW(def.LoadFromBytes(reader), EOTLFTableReaderException) << bytes.toHex().data();
    }
}

TEST(CoverageTableTest, SortAndAddUnique) {
    TOpenTypeCoverageTable table;
    // The second 9 and the second 3 are dropped, leaving 9, 3, 1 in order of arrival until the
    // sort.
    for (GlyphID g : {9, 3, 9, 1, 3})
        table.AddUnique(g);
    table.SortByGlyphIndex();
    EXPECT_EQ(table.Glyphs(), (std::vector<GlyphID>{1, 3, 9}));
}

TEST(GlyphRangesTest, RangesFollowListOrder) {
    TGlyphIdList glyphs;
    for (GlyphID g : {10, 11, 3, 4, 5, 20})
        glyphs.Add(g);
    TCoverageRangeList coverage;
    coverage.Assign(glyphs);
    ASSERT_EQ(coverage.Count(), 3);
    // Data is the list position of a range's first glyph. The runs are 10-11, 3-5 and 20, starting
    // at positions 0, 2 and 5.
    EXPECT_EQ(coverage.Items(0).Data, 0u);
    EXPECT_EQ(coverage.Items(1).Data, 2u);
    EXPECT_EQ(coverage.Items(2).Data, 5u);
    // Sorting must also renumber Data, or glyphs would map to positions of the old order. With 3-5
    // in front, three glyphs precede 10 and five precede 20.
    coverage.SortByRange();
    EXPECT_EQ(coverage.Items(0).StartGlyph, 3u);
    EXPECT_EQ(coverage.Items(0).Data, 0u);
    EXPECT_EQ(coverage.Items(1).Data, 3u);
    EXPECT_EQ(coverage.Items(2).Data, 5u);

    TClassRangeList classes;
    // In a class range list Data carries the class, so the last range gives 4 where the coverage
    // list gave 5. Assigning an empty list leaves the three ranges in place.
    classes.ClassId = 4;
    classes.Assign(glyphs);
    classes.Assign(TGlyphIdList());
    EXPECT_EQ(classes.Count(), 3);
    EXPECT_EQ(classes.Items(2).Data, 4u);

    coverage::TGlyphClassList list;
    // The same glyphs go in under two classes, and the class given first wins: 11 answers 2, not
    // 1. Glyph 12 is in neither list and answers 0.
    list.AddGlyphList(glyphs, 2);
    list.AddGlyphList(glyphs, 1);
    EXPECT_EQ(list.GlyphClass(11), 2u);
    EXPECT_EQ(list.GlyphClass(12), 0u);
    list.SortByGlyphId();
    EXPECT_EQ(list.Items(0).GlyphId, 3);
    EXPECT_EQ(list.Items(0).ClassId, 2u);
}

TEST(ClassDefTest, WriterChoosesTheFormat) {
    struct Case {
        std::vector<std::vector<GlyphID>> Classes;
        QByteArray Expected;
    };
    // The outer position is the class number. Format 1 stores one class word for every glyph from
    // the first to the last, gaps included, so 10 to 20 needs 11 words. Format 2 stores three
    // words per run.
    const Case cases[] = {
        // Two ranges (16 bytes) beat 6 + 2 * 11 bytes.
        {{{}, {10, 11, 12}, {20}}, Words({2, 2, 10, 12, 1, 20, 20, 2})},
        // A glyph in two classes leaves only format 1; the lower class wins.
        {{{}, {40}, {40}}, Words({1, 40, 1, 1})},
        // Format 1 when strictly smaller: 8 bytes against 16.
        {{{}, {5}, {6}}, Words({1, 5, 2, 1, 2})},
        // Nothing outside class 0.
        {{{1, 2, 3}}, Words({2, 0})},
        {{{}, {}, {}}, Words({2, 0})},
        // A class listing a glyph twice rules out format 2.
        {{{}, {7, 7, 8}}, Words({1, 7, 2, 1, 1})},
        // Classes are sorted before their runs are taken.
        {{{}, {12, 10, 11}}, Words({2, 1, 10, 12, 1})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WriteClassDef(c.Classes).toHex().toStdString(), c.Expected.toHex().toStdString());
}

TEST(ClassDefTest, ReaderAndEditing) {
    TOTClassDef def;
    EXPECT_EQ(def.ClassCount(), 1);
    // Format 1 from glyph 10 with classes 2, 0, 2. The highest class sets the count to 3, although
    // class 1 gets no glyph. The explicit 0 files glyph 11 under class 0, while glyph 13, which
    // the table does not mention, answers -1.
    const QByteArray f1Bytes = Words({1, 10, 3, 2, 0, 2});
    TByteReader f1(f1Bytes);
    def.LoadFromBytes(f1);
    EXPECT_EQ(def.ClassCount(), 3);
    EXPECT_EQ(def.GetClass(0)->Glyphs(), (std::vector<GlyphID>{11}));
    EXPECT_EQ(def.GetClass(2)->Glyphs(), (std::vector<GlyphID>{10, 12}));
    EXPECT_EQ(def.ClassOf(12), 2);
    EXPECT_EQ(def.ClassOf(13), -1);

    // The range 9 to 8 ends before it starts and adds no glyph to class 1.
    const QByteArray f2Bytes = Words({2, 2, 5, 6, 3, 9, 8, 1});
    TByteReader f2(f2Bytes);
    def.LoadFromBytes(f2);
    EXPECT_EQ(def.ClassCount(), 4);
    EXPECT_TRUE(def.GetClass(1)->IsEmpty());
    EXPECT_EQ(def.GetClass(3)->Glyphs(), (std::vector<GlyphID>{5, 6}));

    // An unknown format does not throw: it discards what was loaded before and leaves only an
    // empty class 0.
    const QByteArray f3Bytes = Words({3, 1, 2, 3});
    TByteReader f3(f3Bytes);
    def.LoadFromBytes(f3);
    EXPECT_EQ(def.ClassCount(), 1);
    EXPECT_TRUE(def.GetClass(0)->IsEmpty());
    EXPECT_THROW(def.GetClass(1), EListError);

    def.AddRange(2, 4, 6);
    def.AddRange(2, 9, 8);
    // A range stops at the last glyph index; one beyond it only makes the class.
    TOTClassDef edge;
    // Ids are appended in call order, not sorted: the first range is cut after 0xFFFF, then 3 and
    // 4 follow.
    edge.AddRange(1, 0xFFFE, 0x10003);
    edge.AddRange(1, 3, 4);
    edge.AddRange(2, 0x10000, 0x10001);
    EXPECT_EQ(edge.GetClass(1)->Glyphs(), (std::vector<GlyphID>{0xFFFE, 0xFFFF, 3, 4}));
    EXPECT_EQ(edge.ClassCount(), 3);
    EXPECT_TRUE(edge.GetClass(2)->IsEmpty());
    // Takes glyph 5 out of class 2 and puts it in class 4, which does not exist yet. The count
    // grows to 5, with class 3 empty in between.
    def.MoveToClass(5, 2, 4);
    EXPECT_EQ(def.GetClass(2)->Glyphs(), (std::vector<GlyphID>{4, 6}));
    EXPECT_EQ(def.GetClass(4)->Glyphs(), (std::vector<GlyphID>{5}));
    TOTClassDef copy;
    copy.Assign(def);
    // ClearFull removes even class 0, so the count drops to 0, below the 1 of a new definition.
    // The copy taken before must keep its own glyphs.
    def.ClearFull();
    EXPECT_EQ(def.ClassCount(), 0);
    EXPECT_EQ(copy.ClassCount(), 5);
    EXPECT_EQ(ClassMap(copy), (std::map<int, int>{{4, 2}, {5, 4}, {6, 2}}));
}

// --- fontTools as the oracle ---------------------------------------------------

constexpr const char* kDecodeScript = R"(
import sys
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables import otTables
from fontTools.ttLib.tables.otBase import OTTableReader, OTTableWriter
from fontTools.otlLib import builder
font = TTFont()
order = ['g%d' % i for i in range(65536)]
font.setGlyphOrder(order)
gid = {n: i for i, n in enumerate(order)}
for line in sys.stdin.read().split('\n'):
    if not line:
        continue
    kind, _, rest = line.partition(' ')
    if kind == 'cov':
        t = otTables.Coverage()
        t.decompile(OTTableReader(bytes.fromhex(rest)), font)
        print(' '.join(str(gid[n]) for n in t.glyphs))
    elif kind == 'cd':
        t = otTables.ClassDef()
        t.decompile(OTTableReader(bytes.fromhex(rest)), font)
        print(' '.join('%d:%d' % (gid[n], c) for n, c in sorted(t.classDefs.items(), key=lambda x: gid[x[0]]) if c))
    elif kind == 'bcov':
        w = OTTableWriter()
        builder.buildCoverage(['g%s' % g for g in rest.split()], gid).compile(w, font)
        print(w.getAllData().hex())
    elif kind == 'bcd':
        # The builder numbers the classes itself: print its numbering beside the bytes.
        b = builder.ClassDefBuilder(useClass0=False)
        groups = {}
        for p in rest.split():
            g, c = p.split(':')
            groups.setdefault(c, []).append('g' + g)
        for c in sorted(groups):
            b.add(set(groups[c]))
        t = b.build()
        w = OTTableWriter()
        t.compile(w, font)
        print(w.getAllData().hex() + '|' + ' '.join('%d:%d' % (gid[n], c) for n, c in sorted(t.classDefs.items(), key=lambda x: gid[x[0]]) if c))
)";

// The whole input goes through one process because the script sets up 65536 glyph names before it
// answers anything.
QList<QByteArray> RunOracle(const QByteArray& aInput) {
    const test::ProcessResult result =
        test::RunPython(QString::fromUtf8(kDecodeScript), {}, aInput);
    EXPECT_EQ(result.ExitCode, 0) << result.StdErr.toStdString();
    QList<QByteArray> lines = result.StdOut.split('\n');
    // The output ends with a newline, which split turns into one extra empty element. Only that
    // one is removed: a blank line before it is the answer for an empty glyph set and must still
    // count.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// Random sorted glyph sets: runs and scattered glyphs in several densities, so
// both formats are chosen.
std::vector<std::vector<GlyphID>> RandomSets(std::mt19937& aRandom, int aCount) {
    std::vector<std::vector<GlyphID>> sets;
    for (int i = 0; i < aCount; ++i) {
        std::set<GlyphID> glyphs;
        const int size = std::uniform_int_distribution<int>(0, 400)(aRandom);
        // With span at least size + 1 there are more possible starts than glyphs wanted, so the
        // loop below can reach size. A small span packs the glyphs into runs, a wide one scatters
        // them.
        const int span = std::uniform_int_distribution<int>(size + 1, 65535)(aRandom);
        const int runLength = std::uniform_int_distribution<int>(1, 30)(aRandom);
        while (int(glyphs.size()) < size) {
            const int start = std::uniform_int_distribution<int>(0, span)(aRandom);
            for (int g = start; g < start + runLength && g <= 65535 && int(glyphs.size()) < size;
                 ++g)
                glyphs.insert(GlyphID(g));
        }
        sets.emplace_back(glyphs.begin(), glyphs.end());
    }
    return sets;
}

// Uses the same form as the script's print, so answers compare as plain text.
QByteArray JoinIds(const std::vector<GlyphID>& aGlyphs) {
    QByteArray text;
    for (GlyphID g : aGlyphs) {
        if (!text.isEmpty()) text += ' ';
        text += QByteArray::number(g);
    }
    return text;
}

// Gives "5:1 6:2" for glyph 5 in class 1 and glyph 6 in class 2. The map keeps glyphs ascending,
// which is also how the script sorts its answer.
QByteArray JoinMap(const std::map<int, int>& aMap) {
    QByteArray text;
    for (const auto& [glyph, cls] : aMap) {
        if (!text.isEmpty()) text += ' ';
        text += QByteArray::number(glyph) + ':' + QByteArray::number(cls);
    }
    return text;
}

TEST(CoverageOracleTest, TablesWeWriteDecodeInFontTools) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    std::mt19937 random(2024);
    const auto coverages = RandomSets(random, 60);
    std::vector<std::map<int, int>> classDefs;
    QByteArray input;
    for (const auto& glyphs : coverages)
        input += "cov " + WriteCoverage(glyphs).toHex() + '\n';
    for (int i = 0; i < 60; ++i) {
        // Disjoint classes dealt from one random set.
        const auto glyphs = RandomSets(random, 1).front();
        const int classes = std::uniform_int_distribution<int>(1, 12)(random);
        // One entry more than there are classes, because entry 0 stands for class 0 and stays
        // empty.
        std::vector<std::vector<GlyphID>> def(size_t(classes) + 1);
        std::map<int, int> expected;
        for (GlyphID g : glyphs) {
            // Taken on odd i. On even i the division by 7 decides, so glyphs 14 to 20, for
            // example, share a class.
            const int k = std::uniform_int_distribution<int>(1, classes)(random);
            // Half the sets keep whole runs in one class, the way kerning classes look.
            const int cls = i % 2 ? k : 1 + (g / 7) % classes;
            def[size_t(cls)].push_back(g);
            expected[g] = cls;
        }
        classDefs.push_back(expected);
        input += "cd " + WriteClassDef(def).toHex() + '\n';
    }
    const QList<QByteArray> lines = RunOracle(input);
    ASSERT_EQ(lines.size(), 120);
    for (size_t i = 0; i < coverages.size(); ++i)
        EXPECT_EQ(lines[qsizetype(i)], JoinIds(coverages[i])) << "coverage " << i;
    for (size_t i = 0; i < classDefs.size(); ++i)
        EXPECT_EQ(lines[qsizetype(60 + i)], JoinMap(classDefs[i])) << "class definition " << i;
}

TEST(CoverageOracleTest, TablesFontToolsBuildsReadBackEqual) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    std::mt19937 random(77);
    const auto coverages = RandomSets(random, 40);
    std::vector<std::map<int, int>> classDefs;
    QByteArray input;
    for (const auto& glyphs : coverages)
        input += "bcov " + JoinIds(glyphs) + '\n';
    for (const auto& glyphs : RandomSets(random, 40)) {
        // Classes 1 to 9 are dealt in blocks of five: glyphs 0 to 4 get 1, 5 to 9 get 2, and 45
        // starts again at 1.
        std::map<int, int> expected;
        for (GlyphID g : glyphs)
            expected[g] = 1 + (g / 5) % 9;
        classDefs.push_back(expected);
        input += "bcd " + JoinMap(expected) + '\n';
    }
    const QList<QByteArray> lines = RunOracle(input);
    ASSERT_EQ(lines.size(), 80);
    for (size_t i = 0; i < coverages.size(); ++i)
        EXPECT_EQ(ReadCoverage(QByteArray::fromHex(lines[qsizetype(i)])), coverages[i]) << i;
    for (size_t i = 0; i < classDefs.size(); ++i) {
        const QList<QByteArray> parts = lines[qsizetype(40 + i)].split('|');
        ASSERT_EQ(parts.size(), 2);
        const QByteArray bytes = QByteArray::fromHex(parts[0]);
        TByteReader reader(bytes);
        TOTClassDef def;
        def.LoadFromBytes(reader);
        // The builder may number the classes differently from the request, so the map read back is
        // compared with the numbering after the bar, and only its size with ours.
        EXPECT_EQ(JoinMap(ClassMap(def)), parts[1]) << i;
        EXPECT_EQ(ClassMap(def).size(), classDefs[i].size()) << i;
    }
}

}  // namespace
