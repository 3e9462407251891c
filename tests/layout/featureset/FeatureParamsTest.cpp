/*
 * Checks how the parameters of stylistic sets, optical size and character variants become name IDs
 * and feature bytes, and how they are read back. A test fills the parameter objects of the
 * fixture's font and calls AddToName, which puts strings into fNames and packed big-endian
 * parameters onto the features, so the features have to exist by then. On the way back the IDs are
 * loaded first, and ProcessNaming then matches the offered strings by ID. Project streams,
 * copying, comparison and clearing are covered as well.
 */
#include <gtest/gtest.h>

#include "fontdata/ByteReader.h"
#include "fontdata/tables/TableName.h"
#include "glyph/container/FontContainer.h"
#include "layout/featureset/FeatureSet.h"
#include "rtl/Streams.h"
#include "support/TestSupport.h"

using namespace qm;

namespace {

// Windows language IDs, matching the platform 3, encoding 1 list that Name reads: 1033 is 0x0409,
// US English, and 1031 is 0x0407, German.
constexpr int32_t kEnglish = 1033;
constexpr int32_t kGerman = 1031;

class FeatureParamsTest : public ::testing::Test {
protected:
    TOpenTypeFeatureSet& Set() { return fFont.FeatureSet(); }
    TFeatureParams& Params() { return Set().FeatureParams(); }
    TOpenTypeFeature* Feature(const char* aTag) {
        return Set().AddFeature(TOpenTypeFeatureTagRec(aTag), false);
    }
    QString Name(uint16_t aNameID, int32_t aLanguage) {
        QString text;
        TNamePlatformList* list = fNames.GetNamePlatformList(3, 1);
        if (list == nullptr || !list->GetNameStringEx(uint16_t(aLanguage), aNameID, text))
            return {};
        return text;
    }
    void AddToName() { Params().AddToName(fNames, Set().Features()); }

