// Reading every glyph of EB Garamond's CFF table (the table parsed, every
// charstring interpreted into the glyph model's cubic contours) beside
// fontTools opening the font and drawing every glyph, and FreeType loading
// every glyph unscaled. Then writing a 2,000-glyph font as .otf beside
// fontTools compiling the CFF table of the written font. CPU time; the
// fontTools runs are measured once per run through
// tools/bench_cff_reference.py ("x_fontTools": how many times faster).
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include "fontdata/GlobalFontData.h"
#include "fontdata/unicode/UnicodeNames.h"
#include "fontdata/unicode/UnicodeScripts.h"
#include "fontdata/unicode/UnicodeStartupData.h"
#include "fontio/cff/CFFFont.h"
#include "fontio/export/ExportOptions.h"
#include "fontio/export/OpenTypeExporter.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/OutlineMetrics.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "layout/lookups/LookupRegistry.h"
#include "outline/contours/OutlineContours.h"
#include "rtl/Streams.h"
#include "support/ExternalTools.h"
#include "support/FreeTypeFace.h"
#include "support/GlyfTables.h"
#include "support/OutlineFixtures.h"

using namespace qm;

namespace {

// Two reference times come from a child process before the benchmarks run, and each waits in a
// global until its benchmark turns it into a speed ratio. Reading starts from table bytes already
// in memory, and the FreeType face is opened once, so neither timed loop opens the font file.
// Writing exports one shared fixture font, and a file written by the same routine is what the
// compile reference receives. A reference of zero only drops the ratio; the benchmark still runs.
const char* const kFont = "/usr/share/fonts/opentype/ebgaramond/EBGaramond12-Regular.otf";
constexpr int kGlyphs = 2000;

// Both are in seconds and are set by main before any benchmark reads them.
double gReadReference = 0;
double gCompileReference = 0;

// The script must print two fields separated by one space, the second being seconds. An output of
// "2000 0.25" returns 0.25 and prints 250.000 ms. A failed run or another number of fields returns
// 0, which the benchmarks take as no reference.
double Reference(const char* aMode, const QString& aFile) {
    const test::ProcessResult result = test::RunProcess(
        test::PythonPath(), {QStringLiteral(QM_SOURCE_DIR "/tools/bench_cff_reference.py"),
                             QString::fromLatin1(aMode), aFile});
    const QList<QByteArray> fields = result.StdOut.trimmed().split(' ');
    if (result.ExitCode != 0 || fields.size() != 2) {
        std::fprintf(stderr, "fontTools reference failed: %s\n", result.StdErr.constData());
        return 0;
    }
    std::printf("fontTools %s: %.3f ms\n", aMode, fields[1].toDouble() * 1e3);
    return fields[1].toDouble();
}

QByteArray FontBytes() {
    QFile file(QString::fromLatin1(kFont));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void BM_ReadEBGaramondCFF(benchmark::State& aState) {
    const QByteArray table = test::SfntTable(FontBytes(), "CFF ");
    if (table.isEmpty()) {
        aState.SkipWithError("EB Garamond not found");
        return;
    }
    qsizetype glyphs = 0;
    for (auto _ : aState) {
        // Built anew on each pass, so parsing the table is timed together with the charstrings.
        TCFFFont font;
        font.LoadFromBytes(table);
        const TCFFFontEntry& entry = *font.GetItem(0);
        glyphs = entry.GetGlyphCount();
        for (qsizetype i = 0; i < glyphs; ++i) {
            // A new outline for each glyph keeps elements from piling up over the font; making and
            // freeing it is part of the measured time.
            TOutlineBase outline(nullptr);
            entry.GetGlyphOutline(i, nullptr, outline.Elements());
            benchmark::DoNotOptimize(outline.Elements().Count());
        }
    }
    aState.counters["glyphs"] = double(glyphs);
    // kIsRate divides by the measured time, so reference times iterations over total time is the
    // reference over the time of one pass. With a reference of 0.5 s and 10 passes taking 0.1 s
    // together, the counter shows 0.5 * 10 / 0.1 = 50.
    if (gReadReference > 0)
        aState.counters["x_fontTools"] = benchmark::Counter(
            gReadReference * double(aState.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadEBGaramondCFF)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_FreeTypeLoadEBGaramondNoScale(benchmark::State& aState) {
    test::TFreeTypeFace ft(QString::fromLatin1(kFont));
    if (ft.Face == nullptr) {
        aState.SkipWithError("FreeType cannot open EB Garamond");
        return;
    }
    double area = 0;
    for (auto _ : aState)
        area += test::LoadEveryGlyphNoScale(ft.Face);
    // Consuming the sum keeps the compiler from discarding the work whose only result it is.
    benchmark::DoNotOptimize(area);
    aState.counters["glyphs"] = double(ft.Face->num_glyphs);
}
BENCHMARK(BM_FreeTypeLoadEBGaramondNoScale)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

TFontContainer& Font() {
    // Built on the first call and kept until exit. When main writes the reference file, that call
    // happens there, outside the timed export.
    static std::unique_ptr<TFontContainer> font = test::TracedFixtureFont(kGlyphs);
    return *font;
}

QByteArray WriteOTF() {
    TCustomTTFExportOptions options;
    options.IncludeHinting = tsvNever;
    options.IncludeGlyphNames = gnsRelease;
    options.AutoCalcs = {eacMetrics, eacCharRanges};
    // The compile reference works on the CFF table of the written file, so the export has to
    // produce that flavour.
    options.ExportAsCFF = true;
    TOpenTypeExporter exporter(&Font(), &options);
    TMemoryStream stream;
    exporter.ExportToStream(stream);
    return stream.Bytes();
}

void BM_ExportOTF2000(benchmark::State& aState) {
    int64_t size = 0;
    for (auto _ : aState) {
        size = WriteOTF().size();
        benchmark::DoNotOptimize(size);
    }
    aState.counters["bytes"] = double(size);
    if (gCompileReference > 0)
        aState.counters["x_fontTools"] = benchmark::Counter(
            gCompileReference * double(aState.iterations()), benchmark::Counter::kIsRate);
}
// Process CPU time covers all threads, so work done off the main thread is counted too.
BENCHMARK(BM_ExportOTF2000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
    // The lookups and Unicode data have to be in place before WriteOTF, which main calls itself
    // before any benchmark starts.
    RegisterLayoutLookups();
    TdmGlobalNon fontData;
    FillUnicodeDataFromResources(*UnicodeNames, *UnicodeScripts);
    fontData.InitFontData();
    benchmark::Initialize(&argc, argv);
    gReadReference = Reference("read", QString::fromLatin1(kFont));
    // The directory is deleted with its contents when this object goes, so it has to outlive the
    // reference run.
    QTemporaryDir dir;
    const QString written = dir.filePath(QStringLiteral("export.otf"));
    QFile file(written);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(WriteOTF());
        // Closing flushes the buffered bytes; the child process could otherwise read a truncated
        // font.
        file.close();
        gCompileReference = Reference("compile", written);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
