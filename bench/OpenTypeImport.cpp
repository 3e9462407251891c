// Importing a whole TrueType font (directory, tables, character map, names,
// outlines and metrics) beside fontTools reading the same file and decompiling
// every glyph, and FreeType loading every glyph unscaled. Every figure is wall
// time, one run per repetition, as many repetitions as the fontTools script
// makes: its median against ours ("x_fontTools" of the median row is how many
// times faster the import is). The glyph name lists and Unicode data are
// loaded first, as the program loads them at start, so the import names
// glyphs the way it does there. The import leaves simple glyphs' outlines to
// be built on first use; a second figure includes building all of them.
#include <benchmark/benchmark.h>

#include <QFile>
#include <cstdio>
#include <memory>

#include "fontdata/GlobalFontData.h"
#include "fontdata/unicode/UnicodeNames.h"
#include "fontdata/unicode/UnicodeScripts.h"
#include "fontdata/unicode/UnicodeStartupData.h"
#include "fontio/OpenTypeImporter.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "layout/lookups/LookupRegistry.h"
#include "rtl/Streams.h"
#include "support/ExternalTools.h"
#include "support/FreeTypeFace.h"

namespace {

const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Odd, so that the median is one of the runs.
constexpr int kRepetitions = 15;

double gReferenceSeconds = 0;

void MeasureReference() {
    const qm::test::ProcessResult result = qm::test::RunProcess(
        qm::test::PythonPath(), {QStringLiteral(QM_SOURCE_DIR "/tools/bench_import_reference.py"),
                                 QString::fromLatin1(kFont), QString::number(kRepetitions)});
    if (result.ExitCode != 0) {
        std::fprintf(stderr, "fontTools reference failed: %s\n", result.StdErr.constData());
        return;
    }
    const QList<QByteArray> fields = result.StdOut.trimmed().split(' ');
    if (fields.size() == 2 && fields[0] == "import") gReferenceSeconds = fields[1].toDouble();
    std::printf("fontTools: %.3f ms\n", gReferenceSeconds * 1e3);
}

// Imports the font once per iteration; with aTouchOutlines every glyph's
// elements are read too, which builds the outlines the import left waiting.
// aThreads is the importer's thread count (0: one per processor).
void ImportDejaVuSans(benchmark::State& aState, bool aTouchOutlines, int aThreads = 0) {
    QFile file(QString::fromLatin1(kFont));
    if (!file.open(QIODevice::ReadOnly)) {
        aState.SkipWithError("DejaVuSans.ttf not found");
        return;
    }
    const QByteArray bytes = file.readAll();
    qsizetype glyphs = 0;
    qsizetype elements = 0;
    std::unique_ptr<qm::TFontContainer> font;
    for (auto _ : aState) {
        aState.PauseTiming();  // freeing the last font is not part of importing this one
        font = std::make_unique<qm::TFontContainer>();
        qm::TMemoryStream stream(bytes);
        aState.ResumeTiming();
        qm::TOpenTypeImporter importer(font.get());
        importer.SetThreads(aThreads);
        importer.ImportFromStream(stream);
        glyphs = font->Count();
        if (aTouchOutlines) {
            elements = 0;
            for (qm::TGlyphContainer* glyph : *font)
                elements += glyph->MainOutline()->Elements().Count();
        }
    }
    aState.counters["glyphs"] = double(glyphs);
    if (aTouchOutlines) aState.counters["elements"] = double(elements);
    if (gReferenceSeconds > 0)
        aState.counters["x_fontTools"] = benchmark::Counter(
            gReferenceSeconds * double(aState.iterations()), benchmark::Counter::kIsRate);
}

void BM_ImportDejaVuSans(benchmark::State& aState) {
    ImportDejaVuSans(aState, false);
}
BENCHMARK(BM_ImportDejaVuSans)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(kRepetitions);

// The same import with every step on the calling thread: what running the
// independent steps side by side gains.
void BM_ImportDejaVuSansOnOneThread(benchmark::State& aState) {
    ImportDejaVuSans(aState, false, 1);
}
BENCHMARK(BM_ImportDejaVuSansOnOneThread)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(kRepetitions);

// Simple glyphs' outlines are built when first needed; this figure adds
// building every one of them to the import.
void BM_ImportDejaVuSansAndTouchEveryOutline(benchmark::State& aState) {
    ImportDejaVuSans(aState, true);
}
BENCHMARK(BM_ImportDejaVuSansAndTouchEveryOutline)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(kRepetitions);

void BM_FreeTypeLoadNoScale(benchmark::State& aState) {
    qm::test::TFreeTypeFace ft(QString::fromLatin1(kFont));
    FT_Face face = ft.Face;
    if (face == nullptr) {
        aState.SkipWithError("FreeType cannot open DejaVuSans.ttf");
        return;
    }
    double area = 0;
    for (auto _ : aState)
        area += qm::test::LoadEveryGlyphNoScale(face);
    benchmark::DoNotOptimize(area);
    aState.counters["glyphs"] = double(face->num_glyphs);
}
BENCHMARK(BM_FreeTypeLoadNoScale)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(kRepetitions);

}  // namespace

int main(int argc, char** argv) {
    qm::RegisterLayoutLookups();
    qm::TdmGlobalNon fontData;
    qm::FillUnicodeDataFromResources(*qm::UnicodeNames, *qm::UnicodeScripts);
    fontData.InitFontData();
    benchmark::Initialize(&argc, argv);
    MeasureReference();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
