/*
 * Checks the list of named variation instances: lookup, sorting, naming, axis edits, streams and
 * combined properties. The tests build a TVarInstances over a TVariationAxes, fill it through
 * AddAt and compare the order by style names through Styles. Several leave the axis list empty,
 * because the coordinates belong to the instances and can be stored and moved without matching
 * axes. The steps inside a test build on each other: IDs, stream contents and instance order left
 * by one step are the input of the next.
 */
#include <gtest/gtest.h>

#include "fontdata/CombinedProperties.h"
#include "fontdata/StreamPrimitives.h"
#include "fontdata/tables/TableName.h"
#include "rtl/Streams.h"
#include "variations/VarInstances.h"
#include "variations/VariationAxes.h"
#include "variations/VariationsTestSupport.h"

using namespace qm;
using namespace qm::test;

namespace {

// Appends an instance and returns it for further setup. Callers keep the pointer while they add
// more instances, so an instance must stay at its address when the list grows.
TVarInstance* AddAt(TVarInstances& aInstances, std::initializer_list<double> aCoordinates,
                    const char* aStyle = "") {
    TVarInstance* instance = aInstances.AddInstance();
    instance->Coordinates().Assign(Coordinates(aCoordinates));
    instance->StyleName().SetDefaultName(QString::fromLatin1(aStyle));
    return instance;
}

// Reduces the list to its style names in list order, so a reordering can be checked with one
// comparison. An instance without a style name shows up as an empty string.
QStringList Styles(const TVarInstances& aInstances) {
    QStringList styles;
    for (const TVarInstance* instance : aInstances)
        styles << instance->StyleName().DefaultName();
    return styles;
}

}  // namespace

TEST(VarInstancesTest, NewInstancesAndTheDummy) {
    TVariationAxes axes;
    // The list is given the address of axes, so axes is declared first and is destroyed last.
    TVarInstances instances(&axes);
    const TVarInstance* instance = instances.AddInstance();
    EXPECT_EQ(instance->SubfamilyNameID, -1);
    EXPECT_EQ(instance->PostScriptNameID, -1);
    EXPECT_EQ(instance->WeightClass(), 400);
    EXPECT_EQ(instance->WidthClass(), 5);
    EXPECT_FALSE(instance->Include());
    ASSERT_NE(instances.Dummy(), nullptr);
    EXPECT_EQ(instances.Dummy()->WeightClass(), 400);
    // Clear removes the listed instances but must leave the dummy in place, so it does not count
    // as a list entry: IsEmpty is true while Dummy still returns an object.
    instances.Clear();
    EXPECT_TRUE(instances.IsEmpty());
    EXPECT_NE(instances.Dummy(), nullptr);
}

TEST(VarInstancesTest, FindingByCoordinates) {
    TVariationAxes axes;
    TVarInstances instances(&axes);
    AddAt(instances, {400, 100}, "Regular");
    AddAt(instances, {700, 100}, "Bold");
    // Coordinates match within a small tolerance. A difference of 0.00005 is accepted and 0.0002
    // is not, so the limit lies between the two.
    EXPECT_EQ(instances.FindByCoordinates(Coordinates({700.00005, 100})), 1);
    EXPECT_EQ(instances.FindByCoordinates(Coordinates({700.0002, 100})), -1);
    // A location with fewer values is no match, even though its one value equals the first
    // coordinate of Bold.
    EXPECT_EQ(instances.FindByCoordinates(Coordinates({700})), -1);
    TVarInstance* found = nullptr;
    EXPECT_TRUE(instances.FindByCoordinates(Coordinates({400, 100}), found));
    EXPECT_EQ(found, instances[0]);
    // ForceInstance returns the existing instance when the location is already present. For 300,
    // 100 it finds none, so it appends a third instance that takes over the requested coordinates.
    EXPECT_EQ(instances.ForceInstance(Coordinates({400, 100})), instances[0]);
    TVarInstance* forced = instances.ForceInstance(Coordinates({300, 100}));
    EXPECT_EQ(instances.Count(), 3);
    EXPECT_EQ(forced->Coordinates()[0], 300);
    EXPECT_EQ(instances.FindBySubfamilyName(QStringLiteral("Bold")), instances[1]);
    // The lookup by subfamily name is case sensitive.
    EXPECT_EQ(instances.FindBySubfamilyName(QStringLiteral("bold")), nullptr);

    // Regular is already first, so nothing moves. The next call brings Bold to the front, and the
    // unnamed instance created by ForceInstance stays last.
    instances.SetFirst(Coordinates({400, 100}));
    EXPECT_EQ(Styles(instances), (QStringList{"Regular", "Bold", ""}));
    instances.SetFirst(Coordinates({700, 100}));
    EXPECT_EQ(Styles(instances), (QStringList{"Bold", "Regular", ""}));
}

