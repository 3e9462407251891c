/*
 * Frames each value written to a byte stream and takes the frame apart again when reading. The
 * Begin methods handle the type byte and, for types that token::HasLength accepts, the length; the
 * caller then moves the payload itself and calls the matching End method, which handles the
 * closing bar.
 */
#include "core/streams/BinarySerializer.h"

#include <QtEndian>

namespace qm {

namespace {

constexpr uint8_t kTerminator = '|';

}  // namespace

void TBinarySerializer::BeginWriteToken(uint8_t aTokenType, int64_t aSize) {
    WriteBuffer(&aTokenType, 1);
    if (token::HasLength(aTokenType)) {
        uint8_t length[4];
        qToLittleEndian<uint32_t>(uint32_t(uint64_t(aSize) & 0xFFFFFFFFu), length);
        WriteBuffer(length, 4);
    }
}

void TBinarySerializer::EndWriteToken(uint8_t) {
    WriteBuffer(&kTerminator, 1);
}

void TBinaryDeSerializer::BeginReadToken(uint8_t& aTokenType, int64_t& aSize) {
    InternalRead(&aTokenType, 1);
    // For a type without a length, aSize keeps whatever value the caller gave it.
    if (token::HasLength(aTokenType)) {
        uint8_t length[4];
        InternalRead(length, 4);
        aSize = qFromLittleEndian<uint32_t>(length);
    }
}

void TBinaryDeSerializer::EndReadToken(uint8_t) {
    uint8_t b = 0;
    InternalRead(&b, 1);
    if (b != kTerminator) RaiseError(QStringLiteral("Expecting \"|\""));
}

uint8_t TBinaryDeSerializer::NextTokenType() {
    uint8_t type = 0;
    InternalPeek(&type, 1);
    return type;
}

}  // namespace qm
