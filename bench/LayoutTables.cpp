// Reading and writing DejaVu Sans's GSUB and GPOS tables. The same run times
// fontTools decompiling and compiling the same tables
// (tools/bench_layout_tables_reference.py) and reports how many times faster
// the engine is ("x_fontTools"). So that both sides do the same work, the
// tables are first reduced to the lookup types the layout model reads and
// writes: the other lookups keep their place without sub-tables.
#include <benchmark/benchmark.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/lookups/LookupRegistry.h"
#include "layout/tables/LayoutTableReader.h"
#include "rtl/Streams.h"
#include "support/ExternalTools.h"

using namespace qm;

namespace {

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct TReference {
    QStringList Glyphs;
    QByteArray GSUB;
    QByteArray GPOS;
    double Seconds = 0;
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

const TReference& Reference() {
    static TReference reference = [] {
        TReference result;
        const test::ProcessResult run = test::RunProcess(
            test::PythonPath(),
            {QStringLiteral(QM_SOURCE_DIR "/tools/bench_layout_tables_reference.py"),
             QString::fromLatin1(kFont), ModelledTypes(TLookupType::ltGSUB),
             ModelledTypes(TLookupType::ltGPOS)});
        if (run.ExitCode != 0) {
            std::fprintf(stderr, "fontTools reference failed: %s\n", run.StdErr.constData());
            return result;
        }
        const QJsonObject answer = QJsonDocument::fromJson(run.StdOut).object();
        for (const QJsonValue& name : answer["glyphs"].toArray())
            result.Glyphs << name.toString();
        result.GSUB = QByteArray::fromHex(answer["GSUB"].toString().toLatin1());
        result.GPOS = QByteArray::fromHex(answer["GPOS"].toString().toLatin1());
        result.Seconds = answer["seconds"].toDouble();
        std::printf(
            "fontTools: GSUB and GPOS (%lld and %lld bytes) decompile and compile %.3f ms\n",
            static_cast<long long>(result.GSUB.size()), static_cast<long long>(result.GPOS.size()),
            result.Seconds * 1e3);
        return result;
    }();
    return reference;
}

// A set of its own for each table, freed at the end as fontTools drops its table.
template <typename TReader>
void ReadAndWrite(TFontContainer& aFont, const QByteArray& aTable) {
    TOpenTypeFeatureSet set(&aFont);
    TMemoryStream in(aTable);
    TReader reader(&set);
    reader.LoadFromStream(in);
    TMemoryStream out;
    set.SaveToFontStream(out);
    benchmark::DoNotOptimize(out.Size());
}

void BM_DejaVuGsubGpos(benchmark::State& aState) {
    const TReference& reference = Reference();
    if (reference.GPOS.isEmpty()) {
        aState.SkipWithError("no fontTools reference");
        return;
    }
    TFontContainer font;
    font.SetGlyphCount(reference.Glyphs.size());
    for (qsizetype i = 0; i < reference.Glyphs.size(); ++i)
        font.Items(i)->SetName(reference.Glyphs[i]);
    for (auto _ : aState) {
        ReadAndWrite<TGSUBOpenTypeFeatureSetReader>(font, reference.GSUB);
        ReadAndWrite<TGPOSOpenTypeFeatureSetReader>(font, reference.GPOS);
    }
    aState.counters["x_fontTools"] = benchmark::Counter(
        reference.Seconds * double(aState.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_DejaVuGsubGpos)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
int main(int argc, char** argv) {
    RegisterLayoutLookups();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
