#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/PerformanceManager.h"
#include "outline/OutlineTestSupport.h"
#include "outline/contours/ContourTestPoints.h"
#include "outline/contours/OutlineContours.h"
#include "outline/contours/OutlineOptimizer.h"

using namespace qm;
using namespace qm::test;

namespace {

// The quadratic arch (0,0) .. (1000,0) through (500,500), cut into aPieces
// quadratic pieces of one exact curve, closed by a straight base line or by a
// shallow curve below it.
std::unique_ptr<TContour> SplitArch(int aPieces, bool aCurvedBase = false) {
    auto contour = std::make_unique<TContour>(bcQuadraticTTF);
    const TBezierQuadratic arch{{0, 0}, {500, 1000}, {1000, 0}};
    for (int k = 0; k < aPieces; ++k) {
        const TBezierQuadratic piece =
            QuadraticSubCurve(arch, double(k) / aPieces, double(k + 1) / aPieces);
        contour->AddNewCoordinatePoint(piece.PointA, true);
        contour->AddNewCoordinatePoint(piece.PointB, false);
    }
    contour->AddNewPointDouble(1000, 0, true);
    if (aCurvedBase) contour->AddNewPointDouble(500, -200, false);
    return contour;
}

// Clear turning points of a contour along one axis: samples that are strictly
// the largest (or smallest) of the samples within kReach units of arc either
// side and stand out from both ends of that stretch by more than tracing
// noise. Straight edges have none.
std::vector<TCoordinatePoint> ClearExtremes(const TContour& aContour, bool aAxisX) {
    constexpr double kReach = 80;
    constexpr double kProminence = 4;
    const std::vector<TCoordinatePoint> samples = SampleContour(aContour, 8);
    const qsizetype n = qsizetype(samples.size());
    std::vector<TCoordinatePoint> extremes;
    if (n < 3) return extremes;
    const auto at = [&](qsizetype i) -> const TCoordinatePoint& {
        return samples[size_t(((i % n) + n) % n)];
    };
    const auto value = [&](qsizetype i) { return aAxisX ? at(i).X : at(i).Y; };
    for (qsizetype i = 0; i < n; ++i) {
        for (double sign : {1.0, -1.0}) {
            const double v = sign * value(i);
            bool top = true;
            double ends[2] = {v, v};
            for (int direction : {-1, 1}) {
                double arc = 0;
                qsizetype k = i;
                for (qsizetype steps = 0; steps < n / 2 && arc < kReach && top; ++steps) {
                    arc += PointDistance(at(k), at(k + direction));
                    k += direction;
                    if (sign * value(k) >= v) top = false;
                }
                ends[direction < 0 ? 0 : 1] = sign * value(k);
            }
            if (top && v - ends[0] > kProminence && v - ends[1] > kProminence)
                extremes.push_back(at(i));
        }
    }
    return extremes;
}

}  // namespace

// --- Small contours ---------------------------------------------------------------------------

TEST(OutlineOptimizer, ShortContoursAreOnlyTidied) {
    // Four points or fewer are never cut into runs: only the straight-piece
    // midpoints and the clean-up act, which give the square back.
    auto square = MakeContour(bcQuadraticTTF,
                              {{0, 0, true}, {0, 100, true}, {100, 100, true}, {100, 0, true}});
    square->OptimizeContour(3, true);
    const std::vector<P> points = PointsOf(*square);
    ASSERT_EQ(points.size(), 4u);
    for (const P& p : points)
        EXPECT_TRUE(p.On);

    auto single = MakeContour(bcQuadraticTTF, {{5, 5, true}});
    single->OptimizeContour(3, true);
    EXPECT_EQ(single->Count(), 1);
}

TEST(OutlineOptimizer, SplitCurvesMergeBackIntoOne) {
    // Eight pieces of one arch: the apex is an extreme and stays; each side
    // merges back into a single curve.
    auto arch = SplitArch(8);
    arch->OptimizeContour(2, true);
    qsizetype on = 0;
    for (const TTrueTypePoint* point : *arch)
        on += point->OnCurve ? 1 : 0;
    EXPECT_EQ(on, 3);
    EXPECT_LE(arch->Count(), 6);
    bool apex = false;
    for (const TTrueTypePoint* point : *arch)
        if (point->OnCurve && std::abs(point->Coordinate.X - 500) < 0.5 &&
            std::abs(point->Coordinate.Y - 500) < 0.5)
            apex = true;
    EXPECT_TRUE(apex);
}

