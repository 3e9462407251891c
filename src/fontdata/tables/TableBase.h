#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "fontdata/types/SfntRecords.h"
#include "fontdata/types/Tag.h"
#include "rtl/ObjectList.h"

namespace qm {

class TStream;
class TMemoryStream;

// One sfnt table. The font reader creates one object per table tag, loads it
// from the table's bytes and converts it into the font model; the writer fills
// table objects from the model and saves them in the order it chooses.
class TFontTable {
public:
    // The base accepts any tag and keeps it as given; a table class of a fixed
    // tag checks it with CheckTableTag.
    explicit TFontTable(const TTag& aTableTag);
    TFontTable(const TFontTable&) = delete;
    TFontTable& operator=(const TFontTable&) = delete;
    virtual ~TFontTable();

    const TTag& TableTag() const { return fTableTag; }

    // aStream holds exactly the table: it starts at the table's first byte, at
    // position 0, and ends after its last, so its size is the table's length
    // (the importer passes a window onto the font file; Assign a stream of the
    // table alone). A reader may take everything up to the stream's end
    // (ReadTableBytes) and check offsets against that size.
    virtual void LoadFromStream(TStream& aStream) = 0;
    // Writes the table at the stream's position.
    virtual void SaveToStream(TStream& aStream) = 0;
    // The writer leaves empty tables out.
    virtual bool IsEmpty() { return false; }

    // Copies a table of the same class through its stream form.
    void Assign(TFontTable& aSource);
    // True when both tables save to identical bytes.
    bool Equals(TFontTable* aObj);

protected:
    // Raises FontException "Creating Fonttable %s with tag %s" when aGiven is
    // not exactly aOwn (four characters, so "cvt" differs from "cvt ").
    static void CheckTableTag(const TTag& aGiven, const TTag& aOwn, const char* aClassName);

private:
    TTag fTableTag;
};

// A table kept as its raw bytes, exactly as in the font file.
class TStreamTable : public TFontTable {
public:
    explicit TStreamTable(const TTag& aTableTag);
    ~TStreamTable() override;

    TMemoryStream& MemoryStream() { return *fStream; }

    // Takes the whole of aStream from its start, whatever its position: the
    // caller hands over a stream that holds exactly the table.
    void LoadFromStream(TStream& aStream) override;
    void SaveToStream(TStream& aStream) override;

    void Clear();
    // aCount bytes from aStream's position; aCount 0: the whole of aStream from its start.
    void CopyFrom(TStream& aStream, int64_t aCount);

private:
    std::unique_ptr<TMemoryStream> fStream;
};

// The summary of one font of a file or collection, for font lists and the installer.
class TGeneralFontInfoItem {
public:
    const QString& FullFontNameKnownByWindows() const { return FFullFontNameKnownByWindows; }
    void SetFullFontNameKnownByWindows(const QString& aValue) {
        FFullFontNameKnownByWindows = aValue;
    }
    const QString& PreferredFontFamilyName() const { return FPreferredFontFamilyName; }
    void SetPreferredFontFamilyName(const QString& aValue);
    const QString& FontNameForRegistry() const { return FFontNameForRegistry; }
    void SetFontNameForRegistry(const QString& aValue);
    const QString& FontFamilyName() const { return FFontFamilyName; }
    void SetFontFamilyName(const QString& aValue) { FFontFamilyName = aValue; }
    const QString& PreferredFontStyle() const { return FPreferredFontStyle; }
    void SetPreferredFontStyle(const QString& aValue);
    const QString& FontStyle() const { return FFontStyle; }
    void SetFontStyle(const QString& aValue);
    const QString& FullFontName() const { return FFullFontName; }
    void SetFullFontName(const QString& aValue);
    const QString& Copyright() const { return FCopyright; }
    void SetCopyright(const QString& aValue) { FCopyright = aValue; }

    bool Selected = false;
    uint16_t FontSelection = 0;  // the OS/2 selection bits
    uint16_t Weight = 0;         // the OS/2 weight class
    uint8_t Italic = 0;
    bool IsRegular = false;
    bool IsSymbol = false;
    TFontDataType FVFontType = fdtUnknown;

private:
    QString FFullFontNameKnownByWindows;
    QString FPreferredFontFamilyName;
    QString FFontNameForRegistry;
    QString FFontFamilyName;
    QString FPreferredFontStyle;
    QString FFontStyle;
    QString FFullFontName;
    QString FCopyright;
};

class TGeneralFontInfoList : public TObjectList<TGeneralFontInfoItem> {
public:
    TGeneralFontInfoItem* GetGeneralFontInfo(qsizetype aIndex) const { return Items(aIndex); }
    // From the last item down to the second, removes an item when an earlier
    // one has the same family name, weight and italic value.
    void RemoveFNTDuplicates();
};

}  // namespace qm
