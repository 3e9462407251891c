// Elements, the flat views, decomposition and flattening, boxes and counts of
// the outline of a layer.
#include <gtest/gtest.h>

#include <functional>
#include <latch>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "fontdata/FontException.h"
#include "glyph/GlyphTestSupport.h"
#include "variations/masters/FontMaster.h"
#include "variations/masters/VariationMetrics.h"

namespace qm::test {
namespace {

// Gives the outline as a reference and dereferences the result of MainOutline() without a test, so
// the glyph must have a main outline.
TOutlineBase& Main(TGlyphContainer* aGlyph) {
    return *aGlyph->MainOutline();
}

// Joins the points of the contours into one list in contour order. If the first contour has four
// points, the second one starts at index 4.
std::vector<TCoordinatePoint> Points(const TOutlineContours& aContours) {
    std::vector<TCoordinatePoint> points;
    for (const TContour* c : aContours)
        for (const TTrueTypePoint* p : *c)
            points.push_back(p->Coordinate);
    return points;
}

// The glyphs get indices 0 to 3 in declaration order, which the chain test uses to compute an
// index. They nest as eacute, acute, bar, with square as a direct member of eacute, so there are
// members at one and at two levels.
class OutlineTest : public ::testing::Test {
protected:
    TFontContainer font;
    // "square" 0..100, "bar" a 10 x 50 bar, "acute" a composite of "bar".
    TGlyphContainer* square = AddNamedGlyph(font, "square");
    TGlyphContainer* bar = AddNamedGlyph(font, "bar");
    TGlyphContainer* acute = AddNamedGlyph(font, "acute");
    TGlyphContainer* eacute = AddNamedGlyph(font, "eacute");

