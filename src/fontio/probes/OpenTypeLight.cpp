#include "fontio/probes/OpenTypeLight.h"

#include <QFileInfo>

#include "core/streams/SubStream.h"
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
constexpr int64_t kDirectoryEntrySize = 16;
constexpr int64_t kHeadMinimumSize = 54;

bool KnownSfntVersion(uint32_t aVersion) {
    return aVersion == kSfntVersionTrueType || aVersion == kSfntVersionOTTO ||
           aVersion == kSfntVersionTOOT;
}

}  // namespace

void RaiseNotAValidFontFile() {
    throw Exception(QStringLiteral("This is not a valid font file."));
}

TOpenTypeLight::TOpenTypeLight()
    : fFontTables(std::make_unique<TFontTables>()),
      fGeneralFontInfoItem(std::make_unique<TGeneralFontInfoItem>()) {}

TOpenTypeLight::~TOpenTypeLight() = default;

bool TOpenTypeLight::IsValidOpenTypeFont(const QString& aFileName) {
    const QString suffix = QFileInfo(aFileName).suffix().toLower();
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
        aFont.SetPosition(0);
        const uint32_t version = ReadUInt32BE(aFont);
        const int64_t count = ReadUInt16BE(aFont);
        if (aStrictHeader && (count < 6 || count > 40 || !KnownSfntVersion(version))) return false;
        aFont.Seek(6, TSeekOrigin::soCurrent);
        for (int64_t i = 0; i < count && aFont.Remaining() >= kDirectoryEntrySize; ++i) {
            const uint32_t tag = ReadUInt32BE(aFont);
            ReadUInt32BE(aFont);  // checksum
            const int64_t offset = ReadUInt32BE(aFont);
            const int64_t length = ReadUInt32BE(aFont);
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

void TOpenTypeLight::ReadCmapPreference(TStream& aFont, int64_t aOffset, int64_t aLength) {
    TSubStream cmap(aFont, aOffset, aLength);
    ReadUInt16BE(cmap);  // version
    const int64_t count = ReadUInt16BE(cmap);
    if (count * 8 > cmap.Remaining()) RaiseNotAValidFontFile();
    for (int64_t i = 0; i < count; ++i) {
        const uint16_t platformID = ReadUInt16BE(cmap);
        const uint16_t encodingID = ReadUInt16BE(cmap);
        ReadUInt32BE(cmap);  // subtable offset
        if (platformID != 3) continue;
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
    fVersion = ReadFixedBE(aFont);

    const int64_t count = ReadUInt16BE(aFont);
    aFont.Seek(6, TSeekOrigin::soCurrent);
    if (count * kDirectoryEntrySize > aFont.Remaining()) RaiseNotAValidFontFile();
    bool hasGlyf = false, hasFvar = false, hasLayout = false;
    for (int64_t i = 0; i < count; ++i) {
        const uint32_t tag = ReadUInt32BE(aFont);
        ReadUInt32BE(aFont);  // checksum
        const int64_t offset = ReadUInt32BE(aFont);
        const int64_t length = ReadUInt32BE(aFont);
        if (offset + length > fFontDataSize) RaiseNotAValidFontFile();
        const int64_t next = aFont.Position();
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
            hasLayout = true;
        }
        aFont.SetPosition(next);
    }

    TGeneralFontInfoItem& item = *fGeneralFontInfoItem;
    if (hasGlyf)
        item.FVFontType = hasFvar ? fdtOpenTypeTTVar : hasLayout ? fdtOpenTypeTT : fdtTrueType;
    else
        item.FVFontType = hasFvar ? fdtOpenTypeCFFVar : fdtOpenTypeCFF;

    if (const TTableName* name = GetFontTableName()) {
        name->AddFontNameInfo(item, fPrefPlatformID, fPrefPlatformSpecificEncodingID);
        const bool cff = item.FVFontType == fdtOpenTypeCFF || item.FVFontType == fdtOpenTypeCFFVar;
        item.SetFontNameForRegistry(item.FullFontName() + (cff ? QStringLiteral(" (OpenType)")
                                                               : QStringLiteral(" (TrueType)")));
    }
    if (const TTableOS_2* os2 = GetFontTableOS_2()) os2->AddGeneralFontInfo(item);
}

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
