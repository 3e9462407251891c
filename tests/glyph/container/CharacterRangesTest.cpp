#include <gtest/gtest.h>

#include "fontdata/GlobalFontData.h"
#include "fontdata/GlobalMetrics.h"
#include "fontdata/unicode/UnicodeBlocks.h"
#include "fontdata/unicode/UnicodeNames.h"
#include "glyph/GlyphTestSupport.h"

namespace qm {
namespace {

bool HasBit(const TUnicodeRanges& aRanges, int aBit) {
    const uint32_t words[4] = {aRanges.Range1, aRanges.Range2, aRanges.Range3, aRanges.Range4};
    return (words[aBit / 32] >> (aBit % 32) & 1) != 0;
}

class CharacterRangesTest : public ::testing::Test {
protected:
    void SetUp() override {
        font.ForceDefaultInstance();
        glyph = font.AddGlyph()->GlyphIndex();
    }
    TUnicodeRanges RangesOf(std::initializer_list<int32_t> aCodepoints) {
        for (int32_t cp : aCodepoints)
            font.AddCharacter(cp, glyph);
        return font.CalculatedUnicodeRanges();
    }

    TFontContainer font;
    int32_t glyph = 0;
};

struct RangeCase {
    const char* Label;
    std::initializer_list<int32_t> Codepoints;
    int Bit;
    bool Set;
};

TEST_F(CharacterRangesTest, BitsFromMappedCharacters) {
    const RangeCase cases[] = {
        {"one printable ASCII letter is 1 of 95", {'A'}, 0, true},
        {"a control character is not Basic Latin", {0x01}, 0, false},
        {"one of Latin Extended-A's 128 is below 1 %", {0x0100}, 2, false},
        {"two of 128 reach 1 %", {0x0100, 0x0101}, 2, true},
        {"one supplementary character", {0x10000}, 57, true},
        {"one private-use character", {0xE000}, 60, true},
        {"one character of plane 16", {0x100000}, 90, true},
        {"math operators without Greek", {0x2200, 0x2201, 0x2202}, 38, false},
        {"math operators with Greek", {0x2200, 0x2201, 0x2202, 0x0391, 0x0392}, 38, true},
        {"two Greek characters", {0x0391, 0x0392}, 7, true},
        {"Latin Extended-C counts for bit 29", {0x2C60, 0x2C61}, 29, true},
        {"Mahjong tiles count for bit 122", {0x1F000}, 122, true},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.Label);
        TFontContainer fresh;
        fresh.ForceDefaultInstance();
        const int32_t index = fresh.AddGlyph()->GlyphIndex();
        for (int32_t cp : c.Codepoints)
            fresh.AddCharacter(cp, index);
        EXPECT_EQ(HasBit(fresh.CalculatedUnicodeRanges(), c.Bit), c.Set);
    }
}

TEST_F(CharacterRangesTest, OnlyTheTestedBitIsSet) {
    const TUnicodeRanges ranges = RangesOf({0x10000});
    EXPECT_EQ(ranges.Range1, 0u);
    EXPECT_EQ(ranges.Range2, 1u << (57 - 32));
    EXPECT_EQ(ranges.Range3, 0u);
    EXPECT_EQ(ranges.Range4, 0u);
}

// The module's Unicode data starts empty, and an empty block list makes every
// character undefined: the test reads the files the program carries copies of.
void LoadUnicodeData() {
    UnicodeNames->LoadFromFile(QStringLiteral("/usr/share/unicode/UnicodeData.txt"));
    UnicodeBlocks->LoadFromFile(QStringLiteral("/usr/share/unicode/Blocks.txt"));
    UnicodeBlocks->CalculateBlockSizes(*UnicodeNames);
}

TEST_F(CharacterRangesTest, StoredWithCodePages) {
    QM_REQUIRE_FILE(QStringLiteral("/usr/share/unicode/Blocks.txt"));
    TdmGlobalNon module;
    LoadUnicodeData();
    for (int32_t cp = 0x20; cp <= 0x7E; ++cp)
        font.AddCharacter(cp, glyph);
    font.AutoCalcCharRanges();
    EXPECT_EQ(font.GlobalMetrics().UnicodeRange1(), 1u);
    EXPECT_EQ(font.GlobalMetrics().CodePageRange1() & 1u, 1u);
    EXPECT_EQ(font.GlobalMetrics().CodePageRange2() & 0xFFFFu, 0u);
}

TEST_F(CharacterRangesTest, SymbolFontHasNoUnicodeRanges) {
    TdmGlobalNon module;
    font.BeginUpdate();
    font.SetIsSymbol(true);
    font.EndUpdate(false);
    font.AddCharacter(0xF041, glyph);
    font.GlobalMetrics().SetUnicodeRange1(5);
    font.AutoCalcCharRanges();
    EXPECT_EQ(font.CalculatedUnicodeRanges(), TUnicodeRanges{});
    EXPECT_EQ(font.GlobalMetrics().UnicodeRange1(), 0u);
    EXPECT_EQ(font.GlobalMetrics().CodePageRange1(), 0x80000000u);
    EXPECT_EQ(font.GlobalMetrics().CodePageRange2(), 0u);
}

TEST_F(CharacterRangesTest, EncodingSwitchRecalculatesTheRanges) {
    font.AddCharacter('A', glyph);
    font.BeginUpdate();
    font.ConvertToSymbolEx();
    font.EndUpdate(false);
    EXPECT_EQ(font.GlobalMetrics().UnicodeRange1(), 0u);
    font.BeginUpdate();
    font.ConvertToUnicodeEx();
    font.EndUpdate(false);
    EXPECT_EQ(font.GlobalMetrics().UnicodeRange1(), 1u);
}

}  // namespace
}  // namespace qm
