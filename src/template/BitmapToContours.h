#pragma once

#include <QImage>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/threading/ProgressThread.h"
#include "fontdata/types/Geometry.h"

namespace qm {

class TTraceGrid;
class TOutlineContours;

enum TBitmapPositionType : uint8_t { bptImage, bptContours };

enum TBitmapPositionOrigin : uint8_t {
    bpoLeftTop,
    bpoMidTop,
    bpoRightTop,
    bpoLeftMid,
    bpoMidMid,
    bpoRightMid,
    bpoLeftBottom,
    bpoMidBottom,
    bpoRightBottom
};

// Turns one bitmap into closed quadratic contours in font units: thresholds it
// into ink and paper, optionally smooths, thickens or thins the ink, walks the
// boundary of every ink region along the pixel edges, fits curves between the
// corners it finds and places the result.
//
// Either run it in the calling thread with ExecuteWithoutMultiThreadingEx, or
// call Init and Start it as its own worker, which reports progress and stops
// after the current step when terminated.
class TBitmapToContours : public TProgressThreadEx {
public:
    TBitmapToContours();
    ~TBitmapToContours() override;

    // The source; callers assign their picture into it.
    QImage& ConversionBitmapOrg() { return fConversionBitmapOrg; }
    const QImage& ConversionBitmapOrg() const { return fConversionBitmapOrg; }

    // The source as ink already: aWidth x aHeight bytes, row by row, 0 for ink
    // and any other value for paper, copied. It stands in for
    // ConversionBitmapOrg until cleared with an empty size, and is traced as it
    // is: no threshold, no resize, no smoothing of the picture (SmoothFilter
    // still shapes the fitted curves, InvertBitmap still reads EdgeGreys).
    void SetInk(const uint8_t* aInk, int32_t aWidth, int32_t aHeight);

    // Grey level at or below which a pixel is ink.
    uint8_t Threshold() const { return fThreshold; }
    void SetThreshold(uint8_t aValue) { fThreshold = aValue; }
    // Light pixels are ink: white writing on black.
    bool InvertBitmap() const { return fInvertBitmap; }
    void SetInvertBitmap(bool aValue) { fInvertBitmap = aValue; }
    // 0 none, 1 a 3 x 3 kernel, 2 a 5 x 5 kernel.
    int32_t SmoothFilter() const { return fSmoothFilter; }
    void SetSmoothFilter(int32_t aValue) { fSmoothFilter = aValue; }
    // > 0: that many one-pixel dilations of the ink, < 0: that many erosions;
    // at most half the working image's smaller side either way.
    int32_t Erode() const { return fErode; }
    void SetErode(int32_t aValue) { fErode = aValue; }
    // Keep the raw pixel outlines: no size filter, no corners, no curves.
    bool PixelTrace() const { return fPixelTrace; }
    void SetPixelTrace(bool aValue) { fPixelTrace = aValue; }
    // Working pixels by which every boundary is moved into the ink (out of it
    // when negative) before the curves are fitted; 0 keeps the pixel edges.
    double EdgeShift() const { return fEdgeShift; }
    void SetEdgeShift(double aValue) { fEdgeShift = aValue; }
    // The grey picture the source was thresholded from, of the source's size,
    // with the grey of its paper and of its ink. With it every
    // boundary point is placed where these greys fade to half across its edge;
    // EdgeShift then moves only the points whose greys hold no edge within
    // reach. A null picture, or one of another size, leaves EdgeShift to move
    // them all.
    const QImage& EdgeGreys() const { return fEdgeGreys; }
    void SetEdgeGreys(const QImage& aGreys, uint8_t aPaper, uint8_t aInk) {
        fEdgeGreys = aGreys;
        fEdgePaper = aPaper;
        fEdgeInk = aInk;
    }
    // Pixel contours with more points are dropped.
    int32_t MaximumPointsInCountour() const { return fMaximumPointsInCountour; }
    void SetMaximumPointsInCountour(int32_t aValue) { fMaximumPointsInCountour = aValue; }
    // Scale of the source before tracing.
    double Resize() const { return fResize; }
    void SetResize(double aValue) { fResize = aValue; }
    // Font units per working pixel.
    double Multiplier() const { return fMultiplier; }
    void SetMultiplier(double aValue) { fMultiplier = aValue; }
    TBitmapPositionType BitmapPositionType() const { return fBitmapPositionType; }
    void SetBitmapPositionType(TBitmapPositionType aValue) { fBitmapPositionType = aValue; }
    TBitmapPositionOrigin BitmapPositionOrigin() const { return fBitmapPositionOrigin; }
    void SetBitmapPositionOrigin(TBitmapPositionOrigin aValue) { fBitmapPositionOrigin = aValue; }
    // Font-unit position of the origin.
    TPoint GlyphPosition() const { return fGlyphPosition; }
    void SetGlyphPosition(const TPoint& aValue) { fGlyphPosition = aValue; }

