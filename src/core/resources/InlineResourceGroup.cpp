/*
 * Keeps a bundle of named files as one uncompressed block in memory and as a banner plus
 * compressed data in its stored form. ReadData checks the banner and inflates the rest into the
 * group's stream; WriteData does the reverse on a copy. A lookup then walks the directory at the
 * start of that stream with a cursor that stops at the first entry it cannot read whole, and
 * copies out the bytes the matching entry points at.
 */
#include "core/resources/InlineResourceGroup.h"

#include <QByteArray>
#include <QFile>
#include <algorithm>
#include <cstdint>

#include "core/resources/InlineResource.h"
#include "core/streams/Compression.h"
#include "rtl/Encoding.h"
#include "rtl/Exceptions.h"
#include "rtl/StrUtils.h"

namespace qm {

namespace {

constexpr int kBannerLength = 63;
const char kMakerName[] = "Orvanta";
const char kBannerText[] = "TorvResourceGroupInline v1.0 - Copyright (c) Orvanta";

QByteArray Banner() {
    QByteArray banner(kBannerText);
    banner.append(QByteArray(kBannerLength - banner.size(), ' '));
    banner.prepend(char(kBannerLength));
    return banner;
}

// A bounds-checked walk over the directory: running out of bytes ends it, since a
// damaged directory simply has no more usable entries.
class TDirectoryCursor {
public:
    explicit TDirectoryCursor(const QByteArray& aContent) : fContent(aContent) {}

    bool Take(int64_t aCount, QByteArray* aBytes = nullptr) {
        // Comparing with the bytes left, instead of adding the count to the position, cannot
        // overflow. On failure the position stays where it was.
        if (aCount < 0 || aCount > fContent.size() - fPos) return false;
        if (aBytes) *aBytes = fContent.mid(qsizetype(fPos), qsizetype(aCount));
        fPos += aCount;
        return true;
    }
    bool TakeUInt16(uint16_t& aValue) {
        QByteArray b;
        if (!Take(2, &b)) return false;
        aValue = uint16_t(uint8_t(b[0]) | (uint8_t(b[1]) << 8));
        return true;
    }
    bool TakeInt32(int32_t& aValue) {
        QByteArray b;
        if (!Take(4, &b)) return false;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(uint8_t(b[i])) << (8 * i);
        // The value is assembled unsigned so that shifting into the top bit is well defined; four
        // FF bytes come out as -1, which the caller has to reject.
        aValue = int32_t(v);
        return true;
    }
    bool TakeString(QByteArray& aText) {
        uint16_t length = 0;
        return TakeUInt16(length) && Take(length, &aText);
    }

private:
    const QByteArray& fContent;
    int64_t fPos = 0;
};

}  // namespace

TorvResourceGroupInline::TorvResourceGroupInline() {
    fResourceGroup.FOnChange = [this] { Change(); };
}

TorvResourceGroupInline::~TorvResourceGroupInline() = default;

void TorvResourceGroupInline::SetResource(TorvResourceGroup& aValue) {
    const QByteArray bytes = aValue.MemoryStream.Bytes();
    fResourceGroup.MemoryStream.WriteBuffer(bytes.constData(), bytes.size());
}

void TorvResourceGroupInline::ReadData(TStream& aStream) {
    TMemoryStream& content = fResourceGroup.MemoryStream;
    bool corrupt = true;
    uint8_t length = 0;
    if (aStream.Read(&length, 1) == 1 && aStream.Remaining() >= length) {
        QByteArray banner(length, Qt::Uninitialized);
        aStream.ReadBuffer(banner.data(), length);
        corrupt = !banner.contains(kMakerName);
    }
    if (corrupt) {
        // Read as a directory, the marker claims 22 entries, but the first name length, taken from
        // the letters "Co", is 28483 with only 20 bytes left, so the walk stops at once.
        WriteCorruptResourceMarker(content);
    } else if (aStream.Remaining() > 0) {
        content.Clear();
        content.WriteBytes(aStream.ReadAll());
        DecompressMemoryStream(content);
    }
    content.SetPosition(0);
}

void TorvResourceGroupInline::WriteData(TStream& aStream) {
    aStream.WriteBytes(Banner());
    if (fResourceGroup.MemoryStream.Size() == 0) return;
    // Compression works in place, so it gets a copy and the group's own content stays uncompressed
    // for lookups.
    TMemoryStream packed(fResourceGroup.MemoryStream.Bytes());
    CompressMemoryStream(packed);
    aStream.WriteBytes(packed.Bytes());
}

void TorvResourceGroupInline::LoadFromResourceFile(const QString& aPath) {
    TFileStream file(aPath, fmOpenRead | fmShareDenyWrite);
    ReadData(file);
}

void TorvResourceGroupInline::SaveResourceToStream(const QString& aResourceName,
                                                   TStream& aResourceStream) {
    // Truncated before the search, so a name that is not found leaves the output empty as well.
    aResourceStream.SetSize(0);
    TMemoryStream& stream = fResourceGroup.MemoryStream;
    const QByteArray& content = stream.Bytes();
    if (!content.isEmpty()) {
        stream.SetPosition(0);
        TDirectoryCursor cursor(content);
        uint16_t count = 0;
        // Content shorter than two bytes leaves the count at 0, and the lookup ends as not found.
        cursor.TakeUInt16(count);
        for (uint16_t i = 0; i < count; ++i) {
            QByteArray name, source;
            int32_t offset = 0, size = 0;
            if (!cursor.TakeString(name) || !cursor.TakeString(source) ||
                !cursor.TakeInt32(offset) || !cursor.TakeInt32(size))
                break;
            // The source text is read only to move past it to the offset and size.
            if (!SameText(DecodeWindows1252(name), aResourceName)) continue;
            // An entry whose bytes lie outside the content is damaged, not missing.
            if (offset < 0 || size < 0 || int64_t(offset) + size > content.size())
                throw EReadError(QString::fromLatin1(SReadError));
            // Offsets count from the start of the content, directory included. An entry of size 0
            // succeeds with empty output.
            stream.SetPosition(offset);
            if (size > 0) aResourceStream.CopyFrom(stream, size);
            return;
        }
    }
    throw Exception(QStringLiteral("Resource ") + aResourceName + QStringLiteral(" not found."));
}

}  // namespace qm
