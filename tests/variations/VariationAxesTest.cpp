/*
 * Checks the list of variation axes: conversion between user, design and normalized values, axis
 * ordering, lookups, locations and streams. A location has one entry for each used axis, so an
 * axis can have an ItemIndex in the list that differs from its LocationIndex in coordinates and
 * tuples. Tests that switch axisUsed off call RebuildIds before they rely on these indices, or
 * leave the renumbering to the operation under test. AddAxis takes minimum, default and maximum in
 * user values, with an optional map of user and design pairs.
 */
#include <gtest/gtest.h>

#include "fontdata/CombinedProperties.h"
#include "fontdata/NumericLists.h"
#include "rtl/Streams.h"
#include "variations/DSLocation.h"
#include "variations/VariationAxes.h"
#include "variations/VariationsTestSupport.h"

using namespace qm;
using namespace qm::test;

namespace {

// Copies the coordinates into a plain vector, which gtest can compare and print.
std::vector<float> Values(const TVarCoordinates& aCoordinates) {
    return {aCoordinates.begin(), aCoordinates.end()};
}

}  // namespace

TEST(VariationAxesTest, ZeroAxesGiveEmptyLocations) {
    TVariationAxes axes;
    // Both start out filled, so the checks show that the default functions shrink a location to
    // the number of used axes, here zero.
    TVarCoordinates coordinates = Coordinates({5, 6});
    TVarTuple tuple = Tuple({1});
    axes.DefaultCoordinates(coordinates);
    axes.DefaultTuple(tuple);
    EXPECT_TRUE(coordinates.IsEmpty());
    EXPECT_TRUE(tuple.IsEmpty());
    axes.SetTuple(tuple, coordinates);
    axes.SetCoordinates(coordinates, tuple, true);
    EXPECT_TRUE(coordinates.IsEmpty() && tuple.IsEmpty());
    EXPECT_EQ(axes.Used(), 0);
    EXPECT_EQ(axes.FirstUsed(), nullptr);
    EXPECT_TRUE(axes.IsDefault(coordinates));
    EXPECT_TRUE(axes.HasValidOrdering());
    EXPECT_FALSE(axes.HasAxisValueMaps());
    EXPECT_EQ(axes.DisplayName(coordinates), QString());
    EXPECT_EQ(axes.DisplayName(tuple), QString());
    const QByteArray bytes = Written([&](TStream& s) { axes.SaveToProjectStream(s); });
    // Two four-byte little-endian integers: the version 3 and an axis count of zero.
    EXPECT_EQ(bytes, QByteArray::fromHex("0300000000000000"));
}

