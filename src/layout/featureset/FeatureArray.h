#pragma once

#include <cstdint>
#include <vector>

#include "core/ObjectEx.h"

namespace qm {

enum class TLookupKind : int32_t;

class TAbstractFeatureSetLookup;
class TOpenTypeFeature;
class TOpenTypeFeatureLanguage;
class TOpenTypeFeatureScript;
class TOpenTypeFeatureSet;

// One use of a lookup: through this feature of this language system of this script.
struct TOpenTypeFeatureArrayEntry {
    TOpenTypeFeatureScript* Script;
    TOpenTypeFeatureLanguage* Language;
    TOpenTypeFeature* Feature;
    TAbstractFeatureSetLookup* Lookup;
};

// The set's scripts, language systems, features and lookups as one flat list,
// which callers narrow down with the filters, e.g. to the kern pair lookups.
class TOpenTypeFeatureArray : public TObjectEx {
public:
    explicit TOpenTypeFeatureArray(TOpenTypeFeatureSet* aFeatureSet);

    const std::vector<TOpenTypeFeatureArrayEntry>& Entries() const { return fEntries; }
    qsizetype Count() const { return qsizetype(fEntries.size()); }

    // Per script, the default language system first, then the others in order.
    void Update();
    void RemoveGSUB();
    void RemoveGPOS();
    void RemoveAllFeaturesExcept(uint32_t aTag);
    // Entries of the other table stay.
    void RemoveAllGPOSLookupsExcept(TLookupKind aType);
    void RemoveAllGSUBLookupsExcept(TLookupKind aType);
    void RemoveGPOSLookupType(TLookupKind aType);
    void RemoveGSUBLookupType(TLookupKind aType);
    // Keeps the first entry of every lookup.
    void RemoveDuplicateLookups();
    bool LookupExists(const TAbstractFeatureSetLookup* aLookup) const;

private:
    template <typename Pred>
    void RemoveIf(Pred aPred);

    TOpenTypeFeatureSet* fFeatureSet;
    std::vector<TOpenTypeFeatureArrayEntry> fEntries;
};

}  // namespace qm
