#include <gtest/gtest.h>

#include <QPainter>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "core/ValueFormat.h"
#include "core/settings/AppSettings.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "outline/contours/OutlineContours.h"
#include "rtl/MathUtils.h"
#include "support/ReproducibleGeneration.h"
#include "support/TemplatePages.h"
#include "template/model/FontTemplate.h"
#include "template/model/FontTemplates.h"
#include "template/pages/TemplatePainter.h"

using namespace qm;
using namespace qm::test;

namespace {

struct TPaintedImage {
    QImage Image;
    TPaintedPage Page;
    double Scale = 0;  // pixels per hundredth of a millimetre

    QPointF Pixel(QPointF aHiMetric) const { return aHiMetric * Scale; }
    bool DarkAt(QPointF aHiMetric) const {
        const QPoint p = Pixel(aHiMetric).toPoint();
        return qGray(Image.pixel(p)) < 128;
    }
    // Dark pixels inside a rectangle given in hundredths of a millimetre.
    int DarkIn(const QRectF& aHiMetric) const {
        const QRect r = QRectF(Pixel(aHiMetric.topLeft()), Pixel(aHiMetric.bottomRight()))
                            .toAlignedRect()
                            .intersected(Image.rect());
        int count = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                count += qGray(Image.pixel(x, y)) < 128;
        return count;
    }
};

// A Letter page painted straight at aDpi, as Save As does.
TPaintedImage Paint(const TFontTemplate& aTemplate, int aPage, int aKind, int aPageCount,
                    const TTemplatePageSetup& aSetup = {}, int aDpi = 300) {
    TPaintedImage result;
    result.Scale = aDpi / 2540.0;
    result.Image = QImage(int(aDpi * 21590 / 2540), int(aDpi * 27940 / 2540), QImage::Format_RGB32);
    result.Image.fill(Qt::white);
    QPainter painter(&result.Image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(result.Scale, result.Scale);
    result.Page = PaintTemplatePage(painter, aTemplate, aPage, aKind, aPageCount, aSetup);
    return result;
}

const TPaintedCell* CellOf(const TPaintedPage& aPage, int32_t aCodepoint) {
    for (const TPaintedCell& cell : aPage.Cells)
        if (cell.Codepoint == aCodepoint) return &cell;
    return nullptr;
}

std::unique_ptr<TFontTemplate> TemplateOf(const QString& aCharacters, int aColumns, int aRows) {
    auto t = std::make_unique<TFontTemplate>();
    t->SetName(QStringLiteral("Own"));
    t->TableColumns = aColumns;
    t->TableRows = aRows;
    t->Characters().AssignCharactersEx(aCharacters);
    t->FSignatureColSpan = 0;
    return t;
}

}  // namespace

// The layout rules on Letter with the default margins: the page inside the
// margins, the header's share, whole cells, the frame around header and grid.
TEST(TemplatePainter, LaysOutTheBasicPageByItsRules) {
    std::unique_ptr<TFontTemplate> t(TFontTemplates::CreateBasicCharacterSet());
    const TPaintedImage p = Paint(*t, 1, tpkTemplatePage, 1);
    const TPaintedPage& page = p.Page;
    ASSERT_TRUE(page.HasGrid);
    EXPECT_EQ(page.Page, QRectF(1905, 2540, 21590 - 2 * 1905, 27940 - 2 * 2540));
    EXPECT_EQ(page.HeaderHeight, double(Round(t->PageHeader() * page.Page.height())));
    EXPECT_EQ(page.CellHeight, std::floor((page.Page.height() - page.HeaderHeight) / t->TableRows));
    EXPECT_EQ(page.CellWidth, std::floor(page.Page.width() / t->TableColumns));
    EXPECT_EQ(page.Grid.top(), page.Page.top() + page.HeaderHeight);
    EXPECT_EQ(page.Frame.width(), t->TableColumns * page.CellWidth);
    EXPECT_EQ(page.TickLength, double(Round(page.Page.width() * 0.004)));
    // One record per cell, the signature span counted once.
    EXPECT_EQ(page.Cells.size(), size_t(t->TableColumns * t->TableRows - 3));
    // Without title and subtitle the header holds the template and the page.
    EXPECT_EQ(page.HeaderTexts, QStringList({QStringLiteral("Basic Character Set (10x11)"),
                                             QStringLiteral("Page 1 of 1")}));
    // The frame is drawn inside its bounds, the grid lines on them.
    EXPECT_TRUE(p.DarkAt(page.Frame.topLeft() + QPointF(10, 1000)));
    EXPECT_FALSE(p.DarkAt(page.Frame.topLeft() + QPointF(-25, 1000)));
    EXPECT_TRUE(p.DarkAt(QPointF(page.Grid.left() + 3 * page.CellWidth, page.Grid.center().y())));
    // A caption band on top with its line and the character centred in it.
    const TPaintedCell* a = CellOf(page, 'A');
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Caption, QStringLiteral("A"));
    EXPECT_EQ(a->Band.height(), double(Round(page.CellHeight * t->CellRatioCaption / 100)));
    EXPECT_EQ(a->Writing.top(), a->Band.bottom());
    EXPECT_GT(p.DarkIn(a->Band.adjusted(30, 30, -30, -30)), 20);
    EXPECT_EQ(a->GuideY[glBaseline],
              double(Round(a->Cell.top() + t->HeightBaseline() * page.CellHeight)));
    // Ticks at both edges of the writing part, nothing between them.
    const double y = a->GuideY[glBaseline];
    EXPECT_TRUE(p.DarkAt(QPointF(a->Writing.left() + page.TickLength / 2 + 15, y)));
    EXPECT_TRUE(p.DarkAt(QPointF(a->Writing.right() - page.TickLength / 2, y)));
    EXPECT_FALSE(p.DarkAt(QPointF(a->Writing.center().x(), y)));
}

