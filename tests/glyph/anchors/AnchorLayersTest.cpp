// Anchor coordinates per master: instances, compaction, the default layer,
// the stream forms, and interpolation against fontTools' VariationModel.
#include <gtest/gtest.h>

#include <random>

#include "fontdata/StreamPrimitives.h"
#include "glyph/GlyphTestSupport.h"
#include "glyph/anchors/GlyphAnchors.h"
#include "layout/featureset/FeatureSet.h"
#include "variations/VariationsTestSupport.h"
#include "variations/masters/FontMaster.h"

namespace qm::test {
namespace {

// Holds one glyph, one anchor class and a font with a single weight axis, then writes coordinates
// for several masters and reads them back. Values go in through the font's anchors or the glyph's
// layer list and come out through an instance at a location, a compacted list or a stream. The
// fields are initialised in declaration order, so the font has to stand before everything drawn
// from it. SetUp adds the axis before any test adds masters, because a master's tuple needs an
// axis to refer to.
class AnchorLayersTest : public ::testing::Test {
protected:
    TFontContainer font;
    TGlyphContainer* glyph = AddNamedGlyph(font, "a");
    TGlyphAnchors& anchors = font.FeatureSet().Anchors();
    TAnchorClass* top = font.FeatureSet().AnchorClasses().CreateClass("top");

    void SetUp() override {
        // Minimum, default and maximum. The tuples in the tests are normalised, so -1, 0 and 1
        // correspond to 100, 400 and 900.
        AddAxis(font.VariationAxes(), "wght", 100, 400, 900);
        font.VariationAxes().RebuildIds();
        font.FontMasters().AddVariationAxis(0);
    }

