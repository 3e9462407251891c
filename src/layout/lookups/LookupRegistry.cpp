#include "layout/lookups/LookupRegistry.h"

#include <mutex>

#include "layout/LayoutExceptions.h"
#include "layout/gpos/CursiveAttachment.h"
#include "layout/gpos/MarkAttachment.h"
#include "layout/gpos/PairAdjustment.h"
#include "layout/gpos/SingleAdjustment.h"
#include "layout/gsub/AlternateSubstitution.h"
#include "layout/gsub/LigatureSubstitution.h"
#include "layout/gsub/MultipleSubstitution.h"
#include "layout/gsub/ReverseChaining.h"
#include "layout/gsub/SingleSubstitution.h"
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
    // The model's lookup types. A new one is a unit (the lookup and its
    // sub-table, in gpos/ or gsub/), its kind and row in LookupKind.h and one
    // line here.
    lookups.Add<TGPOSSingleLookup>(TLookupKind::SingleAdjustment);
    lookups.Add<TGPOSPairLookup>(TLookupKind::PairAdjustment);
    lookups.Add<TGPOSMarkToXXXLookup>(TLookupKind::MarkToBase);
    lookups.Add<TGPOSMarkToMarkLookup>(TLookupKind::MarkToMark);
    lookups.Add<TGPOSChainedContextLookup>(TLookupKind::ChainedContextPositioning);
    lookups.Add<TGPOSMarkToLigatureLookup>(TLookupKind::MarkToLigature);
    lookups.Add<TGPOSCursiveLookup>(TLookupKind::CursiveAttachment);
    lookups.Add<TGSUBSingleLookup>(TLookupKind::SingleSubstitution);
    lookups.Add<TGSUBMultipleLookup>(TLookupKind::MultipleSubstitution);
    lookups.Add<TGSUBAlternateLookup>(TLookupKind::Alternate);
    lookups.Add<TGSUBLigatureLookup>(TLookupKind::Ligature);
    lookups.Add<TGSUBChainedContextLookup>(TLookupKind::ChainingContext);
    lookups.Add<TGSUBRevChainingContextLookup>(TLookupKind::ReverseChainingContext);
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

void TLookupRegistry::AddKind(TLookupKind aKind, TLookupFactory aFactory) {
    bool isGSUB = false;
    int number = 0;
    LookupKindToSpec(aKind, isGSUB, number);
    // A kind that names no table's lookup type would land on type 0, in place
    // of the class that reads every type without one of its own.
    if (number == 0 || !(IsGPOSLookupKind(aKind) || IsGSUBLookupKind(aKind)))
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
