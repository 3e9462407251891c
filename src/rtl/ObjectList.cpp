#include "rtl/ObjectList.h"

namespace qm {

void RaiseListIndexError(qsizetype aIndex) {
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(aIndex));
}

void RaiseListOwnershipError(bool aOwnsObjects) {
    throw EListError(aOwnsObjects
                         ? QStringLiteral("List owns its items: a reference cannot be added")
                         : QStringLiteral("List refers to items it does not own"));
}

}  // namespace qm
