// Preparing and writing the kerning lookup: 2,000 class pairs (format 2) and
// 20,000 glyph pairs (format 1, equal PairSets shared). The same run times
// fontTools building and compiling the same pairs
// (tools/bench_pairpos_reference.py) and reports how many times faster the
// engine is ("x_fontTools"). Shaping with a class table of 150 first by 200
// second classes, with and without a column against class 0: every run
// builds the sub-table's index anew, so the two should cost about the same.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <array>
#include <cstdio>

#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/gpos/PairAdjustment.h"
#include "layout/gpos/TableOptimizer.h"
#include "layout/lookups/LookupRegistry.h"
#include "layout/runs/GlyphRun.h"
#include "rtl/Streams.h"
#include "support/ExternalTools.h"
#include "variations/masters/FontMasters.h"

using namespace qm;

namespace {

// First classes take glyphs 1 to 150 and second classes 400 to 519; the glyph pairs use 1 to 200
// and 400 to 499. Glyph 0 stays out of all of them. Larger counts must keep the firsts below 400
// and everything below kGlyphs, which for classes of three allows at most 133 first classes.
constexpr int kFirstClasses = 50;
constexpr int kSecondClasses = 40;
constexpr int kClassSize = 3;
constexpr int kFirstGlyphs = 200;
constexpr int kSecondGlyphs = 100;
constexpr int kGlyphs = 1000;

// For indices from 0 up the result lies between -120 and -1, so no pair has a zero value.
// KernValue(3, 5) is -1 - (93 + 85) % 120 = -59. The engine and the fontTools reference both take
// their values from here, which keeps the two workloads alike.
int16_t KernValue(int a, int b) {
    return int16_t(-1 - (a * 31 + b * 17) % 120);
}

// A class of the aSize glyphs from aStart, named aPrefix with a number.
TGlyphClass* MakeClass(TGlyphClassList& aClasses, int aStart, int aSize, const QString& aPrefix) {
    auto created = aClasses.AddGlyphClass(gcsAuto, QString());
    for (int g = aStart; g < aStart + aSize; ++g)
        created->AddGlyphByID(g);
    // The class gets its glyphs and its name before it goes to ForceByClass, and callers receive
    // the pointer which that call sets in result.
    aClasses.CreateUniqueAutoClassName(created.get(), aPrefix);
    TGlyphClass* result = nullptr;
    aClasses.ForceByClass(created, result);
    return result;
}

// The font and classes behind the two writing benchmarks. The vectors hold plain pointers to
// classes obtained from this font's class list, and their index is the class number that KernValue
// is given.
struct TFixture {
    TFontContainer font;
    std::vector<TGlyphClass*> firsts;
    std::vector<TGlyphClass*> seconds;

