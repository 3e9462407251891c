/*
 * Checks how one variation axis converts between user, design and normalised coordinates, and how
 * its value maps are read, written, edited and cut down. User values pass through the maps to
 * design values, and these are scaled on each side of the default to -1 and 1. The avar tests run
 * that path both ways, with SegmentMap building the expected bytes and Maps listing the resulting
 * points. Later tests cover the text form, narrowing an axis, project records of two versions,
 * naming, and locations that hold values for several axes.
 */
#include <gtest/gtest.h>

#include "fontdata/ByteReader.h"
#include "fontdata/StreamPrimitives.h"
#include "fontdata/types/Numbers.h"
#include "fontdata/types/Tag.h"
#include "rtl/Format.h"
#include "rtl/Streams.h"
#include "variations/VariationsTestSupport.h"
#include "variations/designspace/DSLocation.h"
#include "variations/designspace/VariationAxis.h"

using namespace qm;
using namespace qm::test;

namespace {

TVariationAxis Axis(double aMin, double aDefault, double aMax,
                    std::initializer_list<std::pair<double, double>> aMaps = {}) {
    TVariationAxis axis;
    InitAxis(axis, "wght", aMin, aDefault, aMax, aMaps);
    return axis;
}

// One avar segment map from F2Dot14 pairs.
QByteArray SegmentMap(std::initializer_list<std::pair<double, double>> aPairs) {
    // Builds the pair count as a big-endian 16-bit number, followed by from and to of each pair.
    // Values are stored in steps of 1/16384, so one such as -0.7 is not kept exactly.
    return Written([&](TStream& s) {
        WriteUInt16BE(s, uint16_t(aPairs.size()));
        for (const auto& [from, to] : aPairs) {
            WriteF2Dot14BE(s, from);
            WriteF2Dot14BE(s, to);
        }
    });
}

// Returns plain pairs so that whole curves can be compared with ==. That comparison is exact, so
// it also requires loaded coordinates to be free of storage error.
std::vector<std::pair<double, double>> Maps(const TVariationAxis& aAxis) {
    std::vector<std::pair<double, double>> maps;
    for (const TAxisValueMap& map : aAxis.AxisValueMaps)
        maps.emplace_back(map.fromCoordinate, map.toCoordinate);
    return maps;
}

}  // namespace

TEST(AxisValueMapsTest, FromToInterpolatesAndExtrapolatesWithoutClamping) {
    TAxisValueMaps maps;
    maps.AddMap(100, 100);
    maps.AddMap(400, 300);
    maps.AddMap(900, 900);
    // Between points the value is interpolated: 100 + 150 * 200 / 300 = 200. Outside them the
    // nearest segment is continued: from 400 to 900 the slope is 600 / 500, so 1000 gives 900 +
    // 120 = 1020.
    EXPECT_DOUBLE_EQ(maps.FromTo(250), 200);
    EXPECT_DOUBLE_EQ(maps.FromTo(1000), 1020);
    EXPECT_DOUBLE_EQ(maps.FromTo(0), 100 - 200.0 / 3.0);
    EXPECT_DOUBLE_EQ(maps.ToFrom(200), 250);
    EXPECT_DOUBLE_EQ(maps.ToFrom(300), 400);

    TAxisValueMaps single;
    single.AddMap(100, 500);
    // One point defines no slope, so the value passes through unchanged, just as with no points at
    // all.
    EXPECT_DOUBLE_EQ(single.FromTo(250), 250);
    EXPECT_DOUBLE_EQ(TAxisValueMaps().ToFrom(-3), -3);
}

TEST(AxisValueMapsTest, EqualUserValuesTakeTheFirstDesignValue) {
    TAxisValueMaps maps;
    maps.AddMap(100, 100);
    maps.AddMap(400, 350);
    maps.AddMap(400, 450);
    maps.AddMap(900, 900);
    EXPECT_DOUBLE_EQ(maps.FromTo(400), 350);
    // Above the jump the second point at 400 counts, so the segment starts at 450 and the result
    // is 540.
    EXPECT_DOUBLE_EQ(maps.FromTo(500), 450 + 450 * 100.0 / 500.0);
}

