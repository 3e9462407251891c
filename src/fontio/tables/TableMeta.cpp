#include "fontio/tables/TableMeta.h"

#include <QByteArray>
#include <vector>

#include "fontdata/FontException.h"
#include "fontdata/GlobalMetrics.h"
#include "fontdata/StreamPrimitives.h"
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

void TTableMeta::LoadFromStream(TStream& aStream) {
    const int64_t start = aStream.Position();
    const int64_t size = aStream.Size() - start;
    const uint32_t version = ReadUInt32BE(aStream);
    fFlags = ReadUInt32BE(aStream);
    ReadUInt32BE(aStream);  // the data offset; every map has its own
    int64_t count = ReadUInt32BE(aStream);
    if (version == 1) {
        if (16 + 12 * count > size) {
            TWarningCollector::Add(QStringLiteral("meta table holds fewer maps than it counts."));
            count = std::max<int64_t>(0, (size - 16) / 12);
        }
        for (int64_t i = 0; i < count; ++i) {
            aStream.SetPosition(start + 16 + 12 * i);
            const TTag tag = ReadTag(aStream);
            const int64_t offset = ReadUInt32BE(aStream);
            const int64_t length = ReadUInt32BE(aStream);
            if (length > kMaxMapLength) continue;
            if (offset > size || length > size - offset) {
                TWarningCollector::AddFmt(
                    QStringLiteral("meta map %s lies outside the table; skipped."),
                    {QString::fromLatin1(tag.ToByteArray())});
                continue;
            }
            aStream.SetPosition(start + offset);
            QByteArray bytes(qsizetype(length), Qt::Uninitialized);
            aStream.ReadBuffer(bytes.data(), length);
            if (tag == TTag("dlng"))
                fDataDlng = QString::fromUtf8(bytes);
            else if (tag == TTag("slng"))
                fDataSlng = QString::fromUtf8(bytes);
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
    for (const auto& map : maps)
        aStream.WriteBytes(map.second);
}

}  // namespace qm
