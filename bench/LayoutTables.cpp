// Reading and writing the GSUB and GPOS tables of DejaVu Sans, Charis SIL and
// Noto Sans Devanagari (context rules throughout), and the GPOS of Noto Naskh
// Arabic (marks and cursive attachment).
// The same run times fontTools decompiling and compiling the same tables
// (tools/bench_layout_tables_reference.py) and reports how many times faster
// the engine is ("x_fontTools"): both sides are timed in wall-clock time over
// kRepetitions repetitions, and each of ours is set against the median of
// fontTools', so the median of the figure is median against median. So that
// both sides do the same work, the tables are first reduced to the lookup
// types the layout model reads and writes: the other lookups keep their place
// without sub-tables, and the lookups so emptied are named beside the figure.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/lookups/LookupRegistry.h"
#include "layout/tables/LayoutTableReader.h"
#include "rtl/Streams.h"
#include "support/ExternalTools.h"

using namespace qm;

namespace {

constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kCharisSIL = "/usr/share/fonts/truetype/charis/CharisSIL-Regular.ttf";
constexpr const char* kNotoSansDevanagari =
    "/usr/share/fonts/truetype/noto/NotoSansDevanagari-Regular.ttf";
constexpr const char* kNotoNaskhArabic =
    "/usr/share/fonts/truetype/noto/NotoNaskhArabic-Regular.ttf";
constexpr int kRepetitions = 9;

struct TReference {
    QStringList Glyphs;
    QByteArray GSUB;
    QByteArray GPOS;
    // Per table, the wall-clock seconds of each repetition.
    std::map<std::string, std::vector<double>> Seconds;
    // "GSUB 5 x3, 6 x2" for the lookups whose sub-tables were left out.
    QString Dropped;
};

// The OpenType lookup types of the table that have a class of their own.
QString ModelledTypes(TLookupType aTable) {
    TFontContainer font;
    QStringList types;
    for (uint16_t type = 1; type <= 9; ++type)
        if (!LayoutLookups().ByTableType(aTable, type)(&font.FeatureSet())->IsUnknown())
            types << QString::number(type);
    return types.join(u',');
}

QString DroppedText(const QJsonObject& aDropped) {
    QStringList tables;
    for (const char* tag : {"GSUB", "GPOS"}) {
        const QJsonObject counts = aDropped[QLatin1String(tag)].toObject();
        QStringList types;
        for (auto it = counts.begin(); it != counts.end(); ++it)
            types << QStringLiteral("%1 x%2").arg(it.key()).arg(it.value().toInt());
        if (!types.isEmpty())
            tables << QLatin1String(tag) + QStringLiteral(" types ") + types.join(u',');
    }
    return tables.isEmpty() ? QStringLiteral("none") : tables.join(QStringLiteral("; "));
}

double Median(std::vector<double> aValues) {
    if (aValues.empty()) return 0;
    std::sort(aValues.begin(), aValues.end());
    const size_t half = aValues.size() / 2;
    return aValues.size() % 2 != 0 ? aValues[half] : (aValues[half - 1] + aValues[half]) / 2;
}

// fontTools' median over the repetitions: both tables, or the GPOS alone.
double MedianSeconds(const TReference& aReference, bool aGsub) {
    std::vector<double> total = aReference.Seconds.at("GPOS");
    if (aGsub) {
        const std::vector<double>& gsub = aReference.Seconds.at("GSUB");
        for (size_t i = 0; i < total.size() && i < gsub.size(); ++i)
            total[i] += gsub[i];
    }
    return Median(total);
}

TReference MakeReference(const char* aFont) {
    TReference result;
    const test::ProcessResult run =
        test::RunProcess(test::PythonPath(),
                         {QStringLiteral(QM_SOURCE_DIR "/tools/bench_layout_tables_reference.py"),
                          QString::fromLatin1(aFont), ModelledTypes(TLookupType::ltGSUB),
                          ModelledTypes(TLookupType::ltGPOS), QString::number(kRepetitions)});
    if (run.ExitCode != 0) {
        std::fprintf(stderr, "fontTools reference failed: %s\n", run.StdErr.constData());
        return result;
    }
    const QJsonObject answer = QJsonDocument::fromJson(run.StdOut).object();
    for (const QJsonValue& name : answer["glyphs"].toArray())
        result.Glyphs << name.toString();
    result.GSUB = QByteArray::fromHex(answer["GSUB"].toString().toLatin1());
    result.GPOS = QByteArray::fromHex(answer["GPOS"].toString().toLatin1());
    const QJsonObject seconds = answer["seconds"].toObject();
    for (const char* tag : {"GSUB", "GPOS"})
        for (const QJsonValue& value : seconds[QLatin1String(tag)].toArray())
            result.Seconds[tag].push_back(value.toDouble());
    result.Dropped = DroppedText(answer["dropped"].toObject());
    std::printf(
        "fontTools on %s: GSUB and GPOS (%lld and %lld bytes) decompile and compile, "
        "median of %d: %.3f ms and %.3f ms; lookups not modelled: %s\n",
        aFont, static_cast<long long>(result.GSUB.size()),
        static_cast<long long>(result.GPOS.size()), kRepetitions,
        Median(result.Seconds["GSUB"]) * 1e3, Median(result.Seconds["GPOS"]) * 1e3,
        qPrintable(result.Dropped));
    return result;
}

// A set of its own for each table, freed at the end as fontTools drops its table.
template <typename TReader>
QByteArray ReadAndWrite(TFontContainer& aFont, const QByteArray& aTable) {
    TOpenTypeFeatureSet set(&aFont);
    TMemoryStream in(aTable);
    TReader reader(&set);
    reader.LoadFromStream(in);
    TMemoryStream out;
    set.SaveToFontStream(out);
    benchmark::DoNotOptimize(out.Size());
    return out.Bytes();
}

// With QM_LAYOUT_TABLES_DUMP set to a folder, the tables as written are saved
// there once per case (NAME.GSUB, NAME.GPOS), outside the timing, so that a
// change to the writer can be checked byte for byte against the tables an
// earlier build wrote (tools/compare_layout_tables.sh).
void DumpTables(TFontContainer& aFont, const TReference& aReference, const char* aFontPath,
                bool aGsub) {
    const QByteArray folder = qgetenv("QM_LAYOUT_TABLES_DUMP");
    if (folder.isEmpty()) return;
    const QString base =
        QString::fromLocal8Bit(folder) + u'/' + QFileInfo(QString::fromLatin1(aFontPath)).baseName();
    const auto save = [&](const QString& aPath, const QByteArray& aBytes) {
        QFile file(aPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(aBytes) != aBytes.size())
            std::fprintf(stderr, "cannot write %s\n", qPrintable(aPath));
    };
    if (aGsub)
        save(base + QStringLiteral(".GSUB"),
             ReadAndWrite<TGSUBOpenTypeFeatureSetReader>(aFont, aReference.GSUB));
    save(base + QStringLiteral(".GPOS"),
         ReadAndWrite<TGPOSOpenTypeFeatureSetReader>(aFont, aReference.GPOS));
}

// Both tables, or (aGsub false) the GPOS alone.
void BM_Tables(benchmark::State& aState, const char* aFont, bool aGsub) {
    static std::map<const char*, TReference> references;
    if (!references.count(aFont)) references[aFont] = MakeReference(aFont);
    const TReference& reference = references[aFont];
    if (reference.GPOS.isEmpty() || reference.Seconds.count("GPOS") == 0) {
        aState.SkipWithError("no fontTools reference");
        return;
    }
    TFontContainer font;
    font.SetGlyphCount(reference.Glyphs.size());
    for (qsizetype i = 0; i < reference.Glyphs.size(); ++i)
        font.Items(i)->SetName(reference.Glyphs[i]);
    DumpTables(font, reference, aFont, aGsub);
    for (auto _ : aState) {
        if (aGsub) ReadAndWrite<TGSUBOpenTypeFeatureSetReader>(font, reference.GSUB);
        ReadAndWrite<TGPOSOpenTypeFeatureSetReader>(font, reference.GPOS);
    }
    // A rate over the benchmark's (wall-clock) time.
    aState.counters["x_fontTools"] =
        benchmark::Counter(MedianSeconds(reference, aGsub) * double(aState.iterations()),
                           benchmark::Counter::kIsRate);
    aState.SetLabel(("not modelled: " + reference.Dropped).toStdString());
}

}  // namespace

BENCHMARK_CAPTURE(BM_Tables, GsubGpos_DejaVuSans, kDejaVuSans, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(kRepetitions);
BENCHMARK_CAPTURE(BM_Tables, GsubGpos_CharisSIL, kCharisSIL, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(kRepetitions);
BENCHMARK_CAPTURE(BM_Tables, GsubGpos_NotoSansDevanagari, kNotoSansDevanagari, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(kRepetitions);
BENCHMARK_CAPTURE(BM_Tables, Gpos_NotoNaskhArabic, kNotoNaskhArabic, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(kRepetitions);
int main(int argc, char** argv) {
    RegisterLayoutLookups();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
