#include "core/system/ImageFrames.h"

#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPalette>
#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace qm {

namespace {

[[noreturn]] void RaiseInvalidImage() {
    throw EInvalidGraphic(QStringLiteral("Invalid image"));
}

// Lays every pixel over white and makes it opaque. Premultiplied input is laid over
// directly, so no precision is lost to an unpremultiply first.
QImage FlattenOverWhite(QImage aFrame) {
    // RGB32 keeps 0xFF in its alpha byte: the same bytes as opaque ARGB32, no copy.
    if (aFrame.format() == QImage::Format_RGB32) {
        aFrame.reinterpretAsFormat(QImage::Format_ARGB32);
        return aFrame;
    }
    if (!aFrame.hasAlphaChannel()) return aFrame.convertToFormat(QImage::Format_ARGB32);
    const bool premultiplied = aFrame.pixelFormat().premultiplied() == QPixelFormat::Premultiplied;
    QImage image = aFrame.convertToFormat(premultiplied ? QImage::Format_ARGB32_Premultiplied
                                                        : QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            const int a = qAlpha(p);
            if (a == 255) continue;
            // c*a/255 + (255 - a), rounded; 255 is odd, so there is never a tie.
            auto over = [a, premultiplied](int c) {
                return premultiplied ? c + 255 - a : (c * a + 255 * (255 - a) + 127) / 255;
            };
            line[x] = qRgba(over(qRed(p)), over(qGreen(p)), over(qBlue(p)), 255);
        }
    }
    // Opaque now, so the premultiplied form and the straight form hold the same bytes.
    if (premultiplied) image.reinterpretAsFormat(QImage::Format_ARGB32);
    return image;
}

// The system colours by their index, from the running application's palette; the
// default Windows scheme where no palette role fits or no application runs.
QRgb SystemColor(int aIndex) {
    static constexpr std::array<QRgb, 31> kDefaults = {
        0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
        0x000000, 0x000000, 0xB4B4B4, 0xF4F7FC, 0xABABAB, 0x0078D7, 0xFFFFFF, 0xF0F0F0,
        0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
        0xFFFFE1, 0x000000, 0x0066CC, 0xB9D1EA, 0xD7E4F2, 0x0078D7, 0xF0F0F0};
    if (aIndex < 0 || aIndex >= int(kDefaults.size())) return 0;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return kDefaults[size_t(aIndex)];
    const QPalette palette = QGuiApplication::palette();
    auto role = [&palette](QPalette::ColorRole aRole,
                           QPalette::ColorGroup aGroup = QPalette::Active) {
        return palette.color(aGroup, aRole).rgb() & 0xFFFFFF;
    };
    switch (aIndex) {
        case 2:
        case 13:
        case 27:
        case 29:
            return role(QPalette::Highlight);
        case 4:
        case 10:
        case 11:
        case 28:
        case 30:
            return role(QPalette::Window);
        case 5:
            return role(QPalette::Base);
        case 6:
        case 21:
            return role(QPalette::Shadow);
        case 7:
            return role(QPalette::WindowText);
        case 8:
            return role(QPalette::Text);
        case 9:
        case 14:
            return role(QPalette::HighlightedText);
        case 12:
            return role(QPalette::Mid);
        case 15:
            return role(QPalette::Button);
        case 16:
            return role(QPalette::Dark);
        case 17:
            return role(QPalette::Text, QPalette::Disabled);
        case 18:
            return role(QPalette::ButtonText);
        case 19:
            return role(QPalette::WindowText, QPalette::Disabled);
        case 20:
            return role(QPalette::Light);
        case 22:
            return role(QPalette::Midlight);
        case 23:
            return role(QPalette::ToolTipText);
        case 24:
            return role(QPalette::ToolTipBase);
        case 26:
            return role(QPalette::Link);
        default:
            return kDefaults[size_t(aIndex)];
    }
}

// Resolves a system colour; the result has red in the low byte.
uint32_t ColorToRGB(TColor aColor) {
    if (aColor >= 0) return uint32_t(aColor);
    const QRgb rgb = SystemColor(aColor & 0xFF);
    return uint32_t(qRed(rgb)) | uint32_t(qGreen(rgb)) << 8 | uint32_t(qBlue(rgb)) << 16;
}

}  // namespace

void RequireRegularFile(const QString& aFileName) {
    const QFileInfo info(aFileName);
    if (info.exists() && !info.isFile())
        throw ENotRegularFile(QStringLiteral("\"%1\" is not a regular file.").arg(aFileName));
}