TEST(VarInstancesTest, SortByTagsComparesOverTheShorterLocation) {
    TVariationAxes axes;
    TVarInstances instances(&axes);
    AddAt(instances, {700, 100}, "a");
    AddAt(instances, {400}, "b");
    AddAt(instances, {400, 50}, "c");
    AddAt(instances, {400, 100}, "d");
    AddAt(instances, {}, "e");
    // Values are compared from the first axis on, as far as both locations reach. When the shared
    // part is equal the shorter location goes first: 400 comes before 400, 50, and the empty
    // location comes before everything. The 700 of "a" puts it last whatever its second value is.
    instances.SortByTags();
    EXPECT_EQ(Styles(instances), (QStringList{"e", "b", "c", "d", "a"}));
}

TEST(VarInstancesTest, NamingForExportAndImport) {
    TVariationAxes axes;
    TVarInstances instances(&axes);
    TVarInstance* named = AddAt(instances, {400}, "Regular");
    named->SetInclude(true);
    named->NamePostScript().SetDefaultName(QStringLiteral("Font-Regular"));
    TVarInstance* plain = AddAt(instances, {700}, "Bold");
    plain->SetInclude(true);
    TVarInstance* excluded = AddAt(instances, {900}, "Black");
    excluded->NamePostScript().SetDefaultName(QStringLiteral("Font-Black"));

    TNameList names;
    names.AddPlatform(3, 1);
    // AddToName gives IDs to the included instances. Font-specific name IDs start at 256, hence
    // the lower bound. An included instance without a PostScript name gets 65535, the fvar marker
    // for no name, and the excluded one keeps -1 although it has both names.
    instances.AddToName(names);
    EXPECT_GE(named->SubfamilyNameID, 256);
    EXPECT_GE(named->PostScriptNameID, 256);
    EXPECT_EQ(plain->PostScriptNameID, 65535);
    EXPECT_EQ(excluded->SubfamilyNameID, -1);
    EXPECT_TRUE(instances.IncludesPostScriptNames());
    EXPECT_EQ(instances.IncludesCount(), 2);
    // Name ID 6 is the PostScript name of the font itself, so it does not count as a PostScript
    // name of an instance. With the other included instance at 65535 the answer turns to false.
    named->PostScriptNameID = 6;
    EXPECT_FALSE(instances.IncludesPostScriptNames());
    // A usable ID on an instance that is not included must not change the answer.
    excluded->PostScriptNameID = 300;
    EXPECT_FALSE(instances.IncludesPostScriptNames());

    // ProcessNaming finds the instance through its name ID and stores the text under the given
    // language, here 1031 for German. An ID that belongs to no instance, such as 999, is reported
    // with false so that the caller can tell it was not used.
    EXPECT_TRUE(instances.ProcessNaming(1031, plain->SubfamilyNameID, QStringLiteral("Fett")));
    EXPECT_EQ(plain->StyleName().NameByLanguage(1031), QStringLiteral("Fett"));
    EXPECT_FALSE(instances.ProcessNaming(1031, 999, QStringLiteral("x")));
}

TEST(VarInstancesTest, AxisMapsFromWeightAndWidthClasses) {
    TVariationAxes axes;
    TVariationAxis* weight = AddAxis(axes, "wght", 100, 400, 900);
    TVariationAxis* width = AddAxis(axes, "wdth", 50, 100, 200, {{50, 50}, {100, 90}, {200, 200}});
    TVarInstances instances(&axes);
    // The classes run 300, 400, 500, 700. The step after 500 is 200, so 600 is left out and the
    // expected map has a gap there.
    int weightClass = 300;
    for (double design : {40.0, 60.0, 75.0, 100.0}) {
        TVarInstance* instance = AddAt(instances, {design, 80});
        instance->SetWeightClass(weightClass);
        instance->SetWidthClass(3);
        weightClass += weightClass == 500 ? 200 : 100;
    }
    // Each weight class becomes the user value and the instance's weight coordinate the design
    // value, as in class 300 at 40. The width axis keeps the map it was created with; all four
    // instances share width class 3 at design 80 and so offer a single point.
    instances.ForceAxisMappings();
    EXPECT_EQ(weight->MappingsString(), QStringLiteral("300 40 | 400 60 | 500 75 | 700 100"));
    EXPECT_EQ(width->MappingsString(), QStringLiteral("50 50 | 100 90 | 200 200"));

    TVariationAxes linearAxes;
    TVariationAxis* linear = AddAxis(linearAxes, "wdth", 50, 100, 200);
    TVarInstances linearInstances(&linearAxes);
    // Width class 3 means 75 percent and class 5 means 100 percent. These equal the design
    // coordinates 75 and 100, so the mapping would be an identity and the axis is left without
    // one.
    AddAt(linearInstances, {75})->SetWidthClass(3);
    AddAt(linearInstances, {100})->SetWidthClass(5);
    linearInstances.ForceAxisMappings();
    EXPECT_TRUE(linear->AxisValueMaps.IsEmpty());
}

