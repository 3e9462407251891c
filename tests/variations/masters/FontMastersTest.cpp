// The master list: adding, forcing and deleting masters, the default master,
// the metrics of any layer, and the project and undo streams.
#include <gtest/gtest.h>

#include "fontdata/StreamPrimitives.h"
#include "rtl/Streams.h"
#include "variations/VariationsTestSupport.h"
#include "variations/designspace/DSLocation.h"
#include "variations/designspace/VariationAxes.h"
#include "variations/masters/FontMasters.h"
#include "variations/masters/VariationMetrics.h"
#include "variations/model/FontMetricsModel.h"

using namespace qm;
using namespace qm::test;

namespace {

// Two axes, wght 100..400..900 and wdth 50..100..200, and a default master
// with a few metrics set.
struct TwoAxes {
    // Declared before the masters, which are constructed with its address and are destroyed first.
    TVariationAxes axes;
    TFontMasters masters{&axes};

    TwoAxes() {
        AddAxis(axes, "wght", 100, 400, 900);
        AddAxis(axes, "wdth", 50, 100, 200);
        axes.RebuildIds();
        TFontMaster* master = masters.AddDefault();
        master->Metrics().SetTypoAscender(800);
        master->Metrics().SetxHeight(500);
        master->MetricsEx().SetItalicAngle(0);
    }

    // Adds a master at a normalised location and gives it its own ascender. The metrics are edited
    // directly, so InvalidateInstance follows to make later interpolation use the new value. The
    // other metrics are left as AddMaster made them.
    TFontMaster* Primary(std::initializer_list<double> aTuple, int32_t aAscender) {
        TVarTuple tuple = Tuple(aTuple);
        TFontMaster* master = masters.AddMaster(tuple);
        master->Metrics().SetTypoAscender(aAscender);
        masters.InvalidateInstance();
        return master;
    }
};

}  // namespace

TEST(FontMastersTest, ForceMasterTypesByAxisAndFindsEqualTuples) {
    TwoAxes f;
    // ForceMaster takes the tuple by reference and can change it, as the next test shows, so the
    // locations are named variables and not temporaries.
    TVarTuple onAxis = Tuple({0.5, 0});
    TVarTuple offAxis = Tuple({0.5, 0.5});
    TFontMaster* primary = f.masters.ForceMaster(onAxis, false);
    TFontMaster* intermediate = f.masters.ForceMaster(offAxis, false);
    // A location that leaves the default on one axis only makes a primary master; leaving it on
    // two axes makes an intermediate one.
    EXPECT_EQ(primary->LayerType(), ltPrimaryMaster);
    EXPECT_EQ(intermediate->LayerType(), ltIntermediateMaster);
    // Half an F2Dot14 step away from the existing master still counts as the same location, so the
    // master is found and the count stays at 3.
    TVarTuple again = Tuple({0.5 + 0.5 / 16384, 0.5});
    EXPECT_EQ(f.masters.ForceMaster(again, false), intermediate);
    EXPECT_EQ(intermediate->LayerType(), ltIntermediateMaster);
    EXPECT_EQ(f.masters.Count(), 3);
    // The name is built from the location: 400 + 0.5 * 500 = 650 on wght, and the default of 100
    // on wdth.
    EXPECT_EQ(primary->Name(), "wght 650 wdth 100");
}

TEST(FontMastersTest, ForceMasterNeutralizesTowardsAnAxisWithoutRange) {
    TVariationAxes axes;
    // Minimum and default are both 400, so a negative normalised value has nothing to refer to on
    // this axis.
    AddAxis(axes, "wght", 400, 400, 900);
    axes.RebuildIds();
    TFontMasters masters(&axes);
    TFontMaster* defaultMaster = masters.AddDefault();
    TVarTuple tuple = Tuple({-0.3});
    // With true the unusable -0.3 is set to 0 in the caller's tuple, and the search then ends at
    // the default master instead of adding a new one.
    EXPECT_EQ(masters.ForceMaster(tuple, true), defaultMaster);
    EXPECT_EQ(tuple[0], 0);
}

