#include <gtest/gtest.h>

#include "fontdata/NumericLists.h"
#include "fontdata/StreamPrimitives.h"
#include "glyph/container/FontContainer.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/gpos/GposTestSupport.h"
#include "layout/lookups/LookupRegistry.h"
#include "rtl/Streams.h"
#include "variations/masters/FontMasters.h"

using namespace qm;

namespace {

// Does no more than report the kind given as template argument, which is enough where the tests
// only need to tell positioning from substitution.
template <int32_t Type>
class TTestLookup : public TAbstractFeatureSetLookup {
public:
    using TAbstractFeatureSetLookup::TAbstractFeatureSetLookup;
    TLookupKind GetLookupType() const override { return TLookupKind(Type); }
};

class FeatureVariationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        fFont.SetGlyphCount(4);
        test::AddWeightAxis(fFont);
        fAxis = fFont.VariationAxes().Items(0);
    }
    TOpenTypeFeatureSet& Set() { return fFont.FeatureSet(); }
    // A feature with one lookup of the type (1 positions, 11 substitutes).
    TOpenTypeFeature* Feature(const char* aTag, int32_t aType) {
        TOpenTypeFeature* feature = Set().AddFeature(TOpenTypeFeatureTagRec(aTag), false);
        // The count already includes the new feature, so equal tags still get different names: a
        // third feature with the tag liga is named liga3.
        feature->SetName(QString::fromLatin1(aTag) + QString::number(Set().Features().Count()));
        if (aType != 0) {
            TAbstractFeatureSetLookup* lookup = Set().AddLookup(TLookupKind(aType));
            lookup->AddSubTable();
            feature->Lookups().Add(lookup);
        }
        return feature;
    }
    // Makes a variation that replaces aFrom by aTo while the weight lies between aMin and aMax, in
    // user units. A reversed range asks for no condition at all, so Variation(1, 0, ...) applies
    // at every weight.
    TOpenTypeFeatureVariation* Variation(double aMin, double aMax, TOpenTypeFeature* aFrom,
                                         TOpenTypeFeature* aTo) {
        TOpenTypeFeatureVariation* variation = Set().Variations().AddVariation();
        if (aMin <= aMax) variation->Conditions().AddConditionUser(fAxis, aMin, aMax);
        variation->Substitutions().AddSubstitution(aFrom, aTo);
        return variation;
    }

    static TLookupRegistry StandIns() {
        TLookupRegistry lookups = LayoutLookups();
        lookups.Add<TTestLookup<1>>(TLookupKind(1));
        lookups.Add<TTestLookup<11>>(TLookupKind(11));
        return lookups;
    }

    TLookupRegistry fLookups = StandIns();
    TLookupRegistryStandIn fStandIn{fLookups};
    TFontContainer fFont;
    TVariationAxis* fAxis = nullptr;
};

TEST_F(FeatureVariationsTest, ConditionsMatchInF2Dot14Units) {
    TOpenTypeFeatureVariation* variation = Set().Variations().AddVariation();
    // The axis has its default at 400 and its top at 900, so the normalized 0.5 reads back as 400
    // + 0.5 * 500 = 650.
    TVarCondition* condition = variation->AddCondition(fAxis, 0.5, 1.0);
    EXPECT_DOUBLE_EQ(condition->Min(), 650);
    EXPECT_DOUBLE_EQ(condition->Max(), 900);
    EXPECT_TRUE(condition->MatchesT(0.5));
    EXPECT_TRUE(condition->MatchesT(1.0));
    // One unit is 1/16384 and 0.5 is 8192 of them. 0.49998 gives 8191.67 and rounds to 8192, so it
    // still matches; 0.49993 gives 8190.85, rounds to 8191 and falls below the bound.
    EXPECT_TRUE(condition->MatchesT(0.49998));
    EXPECT_FALSE(condition->MatchesT(0.49993));
    EXPECT_EQ(variation->DisplayNameEx(), "Variation (wght: 650 to 900)");

    struct Case {
        double AMin, AMax, BMin, BMax;
        bool Overlap;
    };
    // Ranges that only touch, like 100 to 400 and 400 to 700, do not overlap in either order; half
    // a user unit in common is enough to make them overlap.
    const Case cases[] = {{100, 400, 400, 700, false},
                          {100, 400.5, 400, 700, true},
                          {400, 700, 100, 400, false},
                          {100, 900, 400, 500, true}};
    for (const Case& c : cases) {
        TVarCondition a(&Set(), fAxis, c.AMin, c.AMax);
        TVarCondition b(&Set(), fAxis, c.BMin, c.BMax);
        EXPECT_EQ(a.Overlaps(b), c.Overlap) << c.AMax;
    }
}

