// Start-up cost of the Unicode data: filling the character data and the script
// ranges from the carried resources, as the program does once at start; the
// first fill in the process (cold) and the fill repeated (warm) apart.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QFile>
#include <memory>

#include "fontdata/unicode/UnicodeNames.h"
#include "fontdata/unicode/UnicodeResources.h"
#include "fontdata/unicode/UnicodeScripts.h"
#include "fontdata/unicode/UnicodeStartupData.h"

namespace {

double HeapInUseMB() {
    return double(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

// The largest resident size of the process so far (VmHWM), in MB.
double PeakResidentMB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// Fills fresh, empty lists each iteration and frees them untimed; the heap the
// last fill kept, in MB.
double FillFreshLists(benchmark::State& state) {
    double retained = 0;
    for (auto _ : state) {
        const double before = HeapInUseMB();
        auto names = std::make_unique<qm::TUnicodeNames>();
        auto scripts = std::make_unique<qm::TUnicodeScripts>();
        qm::FillUnicodeDataFromResources(*names, *scripts);
        retained = HeapInUseMB() - before;
        benchmark::DoNotOptimize(names->Count() + scripts->Count());
        state.PauseTiming();
        names.reset();
        scripts.reset();
        state.ResumeTiming();
    }
    return retained;
}

// The start-up as the program meets it: the first fill in the process, which
// also registers and reads the carried resources for the first time. It happens
// once only, so this is a single timed run, registered first so that nothing
// has warmed the data yet.
void BM_UnicodeStartupFillFirstInProcess(benchmark::State& state) {
    state.counters["retained_MB"] = FillFreshLists(state);
    state.SetLabel("cold");
}
BENCHMARK(BM_UnicodeStartupFillFirstInProcess)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The same fill repeated after the first: fresh lists each iteration, but the
// resources registered and caches and heap warm.
void BM_UnicodeStartupFillWarm(benchmark::State& state) {
    qm::UnicodeResourceBytes(QStringLiteral("UnicodeData.txt"));
    state.counters["retained_MB"] = FillFreshLists(state);
    state.counters["peak_rss_MB"] = PeakResidentMB();
    state.SetLabel("warm");
}
BENCHMARK(BM_UnicodeStartupFillWarm)->Unit(benchmark::kMillisecond);

void BM_UnicodeCodePointLookup(benchmark::State& state) {
    qm::TUnicodeNames names;
    qm::TUnicodeScripts scripts;
    qm::FillUnicodeDataFromResources(names, scripts);
    int32_t c = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(names.GetUnicodeCodePointInfo(c));
        benchmark::DoNotOptimize(scripts.GetScript(c));
        c = (c + 7919) % 0x110000;
    }
}
BENCHMARK(BM_UnicodeCodePointLookup);

}  // namespace

BENCHMARK_MAIN();
