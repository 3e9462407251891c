#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

#include "fontdata/types/SfntRecords.h"

namespace qm {

class TFontTables;
class TGeneralFontInfoItem;
class TStream;
class TTableHead;
class TTableName;
class TTableOS_2;

// Looks into a single TrueType or OpenType font without importing it: whether
// it is usable, and its names and classification from the name and OS/2 tables.
class TOpenTypeLight {
public:
    TOpenTypeLight();
    ~TOpenTypeLight();
    TOpenTypeLight(const TOpenTypeLight&) = delete;
    TOpenTypeLight& operator=(const TOpenTypeLight&) = delete;

    // A file of at least 200 bytes with a head table inside it. Files not named
    // .ttf or .otf must also have a plausible header (6 to 40 tables, a known
    // version). Never raises.
    static bool IsValidOpenTypeFont(const QString& aFileName);
    // The same test on data already read; aStrictHeader asks for the plausible
    // header that files not named .ttf or .otf need.
    static bool IsValidOpenTypeData(TStream& aFont, bool aStrictHeader);

    // Fill GeneralFontInfoItem. A table reaching past the data raises
    // Exception "This is not a valid font file.".
    void ExtractFontInfoFromFile(const QString& aFileName);
    void ExtractFontInfoFromStream(TStream& aFont);

    TTableHead* GetFontTableHead() const;
    TTableName* GetFontTableName() const;
    TTableOS_2* GetFontTableOS_2() const;

    const TFixedRec& Version() const { return fVersion; }
    int32_t PrefPlatformID() const { return fPrefPlatformID; }
    int32_t PrefPlatformSpecificEncodingID() const { return fPrefPlatformSpecificEncodingID; }
    TGeneralFontInfoItem& GeneralFontInfoItem() const { return *fGeneralFontInfoItem; }

private:
    void ReadCmapPreference(TStream& aFont, int64_t aOffset, int64_t aLength);

    TFixedRec fVersion;
    std::unique_ptr<TFontTables> fFontTables;
    int64_t fFontDataSize = 0;
    int32_t fPrefPlatformID = -1;
    int32_t fPrefPlatformSpecificEncodingID = -1;
    std::unique_ptr<TGeneralFontInfoItem> fGeneralFontInfoItem;
};

// The sfnt versions of TrueType and CFF fonts, as a 32-bit value read big-endian.
inline constexpr uint32_t kSfntVersionTrueType = 0x00010000;
inline constexpr uint32_t kSfntVersionOTTO = 0x4F54544F;  // "OTTO"
inline constexpr uint32_t kSfntVersionTOOT = 0x544F4F54;  // "TOOT", "OTTO" word-swapped

// Raises Exception "This is not a valid font file.".
[[noreturn]] void RaiseNotAValidFontFile();

// aCount bytes at aOffset of a font file, for a byte reader: a memory
// stream's own bytes, any other stream's read. EReadError when they are not
// all there. The probes read a file's header and directory this way, not the
// whole file.
QByteArray ReadFontBytesAt(TStream& aFont, int64_t aOffset, int64_t aCount);

}  // namespace qm
