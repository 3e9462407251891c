// The shaping trace of one segment: where features, lookups, rules, messages
// and actions land, and the display names of the nodes.
#include <gtest/gtest.h>

#include "glyph/container/FontContainer.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/featureset/FeatureVariations.h"
#include "layout/featureset/Features.h"
#include "layout/featureset/Scripts.h"
#include "layout/gsub/SimpleSubstitution.h"
#include "layout/runs/GlyphRun.h"
#include "layout/runs/ShapingTrace.h"
#include "variations/masters/BaseLayer.h"

using namespace qm;

namespace {

class ShapingTraceTest : public ::testing::Test {
protected:
    void SetUp() override {
        fFont.Init(false, 0);
        fRun = std::make_unique<TGlyphRun>(fFont);
        fRun->AddGlyph(fFont.Items(0), fFont.LayerInstance().Layer());
        fTrace = fRun->Items(0)->DebugData();
    }

    // The tree below aNode, one line per node, indented by depth.
    static void Dump(const TOTLFDebugBase& aNode, QStringList& aLines, int aDepth = 0) {
        aLines << QString(aDepth * 2, ' ') + aNode.DisplayName();
        if (const auto* actions = dynamic_cast<const TOTLFDebugActions*>(&aNode))
            for (const TOTLFDebugBase* child : actions->Actions())
                Dump(*child, aLines, aDepth + 1);
    }
    QStringList Tree() const {
        QStringList lines;
        for (const TOTLFDebugBase* child : fTrace->Actions())
            Dump(*child, lines);
        return lines;
    }

