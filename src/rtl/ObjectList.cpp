#include "rtl/ObjectList.h"

namespace qm {

void RaiseListIndexError(qsizetype aIndex) {
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(aIndex));
}

}  // namespace qm
