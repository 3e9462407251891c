#pragma once

#include <cstdint>

#include "core/streams/BinaryReaderWriter.h"

namespace qm {

// The framed form the program stores: every value is its type byte, a 4-byte
// little-endian length for A, U, W, r and x, its payload, then "|".
class TBinarySerializer : public TBinaryWriter {
public:
    void BeginWriteToken(uint8_t aTokenType, int64_t aSize) override;
    void EndWriteToken(uint8_t aTokenType) override;
};

// Reads the framed form; a missing terminator raises EReadException "Expecting "|"".
class TBinaryDeSerializer : public TBinaryReader {
public:
    using TBinaryReader::TBinaryReader;

    void BeginReadToken(uint8_t& aTokenType, int64_t& aSize) override;
    void EndReadToken(uint8_t aTokenType) override;
    // The type byte of the next value; the cursor does not move.
    uint8_t NextTokenType();
};

}  // namespace qm