    // The box of the scaled contours before the flip to y up.
    const TDoubleRect& CountoursBoundingRectangle() const { return fCountoursBoundingRectangle; }
    // The result of the last run.
    const TOutlineContours& Contours() const { return *fContours; }
    TOutlineContours& Contours() { return *fContours; }

    // Prepares the work grid from the source at the working size. Nothing is
    // prepared for an empty source or a working size of 0, nor for settings
    // beyond the tracer's bounds: a resize that is no number or makes the
    // working image larger than 64 megapixels, or more erosions or dilations
    // than half the working image's smaller side. The run then fails with "Image
    // is too complex. The operation is cancelled.", as it does for a multiplier
    // that is no number or places points beyond the outline range, and for
    // pixel contours of more than 4 million points.
    void Init() override;
    // Init, then the work, both in the calling thread.
    void ExecuteWithoutMultiThreadingEx();
    // The ink as the tracer would see it after thresholding, smoothing and
    // erosion or dilation: black on white at the working size. No contours are
    // made. Without a source the previous preview comes back unchanged.
    const QImage& PreviewContours();

protected:
    void DoExecute() override;

private:
    // Builds the grid of grey levels, or of ink from SetInk; false when
    // nothing can be prepared.
    bool PrepareGrid();
    bool HasInk() const { return fInkWidth > 0 && fInkHeight > 0; }
    // The size of the source the tracer takes.
    QSize SourceSize() const;
    // The prepared grid thresholded (and smoothed) unless it is ink already.
    std::unique_ptr<TTraceGrid> ThresholdGrid(std::unique_ptr<TTraceGrid> aGrid) const;
    // Loads EdgeGreys at the working size the grid was prepared at.
    void PrepareEdgeGreys();
    void Work();
    void PlaceContours();

    QImage fConversionBitmapOrg;
    std::vector<uint8_t> fInk;
    int32_t fInkWidth = 0;
    int32_t fInkHeight = 0;
    QImage ThePreviewBitmap2;
    uint8_t fThreshold = 128;
    bool fInvertBitmap = false;
    int32_t fSmoothFilter = 0;
    int32_t fErode = 0;
    bool fPixelTrace = false;
    int32_t fMaximumPointsInCountour = 100000;
    double fEdgeShift = 0.0;
    QImage fEdgeGreys;
    uint8_t fEdgePaper = 255;
    uint8_t fEdgeInk = 0;
    double fResize = 1.0;
    double fMultiplier = 0.0;
    TBitmapPositionType fBitmapPositionType = bptImage;
    TBitmapPositionOrigin fBitmapPositionOrigin = bpoLeftTop;
    TPoint fGlyphPosition;
    TDoubleRect fCountoursBoundingRectangle;
    std::unique_ptr<TOutlineContours> fContours;
    int32_t fSourceWidth = 0;
    int32_t fSourceHeight = 0;
    // Init found the settings beyond the tracer's bounds; the run then fails.
    bool fSettingsRefused = false;
    // The work grid, a byte per working pixel.
    std::unique_ptr<TTraceGrid> TheDynamicIntegerArray;
    // EdgeGreys at the working size, prepared with the grid: grey bytes, and
    // the grey level the tracer takes each byte for.
    QImage fEdgeGreyBytes;
    std::array<uint8_t, 256> fEdgeGreyLevels{};
};

}  // namespace qm
