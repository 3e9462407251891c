#pragma once

#include <cstddef>

namespace qm {

// Memory for the small objects shaping makes and frees by the thousand: the
// slots of a run and the nodes of its trace. Every keystroke in a preview
// shapes its text anew, so freed blocks are kept by size (up to a limit) for
// the objects of the next run instead of going back to the allocator, whose
// bookkeeping for thousands of small blocks cost more than the shaping.
// Each thread keeps some free blocks of its own, taken and given without a
// lock, and trades the rest with the other threads in batches. Under the
// address sanitizer every block goes back to the allocator, so a use after
// free is still caught.
class TRecycledBlocks {
public:
    // A block of aSize bytes, aligned as operator new aligns.
    static void* Take(size_t aSize);
    // Takes back a block that Take gave for aSize bytes.
    static void Give(void* aBlock, size_t aSize) noexcept;
};

}  // namespace qm
