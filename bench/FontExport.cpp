// Writing a 2,000-glyph TrueType font into a memory stream: the private copy,
// its preparation, every table and the checksums. The same font is decompiled
// and saved by fontTools in the same run (tools/bench_export_reference.py), and
// the benchmark reports how many times faster the engine is ("x_fontTools").
// Beside it, the glyph layers of the private copy taken over directly and
// through their stream form, the way copies were made before.

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include "core/Singleton.h"
#include "core/settings/AppSettings.h"
#include "fontio/export/ExportOptions.h"
#include "fontio/export/OpenTypeExporter.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "layout/lookups/LookupRegistry.h"
#include "outline/contours/OutlineContours.h"
#include "rtl/Streams.h"
#include "support/ExternalTools.h"
#include "support/OutlineFixtures.h"
#include "support/TestData.h"

using namespace qm;

namespace {

// One fixture font and one set of options, each built on first use, serve the reference run and
// the 2,000-glyph export. The layer benchmarks copy from that font into a second one made from it,
// pairing glyphs by index. The large export builds its own font but shares the options. The
// reference has to be timed before the benchmarks run, because the export benchmark reads the
// stored seconds to form its ratio.
constexpr int kGlyphs = 2000;

TFontContainer& Font() {
    static std::unique_ptr<TFontContainer> font = test::TracedFixtureFont(kGlyphs);
    return *font;
}

TCustomTTFExportOptions& Options() {
    // The lambda runs once, so setting up the options costs the later exports nothing. All
    // exporters get a pointer to this same object, and a change to it would reach every export
    // here.
    static TCustomTTFExportOptions options = [] {
        TCustomTTFExportOptions o;
        o.IncludeHinting = tsvNever;
        o.IncludeGlyphNames = gnsRelease;
        o.AutoCalcs = {eacMetrics, eacCharRanges};
        return o;
    }();
    return options;
}

QByteArray WriteFont() {
    // A new exporter and stream on each call make every call a complete export.
    TOpenTypeExporter exporter(&Font(), &Options());
    TMemoryStream stream;
    exporter.ExportToStream(stream);
    return stream.Bytes();
}

double& ReferenceSeconds() {
    // Stays 0 until TimeReference has parsed a result; the export benchmark then leaves out its
    // ratio.
    static double seconds = 0;
    return seconds;
}

void TimeReference() {
    const QByteArray bytes = WriteFont();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.ttf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(bytes);
    // The child process opens the file by path, so the buffered bytes have to be on disk first.
    file.close();
    const test::ProcessResult result =
        test::RunProcess(test::PythonPath(),
                         {QStringLiteral(QM_SOURCE_DIR "/tools/bench_export_reference.py"), path});
    if (result.ExitCode != 0) {
        std::fprintf(stderr, "fontTools reference failed: %s\n", result.StdErr.constData());
        return;
    }
    const QList<QByteArray> fields = result.StdOut.trimmed().split(' ');
    // The second field is the time in seconds. With any other number of fields the stored value
    // stays 0.
    if (fields.size() == 2) ReferenceSeconds() = fields[1].toDouble();
    // The casts make the arguments match %lld whatever integer type the counts have on the
    // platform.
    std::printf("font: %lld glyphs, %lld bytes; fontTools decompile and save %.3f ms\n",
                static_cast<long long>(Font().Count()), static_cast<long long>(bytes.size()),
                ReferenceSeconds() * 1e3);
}

void BM_ExportFont2000(benchmark::State& aState) {
    int64_t size = 0;
    for (auto _ : aState) {
        size = WriteFont().size();
        benchmark::DoNotOptimize(size);
    }
    aState.counters["bytes"] = double(size);
    // The rate divides by measured CPU time: a reference of 3 s and 5 passes taking 0.5 s together
    // give 3 * 5 / 0.5 = 30.
    if (ReferenceSeconds() > 0)
        aState.counters["x_fontTools"] = benchmark::Counter(
            ReferenceSeconds() * double(aState.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ExportFont2000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// A copy of the font whose glyph layers the two copy benchmarks replace.
TFontContainer& Target() {
    static std::unique_ptr<TFontContainer> target = [] {
        auto font = std::make_unique<TFontContainer>();
        // Copying the whole font gives the target a glyph for each index of the source, which the
        // loops below rely on when they pair Items(i) with Items(i).
        font->AssignGY14(Font());
        return font;
    }();
    return *target;
}

void BM_CopyLayersDirect(benchmark::State& aState) {
    TFontContainer& source = Font();
    TFontContainer& target = Target();
    for (auto _ : aState)
        for (qsizetype i = 0; i < source.Count(); ++i)
            target.Items(i)->Layers().AssignGY14(source.Items(i)->Layers());
}

void BM_CopyLayersThroughStream(benchmark::State& aState) {
    TFontContainer& source = Font();
    TFontContainer& target = Target();
    for (auto _ : aState)
        for (qsizetype i = 0; i < source.Count(); ++i) {
            // A stream per glyph, so each load starts from data of that glyph alone; allocating it
            // belongs to the cost being compared.
            TMemoryStream stream;
            source.Items(i)->Layers().SaveToStreamGY14(stream);
            // Saving leaves the position at the end of the data, so the load would find nothing to
            // read without this rewind.
            stream.SetPosition(0);
            target.Items(i)->Layers().LoadGlyphFromStreamGY14(stream, 10);
        }
}

// 40,000 small glyphs, the first ones without a code point: exporting them
// should cost about what exporting the same glyphs all mapped costs.
std::unique_ptr<TFontContainer> MakeLargeFont(int aUnmapped) {
    constexpr int kLargeGlyphs = 40000;
    auto font = std::make_unique<TFontContainer>();
    font->Init(false, 0);
    // One bracket around the whole fill makes it a single update instead of 40,000; EndUpdate
    // below has to match it.
    font->BeginUpdate();
    for (int i = 0; i < kLargeGlyphs; ++i) {
        TGlyphContainer* glyph = font->AddGlyph();
        glyph->SetName(QStringLiteral("g%1").arg(i));
        TOutlineContours contours;
        // 17 and 11 share no factor, so the offsets repeat only after 187 glyphs. Glyph 20 starts
        // at x = 3, y = 9; every rectangle is 400 by 500.
        const double x = i % 17, y = i % 11;
        contours.Add(test::Contour(
            {{x, y, true}, {x, y + 500, true}, {x + 400, y + 500, true}, {x + 400, y, true}}));
        glyph->MainOutline()->Elements().AddContours(contours);
        glyph->MainOutline()->Changed();
        glyph->DefaultMetrics()->InitMetrics(40, 480, false);
        // Count() - 1 is the index of the glyph just added. Code points run up to 0xF9C3F, inside
        // the private use plane that starts at 0xF0000. With 20,000 unmapped, the first one
        // assigned is 0xF4E20.
        if (i >= aUnmapped) font->AddCharacter(0xF0000 + i, int32_t(font->Count() - 1));
    }
    font->EndUpdate(false);
    return font;
}

void BM_Export40000(benchmark::State& aState) {
    // Built before the loop, so only the export is timed.
    const std::unique_ptr<TFontContainer> font = MakeLargeFont(int(aState.range(0)));
    for (auto _ : aState) {
        TOpenTypeExporter exporter(font.get(), &Options());
        TMemoryStream stream;
        exporter.ExportToStream(stream);
        benchmark::DoNotOptimize(stream.Size());
    }
    aState.SetLabel(aState.range(0) == 0 ? "all mapped" : "half unmapped");
}

// The argument is the number of unmapped glyphs. A fixed 3 iterations bounds the run time, where
// the library would otherwise choose the count itself.
BENCHMARK(BM_Export40000)->Arg(0)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK(BM_CopyLayersDirect)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_CopyLayersThroughStream)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
    // Has to come before TimeReference, which already exports the font.
    RegisterLayoutLookups();
    benchmark::Initialize(&argc, argv);
    // Its export also builds the shared font, keeping that cost out of the first benchmark.
    TimeReference();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