TEST(FontMastersTest, ForcePrimaryKeepsTheInterpolatedValues) {
    TwoAxes f;
    f.Primary({1, 0}, 1000);
    f.Primary({0, 1}, 900);
    TVarTuple corner = Tuple({1, 1});
    TFontMaster* master = f.masters.ForceMaster(corner, false);
    ASSERT_EQ(master->LayerType(), ltIntermediateMaster);
    // Interpolated when made: 800 + 200 + 100.
    EXPECT_EQ(master->Metrics().TypoAscender(), 1100);
    // Spoils the stored value on purpose. ForcePrimary has to compute the metrics again from the
    // other masters, so the 0 is discarded and 1100 comes back.
    master->Metrics().SetTypoAscender(0);
    f.masters.ForcePrimary(master);
    EXPECT_TRUE(master->IsPrimary());
    EXPECT_EQ(master->Metrics().TypoAscender(), 1100);
    // Primary changes the ascender only, so the added masters bring no x-height difference and the
    // default's 500 remains.
    EXPECT_EQ(master->Metrics().xHeight(), 500);
}

TEST(FontMastersTest, DeletingTheDefaultMakesTheFirstRemainingMasterTheDefault) {
    TwoAxes f;
    TVarTuple tuple = Tuple({0.5, 0.5});
    TFontMaster* intermediate = f.masters.ForceMaster(tuple, false);
    // Removes the default itself. The remaining master is an intermediate one, so it has to become
    // primary as well as default, and its index moves down to 0.
    f.masters.DeleteMaster(0);
    EXPECT_EQ(f.masters.DefaultMaster(), intermediate);
    EXPECT_TRUE(intermediate->IsPrimary());
    EXPECT_TRUE(intermediate->IsDefault());
    EXPECT_EQ(intermediate->ItemIndex(), 0);
}

TEST(FontMastersTest, TheOnlyDefaultMasterIsNotDeleted) {
    TwoAxes f;
    // The exception must come before anything is removed: the list still holds its master and
    // still names it as the default.
    EXPECT_THROW(f.masters.DeleteMaster(0), EListError);
    ASSERT_EQ(f.masters.Count(), 1);
    EXPECT_EQ(f.masters.DefaultMaster(), f.masters[0]);
}

TEST(FontMastersTest, MatchLocationUsesTheDesignDefaultForMissingAxes) {
    TVariationAxes axes;
    // The map moves the default: user 400 is design 350. This makes the two readings of a missing
    // axis distinguishable.
    AddAxis(axes, "wght", 100, 400, 900, {{100, 100}, {400, 350}, {900, 900}});
    AddAxis(axes, "wdth", 50, 100, 200);
    axes.RebuildIds();
    TFontMasters masters(&axes);
    masters.AddDefault();
    TFontMaster* at350 = masters.AddMaster(Tuple({0, 0}));
    TFontMaster* at400 = masters.AddMaster(Tuple({0, 0}));
    // Both masters were added at the same tuple, and only their design coordinates now tell them
    // apart on wght.
    at350->SetCoordinates(Coordinates({350, 150}));
    at400->SetCoordinates(Coordinates({400, 150}));
    TDSLocation location;
    // Only wdth is given. The missing wght counts as its design default of 350 and not as the user
    // default of 400, so at350 matches and at400 does not.
    location.AddAxisValue(TTag("wdth"), luDesign, psNone, 150);
    EXPECT_TRUE(at350->MatchLocation(location));
    EXPECT_FALSE(at400->MatchLocation(location));
    EXPECT_EQ(masters.FindByLocation(location, false), at350);
    EXPECT_EQ(masters.FindByLocation(location, true), nullptr);
}

