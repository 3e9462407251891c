/*
 * Feeds semicolon-separated character records to TUnicodeNames and checks what can be asked of it
 * afterwards: records by code point, names, descriptions, categories, canonical decompositions and
 * text searches. Most tests pass literal text through NamesFrom, which parses it into a fresh
 * object, so they share no state. The tests of invisible code points differ: IsInvisibleCodepoint
 * takes no character data, so their fixture points the global UnicodeNames at its own records and
 * puts the old pointer back afterwards.
 */
#include <gtest/gtest.h>

#include "fontdata/unicode/UnicodeNames.h"
#include "fontdata/unicode/UnicodeResources.h"
#include "rtl/Streams.h"
#include "support/TestSupport.h"

using namespace qm;

namespace {

// The stream dies on return while the caller keeps the names, so nothing queried later may depend
// on it.
std::unique_ptr<TUnicodeNames> NamesFrom(const QByteArray& aText) {
    auto names = std::make_unique<TUnicodeNames>();
    TBytesStream stream(aText);
    names->LoadFromStream(stream);
    return names;
}

// The lines are not fully sorted: 00C5 precedes 00A0 and 1D400 precedes 0301. Adding a name with
// "capital" or an untagged decomposition can change results expected further down.
const char* const SampleLines =
    "0000;<control>;Cc;0;BN;;;;;N;NULL;;;;\n"
    "0041;LATIN CAPITAL LETTER A;Lu;0;L;;;;;N;;;;0061;\n"
    "0061;LATIN SMALL LETTER A;Ll;0;L;;;;;N;;;0041;;0041\n"
    "00C5;LATIN CAPITAL LETTER A WITH RING ABOVE;Lu;0;L;0041 030A;;;;N;;;;00E5;\n"
    "00A0;NO-BREAK SPACE;Zs;0;CS;<noBreak> 0020;;;;N;NON-BREAKING SPACE;;;;\n"
    "00B2;SUPERSCRIPT TWO;No;0;EN;<super> 0032;;2;2;N;;;;;\n"
    "02B0;MODIFIER LETTER SMALL H;Lm;0;L;<super> 0068;;;;N;;;;;\n"
    "2126;OHM SIGN;Lu;0;L;03A9;;;;N;OHM;;;03C9;\n"
    "2157;VULGAR FRACTION THREE FIFTHS;No;0;ON;<fraction> 0033 2044 0035;;;3/5;N;;;;;\n"
    "2160;ROMAN NUMERAL ONE;Nl;0;L;<compat> 0049;;;1;N;;;;2170;\n"
    "2067;RIGHT-TO-LEFT ISOLATE;Cf;0;RLI;;;;;N;;;;;\n"
    "FB01;LATIN SMALL LIGATURE FI;Ll;0;L;<compat> 0066 0069;;;;N;;;;;\n"
    "FDFA;ARABIC LIGATURE SALLALLAHOU ALAYHE WASALLAM;Lo;0;AL;<isolated> 0635 0644 0649 0020 "
    "0627 0644 0644 0647;;;;N;;;;;\n"
    "1D400;MATHEMATICAL BOLD CAPITAL A;Lu;0;L;<font> 0041;;;;N;;;;;\n"
    "0301;COMBINING ACUTE ACCENT;Mn;230;NSM;;;;;N;NON-SPACING ACUTE;;;;\n"
    "4E00;<CJK Ideograph, First>;Lo;0;L;;;;;N;;;;;\n"
    "9FFF;<CJK Ideograph, Last>;Lo;0;L;;;;;N;;;;;\n";

}  // namespace

TEST(UnicodeNames, ControlLineGetsItsOldName) {
    auto names = NamesFrom(SampleLines);
    const TUnicodeMapping* null = names->GetUnicodeCodePointInfo(0);
    ASSERT_NE(null, nullptr);
    // The eleventh field, an older name, is appended in brackets to the shared name "<control>".
    EXPECT_EQ(null->UnicodeName, "<control> [NULL]");
    EXPECT_EQ(null->GeneralCategory, gcControl);
    EXPECT_EQ(null->BidiClass, bcBoundaryNeutral);
    EXPECT_TRUE(null->IsControl());
}

