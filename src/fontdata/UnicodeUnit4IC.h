#pragma once

#include <QString>
#include <cstdint>

#include "fontdata/FontDataTypes.h"
#include "rtl/ObjectList.h"

namespace qm {

class TStream;

class TOVUnicodeArabicShapingEntry {
public:
    uint32_t CodePoint = 0;
    TOpenTypeJoiningTypes JoiningType = OTJTUndefined;
};

// The joining types of ArabicShaping.txt.
class TUnicodeArabicShapingEntries : public TObjectList<TOVUnicodeArabicShapingEntry> {
public:
    // An absent file gives an empty list.
    void LoadFromFile(const QString& TheFilename);
    void LoadFromStream(TStream& fsData);
    // The joining type of the character; OTJTUndefined when it is not listed.
    TOpenTypeJoiningTypes GetArabicShapingEntry(int64_t aCharMapping) const;

    bool SortedByCodepoint() const { return fSortedByCodepoint; }

private:
    bool fSortedByCodepoint = false;
};

class TOMPLPair {
public:
    uint32_t UnicodeValue = 0;
    uint32_t Mirror = 0;
};

// The mirrored-glyph pairs for right-to-left text ("0028; 0029 # ...").
class TUnicodeOMPL : public TObjectList<TOMPLPair> {
public:
    void LoadFromFile(const QString& Filename);
    void LoadFromStream(TStream& fsData);
    // True with the partner in vMirror when the character has one.
    bool Exists(int64_t aCharMapping, int64_t& vMirror) const;

    bool SortedByCodepoint() const { return fSortedByCodepoint; }

private:
    bool fSortedByCodepoint = false;
};

// The process-wide instances; created and owned by the global font-data module.
extern TUnicodeArabicShapingEntries* UnicodeArabicShaping;
extern TUnicodeOMPL* UnicodeOMPL;

}  // namespace qm