bool JpegDataIsComplete(const QByteArray& aData) {
    const auto* p = reinterpret_cast<const uint8_t*>(aData.constData());
    const qsizetype n = aData.size();
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8) return false;
    qsizetype i = 2;
    for (;;) {
        // A marker: 0xFF, any number of fill bytes 0xFF, its code.
        if (i >= n || p[i] != 0xFF) return false;
        while (i < n && p[i] == 0xFF)
            ++i;
        if (i >= n) return false;
        const uint8_t code = p[i++];
        if (code == 0xD9) return true;
        // Markers that stand alone: TEM and the restarts.
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) continue;
        if (code == 0x00 || code == 0xD8) return false;
        if (n - i < 2) return false;
        const qsizetype length = qsizetype(p[i]) << 8 | p[i + 1];
        if (length < 2 || n - i < length) return false;
        i += length;
        if (code != 0xDA) continue;
        // The scan's entropy-coded data runs to the next marker that is neither
        // a stuffed zero nor a restart.
        for (;;) {
            const void* ff = std::memchr(p + i, 0xFF, size_t(n - i));
            if (ff == nullptr) return false;
            qsizetype j = static_cast<const uint8_t*>(ff) - p + 1;
            while (j < n && p[j] == 0xFF)
                ++j;
            if (j >= n) return false;
            if (p[j] != 0x00 && (p[j] < 0xD0 || p[j] > 0xD7)) {
                i = j - 1;
                break;
            }
            i = j + 1;
        }
    }
}

void AllowPageSizedImages() {
    const int limit = QImageReader::allocationLimit();
    if (limit != 0 && limit < kPageImageAllocationLimitMB)
        QImageReader::setAllocationLimit(kPageImageAllocationLimitMB);
}

TWICImageEx::TWICImageEx() {
    const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    fFactory = formats.contains("tiff") && formats.contains("jpeg");
}

TWICImageEx::~TWICImageEx() = default;

void TWICImageEx::LoadFromFile(const QString& aFileName) {
    fStream.reset();
    fDecoder.clear();
    fFrameCount = 0;
    RequireRegularFile(aFileName);
    auto file = std::make_unique<QFile>(aFileName);
    if (!file->open(QIODevice::ReadOnly))
        throw EFOpenError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(aFileName, file->errorString()));
    fStream = std::move(file);

    const QByteArray format = QImageReader::imageFormat(fStream.get());
    if (format.isEmpty()) RaiseInvalidImage();
    // The JPEG decoder fills a page cut short with grey and reports success.
    if (format == "jpeg") {
        fStream->seek(0);
        if (!JpegDataIsComplete(fStream->readAll()))
            throw EDamagedImage(
                QStringLiteral("\"%1\" is damaged: its image data ends early.").arg(aFileName));
    }
    fStream->seek(0);
    QImageReader reader(fStream.get(), format);
    if (!reader.canRead()) RaiseInvalidImage();
    const int count = reader.imageCount();
    if (count <= 0) RaiseInvalidImage();
    fDecoder = format;
    fFrameCount = uint32_t(count);
}

void TWICImageEx::GetFrame(QImage& aBitmap, int32_t aIndex) {
    if (!fStream || aIndex < 0 || uint32_t(aIndex) >= fFrameCount) RaiseInvalidImage();
    // A fresh reader per frame: not every decoder can jump back to an earlier frame.
    fStream->seek(0);
    QImageReader reader(fStream.get(), fDecoder);
    reader.setAutoTransform(fApplyOrientation);
    if (aIndex > 0 && !reader.jumpToImage(aIndex)) {
        for (int32_t i = 0; i < aIndex; ++i)
            if (!reader.jumpToNextImage()) RaiseInvalidImage();
    }
    QImage frame;
    if (!reader.read(&frame) || frame.isNull()) RaiseInvalidImage();
    // A conversion without the memory for its result gives a null image.
    QImage opaque = FlattenOverWhite(std::move(frame));
    if (opaque.isNull()) throw EOutOfMemory(QStringLiteral("Not enough memory for the image."));
    aBitmap = std::move(opaque);
}

void SplitColor(TColor aColor, uint8_t& aRed, uint8_t& aGreen, uint8_t& aBlue) {
    const uint32_t rgb = ColorToRGB(aColor);
    aRed = uint8_t(rgb & 0xFF);
    aGreen = uint8_t((rgb >> 8) & 0xFF);
    aBlue = uint8_t((rgb >> 16) & 0xFF);
}

TColor BrightenColor(TColor aColor, int32_t aAmount) {
    uint8_t r, g, b;
    SplitColor(aColor, r, g, b);
    auto shift = [aAmount](uint8_t c) {
        return uint32_t(std::clamp<int64_t>(int64_t(c) + aAmount, 0, 255));
    };
    return TColor(shift(r) | shift(g) << 8 | shift(b) << 16);
}

}  // namespace qm