TEST(FontMastersTest, ForceByLocationMakesANamedMasterAtTheLocation) {
    TwoAxes f;
    TDSLocation location;
    location.SetName(QStringLiteral("Bold"));
    // wdth is left out, so the new master takes its default of 100. No axis has a map here, so
    // design 900 is the maximum and normalises to 1.
    location.AddAxisValue(TTag("wght"), luDesign, psNone, 900);
    TFontMaster* master = f.masters.ForceByLocation(location, true);
    EXPECT_EQ(master->Name(), "Bold");
    EXPECT_EQ(master->Coordinates()[0], 900);
    EXPECT_EQ(master->Coordinates()[1], 100);
    EXPECT_DOUBLE_EQ(master->Tuple()[0], 1);
    // Only the default master exists when this one is made, so its metrics are interpolated
    // without any difference and stay at 800.
    EXPECT_EQ(master->Metrics().TypoAscender(), 800);
    // Asking again finds the master just made instead of adding a second one at the same place.
    EXPECT_EQ(f.masters.ForceByLocation(location, true), master);
}

TEST(FontMastersTest, ForceIntersectionsFillsTheGridWithPrimaryMasters) {
    TVariationAxes axes;
    AddAxis(axes, "wght", 100, 400, 900);
    axes.RebuildIds();
    TFontMasters masters(&axes);
    TFontMaster* master = masters.AddDefault();
    // Moves the default away from all three grid positions, so none of them is taken and each
    // needs a new master.
    master->SetCoordinates(Coordinates({600}));
    masters.ForceIntersections(Coordinates({100}), Coordinates({400}), Coordinates({900}));
    QList<float> values;
    for (const TFontMaster* m : masters) {
        values << m->Coordinates()[0];
        EXPECT_TRUE(m->IsPrimary());
        // The value was appended just before, so size() - 1 is the master's position in the list,
        // and the stored index has to agree with it.
        EXPECT_EQ(m->ItemIndex(), values.size() - 1);
    }
    // The existing master keeps its place at the front, and the grid follows in ascending order.
    EXPECT_EQ(values, (QList<float>{600, 100, 400, 900}));
}

TEST(FontMastersTest, MetricValuesByTagAndGasp) {
    TVariationMetricsInterpolated fresh(Tuple({}));
    // The two slope rises start at 1, since a vertical caret is written as rise 1 and run 0.
    EXPECT_EQ(fresh.CaretSlopeRise(), 1);
    EXPECT_EQ(fresh.VertCaretSlopeRise(), 1);
    EXPECT_EQ(fresh.CaretSlopeRun(), 0);
    // The gasp index becomes the last digit of the tag, so entry 3 is read back as gsp3.
    fresh.SetGasp(3, 20);
    EXPECT_EQ(fresh.Value(TTag("gsp3")), 20);
    EXPECT_EQ(fresh.GetGasp(3), 20);
    EXPECT_EQ(fresh.GetGasp(10), 0);
    // The entries run from 0 to 9, gsp9 being the last tag of all. Index 10 reads as 0, and
    // writing to it is accepted without an error.
    fresh.SetGasp(10, 7);
    EXPECT_EQ(fresh.Value(TTag("abcd")), 0);
    // A difference for an unknown tag is ignored, while one for a known tag is added: the x-height
    // goes from 0 to 5.
    fresh.ProcessDelta(TTag("abcd"), 5);
    fresh.ProcessDelta(TTag("xhgt"), 5);
    EXPECT_EQ(fresh.xHeight(), 5);
    EXPECT_EQ(TVariationMetrics::TagOf(TVariationMetrics::kCount - 1), TTag("gsp9"));
}