// What is printed is what the generation worker must find again: its frame
// detection finds the painted grid, and the page filled in by hand from the
// painter's cells gives a font with every character of the template.
TEST(TemplatePainter, GenerationFindsThePaintedGridOfEveryBuiltInTemplate) {
    QM_REQUIRE_FILE(QString::fromLatin1(kHandDancingScript));
    // This hand has every character of the basic set, daggers and ± included.
    TPageOptions hand;
    hand.FontFile = QString::fromLatin1(kHandDancingScript);
    TFontTemplates library;
    library.AddBuiltIns();
    ASSERT_EQ(library.Count(), 3);
    for (qsizetype i = 0; i < library.Count(); ++i) {
        TFontTemplate& t = *library.Items(i);
        SCOPED_TRACE(t.Name().toStdString());
        const TPaintedImage blank = Paint(t, 1, tpkTemplatePage, t.NumPages());
        const TTemplatePage inked = InkPaintedPage(blank.Image, t, blank.Page, hand);
        ASSERT_FALSE(inked.Image.isNull());
        TFontContainer font;
        const TGenerationResult run =
            RunGeneration(font, t, &inked.Image, {}, ReproducibleGeneration());
        const TTemplateFrameInfo& frame = run.LastFrame;
        ASSERT_TRUE(frame.Found);
        const QRectF grid = inked.Grid;
        const auto near = [](const TFrameCorner& aCorner, QPointF aAt) {
            return std::abs(aCorner.X - aAt.x()) <= 0.5 && std::abs(aCorner.Y - aAt.y()) <= 0.5;
        };
        EXPECT_TRUE(near(frame.TopLeft, grid.topLeft()))
            << frame.TopLeft.X << "," << frame.TopLeft.Y << " vs " << grid.left() << ","
            << grid.top();
        EXPECT_TRUE(near(frame.TopRight, grid.topRight()))
            << frame.TopRight.X << "," << frame.TopRight.Y;
        EXPECT_TRUE(near(frame.BottomLeft, grid.bottomLeft()))
            << frame.BottomLeft.X << "," << frame.BottomLeft.Y;
        EXPECT_TRUE(near(frame.BottomRight, grid.bottomRight()))
            << frame.BottomRight.X << "," << frame.BottomRight.Y;
        if (i != 0) continue;
        EXPECT_EQ(inked.Cells.size(), blank.Page.Cells.size());
        ASSERT_TRUE(run.Errors.empty()) << run.Errors[0].Message.toStdString();
        std::set<int32_t> mapped;
        for (TGlyphContainer* glyph : font)
            for (qsizetype k = 0; k < glyph->CodePoints().Count(); ++k)
                mapped.insert(glyph->CodePoints().Items(k));
        for (qsizetype k = 0; k < t.Characters().Count(); ++k)
            EXPECT_EQ(mapped.count(t.Characters().Items(k)), 1u)
                << "U+" << std::hex << t.Characters().Items(k);
    }
}

