// The glyph-outline model: instances of synthetic outlines against fontTools'
// VariationModel, exact masters, incompatible and unbounded masters.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "glyph/GlyphTestSupport.h"
#include "glyph/layers/OutlineMetrics.h"
#include "variations/VariationsTestSupport.h"
#include "variations/masters/BaseLayer.h"
#include "variations/masters/FontMaster.h"
#include "variations/masters/FontMasters.h"
#include "variations/model/GlyphOutlineModel.h"

namespace qm::test {
namespace {

// Points, component offsets and matrices, and the advance width of a layer.
std::vector<double> Values(const TBaseGlyphLayer& aLayer) {
    // The order is fixed: x and y of each contour point, six numbers per component, the advance
    // width last. For the outline of BuildDefault that is 8 * 2 + 6 + 1 = 23 values, and tests
    // compare two layers index by index on that basis.
    std::vector<double> values;
    const TOutlineElements& elements = aLayer.Outline()->Elements();
    for (const TContour* contour : elements.OutlineContours())
        for (qsizetype i = 0; i < contour->Count(); ++i) {
            values.push_back(contour->Items(i)->Coordinate.X);
            values.push_back(contour->Items(i)->Coordinate.Y);
        }
    for (const TCompositeMember* m : elements.OutlineComponents())
        values.insert(values.end(),
                      {m->offsetX, m->offsetY, m->xScale, m->yScale, m->scale01, m->scale10});
    values.push_back(aLayer.Metrics()->ValueAW());
    return values;
}

// The initialisers run in declaration order and both glyphs are added to font, so font has to stay
// the first member. The generator has a constant seed, so each new Scene draws the same sequence;
// adding or reordering draws changes the data of the tests that use it.
struct Scene {
    TFontContainer font;
    TGlyphContainer* base = AddNamedGlyph(font, "b");
    TGlyphContainer* glyph = AddNamedGlyph(font, "a");
    std::mt19937 random{26};

    // aCount can be 2 at most, the number of tags. The arguments 100, 400, 900 are on the user
    // scale of the axis, while master tuples and locations are normalised, with the default at 0.
    void AddAxes(int aCount) {
        const char* tags[] = {"wght", "wdth"};
        for (int i = 0; i < aCount; ++i) {
            AddAxis(font.VariationAxes(), tags[i], 100, 400, 900);
            font.VariationAxes().RebuildIds();
            font.FontMasters().AddVariationAxis(i);
        }
    }

    TFontMaster* AddMaster(std::initializer_list<double> aTuple) {
        return font.FontMasters().AddMaster(Tuple(aTuple));
    }

    // A default outline of two quadratic contours and one transformed component.
    void BuildDefault() {
        // The base glyph needs an outline of its own because the component added below refers to
        // it.
        AddContour(*base->MainOutline(), {{0, 0}, {0, 100}, {100, 100}, {100, 0}});
        TOutlineBase& outline = *glyph->MainOutline();
        AddContour(outline, {{0, 0}, {0, 700}, {300, 800, false}, {600, 700}, {600, 0}});
        AddContour(outline, {{100, 100}, {200, 400, false}, {300, 100}});
        TCompositeMember* member = AddMember(outline, base, 50, 60);
        // Two matrix entries are changed so that a mix-up of the scale fields shows in the
        // comparisons, which a plain identity matrix would hide.
        member->xScale = 0.8;
        member->scale01 = 0.1;
        // 640 is used again as the centre of the random widths in AddVariedLayer and as the width
        // expected of an emptied instance.
        glyph->DefaultMetrics()->InitAW(640);
    }

    // A layer for aMaster: the default outline moved at random.
    TGlyphLayerMaster* AddVariedLayer(TFontMaster* aMaster) {
        std::uniform_real_distribution<double> move(-120, 120);
        std::uniform_real_distribution<double> scale(-0.3, 0.3);
        std::uniform_int_distribution<int32_t> width(-200, 200);
        TGlyphLayerMaster* layer = glyph->Layers().AddMaster(aMaster);
        // The copy comes first so that the layer has the same contours, point counts and component
        // as the default. Only numbers are changed after it, which keeps the two compatible for
        // interpolation.
        layer->CopyFrom(*glyph->Layers().DefaultMaster());
        TOutlineElements& elements = layer->Outline()->Elements();
        for (TContour* contour : elements.OutlineContours())
            for (qsizetype i = 0; i < contour->Count(); ++i) {
                contour->Items(i)->Coordinate.X += move(random);
                contour->Items(i)->Coordinate.Y += move(random);
            }
        // Offsets move by up to 120 units, but matrix entries by 0.3 at most: the default xScale
        // of 0.8 ends up between 0.5 and 1.1.
        for (TCompositeMember* m : elements.OutlineComponents()) {
            m->offsetX += move(random);
            m->offsetY += move(random);
            m->xScale += scale(random);
            m->yScale += scale(random);
            m->scale01 += scale(random);
            m->scale10 += scale(random);
        }
        // The coordinates above were written straight into the points, so the outline is told of
        // the change here.
        layer->Outline()->Changed();
        layer->Metrics()->InitAW(640 + width(random));
        return layer;
    }