TEST(AxisValueMapsTest, OptimizeSortsDropsRepeatsAndClearsLinearMaps) {
    TAxisValueMaps maps;
    maps.AddMap(900, 900);
    maps.AddMap(100, 120);
    maps.AddMap(100, 120.00001);
    maps.AddMap(400, 400);
    maps.Optimize();
    // The points at 100 differ by only 0.00001 in design value, so one of them is dropped. The
    // curve remains because 100 maps to 120.
    ASSERT_EQ(maps.Count(), 3);
    EXPECT_EQ(maps[0].fromCoordinate, 100);
    EXPECT_EQ(maps[2].fromCoordinate, 900);

    TAxisValueMaps linear;
    // Both points map to themselves within the tolerance, so the maps say nothing and are removed.
    linear.AddMap(400, 400.00005);
    linear.AddMap(100, 100);
    linear.Optimize();
    EXPECT_TRUE(linear.IsEmpty());
}

TEST(VariationAxisTest, ConversionEdgeCases) {
    const TVariationAxis axis = Axis(100, 400, 900);
    EXPECT_EQ(axis.UserToNormalized(400), 0);
    EXPECT_DOUBLE_EQ(axis.UserToNormalized(900), 1);
    EXPECT_DOUBLE_EQ(axis.UserToNormalized(250), -0.5);
    EXPECT_DOUBLE_EQ(axis.UserToNormalized(1000), 1.2);
    // The flag permits extrapolation. Without it 1.2 is limited to 1 and gives 900; with it the
    // upper side is continued to 400 + 1.2 * 500 = 1000.
    EXPECT_DOUBLE_EQ(axis.NormalizedToDesignSpace(false, 1.2), 900);
    EXPECT_DOUBLE_EQ(axis.NormalizedToDesignSpace(true, 1.2), 1000);

    const TVariationAxis oneSided = Axis(400, 400, 900);
    // There is no range below the default, so the distance is measured with the upper side's
    // length of 500 and placed beyond -1: -1 - 100 / 500 = -1.2. The default itself still gives 0,
    // which leaves a jump between the two.
    EXPECT_DOUBLE_EQ(oneSided.UserToNormalized(300), -1.2);
    EXPECT_DOUBLE_EQ(oneSided.NormalizedToDesignSpace(true, -1.2), 300);

    const TVariationAxis upperMissing = Axis(100, 900, 900);
    EXPECT_DOUBLE_EQ(upperMissing.UserToNormalized(1000), 1 + 100.0 / 800.0);
    EXPECT_DOUBLE_EQ(upperMissing.NormalizedToDesignSpace(true, 1.125), 1000);

    const TVariationAxis point = Axis(400, 400, 400);
    // With no range on either side there is no length to divide by, so every input gives 0.
    for (double v : {0.0, 400.0, 1000.0})
        EXPECT_EQ(point.UserToNormalized(v), 0);
}

TEST(VariationAxisTest, NormalisationRoundTripsOnBothSides) {
    for (const TVariationAxis& axis :
         {Axis(100, 400, 900), Axis(400, 400, 900), Axis(100, 900, 900),
          Axis(100, 400, 900, {{100, 50}, {400, 300}, {900, 1000}})}) {
        for (double n : {-1.7, -1.0, -0.3, 0.0, 0.25, 1.0, 1.4}) {
            // Inside a side without range every value is the default: the jump.
            const bool lowerEmpty = SameValueE4(axis.minValue, axis.defaultValue);
            const bool upperEmpty = SameValueE4(axis.maxValue, axis.defaultValue);
            // On the 400 to 900 axis, -0.3 gives design value 400, which converts back to 0, so no
            // round trip exists there. Values beyond -1 or 1, such as -1.7, do come back and are
            // still checked.
            if ((n < 0 && n >= -1 && lowerEmpty) || (n > 0 && n <= 1 && upperEmpty)) continue;
            const double design = axis.NormalizedToDesignSpace(true, n);
            EXPECT_NEAR(axis.DesignSpaceToNormalized(design), n, 1e-12) << n;
        }
    }
}

