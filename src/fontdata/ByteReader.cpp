/*
 * Joins streams to TByteReader: it takes the rest of a stream as bytes or as a reader, moves the
 * stream on by what was read, and turns missing bytes into EReadError.
 */
#include "fontdata/ByteReader.h"

#include <algorithm>

#include "rtl/Exceptions.h"
#include "rtl/Streams.h"

namespace qm {

QByteArray ReadTableBytes(TStream& aStream) {
    const int64_t left = aStream.Size() - aStream.Position();
    QByteArray bytes;
    if (left <= 0) return bytes;
    bytes.resize(qsizetype(left));
    // A read that returns fewer bytes shrinks the array to what arrived.
    bytes.resize(qsizetype(aStream.Read(bytes.data(), left)));
    return bytes;
}

void RaiseIfCut(const TByteReader& aReader) {
    if (aReader.Cut()) throw EReadError(QString::fromLatin1(SReadError));
}

void RequireBytes(const TByteReader& aReader, int64_t aCount) {
    if (!aReader.Has(aCount)) throw EReadError(QString::fromLatin1(SReadError));
}

TStreamTail::TStreamTail(TStream& aStream) : fStream(aStream), fStart(aStream.Position()) {
    if (const auto* memory = dynamic_cast<const TMemoryStream*>(&aStream)) {
        const int64_t left = std::max<int64_t>(0, memory->Bytes().size() - fStart);
        // The reader points into the stream's own buffer, which must stay unchanged meanwhile. A
        // start past the end gives an empty reader at offset 0.
        fReader = TByteReader(
            reinterpret_cast<const uint8_t*>(memory->Bytes().constData()) + (left > 0 ? fStart : 0),
            qsizetype(left));
    } else {
        fCopy = ReadTableBytes(aStream);
        fReader = TByteReader(fCopy);
    }
}

void TStreamTail::Advance(const TByteReader& aReader) {
    // A cut reader can stand past its end: position 12 of 10 bytes moves the stream by 10.
    fStream.Seek(fStart + std::min(aReader.Pos(), aReader.Size()), TSeekOrigin::soBeginning);
}

}  // namespace qm
