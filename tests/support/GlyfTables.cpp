/*
 * Splits the glyf table of a font file into one byte range per glyph, loads these ranges into the
 * glyph model and writes the model back in the same form. A record's place in the list is its
 * glyph index, and its start and end are offsets into the Glyf bytes. DumpRecords turns either
 * table into bytes that can be compared directly.
 */
#include "support/GlyfTables.h"

#include <QFile>

#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/outline/OutlineBase.h"
#include "rtl/Streams.h"
#include "variations/masters/FontMasters.h"

namespace qm::test {

namespace {

// Reads big-endian, as font files store numbers. A position outside the data gives 0, so a missing
// or short table reads as zeros.
uint32_t U32(const QByteArray& aData, qsizetype aPos) {
    if (aPos < 0 || aPos + 4 > aData.size()) return 0;
    const auto* p = reinterpret_cast<const uint8_t*>(aData.constData() + aPos);
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint16_t U16(const QByteArray& aData, qsizetype aPos) {
    if (aPos < 0 || aPos + 2 > aData.size()) return 0;
    const auto* p = reinterpret_cast<const uint8_t*>(aData.constData() + aPos);
    return uint16_t(p[0] << 8 | p[1]);
}

}  // namespace

// Searches the table directory: 16-byte entries after a 12-byte header, with offset and length at
// 8 and 12 within the entry. The third entry thus starts at 44. An unknown tag gives an empty
// array.
QByteArray SfntTable(const QByteArray& aFont, const char* aTag) {
    const uint16_t count = U16(aFont, 4);
    for (uint16_t i = 0; i < count; ++i) {
        const qsizetype entry = 12 + 16 * qsizetype(i);
        if (aFont.mid(entry, 4) == QByteArray(aTag))
            return aFont.mid(U32(aFont, entry + 8), U32(aFont, entry + 12));
    }
    return QByteArray();
}

TGlyfTable ReadGlyfTable(const QString& aFontFile) {
    TGlyfTable table;
    QFile file(aFontFile);
    if (!file.open(QIODevice::ReadOnly)) return table;
    const QByteArray font = file.readAll();
    const QByteArray head = SfntTable(font, "head");
    const QByteArray maxp = SfntTable(font, "maxp");
    const QByteArray loca = SfntTable(font, "loca");
    table.Glyf = SfntTable(font, "glyf");
    const bool longOffsets = U16(head, 50) == 1;
    const uint16_t glyphs = U16(maxp, 4);
    auto offset = [&](int i) -> int64_t {
        // Short entries hold half the offset, so a stored 60 means byte 120.
        return longOffsets ? int64_t(U32(loca, 4 * i)) : int64_t(U16(loca, 2 * i)) * 2;
    };
    // loca has one entry more than there are glyphs, so i + 1 also works for the last glyph.
    for (int i = 0; i < glyphs; ++i)
        table.Records.emplace_back(offset(i), offset(i + 1));
    return table;
}

void LoadGlyfTable(TFontContainer& aFont, const TGlyfTable& aTable) {
    aFont.SetGlyphCount(qsizetype(aTable.Records.size()));
    TMemoryStream stream(aTable.Glyf);
    for (qsizetype i = 0; i < aFont.Count(); ++i) {
        TGlyphContainer* glyph = aFont.Items(i);
        glyph->Layers().AddMaster(aFont.FontMasters().DefaultMaster());
        const auto [start, end] = aTable.Records[size_t(i)];
        // Equal offsets mark a glyph without an outline, which has no record to parse.
        if (end > start) glyph->MainOutline()->LoadFromGlyfStream(stream, int32_t(i), start, end);
    }
    // Composites are connected last, because a record may name a glyph that is loaded after it.
    aFont.InitCompositeConnections();
}

TGlyfTable WriteGlyfTable(TFontContainer& aFont) {
    TGlyfTable table;
    TMemoryStream stream;
    for (TGlyphContainer* glyph : aFont) {
        const int64_t start = stream.Position();
        glyph->MainOutline()->SaveToStreamTTF(stream, false, true, false);
        table.Records.emplace_back(start, stream.Position());
    }
    table.Glyf = stream.Bytes();
    return table;
}

// Writes each record's length before its bytes, so that shifted boundaries show: AB, C differs
// from A, BC. Offsets are left out, so gaps between records do not matter.
QByteArray DumpRecords(const TGlyfTable& aTable) {
    QByteArray dump;
    for (const auto& [start, end] : aTable.Records) {
        const uint32_t length = uint32_t(end - start);
        for (int shift = 24; shift >= 0; shift -= 8)
            dump.append(char((length >> shift) & 0xFF));
        dump.append(aTable.Glyf.mid(start, end - start));
    }
    return dump;
}

}  // namespace qm::test