TEST(OutlineOptimizer, ZeroToleranceCollapsesNoJoinAndMergesOnlyExactFits) {
    // The join collapse compares with the unclamped tolerance: 0 collapses
    // nothing, while merging still works with 0.25.
    auto arch = SplitArch(8);
    const qsizetype before = arch->Count();
    arch->OptimizeContour(0, true);
    EXPECT_LT(arch->Count(), before);
}

TEST(OutlineOptimizer, StartingOffCurveKeepsAnOffCurvePointFirst) {
    auto arch = SplitArch(8, true);
    arch->SetFirstPoint(1);
    ASSERT_FALSE(arch->First()->OnCurve);
    arch->OptimizeContour(2, true);
    EXPECT_FALSE(arch->First()->OnCurve);
}

TEST(OutlineOptimizer, OpenContourKeepsItsEnds) {
    // A wave left open: its two ends stay its first and last points.
    auto wave = std::make_unique<TContour>(bcQuadraticTTF);
    for (int k = 0; k <= 16; ++k) {
        wave->AddNewPointDouble(k * 50.0, 0, true);
        if (k < 16) wave->AddNewPointDouble(k * 50.0 + 25, (k % 2 == 0 ? 1 : -1) * 3.0, false);
    }
    wave->SetClosed(false);
    wave->OptimizeContour(5, true);
    ASSERT_GE(wave->Count(), 2);
    EXPECT_TRUE(wave->First()->Coordinate.IsEqual({0, 0}));
    EXPECT_TRUE(wave->Last()->Coordinate.IsEqual({800, 0}));
    EXPECT_FALSE(wave->Closed());
}

TEST(OutlineOptimizer, CubicSplitCurvesMergeBack) {
    // A cubic quarter circle split in four: one curve again.
    auto contour = std::make_unique<TContour>(bcCubicCFF);
    const TBezierCubic quarter{{0, 0}, {0, 552.28}, {447.72, 1000}, {1000, 1000}};
    for (int k = 0; k < 4; ++k) {
        const TBezierCubic piece = CubicSubCurve(quarter, k / 4.0, (k + 1) / 4.0);
        contour->AddCubicABC(piece);
    }
    contour->AddNewPointDouble(1000, 1000, true);
    contour->AddNewPointDouble(1000, 0, true);
    contour->OptimizeContour(2, true);
    EXPECT_LE(contour->Count(), 6);
}

TEST(OutlineOptimizer, SegmentKeepsItsOwnPointsWhenMergingGainsNothing) {
    TOutlineSegment segment(bcQuadraticTTF);
    // A zigzag: every knot an extreme, nothing merges.
    for (const P& p : std::initializer_list<P>{{0, 0, true},
                                               {10, 50, false},
                                               {20, 0, true},
                                               {30, 50, false},
                                               {40, 0, true},
                                               {50, 50, false},
                                               {60, 0, true}}) {
        TTrueTypePoint point({p.X, p.Y}, p.On);
        segment.AddPoint(point);
    }
    segment.OptimizeSegment(5);
    EXPECT_EQ(segment.Count(), 7);
}

TEST(OutlineOptimizer, EverySegmentIsTimed) {
    QStringList seen;
    const TPerformanceTimerWatch watch([&](const QString& aTimer, bool aStarted) {
        seen << QStringLiteral("%1 %2").arg(aStarted ? "start" : "pause", aTimer);
    });
    // Too short to merge, and timed all the same.
    TOutlineSegment shortRun(bcQuadraticTTF);
    shortRun.OptimizeSegment(2);
    EXPECT_EQ(seen, (QStringList{"start OptimizeSegment", "pause OptimizeSegment"}));
    seen.clear();
    auto arch = SplitArch(8);
    arch->OptimizeContour(2, true);
    // At least the two sides of the apex, each start followed by its pause.
    ASSERT_GE(seen.size(), 4);
    ASSERT_EQ(seen.size() % 2, 0);
    for (qsizetype i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], i % 2 == 0 ? "start OptimizeSegment" : "pause OptimizeSegment");
}