    TFontMaster* Default() const { return font.FontMasters().DefaultMaster(); }
    // The set is made on demand, so a test can begin with the layer list before it has any anchor.
    // The false selects the base side of the class, where true would select the mark side.
    TVarAnchorLayers& Layers() {
        return anchors.ForceAnchorSet(glyph, top, false)->AnchorsLayers();
    }
};

TEST_F(AnchorLayersTest, InstancesReproduceMastersAndInterpolateTheRest) {
    TFontMaster* bold = font.FontMasters().AddMaster(Tuple({1}));
    anchors.ForceAnchor(glyph, top, false, 0, Default())->SetCoord(100, 500);
    anchors.ForceAnchor(glyph, top, false, 0, bold)->SetCoord(200, 700);
    // Bold has a defined anchor at exactly this location, so the instance borrows the master's
    // layer and does not own it.
    auto atBold = anchors.InstanceNeededEx(glyph, top, false, bold);
    EXPECT_FALSE(atBold->OwnsLayer());
    EXPECT_TRUE(atBold->Anchors().First()->SameCoord(200, 700));

    // Halfway between the two masters: 100 + 0.5 * (200 - 100) = 150 and 500 + 0.5 * (700 - 500) =
    // 600. No stored layer has these values, hence the owned one.
    TLayerInterpolated half(Tuple({0.5}));
    auto atHalf = anchors.InstanceNeededEx(glyph, top, false, &half);
    EXPECT_TRUE(atHalf->OwnsLayer());
    EXPECT_TRUE(atHalf->Anchors().First()->SameCoord(150, 600));

    // A master holding only NULL anchors is interpolated, not read.
    TFontMaster* light = font.FontMasters().AddMaster(Tuple({-1}));
    // The layer exists but has nothing to read. Bold has no influence below the default, so the
    // result at -1 is the default's own 100, 500.
    anchors.ForceAnchors(glyph, top, false, light).ForceAnchor(0)->fIsNULL = true;
    auto atLight = anchors.InstanceNeededEx(glyph, top, false, light);
    EXPECT_TRUE(atLight->OwnsLayer());
    EXPECT_TRUE(atLight->Anchors().First()->SameCoord(100, 500));

    // A disabled master is interpolated although it has a layer.
    bold->SetEnabled(false);
    // The disabled layer is also left out as a source of the interpolation: the result is the
    // default's 100, 500 and not bold's 200, 700.
    auto disabled = anchors.InstanceNeededEx(glyph, top, false, bold);
    EXPECT_TRUE(disabled->OwnsLayer());
    EXPECT_TRUE(disabled->Anchors().First()->SameCoord(100, 500));
    bold->SetEnabled(true);

    // A glyph without the set gets an empty instance.
    auto none = anchors.InstanceNeededEx(glyph, top, true, bold);
    EXPECT_TRUE(none->OwnsLayer());
    EXPECT_TRUE(none->Anchors().IsEmpty());
}

TEST_F(AnchorLayersTest, DefaultMasterCompactAndForcedLayers) {
    TFontMaster* bold = font.FontMasters().AddMaster(Tuple({1}));
    TFontMaster* light = font.FontMasters().AddMaster(Tuple({-1}));
    TVarAnchorLayers& layers = Layers();
    // The set has just been made and has no layers, so there is nothing to return.
    EXPECT_EQ(layers.DefaultMaster(), nullptr);
    layers.ForceMaster(light, false)->Anchors().ForceAnchor(0)->SetCoord(10, 10);
    layers.ForceMaster(bold, false)->Anchors().ForceAnchor(0)->SetCoord(30, 30);
    // With no layer for the font's default master another layer stands in. Here it is light, the
    // first one added to the list, although bold comes earlier among the font's masters.
    EXPECT_EQ(layers.DefaultMaster()->Master(), light);
    // A null master means the font's default master, as the next check shows. Its layer takes over
    // although it was added last.
    layers.ForceMaster(nullptr, false)->Anchors().ForceAnchor(0)->SetCoord(20, 20);
    EXPECT_EQ(layers.DefaultMaster()->Master(), Default());

    // A layer of NULL entries only is dropped by Compact.
    layers.FindByLayer(light)->Anchors().DeleteAnchor(0);
    layers.Compact();
    EXPECT_EQ(layers.FindByLayer(light), nullptr);
    EXPECT_EQ(layers.Count(), 2);

    // A forced interpolated layer and the intersections: nothing varies on
    // the light side of the default.
    TVarAnchorLayerPrimary* forced = layers.ForceMaster(light, true);
    EXPECT_TRUE(forced->Anchors().First()->SameCoord(20, 20));
    TFontMaster* extra = font.FontMasters().AddMaster(Tuple({0.5}));
    // Extra lies at 0.5 and had no layer; it gets 20 + 0.5 * (30 - 20) = 25.
    layers.ForceIntersections();
    ASSERT_NE(layers.FindByLayer(extra), nullptr);
    EXPECT_TRUE(layers.FindByLayer(extra)->Anchors().First()->SameCoord(25, 25));
    // The layers of light, bold and extra go; only the default master's remains.
    layers.DeleteVarLayers();
    ASSERT_EQ(layers.Count(), 1);
    EXPECT_EQ(layers.First()->Master(), Default());
}

TEST_F(AnchorLayersTest, UniversalLayerFormSkipsUndefinedAnchors) {
    TVarAnchorLayerPrimary layer(Default());
    // Forcing index 2 pads the list with NULL anchors at 0 and 1. The next lines define the middle
    // one and turn the last into NULL, which leaves NULL, defined, NULL.
    layer.Anchors().ForceAnchor(2)->SetCoord(5, 6);
    layer.Anchors().Items(1)->fIsNULL = false;
    layer.Anchors().Items(1)->SetCoord(-3, 4);
    layer.Anchors().Items(2)->fIsNULL = true;
    TMemoryStream stream;
    layer.SaveToUniversalStream(stream);
    // A little-endian count of 3, then one flag byte for each anchor. Only the defined anchor is
    // followed by its two 32-bit coordinates.
    EXPECT_EQ(stream.Bytes(), Hex("03000000 00 01 FDFFFFFF 04000000 00"));
    stream.SetPosition(0);
    TVarAnchorLayerPrimary read(Default());
    read.LoadFromUniversalStream(stream, 2.5);
    // The trailing NULL is written but not kept on reading. The leading one stays, since dropping
    // it would shift the defined anchor from index 1 to 0.
    ASSERT_EQ(read.Anchors().Count(), 2);
    EXPECT_TRUE(read.Anchors().Items(0)->fIsNULL);
    // -7.5 and 10 after scaling, rounded half to even.
    EXPECT_TRUE(read.Anchors().Items(1)->SameCoord(-8, 10));

    TMemoryStream far;
    WriteInteger(far, 1);
    WriteBoolean(far, true);
    // Doubled, these are 60000 and -60000, which do not fit 16 bits and end at the limits instead
    // of wrapping.
    WriteInteger(far, 30000);
    WriteInteger(far, -30000);
    far.SetPosition(0);
    TVarAnchorLayerPrimary scaled(Default());
    scaled.LoadFromUniversalStream(far, 2);
    EXPECT_TRUE(scaled.Anchors().First()->SameCoord(32767, -32768));
}

TEST_F(AnchorLayersTest, ProjectFormRoundTripsMastersByIndex) {
    TFontMaster* bold = font.FontMasters().AddMaster(Tuple({1}));
    // Bold is given its layer before the default master, so the check on First below proves that
    // the order of layers survives the stream.
    anchors.ForceAnchor(glyph, top, false, 1, bold)->SetCoord(7, 8);
    anchors.ForceAnchor(glyph, top, false, 0, nullptr)->SetCoord(1, 2);
    TMemoryStream stream;
    Layers().SaveToProjectStream(stream);
    stream.SetPosition(0);
    // The copy belongs to the same feature set, so the stored master indexes lead back to the same
    // masters.
    TVarAnchorLayers copy(&font.FeatureSet());
    copy.LoadFromStreamGY14(stream);
    EXPECT_TRUE(copy.SameEx(Layers()));
    EXPECT_EQ(copy.First()->Master(), bold);

    TMemoryStream bad;
    WriteInteger(bad, 1);
    WriteInteger(bad, 9);  // no master 9
    WriteInteger(bad, 0);
    bad.SetPosition(0);
    EXPECT_ANY_THROW(copy.LoadFromStreamGY14(bad));
}

TEST_F(AnchorLayersTest, UndoStreamOfMastersRestoresTheirLayers) {
    TFontMaster* bold = font.FontMasters().AddMaster(Tuple({1}));
    anchors.ForceAnchor(glyph, top, false, 0, nullptr)->SetCoord(1, 2);
    anchors.ForceAnchor(glyph, top, false, 0, bold)->SetCoord(3, 4);
    // The save takes no master argument and relies on this mark, so it has to be set first.
    bold->MarkForDeletion();
    TMemoryStream stream;
    anchors.SaveToUndoStreamMasters(stream);
    anchors.DeleteMaster(bold);
    // Only the default layer is left, which shows that the coordinates found at the end come from
    // the stream.
    EXPECT_EQ(Layers().Count(), 1);
    stream.SetPosition(0);
    anchors.LoadFromUndoStreamMasters(stream);
    EXPECT_TRUE(anchors.FindAnchor(glyph, top, false, 0, bold)->SameCoord(3, 4));
}

TEST_F(AnchorLayersTest, UniversalStreamOfAllLayersFindsOrMakesTheMasters) {
    TFontMaster* bold = font.FontMasters().AddMaster(Tuple({1}));
    anchors.ForceAnchor(glyph, top, false, 0, nullptr)->SetCoord(100, 200);
    anchors.ForceAnchor(glyph, top, false, 0, bold)->SetCoord(150, 260);
    anchors
        .ForceAnchor(glyph, font.FeatureSet().AnchorClasses().EntryExitClass(), true, 0, nullptr)
        ->SetCoord(-1, -2);
    TMemoryStream stream;
    anchors.SaveToUniversalStream(stream, glyph);

    // The receiving font has the same axis but neither the bold master nor the class "top";
    // loading has to create both.
    TFontContainer other;
    AddAxis(other.VariationAxes(), "wght", 100, 400, 900);
    other.VariationAxes().RebuildIds();
    other.FontMasters().AddVariationAxis(0);
    TGlyphContainer* target = AddNamedGlyph(other, "a");
    stream.SetPosition(0);
    other.BeginUpdate();
    other.FeatureSet().Anchors().LoadFromUniversalStream(stream, target, 1);
    other.EndUpdate(false);
    ASSERT_EQ(other.FontMasters().Count(), 2);
    TFontMaster* otherBold = other.FontMasters().FindByTuple(Tuple({1}));
    ASSERT_NE(otherBold, nullptr);
    TAnchorClass* otherTop = other.FeatureSet().AnchorClasses().FindClass("top");
    TGlyphAnchors& read = other.FeatureSet().Anchors();
    EXPECT_TRUE(read.FindAnchor(target, otherTop, false, 0, nullptr)->SameCoord(100, 200));
    EXPECT_TRUE(read.FindAnchor(target, otherTop, false, 0, otherBold)->SameCoord(150, 260));
    // The anchor saved on the mark side of the cursive class is what FindEntry returns.
    EXPECT_TRUE(read.FindEntry(target, nullptr)->SameCoord(-1, -2));
}

// Two axes, five masters: every instance agrees with fontTools within one unit.
TEST_F(AnchorLayersTest, InstancesAgreeWithFontToolsVariationModel) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    AddAxis(font.VariationAxes(), "wdth", 50, 100, 200);
    font.VariationAxes().RebuildIds();
    font.FontMasters().AddVariationAxis(1);
    const std::vector<std::vector<double>> locations = {{0, 0}, {1, 0},  {0, 1},
                                                        {1, 1}, {-1, 0}, {0, -1}};
    std::mt19937 random(27);
    // The range keeps the results away from the 16-bit limits: even where two deltas add up, -900
    // + 1800 + 1800 = 2700.
    std::uniform_int_distribution<int> value(-900, 900);
    constexpr int kComponents = 2;
    // The header has the numbers of axes, masters and values per master, here 2, 6 and 4. One line
    // per master follows, then one per sample.
    QByteArray input = QByteArray::number(2) + ' ' + QByteArray::number(int(locations.size())) +
                       ' ' + QByteArray::number(2 * kComponents) + '\n';
    for (const auto& location : locations) {
        // The origin reuses the existing default master; the other five locations each add one.
        TFontMaster* master = location == std::vector<double>{0, 0}
                                  ? Default()
                                  : font.FontMasters().AddMaster(Tuple({location[0], location[1]}));
        input += Number(location[0]) + ' ' + Number(location[1]);
        for (int c = 0; c < kComponents; ++c) {
            TOTGPOSAnchor* anchor = anchors.ForceAnchor(glyph, top, false, c, master);
            anchor->SetCoord(value(random), value(random));
            // The values are read back from the anchor, because C++ leaves open which of the two
            // random calls above is evaluated first.
            input += ' ' + QByteArray::number(anchor->fXCoord) + ' ' +
                     QByteArray::number(anchor->fYCoord);
        }
        input += '\n';
    }
    std::uniform_real_distribution<double> where(-1, 1);
    std::vector<TVarTuple> samples;
    for (int i = 0; i < 40; ++i) {
        samples.push_back(Tuple({where(random), where(random)}));
        input += Number(samples.back()[0]) + ' ' + Number(samples.back()[1]) + '\n';
    }
    const QList<QByteArray> lines = FontTools(kVariationModelScript, input);
    ASSERT_EQ(lines.size(), qsizetype(samples.size()));
    for (size_t i = 0; i < samples.size(); ++i) {
        TLayerInterpolated location(samples[i]);
        auto instance = anchors.InstanceNeededEx(glyph, top, false, &location);
        const QList<double> expected = Numbers(lines[qsizetype(i)]);
        ASSERT_EQ(instance->Anchors().Count(), kComponents);
        for (int c = 0; c < kComponents; ++c) {
            // The script's values alternate x and y, so component 1 is at indexes 2 and 3. One
            // unit of tolerance allows for anchors being whole numbers.
            EXPECT_NEAR(instance->Anchors().Items(c)->fXCoord, expected[2 * c], 1.0) << i;
            EXPECT_NEAR(instance->Anchors().Items(c)->fYCoord, expected[2 * c + 1], 1.0) << i;
        }
    }
}

}  // namespace
}  // namespace qm::test
