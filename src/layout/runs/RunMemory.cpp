#include "layout/runs/RunMemory.h"

#include "layout/runs/RecycledBlocks.h"

namespace qm {

namespace {

// Pieces a thread keeps for its next runs: a long paragraph's worth.
constexpr size_t kSparePieces = 32;

// Set when the thread's spare pieces were freed at its end: runs that end
// later in that end free their pieces at once.
constinit thread_local bool tSpareGone = false;

// The calling thread's spare pieces, freed when the thread ends.
struct TSparePieces {
    std::vector<char*> Pieces;

    // Room for all, so handing a piece on never allocates.
    TSparePieces() { Pieces.reserve(kSparePieces); }
    TSparePieces(const TSparePieces&) = delete;
    TSparePieces& operator=(const TSparePieces&) = delete;
    ~TSparePieces() {
        tSpareGone = true;
        for (char* piece : Pieces)
            ::operator delete(piece);
    }
};

thread_local TSparePieces tSpare;

}  // namespace

TRunMemory::TRunMemory() : fArena(new TArena) {}

TRunMemory::~TRunMemory() {
    if (fArena->Live == 0)
        TArena::Release(fArena);
    else
        fArena->Orphaned = true;
}

void TRunMemory::Restart() {
    TArena& arena = *fArena;
    if (arena.Live != 0 || arena.Pieces.empty()) return;
    arena.Free.fill(nullptr);
    arena.Piece = 0;
    arena.Next = arena.Pieces[0];
    arena.End = arena.Next + kPieceSize;
}

void* TRunMemory::TArena::TakeFromNextPiece(size_t aSize) {
    if (!TRecycledBlocks::Keeping()) return nullptr;
    if (Piece + 1 < Pieces.size()) {
        ++Piece;
    } else {
        char* piece = nullptr;
        if (!tSpareGone && !tSpare.Pieces.empty()) {
            piece = tSpare.Pieces.back();
            tSpare.Pieces.pop_back();
        } else {
            piece = static_cast<char*>(::operator new(kPieceSize));
        }
        Pieces.push_back(piece);
        Piece = Pieces.size() - 1;
    }
    Next = Pieces[Piece] + aSize;
    End = Pieces[Piece] + kPieceSize;
    return Pieces[Piece];
}

void TRunMemory::TArena::Release(TArena* aArena) noexcept {
    for (char* piece : aArena->Pieces) {
        if (!tSpareGone && tSpare.Pieces.size() < kSparePieces)
            tSpare.Pieces.push_back(piece);
        else
            ::operator delete(piece);
    }
    delete aArena;
}

void* TRunMemory::TakeElsewhere(size_t aSize) {
    return TRecycledBlocks::Take(aSize);
}

void TRunMemory::GiveElsewhere(void* aBlock, size_t aSize) noexcept {
    TRecycledBlocks::Give(aBlock, aSize);
}

}  // namespace qm
