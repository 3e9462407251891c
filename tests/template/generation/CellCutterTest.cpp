// Cutting one cell of a hand-made page: the ink of the inner region grows out
// to the outer region through dark pixels, never into a printed line, and ink
// that lies only between the two regions stays out.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace qm::test
