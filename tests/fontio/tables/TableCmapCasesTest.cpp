/*
 * Tests the cmap table from raw bytes up to editing calls. Small builders write subtables byte by
 * byte, with header fields that may contradict the data, and TableWith puts the encoding records
 * in front. The tables are then loaded, and their mappings are compared as sorted code and glyph
 * pairs or by count. Other tests start from mappings, save them and inspect the bytes, in one case
 * through an external fontTools-based reader. The later tests cover lookups, glyph renumbering,
 * and copying mappings between subtables and streams.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <random>

#include "CmapOracle.h"
#include "TableTestSupport.h"
#include "fontdata/FontException.h"
#include "fontio/tables/cmap/TableCmap.h"
#include "rtl/Streams.h"
#include "support/StreamSupport.h"
#include "support/TestSupport.h"

namespace qm {
namespace {

using test::Be16;
using test::Be32;
using test::Load;
using test::Save;
using test::TBytes;
using test::TCodeGlyphPairs;

// A cmap table whose records all point at the one subtable that follows them.
QByteArray TableWith(const std::vector<std::pair<uint16_t, uint16_t>>& aRecords,
                     const QByteArray& aSubTable) {
    // The header takes 4 bytes and each record 8, so the shared offset is 4 + 8 * count: 12 for
    // one record, 28 for three. Sharing one subtable lets a test vary platform and encoding alone.
    TBytes t;
    t.U16(0).U16(uint32_t(aRecords.size()));
    for (const auto& [p, e] : aRecords)
        t.U16(p).U16(e).U32(4 + 8 * uint32_t(aRecords.size()));
    return t.Data + aSubTable;
}

// Throws on a missing subtable, so a wrong platform or encoding fails that test with a message
// instead of dereferencing null.
TCmapEncodingSubTable& Sub(TTableCmap& aCmap, uint16_t aPlatform, uint16_t aEncoding) {
    TCmapEncodingSubTable* sub = aCmap.GetCmapEncodingSubTable(aPlatform, aEncoding);
    if (sub == nullptr) throw std::runtime_error("missing subtable");
    return *sub;
}

// --- Format 4 segments ----------------------------------------------------------------------

struct TSegment {
    // First and last code, both inclusive. IsArray is true when the segment's range offset is not
    // 0, meaning its glyphs come from the glyph array rather than from adding a delta.
    int Start;
    int End;
    bool IsArray;
    bool operator==(const TSegment&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TSegment. Without it a failed comparison would print raw bytes.
void PrintTo(const TSegment& s, std::ostream* os) {
    *os << std::hex << "[" << s.Start << ".." << s.End << (s.IsArray ? " array]" : " delta]");
}

// The segments of the format 4 subtable of a one-record table.
std::vector<TSegment> Segments(const QByteArray& aTable) {
    // With one record the subtable offset is at byte 8. The word at 6 is twice the segment count
    // n. End codes start at 14, start codes at 16 + 2n after a padding word, deltas at 16 + 4n and
    // range offsets at 16 + 6n. For n = 3 this gives 14, 22, 28 and 34.
    const int sub = int(Be32(aTable, 8));
    const int n = Be16(aTable, sub + 6) / 2;
    std::vector<TSegment> result;
    for (int i = 0; i < n; ++i)
        result.push_back({Be16(aTable, sub + 16 + 2 * n + 2 * i), Be16(aTable, sub + 14 + 2 * i),
                          Be16(aTable, sub + 16 + 6 * n + 2 * i) != 0});
    return result;
}

// One row of the segmentation test: the mappings as (code, glyph) and the segments expected in the
// saved bytes, including the final FFFF one.
struct TSegmentCase {
    const char* Name;
    std::vector<std::pair<int, int>> Mappings;
    std::vector<TSegment> Expected;
};

// Codes 100 to 110 get falling glyphs 300, 293 down to 230, which no delta can cover. Codes 111 to
// 119 get 500 to 508, a run long enough to be split off although the codes continue without a gap.
std::vector<std::pair<int, int>> TwentyCodes() {
    std::vector<std::pair<int, int>> m;
    for (int i = 0; i < 11; ++i)
        m.emplace_back(100 + i, 300 - 7 * i);
    for (int i = 0; i < 9; ++i)
        m.emplace_back(111 + i, 500 + i);
    return m;
}

// The first two rows mark the threshold. Codes 10 to 13 with glyphs 20 to 23 stand alone as a
// delta segment, and code 14 gets its own. With just three rising pairs, splitting is not done and
// code 13 joins them in an array segment. In the FFFF row, glyphs 5 and 9 do not rise by one, so
// the two codes share an array segment, and FFFF appears only as the closing segment.
const TSegmentCase kSegmentCases[] = {
    {"four rising pairs make a delta segment",
     {{10, 20}, {11, 21}, {12, 22}, {13, 23}, {14, 99}},
     {{10, 13, false}, {14, 14, false}, {0xFFFF, 0xFFFF, false}}},
    {"three rising pairs then a contiguous code make an array segment",
     {{10, 20}, {11, 21}, {12, 22}, {13, 99}},
     {{10, 13, true}, {0xFFFF, 0xFFFF, false}}},
    {"twenty codes split before their last nine rising glyphs",
     TwentyCodes(),
     {{100, 110, true}, {111, 119, false}, {0xFFFF, 0xFFFF, false}}},
    {"a mapping of FFFF is not written",
     {{0xFFFD, 5}, {0xFFFE, 9}, {0xFFFF, 10}},
     {{0xFFFD, 0xFFFE, true}, {0xFFFF, 0xFFFF, false}}},
    {"an empty map has only the final segment", {}, {{0xFFFF, 0xFFFF, false}}},
};

class Format4Segments : public ::testing::TestWithParam<TSegmentCase> {};

TEST_P(Format4Segments, AreBuiltAsTheSegmentationRulesSay) {
    TTableCmap cmap;
    // Mappings are listed as (code, glyph), but the add call takes the glyph first. Both are
    // integers, so swapped arguments would still compile.
    TCmapEncodingSubTable& sub = *cmap.AddNewPlatform(3, 1)->CmapEncodingSubTable;
    for (const auto& [code, glyph] : GetParam().Mappings)
        sub.AddCharacterToGlyphIndexMappings(glyph, code);
    const QByteArray bytes = Save(cmap);
    EXPECT_EQ(Segments(bytes), GetParam().Expected);
    TTableCmap back;
    Load(back, bytes);
    TCodeGlyphPairs expected = test::Pairs(sub);
    // Code FFFF belongs to the closing segment and is not written, so it has to leave the expected
    // pairs although the source subtable may hold it.
    std::erase_if(expected, [](const auto& p) { return p.first == 0xFFFF; });
    EXPECT_EQ(test::Pairs(Sub(back, 3, 1)), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Format4Segments, ::testing::ValuesIn(kSegmentCases),
                         [](const auto& info) { return test::CaseName(info); });

TEST(TableCmap, Format4TooLargeIsReportedAndTheFullMapGoesToFormat12) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    TTableCmap cmap;
    TCmapEncodingSubTable& bmp = *cmap.AddNewPlatform(3, 1)->CmapEncodingSubTable;
    // A fixed seed keeps the glyphs the same on every run. They lie between 1 and 60000, so none
    // is the missing glyph 0.
    std::mt19937 rng(5);
    // Every other code with unrelated glyphs: one segment per mapping.
    for (int code = 0x100; code < 0x100 + 2 * 12000; code += 2)
        bmp.AddCharacterToGlyphIndexMappings(int32_t(1 + rng() % 60000), code);
    // Taken before the overflow handling and the save, as the reference for both the complete and
    // the shortened subtable.
    const TCodeGlyphPairs full = test::Pairs(bmp);
    // A one-code segment costs 8 bytes, so 12000 of them need about 96000, well over the 65535
    // that the 16-bit length can state.
    EXPECT_TRUE(bmp.Format4Overflows());
    EXPECT_TRUE(cmap.AddFullMapsForFormat4Overflow());
    // The second call finds the full maps already there and adds nothing, hence false. The first
    // call created both the (0, 4) and the (3, 10) entry.
    EXPECT_FALSE(cmap.AddFullMapsForFormat4Overflow());
    ASSERT_NE(cmap.GetCmapEncodingSubTable(0, 4), nullptr);
    ASSERT_NE(cmap.GetCmapEncodingSubTable(3, 10), nullptr);
    EXPECT_EQ(Sub(cmap, 3, 10).SubTableFormat(), 12);

    const QByteArray bytes = Save(cmap);
    // The bytes go through a separate reader, so an error made alike in saving and loading cannot
    // hide.
    const QJsonObject oracle = test::CmapOracle("table", test::WriteTemp(bytes, "overflow.cmap"));
    ASSERT_FALSE(oracle.contains("error")) << oracle["error"].toString().toStdString();
    for (const QJsonValue& v : oracle["subtables"].toArray()) {
        const QJsonObject st = v.toObject();
        const TCodeGlyphPairs got = test::JsonPairs(st);
        if (st["f"].toInt() == 12) {
            EXPECT_EQ(got, full);
        } else {
            // The written part is a prefix of the map, within the 16-bit length.
            ASSERT_LT(got.size(), full.size());
            EXPECT_TRUE(std::equal(got.begin(), got.end(), full.begin()));
            // Guards against cutting too much. 16 fixed bytes and 8 per segment allow 8189
            // segments in 65535 bytes, of which one is the closing segment, so about 8188 mappings
            // fit.
            EXPECT_GT(got.size(), 8000u);
        }
    }
}

// --- Table-level cases -------------------------------------------------------------------------

TEST(TableCmap, IdenticalSubtablesAreWrittenOnceAndReadAsTwoEntries) {
    TTableCmap cmap;
    for (auto [p, e] : {std::pair{0, 3}, std::pair{3, 1}})
        for (int c = 0x41; c < 0x5B; ++c)
            cmap.Add(uint16_t(p), uint16_t(e), uint16_t(c), c - 0x40);
    const QByteArray bytes = Save(cmap);
    // Two records end at 4 + 2 * 8 = 20. Both offsets, at bytes 8 and 16, point there, and the
    // total size is 20 plus the single subtable length stored at byte 22, so no second copy
    // follows.
    EXPECT_EQ(Be32(bytes, 8), 20u);
    EXPECT_EQ(Be32(bytes, 16), 20u);
    EXPECT_EQ(bytes.size(), 20 + Be16(bytes, 22));
    TTableCmap back;
    Load(back, bytes);
    ASSERT_EQ(back.GetNumberOfEncodingTables(), 2);
    EXPECT_EQ(test::Pairs(Sub(back, 0, 3)), test::Pairs(Sub(back, 3, 1)));
    EXPECT_EQ(Sub(back, 3, 1).GetGlyphIndex(0x5A), 26);
}

TEST(TableCmap, Format6WithoutCodesBelow256WritesOneEmptyEntry) {
    TTableCmap cmap;
    TCmapEncodingSubTable& sub = *cmap.CmapMappingTable().Add(1, 0, 6)->CmapEncodingSubTable;
    // Code 0x300 is out of reach for this subtable's output. Instead of an entry count of 0, the
    // save writes first code 0, one entry and glyph 0, which gives length 10 + 2 = 12.
    sub.AddCharacterToGlyphIndexMappings(3, 0x300);
    const QByteArray bytes = Save(cmap);
    // format, length, language, firstCode, entryCount, one glyph
    EXPECT_EQ(bytes.mid(12).toHex(), QByteArray("0006000c000000000001"
                                                "0000"));
}

// One row of the reading test. NumGlyphs is the glyph count given to the load, where 0 drops no
// glyphs. ExpectedEntries counts the encoding entries left after repeated records are dealt with,
// so it can be smaller than the number of Records.
struct TReadCase {
    const char* Name;
    std::vector<std::pair<uint16_t, uint16_t>> Records;
    QByteArray SubTable;
    uint32_t NumGlyphs;
    qsizetype ExpectedEntries;
    qsizetype ExpectedMappings;  // of the first entry
    int64_t MaxTotalMappings;    // of all entries together; 0: ExpectedMappings
};

// Writes 300 glyph bytes whatever aLength says, so the declared length alone decides how much is
// read: 6 covers only the header, 20 gives 14 codes, and 300 leaves 294 bytes, of which 256 count.
// Every seventh glyph is 0, and those codes are counted too.
QByteArray Format0(uint16_t aLength) {
    TBytes b;
    b.U16(0).U16(aLength).U16(0);
    for (int i = 0; i < 300; ++i)
        b.U8(uint32_t(i % 7));
    return b.Data;
}

// The length follows the groups really written, while aNumGroups goes into the header unchecked,
// so a test can announce more groups than there are.
QByteArray Format12Or13(uint16_t aFormat, uint32_t aNumGroups,
                        const std::vector<std::tuple<uint32_t, uint32_t, uint32_t>>& aGroups) {
    TBytes b;
    b.U16(aFormat).U16(0).U32(16 + 12 * uint32_t(aGroups.size())).U32(0).U32(aNumGroups);
    for (const auto& [s, e, g] : aGroups)
        b.U32(s).U32(e).U32(g);
    return b.Data;
}

QByteArray Format4(const std::vector<std::tuple<uint16_t, uint16_t, uint16_t, uint16_t>>& aSegs) {
    // start, end, delta, range offset; the final segment is added.
    const auto n = uint32_t(aSegs.size() + 1);
    TBytes b;
    // The length is 16 + 8 * n without a glyph array. The three search fields stay 0, so reading
    // must not depend on them. With 7000 segments n is 7001 and the length 56024, which still fits
    // 16 bits.
    b.U16(4).U16(16 + 8 * n).U16(0).U16(2 * n).U16(0).U16(0).U16(0);
    for (const auto& s : aSegs)
        b.U16(std::get<1>(s));
    b.U16(0xFFFF).U16(0);
    for (const auto& s : aSegs)
        b.U16(std::get<0>(s));
    b.U16(0xFFFF);
    for (const auto& s : aSegs)
        b.U16(std::get<2>(s));
    // Delta 1 takes code FFFF to 0x10000, which is glyph 0 in 16 bits, so the closing segment maps
    // to the missing glyph.
    b.U16(1);
    for (const auto& s : aSegs)
        b.U16(std::get<3>(s));
    b.U16(0);
    return b.Data;
}

// Each copy covers 0 to FFFE, which is 65535 codes. 7000 copies would mean over 458 million visits
// if every segment were walked in full, for just 65535 different codes.
std::vector<std::tuple<uint16_t, uint16_t, uint16_t, uint16_t>> ManyFullSegments(int aCount) {
    return std::vector<std::tuple<uint16_t, uint16_t, uint16_t, uint16_t>>(size_t(aCount),
                                                                           {0, 0xFFFE, 1, 0});
}

QByteArray Format14SharedDefaultBlock(uint32_t aRecords, uint32_t aRanges) {
    TBytes b;
    // The header has 10 bytes and each record 11: a 3-byte selector and two 4-byte offsets. The
    // block therefore starts right after the records, and every record points to it as its default
    // block.
    const uint32_t block = 10 + 11 * aRecords;
    b.U16(14).U32(block + 4 + 4 * aRanges).U32(aRecords);
    for (uint32_t r = 0; r < aRecords; ++r)
        b.U24(0xE0100 + r).U32(block).U32(0);
    b.U32(aRanges);
    // The count byte holds the codes after the first, so 255 means 256 codes and the ranges join
    // without gaps. 2000 ranges give 512000 codes, and 3000 records sharing them would ask for
    // over 1.5 billion sequences.
    for (uint32_t i = 0; i < aRanges; ++i)
        b.U24(256 * i).U8(255);
    return b.Data;
}

// All 256 keys are 0, so every byte uses the one subheader. It starts at 200 and claims 0xFFFF
// entries, but a low byte ends at 255, which leaves 256 - 200 = 56 codes.
QByteArray Format2LongEntry() {
    TBytes b;
    b.U16(2).U16(6 + 512 + 8 + 2 * 300).U16(0);
    for (int i = 0; i < 256; ++i)
        b.U16(0);
    // The range offset counts from its own position, so 2 leads to the first glyph right behind
    // it.
    b.U16(200).U16(0xFFFF).U16(0).U16(2);
    for (int i = 0; i < 300; ++i)
        b.U16(1 + uint32_t(i));
    return b.Data;
}

// The encodings run upwards from 100, so no two records form the same pair and none is dropped as
// a repetition.
std::vector<std::pair<uint16_t, uint16_t>> ManyRecords(int aCount) {
    std::vector<std::pair<uint16_t, uint16_t>> r;
    for (int i = 0; i < aCount; ++i)
        r.emplace_back(3, uint16_t(100 + i));
    return r;
}

// Some counts traced: codes 0x41 to 0x45 start at glyph 1, and a glyph count of 4 keeps glyphs 1,
// 2 and 3. Of the two format 4 segments, the one with range offset 0x7000 points outside the data,
// so just 0x61 and 0x62 remain. The repeated Macintosh pair gives two entries of 20 - 6 = 14
// codes, 28 together. The last row passes the size 4 explicitly because the literal contains zero
// bytes, which would otherwise end it.
const TReadCase kReadCases[] = {
    {"format 0 of length 6 is empty", {{1, 0}}, Format0(6), 0, 1, 0, 0},
    {"format 0 of length 300 reads 256 codes", {{1, 0}}, Format0(300), 0, 1, 256, 0},
    {"format 12 group from U+110000 is skipped",
     {{3, 10}},
     Format12Or13(12, 2, {{0x110000, 0x110005, 1}, {0x41, 0x43, 5}}),
     0,
     1,
     3,
     0},
    {"glyphs at or beyond the glyph count are dropped",
     {{3, 10}},
     Format12Or13(12, 1, {{0x41, 0x45, 1}}),
     4,
     1,
     3,
     0},
    {"a repeated pair is read once",
     {{3, 10}, {3, 10}},
     Format12Or13(13, 1, {{1, 9, 1}}),
     0,
     1,
     9,
     0},
    {"a repeated Macintosh pair is read twice", {{1, 0}, {1, 0}}, Format0(20), 0, 2, 14, 28},
    {"a group count beyond the subtable reads the groups there",
     {{3, 10}},
     Format12Or13(12, 0xFFFFFFFF, {{0x41, 0x42, 1}}),
     0,
     1,
     2,
     0},
    {"full-range groups repeated give one mapping per code point",
     {{3, 10}},
     Format12Or13(13, 3000,
                  std::vector<std::tuple<uint32_t, uint32_t, uint32_t>>(3000, {0, 0x10FFFF, 1})),
     0,
     1,
     0x110000,
     0},
    {"many records of a full-range subtable stay within the table's bound", ManyRecords(300),
     Format12Or13(13, 1, {{0, 0x10FFFF, 1}}), 0, 300, 0x110000, TTableCmap::kMaxTableMappings},
    {"overlapping format 4 segments give one mapping per code",
     {{3, 1}},
     Format4(ManyFullSegments(7000)),
     0,
     1,
     0xFFFF,
     0},
    {"format 4 glyph array outside the table is skipped",
     {{3, 1}},
     Format4({{0x41, 0x43, 0, 0x7000}, {0x61, 0x62, 5, 0}}),
     0,
     1,
     2,
     0},
    {"format 14 records sharing one large block are bounded",
     {{0, 5}},
     Format14SharedDefaultBlock(3000, 2000),
     0,
     1,
     0,
     0},
    {"format 2 entries stop at low byte 255", {{3, 2}}, Format2LongEntry(), 0, 1, 56, 0},
    {"an unsupported format reads as an empty format 4",
     {{3, 1}},
     QByteArray("\0\x08\0\0", 4),
     0,
     1,
     0,
     0},
};

class HostileAndEdgeReads : public ::testing::TestWithParam<TReadCase> {};

// Runs one row: loads the table, checks the number of entries, then the first entry exactly and
// all entries together against a limit. The limit matters for shared subtables, where a small file
// could otherwise multiply its mappings by the number of records.
TEST_P(HostileAndEdgeReads, StayBounded) {
    const TReadCase& c = GetParam();
    TTableCmap cmap;
    test::LoadCmap(cmap, TableWith(c.Records, c.SubTable), c.NumGlyphs);
    ASSERT_EQ(cmap.GetNumberOfEncodingTables(), c.ExpectedEntries);
    const TCmapEncodingSubTable& first = *cmap.GetCmapEncodingTableEntry(0)->CmapEncodingSubTable;
    // Format 14 holds variation sequences instead of character mappings. The row for it asks for
    // some sequences but not more than 0x110000, without fixing where reading stops.
    if (first.SubTableFormat() == 14) {
        EXPECT_LE(first.UnicodeVariationSequences().Count(), 0x110000);
        EXPECT_GT(first.UnicodeVariationSequences().Count(), 0);
    } else {
        EXPECT_EQ(first.GetCount(), c.ExpectedMappings);
    }
    int64_t total = 0;
    for (qsizetype i = 0; i < cmap.GetNumberOfEncodingTables(); ++i)
        total += cmap.GetCmapEncodingTableEntry(i)->CmapEncodingSubTable->GetCount();
    // When MaxTotalMappings is 0, the limit is never below 0x110000, even for a row expecting 3
    // mappings. Such rows get their exact check from the first entry above.
    EXPECT_LE(total, c.MaxTotalMappings ? c.MaxTotalMappings
                                        : std::max<int64_t>(c.ExpectedMappings, 0x110000));
    // The glyph count applies to one read only.
    TTableCmap again;
    Load(again, TableWith(c.Records, c.SubTable));
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileAndEdgeReads, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return test::CaseName(info); });

TEST(TableCmap, RecordsSharingASubtableEachGetItsMappingsAndWarnings) {
    // Glyph 7000 lies beyond the font's 100 glyphs: every record's read reports it.
    test::TWarningWatch watch;
    TTableCmap cmap;
    test::LoadCmap(cmap,
                   TableWith({{0, 4}, {3, 1}, {3, 10}},
                             Format12Or13(12, 2, {{0x41, 0x42, 5}, {0x61, 0x61, 7000}})),
                   100);
    const QString warning =
        QStringLiteral("[cmap encoding format 12] A character maps to an invalid glyphindex 7000.");
    // Three equal warnings, one per record, show that sharing the subtable does not silence the
    // later reads. The watch has to exist before the load to collect them.
    EXPECT_EQ(watch.Take(), QStringList({warning, warning, warning}));
    for (const auto& [platform, encoding] : {std::pair{0, 4}, {3, 1}, {3, 10}}) {
        const TCmapEncodingSubTable& sub = Sub(cmap, uint16_t(platform), uint16_t(encoding));
        EXPECT_EQ(sub.SubTableFormat(), 12);
        // The group at 0x41 starts with glyph 5, so 0x42 gets 6. Code 0x61 is absent because its
        // glyph 7000 was dropped.
        EXPECT_EQ(test::Pairs(sub), TCodeGlyphPairs({{0x41, 5}, {0x42, 6}}));
    }
}

TEST(TableCmap, Format4WithoutSegmentsRaises) {
    TBytes b;
    // The fourth word is twice the segment count. Zero means that even the closing segment is
    // missing, and this raises, unlike the damaged subtables above that are read in part.
    b.U16(4).U16(16).U16(0).U16(0).U16(0).U16(0).U16(0).U16(0);
    TTableCmap cmap;
    EXPECT_EQ(test::MessageOf([&] {
                  Load(cmap, TableWith({{3, 1}}, b.Data));
              }),
              "FontException: Cmap Format 4 NumberOfSegments=0 !");
}

TEST(TableCmap, NonZeroLanguagesAreClearedExceptOnOtherMacEncodings) {
    TBytes b;
    b.U16(0).U16(6 + 256).U16(3);
    for (int i = 0; i < 256; ++i)
        b.U8(1);
    TTableCmap cmap;
    // All three records share one subtable with language 3, so the different results depend on
    // platform and encoding alone: it survives for (1, 1) and is cleared for (1, 0) and (3, 1).
    Load(cmap, TableWith({{1, 0}, {1, 1}, {3, 1}}, b.Data));
    EXPECT_EQ(Sub(cmap, 1, 0).SubTableLanguage(), 0u);
    EXPECT_EQ(Sub(cmap, 1, 1).SubTableLanguage(), 3u);
    EXPECT_EQ(Sub(cmap, 3, 1).SubTableLanguage(), 0u);
}

TEST(TableCmap, WrongTagAndUnsupportedWriteFormatRaise) {
    EXPECT_EQ(test::MessageOf([] { TTableCmap t("cmaq"); }),
              "FontException: Creating Fonttable TTableCmap with tag cmaq");
    TTableCmap cmap;
    // Adding an entry with format 8 is accepted; the format is refused only when the table is
    // saved.
    cmap.CmapMappingTable().Add(3, 1, 8);
    EXPECT_EQ(test::MessageOf([&] { Save(cmap); }),
              "FontException: Unsupported cmap encoding format: Format 8 Version 0");
}

// --- Editing and lookups ---------------------------------------------------------------------

TEST(TableCmap, AddNewPlatformPicksTheDefaultFormat) {
    const struct {
        uint16_t Platform, Encoding, Format;
    } cases[] = {{0, 3, 4}, {0, 4, 12}, {0, 5, 14}, {3, 1, 4}, {3, 10, 12}, {3, 0, 4}, {1, 0, 0}};
    TTableCmap cmap;
    for (const auto& c : cases)
        EXPECT_EQ(
            cmap.AddNewPlatform(c.Platform, c.Encoding)->CmapEncodingSubTable->SubTableFormat(),
            c.Format);
    // Sorted by platform, then encoding.
    std::vector<uint32_t> order;
    for (qsizetype i = 0; i < cmap.GetNumberOfEncodingTables(); ++i)
        order.push_back(cmap.GetEncodingEntry(i));
    // GetEncodingEntry puts the encoding in the high and the platform in the low 16 bits, so (3,
    // 10) reads as 0xA0003. The values are therefore not in numeric order although the entries are
    // sorted.
    EXPECT_EQ(order,
              (std::vector<uint32_t>{0x30000, 0x40000, 0x50000, 0x1, 0x3, 0x10003, 0xA0003}));
    // Afterwards the (3, 10) subtable has format 13, where AddNewPlatform had chosen 12.
    cmap.AddForLastResort();
    EXPECT_EQ(Sub(cmap, 3, 10).SubTableFormat(), 13);
    cmap.DeletePlatform(3, 10);
    EXPECT_EQ(cmap.GetCmapEncodingSubTable(3, 10), nullptr);
    // Only (3, 10) was deleted, yet the table counts as empty: the test itself has mapped no
    // character for the other platforms.
    EXPECT_TRUE(cmap.IsEmpty());
}

TEST(TableCmap, AddCharacterExFillsEachSubtableItsWay) {
    TTableCmap cmap;
    cmap.AddNewPlatform(1, 0);
    cmap.AddNewPlatform(3, 1);
    cmap.AddNewPlatform(3, 10);
    // This code does not fit 16 bits, so it reaches only the (3, 10) subtable.
    cmap.AddCharacterEx(5, 0x1F600, true);
    cmap.AddCharacterEx(6, 0xE9, true);    // é: Mac Roman 0x8E
    cmap.AddCharacterEx(7, 0xF8FF, true);  // the Apple logo: Mac Roman 240
    cmap.AddCharacterEx(8, 9, true);
    EXPECT_EQ(test::Pairs(Sub(cmap, 1, 0)), (TCodeGlyphPairs{{9, 8}, {0x8E, 6}}));
    // The logo has a Mac Roman code but is left out of that subtable. A code without a mapping
    // gives 0 here, whereas the (3, 1) lookup below gives -1, so callers must be ready for both.
    EXPECT_EQ(Sub(cmap, 1, 0).GetGlyphIndex(240), 0);
    EXPECT_EQ(test::Pairs(Sub(cmap, 3, 1)), (TCodeGlyphPairs{{9, 8}, {0xE9, 6}, {0xF8FF, 7}}));
    EXPECT_EQ(Sub(cmap, 3, 10).GetGlyphIndex(0x1F600), 5);
    EXPECT_EQ(Sub(cmap, 3, 1).GetGlyphIndex(0x1F600), -1);

    TTableCmap symbol;
    symbol.AddNewPlatform(1, 0);
    symbol.AddNewPlatform(3, 0);
    // The symbol subtable works with codes from 0xF000. The Macintosh subtable receives the low
    // byte 0x41, and the two symbol lookups also take and return 0x41 rather than 0xF041.
    symbol.AddCharacterEx(4, 0xF041, false);
    EXPECT_EQ(test::Pairs(Sub(symbol, 1, 0)), (TCodeGlyphPairs{{0x41, 4}}));
    EXPECT_EQ(symbol.GetGlyphIndexFromSymbolCharMapping(0x41), 4);
    EXPECT_EQ(symbol.GetFirstSymbolCharMappingFromGlyphIndex(4), 0x41);
}

TEST(TableCmap, LookupsByEncoding) {
    TTableCmap cmap;
    cmap.AddNewPlatform(1, 0);
    cmap.AddNewPlatform(3, 1);
    cmap.AddNewPlatform(3, 10);
    Sub(cmap, 3, 1).AddCharacterToGlyphIndexMappings(3, 0x41);
    Sub(cmap, 3, 1).AddCharacterToGlyphIndexMappings(4, 0x42);
    Sub(cmap, 3, 10).AddCharacterToGlyphIndexMappings(9, 0x10400);
    Sub(cmap, 1, 0).AddCharacterToGlyphIndexMappings(6, 0xAE);  // Æ
    // The plain code is found through (3, 1) and the one above FFFF through (3, 10), so the lookup
    // does not stop at the first Unicode subtable.
    EXPECT_EQ(cmap.GetGlyphIndexFromUnicodeCharMapping(0x41), 3);
    EXPECT_EQ(cmap.GetGlyphIndexFromUnicodeCharMapping(0x10400), 9);
    EXPECT_EQ(cmap.GetGlyphIndexFromUnicodeCharMapping(0x43), -1);
    EXPECT_EQ(cmap.GetGlyphIndexFromMacCharMapping(0xAE), 6);
    // Standard encoding 0x41 is A; 0xE1 is Æ, found through the Mac Roman subtable.
    EXPECT_EQ(cmap.GetGlyphIndexFromAdobeStandardEncodingVector(0x41), 3);
    EXPECT_EQ(cmap.GetGlyphIndexFromAdobeStandardEncodingVector(0xE1), 6);
    EXPECT_EQ(cmap.GetGlyphIndexFromAdobeStandardEncodingVector(0x43), -1);
    EXPECT_EQ(cmap.GetFirstUnicodeCharMappingFromGlyphIndex(4), 0x42);
    // The glyph argument is input and output. Code 0x41 maps to glyph 3: coming in with 4 the call
    // returns false, coming in with 2 it returns true and sets 3. It has to be set again before
    // each call.
    int32_t glyph = 4;
    EXPECT_FALSE(cmap.GetGlyphIndexFromCharMapping(3, 1, glyph, 0x41));
    glyph = 2;
    EXPECT_TRUE(cmap.GetGlyphIndexFromCharMapping(3, 1, glyph, 0x41));
    EXPECT_EQ(glyph, 3);
    int32_t first, last, lastGlyph, firstGlyph;
    // The last glyph comes before the first glyph in the parameter list, while the tuple below
    // names them in rising order. The values span all subtables: code 0x10400 and glyph 9 come
    // from (3, 10).
    cmap.GetMinMaxIndexValues(first, last, lastGlyph, firstGlyph);
    EXPECT_EQ(std::tuple(first, last, firstGlyph, lastGlyph), std::tuple(0x41, 0x10400, 3, 9));
}

TEST(TableCmap, MacRomanCopiesIntoSymbolAndUnicodeSubtables) {
    TTableCmap cmap;
    cmap.AddNewPlatform(1, 0);
    cmap.AddNewPlatform(3, 0);
    for (auto [code, glyph] : {std::pair{0x41, 2}, std::pair{0x8E, 3}, std::pair{0x42, 0}})
        Sub(cmap, 1, 0).AddCharacterToGlyphIndexMappings(glyph, code);
    // Each code moves up by 0xF000 without translation, so 0x8E becomes 0xF08E. Code 0x42 is left
    // out because it maps to glyph 0.
    cmap.CopyFromMacintoshRomanToSymbol();
    EXPECT_EQ(test::Pairs(Sub(cmap, 3, 0)), (TCodeGlyphPairs{{0xF041, 2}, {0xF08E, 3}}));
    // Changing encoding 0 to 1 converts the codes as well: 0xF041 becomes 0x41, and 0xF08E goes
    // through Mac Roman 0x8E to the Unicode code 0xE9. The old entry no longer exists.
    cmap.ChangePlatform(3, 0, 1);
    EXPECT_EQ(cmap.GetCmapEncodingSubTable(3, 0), nullptr);
    EXPECT_EQ(test::Pairs(Sub(cmap, 3, 1)), (TCodeGlyphPairs{{0x41, 2}, {0xE9, 3}}));
}

// Before each change codes 65, 66 and 67 map to glyphs 1, 2 and 3, and the sequence also uses
// glyph 3. Deleting glyph 2 drops code 66 and moves 3 down to 2. Inserting at 2 moves 2 and 3 up
// to 3 and 4. Swapping exchanges 1 and 3. With a glyph count of 3 the highest valid glyph is 2, so
// code 67 and the sequence go away.
TEST(TableCmap, GlyphIndexMaintenance) {
    const struct {
        const char* Name;
        std::function<void(TTableCmap&)> Change;
        TCodeGlyphPairs Expected;
        int SequenceGlyph;
    } cases[] = {
        {"delete", [](TTableCmap& t) { t.DeleteGlyphMappings(2); }, {{65, 1}, {67, 2}}, 2},
        {"insert", [](TTableCmap& t) { t.InsertGlyphMappings(2); }, {{65, 1}, {66, 3}, {67, 4}}, 4},
        {"swap", [](TTableCmap& t) { t.Swap(1, 3); }, {{65, 3}, {66, 2}, {67, 1}}, 1},
        {"invalid",
         [](TTableCmap& t) { EXPECT_TRUE(t.RemoveInvalidMappings(3)); },
         {{65, 1}, {66, 2}},
         -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TTableCmap cmap;
        cmap.AddNewPlatform(3, 1);
        cmap.AddNewPlatform(0, 5);
        for (int i = 0; i < 3; ++i)
            Sub(cmap, 3, 1).AddCharacterToGlyphIndexMappings(1 + i, 65 + i);
        Sub(cmap, 0, 5).UnicodeVariationSequences().AddSequence(65, 0xFE00, 3);
        c.Change(cmap);
        EXPECT_EQ(test::Pairs(Sub(cmap, 3, 1)), c.Expected);
        const auto& seqs = Sub(cmap, 0, 5).UnicodeVariationSequences();
        // The value -1 stands for a sequence that was removed, since Get(0) needs at least one.
        EXPECT_EQ(seqs.Count() ? seqs.Get(0).GlyphIndex : -1, c.SequenceGlyph);
    }
}

TEST(TableCmap, GlyphMappingRecordsRoundTrip) {
    auto make = [] {
        auto cmap = std::make_unique<TTableCmap>();
        cmap->AddNewPlatform(1, 0);
        cmap->AddNewPlatform(3, 10);
        return cmap;
    };
    auto source = make();
    Sub(*source, 1, 0).AddCharacterToGlyphIndexMappings(5, 0x41);
    Sub(*source, 3, 10).AddCharacterToGlyphIndexMappings(5, 0x41);
    Sub(*source, 3, 10).AddCharacterToGlyphIndexMappings(5, 0x1D400);
    Sub(*source, 3, 10).AddCharacterToGlyphIndexMappings(6, 0x42);
    TMemoryStream stream;
    // Writes only the codes of glyph 5, so 0x42 with glyph 6 must not turn up in the target.
    source->SaveGlyphMappingsToStream(stream, 5);
    // Writing leaves the position at the end, so without this the load would find no bytes.
    stream.SetPosition(0);
    auto target = make();
    // The stream carries platforms and codes but the glyph is chosen here, so the mappings of
    // glyph 5 arrive as glyph 9.
    target->LoadGlyphMappingsFromStream(stream, 9);
    EXPECT_EQ(test::Pairs(Sub(*target, 1, 0)), (TCodeGlyphPairs{{0x41, 9}}));
    EXPECT_EQ(test::Pairs(Sub(*target, 3, 10)), (TCodeGlyphPairs{{0x41, 9}, {0x1D400, 9}}));
    // A count beyond the bytes raises before anything is added.
    TMemoryStream cut(QByteArray("\xFF\xFF", 2));
    EXPECT_EQ(test::MessageOf([&] { target->LoadGlyphMappingsFromStream(cut, 1); }),
              "EReadError: Stream read error");

    // Other layout for the same glyph: a 16-bit total, then 8 bytes per mapping with platform,
    // encoding and a 32-bit code. 0x1D400 therefore appears as 00d40100.
    const QByteArray other =
        test::Written([&](TStream& s) { source->SaveToOtherFontGlyphMappingsToStream(s, 5); });
    // total 3; (3, 10) first, then (1, 0); little-endian
    EXPECT_EQ(other.toHex(), QByteArray("0300"
                                        "03000a0041000000"
                                        "03000a0000d40100"
                                        "0100000041000000"));
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

TEST(TableCmap, AssignCopiesTheWrittenFormAndClearEmptiesTheTable) {
    TCmapEncodingSubTable source(4);
    source.SetSubTableLanguage(0);
    // Unsorted on purpose, with 0x41 twice and the reserved code FFFF, so that the copy can differ
    // from the source.
    for (auto [code, glyph] :
         {std::pair{0x42, 2}, std::pair{0x41, 1}, std::pair{0x41, 7}, std::pair{0xFFFF, 3}})
        source.AddCharacterToGlyphIndexMappings(glyph, code);
    TCmapEncodingSubTable copy(12);
    // The target takes over format 4 in place of its own 12. Of the two glyphs for 0x41 the first
    // one added, 1, wins over 7, FFFF is dropped, and the count falls from four added mappings to
    // 2.
    copy.Assign(source);
    EXPECT_EQ(copy.SubTableFormat(), 4);
    EXPECT_EQ(test::Pairs(copy), (TCodeGlyphPairs{{0x41, 1}, {0x42, 2}}));
    EXPECT_EQ(copy.GetCount(), 2);

    TTableCmap cmap;
    cmap.AddNewPlatform(3, 1)->CmapEncodingSubTable->Assign(source);
    cmap.AddNewPlatform(3, 10);
    // Removes the entries themselves, not just their mappings, so the save writes only version 0
    // and a record count of 0.
    cmap.Clear();
    EXPECT_EQ(cmap.GetNumberOfEncodingTables(), 0);
    EXPECT_EQ(Save(cmap).toHex(), QByteArray("00000000"));
}

}  // namespace
}  // namespace qm
