/*
 * Checks the bitmap tracer's stages one at a time, in the order they build on each other: grey
 * levels are loaded, thresholded and smoothed, ink is eroded or dilated, its corners are coded,
 * the codes are walked into pixel contours, corners are marked and curves fitted. Pictures are
 * rows of text with # for ink, so a case shows input and result side by side. Small helpers run
 * the stages that come before the one under test. Several stages change their argument in place,
 * so order counts: CodeCorners goes before TracePixelContours, which uses the codes up, and
 * MarkCorners before FitContours.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>

#include "TraceTestSupport.h"
#include "rtl/Exceptions.h"
#include "template/BitmapToContoursStages.h"
#include "template/TraceGrid.h"

using namespace qm;
using namespace qm::BitmapTrace;
using qm::test::TPicture;

namespace {

// Keeps the points in walk order, because TwiceSignedArea gets its sign from that order.
std::vector<TCoordinatePoint> Coordinates(const TPixelContour& aContour) {
    std::vector<TCoordinatePoint> points;
    for (const auto& p : aContour)
        points.push_back(p.Coordinate);
    return points;
}

// The grid starts as ink cells taken straight from the picture, with no grey levels or threshold,
// so a wrong contour points to the coding or the walk. CodeCorners rewrites the cells in place and
// the walk reads the codes it leaves there.
std::vector<TPixelContour> Trace(const TPicture& aPicture) {
    auto codes = qm::test::PictureGrid(aPicture);
    CodeCorners(*codes);
    return TracePixelContours(*codes);
}

// ThresholdAndSmooth works on grey levels, so the picture is requested with the flag that the
// ink-cell helpers leave off. It takes the grid over and hands back the one to read the result
// from.
TPicture Smoothed(const TPicture& aPicture, int32_t aFilter) {
    auto grid = ThresholdAndSmooth(qm::test::PictureGrid(aPicture, true), 128, false, aFilter);
    return qm::test::GridPicture(*grid);
}

// A positive aErode grows the ink by that many passes and a negative one shrinks it. ErodeOrDilate
// changes the grid in place, so the result is read back from the same grid.
TPicture Eroded(const TPicture& aPicture, int32_t aErode) {
    auto grid = qm::test::PictureGrid(aPicture);
    ErodeOrDilate(*grid, aErode);
    return qm::test::GridPicture(*grid);
}

// Fits after marking, as the tracer does.
std::vector<TFittedContour> MarkAndFit(std::vector<TPixelContour> aContours, int32_t aFilter = 0) {
    // The contours come in by value because MarkCorners writes its marks into them; the caller's
    // own set stays unmarked.
    for (auto& contour : aContours)
        MarkCorners(contour);
    return FitContours(aContours, aFilter);
}

int OffCurveCount(const TFittedContour& aContour) {
    int count = 0;
    for (const auto& p : aContour)
        count += !p.OnCurve;
    return count;
}

// For an even size the centre falls on a corner between pixels, for an odd size on the middle of
// one. The disc is symmetric either way.
TPicture Disc(int aSize, double aRadius) {
    TPicture rows(size_t(aSize), std::string(size_t(aSize), '.'));
    const double c = aSize / 2.0;
    for (int y = 0; y < aSize; ++y)
        for (int x = 0; x < aSize; ++x) {
            // Adding 0.5 measures from the middle of the pixel. In Disc(60, 24) the centre is at
            // 30, so column 6 is 23.5 away and can hold ink, while column 5, at 24.5, cannot: the
            // disc is 48 pixels wide.
            const double dx = x + 0.5 - c;
            const double dy = y + 0.5 - c;
            if (dx * dx + dy * dy <= aRadius * aRadius) rows[size_t(y)][size_t(x)] = '#';
        }
    return rows;
}

}  // namespace

// --- Loading and thresholding -----------------------------------------------------

TEST(BitmapTraceLoading, GreyLevelIsLuminanceCompositedOnWhite) {
    // A level is what remains of 255 once the pixel's darkness, weighted by its alpha, is taken
    // off: black at alpha 128 loses 255 * 128 div 256 = 127 and gives 128. Inverting takes the
    // finished level from 255, so red goes from 61 to 194 and black from 1 to 254.
    const struct {
        QRgb colour;
        bool invert;
        int32_t level;
    } cases[] = {
        {qRgba(0, 0, 0, 255), false, 1},  // (255 * 255) div 256 leaves 1 for black
        {qRgba(255, 255, 255, 255), false, 255},
        {qRgba(0, 0, 0, 0), false, 255},  // transparent counts as white paper
        {qRgba(0, 0, 0, 128), false, 128},
        {qRgba(255, 0, 0, 255), false, 61},
        {qRgba(0, 255, 0, 255), false, 174},
        {qRgba(255, 0, 0, 255), true, 194},
        {qRgba(0, 0, 0, 255), true, 254},
    };
    for (const auto& c : cases) {
        QImage pixel(1, 1, QImage::Format_ARGB32);
        pixel.setPixel(0, 0, c.colour);
        auto grid = CreateWorkGrid(1, 1);
        LoadGreyLevels(pixel, *grid, c.invert);
        EXPECT_EQ(grid->GetValue(0, 0), c.level) << std::hex << c.colour << " invert " << c.invert;
    }
}

TEST(BitmapTraceLoading, EveryPixelLoadsAsItsGreyLevel) {
    // Lines are loaded many pixels at a time, opaque white paper faster still:
    // colours of every kind, among stretches of paper broken by one pixel
    // anywhere, and widths on either side of a whole number of stretches.
    uint32_t seed = 12345;
    // Each call stores the next seed and returns it, and the whole 32-bit value serves as a colour
    // with its alpha. The fixed seed gives the same pictures on every run.
    const auto random = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int32_t width : {1, 15, 16, 17, 31, 32, 33, 70}) {
        QImage image(width, 5, QImage::Format_ARGB32);
        // Row 0 is random throughout; rows 1 to 4 start as opaque white paper.
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < width; ++x)
                image.setPixel(x, y, y == 0 ? random() : 0xFFFFFFFFu);
        // One pixel breaks the paper of each row. In row 1 its blue is one step below white and in
        // row 2 its alpha is one step below opaque, so a shortcut for white paper that ignored the
        // lowest bit or the alpha would be caught. Rows 3 and 4 get a random colour.
        for (int32_t y = 1; y < 5; ++y)
            image.setPixel(int32_t(random() % uint32_t(width)), y,
                           y == 1   ? 0xFFFFFFFEu
                           : y == 2 ? 0xFEFFFFFFu
                                    : random());
        for (bool invert : {false, true}) {
            auto grid = CreateWorkGrid(width, 5);
            LoadGreyLevels(image, *grid, invert);
            // GreyLevel works out a single pixel and serves as the reference for the loader, which
            // takes many at once.
            for (int32_t y = 0; y < 5; ++y)
                for (int32_t x = 0; x < width; ++x)
                    ASSERT_EQ(grid->GetValue(x, y), GreyLevel(image.pixel(x, y), invert))
                        << width << " wide, at " << x << "," << y << " invert " << invert;
            // The grid the tracer makes for the bitmap is never filled with
            // paper first: it holds the same levels, and paper only in its frame.
            const auto made = GreyLevelGrid(image, invert);
            ASSERT_EQ(made->Width(), width);
            ASSERT_EQ(made->Height(), 5);
            for (int32_t y = -1; y <= 5; ++y)
                for (int32_t x = -1; x <= width; ++x) {
                    // The loops run one cell past the picture on all four sides, so Row has to
                    // accept -1 and the height, and a row has to be readable at -1 and at the
                    // width. Those frame cells must hold 0 although the grid was never cleared.
                    const bool frame = x < 0 || y < 0 || x >= width || y >= 5;
                    ASSERT_EQ(made->Row(y)[x], frame ? 0 : grid->GetValue(x, y))
                        << width << " wide, at " << x << "," << y << " invert " << invert;
                }
        }
    }
}

TEST(BitmapTraceLoading, DrawingScalesToTheWorkingSize) {
    const QImage source = qm::test::PictureImage({"#.", ".#"});
    const QImage same = DrawWorkingBitmap(source, 2, 2);
    ASSERT_FALSE(same.isNull());
    EXPECT_EQ(same.format(), QImage::Format_ARGB32);
    EXPECT_EQ(same.pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(same.pixel(1, 0), 0xFFFFFFFFu);
    // At its own size the source is copied, not painted: even a half-covered
    // pixel keeps its exact colour.
    QImage translucent(1, 1, QImage::Format_ARGB32);
    // Blending this pixel, at alpha 77, onto paper would change its bits, so exact equality holds
    // for a plain copy alone.
    translucent.setPixel(0, 0, qRgba(10, 200, 31, 77));
    EXPECT_EQ(DrawWorkingBitmap(translucent, 1, 1).pixel(0, 0), qRgba(10, 200, 31, 77));
    const QImage larger = DrawWorkingBitmap(source, 8, 6);
    EXPECT_EQ(larger.size(), QSize(8, 6));
    // Opaque source, opaque result: the paper shows nowhere.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(qAlpha(larger.pixel(x, y)), 255);
    // A null source or a side of zero gives a null image, which the caller can test for, rather
    // than an error.
    EXPECT_TRUE(DrawWorkingBitmap(QImage(), 4, 4).isNull());
    EXPECT_TRUE(DrawWorkingBitmap(source, 0, 4).isNull());
}

// The bound is inclusive: level 128 is ink at threshold 128 and 129 is not, and threshold 0 still
// takes level 0. With invert set the level is held against 255 - threshold, so a threshold of 100
// puts the limit at 155: level 155 is ink and 156 is paper.
TEST(BitmapTraceThreshold, LevelAtOrBelowTheThresholdIsInk) {
    const struct {
        int32_t level;
        uint8_t threshold;
        bool invert;
        bool ink;
    } cases[] = {
        {128, 128, false, true}, {129, 128, false, false}, {0, 0, false, true},
        {1, 0, false, false},    {255, 255, false, true},  {155, 100, true, true},
        {156, 100, true, false},
    };
    for (const auto& c : cases) {
        auto grid = CreateWorkGrid(1, 1);
        grid->SetValue(0, 0, c.level);
        grid = ThresholdAndSmooth(std::move(grid), c.threshold, c.invert, 0);
        EXPECT_EQ(grid->GetValue(0, 0), c.ink ? 1 : 0)
            << c.level << " against " << int(c.threshold) << " invert " << c.invert;
    }
}

// --- Smoothing ----------------------------------------------------------------------

TEST(BitmapTraceSmoothing, FiltersDropThinInkAndKeepWideStrokes) {
    // A mean is the kernel weight that lies on paper, times 255, over the total weight. The 3 x 3
    // figures below fit weights of 5 in the middle, 2 at the sides and 1 at the corners, 17 in
    // all. The middle of a one-pixel line has 5 + 2 + 2 = 9 on ink, hence (17 - 9) * 255 / 17 =
    // 120.
    const TPicture lonePixel = {".....", ".....", "..#..", ".....", "....."};
    const TPicture line1 = {".......", ".......", "#######", ".......", "......."};
    const TPicture line2 = {".......", ".......", "#######", "#######", ".......", "......."};
    const TPicture line3 = {"........", "........", "########", "########",
                            "########", "........", "........"};
    const TPicture empty5(5, std::string(5, '.'));
    const TPicture empty7x5(5, std::string(7, '.'));
    const TPicture empty7x6(6, std::string(7, '.'));
    // The limit for staying ink is not the 128 passed as the threshold: means of 60 and 85 stay,
    // while 105, 115 and 120 go. Changing the kernel or that limit changes which stroke widths
    // survive.
    const struct {
        const char* name;
        TPicture picture;
        int32_t filter;
        TPicture expected;
    } cases[] = {
        // 3 x 3: a lone pixel averages (17 - 5) x 255 / 17 = 180, a line's middle 120.
        {"lone pixel, 3 x 3", lonePixel, 1, empty5},
        {"one-pixel line, 3 x 3", line1, 1, empty7x5},
        // The edge rows of a wide stroke average 60 and stay; the ends, with
        // paper beside them as well, lose their corners.
        {"two-pixel line, 3 x 3",
         line2,
         1,
         {".......", ".......", ".#####.", ".#####.", ".......", "......."}},
        {"three-pixel line, 3 x 3",
         line3,
         1,
         {"........", "........", ".######.", "########", ".######.", "........", "........"}},
        // 5 x 5: a two-pixel line's rows average 115 and go, a three-pixel line's edge 85.
        {"lone pixel, 5 x 5", lonePixel, 2, empty5},
        {"two-pixel line, 5 x 5", line2, 2, empty7x6},
        {"three-pixel line, 5 x 5",
         line3,
         2,
         {"........", "........", "..####..", ".######.", "..####..", "........", "........"}},
        // No filter, or one the tracer does not know: the thresholded ink as it is.
        {"lone pixel, no filter", lonePixel, 0, lonePixel},
        {"lone pixel, unknown filter", lonePixel, 3, lonePixel},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Smoothed(c.picture, c.filter), c.expected) << c.name;
}

TEST(BitmapTraceSmoothing, SmallKernelRoundsOffSquareCorners) {
    // A corner pixel sees 10 of 17 weights on ink: mean 7 x 255 / 17 = 105.
    EXPECT_EQ(Smoothed({"......", ".####.", ".####.", ".####.", ".####.", "......"}, 1),
              TPicture({"......", "..##..", ".####.", ".####.", "..##..", "......"}));
}

// Each corner of the square has 5 + 2 + 2 + 1 = 10 of 17 weights on ink, a mean of 105, and goes;
// the middle of a side has 13, a mean of 60, and stays. If cells outside were left out of the
// mean, no pixel would be lost.
TEST(BitmapTraceSmoothing, OutsideTheImageCountsAsPaper) {
    // Ink along the border loses its corners as if white paper lay around it.
    EXPECT_EQ(Smoothed({"###", "###", "###"}, 1), TPicture({".#.", "###", ".#."}));
}

// --- Erosion and dilation -------------------------------------------------------------

TEST(BitmapTraceErosion, PassesGrowOrShrinkTheInk) {
    // A pass looks at the eight neighbours as they were before it began, so one pass moves an edge
    // by one cell and the order of the cells does not matter. Eroding ignores the cell's own
    // value, which is why a lone hole fills while the ring around it goes. The image border
    // differs from smoothing and corner coding: there the outside counts as paper, here it does
    // not.
    const struct {
        const char* name;
        TPicture picture;
        int32_t erode;
        TPicture expected;
    } cases[] = {
        {"dilate once",
         {".....", ".....", "..#..", ".....", "....."},
         1,
         {".....", ".###.", ".###.", ".###.", "....."}},
        {"dilate twice",
         {".....", ".....", "..#..", ".....", "....."},
         2,
         {"#####", "#####", "#####", "#####", "#####"}},
        {"erode once",
         {".......", ".#####.", ".#####.", ".#####.", ".#####.", ".#####.", "......."},
         -1,
         {".......", ".......", "..###..", "..###..", "..###..", ".......", "......."}},
        // Ink survives only away from background; a one-pixel stroke has none.
        {"stroke disappears",
         {".......", "#######", "......."},
         -1,
         {".......", ".......", "......."}},
        // The hole's neighbours go, and the hole itself, having no background
        // neighbour, turns into ink.
        {"isolated hole",
         {"#######", "#######", "#######", "###.###", "#######", "#######", "#######"},
         -1,
         {"#######", "#######", "##...##", "##.#.##", "##...##", "#######", "#######"}},
        // Nothing outside the image erodes the ink along its border.
        {"ink along the border", {"####", "####", "####"}, -1, {"####", "####", "####"}},
        {"nothing to do", {"#..", "...", "..#"}, 0, {"#..", "...", "..#"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Eroded(c.picture, c.erode), c.expected) << c.name;
}

// --- Corner coding --------------------------------------------------------------------

TEST(BitmapTraceCorners, EachExposedCornerAddsItsBit) {
    // The value 1 stands for ink, and 2, 8, 32 and 128 for its exposed corners, clockwise from the
    // top left. A corner is exposed when one or more of the three other cells meeting there is
    // paper. Paper on a side therefore exposes both corners of that side: a top edge gives 1 + 2 +
    // 8 = 11.
    const struct {
        const char* name;
        TPicture picture;
        int32_t x, y;
        int32_t code;
    } cases[] = {
        {"single pixel", {"...", ".#.", "..."}, 1, 1, 1 + 2 + 8 + 32 + 128},
        {"inside a block", {"###", "###", "###"}, 1, 1, 1},
        {"background", {"#.#", "...", "#.#"}, 1, 1, 0},
        // Only the diagonal neighbour is paper: the corner still touches it.
        {"notch at the top left", {".##", "###", "###"}, 1, 1, 1 + 2},
        {"notch at the bottom right", {"###", "###", "##."}, 1, 1, 1 + 32},
        {"top edge", {"...", "###", "###"}, 1, 1, 1 + 2 + 8},
        {"left edge", {".##", ".##", ".##"}, 1, 1, 1 + 2 + 128},
        // Outside the image counts as background.
        {"image corner", {"##", "##"}, 0, 0, 1 + 2 + 8 + 128},
    };
    for (const auto& c : cases) {
        auto codes = qm::test::PictureGrid(c.picture);
        CodeCorners(*codes);
        EXPECT_EQ(codes->GetValue(c.x, c.y), c.code) << c.name;
    }
}

TEST(BitmapTraceCorners, EveryCellOfAnyWidthIsCoded) {
    // Rows are coded many cells at a time and rows without ink skipped: random
    // ink, some rows left empty, against the rule cell by cell.
    uint32_t seed = 777;
    // The low bits of such a generator repeat in short cycles, so the upper half is used.
    const auto random = [&] { return (seed = seed * 1664525u + 1013904223u) >> 16; };
    for (int32_t width : {1, 2, 15, 16, 17, 31, 33, 40}) {
        const int32_t height = 9;
        TPicture picture(size_t(height), std::string(size_t(width), '.'));
        // Rows 2 and 6 stay empty. Each has ink rows above and below it, and those must still see
        // the skipped row as paper.
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                if (y % 4 != 2 && random() % 3 != 0) picture[size_t(y)][size_t(x)] = '#';
        // The bounds are tested before the strings are indexed, and a cell outside reads as paper.
        const auto ink = [&](int32_t x, int32_t y) {
            return x >= 0 && x < width && y >= 0 && y < height &&
                   picture[size_t(y)][size_t(x)] == '#';
        };
        auto codes = qm::test::PictureGrid(picture);
        CodeCorners(*codes);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                int32_t expected = 0;
                if (ink(x, y)) {
                    const bool w = !ink(x - 1, y), n = !ink(x, y - 1), e = !ink(x + 1, y),
                               s = !ink(x, y + 1);
                    // Each corner value is added at most once, so the sum is the same as the bits
                    // combined.
                    expected = 1 + (w || n || !ink(x - 1, y - 1) ? CornerTopLeft : 0) +
                               (n || e || !ink(x + 1, y - 1) ? CornerTopRight : 0) +
                               (s || e || !ink(x + 1, y + 1) ? CornerBottomRight : 0) +
                               (w || s || !ink(x - 1, y + 1) ? CornerBottomLeft : 0);
                }
                ASSERT_EQ(codes->GetValue(x, y), expected)
                    << width << " wide, at " << x << "," << y;
            }
    }
}

// --- The boundary walk ------------------------------------------------------------------

TEST(BitmapTraceWalk, SinglePixelIsFourCornersClockwise) {
    // Points lie on the corners between pixels, with y growing downwards. The walk starts at the
    // top left corner of the first ink pixel it finds.
    const auto contours = Trace({"#.", ".."});
    ASSERT_EQ(contours.size(), 1u);
    const std::vector<std::pair<double, double>> expected = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    ASSERT_EQ(contours[0].size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(contours[0][i].Coordinate.X, expected[i].first) << i;
        EXPECT_EQ(contours[0][i].Coordinate.Y, expected[i].second) << i;
        EXPECT_TRUE(contours[0][i].OnCurve);
    }
}

TEST(BitmapTraceWalk, ContourShapes) {
    // Every step is one pixel edge long, so the number of points is the length of the boundary:
    // the ring's outside measures 4 * 3 = 12 and its hole 4. The U has 7 pixels with 6 touching
    // pairs, which leaves 7 * 4 - 6 * 2 = 16 exposed edges.
    const struct {
        const char* name;
        TPicture picture;
        std::vector<size_t> pointCounts;
        std::vector<int> orientation;  // +1 clockwise on the page, -1 the other way
    } cases[] = {
        {"1 x 2 blob", {"##.", "..."}, {6}, {1}},
        {"2 x 1 blob", {"#.", "#.", ".."}, {6}, {1}},
        // Ink is 4-connected: touching corners do not join.
        {"diagonal pair", {"#..", ".#.", "..."}, {4, 4}, {1, 1}},
        {"ring", {"###.", "#.#.", "###.", "...."}, {12, 4}, {1, -1}},
        {"thick ring",
         {"#####.", "#####.", "##.##.", "#####.", "#####.", "......"},
         {20, 4},
         {1, -1}},
        {"U shape", {"#.#.", "#.#.", "###.", "...."}, {16}, {1}},
        // Ink along the last row and column is traced like any other.
        {"ink in the last row only", {"...", "...", "##."}, {6}, {1}},
        {"ink in the last column only", {"..#", "..#", "..."}, {6}, {1}},
        {"ink in the last corner only", {"...", "...", "..#"}, {4}, {1}},
        {"one pixel of ink and nothing else", {"#"}, {4}, {1}},
        {"ink into the last row", {".#.", ".#.", ".##"}, {10}, {1}},
    };
    for (const auto& c : cases) {
        const auto contours = Trace(c.picture);
        ASSERT_EQ(contours.size(), c.pointCounts.size()) << c.name;
        for (size_t i = 0; i < contours.size(); ++i) {
            EXPECT_EQ(contours[i].size(), c.pointCounts[i]) << c.name << " contour " << i;
            // With y pointing down, a positive area means clockwise on the page. Outer boundaries
            // have that sign and holes the opposite one, which is how the two are told apart.
            const double area = qm::test::TwiceSignedArea(Coordinates(contours[i]));
            EXPECT_EQ(area > 0 ? 1 : -1, c.orientation[i]) << c.name << " contour " << i;
            // One unit step between neighbours, the closing step included.
            for (size_t k = 0; k < contours[i].size(); ++k) {
                const auto& a = contours[i][k].Coordinate;
                const auto& b = contours[i][(k + 1) % contours[i].size()].Coordinate;
                EXPECT_EQ(std::abs(a.X - b.X) + std::abs(a.Y - b.Y), 1.0)
                    << c.name << " contour " << i << " point " << k;
            }
        }
    }
}

TEST(BitmapTraceWalk, StartPixelsAreFoundRowByRowInWideImages) {
    // Rows are searched many cells at a time: single pixels on either side of
    // every such step, at both ends of rows, start their contours in order.
    const int32_t width = 70;
    // The list is sorted by row and then by column, because contour i is compared with pixel i. No
    // two pixels share an edge, so each one gives a contour of four points.
    const std::vector<std::pair<int32_t, int32_t>> pixels = {
        {0, 0},  {7, 0},  {9, 0}, {31, 0}, {33, 0}, {63, 0}, {69, 0}, {8, 2},  {32, 2}, {64, 2},
        {66, 2}, {68, 2}, {1, 4}, {15, 4}, {17, 4}, {47, 4}, {62, 4}, {69, 4}, {32, 6}, {64, 8}};
    TPicture picture(9, std::string(size_t(width), '.'));
    for (const auto& [x, y] : pixels)
        picture[size_t(y)][size_t(x)] = '#';
    const auto contours = Trace(picture);
    ASSERT_EQ(contours.size(), pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) {
        ASSERT_EQ(contours[i].size(), 4u) << i;
        EXPECT_EQ(contours[i][0].Coordinate.X, pixels[i].first) << i;
        EXPECT_EQ(contours[i][0].Coordinate.Y, pixels[i].second) << i;
    }
}

TEST(BitmapTraceWalk, MorePointsThanAllowedRaise) {
    // A checkerboard: every ink pixel a contour of its own, four points each.
    TPicture board(8, std::string(8, '.'));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if ((x + y) % 2 == 0) board[size_t(y)][size_t(x)] = '#';
    // Half of the 64 squares are ink, so the trace needs 32 * 4 = 128 points. A limit of exactly
    // 128 passes and 127 raises.
    auto codes = qm::test::PictureGrid(board);
    CodeCorners(*codes);
    EXPECT_EQ(TracePixelContours(*codes, 32 * 4).size(), 32u);
    // The first trace used up the corner codes, so the grid is built and coded again before the
    // second.
    codes = qm::test::PictureGrid(board);
    CodeCorners(*codes);
    EXPECT_THROW(TracePixelContours(*codes, 32 * 4 - 1), Exception);
}

TEST(BitmapTraceWalk, DiagonalNeighboursShareACornerPoint) {
    const auto contours = Trace({"#..", ".#.", "..."});
    ASSERT_EQ(contours.size(), 2u);
    int shared = 0;
    // The pixels at (0, 0) and (1, 1) meet at the point (1, 1), which each contour holds for
    // itself; no other pair of points coincides.
    for (const auto& a : contours[0])
        for (const auto& b : contours[1])
            shared += a.Coordinate.IsEqual(b.Coordinate);
    EXPECT_EQ(shared, 1);
}

TEST(BitmapTraceWalk, WalkUsesUpTheCornerBits) {
    const TPicture picture = {"#####.", "#.#.#.", "#####.", "##..#.", "......"};
    auto codes = qm::test::PictureGrid(picture);
    CodeCorners(*codes);
    TracePixelContours(*codes);
    // At most the ink value 1 may remain in a cell. A coded grid can therefore be walked once and
    // has to be coded again for another trace.
    for (int32_t y = 0; y < codes->Height(); ++y)
        for (int32_t x = 0; x < codes->Width(); ++x)
            EXPECT_LE(codes->GetValue(x, y), 1) << x << "," << y;
}

TEST(BitmapTraceWalk, InconsistentCodesEndTheWalk) {
    // Every cell claims every corner and more, or corners without being ink,
    // as no real picture would: the walks still end, each within the four
    // corners a cell has.
    for (int32_t value : {255, 1 + 2 + 8 + 32 + 128, 1 + 2, 3 + 64, 254, 2 + 128}) {
        auto codes = CreateWorkGrid(7, 5);
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 7; ++x)
                codes->SetValue(x, y, uint8_t(value));
        // The grid has 7 * 5 cells with four corners each, so 140 points is the most a contour may
        // hold if no corner is visited twice.
        const auto contours = TracePixelContours(*codes);
        for (const auto& contour : contours)
            EXPECT_LE(contour.size(), 4u * 7 * 5) << value;
    }
    // A start corner whose pixel has no corner bit at all.
    auto codes = CreateWorkGrid(3, 3);
    // The value 4 is neither the ink bit nor one of the four corner bits. It still starts a
    // contour, which ends with its first point.
    codes->SetValue(0, 0, 4);
    const auto contours = TracePixelContours(*codes);
    ASSERT_EQ(contours.size(), 1u);
    EXPECT_EQ(contours[0].size(), 1u);
}

// --- Corner marking -------------------------------------------------------------------

TEST(BitmapTraceMarking, SmallBlobIsMarkedEverywhere) {
    auto contours = Trace({"##.", "..."});
    ASSERT_EQ(contours.size(), 1u);
    // Marking sets IsOncurve, a different field from OnCurve, which the walk has already set on
    // its points.
    MarkCorners(contours[0]);
    for (const auto& p : contours[0])
        EXPECT_TRUE(p.IsOncurve) << p.Coordinate.X << "," << p.Coordinate.Y;
}

TEST(BitmapTraceMarking, RectangleIsMarkedAtItsCorners) {
    // Ink fills columns 1 to 10 and rows 1 to 6, so its boundary runs from 1 to 11 and from 1 to
    // 7. The marks are expected in walk order, clockwise from the top left.
    TPicture picture(8, std::string(13, '.'));
    for (int y = 1; y < 7; ++y)
        for (int x = 1; x < 11; ++x)
            picture[size_t(y)][size_t(x)] = '#';
    auto contours = Trace(picture);
    ASSERT_EQ(contours.size(), 1u);
    MarkCorners(contours[0]);
    std::vector<std::pair<double, double>> marked;
    for (const auto& p : contours[0])
        if (p.IsOncurve) marked.emplace_back(p.Coordinate.X, p.Coordinate.Y);
    EXPECT_EQ(marked, (std::vector<std::pair<double, double>>{{1, 1}, {11, 1}, {11, 7}, {1, 7}}));
}

TEST(BitmapTraceMarking, EveryContourGetsMarks) {
    // Two marks cut a closed contour into at least two stretches. The discs have no true corner
    // and the third picture has hardly a straight run, so they are the shapes most likely to end
    // up without marks.
    for (const TPicture& picture :
         {Disc(30, 12), Disc(9, 3.2), TPicture{"#.#.", "###.", "#.#.", "...."}}) {
        auto contours = Trace(picture);
        for (auto& contour : contours) {
            MarkCorners(contour);
            int marks = 0;
            for (const auto& p : contour)
                marks += p.IsOncurve;
            EXPECT_GE(marks, 2);
        }
    }
}

// --- Curve fitting ----------------------------------------------------------------------

TEST(BitmapTraceFitting, StraightEdgesGiveNoOffCurvePoints) {
    const struct {
        const char* name;
        TPicture picture;
        size_t points;
    } cases[] = {
        {"1 x 2 blob", {"##.", "..."}, 6},
        {"rectangle", {"..........", ".#######..", ".#######..", ".#######..", ".........."}, 4},
        {"L shape",
         {"##.........", "##.........", "##.........", "##.........", "##.........", "##.........",
          "##.........", "##########.", "##########.", "..........."},
         6},
    };
    // Fitting keeps every marked point, so the small blob still has all six here. The two in the
    // middle of its long sides go later, in the clean-up of the whole tracer.
    for (const auto& c : cases) {
        const auto fitted = MarkAndFit(Trace(c.picture));
        ASSERT_EQ(fitted.size(), 1u) << c.name;
        EXPECT_EQ(fitted[0].size(), c.points) << c.name;
        EXPECT_EQ(OffCurveCount(fitted[0]), 0) << c.name;
    }
}

TEST(BitmapTraceFitting, RoundShapesBecomeCurvesThatFollowThePixels) {
    for (int32_t filter : {0, 1, 2}) {
        const TPicture disc = Disc(60, 24);
        const auto fitted = MarkAndFit(Trace(disc), filter);
        ASSERT_EQ(fitted.size(), 1u);
        const TFittedContour& contour = fitted[0];
        // The disc is 48 pixels across, so its pixel contour has 4 * 48 = 192 points. Fewer than
        // 40 after fitting shows that curves replaced the steps instead of following them.
        EXPECT_GT(OffCurveCount(contour), 3);
        EXPECT_LT(contour.size(), 40u);
        // The on-curve point between two curves is written out, so two off-curve points never
        // stand side by side. The remainder includes the pair formed by the last point and the
        // first.
        for (size_t i = 0; i < contour.size(); ++i)
            EXPECT_FALSE(!contour[i].OnCurve && !contour[(i + 1) % contour.size()].OnCurve)
                << "two off-curve points in a row at " << i;
        const auto reference = qm::test::InkMask(qm::test::PictureImage(disc));
        const auto filled = qm::test::FillMask(qm::test::QuadraticPath(contour), 60, 60);
        const auto comparison = qm::test::CompareMasks(reference, filled, 60, 60, 1);
        EXPECT_GT(comparison.IoU, 0.97) << "filter " << filter;
        EXPECT_EQ(comparison.AwayFromEdges, 0) << "filter " << filter;
    }
}

TEST(BitmapTraceFitting, ProgressCountsPointsAndCanStop) {
    auto contours = Trace(Disc(40, 8));
    auto second = Trace(Disc(20, 6));
    contours.insert(contours.end(), second.begin(), second.end());
    for (auto& contour : contours)
        MarkCorners(contour);
    // Progress counts the pixel points passed, summed over all contours, so the last report has to
    // equal the points of both discs together.
    const int64_t total = int64_t(contours[0].size() + contours[1].size());

    std::vector<int64_t> reports;
    const auto all = FitContours(contours, 0, [&](int64_t aPassed) {
        reports.push_back(aPassed);
        return true;
    });
    EXPECT_EQ(all.size(), 2u);
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_EQ(reports.back(), total);

    // Stopped after the first segment: what was made so far comes back.
    const auto partial = FitContours(contours, 0, [](int64_t) { return false; });
    // Returning false ends the fitting without an error. The one contour holds a single on-curve
    // point, the start of the first segment, plus that segment's off-curve points.
    ASSERT_EQ(partial.size(), 1u);
    EXPECT_EQ(partial[0].size() - size_t(OffCurveCount(partial[0])), 1u);
}

// --- Preview ----------------------------------------------------------------------------

TEST(BitmapTracePreview, InkIsBlackAndTheRestWhite) {
    // Both colours are fully opaque, so the preview looks the same on any background.
    const QImage image = PaintInk(*qm::test::PictureGrid({"#.", ".#"}));
    ASSERT_EQ(image.size(), QSize(2, 2));
    EXPECT_EQ(image.pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(image.pixel(1, 0), 0xFFFFFFFFu);
    EXPECT_EQ(image.pixel(0, 1), 0xFFFFFFFFu);
    EXPECT_EQ(image.pixel(1, 1), 0xFF000000u);
}
