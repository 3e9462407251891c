#pragma once

#include <QByteArray>
#include <cstdint>

namespace qm {

class TStream;

// Writes aCount bytes at the absolute position aPosition and comes back to where
// the stream was; used to fill in offsets and counts after the data they describe.
// A short write is not reported.
void WriteBufferAt(TStream& aStream, const void* aBuffer, int64_t aCount, int64_t aPosition);

// The aCount bytes of aBytes from aOffset, sharing aBytes' memory rather than
// copying it: a window onto a file read whole costs nothing, and the first
// write to either array copies what it writes to (the window holds the whole
// buffer alive until then). Raises Exception "Substream offset is out of
// range" unless the window lies inside aBytes.
QByteArray SharedBytes(const QByteArray& aBytes, int64_t aOffset, int64_t aCount);

// The next aCount bytes of aStream, which then stands after them: a memory
// stream's own bytes shared (SharedBytes), any other stream's read into a new
// array. Raises EReadError "Stream read error" when fewer bytes are left (or
// aCount is negative), the stream where it was.
QByteArray ReadSharedBytes(TStream& aStream, int64_t aCount);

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