// The header names the page, or the underlay; the underlay shows no captions
// and joins the baseline ticks only, with a wide black line.
TEST(TemplatePainter, GuidelineUnderlayJoinsTheBaselineOnly) {
    std::unique_ptr<TFontTemplate> t(TFontTemplates::CreateBasicAndExtendedCharacters());
    const TPaintedImage page = Paint(*t, 2, tpkTemplatePage, 3);
    EXPECT_TRUE(page.Page.HeaderTexts.contains(QStringLiteral("Page 2 of 3")));
    const TPaintedImage underlay = Paint(*t, 0, tpkGuidelineUnderlay, 3);
    EXPECT_TRUE(underlay.Page.HeaderTexts.contains(QStringLiteral("Guidelines")));
    ASSERT_FALSE(underlay.Page.Cells.empty());
    const TPaintedCell& cell = underlay.Page.Cells[0];
    EXPECT_EQ(underlay.DarkIn(cell.Band.adjusted(60, 60, -60, -60)), 0);
    const double middle = cell.Writing.center().x();
    EXPECT_TRUE(underlay.DarkAt(QPointF(middle, cell.GuideY[glBaseline])));
    EXPECT_TRUE(underlay.DarkAt(QPointF(middle, cell.GuideY[glBaseline] + 15)));
    for (int g : {glAscender, glxHeight, glDescender})
        EXPECT_FALSE(underlay.DarkAt(QPointF(middle, cell.GuideY[g]))) << g;
    // A template page joins no tick unless the settings include the line, in
    // their colour.
    EXPECT_FALSE(page.DarkAt(QPointF(middle, page.Page.Cells[0].GuideY[glBaseline])));
    TTemplatePageSetup setup;
    setup.GuideLineInclude[glxHeight] = true;
    setup.GuideLineColor[glxHeight] = QColor(0, 0, 255);
    const TPaintedImage coloured = Paint(*t, 1, tpkTemplatePage, 3, setup);
    const TPaintedCell& first = coloured.Page.Cells[0];
    // The thin line is anti-aliased: its strongest pixel carries the colour.
    const QPoint at =
        coloured.Pixel(QPointF(first.Writing.center().x(), first.GuideY[glxHeight])).toPoint();
    int red = 255;
    for (int dy = -2; dy <= 2; ++dy) {
        const QColor seen = coloured.Image.pixelColor(at + QPoint(0, dy));
        EXPECT_GE(seen.blue(), 250);
        red = std::min(red, seen.red());
    }
    EXPECT_LT(red, 128);
}

// Every setting of the options dialog that the printed page reads, changed
// from its default, moves or adds what it should by the amount it should.
TEST(TemplatePainter, OptionsSettingsChangeThePrintedPage) {
    std::unique_ptr<TFontTemplate> t(TFontTemplates::CreateBasicCharacterSet());
    const TAppSettings defaults;
    // Lines of a tenth of a millimetre need 300 dpi to keep their colour.
    const auto paint = [&](const TAppSettings& aSettings, int aDpi = 100) {
        return Paint(*t, 1, tpkTemplatePage, 1, TTemplatePageSetup::FromSettings(aSettings), aDpi);
    };
    const TPaintedImage base = paint(defaults);

    // Margins in inches; the page inside them moves by 2540 per inch.
    struct TMarginCase {
        double TAppSettings::*Margin;
        double Inches;
        QMarginsF Moved;  // how far each edge moves inwards
    };
    for (const TMarginCase& c :
         {TMarginCase{&TAppSettings::TemplatePrintMarginTop, 1.5, {0, 1270, 0, 0}},
          TMarginCase{&TAppSettings::TemplatePrintMarginBottom, 2.0, {0, 0, 0, 2540}},
          TMarginCase{&TAppSettings::TemplatePrintMarginLeft, 1.0, {635, 0, 0, 0}},
          TMarginCase{&TAppSettings::TemplatePrintMarginRight, 0.25, {0, 0, -1270, 0}}}) {
        TAppSettings s;
        s.*c.Margin = c.Inches;
        const TPaintedPage page = paint(s).Page;
        EXPECT_EQ(page.Page, base.Page.Page.marginsRemoved(c.Moved)) << c.Inches;
        // The grid follows: its cells shrink or grow with the page.
        EXPECT_LE(page.CellWidth * t->TableColumns, page.Page.width());
        EXPECT_GT(page.CellWidth * t->TableColumns, page.Page.width() - t->TableColumns);
    }

    // Title and subtitle reach the header; the header font is the captions'.
    TAppSettings header;
    header.TemplateTitle = QStringLiteral("My Title");
    header.TemplateSubtitle = QStringLiteral("My Subtitle");
    header.TemplateHeaderFont = QStringLiteral("Liberation Serif");
    const TPaintedPage titled = paint(header).Page;
    EXPECT_TRUE(titled.HeaderTexts.contains(QStringLiteral("My Title")));
    EXPECT_TRUE(titled.HeaderTexts.contains(QStringLiteral("My Subtitle")));
    EXPECT_FALSE(base.Page.HeaderTexts.contains(QStringLiteral("My Title")));
    EXPECT_EQ(titled.CaptionFamily, QStringLiteral("Liberation Serif"));
    EXPECT_NE(base.Page.CaptionFamily, QStringLiteral("Liberation Serif"));

    // Each guide line, once included, is drawn across the writing part of
    // every cell in its colour; not included, only its ticks are.
    const auto tinted = [](const TPaintedImage& aImage, const TPaintedCell& aCell, double aY) {
        int count = 0, all = 0;
        const int y = aImage.Pixel(QPointF(0, aY)).toPoint().y();
        const int from = aImage.Pixel(aCell.Writing.topLeft()).toPoint().x();
        const int to = aImage.Pixel(aCell.Writing.topRight()).toPoint().x();
        for (int x = from; x < to; ++x, ++all) {
            bool hit = false;
            for (int dy = -2; dy <= 2; ++dy)
                hit = hit || aImage.Image.pixelColor(x, y + dy).blue() < 235;
            count += hit;
        }
        return double(count) / all;
    };
    struct TLineCase {
        bool TAppSettings::*Include;
        TColor TAppSettings::*Colour;
        TGuideLine Line;
    };
    const TPaintedImage plain = paint(defaults, 300);
    for (const TLineCase& c :
         {TLineCase{&TAppSettings::TemplateGuideLineAscenderInclude,
                    &TAppSettings::TemplateGuideLineAscenderColor, glAscender},
          TLineCase{&TAppSettings::TemplateGuideLinexHeightInclude,
                    &TAppSettings::TemplateGuideLinexHeightColor, glxHeight},
          TLineCase{&TAppSettings::TemplateGuideLineBaselineInclude,
                    &TAppSettings::TemplateGuideLineBaselineColor, glBaseline},
          TLineCase{&TAppSettings::TemplateGuideLineDescenderInclude,
                    &TAppSettings::TemplateGuideLineDescenderColor, glDescender}}) {
        TAppSettings s;
        s.*c.Include = true;
        const TPaintedImage lined = paint(s, 300);
        const TPaintedCell* cell = CellOf(lined.Page, 'H');
        ASSERT_NE(cell, nullptr);
        EXPECT_GT(tinted(lined, *cell, cell->GuideY[c.Line]), 0.9) << c.Line;
        EXPECT_LT(tinted(plain, *CellOf(plain.Page, 'H'), cell->GuideY[c.Line]), 0.2) << c.Line;
        // The colour is stored blue-green-red from the low byte up.
        s.*c.Colour = 0x00FF0000;
        const TPaintedImage blue = paint(s, 300);
        const QPoint at =
            blue.Pixel(QPointF(cell->Writing.center().x(), cell->GuideY[c.Line])).toPoint();
        int red = 255, bluest = 0;
        for (int dy = -2; dy <= 2; ++dy) {
            red = std::min(red, blue.Image.pixelColor(at + QPoint(0, dy)).red());
            bluest = std::max(bluest, blue.Image.pixelColor(at + QPoint(0, dy)).blue());
        }
        EXPECT_LT(red, 128) << c.Line;
        EXPECT_GE(bluest, 250) << c.Line;
    }
}

