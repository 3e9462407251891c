#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "fontdata/types/SfntRecords.h"

namespace qm {

class TStream;
class TorvResourceGroupInline;

// The Unicode values of one code page, read from a code-page map: "#" comment
// lines, then "CODE;UNICODE" lines in hexadecimal. Only characters a font would
// draw are kept (U+0020..U+007E, U+00A0..U+D7FF, U+F900..U+10FFFF); with
// IgnoreLatin1 (the default) the characters of Windows-1252 are left out too,
// since every font is assumed to have them and they would make every Western
// code page look covered.
class TCodePageList {
public:
    TCodePageList() = default;

    bool IgnoreLatin1() const { return FIgnoreLatin1; }
    void SetIgnoreLatin1(bool aValue) { FIgnoreLatin1 = aValue; }

    // Both replace the list. Unreadable data leaves it empty, malformed lines are
    // skipped; nothing raises. A missing file gives an empty list.
    void LoadFromStream(TStream& aStream);
    void LoadFromFile(const QString& TheFilename);

    int Count() const { return int(fValues.size()); }
    // Raises EListError for an index outside the list.
    int32_t GetUnicodeValue(int aIndex) const;
    bool HasUnicodeValue(int32_t TheUnicodeValue) const;

    // Whether a character belongs to the Windows-1252 repertoire left out by
    // IgnoreLatin1.
    static bool IsLatin1Repertoire(int32_t aCodepoint);

private:
    void Parse(const QStringList& aLines);

    bool FIgnoreLatin1 = true;
    std::vector<int32_t> fValues;
};

// What the code-page calculation asks of a font; the font container answers it.
class TCodePageFont {
public:
    virtual ~TCodePageFont() = default;
    // The glyph index a code point is mapped to, -1 when it is not mapped.
    virtual int32_t GlyphIndexByCodepoint(int32_t aCodepoint) const = 0;
    // True when at least 1 % of the inclusive range's code points are mapped.
    virtual bool SupportsCharacterRange(int32_t aCodepointStart, int32_t aCodepointEnd) const = 0;
    virtual bool IsSymbol() const = 0;
    // The ulCodePageRange1 the font's global metrics hold now.
    virtual uint32_t CodePageRange1() const = 0;
};

// The OS/2 ulCodePageRange1 and ulCodePageRange2 bits, computed from the
// characters a font maps and the code-page maps of CodePagesResourceGroup. Every
// test loads its map from the bundle, which moves the bundle's stream: use it from
// one thread at a time.
class TCodePages {
public:
    uint32_t CalculatedCodePageRange1(const TCodePageFont& aFontContainerList,
                                      uint32_t aCurrenTCodePageRange) const;
    uint32_t CalculatedCodePageRange2(const TCodePageFont& aFontContainerList) const;
    TCodePageRanges CalculatedCodePageRanges(const TCodePageFont& aFontContainerList) const;

    // Whether the font covers the code page of the bundle entry aCodePage + ".dat"
    // ("MSWC1250", "MCROMAN", "OEM"): it maps to a real glyph at least 82 % of the
    // map's characters, or 14 % for maps of 1000 characters or more. Without the
    // bundle, without the entry, with an empty map or on any error it does not:
    // a code page is only declared when a map shows it.
    bool IsCodePageCovered(const TCodePageFont& aFontContainerList, const QString& aCodePage) const;
};

// The bundle of the 33 code-page maps, set by the global font-data module (not
// owned here); nullptr until the module exists.
extern TorvResourceGroupInline* CodePagesResourceGroup;
// The process-wide calculator (it has no state).
extern TCodePages CodePages;

}  // namespace qm