TEST(UnicodeNames, FieldsOfOrdinaryLines) {
    auto names = NamesFrom(SampleLines);
    const TUnicodeMapping* a = names->GetUnicodeCodePointInfo(0x61);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->UnicodeName, "LATIN SMALL LETTER A");
    EXPECT_EQ(a->GeneralCategory, gcLowercaseLetter);
    EXPECT_TRUE(a->IsLowerCase());
    EXPECT_EQ(a->CanonicalCombiningClass, 0);
    EXPECT_EQ(a->UppercaseMapping, 0x41);
    // An empty mapping field reads as -1, because 0 is itself a code point.
    EXPECT_EQ(a->LowercaseMapping, -1);
    EXPECT_EQ(a->DecompositionType, dtNone);

    const TUnicodeMapping* acute = names->GetUnicodeCodePointInfo(0x301);
    ASSERT_NE(acute, nullptr);
    EXPECT_EQ(acute->CanonicalCombiningClass, 230);
    EXPECT_TRUE(acute->RequiresZeroAW());
    EXPECT_FALSE(acute->RequiresPositiveAW());
    EXPECT_EQ(names->GetUnicodeCodePointInfo(0x2067)->BidiClass, bcRightToLeftIsolate);
}

TEST(UnicodeNames, Decompositions) {
    auto names = NamesFrom(SampleLines);
    struct Case {
        int32_t CodePoint;
        TDecompositionType Type;
        int32_t M1, M2, M3, M4;
    };
    // In the mapping columns -1 and 0 differ. A kept decomposition fills its unused slots with -1,
    // as 2126 gives 3A9, -1, -1, -1. A type whose mapping is not kept has 0 in all four, as 00B2
    // does although its line lists 0032.
    const Case cases[] = {
        {0x00C5, dtCanonical, 0x41, 0x30A, -1, -1},
        {0x2126, dtCanonical, 0x3A9, -1, -1, -1},
        {0x00A0, dtNoBreak, 0, 0, 0, 0},  // the type keeps no mapping
        {0x00B2, dtSuperscript, 0, 0, 0, 0},
        {0x2157, dtFraction, 0, 0, 0, 0},
        {0x2160, dtCompatibility, 0x49, -1, -1, -1},
        {0xFB01, dtCompatibility, 0x66, 0x69, -1, -1},
        {0xFDFA, dtIsolated, 0x635, 0x644, 0x649, 0x20},  // only the first four kept
        {0x1D400, dtFont, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.CodePoint);
        const TUnicodeMapping* m = names->GetUnicodeCodePointInfo(c.CodePoint);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->DecompositionType, c.Type);
        EXPECT_EQ(m->DecompositionMapping1, c.M1);
        EXPECT_EQ(m->DecompositionMapping2, c.M2);
        EXPECT_EQ(m->DecompositionMapping3, c.M3);
        EXPECT_EQ(m->DecompositionMapping4, c.M4);
    }
}

TEST(UnicodeNames, CanonicalsFollowTheRecords) {
    auto names = NamesFrom(SampleLines);
    const TCanonicals& canonicals = names->Canonicals();
    // Only a decomposition without a tag in angle brackets is canonical. Ten sample lines have a
    // decomposition, and just 00C5 and 2126 qualify; 2160 stays out although its record keeps the
    // mapping 0x49.
    ASSERT_EQ(canonicals.Count(), 2);
    EXPECT_EQ(canonicals[0]->fUnicodeValue, 0xC5) << "code-point order";
    EXPECT_EQ(canonicals[1]->fUnicodeValue, 0x2126);
    ASSERT_NE(canonicals.Find(0x41, 0x30A), nullptr);
    EXPECT_EQ(canonicals.Find(0x41, 0x30A)->fUnicodeValue, 0xC5);
    EXPECT_EQ(canonicals.Find(0x41, 0x301), nullptr);
    ASSERT_NE(canonicals.ByCodePoint(0x2126), nullptr);
    EXPECT_EQ(canonicals.ByCodePoint(0x2126)->fDecompositionMapping1, 0x3A9);
    EXPECT_EQ(canonicals.ByCodePoint(0x41), nullptr);

    // A second load replaces the decompositions instead of appending to them.
    TBytesStream other(QByteArray("00C5;X;Lu;0;L;0041 0301;;;;N;;;;;\n"));
    // The 17 records of the first load give way to one. The pair 0x41, 0x30A must vanish even
    // though 00C5 is loaded again.
    names->LoadFromStream(other);
    ASSERT_EQ(names->Canonicals().Count(), 1);
    EXPECT_EQ(names->Canonicals().Find(0x41, 0x30A), nullptr);
    EXPECT_EQ(names->Count(), 1);
}

