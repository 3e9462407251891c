// Kerning classes read from their text file, written back and read again.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "fontdata/FontException.h"
#include "glyph/GlyphTestSupport.h"
#include "layout/gpos/FontKerningClasses.h"

namespace qm::test {
namespace {

// GoogleTest builds a new fixture for each test, so classes loaded in one test cannot leak into
// the next. The glyphs cover what a member can be: a plain letter, a separator character, a
// character whose glyph has another name, one beyond the BMP, and a glyph without a code point.
class FontKerningClassesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The glyph is named after its own character, so the expected strings below show the
        // members as the text spells them.
        for (const char16_t c : {u'o', u'c', u'e', u'a', u'A', u'V', u';', u'"'})
            AddMappedGlyph(fFont, QString(QChar(c)), c);
        AddMappedGlyph(fFont, QStringLiteral("alpha"), 0x3B1);
        AddMappedGlyph(fFont, QStringLiteral("u1F600"), 0x1F600);
        // This glyph has a name but no code point, which makes it a member the text file cannot
        // express.
        fUnmapped = AddNamedGlyph(fFont, QStringLiteral("unmapped"));
    }

    // Each class as "name side: glyph names | @sub-classes".
    static QStringList Describe(const TFontKerningClasses& aClasses) {
        // Glyphs come before sub-classes whatever order they were added in, so "@Bowls,a" is
        // described as "a @Bowls". The side letter is picked by using the direction as an index
        // into "blr": 0 is both, 1 left, 2 right. A class without members still leaves the blank
        // after the colon, as in "Empty l: ".
        QStringList result;
        for (qsizetype i = 0; i < aClasses.Count(); ++i) {
            const TFontKerningClass* item = aClasses.Items(i);
            QStringList members;
            for (const TGlyphContainer* glyph : item->Glyphs())
                members << glyph->Name();
            for (const TFontKerningClass* sub : item->SubClasses())
                members << u'@' + sub->Name();
            result << QStringLiteral("%1 %2: %3")
                          .arg(item->Name(), QString(QLatin1Char("blr"[item->Direction()])),
                               members.join(u' '));
        }
        return result;
    }

    TFontContainer fFont;
    TGlyphContainer* fUnmapped = nullptr;
};

struct TReadCase {
    const char* Text;
    QStringList Classes;
    QStringList Warnings;
};

TEST_F(FontKerningClassesTest, ReadsLinesAsTheFormatSays) {
    // Four columns are needed, and a trailing ";" supplies an empty fourth. The side is read
    // without regard to case, "x" means both, and "$41" is a hexadecimal code point, here A. A
    // lone member makes no class, yet an empty member list does.
    const std::vector<TReadCase> cases = {
        {"Bowls;l;o,c,e;", {"Bowls l: o c e"}, {}},
        {"Caps;R;$41,$56;x", {"Caps r: A V"}, {}},
        {"One;l;o;x", {}, {}},
        {"Bowls;l;o,c,e;\nMixed;l;@Bowls,a;x", {"Bowls l: o c e", "Mixed l: a @Bowls"}, {}},
        {"Three;l;o,c",
         {},
         {"Line 1 does not contain the right amount of columns (3 found 4 expected)"}},
        // The first member names nothing in the font: the line is not read on.
        {"Lost;l;z,o,c;x", {}, {}},
        {"Lost;l;@Nowhere,o,c;x", {}, {}},
        {"Hex;b;o,$zz,c;x", {"Hex b: o c"}, {"Invalid unicode value \"$zz\" on line 1"}},
        {"Gap;l;o,,c;x\nTail;r;A,V,;",
         {"Gap l: o c", "Tail r: A V"},
         {"Invalid fileformat! Empty item in members on line 1",
          "Invalid fileformat! Empty item in members on line 2"}},
        {"Empty;l;;x", {"Empty l: "}, {}},
        // Blanks separate members too; duplicates are kept once; a character
        // beyond the BMP is one member.
        {"Spaced;r; o  c , o\t😀 ;", {"Spaced r: o c u1F600"}, {}},
        {"# a comment\n\n  \r\nWin;l;o,c;\r\nBoth;x;$3B1,$0041;",
         {"Win l: o c", "Both b: alpha A"},
         {}},
        // Quotes: a name holding ";", members that are separators themselves.
        {"\"Semi;colon\";l;\";\",\"\"\"\",o;", {"Semi;colon l: ; \" o"}, {}},
        // Code points beyond Unicode name no glyph.
        {"Far;l;o,$110000,c;", {"Far l: o c"}, {}},
    };
    for (const TReadCase& c : cases) {
        SCOPED_TRACE(c.Text);
        TFontKerningClasses classes(&fFont);
        QStringList warnings;
        {
            // Warnings are gathered while the scope lives; it ends before the two comparisons.
            TWarningScope scope(warnings);
            classes.LoadFromText(QByteArray(c.Text));
        }
        EXPECT_EQ(Describe(classes), c.Classes);
        EXPECT_EQ(warnings, c.Warnings);
    }
}

