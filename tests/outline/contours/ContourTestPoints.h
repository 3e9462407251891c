/*
 * Turns short literal lists into contours and compares contours with such lists. Points are
 * appended through the contour's own interface and read back by iteration or index, so the helpers
 * hold no state.
 */
#pragma once

// Contours written out point by point, and checks of their points, for the
// contour tests.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

#include "outline/contours/OutlineContours.h"

namespace qm::test {

// One point as (x, y, on-curve).
struct P {
    double X;
    double Y;
    bool On;
};

// Appends to what the contour already holds and sets the closed state last. A contour is closed
// unless the caller says otherwise.
inline void Fill(TContour& aContour, std::initializer_list<P> aPoints, bool aClosed = true) {
    for (const P& p : aPoints)
        aContour.AddNewPointDouble(p.X, p.Y, p.On);
    aContour.SetClosed(aClosed);
}

inline std::unique_ptr<TContour> MakeContour(TBezierCurve aKind, std::initializer_list<P> aPoints,
                                             bool aClosed = true) {
    auto contour = std::make_unique<TContour>(aKind);
    Fill(*contour, aPoints, aClosed);
    return contour;
}

inline std::vector<P> PointsOf(const TContour& aContour) {
    std::vector<P> points;
    for (const TTrueTypePoint* point : aContour)
        points.push_back({point->Coordinate.X, point->Coordinate.Y, point->OnCurve});
    return points;
}

// A wrong count ends this function before any index runs past the contour. The assertion leaves
// the helper alone, so the calling test carries on. On-curve states must match exactly.
inline void ExpectPoints(const TContour& aContour, std::initializer_list<P> aExpected,
                         double aTolerance = 1e-9) {
    ASSERT_EQ(aContour.Count(), qsizetype(aExpected.size()));
    qsizetype k = 0;
    for (const P& e : aExpected) {
        EXPECT_NEAR(aContour[k]->Coordinate.X, e.X, aTolerance) << "point " << k;
        EXPECT_NEAR(aContour[k]->Coordinate.Y, e.Y, aTolerance) << "point " << k;
        EXPECT_EQ(aContour[k]->OnCurve, e.On) << "point " << k;
        ++k;
    }
}

inline void ExpectPoint(const TCoordinatePoint& aActual, double aX, double aY,
                        double aTolerance = 1e-9) {
    EXPECT_NEAR(aActual.X, aX, aTolerance);
    EXPECT_NEAR(aActual.Y, aY, aTolerance);
}

}  // namespace qm::test
