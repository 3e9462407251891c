// The services a segment offers the lookups: finding the glyph a mark or a
// cursive connection attaches to, contextual sequences, and the results of
// adjustment, attachment and substitution, called directly on a segment.
#include <gtest/gtest.h>

#include "fontdata/SmartText.h"
#include "glyph/anchors/Anchors.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/featureset/GlyphClass.h"
#include "layout/gpos/GPOSValue.h"
#include "layout/gsub/LigatureSubstitution.h"
#include "layout/gsub/SimpleSubstitution.h"
#include "layout/lookups/FeatureSetLookup.h"
#include "layout/lookups/LookupKind.h"
#include "layout/runs/GlyphRun.h"
#include "layout/runs/ShapingTestSupport.h"
#include "layout/runs/ShapingTrace.h"

using namespace qm;

namespace {

// Glyphs without characters, so every run has one segment: "base", "lig",
// "mark", "mark2", "comp", "none" (no type) and the bases f, i, x, y, z, a, b, c,
// fi.
class SegmentServicesTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so lookups, classes or code points that a
    // test adds to this font don't reach the next one.
    void SetUp() override {
        fFont.Init(false, 0);
        const std::pair<const char*, TGlyphOpenTypeType> glyphs[] = {
            {"base", gotBase},      {"lig", gotLigature},    {"mark", gotMark},  {"mark2", gotMark},
            {"comp", gotComponent}, {"none", gotUnassigned}, {"f", gotBase},     {"i", gotBase},
            {"x", gotBase},         {"y", gotBase},          {"z", gotBase},     {"a", gotBase},
            {"b", gotBase},         {"c", gotBase},          {"fi", gotLigature}};
        for (const auto& [name, type] : glyphs) {
            TGlyphContainer* glyph = fFont.AddGlyph();
            glyph->SetName(QString::fromLatin1(name));
            glyph->SetOTType(type);
        }
        fLayer = fFont.LayerInstance().Layer();
    }

    // The glyph is found by name, so a name missing from the table in SetUp has to be added there
    // before a test can use it here or in Run.
    TGlyphContainer* Glyph(const char* aName) {
        return fFont.Items(fFont.GlyphIndexByName(QString::fromLatin1(aName)));
    }

    // A run of one segment showing the glyphs named in aNames (blank-separated).
    // The services' trace is read: the run records it.
    std::unique_ptr<TGlyphRun> Run(const char* aNames, TSmartChar* aSmartChars = nullptr) {
        // Recording has to be on for the tests that read DebugData or a slot's actions. The run
        // works on fFont itself, and as a local of the test body it is destroyed before the
        // fixture's font.
        auto run = std::make_unique<TGlyphRun>(fFont, rtRecord);
        const QStringList names = QString::fromLatin1(aNames).split(' ');
        for (qsizetype i = 0; i < names.size(); ++i) {
            TGlyphContainer* glyph = fFont.Items(fFont.GlyphIndexByName(names[i]));
            // Character i goes with glyph i, so the array needs an entry for each name in aNames.
            // The slots point into the caller's array, so it must be declared before the run and
            // outlive it.
            run->AddGlyph(glyph, aSmartChars != nullptr ? &aSmartChars[i] : nullptr, -1, true,
                          fLayer);
        }
        // The tests work on Items(0) alone. If the glyphs were split over several segments, the
        // slot indexes they use would no longer match the positions of the names in aNames.
        EXPECT_EQ(run->Count(), 1);
        return run;
    }

    // Opens a lookup and a sub-table node so that actions have a place.
    static void OpenSubTable(TScriptSegment& aSegment) {
        // The order matters: the sub-table node is opened under the lookup node stored just before
        // it. Tests that skip this call still get their values applied, but the trace then holds
        // error messages instead of actions, as the end of SingleAdjustmentAndMarkAttachment
        // shows.
        aSegment.DebugData()->StoreLookup(nullptr, -1);
        aSegment.DebugData()->StoreLookupSub(nullptr);
    }

    // Reads the slots in their current order, so it shows the effect of substitutions: "x y"
    // becomes "a y" once x is replaced by a.
    static QString Names(const TScriptSegment& aSegment) {
        QStringList names;
        for (const TGlyphPositioning* slot : aSegment)
            names << slot->Glyph()->Name();
        return names.join(' ');
    }

