// Layer instances, the compatibility caches and curve kinds kept alike across
// the layers of a glyph.
#include <gtest/gtest.h>

#include "glyph/GlyphTestSupport.h"
#include "glyph/layers/OutlineMetrics.h"
#include "outline/Intersecting.h"
#include "outline/SelectionLists.h"
#include "variations/designspace/VariationAxes.h"
#include "variations/designspace/VariationAxis.h"
#include "variations/masters/BaseLayer.h"
#include "variations/masters/FontMaster.h"
#include "variations/masters/FontMasters.h"

namespace qm::test {
namespace {

// A closed cubic contour with an S-shaped segment, scaled by aScale.
TContour* AddCubicContour(TOutlineBase& aOutline, double aScale) {
    TContour* contour = aOutline.Elements().AddPath(bcCubicCFF)->Contour();
    // Six points close into two cubic segments. The first runs from (0,0) to (300,0) with its
    // control points at y 300 and -300, on opposite sides of the chord. The second returns to
    // (0,0) through (320,200) and (0,200).
    const TPt points[] = {{0, 0},   {100, 300, false}, {200, -300, false},
                          {300, 0}, {320, 200, false}, {0, 200, false}};
    // Only the coordinates are scaled. The order and the on-curve flags stay, so contours made
    // with different scales have the same point structure.
    for (const TPt& p : points)
        contour->AddNewPointDouble(p.X * aScale, p.Y * aScale, p.On);
    aOutline.Changed();
    return contour;
}

class LayerCompatibilityTest : public ::testing::Test {
protected:
    TFontContainer font;
    TGlyphContainer* glyph = AddNamedGlyph(font, "a");
    TFontMaster* bold = nullptr;

    void SetUp() override {
        AddWeightAxis(font);
        TVarTuple one;
        one.Add(1);
        bold = font.FontMasters().AddMaster(one);
    }

