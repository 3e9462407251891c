/*
 * Sizes, fills, unpacks and saves a grid of one bit per pixel, in which a clear bit is black.
 */
#include "template/generation/BlackAndWhiteGrid.h"

#include <QImage>
#include <algorithm>

namespace qm {

void TBlackAndWhiteGrid::SetSize(int32_t aWidth, int32_t aHeight) {
    FWidth = std::max(aWidth, 0);
    FHeight = std::max(aHeight, 0);
    if (FWidth == 0 || FHeight == 0) {
        fStride = 0;
        Grid = {};
        return;
    }
    // Rounded up to whole words: 33 pixels take two words a row.
    fStride = (size_t(FWidth) + 31) / 32;
    Grid.resize(fStride * size_t(FHeight));
}

void TBlackAndWhiteGrid::Clear(uint32_t aFillColor) {
    std::fill(Grid.begin(), Grid.end(), aFillColor == Black ? 0u : 0xFFFFFFFFu);
}

void TBlackAndWhiteGrid::BlackBytes(int32_t aX, int32_t aY, int32_t aCount, uint8_t* aOut) const {
    assert(aCount >= 0 && aX >= 0 && aX + aCount <= FWidth && aY >= 0 && aY < FHeight);
    const uint32_t* row = Grid.data() + size_t(aY) * fStride;
    for (int32_t i = 0; i < aCount;) {
        const int32_t x = aX + i, bit = x & 31;
        const int32_t n = std::min(32 - bit, aCount - i);
        // Pixel x moves to bit 0 and zeros come in at the top, so the all-white pattern is shifted
        // alike. From x = 30 with 5 pixels, the first turn takes 2 and the next 3. A black pixel
        // beyond the run just leads to the bit loop.
        const uint32_t word = row[x >> 5] >> bit;
        // Mostly paper: a word without a printed line is all ones.
        if (word == ~0u >> bit)
            std::fill(aOut + i, aOut + i + n, uint8_t(0));
        else
            for (int32_t k = 0; k < n; ++k)
                aOut[i + k] = uint8_t(((word >> k) & 1u) ^ 1u);
        i += n;
    }
}

void TBlackAndWhiteGrid::SaveToFile(const QString& aFileName) const {
    // A side of 0 becomes 1, so that an empty grid still makes a valid, white image.
    QImage image(std::max(FWidth, 1), std::max(FHeight, 1), QImage::Format_ARGB32);
    image.fill(Qt::white);
    for (int32_t y = 0; y < FHeight; ++y)
        for (int32_t x = 0; x < FWidth; ++x)
            image.setPixel(x, y, Pixel(x, y));
    image.save(aFileName, "BMP");
}

}  // namespace qm
