/*
 * Paints filled-in template pages for tests and records where the ink went. SynthesiseTemplatePage
 * draws the whole page itself, while InkPaintedPage writes on a given blank page, using the cell
 * positions in aPainted. Both choose one handwriting size for the page, draw the ink cell by cell
 * with seeded jitter and add a TPageCell for each cell written. Last they store ScanTransform in
 * page.Scan and run ApplyScanEffects over the image. Cells, Frame and Grid stay in the pixels of
 * the undistorted page, so page.Scan is needed to find them in the final image.
 */
#include "support/TemplatePages.h"

#include <QBuffer>
#include <QPainter>
#include <QRawFont>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "fontdata/CharacterSelection.h"
#include "support/GlyphCells.h"
#include "template/model/FontTemplate.h"
#include "template/pages/TemplatePainter.h"

namespace qm::test {

namespace {

const QColor kInk(20, 30, 90);

// Hundredths of a millimetre, as the printed template is laid out, in pixels.
double HiMetric(double aValue, int aDpi) {
    // An inch has 2540 hundredths of a millimetre: a pen of 30 at 300 dpi is 30 * 300 / 2540,
    // about 3.5 pixels.
    return aValue * aDpi / 2540.0;
}

// Gives an empty path when the font has no glyph for the character (index 0), so callers can test
// isEmpty() instead of drawing the missing-glyph shape.
QPainterPath GlyphPath(const QRawFont& aFont, char32_t aCharacter) {
    const QString text = QString::fromUcs4(&aCharacter, 1);
    const QList<quint32> glyphs = aFont.glyphIndexesForString(text);
    if (glyphs.size() != 1 || glyphs[0] == 0) return {};
    return aFont.pathForGlyph(glyphs[0]);
}

// Sets the glyphs side by side on the baseline y = 0, each moved by the sum of the advances before
// it. Unlike GlyphPath it does not filter out index 0, so a character the font lacks still adds
// that glyph's shape and advance.
QPainterPath TextPath(const QRawFont& aFont, const QString& aText) {
    QPainterPath result;
    const QList<quint32> glyphs = aFont.glyphIndexesForString(aText);
    QList<QPointF> advances = aFont.advancesForGlyphIndexes(glyphs);
    double x = 0;
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        result.addPath(aFont.pathForGlyph(glyphs[i]).translated(x, 0));
        x += advances[i].x();
    }
    return result;
}

// Averages each pixel over a square of side 2 * aRadius + 1, split into a pass along the rows and
// one along the columns. The first pass writes into copy and the second writes back into aImage,
// so neither reads pixels it has already changed. A radius of 0 or less leaves the image
// untouched.
void BoxBlur(QImage& aImage, int aRadius) {
    if (aRadius <= 0) return;
    const int w = aImage.width(), h = aImage.height();
    QImage copy = aImage;
    // Each line (a row, then a column) is read into a buffer once and its
    // running mean written back through the bits: pixel() and setPixel() for
    // every pixel made this the hottest loop of the sanitised test programs.
    auto pass = [&](const QImage& aSource, QImage& aTarget, bool aHorizontal) {
        const int n = 2 * aRadius + 1;
        const int length = aHorizontal ? w : h, lines = aHorizontal ? h : w;
        // Strides are counted in pixels, not bytes, because the pointers below are QRgb pointers;
        // the image must therefore have 32 bits per pixel.
        const qsizetype sourceStride = aSource.bytesPerLine() / qsizetype(sizeof(QRgb));
        const qsizetype targetStride = aTarget.bytesPerLine() / qsizetype(sizeof(QRgb));
        const QRgb* source = reinterpret_cast<const QRgb*>(aSource.constBits());
        QRgb* target = reinterpret_cast<QRgb*>(aTarget.bits());
        std::vector<QRgb> values(static_cast<size_t>(length));
        for (int line = 0; line < lines; ++line) {
            for (int i = 0; i < length; ++i)
                values[size_t(i)] =
                    aHorizontal ? source[line * sourceStride + i] : source[i * sourceStride + line];
            // Positions beyond either end repeat the outermost pixel, so the divisor n holds for
            // the whole line and the borders do not darken.
            auto at = [&](int i) { return values[size_t(std::clamp(i, 0, length - 1))]; };
            int r = 0, g = 0, b = 0;
            for (int i = -aRadius; i <= aRadius; ++i) {
                const QRgb p = at(i);
                r += qRed(p), g += qGreen(p), b += qBlue(p);
            }
            for (int i = 0; i < length; ++i) {
                // The mean is cut down to a whole number: with radius 1 the values 255, 255 and 0
                // give 510 / 3 = 170. qRgb sets alpha to 255.
                const QRgb value = qRgb(r / n, g / n, b / n);
                if (aHorizontal)
                    target[line * targetStride + i] = value;
                else
                    target[i * targetStride + line] = value;
                // The window moves on by one: the pixel leaving on the left is taken off the sums
                // and the one entering on the right is added, so the cost per pixel does not
                // depend on the radius.
                const QRgb out = at(i - aRadius), in = at(i + aRadius + 1);
                r += qRed(in) - qRed(out), g += qGreen(in) - qGreen(out),
                    b += qBlue(in) - qBlue(out);
            }
        }
    };
    pass(aImage, copy, true);
    pass(copy, aImage, false);
}

}  // namespace

