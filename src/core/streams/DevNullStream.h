#pragma once

#include "rtl/Streams.h"

namespace qm {

// Swallows what is written, for writers run only for their side effects (the
// CFF Top DICT writer registering its strings). Every call answers -1, so the
// position and the size read as -1: such a writer must ignore both.
class TDevNullStream : public TStream {
public:
    int64_t Read(void* aBuffer, int64_t aCount) override;
    int64_t Write(const void* aBuffer, int64_t aCount) override;
    int64_t Seek(int64_t aOffset, TSeekOrigin aOrigin) override;
};

}  // namespace qm
