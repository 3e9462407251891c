#include "core/streams/StreamGuard.h"

#include <cstdint>

namespace qm {

namespace {

[[noreturn]] void RaiseOutOfBounds() {
    throw EStreamGuardException(QStringLiteral("Stream index out of bounds"));
}

// position + count > size, without overflowing for huge counts.
bool Exceeds(int64_t aPosition, int64_t aCount, int64_t aSize) {
    return aCount > 0 ? aPosition > aSize - aCount : aPosition + aCount > aSize;
}

}  // namespace

TStreamGuard::TStreamGuard(TStream& aStream) : fStream(&aStream) {}

TStreamGuard::~TStreamGuard() = default;

int64_t TStreamGuard::Read(void* aBuffer, int64_t aCount) {
    if (Exceeds(fStream->Position(), aCount, fStream->Size())) RaiseOutOfBounds();
    return fStream->Read(aBuffer, aCount);
}

int64_t TStreamGuard::Write(const void* aBuffer, int64_t aCount) {
    const int64_t size = fStream->Size();
    // Allowed only when position + count < size.
    if (Exceeds(fStream->Position(), aCount, size - 1)) RaiseOutOfBounds();
    return fStream->Write(aBuffer, aCount);
}

int64_t TStreamGuard::Seek(int64_t aOffset, TSeekOrigin aOrigin) {
    const int64_t size = fStream->Size();
    if (aOrigin == TSeekOrigin::soCurrent) {
        // Landing exactly on the end counts as out of bounds here.
        if (aOffset != 0 && Exceeds(fStream->Position(), aOffset, size - 1)) {
            // Offsets are printed as the unsigned reading of their 32-bit form.
            const uint64_t shown = aOffset >= INT32_MIN && aOffset <= INT32_MAX
                                       ? uint64_t(uint32_t(int32_t(aOffset)))
                                       : uint64_t(aOffset);
            throw EStreamGuardException(
                QStringLiteral("Stream index out of bounds \"%1\"").arg(shown));
        }
    } else if (aOffset > size) {
        RaiseOutOfBounds();
    }
    return fStream->Seek(aOffset, aOrigin);
}

}  // namespace qm
