#pragma once

#include <cstdint>
#include <memory>

#include "fontdata/tables/TableBase.h"
#include "fontdata/types/DrawingOptions.h"
#include "fontdata/types/Tag.h"
#include "rtl/ObjectList.h"
#include "rtl/Streams.h"

namespace qm {

struct TColrBaseGlyph {
    int32_t GlyphIndex = 0;
    int32_t FirstLayerIndex = 0;
    int32_t NumLayers = 0;
};

struct TColrGlyphLayer {
    int32_t GlyphIndex = 0;
    int32_t PaletteIndex = 0;  // 0xFFFF: the text colour
};

// Colour layers (version 0). A version 1 table is read as empty and not written.
class TTableCOLR : public TFontTable {
public:
    explicit TTableCOLR(const TTag& aTableTag = "COLR");
    ~TTableCOLR() override;

    // Records outside the table raise FontException.
    void LoadFromStream(TStream& aStream) override;
    void SaveToStream(TStream& aStream) override;
    bool IsEmpty() override { return BaseGlyphs.Count() == 0; }
    void Clear();
    uint16_t Version() const { return FVersion; }

    TObjectList<TColrBaseGlyph> BaseGlyphs;
    TObjectList<TColrGlyphLayer> GlyphLayers;

private:
    uint16_t FVersion = 0;
};

struct TCPALPalette {
    int32_t FirstColorIndex = 0;
};

struct TCPALColor {
    TAlphaColor Color = 0;
};

// Colour palettes. The labels of version 1 are neither read nor written.
class TTableCPAL : public TFontTable {
public:
    explicit TTableCPAL(const TTag& aTableTag = "CPAL");
    ~TTableCPAL() override;

    // Records outside the table raise FontException.
    void LoadFromStream(TStream& aStream) override;
    void SaveToStream(TStream& aStream) override;
    // Frees palettes and colours; the header fields stay.
    void Clear();
    uint16_t Version() const { return FVersion; }

    uint16_t NumPaletteEntries = 0;
    TObjectList<TCPALPalette> Palettes;
    TObjectList<TCPALColor> Colors;

private:
    uint16_t FVersion = 0;
};

// The SVG document of a range of glyphs, uncompressed.
class TSVGDocument {
public:
    uint16_t StartGlyphID = 0;
    uint16_t EndGlyphID = 0;
    TMemoryStream Document;
};

class TTableSVG : public TFontTable {
public:
    explicit TTableSVG(const TTag& aTableTag = "SVG ");
    ~TTableSVG() override;

    // Records and documents outside the table raise FontException, and so does a
    // compressed document that inflates beyond kMaxDocumentSize or documents that
    // together exceed kMaxTotalSize.
    void LoadFromStream(TStream& aStream) override;
    // Every document gzip-compressed at the highest level.
    void SaveToStream(TStream& aStream) override;
    bool IsEmpty() override { return SVGDocuments.Count() == 0; }
    void Clear() { SVGDocuments.Clear(); }
    // The document of one glyph, its root element's id set to "glyph" + index;
    // bytes that are no XML document are stored unchanged.
    void AddDocument(int32_t aGlyphIndex, TMemoryStream& aColorSVGDocument);
    uint16_t Version() const { return fVersion; }

    TObjectList<TSVGDocument> SVGDocuments;

    static constexpr int64_t kMaxDocumentSize = int64_t(32) << 20;
    static constexpr int64_t kMaxTotalSize = int64_t(256) << 20;

private:
    uint16_t fVersion = 0;
};

}  // namespace qm
