/*
 * Checks how a font container keeps its axes, masters, glyph layers and instances in step while it
 * is edited or cut down for export. Most tests build a small font with VariableFontBuilder, run
 * one operation on it, then look at the counts, coordinates and names that remain. Coordinates are
 * positional: entry i of a location belongs to the axis whose LocationIndex is i, so axes have to
 * exist before masters are placed. After operations that remove masters, ExpectInsideBox is the
 * shared consistency check, and it needs the builder's glyph to be still in the font.
 */
#include <gtest/gtest.h>

#include <optional>

#include "fontdata/FontException.h"
#include "fontdata/glyphnames/GlyphNames.h"
#include "glyph/GlyphTestSupport.h"
#include "variations/designspace/StyleAttributes.h"
#include "variations/designspace/VarInstances.h"
#include "variations/designspace/VariableFonts.h"
#include "variations/masters/BaseLayer.h"
#include "variations/masters/FontMaster.h"

namespace qm {
namespace {

using test::AddContour;

// Copies into a plain vector so that one EXPECT_EQ compares the length and the order of the values
// together.
std::vector<float> Values(const TVarCoordinates& aCoordinates) {
    std::vector<float> values;
    for (qsizetype i = 0; i < aCoordinates.Count(); ++i)
        values.push_back(aCoordinates[i]);
    return values;
}

// The values must come in location order, with one for each non-global axis.
TVarCoordinates Coords(std::initializer_list<float> aValues) {
    TVarCoordinates coordinates;
    for (float value : aValues)
        coordinates.Add(value);
    return coordinates;
}

// A font whose axes are given as (tag, min, default, max), with one master per
// location (the first is the default) and one glyph with a box in every master.
class VariableFontBuilder {
public:
    // Discrete has a default, so a continuous axis can be written with four values, as in {"wght",
    // 100, 400, 900}.
    struct TAxisDef {
        const char* Tag;
        double Min, Def, Max;
        bool Discrete = false;
    };

    // Axes come first because each master location needs one value per axis. The ranges passed
    // here are only a start: MastersChanged at the end can replace them with ranges taken from the
    // masters.
    VariableFontBuilder(std::initializer_list<TAxisDef> aAxes,
                        std::initializer_list<std::initializer_list<float>> aMasters) {
        for (const TAxisDef& def : aAxes) {
            // Index -1 appends the axis, and false makes it non-global, so it takes up one entry
            // in each location.
            TVariationAxis* axis = font.AddVariationAxis(-1, false);
            axis->InitByTag(TTag(def.Tag));
            axis->minValue = def.Min;
            axis->defaultValue = def.Def;
            axis->maxValue = def.Max;
            axis->axisDiscrete = def.Discrete;
        }
        glyph = font.AddGlyph();
        glyph->SetName(QStringLiteral("A"));
        font.AddCharacter('A', 0);
        bool first = true;
        for (const auto& location : aMasters) {
            // A new font already has a default master, so the first location reuses it. Adding one
            // here as well would leave a master too many.
            TFontMaster* master =
                first ? font.FontMasters().DefaultMaster() : font.FontMasters().AddMaster();
            master->SetCoordinates(Coords(location));
            master->SetName(font.VariationAxes().DisplayName(master->Coordinates()));
            TGlyphLayerMaster* layer = glyph->Layers().ForceMaster(master, false);
            // The box width follows the first coordinate: {400, 100} gives 500, and an empty
            // location gives 100 without reading begin(). Masters that differ only in a later
            // coordinate get boxes of equal width.
            const double w = 100 + (location.size() > 0 ? *location.begin() : 0.0f);
            AddContour(*layer->Outline(), {{0, 0}, {0, 700}, {w, 700}, {w, 0}});
            // One instance is added per master at the same location, so instance i matches master
            // i. Tests that index VarInstances rely on this order.
            TVarInstance* instance = font.VarInstances().AddInstance();
            instance->Coordinates().Assign(master->Coordinates());
            instance->StyleName().SetDefaultName(master->Name());
            first = false;
        }
        // Must follow the loop, because the axis ranges are worked out from the finished set of
        // masters.
        font.MastersChanged();
    }

