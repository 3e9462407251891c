#pragma once

#include <QImage>
#include <cstdint>
#include <vector>

#include "template/generation/PageResampler.h"
#include "template/generation/TemplateToFontOptions.h"

namespace qm {

class TGridMap;
struct TAnalysedPage;

// An axis-aligned rectangle of the straightened grid, in pixels.
struct TCellRect {
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// A cell's regions and baseline on the straightened grid: the ink of the
// inner region grows outward up to the outer one.
struct TCellGeometry {
    TCellRect Outer, Inner;
    double BaselineY = 0;
};

// One cut, cleaned and filtered cell: its box on the straightened grid, its
// ink, and where the grey levels put the ink's edges.
struct TCutCell {
    int32_t Left = 0, Top = 0, Width = 0, Height = 0;
    // Width x Height bytes, row by row: 0 ink, 255 paper.
    std::vector<uint8_t> Ink;
    // The ink black on white, as the preview shows it; null for an empty box.
    QImage Image;
    // With the automatic threshold, the pixels by which the tracer moves the
    // cell's boundary into its ink: the threshold decides which ink there is,
    // the grey levels where its edges lie.
    double EdgeShift = 0;
    // With the automatic threshold, the cell's grey levels around its ink
    // (paper elsewhere and on printed lines) and the levels of its paper and
    // ink: the tracer places each boundary point on their half-ink line, and
    // moves by EdgeShift only the points where they hold no edge. A null
    // image when the cell has no such levels.
    QImage EdgeGreys;
    uint8_t EdgePaper = 255, EdgeInkLevel = 0;
};

// Cuts the cells of one analysed page: copies the ink of a cell's inner
// region from the straightened grid, lets strokes that leave it grow back up
// to the outer region without taking printed lines, and filters the result
// to black and white. Reused cell after cell; its buffers stay allocated.
class TCellCutter {
public:
    // aPage outlives the cutter. aThreshold: a pixel is dark below it.
    // aMeasureEdges: the threshold was chosen automatically, so the edges are
    // placed by the grey levels. aStraighten false copies each box from the
    // page as it lies.
    TCellCutter(const TAnalysedPage& aPage, int32_t aThreshold, TSmoothType aFilter,
                bool aMeasureEdges, bool aStraighten);

    // The cell; valid until the next cut.
    const TCutCell& Cut(const TGridMap& aMap, const TCellGeometry& aCell);

private:
    // The cell's box of the straightened grid resampled from the page.
    void StraightenCell(const TGridMap& aMap);
    // The frame grid at the nearest page pixel of every pixel of the span;
    // aChecked reads with range tests.
    void ResampleSpanFrame(const TPageResampler::TSpan& aSpan, uint8_t* aFrame,
                           bool aChecked) const;
    // Grows the ink of the inner region (cell pixels aLeft .. aRight, aTop ..
    // aBottom) into the rest of the cell.
    void CleanCell(int32_t aLeft, int32_t aTop, int32_t aRight, int32_t aBottom);
    void FilterCell();
    // How far the filtered cell's boundary lies outside the half-ink line of
    // its grey levels, in pixels; also sets the cell's edge greys.
    double MeasureEdgeShift();

    const TAnalysedPage& fPage;
    const int32_t fThreshold;
    const TSmoothType fFilter;
    const bool fMeasureEdges;
    const bool fStraighten;
    TCutCell fCell;
    // The box as the page shows it: luminance, and 1 where the frame grid
    // holds a printed line; the filters' copy of the cell.
    std::vector<uint8_t> fCellSource, fCellFrame, fCellCopy;
    // CleanCell's work: 1 where the ink has grown, and the pixels to visit.
    std::vector<uint8_t> fCellVisited;
    std::vector<uint32_t> fStack;
    // MeasureEdgeShift's work: the cell's ink with a margin, the ink widened,
    // and which rows hold ink.
    std::vector<uint8_t> fEdgeInk, fEdgeNear, fEdgeRowInk;
};

}  // namespace qm