TEST(VariationAxesTest, UnusedAxesHaveNoEntries) {
    TVariationAxes axes;
    AddAxis(axes, "wght", 100, 400, 900);
    TVariationAxis* slant = AddAxis(axes, "slnt", -10, 0, 0);
    AddAxis(axes, "wdth", 50, 100, 200, {{50, 60}, {100, 100}, {200, 200}});
    slant->axisUsed = false;
    // Renumbers the location entries after axisUsed has changed. The slant axis gets -1 and the
    // width axis moves up to entry 1, while its position in the list stays 2.
    axes.RebuildIds();
    EXPECT_EQ(axes.Used(), 2);
    EXPECT_EQ(slant->LocationIndex(), -1);
    EXPECT_EQ(axes[2]->LocationIndex(), 1);
    EXPECT_EQ(axes[2]->ItemIndex(), 2);
    // Valid IDs cover the two used axes, 0 and 1. ID 2 is refused although the list holds three
    // axes.
    EXPECT_TRUE(axes.ValidAxisId(1));
    EXPECT_FALSE(axes.ValidAxisId(2));

    TVarCoordinates coordinates;
    // The design minimum goes through the axis map, so width 50 becomes 60. The user minimum
    // further down stays 50.
    axes.SetDSMin(coordinates);
    EXPECT_EQ(Values(coordinates), (std::vector<float>{100, 60}));
    axes.SetUSMin(coordinates);
    EXPECT_EQ(Values(coordinates), (std::vector<float>{100, 50}));
    axes.SetDSMax(coordinates);
    EXPECT_EQ(Values(coordinates), (std::vector<float>{900, 200}));
    axes.DefaultCoordinates(coordinates);
    EXPECT_TRUE(axes.IsDefault(coordinates));
    EXPECT_EQ(axes.DisplayName(coordinates), QStringLiteral("wght 400 wdth 100"));

    TVarTuple tuple;
    // Weight 650 lies halfway between the default 400 and the maximum 900, giving 0.5. Width 80
    // lies halfway between the design minimum 60 and the default 100, giving -0.5.
    axes.SetTuple(tuple, Coordinates({650, 80}));
    EXPECT_EQ(tuple.Count(), 2);
    EXPECT_DOUBLE_EQ(tuple[0], 0.5);
    EXPECT_DOUBLE_EQ(tuple[1], -0.5);
    // Normalized values outside -1 to 1 are clamped here: -1.5 gives the minimum 100 and 2 gives
    // the maximum 200.
    axes.SetCoordinates(coordinates, Tuple({-1.5, 2}), false);
    EXPECT_EQ(Values(coordinates), (std::vector<float>{100, 200}));
    // The display name does not clamp. Weight is 400 - 1.5 * 300 = -50, and width is 100 + 0.333 *
    // 100 = 133.3.
    EXPECT_EQ(axes.DisplayName(Tuple({-1.5, 0.333})), QStringLiteral("wght -50 wdth 133.3"));

    TVarCoordinates user;
    // Design 80 is halfway from 60 to 100 in the width map, so it leads back to 75, halfway from
    // 50 to 100. Weight has no map and passes through unchanged.
    axes.DesignSpaceToUser(Coordinates({400, 80}), user);
    EXPECT_EQ(Values(user), (std::vector<float>{400, 75}));
}

TEST(VariationAxesTest, NeutralizeKeepsTuplesOutOfEmptySides) {
    TVariationAxes axes;
    AddAxis(axes, "wght", 400, 400, 900);
    AddAxis(axes, "wdth", 50, 100, 100);
    AddAxis(axes, "opsz", 8, 12, 72);
    TVarTuple tuple = Tuple({-0.5, 0.5, -0.5});
    // Weight has its default at the minimum, so a negative value has no range to move in and
    // becomes 0. Width has its default at the maximum and loses the positive value in the same
    // way. The third axis has room on both sides and keeps -0.5.
    axes.NeutralizeTuple(tuple);
    EXPECT_EQ(std::vector<double>(tuple.begin(), tuple.end()), (std::vector<double>{0, 0, -0.5}));
    tuple = Tuple({0.5, -0.5, 0.5});
    // With the signs reversed each value points to a side that has a range, so nothing changes.
    axes.NeutralizeTuple(tuple);
    EXPECT_EQ(std::vector<double>(tuple.begin(), tuple.end()),
              (std::vector<double>{0.5, -0.5, 0.5}));
}

TEST(VariationAxesTest, OrderingIsRepairedOnlyWhenBroken) {
    TVariationAxes axes;
    for (const char* tag : {"wght", "wdth", "opsz"})
        AddAxis(axes, tag, 0, 0, 1);
    EXPECT_EQ(axes[2]->axisOrdering, 2);
    // Orders 1, 0, 2 are still a permutation of the three positions. FixOrder must keep such an
    // arrangement.
    axes[0]->axisOrdering = 1;
    axes[1]->axisOrdering = 0;
    axes.FixOrder();
    EXPECT_EQ(axes[0]->axisOrdering, 1);
    EXPECT_EQ(axes.AxisByOrder(0), axes[1]);
    // The orders are now 0, 3, 2, where 3 is out of range. The repair numbers the axes by list
    // position and not by the old ranking, which would have put the third axis before the second.
    axes[1]->axisOrdering = 3;
    axes[0]->axisOrdering = 0;
    EXPECT_FALSE(axes.HasValidOrdering());
    axes.FixOrder();
    EXPECT_EQ(axes[1]->axisOrdering, 1);
    EXPECT_EQ(axes[2]->axisOrdering, 2);

    TVariationAxesRef refs{axes[2], axes[0], axes[1]};
    // The first and third axes now share order 0. The tie is decided by list position, not by the
    // sequence in refs, so the first axis leads although it was behind the third.
    axes[2]->axisOrdering = 0;
    refs.SortByOrder();
    EXPECT_EQ(refs, (TVariationAxesRef{axes[0], axes[2], axes[1]}));
}

