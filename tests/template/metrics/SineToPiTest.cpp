#include <gtest/gtest.h>

#include <cmath>

#include "template/metrics/SineToPi.h"

using namespace qm;

namespace {

// How many representable doubles lie between a and b.
double UlpsApart(double a, double b) {
    if (a == b) return 0;
    const double unit = std::nextafter(std::fabs(a), INFINITY) - std::fabs(a);
    return std::fabs(a - b) / unit;
}

}  // namespace

// The library's sine is the reference: ours may differ by an ulp, no more,
// at the ends of the range, on both sides of where the formula changes and
// over the arguments the optical measurement forms (pi * (d - m) / 15 for
// d - m from 0 to 15).
TEST(SineToPi, StaysWithinAnUlpOfTheLibrarySine) {
    const double quarter = M_PI / 4;
    const double cases[] = {0,
                            1e-300,
                            1e-8,
                            0.1,
                            std::nextafter(quarter, 0),
                            quarter,
                            std::nextafter(quarter, 4),
                            std::nextafter(M_PI / 2, 0),
                            M_PI / 2,
                            std::nextafter(M_PI / 2, 4),
                            std::nextafter(3 * quarter, 0),
                            3 * quarter,
                            std::nextafter(3 * quarter, 4),
                            M_PI - 1e-8,
                            std::nextafter(M_PI, 0),
                            M_PI,
                            M_PI * 15 / 15,
                            std::nextafter(M_PI, 4)};
    for (const double x : cases)
        EXPECT_LE(UlpsApart(std::sin(x), SineToPi(x)), 1) << x;
    int differing = 0;
    const int steps = 300000;
    for (int i = 0; i <= steps; ++i) {
        const double x = M_PI * (15.0 * i / steps) / 15;
        const double ulps = UlpsApart(std::sin(x), SineToPi(x));
        ASSERT_LE(ulps, 1) << x;
        differing += ulps > 0;
    }
    // Mostly the very same double: a formula gone wrong is off by far more often.
    EXPECT_LT(differing, steps / 5);
}
