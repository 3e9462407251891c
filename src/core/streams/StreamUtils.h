#pragma once

#include <cstdint>

namespace qm {

class TStream;

// Writes aCount bytes at the absolute position aPosition and comes back to where
// the stream was; used to fill in offsets and counts after the data they describe.
// A short write is not reported.
void WriteBufferAt(TStream& aStream, const void* aBuffer, int64_t aCount, int64_t aPosition);

// Byte order of big-endian 16- and 32-bit data.
uint16_t SwapWord(uint16_t aValue);
uint32_t SwapLongWord(uint32_t aValue);
void SwapWordInPlace(uint16_t& aValue);
void SwapLongWordInPlace(uint32_t& aValue);
// aLength is in bytes; a length that is not a whole number of items raises
// Exception "Invalid swap count" before anything changes.
void SwapWordsInPlace(void* aBuffer, int64_t aLength);
void SwapLongWordsInPlace(void* aBuffer, int64_t aLength);

}  // namespace qm
