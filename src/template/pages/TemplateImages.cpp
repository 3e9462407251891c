/*
 * Paints the pages of an empty template one after another and saves each as its own image file.
 * SaveTemplateImages drives the loop: for each page it settles the name, paints the image and
 * passes it to SaveBitmapToImageFile. Just one page image is held at a time.
 */
#include "template/pages/TemplateImages.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include "rtl/MathUtils.h"
#include "template/pages/ImageFiles.h"
#include "template/pages/TemplatePainter.h"

namespace qm {

QString TemplateImageFileName(const QString& aChosen, int32_t aPage) {
    if (aPage <= 1) return aChosen;
    const QFileInfo info(aChosen);
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    // Cutting from the full path keeps the folder: "a.png" for page 2 gives "a page 2.png", and if
    // that exists, "a page 2 1.png".
    const QString stem =
        aChosen.left(aChosen.size() - suffix.size()) + QStringLiteral(" page %1").arg(aPage);
    QString name = stem + suffix;
    for (int n = 1; QFileInfo::exists(name); ++n)
        name = stem + QStringLiteral(" %1").arg(n) + suffix;
    return name;
}

QImage PaintTemplatePageImage(const TFontTemplate& aTemplate, int32_t aPage, int32_t aPageCount,
                              const TTemplatePageSetup& aSetup, int32_t aDpi) {
    // The painter works in hundredths of a millimetre, 2540 to the inch. A4 (21000 x 29700) at 300
    // dpi becomes 2480 x 3507 pixels.
    const double scale = aDpi / 2540.0;
    QImage image(int(Trunc(aDpi * aSetup.Paper.width() / 2540.0)),
                 int(Trunc(aDpi * aSetup.Paper.height() / 2540.0)), QImage::Format_RGB32);
    image.setDotsPerMeterX(DotsPerMetre(aDpi));
    image.setDotsPerMeterY(DotsPerMetre(aDpi));
    // A new QImage holds undefined pixels until it is filled.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(scale, scale);
    PaintTemplatePage(painter, aTemplate, aPage, tpkTemplatePage, aPageCount, aSetup);
    painter.end();
    return image;
}

QStringList SaveTemplateImages(const TFontTemplate& aTemplate, int32_t aPageCount,
                               const TTemplatePageSetup& aSetup, const QString& aFileName,
                               int32_t aFormat, int32_t aDpi) {
    QStringList written;
    for (int32_t page = 1; page <= aPageCount; ++page) {
        const QString name = TemplateImageFileName(aFileName, page);
        // If this raises, the pages already saved stay on disk.
        SaveBitmapToImageFile(PaintTemplatePageImage(aTemplate, page, aPageCount, aSetup, aDpi),
                              name, aFormat, aDpi);
        written << name;
    }
    return written;
}

}  // namespace qm
