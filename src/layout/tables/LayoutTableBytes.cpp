#include "layout/tables/LayoutTableBytes.h"

#include <QByteArray>

#include "fontdata/ByteReader.h"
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
    return ReadWords(aStream, ReadUInt16BE(aStream));
}

std::vector<uint16_t> ReadWords(TStream& aStream, int64_t aCount) {
    const QByteArray bytes = ReadTableBytes(aStream, aCount * 2);
    TByteReader words(bytes);
    std::vector<uint16_t> result(static_cast<size_t>(aCount));
    for (uint16_t& word : result)
        word = words.U16();
    return result;
}

std::vector<uint32_t> ReadLongWords(TStream& aStream, int64_t aCount) {
    const QByteArray bytes = ReadTableBytes(aStream, aCount * 4);
    TByteReader longs(bytes);
    std::vector<uint32_t> result(static_cast<size_t>(aCount));
    for (uint32_t& value : result)
        value = longs.U32();
    return result;
}

}  // namespace qm