    // Looked up on every call, so the result can change within a test: once the default master's
    // layer is ignored, this gives the next layer that is not. Keep a pointer where a particular
    // layer is meant.
    TGlyphLayerMaster* Main() const { return glyph->Layers().DefaultMaster(); }
};

TEST_F(LayerCompatibilityTest, InstancesAtMastersAndElsewhere) {
    AddContour(*Main()->Outline(), {{0, 0}, {0, 100}, {100, 0}});
    TGlyphLayerMaster* boldLayer = glyph->Layers().AddMaster(bold);
    AddContour(*boldLayer->Outline(), {{0, 0}, {0, 300}, {300, 0}});
    {
        // The scope ends this instance before the count below, which shows that asking for one at
        // a master adds no layer to the glyph.
        std::unique_ptr<TLayerInstance> main =
            glyph->Layers().InstanceNeededEx(font.FontMasters().DefaultMaster());
        EXPECT_EQ(main->Layer(), Main());
    }
    EXPECT_EQ(glyph->Layers().Count(), 2);

    // A disabled master is interpolated even though it has a layer.
    bold->SetEnabled(false);
    {
        std::unique_ptr<TLayerInstance> disabled = glyph->Layers().InstanceNeededEx(bold);
        EXPECT_TRUE(disabled->OwnsLayer());
        // Its own layer takes no part: the default alone remains.
        EXPECT_EQ(disabled->Layer()->Outline()->BoundingBox().Right, 100);
    }
    bold->SetEnabled(true);
    // The instance above was computed with bold left out. The next one has to take both masters
    // into account again.
    glyph->Layers().InvalidateInstance();

    TVarTuple half;
    half.Add(0.5);
    // Halfway between right edges 100 and 300: 100 + 0.5 * (300 - 100) = 200. With bold still left
    // out it would be 100.
    TLayerInterpolated middle(half);
    std::unique_ptr<TLayerInstance> between = glyph->Layers().InstanceNeededEx(&middle);
    EXPECT_TRUE(between->OwnsLayer());
    EXPECT_DOUBLE_EQ(between->Layer()->Outline()->BoundingBox().Right, 200);

    // Without layers an instance is an empty layer.
    glyph->Layers().DeleteMaster(bold);
    glyph->Layers().DeleteMaster(font.FontMasters().DefaultMaster());
    std::unique_ptr<TLayerInstance> none = glyph->Layers().InstanceNeededEx(&middle);
    EXPECT_TRUE(none->Layer()->Outline()->IsEmpty());
}

TEST_F(LayerCompatibilityTest, ForcedLayersAreInterpolated) {
    AddContour(*Main()->Outline(), {{0, 0}, {0, 100}, {100, 0}});
    TGlyphLayerMaster* boldLayer = glyph->Layers().AddMaster(bold);
    AddContour(*boldLayer->Outline(), {{0, 0}, {0, 300}, {300, 0}});
    TVarTuple half;
    half.Add(0.5);
    // The medium master has no layer in this glyph yet. ForceMaster creates one and fills it from
    // the other two, which puts its right edge at 100 + 0.5 * 200 = 200.
    TFontMaster* medium = font.FontMasters().AddMaster(half);
    TGlyphLayerMaster* layer = glyph->Layers().ForceMaster(medium, true);
    EXPECT_DOUBLE_EQ(layer->Outline()->BoundingBox().Right, 200);
    // The mark must be gone once the layer is filled. While it is set, an edit of the main outline
    // keeps the current interpolator instead of dropping it.
    EXPECT_FALSE(layer->States().Contains(lsInterpolating));

    TVarTuple light;
    light.Add(-1);
    font.FontMasters().AddMaster(light);
    // Four masters now exist and three have layers. The call adds the layer for the one at -1,
    // which lands at index 3 with the three points of the triangles it is computed from.
    glyph->Layers().ForceIntersections();
    ASSERT_EQ(glyph->Layers().Count(), 4);
    EXPECT_EQ(glyph->Layers().Items(3)->Outline()->NumberOfPoints(), 3);

    // Reinterpolating a master recomputes it from the others.
    layer->Outline()->MoveOutline(1000, 0);
    EXPECT_EQ(glyph->Layers().Reinterpolate(medium), layer);
    // The move put the right edge at 1200. Getting 200 back shows that the layer's own shifted
    // outline took no part in the result.
    EXPECT_DOUBLE_EQ(layer->Outline()->BoundingBox().Right, 200);
    EXPECT_FALSE(layer->Ignore());
}

TEST_F(LayerCompatibilityTest, CompatibilityCaches) {
    AddContour(*Main()->Outline(), {{0, 0}, {0, 100}, {100, 0}});
    AddContour(*Main()->Outline(), {{200, 0}, {200, 100}, {300, 0}});
    TGlyphLayerMaster* boldLayer = glyph->Layers().AddMaster(bold);
    // The same contours in the other order.
    AddContour(*boldLayer->Outline(), {{210, 0}, {210, 100}, {310, 0}});
    // Each contour has three on-curve points, so the structures match pairwise although contour 0
    // lies near x 0 in one layer and near x 210 in the other. Compatibility does not look at
    // positions.
    AddContour(*boldLayer->Outline(), {{10, 0}, {10, 100}, {110, 0}});
    TGlyphLayers& layers = glyph->Layers();
    EXPECT_TRUE(Main()->CompatibilityIssues().IsEmpty());
    EXPECT_TRUE(boldLayer->CompatibleOutlines());
    EXPECT_TRUE(layers.CompatibleLayers());

    // A different point structure.
    boldLayer->Outline()->Elements().Items(0)->AsPath()->Contour()->AddNewPointDouble(5, 5, true);
    // The point was added on the contour itself, so the outline has to be told. The compatibility
    // answers read above are then worked out afresh: four points against three in contour 0.
    boldLayer->Outline()->Changed();
    EXPECT_TRUE(boldLayer->CompatibilityIssues().Contains(lciOutlines));
    EXPECT_FALSE(layers.CompatibleLayers());
    EXPECT_TRUE(layers.InterpolationIssuesExtended().IsEmpty());
    // With a default layer to match against, a structural mismatch may still be repaired. The same
    // question is answered with no further down, where every layer is ignored.
    EXPECT_TRUE(layers.AllowMakeCompatible());

    // No default master layer: every layer has lciOutlines.
    Main()->SetIgnore(true);
    // This needs the stored pointer: with its own layer ignored, Main() already resolves to the
    // bold layer, and after this line it resolves to null.
    boldLayer->SetIgnore(true);
    layers.InvalidateCompatibility();
    EXPECT_EQ(layers.InterpolationIssues(), TInterpolationIssues{lciOutlines});
    EXPECT_TRUE(boldLayer->CompatibilityIssues().Contains(lciOutlines));
    EXPECT_FALSE(layers.CompatibleLayers());
    EXPECT_FALSE(layers.AllowMakeCompatible());
}

// Every sampled point of the cubic original lies near the converted contour.
void ExpectNear(const TContour& aCubic, const TContour& aConverted, double aMargin) {
    aCubic.IterateSegments([&](const TContourSegment& aSegment) {
        if (aSegment.SegmentType != stCubic) return;
        // Samples the parameters 1/8 to 7/8 and leaves out the segment's ends. The check goes one
        // way only: a stray extra part of the converted contour would not be noticed.
        for (int i = 1; i < 8; ++i) {
            const TCoordinatePoint p =
                TIntersecting::CubicPointAt(aSegment.ToBezierRecCubic(), i / 8.0);
            EXPECT_TRUE(aConverted.PointOnOutline(p, aMargin)) << p.X << " " << p.Y;
        }
    });
}

TEST_F(LayerCompatibilityTest, CurvesTowardsQuadraticKeepOneStructure) {
    AddCubicContour(*Main()->Outline(), 1);
    TGlyphLayerMaster* boldLayer = glyph->Layers().AddMaster(bold);
    AddCubicContour(*boldLayer->Outline(), 1.7);
    TGlyphLayers& layers = glyph->Layers();
    ASSERT_TRUE(layers.CompatibleLayers());
    // The conversion replaces the curves in the layers, so the cubic originals are copied first to
    // have something to measure the result against.
    TContour mainCubic(bcCubicCFF);
    mainCubic.Assign(*Main()->Outline()->Elements().Items(0)->AsPath()->Contour());
    TContour boldCubic(bcCubicCFF);
    boldCubic.Assign(*boldLayer->Outline()->Elements().Items(0)->AsPath()->Contour());
    // Clears the marks left by building the outlines, so that lsOutlineChanged below can only come
    // from the conversion.
    layers.ResetStates();

    layers.ForceCompatibleCurves(bcQuadraticTTF, 0.5);
    const TContour& mainQuad = *Main()->Outline()->Elements().Items(0)->AsPath()->Contour();
    const TContour& boldQuad = *boldLayer->Outline()->Elements().Items(0)->AsPath()->Contour();
    EXPECT_EQ(mainQuad.BezierCurve(), bcQuadraticTTF);
    EXPECT_EQ(boldQuad.BezierCurve(), bcQuadraticTTF);
    // Must hold before the loop, which indexes both contours with the count of the first.
    ASSERT_EQ(mainQuad.Count(), boldQuad.Count());
    for (qsizetype i = 0; i < mainQuad.Count(); ++i)
        EXPECT_EQ(mainQuad.Items(i)->OnCurve, boldQuad.Items(i)->OnCurve) << i;
    EXPECT_TRUE(layers.CompatibleLayers());
    EXPECT_TRUE(layers.CalcCombinedStates().Contains(lsOutlineChanged));
    ExpectNear(mainCubic, mainQuad, 1.0);
    ExpectNear(boldCubic, boldQuad, 1.0);

    // Already quadratic in the main outline: nothing happens, even where
    // another layer is cubic.
    TElementSelection selection;
    selection.AddSelection(0);
    // Turns only the bold path back to cubic, which leaves the layers with different curve kinds
    // while the main outline stays quadratic.
    boldLayer->Outline()->Elements().Items(0)->AsPath()->SetBezierCurve(bcCubicCFF, 0.5);
    layers.KeepCompatibleCurves(selection, bcQuadraticTTF);
    EXPECT_EQ(boldLayer->Outline()->Elements().Items(0)->AsPath()->Contour()->BezierCurve(),
              bcCubicCFF);

    // Towards cubic every layer's path at the index is converted.
    layers.KeepCompatibleCurves(selection, bcCubicCFF);
    EXPECT_EQ(Main()->Outline()->Elements().Items(0)->AsPath()->Contour()->BezierCurve(),
              bcCubicCFF);
    EXPECT_EQ(boldLayer->Outline()->Elements().Items(0)->AsPath()->Contour()->BezierCurve(),
              bcCubicCFF);
}

TEST_F(LayerCompatibilityTest, IncompatibleLayersAreConvertedOneByOne) {
    AddCubicContour(*Main()->Outline(), 1);
    TGlyphLayerMaster* boldLayer = glyph->Layers().AddMaster(bold);
    AddCubicContour(*boldLayer->Outline(), 1.5);
    // A second contour in the bold layer only: two elements against one, so the layers cannot be
    // converted as matching pairs.
    AddCubicContour(*boldLayer->Outline(), 0.5);
    ASSERT_FALSE(boldLayer->CompatibleOutlines());
    glyph->Layers().ForceCompatibleCurves(bcQuadraticTTF, 0.5);
    // The loop also covers element 1, which has no counterpart in the main outline and must be
    // converted all the same.
    for (const TOutlineElement* element : boldLayer->Outline()->Elements())
        EXPECT_EQ(element->AsPath()->Contour()->BezierCurve(), bcQuadraticTTF);
    EXPECT_EQ(Main()->Outline()->Elements().Items(0)->AsPath()->Contour()->BezierCurve(),
              bcQuadraticTTF);
}

}  // namespace
}  // namespace qm::test
