#pragma once

#include <QImage>
#include <cstdint>
#include <functional>
#include <vector>

#include "template/generation/BlackAndWhiteGrid.h"
#include "template/generation/TemplateToFontOptions.h"

namespace qm {

class TAppSettings;
class TFontTemplate;

// Pages narrower or lower than this are refused.
inline constexpr int32_t kMinimumPageSide = 10;
// A frame whose sides depart further from a rectangle, in degrees, is refused.
inline constexpr double kMaximumSkew = 0.75;

// One 8-connected (or radius-3-connected) group of dark pixels.
struct TDarkComponentInfo {
    int32_t StartX = 0, StartY = 0, Count = 0;
    int32_t MinX = 0, MaxX = 0, MinY = 0, MaxY = 0;
    bool Central = false;
    // The pixel a scan column by column meets first: the least y in column MinX.
    int32_t FirstY = 0;
};

// A corner of the frame at the outer edge of its corner pixel, in page pixels
// measured from the page's top-left edge (pixel (i, j) spans i .. i + 1 and
// j .. j + 1): a frame that spans pixels 10 to 19 is 10 pixels wide.
struct TFrameCorner {
    bool Found = false;
    double X = 0, Y = 0;
};

// After detection the corners are those of the cell grid, below the page
// header, exact (not rounded to pixels).
struct TTemplateFrameInfo {
    bool Found = false;
    double Skew = 0;
    TFrameCorner TopLeft, BottomLeft, TopRight, BottomRight;
};

// A page as the cells are cut from it: its luminance, and the one-bit grid
// that is black where the printed frame and its ruled lines are.
struct TAnalysedPage {
    std::vector<uint8_t> Luminance;
    int32_t Width = 0, Height = 0;
    TBlackAndWhiteGrid Frame;

    // White outside the page.
    uint8_t At(int32_t aX, int32_t aY) const {
        return (aX >= 0 && aY >= 0 && aX < Width && aY < Height)
                   ? Luminance[size_t(aY) * size_t(Width) + size_t(aX)]
                   : 255;
    }
};

// Template detection on one page: reads the page as luminance, finds the
// printed frame as the largest central group of dark pixels, its corners and
// skew, and places the corners of the cell grid within it. Reused page after
// page; its buffers stay allocated.
class TPageAnalysis {
public:
    // aCancelled is asked during the long scans; may be empty. aTemplate and
    // aSettings (which give the printed layout) outlive the analysis.
    TPageAnalysis(const TFontTemplate& aTemplate, const TAppSettings& aSettings,
                  std::function<bool()> aCancelled);

    // Takes in a page of at least kMinimumPageSide pixels each way and answers
    // the threshold in force: aThreshold, or the page's automatic choice when
    // it is -1. May raise when memory runs out.
    int32_t Load(const QImage& aPage, int32_t aThreshold);
    // Finds the frame with aThreshold (a pixel is dark below it) and the cell
    // grid's corners. NoFrame, FrameOffPicture, CornerMissing, Skewed or
    // NoCrossing when the page shows no usable template; None otherwise and
    // when cancelled. aFrame holds the grid's corners and the skew unless the
    // result is NoFrame, FrameOffPicture or NoCrossing.
    TTemplateError FindGrid(int32_t aThreshold, TTemplateFrameInfo& aFrame);

    const TAnalysedPage& Page() const { return fPage; }

    // The automatic threshold of a page.
    static int32_t DetectThreshold(const QImage& aPage);
    // The stricter threshold the printed frame is found with.
    static int32_t FrameThreshold(int32_t aThreshold);

private:
    bool Cancelled() const { return fCancelled && fCancelled(); }
    bool FindTemplateFrame(int32_t aThreshold, TDarkComponentInfo& aInfo);
    void FloodDarkComponent(int32_t aX, int32_t aY, int32_t aThreshold, TDarkComponentInfo& aInfo);
    // The corners of the frame's ink, its skew and the grid's corners within
    // it: CornerMissing, NoCrossing, or None (also when cancelled).
    TTemplateError FindCorners(TTemplateFrameInfo& aFrame);
    // The frame's corners where its sides' outer ink edges cross.
    void MeasureFrameEdges(TTemplateFrameInfo& aFrame) const;

    const TFontTemplate& fTemplate;
    const TAppSettings& fSettings;
    const std::function<bool()> fCancelled;
    TAnalysedPage fPage;
    // The work list of the flood fills, packed coordinates, 4 bytes a pixel;
    // after a flood it holds the component.
    std::vector<uint32_t> fStack;
    // The pixels of the largest frame candidate met so far.
    std::vector<uint32_t> fFrameComponent;
};

}  // namespace qm
