// Writing the Coverage and ClassDef tables of 20,000 glyphs, as a large
// kerning lookup needs them. The same run times fontTools compiling the same
// tables (tools/bench_coverage_reference.py) and reports how many times faster
// the writers are ("x_fontTools").
#include <benchmark/benchmark.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cstdio>
#include <random>
#include <set>
#include <vector>

#include "layout/coverage/ClassDef.h"
#include "layout/coverage/CoverageTable.h"
#include "rtl/Streams.h"
#include "support/ExternalTools.h"

using namespace qm;

namespace {

constexpr int kGlyphs = 20000;
constexpr int kClasses = 400;

// Sorted, unique glyph ids between 0 and 40000 in runs of 1 to 12 glyphs.
const std::vector<GlyphID>& CoverageGlyphs() {
    static const std::vector<GlyphID> glyphs = [] {
        std::mt19937 random(11);
        std::set<GlyphID> set;
        while (int(set.size()) < kGlyphs) {
            const int start = std::uniform_int_distribution<int>(0, 40000)(random);
            const int length = std::uniform_int_distribution<int>(1, 12)(random);
            for (int g = start; g < start + length && int(set.size()) < kGlyphs; ++g)
                set.insert(GlyphID(g));
        }
        return std::vector<GlyphID>(set.begin(), set.end());
    }();
    return glyphs;
}

// The same glyphs dealt into disjoint classes 1..kClasses, in random order
// within each class, as kerning classes collect them.
const TOTClassDef& ClassDefinition() {
    static const TOTClassDef def = [] {
        TOTClassDef result;
        result.ForceClass(kClasses);
        std::mt19937 random(12);
        for (GlyphID g : CoverageGlyphs())
            result.GetClass(std::uniform_int_distribution<int>(1, kClasses)(random))->Add(g);
        for (int k = 1; k <= kClasses; ++k)
            std::shuffle(result.GetClass(k)->Glyphs().begin(), result.GetClass(k)->Glyphs().end(),
                         random);
        return result;
    }();
    return def;
}

struct TReference {
    double CoverageSeconds = 0;
    double ClassDefSeconds = 0;
};

TReference& Reference() {
    static TReference reference;
    return reference;
}

void TimeReference() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tables.json"));
    QJsonArray coverage;
    for (GlyphID g : CoverageGlyphs())
        coverage.append(int(g));
    QJsonArray classes;
    const TOTClassDef& def = ClassDefinition();
    for (int k = 1; k < def.ClassCount(); ++k) {
        QJsonArray glyphs;
        for (GlyphID g : def.GetClass(k)->Glyphs())
            glyphs.append(int(g));
        classes.append(glyphs);
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(QJsonDocument(QJsonObject{{"coverage", coverage}, {"classes", classes}})
                   .toJson(QJsonDocument::Compact));
    file.close();
    const test::ProcessResult result = test::RunProcess(
        test::PythonPath(),
        {QStringLiteral(QM_SOURCE_DIR "/tools/bench_coverage_reference.py"), path});
    if (result.ExitCode != 0) {
        std::fprintf(stderr, "fontTools reference failed: %s\n", result.StdErr.constData());
        return;
    }
    for (const QByteArray& line : result.StdOut.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 2) continue;
        if (fields[0] == "coverage") Reference().CoverageSeconds = fields[1].toDouble();
        if (fields[0] == "classdef") Reference().ClassDefSeconds = fields[1].toDouble();
    }
    std::printf("fontTools: coverage %.3f ms, classdef %.3f ms\n",
                Reference().CoverageSeconds * 1e3, Reference().ClassDefSeconds * 1e3);
}

// A rate counter of reference seconds per iteration divides by our time per
// iteration: the number of times we are faster.
void ReportRatio(benchmark::State& aState, double aReferenceSeconds) {
    if (aReferenceSeconds > 0)
        aState.counters["x_fontTools"] = benchmark::Counter(
            aReferenceSeconds * double(aState.iterations()), benchmark::Counter::kIsRate);
}

// Writes aTable once per iteration, as the table optimiser writes each distinct table.
template <typename Table>
void TimeWriting(benchmark::State& aState, const Table& aTable, double aReferenceSeconds) {
    int64_t size = 0;
    for (auto _ : aState) {
        TMemoryStream stream;
        aTable.SaveToStream(stream);
        size = stream.Size();
        benchmark::DoNotOptimize(size);
    }
    aState.counters["bytes"] = double(size);
    ReportRatio(aState, aReferenceSeconds);
}

void BM_WriteCoverage(benchmark::State& aState) {
    TOpenTypeCoverageTable table;
    table.Glyphs() = CoverageGlyphs();
    TimeWriting(aState, table, Reference().CoverageSeconds);
}
BENCHMARK(BM_WriteCoverage)->Unit(benchmark::kMicrosecond);

void BM_WriteClassDef(benchmark::State& aState) {
    TimeWriting(aState, ClassDefinition(), Reference().ClassDefSeconds);
}
BENCHMARK(BM_WriteClassDef)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TimeReference();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
