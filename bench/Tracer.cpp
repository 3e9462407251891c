// The bitmap tracer against potrace on the same glyph cells: how closely the
// filled outlines cover the input ink (IoU), how many points they need, and
// how long one cell takes. The cells are letters, digits and signs of DejaVu
// Sans and Comic Neue drawn about 200 pixels high, as a scanned template cell
// would be.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <cstdio>
#include <memory>
#include <vector>

#include "PotraceTrace.h"
#include "outline/contours/OutlineContours.h"
#include "support/GlyphCells.h"
#include "template/BitmapToContours.h"
#include "template/ProgramServices.h"

using namespace qm;

namespace {

constexpr int kCellHeight = 200;
constexpr int kMargin = 10;
constexpr int kThreshold = 128;
constexpr const char32_t* kCharacters =
    U"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789&@?%";

struct TCell {
    QString Label;
    QImage Image;
    std::vector<bool> Ink;
};

struct TOutcome {
    double IoU = 0;
    int64_t Points = 0;
};

const std::vector<TCell>& Cells() {
    static const std::vector<TCell> cells = [] {
        std::vector<TCell> result;
        for (const test::TCellFont& font : test::kCellFonts)
            for (const char32_t* c = kCharacters; *c; ++c) {
                QImage image =
                    test::RenderGlyph(QString::fromLatin1(font.File), *c, kCellHeight, kMargin);
                if (image.isNull()) continue;
                std::vector<bool> ink = test::InkMask(image, kThreshold);
                const QString label =
                    QStringLiteral("%1 %2").arg(QLatin1String(font.Name), QString::fromUcs4(c, 1));
                result.push_back({label, std::move(image), std::move(ink)});
            }
        return result;
    }();
    return cells;
}

double IoU(const TCell& aCell, const QPainterPath& aPath) {
    const int width = aCell.Image.width();
    const int height = aCell.Image.height();
    return test::CompareMasks(aCell.Ink, test::FillMask(aPath, width, height), width, height, 0)
        .IoU;
}

// --- Ours ----------------------------------------------------------------------------

// The tracer as the generation worker runs it, but at one font unit per pixel
// and placed so that image coordinates come back as (x, height - y).
std::unique_ptr<TBitmapToContours> TraceOurs(const QImage& aImage) {
    auto tracer = std::make_unique<TBitmapToContours>();
    tracer->ConversionBitmapOrg() = aImage;
    tracer->SetThreshold(kThreshold);
    tracer->SetMultiplier(1);
    tracer->SetBitmapPositionOrigin(bpoLeftBottom);
    tracer->ExecuteWithoutMultiThreadingEx();
    return tracer;
}

TOutcome MeasureOurs(const TCell& aCell) {
    TOutcome outcome;
    QPainterPath path;
    const auto tracer = TraceOurs(aCell.Image);
    const double height = aCell.Image.height();
    const TOutlineContours& contours = tracer->Contours();
    for (qsizetype c = 0; c < contours.Count(); ++c) {
        std::vector<TTrueTypePoint> points;
        for (const TTrueTypePoint* point : *contours[c]) {
            points.push_back(*point);
            points.back().Coordinate.Y = height - point->Coordinate.Y;
        }
        outcome.Points += qsizetype(points.size());
        path.addPath(test::QuadraticPath(points));
    }
    outcome.IoU = IoU(aCell, path);
    return outcome;
}

// --- potrace ---------------------------------------------------------------------------

using bench::TPotraceBitmap;
using bench::TPotraceState;

TOutcome MeasurePotrace(const TCell& aCell) {
    TOutcome outcome;
    TPotraceBitmap bitmap(aCell.Image, kThreshold);
    TPotraceState trace;
    trace.State = potrace_trace(trace.Params, &bitmap.Bitmap);
    if (!trace.State || trace.State->status != POTRACE_STATUS_OK) return outcome;
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    for (potrace_path_t* p = trace.State->plist; p; p = p->next) {
        const potrace_curve_t& curve = p->curve;
        if (curve.n == 0) continue;
        const auto point = [](const potrace_dpoint_t& d) { return QPointF(d.x, d.y); };
        path.moveTo(point(curve.c[curve.n - 1][2]));
        for (int i = 0; i < curve.n; ++i) {
            if (curve.tag[i] == POTRACE_CURVETO) {
                path.cubicTo(point(curve.c[i][0]), point(curve.c[i][1]), point(curve.c[i][2]));
                outcome.Points += 3;
            } else {
                path.lineTo(point(curve.c[i][1]));
                path.lineTo(point(curve.c[i][2]));
                outcome.Points += 2;
            }
        }
        path.closeSubpath();
    }
    outcome.IoU = IoU(aCell, path);
    return outcome;
}

// --- Benchmarks --------------------------------------------------------------------------

// Time per cell is wall time, so that any wait of the tracer (for a thread, a
// lock or the main thread) counts, which the main thread's CPU clock would
// leave out. Both tracers run under UseRealTime, so the per_cell counter
// divides real time too.
template <typename Trace>
void PerCell(benchmark::State& state, Trace&& aTrace) {
    const auto& cells = Cells();
    for (auto _ : state)
        for (const TCell& cell : cells)
            aTrace(cell);
    state.counters["per_cell"] =
        benchmark::Counter(double(cells.size()), benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}

void OursPerCell(benchmark::State& state) {
    PerCell(state, [](const TCell& aCell) {
        const auto tracer = TraceOurs(aCell.Image);
        benchmark::DoNotOptimize(tracer->Contours().Count());
    });
}
BENCHMARK(OursPerCell)->UseRealTime()->Unit(benchmark::kMillisecond);

void PotracePerCell(benchmark::State& state) {
    PerCell(state, [](const TCell& aCell) {
        TPotraceBitmap bitmap(aCell.Image, kThreshold);
        TPotraceState trace;
        trace.State = potrace_trace(trace.Params, &bitmap.Bitmap);
        benchmark::DoNotOptimize(trace.State);
    });
}
BENCHMARK(PotracePerCell)->UseRealTime()->Unit(benchmark::kMillisecond);

void PrintComparison() {
    const auto& cells = Cells();
    TOutcome ours;
    TOutcome theirs;
    double worstOurs = 1;
    double worstTheirs = 1;
    QStringList oursBehind;
    for (const TCell& cell : cells) {
        const TOutcome a = MeasureOurs(cell);
        const TOutcome b = MeasurePotrace(cell);
        ours.IoU += a.IoU;
        ours.Points += a.Points;
        theirs.IoU += b.IoU;
        theirs.Points += b.Points;
        worstOurs = std::min(worstOurs, a.IoU);
        worstTheirs = std::min(worstTheirs, b.IoU);
        if (a.IoU < b.IoU)
            oursBehind << QStringLiteral("%1 (%2 against %3)")
                              .arg(cell.Label)
                              .arg(a.IoU, 0, 'f', 4)
                              .arg(b.IoU, 0, 'f', 4);
    }
    const double n = double(cells.size());
    std::printf("%zu cells, %d px high\n", cells.size(), kCellHeight);
    std::printf("%-10s %10s %10s %16s\n", "", "mean IoU", "worst IoU", "points/glyph");
    std::printf("%-10s %10.4f %10.4f %16.1f\n", "ours", ours.IoU / n, worstOurs,
                double(ours.Points) / n);
    std::printf("%-10s %10.4f %10.4f %16.1f\n", "potrace", theirs.IoU / n, worstTheirs,
                double(theirs.Points) / n);
    std::printf("ratios ours/potrace: IoU %.4f, points %.3f\n", ours.IoU / theirs.IoU,
                double(ours.Points) / double(theirs.Points));
    std::printf("cells where ours is less close (%lld): %s\n", (long long)oursBehind.size(),
                qPrintable(oursBehind.join(QStringLiteral(", "))));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The tracer is a worker object; its progress reports need the main thread's record.
    TProgramServices services({.FontData = false, .Settings = false, .Languages = false});
    benchmark::Initialize(&argc, argv);
    PrintComparison();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    services.Finish();
    return 0;
}