    // Display names of the sub-table node's children.
    static QStringList SubTableLines(const TScriptSegment& aSegment) {
        QStringList lines;
        // Without an open sub-table node the list stays empty, so a test that forgot OpenSubTable
        // fails on the comparison instead of reading through a null pointer.
        if (const TOTLFDebugLookupSub* sub = aSegment.DebugData()->LastLookupSub())
            for (const TOTLFDebugBase* child : sub->Actions())
                lines << child->DisplayName();
        return lines;
    }

    // The order of aNames counts: a glyph's position in its class decides which output glyph a
    // multiple substitution picks for it.
    TGlyphClass* ClassOf(std::initializer_list<const char*> aNames) {
        return test::ClassOfGlyphs(fFont, aNames);
    }
    TOpenTypeFeatureSet& Set() { return fFont.FeatureSet(); }

    TFontContainer fFont;
    TBaseLayer* fLayer = nullptr;
};

TEST_F(SegmentServicesTest, PrecedingBaseGlyphFollowsTheLookupType) {
    // The slot indexes are none 0, base 1, lig 2, mark 3, comp 4, mark 5 and mark 6. The numbers
    // in the table and in the checks below refer to these positions, so adding a glyph in the
    // middle shifts them.
    const auto run = Run("none base lig mark comp mark mark");
    const TScriptSegment& segment = *run->Items(0);
    const struct {
        int32_t Index;
        int32_t LookupType;
        uint16_t Flags;
        int32_t Expected;
    } cases[] = {
        {6, 3, 0, 4},                   // mark to base passes marks, takes the component
        {6, 4, 0, 5},                   // mark to mark takes the mark before
        {6, 4, lfIgnoreMarks, -1},      // ... and refuses the component when marks are skipped
        {6, 6, 0, -1},                  // mark to ligature stops at the component
        {4, 6, 0, 2},                   // ... and takes the ligature behind a mark
        {6, 7, 0, 4},                   // cursive takes the component
        {6, 1, 0, 5},                   // other lookups: the glyph before
        {2, 3, lfIgnoreBaseGlyphs, 0},  // a glyph without type serves every kind
        {0, 3, 0, -1},
    };
    // Two rows traced: from 6 with type 4 and marks ignored, slot 5 is skipped and the component
    // at 4 is no mark, so the result is -1. From 2 with type 3 and bases ignored, base 1 is
    // skipped and the untyped slot 0 is taken.
    for (const auto& c : cases)
        EXPECT_EQ(
            segment.GetPrecedingBaseGlyph(c.Index, c.Flags, TLookupKind(c.LookupType), nullptr),
            c.Expected)
            << c.Index << " type " << c.LookupType << " flags " << c.Flags;

    // From 6 the search passes mark 5 and ends at the component. From 3 it ends at the ligature,
    // so components and ligatures both count as bases here.
    EXPECT_EQ(segment.GetBaseGlyph(6), 4);
    EXPECT_EQ(segment.GetBaseGlyph(3), 2);
    EXPECT_EQ(segment.GetLigatureGlyph(3), 2);
    EXPECT_EQ(segment.GetLigatureGlyph(6), -1) << "the component comes first";
    // Unlike the two searches above, this one begins at the given slot itself, so mark 6 is its
    // own answer. With marks ignored, 6 and 5 are skipped and the result is slot 4, which is a
    // component and not a mark: the caller can't take the result to be a mark without checking its
    // type.
    EXPECT_EQ(segment.GetMarkGlyph(6, 0, nullptr), 6);
    EXPECT_EQ(segment.GetMarkGlyph(6, lfIgnoreMarks, nullptr), 4);
}

