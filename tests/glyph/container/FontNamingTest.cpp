/*
 * Checks how a font container works out its naming entries from family name, style name, weight
 * class, revision and creation date. The tests fill these inputs on a font with one default
 * instance, call AutoCalcNaming or another naming method and read the name lists back, looking at
 * the default entry and often at a German one. The results also depend on the process-wide time
 * zone and locale, so a test that changes either needs it put back afterwards.
 */
#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "core/system/SystemUtils.h"
#include "fontdata/GlobalMetrics.h"
#include "fontdata/NameDataTypes.h"
#include "fontdata/StreamPrimitives.h"
#include "glyph/GlyphTestSupport.h"
#include "glyph/container/FontNaming.h"
#include "rtl/DateTime.h"
#include "variations/designspace/VarInstances.h"

namespace qm {
namespace {

// Windows language ID 0x0407, German as used in Germany.
constexpr int32_t kGerman = 1031;

class FontNamingTest : public ::testing::Test {
protected:
    void SetUp() override {
        font.ForceDefaultInstance();
        instance = font.GetDefaultVarInstance();
        SetLocalTimeZone(QTimeZone::utc());
    }
    void TearDown() override { SetLocalTimeZone(QTimeZone()); }

    void SetNames(const QString& aFamily, const QString& aStyle, int32_t aWeight) {
        font.GlobalMetrics().FontName().SetDefaultName(aFamily);
        instance->StyleName().SetDefaultName(aStyle);
        instance->SetWeightClass(aWeight);
    }
    // The minor part counts 65536ths, so major 1 with minor 32768 is revision 1.5. The date goes
    // in as UTC and is turned into local time for the version string.
    void SetRevisionAndDate(int16_t aMajor, uint16_t aMinor, TDateTime aUtc) {
        TFixedRec revision;
        revision.Major = aMajor;
        revision.Minor = aMinor;
        font.GlobalMetrics().SetFontRevision(revision);
        font.GlobalMetrics().SetCreated(DateTimeToLongDateTime(aUtc));
    }
    // The end of the version string varies with the program version and the pointer size, so it is
    // built here instead of being spelled out.
    static QString Tail() {
        return u';' + TSystemUtils::AppName() + u' ' + TSystemUtils::AppVersion() +
               (sizeof(void*) == 8 ? QStringLiteral(" 64-bit") : QStringLiteral(" 32-bit"));
    }

