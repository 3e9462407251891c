/*
 * Writes the index map in its packed form: it drops the repeated tail, finds the largest outer and
 * inner index of the rest, and gives all entries the same byte width derived from those two.
 */
#include "variations/store/DeltaSetIndexMap.h"

#include <algorithm>
#include <bit>

#include "fontdata/StreamPrimitives.h"
#include "rtl/Streams.h"
#include "variations/masters/VariationMetrics.h"

namespace qm {

void TDeltaSetIndexMap::SaveToStream(TStream& aStream) const {
    size_t count = size();
    while (count >= 2 && (*this)[count - 1]->EqualIndexes(*(*this)[count - 2]))
        --count;
    uint32_t outerMax = 0;
    uint32_t innerMax = 0;
    for (size_t i = 0; i < count; ++i) {
        outerMax = std::max<uint32_t>(outerMax, (*this)[i]->deltaSetOuterIndex);
        innerMax = std::max<uint32_t>(innerMax, (*this)[i]->deltaSetInnerIndex);
    }
    const int32_t outerBits = int32_t(std::bit_width(outerMax));
    // The header stores this width less one, so it cannot be 0. Indexes up to 2 and 300 need 2 + 9
    // bits, hence 2 bytes; the pair 2, 300 becomes 2 << 9 | 300 = 1324, written high byte first.
    const int32_t innerBits = std::max(1, int32_t(std::bit_width(innerMax)));
    const int32_t entrySize = (outerBits + innerBits - 1) / 8 + 1;
    const bool longCount = count > 0xFFFF;
    WriteByte(aStream, longCount ? 1 : 0);
    WriteByte(aStream, uint8_t((innerBits - 1) | (entrySize - 1) << 4));
    if (longCount)
        WriteUInt32BE(aStream, uint32_t(count));
    else
        WriteUInt16BE(aStream, uint16_t(count));
    for (size_t i = 0; i < count; ++i) {
        const TVarValueRecord& record = *(*this)[i];
        const uint32_t entry =
            uint32_t(record.deltaSetOuterIndex) << innerBits | record.deltaSetInnerIndex;
        for (int32_t b = entrySize - 1; b >= 0; --b)
            WriteByte(aStream, uint8_t(entry >> (8 * b)));
    }
}

}  // namespace qm