TEST(VariationAxisTest, UserAndDesignGoThroughTheMaps) {
    const TVariationAxis axis = Axis(100, 400, 900, {{100, 100}, {400, 300}, {900, 900}});
    EXPECT_DOUBLE_EQ(axis.DesignSpaceMin(), 100);
    EXPECT_DOUBLE_EQ(axis.DesignSpaceDef(), 300);
    // User 250 maps to design 200, and (200 - 300) / (300 - 100) = -0.5. The scaling uses design
    // limits, not user limits.
    EXPECT_DOUBLE_EQ(axis.UserToNormalized(250), -0.5);
    EXPECT_DOUBLE_EQ(axis.NormalizedToUser(0.5), 650);
    // The result is limited to the axis maximum, even for a coordinate of 3.
    EXPECT_DOUBLE_EQ(axis.NormalizedToUser(3), 900);
    // The linear form ignores the maps. It agrees with the mapped result here because the only
    // bend in this curve is at the default.
    EXPECT_DOUBLE_EQ(axis.NormalizedToUserLinear(0.5), 650);
    EXPECT_DOUBLE_EQ(axis.NormalizedToUserLinear(-0.5), 250);
}

TEST(VariationAxisTest, RoundUserValueKeepsTheDecimalsTheAxisResolves) {
    // The number of decimals follows from the range divided by 16384. For 1000 a step is about
    // 0.061, which needs two decimals; for 1 it is about 0.00006, which needs five; for 40000 it
    // is about 2.4, which needs none.
    EXPECT_DOUBLE_EQ(Axis(0, 0, 1000).RoundUserValue(333.3333), 333.33);
    EXPECT_DOUBLE_EQ(Axis(0, 0, 1).RoundUserValue(0.123456789), 0.12346);
    EXPECT_DOUBLE_EQ(Axis(0, 0, 1000).RoundUserValue(333.0000001), 333);
    // A range of one point resolves nothing: six decimals.
    EXPECT_DOUBLE_EQ(Axis(5, 5, 5).RoundUserValue(0.123456789), 0.123457);
    // Half to even.
    EXPECT_DOUBLE_EQ(Axis(0, 0, 40000).RoundUserValue(2.5), 2);
}

TEST(VariationAxisTest, AxisValuesNudgeByOneF2Dot14Step) {
    const TVariationAxis axis = Axis(100, 400, 900);
    TAxisValue value;
    value.Value = 650;
    value.UnitType = luUser;
    EXPECT_DOUBLE_EQ(axis.AxisValueToDesignSpace(value), 650);
    value.PositionSpecifier = psPlus;
    // One step of 1/16384 is added in normalised space, so on the upper side it is worth 500 /
    // 16384 design units.
    EXPECT_DOUBLE_EQ(axis.AxisValueToDesignSpace(value), 650 + 500.0 / 16384.0);
    value.PositionSpecifier = psMinus;
    value.UnitType = luNormalized;
    value.Value = -1;
    // The step down from -1 leaves the axis range and is not clamped. On the lower side it is
    // worth 300 / 16384.
    EXPECT_DOUBLE_EQ(axis.AxisValueToDesignSpace(value), 100 - 300.0 / 16384.0);
}

TEST(VariationAxisTest, DefaultMapAndRangeQueries) {
    TVariationAxis axis = Axis(100, 400, 900, {{100, 100}, {400, 400.00005}});
    // Two points are not enough here. Only with the third, at the axis maximum, is the point at
    // 400 reported as the default's, with index 1.
    EXPECT_EQ(axis.DefaultMapIndex(), -1);
    EXPECT_FALSE(axis.HasAxisValueMaps());
    axis.AddMap(900, 900);
    EXPECT_EQ(axis.DefaultMapIndex(), 1);
    EXPECT_TRUE(axis.HasAxisValueMaps());
    // No point lies at 500, so the maps no longer count as usable although all three are still
    // there.
    axis.defaultValue = 500;
    EXPECT_FALSE(axis.HasAxisValueMaps());

    EXPECT_TRUE(axis.InRange(100));
    EXPECT_FALSE(axis.InRange(901));
    axis.axisUsed = false;
    // An unused axis accepts every value, including one above its maximum.
    EXPECT_TRUE(axis.InRange(901));
}

