#pragma once

#include <QString>
#include <cassert>
#include <cstdint>
#include <vector>

namespace qm {

// One bit per pixel: set is white, clear is black. Rows take whole 32-bit
// words. The generation worker marks the printed template frame in it.
class TBlackAndWhiteGrid {
public:
    static constexpr uint32_t White = 0xFFFFFFFF;
    static constexpr uint32_t Black = 0xFF000000;

    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    // Content is undefined after a resize; 0 in either direction releases it.
    void SetWidth(int32_t aValue) { SetSize(aValue, FHeight); }
    void SetHeight(int32_t aValue) { SetSize(FWidth, aValue); }
    void SetSize(int32_t aWidth, int32_t aHeight);
    uint32_t OuterColor() const { return FOuterColor; }
    void SetOuterColor(uint32_t aValue) { FOuterColor = aValue; }

    // Every bit set (any colour but black) or cleared (black).
    void Clear(uint32_t aFillColor);

    // No range test: callers prove the bounds (asserted in debug builds).
    bool IsBlack(int32_t aX, int32_t aY) const {
        assert(aX >= 0 && aX < FWidth && aY >= 0 && aY < FHeight);
        return (Grid[size_t(aY) * fStride + (aX >> 5)] & (1u << (aX & 31))) == 0;
    }
    void SetBlack(int32_t aX, int32_t aY) {
        assert(aX >= 0 && aX < FWidth && aY >= 0 && aY < FHeight);
        Grid[size_t(aY) * fStride + (aX >> 5)] &= ~(1u << (aX & 31));
    }
    void SetWhite(int32_t aX, int32_t aY) {
        assert(aX >= 0 && aX < FWidth && aY >= 0 && aY < FHeight);
        Grid[size_t(aY) * fStride + (aX >> 5)] |= 1u << (aX & 31);
    }
    // Whether a pixel aLeft .. aRight of row aY is black; the run within the grid.
    bool AnyBlackInRow(int32_t aY, int32_t aLeft, int32_t aRight) const {
        assert(aLeft >= 0 && aLeft <= aRight && aRight < FWidth && aY >= 0 && aY < FHeight);
        const uint32_t* row = Grid.data() + size_t(aY) * fStride;
        const int32_t first = aLeft >> 5, last = aRight >> 5;
        const uint32_t head = ~0u << (aLeft & 31), tail = ~0u >> (31 - (aRight & 31));
        if (first == last) return (~row[first] & head & tail) != 0;
        if ((~row[first] & head) != 0 || (~row[last] & tail) != 0) return true;
        for (int32_t i = first + 1; i < last; ++i)
            if (row[i] != ~0u) return true;
        return false;
    }
    // Asks for the memory of pixel (aX, aY) ahead of a read.
    void Prefetch(int32_t aX, int32_t aY) const {
        assert(aX >= 0 && aX < FWidth && aY >= 0 && aY < FHeight);
        __builtin_prefetch(Grid.data() + size_t(aY) * fStride + (aX >> 5));
    }
    // aOut[i] = 1 where pixel aX + i of row aY is black, else 0; the run within the grid.
    void BlackBytes(int32_t aX, int32_t aY, int32_t aCount, uint8_t* aOut) const;
    bool Inside(int32_t aX, int32_t aY) const {
        return aX >= 0 && aX < FWidth && aY >= 0 && aY < FHeight;
    }
    uint32_t Pixel(int32_t aX, int32_t aY) const { return IsBlack(aX, aY) ? Black : White; }
    void SetPixel(int32_t aX, int32_t aY, uint32_t aColor) {
        if (aColor == Black)
            SetBlack(aX, aY);
        else
            SetWhite(aX, aY);
    }
    // OuterColor outside; writes outside are ignored.
    uint32_t PixelS(int32_t aX, int32_t aY) const {
        return Inside(aX, aY) ? Pixel(aX, aY) : FOuterColor;
    }
    void SetPixelS(int32_t aX, int32_t aY, uint32_t aColor) {
        if (Inside(aX, aY)) SetPixel(aX, aY, aColor);
    }
    bool IsBlackS(int32_t aX, int32_t aY) const { return PixelS(aX, aY) == Black; }

    // A debugging aid: the grid as a 32-bit image file.
    void SaveToFile(const QString& aFileName) const;

private:
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    size_t fStride = 0;  // words per row
    std::vector<uint32_t> Grid;
    uint32_t FOuterColor = White;
};

}  // namespace qm
