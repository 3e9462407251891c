#pragma once

#include <cstdint>
#include <vector>

namespace qm {

class TStream;

// Reading helpers of the layout tables; every count and offset is checked
// against the bytes the stream holds (EOTLFTableReaderException).

// Moves to aStart + aOffset, which must lie inside the stream.
void SeekInTable(TStream& aStream, int64_t aStart, int64_t aOffset);
// A uint16 count and that many uint16 values, read in one block.
std::vector<uint16_t> ReadCountedWords(TStream& aStream);
// aCount uint16 values, read in one block.
std::vector<uint16_t> ReadWords(TStream& aStream, int64_t aCount);
// aCount uint32 values, read in one block.
std::vector<uint32_t> ReadLongWords(TStream& aStream, int64_t aCount);

}  // namespace qm
