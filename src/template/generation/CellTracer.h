#pragma once

#include <cstdint>

namespace qm {

class TOutlineBase;
struct TCutCell;

// Traces cut cells into glyph outlines: quadratic contours in font units, the
// origin at the cell's left edge and y = 0 on the template's baseline.
class TCellTracer {
public:
    // aErode: > 0 thickens the strokes by that many pixels, < 0 thins them.
    // aScale: font units per pixel of the straightened grid, before the
    // tracer's own enlargement.
    TCellTracer(int32_t aErode, double aScale);

    // Adds the contours of aCell's ink to aOutline; nothing for a cell
    // without ink. aBaselineOffset: pixels from the cell's bottom edge up to
    // the baseline. Raises when the tracer cannot take the cell.
    void Trace(const TCutCell& aCell, double aBaselineOffset, TOutlineBase& aOutline) const;

private:
    const int32_t fErode;
    const double fScale;
};

}  // namespace qm