TEST(FontMastersTest, UniqueNames) {
    TwoAxes f;
    f.masters.AddMaster();
    f.masters.AddMaster();
    for (TFontMaster* master : f.masters)
        master->SetName(QStringLiteral("Bold"));
    // The first master in list order keeps the plain name, and later ones get a counter that
    // starts at 1.
    f.masters.ForceUniqueNames();
    EXPECT_EQ(f.masters[0]->Name(), "Bold");
    EXPECT_EQ(f.masters[1]->Name(), "Bold (1)");
    EXPECT_EQ(f.masters[2]->Name(), "Bold (2)");
    // Bold and Bold (1) belong to other masters, but a master's own current name is no clash, so
    // it ends with Bold (2) again and not with (3).
    f.masters.ForceUniqueName(f.masters[2], QStringLiteral("Bold"));
    EXPECT_EQ(f.masters[2]->Name(), "Bold (2)");
}

TEST(FontMastersTest, AsMasterOfAnotherLayerRaises) {
    TLayerInterpolated layer(Tuple({0.5}));
    EXPECT_EQ(MessageOf([&] { layer.AsMaster(); }),
              "Exception: Error TBaseLayer.GetAsMaster but no master!");
    EXPECT_FALSE(layer.IsMaster());
    EXPECT_FALSE(layer.IsDefault());
}

TEST(FontMastersTest, MetricsNeededRefersToPrimaryMastersAndInterpolatesElsewhere) {
    TwoAxes f;
    TFontMaster* bold = f.Primary({1, 0}, 1000);
    std::unique_ptr<TMetricsInstance> own = f.masters.MetricsNeeded(bold);
    // A primary master's metrics are not copied. The instance refers to the master's own object,
    // as the address comparison shows, so it must not outlive the master.
    EXPECT_FALSE(own->OwnsLayer());
    EXPECT_EQ(&own->Metrics(), &bold->Metrics());
    TLayerInterpolated middle(Tuple({0.25, 0}));
    std::unique_ptr<TMetricsInstance> between = f.masters.MetricsNeeded(&middle);
    EXPECT_TRUE(between->OwnsLayer());
    // A quarter of the way to bold: 800 + 0.25 * (1000 - 800) = 850. No master has these values,
    // so the instance owns the layer that holds them.
    EXPECT_EQ(between->Metrics().TypoAscender(), 850);
    EXPECT_TRUE(f.masters.HasVariableMetrics());
}

