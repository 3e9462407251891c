// Start-up cost of the Unicode data: filling the character data and the script
// ranges from the carried resources, as the program does once at start.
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

void BM_UnicodeStartupFill(benchmark::State& state) {
    // The resources are registered and decompressed once beforehand, as they are
    // by the first reader.
    qm::UnicodeResourceBytes(QStringLiteral("UnicodeData.txt"));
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
    state.counters["retained_MB"] = retained;
    state.counters["peak_rss_MB"] = PeakResidentMB();
}
BENCHMARK(BM_UnicodeStartupFill)->Unit(benchmark::kMillisecond);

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
