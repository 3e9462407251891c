#include "template/generation/CellTracer.h"

#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "outline/contours/OutlineContours.h"
#include "rtl/MathUtils.h"
#include "template/BitmapToContours.h"
#include "template/generation/CellCutter.h"

namespace qm {

namespace {

// The tracer's font units per cell pixel against the page scale.
constexpr double kTraceEnlargement = 1.5;

}  // namespace

TCellTracer::TCellTracer(int32_t aErode, double aScale) : fErode(aErode), fScale(aScale) {}

void TCellTracer::Trace(const TCutCell& aCell, double aBaselineOffset,
                        TOutlineBase& aOutline) const {
    if (aCell.Width <= 0 || aCell.Height <= 0) return;
    TBitmapToContours tracer;
    // The cell's ink as the cutter filtered it, without a threshold of its own.
    tracer.SetInk(aCell.Ink.data(), aCell.Width, aCell.Height);
    tracer.SetErode(fErode);
    tracer.SetPixelTrace(false);
    tracer.SetEdgeShift(aCell.EdgeShift);
    tracer.SetEdgeGreys(aCell.EdgeGreys, aCell.EdgePaper, aCell.EdgeInkLevel);
    tracer.SetMultiplier(fScale * kTraceEnlargement);
    tracer.SetGlyphPosition(TPoint{0, -int32_t(Round(aBaselineOffset * tracer.Multiplier()))});
    tracer.SetBitmapPositionOrigin(bpoLeftBottom);
    tracer.SetBitmapPositionType(bptImage);
    tracer.ExecuteWithoutMultiThreadingEx();
    if (tracer.Contours().Count() > 0) aOutline.Elements().AddContours(tracer.Contours());
}

}  // namespace qm
