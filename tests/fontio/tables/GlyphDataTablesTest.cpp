/*
 * Checks how loca, hmtx, vmtx and glyf tables are written, read back and edited. The tests fill a
 * table, save it to big-endian bytes, load those bytes into a second table and compare; others
 * load short hex strings whose outcome can be worked out by hand. Neither loca nor the metrics
 * tables store their own counts, so a reader must be given the glyph count and the format or
 * long-metric count before it loads. One test hands the saved bytes to fontTools as an independent
 * reader.
 */
#include <gtest/gtest.h>

#include <vector>

#include "fontdata/FontException.h"
#include "fontio/tables/FontToolsOracle.h"
#include "fontio/tables/GlyphDataTables.h"
#include "fontio/tables/MetricsHeaderTables.h"
#include "fontio/tables/TableHead.h"
#include "fontio/tables/TableMaxp.h"

namespace qm {
namespace {

using test::LoadTable;
using test::SaveTable;

// Takes one offset more than there are glyphs, because glyph i spans offsets i to i+1: {0, 4, 8}
// makes two glyphs. The list must not be empty, since the count would then wrap to 65535.
std::unique_ptr<TTableLoca> Loca(const std::vector<uint32_t>& aOffsets) {
    auto loca = std::make_unique<TTableLoca>();
    for (uint32_t offset : aOffsets)
        loca->AddOffset(offset);
    loca->NumGlyphs = uint16_t(aOffsets.size() - 1);
    return loca;
}

// Format 0 stores half of each offset in 16 bits. 0x1FFFE halves to 0xFFFF and still fits, 0x20000
// halves to 0x10000 and does not, and 11 has no whole half, so the last two need the 32-bit format
// 1.
TEST(GlyphDataTables, LocaFormatFollowsTheLargestAndOddOffsets) {
    struct Case {
        std::vector<uint32_t> Offsets;
        int16_t Format;
    };
    const Case cases[] = {
        {{0, 10, 0x1FFFE}, 0},
        {{0, 10, 0x20000}, 1},
        {{0, 11, 20}, 1},
        {{0, 0}, 0},
    };
    for (const Case& c : cases) {
        const auto locaOwner = Loca(c.Offsets);
        TTableLoca& loca = *locaOwner;
        // Must run before saving: the save uses the format set in the table and does not switch to
        // a wider one by itself, as the refusals in the next test show.
        loca.UpdateIndexToLocFormat();
        EXPECT_EQ(loca.indexToLocFormat, c.Format) << c.Offsets[1] << " " << c.Offsets.back();
        const QByteArray bytes = SaveTable(loca);
        EXPECT_EQ(bytes.size(), qsizetype(c.Offsets.size()) * (c.Format == 0 ? 2 : 4));
        TTableLoca read;
        // The bytes hold offsets alone, so the glyph count and the format have to be set before
        // the load.
        read.NumGlyphs = loca.NumGlyphs;
        read.indexToLocFormat = c.Format;
        LoadTable(read, bytes);
        EXPECT_EQ(read.IndexToLocationList.size(), c.Offsets.size());
        for (size_t i = 0; i < c.Offsets.size(); ++i)
            EXPECT_EQ(read.Get(qsizetype(i)), c.Offsets[i]);
    }
}

TEST(GlyphDataTables, LocaRefusesWhatItCannotWrite) {
    TTableLoca empty;
    EXPECT_EQ(
        test::MessageOf([&] { SaveTable(empty); }),
        QStringLiteral("FontException: Can't save loca table to stream when numglyphs is zero!"));
    const auto locaOwner = Loca({0, 4, 8});
    TTableLoca& loca = *locaOwner;
    // Only 0 and 1 are formats; the same check guards writing and reading, with the same message.
    loca.indexToLocFormat = 2;
    EXPECT_EQ(test::MessageOf([&] { SaveTable(loca); }),
              QStringLiteral("FontException: Wrong indexToLocFormat value 2"));
    EXPECT_EQ(test::MessageOf([&] { LoadTable(loca, QByteArray(12, 0)); }),
              QStringLiteral("FontException: Wrong indexToLocFormat value 2"));
    // Short offsets are halved: an odd or too large one cannot be stored.
    for (uint32_t bad : {7u, 0x20000u}) {
        // No format update here, so the table stays short and the save has to raise. 7 is odd, and
        // 0x20000 halves to 0x10000, one more than 16 bits hold.
        const auto shortLocaOwner = Loca({0, bad});
        TTableLoca& shortLoca = *shortLocaOwner;
        EXPECT_NE(test::MessageOf([&] { SaveTable(shortLoca); }), QStringLiteral("no exception"));
    }
    const auto wrongCountOwner = Loca({0, 4, 8});
    TTableLoca& wrongCount = *wrongCountOwner;
    // Five glyphs need six offsets and the list has three, so the save raises instead of writing a
    // table that disagrees with its count.
    wrongCount.NumGlyphs = 5;
    EXPECT_NE(test::MessageOf([&] { SaveTable(wrongCount); }), QStringLiteral("no exception"));
}

TEST(GlyphDataTables, ShortLocaGivesEmptyGlyphsForTheMissingOffsets) {
    TTableLoca loca;
    loca.NumGlyphs = 4;
    loca.indexToLocFormat = 0;
    test::TWarningWatch warnings;
    // The stored words 0, 11 and 20 double to 0, 22 and 40. 22 is not a multiple of 4, which gives
    // the first warning. The two absent offsets repeat 40, so glyphs 2 and 3 have length zero.
    LoadTable(loca, QByteArray::fromHex("0000000b0014ff"));  // three offsets and a stray byte
    ASSERT_EQ(loca.Count(), 5);
    EXPECT_EQ(loca.Get(2), 40u);
    EXPECT_EQ(loca.Get(3), 40u);
    EXPECT_EQ(loca.Get(4), 40u);
    EXPECT_EQ(warnings.Take(), QStringList({"TheIndexToLocation.Offset mod 4 <> 0",
                                            "loca table holds 3 offsets where 4 glyphs need 5"}));
    // Five offsets make 0 to 4 the valid indexes. The comparison takes the 13 letters of the
    // exception's name and leaves its text open.
    EXPECT_EQ(test::MessageOf([&] { loca.Get(5); }).left(13), QStringLiteral("FontException"));
    // With no glyphs the load empties the list, dropping the five offsets of the earlier load and
    // ignoring the bytes.
    loca.NumGlyphs = 0;
    LoadTable(loca, QByteArray::fromHex("00000004"));
    EXPECT_EQ(loca.Count(), 0);
}

// Lists (advance, left side) pairs, the reverse of the argument order of AddHorizontalMetrics, so
// that two tables compare in one step.
std::vector<std::pair<int, int>> Metrics(const TTableHmtx& aTable) {
    std::vector<std::pair<int, int>> result;
    for (qsizetype i = 0; i < aTable.Count(); ++i)
        result.emplace_back(aTable.GetHorizontalMetricsWidth(i),
                            aTable.GetHorizontalMetricsLeftSide(i));
    return result;
}

// A run of equal advances at the end is stored once, the later glyphs keeping only a side bearing.
// {500, 600, 600, 600} needs 2 long metrics, but {500, 500, 500} also keeps 2 where 1 would do; a
// single glyph has 1. In {700, 500, 600, 600} the run starts at the third glyph, hence 3.
TEST(GlyphDataTables, LongMetricCountNeverDropsBelowTwo) {
    struct Case {
        std::vector<int> Advances;
        int Count;
    };
    const Case cases[] = {
        {{500, 600, 600, 600}, 2}, {{500, 500, 500}, 2}, {{500, 600, 700}, 3}, {{500}, 1}, {{}, 0},
        {{700, 500, 600, 600}, 3},
    };
    for (const Case& c : cases) {
        TTableHmtx hmtx;
        for (size_t i = 0; i < c.Advances.size(); ++i)
            hmtx.AddHorizontalMetrics(int(i) - 1, c.Advances[i]);
        const QByteArray bytes = SaveTable(hmtx);
        EXPECT_EQ(hmtx.numberOfHMetrics(), c.Count);
        // Four bytes for each long metric and two for each further bearing: {500, 600, 600, 600}
        // takes 4 * 2 + 2 * 2 = 12.
        EXPECT_EQ(bytes.size(), 4 * c.Count + 2 * (qsizetype(c.Advances.size()) - c.Count));
        TTableHmtx read;
        read.InitializeNumGlyphs(uint16_t(c.Advances.size()));
        read.SetnumberOfHMetrics(uint16_t(c.Count));
        LoadTable(read, bytes);
        EXPECT_EQ(Metrics(read), Metrics(hmtx));
    }
}

TEST(GlyphDataTables, FontToolsReadsOurLocaHmtxAndVmtx) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    TTableHmtx hmtx;
    const std::vector<std::pair<int, int>> metrics{
        {600, 50}, {0, -20}, {1200, 0}, {1200, 33}, {1200, -7}};
    for (const auto& [advance, lsb] : metrics)
        hmtx.AddHorizontalMetrics(lsb, advance);
    const QByteArray hmtxBytes = SaveTable(hmtx);
    // 0x20010 is beyond the 0x1FFFE limit of short offsets, so this table goes out in the long
    // format. The equal first two offsets make glyph 0 empty.
    const auto locaOwner = Loca({0, 0, 40, 100, 0x20010, 0x20020});
    TTableLoca& loca = *locaOwner;
    loca.UpdateIndexToLocFormat();
    TTableMaxp maxp;
    maxp.fNumGlyphs = 5;
    TTableHead head;
    // fontTools learns the loca format from head and the long-metric counts from hhea and vhea, so
    // these must agree with the tables saved here.
    head.IndexToLocFormat = loca.indexToLocFormat;
    TTableHhea hhea;
    hhea.SetNumberOfHMetrics(hmtx.numberOfHMetrics());
    // Equal advances throughout: two pairs stay where fontTools would keep one.
    TTableVmtx vmtx;
    for (int i = 0; i < 5; ++i)
        vmtx.AddVerticalMetrics(i * 10 - 20, 1000);
    const QByteArray vmtxBytes = SaveTable(vmtx);
    EXPECT_EQ(vmtx.NumOfLongVerMetrics(), 2);
    EXPECT_EQ(vmtxBytes.size(), 2 * 4 + 3 * 2);
    TTableVhea vhea;
    vhea.SetNumOfLongVerMetrics(vmtx.NumOfLongVerMetrics());
    const QJsonObject ft = test::FontToolsTables({{"head", SaveTable(head)},
                                                  {"maxp", SaveTable(maxp)},
                                                  {"hhea", SaveTable(hhea)},
                                                  {"hmtx", hmtxBytes},
                                                  {"vhea", SaveTable(vhea)},
                                                  {"vmtx", vmtxBytes},
                                                  {"loca", SaveTable(loca)}});
    ASSERT_FALSE(ft.isEmpty());
    QJsonArray expectedMetrics;
    for (const auto& [advance, lsb] : metrics)
        expectedMetrics.append(QJsonArray{advance, lsb});
    EXPECT_EQ(ft["hmtx"]["fields"]["metrics"].toArray(), expectedMetrics);
    EXPECT_EQ(ft["loca"]["fields"]["locations"].toArray(),
              (QJsonArray{0, 0, 40, 100, 0x20010, 0x20020}));
    // The three advances of 1200 at the end share one long metric, leaving 600, 0 and 1200.
    EXPECT_EQ(hmtx.numberOfHMetrics(), 3);
    EXPECT_EQ(ft["vmtx"]["fields"]["metrics"].toArray(),
              (QJsonArray{QJsonArray{1000, -20}, QJsonArray{1000, -10}, QJsonArray{1000, 0},
                          QJsonArray{1000, 10}, QJsonArray{1000, 20}}));
}

TEST(GlyphDataTables, HmtxReadingChecksItsCounts) {
    TTableHmtx hmtx;
    hmtx.InitializeNumGlyphs(3);
    hmtx.SetnumberOfHMetrics(1);
    // One long metric, 0x01F4 = 500 with bearing 10, then the bearings 0xFFEC = -20 and 5. Glyphs
    // without a long metric take the last advance, 500.
    LoadTable(hmtx, QByteArray::fromHex("01f4000a"
                                        "ffec"
                                        "0005"));
    EXPECT_EQ(Metrics(hmtx), (std::vector<std::pair<int, int>>{{500, 10}, {500, -20}, {500, 5}}));

    hmtx.SetnumberOfHMetrics(0);
    EXPECT_EQ(test::MessageOf([&] { LoadTable(hmtx, QByteArray(12, 0)); }),
              QStringLiteral("FontException: hmtx numberOfHMetrics is zero while numGlyphs>0 !!"));
    TTableVmtx vmtx;
    vmtx.InitializeNumGlyphs(1);
    EXPECT_EQ(
        test::MessageOf([&] { LoadTable(vmtx, QByteArray(12, 0)); }),
        QStringLiteral("FontException: vmtx numOfLongVerMetrics is zero while numGlyphs>0 !!"));

    // More long metrics than glyphs: only the glyphs' entries are read.
    test::TWarningWatch warnings;
    // The count is cut to the 3 glyphs, so the twelve bytes suffice and the only consequence is a
    // warning.
    hmtx.SetnumberOfHMetrics(65535);
    LoadTable(hmtx, QByteArray::fromHex("01f4000a"
                                        "0100000b"
                                        "0200000c"));
    EXPECT_EQ(Metrics(hmtx), (std::vector<std::pair<int, int>>{{500, 10}, {256, 11}, {512, 12}}));
    EXPECT_EQ(warnings.Take(), QStringList{"hmtx has 65535 long metrics for 3 glyphs"});
    // Pairs cut off raise; side bearings cut off read as 0.
    hmtx.SetnumberOfHMetrics(2);
    // Two pairs need eight bytes and six are given.
    EXPECT_NE(test::MessageOf([&] { LoadTable(hmtx, QByteArray::fromHex("01f4000a0100")); }),
              QStringLiteral("no exception"));
    // Both pairs are whole, but the third glyph's bearing has one byte of two. It reads as 0 and
    // the glyph repeats the advance 256. Take returns just the new warning, so the earlier call
    // had emptied the list.
    LoadTable(hmtx, QByteArray::fromHex("01f4000a0100000bff"));
    EXPECT_EQ(Metrics(hmtx), (std::vector<std::pair<int, int>>{{500, 10}, {256, 11}, {256, 0}}));
    EXPECT_EQ(warnings.Take(), QStringList{"hmtx table lacks 1 side bearings"});
}

TEST(GlyphDataTables, HmtxEditing) {
    TTableHmtx hmtx;
    hmtx.AddHorizontalMetrics(10, 500);
    hmtx.AddHorizontalMetrics(20, 0);
    hmtx.AddHorizontalMetrics(30, 700);
    hmtx.InitializeNumGlyphs(3);
    // The first average divides by all glyphs, 1200 / 3 = 400; the second skips the zero width,
    // 1200 / 2 = 600.
    EXPECT_EQ(hmtx.CalculatedAvgCharWidthVersion012(), 400);
    EXPECT_EQ(hmtx.CalculatedAvgCharWidthVersion3(), 600);
    // An advance is unsigned in the file, so a negative one is stored as 0.
    hmtx.SetHorizontalMetricsWidth(1, -5);
    EXPECT_EQ(hmtx.GetHorizontalMetricsWidth(1), 0);
    // Insert puts a zero entry at index 1, moves the later ones up and raises the glyph count.
    hmtx.Insert(1);
    EXPECT_EQ(hmtx.NumGlyphs(), 4);
    EXPECT_EQ(Metrics(hmtx),
              (std::vector<std::pair<int, int>>{{500, 10}, {0, 0}, {0, 20}, {700, 30}}));
    // After the swap the inserted zero entry is still at index 1, so Delete removes it and the
    // count returns to 3.
    hmtx.Swap(0, 3);
    hmtx.Delete(1);
    EXPECT_EQ(hmtx.NumGlyphs(), 3);
    EXPECT_EQ(Metrics(hmtx), (std::vector<std::pair<int, int>>{{700, 30}, {0, 20}, {500, 10}}));
    EXPECT_EQ(test::MessageOf([&] { hmtx.GetHorizontalMetricsWidth(3); }),
              QStringLiteral("FontException: GetHorizontalMetricsWidth"));
    EXPECT_EQ(test::MessageOf([&] { hmtx.GetHorizontalMetricsLeftSide(-1); }),
              QStringLiteral("FontException: GetHorizontalMetricsLeftSide"));
    EXPECT_NE(test::MessageOf([&] { hmtx.SetHorizontalMetricsLeftSide(3, 1); }),
              QStringLiteral("no exception"));
    TTableHmtx empty;
    // With no glyphs both averages give 0 rather than divide by zero.
    EXPECT_EQ(empty.CalculatedAvgCharWidthVersion012(), 0);
    EXPECT_EQ(empty.CalculatedAvgCharWidthVersion3(), 0);

    TTableVmtx vmtx;
    vmtx.AddVerticalMetrics(-3, 1000);
    vmtx.AddVerticalMetrics(4, 1000);
    vmtx.SetVerticalMetricsHeight(0, -1);
    EXPECT_EQ(vmtx.GetVerticalMetricsHeight(0), 0);
    EXPECT_EQ(vmtx.GetVerticalMetricsTopSide(1), 4);
    // The vertical getter reports a bad index under the horizontal getter's name, and this text is
    // pinned.
    EXPECT_EQ(test::MessageOf([&] { vmtx.GetVerticalMetricsHeight(2); }),
              QStringLiteral("FontException: GetHorizontalMetricsWidth"));
    // Height comes before top side in each pair: 0 and -3, then 0x03E8 = 1000 and 4.
    EXPECT_EQ(SaveTable(vmtx).toHex(), QByteArray("0000fffd03e80004"));
}

TEST(GlyphDataTables, GlyfKeepsItsBytes) {
    TTableGlyf glyf;
    // Five bytes, an odd length, come back unpadded and unparsed.
    LoadTable(glyf, QByteArray::fromHex("0001020304"));
    EXPECT_EQ(SaveTable(glyf).toHex(), QByteArray("0001020304"));
    EXPECT_EQ(test::MessageOf([] { TTableGlyf t(TTag("loca")); }),
              QStringLiteral("FontException: Creating Fonttable TTableGlyf with tag loca"));
}

}  // namespace
}  // namespace qm