// A character the caption face lacks is named by its code point in the value
// style; a face the user chose is not asked.
TEST(TemplatePainter, MissingCaptionCharacterShowsItsCodePoint) {
    auto t = TemplateOf(QStringLiteral("$41, $4E00, $1F600"), 3, 1);
    const uint8_t style = CodepointStyle();
    for (const auto& [valueStyle, cjk, emoji] :
         {std::tuple{uint8_t(1), "$4E00", "$1F600"}, std::tuple{uint8_t(0), "19968", "128512"}}) {
        SetCodepointStyle(valueStyle);
        const TPaintedImage p = Paint(*t, 1, tpkTemplatePage, 1);
        ASSERT_EQ(p.Page.Cells.size(), 3u);
        EXPECT_EQ(CellOf(p.Page, 0x41)->Caption, QStringLiteral("A"));
        EXPECT_FALSE(CellOf(p.Page, 0x41)->CaptionIsNumber);
        EXPECT_EQ(CellOf(p.Page, 0x4E00)->Caption, QString::fromLatin1(cjk));
        EXPECT_TRUE(CellOf(p.Page, 0x4E00)->CaptionIsNumber);
        EXPECT_EQ(CellOf(p.Page, 0x1F600)->Caption, QString::fromLatin1(emoji));
    }
    SetCodepointStyle(style);
    TTemplatePageSetup setup;
    setup.HeaderFont = QStringLiteral("DejaVu Sans");
    const TPaintedImage own = Paint(*t, 1, tpkTemplatePage, 1, setup);
    EXPECT_EQ(CellOf(own.Page, 0x4E00)->Caption, QString(QChar(0x4E00)));
    EXPECT_FALSE(CellOf(own.Page, 0x4E00)->CaptionIsNumber);
}

// A symbol template's cell is captioned by the character its code stands
// for; a code that stands for no character is named by its number.
TEST(TemplatePainter, SymbolCellShowsTheCharacterItStandsFor) {
    auto t = TemplateOf(QStringLiteral("$F041, $F080, $F0A7, $F123"), 4, 1);
    t->IsSymbol = true;
    const TPaintedImage p = Paint(*t, 1, tpkTemplatePage, 1);
    ASSERT_EQ(p.Page.Cells.size(), 4u);
    const std::pair<int32_t, QString> cases[] = {{0xF041, QStringLiteral("A")},
                                                 {0xF080, QString(QChar(0x20AC))},
                                                 {0xF0A7, QString(QChar(0xA7))},
                                                 {0xF123, CodepointToStr(0xF123)}};
    for (const auto& [code, caption] : cases) {
        const TPaintedCell* cell = CellOf(p.Page, code);
        ASSERT_NE(cell, nullptr) << code;
        EXPECT_EQ(cell->Caption, caption) << code;
        EXPECT_EQ(cell->CaptionIsNumber, code == 0xF123) << code;
        // The caption is on the page, and a number too wide for its band is
        // made smaller rather than run over the cell's side borders.
        EXPECT_GT(p.DarkIn(cell->Band.adjusted(50, 50, -50, -50)), 0) << code;
        const QRectF band = cell->Band.adjusted(0, 30, 0, -30);
        EXPECT_EQ(p.DarkIn(QRectF(band.left() + 40, band.top(), 15, band.height())), 0) << code;
        EXPECT_EQ(p.DarkIn(QRectF(band.right() - 55, band.top(), 15, band.height())), 0) << code;
    }
}

