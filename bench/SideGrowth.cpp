// The clearing's side growth: the flow solver against the dense simplex it
// replaced (qm_bench_reference), on problems shaped like the pass's. Sides come
// in pairs, a glyph's right (even) and left (odd), the first pair the tabular
// figures' at cost 10; every ordered pair of glyphs is a need with the chance
// that gives the count asked for, its deficit (units of a 2048 em, 1 to 400)
// what the left glyph's ink reaches right plus what the right glyph's reaches
// left, give or take 50. The simplex runs only where its tableau stays near
// 2 GB and a solve within a minute or so.
// Memory is counted by this program's operator new: peak_MB is the most the
// solve held at once above what was held before it (the problem is built
// before), so it is the solver's own, whatever else the process holds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "reference/SimplexSideGrowth.h"
#include "template/metrics/SideGrowth.h"

namespace {

std::atomic<int64_t> gHeld{0}, gPeak{0};

void* Allocate(size_t aSize) {
    // The size goes in front of the block, kept 16-byte aligned.
    void* block = std::malloc(aSize + 16);
    if (block == nullptr) throw std::bad_alloc();
    *static_cast<size_t*>(block) = aSize;
    const int64_t held = gHeld += int64_t(aSize);
    int64_t peak = gPeak.load();
    while (held > peak && !gPeak.compare_exchange_weak(peak, held)) {
    }
    return static_cast<char*>(block) + 16;
}

void Release(void* aPointer) {
    if (aPointer == nullptr) return;
    void* block = static_cast<char*>(aPointer) - 16;
    gHeld -= int64_t(*static_cast<size_t*>(block));
    std::free(block);
}

}  // namespace

void* operator new(size_t aSize) {
    return Allocate(aSize);
}
void* operator new[](size_t aSize) {
    return Allocate(aSize);
}
void operator delete(void* aPointer) noexcept {
    Release(aPointer);
}
void operator delete[](void* aPointer) noexcept {
    Release(aPointer);
}
void operator delete(void* aPointer, size_t) noexcept {
    Release(aPointer);
}
void operator delete[](void* aPointer, size_t) noexcept {
    Release(aPointer);
}

using namespace qm;

namespace {

struct TProblem {
    std::vector<int32_t> Costs;
    std::vector<TSideNeed> Needs;
};

TProblem PassLikeProblem(size_t aGlyphs, size_t aNeeds) {
    std::mt19937 random(uint32_t(aGlyphs * 1000003 + aNeeds));
    TProblem problem;
    problem.Costs.assign(2 * aGlyphs, 1);
    problem.Costs[0] = problem.Costs[1] = 10;
    std::vector<int32_t> reachRight(aGlyphs), reachLeft(aGlyphs);
    for (size_t g = 0; g < aGlyphs; ++g) {
        reachRight[g] = int32_t(random() % 250);
        reachLeft[g] = int32_t(random() % 250);
    }
    const uint64_t chance = uint64_t(aNeeds) * (uint64_t(1) << 32) / (aGlyphs * aGlyphs);
    for (size_t l = 0; l < aGlyphs; ++l)
        for (size_t r = 0; r < aGlyphs; ++r) {
            if (random() >= chance) continue;
            const int32_t deficit = reachRight[l] + reachLeft[r] - 150 + int32_t(random() % 101);
            problem.Needs.push_back({2 * l, 2 * r + 1, std::clamp(deficit, 1, 400)});
        }
    return problem;
}

template <typename TSolve>
void Run(benchmark::State& aState, TSolve aSolve) {
    const TProblem problem = PassLikeProblem(size_t(aState.range(0)), size_t(aState.range(1)));
    int64_t peak = 0, total = 0;
    for (auto _ : aState) {
        const int64_t before = gHeld.load();
        gPeak = before;
        const std::vector<int32_t> grow = aSolve(problem.Costs, problem.Needs);
        peak = std::max(peak, gPeak.load() - before);
        total = 0;
        for (size_t i = 0; i < grow.size(); ++i)
            total += int64_t(problem.Costs[i]) * grow[i];
        benchmark::DoNotOptimize(total);
    }
    aState.counters["sides"] = double(problem.Costs.size());
    aState.counters["needs"] = double(problem.Needs.size());
    aState.counters["peak_MB"] = double(peak) / (1 << 20);
    // The least total growth: the two solvers' must be the same.
    aState.counters["total"] = double(total);
}

void BM_FlowSideGrowth(benchmark::State& aState) {
    Run(aState, [](const std::vector<int32_t>& aCosts, const std::vector<TSideNeed>& aNeeds) {
        return LeastSideGrowth(aCosts, aNeeds);
    });
}

void BM_SimplexSideGrowth(benchmark::State& aState) {
    Run(aState, [](const std::vector<int32_t>& aCosts, const std::vector<TSideNeed>& aNeeds) {
        return reference::SimplexSideGrowth(aCosts, aNeeds);
    });
}

// {glyphs (half the sides), needs}.
BENCHMARK(BM_FlowSideGrowth)
    ->Args({481, 10000})
    ->Args({481, 50000})
    ->Args({481, 200000})
    ->Args({962, 10000})
    ->Args({962, 50000})
    ->Args({962, 232000})
    ->Args({962, 900000})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimplexSideGrowth)
    ->Args({481, 10000})
    ->Args({962, 10000})
    ->Args({481, 50000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
