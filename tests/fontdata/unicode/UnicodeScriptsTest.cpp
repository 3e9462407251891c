/*
 * Loads lines that assign a script to a code point range and checks the lookups by code point, the
 * names and tags derived from the script names, and the handling of unreadable input.
 * TUnicodeScripts holds two lists with different lifetimes: the sorted ranges, replaced by each
 * load, and the distinct scripts met, which keep growing. The last tests use the carried data,
 * first through the start-up fill and then against ICU over the whole code space.
 */
#include <gtest/gtest.h>

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <QHash>
#include <QStringList>

#include "fontdata/unicode/UnicodeNames.h"
#include "fontdata/unicode/UnicodeResources.h"
#include "fontdata/unicode/UnicodeScripts.h"
#include "fontdata/unicode/UnicodeStartupData.h"
#include "rtl/Streams.h"
#include "support/TestSupport.h"

using namespace qm;

namespace {

// Script values as the layout model keeps them: the first character of a tag in
// the lowest byte, and the kinds 0 (none), 1 (Common) and 2 (Inherited).
TOpenTypeScriptTag Tag(const char* aText) {
    // In that byte order "latn" is 0x6E74616C, far from the small numbers Kind makes, so one
    // comparison tells tags and kinds apart.
    return TOpenTypeScriptTag(aText);
}
TOpenTypeScriptTag Kind(uint32_t aKind) {
    return TOpenTypeScriptTag(aKind);
}

void Load(TUnicodeScripts& aScripts, const QByteArray& aText) {
    TBytesStream stream(aText);
    aScripts.LoadFromStream(stream);
}

// Seven ranges but six scripts, since Latin occurs twice. The order is not ascending: 0020 comes
// third and A840 follows 10300.
const char* const SampleScripts =
    "# Scripts-15.0.0.txt\n"
    "\n"
    "0041..005A    ; Latin # L&  [26] LATIN CAPITAL LETTER A..LATIN CAPITAL LETTER Z\n"
    "00AA          ; Latin # Lo       FEMININE ORDINAL INDICATOR\n"
    "0020          ; Common # Zs       SPACE\n"
    "0300..036F    ; Inherited # Mn [112] COMBINING GRAVE ACCENT..COMBINING LATIN SMALL LETTER X\n"
    "0900..0902    ; Devanagari # Mn   [3] DEVANAGARI SIGN INVERTED CANDRABINDU..DEVANAGARI SIGN "
    "ANUSVARA\n"
    "10300..1031F  ; Old_Italic # Lo  [32] OLD ITALIC LETTER A..OLD ITALIC LETTER UU\n"
    "A840..A873    ; Phags_Pa # Lo  [52] PHAGS-PA LETTER KA..PHAGS-PA LETTER CANDRABINDU\n";

}  // namespace

TEST(UnicodeScripts, LookupFindsTheRangeHoldingACodePointAndNothingBetweenRanges) {
    TUnicodeScripts scripts;
    Load(scripts, SampleScripts);
    ASSERT_EQ(scripts.Count(), 7);
    EXPECT_EQ(scripts[0]->StartCode, 0x20) << "sorted by start";

    const TUnicodeScript* latin = scripts.GetScriptBlock(0x41);
    ASSERT_NE(latin, nullptr);
    EXPECT_EQ(latin->StartCode, 0x41);
    EXPECT_EQ(latin->EndCode, 0x5A);
    EXPECT_EQ(latin->Name, "Latin");
    EXPECT_EQ(latin->Script, Tag("latn"));
    EXPECT_EQ(scripts.GetScript(0x5A), Tag("latn"));

    const TUnicodeScript* ordinal = scripts.GetScriptBlock(0xAA);
    ASSERT_NE(ordinal, nullptr);
    EXPECT_EQ(ordinal->StartCode, 0xAA);
    EXPECT_EQ(ordinal->EndCode, 0xAA);

    // These sit directly beside range ends, such as 0x5B after 0x5A, or outside the code space,
    // such as -1 and 0x110000.
    for (const int64_t between : {int64_t(-1), int64_t(0), int64_t(0x1F), int64_t(0x21),
                                  int64_t(0x5B), int64_t(0xA9), int64_t(0xAB), int64_t(0x110000)}) {
        EXPECT_EQ(scripts.GetScript(between), Kind(0)) << std::hex << between;
        EXPECT_EQ(scripts.GetScriptBlock(between), nullptr);
    }
}

