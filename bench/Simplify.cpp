// Simplification of traced glyphs, as the generation worker runs it on every
// glyph: the traced-glyph fixtures of the outline tests (DejaVu Sans glyphs
// filled at 400 pixels and traced), every contour through OptimizeContour.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "outline/contours/OutlineContours.h"
#include "support/OutlineFixtures.h"

namespace {

// state.range(0): the tolerance in font units.
void BM_SimplifyTracedGlyphs(benchmark::State& state) {
    const std::vector<qm::test::TracedGlyph> glyphs = qm::test::LoadTracedGlyphs();
    if (glyphs.empty()) {
        state.SkipWithError("traced_glyphs.txt not found");
        return;
    }
    const double tolerance = double(state.range(0));
    qsizetype pointsIn = 0;
    qsizetype pointsOut = 0;
    double seconds = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::unique_ptr<qm::TOutlineContours>> work;
        for (const auto& glyph : glyphs) {
            work.push_back(std::make_unique<qm::TOutlineContours>());
            work.back()->Assign(*glyph.Contours);
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        for (const auto& glyph : work)
            for (qm::TContour* contour : *glyph)
                contour->OptimizeContour(tolerance, true);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
        pointsIn = 0;
        pointsOut = 0;
        for (size_t g = 0; g < glyphs.size(); ++g) {
            pointsIn += qm::test::PointCount(*glyphs[g].Contours);
            pointsOut += qm::test::PointCount(*work[g]);
        }
        benchmark::DoNotOptimize(pointsOut);
    }
    state.counters["glyphs"] = double(glyphs.size());
    state.counters["ms_per_glyph"] = 1000 * seconds / double(runs) / double(glyphs.size());
    state.counters["points_in"] = double(pointsIn);
    state.counters["points_out"] = double(pointsOut);
}
BENCHMARK(BM_SimplifyTracedGlyphs)->Arg(2)->Arg(3)->Arg(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
