/*
 * Flattens a feature set into rows of script, language system, feature and lookup, which the
 * filters then thin out. The filters drop rows from this list and leave the set itself alone;
 * Update rebuilds the list and so undoes them. Rows hold plain pointers into the set, so call
 * Update after the set has deleted any of these parts.
 */
#include "layout/featureset/FeatureArray.h"

#include <algorithm>
#include <unordered_set>

#include "layout/featureset/FeatureSet.h"
#include "layout/lookups/LookupKind.h"

namespace qm {

TOpenTypeFeatureArray::TOpenTypeFeatureArray(TOpenTypeFeatureSet* aFeatureSet)
    : fFeatureSet(aFeatureSet) {
    Update();
}

void TOpenTypeFeatureArray::Update() {
    fEntries.clear();
    for (TOpenTypeFeatureScript* script : fFeatureSet->Scripts()) {
        auto add = [&](TOpenTypeFeatureLanguage* aLanguage) {
            // A lookup gives one row per use: shared by two features in three language systems, it
            // appears six times.
            for (TOpenTypeFeature* feature : aLanguage->Features())
                for (TAbstractFeatureSetLookup* lookup : feature->Lookups())
                    fEntries.push_back({script, aLanguage, feature, lookup});
        };
        if (script->DefaultLanguage() != nullptr) add(script->DefaultLanguage());
        for (TOpenTypeFeatureLanguage* language : script->Languages())
            add(language);
    }
}

template <typename Pred>
void TOpenTypeFeatureArray::RemoveIf(Pred aPred) {
    std::erase_if(fEntries, aPred);
}

void TOpenTypeFeatureArray::RemoveGSUB() {
    RemoveIf([](const TOpenTypeFeatureArrayEntry& e) { return e.Lookup->IsGSUB(); });
}

void TOpenTypeFeatureArray::RemoveGPOS() {
    RemoveIf([](const TOpenTypeFeatureArrayEntry& e) { return e.Lookup->IsGPOS(); });
}

void TOpenTypeFeatureArray::RemoveAllFeaturesExcept(uint32_t aTag) {
    // Compares the packed tag value and looks at both tables' rows, since the feature alone
    // decides.
    RemoveIf(
        [&](const TOpenTypeFeatureArrayEntry& e) { return e.Feature->Tag().Signature != aTag; });
}

void TOpenTypeFeatureArray::RemoveAllGPOSLookupsExcept(TLookupKind aType) {
    RemoveIf([&](const TOpenTypeFeatureArrayEntry& e) {
        return e.Lookup->IsGPOS() && e.Lookup->GetLookupType() != aType;
    });
}

void TOpenTypeFeatureArray::RemoveAllGSUBLookupsExcept(TLookupKind aType) {
    RemoveIf([&](const TOpenTypeFeatureArrayEntry& e) {
        return e.Lookup->IsGSUB() && e.Lookup->GetLookupType() != aType;
    });
}

void TOpenTypeFeatureArray::RemoveGPOSLookupType(TLookupKind aType) {
    RemoveIf([&](const TOpenTypeFeatureArrayEntry& e) {
        return e.Lookup->IsGPOS() && e.Lookup->GetLookupType() == aType;
    });
}

void TOpenTypeFeatureArray::RemoveGSUBLookupType(TLookupKind aType) {
    RemoveIf([&](const TOpenTypeFeatureArrayEntry& e) {
        return e.Lookup->IsGSUB() && e.Lookup->GetLookupType() == aType;
    });
}

void TOpenTypeFeatureArray::RemoveDuplicateLookups() {
    std::unordered_set<const TAbstractFeatureSetLookup*> seen;
    // insert reports false for a lookup met before. The set is captured by reference, so copies of
    // the predicate made inside erase_if still share one memory of what was seen.
    RemoveIf([&](const TOpenTypeFeatureArrayEntry& e) { return !seen.insert(e.Lookup).second; });
}

bool TOpenTypeFeatureArray::LookupExists(const TAbstractFeatureSetLookup* aLookup) const {
    return std::any_of(fEntries.begin(), fEntries.end(),
                       [&](const TOpenTypeFeatureArrayEntry& e) { return e.Lookup == aLookup; });
}

}  // namespace qm
