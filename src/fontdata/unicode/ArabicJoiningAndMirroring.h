#pragma once

#include <QString>
#include <cstdint>

#include "rtl/ObjectList.h"

namespace qm {

class TStream;

enum TOpenTypeJoiningTypes : uint8_t {
    OTJTUndefined,
    OTJTRightJoining,
    OTJTLeftJoining,
    OTJTDualJoining,
    OTJTJoinCausing,
    OTJTNonJoining,
    OTJTTransparent
};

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

// Single characters between UTF-16 and a Windows code page (the legacy encodings
// of cmap subtables). The East Asian code pages 936, 949 and 950 go through the
// program's own tables, which name records use too, so that a cmap subtable and
// a name record of one encoding agree (glibc's Big5 puts 249 characters of code
// page 950 in the private-use area); the others through glibc's iconv tables.
// A code of 256 or more is a lead byte (code >> 8) and a trail byte. The UTF-16
// code unit of the code, or -1 for a negative code, a code the code page does
// not define, or one that decodes to other than exactly one code unit.
int32_t CodePageCharToUnicode(int32_t aCode, uint32_t aCodePage);
// The code of a UTF-16 code unit in the code page: one byte, or lead byte * 256 +
// trail byte; -1 for a negative value and for a character the code page lacks
// (no look-alike substitute is taken).
int32_t UnicodeToCodePageChar(int32_t aChar, uint32_t aCodePage);

}  // namespace qm