// A caption made smaller to fit a narrow band stays large enough to be read
// on paper, and whole: a letter or a code's number in a side band of a
// many-column template, or a number in a top band. A caption at the side
// stays between its band's lines: a letter across the band, a code's number
// (too long to lie across it at a readable size) turned along it. A number
// above the writing that fits its cell at the smallest size stays inside it.
TEST(TemplatePainter, CaptionsInNarrowBandsStayReadable) {
    struct TCase {
        const char* Name;
        QString Characters;
        bool Symbol;
        int Columns;
        int32_t Position;
    };
    const TCase cases[] = {
        {"left band, 25 columns", QStringLiteral("$41, $57, $4D, $E001"), false, 25, 1},
        {"right band, 25 columns", QStringLiteral("$41, $57, $4D, $E001"), false, 25, 3},
        {"left band, 12 columns", QStringLiteral("$41, $E001"), false, 12, 1},
        {"right band, 8 columns", QStringLiteral("$57, $E001, $10FFFD"), false, 8, 3},
        {"top band, 25 columns", QStringLiteral("$F041, $F123"), true, 25, 0},
    };
    // Capitals and digits of 1.2 mm, more than half the size of a 9 point
    // caption's; each character of a caption at least 0.6 of that long.
    constexpr double kReadableInk = 120;
    constexpr double kCharacterShare = 0.6;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto t = TemplateOf(c.Characters, c.Columns, 10);
        t->IsSymbol = c.Symbol;
        t->CellCaptionPosition = c.Position;
        // Without guide lines, the underlay is the page without its captions.
        t->CellRatioHeaderAscender = t->CellRatioAscenderxHeight = 0;
        t->CellRatioxHeightBaseline = t->CellRatioBaselineDescender = 0;
        const TPaintedImage p = Paint(*t, 1, tpkTemplatePage, 1);
        const TPaintedImage underlay = Paint(*t, 1, tpkGuidelineUnderlay, 1);
        // The bounds of the caption's ink in aArea, in page units.
        const auto captionInk = [&](const QRectF& aArea) {
            const QRect r = QRectF(p.Pixel(aArea.topLeft()), p.Pixel(aArea.bottomRight()))
                                .toAlignedRect()
                                .intersected(p.Image.rect());
            QRect ink;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    if (qGray(p.Image.pixel(x, y)) < 128 &&
                        qGray(underlay.Image.pixel(x, y)) >= 128)
                        ink |= QRect(x, y, 1, 1);
            return QRectF(ink.left() / p.Scale, ink.top() / p.Scale, ink.width() / p.Scale,
                          ink.height() / p.Scale);
        };
        const bool side = c.Position == 1 || c.Position == 3;
        int captions = 0;
        for (const TPaintedCell& cell : p.Page.Cells) {
            if (cell.Codepoint < 0) continue;
            ++captions;
            SCOPED_TRACE(cell.Caption.toStdString());
            // The band's rows, a cell's width around the band's middle.
            const QRectF& box = cell.Cell;
            const QRectF area = c.Position == 0 ? cell.Band
                                                : QRectF(cell.Band.center().x() - box.width() / 2,
                                                         box.top(), box.width(), box.height());
            const QRectF ink = captionInk(area);
            ASSERT_FALSE(ink.isEmpty());
            EXPECT_EQ(cell.CaptionTurned, side && cell.CaptionIsNumber);
            // Across the line of text, and along it.
            const double across = cell.CaptionTurned ? ink.width() : ink.height();
            const double along = cell.CaptionTurned ? ink.height() : ink.width();
            EXPECT_GE(across, kReadableInk);
            EXPECT_GE(along, kCharacterShare * cell.Caption.size() * across);
            if (side) {
                // Clear of the lines' pens on either side of the band.
                EXPECT_GE(ink.left(), cell.Band.left() + 10);
                EXPECT_LE(ink.right(), cell.Band.right() - 10);
                // The painter says where it put the ink, to a pixel.
                EXPECT_NEAR(cell.CaptionInk.center().x(), ink.center().x(), 1 / p.Scale);
                EXPECT_NEAR(cell.CaptionInk.center().y(), ink.center().y(), 1 / p.Scale);
            } else {
                EXPECT_GT(ink.left(), box.left() + 30);
                EXPECT_LT(ink.right(), box.right() - 30);
            }
        }
        EXPECT_EQ(captions, t->Characters().Count());
    }
}

