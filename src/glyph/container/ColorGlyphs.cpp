/*
 * Keeps colour palettes and the colour layers of a glyph, and paints and measures those layers. A
 * layer holds a glyph pointer and a palette index; its colour is looked up in the palette handed
 * to the drawing call, so recolouring a palette leaves the layers untouched. TPalettesList passes
 * the stream version down to each palette on loading, while saving knows one form. Layer edits
 * alter the list first and then call Changed, so the handler sees the finished edit. Selection
 * changes take a separate path through fStates and fOnSelectionChange.
 */
#include "glyph/container/ColorGlyphs.h"

#include <QImage>
#include <limits>
#include <memory>

#include "fontdata/StreamPrimitives.h"
#include "fontdata/registries/TagSettings.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/drawing/GlyphDrawing.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/outline/OutlineBase.h"
#include "rtl/Exceptions.h"
#include "rtl/Streams.h"

namespace qm {

// The source must be another palette, since Clear empties this one before the copy.
void TFontPalette::Assign(const TFontPalette& aPalette) {
    Clear();
    for (TFontColor* color : aPalette)
        AddNew<TFontColor>(color->Color());
    fForegroundColor = aPalette.fForegroundColor;
    fBackgroundColor = aPalette.fBackgroundColor;
}

TAlphaColor TFontPalette::GetColor(int32_t aIndex) const {
    // Tested before the range: in a palette of 19 colours 0xFFFF would otherwise fall through to
    // black.
    if (aIndex == kForegroundPaletteEntry) return fForegroundColor;
    if (aIndex < 0 || aIndex >= Count()) return 0xFF000000;
    return Items(aIndex)->Color();
}

// An empty palette yields 0, which is then no valid index. For 0xFF101010, black scores 3 * 16 *
// 16 = 768 and 0xFF808080 scores 3 * 112 * 112 = 37632, so black wins.
int32_t TFontPalette::FindClosestColor(TAlphaColor aColor) const {
    // Signed channels, because the differences below may be negative.
    const auto channel = [](TAlphaColor c, int shift) { return int64_t((c >> shift) & 0xFF); };
    int32_t best = 0;
    int64_t bestDistance = std::numeric_limits<int64_t>::max();
    for (qsizetype i = 0; i < Count(); ++i) {
        const TAlphaColor c = Items(i)->Color();
        int64_t distance = 0;
        for (int shift : {16, 8, 0}) {
            const int64_t d = channel(c, shift) - channel(aColor, shift);
            distance += d * d;
        }
        if (distance < bestDistance) {
            bestDistance = distance;
            best = int32_t(i);
        }
    }
    return best;
}

namespace {

// Shared by the palette reader and the size check of the list, which must agree on the form.
constexpr int32_t kAlphaPaletteVersion = 20;

}  // namespace

void TFontPalette::LoadFromStream(TStream& aStream, int32_t aVersion) {
    Clear();
    int64_t count = 0;
    if (aVersion >= kAlphaPaletteVersion) {
        CheckAvailable(aStream, 12);
        count = ReadInteger(aStream);
        fForegroundColor = ReadLongWord(aStream);
        fBackgroundColor = ReadLongWord(aStream);
    } else {
        CheckAvailable(aStream, 10);
        count = ReadUInt16BE(aStream);
        fForegroundColor = ColorToAlphaColor(TColor(ReadUInt32BE(aStream)));
        fBackgroundColor = ColorToAlphaColor(TColor(ReadUInt32BE(aStream)));
    }
    if (count < 0) throw EReadError(QString::fromLatin1(SReadError));
    // The count is 64 bits wide, so the product cannot overflow; the check comes before Reserve
    // sets memory aside for a count taken from the stream.
    CheckAvailable(aStream, count * 4);
    Reserve(count);
    // Older colours are taken as stored, without the conversion that the foreground and background
    // go through.
    for (int64_t i = 0; i < count; ++i)
        AddNew<TFontColor>(aVersion >= kAlphaPaletteVersion ? ReadLongWord(aStream)
                                                            : ReadUInt32BE(aStream));
}

// Takes no version: the result must be read back with version 20 or later.
void TFontPalette::SaveToStream(TStream& aStream) const {
    WriteInteger(aStream, int32_t(Count()));
    WriteLongWord(aStream, fForegroundColor);
    WriteLongWord(aStream, fBackgroundColor);
    for (const TFontColor* color : *this)
        WriteLongWord(aStream, color->Color());
}

void TPalettesList::LoadFromStream(TStream& aStream, int32_t aVersion) {
    Clear();
    const uint16_t count = ReadUInt16BE(aStream);
    // 12 or 10 bytes is the size of a palette without colours, so this is a lower bound; three old
    // palettes need at least 30 bytes. Each palette checks its own colours.
    CheckAvailable(aStream, int64_t(count) * (aVersion >= kAlphaPaletteVersion ? 12 : 10));
    for (uint16_t i = 0; i < count; ++i)
        AddNew<TFontPalette>()->LoadFromStream(aStream, aVersion);
}

void TPalettesList::SaveToStream(TStream& aStream) const {
    WriteUInt16BE(aStream, uint16_t(Count()));
    for (const TFontPalette* palette : *this)
        palette->SaveToStream(aStream);
}

void TPalettesList::Assign(const TPalettesList& aSource) {
    Clear();
    for (TFontPalette* palette : aSource)
        AddNew<TFontPalette>()->Assign(*palette);
}

// The foreground entry 0xFFFF is no exception here, so callers that accept it must test for it
// themselves.
bool TPalettesList::ValidEntryIndex(int32_t aIndex) const {
    return Count() > 0 && aIndex >= 0 && aIndex < First()->Count();
}

// Appends to the palettes already present; foreground and background keep their initial black and
// white.
TFontPalette* TPalettesList::AddDefaultPalette() {
    static constexpr TAlphaColor kColors[] = {
        0xFF000000, 0xFF808080, 0xFFC0C0C0, 0xFFFFFFFF, 0xFFFF0000, 0xFFFF7B00, 0xFFFFD438,
        0xFFFFF000, 0xFF08FF00, 0xFF99FF00, 0xFFB2F23D, 0xFF00FFF0, 0xFF00DDFF, 0xFFA7F5F0,
        0xFF0040FF, 0xFF0088FF, 0xFFBB00FF, 0xFFFF0088, 0xFFFF67B2};
    TFontPalette* palette = AddNew<TFontPalette>();
    for (TAlphaColor color : kColors)
        palette->AddNew<TFontColor>(color);
    return palette;
}

void TColorGlyphs::Add(TGlyphContainer* aGlyph, int32_t aPaletteEntryIndex) {
    fColorGlyphs.AddNew<TColorGlyph>(aGlyph, aPaletteEntryIndex);
    Changed();
}

void TColorGlyphs::Insert(qsizetype aIndex, TGlyphContainer* aGlyph, int32_t aPaletteEntryIndex) {
    fColorGlyphs.Insert(aIndex, std::make_unique<TColorGlyph>(aGlyph, aPaletteEntryIndex));
    Changed();
}

void TColorGlyphs::Delete(qsizetype aIndex) {
    fColorGlyphs.Delete(aIndex);
    Changed();
}

void TColorGlyphs::Clear() {
    fColorGlyphs.Clear();
    Changed();
}

void TColorGlyphs::ChangeGlyphOrder(qsizetype aFrom, qsizetype aTo) {
    fColorGlyphs.Move(aFrom, aTo);
    Changed();
}

// TColorGlyph's own setter raises no notification, so edits have to come through here.
void TColorGlyphs::SetPaletteEntryIndex(qsizetype aMemberIndex, int32_t aPaletteEntryIndex) {
    Items(aMemberIndex)->SetPaletteEntryIndex(aPaletteEntryIndex);
    Changed();
}

// Clear and each Add notify separately: copying three layers calls fOnChange four times, with
// partial lists in between.
void TColorGlyphs::Assign(const TColorGlyphs& aSrc) {
    Clear();
    for (TColorGlyph* layer : aSrc)
        Add(layer->Glyph(), layer->PaletteEntryIndex());
}

bool TColorGlyphs::Contains(const TGlyphContainer* aGlyph) const {
    for (TColorGlyph* layer : fColorGlyphs)
        if (layer->Glyph() == aGlyph) return true;
    return false;
}

bool TColorGlyphs::HasMemberChanges() const {
    for (TColorGlyph* layer : fColorGlyphs)
        if (layer->Glyph()->States().Contains(gsOutlineChanged)) return true;
    return false;
}

TColorGlyphs::TColorGlyphs() : fSelection(std::make_unique<TElementSelection>()) {
    // The callback captures this, so the object must stay at its address; lsSelectionChanged stays
    // set until ResetStates.
    fSelection->OnNotify = [this](const TElementSelectionItem*, TCollectionNotification) {
        fStates.Include(lsSelectionChanged);
        if (fOnSelectionChange) fOnSelectionChange();
    };
}

TColorGlyphs::~TColorGlyphs() {
    // Detached first, so that nothing the selection reports during its destruction reaches the
    // owner's handler.
    fSelection->OnNotify = nullptr;
}

void TColorGlyphs::DrawOnBitmap(QImage& aCanvas, const TOutlineDrawOptions& aOutlineDrawOptions,
                                const TOutlinePositionScaleTransformData& aTransform,
                                const TFontPalette& aFontPalette) const {
    if (Count() == 0) {
        DrawColorGlyphFrame(aCanvas, aOutlineDrawOptions, aTransform);
        return;
    }
    // A copy, because the fill colour and the flags change from layer to layer.
    TOutlineDrawOptions options = aOutlineDrawOptions;
    for (const TColorGlyph* colorGlyph : *this) {
        if (options.FillOutline)
            options.FillColor = aFontPalette.GetColor(colorGlyph->PaletteEntryIndex());
        // Held until the outline is drawn, as the layer is reached through the instance.
        const std::unique_ptr<TLayerInstance> instance =
            colorGlyph->Glyph()->Layers().InstanceNeededEx(aTransform.Layer);
        if (instance && instance->Layer() != nullptr)
            instance->Layer()->Outline()->DrawOnBitmap(aCanvas, options, aTransform);
        // Background and metrics belong under the bottom layer only.
        options.FillBackground = false;
        options.ShowMetrics = false;
    }
}

TDoubleRect TColorGlyphs::GetBoundingBox(const TBaseLayer* aLayer) const {
    TDoubleRect result;
    bool first = true;
    for (const TColorGlyph* colorGlyph : *this) {
        const std::unique_ptr<TLayerInstance> instance =
            colorGlyph->Glyph()->Layers().InstanceNeededEx(aLayer);
        if (!instance || instance->Layer() == nullptr) continue;
        const TDoubleRect box = instance->Layer()->Outline()->BoundingBoxInk();
        // The first box replaces the zero rectangle instead of joining it: ink from 100 to 200
        // would otherwise grow to 0 to 200. Skipped glyphs leave the flag set.
        result = first ? box : UnionDoubleRect(result, box);
        first = false;
    }
    return result;
}

}  // namespace qm
