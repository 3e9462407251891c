/*
 * Checks the style attribute values attached to variation axes, and the variable-font definitions
 * with their subsets. The fixture supplies three axes and a TStyleAttributes working on them, and
 * each test adds values through Value before it queries, narrows, names or stores them. Stored
 * forms are checked by loading the bytes and saving again, because equal bytes cover every stored
 * field at once. The same bytes are then damaged in single places to pin down how loading fails.
 * Values point at the fixture's axis objects, so several checks compare axis pointers and not
 * tags.
 */
#include <gtest/gtest.h>

#include "fontdata/CombinedProperties.h"
#include "fontdata/StreamPrimitives.h"
#include "fontdata/tables/TableName.h"
#include "rtl/Streams.h"
#include "variations/VariationsTestSupport.h"
#include "variations/designspace/StyleAttributes.h"
#include "variations/designspace/VariableFonts.h"
#include "variations/designspace/VariationAxes.h"

using namespace qm;
using namespace qm::test;

namespace {

TFixedRec Fixed(double aValue) {
    TFixedRec fixed;
    fixed.SetDouble(aValue);
    return fixed;
}

// A range bound can be open instead of holding a number. Such a bound is a special state of
// TFixedRec, set by SetIsMin or SetIsMax and recognised again by IsMin after loading.
TFixedRec OpenMin() {
    TFixedRec fixed;
    fixed.SetIsMin();
    return fixed;
}

TFixedRec OpenMax() {
    TFixedRec fixed;
    fixed.SetIsMax();
    return fixed;
}

// The axes are wght, wdth and ital in that order, so index 0 of a coordinate list is wght and
// index 1 is wdth. The axis pointers refer to objects in fAxes and are not to be deleted here.
class StyleAttributesTest : public ::testing::Test {
protected:
    StyleAttributesTest() {
        fWeight = AddAxis(fAxes, "wght", 100, 400, 900);
        fWidth = AddAxis(fAxes, "wdth", 50, 100, 200);
        fItalic = AddAxis(fAxes, "ital", 0, 0, 1);
        // ital is switched off so that the tests also meet values on an unused axis. RebuildIds
        // has to come after the change, since it works from the flags as they are then.
        fItalic->axisUsed = false;
        fAxes.RebuildIds();
    }

    // Adds a value with one axis item to the fixture's list and returns it for further changes.
    // Ranges, linked values and flags are left for the caller to set, and a format 4 value gets
    // its other axes through more AddAxisValue calls.
    TStatAxisValue* Value(uint16_t aFormat, TVariationAxis* aAxis, double aValue,
                          const char* aName = "") {
        TStatAxisValue* value = fAttributes.StatAxisValues().AddStatAxisValue();
        value->format = aFormat;
        value->AddAxisValue(aAxis, aValue);
        value->ValueNames.SetDefaultName(QString::fromLatin1(aName));
        return value;
    }

    QStringList Names() const {
        QStringList names;
        for (const TStatAxisValue* value : fAttributes.StatAxisValues())
            names << value->ValueNames.DefaultName();
        return names;
    }

    TVariationAxes fAxes;
    TVariationAxis* fWeight = nullptr;
    TVariationAxis* fWidth = nullptr;
    TVariationAxis* fItalic = nullptr;
    // Declared after fAxes because it is given that object's address: members are destroyed in
    // reverse order, so the axes outlive the attributes that refer to them.
    TStyleAttributes fAttributes{&fAxes};
};

}  // namespace

TEST_F(StyleAttributesTest, RangesCoverTheirValues) {
    TStatAxisValue* all = Value(2, fWeight, 400);
    all->rangeMinValue = OpenMin();
    all->rangeMaxValue = OpenMax();
    for (double v : {-1e9, 0.0, 1e9})
        EXPECT_TRUE(all->InRange(v));
    all->rangeMinValue = Fixed(300);
    // Fixed bounds belong to the range: 300 is inside as the lower bound here and as the upper
    // bound below.
    EXPECT_TRUE(all->InRange(300));
    EXPECT_TRUE(all->InRange(5000));
    EXPECT_FALSE(all->InRange(299.9));
    all->rangeMinValue = OpenMin();
    all->rangeMaxValue = Fixed(300);
    EXPECT_TRUE(all->InRange(300));
    EXPECT_FALSE(all->InRange(300.1));
    all->rangeMinValue = Fixed(200);
    EXPECT_FALSE(all->InRange(199));

    TStatAxisValue* single = Value(1, fWeight, 400);
    // A single value matches within a small tolerance: a difference of 0.00000005 passes, 0.001
    // does not.
    EXPECT_TRUE(single->InRange(400.00000005));
    EXPECT_FALSE(single->InRange(400.001));
    // Only a value on exactly one axis can cover a number. Format 4 fails even with one axis item,
    // and format 1 fails once a second item has been added.
    single->format = 4;
    EXPECT_FALSE(single->InRange(400));
    single->AddAxisValue(fWidth, 100);
    single->format = 1;
    EXPECT_FALSE(single->InRange(400));
}