TEST(VariationAxisTest, InitByTagNamesRegisteredAndUnknownAxes) {
    TVariationAxis weight;
    // A tag has four characters: longer text is cut, and shorter text is padded with spaces, as in
    // the name of the unknown axis below.
    weight.InitByTag(TTag("wghtx"));
    EXPECT_EQ(weight.AxisTag, TTag("wght"));
    EXPECT_EQ(weight.Names.DefaultName(), QStringLiteral("Weight"));
    TVariationAxis custom;
    custom.InitByTag(TTag("AB"));
    EXPECT_EQ(custom.Names.DefaultName(), QStringLiteral("AB  "));
}

// --- avar segment maps ----------------------------------------------------------------

TEST(AvarSegmentMapTest, ReadingKeepsOnlyFramedCurves) {
    TVariationAxis axis = Axis(100, 400, 900);
    const QByteArray identityBytes(SegmentMap({{-1, -1}, {0, 0}, {1, 1}}));
    TByteReader identity(identityBytes);
    axis.LoadValueMapsFromBytes(identity);
    // Pairs that all map to themselves leave the axis without maps.
    EXPECT_TRUE(axis.AxisValueMaps.IsEmpty());

    const QByteArray curveBytes(SegmentMap({{-1, -1}, {-0.5, -0.7}, {0, 0}, {1, 1}}));
    TByteReader curve(curveBytes);
    axis.LoadValueMapsFromBytes(curve);
    const std::vector<std::pair<double, double>> expected{
        {100, 100}, {250, 190}, {400, 400}, {900, 900}};
    // Coordinates are scaled with the axis limits on each side: -0.5 becomes 400 - 150 = 250, and
    // -0.7 becomes 400 - 210 = 190.
    EXPECT_EQ(Maps(axis), expected);
    EXPECT_EQ(curve.Left(), 0);

    const QByteArray noDefaultBytes(SegmentMap({{-1, -1}, {-0.5, -0.7}, {0.5, 0.2}, {1, 1}}));
    TByteReader noDefault(noDefaultBytes);
    axis.LoadValueMapsFromBytes(noDefault);
    // Without a pair for 0 the curve is rejected as a whole. The maps loaded before it are gone as
    // well.
    EXPECT_TRUE(axis.AxisValueMaps.IsEmpty());
}

TEST(AvarSegmentMapTest, ReadingDropsPairsThatBreakTheOrder) {
    TVariationAxis axis = Axis(100, 400, 900);
    const QByteArray bytes(SegmentMap(
        {{-1, -1}, {-0.5, -0.5}, {-0.6, -0.4}, {-0.25, -0.4}, {0, 0}, {0.5, 0.5}, {1, 1}}));
    TByteReader reader(bytes);
    axis.LoadValueMapsFromBytes(reader);
    // (-0.6, -0.4) goes back; (-0.25, -0.4) repeats the output of the pair read
    // before it and is nudged apart.
    ASSERT_EQ(axis.AxisValueMaps.Count(), 6);
    // -0.25 becomes 400 - 75 = 325. Its output -0.4 becomes 280, the same as for -0.5 dropped
    // pair's output, and is raised by 0.0002 so that outputs keep rising.
    EXPECT_DOUBLE_EQ(axis.AxisValueMaps[2].fromCoordinate, 325);
    EXPECT_DOUBLE_EQ(axis.AxisValueMaps[2].toCoordinate, 280.0002);
}

