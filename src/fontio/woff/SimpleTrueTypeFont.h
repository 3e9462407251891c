#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "core/ObjectEx.h"
#include "fontdata/types/SfntRecords.h"
#include "fontdata/types/Tag.h"
#include "rtl/Exceptions.h"
#include "rtl/ObjectList.h"
#include "rtl/Streams.h"

namespace qm {

QM_DECLARE_EXCEPTION(ESimpleTrueTypeFontException, Exception);

// The 12-byte offset table at the start of an sfnt file.
struct TTrueTypeFontHeader {
    TFixedRec SFNTVersion;
    uint16_t numTables = 0;
    uint16_t searchRange = 0;
    uint16_t entrySelector = 0;
    uint16_t rangeShift = 0;
};

// One 16-byte table directory entry; the tag as a number with its first
// character in the high byte, so numeric order is tag order.
struct TTrueTypeTableEntry {
    uint32_t Tag = 0;
    uint32_t CheckSum = 0;
    uint32_t Offset = 0;
    uint32_t Length = 0;
};

class TTrueTypeTableInfoList;

// One table of the file: its directory entry and its bytes (no padding).
class TTrueTypeTableInfo : public TObjectEx {
public:
    // Takes the list's next id and adds itself to the list, which owns it.
    static TTrueTypeTableInfo* Create(TTrueTypeTableInfoList& aInfoList);

    TTag GetTag() const;
    // 1-based position in the directory the table was read from.
    int32_t Id() const { return fId; }
    TMemoryStream& Stream() { return fStream; }
    const TMemoryStream& Stream() const { return fStream; }

    TTrueTypeTableEntry Entry;
    int32_t TransformLength = 0;

private:
    explicit TTrueTypeTableInfo(int32_t aId) : fId(aId) {}

    int32_t fId;
    TMemoryStream fStream;
};

class TTrueTypeTableInfoList : public TObjectList<TTrueTypeTableInfo> {
public:
    // The first table with the tag, or nullptr.
    TTrueTypeTableInfo* GetTableByTag(const TTag& aTag) const;
    void SortByIndex();
    void SortByOffset();
    // Ascending tag order, the order of a WOFF2 table directory.
    void SortByWOFF2Order();
    void Clear();

private:
    friend class TTrueTypeTableInfo;
    int32_t fLastId = 0;
};

// A light view of an sfnt font file: the offset table, the directory entries and
// each table's bytes, without interpreting any table.
class TSimpleTrueTypeFont : public TObjectEx {
public:
    TSimpleTrueTypeFont();
    ~TSimpleTrueTypeFont() override;

    // Reads from the stream's start. A file shorter than 12 bytes raises
    // "Not a valid TrueTypeFont"; a directory entry or table outside the data
    // raises "Stream index out of bounds".
    bool LoadFromStream(TStream& aStream);
    bool LoadFromFile(const QString& aFileName);

    // The header as set, the search fields recomputed, the tables in list order
    // each padded to 4 bytes, their entries' offsets and lengths updated; the
    // checksums are written as the entries hold them.
    void SaveToStream(TStream& aStream);
    void SaveToFile(const QString& aFileName);
    void SetHeaderFields(const TFixedRec& aSFNTVersion, uint16_t aNumTables);

    TTrueTypeTableInfoList& Tables() { return fTables; }
    const TTrueTypeTableInfoList& Tables() const { return fTables; }
    const TTrueTypeFontHeader& Header() const { return fHeader; }
    int64_t Size() const { return fSize; }

    int32_t GetLogTag() const override;
    void RaiseException(const QString& aMessage) const override;

private:
    TTrueTypeTableInfoList fTables;
    int64_t fSize = 0;
    TTrueTypeFontHeader fHeader;
};

// The index of a tag among the 63 known tables of a WOFF2 directory, or 63.
uint8_t WOFF2KnownTagIndex(uint32_t aTag);
uint32_t TagToUInt32(const TTag& aTag);

}  // namespace qm