namespace {

// The outline of every glyph of a code point, its contours' points in order.
std::map<int32_t, std::vector<double>> OutlinesByCodepoint(const TFontContainer& aFont) {
    std::map<int32_t, std::vector<double>> result;
    for (TGlyphContainer* glyph : aFont) {
        std::vector<double> points;
        TOutlineElements& elements = glyph->MainOutline()->Elements();
        for (qsizetype i = 0; i < elements.Count(); ++i) {
            const TOutlinePath* element = elements.Items(i)->AsPath();
            if (element == nullptr) continue;
            points.push_back(double(element->Contour()->Count()));
            for (const TTrueTypePoint* point : *element->Contour()) {
                points.push_back(point->Coordinate.X);
                points.push_back(point->Coordinate.Y);
                points.push_back(point->OnCurve ? 1 : 0);
            }
        }
        for (qsizetype i = 0; i < glyph->CodePoints().Count(); ++i)
            result[glyph->CodePoints().Items(i)] = points;
    }
    return result;
}

}  // namespace

// A caption beside the writing stays in its band, so nothing of it is traced.
// Letters, codes whose caption is their number (the caption face has no
// Devanagari) and a signature, at the side of wide, narrow and very narrow
// cells: a page written in every other cell gives the glyphs the same page
// gives with the captions' ink taken away, and the cells left empty give
// none. (A number once ran 2.9 mm into the writing on both sides of a
// 25-column band, and the signature was cut from inside its wide band.)
TEST(TemplatePainter, SideCaptionsAreNeverTraced) {
    const QString devanagari =
        QStringLiteral("/usr/share/fonts/truetype/noto/NotoSansDevanagari-Regular.ttf");
    QM_REQUIRE_FILE(devanagari);
    // Small pages keep the six runs cheap; 150 dpi still holds every line.
    constexpr int kDpi = 150;
    for (const int columns : {8, 12, 25})
        for (const int32_t position : {1, 3}) {
            SCOPED_TRACE(std::to_string(columns) + " columns, caption " +
                         (position == 1 ? "left" : "right"));
            // Two rows: a letter, then a Devanagari consonant, in turn; the
            // narrowest template ends in a signature of three cells, whose
            // band spans them.
            const int span = columns == 8 ? 3 : 0;
            QStringList characters;
            for (int i = 0; i < 2 * columns - span; ++i)
                characters << QStringLiteral("$%1").arg((i % 2 == 0 ? 0x41 : 0x915) + i / 2, 0, 16);
            auto t = TemplateOf(characters.join(u','), columns, 2);
            t->CellCaptionPosition = position;
            if (span > 0) {
                t->SignatureCodepoint = 0x5E;
                t->FSignatureColSpan = span;
            }
            const TPaintedImage page = Paint(*t, 1, tpkTemplatePage, 1, {}, kDpi);
            // The underlay is the page without its captions but for the
            // baseline it joins: the lighter of the two is the page less its
            // captions.
            const TPaintedImage underlay = Paint(*t, 1, tpkGuidelineUnderlay, 1, {}, kDpi);
            QImage whitened = page.Image;
            int captionPixels = 0;
            for (int y = 0; y < whitened.height(); ++y) {
                QRgb* line = reinterpret_cast<QRgb*>(whitened.scanLine(y));
                const QRgb* clean = reinterpret_cast<const QRgb*>(underlay.Image.constScanLine(y));
                for (int x = 0; x < whitened.width(); ++x)
                    if (qGray(clean[x]) > qGray(line[x])) {
                        line[x] = clean[x];
                        ++captionPixels;
                    }
            }
            ASSERT_GT(captionPixels, 0);
            TPageOptions hand;
            hand.Dpi = kDpi;
            hand.FontFile = devanagari;
            hand.FallbackFontFile = QString::fromLatin1(kHandComicNeue);
            std::set<int32_t> written;
            for (size_t i = 0; i < page.Page.Cells.size(); ++i) {
                const TPaintedCell& cell = page.Page.Cells[i];
                if ((cell.Column + cell.Row) % 2 == 0)
                    written.insert(cell.Codepoint);
                else
                    hand.EmptyCells.push_back(int(i));
            }
            std::set<int32_t> own;
            for (qsizetype i = 0; i < t->Characters().Count(); ++i)
                own.insert(t->Characters().Items(i));
            if (span > 0) own.insert(int32_t(t->SignatureCodepoint));
            std::map<int32_t, std::vector<double>> outlines[2];
            for (int run = 0; run < 2; ++run) {
                const TTemplatePage inked =
                    InkPaintedPage(run == 0 ? page.Image : whitened, *t, page.Page, hand);
                ASSERT_EQ(inked.Cells.size(), written.size());
                TFontContainer font;
                const TGenerationResult result =
                    RunGeneration(font, *t, &inked.Image, {}, ReproducibleGeneration());
                ASSERT_TRUE(result.Errors.empty()) << result.Errors[0].Message.toStdString();
                for (const auto& [codepoint, points] : OutlinesByCodepoint(font))
                    if (own.count(codepoint) != 0) outlines[run][codepoint] = points;
            }
            std::set<int32_t> traced;
            for (const auto& entry : outlines[0])
                traced.insert(entry.first);
            EXPECT_EQ(traced, written);
            for (const auto& [codepoint, points] : outlines[1])
                EXPECT_EQ(outlines[0][codepoint], points) << "U+" << std::hex << codepoint;
            EXPECT_EQ(outlines[0].size(), outlines[1].size());
        }
}