// MetricsOf is MetricsNeeded without the heap: for each kind of layer the same
// values, read in place exactly where MetricsNeeded reads them in place.
TEST(FontMastersTest, MetricsOfAnswersAsMetricsNeededForEveryKindOfLayer) {
    TwoAxes f;
    TFontMaster* bold = f.Primary({1, 0}, 1000);
    // Gives the second metrics object a value of its own, so that a mix-up between the default's
    // and bold's MetricsEx shows.
    bold->MetricsEx().SetItalicAngle(-12);
    TVarTuple offAxis = Tuple({0.5, 0.5});
    TFontMaster* intermediate = f.masters.ForceMaster(offAxis, false);
    ASSERT_FALSE(intermediate->IsPrimary());
    TLayerInterpolated middle(Tuple({0.25, 0}));
    // The flag says whether the layer is read in place. An intermediate master is a real master
    // with stored metrics, yet it is interpolated like a layer that is no master at all.
    const struct {
        const char* name;
        const TBaseLayer* layer;
        bool inPlace;
    } cases[] = {
        {"default master", f.masters.DefaultMaster(), true},
        {"primary master", bold, true},
        {"intermediate master", intermediate, false},
        {"interpolated layer", &middle, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The instance is returned by value and lives on the stack, while MetricsNeeded returns a
        // pointer to one on the heap.
        const TMetricsInstance of = f.masters.MetricsOf(c.layer);
        const std::unique_ptr<TMetricsInstance> needed = f.masters.MetricsNeeded(c.layer);
        EXPECT_EQ(of.OwnsLayer(), !c.inPlace);
        EXPECT_EQ(needed->OwnsLayer(), !c.inPlace);
        EXPECT_EQ(of.Metrics().TypoAscender(), needed->Metrics().TypoAscender());
        EXPECT_EQ(of.Metrics().xHeight(), needed->Metrics().xHeight());
        EXPECT_EQ(of.MetricsEx().ItalicAngle(), needed->MetricsEx().ItalicAngle());
        // Equal numbers could also come from a copy. Only equal addresses prove that both calls
        // read the master itself.
        if (c.inPlace) {
            const TFontMaster* master = f.masters.FindByLayer(c.layer);
            EXPECT_EQ(&of.Metrics(), &master->Metrics());
            EXPECT_EQ(&of.MetricsEx(), &master->MetricsEx());
            EXPECT_EQ(&needed->Metrics(), &master->Metrics());
        }
    }
    EXPECT_EQ(f.masters.MetricsOf(&middle).Metrics().TypoAscender(), 850);
    EXPECT_EQ(f.masters.MetricsOf(bold).MetricsEx().ItalicAngle(), -12);
}

TEST(FontMastersTest, MovingOrRetypingAMasterRebuildsTheModel) {
    TwoAxes f;
    TFontMaster* bold = f.Primary({1, 0}, 1000);
    TLayerInterpolated middle(Tuple({0.5, 0}));
    // Halfway to bold at 1 gives 800 + 0.5 * 200 = 900. The returned pointer is a temporary that
    // lives until the end of the statement, long enough for the value to be read.
    EXPECT_EQ(f.masters.MetricsNeeded(&middle)->Metrics().TypoAscender(), 900);
    // Bold now sits exactly at the layer's location, so its whole difference of 200 applies.
    // SetTuple alone is enough; InvalidateInstance is not called here.
    bold->SetTuple(Tuple({0.5, 0}));
    EXPECT_EQ(f.masters.MetricsNeeded(&middle)->Metrics().TypoAscender(), 1000);
    // A disabled master drops out of the model, which leaves the default's 800.
    bold->SetEnabled(false);
    EXPECT_EQ(f.masters.MetricsNeeded(&middle)->Metrics().TypoAscender(), 800);
}

// A master added at the default location would get the region (0, 0, 0),
// whose scalar is 1 everywhere: its difference would move every location.
TEST(FontMastersTest, AMasterAtTheDefaultLocationMovesNothing) {
    TwoAxes f;
    f.Primary({1, 0}, 1000);
    TFontMaster* copy = f.masters.AddMaster();
    // As a difference this would be 0 - 800, large enough to show at every location if the master
    // were counted.
    copy->Metrics().SetTypoAscender(0);
    f.masters.InvalidateInstance();
    TLayerInterpolated middle(Tuple({0.5, 0.5}));
    // Only bold contributes: half of its 200 on wght, and nothing for wdth, where no master
    // stands.
    EXPECT_EQ(f.masters.MetricsNeeded(&middle)->Metrics().TypoAscender(), 900);
    // The single header belongs to bold. The master at the default location gets no region.
    EXPECT_EQ(f.masters.Interpolator()->FontMetricsHeaders().Count(), 1);
}

TEST(FontMastersTest, AssignFindsTheDefaultByPositionAmongUnnamedMasters) {
    TwoAxes f;
    f.masters.ForceIntersections(Coordinates({100, 50}), Coordinates({400, 100}),
                                 Coordinates({900, 200}));
    TFontMaster* chosen = f.masters[4];
    // Makes an unnamed master in the middle of the list the default, so neither its name nor the
    // first position can identify it in the copy.
    f.masters.SetDefaultMaster(chosen);
    ASSERT_TRUE(f.masters[1]->Name().isEmpty());
    TFontMasters copy(&f.axes);
    copy.Assign(f.masters);
    ASSERT_EQ(copy.Count(), f.masters.Count());
    // The default must be one of the copy's own masters at the same index, not a pointer into the
    // source list.
    EXPECT_EQ(copy.IndexOf(copy.DefaultMaster()), 4);
}

TEST(FontMastersTest, ClearFullForgetsTheDefault) {
    TwoAxes f;
    f.masters.ClearFull();
    EXPECT_EQ(f.masters.DefaultMaster(), nullptr);
    EXPECT_TRUE(f.masters.IsEmpty());
    // After clearing, the list must accept a new default as if it had just been made.
    TFontMaster* master = f.masters.AddDefault();
    EXPECT_EQ(f.masters.DefaultMaster(), master);
}

TEST(FontMastersTest, ProjectStreamRoundTrips) {
    TwoAxes f;
    f.masters.DefaultMaster()->SetNote(QStringLiteral("note"));
    f.masters.DefaultMaster()->MetricsEx().SetItalicAngle(-12.5);
    f.Primary({1, 0}, 1000)->SetColor(0xFF123456);
    // Adds an intermediate master, so the stream holds all three kinds: the default, a primary and
    // an intermediate one.
    TVarTuple corner = Tuple({1, 1});
    f.masters.ForceMaster(corner, false)->SetVisible(false);
    const QByteArray bytes = Written([&](TStream& s) { f.masters.SaveToProjectStream(s); });

    TFontMasters loaded(&f.axes);
    TMemoryStream stream;
    stream.WriteBytes(bytes);
    // Writing leaves the position at the end, so the stream has to be rewound before loading.
    stream.SetPosition(0);
    loaded.LoadFromProjectStream(stream);
    // The loader must consume exactly what was written. A field read too much or too little would
    // shift whatever follows in a project.
    EXPECT_EQ(stream.Position(), stream.Size());
    ASSERT_EQ(loaded.Count(), 3);
    EXPECT_EQ(loaded.DefaultMaster(), loaded[0]);
    EXPECT_EQ(loaded[0]->Note(), "note");
    EXPECT_EQ(loaded[0]->MetricsEx().ItalicAngle(), -12.5);
    EXPECT_EQ(loaded[1]->Metrics().TypoAscender(), 1000);
    EXPECT_EQ(loaded[1]->Color(), 0xFF123456u);
    EXPECT_EQ(loaded[2]->LayerType(), ltIntermediateMaster);
    EXPECT_FALSE(loaded[2]->Visible());
    EXPECT_TRUE(loaded[2]->Coordinates().Equals(&f.masters[2]->Coordinates()));
    // Saving the loaded list again must give the same bytes, which also covers the fields not
    // checked one by one above.
    EXPECT_EQ(Written([&](TStream& s) { loaded.SaveToProjectStream(s); }), bytes);
    // The stream starts with its version, 5, as a little-endian 32-bit integer.
    EXPECT_EQ(bytes.left(4), QByteArray::fromHex("05000000"));
}

// Version 4 has no coordinates (they come from the tuple); version 3 stores
// the tuple as big-endian F2Dot14 values.
TEST(FontMastersTest, OlderProjectStreamsAreRead) {
    for (const int32_t version : {3, 4}) {
        SCOPED_TRACE(version);
        TwoAxes f;
        TMemoryStream stream;
        WriteInteger(stream, version);
        WriteInteger(stream, 1);
        WriteUnicodeString(stream, QStringLiteral("Bold"));
        WriteBoolean(stream, true);
        // The number of tuple values that follow, one per axis.
        WriteInteger(stream, 2);
        // Only the encoding of the tuple differs between the two versions written here. 16384 and
        // -8192 divided by 16384 are 1 and -0.5, so both describe the same location.
        if (version == 4) {
            WriteDouble(stream, 1);
            WriteDouble(stream, -0.5);
        } else {
            WriteInt16BE(stream, 16384);
            WriteInt16BE(stream, -8192);
        }
        WriteBoolean(stream, true);
        WriteBoolean(stream, true);
        WriteBoolean(stream, false);
        WriteInteger(stream, 7);
        TVariationMetricsInterpolated metrics(Tuple({}));
        metrics.SetCapHeight(700);
        // The metrics sections are written by the classes themselves, the first metrics object
        // before the second, in the order the loader reads them.
        metrics.SaveToProjectStream(stream);
        TVariationMetricsExInterpolated metricsEx(Tuple({}));
        metricsEx.SetLineGap(33);
        metricsEx.SaveToProjectStream(stream);
        WriteUnicodeString(stream, QStringLiteral("n"));
        stream.SetPosition(0);
        TFontMasters loaded(&f.axes);
        loaded.LoadFromProjectStream(stream);
        EXPECT_EQ(stream.Position(), stream.Size());
        ASSERT_EQ(loaded.Count(), 1);
        const TFontMaster& m = *loaded[0];
        EXPECT_EQ(loaded.DefaultMaster(), &m);
        EXPECT_EQ(m.Name(), "Bold");
        EXPECT_DOUBLE_EQ(m.Tuple()[1], -0.5);
        // The coordinates are worked out from the tuple: 1 is the maximum of 900 on wght, and -0.5
        // on wdth lies halfway from 100 down to 50, at 75.
        EXPECT_FLOAT_EQ(m.Coordinates()[0], 900);
        EXPECT_FLOAT_EQ(m.Coordinates()[1], 75);
        EXPECT_EQ(m.Metrics().CapHeight(), 700);
        EXPECT_EQ(m.MetricsEx().LineGap(), 33);
        EXPECT_EQ(m.Note(), "n");
    }
}

// The stream may name no default, or an intermediate master.
TEST(FontMastersTest, LoadingRepairsTheDefault) {
    for (const bool namesIntermediate : {false, true}) {
        SCOPED_TRACE(namesIntermediate);
        TwoAxes f;
        TVarTuple corner = Tuple({1, 1});
        TFontMaster* intermediate = f.masters.ForceMaster(corner, false);
        if (namesIntermediate) {
            // Makes the master primary, names it as the default and only then turns it back, which
            // leaves a list whose default is an intermediate master.
            f.masters.ForcePrimary(intermediate);
            f.masters.SetDefaultMaster(intermediate);
            f.masters.ForceIntermediate(intermediate);
        } else {
            // Clearing forgets the default, and neither AddMaster nor ForceMaster names a new one,
            // so the stream is written without any.
            f.masters.ClearFull();
            f.masters.AddMaster(Tuple({0, 0}));
            f.masters.ForceMaster(corner, false);
        }
        const QByteArray bytes = Written([&](TStream& s) { f.masters.SaveToProjectStream(s); });
        TMemoryStream stream;
        stream.WriteBytes(bytes);
        stream.SetPosition(0);
        TFontMasters loaded(&f.axes);
        loaded.LoadFromProjectStream(stream);
        ASSERT_NE(loaded.DefaultMaster(), nullptr);
        // A named intermediate master stays the default and is made primary. With none named, the
        // first master is taken.
        EXPECT_EQ(loaded.IndexOf(loaded.DefaultMaster()), namesIntermediate ? 1 : 0);
        EXPECT_TRUE(loaded.DefaultMaster()->IsPrimary());
    }
}

TEST(FontMastersTest, UndoStreamRoundTrips) {
    TwoAxes f;
    TFontMaster* master = f.Primary({1, 0}, 1000);
    master->SetName(QStringLiteral("Black"));
    master->MetricsEx().SetDescender(-210);
    const QByteArray bytes = Written([&](TStream& s) { master->SaveToUndoStream(s); });
    // The target starts as a fresh master with other values, so each value checked below must come
    // from the stream.
    TFontMaster* other = f.masters.AddMaster();
    TMemoryStream stream;
    stream.WriteBytes(bytes);
    stream.SetPosition(0);
    other->LoadFromUndoStream(stream);
    EXPECT_EQ(other->Name(), "Black");
    EXPECT_EQ(other->Metrics().TypoAscender(), 1000);
    EXPECT_EQ(other->MetricsEx().Descender(), -210);
    // Equal bytes show that the whole undo record has been restored, not only the three values
    // above.
    EXPECT_EQ(Written([&](TStream& s) { other->SaveToUndoStream(s); }), bytes);
}

TEST(FontMastersTest, AxisUndoRecordRestoresTuplesAndCoordinates) {
    TwoAxes f;
    f.Primary({1, -0.5}, 1000);
    const QByteArray bytes = Written([&](TStream& s) { f.masters.SaveToUndoStreamAxis(s); });
    // Overwrites the location after the record was taken. Loading the record must bring back 900
    // and 75, the coordinates for 1 and -0.5.
    f.masters[1]->SetTuple(Tuple({0, 0}));
    TMemoryStream stream;
    stream.WriteBytes(bytes);
    stream.SetPosition(0);
    f.masters.LoadFromUndoStreamAxis(stream);
    EXPECT_FLOAT_EQ(f.masters[1]->Coordinates()[0], 900);
    EXPECT_FLOAT_EQ(f.masters[1]->Coordinates()[1], 75);
}

TEST(FontMastersTest, LayerInstanceOwnsOnlyInterpolatedLayers) {
    TwoAxes f;
    TBaseLayerInstance instance;
    // A master is only referred to, so the instance does not own it, and the master must stay
    // alive while the instance is used.
    instance.SetLayer(f.masters.DefaultMaster());
    EXPECT_FALSE(instance.OwnsLayer());
    EXPECT_TRUE(instance.Matches(f.masters.DefaultMaster()));
    TLayerInterpolated layer(Tuple({0.5, 0}));
    instance.SetLayer(&layer);
    EXPECT_TRUE(instance.OwnsLayer());
    // An interpolated layer is copied, so the instance does not depend on the lifetime of the one
    // passed in.
    EXPECT_NE(instance.Layer(), &layer);
    TLayerInterpolated same(Tuple({0.5, 0}));
    // Another object at the same location matches, so interpolated layers are compared by tuple
    // and not by address.
    EXPECT_TRUE(instance.Matches(&same));
    // Adds an entry to the tuple of the instance's own layer, which grows from two values to
    // three.
    instance.AddVariationAxis(-1);
    EXPECT_EQ(instance.Layer()->Tuple().Count(), 3);
    TBaseLayerInstance copy;
    // The copy owns a layer as well, with a tuple equal to the changed one.
    copy.Assign(instance);
    EXPECT_TRUE(copy.OwnsLayer());
    EXPECT_TRUE(copy.Layer()->Tuple().Equals(&instance.Layer()->Tuple()));
}

// A handwriting font has no axes and one primary default master.
TEST(FontMastersTest, AFontWithoutAxesHasAPrimaryDefault) {
    TVariationAxes axes;
    TFontMasters masters(&axes);
    TFontMaster* master = masters.AddDefault();
    EXPECT_TRUE(master->IsDefault());
    EXPECT_TRUE(master->IsPrimary());
    EXPECT_TRUE(master->Selected());
    EXPECT_EQ(master->Tuple().Count(), 0);
    master->Metrics().SetCapHeight(700);
    // Empty coordinates span no grid, so nothing is added and the default stays alone.
    masters.ForceIntersections(TVarCoordinates(), TVarCoordinates(), TVarCoordinates());
    EXPECT_EQ(masters.Count(), 1);
    // An empty tuple is the only location there is without axes, and interpolating there gives the
    // default's values unchanged.
    TLayerInterpolated layer(TVarTuple{});
    EXPECT_EQ(masters.MetricsNeeded(&layer)->Metrics().CapHeight(), 700);
    EXPECT_FALSE(masters.HasVariableMetrics());
}
