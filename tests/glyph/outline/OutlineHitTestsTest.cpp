// Which elements of an outline lie under a position or inside a contour.
#include <gtest/gtest.h>

#include "glyph/GlyphTestSupport.h"
#include "outline/SelectionLists.h"

namespace qm::test {
namespace {

void AddSquare(TOutlineBase& aOutline, double aLeft, double aBottom, double aSize) {
    AddContour(aOutline, {{aLeft, aBottom},
                          {aLeft, aBottom + aSize},
                          {aLeft + aSize, aBottom + aSize},
                          {aLeft + aSize, aBottom}});
}

class OutlineHitTestsTest : public ::testing::Test {
protected:
    TFontContainer font;
    TGlyphContainer* glyph = AddNamedGlyph(font, "o");
    TGlyphContainer* part = AddNamedGlyph(font, "dot");
    TGlyphLayerMaster* layer = glyph->Layers().DefaultMaster();

    // An outer square, a square inside it, and a component of a small square
    // placed to the right.
    void SetUp() override {
        AddSquare(*layer->Outline(), 0, 0, 100);
        AddSquare(*layer->Outline(), 25, 25, 50);
        AddSquare(*part->MainOutline(), 0, 0, 20);
        AddMember(*layer->Outline(), part, 300, 0);
    }
};

TEST_F(OutlineHitTestsTest, ElementsAtPosPutsTheInnermostHitFirst) {
    struct TCase {
        TCoordinatePoint Pos;
        std::vector<int32_t> Hits;
    };
    const TCase cases[] = {
        {{50, 50}, {1, 0}},
        {{10, 10}, {0}},
        {{310, 10}, {2}},
        {{200, 50}, {}},
    };
    for (const TCase& c : cases) {
        TElementSelection hits;
        const bool found =
            layer->Outline()->Elements().ElementsAtPos(c.Pos, 0, hits, {etPath, etComponent});
        std::vector<int32_t> indexes;
        for (const TElementSelectionItem* item : hits)
            indexes.push_back(item->ElementIndex);
        EXPECT_EQ(indexes, c.Hits) << c.Pos.X << "," << c.Pos.Y;
        EXPECT_EQ(found, !c.Hits.empty());
        EXPECT_EQ(layer->OutlineAtPos(c.Pos), !c.Hits.empty());
    }
    // Only the kinds asked for are hit.
    TElementSelection hits;
    EXPECT_FALSE(layer->Outline()->Elements().ElementsAtPos({310, 10}, 0, hits, {etPath}));
}

TEST_F(OutlineHitTestsTest, ElementsInsideAContour) {
    TOutlineBase frame(nullptr);
    AddSquare(frame, -10, -10, 400);
    const TContour& all = *frame.Elements().Items(0)->AsPath()->Contour();
    EXPECT_TRUE(layer->GlyphInContour(all));

    AddSquare(frame, 250, -10, 100);
    const TContour& right = *frame.Elements().Items(1)->AsPath()->Contour();
    EXPECT_FALSE(layer->GlyphInContour(right));
    TElementSelection inside;
    EXPECT_TRUE(layer->Outline()->ElementsInContour(right, &inside));
    ASSERT_EQ(inside.Count(), 1);
    EXPECT_EQ(inside.Items(0)->ElementIndex, 2);
}

}  // namespace
}  // namespace qm::test