    // Every master, glyph layer and instance lies inside the axes' design ranges.
    void ExpectInsideBox() {
        TVarCoordinates lo, hi;
        font.VariationAxes().RebuildIds();
        font.VariationAxes().SetDSMin(lo);
        font.VariationAxes().SetDSMax(hi);
        const qsizetype used = font.VariationAxes().Used();
        for (const TFontMaster* master : font.FontMasters()) {
            // A wrong count leaves this helper before coordinate lists of different lengths are
            // compared. ASSERT returns from the helper alone, so the calling test still runs on.
            ASSERT_EQ(master->Coordinates().Count(), used);
            EXPECT_FALSE(master->Coordinates().Less(lo) || master->Coordinates().More(hi))
                << master->Name().toStdString();
        }
        for (const TVarInstance* instance : font.VarInstances()) {
            ASSERT_EQ(instance->Coordinates().Count(), used);
            EXPECT_FALSE(instance->Coordinates().Less(lo) || instance->Coordinates().More(hi));
        }
        // Removing a master has to take its layers along, otherwise a layer would refer to a
        // master that is no longer in the font's list.
        for (const TGlyphContainer* g : font)
            for (const TGlyphLayerMaster* layer : g->Layers())
                EXPECT_TRUE(font.FontMasters().Contains(layer->BaseLayer()->AsMaster()));
        EXPECT_NE(glyph->Layers().DefaultMaster(), nullptr);
    }

