// Point and contour edits of an outline, their undo and index records, and
// making one master's outline match another's.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QtEndian>
#include <cstring>
#include <vector>

#include "glyph/GlyphTestSupport.h"
#include "glyph/layers/LayerSelection.h"
#include "outline/SelectionLists.h"
#include "outline/TrueTypePoint.h"
#include "outline/contours/OutlineContours.h"
#include "rtl/Exceptions.h"

namespace qm::test {
namespace {

// Expected records are spelled out byte by byte here, independent of the writers.
struct TBytes {
    // The writers append here and return the object itself, so a whole record can be written as
    // one chain in stream order.
    QByteArray Data;

    // Converting first and then copying four bytes gives the same record on hosts of either byte
    // order.
    TBytes& Int32(int32_t aValue) {
        const int32_t le = qToLittleEndian(aValue);
        Data.append(reinterpret_cast<const char*>(&le), 4);
        return *this;
    }
    TBytes& Byte(uint8_t aValue) {
        Data.append(char(aValue));
        return *this;
    }
    // Words go high byte first, unlike the 32-bit integers and doubles around them: 4 becomes 00
    // 04.
    TBytes& WordBE(uint16_t aValue) {
        Data.append(char(aValue >> 8)).append(char(aValue & 0xFF));
        return *this;
    }
    // The bits are copied into an integer because the byte order is changed on the integer, not on
    // the floating-point value.
    TBytes& Double(double aValue) {
        uint64_t bits = 0;
        std::memcpy(&bits, &aValue, 8);
        const uint64_t le = qToLittleEndian(bits);
        Data.append(reinterpret_cast<const char*>(&le), 8);
        return *this;
    }
    // A point takes 17 bytes: two doubles of 8 and one flag byte.
    TBytes& Point(double aX, double aY, bool aOnCurve = true) {
        return Double(aX).Double(aY).Byte(aOnCurve ? 1 : 0);
    }
    // The plain contour record of a closed quadratic contour of on-curve points.
    TBytes& Contour(std::initializer_list<TPt> aPoints) {
        // Five bytes precede the points, the last two being the point count. A contour of four
        // points is therefore 5 + 4 * 17 = 73 bytes.
        WordBE(0).Byte(1).WordBE(uint16_t(aPoints.size()));
        for (const TPt& p : aPoints)
            Point(p.X, p.Y, p.On);
        return *this;
    }
};

// The element has to be a path. The points are copied out, so the result stays as it was when the
// outline is edited afterwards.
std::vector<TPt> Points(const TOutlineElement* aElement) {
    std::vector<TPt> points;
    for (const TTrueTypePoint* point : *aElement->AsPath()->Contour())
        points.push_back({point->Coordinate.X, point->Coordinate.Y, point->OnCurve});
    return points;
}

// The sizes are compared first, which keeps the loop inside both lists. Coordinates may differ by
// 1e-9, on-curve flags not at all. Callers spell out std::vector<TPt> because a bare braced list
// cannot be deduced as the matcher's parameter.
MATCHER_P(SamePoints, aExpected, "") {
    if (arg.size() != aExpected.size()) return false;
    for (size_t i = 0; i < arg.size(); ++i)
        if (std::abs(arg[i].X - aExpected[i].X) > 1e-9 ||
            std::abs(arg[i].Y - aExpected[i].Y) > 1e-9 || arg[i].On != aExpected[i].On)
            return false;
    return true;
}

// One font with three glyphs: the tests edit the outline of "a", and use "dot" and "acute" as the
// glyphs its components refer to. The declaration order matters, since members are initialized in
// that order: the glyphs need the font, and the two references need the glyph.
class OutlineEditingTest : public ::testing::Test {
protected:
    TFontContainer font;
    TGlyphContainer* glyph = AddNamedGlyph(font, "a");
    TGlyphContainer* dot = AddNamedGlyph(font, "dot");
    TGlyphContainer* acute = AddNamedGlyph(font, "acute");
    TOutlineBase& outline = *glyph->MainOutline();
    TOutlineElements& elements = outline.Elements();

