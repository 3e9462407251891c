#include "template/pages/TemplatePainter.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <algorithm>

#include "core/ValueFormat.h"
#include "core/language/LanguageManager.h"
#include "core/language/Snippets.h"
#include "core/settings/AppSettings.h"
#include "fontdata/CharacterSelection.h"
#include "fontdata/registries/FontDataRegistries.h"
#include "rtl/Format.h"
#include "rtl/MathUtils.h"
#include "template/model/FontTemplate.h"

namespace qm {

namespace {

const TSnippetRec SPage{QStringLiteral("TemplatePage.Page"), QStringLiteral("Page")};
const TSnippetRec SOf{QStringLiteral("TemplatePage.Of"), QStringLiteral("of")};
const TSnippetRec SGuidelines{QStringLiteral("TemplatePage.Guidelines"),
                              QStringLiteral("Guidelines")};
const TSnippetRec SInstructions{QStringLiteral("TemplatePage.Instructions"),
                                QStringLiteral("Instructions")};
const TSnippetRec SSubtitle{QStringLiteral("TemplatePage.Subtitle"),
                            QStringLiteral("Add a personal touch to your computer")};
const TSnippetRec SWelcome{QStringLiteral("TemplatePage.Welcome"),
                           QStringLiteral("Welcome to the world of Quillmark!\r\n")};
const TSnippetRec SFirstTime{
    QStringLiteral("TemplatePage.FirstTime"),
    QStringLiteral("Because this is the first time you are printing an empty template, this "
                   "instruction page is printed as well. If you need a new instruction page "
                   "later, you can print it through the \"File\" menu.\r\n\r\n")};
const TSnippetRec SStep1{QStringLiteral("TemplatePage.Step1"),
                         QStringLiteral("Step 1 - Filling in the template\r\n")};
const TSnippetRec SStep1Text{
    QStringLiteral("TemplatePage.Step1Text"),
    QStringLiteral("Make sure you fill in the template the proper way:\r\n")};
const TSnippetRec SUnderlay{
    QStringLiteral("TemplatePage.Underlay"),
    QStringLiteral("You can use a guidelines underlay to help you write the characters at the "
                   "right position. To print a guideline underlay for the selected template, "
                   "choose \"File->Print guideline underlay\"\r\n\r\n")};
const TSnippetRec SStep2{QStringLiteral("TemplatePage.Step2"),
                         QStringLiteral("Step 2 - Scan the template\r\n")};
const TSnippetRec SStep2Text{
    QStringLiteral("TemplatePage.Step2Text"),
    QStringLiteral("After you have filled in the template, place the first page as straight as "
                   "possible onto the scanner bed and click the \"Scan\" Button. If your scanner "
                   "has an auto-feeder we recommend not to use it.\r\n\r\n")};
const TSnippetRec SStep3{QStringLiteral("TemplatePage.Step3"),
                         QStringLiteral("Step 3 - Generating the font\r\n")};
const TSnippetRec SStep3Text{QStringLiteral("TemplatePage.Step3Text"),
                             QStringLiteral("Finally, press the \"Generate...\"  button, fill in "
                                            "your font name, wait, and enjoy your font!")};

// The inner margin of the page header.
constexpr double kHeaderMargin = 254;
// The pens of the frame (inside its bounds) and of the ruled lines (centred).
constexpr double kFramePen = 30;
constexpr double kLinePen = 20;
// How far the printed page keeps from the edge of the printable area.
constexpr double kPrintableInset = 60;
// The text whose height decides how large the captions may grow.
const QString kCaptionProbe = QStringLiteral("GFS!yYW4gv_@");
// Room kept free beside a caption inside its band's border lines: a tenth of
// the band, and no more than this (page units), so that a narrow band keeps
// most of its width for the text.
constexpr double kCaptionSideMargin = 60;
// The smallest size (points) a caption is made to fit its band: smaller, a
// letter is no longer read on paper.
constexpr double kSmallestCaptionPoints = 6;
// A band at the side of its cell is never narrower than this (page units) on
// the narrowest grid it is printed on, A4 less the default side margins: a
// code's number at the smallest size, turned along the band, fits between its
// lines there ("$" of the page faces reaches 0.91 of the em).
constexpr double kSmallestSideBand = 280;
constexpr double kNarrowestGridWidth = 21000 - 2 * 1905;
// The room a caption keeps from the lines around its band, beyond their pens.
constexpr double kCaptionClearance = 30;

// The face family and sizes (points) of the page texts. A family counts as
// installed when fontconfig gives it or its metric-compatible stand-in for its
// name, not when it falls back to some other face.
struct TPageFonts {
    QString Family;
    int32_t HeaderPoints = 8;
    int32_t CaptionPoints = 9;
};

TPageFonts ChoosePageFonts() {
    struct TCandidate {
        QString Name;
        QString StandIn;
        int32_t Header, Caption;
    };
    const TCandidate chain[] = {
        {QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"), 8, 9},
        {QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), 8, 9},
    };
    for (const TCandidate& c : chain) {
        const QString family = QFontInfo(QFont(c.Name)).family();
        if (family.compare(c.Name, Qt::CaseInsensitive) == 0 ||
            family.compare(c.StandIn, Qt::CaseInsensitive) == 0)
            return {family, c.Header, c.Caption};
    }
    return {QFontInfo(QFont(QStringLiteral("Times New Roman"))).family(), 7, 8};
}

QFont PageFont(const QString& aFamily, double aPoints, bool aBold) {
    QFont font(aFamily);
    font.setPixelSize(PointsToHiMetric(aPoints));
    font.setBold(aBold);
    // Unhinted outlines lay the text out alike at every resolution.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

void SetPen(QPainter& aPainter, double aWidth, const QColor& aColor = Qt::black) {
    aPainter.setPen(QPen(aColor, aWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    aPainter.setBrush(Qt::NoBrush);
}

void Line(QPainter& aPainter, double aX1, double aY1, double aX2, double aY2) {
    aPainter.drawLine(QPointF(aX1, aY1), QPointF(aX2, aY2));
}

// A rectangle drawn with the pen inside its bounds.
void FrameRect(QPainter& aPainter, const QRectF& aRect, double aWidth) {
    SetPen(aPainter, aWidth);
    const double half = aWidth / 2;
    aPainter.drawRect(aRect.adjusted(half, half, -half, -half));
}

// An image's size on paper from its density (96 dpi when it states none).
QSizeF HiMetricSize(const QImage& aImage) {
    const double dpmX = aImage.dotsPerMeterX() > 0 ? aImage.dotsPerMeterX() : 3780;
    const double dpmY = aImage.dotsPerMeterY() > 0 ? aImage.dotsPerMeterY() : 3780;
    return {aImage.width() * 100000.0 / dpmX, aImage.height() * 100000.0 / dpmY};
}

// aImage at its size in aBox, shrunk proportionally when larger, at the left;
// vertically centred or at the top. Returns where it went.
QRectF PaintPicture(QPainter& aPainter, const QImage& aImage, const QRectF& aBox,
                    bool aCentreVertically) {
    if (aImage.isNull() || aBox.width() <= 0 || aBox.height() <= 0) return {};
    QSizeF size = HiMetricSize(aImage);
    if (size.width() > aBox.width() || size.height() > aBox.height())
        size.scale(aBox.size(), Qt::KeepAspectRatio);
    const double top =
        aCentreVertically ? aBox.top() + (aBox.height() - size.height()) / 2 : aBox.top();
    const QRectF target(QPointF(aBox.left(), top), size);
    aPainter.save();
    aPainter.setRenderHint(QPainter::SmoothPixmapTransform);
    aPainter.drawImage(target, aImage);
    aPainter.restore();
    return target;
}

// Two single-line rows of the header: left and right text on each.
void PaintHeaderText(QPainter& aPainter, const QFont& aFont, const QRectF& aArea,
                     const QString (&aTexts)[4], QStringList& aDrawn) {
    aPainter.setFont(aFont);
    aPainter.setPen(Qt::black);
    const QFontMetricsF metrics(aFont);
    double top = aArea.top();
    for (int line = 0; line < 2; ++line) {
        const double height = metrics.height();
        const QRectF row(aArea.left(), top, aArea.width(), height);
        for (int side = 0; side < 2; ++side) {
            const QString& text = aTexts[line * 2 + side];
            if (text.isEmpty()) continue;
            const int align = (side == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignTop;
            aPainter.drawText(row, align | Qt::TextSingleLine, text);
            aDrawn << text;
        }
        top += height;
    }
}

// True when the face aFont resolves to has a glyph for every character of aText.
bool FaceHasText(const QFont& aFont, const QString& aText) {
    const QRawFont raw = QRawFont::fromFont(aFont);
    if (!raw.isValid()) return false;
    const QList<quint32> glyphs = raw.glyphIndexesForString(aText);
    if (glyphs.isEmpty()) return false;
    return std::none_of(glyphs.begin(), glyphs.end(),
                        [](quint32 aGlyph) { return aGlyph == 0 || aGlyph == 0xFFFF; });
}

QString FormatPageNumber(int32_t aPage, int32_t aPageCount) {
    return Format(QStringLiteral("%s %d %s %d"),
                  {GetSnippetText(SPage), aPage, GetSnippetText(SOf), aPageCount});
}

// Where the ruled grid of a page lies, in page units.
struct TGridGeometry {
    double Left = 0;
    double GridTop = 0;
    double CellWidth = 0;
    double CellHeight = 0;
    double Tick = 0;
};

// A cell of the grid with its character and caption; a signature cell spans
// the signature's columns.
TPaintedCell CellWithCaption(const TFontTemplate& aTemplate, int32_t aPage, int32_t aColumn,
                             int32_t aRow, const TGridGeometry& aGrid, const QFont& aCaptionFont,
                             bool aCustomCaptionFont) {
    const int32_t position = aTemplate.CellCaptionPosition;
    const int32_t span = aTemplate.SignatureColSpan();
    const int32_t part = aTemplate.PartOfSignature(aPage, aColumn, aRow);
    TPaintedCell cell;
    cell.Column = aColumn;
    cell.Row = aRow;
    cell.IsSignature = part == 0;
    cell.Cell =
        QRectF(aGrid.Left + aColumn * aGrid.CellWidth, aGrid.GridTop + aRow * aGrid.CellHeight,
               cell.IsSignature ? span * aGrid.CellWidth : aGrid.CellWidth, aGrid.CellHeight);
    if (cell.IsSignature) {
        cell.Codepoint = int32_t(aTemplate.SignatureCodepoint);
        cell.Caption = CodepointToDisplayString(aTemplate.IsSymbol, aTemplate.SignatureCodepoint);
        if (position != 1 && position != 3)
            cell.Caption += span == 1   ? QStringLiteral(" (s)")
                            : span == 2 ? QStringLiteral(" (sig)")
                                        : QStringLiteral(" (signature)");
    } else {
        cell.Codepoint = TemplateCellCodepoint(aTemplate, aPage, aColumn, aRow);
        // A symbol code is captioned by the character it stands for, and by
        // its own number when it stands for none.
        const int32_t shown = aTemplate.IsSymbol && cell.Codepoint >= 0
                                  ? SymbolCodeToUnicode(cell.Codepoint)
                                  : cell.Codepoint;
        if (cell.Codepoint < 0) {
            cell.Caption = CodepointToDisplayString(aTemplate.IsSymbol, cell.Codepoint);
        } else if (shown < 0) {
            cell.Caption = CodepointToStr(cell.Codepoint);
            cell.CaptionIsNumber = true;
        } else {
            cell.Caption = CodepointToDisplayString(false, shown);
            if (!aCustomCaptionFont && !FaceHasText(aCaptionFont, cell.Caption)) {
                cell.Caption = CodepointToStr(shown);
                cell.CaptionIsNumber = true;
            }
        }
    }
    cell.Writing = cell.Cell;
    return cell;
}

// The ink of aText in aFont with its origin at (0, 0).
QRectF TextInk(const QFont& aFont, const QString& aText) {
    QPainterPath path;
    path.addText(QPointF(0, 0), aFont, aText);
    return path.boundingRect();
}

// aFont at aPixelSize (at least 1).
QFont Resized(const QFont& aFont, int aPixelSize) {
    QFont font = aFont;
    font.setPixelSize(std::max(1, aPixelSize));
    return font;
}

// The largest pixel size, at most aFont's, at which aText's ink fits aRoom
// (turned by a quarter when aTurned); 0 when none does.
int FittingPixelSize(const QFont& aFont, const QString& aText, QSizeF aRoom, bool aTurned) {
    if (aTurned) aRoom.transpose();
    if (aRoom.width() <= 0 || aRoom.height() <= 0) return 0;
    const QRectF ink = TextInk(aFont, aText);
    if (ink.isEmpty()) return aFont.pixelSize();
    // The ink grows with the size, to a rounding of the outlines: the estimate
    // is checked and lowered until it fits.
    int size = std::min(aFont.pixelSize(),
                        int(aFont.pixelSize() *
                            std::min(aRoom.width() / ink.width(), aRoom.height() / ink.height())));
    for (; size > 0; --size) {
        const QRectF at = TextInk(Resized(aFont, size), aText);
        if (at.width() <= aRoom.width() && at.height() <= aRoom.height()) break;
    }
    return size;
}

// Draws aText in aFont with its ink centred on aCentre, turned a quarter
// counter-clockwise (read from the bottom up) when aTurned; returns the ink.
QRectF PaintCentredInk(QPainter& aPainter, const QFont& aFont, const QString& aText,
                       QPointF aCentre, bool aTurned) {
    const QRectF ink = TextInk(aFont, aText);
    aPainter.save();
    aPainter.setFont(aFont);
    aPainter.setPen(Qt::black);
    aPainter.translate(aCentre);
    if (aTurned) aPainter.rotate(-90);
    aPainter.drawText(-ink.center(), aText);
    aPainter.restore();
    const QSizeF size = aTurned ? ink.size().transposed() : ink.size();
    return QRectF(aCentre - QPointF(size.width() / 2, size.height() / 2), size);
}

// A caption in a band at the side of its cell, its font at the size the
// narrow-band rule gave: across the band when its ink stays between the
// band's lines; else across at a smaller size, not below aSmallest; else
// turned along the band, at most at aLargest's size; and when nothing fits
// at aSmallest, whichever way fits larger. Its ink never leaves the band.
QRectF PaintSideCaption(QPainter& aPainter, TPaintedCell& aCell, const QFont& aFont,
                        const QFont& aLargest, int aSmallest) {
    const QString& text = aCell.Caption;
    const QRectF& band = aCell.Band;
    const double keep = kLinePen / 2 + kCaptionClearance;
    const QRectF room = band.adjusted(keep, keep, -keep, -keep);
    const QFontMetricsF metrics(aFont);
    const QRectF ink = TextInk(aFont, text);
    // Where a single centred line puts the ink across the band.
    const double left = band.center().x() - metrics.horizontalAdvance(text) / 2;
    if (left + ink.left() >= room.left() && left + ink.right() <= room.right() &&
        ink.height() <= room.height()) {
        aPainter.setFont(aFont);
        aPainter.drawText(band, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, text);
        const double baseline = band.center().y() + (metrics.ascent() - metrics.descent()) / 2;
        return ink.translated(left, baseline);
    }
    const int across = FittingPixelSize(aFont, text, room.size(), false);
    const int along = FittingPixelSize(aLargest, text, room.size(), true);
    aCell.CaptionTurned = across < aSmallest && along > across;
    const int size = aCell.CaptionTurned ? along : across;
    if (size <= 0) return {};
    return PaintCentredInk(aPainter, Resized(aFont, size), text, band.center(),
                           aCell.CaptionTurned);
}

// The caption band of a cell (its line and its text) on the side the template
// names; the writing area is what the band leaves.
void PaintCaptionBand(QPainter& aPainter, TPaintedCell& aCell, int32_t aPosition, double aRatio,
                      int32_t aKind) {
    const QRectF& box = aCell.Cell;
    QRectF textArea;
    SetPen(aPainter, 20);
    if (aPosition == 0 || aPosition == 2) {
        const double band = double(Round(box.height() * aRatio));
        if (aPosition == 0) {
            aCell.Band = QRectF(box.left(), box.top(), box.width(), band);
            aCell.Writing.setTop(aCell.Band.bottom());
            Line(aPainter, box.left(), aCell.Band.bottom(), box.right(), aCell.Band.bottom());
        } else {
            aCell.Band = QRectF(box.left(), box.bottom() - band, box.width(), band);
            aCell.Writing.setBottom(aCell.Band.top());
            Line(aPainter, box.left(), aCell.Band.top(), box.right(), aCell.Band.top());
        }
        textArea = aCell.Band.adjusted(0, 10, 0, 0);
    } else {
        const double band = double(Round(box.width() * aRatio));
        if (aPosition == 1) {
            aCell.Band = QRectF(box.left(), box.top(), band, box.height());
            aCell.Writing.setLeft(aCell.Band.right());
            Line(aPainter, aCell.Band.right(), box.top(), aCell.Band.right(), box.bottom());
        } else {
            aCell.Band = QRectF(box.right() - band, box.top(), band, box.height());
            aCell.Writing.setRight(aCell.Band.left());
            Line(aPainter, aCell.Band.left(), box.top(), aCell.Band.left(), box.bottom());
        }
        textArea = aCell.Band;
    }
    if (aKind == tpkGuidelineUnderlay || aCell.Caption.isEmpty()) return;
    aPainter.setPen(Qt::black);
    // The captions' size follows the band's height; a caption wider than its
    // band (a code's number in a narrow cell) is made smaller rather than run
    // over the cell's border, but never so small that it cannot be read.
    const QFont captionFont = aPainter.font();
    const int smallest =
        std::min(captionFont.pixelSize(), PointsToHiMetric(kSmallestCaptionPoints));
    QFont font = captionFont;
    const double margin = std::min(kCaptionSideMargin, textArea.width() / 10);
    const double room = textArea.width() - 2 * margin;
    const double width = QFontMetricsF(captionFont).horizontalAdvance(aCell.Caption);
    if (room > 0 && width > room)
        font.setPixelSize(std::max(smallest, int(captionFont.pixelSize() * room / width)));
    if (aPosition == 1 || aPosition == 3) {
        aCell.CaptionInk = PaintSideCaption(aPainter, aCell, font, captionFont, smallest);
    } else {
        // Above or below the writing, a caption still wider than its band runs
        // past it whole, over the neighbours' bands, not cut at its lines.
        aPainter.setFont(font);
        aPainter.drawText(textArea, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip,
                          aCell.Caption);
    }
    aPainter.setFont(captionFont);
}

// The guideline ticks at the aCell's edges, and the lines between them the
// settings ask for (the baseline alone on a guideline underlay).
void PaintCellGuides(QPainter& aPainter, TPaintedCell& aCell, const TFontTemplate& aTemplate,
                     int32_t aKind, const TTemplatePageSetup& aSetup, const TGridGeometry& aGrid) {
    const double heights[4] = {aTemplate.HeightCap(), aTemplate.Heightx(),
                               aTemplate.HeightBaseline(), aTemplate.HeightDescent()};
    const int32_t bandRatios[4] = {
        aTemplate.CellRatioHeaderAscender, aTemplate.CellRatioAscenderxHeight,
        aTemplate.CellRatioxHeightBaseline, aTemplate.CellRatioBaselineDescender};
    const QRectF& box = aCell.Cell;
    const QRectF& writing = aCell.Writing;
    for (int g = 0; g < 4; ++g) {
        if (bandRatios[g] == 0 || heights[g] == 1.0) continue;
        const double y = double(Round(box.top() + heights[g] * aGrid.CellHeight));
        aCell.GuideY[g] = y;
        SetPen(aPainter, 20);
        Line(aPainter, writing.left(), y, writing.left() + aGrid.Tick, y);
        Line(aPainter, writing.right() - aGrid.Tick, y, writing.right(), y);
        if (aKind == tpkGuidelineUnderlay) {
            if (g == glBaseline) {
                SetPen(aPainter, 60);
                Line(aPainter, writing.left() + aGrid.Tick, y, writing.right() - aGrid.Tick, y);
            }
        } else if (aSetup.GuideLineInclude[g]) {
            SetPen(aPainter, 10, aSetup.GuideLineColor[g]);
            Line(aPainter, writing.left() + aGrid.Tick, y, writing.right() - aGrid.Tick, y);
        }
    }
}

}  // namespace

double CaptionBandShare(const TFontTemplate& aTemplate) {
    return CaptionBandShare(aTemplate.CellRatioCaption, aTemplate.CellCaptionPosition,
                            aTemplate.TableColumns);
}

double CaptionBandShare(double aCellRatioCaption, int32_t aPosition, int32_t aColumns) {
    const double share = aCellRatioCaption / 100.0;
    if ((aPosition != 1 && aPosition != 3) || aColumns <= 0) return share;
    return std::max(share, kSmallestSideBand * aColumns / kNarrowestGridWidth);
}

int32_t PointsToHiMetric(double aPoints) {
    return int32_t(Round(aPoints * 2540.0 / 72.0));
}

void RegisterTemplatePainterSnippets() {
    for (const TSnippetRec* s :
         {&SPage, &SOf, &SGuidelines, &SInstructions, &SSubtitle, &SWelcome, &SFirstTime, &SStep1,
          &SStep1Text, &SUnderlay, &SStep2, &SStep2Text, &SStep3, &SStep3Text})
        RegisterSnippet(*s);
}

TTemplatePageSetup TTemplatePageSetup::FromSettings(const TAppSettings& aSettings) {
    TTemplatePageSetup setup;
    setup.MarginTop = aSettings.TemplatePrintMarginTop;
    setup.MarginBottom = aSettings.TemplatePrintMarginBottom;
    setup.MarginLeft = aSettings.TemplatePrintMarginLeft;
    setup.MarginRight = aSettings.TemplatePrintMarginRight;
    setup.Title = aSettings.TemplateTitle;
    setup.Subtitle = aSettings.TemplateSubtitle;
    setup.HeaderFont = aSettings.TemplateHeaderFont;
    setup.GuideLineInclude = {
        aSettings.TemplateGuideLineAscenderInclude, aSettings.TemplateGuideLinexHeightInclude,
        aSettings.TemplateGuideLineBaselineInclude, aSettings.TemplateGuideLineDescenderInclude};
    // Colours are stored blue-green-red from the low byte up.
    const auto colour = [](TColor aValue) {
        return QColor(aValue & 0xFF, (aValue >> 8) & 0xFF, (aValue >> 16) & 0xFF);
    };
    setup.GuideLineColor = {colour(aSettings.TemplateGuideLineAscenderColor),
                            colour(aSettings.TemplateGuideLinexHeightColor),
                            colour(aSettings.TemplateGuideLineBaselineColor),
                            colour(aSettings.TemplateGuideLineDescenderColor)};
    return setup;
}

TPaintedPage TemplatePageLayout(const TFontTemplate& aTemplate, const TTemplatePageSetup& aSetup) {
    TPaintedPage layout;
    QRectF rect = aSetup.Paper.adjusted(
        double(Round(aSetup.MarginLeft * 2540)), double(Round(aSetup.MarginTop * 2540)),
        -double(Round(aSetup.MarginRight * 2540)), -double(Round(aSetup.MarginBottom * 2540)));
    if (!aSetup.Printable.isEmpty())
        rect = rect.intersected(aSetup.Printable.adjusted(kPrintableInset, kPrintableInset,
                                                          -kPrintableInset, -kPrintableInset));
    layout.Page = rect;
    const int32_t columns = aTemplate.TableColumns, rows = aTemplate.TableRows;
    if (columns <= 0 || rows <= 0 || rect.isEmpty()) return layout;
    layout.HasGrid = true;
    const int64_t height = int64_t(rect.height()), width = int64_t(rect.width());
    const double header = double(Round(aTemplate.PageHeader() * double(height)));
    // Whole hundredths: the last row may end a little above the frame's bottom.
    const double cellHeight = double((height - int64_t(header)) / rows);
    const double cellWidth = double(width / columns);
    layout.HeaderHeight = header;
    layout.CellHeight = cellHeight;
    layout.CellWidth = cellWidth;
    layout.TickLength = double(Round(double(width) * 0.004));
    const double left = rect.left(), top = rect.top();
    const double frameRight = left + columns * cellWidth;
    layout.Frame = QRectF(QPointF(left, top), QPointF(frameRight, rect.bottom()));
    layout.Grid = QRectF(left, top + header, columns * cellWidth, rows * cellHeight);
    const double half = kLinePen / 2;
    layout.FrameInk =
        QRectF(QPointF(left - half, top - half),
               QPointF(frameRight + half, std::max(rect.bottom(), layout.Grid.bottom() + half)));
    return layout;
}

TPaintedPage PaintTemplatePage(QPainter& aPainter, const TFontTemplate& aTemplate, int32_t aPage,
                               int32_t aKind, int32_t aPageCount,
                               const TTemplatePageSetup& aSetup) {
    if (aKind == tpkInstructionPage) {
        PaintInstructionPage(aPainter, true, aSetup);
        return {};
    }
    TPaintedPage painted = TemplatePageLayout(aTemplate, aSetup);
    if (!painted.HasGrid) return painted;
    aPainter.save();
    aPainter.setBackgroundMode(Qt::TransparentMode);
    const TPageFonts fonts = ChoosePageFonts();
    const QRectF rect = painted.Page;
    const int32_t columns = aTemplate.TableColumns, rows = aTemplate.TableRows;
    const double header = painted.HeaderHeight;
    const double cellHeight = painted.CellHeight;
    const double cellWidth = painted.CellWidth;
    const double tick = painted.TickLength;
    int32_t headerPoints = fonts.HeaderPoints;
    if (header < 1000) --headerPoints;
    int32_t captionPoints = fonts.CaptionPoints;
    if (cellHeight < 2500) --captionPoints;
    if (cellHeight < 1700) --captionPoints;

    const double left = rect.left(), top = rect.top();
    const double frameRight = painted.Frame.right();
    const double gridTop = painted.Grid.top();

    FrameRect(aPainter, painted.Frame, kFramePen);
    SetPen(aPainter, kLinePen);
    Line(aPainter, left, top, frameRight, top);
    Line(aPainter, left, top, left, gridTop);
    Line(aPainter, frameRight, top, frameRight, gridTop);

    // The header: logo, then title and template on the first line, subtitle
    // and page (or "Guidelines") on the second.
    const QFont headerFont = PageFont(fonts.Family, headerPoints, true);
    painted.HeaderFamily = fonts.Family;
    painted.HeaderPixelSize = headerFont.pixelSize();
    if (header > 2 * kHeaderMargin) {
        const QRectF logoBox(QPointF(left + kHeaderMargin, top + kHeaderMargin),
                             QPointF(rect.right() - kHeaderMargin, top + header - kHeaderMargin));
        painted.LogoRect = PaintPicture(aPainter, aSetup.Logo, logoBox, true);
        const double textLeft =
            (painted.LogoRect.isEmpty() ? left : painted.LogoRect.right()) + kHeaderMargin;
        const QRectF textArea(QPointF(textLeft, top + header / 5),
                              QPointF(rect.right() - kHeaderMargin, top + header));
        const QString texts[4] = {
            aSetup.Title, Format(QStringLiteral("%s (%dx%d)"), {aTemplate.Name(), columns, rows}),
            aSetup.Subtitle,
            aKind == tpkGuidelineUnderlay ? GetSnippetText(SGuidelines)
                                          : FormatPageNumber(aPage, aPageCount)};
        PaintHeaderText(aPainter, headerFont, textArea, texts, painted.HeaderTexts);
    }

    // The ruled grid; inside the signature span the vertical lines stop a row higher.
    SetPen(aPainter, kLinePen);
    const int32_t span = aTemplate.SignatureColSpan();
    for (int32_t x = 0; x <= columns; ++x) {
        const int32_t part = aTemplate.PartOfSignature(aPage, x, rows - 1);
        const double bottom = part > 0 && part < span ? gridTop + (rows - 1) * cellHeight
                                                      : gridTop + rows * cellHeight;
        Line(aPainter, left + x * cellWidth, gridTop, left + x * cellWidth, bottom);
    }
    for (int32_t y = 0; y <= rows; ++y)
        Line(aPainter, left, gridTop + y * cellHeight, frameRight, gridTop + y * cellHeight);

    // The caption face: the page face, or the user's at 7 points; a caption
    // above or below the cell grows while the probe text fits its band.
    const int32_t position = aTemplate.CellCaptionPosition;
    const bool customCaptionFont = !aSetup.HeaderFont.isEmpty();
    const QString captionFamily = customCaptionFont ? aSetup.HeaderFont : fonts.Family;
    if (customCaptionFont) captionPoints = 7;
    if (position == 0 || position == 2) {
        const double limit = 0.9 * (cellHeight * aTemplate.CellRatioCaption / 100.0);
        // Far beyond any band a Letter page can hold; keeps a degenerate face finite.
        constexpr int32_t kLargestCaption = 400;
        while (captionPoints < kLargestCaption &&
               QFontMetricsF(PageFont(captionFamily, captionPoints + 1, true)).height() <= limit)
            ++captionPoints;
    }
    const QFont captionFont = PageFont(captionFamily, captionPoints, true);
    painted.CaptionFamily = QFontInfo(captionFont).family();
    painted.CaptionPixelSize = captionFont.pixelSize();

    const double ratio = CaptionBandShare(aTemplate);
    const TGridGeometry grid{left, gridTop, cellWidth, cellHeight, tick};
    aPainter.setFont(captionFont);
    for (int32_t c = 0; c < columns; ++c)
        for (int32_t r = 0; r < rows; ++r) {
            if (aTemplate.PartOfSignature(aPage, c, r) > 0) continue;
            TPaintedCell cell =
                CellWithCaption(aTemplate, aPage, c, r, grid, captionFont, customCaptionFont);
            if (position >= 4) {
                cell.Caption.clear();
                cell.CaptionIsNumber = false;
                painted.Cells.push_back(cell);
                continue;
            }
            PaintCaptionBand(aPainter, cell, position, ratio, aKind);
            PaintCellGuides(aPainter, cell, aTemplate, aKind, aSetup, grid);
            painted.Cells.push_back(cell);
        }
    aPainter.restore();
    return painted;
}

TPaintedInstructionPage PaintInstructionPage(QPainter& aPainter, bool aFirstTime,
                                             const TTemplatePageSetup& aSetup) {
    TPaintedInstructionPage painted;
    aPainter.save();
    aPainter.setBackgroundMode(Qt::TransparentMode);
    const TPageFonts fonts = ChoosePageFonts();
    const int32_t base = fonts.CaptionPoints;
    const QRectF printable = aSetup.Printable.isEmpty() ? aSetup.Paper : aSetup.Printable;
    const QRectF area = printable.adjusted(2540, 2540, -1905, -1905);
    painted.Area = area;
    const double header = double(Round(area.height() * 0.0625));
    painted.HeaderHeight = header;
    const double left = area.left(), top = area.top(), right = area.right();

    const QRectF logoBox(QPointF(left + kHeaderMargin, top + kHeaderMargin),
                         QPointF(right - kHeaderMargin, top + header - kHeaderMargin));
    painted.LogoRect = PaintPicture(aPainter, aSetup.BuiltInLogo, logoBox, true);
    const double textLeft =
        (painted.LogoRect.isEmpty() ? left : painted.LogoRect.right()) + kHeaderMargin;
    const QString texts[4] = {QStringLiteral("Quillmark - www.orvanta.com"),
                              GetSnippetText(SInstructions), GetSnippetText(SSubtitle), QString()};
    QStringList drawn;
    PaintHeaderText(
        aPainter, PageFont(fonts.Family, base, true),
        QRectF(QPointF(textLeft, top + header / 5), QPointF(right - kHeaderMargin, top + header)),
        texts, drawn);
    SetPen(aPainter, 20);
    Line(aPainter, left, top + header, right, top + header);

    double y = top + header + header / 3;
    const QFont title = PageFont(fonts.Family, base + 1, true);
    const QFont body = PageFont(fonts.Family, base, false);
    // A paragraph ends with its line break; further breaks are blank lines.
    const auto paragraph = [&](const TSnippetRec& aText, const QFont& aFont) {
        QString text = GetSnippetText(aText);
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        int breaks = 0;
        while (text.endsWith(u'\n')) {
            text.chop(1);
            ++breaks;
        }
        aPainter.setFont(aFont);
        aPainter.setPen(Qt::black);
        const QRectF box(left, y, area.width(), area.bottom() - y);
        QRectF used;
        aPainter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text, &used);
        used.setLeft(left);
        used.setTop(y);
        used.setHeight(used.height() + std::max(0, breaks - 1) * QFontMetricsF(aFont).height());
        painted.Paragraphs << text;
        painted.ParagraphRects.push_back(used);
        y = used.bottom();
    };
    paragraph(SWelcome, title);
    if (aFirstTime) paragraph(SFirstTime, body);
    paragraph(SStep1, title);
    paragraph(SStep1Text, body);
    painted.ExampleRect = PaintPicture(aPainter, aSetup.ExamplePicture,
                                       QRectF(QPointF(left, y), area.bottomRight()), false);
    if (!painted.ExampleRect.isEmpty()) y = painted.ExampleRect.bottom();
    paragraph(SUnderlay, body);
    paragraph(SStep2, title);
    paragraph(SStep2Text, body);
    paragraph(SStep3, title);
    paragraph(SStep3Text, body);
    aPainter.restore();
    return painted;
}

}  // namespace qm
