// Generate as the main window runs it against the headless runner, on the
// same two page files of the basic and extended set at 300 dpi, in the same
// run. The window's run is the generation dialog (offscreen) with its progress,
// estimate and strip of cut cells, and the worker's pause of 20 ms after every
// cell that keeps that strip readable; the headless run has no pause. The
// difference is what the window costs: the pauses (cells x 20 ms) plus the
// dialog's painting and the events that reach it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <chrono>
#include <memory>

#include "app/dialogs/GenerateOutlinesForm.h"
#include "core/threading/MainThread.h"
#include "fontdata/GlobalFontData.h"
#include "fontdata/ProgramResources.h"
#include "glyph/container/FontContainer.h"
#include "support/TemplatePages.h"
#include "template/ProgramServices.h"
#include "template/generation/GenerationRunner.h"
#include "template/metrics/OpticalPairMemo.h"
#include "template/model/FontTemplate.h"
#include "template/model/FontTemplates.h"

using namespace qm;

namespace {

// The program's accent marks, loaded once at start as the program does.
TorvResourceGroupInline* gAccents = nullptr;

struct TPageFiles {
    std::unique_ptr<TFontTemplate> Template;
    QTemporaryDir Dir;
    QStringList Files;
    int Cells = 0;
};

TPageFiles& Pages() {
    static TPageFiles* pages = [] {
        auto* result = new TPageFiles;
        result->Template.reset(TFontTemplates::CreateBasicAndExtendedCharacters());
        for (int page = 1; page <= result->Template->NumPages(); ++page) {
            test::TPageOptions options;
            options.Jitter = 0.02;
            options.Seed = uint32_t(page);
            const test::TTemplatePage image =
                test::SynthesiseTemplatePage(*result->Template, page, options);
            if (image.Image.isNull()) break;
            result->Cells += int(image.Cells.size());
            const QString file = result->Dir.filePath(QStringLiteral("page%1.png").arg(page));
            image.Image.save(file);
            result->Files << file;
        }
        return result;
    }();
    return *pages;
}

bool PagesReady(benchmark::State& state) {
    if (Pages().Files.size() == Pages().Template->NumPages()) return true;
    state.SkipWithError("the handwriting font is missing (scripts/setup)");
    return false;
}

double SecondsSince(std::chrono::steady_clock::time_point aStart) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - aStart).count();
}

void GenerateHeadless(benchmark::State& state) {
    if (!PagesReady(state)) return;
    for (auto _ : state) {
        TFontContainer font;
        TGenerationOptions options;
        options.Resources = gAccents;
        // Every run measures its pairs as a first generation would.
        TOpticalPairMemo::Instance().Clear();
        const auto start = std::chrono::steady_clock::now();
        const TGenerationResult run =
            RunGeneration(font, *Pages().Template, nullptr, Pages().Files, options);
        state.SetIterationTime(SecondsSince(start));
        if (!run.Errors.empty()) {
            state.SkipWithError(qPrintable(run.Errors[0].Message));
            return;
        }
    }
    state.counters["cells"] = Pages().Cells;
}
BENCHMARK(GenerateHeadless)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void GenerateWindow(benchmark::State& state) {
    if (!PagesReady(state)) return;
    for (auto _ : state) {
        auto font = std::make_unique<TFontContainer>();
        TGenerateOutlinesInput input;
        input.FontContainer = font.get();
        input.FontTemplate = Pages().Template.get();
        input.SourceImageNames = Pages().Files;
        input.Options.Resources = gAccents;
        TOpticalPairMemo::Instance().Clear();
        const auto start = std::chrono::steady_clock::now();
        InitGeneratedFont(*font, *Pages().Template, input.Options);
        TGenerateOutlinesForm form;
        form.Initialize(std::move(input));
        const int result = form.RunModal();
        state.SetIterationTime(SecondsSince(start));
        if (result != mrOk) {
            state.SkipWithError("the generation dialog did not end with OK");
            return;
        }
    }
    state.counters["cells"] = Pages().Cells;
}
BENCHMARK(GenerateWindow)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // As the program starts: the Unicode data decides which letters are spaced.
    TProgramServices services({.FontData = true, .Settings = false, .Languages = false});
    gAccents = &services.dm()->orvResourceGroupInline1();
    // The worker's synchronised calls reach the dialog's loop.
    ConnectSynchronizeToEventLoop();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    services.Finish();
    return 0;
}
