/*
 * Takes one font out of a collection and writes it as a font file of its own. LoadFromStream
 * copies the tables named in the member's directory into the table list, and SaveToStream puts a
 * new directory with fresh offsets and checksums in front of them. Saving works from what the last
 * load left, so a load comes first. Of the table bytes, only the checksum adjustment in head
 * changes.
 */
#include "fontio/probes/TrueTypeCollectionFont.h"

#include <QSaveFile>
#include <algorithm>

#include "fontdata/ByteReader.h"
#include "fontdata/StreamPrimitives.h"
#include "fontdata/tables/TableBase.h"
#include "fontio/probes/OpenTypeLight.h"
#include "fontio/probes/SfntTags.h"
#include "fontio/tables/FontTables.h"
#include "rtl/Exceptions.h"
#include "rtl/SaveFileCommit.h"
#include "rtl/Streams.h"

namespace qm {

namespace {

constexpr int64_t kOffsetTableSize = 12;
constexpr int64_t kDirectoryEntrySize = 16;
constexpr int64_t kHeadChecksumAdjustment = 8;
constexpr uint32_t kChecksumMagic = 0xB1B0AFBA;

}  // namespace

TTrueTypeCollectionFont::TTrueTypeCollectionFont()
    : fFontTables(std::make_unique<TFontTables>()),
      PreferredTableOffsetOrderStringList(DefaultTableOffsetOrder(false)) {}

TTrueTypeCollectionFont::~TTrueTypeCollectionFont() = default;

// Clearing first lets one object load several members in turn. An exception part-way leaves the
// tables read so far in the list, and a directory naming a tag twice raises from TFontTables::Add.
void TTrueTypeCollectionFont::LoadFromStream(TStream& aFont) {
    fFontTables->Clear();
    fTrueTypeBasedOutlines = false;
    const int64_t start = aFont.Position();
    // A header cut short reads as zeros: a member without tables.
    const QByteArray headerBytes = ReadFontBytesAt(
        aFont, start, std::clamp<int64_t>(aFont.Size() - start, 0, kOffsetTableSize));
    TByteReader header(headerBytes);
    FVersion = header.FixedRec();
    const int64_t count = header.U16();
    if (count * kDirectoryEntrySize > aFont.Remaining()) RaiseNotAValidFontFile();
    const QByteArray directoryBytes =
        ReadFontBytesAt(aFont, start + kOffsetTableSize, count * kDirectoryEntrySize);
    TByteReader directory(directoryBytes);
    const int64_t size = aFont.Size();
    for (int64_t i = 0; i < count; ++i) {
        const TTag tag = directory.Tag();
        directory.Skip(4);  // checksum, computed anew when written
        const int64_t offset = directory.U32();
        const int64_t length = directory.U32();
        // Both values are unsigned 32-bit numbers held in 64 bits, so the sum cannot wrap round.
        if (offset + length > size) RaiseNotAValidFontFile();
        if (tag == TTag("glyf")) fTrueTypeBasedOutlines = true;
        auto table = std::make_unique<TStreamTable>(tag);
        aFont.SetPosition(offset);
        if (length > 0) table->CopyFrom(aFont, length);
        fFontTables->Add(std::move(table));
    }
}

QByteArray TTrueTypeCollectionFont::TableBytes(const TTag& aTag) const {
    auto* table = dynamic_cast<TStreamTable*>(fFontTables->TableByName(aTag));
    return table ? table->MemoryStream().Bytes() : QByteArray();
}

void TTrueTypeCollectionFont::SaveToStream(TStream& aStream) {
    const int64_t start = aStream.Position();
    const int32_t count = int32_t(fFontTables->Count());
    TBinarySearchHeader search;
    CalcBinarySearchParams(count, int32_t(kDirectoryEntrySize), search);
    WriteFixedBE(aStream, FVersion);
    WriteUInt16BE(aStream, uint16_t(count));
    WriteUInt16BE(aStream, search.SearchRange);
    WriteUInt16BE(aStream, search.EntrySelector);
    WriteUInt16BE(aStream, search.RangeShift);
    const int64_t directory = aStream.Position();
    // Reserves the directory with zeros, because checksums and offsets are known only once each
    // table has been written.
    aStream.WriteBytes(QByteArray(count * kDirectoryEntrySize, '\0'));

    fFontTables->InitialisePreferredTableOffsetOrder(PreferredTableOffsetOrderStringList);
    const TPreferredTableOffsetOrder& order = fFontTables->PreferredTableOffsetOrder();
    uint32_t checksumSum = 0;
    int64_t headOffset = -1;
    for (qsizetype i = 0; i < order.Count(); ++i) {
        const TPreferredTableOffsetOrderItem* item = order.Get(i);
        // The unchecked cast needs every table to be a TStreamTable, the class LoadFromStream
        // adds.
        auto* table = static_cast<TStreamTable*>(item->FontTable);
        QByteArray bytes = table->MemoryStream().Bytes();
        const int64_t offset = aStream.Position();
        if (table->TableTag() == TTag("head") && bytes.size() >= kHeadChecksumAdjustment + 4) {
            // The checksum of head is defined with its adjustment field as zero. Only this local
            // copy is changed, so the loaded table keeps its bytes.
            bytes.replace(kHeadChecksumAdjustment, 4, QByteArray(4, '\0'));
            headOffset = offset;
        }
        aStream.WriteBytes(bytes);
        PadStream(aStream, 4);
        const int64_t padded = aStream.Position() - offset;
        const uint32_t checksum = CalcTableChecksum(aStream, offset, padded);
        checksumSum += checksum;
        // OffsetTableIndex is the table's place in tag order, so the directory stays sorted by tag
        // whatever order the data takes. The length recorded is the unpadded one: 54 bytes of data
        // fill 56 in the stream but are entered as 54.
        aStream.SetPosition(directory + kDirectoryEntrySize * item->OffsetTableIndex);
        WriteTag(aStream, table->TableTag());
        WriteUInt32BE(aStream, checksum);
        WriteUInt32BE(aStream, uint32_t(offset - start));
        WriteUInt32BE(aStream, uint32_t(bytes.size()));
        aStream.SetPosition(offset + padded);
    }
    const int64_t end = aStream.Position();
    if (headOffset >= 0) {
        // The directory is added last, when its entries are final. The unsigned subtraction below
        // wraps modulo 2^32: a sum of 0xB1B0AFBB stores 0xFFFFFFFF.
        checksumSum +=
            CalcTableChecksum(aStream, start, kOffsetTableSize + count * kDirectoryEntrySize);
        aStream.SetPosition(headOffset + kHeadChecksumAdjustment);
        WriteUInt32BE(aStream, kChecksumMagic - checksumSum);
    }
    aStream.SetPosition(end);
}

void TTrueTypeCollectionFont::SaveToFile(const QString& aFileName) {
    // With the image built in memory, an exception in SaveToStream comes before the target is
    // opened. QSaveFile replaces the target only on commit, so a failed write leaves the old file
    // in place.
    TMemoryStream image;
    SaveToStream(image);
    QSaveFile file(aFileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(image.Bytes()) != image.Size() ||
        !CommitSaveFile(file))
        throw EFCreateError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(aFileName, file.errorString()));
}

}  // namespace qm
