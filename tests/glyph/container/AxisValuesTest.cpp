/*
 * Builds small variable fonts in memory and checks how style names, axis values, named instances
 * and master names are derived from one another. Most tests follow one path: AddAxis and
 * AddInstance set up the input, a generator of the font runs, and the result is turned into text
 * lines that are compared as a whole. The tests cover both directions, from instance names to axis
 * values and from axis values back to instances. Axes come first in each test, because instances,
 * axis values and masters all hold positions on them.
 */
#include <gtest/gtest.h>

#include "glyph/GlyphTestSupport.h"
#include "variations/designspace/StyleAttributes.h"
#include "variations/designspace/VarInstances.h"
#include "variations/masters/FontMaster.h"

namespace qm {
namespace {

struct TAxisDef {
    const char* Tag;
    double Min, Def, Max;
};

// The limits are set after InitByTag so that the values given here are the ones that stand.
// aOrdering is the place of the axis in the style attributes and may differ from the order in
// which the axes are added.
TVariationAxis* AddAxis(TFontContainer& aFont, const TAxisDef& aDef, int32_t aOrdering) {
    TVariationAxis* axis = aFont.AddVariationAxis(-1, false);
    axis->InitByTag(TTag(aDef.Tag));
    axis->minValue = aDef.Min;
    axis->defaultValue = aDef.Def;
    axis->maxValue = aDef.Max;
    axis->axisOrdering = uint16_t(aOrdering);
    return axis;
}

// The values in aAt are matched to the axes by position, in the order the axes were added,
// whatever their ordering number is.
void AddInstance(TFontContainer& aFont, const char* aName, std::initializer_list<float> aAt) {
    TVarInstance* instance = aFont.VarInstances().AddInstance();
    instance->SetInclude(true);
    instance->StyleName().SetDefaultName(QString::fromLatin1(aName));
    for (float value : aAt)
        instance->Coordinates().Add(value);
}

// "tag value name format elided linked" per STAT value, in list order.
std::vector<std::string> Describe(TFontContainer& aFont) {
    std::vector<std::string> lines;
    for (const TStatAxisValue* value : aFont.StyleAttributes().StatAxisValues()) {
        // Only the first axis of a value is printed, which is enough here because each value in
        // these tests belongs to a single axis.
        QString line =
            QStringLiteral("%1 %2 %3 f%4%5")
                .arg(QString::fromLatin1(value->axisCombinations[0]->axis->AxisTag.ToByteArray()))
                .arg(value->axisCombinations[0]->value)
                .arg(value->ValueNames.DefaultName())
                .arg(value->format)
                .arg(value->Elidable() ? QStringLiteral(" elided") : QString());
        if (value->format == 3) line += QStringLiteral(" linked %1").arg(value->linkedValue);
        // Format 2 is a range. An upper limit that means no limit is printed as the word max
        // instead of its number.
        if (value->format == 2)
            line += QStringLiteral(" %1..%2")
                        .arg(value->rangeMinValue.AsDouble())
                        .arg(value->rangeMaxValue.IsMax()
                                 ? QStringLiteral("max")
                                 : QString::number(value->rangeMaxValue.AsDouble()));
        lines.push_back(line.toStdString());
    }
    // Sorted as text, so a test does not depend on the order in which values are generated. It
    // also means that "opsz 8" comes after "opsz 24" in the expected lists.
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST(AxisValues, FromInstanceNamesInEitherAxisOrder) {
    // With ital first in STAT order it fails at first (no group shares
    // words) and succeeds once the weight has claimed its words.
    for (const bool italFirst : {false, true}) {
        TFontContainer font;
        AddAxis(font, {"wght", 300, 400, 700}, italFirst ? 1 : 0);
        AddAxis(font, {"ital", 0, 0, 1}, italFirst ? 0 : 1);
        AddInstance(font, "Light", {300, 0});
        AddInstance(font, "Regular", {400, 0});
        AddInstance(font, "Bold", {700, 0});
        AddInstance(font, "Light Italic", {300, 1});
        AddInstance(font, "Italic", {400, 1});
        AddInstance(font, "Bold Italic", {700, 1});
        font.GenerateAxisValuesFromInstances();
        // Light, Regular and Bold share no word, so the upright position is named Roman, which
        // occurs in no instance name. The default position of each axis is elided and linked to
        // its counterpart: 0 to 1 for ital, 400 to 700 for wght.
        EXPECT_EQ(Describe(font), (std::vector<std::string>{
                                      "ital 0 Roman f3 elided linked 1",
                                      "ital 1 Italic f1",
                                      "wght 300 Light f1",
                                      "wght 400 Regular f3 elided linked 700",
                                      "wght 700 Bold f1",
                                  }))
            << italFirst;
    }
}

// Neighbouring ranges meet halfway between the instance positions: (8 + 12) / 2 = 10 and (12 + 24)
// / 2 = 18. The lowest range starts at 0, below the axis minimum of 8, and the highest has no
// upper limit.
TEST(AxisValues, OpticalSizeRanges) {
    TFontContainer font;
    AddAxis(font, {"opsz", 8, 12, 24}, 0);
    AddInstance(font, "Caption", {8});
    AddInstance(font, "Text", {12});
    AddInstance(font, "Display", {24});
    font.GenerateAxisValuesFromInstances();
    EXPECT_EQ(Describe(font),
              (std::vector<std::string>{"opsz 12 Text f2 10..18", "opsz 24 Display f2 18..max",
                                        "opsz 8 Caption f2 0..10"}));
}

// No instances are needed; the names come from the registered meaning of the tag. An axis from 100
// to 900 takes all nine weights, and only the default, 400, is elided and linked.
TEST(AxisValues, DefaultValuesOfARegisteredAxis) {
    TFontContainer font;
    AddAxis(font, {"wght", 100, 400, 900}, 0);
    font.GenerateDefaultAxisValues();
    EXPECT_EQ(Describe(font), (std::vector<std::string>{
                                  "wght 100 Thin f1",
                                  "wght 200 ExtraLight f1",
                                  "wght 300 Light f1",
                                  "wght 400 Regular f3 elided linked 700",
                                  "wght 500 Medium f1",
                                  "wght 600 SemiBold f1",
                                  "wght 700 Bold f1",
                                  "wght 800 ExtraBold f1",
                                  "wght 900 Black f1",
                              }));
}

TEST(AxisValues, AddingChecksTheAxisRange) {
    TFontContainer font;
    TVariationAxis* wght = AddAxis(font, {"wght", 300, 400, 600}, 0);
    // 700 lies above the maximum of 600, so nothing is added and the caller gets null.
    EXPECT_EQ(font.AddAxisValue(wght, 700, QStringLiteral("Bold"), false), nullptr);
    TStatAxisValue* value =
        font.AddAxisValueLinked(wght, 400, 700, QStringLiteral("Regular"), true);
    ASSERT_NE(value, nullptr);
    // Here the value itself, 400, is in range and only its link to 700 is not. The value is kept
    // without the link, which makes it format 1 instead of 3.
    EXPECT_EQ(value->format, 1);
    wght->axisUsed = false;  // a global axis takes any value
    EXPECT_NE(font.AddAxisValue(wght, 700, QStringLiteral("Bold"), false), nullptr);
}

TEST(AxisValues, InstancesFromEveryCombination) {
    TFontContainer font;
    TVariationAxis* wght = AddAxis(font, {"wght", 300, 400, 700}, 0);
    TVariationAxis* wdth = AddAxis(font, {"wdth", 75, 100, 100}, 1);
    font.AddAxisValue(wght, 300, QStringLiteral("Light"), false);
    // The link to 700 does not name that position, so Bold is added as a value of its own. It does
    // not lead to a second instance at 700 either.
    font.AddAxisValueLinked(wght, 400, 700, QStringLiteral("Regular"), true);
    font.AddAxisValue(wght, 700, QStringLiteral("Bold"), false);
    font.AddAxisValue(wdth, 75, QStringLiteral("Condensed"), false);
    font.AddAxisValue(wdth, 100, QStringLiteral("Normal"), true);
    // A separate list that shares the font's axes, so the generated instances do not go into the
    // font's own list.
    TVarInstances instances(&font.VariationAxes());
    font.GenerateInstancesFromAxisValues(instances);
    std::vector<std::string> got;
    for (const TVarInstance* instance : instances)
        got.push_back(QStringLiteral("%1 %2 %3 %4 %5")
                          .arg(instance->Coordinates()[0])
                          .arg(instance->Coordinates()[1])
                          .arg(instance->StyleName().DefaultName())
                          .arg(instance->WeightClass())
                          .arg(instance->WidthClass())
                          .toStdString());
    // Three weights times two widths give six instances, with the first axis changing slowest.
    // Elided names are left out: 300 with Normal is just Light, and 400 with 75 is just Condensed.
    // Where both parts are elided, Regular remains. Width 75 is class 3 and 100 is class 5.
    EXPECT_EQ(got, (std::vector<std::string>{
                       "300 75 Light Condensed 300 3",
                       "300 100 Light 300 5",
                       "400 75 Condensed 400 3",
                       "400 100 Regular 400 5",
                       "700 75 Bold Condensed 700 3",
                       "700 100 Bold 700 5",
                   }));
    // With an elided-fallback name the all-elided instance takes it.
    font.StyleAttributes().ElidedFallbackNames.SetDefaultName(QStringLiteral("Book"));
    // The second run replaces the contents of the list. If it appended, position 3 would still
    // hold the old instance named Regular.
    font.GenerateInstancesFromAxisValues(instances);
    EXPECT_EQ(instances.Items(3)->StyleName().DefaultName(), QStringLiteral("Book"));
}

TEST(AxisValues, MasterNamesCompareInUserSpace) {
    TFontContainer font;
    TVariationAxis* wght = AddAxis(font, {"wght", 100, 400, 900}, 0);
    // Design values are a tenth of the user values.
    wght->AddMap(100, 10);
    // Together with the other two pairs this maps design to user values, and positions in between
    // are interpolated. Axis values are stated in user units and master positions in design units,
    // so they can be compared only after conversion.
    wght->AddMap(400, 40);
    wght->AddMap(900, 90);
    font.AddAxisValueLinked(wght, 400, 700, QStringLiteral("Regular"), true);
    font.AddAxisValue(wght, 700, QStringLiteral("Bold"), false);
    font.StyleAttributes().ElidedFallbackNames.SetDefaultName(QStringLiteral("Regular"));
    TVarCoordinates at;
    at.Add(40);
    font.FontMasters().DefaultMaster()->SetCoordinates(at);
    // The name is cleared here, and for the masters added below, so that the names checked at the
    // end come from ProcessFontMasters.
    font.FontMasters().DefaultMaster()->SetName(QString());
    // 70 becomes 700, which is Bold, and the second master there gets a number to keep the names
    // distinct. 55 lies between 40 and 90, so it becomes 400 + 15 / 50 * 500 = 550; no axis value
    // exists there, and the name falls back to tag and number. The default master at 40 is 400,
    // whose name is elided, and takes the fallback name Regular.
    for (const float design : {70.0f, 70.0f, 55.0f}) {
        TFontMaster* master = font.FontMasters().AddMaster();
        TVarCoordinates c;
        c.Add(design);
        master->SetCoordinates(c);
        master->SetName(QString());
    }
    font.ProcessFontMasters();
    std::vector<QString> names;
    for (const TFontMaster* master : font.FontMasters())
        names.push_back(master->Name());
    EXPECT_EQ(names,
              (std::vector<QString>{QStringLiteral("Regular"), QStringLiteral("Bold"),
                                    QStringLiteral("Bold (1)"), QStringLiteral("wght=550")}));
}

}  // namespace
}  // namespace qm
