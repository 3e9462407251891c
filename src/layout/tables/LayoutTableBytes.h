#pragma once

#include <cstdint>
#include <vector>

#include "fontdata/ByteReader.h"

namespace qm {

// Reading helpers of the layout tables; every count and offset is checked
// against the bytes there are (EOTLFTableReaderException). A reader of a
// layout structure starts at the structure's first byte and reaches to the
// end of its table, since offsets lead anywhere after the structure.

// The structure at aOffset of aTable, which must lie inside the table.
TByteReader TableAt(const TByteReader& aTable, int64_t aOffset);
// aCount bytes of a list must follow aReader's position.
void RequireList(const TByteReader& aReader, int64_t aCount);
// A uint16 count and that many uint16 values (a stream read error when the
// count itself is cut).
std::vector<uint16_t> ReadCountedWords(TByteReader& aReader);
// aCount uint16 values.
std::vector<uint16_t> ReadWords(TByteReader& aReader, int64_t aCount);
// aCount uint32 values.
std::vector<uint32_t> ReadLongWords(TByteReader& aReader, int64_t aCount);

}  // namespace qm
