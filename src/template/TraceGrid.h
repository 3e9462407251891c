#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qm {

// The bitmap tracer's work grid: one byte per pixel of the working image (a
// grey level, ink or paper, or a pixel's corner bits, by stage), stored image
// row after image row like the image itself. A frame of one cell of paper (0)
// lies all round, so that the stages read the eight neighbours of any cell
// straight from memory, without a test at the image's edge.
class TTraceGrid {
public:
    // How a new grid's cells start: all paper, or only the frame, for a stage
    // that writes every cell inside it, so that its memory is written once.
    enum class TStart : uint8_t { Paper, FrameOnly };

    // A grid of paper (with TStart::FrameOnly, its cells inside the frame hold
    // whatever the memory held). Sizes below 0 raise
    // EArgumentOutOfRangeException; 0 gives an empty grid.
    TTraceGrid(int32_t aWidth, int32_t aHeight, TStart aStart = TStart::Paper);

    int32_t Width() const { return fWidth; }
    int32_t Height() const { return fHeight; }
    // Cells from one row to the next.
    ptrdiff_t Stride() const { return fStride; }

    // Row y's cell at x = 0, for y from -1 to Height(); the cells at x = -1 and
    // x = Width() and the rows -1 and Height() are the frame, which stays paper:
    // stages read it and never write it.
    uint8_t* Row(int32_t y) { return fCells.get() + (ptrdiff_t(y) + 1) * fStride + 1; }
    const uint8_t* Row(int32_t y) const { return fCells.get() + (ptrdiff_t(y) + 1) * fStride + 1; }

    // Every cell, the frame's too, row after row, for passes that treat each
    // cell alike; such a pass then clears the frame.
    uint8_t* Cells() { return fCells.get(); }
    size_t CellCount() const { return fCount; }
    // Sets the frame back to paper.
    void ClearFrame();

    // Reads outside the image give 0; writes there are ignored.
    uint8_t GetValue(int32_t x, int32_t y) const { return Inside(x, y) ? Row(y)[x] : 0; }
    void SetValue(int32_t x, int32_t y, uint8_t aValue) {
        if (Inside(x, y)) Row(y)[x] = aValue;
    }

private:
    bool Inside(int32_t x, int32_t y) const {
        return x >= 0 && x < fWidth && y >= 0 && y < fHeight;
    }

    int32_t fWidth = 0;
    int32_t fHeight = 0;
    ptrdiff_t fStride = 0;
    size_t fCount = 0;
    std::unique_ptr<uint8_t[]> fCells;
};

}  // namespace qm