    TFontContainer font;
    TVarInstance* instance = nullptr;
};

// The digits in the field names are OpenType name IDs.
struct StyleMapCase {
    const char* Style;
    int32_t Weight;
    const char* Family1;
    const char* Subfamily2;
    const char* Typographic16;  // empty: no entry
    const char* Typographic17;
};

TEST_F(FontNamingTest, StyleMapAndTypographicNamesFromStyleAndWeight) {
    // Weight decides whether "Bold" can stay in the subfamily. "Bold Italic" at 700 is a style-map
    // member and leaves the family as "Quill"; at 600 the word Bold moves to the family, giving
    // "Quill Bold" with "Italic", and IDs 16 and 17 keep the unsplit pair.
    const StyleMapCase cases[] = {
        {"Bold Italic", 700, "Quill", "Bold Italic", "", ""},
        {"Bold Italic", 600, "Quill Bold", "Italic", "Quill", "Bold Italic"},
        {"Bold", 400, "Quill Bold", "Regular", "Quill", "Bold"},
        {"Bold", 700, "Quill", "Bold", "", ""},
        {"Light", 300, "Quill Light", "Regular", "Quill", "Light"},
        {"Regular", 400, "Quill", "Regular", "", ""},
        {"Italic", 400, "Quill", "Italic", "", ""},
    };
    // The cases share one font, so their order matters: "Bold" at 700 follows "Bold" at 400, which
    // left typographic names behind, and must end without them.
    for (const StyleMapCase& c : cases) {
        SCOPED_TRACE(std::string(c.Style) + " " + std::to_string(c.Weight));
        SetNames(QStringLiteral("Quill"), QString::fromLatin1(c.Style), c.Weight);
        font.AutoCalcNaming(false, true, false);
        EXPECT_EQ(instance->NameFontFamily().DefaultName(), QString::fromLatin1(c.Family1));
        EXPECT_EQ(instance->NameFontSubfamily().DefaultName(), QString::fromLatin1(c.Subfamily2));
        EXPECT_EQ(instance->NameTypographicFamily().DefaultName(),
                  QString::fromLatin1(c.Typographic16));
        EXPECT_EQ(instance->NameTypographicSubfamily().DefaultName(),
                  QString::fromLatin1(c.Typographic17));
        // DefaultName gives an empty string for a missing entry too, so ContainsDefault is asked
        // to prove that no entry is left.
        EXPECT_EQ(instance->NameTypographicFamily().ContainsDefault(), *c.Typographic16 != 0);
    }
}

// Splitting touches the default language alone. At weight 600 the default names become "Quill
// Bold" and "Italic", while the German entries stay "Feder" and "Fett Kursiv".
TEST_F(FontNamingTest, OtherLanguagesAreNeverSplit) {
    for (int32_t weight : {600, 700}) {
        SCOPED_TRACE(weight);
        SetNames(QStringLiteral("Quill"), QStringLiteral("Bold Italic"), weight);
        font.GlobalMetrics().FontName().ForceName(kGerman, QStringLiteral("Feder"));
        instance->StyleName().ForceName(kGerman, QStringLiteral("Fett Kursiv"));
        font.AutoCalcNaming(false, true, false);
        EXPECT_EQ(instance->NameFontFamily().NameByLanguage(kGerman), QStringLiteral("Feder"));
        EXPECT_EQ(instance->NameFontSubfamily().NameByLanguage(kGerman),
                  QStringLiteral("Fett Kursiv"));
        // A plain style-map member needs no typographic names in any language.
        EXPECT_EQ(instance->NameTypographicFamily().FindName(kGerman) != nullptr, weight == 600);
        if (weight == 600) {
            EXPECT_EQ(instance->NameTypographicSubfamily().NameByLanguage(kGerman),
                      QStringLiteral("Fett Kursiv"));
        }
    }
}

TEST_F(FontNamingTest, VersionStringHasEnglishMonthInLocalTime) {
    // A default-constructed QLocale copies the current default, kept here to restore it. Under a
    // German default a localised month name would come out as "März" instead of "March".
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    SetNames(QStringLiteral("Quill"), QStringLiteral("Regular"), 400);
    // 23:30 UTC on 9 March is already 10 March two hours east of Greenwich.
    SetRevisionAndDate(1, 32768, EncodeDateTime(2024, 3, 9, 23, 30, 0, 0));
    // The fixed offset is in seconds. It is set after the date was stored, so the shift to 01:30
    // on 10 March happens when the string is made.
    SetLocalTimeZone(QTimeZone(2 * 3600));
    font.AutoCalcNaming(false, true, true);
    QLocale::setDefault(previous);
    EXPECT_EQ(instance->NameVersion().DefaultName(),
              QStringLiteral("Version 1.500;March 10, 2024") + Tail());
    EXPECT_EQ(instance->NameUniqueFontID().DefaultName(),
              QStringLiteral("Quill Regular:Version 1.500"));
}

TEST_F(FontNamingTest, ExtendedNamesOnlyInDefaultLanguage) {
    SetNames(QStringLiteral("My-Quill Pro"), QStringLiteral("Bold"), 400);
    SetRevisionAndDate(2, 0, EncodeDateTime(2020, 12, 1, 12, 0, 0, 0));
    font.GlobalMetrics().FontName().ForceName(kGerman, QStringLiteral("Meine Feder"));
    // German entries are planted in three lists; the calculation has to drop them although the
    // family itself has a German name.
    instance->NamePostScript().ForceName(kGerman, QStringLiteral("Other"));
    instance->NameFullFontName().ForceName(kGerman, QStringLiteral("Other"));
    instance->NameUniqueFontID().ForceName(kGerman, QStringLiteral("Other"));
    font.AutoCalcNaming(false, true, true);
    // Hyphen and space of the family are dropped here, because a hyphen separates family from
    // style in a PostScript name; the full name keeps both.
    EXPECT_EQ(instance->NamePostScript().DefaultName(), QStringLiteral("MyQuillPro-Bold"));
    EXPECT_EQ(instance->NameFullFontName().DefaultName(), QStringLiteral("My-Quill Pro Bold"));
    EXPECT_EQ(instance->NameUniqueFontID().DefaultName(),
              QStringLiteral("My-Quill Pro Bold:Version 2.000"));
    for (TSingleNameList* list : {&instance->NamePostScript(), &instance->NameFullFontName(),
                                  &instance->NameUniqueFontID(), &instance->NameVersion()}) {
        EXPECT_EQ(list->Count(), 1);
        EXPECT_TRUE(list->ContainsDefault());
    }
}

// For the style "Regular", a PostScript name or full name that is just the family counts as valid
// and is left alone. A PostScript name that differs, such as "Something", is replaced by the
// family-style form.
TEST_F(FontNamingTest, RegularKeepsFamilyOnlyPostScriptAndFullName) {
    SetNames(QStringLiteral("Quill"), QStringLiteral("Regular"), 400);
    instance->NamePostScript().SetDefaultName(QStringLiteral("Quill"));
    instance->NameFullFontName().SetDefaultName(QStringLiteral("Quill"));
    font.AutoCalcNaming(false, true, true);
    EXPECT_EQ(instance->NamePostScript().DefaultName(), QStringLiteral("Quill"));
    EXPECT_EQ(instance->NameFullFontName().DefaultName(), QStringLiteral("Quill"));

    instance->NamePostScript().SetDefaultName(QStringLiteral("Something"));
    font.AutoCalcNaming(false, true, true);
    EXPECT_EQ(instance->NamePostScript().DefaultName(), QStringLiteral("Quill-Regular"));
}

// With the second argument false the direction turns round: the typographic names are the source
// and overwrite "Old" and "Old Style".
TEST_F(FontNamingTest, WithoutFamilyNamesTypographicNamesBecomeFamilyAndStyle) {
    SetNames(QStringLiteral("Old"), QStringLiteral("Old Style"), 400);
    instance->NameTypographicFamily().SetDefaultName(QStringLiteral("Quill"));
    instance->NameTypographicSubfamily().SetDefaultName(QStringLiteral("Semibold"));
    font.AutoCalcNaming(false, false, false);
    EXPECT_EQ(font.GlobalMetrics().FontName().DefaultName(), QStringLiteral("Quill"));
    EXPECT_EQ(instance->StyleName().DefaultName(), QStringLiteral("Semibold"));
    EXPECT_EQ(instance->NameFullFontName().DefaultName(), QStringLiteral("Quill Semibold"));

    // An empty family becomes "Font".
    SetNames(QString(), QStringLiteral("Regular"), 400);
    instance->NameTypographicFamily().Clear();
    font.AutoCalcNaming(true, true, false);
    EXPECT_EQ(font.GlobalMetrics().FontName().DefaultName(), QStringLiteral("Font"));
}

TEST_F(FontNamingTest, VariablesExpandInAnyCaseAndInOrder) {
    font.SetNameClock([] { return EncodeDate(2031, 5, 1); });
    SetNames(QStringLiteral("Quill"), QStringLiteral("Bold"), 400);
    font.GlobalMetrics().FontName().ForceName(kGerman, QStringLiteral("Feder"));
    TGlobalMetrics& gm = font.GlobalMetrics();
    gm.NameCopyright().SetDefaultName(QStringLiteral("(c) <YEAR> <family>"));
    gm.NameTrademark().SetDefaultName(QStringLiteral("<Copyright>; <Style>"));
    gm.NameDescription().SetDefaultName(QStringLiteral("plain text"));
    // The localised family variable takes the name in the entry's own language; a variable that is
    // not known stays in the text as written.
    gm.NameDescription().ForceName(kGerman, QStringLiteral("<Family Localized> <Unknown>"));
    font.ReplaceNameVariables();
    EXPECT_EQ(gm.NameCopyright().DefaultName(), QStringLiteral("(c) 2031 Quill"));
    EXPECT_EQ(gm.NameTrademark().DefaultName(), QStringLiteral("(c) 2031 Quill; Bold"));
    EXPECT_EQ(gm.NameDescription().DefaultName(), QStringLiteral("plain text"));
    EXPECT_EQ(gm.NameDescription().NameByLanguage(kGerman), QStringLiteral("Feder <Unknown>"));

    // Language 1033 is US English. Without an instance there is no style to insert, so that
    // variable stays, while the family comes from the font itself.
    const TSingleName entry(1033, QStringLiteral("<Style> <Family>"));
    EXPECT_EQ(font.GetSingleNameOutput(nullptr, entry, 1), QStringLiteral("<Style> Quill"));
    EXPECT_EQ(font.GetSingleNameOutput(instance, entry, 1), QStringLiteral("Bold Quill"));
}

TEST_F(FontNamingTest, NameIdsAddressTheirLists) {
    // IDs 16 and 17 lead to the font's family and the instance's style, not to the typographic
    // lists. Comparing addresses shows that the live list is returned.
    EXPECT_EQ(font.GetSingleNameListByNameID(16), &font.GlobalMetrics().FontName());
    EXPECT_EQ(font.GetSingleNameListByNameID(17), &instance->StyleName());
    EXPECT_EQ(font.GetSingleNameListByNameID(1), &instance->NameFontFamily());
    EXPECT_EQ(font.GetSingleNameListByNameID(25), &font.GlobalMetrics().NameVarPostScriptPrefix());
    // -1 and 26 lie just outside the range from 0 to 25, and 15 is a gap inside it.
    for (int32_t id : {-1, 15, 26, 256})
        EXPECT_EQ(font.GetSingleNameListByNameID(id), nullptr) << id;

    font.ForceNamingRecord(kGerman, 0, QStringLiteral("Kopie"));
    font.ForceNamingRecord(kGerman, 15, QStringLiteral("ignored"));
    EXPECT_EQ(font.GlobalMetrics().NameCopyright().NameByLanguage(kGerman),
              QStringLiteral("Kopie"));
    TSingleNameList copy;
    // ID 15 has no list and leaves the target untouched. ID 0 replaces the whole content: the
    // German "Kopie" comes in and the default entry "kept" goes.
    copy.SetDefaultName(QStringLiteral("kept"));
    font.AssignNameValuesByID(copy, 15);
    EXPECT_EQ(copy.DefaultName(), QStringLiteral("kept"));
    font.AssignNameValuesByID(copy, 0);
    EXPECT_EQ(copy.NameByLanguage(kGerman), QStringLiteral("Kopie"));
    EXPECT_FALSE(copy.ContainsDefault());
}

TEST_F(FontNamingTest, ExcludeSubfamily) {
    EXPECT_TRUE(TFontContainer::ExcludeSubfamily(QString(), false));
    EXPECT_TRUE(TFontContainer::ExcludeSubfamily(QStringLiteral("Regular"), true));
    EXPECT_FALSE(TFontContainer::ExcludeSubfamily(QStringLiteral("regular"), false));
    EXPECT_FALSE(TFontContainer::ExcludeSubfamily(QStringLiteral("Bold"), false));
}

TEST_F(FontNamingTest, PostScriptNameNeverEmptyNorTooLong) {
    // Family without ASCII letters: a stable, distinct stand-in.
    const QString a = FontPostScriptName(QStringLiteral("日本語"), QStringLiteral("Bold"));
    const QString b = FontPostScriptName(QStringLiteral("中文"), QStringLiteral("Bold"));
    EXPECT_TRUE(a.startsWith(QStringLiteral("Font"))) << a.toStdString();
    EXPECT_TRUE(a.endsWith(QStringLiteral("-Bold")));
    // Four for "Font", eight characters that stand for the family, five for "-Bold". The eight
    // differ between the two families, which keeps the names apart.
    EXPECT_EQ(a.size(), 4 + 8 + 5);
    EXPECT_NE(a, b);
    EXPECT_EQ(FontPostScriptName(QString(), QString()), QStringLiteral("Font"));
    // 100 characters and 5 for "-Bold" make 105, cut to 63.
    EXPECT_EQ(FontPostScriptName(QString(100, u'x'), QStringLiteral("Bold")).size(), 63);
    // Spaces go from both parts and the hyphen from the family, which leaves the separator as the
    // only hyphen.
    EXPECT_EQ(FontPostScriptName(QStringLiteral("A-B c"), QStringLiteral("Semi Bold")),
              QStringLiteral("ABc-SemiBold"));

    SetNames(QStringLiteral("日本語"), QStringLiteral("Regular"), 400);
    font.AutoCalcNaming(false, true, true);
    EXPECT_EQ(instance->NamePostScript().DefaultName(),
              FontPostScriptName(QStringLiteral("日本語"), QStringLiteral("Regular")));
    EXPECT_EQ(font.CalcFileName(), instance->NamePostScript().DefaultName());
}

TEST_F(FontNamingTest, DisplayNameAndTestName) {
    SetNames(QStringLiteral(" Quill "), QStringLiteral("Bold"), 700);
    EXPECT_EQ(font.DisplayName(), QStringLiteral("Quill Bold"));
    instance->StyleName().SetDefaultName(QStringLiteral("Regular"));
    EXPECT_EQ(font.DisplayName(), QStringLiteral("Quill"));
    SetNames(QString(), QString(), 400);
    EXPECT_EQ(font.DisplayName(), QStringLiteral("Font"));

    // The test name goes into these lists as it is, even with the space that a calculated
    // PostScript name would lose.
    font.SetFontTestName(QStringLiteral("Test 123"));
    EXPECT_EQ(font.GlobalMetrics().FontName().DefaultName(), QStringLiteral("Test 123"));
    EXPECT_EQ(instance->NameFullFontName().DefaultName(), QStringLiteral("Test 123"));
    EXPECT_EQ(instance->NamePostScript().DefaultName(), QStringLiteral("Test 123"));
}

TEST_F(FontNamingTest, FixFontNamesMakesUserNamesPrimary) {
    // FixFontNames moves the instance's family entries, the German one included, to the font-wide
    // family and empties their source. The default master takes over the style name.
    instance->NameFontFamily().SetDefaultName(QStringLiteral("Quill"));
    instance->NameFontFamily().ForceName(kGerman, QStringLiteral("Feder"));
    instance->NameFontSubfamily().SetDefaultName(QStringLiteral("Italic"));
    instance->StyleName().SetDefaultName(QStringLiteral("Light"));
    font.FixFontNames();
    EXPECT_EQ(font.GlobalMetrics().FontName().NameByLanguage(kGerman), QStringLiteral("Feder"));
    EXPECT_EQ(instance->NameFontFamily().Count(), 0);
    // A style of its own stays; the style-map subfamily is kept beside it.
    EXPECT_EQ(instance->StyleName().DefaultName(), QStringLiteral("Light"));
    EXPECT_EQ(instance->NameFontSubfamily().DefaultName(), QStringLiteral("Italic"));
    EXPECT_EQ(font.FontMasters().DefaultMaster()->Name(), QStringLiteral("Light"));
}

}  // namespace
}  // namespace qm
