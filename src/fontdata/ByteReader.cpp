#include "fontdata/ByteReader.h"

#include "rtl/Exceptions.h"
#include "rtl/Streams.h"

namespace qm {

QByteArray ReadTableBytes(TStream& aStream) {
    const int64_t left = aStream.Size() - aStream.Position();
    QByteArray bytes;
    if (left <= 0) return bytes;
    bytes.resize(qsizetype(left));
    bytes.resize(qsizetype(aStream.Read(bytes.data(), left)));
    return bytes;
}

void RaiseIfCut(const TByteReader& aReader) {
    if (aReader.Cut()) throw EReadError(QString::fromLatin1(SReadError));
}

void RequireBytes(const TByteReader& aReader, int64_t aCount) {
    if (!aReader.Has(aCount)) throw EReadError(QString::fromLatin1(SReadError));
}

}  // namespace qm
