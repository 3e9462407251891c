#pragma once

#include <cstdint>

#include "rtl/Streams.h"

namespace qm {

// A read-only window onto part of a parent stream, so that a table or a CFF
// structure can be parsed as a stream of its own. Nothing is copied: every read is
// one read of the parent at the window's offset.
class TSubStream : public TStream {
public:
    // Raises Exception "Substream offset is out of range" unless the window lies
    // inside the parent. Offsets and sizes come from font files, so negative values
    // are refused and the end is computed without overflow.
    TSubStream(TStream& aParentStream, int64_t aOffset, int64_t aSize);
    ~TSubStream() override;

    int64_t Read(void* aBuffer, int64_t aCount) override;
    // Always raises Exception "Substream writing is not supported".
    int64_t Write(const void* aBuffer, int64_t aCount) override;
    // From the end a positive offset counts back (Size - aOffset); the result is
    // clamped to the window. The parent is not moved until the next read.
    int64_t Seek(int64_t aOffset, TSeekOrigin aOrigin) override;
    int64_t Size() override { return fSize; }

private:
    TStream* fParent;
    int64_t fOffset;
    int64_t fSize;
    int64_t fPosition = 0;
};

}  // namespace qm
