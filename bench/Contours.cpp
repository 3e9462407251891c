// Contour walks on traced-size outlines: the tracer, the clean-up, the
// simplifier and the exporter all read contours segment by segment.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "outline/contours/OutlineContours.h"

using namespace qm;

namespace {

// A wavy ring of aCount points, alternating knots and controls in runs as a
// traced outline has them.
std::unique_ptr<TContour> TracedRing(qsizetype aCount) {
    auto contour = std::make_unique<TContour>(bcQuadraticTTF);
    for (qsizetype i = 0; i < aCount; ++i) {
        // The negative sign makes the walk clockwise with y pointing up: of 200 points, number 0
        // lies at (900, 500) and number 50 straight below the centre.
        const double angle = -2 * std::numbers::pi * double(i) / double(aCount);
        // The radius stays between 370 and 430, so coordinates lie within 70 to 930.
        const double radius = 400 + 30 * std::sin(double(i) * 0.7);
        // The pattern is one knot and two controls; 200 points give 67 knots and 133 controls. Two
        // quadratic controls in a row imply a knot halfway between them.
        contour->AddNewPointDouble(500 + radius * std::cos(angle), 500 + radius * std::sin(angle),
                                   i % 3 == 0);
    }
    return contour;
}

std::unique_ptr<TContour> CubicRing(qsizetype aSegments) {
    auto contour = std::make_unique<TContour>(bcCubicCFF);
    const double step = 2 * std::numbers::pi / double(aSegments);
    // The usual handle length for a circular arc, at radius 400. For 8 segments the step is 45
    // degrees and the handle 4/3 * tan(11.25 degrees) * 400, about 106.1.
    const double handle = 4.0 / 3.0 * std::tan(step / 4) * 400;
    for (qsizetype i = 0; i < aSegments; ++i) {
        const double a = double(i) * step;
        const double b = a + step;
        // Only the start knot is added. The end knot is the next segment's start, and the closed
        // contour joins the last segment to the first, so 8 segments make 24 points.
        contour->AddNewPointDouble(400 * std::cos(a), 400 * std::sin(a), true);
        contour->AddNewPointDouble(400 * std::cos(a) - handle * std::sin(a),
                                   400 * std::sin(a) + handle * std::cos(a), false);
        // The second handle runs back from the end knot against the direction of travel, hence the
        // signs opposite to the first.
        contour->AddNewPointDouble(400 * std::cos(b) + handle * std::sin(b),
                                   400 * std::sin(b) - handle * std::cos(b), false);
    }
    return contour;
}

void IterateSegments(benchmark::State& state) {
    const auto contour = TracedRing(state.range(0));
    for (auto _ : state) {
        double sum = 0;
        contour->IterateSegments([&sum](const TContourSegment& s) { sum += s.LastPoint().X; });
        benchmark::DoNotOptimize(sum);
    }
    // Items are points, so a walk of linear cost shows about the same rate at 200 and 2,000.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(IterateSegments)->Arg(200)->Arg(2000);

void VisualBoundingBox(benchmark::State& state) {
    const auto contour = TracedRing(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(contour->CalculateVisualBoundingBox());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(VisualBoundingBox)->Arg(2000);

void ContourDirection(benchmark::State& state) {
    const auto contour = TracedRing(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(contour->ContourDirection());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(ContourDirection)->Arg(200)->Arg(2000);

void RemoveRedundantPoints(benchmark::State& state) {
    const auto source = TracedRing(state.range(0));
    TContour contour(bcQuadraticTTF);
    for (auto _ : state) {
        // The clean-up edits the contour in place, so each pass needs the full set of points
        // again. The copy is part of the measured time.
        contour.Assign(*source);
        benchmark::DoNotOptimize(contour.RemoveRedundantPoints(true, true, 0, 0));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(RemoveRedundantPoints)->Arg(2000);

void CubicToQuadratic(benchmark::State& state) {
    const auto source = CubicRing(state.range(0));
    TContour contour(bcCubicCFF);
    for (auto _ : state) {
        // Without this copy, later passes would convert a contour that is already quadratic.
        contour.Assign(*source);
        contour.SetBezierCurve(bcQuadraticTTF, 1);
        benchmark::DoNotOptimize(contour.Count());
    }
    // Items here are cubic segments, not points: the ring of 64 has 192 points.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(CubicToQuadratic)->Arg(8)->Arg(64);

}  // namespace

BENCHMARK_MAIN();
