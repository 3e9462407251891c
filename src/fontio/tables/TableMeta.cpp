/*
 * Moves two texts of language tags between the font's global metrics and a table of tagged data
 * maps. Loading checks the header, walks the map records and decodes the two known tags from
 * UTF-8; saving builds the records and their offsets from whichever texts are not empty.
 * ExportFromFont creates a table only when there is something to store, and ImportIntoFont copies
 * both texts back, empty ones included.
 */
#include "fontio/tables/TableMeta.h"

#include <QByteArray>
#include <vector>

#include "fontdata/ByteReader.h"
#include "fontdata/FontException.h"
#include "fontdata/GlobalMetrics.h"
#include "fontdata/StreamPrimitives.h"
#include "fontio/tables/TableCatalog.h"
#include "glyph/container/FontContainer.h"
#include "rtl/Streams.h"

namespace qm {

TTableMeta::TTableMeta(const TTag& aTableTag) : TFontTable(aTableTag) {
    CheckTableTag(aTableTag, "meta", "TTableMeta");
}

bool TTableMeta::IsEmpty() {
    return fDataDlng.isEmpty() && fDataSlng.isEmpty();
}

void TTableMeta::GlobalMetricsExport(const TGlobalMetrics& aGlobalMetrics) {
    fDataDlng = aGlobalMetrics.DataDlng();
    fDataSlng = aGlobalMetrics.DataSlng();
}

void TTableMeta::GlobalMetricsImport(TGlobalMetrics& aGlobalMetrics) const {
    aGlobalMetrics.SetDataDlng(fDataDlng);
    aGlobalMetrics.SetDataSlng(fDataSlng);
}

void TTableMeta::ImportIntoFont(TFontContainer& aFont) const {
    GlobalMetricsImport(aFont.GlobalMetrics());
}

std::unique_ptr<TTableMeta> TTableMeta::ExportFromFont(const TTableExportSource& aSource) {
    const TGlobalMetrics& global = aSource.Font.GlobalMetrics();
    if (global.DataDlng().isEmpty() && global.DataSlng().isEmpty()) return nullptr;
    auto meta = std::make_unique<TTableMeta>();
    meta->GlobalMetricsExport(global);
    return meta;
}

void TTableMeta::LoadFromStream(TStream& aStream) {
    const QByteArray bytes = ReadTableBytes(aStream);
    TByteReader r(bytes);
    const int64_t size = r.Size();
    const uint32_t version = r.U32();
    fFlags = r.U32();
    r.U32();  // the data offset; every map has its own
    // Kept in 64 bits so that 12 * count below cannot overflow, even for the largest 32-bit count.
    int64_t count = r.U32();
    // The four header words are read first and checked together here, before the count is used.
    RaiseIfCut(r);
    if (version == 1) {
        if (16 + 12 * count > size) {
            TWarningCollector::Add(QStringLiteral("meta table holds fewer maps than it counts."));
            // Only whole records are kept: a 50-byte table that counts 5 maps would need 76 bytes,
            // so (50 - 16) / 12 = 2 are read.
            count = std::max<int64_t>(0, (size - 16) / 12);
        }
        for (int64_t i = 0; i < count; ++i) {
            TByteReader map = r.At(16 + 12 * i, 12);
            const TTag tag = map.Tag();
            const int64_t offset = map.U32();
            const int64_t length = map.U32();
            if (length > kMaxMapLength) continue;
            // Offsets run from the start of the table. The first test keeps size - offset from
            // going negative; with size 100, offset 90 and length 20, the second finds only 10
            // bytes left and skips the map.
            if (offset > size || length > size - offset) {
                TWarningCollector::AddFmt(
                    QStringLiteral("meta map %s lies outside the table; skipped."),
                    {QString::fromLatin1(tag.ToByteArray())});
                continue;
            }
            const QByteArray data = r.At(offset, length).Bytes(length);
            // Other tags are ignored, and of two maps with the same tag the later one wins.
            if (tag == TTag("dlng"))
                fDataDlng = QString::fromUtf8(data);
            else if (tag == TTag("slng"))
                fDataSlng = QString::fromUtf8(data);
        }
    } else {
        TWarningCollector::AddFmt(QStringLiteral("Unknown meta table version (%d)"),
                                  {int64_t(version)});
    }
    fVersion = 1;
    fFlags = 0;
}

void TTableMeta::SaveToStream(TStream& aStream) {
    std::vector<std::pair<TTag, QByteArray>> maps;
    if (!fDataDlng.isEmpty()) maps.emplace_back("dlng", fDataDlng.toUtf8());
    if (!fDataSlng.isEmpty()) maps.emplace_back("slng", fDataSlng.toUtf8());
    // The data follows the 16-byte header and the 12-byte records. With both maps it starts at 16
    // + 24 = 40, and a 7-byte dlng text puts slng at 47.
    const auto dataOffset = uint32_t(16 + 12 * maps.size());
    WriteUInt32BE(aStream, fVersion);
    WriteUInt32BE(aStream, fFlags);
    WriteUInt32BE(aStream, dataOffset);
    WriteUInt32BE(aStream, uint32_t(maps.size()));
    uint32_t offset = dataOffset;
    for (const auto& [tag, bytes] : maps) {
        WriteTag(aStream, tag);
        WriteUInt32BE(aStream, offset);
        WriteUInt32BE(aStream, uint32_t(bytes.size()));
        offset += uint32_t(bytes.size());
    }
    // The texts must follow in record order and without padding, as the offsets above were summed
    // that way.
    for (const auto& map : maps)
        aStream.WriteBytes(map.second);
}

}  // namespace qm
