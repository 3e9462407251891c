/*
 * Allocates the tracer's cells with a one-cell frame on every side and sets that frame to 0.
 */
#include "template/TraceGrid.h"

#include <cstring>

#include "rtl/Exceptions.h"

namespace qm {

TTraceGrid::TTraceGrid(int32_t aWidth, int32_t aHeight, TStart aStart) {
    if (aWidth < 0 || aHeight < 0)
        throw EArgumentOutOfRangeException(
            QStringLiteral("Grid size %1 x %2 is negative").arg(aWidth).arg(aHeight));
    fWidth = aWidth;
    fHeight = aHeight;
    // The frame adds two cells each way: 3 x 2 pixels take a stride of 5 and 5 * 4 = 20 cells.
    // Widened before adding, so the largest width does not overflow.
    fStride = ptrdiff_t(aWidth) + 2;
    fCount = size_t(fStride) * (size_t(aHeight) + 2);
    if (aStart == TStart::Paper) {
        fCells = std::make_unique<uint8_t[]>(fCount);
    } else {
        fCells = std::make_unique_for_overwrite<uint8_t[]>(fCount);
        ClearFrame();
    }
}

void TTraceGrid::ClearFrame() {
    if (fCount == 0) return;
    std::memset(Row(-1) - 1, 0, size_t(fStride));
    std::memset(Row(fHeight) - 1, 0, size_t(fStride));
    for (int32_t y = 0; y < fHeight; ++y) {
        Row(y)[-1] = 0;
        Row(y)[fWidth] = 0;
    }
}

}  // namespace qm