TEST(UnicodeScripts, NamesAndScriptValues) {
    TUnicodeScripts scripts;
    Load(scripts, SampleScripts);
    struct Case {
        int64_t CodePoint;
        const char* Name;
        TOpenTypeScriptTag Script;
    };
    // Names are not simply the file's text with underscores turned into spaces: Old_Italic becomes
    // "Old Italic", but Phags_Pa gets a hyphen. Devanagari maps to the tag dev2.
    const Case cases[] = {
        {0x20, "Common", Kind(1)},          {0x301, "Inherited", Kind(2)},
        {0x901, "Devanagari", Tag("dev2")}, {0x10300, "Old Italic", Tag("ital")},
        {0xA850, "Phags-Pa", Tag("phag")},
    };
    for (const Case& c : cases) {
        const TUnicodeScript* range = scripts.GetScriptBlock(c.CodePoint);
        ASSERT_NE(range, nullptr) << c.Name;
        EXPECT_EQ(range->Name, c.Name);
        EXPECT_EQ(range->Script, c.Script) << c.Name;
    }
    // Latin leads because the list follows the text; the sorted ranges would have put Common
    // first.
    const QList<uint32_t> expected = {
        Tag("latn").Signature, 1, 2, Tag("dev2").Signature, Tag("ital").Signature,
        Tag("phag").Signature};
    QList<uint32_t> met;
    for (const TUnicodeScriptItem* item : scripts.Scripts())
        met << item->Script.Signature;
    EXPECT_EQ(met, expected) << "distinct, in the order first met";
}

TEST(UnicodeScripts, LoadingAgainReplacesRangesButKeepsTheScriptList) {
    TUnicodeScripts scripts;
    Load(scripts, SampleScripts);
    Load(scripts, SampleScripts);
    EXPECT_EQ(scripts.Count(), 7);
    EXPECT_EQ(scripts.Scripts().Count(), 6);
    Load(scripts,
         "0370..0373    ; Greek # L&   [4] GREEK CAPITAL LETTER HETA..GREEK SMALL LETTER ARCHAIC "
         "SAMPI\n");
    EXPECT_EQ(scripts.Count(), 1);
    EXPECT_EQ(scripts.GetScript(0x41), Kind(0));
    // The six earlier scripts stay although none has a range now, and Greek joins them as the
    // seventh.
    EXPECT_EQ(scripts.Scripts().Count(), 7);
    EXPECT_EQ(scripts.Scripts().Last()->Script, Tag("grek"));
}

TEST(UnicodeScripts, LinesThatCannotBeReadAreSkipped) {
    TUnicodeScripts scripts;
    Load(scripts,
         "0041..005A ; Latin\n"
         "# 0061..007A ; Latin\n"
         "   ; Latin\n"
         "XYZ ; Latin\n"
         "0100..00FF ; Latin # end before start\n"
         "0180..ZZZZ ; Latin\n"
         "-5 ; Latin\n"
         "no semicolon at all\n"
         "0250..02AF\r\n"
         "1E00..1EFF ; Latin   \r\n");
    // Kept are 0041, 0250 and 1E00. A range without a semicolon still counts and gets no script,
    // so GetScript cannot tell it from an uncovered code point; GetScriptBlock can.
    ASSERT_EQ(scripts.Count(), 3);
    EXPECT_EQ(scripts.GetScriptBlock(0x250)->Name, "") << "a range without a name";
    EXPECT_EQ(scripts.GetScript(0x250), Kind(0));
    EXPECT_EQ(scripts.GetScript(0x1E00), Tag("latn"));
    EXPECT_EQ(scripts.GetScriptBlock(0x1E00)->Name, "Latin");
}