TEST_F(FeatureVariationsTest, FindReplacementTakesTheFirstMatchOfTheTable) {
    TOpenTypeFeature* liga = Feature("liga", 11);
    TOpenTypeFeature* kern = Feature("kern", 1);
    // The third variation below repeats this range and source feature, so only the order of the
    // table makes bold the answer for the heavy master.
    TOpenTypeFeatureVariation* bold = Variation(650, 900, liga, Feature("liga", 11));
    TOpenTypeFeatureVariation* anywhere = Variation(1, 0, kern, Feature("kern", 1));
    Variation(650, 900, liga, Feature("liga", 11));
    TFontMaster* heavy = test::MasterAt(fFont, 0.75);
    TFontMaster* light = test::MasterAt(fFont, 0.25);
    EXPECT_EQ(Set().Variations().FindReplacement(heavy, TLookupType::ltGSUB), bold);
    EXPECT_EQ(Set().Variations().FindReplacement(light, TLookupType::ltGSUB), nullptr);
    // Only positioning lookups: never a replacement for GSUB.
    EXPECT_EQ(Set().Variations().FindReplacement(light, TLookupType::ltGPOS), anywhere);
    // The heavy master, at weight 775, also meets bold's condition, but bold's target holds a
    // substitution lookup only, so the search goes on to the unconditional one.
    EXPECT_EQ(Set().Variations().FindReplacement(heavy, TLookupType::ltGPOS), anywhere);
}

TEST_F(FeatureVariationsTest, SubSetNarrowsAndDeletes) {
    TOpenTypeFeature* liga = Feature("liga", 11);
    TOpenTypeFeatureVariation* kept = Variation(600, 900, liga, Feature("liga", 11));
    Variation(750, 900, liga, Feature("liga", 11));
    TVarCoordinates min;
    min.Add(400);
    TVarCoordinates max;
    max.Add(700);
    // Weights 400 to 700 stay. The range 600 to 900 is cut to 600 to 700; 750 to 900 has nothing
    // left, so its variation is deleted.
    Set().Variations().SubSet(min, max);
    ASSERT_EQ(Set().Variations().Count(), 1);
    EXPECT_EQ(Set().Variations()[0], kept);
    EXPECT_DOUBLE_EQ(kept->Conditions()[0]->Min(), 600);
    EXPECT_DOUBLE_EQ(kept->Conditions()[0]->Max(), 700);

    // The axis goes: so do its conditions, and the undo record restores them.
    fAxis->MarkForDeletion();
    TMemoryStream undo;
    // The record must be written while the conditions still exist, before DeleteVariationAxis
    // drops them. The axis object stays in the font, so the restored condition can point to it
    // again.
    Set().Variations().SaveToUndoStreamAxis(undo);
    Set().Variations().DeleteVariationAxis(0);
    EXPECT_TRUE(kept->Conditions().IsEmpty());
    undo.SetPosition(0);
    Set().Variations().LoadFromUndoStreamAxis(undo);
    ASSERT_EQ(kept->Conditions().Count(), 1);
    EXPECT_EQ(kept->Conditions()[0]->Axis(), fAxis);
    EXPECT_DOUBLE_EQ(kept->Conditions()[0]->Max(), 700);
}

TEST_F(FeatureVariationsTest, AssignCopiesEverySubstitution) {
    TOpenTypeFeature* liga = Feature("liga", 11);
    TOpenTypeFeature* kern = Feature("kern", 1);
    TOpenTypeFeatureVariation* source = Variation(600, 900, liga, Feature("liga", 11));
    source->Substitutions().AddSubstitution(kern, Feature("kern", 1));
    // Four features exist here. The copy must bring two more, since each copied substitution keeps
    // its source feature but gets a target of its own.
    const qsizetype features = Set().Features().Count();

    TOpenTypeFeatureVariation* copy = Set().Variations().AddVariation();
    copy->Assign(source);
    ASSERT_EQ(copy->Substitutions().Count(), 2);
    EXPECT_TRUE(copy->Conditions().Matches(source->Conditions()));
    EXPECT_EQ(Set().Features().Count(), features + 2);
    for (qsizetype i = 0; i < 2; ++i) {
        const TVarFeatureSubstitution* original = source->Substitutions()[i];
        const TVarFeatureSubstitution* copied = copy->Substitutions()[i];
        EXPECT_EQ(copied->FeatureFrom(), original->FeatureFrom());
        EXPECT_NE(copied->FeatureTo(), original->FeatureTo());
        EXPECT_TRUE(copied->FeatureTo()->Matches(*original->FeatureTo()));
        EXPECT_TRUE(Set().Features().HasUniqueName(copied->FeatureTo()));
    }
    // An empty source gives an empty copy.
    TOpenTypeFeatureVariation* empty = Set().Variations().AddVariation();
    // The copy holds two substitutions and a condition by now, so Assign has to replace content
    // and not add to it.
    copy->Assign(empty);
    EXPECT_TRUE(copy->Substitutions().IsEmpty());
    EXPECT_TRUE(copy->Conditions().IsEmpty());
}

