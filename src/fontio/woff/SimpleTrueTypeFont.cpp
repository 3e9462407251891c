/*
 * Splits an sfnt font into a header and a list of tables, each with its own byte stream, and
 * writes them back without interpreting their contents. Loading reads the whole directory first
 * and then copies each table's bytes. Saving derives the search fields, offsets and lengths
 * afresh, but writes the table count and checksums as stored, so whoever changes the tables must
 * update those first. Lookup and sorting work on tags packed into 32-bit numbers.
 */
#include "fontio/woff/SimpleTrueTypeFont.h"

#include <array>

#include "core/streams/StreamGuard.h"
#include "core/system/UserFileWriter.h"
#include "fontdata/ByteReader.h"
#include "fontdata/StreamPrimitives.h"
#include "rtl/Streams.h"

namespace qm {

namespace {

// The position of a tag is its WOFF2 index, "cmap" being 0 and "Sill" 62, so the order must not
// change.
constexpr std::array<const char*, 63> kKnownTags = {
    "cmap", "head", "hhea", "hmtx", "maxp", "name", "OS/2", "post", "cvt ", "fpgm", "glyf",
    "loca", "prep", "CFF ", "VORG", "EBDT", "EBLC", "gasp", "hdmx", "kern", "LTSH", "PCLT",
    "VDMX", "vhea", "vmtx", "BASE", "GDEF", "GPOS", "GSUB", "EBSC", "JSTF", "MATH", "CBDT",
    "CBLC", "COLR", "CPAL", "SVG ", "sbix", "acnt", "avar", "bdat", "bloc", "bsln", "cvar",
    "fdsc", "feat", "fmtx", "fvar", "gvar", "hsty", "just", "lcar", "mort", "morx", "opbd",
    "prop", "trak", "Zapf", "Silf", "Glat", "Gloc", "Feat", "Sill"};

// Packs the first character highest: "glyf" becomes 0x676C7966. The uint8_t casts keep a negative
// char from spreading its sign bits.
constexpr uint32_t TagNumber(const char* aTag) {
    return uint32_t(uint8_t(aTag[0])) << 24 | uint32_t(uint8_t(aTag[1])) << 16 |
           uint32_t(uint8_t(aTag[2])) << 8 | uint32_t(uint8_t(aTag[3]));
}

}  // namespace

uint32_t TagToUInt32(const TTag& aTag) {
    uint32_t result = 0;
    // Short tags are padded with spaces, so "cvt" and "cvt " both give 0x63767420.
    for (int i = 0; i < 4; ++i)
        result = result << 8 | (i < aTag.Length() ? aTag[i] : uint8_t(' '));
    return result;
}

uint8_t WOFF2KnownTagIndex(uint32_t aTag) {
    for (size_t i = 0; i < kKnownTags.size(); ++i)
        if (TagNumber(kKnownTags[i]) == aTag) return uint8_t(i);
    // One past the last index, 62; in WOFF2 it means that the tag itself is written out.
    return 63;
}

// --- TTrueTypeTableInfo -------------------------------------------------------------

TTrueTypeTableInfo* TTrueTypeTableInfo::Create(TTrueTypeTableInfoList& aInfoList) {
    // Ids count up from 1 in order of creation, which lets SortByIndex restore that order after
    // another sort. The list owns the record; the returned pointer is borrowed.
    auto info = std::unique_ptr<TTrueTypeTableInfo>(new TTrueTypeTableInfo(++aInfoList.fLastId));
    TTrueTypeTableInfo* result = info.get();
    aInfoList.Add(std::move(info));
    return result;
}

TTag TTrueTypeTableInfo::GetTag() const {
    const char chars[5] = {char(Entry.Tag >> 24), char(Entry.Tag >> 16), char(Entry.Tag >> 8),
                           char(Entry.Tag), '\0'};
    return TTag(QByteArray(chars, 4));
}

// --- TTrueTypeTableInfoList ---------------------------------------------------------

TTrueTypeTableInfo* TTrueTypeTableInfoList::GetTableByTag(const TTag& aTag) const {
    const uint32_t tag = TagToUInt32(aTag);
    for (TTrueTypeTableInfo* info : *this)
        if (info->Entry.Tag == tag) return info;
    return nullptr;
}

void TTrueTypeTableInfoList::SortByIndex() {
    Sort(
        [](const TTrueTypeTableInfo* a, const TTrueTypeTableInfo* b) { return a->Id() < b->Id(); });
}

void TTrueTypeTableInfoList::SortByOffset() {
    Sort([](const TTrueTypeTableInfo* a, const TTrueTypeTableInfo* b) {
        return a->Entry.Offset < b->Entry.Offset;
    });
}

// Orders by numeric tag, not by position in kKnownTags, so upper case comes first: "OS/2" precedes
// "cmap".
void TTrueTypeTableInfoList::SortByWOFF2Order() {
    Sort([](const TTrueTypeTableInfo* a, const TTrueTypeTableInfo* b) {
        return a->Entry.Tag < b->Entry.Tag;
    });
}

void TTrueTypeTableInfoList::Clear() {
    TObjectList<TTrueTypeTableInfo>::Clear();
    // Restarts the numbering, so the next table created gets Id 1.
    fLastId = 0;
}

// --- TSimpleTrueTypeFont ------------------------------------------------------------

TSimpleTrueTypeFont::TSimpleTrueTypeFont() = default;
TSimpleTrueTypeFont::~TSimpleTrueTypeFont() = default;

int32_t TSimpleTrueTypeFont::GetLogTag() const {
    static const int32_t tag = RegLogTag(QStringLiteral("SimpleTrueTypeFont"));
    return tag;
}

void TSimpleTrueTypeFont::RaiseException(const QString& aMessage) const {
    throw ESimpleTrueTypeFontException(aMessage);
}

// Drops the previous contents before checking the input, so a failed load does not keep the old
// font. Reading starts at position 0, wherever the stream stood.
bool TSimpleTrueTypeFont::LoadFromStream(TStream& aStream) {
    fTables.Clear();
    fHeader = {};
    if (aStream.Size() < 12) RaiseError(QStringLiteral("Not a valid TrueTypeFont"));
    fSize = aStream.Size();
    TStreamGuard guard(aStream);
    guard.SetPosition(0);
    std::array<uint8_t, 12> rawHeader;
    guard.ReadBuffer(rawHeader.data(), int64_t(rawHeader.size()));
    TByteReader header(rawHeader.data(), qsizetype(rawHeader.size()));
    fHeader.SFNTVersion = header.FixedRec();
    fHeader.numTables = header.U16();
    fHeader.searchRange = header.U16();
    fHeader.entrySelector = header.U16();
    fHeader.rangeShift = header.U16();
    // The whole directory before any table is made; one cut short fails.
    QByteArray rawDirectory(qsizetype(fHeader.numTables) * 16, Qt::Uninitialized);
    guard.ReadBuffer(rawDirectory.data(), rawDirectory.size());
    TByteReader directory(rawDirectory);
    fTables.Reserve(fHeader.numTables);
    for (uint16_t i = 0; i < fHeader.numTables; ++i) {
        TTrueTypeTableInfo* info = TTrueTypeTableInfo::Create(fTables);
        const uint32_t tag = directory.U32();
        const uint32_t checkSum = directory.U32();
        const uint32_t offset = directory.U32();
        info->Entry = {tag, checkSum, offset, directory.U32()};
        LogString(QStringLiteral("Table found: %-4s"),
                  {QString::fromLatin1(info->GetTag().ToByteArray())});
    }
    for (TTrueTypeTableInfo* info : fTables) {
        const TTrueTypeTableEntry& entry = info->Entry;
        // An empty table keeps its record and an empty stream; its offset is not checked.
        if (entry.Length == 0) continue;
        // Added in 64 bits: in 32 bits, offset 0xFFFFFFF0 plus length 0x20 would wrap to 0x10 and
        // pass.
        if (int64_t(entry.Offset) + int64_t(entry.Length) > fSize)
            throw EStreamGuardException(QStringLiteral("Stream index out of bounds"));
        guard.SetPosition(entry.Offset);
        info->Stream().CopyFrom(guard, entry.Length);
        info->Stream().SetPosition(0);
    }
    return true;
}

bool TSimpleTrueTypeFont::LoadFromFile(const QString& aFileName) {
    TMemoryStream stream;
    stream.LoadFromFile(aFileName);
    return LoadFromStream(stream);
}

void TSimpleTrueTypeFont::SetHeaderFields(const TFixedRec& aSFNTVersion, uint16_t aNumTables) {
    fHeader.SFNTVersion = aSFNTVersion;
    fHeader.numTables = aNumTables;
}

void TSimpleTrueTypeFont::SaveToStream(TStream& aStream) {
    aStream.SetPosition(0);
    TBinarySearchHeader search;
    CalcBinarySearchParams(int32_t(fTables.Count()), 16, search);
    fHeader.searchRange = search.SearchRange;
    fHeader.entrySelector = search.EntrySelector;
    fHeader.rangeShift = search.RangeShift;
    WriteFixedBE(aStream, fHeader.SFNTVersion);
    // Comes from the header, not from the list, so it must equal fTables.Count(), which sizes the
    // directory below.
    WriteUInt16BE(aStream, fHeader.numTables);
    WriteUInt16BE(aStream, fHeader.searchRange);
    WriteUInt16BE(aStream, fHeader.entrySelector);
    WriteUInt16BE(aStream, fHeader.rangeShift);
    // Leaves room for the directory, whose offsets are known only once the data is placed. With 3
    // tables the data starts at 12 + 48 = 60.
    aStream.SetPosition(12 + 16 * fTables.Count());
    for (TTrueTypeTableInfo* info : fTables) {
        info->Entry.Offset = uint32_t(aStream.Position());
        // The length excludes padding: a 10-byte table records 10 but takes up 12, so the next one
        // starts on a multiple of 4.
        info->Entry.Length = uint32_t(info->Stream().Size());
        aStream.WriteBytes(info->Stream().Bytes());
        PadStream(aStream, 4);
    }
    // Goes back to fill the gap. Afterwards the stream stands at the end of the directory, not at
    // the end of the font.
    aStream.SetPosition(12);
    for (TTrueTypeTableInfo* info : fTables) {
        WriteUInt32BE(aStream, info->Entry.Tag);
        WriteUInt32BE(aStream, info->Entry.CheckSum);
        WriteUInt32BE(aStream, info->Entry.Offset);
        WriteUInt32BE(aStream, info->Entry.Length);
    }
}

void TSimpleTrueTypeFont::SaveToFile(const QString& aFileName) {
    // The font is built in memory first, so an exception in SaveToStream leaves the file
    // untouched.
    TMemoryStream stream;
    SaveToStream(stream);
    TUserFileWriter(aFileName).Save(stream.Bytes());
}

}  // namespace qm