    TFontContainer font;
    // Obtained from font and not released here; usable as long as the font keeps this glyph.
    TGlyphContainer* glyph = nullptr;
};

TEST(FontVariations, AxesKeepCoordinatesAlignedAroundGlobalAxes) {
    TFontContainer font;
    // A global axis holds a place in the axis list but none in the locations, so wght, second in
    // the list, still gets LocationIndex 0.
    font.AddVariationAxis(-1, true)->InitByTag(TTag("ital"));
    TVariationAxis* wght = font.AddVariationAxis(-1, false);
    EXPECT_EQ(wght->LocationIndex(), 0);
    font.FontMasters().DefaultMaster()->SetCoordinates(Coords({400}));
    // Inserted before the global axis: location 0, so the weight moves to 1.
    TVariationAxis* wdth = font.AddVariationAxis(0, false);
    font.FontMasters().DefaultMaster()->SetCoordinates(Coords({100, 400}));
    TVarInstance* instance = font.AddVarInstance();
    instance->Coordinates().Assign(Coords({100, 400}));
    EXPECT_EQ(wdth->LocationIndex(), 0);
    EXPECT_EQ(wght->LocationIndex(), 1);
    // A global axis adds no coordinate anywhere.
    font.AddVariationAxis(1, true);
    EXPECT_EQ(font.FontMasters().DefaultMaster()->Coordinates().Count(), 2);
    EXPECT_EQ(instance->Coordinates().Count(), 2);
    // Axes: wdth, global, ital(global), wght. Moving wght to the front moves
    // its own coordinate even though a global axis sits at the old place.
    font.MoveVariationAxis(3, 0);
    // The arguments 3 and 0 are axis positions, while the values move from location 1 to location
    // 0, turning {100, 400} into {400, 100}. Position 3 would lie beyond the end of a two-entry
    // location.
    EXPECT_EQ(Values(font.FontMasters().DefaultMaster()->Coordinates()),
              (std::vector<float>{400, 100}));
    EXPECT_EQ(Values(instance->Coordinates()), (std::vector<float>{400, 100}));
    // Axis 0 is now wght, so its 400 goes and the 100 of wdth stays.
    font.DeleteVariationAxis(0);
    EXPECT_EQ(Values(instance->Coordinates()), (std::vector<float>{100}));
    EXPECT_EQ(font.VariationAxes().Count(), 3);
    // Three axes are left at 0 to 2, which makes 3 the first index out of range.
    EXPECT_THROW(font.DeleteVariationAxis(3), Exception);
}

TEST(FontVariations, DefaultInstanceOfStaticAndVariableFonts) {
    TFontContainer font;
    // With no instances the getter falls back to the dummy instead of returning null.
    EXPECT_EQ(font.GetDefaultVarInstance(), font.VarInstances().Dummy());
    font.ForceDefaultInstance();
    ASSERT_EQ(font.VarInstances().Count(), 1);
    EXPECT_TRUE(font.VarInstances().Items(0)->Include());
    EXPECT_EQ(font.GetDefaultVarInstance(), font.VarInstances().Items(0));

    VariableFontBuilder b({{"wght", 100, 400, 900}}, {{400}});
    // The builder has already placed an instance at 400; clearing it makes ForceDefaultInstance
    // create a new one.
    b.font.VarInstances().Clear();
    b.font.ForceDefaultInstance();
    ASSERT_EQ(b.font.VarInstances().Count(), 1);
    // In a variable font the forced instance is selected but not included, whereas the static font
    // above includes it.
    EXPECT_FALSE(b.font.VarInstances().Items(0)->Include());
    EXPECT_TRUE(b.font.VarInstances().Items(0)->Selected());
}

TEST(FontVariations, AxisRangeFollowsTheMasters) {
    // The declared 100, 400 and 900 give way to the masters: the lowest and highest locations set
    // the range, and the first master sets the default.
    VariableFontBuilder b({{"wght", 100, 400, 900}}, {{300}, {700}});
    const TVariationAxis* axis = b.font.VariationAxes().Items(0);
    EXPECT_DOUBLE_EQ(axis->minValue, 300);
    EXPECT_DOUBLE_EQ(axis->maxValue, 700);
    EXPECT_DOUBLE_EQ(axis->defaultValue, 300);
}

// With a bent value map the default's design value differs from its user value:
// the new instance takes the design value once, not mapped a second time.
TEST(FontVariations, AddedInstanceSitsAtTheDefaultMaster) {
    VariableFontBuilder b({{"wght", 100, 400, 900}}, {{300}, {900}});
    TVariationAxis* axis = b.font.VariationAxes().Items(0);
    axis->AddMap(100, 100);
    axis->AddMap(400, 300);
    axis->AddMap(900, 900);
    // Recalculates the user-side range now that the map exists: the default master's design value
    // 300 maps back to user value 400.
    b.font.MastersChanged();
    ASSERT_DOUBLE_EQ(axis->defaultValue, 400);
    b.font.VarInstances().Clear();
    TVarInstance* added = b.font.AddVarInstance();
    // Mapping 300 once more would give about 233.3, since user values 100 to 400 are spread over
    // design values 100 to 300.
    EXPECT_EQ(Values(added->Coordinates()), (std::vector<float>{300}));
    EXPECT_EQ(b.font.GetDefaultVarInstance(), added);
}

TEST(FontVariations, InstanceClassesFromCoordinates) {
    struct TCase {
        float Weight, Width;
        int32_t WeightClass, WidthClass;
    };
    const TCase cases[] = {
        {650, 125, 650, 7}, {400, 100, 400, 5}, {100, 50, 100, 1}, {900, 200, 900, 9}};
    VariableFontBuilder b({{"wght", 100, 400, 900}, {"wdth", 50, 100, 200}}, {{400, 100}});
    for (const TCase& c : cases) {
        TVarInstance instance;
        instance.Coordinates().Assign(Coords({c.Weight, c.Width}));
        TPanose panose;
        // What the other PANOSE digits mean depends on the family type, so it is set before the
        // weight digit is updated.
        panose.FamilyType = 2;
        instance.SetPanose(panose);
        // The instance is not in the font's list; the font's axes tell which coordinate is weight
        // and which is width.
        b.font.UpdateAxisValues(instance);
        EXPECT_EQ(instance.WeightClass(), c.WeightClass);
        EXPECT_EQ(instance.WidthClass(), c.WidthClass);
        EXPECT_EQ(instance.Panose().Weight, WeightClassToPanoseWeight(c.WeightClass));
    }
}

TEST(FontVariations, RemoveVarKeepsTheFirstDefaultInstance) {
    VariableFontBuilder b({{"wght", 100, 400, 900}}, {{400}, {900}});
    // A second instance at the default location, so the order is 400, 900, 400 and RemoveVar has
    // two candidates to keep.
    TVarInstance* second = b.font.VarInstances().AddInstance();
    second->Coordinates().Assign(Coords({400}));
    TVarInstance* first = b.font.VarInstances().Items(0);
    b.font.RemoveVar();
    ASSERT_EQ(b.font.VarInstances().Count(), 1);
    // Compares pointers: the original object has to survive, not an equal copy.
    EXPECT_EQ(b.font.VarInstances().Items(0), first);
    EXPECT_EQ(b.font.FontMasters().Count(), 1);
    EXPECT_EQ(b.glyph->Layers().Count(), 1);
    EXPECT_FALSE(b.font.IsVariable());
    b.ExpectInsideBox();
}

TEST(FontVariations, DeleteMasterDropsItsGlyphLayers) {
    VariableFontBuilder b({{"wght", 100, 400, 900}}, {{400}, {100}, {900}});
    ASSERT_EQ(b.glyph->Layers().Count(), 3);
    // Index 1 is the master at 100. The instance the builder put there must not be left outside
    // the resulting axis range, which ExpectInsideBox checks.
    b.font.DeleteMaster(1);
    EXPECT_EQ(b.font.FontMasters().Count(), 2);
    EXPECT_EQ(b.glyph->Layers().Count(), 2);
    b.ExpectInsideBox();
}

TEST(FontVariations, LayerNames) {
    VariableFontBuilder b({{"wght", 100, 400, 900}}, {{400}, {900}});
    TFontMaster* bold = b.font.FontMasters().Items(1);
    EXPECT_EQ(b.font.GetLayerName(bold), bold->Name());
    TVarTuple tuple;
    // Half of the way from the default 400 to the maximum 900 is 400 + 0.5 * 500.
    tuple.Add(0.5);  // 650
    const TLayerInterpolated between(tuple);
    EXPECT_EQ(b.font.GetLayerName(&between), b.font.VariationAxes().DisplayName(tuple));
    b.font.VarInstances().AddInstance()->Coordinates().Assign(Coords({650}));
    // The builder made instances 0 and 1, so the one just added is 2.
    b.font.VarInstances().Items(2)->StyleName().SetDefaultName(QStringLiteral("SemiBold"));
    // The same layer object now gets another name, so an instance at its location takes precedence
    // over the axis display name.
    EXPECT_EQ(b.font.GetLayerName(&between), QStringLiteral("SemiBold"));
}

TEST(FontVariations, ImportMasterFillsOnlyEmptyLayers) {
    VariableFontBuilder regular({}, {{}});
    VariableFontBuilder bold({}, {{}});
    bold.font.FontMasters().DefaultMaster()->SetName(QStringLiteral("Bold"));
    TOutlineBase* outline = bold.glyph->MainOutline();
    // Replaces the box of width 100 with one of 400, so the right ink edge shows which source an
    // outline came from.
    outline->Clear();
    AddContour(*outline, {{0, 0}, {0, 700}, {400, 700}, {400, 0}});

    TFontContainer font;
    // The target has no axes yet, so the location is empty. This import brings in the glyph and
    // its character mapping.
    font.ImportMaster(regular.font, TVarCoordinates());
    ASSERT_EQ(font.Count(), 1);
    EXPECT_EQ(font.Items(0)->Name(), QStringLiteral("A"));
    EXPECT_EQ(font.GlyphIndexByCodepoint('A'), 0);

    TVariationAxis* axis = font.AddVariationAxis(-1, false);
    axis->InitByTag(TTag("wght"));
    // The default master needs a value for the new axis before another master is imported beside
    // it.
    font.FontMasters().DefaultMaster()->SetCoordinates(Coords({400}));
    // No master stands at 700, so one is created, with its name taken from the source's default
    // master and an instance at the same place.
    font.ImportMaster(bold.font, Coords({700}));
    ASSERT_EQ(font.FontMasters().Count(), 2);
    TFontMaster* master = font.FontMasters().Items(1);
    EXPECT_EQ(master->Name(), QStringLiteral("Bold"));
    const TGlyphLayerMaster* layer = font.Items(0)->Layers().FindByMaster(master);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->Outline()->BoundingBoxInk().Right, 400);
    TVarInstance* instance = nullptr;
    EXPECT_TRUE(font.VarInstances().FindByCoordinates(Coords({700}), instance));

