#pragma once

#include <algorithm>
#include <cstdint>

namespace qm {

// Grey levels of a page read between its pixels, for the cells of a turned
// page: a row of straightened cell pixels is taken a span at a time, the
// page positions of a span's pixels stepping evenly. Each grey is
// interpolated between the four page pixels around its position (weights in
// 1/256 pixel); beyond the page's edge lies paper (255).
class TPageResampler {
public:
    static constexpr int32_t kSpan = 16;
    // Count pixels (at most kSpan) at X + k StepX, Y + k StepY, in 1/65536
    // pixel from the centre of the page's first pixel.
    struct TSpan {
        int64_t X = 0, Y = 0, StepX = 0, StepY = 0;
        int32_t Count = 0;
    };
    // The page pixels a span (continued to kSpan pixels) lies on: its first
    // and last columns, and the rows from the upper to the lower one.
    struct TSpanBox {
        int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    };

    // aPage: aWidth x aHeight grey levels row after row, referred to, not copied.
    TPageResampler(const uint8_t* aPage, int32_t aWidth, int32_t aHeight)
        : fPage(aPage), fWidth(aWidth), fHeight(aHeight) {}

    uint8_t Level(int32_t aX, int32_t aY) const {
        return (aX >= 0 && aY >= 0 && aX < fWidth && aY < fHeight)
                   ? fPage[size_t(aY) * size_t(fWidth) + size_t(aX)]
                   : 255;
    }

    // Every pixel of the span, read with range tests.
    void Greys(const TSpan& aSpan, uint8_t* aGreys) const;

    // Whether the span is one of a turned row, which TurnedGreys reads: a
    // column further each pixel, within two page rows, away from the page's
    // edge, its positions within 32 bits. aBox receives the page pixels it
    // lies on.
    // Inline: it is asked of every span of a turned cell.
    bool IsTurned(const TSpan& aSpan, TSpanBox& aBox) const;

    // The greys of a span IsTurned accepted, the same as Greys gives: two
    // rows' bytes are read at once instead of four bytes a pixel. False
    // without the vector unit.
    bool TurnedGreys(const TSpan& aSpan, const TSpanBox& aBox, uint8_t* aGreys) const;

private:
    const uint8_t* fPage;
    int32_t fWidth;
    int32_t fHeight;
};

inline bool TPageResampler::IsTurned(const TSpan& aSpan, TSpanBox& aBox) const {
    // The steps are even, so the ends of a whole span bound its pixels.
    const int64_t lastX = aSpan.X + (kSpan - 1) * aSpan.StepX;
    const int64_t lastY = aSpan.Y + (kSpan - 1) * aSpan.StepY;
    const int64_t left = (std::min(aSpan.X, lastX) + 128) >> 16;
    const int64_t right = (std::max(aSpan.X, lastX) + 128) >> 16;
    const int64_t top = (std::min(aSpan.Y, lastY) + 128) >> 16;
    const int64_t bottom = (std::max(aSpan.Y, lastY) + 128) >> 16;
    if (!(aSpan.StepX > 0 && left >= 0 && top >= 0 && right + 1 < fWidth && bottom + 1 < fHeight &&
          right - left == kSpan - 1 && bottom - top <= 1 &&
          std::max(lastX, aSpan.X) < (int64_t(1) << 30) &&
          std::max(lastY, aSpan.Y) < (int64_t(1) << 30)))
        return false;
    aBox = {int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)};
    return true;
}

}  // namespace qm