TEST_F(FeatureVariationsTest, DuplicateSourcesAndDeletedFeatures) {
    TOpenTypeFeature* liga = Feature("liga", 11);
    TOpenTypeFeature* liga2 = Feature("liga", 11);
    TOpenTypeFeature* liga3 = Feature("liga", 11);
    TOpenTypeFeatureVariation* variation = Variation(600, 900, liga, liga2);
    variation->Substitutions().AddSubstitution(liga, liga3);
    EXPECT_TRUE(Set().Variations().FeatureInUseAsFrom(liga));
    EXPECT_FALSE(Set().Variations().FeatureInUseAsFrom(liga2));
    Set().Variations().PrepareForFontSave();
    ASSERT_EQ(variation->Substitutions().Count(), 1);
    EXPECT_EQ(variation->Substitutions()[0]->FeatureFrom(), liga);

    // The test leaves open which of the two targets stays, so it is read back from the survivor.
    // Deleting that feature must take along the substitution leading to it.
    TOpenTypeFeature* target = variation->Substitutions()[0]->FeatureTo();
    Set().DeleteFeature(target);
    EXPECT_TRUE(variation->Substitutions().IsEmpty());
    EXPECT_TRUE(variation->Substitutions().Useless());
}

TEST_F(FeatureVariationsTest, ProjectStreamsKeepVariations) {
    TOpenTypeFeatureScript* latn = Set().AddScript(TOpenTypeScriptTag("latn"));
    TOpenTypeFeature* liga = Feature("liga", 11);
    latn->AddLanguage(TOpenTypeLanguageTag(uint32_t(0)))->Features().Add(liga);
    Variation(600, 900, liga, Feature("liga", 11));
    Variation(1, 0, liga, Feature("liga", 11));

    // Saves the set in one of two forms and loads it into a fresh font. For 12,
    // SaveToProjectStreamEx does all the writing; for 11, the version is written by hand in front
    // of SaveToProjectStream. The same loader reads both.
    auto roundTrip = [&](int32_t aVersion) {
        TMemoryStream stream;
        if (aVersion == 12) {
            Set().SaveToProjectStreamEx(stream);
        } else {
            WriteInteger(stream, aVersion);
            Set().SaveToProjectStream(stream);
        }
        WriteInteger(stream, 0x0badf00d);
        stream.SetPosition(0);
        TFontContainer other;
        other.SetGlyphCount(4);
        // The axis must be there before loading, because the conditions read are tied to the axis
        // of the reading font.
        test::AddWeightAxis(other);
        other.FeatureSet().LoadFromProjectStreamEx(stream);
        TOpenTypeFeatureSet& read = other.FeatureSet();
        ASSERT_EQ(read.Variations().Count(), 2) << aVersion;
        EXPECT_EQ(read.Variations()[0]->Conditions()[0]->Axis(), other.VariationAxes().Items(0));
        // Features were added as liga, first target, second target, hence index 2.
        EXPECT_EQ(read.Variations()[1]->Substitutions()[0]->FeatureTo(), read.Features()[2]);
        EXPECT_TRUE(read.EqualContent(Set())) << aVersion;
        if (aVersion == 11) {
            EXPECT_EQ(ReadInteger(stream), 0x0badf00d);
        }

        TFontContainer copy;
        copy.SetGlyphCount(4);
        test::AddWeightAxis(copy);
        copy.FeatureSet().AssignGY14(Set());
        EXPECT_TRUE(copy.FeatureSet().EqualContent(Set()));
    };
    roundTrip(12);
    roundTrip(11);

    // A feature index outside the list is refused.
    TMemoryStream bad;
    WriteInteger(bad, 1);
    WriteInteger(bad, 0);
    WriteInteger(bad, 1);
    WriteInteger(bad, 0);
    WriteInteger(bad, 99);
    bad.SetPosition(0);
    EXPECT_ANY_THROW(Set().Variations().LoadFromProjectStream(bad));
    TMemoryStream huge;
    WriteInteger(huge, 0x7fffffff);
    huge.SetPosition(0);
    EXPECT_ANY_THROW(Set().Variations().LoadFromProjectStream(huge));
}