TEST(VariationAxesTest, LookupsAndInsertion) {
    TVariationAxes axes;
    AddAxis(axes, "wght", 100, 400, 900)->SetInternalName(QStringLiteral("w"));
    AddAxis(axes, "wdth", 50, 100, 200);
    TVariationAxis* inserted = axes.AddVariationAxis(0);
    inserted->InitByTag(TTag("opsz"));
    // An axis inserted at the front of the list still goes to the end of the ordering, so the
    // orders 0 and 1 of the existing axes stay valid.
    EXPECT_EQ(inserted->axisOrdering, 2);
    EXPECT_EQ(inserted->ItemIndex(), 0);
    EXPECT_EQ(axes.IndexByTag(TTag("wdth")), 2);
    // A tag keeps four characters, so the extra letter is dropped and the width axis is found.
    // Case does matter, as the next lookup shows.
    EXPECT_EQ(axes.FindByTag(TTag("wdthx")), axes[2]);
    EXPECT_EQ(axes.FindByTag(TTag("WDTH")), nullptr);
    EXPECT_EQ(axes.IndexByName(QStringLiteral("Width")), 2);
    EXPECT_EQ(axes.FindByName(QStringLiteral("width")), nullptr);
    EXPECT_EQ(axes.IndexByInternalName(QStringLiteral("w")), 1);
    TVariationAxis* found = nullptr;
    // The weight axis is switched off, so the lookup among used axes must fail with a null result
    // even though the tag is still in the list.
    axes[1]->axisUsed = false;
    axes.RebuildIds();
    EXPECT_FALSE(axes.FindUsedByTag(TTag("wght"), found));
    EXPECT_EQ(found, nullptr);
    EXPECT_TRUE(axes.FindUsedByTag(TTag("wdth"), found));
    EXPECT_EQ(found, axes[2]);
    // The argument counts used axes: number 1 is the width axis at list index 2. Number 2 does not
    // exist and raises a list error, of which the first ten letters, the class name, are compared.
    EXPECT_EQ(axes.UsedAxis(1), axes[2]);
    EXPECT_EQ(MessageOf([&] { axes.UsedAxis(2); }).left(10), QStringLiteral("EListError"));
}

TEST(VariationAxesTest, LocationsOfMastersAndOtherLayers) {
    TVariationAxes axes;
    AddAxis(axes, "wght", 100, 400, 900);
    AddAxis(axes, "slnt", -10, 0, 0)->axisUsed = false;
    AddAxis(axes, "wdth", 50, 100, 200);
    axes.RebuildIds();
    TDSLocation location;
    // A leftover entry that SetLocation has to remove; the count of 2 further down would otherwise
    // be wrong.
    location.AddAxisValue(TTag("xxxx"), luUser, psNone, 1);
    const TVarCoordinates master = Coordinates({700, 75});
    // When master coordinates are given they decide the values and the tuple is ignored: weight is
    // 700, not the 850 that 0.9 would give. The unused slant axis gets no entry.
    axes.SetLocation(location, QStringLiteral("Bold"), &master, Tuple({0.9, 0.9}));
    EXPECT_EQ(location.Name(), QStringLiteral("Bold"));
    ASSERT_EQ(location.Count(), 2);
    EXPECT_EQ(location[0]->Tag, TTag("wght"));
    EXPECT_EQ(location[0]->Value, 700);
    EXPECT_EQ(location[1]->UnitType, luDesign);
    EXPECT_EQ(location[1]->Tag, TTag("wdth"));

    // Without master coordinates the values come from the tuple. 1.5 is clamped to the maximum
    // 900, and -0.5 gives 100 - 0.5 * 50 = 75.
    axes.SetLocation(location, QString(), nullptr, Tuple({1.5, -0.5}));
    EXPECT_EQ(location[0]->Value, 900);
    EXPECT_EQ(location[1]->Value, 75);
}

