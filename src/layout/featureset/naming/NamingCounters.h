#pragma once

#include <cstdint>
#include <vector>

#include "fontdata/registries/OpenTypeFeatures.h"

namespace qm {

enum class TLookupKind : int32_t;

class TAbstractFeatureSetLookup;

struct TFeatureNamingEntry {
    TOpenTypeFeatureTagRec Feature;
    int32_t Count;
};

// How many features of each tag automatic naming has met so far, in the order
// the tags were first met.
class TFeatureNamingCounter {
public:
    // 0 for a tag not met yet.
    int32_t GetCount(const TOpenTypeFeatureTagRec& aTag) const;
    // The tag's count after counting one more feature.
    int32_t IncGetCount(const TOpenTypeFeatureTagRec& aTag);
    const std::vector<TFeatureNamingEntry>& Entries() const { return fEntries; }

private:
    std::vector<TFeatureNamingEntry> fEntries;
};

struct TLookupNamingEntry {
    TLookupKind LookupType;
    int32_t Count;
};

// How many lookups of each internal type code automatic naming has met so far.
class TLookupNamingCounter {
public:
    int32_t IncGetCount(TLookupKind aLookupType);
    int32_t IncGetCount(const TAbstractFeatureSetLookup& aLookup);
    const std::vector<TLookupNamingEntry>& Entries() const { return fEntries; }

private:
    std::vector<TLookupNamingEntry> fEntries;
};

}  // namespace qm