// These three texts produce warnings in the test above; with TErrors::Raise the same faults throw.
TEST_F(FontKerningClassesTest, StrictListsRaiseFormatErrors) {
    for (const char* text : {"Three;l;o,c", "Hex;b;o,$zz,c;x", "Gap;l;o,,c;x"}) {
        SCOPED_TRACE(text);
        TFontKerningClasses classes(&fFont, TFontKerningClasses::TErrors::Raise);
        EXPECT_THROW(classes.LoadFromText(QByteArray(text)), FontException);
    }
}

TEST_F(FontKerningClassesTest, HonoursAByteOrderMarkAndAppendsToWhatIsHeld) {
    TFontKerningClasses classes(&fFont);
    classes.LoadFromText(QByteArray("Bowls;l;o,c;"));
    const QString text = QStringLiteral("Greek;r;α,@Bowls;\n");
    // The length is given explicitly for the two bytes of the little-endian mark. The text follows
    // in the machine's own byte order, so the mark is right on a little-endian host.
    QByteArray utf16("\xFF\xFE", 2);
    // size() counts UTF-16 units, hence two bytes for each.
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    classes.LoadFromText(utf16);
    // "@Bowls" in the second text resolves to the class of the first load, which shows that
    // loading adds to the list instead of replacing it.
    EXPECT_EQ(Describe(classes), (QStringList{"Bowls l: o c", "Greek r: alpha @Bowls"}));
}

TEST_F(FontKerningClassesTest, WrittenClassesReadBackEqual) {
    TFontKerningClasses classes(&fFont);
    // Included before it is defined in the list, and names the format must quote.
    auto* mixed =
        classes.Add(std::make_unique<TFontKerningClass>(QStringLiteral("#Mixed"), fkdLeft));
    // The name has blanks at both ends, a separator and quotes, while "#Mixed" unquoted would read
    // as a comment line.
    auto* bowls = classes.Add(
        std::make_unique<TFontKerningClass>(QStringLiteral(" Bowls; \"round\", "), fkdRight));
    for (const int32_t c :
         {int32_t('o'), int32_t('c'), int32_t('e'), int32_t(';'), int32_t('"'), 0x1F600}) {
        TGlyphContainer* glyph = nullptr;
        ASSERT_TRUE(fFont.GlyphByCodepoint(c, glyph));
        bowls->AddGlyph(glyph);
    }
    mixed->AddSubClass(bowls);
    TGlyphContainer* a = nullptr;
    ASSERT_TRUE(fFont.GlyphByCodepoint('a', a));
    mixed->AddGlyph(a);
    classes.Add(std::make_unique<TFontKerningClass>(QStringLiteral("Empty"), fkdBoth));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("classes.txt"));
    classes.SaveToFile(file);
    // With Raise a format fault in the written file stops the test instead of passing as a
    // warning.
    TFontKerningClasses read(&fFont, TFontKerningClasses::TErrors::Raise);
    read.LoadFromFile(file);
    // The included class comes first in the file; otherwise the list is as it was.
    EXPECT_EQ(Describe(read),
              (QStringList{QStringLiteral(" Bowls; \"round\",  r: o c e ; \" u1F600"),
                           QStringLiteral("#Mixed l: a @ Bowls; \"round\", "),
                           QStringLiteral("Empty b: ")}));
}

TEST_F(FontKerningClassesTest, AClassTheFileCannotNameWritesNothing) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("classes.txt"));
    {
        // The file starts with valid content, so the last read can tell whether a failed save
        // touched it.
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("Kept;l;o,c;\n");
    }
    TFontKerningClasses classes(&fFont);
    auto* item = classes.Add(std::make_unique<TFontKerningClass>(QStringLiteral("Odd"), fkdLeft));
    TGlyphContainer* o = nullptr;
    ASSERT_TRUE(fFont.GlyphByCodepoint('o', o));
    item->AddGlyph(o);
    // One member that cannot be written is enough to refuse the whole save, even though "o" could
    // be.
    item->AddGlyph(fUnmapped);
    EXPECT_THROW(classes.SaveToFile(file), FontException);

    TFontKerningClasses other(&fFont);
    // This class is included by User but never added to the list, so no line of the file would
    // define the name that "@Foreign" refers to.
    TFontKerningClass foreign(QStringLiteral("Foreign"), fkdBoth);
    other.Add(std::make_unique<TFontKerningClass>(QStringLiteral("User"), fkdLeft))
        ->AddSubClass(&foreign);
    EXPECT_THROW(other.SaveToFile(file), FontException);

    // Both saves threw, and the earlier line must still be there in full.
    TFontKerningClasses kept(&fFont);
    kept.LoadFromFile(file);
    EXPECT_EQ(Describe(kept), QStringList{"Kept l: o c"});
    EXPECT_THROW(kept.LoadFromFile(dir.filePath(QStringLiteral("missing.txt"))), FontException);
}

}  // namespace
}  // namespace qm::test
