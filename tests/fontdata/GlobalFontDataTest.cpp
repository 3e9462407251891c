/*
 * Tests the module object that owns the program's global font data and the readers that fill it.
 * Constructing TdmGlobalNon publishes its lists through global pointers, either
 * FillUnicodeDataFromResources or InitFontData then fills them, and destroying the module sets the
 * tested pointers back to null. The fixture puts data files into the settings folder, so a test
 * has to write them before it calls InitFontData. The remaining tests feed the readers a corrupt
 * resource, compare the carried legacy names with a Python library, and run a table of characters
 * through DerivedGlyphName.
 */
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <vector>

#include <gtest/gtest.h>

#include "core/resources/InlineResource.h"
#include "core/resources/InlineResourceGroup.h"
#include "core/system/SystemUtils.h"
#include "fontdata/GlobalFontData.h"
#include "fontdata/codepages/CodePages.h"
#include "fontdata/glyphnames/GlyphNames.h"
#include "fontdata/registries/FontVendors.h"
#include "fontdata/registries/OpenTypeFeatures.h"
#include "fontdata/unicode/ArabicJoiningAndMirroring.h"
#include "fontdata/unicode/UnicodeBlocks.h"
#include "fontdata/unicode/UnicodeNames.h"
#include "fontdata/unicode/UnicodePlanes.h"
#include "fontdata/unicode/UnicodeScripts.h"
#include "fontdata/unicode/UnicodeStartupData.h"
#include "rtl/StringList.h"
#include "support/ExternalTools.h"
#include "support/TestSupport.h"

