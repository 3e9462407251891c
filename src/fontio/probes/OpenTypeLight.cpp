/*
 * Examines a single sfnt font through its header and table directory, loading only the few tables
 * it needs. The validity test looks for a head entry that lies inside the file. The extraction
 * walks the directory once, gathers the cmap preference, the presence of certain tables and the
 * name, OS/2 and head tables, and fills the info item only after the walk, since the names depend
 * on cmap and the font kind on glyf and fvar, wherever these stand in the directory. Each
 * extraction discards the results of the one before.
 */
#include "fontio/probes/OpenTypeLight.h"

#include <QFileInfo>
#include <algorithm>

#include "core/streams/StreamUtils.h"
#include "core/streams/SubStream.h"
#include "fontdata/ByteReader.h"
#include "fontdata/StreamPrimitives.h"
#include "fontdata/tables/TableBase.h"
#include "fontdata/tables/TableName.h"
#include "fontio/probes/SfntTags.h"
#include "fontio/tables/FontTables.h"
#include "fontio/tables/TableHead.h"
#include "fontio/tables/TableOS2.h"
#include "rtl/Exceptions.h"
#include "rtl/Streams.h"

namespace qm {

namespace {

constexpr int64_t kMinimumFontFileSize = 200;
// The sfnt version, the table count and the three binary-search fields.
constexpr int64_t kHeaderSize = 12;
constexpr int64_t kDirectoryEntrySize = 16;
// The extraction passes over a shorter head table instead of refusing the font.
constexpr int64_t kHeadMinimumSize = 54;

bool KnownSfntVersion(uint32_t aVersion) {
    return aVersion == kSfntVersionTrueType || aVersion == kSfntVersionOTTO ||
           aVersion == kSfntVersionTOOT;
}

}  // namespace

void RaiseNotAValidFontFile() {
    throw Exception(QStringLiteral("This is not a valid font file."));
}

// Moves the stream's position and does not put it back, so callers give an absolute offset for
// each read.
QByteArray ReadFontBytesAt(TStream& aFont, int64_t aOffset, int64_t aCount) {
    aFont.SetPosition(aOffset);
    return ReadSharedBytes(aFont, aCount);
}

TOpenTypeLight::TOpenTypeLight()
    : fFontTables(std::make_unique<TFontTables>()),
      fGeneralFontInfoItem(std::make_unique<TGeneralFontInfoItem>()) {}

TOpenTypeLight::~TOpenTypeLight() = default;

bool TOpenTypeLight::IsValidOpenTypeFont(const QString& aFileName) {
    const QString suffix = QFileInfo(aFileName).suffix().toLower();
    // The suffix relaxes only the header check; the size and head table tests apply to every file.
    // It is lowercased first, so FONT.TTF counts as .ttf.
    const bool strict = suffix != QLatin1String("ttf") && suffix != QLatin1String("otf");
    try {
        TFileStream file(aFileName, fmOpenRead | fmShareDenyWrite);
        return IsValidOpenTypeData(file, strict);
    } catch (const std::exception&) {
        return false;  // a file that cannot be opened is no usable font
    }
}

bool TOpenTypeLight::IsValidOpenTypeData(TStream& aFont, bool aStrictHeader) {
    try {
        const int64_t size = aFont.Size();
        if (size < kMinimumFontFileSize) return false;
        const QByteArray headerBytes = ReadFontBytesAt(aFont, 0, kHeaderSize);
        TByteReader header(headerBytes);
        const uint32_t version = header.U32();
        const int64_t count = header.U16();
        if (aStrictHeader && (count < 6 || count > 40 || !KnownSfntVersion(version))) return false;
        // The entries that lie wholly inside the file.
        const int64_t entries = std::min(count, (size - kHeaderSize) / kDirectoryEntrySize);
        // A count too large for the file is cut down, not refused: 300 bytes have room for (300 -
        // 12) / 16 = 18 entries, so with a count of 40 just those 18 are read.
        const QByteArray directoryBytes =
            ReadFontBytesAt(aFont, kHeaderSize, entries * kDirectoryEntrySize);
        TByteReader directory(directoryBytes);
        for (int64_t i = 0; i < entries; ++i) {
            const uint32_t tag = directory.U32();
            directory.Skip(4);  // checksum
            // Held in 64 bits so that the sum below cannot wrap: 0xFFFFFFF0 + 0x20 gives
            // 0x100000010, where 32 bits would give 0x10 and pass the test.
            const int64_t offset = directory.U32();
            const int64_t length = directory.U32();
            if (tag == SfntTag("head") && offset + length <= size) return true;
        }
    } catch (const std::exception&) {
        // A read error means no usable font.
    }
    return false;
}

void TOpenTypeLight::ExtractFontInfoFromFile(const QString& aFileName) {
    TFileStream file(aFileName, fmOpenRead | fmShareDenyWrite);
    ExtractFontInfoFromStream(file);
}

// Reads only the encoding records, 8 bytes each behind a 4-byte header, to find the Windows
// encoding later used for choosing names. Without a Windows record both preferences stay -1.
void TOpenTypeLight::ReadCmapPreference(TStream& aFont, int64_t aOffset, int64_t aLength) {
    // A header cut short reads as zeros: no records.
    const QByteArray headerBytes =
        ReadFontBytesAt(aFont, aOffset, std::clamp<int64_t>(aLength, 0, 4));
    TByteReader header(headerBytes);
    header.Skip(2);  // version
    const int64_t count = header.U16();
    // A table of 20 bytes has room for (20 - 4) / 8 = 2 records; a count of 3 needs 24 bytes where
    // 16 are left, and raises.
    if (count * 8 > std::max<int64_t>(0, aLength - 4)) RaiseNotAValidFontFile();
    const QByteArray recordBytes = ReadFontBytesAt(aFont, aOffset + 4, count * 8);
    TByteReader records(recordBytes);
    for (int64_t i = 0; i < count; ++i) {
        const uint16_t platformID = records.U16();
        const uint16_t encodingID = records.U16();
        records.Skip(4);  // subtable offset
        if (platformID != 3) continue;
        // Records (3,0), (3,10), (3,1) in this order set encoding 0, keep it, then change it to 1.
        fPrefPlatformID = 3;
        // Unicode BMP (3,1) wins over every other Windows encoding; otherwise
        // the first one listed stays.
        if (fPrefPlatformSpecificEncodingID == -1 || encodingID == 1)
            fPrefPlatformSpecificEncodingID = encodingID;
    }
}

void TOpenTypeLight::ExtractFontInfoFromStream(TStream& aFont) {
    fFontTables->Clear();
    *fGeneralFontInfoItem = TGeneralFontInfoItem();
    fPrefPlatformID = -1;
    fPrefPlatformSpecificEncodingID = -1;
    fFontDataSize = aFont.Size();
    // The header and directory are read from the current position, but the table offsets in the
    // directory count from the start of the stream.
    const int64_t start = aFont.Position();
    // A header cut short reads as zeros: a font without tables.
    const QByteArray headerBytes =
        ReadFontBytesAt(aFont, start, std::clamp<int64_t>(fFontDataSize - start, 0, kHeaderSize));
    TByteReader header(headerBytes);
    fVersion = header.FixedRec();
    const int64_t count = header.U16();
    // Tested before the directory is read, so a count of 20 without 320 bytes left raises the font
    // error and not a read error.
    if (count * kDirectoryEntrySize > aFont.Remaining()) RaiseNotAValidFontFile();
    const QByteArray directoryBytes =
        ReadFontBytesAt(aFont, start + kHeaderSize, count * kDirectoryEntrySize);
    TByteReader directory(directoryBytes);
    bool hasGlyf = false, hasFvar = false, hasLayout = false;
    for (int64_t i = 0; i < count; ++i) {
        const uint32_t tag = directory.U32();
        directory.Skip(4);  // checksum
        const int64_t offset = directory.U32();
        const int64_t length = directory.U32();
        // Applies to every entry, including tables that are not used here. A font can therefore
        // pass IsValidOpenTypeData, which looks at head alone, and still raise at this point.
        if (offset + length > fFontDataSize) RaiseNotAValidFontFile();
        if (tag == SfntTag("cmap")) {
            ReadCmapPreference(aFont, offset, length);
        } else if (tag == SfntTag("glyf")) {
            hasGlyf = true;
        } else if (tag == SfntTag("name")) {
            TSubStream table(aFont, offset, length);
            auto name = std::make_unique<TTableName>();
            name->LoadFromStreamLight(table);
            fFontTables->Add(std::move(name));
        } else if (tag == SfntTag("OS/2")) {
            TSubStream table(aFont, offset, length);
            auto os2 = std::make_unique<TTableOS_2>();
            os2->LoadFromStream(table);
            fFontTables->Add(std::move(os2));
        } else if (tag == SfntTag("head") && length >= kHeadMinimumSize) {
            TSubStream table(aFont, offset, length);
            auto head = std::make_unique<TTableHead>();
            head->LoadFromStream(table);
            fFontTables->Add(std::move(head));
        } else if (tag == SfntTag("fvar")) {
            hasFvar = true;
        } else if (tag == SfntTag("GPOS") || tag == SfntTag("GSUB") || tag == SfntTag("DSIG")) {
            // DSIG counts like the two layout tables: one of the three is enough to lift a glyf
            // font from fdtTrueType to fdtOpenTypeTT.
            hasLayout = true;
        }
    }

    TGeneralFontInfoItem& item = *fGeneralFontInfoItem;
    // A variable font is classed as such whatever layout tables it has: glyf with fvar and GSUB
    // gives fdtOpenTypeTTVar, glyf with GSUB fdtOpenTypeTT, glyf alone fdtTrueType. A font without
    // glyf is classed as CFF.
    if (hasGlyf)
        item.FVFontType = hasFvar ? fdtOpenTypeTTVar : hasLayout ? fdtOpenTypeTT : fdtTrueType;
    else
        item.FVFontType = hasFvar ? fdtOpenTypeCFFVar : fdtOpenTypeCFF;

    if (const TTableName* name = GetFontTableName()) {
        name->AddFontNameInfo(item, fPrefPlatformID, fPrefPlatformSpecificEncodingID);
        // The suffix follows the outlines: a glyf font with the full name "Sample Bold" is
        // registered as "Sample Bold (TrueType)", a CFF font as "Sample Bold (OpenType)".
        const bool cff = item.FVFontType == fdtOpenTypeCFF || item.FVFontType == fdtOpenTypeCFFVar;
        item.SetFontNameForRegistry(item.FullFontName() + (cff ? QStringLiteral(" (OpenType)")
                                                               : QStringLiteral(" (TrueType)")));
    }
    if (const TTableOS_2* os2 = GetFontTableOS_2()) os2->AddGeneralFontInfo(item);
}

// The cast here and in the two getters below relies on the extraction adding just the matching
// class for each tag. The table belongs to fFontTables, so the pointer is valid only until the
// next extraction clears that list.
TTableHead* TOpenTypeLight::GetFontTableHead() const {
    return static_cast<TTableHead*>(fFontTables->TableByName(TTag("head")));
}

TTableName* TOpenTypeLight::GetFontTableName() const {
    return static_cast<TTableName*>(fFontTables->TableByName(TTag("name")));
}

TTableOS_2* TOpenTypeLight::GetFontTableOS_2() const {
    return static_cast<TTableOS_2*>(fFontTables->TableByName(TTag("OS/2")));
}

}  // namespace qm