    void SetUp() override {
        // The dot is a square of side 20 at the origin, so a member placed at (300, 0) covers 300
        // to 320 by 0 to 20. Expected values further down follow from this.
        AddContour(*dot->MainOutline(), {{0, 0}, {0, 20}, {20, 20}, {20, 0}});
        AddContour(*acute->MainOutline(), {{0, 0}, {30, 60}, {40, 50}});
    }
};

TEST_F(OutlineEditingTest, DeletingPointsWritesTheDeletionRecord) {
    for (const bool withUndo : {true, false}) {
        SCOPED_TRACE(withUndo);
        // Both rounds share the fixture's outline, so the second one has to start from an empty
        // list again.
        elements.Clear();
        AddContour(outline, {{0, 0}, {0, 100}, {100, 100}, {100, 0}});
        // The component takes index 1, which puts the second path at element index 2. Selections
        // count elements of both kinds, not just paths.
        AddMember(outline, dot, 300, 0);
        AddContour(outline, {{200, 0}, {200, 100}, {300, 0}});
        TPointSelection selection;
        // One point goes from the first path and all three from the last, which covers a path that
        // shrinks and one that disappears.
        selection.AddSelection(0, 1);
        for (int32_t p = 0; p < 3; ++p)
            selection.AddSelection(2, p);
        TBytesStream undo;
        elements.DoDeletePoints(selection, false, 0, withUndo ? &undo : nullptr);

        // The path that lost every point is gone either way.
        ASSERT_EQ(elements.Count(), 2);
        EXPECT_THAT(Points(elements.Items(0)),
                    SamePoints(std::vector<TPt>{{0, 0}, {100, 100}, {100, 0}}));
        EXPECT_EQ(elements.Items(1)->ElementType(), etComponent);
        if (!withUndo) continue;
        // The record starts with the number of elements before the deletion, then has one byte for
        // each: 1 for a path that lost some points, 0 for an untouched element, 2 for a path that
        // vanished. After 1 and 2 comes the contour as it was before. Here that makes 4 + (1 + 73)
        // + 1 + (1 + 56) = 136 bytes.
        const QByteArray expected = TBytes()
                                        .Int32(3)
                                        .Byte(1)
                                        .Contour({{0, 0}, {0, 100}, {100, 100}, {100, 0}})
                                        .Byte(0)
                                        .Byte(2)
                                        .Contour({{200, 0}, {200, 100}, {300, 0}})
                                        .Data;
        EXPECT_EQ(undo.Bytes().toHex(), expected.toHex());
    }
}

TEST_F(OutlineEditingTest, MovingPointsWritesTheMoveRecordInPlace) {
    AddMember(outline, dot);
    AddContour(outline, {{0, 0}, {0, 100}, {100, 100}, {100, 0}});
    TPointSelection selection;
    // The points are selected in the order 2, 0, while the expected record lists point 0 first.
    // The order of selecting does not show in the record.
    selection.AddSelection(1, 2);
    selection.AddSelection(1, 0);
    TBytesStream undo;
    // Three bytes already in the stream show that the move record is appended behind earlier
    // content and leaves it intact.
    undo.WriteBuffer("abc", 3);
    elements.DoMovePoints(selection, 10, 5, {}, &undo);

    // The position has to end up at the end of the stream, or the next record written would
    // overwrite part of this one.
    EXPECT_EQ(undo.Position(), undo.Size());
    // A count comes first, then for each point its element index, its point index and its state
    // before the move. That is 4 + 2 * (4 + 4 + 17) = 54 bytes.
    const QByteArray expected =
        TBytes().Int32(2).Int32(1).Int32(0).Point(0, 0).Int32(1).Int32(2).Point(100, 100).Data;
    EXPECT_EQ(undo.Bytes().toHex(), (QByteArray("abc") + expected).toHex());
    // Only the two selected points are shifted by (10, 5): (0, 0) becomes (10, 5) and (100, 100)
    // becomes (110, 105).
    EXPECT_THAT(Points(elements.Items(1)),
                SamePoints(std::vector<TPt>{{10, 5}, {0, 100}, {110, 105}, {100, 0}}));
}

TEST_F(OutlineEditingTest, IndexRecordsPutElementsBackIntoTheirOrder) {
    AddContour(outline, {{0, 0}, {0, 10}, {10, 0}});
    AddMember(outline, dot);
    AddContour(outline, {{50, 0}, {50, 10}, {60, 0}});
    // The pointers are kept so that the final comparison is by identity and not by equal contents.
    const std::vector<TOutlineElement*> order{elements.Items(0), elements.Items(1),
                                              elements.Items(2)};
    // The record is made of the indexes that the elements carry, so these have to match the list
    // order before the move. Numbering them after MoveEx would lose the old order.
    elements.ForceValidIndexes();
    elements.MoveEx(0, 2);

    TBytesStream record;
    elements.SaveIndexesToStream(record);
    // Moving element 0 to place 2 leaves the old elements 1, 2, 0 in the list, and the record
    // holds just these old indexes, with no count in front.
    EXPECT_EQ(record.Bytes().toHex(), TBytes().Int32(1).Int32(2).Int32(0).Data.toHex());

    // A record too short for the list is refused before anything moves.
    TBytesStream shortRecord(record.Bytes().left(8));
    EXPECT_THROW(elements.RestoreIndexesFromStream(shortRecord), EReadError);
    EXPECT_EQ(elements.Items(0), order[1]);

    // Saving left the position behind the last index, so the stream is rewound before it is read.
    record.SetPosition(0);
    elements.RestoreIndexesFromStream(record);
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(elements.Items(qsizetype(i)), order[i]);
}

TEST_F(OutlineEditingTest, AddOverlapJoinsPathsOfOneKindAtCornerStarts) {
    TContour* left = AddContour(outline, {{0, 0}, {0, 100}, {100, 100}, {100, 0}});
    TContour* right = AddContour(outline, {{110, 100}, {110, 200}, {210, 200}, {210, 100}});
    // The marked start of the cubic path, (105, 100), is closer to the left path's mark than the
    // right path's mark is, 5 against 10 units. The left path is still joined to the right one,
    // because the kind of curve has to agree.
    TContour* cubic = elements.AddPath(bcCubicCFF)->Contour();
    for (const TPt& p : {TPt{105, 100}, TPt{105, 150}, TPt{150, 150}})
        cubic->AddNewPointDouble(p.X, p.Y, p.On);
    // The marks name the joining points: (100, 100) on the left path and (110, 100) on the right
    // one.
    left->Items(2)->Flags.Include(ttpfCornerStart);
    right->Items(0)->Flags.Include(ttpfCornerStart);
    cubic->Items(0)->Flags.Include(ttpfCornerStart);

    elements.AddOverlap();
    ASSERT_EQ(elements.Count(), 2);
    // The left path runs up to its marked point. Then comes the right path from the point after
    // its mark once round to the mark itself, and then the rest of the left path. Four and four
    // points give eight, none dropped.
    EXPECT_THAT(Points(elements.Items(0)), SamePoints(std::vector<TPt>{{0, 0},
                                                                       {0, 100},
                                                                       {100, 100},
                                                                       {110, 200},
                                                                       {210, 200},
                                                                       {210, 100},
                                                                       {110, 100},
                                                                       {100, 0}}));
    // The marks are used up by the join, so a second AddOverlap would find none on this path.
    for (const TTrueTypePoint* point : *elements.Items(0)->AsPath()->Contour())
        EXPECT_FALSE(point->Flags.Contains(ttpfCornerStart));
    // The cubic path has no partner of its kind and keeps its mark.
    EXPECT_TRUE(cubic->Items(0)->Flags.Contains(ttpfCornerStart));
}

TEST_F(OutlineEditingTest, MakeHollowTurnsEveryPathIntoARing) {
    AddContour(outline, {{0, 0}, {0, 100}, {100, 100}, {100, 0}});
    // The single path is replaced by two, set off by half of each width. Half of 20 moves the
    // sides outwards and inwards by 10, so the square from 0 to 100 gives rings from -10 to 110
    // and from 10 to 90.
    elements.MakeHollow(20, 21);
    ASSERT_EQ(elements.Count(), 2);
    struct TCase {
        double Left, Bottom, Right, Top;
        bool Common;
    };
    // Half of 21 is 10: the division truncates.
    const TCase cases[] = {{-10, -10, 110, 110, true}, {10, 10, 90, 90, false}};
    for (qsizetype i = 0; i < 2; ++i) {
        const TContour& contour = *elements.Items(i)->AsPath()->Contour();
        const TDoubleRect box = contour.CalculateFullBoundingBox();
        EXPECT_NEAR(box.Left, cases[i].Left, 1e-6);
        // Taking the minimum and maximum keeps the comparison independent of whether Top or Bottom
        // holds the smaller y.
        EXPECT_NEAR(std::min(box.Top, box.Bottom), cases[i].Bottom, 1e-6);
        EXPECT_NEAR(box.Right, cases[i].Right, 1e-6);
        EXPECT_NEAR(std::max(box.Top, box.Bottom), cases[i].Top, 1e-6);
        // The two contours have to run in opposite directions, the outer one in the common
        // direction, so that the inner one cuts a hole.
        EXPECT_EQ(contour.CommonDirection(), cases[i].Common);
    }
}

TEST_F(OutlineEditingTest, SplittingASegmentSelectsTheNewPoint) {
    AddMember(outline, dot, 300, 0);
    AddContour(outline, {{0, 0}, {0, 100}, {100, 100}, {100, 0}});
    TPointSelection selection;
    // A selection that already holds a point shows that a failed split empties it instead of
    // leaving stale indexes.
    selection.AddSelection(1, 3);
    EXPECT_FALSE(elements.SplitContourSegmentAtPos({500, 500}, 2, selection));
    EXPECT_EQ(selection.Count(), 0);

    // The position is 1 unit beside the edge x = 0 and so within the 2 allowed. The new point is
    // put on the edge at (0, 50), not at the position given.
    ASSERT_TRUE(elements.SplitContourSegmentAtPos({1, 50}, 2, selection));
    ASSERT_EQ(selection.Count(), 1);
    // The element index counts the component in front, and the point index is that of the inserted
    // point in the lengthened contour.
    EXPECT_EQ(selection.Items(0)->ElementIndex, 1);
    EXPECT_EQ(selection.Items(0)->PointIndex, 1);
    EXPECT_THAT(Points(elements.Items(1)),
                SamePoints(std::vector<TPt>{{0, 0}, {0, 50}, {0, 100}, {100, 100}, {100, 0}}));
}

TEST_F(OutlineEditingTest, DraggingASegmentBendsTheFirstPathHit) {
    // This component covers 0 to 20 by 40 to 60, so the drag starts right on its edge. It also
    // comes first in the list, yet the path behind it is the one that bends.
    AddMember(outline, dot, 0, 40);
    AddContour(outline, {{0, 0}, {0, 100}, {100, 100}, {100, 0}});
    AddContour(outline, {{-10, 0}, {-10, 100}, {-5, 100}, {-5, 0}});
    EXPECT_FALSE(elements.PerformSegmentMove({500, 500}, {520, 500}, 2));
    // The quadratic through the dragged-to point halfway: its control lies
    // twice as far out.
    ASSERT_TRUE(elements.PerformSegmentMove({0, 50}, {-20, 50}, 1));
    // At its middle a quadratic lies at (start + 2 * control + end) / 4. For x that means -20 = (0
    // + 2 * control + 0) / 4, so the control is at -40; its y stays 50. It is inserted as an
    // off-curve point.
    EXPECT_THAT(
        Points(elements.Items(1)),
        SamePoints(std::vector<TPt>{{0, 0}, {-40, 50, false}, {0, 100}, {100, 100}, {100, 0}}));
    // The third element has an edge at x = -10, which is 10 from the start of the drag and out of
    // reach of the 1 allowed, so it gains no point.
    EXPECT_EQ(elements.Items(2)->AsPath()->Contour()->Count(), 4);
}

TEST_F(OutlineEditingTest, ScalingPerContourKeepsEachCorner) {
    AddContour(outline, {{0, 0}, {0, 100}, {100, 100}, {100, 0}});
    AddContour(outline, {{300, 50}, {300, 100}, {350, 100}, {350, 50}});
    AddMember(outline, dot, 500, 10);
    // Each contour is scaled about its own left bottom corner. The second one starts at (300, 50)
    // and measures 50 by 50, so it reaches 300 + 50 * 2 = 400 and 50 + 50 * 3 = 200. Scaling about
    // the origin would have moved it to x = 600.
    outline.DoTransformScalePerContour(2, 3, ckLeftBottom);
    EXPECT_THAT(Points(elements.Items(0)),
                SamePoints(std::vector<TPt>{{0, 0}, {0, 300}, {200, 300}, {200, 0}}));
    EXPECT_THAT(Points(elements.Items(1)),
                SamePoints(std::vector<TPt>{{300, 50}, {300, 200}, {400, 200}, {400, 50}}));
    const TCompositeMember& member = *elements.Items(2)->AsComponent()->CompositeMember();
    // The component keeps its offset, and the factors go into its own scale.
    EXPECT_DOUBLE_EQ(member.offsetX, 500);
    EXPECT_DOUBLE_EQ(member.offsetY, 10);
    EXPECT_DOUBLE_EQ(member.xScale, 2);
    EXPECT_DOUBLE_EQ(member.yScale, 3);
}

TEST_F(OutlineEditingTest, MemberAndRangeBoxes) {
    AddContour(outline, {{0, 0}, {0, 100}, {100, 100}, {100, 0}});
    AddMember(outline, dot, 300, 40);
    AddContour(outline, {{200, 10}, {200, 50}, {250, 50}, {250, 10}});
    const auto expectBox = [](const TDoubleRect& aBox, double aLeft, double aBottom, double aRight,
                              double aTop) {
        EXPECT_NEAR(aBox.Left, aLeft, 1e-6);
        EXPECT_NEAR(std::min(aBox.Top, aBox.Bottom), aBottom, 1e-6);
        EXPECT_NEAR(aBox.Right, aRight, 1e-6);
        EXPECT_NEAR(std::max(aBox.Top, aBox.Bottom), aTop, 1e-6);
    };
    // The index counts components alone: 0 is the member at element index 1, and its box is the
    // dot's square moved by (300, 40).
    expectBox(outline.GlyphVisualBoundingBox(0), 300, 40, 320, 60);
    expectBox(outline.VisualBoundingBoxSkewedMember(0, 0), 300, 40, 320, 60);
    TDoubleRect box;
    // This range counts paths alone, so 1 to 1 is the last contour even though it is element 2.
    ASSERT_TRUE(outline.VisualBoundingBoxRangeSkewed(box, 1, 1, 0));
    expectBox(box, 200, 10, 250, 50);
    // A range of 0 to 0 covers both paths here: the first alone would end at 100, not 250. The
    // component, which reaches 320, is left out.
    ASSERT_TRUE(outline.VisualBoundingBoxRangeSkewed(box, 0, 0, 0));
    expectBox(box, 0, 0, 250, 100);
    // With a single component, index 1 is already past the end and throws instead of giving an
    // empty box.
    EXPECT_ANY_THROW(outline.GlyphVisualBoundingBox(1));
}

TEST_F(OutlineEditingTest, OptimizingSelectedContoursChecksTheIndexes) {
    // The point (0, 50) lies on the straight line between its neighbours and adds nothing to the
    // shape, so optimizing drops it and leaves four points.
    AddContour(outline, {{0, 0}, {0, 50}, {0, 100}, {100, 100}, {100, 0}});
    TElementSelection selection;
    selection.AddSelection(0);
    elements.OptimizeSelectedContours(selection);
    EXPECT_EQ(elements.Items(0)->AsPath()->Contour()->Count(), 4);
    // Index 1 is past the single element. It throws even though index 0 beside it is valid.
    selection.AddSelection(1);
    EXPECT_ANY_THROW(elements.OptimizeSelectedContours(selection));
}

TEST_F(OutlineEditingTest, DecomposingSelectedComponents) {
    AddContour(outline, {{0, 0}, {0, 100}, {100, 0}});
    AddMember(outline, dot, 300, 0);
    AddMember(outline, acute, 500, 0);
    EXPECT_FALSE(elements.ContainsMarkedComponent());
    // The mark sits on the glyph a component refers to, so setting a flag on the dot changes the
    // answer without any edit to this outline.
    dot->DoFlagChange({gfUsedBy}, {});
    EXPECT_TRUE(elements.ContainsMarkedComponent());

    // In place through the layer: the paths take the component's place.
    TElementSelection in;
    in.AddSelection(1);
    TElementSelection out;
    // A selected element whose place could shift during the replacement: the layer has to drop its
    // selection, as the count of 0 below shows.
    glyph->Layers().DefaultMaster()->Selection().AddElementSelection(2);
    glyph->Layers().DefaultMaster()->Decompose(in, out);
    ASSERT_EQ(elements.Count(), 3);
    // The second list reports where the new paths went, here the one place that the component
    // held.
    EXPECT_EQ(ElementIndexes(out), std::vector<int32_t>{1});
    EXPECT_THAT(Points(elements.Items(1)),
                SamePoints(std::vector<TPt>{{300, 0}, {300, 20}, {320, 20}, {320, 0}}));
    EXPECT_EQ(elements.Items(2)->AsComponent()->CompositeMember()->Glyph(), acute);
    EXPECT_EQ(glyph->Layers().DefaultMaster()->Selection().ElementSelection().Count(), 0);

    // By selection flags: the new paths go to the end and stay selected; an
    // index that is not a component is passed over.
    TElementSelection selection;
    // Index 2 is the acute component, which survived the first step. Index 7 is beyond the list.
    selection.AddSelection(2);
    selection.AddSelection(7);
    elements.DecomposeSelectedComponents(selection);
    ASSERT_EQ(elements.Count(), 3);
    EXPECT_THAT(Points(elements.Items(2)),
                SamePoints(std::vector<TPt>{{500, 0}, {530, 60}, {540, 50}}));
    // The list passed in still holds the old indexes. UpdateSelection rebuilds it from the
    // elements' own selection state, so 7 is gone and the new path is reported.
    elements.UpdateSelection(selection);
    EXPECT_EQ(ElementIndexes(selection), std::vector<int32_t>{2});
}

// --- making a master compatible ---------------------------------------------------------

class MakeCompatibleTest : public OutlineEditingTest {
protected:
    // Set in SetUp, so Bold() may be called only after that has run.
    TGlyphLayerMaster* boldLayer = nullptr;

