/*
 * Discards data: reads leave the buffer untouched, writes drop their bytes, nothing is stored.
 */
#include "core/streams/DevNullStream.h"

namespace qm {

int64_t TDevNullStream::Read(void*, int64_t) {
    return -1;
}

int64_t TDevNullStream::Write(const void*, int64_t) {
    return -1;
}

int64_t TDevNullStream::Seek(int64_t, TSeekOrigin) {
    return -1;
}

}  // namespace qm