TEST_F(SegmentServicesTest, SequencesAndInputWindows) {
    const auto run = Run("x y z a");
    TScriptSegment& segment = *run->Items(0);
    EXPECT_EQ(segment.SequenceIndex(2), 2) << "every slot starts in the sequence";
    // After the reset the sequence is empty, and InSequence appends slot indexes. SequenceIndex(n)
    // then gives the slot of the n-th entry: with 1 and 3 added, entry 0 is slot 1, entry 1 is
    // slot 3, and entry 2 is past the end and gives -1.
    segment.ResetSequence();
    EXPECT_EQ(segment.SequenceIndex(0), -1);
    segment.InSequence(1);
    segment.InSequence(3);
    EXPECT_EQ(segment.SequenceIndex(0), 1);
    EXPECT_EQ(segment.SequenceIndex(1), 3);
    EXPECT_EQ(segment.SequenceIndex(2), -1);

    // As long as no range length is set, a count of 9 passes although the segment has four slots:
    // these checks compare with the range and not with the slot count. A count of zero is refused.
    EXPECT_FALSE(segment.ValidInputCount(0));
    EXPECT_TRUE(segment.ValidInputCount(9));
    EXPECT_TRUE(segment.ValidInputCountExact(9));
    // With a range of 2, ValidInputCount accepts inputs that fit into it (1 and 2, not 3), while
    // the exact form asks for an input that fills it, so 1 fails there.
    segment.OperateRangeLength = 2;
    EXPECT_TRUE(segment.ValidInputCount(2));
    EXPECT_TRUE(segment.ValidInputCount(1));
    EXPECT_FALSE(segment.ValidInputCount(3));
    EXPECT_TRUE(segment.ValidInputCountExact(2));
    EXPECT_FALSE(segment.ValidInputCountExact(1));
}

TEST_F(SegmentServicesTest, SingleAdjustmentAndMarkAttachment) {
    const auto run = Run("base x mark");
    TScriptSegment& segment = *run->Items(0);
    TGlyphPositioning* base = segment.Items(0);
    TGlyphPositioning* mark = segment.Items(2);
    OpenSubTable(segment);
    // The run index is checked after the calls below. It ends on the slot that was positioned
    // last: 1 after the adjustments of x, 2 after the mark at slot 2 is attached.
    segment.ResetRunIndex();

    TOTGPOSValue value;
    value.XAdvance = 10;
    segment.StoreSingle(1, nullptr, Glyph("x"), value);
    // An empty value leaves the advance at 10 and the run index at 1, but it is still recorded, as
    // the "no change" line in the trace.
    segment.StoreSingle(1, nullptr, Glyph("x"), TOTGPOSValue());
    EXPECT_EQ(segment.Items(1)->XAdvance, 10);
    EXPECT_EQ(segment.RunIndex(), 1);

    TOTGPOSAnchor baseAnchor;
    baseAnchor.SetCoord(300, 500);
    TOTGPOSAnchor markAnchor;
    markAnchor.SetCoord(20, -10);
    // Gives the mark an earlier adjustment, so the check below can show that attaching it clears
    // that value instead of adding to it.
    mark->XPlacementVal = 7;
    segment.StoreMark(0, 2, nullptr, nullptr, Glyph("base"), Glyph("mark"), 0, &baseAnchor,
                      &markAnchor, false, false);
    // The mark's offset is the base anchor minus the mark anchor: 300 - 20 = 280 across and 500 -
    // (-10) = 510 up.
    EXPECT_EQ(mark->XPlacementMrk, 280);
    EXPECT_EQ(mark->YPlacement, 510);
    EXPECT_EQ(mark->XPlacementVal, 0);
    EXPECT_EQ(mark->PlacementGlyphMarkPos, base);
    EXPECT_EQ(segment.RunIndex(), 2);

    TOTGPOSAnchor nothing;
    // Marks the anchor as absent, which is not the same as an anchor at (0, 0): that one would
    // move the mark to (300, 500).
    nothing.fIsNULL = true;
    segment.StoreMark(0, 2, nullptr, nullptr, Glyph("base"), Glyph("mark"), 1, &baseAnchor,
                      &nothing, false, false);
    EXPECT_EQ(mark->XPlacementMrk, 280) << "a missing anchor moves nothing";

    EXPECT_EQ(SubTableLines(segment),
              (QStringList{"Index 1 : x -> kern value (10)", "Index 1 : x -> no change",
                           "Index 0 2 : base mark -> (280, 510)",
                           "Index 0 2 : base mark (ligComp 1) -> (NULL)"}));
    // Both attachments count, the one with the missing anchor too. An action is shared by the
    // slots it concerns: base, at the other end of the attachment, lists it as well, while x,
    // which merely stands between them, does not.
    ASSERT_EQ(mark->Actions().size(), 2);
    EXPECT_EQ(mark->LastAction()->DisplayName(), "Index 0 2 : base mark (ligComp 1) -> (NULL)");
    EXPECT_TRUE(base->Actions().Involve(*mark->LastAction()));
    EXPECT_FALSE(segment.Items(1)->Actions().Involve(*mark->LastAction()));

    // Without a sub-table node the values still apply; the trace says why
    // there is no action.
    const auto bare = Run("x mark");
    bare->Items(0)->StoreSingle(0, nullptr, Glyph("x"), value);
    bare->Items(0)->StoreMark(0, 1, nullptr, nullptr, Glyph("x"), Glyph("mark"), 0, &baseAnchor,
                              &markAnchor, false, false);
    EXPECT_EQ(bare->Items(0)->Items(0)->XAdvance, 10);
    // The slot has the new advance but no action. The two failures are recorded on the segment's
    // own trace node instead, in the order of the calls.
    EXPECT_EQ(bare->Items(0)->Items(0)->LastAction(), nullptr);
    QStringList messages;
    for (const TOTLFDebugBase* node : bare->Items(0)->DebugData()->Actions())
        messages << node->DisplayName();
    EXPECT_EQ(messages,
              (QStringList{"Error: Failed to store single", "Error: Failed to store mark"}));
}

