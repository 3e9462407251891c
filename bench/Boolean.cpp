// Union of 300 glyphs drawn with overlapping pen strokes, the way overlap
// removal sees them on export. `bench_Boolean --dump=glyphs.json` writes the
// same glyphs for tools/bench_boolean_reference.py, which times the reference
// implementation on them.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QString>
#include <cstring>
#include <vector>

#include "outline/boolean/ContoursMSI.h"
#include "outline/contours/OutlineContours.h"
#include "support/OutlineFixtures.h"

using namespace qm;

namespace {

// Each pass loads every glyph's contours into a fresh outline and merges them with a fresh
// manager, so no pass starts from contours an earlier one has already merged. The benchmark and
// the dump draw on one cached glyph set, which keeps both sides on the same input. A dump request
// is handled before the benchmark library starts, and it ends the program.
constexpr int kGlyphs = 300;

using qm::test::TPenGlyph;
using qm::test::TPointSpec;

const std::vector<TPenGlyph>& Glyphs() {
    static const std::vector<TPenGlyph> glyphs = qm::test::PenStrokeGlyphs(kGlyphs);
    return glyphs;
}

void Fill(const TPenGlyph& aGlyph, TOutlineContours& aContours) {
    for (const auto& points : aGlyph)
        aContours.Add(qm::test::Contour(points));
}

void Dump(const QString& aPath) {
    QJsonArray glyphs;
    for (const TPenGlyph& glyph : Glyphs()) {
        QJsonArray contours;
        for (const auto& points : glyph) {
            QJsonArray contour;
            // A reader has to rely on position alone: X, Y, then the on-curve flag, inside contour
            // arrays inside glyph arrays.
            for (const TPointSpec& p : points)
                contour.append(QJsonArray{p.X, p.Y, p.On});
            contours.append(contour);
        }
        glyphs.append(contours);
    }
    QFile file(aPath);
    if (file.open(QIODevice::WriteOnly))
        file.write(QJsonDocument(glyphs).toJson(QJsonDocument::Compact));
}

void BM_UnionOfStrokeGlyphs(benchmark::State& aState) {
    int64_t failed = 0;
    for (auto _ : aState) {
        // Reset on every pass, so the counter gives the failures among the 300 glyphs of the last
        // pass, not a sum that grows with the iterations.
        failed = 0;
        for (const TPenGlyph& glyph : Glyphs()) {
            TOutlineContours source;
            Fill(glyph, source);
            // Declared outside the try block, so its contours can still be counted after a union
            // that threw.
            TContourMSIManager manager(bcQuadraticTTF, 0);
            try {
                manager.OverlapAdd(source, opUnion);
            } catch (const Exception&) {
                ++failed;
            }
            benchmark::DoNotOptimize(manager.OutlineContours().Count());
        }
    }
    aState.counters["glyphs"] = kGlyphs;
    aState.counters["failed"] = double(failed);
    // An item is one glyph: 10 passes report 3,000 items.
    aState.SetItemsProcessed(aState.iterations() * kGlyphs);
}
BENCHMARK(BM_UnionOfStrokeGlyphs)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        // 7 is the length of "--dump=", so argv[i] + 7 is the path.
        if (std::strncmp(argv[i], "--dump=", 7) == 0) {
            Dump(QString::fromLocal8Bit(argv[i] + 7));
            return 0;
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
