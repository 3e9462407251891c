#pragma once

#include <vector>

namespace qm {

class TStream;
class TVarValueRecord;

// The DeltaSetIndexMap of HVAR and VVAR: one value record per item (glyph),
// not owned, written with as few bits as its largest indexes need.
class TDeltaSetIndexMap : public std::vector<const TVarValueRecord*> {
public:
    // Entries that repeat the one before them at the end are left out: a
    // reader uses the last entry for every item beyond the map. Format 1
    // (a 32-bit count) only when more than 65535 entries remain.
    void SaveToStream(TStream& aStream) const;
};

}  // namespace qm