// --- Traced glyphs ----------------------------------------------------------------------------

class TracedSimplification : public ::testing::TestWithParam<double> {};

TEST_P(TracedSimplification, KeepsShapeAndExtremesAndRemovesPoints) {
    const double tolerance = GetParam();
    std::vector<TracedGlyph> glyphs = LoadTracedGlyphs();
    ASSERT_FALSE(glyphs.empty());
    const SampledDistance distance(tolerance + 20);
    qsizetype totalIn = 0;
    qsizetype totalOut = 0;
    qsizetype extremes = 0;
    for (TracedGlyph& glyph : glyphs) {
        SCOPED_TRACE(glyph.Name.toStdString());
        TOutlineContours simplified;
        simplified.Assign(*glyph.Contours);
        for (TContour* contour : simplified)
            contour->OptimizeContour(tolerance, true);
        totalIn += PointCount(*glyph.Contours);
        totalOut += PointCount(simplified);

        double worst = 0;
        for (qsizetype i = 0; i < simplified.Count(); ++i) {
            const TContour& before = *glyph.Contours->Items(i);
            const TContour& after = *simplified[i];
            worst = std::max(worst, distance.Hausdorff(before, after));
            // Extremes are on-curve points: the curves reach no further than the knots.
            const TDoubleRect ink = after.CalculateVisualBoundingBox();
            const TDoubleRect on = after.CalculateBoundingBoxOn();
            EXPECT_NEAR(ink.Left, on.Left, 0.01);
            EXPECT_NEAR(ink.Right, on.Right, 0.01);
            EXPECT_NEAR(ink.Top, on.Top, 0.01);
            EXPECT_NEAR(ink.Bottom, on.Bottom, 0.01);
            // Every clear turning point keeps a knot level with it; along a
            // gentle extreme the exact place of the turn is vague, so the
            // knot may sit some way along it.
            for (bool axisX : {true, false}) {
                for (const TCoordinatePoint& e : ClearExtremes(before, axisX)) {
                    ++extremes;
                    bool kept = false;
                    for (const TTrueTypePoint* point : after)
                        if (point->OnCurve && PointDistance(point->Coordinate, e) < 40 &&
                            std::abs(axisX ? point->Coordinate.X - e.X
                                           : point->Coordinate.Y - e.Y) < 1)
                            kept = true;
                    EXPECT_TRUE(kept) << "extreme at " << e.X << ", " << e.Y;
                }
            }
            // ... and the outer ones where they were.
            const TDoubleRect was = before.CalculateVisualBoundingBox();
            EXPECT_NEAR(ink.Left, was.Left, 1);
            EXPECT_NEAR(ink.Right, was.Right, 1);
            EXPECT_NEAR(ink.Top, was.Top, 1);
            EXPECT_NEAR(ink.Bottom, was.Bottom, 1);
        }
        EXPECT_LE(worst, tolerance + 1);

        // The filled shapes differ only along the outline, by a small fraction of the ink.
        const QPainterPath pathBefore = OutlinePath(*glyph.Contours);
        const QPainterPath pathAfter = OutlinePath(simplified);
        const QRectF box = pathBefore.boundingRect().adjusted(-20, -20, 20, 20);
        const double scale = 0.5;
        const QSize size(int(box.width() * scale) + 1, int(box.height() * scale) + 1);
        const QImage imageBefore = Rasterise(pathBefore, size, box.left(), box.bottom(), scale);
        const QImage imageAfter = Rasterise(pathAfter, size, box.left(), box.bottom(), scale);
        const double changed = double(DifferentPixels(imageBefore, imageAfter));
        const double ink = double(InkPixels(imageBefore));
        EXPECT_LT(changed / ink, 0.01) << "changed pixels " << changed << " of " << ink;
    }
    EXPECT_GT(extremes, 50);
    // Tracing leaves a knot every few units; at least half of them go.
    EXPECT_LT(totalOut * 2, totalIn);
}

INSTANTIATE_TEST_SUITE_P(Tolerances, TracedSimplification, ::testing::Values(2.0, 3.0, 5.0));
