// The shaping trace of one segment: where features, lookups, rules, messages
// and actions land, and the display names of the nodes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "glyph/container/FontContainer.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/featureset/FeatureVariations.h"
#include "layout/featureset/Features.h"
#include "layout/featureset/Scripts.h"
#include "layout/gsub/SimpleSubstitution.h"
#include "layout/lookups/FeatureSetLookup.h"
#include "layout/runs/GlyphRun.h"
#include "layout/runs/ShapingTrace.h"
#include "variations/masters/BaseLayer.h"

using namespace qm;

namespace {

// Holds a run of one glyph. The tests call the Store functions of that glyph's trace directly, in
// the order shaping would, and compare the tree that results, so the order of the calls in a test
// is its input.
class ShapingTraceTest : public ::testing::Test {
protected:
    // Two tests call this again in mid-test to start from an empty trace with each recording
    // variant. It therefore has to replace everything a recording touches: the run, its glyph and
    // the pointer to the trace.
    void SetUp() override {
        fFont.Init(false, 0);
        fRun = std::make_unique<TGlyphRun>(fFont, rtRecord);
        fRun->AddGlyph(fFont.Items(0), fFont.LayerInstance().Layer());
        // Fetched again with each new run, because the former pointer refers to the glyph of the
        // run that was just replaced.
        fTrace = fRun->Items(0)->DebugData();
    }

    // The tree below aNode, one line per node, indented by depth.
    static void Dump(const TOTLFDebugBase& aNode, QStringList& aLines, int aDepth = 0) {
        // Two spaces per level: a node at depth 3 starts after six spaces. The expected lists
        // encode the nesting in this way, so a node that lands under the wrong parent fails the
        // comparison even when its text is right.
        aLines << QString(aDepth * 2, ' ') + aNode.DisplayName();
        // A node that is not a TOTLFDebugActions has no children and ends the recursion.
        if (const auto* actions = dynamic_cast<const TOTLFDebugActions*>(&aNode))
            for (const TOTLFDebugBase* child : actions->Actions())
                Dump(*child, aLines, aDepth + 1);
    }
    // Starts at the children of the trace, so the trace's own display name is not in the result
    // and features stand at depth 0.
    QStringList Tree() const {
        QStringList lines;
        for (const TOTLFDebugBase* child : fTrace->Actions())
            Dump(*child, lines);
        return lines;
    }

    // Declared first on purpose: fSet binds to its feature set during construction, and fRun,
    // which was built on the font, is destroyed before it.
    TFontContainer fFont;
    TOpenTypeFeatureSet& fSet = fFont.FeatureSet();
    std::unique_ptr<TGlyphRun> fRun;
    // Not owned by the fixture; it is valid from SetUp until the next SetUp or the end of the run.
    TOTLFDebugData* fTrace = nullptr;
};

// Walks down from the top level through feature, lookup and sub-table and leaves a message at each
// stop, then checks the indentation of the messages to see which node was current at the time.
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
    // The same lookup with the same sequence index again: the expected tree has a single node for
    // both calls.
    fTrace->StoreLookup(nullptr, -1);
    fTrace->StoreHint("in the lookup");
    // Without a sub-table object the node reads plainly as "LookupSub".
    fTrace->StoreLookupSub(nullptr);
    fTrace->StoreWarning("in the sub-table");
    // Another sequence index opens a second lookup node. It belongs to the feature, beside the
    // first lookup, and not to the sub-table that was current. The index 2 appears in the name,
    // while -1 adds no suffix.
    fTrace->StoreLookup(nullptr, 2);
    // Storing the feature that is already current must not add a second "Kerning (kern)" line.
    fTrace->StoreFeature(kernEx);
    // Leaves the lookup, so that the error after it lands one level up, directly under the
    // feature.
    fTrace->StoreLookupDone();
    fTrace->StoreError("after the lookup");
    EXPECT_EQ(Tree(),
              (QStringList{"before any feature", "Kerning (kern)", "  Info: in the feature",
                           "  Lookup ()", "    Hint: in the lookup", "    LookupSub",
                           "      Warning: in the sub-table", "  Lookup () (SequenceIndex = 2)",
                           "  Error: after the lookup"}));
    EXPECT_EQ(fRun->Items(0)->CurrentFeatureTag(), TOpenTypeTag("kern").Signature);
}