    // The location is passed on as a raw pointer and stays owned by aHolder. Callers declare the
    // holder before the instance, so that it is destroyed after it.
    std::unique_ptr<TLayerInstance> Instance(const TVarTuple& aTuple,
                                             std::unique_ptr<TLayerInterpolated>& aHolder) {
        aHolder = std::make_unique<TLayerInterpolated>(aTuple);
        return glyph->Layers().InstanceNeededEx(aHolder.get());
    }
};

// Inheriting Scene gives each TEST_F a font of its own. Tests that loop over cases build a local
// Scene per case instead, since axes, masters and layers would otherwise pile up.
class GlyphOutlineModelTest : public ::testing::Test, public Scene {};

// The bounds low and high apply to each axis alike. The first design goes up to 1.4, past its last
// master at 1, so part of its locations are extrapolated.
struct DesignCase {
    const char* name;
    std::vector<std::vector<double>> tuples;  // the default first
    double low, high;                         // of the random locations per axis
};

// The oracle's input is a line of sizes, a line per master with its tuple and then its values, and
// a line per location. For "square" the master lines hold 2 + 23 = 25 numbers each, and 30 lines
// of 2 numbers follow.
TEST(GlyphOutlineModelOracleTest, InstancesMatchFontTools) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    const DesignCase designs[] = {
        {"one axis, extrapolated", {{0}, {0.5}, {1}}, 0, 1.4},
        {"corners", {{0, 0}, {1, 1}, {-1, 1}, {1, -1}, {-1, -1}}, -1, 1},
        {"square", {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, 0, 1},
    };
    for (const DesignCase& d : designs) {
        SCOPED_TRACE(d.name);
        Scene scene;
        auto& font = scene.font;
        auto* glyph = scene.glyph;
        auto& random = scene.random;
        const size_t axes = d.tuples.front().size();
        scene.AddAxes(int(axes));
        scene.BuildDefault();
        // Entry m of layers belongs to entry m of d.tuples. The default layer takes place 0, which
        // is why the default has to be listed first and the loop below starts at 1.
        std::vector<TGlyphLayerMaster*> layers{glyph->Layers().DefaultMaster()};
        for (size_t m = 1; m < d.tuples.size(); ++m) {
            TVarTuple tuple;
            for (double v : d.tuples[m])
                tuple.Add(v);
            layers.push_back(scene.AddVariedLayer(font.FontMasters().AddMaster(tuple)));
        }
        // One width serves for all masters, because the other layers are copies of the default
        // with the same structure.
        const size_t width = Values(*layers[0]).size();
        QByteArray input = QByteArray::number(qsizetype(axes)) + ' ' +
                           QByteArray::number(qsizetype(layers.size())) + ' ' +
                           QByteArray::number(qsizetype(width)) + " 1\n";
        for (size_t m = 0; m < layers.size(); ++m) {
            for (double v : d.tuples[m])
                input += Number(v) + ' ';
            for (double v : Values(*layers[m]))
                input += Number(v) + ' ';
            input += '\n';
        }
        std::uniform_real_distribution<double> coordinate(d.low, d.high);
        std::vector<TVarTuple> locations;
        for (int n = 0; n < 30; ++n) {
            TVarTuple tuple;
            for (size_t i = 0; i < axes; ++i) {
                tuple.Add(coordinate(random));
                // The number is read back from the tuple, so the oracle gets the coordinate as the
                // model holds it.
                input += Number(tuple[qsizetype(i)]) + ' ';
            }
            input += '\n';
            locations.push_back(tuple);
        }
        const QList<QByteArray> lines = FontTools(kVariationModelScript, input);
        // The sizes are asserted before the loops because the lines, and later the numbers in
        // them, are indexed without further checks.
        ASSERT_EQ(lines.size(), qsizetype(locations.size()));
        for (size_t n = 0; n < locations.size(); ++n) {
            std::unique_ptr<TLayerInterpolated> location;
            std::unique_ptr<TLayerInstance> instance = scene.Instance(locations[n], location);
            ASSERT_TRUE(instance->OwnsLayer());
            const std::vector<double> ours = Values(*instance->Layer());
            const QList<double> expected = Numbers(lines[qsizetype(n)]);
            ASSERT_EQ(ours.size(), size_t(expected.size()));
            // The index printed on failure tells what differs: 0 to 15 are point coordinates, 16
            // to 21 the component, 22 the advance width.
            for (size_t k = 0; k < ours.size(); ++k)
                EXPECT_NEAR(ours[k], expected[qsizetype(k)], 0.25)
                    << k << " at " << locations[n].ToLogString().toStdString();
        }
        // At every master, interpolating (as for a disabled master) gives it back.
        for (TGlyphLayerMaster* layer : layers) {
            // The copy is filled by InterpolateLayer directly instead of through InstanceNeededEx,
            // so the result is the model's own sum, and the tolerance can be far tighter than the
            // one above.
            TGlyphLayerInterpolated copy(&glyph->Layers(), layer->Master()->Tuple());
            glyph->Layers().InterpolateLayer(copy);
            const std::vector<double> want = Values(*layer);
            const std::vector<double> got = Values(copy);
            ASSERT_EQ(got.size(), want.size());
            for (size_t k = 0; k < got.size(); ++k)
                EXPECT_NEAR(got[k], want[k], 1e-6) << k;
        }
    }
}

TEST_F(GlyphOutlineModelTest, IncompatibleMasterEmptiesTheInstancesItReaches) {
    AddAxes(1);
    BuildDefault();
    TGlyphLayerMaster* half = AddVariedLayer(AddMaster({0.5}));
    // The extra contour makes 11 points in 3 contours against 8 in 2 for the other masters, so no
    // point-by-point difference can be formed for this one.
    AddContour(*half->Outline(), {{0, 0}, {5, 5}, {9, 0}});
    AddVariedLayer(AddMaster({1}));
    AddVariedLayer(AddMaster({-1}));
    // The interpolator is built on demand, so this call has to come before CurrentInterpolator.
    glyph->Layers().NeedInterpolator();
    auto* model = static_cast<TGlyphLayerInterpolator*>(glyph->Layers().CurrentInterpolator());
    const TTupleVariationHeaders& headers = model->TupleVariationHeaders();
    EXPECT_FALSE(headers.FullyCompatible());
    int incompatible = 0;
    for (const TVarBaseHeader* header : headers)
        if (header->Incompatible()) {
            ++incompatible;
            // The header of the incompatible master stays in the list, marked, so that the
            // locations it covers can be recognised.
            EXPECT_EQ(header->PeakTuple()[0], 0.5);
        }
    EXPECT_EQ(incompatible, 1);
    struct TCase {
        double At;
        bool Empty;
    };
    // The master at 0.5 lies between those at 0 and 1, so its region is 0 to 1. Both 0.25 and 0.75
    // are inside it and give an empty outline with the default width; -0.5 is outside and
    // interpolates as usual.
    for (const TCase c : {TCase{0.25, true}, TCase{0.75, true}, TCase{-0.5, false}}) {
        std::unique_ptr<TLayerInterpolated> location;
        std::unique_ptr<TLayerInstance> instance = Instance(Tuple({c.At}), location);
        EXPECT_EQ(instance->Layer()->Outline()->IsEmpty(), c.Empty) << c.At;
        if (c.Empty) {
            EXPECT_EQ(instance->Layer()->Metrics()->ValueAW(), 640) << c.At;
        }
    }
}

TEST_F(GlyphOutlineModelTest, HeadersOfOneMasterOrAnUnboundedOne) {
    AddAxes(2);
    BuildDefault();
    // Only the default master has a layer so far, and it contributes no deltas of its own, hence
    // no headers.
    glyph->Layers().NeedInterpolator();
    auto* model = static_cast<TGlyphLayerInterpolator*>(glyph->Layers().CurrentInterpolator());
    EXPECT_EQ(model->TupleVariationHeaders().Count(), 0);

    // Without the default master among the masters nothing bounds the other.
    AddVariedLayer(AddMaster({0.5, 0.5}));
    font.FontMasters().DefaultMaster()->SetEnabled(false);
    // The interpolator built above still reflects the old masters. It is dropped and built again,
    // and the pointer is fetched anew because the earlier one belongs to the old model.
    glyph->Layers().InvalidateInstance();
    glyph->Layers().NeedInterpolator();
    model = static_cast<TGlyphLayerInterpolator*>(glyph->Layers().CurrentInterpolator());
    EXPECT_EQ(model->TupleVariationHeaders().Count(), 0);
    font.FontMasters().DefaultMaster()->SetEnabled(true);
}

TEST_F(GlyphOutlineModelTest, HeaderDeltaLayout) {
    AddAxes(1);
    BuildDefault();
    TGlyphLayerMaster* bold = glyph->Layers().AddMaster(AddMaster({1}));
    bold->CopyFrom(*glyph->Layers().DefaultMaster());
    // Moving the outline shifts the points and the component offset alike, so the first nine
    // deltas are all (10, 20).
    bold->Outline()->MoveOutline(10, 20);
    bold->Metrics()->InitAW(700);
    glyph->Layers().NeedInterpolator();
    auto* model = static_cast<TGlyphLayerInterpolator*>(glyph->Layers().CurrentInterpolator());
    ASSERT_EQ(model->TupleVariationHeaders().Count(), 1);
    const TTupleVariationHeader& header = *model->TupleVariationHeaders().Header(0);
    // Eight points, one component, four phantom points.
    ASSERT_EQ(header.Deltas().Count(), 8 + 1 + 4);
    ASSERT_EQ(header.Transform().size(), 1u);
    for (qsizetype k = 0; k < 9; ++k) {
        EXPECT_DOUBLE_EQ(header.Deltas().Items(k)->delta.X, 10) << k;
        EXPECT_DOUBLE_EQ(header.Deltas().Items(k)->delta.Y, 20) << k;
    }
    // Entries 9 to 12 are the phantom points. Entry 10 carries the advance change in x: 700 - 640
    // = 60.
    EXPECT_DOUBLE_EQ(header.Deltas().Items(10)->delta.X, 60);
    EXPECT_EQ(header.StartTuple()[0], 0);
    // No master lies beyond 1, so the region ends at its own peak.
    EXPECT_EQ(header.EndTuple()[0], 1);
}

// Everything an instance layer holds that a new copy of the default layer
// sets: values, point kinds and flags, element flags, closings, the member
// fields a copy leaves at their first values, and the metrics.
std::vector<double> Everything(const TBaseGlyphLayer& aLayer) {
    // Flags and kinds are stored as numbers so that one vector comparison covers them all. The
    // default outline gives 23 values, 12 and 8 for its contours, 5 for the component, 3 metrics
    // and the hinting size: 52. A changed structure shows as a different length.
    std::vector<double> all = Values(aLayer);
    const TOutlineElements& elements = aLayer.Outline()->Elements();
    for (const TOutlineElement* element : elements) {
        all.push_back(element->Flags.Contains(efSelected));
        // AsPath gives null for a component, so the other branch can take the element as one.
        if (const TOutlinePath* path = element->AsPath()) {
            all.push_back(path->Contour()->Closed());
            for (const TTrueTypePoint* point : *path->Contour())
                all.insert(all.end(), {double(point->OnCurve),
                                       double(point->Flags.Contains(ttpfSelected))});
        } else {
            const TCompositeMember& m = *element->AsComponent()->CompositeMember();
            all.insert(all.end(), {double(m.UseRound), double(m.UseMetrics),
                                   double(m.OverlapCompound), double(m.Match1)});
        }
    }
    const TOutlineMetrics& metrics = *aLayer.Metrics();
    all.insert(all.end(), {metrics.HorizontalOffset(), metrics.VerticalOffset(),
                           metrics.ValueAH()});
    all.push_back(aLayer.Outline()->Instructions().size());
    return all;
}

// A glyph keeps the layer of an instance its caller left unchanged and fills it
// again for the next one. Whatever the caller did to the layer, and whatever
// changed in the glyph meanwhile, the next instance equals one filled anew.
TEST_F(GlyphOutlineModelTest, KeptInstanceLayerIsFilledAsANewOne) {
    struct TCase {
        const char* name;
        std::function<void(Scene&, TGlyphLayerNew&)> edit;
    };
    const std::vector<TCase> cases = {
        {"nothing", [](Scene&, TGlyphLayerNew&) {}},
        {"points moved and flagged unannounced",
         [](Scene&, TGlyphLayerNew& aLayer) {
             TContour& contour = *aLayer.Outline()->Elements().OutlineContours().front();
             // No Changed() follows these writes, so the refill cannot rely on being told of them.
             contour.Items(1)->Coordinate.X += 33;
             contour.Items(1)->OnCurve = !contour.Items(1)->OnCurve;
             contour.Items(2)->Flags.Include(ttpfSelected);
             contour.SetClosed(false);
         }},
        {"element and member fields unannounced",
         [](Scene&, TGlyphLayerNew& aLayer) {
             TOutlineElements& elements = aLayer.Outline()->Elements();
             elements.Items(0)->MarkSelected();
             TCompositeMember& m = *elements.OutlineComponents().front();
             m.UseRound = true;
             m.OverlapCompound = true;
             m.Match1 = 3;
             // The default offset is 50 and masters move it by 120 at most, so a left-over 1e5
             // could not pass for an interpolated value.
             m.offsetX = 1e5;
         }},
        {"a contour deleted",
         [](Scene&, TGlyphLayerNew& aLayer) { aLayer.Outline()->Elements().Delete(0); }},
        {"a point added unannounced",
         [](Scene&, TGlyphLayerNew& aLayer) {
             // The second contour now has four points where the masters have three, so refilling
             // has to correct the count as well as the values.
             aLayer.Outline()->Elements().OutlineContours().back()->AddCopy(
                 TTrueTypePoint(TCoordinatePoint{1, 2}, true));
         }},
        {"metrics and hinting",
         [](Scene&, TGlyphLayerNew& aLayer) {
             aLayer.Metrics()->InitAW(12);
             aLayer.Outline()->SetInstructions(QByteArray("\x01\x02", 2));
         }},
        {"mask made", [](Scene&, TGlyphLayerNew& aLayer) { aLayer.ClearMask(); }},
        {"every master edited",
         [](Scene& aScene, TGlyphLayerNew&) {
             for (TGlyphLayerMaster* layer : aScene.glyph->Layers()) {
                 // All masters get the same contour and so stay compatible. The layer kept from
                 // the first instance has two contours, while the next instance must have three.
                 AddContour(*layer->Outline(), {{0, 0}, {10, 10}, {20, 0}});
                 layer->Outline()->Changed();
             }
         }},
    };
    for (const TCase& c : cases) {
        Scene scene;
        scene.AddAxes(1);
        scene.BuildDefault();
        scene.AddVariedLayer(scene.AddMaster({1}));
        scene.AddVariedLayer(scene.AddMaster({-1}));
        // The holders stand outside the block below, so that the locations outlive the instances
        // made for them.
        std::unique_ptr<TLayerInterpolated> first, second, fresh;
        {
            // The two locations lie on opposite sides of the default: 0.3 takes its change from
            // the master at 1, -0.6 from the one at -1. Values left over from the first would
            // therefore show in the second.
            std::unique_ptr<TLayerInstance> instance = scene.Instance(Tuple({0.3}), first);
            ASSERT_TRUE(instance->OwnsLayer());
            // The instance dies at the end of this block, which hands its layer back to the glyph.
            // Without the block the next instance could not be filled into that layer.
            c.edit(scene, *instance->Layer());
        }
        const std::vector<double> got =
            Everything(*scene.Instance(Tuple({-0.6}), second)->Layer());
        // A new model keeps no layer: its instance is a new copy.
        scene.glyph->Layers().InvalidateInstance();
        const std::vector<double> want = Everything(*scene.Instance(Tuple({-0.6}), fresh)->Layer());
        // The comparison is exact, because a refilled layer and a new one have to go through the
        // same arithmetic.
        EXPECT_EQ(got, want) << c.name;
    }
}

// Instances alive together, or alive after their glyph, each keep their own layer.
TEST_F(GlyphOutlineModelTest, InstanceLayersOutliveEachOtherAndTheGlyph) {
    AddAxes(1);
    BuildDefault();
    AddVariedLayer(AddMaster({1}));
    std::unique_ptr<TLayerInterpolated> a, b, c;
    std::unique_ptr<TLayerInstance> kept = Instance(Tuple({0.5}), a);
    const std::vector<double> values = Values(*kept->Layer());
    std::unique_ptr<TLayerInstance> other = Instance(Tuple({0.25}), b);
    // Releasing this instance leaves a layer filled for 0.25 to be used again. The next instance,
    // at 0.5, must show nothing of it and must not share the layer that is still held by kept.
    other.reset();
    std::unique_ptr<TLayerInstance> again = Instance(Tuple({0.5}), c);
    EXPECT_EQ(Values(*again->Layer()), values);
    EXPECT_NE(again->Layer(), kept->Layer());
    // The glyph goes first: the layers still held are freed by their instances.
    font.DeleteByGlyph(glyph);
    kept.reset();
    again.reset();
}

}  // namespace
}  // namespace qm::test
