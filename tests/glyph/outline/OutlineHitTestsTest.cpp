// Which elements of an outline lie under a position or inside a contour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "glyph/GlyphTestSupport.h"
#include "outline/CoordinateList.h"
#include "outline/SelectionLists.h"
#include "outline/TrueTypePoint.h"
#include "outline/contours/OutlineContours.h"

namespace qm::test {
namespace {

// The points run left bottom, left top, right top, right bottom. The expected point indexes below
// depend on this order; index 2, for one, is the right top corner.
void AddSquare(TOutlineBase& aOutline, double aLeft, double aBottom, double aSize) {
    AddContour(aOutline, {{aLeft, aBottom},
                          {aLeft, aBottom + aSize},
                          {aLeft + aSize, aBottom + aSize},
                          {aLeft + aSize, aBottom}});
}

// The tests ask one layer, whose elements are fixed by SetUp: element 0 covers 0 to 100, element 1
// covers 25 to 75, and element 2 is a component covering 300 to 320 by 0 to 20. The gap between
// 100 and 300 serves as a place where nothing is hit.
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
    // The order of hits counts as well: (50, 50) lies in both squares and the inner one, element
    // 1, has to come first. The inner square does not act as a hole.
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
        // OutlineAtPos has to agree with the element search on whether anything is there.
        EXPECT_EQ(layer->OutlineAtPos(c.Pos), !c.Hits.empty());
    }
    // Only the kinds asked for are hit.
    TElementSelection hits;
    // The position lies inside the component alone, so leaving etComponent out of the kinds leaves
    // no hit.
    EXPECT_FALSE(layer->Outline()->Elements().ElementsAtPos({310, 10}, 0, hits, {etPath}));
}

TEST_F(OutlineHitTestsTest, ElementsInsideAContour) {
    // An outline without a glyph serves just to hold the contours that are asked about.
    TOutlineBase frame(nullptr);
    // The frame reaches from -10 to 390 and so encloses everything from 0 to 320.
    AddSquare(frame, -10, -10, 400);
    const TContour& all = *frame.Elements().Items(0)->AsPath()->Contour();
    EXPECT_TRUE(layer->GlyphInContour(all));

    // This one covers 250 to 350 and holds the component but neither square. GlyphInContour needs
    // every element inside and fails, while ElementsInContour succeeds with the one it found.
    AddSquare(frame, 250, -10, 100);
    const TContour& right = *frame.Elements().Items(1)->AsPath()->Contour();
    EXPECT_FALSE(layer->GlyphInContour(right));
    TElementSelection inside;
    EXPECT_TRUE(layer->Outline()->ElementsInContour(right, &inside));
    ASSERT_EQ(inside.Count(), 1);
    EXPECT_EQ(inside.Items(0)->ElementIndex, 2);
}

using TPointKeys = std::vector<std::pair<int32_t, int32_t>>;