TEST(UnicodeScripts, MissingFileGivesAnEmptyList) {
    TUnicodeScripts scripts;
    Load(scripts, SampleScripts);
    scripts.LoadFromFile(qm::test::TempDir() + "/absent.txt");
    // A file that cannot be found still clears the seven ranges loaded before.
    EXPECT_EQ(scripts.Count(), 0);
    scripts.LoadFromFile(QStringLiteral(QM_SOURCE_DIR "/resources/unicode/Scripts.txt"));
    EXPECT_EQ(scripts.GetScript(0x41), Tag("latn"));
}

TEST(UnicodeScripts, StartUpFillsOnlyWhatIsEmpty) {
    TUnicodeNames names;
    TUnicodeScripts scripts;
    // Greek is wrong for these letters, which makes it a marker: had the fill replaced it, 0x41
    // would report Latin.
    Load(scripts, "0041..005A ; Greek\n");
    FillUnicodeDataFromResources(names, scripts);
    EXPECT_EQ(names.GetUnicode(0x41), "LATIN CAPITAL LETTER A");
    EXPECT_EQ(scripts.Count(), 1) << "already filled";
    EXPECT_EQ(scripts.GetScript(0x41), Tag("grek"));

    TUnicodeScripts fresh;
    FillUnicodeDataFromResources(names, fresh);
    EXPECT_EQ(fresh.GetScript(0x41), Tag("latn"));
    EXPECT_EQ(fresh.GetScript(0x915), Tag("dev2"));
    EXPECT_EQ(fresh.GetScript(0x20), Kind(1));
    EXPECT_EQ(fresh.GetScript(0x301), Kind(2));
}

TEST(UnicodeScripts, AgreeWithIcuForEveryCodePoint) {
    // Script assignments change between Unicode versions, so the comparison holds only while ICU
    // has the same version as the data.
    ASSERT_EQ(QString::fromLatin1(U_UNICODE_VERSION), "15.0");
    TUnicodeScripts scripts;
    TBytesStream stream(UnicodeResourceBytes(QStringLiteral("Scripts.txt")));
    scripts.LoadFromStream(stream);
    ASSERT_GT(scripts.Count(), 0);

    QHash<QString, int32_t> icuCodes;
    int mismatches = 0;
    QStringList examples;
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
        UErrorCode error = U_ZERO_ERROR;
        const UScriptCode icu = uscript_getScript(c, &error);
        ASSERT_TRUE(U_SUCCESS(error));
        const TUnicodeScript* range = scripts.GetScriptBlock(c);
        // ICU reports this value for code points without a script, so having no range counts as
        // agreement there.
        int32_t ours = USCRIPT_UNKNOWN;
        if (range) {
            auto found = icuCodes.constFind(range->Name);
            // Resolves each distinct name once instead of for each of the 1,114,112 code points.
            // ICU's name matching ignores case, spaces, hyphens and underscores, so "Old Italic"
            // is found as written here.
            if (found == icuCodes.constEnd())
                found = icuCodes.insert(
                    range->Name,
                    u_getPropertyValueEnum(UCHAR_SCRIPT, range->Name.toLatin1().constData()));
            ours = *found;
        }
        // All mismatches are counted, but only the first ten are spelled out.
        if (ours != icu && ++mismatches <= 10)
            examples << QStringLiteral("U+%1: ours %2, ICU %3")
                            .arg(c, 4, 16, QLatin1Char('0'))
                            .arg(range ? range->Name : QStringLiteral("none"),
                                 QString::fromLatin1(uscript_getName(icu)));
    }
    EXPECT_EQ(mismatches, 0) << examples.join('\n').toStdString();
    EXPECT_FALSE(icuCodes.contains(QString())) << "every range has a name";
    // Names the script ICU does not know, which the mismatch count alone would not show.
    for (auto it = icuCodes.cbegin(); it != icuCodes.cend(); ++it)
        EXPECT_NE(it.value(), UCHAR_INVALID_CODE) << it.key().toStdString();
}
