#pragma once

#include <cstdint>

// The subtable formats of the cmap table (0, 2, 4, 6, 12, 13, 14), read and
// written. The model of a subtable is TCmapEncodingSubTable.

namespace qm {

class TByteReader;
class TCmapEncodingSubTable;
class TStream;

// Replaces aSubTable's mappings and sequences with those of the subtable at
// aBase of the cmap table's bytes: at most one mapping per code point, glyphs
// checked against aNumGlyphs (when above 0), no more than aBudget mappings and
// sequences. What lies outside the subtable is skipped with a warning.
void ReadCmapSubTable(TCmapEncodingSubTable& aSubTable, TByteReader& aTable, int64_t aBase,
                      uint32_t aNumGlyphs, int64_t aBudget);
// The subtable in its format, its length field filled in. Raises FontException
// for a format without a writer.
void WriteCmapSubTable(TStream& aStream, const TCmapEncodingSubTable& aSubTable);
// True when a format 4 subtable cannot hold all of its BMP mappings in its
// 16-bit length: the writer then leaves the last segments out.
bool CmapFormat4Overflows(const TCmapEncodingSubTable& aSubTable);

}  // namespace qm