TEST_F(StyleAttributesTest, SubSetNarrowsAndDropsValues) {
    Value(1, fWeight, 400, "Regular");
    Value(1, fWeight, 700, "Bold");
    TStatAxisValue* range = Value(2, fWeight, 400, "Range");
    range->rangeMinValue = Fixed(100);
    range->rangeMaxValue = Fixed(900);
    TStatAxisValue* open = Value(2, fWeight, 400, "Open");
    open->rangeMinValue = OpenMin();
    open->rangeMaxValue = Fixed(150);
    TStatAxisValue* multiple = Value(4, fItalic, 1, "Multiple");
    multiple->AddAxisValue(fWidth, 100);
    TStatAxisValue* outside = Value(4, fWeight, 400, "Outside");
    outside->AddAxisValue(fWidth, 60);
    Value(1, fItalic, 1, "Italic");

    TVarCoordinates minimum;
    TVarCoordinates maximum;
    fAxes.SetUSMin(minimum);
    fAxes.SetUSMax(maximum);
    // The new limits are wght 200 to 600 and wdth 75 to 200. They are set after SetUSMin and
    // SetUSMax, which fill the lists with the full axis ranges.
    minimum.SetItems(0, 200);
    maximum.SetItems(0, 600);
    minimum.SetItems(1, 75);
    fAttributes.StatAxisValues().SubSet(minimum, maximum);
    // Bold at 700 is above the new maximum, Open ends at 150 below the new minimum, and Outside
    // needs wdth 60. Multiple and Italic stay because the unused ital axis does not exclude them.
    EXPECT_EQ(Names(), (QStringList{"Regular", "Range", "Multiple", "Italic"}));
    // The range 100 to 900 is cut down to the part inside the new limits.
    EXPECT_EQ(range->rangeMinValue.AsDouble(), 200);
    EXPECT_EQ(range->rangeMaxValue.AsDouble(), 600);
}

TEST_F(StyleAttributesTest, BestValueAndAxisDeletion) {
    Value(1, fWeight, 300, "Light");
    Value(1, fWeight, 500, "Medium");
    Value(1, fWidth, 400, "Width");
    TStatAxisValue* both = Value(4, fWeight, 400, "Both");
    both->AddAxisValue(fWidth, 100);
    // 400 is equally far from 300 and 500, and the earlier value wins. Width has the number 400
    // but on another axis, and Both has wght 400 but in a combination, so neither is considered.
    EXPECT_EQ(fAttributes.StatAxisValues().GetBestValue(fWeight, 400)->ValueNames.DefaultName(),
              QStringLiteral("Light"));
    EXPECT_EQ(fAttributes.StatAxisValues().GetBestValue(fWeight, 450)->ValueNames.DefaultName(),
              QStringLiteral("Medium"));
    EXPECT_EQ(fAttributes.StatAxisValues().GetBestValue(fItalic, 0), nullptr);

    // The order matters: the axis is marked first, the affected values are saved while they still
    // exist, and only then are they deleted. Only the attribute values go; the axis itself stays
    // in fAxes, so fWidth remains valid.
    fWidth->MarkForDeletion();
    const QByteArray undo =
        Written([&](TStream& s) { fAttributes.StatAxisValues().SaveToUndoStreamAxis(s); });
    fAttributes.StatAxisValues().DeleteVariationAxis(fWidth->ItemIndex());
    EXPECT_EQ(Names(), (QStringList{"Light", "Medium"}));
    TBytesStream stream(undo);
    fAttributes.StatAxisValues().LoadFromUndoStreamAxis(stream);
    EXPECT_EQ(stream.Remaining(), 0);
    EXPECT_EQ(Names(), (QStringList{"Light", "Medium", "Width", "Both"}));
    // The restored combination must point at the same axis object as before, not at a copy.
    EXPECT_EQ(fAttributes.StatAxisValues()[3]->axisCombinations[1]->axis, fWidth);
}

