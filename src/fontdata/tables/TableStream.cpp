/*
 * Frames a table's raw bytes with their length, so loading knows where they end.
 */
#include "fontdata/tables/TableStream.h"

#include "fontdata/StreamPrimitives.h"
#include "rtl/Exceptions.h"

namespace qm {

void TTableStream::LoadFromStreamEx(TStream& aStream) {
    Clear();
    const int32_t count = ReadInteger(aStream);
    // Clear has already run, so a rejected count leaves the table empty.
    if (count < 0 || count > aStream.Remaining()) throw EReadError(QString::fromLatin1(SReadError));
    if (count > 0) MemoryStream().CopyFrom(aStream, count);
    MemoryStream().SetPosition(0);
}

void TTableStream::SaveToStreamEx(TStream& aStream) {
    WriteInteger(aStream, int32_t(MemoryStream().Size()));
    SaveToStream(aStream);
}

}  // namespace qm
