/*
 * Runs the whole tracer, from a source image to contours in font units, and checks what its
 * settings do to the result. A test sets up a tracer through a helper, changes a few settings,
 * runs it in the caller's thread or as a worker, and reads the contours, the preview or the
 * progress reports. Later tests compare filled outlines with the drawn shapes, and cover
 * placement, cancelling and failures. A worker run needs Init before Start, since each run uses up
 * the grid Init prepares, and results are read after WaitFor. Traced y runs upwards, so
 * comparisons with an image flip it back.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "TraceTestSupport.h"
#include "outline/contours/OutlineContours.h"
#include "support/TestSupport.h"
#include "template/BitmapToContours.h"

using namespace qm;
using qm::test::TPicture;

namespace {

// A tracer with the given picture as its source, scaled 1:1 into font units.
std::unique_ptr<TBitmapToContours> Tracer(const QImage& aImage) {
    // The multiplier of a new tracer is 0, which would collapse every point onto the glyph
    // position, so it has to be set. With the origin at the bottom left and the position left at
    // zero, nothing is added to the coordinates.
    auto tracer = std::make_unique<TBitmapToContours>();
    tracer->ConversionBitmapOrg() = aImage;
    tracer->SetMultiplier(1);
    // Image coordinates come back as (x, height - y).
    tracer->SetBitmapPositionOrigin(bpoLeftBottom);
    return tracer;
}

// Contours hand out pointers to their points. Copying the points lets a test flip or compare them
// without changing the tracer's result.
std::vector<TTrueTypePoint> Points(const TContour& aContour) {
    std::vector<TTrueTypePoint> points;
    for (const TTrueTypePoint* p : aContour)
        points.push_back(*p);
    return points;
}

int OffCurveCount(const TOutlineContours& aContours) {
    int count = 0;
    for (qsizetype c = 0; c < aContours.Count(); ++c)
        for (const TTrueTypePoint* p : *aContours[c])
            count += !p->OnCurve;
    return count;
}

// The right and bottom limits are exclusive: Rectangle(14, 9, 2, 1, 12, 7) inks columns 2 to 11
// and rows 1 to 6. The traced boundary then runs exactly from 2 to 12 and from 1 to 7 in image
// coordinates.
TPicture Rectangle(int aWidth, int aHeight, int aLeft, int aTop, int aRight, int aBottom) {
    TPicture rows(size_t(aHeight), std::string(size_t(aWidth), '.'));
    for (int y = aTop; y < aBottom; ++y)
        for (int x = aLeft; x < aRight; ++x)
            rows[size_t(y)][size_t(x)] = '#';
    return rows;
}

// The start values lie far outside any picture used here, so the first point replaces them all.
// Without points Left stays greater than Right, and a comparison with real bounds fails.
struct TBounds {
    double Left = 1e9, Top = 1e9, Right = -1e9, Bottom = -1e9;
};

// Top is the smallest y and Bottom the largest. For finished contours, where y runs upwards, Top
// is therefore the lower edge of the shape: a bar in the last image row has Top 0 and Bottom 1.
TBounds PointBounds(const TOutlineContours& aContours) {
    TBounds b;
    for (qsizetype c = 0; c < aContours.Count(); ++c)
        for (const TTrueTypePoint* p : *aContours[c]) {
            b.Left = std::min(b.Left, p->Coordinate.X);
            b.Right = std::max(b.Right, p->Coordinate.X);
            b.Top = std::min(b.Top, p->Coordinate.Y);
            b.Bottom = std::max(b.Bottom, p->Coordinate.Y);
        }
    return b;
}

}  // namespace

TEST(BitmapToContours, NewTracerHasMidGreyThresholdNoFiltersAndNoResult) {
    // The other tests set just what they are about and rely on these values for the rest. The
    // multiplier of 0 is the one setting that has to be changed before a trace gives a usable
    // shape.
    TBitmapToContours tracer;
    EXPECT_EQ(tracer.Threshold(), 128);
    EXPECT_FALSE(tracer.InvertBitmap());
    EXPECT_EQ(tracer.SmoothFilter(), 0);
    EXPECT_EQ(tracer.Erode(), 0);
    EXPECT_FALSE(tracer.PixelTrace());
    EXPECT_EQ(tracer.MaximumPointsInCountour(), 100000);
    EXPECT_EQ(tracer.Resize(), 1.0);
    EXPECT_EQ(tracer.Multiplier(), 0.0);
    EXPECT_EQ(tracer.BitmapPositionType(), bptImage);
    EXPECT_EQ(tracer.BitmapPositionOrigin(), bpoLeftTop);
    EXPECT_EQ(tracer.GlyphPosition(), TPoint());
    EXPECT_EQ(tracer.Contours().Count(), 0);
    EXPECT_TRUE(tracer.ConversionBitmapOrg().isNull());
}

// --- Sizes and what survives ----------------------------------------------------------

TEST(BitmapToContours, PointCountsDecideWhichContoursSurvive) {
    const TPicture pixel = {"#..", "...", "..."};
    const TPicture blob = {"##.", "...", "..."};  // a 6-point pixel contour
    // The limits count the points of the pixel contour, before curves are fitted, and both are
    // inclusive: 6 points pass a minimum of 6 and a maximum of 6, but not a maximum of 5. A
    // contour outside the limits is dropped without failing the run. A pixel trace applies neither
    // limit.
    const struct {
        const char* name;
        TPicture picture;
        bool pixelTrace;
        int32_t maximum;
        qsizetype contours;
    } cases[] = {
        {"single pixel: 4 points, below the minimum of 6", pixel, false, 100000, 0},
        {"single pixel kept by a pixel trace", pixel, true, 100000, 1},
        {"1 x 2 blob: exactly the minimum", blob, false, 100000, 1},
        {"1 x 2 blob at the maximum", blob, false, 6, 1},
        {"1 x 2 blob above the maximum", blob, false, 5, 0},
        {"a pixel trace ignores the maximum", blob, true, 5, 1},
    };
    for (const auto& c : cases) {
        auto tracer = Tracer(qm::test::PictureImage(c.picture));
        tracer->SetPixelTrace(c.pixelTrace);
        tracer->SetMaximumPointsInCountour(c.maximum);
        tracer->ExecuteWithoutMultiThreadingEx();
        EXPECT_EQ(tracer->Contours().Count(), c.contours) << c.name;
    }
}

TEST(BitmapToContours, StraightEdgesGiveOnlyOnCurvePoints) {
    // A single pixel has just four points, below the minimum of an ordinary trace, so it appears
    // here with a pixel trace. The rectangle comes out the same both ways, since a straight edge
    // needs nothing but its two ends.
    const struct {
        const char* name;
        TPicture picture;
        bool pixelTrace;
        qsizetype points;
    } cases[] = {
        // Six marked points; the clean-up drops the two in the middle of the long sides.
        {"1 x 2 blob", {"##.", "...", "..."}, false, 4},
        {"single pixel, pixel trace", {"#..", "...", "..."}, true, 4},
        {"rectangle", Rectangle(14, 9, 2, 1, 12, 7), false, 4},
        {"rectangle, pixel trace", Rectangle(14, 9, 2, 1, 12, 7), true, 4},
    };
    for (const auto& c : cases) {
        auto tracer = Tracer(qm::test::PictureImage(c.picture));
        tracer->SetPixelTrace(c.pixelTrace);
        tracer->ExecuteWithoutMultiThreadingEx();
        ASSERT_EQ(tracer->Contours().Count(), 1) << c.name;
        EXPECT_EQ(tracer->Contours()[0]->Count(), c.points) << c.name;
        EXPECT_EQ(OffCurveCount(tracer->Contours()), 0) << c.name;
        EXPECT_EQ(tracer->Contours()[0]->BezierCurve(), bcQuadraticTTF) << c.name;
        EXPECT_TRUE(tracer->Contours()[0]->Closed()) << c.name;
    }
}

TEST(BitmapToContours, RingGivesAnOuterContourAndAHoleTheOtherWay) {
    // The ink is 12 pixels square with a hole of 4 x 4 in the middle, so the hole stays well clear
    // of the outer boundary. The outer contour comes first because its top left pixel is met first
    // when the rows are searched.
    TPicture ring = Rectangle(16, 16, 2, 2, 14, 14);
    for (int y = 6; y < 10; ++y)
        for (int x = 6; x < 10; ++x)
            ring[size_t(y)][size_t(x)] = '.';
    auto tracer = Tracer(qm::test::PictureImage(ring));
    tracer->ExecuteWithoutMultiThreadingEx();
    ASSERT_EQ(tracer->Contours().Count(), 2);
    // In font space, y up: the outer contour clockwise, the hole counter-clockwise.
    EXPECT_EQ(tracer->Contours()[0]->ContourDirection(), cdClockwise);
    EXPECT_EQ(tracer->Contours()[1]->ContourDirection(), cdCounterClockwise);
}

TEST(BitmapToContours, OnePixelLine) {
    const TPicture line = {"..........", "..........", ".########.", "..........", ".........."};
    // In the 3 x 3 filter the middle of this line averages 120 and its ends, with 5 + 2 = 7 of 17
    // weights on ink, 150; neither is dark enough to stay. One eroding pass removes it because
    // every pixel of it touches paper. The line has 2 * (8 + 1) = 18 boundary points, so the point
    // limits play no part.
    const struct {
        const char* name;
        int32_t filter;
        int32_t erode;
        qsizetype contours;
    } cases[] = {
        {"traced as it is", 0, 0, 1},
        {"smoothed away", 1, 0, 0},
        {"smoothed away by the large kernel", 2, 0, 0},
        {"eroded away", 0, -1, 0},
        {"dilated", 0, 1, 1},
    };
    for (const auto& c : cases) {
        auto tracer = Tracer(qm::test::PictureImage(line));
        tracer->SetSmoothFilter(c.filter);
        tracer->SetErode(c.erode);
        tracer->ExecuteWithoutMultiThreadingEx();
        EXPECT_EQ(tracer->Contours().Count(), c.contours) << c.name;
    }
}

// --- Preview: thresholding, filters, erosion and dilation ---------------------------------

TEST(BitmapToContours, PreviewShowsTheInkEachSettingLeaves) {
    // The square is 5 x 5 inside a margin of one pixel. One dilation fills the picture to its
    // border, one erosion leaves 3 x 3 and a second leaves the middle pixel.
    const TPicture square = Rectangle(7, 7, 1, 1, 6, 6);
    const struct {
        const char* name;
        TPicture picture;
        int32_t filter;
        int32_t erode;
        TPicture expected;
    } cases[] = {
        {"as it is", square, 0, 0, square},
        {"3 x 3 filter rounds the corners",
         square,
         1,
         0,
         {".......", "..###..", ".#####.", ".#####.", ".#####.", "..###..", "......."}},
        {"5 x 5 filter rounds them more",
         square,
         2,
         0,
         {".......", "...#...", "..###..", ".#####.", "..###..", "...#...", "......."}},
        {"dilated", square, 0, 1, Rectangle(7, 7, 0, 0, 7, 7)},
        {"eroded", square, 0, -1, Rectangle(7, 7, 2, 2, 5, 5)},
        {"eroded twice",
         square,
         0,
         -2,
         {".......", ".......", ".......", "...#...", ".......", ".......", "......."}},
    };
    for (const auto& c : cases) {
        auto tracer = Tracer(qm::test::PictureImage(c.picture));
        tracer->SetSmoothFilter(c.filter);
        tracer->SetErode(c.erode);
        // The preview shows the ink after filtering and eroding, and the image comparison covers
        // its size and every pixel. It must leave no contours behind, so a preview cannot be
        // mistaken for a finished run.
        const QImage preview = tracer->PreviewContours();
        EXPECT_EQ(preview, qm::test::PictureImage(c.expected)) << c.name;
        EXPECT_EQ(tracer->Contours().Count(), 0) << c.name;
    }
}

TEST(BitmapToContours, PreviewWithoutSourceIsUnchanged) {
    auto tracer = Tracer(qm::test::PictureImage({"#.", ".."}));
    // QImage shares its data until one side is changed, so this copy keeps the first preview
    // whatever the tracer does next. With the source gone, the tracer has to return that preview
    // again, not an empty image.
    const QImage first = tracer->PreviewContours();
    tracer->ConversionBitmapOrg() = QImage();
    EXPECT_EQ(tracer->PreviewContours(), first);
}

TEST(BitmapToContours, InkIsDarkPaperOrLightPaperWhenInverted) {
    // Greys of 20 and 240 lie far on either side of the default threshold of 128, so the invert
    // setting alone decides which of them is ink.
    QImage dark(6, 4, QImage::Format_ARGB32);
    dark.fill(qRgb(20, 20, 20));
    for (int x = 1; x < 4; ++x)
        dark.setPixel(x, 1, qRgb(240, 240, 240));
    QImage transparent(6, 4, QImage::Format_ARGB32);
    // Qt's transparent colour is black with an alpha of 0. Read without its alpha the whole image
    // would be ink; with it the background counts as white paper.
    transparent.fill(Qt::transparent);
    for (int x = 1; x < 4; ++x)
        transparent.setPixel(x, 1, qRgba(0, 0, 0, 255));
    const TPicture stroke = {"......", ".###..", "......", "......"};
    const struct {
        const char* name;
        QImage image;
        bool invert;
        TPicture expected;
    } cases[] = {
        {"white on black", dark, true, stroke},
        {"black paper without inverting", dark, false, {"######", "#...##", "######", "######"}},
        {"transparent paper", transparent, false, stroke},
    };
    for (const auto& c : cases) {
        auto tracer = Tracer(c.image);
        tracer->SetInvertBitmap(c.invert);
        EXPECT_EQ(tracer->PreviewContours(), qm::test::PictureImage(c.expected)) << c.name;
    }
}

TEST(BitmapToContours, WorkingSizeRoundsHalvesToEven) {
    // Half of 5 is 2.5 and gives 2, while half of 7 is 3.5 and gives 4; half of 9 is 4.5 and gives
    // 4 again. Rounding halves upwards would give 3 and 5 for the first and the last, and the
    // working size would no longer match. The height of 2 halves to 1, so no case ends up empty.
    const struct {
        int width;
        double resize;
        int expected;
    } cases[] = {{5, 0.5, 2}, {7, 0.5, 4}, {3, 0.5, 2}, {9, 0.5, 4}, {4, 1.0, 4}, {4, 2.5, 10}};
    for (const auto& c : cases) {
        QImage image(c.width, 2, QImage::Format_ARGB32);
        image.fill(Qt::black);
        auto tracer = Tracer(image);
        tracer->SetResize(c.resize);
        EXPECT_EQ(tracer->PreviewContours().width(), c.expected) << c.width << " x " << c.resize;
    }
}

TEST(BitmapToContours, NothingToTraceGivesNoContours) {
    // At a resize of 0.1 the sides of 3 come to 0.3 and round to 0. Whichever way a setting rules
    // out a working bitmap, the run returns normally and without contours.
    const struct {
        const char* name;
        QImage image;
        double resize;
    } cases[] = {
        {"no source", QImage(), 1},
        {"zero size", QImage(0, 0, QImage::Format_ARGB32), 1},
        {"resized to nothing", qm::test::PictureImage({"##.", "##.", "..."}), 0.1},
        {"negative resize", qm::test::PictureImage({"##.", "##.", "..."}), -1},
        {"resize not a number", qm::test::PictureImage({"##.", "##.", "..."}), std::nan("")},
        {"resize beyond any size", qm::test::PictureImage({"##.", "##.", "..."}), 1e300},
    };
    for (const auto& c : cases) {
        auto tracer = Tracer(c.image);
        tracer->SetResize(c.resize);
        tracer->ExecuteWithoutMultiThreadingEx();
        EXPECT_EQ(tracer->Contours().Count(), 0) << c.name;
    }
}

TEST(BitmapToContours, InkAlongTheLastRowAndColumnIsTraced) {
    // The image is ink from edge to edge, so its whole boundary lies on the border of the picture.
    // A walk that needed a row or column of paper around the ink would miss it or leave it open.
    const auto bar = [](int aWidth, int aHeight) {
        QImage image(aWidth, aHeight, QImage::Format_ARGB32);
        image.fill(Qt::black);
        return image;
    };
    // The single pixel needs a pixel trace, as its 4 points are below the minimum. The long bar
    // has 2 * (10000 + 1) = 20002 boundary points, within the default maximum of 100000. The bar
    // in the last column covers rows 2 to 9 of 12, which flipped gives y from 12 - 10 = 2 to 12 -
    // 2 = 10.
    const struct {
        const char* name;
        QImage image;
        bool pixelTrace;
        TBounds expected;  // in image pixels: x, then height - y
    } cases[] = {
        {"a 1 x 1 black image", bar(1, 1), true, {0, 0, 1, 1}},
        {"a 10000 x 1 bar", bar(10000, 1), false, {0, 0, 10000, 1}},
        {"a 1 x 300 bar", bar(1, 300), false, {0, 0, 1, 300}},
        {"a bar in the last row",
         qm::test::PictureImage(Rectangle(12, 8, 2, 7, 10, 8)),
         false,
         {2, 0, 10, 1}},
        {"a bar in the last column",
         qm::test::PictureImage(Rectangle(8, 12, 7, 2, 8, 10)),
         false,
         {7, 2, 8, 10}},
    };
    for (const auto& c : cases) {
        auto tracer = Tracer(c.image);
        tracer->SetPixelTrace(c.pixelTrace);
        tracer->ExecuteWithoutMultiThreadingEx();
        ASSERT_EQ(tracer->Contours().Count(), 1) << c.name;
        const TBounds b = PointBounds(tracer->Contours());
        EXPECT_EQ(b.Left, c.expected.Left) << c.name;
        EXPECT_EQ(b.Top, c.expected.Top) << c.name;
        EXPECT_EQ(b.Right, c.expected.Right) << c.name;
        EXPECT_EQ(b.Bottom, c.expected.Bottom) << c.name;
    }
}

// The edge shift moves the outer boundary and the hole's both into the ink,
// by the shift on every side, corners included; a shift out of the ink moves
// them the other way. No shift keeps the pixel edges.
TEST(BitmapToContours, EdgeShiftMovesEveryBoundaryIntoTheInk) {
    TPicture ring = Rectangle(16, 16, 2, 2, 14, 14);
    for (int y = 6; y < 10; ++y)
        for (int x = 6; x < 10; ++x)
            ring[size_t(y)][size_t(x)] = '.';
    // With a shift of 0.3 the outer boundary goes from 2..14 to 2.3..13.7 and the hole from 6..10
    // to 5.7..10.3, so both move into the ink and the stroke gets thinner by 0.6. With -0.3 it
    // gets thicker by as much.
    for (const double shift : {0.0, 0.3, -0.3, 0.45}) {
        auto tracer = Tracer(qm::test::PictureImage(ring));
        tracer->SetEdgeShift(shift);
        tracer->ExecuteWithoutMultiThreadingEx();
        ASSERT_EQ(tracer->Contours().Count(), 2) << shift;
        // Takes one contour at a time, since the outer boundary and the hole move in opposite
        // directions and common bounds would hide the hole.
        auto bounds = [&](qsizetype aContour) {
            TBounds b;
            for (const TTrueTypePoint* p : *tracer->Contours()[aContour]) {
                b.Left = std::min(b.Left, p->Coordinate.X);
                b.Right = std::max(b.Right, p->Coordinate.X);
                b.Top = std::min(b.Top, p->Coordinate.Y);
                b.Bottom = std::max(b.Bottom, p->Coordinate.Y);
            }
            return b;
        };
        // The square is symmetric: y up or down, its bounds are the same.
        const TBounds o = bounds(0), h = bounds(1);
        EXPECT_NEAR(o.Left, 2 + shift, 1e-9) << shift;
        EXPECT_NEAR(o.Right, 14 - shift, 1e-9) << shift;
        EXPECT_NEAR(o.Top, 2 + shift, 1e-9) << shift;
        EXPECT_NEAR(o.Bottom, 14 - shift, 1e-9) << shift;
        EXPECT_NEAR(h.Left, 6 - shift, 1e-9) << shift;
        EXPECT_NEAR(h.Right, 10 + shift, 1e-9) << shift;
        EXPECT_NEAR(h.Top, 6 - shift, 1e-9) << shift;
        EXPECT_NEAR(h.Bottom, 10 + shift, 1e-9) << shift;
        // The shift must keep straight edges straight: no off-curve point may appear at a corner.
        EXPECT_EQ(OffCurveCount(tracer->Contours()), 0) << shift;
    }
    // A shift that is no number fails the run like any setting out of bounds.
    auto tracer = Tracer(qm::test::PictureImage(ring));
    // The call returns normally although the setting is invalid; the empty result is what shows
    // the failure.
    tracer->SetEdgeShift(std::nan(""));
    tracer->ExecuteWithoutMultiThreadingEx();
    EXPECT_EQ(tracer->Contours().Count(), 0);
}

// The tracer given the grey picture it thresholds places the boundary where
// the ink fades to half, whatever the threshold: a square turned by 20
// degrees, anti-aliased, with noise, black on white and white on black
// (inverted). Along its edges the traced outline lies within a tenth of a
// pixel of the drawn one on average, where the thresholded pixels put it a
// quarter of a pixel inside at a threshold near the ink's grey and outside
// near the paper's. Corners and the tight curve of the round hole are placed
// along the greys' slope; a corner's half-ink point lies a little inside the
// drawn corner (the anti-aliasing rounds it), and the straight curves from it
// with it: measured up to +0.084.
TEST(BitmapToContours, EdgeGreysPlaceTheBoundaryWhereTheInkFadesToHalf) {
    constexpr int kSize = 48;
    constexpr int kPaper = 240, kInk = 30;
    // Points are turned about the origin first and then moved to the centre of the picture, so the
    // square can be described as -12 to 12 on both axes.
    const QTransform turn = QTransform().translate(24, 24).rotate(20);
    QPainterPath shape;
    shape.addRect(-12, -12, 24, 24);
    shape = turn.map(shape);
    QPainterPath hole;
    hole.addEllipse(QPointF(24, 24), 5, 5);
    shape = shape.subtracted(hole);
    std::vector<QLineF> edges;
    // Taking (x, y) to (-y, x) is a quarter turn, which leads from one corner to the next: (-12,
    // -12) goes to (12, -12). The loop gives three sides and the line after it closes the square.
    // Every corner is thus the first point of exactly one edge, which the corner test below relies
    // on.
    for (const QPointF corner : {QPointF(-12, -12), QPointF(12, -12), QPointF(12, 12)})
        edges.emplace_back(turn.map(corner), turn.map(QPointF(-corner.y(), corner.x())));
    edges.emplace_back(turn.map(QPointF(-12, 12)), turn.map(QPointF(-12, -12)));
    const auto picture = [&](bool aInverted) {
        QImage image(kSize, kSize, QImage::Format_Grayscale8);
        image.fill(QColor(kPaper, kPaper, kPaper));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(shape, QColor(kInk, kInk, kInk));
        painter.end();
        // The noise adds -10 to 10 to each grey, from a fixed seed so that the measured distances
        // repeat. It is applied before inverting, so the inverted picture is the exact negative of
        // the other.
        uint32_t random = 12345;
        for (int y = 0; y < kSize; ++y) {
            uchar* line = image.scanLine(y);
            for (int x = 0; x < kSize; ++x) {
                random = random * 1103515245u + 12345u;
                const int grey = std::clamp(int(line[x]) + int((random >> 16) % 21) - 10, 0, 255);
                line[x] = uchar(aInverted ? 255 - grey : grey);
            }
        }
        return image;
    };
    // The mean distance of the traced outline from the drawn square's edges,
    // into the ink positive, away from its corners and the hole.
    const auto edgeDistance = [&](const QPainterPath& aTraced) {
        double sum = 0;
        int count = 0;
        for (const QPolygonF& polygon : aTraced.toSubpathPolygons())
            for (qsizetype i = 0; i + 1 < polygon.size(); ++i)
                for (int k = 0; k < 8; ++k) {
                    // Eight samples are taken on each piece of the flattened outline. The end
                    // point is left out because the next piece begins with it, so it is not
                    // counted twice.
                    const QPointF q = polygon[i] + (polygon[i + 1] - polygon[i]) * (k / 8.0);
                    // The hole has a radius of 5 and the square's sides lie 12 from the centre, so
                    // a limit of 8 separates the two contours.
                    if (QLineF(q, QPointF(24, 24)).length() < 8) continue;
                    double nearest = 1e9;
                    bool nearCorner = false;
                    for (const QLineF& edge : edges) {
                        nearCorner |= QLineF(q, edge.p1()).length() < 4;
                        const QPointF d = edge.p2() - edge.p1();
                        // This is where q falls on the edge, as a share of its length. Clamping to
                        // 0..1 keeps the nearest point on the edge itself and not on its
                        // extension.
                        const double t = std::clamp(
                            QPointF::dotProduct(q - edge.p1(), d) / QPointF::dotProduct(d, d), 0.0,
                            1.0);
                        nearest = std::min(nearest, QLineF(q, edge.p1() + d * t).length());
                    }
                    if (nearCorner) continue;
                    // The sign tells the two errors apart: a traced point inside the drawn shape
                    // counts as positive and one outside as negative. Deviations that merely
                    // scatter cancel out, so the mean measures a steady offset.
                    sum += shape.contains(q) ? nearest : -nearest;
                    ++count;
                }
        return count > 0 ? sum / count : 0.0;
    };
    // Ink at 30 and paper at 240 meet halfway at 135. A threshold of 60 accepts pixels that are at
    // least (240 - 60) / 210 = 86 percent ink, which puts the edge inside the drawn one; 200
    // accepts them from 19 percent on, which puts it outside.
    for (const bool inverted : {false, true})
        for (const int threshold : {60, 128, 200}) {
            const QImage image = picture(inverted);
            for (const bool greys : {false, true}) {
                SCOPED_TRACE(testing::Message() << "inverted " << inverted << ", threshold "
                                                << threshold << ", greys " << greys);
                auto tracer = Tracer(image);
                tracer->SetInvertBitmap(inverted);
                // Everything measured in grey is mirrored along with the picture: a threshold of
                // 60 becomes 195, paper 15 and ink 225. The inverted run then cuts at the same
                // share of ink and must meet the same bounds.
                tracer->SetThreshold(uint8_t(inverted ? 255 - threshold : threshold));
                if (greys)
                    tracer->SetEdgeGreys(image, uint8_t(inverted ? 255 - kPaper : kPaper),
                                         uint8_t(inverted ? 255 - kInk : kInk));
                tracer->ExecuteWithoutMultiThreadingEx();
                ASSERT_EQ(tracer->Contours().Count(), 2);
                QPainterPath traced;
                for (qsizetype c = 0; c < tracer->Contours().Count(); ++c) {
                    std::vector<TTrueTypePoint> points = Points(*tracer->Contours()[c]);
                    // Traced y runs upwards and the drawn shape's y downwards, so the points are
                    // flipped before the two are compared.
                    for (TTrueTypePoint& p : points)
                        p.Coordinate.Y = kSize - p.Coordinate.Y;
                    traced.addPath(qm::test::QuadraticPath(points));
                }
                const double distance = edgeDistance(traced);
                std::printf("inverted %d, threshold %d, greys %d: edges %+.3f px into the ink\n",
                            inverted, threshold, greys, distance);
                // At 128 the plain threshold lies close to the halfway grey of 135, so no least
                // error is asked for there. At 60 and 200 the run without greys must be visibly
                // off, which proves that the small error of the other run comes from the greys.
                if (greys) {
                    EXPECT_LE(std::abs(distance), 0.12);
                } else if (threshold != 128) {
                    EXPECT_GE(std::abs(distance), 0.25);
                }
            }
        }
}

// The grey picture is read as it comes: a grey one byte by byte (its rows
// padded to whole words), any other form through its grey levels, and a
// source traced at another size from the greys drawn at that size. Every form
// of the same greys places the boundary alike, and differently from no greys.
TEST(BitmapToContours, EdgeGreysPlaceAlikeInEveryPictureForm) {
    // Both sides are odd and the ellipse is turned, so a mix-up of rows and columns or a wrong row
    // length would change the outline.
    constexpr int kWidth = 45, kHeight = 41;
    QImage grey(kWidth, kHeight, QImage::Format_Grayscale8);
    grey.fill(QColor(236, 236, 236));
    {
        QPainter painter(&grey);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(22, 20);
        painter.rotate(-27);
        painter.setPen(QPen(QColor(40, 40, 40), 5.5));
        painter.drawEllipse(QPointF(0, 0), 15, 10);
    }
    uint32_t random = 777;
    for (int y = 0; y < kHeight; ++y) {
        uchar* line = grey.scanLine(y);
        for (int x = 0; x < kWidth; ++x) {
            random = random * 1103515245u + 12345u;
            line[x] = uchar(std::clamp(int(line[x]) + int((random >> 16) % 17) - 8, 0, 255));
        }
    }
    // Qt pads rows to a multiple of four bytes, so 45 pixels take 48 bytes. Without padding, code
    // that stepped by the width instead of the row length would pass unnoticed.
    ASSERT_GT(grey.bytesPerLine(), kWidth);
    QImage negative = grey;
    negative.invertPixels();
    const auto trace = [](const QImage& aSource, const QImage& aGreys, bool aInverted,
                          double aResize) {
        auto tracer = Tracer(aSource);
        tracer->SetInvertBitmap(aInverted);
        tracer->SetThreshold(uint8_t(aInverted ? 255 - 150 : 150));
        tracer->SetResize(aResize);
        // A null image stands for a run without greys, which keeps both kinds of run in one helper
        // with otherwise equal settings.
        if (!aGreys.isNull())
            tracer->SetEdgeGreys(aGreys, uint8_t(aInverted ? 255 - 236 : 236),
                                 uint8_t(aInverted ? 255 - 40 : 40));
        tracer->ExecuteWithoutMultiThreadingEx();
        std::vector<std::vector<TTrueTypePoint>> contours;
        for (qsizetype c = 0; c < tracer->Contours().Count(); ++c)
            contours.push_back(Points(*tracer->Contours()[c]));
        return contours;
    };
    // Coordinates are compared exactly, without a tolerance: the forms of the picture hold the
    // same greys, so the placement has to give the same numbers and not merely close ones.
    const auto same = [](const std::vector<std::vector<TTrueTypePoint>>& a,
                         const std::vector<std::vector<TTrueTypePoint>>& b) {
        if (a.size() != b.size()) return false;
        for (size_t c = 0; c < a.size(); ++c) {
            if (a[c].size() != b[c].size()) return false;
            for (size_t k = 0; k < a[c].size(); ++k)
                if (a[c][k].Coordinate.X != b[c][k].Coordinate.X ||
                    a[c][k].Coordinate.Y != b[c][k].Coordinate.Y ||
                    a[c][k].OnCurve != b[c][k].OnCurve)
                    return false;
        }
        return true;
    };
    const struct {
        const char* name;
        bool inverted;
        double resize;
    } cases[] = {{"dark ink", false, 1}, {"light ink", true, 1}, {"traced at 1.5x", false, 1.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage source = c.inverted ? negative : grey;
        const auto bytes = trace(source, source, c.inverted, c.resize);
        // The drawn ring has an outer and an inner boundary. The check keeps an empty result from
        // passing as equal to another empty one.
        ASSERT_EQ(bytes.size(), 2u);
        // If the greys changed nothing, the comparisons below would hold for any picture form, so
        // they have to make a difference first.
        EXPECT_FALSE(same(bytes, trace(source, QImage(), c.inverted, c.resize)));
        // Converting a grey image to these colour forms gives equal red, green and blue, so the
        // content stays the same while the bytes per pixel change.
        for (const QImage::Format format :
             {QImage::Format_ARGB32, QImage::Format_RGB32, QImage::Format_RGB888}) {
            EXPECT_TRUE(
                same(bytes, trace(source, source.convertToFormat(format), c.inverted, c.resize)))
                << "format " << int(format);
        }
    }
}

// Ink handed over as bytes is traced as its black and white picture is at any
// threshold between the two: with the grey levels' edges or without, thickened,
// thinned or as it is. Bytes other than 0 are paper.
TEST(BitmapToContours, InkBytesTraceAsTheirBlackAndWhitePicture) {
    constexpr int kWidth = 41, kHeight = 37;
    QImage grey(kWidth, kHeight, QImage::Format_Grayscale8);
    grey.fill(QColor(236, 236, 236));
    {
        QPainter painter(&grey);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(40, 40, 40), 4.5));
        painter.drawEllipse(QPointF(20, 18), 13, 11);
        painter.drawLine(QPointF(6, 33), QPointF(35, 4));
        // Along the left and the top edge: the grey samples across these
        // strokes' outer edges lie beyond the picture, where it reads as paper.
        painter.drawLine(QPointF(0, 8), QPointF(0, 30));
        painter.drawLine(QPointF(8, 0), QPointF(30, 0));
    }
    std::vector<uint8_t> ink(size_t(kWidth) * kHeight);
    QImage picture(kWidth, kHeight, QImage::Format_ARGB32);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // The cut at 140 is close to halfway between the ink's 40 and the paper's 236, which
            // is 138, so the black and white picture follows the edges of the drawn strokes.
            const bool dark = qGray(grey.pixel(x, y)) < 140;
            // Paper as any byte but 0.
            ink[size_t(y) * kWidth + size_t(x)] = dark ? 0 : uint8_t(1 + (x * 7 + y) % 255);
            picture.setPixel(x, y, dark ? 0xFF000000u : 0xFFFFFFFFu);
        }
    const auto points = [](const TBitmapToContours& aTracer) {
        std::vector<std::vector<TTrueTypePoint>> contours;
        for (qsizetype c = 0; c < aTracer.Contours().Count(); ++c)
            contours.push_back(Points(*aTracer.Contours()[c]));
        return contours;
    };
    for (const int erode : {-1, 0, 1})
        for (const bool greys : {false, true}) {
            SCOPED_TRACE(testing::Message() << "erode " << erode << ", greys " << greys);
            // Both tracers get the same settings from this one place, so a difference in the
            // result can come from the form of the ink alone.
            const auto configure = [&](TBitmapToContours& aTracer) {
                aTracer.SetErode(erode);
                aTracer.SetEdgeShift(0.2);
                if (greys) aTracer.SetEdgeGreys(grey, 236, 40);
            };
            auto fromPicture = Tracer(picture);
            // The picture holds nothing but black and white, so any threshold between the two
            // gives the same ink.
            fromPicture->SetThreshold(159);
            configure(*fromPicture);
            fromPicture->ExecuteWithoutMultiThreadingEx();
            auto fromInk = Tracer(QImage());
            // A threshold that would leave no ink does not apply.
            fromInk->SetThreshold(0);
            // The buffer is declared outside the loops, so the pointer given here stays valid
            // through the run and the preview taken after it.
            fromInk->SetInk(ink.data(), kWidth, kHeight);
            configure(*fromInk);
            fromInk->ExecuteWithoutMultiThreadingEx();
            const auto expected = points(*fromPicture);
            // The ring alone gives two contours, so fewer would mean the strokes were lost and the
            // comparison showed little.
            ASSERT_GE(expected.size(), 2u);
            const auto actual = points(*fromInk);
            ASSERT_EQ(actual.size(), expected.size());
            for (size_t c = 0; c < expected.size(); ++c) {
                ASSERT_EQ(actual[c].size(), expected[c].size()) << "contour " << c;
                for (size_t k = 0; k < expected[c].size(); ++k) {
                    EXPECT_EQ(actual[c][k].Coordinate.X, expected[c][k].Coordinate.X);
                    EXPECT_EQ(actual[c][k].Coordinate.Y, expected[c][k].Coordinate.Y);
                    EXPECT_EQ(actual[c][k].OnCurve, expected[c][k].OnCurve);
                }
            }
            EXPECT_EQ(fromInk->PreviewContours(), fromPicture->PreviewContours());
        }
}

// A round stroke's curves are spread evenly along it. A disc needs more than
// one curve for each quarter between its extremes; were each curve to reach as
// far as it could from where the last ended, the walk's direction would show
// in the outline: the points where the curves meet would crowd towards the
// end of every quarter, and the disc mirrored would not meet itself. Spread
// evenly, each meeting point lies where its mirror image does.
TEST(BitmapToContours, CurvesOfARoundStrokeAreSpreadEvenly) {
    // With an odd size the centre, at 105.5, is the middle of a pixel, and the picture is its own
    // mirror image. Any lopsidedness in the outline then comes from the tracer.
    constexpr int kSize = 211;
    constexpr double kRadius = 100;
    TPicture disc(kSize, std::string(kSize, '.'));
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if (std::hypot(x + 0.5 - kSize / 2.0, y + 0.5 - kSize / 2.0) <= kRadius)
                disc[size_t(y)][size_t(x)] = '#';
    auto tracer = Tracer(qm::test::PictureImage(disc));
    tracer->ExecuteWithoutMultiThreadingEx();
    ASSERT_EQ(tracer->Contours().Count(), 1);
    const std::vector<TTrueTypePoint> points = Points(*tracer->Contours()[0]);
    std::vector<QPointF> onCurve;
    for (const TTrueTypePoint& p : points)
        if (p.OnCurve) onCurve.emplace_back(p.Coordinate.X, p.Coordinate.Y);
    // More than the four extremes: the quarters were split.
    ASSERT_GT(onCurve.size(), 8u);
    for (const QPointF& p : onCurve) {
        // The mirror axis is x = 105.5, so a point at x goes to 211 - x. Each on-curve point needs
        // a partner within 2 pixels of that place; points crowding towards one end of a quarter
        // would have none.
        const QPointF mirrored(kSize - p.x(), p.y());
        double nearest = 1e9;
        for (const QPointF& q : onCurve)
            nearest = std::min(nearest, QLineF(mirrored, q).length());
        EXPECT_LE(nearest, 2.0) << "(" << p.x() << ", " << p.y() << ")";
    }
}

TEST(BitmapToContours, SettingsBeyondTheBoundsFailTheRun) {
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    // At 41 times the size, 200 pixels become 8200 and the bitmap 67.24 million pixels, past the
    // limit. For a side of 20 the erosion limit is 10 either way, so 10 passes and 11 fails.
    const struct {
        const char* name;
        int size;
        double multiplier;
        double resize;
        int32_t erode;
        bool fails;
    } cases[] = {
        {"within the bounds", 20, 1, 1, 0, false},
        {"multiplier not a number", 20, nan, 1, 0, true},
        {"infinite multiplier", 20, inf, 1, 0, true},
        {"multiplier beyond the outline range", 20, 1e300, 1, 0, true},
        {"resize not a number", 20, 1, nan, 0, true},
        {"infinite resize", 20, 1, inf, 0, true},
        {"resize beyond 64 megapixels", 200, 1, 41, 0, true},
        {"resize within the bounds", 20, 1, 8, 0, false},
        {"erosions up to half the smaller side", 20, 1, 1, -10, false},
        {"dilations up to half the smaller side", 20, 1, 1, 10, false},
        {"erosions beyond half the smaller side", 20, 1, 1, -11, true},
        {"dilations beyond half the smaller side", 20, 1, 1, 100000, true},
    };
    for (const auto& c : cases) {
        // The ink is just 4 x 8 pixels, so ten erosions remove it completely. Such a run has no
        // contours and still has not failed, which is why failure is read from the progress titles
        // and not from an empty result.
        auto tracer = Tracer(qm::test::PictureImage(Rectangle(c.size, c.size, 1, 1, 5, 9)));
        tracer->SetMultiplier(c.multiplier);
        tracer->SetResize(c.resize);
        tracer->SetErode(c.erode);
        tracer->SetPixelTrace(true);
        QStringList titles;
        // The failure is not thrown to the caller but reported as a progress title. The list is
        // new for each case, so a title from an earlier run cannot count.
        tracer->SetOnProgress(
            [&](TProgressThreadEx*, const QString& aTitle, int32_t) { titles << aTitle; });
        tracer->ExecuteWithoutMultiThreadingEx();
        const bool failed =
            titles.contains(QStringLiteral("Image is too complex. The operation is cancelled."));
        EXPECT_EQ(failed, c.fails) << c.name;
        if (c.fails) {
            EXPECT_EQ(tracer->Contours().Count(), 0) << c.name;
        }
        // Whatever contours a run leaves must have finite coordinates, because one infinity or NaN
        // would spread through all later arithmetic on the outline.
        for (qsizetype i = 0; i < tracer->Contours().Count(); ++i)
            for (const TTrueTypePoint* p : *tracer->Contours()[i])
                EXPECT_TRUE(std::isfinite(p->Coordinate.X) && std::isfinite(p->Coordinate.Y))
                    << c.name;
    }
}

TEST(BitmapToContours, EachRunStartsAfresh) {
    auto tracer = Tracer(qm::test::PictureImage(Rectangle(8, 8, 1, 1, 5, 5)));
    tracer->ExecuteWithoutMultiThreadingEx();
    EXPECT_EQ(tracer->Contours().Count(), 1);
    // The grid is used up: a run without Init finds nothing to trace.
    tracer->Start();
    tracer->WaitFor();
    EXPECT_EQ(tracer->Contours().Count(), 0);
}

// --- Placement --------------------------------------------------------------------------

TEST(BitmapToContours, EachOriginPlacesItsPointOfTheReference) {
    // Ink covers pixels 2..5 x 1..4 of a 10 x 8 image; twice the size in font
    // units that is x 4..12 and, flipped in the 16 units of height, y 6..14.
    const TPicture picture = Rectangle(10, 8, 2, 1, 6, 5);
    const TPoint position{100, -50};
    const struct {
        TBitmapPositionType type;
        TBitmapPositionOrigin origin;
        double originX, originY;
    } cases[] = {
        // The image reference runs from 0 to (10 - 1) x 2 = 18 across and 0 to 14 up.
        {bptImage, bpoLeftTop, 0, 14},
        {bptImage, bpoMidTop, 9, 14},
        {bptImage, bpoRightTop, 18, 14},
        {bptImage, bpoLeftMid, 0, 7},
        {bptImage, bpoMidMid, 9, 7},
        {bptImage, bpoRightMid, 18, 7},
        {bptImage, bpoLeftBottom, 0, 0},
        {bptImage, bpoMidBottom, 9, 0},
        {bptImage, bpoRightBottom, 18, 0},
        // The contour reference is the ink box, 4..12 across and 6..14 up.
        {bptContours, bpoLeftTop, 4, 14},
        {bptContours, bpoMidTop, 8, 14},
        {bptContours, bpoRightTop, 12, 14},
        {bptContours, bpoLeftMid, 4, 10},
        {bptContours, bpoMidMid, 8, 10},
        {bptContours, bpoRightMid, 12, 10},
        {bptContours, bpoLeftBottom, 4, 6},
        {bptContours, bpoMidBottom, 8, 6},
        {bptContours, bpoRightBottom, 12, 6},
    };
    // As an example, the middle of the image reference is (9, 7): the left edge lands on 100 + 4 -
    // 9 = 95 and the lower edge on -50 + 6 - 7 = -51. The chosen point of the reference thus ends
    // up on the glyph position.
    for (const auto& c : cases) {
        auto tracer = Tracer(qm::test::PictureImage(picture));
        tracer->SetMultiplier(2);
        tracer->SetGlyphPosition(position);
        tracer->SetBitmapPositionType(c.type);
        tracer->SetBitmapPositionOrigin(c.origin);
        tracer->ExecuteWithoutMultiThreadingEx();
        ASSERT_EQ(tracer->Contours().Count(), 1);
        const TBounds b = PointBounds(tracer->Contours());
        const std::string name = std::to_string(c.type) + "/" + std::to_string(c.origin);
        EXPECT_DOUBLE_EQ(b.Left, position.X + 4 - c.originX) << name;
        EXPECT_DOUBLE_EQ(b.Right, position.X + 12 - c.originX) << name;
        EXPECT_DOUBLE_EQ(b.Top, position.Y + 6 - c.originY) << name;
        EXPECT_DOUBLE_EQ(b.Bottom, position.Y + 14 - c.originY) << name;
        // The box before the flip, y down.
        const TDoubleRect& box = tracer->CountoursBoundingRectangle();
        EXPECT_DOUBLE_EQ(box.Left, 4) << name;
        EXPECT_DOUBLE_EQ(box.Top, 2) << name;
        EXPECT_DOUBLE_EQ(box.Right, 12) << name;
        EXPECT_DOUBLE_EQ(box.Bottom, 10) << name;
    }
}

TEST(BitmapToContours, MultiplierLeftAtZeroCollapsesOntoThePosition) {
    auto tracer = Tracer(qm::test::PictureImage(Rectangle(8, 8, 1, 1, 5, 5)));
    // Zero counts as a valid multiplier, unlike NaN or infinity: the run succeeds and keeps its
    // contour, but every point is scaled to 0 and then moved to the position.
    tracer->SetMultiplier(0);
    tracer->SetGlyphPosition({30, 40});
    tracer->ExecuteWithoutMultiThreadingEx();
    ASSERT_GE(tracer->Contours().Count(), 1);
    const TBounds b = PointBounds(tracer->Contours());
    EXPECT_EQ(b.Left, 30);
    EXPECT_EQ(b.Right, 30);
    EXPECT_EQ(b.Top, 40);
    EXPECT_EQ(b.Bottom, 40);
}

// --- Raster round trip ----------------------------------------------------------------------

TEST(BitmapToContours, FilledOutlinesMatchTheGlyphsExceptAlongEdges) {
    for (const auto& font : qm::test::kCellFonts)
        QM_REQUIRE_FILE(font.File);
    double total = 0;
    int cells = 0;
    for (const auto& font : qm::test::kCellFonts) {
        // The pointer runs to the terminating zero of the literal. All characters are ASCII, so
        // the narrowing cast in the messages below prints them unchanged.
        for (const char32_t* c = U"AaBegkQsxy&@08%?"; *c; ++c) {
            const QImage image = qm::test::RenderGlyph(QString::fromLatin1(font.File), *c, 200, 10);
            ASSERT_FALSE(image.isNull()) << font.Name << " " << char(*c);
            auto tracer = Tracer(image);
            tracer->ExecuteWithoutMultiThreadingEx();
            QPainterPath path;
            for (qsizetype k = 0; k < tracer->Contours().Count(); ++k) {
                // The points are copied and flipped back into image coordinates, because the mask
                // they are compared with has its first row at the top.
                std::vector<TTrueTypePoint> points = Points(*tracer->Contours()[k]);
                for (auto& p : points)
                    p.Coordinate.Y = image.height() - p.Coordinate.Y;
                path.addPath(qm::test::QuadraticPath(points));
            }
            const auto comparison = qm::test::CompareMasks(
                qm::test::InkMask(image), qm::test::FillMask(path, image.width(), image.height()),
                image.width(), image.height(), 1);
            EXPECT_EQ(comparison.AwayFromEdges, 0) << font.Name << " " << char(*c);
            EXPECT_GT(comparison.IoU, 0.93) << font.Name << " " << char(*c);
            total += comparison.IoU;
            ++cells;
        }
    }
    // Two bounds work together: 0.93 for each glyph catches a single bad shape, while 0.96 for the
    // mean catches a small loss spread over all of them. The mean is also recorded as a test
    // property, so it can be followed while the test passes.
    const double mean = total / cells;
    RecordProperty("MeanIoU", std::to_string(mean));
    std::printf("raster round trip: mean IoU %.4f over %d glyphs\n", mean, cells);
    EXPECT_GT(mean, 0.96);
}

// --- Threads, progress and cancellation -------------------------------------------------------

namespace {

// Both lists get one entry per report, so entries with the same index belong together.
struct TProgressLog {
    QStringList Titles;
    std::vector<int32_t> Percentages;
};

// The log is captured by reference and has to outlive every run of the tracer. The call also has
// to come before the run, as reports made earlier are not recorded.
void Record(TBitmapToContours& aTracer, TProgressLog& aLog) {
    // A clock that never moves: only the forced reports and moves of more
    // than 4 points pass, which makes the sequence repeatable.
    aTracer.SetStopwatchClock([] { return int64_t(0); });
    aTracer.SetOnProgress([&aLog](TProgressThreadEx*, const QString& aTitle, int32_t aPercentage) {
        aLog.Titles << aTitle;
        aLog.Percentages.push_back(aPercentage);
    });
}

QImage Glyph() {
    return qm::test::RenderGlyph(QString::fromLatin1(qm::test::kDejaVuSans.File), U'g', 120, 6);
}

}  // namespace

TEST(BitmapToContours, RunsTheSameInTheCallersThreadAndAsItsOwnWorker) {
    QM_REQUIRE_FILE(qm::test::kDejaVuSans.File);
    const QImage image = Glyph();
    ASSERT_FALSE(image.isNull());

    auto inThread = Tracer(image);
    TProgressLog inThreadLog;
    Record(*inThread, inThreadLog);
    inThread->ExecuteWithoutMultiThreadingEx();
    // Run in the caller's thread, the tracer makes no thread of its own.
    EXPECT_EQ(inThread->VCLThread(), nullptr);

    auto worker = Tracer(image);
    TProgressLog workerLog;
    Record(*worker, workerLog);
    // The state starts as busy, so a finish handler that is never called shows up as a failed
    // comparison below.
    TProgressThreadState finished = tfBusy;
    worker->SetOnFinished([&](TProgressThreadEx*, TProgressThreadState aState, const QString&) {
        finished = aState;
    });
    worker->Init();
    worker->Start();
    // The wait is limited to a minute, so a worker that hangs fails the test instead of blocking
    // the whole program.
    ASSERT_TRUE(worker->WaitFor(60000));
    EXPECT_EQ(finished, tfCompleted);

    // Fitting does not depend on the thread, so contours must match in number, order and points.
    // The reports can be compared as well because both clocks stand still; with a running clock
    // their number would vary.
    ASSERT_EQ(inThread->Contours().Count(), worker->Contours().Count());
    for (qsizetype c = 0; c < inThread->Contours().Count(); ++c) {
        const auto a = Points(*inThread->Contours()[c]);
        const auto b = Points(*worker->Contours()[c]);
        ASSERT_EQ(a.size(), b.size()) << c;
        for (size_t i = 0; i < a.size(); ++i)
            EXPECT_TRUE(a[i].IsEqual(b[i])) << c << ":" << i;
    }
    EXPECT_EQ(inThreadLog.Titles, workerLog.Titles);
    EXPECT_EQ(inThreadLog.Percentages, workerLog.Percentages);

    ASSERT_FALSE(workerLog.Percentages.empty());
    // The percentage may repeat but never fall, although several steps report to it in turn. The
    // last one has to reach 96 and need not be 100.
    EXPECT_TRUE(std::is_sorted(workerLog.Percentages.begin(), workerLog.Percentages.end()));
    EXPECT_GE(workerLog.Percentages.back(), 96);
    const QStringList known = {"Start Generating",
                               "Analyze Image",
                               "Smooth Image",
                               "Erode or Dilate",
                               "Retrieving Contours",
                               "Clean up contours",
                               "Calculate Glyph Coordinates"};
    // Steps switched off by their settings may leave out their titles, so the list is a set of
    // allowed titles and not a sequence to match.
    for (const QString& title : workerLog.Titles)
        EXPECT_TRUE(known.contains(title)) << title.toStdString();
    EXPECT_TRUE(workerLog.Titles.contains("Retrieving Contours"));
}

TEST(BitmapToContours, CancelStopsAfterTheCurrentStep) {
    QM_REQUIRE_FILE(qm::test::kDejaVuSans.File);
    const QImage image = Glyph();
    ASSERT_FALSE(image.isNull());

    // Placed far off, a finished run could not be mistaken for an interrupted one.
    const TPoint position{1000, 1000};
    auto full = Tracer(image);
    full->SetGlyphPosition(position);
    full->ExecuteWithoutMultiThreadingEx();
    const qsizetype allContours = full->Contours().Count();
    // This confirms that a finished run lands at 1000 or above, far outside the glyph image. The
    // bounds checked after a cancelled run mean something only because of it.
    ASSERT_GE(PointBounds(full->Contours()).Top, 1000);

    const struct {
        const char* name;
        int32_t cancelAt;  // the first reported percentage at or above this cancels
        bool expectContours;
    } cases[] = {
        {"before tracing", 0, false},
        {"while fitting curves", 30, true},
    };
    for (const auto& c : cases) {
        auto worker = Tracer(image);
        worker->SetGlyphPosition(position);
        // With the clock stopped, reports follow the progress alone, so the cancel comes at the
        // same point on each run.
        worker->SetStopwatchClock([] { return int64_t(0); });
        TProgressThreadEx* self = worker.get();
        worker->SetOnProgress([&](TProgressThreadEx*, const QString&, int32_t aPercentage) {
            // What the progress dialog's Cancel button does, on the main thread
            // while the worker waits for this report.
            if (aPercentage < c.cancelAt) return;
            self->Abort();
            self->Terminate();
        });
        TProgressThreadState finished = tfBusy;
        worker->SetOnFinished([&](TProgressThreadEx*, TProgressThreadState aState, const QString&) {
            finished = aState;
        });
        worker->Init();
        worker->Start();
        ASSERT_TRUE(worker->WaitFor(60000)) << c.name;
        // A cancelled run still ends in the ordinary way: the wait succeeds and the finish handler
        // is called, with a state that differs from both completion and the busy start value.
        EXPECT_EQ(finished, tfAbortedByUser) << c.name;
        if (!c.expectContours) {
            EXPECT_EQ(worker->Contours().Count(), 0) << c.name;
            continue;
        }
        // The curves fitted so far stand, still in pixels: neither cleaned nor placed.
        EXPECT_GE(worker->Contours().Count(), 1) << c.name;
        EXPECT_LE(worker->Contours().Count(), allContours) << c.name;
        // Unfinished contours keep pixel coordinates, so they lie between 0 and the size of the
        // image. Placed ones would start at 1000 and fail the two upper bounds.
        const TBounds b = PointBounds(worker->Contours());
        EXPECT_GE(b.Left, 0) << c.name;
        EXPECT_GE(b.Top, 0) << c.name;
        EXPECT_LE(b.Right, image.width()) << c.name;
        EXPECT_LE(b.Bottom, image.height()) << c.name;
    }
}

TEST(BitmapToContours, AFailureInTheWorkIsReportedAndEndsTheRun) {
    auto tracer = Tracer(qm::test::PictureImage(Rectangle(12, 12, 2, 2, 9, 9)));
    TProgressLog log;
    bool thrown = false;
    tracer->SetStopwatchClock([] { return int64_t(0); });
    tracer->SetOnProgress([&](TProgressThreadEx*, const QString& aTitle, int32_t aPercentage) {
        log.Titles << aTitle;
        log.Percentages.push_back(aPercentage);
        // The failure itself is reported through this same handler, so it throws once only; a
        // second exception would strike that very report. The entry is logged before the throw, so
        // the list holds at least two: the interrupted step and the failure.
        if (!thrown) {
            thrown = true;
            throw std::runtime_error("out of memory");
        }
    });
    // The exception must not leave this call, or the test would end here. The user gets a fixed
    // title at 100 percent and not the text of the exception, and no partial contours remain,
    // unlike after a cancel during fitting.
    tracer->ExecuteWithoutMultiThreadingEx();
    ASSERT_GE(log.Titles.size(), 2);
    EXPECT_EQ(log.Titles.last(), "Image is too complex. The operation is cancelled.");
    EXPECT_EQ(log.Percentages.back(), 100);
    EXPECT_EQ(tracer->Contours().Count(), 0);
}
