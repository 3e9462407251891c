// Generation of one filled-in page of the basic character set (110 cells, the
// signature spanning three of them) at 300 and 600 dpi, stage by stage:
// detection (luminance, threshold, frame and corners), cutting (cut, clean and
// filter every cell) and tracing. potrace traces the very cells the worker cut,
// in the same run, as the reference for the tracing stage. The same page
// turned by one degree on the scanner has every cell resampled from the
// straightened grid.
//
// Then the whole road from page files to the finished font, one page (basic
// set) and two (basic and extended set) at 300 dpi: loading the files,
// detection, cutting, tracing, finishing (clean-up, completion, names,
// metrics) and the optical side bearings, potrace again on the same cells.
// The Unicode data is loaded as the program loads it at start: without it the
// side-bearing pass skips every extended Latin letter and times another workload.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "PotraceTrace.h"
#include "fontdata/GlobalFontData.h"
#include "glyph/container/FontContainer.h"
#include "support/TemplatePages.h"
#include "template/ProgramServices.h"
#include "template/generation/GenerationRunner.h"
#include "template/metrics/OpticalPairMemo.h"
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

// The page at aDpi, turned by aTurn degrees on the scanner when not 0.
const TPage& PageAt(int aDpi, double aTurn = 0) {
    static std::map<std::pair<int, double>, TPage> pages;
    auto it = pages.find({aDpi, aTurn});
    if (it == pages.end()) {
        TPage page;
        page.Template.reset(TFontTemplates::CreateBasicCharacterSet());
        test::TPageOptions options;
        options.Dpi = aDpi;
        options.Jitter = 0.02;
        options.Scan.RotationDegrees = aTurn;
        page.Page = test::SynthesiseTemplatePage(*page.Template, 1, options);
        it = pages.emplace(std::make_pair(aDpi, aTurn), std::move(page)).first;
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
void RunPage(benchmark::State& state, const TPage& page) {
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
        TGenerationOptions options;
        options.StageTimes = &times;
        options.CellImages = &cut;
        const TGenerationResult run = RunGeneration(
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
void GeneratePage(benchmark::State& state) {
    RunPage(state, PageAt(int(state.range(0))));
}
// A page turned by one degree: every cell is resampled from the straightened grid.
void GenerateTurnedPage(benchmark::State& state) {
    RunPage(state, PageAt(int(state.range(0)), 1.0));
}
BENCHMARK(GeneratePage)
    ->ArgName("dpi")
    ->Arg(300)
    ->Arg(600)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(GenerateTurnedPage)
    ->ArgName("dpi")
    ->Arg(300)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

struct TPageFiles {
    std::unique_ptr<TFontTemplate> Template;
    QStringList Files;
};

// The pages of a one- or two-page template as PNG files, written once.
const TPageFiles& PageFiles(int aPages) {
    static QTemporaryDir dir;
    static std::map<int, TPageFiles> sets;
    auto it = sets.find(aPages);
    if (it == sets.end()) {
        TPageFiles set;
        set.Template.reset(aPages == 1 ? TFontTemplates::CreateBasicCharacterSet()
                                       : TFontTemplates::CreateBasicAndExtendedCharacters());
        for (int page = 1; page <= set.Template->NumPages(); ++page) {
            test::TPageOptions options;
            options.Jitter = 0.02;
            options.Seed = uint32_t(page);
            const test::TTemplatePage image =
                test::SynthesiseTemplatePage(*set.Template, page, options);
            if (image.Image.isNull()) break;
            const QString file =
                dir.filePath(QStringLiteral("set%1-page%2.png").arg(aPages).arg(page));
            image.Image.save(file);
            set.Files << file;
        }
        it = sets.emplace(aPages, std::move(set)).first;
    }
    return it->second;
}

// The iteration time is the run from the first page file to the finished font.
void PagesToFont(benchmark::State& state) {
    const TPageFiles& set = PageFiles(int(state.range(0)));
    if (set.Files.size() != set.Template->NumPages()) {
        state.SkipWithError("the handwriting font is missing (scripts/setup)");
        return;
    }
    TGenerationStageTimes sum;
    double potrace = 0, total = 0;
    size_t cells = 0, glyphs = 0;
    for (auto _ : state) {
        TFontContainer font;
        TGenerationStageTimes times;
        std::vector<QImage> cut;
        TGenerationOptions options;
        options.StageTimes = &times;
        options.CellImages = &cut;
        // Every run measures its pairs as a first generation would.
        TOpticalPairMemo::Instance().Clear();
        const auto start = std::chrono::steady_clock::now();
        const TGenerationResult run = RunGeneration(
            font, *const_cast<TFontTemplate*>(set.Template.get()), nullptr, set.Files, options);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!run.Errors.empty()) {
            state.SkipWithError(qPrintable(run.Errors[0].Message));
            return;
        }
        state.SetIterationTime(seconds);
        total += seconds;
        sum.Load += times.Load;
        sum.Detection += times.Detection;
        sum.Cutting += times.Cutting;
        sum.Tracing += times.Tracing;
        sum.Finishing += times.Finishing;
        sum.SideBearings += times.SideBearings;
        potrace += PotraceCells(cut);
        cells = cut.size();
        glyphs = size_t(font.Count());
    }
    const auto average = [](double aSeconds) {
        return benchmark::Counter(aSeconds * 1e3, benchmark::Counter::kAvgIterations);
    };
    state.counters["load_ms"] = average(sum.Load);
    state.counters["detect_ms"] = average(sum.Detection);
    state.counters["cut_ms"] = average(sum.Cutting);
    state.counters["trace_ms"] = average(sum.Tracing);
    state.counters["finish_ms"] = average(sum.Finishing);
    state.counters["bearings_ms"] = average(sum.SideBearings);
    state.counters["without_bearings_ms"] = average(total - sum.SideBearings);
    state.counters["potrace_ms"] = average(potrace);
    state.counters["bearings/total"] = total > 0 ? sum.SideBearings / total : 0;
    state.counters["cells"] = double(cells);
    state.counters["glyphs"] = double(glyphs);
}
BENCHMARK(PagesToFont)
    ->ArgName("pages")
    ->Arg(1)
    ->Arg(2)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The worker reports through the main thread's record; the Unicode data
    // decides which letters the side-bearing pass spaces.
    TProgramServices services({.FontData = true, .Settings = false, .Languages = false});
    services.GlobalData()->InitFontData();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    services.Finish();
    return 0;
}
