/*
 * Builds the grid and raises its range errors, keeping the message formatting out of the inline
 * accessors.
 */
#include "outline/DynamicIntegerArray.h"

#include "rtl/Exceptions.h"

namespace qm {

TDynamicIntegerArray::TDynamicIntegerArray(int32_t Rows, int32_t Columns, int32_t InitialValue) {
    if (Rows < 0 || Columns < 0)
        throw EArgumentOutOfRangeException(
            QStringLiteral("Grid size %1 x %2 is negative").arg(Rows).arg(Columns));
    fRows = Rows;
    fColumns = Columns;
    // Widening before multiplying avoids 32-bit overflow: 50000 x 50000 cells exceed int32_t.
    fMatrix.assign(size_t(Rows) * size_t(Columns), InitialValue);
}

void TDynamicIntegerArray::RaiseOutside(int32_t Row, int32_t Column) {
    throw EArgumentOutOfRangeException(
        QStringLiteral("Grid position (%1, %2) is out of range").arg(Row).arg(Column));
}

}  // namespace qm