// Draws frame, header, grid, captions, guide ticks and handwriting in that order, so the ink lies
// over the printed lines. When the handwriting font or the caption font cannot be loaded, the page
// comes back with a null image and no cells.
TTemplatePage SynthesiseTemplatePage(const TFontTemplate& aTemplate, int aPage,
                                     const TPageOptions& aOptions) {
    TTemplatePage page;
    const int dpi = aOptions.Dpi;
    const int width = int(8.5 * dpi), height = int(11.0 * dpi);
    QRawFont probe(aOptions.FontFile, 1000, QFont::PreferNoHinting);
    QRawFont captionProbe(QString::fromLatin1(kDejaVuSans.File), 100, QFont::PreferNoHinting);
    if (!probe.isValid() || !captionProbe.isValid()) return page;

    page.Image = QImage(width, height, QImage::Format_ARGB32);
    page.Image.fill(aOptions.TransparentPaper ? QColor(Qt::transparent) : QColor(Qt::white));
    // Margins of 0.75 inch at the sides and 1 inch at top and bottom leave 7 x 9 inches of the 8.5
    // x 11 inch page: at 300 dpi, 2100 x 2700 pixels starting at (225, 300).
    const QRectF rect(dpi * 0.75, dpi * 1.0, width - dpi * 1.5, height - dpi * 2.0);
    const int columns = aTemplate.TableColumns, rows = aTemplate.TableRows;
    // The printed layout rounds in hundredths of a millimetre, so the last row
    // ends on the frame's bottom edge to well under a pixel.
    const int rectWidth = int(std::lround(7.0 * 2540)), rectHeight = int(std::lround(9.0 * 2540));
    const int headerHeight = int(std::lround(aTemplate.PageHeader() * rectHeight));
    const double header = HiMetric(headerHeight, dpi);
    page.CellHeight = HiMetric((rectHeight - headerHeight) / rows, dpi);
    // Both cell sizes are whole hundredths of a millimetre, cut off by the integer division.
    // Twelve columns get 17780 / 12 = 1481 each, together 17772, so the right edge of frame and
    // grid comes from columns * CellWidth and not from rect.
    page.CellWidth = HiMetric(rectWidth / columns, dpi);
    const double gridTop = rect.top() + header;
    page.Frame = QRectF(rect.left(), rect.top(), columns * page.CellWidth, rect.height());
    page.Grid = QRectF(rect.left(), gridTop, columns * page.CellWidth, rows * page.CellHeight);
    const double tick = std::round(rect.width() * 0.004);

    QPainter painter(&page.Image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Sets up line drawing and clears the brush. Text and ink are filled with Qt::NoPen, so this
    // must be called again before the next lines are drawn.
    auto pen = [&](double aHiMetric) {
        QPen p(Qt::black, HiMetric(aHiMetric, dpi), Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        painter.setPen(p);
        painter.setBrush(Qt::NoBrush);
    };
    // The frame's pen lies inside the frame.
    pen(30);
    // A line is drawn centred on its coordinates, so half the pen's width moves the rectangle in
    // far enough to keep its outer edge on the frame.
    const double inside = HiMetric(30, dpi) / 2.0;
    painter.drawRect(page.Frame.adjusted(inside, inside, -inside, -inside));
    // The header's edges again, their thinner pen centred on them.
    pen(20);
    painter.drawLine(page.Frame.topLeft(), page.Frame.topRight());
    painter.drawLine(page.Frame.topLeft(), QPointF(page.Frame.left(), gridTop));
    painter.drawLine(page.Frame.topRight(), QPointF(page.Frame.right(), gridTop));
    painter.drawLine(QPointF(rect.left(), gridTop), QPointF(page.Frame.right(), gridTop));

    // Header text, away from the lines.
    const double captionScale = header * 0.25 / 100.0;
    QTransform headerPlace;
    // QTransform applies the call made last first: the text is scaled about its own origin and
    // then moved, so the offsets are in page pixels and the baseline lies at 0.6 of the header.
    headerPlace.translate(rect.left() + header * 0.4, rect.top() + header * 0.6);
    headerPlace.scale(captionScale, captionScale);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawPath(headerPlace.map(TextPath(captionProbe, aTemplate.Name())));

    // The grid; vertical lines stop a row higher inside the signature span.
    pen(20);
    const int span = aTemplate.SignatureColSpan();
    for (int x = 0; x <= columns; ++x) {
        // Only the last row is asked about. With a span of 3, the lines at parts 1 and 2 would cut
        // through the signature cell and stop above it, while the line at part 0 runs down to the
        // grid's bottom.
        const int part = aTemplate.PartOfSignature(aPage, x, rows - 1);
        const double bottom =
            part > 0 && part < span ? gridTop + (rows - 1) * page.CellHeight : page.Grid.bottom();
        const double lx = rect.left() + x * page.CellWidth;
        painter.drawLine(QPointF(lx, gridTop), QPointF(lx, bottom));
    }
    for (int y = 0; y <= rows; ++y) {
        const double ly = gridTop + y * page.CellHeight;
        painter.drawLine(QPointF(rect.left(), ly), QPointF(page.Frame.right(), ly));
    }

    // The handwriting's size: the template's cap height, and narrow enough that
    // the widest character stays inside its cell.
    const double capRatio =
        probe.capHeight() > 0 ? probe.capHeight() / 1000.0 : probe.ascent() * 0.7 / 1000.0;
    // A cap line at the very top of the cell (the signature template's) is the
    // ruled line itself: writers keep a little below it.
    const double capTop = std::max(aTemplate.HeightCap(), 0.1);
    // Capitals are to reach from the baseline up to capTop: with the baseline at 0.7, the cap line
    // at 0.3, a cell of 240 pixels and a capRatio of 0.72 the size is 0.4 * 240 / 0.72, about 133.
    double pixelSize = (aTemplate.HeightBaseline() - capTop) * page.CellHeight / capRatio;
    // A cap line that close to the baseline, or below it, would give a tiny or negative size, so
    // the height from 0.1 of the cell down to the baseline is used instead.
    if (aTemplate.HeightBaseline() - capTop <= 0.05)
        pixelSize = (aTemplate.HeightBaseline() - 0.1) * page.CellHeight / capRatio;
    // The band as the printed page has it: a side band may be wider than the
    // template's ratio.
    const double k = CaptionBandShare(aTemplate);
    const bool sideBand = aTemplate.CellCaptionPosition == 1 || aTemplate.CellCaptionPosition == 3;
    const double bandWidth = sideBand ? page.CellWidth * k : 0.0;
    for (qsizetype i = 0; i < aTemplate.Characters().Count(); ++i) {
        const QRectF box =
            GlyphPath(probe, char32_t(aTemplate.Characters().Items(i))).boundingRect();
        // Glyphs without width, such as a space, set no limit and would divide by zero. Otherwise
        // the glyph may fill 0.8 of the writing width: a box 900 wide at size 1000 and 175 free
        // pixels limit the size to 0.8 * 175 / 0.9, about 155.
        if (box.width() > 0)
            pixelSize =
                std::min(pixelSize, 0.8 * (page.CellWidth - bandWidth) / (box.width() / 1000.0));
    }
    // The size is rounded down, so the limits above still hold, and the value recorded in the page
    // is the one the font is loaded with.
    pixelSize = std::floor(pixelSize);
    page.FontPixelSize = pixelSize;
    QRawFont font(aOptions.FontFile, pixelSize, QFont::PreferNoHinting);
    page.UnitsPerEm = font.unitsPerEm();
    // The caption's size is half the caption share of the cell's height, and at least 6 pixels so
    // that it stays drawable in small cells.
    QRawFont captionFont(QString::fromLatin1(kDejaVuSans.File),
                         std::max(6.0, page.CellHeight * aTemplate.CellRatioCaption / 100.0 * 0.5),
                         QFont::PreferNoHinting);

    // Two draws are made for each cell that gets ink, in the order of the loops below, column by
    // column. Changing that order, or leaving a cell out, changes the jitter of the cells after
    // it.
    std::mt19937 random(aOptions.Seed);
    std::uniform_real_distribution<double> jitter(-aOptions.Jitter, aOptions.Jitter);
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r) {
            const int part = aTemplate.PartOfSignature(aPage, c, r);
            // The first cell of the signature (part 0) stands for the whole span, so its further
            // cells are passed over.
            if (part > 0) continue;
            const bool signature = part == 0;
            const double cellWidth = signature ? page.CellWidth * span : page.CellWidth;
            QRectF cell(rect.left() + c * page.CellWidth, gridTop + r * page.CellHeight, cellWidth,
                        page.CellHeight);
            // A negative code point marks a cell without a character. It still gets its band line
            // and ticks, but no caption text, no ink and no record.
            const int32_t codepoint = signature ? int32_t(aTemplate.SignatureCodepoint)
                                                : TemplateCellCodepoint(aTemplate, aPage, c, r);
            // Caption band, its line and its text.
            QRectF band, writing = cell;
            switch (aTemplate.CellCaptionPosition) {
                case 0:
                    band = QRectF(cell.left(), cell.top(), cell.width(),
                                  std::round(cell.height() * k));
                    writing.setTop(band.bottom());
                    break;
                case 1:
                    band = QRectF(cell.left(), cell.top(), std::round(cell.width() * k),
                                  cell.height());
                    writing.setLeft(band.right());
                    break;
                case 2:
                    band = QRectF(cell.left(), cell.bottom() - std::round(cell.height() * k),
                                  cell.width(), std::round(cell.height() * k));
                    writing.setBottom(band.top());
                    break;
                case 3:
                    band = QRectF(cell.right() - std::round(cell.width() * k), cell.top(),
                                  std::round(cell.width() * k), cell.height());
                    writing.setRight(band.left());
                    break;
                default:
                    break;
            }
            if (aTemplate.CellCaptionPosition <= 3) {
                // The cell before may have left Qt::NoPen behind, with which the band's line would
                // not appear.
                pen(20);
                switch (aTemplate.CellCaptionPosition) {
                    case 0:
                        painter.drawLine(band.bottomLeft(), band.bottomRight());
                        break;
                    case 1:
                        painter.drawLine(band.topRight(), band.bottomRight());
                        break;
                    case 2:
                        painter.drawLine(band.topLeft(), band.topRight());
                        break;
                    case 3:
                        painter.drawLine(band.topLeft(), band.bottomLeft());
                        break;
                }
                if (codepoint >= 0) {
                    const QString text = CodepointToDisplayString(aTemplate.IsSymbol, codepoint);
                    QPainterPath caption = TextPath(captionFont, text);
                    // A caption keeps inside a narrow band at the side of its cell,
                    // as the printed one does.
                    const double room = band.width() - 2 * HiMetric(30, dpi);
                    const double wide = caption.boundingRect().width();
                    // Width and height shrink by the same factor: a caption 50 wide with room for
                    // 40 is scaled to 0.8. The bounding box is measured afterwards, since the
                    // scaling changes it.
                    if (sideBand && room > 0 && wide > room)
                        caption = QTransform::fromScale(room / wide, room / wide).map(caption);
                    const QRectF cb = caption.boundingRect();
                    painter.setPen(Qt::NoPen);
                    painter.setBrush(Qt::black);
                    // The caption is centred by its drawn shape, not by its baseline or advance,
                    // so captions with and without descenders both sit in the middle of the band.
                    painter.drawPath(caption.translated(band.center() - cb.center()));
                }
                // Guide ticks from both edges of the writing area.
                pen(20);
                const double heights[] = {aTemplate.HeightCap(), aTemplate.Heightx(),
                                          aTemplate.HeightBaseline(), aTemplate.HeightDescent()};
                const int32_t ratios[] = {
                    aTemplate.CellRatioHeaderAscender, aTemplate.CellRatioAscenderxHeight,
                    aTemplate.CellRatioxHeightBaseline, aTemplate.CellRatioBaselineDescender};
                for (int g = 0; g < 4; ++g) {
                    // A line whose ratio is 0 is not part of the template, and one at height 1.0
                    // would fall on the cell's lower edge, so neither gets ticks.
                    if (ratios[g] == 0 || heights[g] == 1.0) continue;
                    // Heights are fractions of the whole cell, band included, so they are measured
                    // from cell.top() and not from writing. Rounding puts the tick on a whole
                    // pixel position.
                    const double y = std::round(cell.top() + heights[g] * cell.height());
                    painter.drawLine(QPointF(writing.left(), y), QPointF(writing.left() + tick, y));
                    painter.drawLine(QPointF(writing.right() - tick, y),
                                     QPointF(writing.right(), y));
                }
            }
            if (codepoint < 0) continue;
            // EmptyCells counts row by row although the loops run column by column: with 8
            // columns, column 2 of row 3 is 2 + 8 * 3 = 26.
            const int index = c + columns * r;
            if (std::find(aOptions.EmptyCells.begin(), aOptions.EmptyCells.end(), index) !=
                aOptions.EmptyCells.end())
                continue;
            QPainterPath ink = signature ? TextPath(font, QStringLiteral("Qm"))
                                         : GlyphPath(font, char32_t(codepoint));
            // A character the handwriting font lacks leaves its cell blank and unrecorded, and
            // takes no draw from the generator.
            if (ink.isEmpty()) continue;
            const double baseline = cell.top() + aTemplate.HeightBaseline() * cell.height();
            const QRectF inkBox = ink.boundingRect();
            // Jitter is a fraction of the cell's height in both directions: 0.02 in a cell of 240
            // pixels moves the ink by up to 4.8 pixels.
            const double dx = jitter(random) * cell.height(), dy = jitter(random) * cell.height();
            // Sideways the ink's box is centred in the writing area; upwards only the baseline
            // counts, so descenders hang below it as in real writing. The path starts with its
            // baseline at y = 0, which makes the plain shift enough.
            ink.translate(writing.center().x() - inkBox.center().x() + dx, baseline + dy);
            painter.setPen(Qt::NoPen);
            painter.setBrush(kInk);
            painter.drawPath(ink);
            TPageCell record;
            record.Column = c;
            record.Row = r;
            record.Codepoint = codepoint;
            record.IsSignature = signature;
            record.Cell = cell;
            // The record holds the baseline the ink really stands on, jitter included, not the
            // template's ruled one.
            record.Baseline = baseline + dy;
            record.Ink = ink;
            page.Cells.push_back(record);
        }
    // The painter must let go of page.Image before the image is read and replaced below.
    painter.end();
    page.Scan = ScanTransform(aOptions.Scan, page.Image.width(), page.Image.height());
    page.Image = ApplyScanEffects(page.Image, aOptions.Scan, aOptions.Seed);
    return page;
}

// Writes on a copy of aBlank, converted to 32 bits per pixel, so the caller's image stays as it
// was. aPainted is in hundredths of a millimetre and aOptions.Dpi must be the resolution aBlank
// was made at, or the ink misses the cells. An unusable font or a null blank gives a page with a
// null image.
TTemplatePage InkPaintedPage(const QImage& aBlank, const TFontTemplate& aTemplate,
                             const TPaintedPage& aPainted, const TPageOptions& aOptions) {
    TTemplatePage page;
    QRawFont probe(aOptions.FontFile, 1000, QFont::PreferNoHinting);
    if (!probe.isValid() || aBlank.isNull()) return page;
    // At 300 dpi one unit is about 0.118 pixels, so a cell 2000 units wide becomes about 236
    // pixels.
    const double scale = aOptions.Dpi / 2540.0;
    const QTransform toPixels = QTransform::fromScale(scale, scale);
    page.Image = aBlank.convertToFormat(QImage::Format_ARGB32);
    page.Frame = toPixels.mapRect(aPainted.Frame);
    page.Grid = toPixels.mapRect(aPainted.Grid);
    page.CellWidth = aPainted.CellWidth * scale;
    page.CellHeight = aPainted.CellHeight * scale;

    // The same size rule as the synthesised pages: the cap height of the
    // template, narrow enough for the widest character of the writing area.
    const double capRatio =
        probe.capHeight() > 0 ? probe.capHeight() / 1000.0 : probe.ascent() * 0.7 / 1000.0;
    const double capTop = std::max(aTemplate.HeightCap(), 0.1);
    double pixelSize = (aTemplate.HeightBaseline() - capTop) * page.CellHeight / capRatio;
    if (aTemplate.HeightBaseline() - capTop <= 0.05)
        pixelSize = (aTemplate.HeightBaseline() - 0.1) * page.CellHeight / capRatio;
    // The narrowest writing area decides, because all cells share one font size. Signature cells
    // are left out, as their text is not among the characters measured below.
    double writingWidth = page.CellWidth;
    for (const TPaintedCell& cell : aPainted.Cells)
        if (!cell.IsSignature) writingWidth = std::min(writingWidth, cell.Writing.width() * scale);
    // Without a fallback file this stays a default-constructed font, which is not valid, and
    // characters the hand lacks give an empty path.
    QRawFont fallbackProbe;
    if (!aOptions.FallbackFontFile.isEmpty())
        fallbackProbe = QRawFont(aOptions.FallbackFontFile, 1000, QFont::PreferNoHinting);
    // A character of the hand, or of the fallback when the hand lacks it.
    const auto written = [](const QRawFont& aHand, const QRawFont& aFallback, char32_t aCharacter) {
        QPainterPath path = GlyphPath(aHand, aCharacter);
        if (path.isEmpty() && aFallback.isValid()) path = GlyphPath(aFallback, aCharacter);
        return path;
    };
    // The widths are measured with the same choice between hand and fallback as the drawing below,
    // so a wide fallback glyph also limits the size.
    for (qsizetype i = 0; i < aTemplate.Characters().Count(); ++i) {
        const QRectF box =
            written(probe, fallbackProbe, char32_t(aTemplate.Characters().Items(i))).boundingRect();
        if (box.width() > 0)
            pixelSize = std::min(pixelSize, 0.8 * writingWidth / (box.width() / 1000.0));
    }
    pixelSize = std::floor(pixelSize);
    page.FontPixelSize = pixelSize;
    QRawFont font(aOptions.FontFile, pixelSize, QFont::PreferNoHinting);
    page.UnitsPerEm = font.unitsPerEm();
    QRawFont fallback;
    if (fallbackProbe.isValid())
        fallback = QRawFont(aOptions.FallbackFontFile, pixelSize, QFont::PreferNoHinting);

    QPainter painter(&page.Image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kInk);
    std::mt19937 random(aOptions.Seed);
    std::uniform_real_distribution<double> jitter(-aOptions.Jitter, aOptions.Jitter);
    int index = -1;
    for (const TPaintedCell& painted : aPainted.Cells) {
        // Counted before any cell is passed over, so EmptyCells means positions in aPainted.Cells
        // here, including cells without a character.
        ++index;
        if (painted.Codepoint < 0) continue;
        if (std::find(aOptions.EmptyCells.begin(), aOptions.EmptyCells.end(), index) !=
            aOptions.EmptyCells.end())
            continue;
        // The signature's sample text comes from the hand alone; the fallback serves single
        // characters only.
        QPainterPath ink = painted.IsSignature
                               ? TextPath(font, QStringLiteral("Qm"))
                               : written(font, fallback, char32_t(painted.Codepoint));
        if (ink.isEmpty()) continue;
        const QRectF cell = toPixels.mapRect(painted.Cell);
        const QRectF writing = toPixels.mapRect(painted.Writing);
        // A guide position of 0 or more is the painted baseline, in hundredths of a millimetre. A
        // negative one means there is none, and the template's share of the cell's height is used.
        const double baseline = painted.GuideY[glBaseline] >= 0
                                    ? painted.GuideY[glBaseline] * scale
                                    : cell.top() + aTemplate.HeightBaseline() * cell.height();
        const QRectF inkBox = ink.boundingRect();
        // The same placing as in SynthesiseTemplatePage: dx is drawn before dy, both scaled by the
        // cell's height, and only cells that get ink take draws.
        const double dx = jitter(random) * cell.height(), dy = jitter(random) * cell.height();
        ink.translate(writing.center().x() - inkBox.center().x() + dx, baseline + dy);
        painter.drawPath(ink);
        TPageCell record;
        record.Column = painted.Column;
        record.Row = painted.Row;
        record.Codepoint = painted.Codepoint;
        record.IsSignature = painted.IsSignature;
        record.Cell = cell;
        record.Baseline = baseline + dy;
        record.Ink = ink;
        page.Cells.push_back(record);
    }
    // Ends painting on page.Image before the image is handed on and replaced.
    painter.end();
    page.Scan = ScanTransform(aOptions.Scan, page.Image.width(), page.Image.height());
    page.Image = ApplyScanEffects(page.Image, aOptions.Scan, aOptions.Seed);
    return page;
}

// Maps a point of the undistorted page to its place in the scanned image. ApplyScanEffects draws
// with the same transform, so the recorded cells and the picture stay in step; with both angles 0
// it is the identity.
QTransform ScanTransform(const TScanEffects& aScan, int aWidth, int aHeight) {
    const double w = aWidth, h = aHeight;
    QTransform transform;
    if (aScan.PerspectiveDegrees != 0) {
        // Only the top left corner moves, to the right, while the other three stay. One degree on
        // a page 3300 pixels high gives 3300 * tan(1 degree), about 58 pixels.
        const double shift = h * std::tan(aScan.PerspectiveDegrees * M_PI / 180.0);
        QPolygonF from({QPointF(0, 0), QPointF(w, 0), QPointF(w, h), QPointF(0, h)});
        QPolygonF to({QPointF(shift, 0), QPointF(w, 0), QPointF(w, h), QPointF(0, h)});
        QTransform::quadToQuad(from, to, transform);
    }
    QTransform rotation;
    // The calls take effect from last to first: the page's centre is moved to the origin, turned
    // there and moved back, so the page turns about its centre.
    rotation.translate(w / 2.0, h / 2.0)
        .rotate(aScan.RotationDegrees)
        .translate(-w / 2.0, -h / 2.0);
    // In Qt the left factor acts first, so the perspective comes before the rotation. Swapping
    // them would give another mapping.
    return transform * rotation;
}

// Applies the effects in a fixed order: paper colour, distortion, cropped corner, blur, noise,
// JPEG. Each works on the result of those before, so the corner's edge is blurred too, while the
// noise is not. The image keeps its size, and an effect at its neutral setting is passed over.
QImage ApplyScanEffects(const QImage& aPage, const TScanEffects& aScan, uint32_t aSeed) {
    QImage image = aPage.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width(), h = image.height();
    // Each channel is multiplied by the paper's: white turns into the paper colour, black stays
    // black, and an ink blue of 90 on a paper blue of 230 becomes 90 * 230 / 255 = 81. Alpha is
    // kept.
    if (aScan.Paper != QColor(Qt::white))
        for (int y = 0; y < h; ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < w; ++x)
                line[x] = qRgba(qRed(line[x]) * aScan.Paper.red() / 255,
                                qGreen(line[x]) * aScan.Paper.green() / 255,
                                qBlue(line[x]) * aScan.Paper.blue() / 255, qAlpha(line[x]));
        }
    if (aScan.RotationDegrees != 0 || aScan.PerspectiveDegrees != 0) {
        QImage target(w, h, QImage::Format_ARGB32);
        // Areas the distorted page no longer covers stay white, whatever the paper colour, since
        // the tint was applied before.
        target.fill(Qt::white);
        QPainter painter(&target);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setTransform(ScanTransform(aScan, w, h));
        painter.drawImage(0, 0, image);
        painter.end();
        image = target;
    }
    if (aScan.CroppedCorner) {
        QPainter painter(&image);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(40, 40, 40));
        // The dark triangle lies in the corner of the image, not of the turned page. Its sides are
        // 6 % of the shorter edge: 153 pixels at a width of 2550.
        const double side = std::min(w, h) * 0.06;
        painter.drawPolygon(QPolygonF({QPointF(0, 0), QPointF(side, 0), QPointF(0, side)}));
    }
    BoxBlur(image, aScan.BlurRadius);
    if (aScan.Noise > 0) {
        // A generator of its own, so noise does not depend on how many jitter draws were made. The
        // unsigned product wraps round for large seeds, which is harmless and repeatable.
        std::mt19937 random(aSeed * 7919u + 1);
        // Both ends are included: a Noise of 3 gives values from -3 to 3.
        std::uniform_int_distribution<int> noise(-aScan.Noise, aScan.Noise);
        for (int y = 0; y < h; ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < w; ++x) {
                // One draw after another, blue first: as arguments of one call
                // their order was the compiler's, and the page with it.
                const int blue = noise(random);
                const int green = noise(random);
                const int red = noise(random);
                // Clamping keeps bright paper and dark ink from wrapping round to the other end of
                // the range.
                line[x] = qRgba(std::clamp(qRed(line[x]) + red, 0, 255),
                                std::clamp(qGreen(line[x]) + green, 0, 255),
                                std::clamp(qBlue(line[x]) + blue, 0, 255), qAlpha(line[x]));
            }
        }
    }
    // Saving to memory and loading again leaves real compression artefacts in the pixels. JPEG
    // stores no alpha, so the image comes back opaque. A quality of 0 or less leaves this step
    // out.
    if (aScan.JpegQuality > 0) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", aScan.JpegQuality);
        image = QImage::fromData(bytes, "JPEG").convertToFormat(QImage::Format_ARGB32);
    }
    return image;
}

}  // namespace qm::test
