/*
 * Checks the expansion of glyph name ranges such as "a-c" into single names, and the way back from
 * a list to compact text. DetectRange decides whether two names can be the ends of a range and
 * fills a TLoopInfo that can write the names between them. The last test sends a compressed list
 * through the expander to show that both directions fit together.
 */
#include <gtest/gtest.h>

#include "fontdata/glyphnames/GlyphNameRanges.h"
#include "fontdata/glyphnames/GlyphNames.h"
#include "rtl/Streams.h"

namespace qm {
namespace {

// Returns the names and hands the completeness flag on only if the caller wants it; it is false
// when the expansion was cut off.
QStringList Expand(const QString& aText, bool* aComplete = nullptr) {
    QStringList result;
    const bool complete = ExpandGlyphNameRanges(QStringList{aText}, result);
    if (aComplete != nullptr) *aComplete = complete;
    return result;
}

TEST(GlyphNameRangesTest, ExpandsEveryKindOfRange) {
    // The ends determine how the numbers are written: 01 to 03 keep their two digits, while values
    // after "$" are filled up to four. A suffix shared by both ends goes to every name.
    EXPECT_EQ(Expand(QStringLiteral("a-c zero.osf-two.osf 01-03 $41-$43")),
              (QStringList{"a", "b", "c", "zero.osf", "one.osf", "two.osf", "01", "02", "03",
                           "$0041", "$0042", "$0043"}));
    EXPECT_EQ(Expand(QStringLiteral("uni0041.sc-uni0043.sc, u1F600-u1F601\r\n0x09-0x0A")),
              (QStringList{"uni0041.sc", "uni0042.sc", "uni0043.sc", "u1F600", "u1F601", "0x0009",
                           "0x000A"}));
}

TEST(GlyphNameRangesTest, HyphensQuotesAndOpenEnds) {
    // A range ends after its second name, so the rest "-z" becomes a name of its own. Text that
    // forms no range, such as "a-" or the descending "c-a", stays as it is.
    EXPECT_EQ(Expand(QStringLiteral("x-y-z")), (QStringList{"x", "y", "-z"}));
    EXPECT_EQ(Expand(QStringLiteral("a-")), (QStringList{"a-"}));
    EXPECT_EQ(Expand(QStringLiteral("c-a")), (QStringList{"c-a"}));
    // Blanks just inside the quotes are removed, and "|" stands for a hyphen that must not make a
    // range. A quote left open runs to the end of the text.
    EXPECT_EQ(Expand(QStringLiteral("\" two words \" a|b")), (QStringList{"two words", "a-b"}));
    EXPECT_EQ(Expand(QStringLiteral("a \"b")), (QStringList{"a", "b"}));
    // For names with "=", the part before it decides what counts as a duplicate, and the first one
    // stays.
    EXPECT_EQ(Expand(QStringLiteral("a a b=x b=y")), (QStringList{"a", "b=x"}));
}

TEST(GlyphNameRangesTest, NamesOfOneCharacterCountOnce) {
    TGlyphNames names;
    // With this entry "A" and "uni0041" mean the same character, so the later spelling is dropped,
    // with the same suffix as well. "A.sc" stays because the suffix makes it another glyph.
    names.AddName(0x41, QStringLiteral("A"), false);
    TGlyphNames* saved = GlyphNames;
    GlyphNames = &names;
    EXPECT_EQ(Expand(QStringLiteral("A uni0041 A.sc uni0041.sc B")),
              (QStringList{"A", "A.sc", "B"}));
    // names is a local object; the global pointer must not outlive it.
    GlyphNames = saved;
}

TEST(GlyphNameRangesTest, ExpansionStopsAtTenThousandNames) {
    bool complete = true;
    // The range has 0xD800 = 55296 names. The first 10000 are still returned, together with a flag
    // of false.
    const QStringList result = Expand(QStringLiteral("uni0000-uniD7FF"), &complete);
    EXPECT_FALSE(complete);
    EXPECT_EQ(result.size(), 10000);
    EXPECT_EQ(Expand(QStringLiteral("a-z"), &complete).size(), 26);
    EXPECT_TRUE(complete);
}

TEST(GlyphNameRangesTest, DetectRange) {
    TLoopInfo info;
    EXPECT_TRUE(DetectRange(QStringLiteral("uniD7FE"), QStringLiteral("uniD7FF"), info));
    // Both ends are valid characters, but the surrogates 0xD800 to 0xDFFF lie between them. The
    // range before it ends directly below that gap and is accepted.
    EXPECT_FALSE(DetectRange(QStringLiteral("uniD7FF"), QStringLiteral("uniE000"), info));
    EXPECT_FALSE(DetectRange(QStringLiteral("uni0041"), QStringLiteral("uni0043.sc"), info));
    EXPECT_FALSE(DetectRange(QStringLiteral("uni0000"), QStringLiteral("uniFFFF"), info));
    EXPECT_TRUE(DetectRange(QStringLiteral("u0FFFF"), QStringLiteral("u10002"), info));
    // Five hexadecimal digits, taken from the ends. NameOf needs the width to write 0xFFFF as
    // "0FFFF" and so match the first name.
    EXPECT_EQ(info.vLength, 5);
    EXPECT_EQ(info.NameOf(0xFFFF), QStringLiteral("u0FFFF"));
    EXPECT_FALSE(DetectRange(QStringLiteral("a.sc"), QStringLiteral("c.alt"), info));
    EXPECT_FALSE(DetectRange(QStringLiteral("nine"), QStringLiteral("zero"), info));
    EXPECT_TRUE(DetectRange(QStringLiteral("one"), QStringLiteral("three"), info));
    EXPECT_EQ(info.vLoopType, ltDigit);
    EXPECT_EQ(DigitName(QLatin1Char('7')), QStringLiteral("seven"));
    EXPECT_EQ(DigitName(QLatin1Char('x')), QString());
    EXPECT_EQ(DigitNameValue(QStringLiteral("seven")), '7');
    EXPECT_EQ(DigitNameValue(QStringLiteral("Seven")), -1);
}

TEST(GlyphNameRangesTest, Compress) {
    // Three or more names in sequence become a range; two are written out, as the next line shows.
    EXPECT_EQ(CompressGlyphNameList({"a", "b", "c", "d", "x"}), QStringLiteral("a-d x"));
    EXPECT_EQ(CompressGlyphNameList({"a", "b"}), QStringLiteral("a b"));
    // No run: the range they would form writes $0041 to $0043; "$" needs quotes.
    EXPECT_EQ(CompressGlyphNameList({"$41", "$42", "$43"}),
              QStringLiteral("\"$41\" \"$42\" \"$43\""));
    // A name with a blank needs quotes to stay one name, and a quote inside it is doubled.
    EXPECT_EQ(CompressGlyphNameList({"two words", "q\"q"}),
              QStringLiteral("\"two words\" \"q\"\"q\""));
    EXPECT_EQ(CompressGlyphNameList({"uni0041", "uni0042", "uni0043", "a.sc", "b.sc", "c.sc"}),
              QStringLiteral("uni0041-uni0043 a.sc-c.sc"));
    EXPECT_EQ(CompressGlyphNameList({}), QString());
    // Round trip through the expander.
    const QStringList names = {"zero", "one", "two", "three", "A", "B",
                               "C",    "07",  "08",  "09",    "10"};
    // The expander drops duplicates, so the list must not contain any for the comparison to hold.
    // Its numbers run from 09 to 10 to include a carry.
    QStringList expanded;
    EXPECT_TRUE(ExpandGlyphNameRanges({CompressGlyphNameList(names)}, expanded));
    EXPECT_EQ(expanded, names);
}

}  // namespace
}  // namespace qm
