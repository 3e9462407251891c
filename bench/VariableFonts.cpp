// Variable fonts beside fontTools. Every figure is wall time, one run per
// repetition, as many repetitions as the fontTools script makes: its median
// against ours ("x_fontTools" of the median row is how many times faster we are):
// - importing Inter.var (all tables, gvar read, masters instantiated) and then
//   generating every glyph at every named instance (the glyphs of an instance
//   side by side, as GlyphInstancesAt gives them), against fontTools reading
//   the font, decompiling gvar and computing every glyph at the same instances;
// - writing Inter's gvar from the glyphs' prepared models, against fontTools
//   compiling its decompiled gvar table. A second run also builds the models.
#include <benchmark/benchmark.h>

#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "fontdata/GlobalFontData.h"
#include "fontdata/unicode/UnicodeNames.h"
#include "fontdata/unicode/UnicodeScripts.h"
#include "fontdata/unicode/UnicodeStartupData.h"
#include "fontio/OpenTypeImporter.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/layers/OutlineMetrics.h"
#include "glyph/outline/CompositeMember.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "layout/lookups/LookupRegistry.h"
#include "outline/contours/OutlineContours.h"
#include "rtl/Streams.h"
#include "support/ExternalTools.h"
#include "variations/designspace/VarInstances.h"
#include "variations/designspace/VariationAxes.h"
#include "variations/masters/BaseLayer.h"
#include "variations/model/GlyphOutlineModel.h"
#include "variations/model/VariationModel.h"
#include "variations/tables/VarExporter.h"

