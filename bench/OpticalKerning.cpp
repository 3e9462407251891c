// Add Kerning on a font generated from the two filled-in pages of the "Basic
// and Extended Characters" template, with the settings every generated font
// starts with: class building and pair measurement apart. Each iteration
// first forgets every measured pair and runs the optical side-bearing pass on
// the font, as the end of a generation does (timed apart as "bearings_ms"),
// then times Add Kerning as the user meets it after generating. "cold_ms" is
// Add Kerning with nothing measured before (a font loaded from a file), and
// "x_bearings" the kerning's time as a multiple of the pass.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTemporaryDir>
#include <chrono>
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

double SideBearingSeconds(TFontContainer& aFont) {
    const auto start = std::chrono::steady_clock::now();
    TOpticalMetrics metrics(&aFont, aFont.FontMasters().DefaultMaster());
    metrics.SetUpemPerc(0.25);
    metrics.SetFaultFactor1(25);
    TCharMetricsObjectList list;
    metrics.CalculateSideBearings(list);
    benchmark::DoNotOptimize(list.Count());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The iteration time is the whole Add Kerning run.
void AddKerning(benchmark::State& state) {
    TFontContainer* font = GeneratedFont();
    if (font == nullptr) {
        state.SkipWithError("the handwriting font is missing (scripts/setup)");
        return;
    }
    TOpticalKerningStageTimes sum;
    double total = 0, bearings = 0;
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
        bearings += SideBearingSeconds(*font);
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
    state.counters["cold_ms"] = average(cold);
    state.counters["x_bearings"] = bearings > 0 ? total / bearings : 0;
    state.counters["glyphs"] = double(font->Count());
    state.counters["classes"] = double(classes);
    state.counters["pairs"] = double(pairs);
}
BENCHMARK(AddKerning)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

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
