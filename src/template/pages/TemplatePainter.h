#pragma once

// The printed form of a template: its pages, the guideline underlay and the
// instruction page, painted on any QPainter whose unit is a hundredth of a
// millimetre. The screen preview, the printer, the 300-dpi images and the
// tests' page synthesiser all paint through here, so what is printed is what
// the generation worker looks for. Every call reports what it drew.

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <vector>

class QPainter;

namespace qm {

class TAppSettings;
class TFontTemplate;

enum TTemplatePageKind : int32_t {
    tpkTemplatePage = 0,
    tpkGuidelineUnderlay = 1,
    tpkInstructionPage = 2,
};

// Letter in hundredths of a millimetre: the paper of the preview and the
// images until a printer's paper is taken.
inline constexpr QSizeF kLetterPaperHiMetric{21590, 27940};

// The guide lines of a cell, top to bottom: ascender (cap height), x-height,
// baseline, descender.
enum TGuideLine : int32_t { glAscender, glxHeight, glBaseline, glDescender };

// What a page is painted on and with, besides the template.
struct TTemplatePageSetup {
    // The paper; its top-left corner is the painter's origin.
    QRectF Paper{QPointF(0, 0), kLetterPaperHiMetric};
    // The printer's printable area when printing directly, else empty.
    QRectF Printable;
    // Inches.
    double MarginTop = 1.0;
    double MarginBottom = 1.0;
    double MarginLeft = 0.75;
    double MarginRight = 0.75;
    QString Title;
    QString Subtitle;
    // The captions' family when not empty.
    QString HeaderFont;
    std::array<bool, 4> GuideLineInclude{};
    std::array<QColor, 4> GuideLineColor{};
    // The template logo of the page header, the built-in logo of the
    // instruction page and its example picture; a null image leaves its place
    // empty.
    QImage Logo;
    QImage BuiltInLogo;
    QImage ExamplePicture;

    // Margins, header texts, caption font and guide lines from the settings.
    static TTemplatePageSetup FromSettings(const TAppSettings& aSettings);
};

// One cell as painted; every length in hundredths of a millimetre.
struct TPaintedCell {
    int32_t Column = 0;
    int32_t Row = 0;
    // The cell's code point; the signature's for the signature cell; -1 for an
    // empty cell.
    int32_t Codepoint = -1;
    bool IsSignature = false;
    QRectF Cell;
    // The caption band (empty without one) and the part of the cell outside it.
    QRectF Band;
    QRectF Writing;
    // What the band shows (also on the underlay, where it is not drawn), and
    // whether it is the code point's number because the caption face lacks
    // the character (or a symbol code stands for none).
    QString Caption;
    bool CaptionIsNumber = false;
    // For a caption at the side of its cell: whether it is turned along its
    // band (read from the bottom up), and where its ink lies.
    bool CaptionTurned = false;
    QRectF CaptionInk;
    // The y of each guide line; -1 where the template has none.
    std::array<double, 4> GuideY{-1, -1, -1, -1};
};

struct TPaintedPage {
    // The paper less the margins (and, printing, within the printable area).
    QRectF Page;
    // Nothing but the paper for a template without columns or rows.
    bool HasGrid = false;
    double HeaderHeight = 0;
    double CellWidth = 0;
    double CellHeight = 0;
    double TickLength = 0;
    // The outer frame (header and grid) and the grid of cells below the header.
    QRectF Frame;
    QRectF Grid;
    // What the frame's printed lines cover: the frame's own pen lies inside
    // it, but the thin lines centred on its top and sides (and on the grid's
    // bottom) reach half their pen beyond.
    QRectF FrameInk;
    // Where the logo went (empty without one).
    QRectF LogoRect;
    // The single-line texts of the header, in drawing order.
    QStringList HeaderTexts;
    // The families and pixel sizes (in hundredths of a millimetre) used.
    QString HeaderFamily;
    int32_t HeaderPixelSize = 0;
    QString CaptionFamily;
    int32_t CaptionPixelSize = 0;
    std::vector<TPaintedCell> Cells;
};

struct TPaintedInstructionPage {
    QRectF Area;
    double HeaderHeight = 0;
    QRectF LogoRect;
    QRectF ExampleRect;
    // Every paragraph's text and the rectangle it took.
    QStringList Paragraphs;
    std::vector<QRectF> ParagraphRects;
};

// Where PaintTemplatePage puts the frame and the grid of aTemplate's pages on
// aSetup's paper (the fields up to FrameInk), without painting anything.
TPaintedPage TemplatePageLayout(const TFontTemplate& aTemplate, const TTemplatePageSetup& aSetup);

// Page aPage (from 1) of aTemplate as kind aKind; aPageCount is the number
// the header's "Page n of m" gives. The painter's unit must be a hundredth of
// a millimetre. Kind 2 paints the instruction page (first-time variant).
TPaintedPage PaintTemplatePage(QPainter& aPainter, const TFontTemplate& aTemplate, int32_t aPage,
                               int32_t aKind, int32_t aPageCount, const TTemplatePageSetup& aSetup);

// The instruction page on the printable area (the paper when there is none);
// aFirstTime adds the paragraph on why it was printed.
TPaintedInstructionPage PaintInstructionPage(QPainter& aPainter, bool aFirstTime,
                                             const TTemplatePageSetup& aSetup);

// The share of its cell's height (caption above or below) or width (at the
// side) that a cell's caption band takes: the template's ratio, and for a
// band at the side at least what a code's number needs to fit inside it
// across a narrow cell. The printed page and the generation worker place
// the band by it.
double CaptionBandShare(const TFontTemplate& aTemplate);
// The same for values not yet stored in a template (the positioning dialog's).
double CaptionBandShare(double aCellRatioCaption, int32_t aPosition, int32_t aColumns);

// Points in the page unit: a point is 2540 / 72 hundredths of a millimetre.
int32_t PointsToHiMetric(double aPoints);

// Registers the page texts with the translation engine.
void RegisterTemplatePainterSnippets();

}  // namespace qm
