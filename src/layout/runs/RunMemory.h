#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace qm {

// The memory of one glyph run's slots and trace nodes. A run makes them by
// the thousand, one after another, and frees them all at once: they are
// carved from large pieces in the order they are made, so a run's slots lie
// side by side, and the pieces serve the thread's next run when this one
// ends. A block freed while the run lives serves the run's next block of its
// size. Objects made without a run (or while freed memory is not kept, as in
// the sanitizer build) come from the recycled blocks; every block records
// where it came from, so each goes back where it belongs. A block may outlive
// the memory it came from: the pieces then go when the last block does.
// A run's memory serves one thread at a time.
class TRunMemory {
public:
    TRunMemory();
    TRunMemory(const TRunMemory&) = delete;
    TRunMemory& operator=(const TRunMemory&) = delete;
    ~TRunMemory();

    // A block of aSize bytes for an object of the run aMemory (nil: of no run).
    static void* Take(TRunMemory* aMemory, size_t aSize) {
        const size_t size = (aSize + sizeof(THeader) + kStep - 1) / kStep * kStep;
        TArena* owner = aMemory != nullptr && size <= kLargest ? aMemory->fArena : nullptr;
        void* block = owner != nullptr ? owner->TakeBlock(size) : nullptr;
        if (block == nullptr) {
            owner = nullptr;
            block = TakeElsewhere(size);
        }
        return ::new (block) THeader{owner, size} + 1;
    }
    // Takes back a block Take gave.
    static void Give(void* aObject) noexcept {
        if (aObject == nullptr) return;
        THeader* header = static_cast<THeader*>(aObject) - 1;
        if (header->Owner != nullptr)
            header->Owner->GiveBlock(header, header->Size);
        else
            GiveElsewhere(header, header->Size);
    }
    // Blocks of the run that are still in use.
    size_t LiveBlocks() const { return fArena->Live; }
    // Once every block was given back, the run uses its memory again from
    // the start; otherwise nothing changes.
    void Restart();

private:
    static constexpr size_t kStep = 16;
    // Larger blocks are rare; they come from the recycled blocks.
    static constexpr size_t kLargest = 1024;
    static constexpr size_t kPieceSize = size_t(64) << 10;

    // The pieces and free blocks; it lives on while blocks of a run whose
    // memory has gone are still in use.
    struct TArena {
        // The pieces in use, the current one at Piece.
        std::vector<char*> Pieces;
        size_t Piece = 0;
        char* Next = nullptr;
        char* End = nullptr;
        size_t Live = 0;
        // Set when the run's memory went while blocks were in use.
        bool Orphaned = false;
        // Freed blocks by size.
        std::array<void*, kLargest / kStep + 1> Free{};

        void* TakeBlock(size_t aSize) {
            void* block = Free[aSize / kStep];
            if (block != nullptr) {
                Free[aSize / kStep] = *static_cast<void**>(block);
            } else if (size_t(End - Next) >= aSize) {
                block = Next;
                Next += aSize;
            } else {
                block = TakeFromNextPiece(aSize);
                if (block == nullptr) return nullptr;
            }
            ++Live;
            return block;
        }
        void GiveBlock(void* aBlock, size_t aSize) noexcept {
            *static_cast<void**>(aBlock) = Free[aSize / kStep];
            Free[aSize / kStep] = aBlock;
            if (--Live == 0 && Orphaned) Release(this);
        }
        // Nil when freed memory is not kept.
        void* TakeFromNextPiece(size_t aSize);
        // Frees aArena and hands its pieces on.
        static void Release(TArena* aArena) noexcept;
    };

    struct alignas(16) THeader {
        TArena* Owner;
        size_t Size;
    };
    static_assert(sizeof(THeader) == kStep);

    static void* TakeElsewhere(size_t aSize);
    static void GiveElsewhere(void* aBlock, size_t aSize) noexcept;

    TArena* fArena;
};

}  // namespace qm
