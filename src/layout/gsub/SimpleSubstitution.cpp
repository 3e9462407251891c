#include "layout/gsub/SimpleSubstitution.h"

namespace qm {

TGSUBSimpleItemType TGSUBSimpleItem::ItemType() const {
    if (fInput.Count() == 1) {
        if (fMarkedAsAlternate) return sitAlternate;
        return fOutput.Count() == 1 ? sitSingle : sitMultiple;
    }
    return fOutput.Count() == 1 ? sitLigature : sitInvalid;
}

}  // namespace qm
