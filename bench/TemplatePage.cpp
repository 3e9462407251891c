// Generation of one filled-in page of the basic character set (110 cells, the
// signature spanning three of them) at 300 and 600 dpi, stage by stage:
// detection (luminance, threshold, frame and corners), cutting (cut, clean and
// filter every cell) and tracing. potrace traces the very cells the worker cut,
// in the same run, as the reference for the tracing stage.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "PotraceTrace.h"
#include "core/CoreServices.h"
#include "core/UnitInitializer.h"
#include "glyph/container/FontContainer.h"
#include "support/GenerationRunner.h"
#include "support/TemplatePages.h"
#include "template/model/FontTemplate.h"
#include "template/model/FontTemplates.h"

using namespace qm;

namespace {

// The worker's cells are pure black and white.
constexpr int kThreshold = 128;

struct TPage {
    std::unique_ptr<TFontTemplate> Template;
    test::TTemplatePage Page;
};

const TPage& PageAt(int aDpi) {
    static std::map<int, TPage> pages;
    auto it = pages.find(aDpi);
    if (it == pages.end()) {
        TPage page;
        page.Template.reset(TFontTemplates::CreateBasicCharacterSet());
        test::TPageOptions options;
        options.Dpi = aDpi;
        options.Jitter = 0.02;
        page.Page = test::SynthesiseTemplatePage(*page.Template, 1, options);
        it = pages.emplace(aDpi, std::move(page)).first;
    }
    return it->second;
}

double PotraceCells(const std::vector<QImage>& aCells) {
    const auto start = std::chrono::steady_clock::now();
    for (const QImage& cell : aCells) {
        bench::TPotraceBitmap bitmap(cell, kThreshold);
        bench::TPotraceState trace;
        trace.State = potrace_trace(trace.Params, &bitmap.Bitmap);
        benchmark::DoNotOptimize(trace.State);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The iteration time is the worker's three stages; the time of the events'
// hand-over to this thread and of potrace stays outside it.
void GeneratePage(benchmark::State& state) {
    const TPage& page = PageAt(int(state.range(0)));
    if (page.Page.Image.isNull()) {
        state.SkipWithError("the handwriting font is missing (scripts/setup)");
        return;
    }
    TGenerationStageTimes sum;
    double potrace = 0;
    size_t cells = 0;
    for (auto _ : state) {
        TFontContainer font;
        TGenerationStageTimes times;
        std::vector<QImage> cut;
        test::TGenerationOptions options;
        options.StageTimes = &times;
        options.CellImages = &cut;
        const test::TGenerationResult run = test::RunGeneration(
            font, *const_cast<TFontTemplate*>(page.Template.get()), &page.Page.Image, {}, options);
        if (!run.Errors.empty()) {
            state.SkipWithError(qPrintable(run.Errors[0].Message));
            return;
        }
        state.SetIterationTime(times.Detection + times.Cutting + times.Tracing);
        sum.Detection += times.Detection;
        sum.Cutting += times.Cutting;
        sum.Tracing += times.Tracing;
        potrace += PotraceCells(cut);
        cells = cut.size();
    }
    const auto average = [](double aSeconds) {
        return benchmark::Counter(aSeconds * 1e3, benchmark::Counter::kAvgIterations);
    };
    state.counters["detect_ms"] = average(sum.Detection);
    state.counters["cut_ms"] = average(sum.Cutting);
    state.counters["trace_ms"] = average(sum.Tracing);
    state.counters["potrace_ms"] = average(potrace);
    state.counters["trace/potrace"] = potrace > 0 ? sum.Tracing / potrace : 0;
    state.counters["cells"] = double(cells);
}
BENCHMARK(GeneratePage)
    ->ArgName("dpi")
    ->Arg(300)
    ->Arg(600)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The worker reports through the main thread's record.
    RegisterCoreServices();
    TUnitInitializer::Initialize();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    TUnitInitializer::Finalize();
    return 0;
}