TEST_F(FeatureVariationsTest, SplitOverlappingVariationsMakesRangesDisjoint) {
    TOpenTypeFeature* liga = Feature("liga", 11);
    TOpenTypeFeatureVariation* p = Variation(400, 700, liga, Feature("liga", 11));
    TOpenTypeFeatureVariation* q = Variation(600, 900, liga, Feature("liga", 11));
    // Fetched before the split, so that the lookup can be traced afterwards: it must turn up in
    // the shared part 600 to 700 and be absent from 700 to 900, where only q applied.
    TAbstractFeatureSetLookup* pLookup = p->Substitutions()[0]->FeatureTo()->Lookups()[0];
    Set().SplitOverlappingVariations();
    // p keeps 400..600, q 600..700 with both lookups, a new one 700..900.
    ASSERT_EQ(Set().Variations().Count(), 3);
    EXPECT_DOUBLE_EQ(p->Conditions()[0]->Max(), 600);
    EXPECT_DOUBLE_EQ(q->Conditions()[0]->Min(), 600);
    EXPECT_DOUBLE_EQ(q->Conditions()[0]->Max(), 700);
    EXPECT_TRUE(q->Substitutions()[0]->FeatureTo()->Lookups().Contains(pLookup));
    const TVarCondition* split = Set().Variations()[2]->Conditions()[0];
    EXPECT_DOUBLE_EQ(split->Min(), 700);
    EXPECT_DOUBLE_EQ(split->Max(), 900);
    EXPECT_FALSE(
        Set().Variations()[2]->Substitutions()[0]->FeatureTo()->Lookups().Contains(pLookup));
    // Visits each pair once. The shared ends 600 and 700 do not count as overlap.
    for (qsizetype i = 0; i < 3; ++i)
        for (qsizetype j = i + 1; j < 3; ++j)
            EXPECT_FALSE(Set().Variations()[i]->Conditions()[0]->Overlaps(
                *Set().Variations()[j]->Conditions()[0]));
}

TEST_F(FeatureVariationsTest, ARunUsesTheTargetsLookups) {
    TOpenTypeFeature* liga = Feature("liga", 11);
    TOpenTypeFeature* kern = Feature("kern", 1);
    TOpenTypeFeature* heavyLiga = Feature("liga", 11);
    TOpenTypeFeatureReferenceList features(&Set());
    features.Add(liga);
    features.Add(kern);
    TOpenTypeFeatureExList run(&Set());
    run.Build(features);
    ASSERT_EQ(run.Count(), 2);
    EXPECT_EQ(run.FindByFeature(kern), 1);
    EXPECT_EQ(run.FindByFeature(heavyLiga), -1);
    // Only the entry for liga is redirected to heavyLiga's lookups. The entry for kern has no
    // substitution in this variation and goes on using its own.
    run.ApplyVariation(Variation(650, 900, liga, heavyLiga));
    EXPECT_EQ(run[0]->TargetFeature(), heavyLiga);
    EXPECT_EQ(run[0]->TargetLookups()[0], heavyLiga->Lookups()[0]);
    EXPECT_EQ(run[1]->TargetLookups()[0], kern->Lookups()[0]);
    run.ResetTargetLookups();
    EXPECT_EQ(run[0]->TargetFeature(), nullptr);
    EXPECT_EQ(run[0]->TargetLookups()[0], liga->Lookups()[0]);
}

TEST_F(FeatureVariationsTest, OlderProjectsLeaveNoVariationBehind) {
    Variation(650, 900, Feature("liga", 11), Feature("liga", 11));
    TFontContainer empty;
    TMemoryStream stream;
    // A version 8 record is put together by hand from four parts in this order, without
    // variations. Loading it must also clear the variation the set already had.
    WriteInteger(stream, 8);
    empty.FeatureSet().GlyphClasses().SaveToProjectStream(stream);
    empty.FeatureSet().Lookups().SaveToProjectStream(stream);
    empty.FeatureSet().Features().SaveToProjectStream(stream);
    empty.FeatureSet().Scripts().SaveToProjectStream(stream);
    stream.SetPosition(0);
    Set().LoadFromProjectStreamEx(stream);
    EXPECT_TRUE(Set().Variations().IsEmpty());
    EXPECT_TRUE(Set().Features().IsEmpty());
}

}  // namespace
