#pragma once

#include <cstdint>
#include <memory>

#include "fontdata/TableBase.h"
#include "rtl/Streams.h"

namespace qm {

// An sfnt table the font does not model (an unknown kind, hinting data), kept as
// its raw bytes and written back unchanged.
class TTableStream : public TFontTable {
public:
    // Tags longer than four characters are cut to four.
    explicit TTableStream(const TTag& aTableTag);
    ~TTableStream() override;

    TMemoryStream& Stream() { return *fStream; }

    // The whole of aStream, from its beginning.
    void LoadFromStream(TStream& aStream) override;
    // An empty table writes nothing.
    void SaveToStream(TStream& aStream) override;

    // The project form: a signed 32-bit little-endian byte count, then the bytes. A
    // count that is negative or larger than what the stream holds raises EReadError
    // "Stream read error" before anything is allocated.
    void LoadFromStreamEx(TStream& aStream);
    void SaveToStreamEx(TStream& aStream);

private:
    std::unique_ptr<TMemoryStream> fStream;
};

}  // namespace qm