TEST(VarInstancesTest, AxisChangesMoveEveryCoordinate) {
    TVariationAxes axes;
    TVarInstances instances(&axes);
    AddAt(instances, {1, 2});
    AddAt(instances, {3, 4});
    // Index 1 inserts a zero between the two values and -1 appends one, so 3, 4 becomes 3, 0, 4
    // and then 3, 0, 4, 0.
    instances.AddVariationAxis(1);
    instances.AddVariationAxis(-1);
    EXPECT_EQ(
        std::vector<float>(instances[1]->Coordinates().begin(), instances[1]->Coordinates().end()),
        (std::vector<float>{3, 0, 4, 0}));
    // For the first instance, moving entry 2 to the front turns 1, 0, 2, 0 into 2, 1, 0, 0.
    // Deleting entry 3 then leaves 2, 1, 0.
    instances.MoveVariationAxis(2, 0);
    instances.DeleteVariationAxis(3);
    EXPECT_EQ(
        std::vector<float>(instances[0]->Coordinates().begin(), instances[0]->Coordinates().end()),
        (std::vector<float>{2, 1, 0}));

    // The undo data is taken before the deletion. Loading it must bring back both the number of
    // coordinates and their values; the second instance starts with 4 again.
    const QByteArray undo = Written([&](TStream& s) { instances.SaveToUndoStreamAxis(s); });
    instances.DeleteVariationAxis(0);
    TBytesStream stream(undo);
    instances.LoadFromUndoStreamAxis(stream);
    EXPECT_EQ(instances[1]->Coordinates().Count(), 3);
    EXPECT_EQ(instances[1]->Coordinates()[0], 4);
}