TEST(UnicodeNames, RangeLinesAreTwoOrdinaryRecords) {
    auto names = NamesFrom(SampleLines);
    ASSERT_NE(names->GetUnicodeCodePointInfo(0x4E00), nullptr);
    EXPECT_EQ(names->GetUnicode(0x4E00), "<CJK Ideograph, First>");
    EXPECT_EQ(names->GetUnicode(0x9FFF), "<CJK Ideograph, Last>");
    // First and Last lines are not expanded, so a code point between them has no record and its
    // name comes back empty.
    EXPECT_EQ(names->GetUnicodeCodePointInfo(0x4E01), nullptr);
    EXPECT_EQ(names->GetUnicode(0x4E01), "");
    EXPECT_EQ(names->GetUnicode(-1), "");
}

TEST(UnicodeNames, BadLinesAreSkipped) {
    auto names = NamesFrom(
        "# a comment\n"
        "\n"
        ";NO CODE;Lu;0;L;;;;;N;;;;;\n"
        "XYZ;BAD CODE;Lu;0;L;;;;;N;;;;;\n"
        "-41;NEGATIVE;Lu;0;L;;;;;N;;;;;\n"
        "80000000;TOO LARGE;Lu;0;L;;;;;N;;;;;\n"
        "0100;BAD MAPPING;Lu;0;L;0041 ZZZZ;;;;N;;;;;\n"
        "0042;ODD FIELDS;Qq;x;??;<unknown> 0041;;;;N;;;;;\r\n"
        "0043;SHORT LINE\r\n"
        " 0044 ; PADDED ;\tLu ; 7 ;L;;;;;N;;;; 0064 ;\n");
    // The survivors are 42, 43 and 44. A line is dropped when its code point is missing, not
    // hexadecimal, negative or above 7FFFFFFF, and also when a decomposition part such as ZZZZ
    // cannot be read. Unknown codes in other fields and missing trailing fields do not cost the
    // record.
    EXPECT_EQ(names->Count(), 3);
    const TUnicodeMapping* odd = names->GetUnicodeCodePointInfo(0x42);
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->GeneralCategory, gcUnassigned);
    EXPECT_EQ(odd->CanonicalCombiningClass, -1);
    EXPECT_EQ(odd->BidiClass, bcUnknown);
    EXPECT_EQ(odd->DecompositionType, dtNone);
    EXPECT_EQ(names->GetUnicode(0x43), "SHORT LINE");
    const TUnicodeMapping* padded = names->GetUnicodeCodePointInfo(0x44);
    ASSERT_NE(padded, nullptr);
    EXPECT_EQ(padded->UnicodeName, "PADDED");
    EXPECT_EQ(padded->CanonicalCombiningClass, 7);
    EXPECT_EQ(padded->LowercaseMapping, 0x64);
}

TEST(UnicodeNames, UnsortedAndDuplicateLinesGiveTheFirstRecord) {
    auto names = NamesFrom(
        "0062;B;Ll;0;L;;;;;N;;;;;\n"
        "0061;FIRST;Ll;0;L;;;;;N;;;;;\n"
        "0061;SECOND;Ll;0;L;;;;;N;;;;;\n"
        "0061;THIRD;Ll;0;L;;;;;N;;;;;\n"
        "0060;GRAVE;Sk;0;ON;;;;;N;;;;;\n");
    EXPECT_EQ(names->Items(0)->UnicodeValue, 0x60);
    // The first line of the text wins among equal code points. A binary search that stops at any
    // hit would not do: in the order 60, 61, 61, 61, 62 the middle index (0 + 4) / 2 = 2 holds one
    // of the later duplicates if the sort is stable.
    EXPECT_EQ(names->GetUnicode(0x61), "FIRST");
    EXPECT_EQ(names->GetUnicode(0x62), "B");
}