TEST_F(StyleAttributesTest, Texts) {
    TStatAxisValue* value = Value(2, fWeight, 400.125);
    value->rangeMinValue = Fixed(300.5);
    value->rangeMaxValue = OpenMax();
    EXPECT_EQ(value->FormatToString(), QStringLiteral("Range"));
    EXPECT_EQ(value->ValuesToString(), QStringLiteral("wght 400.125 [300.5 - INF]"));
    // The linked text is empty for a range value; it appears below once the format is 3.
    EXPECT_EQ(value->LinkedToString(), QString());
    // Bit 1 stands for the older sibling and bit 2 for elided, so 3 gives both texts joined by an
    // ampersand.
    value->SetFlags(3);
    EXPECT_EQ(value->FlagsToString(), QStringLiteral("Older sibling & Elided"));
    value->SetFlags(2);
    EXPECT_EQ(value->FlagsToString(), QStringLiteral("Elided"));
    EXPECT_EQ(value->Flags(), 2);
    value->SetFlags(0);
    EXPECT_EQ(value->FlagsToString(), QString());
    value->format = 3;
    value->linkedValue = 700.123456;
    // Numbers are shown with at most five decimals, so 700.123456 is rounded up in the last place.
    EXPECT_EQ(value->LinkedToString(), QStringLiteral("700.12346"));
    EXPECT_EQ(value->FormatToString(), QStringLiteral("Linked"));
    value->format = 5;
    EXPECT_EQ(value->FormatToString(), QStringLiteral("Unknown"));
}

TEST_F(StyleAttributesTest, NamingRegistersRegularAsFallback) {
    Value(1, fWeight, 700, "Bold");
    TNameList names;
    names.AddPlatform(3, 1);
    // No value is named Regular, so AddToName has to supply the fallback name itself. Its ID is at
    // least 256 because lower name IDs are reserved by OpenType.
    fAttributes.AddToName(names);
    EXPECT_EQ(fAttributes.ElidedFallbackNames.DefaultName(), QStringLiteral("Regular"));
    EXPECT_GE(fAttributes.ElidedFallbackNameID, 256);
    const int32_t bold = fAttributes.StatAxisValues()[0]->valueNameID;
    // The two IDs must differ, as ProcessNaming uses the ID alone to decide which name receives
    // the text.
    EXPECT_NE(bold, fAttributes.ElidedFallbackNameID);

    EXPECT_TRUE(fAttributes.ProcessNaming(1031, fAttributes.ElidedFallbackNameID,
                                          QStringLiteral("Normal")));
    EXPECT_EQ(fAttributes.ElidedFallbackNames.DefaultName(), QStringLiteral("Normal"));
    EXPECT_TRUE(fAttributes.ProcessNaming(1031, bold, QStringLiteral("Fett")));
    EXPECT_EQ(fAttributes.StatAxisValues()[0]->ValueNames.NameByLanguage(1031),
              QStringLiteral("Fett"));
    // An ID that belongs to neither the fallback nor a value is reported as not handled.
    EXPECT_FALSE(fAttributes.ProcessNaming(1031, 999, QStringLiteral("x")));
}

TEST_F(StyleAttributesTest, ProjectStreamRoundTripsAndChecksCounts) {
    TStatAxisValue* range = Value(2, fWidth, 100, "Normal");
    range->rangeMinValue = OpenMin();
    range->rangeMaxValue = Fixed(112.5);
    range->SetFlags(2);
    TStatAxisValue* multiple = Value(4, fWeight, 700, "Bold Italic");
    multiple->AddAxisValue(fItalic, 1);
    fAttributes.ElidedFallbackNames.SetDefaultName(QStringLiteral("Regular"));
    const QByteArray bytes = Written([&](TStream& s) { fAttributes.SaveToProjectStream(s); });

    TStyleAttributes read(&fAxes);
    // The value added in advance must be gone after loading: the count is 2, not 3.
    read.StatAxisValues().AddStatAxisValue();
    TBytesStream stream(bytes);
    read.LoadFromProjectStream(stream);
    EXPECT_EQ(stream.Remaining(), 0);
    ASSERT_EQ(read.StatAxisValues().Count(), 2);
    EXPECT_EQ(read.StatAxisValues()[1]->axisCombinations[1]->axis, fItalic);
    EXPECT_TRUE(read.StatAxisValues()[0]->rangeMinValue.IsMin());
    EXPECT_TRUE(read.StatAxisValues()[0]->Elidable());
    EXPECT_EQ(Written([&](TStream& s) { read.SaveToProjectStream(s); }), bytes);

    TStyleAttributes copy(&fAxes);
    copy.Assign(read);
    EXPECT_EQ(Written([&](TStream& s) { copy.SaveToProjectStream(s); }), bytes);

    QByteArray badAxis = bytes;
    // The item index of the first value's only axis item (wdth, 1) becomes 9.
    const qsizetype itemIndex = bytes.indexOf(QByteArray::fromHex("0100000001000000"));
    ASSERT_GT(itemIndex, 0);
    // The pattern is two little-endian 32-bit ones, and offset 4 is the low byte of the second.
    // Index 9 is outside the three axes. Only the exception name is compared, not the rest of the
    // message.
    badAxis[itemIndex + 4] = 9;
    TBytesStream badStream(badAxis);
    EXPECT_EQ(MessageOf([&] { read.LoadFromProjectStream(badStream); }).left(10),
              QStringLiteral("EListError"));

    QByteArray claimed = bytes;
    // The record now claims more entries than its bytes can supply, so loading must stop with a
    // read error.
    claimed[4] = char(0x7f);
    TBytesStream claimedStream(claimed);
    EXPECT_EQ(MessageOf([&] { read.LoadFromProjectStream(claimedStream); }),
              QStringLiteral("EReadError: Stream read error"));
}