    TFixture() {
        font.SetGlyphCount(kGlyphs);
        for (int i = 0; i < kGlyphs; ++i)
            font.Items(i)->SetName(QStringLiteral("g%1").arg(i));
        TGlyphClassList& classes = font.FeatureSet().GlyphClasses();
        auto makeClass = [&](int aStart) {
            return MakeClass(classes, aStart, kClassSize, QStringLiteral("Kern"));
        };
        for (int f = 0; f < kFirstClasses; ++f)
            firsts.push_back(makeClass(1 + f * kClassSize));
        for (int s = 0; s < kSecondClasses; ++s)
            seconds.push_back(makeClass(400 + s * kClassSize));
    }
};

// Made on the first call and then shared by all runs, so whatever a run adds to the feature set
// stays there unless the run takes it out again.
TFixture& Fixture() {
    static TFixture fixture;
    return fixture;
}

// Only the first glyph's advance gets a value; the second side gets a layer for the same master
// with nothing set. The pair is tied to the fixture's feature set, so aSub has to come from a
// lookup of that same font.
void AddPair(TGPOSPairLookupSub* aSub, TGlyphClass* aFirst, TGlyphClass* aSecond, int16_t aValue) {
    TFixture& f = Fixture();
    auto* pair = aSub->Items().AddNew<TGPOSPair>(&f.font.FeatureSet(), aFirst, aSecond);
    TFontMaster* master = f.font.FontMasters().DefaultMaster();
    pair->LayersFirst().AddMaster(master)->Value().XAdvance = aValue;
    pair->LayersSecond().AddMaster(master);
}

// A checksum of the last output, so that speed work can show unchanged bytes.
uint32_t gChecksum = 0;

// Fills a new lookup, prepares it for export and writes every sub-table.
int64_t PrepareAndWrite(bool aClasses) {
    // Each call starts from an empty lookup, so filling, preparing, writing and deleting are all
    // part of the measured time. Returns the number of bytes written.
    TFixture& f = Fixture();
    TOpenTypeFeatureSet& set = f.font.FeatureSet();
    auto* lookup = static_cast<TGPOSPairLookup*>(set.AddLookup(TLookupKind::PairAdjustment));
    auto* sub = static_cast<TGPOSPairLookupSub*>(lookup->AddSubTable());
    TGlyphClassList& classes = set.GlyphClasses();
    if (aClasses) {
        for (int a = 0; a < kFirstClasses; ++a)
            for (int b = 0; b < kSecondClasses; ++b)
                AddPair(sub, f.firsts[size_t(a)], f.seconds[size_t(b)], KernValue(a, b));
    } else {
        // As a filler of many glyph pairs finds the single-glyph classes.
        classes.BeginFastGlyphId();
        // The classes are asked for anew for every pair, 40,000 requests for only 300 different
        // glyphs, which is why the loops sit between the begin and end calls of the fast glyph
        // search.
        for (int a = 0; a < kFirstGlyphs; ++a)
            for (int b = 0; b < kSecondGlyphs; ++b)
                AddPair(sub, classes.ForceByGlyphId(1 + a), classes.ForceByGlyphId(400 + b),
                        KernValue(a, b));
        classes.EndFastGlyphId();
    }
    // The lookup as a whole is prepared before its sub-tables, and the loops below read the
    // sub-table count after this step instead of assuming the single one added above.
    lookup->PrepareForFontSave();
    for (qsizetype i = 0; i < lookup->SubTables().Count(); ++i)
        lookup->SubTable(i)->PrepareForSave();
    TMemoryStream stream;
    TTableOptimizer optimizer(&stream, 0);
    for (qsizetype i = 0; i < lookup->SubTables().Count(); ++i) {
        // The optimizer is emptied before each sub-table and processed right after it, so nothing
        // collected for one sub-table is carried into the next.
        optimizer.ClearFull();
        lookup->SubTable(i)->SaveToFontStream(stream, optimizer);
        optimizer.ProcessAll(stream, 0);
    }
    // Without this the shared feature set would gain a lookup with every iteration. The output is
    // already in the stream, so the checksum and size below do not need the lookup.
    set.DeleteLookup(lookup);
    // qChecksum gives a 16-bit CRC, so the value stays below 65536 and the double counter holds it
    // exactly.
    gChecksum = qChecksum(QByteArrayView(stream.Bytes()));
    return stream.Size();
}

// Times of the fontTools reference in seconds. Zero means not measured, and Run then leaves out
// the comparison.
struct TReference {
    double Classes = 0;
    double Glyphs = 0;
};

TReference& Reference() {
    static TReference reference;
    return reference;
}

// Writes the glyph names and both sets of pairs to a JSON file, has the Python script time them,
// and stores the two times it prints. Any failure returns early and leaves the times at zero, so
// the engine's benchmarks still run, just without the comparison.
void TimeReference() {
    QJsonArray glyphs;
    for (int i = 0; i < kGlyphs; ++i)
        glyphs.append(QStringLiteral("g%1").arg(i));
    QJsonArray classPairs;
    for (int a = 0; a < kFirstClasses; ++a)
        for (int b = 0; b < kSecondClasses; ++b) {
            // These are the same glyphs as in the fixture's classes: for a = 2 and b = 1 the first
            // class is g7 to g9, the second g403 to g405, and the value -80.
            QJsonArray first, second;
            for (int g = 0; g < kClassSize; ++g) {
                first.append(QStringLiteral("g%1").arg(1 + a * kClassSize + g));
                second.append(QStringLiteral("g%1").arg(400 + b * kClassSize + g));
            }
            classPairs.append(QJsonArray{first, second, KernValue(a, b)});
        }
    QJsonArray glyphPairs;
    for (int a = 0; a < kFirstGlyphs; ++a)
        for (int b = 0; b < kSecondGlyphs; ++b)
            glyphPairs.append(QJsonArray{QStringLiteral("g%1").arg(1 + a),
                                         QStringLiteral("g%1").arg(400 + b), KernValue(a, b)});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pairs.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(
        QJsonDocument(
            QJsonObject{{"glyphs", glyphs}, {"classes", classPairs}, {"glyph_pairs", glyphPairs}})
            .toJson(QJsonDocument::Compact));
    // Closing writes out what is still buffered, so the script started next reads the complete
    // file.
    file.close();
    const test::ProcessResult result =
        test::RunProcess(test::PythonPath(),
                         {QStringLiteral(QM_SOURCE_DIR "/tools/bench_pairpos_reference.py"), path});
    if (result.ExitCode != 0) {
        std::fprintf(stderr, "fontTools reference failed: %s\n", result.StdErr.constData());
        return;
    }
    // A result line is a name and a number of seconds, so "classes 0.025" is reported as 25 ms.
    // Lines with fewer than two fields, such as the empty piece after the last line break, are
    // skipped.
    for (const QByteArray& line : result.StdOut.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 2) continue;
        if (fields[0] == "classes") Reference().Classes = fields[1].toDouble();
        if (fields[0] == "glyphs") Reference().Glyphs = fields[1].toDouble();
    }
    std::printf("fontTools: class pairs %.3f ms, glyph pairs %.3f ms\n", Reference().Classes * 1e3,
                Reference().Glyphs * 1e3);
}