TEST_F(SegmentServicesTest, CursiveChainsAlignOnTheFlaggedSlot) {
    const auto run = Run("x y z mark");
    TScriptSegment& segment = *run->Items(0);
    TGlyphPositioning* x = segment.Items(0);
    TGlyphPositioning* y = segment.Items(1);
    TGlyphPositioning* z = segment.Items(2);
    // With all entry anchors at the origin, each exit height is directly the step to the next
    // slot: 100 from x to y and 50 from y to z.
    TOTGPOSAnchor exitHigh;
    exitHigh.SetCoord(400, 100);
    TOTGPOSAnchor exitLow;
    exitLow.SetCoord(400, 50);
    TOTGPOSAnchor entry;
    entry.SetCoord(0, 0);
    // The last two arguments make this a cursive connection instead of a mark attachment, linking
    // the two slots in both directions. The glyph arguments can be null because the placement
    // comes from the indexes and the anchors.
    segment.StoreMark(0, 1, nullptr, nullptr, nullptr, nullptr, 0, &exitHigh, &entry, true, true);
    segment.StoreMark(1, 2, nullptr, nullptr, nullptr, nullptr, 0, &exitLow, &entry, true, true);
    EXPECT_EQ(y->ConnectGlyphCursPrev, x);
    EXPECT_EQ(x->ConnectGlyphCursNext, y);
    // Before alignment a slot's placement is measured from the slot it connects to, so z holds its
    // own step of 50 and not the sum of 150.
    EXPECT_EQ(z->YPlacement, 50);
    EXPECT_TRUE(x->NeedsCursAlignment);
    EXPECT_FALSE(y->NeedsCursAlignment);

    segment.AlignCursive();
    // The steps are taken back along the chain: with z at 0, x has to lie 100 + 50 = 150 below it.
    EXPECT_EQ(x->YPlacement, -150) << "z, the chain's last flagged slot, sits on the baseline";
    for (const TGlyphPositioning* slot : segment)
        EXPECT_FALSE(slot->NeedsCursAlignment);

    // A mark attachment cuts the slot out of its chain.
    segment.StoreMark(0, 2, nullptr, nullptr, nullptr, nullptr, 0, &exitHigh, &entry, false, false);
    // Both sides of the link between y and z have to be cleared. A pointer left on one side would
    // keep z in a chain while its position already comes from x.
    EXPECT_EQ(z->PlacementGlyphMarkPos, x);
    EXPECT_EQ(z->ConnectGlyphCursPrev, nullptr);
    EXPECT_EQ(y->ConnectGlyphCursNext, nullptr);
}

