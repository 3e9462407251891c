#include "layout/tables/LayoutTableBytes.h"

#include <QByteArray>

#include "fontdata/StreamPrimitives.h"
#include "layout/LayoutExceptions.h"
#include "layout/coverage/TableBytes.h"
#include "rtl/Streams.h"

namespace qm {

void SeekInTable(TStream& aStream, int64_t aStart, int64_t aOffset) {
    const int64_t target = aStart + aOffset;
    if (aOffset < 0 || target >= aStream.Size())
        throw EOTLFTableReaderException(QStringLiteral("Offset outside the table"));
    aStream.Seek(target, TSeekOrigin::soBeginning);
}

std::vector<uint16_t> ReadCountedWords(TStream& aStream) {
    CheckAvailable(aStream, 2);
    const uint16_t count = ReadUInt16BE(aStream);
    const QByteArray bytes = ReadTableBytes(aStream, int64_t(count) * 2);
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
    std::vector<uint16_t> result(count);
    for (uint16_t i = 0; i < count; ++i)
        result[i] = BigEndianWord(p + 2 * i);
    return result;
}

std::vector<uint32_t> ReadLongWords(TStream& aStream, int64_t aCount) {
    const QByteArray bytes = ReadTableBytes(aStream, aCount * 4);
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
    std::vector<uint32_t> result(static_cast<size_t>(aCount));
    for (int64_t i = 0; i < aCount; ++i, p += 4)
        result[size_t(i)] =
            uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    return result;
}

}  // namespace qm