    TFontContainer fFont;
    TNameList fNames;
};

TEST_F(FeatureParamsTest, StylisticSetNamesShareOneNewNameId) {
    TOpenTypeFeature* ss03 = Feature("ss03");
    TOpenTypeFeature* ss04 = Feature("ss04");
    TFeatureParamStylisticSets& sets = Params().OTLFFeatureParamStylisticSets();
    sets.AddNaming(kEnglish, 3, "Round dots");
    sets.AddNaming(kGerman, 3, "Runde Punkte");
    // One set holds one name per language; the refused second English name leaves "Round dots" in
    // place, as the check of ID 256 below shows.
    EXPECT_FALSE(sets.AddNaming(kEnglish, 3, "again"));
    AddToName();
    EXPECT_EQ(Name(256, kEnglish), "Round dots");
    EXPECT_EQ(Name(256, kGerman), "Runde Punkte");
    // Two 16-bit fields: version 0, then the name ID 256, which is 0x0100.
    EXPECT_EQ(ss03->FeatureParams().toHex(), "00000100");
    // A set without names gets no parameters and no string.
    EXPECT_TRUE(ss04->FeatureParams().isEmpty());
    // Two languages of one set use up a single ID and the nameless ss04 uses none, so 256 is
    // followed by 257.
    EXPECT_EQ(fNames.GetNextAvailableFontSpecificNameId(), 257);

    // Reading back: the ID read from the font claims the strings of that ID.
    TFontContainer other;
    TFeatureParamStylisticSets& read =
        other.FeatureSet().FeatureParams().OTLFFeatureParamStylisticSets();
    // Ids counts from 0 while the set numbers count from 1, so index 2 is stylistic set 3.
    read.Ids().SetItems(2, 256);
    EXPECT_TRUE(other.FeatureSet().FeatureParams().ProcessNaming(kGerman, 256, "Runde Punkte"));
    EXPECT_FALSE(other.FeatureSet().FeatureParams().ProcessNaming(kGerman, 0, "Nothing"));
    EXPECT_TRUE(read.IncludesStylisticSet(3));
    EXPECT_FALSE(read.IncludesStylisticSet(4));
}

TEST_F(FeatureParamsTest, OpticalSizeParameters) {
    TOpenTypeFeature* size = Feature("size");
    TFeatureParamOpticalSize& optical = Params().OTLFFeatureParamOpticalSize();
    optical.Names().AddName(kEnglish, 0, "Caption");
    // No design size: no parameters even with a size feature.
    AddToName();
    EXPECT_TRUE(size->FeatureParams().isEmpty());

    struct Case {
        uint16_t Subfamily;
        const char* Bytes;
    };
    // Without a subfamily the name ID and the range are written as 0.
    const Case cases[] = {{0, "00640000000000000000"}, {2, "00640002010000500078"}};
    // Traced for subfamily 2: 0064 is the design size 100, 0002 the subfamily, 0100 the name ID
    // 256, 0050 and 0078 the range from 80 to 120. The loop sets the same range for both cases, so
    // the zeros of the first come from the writer and not from unset input.
    for (const Case& c : cases) {
        optical.DesignSize = 100;
        optical.SubfamilyValue = c.Subfamily;
        optical.RangeStartAfter = 80;
        optical.RangeEndAt = 120;
        AddToName();
        EXPECT_EQ(size->FeatureParams().toHex(), c.Bytes);
    }
    EXPECT_EQ(Name(256, kEnglish), "Caption");
}

TEST_F(FeatureParamsTest, CharacterVariantRolesGetTheirNameIds) {
    TOpenTypeFeature* cv05 = Feature("cv05");
    TFeatureParamCharacterVariants& variants = Params().OTLFFeatureParamCharacterVariants();
    TCharacterVariant* variant = variants.Items()[4];
    // The number is the role of the string: 1 is the label, 2 the tooltip, 100 and 101 the named
    // parameters. The order of adding does not matter, as IDs are handed out by ascending role:
    // label 256, tooltip 257, parameters 258 and 259.
    variant->Names().AddName(kEnglish, 101, "Second");
    variant->Names().AddName(kEnglish, 2, "Tooltip");
    variant->Names().AddName(kEnglish, 1, "Label");
    variant->Names().AddName(kEnglish, 100, "First");
    variant->Characters().Add(0x61);
    variant->Characters().Add(0x1F600);
    AddToName();
    EXPECT_EQ(variant->FeatUiLabelNameId, 256);
    EXPECT_EQ(variant->FeatUiTooltipNameId, 257);
    EXPECT_EQ(variant->NumberOfNamedParameters, 2);
    EXPECT_EQ(variant->FirstParamUiLabelNamedId, 258);
    EXPECT_EQ(Name(258, kEnglish), "First");
    EXPECT_EQ(Name(259, kEnglish), "Second");
    // Fields in order: format 0, label 256, tooltip 257, no sample text, two parameters, the first
    // of them at 258, two characters. A character takes three bytes, which is why 0x1F600 fits
    // unsplit as 01f600.
    EXPECT_EQ(cv05->FeatureParams().toHex(), QByteArray("0000"
                                                        "0100"
                                                        "0101"
                                                        "0000"
                                                        "0002"
                                                        "0102"
                                                        "0002"
                                                        "000061"
                                                        "01f600"));
    EXPECT_TRUE(variants.IncludesCharacterVariant(4));
    EXPECT_FALSE(variants.IncludesCharacterVariant(5));
    // Valid indices run from 0 for cv01 to 98 for cv99; 99 and -1 lie outside and have to answer
    // false.
    EXPECT_FALSE(variants.IncludesCharacterVariant(99));
    EXPECT_FALSE(variants.IncludesCharacterVariant(-1));

    // fontTools reads the same table.
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    const test::ProcessResult result = test::RunPython(
        "import sys\n"
        "from fontTools.ttLib.tables import otTables\n"
        "from fontTools.ttLib import TTFont\n"
        "from fontTools.ttLib.tables.otBase import OTTableReader\n"
        "p = otTables.FeatureParamsCharacterVariants()\n"
        "p.decompile(OTTableReader(bytes.fromhex(sys.argv[1])), TTFont())\n"
        "print(p.FeatUILabelNameID, p.FeatUITooltipTextNameID, p.NumNamedParameters,\n"
        "      p.FirstParamUILabelNameID, p.Character)\n",
        {QString::fromLatin1(cv05->FeatureParams().toHex())});
    EXPECT_EQ(result.StdOut.trimmed(), "256 257 2 258 [97, 128512]") << result.StdErr.toStdString();

    // Reading the table back and offering the strings restores the roles.
    TFontContainer other;
    TFeatureParamCharacterVariants& read =
        other.FeatureSet().FeatureParams().OTLFFeatureParamCharacterVariants();
    const QByteArray params = cv05->FeatureParams();
    TByteReader reader(params);
    read.LoadFeatureParamsFromBytes(4, reader);
    EXPECT_TRUE(read.Items()[4]->IsAvailable);
    for (uint16_t id = 256; id <= 259; ++id)
        other.FeatureSet().FeatureParams().ProcessNaming(kEnglish, id, Name(id, kEnglish));
    read.Items()[4]->Names().SortByNameId();
    QList<int32_t> roles;
    for (const TNameInfo* record : read.Items()[4]->Names())
        roles << record->NameID;
    EXPECT_EQ(roles, (QList<int32_t>{1, 2, 100, 101}));
    EXPECT_EQ(read.Items()[4]->Characters().Count(), 2);
}

// No feature is added here: the parameters belong to the set itself and must travel without a
// feature carrying their bytes.
TEST_F(FeatureParamsTest, ProjectRecordRoundTripsAndCopies) {
    Params().OTLFFeatureParamOpticalSize().DesignSize = 90;
    Params().OTLFFeatureParamOpticalSize().Names().AddName(kEnglish, 0, "Text");
    Params().OTLFFeatureParamStylisticSets().AddNaming(kEnglish, 7, "Alt");
    Params().OTLFFeatureParamCharacterVariants().Items()[98]->Characters().Add(0x67);
    TMemoryStream stream;
    Set().SaveToProjectStreamEx(stream);
    // Saving leaves the position behind the written data, so loading needs the rewind.
    stream.SetPosition(0);
    TFontContainer other;
    other.FeatureSet().LoadFromProjectStreamEx(stream);
    TFeatureParams& read = other.FeatureSet().FeatureParams();
    EXPECT_EQ(read.OTLFFeatureParamOpticalSize().DesignSize, 90);
    EXPECT_TRUE(read.OTLFFeatureParamStylisticSets().IncludesStylisticSet(7));
    EXPECT_TRUE(read.OTLFFeatureParamCharacterVariants().IncludesCharacterVariant(98));
    EXPECT_TRUE(other.FeatureSet().EqualContent(Set()));
    // A difference of one in the design size alone must make the sets unequal, which shows that
    // the comparison above covers the parameters.
    read.OTLFFeatureParamOpticalSize().DesignSize = 91;
    EXPECT_FALSE(other.FeatureSet().EqualContent(Set()));

    TFontContainer copy;
    copy.FeatureSet().AssignGY14(Set());
    EXPECT_TRUE(copy.FeatureSet().EqualContent(Set()));
    copy.FeatureSet().Clear(true);
    EXPECT_EQ(copy.FeatureSet().FeatureParams().OTLFFeatureParamOpticalSize().DesignSize, 0);
}

TEST_F(FeatureParamsTest, ALaterParameterWithoutTheFirstStaysAmongTheFontsOwnNames) {
    Feature("cv01");
    TCharacterVariant* variant = Params().OTLFFeatureParamCharacterVariants().Items()[0];
    variant->Names().AddName(kEnglish, 101, "Second only");
    AddToName();
    // Parameters need consecutive IDs counted from the first. Role 101 is the second, so 256 stays
    // reserved for the missing role 100, the count is 2 and the string goes to 256 + 1 = 257.
    EXPECT_EQ(variant->FirstParamUiLabelNamedId, 256);
    EXPECT_EQ(variant->NumberOfNamedParameters, 2);
    EXPECT_EQ(Name(257, kEnglish), "Second only");
    // Nothing lands on the standard name IDs.
    for (uint16_t id = 0; id < 256; ++id)
        EXPECT_TRUE(Name(id, kEnglish).isEmpty()) << id;
}

}  // namespace
