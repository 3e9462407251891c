#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qm {

// The integer grid the bitmap tracer marks pixels, corners and visited cells on.
// Reads around the edge are tolerant: with AllowOneBorderAroundActualArray a
// one-cell frame around the grid, and with AllowOutOfBoundingBox every position
// outside it, reads as OutOfBoundingValue and ignores writes, so neighbourhood
// scans at the border need no bounds tests of their own.
//
// Any other position outside the grid raises EArgumentOutOfRangeException
// instead of touching memory that is not the grid's.
class TDynamicIntegerArray {
public:
    // Rows or Columns below 0 raise EArgumentOutOfRangeException; 0 gives an empty grid.
    TDynamicIntegerArray(int32_t Rows, int32_t Columns, int32_t InitialValue);

    int32_t GetValue(int32_t Row, int32_t Column) const {
        if (IsOutside(Row, Column)) return fOutOfBoundingValue;
        return fMatrix[CellIndex(Row, Column)];
    }
    void SetValue(int32_t Row, int32_t Column, int32_t Value) {
        if (IsOutside(Row, Column)) return;
        fMatrix[CellIndex(Row, Column)] = Value;
    }

    int32_t Rows() const { return fRows; }
    int32_t Columns() const { return fColumns; }

    // The cells row after row, Columns() to a row, for loops over the whole
    // grid that need no rules at its edge.
    int32_t* Cells() { return fMatrix.data(); }
    const int32_t* Cells() const { return fMatrix.data(); }

    bool AllowOneBorderAroundActualArray() const { return fAllowOneBorderAroundActualArray; }
    void SetAllowOneBorderAroundActualArray(bool aValue) {
        fAllowOneBorderAroundActualArray = aValue;
    }
    bool AllowOutOfBoundingBox() const { return fAllowOutOfBoundingBox; }
    void SetAllowOutOfBoundingBox(bool aValue) { fAllowOutOfBoundingBox = aValue; }
    int32_t OutOfBoundingValue() const { return fOutOfBoundingValue; }
    void SetOutOfBoundingValue(int32_t aValue) { fOutOfBoundingValue = aValue; }

private:
    // True when the position reads as OutOfBoundingValue under the switches.
    bool IsOutside(int32_t Row, int32_t Column) const {
        if (fAllowOneBorderAroundActualArray &&
            (Row == -1 || Row == fRows || Column == -1 || Column == fColumns))
            return true;
        return fAllowOutOfBoundingBox && !Inside(Row, Column);
    }
    bool Inside(int32_t Row, int32_t Column) const {
        return Row >= 0 && Row < fRows && Column >= 0 && Column < fColumns;
    }
    size_t CellIndex(int32_t Row, int32_t Column) const {
        if (!Inside(Row, Column)) RaiseOutside(Row, Column);
        return size_t(Row) * size_t(fColumns) + size_t(Column);
    }
    [[noreturn]] static void RaiseOutside(int32_t Row, int32_t Column);

    // Row after row, Columns cells each.
    std::vector<int32_t> fMatrix;
    int32_t fRows = 0;
    int32_t fColumns = 0;
    bool fAllowOneBorderAroundActualArray = false;
    bool fAllowOutOfBoundingBox = false;
    int32_t fOutOfBoundingValue = 0;
};

}  // namespace qm
