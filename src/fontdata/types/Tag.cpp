/*
 * Copies tag bytes in and out by count, so zero bytes survive and short tags stay unpadded.
 */
#include "fontdata/types/Tag.h"

namespace qm {

TTag::TTag(const QByteArray& aBytes) {
    while (fLength < 4 && fLength < aBytes.size()) {
        fChars[fLength] = static_cast<uint8_t>(aBytes[fLength]);
        ++fLength;
    }
}

QByteArray TTag::ToByteArray() const {
    return QByteArray(reinterpret_cast<const char*>(fChars.data()), fLength);
}

}  // namespace qm
