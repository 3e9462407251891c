// Layers drawn by colour mode: the outline, COLR layers in palette colours,
// drawing into part of a larger image, and the COLR metrics check.
#include <gtest/gtest.h>

#include <QImage>

#include "fontdata/GlobalMetrics.h"
#include "glyph/GlyphTestSupport.h"
#include "glyph/container/ColorGlyphs.h"
#include "glyph/drawing/GlyphDrawing.h"
#include "glyph/layers/OutlineMetrics.h"
#include "variations/masters/FontMaster.h"
#include "variations/masters/VariationMetrics.h"

namespace qm::test {
namespace {

constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kBlue = 0xFF0000FF;
constexpr QRgb kGreen = 0xFF00FF00;
constexpr QRgb kBlack = 0xFF000000;

// Builds a named glyph whose main outline is one square, aLow to aHigh in both directions in font
// units. Every square gets the same advance of 500, so the COLR layers agree with their base until
// a test changes one of them.
TGlyphContainer* Square(TFontContainer& aFont, const QString& aName, double aLow, double aHigh) {
    TGlyphContainer* glyph = AddNamedGlyph(aFont, aName);
    AddContour(*glyph->MainOutline(), {{aLow, aLow}, {aLow, aHigh}, {aHigh, aHigh}, {aHigh, aLow}});
    glyph->Layers().DefaultMaster()->Metrics()->InitHmtxMetrics(0, 500);
    return glyph;
}

// A glyph "base" with its own square and two COLR layers: "lower" (palette
// entry 0, red) under "upper" (the foreground entry, blue). With scale 1 and
// the origin at (0, 100), "lower" covers device x 10..50, y 50..90 and
// "upper" x 30..70, y 30..70; the base's own square is x 80..95, y 5..20.
class LayerDrawingTest : public ::testing::Test {
protected:
    // The order of the two Add calls fixes the layer indices the hit tests expect: fLower is 0 and
    // fUpper is 1. All three glyphs are made before the layers are added, because the layer list
    // refers to the glyphs themselves.
    void SetUp() override {
        fLower = Square(fFont, "lower", 10, 50);
        fUpper = Square(fFont, "upper", 30, 70);
        fBase = Square(fFont, "base", 80, 95);
        fBase->ColorGlyphs().Add(fLower, 0);
        fBase->ColorGlyphs().Add(fUpper, kForegroundPaletteEntry);
        TFontPalette* palette = fFont.Palettes().AddDefaultPalette();
        // The palette is emptied first so that the red added next is certain to be entry 0,
        // whatever a default palette starts with.
        palette->Clear();
        palette->Add(std::make_unique<TFontColor>(kRed));
        palette->SetForegroundColor(kBlue);
        // Device y runs down while font y runs up, so at scale 1 a font point (x, y) lands at
        // device (x, 100 - y). The centre of the base's own square, about (88, 88), is therefore
        // checked at device (88, 12).
        fTransform.Origin = QPointF(0, 100);
    }

    // Filling is on while lines and metrics are off, so a sampled pixel shows a fill colour or
    // nothing. Black is the fill for plain outlines and differs from both layer colours, which
    // tells a monochrome drawing from a COLR one.
    TOutlineDrawOptions Options(TGlyphDrawMode aMode) const {
        TOutlineDrawOptions options;
        options.InitEx(96);
        options.GlyphOutlineMode = gomFMX_Winding;
        options.GlyphDrawMode = aMode;
        options.FillOutline = true;
        options.FillColor = kBlack;
        options.DrawLine = false;
        options.ShowMetrics = false;
        options.PaletteIndex = 0;
        return options;
    }

    // The image starts fully transparent, so an alpha of 0 after drawing proves that nothing was
    // painted at that pixel.
    static QImage Blank() {
        QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        return image;
    }