TEST(VarInstancesTest, ProjectStreamRoundTripsAndReadsOlderVersions) {
    TVariationAxes axes;
    TVarInstances instances(&axes);
    TVarInstance* instance = AddAt(instances, {700, 90}, "Bold");
    // The two bytes differ, so a mix-up in byte order would show when the value is read back.
    instance->flags = 0x1234;
    instance->SetInclude(true);
    instance->NamePostScript().SetDefaultName(QStringLiteral("F-Bold"));
    instance->NameTypographicFamily().SetDefaultName(QStringLiteral("Family"));
    instance->NameFontFamily().SetDefaultName(QStringLiteral("Family Bold"));
    instance->NameWWSSubfamily().SetDefaultName(QStringLiteral("Bold"));
    instance->SetWeightClass(700);
    instance->SetWidthClass(4);
    instance->SetFamilyClass(0x0805);
    instance->SetPanose(TPanose{2, 11, 8, 3, 0, 0, 0, 0, 0, 0});
    const QByteArray v4 = Written([&](TStream& s) { instances.SaveToProjectStream(s); });

    TVarInstances read(&axes);
    // Loading replaces the contents of the list. This instance must be gone afterwards, which the
    // count of one checks.
    AddAt(read, {1});
    TBytesStream stream(v4);
    read.LoadFromProjectStream(stream);
    ASSERT_EQ(read.Count(), 1);
    EXPECT_EQ(stream.Remaining(), 0);
    // Saving again and comparing the bytes covers every saved field at once, including those
    // without a check of their own.
    EXPECT_EQ(Written([&](TStream& s) { read.SaveToProjectStream(s); }), v4);
    EXPECT_EQ(read[0]->flags, 0x1234);

    // Version 3: no Include and no typographic names after the PostScript name.
    TMemoryStream v3;
    WriteInteger(v3, 3);
    WriteInteger(v3, 1);
    WriteUInt16BE(v3, 7);
    instance->Coordinates().SaveToStreamGY14(v3);
    instance->StyleName().SaveToStream(v3);
    instance->NamePostScript().SaveToStream(v3);
    // The order here is the order in the stream. The names follow each other without tags, so a
    // swapped pair would be loaded into the wrong fields without an error.
    for (TSingleNameList* names :
         {&instance->NameFontFamily(), &instance->NameFontSubfamily(),
          &instance->NameUniqueFontID(), &instance->NameFullFontName(), &instance->NameVersion(),
          &instance->NameCompatibleFull(), &instance->NamePostScriptCIDFindfontName(),
          &instance->NameWWSFamily(), &instance->NameWWSSubfamily()})
        names->SaveToStream(v3);
    WriteInteger(v3, 700);
    WriteInteger(v3, 4);
    WritePanose(v3, instance->Panose());
    WriteInteger(v3, 0x0805);
    v3.SetPosition(0);
    // The list still holds the version 4 instance, which was included and had a typographic
    // family. Fields that version 3 does not store must come out at their defaults instead of
    // keeping those values.
    read.LoadFromProjectStream(v3);
    EXPECT_EQ(v3.Remaining(), 0);
    EXPECT_FALSE(read[0]->Include());
    EXPECT_TRUE(read[0]->NameTypographicFamily().IsEmpty());
    EXPECT_EQ(read[0]->NameFontFamily().DefaultName(), QStringLiteral("Family Bold"));
    EXPECT_EQ(read[0]->NameWWSSubfamily().DefaultName(), QStringLiteral("Bold"));
    EXPECT_EQ(read[0]->FamilyClass(), 0x0805);

    // Version 1 ends after the PostScript name, whose names have the older layout.
    TMemoryStream v1;
    WriteInteger(v1, 1);
    WriteInteger(v1, 1);
    WriteUInt16BE(v1, 0);
    Coordinates({400}).SaveToStreamGY14(v1);
    // Each name is written as three integers followed by the text; 1033 is the language ID for US
    // English.
    for (const char* text : {"Regular", "F-Regular"}) {
        WriteInteger(v1, 1);
        WriteInteger(v1, 1033);
        WriteInteger(v1, 0);
        WriteUnicodeString(v1, QString::fromLatin1(text));
    }
    v1.SetPosition(0);
    read.LoadFromProjectStream(v1);
    EXPECT_EQ(v1.Remaining(), 0);
    EXPECT_EQ(read[0]->NamePostScript().DefaultName(), QStringLiteral("F-Regular"));
    // The previous load left weight class 700. Version 1 stores none, so the default of 400 must
    // return.
    EXPECT_EQ(read[0]->WeightClass(), 400);

    QByteArray claimed = v4;
    // Byte 4 follows the four-byte version and belongs to the instance count. The stream now
    // claims far more instances than the one it holds, and loading must end in a read error when
    // the data runs out.
    claimed[4] = char(0x7f);
    TBytesStream bad(claimed);
    EXPECT_EQ(MessageOf([&] { read.LoadFromProjectStream(bad); }),
              QStringLiteral("EReadError: Stream read error"));
}

TEST(VarInstancesTest, SelectionAndCombinedProperties) {
    TVariationAxes axes;
    AddAxis(axes, "wght", 100, 400, 900);
    TVarInstances instances(&axes);
    AddAt(instances, {400}, "Regular")->SetSelected(true);
    EXPECT_EQ(instances.SingleSelected(), instances[0]);
    TVarInstance* bold = AddAt(instances, {700}, "Bold");
    bold->SetSelected(true);
    bold->SetFamilyClass(0x0102);
    instances[0]->SetFamilyClass(0x0102);
    // With two instances selected there is no single selection, and the result is null instead of
    // the first one.
    EXPECT_EQ(instances.SingleSelected(), nullptr);

    TCombinedInstanceProperties properties;
    // Both instances are selected. Weights 400 and 700 and the two style names differ and give
    // cpMultiple, while the untouched weight class is 400 in both and gives cpSame. Family class
    // 0x0102 is compared as class 1 in the high byte and subclass 2 in the low byte.
    instances.CalcCombinedProperties(properties);
    ASSERT_EQ(properties.fAxesLocation.size(), 1u);
    EXPECT_EQ(properties.fAxesLocation[0].fCombined, cpMultiple);
    EXPECT_EQ(properties.fName.fCombined, cpMultiple);
    EXPECT_EQ(properties.fWeightClass.fCombined, cpSame);
    EXPECT_TRUE(properties.fFamilyClass.Equals(1, 2));
}
