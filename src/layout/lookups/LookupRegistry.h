#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "layout/featureset/FeatureSetObject.h"
#include "layout/lookups/LookupKind.h"

namespace qm {

class TAbstractFeatureSetLookup;
class TOpenTypeFeatureSet;

using TLookupFactory =
    std::function<std::unique_ptr<TAbstractFeatureSetLookup>(TOpenTypeFeatureSet*)>;

// The lookup classes of the layout model. Project files and copies name a
// lookup by its kind (TLookupKind); font files by its table and the OpenType
// lookup type there.
// The process's registry is filled once at start-up and only read afterwards,
// so readers and writers on any thread use it without a lock.
class TLookupRegistry {
public:
    // A lookup type of the model: found by aKind and by the table and lookup
    // type that aKind stands for. Raises EFeatureSetException for a kind that
    // stands for no lookup type of GSUB or GPOS.
    template <typename TLookup>
    void Add(TLookupKind aKind) {
        Add(aKind, [](TOpenTypeFeatureSet* aSet) -> std::unique_ptr<TAbstractFeatureSetLookup> {
            return std::make_unique<TLookup>(aSet);
        });
    }
    void Add(TLookupKind aKind, TLookupFactory aFactory);
    // A lookup that only a table holds (extensions, unknown types): found by
    // table and lookup type alone. Type 0 stands for every type of the table
    // without a class of its own.
    template <typename TLookup>
    void AddTableOnly(TLookupType aTable, uint16_t aType) {
        AddTableType(aTable, aType,
                     [](TOpenTypeFeatureSet* aSet) -> std::unique_ptr<TAbstractFeatureSetLookup> {
                         return std::make_unique<TLookup>(aSet);
                     });
    }

    // Raises EFeatureSetException when either table lacks its class for type 0
    // (lookups of types without a class of their own would not be read).
    void CheckFallbacks() const;

    // Raises EFeatureSetException "Unsupported Lookup type \"%d\"" (the low
    // byte) for a kind without a class, and for the unknown kind.
    const TLookupFactory& ByKind(TLookupKind aKind) const;
    bool HasKind(TLookupKind aKind) const;
    // The class of type 0 where aType has none; raises as ByKind when neither has.
    const TLookupFactory& ByTableType(TLookupType aTable, uint16_t aType) const;
    const TLookupFactory& GSUBType(uint16_t aType) const {
        return ByTableType(TLookupType::ltGSUB, aType);
    }
    const TLookupFactory& GPOSType(uint16_t aType) const {
        return ByTableType(TLookupType::ltGPOS, aType);
    }

private:
    void AddTableType(TLookupType aTable, uint16_t aType, TLookupFactory aFactory);

    std::map<TLookupKind, TLookupFactory> fByKind;
    std::map<std::pair<TLookupType, uint16_t>, TLookupFactory> fByTableType;
};

// Adds every lookup class of the layout model to aRegistry.
void FillLayoutLookups(TLookupRegistry& aRegistry);

// Fills the process's registry (FillLayoutLookups, then CheckFallbacks).
// main() and every test program call it once at start-up, with the other
// process services and before any font or project is read; a second call does
// nothing. A registration that fails raises here, so the process does not start.
void RegisterLayoutLookups();

// The registry in use: the process's, or a test's stand-in while a
// TLookupRegistryStandIn lives. Raises when RegisterLayoutLookups was not called.
const TLookupRegistry& LayoutLookups();

// For tests whose sets hold stand-in lookup classes: aRegistry is the registry
// in use until this goes out of scope. Only while no other thread uses layout.
class TLookupRegistryStandIn {
public:
    explicit TLookupRegistryStandIn(const TLookupRegistry& aRegistry);
    ~TLookupRegistryStandIn();
    TLookupRegistryStandIn(const TLookupRegistryStandIn&) = delete;
    TLookupRegistryStandIn& operator=(const TLookupRegistryStandIn&) = delete;

private:
    const TLookupRegistry* fPrevious;
};

}  // namespace qm
