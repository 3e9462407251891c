/*
 * Checks the item list shared by the simple substitution lookups: flattening classes, deciding the
 * item type, sorting, splitting for size, and saving to a project. Most tests fill the first
 * subtable of a single or multiple lookup and compare its items as text lines. Duplicates are
 * handled in two steps, as sorting marks the later item and a separate call removes it. Size
 * limits are tested from both sides, once by splitting a subtable and once by raising an exception
 * when that cannot help.
 */
#include <gtest/gtest.h>

#include "fontdata/FontException.h"
#include "layout/featureset/Explorer.h"
#include "layout/gsub/MultipleSubstitution.h"
#include "layout/gsub/SingleSubstitution.h"
#include "layout/gsub/SubstitutionTestSupport.h"

namespace qm::test {
namespace {

class SimpleSubstitutionTest : public SubstitutionFixture {
protected:
    SimpleSubstitutionTest()
        : SubstitutionFixture({".notdef", "a", "b", "c", "A", "B", "C", "f", "i", "l", "f_i",
                               "f_f_i", "x", "y", "z", "m"}) {}
    // The cast goes to the base class that single and multiple subtables share, so this works for
    // either lookup but not for a subtable outside that family.
    TGSUBSimpleList& Items(TAbstractFeatureSetLookup* aLookup) {
        return static_cast<TAbstractGSUBSimpleLookupSub*>(aLookup->SubTables()[0])->Items();
    }
};

TEST_F(SimpleSubstitutionTest, FlatteningPairsClassesOrTakesTheFirstOutput) {
    auto* lookup = AddLookup<TGSUBSingleLookup>();
    TAbstractFeatureSetLookupSub* sub = lookup->SubTables()[0];
    // One multi-glyph output class is paired with the input by position if the sizes match;
    // otherwise its first glyph serves every input, as A does for a, b and c in the second case.
    // One-glyph classes are repeated, like m in the last case. An empty Flat means that the item
    // is not expanded.
    const struct {
        std::initializer_list<QStringList> Input;
        std::initializer_list<QStringList> Output;
        QStringList Flat;
    } cases[] = {
        {{{"a", "b", "c"}}, {{"A", "B", "C"}}, {"a -> A", "b -> B", "c -> C"}},
        {{{"a", "b", "c"}}, {{"A", "B"}}, {"a -> A", "b -> A", "c -> A"}},
        {{{"a", "b"}}, {{"A", "B"}, {"x", "y"}}, {}},  // two multi-glyph outputs
        {{{"a"}}, {{"A"}}, {}},                        // nothing to expand
        {{{"f"}, {"i", "l"}}, {{"f_i"}}, {"f i -> f_i", "f l -> f_i"}},
        {{{"a", "b"}}, {{"A", "B"}, {"m"}}, {"a -> A m", "b -> B m"}},
    };
    for (const auto& c : cases) {
        // Items pile up in the subtable over the cases, which does no harm because each is
        // flattened alone into a new list. The failure message takes the last line, the item just
        // added.
        TGSUBSimpleItem* item = AddItem(sub, c.Input, c.Output);
        TGSUBSimpleList flat(&Set());
        flat.BuildFlattened(*item);
        EXPECT_EQ(ItemLines(flat), c.Flat) << ItemLines(Items(lookup)).last().toStdString();
    }
}

TEST_F(SimpleSubstitutionTest, ItemTypesCombineIntoTheListsType) {
    TGSUBSimpleList list(&Set());
    EXPECT_EQ(list.ItemType(), sitInvalid);
    // Returns the type of the new item alone; the list's combined type is checked separately after
    // each step.
    const auto add = [&](int aInputs, int aOutputs) {
        TGSUBSimpleItem* item = list.AddItem();
        for (int k = 0; k < aInputs; ++k)
            item->Input().Add(Class({"a"}));
        for (int k = 0; k < aOutputs; ++k)
            item->Output().Add(Class({"A"}));
        return item->ItemType();
    };
    EXPECT_EQ(add(1, 1), sitSingle);
    EXPECT_EQ(list.ItemType(), sitSingle);
    // A single substitution fits into a ligature list as a ligature of one component, so the
    // mixture still has a type.
    EXPECT_EQ(add(2, 1), sitLigature);
    EXPECT_EQ(list.ItemType(), sitLigature) << "single and ligature";
    EXPECT_EQ(add(1, 3), sitMultiple);
    EXPECT_EQ(list.ItemType(), sitInvalid) << "ligature and multiple";
    list.Clear();
    // An item without output counts as multiple, and together with a single item it makes the
    // whole list multiple.
    add(1, 0);
    add(1, 1);
    EXPECT_EQ(list.ItemType(), sitMultiple);
    // Several inputs with several outputs match no lookup type.
    EXPECT_EQ(add(2, 2), sitInvalid);
    TGSUBSimpleItem alternate(&Set());
    alternate.Input().Add(Class({"a"}));
    // One input and no output would otherwise be the shape of a multiple item; the mark decides.
    alternate.SetMarkedAsAlternate(true);
    EXPECT_EQ(alternate.ItemType(), sitAlternate);
}

TEST_F(SimpleSubstitutionTest, SortingPutsLongerLigaturesFirstAndDropsLaterDuplicates) {
    auto* lookup = AddLookup<TGSUBSingleLookup>();
    TAbstractFeatureSetLookupSub* sub = lookup->SubTables()[0];
    AddItem(sub, {{"f"}, {"i"}}, {{"f_i"}});
    AddItem(sub, {{"b"}}, {{"B"}});
    AddItem(sub, {{"f"}, {"f"}, {"i"}}, {{"f_f_i"}});
    AddItem(sub, {{"a"}}, {{"A"}});
    AddItem(sub, {{"b"}}, {{"C"}});
    AddItem(sub, {{"f"}, {"i"}}, {{"x"}});
    // Sorting must come before the removal, because it gives the later of two items with one input
    // the index by which the removal finds it. Here b -> C and f i -> x go.
    sub->SortItems();
    static_cast<TAbstractGSUBSimpleLookupSub*>(sub)->RemoveUnindexedItems();
    EXPECT_EQ(ItemLines(Items(lookup)),
              (QStringList{"a -> A", "b -> B", "f f i -> f_f_i", "f i -> f_i"}));
}

// A list read from a font is sorted on reading, again when prepared for
// writing and again after an edit: each sort keeps the first of two items with
// the same input ahead of the one it marks.
TEST_F(SimpleSubstitutionTest, SortingAgainKeepsTheFirstOfTwoItemsWithOneInput) {
    auto* lookup = AddLookup<TGSUBSingleLookup>();
    auto* sub = static_cast<TAbstractGSUBSimpleLookupSub*>(lookup->SubTables()[0]);
    AddItem(sub, {{"b"}}, {{"B"}});
    AddItem(sub, {{"a"}}, {{"A"}});
    AddItem(sub, {{"a"}}, {{"x"}});
    TGSUBSimpleList& items = sub->Items();
    sub->SortItems();
    items.SortByGlyphIndex();
    EXPECT_EQ(ItemLines(items), (QStringList{"a -> A", "a -> x", "b -> B"}));
    // The index -1 marks the duplicate, which stays in the list behind the item that won until it
    // is removed.
    EXPECT_EQ(items.Items(1)->ItemIndex(), -1);
    // Two more sorts must neither swap the two items for a nor let the marked one win; otherwise
    // the removal would keep a -> x.
    sub->SortItems();
    sub->SortItems();
    sub->RemoveUnindexedItems();
    EXPECT_EQ(ItemLines(items), (QStringList{"a -> A", "b -> B"}));
}

TEST_F(SimpleSubstitutionTest, SplitKeepsWhatFitsAndMovesTheRest) {
    auto* lookup = AddLookup<TGSUBSingleLookup>();
    auto* sub = static_cast<TAbstractGSUBSimpleLookupSub*>(lookup->SubTables()[0]);
    // All 20000 items share one input and one output class, so they are all duplicates of each
    // other and only their number makes the subtable too large.
    TGlyphClass* input = Class({"a"});
    TGlyphClass* output = Class({"A"});
    for (int k = 0; k < 20000; ++k) {
        TGSUBSimpleItem* item = sub->Items().AddItem();
        item->Input().Add(input);
        item->Output().Add(output);
    }
    // Kept only to compare addresses later. The item may be destroyed during the save, so the
    // pointer must not be followed.
    TGSUBSimpleItem* last = sub->Items().Last();
    sub->PrepareForSave();
    // Asserted, since the second subtable is read below.
    ASSERT_EQ(lookup->SubTables().Count(), 2);
    // The part that stays still holds its duplicates at this point. The other 11875 items move to
    // the new subtable.
    EXPECT_EQ(sub->Items().Count(), 8125);
    auto* split = static_cast<TAbstractGSUBSimpleLookupSub*>(lookup->SubTables()[1]);
    EXPECT_TRUE(split->Name().startsWith("AutoSplit_"));
    // The moved part is prepared for the font at once: its duplicates go.
    EXPECT_EQ(split->Items().Count(), 1);
    // The survivor of the moved items must not be the last one, as the first of equal inputs wins.
    EXPECT_NE(split->Items().First(), last);

    // One item beyond the size cannot be split off: the export stops naming the lookup.
    auto* huge = AddLookup<TGSUBMultipleLookup>();
    // Each output is a two-byte glyph ID in the font, so 33000 of them take 66000 bytes, beyond
    // the 65535 that a 16-bit offset can reach. Splitting works between items and cannot divide
    // this one.
    TGSUBSimpleItem* item = AddItem(huge->SubTables()[0], {{"a"}}, {});
    for (int k = 0; k < 33000; ++k)
        item->Output().Add(output);
    // The exception is caught by hand because its message is checked too: it has to name the
    // lookup.
    try {
        huge->SubTables()[0]->PrepareForSave();
        FAIL() << "no exception";
    } catch (const FontException& e) {
        EXPECT_TRUE(e.Message().contains(huge->Name())) << e.Message().toStdString();
    }
}

TEST_F(SimpleSubstitutionTest, BreakingClassesKeepsThePairingOfTheGlyphs) {
    auto* lookup = AddLookup<TGSUBSingleLookup>();
    auto* sub = static_cast<TAbstractGSUBSimpleLookupSub*>(lookup->SubTables()[0]);
    AddItem(sub, {{"a", "b", "c"}}, {{"A", "B", "C"}});
    AddItem(sub, {{"x", "y", "z"}}, {{"A", "B"}});
    AddItem(sub, {{"m"}}, {{"x", "y"}});
    // The three cases are equal sizes, which pair; two outputs for three inputs, where all take A;
    // and one input with two outputs, which keeps only x.
    sub->BreakReferencedClasses();
    EXPECT_EQ(ItemLines(sub->Items()),
              (QStringList{"a -> A", "b -> B", "c -> C", "x -> A", "y -> A", "z -> A", "m -> x"}));
}

TEST_F(SimpleSubstitutionTest, ScriptCountsAndExplorerNodes) {
    TScriptCountList counts;
    EXPECT_EQ(counts.MostPopularScript(), TOpenTypeScriptTag(kScriptKindUnregistered));
    counts.AddScript(TOpenTypeScriptTag("grek"));
    counts.AddScript(TOpenTypeScriptTag("latn"));
    counts.AddScript(TOpenTypeScriptTag("latn"));
    counts.AddScript(TOpenTypeScriptTag("cyrl"));
    counts.AddScript(TOpenTypeScriptTag("cyrl"));
    // latn and cyrl both reach 2, and the tie goes to latn because it was added first.
    EXPECT_EQ(counts.MostPopularScript(), TOpenTypeScriptTag("latn")) << "the first of the best";

    auto* lookup = AddLookup<TGSUBSingleLookup>();
    TAbstractFeatureSetLookupSub* sub = lookup->SubTables()[0];
    AddItem(sub, {{"a", "b"}}, {{"A", "B"}});
    AddItem(sub, {{"c"}}, {{"C"}});
    TOTLFExplorerGroup group(nullptr, QStringLiteral("found"));
    // An item is listed if either argument matches: the first has B in its output class, the
    // second has c as its input. Classes of several glyphs appear under their class name, single
    // glyphs under their own.
    sub->BuildExplorer(group, Glyph("B"), Class({"c"}));
    ASSERT_EQ(group.Nodes().Count(), 2);
    EXPECT_EQ(group.Nodes()[0]->DisplayName(), QStringLiteral("@Test1 -> @Test2"));
    EXPECT_EQ(group.Nodes()[1]->DisplayName(), QStringLiteral("c -> C"));
}

TEST_F(SimpleSubstitutionTest, ProjectRecordsRoundTripAndItemsWithoutInputAreDropped) {
    auto* lookup = AddLookup<TGSUBMultipleLookup>();
    TAbstractFeatureSetLookupSub* sub = lookup->SubTables()[0];
    AddItem(sub, {{"a", "b"}}, {{"x"}, {"y"}});
    AddItem(sub, {{"c"}}, {});
    AddItem(sub, {}, {{"z"}});  // as a damaged record would hold
    Set().RebuildIds();
    TMemoryStream stream;
    lookup->SaveToProjectStreamGY14(stream);
    // Saving leaves the position at the end, so the stream is rewound before reading.
    stream.SetPosition(0);
    // The copy belongs to the same feature set, so the glyph classes named in the record can be
    // found again.
    TGSUBMultipleLookup copy(&Set());
    // Has to exist before the load in order to see the warning that the load gives.
    TSeenWarnings warnings;
    copy.LoadFromProjectStreamGY13(stream, kFeatureSetStreamVersion);
    // The whole record must be consumed, including the item that is dropped, or whatever follows
    // in a project would be read from the wrong place.
    EXPECT_EQ(stream.Position(), stream.Size());
    EXPECT_EQ(ItemLines(static_cast<TAbstractGSUBSimpleLookupSub*>(copy.SubTables()[0])->Items()),
              (QStringList{"[a b] -> x y", "c -> "}));
    EXPECT_TRUE(warnings.Contains("items without input"));
}

TEST_F(SimpleSubstitutionTest, TooManyGlyphsForOneSubTableRaise) {
    QStringList names = fNames;
    for (int k = 0; k < 300; ++k)
        names << QStringLiteral("g%1").arg(k);
    // The 300 new names are added after the fixture's own, so the glyphs a test already knows keep
    // their places.
    NameGlyphs(fFont, names);
    QStringList many;
    for (int k = 0; k < 300; ++k)
        many << QStringLiteral("g%1").arg(k);
    auto* lookup = AddLookup<TGSUBMultipleLookup>();
    TAbstractFeatureSetLookupSub* sub = lookup->SubTables()[0];
    AddItem(sub, {many}, {{"x"}});
    EXPECT_NO_THROW(sub->CheckRanges());
    // Repeated inputs count in full. With the item above there are 219 items of 300 glyphs, 65700
    // in all, which passes the 16-bit limit of 65535; 218 items would give 65400 and still fit.
    for (int k = 0; k < 218; ++k)
        AddItem(sub, {many}, {{"x"}});
    EXPECT_THROW(sub->CheckRanges(), Exception) << "219 x 300 input glyphs";
}

}  // namespace
}  // namespace qm::test
