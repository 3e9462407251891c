/*
 * Patches bytes at a given stream position, hands out windows of byte arrays, and reverses byte
 * order. ReadSharedBytes goes through SharedBytes for a memory stream and through an ordinary read
 * for other streams, and advances the position either way. The buffer swaps check their length
 * before touching a byte.
 */
#include "core/streams/StreamUtils.h"

#include <utility>

#include "rtl/Exceptions.h"
#include "rtl/Streams.h"

namespace qm {

void WriteBufferAt(TStream& aStream, const void* aBuffer, int64_t aCount, int64_t aPosition) {
    // Saved first, since both the seek and the write move the position.
    const int64_t saved = aStream.Position();
    aStream.Seek(aPosition, TSeekOrigin::soBeginning);
    aStream.Write(aBuffer, aCount);
    aStream.Seek(saved, TSeekOrigin::soBeginning);
}

QByteArray SharedBytes(const QByteArray& aBytes, int64_t aOffset, int64_t aCount) {
    // Comparing aCount with what remains after aOffset avoids a sum that could overflow. For 10
    // bytes and offset 8, a count of 2 passes and 3 raises.
    if (aOffset < 0 || aCount < 0 || aOffset > aBytes.size() || aCount > aBytes.size() - aOffset)
        throw Exception(QStringLiteral("Substream offset is out of range"));
    if (aOffset == 0 && aCount == aBytes.size()) return aBytes;
    QByteArray whole = aBytes;
    // Bytes the array does not own (fromRawData) might not outlive the window.
    if (whole.data_ptr().d_ptr() == nullptr)
        return aBytes.sliced(qsizetype(aOffset), qsizetype(aCount));
    // A second reference to the same block, narrowed to the window. Qt detaches
    // an array whose block has other references before any write, and copies
    // then only the window.
    QByteArray::DataPointer window = whole.data_ptr();
    // Only the start pointer and the size change; the window still refers to the whole block, so
    // the reference count keeps that block alive.
    window.ptr += aOffset;
    window.size = qsizetype(aCount);
    return QByteArray(std::move(window));
}

QByteArray ReadSharedBytes(TStream& aStream, int64_t aCount) {
    const int64_t start = aStream.Position();
    if (aCount < 0 || aCount > aStream.Size() - start)
        throw EReadError(QString::fromLatin1(SReadError));
    if (auto* memory = dynamic_cast<TMemoryStream*>(&aStream)) {
        QByteArray bytes = SharedBytes(memory->Bytes(), start, aCount);
        // Sharing bypasses the stream's own read, so the position is advanced by hand.
        memory->SetPosition(start + aCount);
        return bytes;
    }
    QByteArray bytes(qsizetype(aCount), Qt::Uninitialized);
    aStream.ReadBuffer(bytes.data(), aCount);
    return bytes;
}

uint16_t SwapWord(uint16_t aValue) {
    // The shifts work on int, and the cast drops the excess: 0x1234 gives 0x123412, cut to 0x3412.
    return uint16_t((aValue >> 8) | (aValue << 8));
}

uint32_t SwapLongWord(uint32_t aValue) {
    // The masks keep the one byte that each middle shift brings into place: 0x11223344 becomes
    // 0x44332211.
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
    // Swapping single bytes puts no alignment demand on aBuffer.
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
