// Which colour layers of a glyph lie under a position or inside a contour or
// rectangle.
#include <gtest/gtest.h>

#include <vector>

#include "glyph/GlyphTestSupport.h"
#include "glyph/container/ColorGlyphs.h"
#include "outline/SelectionLists.h"

namespace qm::test {
namespace {

class ColorGlyphHitTest : public ::testing::Test {
protected:
    // The initialisers below use earlier members, so the declaration order matters: the font comes
    // before its glyphs, and the glyph before its layer.
    TFontContainer font;
    TGlyphContainer* glyph = AddNamedGlyph(font, "a");
    TGlyphContainer* lower = AddNamedGlyph(font, "a.lower");
    TGlyphContainer* upper = AddNamedGlyph(font, "a.upper");
    TGlyphLayerMaster* layer = glyph->Layers().DefaultMaster();

    // Two overlapping squares: 0..100 below, 50..150 above.
    void SetUp() override {
        AddContour(*lower->MainOutline(), {{0, 0}, {0, 100}, {100, 100}, {100, 0}});
        AddContour(*upper->MainOutline(), {{50, 50}, {50, 150}, {150, 150}, {150, 50}});
        glyph->ColorGlyphs().Add(lower, 0);
        glyph->ColorGlyphs().Add(upper, 1);
    }
};

// The squares share 50..100, so (75, 75) hits both and the upper layer, index 1, is listed first.
// The other points lie in one square or in neither.
TEST_F(ColorGlyphHitTest, AtAPositionTheTopLayerComesFirst) {
    struct TCase {
        TCoordinatePoint Pos;
        std::vector<int32_t> Hits;
    };
    const TCase cases[] = {
        {{75, 75}, {1, 0}},
        {{10, 10}, {0}},
        {{140, 140}, {1}},
        {{500, 500}, {}},
    };
    for (const TCase& c : cases) {
        TElementSelection hits;
        // A leftover entry that the call has to discard, even when nothing is hit.
        hits.AddSelection(7);
        EXPECT_EQ(layer->ColorGlyphAtPos(c.Pos, &hits), !c.Hits.empty());
        EXPECT_EQ(ElementIndexes(hits), c.Hits) << c.Pos.X << "," << c.Pos.Y;
        EXPECT_EQ(layer->ColorGlyphAtPos(c.Pos, nullptr), !c.Hits.empty());
    }
}

// A layer must be enclosed completely. The rectangle 40..150 just holds the upper square but cuts
// the lower one, and moving the left edge from 0 to 1 is enough to lose the lower square.
TEST_F(ColorGlyphHitTest, InsideARectangleOrContour) {
    struct TCase {
        TDoubleRect Rect;
        std::vector<int32_t> Hits;
    };
    // Edges count as inside; a rectangle given corner to corner either way round.
    const TCase cases[] = {
        {TDoubleRect{0, 0, 100, 100}, {0}},
        {TDoubleRect{160, 160, -1, -1}, {0, 1}},
        {TDoubleRect{40, 40, 150, 150}, {1}},
        {TDoubleRect{1, 0, 100, 100}, {}},
    };
    for (const TCase& c : cases) {
        TElementSelection hits;
        EXPECT_EQ(layer->ColorGlyphInRectangle(c.Rect, &hits), !c.Hits.empty());
        EXPECT_EQ(ElementIndexes(hits), c.Hits) << c.Rect.Left << "," << c.Rect.Top;
    }

    // This outline stands alone, with no glyph behind it. Its contour 40..160 surrounds the upper
    // square, while the lower one starts at 0 and sticks out.
    TOutlineBase frame(nullptr);
    AddContour(frame, {{40, 40}, {40, 160}, {160, 160}, {160, 40}});
    TElementSelection hits;
    EXPECT_TRUE(layer->ColorGlyphInContour(*frame.Elements().Items(0)->AsPath()->Contour(), &hits));
    EXPECT_EQ(ElementIndexes(hits), std::vector<int32_t>{1});
}

}  // namespace
}  // namespace qm::test
