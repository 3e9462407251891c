#include "fontdata/registries/OpenTypeLookupTypes.h"

#include <QStringList>

namespace qm {

namespace {

struct TLookupKind {
    int Kind;
    const char* Name;
    bool GSUB;
    int Number;  // the OpenType lookup type
    int Icon;    // LookupImageIndex argument
};

constexpr TLookupKind kLookupKinds[] = {
    {0, "Unknown", true, 0, 3},
    {1, "SingleAdjustment", false, 1, 4},
    {2, "PairAdjustment", false, 2, 5},
    {3, "MarkToBase", false, 4, 6},
    {4, "MarkToMark", false, 6, 7},
    {5, "ChainedContextPositioning", false, 8, 10},
    {6, "MarkToLigature", false, 5, 8},
    {7, "CursiveAttachment", false, 3, 9},
    {8, "ContextPositioning", false, 7, 3},
    {11, "SingleSubstitution", true, 1, 11},
    {12, "MultipleSubstitution", true, 2, 12},
    {13, "Alternate", true, 3, 13},
    {14, "Ligature", true, 4, 14},
    {15, "ChainingContext", true, 6, 15},
    {16, "Context", true, 5, 3},
    {17, "ReverseChainingContext", true, 8, 3},
    {255, "Extension", true, 0, 3},
};

const TLookupKind* FindKind(int aKind) {
    for (const TLookupKind& kind : kLookupKinds) {
        if (kind.Kind == aKind) return &kind;
    }
    return nullptr;
}

}  // namespace

QString ValueFormatToString(uint16_t aFlags) {
    static const char* const kNames[] = {"XPlacement", "YPlacement", "XAdvance",   "YAdvance",
                                         "XPlaDevice", "YPlaDevice", "XAdvDevice", "YAdvDevice"};
    QStringList names;
    for (int bit = 0; bit < 8; ++bit) {
        if (aFlags & (1u << bit)) names << QLatin1String(kNames[bit]);
    }
    return QLatin1Char('[') + names.join(QLatin1Char(',')) + QLatin1Char(']');
}

int ValueFormatSize(uint16_t aFlags) {
    int size = 0;
    for (int bit = 0; bit < 8; ++bit) {
        if (aFlags & (1u << bit)) size += 2;
    }
    return size;
}

bool IsGPOSLookupType(int aKind) {
    return aKind >= 1 && aKind <= 8;
}
bool IsGSUBLookupType(int aKind) {
    return aKind >= 11 && aKind <= 17;
}
bool IsUnknownLookupType(int aKind) {
    return aKind == 0;
}

bool IsChainedContextLookupType(int aKind) {
    return aKind == 5 || aKind == 8 || aKind == 15 || aKind == 16 || aKind == 17;
}

QString LookupTypeToName(int aKind) {
    const TLookupKind* kind = FindKind(aKind);
    return kind != nullptr ? QString::fromLatin1(kind->Name) : QString();
}

void LookupTypeToSpec(int aKind, bool& aIsGSUB, int& aNumber) {
    const TLookupKind* kind = FindKind(aKind);
    aIsGSUB = !IsGPOSLookupType(aKind);
    aNumber = kind != nullptr ? kind->Number : 0;
}

int LookupTypeToSpecNumber(int aKind) {
    bool isGSUB = false;
    int number = 0;
    LookupTypeToSpec(aKind, isGSUB, number);
    return number;
}

int LookupImageIndex(int aIndex) {
    return aIndex + 180;
}

int LookupTypeImageIndex(int aKind) {
    const TLookupKind* kind = FindKind(aKind);
    return LookupImageIndex(kind != nullptr ? kind->Icon : 3);
}

}  // namespace qm