void Run(benchmark::State& aState, bool aClasses, double aReferenceSeconds) {
    int64_t size = 0;
    for (auto _ : aState) {
        size = PrepareAndWrite(aClasses);
        benchmark::DoNotOptimize(size);
    }
    aState.counters["bytes"] = double(size);
    aState.counters["checksum"] = double(gChecksum);
    // As a rate, the counter becomes reference time * iterations / measured time, which is the
    // reference time over the time of one iteration. A reference of 0.5 s against 10 iterations in
    // 0.25 s gives 20.
    if (aReferenceSeconds > 0)
        aState.counters["x_fontTools"] = benchmark::Counter(
            aReferenceSeconds * double(aState.iterations()), benchmark::Counter::kIsRate);
}

void BM_ClassPairs2000(benchmark::State& aState) {
    Run(aState, true, Reference().Classes);
}

void BM_GlyphPairs20000(benchmark::State& aState) {
    Run(aState, false, Reference().Glyphs);
}

// These make 300 first glyphs and 400 second glyphs, 701 with glyph 0: firsts are 1 to 300,
// seconds 301 to 700.
constexpr int kShapeFirstClasses = 150;
constexpr int kShapeSecondClasses = 200;
constexpr int kShapeClassSize = 2;
constexpr int kShapeRuns = 2000;

// A font whose one lookup is a class table read as a font's would be: per
// first class its pair against class 0 (when asked for), then one pair per
// second class.
struct TShapeFixture {
    TFontContainer font;
    TGPOSPairLookup* lookup = nullptr;
    std::vector<std::array<TGlyphContainer*, 3>> texts;

