/*
 * Checks how a TFontContainer turns its mapped characters into the four Unicode-range words and
 * the code-page words of its metrics. The fixture supplies a font with one glyph, and the tests
 * map codepoints to it, since the ranges depend on characters and not on outlines.
 * CalculatedUnicodeRanges gives the words back directly, while AutoCalcCharRanges stores them in
 * GlobalMetrics, where the later tests read them. Expected values come from a table of small
 * cases, from symbol and Unicode encoding switches, and from a Python script run over an installed
 * font.
 */
#include <gtest/gtest.h>

#include "fontdata/GlobalFontData.h"
#include "fontdata/GlobalMetrics.h"
#include "fontdata/unicode/UnicodeBlocks.h"
#include "fontdata/unicode/UnicodeNames.h"
#include "glyph/GlyphTestSupport.h"
#include "support/GlyphCells.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace qm {
namespace {

// aBit must lie in 0..127, or the word lookup leaves the array. Bit 57, for example, is bit 25 of
// Range2: 57 / 32 = 1 and 57 % 32 = 25.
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
    // Adds to the fixture's font without clearing it, so a second call in the same test would also
    // count the characters of the first.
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
    // The list does not own its elements. They live as long as the local table whose braces create
    // them, so a RangeCase must not outlive that table.
    std::initializer_list<int32_t> Codepoints;
    int Bit;
    bool Set;
};

TEST_F(CharacterRangesTest, BitsFromMappedCharacters) {
    // The counts sit next to the 1 % limit: 1 of 95 is 1.05 %, 1 of 128 is 0.78 % and 2 of 128 is
    // 1.56 %. Three of the 256 mathematical operators give 1.17 %, so in the case without Greek
    // only the Greek condition can keep bit 38 clear.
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
        // Each case needs its own font because mapped characters accumulate: the 'A' of the first
        // case would keep bit 0 set in the second, which expects it clear.
        TFontContainer fresh;
        fresh.ForceDefaultInstance();
        const int32_t index = fresh.AddGlyph()->GlyphIndex();
        for (int32_t cp : c.Codepoints)
            fresh.AddCharacter(cp, index);
        EXPECT_EQ(HasBit(fresh.CalculatedUnicodeRanges(), c.Bit), c.Set);
    }
}

// The table above looks at one bit per case; comparing whole words here also catches bits set by
// mistake.
TEST_F(CharacterRangesTest, OnlyTheTestedBitIsSet) {
    const TUnicodeRanges ranges = RangesOf({0x10000});
    EXPECT_EQ(ranges.Range1, 0u);
    EXPECT_EQ(ranges.Range2, 1u << (57 - 32));
    EXPECT_EQ(ranges.Range3, 0u);
    // U+10000 also lies in the Linear B Syllabary, which belongs to bit 101 in this word, but 1 of
    // 128 characters is below the limit.
    EXPECT_EQ(ranges.Range4, 0u);
}

// The module's Unicode data starts empty, and an empty block list makes every
// character undefined: the test reads the files the program carries copies of.
void LoadUnicodeData() {
    UnicodeNames->LoadFromFile(QStringLiteral("/usr/share/unicode/UnicodeData.txt"));
    UnicodeBlocks->LoadFromFile(QStringLiteral("/usr/share/unicode/Blocks.txt"));
    // Comes last because it works on the loaded blocks and takes the loaded names as its argument.
    UnicodeBlocks->CalculateBlockSizes(*UnicodeNames);
}

TEST_F(CharacterRangesTest, StoredWithCodePages) {
    QM_REQUIRE_FILE(QStringLiteral("/usr/share/unicode/Blocks.txt"));
    TdmGlobalNon module;
    LoadUnicodeData();
    for (int32_t cp = 0x20; cp <= 0x7E; ++cp)
        font.AddCharacter(cp, glyph);
    // Unlike CalculatedUnicodeRanges, this writes its results to the metrics, code pages included.
    font.AutoCalcCharRanges();
    EXPECT_EQ(font.GlobalMetrics().UnicodeRange1(), 1u);
    EXPECT_EQ(font.GlobalMetrics().CodePageRange1() & 1u, 1u);
    // Only the low half, code-page bits 32 to 47, has to be zero; the mask leaves the upper half
    // open.
    EXPECT_EQ(font.GlobalMetrics().CodePageRange2() & 0xFFFFu, 0u);
}

