#include "template/BitmapToContours.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "outline/contours/OutlineContours.h"
#include "rtl/Exceptions.h"
#include "rtl/MathUtils.h"
#include "template/BitmapToContoursStages.h"
#include "template/TraceGrid.h"

namespace qm {

namespace {

using BitmapTrace::TFittedContour;
using BitmapTrace::TPixelContour;

const QString STitleStart = QStringLiteral("Start Generating");
const QString STitleAnalyze = QStringLiteral("Analyze Image");
const QString STitleSmooth = QStringLiteral("Smooth Image");
const QString STitleErode = QStringLiteral("Erode or Dilate");
const QString STitleRetrieve = QStringLiteral("Retrieving Contours");
const QString STitleCleanUp = QStringLiteral("Clean up contours");
const QString STitleCoordinates = QStringLiteral("Calculate Glyph Coordinates");
const QString STooComplex = QStringLiteral("Image is too complex. The operation is cancelled.");

// The working image is bounded, so that a resize cannot ask for more memory
// and time than any real picture needs.
constexpr int64_t kMaxWorkingPixels = int64_t(64) * 1024 * 1024;
// Pixel contours with more points than this in all are refused: their memory
// would outgrow the image's many times over.
constexpr int64_t kMaxPixelContourPoints = int64_t(4) * 1024 * 1024;

// The working size for one side of the source; 0 when there is nothing to
// trace, -1 when the size is no number or cannot be held.
int64_t WorkingSize(int32_t aSourceSize, double aResize) {
    const double size = double(aSourceSize) * aResize;
    if (!std::isfinite(size) || size >= double(std::numeric_limits<int32_t>::max())) return -1;
    if (size < 0) return 0;
    return Round(size);
}

// More erosions or dilations than half the smaller side leave nothing further
// to change in any ordinary picture; a count beyond that is refused.
int64_t ErosionBound(int64_t aWidth, int64_t aHeight) {
    return std::max<int64_t>(1, (std::min(aWidth, aHeight) + 1) / 2);
}

template <typename Points>
void AddContour(TOutlineContours& aContours, const Points& aPoints) {
    auto contour = std::make_unique<TContour>(bcQuadraticTTF);
    for (const auto& point : aPoints)
        contour->AddNewPointDouble(point.Coordinate.X, point.Coordinate.Y, point.OnCurve);
    aContours.Add(std::move(contour));
}

}  // namespace

TBitmapToContours::TBitmapToContours()
    // Mostly run in the caller's thread, once per cell: the carrier thread is
    // made only when the tracer is started as a worker of its own.
    : TProgressThreadEx(QStringLiteral("TBitmapToContours"), true, false, TCarrierStart::OnStart),
      fContours(std::make_unique<TOutlineContours>()) {}

TBitmapToContours::~TBitmapToContours() {
    // The worker reads the members below; it must be gone before they are.
    BeforeDestruction();
}

void TBitmapToContours::Init() {
    TheDynamicIntegerArray.reset();
    fEdgeGreyBytes = QImage();
    fSourceWidth = 0;
    fSourceHeight = 0;
    if (PrepareGrid()) PrepareEdgeGreys();
}

void TBitmapToContours::SetInk(const uint8_t* aInk, int32_t aWidth, int32_t aHeight) {
    if (aInk == nullptr || aWidth <= 0 || aHeight <= 0) {
        fInk.clear();
        fInkWidth = fInkHeight = 0;
        return;
    }
    fInk.assign(aInk, aInk + size_t(aWidth) * size_t(aHeight));
    fInkWidth = aWidth;
    fInkHeight = aHeight;
}

QSize TBitmapToContours::SourceSize() const {
    return HasInk() ? QSize(fInkWidth, fInkHeight) : fConversionBitmapOrg.size();
}

std::unique_ptr<TTraceGrid> TBitmapToContours::ThresholdGrid(
    std::unique_ptr<TTraceGrid> aGrid) const {
    if (HasInk()) return aGrid;
    return BitmapTrace::ThresholdAndSmooth(std::move(aGrid), fThreshold, fInvertBitmap,
                                           fSmoothFilter);
}

bool TBitmapToContours::PrepareGrid() {
    fSettingsRefused = false;
    if (HasInk()) {
        if (int64_t(fInkWidth) * fInkHeight > kMaxWorkingPixels ||
            std::abs(int64_t(fErode)) > ErosionBound(fInkWidth, fInkHeight)) {
            fSettingsRefused = true;
            return false;
        }
        TheDynamicIntegerArray = BitmapTrace::InkGrid(fInk.data(), fInkWidth, fInkHeight);
        fSourceWidth = fInkWidth;
        fSourceHeight = fInkHeight;
        return true;
    }
    if (fConversionBitmapOrg.isNull()) return false;
    const int64_t width = WorkingSize(fConversionBitmapOrg.width(), fResize);
    const int64_t height = WorkingSize(fConversionBitmapOrg.height(), fResize);
    if (width == 0 || height == 0) return false;
    if (width < 0 || height < 0 || width * height > kMaxWorkingPixels ||
        std::abs(int64_t(fErode)) > ErosionBound(width, height)) {
        fSettingsRefused = true;
        return false;
    }
    const QImage working = BitmapTrace::DrawWorkingBitmap(fConversionBitmapOrg, width, height);
    if (working.isNull()) return false;
    TheDynamicIntegerArray = BitmapTrace::GreyLevelGrid(working, fInvertBitmap);
    fSourceWidth = int32_t(width);
    fSourceHeight = int32_t(height);
    return true;
}

void TBitmapToContours::PrepareEdgeGreys() {
    fEdgeGreyBytes = QImage();
    if (fEdgeGreys.isNull() || fEdgeGreys.size() != SourceSize() || fEdgePaper == fEdgeInk ||
        fSourceWidth <= 0 || fSourceHeight <= 0)
        return;
    // A grey picture of the working size is read where the edges are, byte by
    // byte, each taken for the level its pixel would load as.
    if (fEdgeGreys.format() == QImage::Format_Grayscale8 &&
        fEdgeGreys.size() == QSize(fSourceWidth, fSourceHeight)) {
        for (int32_t g = 0; g < 256; ++g)
            fEdgeGreyLevels[size_t(g)] = BitmapTrace::GreyLevel(qRgb(g, g, g), fInvertBitmap);
        fEdgeGreyBytes = fEdgeGreys;
        return;
    }
    const QImage working = BitmapTrace::DrawWorkingBitmap(fEdgeGreys, fSourceWidth, fSourceHeight);
    if (working.isNull()) return;
    QImage levels(fSourceWidth, fSourceHeight, QImage::Format_Grayscale8);
    if (levels.isNull()) return;
    for (int32_t y = 0; y < fSourceHeight; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(working.constScanLine(y));
        uint8_t* level = levels.scanLine(y);
        for (int32_t x = 0; x < fSourceWidth; ++x)
            level[x] = BitmapTrace::GreyLevel(line[x], fInvertBitmap);
    }
    for (int32_t g = 0; g < 256; ++g)
        fEdgeGreyLevels[size_t(g)] = uint8_t(g);
    fEdgeGreyBytes = std::move(levels);
}

void TBitmapToContours::ExecuteWithoutMultiThreadingEx() {
    Init();
    Work();
}

void TBitmapToContours::DoExecute() {
    Work();
}

const QImage& TBitmapToContours::PreviewContours() {
    if (fConversionBitmapOrg.isNull() && !HasInk()) return ThePreviewBitmap2;
    // A grid of its own, so that a grid prepared for a run stays as it is.
    std::unique_ptr<TTraceGrid> prepared = std::move(TheDynamicIntegerArray);
    const int32_t width = fSourceWidth;
    const int32_t height = fSourceHeight;
    const bool refused = fSettingsRefused;
    if (PrepareGrid()) {
        auto grid = ThresholdGrid(std::move(TheDynamicIntegerArray));
        BitmapTrace::ErodeOrDilate(*grid, fErode);
        ThePreviewBitmap2 = BitmapTrace::PaintInk(*grid);
    }
    TheDynamicIntegerArray = std::move(prepared);
    fSourceWidth = width;
    fSourceHeight = height;
    fSettingsRefused = refused;
    return ThePreviewBitmap2;
}

void TBitmapToContours::Work() {
    fContours->Clear();
    fCountoursBoundingRectangle = TDoubleRect();
    // The grid is used up by this run whatever happens.
    std::unique_ptr<TTraceGrid> grid = std::move(TheDynamicIntegerArray);
    const QImage edgeGreys = std::exchange(fEdgeGreyBytes, QImage());
    const std::array<uint8_t, 256> edgeLevels = fEdgeGreyLevels;
    const bool refused = std::exchange(fSettingsRefused, false);

    // Pixel contours stand as the result until fitted ones replace them, also
    // when the work stops or fails in between.
    std::vector<TPixelContour> pixelContours;
    bool pixelContoursStand = false;
    const auto publishPixelContours = [&] {
        if (!pixelContoursStand) return;
        fContours->Clear();
        for (const TPixelContour& contour : pixelContours)
            AddContour(*fContours, contour);
        pixelContoursStand = false;
    };

    try {
        ReportProgress(STitleStart, 0);
        if (refused || !std::isfinite(fMultiplier) || !std::isfinite(fEdgeShift))
            throw Exception(QStringLiteral("Tracer settings out of bounds"));
        if (!grid || Terminated()) return;
        // The grey levels were loaded by Init.
        ReportProgress(STitleAnalyze, 1);
        if (Terminated()) return;

        ReportProgress(STitleSmooth, 3);
        grid = ThresholdGrid(std::move(grid));
        if (Terminated()) return;

        ReportProgress(STitleErode, 5);
        BitmapTrace::ErodeOrDilate(*grid, fErode);
        if (Terminated()) return;

        ReportProgress(STitleRetrieve, 7);
        BitmapTrace::CodeCorners(*grid);
        if (Terminated()) return;

        ReportProgress(STitleRetrieve, 8);
        pixelContours = BitmapTrace::TracePixelContours(*grid, kMaxPixelContourPoints);
        grid.reset();
        pixelContoursStand = true;
        if (Terminated()) {
            publishPixelContours();
            return;
        }

        if (!fPixelTrace) {
            std::erase_if(pixelContours, [this](const TPixelContour& aContour) {
                const qsizetype count = qsizetype(aContour.size());
                return count < BitmapTrace::MinimumPointsInContour ||
                       count > qsizetype(fMaximumPointsInCountour);
            });

            ReportProgress(STitleRetrieve, 9);
            // Inverted, the greys were flipped with the source's, and so are
            // the paper's and the ink's.
            const BitmapTrace::TEdgeGreys greys{
                edgeGreys.isNull() ? nullptr : edgeGreys.constBits(),
                edgeGreys.bytesPerLine(),
                edgeGreys.width(),
                edgeGreys.height(),
                &edgeLevels,
                fInvertBitmap ? 255 - fEdgePaper : fEdgePaper,
                fInvertBitmap ? 255 - fEdgeInk : fEdgeInk};
            for (TPixelContour& contour : pixelContours) {
                BitmapTrace::MarkCorners(contour);
                BitmapTrace::PlaceBoundary(contour, greys, fEdgeShift);
            }
            if (Terminated()) {
                publishPixelContours();
                return;
            }

            ReportProgress(STitleRetrieve, 10);
            int64_t total = 0;
            for (const TPixelContour& contour : pixelContours)
                total += int64_t(contour.size());
            const std::vector<TFittedContour> fitted =
                BitmapTrace::FitContours(pixelContours, fSmoothFilter, [&](int64_t aPassed) {
                    ReportProgress(STitleRetrieve,
                                   int32_t(11 + Round(88.0 * double(aPassed) / double(total))));
                    return !Terminated();
                });
            pixelContoursStand = false;
            for (const TFittedContour& contour : fitted)
                AddContour(*fContours, contour);
            if (Terminated()) return;
        } else {
            publishPixelContours();
        }

        ReportProgress(STitleCleanUp, 99);
        fContours->RemoveRedundantPoints(true, true, 0, 0);
        if (Terminated()) return;

        ReportProgress(STitleCoordinates, 100);
        PlaceContours();
    } catch (...) {
        publishPixelContours();
        ReportProgress(STooComplex, 100, true);
    }
}

void TBitmapToContours::PlaceContours() {
    const double m = fMultiplier;
    for (qsizetype c = 0; c < fContours->Count(); ++c)
        for (TTrueTypePoint* point : *fContours->Items(c)) {
            point->Coordinate.X *= m;
            point->Coordinate.Y *= m;
        }
    fCountoursBoundingRectangle = fContours->CalculateContourVisualBoundings();

    // The reference rectangle in y-up terms, Top the smaller y.
    const double height = double(fSourceHeight) * m;
    TDoubleRect reference;
    if (fBitmapPositionType == bptImage) {
        reference.Right = double(fSourceWidth - 1) * m;
        reference.Bottom = double(fSourceHeight - 1) * m;
    } else {
        reference.Left = fCountoursBoundingRectangle.Left;
        reference.Right = fCountoursBoundingRectangle.Right;
        reference.Top = height - fCountoursBoundingRectangle.Bottom;
        reference.Bottom = height - fCountoursBoundingRectangle.Top;
    }

    double originX = reference.Left;
    switch (fBitmapPositionOrigin) {
        case bpoMidTop:
        case bpoMidMid:
        case bpoMidBottom:
            originX = (reference.Left + reference.Right) / 2;
            break;
        case bpoRightTop:
        case bpoRightMid:
        case bpoRightBottom:
            originX = reference.Right;
            break;
        default:
            break;
    }
    // Top origins take the upper edge in font space, which is the Bottom field.
    double originY = reference.Top;
    switch (fBitmapPositionOrigin) {
        case bpoLeftTop:
        case bpoMidTop:
        case bpoRightTop:
            originY = reference.Bottom;
            break;
        case bpoLeftMid:
        case bpoMidMid:
        case bpoRightMid:
            originY = (reference.Top + reference.Bottom) / 2;
            break;
        default:
            break;
    }

    bool valid = true;
    for (qsizetype c = 0; c < fContours->Count(); ++c)
        for (TTrueTypePoint* point : *fContours->Items(c)) {
            const double x = point->Coordinate.X;
            const double y = height - point->Coordinate.Y;
            point->Coordinate.X = fGlyphPosition.X + x - originX;
            point->Coordinate.Y = fGlyphPosition.Y + y - originY;
            valid = valid && IsValidOutlineCoordinate(point->Coordinate.X) &&
                    IsValidOutlineCoordinate(point->Coordinate.Y);
        }
    // A multiplier that throws the points out of any outline's range fails the run.
    if (!valid) {
        fContours->Clear();
        throw Exception(QStringLiteral("Traced points out of range"));
    }
}

}  // namespace qm
