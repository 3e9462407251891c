#include <vector>

#include <gtest/gtest.h>

#include "fontdata/codepages/DoubleByteCodePages.h"
#include "fontdata/unicode/ArabicJoiningAndMirroring.h"

namespace qm {
namespace {

struct CharCase {
    int32_t Code;
    uint32_t CodePage;
    int32_t Unicode;
};

// Values from Python's codecs of the same code pages.
const std::vector<CharCase> kBothWays = {
    {0x41, 1252, 0x41},    {0x80, 1252, 0x20AC},  {0xC0, 1251, 0x0410},  {0xA5, 10000, 0x2022},
    {0x8140, 932, 0x3000}, {0xB0A1, 936, 0x554A}, {0xB0A1, 949, 0xAC00}, {0xA440, 950, 0x4E00},
    {0xD2, 1258, 0x0309},  {0xE0, 1255, 0x05D0},  {0xC7, 1256, 0x0627},  {0x00, 1252, 0x0000},
};

TEST(CodePageChars, ConvertBothWays) {
    for (const CharCase& c : kBothWays) {
        EXPECT_EQ(CodePageCharToUnicode(c.Code, c.CodePage), c.Unicode)
            << std::hex << c.Code << " in " << std::dec << c.CodePage;
        EXPECT_EQ(UnicodeToCodePageChar(c.Unicode, c.CodePage), c.Code)
            << std::hex << c.Unicode << " in " << std::dec << c.CodePage;
    }
}

TEST(CodePageChars, UndefinedCodesAndMissingCharactersGiveMinusOne) {
    EXPECT_EQ(CodePageCharToUnicode(-1, 1252), -1);
    EXPECT_EQ(CodePageCharToUnicode(0x81, 1252), -1);   // undefined in the code page
    EXPECT_EQ(CodePageCharToUnicode(0x82, 932), -1);    // a lead byte alone
    EXPECT_EQ(CodePageCharToUnicode(0x41, 99999), -1);  // no such code page
    EXPECT_EQ(UnicodeToCodePageChar(-5, 1252), -1);
    EXPECT_EQ(UnicodeToCodePageChar(0x0416, 1252), -1);  // Cyrillic Zhe
    EXPECT_EQ(UnicodeToCodePageChar(0x0100, 1252), -1);  // no look-alike "A"
    EXPECT_EQ(UnicodeToCodePageChar(0xD800, 932), -1);   // a lone surrogate
    EXPECT_EQ(UnicodeToCodePageChar(0x20AC, 99999), -1);
}

// The cmap subtables of the three East Asian encodings convert through these
// single-character conversions; they must give what the name records of the same
// encodings give, whose tables are checked against Python's codecs. glibc's Big5,
// for one, puts 0xC6A1 and 248 other codes in the private-use area.
TEST(CodePageChars, EastAsianCodePagesAgreeWithTheNameRecordTables) {
    for (const int codePage : {936, 949, 950}) {
        int differences = 0;
        for (int32_t code = 0; code <= 0xFFFF; ++code)
            if (CodePageCharToUnicode(code, uint32_t(codePage)) !=
                DoubleByteCodeToUnicode(code, codePage))
                ++differences;
        for (int32_t character = 0; character <= 0xFFFF; ++character)
            if (UnicodeToCodePageChar(character, uint32_t(codePage)) !=
                UnicodeToDoubleByteCode(char16_t(character), codePage))
                ++differences;
        EXPECT_EQ(differences, 0) << codePage;
    }
    EXPECT_EQ(CodePageCharToUnicode(0xC6A1, 950), DoubleByteCodeToUnicode(0xC6A1, 950));
    EXPECT_LT(CodePageCharToUnicode(0xC6A1, 950), 0xE000);
}

}  // namespace
}  // namespace qm