TEST_F(CharacterRangesTest, SymbolFontHasNoUnicodeRanges) {
    TdmGlobalNon module;
    font.BeginUpdate();
    font.SetIsSymbol(true);
    font.EndUpdate(false);
    // A private-use character, which in a font that is not a symbol font would set bit 60, as the
    // 0xE000 case shows.
    font.AddCharacter(0xF041, glyph);
    // A stale value, so that the zero expected below proves the calculation overwrites the field.
    font.GlobalMetrics().SetUnicodeRange1(5);
    font.AutoCalcCharRanges();
    EXPECT_EQ(font.CalculatedUnicodeRanges(), TUnicodeRanges{});
    EXPECT_EQ(font.GlobalMetrics().UnicodeRange1(), 0u);
    // Bit 31 marks the symbol character set and has to be the only code-page bit.
    EXPECT_EQ(font.GlobalMetrics().CodePageRange1(), 0x80000000u);
    EXPECT_EQ(font.GlobalMetrics().CodePageRange2(), 0u);
}

// Nothing here calls AutoCalcCharRanges: the conversions and their update brackets must refresh
// the stored words themselves. The single 'A' yields 0 as a symbol font and 1 again after the
// switch back.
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

// The rule written again in Python over the font library's table of OS/2
// Unicode-range blocks and Python's own Unicode database: a block counts when
// at least 1 % of it is mapped and assigned (controls other than the few the
// font model treats as defined do not count); the first two Latin blocks
// count their printable part; bits 57, 60 and 90 need one mapped character;
// mathematical operators need Greek.
const char* kUnicodeRangeOracle = R"PY(
import json, sys, unicodedata
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables.O_S_2f_2 import OS2_UNICODE_RANGES
cmap = sorted(TTFont(sys.argv[1]).getBestCmap())
mapped = set(cmap)
def defined(cp):
    cat = unicodedata.category(chr(cp))
    return cat != "Cn" and (cat != "Cc" or cp in (0, 8, 9, 10, 13, 29))
words = [0, 0, 0, 0]
def setbit(bit):
    words[bit // 32] |= 1 << (bit % 32)
def anymapped(first, last):
    return any(first <= cp <= last for cp in cmap)
for bit, blocks in enumerate(OS2_UNICODE_RANGES):
    if bit in (57, 60, 90):
        continue
    for name, (first, last) in blocks:
        if bit == 0: first, last = 0x20, 0x7E
        if bit == 1: first, last = 0xA0, 0xFF
        count = sum(1 for cp in range(max(first, 32), last + 1) if cp in mapped and defined(cp))
        if count >= (last - first + 1) * 0.01:
            setbit(bit)
            break
if anymapped(0x10000, 0x10FFFF): setbit(57)
if anymapped(0xE000, 0xF8FF): setbit(60)
if anymapped(0xF0000, 0xFFFFF) or anymapped(0x100000, 0x10FFFF): setbit(90)
if words[38 // 32] >> (38 % 32) & 1 and not words[0] >> 7 & 1:
    words[1] &= ~(1 << (38 % 32))
print(json.dumps({"cmap": cmap, "words": words}))
)PY";

TEST_F(CharacterRangesTest, RangesOfAnInstalledFontMatchTheRuleInPython) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QM_REQUIRE_FILE(test::kDejaVuSans.File);
    QM_REQUIRE_FILE(QStringLiteral("/usr/share/unicode/Blocks.txt"));
    const test::ProcessResult result = test::RunPython(
        QString::fromLatin1(kUnicodeRangeOracle), {QString::fromLatin1(test::kDejaVuSans.File)});
    // Stops here with the script's error text, because output that does not parse would only give
    // an empty object to compare with.
    ASSERT_EQ(result.ExitCode, 0) << result.StdErr.toStdString();
    const QJsonObject oracle = QJsonDocument::fromJson(result.StdOut).object();
    TdmGlobalNon module;
    LoadUnicodeData();
    // Maps the characters the script read, so both sides judge the same set and only the rule can
    // differ.
    for (const QJsonValue cp : oracle.value(QLatin1String("cmap")).toArray())
        font.AddCharacter(cp.toInt(), glyph);
    // Guards against an empty or truncated character list, with which the words could agree
    // without proving much.
    ASSERT_GT(font.Characters().Count(), 3000);
    const QJsonArray words = oracle.value(QLatin1String("words")).toArray();
    const TUnicodeRanges ranges = font.CalculatedUnicodeRanges();
    // toInteger reads 64 bits. A word with bit 31 set does not fit an int, and toInt would return
    // its default of 0 for it.
    EXPECT_EQ(ranges.Range1, uint32_t(words[0].toInteger()));
    EXPECT_EQ(ranges.Range2, uint32_t(words[1].toInteger()));
    EXPECT_EQ(ranges.Range3, uint32_t(words[2].toInteger()));
    EXPECT_EQ(ranges.Range4, uint32_t(words[3].toInteger()));
}

}  // namespace
}  // namespace qm
