/*
 * Stores one resource as a length byte, a banner and the raw bytes, and reads that form back.
 * Loading from a path goes through ReadData, which replaces the content of the one memory stream
 * by the bytes after the banner or, when the banner check fails, by a fixed marker. A read leaves
 * that stream at its start, a write leaves it where it was.
 */
#include "core/resources/InlineResource.h"

#include <QByteArray>
#include <QFile>
#include <cstdint>

namespace qm {

namespace {

constexpr int kBannerLength = 63;
const char kMakerName[] = "Orvanta";
const char kBannerText[] = "TorvResourceInline v1.0 - Copyright (c) Orvanta";
const char kCorruptMarker[] = "Corrupt resource data.";

}  // namespace

void WriteCorruptResourceMarker(TMemoryStream& aContent) {
    const QByteArray marker(kCorruptMarker);
    const uint16_t markerLength = uint16_t(marker.size());
    const char prefix[2] = {char(markerLength & 0xFF), char(markerLength >> 8)};
    aContent.Clear();
    aContent.WriteBuffer(prefix, 2);
    aContent.WriteBytes(marker);
}

TorvResourceInline::TorvResourceInline() {
    fResource.FOnChange = [this] { Change(); };
}

void TorvResourceInline::ReadData(TStream& aStream) {
    TMemoryStream& content = fResource.MemoryStream;
    const QByteArray data = aStream.ReadAll();
    bool valid = !data.isEmpty();
    if (valid) {
        const int bannerLength = uint8_t(data[0]);
        // The size test comes first, so a banner cut short is refused: a first byte of 63 needs at
        // least 64 bytes in all.
        valid = data.size() >= 1 + bannerLength &&
                data.mid(1, bannerLength).contains(QByteArray(kMakerName));
        if (valid) {
            content.Clear();
            content.WriteBytes(data.mid(1 + bannerLength));
        }
    }
    if (!valid) WriteCorruptResourceMarker(content);
    content.SetPosition(0);
}

void TorvResourceInline::WriteData(TStream& aStream) {
    QByteArray banner(kBannerText);
    // The text must stay within 63 characters to agree with the length byte; its present 47 get 16
    // spaces.
    banner.append(QByteArray(kBannerLength - banner.size(), ' '));
    banner.prepend(char(kBannerLength));
    aStream.WriteBytes(banner);
    const int64_t position = fResource.MemoryStream.Position();
    fResource.MemoryStream.SetPosition(0);
    aStream.WriteBytes(fResource.MemoryStream.ReadAll());
    fResource.MemoryStream.SetPosition(position);
}

void TorvResourceInline::LoadFromResourceFile(const QString& aPath) {
    QFile file(aPath);
    TMemoryStream data(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    ReadData(data);
}

}  // namespace qm