    TFontContainer fFont;
    TOpenTypeFeatureSet& fSet = fFont.FeatureSet();
    std::unique_ptr<TGlyphRun> fRun;
    TOTLFDebugData* fTrace = nullptr;
};

TEST_F(ShapingTraceTest, MessagesLandAtTheInnermostNode) {
    TOpenTypeFeature kern(&fSet, TOpenTypeFeatureTagRec("kern"));
    kern.SetName("Kerning");
    TOpenTypeFeatureEx kernEx(&fSet, &kern);
    TGSUBSimpleItem sub(&fSet);
    sub.SetName("sub");

    fTrace->StorePlain("before any feature");
    fTrace->StoreFeature(kernEx);
    fTrace->StoreInfo("in the feature");
    fTrace->StoreLookup(nullptr, -1);
    fTrace->StoreLookup(nullptr, -1);
    fTrace->StoreHint("in the lookup");
    fTrace->StoreLookupSub(nullptr);
    fTrace->StoreWarning("in the sub-table");
    fTrace->StoreLookup(nullptr, 2);
    fTrace->StoreFeature(kernEx);
    fTrace->StoreLookupDone();
    fTrace->StoreError("after the lookup");
    EXPECT_EQ(Tree(),
              (QStringList{"before any feature", "Kerning (kern)", "  Info: in the feature",
                           "  Lookup ()", "    Hint: in the lookup", "    LookupSub",
                           "      Warning: in the sub-table", "  Lookup () (SequenceIndex = 2)",
                           "  Error: after the lookup"}));
    EXPECT_EQ(fRun->Items(0)->CurrentFeatureTag(), TOpenTypeTag("kern").Signature);
}

TEST_F(ShapingTraceTest, ContextRulesNestAndRecordTheirLookups) {
    TOpenTypeFeature calt(&fSet, TOpenTypeFeatureTagRec("calt"));
    calt.SetName("Contextual");
    TOpenTypeFeatureEx caltEx(&fSet, &calt);
    TGSUBSimpleItem rule(&fSet);
    rule.SetName("rule one");
    TGSUBSimpleItem inner(&fSet);

    fTrace->StoreBeginContextRule(&rule);  // no sub-table yet: no node
    fTrace->StoreRuleMatch("no rule");
    fTrace->StoreEndContextRule();
    fTrace->StoreFeature(caltEx);
    fTrace->StoreLookup(nullptr, -1);
    fTrace->StoreLookupSub(nullptr);
    fTrace->StoreBeginContextRule(&rule);
    fTrace->StoreLookup(nullptr, 0);  // no match yet: not recorded
    fTrace->StoreRuleMatch("Match index 0 : Input: f i");
    fTrace->StoreLookup(nullptr, 0);
    fTrace->StoreLookupSub(nullptr);
    fTrace->StoreBeginContextRuleRev();
    fTrace->StoreRuleMatch("inner match");
    fTrace->StorePlain("in the inner rule");
    fTrace->StoreEndContextRule();
    fTrace->StorePlain("back in the outer rule");
    fTrace->StoreLookupDone();
    fTrace->StoreBeginContextRule(&inner);  // the outer rule has no sub-table now
    fTrace->StoreEndContextRule();
    fTrace->StorePlain("the outer rule itself");
    fTrace->StoreEndContextRule();
    fTrace->StorePlain("the sub-table again");
    EXPECT_EQ(
        Tree(),
        (QStringList{"Error: Failed to store substitution", "Contextual (calt)", "  Lookup ()",
                     "    LookupSub", "      rule one", "        Match index 0 : Input: f i",
                     "          Lookup () (SequenceIndex = 0)", "            LookupSub",
                     "              Rule", "                inner match",
                     "                in the inner rule", "              back in the outer rule",
                     "        the outer rule itself", "      the sub-table again"}));
}

TEST_F(ShapingTraceTest, FeatureVariationsAndTagWarnings) {
    TOpenTypeFeature unknown(&fSet, TOpenTypeFeatureTagRec("zzzz"));
    unknown.SetName("Own");
    TOpenTypeFeature deprecated(&fSet, TOpenTypeFeatureTagRec("vivn"));
    deprecated.SetName("Old");
    TOpenTypeFeature liga(&fSet, TOpenTypeFeatureTagRec("liga"));
    liga.SetName("Ligatures");
    TOpenTypeFeatureVariation variation(&fSet);
    variation.SetName("Heavy");
    TOpenTypeFeatureEx replaced(&fSet, &liga);
    replaced.SetTargetFeature(&deprecated);

    fTrace->StoreVariation(&variation);
    fTrace->StoreVariationSubstitution(&liga, &deprecated);
    TOpenTypeFeatureEx own(&fSet, &unknown);
    fTrace->StoreFeature(own);
    fTrace->StoreFeature(replaced);
    const QString heavy = QStringLiteral("Heavy ") + variation.Conditions().GetDisplayName();
    EXPECT_EQ(Tree(), (QStringList{heavy, "  Ligatures (liga) -> Old (vivn)", "Own (zzzz)",
                                   "  Warning: Feature with tag zzzz is unknown", "Old (vivn)",
                                   "  Warning: Feature with tag vivn is deprecated"}));
    EXPECT_EQ(fRun->Items(0)->CurrentFeatureTag(), TOpenTypeTag("liga").Signature)
        << "the source feature's tag counts";
}

TEST_F(ShapingTraceTest, ScriptsAndLanguagesOutsideTheRegistriesAreReported) {
    TOpenTypeFeatureScript own(&fSet, TOpenTypeScriptTag("qqqq"));
    TOpenTypeFeatureLanguage* invented = own.AddLanguage(TOpenTypeLanguageTag("QQQ "));
    TOpenTypeFeatureScript latin(&fSet, TOpenTypeScriptTag("latn"));
    TOpenTypeFeatureLanguage* german = latin.AddLanguage(TOpenTypeLanguageTag("DEU "));
    fTrace->StoreScriptLanguage(&own, invented, TOpenTypeScriptTag("latn"));
    fTrace->StoreScriptLanguage(&latin, german, TOpenTypeScriptTag("latn"));
    EXPECT_EQ(Tree(), (QStringList{"Warning: Script with tag qqqq is unknown",
                                   "Warning: Language with tag QQQ  is unknown"}));
}

}  // namespace