TEST(UnicodeNames, TextEncodings) {
    const QByteArray line("0041;LATIN CAPITAL LETTER A;Lu;0;L;;;;;N;;;;0061;\r\n");
    // The explicit length covers the byte order mark; each ASCII byte is then followed by a zero
    // byte, giving UTF-16 little-endian.
    QByteArray utf16le("\xFF\xFE", 2);
    for (const char c : line)
        utf16le.append(c).append('\0');
    // A mark left in front of the text would stick to 0041, and the line would be lost for want of
    // a readable code point.
    for (const QByteArray& text : {QByteArray("\xEF\xBB\xBF") + line, utf16le}) {
        auto names = NamesFrom(text);
        EXPECT_EQ(names->GetUnicode(0x41), "LATIN CAPITAL LETTER A");
    }
}

TEST(UnicodeNames, Descriptions) {
    auto names = NamesFrom(SampleLines);
    // Words are lowered except for the first letter, but the final letter follows the character: A
    // for 0x41, a for 0x61.
    EXPECT_EQ(names->GetCharacterDescription(0x41, false), "Latin capital letter A");
    EXPECT_EQ(names->GetCharacterDescription(0xC5, false),
              "Latin capital letter A with ring above");
    EXPECT_EQ(names->GetCharacterDescription(0x61, false), "Latin small letter a");
    EXPECT_EQ(names->GetCharacterDescription(-5, false), "");
    // Symbol fonts keep their characters at U+F000 and up.
    EXPECT_EQ(names->GetCharacterDescription(0xF041, true), "Latin capital letter A");
    // With the symbol flag 0xF041 is looked up as 0xF041 - 0xF000 = 0x41, while a lower value is
    // taken as it stands.
    EXPECT_EQ(names->GetCharacterDescription(0x41, true), "Latin capital letter A");
    EXPECT_EQ(names->GetCharacterDescription(0xF041, false), "");
    EXPECT_EQ(names->GetCharacterDescription(0x42, false), "");
    EXPECT_EQ(names->GetCharacterGeneralCategory(0x41, false), "an uppercase letter");
    EXPECT_EQ(names->GetCharacterGeneralCategory(0x301, false),
              "a nonspacing combining mark (zero advance width)");
    EXPECT_EQ(names->GetCharacterGeneralCategory(0x41, true), "");
    EXPECT_EQ(names->GetCharacterGeneralCategory(0x42, false), "");
}

TEST(UnicodeNames, SearchPartOfName) {
    auto names = NamesFrom(SampleLines);
    // The start itself is excluded, so passing in the last hit walks through the matches: 0x41,
    // 0xC5, 0x1D400, then -1. Letter case is ignored.
    EXPECT_EQ(names->SearchPartOfName("capital", -1, false, false, false), 0x41);
    EXPECT_EQ(names->SearchPartOfName("capital", 0x41, false, false, false), 0xC5);
    EXPECT_EQ(names->SearchPartOfName("capital", 0xC5, false, false, false), 0x1D400);
    EXPECT_EQ(names->SearchPartOfName("capital", 0x1D400, false, false, false), -1);
    EXPECT_EQ(names->SearchPartOfName("capital", 0xC5, true, false, false), -1);
    EXPECT_EQ(names->SearchPartOfName("LATIN CAPITAL LETTER A", -1, false, true, false), 0x41);
    EXPECT_EQ(names->SearchPartOfName("LATIN CAPITAL", -1, false, true, false), -1);
    // The last flag searches downwards, and 0x61 is the nearest match below 0xC5. Wrapping round
    // to the beginning would have met 0x41 first.
    EXPECT_EQ(names->SearchPartOfName("letter a", 0xC5, false, false, true), 0x61);
}

