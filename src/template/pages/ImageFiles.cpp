/*
 * Turns an image in memory into a BMP, GIF, JPEG or PNG file. Images with transparency are
 * flattened by OpaqueOverWhite and then take the same path as opaque ones. GIF bytes are built
 * whole in memory, the other formats are streamed by QImageWriter, and both go through one
 * QSaveFile. A single error check stands before the commit, so a failure in either branch ends in
 * EFCreateError.
 */
#include "template/pages/ImageFiles.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>

#include "rtl/Exceptions.h"
#include "rtl/MathUtils.h"
#include "rtl/SaveFileCommit.h"
#include "template/pages/GifWriter.h"

namespace qm {

namespace {

[[noreturn]] void RaiseCreateError(const QString& aFileName, const QString& aReason) {
    throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(aFileName, aReason));
}

}  // namespace

// An inch is 2.54 cm: 96 dpi gives 3779.53, stored as 3780.
int32_t DotsPerMetre(int32_t aDpi) {
    return int32_t(Round(aDpi / 2.54 * 100));
}

QImage OpaqueOverWhite(const QImage& aImage) {
    if (!aImage.hasAlphaChannel()) return aImage.convertToFormat(QImage::Format_RGB888);
    QImage paper(aImage.size(), QImage::Format_RGB32);
    // A new image does not take over the source's density, and a PNG written from the result
    // states whatever is set here.
    paper.setDotsPerMeterX(aImage.dotsPerMeterX());
    paper.setDotsPerMeterY(aImage.dotsPerMeterY());
    paper.fill(Qt::white);
    QPainter painter(&paper);
    // Blending happens here: a black pixel with alpha 128 comes out as grey 127.
    painter.drawImage(0, 0, aImage);
    painter.end();
    return paper.convertToFormat(QImage::Format_RGB888);
}

void SaveBitmapToImageFile(const QImage& aBitmap, const QString& aFileName, int32_t aFormat,
                           int32_t aDpi) {
    if (aBitmap.isNull()) throw EInvalidGraphic(QStringLiteral("There is no image to save"));
    // Encoding comes before the file is opened, so an image GIF cannot hold raises EInvalidGraphic
    // before the target is touched.
    QByteArray gif;
    if (aFormat == iffGIF) {
        TGifWriter writer(aBitmap);
        writer.SetComment(QString::fromLatin1(kGifComment));
        gif = writer.Encode();
    }
    // Setting the density on this copy leaves the caller's image as it was.
    QImage image = aBitmap;
    // Qt's BMP and JPEG writers state the image's density; the fields hold
    // what the resolution asks for exactly when it is set on the image.
    if (aDpi >= 0 && (aFormat == iffBMP || aFormat == iffJPEG)) {
        image.setDotsPerMeterX(DotsPerMetre(aDpi));
        image.setDotsPerMeterY(DotsPerMetre(aDpi));
    }
    QSaveFile file(aFileName);
    if (!file.open(QIODevice::WriteOnly)) RaiseCreateError(aFileName, file.errorString());
    bool written = false;
    QString reason;
    if (aFormat == iffGIF) {
        written = file.write(gif) == gif.size();
        reason = file.errorString();
    } else {
        // A value that is none of the GIF, JPEG and PNG constants ends up as BMP.
        const char* format = aFormat == iffJPEG ? "jpeg" : aFormat == iffPNG ? "png" : "bmp";
        QImageWriter writer(&file, format);
        if (aFormat == iffJPEG) writer.setQuality(kJpegQuality);
        written = writer.write(image);
        reason = writer.errorString();
    }
    // A write the device refused leaves its mark on the file, whatever the
    // encoder said.
    if (!written || file.error() != QFileDevice::NoError) {
        // The device's own message, such as a full disk, says more than the encoder's, so it takes
        // precedence.
        if (file.error() != QFileDevice::NoError) reason = file.errorString();
        file.cancelWriting();
        RaiseCreateError(aFileName, reason);
    }
    if (!CommitSaveFile(file)) RaiseCreateError(aFileName, file.errorString());
}

void SaveBitmap32ToImageFile(const QImage& aBitmap32, const QString& aFileName, int32_t aFormat,
                             int32_t aDpi) {
    SaveBitmapToImageFile(OpaqueOverWhite(aBitmap32), aFileName, aFormat, aDpi);
}

}  // namespace qm
