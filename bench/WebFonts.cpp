// Web fonts from installed sfnt fonts: WOFF2 size and time beside
// woff2_compress on the same file (aim: at most 1.02 times its size, with the
// glyf transform), WOFF 1.0 size beside fontTools' WOFF writer.
// Counters: bytes of ours, "x_size" = ours / theirs, "reference_s" = the
// reference tool's wall time for one file (woff2_compress only).
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "fontio/woff/WOFFExporter.h"
#include "rtl/Streams.h"
#include "support/ExternalTools.h"

using namespace qm;

namespace {

const char* const kFonts[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf",
};

struct TReference {
    int64_t Size = 0;
    double Seconds = 0;
};

TReference Woff2CompressReference(const QString& aFont) {
    QTemporaryDir dir;
    const QString copy = dir.filePath(QFileInfo(aFont).fileName());
    QFile::copy(aFont, copy);
    QElapsedTimer timer;
    timer.start();
    const test::ProcessResult r = test::RunProcess("woff2_compress", {copy});
    TReference result;
    result.Seconds = double(timer.nsecsElapsed()) / 1e9;
    if (r.ExitCode == 0) result.Size = QFileInfo(QString(copy).replace(".ttf", ".woff2")).size();
    return result;
}

int64_t FontToolsWoffSize(const QString& aFont) {
    const test::ProcessResult r = test::RunPython(QStringLiteral(R"(
import sys, io
from fontTools.ttLib import TTFont
f = TTFont(sys.argv[1], recalcBBoxes=False, recalcTimestamp=False)
f.flavor = 'woff'
out = io.BytesIO()
f.save(out, reorderTables=False)
print(len(out.getvalue()))
)"),
                                                  {aFont});
    return r.ExitCode == 0 ? r.StdOut.trimmed().toLongLong() : 0;
}

// Times one writer on the font; the counters get the size and its ratio to aReference.
void RunWriter(benchmark::State& state, bool aWoff2) {
    const QString font = QString::fromLatin1(kFonts[state.range(0)]);
    if (!QFile::exists(font)) return state.SkipWithError("font missing");
    const TReference reference =
        aWoff2 ? Woff2CompressReference(font) : TReference{FontToolsWoffSize(font), 0};
    TWOFFExporter exporter;
    exporter.LoadTTFFromFile(font);
    int64_t size = 0;
    for (auto _ : state) {
        TMemoryStream out;
        if (aWoff2)
            exporter.SaveWOFFToStreamWoff2(out);
        else
            exporter.SaveWOFFToStreamWoff(out);
        size = out.Size();
    }
    state.SetLabel(QFileInfo(font).fileName().toStdString());
    state.counters["bytes"] = double(size);
    if (aWoff2) state.counters["transformed"] = exporter.GlyfTransformed() ? 1 : 0;
    if (reference.Size > 0) state.counters["x_size"] = double(size) / double(reference.Size);
    if (reference.Seconds > 0) state.counters["reference_s"] = reference.Seconds;
}

void BM_Woff2(benchmark::State& state) {
    RunWriter(state, true);
}
BENCHMARK(BM_Woff2)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Woff(benchmark::State& state) {
    RunWriter(state, false);
}
BENCHMARK(BM_Woff)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
