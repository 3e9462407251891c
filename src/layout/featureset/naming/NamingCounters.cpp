/*
 * Counts features per tag and lookups per kind by linear search in small entry lists that grow in
 * the order of first meeting.
 */
#include "layout/featureset/naming/NamingCounters.h"

#include "layout/lookups/FeatureSetLookup.h"
#include "layout/lookups/LookupKind.h"

namespace qm {

int32_t TFeatureNamingCounter::GetCount(const TOpenTypeFeatureTagRec& aTag) const {
    for (const TFeatureNamingEntry& entry : fEntries)
        if (entry.Feature == aTag) return entry.Count;
    return 0;
}

// The first call for a tag appends an entry and returns 1, the next returns 2, so the result can
// serve directly as a running number.
int32_t TFeatureNamingCounter::IncGetCount(const TOpenTypeFeatureTagRec& aTag) {
    for (TFeatureNamingEntry& entry : fEntries)
        if (entry.Feature == aTag) return ++entry.Count;
    fEntries.push_back({aTag, 1});
    return 1;
}

int32_t TLookupNamingCounter::IncGetCount(TLookupKind aLookupType) {
    for (TLookupNamingEntry& entry : fEntries)
        if (entry.LookupType == aLookupType) return ++entry.Count;
    fEntries.push_back({aLookupType, 1});
    return 1;
}

int32_t TLookupNamingCounter::IncGetCount(const TAbstractFeatureSetLookup& aLookup) {
    return IncGetCount(aLookup.GetLookupType());
}

}  // namespace qm