// Sorting makes the comparison independent of the order in which points were selected.
TPointKeys Keys(const TPointSelection& aSelection) {
    TPointKeys keys;
    for (const TPointSelectionItem* item : aSelection)
        keys.emplace_back(item->ElementIndex, item->PointIndex);
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Rounding to three decimals comes before sorting and removing duplicates, since unique drops
// equal neighbours only. A crossing found on two segments, or twice with a tiny difference, then
// counts once.
std::vector<std::pair<double, double>> Sorted(const TCoordinateList& aPoints) {
    std::vector<std::pair<double, double>> result;
    for (const TCoordinatePoint& p : aPoints)
        result.emplace_back(std::round(p.X * 1000) / 1000, std::round(p.Y * 1000) / 1000);
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

TEST_F(OutlineHitTestsTest, PointsInRectangleIncludeTheEdges) {
    struct TCase {
        TDoubleRect Rect;
        TPointKeys Points;
    };
    // The first rectangle has a corner of each square exactly on its boundary, and both count. The
    // third one stops 0.1 short of the inner square's corners and finds none. A rectangle without
    // size still finds the point it lies on.
    const TCase cases[] = {
        {{0, 0, 25, 25}, {{0, 0}, {1, 0}}},
        {{24.9, 24.9, 75, 75}, {{1, 0}, {1, 1}, {1, 2}, {1, 3}}},
        {{25.1, 25.1, 74.9, 74.9}, {}},
        {{100, 100, 100, 100}, {{0, 2}}},
        // Component points are not path points.
        {{200, -10, 400, 100}, {}},
    };
    for (const TCase& c : cases) {
        TPointSelection selection;
        layer->Outline()->PointsInRectangle(c.Rect, selection);
        EXPECT_EQ(Keys(selection), c.Points) << c.Rect.Left << "," << c.Rect.Top;
    }
    // The selection is added to, not replaced.
    TPointSelection selection;
    // Element 7 does not exist in the outline. The entry is just a marker that has to survive the
    // call.
    selection.AddSelection(7, 7);
    layer->Outline()->PointsInRectangle({0, 0, 0, 0}, selection);
    EXPECT_EQ(Keys(selection), (TPointKeys{{0, 0}, {7, 7}}));
}

TEST_F(OutlineHitTestsTest, PointsInContour) {
    struct TCase {
        double Left, Bottom, Size;
        TPointKeys Points;
    };
    // The frames cover 20 to 80, -10 to 110 and -10 to 20, and so hold the inner square's four
    // points, all eight, and the outer square's first point. The last one surrounds the component,
    // whose points do not count.
    const TCase cases[] = {
        {20, 20, 60, {{1, 0}, {1, 1}, {1, 2}, {1, 3}}},
        {-10, -10, 120, {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1}, {1, 2}, {1, 3}}},
        {-10, -10, 30, {{0, 0}}},
        {250, -10, 100, {}},
    };
    for (const TCase& c : cases) {
        TOutlineBase frame(nullptr);
        AddSquare(frame, c.Left, c.Bottom, c.Size);
        TPointSelection selection;
        layer->Outline()->PointsInContour(*frame.Elements().Items(0)->AsPath()->Contour(),
                                          selection);
        EXPECT_EQ(Keys(selection), c.Points) << c.Left << "," << c.Bottom;
    }
}

TEST_F(OutlineHitTestsTest, PointOnOutline) {
    struct TCase {
        TCoordinatePoint Pos;
        double Margin;
        bool OnOutline;
    };
    // The margin is a distance to the nearest edge. At (50, 25.3) that is the inner square's lower
    // edge, 0.3 away and within 0.5. At (50, 110) the upper edge is 10 away and beyond 5, at (50,
    // 104) just 4. Being inside, as at (50, 50), is not enough.
    const TCase cases[] = {
        {{50, 0}, 0.5, true},
        {{50, 0.4}, 0.5, true},
        {{50, 1}, 0.5, false},
        {{50, 25.3}, 0.5, true},
        {{50, 50}, 0.5, false},
        {{100, 100}, 0.01, true},
        {{50, 110}, 5, false},
        {{50, 104}, 5, true},
        // Only paths are asked, not components.
        {{310, 0}, 0.5, false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(layer->Outline()->PointOnOutline(c.Pos, c.Margin), c.OnOutline)
            << c.Pos.X << "," << c.Pos.Y << " margin " << c.Margin;
}

TEST_F(OutlineHitTestsTest, IntersectsWithContourAndElement) {
    struct TCase {
        double Left, Bottom, Width, Height;
        std::vector<std::pair<double, double>> Crossings;
    };
    // What counts is crossing edges, not overlapping areas. The first frame spans 90 to 150 and
    // meets the edge x = 100 at its own y values 40 and 60; the second starts at 50 and meets x =
    // 75 as well. The last two surround everything or lie wholly within the inner square, so they
    // cross nothing.
    const TCase cases[] = {
        {90, 40, 60, 20, {{100, 40}, {100, 60}}},
        {50, 40, 60, 20, {{75, 40}, {75, 60}, {100, 40}, {100, 60}}},
        // Components are asked on their decomposed paths.
        {310, 5, 90, 5, {{320, 5}, {320, 10}}},
        {-10, -10, 400, 200, {}},
        {30, 30, 10, 10, {}},
    };
    for (const TCase& c : cases) {
        TOutlineBase frame(nullptr);
        AddContour(frame, {{c.Left, c.Bottom},
                           {c.Left, c.Bottom + c.Height},
                           {c.Left + c.Width, c.Bottom + c.Height},
                           {c.Left + c.Width, c.Bottom}});
        const TOutlinePath& path = *frame.Elements().Items(0)->AsPath();
        TCoordinateList points;
        EXPECT_EQ(layer->Outline()->IntersectsWithContour(*path.Contour(), &points),
                  !c.Crossings.empty())
            << c.Left << "," << c.Bottom;
        EXPECT_EQ(Sorted(points), c.Crossings) << c.Left << "," << c.Bottom;
        TCoordinateList elementPoints;
        // The same path passed as an element has to give the same crossings as its bare contour.
        EXPECT_EQ(layer->Outline()->Elements().IntersectsWithElement(path, &elementPoints),
                  !c.Crossings.empty());
        EXPECT_EQ(Sorted(elementPoints), c.Crossings);
    }
    // A component element is asked on its decomposed paths too.
    TOutlineBase other(nullptr);
    // Placed at (90, 40), the dot covers 90 to 110 by 40 to 60 and so cuts the edge x = 100 at y =
    // 40 and 60.
    AddMember(other, part, 90, 40);
    TCoordinateList points;
    EXPECT_TRUE(
        layer->Outline()->Elements().IntersectsWithElement(*other.Elements().Items(0), &points));
    EXPECT_EQ(Sorted(points), (std::vector<std::pair<double, double>>{{100, 40}, {100, 60}}));
}

// The probe value goes into the failure text only, to tell which case of the loop failed.
void ExpectNear(const TCoordinatePoint& aActual, const TCoordinatePoint& aExpected, double aProbe) {
    EXPECT_NEAR(aActual.X, aExpected.X, 1e-6) << "probe at " << aProbe;
    EXPECT_NEAR(aActual.Y, aExpected.Y, 1e-6) << "probe at " << aProbe;
}

TEST_F(OutlineHitTestsTest, HorizontalProbes) {
    struct TCase {
        double Y;
        bool Found;
        TCoordinatePoint Left, Right, CenterLeft;
    };
    // At y = 50 the edges are met at 0, 25, 75 and 100, so the first stem runs from 0 to 25 and
    // its centre is 12.5. At y = 10 the line passes below the inner square: the first stem is 0 to
    // 100 with centre 50, and the component pushes the rightmost point out to 320.
    const TCase cases[] = {
        {50, true, {0, 50}, {100, 50}, {12.5, 50}},
        {10, true, {0, 10}, {320, 10}, {50, 10}},
        {150, false, {}, {}, {}},
    };
    for (const TCase& c : cases) {
        TCoordinatePoint left, right, center;
        EXPECT_EQ(layer->Outline()->HasPointOnOutlineMostLeft(c.Y, left), c.Found);
        EXPECT_EQ(layer->Outline()->HasPointOnOutlineMostRight(c.Y, right), c.Found);
        EXPECT_EQ(layer->Outline()->HasPointOnCenterLeftStem(c.Y, center), c.Found);
        // Without a hit there is no expected point, so the outputs are not compared.
        if (!c.Found) continue;
        ExpectNear(left, c.Left, c.Y);
        ExpectNear(right, c.Right, c.Y);
        ExpectNear(center, c.CenterLeft, c.Y);
    }
}

TEST_F(OutlineHitTestsTest, VerticalProbes) {
    struct TCase {
        double X;
        bool Found;
        TCoordinatePoint Top, TopBot;
    };
    // The second result is the upper end of the lowest stem. At x = 50 the edges are met at 0, 25,
    // 75 and 100, which gives 25. At x = 10 they are met at 0 and 100, so it coincides with the
    // top. At x = 310 the component supplies both values.
    const TCase cases[] = {
        {50, true, {50, 100}, {50, 25}},
        {10, true, {10, 100}, {10, 100}},
        {310, true, {310, 20}, {310, 20}},
        {200, false, {}, {}},
    };
    for (const TCase& c : cases) {
        TCoordinatePoint top, topBot;
        EXPECT_EQ(layer->Outline()->HasPointOnOutlineMostTop(c.X, top), c.Found);
        EXPECT_EQ(layer->Outline()->HasPointOnOutlineVertTopBot(c.X, topBot), c.Found);
        if (!c.Found) continue;
        ExpectNear(top, c.Top, c.X);
        ExpectNear(topBot, c.TopBot, c.X);
    }
}

TEST_F(OutlineHitTestsTest, GetNodeOfAPointSelectionItem) {
    struct TCase {
        TPointSelectionItem Item;
        bool Found;
        TCoordinatePoint Point;
    };
    // Each square has points 0 to 3, so 4 is the first index past the end, and -1 is refused as
    // well. Element 2 is a component and has no nodes of its own; element 3 does not exist.
    const TCase cases[] = {
        {{1, 2}, true, {75, 75}}, {{0, 0}, true, {0, 0}}, {{0, 4}, false, {}},
        {{0, -1}, false, {}},     {{2, 0}, false, {}},    {{3, 0}, false, {}},
    };
    for (const TCase& c : cases) {
        TTrueTypePoint* node = nullptr;
        EXPECT_EQ(layer->Outline()->Elements().GetNode(c.Item, node), c.Found)
            << c.Item.ElementIndex << "," << c.Item.PointIndex;
        if (c.Found) {
            // The assertion stops the test before a null node would be dereferenced.
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(node->Coordinate.X, c.Point.X);
            EXPECT_EQ(node->Coordinate.Y, c.Point.Y);
        } else {
            // After a failed lookup the node is still null, so a caller cannot pick up a stray
            // point.
            EXPECT_EQ(node, nullptr);
        }
    }
}

}  // namespace
}  // namespace qm::test
