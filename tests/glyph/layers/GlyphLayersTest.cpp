#include "glyph/layers/GlyphLayers.h"

#include <gtest/gtest.h>

#include "glyph/GlyphTestSupport.h"
#include "glyph/layers/OutlineMetrics.h"
#include "variations/designspace/VariationAxes.h"
#include "variations/masters/FontMasters.h"
#include "variations/model/VariationModel.h"

namespace qm::test {
namespace {

// Stands in for the glyph-layer interpolator: only its presence is observed.
class TStubInterpolator : public TGlyphLayerInterpolatorBase {
public:
    using TGlyphLayerInterpolatorBase::TGlyphLayerInterpolatorBase;

protected:
    TFontMaster* GetDefaultMaster() const override { return nullptr; }
    void AddVariation(TFontMaster&, const TVarTuple&, const TVarTuple&) override {}
    void CollectMasters() override {}
};

class GlyphLayersTest : public ::testing::Test {
protected:
    TFontContainer font;
    TGlyphContainer* glyph = AddNamedGlyph(font, "a");
    TFontMaster* bold = font.FontMasters().AddMaster(TVarTuple());
};

TEST_F(GlyphLayersTest, InsertedGlyphHasADefaultMasterLayer) {
    ASSERT_EQ(glyph->Layers().Count(), 1);
    EXPECT_EQ(glyph->Layers().Items(0)->Master(), font.FontMasters().DefaultMaster());
    EXPECT_EQ(glyph->MainOutline(), glyph->Layers().Items(0)->Outline());
    EXPECT_TRUE(glyph->Layers().Items(0)->IsMaster());
}

TEST_F(GlyphLayersTest, DefaultMasterLookups) {
    TGlyphLayers& layers = glyph->Layers();
    TGlyphLayerMaster* main = layers.Items(0);
    TGlyphLayerMaster* second = layers.AddMaster(bold);
    struct TCase {
        const char* Name;
        bool IgnoreMain, IgnoreSecond;
        TGlyphLayerMaster* Expected;
    };
    const TCase cases[] = {
        {"the default master's layer", false, false, main},
        {"first not ignored when the default is ignored", true, false, second},
        {"nil when every layer is ignored", true, true, nullptr},
        {"the default even when another is ignored", false, true, main},
    };
    for (const TCase& c : cases) {
        main->SetIgnore(c.IgnoreMain);
        second->SetIgnore(c.IgnoreSecond);
        EXPECT_EQ(layers.DefaultMaster(), c.Expected) << c.Name;
        EXPECT_EQ(layers.MainOutline(), c.Expected ? c.Expected->Outline() : nullptr) << c.Name;
    }
    main->SetIgnore(false);
    second->SetIgnore(false);
    layers.DeleteMaster(font.FontMasters().DefaultMaster());
    EXPECT_EQ(layers.DefaultMaster(), second);
    EXPECT_EQ(layers.FindByMaster(bold), second);
    EXPECT_EQ(layers.FindByLayer(bold), second);
    EXPECT_EQ(layers.IndexByLayer(bold), 0);
    EXPECT_EQ(layers.ForceMaster(bold, true), second);
    EXPECT_EQ(layers.Count(), 1);
}

TEST_F(GlyphLayersTest, OutlineEditMarksLayerAndListAndDropsTheInterpolator) {
    TGlyphLayers& layers = glyph->Layers();
    layers.ResetStates();
    layers.SetInterpolator(std::make_unique<TStubInterpolator>(&font.VariationAxes()));
    layers.CalcCombinedStates();
    ASSERT_NE(layers.CurrentInterpolator(), nullptr);

    AddContour(*glyph->MainOutline(), {{0, 0}, {0, 10}, {10, 0}});
    EXPECT_EQ(layers.CurrentInterpolator(), nullptr);
    EXPECT_TRUE(layers.Items(0)->States().Contains(lsOutlineChanged));
    EXPECT_TRUE(layers.States().Contains(lsOutlineChanged));
    EXPECT_TRUE(layers.CompatibilityStale());
    EXPECT_TRUE(layers.CalcCombinedStates().Contains(lsOutlineChanged));

    // An interpolating layer keeps the interpolator that fills it.
    layers.ResetStates();
    layers.SetInterpolator(std::make_unique<TStubInterpolator>(&font.VariationAxes()));
    layers.Items(0)->DoStateChange({lsInterpolating}, {});
    AddContour(*glyph->MainOutline(), {{0, 0}, {0, 10}, {10, 0}});
    EXPECT_NE(layers.CurrentInterpolator(), nullptr);

    // A copy arrives with the layer as sender and drops it all the same.
    layers.Items(0)->SetStates({});
    TGlyphContainer* other = AddNamedGlyph(font, "b");
    glyph->Layers().Items(0)->CopyFrom(*other->Layers().Items(0));
    EXPECT_EQ(layers.CurrentInterpolator(), nullptr);

    // The mask is not the main outline.
    layers.SetInterpolator(std::make_unique<TStubInterpolator>(&font.VariationAxes()));
    AddContour(*layers.Items(0)->Mask().Outline(), {{0, 0}, {1, 1}, {2, 0}});
    EXPECT_NE(layers.CurrentInterpolator(), nullptr);

    layers.ResetStates();
    EXPECT_TRUE(layers.CalcCombinedStates().IsEmpty());
}

TEST_F(GlyphLayersTest, InstancesBorrowMasterLayersOrOwnAnEmptyOne) {
    AddContour(*glyph->MainOutline(), {{0, 0}, {0, 10}, {10, 0}});
    std::unique_ptr<TLayerInstance> master =
        glyph->Layers().InstanceNeededEx(font.FontMasters().DefaultMaster());
    EXPECT_FALSE(master->OwnsLayer());
    EXPECT_EQ(master->Layer(), glyph->Layers().Items(0));

    // A master without a layer is interpolated: one master gives its outline.
    std::unique_ptr<TLayerInstance> missing = glyph->Layers().InstanceNeededEx(bold);
    EXPECT_TRUE(missing->OwnsLayer());
    EXPECT_EQ(missing->Layer()->Outline()->NumberOfPoints(), 3);
    EXPECT_EQ(glyph->Layers().Count(), 1);

    font.FontMasters().DefaultMaster()->SetEnabled(false);
    std::unique_ptr<TLayerInstance> disabled =
        glyph->Layers().InstanceNeededEx(font.FontMasters().DefaultMaster());
    EXPECT_TRUE(disabled->OwnsLayer());
    font.FontMasters().DefaultMaster()->SetEnabled(true);
}

// A layer's first outline, with its elements, is built inside the layer.
// Whichever of main and mask holds it after swaps, and whatever replaced its
// elements, every outline and element list must end once, with its holder:
// removing the layer after each sequence shows a second end or a leak under
// AddressSanitizer.
TEST_F(GlyphLayersTest, SwappedAndFlattenedOutlinesEndWithTheirLayer) {
    TGlyphContainer* bar = AddNamedGlyph(font, "bar");
    TGlyphContainer* acute = AddNamedGlyph(font, "acute");
    AddContour(*bar->MainOutline(), {{0, 0}, {0, 50}, {10, 50}, {10, 0}});
    AddMember(*acute->MainOutline(), bar, 20, 200);
    struct TCase {
        // s: swap main and mask, f: flatten the main outline, c: clear the mask.
        const char* Steps;
        qsizetype MainElements, MaskElements;
        int32_t MainDepth;
    };
    const TCase cases[] = {
        {"", 2, 0, 2},    {"s", 0, 2, 0},   {"ss", 2, 0, 2}, {"f", 2, 0, 1},   {"fs", 0, 2, 0},
        {"fss", 2, 0, 1}, {"sfs", 2, 0, 2}, {"sc", 0, 0, 0}, {"scs", 0, 0, 0}, {"fsc", 0, 0, 0},
    };
    int serial = 0;
    for (const TCase& c : cases) {
        TGlyphContainer* g = AddNamedGlyph(font, QStringLiteral("g%1").arg(serial++));
        TGlyphLayers& layers = g->Layers();
        TGlyphLayerMaster* main = layers.Items(0);
        TGlyphLayerMaster* second = layers.AddMaster(bold);
        AddContour(*main->Outline(), {{0, 0}, {0, 10}, {10, 0}});
        AddMember(*main->Outline(), acute, 5, 5);
        for (const char* step = c.Steps; *step != 0; ++step) {
            if (*step == 's') main->SwapWithMask();
            if (*step == 'f') main->Outline()->FlattenComponents();
            if (*step == 'c') main->ClearMask();
        }
        EXPECT_EQ(main->Outline()->Elements().Count(), c.MainElements) << c.Steps;
        EXPECT_EQ(main->Mask().Outline()->Elements().Count(), c.MaskElements) << c.Steps;
        EXPECT_EQ(main->Outline()->NumberOfComponentDepth(), c.MainDepth) << c.Steps;
        layers.DeleteMaster(font.FontMasters().DefaultMaster());
        ASSERT_EQ(layers.Count(), 1) << c.Steps;
        EXPECT_EQ(layers.Items(0), second) << c.Steps;
        EXPECT_EQ(second->Outline()->Elements().Count(), 0) << c.Steps;
    }
}

TEST_F(GlyphLayersTest, SideBearingsFollowTheOutline) {
    TGlyphLayerMaster* layer = glyph->Layers().Items(0);
    AddContour(*layer->Outline(), {{100, 0}, {100, 500}, {400, 500}, {400, 0}});
    layer->Metrics()->InitSB(50, 70);
    EXPECT_EQ(layer->Metrics()->IntValueLSB(), 50);
    EXPECT_EQ(layer->Metrics()->IntValueRSB(), 70);
    EXPECT_EQ(layer->Metrics()->IntValueAW(), 420);
    EXPECT_EQ(layer->Outline()->BoundingBox().Left, 50);
    EXPECT_EQ(layer->Metrics()->PosRSB(), 420);
    layer->Metrics()->InitVerticalMetrics(100, 1000);
    EXPECT_EQ(layer->Metrics()->IntValueTSB(), 100);
    EXPECT_EQ(layer->Metrics()->IntValueBSB(), 400);
    EXPECT_EQ(layer->Metrics()->PosTSB(), 600);
    EXPECT_EQ(layer->Metrics()->PosBSB(), -400);
    layer->Metrics()->InitHmtxMetrics(60, 420);
    EXPECT_DOUBLE_EQ(layer->Metrics()->HorDiff(), 10);
    layer->ProcessHorDiff();
    EXPECT_EQ(layer->Metrics()->IntValueLSB(), 60);
}

// The mark runs down the components' layers of the same master, through a
// component of a component, and stops at a layer it has visited, so a glyph
// that reaches itself again still ends.
TEST_F(GlyphLayersTest, MemberHintingRemovalReachesEveryComposite) {
    TGlyphContainer* base = AddNamedGlyph(font, "base");
    TGlyphContainer* plain = AddNamedGlyph(font, "plain");
    TGlyphContainer* middle = AddNamedGlyph(font, "middle");
    TGlyphContainer* top = AddNamedGlyph(font, "top");
    AddMember(*middle->MainOutline(), base);
    AddMember(*top->MainOutline(), plain);
    AddMember(*top->MainOutline(), middle);
    AddMember(*plain->MainOutline(), top);  // a cycle back to the top
    TGlyphLayerMaster* baseLayer = base->Layers().Items(0);
    baseLayer->SetStates({lsRemoveHinting});

    top->Layers().Items(0)->SetHasMemberRemoveHinting();

    const auto states = [](TGlyphContainer* g) { return g->Layers().Items(0)->States(); };
    EXPECT_TRUE(states(top).Contains(lsHasMemberRemoveHinting));
    EXPECT_TRUE(states(middle).Contains(lsHasMemberRemoveHinting));
    // plain reached top before top knew its answer: the walk is depth first.
    EXPECT_FALSE(states(plain).Contains(lsHasMemberRemoveHinting));
    EXPECT_FALSE(states(base).Contains(lsHasMemberRemoveHinting));
    for (TGlyphContainer* g : {base, plain, middle, top})
        EXPECT_TRUE(states(g).Contains(lsCustom)) << g->Name().toStdString();
    EXPECT_FALSE(states(glyph).Contains(lsCustom));

    // The caller clears the visited marks afterwards.
    middle->Layers().ResetStates();
    EXPECT_FALSE(states(middle).Contains(lsCustom));
}

}  // namespace
}  // namespace qm::test
