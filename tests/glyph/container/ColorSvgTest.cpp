/*
 * Checks the conversion of a glyph's colour layers into an SVG document, first as text and then as
 * rendered pixels. The fixture builds an empty base glyph and two overlapping shapes that serve as
 * its layers. One test converts the base glyph alone for a series of palette entries and options
 * and looks for the expected attributes. The other converts the whole font, draws the result with
 * QSvgRenderer and measures the ink against the outlines' coordinates.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QSvgRenderer>

#include "fontdata/GlobalMetrics.h"
#include "glyph/GlyphTestSupport.h"

namespace qm {
namespace {

using test::AddContour;

class ColorSvgTest : public ::testing::Test {
protected:
    void SetUp() override {
        font.GlobalMetrics().SetUnitsPerEm(1000);
        font.InitPalette();
        // The order of creation matters: AddColorLayer below addresses base, square and bar as
        // glyphs 0, 1 and 2.
        base = test::AddNamedGlyph(font, QStringLiteral("base"));
        square = test::AddNamedGlyph(font, QStringLiteral("square"));
        AddContour(*square->MainOutline(), {{100, 0}, {100, 500}, {400, 500}, {400, 0}});
        bar = test::AddNamedGlyph(font, QStringLiteral("bar"));
        AddContour(*bar->MainOutline(), {{300, 200}, {300, 700}, {600, 700}, {600, 200}});
    }

    QString Svg(TGlyphContainer* aGlyph) {
        return QString::fromUtf8(aGlyph->ColorSVGDocument().Bytes());
    }

    // Replaces the document of an earlier call, which lets the table loop convert the same glyph
    // repeatedly. The 31 is the stroke width seen in the expected single-line text.
    QString Convert(bool aIncludeCPAL, bool aSingleLine) {
        font.BeginUpdate();
        base->ConvertCOLRtoSVG(aIncludeCPAL, aSingleLine, 31, 0);
        font.EndUpdate(false);
        return Svg(base);
    }

    TFontContainer font;
    TGlyphContainer* base = nullptr;
    TGlyphContainer* square = nullptr;
    TGlyphContainer* bar = nullptr;
};

TEST_F(ColorSvgTest, ColourAttributes) {
    // The top byte is alpha: 0x80 is 128, and 128 / 255 gives the opacity 0.50196078 expected
    // below.
    font.Palettes().Items(0)->Add(std::make_unique<TFontColor>(0x80FF0000));  // entry 19
    const int32_t halfRed = 19;
    struct TCase {
        int32_t Entry;
        bool IncludeCPAL, SingleLine;
        // A substring of the document. Where it ends in "/>", it also proves that no further
        // attribute, such as an opacity, follows.
        const char* Expected;
    };
    const TCase cases[] = {
        {kForegroundPaletteEntry, false, false, "fill=\"currentColor\"/>"},
        {kForegroundPaletteEntry, false, true,
         "fill=\"none\" stroke=\"currentColor\" stroke-width=\"31\" stroke-linecap=\"round\" "
         "stroke-linejoin=\"round\"/>"},
        {halfRed, false, false, "fill=\"#FF0000\" fill-opacity=\"0.50196078\"/>"},
        {halfRed, true, false, "fill=\"var(--color19, #FF0000)\" fill-opacity=\"0.50196078\"/>"},
        {14, false, false, "fill=\"#0040FF\"/>"},
        {16, false, true, "stroke=\"#BB00FF\" stroke-width"},
    };
    // A decimal comma in the user's locale changes nothing.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German));
    for (const TCase& c : cases) {
        // Without this the layers would pile up, and a path from an earlier case could satisfy the
        // search.
        base->ColorGlyphs().Clear();
        base->ColorGlyphs().Add(square, c.Entry);
        const QString svg = Convert(c.IncludeCPAL, c.SingleLine);
        EXPECT_TRUE(svg.contains(QString::fromLatin1(c.Expected))) << svg.toStdString();
        EXPECT_TRUE(svg.startsWith(
            QStringLiteral("<svg version=\"1.1\" xmlns=\"http://www.w3.org/2000/svg\"><g "
                           "transform=\"scale(1,-1)\">\r\n<path d=\"")));
        EXPECT_TRUE(svg.endsWith(QStringLiteral("/>\r\n</g></svg>\r\n")));
    }
    // The default locale is shared by the whole process, so later tests would inherit it. The loop
    // uses EXPECT, not ASSERT, so a failed check still reaches this line.
    QLocale::setDefault(saved);
    EXPECT_EQ(font.Palettes().Items(0)->FindClosestColor(0xFF0000FF), 14);
    base->ColorGlyphs().Clear();
    // Entry 19 is the last in the palette, so 25 has no colour to write.
    base->ColorGlyphs().Add(square, 25);
    font.BeginUpdate();
    // Called directly and not through Convert, whose EndUpdate would be skipped by the exception
    // and leave the bracket open.
    EXPECT_THROW(base->ConvertCOLRtoSVG(false, false, 31, 0), Exception);
    font.EndUpdate(false);
}

TEST_F(ColorSvgTest, RendersWithTheGlyphsInkBox) {
    font.AddColorLayer(0, 1, 4);
    font.AddColorLayer(0, 2, 14);
    // A glyph that already has a document keeps it.
    square->ColorSVGDocument().WriteBuffer("<svg/>", 6);
    font.ConvertCOLRtoSVG(false, false);
    EXPECT_EQ(Svg(square), QStringLiteral("<svg/>"));
    const QString svg = Svg(base);
    EXPECT_EQ(svg.count(QStringLiteral("<path ")), 2);

    QSvgRenderer renderer(svg.toUtf8());
    ASSERT_TRUE(renderer.isValid());
    // One pixel per unit over -100..900 in both directions; y is flipped.
    renderer.setViewBox(QRectF(-100, -900, 1000, 1000));
    QImage image(1000, 1000, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        // The painter's block closes before the pixels are read, which ends the painting on the
        // image.
        QPainter painter(&image);
        renderer.render(&painter);
    }
    // Start values are inverted, so a blank image fails the checks below.
    int left = 1000, right = -1, top = 1000, bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 127) {
                left = std::min(left, x);
                // One past the pixel, giving the edge itself: the last inked column 699 becomes
                // 700, and 700 - 100 is unit 600.
                right = std::max(right, x + 1);
                top = std::min(top, y);
                bottom = std::max(bottom, y + 1);
            }
    // The union of the layers' ink boxes: 100..600 by 0..700.
    EXPECT_NEAR(left - 100, 100, 1);
    EXPECT_NEAR(right - 100, 600, 1);
    EXPECT_NEAR(900 - bottom, 0, 1);
    EXPECT_NEAR(900 - top, 700, 1);
    // Unit (x, y) lies at pixel (100 + x, 900 - y), so this reads unit (200, 100), left of and
    // below the bar.
    EXPECT_EQ(image.pixel(100 + 200, 900 - 100), 0xFFFF0000u);  // red square only
    EXPECT_EQ(image.pixel(100 + 500, 900 - 600), 0xFF0040FFu);  // blue bar on top
}

}  // namespace
}  // namespace qm