    explicit TShapeFixture(bool aClass0) {
        const int firstGlyphs = kShapeFirstClasses * kShapeClassSize;
        const int glyphs = firstGlyphs + kShapeSecondClasses * kShapeClassSize + 1;
        font.SetGlyphCount(glyphs);
        for (int i = 0; i < glyphs; ++i)
            font.Items(i)->SetName(QStringLiteral("g%1").arg(i));
        TOpenTypeFeatureSet& set = font.FeatureSet();
        TGlyphClassList& classes = set.GlyphClasses();
        auto makeClass = [&](int aStart) {
            return MakeClass(classes, aStart, kShapeClassSize, QStringLiteral("Shape"));
        };
        std::vector<TGlyphClass*> seconds;
        for (int s = 0; s < kShapeSecondClasses; ++s)
            seconds.push_back(makeClass(1 + firstGlyphs + s * kShapeClassSize));
        lookup = static_cast<TGPOSPairLookup*>(set.AddLookup(TLookupKind::PairAdjustment));
        auto* sub = static_cast<TGPOSPairLookupSub*>(lookup->AddSubTable());
        TFontMaster* master = font.FontMasters().DefaultMaster();
        auto add = [&](TGlyphClass* aFirst, TGlyphClass* aSecond, int16_t aValue) {
            auto* pair = sub->Items().AddNew<TGPOSPair>(&set, aFirst, aSecond);
            pair->LayersFirst().AddMaster(master)->Value().XAdvance = aValue;
            pair->LayersSecond().AddMaster(master);
        };
        // Pairs go in by first class, the one against class 0 ahead of the others. That makes 150
        // * 200 = 30,000 pairs, and 150 more with the class 0 column, whose values run from -1 to
        // -7.
        for (int f = 0; f < kShapeFirstClasses; ++f) {
            TGlyphClass* first = makeClass(1 + f * kShapeClassSize);
            if (aClass0) add(first, classes.Class0(), int16_t(-1 - f % 7));
            for (int s = 0; s < kShapeSecondClasses; ++s)
                add(first, seconds[size_t(s)], KernValue(f, s));
        }
        // First, second, first glyph: two pairs per run.
        uint32_t seed = 12345;
        // A number from 0 to aBound - 1, for a positive aBound. The unsigned product wraps at 32
        // bits by design, and the low 8 bits are dropped because they repeat quickly in such a
        // generator. The fixed seed gives both fixtures the same texts; the first draw is 138, so
        // the first text starts with g139.
        auto next = [&](int aBound) {
            seed = seed * 1103515245u + 12345u;
            return int((seed >> 8) % uint32_t(aBound));
        };
        // The braces evaluate their entries from left to right, so the order of the draws, and
        // with it the texts, is fixed.
        for (int r = 0; r < kShapeRuns; ++r)
            texts.push_back({font.Items(1 + next(firstGlyphs)),
                             font.Items(1 + firstGlyphs + next(glyphs - 1 - firstGlyphs)),
                             font.Items(1 + next(firstGlyphs))});
    }
};

void ShapeRuns(benchmark::State& aState, bool aClass0) {
    // Both fonts are built on the first call, whichever benchmark makes it, and before the timed
    // loop. Being static, they also survive the repeated calls the library makes to settle on an
    // iteration count.
    static TShapeFixture withClass0(true);
    static TShapeFixture without(false);
    TShapeFixture& f = aClass0 ? withClass0 : without;
    TBaseLayer* layer = f.font.LayerInstance().Layer();
    int64_t kerned = 0;
    for (auto _ : aState) {
        // Reset for each iteration, so the counter shows the sum of one pass over the texts and
        // does not depend on the number of iterations.
        kerned = 0;
        for (const auto& text : f.texts) {
            // Every text gets its own run, and the lookup is applied to its segments directly,
            // without the feature set choosing lookups by feature.
            TGlyphRun run(f.font);
            for (TGlyphContainer* glyph : text)
                run.AddGlyph(glyph, layer);
            run.Prepare(0);
            for (TScriptSegment* segment : run) {
                f.lookup->ApplyToRunFull(*segment, 0);
                for (const TGlyphPositioning* slot : *segment)
                    kerned += slot->XAdvance;
            }
        }
        benchmark::DoNotOptimize(kerned);
    }
    aState.counters["kerned"] = double(kerned);
}

void BM_ShapeClassTableClass0(benchmark::State& aState) {
    ShapeRuns(aState, true);
}

void BM_ShapeClassTable(benchmark::State& aState) {
    ShapeRuns(aState, false);
}

// Process CPU time: freeing a lookup runs on the garbage collector's thread,
// and the reference is the CPU time of fontTools' process.
BENCHMARK(BM_ClassPairs2000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_GlyphPairs20000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_ShapeClassTableClass0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShapeClassTable)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Comes first because the benchmarks and fixtures ask a feature set for a lookup by its kind.
    RegisterLayoutLookups();
    benchmark::Initialize(&argc, argv);
    // Has to finish before the benchmarks start, since they read the reference times when they
    // run. It runs whatever benchmark filter is given.
    TimeReference();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
