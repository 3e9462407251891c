/*
 * Moves table bodies between a stream and memory in single calls, and throws the layout reader's
 * exception when a size or glyph count is out of bounds.
 */
#include "layout/coverage/TableBytes.h"

#include "layout/LayoutExceptions.h"
#include "layout/coverage/CoverageTable.h"
#include "rtl/Format.h"
#include "rtl/Streams.h"

namespace qm {

QByteArray ReadTableBytes(TStream& aStream, int64_t aCount) {
    // Checked before the allocation, so a huge count from a damaged table throws instead of
    // reserving memory.
    if (aCount < 0 || aStream.Remaining() < aCount)
        throw EOTLFTableReaderException(QStringLiteral("Layout table ends inside a glyph list"));
    QByteArray bytes(qsizetype(aCount), Qt::Uninitialized);
    aStream.ReadBuffer(bytes.data(), aCount);
    return bytes;
}

void CheckTableEntryCount(int64_t aCount) {
    if (aCount > kMaxGlyphTableEntries)
        throw EOTLFTableReaderException(
            Format(QStringLiteral("Layout table names more than %d glyphs"),
                   {int32_t(kMaxGlyphTableEntries)}));
}

void TTableWriter::WriteTo(TStream& aStream) const {
    aStream.WriteBuffer(fBytes.constData(),
                        fAt - reinterpret_cast<const uint8_t*>(fBytes.constData()));
}

}  // namespace qm