TEST(AvarSegmentMapTest, ACountBeyondTheBytesLeftIsRefused) {
    TVariationAxis axis = Axis(100, 400, 900, {{100, 100}, {400, 300}, {900, 900}});
    // The count claims 256 pairs, but only the four bytes of one pair follow.
    const QByteArray bytes = QByteArray::fromHex("0100c000c000");
    TByteReader reader(bytes);
    EXPECT_EQ(MessageOf([&] { axis.LoadValueMapsFromBytes(reader); }),
              QStringLiteral("EReadError: Stream read error"));
}

TEST(AvarSegmentMapTest, WritingAxesWithMapsAtTheirEnds) {
    // An axis without maps is written as a pair count of zero, not as an identity curve.
    EXPECT_EQ(Written([](TStream& s) { Axis(100, 400, 900).SaveValueMapsToStream(s); }),
              QByteArray::fromHex("0000"));
    const TVariationAxis axis =
        Axis(100, 400, 900, {{100, 100}, {250, 190}, {400, 400}, {900, 900}});
    EXPECT_EQ(Written([&](TStream& s) { axis.SaveValueMapsToStream(s); }),
              SegmentMap({{-1, -1}, {-0.5, -0.7}, {0, 0}, {1, 1}}));
}

TEST(AvarSegmentMapTest, MapsInsideTheRangeAreWrittenOnTheAxisScale) {
    // Maps that stop short of the axis ends: every point is measured against the
    // axis's own limits, none is lost.
    const TVariationAxis axis =
        Axis(100, 400, 900, {{300, 350}, {400, 400}, {500, 420}, {700, 700}});
    // Design range: FromTo(100) = 250 and FromTo(900) = 980, along the end segments.
    const double designMax = 700 + (700 - 420) * 200.0 / 200.0;
    EXPECT_DOUBLE_EQ(axis.DesignSpaceMax(), designMax);
    // The lower design side is 400 - 250 = 150 long and the upper one 980 - 400 = 580. User 300
    // lies a third of the way down, and its design value gives -50 / 150. The end pairs are added
    // because no map lies at 100 or 900.
    EXPECT_EQ(Written([&](TStream& s) { axis.SaveValueMapsToStream(s); }),
              SegmentMap({{-1, -1},
                          {-1.0 / 3.0, (350 - 400) / 150.0},
                          {0, 0},
                          {0.2, 20 / (designMax - 400)},
                          {0.6, 300 / (designMax - 400)},
                          {1, 1}}));
}

TEST(AvarSegmentMapTest, WritingSkipsPointsOutsideTheSidesAndOutOfOrder) {
    // 50 lies below the axis, 450 repeats the default's output side wrongly.
    const TVariationAxis axis =
        Axis(100, 400, 900, {{50, 20}, {100, 100}, {400, 400}, {450, 380}, {600, 700}, {900, 900}});
    TBytesStream stream(Written([&](TStream& s) { axis.SaveValueMapsToStream(s); }));
    // The design value 380 lies below the default's 400 although 450 is on the upper side, so that
    // point is left out. Point 600 gives 200 / 500 = 0.4 and 300 / 500 = 0.6.
    EXPECT_EQ(stream.Bytes(), SegmentMap({{-1, -1}, {0, 0}, {0.4, 0.6}, {1, 1}}));
}

TEST(AvarSegmentMapTest, WrittenMapsReadBackAsTheyWere) {
    const TVariationAxis axis =
        Axis(200, 400, 800, {{200, 200}, {300, 310}, {400, 400}, {550, 470}, {800, 800}});
    const QByteArray bytes = Written([&](TStream& s) { axis.SaveValueMapsToStream(s); });
    TByteReader reader(bytes);
    TVariationAxis read = Axis(200, 400, 800);
    read.LoadValueMapsFromBytes(reader);
    // Design 310 is -0.45 on the lower side, which is no multiple of 1/16384. The exact comparison
    // holds only because reading rounds the stored value back to 310.
    EXPECT_EQ(Maps(read), Maps(axis));
}

// --- Mappings text ------------------------------------------------------------------

