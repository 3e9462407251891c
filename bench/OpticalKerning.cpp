// Add Kerning on a font generated from the two filled-in pages of the "Basic
// and Extended Characters" template, with the settings every generated font
// starts with: class building and pair measurement apart. Each iteration
// first forgets every measured pair and runs the optical side-bearing pass on
// the font, as the end of a generation does (timed apart as "bearings_ms"),
// then times Add Kerning as the user meets it after generating. The pass's
// CPU time over all threads is "bearings_cpu_ms", the part of it the calling
// thread spends outside the parallel loops "serial_cpu_ms" ("serial_share"
// of the whole): on a loaded machine these say more than the wall time. "cold_ms" is
// Add Kerning with nothing measured before (a font loaded from a file), and
// "x_bearings" the kerning's time as a multiple of the pass.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTemporaryDir>
#include <chrono>
#include <ctime>
#include <memory>

#include "fontdata/GlobalFontData.h"
#include "glyph/container/FontContainer.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/gpos/PairAdjustment.h"
#include "support/TemplatePages.h"
#include "template/ProgramServices.h"
#include "template/generation/GenerationRunner.h"
#include "template/metrics/OpticalKerning.h"
#include "template/metrics/OpticalMetrics.h"
#include "template/metrics/OpticalPairMemo.h"
#include "template/model/FontTemplate.h"
#include "template/model/FontTemplates.h"
#include "variations/masters/FontMasters.h"

using namespace qm;

namespace {

// Freed before the Unicode data it was made with.
std::unique_ptr<TFontContainer> gFont;

// The generated font, made once; null when the handwriting font is missing.
TFontContainer* GeneratedFont() {
    static bool made = false;
    if (made) return gFont.get();
    made = true;
    std::unique_ptr<TFontTemplate> t(TFontTemplates::CreateBasicAndExtendedCharacters());
    QTemporaryDir dir;
    QStringList files;
    for (int page = 1; page <= t->NumPages(); ++page) {
        test::TPageOptions options;
        options.Jitter = 0.02;
        options.Seed = uint32_t(page);
        const test::TTemplatePage image = test::SynthesiseTemplatePage(*t, page, options);
        if (image.Image.isNull()) return nullptr;
        files << dir.filePath(QStringLiteral("page%1.png").arg(page));
        image.Image.save(files.back());
    }
    auto generated = std::make_unique<TFontContainer>();
    if (!RunGeneration(*generated, *t, nullptr, files).Errors.empty()) return nullptr;
    gFont = std::move(generated);
    return gFont.get();
}

double CpuSeconds(clockid_t aClock) {
    timespec now{};
    clock_gettime(aClock, &now);
    return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

// What one side-bearing pass took: wall time, CPU time of all threads, and
// the CPU time of the calling thread outside the parallel loops (the part no
// other thread can take over).
struct TPassTimes {
    double Wall = 0, Cpu = 0, Serial = 0;
};

TPassTimes SideBearingPass(TFontContainer& aFont) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double threadStart = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    TOpticalMetrics metrics(&aFont, aFont.FontMasters().DefaultMaster());
    metrics.SetUpemPerc(0.25);
    metrics.SetFaultFactor1(25);
    TCharMetricsObjectList list;
    metrics.CalculateSideBearings(list);
    benchmark::DoNotOptimize(list.Count());
    TPassTimes times;
    times.Serial = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - threadStart - metrics.LoopThreadSeconds();
    times.Cpu = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
    times.Wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return times;
}

// The iteration time is the whole Add Kerning run.
void AddKerning(benchmark::State& state) {
    TFontContainer* font = GeneratedFont();
    if (font == nullptr) {
        state.SkipWithError("the handwriting font is missing (scripts/setup)");
        return;
    }
    TOpticalKerningStageTimes sum;
    double total = 0, bearings = 0, bearingsCpu = 0, serialCpu = 0;
    int32_t pairs = 0;
    double cold = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TOpticalPairMemo::Instance().Clear();
        {
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(qm::AddKerning(*font).Status.Succeeded());
            cold += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        TOpticalPairMemo::Instance().Clear();
        const TPassTimes pass = SideBearingPass(*font);
        bearings += pass.Wall;
        bearingsCpu += pass.Cpu;
        serialCpu += pass.Serial;
        state.ResumeTiming();
        TOpticalKerningStageTimes times;
        TKerningOptions options;
        options.StageTimes = &times;
        const auto start = std::chrono::steady_clock::now();
        const TKerningResult run = qm::AddKerning(*font, options);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!run.Status.Succeeded()) {
            state.SkipWithError(qPrintable(run.FinishedText));
            return;
        }
        state.SetIterationTime(seconds);
        total += seconds;
        sum.ClassBuilding += times.ClassBuilding;
        sum.PairMeasurement += times.PairMeasurement;
        auto* lookup = static_cast<TGPOSPairLookup*>(
            font->FeatureSet().Lookups().FindByName(QStringLiteral("latn_kern")));
        pairs = lookup != nullptr ? lookup->SubTable(0)->ItemCount() : 0;
    }
    int32_t classes = 0;
    for (TGlyphClass* glyphClass : font->FeatureSet().GlyphClasses())
        classes += glyphClass->Name().startsWith(QStringLiteral("Kern_"));
    const auto average = [](double aSeconds) {
        return benchmark::Counter(aSeconds * 1e3, benchmark::Counter::kAvgIterations);
    };
    state.counters["classes_ms"] = average(sum.ClassBuilding);
    state.counters["pairs_ms"] = average(sum.PairMeasurement);
    state.counters["bearings_ms"] = average(bearings);
    state.counters["bearings_cpu_ms"] = average(bearingsCpu);
    state.counters["serial_cpu_ms"] = average(serialCpu);
    state.counters["serial_share"] = bearingsCpu > 0 ? serialCpu / bearingsCpu : 0;
    state.counters["cold_ms"] = average(cold);
    state.counters["x_bearings"] = bearings > 0 ? total / bearings : 0;
    state.counters["glyphs"] = double(font->Count());
    state.counters["classes"] = double(classes);
    state.counters["pairs"] = double(pairs);
}
BENCHMARK(AddKerning)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The side-bearing pass alone on the generated font, on one thread (the
// pass's whole work, steadier than the threaded figures on a loaded machine)
// and on one per processor (0).
void SideBearings(benchmark::State& state) {
    TFontContainer* font = GeneratedFont();
    if (font == nullptr) {
        state.SkipWithError("the handwriting font is missing (scripts/setup)");
        return;
    }
    TOpticalMetrics::SetThreadCount(int(state.range(0)));
    double cpu = 0, serial = 0;
    for (auto _ : state) {
        TOpticalPairMemo::Instance().Clear();
        const TPassTimes pass = SideBearingPass(*font);
        state.SetIterationTime(pass.Wall);
        cpu += pass.Cpu;
        serial += pass.Serial;
    }
    TOpticalMetrics::SetThreadCount(0);
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["serial_cpu_ms"] =
        benchmark::Counter(serial * 1e3, benchmark::Counter::kAvgIterations);
}
BENCHMARK(SideBearings)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    {
        // The Unicode data the program loads at start: the kerning takes the
        // Latin letters by their script.
        TProgramServices services({.FontData = true, .Settings = false, .Languages = false});
        services.GlobalData()->InitFontData();
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        gFont.reset();
    }
    return 0;
}
