#include "layout/lookups/LookupRegistry.h"

#include <mutex>

#include "layout/LayoutExceptions.h"
#include "layout/lookups/ContextLookup.h"
#include "layout/lookups/ExtensionLookup.h"
#include "rtl/Format.h"

namespace qm {

namespace {

[[noreturn]] void RaiseUnsupported(int32_t aType) {
    throw EFeatureSetException(
        Format(QStringLiteral("Unsupported Lookup type \"%d\""), {int32_t(aType & 0xFF)}));
}

TLookupRegistry gProcessRegistry;
// Set once by RegisterLayoutLookups, before the threads that read it start.
const TLookupRegistry* gRegistry = nullptr;

}  // namespace

void FillLayoutLookups(TLookupRegistry& aRegistry) {
    TLookupRegistry& lookups = aRegistry;
    // What a table holds beside the model's lookup types.
    lookups.AddTableOnly<TGSUBUnknownLookup>(TLookupType::ltGSUB, 0);
    lookups.AddTableOnly<TGPOSUnknownLookup>(TLookupType::ltGPOS, 0);
    lookups.AddTableOnly<TGSUBExtensionLookup>(TLookupType::ltGSUB, 7);
    lookups.AddTableOnly<TGPOSExtensionLookup>(TLookupType::ltGPOS, 9);
    // Plain context lookups are read into chained ones' model and kind.
    lookups.AddTableOnly<TGSUBContextLookup>(TLookupType::ltGSUB, 5);
    lookups.AddTableOnly<TGPOSContextLookup>(TLookupType::ltGPOS, 7);
    // The model's lookup types, from their kinds' rows.
    for (const TLookupKindRow& row : kLookupKinds)
        if (row.New != nullptr) lookups.Add(row.Kind, row.New);
}

void RegisterLayoutLookups() {
    static std::once_flag filled;
    // A registration that raises leaves the flag unset and the registry unused.
    std::call_once(filled, [] {
        FillLayoutLookups(gProcessRegistry);
        gProcessRegistry.CheckFallbacks();
        gRegistry = &gProcessRegistry;
    });
}

const TLookupRegistry& LayoutLookups() {
    if (gRegistry == nullptr)
        throw EFeatureSetException(
            QStringLiteral("The layout lookup classes are used before RegisterLayoutLookups"));
    return *gRegistry;
}

TLookupRegistryStandIn::TLookupRegistryStandIn(const TLookupRegistry& aRegistry)
    : fPrevious(gRegistry) {
    gRegistry = &aRegistry;
}

TLookupRegistryStandIn::~TLookupRegistryStandIn() {
    gRegistry = fPrevious;
}

void TLookupRegistry::Add(TLookupKind aKind, TLookupFactory aFactory) {
    bool isGSUB = false;
    int number = 0;
    LookupTypeToSpec(aKind, isGSUB, number);
    // A kind that names no table's lookup type would land on type 0, in place
    // of the class that reads every type without one of its own.
    if (number == 0 || !(IsGPOSLookupType(aKind) || IsGSUBLookupType(aKind)))
        throw EFeatureSetException(
            Format(QStringLiteral("Lookup kind %d has no lookup type of GSUB or GPOS; its class "
                                  "cannot be registered"),
                   {int32_t(aKind)}));
    AddTableType(isGSUB ? TLookupType::ltGSUB : TLookupType::ltGPOS, uint16_t(number), aFactory);
    fByKind[aKind] = std::move(aFactory);
}

void TLookupRegistry::AddTableType(TLookupType aTable, uint16_t aType, TLookupFactory aFactory) {
    fByTableType[{aTable, aType}] = std::move(aFactory);
}

void TLookupRegistry::CheckFallbacks() const {
    for (const auto& [table, name] :
         {std::pair{TLookupType::ltGSUB, "GSUB"}, std::pair{TLookupType::ltGPOS, "GPOS"}})
        if (fByTableType.count({table, uint16_t(0)}) == 0)
            throw EFeatureSetException(
                Format(QStringLiteral("No class reads the %s lookups of unknown types"),
                       {QString::fromLatin1(name)}));
}

const TLookupFactory& TLookupRegistry::ByKind(TLookupKind aKind) const {
    const auto it = fByKind.find(aKind);
    if (it == fByKind.end() || aKind == TLookupKind::Unknown) RaiseUnsupported(int32_t(aKind));
    return it->second;
}

bool TLookupRegistry::HasKind(TLookupKind aKind) const {
    return aKind != TLookupKind::Unknown && fByKind.count(aKind) > 0;
}

const TLookupFactory& TLookupRegistry::ByTableType(TLookupType aTable, uint16_t aType) const {
    auto it = fByTableType.find({aTable, aType});
    if (it == fByTableType.end()) it = fByTableType.find({aTable, uint16_t(0)});
    if (it == fByTableType.end()) RaiseUnsupported(aType);
    return it->second;
}

}  // namespace qm