TEST(VariationAxisTest, MappingsTextReadsWhatItWrites) {
    // The format settings are shared, so they are saved here and put back below. Otherwise the
    // comma would remain in force for whatever runs next.
    TFormatSettings saved = FormatSettings();
    FormatSettings().DecimalSeparator = u',';
    TVariationAxis axis = Axis(100, 400, 900, {{100, 100.5}, {400, 333.123456}, {900, 900}});
    const QString text = axis.MappingsString();
    EXPECT_EQ(text, QStringLiteral("100 100,5 | 400 333,12346 | 900 900"));
    TVariationAxis other = Axis(100, 400, 900);
    // Writing and reading use the same decimal separator, so the text with commas must be
    // understood again. It already has five decimals, so a second pass changes nothing.
    other.SetMappingsString(text);
    EXPECT_EQ(other.MappingsString(), text);
    FormatSettings() = saved;

    other.SetMappingsString(QStringLiteral(" 1 2 |  3   4 "));
    EXPECT_EQ(other.MappingsString(), QStringLiteral("1 2 | 3 4"));
    for (const char* bad : {"1 2 | x 4", "1 2 |", "12"}) {
        // Text that cannot be read completely changes nothing: a word in place of a number, an
        // empty last pair and a lone number each leave the earlier maps. Empty text, in contrast,
        // clears them.
        other.SetMappingsString(QString::fromLatin1(bad));
        EXPECT_EQ(other.MappingsString(), QStringLiteral("1 2 | 3 4")) << bad;
    }
    other.SetMappingsString(QString());
    EXPECT_TRUE(other.AxisValueMaps.IsEmpty());
}

// --- SubSet ---------------------------------------------------------------------------

TEST(VariationAxisTest, SubSetKeepsTheMapsInsideTheNewRange) {
    TVariationAxis axis = Axis(100, 400, 900, {{100, 100}, {200, 150}, {400, 400}, {900, 900}});
    // A range without extent is refused, and the maps stay as they were.
    EXPECT_FALSE(axis.SubSet(400, 400, 400));
    EXPECT_EQ(axis.AxisValueMaps.Count(), 4);
    EXPECT_TRUE(axis.SubSet(300, 400, 700));
    // The new lower end gets an interpolated point, 150 + 100 * 250 / 200 = 275, and the points at
    // 100 and 200 are dropped.
    const std::vector<std::pair<double, double>> expected{{300, 275}, {400, 400}, {700, 700}};
    EXPECT_EQ(Maps(axis), expected);

    TVariationAxis between = Axis(100, 400, 900, {{100, 100}, {200, 150}, {500, 400}, {900, 900}});
    EXPECT_TRUE(between.SubSet(150, 300, 800));
    // No old point lies at the new default of 300, so one is inserted on the segment from 200 to
    // 500. The new ends are interpolated in the same way, for example 400 + 300 * 500 / 400 = 775.
    const std::vector<std::pair<double, double>> inserted{
        {150, 125}, {200, 150}, {300, 150 + 250.0 / 3.0}, {500, 400}, {800, 775}};
    EXPECT_EQ(Maps(between), inserted);
}

TEST(VariationAxisTest, SubSetEndingAtItsDefaultKeepsTheCurve) {
    // No old point lies at or above the new default: the default still gets its
    // point, so design coordinates keep their meaning.
    TVariationAxis axis = Axis(100, 400, 900, {{100, 100}, {200, 150}, {400, 400}, {900, 900}});
    EXPECT_TRUE(axis.SubSet(100, 300, 300));
    const std::vector<std::pair<double, double>> expected{{100, 100}, {200, 150}, {300, 275}};
    EXPECT_EQ(Maps(axis), expected);
    // The old curve gives the same result: 150 + 50 * 250 / 200 = 212.5.
    EXPECT_DOUBLE_EQ(axis.UserToDesignSpace(250), 212.5);
}

// --- Project record --------------------------------------------------------------------

