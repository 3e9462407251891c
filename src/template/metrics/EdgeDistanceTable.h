#pragma once

#include <cstdint>
#include <vector>

namespace qm {

// The edges of one side of a glyph raster (one column per inked row), arranged
// so that the nearest of them to a point of another glyph is found by one
// binary search instead of a walk over the rows.
//
// An edge of row r and column c stands for the point (Sign * c, r). Asked from
// row y at position t, the squared distance to it is (t - Sign * c)^2 + (r - y)^2:
// for a fixed y a parabola in t per edge, all of the same shape. Their lower
// envelope, one list of pieces per query row, tells which edge is nearest for
// any t. The pieces are worked out in exact integer terms up to the division
// that places each boundary; a caller that needs the distance as it would come
// out of its own floating-point formula evaluates the piece found and its two
// neighbours with that formula (Candidates), which covers a t that rounding
// puts on the wrong side of a boundary.
class TEdgeDistanceTable {
public:
    struct TPiece {
        double Start;  // where this edge becomes the nearest; -infinity for the first
        int32_t Column;
        int32_t Row;
    };

    // aColumns[r] is the edge column of row r, or -1 for a row without ink.
    void Build(const std::vector<int32_t>& aColumns, int32_t aSign);

    bool Empty() const { return fPieces.empty(); }
    int32_t Rows() const { return int32_t(fRowStart.size()) - 1; }

    // The piece nearest at aT for a point of row aRow (0 <= aRow < Rows()),
    // with its neighbours: [aFirst, aLast) holds one to three pieces.
    void Candidates(int32_t aRow, double aT, const TPiece*& aFirst, const TPiece*& aLast) const;
    // The same, the search starting from aHint, the place within the row's
    // pieces a call for a nearby aT gave (anything else starts afresh); aHint
    // then holds this call's place. Repeated measurements of one pair move
    // each edge's aT a little at a time, so a walk from the last place is
    // shorter than a binary search.
    void Candidates(int32_t aRow, double aT, uint32_t& aHint, const TPiece*& aFirst,
                    const TPiece*& aLast) const;
    // A hint that makes Candidates search afresh.
    static constexpr uint32_t kNoHint = UINT32_MAX;

private:
    std::vector<TPiece> fPieces;
    // The pieces of row y are fPieces[fRowStart[y] .. fRowStart[y + 1]).
    std::vector<uint32_t> fRowStart;
};

}  // namespace qm
