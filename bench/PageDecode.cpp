// Decoding one completed template page (A4 at 300 dpi) into the 32-bit frame the
// generation worker reads: a JPEG as scanners deliver it and an LZW TIFF page.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>
#include <cstdio>

#include "core/system/ImageFrames.h"

namespace {

constexpr int kWidth = 2480;   // 210 mm at 300 dpi
constexpr int kHeight = 3508;  // 297 mm

// Both paths are set by WritePages and point into main's temporary directory, so they are good
// only while that directory exists.
QString gJpeg;
QString gTiff;

// A page that looks like a filled-in template: a frame, a grid of cells with guide
// lines and a hand-drawn stroke in each, on slightly uneven paper.
QImage MakePage() {
    QImage page(kWidth, kHeight, QImage::Format_RGB32);
    page.fill(QColor(250, 249, 245));
    QPainter p(&page);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 6));
    p.drawRect(120, 160, kWidth - 240, kHeight - 320);
    const int cols = 8, rows = 12;
    // The casts keep the cell sizes fractional: a row is 3188 / 12 = 265.67 pixels high, where
    // whole-number division would give 265 and end the grid 8 pixels above the frame's lower edge.
    const double cw = (kWidth - 240) / double(cols), ch = (kHeight - 320) / double(rows);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const QRectF cell(120 + c * cw, 160 + r * ch, cw, ch);
            p.setPen(QPen(QColor(120, 120, 120), 2));
            p.drawRect(cell);
            p.setPen(QPen(QColor(170, 200, 230), 1));
            p.drawLine(cell.left(), cell.top() + ch * 0.7, cell.right(), cell.top() + ch * 0.7);
            p.setPen(QPen(QColor(20, 20, 60), 9, Qt::SolidLine, Qt::RoundCap));
            QPainterPath stroke;
            stroke.moveTo(cell.left() + cw * 0.25, cell.top() + ch * 0.7);
            // The control points move with the column and row (the first from 0.2 to 0.55 of the
            // width, the second from 0.2 to 0.53 of the height), so no two cells hold the same
            // stroke.
            stroke.cubicTo(cell.left() + cw * (0.2 + 0.05 * c), cell.top() + ch * 0.1,
                           cell.left() + cw * 0.8, cell.top() + ch * (0.2 + 0.03 * r),
                           cell.left() + cw * 0.7, cell.top() + ch * 0.7);
            p.drawPath(stroke);
        }
    }
    p.end();
    return page;
}

bool WritePages(const QString& aDir) {
    const QImage page = MakePage();
    gJpeg = aDir + "/page.jpg";
    gTiff = aDir + "/page.tif";
    QImageWriter jpeg(gJpeg, "jpeg");
    jpeg.setQuality(90);
    QImageWriter tiff(gTiff, "tiff");
    tiff.setCompression(1);  // LZW
    // A failed JPEG write skips the TIFF, and either failure makes main stop before any benchmark
    // runs.
    return jpeg.write(page) && tiff.write(page);
}

void Decode(benchmark::State& aState, const QString& aFile) {
    QImage frame;
    for (auto _ : aState) {
        // A new reader for each iteration puts opening the file and decoding it inside the
        // measured time.
        qm::TWICImageEx reader;
        reader.LoadFromFile(aFile);
        reader.GetFrame(frame, 0);
        benchmark::DoNotOptimize(frame.constBits());
    }
    // One page is 2480 * 3508 / 1e6 = 8.7 megapixels; the rate flag divides the total by the
    // measured time, so 50 ms a page would show as 174.
    aState.counters["MPixel/s"] = benchmark::Counter(
        double(kWidth) * kHeight / 1e6 * double(aState.iterations()), benchmark::Counter::kIsRate);
}

void BM_DecodeA4Jpeg(benchmark::State& aState) {
    Decode(aState, gJpeg);
}
void BM_DecodeA4LzwTiff(benchmark::State& aState) {
    Decode(aState, gTiff);
}

BENCHMARK(BM_DecodeA4Jpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeA4LzwTiff)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Set before the application object is made, because Qt picks its platform plugin there; a
    // value the user has set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid() || !WritePages(dir.path())) {
        std::fprintf(stderr, "cannot write the benchmark pages\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