TEST(VariationAxisTest, ProjectRecordsOfOlderVersions) {
    TVariationAxis axis = Axis(100, 400, 900, {{100, 100}, {400, 300}, {900, 900}});
    axis.axisDiscrete = true;
    axis.axisHidden = true;
    axis.axisOrdering = 3;
    axis.Names.ForceName(1031, QStringLiteral("Gewicht"));
    const QByteArray v3 = Written([&](TStream& s) { axis.SaveToProjectStream(s); });

    TBytesStream stream(v3);
    TVariationAxis read;
    // The caller passes the version, since the axis record does not contain it.
    read.LoadFromProjectStream(stream, 3);
    EXPECT_EQ(stream.Remaining(), 0);
    EXPECT_EQ(Written([&](TStream& s) { read.SaveToProjectStream(s); }), v3);

    // Version 2 has no discrete flag: the map count follows the hidden flag.
    QByteArray v2 = v3;
    // Counted from the end, the record has three maps of 16 bytes, two doubles each, then the
    // four-byte map count and, before that, the one-byte discrete flag.
    const qsizetype discrete = v3.size() - 4 - 3 * 16 - 1;
    v2.remove(discrete, 1);
    TBytesStream older(v2);
    TVariationAxis read2;
    read2.LoadFromProjectStream(older, 2);
    // The flag was set in the source axis, so false here shows that version 2 loading does not
    // look for it.
    EXPECT_FALSE(read2.axisDiscrete);
    EXPECT_TRUE(read2.axisHidden);
    EXPECT_EQ(Maps(read2), Maps(axis));
    EXPECT_EQ(older.Remaining(), 0);
}

TEST(VariationAxisTest, NamingGoesThroughTheAxisNameID) {
    TVariationAxis axis = Axis(100, 400, 900);
    axis.axisNameID = 260;
    // The text is accepted only for the axis's own name ID; another ID returns false so that the
    // caller can try elsewhere.
    EXPECT_FALSE(axis.ProcessNaming(1031, 261, QStringLiteral("x")));
    EXPECT_TRUE(axis.ProcessNaming(1031, 260, QStringLiteral("Gewicht")));
    EXPECT_EQ(axis.Names.NameByLanguage(1031), QStringLiteral("Gewicht"));
}

// --- TDSLocation ---------------------------------------------------------------------------

TEST(DSLocationTest, StreamDropsThePositionSpecifier) {
    TDSLocation location;
    location.SetName(QStringLiteral("Bold"));
    location.AddAxisValue(TTag("wghtx"), luUser, psPlus, 700);
    location.AddAxisValue(TTag("wdth"), luNormalized, psMinus, -0.5);
    const QByteArray bytes = Written([&](TStream& s) { location.SaveToStream(s); });

    TDSLocation read;
    // Loading replaces the name but adds to the existing items, so this one remains and the count
    // below is 3.
    read.AddAxisValue(TTag("opsz"), luDesign, psNone, 12);
    TBytesStream stream(bytes);
    read.LoadFromStream(stream);
    EXPECT_EQ(read.Name(), QStringLiteral("Bold"));
    ASSERT_EQ(read.Count(), 3);
    const TAxisValue* weight = read.FindAxis(TTag("wght"));
    ASSERT_NE(weight, nullptr);
    EXPECT_EQ(weight->UnitType, luUser);
    // The unit and the value are stored but the specifier is not, so psPlus comes back as psNone.
    EXPECT_EQ(weight->PositionSpecifier, psNone);
    EXPECT_EQ(weight->Value, 700);
    EXPECT_EQ(read.FindAxis(TTag("wdth"))->UnitType, luNormalized);
    EXPECT_EQ(read.FindAxis(TTag("ital")), nullptr);

    QByteArray claimed = bytes;
    // The name takes a four-byte length and eight bytes for its four UTF-16 characters. The next
    // byte is the low byte of the item count, which now claims 127 items.
    claimed[4 + 8] = char(0x7f);
    TBytesStream bad(claimed);
    EXPECT_EQ(MessageOf([&] { TDSLocation().LoadFromStream(bad); }),
              QStringLiteral("EReadError: Stream read error"));
}
