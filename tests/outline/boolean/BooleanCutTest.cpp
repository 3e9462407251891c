// Cutting contours along a line: the pieces together fill what the contours
// filled, each piece lies on one side of the line, and contours the line
// leaves alone come back as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "outline/boolean/BooleanTestSupport.h"
#include "outline/boolean/ContoursMSI.h"

using namespace qm;
using namespace qm::test;

namespace {

// One cut with its expected outcome. Pieces counts all contours of the result, those the line left
// alone included. Make is a function, so the shape is built when the test runs and not when the
// cases are registered.
struct TCutCase {
    const char* Name;
    std::function<TShape()> Make;
    TLineDouble Line;
    qsizetype Pieces;
    TBezierCurve Kind = bcQuadraticTTF;
};

// GoogleTest finds this by its name and argument type and prints the case name in messages instead
// of the raw bytes of the struct.
void PrintTo(const TCutCase& aCase, std::ostream* aStream) {
    *aStream << aCase.Name;
}

// Which side of the line's carrier the contour's points lie on: +1, -1, or 0
// when it has points clearly on both.
int Side(const TContour& aContour, const TLineDouble& aLine) {
    // The cross product divided by the length of the line gives the signed distance of a point.
    // For the line (0, 0) to (10, 0) and the point (3, 5) it is 10 * 5 / 10 = 5, so the point is
    // on the left. The ends of the line must differ, or the length is zero.
    const double dx = aLine[1].X - aLine[0].X;
    const double dy = aLine[1].Y - aLine[0].Y;
    const double length = std::hypot(dx, dy);
    bool left = false;
    bool right = false;
    for (const TTrueTypePoint* p : aContour) {
        const double d =
            (dx * (p->Coordinate.Y - aLine[0].Y) - dy * (p->Coordinate.X - aLine[0].X)) / length;
        // Points on the cut itself miss the line by rounding only; the tolerance lets them count
        // for neither side.
        left = left || d > 1e-6;
        right = right || d < -1e-6;
    }
    // Equal flags also cover a contour with no point clearly off the line, which gives 0 as well.
    return left == right ? 0 : (left ? 1 : -1);
}

class BooleanCut : public ::testing::TestWithParam<TCutCase> {};

TEST_P(BooleanCut, PiecesFillTheContoursOnEitherSide) {
    const TCutCase& c = GetParam();
    const TShape shape = c.Make();
    TOutlineContours source;
    // The contours to be cut are a copy; shape itself is still needed below as the reference for
    // the raster comparison.
    CopyInto(shape, source);
    TContourMSIManager manager(c.Kind, 0, CountingClock(1000));
    // True does not mean that something was divided: the cases where the line misses the contour
    // or ends inside it succeed too, with the contour count unchanged.
    ASSERT_TRUE(manager.CutThroughContours(source, c.Line));
    const TOutlineContours& result = manager.OutlineContours();
    ASSERT_EQ(result.Count(), c.Pieces);

    const TRasterReport report = RasterCheck(shape, result, opUnion, c.Kind == bcCubicCFF ? -1 : 1);
    // The allowance grows with the length of the outline, because differences are expected along
    // edges: a perimeter of 400 admits 610 of them. The constant 10 keeps very small shapes from
    // failing on a few.
    EXPECT_LE(double(report.Differences), 1.5 * report.Perimeter + 10)
        << "expected area " << report.ExpectedArea << ", result area " << report.ResultArea;
    EXPECT_LE(double(report.BadWinding), 1.5 * report.Perimeter + 10);
    for (qsizetype i = 0; i < result.Count(); ++i) {
        EXPECT_EQ(result[i]->BezierCurve(), c.Kind);
        EXPECT_GE(result[i]->Count(), 3);
        // Sides are checked only if the cut raised the number of contours. Otherwise a contour may
        // rightly extend to both sides, like the square in which the line ends halfway.
        if (c.Pieces > qsizetype(shape.size())) {
            EXPECT_NE(Side(*result[i], c.Line), 0) << i;
        }
    }
}

// Two arms, 100 wide, stand on a base that reaches up to y = 100. A cut at y = 200 separates both
// arm tops from the rest, hence three pieces.
TShape UShape() {
    return Shape(Polygon(
        {{0, 0}, {0, 300}, {100, 300}, {100, 100}, {200, 100}, {200, 300}, {300, 300}, {300, 0}}));
}

// A contour is divided only where the line enters and leaves it. A line that ends inside, touches
// at a knot or runs along an edge leaves a single contour. The ring falls into an upper and a
// lower half, two contours in all, and a contour away from the line adds one to the count, as in
// one_of_two_crossed with 2 + 1 = 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, BooleanCut,
    ::testing::Values(
        TCutCase{"square_across",
                 [] { return Shape(Rectangle(0, 0, 100, 100)); },
                 {{{-50, 40}, {150, 40}}},
                 2},
        TCutCase{"square_diagonally_through_corners",
                 [] { return Shape(Rectangle(0, 0, 100, 100)); },
                 {{{-10, -10}, {110, 110}}},
                 2},
        TCutCase{"counter_clockwise_square",
                 [] { return Shape(Rectangle(0, 0, 100, 100, false)); },
                 {{{30, -50}, {30, 150}}},
                 2},
        TCutCase{"line_ending_inside_cuts_nothing",
                 [] { return Shape(Rectangle(0, 0, 100, 100)); },
                 {{{-50, 40}, {50, 40}}},
                 1},
        TCutCase{"line_missing_the_contour",
                 [] { return Shape(Rectangle(0, 0, 100, 100)); },
                 {{{-50, 140}, {150, 140}}},
                 1},
        TCutCase{"ring",
                 [] { return Shape(Circle(0, 0, 200), Reversed(*Circle(0, 0, 100))); },
                 {{{-300, 10}, {300, 10}}},
                 2},
        TCutCase{"circle_off_centre",
                 [] { return Shape(Circle(0, 0, 100)); },
                 {{{60, -200}, {60, 200}}},
                 2},
        TCutCase{"u_shape_through_both_arms", UShape, {{{-10, 200}, {310, 200}}}, 3},
        TCutCase{"two_squares_crossed",
                 [] { return Shape(Rectangle(0, 0, 100, 100), Rectangle(200, 0, 300, 100)); },
                 {{{-10, 50}, {310, 50}}},
                 4},
        TCutCase{"one_of_two_crossed",
                 [] { return Shape(Rectangle(0, 0, 100, 100), Circle(300, 300, 50)); },
                 {{{-10, 50}, {110, 50}}},
                 3},
        TCutCase{"line_touching_a_circle_at_a_knot",
                 [] { return Shape(Circle(0, 0, 100)); },
                 {{{-200, 100}, {200, 100}}},
                 1},
        // The line cuts the left loop in two; the right loop stays whole.
        TCutCase{"figure_eight",
                 [] {
                     // The edge from (0, 100) to (100, 0) and the closing edge cross at (50, 50),
                     // so the single polygon forms two loops. The line at x = 30 meets only the
                     // left one, yet the expected three contours also include the separation of
                     // the loops at that crossing.
                     return Shape(Polygon({{0, 0}, {0, 100}, {100, 0}, {100, 100}}));
                 },
                 {{{30, -10}, {30, 110}}},
                 3},
        TCutCase{"line_along_an_edge",
                 [] { return Shape(Rectangle(0, 0, 100, 100)); },
                 {{{-10, 100}, {110, 100}}},
                 1},
        TCutCase{"cubic_circle",
                 [] { return Shape(CubicCircle(0, 0, 100)); },
                 {{{-200, -20}, {200, -20}}},
                 2,
                 bcCubicCFF}));

