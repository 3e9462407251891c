/*
 * Exercises a list of contours as a whole: its SVG path text, copying and kind conversion,
 * bounding boxes, distances, compatibility between two outlines, and containment order. Small
 * squares and arches with sizes that can be worked out by hand are added to a list, and one list
 * operation is then compared with the expected text, box or order. The path text is also rendered
 * as SVG and compared with a drawing of the same traced glyphs. Helpers return pointers to
 * contours held by the list, so a test can change a contour later or recognise it after
 * reordering.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QSvgRenderer>
#include <cmath>
#include <memory>
#include <numbers>

#include "outline/OutlineTestSupport.h"
#include "outline/contours/OutlineContours.h"
#include "rtl/ObjectList.h"

using namespace qm;
using namespace qm::test;

namespace {

// A local type with the same shape as the one in ContourTestPoints.h. Including that header here
// would make the unqualified name ambiguous, because the file also uses the namespace qm::test.
struct P {
    double X;
    double Y;
    bool On;
};

// The list creates and keeps the contour; the returned pointer is borrowed and must not be freed
// by the caller.
TContour* Add(TOutlineContours& aList, TBezierCurve aKind, std::initializer_list<P> aPoints,
              bool aClosed = true) {
    TContour* contour = aList.AddNew<TContour>(aKind);
    for (const P& p : aPoints)
        contour->AddNewPointDouble(p.X, p.Y, p.On);
    contour->SetClosed(aClosed);
    return contour;
}

// A clockwise square (y up) of side aSize at (aX, aY).
TContour* AddSquare(TOutlineContours& aList, double aX, double aY, double aSize) {
    // Point 0 is the corner (aX, aY). The path texts and start point indices expected below count
    // from it.
    return Add(aList, bcQuadraticTTF,
               {{aX, aY, true},
                {aX, aY + aSize, true},
                {aX + aSize, aY + aSize, true},
                {aX + aSize, aY, true}});
}

// Top is the smaller y and Bottom the larger, although y runs upwards in the outlines: a box from
// y 100 to 300 has Top 100.
void ExpectRect(const TDoubleRect& r, double l, double t, double rr, double b) {
    EXPECT_NEAR(r.Left, l, 1e-9);
    EXPECT_NEAR(r.Top, t, 1e-9);
    EXPECT_NEAR(r.Right, rr, 1e-9);
    EXPECT_NEAR(r.Bottom, b, 1e-9);
}

}  // namespace

// --- SVG path text -----------------------------------------------------------------------------

TEST(ContourPath, SquareIsAnAbsoluteMoveThenRelativeLines) {
    TOutlineContours list;
    AddSquare(list, 0, 0, 100);
    // The command letter is written once for a run of lines, and a minus sign stands in for the
    // space. The closing line back to the start is written out before the z.
    EXPECT_EQ(list[0]->ToPath(false), QStringLiteral("M0 0l0 100 100 0 0-100-100 0 z"));
    EXPECT_EQ(list[0]->ToPath(true), list[0]->ToPath(false));
}

TEST(ContourPath, CommandsNumbersAndRounding) {
    struct Case {
        const char* Name;
        TBezierCurve Kind;
        std::vector<P> Points;
        bool Closed;
        const char* Expected;
    };
    // In the rounding case, rounding the differences directly would give 2.4 - 1.5 = 0.9, so 1;
    // from the rounded values it is 2 - 2 = 0. In the quadratic case the implied knot is (50,
    // 100), and the second curve is relative to it: control (50, 0), end (50, -100), with no
    // second q.
    const Case cases[] = {
        {"one point", bcQuadraticTTF, {{3, -4, true}}, true, "M3-4 z"},
        {"open line run",
         bcQuadraticTTF,
         {{0, 0, true}, {10, 0, true}, {10, 10, true}},
         false,
         "M0 0l10 0 0 10"},
        // Relative values are differences of rounded absolute values; halves
        // go to the even neighbour.
        {"rounding", bcQuadraticTTF, {{0.5, 1.5, true}, {2.5, 2.4, true}}, false, "M0 2l2 0"},
        {"quadratics and implied knot",
         bcQuadraticTTF,
         {{0, 0, true}, {0, 100, false}, {100, 100, false}, {100, 0, true}},
         true,
         "M0 0q0 100 50 100 50 0 50-100l-100 0 z"},
        {"cubic",
         bcCubicCFF,
         {{0, 0, true}, {0, 50, false}, {50, 100, false}, {100, 100, true}},
         true,
         "M0 0c0 50 50 100 100 100l-100-100 z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TContour contour(c.Kind);
        for (const P& p : c.Points)
            contour.AddNewPointDouble(p.X, p.Y, p.On);
        contour.SetClosed(c.Closed);
        EXPECT_EQ(contour.ToPath(false), QString::fromLatin1(c.Expected));
    }
}

TEST(ContourPath, ElementJoinsNonEmptyContours) {
    TOutlineContours list;
    // An empty list still gives an element, with empty path data.
    EXPECT_EQ(list.ToPath(false, QString()), QStringLiteral("<path d=\"\" />"));
    AddSquare(list, 0, 0, 10);
    // The contour without points must leave no trace: the two squares are joined by a single
    // space.
    list.AddNew<TContour>(bcQuadraticTTF);
    AddSquare(list, 20, 0, 10);
    EXPECT_EQ(list.ToPath(false, QStringLiteral("fill=\"red\"")),
              QStringLiteral("<path d=\"M0 0l0 10 10 0 0-10-10 0 z M20 0l0 10 10 0 0-10-10 0 z\" "
                             "fill=\"red\"/>"));
}

TEST(ContourPath, SvgRendererDrawsWhatThePainterPathDraws) {
    // The traced glyphs in both curve kinds, rounded to whole units with every
    // knot explicit: the path text is in whole units, implied knots included.
    std::vector<TracedGlyph> glyphs = LoadTracedGlyphs();
    // Without glyphs the loops below would check nothing and the test would still pass.
    ASSERT_FALSE(glyphs.empty());
    for (TBezierCurve kind : {bcQuadraticTTF, bcCubicCFF}) {
        for (TracedGlyph& glyph : glyphs) {
            SCOPED_TRACE(glyph.Name.toStdString() + (kind == bcCubicCFF ? " cubic" : " quadratic"));
            TOutlineContours contours;
            // Conversion changes the contours in place, so each kind starts from a fresh copy of
            // the traced glyph.
            contours.Assign(*glyph.Contours);
            contours.SetAllBezierCurves(kind, 1);
            for (TContour* contour : contours) {
                // Implied knots have to be explicit before rounding. Rounding first could leave a
                // knot halfway between two whole units in the painter path, while the path text
                // would round it.
                contour->AddOnCurvesBetweenOffCurves();
                contour->RoundCoordinates();
            }
            const QPainterPath path = OutlinePath(contours);
            const QRectF box = path.boundingRect().adjusted(-10, -10, 10, 10);
            const double scale = 0.25;
            // The pixel size is cut to whole numbers, so the view box below is computed back from
            // it and not taken from the box. That keeps the scale at exactly 0.25 in both
            // directions. The matrix maps y to bottom - y, which puts the upper edge of the
            // outline at 0.
            const QSize size(int(box.width() * scale), int(box.height() * scale));

            // The SVG user space is font space with y flipped about the box.
            const QString svg =
                QStringLiteral(
                    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" "
                    "height=\"%2\" viewBox=\"%3 %4 %5 %6\"><g transform=\"matrix(1 0 "
                    "0 -1 0 %7)\">%8</g></svg>")
                    .arg(size.width())
                    .arg(size.height())
                    .arg(box.left())
                    .arg(0)
                    .arg(size.width() / scale)
                    .arg(size.height() / scale)
                    .arg(box.bottom())
                    .arg(contours.ToPath(false, QStringLiteral("fill=\"black\"")));
            QSvgRenderer renderer(svg.toUtf8());
            ASSERT_TRUE(renderer.isValid());
            QImage rendered(size, QImage::Format_ARGB32);
            rendered.fill(Qt::white);
            {
                // The inner scope ends the painter before the image is read for the comparison.
                QPainter painter(&rendered);
                renderer.render(&painter);
            }
            // The renderer antialiases; so does our drawing here.
            const QImage ours = Rasterise(path, size, box.left(), box.bottom(), scale, true);
            const double ink = double(InkPixels(ours));
            // Guards the division below and keeps two blank images from counting as agreement.
            ASSERT_GT(ink, 100);
            // The same curves filled the same way: grey levels agree but for
            // the curve flattening's rounding.
            EXPECT_LT(double(DifferentGreys(rendered, ours, 24)) / ink, 0.001);
        }
    }
}

// --- Copying and kinds -------------------------------------------------------------------------

TEST(OutlineContours, CopiesAreDeepAndKindsAreChecked) {
    TOutlineContours list;
    // An empty list has no contour of the wrong kind, so it passes for either kind.
    EXPECT_TRUE(list.AllBezierCurves(bcQuadraticTTF));
    EXPECT_TRUE(list.AllBezierCurves(bcCubicCFF));
    // The square is opened so that the copy shows whether the closed state, true by default, was
    // carried over.
    AddSquare(list, 0, 0, 10)->SetClosed(false);
    TOutlineContours copy;
    copy.Assign(list);
    ASSERT_EQ(copy.Count(), 1);
    EXPECT_NE(copy[0], list[0]);
    EXPECT_FALSE(copy[0]->Closed());
    // Adding a list to itself doubles it, unlike adding a contour to itself. The number to copy
    // must be fixed beforehand, or the loop would chase its own additions.
    copy.AddContours(copy);
    EXPECT_EQ(copy.Count(), 2);
    copy.SetAllBezierCurves(bcCubicCFF, 1);
    EXPECT_TRUE(copy.AllBezierCurves(bcCubicCFF));
    // Converting the copy must not reach the source, which stays quadratic.
    EXPECT_TRUE(list.AllBezierCurves(bcQuadraticTTF));
}

TEST(OutlineContours, RemoveRedundantPointsReportsAnyContour) {
    TOutlineContours list;
    AddSquare(list, 0, 0, 10);
    // Each corner of a square is needed, so nothing is removed and the result is false.
    EXPECT_FALSE(list.RemoveRedundantPoints(true, true, 0, 0));
    Add(list, bcQuadraticTTF,
        {{0, 0, true}, {50, 0, true}, {100, 0, true}, {100, 100, true}, {0, 100, true}});
    // (50, 0) lies on the line from (0, 0) to (100, 0) and is dropped, leaving four points. The
    // result is true although the first contour did not change.
    EXPECT_TRUE(list.RemoveRedundantPoints(true, true, 0, 0));
    EXPECT_EQ(list[1]->Count(), 4);
}

// --- Boxes -----------------------------------------------------------------------------------

TEST(OutlineContours, EmptyListHasZeroBoxes) {
    TOutlineContours list;
    const TBoundingRects rects = list.CalcBoundings(12);
    ExpectRect(rects.BoundingBoxPoint, 0, 0, 0, 0);
    ExpectRect(rects.BoundingBoxInk, 0, 0, 0, 0);
    ExpectRect(rects.BoundingBoxOn, 0, 0, 0, 0);
    ExpectRect(rects.BoundingBoxRevSlanted, 0, 0, 0, 0);
    TDoubleRect box = MakeDoubleRect(1, 2, 3, 4);
    // On failure the caller's box keeps its old values, so the return value has to be checked
    // before the box is used.
    EXPECT_FALSE(list.VisualBoundingBoxRange(box, 0, 0));
    ExpectRect(box, 1, 2, 3, 4);
}

TEST(OutlineContours, UnionBoxesStartAtTheFirstContour) {
    TOutlineContours list;
    // An arch whose control reaches y = 300 while the curve reaches 150.
    Add(list, bcQuadraticTTF, {{100, 100, true}, {150, 300, false}, {200, 100, true}});
    AddSquare(list, 300, 100, 50);
    // If the union began with a zero box, Left and Top would come out as 0 and not 100.
    const TBoundingRects rects = list.CalcBoundings(0.00001);
    ExpectRect(rects.BoundingBoxPoint, 100, 100, 350, 300);
    // At t = 0.5 the arch is at 100/4 + 300/2 + 100/4 = 200, the top of the ink box. The point box
    // takes in the control at 300. The on-curve box stops at 150, the top of the square, since the
    // arch has its knots at y = 100. The slant is almost zero, so that box equals the ink box.
    ExpectRect(rects.BoundingBoxInk, 100, 100, 350, 200);
    ExpectRect(rects.BoundingBoxOn, 100, 100, 350, 150);
    ExpectRect(rects.BoundingBoxRevSlanted, 100, 100, 350, 200);

    ExpectRect(list.CalculateGlyfBoundingBox(0), 100, 100, 200, 300);
    ExpectRect(list.CalculateVisualBoundingBox(1), 300, 100, 350, 150);
    // With two contours the valid indices are 0 and 1.
    EXPECT_THROW(list.CalculateVisualBoundingBox(2), Exception);
}

TEST(OutlineContours, SlantedBoxIsTheInkBoxOfTheShearedOutline) {
    // Worked by hand: the 12-degree slant shears x by y k, k = tan 12deg, and
    // keeps y, so the square's corners (0,0) (0,100) (100,100) (100,0) go to
    // (0,0), (21.2557,100), (121.2557,100) and (100,0): a box from x 0 to
    // 100 + 100k = 121.2557 and from y 0 to 100.
    const double k = std::tan(12 * std::numbers::pi / 180);
    TOutlineContours square;
    AddSquare(square, 0, 0, 100);
    ExpectRect(square.CalcBoundings(12).BoundingBoxRevSlanted, 0, 0, 100 + 100 * k, 100);
    // A bulge to the right, (100,0) (200,50) off (100,100): sheared, its
    // x(t) = 100 (1-t)^2 + 2 (200 + 50k) t (1-t) + (100 + 100k) t^2
    // peaks at t = 0.5 + k/4, at x = 150 + 50k + 12.5k^2 = 161.1926 (fontTools'
    // calcQuadraticBounds on the sheared points agrees); the sheared box of the
    // unsheared ink would give 150 + 100k = 171.26 and the control 210.63.
    TOutlineContours bulge;
    Add(bulge, bcQuadraticTTF, {{100, 0, true}, {200, 50, false}, {100, 100, true}});
    ExpectRect(bulge.CalcBoundings(12).BoundingBoxRevSlanted, 100, 0, 150 + 50 * k + 12.5 * k * k,
               100);
}

TEST(OutlineContours, VisualBoundingBoxRanges) {
    TOutlineContours list;
    AddSquare(list, 0, 0, 10);
    // Its far coordinates would show up in Right if it were counted.
    Add(list, bcQuadraticTTF, {{500, 500, true}, {600, 600, true}});  // two points: ignored
    AddSquare(list, 20, 0, 10);
    struct Case {
        int32_t Index;
        int32_t Count;
        bool Result;
        double Right;
    };
    // A count of 0 means everything from the index on, so (0, 0) reaches the last square at 30.
    // (1, 2) skips the two-point contour and finds the same square, while (1, 1) finds nothing to
    // measure. A negative index or count fails, and so does (2, 2), which would run past the three
    // contours.
    for (const Case& c :
         {Case{0, 0, true, 30}, Case{0, 1, true, 10}, Case{1, 2, true, 30}, Case{1, 1, false, 0},
          Case{-1, 1, false, 0}, Case{2, 2, false, 0}, Case{0, -1, false, 0}}) {
        SCOPED_TRACE(testing::Message() << c.Index << "," << c.Count);
        TDoubleRect box;
        EXPECT_EQ(list.VisualBoundingBoxRange(box, c.Index, c.Count), c.Result);
        if (c.Result) {
            EXPECT_NEAR(box.Right, c.Right, 1e-9);
        }
    }
    TDoubleRect skewed;
    ASSERT_TRUE(list.VisualBoundingBoxRangeSkewed(skewed, 0, 0, 0));
    // Without skew the result is the plain box around both squares.
    ExpectRect(skewed, 0, 0, 30, 10);
    ASSERT_TRUE(list.VisualBoundingBoxRangeSkewed(skewed, 0, 0, 0.2));
    // Skewed about the middle of the range: its middle line keeps its place.
    EXPECT_NEAR((skewed.Left + skewed.Right) / 2, 15, 1e-9);
    // Points above and below the middle line move in opposite directions, so the box grows on both
    // sides while its centre stays at 15.
    EXPECT_GT(skewed.Right - skewed.Left, 30);
}

// --- Distances ------------------------------------------------------------------------------

TEST(OutlineContours, DistanceBetweenContours) {
    TOutlineContours list;
    AddSquare(list, 0, 0, 100);
    // A lone contour has no other to be measured against, which is reported as -1.
    EXPECT_EQ(list.CalculateMinDistanceBetweenContours(0), -1);
    AddSquare(list, 110, 0, 100);
    AddSquare(list, 0, 150, 100);
    EXPECT_NEAR(list[0]->DistanceBetweenContours(*list[1]), 10, 1e-9);
    EXPECT_NEAR(list.CalculateMinDistanceBetweenContours(0), 10, 1e-9);
    // The third square starts 50 above the first. The second is 10 away sideways and 50 in height,
    // about 51 in all, so the first one decides.
    EXPECT_NEAR(list.CalculateMinDistanceBetweenContours(2), 50, 1e-9);
    // A contour that flattens to no polygon.
    TContour dot(bcQuadraticTTF);
    dot.AddNewPointDouble(5, 5, true);
    // -1 means that no distance could be found, so callers must not take it for a small distance.
    EXPECT_EQ(list[0]->DistanceBetweenContours(dot), -1);
}

TEST(OutlineContours, DistanceFollowsCurvesClosely) {
    // Two circles of radius 100, centres 250 apart: 50 between the curves;
    // vertices lie on the curves every few units.
    TContour a(bcQuadraticTTF);
    a.AsEllipse(0, 0, 100, 100);
    TContour b(bcQuadraticTTF);
    b.AsEllipse(250, 0, 100, 100);
    const double d = a.DistanceBetweenContours(b);
    // The true gap is the smallest possible value. The margin of 1.5 allows for vertices that do
    // not sit exactly at the nearest spots.
    EXPECT_GE(d, 50);
    EXPECT_LT(d, 51.5);
}

// --- Compatibility ----------------------------------------------------------------------------

TEST(OutlineContours, CompatibleGivesTheFirstFailingTest) {
    // Both lists are built by the same code, so the differences found below are those the test
    // makes. Each of the first two changes is undone before the next, so that it is judged by
    // itself.
    const auto make = [](TOutlineContours& aList) {
        AddSquare(aList, 0, 0, 100);
        Add(aList, bcQuadraticTTF, {{0, 0, true}, {50, 100, false}, {100, 0, true}});
    };
    TOutlineContours a;
    make(a);
    TOutlineContours b;
    make(b);
    EXPECT_TRUE(a.Compatible(b).IsEmpty());

    b[1]->SetClosed(false);
    EXPECT_EQ(a.Compatible(b), TInterpolationIssues({lciOutlines}));
    b[1]->SetClosed(true);

    b[1]->Items(1)->OnCurve = true;
    EXPECT_EQ(a.Compatible(b), TInterpolationIssues({lciOutlineNodeType}));
    b[1]->Items(1)->OnCurve = false;

    b[0]->AddNewPointDouble(0, 50, true);
    // An extra point in one contour raises two issues together: the general one and the contour
    // mismatch.
    EXPECT_EQ(a.Compatible(b), TInterpolationIssues({lciOutlines, lciOutlineContourMismatch}));

    b.Delete(0);
    // One contour against two gives the general issue alone; point types and counts are not
    // reported.
    EXPECT_EQ(a.Compatible(b), TInterpolationIssues({lciOutlines}));
}

TEST(OutlineContours, CompatibleExtendedRecommendsStartDirectionAndSwap) {
    TOutlineContours a;
    AddSquare(a, 0, 0, 100);
    AddSquare(a, 300, 0, 50);
    TOutlineContours b;
    AddSquare(b, 0, 0, 100);
    AddSquare(b, 300, 0, 50);
    EXPECT_TRUE(a.CompatibleExtended(b).IsEmpty());

    // On a square of four points, moving the start by 2 twice comes back to the original start.
    // The same call below relies on that to undo this one.
    b[0]->SetFirstPoint(2);
    EXPECT_EQ(a.CompatibleExtended(b), TInterpolationIssuesExtended({lciOutlineContourStart}));
    // The recommendation is written to the contour of the list the method was called on, not to
    // the one passed in.
    EXPECT_EQ(a[0]->RecommendedStartPoint, 2);

    b[0]->SetFirstPoint(2);
    b[1]->ChangeDirection();
    EXPECT_EQ(a.CompatibleExtended(b), TInterpolationIssuesExtended({lciOutlineContourDirection}));
    EXPECT_TRUE(a[1]->RecommendedChangeDirection);
    // A new comparison replaces the earlier advice: the 2 from the first call is back to 0.
    EXPECT_EQ(a[0]->RecommendedStartPoint, 0);

    // The same two squares in the opposite order: each fits the other's position, so a swap is
    // advised and not a new start or direction.
    TOutlineContours swapped;
    AddSquare(swapped, 300, 0, 50);
    AddSquare(swapped, 0, 0, 100);
    EXPECT_EQ(a.CompatibleExtended(swapped),
              TInterpolationIssuesExtended({lciOutlineContourSwapped}));
    EXPECT_TRUE(a[0]->RecommendedSwap);

    TOutlineContours shorter;
    AddSquare(shorter, 0, 0, 100);
    // Lists of different length throw here, whereas Compatible returns an issue for them.
    EXPECT_THROW(a.CompatibleExtended(shorter), Exception);
}

// --- Containment order ------------------------------------------------------------------------

TEST(OutlineContours, OrderBySVGPutsContainersFirst) {
    TOutlineContours list;
    // The inner square is listed first on purpose, so the order has to change for the test to
    // pass.
    TContour* inner = AddSquare(list, 25, 25, 50);
    TContour* outer = AddSquare(list, 0, 0, 100);
    TContour* apart = AddSquare(list, 200, 0, 50);
    list.OrderBySVG();
    EXPECT_LT(list.IndexOf(outer), list.IndexOf(inner));
    EXPECT_EQ(list.Count(), 3);
    // The separate square has no required position; it just must not get lost in the reordering.
    EXPECT_TRUE(list.Contains(apart));

    // Already in order: unchanged.
    TOutlineContours ordered;
    TContour* first = AddSquare(ordered, 0, 0, 100);
    TContour* second = AddSquare(ordered, 25, 25, 50);
    ordered.OrderBySVG();
    // The pointers are compared, so the same contour objects must still be in place.
    EXPECT_EQ(ordered[0], first);
    EXPECT_EQ(ordered[1], second);
}

TEST(OutlineContours, OrderBySVGEndsOnCrossingFilledContours) {
    // Two crossing squares that both run the usual way would each wait for the
    // other; the first listed one is placed.
    TOutlineContours list;
    TContour* a = AddSquare(list, 0, 0, 100);
    TContour* b = AddSquare(list, 50, 50, 100);
    TContour* inside = AddSquare(list, 10, 10, 20);
    list.OrderBySVG();
    // However the crossing is resolved, no contour may be dropped or listed twice.
    ASSERT_EQ(list.Count(), 3);
    EXPECT_TRUE(list.Contains(a));
    EXPECT_TRUE(list.Contains(b));
    // The small square spans 10 to 30 and lies in the first square but outside the second, which
    // starts at 50. It still has to follow its container.
    EXPECT_LT(list.IndexOf(a), list.IndexOf(inside));
}
