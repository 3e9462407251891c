/*
 * Checks how TTableKern reads, writes and edits kerning pairs, and how TKerningConverter carries
 * them to GPOS pair lookups and back. Input bytes are either saved by the table itself or put
 * together by hand from Header, Format0 and Format2, which allows wrong lengths, counts and search
 * fields. KernOracle lets fontTools decode or build the same kind of table as an independent
 * check. A TWarningWatch set up before the call under test collects its warnings, and Take hands
 * them over and starts afresh, so one watch can serve several steps.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <algorithm>
#include <numeric>
#include <tuple>
#include <vector>

#include "TableTestSupport.h"
#include "fontdata/FontException.h"
#include "fontdata/StreamPrimitives.h"
#include "fontio/tables/KernTableConverter.h"
#include "fontio/tables/TableKern.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/container/lists/SelectedGlyphs.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/featureset/GlyphClass.h"
#include "layout/gpos/PairAdjustment.h"
#include "rtl/Streams.h"
#include "support/StreamSupport.h"
#include "support/TestSupport.h"
#include "variations/masters/FontMasters.h"

namespace qm {
namespace {

using test::Load;
using test::Save;
using test::TBytes;
using test::TWarningWatch;
using Pair = std::tuple<int, int, int>;
using Pairs = std::vector<Pair>;

// Lists the pairs in the order the table holds them, so comparisons made with it check the order
// too.
Pairs PairsOf(const TTableKern& aKern) {
    Pairs result;
    for (qsizetype i = 0; i < aKern.GetCount(); ++i)
        result.emplace_back(aKern.Get(i)->Left, aKern.Get(i)->Right, aKern.Get(i)->Value);
    return result;
}

// Ignores the result of AddKerningPairNew, so a refused pair goes unnoticed here; tests of the
// limit call that method directly.
void Fill(TTableKern& aKern, const Pairs& aPairs) {
    for (const auto& [left, right, value] : aPairs)
        aKern.AddKerningPairNew(uint16_t(left), uint16_t(right), int16_t(value));
}

// A format 0 subtable with correct search fields; aLength < 0 writes the true length.
TBytes& Format0(TBytes& aBytes, const Pairs& aPairs, int aLength = -1) {
    // For 2 pairs of 6 bytes the search fields are 12, 1 and 0; for 3 pairs they are 12, 1 and 6.
    TBinarySearchHeader search;
    CalcBinarySearchParams(int32_t(aPairs.size()), 6, search);
    // Seven words make up the 14 bytes before the pairs. In the third one the high byte is the
    // format, 0, and the low byte holds the flags, here the one for horizontal kerning.
    aBytes.U16(0)
        .U16(aLength >= 0 ? aLength : int(14 + 6 * aPairs.size()))
        .U16(0x0001)
        .U16(uint32_t(aPairs.size()))
        .U16(search.SearchRange)
        .U16(search.EntrySelector)
        .U16(search.RangeShift);
    // The double cast writes a negative value in two's complement: -10 becomes FFF6.
    for (const auto& [left, right, value] : aPairs)
        aBytes.U16(left).U16(right).U16(uint16_t(int16_t(value)));
    return aBytes;
}

// Gives distinct pairs already in rising order: i = 250 gives (1, 50, -51). The values run from -1
// to -100, and with the counts used here the glyph ids stay below the 256 glyphs given to
// fontTools.
Pairs ManyPairs(int aCount) {
    Pairs result;
    for (int i = 0; i < aCount; ++i)
        result.emplace_back(i / 200, i % 200, -(i % 100) - 1);
    return result;
}

// fontTools decodes kern bytes to [left, right, value] glyph-id triples (sorted), or
// builds a kern table from such triples and gives its bytes.
constexpr const char* kKernScript = R"PY(
import sys, json
from fontTools.ttLib import TTFont, newTable
spec = json.load(open(sys.argv[1]))
font = TTFont()
font.setGlyphOrder(['g%d' % i for i in range(spec['glyphs'])])
if 'hex' in spec:
    kern = newTable('kern')
    kern.decompile(bytes.fromhex(spec['hex']), font)
    pairs = []
    for sub in kern.kernTables:
        for (l, r), v in sub.kernTable.items():
            pairs.append([font.getGlyphID(l), font.getGlyphID(r), v])
    print(json.dumps({'tables': len(kern.kernTables), 'pairs': sorted(pairs)}))
else:
    from fontTools.ttLib.tables._k_e_r_n import KernTable_format_0
    kern = newTable('kern')
    kern.version = 0
    sub = KernTable_format_0()
    sub.version, sub.format, sub.coverage = 0, 0, 1
    sub.kernTable = {('g%d' % l, 'g%d' % r): v for l, r, v in spec['pairs']}
    kern.kernTables = [sub]
    print(json.dumps({'hex': kern.compile(font).hex()}))
)PY";

// The keys of aInput choose the script's branch: "hex" decodes a table, otherwise "pairs" builds
// one. Both need "glyphs", which must exceed every glyph id used, since the script names its
// glyphs from that count.
QJsonObject KernOracle(const QJsonObject& aInput) {
    return test::RunPythonJson(QString::fromLatin1(kKernScript), aInput);
}

Pairs PairsFromJson(const QJsonArray& aArray) {
    Pairs result;
    for (const QJsonValue& v : aArray) {
        const QJsonArray p = v.toArray();
        result.emplace_back(p[0].toInt(), p[1].toInt(), p[2].toInt());
    }
    return result;
}

QJsonArray JsonOf(const Pairs& aPairs) {
    QJsonArray result;
    for (const auto& [left, right, value] : aPairs)
        result.append(QJsonArray{left, right, value});
    return result;
}

// The tag is compared with its case: capital letters are refused with an exception.
TEST(TableKern, OnlyTheKernTagIsAccepted) {
    EXPECT_EQ(test::MessageOf([] { TTableKern table("KERN"); }),
              "FontException: Creating Fonttable TTableKern with tag KERN");
}

TEST(TableKern, SavesSortedPairsInOneFormat0Subtable) {
    TTableKern kern;
    kern.SetVersion(0);
    Fill(kern, {{7, 3, -50}, {5, 9, 20}, {5, 2, -10}});
    // The subtable length is 14 + 3 * 6 = 32, or 0x20. The pairs come out by left glyph and then
    // by right glyph, so (5, 2) precedes (5, 9) although it was added last.
    EXPECT_EQ(Save(kern).toHex(), QByteArray("0000"
                                             "0001"
                                             "0000"
                                             "0020"
                                             "0001"
                                             "0003"
                                             "000c"
                                             "0001"
                                             "0006"
                                             "00050002fff6"
                                             "000500090014"
                                             "00070003ffce"));
    TTableKern empty;
    // Without pairs no subtable is written: four bytes remain, the version and a count of 0.
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(Save(empty).toHex(), QByteArray("00000000"));
}

TEST(TableKern, WrittenLengthWrapsAboveSixteenBits) {
    // 14 + 6 * 10000 = 60014 still fits the 16-bit length field. 14 + 6 * 11000 = 66014 does not,
    // and 66014 - 65536 leaves 478.
    for (const auto& [count, length] : {std::pair{10000, 60014}, std::pair{11000, 478}}) {
        TTableKern kern;
        Fill(kern, ManyPairs(count));
        const QByteArray bytes = Save(kern);
        // The first subtable starts at byte 4; its length field lies 2 bytes into it and its pair
        // count 6 bytes.
        EXPECT_EQ(test::Be16(bytes, 6), length) << count;
        EXPECT_EQ(test::Be16(bytes, 10), count);
        EXPECT_EQ(bytes.size(), 4 + 14 + 6 * count);
        TWarningWatch watch;
        TTableKern back;
        Load(back, bytes);
        // With 11000 pairs the length field is too small by 65536, so the reader must go by the
        // pair count to get them all back, and it must do so without a warning.
        EXPECT_EQ(PairsOf(back), ManyPairs(count)) << count;
        EXPECT_EQ(watch.Take(), QStringList()) << count;
    }
}

TEST(TableKern, FontToolsDecodesTheWrittenPairs) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    // The larger count also takes the wrapped length past fontTools.
    for (int count : {3, 11000}) {
        Pairs pairs = ManyPairs(count);
        TTableKern kern;
        // Given out of order: the table sorts them.
        for (auto it = pairs.rbegin(); it != pairs.rend(); ++it)
            kern.AddKerningPairNew(uint16_t(std::get<0>(*it)), uint16_t(std::get<1>(*it)),
                                   int16_t(std::get<2>(*it)));
        const QJsonObject result =
            KernOracle({{"glyphs", 256}, {"hex", QString::fromLatin1(Save(kern).toHex())}});
        EXPECT_EQ(result["tables"].toInt(), 1);
        EXPECT_EQ(PairsFromJson(result["pairs"].toArray()), pairs) << count;
    }
}

TEST(TableKern, ReadsTheTableFontToolsBuilds) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    // Listed in sorted order, as both the pair comparison and the byte comparison at the end need
    // it. The value 0 must not be dropped, and 32767 is the largest a signed 16-bit field holds.
    const Pairs pairs{{1, 2, -80}, {1, 9, 15}, {3, 2, -120}, {40, 41, 0}, {255, 1, 32767}};
    const QJsonObject built = KernOracle({{"glyphs", 256}, {"pairs", JsonOf(pairs)}});
    TWarningWatch watch;
    TTableKern kern;
    Load(kern, QByteArray::fromHex(built["hex"].toString().toLatin1()));
    EXPECT_EQ(PairsOf(kern), pairs);
    EXPECT_EQ(watch.Take(), QStringList());
    // And writes the same bytes back.
    EXPECT_EQ(Save(kern).toHex(), built["hex"].toString().toLatin1());
}

// One input for the reader. The warnings are compared as a whole list, so their number, wording
// and order all count.
struct TReadCase {
    std::string Name;
    QByteArray Bytes;
    Pairs Expected;
    QStringList Warnings;
};

class TableKernRead : public ::testing::TestWithParam<TReadCase> {};

TEST_P(TableKernRead, PairsAndWarnings) {
    TWarningWatch watch;
    TTableKern kern;
    Fill(kern, {{1, 1, 1}});  // a load starts afresh
    Load(kern, GetParam().Bytes);
    EXPECT_EQ(PairsOf(kern), GetParam().Expected);
    EXPECT_EQ(watch.Take(), GetParam().Warnings);
}

// The count is written as given and not checked against what follows; several cases announce more
// subtables than they supply.
TBytes Header(int aTables) {
    TBytes b;
    b.U16(0).U16(aTables);
    return b;
}

// A complete subtable of 14 bytes that the reader must step over: three header words, then four
// zero words. In 0x0201 the high byte is the format, 2.
TBytes Format2(int aVersion = 0) {
    TBytes b;
    b.U16(aVersion).U16(14).U16(0x0201).U16(0).U16(0).U16(0).U16(0);
    return b;
}

QByteArray Join(std::initializer_list<QByteArray> aParts) {
    QByteArray result;
    for (const QByteArray& part : aParts)
        result += part;
    return result;
}

const Pairs kAB{{4, 5, -30}, {4, 6, 12}};
const Pairs kC{{9, 9, -99}};

std::vector<TReadCase> ReadCases() {
    TBytes ab, c, dup, wrongSearch, cut, wrapped;
    Format0(ab, kAB);
    Format0(c, kC);
    Format0(dup, {{5, 7, -40}, {5, 7, -30}});
    Format0(wrongSearch, kAB);
    // Byte 8 of the subtable starts the search range and byte 12 the range shift. They become 7
    // and 9 where 12 and 0 belong; the reader reports both and still takes the pairs.
    wrongSearch.Data[8 + 0] = 0;
    wrongSearch.Data[8 + 1] = 7;
    wrongSearch.Data[12 + 1] = 9;
    Format0(cut, kAB);
    // Leaves 2 of the second pair's 6 bytes, so a single whole pair remains while the count still
    // says 2.
    cut.Data.chop(4);
    // A wrapped length of 2 must not end the walk inside the pairs.
    Format0(wrapped, kAB, 2);
    TBytes otherVersion;
    Format0(otherVersion, kC);
    // Changes the low byte of the subtable's own version, which makes it version 1; the reader
    // must pass over it with a warning and take the next one.
    otherVersion.Data[1] = 1;
    TBytes unknown;
    // The length of 6 covers just these three words, so the next subtable follows at once.
    unknown.U16(0).U16(6).U16(0x0101);
    TBytes zeroLength;
    // A length of 0 gives the walk no way forward. It must stop there, which is why the subtable
    // placed after it in the "zero length" case is not read.
    zeroLength.U16(0).U16(0).U16(0x0201);
    // The first format 0 subtable of version 0 supplies the pairs, and a second one is passed over
    // without a warning. The walk still goes on behind it: in the wrapped case the stated length
    // is 2, the true one 14 + 2 * 6 = 26, and the warning about the format 2 subtable shows that
    // the reader went on from the true end. Subtables are numbered from 1 in the messages. A table
    // too short for its 4-byte header loads as empty and without a warning.
    return {
        {"nTables 0", Header(0).Data + ab.Data, {}, {}},
        {"format 2 only",
         Header(1).Data + Format2(0).Data,
         {},
         {"Unsupported Kern FormatType 2 Version 0."}},
        {"format 2 then format 0",
         Join({Header(2).Data, Format2(3).Data, ab.Data}),
         kAB,
         {"Unsupported Kern FormatType 2 Version 3."}},
        {"two format 0", Join({Header(2).Data, ab.Data, c.Data}), kAB, {}},
        {"format 0 of another version, then one of version 0",
         Join({Header(2).Data, otherVersion.Data, ab.Data}),
         kAB,
         {"Unsupported Kern SubtableVersion: FormatType 0 SubtableVersion 1."}},
        {"unknown format",
         Join({Header(2).Data, unknown.Data, c.Data}),
         kC,
         {"Unknown Kern FormatType 1 Version 0."}},
        {"duplicate pair",
         Header(1).Data + dup.Data,
         {{5, 7, -40}},
         {"kern table has same kerning pair twice (5, 7) (or more)."}},
        {"wrong search fields",
         Header(1).Data + wrongSearch.Data,
         kAB,
         {"Integrity: Kern SubtableFormat0 SearchRange not correct (7 should be 12).",
          "Integrity: Kern SubtableFormat0 RangeShift not correct (9 should be 0)."}},
        {"nPairs beyond the bytes",
         Header(1).Data + cut.Data,
         {{4, 5, -30}},
         {"kern subtable counts 2 pairs but holds only 1."}},
        {"wrapped length then format 2",
         Join({Header(2).Data, wrapped.Data, Format2().Data}),
         kAB,
         {"Unsupported Kern FormatType 2 Version 0."}},
        {"zero length",
         Join({Header(3).Data, zeroLength.Data, c.Data}),
         {},
         {"Unsupported Kern FormatType 2 Version 0.", "kern subtable 1 has a length of 0 bytes."}},
        {"more subtables counted than present",
         Join({Header(40).Data, Format2().Data}),
         {},
         {"Unsupported Kern FormatType 2 Version 0.",
          "kern table ends before its subtable 2 of 40."}},
        {"cut in the header", QByteArray::fromHex("0000"), {}, {}},
        {"empty", QByteArray(), {}, {}},
    };
}

INSTANTIATE_TEST_SUITE_P(Cases, TableKernRead, ::testing::ValuesIn(ReadCases()),
                         test::CaseName<::testing::TestParamInfo<TReadCase>>);

// Pairs in file order as fonts have them: unsorted, runs of one left glyph
// broken up, the same glyph pair more than once. fontTools reads the same
// bytes; the table keeps each glyph pair once, sorted, and of repeated pairs
// the first in the file (fontTools keeps the last), reporting each repeat.
TEST(TableKern, ReadsOddPairOrdersAsFontToolsDoes) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    struct TOrderCase {
        const char* Name;
        Pairs InFile;
        // Counts the occurrences after the first of each pair: (6, 6) three times and (2, 2) twice
        // make 2 + 1 = 3, and as many warnings are expected.
        int Repeats;
    };
    Pairs many = ManyPairs(600);
    std::reverse(many.begin(), many.end());
    const TOrderCase cases[] = {
        {"sorted", {{1, 2, -1}, {1, 3, -2}, {2, 1, -3}}, 0},
        {"reversed", {{9, 9, -9}, {9, 1, 5}, {3, 7, -7}, {0, 0, 1}}, 0},
        {"left glyphs interleaved", {{4, 1, -4}, {2, 1, -2}, {4, 0, 40}, {2, 5, 25}, {3, 3, 3}}, 0},
        {"many reversed", many, 0},
        {"repeat of equal value", {{5, 7, -40}, {1, 1, 1}, {5, 7, -40}}, 1},
        {"repeats apart with other values",
         {{6, 6, -1}, {2, 2, 2}, {6, 6, -2}, {2, 2, 3}, {6, 6, -3}, {1, 9, 0}},
         3},
        {"repeat right after", {{8, 8, 10}, {8, 8, 11}, {7, 8, 12}}, 1},
    };
    for (const TOrderCase& c : cases) {
        TBytes bytes = Header(1);
        Format0(bytes, c.InFile);
        TWarningWatch watch;
        TTableKern kern;
        Load(kern, bytes.Data);
        EXPECT_EQ(watch.Take().size(), c.Repeats) << c.Name;
        const QJsonObject oracle =
            KernOracle({{"glyphs", 256}, {"hex", QString::fromLatin1(bytes.Data.toHex())}});
        // Starts from fontTools' sorted list without repeats, so the order and the set of pairs
        // are still checked independently; just the values are then taken from the file order. For
        // (6, 6) fontTools gives -3, which the loop turns into -1.
        Pairs read = PairsFromJson(oracle["pairs"].toArray());
        // fontTools keeps the last value of a repeated pair, the table the first.
        for (auto& [left, right, value] : read)
            for (const auto& [l, r, v] : c.InFile)
                if (l == left && r == right) {
                    value = v;
                    // Stops at the first occurrence; going on would let later repeats overwrite
                    // the value again.
                    break;
                }
        EXPECT_EQ(PairsOf(kern), read) << c.Name;
        // Written back sorted, each pair once: fontTools reads those bytes alike.
        const QJsonObject back =
            KernOracle({{"glyphs", 256}, {"hex", QString::fromLatin1(Save(kern).toHex())}});
        // The rewritten bytes hold no repeats, so fontTools' values need no correction this time.
        EXPECT_EQ(PairsFromJson(back["pairs"].toArray()), read) << c.Name;
    }
}

TEST(TableKern, EveryCutOfATableLoadsSafely) {
    TTableKern kern;
    Fill(kern, ManyPairs(40));
    // The saved table loses its own 4-byte header through mid(4), because Header(2) takes its
    // place with a count that includes the format 2 subtable.
    const QByteArray whole = Join({Header(2).Data, Format2().Data, Save(kern).mid(4)});
    TWarningWatch watch;
    for (qsizetype size = 0; size <= whole.size(); ++size) {
        // In memory of the cut's exact size: a read past it is a sanitizer report.
        const test::TExactBytes cut(whole.left(size));
        TBytesStream stream(cut.Bytes());
        TTableKern back;
        back.LoadFromStream(stream);
        // The pairs begin at byte 4 + 14 + 14 = 32. A cut at 40 leaves 8 bytes of them, so one
        // whole pair; a shorter cut than 32 leaves none.
        const qsizetype full = size >= 4 + 14 + 14 ? (size - 4 - 14 - 14) / 6 : 0;
        EXPECT_EQ(back.GetCount(), full) << size;
    }
}

TEST(TableKern, HostileFieldsLoadSafely) {
    TTableKern kern;
    Fill(kern, ManyPairs(5));
    // Counts three subtables but supplies two, so even the unchanged bytes make the reader look
    // for one more.
    const QByteArray whole = Join({Header(3).Data, Format2().Data, Save(kern).mid(4)});
    TWarningWatch watch;
    // Every header byte set to each extreme; the pairs never come from beyond the bytes.
    for (qsizetype at = 0; at < 4 + 14 + 14; ++at)
        for (char value : {char(0x00), char(0x01), char(0x7F), char(0xFF)}) {
            // A fresh copy for each try, so that no more than one byte differs from the whole
            // table.
            QByteArray bytes = whole;
            bytes[at] = value;
            TTableKern back;
            Load(back, bytes);
            // An upper bound and not an exact count: a changed version or format may rightly drop
            // the pairs, while a raised pair count must not yield more than the five that are
            // there.
            EXPECT_LE(back.GetCount(), 5) << at;
        }
}

TEST(TableKern, HoldsAtMost65535Pairs) {
    TTableKern kern;
    // The left glyph changes each time, so the table fills with 65535 distinct pairs, the most its
    // 16-bit count can state.
    for (int i = 0; i < 65535; ++i)
        ASSERT_TRUE(kern.AddKerningPairNew(uint16_t(i), 1, -1));
    // Refused because the table is full and not because the pair is known: the index lookup below
    // gives -1, its answer for an absent pair.
    EXPECT_FALSE(kern.AddKerningPairNew(7, 7, -7));
    EXPECT_EQ(kern.GetCount(), 65535);
    EXPECT_EQ(kern.KerningPairIndex(7, 7), -1);
    EXPECT_EQ(kern.KerningPairIndex(7, 1), 7);

    // Pairs handed over past the limit are reported.
    TMemoryStream stream;
    // The stream holds a 16-bit count and then 6 bytes for each pair: left, right, value.
    WriteUInt16BE(stream, 2);
    for (int i = 0; i < 2; ++i) {
        WriteUInt16BE(stream, 9);
        WriteUInt16BE(stream, 9);
        WriteInt16BE(stream, -9);
    }
    stream.SetPosition(0);
    TWarningWatch watch;
    // Pairs from a stream join those already in the table. With the table full both are refused,
    // and the message counts both although they are equal.
    kern.LoadKerningPairsFromStream(stream);
    EXPECT_EQ(watch.Take(),
              QStringList{"kern table holds at most 65535 pairs: 2 pairs were left out."});
}

TEST(TableKern, SelectedPairsTravelThroughAStream) {
    TTableKern kern;
    Fill(kern, {{1, 2, -10}, {3, 4, -20}, {5, 1, -30}, {6, 6, -40}});
    TSelectedGlyphList selected;
    // Glyph 1 is the right glyph of (5, 1) and the left one of (1, 2); being selected on either
    // side is enough for a pair to be saved.
    selected.SetSelected(1, true);
    TMemoryStream stream;
    kern.SaveKerningPairsToStream(stream, selected);
    // Last first, each pair once though both its glyphs may be selected.
    EXPECT_EQ(stream.Bytes().toHex(), QByteArray("0002"
                                                 "00050001ffe2"
                                                 "00010002fff6"));
    TTableKern other;
    stream.SetPosition(0);
    other.LoadKerningPairsFromStream(stream);
    // The order of the stream is kept: pairs loaded this way are not sorted.
    EXPECT_EQ(PairsOf(other), (Pairs{{5, 1, -30}, {1, 2, -10}}));

    // A count beyond the bytes is refused before anything is read.
    TMemoryStream cut;
    // Three pairs would need 18 bytes and 2 follow. The count of 2 checked at the end shows that
    // the failed call left the earlier pairs in place.
    WriteUInt16BE(cut, 3);
    WriteUInt16BE(cut, 1);
    cut.SetPosition(0);
    EXPECT_THROW(other.LoadKerningPairsFromStream(cut), EReadError);
    EXPECT_EQ(other.GetCount(), 2);
}

TEST(TableKern, RemovingPairs) {
    TTableKern kern;
    // Adding neither sorts nor rejects repeats, so index 1 below is the pair (1, 1).
    Fill(kern, {{2, 2, -1}, {1, 1, -2}, {2, 2, -3}, {2, 2, -4}});
    kern.Remove(kern.Get(1));
    TWarningWatch watch;
    kern.RemoveDuplicates();
    // The first of equal pairs stays.
    EXPECT_EQ(PairsOf(kern), (Pairs{{2, 2, -1}}));
    // One warning for each pair dropped: of the three equal ones, two go.
    EXPECT_EQ(watch.Take().size(), 2);
}

// --- conversion -------------------------------------------------------------------

class KernTableConverterTest : public ::testing::Test {
protected:
    // Glyphs 1 to 6 get the code points of 'B' to 'G'. The two without any serve to show that
    // GPOSToKern leaves such glyphs out.
    void SetUp() override {
        fFont.SetGlyphCount(8);
        for (int i = 0; i < 8; ++i) {
            fFont.Items(i)->SetName(QStringLiteral("g%1").arg(i));
            // g0 (.notdef) and g7 are not encoded.
            if (i > 0 && i < 7) fFont.Items(i)->CodePoints().Add('A' + i);
        }
    }
    TOpenTypeFeatureSet& Set() { return fFont.FeatureSet(); }
    TGlyphClass* Single(int aGlyph) { return Set().GlyphClasses().ForceByGlyphId(aGlyph); }
    // Use the class that ForceByClass hands back through result, not the one created here; it is
    // named before it is handed over.
    TGlyphClass* Multi(const std::vector<int>& aGlyphs) {
        auto created = Set().GlyphClasses().AddGlyphClass(gcsAuto, QString());
        for (int glyph : aGlyphs)
            created->AddGlyphByID(glyph);
        Set().GlyphClasses().CreateUniqueAutoClassName(created.get(), "Kern");
        TGlyphClass* result = nullptr;
        Set().GlyphClasses().ForceByClass(created, result);
        return result;
    }
    // With aInFeature false the lookup exists in the set but no feature refers to it, which
    // decides whether GPOSToKern takes its pairs. The caller gets the new subtable and reaches the
    // lookup through its parent.
    TGPOSPairLookupSub* NewKernLookup(bool aInFeature) {
        auto* lookup = static_cast<TGPOSPairLookup*>(Set().AddLookup(TLookupKind::PairAdjustment));
        lookup->SetName("latn_kern");
        if (aInFeature)
            Set().AddLookupToFeature(TOpenTypeScriptTag("latn"), TOpenTypeFeatureTagRec("kern"),
                                     false, lookup);
        return static_cast<TGPOSPairLookupSub*>(lookup->AddSubTable());
    }
    // Appends the pair, so the order of calls is the order in which pairs are matched. The
    // adjustment goes into the first glyph's advance in the default master; the second glyph gets
    // a layer with no value set, which a test can fill in through the returned pair.
    TGPOSPair* AddPair(TGPOSPairLookupSub* aSub, TGlyphClass* aFirst, TGlyphClass* aSecond,
                       int16_t aXAdvance) {
        auto* pair = aSub->Items().AddNew<TGPOSPair>(&Set(), aFirst, aSecond);
        TFontMaster* master = fFont.FontMasters().DefaultMaster();
        pair->LayersFirst().AddMaster(master)->Value().XAdvance = aXAdvance;
        pair->LayersSecond().AddMaster(master);
        return pair;
    }

    TFontContainer fFont;
};

TEST_F(KernTableConverterTest, KernPairsBecomeOneGlyphPairLookup) {
    TTableKern kern;
    // Glyph 9 lies beyond the font's 8 glyphs, so its pair is dropped with a warning. The pair of
    // value 0 is kept.
    Fill(kern, {{1, 2, -50}, {3, 1, 25}, {1, 9, -5}, {2, 2, 0}});
    const qsizetype lookupsBefore = Set().Lookups().Count();
    TWarningWatch watch;
    TKerningConverter::KernToGPOS(Set(), kern);
    EXPECT_EQ(watch.Take(), QStringList{"kern table: 1 pairs name glyphs the font does not have."});
    ASSERT_EQ(Set().Lookups().Count(), lookupsBefore + 1);
    auto* lookup = static_cast<TGPOSPairLookup*>(Set().Lookups().Last());
    EXPECT_EQ(lookup->Name(), "KerningFromKernTable");
    EXPECT_EQ(lookup->GetLookupType(), TLookupKind::PairAdjustment);
    ASSERT_EQ(lookup->SubTables().Count(), 1);
    const TGPOSPairList& items = lookup->SubTable(0)->Items();
    Pairs got;
    for (const TGPOSPair* pair : items) {
        EXPECT_TRUE(pair->ClassFirst()->IsSingleClass());
        // Plain kerning moves just the first glyph, so the second must carry no value at all.
        EXPECT_EQ(pair->GetValueFormatsSecond(), 0);
        got.emplace_back(pair->ClassFirst()->PrimaryGlyphIndex(),
                         pair->ClassSecond()->PrimaryGlyphIndex(),
                         pair->LayersFirst().DefaultValue().XAdvance);
    }
    // The pairs stand in the order of the kern table's list; conversion does not sort them.
    EXPECT_EQ(got, (Pairs{{1, 2, -50}, {3, 1, 25}, {2, 2, 0}}));
    // One single class per glyph, shared by the pairs.
    EXPECT_EQ(items[0]->ClassFirst(), Single(1));
    // Compares pointers: glyph 1 is left in the first pair and right in the second, and both must
    // use the same class object.
    EXPECT_EQ(items[1]->ClassSecond(), Single(1));
}

// A kern table that gives way to the font's GPOS kerning is not converted;
// the set is left as a conversion whose lookup is deleted again leaves it:
// the same single-glyph classes in the same order, the same warning.
TEST_F(KernTableConverterTest, UnusedKernTableLeavesTheClassesAConversionLeaves) {
    TTableKern kern;
    // The classes arise pair by pair: (1, 2) makes _g2 and _g1, (3, 1) adds _g3, (5, 4) adds _g4
    // and _g5, and (6, 6) adds _g6 once. The pair with glyph 9 adds none.
    Fill(kern, {{1, 2, -50}, {3, 1, 25}, {5, 4, -5}, {1, 9, -5}, {6, 6, 0}});
    const auto classes = [](TOpenTypeFeatureSet& aSet) {
        QStringList names;
        for (const TGlyphClass* glyphClass : aSet.GlyphClasses())
            names << glyphClass->Name();
        return names;
    };
    TWarningWatch watch;
    TKerningConverter::KernGlyphClasses(Set(), kern);
    EXPECT_EQ(watch.Take(), QStringList{"kern table: 1 pairs name glyphs the font does not have."});
    EXPECT_TRUE(Set().Lookups().IsEmpty());
    // Of a pair, the right glyph's class is made first.
    EXPECT_EQ(classes(Set()), (QStringList{"_g2", "_g1", "_g3", "_g4", "_g5", "_g6"}));

    // A second font with the same glyph names but no code points, so the class names can be
    // compared between the two sets.
    TFontContainer converted;
    converted.SetGlyphCount(8);
    for (int i = 0; i < 8; ++i)
        converted.Items(i)->SetName(QStringLiteral("g%1").arg(i));
    TKerningConverter::KernToGPOS(converted.FeatureSet(), kern);
    EXPECT_EQ(watch.Take(), QStringList{"kern table: 1 pairs name glyphs the font does not have."});
    // Deleting the lookup must leave behind the classes its pairs used, or the comparison below
    // would fail.
    converted.FeatureSet().DeleteLookup(converted.FeatureSet().Lookups().Last());
    EXPECT_EQ(classes(converted.FeatureSet()), classes(Set()));
}

TEST_F(KernTableConverterTest, GPOSKerningBecomesEncodedGlyphPairs) {
    TGPOSPairLookupSub* sub = NewKernLookup(true);
    // {g1, g2, g7} x {g3}: g7 is not encoded.
    AddPair(sub, Multi({1, 2, 7}), Single(3), -40);
    AddPair(sub, Single(4), Single(5), 0);    // no adjustment
    AddPair(sub, Single(1), Single(3), -99);  // after the class pair: not applied
    AddPair(sub, Single(0), Single(6), -5);   // .notdef is not encoded
    // A sub-table placing the second glyph as well is not plain kerning.
    auto* other = static_cast<TGPOSPairLookupSub*>(sub->Parent()->AddSubTable());
    TGPOSPair* placed = AddPair(other, Single(5), Single(6), -10);
    // This one placement rules out the whole subtable, so the advance of -10 does not reach the
    // kern table either.
    placed->LayersSecond().DefaultMaster()->Value().XPlacement = 3;
    // A lookup no feature uses is left out.
    AddPair(NewKernLookup(false), Single(6), Single(5), -70);
    // A second kerning lookup adds its pairs.
    AddPair(NewKernLookup(true), Single(6), Single(1), 12);

    TTableKern kern;
    // This pair is missing from the expected result: GPOSToKern replaces what the table held.
    Fill(kern, {{3, 3, 3}});
    TKerningConverter::GPOSToKern(Set(), kern);
    // The class pair unfolds into one pair for each encoded glyph: (1, 3) and (2, 3), both with
    // -40.
    EXPECT_EQ(PairsOf(kern), (Pairs{{1, 3, -40}, {2, 3, -40}, {6, 1, 12}}));
}

TEST_F(KernTableConverterTest, KernTableSurvivesTheRoundTripThroughGPOS) {
    TTableKern kern;
    // Only encoded glyphs and values other than 0 appear here, because GPOSToKern drops the others
    // and they would not come back.
    const Pairs pairs{{1, 2, -50}, {1, 3, -20}, {4, 6, 30}, {6, 6, -1}};
    Fill(kern, pairs);
    TKerningConverter::KernToGPOS(Set(), kern);
    // KernToGPOS leaves its lookup outside every feature. Without this step GPOSToKern would pass
    // over it and the result would be empty.
    Set().AddLookupToFeature(TOpenTypeScriptTag("latn"), TOpenTypeFeatureTagRec("kern"), false,
                             Set().Lookups().Last());
    TTableKern back;
    TKerningConverter::GPOSToKern(Set(), back);
    EXPECT_EQ(PairsOf(back), pairs);
}

TEST_F(KernTableConverterTest, PairsBeyondTheTablesLimitAreReported) {
    fFont.SetGlyphCount(300);
    // Every glyph needs a code point here, glyph 0 included, or its pairs would be left out before
    // the limit matters.
    for (int i = 0; i < 300; ++i)
        fFont.Items(i)->CodePoints().Add(0x100 + i);
    TGPOSPairLookupSub* sub = NewKernLookup(true);
    std::vector<int> glyphs(300);
    std::iota(glyphs.begin(), glyphs.end(), 0);
    TGlyphClass* classAll = Multi(glyphs);
    // 300 x 300 = 90,000 glyph pairs, each met twice.
    AddPair(sub, classAll, classAll, -3);
    AddPair(sub, classAll, classAll, -4);
    TWarningWatch watch;
    TTableKern kern;
    TKerningConverter::GPOSToKern(Set(), kern);
    EXPECT_EQ(kern.GetCount(), 65535);
    // The first class pair wins, so the value is -3 and not -4.
    EXPECT_EQ(PairsOf(kern).front(), Pair(0, 0, -3));
    // 90,000 - 65,535 = 24,465. The second class pair covers the same glyph pairs and does not
    // raise the number.
    EXPECT_EQ(watch.Take(),
              QStringList{"kern table holds at most 65535 pairs: 24465 pairs were left out."});
}

}  // namespace
}  // namespace qm
