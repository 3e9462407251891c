#pragma once

#include <QImage>
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "outline/TrueTypePoint.h"

// The stages of the bitmap tracer, each a plain function on the work grid or on
// the contours the previous stage made. TBitmapToContours drives them in order
// and adds progress, cancellation and placement; the benchmarks and the tests
// call them one by one.
//
// The grid (TTraceGrid) holds a byte per pixel, addressed (x, y) like the
// image, x across the width and y down the height; around it lies paper.

namespace qm {

class TTraceGrid;

namespace BitmapTrace {

// Corner bits of an ink cell after corner coding: set where the pixel corner
// touches background, so that a boundary passes through it.
inline constexpr int32_t CornerTopLeft = 2;
inline constexpr int32_t CornerTopRight = 8;
inline constexpr int32_t CornerBottomRight = 32;
inline constexpr int32_t CornerBottomLeft = 128;

// A pixel contour has at least this many points to be fitted.
inline constexpr qsizetype MinimumPointsInContour = 6;

// A point of a pixel contour: a pixel corner, with IsOncurve set where a fitted
// segment will start and OnEdge where the grey levels placed it on the ink's
// edge (PlaceBoundary).
class TAdvancedTrueTypePoint : public TTrueTypePoint {
public:
    TAdvancedTrueTypePoint(double X, double Y) : TTrueTypePoint({X, Y}, true) {}
    bool IsOncurve = false;
    bool OnEdge = false;
};

// Pixel corners one unit step apart, in walking order, ink on the right in image
// coordinates (y down).
using TPixelContour = std::vector<TAdvancedTrueTypePoint>;
// On-curve segment starts, each followed by its control point when the segment
// is curved.
using TFittedContour = std::vector<TTrueTypePoint>;

// An empty grid of aWidth x aHeight cells whose reads outside give 0.
std::unique_ptr<TTraceGrid> CreateWorkGrid(int32_t aWidth, int32_t aHeight);

// aSource drawn smoothly scaled to aWidth x aHeight on a transparent ARGB32
// bitmap, or only converted to ARGB32 when it has that size already; a null
// image when the bitmap cannot be made or painted.
QImage DrawWorkingBitmap(const QImage& aSource, int32_t aWidth, int32_t aHeight);

// The luminance of aPixel composited on white, in whole 256ths; light values
// become ink with aInvert.
inline uint8_t GreyLevel(QRgb aPixel, bool aInvert) {
    const uint16_t grey =
        uint16_t(uint16_t(61 * qRed(aPixel) + 174 * qGreen(aPixel) + 21 * qBlue(aPixel)) >> 8);
    const uint16_t ink = uint16_t(uint16_t((255 - grey) * qAlpha(aPixel)) >> 8);
    return uint8_t((255 - ink) ^ (aInvert ? 255 : 0));
}

// The GreyLevel of each pixel. aBitmap has the grid's size.
void LoadGreyLevels(const QImage& aBitmap, TTraceGrid& aGrid, bool aInvert);
// A grid of aBitmap's size holding the GreyLevel of each of its pixels.
std::unique_ptr<TTraceGrid> GreyLevelGrid(const QImage& aBitmap, bool aInvert);

// A grid of ink and background from aWidth x aHeight bytes, row by row, that
// are 0 for ink and any other value for paper: a picture thresholded already,
// as ThresholdAndSmooth without smoothing would give it.
std::unique_ptr<TTraceGrid> InkGrid(const uint8_t* aBytes, int32_t aWidth, int32_t aHeight);

// Thresholds the grey levels and, with aSmoothFilter 1 (3 x 3) or 2 (5 x 5),
// smooths the black and white result; any other filter value smooths nothing.
// Returns the grid of ink (1) and background (0), which may be aGrid itself.
std::unique_ptr<TTraceGrid> ThresholdAndSmooth(std::unique_ptr<TTraceGrid> aGrid,
                                               uint8_t aThreshold, bool aInvert,
                                               int32_t aSmoothFilter);

// aErode > 0 dilates the ink that many times, < 0 erodes it.
void ErodeOrDilate(TTraceGrid& aGrid, int32_t aErode);

// Codes the grid in place: background stays 0, ink becomes 1 plus the bits
// of its exposed corners.
void CodeCorners(TTraceGrid& aGrid);

// Walks every boundary along the pixel edges, using up the corner bits of
// aCodes. Outer boundaries come out clockwise on the page, holes the other way.
// More than aMaxPoints points in all raise an Exception.
std::vector<TPixelContour> TracePixelContours(
    TTraceGrid& aCodes, int64_t aMaxPoints = std::numeric_limits<int64_t>::max());

// Sets IsOncurve on the points that start fitted segments: the corners and the
// extremes of the contour, looking at the X coordinates, then at the Y ones.
void MarkCorners(TPixelContour& aContour);

// Moves every edge of the contour aShift pixels into the ink (out of it when
// negative), the edge a staircase of pixel steps stands for taken two points
// either side of each point; square corners stay square. The boundary of a
// grey picture lies where its ink fades to half, which a threshold away from
// the middle misses by a fraction of a pixel.
void ShiftBoundary(TPixelContour& aContour, double aShift);

// The grey picture a bitmap was thresholded from, of the bitmap's size, with the
// grey of its paper and of its ink. Its bytes are read where an edge is looked
// for, row by row, Stride apart, each as the grey level Levels gives for it: a
// grey picture needs no copy in another form.
struct TEdgeGreys {
    const uint8_t* Bytes = nullptr;
    qsizetype Stride = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    const std::array<uint8_t, 256>* Levels = nullptr;
    int32_t Paper = 255;
    int32_t Ink = 0;
};

// Moves every point of the contour along the normal of the edge it stands for
// (as ShiftBoundary does) to where the ink of aGreys fades to half across that
// edge, measured on the grey levels along the normal: a boundary thresholded
// from noisy greys follows the ink's true edge rather than the noise, and a
// staircase of pixel steps lies on the slanted edge it stands for. Where the
// contour turns too sharply for its steps to give the normal (corners, stroke
// ends, tight curves), the greys' own slope gives it. A point whose greys hold
// no edge within reach moves by aShift. The points placed are marked OnEdge;
// two marks a few points apart on a stretch that turns smoothly, as the pixel
// steps leave at the two ends of a round extreme, become one between them.
void PlaceBoundary(TPixelContour& aContour, const TEdgeGreys& aGreys, double aShift);

// Called with the number of pixel-contour points passed so far; answering false
// stops the fitting, which then returns what it made up to there.
using TFitProgress = std::function<bool(int64_t aPointsPassed)>;

// Fits quadratic segments between the marked points of every contour, splitting
// a stretch where one curve does not follow the pixels closely enough.
// aSmoothFilter loosens the largest error a curve may have. A contour placed on
// the ink's edge (OnEdge) is followed more closely: its points no longer carry
// the pixel steps.
std::vector<TFittedContour> FitContours(const std::vector<TPixelContour>& aContours,
                                        int32_t aSmoothFilter, const TFitProgress& aProgress = {});

// Ink opaque black, everything else opaque white.
QImage PaintInk(const TTraceGrid& aGrid);

}  // namespace BitmapTrace
}  // namespace qm
