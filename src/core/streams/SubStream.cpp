/*
 * Presents a byte range of another stream as a stream with its own position, counted from the
 * start of the range. A seek changes only that number, and a read first places the parent at
 * fOffset + fPosition, so several windows can take turns on one parent. The parent is held by
 * plain pointer and must outlive the window.
 */
#include "core/streams/SubStream.h"

#include <algorithm>

#include "rtl/Exceptions.h"

namespace qm {

TSubStream::TSubStream(TStream& aParentStream, int64_t aOffset, int64_t aSize)
    : fParent(&aParentStream), fOffset(aOffset), fSize(aSize) {
    const int64_t parentSize = aParentStream.Size();
    if (aOffset < 0 || aSize < 0 || aOffset > parentSize || aSize > parentSize - aOffset)
        throw Exception(QStringLiteral("Substream offset is out of range"));
}

TSubStream::~TSubStream() = default;

int64_t TSubStream::Read(void* aBuffer, int64_t aCount) {
    if (aCount <= 0) return 0;
    const int64_t count = std::min(aCount, fSize - fPosition);
    if (count <= 0) return 0;
    fParent->Seek(fOffset + fPosition, TSeekOrigin::soBeginning);
    const int64_t got = fParent->Read(aBuffer, count);
    if (got > 0) fPosition += got;
    // A negative answer from the parent is returned as 0 and leaves the position alone.
    return std::max<int64_t>(got, 0);
}

int64_t TSubStream::Write(const void*, int64_t) {
    throw Exception(QStringLiteral("Substream writing is not supported"));
}

int64_t TSubStream::Seek(int64_t aOffset, TSeekOrigin aOrigin) {
    // Each origin is clamped on its own terms, so no addition can overflow.
    int64_t position = 0;
    switch (aOrigin) {
        case TSeekOrigin::soBeginning:
            position = std::clamp<int64_t>(aOffset, 0, fSize);
            break;
        case TSeekOrigin::soCurrent:
            // At position 40 of 100, an offset of 80 stops at 100 and one of -50 at 0.
            if (aOffset >= 0)
                position = fPosition + std::min(aOffset, fSize - fPosition);
            else
                position = aOffset < -fPosition ? 0 : fPosition + aOffset;
            break;
        case TSeekOrigin::soEnd:
            // With fSize 100, an offset of 30 gives 70, 150 gives 0 and -5 gives 100.
            position = aOffset >= 0 ? fSize - std::min(aOffset, fSize) : fSize;
            break;
    }
    fPosition = position;
    return fPosition;
}

}  // namespace qm
