#include "fontdata/ByteReader.h"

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

}  // namespace qm
