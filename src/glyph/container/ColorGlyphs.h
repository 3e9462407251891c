#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "fontdata/types/DrawingOptions.h"
#include "fontdata/types/Geometry.h"
#include "glyph/layers/GlyphLayers.h"
#include "outline/FixedSizePool.h"
#include "outline/SelectionLists.h"
#include "rtl/ObjectList.h"

namespace qm {

class TGlyphContainer;
class TStream;

constexpr int32_t kForegroundPaletteEntry = 0xFFFF;

class TFontColor {
public:
    explicit TFontColor(TAlphaColor aColor = 0xFF000000) : fColor(aColor) {}
    TAlphaColor Color() const { return fColor; }
    void SetColor(TAlphaColor aValue) { fColor = aValue; }

private:
    TAlphaColor fColor;
};

// One CPAL palette: its colours plus the foreground and background the entry
// 0xFFFF and the drawing use.
class TFontPalette : public TObjectList<TFontColor> {
public:
    TAlphaColor ForegroundColor() const { return fForegroundColor; }
    void SetForegroundColor(TAlphaColor aValue) { fForegroundColor = aValue; }
    TAlphaColor BackgroundColor() const { return fBackgroundColor; }
    void SetBackgroundColor(TAlphaColor aValue) { fBackgroundColor = aValue; }

    void Assign(const TFontPalette& aPalette);
    // Opaque black for an invalid index, the foreground colour for 0xFFFF.
    TAlphaColor GetColor(int32_t aIndex) const;
    // Nearest by the squared RGB distance, alpha ignored; the first wins a tie.
    int32_t FindClosestColor(TAlphaColor aColor) const;
    // From version 20 on: a 32-bit colour count, foreground, background and
    // the colours as 0xAARRGGBB. Before: a big-endian 16-bit count and
    // big-endian values, foreground and background as opaque platform colours.
    void LoadFromStream(TStream& aStream, int32_t aVersion);
    void SaveToStream(TStream& aStream) const;

private:
    TAlphaColor fForegroundColor = 0xFF000000;
    TAlphaColor fBackgroundColor = 0xFFFFFFFF;
};

class TPalettesList : public TObjectList<TFontPalette> {
public:
    void Assign(const TPalettesList& aSource);
    bool ValidIndex(int32_t aIndex) const { return aIndex >= 0 && aIndex < Count(); }
    // Valid in the first palette; False without palettes.
    bool ValidEntryIndex(int32_t aIndex) const;
    // One palette of the nineteen default colours.
    TFontPalette* AddDefaultPalette();
    // A big-endian 16-bit palette count, then the palettes in the form of aVersion.
    void LoadFromStream(TStream& aStream, int32_t aVersion);
    void SaveToStream(TStream& aStream) const;
};

// One COLR layer: another glyph of the same font painted with a palette entry.
class TColorGlyph {
public:
    TColorGlyph(TGlyphContainer* aGlyph, int32_t aPaletteEntryIndex)
        : fGlyph(aGlyph), fPaletteEntryIndex(aPaletteEntryIndex) {}
    TGlyphContainer* Glyph() const { return fGlyph; }
    int32_t PaletteEntryIndex() const { return fPaletteEntryIndex; }
    void SetPaletteEntryIndex(int32_t aValue) { fPaletteEntryIndex = aValue; }

private:
    TGlyphContainer* fGlyph;
    int32_t fPaletteEntryIndex;
};

// The COLR layers of one glyph in paint order; every edit raises OnChange.
class TColorGlyphs : public TPooledObject {
public:
    qsizetype Count() const { return fColorGlyphs.Count(); }
    TColorGlyph* Items(qsizetype aIndex) const { return fColorGlyphs.Items(aIndex); }
    auto begin() const { return fColorGlyphs.begin(); }
    auto end() const { return fColorGlyphs.end(); }
    TLayerStates States() const { return fStates; }

    void Add(TGlyphContainer* aGlyph, int32_t aPaletteEntryIndex);
    void Insert(qsizetype aIndex, TGlyphContainer* aGlyph, int32_t aPaletteEntryIndex);
    void Delete(qsizetype aIndex);
    void Clear();
    void ChangeGlyphOrder(qsizetype aFrom, qsizetype aTo);
    void SetPaletteEntryIndex(qsizetype aMemberIndex, int32_t aPaletteEntryIndex);
    // Clear, then the source's layers with the same glyph objects.
    void Assign(const TColorGlyphs& aSrc);
    bool Contains(const TGlyphContainer* aGlyph) const;
    bool ValidIndex(qsizetype aIndex) const { return aIndex >= 0 && aIndex < Count(); }
    void ResetStates() { fStates = {}; }
    bool HasMemberChanges() const;

    std::function<void()> fOnChange;

    // Bottom layer first, each filled in its palette colour when the options
    // fill; background and metrics are painted once. Without layers only the
    // background and metrics.
    void DrawOnBitmap(QImage& aCanvas, const TOutlineDrawOptions& aOutlineDrawOptions,
                      const TOutlinePositionScaleTransformData& aTransform,
                      const TFontPalette& aFontPalette) const;
    // The union of the layer glyphs' ink at aLayer; all zero without layers.
    TDoubleRect GetBoundingBox(const TBaseLayer* aLayer) const;

private:
    void Changed() {
        if (fOnChange) fOnChange();
    }

    TObjectList<TColorGlyph> fColorGlyphs;
    TLayerStates fStates;

public:
    TColorGlyphs();
    ~TColorGlyphs();
    TColorGlyphs(const TColorGlyphs&) = delete;
    TColorGlyphs& operator=(const TColorGlyphs&) = delete;
    // Which layers are selected; every change marks lsSelectionChanged and
    // raises fOnSelectionChange.
    TElementSelection& ColorGlyphSelection() const { return *fSelection; }
    std::function<void()> fOnSelectionChange;

private:
    std::unique_ptr<TElementSelection> fSelection;
};

}  // namespace qm
