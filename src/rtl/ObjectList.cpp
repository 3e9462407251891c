#include "rtl/ObjectList.h"

#include <new>

#include "rtl/PoolDepot.h"

namespace qm {

void RaiseListIndexError(qsizetype aIndex) {
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(aIndex));
}

void RaiseListOwnershipError(bool aOwnsObjects) {
    throw EListError(aOwnsObjects
                         ? QStringLiteral("List owns its items: a reference cannot be added")
                         : QStringLiteral("List refers to items it does not own"));
}

namespace {

// A list that outgrows its inline slot mostly stays short (a composite glyph's
// members, a glyph's anchor sets), and an import grows thousands of them, many
// on worker threads. Their arrays of up to 16 pointers come from the
// fixed-size pools (the same pools as pooled objects of 32, 64 and 128 bytes),
// which hand them out per thread and take them back from any thread; longer
// ones come from the heap. Address-sanitized builds take every array from the
// heap, so that the sanitizer still sees overruns.
template <std::size_t kSlots>
using TSlotPool = TFixedSizePool<kSlots * sizeof(void*), 16>;

template <std::size_t kSlots>
void* TakeSlots(std::size_t& aCapacity) {
    aCapacity = kSlots;
#if QM_POOLED_ALLOCATION
    return TSlotPool<kSlots>::Allocate();
#else
    return ::operator new[](kSlots * sizeof(void*));
#endif
}

template <std::size_t kSlots>
void GiveSlots(void* aSlots) {
#if QM_POOLED_ALLOCATION
    TSlotPool<kSlots>::Free(aSlots);
#else
    ::operator delete[](aSlots);
#endif
}

}  // namespace

void* AllocateListSlots(std::size_t& aCapacity) {
    if (aCapacity <= 4) return TakeSlots<4>(aCapacity);
    if (aCapacity <= 8) return TakeSlots<8>(aCapacity);
    if (aCapacity <= 16) return TakeSlots<16>(aCapacity);
    return ::operator new[](aCapacity * sizeof(void*));
}

void FreeListSlots(void* aSlots, std::size_t aCapacity) {
    switch (aCapacity) {
        case 4:
            GiveSlots<4>(aSlots);
            return;
        case 8:
            GiveSlots<8>(aSlots);
            return;
        case 16:
            GiveSlots<16>(aSlots);
            return;
        default:
            ::operator delete[](aSlots);
    }
}

}  // namespace qm