    TFontContainer fFont;
    TGlyphContainer* fLower = nullptr;
    TGlyphContainer* fUpper = nullptr;
    TGlyphContainer* fBase = nullptr;
    TOutlinePositionScaleTransformData fTransform;
};

// The three sampled points separate the layers. Device (20, 80) is font (20, 20) and lies only in
// the lower square, (40, 60) is font (40, 40) where both overlap, and (60, 40) is font (60, 60),
// only in the upper one. Blue in the overlap shows that layer 1 is painted after layer 0.
TEST_F(LayerDrawingTest, ColrLayersPaintBottomFirstInPaletteColours) {
    QImage image = Blank();
    fBase->Layers().DefaultMaster()->DrawOnBitmap(image, Options(gdmColorCOLR), fTransform);
    EXPECT_EQ(image.pixel(20, 80), kRed) << "lower layer, entry 0";
    EXPECT_EQ(image.pixel(40, 60), kBlue) << "upper layer painted over it in the foreground";
    EXPECT_EQ(image.pixel(60, 40), kBlue);
    EXPECT_EQ(qAlpha(image.pixel(88, 12)), 0) << "the base's own outline is not drawn";
}

// Each mode is judged by two pixels, one that only the lower layer covers and one that only the
// base's own outline covers. An expected value of 0 is a pixel left transparent. The gdmColorSBIX
// row shows that an explicitly requested colour mode does not fall back to the outline when the
// glyph has nothing for it.
TEST_F(LayerDrawingTest, ModeDecidesWhatIsDrawn) {
    struct TCase {
        TGlyphDrawMode Mode;
        int32_t PaletteIndex;
        QRgb AtLower;  // device (20, 80)
        QRgb AtBase;   // device (88, 12)
    } cases[] = {
        {gdmMonochrome, 0, 0, kBlack},     {gdmColorCOLR, 0, kRed, 0},
        {gdmColorIfAvailable, 0, kRed, 0}, {gdmColorDev, 0, kRed, 0},
        {gdmColorCOLR, 1, 0, 0},  // no such palette: nothing
        {gdmColorSBIX, 0, 0, 0},
    };
    for (const TCase& c : cases) {
        // A fresh image for each case keeps pixels of an earlier mode from passing for the result
        // of a later one.
        QImage image = Blank();
        TOutlineDrawOptions options = Options(c.Mode);
        options.PaletteIndex = c.PaletteIndex;
        fBase->Layers().DefaultMaster()->DrawOnBitmap(image, options, fTransform);
        EXPECT_EQ(image.pixel(20, 80), c.AtLower) << int(c.Mode) << " " << c.PaletteIndex;
        EXPECT_EQ(image.pixel(88, 12), c.AtBase) << int(c.Mode) << " " << c.PaletteIndex;
    }
}

// Only gdmColorIfAvailable is resolved against the glyph's data here. The explicit modes come back
// unchanged, even gdmColorSBIX for a glyph that was given no bitmaps, so a caller must still cope
// with a mode that has nothing to draw.
TEST_F(LayerDrawingTest, ModeNormalizedFallsBackToWhatTheGlyphHas) {
    EXPECT_EQ(fBase->ModeNormalized(gdmColorIfAvailable), gdmColorCOLR);
    EXPECT_EQ(fLower->ModeNormalized(gdmColorIfAvailable), gdmMonochrome);
    // The glyph resolved to monochrome a line earlier, so these six bytes of SVG document alone
    // cause the change to gdmColorSVG.
    fLower->ColorSVGDocument().WriteBuffer("<svg/>", 6);
    EXPECT_EQ(fLower->ModeNormalized(gdmColorIfAvailable), gdmColorSVG);
    EXPECT_EQ(fLower->ModeNormalized(gdmColorSBIX), gdmColorSBIX);
    EXPECT_EQ(fBase->ModeNormalized(gdmMonochrome), gdmMonochrome);
}

// The canvas is larger than the target rectangle and filled with opaque green, so changed and
// untouched pixels can be told apart both inside and outside the rectangle.
TEST_F(LayerDrawingTest, DrawCanvasDrawsIntoTheRectangleOnly) {
    QImage canvas(200, 200, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(QColor::fromRgba(kGreen));
    const QRect rect(50, 60, 100, 100);
    TOutlinePositionScaleTransformData transform;
    // The origin is the lower left corner of the rectangle, y being 60 + 100. The square 10..50
    // then covers canvas x 60..100 and y 110..150, which contains the sampled point (70, 140),
    // while (120, 70) is inside the rectangle but off the square.
    transform.Origin = QPointF(50, 160);  // canvas coordinates
    fLower->Layers().DefaultMaster()->DrawCanvas(canvas, rect, Options(gdmMonochrome), transform);
    EXPECT_EQ(canvas.pixel(70, 140), kBlack) << "the square lands at its canvas place";
    EXPECT_EQ(canvas.pixel(120, 70), kGreen) << "pixels of the rectangle are kept";

    // The second drawing goes onto the same canvas. The green at (120, 70) must now turn white,
    // whereas (20, 20) and (160, 170), on either side of the rectangle, must stay green.
    TOutlineDrawOptions options = Options(gdmMonochrome);
    options.FillBackground = true;
    options.BackgroundColor = 0xFFFFFFFF;
    fLower->Layers().DefaultMaster()->DrawCanvas(canvas, rect, options, transform);
    EXPECT_EQ(canvas.pixel(70, 140), kBlack);
    EXPECT_EQ(canvas.pixel(120, 70), 0xFFFFFFFFu) << "the background replaces them";
    EXPECT_EQ(canvas.pixel(20, 20), kGreen) << "outside the rectangle nothing changes";
    EXPECT_EQ(canvas.pixel(160, 170), kGreen);
}

// The base and both layers start with an advance of 500, so there is no issue. Moving the upper
// layer to 501 shows that a difference of a single unit is already reported.
TEST_F(LayerDrawingTest, ColorMetricsIssues) {
    TBaseGlyphLayer* layer = fBase->Layers().DefaultMaster();
    EXPECT_FALSE(layer->HasColorMetricsIssues());
    fUpper->Layers().DefaultMaster()->Metrics()->InitHmtxMetrics(0, 501);
    EXPECT_TRUE(layer->HasColorMetricsIssues());
    EXPECT_FALSE(fLower->Layers().DefaultMaster()->HasColorMetricsIssues()) << "no COLR layers";
}

}  // namespace
}  // namespace qm::test

namespace qm::test {
namespace {

// The COLR box is the union of the layer squares 10..50 and 30..70, giving 10..70, and the base's
// own square 80..95 does not widen it. These boxes are in font units, with Top holding the smaller
// y and Bottom the larger one.
TEST_F(LayerDrawingTest, BoundingBoxByMode) {
    TBaseGlyphLayer* base = fBase->Layers().DefaultMaster();
    const TDoubleRect colr = base->BoundingBoxByMode(gdmColorCOLR);
    EXPECT_EQ(colr.Left, 10);
    EXPECT_EQ(colr.Top, 10);
    EXPECT_EQ(colr.Right, 70);
    EXPECT_EQ(colr.Bottom, 70);
    const TDoubleRect available = base->BoundingBoxByMode(gdmColorIfAvailable);
    EXPECT_EQ(available.Right, 70) << "normalised to the COLR layers";
    const TDoubleRect mono = base->BoundingBoxByMode(gdmMonochrome);
    EXPECT_EQ(mono.Left, 80);
    EXPECT_EQ(mono.Bottom, 95);

    // Nothing to draw in the mode: the advance between the clipping lines.
    TGlyphContainer* empty = AddNamedGlyph(fFont, "empty");
    empty->Layers().DefaultMaster()->Metrics()->InitHmtxMetrics(0, 300);
    TVariationMetrics& metrics = fFont.FontMasters().DefaultMaster()->Metrics();
    // The clipping lines are read from the default master. The descent is stored with its sign, so
    // -250 appears unchanged as Top and 900 as Bottom.
    metrics.SetWinAscent(900);
    metrics.SetWinDescent(-250);
    for (TGlyphDrawMode mode : {gdmMonochrome, gdmColorCOLR, gdmColorSVG, gdmColorSBIX}) {
        const TDoubleRect box = empty->Layers().DefaultMaster()->BoundingBoxByMode(mode);
        EXPECT_EQ(box.Left, 0) << int(mode);
        EXPECT_EQ(box.Top, -250) << int(mode);
        EXPECT_EQ(box.Right, 300) << int(mode);
        EXPECT_EQ(box.Bottom, 900) << int(mode);
    }
}

// The mask is filled from the outline before the outline is cleared. In the opposite order the
// mask would be empty, and without clearing, a black pixel could not be put down to the mask.
TEST_F(LayerDrawingTest, MaskIsDrawnInMonochromeOnly) {
    TGlyphLayerMaster* layer = fBase->Layers().DefaultMaster();
    layer->CopyToMask(false);
    layer->Outline()->Clear();
    QImage mono = Blank();
    layer->DrawMaskOnBitmap(mono, Options(gdmMonochrome), fTransform);
    EXPECT_EQ(mono.pixel(88, 12), kBlack);
    QImage colour = Blank();
    // The options ask for gdmColorIfAvailable, which resolves to COLR for this glyph, so the mask
    // is left out although it still has contours.
    layer->DrawMaskOnBitmap(colour, Options(gdmColorIfAvailable), fTransform);
    EXPECT_EQ(qAlpha(colour.pixel(88, 12)), 0) << "the glyph has COLR layers";
}

// Returns the selected element indices in list order, so comparing with a vector checks the order
// of the hits as well as which layers were hit.
std::vector<int32_t> Hits(const TElementSelection& aSelection) {
    std::vector<int32_t> result;
    for (qsizetype i = 0; i < aSelection.Count(); ++i)
        result.push_back(aSelection.Items(i)->ElementIndex);
    return result;
}

// Positions are in font units here, not device pixels. The point (90, 90) lies in the base's own
// square and still misses, because only the COLR layers take part in the test.
TEST_F(LayerDrawingTest, ColourLayerHitTests) {
    const TBaseGlyphLayer& layer = *fBase->Layers().DefaultMaster();
    TElementSelection hits;
    // This stale entry must be gone after the first call, which shows that a hit test replaces the
    // list instead of adding to it.
    hits.AddSelection(7);
    EXPECT_TRUE(layer.ColorGlyphAtPos(TCoordinatePoint{40, 40}, &hits));
    EXPECT_EQ(Hits(hits), (std::vector<int32_t>{1, 0})) << "last layer first";
    EXPECT_TRUE(layer.ColorGlyphAtPos(TCoordinatePoint{20, 20}, &hits));
    EXPECT_EQ(Hits(hits), (std::vector<int32_t>{0}));
    EXPECT_FALSE(layer.ColorGlyphAtPos(TCoordinatePoint{90, 90}, &hits));
    EXPECT_TRUE(hits.Count() == 0);
    // A caller that needs only the yes or no answer may pass no list.
    EXPECT_TRUE(layer.ColorGlyphAtPos(TCoordinatePoint{60, 60}, nullptr));

    // A layer counts only when the rectangle encloses it whole: 0..55 holds the lower square
    // 10..50 but cuts the upper one at 55. Hits are listed bottom layer first, unlike the position
    // test. The last rectangle misses each layer's edges and follows a case with two hits, so it
    // also checks that the list is emptied.
    const struct {
        TDoubleRect Rect;
        std::vector<int32_t> Expected;
    } rects[] = {
        {TDoubleRect{0, 0, 55, 55}, {0}},
        {TDoubleRect{100, 100, 0, 0}, {0, 1}},  // normalised first
        {TDoubleRect{10, 10, 70, 70}, {0, 1}},  // edges included
        {TDoubleRect{31, 31, 69, 69}, {}},
    };
    for (const auto& r : rects) {
        EXPECT_EQ(layer.ColorGlyphInRectangle(r.Rect, &hits), !r.Expected.empty());
        EXPECT_EQ(Hits(hits), r.Expected);
    }

    // The frame is built in a font of its own, which leaves fFont unchanged. It must outlive the
    // call, since the contour belongs to the outline in that font. The frame 0..60 encloses the
    // lower square, but the upper one reaches 70.
    TFontContainer scratch;
    TOutlineBase& outline = *AddNamedGlyph(scratch, "frame")->MainOutline();
    const TContour* frame = AddContour(outline, {{0, 0}, {0, 60}, {60, 60}, {60, 0}});
    EXPECT_TRUE(layer.ColorGlyphInContour(*frame, &hits));
    EXPECT_EQ(Hits(hits), (std::vector<int32_t>{0}));
}

TEST_F(LayerDrawingTest, FontDrawingOptions) {
    fFont.GlobalMetrics().SetUnitsPerEm(2048);
    TOutlineDrawOptions options;
    // Set beforehand to check that InitOutlineDrawOptions leaves the slant alone, while it
    // overwrites the modes, the fill and the stroke width.
    options.SlantAngle = 12;
    fFont.InitOutlineDrawOptions(options, 144, gdmColorCOLR, gomFMX_Alternate, false, true);
    EXPECT_EQ(options.GlyphDrawMode, gdmColorCOLR);
    EXPECT_EQ(options.GlyphOutlineMode, gomFMX_Alternate);
    EXPECT_FALSE(options.FillOutline);
    EXPECT_EQ(options.PaletteIndex, fFont.ColorPaletteIndex());
    // With gomFMX_Alternate the width is 10, not the 24 that the same units, resolution and last
    // argument give for gomFMX_OpenContours below.
    EXPECT_EQ(options.StrokeWidth, 10);
    EXPECT_EQ(options.SlantAngle, 12);
    // 2048 / 128 = 16 units at 144 ppi: 24; a 256th: 8 units, 12.
    fFont.InitOutlineDrawOptions(options, 144, gdmMonochrome, gomFMX_OpenContours, true, true);
    EXPECT_EQ(options.StrokeWidth, 24);
    // The last argument picks the divisor: true gives a 128th of the em, false a 256th. Both are
    // then scaled by 144 / 96.
    fFont.InitOutlineDrawOptions(options, 144, gdmMonochrome, gomFMX_OpenContours, true, false);
    EXPECT_EQ(options.StrokeWidth, 12);
    // A 256th of 100 units is about 0.39 at 96 ppi, so this checks that the stroke does not shrink
    // below a width of 1.
    fFont.GlobalMetrics().SetUnitsPerEm(100);
    fFont.InitOutlineDrawOptions(options, 96, gdmMonochrome, gomFMX_OpenContours, true, false);
    EXPECT_EQ(options.StrokeWidth, 1);

    // The two stroke settings give gomFMX_OpenContours whatever the fill mode beside them. For
    // ocClose and ocExclude the fill mode decides: 0 is winding, and 1 and 2 are alternate.
    const struct {
        TOpenContours Contours;
        int32_t FillMode;
        TGlyphOutlineMode Mode;
    } modes[] = {{ocSingleStroke, 0, gomFMX_OpenContours},
                 {ocDoubleStroke, 1, gomFMX_OpenContours},
                 {ocClose, 0, gomFMX_Winding},
                 {ocExclude, 1, gomFMX_Alternate},
                 {ocClose, 2, gomFMX_Alternate}};
    for (const auto& m : modes)
        EXPECT_EQ(TFontContainer::OutlineMode(m.Contours, m.FillMode), m.Mode);
}

}  // namespace
}  // namespace qm::test