TEST_F(SegmentServicesTest, SingleAndMultipleSubstitutionReplaceSlots) {
    TSmartChar chars[] = {{ctChar, 'x', QString()}, {ctChar, 'y', QString()}};
    const auto run = Run("x y", chars);
    TScriptSegment& segment = *run->Items(0);
    OpenSubTable(segment);
    // Numbers as an earlier ligature would leave them; the slot that replaces x has to take them
    // over, or later mark attachment would lose its component.
    segment.Items(0)->LigatureIndex = 3;
    segment.Items(0)->ComponentIndex = 1;
    TOTGPOSValue value;
    value.XAdvance = -5;
    // The pair makes y point to x's slot and gives x an action. The substitution below replaces
    // that slot, so this sets up both things it must handle: the pointer to clear and the action
    // to carry over.
    segment.StorePair(0, 1, nullptr, Glyph("x"), Glyph("y"), value, TOTGPOSValue(), false);
    ASSERT_EQ(segment.Items(1)->PlacementGlyphAdjkPos, segment.Items(0));

    TGSUBSimpleItem single(&Set());
    segment.StoreSubstitutionSingle(0, &single, Glyph("x"), Glyph("a"));
    EXPECT_EQ(Names(segment), "a y");
    // The slot is fetched again because the substitution put a new object in place of the old one;
    // a pointer taken before the call must not be used after it.
    TGlyphPositioning* a = segment.Items(0);
    EXPECT_EQ(a->LigatureIndex, 3);
    EXPECT_EQ(a->ComponentIndex, 1);
    EXPECT_EQ(a->Actions().size(), 2) << "the adjustment and the substitution";
    EXPECT_EQ(chars[0].Destination(), a);
    EXPECT_EQ(segment.Items(1)->PlacementGlyphAdjkPos, nullptr) << "no pointer to a freed slot";

    // y is member 1 of the input class: it takes member 1 of an output class
    // of as many glyphs and member 0 of any other, in the output's order.
    TGSUBSimpleItem multiple(&Set());
    // The input class has two members. The output {b, c} also has two, so y gives c; the output
    // {z} has one, so y gives z. Slot 1 therefore becomes the two slots c and z.
    multiple.Input().Add(ClassOf({"x", "y"}));
    multiple.Output().Add(ClassOf({"b", "c"}));
    multiple.Output().Add(ClassOf({"z"}));
    segment.ResetRunIndex();
    segment.StoreSubstitutionMultiple(1, &multiple, 1);
    EXPECT_EQ(Names(segment), "a c z");
    EXPECT_EQ(segment.RunIndex(), 2) << "the walk goes on after the last output";
    // Both outputs point to y's character, but the character has a single destination, which is
    // the first output.
    EXPECT_EQ(chars[1].Destination(), segment.Items(1));
    EXPECT_EQ(segment.Items(2)->SmartChar(), &chars[1]);

    TGSUBSimpleItem deletion(&Set());
    // The item has no output class, so the slot is removed and nothing takes its place. The trace
    // records this as a warning instead of an ordinary substitution line.
    deletion.Input().Add(ClassOf({"c"}));
    segment.StoreSubstitutionMultiple(1, &deletion, 0);
    EXPECT_EQ(Names(segment), "a z");
    EXPECT_EQ(
        SubTableLines(segment),
        (QStringList{"Index 0 1 : x y -> kern value (-5)", "Index 0 : x -> a", "Index 1 : y -> c z",
                     "Warning: Substitution (index 1 - c) is used as delete which is "
                     "strongly discouraged"}));
}

TEST_F(SegmentServicesTest, LigatureNumbersTheMarksOfItsComponents) {
    TSmartChar chars[] = {{ctChar, 'f', QString()},
                          {ctChar, 0x301, QString()},
                          {ctChar, 'i', QString()},
                          {ctChar, 0x300, QString()}};
    TGlyphPositioning* ligature = nullptr;
    {
        // The inner block ends the run before the characters do, so the loop after it can check
        // that no character still points to a slot that was destroyed.
        const auto run = Run("f mark i mark2", chars);
        TScriptSegment& segment = *run->Items(0);
        OpenSubTable(segment);
        TIntegerList components;
        // Slots 0 and 2 are joined across the mark at 1. The ligature takes the place of f, the
        // slot of i goes away, and both marks stay behind it in their old order.
        components.Add(0);
        components.Add(2);
        TGSUBSimpleItem item(&Set());
        segment.StoreSubstitutionLigature(0, &item, components, false, Glyph("fi"));
        EXPECT_EQ(Names(segment), "fi mark mark2");
        ligature = segment.Items(0);
        EXPECT_EQ(ligature->LigatureIndex, 2) << "the counter starts at 1";
        EXPECT_EQ(segment.Items(1)->LigatureIndex, 2);
        // The component number tells which letter a mark followed: the first stood after f,
        // component 0, and the second after i, component 1. Mark attachment would have no way to
        // tell them apart afterwards, since both now follow the same slot.
        EXPECT_EQ(segment.Items(1)->ComponentIndex, 0);
        EXPECT_EQ(segment.Items(2)->ComponentIndex, 1);
        EXPECT_EQ(SubTableLines(segment), QStringList{"Index 0 : f i -> fi"});
        EXPECT_EQ(chars[0].Destination(), ligature);
        EXPECT_EQ(chars[2].Destination(), ligature) << "the ligature shows both letters";

        // A mark ligature keeps the numbers.
        TIntegerList marks;
        marks.Add(1);
        marks.Add(2);
        // The fourth argument says that the joined slots are marks. The segment's counter must
        // stay at 2, as a new number would cut the mark off from the "fi" it belongs to.
        segment.StoreSubstitutionLigature(1, &item, marks, true, Glyph("mark"));
        EXPECT_EQ(Names(segment), "fi mark");
        EXPECT_EQ(segment.LigatureIndex, 2);
    }
    for (const TSmartChar& entry : chars)
        EXPECT_EQ(entry.Destination(), nullptr) << "the run is gone";
}

