#include "template/generation/CellTracer.h"

#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "outline/contours/OutlineContours.h"
#include "rtl/MathUtils.h"
#include "template/BitmapToContours.h"
#include "template/generation/CellCutter.h"

namespace qm {

namespace {

// The cell is black on white: any level between the two splits it alike.
constexpr uint8_t kInkThreshold = 159;
// The tracer's font units per cell pixel against the page scale.
constexpr double kTraceEnlargement = 1.5;

}  // namespace

TCellTracer::TCellTracer(int32_t aErode, double aScale) : fErode(aErode), fScale(aScale) {}

void TCellTracer::Trace(const TCutCell& aCell, double aBaselineOffset,
                        TOutlineBase& aOutline) const {
    if (aCell.Image.isNull()) return;
    TBitmapToContours tracer;
    tracer.SetErode(fErode);
    tracer.SetThreshold(kInkThreshold);
    tracer.SetSmoothFilter(0);
    tracer.SetPixelTrace(false);
    tracer.SetInvertBitmap(false);
    tracer.SetEdgeShift(aCell.EdgeShift);
    tracer.SetEdgeGreys(aCell.EdgeGreys, aCell.EdgePaper, aCell.EdgeInkLevel);
    tracer.SetMultiplier(fScale * kTraceEnlargement);
    tracer.SetGlyphPosition(TPoint{0, -int32_t(Round(aBaselineOffset * tracer.Multiplier()))});
    tracer.SetBitmapPositionOrigin(bpoLeftBottom);
    tracer.SetBitmapPositionType(bptImage);
    tracer.ConversionBitmapOrg() = aCell.Image;
    tracer.ExecuteWithoutMultiThreadingEx();
    if (tracer.Contours().Count() > 0) aOutline.Elements().AddContours(tracer.Contours());
}

}  // namespace qm
