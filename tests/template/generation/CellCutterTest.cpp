// Cutting one cell of a hand-made page: the ink of the inner region grows out
// to the outer region through dark pixels, never into a printed line, and ink
// that lies only between the two regions stays out.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include "template/generation/CellCutter.h"
#include "template/generation/GridMap.h"
#include "template/generation/PageAnalysis.h"

namespace qm::test {
namespace {

constexpr int32_t Width = 60, Height = 40;

// A white page whose grid is the whole page, upright.
struct TPage {
    TAnalysedPage Page;
    TTemplateFrameInfo Grid;

    TPage() {
        Page.Width = Width;
        Page.Height = Height;
        Page.Luminance.assign(size_t(Width) * Height, 255);
        Page.Frame.SetSize(Width, Height);
        Page.Frame.Clear(TBlackAndWhiteGrid::White);
        Grid.Found = true;
        Grid.TopLeft = {true, 0, 0};
        Grid.TopRight = {true, Width, 0};
        Grid.BottomLeft = {true, 0, Height};
        Grid.BottomRight = {true, Width, Height};
    }
    void Ink(int32_t aX, int32_t aY, bool aPrinted = false) {
        Page.Luminance[size_t(aY) * Width + size_t(aX)] = 20;
        if (aPrinted) Page.Frame.SetBlack(aX, aY);
    }
};

TEST(CellCutter, InkGrowsOutToTheOuterRegionButNotIntoPrintedLines) {
    TPage page;
    // A stroke from the inner region across its right edge (x 49) into the band.
    for (int32_t x = 20; x <= 55; ++x)
        page.Ink(x, 20);
    // A stroke down across the inner region's bottom edge (y 31) that ends on a
    // printed line.
    for (int32_t y = 20; y <= 34; ++y)
        page.Ink(30, y);
    for (int32_t x = 0; x < Width; ++x)
        page.Ink(x, 35, true);
    // A speck in the band alone.
    for (int32_t y = 2; y <= 5; ++y)
        for (int32_t x = 2; x <= 5; ++x)
            page.Ink(x, y);

    const TGridMap map(page.Grid);
    ASSERT_TRUE(map.Valid());
    TCellGeometry geometry;
    geometry.Outer = {0, 0, Width - 1, Height - 1};
    geometry.Inner = {10, 8, 49, 31};
    TCellCutter cutter(page.Page, 128, stNone, false, true);
    const TCutCell& cell = cutter.Cut(map, geometry);

    ASSERT_EQ(cell.Width, Width);
    ASSERT_EQ(cell.Height, Height);
    EXPECT_EQ(cell.Left, 0);
    EXPECT_EQ(cell.Top, 0);
    ASSERT_EQ(cell.Image.size(), QSize(Width, Height));
    for (int32_t y = 0; y < Height; ++y)
        for (int32_t x = 0; x < Width; ++x) {
            const bool expected =
                (y == 20 && x >= 20 && x <= 55) || (x == 30 && y >= 20 && y <= 34);
            const bool ink = cell.Ink[size_t(y) * Width + size_t(x)] == 0;
            ASSERT_EQ(ink, expected) << "pixel " << x << ", " << y;
            ASSERT_EQ(cell.Image.pixel(x, y), expected ? 0xFF000000u : 0xFFFFFFFFu)
                << "pixel " << x << ", " << y;
        }
}

// Each filter of the font setup on one cell: a block of ink with a one-pixel
// bump on its top edge and a one-pixel hole inside, and a speck of one pixel.
// Smoothing takes bumps and specks off and leaves holes; the super filter
// blurs, so holes fill, specks vanish and the block's corners round off; the
// extreme filter's growing and shrinking fills holes and drops specks.
TEST(CellCutter, EachFilterCleansTheInkItsOwnWay) {
    TPage page;
    for (int32_t y = 12; y <= 19; ++y)
        for (int32_t x = 14; x <= 25; ++x)
            if (!(x == 19 && y == 15)) page.Ink(x, y);
    page.Ink(20, 11);
    page.Ink(40, 25);
    const TGridMap map(page.Grid);
    ASSERT_TRUE(map.Valid());
    TCellGeometry geometry;
    geometry.Outer = {0, 0, Width - 1, Height - 1};
    geometry.Inner = {10, 8, 49, 31};
    enum TKept { Paper, Ink, Either };
    const struct {
        TSmoothType Filter;
        TKept Bump, Speck, Hole, Corner;
    } cases[] = {
        {stNone, Ink, Ink, Paper, Ink},
        {stSmooth, Paper, Paper, Paper, Ink},
        {stSuper, Paper, Paper, Ink, Paper},
        {stExtreme, Either, Paper, Ink, Either},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Filter));
        TCellCutter cutter(page.Page, 128, c.Filter, false, true);
        const TCutCell& cell = cutter.Cut(map, geometry);
        ASSERT_EQ(cell.Width, Width);
        const auto at = [&](int32_t aX, int32_t aY) {
            return cell.Ink[size_t(aY) * Width + size_t(aX)] == 0 ? Ink : Paper;
        };
        const auto expect = [&](const char* aWhere, TKept aKept, int32_t aX, int32_t aY) {
            if (aKept != Either) {
                EXPECT_EQ(at(aX, aY), aKept) << aWhere;
            }
        };
        expect("bump", c.Bump, 20, 11);
        expect("speck", c.Speck, 40, 25);
        expect("hole", c.Hole, 19, 15);
        expect("corner", c.Corner, 14, 12);
        expect("block", Ink, 22, 17);
        EXPECT_EQ(at(5, 5), Paper);
    }
}

