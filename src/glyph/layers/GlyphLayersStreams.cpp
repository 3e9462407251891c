// The stream forms of glyph layers and of a glyph's layer list.

#include "fontdata/StreamPrimitives.h"
#include "fontdata/registries/TagSettings.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/layers/LayerSelection.h"
#include "glyph/layers/OutlineMetrics.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "outline/SelectionLists.h"
#include "rtl/Exceptions.h"
#include "rtl/Streams.h"
#include "variations/designspace/DSLocation.h"
#include "variations/designspace/VariationAxes.h"
#include "variations/masters/FontMaster.h"
#include "variations/masters/FontMasters.h"

namespace qm {

namespace {

// Version handed to the readers of outline and undo data. It must not fall below 10:
// LoadFromStreamGY14 reads a mask from version 10 on, and the undo records contain one.
constexpr uint32_t kCurrentPreciseVersion = 10;
constexpr uint32_t kMaskPreciseVersion = 20;
// Slots of the offset table before a universal layer record, in order: tag, outline, decomposed
// outline, mask, metrics. Writer and reader both depend on this order.
constexpr int32_t kLayerBlockOffsets = 5;
constexpr int32_t kTagBytes = 6;

// A stored offset must point inside the stream.
void SeekChecked(TStream& aStream, int64_t aBase, int32_t aOffset) {
    // The sum is made in 64 bits because aBase is int64_t, so a large offset can't wrap round and
    // pass. An offset that leads exactly to the end of the stream is accepted.
    if (aOffset < 0 || aBase + aOffset > aStream.Size())
        throw EReadError(QString::fromLatin1(SReadError));
    aStream.SetPosition(aBase + aOffset);
}

TFontMaster* MasterAt(TFontContainer& aFont, int32_t aIndex) {
    return aFont.FontMasters().Items(aIndex);
}

}  // namespace

// --- outline data ------------------------------------------------------------------------

void TOutlineData::SaveToUniversalStream(TStream& aStream) const {
    fOutline->SaveToUniversalStream(aStream);
}

// Hinting data is kept only within the same font. It is removed after the load, since the load is
// what brings it in.
void TOutlineData::LoadFromUniversalStream(TStream& aStream, bool aSameFont, double aScale) {
    fOutline->LoadFromUniversalStream(aStream, aScale);
    if (!aSameFont) fOutline->RemoveHintingData();
}

// --- one layer -----------------------------------------------------------------------------

void TBaseGlyphLayer::LoadOutlineFromStream(TStream& aStream, uint32_t aVersion) {
    Outline()->PreciseLoadFromStreamEx(aStream, aVersion);
    // Selected indices refer to the elements just replaced. Selection() may be the default
    // master's, so loading one compatible layer clears the shared selection, and with it the
    // glyph's colour glyph and anchor selections.
    Selection().Clear();
}

void TBaseGlyphLayer::SaveOutlineToStream(TStream& aStream) const {
    Outline()->PreciseSaveToStreamEx(aStream);
}

// An empty selection stands for the whole outline. With elements 0 to 4 and 1 and 3 selected, just
// those two go to the mask; aAdd decides whether the earlier content of the mask stays.
void TGlyphLayerNew::CopyToMask(bool aAdd) {
    if (!aAdd) Mask().Outline()->Clear();
    const TElementSelection& selected = Selection().ElementSelection();
    TOutlineElements& mask = Mask().Outline()->Elements();
    if (selected.Count() == 0) {
        mask.AddElements(Outline()->Elements());
        return;
    }
    // A stale index names nothing to copy.
    for (const TElementSelectionItem* item : selected)
        if (Outline()->Elements().ValidIndex(item->ElementIndex))
            mask.AddElement(*Outline()->Elements().Items(item->ElementIndex));
}

void TGlyphLayerNew::LoadMaskFromStream(TStream& aStream) {
    Mask().Outline()->PreciseLoadFromStreamEx(aStream, kMaskPreciseVersion);
}

void TGlyphLayerNew::SaveMaskToStream(TStream& aStream) const {
    Mask().Outline()->PreciseSaveToStreamEx(aStream);
}

// The four parts follow each other without lengths or a version number, so LoadFromStreamGY14 must
// read them in exactly this order and its caller has to know the version.
void TGlyphLayerNew::SaveToStreamGY14(TStream& aStream) const {
    TagObject().SaveToStream(aStream);
    Outline()->PreciseSaveToStreamEx(aStream);
    Mask().Outline()->PreciseSaveToStreamEx(aStream);
    Metrics()->SaveToStreamGY14(aStream);
}

void TGlyphLayerNew::LoadFromStreamGY14(TStream& aStream, int32_t aVersion) {
    TagObject().LoadFromStream(aStream);
    LoadOutlineFromStream(aStream, uint32_t(aVersion));
    // Streams before version 10 have no mask block. Reading one would consume the metrics that
    // come next; the mask of the layer is left as it was.
    if (aVersion >= 10) Mask().Outline()->PreciseLoadFromStreamEx(aStream, uint32_t(aVersion));
    Metrics()->LoadFromStreamGY14(aStream, aVersion);
}

void TGlyphLayerNew::AssignGY14(const TGlyphLayerNew& aSource) {
    TagObject().Assign(aSource.TagObject());
    Outline()->AssignPrecise(*aSource.Outline());
    Selection().Clear();
    Mask().Outline()->AssignPrecise(*aSource.Mask().Outline());
    Metrics()->AssignGY14(*aSource.Metrics());
}

// Writes a table of five offsets, counted from start, followed by the blocks. With a tag of 6
// bytes and an outline of 100 without composites, the offsets are 20, 26, 26 and 126, then the
// metrics after the mask. The table lets a reader take some blocks and skip the others.
void TGlyphLayerNew::SaveToUniversalStream(TStream& aStream) const {
    const int64_t start = aStream.Position();
    int32_t offsets[kLayerBlockOffsets] = {};
    // Leaves room for the table, 20 bytes, because the offsets are known only after the blocks
    // have been written.
    aStream.SetPosition(start + 4 * kLayerBlockOffsets);
    offsets[0] = int32_t(aStream.Position() - start);
    TagObject().SaveToStream(aStream);
    offsets[1] = int32_t(aStream.Position() - start);
    Outline()->SaveToUniversalStream(aStream);
    // Without composites the decomposed slot points at the plain outline, so a reader may use it
    // without asking whether a second copy exists.
    offsets[2] = offsets[1];
    if (Outline()->HasComposites()) {
        offsets[2] = int32_t(aStream.Position() - start);
        TOutlineBase decomposed(nullptr);
        Outline()->Elements().Decompose(decomposed.Elements());
        decomposed.SaveToUniversalStream(aStream);
    }
    offsets[3] = int32_t(aStream.Position() - start);
    Mask().Outline()->SaveToUniversalStream(aStream);
    offsets[4] = int32_t(aStream.Position() - start);
    Metrics()->SaveToUniversalStream(aStream);
    const int64_t end = aStream.Position();
    aStream.SetPosition(start);
    for (int32_t offset : offsets)
        WriteInteger(aStream, offset);
    // Returns to the end of the record, so that the next layer is appended and doesn't overwrite
    // the blocks.
    aStream.SetPosition(end);
}

// Takes over the blocks chosen by aGlyphPropertyFlags, jumping to each by its offset. Blocks that
// aren't wanted are not parsed, and their offsets are not checked.
void TGlyphLayerNew::LoadFromUniversalStream(TStream& aStream, bool aSameFont, double aScale,
                                             TGlyphPropertyFlags aGlyphPropertyFlags,
                                             TMetricsPropertyFlags aMetricsPropertyFlags) {
    const int64_t start = aStream.Position();
    int32_t offsets[kLayerBlockOffsets] = {};
    for (int32_t& offset : offsets)
        offset = ReadInteger(aStream);
    if (aGlyphPropertyFlags.Contains(gpNoteTagExport)) {
        SeekChecked(aStream, start, offsets[0]);
        // Read into a temporary tag, because an index from the stream has to be mapped to this
        // font's list before it may reach the layer.
        TTagObject tag(TagObject().fTags);
        tag.LoadFromStream(aStream);
        // An entry of another font's list is taken over by its colour.
        if (tag.TagType() == ttIndex)
            TagObject().SetTagIndex(FontContainer()->Tags().ForceColor(tag.TagColor()));
        else
            TagObject().Assign(tag);
    }
    if (aGlyphPropertyFlags.Contains(gpOutline)) {
        const bool decomposed = aGlyphPropertyFlags.Contains(gpOutlineDecomposed);
        SeekChecked(aStream, start, decomposed ? offsets[2] : offsets[1]);
        fMain.LoadFromUniversalStream(aStream, aSameFont, aScale);
        Selection().Clear();
    }
    // An offset of zero means there is no mask to read. A written block can't start at zero, as
    // the table itself takes the first 20 bytes.
    if (aGlyphPropertyFlags.Contains(gpMask) && offsets[3] > 0) {
        SeekChecked(aStream, start, offsets[3]);
        Mask().LoadFromUniversalStream(aStream, aSameFont, aScale);
    }
    // The metrics block is visited whatever the flags say; they are passed on, and the metrics
    // sort out which values to take.
    SeekChecked(aStream, start, offsets[4]);
    Metrics()->LoadFromUniversalStream(aStream, aScale, aGlyphPropertyFlags, aMetricsPropertyFlags);
}

// --- the layer list ------------------------------------------------------------------------

void TGlyphLayers::SaveToStreamGY14(TStream& aStream) const {
    // A count, then for each layer its master index and its record. The index ties the record to
    // the font's master list as it stands at this moment, so the list must have the same order
    // when the glyph is loaded.
    WriteInteger(aStream, int32_t(Count()));
    for (TGlyphLayerMaster* layer : fItems) {
        WriteInteger(aStream, layer->BaseLayer()->ItemIndex());
        layer->SaveToStreamGY14(aStream);
    }
}

void TGlyphLayers::LoadGlyphFromStreamGY14(TStream& aStream, int32_t aVersion) {
    fItems.Clear();
    // The count comes from the stream and is checked against the bytes that remain before any
    // layer is made. The minimum is 4 + 6 + 8 + 16 = 34 bytes per layer, so a count of 3 needs
    // 102. A negative count is treated as zero and gives an empty list.
    const int32_t count = ReadInteger(aStream);
    // A master index and the smallest layer record (tag, two empty outlines,
    // metrics of an older version) per layer.
    CheckAvailable(aStream, int64_t(std::max(count, 0)) * (4 + kTagBytes + 8 + 16));
    TFontContainer& font = *fGlyph->FontContainer();
    for (int32_t i = 0; i < count; ++i) {
        TFontMaster* master = MasterAt(font, ReadInteger(aStream));
        AddMaster(master)->LoadFromStreamGY14(aStream, aVersion);
    }
    // Done once, after the last layer is in place, since both results depend on the complete set
    // of layers.
    InvalidateCompatibility();
    InvalidateInstance();
}

// Masters are matched by index, so both fonts must list them in the same order. The list is
// emptied before the source is read, so aSource has to be another object.
void TGlyphLayers::AssignGY14(const TGlyphLayers& aSource) {
    fItems.Clear();
    TFontContainer& font = *fGlyph->FontContainer();
    for (const TGlyphLayerMaster* layer : aSource.fItems)
        AddMaster(MasterAt(font, layer->BaseLayer()->ItemIndex()))->AssignGY14(*layer);
    InvalidateCompatibility();
    InvalidateInstance();
}

void TGlyphLayers::OutlinesSaveToStream(TStream& aStream) const {
    for (TGlyphLayerMaster* layer : fItems)
        layer->SaveOutlineToStream(aStream);
}

// The stream holds neither count nor master indices. The list must have the same layers in the
// same order as when OutlinesSaveToStream ran, or outlines land in the wrong masters.
void TGlyphLayers::OutlinesLoadFromStream(TStream& aStream) {
    for (TGlyphLayerMaster* layer : fItems)
        layer->LoadOutlineFromStream(aStream, kCurrentPreciseVersion);
}

// Saves the layers that are about to vanish with their masters. Of four layers with masters 1 and
// 3 marked, two records are written, with list positions 1 and 3. The leading zero is a
// placeholder for the count, which is filled in at the end.
void TGlyphLayers::SaveToUndoStreamMasters(TStream& aStream) const {
    const int64_t start = aStream.Position();
    WriteInteger(aStream, 0);
    int32_t written = 0;
    for (qsizetype i = 0; i < Count(); ++i) {
        TGlyphLayerMaster* layer = Items(i);
        if (layer->Master() == nullptr || !layer->Master()->MarkedForDeletion()) continue;
        WriteInteger(aStream, int32_t(i));
        WriteInteger(aStream, layer->Master()->ItemIndex());
        layer->SaveToStreamGY14(aStream);
        ++written;
    }
    const int64_t end = aStream.Position();
    aStream.SetPosition(start);
    WriteInteger(aStream, written);
    aStream.SetPosition(end);
}

// Puts deleted layers back. The masters must be in the font again at their old indices before this
// runs, because the records refer to them by index.
void TGlyphLayers::LoadFromUndoStreamMasters(TStream& aStream) {
    const int32_t count = ReadInteger(aStream);
    CheckAvailable(aStream, int64_t(std::max(count, 0)) * (8 + kTagBytes + 8 + 16));
    TFontContainer& font = *fGlyph->FontContainer();
    for (int32_t i = 0; i < count; ++i) {
        const int32_t listIndex = ReadInteger(aStream);
        TFontMaster* master = MasterAt(font, ReadInteger(aStream));
        auto layer = std::make_unique<TGlyphLayerMaster>(this, master);
        layer->LoadFromStreamGY14(aStream, int32_t(kCurrentPreciseVersion));
        // The records come in ascending list order, which makes the plain insert right: B at 1
        // turns A, C into A, B, C, and D at 3 then goes to the end. An index outside the list is
        // moved to the nearest end.
        fItems.Insert(std::clamp<qsizetype>(listIndex, 0, Count()), std::move(layer));
    }
    Changed();
    InvalidateInstance();
}

// Writes the count, a table of offsets from start, then a location and a record for each layer.
// With two layers the table ends at 4 + 8 = 12, which is the first offset. Masters are identified
// by location and not by index, so the reader can match them in a font with other masters.
void TGlyphLayers::SaveToUniversalStream(TStream& aStream) const {
    const int64_t start = aStream.Position();
    const int32_t count = int32_t(Count());
    std::vector<int32_t> offsets;
    aStream.SetPosition(start + 4 + 4 * int64_t(count));
    const TFontContainer& font = *fGlyph->FontContainer();
    for (TGlyphLayerMaster* layer : fItems) {
        offsets.push_back(int32_t(aStream.Position() - start));
        TDSLocation location;
        const TFontMaster* master = layer->Master();
        font.VariationAxes().SetLocation(location, layer->DisplayName(),
                                         master != nullptr ? &master->Coordinates() : nullptr,
                                         layer->BaseLayer()->Tuple());
        location.SaveToStream(aStream);
        layer->SaveToUniversalStream(aStream);
    }
    const int64_t end = aStream.Position();
    aStream.SetPosition(start);
    WriteInteger(aStream, count);
    for (int32_t offset : offsets)
        WriteInteger(aStream, offset);
    aStream.SetPosition(end);
}

// Uses lsCustom as a temporary mark: it is taken off all layers, set on those found in the stream,
// and, when outlines are loaded, the layers still without it are deleted.
void TGlyphLayers::LoadFromUniversalStream(TStream& aStream, bool aSameFont, double aScale,
                                           TGlyphPropertyFlags aGlyphPropertyFlags,
                                           TMetricsPropertyFlags aMetricsPropertyFlags) {
    const int64_t start = aStream.Position();
    const int32_t count = ReadInteger(aStream);
    if (count < 0) throw EReadError(QString::fromLatin1(SReadError));
    // Checked before the table is read, so a damaged count can't make the vector grow far beyond
    // the data that is there.
    CheckAvailable(aStream, int64_t(count) * 4);
    std::vector<int32_t> offsets;
    for (int32_t i = 0; i < count; ++i)
        offsets.push_back(ReadInteger(aStream));
    const bool outline = aGlyphPropertyFlags.Contains(gpOutline);
    for (TGlyphLayerMaster* layer : fItems)
        layer->DoStateChange({}, {lsCustom});
    TFontContainer& font = *fGlyph->FontContainer();
    for (int32_t offset : offsets) {
        SeekChecked(aStream, start, offset);
        TDSLocation location;
        location.LoadFromStream(aStream);
        TFontMaster* master = font.FontMasters().ForceByLocation(location, true);
        // With outlines a missing layer is created. Without them there would be nothing to put
        // into it, so just the layers that exist are updated and the others are skipped.
        TGlyphLayerMaster* layer = outline ? ForceMaster(master, false) : FindByMaster(master);
        if (layer == nullptr) {
            continue;
        }
        layer->DoStateChange({lsCustom}, {});
        layer->LoadFromUniversalStream(aStream, aSameFont, aScale, aGlyphPropertyFlags,
                                       aMetricsPropertyFlags);
    }
    if (outline)
        for (qsizetype i = Count() - 1; i >= 0; --i)
            if (!Items(i)->States().Contains(lsCustom)) fItems.Delete(i);
    // The mark has no meaning after the load, so it is removed again before anything is told of
    // the change.
    for (TGlyphLayerMaster* layer : fItems)
        layer->DoStateChange({}, {lsCustom});
    Changed();
    InvalidateInstance();
}

}  // namespace qm