// Follows a contextual rule whose match applies another contextual lookup. Begin and end calls
// have to balance even where nothing is recorded for them, or the later messages would land at the
// wrong depth.
TEST_F(ShapingTraceTest, ContextRulesNestAndRecordTheirLookups) {
    TOpenTypeFeature calt(&fSet, TOpenTypeFeatureTagRec("calt"));
    calt.SetName("Contextual");
    TOpenTypeFeatureEx caltEx(&fSet, &calt);
    TGSUBSimpleItem rule(&fSet);
    rule.SetName("rule one");
    TGSUBSimpleItem inner(&fSet);

    fTrace->StoreBeginContextRule(&rule);  // no sub-table yet: no node
    // Without an open rule the match text is not kept; the three calls before the feature leave a
    // single error line at the top level.
    fTrace->StoreRuleMatch("no rule");
    fTrace->StoreEndContextRule();
    fTrace->StoreFeature(caltEx);
    fTrace->StoreLookup(nullptr, -1);
    fTrace->StoreLookupSub(nullptr);
    fTrace->StoreBeginContextRule(&rule);
    fTrace->StoreLookup(nullptr, 0);  // no match yet: not recorded
    fTrace->StoreRuleMatch("Match index 0 : Input: f i");
    // Now that a match is stored, the nested lookup goes below the match line, not directly below
    // the rule.
    fTrace->StoreLookup(nullptr, 0);
    fTrace->StoreLookupSub(nullptr);
    // This variant takes no rule object, so its node carries the plain name "Rule".
    fTrace->StoreBeginContextRuleRev();
    fTrace->StoreRuleMatch("inner match");
    fTrace->StorePlain("in the inner rule");
    // Closes the inner rule, which makes the inner sub-table current again: the next message
    // stands beside "Rule", under the nested "LookupSub".
    fTrace->StoreEndContextRule();
    fTrace->StorePlain("back in the outer rule");
    // Ends the nested lookup. What follows belongs to the outer rule again, which has no current
    // sub-table of its own.
    fTrace->StoreLookupDone();
    fTrace->StoreBeginContextRule(&inner);  // the outer rule has no sub-table now
    fTrace->StoreEndContextRule();
    // Lands under "rule one", beside its match line. The unrecorded begin and end just before
    // cancel each other; if that end had closed the outer rule, this line would stand one level
    // higher.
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
    // The feature is liga by its source and vivn by its target. The trace shows the target's name
    // and warns about the target's tag, while the current feature tag stays that of the source.
    replaced.SetTargetFeature(&deprecated);

    fTrace->StoreVariation(&variation);
    // Goes below the variation's node and names both sides, source first.
    fTrace->StoreVariationSubstitution(&liga, &deprecated);
    TOpenTypeFeatureEx own(&fSet, &unknown);
    fTrace->StoreFeature(own);
    fTrace->StoreFeature(replaced);
    // The text for the conditions is asked of the variation itself, so the test does not depend on
    // how a variation without conditions is worded.
    const QString heavy = QStringLiteral("Heavy ") + variation.Conditions().GetDisplayName();
    EXPECT_EQ(Tree(), (QStringList{heavy, "  Ligatures (liga) -> Old (vivn)", "Own (zzzz)",
                                   "  Warning: Feature with tag zzzz is unknown", "Old (vivn)",
                                   "  Warning: Feature with tag vivn is deprecated"}));
    EXPECT_EQ(fRun->Items(0)->CurrentFeatureTag(), TOpenTypeTag("liga").Signature)
        << "the source feature's tag counts";
}