// A ligature lookup's walk numbers the slots after each ligature as it passes
// them; they end as ligatures stored one by one leave them: up to the next
// slot made as a ligature, marks between components by component.
TEST_F(SegmentServicesTest, LigaturesOfAWalkNumberTheSlotsAsLigaturesStoredOneByOne) {
    const char* text = "f mark i x f i y lig z f i mark2 b";
    auto* lookup = static_cast<TGSUBLigatureLookup*>(Set().AddLookup(
        [](TOpenTypeFeatureSet* aSet) { return std::make_unique<TGSUBLigatureLookup>(aSet); }));
    // Without this flag the mark between the first f and i would keep the pair from matching, and
    // the walk would make two ligatures instead of three.
    lookup->SetFlags(0x0008);  // marks are skipped
    auto* sub = static_cast<TGSUBLigatureLookupSub*>(lookup->AddSubTable());
    TGSUBSimpleItem* item = sub->Items().AddItem();
    item->Input().Add(Set().GlyphClasses().ForceByGlyph(Glyph("f")));
    item->Input().Add(Set().GlyphClasses().ForceByGlyph(Glyph("i")));
    item->Output().Add(Set().GlyphClasses().ForceByGlyph(Glyph("fi")));

    const auto walked = Run(text);
    TScriptSegment& walk = *walked->Items(0);
    lookup->ApplyToRunFull(walk, 0);
    EXPECT_EQ(Names(walk), "fi mark x fi y lig z fi mark2 b");

    const auto stored = Run(text);
    TScriptSegment& byHand = *stored->Items(0);
    // The indexes count the slots left after the ligatures before them, each of which removes one
    // slot. The second f stands at 4 in the text but at 3 once the first pair is joined, and the
    // third moves from 9 to 7.
    for (const std::pair<int32_t, int32_t>& components : {std::pair{0, 2}, {3, 4}, {7, 8}}) {
        TIntegerList indexes;
        indexes.Add(components.first);
        indexes.Add(components.second);
        byHand.StoreSubstitutionLigature(components.first, item, indexes, false, Glyph("fi"));
    }
    // The names are compared first because the numbers below are matched slot by slot, which means
    // nothing if the two runs hold different glyphs.
    ASSERT_EQ(Names(byHand), Names(walk));

    const auto numbers = [](const TScriptSegment& aSegment) {
        QStringList result;
        for (const TGlyphPositioning* slot : aSegment)
            result << QStringLiteral("%1/%2").arg(slot->LigatureIndex).arg(slot->ComponentIndex);
        return result.join(u' ');
    };
    EXPECT_EQ(numbers(walk), numbers(byHand));
    // fi mark x fi y lig z fi mark2 b: "lig" ends what the first two numbered.
    EXPECT_EQ(numbers(walk), QStringLiteral("2/0 2/0 2/1 3/0 3/1 0/0 0/0 4/0 4/1 4/1"));
}

