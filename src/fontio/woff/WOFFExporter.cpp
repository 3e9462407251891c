/*
 * Writes a loaded sfnt font as a WOFF or WOFF2 file. One of the load methods has to fill
 * fFontLight first; the save methods then read its tables without changing them. WOFF compresses
 * each table by itself with zlib, while WOFF2 joins all tables and compresses them once with
 * Brotli, with glyf and loca transformed where that works and does not cost space. Both build the
 * whole file in memory, go back to fill in the header once the sizes are known, and copy the
 * result to the target in one write.
 */
#include "fontio/woff/WOFFExporter.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

#include "core/streams/Compression.h"
#include "core/system/UserFileWriter.h"
#include "fontdata/ByteReader.h"
#include "fontdata/StreamPrimitives.h"
#include "fontio/woff/BrotliCompressionStream.h"
#include "fontio/woff/SimpleTrueTypeFont.h"
#include "fontio/woff/WOFF2GlyfTransform.h"
#include "rtl/Streams.h"

namespace qm {

namespace {

// Byte offsets in the head table. A table of at least kHeadMinLength bytes holds both fields and
// the fontRevision words at 4 and 6, so one length check covers all these reads.
constexpr uint16_t kHeadFlagsOffset = 16;
constexpr uint16_t kHeadIndexToLocFormatOffset = 50;
constexpr uint16_t kHeadMinLength = 54;
// head flags bit 11: the font was converted losslessly, so its glyf bytes may differ.
constexpr uint16_t kHeadLosslessConversion = 0x0800;

// The callers have checked the table's length; outside it the word reads as 0.
uint16_t WordAt(const QByteArray& aBytes, qsizetype aOffset) {
    return TByteReader(aBytes).U16At(aOffset);
}

// A separate list of pointers, so that sorting it leaves the font's own table order alone. The
// font still owns the tables.
std::vector<const TTrueTypeTableInfo*> TableList(const TSimpleTrueTypeFont& aFont) {
    std::vector<const TTrueTypeTableInfo*> result;
    for (const TTrueTypeTableInfo* info : aFont.Tables())
        result.push_back(info);
    return result;
}

// The zlib stream at the highest level; empty when it would not be smaller.
QByteArray ZlibCompressed(const QByteArray& aBytes) {
    // The bound is the worst case for this input, so the output buffer cannot be too short;
    // compress2 then sets size to the length really used.
    uLongf size = compressBound(uLong(aBytes.size()));
    QByteArray result(qsizetype(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(result.data()), &size,
                  reinterpret_cast<const Bytef*>(aBytes.constData()), uLong(aBytes.size()),
                  Z_BEST_COMPRESSION) != Z_OK)
        throw EZCompressionError(QStringLiteral("zlib compression error"));
    // Equal size counts as no gain too: a WOFF reader takes a stored length equal to the original
    // length to mean uncompressed data.
    if (qsizetype(size) >= aBytes.size()) return {};
    result.truncate(qsizetype(size));
    return result;
}

// The glyph data the transform needs. The glyph count and the loca format come
// from the raw maxp and head here; once the OpenType importer reads fonts for
// web export, they come from its font instead, and this is the one place to
// change.
bool GlyfSourceOf(const TSimpleTrueTypeFont& aFont, TWOFF2GlyfSource& aSource) {
    const TTrueTypeTableInfoList& tables = aFont.Tables();
    const TTrueTypeTableInfo* glyf = tables.GetTableByTag(TTag("glyf"));
    const TTrueTypeTableInfo* loca = tables.GetTableByTag(TTag("loca"));
    const TTrueTypeTableInfo* head = tables.GetTableByTag(TTag("head"));
    const TTrueTypeTableInfo* maxp = tables.GetTableByTag(TTag("maxp"));
    if (glyf == nullptr || loca == nullptr) return false;
    // maxp needs 6 bytes because the glyph count is the word at offset 4, behind the version. A
    // missing or short table is no error here; the tables are then stored untransformed.
    if (head == nullptr || head->Stream().Bytes().size() < kHeadMinLength || maxp == nullptr ||
        maxp->Stream().Bytes().size() < 6)
        return false;
    aSource.Glyf = glyf->Stream().Bytes();
    aSource.Loca = loca->Stream().Bytes();
    aSource.NumGlyphs = WordAt(maxp->Stream().Bytes(), 4);
    // Values other than 0 and 1 pass through here and are turned down by
    // BuildWOFF2TransformedGlyf.
    aSource.IndexFormat = int16_t(WordAt(head->Stream().Bytes(), kHeadIndexToLocFormatOffset));
    return true;
}

}  // namespace

TWOFFExporter::TWOFFExporter() : fFontLight(std::make_unique<TSimpleTrueTypeFont>()) {}

TWOFFExporter::~TWOFFExporter() = default;

int32_t TWOFFExporter::GetLogTag() const {
    static const int32_t tag = RegLogTag(QStringLiteral("TTF2WOFF"));
    return tag;
}

void TWOFFExporter::LoadTTFFromFile(const QString& aFileName) {
    TMemoryStream stream;
    stream.LoadFromFile(aFileName);
    LoadTTFFromStream(stream);
}

void TWOFFExporter::LoadTTFFromStream(TStream& aStream) {
    aStream.SetPosition(0);
    fFontLight->LoadFromStream(aStream);
}

// Ends a save by exception. Both savers make their last call before the first write to the target
// stream, so an aborted export leaves that stream as it was.
void TWOFFExporter::CheckAborted() const {
    if (fAborted) throw EWOFFExportAborted(QString());
}

// Unlike GlyfSourceOf this throws, because both file headers need the font revision from head. The
// savers get here only while writing the header, after the tables have been compressed.
const TTrueTypeTableInfo& TWOFFExporter::HeadTable() const {
    const TTrueTypeTableInfo* head = fFontLight->Tables().GetTableByTag(TTag("head"));
    if (head == nullptr || head->Stream().Bytes().size() < kHeadMinLength)
        throw Exception(QStringLiteral("Input font does not contain a (valid) HEAD table"));
    return *head;
}

// fontRevision's integer and fraction parts.
void TWOFFExporter::WriteVersion(TStream& aStream) const {
    const QByteArray& head = HeadTable().Stream().Bytes();
    WriteUInt16BE(aStream, WordAt(head, 4));
    WriteUInt16BE(aStream, WordAt(head, 6));
}

uint32_t TWOFFExporter::Flavor() const {
    // The input's version number unchanged, such as 0x00010000 for TrueType outlines, so that a
    // decoder can restore it.
    return uint32_t(fFontLight->Header().SFNTVersion.Raw());
}

// The size of the sfnt a decoder rebuilds: header, directory and every table
// padded to 4 bytes. It equals the input file's size for a packed input, and
// stays right for one with gaps between its tables.
// aGlyfLength, when not 0, stands for the glyf table's length.
uint32_t TWOFFExporter::TotalSfntSize(uint32_t aGlyfLength) const {
    const uint32_t glyfTag = TagToUInt32(TTag("glyf"));
    // Two tables of 10 and 5 bytes give 12 + 32 + 12 + 8 = 64. Only glyf can need another length:
    // the transform keeps the glyph count and loca format, so the rebuilt loca is as long as the
    // input's.
    uint64_t size = 12 + 16 * uint64_t(fFontLight->Tables().Count());
    for (const TTrueTypeTableInfo* info : fFontLight->Tables()) {
        const uint32_t length =
            aGlyfLength != 0 && info->Entry.Tag == glyfTag ? aGlyfLength : info->Entry.Length;
        size += (uint64_t(length) + 3) / 4 * 4;
    }
    return uint32_t(size);
}

void TWOFFExporter::SaveWOFFToStreamWoff(TStream& aStream) {
    const int64_t start = aStream.Position();
    const uint16_t numTables = uint16_t(fFontLight->Tables().Count());
    TMemoryStream out;
    // Keeps room for the 44-byte header and 20 bytes per directory entry; both are filled in at
    // the end, when offsets and sizes are known.
    out.SetSize(44 + 20 * int64_t(numTables));
    out.SetPosition(out.Size());
    // Kept apart from out because the entries are written in data order but have their places in
    // tag order.
    TMemoryStream directory;
    directory.SetSize(20 * int64_t(numTables));

    // Readers insist on a directory in tag order, which an input font's own
    // directory may lack; for a sorted input this is its directory order.
    std::vector<const TTrueTypeTableInfo*> tables = TableList(*fFontLight);
    std::stable_sort(tables.begin(), tables.end(),
                     [](auto a, auto b) { return a->Entry.Tag < b->Entry.Tag; });
    // Maps a table's id to its place in the directory. Ids start at 1, hence the extra element. If
    // head was read first and glyf second, glyf sorts first, so slot[2] is 0 and slot[1] is 1.
    std::vector<int64_t> slot(tables.size() + 1);
    for (size_t i = 0; i < tables.size(); ++i)
        slot[size_t(tables[i]->Id())] = int64_t(i);
    // The data follows the order it had in the input file, so the list is sorted again once the
    // slots are noted.
    std::stable_sort(tables.begin(), tables.end(),
                     [](auto a, auto b) { return a->Entry.Offset < b->Entry.Offset; });
    for (const TTrueTypeTableInfo* info : tables) {
        const QByteArray& bytes = info->Stream().Bytes();
        const QByteArray compressed = ZlibCompressed(bytes);
        // Falls back to the plain bytes when compression gained nothing.
        const QByteArray& stored = compressed.isEmpty() ? bytes : compressed;
        const uint32_t offset = uint32_t(start + out.Position());
        out.WriteBytes(stored);
        PadStream(out, 4);
        directory.SetPosition(20 * slot[size_t(info->Id())]);
        WriteUInt32BE(directory, info->Entry.Tag);
        WriteUInt32BE(directory, offset);
        // The stored length leaves out the padding written after the table.
        WriteUInt32BE(directory, uint32_t(stored.size()));
        WriteUInt32BE(directory, info->Entry.Length);
        WriteUInt32BE(directory, info->Entry.CheckSum);
    }

    CheckAborted();
    // Overwrites the reserved space. The header fields come to exactly 44 bytes and the directory
    // to 20 per table, so the writes end where the table data begins.
    out.SetPosition(0);
    WriteTag(out, TTag("wOFF"));
    WriteUInt32BE(out, Flavor());
    WriteUInt32BE(out, uint32_t(out.Size()));
    WriteUInt16BE(out, numTables);
    WriteUInt16BE(out, 0);
    WriteUInt32BE(out, TotalSfntSize());
    WriteVersion(out);
    // Offsets and lengths of the metadata and private blocks; zeros say that the file has neither.
    for (int i = 0; i < 5; ++i)
        WriteUInt32BE(out, 0);
    out.WriteBytes(directory.Bytes());
    aStream.WriteBytes(out.Bytes());
}

void TWOFFExporter::SaveWOFFToStreamWoff2(TStream& aStream) {
    // Decided anew for each save, so a result from an earlier font cannot carry over.
    fGlyfTransformed = false;
    std::vector<const TTrueTypeTableInfo*> tables = TableList(*fFontLight);
    // Tag order also puts glyf before loca, which a decoder rebuilds from the transformed glyf.
    std::stable_sort(tables.begin(), tables.end(),
                     [](auto a, auto b) { return a->Entry.Tag < b->Entry.Tag; });

    QByteArray transformed;
    TWOFF2GlyfSource source;
    uint32_t decodedGlyfLength = 0;
    // The transformed table replaces both glyf and loca, so its size is held against their sum,
    // before compression.
    if (GlyfSourceOf(*fFontLight, source) &&
        BuildWOFF2TransformedGlyf(source, transformed, &decodedGlyfLength))
        fGlyfTransformed =
            transformed.size() <= int64_t(source.Glyf.size()) + int64_t(source.Loca.size());
    const uint32_t glyfTag = TagToUInt32(TTag("glyf"));
    const uint32_t locaTag = TagToUInt32(TTag("loca"));
    const uint32_t headTag = TagToUInt32(TTag("head"));

    TMemoryStream directory;
    TMemoryStream data;
    for (const TTrueTypeTableInfo* info : tables) {
        CheckAborted();
        const uint32_t tag = info->Entry.Tag;
        const bool glyfOrLoca = tag == glyfTag || tag == locaTag;
        const uint8_t index = WOFF2KnownTagIndex(tag);
        // For glyf and loca, version 3 means stored as is and 0 means transformed; for other
        // tables 0 means stored as is. The version takes the top two bits of the byte: index 10
        // with version 3 gives 0xCA.
        const uint8_t version = glyfOrLoca && !fGlyfTransformed ? 3 : 0;
        WriteByte(directory, uint8_t(index | version << 6));
        // Index 63 says that the tag is not a known one and follows in full.
        if (index == 63) WriteUInt32BE(directory, tag);
        // A transformed glyf is rebuilt in the decoder's own record form.
        WriteUIntBase128(
            directory, tag == glyfTag && fGlyfTransformed ? decodedGlyfLength : info->Entry.Length);
        if (glyfOrLoca && fGlyfTransformed) {
            // The second length is written for transformed tables only. loca gets 0 and adds no
            // data, since its offsets come back with the rebuilt glyf.
            WriteUIntBase128(directory, tag == glyfTag ? uint32_t(transformed.size()) : 0);
            if (tag == glyfTag) data.WriteBytes(transformed);
        } else if (tag == headTag && fGlyfTransformed &&
                   info->Stream().Bytes().size() >= kHeadMinLength) {
            // Works on a copy, so the loaded font keeps its flags and can be saved again in either
            // format.
            QByteArray head = info->Stream().Bytes();
            const uint16_t flags = WordAt(head, kHeadFlagsOffset) | kHeadLosslessConversion;
            head[kHeadFlagsOffset] = char(flags >> 8);
            head[kHeadFlagsOffset + 1] = char(flags);
            data.WriteBytes(head);
        } else {
            // Tables follow each other without padding. A decoder cuts them apart by the
            // directory's lengths, so data and directory must keep the same order.
            data.WriteBytes(info->Stream().Bytes());
        }
    }

    TMemoryStream compressed;
    {
        // The block ends the Brotli stream before its output in compressed is read.
        TBrotliCompressionStream brotli(compressed, TBrotliCompressionLevel::bcMax, 30);
        brotli.WriteBytes(data.Bytes());
        brotli.Finish();
    }

    TMemoryStream out;
    // Only the header has a fixed size, 48 bytes. Directory entries vary in length, so the
    // directory is finished first and appended whole.
    out.SetSize(48);
    out.SetPosition(48);
    out.WriteBytes(directory.Bytes());
    out.WriteBytes(compressed.Bytes());
    PadStream(out, 4);
    CheckAborted();
    out.SetPosition(0);
    WriteTag(out, TTag("wOF2"));
    WriteUInt32BE(out, Flavor());
    WriteUInt32BE(out, uint32_t(out.Size()));
    WriteUInt16BE(out, uint16_t(tables.size()));
    WriteUInt16BE(out, 0);
    WriteUInt32BE(out, TotalSfntSize(fGlyfTransformed ? decodedGlyfLength : 0));
    // The compressed length without the padding, while the file length above includes it.
    WriteUInt32BE(out, uint32_t(compressed.Size()));
    WriteVersion(out);
    for (int i = 0; i < 5; ++i)
        WriteUInt32BE(out, 0);
    aStream.WriteBytes(out.Bytes());
}

// The file writer is created only after the export has succeeded, so an aborted or failed export
// does not touch the target file.
void TWOFFExporter::SaveWOFFToFileWoff(const QString& aFileName) {
    TMemoryStream stream;
    SaveWOFFToStreamWoff(stream);
    TUserFileWriter(aFileName).Save(stream.Bytes());
}

void TWOFFExporter::SaveWOFFToFileWoff2(const QString& aFileName) {
    TMemoryStream stream;
    SaveWOFFToStreamWoff2(stream);
    TUserFileWriter(aFileName).Save(stream.Bytes());
}

}  // namespace qm
