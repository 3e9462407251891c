#include <QPainterPath>
#include <QRawFont>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "fontdata/FontOptions.h"
#include "fontdata/GlobalMetrics.h"
#include "glyph/GlyphTestSupport.h"
#include "glyph/container/FontContainerEvents.h"
#include "glyph/outline/CompositeMember.h"
#include "variations/masters/FontMaster.h"
#include "variations/masters/FontMasters.h"
#include "variations/masters/VariationMetrics.h"

namespace qm {
namespace {

using test::AddContour;
using test::AddMember;
using test::AddNamedGlyph;

class FontContainerOutlinePassesTest : public ::testing::Test {
protected:
    void SetUp() override { fFont.GlobalMetrics().SetUnitsPerEm(1000); }

    TGlyphContainer* Square(const QString& aName, double aSize) {
        TGlyphContainer* glyph = AddNamedGlyph(fFont, aName);
        AddContour(*glyph->MainOutline(), {{0, 0}, {0, aSize}, {aSize, aSize}, {aSize, 0}});
        return glyph;
    }

    TFontContainer fFont;
};

TEST_F(FontContainerOutlinePassesTest, NotdefOutlineFollowsTheCapHeight) {
    const struct {
        int32_t CapHeight;
        int32_t Width;
        int32_t Height;
        int32_t Thickness;
    } cases[] = {
        {700, 525, 700, 90},
        {0, 525, 700, 90},       // below a quarter em: 0.7 em
        {249, 525, 700, 90},     // still below
        {1000, 750, 1000, 120},  // 12.5 rounds to the even 12
    };
    for (const auto& c : cases) {
        fFont.FontMasters().DefaultMaster()->Metrics().SetCapHeight(c.CapHeight);
        fFont.BeginUpdate();
        TGlyphContainer* notdef = AddNamedGlyph(fFont, ".notdef");
        fFont.ForceNotdefOutline(notdef);
        fFont.EndUpdate(true);
        ASSERT_EQ(notdef->Layers().Count(), 1);
        TOutlineBase& outline = *notdef->MainOutline();
        ASSERT_EQ(outline.Elements().Count(), 2);
        const TDoubleRect box = outline.BoundingBox();
        EXPECT_EQ(box.Right - box.Left, c.Width) << c.CapHeight;
        EXPECT_EQ(std::abs(box.Top - box.Bottom), c.Height) << c.CapHeight;
        const TDoubleRect inner =
            outline.Elements().Items(1)->AsPath()->Contour()->CalculateFullBoundingBox();
        EXPECT_EQ(inner.Left - box.Left, c.Thickness) << c.CapHeight;
        EXPECT_EQ(notdef->DefaultMetrics()->IntValueLSB(), c.Thickness) << c.CapHeight;
        EXPECT_EQ(notdef->DefaultMetrics()->IntValueRSB(), c.Thickness) << c.CapHeight;
    }
}

TEST_F(FontContainerOutlinePassesTest, NotdefOutlineKeepsAnExistingOutline) {
    TGlyphContainer* notdef = Square(".notdef", 300);
    fFont.BeginUpdate();
    fFont.ForceNotdefOutline(notdef);
    fFont.EndUpdate(true);
    EXPECT_EQ(notdef->MainOutline()->Elements().Count(), 1);
    EXPECT_EQ(notdef->MainOutline()->BoundingBox().Right, 300);
}

TEST_F(FontContainerOutlinePassesTest, ComponentActionDecomposesWhatTheActionNames) {
    const struct {
        TComponentAction Action;
        std::vector<bool> Decomposed;  // translated, scaled, overlapping
    } cases[] = {
        {comNoChange, {false, false, false}},       {comDecomposeOverlapping, {false, false, true}},
        {comDecomposeScaled, {false, true, false}}, {comDecomposeOverScal, {false, true, true}},
        {comDecomposeAll, {true, true, true}},
    };
    for (const auto& c : cases) {
        TFontContainer font;
        font.BeginUpdate();
        TGlyphContainer* base = AddNamedGlyph(font, "base");
        AddContour(*base->MainOutline(), {{0, 0}, {0, 100}, {100, 100}, {100, 0}});
        TGlyphContainer* translated = AddNamedGlyph(font, "translated");
        AddMember(*translated->MainOutline(), base, 300, 0);
        TGlyphContainer* scaled = AddNamedGlyph(font, "scaled");
        TCompositeMember* member = AddMember(*scaled->MainOutline(), base);
        member->xScale = member->yScale = 0.5;
        scaled->MainOutline()->Changed();
        // A component that crosses a contour of its own outline.
        TGlyphContainer* overlapping = AddNamedGlyph(font, "overlapping");
        AddContour(*overlapping->MainOutline(), {{50, 50}, {50, 150}, {150, 150}, {150, 50}});
        AddMember(*overlapping->MainOutline(), base, 0, 0);
        font.ProcessComponentAction(c.Action);
        const std::vector<TGlyphContainer*> glyphs{translated, scaled, overlapping};
        for (size_t i = 0; i < glyphs.size(); ++i)
            EXPECT_EQ(!glyphs[i]->MainOutline()->HasComposites(), c.Decomposed[i])
                << int(c.Action) << " " << glyphs[i]->Name().toStdString();
        font.EndUpdate(false);
    }
}

// Only the composites that take the glyph are decomposed, into the glyph's
// contours at the member's place; the glyph itself and other composites stay.
TEST_F(FontContainerOutlinePassesTest, CompositesThatUseAGlyphAreDecomposed) {
    fFont.BeginUpdate();
    TGlyphContainer* a = Square("a", 100);
    TGlyphContainer* b = Square("b", 50);
    TGlyphContainer* usesA = AddNamedGlyph(fFont, "usesA");
    AddMember(*usesA->MainOutline(), a, 200, 10);
    AddMember(*usesA->MainOutline(), b);
    TGlyphContainer* usesB = AddNamedGlyph(fFont, "usesB");
    AddMember(*usesB->MainOutline(), b);
    fFont.DecomposeCompositesThatUseGlyph(int32_t(a->GlyphIndex()));
    EXPECT_FALSE(usesA->MainOutline()->HasComposites());
    ASSERT_EQ(usesA->MainOutline()->NumberOfContours(), 2);
    const TDoubleRect box = usesA->MainOutline()->BoundingBox();
    EXPECT_DOUBLE_EQ(box.Left, 0);
    EXPECT_DOUBLE_EQ(box.Right, 300);
    EXPECT_DOUBLE_EQ(box.Top, 0);
    EXPECT_DOUBLE_EQ(box.Bottom, 110);
    EXPECT_TRUE(usesB->MainOutline()->HasComposites());
    EXPECT_EQ(a->MainOutline()->NumberOfContours(), 1);
    fFont.EndUpdate(false);
}

// B's advance follows A's, and A is B's component: A is evaluated first
// although B comes first in the font.
TEST_F(FontContainerOutlinePassesTest, LinkedMetricsFollowComponentsWhateverTheirIndexes) {
    fFont.BeginUpdate();
    TGlyphContainer* b = AddNamedGlyph(fFont, "B");
    TGlyphContainer* a = Square("A", 100);
    AddMember(*b->MainOutline(), a);
    a->DefaultMetrics()->SetExpression(edAW, "700");
    a->DefaultMetrics()->SetTarget(edAW, etLayer);
    b->DefaultMetrics()->SetExpression(edAW, "A");
    b->DefaultMetrics()->SetTarget(edAW, etLayer);
    fFont.EndUpdate(true);
    EXPECT_EQ(a->DefaultMetrics()->IntValueAW(), 700);
    EXPECT_EQ(b->DefaultMetrics()->IntValueAW(), 700);

    fFont.BeginUpdate();
    a->DefaultMetrics()->SetExpression(edAW, "800");
    AddContour(*a->MainOutline(), {{10, 10}, {10, 20}, {20, 20}});
    fFont.EndUpdate(true);
    EXPECT_EQ(a->DefaultMetrics()->IntValueAW(), 800);
    EXPECT_EQ(b->DefaultMetrics()->IntValueAW(), 800);
}

// Glyphs whose components refer to each other wait for each other: the pass
// ends when a round processes nothing, and the rest of the font is evaluated.
TEST_F(FontContainerOutlinePassesTest, LinkedMetricsPassEndsWithACycle) {
    fFont.BeginUpdate();
    TGlyphContainer* a = Square("A", 100);
    TGlyphContainer* b = Square("B", 100);
    TGlyphContainer* c = Square("C", 100);
    AddMember(*a->MainOutline(), b);
    AddMember(*b->MainOutline(), a);
    c->DefaultMetrics()->SetExpression(edAW, "640");
    c->DefaultMetrics()->SetTarget(edAW, etLayer);
    b->DefaultMetrics()->SetExpression(edAW, "320");
    b->DefaultMetrics()->SetTarget(edAW, etLayer);
    ASSERT_NO_THROW(fFont.ProcessAutoAttach());
    EXPECT_EQ(c->DefaultMetrics()->IntValueAW(), 640);
    EXPECT_TRUE(a->States().Contains(gsChanging));
    EXPECT_TRUE(b->States().Contains(gsChanging));
    EXPECT_FALSE(c->States().Contains(gsChanging));
    EXPECT_NO_THROW(fFont.EndUpdate(true));
    fFont.BeginUpdate();
    a->Layers().Items(0)->Outline()->Elements().ClearComponents();
    b->Layers().Items(0)->Outline()->Elements().ClearComponents();
    fFont.EndUpdate(false);
}

// After loading, components are linked by their stored indexes. A cycle closed
// through another master's layer (A takes B, B's bold layer takes C, C takes A)
// passes the link step's own check, which follows the component glyphs' main
// outlines only: drawn at the bold master it would never end. The layer that
// closes it is emptied; the glyphs keep their other components and leave
// gsLoading.
TEST_F(FontContainerOutlinePassesTest, LinkingAfterLoadingBreaksCyclesThroughOtherMasters) {
    test::AddWeightAxis(fFont);
    TVarTuple heavy;
    heavy.Add(1.0);
    TFontMaster* bold = fFont.FontMasters().ForceMaster(heavy, false);
    fFont.BeginUpdate();
    TGlyphContainer* a = Square("A", 100);
    TGlyphContainer* b = Square("B", 100);
    TGlyphContainer* c = Square("C", 100);
    // As a loader leaves them: the glyph index stored, the glyph not linked yet.
    const auto stored = [](TOutlineBase& aOutline, const TGlyphContainer* aGlyph) {
        aOutline.Elements().AddComponent()->CompositeMember()->GlyphIndexOrg =
            uint16_t(aGlyph->GlyphIndex());
        aOutline.Changed();
    };
    stored(*a->MainOutline(), b);
    TOutlineBase& bBold = *b->Layers().ForceMaster(bold, false)->Outline();
    stored(bBold, c);
    stored(*c->MainOutline(), a);
    for (TGlyphContainer* glyph : {a, b, c})
        glyph->DoStateChange({gsLoading}, {});

    fFont.InitCompositeConnections();
    for (TGlyphContainer* glyph : {a, b, c}) {
        SCOPED_TRACE(glyph->Name().toStdString());
        EXPECT_FALSE(glyph->States().Contains(gsLoading));
        for (TGlyphLayerMaster* layer : glyph->Layers())
            EXPECT_FALSE(layer->Outline()->UsesGlyph(glyph->GlyphIndex()));
    }
    EXPECT_EQ(bBold.Elements().Count(), 0);
    ASSERT_EQ(a->MainOutline()->Elements().Count(), 2);
    EXPECT_EQ(a->MainOutline()->Elements().Items(1)->AsComponent()->CompositeMember()->Glyph(), b);
    ASSERT_EQ(c->MainOutline()->Elements().Count(), 2);
    EXPECT_EQ(c->MainOutline()->Elements().Items(1)->AsComponent()->CompositeMember()->Glyph(), a);
    fFont.EndUpdate(false);
}

// Composites that follow base() through a chain, listed before the glyphs they
// are made of: each takes the advance and left side its first component has
// once that component is done. Glyphs that reach components referring to each
// other wait, whether or not such glyphs are in the font.
TEST_F(FontContainerOutlinePassesTest, BaseChainsAreEvaluatedComponentsFirst) {
    for (const bool withCycle : {false, true}) {
        SCOPED_TRACE(withCycle);
        TFontContainer font;
        font.GlobalMetrics().SetUnitsPerEm(1000);
        font.BeginUpdate();
        TGlyphContainer* top = AddNamedGlyph(font, "top");
        TGlyphContainer* middle = AddNamedGlyph(font, "middle");
        TGlyphContainer* base = AddNamedGlyph(font, "base");
        AddContour(*base->MainOutline(), {{40, 0}, {40, 100}, {140, 100}, {140, 0}});
        base->DefaultMetrics()->InitAW(700);
        AddMember(*middle->MainOutline(), base);
        AddMember(*top->MainOutline(), middle);
        middle->DefaultMetrics()->InitAW(300);
        top->DefaultMetrics()->InitAW(100);
        for (TGlyphContainer* glyph : {top, middle})
            for (const TExpressionDestination which : {edLSB, edAW}) {
                glyph->DefaultMetrics()->SetExpression(which, QStringLiteral("base()"));
                glyph->DefaultMetrics()->SetTarget(which, etLayer);
            }
        TGlyphContainer* waiting = nullptr;
        TGlyphContainer* first = nullptr;
        TGlyphContainer* second = nullptr;
        if (withCycle) {
            waiting = AddNamedGlyph(font, "waiting");
            first = AddNamedGlyph(font, "first");
            second = AddNamedGlyph(font, "second");
            AddMember(*waiting->MainOutline(), first);
            AddMember(*first->MainOutline(), second);
            AddMember(*second->MainOutline(), first);
        }
        ASSERT_NO_THROW(font.ProcessAutoAttach());
        for (TGlyphContainer* glyph : {top, middle}) {
            SCOPED_TRACE(glyph->Name().toStdString());
            EXPECT_EQ(glyph->DefaultMetrics()->IntValueAW(), 700);
            EXPECT_EQ(glyph->DefaultMetrics()->IntValueLSB(), 40);
            EXPECT_FALSE(glyph->States().Contains(gsChanging));
        }
        if (withCycle) {
            for (TGlyphContainer* glyph : {waiting, first, second})
                EXPECT_TRUE(glyph->States().Contains(gsChanging)) << glyph->Name().toStdString();
        }
        EXPECT_NO_THROW(font.EndUpdate(true));
        if (!withCycle) continue;
        font.BeginUpdate();
        first->MainOutline()->Elements().ClearComponents();
        second->MainOutline()->Elements().ClearComponents();
        font.EndUpdate(false);
    }
}

// The end of a bracket marks the glyphs some main outline takes as a
// component, also when the composite comes first in the font, and takes the
// mark back once no outline takes them; with or without the linked-metrics
// pass, which reads the components in the same walk.
TEST_F(FontContainerOutlinePassesTest, MemberMarksFollowTheComponentsAtTheEndOfABracket) {
    for (const bool linked : {true, false}) {
        SCOPED_TRACE(linked);
        TFontContainer font;
        font.GlobalMetrics().SetUnitsPerEm(1000);
        font.SetAutoUpdateLinkedMetrics(linked);
        font.BeginUpdate();
        TGlyphContainer* composite = AddNamedGlyph(font, "Aacute");
        TGlyphContainer* letter = AddNamedGlyph(font, "A");
        TGlyphContainer* accent = AddNamedGlyph(font, "acute");
        TGlyphContainer* alone = AddNamedGlyph(font, "B");
        for (TGlyphContainer* glyph : {letter, accent, alone})
            AddContour(*glyph->MainOutline(), {{0, 0}, {0, 100}, {100, 100}, {100, 0}});
        AddMember(*composite->MainOutline(), letter);
        AddMember(*composite->MainOutline(), accent);
        font.EndUpdate(true);
        const auto marked = [](const TGlyphContainer* aGlyph) {
            return aGlyph->Flags().Contains(gfIsCompositeGlyphMember);
        };
        EXPECT_TRUE(marked(letter));
        EXPECT_TRUE(marked(accent));
        EXPECT_FALSE(marked(composite));
        EXPECT_FALSE(marked(alone));

        font.BeginUpdate();
        composite->MainOutline()->Elements().ClearComponents();
        AddMember(*composite->MainOutline(), alone);
        font.EndUpdate(true);
        EXPECT_FALSE(marked(letter));
        EXPECT_FALSE(marked(accent));
        EXPECT_TRUE(marked(alone));
    }
}

// Records, per bracket, the positions of the glyphs each report names.
class TReportRecorder : public IFontContainerEventListener {
public:
    std::vector<int32_t> Inserted, Changed, Properties;
    void Clear() { Inserted.clear(), Changed.clear(), Properties.clear(); }
    void GlyphsInserted(TFontContainerEventManager*, const TGlyphReport& aGlyphs) override {
        Add(Inserted, aGlyphs);
    }
    void GlyphsChanged(TFontContainerEventManager*, const TGlyphReport& aGlyphs) override {
        Add(Changed, aGlyphs);
    }
    void GlyphPropertiesChanged(TFontContainerEventManager*, const TGlyphReport& aGlyphs) override {
        Add(Properties, aGlyphs);
    }
    void BeginDispatch(TFontContainerEventManager*) override {}
    void EndDispatch(TFontContainerEventManager*) override {}
    void FontChanged(TFontContainerEventManager*, TFontChangeStates) override {}
    void GlyphsDeleted(TFontContainerEventManager*, const TGlyphReport&) override {}
    void GlyphOutlineSelectionChanged(TFontContainerEventManager*, const TGlyphReport&) override {}
    void GlyphSyncSelection(TFontContainerEventManager*) override {}

private:
    static void Add(std::vector<int32_t>& aTo, const TGlyphReport& aGlyphs) {
        for (const TGlyphContainer* glyph : aGlyphs)
            aTo.push_back(glyph->GlyphIndex());
    }
};

// aCount glyphs named g0, g1, ... appended to aFont.
std::vector<TGlyphContainer*> AddGlyphs(TFontContainer& aFont, int aCount) {
    std::vector<TGlyphContainer*> glyphs;
    for (int k = 0; k < aCount; ++k)
        glyphs.push_back(AddNamedGlyph(aFont, QStringLiteral("g%1").arg(k)));
    return glyphs;
}

// A font of many glyphs, so that the end of a bracket reads it in many runs:
// every fourth glyph is a composite of two plain glyphs anywhere in the font,
// every eighth follows its first component by base(). Reports list the glyphs
// in font order, member marks name exactly the glyphs some composite takes,
// and metrics follow the components, as a model of the font tells.
TEST_F(FontContainerOutlinePassesTest, ReportsMarksAndLinksOfAFontOfManyGlyphs) {
    constexpr int kGlyphs = 1500;
    const auto plain = [](int aIndex) { return aIndex % 4 == 3 ? aIndex - 1 : aIndex; };
    std::vector<std::vector<int>> parts(kGlyphs);
    for (int k = 3; k < kGlyphs; k += 4)
        parts[size_t(k)] = {plain((k * 37 + 5) % kGlyphs), plain((k * 101 + 11) % kGlyphs)};
    const auto recorder = std::make_shared<TReportRecorder>();
    fFont.AddListener(recorder);
    fFont.BeginUpdate();
    const std::vector<TGlyphContainer*> glyphs = AddGlyphs(fFont, kGlyphs);
    for (int k = 0; k < kGlyphs; ++k) {
        TGlyphContainer* glyph = glyphs[size_t(k)];
        if (parts[size_t(k)].empty()) {
            const double left = k % 30, size = 100 + k % 50;
            AddContour(*glyph->MainOutline(),
                       {{left, 0}, {left, size}, {left + size, size}, {left + size, 0}});
            glyph->DefaultMetrics()->InitAW(500 + k);
            continue;
        }
        // The first component lies leftmost, so the composite's ink starts
        // where its base's does.
        AddMember(*glyph->MainOutline(), glyphs[size_t(parts[size_t(k)][0])], 0, 0);
        AddMember(*glyph->MainOutline(), glyphs[size_t(parts[size_t(k)][1])], 100, 0);
        glyph->DefaultMetrics()->InitAW(300);
        if (k % 8 == 7)
            for (const TExpressionDestination which : {edLSB, edAW}) {
                glyph->DefaultMetrics()->SetExpression(which, QStringLiteral("base()"));
                glyph->DefaultMetrics()->SetTarget(which, etLayer);
            }
    }
    fFont.EndUpdate(true);

    std::vector<int32_t> all(kGlyphs);
    for (int k = 0; k < kGlyphs; ++k)
        all[size_t(k)] = k;
    EXPECT_EQ(recorder->Inserted, all);
    EXPECT_TRUE(recorder->Changed.empty());
    const auto checkMarksAndLinks = [&] {
        std::vector<bool> taken(kGlyphs, false);
        for (const std::vector<int>& list : parts)
            for (const int part : list)
                taken[size_t(part)] = true;
        for (int k = 0; k < kGlyphs; ++k) {
            const TGlyphContainer* glyph = glyphs[size_t(k)];
            EXPECT_EQ(glyph->Flags().Contains(gfIsCompositeGlyphMember), taken[size_t(k)]) << k;
            if (k % 8 != 7 || parts[size_t(k)].empty()) continue;
            const TOutlineMetrics* base = glyphs[size_t(parts[size_t(k)][0])]->DefaultMetrics();
            EXPECT_EQ(glyph->DefaultMetrics()->IntValueAW(), base->IntValueAW()) << k;
            EXPECT_EQ(glyph->DefaultMetrics()->IntValueLSB(), base->IntValueLSB()) << k;
        }
    };
    checkMarksAndLinks();

    // Plain glyphs take a contour further left: they and every composite
    // taking one of them are changed, and the links follow the new bearings.
    recorder->Clear();
    fFont.BeginUpdate();
    const auto moved = [&](int aIndex) {
        return aIndex % 10 == 1 && parts[size_t(aIndex)].empty();
    };
    for (int k = 0; k < kGlyphs; ++k)
        if (moved(k))
            AddContour(*glyphs[size_t(k)]->MainOutline(), {{-40, 0}, {-40, 20}, {-20, 20}});
    fFont.EndUpdate(true);
    // Composites that follow their base take its values anew, which changes them too.
    std::vector<int32_t> changed;
    for (int k = 0; k < kGlyphs; ++k) {
        bool change = moved(k) || k % 8 == 7;
        for (const int part : parts[size_t(k)])
            change = change || moved(part);
        if (change) changed.push_back(k);
    }
    EXPECT_EQ(recorder->Changed, changed);
    EXPECT_TRUE(recorder->Inserted.empty());
    checkMarksAndLinks();

    // Composites let go of their components: only glyphs still taken keep
    // their marks.
    recorder->Clear();
    fFont.BeginUpdate();
    changed.clear();
    for (int k = 3; k < kGlyphs; k += 40) {
        glyphs[size_t(k)]->MainOutline()->Elements().ClearComponents();
        parts[size_t(k)].clear();
    }
    fFont.EndUpdate(true);
    for (int k = 0; k < kGlyphs; ++k)
        if (k % 40 == 3 || k % 8 == 7) changed.push_back(k);
    EXPECT_EQ(recorder->Changed, changed);
    checkMarksAndLinks();
}

// Composites three deep, each level anywhere in the font: composites of two
// plain glyphs, composites whose first component is such a composite, and
// composites of those. Half of each level follows its first component by
// base() (and so moves its outline onto that component's left side, which the
// level above reads); the other half follows nothing and only asks whether
// its members changed. Values and changed glyphs match a model of the font
// worked out one glyph at a time, level by level.
TEST_F(FontContainerOutlinePassesTest, NestedCompositesFollowTheirBasesLikeAModel) {
    constexpr int kGlyphs = 1200;
    // Glyph k is plain for k % 6 < 3, else a composite of level k % 6 - 2.
    const auto level = [](int aIndex) { return std::max(0, aIndex % 6 - 2); };
    const auto pick = [](int aSeed, int aLevel) {
        const int block = (aSeed % (kGlyphs / 6)) * 6;
        return aLevel == 0 ? block + aSeed % 3 : block + aLevel + 2;
    };
    std::vector<std::vector<int>> parts(kGlyphs);
    std::vector<bool> follows(kGlyphs, false);
    for (int k = 0; k < kGlyphs; ++k) {
        const int l = level(k);
        if (l == 0) continue;
        parts[size_t(k)] = {pick(k * 37 + 5, l - 1), pick(k * 101 + 11, l == 3 ? 1 : 0)};
        follows[size_t(k)] = (k / 6) % 2 == 0;
    }
    // The first component lies 20 units right of the composite's origin, the
    // second far enough right never to be the leftmost.
    constexpr double kFirstX = 20, kSecondX = 200;
    const auto recorder = std::make_shared<TReportRecorder>();
    fFont.AddListener(recorder);
    fFont.BeginUpdate();
    const std::vector<TGlyphContainer*> glyphs = AddGlyphs(fFont, kGlyphs);
    std::vector<int> left(kGlyphs), advance(kGlyphs);
    for (int k = 0; k < kGlyphs; ++k) {
        TGlyphContainer* glyph = glyphs[size_t(k)];
        if (parts[size_t(k)].empty()) {
            left[size_t(k)] = k % 30;
            const double size = 100 + k % 50, x = left[size_t(k)];
            AddContour(*glyph->MainOutline(), {{x, 0}, {x, size}, {x + size, size}, {x + size, 0}});
            advance[size_t(k)] = 500 + k;
            glyph->DefaultMetrics()->InitAW(advance[size_t(k)]);
            continue;
        }
        AddMember(*glyph->MainOutline(), glyphs[size_t(parts[size_t(k)][0])], kFirstX, 0);
        AddMember(*glyph->MainOutline(), glyphs[size_t(parts[size_t(k)][1])], kSecondX, 0);
        glyph->DefaultMetrics()->InitAW(300 + k);
        if (follows[size_t(k)])
            for (const TExpressionDestination which : {edLSB, edAW}) {
                glyph->DefaultMetrics()->SetExpression(which, QStringLiteral("base()"));
                glyph->DefaultMetrics()->SetTarget(which, etLayer);
            }
    }
    fFont.EndUpdate(true);

    // The model: a follower takes its first component's left side and advance;
    // any other composite keeps its advance, and its ink starts where its
    // first component's does, moved by the component's offset.
    const auto checkValues = [&] {
        for (int l = 1; l <= 3; ++l)
            for (int k = 0; k < kGlyphs; ++k) {
                if (level(k) != l) continue;
                const int first = parts[size_t(k)][0];
                left[size_t(k)] = left[size_t(first)] + (follows[size_t(k)] ? 0 : int(kFirstX));
                advance[size_t(k)] = follows[size_t(k)] ? advance[size_t(first)] : 300 + k;
            }
        for (int k = 0; k < kGlyphs; ++k) {
            const TOutlineMetrics* metrics = glyphs[size_t(k)]->DefaultMetrics();
            EXPECT_EQ(metrics->IntValueLSB(), left[size_t(k)]) << k;
            EXPECT_EQ(metrics->IntValueAW(), advance[size_t(k)]) << k;
            EXPECT_FALSE(glyphs[size_t(k)]->States().Contains(gsChanging)) << k;
        }
    };
    checkValues();

    // Some plain glyphs take a contour further left and a new advance: every
    // glyph that reaches one of them through its components, at any depth, is
    // changed, and so is every follower, which takes its base's values anew.
    recorder->Clear();
    fFont.BeginUpdate();
    std::vector<bool> changedBelow(kGlyphs, false);
    for (int k = 0; k < kGlyphs; k += 7)
        if (parts[size_t(k)].empty()) {
            AddContour(*glyphs[size_t(k)]->MainOutline(), {{-40, 0}, {-40, 20}, {-20, 20}});
            advance[size_t(k)] = 900 + k;
            glyphs[size_t(k)]->DefaultMetrics()->InitAW(advance[size_t(k)]);
            left[size_t(k)] = -40;
            changedBelow[size_t(k)] = true;
        }
    fFont.EndUpdate(true);
    for (int l = 1; l <= 3; ++l)
        for (int k = 0; k < kGlyphs; ++k)
            if (level(k) == l)
                for (const int part : parts[size_t(k)])
                    changedBelow[size_t(k)] = changedBelow[size_t(k)] || changedBelow[size_t(part)];
    std::vector<int32_t> changed;
    for (int k = 0; k < kGlyphs; ++k)
        if (changedBelow[size_t(k)] || follows[size_t(k)]) changed.push_back(k);
    EXPECT_EQ(recorder->Changed, changed);
    checkValues();
}

TEST_F(FontContainerOutlinePassesTest, StrokePassesForOpenContourFonts) {
    // Point counts after each pass: a closed square and an open three-point line.
    const struct {
        bool Double;
        qsizetype Closed;
        qsizetype Open;
    } cases[] = {{false, 5, 3}, {true, 8, 4}};
    for (const auto& c : cases) {
        TFontContainer font;
        font.BeginUpdate();
        TGlyphContainer* glyph = AddNamedGlyph(font, "stroke");
        TContour* closed =
            AddContour(*glyph->MainOutline(), {{0, 0}, {0, 100}, {100, 100}, {100, 0}});
        TContour* open = AddContour(*glyph->MainOutline(), {{0, 0}, {50, 50}, {100, 0}});
        open->SetClosed(false);
        if (c.Double)
            font.PerformDoubleStroke();
        else
            font.PerformSingleStroke();
        font.EndUpdate(false);
        EXPECT_EQ(closed->Count(), c.Closed) << c.Double;
        EXPECT_EQ(open->Count(), c.Open) << c.Double;
    }
}

TEST_F(FontContainerOutlinePassesTest, BaseExpressionsForAnUntransformedFirstComponent) {
    fFont.BeginUpdate();
    TGlyphContainer* a = Square("a", 100);
    a->DefaultMetrics()->InitAW(500);
    TGlyphContainer* same = AddNamedGlyph(fFont, "same");
    same->DefaultMetrics()->InitAW(500);
    AddMember(*same->MainOutline(), a, 0, 0)->UseMetrics = true;
    TGlyphContainer* moved = AddNamedGlyph(fFont, "moved");
    moved->DefaultMetrics()->InitAW(500);
    TCompositeMember* scaled = AddMember(*moved->MainOutline(), a);
    scaled->UseMetrics = true;
    scaled->xScale = scaled->yScale = 0.5;
    TGlyphContainer* wider = AddNamedGlyph(fFont, "wider");
    wider->DefaultMetrics()->InitAW(600);
    AddMember(*wider->MainOutline(), a)->UseMetrics = true;
    for (TGlyphContainer* glyph : {same, moved, wider})
        glyph->SetUseMetricsExpressions();
    fFont.EndUpdate(false);
    EXPECT_EQ(same->Expression(edLSB), "base()");
    EXPECT_EQ(same->Expression(edAW), "base()");
    EXPECT_EQ(same->DefaultMetrics()->Target(edLSB), etGlyph);
    EXPECT_EQ(same->DefaultMetrics()->Target(edAW), etGlyph);
    for (TGlyphContainer* glyph : {moved, wider}) {
        EXPECT_TRUE(glyph->Expression(edAW).isEmpty()) << glyph->Name().toStdString();
        EXPECT_EQ(glyph->DefaultMetrics()->Target(edAW), etValue);
    }
}

TEST_F(FontContainerOutlinePassesTest, UseMyMetricsGoesToTheFirstMatchingComponent) {
    fFont.BeginUpdate();
    TGlyphContainer* narrow = Square("narrow", 100);
    narrow->DefaultMetrics()->InitAW(300);
    TGlyphContainer* wide = Square("wide", 100);
    wide->DefaultMetrics()->InitAW(500);
    TGlyphContainer* composite = AddNamedGlyph(fFont, "composite");
    composite->DefaultMetrics()->InitAW(500);
    TCompositeMember* first = AddMember(*composite->MainOutline(), narrow);
    TCompositeMember* second = AddMember(*composite->MainOutline(), wide, 0, 0);
    TCompositeMember* third = AddMember(*composite->MainOutline(), wide, 0, 0);
    first->UseMetrics = true;
    composite->UpdateUseMyMetrics();
    fFont.EndUpdate(false);
    EXPECT_FALSE(first->UseMetrics);
    EXPECT_TRUE(second->UseMetrics);
    EXPECT_FALSE(third->UseMetrics);
    EXPECT_EQ(composite->ToFormula(), "narrow+wide+wide");
}

TEST_F(FontContainerOutlinePassesTest, MasksAndInkBoxOfEveryLayer) {
    fFont.BeginUpdate();
    TGlyphContainer* glyph = Square("square", 120);
    TGlyphLayerMaster* layer = glyph->Layers().DefaultMaster();
    glyph->CopyToMask(false);
    EXPECT_EQ(layer->Mask().Outline()->Elements().Count(), 1);
    AddContour(*glyph->MainOutline(), {{200, 0}, {200, 10}, {210, 10}});
    glyph->SwapWithMask();
    EXPECT_EQ(glyph->MainOutline()->Elements().Count(), 1);
    EXPECT_EQ(layer->Mask().Outline()->Elements().Count(), 2);
    glyph->ClearMask();
    EXPECT_EQ(layer->Mask().Outline()->Elements().Count(), 0);
    const TDoubleRect box = glyph->BoundingBoxInk(fFont.FontMasters().DefaultMaster());
    EXPECT_EQ(box.Left, 0);
    EXPECT_EQ(box.Right, 120);
    fFont.EndUpdate(false);
}

// Points along every segment of every contour of an outline, and the polyline
// through finer samples of the same segments.
struct TSampledOutline {
    std::vector<QPointF> Points;
    std::vector<std::pair<QPointF, QPointF>> Edges;
};

QPointF At(const TSegmentCurve& aSegment, double t) {
    const auto p = [](const TCoordinatePoint& aPoint) { return QPointF(aPoint.X, aPoint.Y); };
    const double u = 1 - t;
    switch (aSegment.SegmentType) {
        case stQuadratic:
            return u * u * p(aSegment.fPoint1) + 2 * u * t * p(aSegment.fPoint2) +
                   t * t * p(aSegment.fPoint3);
        case stCubic:
            return u * u * u * p(aSegment.fPoint1) + 3 * u * u * t * p(aSegment.fPoint2) +
                   3 * u * t * t * p(aSegment.fPoint3) + t * t * t * p(aSegment.fPoint4);
        default:
            return u * p(aSegment.fPoint1) + t * p(aSegment.fPoint2);
    }
}

TSampledOutline Sample(TOutlineBase& aOutline) {
    constexpr int kPoints = 8;
    constexpr int kEdges = 200;
    TSampledOutline result;
    for (TOutlineElement* element : aOutline.Elements()) {
        const TOutlinePath* path = element->AsPath();
        if (path == nullptr) continue;
        path->Contour()->IterateSegments([&](const TContourSegment& aSegment) {
            for (int i = 0; i < kPoints; ++i)
                result.Points.push_back(At(aSegment, double(i) / kPoints));
            for (int i = 0; i < kEdges; ++i)
                result.Edges.emplace_back(At(aSegment, double(i) / kEdges),
                                          At(aSegment, double(i + 1) / kEdges));
        });
    }
    return result;
}

double DistanceToEdges(QPointF aPoint, const std::vector<std::pair<QPointF, QPointF>>& aEdges) {
    double best = 1e300;
    for (const auto& [a, b] : aEdges) {
        const QPointF d = b - a;
        const double length = QPointF::dotProduct(d, d);
        const double t =
            length > 0 ? std::clamp(QPointF::dotProduct(aPoint - a, d) / length, 0.0, 1.0) : 0.0;
        const QPointF q = a + t * d - aPoint;
        best = std::min(best, std::hypot(q.x(), q.y()));
    }
    return best;
}

// The two outlines' largest distance, each sampled against the other's polyline.
double Deviation(const TSampledOutline& a, const TSampledOutline& b) {
    double result = 0;
    for (const QPointF& p : a.Points)
        result = std::max(result, DistanceToEdges(p, b.Edges));
    for (const QPointF& p : b.Points)
        result = std::max(result, DistanceToEdges(p, a.Edges));
    return result;
}

// A cubic contour per subpath of a glyph path, y turned up; a closing point that
// repeats the start is left out.
void AddPainterPath(TOutlineBase& aOutline, const QPainterPath& aPath) {
    TContour* contour = nullptr;
    QPointF start;
    for (int i = 0; i < aPath.elementCount(); ++i) {
        const QPainterPath::Element e = aPath.elementAt(i);
        const bool lastOfSubpath =
            i + 1 == aPath.elementCount() || aPath.elementAt(i + 1).isMoveTo();
        const QPointF point(e.x, -e.y);
        switch (e.type) {
            case QPainterPath::MoveToElement:
                contour = aOutline.Elements().AddPath(bcCubicCFF)->Contour();
                contour->AddNewPointDouble(point.x(), point.y(), true);
                start = point;
                break;
            case QPainterPath::LineToElement:
                if (!(lastOfSubpath && point == start))
                    contour->AddNewPointDouble(point.x(), point.y(), true);
                break;
            case QPainterPath::CurveToElement:
                contour->AddNewPointDouble(point.x(), point.y(), false);
                break;
            case QPainterPath::CurveToDataElement: {
                const bool end = i + 1 == aPath.elementCount() ||
                                 aPath.elementAt(i + 1).type != QPainterPath::CurveToDataElement;
                if (!(end && lastOfSubpath && point == start))
                    contour->AddNewPointDouble(point.x(), point.y(), end);
                break;
            }
        }
    }
    aOutline.Changed();
}

TEST_F(FontContainerOutlinePassesTest, QuadraticConversionOfCubicGlyphsStaysWithinHalfAUnit) {
    const QString file =
        QStringLiteral("/usr/share/fonts/opentype/comic-neue/ComicNeue-Regular.otf");
    QM_REQUIRE_FILE(file);
    QRawFont probe(file, 100, QFont::PreferNoHinting);
    ASSERT_TRUE(probe.isValid());
    QRawFont font(file, probe.unitsPerEm(), QFont::PreferNoHinting);
    const QString text = QStringLiteral("AaBbGgQqRSs&@$%8\u00DF\u00E7?");
    const QList<quint32> indexes = font.glyphIndexesForString(text);
    fFont.BeginUpdate();
    std::vector<TGlyphContainer*> glyphs;
    std::vector<TSampledOutline> before;
    for (quint32 index : indexes) {
        TGlyphContainer* glyph = AddNamedGlyph(fFont, QString::number(index));
        AddPainterPath(*glyph->MainOutline(), font.pathForGlyph(index));
        ASSERT_GT(glyph->MainOutline()->Elements().Count(), 0);
        glyphs.push_back(glyph);
        before.push_back(Sample(*glyph->MainOutline()));
    }
    fFont.ForceQuadraticBezierCurves();
    fFont.EndUpdate(true);
    double worst = 0;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        for (TOutlineElement* element : glyphs[i]->MainOutline()->Elements())
            EXPECT_EQ(element->AsPath()->Contour()->BezierCurve(), bcQuadraticTTF);
        const double deviation = Deviation(before[i], Sample(*glyphs[i]->MainOutline()));
        worst = std::max(worst, deviation);
        // Half a unit, and a little for the polyline standing in for each curve.
        EXPECT_LE(deviation, 0.505) << text.mid(qsizetype(i), 1).toStdString();
    }
    RecordProperty("worst_deviation", std::to_string(worst));
    std::printf("ComicNeue-Regular: %zu glyphs, worst deviation %.3f units\n", glyphs.size(),
                worst);
}

}  // namespace
}  // namespace qm
