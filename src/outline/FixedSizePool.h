#pragma once

#include <array>
#include <cstddef>
#include <utility>

#include "rtl/PoolDepot.h"

namespace qm {

// The pools of the size classes, one entry per 16-byte class, so that a size
// finds its pool with one table look-up (and a size known while compiling
// with none).
namespace pooled {

inline constexpr std::size_t kGranule = 16;
// A glyph layer, which holds its outline and that outline's elements, is the
// largest pooled object (about 660 bytes).
inline constexpr std::size_t kLargestPooled = 768;
inline constexpr std::size_t kClasses = kLargestPooled / kGranule;

template <std::size_t kIndex>
using TClassPool = TFixedSizePool<(kIndex + 1) * kGranule, kGranule>;

template <std::size_t... kIndex>
constexpr std::array<void* (*)(), kClasses> Allocators(std::index_sequence<kIndex...>) {
    return {&TClassPool<kIndex>::Allocate...};
}
template <std::size_t... kIndex>
constexpr std::array<void (*)(void*), kClasses> Freers(std::index_sequence<kIndex...>) {
    return {&TClassPool<kIndex>::Free...};
}

inline constexpr std::array<void* (*)(), kClasses> kAllocate =
    Allocators(std::make_index_sequence<kClasses>());
inline constexpr std::array<void (*)(void*), kClasses> kFree =
    Freers(std::make_index_sequence<kClasses>());

}  // namespace pooled

// Objects of classes deriving from TPooledObject come from fixed-size pools,
// one per 16-byte size class up to kLargestPooled bytes (larger ones from the
// heap), aligned as operator new aligns. The glyph model makes and frees tens
// of objects per glyph, thousands of glyphs at a time (import, the private
// copy of export, decomposition). Address-sanitized builds use the heap, so
// that the sanitizer watches these objects too. A class deriving from it
// must be deleted through its own type or a base with a virtual destructor,
// as with any sized deallocation.
class TPooledObject {
public:
    static constexpr std::size_t kGranule = pooled::kGranule;
    static constexpr std::size_t kLargestPooled = pooled::kLargestPooled;

    static void* operator new(std::size_t aSize) {
#if QM_POOLED_ALLOCATION
        if (aSize <= kLargestPooled) return pooled::kAllocate[SizeClass(aSize)]();
#endif
        return ::operator new(aSize);
    }
    static void operator delete(void* aPointer, std::size_t aSize) {
#if QM_POOLED_ALLOCATION
        if (aSize <= kLargestPooled) {
            pooled::kFree[SizeClass(aSize)](aPointer);
            return;
        }
#endif
        ::operator delete(aPointer, aSize);
    }

private:
    static constexpr std::size_t SizeClass(std::size_t aSize) {
        return aSize == 0 ? 0 : (aSize - 1) / kGranule;
    }
};

}  // namespace qm