// Most glyphs try a lookup's sub-tables without anything recorded below their
// nodes; those nodes read as every other node, numbered when their sub-table
// was tried, also when the trace is read while one of them is current.
TEST_F(ShapingTraceTest, SubTablesTriedWithoutResultKeepTheirPlaceAndNumber) {
    TOpenTypeFeature kern(&fSet, TOpenTypeFeatureTagRec("kern"));
    kern.SetName("Kerning");
    TOpenTypeFeatureEx kernEx(&fSet, &kern);
    TAbstractFeatureSetLookup lookup(&fSet);
    TAbstractFeatureSetLookupSub* a = lookup.AddSubTable("A");
    TAbstractFeatureSetLookupSub* b = lookup.AddSubTable("B");

    // Numbers from the first node's.
    int32_t first = 0;
    // Like Tree, but with each node's number in front, counted from first. The numbers depend on
    // what was recorded before, so absolute ones could not be compared between runs.
    const auto numbered = [this, &first] {
        QStringList lines;
        // A std::function, because the lambda has to call itself by name.
        std::function<void(const TOTLFDebugBase&, int)> dump = [&](const TOTLFDebugBase& aNode,
                                                                   int aDepth) {
            lines << QString(aDepth * 2, ' ') + QString::number(aNode.InternalIndex() - first) +
                         ' ' + aNode.DisplayName();
            if (const auto* actions = dynamic_cast<const TOTLFDebugActions*>(&aNode))
                for (const TOTLFDebugBase* child : actions->Actions())
                    dump(*child, aDepth + 1);
        };
        for (const TOTLFDebugBase* child : fTrace->Actions())
            dump(*child, 0);
        return lines;
    };
    // Numbers follow the order of the calls, not the tree: the second lookup is 9 since eight
    // nodes were made between it and the feature. B stored twice in a row takes the one number 3.
    const QStringList expected{"0 Kerning (kern)",      "  1 Lookup ()",
                               "    2 A (0)",           "    3 B (0)",
                               "      4 Info: under B", "    5 A (0)",
                               "    6 B (0)",           "      7 Warning: after reading",
                               "    8 A (0)",           "  9 Lookup () (SequenceIndex = 1)",
                               "    10 B (0)"};
    for (const bool readBetween : {false, true}) {
        SCOPED_TRACE(readBetween ? "read between" : "read at the end");
        SetUp();
        // This is the number the next node will get. With eleven nodes numbered 0 to 10 it has
        // moved on by 11 at the end.
        first = fRun->LastInternalIndex();
        fTrace->StoreFeature(kernEx);
        fTrace->StoreLookup(nullptr, -1);
        for (TAbstractFeatureSetLookupSub* sub : {a, b, b})
            fTrace->StoreLookupSub(sub);
        fTrace->StoreInfo("under B");
        fTrace->StoreLookupSub(a);
        fTrace->StoreLookupSub(b);
        if (readBetween) {
            // Reading here happens while the empty node of B is current, and must show that node
            // with the number 6 already settled.
            EXPECT_EQ(numbered().last(), "    6 B (0)");
        }
        fTrace->StoreWarning("after reading");
        fTrace->StoreLookupSub(a);
        if (readBetween) {
            // Asking for the current sub-table node is a way of reading too, and must give the
            // number from when A was tried.
            EXPECT_EQ(fTrace->LastLookupSub()->InternalIndex() - first, 8);
        }
        fTrace->StoreLookupDone();
        fTrace->StoreLookup(nullptr, 1);
        fTrace->StoreLookupSub(b);
        EXPECT_EQ(numbered(), expected);
        EXPECT_EQ(fRun->LastInternalIndex() - first, 11);
        // Dropping the empty nodes leaves the nodes with something below them.
        fTrace->RemoveUnused();
        // The remaining nodes keep their numbers, so gaps appear: 2, 5 and 8 were empty
        // sub-tables. Lookup 9 goes as well, as it held nothing but the empty B numbered 10.
        EXPECT_EQ(numbered(), (QStringList{"0 Kerning (kern)", "  1 Lookup ()", "    3 B (0)",
                                           "      4 Info: under B", "    6 B (0)",
                                           "      7 Warning: after reading"}));
    }
}

