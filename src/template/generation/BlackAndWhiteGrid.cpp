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
    fStride = (size_t(FWidth) + 31) / 32;
    Grid.resize(fStride * size_t(FHeight));
}

void TBlackAndWhiteGrid::Clear(uint32_t aFillColor) {
    std::fill(Grid.begin(), Grid.end(), aFillColor == Black ? 0u : 0xFFFFFFFFu);
}

void TBlackAndWhiteGrid::SaveToFile(const QString& aFileName) const {
    QImage image(std::max(FWidth, 1), std::max(FHeight, 1), QImage::Format_ARGB32);
    image.fill(Qt::white);
    for (int32_t y = 0; y < FHeight; ++y)
        for (int32_t x = 0; x < FWidth; ++x)
            image.setPixel(x, y, Pixel(x, y));
    image.save(aFileName, "BMP");
}

}  // namespace qm