    // The base SetUp runs first to give the dot and the acute their contours. The axis is added
    // before the master because the master's location is a tuple with one value, for that axis.
    void SetUp() override {
        OutlineEditingTest::SetUp();
        AddWeightAxis(font);
        TVarTuple one;
        one.Add(1);
        boldLayer = glyph->Layers().AddMaster(font.FontMasters().AddMaster(one));
    }
    TOutlineBase& Bold() const { return *boldLayer->Outline(); }
};

TEST_F(MakeCompatibleTest, ReordersComponentsAndPathsAndFixesStartPoints) {
    AddMember(outline, dot, 300, 0);
    AddMember(outline, acute, 100, 500);
    AddContour(outline, {{0, 0}, {0, 200}, {150, 50}});
    AddContour(outline, {{400, 0}, {400, 100}, {600, 120}, {550, 0}});

    // The bold outline holds the same parts in another order, with slightly moved points and one
    // acute too many. The default outline sets the order to reach: dot, acute, triangle,
    // quadrangle.
    AddMember(Bold(), acute, 110, 520);
    AddContour(Bold(), {{410, 0}, {410, 110}, {620, 130}, {560, 0}});
    AddMember(Bold(), dot, 310, 0);
    AddMember(Bold(), acute, 0, 0);
    // The triangle starts at its second point and runs the other way.
    AddContour(Bold(), {{0, 220}, {0, 0}, {160, 55}});

    // The action is offered while the masters disagree and, as checked again below, no longer once
    // they match.
    ASSERT_TRUE(glyph->Layers().AllowMakeCompatible());
    boldLayer->MakeCompatible(nullptr);

    const TOutlineElements& bold = Bold().Elements();
    ASSERT_EQ(bold.Count(), 4);
    EXPECT_EQ(bold.Items(0)->AsComponent()->CompositeMember()->Glyph(), dot);
    EXPECT_EQ(bold.Items(1)->AsComponent()->CompositeMember()->Glyph(), acute);
    // Of the two acutes the one at (110, 520) is kept, which lies near the (100, 500) of the
    // default outline; the one at the origin is dropped. That takes the five elements down to
    // four.
    EXPECT_DOUBLE_EQ(bold.Items(1)->AsComponent()->CompositeMember()->offsetY, 520);
    // The contour is reversed and its start moved, so that its points pair up with (0, 0), (0,
    // 200), (150, 50). The coordinates themselves keep their bold values.
    EXPECT_THAT(Points(bold.Items(2)), SamePoints(std::vector<TPt>{{0, 0}, {0, 220}, {160, 55}}));
    EXPECT_THAT(Points(bold.Items(3)),
                SamePoints(std::vector<TPt>{{410, 0}, {410, 110}, {620, 130}, {560, 0}}));
    EXPECT_TRUE(bold.CompatibleEx(elements).IsEmpty());
    EXPECT_TRUE(glyph->Layers().InterpolationIssues().IsEmpty());
    EXPECT_FALSE(glyph->Layers().AllowMakeCompatible());

    // The default master itself is left alone.
    glyph->Layers().DefaultMaster()->MakeCompatible(nullptr);
    EXPECT_EQ(elements.Count(), 4);
}

TEST_F(MakeCompatibleTest, SwappedLookAlikesFollowTheirPlaces) {
    AddMember(outline, dot, 0, 0);
    AddMember(outline, dot, 500, 0);
    AddContour(outline, {{0, 0}, {0, 100}, {80, 30}});
    AddContour(outline, {{600, 0}, {600, 100}, {680, 30}});

    // Both components refer to the same glyph and both paths have three points, so neither the
    // glyph nor the point count can tell them apart. Position has to decide: 5 belongs to 0, and
    // 510 to 500.
    AddMember(Bold(), dot, 510, 0);
    AddMember(Bold(), dot, 5, 0);
    AddContour(Bold(), {{610, 0}, {610, 110}, {690, 35}});
    AddContour(Bold(), {{5, 0}, {5, 110}, {85, 35}});

    Bold().Elements().PerformMakeCompatible(elements);
    const TOutlineElements& bold = Bold().Elements();
    ASSERT_EQ(bold.Count(), 4);
    EXPECT_DOUBLE_EQ(bold.Items(0)->AsComponent()->CompositeMember()->offsetX, 5);
    EXPECT_DOUBLE_EQ(bold.Items(1)->AsComponent()->CompositeMember()->offsetX, 510);
    EXPECT_DOUBLE_EQ(Points(bold.Items(2))[0].X, 5);
    EXPECT_DOUBLE_EQ(Points(bold.Items(3))[0].X, 610);
    EXPECT_TRUE(bold.CompatibleEx(elements).IsEmpty());
}

TEST_F(MakeCompatibleTest, MissingComponentsAreAddedAndExtraOnesDropped) {
    AddMember(outline, acute, 100, 500);
    AddContour(outline, {{0, 0}, {0, 100}, {80, 30}});
    AddContour(outline, {{200, 0}, {200, 100}, {280, 30}});
    AddMember(outline, dot, 300, 0);

    // Shorter than the main outline: the missing member is appended.
    AddMember(Bold(), acute, 110, 500);
    // Only components are made up. The default outline's two paths are not created in the bold
    // one, so the count is 2 and not 4.
    Bold().Elements().PerformMakeCompatible(elements);
    ASSERT_EQ(Bold().Elements().Count(), 2);
    EXPECT_EQ(Bold().Elements().Items(1)->AsComponent()->CompositeMember()->Glyph(), dot);

    // A component beyond the main outline's count goes; the paths after it stay.
    elements.Delete(3);
    Bold().Elements().Clear();
    AddMember(Bold(), acute, 110, 500);
    AddMember(Bold(), dot, 300, 0);
    AddContour(Bold(), {{0, 0}, {0, 110}, {85, 35}});
    AddContour(Bold(), {{200, 0}, {200, 110}, {285, 35}});
    Bold().Elements().PerformMakeCompatible(elements);
    const TOutlineElements& bold = Bold().Elements();
    ASSERT_EQ(bold.Count(), 3);
    EXPECT_EQ(bold.Items(0)->AsComponent()->CompositeMember()->Glyph(), acute);
    EXPECT_EQ(bold.Items(1)->ElementType(), etPath);
    EXPECT_EQ(bold.Items(2)->ElementType(), etPath);
    EXPECT_TRUE(bold.Compatible(elements).IsEmpty());
}

}  // namespace
}  // namespace qm::test
