/*
 * Checks how glyphs of a font are listed, keyed and sorted. A test fills the font with named or
 * mapped glyphs, then sorts the font in place and reads the names back, sorts a separate vector of
 * glyph pointers, or calls a key or comparison function directly. Positions come from the order in
 * which glyphs are added, so tests that fetch a glyph by index depend on their setup lines staying
 * in order. The name-lists scope is shared by the whole suite, while the font belongs to a single
 * test.
 */
#include <memory>

#include <gtest/gtest.h>

#include "glyph/GlyphTestSupport.h"
#include "glyph/container/lists/GlyphContainerList.h"
#include "glyph/container/lists/GlyphOrdering.h"

namespace qm {
namespace {

using test::AddContour;
using test::AddMember;
using test::AddNamedGlyph;

class GlyphOrderingTest : public ::testing::Test {
protected:
    // The scope is built once before the first test and dropped after the last, so the tests share
    // it and must not reset it themselves.
    static void SetUpTestSuite() { sData = std::make_unique<test::TGlyphNameListsScope>(); }
    static void TearDownTestSuite() { sData.reset(); }

    TGlyphContainer* Mapped(const QString& aName, int32_t aCodepoint) {
        return test::AddMappedGlyph(fFont, aName, aCodepoint);
    }
    QStringList Names() const { return test::GlyphNamesOf(fFont); }
    // Copies the pointers in the font's current order, so nested loops can walk a plain vector
    // instead of the font.
    std::vector<TGlyphContainer*> Glyphs() const {
        std::vector<TGlyphContainer*> result;
        for (TGlyphContainer* glyph : fFont)
            result.push_back(glyph);
        return result;
    }

