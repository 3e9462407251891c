#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "fontdata/tables/TableBase.h"
#include "fontio/tables/cmap/CmapEncodingSubTable.h"
#include "rtl/ObjectList.h"

namespace qm {

class TStream;

class TCmapEncodingTableEntry {
public:
    TCmapEncodingTableEntry(uint16_t aPlatformID, uint16_t aEncodingID,
                            std::unique_ptr<TCmapEncodingSubTable> aSubTable)
        : PlatFormID(aPlatformID),
          PlatformSpecificEncodingID(aEncodingID),
          CmapEncodingSubTable(std::move(aSubTable)) {}

    uint16_t PlatFormID;
    uint16_t PlatformSpecificEncodingID;
    std::unique_ptr<TCmapEncodingSubTable> CmapEncodingSubTable;
};

class TCmapMappingTable {
public:
    // A new entry with an empty subtable, after the entries of a lower or equal
    // (platform, encoding) pair.
    TCmapEncodingTableEntry* Add(uint16_t aPlatformID, uint16_t aEncodingID, uint16_t aFormat);
    // One mapping into the last entry of the pair; a missing pair is appended
    // with a format 4 subtable.
    void AddMapping(uint16_t aPlatformID, uint16_t aEncodingID, int32_t aCharacter,
                    uint16_t aGlyphIndex);
    // The last entry of the pair, nullptr when none.
    TCmapEncodingTableEntry* Find(uint16_t aPlatformID, uint16_t aEncodingID) const;
    void Clear();

    TObjectList<TCmapEncodingTableEntry> EncodingTableEntries;
};

// The character-to-glyph mapping table.
class TTableCmap : public TFontTable {
public:
    explicit TTableCmap(const TTag& aTableTag = "cmap");
    ~TTableCmap() override;

    void LoadFromStream(TStream& aStream) override;
    void SaveToStream(TStream& aStream) override;
    // Drops subtables without mappings and sequences; true when none is left.
    bool IsEmpty() override;
    void Clear();

    void InitializeNumGlyphs(uint32_t aValue) { FInitialNumGlyphs = aValue; }
    uint16_t TableVersionNumber() const { return FTableVersionNumber; }
    TCmapMappingTable& CmapMappingTable() { return *fCmapMappingTable; }

    qsizetype GetNumberOfEncodingTables() const;
    // The entry's encoding ID in the high 16 bits, its platform ID in the low 16.
    uint32_t GetEncodingEntry(qsizetype aIndex) const;
    TCmapEncodingTableEntry* GetCmapEncodingTableEntry(qsizetype aIndex) const;
    TCmapEncodingTableEntry* GetCmapEncodingTableEntryFromPP(uint16_t aPlatformID,
                                                             uint16_t aEncodingID) const;
    TCmapEncodingSubTable* GetCmapEncodingSubTable(uint16_t aPlatformID,
                                                   uint16_t aEncodingID) const;

    TCmapEncodingTableEntry* AddNewPlatform(uint16_t aPlatformID, uint16_t aEncodingID);
    void AddForLastResort();
    void DeletePlatform(uint16_t aPlatformID, uint16_t aEncodingID);
    void Add(uint16_t aPlatformID, uint16_t aEncodingID, uint16_t aCharacter, uint16_t aGlyphIndex);
    void AddCharacterEx(int32_t aGlyphIndex, int32_t aCodePoint, bool aIsUnicodeFont);

    int32_t GetGlyphIndexFromUnicodeCharMapping(int32_t aValue) const;
    int32_t GetGlyphIndexFromSymbolCharMapping(int32_t aValue) const;
    int32_t GetGlyphIndexFromMacCharMapping(int32_t aValue) const;
    bool GetGlyphIndexFromCharMapping(uint16_t aPlatformID, uint16_t aEncodingID,
                                      int32_t& aGlyphIndex, int32_t aCharacter) const;
    int32_t GetGlyphIndexFromAdobeStandardEncodingVector(int32_t aCode) const;
    int32_t GetFirstUnicodeCharMappingFromGlyphIndex(int32_t aGlyphIndex) const;
    int32_t GetFirstSymbolCharMappingFromGlyphIndex(int32_t aGlyphIndex) const;
    void GetMinMaxIndexValues(int32_t& aFirst, int32_t& aLast, int32_t& aLastGlyph,
                              int32_t& aFirstGlyph) const;

    void ChangePlatform(uint16_t aPlatformID, uint16_t aSourceEncodingID, uint16_t aDestEncodingID);
    void CopyFromMacintoshRomanToSymbol();

    void DeleteGlyphMappings(int32_t aGlyphIndex);
    void InsertGlyphMappings(int32_t aGlyphIndex);
    void Swap(int32_t aGlyph1, int32_t aGlyph2);
    bool RemoveInvalidMappings(int32_t aNumberOfGlyphs);

    // A Unicode format 4 subtable too large for its 16-bit length loses its
    // last segments when written. The full map then goes into (3, 10) and
    // (0, 4) format 12 subtables, created where missing and completed where
    // they lack codes. True when any was added or completed.
    bool AddFullMapsForFormat4Overflow();

    // Per-glyph mapping records of undo and copy operations (little-endian).
    void SaveGlyphMappingsToStream(TStream& aStream, int32_t aGlyphIndex) const;
    void LoadGlyphMappingsFromStream(TStream& aStream, int32_t aGlyphIndex);
    void SaveToOtherFontGlyphMappingsToStream(TStream& aStream, int32_t aGlyphIndex) const;

    // Every subtable together may not describe more than this many mappings.
    static constexpr int64_t kMaxTableMappings = 4 * TCmapEncodingSubTable::kMaxSubtableMappings;

private:
    uint16_t FTableVersionNumber = 0;
    std::unique_ptr<TCmapMappingTable> fCmapMappingTable;
    uint32_t FInitialNumGlyphs = 0;
};

}  // namespace qm
