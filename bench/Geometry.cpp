// Crossing searches of the geometry toolbox: every contour test, overlap check
// and boolean operation runs them once per pair of segments.
#include <benchmark/benchmark.h>

#include "outline/Intersecting.h"
#include "outline/IntersectingBeziers.h"

using namespace qm;

namespace {

// Both quadratics run evenly from x = 0 to 500, one rising to y = 250 and the other dipping from
// 300 to 50, so they cross twice, at y = 150 near x = 92 and x = 408.
const TBezierQuadratic kQuadratic{{0, 0}, {250, 500}, {500, 0}};
const TBezierQuadratic kOtherQuadratic{{0, 300}, {250, -200}, {500, 300}};
// Each cubic is symmetric about (250, 0) and passes through it at t = 0.5, so that point is one of
// their crossings.
const TBezierCubic kCubic{{0, -50}, {200, 650}, {300, -650}, {500, 50}};
const TBezierCubic kOtherCubic{{0, 100}, {150, -400}, {350, 400}, {500, -100}};
// The line meets the quadratic twice and the cubic twice: that curve ends at y = 50, where the
// line has reached about 59.
const TLineDouble kLine{TCoordinatePoint{-20, 40}, TCoordinatePoint{520, 60}};

void QuadraticLine(benchmark::State& state) {
    for (auto _ : state) {
        // A new result object per iteration keeps matches from carrying over, so its construction
        // and destruction are timed too.
        TIntersectingLineBezier matches;
        TIntersecting::IntersectingBezierWithDoubleLine(kQuadratic, kLine, nullptr, nullptr,
                                                        matches);
        benchmark::DoNotOptimize(matches.Match.data());
    }
}
BENCHMARK(QuadraticLine);

void CubicLine(benchmark::State& state) {
    for (auto _ : state) {
        TIntersectingLineBezier matches;
        TIntersecting::IntersectingBezierCubicWithDoubleLine(kCubic, kLine, nullptr, nullptr,
                                                             matches);
        benchmark::DoNotOptimize(matches.Match.data());
    }
}
BENCHMARK(CubicLine);

void QuadraticQuadratic(benchmark::State& state) {
    for (auto _ : state) {
        TIntersectingBeziers matches;
        TIntersecting::IntersectingBeziers(kQuadratic, kOtherQuadratic, nullptr, nullptr, matches);
        benchmark::DoNotOptimize(matches.Match.data());
    }
}
BENCHMARK(QuadraticQuadratic);

void CubicCubic(benchmark::State& state) {
    for (auto _ : state) {
        TIntersectingBeziers matches;
        TIntersecting::IntersectingBeziersCubic(kCubic, kOtherCubic, nullptr, nullptr, matches);
        benchmark::DoNotOptimize(matches.Match.data());
    }
}
BENCHMARK(CubicCubic);

void NearestPointOnCubic(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(
            TIntersecting::FindNearestPointOnBezierCubic(kCubic, {250, 10}, 0, 1, {}));
}
BENCHMARK(NearestPointOnCubic);

// The centre lies on the cubic and both curve ends are about 255 away, so the curve must leave the
// circle of radius 100 on either side.
void CircleCubic(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(
            TIntersecting::IntersectingBezierCubicWithCircle(kCubic, {250, 0}, 100));
}
BENCHMARK(CircleCubic);

}  // namespace

BENCHMARK_MAIN();
