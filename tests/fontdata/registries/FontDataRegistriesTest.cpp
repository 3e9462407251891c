/*
 * Checks the fixed tables of font data, such as axis names, table numbers and the standard
 * Macintosh glyph order, and the conversions between Unicode and Mac Roman, Standard Encoding and
 * symbol codes. Helpers for tags and for splitting, escaping and cleaning text are covered as
 * well. The glyph order and the bulk of the Mac Roman table are compared with what Python reports,
 * with a short list of deliberate differences; the other tests use values written in place. The
 * tests share no state of their own.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "fontdata/registries/FontDataRegistries.h"
#include "support/TestSupport.h"

namespace qm {
namespace {

TEST(FontDataRegistriesTest, AxisAndTableLookups) {
    QString name;
    EXPECT_TRUE(FindAxisName("wght", name));
    EXPECT_EQ(name, QStringLiteral("Weight"));
    // Lookups respect case, and a miss clears the output instead of leaving "Weight" from the call
    // before.
    EXPECT_FALSE(FindAxisName("WGHT", name));
    EXPECT_EQ(name, QString());
    EXPECT_EQ(std::count_if(AxisRecords.begin(), AxisRecords.end(),
                            [](const TAxisRecord& r) { return r.Official; }),
              5);
    EXPECT_EQ(TableTagToKnownTable("glyf"), 5);
    EXPECT_EQ(TableTagToKnownTable("cvt "), 2);
    // The tag must come with its padding: "cvt" without the space is not found and gives 0, the
    // result for an unknown table. SameTag, by contrast, pads before it compares.
    EXPECT_EQ(TableTagToKnownTable("cvt"), 0);
    EXPECT_EQ(TableTagToKnownTable("zzzz"), 0);
    EXPECT_EQ(TableTagToKnownTable(TTag(QByteArray("TSI\xA9"))), 87);
    // A set drops repeats, so two rows sharing a number would show as a smaller size.
    QSet<int> numbers;
    for (const TKnownTableRecord& row : KnownTables)
        numbers.insert(row.Number);
    EXPECT_EQ(numbers.size(), kKnownTableCount);
}

TEST(FontDataRegistriesTest, Tags) {
    EXPECT_EQ(TagToString("cvt"), QStringLiteral("cvt "));
    // The first character goes into the highest byte: h, e, a, d are 0x68, 0x65, 0x61, 0x64. A
    // short tag is filled up with a space, hence the final 0x20 of "cvt".
    EXPECT_EQ(TagToLongWord("head"), 0x68656164u);
    EXPECT_EQ(TagToLongWord("cvt"), 0x63767420u);
    EXPECT_EQ(LongWordToTag(0x64616568u), TTag("head"));
    EXPECT_TRUE(SameTag("cvt", "cvt "));
    EXPECT_FALSE(SameTag("cvt", "CVT "));
    EXPECT_EQ(PadTag("ab"), TTag("ab  "));
    EXPECT_EQ(PadTag(TTag()), TTag("    "));
}

TEST(FontDataRegistriesTest, MacGlyphSetAgreesWithFontTools) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    const test::ProcessResult py = test::RunPython(
        QStringLiteral("from fontTools.ttLib.standardGlyphOrder import standardGlyphOrder as s\n"
                       "print('\\n'.join(s))\n"));
    ASSERT_EQ(py.ExitCode, 0);
    const QStringList names =
        QString::fromUtf8(py.StdOut).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Must stop the test on a mismatch, because the loop below indexes names up to this count.
    ASSERT_EQ(names.size(), kStandardMacGlyphCount);
    for (int i = 0; i < kStandardMacGlyphCount; ++i) {
        EXPECT_EQ(StandardMacGlyphName(i), names[i]);
        EXPECT_EQ(StandardMacGlyphIndex(names[i]), i);
    }
    // Names are matched as listed: "uni0041" isn't resolved to the glyph "A".
    EXPECT_EQ(StandardMacGlyphIndex(QStringLiteral("uni0041")), -1);
}

TEST(FontDataRegistriesTest, MacCodesFollowMacOSRomanWithTheOlderMappings) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    // Prints each character as a number, so that control characters such as the line feed can't
    // upset the splitting into lines.
    const test::ProcessResult py = test::RunPython(
        QStringLiteral("for c in range(256): print(ord(bytes([c]).decode('mac_roman')))\n"));
    ASSERT_EQ(py.ExitCode, 0);
    const QStringList values =
        QString::fromUtf8(py.StdOut).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(values.size(), 256);
    // Codes whose expected value differs from Python's mac_roman codec; all others fall through to
    // the printed value.
    const QHash<int, int> older = {{189, 0x2126}, {218, 0x2215}, {219, 0x00A4}, {225, 0x2219}};
    for (int code = 32; code < 256; ++code) {
        if (code == 127) continue;
        EXPECT_EQ(MacRomanToUnicode(code), older.value(code, values[code].toInt())) << code;
    }
    // Control codes and 127 have no character here, although Python decodes them, so the loop
    // above leaves them out.
    for (int code : {0, 1, 9, 12, 13, 14, 31, 127})
        EXPECT_EQ(MacRomanToUnicode(code), -1) << code;
    // The first glyphs are special: 0 has no code, 1 has code 0 and 2 has the carriage return.
    // From 226 on the glyphs have no Mac code.
    EXPECT_EQ(StandardMacGlyphMacCode(0), -1);
    EXPECT_EQ(StandardMacGlyphMacCode(1), 0);
    EXPECT_EQ(StandardMacGlyphMacCode(2), 13);
    for (int i = 226; i < kStandardMacGlyphCount; ++i)
        EXPECT_EQ(StandardMacGlyphMacCode(i), -1);
}

TEST(FontDataRegistriesTest, CharacterCodeConversions) {
    EXPECT_EQ(UnicodeToMacRoman(0xE9), 142);
    // The two directions aren't exact inverses: the euro sign goes to 219, but 219 comes back as
    // 0x00A4. Likewise 0 maps to 0, while code 0 gives -1.
    EXPECT_EQ(UnicodeToMacRoman(0x20AC), 219);
    EXPECT_EQ(UnicodeToMacRoman(0x0141), -1);
    EXPECT_EQ(UnicodeToMacRoman(0), 0);
    EXPECT_EQ(UnicodeToMacRoman(13), 13);
    EXPECT_EQ(MacRomanToUnicode(189), 0x2126);
    EXPECT_EQ(MacRomanToUnicode(219), 0x00A4);
    EXPECT_EQ(MacRomanToUnicode(0), -1);
    // In whole strings a tab becomes a space, line ends stay, and 0x7F passes through, although
    // the conversion of single codes gives -1 for 9 and 127.
    EXPECT_EQ(MacRomanToUnicodeString(QByteArray("H\x09i")), QStringLiteral("H i"));
    EXPECT_EQ(MacRomanToUnicodeString(QByteArray("a\r\nb\x8E\x7F")),
              QStringLiteral("a\r\nb\u00E9\u007F"));
    // Codes 39 and 96 are the curly quotes in Standard Encoding, not the ASCII characters.
    // Unassigned codes and those above 255 give -1.
    EXPECT_EQ(StandardEncodingToUnicode(39), 0x2019);
    EXPECT_EQ(StandardEncodingToUnicode(96), 0x2018);
    EXPECT_EQ(StandardEncodingToUnicode(174), 0xFB01);
    EXPECT_EQ(StandardEncodingToUnicode(180), 0x2219);
    EXPECT_EQ(StandardEncodingToUnicode(65), 0x41);
    EXPECT_EQ(StandardEncodingToUnicode(127), -1);
    EXPECT_EQ(StandardEncodingToUnicode(256), -1);
    // Accepts a code with or without the 0xF000 offset: 0xF041 - 0xF000 = 0x41. The way back adds
    // the offset, so 0x20AC becomes 0x80 and then 0xF080.
    EXPECT_EQ(SymbolCodeToUnicode(0xF041), 0x41);
    EXPECT_EQ(SymbolCodeToUnicode(0x80), 0x20AC);
    EXPECT_EQ(SymbolCodeToUnicode(-1), -1);
    EXPECT_EQ(SymbolCodeToUnicode(0x100), -1);
    EXPECT_EQ(UnicodeToSymbolCode(0x41), 0xF041);
    EXPECT_EQ(UnicodeToSymbolCode(0x20AC), 0xF080);
    EXPECT_EQ(UnicodeToSymbolCode(0x0141), -1);
}

TEST(FontDataRegistriesTest, MacRomanStringConvertsEachCharacterOnItsOwn) {
    // Characters outside Mac OS Roman fall back one at a time through the ANSI code
    // page; an astral character before them must not shift what the later ones become.
    EXPECT_EQ(UnicodeToMacRomanString(QStringLiteral("\U0001F600\u013Da\u00E9\n\u0141")),
              QByteArray("?La\x8E\n?"));
    // The null character is left out without ending the text early.
    EXPECT_EQ(UnicodeToMacRomanString(QStringLiteral("x\u0000y\u20AC")), QByteArray("xy\xDB"));
    // Windows-1252 has S caron at 0x8A, a code Mac OS Roman does not give it.
    EXPECT_EQ(UnicodeToMacRomanString(QStringLiteral("\u0160")), QByteArray());
}

TEST(FontDataRegistriesTest, EveryMacRomanByteSurvivesReadSaveRead) {
    for (int byte = 0; byte < 256; ++byte) {
        const QString read = MacRomanToUnicodeString(QByteArray(1, char(byte)));
        // Compares the texts, not the bytes: a tab reads as a space and is written back as 0x20,
        // yet the text read again is the same.
        EXPECT_EQ(MacRomanToUnicodeString(UnicodeToMacRomanString(read)), read) << "byte " << byte;
    }
}

TEST(FontDataRegistriesTest, TextHelpers) {
    QString text = QStringLiteral("a;b;c");
    QString token;
    // Moves the text before the separator into the token and cuts both off the source. With no
    // separator, as below, the token takes everything and the source ends up empty.
    ExtractToken(text, QStringLiteral(";"), token);
    EXPECT_EQ(token, QStringLiteral("a"));
    EXPECT_EQ(text, QStringLiteral("b;c"));
    text = QStringLiteral("abc");
    ExtractField(text, QStringLiteral(";"), token);
    EXPECT_EQ(token, QStringLiteral("abc"));
    EXPECT_TRUE(text.isEmpty());
    QString left, right;
    EXPECT_TRUE(SplitAtFirst(QStringLiteral("a=b=c"), QStringLiteral("="), left, right));
    EXPECT_EQ(right, QStringLiteral("b=c"));
    EXPECT_FALSE(SplitAtFirst(QStringLiteral("abc"), QStringLiteral("="), left, right));
    EXPECT_EQ(RemovePrefixCI(QStringLiteral("UNI0041"), QStringLiteral("uni")),
              QStringLiteral("0041"));
    EXPECT_EQ(RemovePrefixCI(QStringLiteral("x"), QStringLiteral("uni")), QStringLiteral("x"));
    text = QStringLiteral("Sample Bold");
    // Changes the text in place, compares with case, and leaves the space before the suffix.
    EXPECT_TRUE(RemoveSuffix(text, QStringLiteral("Bold")));
    EXPECT_EQ(text, QStringLiteral("Sample "));
    EXPECT_FALSE(RemoveSuffix(text, QStringLiteral("bold")));

    QString base;
    int32_t number = 0;
    EXPECT_TRUE(SplitNumberedSuffix(QStringLiteral("a.001"), base, number));
    EXPECT_EQ(base, QStringLiteral("a"));
    EXPECT_EQ(number, 1);
    // The number must be above zero, consist of digits alone and follow a base that isn't empty. A
    // failure also resets both outputs, as the checks below show.
    EXPECT_FALSE(SplitNumberedSuffix(QStringLiteral("a.000"), base, number));
    EXPECT_FALSE(SplitNumberedSuffix(QStringLiteral("a.0x1"), base, number));
    EXPECT_FALSE(SplitNumberedSuffix(QStringLiteral(".01"), base, number));
    EXPECT_TRUE(base.isEmpty());
    EXPECT_EQ(number, 0);

    // Each "&" of the source is escaped once, and those of the new entities aren't escaped again.
    EXPECT_EQ(EscapeXML(QStringLiteral("<a href=\"x\">&'</a>")),
              QStringLiteral("&lt;a href=&quot;x&quot;&gt;&amp;&apos;&lt;/a&gt;"));
    EXPECT_EQ(ValidFileName(QStringLiteral("a:b?c")), QStringLiteral("abc"));
    // When no character is left, a fixed name takes the place of an empty one.
    EXPECT_EQ(ValidFileName(QStringLiteral("???")), QStringLiteral("file"));
    // Removing the slash leaves the spaces on both sides of it, so two remain; letters outside
    // ASCII are kept here.
    EXPECT_EQ(ValidFileName(QStringLiteral(" x / y \u0141")), QStringLiteral("x  y \u0141"));
    // A run of white space shrinks to one space and the ends are trimmed; in the next case the
    // accented letter is dropped.
    EXPECT_EQ(CleanASCIIText(QStringLiteral("  a\t\nb")), QStringLiteral("a b"));
    EXPECT_EQ(CleanASCIIText(QStringLiteral("\u00E9x y ")), QStringLiteral("x y"));
}

}  // namespace
}  // namespace qm