// A ligature of marks inside a walk gives no numbers of its own: the slots after
// it end numbered as when every ligature is stored one by one, whether a
// ligature before it still owes them numbers or not.
TEST_F(SegmentServicesTest, MarkLigaturesOfAWalkLeaveTheOwedNumbersInPlace) {
    auto* lookup = static_cast<TGSUBLigatureLookup*>(Set().AddLookup(
        [](TOpenTypeFeatureSet* aSet) { return std::make_unique<TGSUBLigatureLookup>(aSet); }));
    // No flag to skip marks is set here, so "mark mark2" can match as a pair of its own. Both
    // items share one sub-table, so a single walk makes both kinds of ligature.
    auto* sub = static_cast<TGSUBLigatureLookupSub*>(lookup->AddSubTable());
    const auto addItem = [&](const char* aFirst, const char* aSecond, const char* aOutput) {
        TGSUBSimpleItem* item = sub->Items().AddItem();
        item->Input().Add(Set().GlyphClasses().ForceByGlyph(Glyph(aFirst)));
        item->Input().Add(Set().GlyphClasses().ForceByGlyph(Glyph(aSecond)));
        item->Output().Add(Set().GlyphClasses().ForceByGlyph(Glyph(aOutput)));
        return item;
    };
    TGSUBSimpleItem* letters = addItem("f", "i", "fi");
    TGSUBSimpleItem* marks = addItem("mark", "mark2", "mark");
    const auto numbers = [](const TScriptSegment& aSegment) {
        QStringList result;
        for (const TGlyphPositioning* slot : aSegment)
            result << QStringLiteral("%1/%2").arg(slot->LigatureIndex).arg(slot->ComponentIndex);
        return result.join(u' ');
    };
    // The texts place the mark pair after a letter ligature with and without a slot between them,
    // before any ligature, behind a "lig" that ends the numbering, and between two letter
    // ligatures.
    for (const char* text :
         {"f i x mark mark2 y b", "f i mark mark2 b", "mark mark2 f i x",
          "f i x mark mark2 lig mark mark2 y", "x mark mark2 f i mark mark2 f i b"}) {
        SCOPED_TRACE(text);
        const auto walked = Run(text);
        TScriptSegment& walk = *walked->Items(0);
        lookup->ApplyToRunFull(walk, 0);

        // The same ligatures stored one by one, left to right.
        const auto stored = Run(text);
        TScriptSegment& byHand = *stored->Items(0);
        // Count is read again on each pass because storing a ligature removes a slot. The index
        // still moves on by one, so a new "mark" at i isn't tried again as the first half of
        // another pair.
        for (int32_t i = 0; i + 1 < byHand.Count(); ++i) {
            const QString pair =
                byHand.Items(i)->Glyph()->Name() + u' ' + byHand.Items(i + 1)->Glyph()->Name();
            const bool letterPair = pair == QStringLiteral("f i");
            if (!letterPair && pair != QStringLiteral("mark mark2")) continue;
            TIntegerList indexes;
            indexes.Add(i);
            indexes.Add(i + 1);
            byHand.StoreSubstitutionLigature(i, letterPair ? letters : marks, indexes, !letterPair,
                                             Glyph(letterPair ? "fi" : "mark"));
        }
        ASSERT_EQ(Names(byHand), Names(walk));
        EXPECT_EQ(numbers(walk), numbers(byHand));
    }
}

TEST_F(SegmentServicesTest, InsertSubGlyphTakesTheReplacedSlotsCharacter) {
    const auto run = Run("x y");
    TScriptSegment& segment = *run->Items(0);
    // The new slot goes in before index 1, and y moves up to 2. Neither the glyph z nor a replaced
    // slot supplies a character here, so the code point is -1.
    TGlyphPositioning* made = segment.InsertSubGlyph(1, Glyph("z"), nullptr);
    EXPECT_EQ(made->OriginalCodepoint(), -1);
    EXPECT_EQ(Names(segment), "x z y");
    Glyph("a")->CodePoints().Add('a');
    // Passing a slot to replace does not remove it: y is still there afterwards, so the caller has
    // to delete it. Run gave y no character, so the 'a' comes from the code point just added to
    // the glyph.
    TGlyphPositioning* replacing = segment.InsertSubGlyph(0, Glyph("a"), segment.Items(2));
    EXPECT_EQ(replacing->OriginalCodepoint(), 'a') << "the glyph's own character";
    EXPECT_EQ(Names(segment), "a x z y");
}

}  // namespace