// A contextual sub-table as far as the trace sees one: rules by number.
class TRuledSub : public TAbstractFeatureSetLookupSub {
public:
    // Names the rules after the sub-table: "r" with four rules gives r0 to r3.
    TRuledSub(TOpenTypeFeatureSet* aSet, const QString& aName, int aRules)
        : TAbstractFeatureSetLookupSub(aSet, nullptr) {
        SetName(aName);
        for (int i = 0; i < aRules; ++i) {
            fRules.push_back(std::make_unique<TGSUBSimpleItem>(aSet));
            fRules.back()->SetName(aName + QString::number(i));
        }
    }
    // Any index outside 0 to the number of rules less one gives null instead of reading past the
    // vector.
    TAbstractFeatureSetObject* TracedRule(int32_t aIndex) const override {
        return aIndex >= 0 && aIndex < int32_t(fRules.size()) ? fRules[size_t(aIndex)].get()
                                                              : nullptr;
    }

private:
    // Held by pointer, so the rule objects stay where they are while the vector grows.
    std::vector<std::unique_ptr<TGSUBSimpleItem>> fRules;
};

TEST_F(ShapingTraceTest, RulesThatCannotMatchReadAsRulesTriedOneByOne) {
    TOpenTypeFeature calt(&fSet, TOpenTypeFeatureTagRec("calt"));
    calt.SetName("Contextual");
    TOpenTypeFeatureEx caltEx(&fSet, &calt);
    TRuledSub outer(&fSet, "r", 4);
    TRuledSub inner(&fSet, "q", 3);

    int32_t first = 0;
    const auto numbered = [this, &first] {
        QStringList lines;
        std::function<void(const TOTLFDebugBase&, int)> dump = [&](const TOTLFDebugBase& aNode,
                                                                   int aDepth) {
            lines << QString(aDepth * 2, ' ') + QString::number(aNode.InternalIndex() - first) +
                         ' ' + aNode.DisplayName();
            if (const auto* actions = dynamic_cast<const TOTLFDebugActions*>(&aNode))
                for (const TOTLFDebugBase* child : actions->Actions())
                    dump(*child, aDepth + 1);
        };
        for (const TOTLFDebugBase* child : fTrace->Actions())
            dump(*child, 0);
        return lines;
    };
    // aRules rules of aSub from aFirst tried without a match: one by one, or at once.
    const auto tried = [this](bool aAtOnce, TRuledSub& aSub, int32_t aFirst, int32_t aCount) {
        if (aAtOnce) {
            fTrace->StoreContextRulesTried(&aSub, aFirst, aCount);
            return;
        }
        for (int32_t k = 0; k < aCount; ++k) {
            // A begin followed at once by an end, without a match in between, is what a rule that
            // failed looks like to the trace. This is the reference for the call that takes the
            // whole range.
            fTrace->StoreBeginContextRule(aSub.TracedRule(aFirst + k));
            fTrace->StoreEndContextRule();
        }
    };
    // Three glyphs: the last rule matches and applies the inner sub-table,
    // which tries its rules; nothing matches; the second rule matches.
    const auto record = [&](bool aAtOnce, bool aReadBetween, QStringList* aBetween) {
        // Starts on a fresh run; first must be read after it and before the first node, or the
        // relative numbers would not begin at 0.
        SetUp();
        first = fRun->LastInternalIndex();
        tried(aAtOnce, outer, 0, 2);  // no sub-table: nothing recorded
        fTrace->StoreFeature(caltEx);
        fTrace->StoreLookup(nullptr, -1);
        fTrace->StoreLookupSub(&outer);
        tried(aAtOnce, outer, 0, 3);
        fTrace->StoreBeginContextRule(outer.TracedRule(3));
        fTrace->StoreRuleMatch("Match index 0");
        fTrace->StoreLookup(nullptr, 1);
        fTrace->StoreLookupSub(&inner);
        tried(aAtOnce, inner, 0, 3);
        fTrace->StoreLookupDone();
        fTrace->StoreEndContextRule();
        // aBetween is written here and extended further down, so it must not be null when
        // aReadBetween is set.
        if (aReadBetween) *aBetween = numbered();
        tried(aAtOnce, outer, 0, 4);
        tried(aAtOnce, outer, 0, 1);
        fTrace->StoreBeginContextRule(outer.TracedRule(1));
        fTrace->StoreRuleMatch("Match index 2");
        fTrace->StoreEndContextRule();
        fTrace->StoreLookupDone();
        // A lookup of two sub-tables where nothing can match, then the
        // second again at the next glyph.
        fTrace->StoreLookup(nullptr, -1);
        // The first sub-table fails, then the second, for two glyphs in a row. This switches the
        // current sub-table at each step and leaves ranges of failed rules behind in several
        // nodes.
        for (int glyph = 0; glyph < 2; ++glyph) {
            fTrace->StoreLookupSub(&outer);
            tried(aAtOnce, outer, 0, 4);
            fTrace->StoreLookupSub(&inner);
            tried(aAtOnce, inner, 0, 3);
        }
        fTrace->StoreLookupSub(&inner);
        tried(aAtOnce, inner, 0, 3);
        if (aReadBetween) *aBetween += numbered();
        // A range that does not begin at rule 0: it must read as q1 and q2.
        tried(aAtOnce, inner, 1, 2);
        fTrace->StoreInfo("after the rules");
        tried(aAtOnce, inner, 0, 1);
        fTrace->StoreLookupDone();
        // The count of numbers handed out is compared too, so both ways must use up equally many,
        // not just show the same lines.
        return std::pair{numbered(), fRun->LastInternalIndex() - first};
    };
    QStringList between;
    const auto oneByOne = record(false, true, &between);
    // Pins the start of the reference itself to known text. Without it the two ways could agree on
    // the same wrong tree.
    EXPECT_EQ(oneByOne.first.mid(0, 12),
              (QStringList{"0 Contextual (calt)", "  1 Lookup ()", "    2 r (0)", "      3 r0",
                           "      4 r1", "      5 r2", "      6 r3", "        7 Match index 0",
                           "          8 Lookup () (SequenceIndex = 1)", "            9 q (0)",
                           "              10 q0", "              11 q1"}));
    for (const bool readBetween : {false, true}) {
        SCOPED_TRACE(readBetween ? "read between" : "read at the end");
        QStringList atOnceBetween;
        const auto atOnce = record(true, readBetween, &atOnceBetween);
        // Compares the complete list of numbered lines and the final count against the one-by-one
        // recording.
        EXPECT_EQ(atOnce, oneByOne);
        if (readBetween) {
            EXPECT_EQ(atOnceBetween, between);
        }
    }
}

TEST_F(ShapingTraceTest, ScriptsAndLanguagesOutsideTheRegistriesAreReported) {
    TOpenTypeFeatureScript own(&fSet, TOpenTypeScriptTag("qqqq"));
    TOpenTypeFeatureLanguage* invented = own.AddLanguage(TOpenTypeLanguageTag("QQQ "));
    TOpenTypeFeatureScript latin(&fSet, TOpenTypeScriptTag("latn"));
    TOpenTypeFeatureLanguage* german = latin.AddLanguage(TOpenTypeLanguageTag("DEU "));
    // The warnings concern the script and language objects passed, not the tag in the last
    // argument: that one is latn in both calls, and the second call leaves no line.
    fTrace->StoreScriptLanguage(&own, invented, TOpenTypeScriptTag("latn"));
    fTrace->StoreScriptLanguage(&latin, german, TOpenTypeScriptTag("latn"));
    EXPECT_EQ(Tree(), (QStringList{"Warning: Script with tag qqqq is unknown",
                                   "Warning: Language with tag QQQ  is unknown"}));
}

}  // namespace
