// libFuzzer target: the bitmap tracer on small grey images with settings the
// input chooses, the out-of-bounds ones among them. A run either gives finite
// points within the outline range or reports its failure.
#include <QImage>
#include <cmath>
#include <limits>

#include "FuzzSupport.h"
#include "core/threading/MainThread.h"
#include "outline/contours/OutlineContours.h"
#include "template/BitmapToContours.h"

using namespace qm;

namespace {
fuzz::TStats gStats{"tracer"};
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::StartGuiApplication(argc, argv);
    // Progress reports go through the main thread, which this one is.
    SetMainThread();
    return 0;
}

// The first 14 bytes are settings, and the rest are grey values row by row. Bytes past the end of
// the input read as 0, so a short input still gives a full image whose remaining pixels are 0.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    ++gStats.Runs;
    fuzz::TCursor in(aData, aSize);
    const int width = 1 + in.Byte() % 48;
    const int height = 1 + in.Byte() % 48;
    const uint8_t flags = in.Byte();
    const double resizes[] = {
        1, 0.5, 2, 0.01, 3.3, 0, -1, std::nan(""), 1e12, std::numeric_limits<double>::infinity()};
    const double multipliers[] = {
        1, 0, 2.5, -1, 1e300, std::nan(""), std::numeric_limits<double>::infinity(), 0.001};
    TBitmapToContours tracer;
    tracer.SetThreshold(in.Byte());
    // The flag byte holds several settings. For example 0x4D inverts the bitmap, leaves pixel
    // trace off, gives smooth filter 3 (19 % 4) and position type 1, and keeps the image opaque
    // because bit 0x20 is clear.
    tracer.SetInvertBitmap(flags & 1);
    tracer.SetPixelTrace(flags & 2);
    tracer.SetSmoothFilter((flags >> 2) % 4);
    // The division is between integers and drops the fraction, so the range is -16 to 15 and bytes
    // from -7 to 7 give 0.
    tracer.SetErode(int8_t(in.Byte()) / 8);
    tracer.SetResize(resizes[in.Byte() % 10]);
    tracer.SetMultiplier(multipliers[in.Byte() % 8]);
    tracer.SetMaximumPointsInCountour(int32_t(in.Word()));
    tracer.SetBitmapPositionType(TBitmapPositionType(flags >> 6 & 1));
    tracer.SetBitmapPositionOrigin(TBitmapPositionOrigin(in.Byte() % 9));
    // Braced initialisers are evaluated left to right, so the first word in the input always
    // becomes the first coordinate.
    tracer.SetGlyphPosition(TPoint{int16_t(in.Word()), int16_t(in.Word())});

    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // With flag 0x20 the alpha equals the grey value, so black pixels are fully
            // transparent and white ones opaque.
            const uint8_t grey = in.Byte();
            image.setPixel(x, y, qRgba(grey, grey, grey, flags & 0x20 ? grey : 255));
        }
    tracer.ConversionBitmapOrg() = image;
    bool failed = false;
    // The tracer reports this failure through the progress title. The flag stays set once raised,
    // because later reports would otherwise clear it.
    tracer.SetOnProgress([&](TProgressThreadEx*, const QString& aTitle, int32_t) {
        failed = failed || aTitle.startsWith(QStringLiteral("Image is too complex"));
    });
    fuzz::Guard(gStats, [&] {
        // Both calls share one guard, so a preview that raises skips the conversion.
        tracer.PreviewContours();
        tracer.ExecuteWithoutMultiThreadingEx();
    });
    if (failed) ++gStats.Refused;
    if (std::getenv("QM_FUZZ_VERBOSE") != nullptr)
        std::fprintf(stderr, "%s, %lld contours\n", failed ? "failed" : "traced",
                     (long long)tracer.Contours().Count());
    const TOutlineContours& contours = tracer.Contours();
    // The check runs after refused and failed runs too: whatever contours the tracer holds at this
    // point must be within range.
    for (qsizetype c = 0; c < contours.Count(); ++c)
        for (const TTrueTypePoint* p : *contours[c])
            if (!IsValidOutlineCoordinate(p->Coordinate.X) ||
                !IsValidOutlineCoordinate(p->Coordinate.Y))
                fuzz::Finding("a traced point outside the outline range");
    return 0;
}