namespace qm {
namespace {

TEST(GlobalDataModule, CreateMakesEveryGlobalObjectEmpty) {
    {
        // The inner block ends the module's life before the null checks at the bottom; without it
        // they would still see the live objects.
        TdmGlobalNon module;
        // Comparing addresses shows that the global is an alias of the module's own member and not
        // a second object.
        EXPECT_EQ(CodePagesResourceGroup, &module.orvrgiCodepages());
        // These are ASSERTs because the counts below dereference the same pointers: a null has to
        // end the test here instead of crashing the run.
        ASSERT_NE(UnicodeOMPL, nullptr);
        ASSERT_NE(UnicodeArabicShaping, nullptr);
        ASSERT_NE(UnicodeScripts, nullptr);
        ASSERT_NE(UnicodeNames, nullptr);
        ASSERT_NE(UnicodeBlocks, nullptr);
        ASSERT_NE(UnicodePlanes, nullptr);
        ASSERT_NE(FontVendorList, nullptr);
        ASSERT_NE(AdobeGlyphNames, nullptr);
        ASSERT_NE(LegacyGlyphNames, nullptr);
        ASSERT_NE(GlyphNames, nullptr);
        EXPECT_EQ(UnicodeOMPL->Count(), 0);
        EXPECT_EQ(UnicodeArabicShaping->Count(), 0);
        EXPECT_EQ(UnicodeScripts->Count(), 0);
        EXPECT_EQ(UnicodeNames->Count(), 0);
        EXPECT_EQ(UnicodePlanes->Count(), 0);
        EXPECT_EQ(FontVendorList->Count(), 0);
        EXPECT_EQ(AdobeGlyphNames->Count(), 0);
        EXPECT_EQ(LegacyGlyphNames->Count(), 0);
        EXPECT_EQ(GlyphNames->Count(), 0);
        EXPECT_EQ(module.PreviewText().Count(), 0);
        EXPECT_EQ(module.FeatureTags().Count(), 0);
        // The blocks hold only their fixed blocks, none from Blocks.txt.
        EXPECT_EQ(UnicodeBlocks->Count(), 0);
        // Count() leaves these two out, which is why it can be 0 while both pointers are set.
        EXPECT_NE(UnicodeBlocks->SymbolUnicodeBlock(), nullptr);
        EXPECT_NE(UnicodeBlocks->NonUnicodeBlock(), nullptr);

        // The carried resources: the code-page bundle finds its maps; the fall-back
        // texts of the mirroring pairs, the Adobe list and the legacy names are
        // there, the vendor list is not carried.
        TMemoryStream map;
        // The stream starts empty, so a size above 0 afterwards proves that the map was found
        // under this name.
        module.orvrgiCodepages().SaveResourceToStream("MSWC1251.dat", map);
        EXPECT_GT(map.Size(), 0);
        EXPECT_GT(module.riOmpl().Resource().MemoryStream.Size(), 0);
        EXPECT_GT(module.orvRIAGLFN().Resource().MemoryStream.Size(), 0);
        EXPECT_EQ(module.riVendors().Resource().MemoryStream.Size(), 0);
        EXPECT_GT(module.riLegacyGlyphNames().Resource().MemoryStream.Size(), 0);
        // The joined messages are printed only on failure, so a broken resource names itself in
        // the test log.
        EXPECT_TRUE(module.LoadErrors().isEmpty()) << module.LoadErrors().join(u'\n').toStdString();

        // The program's start-up then fills the Unicode data alone: no glyph
        // names, no vendors.
        FillUnicodeDataFromResources(GlobalUnicodeData());
        // Lower bounds are used for the counts, so carried Unicode texts with more records than
        // these still pass.
        EXPECT_GT(UnicodeBlocks->Count(), 300);
        EXPECT_GT(UnicodePlanes->Count(), 0);
        EXPECT_GT(UnicodeOMPL->Count(), 0);
        EXPECT_GT(UnicodeNames->Count(), 30000);
        EXPECT_GT(UnicodeScripts->Count(), 1000);
        // A beh connects to both neighbours, an alef only to the letter before it. The third probe
        // is a Syriac letter, so the check reaches beyond the Arabic block.
        EXPECT_EQ(UnicodeArabicShaping->GetArabicShapingEntry(0x0628), OTJTDualJoining);   // beh
        EXPECT_EQ(UnicodeArabicShaping->GetArabicShapingEntry(0x0627), OTJTRightJoining);  // alef
        EXPECT_EQ(UnicodeArabicShaping->GetArabicShapingEntry(0x0710), OTJTRightJoining);  // alaph
        EXPECT_EQ(GlyphNames->Count(), 0);
        EXPECT_EQ(FontVendorList->Count(), 0);
    }
    // The globals have to be cleared with the module, since a pointer left behind would refer to a
    // destroyed list and a later null test on it would mislead.
    EXPECT_EQ(CodePagesResourceGroup, nullptr);
    EXPECT_EQ(UnicodeNames, nullptr);
    EXPECT_EQ(UnicodeScripts, nullptr);
    EXPECT_EQ(FontVendorList, nullptr);
    EXPECT_EQ(GlyphNames, nullptr);
}

// A resource whose banner does not name the maker holds the corrupt marker;
// the readers of the carried texts then find no usable records in it.
TEST(GlobalDataModule, WhatTheReadersMakeOfACorruptResource) {
    TorvResourceInline resource;
    // Builds a 64-byte banner in the form of a length-prefixed string: one byte holding 63, then
    // the text padded with blanks to 63 characters.
    TMemoryStream foreign(QByteArray(1, char(63)) + QByteArray("Someone else").leftJustified(63));
    resource.ReadData(foreign);
    TMemoryStream& stream = resource.Resource().MemoryStream;
    // 64 bytes went in and 24 are held, so the foreign content was replaced and not kept.
    ASSERT_EQ(stream.Size(), 24);
    // Each reader has to start at the first byte. Without the rewind, a reader that began where
    // the previous one stopped could find nothing and give the expected 0 without having looked at
    // the marker.
    const auto rewound = [&]() -> TStream& {
        stream.SetPosition(0);
        return stream;
    };
    TUnicodeNames names;
    names.LoadFromStream(rewound());
    EXPECT_EQ(names.Count(), 0);
    TUnicodeScripts scripts;
    scripts.LoadFromStream(rewound());
    EXPECT_EQ(scripts.Count(), 0);
    TUnicodeOMPL mirrors;
    mirrors.LoadFromStream(rewound());
    EXPECT_EQ(mirrors.Count(), 0);
    TGlyphNames glyphNames;
    glyphNames.LoadFromStream(rewound());
    EXPECT_EQ(glyphNames.Count(), 0);
    TLegacyGlyphNameList legacy;
    legacy.LoadFromStream(rewound());
    EXPECT_EQ(legacy.Count(), 0);
    // The vendor list reads the marker's text as one more line "ID name": its
    // length bytes are trimmed away as control characters.
    TFontVendors vendors;
    vendors.LoadFromStream(rewound());
    // Loading an empty stream leaves just the program's fixed vendors. Comparing with that count
    // isolates the one extra line and needs no hard-coded number, so adding a fixed vendor doesn't
    // break the test.
    TFontVendors fixedOnly;
    TMemoryStream nothing;
    fixedOnly.LoadFromStream(nothing);
    EXPECT_EQ(vendors.Count(), fixedOnly.Count() + 1);
    EXPECT_EQ(vendors.GetVendor(QStringLiteral("Corr")), QStringLiteral("resource data."));
}

// Data files in the user's settings folder, removed again after the test.
class InitFontDataTest : public ::testing::Test {
protected:
    void SetUp() override { folder = TSystemUtils::GetSettingsFolder(); }
    // Removes just the names that Write recorded. A test that creates something in the folder by
    // other means has to clear it itself, as the vendor.dat folder further down shows.
    void TearDown() override {
        for (const QString& name : written)
            QFile::remove(folder + "/" + name);
    }
    // Stores aBytes unchanged under a name relative to the settings folder. The parent folder is
    // made first because names such as "Unicode/Scripts.txt" lie one level down and QFile::open
    // doesn't create missing folders.
    void Write(const QString& aName, const QByteArray& aBytes) {
        QDir().mkpath(QFileInfo(folder + "/" + aName).absolutePath());
        QFile file(folder + "/" + aName);
        // ASSERT_TRUE needs a function returning void and leaves only this helper, not the calling
        // test. After a failed open the name isn't recorded, so TearDown doesn't try to remove it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(aBytes);
        written.append(aName);
    }
    // A file that can't be opened gives an empty array, the same as an empty file, so a comparison
    // with expected bytes fails in the normal way.
    QByteArray Read(const QString& aName) {
        QFile file(folder + "/" + aName);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QString folder;
    // Names relative to folder, added once the bytes are written. A name written twice is listed
    // twice, and the second removal then just returns false.
    QStringList written;
};

TEST_F(InitFontDataTest, LoadsFilesFoundAndFallsBackOnResources) {
    // The text starts with the UTF-8 byte-order mark and has a two-byte ü and a bare line feed.
    // The loaded lines must show none of the mark, and saving must change the line ends.
    Write("preview.txt",
          "\xEF\xBB\xBF"
          "Hamburgefonstiv\nZ\xC3\xBCrich");
    // The first line is a comment and must not become a vendor. The second has a tab between ID
    // and name and an &amp; that the loader turns into a plain ampersand.
    Write("vendor.dat", "; vendors\nTEST\tTest Foundry &amp; Sons\n");
    Write("Unicode/UnicodeData.txt",
          "0000;<control>;Cc;0;BN;;;;;N;NULL;;;;\n"
          "0041;LATIN CAPITAL LETTER A;Lu;0;L;;;;;N;;;;0061;\n"
          "0126;LATIN CAPITAL LETTER H WITH STROKE;Lu;0;L;;;;;N;;;;0127;\n"
          "0141;LATIN CAPITAL LETTER L WITH STROKE;Lu;0;L;;;;;N;;;;0142;\n"
          "0416;CYRILLIC CAPITAL LETTER ZHE;Lu;0;L;;;;;N;;;;0436;\n"
          "0436;CYRILLIC SMALL LETTER ZHE;Ll;0;L;;;;;N;;;0416;;0416\n"
          "2122;TRADE MARK SIGN;So;0;ON;<super> 0054 004D;;;;N;;;;;\n");
    // Both Latin ranges stay separate entries, so three lines give a count of 3 and not one entry
    // per script.
    Write("Unicode/Scripts.txt",
          "0041..005A    ; Latin\n0126..0141    ; Latin\n0400..0484    ; Cyrillic\n");
    // Only 0436 gets an explicit name. The other characters show what is filled in without one, so
    // the checks can tell an override from a supplied name.
    Write("glyphnamesnew.dat", "0436;zhe.new\n");

    // The files have to exist before this point, because InitFontData chooses between file and
    // carried text while it runs.
    TdmGlobalNon module;
    module.InitFontData();
    EXPECT_EQ(module.PreviewText().ToQStringList(),
              QStringList({"Hamburgefonstiv", QString::fromUtf8("Zürich")}));
    EXPECT_EQ(FontVendorList->GetVendor("TEST"), "Test Foundry & Sons");
    // All seven records count here, including <control>, although that one ends up without a glyph
    // name below.
    EXPECT_EQ(UnicodeNames->Count(), 7);
    EXPECT_EQ(UnicodeScripts->Count(), 3);
    EXPECT_EQ(UnicodeArabicShaping->Count(), 0);  // no file, no fall-back
    EXPECT_GT(UnicodeOMPL->Count(), 100);         // from the carried text
    EXPECT_GT(AdobeGlyphNames->Count(), 500);     // from the carried text
    EXPECT_GT(LegacyGlyphNames->Count(), 3000);   // from the carried text
    EXPECT_TRUE(GlyphNames->SortedByCodepoint());
    EXPECT_EQ(GlyphNames->GetGlyphName(0x0041), "A");
    EXPECT_EQ(GlyphNames->GetGlyphName(0x0126), "Hbar");
    EXPECT_EQ(GlyphNames->GetGlyphName(0x0141), "Lslash");
    EXPECT_EQ(GlyphNames->GetGlyphName(0x0416), "Zhe");
    EXPECT_EQ(GlyphNames->GetGlyphName(0x0436), "zhe.new");
    EXPECT_EQ(GlyphNames->GetGlyphName(0x2122), "trademark");
    // 0000 is in the Unicode data but has no usable character name, so no entry is made for it,
    // not even one with an empty name.
    EXPECT_EQ(GlyphNames->GetItemByCodepoint(0x0000), nullptr);

    // SaveSettings writes the preview text back without a byte-order mark.
    module.PreviewText().Add("third");
    // This overwrites the preview.txt written above. Its name is already recorded, so TearDown
    // removes the new version too.
    module.SaveSettings();
    // Lines read with a line feed come back separated by CR LF, the last line gets no line end,
    // and ü is again the two bytes C3 BC.
    EXPECT_EQ(Read("preview.txt"), QByteArray("Hamburgefonstiv\r\nZ\xC3\xBCrich\r\nthird"));
}

TEST_F(InitFontDataTest, AFailingStepLeavesTheOthersRunning) {
    // A folder where the vendor file is expected cannot be read as one.
    QDir().mkpath(folder + "/vendor.dat/");
    TdmGlobalNon module;
    module.InitFontData();
    // Removed by hand, since the folder never went through Write. It has to go before the second
    // module loads, which is meant to find no vendor file at all.
    QDir(folder + "/vendor.dat").removeRecursively();
    // These lists don't depend on the vendor step, so they must be filled although that step met a
    // folder.
    EXPECT_GT(AdobeGlyphNames->Count(), 500);
    EXPECT_GT(UnicodeOMPL->Count(), 100);
    // Without a vendor file the carried list (not carried here) and the
    // program's fixed entries are loaded.
    TdmGlobalNon second;
    second.InitFontData();
    EXPECT_GT(FontVendorList->Count(), 0);
    EXPECT_FALSE(FontVendorList->GetVendor("ORVA").isEmpty());
}

// Every legacy name of the Adobe Glyph List (as the Python font library holds
// it), and no other, is carried with a new name that stands for the same
// characters: the new-font list's name of the character or its "uni" name.
TEST_F(InitFontDataTest, CarriedLegacyNamesGiveTheSameCharactersUnderNewNames) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    // The script prints a JSON object that maps each legacy name to an array of code points. Names
    // that are also in the list for new fonts are left out, which is the same selection the
    // carried text has to make.
    const auto python =
        test::RunPython(QStringLiteral("import json, fontTools.agl as agl\n"
                                       "print(json.dumps({n: u for n, u in "
                                       "agl.LEGACY_AGL2UV.items() if n not in agl.AGL2UV}))\n"));
    // Checked before parsing, so a failed script shows its error output instead of looking like an
    // empty list.
    ASSERT_EQ(python.ExitCode, 0) << python.StdErr.toStdString();
    const QJsonObject legacy = QJsonDocument::fromJson(python.StdOut).object();
    ASSERT_GT(legacy.size(), 3000);