// Fonts are sized in the page's unit, so the text covers the same share of
// the paper whatever the resolution painted at.
TEST(TemplatePainter, TextKeepsItsSizeOnPaperAtEveryResolution) {
    std::unique_ptr<TFontTemplate> t(TFontTemplates::CreateBasicCharacterSet());
    const auto inkWidth = [&](int aDpi) {
        const TPaintedImage p = Paint(*t, 1, tpkTemplatePage, 1, {}, aDpi);
        const TPaintedCell* w = CellOf(p.Page, 'W');
        const QRect band = QRectF(p.Pixel(w->Band.topLeft()), p.Pixel(w->Band.bottomRight()))
                               .toAlignedRect()
                               .adjusted(4, 4, -4, -4);
        int first = band.right(), last = band.left();
        for (int y = band.top(); y <= band.bottom(); ++y)
            for (int x = band.left(); x <= band.right(); ++x)
                if (qGray(p.Image.pixel(x, y)) < 128)
                    first = std::min(first, x), last = std::max(last, x);
        return (last - first + 1) * 2540.0 / aDpi;
    };
    const double at300 = inkWidth(300), at100 = inkWidth(100);
    EXPECT_GT(at300, 100);
    EXPECT_NEAR(at100, at300, 2 * 25.4);
}

// Inside the signature span the vertical lines stop a row higher, and the
// span is one cell whose caption names it.
TEST(TemplatePainter, SignatureSpanIsOneCell) {
    std::unique_ptr<TFontTemplate> t(TFontTemplates::CreateBasicCharacterSet());
    const TPaintedImage p = Paint(*t, 1, tpkTemplatePage, 1);
    const TPaintedCell* signature = nullptr;
    for (const TPaintedCell& cell : p.Page.Cells)
        if (cell.IsSignature) signature = &cell;
    ASSERT_NE(signature, nullptr);
    EXPECT_EQ(signature->Cell.width(), t->SignatureColSpan() * p.Page.CellWidth);
    EXPECT_EQ(signature->Caption, QStringLiteral("^ (signature)"));
    const double inner = signature->Cell.left() + p.Page.CellWidth;
    EXPECT_FALSE(p.DarkAt(QPointF(inner, signature->Writing.center().y())));
    EXPECT_TRUE(p.DarkAt(QPointF(inner, signature->Cell.top() - p.Page.CellHeight / 2)));
}

// A template without a grid paints nothing; printing keeps inside the
// printable area; a left caption band takes the cell's width.
TEST(TemplatePainter, PageEdgeCases) {
    auto empty = TemplateOf(QStringLiteral("$41"), 0, 3);
    const TPaintedImage none = Paint(*empty, 1, tpkTemplatePage, 1);
    EXPECT_FALSE(none.Page.HasGrid);
    EXPECT_TRUE(none.Page.Cells.empty());
    EXPECT_EQ(none.DarkIn(QRectF(0, 0, 21590, 27940)), 0);

    auto t = TemplateOf(QStringLiteral("$41-$44"), 2, 2);
    TTemplatePageSetup setup;
    setup.Printable = QRectF(3000, 500, 15000, 20000);
    const TPaintedImage clipped = Paint(*t, 1, tpkTemplatePage, 1, setup);
    EXPECT_EQ(clipped.Page.Page, QRectF(3060, 2540, 15000 - 120, 20500 - 60 - 2540));

    t->CellCaptionPosition = 1;
    const TPaintedImage left = Paint(*t, 1, tpkTemplatePage, 1);
    const TPaintedCell& cell = left.Page.Cells[0];
    EXPECT_EQ(cell.Band.width(), double(Round(left.Page.CellWidth * t->CellRatioCaption / 100)));
    EXPECT_EQ(cell.Writing.left(), cell.Band.right());
    t->CellCaptionPosition = 4;
    const TPaintedImage bare = Paint(*t, 1, tpkTemplatePage, 1);
    EXPECT_TRUE(bare.Page.Cells[0].Caption.isEmpty());
    EXPECT_EQ(bare.Page.Cells[0].GuideY[glBaseline], -1);
}

