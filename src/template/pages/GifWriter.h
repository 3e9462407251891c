#pragma once

// A GIF89a encoder for one still image: Qt reads GIF but does not write it.

#include <QtGui/qrgb.h>
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QVector>

namespace qm {

class TGifWriter {
public:
    // An image of at most 256 colours keeps them exactly; a richer one is
    // reduced to a palette of 256 and every pixel takes the nearest colour of
    // it, without dithering. Transparency is not kept: pass an opaque image.
    explicit TGifWriter(const QImage& aImage);

    // The comment extension written before the image, when not empty (Latin-1).
    void SetComment(const QString& aComment) { fComment = aComment; }
    // The file's bytes. Raises EInvalidGraphic for an empty image or a side
    // longer than GIF's 65535 pixels.
    QByteArray Encode() const;

    const QVector<QRgb>& Palette() const { return fPalette; }
    // The palette index of every pixel, row by row.
    const QByteArray& Indexes() const { return fIndexes; }

private:
    void BuildPalette(const QImage& aImage);

    int fWidth = 0;
    int fHeight = 0;
    QString fComment;
    QVector<QRgb> fPalette;
    QByteArray fIndexes;
};

}  // namespace qm
