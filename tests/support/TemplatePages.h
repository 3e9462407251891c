#pragma once

// Filled-in template pages drawn the way a printed template looks after a
// writer has filled it and a scanner or camera has taken it: the frame, the
// header band, the ruled cells with their captions and guide ticks, each
// cell's character in a handwriting-like font on the template's baseline and
// cap height, and optional scan effects. Tests and benchmarks of generation
// read the same pages. Free of GoogleTest.

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <cstdint>
#include <vector>

namespace qm {
class TFontTemplate;
struct TPaintedPage;
}  // namespace qm

namespace qm::test {

// The handwriting-like fonts scripts/setup installs.
inline constexpr const char* kHandComicNeue =
    "/usr/share/fonts/opentype/comic-neue/ComicNeue-Regular.otf";
inline constexpr const char* kHandBreip = "/usr/share/fonts/truetype/breip/Breip.ttf";
inline constexpr const char* kHandFemkeKlaver =
    "/usr/share/fonts/truetype/femkeklaver/femkeklaver.ttf";
inline constexpr const char* kHandDancingScript =
    "/usr/share/fonts/opentype/dancingscript/DancingScript-Regular.otf";
inline constexpr const char* kHandFonts[] = {kHandComicNeue, kHandBreip, kHandFemkeKlaver,
                                             kHandDancingScript};
// A handwriting with high, narrow quotation marks and a wide question mark.
inline constexpr const char* kHandDkg = "/usr/share/fonts/truetype/fifthhorseman/dkg.ttf";

// What a scan or a photograph does to a page.
struct TScanEffects {
    double RotationDegrees = 0;
    // The left side leans this many degrees more than the right (a photograph
    // taken at an angle): the top edge is narrowed on the left.
    double PerspectiveDegrees = 0;
    // A dark triangle over the top-left corner of the paper, outside the frame.
    bool CroppedCorner = false;
    int BlurRadius = 0;
    // Uniform noise of up to this many levels per channel.
    int Noise = 0;
    // 1 .. 100: the page goes through JPEG at that quality.
    int JpegQuality = 0;
    QColor Paper = Qt::white;
};

struct TPageOptions {
    int Dpi = 300;
    QString FontFile = QString::fromLatin1(kHandComicNeue);
    // The characters FontFile lacks are written with this one when it is set
    // (painted pages only).
    QString FallbackFontFile;
    // Seeded random shifts of each character, as a fraction of the cell height.
    double Jitter = 0.0;
    uint32_t Seed = 1;
    // Cells left without ink, by their running cell index on the page.
    std::vector<int> EmptyCells;
    TScanEffects Scan;
    // Transparent paper instead of white (for TIFF frames with alpha).
    bool TransparentPaper = false;
};

// One cell with ink, in page pixels before any scan effect.
struct TPageCell {
    int Column = 0;
    int Row = 0;
    int32_t Codepoint = -1;  // the signature's code point for the signature cell
    bool IsSignature = false;
    QRectF Cell;
    double Baseline = 0;
    // The character's outline as drawn, in page pixels (y down).
    QPainterPath Ink;
};

struct TTemplatePage {
    QImage Image;  // Format_ARGB32
    QRectF Frame;
    QRectF Grid;
    double CellWidth = 0;
    double CellHeight = 0;
    // Font units per page pixel of the character outlines: the em of the font
    // over its pixel size.
    double FontPixelSize = 0;
    double UnitsPerEm = 0;
    std::vector<TPageCell> Cells;
    // Where the scan's rotation and perspective moved the drawing: the cells
    // above are before it, the image after it.
    QTransform Scan;
};

// Page aPage (from 1) of the template on Letter paper at aOptions.Dpi with the
// shell's print margins (top and bottom 1 inch, left and right 0.75 inch).
// Every cell with a character gets it, the signature cell a scribble. Null
// image when the font cannot be read.
TTemplatePage SynthesiseTemplatePage(const TFontTemplate& aTemplate, int aPage,
                                     const TPageOptions& aOptions);

// A blank page that the template painter drew (printed and rasterised, or
// painted straight onto an image) filled in by hand: every cell the painter
// reports with a character gets it on the cell's baseline, the signature cell
// a scribble. aPainted is in hundredths of a millimetre, aBlank at
// aOptions.Dpi with the paper's corner at its origin. Null image when the
// font cannot be read.
TTemplatePage InkPaintedPage(const QImage& aBlank, const TFontTemplate& aTemplate,
                             const TPaintedPage& aPainted, const TPageOptions& aOptions);

// The scan effects applied to a page image (the page's cell records keep the
// clean geometry).
QImage ApplyScanEffects(const QImage& aPage, const TScanEffects& aScan, uint32_t aSeed);
// The rotation and perspective of aScan on a page of that size, in pixels.
QTransform ScanTransform(const TScanEffects& aScan, int aWidth, int aHeight);

}  // namespace qm::test