TEST(UnicodeNames, CategoryAndBidiCodes) {
    for (int i = 0; i < GeneralCategoryCount; ++i) {
        const auto category = TGeneralCategory(i);
        // The table is indexed by enum value, so its rows must keep the order of the enum.
        EXPECT_EQ(GeneralCategoryInfos[i].Value, category);
        EXPECT_EQ(GeneralCategoryFromCode(GeneralCategoryToCode(category)), category);
    }
    EXPECT_EQ(GeneralCategoryFromCode(QStringLiteral("Xx")), gcUnassigned);
    EXPECT_EQ(GeneralCategoryDescription(gcLineSeparator), "U+2028 LINE SEPARATOR only");
    EXPECT_EQ(GeneralCategoryDescription(gcUnassigned),
              "a reserved unassigned code point or a noncharacter");
    for (int i = 1; i < BidiClassCount; ++i)
        EXPECT_EQ(BidiClassFromCode(BidiClassToCode(TBidiClass(i))), TBidiClass(i));
    EXPECT_EQ(BidiClassFromCode(QStringLiteral("RLI")), bcRightToLeftIsolate);
    EXPECT_EQ(BidiClassFromCode(QStringLiteral("")), bcUnknown);
    EXPECT_EQ(BidiClassFromCode(QStringLiteral("XX")), bcUnknown);
}

TEST(UnicodeNames, PositiveAdvanceCategories) {
    const QString positive = "Lu Ll Lt Lo Mc Nd Nl No Pc Pd Ps Pe Pi Pf Sm Sc So Zs";
    for (const TGeneralCategoryInfo& info : GeneralCategoryInfos) {
        TUnicodeMapping mapping;
        mapping.GeneralCategory = info.Value;
        // The spaces in the list keep two neighbouring codes from forming a false match, so a
        // plain substring test is enough.
        EXPECT_EQ(mapping.RequiresPositiveAW(), positive.contains(QLatin1StringView(info.Code)))
            << info.Code;
    }
}

TEST(UnicodeNames, LoadFromFileOfTheCarriedData) {
    const QString path = QStringLiteral(QM_SOURCE_DIR "/resources/unicode/UnicodeData.txt");
    TUnicodeNames names;
    names.LoadFromFile(path);
    EXPECT_EQ(names.GetUnicode(0x20AC), "EURO SIGN");
    EXPECT_FALSE(UnicodeResourceBytes("UnicodeData.txt").isEmpty());
    EXPECT_TRUE(UnicodeResourceBytes("NoSuchFile.txt").isEmpty());
}

// ---------------------------------------------------------------------------
// Invisible code points

class UnicodeNamesGlobal : public ::testing::Test {
protected:
    void SetUp() override {
        fNames = NamesFrom(SampleLines);
        fSaved = UnicodeNames;
        UnicodeNames = fNames.get();
    }
    // Runs before fNames is destroyed, so the global does not outlive the records it points to.
    void TearDown() override { UnicodeNames = fSaved; }

    std::unique_ptr<TUnicodeNames> fNames;
    TUnicodeNames* fSaved = nullptr;
};

TEST_F(UnicodeNamesGlobal, InvisibleCodepoints) {
    // Most of these have no sample record, 0x200B for one, so the code point alone must decide.
    for (const int32_t cp :
         {0x00,   0x20,   0x7F,   0xA0,   0xAD,   0x034F, 0x115F, 0x1160, 0x1680, 0x180E, 0x2000,
          0x200B, 0x200F, 0x2011, 0x2028, 0x2029, 0x202A, 0x202F, 0x205F, 0x2060, 0x2063, 0x2800,
          0x2D7C, 0x3000, 0x3164, 0xFE00, 0xFE0F, 0xFEFF, 0xFFA0, 0xFFF9, 0xFFFD})
        EXPECT_TRUE(IsInvisibleCodepoint(cp)) << std::hex << cp;
    EXPECT_TRUE(IsInvisibleCodepoint(0x2067)) << "format category from the data";
    // Several are neighbours of invisible ones and pin the range ends: 0x2010 beside 0x2011,
    // 0xFE10 after 0xFE0F, 0xFFFE after 0xFFFD.
    for (const int32_t cp : {0x21, 0x41, 0x2010, 0x2012, 0x2064, 0xFE10, 0xFFFE, 0x301})
        EXPECT_FALSE(IsInvisibleCodepoint(cp)) << std::hex << cp;
}
