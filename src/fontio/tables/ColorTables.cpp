/*
 * Converts the colour tables COLR, CPAL and SVG between their binary form and lists of records.
 * Each loader takes the rest of the stream into a TTableBytes, checks the extent of a block with
 * Need and then reads it at offsets. COLR and CPAL are written front to back with zeros for the
 * offsets, which WriteOffsetAt fills in once the positions are known. SVG documents are held
 * uncompressed: loading inflates them within size limits, saving compresses them again.
 */
#include "fontio/tables/ColorTables.h"

#include <QByteArray>
#include <QDomDocument>

#include "fontio/XmlDocument.h"
#include "core/streams/Compression.h"
#include "fontdata/ByteReader.h"
#include "fontdata/FontException.h"
#include "fontdata/StreamPrimitives.h"

namespace qm {

namespace {

// The table's bytes from the stream's position to its end, read at offsets.
// The readers check a record's extent with Need, which raises; the reads are
// bounds-checked besides.
class TTableBytes {
public:
    TTableBytes(TStream& aStream, const char* aTag)
        : fBytes(aStream.ReadAll()), fReader(fBytes), fTag(aTag) {}
    TTableBytes(const TTableBytes&) = delete;
    TTableBytes& operator=(const TTableBytes&) = delete;
    // Raises unless aCount bytes from aOffset lie inside the table.
    void Need(int64_t aOffset, int64_t aCount) const {
        if (!fReader.HasAt(aOffset, aCount))
            RaiseFontExceptionFmt(QStringLiteral("%s table: data at offset %d, %d bytes, lies "
                                                 "outside the table of %d bytes"),
                                  {QString::fromLatin1(fTag), aOffset, aCount, fBytes.size()});
    }
    uint8_t U8(int64_t o) { return fReader.U8At(o); }
    uint16_t U16(int64_t o) { return fReader.U16At(o); }
    uint32_t U32(int64_t o) { return fReader.U32At(o); }
    // The pointer is not checked and lives only as long as this object, so Need must have passed
    // for the range first.
    const char* At(int64_t o) const { return fBytes.constData() + o; }

private:
    // Declared before fReader because members are initialised in this order and fReader is built
    // from fBytes.
    QByteArray fBytes;
    TByteReader fReader;
    const char* fTag;
};

// Returns to the position it found, so that the caller goes on writing at the end of the table.
void WriteOffsetAt(TStream& aStream, int64_t aAt, uint32_t aValue) {
    const int64_t back = aStream.Position();
    aStream.SetPosition(aAt);
    WriteUInt32BE(aStream, aValue);
    aStream.SetPosition(back);
}

}  // namespace

// -----------------------------------------------------------------------------------------
// TTableCOLR

TTableCOLR::TTableCOLR(const TTag& aTableTag) : TFontTable(aTableTag) {
    CheckTableTag(aTableTag, "COLR", "TTableCOLR");
}

TTableCOLR::~TTableCOLR() = default;

void TTableCOLR::Clear() {
    BaseGlyphs.Clear();
    GlyphLayers.Clear();
}

void TTableCOLR::LoadFromStream(TStream& aStream) {
    Clear();
    TTableBytes t(aStream, "COLR");
    t.Need(0, 2);
    FVersion = t.U16(0);
    if (FVersion != 0) {
        if (FVersion != 1)
            RaiseFontExceptionFmt(QStringLiteral("Unknown COLR table version (%d)"),
                                  {int(FVersion)});
        // FVersion stays 1 here, which makes SaveToStream write nothing instead of an empty
        // version 0 table.
        return;
    }
    t.Need(0, 14);
    const uint16_t numBase = t.U16(2);
    const uint32_t baseOffset = t.U32(4);
    const uint32_t layerOffset = t.U32(8);
    const uint16_t numLayers = t.U16(12);
    // With a count of zero the offset is neither checked nor used, so an empty list may carry any
    // offset.
    if (numBase > 0) {
        t.Need(baseOffset, 6 * int64_t(numBase));
        for (int i = 0; i < numBase; ++i) {
            const int64_t at = baseOffset + 6 * int64_t(i);
            BaseGlyphs.Add(std::make_unique<TColrBaseGlyph>(
                TColrBaseGlyph{t.U16(at), t.U16(at + 2), t.U16(at + 4)}));
        }
    }
    if (numLayers > 0) {
        t.Need(layerOffset, 4 * int64_t(numLayers));
        for (int i = 0; i < numLayers; ++i) {
            const int64_t at = layerOffset + 4 * int64_t(i);
            GlyphLayers.Add(
                std::make_unique<TColrGlyphLayer>(TColrGlyphLayer{t.U16(at), t.U16(at + 2)}));
        }
    }
}

// The counts are stored in 16 bits, so neither list may exceed 65535 entries. Offsets count from
// start, not from the stream's beginning: with three base glyphs the base records begin at 14 and
// the layers at 14 + 18 = 32.
void TTableCOLR::SaveToStream(TStream& aStream) {
    if (FVersion != 0) return;
    const int64_t start = aStream.Position();
    WriteUInt16BE(aStream, 0);
    WriteUInt16BE(aStream, uint16_t(BaseGlyphs.Count()));
    WriteUInt32BE(aStream, 0);
    WriteUInt32BE(aStream, 0);
    WriteUInt16BE(aStream, uint16_t(GlyphLayers.Count()));
    const int64_t baseAt = aStream.Position();
    for (const TColrBaseGlyph* b : BaseGlyphs) {
        WriteUInt16BE(aStream, uint16_t(b->GlyphIndex));
        WriteUInt16BE(aStream, uint16_t(b->FirstLayerIndex));
        WriteUInt16BE(aStream, uint16_t(b->NumLayers));
    }
    const int64_t layerAt = aStream.Position();
    for (const TColrGlyphLayer* l : GlyphLayers) {
        WriteUInt16BE(aStream, uint16_t(l->GlyphIndex));
        WriteUInt16BE(aStream, uint16_t(l->PaletteIndex));
    }
    WriteOffsetAt(aStream, start + 4, uint32_t(baseAt - start));
    WriteOffsetAt(aStream, start + 8, uint32_t(layerAt - start));
}

// -----------------------------------------------------------------------------------------
// TTableCPAL

TTableCPAL::TTableCPAL(const TTag& aTableTag) : TFontTable(aTableTag) {
    CheckTableTag(aTableTag, "CPAL", "TTableCPAL");
}

TTableCPAL::~TTableCPAL() = default;

void TTableCPAL::Clear() {
    Palettes.Clear();
    Colors.Clear();
}

void TTableCPAL::LoadFromStream(TStream& aStream) {
    Clear();
    TTableBytes t(aStream, "CPAL");
    t.Need(0, 2);
    FVersion = t.U16(0);
    if (FVersion > 1)
        RaiseFontExceptionFmt(QStringLiteral("Unknown CPAL table version (%d)"), {int(FVersion)});
    t.Need(0, 12);
    NumPaletteEntries = t.U16(2);
    const uint16_t numPalettes = t.U16(4);
    const uint16_t numColors = t.U16(6);
    const uint32_t colorsOffset = t.U32(8);
    // A table with any of these counts at zero loads with empty lists, but NumPaletteEntries keeps
    // the value read. The colour offset is not checked in that case.
    if (NumPaletteEntries == 0 || numPalettes == 0 || numColors == 0) return;
    t.Need(12, 2 * int64_t(numPalettes));
    t.Need(colorsOffset, 4 * int64_t(numColors));
    for (int i = 0; i < numPalettes; ++i)
        Palettes.Add(std::make_unique<TCPALPalette>(TCPALPalette{t.U16(12 + 2 * i)}));
    for (int i = 0; i < numColors; ++i) {
        // Blue, green, red, alpha: the colour value's bytes from the lowest up.
        const int64_t at = colorsOffset + 4 * int64_t(i);
        // The bytes 10 20 30 FF (hex) become 0xFF302010, which SaveToStream writes back in the
        // same byte order.
        const TAlphaColor color = TAlphaColor(t.U8(at)) | (TAlphaColor(t.U8(at + 1)) << 8) |
                                  (TAlphaColor(t.U8(at + 2)) << 16) |
                                  (TAlphaColor(t.U8(at + 3)) << 24);
        Colors.Add(std::make_unique<TCPALColor>(TCPALColor{color}));
    }
}

void TTableCPAL::SaveToStream(TStream& aStream) {
    // Palettes and colours loaded from a version 1 table stay readable, but nothing is written for
    // them.
    if (FVersion != 0) return;
    const int64_t start = aStream.Position();
    WriteUInt16BE(aStream, 0);
    WriteUInt16BE(aStream, NumPaletteEntries);
    WriteUInt16BE(aStream, uint16_t(Palettes.Count()));
    WriteUInt16BE(aStream, uint16_t(Colors.Count()));
    WriteUInt32BE(aStream, 0);
    for (const TCPALPalette* p : Palettes)
        WriteUInt16BE(aStream, uint16_t(p->FirstColorIndex));
    const int64_t colorsAt = aStream.Position();
    for (const TCPALColor* c : Colors) {
        for (int shift = 0; shift < 32; shift += 8)
            WriteUInt8(aStream, uint8_t(c->Color >> shift));
    }
    WriteOffsetAt(aStream, start + 8, uint32_t(colorsAt - start));
}

// -----------------------------------------------------------------------------------------
// TTableSVG

TTableSVG::TTableSVG(const TTag& aTableTag) : TFontTable(aTableTag) {
    CheckTableTag(aTableTag, "SVG ", "TTableSVG");
}

TTableSVG::~TTableSVG() = default;

void TTableSVG::LoadFromStream(TStream& aStream) {
    Clear();
    TTableBytes t(aStream, "SVG");
    t.Need(0, 6);
    fVersion = t.U16(0);
    if (fVersion != 0)
        RaiseFontExceptionFmt(QStringLiteral("Unknown SVG table version (%d)"), {int(fVersion)});
    // Document offsets in the records count from this list, not from the start of the table.
    const int64_t list = t.U32(2);
    t.Need(list, 2);
    const uint16_t count = t.U16(list);
    t.Need(list + 2, 12 * int64_t(count));
    int64_t total = 0;
    for (int i = 0; i < count; ++i) {
        const int64_t at = list + 2 + 12 * int64_t(i);
        TSVGDocument* doc = SVGDocuments.AddNew<TSVGDocument>();
        doc->StartGlyphID = t.U16(at);
        doc->EndGlyphID = t.U16(at + 2);
        const int64_t offset = list + t.U32(at + 4);
        const int64_t length = t.U32(at + 8);
        t.Need(offset, length);
        // Wraps the bytes without copying them; t owns them and outlives the loop.
        const QByteArray bytes = QByteArray::fromRawData(t.At(offset), qsizetype(length));
        // These three bytes open a gzip stream that uses deflate. The length test comes first so
        // that a shorter document is not indexed past its end.
        if (length >= 3 && uint8_t(bytes[0]) == 0x1F && uint8_t(bytes[1]) == 0x8B &&
            uint8_t(bytes[2]) == 0x08) {
            // The limit shrinks with what earlier documents used: after 240 MiB only 16 MiB
            // remain, less than the 32 MiB allowed for one document.
            const int64_t cap = std::min(kMaxDocumentSize, kMaxTotalSize - total);
            QByteArray inflated;
            if (!GzipDecompress(bytes, inflated, cap))
                RaiseFontExceptionFmt(
                    QStringLiteral("SVG document of glyphs %d-%d inflates beyond %d bytes"),
                    {int(doc->StartGlyphID), int(doc->EndGlyphID), cap});
            doc->Document.WriteBytes(inflated);
        } else {
            if (length > kMaxTotalSize - total)
                RaiseFontExceptionFmt(QStringLiteral("SVG documents exceed %d bytes"),
                                      {kMaxTotalSize});
            doc->Document.WriteBytes(bytes);
        }
        total += doc->Document.Size();
        doc->Document.SetPosition(0);
    }
}

// A record holds the compressed size, so it can be written only after its document is compressed,
// and the stream moves between the records and the data behind them. With three documents the list
// takes 2 + 36 = 38 bytes, and the first document starts at offset 38 from list.
void TTableSVG::SaveToStream(TStream& aStream) {
    fVersion = 0;
    WriteUInt16BE(aStream, 0);
    WriteUInt32BE(aStream, 10);
    WriteUInt32BE(aStream, 0);
    const int64_t list = aStream.Position();
    WriteUInt16BE(aStream, uint16_t(SVGDocuments.Count()));
    int64_t offset = 2 + 12 * int64_t(SVGDocuments.Count());
    for (qsizetype i = 0; i < SVGDocuments.Count(); ++i) {
        const TSVGDocument* doc = SVGDocuments[i];
        const QByteArray compressed = GzipCompress(doc->Document.Bytes(), 9);
        aStream.SetPosition(list + 2 + 12 * int64_t(i));
        WriteUInt16BE(aStream, doc->StartGlyphID);
        WriteUInt16BE(aStream, doc->EndGlyphID);
        WriteUInt32BE(aStream, uint32_t(offset));
        WriteUInt32BE(aStream, uint32_t(compressed.size()));
        aStream.SetPosition(list + offset);
        aStream.WriteBytes(compressed);
        offset += compressed.size();
    }
    // Leaves the stream at the table's end, also with no documents, where offset is still 2.
    aStream.SetPosition(list + offset);
}

// Start and end glyph are the same, giving a range of one. Documents are saved in the order of the
// calls, so callers add them by ascending glyph index, which the format requires of the records.
void TTableSVG::AddDocument(int32_t aGlyphIndex, TMemoryStream& aColorSVGDocument) {
    TSVGDocument* doc = SVGDocuments.AddNew<TSVGDocument>();
    doc->StartGlyphID = uint16_t(aGlyphIndex);
    doc->EndGlyphID = uint16_t(aGlyphIndex);
    const QByteArray& source = aColorSVGDocument.Bytes();
    QDomDocument xml = CreateXMLDocument();
    QDomElement root;
    if (xml.setContent(source)) root = xml.documentElement();
    if (root.isNull()) {
        doc->Document.WriteBytes(source);
    } else {
        // QDom nodes share their data, so changing root changes xml as well.
        root.setAttribute(QStringLiteral("id"), QStringLiteral("glyph%1").arg(aGlyphIndex));
        // An indent of -1 adds no whitespace between the elements.
        doc->Document.WriteBytes(xml.toByteArray(-1));
    }
    doc->Document.SetPosition(0);
}

}  // namespace qm
