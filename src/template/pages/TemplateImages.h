#pragma once

// Save As of the empty template: every page painted straight at the image's
// resolution and written as an image file.

#include <QSizeF>
#include <QString>
#include <QStringList>
#include <cstdint>

class QImage;

namespace qm {

class TFontTemplate;
struct TTemplatePageSetup;

// The file of page aPage (from 1) when aChosen is the name the user gave:
// page 1 that name, page n " page n" before the extension, and when that file
// exists a blank and 1, 2, 3 ... after the page number until a name is free.
QString TemplateImageFileName(const QString& aChosen, int32_t aPage);

// Page aPage painted onto a white image of trunc(aDpi x paper / 2540) pixels
// each way (paper in hundredths of a millimetre), its density aDpi.
QImage PaintTemplatePageImage(const TFontTemplate& aTemplate, int32_t aPage, int32_t aPageCount,
                              const TTemplatePageSetup& aSetup, int32_t aDpi);

// Pages 1 to aPageCount of aTemplate as image files of aFormat (see
// ImageFiles.h) named by TemplateImageFileName; only page 1 may replace a
// file. Returns the names written; raises what writing raises.
QStringList SaveTemplateImages(const TFontTemplate& aTemplate, int32_t aPageCount,
                               const TTemplatePageSetup& aSetup, const QString& aFileName,
                               int32_t aFormat, int32_t aDpi);

}  // namespace qm