TEST_F(StyleAttributesTest, CombinationsFindTheirAxesByTag) {
    TAxisCombinations items(&fAxes);
    items.AddAxisValue(fWeight, 600);
    items.AddAxisValue(fWidth, 100.75);
    EXPECT_EQ(items.FindByTag(TTag("wdth")), items[1]);
    // Forcing a value changes the item of an axis already present, as with wdth, and appends one
    // for a missing axis, as with ital. Hence three items and not four.
    items.ForceAxisValue(fWidth, 125);
    items.ForceAxisValue(fItalic, 1);
    EXPECT_EQ(items.Count(), 3);
    EXPECT_EQ(items[1]->value, 125);
    EXPECT_TRUE(items.IncludesAxis(fItalic));
}

TEST_F(StyleAttributesTest, CombinedPropertiesOfSelectedValues) {
    Value(1, fWeight, 300)->SetSelected(true);
    Value(1, fWeight, 700)->SetSelected(true);
    // This value is not selected. If it were counted, its format and axis would turn the first two
    // results from same to multiple.
    Value(3, fWidth, 700);
    TCombinedAxisValueProperties properties;
    fAttributes.StatAxisValues().CalcCombinedProperties(properties);
    EXPECT_EQ(properties.fFormat.fCombined, cpSame);
    EXPECT_EQ(properties.fAxisIndex.fCombined, cpSame);
    EXPECT_EQ(properties.fValueDefault.fCombined, cpMultiple);
}

// --- Variable-font definitions ---------------------------------------------------------

TEST(VariableFontsTest, StreamRoundTripsAndLaterVersionsAreLeftUnread) {
    TVFVariableFonts fonts;
    TVFVariableFont* font = fonts.AddNew<TVFVariableFont>();
    font->SetName(QStringLiteral("Narrow"));
    font->SetFileName(QStringLiteral("narrow.ttf"));
    TVFSubset* width = font->AddSubset();
    width->SetName(QStringLiteral("Width"));
    width->SetUserMinimum(50);
    width->SetUserMaximum(100);
    // Two subsets may share a name. The search returns the later one and is case-sensitive.
    TVFSubset* again = font->AddSubset();
    again->SetName(QStringLiteral("Width"));
    again->SetUserValue(75);
    EXPECT_EQ(font->FindSubset(QStringLiteral("Width")), again);
    EXPECT_EQ(font->FindSubset(QStringLiteral("width")), nullptr);
    // Includes records which settings were given explicitly: setting the maximum adds its flag,
    // while the user value was never set on this subset.
    EXPECT_TRUE(width->Includes().Contains(siUserMaximum));
    EXPECT_FALSE(width->Includes().Contains(siUserValue));

    const QByteArray bytes = Written([&](TStream& s) { fonts.SaveToStream(s); });
    TVFVariableFonts read;
    read.AddNew<TVFVariableFont>();
    TBytesStream stream(bytes);
    read.LoadFromStream(stream);
    EXPECT_EQ(stream.Remaining(), 0);
    ASSERT_EQ(read.Count(), 1);
    EXPECT_EQ(read[0]->FileName(), QStringLiteral("narrow.ttf"));
    EXPECT_EQ(read[0]->Items(0)->Includes(), width->Includes());
    EXPECT_EQ(Written([&](TStream& s) { read.SaveToStream(s); }), bytes);

    TVFVariableFonts copy;
    copy.Assign(read);
    EXPECT_EQ(Written([&](TStream& s) { copy.SaveToStream(s); }), bytes);

    QByteArray later = bytes;
    // The stream starts with a four-byte little-endian version. For version 2 only those four
    // bytes are consumed, and the font already in the list is kept.
    later[0] = 2;
    TBytesStream laterStream(later);
    read.LoadFromStream(laterStream);
    EXPECT_EQ(read.Count(), 1);
    EXPECT_EQ(laterStream.Position(), 4);

    QByteArray claimed = bytes;
    // The font count follows the version, so its low byte now claims 127 fonts.
    claimed[4] = char(0x7f);
    TBytesStream claimedStream(claimed);
    EXPECT_EQ(MessageOf([&] { read.LoadFromStream(claimedStream); }),
              QStringLiteral("EReadError: Stream read error"));
}