namespace {

const char* const kFont = "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf";

// Odd, so that the median is one of the runs; enough of them that a few runs
// slowed by other work on the machine move neither median.
constexpr int kRepetitions = 15;

double gInstancesSeconds = 0;
double gGvarSeconds = 0;

void MeasureReference() {
    const qm::test::ProcessResult result =
        qm::test::RunProcess(qm::test::PythonPath(),
                             {QStringLiteral(QM_SOURCE_DIR "/tools/bench_variations_reference.py"),
                              QString::fromLatin1(kFont), QString::number(kRepetitions)},
                             {}, 600000);
    if (result.ExitCode != 0) {
        std::fprintf(stderr, "fontTools reference failed: %s\n", result.StdErr.constData());
        return;
    }
    for (const QByteArray& line : result.StdOut.split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(' ');
        if (fields.size() != 2) continue;
        if (fields[0] == "instances") gInstancesSeconds = fields[1].toDouble();
        if (fields[0] == "gvar") gGvarSeconds = fields[1].toDouble();
    }
    std::printf("fontTools: instances %.3f ms, gvar %.3f ms\n", gInstancesSeconds * 1e3,
                gGvarSeconds * 1e3);
}

std::unique_ptr<qm::TFontContainer> Import(const QByteArray& aBytes) {
    auto font = std::make_unique<qm::TFontContainer>();
    qm::TMemoryStream stream(aBytes);
    qm::TOpenTypeImporter importer(font.get());
    importer.ImportFromStream(stream);
    return font;
}

QByteArray FontBytes() {
    QFile file(QString::fromLatin1(kFont));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// With QM_BENCH_DUMP set, the last run's results go to files beside that path
// (every instance's points, components and metrics; the gvar bytes), so that
// a change meant only for speed can be shown to give the same results.
QString DumpPath(const char* aSuffix) {
    const char* path = std::getenv("QM_BENCH_DUMP");
    return path != nullptr ? QString::fromLocal8Bit(path) + QLatin1String(aSuffix) : QString();
}

void DumpLayer(QByteArray& aOut, const qm::TGlyphLayerNew& aLayer) {
    char line[160];
    const qm::TOutlineElements& elements = aLayer.Outline()->Elements();
    for (const qm::TContour* contour : elements.OutlineContours()) {
        aOut += "c\n";
        for (qsizetype i = 0; i < contour->Count(); ++i) {
            const qm::TTrueTypePoint& point = *contour->Items(i);
            std::snprintf(line, sizeof line, "%.17g %.17g\n", point.Coordinate.X,
                          point.Coordinate.Y);
            aOut += line;
        }
    }
    const qm::TOutlineComponents& components = elements.OutlineComponents();
    for (qsizetype j = 0; j < components.Count(); ++j) {
        const qm::TCompositeMember& m = *components.Items(j);
        std::snprintf(line, sizeof line, "m %.17g %.17g %.17g %.17g %.17g %.17g\n", m.offsetX,
                      m.offsetY, m.xScale, m.yScale, m.scale01, m.scale10);
        aOut += line;
    }
    const qm::TOutlineMetrics& metrics = *aLayer.Metrics();
    std::snprintf(line, sizeof line, "w %.17g %d %.17g %d\n", metrics.HorizontalOffset(),
                  metrics.IntValueAW(), metrics.VerticalOffset(), metrics.IntValueAH());
    aOut += line;
}

void WriteDump(const QString& aPath, const QByteArray& aBytes) {
    QFile file(aPath);
    if (file.open(QIODevice::WriteOnly)) file.write(aBytes);
}

void Rate(benchmark::State& aState, double aReferenceSeconds) {
    if (aReferenceSeconds > 0)
        aState.counters["x_fontTools"] = benchmark::Counter(
            aReferenceSeconds * double(aState.iterations()), benchmark::Counter::kIsRate);
}

// Every glyph at every named instance, each dumped to aDump when given;
// returns how many were generated.
int64_t GenerateInstances(qm::TFontContainer& aFont, QByteArray* aDump) {
    int64_t generated = 0;
    qm::TVariationAxes& axes = aFont.VariationAxes();
    for (const qm::TVarInstance* instance : aFont.VarInstances()) {
        if (!instance->Include()) continue;
        qm::TVarTuple tuple;
        axes.SetTuple(tuple, instance->Coordinates());
        aFont.LayerInstance().SetInstance(tuple);
        const qm::TBaseLayer* location = aFont.LayerInstance().Layer();
        for (const std::unique_ptr<qm::TLayerInstance>& layer :
             qm::GlyphInstancesAt(aFont, location)) {
            benchmark::DoNotOptimize(layer.get());
            if (aDump != nullptr) DumpLayer(*aDump, *layer->Layer());
            ++generated;
        }
    }
    return generated;
}

void BM_ImportInterAndInstances(benchmark::State& aState) {
    const QByteArray bytes = FontBytes();
    if (bytes.isEmpty()) {
        aState.SkipWithError("Inter.var.ttf not found");
        return;
    }
    std::unique_ptr<qm::TFontContainer> font;
    int64_t generated = 0;
    const QString dumpPath = DumpPath(".instances");
    QByteArray dump;
    for (auto _ : aState) {
        dump.clear();
        aState.PauseTiming();  // freeing the last font is not part of this run
        font.reset();
        aState.ResumeTiming();
        font = Import(bytes);
        generated += GenerateInstances(*font, dumpPath.isEmpty() ? nullptr : &dump);
    }
    if (!dumpPath.isEmpty()) WriteDump(dumpPath, dump);
    aState.counters["glyphs"] = double(generated) / double(aState.iterations());
    Rate(aState, gInstancesSeconds);
}
BENCHMARK(BM_ImportInterAndInstances)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(kRepetitions);

// Our side alone, for profiling: every glyph at every named instance of a font
// imported beforehand (each repetition imports it again, so the glyphs'
// models are built in every run, as in the import benchmark).
void BM_InterInstancesOnly(benchmark::State& aState) {
    const QByteArray bytes = FontBytes();
    if (bytes.isEmpty()) {
        aState.SkipWithError("Inter.var.ttf not found");
        return;
    }
    std::unique_ptr<qm::TFontContainer> font = Import(bytes);
    for (auto _ : aState) {
        benchmark::DoNotOptimize(GenerateInstances(*font, nullptr));
    }
}
BENCHMARK(BM_InterInstancesOnly)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(15);

void BM_WriteInterGvar(benchmark::State& aState) {
    const QByteArray bytes = FontBytes();
    if (bytes.isEmpty()) {
        aState.SkipWithError("Inter.var.ttf not found");
        return;
    }
    std::unique_ptr<qm::TFontContainer> font = Import(bytes);
    for (qm::TGlyphContainer* glyph : *font)
        glyph->Layers().NeedInterpolator();
    int64_t size = 0;
    for (auto _ : aState) {
        qm::TMemoryStream stream;
        qm::TVarExporter(font.get()).SaveToStreamGvar(stream);
        size = stream.Size();
        const QString dumpPath = DumpPath(".gvar");
        if (!dumpPath.isEmpty())
            WriteDump(dumpPath, QByteArray(static_cast<const char*>(stream.Memory()),
                                           qsizetype(stream.Size())));
    }
    aState.counters["bytes"] = double(size);
    Rate(aState, gGvarSeconds);
}
BENCHMARK(BM_WriteInterGvar)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(kRepetitions);

void BM_WriteInterGvarWithModels(benchmark::State& aState) {
    const QByteArray bytes = FontBytes();
    if (bytes.isEmpty()) {
        aState.SkipWithError("Inter.var.ttf not found");
        return;
    }
    std::unique_ptr<qm::TFontContainer> font = Import(bytes);
    for (auto _ : aState) {
        for (qm::TGlyphContainer* glyph : *font)
            glyph->Layers().SetInterpolator(nullptr);
        qm::TMemoryStream stream;
        qm::TVarExporter(font.get()).SaveToStreamGvar(stream);
        benchmark::DoNotOptimize(stream.Size());
    }
    Rate(aState, gGvarSeconds);
}
BENCHMARK(BM_WriteInterGvarWithModels)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(kRepetitions);

}  // namespace

int main(int argc, char** argv) {
    // Inter carries GSUB and GPOS: the import needs the lookup classes.
    qm::RegisterLayoutLookups();
    qm::TdmGlobalNon fontData;
    qm::FillUnicodeDataFromResources(*qm::UnicodeNames, *qm::UnicodeScripts);
    fontData.InitFontData();
    benchmark::Initialize(&argc, argv);
    // Profiling our side alone: no ratios are printed then.
    if (std::getenv("QM_BENCH_NO_REFERENCE") == nullptr) MeasureReference();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
