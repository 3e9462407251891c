/*
 * Holds a font table as raw bytes in a memory stream and copies them in or out, either bare or
 * behind a byte count.
 */
#include "core/TableStream.h"

#include "fontdata/StreamPrimitives.h"
#include "rtl/Exceptions.h"

namespace qm {

TTableStream::TTableStream(const TTag& aTableTag)
    : TFontTable(aTableTag), fStream(std::make_unique<TMemoryStream>()) {}

TTableStream::~TTableStream() = default;

void TTableStream::LoadFromStream(TStream& aStream) {
    fStream->Clear();
    fStream->CopyFrom(aStream, 0);
}

void TTableStream::SaveToStream(TStream& aStream) {
    if (fStream->Size() > 0) aStream.WriteBytes(fStream->Bytes());
}

void TTableStream::LoadFromStreamEx(TStream& aStream) {
    fStream->Clear();
    const int32_t count = ReadInteger(aStream);
    if (count < 0 || count > aStream.Remaining()) throw EReadError(QString::fromLatin1(SReadError));
    // A count of 0 asks CopyFrom for the whole source, as LoadFromStream does, so an empty table
    // must skip the call.
    if (count > 0) fStream->CopyFrom(aStream, count);
    fStream->SetPosition(0);
}

void TTableStream::SaveToStreamEx(TStream& aStream) {
    WriteInteger(aStream, int32_t(fStream->Size()));
    SaveToStream(aStream);
}

}  // namespace qm
