#include "core/streams/StreamUtils.h"

#include <utility>

#include "rtl/Exceptions.h"
#include "rtl/Streams.h"

namespace qm {

void WriteBufferAt(TStream& aStream, const void* aBuffer, int64_t aCount, int64_t aPosition) {
    const int64_t saved = aStream.Position();
    aStream.Seek(aPosition, TSeekOrigin::soBeginning);
    aStream.Write(aBuffer, aCount);
    aStream.Seek(saved, TSeekOrigin::soBeginning);
}

uint16_t SwapWord(uint16_t aValue) {
    return uint16_t((aValue >> 8) | (aValue << 8));
}

uint32_t SwapLongWord(uint32_t aValue) {
    return (aValue >> 24) | ((aValue >> 8) & 0x0000FF00u) | ((aValue << 8) & 0x00FF0000u) |
           (aValue << 24);
}

void SwapWordInPlace(uint16_t& aValue) {
    aValue = SwapWord(aValue);
}

void SwapLongWordInPlace(uint32_t& aValue) {
    aValue = SwapLongWord(aValue);
}

namespace {

void CheckSwapCount(int64_t aLength, int64_t aItemSize) {
    if (aLength < 0 || aLength % aItemSize != 0)
        throw Exception(QStringLiteral("Invalid swap count"));
}

}  // namespace

void SwapWordsInPlace(void* aBuffer, int64_t aLength) {
    CheckSwapCount(aLength, 2);
    auto* bytes = static_cast<unsigned char*>(aBuffer);
    for (int64_t i = 0; i < aLength; i += 2)
        std::swap(bytes[i], bytes[i + 1]);
}

void SwapLongWordsInPlace(void* aBuffer, int64_t aLength) {
    CheckSwapCount(aLength, 4);
    auto* bytes = static_cast<unsigned char*>(aBuffer);
    for (int64_t i = 0; i < aLength; i += 4) {
        std::swap(bytes[i], bytes[i + 3]);
        std::swap(bytes[i + 1], bytes[i + 2]);
    }
}

}  // namespace qm