// Returns the message of the exception, or an empty string if the cut went through, so a caller's
// endsWith check fails in that case too.
QString CutError(TOutlineContours& aSource, const TLineDouble& aLine) {
    TContourMSIManager manager(bcQuadraticTTF, 0, CountingClock(1000));
    try {
        manager.CutThroughContours(aSource, aLine);
    } catch (const Exception& e) {
        // A refused cut must not leave a partial result in the manager.
        EXPECT_EQ(manager.OutlineContours().Count(), 0);
        return e.Message();
    }
    return QString();
}

TEST(BooleanCutErrors, OverlappingContoursOnTheLineAreRefused) {
    TOutlineContours source;
    CopyInto(Shape(Rectangle(0, 0, 100, 100), Rectangle(50, 0, 150, 100)), source);
    // The rectangles share the strip from x = 50 to 100, and the line at y = 50 runs through it.
    // Only the code at the end of the message is compared, which leaves its wording free to
    // change.
    EXPECT_TRUE(CutError(source, {{{-10, 50}, {160, 50}}}).endsWith("[Error E8138]"));
    // Apart from the line, overlaps do not matter: the line crosses one contour.
    TOutlineContours apart;
    CopyInto(Shape(Rectangle(0, 0, 100, 100), Rectangle(50, 0, 150, 100)), apart);
    TContourMSIManager manager(bcQuadraticTTF, 0, CountingClock(1000));
    // This line stops at x = 20, before the shared strip, and meets only the left edge of the
    // first rectangle. It ends inside, so both contours come back undivided.
    ASSERT_TRUE(manager.CutThroughContours(apart, {{{-10, 50}, {20, 50}}}));
    EXPECT_EQ(manager.OutlineContours().Count(), 2);
}

TEST(BooleanCutErrors, BadInput) {
    TOutlineContours source;
    CopyInto(Shape(Rectangle(0, 0, 100, 100)), source);
    // A coordinate that is not a number raises an error, whereas the degenerate inputs below
    // merely return false.
    EXPECT_TRUE(CutError(source, {{{std::nan(""), 50}, {160, 50}}}).endsWith("[Error E8135]"));

    TContourMSIManager manager(bcQuadraticTTF, 0);
    TOutlineContours empty;
    // No contours, a contour of one point and a line of zero length each give nothing to cut.
    EXPECT_FALSE(manager.CutThroughContours(empty, {{{0, 0}, {10, 10}}}));
    EXPECT_FALSE(manager.CutThroughContour(*Polygon({{5, 5}}), {{{0, 0}, {10, 10}}}));
    EXPECT_FALSE(manager.CutThroughContours(source, {{{5, 5}, {5, 5}}}));
    // The same manager goes on to make a proper cut, so the calls that returned false must not
    // have left anything behind that disturbs it.
    ASSERT_TRUE(manager.CutThroughContour(*Rectangle(0, 0, 100, 100), {{{50, -10}, {50, 110}}}));
    EXPECT_EQ(manager.OutlineContours().Count(), 2);
}

}  // namespace