    static std::unique_ptr<test::TGlyphNameListsScope> sData;
    // GoogleTest builds a new fixture object for each test, so glyph indexes start again at 0
    // every time.
    TFontContainer fFont;
};

std::unique_ptr<test::TGlyphNameListsScope> GlyphOrderingTest::sData;

// The layout model's glyph lists: unique by object, compared by position, and
// the use counts of their glyphs counted once per entry.
TEST_F(GlyphOrderingTest, GlyphContainerListsCountTheirGlyphsUses) {
    fFont.BeginUpdate();
    TGlyphContainer* a = Mapped("a", 0x61);
    TGlyphContainer* b = Mapped("b", 0x62);
    TGlyphContainer* alpha = Mapped("alpha", 0x3B1);
    fFont.EndUpdate(true);
    TGlyphContainerList list;
    EXPECT_TRUE(AddUnique(list, a));
    EXPECT_FALSE(AddUnique(list, a));
    // The range repeats b and holds a, which is already in the list. Only b and alpha may be
    // appended, each once and in the order first met, which gives a, b, alpha.
    const TGlyphContainerList more{b, a, alpha, b};
    AddUniqueRange(list, more);
    EXPECT_EQ(list, (TGlyphContainerList{a, b, alpha}));
    EXPECT_TRUE(Matches(list, TGlyphContainerList{a, b, alpha}));
    EXPECT_FALSE(Matches(list, TGlyphContainerList{b, a, alpha}));
    // A list that agrees on its first two entries but is shorter must not match either.
    EXPECT_FALSE(Matches(list, TGlyphContainerList{a, b}));
    EXPECT_TRUE(ValidIndex(list, 2));
    EXPECT_FALSE(ValidIndex(list, 3));
    EXPECT_FALSE(ValidIndex(list, -1));
    EXPECT_EQ(ByScript(list, TOpenTypeScriptTag("latn")), 2);
    EXPECT_EQ(ByScript(list, TOpenTypeScriptTag("grek")), 1);

    // The counts are zeroed first so that the exact values below come from ReferenceGlyphs alone.
    ClearReferences(more);
    EXPECT_FALSE(IsReferenced(more));
    ReferenceGlyphs(more);
    // The list names b twice and a once, so one pass over it leaves b at 2 and a at 1.
    EXPECT_EQ(b->ReferenceCount(), 2);
    EXPECT_EQ(a->ReferenceCount(), 1);
    EXPECT_TRUE(IsReferenced(TGlyphContainerList{alpha}));
    ClearReferences(TGlyphContainerList{b, alpha});
    EXPECT_FALSE(IsReferenced(TGlyphContainerList{b, alpha}));
    // After b and alpha are cleared, a still has its count of 1. One referenced glyph is enough
    // for the whole list to count as referenced.
    EXPECT_TRUE(IsReferenced(more));
}

// The glyphs are added in a mixed order so that nothing lands in its place by chance. The result
// puts .notdef and space first, then letters, the combining mark, digits, the superior, the
// fraction, the Cyrillic letter and last the unmapped ornament.
TEST_F(GlyphOrderingTest, RecommendedOrder) {
    AddNamedGlyph(fFont, ".notdef");
    AddNamedGlyph(fFont, "ornament");
    Mapped("uni0416", 0x416);
    Mapped("acutecomb", 0x301);
    Mapped("two", 0x32);
    Mapped("a", 0x61);
    Mapped("onehalf", 0xBD);
    Mapped("B", 0x42);
    Mapped("Aacute", 0xC1);
    Mapped("one", 0x31);
    Mapped("space", 0x20);
    Mapped("onesuperior", 0xB9);
    Mapped("A", 0x41);
    AddNamedGlyph(fFont, "A.sc");
    fFont.InitOTTypeCalc(true);
    fFont.SortGlyphs(gsbRecommended);
    // A.sc sorts with the capitals' suffixed forms: "20-latn-10-sc-1-A" follows
    // "20-latn-10--0-B" and precedes the lower case "20-latn-11-".
    EXPECT_EQ(Names(),
              (QStringList{".notdef", "space", "A", "Aacute", "B", "A.sc", "a", "acutecomb", "one",
                           "two", "onesuperior", "onehalf", "uni0416", "ornament"}));
    // Keys keep their last value after the sort.
    EXPECT_TRUE(fFont.Items(1)->SortName().startsWith("10-4-"));
    // Items are read by their new positions: 1 is space and 13 is ornament, the last of the
    // fourteen glyphs.
    EXPECT_TRUE(fFont.Items(13)->SortName().startsWith("90-"));
}

TEST_F(GlyphOrderingTest, NumberKeys) {
    // Prefix is the leading group of the key and Tail its end, whose last six digits are
    // hexadecimal. For 0x35 they repeat the code point, while 0x2473, a circled twenty, ends in
    // 000014, which is 20. Three quarters gives 000FA3, or 4003, and four fifths 00138C, or 5004:
    // a thousand times the denominator plus the numerator. Seven eighths gives 001F44, or 8004, so
    // the last part is not always the numerator.
    const struct {
        int32_t Codepoint;
        const char* Prefix;
        const char* Tail;
    } cases[] = {
        {0x35, "30-", "-1-num-10-000035"},    {0x2074, "31-", "-1-num-20-000004"},
        {0xB3, "31-", "-1-num-20-000003"},    {0x2089, "32-", "-1-num-22-000009"},
        {0x215F, "35-", "-1-num-30-0003E8"},  {0xBE, "35-", "-1-num-30-000FA3"},
        {0x2158, "35-", "-1-num-30-00138C"},  {0x215E, "35-", "-1-num-30-001F44"},
        {0x2460, "38-", "-1-num-40-000001"},  {0x2473, "38-", "-1-num-40-000014"},
        {0x32BF, "38-", "-1-num-40-000032"},  {0x24FF, "38-", "-1-num-42-000000"},
        {0x1F10C, "38-", "-1-num-46-000000"}, {0x324F, "38-", "-1-num-54-000050"},
        {0x0661, "38-", "-1-num-90-000661"},
    };
    for (const auto& c : cases) {
        // The glyphs all share the name "n", so the differences between the expected keys come
        // from the code points.
        TGlyphContainer* glyph = Mapped("n", c.Codepoint);
        const QString key = RecommendedGlyphKey(fFont, glyph);
        EXPECT_TRUE(key.startsWith(c.Prefix)) << key.toStdString();
        EXPECT_TRUE(key.endsWith(c.Tail)) << key.toStdString();
    }
}

// The glyph at index 0 stays first although it has no code point. The other two unmapped glyphs go
// to the end in the order they were added, z before y, and not by name.
TEST_F(GlyphOrderingTest, CodepointOrderKeepsUnmappedGlyphsLast) {
    AddNamedGlyph(fFont, "first");
    AddNamedGlyph(fFont, "z");
    Mapped("b", 0x62);
    AddNamedGlyph(fFont, "y");
    Mapped("a", 0x61);
    Mapped("cr", 13);
    fFont.SortGlyphs(gsbCodepoint);
    EXPECT_EQ(Names(), (QStringList{"first", "cr", "a", "b", "z", "y"}));
}

TEST_F(GlyphOrderingTest, EveryOrderIsStableWhenRepeated) {
    AddNamedGlyph(fFont, ".notdef");
    Mapped("b", 0x62);
    Mapped("B", 0x42);
    Mapped("a", 0x61);
    AddNamedGlyph(fFont, "");
    TGlyphContainer* composite = AddNamedGlyph(fFont, "comp");
    // Nothing has been sorted yet, so item 1 is still b. It gets a contour and becomes the
    // component of comp, which gives the type order below empty, simple and composite glyphs to
    // tell apart.
    AddContour(*fFont.Items(1)->MainOutline(), {{0, 0}, {10, 0}, {10, 10}});
    AddMember(*composite->MainOutline(), fFont.Items(1));
    Mapped("space", 0x20);
    Mapped("A", 0x41);
    for (TGlyphSortBy order : {gsbRecommended, gsbCodepoint, gsbName, gsbGlyphType, gsbAlphanumeric,
                               gsbGlyphReorderIndex}) {
        // The reorder keys are set again in each round because the previous round moved the
        // glyphs. Sorting by them must then leave the current order as it is.
        fFont.InitGlyphReordering();
        const QStringList before = Names();
        fFont.SortGlyphs(order);
        const QStringList once = Names();
        if (order == gsbGlyphReorderIndex) {
            EXPECT_EQ(once, before);
        }
        fFont.SortGlyphs(order);
        EXPECT_EQ(Names(), once) << int(order);
    }
    // By name, .notdef and space lead, capitals come before lower case, and the glyph with the
    // empty name goes last.
    fFont.SortGlyphs(gsbName);
    EXPECT_EQ(Names(), (QStringList{".notdef", "space", "A", "B", "a", "b", "comp", ""}));
    // By type, the six glyphs without an outline come first, then b with its contour, then the
    // composite. Within the first group the order left by the name sort is kept.
    fFont.SortGlyphs(gsbGlyphType);
    EXPECT_EQ(Names(), (QStringList{".notdef", "space", "A", "B", "a", "", "b", "comp"}));
}

// The reorder's keys lie above every glyph index, apart from the keys a glyph
// order record gives back (the glyphs' old indexes): a glyph that takes its
// recorded key never ties with the glyph the reorder keyed by that index, and
// goes before every glyph the reorder keyed.
TEST_F(GlyphOrderingTest, ReorderKeysStayApartFromRecordedIndexes) {
    for (const char* name : {"a", "b", "c", "d"})
        AddNamedGlyph(fFont, name);
    fFont.InitGlyphReordering();
    for (qsizetype i = 0; i < fFont.Count(); ++i)
        EXPECT_EQ(fFont.Items(i)->GlyphReorderIndex(), 1008197300 + i);
    // The recorded key 1 equals the old index of b, whose own key is now 1008197301. So d does not
    // tie with b and moves ahead of a as well.
    fFont.Items(3)->SetGlyphReorderIndex(1);
    fFont.SortGlyphs(gsbGlyphReorderIndex);
    EXPECT_EQ(Names(), (QStringList{"d", "a", "b", "c"}));
}

// One list passes through the sorts in turn, so each starts from the result of the one before.
// Ties fall back to the glyph index: a and orn both have advance 150 and come out as a, orn,
// although the code point sort had left orn in front.
TEST_F(GlyphOrderingTest, GlyphListSorts) {
    const auto glyph = [&](const char* aName, int32_t aCodepoint, double aLeft, double aWidth,
                           double aAdvance) {
        // A negative code point asks for a glyph without a mapping.
        TGlyphContainer* result =
            aCodepoint >= 0 ? Mapped(aName, aCodepoint) : AddNamedGlyph(fFont, aName);
        AddContour(*result->MainOutline(),
                   {{aLeft, 0}, {aLeft, 100}, {aLeft + aWidth, 100}, {aLeft + aWidth, 0}});
        // The right side bearing noted below is the advance minus the left edge minus the width:
        // for b it is 200 - 10 - 100 = 90.
        result->DefaultMetrics()->InitAW(aAdvance);
        return result;
    };
    TGlyphContainer* b = glyph("b", 0x62, 10, 100, 200);   // RSB 90
    TGlyphContainer* a = glyph("a", 0x61, 30, 100, 150);   // RSB 20
    TGlyphContainer* orn = glyph("orn", -1, 10, 50, 150);  // RSB 90
    TGlyphContainer* A = glyph("A", 0x41, 5, 100, 200);    // RSB 95
    const auto names = [](const std::vector<TGlyphContainer*>& aList) {
        QStringList result;
        for (TGlyphContainer* g : aList)
            result << g->Name();
        return result;
    };
    // This is the reverse of the creation order, so the sort by glyph id has to move all four
    // entries.
    std::vector<TGlyphContainer*> list{A, orn, a, b};
    SortByGlyphId(list);
    EXPECT_EQ(names(list), (QStringList{"b", "a", "orn", "A"}));
    // Here the unmapped glyph comes first, unlike in the font's own code point order, where
    // unmapped glyphs go to the end.
    SortByCodePoint(list);
    EXPECT_EQ(names(list), (QStringList{"orn", "A", "a", "b"}));
    SortByAdvanceWidth(list);
    EXPECT_EQ(names(list), (QStringList{"a", "orn", "b", "A"}));
    SortByLSB(list);
    EXPECT_EQ(names(list), (QStringList{"A", "b", "orn", "a"}));
    SortByRSB(list);
    EXPECT_EQ(names(list), (QStringList{"a", "b", "orn", "A"}));
    SortByGlyphName(list, fFont);
    EXPECT_EQ(names(list), (QStringList{"A", "a", "b", "orn"}));
}

TEST_F(GlyphOrderingTest, AlphanumericIgnoresTheCaseOfLatinLetters) {
    TGlyphContainer* lower = Mapped("a", 0x61);
    TGlyphContainer* upper = Mapped("A", 0x41);
    TGlyphContainer* b = Mapped("b", 0x62);
    // Only the sign of the result carries meaning: zero for a and A, and opposite signs when the
    // arguments swap sides around b.
    const TGlyphComparison compare = GlyphSortComparison(gsbAlphanumeric);
    EXPECT_EQ(compare(lower, upper), 0);
    EXPECT_LT(compare(upper, b), 0);
    EXPECT_GT(compare(b, lower), 0);
}

// Every comparison must be a strict weak order over glyphs of every kind, above
// all glyphs without a valid code point that map a surrogate or a value past
// U+10FFFF: before, each of two such glyphs could go before the other.
TEST_F(GlyphOrderingTest, EveryComparisonIsAStrictWeakOrder) {
    AddNamedGlyph(fFont, "");  // index 0, unmapped
    Mapped("space", 0x20);
    Mapped("nul", 0);
    Mapped("", 13);
    Mapped("a", 0x61);
    Mapped("A", 0x41);
    Mapped("", 0x42);
    Mapped("high", 0xD800);
    Mapped("low", 0xDC00);
    Mapped("past", 0x110000);
    Mapped("astral", 0x1F600);
    Mapped("acutecomb", 0x301);
    AddNamedGlyph(fFont, "x");
    AddNamedGlyph(fFont, "");
    AddNamedGlyph(fFont, ".null");
    TGlyphContainer* composite = AddNamedGlyph(fFont, "x");
    AddContour(*fFont.Items(4)->MainOutline(), {{0, 0}, {10, 0}, {10, 10}});
    AddMember(*composite->MainOutline(), fFont.Items(4));
    // Sixteen glyphs share the five keys 0, 2, 4, 1 and 3 in rotation, so the reorder index
    // comparison meets many ties.
    for (qsizetype i = 0; i < fFont.Count(); ++i)
        fFont.Items(i)->SetGlyphReorderIndex(int32_t((i * 7) % 5));
    fFont.InitOTTypeCalc(true);
    // No SortGlyphs runs in this test, so the recommended keys are stored in the glyphs before a
    // comparison can use them.
    for (TGlyphContainer* glyph : fFont)
        glyph->SetSortName(RecommendedSortName(fFont, glyph));

    const std::vector<TGlyphContainer*> glyphs = Glyphs();
    for (TGlyphSortBy order : {gsbRecommended, gsbCodepoint, gsbName, gsbGlyphType, gsbAlphanumeric,
                               gsbGlyphReorderIndex}) {
        const TGlyphComparison compare = GlyphSortComparison(order);
        const auto less = [&](TGlyphContainer* a, TGlyphContainer* b) { return compare(a, b) < 0; };
        const auto equivalent = [&](TGlyphContainer* a, TGlyphContainer* b) {
            return !less(a, b) && !less(b, a);
        };
        // The four sums below count breaches of irreflexivity, asymmetry, transitivity and the
        // transitivity of equivalence, the rules standard sorting algorithms demand of their
        // comparison. Counting them gives one message for an order instead of one for each bad
        // triple.
        int violations = 0;
        for (TGlyphContainer* a : glyphs) {
            violations += less(a, a);
            for (TGlyphContainer* b : glyphs) {
                violations += less(a, b) && less(b, a);
                for (TGlyphContainer* c : glyphs) {
                    violations += less(a, b) && less(b, c) && !less(a, c);
                    violations += equivalent(a, b) && equivalent(b, c) && !equivalent(a, c);
                }
            }
        }
        EXPECT_EQ(violations, 0) << "order " << int(order);
    }
}

}  // namespace
}  // namespace qm
