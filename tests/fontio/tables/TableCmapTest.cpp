/*
 * Builds cmap tables in memory, saves them and has the same bytes read twice, by TTableCmap and by
 * fontTools through test::CmapOracle, so that a mistake shared by our writer and our reader still
 * shows. Formats 4, 6, 12 and 13 go through one parameterized test fed by FillRandom, while
 * formats 2 and 14 have tests of their own with differently built expectations. The last test runs
 * the other way: it starts from table bytes the oracle hands over, reads them, and saves them
 * again. The random seeds are fixed, so a failing case comes back with the same data.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <random>
#include <set>

#include "CmapOracle.h"
#include "TableTestSupport.h"
#include "fontdata/FontException.h"
#include "fontdata/StreamPrimitives.h"
#include "fontdata/codepages/DoubleByteCodePages.h"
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

// --- Random maps against fontTools ------------------------------------------------------

struct TRandomCase {
    const char* Name;
    uint16_t Format;
    uint16_t Platform;
    uint16_t Encoding;
    int32_t Low;
    int32_t High;
    // An upper bound: FillRandom also stops once the code passes High, so a narrow range such as
    // 0xFF00 to 0xFFFF can end before 250 codes are added.
    int Count;
    int MaxStep;  // 1: dense runs
};

// A new row needs a range its format can carry: ExpectedFor takes out 0xFFFF for format 4 and
// codes above 255 for format 6, and nothing else.
const TRandomCase kRandomCases[] = {
    {"format4 dense BMP", 4, 3, 1, 0x20, 0xFFFF, 3000, 1},
    {"format4 sparse BMP", 4, 3, 1, 0, 0xFFFF, 2000, 60},
    {"format4 reaching FFFF", 4, 0, 3, 0xFF00, 0xFFFF, 250, 1},
    {"format6 dense", 6, 1, 0, 0, 255, 200, 1},
    {"format6 sparse", 6, 1, 0, 30, 255, 40, 7},
    {"format12 dense beyond BMP", 12, 3, 10, 0xF000, 0x2FFFF, 20000, 1},
    {"format12 sparse full range", 12, 0, 4, 0, 0x10FFFF, 3000, 900},
    {"format13 dense", 13, 3, 10, 0x1F000, 0x10FFFF, 5000, 1},
    {"format13 sparse", 13, 3, 10, 0, 0x10FFFF, 2000, 1000},
};

class RandomMaps : public ::testing::TestWithParam<TRandomCase> {};

// Runs of codes, glyphs rising with the codes or staying put in part of them, and
// now and then a code repeated with another glyph (the first must win).
TCmapEncodingSubTable& FillRandom(TTableCmap& aCmap, const TRandomCase& c, std::mt19937& rng) {
    // The returned reference points into aCmap, so the table must outlive its use.
    TCmapEncodingSubTable& sub =
        *aCmap.CmapMappingTable().Add(c.Platform, c.Encoding, c.Format)->CmapEncodingSubTable;
    int32_t code = c.Low + int32_t(rng() % 16);
    uint32_t glyph = 1 + rng() % 5000;
    for (int i = 0; i < c.Count && code <= c.High; ++i) {
        // Half of the codes raise the glyph by one, a fifth jump to a random glyph and the rest
        // repeat the last one, which mixes runs of constant difference with runs of one glyph.
        const uint32_t kind = rng() % 10;
        if (kind < 5)
            ++glyph;
        else if (kind < 7)
            glyph = 1 + rng() % 60000;
        // Keeps the glyph within 1 to 65535: it must fit 16 bits, and glyph 0 would mean a missing
        // character.
        if (glyph > 65535) glyph = 1;
        sub.AddCharacterToGlyphIndexMappings(int32_t(glyph), code);
        if (rng() % 50 == 0) sub.AddCharacterToGlyphIndexMappings(int32_t(1 + rng() % 9), code);
        // A dense case steps by 1 but leaves a gap of 2 to 31 about once in 40 codes, so that
        // several runs arise. A sparse case steps by 1 to MaxStep, for example 1 to 60.
        code += c.MaxStep == 1 ? (rng() % 40 == 0 ? 2 + int32_t(rng() % 30) : 1)
                               : 1 + int32_t(rng() % uint32_t(c.MaxStep));
    }
    return sub;
}

// Takes the pairs from the filled subtable before it is saved, so repeated codes are already
// settled the way the subtable settles them. Format 4 closes its segment list with 0xFFFF, hence a
// mapping of that code is not expected back.
TCodeGlyphPairs ExpectedFor(const TRandomCase& c, const TCmapEncodingSubTable& aSub) {
    TCodeGlyphPairs pairs = test::Pairs(aSub);
    std::erase_if(pairs, [&](const auto& p) {
        return (c.Format == 4 && p.first == 0xFFFF) || (c.Format == 6 && p.first > 255);
    });
    return pairs;
}

TEST_P(RandomMaps, ReadBackEqualByOurReaderAndFontTools) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    const TRandomCase& c = GetParam();
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        TTableCmap cmap;
        const TCodeGlyphPairs expected = ExpectedFor(c, FillRandom(cmap, c, rng));
        // Keeps the comparisons below from passing on an empty or nearly empty map.
        ASSERT_GT(expected.size(), 10u);
        const QByteArray bytes = Save(cmap);

        TTableCmap back;
        Load(back, bytes);
        // Must be an ASSERT, since the next lines use entry 0.
        ASSERT_EQ(back.GetNumberOfEncodingTables(), 1);
        EXPECT_EQ(back.GetCmapEncodingTableEntry(0)->CmapEncodingSubTable->SubTableFormat(),
                  c.Format);
        EXPECT_EQ(test::Pairs(*back.GetCmapEncodingTableEntry(0)->CmapEncodingSubTable), expected);

        const QJsonObject oracle = test::CmapOracle("table", test::WriteTemp(bytes, "random.cmap"));
        ASSERT_FALSE(oracle.contains("error")) << oracle["error"].toString().toStdString();
        const QJsonArray subtables = oracle["subtables"].toArray();
        ASSERT_EQ(subtables.size(), 1);
        EXPECT_EQ(subtables[0].toObject()["f"].toInt(), c.Format);
        EXPECT_EQ(test::JsonPairs(subtables[0].toObject()), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, RandomMaps, ::testing::ValuesIn(kRandomCases),
                         [](const auto& info) { return test::CaseName(info); });

// The two readers answer in different terms: ours gives Unicode values, fontTools the raw one-byte
// and two-byte codes. Each kept code therefore goes into two expected lists with the same glyph.
TEST(TableCmap, Format2ForCodePage936ReadsBackAsUnicodeAndAsCodesInFontTools) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    std::vector<int32_t> codes;
    for (int32_t code = 0x20; code < 0x7F; ++code)
        codes.push_back(code);
    // Tries every trail byte and keeps the codes the code page knows; a negative result marks a
    // code without a Unicode value.
    for (int32_t lead = 0x81; lead <= 0xFE; ++lead)
        for (int32_t trail = 0x40; trail <= 0xFE; ++trail)
            if (DoubleByteCodeToUnicode(lead * 256 + trail, 936) >= 0)
                codes.push_back(lead * 256 + trail);
    for (uint32_t seed : {7u, 8u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        TTableCmap cmap;
        TCmapEncodingSubTable& sub = *cmap.AddNewPlatform(3, 3)->CmapEncodingSubTable;
        sub.SetSubTableFormat(2);
        TCodeGlyphPairs expectedCodes;
        TCodeGlyphPairs expectedUnicode;
        uint16_t glyph = 1;
        for (int32_t code : codes) {
            // Lead bytes 0xB0 and 0xB1 repeat one pattern at an offset: sharable arrays.
            const int32_t high = code >> 8;
            const bool pattern = high == 0xB0 || high == 0xB1;
            // Both pattern leads keep the trail bytes divisible by 3, so their glyph arrays have
            // the same shape. Trail 0x42 (66) gives glyph 6066 under 0xB0 and 7066 under 0xB1, a
            // constant distance of 1000. Of the other codes about a third are kept.
            if (pattern ? (code & 0xFF) % 3 != 0 : rng() % 3 != 0) continue;
            const uint16_t g = high == 0xB1   ? uint16_t((code & 0xFF) + 7000)
                               : high == 0xB0 ? uint16_t((code & 0xFF) + 6000)
                                              : glyph++;
            const int32_t unicode = DoubleByteCodeToUnicode(code, 936);
            sub.AddCharacterToGlyphIndexMappings(g, unicode);
            expectedCodes.emplace_back(code, g);
            expectedUnicode.emplace_back(unicode, g);
        }
        // Only this list needs sorting: the codes were collected in rising order, but their
        // Unicode values do not rise with them.
        std::sort(expectedUnicode.begin(), expectedUnicode.end());
        const QByteArray bytes = Save(cmap);

        TTableCmap back;
        Load(back, bytes);
        EXPECT_EQ(test::Pairs(*back.GetCmapEncodingSubTable(3, 3)), expectedUnicode);
        const QJsonObject oracle = test::CmapOracle("table", test::WriteTemp(bytes, "cp936.cmap"));
        ASSERT_FALSE(oracle.contains("error")) << oracle["error"].toString().toStdString();
        const QJsonObject sub0 = oracle["subtables"].toArray()[0].toObject();
        EXPECT_EQ(sub0["f"].toInt(), 2);
        EXPECT_EQ(test::JsonPairs(sub0), expectedCodes);
        // Lead byte 0xB1 uses the array of 0xB0 with an idDelta of 1000.
        const qsizetype keys = 12 + 6;
        // The subtable starts at 12, after the 4-byte table header and one 8-byte encoding record,
        // and its 256 two-byte keys follow 6 bytes later. A key is the byte offset of the lead
        // byte's subheader behind the keys: a key of 8 gives 18 + 512 + 8 = 538. The idDelta lies
        // 4 bytes into the subheader.
        const qsizetype header = keys + 512 + Be16(bytes, keys + 2 * 0xB1);
        EXPECT_EQ(Be16(bytes, header + 4), 1000);
    }
}

TEST(TableCmap, Format14RandomSequencesReadBackEqual) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    const int32_t selectors[] = {0xFE00, 0xFE01, 0xFE0F, 0xE0100, 0xE0101, 0xE01EF};
    for (uint32_t seed : {11u, 12u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        TTableCmap cmap;
        TCmapEncodingSubTable& sub = *cmap.AddNewPlatform(0, 5)->CmapEncodingSubTable;
        // Platform 0 with encoding 5 must choose format 14 by itself; no format is set here.
        ASSERT_EQ(sub.SubTableFormat(), 14);
        test::TSequenceTriples expected;
        // Selector and base together identify a sequence. A repeat is still handed to AddSequence,
        // but the expected list keeps the first, so a later one must not replace it.
        std::set<std::pair<int, int>> seen;
        for (int i = 0; i < 3000; ++i) {
            const int32_t selector = selectors[rng() % 6];
            // Runs of bases for the default ranges, some beyond 255 long.
            const int32_t base = i % 400 < 300 ? 0x4E00 + i : int32_t(rng() % 0x30000);
            const bool isDefault = rng() % 3 != 0;
            // A default sequence goes in as the negated base, 0x4E00 as -19968, and is expected
            // back with glyph -1. The others carry a glyph from 1 to 60000.
            const int32_t glyph = isDefault ? -base : int32_t(1 + rng() % 60000);
            sub.UnicodeVariationSequences().AddSequence(base, selector, glyph);
            if (seen.insert({selector, base}).second)
                expected.emplace_back(selector, base, isDefault ? -1 : glyph);
        }
        std::sort(expected.begin(), expected.end());
        const QByteArray bytes = Save(cmap);
        TTableCmap back;
        Load(back, bytes);
        EXPECT_EQ(test::Sequences(*back.GetCmapEncodingSubTable(0, 5)), expected);
        const QJsonObject oracle = test::CmapOracle("table", test::WriteTemp(bytes, "uvs.cmap"));
        ASSERT_FALSE(oracle.contains("error")) << oracle["error"].toString().toStdString();
        EXPECT_EQ(test::JsonSequences(oracle["subtables"].toArray()[0].toObject()), expected);
    }
}

// --- Real fonts ---------------------------------------------------------------------------

void ExpectSameAsFontTools(TTableCmap& aCmap, const QJsonArray& aSubtables) {
    ASSERT_EQ(aCmap.GetNumberOfEncodingTables(), aSubtables.size());
    for (qsizetype i = 0; i < aSubtables.size(); ++i) {
        const QJsonObject js = aSubtables[i].toObject();
        const TCmapEncodingTableEntry* entry = aCmap.GetCmapEncodingTableEntry(i);
        SCOPED_TRACE(testing::Message() << "subtable " << js["p"].toInt() << "," << js["e"].toInt()
                                        << " format " << js["f"].toInt());
        EXPECT_EQ(entry->PlatFormID, js["p"].toInt());
        EXPECT_EQ(entry->PlatformSpecificEncodingID, js["e"].toInt());
        EXPECT_EQ(entry->CmapEncodingSubTable->SubTableFormat(), js["f"].toInt());
        EXPECT_EQ(test::Pairs(*entry->CmapEncodingSubTable), test::JsonPairs(js));
        EXPECT_EQ(test::Sequences(*entry->CmapEncodingSubTable), test::JsonSequences(js));
    }
}

// The parameter is either the path of a font file or the word "uvs", which names an oracle mode
// and no file.
class RealCmaps : public ::testing::TestWithParam<const char*> {};

TEST_P(RealCmaps, ReadSubtableForSubtableAsFontToolsAndWriteBackEqual) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    const QString mode = QString::fromLatin1(GetParam());
    QString path;
    if (mode != "uvs") {
        path = mode;
        QM_REQUIRE_FILE(path);
    }
    const QJsonObject oracle = test::CmapOracle(mode == "uvs" ? "uvs" : "font", path);
    ASSERT_FALSE(oracle.contains("error")) << oracle["error"].toString().toStdString();
    // The oracle returns the table's bytes along with its own decoding, so both readers work from
    // identical input.
    const QByteArray raw = QByteArray::fromBase64(oracle["raw"].toString().toLatin1());
    TTableCmap cmap;
    Load(cmap, raw);
    ExpectSameAsFontTools(cmap, oracle["subtables"].toArray());

    // Our writer's table, read by fontTools, holds the same maps.
    const QByteArray written = Save(cmap);
    const QJsonObject again = test::CmapOracle("table", test::WriteTemp(written, "again.cmap"));
    ASSERT_FALSE(again.contains("error")) << again["error"].toString().toStdString();
    // Compares with the table as first loaded: a mapping the writer loses shows up here although
    // our reader is not run again.
    ExpectSameAsFontTools(cmap, again["subtables"].toArray());
}

INSTANTIATE_TEST_SUITE_P(Fonts, RealCmaps,
                         ::testing::Values("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                           "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf",
                                           "uvs"),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so paths cannot serve. Any path without "DejaVu" becomes
                             // "NotoSans"; a further font needs its own branch, or two cases would
                             // share a name.
                             const std::string p = info.param;
                             return p == "uvs" ? std::string("FontToolsFormat14")
                                    : p.find("DejaVu") != std::string::npos
                                        ? std::string("DejaVuSans")
                                        : std::string("NotoSans");
                         });

}  // namespace
}  // namespace qm
