#pragma once

#include <cstdint>

#include "rtl/Exceptions.h"
#include "rtl/Streams.h"

namespace qm {

QM_DECLARE_EXCEPTION(EStreamGuardException, Exception);

// Wraps a stream (not owned) and tests every read, write and seek against its size,
// so that a reader of an untrusted file gets "Stream index out of bounds" instead of
// running off the end.
class TStreamGuard : public TStream {
public:
    explicit TStreamGuard(TStream& aStream);
    ~TStreamGuard() override;

    int64_t Read(void* aBuffer, int64_t aCount) override;
    // A write may neither reach nor pass the last byte of the wrapped stream.
    int64_t Write(const void* aBuffer, int64_t aCount) override;
    int64_t Seek(int64_t aOffset, TSeekOrigin aOrigin) override;
    int64_t Size() override { return fStream->Size(); }

private:
    TStream* fStream;
};

}  // namespace qm