TEST(CellCutter, AnEmptyBoxGivesNoImage) {
    TPage page;
    const TGridMap map(page.Grid);
    TCellGeometry geometry;
    geometry.Outer = {10, 10, 5, 20};
    geometry.Inner = geometry.Outer;
    TCellCutter cutter(page.Page, 128, stNone, true, true);
    const TCutCell& cell = cutter.Cut(map, geometry);
    EXPECT_EQ(cell.Width, 0);
    EXPECT_TRUE(cell.Image.isNull());
}

// The automatic threshold reads the central half of the page: the paper's mean
// light level, and whether the paper and the grey levels are coloured. Pixels
// outside that window (the black border here) do not count.
TEST(PageAnalysis, AutomaticThresholdFollowsThePaperAndItsGreyLevels) {
    const QColor grey(232, 232, 232), white(250, 250, 250);
    // Luminance 231 and 243 with blue far below red: coloured light pixels.
    const QColor creamDark(255, 230, 180), creamLight(255, 245, 200);
    const QColor neutralMiddle(120, 120, 120), colouredMiddle(200, 100, 60);
    const struct {
        const char* Label;
        QColor Paper, Light, Middle;  // invalid: none of that kind
        int32_t Threshold;
    } cases[] = {
        {"no light pixel", Qt::black, {}, {}, 128},
        {"dark paper", QColor(200, 200, 200), {}, {}, 130},
        {"grey paper", grey, {}, neutralMiddle, 170},
        {"grey coloured paper", grey, creamDark, neutralMiddle, 140},
        {"grey coloured paper, coloured greys", grey, creamDark, colouredMiddle, 150},
        {"white paper", white, {}, neutralMiddle, 200},
        {"white paper, coloured, no greys", white, creamLight, {}, 200},
        {"white coloured paper", white, creamLight, neutralMiddle, 150},
        {"white coloured paper, coloured greys", white, creamLight, colouredMiddle, 170},
    };
    for (const auto& c : cases) {
        QImage page(80, 60, QImage::Format_ARGB32);
        page.fill(Qt::black);
        for (int y = 15; y <= 45; ++y)
            for (int x = 20; x <= 60; ++x) {
                const int k = y * 80 + x;
                QColor colour = c.Paper;
                // One pixel in 20 coloured, one in 7 of middle grey.
                if (c.Light.isValid() && k % 20 == 0) colour = c.Light;
                if (c.Middle.isValid() && k % 7 == 0) colour = c.Middle;
                page.setPixelColor(x, y, colour);
            }
        EXPECT_EQ(TPageAnalysis::DetectThreshold(page), c.Threshold) << c.Label;
    }
}

}  // namespace
}  // namespace qm::test
