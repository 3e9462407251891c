// The vector read of a turned row's span against the pixel-by-pixel one, on a
// page of random grey levels: spans of every length, turned either way by up
// to the angle at which a span still lies within two page rows, anywhere
// away from the page's edge. And the spans the vector read is not for.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "template/generation/PageResampler.h"

namespace qm::test {
namespace {

constexpr int32_t kWidth = 80, kHeight = 48;

std::vector<uint8_t> RandomPage(uint32_t aSeed) {
    std::vector<uint8_t> page(size_t(kWidth) * kHeight);
    uint32_t random = aSeed;
    for (uint8_t& level : page) {
        random = random * 1103515245u + 12345u;
        level = uint8_t(random >> 16);
    }
    // The extremes, where a rounding or a saturation would show.
    for (int32_t x = 0; x < kWidth; x += 3) {
        page[size_t(10) * kWidth + size_t(x)] = 0;
        page[size_t(11) * kWidth + size_t(x)] = 255;
    }
    return page;
}

// A span of aCount pixels from (aX, aY) in page pixels, turned by aDegrees and
// stretched by aScale, as the cell cutting makes them.
TPageResampler::TSpan Span(double aX, double aY, double aDegrees, double aScale, int32_t aCount) {
    const double angle = aDegrees * M_PI / 180.0;
    TPageResampler::TSpan span;
    span.X = std::llround((aX - 0.5) * 65536.0);
    span.Y = std::llround((aY - 0.5) * 65536.0);
    span.StepX = std::llround(std::cos(angle) * aScale * 65536.0);
    span.StepY = std::llround(std::sin(angle) * aScale * 65536.0);
    span.Count = aCount;
    return span;
}

TEST(PageResampler, TurnedSpansReadAsPixelByPixel) {
    const std::vector<uint8_t> levels = RandomPage(2024);
    const TPageResampler page(levels.data(), kWidth, kHeight);
    uint32_t random = 7;
    const auto uniform = [&](double aLow, double aHigh) {
        random = random * 1103515245u + 12345u;
        return aLow + (aHigh - aLow) * double(random >> 8) / double(1u << 24);
    };
    int32_t turned = 0;
    for (int32_t i = 0; i < 20000; ++i) {
        const int32_t count = 1 + int32_t(uniform(0, TPageResampler::kSpan));
        const TPageResampler::TSpan span =
            Span(uniform(-1, kWidth - 14), uniform(-1, kHeight), uniform(-3.5, 3.5),
                 uniform(0.98, 1.02), std::min(count, TPageResampler::kSpan));
        std::vector<uint8_t> expected(TPageResampler::kSpan + 1, 7);
        page.Greys(span, expected.data());
        TPageResampler::TSpanBox box;
        if (!page.IsTurned(span, box)) continue;
        ++turned;
        std::vector<uint8_t> greys(TPageResampler::kSpan + 1, 7);
#if defined(__SSE2__)
        ASSERT_TRUE(page.TurnedGreys(span, box, greys.data()));
#else
        if (!page.TurnedGreys(span, box, greys.data())) continue;
#endif
        // Nothing written past the span.
        ASSERT_EQ(greys, expected) << "span " << i << " at " << span.X << ", " << span.Y << " step "
                                   << span.StepX << ", " << span.StepY << " count " << span.Count;
    }
    // Most spans away from the page's edge are turned rows.
    EXPECT_GT(turned, 5000);
}

TEST(PageResampler, OnlyTurnedRowsAwayFromTheEdgeAreReadAtOnce) {
    const std::vector<uint8_t> levels = RandomPage(1);
    const TPageResampler page(levels.data(), kWidth, kHeight);
    const struct {
        const char* Name;
        TPageResampler::TSpan Span;
        bool Turned;
    } cases[] = {
        {"upright, inside", Span(10.5, 10.5, 0, 1, 16), true},
        {"turned 3 degrees, inside", Span(10.9, 10.5, 3, 1, 16), true},
        {"turned -3 degrees, inside", Span(10.9, 10.5, -3, 1, 16), true},
        {"short span, inside", Span(10.9, 10.5, 1, 1, 5), true},
        {"mirrored", Span(30.5, 10.5, 180, 1, 16), false},
        {"over three rows", Span(10.5, 10.2, 8, 1, 16), false},
        {"stretched past a column a pixel", Span(10.5, 10.5, 0, 1.1, 16), false},
        {"left of the page", Span(-0.5, 10.5, 0, 1, 16), false},
        {"its right neighbour beyond the page", Span(kWidth - 15.5, 10.5, 0, 1, 16), false},
        {"its right neighbour on the page", Span(kWidth - 16.5, 10.5, 0, 1, 16), true},
        {"above the page", Span(10.5, -0.2, 0, 1, 16), false},
        {"the row below beyond the page", Span(10.5, kHeight - 0.5, 0, 1, 16), false},
    };
    for (const auto& c : cases) {
        TPageResampler::TSpanBox box;
        EXPECT_EQ(page.IsTurned(c.Span, box), c.Turned) << c.Name;
    }
}

}  // namespace
}  // namespace qm::test