    // A second import at the same place leaves the filled layer alone.
    font.ImportMaster(regular.font, Coords({700}));
    EXPECT_EQ(font.Items(0)->Layers().FindByMaster(master)->Outline()->BoundingBoxInk().Right, 400);
}

// --- export subsets

TEST(FontSubset, NoAxisNamedPinsEveryAxis) {
    VariableFontBuilder b({{"wght", 100, 400, 900}, {"wdth", 50, 100, 200}},
                          {{400, 100}, {900, 100}, {400, 200}});
    TVFVariableFont vf;
    vf.SetName(QStringLiteral("Pinned"));
    // Neither axis has a subset entry, so both are fixed at their defaults and only the master at
    // {400, 100} remains.
    b.font.SubSet(vf);
    EXPECT_EQ(b.font.FontMasters().Count(), 1);
    for (const TVariationAxis* axis : b.font.VariationAxes())
        EXPECT_FALSE(axis->axisUsed);
    EXPECT_EQ(b.font.VarInstances().Dummy()->StyleName().DefaultName(), QStringLiteral("Pinned"));
    b.ExpectInsideBox();
}

TEST(FontSubset, NarrowedRangeKeepsTheAxis) {
    VariableFontBuilder b({{"wght", 100, 400, 900}}, {{400}, {100}, {900}});
    TVFVariableFont vf;
    TVFSubset* subset = vf.AddSubset();
    // The entry finds its axis by the name Weight, not by the tag wght.
    subset->SetName(QStringLiteral("Weight"));
    subset->SetUserMinimum(300);
    subset->SetUserMaximum(700);
    b.font.SubSet(vf);
    const TVariationAxis* axis = b.font.VariationAxes().Items(0);
    EXPECT_TRUE(axis->axisUsed);
    EXPECT_DOUBLE_EQ(axis->minValue, 300);
    EXPECT_DOUBLE_EQ(axis->maxValue, 700);
    EXPECT_DOUBLE_EQ(axis->defaultValue, 400);
    // The cut made masters at 300 and 700; 100 and 900 are gone.
    std::vector<float> locations;
    for (const TFontMaster* master : b.font.FontMasters())
        locations.push_back(master->Coordinates()[0]);
    // Sorted because the order of the masters after a cut is not part of what is tested.
    std::sort(locations.begin(), locations.end());
    EXPECT_EQ(locations, (std::vector<float>{300, 400, 700}));
    // Of the instances at 400, 100 and 900 only the first lies within 300 to 700, and the new
    // masters at the ends bring no instances with them.
    EXPECT_EQ(b.font.VarInstances().Count(), 1);
    b.ExpectInsideBox();
    // Then RemoveVar and ForceDefault on the narrowed font.
    b.font.ForceDefault(b.font.FontMasters().DefaultMaster());
    b.font.RemoveVar();
    b.ExpectInsideBox();
}

TEST(FontSubset, PinnedValueChoosesTheDefaultMaster) {
    VariableFontBuilder b({{"wght", 100, 400, 900}, {"ital", 0, 0, 1, true}},
                          {{400, 0}, {700, 0}, {400, 1}, {700, 1}});
    TVFVariableFont vf;
    vf.AddSubset()->SetName(QStringLiteral("Weight"));
    vf.Items(0)->SetUserValue(700);
    vf.AddSubset()->SetName(QStringLiteral("Italic"));
    vf.Items(1)->SetUserValue(1);
    // Copied before the cut, which removes masters. Item 3 is the one at {700, 1}, where both pins
    // meet.
    const QString boldItalic = b.font.FontMasters().Items(3)->Name();
    b.font.SubSet(vf);
    ASSERT_EQ(b.font.FontMasters().Count(), 1);
    EXPECT_EQ(b.font.FontMasters().DefaultMaster()->Name(), boldItalic);
    EXPECT_EQ(b.font.StyleAttributes().ElidedFallbackNames.DefaultName(), QStringLiteral("Italic"));
    EXPECT_FALSE(b.font.IsVariable());
    b.ExpectInsideBox();
}

// A range without its default has no master where the font starts: refused
// before anything is cut, rather than making another master the default.
TEST(FontSubset, RangeThatLeavesOutTheDefaultIsRefused) {
    // Without an explicit default the axis default 400 applies, which lies outside 500..900 and
    // 100..300. In the last two cases the given default is itself outside: 800 is above 700, and
    // 400 is below 500.
    const struct {
        double Minimum, Maximum;
        std::optional<double> Default;
    } cases[] = {{500, 900, {}}, {100, 300, {}}, {300, 700, 800}, {500, 900, 400}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Minimum << ".." << c.Maximum);
        // Built anew for each case so that no case starts from a font an earlier one has touched.
        VariableFontBuilder b({{"wght", 100, 400, 900}}, {{400}, {100}, {900}});
        TVFVariableFont vf;
        vf.SetName(QStringLiteral("Heavy"));
        TVFSubset* subset = vf.AddSubset();
        subset->SetName(QStringLiteral("Weight"));
        subset->SetUserMinimum(c.Minimum);
        subset->SetUserMaximum(c.Maximum);
        if (c.Default) subset->SetUserDefault(*c.Default);
        TFontMaster* regular = b.font.FontMasters().DefaultMaster();
        try {
            b.font.SubSet(vf);
            ADD_FAILURE() << "accepted; the default master is at "
                          << b.font.FontMasters().DefaultMaster()->Coordinates()[0];
        } catch (const FontException& e) {
            // The message carries the name of the variable font, not that of the subset entry.
            EXPECT_EQ(e.Message(), QStringLiteral("No masters found in subset Heavy"));
        }
        // The refusal must come before any change: the count is the same and the default is still
        // the same object.
        EXPECT_EQ(b.font.FontMasters().Count(), 3);
        EXPECT_EQ(b.font.FontMasters().DefaultMaster(), regular);
    }
    // A default given inside the range stands.
    VariableFontBuilder b({{"wght", 100, 400, 900}}, {{400}, {100}, {900}});
    TVFVariableFont vf;
    TVFSubset* subset = vf.AddSubset();
    subset->SetName(QStringLiteral("Weight"));
    subset->SetUserMinimum(500);
    subset->SetUserMaximum(900);
    subset->SetUserDefault(500);
    // No master stands at 500, so the cut has to create one there, and it becomes the default. The
    // same range without SetUserDefault is refused above.
    b.font.SubSet(vf);
    EXPECT_FLOAT_EQ(b.font.FontMasters().DefaultMaster()->Coordinates()[0], 500);
    EXPECT_DOUBLE_EQ(b.font.VariationAxes().Items(0)->defaultValue, 500);
    b.ExpectInsideBox();
}

TEST(FontSubset, DiscreteAxisWithoutMasterRaises) {
    // Both masters have ital 0. A discrete axis has no in-between values, so a master for ital 1
    // cannot be interpolated the way one for wght can, and pinning it there must raise.
    VariableFontBuilder b({{"ital", 0, 0, 1, true}, {"wght", 100, 400, 900}}, {{0, 400}, {0, 900}});
    TVFVariableFont vf;
    vf.AddSubset()->SetName(QStringLiteral("Italic"));
    vf.Items(0)->SetUserValue(1);
    EXPECT_THROW(b.font.SubSet(vf), FontException);
}

}  // namespace
}  // namespace qm