    TdmGlobalNon module;
    module.InitFontData();
    // The sizes must match for the loop to prove equality: it only looks up carried names, so by
    // itself it would not notice one that is absent from the carried list.
    ASSERT_EQ(LegacyGlyphNames->Count(), legacy.size());
    for (const TLegacyGlyphName* entry : *LegacyGlyphNames) {
        // A name unknown to the library gives an undefined value, which toArray turns into an
        // empty array, and the next line stops there.
        const QJsonArray expected = legacy.value(entry->GlyphNameOld).toArray();
        ASSERT_FALSE(expected.isEmpty()) << entry->GlyphNameOld.toStdString();
        QList<int32_t> codepoints;
        EXPECT_TRUE(GlyphNameToCodepoints(entry->GlyphNameNew, codepoints));
        QList<int32_t> wanted;
        for (const QJsonValue& value : expected)
            wanted << value.toInt();
        // The lists are compared element by element, so a name standing for several characters
        // must give them in the same order.
        EXPECT_EQ(codepoints, wanted) << entry->GlyphNameOld.toStdString();
    }
    EXPECT_EQ(NewGlyphNameFromLegacy("Dslash"), "Dcroat");
    EXPECT_EQ(NewGlyphNameFromLegacy("afii10017"), "uni0410");
    EXPECT_EQ(NewGlyphNameFromLegacy("Asmall"), "uniF761");
    // Several characters share one "uni" prefix with four hex digits each: 05D3 followed by 05B2
    // gives uni05D305B2.
    EXPECT_EQ(NewGlyphNameFromLegacy("dalethatafpatah"), "uni05D305B2");
    EXPECT_EQ(NewGlyphNameFromLegacy("Dcroat"), "");  // a name for new fonts is no legacy name
}

TEST(DerivedGlyphName, FromFixedListAdobeListAndWords) {
    // Deliberately tiny: a case whose expected name isn't among these three must get it from
    // somewhere else, as Dcroat for 0110 does.
    TGlyphNames adobe;
    adobe.LoadFromText("0041;A\n00E9;eacute\n2014;emdash\n", false);
    // One row of input and result. An empty Expected means that no name may be derived.
    struct Case {
        int32_t Codepoint;
        const char* UnicodeName;
        const char* Script;
        const char* Expected;
    };
    // The rows cover the sources in turn. CAPITAL or SMALL decides the case of Latin, Greek and
    // Cyrillic names, so ZHE becomes Zhe. Arabic form words turn into suffixes: ALEF FINAL FORM
    // gives alef.fina. Other names are joined in lower case without blanks or hyphens, sometimes
    // with words dropped: NO SMOKING SYMBOL loses its last word, while FIRST QUARTER MOON SYMBOL
    // keeps it.
    const std::vector<Case> cases = {
        {0x002D, "HYPHEN-MINUS", "Common", "hyphenminus"},
        {0x0110, "LATIN CAPITAL LETTER D WITH STROKE", "Latin", "Dcroat"},
        {0xA745, "LATIN SMALL LETTER K WITH STROKE AND DIAGONAL STROKE", "Latin", "kbarslash"},
        {0x0041, "LATIN CAPITAL LETTER A", "Latin", "A"},
        {0x00E9, "LATIN SMALL LETTER E WITH ACUTE", "Latin", "eacute"},
        {0x00B5, "MICRO SIGN", "Common", ""},  // not in this Adobe list: none
        {0x2014, "EM DASH", "Common", "emdash"},
        {0x0000, "<control>", "Common", ""},
        {0x4E00, "<CJK Ideograph, First>", "Han", ""},
        {0x0102, "LATIN CAPITAL LETTER A WITH BREVE", "Latin", "Abreve"},
        {0x0150, "LATIN CAPITAL LETTER O WITH DOUBLE ACUTE", "Latin", "Ohungarumlaut"},
        {0x017C, "LATIN SMALL LETTER Z WITH DOT ABOVE", "Latin", "zdotaccent"},
        {0x0127, "LATIN SMALL LETTER H WITH STROKE", "Latin", "hbar"},
        {0x01FE, "LATIN CAPITAL LETTER O WITH STROKE AND ACUTE", "Latin", "Oslashacute"},
        {0x03B1, "GREEK SMALL LETTER ALPHA", "Greek", "alpha"},
        {0x0416, "CYRILLIC CAPITAL LETTER ZHE", "Cyrillic", "Zhe"},
        {0xFE8E, "ARABIC LETTER ALEF FINAL FORM", "Arabic", "alef.fina"},
        {0xFE91, "ARABIC LETTER BEH INITIAL FORM", "Arabic", "beh.init"},
        {0x16A0, "RUNIC LETTER FEHU FEOH FE F", "Runic", "fehufeohfef"},
        {0x1F30D, "EARTH GLOBE EUROPE-AFRICA", "Common", "globeeuropeafrica"},
        {0x1F3FB, "EMOJI MODIFIER FITZPATRICK TYPE-1-2", "Common", "em12"},
        {0x1F4A1, "ELECTRIC LIGHT BULB", "Common", "electriclightbulb"},
        {0x1F6AD, "NO SMOKING SYMBOL", "Common", "nosmoking"},
        {0x1F313, "FIRST QUARTER MOON SYMBOL", "Common", "firstquartermoonsymbol"},
        {0x2460, "CIRCLED DIGIT ONE", "Common", "circleddigitone"},
        {0x0660, "ARABIC-INDIC DIGIT ZERO", "Common", "arabicindicdigitzero"},
        {0xA830, "NORTH INDIC FRACTION ONE QUARTER", "Common", "northindicfractiononequarter"},
    };
    // The code point is printed in hexadecimal, so a failure can be matched with its row in the
    // table.
    for (const Case& c : cases)
        EXPECT_EQ(DerivedGlyphName(c.Codepoint, c.UnicodeName, c.Script, &adobe), c.Expected)
            << std::hex << c.Codepoint;
}

}  // namespace
}  // namespace qm
