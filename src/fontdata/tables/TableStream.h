#pragma once

#include "fontdata/tables/TableBase.h"
#include "rtl/Streams.h"

namespace qm {

// An sfnt table the font does not model (an unknown kind, hinting data), kept as
// its raw bytes and written back unchanged; the raw-byte table with the project
// form added.
class TTableStream : public TStreamTable {
public:
    // Tags longer than four characters are cut to four.
    explicit TTableStream(const TTag& aTableTag) : TStreamTable(aTableTag) {}

    TMemoryStream& Stream() { return MemoryStream(); }

    // The project form: a signed 32-bit little-endian byte count, then the bytes. A
    // count that is negative or larger than what the stream holds raises EReadError
    // "Stream read error" before anything is allocated.
    void LoadFromStreamEx(TStream& aStream);
    void SaveToStreamEx(TStream& aStream);
};

}  // namespace qm