// The instruction page: its area, and the first-time paragraph only the
// first time.
TEST(TemplatePainter, InstructionPage) {
    QImage image(2550, 3300, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(300 / 2540.0, 300 / 2540.0);
    TTemplatePageSetup setup;
    setup.ExamplePicture = QImage(200, 100, QImage::Format_RGB32);
    setup.ExamplePicture.fill(Qt::black);
    const TPaintedInstructionPage first = PaintInstructionPage(painter, true, setup);
    const TPaintedInstructionPage later = PaintInstructionPage(painter, false, setup);
    EXPECT_EQ(first.Area, QRectF(2540, 2540, 21590 - 2540 - 1905, 27940 - 2540 - 1905));
    EXPECT_EQ(first.HeaderHeight, double(Round(first.Area.height() * 0.0625)));
    EXPECT_EQ(first.Paragraphs.size(), later.Paragraphs.size() + 1);
    EXPECT_TRUE(first.Paragraphs[1].startsWith(QStringLiteral("Because this is the first time")));
    EXPECT_EQ(first.Paragraphs.last(),
              QStringLiteral("Finally, press the \"Generate...\"  button, fill in your font "
                             "name, wait, and enjoy your font!"));
    // The example picture below "Make sure ...", at its size (96 dpi).
    EXPECT_EQ(first.ExampleRect.top(), first.ParagraphRects[3].bottom());
    EXPECT_NEAR(first.ExampleRect.width(), 200 * 2540 / 96.0, 1);
    for (size_t i = 1; i < first.ParagraphRects.size(); ++i)
        EXPECT_GE(first.ParagraphRects[i].top(), first.ParagraphRects[i - 1].bottom());
}

// Each setting of the template editor, changed on the basic template, changes
// the printed page by the amount its rule gives: the grid's cell sizes, the
// signature span and page, the header's name and the captions.
TEST(TemplatePainter, EditorSettingsChangeThePrintedPage) {
    struct TPrinted {
        double CellWidth = 0, CellHeight = 0, SignatureWidth = 0;
        size_t Cells = 0;
        int32_t FirstCodepoint = -1;
        QString Header;
    };
    const auto print = [](const TFontTemplate& aTemplate, int aPage) {
        const TPaintedImage p =
            Paint(aTemplate, aPage, tpkTemplatePage, aTemplate.NumPages(), {}, 100);
        TPrinted printed;
        printed.CellWidth = p.Page.CellWidth;
        printed.CellHeight = p.Page.CellHeight;
        printed.Cells = p.Page.Cells.size();
        printed.FirstCodepoint = p.Page.Cells.empty() ? -1 : p.Page.Cells[0].Codepoint;
        printed.Header = p.Page.HeaderTexts.value(0);
        for (const TPaintedCell& cell : p.Page.Cells)
            if (cell.IsSignature) printed.SignatureWidth = cell.Cell.width();
        return printed;
    };
    std::unique_ptr<TFontTemplate> basic(TFontTemplates::CreateBasicCharacterSet());
    const TPrinted base = print(*basic, 1);
    ASSERT_EQ(base.Cells, 107u);  // 110 cells, the signature's four counted once
    ASSERT_EQ(base.SignatureWidth, 4 * base.CellWidth);
    const struct {
        const char* Setting;
        std::function<void(TFontTemplate&)> Change;
        int Page;
        double WidthRatio, HeightRatio;  // of the cells, against the basic page
        size_t Cells;
        double SignatureCells;  // the signature's width in cells, 0: none on the page
    } cases[] = {
        {"5 columns", [](TFontTemplate& t) { t.TableColumns = 5; }, 1, 2.0, 1.0, 52, 4},
        {"6 rows", [](TFontTemplate& t) { t.TableRows = 6; }, 1, 1.0, 11.0 / 6, 57, 4},
        {"signature over 2 columns", [](TFontTemplate& t) { t.FSignatureColSpan = 2; }, 1, 1.0, 1.0,
         109, 2},
        {"no signature", [](TFontTemplate& t) { t.SignatureCodepoint = 0; }, 1, 1.0, 1.0, 110, 0},
        {"signature on the last page, first page",
         [](TFontTemplate& t) {
             t.TableColumns = 5;
             t.SignatureOnFirstPage = false;
         },
         1, 2.0, 1.0, 55, 0},
        {"signature on the last page, last page",
         [](TFontTemplate& t) {
             t.TableColumns = 5;
             t.SignatureOnFirstPage = false;
         },
         2, 2.0, 1.0, 52, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Setting);
        TFontTemplate t;
        t.Assign(*basic);
        c.Change(t);
        const TPrinted printed = print(t, c.Page);
        // Cells are whole hundredths of a millimetre: within a part in 500.
        EXPECT_NEAR(printed.CellWidth / base.CellWidth, c.WidthRatio, c.WidthRatio / 500);
        EXPECT_NEAR(printed.CellHeight / base.CellHeight, c.HeightRatio, c.HeightRatio / 500);
        EXPECT_EQ(printed.Cells, c.Cells);
        EXPECT_EQ(printed.SignatureWidth, c.SignatureCells * printed.CellWidth);
    }
    // The name heads the page; the characters fill the cells in their order.
    TFontTemplate named;
    named.Assign(*basic);
    named.SetName(QStringLiteral("My hand"));
    named.Characters().AssignCharactersEx(QStringLiteral("$61-$7A"));
    const TPrinted printed = print(named, 1);
    EXPECT_EQ(base.Header, QStringLiteral("Basic Character Set (10x11)"));
    EXPECT_EQ(printed.Header, QStringLiteral("My hand (10x11)"));
    EXPECT_EQ(base.FirstCodepoint, 'A');
    EXPECT_EQ(printed.FirstCodepoint, 'a');
}
