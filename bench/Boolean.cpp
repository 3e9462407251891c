// Union of 300 glyphs drawn with overlapping pen strokes, the way overlap
// removal sees them on export. `bench_Boolean --dump=glyphs.json` writes the
// same glyphs for tools/bench_boolean_reference.py, which times the reference
// implementation on them.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QString>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "outline/boolean/ContoursMSI.h"
#include "outline/contours/OutlineContours.h"
#include "rtl/MathUtils.h"

using namespace qm;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kGlyphs = 300;

struct TPointSpec {
    double X;
    double Y;
    bool On;
};
using TGlyph = std::vector<std::vector<TPointSpec>>;

// One stroke of a broad pen along a curved spine with round ends, as a traced
// outline: knots and controls taking turns, every point about 15 units apart.
std::vector<TPointSpec> Stroke(std::mt19937& aRandom) {
    std::uniform_real_distribution<double> place(100, 900);
    std::uniform_real_distribution<double> bend(-300, 300);
    std::uniform_real_distribution<double> width(35, 90);
    const double x0 = place(aRandom), y0 = place(aRandom);
    const double x2 = place(aRandom), y2 = place(aRandom);
    const double x1 = (x0 + x2) / 2 + bend(aRandom), y1 = (y0 + y2) / 2 + bend(aRandom);
    const double half = width(aRandom) / 2;
    const auto spine = [&](double t) {
        const double s = 1 - t;
        return std::pair<double, double>{s * s * x0 + 2 * s * t * x1 + t * t * x2,
                                         s * s * y0 + 2 * s * t * y1 + t * t * y2};
    };
    const auto normal = [&](double t) {
        const double dx = 2 * (1 - t) * (x1 - x0) + 2 * t * (x2 - x1);
        const double dy = 2 * (1 - t) * (y1 - y0) + 2 * t * (y2 - y1);
        const double length = std::max(std::hypot(dx, dy), 1e-9);
        return std::pair<double, double>{-dy / length, dx / length};
    };
    std::vector<std::pair<double, double>> outline;
    constexpr int kSteps = 40;
    for (int i = 0; i <= kSteps; ++i) {
        const double t = double(i) / kSteps;
        const auto [x, y] = spine(t);
        const auto [nx, ny] = normal(t);
        outline.emplace_back(x + nx * half, y + ny * half);
    }
    for (int k = 1; k < 8; ++k) {
        const auto [x, y] = spine(1);
        const auto [nx, ny] = normal(1);
        const double a = std::atan2(ny, nx) - k * kPi / 8;
        outline.emplace_back(x + std::cos(a) * half, y + std::sin(a) * half);
    }
    for (int i = kSteps; i >= 0; --i) {
        const double t = double(i) / kSteps;
        const auto [x, y] = spine(t);
        const auto [nx, ny] = normal(t);
        outline.emplace_back(x - nx * half, y - ny * half);
    }
    for (int k = 1; k < 8; ++k) {
        const auto [x, y] = spine(0);
        const auto [nx, ny] = normal(0);
        const double a = std::atan2(-ny, -nx) - k * kPi / 8;
        outline.emplace_back(x + std::cos(a) * half, y + std::sin(a) * half);
    }
    std::vector<TPointSpec> points;
    for (size_t i = 0; i < outline.size(); ++i)
        points.push_back(
            {double(Round(outline[i].first)), double(Round(outline[i].second)), i % 2 == 0});
    return points;
}

const std::vector<TGlyph>& Glyphs() {
    static const std::vector<TGlyph> glyphs = [] {
        std::mt19937 random(2024);
        std::uniform_int_distribution<int> strokes(2, 5);
        std::vector<TGlyph> list;
        for (int g = 0; g < kGlyphs; ++g) {
            TGlyph glyph;
            const int n = strokes(random);
            for (int s = 0; s < n; ++s)
                glyph.push_back(Stroke(random));
            list.push_back(std::move(glyph));
        }
        return list;
    }();
    return glyphs;
}

void Fill(const TGlyph& aGlyph, TOutlineContours& aContours) {
    for (const auto& points : aGlyph) {
        auto contour = std::make_unique<TContour>(bcQuadraticTTF);
        for (const TPointSpec& p : points)
            contour->AddNewPointDouble(p.X, p.Y, p.On);
        aContours.Add(std::move(contour));
    }
}

void Dump(const QString& aPath) {
    QJsonArray glyphs;
    for (const TGlyph& glyph : Glyphs()) {
        QJsonArray contours;
        for (const auto& points : glyph) {
            QJsonArray contour;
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
        failed = 0;
        for (const TGlyph& glyph : Glyphs()) {
            TOutlineContours source;
            Fill(glyph, source);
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
    aState.SetItemsProcessed(aState.iterations() * kGlyphs);
}
BENCHMARK(BM_UnionOfStrokeGlyphs)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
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