TEST(VariationAxesTest, ProjectStreamRoundTripsAndAppends) {
    TVariationAxes axes;
    AddAxis(axes, "wght", 100, 400, 900, {{100, 100}, {400, 300}, {900, 900}})->axisDiscrete = true;
    AddAxis(axes, "ital", 0, 0, 1)->axisUsed = false;
    const QByteArray bytes = Written([&](TStream& s) { axes.SaveToProjectStream(s); });

    TVariationAxes read;
    AddAxis(read, "opsz", 8, 12, 72);
    TBytesStream stream(bytes);
    // Loading appends to the axes already present, unlike the instance list, which is replaced.
    // The loaded weight axis therefore gets location entry 1 after the existing axis, and the
    // unused one gets -1.
    read.LoadFromProjectStream(stream);
    ASSERT_EQ(read.Count(), 3);
    EXPECT_EQ(read[2]->ItemIndex(), 2);
    EXPECT_EQ(read[2]->LocationIndex(), -1);
    EXPECT_EQ(read[1]->LocationIndex(), 1);
    // With the extra axis removed, the saved bytes must equal the original ones.
    read.Delete(0);
    EXPECT_EQ(Written([&](TStream& s) { read.SaveToProjectStream(s); }), bytes);

    QByteArray claimed = bytes;
    // Byte 4 is the low byte of the axis count. It turns 2 into 64, so loading runs past the end
    // of the data.
    claimed[4] = char(0x40);
    TBytesStream bad(claimed);
    EXPECT_EQ(MessageOf([&] { TVariationAxes().LoadFromProjectStream(bad); }),
              QStringLiteral("EReadError: Stream read error"));
}

TEST(VariationAxesTest, AssignCopiesAxesAndRenumbersTheSource) {
    TVariationAxes source;
    AddAxis(source, "wght", 100, 400, 900, {{100, 100}, {400, 300}, {900, 900}});
    AddAxis(source, "wdth", 50, 100, 200)->SetSelected(true);
    // RebuildIds is left out on purpose. Assign has to renumber the source itself, so that its
    // width axis has location entry 0 afterwards, the same as in the copy.
    source[0]->axisUsed = false;
    TVariationAxes copy;
    AddAxis(copy, "opsz", 8, 12, 72);
    copy.Assign(source);
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_EQ(source[1]->LocationIndex(), 0);
    EXPECT_EQ(copy[1]->LocationIndex(), 0);
    // The selection is not copied, although the source axis is selected.
    EXPECT_FALSE(copy[1]->Selected());
    EXPECT_EQ(copy[0]->MappingsString(), source[0]->MappingsString());
}

TEST(VariationAxesTest, SelectionAndCombinedProperties) {
    TVariationAxes axes;
    AddAxis(axes, "wght", 100, 400, 900);
    AddAxis(axes, "wdth", 50, 100, 200);
    AddAxis(axes, "opsz", 8, 12, 72);
    TIntegerList list;
    list.Add(0);
    list.Add(2);
    // With false the list sets the selection of the axes; with true the selection is written to
    // the list. Going both ways must return the same indices, 0 and 2.
    axes.SyncSelection(list, false);
    EXPECT_TRUE(axes[2]->Selected());
    EXPECT_FALSE(axes[1]->Selected());
    TIntegerList back;
    axes.SyncSelection(back, true);
    EXPECT_TRUE(back.Matches(list));

    TCombinedAxisProperties properties;
    axes.CalcCombinedProperties(properties);
    EXPECT_EQ(properties.fTag.fCombined, cpMultiple);
    EXPECT_EQ(properties.fAxisUse.fCombined, cpSame);
    EXPECT_TRUE(properties.fAxisUse.fValue);

    // Index 3 is past the last axis. It must raise a list error and not be skipped silently.
    list.Add(3);
    EXPECT_EQ(MessageOf([&] { axes.SyncSelection(list, false); }).left(10),
              QStringLiteral("EListError"));
}
