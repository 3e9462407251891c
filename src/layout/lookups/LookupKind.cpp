#include "layout/lookups/LookupKind.h"

namespace qm {

const TLookupKindRow* LookupKindRow(TLookupKind aKind) {
    for (const TLookupKindRow& row : kLookupKinds)
        if (row.Kind == aKind) return &row;
    return nullptr;
}

bool IsGPOSLookupKind(TLookupKind aKind) {
    const TLookupKindRow* row = LookupKindRow(aKind);
    return row != nullptr && !row->GSUB;
}

bool IsGSUBLookupKind(TLookupKind aKind) {
    const TLookupKindRow* row = LookupKindRow(aKind);
    return row != nullptr && row->GSUB && row->Number != 0;
}

bool IsChainedContextLookupKind(TLookupKind aKind) {
    const TLookupKindRow* row = LookupKindRow(aKind);
    return row != nullptr && row->ChainedContext;
}

QString LookupKindName(TLookupKind aKind) {
    const TLookupKindRow* row = LookupKindRow(aKind);
    return row != nullptr ? QString::fromLatin1(row->Name) : QString();
}

void LookupKindToSpec(TLookupKind aKind, bool& aIsGSUB, int& aNumber) {
    const TLookupKindRow* row = LookupKindRow(aKind);
    aIsGSUB = !IsGPOSLookupKind(aKind);
    aNumber = row != nullptr ? row->Number : 0;
}

int LookupKindSpecNumber(TLookupKind aKind) {
    bool isGSUB = false;
    int number = 0;
    LookupKindToSpec(aKind, isGSUB, number);
    return number;
}

int LookupImageIndex(int aIndex) {
    return aIndex + 180;
}

int LookupKindImageIndex(TLookupKind aKind) {
    const TLookupKindRow* row = LookupKindRow(aKind);
    return LookupImageIndex(row != nullptr ? row->Icon : 3);
}

}  // namespace qm
