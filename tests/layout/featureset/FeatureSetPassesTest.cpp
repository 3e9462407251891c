/*
 * Runs the passes that clean up a font's feature set and the one that splits it into a GSUB and a
 * GPOS half. The fixture registers simple lookup types and builds lookups, features, language
 * systems and glyph classes through small helpers. A test wires these together, runs a pass and
 * looks at what is left, largely by comparing pointers, since surviving lookups and classes are
 * the objects that went in. The wiring decides the outcome: a feature is used through a language
 * system or a variation, a lookup through a feature. Anchor class merging uses fonts of its own,
 * as it depends on glyph counts and coordinates.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "glyph/anchors/GlyphAnchors.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/featureset/FeatureSetOptimizer.h"
#include "layout/featureset/FeatureSplitter.h"
#include "layout/gpos/PairAdjustment.h"
#include "layout/lookups/LookupRegistry.h"
#include "variations/masters/FontMasters.h"

using namespace qm;

namespace {

// Stand-ins for the lookup-type classes whose sub-tables hold one rule each.
class TStandInSub : public TAbstractFeatureSetLookupSub {
public:
    using TAbstractFeatureSetLookupSub::TAbstractFeatureSetLookupSub;
    bool Empty() const override { return false; }
    int32_t ItemCount() const override { return 1; }
};

template <int32_t Type>
class TStandInLookup : public TAbstractFeatureSetLookup {
public:
    using TAbstractFeatureSetLookup::TAbstractFeatureSetLookup;
    TLookupKind GetLookupType() const override { return TLookupKind(Type); }
    std::unique_ptr<TAbstractFeatureSetLookupSub> CreateSubTable() override {
        return std::make_unique<TStandInSub>(FeatureSet(), this);
    }
};

constexpr int32_t kGPOS = 1;
constexpr int32_t kGSUB = 11;
const TOpenTypeScriptTag kLatn("latn");

class FeatureSetPassesTest : public ::testing::Test {
protected:
    void SetUp() override {
        fFont.SetGlyphCount(60);
        for (int32_t i = 0; i < 60; ++i)
            fFont.Items(i)->SetName(QStringLiteral("g%1").arg(i));
    }
    TOpenTypeFeatureSet& Set() { return fFont.FeatureSet(); }
    TAbstractFeatureSetLookup* Lookup(int32_t aType, const QString& aName) {
        TAbstractFeatureSetLookup* lookup = Set().AddLookup(TLookupKind(aType));
        lookup->SetName(aName);
        lookup->AddSubTable();
        return lookup;
    }
    TOpenTypeFeature* Feature(const char* aTag,
                              std::initializer_list<TAbstractFeatureSetLookup*> aLookups) {
        TOpenTypeFeature* feature = Set().AddFeature(TOpenTypeFeatureTagRec(aTag), false);
        // The number is the feature count after adding: a ccmp added first becomes ccmp1. Features
        // of equal tag thus get different names, and the split test recognises them by these.
        feature->SetName(QString::fromLatin1(aTag) + QString::number(Set().Features().Count()));
        for (TAbstractFeatureSetLookup* lookup : aLookups)
            feature->Lookups().Add(lookup);
        return feature;
    }
    // Tag 0 means the script's default language, which is not listed in Languages(). Script and
    // language are created on first use.
    TOpenTypeFeatureLanguage* Language(const char* aScript, uint32_t aTag) {
        TOpenTypeFeatureScript* script = Set().Scripts().ForceByEnum(TOpenTypeScriptTag(aScript));
        return script->ForceLanguage(TOpenTypeLanguageTag(aTag));
    }
    TGlyphClass* Class(const QString& aName, std::initializer_list<int32_t> aGlyphs) {
        auto created = Set().GlyphClasses().AddGlyphClass(gcsAuto, aName);
        for (int32_t glyph : aGlyphs)
            created->AddGlyphByID(glyph);
        TGlyphClass* result = nullptr;
        Set().GlyphClasses().ForceByClass(created, result);
        return result;
    }

    static TLookupRegistry StandIns() {
        TLookupRegistry lookups = LayoutLookups();
        lookups.Add<TStandInLookup<kGPOS>>(TLookupKind(kGPOS));
        lookups.Add<TStandInLookup<kGSUB>>(TLookupKind(kGSUB));
        return lookups;
    }

    TLookupRegistry fLookups = StandIns();
    // Built on fLookups and therefore declared after it. The font comes last: it is destroyed
    // first, while both of these are still alive.
    TLookupRegistryStandIn fStandIn{fLookups};
    TFontContainer fFont;
};

TEST_F(FeatureSetPassesTest, PlaceholderTagsGoAfterLoading) {
    TOpenTypeFeature* kern = Feature("kern", {Lookup(kGPOS, "k")});
    TOpenTypeFeature* placeholder = Feature("z001", {Lookup(kGPOS, "z")});
    Language("latn", 0)->Features().Add(kern);
    Language("latn", 0)->Features().Add(placeholder);
    // Starts with z like the dropped tags z001 and zz12 but is kept, so a check of the first
    // letter alone would not do.
    const TOpenTypeLanguageTag kept("z0a1");
    Language("latn", kept.Signature)->Features().Add(kern);
    Language("latn", TOpenTypeLanguageTag("zz12").Signature)->Features().Add(kern);
    Set().PrepareAfterLoad();
    TOpenTypeFeatureScript* latn = Set().Scripts().FindByTag(kLatn);
    ASSERT_NE(latn, nullptr);
    EXPECT_EQ(Set().Features().Count(), 1);
    EXPECT_EQ(Set().Features()[0], kern);
    ASSERT_EQ(latn->Languages().Count(), 1);
    EXPECT_EQ(latn->Languages()[0]->Tag(), kept);
    // The placeholder's lookup is left to the passes that remove unused lookups.
    EXPECT_EQ(Set().Lookups().Count(), 2);
}

TEST_F(FeatureSetPassesTest, EmptyFeaturesThatStillServeSurvive) {
    TOpenTypeFeature* size = Feature("size", {});
    TOpenTypeFeature* target = Feature("liga", {});
    TOpenTypeFeature* liga = Feature("liga", {Lookup(kGSUB, "l")});
    TOpenTypeFeature* empty = Feature("smcp", {});
    // The variation makes the target necessary although it has no lookups: it is what liga turns
    // into, so removing it would leave the substitution without its other end.
    Set().Variations().AddVariation()->Substitutions().AddSubstitution(liga, target);
    Set().FeatureParams().OTLFFeatureParamOpticalSize().DesignSize = 100;
    TOpenTypeFeatureSetOptimizer optimizer(&Set());
    optimizer.DeleteEmptyFeatures();
    EXPECT_TRUE(Set().Features().Contains(size));
    EXPECT_TRUE(Set().Features().Contains(target));
    EXPECT_FALSE(Set().Features().Contains(empty));
    // Without a design size nothing keeps the size feature any more and it goes in the second run;
    // liga and its target remain.
    Set().FeatureParams().OTLFFeatureParamOpticalSize().DesignSize = 0;
    optimizer.DeleteEmptyFeatures();
    EXPECT_FALSE(Set().Features().Contains(size));
    EXPECT_EQ(Set().Features().Count(), 2);
}

TEST_F(FeatureSetPassesTest, TheEarlierOfTwoEqualFeaturesSurvives) {
    TAbstractFeatureSetLookup* lookup = Lookup(kGPOS, "k");
    TOpenTypeFeature* first = Feature("kern", {lookup});
    TOpenTypeFeature* second = Feature("kern", {lookup});
    // The helper named them kern1 and kern2. With equal names, tags and lookups, the variation is
    // what still tells the two features apart.
    first->SetName("kern");
    second->SetName("kern");
    Language("latn", 0)->Features().Add(first);
    TOpenTypeFeatureLanguage* turkish = Language("latn", TOpenTypeLanguageTag("TRK ").Signature);
    turkish->Features().Add(second);

    // Substituted by different targets, they are not the same feature.
    TOpenTypeFeatureVariation* variation = Set().Variations().AddVariation();
    variation->Substitutions().AddSubstitution(first, Feature("kern", {Lookup(kGPOS, "a")}));
    variation->Substitutions().AddSubstitution(second, Feature("kern", {Lookup(kGPOS, "b")}));
    TOpenTypeFeatureSetOptimizer(&Set()).DeleteDuplicateFeatures();
    EXPECT_TRUE(Set().Features().Contains(second));

    // Once the variation is gone they are equal. The Turkish language system, which listed the
    // second, must then list the first, or it would point to a removed feature.
    Set().DeleteVariation(variation);
    TOpenTypeFeatureSetOptimizer(&Set()).DeleteDuplicateFeatures();
    EXPECT_FALSE(Set().Features().Contains(second));
    ASSERT_EQ(turkish->Features().Count(), 1);
    EXPECT_EQ(turkish->Features()[0], first);
}

TEST_F(FeatureSetPassesTest, UnreferencedLookupsClassesAndGdefSetsGoBeforeTheSplit) {
    TGlyphClass* used = Class("used", {1, 2});
    TGlyphClass* onlyByOrphan = Class("orphan", {3, 4});
    TGlyphClass* gdefOnly = Class("gdef", {5, 6});
    TAbstractFeatureSetLookup* kept = Lookup(kGPOS, "kept");
    kept->SetFilterClass(used);
    TAbstractFeatureSetLookup* orphan = Lookup(kGPOS, "orphan");
    // This class is referenced by the orphan lookup alone, so it becomes unused only after that
    // lookup is gone: lookups have to be cleared before classes.
    orphan->SetFilterClass(onlyByOrphan);
    // Being listed for GDEF does not keep a class. It takes a remaining lookup that filters by it,
    // so used stays in the list while gdefOnly leaves both lists and the set.
    Set().FilterClasses().Add(gdefOnly);
    Set().FilterClasses().Add(used);
    Set().AttachClasses().Add(gdefOnly);
    Language("latn", 0)->Features().Add(Feature("kern", {kept}));

    Set().PrepareBeforeSplit();
    EXPECT_EQ(Set().Lookups().Count(), 1);
    EXPECT_EQ(Set().Lookups()[0], kept);
    ASSERT_EQ(Set().GlyphClasses().Count(), 1);
    EXPECT_EQ(Set().GlyphClasses()[0], used);
    ASSERT_EQ(Set().FilterClasses().Count(), 1);
    EXPECT_EQ(Set().FilterClasses()[0], used);
    EXPECT_TRUE(Set().AttachClasses().IsEmpty());
}

TEST_F(FeatureSetPassesTest, TheHandwritingKerningSplitsIntoGpos) {
    auto* lookup = static_cast<TGPOSPairLookup*>(Set().AddLookup(TLookupKind::PairAdjustment));
    lookup->SetName("latn_kern");
    auto* sub = static_cast<TGPOSPairLookupSub*>(lookup->AddSubTable());
    // Names the class before handing it over: the prefix yields a unique name, needed here because
    // each prefix is used twice.
    auto kernClass = [&](const QString& aPrefix, std::initializer_list<int32_t> aGlyphs) {
        auto created = Set().GlyphClasses().AddGlyphClass(gcsAuto, QString());
        for (int32_t glyph : aGlyphs)
            created->AddGlyphByID(glyph);
        Set().GlyphClasses().CreateUniqueAutoClassName(created.get(), aPrefix);
        TGlyphClass* result = nullptr;
        Set().GlyphClasses().ForceByClass(created, result);
        return result;
    };
    TGlyphClass* first = kernClass("Kern_First", {1, 2});
    TGlyphClass* second = kernClass("Kern_Second", {3, 4});
    // The pair uses neither this class nor the next, so PrepareBeforeSplit cuts the four classes
    // to two.
    kernClass("Kern_First", {7, 8});
    kernClass("Kern_Second", {9, 10});
    auto* pair = sub->Items().AddNew<TGPOSPair>(&Set(), first, second);
    pair->LayersFirst().AddMaster(fFont.FontMasters().DefaultMaster())->Value().XAdvance = -40;
    pair->LayersSecond().AddMaster(fFont.FontMasters().DefaultMaster());
    Set().AddLookupToFeature(kLatn, TOpenTypeFeatureTagRec("kern"), false, lookup);

    Set().PrepareBeforeSplit();
    EXPECT_EQ(Set().GlyphClasses().Count(), 2);
    TOpenTypeFeatureSplitter splitter(&Set());
    splitter.Split();
    EXPECT_TRUE(splitter.GSUBSet().Scripts().IsEmpty());
    EXPECT_TRUE(splitter.GSUBSet().Lookups().IsEmpty());
    TVirtualOpenTypeFeatureSet& gpos = splitter.GPOSSet();
    ASSERT_EQ(gpos.Scripts().Count(), 1);
    TOpenTypeFeatureScript* latn = gpos.Scripts()[0];
    EXPECT_EQ(latn->Tag(), kLatn);
    ASSERT_NE(latn->DefaultLanguage(), nullptr);
    EXPECT_TRUE(latn->Languages().IsEmpty());
    ASSERT_EQ(gpos.Features().Count(), 1);
    // A half has feature objects of its own, compared by tag and name, whereas lookups and glyph
    // classes are shared with the combined set and compared by pointer.
    TOpenTypeFeature* kern = gpos.Features()[0];
    EXPECT_EQ(kern->Tag(), TOpenTypeFeatureTagRec("kern"));
    EXPECT_EQ(kern->Name(), Set().Features()[0]->Name());
    EXPECT_EQ(latn->DefaultLanguage()->Features()[0], kern);
    ASSERT_EQ(kern->Lookups().Count(), 1);
    EXPECT_EQ(kern->Lookups()[0], lookup);
    ASSERT_EQ(gpos.Lookups().Count(), 1);
    EXPECT_EQ(gpos.Lookups()[0], lookup);
    ASSERT_EQ(gpos.GlyphClasses().Count(), 2);
    EXPECT_EQ(gpos.GlyphClasses()[0], first);
    EXPECT_EQ(gpos.GlyphClasses()[1], second);
    // The shared lookup still belongs to the combined set.
    EXPECT_EQ(lookup->FeatureSet(), &Set());
}

TEST_F(FeatureSetPassesTest, SplittingPlacesEachPartInItsTable) {
    // The third of these, s2, is used by no feature and still lands in the GSUB half: Split sorts
    // lookups by kind and leaves pruning to the earlier passes.
    TAbstractFeatureSetLookup* gsub[4];
    for (int32_t i = 0; i < 4; ++i)
        gsub[i] = Lookup(kGSUB, QStringLiteral("s%1").arg(i));
    TAbstractFeatureSetLookup* gpos = Lookup(kGPOS, "p");
    TOpenTypeFeature* both = Feature("ccmp", {gsub[3], gpos});
    TOpenTypeFeature* size = Feature("size", {});
    // Parameters are the reason a feature without lookups is kept here; the result shows it in the
    // GPOS half.
    size->SetFeatureParams(QByteArray::fromHex("00640000000000000000"));
    TOpenTypeFeature* empty = Feature("salt", {});
    TOpenTypeFeature* liga = Feature("liga", {gsub[0]});
    TOpenTypeFeatureLanguage* latn = Language("latn", 0);
    for (TOpenTypeFeature* feature : {both, size, empty, liga})
        latn->Features().Add(feature);
    // The empty salt is the sole feature of this language system, so nothing of the system is left
    // in either half.
    Language("latn", TOpenTypeLanguageTag("NLD ").Signature)->Features().Add(empty);
    // Substituted by a GSUB-only target; and by a target without lookups.
    TOpenTypeFeatureVariation* variation = Set().Variations().AddVariation();
    variation->Substitutions().AddSubstitution(liga, Feature("liga", {gsub[1]}));
    // A target without lookups has no content for either half, so this second variation disappears
    // and the GSUB half keeps just the first.
    Set().Variations().AddVariation()->Substitutions().AddSubstitution(both, Feature("ccmp", {}));

    TOpenTypeFeatureSplitter splitter(&Set());
    splitter.Split();
    TVirtualOpenTypeFeatureSet& gsubSet = splitter.GSUBSet();
    TVirtualOpenTypeFeatureSet& gposSet = splitter.GPOSSet();
    EXPECT_EQ(gsubSet.Lookups().Count(), 4);
    ASSERT_EQ(gposSet.Lookups().Count(), 1);
    EXPECT_EQ(gposSet.Lookups().IndexOf(gpos), 0);
    EXPECT_EQ(gsubSet.Lookups().IndexOf(gsub[3]), 3);

    auto tags = [](TVirtualOpenTypeFeatureSet& aSet) {
        QStringList result;
        for (TOpenTypeFeature* feature : aSet.Features())
            result << FeatureTagToStr(feature->Tag()) + ":" + feature->Name() + ":" +
                          QString::number(feature->Lookups().Count());
        return result;
    };
    // The ccmp feature appears in both halves with one lookup each, because its two lookups are of
    // different kinds. The empty salt3 is in neither, and the variation targets are not listed.
    EXPECT_EQ(tags(gsubSet), (QStringList{"ccmp:ccmp1:1", "liga:liga4:1"}));
    EXPECT_EQ(tags(gposSet), (QStringList{"ccmp:ccmp1:1", "size:size2:0"}));
    EXPECT_EQ(gposSet.Features()[1]->FeatureParams(), size->FeatureParams());
    // The language system with only an empty feature is in neither table.
    for (TVirtualOpenTypeFeatureSet* set : {&gsubSet, &gposSet}) {
        ASSERT_EQ(set->Scripts().Count(), 1);
        EXPECT_TRUE(set->Scripts()[0]->Languages().IsEmpty());
    }
    ASSERT_EQ(gsubSet.Variations().Count(), 1);
    EXPECT_TRUE(gposSet.Variations().IsEmpty());
    const TVarFeatureSubstitution* substitution = gsubSet.Variations()[0]->Substitutions()[0];
    // The substitution has to refer to the features of its own half, not to those of the combined
    // set. Its target is held in VarFeatures, apart from Features, so the half still counts two
    // features.
    EXPECT_EQ(substitution->FeatureFrom(), gsubSet.Features()[1]);
    EXPECT_TRUE(gsubSet.VarFeatures().Contains(substitution->FeatureTo()));
    EXPECT_EQ(substitution->FeatureTo()->Lookups()[0], gsub[1]);
    EXPECT_EQ(gsubSet.Lookups().IndexOf(gsub[1]), 1);
    // A virtual set is no copy target.
    EXPECT_TRUE(gsubSet.AssignGY14(Set()).isEmpty());
    EXPECT_TRUE(gsubSet.Features().Count() == 2);
}

TEST_F(FeatureSetPassesTest, AnchorClassesMergeFromATenth) {
    // Six of sixty is a tenth exactly, with one list ten times the other's
    // length; a single glyph placed apart among them still keeps them apart.
    struct TCase {
        int32_t Shared;
        int32_t Apart;  // the shared glyph whose anchors differ, -1: none
        bool Merges;
    };
    // Ten and six shared glyphs of sixty reach the tenth and merge; five do not. The third case
    // has enough, but glyph 5, the last of its six, is one unit off in height.
    for (const TCase& c :
         {TCase{10, -1, true}, TCase{6, -1, true}, TCase{6, 5, false}, TCase{5, -1, false}}) {
        const int32_t shared = c.Shared;
        TFontContainer font;
        font.SetGlyphCount(61);
        TOpenTypeFeatureSet& set = font.FeatureSet();
        TAnchorClass* a = set.AnchorClasses().CreateClass("Anchor_1");
        TAnchorClass* b = set.AnchorClasses().CreateClass("Anchor_2");
        TGlyphAnchors& anchors = set.Anchors();
        for (int32_t i = 0; i < 60; ++i) {
            // The third argument picks the side: false is the base anchor, true the mark anchor.
            // Height grows with the glyph index, so anchors must agree glyph by glyph.
            anchors.ForceAnchor(font.Items(i), b, false, 0, nullptr)->SetCoord(100, 500 + i);
            if (i < shared)
                anchors.ForceAnchor(font.Items(i), a, false, 0, nullptr)
                    ->SetCoord(100, 500 + i + (i == c.Apart ? 1 : 0));
        }
        TGlyphContainer* acute = font.Items(60);
        // The combining acute sits above its base; with this mark attached, the merged class is
        // renamed from Anchor_2 to top. The code point is entered at the glyph and in the font as
        // well.
        acute->CodePoints().Add(0x0301);
        font.AddCharacter(0x0301, 60);
        anchors.ForceAnchor(acute, b, true, 0, nullptr)->SetCoord(0, 500);
        TOpenTypeFeatureSetOptimizer(&set).MergeAnchorClasses();
        if (c.Merges) {
            ASSERT_EQ(set.AnchorClasses().Count(), 1) << shared;
            EXPECT_EQ(set.AnchorClasses().Items(0), b);
            EXPECT_EQ(b->Name(), "top");
            EXPECT_EQ(anchors.FindAnchorSetBase(font.Items(0), b) != nullptr, true);
        } else {
            EXPECT_EQ(set.AnchorClasses().Count(), 2) << shared << " " << c.Apart;
            EXPECT_EQ(a->Name(), "Anchor_1");
        }
    }
}

// Anchor classes A, B and C (in that order) with the anchors given as
// "class glyph side y" (side b or m, x is always 100); after the merge, each
// class left with the anchors it holds, as "C: g0b500 g1b600".
TEST_F(FeatureSetPassesTest, AnchorClassMergesSeeEveryGlyphAndEarlierMerges) {
    struct TCase {
        const char* Name;
        std::vector<const char*> Anchors;
        QStringList Expected;
    };
    // In a merge the later class survives with the anchors of both. In the third case glyph 5
    // agrees at height 10, so A goes into B, and B keeps its own glyph 6 at 20.
    const TCase cases[] = {
        {"one glyph with the classes apart keeps them apart",
         {"A 0 b 500", "A 1 b 600", "B 0 b 500", "B 1 b 601"},
         {"A: g0b500 g1b600", "B: g0b500 g1b601"}},
        {"a difference on the mark side keeps them apart too",
         {"A 0 b 500", "A 5 m 10", "B 0 b 500", "B 5 m 11"},
         {"A: g0b500 g5m10", "B: g0b500 g5m11"}},
        {"the mark side alone merges", {"A 5 m 10", "B 5 m 10", "B 6 m 20"}, {"B: g5m10 g6m20"}},
        {"the base and mark sides of one glyph are not compared",
         {"A 0 b 500", "B 0 m 500"},
         {"A: g0b500", "B: g0m500"}},
        // C takes A's anchors (shared glyph 0); B shares glyph 1 with A only,
        // so it merges with C only if C is seen holding glyph 1 by then.
        {"a class merged into another brings its glyphs to the next merge",
         {"A 0 b 500", "A 1 b 600", "B 1 b 600", "C 0 b 500"},
         {"C: g0b500 g1b600"}},
    };
    for (const TCase& c : cases) {
        TFontContainer font;
        font.SetGlyphCount(8);
        for (int32_t i = 0; i < 8; ++i)
            font.Items(i)->SetName(QStringLiteral("g%1").arg(i));
        TOpenTypeFeatureSet& set = font.FeatureSet();
        // Used for setting up only. The merge can remove classes, so the results are read from the
        // set and not through these pointers.
        std::map<QString, TAnchorClass*> classes;
        for (const char* name : {"A", "B", "C"})
            classes[QLatin1String(name)] = set.AnchorClasses().CreateClass(QLatin1String(name));
        for (const char* anchor : c.Anchors) {
            const QStringList f = QString::fromLatin1(anchor).split(u' ');
            set.Anchors()
                .ForceAnchor(font.Items(f[1].toInt()), classes[f[0]], f[2] == "m", 0, nullptr)
                ->SetCoord(100, f[3].toInt());
        }
        // A class without anchors would merge with nothing and only lengthen the list.
        for (const char* name : {"A", "B", "C"}) {
            bool used = false;
            for (const char* anchor : c.Anchors)
                used = used || anchor[0] == name[0];
            if (!used) set.DeleteAnchorClass(classes[QLatin1String(name)]);
        }
        TOpenTypeFeatureSetOptimizer(&set).MergeAnchorClasses();
        QStringList result;
        // Walks the classes in list order, glyphs in font order and the base side before the mark
        // side, which fixes the text that Expected is compared with. FindAnchor gives null where a
        // class has no anchor on that side, and such places are left out.
        for (TAnchorClass* anchorClass : set.AnchorClasses()) {
            QStringList held;
            for (TGlyphContainer* glyph : font)
                for (bool mark : {false, true})
                    if (TOTGPOSAnchor* anchor =
                            set.Anchors().FindAnchor(glyph, anchorClass, mark, 0, nullptr))
                        held << glyph->Name() + (mark ? "m" : "b") +
                                    QString::number(anchor->fYCoord);
            result << anchorClass->Name() + ": " + held.join(u' ');
        }
        EXPECT_EQ(result, c.Expected) << c.Name;
    }
}

}  // namespace

namespace {

TEST_F(FeatureSetPassesTest, PrepareForSaveSortsAndDropsUnusedFeatures) {
    TAbstractFeatureSetLookup* lookup = Lookup(kGSUB, "l");
    TOpenTypeFeature* liga = Feature("liga", {lookup});
    TOpenTypeFeature* ccmp = Feature("ccmp", {lookup});
    Feature("salt", {lookup});
    TOpenTypeFeature* target = Feature("liga", {Lookup(kGSUB, "l2")});
    Language("latn", 0)->Features().Add(liga);
    Language("latn", 0)->Features().Add(ccmp);
    // DFLT is added after latn and ends up first, as ccmp does before liga: saving sorts scripts
    // and features by tag.
    Language("DFLT", 0)->Features().Add(liga);
    TOpenTypeFeatureVariation* variation = Set().Variations().AddVariation();
    variation->Substitutions().AddSubstitution(liga, target);
    // A second substitution of the same source within one variation; saving leaves one of the two.
    variation->Substitutions().AddSubstitution(liga, ccmp);
    Set().PrepareForSave();
    // The unused salt goes; the variation's target is used.
    ASSERT_EQ(Set().Features().Count(), 3);
    EXPECT_EQ(Set().Features()[0], ccmp);
    EXPECT_EQ(Set().Features()[0]->Id234(), 0);
    EXPECT_EQ(Set().Scripts()[0]->Tag(), TOpenTypeScriptTag("DFLT"));
    EXPECT_EQ(variation->Substitutions().Count(), 1);
}

}  // namespace