    // The bar inside acute is doubled in x and then moved, so it covers x 20 to 40 and y 200 to
    // 250. Inside eacute it moves by another 5 in both directions, to x 25 to 45 and y 205 to 255.
    // Many expected numbers below come from this placement.
    void SetUp() override {
        AddContour(Main(square), {{0, 0}, {0, 100}, {100, 100}, {100, 0}});
        AddContour(Main(bar), {{0, 0}, {0, 50}, {10, 50}, {10, 0}});
        AddMember(Main(acute), bar, 20, 200)->xScale = 2;
        AddMember(Main(eacute), square, 0, 0);
        AddMember(Main(eacute), acute, 5, 5);
    }
};

// Without points the box is four zeros, not an inverted or undefined rectangle.
TEST_F(OutlineTest, NewOutlineIsEmpty) {
    TOutlineBase& outline = Main(AddNamedGlyph(font, "new"));
    EXPECT_EQ(outline.GlyphType(), gtEmpty);
    EXPECT_FALSE(outline.HasOutlines());
    const TDoubleRect box = outline.BoundingBox();
    EXPECT_EQ(box.Left, 0);
    EXPECT_EQ(box.Top, 0);
    EXPECT_EQ(box.Right, 0);
    EXPECT_EQ(box.Bottom, 0);
    EXPECT_EQ(outline.NumberOfComponentDepth(), 0);
}

// The composite counts go through the members: eacute reaches the contour of square with 4 points,
// the new one of acute with 3 and that of bar with 4. NumberOfContours() looks only at the
// outline's own paths, hence 0.
TEST_F(OutlineTest, GlyphTypesAndCounts) {
    EXPECT_EQ(Main(square).GlyphType(), gtSimple);
    EXPECT_EQ(Main(acute).GlyphType(), gtComposite);
    AddContour(Main(acute), {{0, 0}, {1, 1}, {2, 0}});
    EXPECT_EQ(Main(acute).GlyphType(), gtHybrid);
    EXPECT_EQ(Main(eacute).NumberOfComponentDepth(), 2);
    EXPECT_EQ(Main(eacute).NumberOfCompositeContours(), 3);
    EXPECT_EQ(Main(eacute).NumberOfCompositePoints(), 4 + 3 + 4);
    EXPECT_EQ(Main(eacute).NumberOfContours(), 0);
    EXPECT_EQ(Main(eacute).NumberOfComponentsElements(), 2);
    EXPECT_TRUE(Main(eacute).HasOutlines());
}

TEST_F(OutlineTest, FlatViewsFollowTheElementOrder) {
    TOutlineBase& outline = Main(AddNamedGlyph(font, "three"));
    TOutlineContours contours;
    for (int i = 0; i < 3; ++i) {
        TContour* c = contours.AddNew<TContour>(bcQuadraticTTF);
        c->AddNewPointDouble(i, i, true);
    }
    outline.Elements().AddContours(contours);
    ASSERT_EQ(outline.Elements().OutlineContours().Count(), 3);
    EXPECT_EQ(outline.Elements().OutlineContours().Items(2)->Items(0)->Coordinate.X, 2);
    // The order of the points changes from 0, 1, 2 to 2, 0, 1. The view was already read above, so
    // the move has to make it stale; otherwise the next read would still give the old order.
    outline.Elements().MoveEx(2, 0);
    EXPECT_EQ(outline.Elements().OutlineContours().Items(0)->Items(0)->Coordinate.X, 2);
    EXPECT_EQ(outline.Elements().OutlineContours().Items(1)->Items(0)->Coordinate.X, 0);
}

// The views of a changed outline are filled by the first reader; readers on
// several threads may all be first (previews drawn side by side).
TEST_F(OutlineTest, ReadersOnSeveralThreadsMeetAtTheFirstFill) {
    TOutlineBase& outline = Main(AddNamedGlyph(font, "mixed"));
    constexpr int kReaders = 8;
    // Each round changes the outline again, so the views have to be refilled and the race at the
    // first read is run 20 times.
    for (int round = 1; round <= 20; ++round) {
        AddContour(outline, {{0, 0}, {0, double(round)}, {double(round), 0}});
        AddMember(outline, bar, round, 0);
        const TOutlineElements& elements = outline.Elements();
        // Holds the threads until the last one has arrived, so that they reach the unfilled views
        // at nearly the same moment.
        std::latch start(kReaders);
        // Sized in advance with one slot per thread. The threads write to different elements and
        // need no lock of their own.
        std::vector<std::pair<qsizetype, qsizetype>> seen(kReaders);
        std::vector<std::thread> readers;
        // The index is captured by value because the loop variable goes on changing while the
        // thread runs.
        for (int i = 0; i < kReaders; ++i)
            readers.emplace_back([&, i] {
                start.arrive_and_wait();
                qsizetype points = 0;
                for (const TContour* contour : elements.OutlineContours())
                    points += contour->Count();
                seen[size_t(i)] = {points, elements.OutlineComponents().Count()};
            });
        // Joining makes the results visible to this thread; only afterwards may they be read.
        for (std::thread& reader : readers)
            reader.join();
        for (const auto& [points, members] : seen) {
            // A round adds a contour of three points and one member, so round 4, for example, must
            // show 12 points and 4 members to each reader.
            EXPECT_EQ(points, 3 * round);
            EXPECT_EQ(members, round);
        }
    }
}

// Numbers run on over the paths and pass over the component: the first path has 0 and 1, the
// second 2 to 4. Node 3 is therefore (6, 6), and 5 is the first number past the end.
TEST_F(OutlineTest, GetNodeNumbersPointsAcrossPaths) {
    TOutlineBase& outline = Main(AddNamedGlyph(font, "two"));
    AddContour(outline, {{0, 0}, {1, 1}});
    AddMember(outline, square);
    AddContour(outline, {{5, 5}, {6, 6}, {7, 7}});
    TTrueTypePoint* node = nullptr;
    ASSERT_TRUE(outline.Elements().GetNode(3, node));
    EXPECT_EQ(node->Coordinate.X, 6);
    EXPECT_FALSE(outline.Elements().GetNode(5, node));
    EXPECT_FALSE(outline.Elements().GetNode(-1, node));
}

TEST_F(OutlineTest, AddElementRefusesMissingGlyphsAndCycles) {
    TFontContainer other;
    TGlyphContainer* target = AddNamedGlyph(other, "target");
    AddNamedGlyph(other, "square");
    const TOutlineElement* squareMember = Main(eacute).Elements().Items(0);
    const TOutlineElement* acuteMember = Main(eacute).Elements().Items(1);
    // The other font has no "acute", so there is nothing to refer to and no element is added.
    EXPECT_EQ(Main(target).Elements().AddElement(*acuteMember), nullptr);
    TOutlineElement* copy = Main(target).Elements().AddElement(*squareMember);
    ASSERT_NE(copy, nullptr);
    // The member is linked by name: "square" has index 0 in the source font but 1 in this one, and
    // the stored index follows the new font.
    EXPECT_EQ(copy->AsComponent()->CompositeMember()->Glyph(), other.Items(1));
    EXPECT_EQ(copy->AsComponent()->CompositeMember()->GlyphIndexOrg, 1);

    // In the same font: square may not take eacute, which uses square.
    EXPECT_EQ(Main(square).Elements().AddElement(*Main(eacute).Elements().Items(0)), nullptr);
    // The element refused above refers to square itself. Here eacute is refused because it reaches
    // square through a member. Bar may take square, which has only a contour.
    EXPECT_FALSE(Main(square).AddGlyphMember(eacute));
    EXPECT_FALSE(Main(square).AddGlyphMember(square));
    EXPECT_TRUE(Main(bar).AddGlyphMember(square));
}

// The test helper allows p and q to refer to each other, so the search needs its own way to stop.
// On this cycle it answers true even for square, which neither of them refers to.
TEST_F(OutlineTest, UsesGlyphEndsOnMutualReferences) {
    TGlyphContainer* p = AddNamedGlyph(font, "p");
    TGlyphContainer* q = AddNamedGlyph(font, "q");
    AddMember(Main(p), q);
    AddMember(Main(q), p);
    EXPECT_TRUE(Main(p).UsesGlyph(square->GlyphIndex()));
    EXPECT_TRUE(Main(p).UsesGlyph(q->GlyphIndex()));
    EXPECT_TRUE(Main(eacute).UsesGlyph(bar->GlyphIndex()));
    EXPECT_FALSE(Main(acute).UsesGlyph(square->GlyphIndex()));
}

TEST_F(OutlineTest, ConvertToSimplePlacesNestedMembers) {
    TOutlineContours contours;
    Main(eacute).ConvertToSimple(contours);
    ASSERT_EQ(contours.Count(), 2);
    // Square supplies points 0 to 3, so bar starts at 4. Its point (10, 50) is number 6: 10 * 2 +
    // 20 + 5 = 45 and 50 + 200 + 5 = 255.
    const std::vector<TCoordinatePoint> points = Points(contours);
    // bar scaled by 2 in x, moved by (20, 200), then by (5, 5).
    EXPECT_EQ(points[4].X, 25);
    EXPECT_EQ(points[4].Y, 205);
    EXPECT_EQ(points[6].X, 45);
    EXPECT_EQ(points[6].Y, 255);
}

TEST_F(OutlineTest, DecomposeDropsInstructions) {
    Main(eacute).SetInstructions("\x01\x02");
    // TrueType instructions address points by number, and turning members into contours changes
    // that numbering, so the bytes must not survive.
    Main(eacute).Decompose();
    EXPECT_EQ(Main(eacute).GlyphType(), gtSimple);
    EXPECT_FALSE(Main(eacute).HasHintingData());
    EXPECT_EQ(Main(eacute).NumberOfPoints(), 8);
}

TEST_F(OutlineTest, FlattenComponentsLeavesOneLevel) {
    TOutlineContours before;
    Main(eacute).ConvertToSimple(before);
    TOutlineBase& depthOne = Main(acute);
    depthOne.FlattenComponents();
    // Bar is a simple glyph, so the member of acute is already at the lowest level and stays a
    // single component.
    EXPECT_EQ(depthOne.Elements().Count(), 1);

    // A hybrid leaf: its own paths are copied as transformed paths.
    AddContour(Main(acute), {{0, 0}, {0, 1}, {1, 1}});
    // Acute is replaced by what it holds. Its bar becomes a direct member with the offsets added,
    // 20 + 5 = 25 and 200 + 5 = 205, and its own path is copied with the move applied, so the
    // point (0, 1) ends at y 6.
    Main(eacute).FlattenComponents();
    TOutlineBase& flat = Main(eacute);
    EXPECT_EQ(flat.NumberOfComponentDepth(), 1);
    EXPECT_EQ(flat.GlyphType(), gtHybrid);
    ASSERT_EQ(flat.Elements().OutlineComponents().Count(), 2);
    const TCompositeMember* leaf = flat.Elements().OutlineComponents().Items(1);
    EXPECT_EQ(leaf->Glyph(), bar);
    EXPECT_DOUBLE_EQ(leaf->xScale, 2);
    EXPECT_DOUBLE_EQ(leaf->offsetX, 25);
    EXPECT_DOUBLE_EQ(leaf->offsetY, 205);
    EXPECT_EQ(flat.Elements().OutlineContours().Items(0)->Items(1)->Coordinate.Y, 6);

    // Called for its effect: it computes the boxes, so that the outdated flag below starts out
    // cleared.
    flat.BoundingBox();
    EXPECT_FALSE(flat.BoundingBoxesOutdated());
    // Writing to a coordinate directly tells nobody. The DoChange() call on an element is what
    // carries the change to the outline and makes the boxes stale.
    flat.Elements().OutlineContours().Items(0)->Items(0)->Coordinate.X = -100;
    flat.Elements().Items(0)->DoChange();
    EXPECT_TRUE(flat.BoundingBoxesOutdated());
    EXPECT_EQ(flat.BoundingBox().Left, -100);
}

// Top is the smallest y and Bottom the largest. Square sets the right edge of 100, and the nested
// bar sets Bottom at 255.
TEST_F(OutlineTest, BoxesOfCompositesComeFromTheDecomposedPoints) {
    const TDoubleRect box = Main(eacute).BoundingBox();
    EXPECT_EQ(box.Left, 0);
    EXPECT_EQ(box.Top, 0);
    EXPECT_EQ(box.Right, 100);
    EXPECT_EQ(box.Bottom, 255);
    // The arch separates the kinds of box. The off-curve point reaches 310, the curve itself peaks
    // at 0.25 * 300 + 0.5 * 310 + 0.25 * 300 = 305, and the on-curve points lie at 300.
    AddContour(Main(square), {{-20, 300}, {-10, 310, false}, {0, 300}});
    // The member's glyph changed; the composite notices through its dependency.
    EXPECT_TRUE(Main(eacute).HasMemberChanges());
    EXPECT_EQ(Main(eacute).BoundingBox().Bottom, 310);
    EXPECT_EQ(Main(eacute).BoundingBoxInk().Bottom, 305);
    EXPECT_EQ(Main(eacute).BoundingBoxOn().Bottom, 300);
}

// A composite's metrics ask for one member's box while the composite's own
// boxes wait: both come from one walk over the members, which takes a member
// that leaves a simple glyph in place from that glyph's own boxes. Whatever
// the members, the result is what a full decomposition gives.
TEST_F(OutlineTest, MemberBoxAndOwnBoxesEqualThoseOfTheDecomposition) {
    TGlyphContainer* round = AddNamedGlyph(font, "round");
    // The left edge differs by kind of box: 100 for the points, 101 for the on-curve points, and
    // 100.75 for the ink, where the curve from 101 by 100 to 103 turns at a quarter of its length
    // in t.
    AddContour(Main(round), {{101, 0}, {100, 200, false}, {103, 500}, {300, 500}, {300, 0}});
    TGlyphContainer* stroke = AddNamedGlyph(font, "stroke");
    AddContour(Main(stroke), {{0, 0}, {0, 80}, {60, 80}});
    // The two-point contour is wider than the triangle beside it, so the boxes change if such a
    // contour is treated differently on the two ways.
    AddContour(Main(stroke), {{-40, 10}, {90, 30}});
    TGlyphContainer* dot = AddNamedGlyph(font, "dot");
    AddContour(Main(dot), {{5, 600}});
    TGlyphContainer* halves = AddNamedGlyph(font, "halves");
    // Two off-curve points in a row have an implied on-curve point halfway between them, and the
    // start at 0.5 adds a coordinate that is not whole.
    AddContour(Main(halves), {{0.5, 0}, {0, 90, false}, {60, 91, false}, {70, 0}});
    TGlyphContainer* ring = AddNamedGlyph(font, "ring");
    // There is no on-curve point at all; the curve passes through implied midpoints such as (25,
    // 75).
    AddContour(Main(ring), {{0, 50, false}, {50, 100, false}, {100, 50, false}, {50, 0, false}});
    TGlyphContainer* hybrid = AddNamedGlyph(font, "hybrid");
    AddContour(Main(hybrid), {{0, 0}, {30, 70, false}, {60, 0}});
    AddMember(Main(hybrid), bar, 3.5, 4)->OppositeDirection = true;
    // Build adds the elements to a new outline, and Member is the index given both to
    // GetSkewedBoundingBox() and to MemberBoxWithBoundingBoxes().
    struct TCase {
        const char* Name;
        std::function<void(TOutlineBase&)> Build;
        qsizetype Member;
    };
    const TCase cases[] = {
        {"base in place, mark moved",
         [&](TOutlineBase& o) {
             AddMember(o, round);
             AddMember(o, bar, 120, 510);
         },
         0},
        {"the moved mark asked for",
         [&](TOutlineBase& o) {
             AddMember(o, round);
             AddMember(o, bar, 120, 510);
         },
         1},
        {"a member glyph with a two-point contour",
         [&](TOutlineBase& o) {
             AddMember(o, stroke);
             AddMember(o, square, 200, 0);
         },
         0},
        {"a member glyph with a one-point contour",
         [&](TOutlineBase& o) {
             AddMember(o, dot);
             AddMember(o, round);
         },
         0},
        {"a composite member in place",
         [&](TOutlineBase& o) {
             AddMember(o, acute);
             AddMember(o, round, 0, -20);
         },
         0},
        {"own contour before the members",
         [&](TOutlineBase& o) {
             AddContour(o, {{-300, -50}, {-250, 40, false}, {-200, -50}});
             AddMember(o, round);
             AddMember(o, square);
         },
         1},
        {"marks moved by whole units: curves between two off-curve points",
         [&](TOutlineBase& o) {
             AddMember(o, square);
             AddMember(o, round, 17, -3);
             AddMember(o, round, -1001, 77);
         },
         2},
        {"a mark moved by a fraction", [&](TOutlineBase& o) { AddMember(o, round, 0.25, 7); }, 0},
        {"a glyph of half units moved", [&](TOutlineBase& o) { AddMember(o, halves, 3, 4); }, 0},
        {"a moved glyph without on-curve points",
         [&](TOutlineBase& o) {
             AddMember(o, ring, 40, 40);
             // Negative zero compares equal to zero, so a test of the offset with == takes this
             // member for one in place although its sign bit is set.
             AddMember(o, square, 0, -0.0);
         },
         0},
        {"member in place, reversed",
         [&](TOutlineBase& o) { AddMember(o, round)->OppositeDirection = true; }, 0},
        {"member scaled in place",
         [&](TOutlineBase& o) {
             // The offset is zero, yet the glyph is mirrored: x 300 becomes -300. A zero offset
             // alone therefore does not allow the glyph's own boxes to be used.
             AddMember(o, round)->xScale = -1;
             AddMember(o, square);
         },
         0},
        // Moved members whose decomposition goes through further members,
        // each turned or scaled on the way out.
        {"a member moved and reversed",
         [&](TOutlineBase& o) { AddMember(o, round, 10, 20)->OppositeDirection = true; }, 0},
        {"a composite member moved",
         [&](TOutlineBase& o) {
             AddMember(o, square);
             AddMember(o, acute, 30, 40);
         },
         1},
        {"a composite of composites moved and reversed",
         [&](TOutlineBase& o) {
             AddMember(o, eacute, 11.5, -13)->OppositeDirection = true;
             AddMember(o, round);
         },
         0},
        {"a member of paths and members moved",
         [&](TOutlineBase& o) {
             AddMember(o, hybrid, -7, 0.25)->yScale = 0.5;
             AddMember(o, acute, 1, 2);
         },
         0},
    };
    for (const double italic : {0.0, -12.0}) {
        font.FontMasters().DefaultMaster()->MetricsEx().SetItalicAngle(italic);
        // The member box takes the angle in radians, while CalcBoundings() takes degrees: -12
        // becomes about -0.209.
        const double angle = italic * std::numbers::pi / 180;
        for (const TCase& c : cases) {
            const std::string what = std::string(c.Name) + ", italic " + std::to_string(italic);
            // A new glyph for each case keeps boxes computed for an earlier one from answering
            // here.
            TOutlineBase& outline = Main(AddNamedGlyph(font, "composite"));
            c.Build(outline);
            TOutlineContours contours;
            outline.ConvertToSimple(contours);
            const TBoundingRects expected = contours.CalcBoundings(italic);
            const TDoubleRect expectedMember = outline.GetSkewedBoundingBox(c.Member, angle);
            // The member glyphs' own boxes are current or not, by turns.
            if (italic != 0)
                for (TGlyphContainer* glyph : {round, stroke, dot, square})
                    Main(glyph).Changed();
            // This call has to come before the getters for the outline's own boxes, because it is
            // meant to compute those on the same walk. Asked first, the getters would have filled
            // them another way.
            const TDoubleRect member = outline.MemberBoxWithBoundingBoxes(c.Member, angle);
            // Compares without a tolerance, so both ways must arrive at the same doubles. The
            // case, the angle and the kind of box are part of the message because many
            // combinations share these lines.
            const auto same = [&](const TDoubleRect& aGot, const TDoubleRect& aWanted,
                                  const char* aBox) {
                EXPECT_EQ(aGot.Left, aWanted.Left) << what << ", " << aBox;
                EXPECT_EQ(aGot.Top, aWanted.Top) << what << ", " << aBox;
                EXPECT_EQ(aGot.Right, aWanted.Right) << what << ", " << aBox;
                EXPECT_EQ(aGot.Bottom, aWanted.Bottom) << what << ", " << aBox;
            };
            same(member, expectedMember, "member");
            same(outline.BoundingBox(), expected.BoundingBoxPoint, "points");
            same(outline.BoundingBoxInk(), expected.BoundingBoxInk, "ink");
            same(outline.BoundingBoxOn(), expected.BoundingBoxOn, "on-curve");
            same(outline.BoundingBoxRevSlanted(), expected.BoundingBoxRevSlanted, "slanted");
        }
    }
    // The glyphs whose boxes stood for their members' kept boxes of their own.
    TOutlineContours contours;
    Main(round).ConvertToSimple(contours);
    // The loop ended with the italic angle at -12, so that is the angle the glyph's own boxes must
    // match now.
    EXPECT_EQ(Main(round).BoundingBoxInk().Left, contours.CalcBoundings(-12).BoundingBoxInk.Left);
    EXPECT_EQ(Main(round).BoundingBoxRevSlanted().Left,
              contours.CalcBoundings(-12).BoundingBoxRevSlanted.Left);
}

TEST_F(OutlineTest, AddMissingGlyphOutlines) {
    TOutlineBase& outline = Main(AddNamedGlyph(font, ".notdef"));
    outline.AddMissingGlyphOutlines(1024, 1280, 32);
    TOutlineContours contours;
    outline.ConvertToSimple(contours);
    const std::vector<TCoordinatePoint> points = Points(contours);
    // The outer frame starts at x 256 and is 1024 wide, ending at 1280. The inner one is inset by
    // 32 on each side, giving 288 to 1248. Its points run the other way round, which makes it a
    // hole under the nonzero winding rule.
    const std::vector<std::pair<double, double>> expected = {
        {256, 0},  {256, 1280}, {1280, 1280}, {1280, 0},
        {288, 32}, {1248, 32},  {1248, 1248}, {288, 1248}};
    ASSERT_EQ(points.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(points[i].X, expected[i].first) << i;
        EXPECT_EQ(points[i].Y, expected[i].second) << i;
    }
    EXPECT_EQ(contours.Items(0)->ContourDirection(), cdClockwise);
    EXPECT_EQ(contours.Items(1)->ContourDirection(), cdCounterClockwise);
}

// ScaleOutline() doubles the offsets from (20, 200) to (40, 400) but leaves the member's scale
// alone, so the shape of bar keeps its size unless bar is scaled too. DoTransformScale() changes
// both: the scale goes from 2 to 1 and the x offset from 40 back to 20.
TEST_F(OutlineTest, ScaleOutlineKeepsMemberScales) {
    Main(acute).ScaleOutline(2);
    const TCompositeMember* m = Main(acute).Elements().OutlineComponents().Items(0);
    EXPECT_DOUBLE_EQ(m->xScale, 2);
    EXPECT_DOUBLE_EQ(m->offsetX, 40);
    EXPECT_DOUBLE_EQ(m->offsetY, 400);
    Main(acute).DoTransformScale(0.5, 0.5, {0, 0});
    EXPECT_DOUBLE_EQ(m->xScale, 1);
    EXPECT_DOUBLE_EQ(m->offsetX, 20);
}

TEST_F(OutlineTest, ForceSupportedComponentsDecomposesUnwritableMembers) {
    // TrueType stores component scales from -2 to just under 2, so 2.5 cannot be written, and its
    // component record has no field for a reversed direction. Both members of eacute therefore
    // have to become contours.
    Main(eacute).Elements().OutlineComponents().Items(0)->xScale = 2.5;
    Main(eacute).Elements().OutlineComponents().Items(1)->OppositeDirection = true;
    Main(eacute).SetInstructions("\x01");
    Main(eacute).ForceSupportedComponents();
    EXPECT_EQ(Main(eacute).GlyphType(), gtSimple);
    EXPECT_FALSE(Main(eacute).HasHintingData());
    const TContour* reversed = Main(eacute).Elements().OutlineContours().Items(1);
    // Bar is drawn clockwise, so its contour must come out counterclockwise once the reversal is
    // applied to the points.
    EXPECT_EQ(reversed->ContourDirection(), cdCounterClockwise);
    EXPECT_EQ(Main(eacute).Elements().OutlineContours().Items(0)->Items(2)->Coordinate.X, 250);
    // Elements created from the members must point to the list that now holds them.
    for (TOutlineElement* e : Main(eacute).Elements())
        EXPECT_EQ(e->Parent(), &Main(eacute).Elements());
}

TEST_F(OutlineTest, InitCompositeConnectionsDropsMissingGlyphsAndCycles) {
    TGlyphContainer* p = AddNamedGlyph(font, "p");
    TGlyphContainer* q = AddNamedGlyph(font, "q");
    // Only the stored index is set here, not a link to a glyph, as after reading a font.
    // InitCompositeConnections() has to make the links from it.
    Main(p).Elements().AddComponent()->CompositeMember()->GlyphIndexOrg = uint16_t(q->GlyphIndex());
    Main(q).Elements().AddComponent()->CompositeMember()->GlyphIndexOrg = uint16_t(p->GlyphIndex());
    Main(q).Elements().AddComponent()->CompositeMember()->GlyphIndexOrg = 999;
    Main(q).Elements().AddComponent()->CompositeMember()->GlyphIndexOrg = uint16_t(q->GlyphIndex());
    Main(q).Elements().AddComponent()->CompositeMember()->GlyphIndexOrg =
        uint16_t(square->GlyphIndex());
    font.InitCompositeConnections();
    // Index 999 is beyond the font and the reference of q to itself is a cycle, so both go. The
    // cycle between p and q is broken by keeping the link of p and dropping the one back, which
    // leaves q with square alone.
    ASSERT_EQ(Main(p).Elements().Count(), 1);
    EXPECT_EQ(Main(p).Elements().OutlineComponents().Items(0)->Glyph(), q);
    ASSERT_EQ(Main(q).Elements().Count(), 1);
    EXPECT_EQ(Main(q).Elements().OutlineComponents().Items(0)->Glyph(), square);
}

TEST_F(OutlineTest, DeepChainsRaiseInsteadOfOverflowing) {
    TGlyphContainer* previous = square;
    // Each glyph refers to the one before it, so chain0 has depth 1 and chain299 has depth 300.
    // Chain90 has index 94, after the four glyphs of the fixture, and depth 91.
    for (int i = 0; i < 300; ++i) {
        TGlyphContainer* g = AddNamedGlyph(font, QStringLiteral("chain%1").arg(i));
        AddMember(Main(g), previous);
        previous = g;
    }
    TOutlineContours contours;
    // These operations walk the members separately, so each is checked for ending in a
    // FontException at this depth instead of using up the stack.
    EXPECT_THROW(Main(previous).ConvertToSimple(contours), FontException);
    EXPECT_THROW(Main(previous).NumberOfComponentDepth(), FontException);
    EXPECT_THROW(Main(previous).UsesGlyph(square->GlyphIndex()), FontException);
    EXPECT_THROW(Main(previous).FlattenComponents(), FontException);
    // A chain within the limit works.
    EXPECT_EQ(Main(font.Items(square->GlyphIndex() + 4 + 90)).NumberOfComponentDepth(), 91);
}

TEST_F(OutlineTest, ComponentsOfGlyphsAboutToGoBecomeContours) {
    // Inside the update bar is only marked and its contours can still be read. They must be copied
    // into acute before EndUpdate() takes the glyph away.
    font.BeginUpdate();
    bar->MarkForDeletion();
    Main(acute).SetInstructions("\x01");
    EXPECT_TRUE(Main(acute).HasComponentsMarkedForDeletion());
    // Only direct members count. Eacute reaches bar through acute, which stays in the font, so it
    // needs no change itself.
    EXPECT_FALSE(Main(eacute).HasComponentsMarkedForDeletion());
    TFontMasterReferenceList masters;
    EXPECT_TRUE(Main(acute).NeedsSimplification(masters, false));
    EXPECT_EQ(masters.Count(), 1);
    acute->Layers().DecomposedComponentsMarkedForDeletion();
    EXPECT_EQ(Main(acute).GlyphType(), gtSimple);
    EXPECT_FALSE(Main(acute).HasHintingData());
    // The point (10, 50) of bar with the scale and offset of the former member: 10 * 2 + 20 = 40.
    EXPECT_EQ(Main(acute).Elements().OutlineContours().Items(0)->Items(2)->Coordinate.X, 40);
    font.EndUpdate(false);
    EXPECT_EQ(font.Count(), 3);
    TOutlineContours contours;
    // Eacute still has both its members and gets two contours, because acute now carries the shape
    // of bar itself.
    Main(eacute).ConvertToSimple(contours);
    EXPECT_EQ(contours.Count(), 2);
}

// Square and bar differ in size but have the same structure, one contour of four points, and no
// issue is reported. Paths against members is reported as lciOutlines.
TEST_F(OutlineTest, CompatibilityBetweenOutlines) {
    EXPECT_TRUE(Main(square).Compatible(Main(bar)).IsEmpty());
    EXPECT_TRUE(Main(square).CompatibleEx(Main(bar)).IsEmpty());
    EXPECT_TRUE(Main(square).Compatible(Main(acute)).Contains(lciOutlines));
}

TEST_F(OutlineTest, PathTextAndSkewedBox) {
    // One "M" per contour: square has one contour, so the path text starts only once.
    EXPECT_EQ(Main(square).ToPath(true, QString()).count(u'M'), 1);
    // With a skew of 0 the box must equal the plain one, nested bar included.
    const TDoubleRect box = Main(eacute).VisualBoundingBoxSkewed(0);
    EXPECT_EQ(box.Right, 100);
    EXPECT_EQ(box.Bottom, 255);
}

}  // namespace
}  // namespace qm::test
