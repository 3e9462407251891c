// Painting of outlines: paths built from contours, fills by rule compared with
// FreeType's rendering, guides, underline and nodes at known pixels, the image
// pool and SVG documents.
#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H

#include <QImage>
#include <QPainterPath>
#include <thread>

#include "glyph/GlyphTestSupport.h"
#include "glyph/drawing/GlyphDrawing.h"
#include "rtl/Exceptions.h"
#include "support/FreeTypeFace.h"
#include "support/GlyfTables.h"
#include "support/TestSupport.h"

namespace qm::test {
namespace {

const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The line is switched off so that painted pixels come from the fill alone; a stroke would widen
// shapes and spoil the comparison of masks. Tests adjust their own copy of the result.
TOutlineDrawOptions FillOptions(TGlyphOutlineMode aMode = gomFMX_Winding) {
    TOutlineDrawOptions options;
    options.InitEx(96);
    options.GlyphOutlineMode = aMode;
    options.DrawLine = false;
    return options;
}

// QImage leaves a new buffer uninitialised, so it has to be cleared before painting. From then on
// a non-zero alpha means that something was drawn there.
QImage Blank(int aWidth, int aHeight) {
    QImage image(aWidth, aHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The position must lie inside the image, since QImage::pixel gives no defined result outside it.
int Alpha(const QImage& aImage, int aX, int aY) {
    return qAlpha(aImage.pixel(aX, aY));
}

// --- paths ------------------------------------------------------------------------

struct TPathCase {
    // Serves both as the label in failure messages and, after clean-up, as the name of the test
    // case.
    const char* Name;
    TBezierCurve Kind;
    std::vector<TPt> Points;
    // Expected elements: type and device position (identity matrix).
    std::vector<std::tuple<QPainterPath::ElementType, double, double>> Elements;
};

// A case describes one closed contour and the path elements expected from it. The test builds the
// contour point by point, so the order of Points is the order the walk sees.
class AddToPathTest : public ::testing::TestWithParam<TPathCase> {};

TEST_P(AddToPathTest, WalksTheContour) {
    const TPathCase& c = GetParam();
    TFontContainer font;
    TGlyphContainer* glyph = AddNamedGlyph(font, QStringLiteral("a"));
    TOutlineBase& outline = *glyph->MainOutline();
    TContour* contour = outline.Elements().AddPath(c.Kind)->Contour();
    for (const TPt& p : c.Points)
        contour->AddNewPointDouble(p.X, p.Y, p.On);
    QPainterPath closed;
    QPainterPath open;
    TCM identity;
    // With the identity matrix the expected elements can be written in the contour's own
    // coordinates.
    IdentityMatrix(identity);
    outline.Elements().AddToPath(closed, open, FillOptions(), identity);
    EXPECT_TRUE(open.isEmpty());
    // closeSubpath adds a line back to the start unless the walk ended there.
    ASSERT_GE(closed.elementCount(), int(c.Elements.size())) << c.Name;
    // Only the listed elements are compared, so a closing line after them is allowed. The
    // assertion before the loop stops the test if the path is shorter, which keeps elementAt
    // within range.
    for (size_t i = 0; i < c.Elements.size(); ++i) {
        const QPainterPath::Element e = closed.elementAt(int(i));
        EXPECT_EQ(e.type, std::get<0>(c.Elements[i])) << c.Name << " element " << i;
        EXPECT_DOUBLE_EQ(e.x, std::get<1>(c.Elements[i])) << c.Name << " element " << i;
        EXPECT_DOUBLE_EQ(e.y, std::get<2>(c.Elements[i])) << c.Name << " element " << i;
    }
}

constexpr auto kMove = QPainterPath::MoveToElement;
constexpr auto kLine = QPainterPath::LineToElement;
// QPainterPath stores a cubic as three elements: this one holds the first control point, and two
// data elements hold the second control point and the end.
constexpr auto kCurve = QPainterPath::CurveToElement;
constexpr auto kData = QPainterPath::CurveToDataElement;

// The all off-curve case starts at (0, 6), halfway between (0, 0) and (0, 12). Walking backwards,
// its first control is (0, 12) and the implied end is (6, 12), halfway to (12, 12). Two thirds of
// the way from each end to the control gives (0, 10) and (2, 12). Cubic contours run forwards from
// an on-curve point instead, and wrap past the end of the list when the first point is off-curve.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddToPathTest,
    ::testing::Values(
        // The zero-length line after the move is dropped by the painter path itself.
        TPathCase{"one point", bcQuadraticTTF, {{5, 7}}, {{kMove, 5, 7}}},
        TPathCase{"one cubic point", bcCubicCFF, {{5, 7}}, {{kMove, 5, 7}}},
        // Quadratic contours run backwards from an on-curve last point.
        TPathCase{"quadratic lines",
                  bcQuadraticTTF,
                  {{0, 0}, {10, 0}, {10, 10}},
                  {{kMove, 10, 10}, {kLine, 10, 0}, {kLine, 0, 0}}},
        // All off-curve: the start is the midpoint of the first and last points;
        // Qt stores a quadratic as a cubic with controls at two thirds.
        TPathCase{"all off-curve",
                  bcQuadraticTTF,
                  {{0, 0, false}, {12, 0, false}, {12, 12, false}, {0, 12, false}},
                  {{kMove, 0, 6}, {kCurve, 0, 10}, {kData, 2, 12}, {kData, 6, 12}}},
        TPathCase{"cubic from the first",
                  bcCubicCFF,
                  {{0, 0}, {3, 0, false}, {6, 3, false}, {6, 6}},
                  {{kMove, 0, 0}, {kCurve, 3, 0}, {kData, 6, 3}, {kData, 6, 6}}},
        TPathCase{"cubic from the second",
                  bcCubicCFF,
                  {{3, 0, false}, {6, 3}, {0, 6}, {0, 3, false}},
                  {{kMove, 6, 3}, {kLine, 0, 6}, {kCurve, 0, 3}, {kData, 3, 0}, {kData, 6, 3}}},
        TPathCase{"cubic from the last",
                  bcCubicCFF,
                  {{3, 0, false}, {6, 3, false}, {6, 6}, {0, 6}},
                  {{kMove, 0, 6}, {kCurve, 3, 0}, {kData, 6, 3}, {kData, 6, 6}, {kLine, 0, 6}}}),
    [](const auto& aInfo) {
        // GoogleTest accepts only letters, digits and underscores in parameter names, so "all
        // off-curve" becomes "all_offcurve". The names must also stay unique after this change.
        QString name = QString::fromLatin1(aInfo.param.Name);
        name.replace(QLatin1Char(' '), QLatin1Char('_')).remove(QLatin1Char('-'));
        return name.toStdString();
    });

// A contour without points has no start to move to, so neither path may receive even a move
// element.
TEST(AddToPath, EmptyContourAddsNothing) {
    TFontContainer font;
    TOutlineBase& outline = *AddNamedGlyph(font, QStringLiteral("a"))->MainOutline();
    outline.Elements().AddPath(bcQuadraticTTF);
    QPainterPath closed, open;
    TCM identity;
    IdentityMatrix(identity);
    outline.Elements().AddToPath(closed, open, FillOptions(), identity);
    EXPECT_EQ(closed.elementCount(), 0);
    EXPECT_EQ(open.elementCount(), 0);
}

// A contour goes into exactly one of the two paths: the closed one under ocmClose, the open one
// otherwise. Under ocmExclude it still reaches the open path at this step.
TEST(AddToPath, OpenContoursFollowTheMode) {
    TFontContainer font;
    TOutlineBase& outline = *AddNamedGlyph(font, QStringLiteral("a"))->MainOutline();
    AddContour(outline, {{0, 0}, {10, 0}, {10, 10}})->SetClosed(false);
    TCM identity;
    IdentityMatrix(identity);
    for (const TOpenContourMode mode : {ocmOpen, ocmClose, ocmExclude}) {
        TOutlineDrawOptions options = FillOptions();
        options.OpenContourMode = mode;
        QPainterPath closed, open;
        outline.Elements().AddToPath(closed, open, options, identity);
        EXPECT_EQ(closed.isEmpty(), mode != ocmClose) << int(mode);
        EXPECT_EQ(open.isEmpty(), mode == ocmClose) << int(mode);
    }
}

// Open contours: filled like closed ones when the options close them, else a
// line only in edit mode, or a stroke in the open-contour mode.
TEST(OutlineDrawing, OpenContourByMode) {
    TFontContainer font;
    TOutlineBase& outline = *AddNamedGlyph(font, QStringLiteral("a"))->MainOutline();
    AddContour(outline, {{10, 10}, {90, 10}, {90, 90}, {10, 90}})->SetClosed(false);
    TOutlinePositionScaleTransformData t;
    // Font y runs up and device y down, so a point (x, y) lands at (x, 100 - y) and the square
    // covers 10 to 90 on both axes.
    t.Origin = QPointF(0, 100);
    struct TCase {
        TOpenContourMode Contours;
        TGlyphOutlineMode Mode;
        bool EditMode;
        bool Line;
        bool CentreInked;
        bool EdgeInked;  // the open side, from (10, 90) to (10, 10)
        // Sampled at x 89, just inside the edge at 90. A stroke three pixels wide covers 88.5 to
        // 91.5 and so fills that pixel completely.
        bool RightEdgeInked;
    };
    // The second row paints nothing: without closing, edit mode or the open-contour mode there is
    // neither a fill nor a line. In the last two rows the right edge is stroked, but the missing
    // side on the left must stay empty.
    const TCase cases[] = {
        {ocmClose, gomFMX_Winding, false, false, true, true, true},
        {ocmOpen, gomFMX_Winding, false, false, false, false, false},
        {ocmOpen, gomFMX_Winding, true, true, false, false, true},
        {ocmOpen, gomFMX_OpenContours, false, false, false, false, true},
    };
    for (const TCase& c : cases) {
        TOutlineDrawOptions options = FillOptions(c.Mode);
        options.OpenContourMode = c.Contours;
        options.EditMode = c.EditMode;
        options.DrawLine = c.Line;
        // Both widths get the same value, so the sampled pixels lie well within the stroke
        // whichever of the two is used.
        options.StrokeWidth = 3;
        options.PenWidth = 3;
        QImage image = Blank(100, 100);
        outline.DrawOnBitmap(image, options, t);
        EXPECT_EQ(Alpha(image, 50, 50) > 128, c.CentreInked) << int(c.Contours) << int(c.Mode);
        EXPECT_EQ(Alpha(image, 10, 50) > 128, c.EdgeInked) << int(c.Contours) << int(c.Mode);
        EXPECT_EQ(Alpha(image, 89, 50) > 128, c.RightEdgeInked) << int(c.Contours) << int(c.Mode);
    }
}

// --- fills compared with FreeType -------------------------------------------------

constexpr int kCanvas = 192;
// At 64 pixels to the em this leaves 48 pixels left of the origin and 144 rows above the baseline.
// Both masks use the same origin and canvas, so ink beyond the border is cut off alike.
constexpr int kOriginX = 48;
constexpr int kOriginY = 144;

// The half-coverage mask of FreeType's unhinted rendering, on our canvas.
std::vector<bool> FreeTypeMask(FT_Face aFace, int aGlyphIndex) {
    // On a load or render failure the mask stays empty. If our own drawing then has at least 64
    // pixels, the overlap is 0 and the worst-case check fails, so the error does not go unnoticed.
    std::vector<bool> mask(kCanvas * kCanvas, false);
    // Hinting would move the points of the outline, and an embedded bitmap would replace it, so
    // both are turned off to compare the plain shape.
    if (FT_Load_Glyph(aFace, FT_UInt(aGlyphIndex), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
        FT_Render_Glyph(aFace->glyph, FT_RENDER_MODE_NORMAL) != 0)
        return mask;
    const FT_Bitmap& bitmap = aFace->glyph->bitmap;
    for (unsigned row = 0; row < bitmap.rows; ++row)
        for (unsigned col = 0; col < bitmap.width; ++col) {
            const int x = kOriginX + aFace->glyph->bitmap_left + int(col);
            // bitmap_top counts upwards from the baseline to the top row, hence the subtraction: a
            // value of 46 puts the first row at 144 - 46 = 98.
            const int y = kOriginY - aFace->glyph->bitmap_top + int(row);
            if (x < 0 || y < 0 || x >= kCanvas || y >= kCanvas) continue;
            // The index counts on rows stored from the top down with a positive pitch, which may
            // be larger than the width.
            mask[size_t(y * kCanvas + x)] =
                bitmap.buffer[row * unsigned(bitmap.pitch) + col] >= 128;
        }
    return mask;
}

// Uses the same canvas, origin and half-coverage threshold as FreeTypeMask, so the two masks can
// be compared index by index. The scale is in pixels per font unit.
std::vector<bool> OwnMask(const TOutlineBase& aOutline, double aScale) {
    QImage image = Blank(kCanvas, kCanvas);
    TOutlinePositionScaleTransformData t;
    t.Origin = QPointF(kOriginX, kOriginY);
    t.Scale = aScale;
    aOutline.DrawOnBitmap(image, FillOptions(), t);
    std::vector<bool> mask(kCanvas * kCanvas);
    for (int y = 0; y < kCanvas; ++y)
        for (int x = 0; x < kCanvas; ++x)
            mask[size_t(y * kCanvas + x)] = Alpha(image, x, y) >= 128;
    return mask;
}

TEST(OutlineDrawing, WindingFillAgreesWithFreeType) {
    QM_REQUIRE_FILE(QString::fromLatin1(kDejaVuSans));
    TFreeTypeFace ft(QString::fromLatin1(kDejaVuSans));
    ASSERT_NE(ft.Face, nullptr);
    ASSERT_EQ(FT_Set_Pixel_Sizes(ft.Face, 0, 64), 0);
    // The outlines come from the project's own reader and not from FreeType. The glyph index is
    // what ties a loaded glyph to the one FreeType renders.
    const TGlyfTable table = ReadGlyfTable(QString::fromLatin1(kDejaVuSans));
    TFontContainer font;
    LoadGlyfTable(font, table);
    // Matches the 64 pixel size set on the face: an em of 2048 units would give 0.03125.
    const double scale = 64.0 / ft.Face->units_per_EM;
    int compared = 0;
    int composites = 0;
    double worst = 1;
    double sum = 0;
    int below = 0;
    for (TGlyphContainer* glyph : font) {
        const TOutlineBase& outline = *glyph->MainOutline();
        const std::vector<bool> ours = OwnMask(outline, scale);
        const std::vector<bool> theirs = FreeTypeMask(ft.Face, glyph->GlyphIndex());
        // The score is the number of pixels inked in both masks divided by those inked in either.
        // With 90 shared pixels out of 100 it is 0.9.
        int both = 0, either = 0;
        for (size_t i = 0; i < ours.size(); ++i) {
            both += ours[i] && theirs[i];
            either += ours[i] || theirs[i];
        }
        // This also leaves out blank glyphs, for which the division below would be by zero.
        if (either < 64) continue;  // a few pixels say nothing about the fill
        const double iou = double(both) / either;
        worst = std::min(worst, iou);
        sum += iou;
        below += iou < 0.99;
        ++compared;
        composites += outline.GlyphType() == gtComposite;
    }
    // These lower bounds keep the averages from passing on a handful of glyphs, for example when a
    // large part of the font failed to load.
    EXPECT_GT(compared, 3000);
    EXPECT_GT(composites, 1000);
    // The two rasterisers round coverage differently: a pixel exactly half
    // covered by a 45-degree edge comes out 127 in FreeType and 128 here, and
    // curves are flattened to different tolerances. Painting FreeType's own
    // decomposed outline with QPainter gives the same differences, so they
    // lie in the rasterisers, not in the paths built here.
    EXPECT_GE(sum / compared, 0.995);
    // At most one glyph in twenty may score below 0.99; with 3001 glyphs compared, integer
    // division allows 150.
    EXPECT_LE(below, compared / 20);
    EXPECT_GE(worst, 0.9);
    RecordProperty("worst_iou", QString::number(worst).toStdString());
}

// Two squares of the same direction overlapping in the middle.
void AddOverlappingSquares(TOutlineBase& aOutline) {
    // The squares share the area from 30 to 60 on both axes. As they run in the same direction,
    // the winding number there is 2, which is non-zero but even, so the two fill rules disagree.
    AddContour(aOutline, {{0, 0}, {0, 60}, {60, 60}, {60, 0}});
    AddContour(aOutline, {{30, 30}, {30, 90}, {90, 90}, {90, 30}});
}

QImage DrawSquares(const TOutlineBase& aOutline, TGlyphOutlineMode aMode) {
    QImage image = Blank(100, 100);
    TOutlinePositionScaleTransformData t;
    // Font (x, y) lands at device (x + 5, 95 - y), which leaves a margin of five pixels around the
    // squares.
    t.Origin = QPointF(5, 95);
    aOutline.DrawOnBitmap(image, FillOptions(aMode), t);
    return image;
}

TEST(OutlineDrawing, OverlapDiffersByFillRule) {
    TFontContainer font;
    TOutlineBase& outline = *AddNamedGlyph(font, QStringLiteral("a"))->MainOutline();
    AddOverlappingSquares(outline);
    const QImage winding = DrawSquares(outline, gomFMX_Winding);
    const QImage alternate = DrawSquares(outline, gomFMX_Alternate);
    // (50, 50) in font units lies in both squares: device (55, 45).
    EXPECT_EQ(Alpha(winding, 55, 45), 255);
    EXPECT_EQ(Alpha(alternate, 55, 45), 0);
    // Device (20, 80) is font (15, 15), inside the first square only, where both rules fill.
    EXPECT_EQ(Alpha(winding, 20, 80), 255);
    EXPECT_EQ(Alpha(alternate, 20, 80), 255);
}

TEST(OutlineDrawing, ThreadsKeepTheirOwnFillRule) {
    TFontContainer font;
    TOutlineBase& outline = *AddNamedGlyph(font, QStringLiteral("a"))->MainOutline();
    AddOverlappingSquares(outline);
    outline.BoundingBox();  // caches are filled before the threads share the outline
    // The reference images are drawn before the threads start, one for each rule. If a rule set by
    // one thread leaked into the other, the overlap would change and a comparison would fail.
    const QImage winding = DrawSquares(outline, gomFMX_Winding);
    const QImage alternate = DrawSquares(outline, gomFMX_Alternate);
    bool windingSame = true, alternateSame = true;
    std::thread a([&] {
        for (int i = 0; i < 200; ++i)
            windingSame = windingSame && DrawSquares(outline, gomFMX_Winding) == winding;
    });
    std::thread b([&] {
        for (int i = 0; i < 200; ++i)
            alternateSame = alternateSame && DrawSquares(outline, gomFMX_Alternate) == alternate;
    });
    // Each thread writes only its own flag, and the flags are read after both joins, so they need
    // no lock or atomic.
    a.join();
    b.join();
    EXPECT_TRUE(windingSame);
    EXPECT_TRUE(alternateSame);
}

TEST(OutlineDrawing, RefusesAnUnsetOutlineMode) {
    TFontContainer font;
    TOutlineBase& outline = *AddNamedGlyph(font, QStringLiteral("a"))->MainOutline();
    QImage image = Blank(10, 10);
    // The outline has no contours, so the exception has to come from the mode itself and not from
    // painting a shape.
    TOutlineDrawOptions options = FillOptions(gomNotInitialized);
    try {
        outline.DrawOnBitmap(image, options, {});
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid GlyphOutlineMode"));
    }
    // A null image with a valid mode is no error: the call returns without throwing.
    QImage empty;
    EXPECT_NO_THROW(outline.DrawOnBitmap(empty, FillOptions(), {}));
}

// --- guides, underline, nodes ---------------------------------------------------

TEST(OutlineDrawing, StrokeWidthForScale) {
    // The width is multiplied by four times the scale, and the result does not drop below 1: 2 at
    // scale 0.2 gives 1.6, while at 0.1 it would be 0.8 and becomes 1. At scale 0.25 the factor
    // reaches one, so 3 stays 3.
    EXPECT_DOUBLE_EQ(StrokeWidthForScale(2, 0.1), 1);
    EXPECT_NEAR(StrokeWidthForScale(2, 0.2), 1.6, 1e-12);
    EXPECT_DOUBLE_EQ(StrokeWidthForScale(0.5, 1), 1);
    EXPECT_DOUBLE_EQ(StrokeWidthForScale(3, 0.25), 3);
}

TEST(OutlineDrawing, BackgroundGuidesUnderlineAndNodes) {
    TFontContainer font;
    TOutlineBase& outline = *AddNamedGlyph(font, QStringLiteral("a"))->MainOutline();
    AddContour(outline, {{20, 40}, {20, 60}, {40, 60}, {40, 40}});
    TOutlineDrawOptions options = FillOptions();
    // With the fill off, the pixels inside the square show the background, and the underline and
    // the nodes can be checked on their own.
    options.FillOutline = false;
    options.FillBackground = true;
    options.BackgroundColor = 0xFFFFFFFF;
    options.ShowMetrics = true;
    options.AdvanceWidth = 60;
    options.LineColor = 0xFF0000FF;
    options.ShowUnderline = true;
    options.UnderlinePosition = -10;
    options.UnderlineThickness = 4;
    // The underline is painted in this colour even though the outline itself is not filled.
    options.FillColor = 0xFF00FF00;
    options.ShowNodes = true;
    options.NodeColor = 0xFFFF0000;
    options.NodeRadiusOn = 2;
    QImage image = Blank(100, 100);
    TOutlinePositionScaleTransformData t;
    // Font (x, y) lands at device (x + 20, 80 - y), so the guides stand at x 20 and, with the
    // advance of 60, at x 80.
    t.Origin = QPointF(20, 80);
    outline.DrawOnBitmap(image, options, t);
    // Inside the advance: plain background; left of the origin and right of
    // the advance: background darkened by 30 at opacity 0.4.
    EXPECT_EQ(image.pixel(50, 20), 0xFFFFFFFFu);
    // The shading takes 30 * 0.4 = 12 off white, which gives 243. The checks allow a difference of
    // one for rounding in the blend.
    const int shaded = 255 - qRound(30 * 0.4);
    EXPECT_NEAR(qRed(image.pixel(10, 20)), shaded, 1);
    EXPECT_NEAR(qRed(image.pixel(90, 20)), shaded, 1);
    // The underline spans the advance from y -10 down to -14: rows 90..93.
    EXPECT_EQ(image.pixel(50, 91), 0xFF00FF00u);
    EXPECT_EQ(image.pixel(50, 88), 0xFFFFFFFFu);
    // A node marker on the point (20, 40): device (40, 40).
    EXPECT_EQ(image.pixel(40, 40), 0xFFFF0000u);
    // This is the centre of the square, font (30, 50). It stays white because the fill is off and
    // the nearest nodes are at the corners.
    EXPECT_EQ(image.pixel(50, 30), 0xFFFFFFFFu);
}

TEST(OutlineDrawing, SlantedGuidesLean) {
    TFontContainer font;
    TOutlineBase& outline = *AddNamedGlyph(font, QStringLiteral("a"))->MainOutline();
    TOutlineDrawOptions options = FillOptions();
    options.FillBackground = true;
    options.BackgroundColor = 0xFFFFFFFF;
    options.ShowMetrics = true;
    options.AdvanceWidth = 40;
    options.SlantAngle = 45;
    QImage image = Blank(100, 100);
    TOutlinePositionScaleTransformData t;
    t.Origin = QPointF(30, 80);
    outline.DrawOnBitmap(image, options, t);
    // 40 pixels above the baseline the origin line has moved 40 pixels left.
    EXPECT_EQ(image.pixel(20, 40), 0xFFFFFFFFu);
    // Just above the baseline the origin line is still close to x 30, so x 20 lies outside the
    // advance and is shaded. Forty rows up the line has reached x -10, and the same column is
    // inside.
    EXPECT_NE(image.pixel(20, 79), 0xFFFFFFFFu);
}

// --- pool -----------------------------------------------------------------------

TEST(BitmapPool, ReusesResizesAndTrims) {
    TBitmapPool& pool = TBitmapPool::Instance();
    // The pool is a single shared instance, so it is emptied here and again at the end; images
    // left by another test would change the counts.
    pool.Clear();
    std::vector<QImage*> held;
    for (int i = 0; i < 4; ++i)
        held.push_back(pool.LockBitmapBySize(100, 100));
    for (QImage* image : held)
        pool.UnlockBitmap(image);
    EXPECT_EQ(pool.Count(), 4);
    // Exact size first: the first free one in list order (the last created).
    EXPECT_EQ(pool.LockBitmapBySize(100, 100), held[3]);
    pool.UnlockBitmap(held[3]);
    // Full and no size fits: the least recently used free one is resized.
    QImage* big = pool.LockBitmapBySize(200, 200);
    // Image 3 was locked and released again just before, which leaves image 0 as the one unused
    // for longest. It is resized in place, so the same pointer comes back and the count stays at
    // 4.
    EXPECT_EQ(big, held[0]);
    EXPECT_EQ(big->size(), QSize(200, 200));
    EXPECT_EQ(pool.Count(), 4);
    pool.UnlockBitmap(big);

    pool.Clear();
    // These pointers refer to the images from before Clear and must not be passed to the pool
    // again.
    held.clear();
    for (int i = 0; i < 6; ++i)
        held.push_back(pool.LockBitmapBySize(10, 10));
    // With every image locked the pool grows past four instead of refusing the request.
    EXPECT_EQ(pool.Count(), 6);
    for (QImage* image : held)
        pool.UnlockBitmap(image);
    QImage* again = pool.LockBitmapBySize(10, 10);
    // Once all six are free, the next lock trims the pool to three, the returned image included.
    EXPECT_EQ(pool.Count(), 3);
    pool.UnlockBitmap(again);
    // An image the pool never handed out has to be ignored. It lives on the stack, so the pool
    // must neither keep it nor delete it.
    QImage stranger;
    pool.UnlockBitmap(&stranger);
    pool.Clear();
}

// --- SVG ------------------------------------------------------------------------

QByteArray SvgOfSize(int64_t aSize) {
    // The padding sits inside an XML comment, so documents of different sizes draw the same
    // rectangle. The size must be at least that of the fixed head and tail; below that the padding
    // is empty and the result comes out longer than asked.
    QByteArray document =
        "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect x=\"10\" y=\"-50\" width=\"20\" "
        "height=\"40\" fill=\"#000000\"/><!--";
    const QByteArray tail = "--></svg>";
    document.append(QByteArray(qsizetype(aSize) - document.size() - tail.size(), 'x'));
    document.append(tail);
    return document;
}

TEST(SvgGlyph, LandsInFontUnitsAndKeepsTheSizeLimit) {
    TOutlinePositionScaleTransformData t;
    t.Origin = QPointF(10, 90);
    t.Scale = 1;
    // The limit is inclusive: a document of exactly the maximum size is drawn, and one byte more
    // is refused.
    for (const int64_t size :
         {int64_t(300), kMaxSvgGlyphDocumentSize, kMaxSvgGlyphDocumentSize + 1}) {
        TMemoryStream stream;
        const QByteArray document = SvgOfSize(size);
        stream.WriteBuffer(document.constData(), document.size());
        QImage image = Blank(100, 100);
        // The stream is passed as the write left it, with no rewind in between.
        const bool drawn = DrawSvgGlyph(image, stream, 100, t, FillOptions());
        EXPECT_EQ(drawn, size <= kMaxSvgGlyphDocumentSize) << size;
        // x 10..30 and y -50..-10 (y down) land at 20..40, 40..80.
        EXPECT_EQ(Alpha(image, 30, 60), drawn ? 255 : 0) << size;
        // This point lies left of the rectangle and the next one below it. Both must stay empty,
        // which would reveal a shifted or stretched drawing.
        EXPECT_EQ(Alpha(image, 15, 60), 0) << size;
        EXPECT_EQ(Alpha(image, 30, 85), 0) << size;
    }
    TMemoryStream empty;
    QImage image = Blank(10, 10);
    EXPECT_FALSE(DrawSvgGlyph(image, empty, 100, t, FillOptions()));
}

// The cell's background and guides come first, whether or not the document can
// be drawn after them.
TEST(SvgGlyph, PaintsTheFrameBeforeTheDocument) {
    struct TCase {
        const char* Name;
        QByteArray Document;
        bool Drawn;
    };
    // The cases fail for different reasons: no bytes at all, one byte over the limit, and markup
    // that breaks off inside a tag and cannot be parsed.
    const TCase cases[] = {
        {"drawable", SvgOfSize(300), true},
        {"empty", QByteArray(), false},
        {"too large", SvgOfSize(kMaxSvgGlyphDocumentSize + 1), false},
        {"refused", "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect x=\"10\"", false},
    };
    TOutlineDrawOptions options = FillOptions();
    options.FillBackground = true;
    options.BackgroundColor = 0xFFFFFFFF;
    options.ShowMetrics = true;
    options.AdvanceWidth = 60;
    TOutlinePositionScaleTransformData t;
    t.Origin = QPointF(10, 90);
    t.Scale = 1;
    const int shaded = 255 - qRound(30 * 0.4);
    for (const TCase& c : cases) {
        TMemoryStream stream;
        stream.WriteBuffer(c.Document.constData(), c.Document.size());
        QImage image = Blank(100, 100);
        // A false result means only that the document was not drawn; the frame has been painted
        // into the image all the same.
        EXPECT_EQ(DrawSvgGlyph(image, stream, 100, t, options), c.Drawn) << c.Name;
        // Inside the advance the background; left of the origin and right of
        // the advance (x 70) the shading of the guides.
        EXPECT_EQ(image.pixel(50, 20), 0xFFFFFFFFu) << c.Name;
        EXPECT_NEAR(qRed(image.pixel(5, 20)), shaded, 1) << c.Name;
        EXPECT_NEAR(qRed(image.pixel(85, 20)), shaded, 1) << c.Name;
        // The shading is blended over the opaque background, so the pixel must stay fully opaque.
        EXPECT_EQ(qAlpha(image.pixel(85, 20)), 255) << c.Name;
        // The document's rectangle covers device x 20..40, y 40..80.
        EXPECT_EQ(image.pixel(30, 60), c.Drawn ? 0xFF000000u : 0xFFFFFFFFu) << c.Name;
    }
    // A null image yields false even with a document that could be drawn.
    QImage empty;
    TMemoryStream stream;
    const QByteArray document = SvgOfSize(300);
    stream.WriteBuffer(document.constData(), document.size());
    EXPECT_FALSE(DrawSvgGlyph(empty, stream, 100, t, options));
}

}  // namespace
}  // namespace qm::test
