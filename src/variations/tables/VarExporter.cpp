/*
 * Serializes a font's axes, style values, instances and delta models as the OpenType tables STAT,
 * fvar, avar, MVAR, HVAR and gvar, with one save method per table. The stream is only appended to,
 * so every offset is computed before it is written, either from fixed record sizes or from parts
 * first built in memory. The fvar and avar tables list the same used axes in the same order, while
 * STAT lists all axes. MVAR collects its deltas in the exporter's own records and store, HVAR in
 * local ones. For gvar, glyph data is prepared in parallel, then joined in glyph order.
 */
#include "variations/tables/VarExporter.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "core/threading/ParallelLoop.h"
#include "fontdata/FontException.h"
#include "fontdata/StreamPrimitives.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/GlyphLayers.h"
#include "rtl/Streams.h"
#include "variations/designspace/StyleAttributes.h"
#include "variations/designspace/VarInstances.h"
#include "variations/designspace/VariationAxes.h"
#include "variations/designspace/VariationAxis.h"
#include "variations/masters/FontMasters.h"
#include "variations/masters/VariationMetrics.h"
#include "variations/model/AdvanceWidthModel.h"
#include "variations/model/FontMetricsModel.h"
#include "variations/model/GlyphOutlineModel.h"
#include "variations/store/DeltaSetIndexMap.h"
#include "variations/store/ItemVariationOptimizer.h"
#include "variations/store/ItemVariationStore.h"
#include "variations/tables/GlyphVariationWriter.h"
#include "variations/tables/VarImporter.h"

namespace qm {

namespace {

// A design axis record is a 4-byte tag, a 2-byte name ID and a 2-byte ordering; the axis loop in
// SaveToStreamSTAT must write exactly these 8 bytes.
constexpr uint16_t kDesignAxisSize = 8;
// The STAT header up to and including the elided fallback name ID: six 16-bit and two 32-bit
// fields, 12 + 8 = 20 bytes. The axis records start right after it.
constexpr uint32_t kHeaderSize = 20;

// The index counts in the full axis list that STAT writes, not in the used axes of fvar. An item
// without an axis falls back to index 0.
uint16_t AxisIndexOf(const TAxisItem& aItem) {
    return aItem.axis != nullptr ? uint16_t(aItem.axis->ItemIndex()) : 0;
}

// Record length depends on the format: 12 bytes for format 1, 20 for 2, 16 for 3, and 8 plus 6 per
// axis for 4. That is why the caller notes each start position instead of multiplying by a fixed
// size.
void SaveAxisValue(TStream& aStream, const TStatAxisValue& aValue) {
    WriteUInt16BE(aStream, aValue.format);
    const TAxisCombinations& items = aValue.axisCombinations;
    if (aValue.format >= 1 && aValue.format <= 3) {
        // A value without an item names axis 0 at 0, as a record must name one.
        const TAxisItem* first = items.Count() > 0 ? items.Items(0) : nullptr;
        WriteUInt16BE(aStream, first != nullptr ? AxisIndexOf(*first) : 0);
        WriteUInt16BE(aStream, aValue.Flags());
        WriteUInt16BE(aStream, aValue.valueNameID);
        WriteFixedBE(aStream, first != nullptr ? first->value : 0.0);
        if (aValue.format == 2) {
            WriteFixedBE(aStream, aValue.rangeMinValue);
            WriteFixedBE(aStream, aValue.rangeMaxValue);
        } else if (aValue.format == 3) {
            WriteFixedBE(aStream, aValue.linkedValue);
        }
    } else if (aValue.format == 4) {
        // Only format 4 stores a count, in the place where the other formats have their axis
        // index; the axis and value pairs then follow the name ID.
        WriteUInt16BE(aStream, uint16_t(items.Count()));
        WriteUInt16BE(aStream, aValue.Flags());
        WriteUInt16BE(aStream, aValue.valueNameID);
        for (const TAxisItem* item : items) {
            WriteUInt16BE(aStream, AxisIndexOf(*item));
            WriteFixedBE(aStream, item->value);
        }
    }
}

// The used axes in axis order.
std::vector<const TVariationAxis*> UsedAxes(const TVariationAxes& aAxes) {
    // Pointers into aAxes, so the list must not outlive or survive changes to the axes. With axes
    // A, B and C where B is unused, fvar and avar both write A then C, which keeps their records
    // matched by position.
    std::vector<const TVariationAxis*> used;
    for (const TVariationAxis* axis : aAxes)
        if (axis->axisUsed) used.push_back(axis);
    return used;
}

}  // namespace

// The font is held as a plain pointer and not deleted here, so it must outlive the exporter. The
// records and the store made here serve MVAR alone.
TVarExporter::TVarExporter(TFontContainer* aFontContainer)
    : fFontContainer(aFontContainer),
      fValueRecords(std::make_unique<TMVValueRecords>()),
      fItemVariationStore(std::make_unique<TItemVariationStore>()) {}

TVarExporter::~TVarExporter() = default;

int32_t TVarExporter::GetLogTag() const {
    // The tag is registered on the first call and kept for the whole process, so later calls
    // return the same value.
    static const int32_t tag = RegLogTag(QStringLiteral("VarExporter"));
    return tag;
}

void TVarExporter::RaiseException(const QString& aMessage) const {
    throw EVARException(aMessage);
}

void TVarExporter::SaveToStreamSTAT(TStream& aStream) {
    TVariationAxes& axes = fFontContainer->VariationAxes();
    axes.RebuildIds();
    const TStyleAttributes& attributes = fFontContainer->StyleAttributes();
    const TStatAxisValues& values = attributes.StatAxisValues();
    const uint32_t axisCount = uint32_t(axes.Count());
    const uint32_t valueCount = uint32_t(values.Count());

    // The offsets come before the records in the table but depend on their sizes, so the records
    // are serialized into memory first. The size check below can then raise before anything
    // reaches aStream.
    TMemoryStream block;
    std::vector<int64_t> positions;
    positions.reserve(valueCount);
    for (const TStatAxisValue* value : values) {
        // Positions only grow, so checking the last one is enough to prove that every offset fits.
        positions.push_back(block.Position());
        SaveAxisValue(block, *value);
    }
    // Every record offset counts from the offset array and must fit 16 bits.
    if (valueCount > 0xFFFF ||
        (valueCount > 0 && 2 * int64_t(valueCount) + positions.back() > 0xFFFF))
        RaiseFontException(QStringLiteral("Too many style values for the STAT table."));

    WriteUInt16BE(aStream, 1);
    WriteUInt16BE(aStream, 2);
    WriteUInt16BE(aStream, kDesignAxisSize);
    WriteUInt16BE(aStream, uint16_t(axisCount));
    WriteUInt32BE(aStream, axisCount > 0 ? kHeaderSize : 0);
    WriteUInt16BE(aStream, uint16_t(valueCount));
    // The offset array sits directly behind the axis records: with two axes it starts at 20 + 8 *
    // 2 = 36.
    WriteUInt32BE(aStream,
                  valueCount > 0 && axisCount > 0 ? kHeaderSize + kDesignAxisSize * axisCount : 0);
    WriteUInt16BE(aStream, uint16_t(attributes.ElidedFallbackNameID));
    for (const TVariationAxis* axis : axes) {
        WriteTag(aStream, axis->AxisTag);
        WriteUInt16BE(aStream, axis->axisNameID);
        WriteUInt16BE(aStream, axis->axisOrdering);
    }
    // The array itself takes 2 bytes per value, so the first record lies that far in. Three format
    // 1 values start at 0, 12 and 24 in the block and get the offsets 6, 18 and 30.
    for (int64_t position : positions)
        WriteUInt16BE(aStream, uint16_t(2 * int64_t(valueCount) + position));
    if (block.Size() > 0) aStream.WriteBuffer(block.Memory(), block.Size());
}

// --- fvar ------------------------------------------------------------------------------

void TVarExporter::SaveToStreamFvar(TStream& aStream) {
    TFontContainer& font = *fFontContainer;
    TVariationAxes& axes = font.VariationAxes();
    axes.RebuildIds();
    const std::vector<const TVariationAxis*> used = UsedAxes(axes);
    const TVarInstances& instances = font.VarInstances();
    const int32_t instanceCount = instances.IncludesCount();
    const bool postScriptNames = instances.IncludesPostScriptNames();
    // Each instance has a name ID and flags (4 bytes), a 4-byte coordinate per used axis and
    // optionally a 2-byte PostScript name ID. Two axes give 12 bytes without that name and 14 with
    // it. The size is the same for all instances, so one decision covers the table.
    const int64_t instanceSize = int64_t(used.size()) * 4 + (postScriptNames ? 6 : 4);
    if (used.size() > 0xFFFF || instanceCount > 0xFFFF || instanceSize > 0xFFFF)
        RaiseFontException(QStringLiteral("Too many axes or instances for the fvar table."));
    WriteUInt16BE(aStream, 1);
    WriteUInt16BE(aStream, 0);
    // The axis records start at 16, straight after the eight 16-bit header fields.
    WriteUInt16BE(aStream, 16);
    WriteUInt16BE(aStream, 2);
    WriteUInt16BE(aStream, uint16_t(used.size()));
    // The axis record size: tag, three 4-byte fixed values, flags and name ID, 4 + 12 + 2 + 2 =
    // 20.
    WriteUInt16BE(aStream, 20);
    WriteUInt16BE(aStream, uint16_t(instanceCount));
    WriteUInt16BE(aStream, uint16_t(instanceSize));
    for (const TVariationAxis* axis : used) {
        WriteTag(aStream, axis->AxisTag);
        WriteFixedBE(aStream, axis->minValue);
        WriteFixedBE(aStream, axis->defaultValue);
        WriteFixedBE(aStream, axis->maxValue);
        WriteUInt16BE(aStream, uint16_t(axis->Flags()));
        WriteUInt16BE(aStream, uint16_t(axis->axisNameID));
    }
    for (const TVarInstance* instance : instances) {
        // The header already holds IncludesCount(), so this filter has to pass exactly that many
        // instances or the table's length would contradict its count.
        if (!instance->Include()) continue;
        WriteUInt16BE(aStream, uint16_t(instance->SubfamilyNameID));
        WriteUInt16BE(aStream, 0);
        const TVarCoordinates& coordinates = instance->Coordinates();
        for (const TVariationAxis* axis : used) {
            // Coordinates are looked up by the axis's own location index, not its place among the
            // used axes, because unused axes are skipped here. An instance with too few
            // coordinates takes the axis default.
            const qsizetype index = axis->LocationIndex();
            const double design =
                index < coordinates.Count() ? coordinates[index] : axis->DesignSpaceDef();
            // Instances are kept in design space, but fvar states user-scale values, the same
            // scale as the axis limits above.
            WriteFixedBE(aStream, axis->DesignSpaceToUser(design));
        }
        if (postScriptNames) WriteUInt16BE(aStream, uint16_t(instance->PostScriptNameID));
    }
}

// --- avar ------------------------------------------------------------------------------

void TVarExporter::SaveToStreamAvar(TStream& aStream) {
    TVariationAxes& axes = fFontContainer->VariationAxes();
    axes.RebuildIds();
    const std::vector<const TVariationAxis*> used = UsedAxes(axes);
    WriteUInt16BE(aStream, 1);
    WriteUInt16BE(aStream, 0);
    WriteUInt16BE(aStream, 0);
    WriteUInt16BE(aStream, uint16_t(used.size()));
    // A segment map carries no axis tag; readers pair it with an fvar axis by position alone, so
    // the order must stay that of UsedAxes.
    for (const TVariationAxis* axis : used)
        axis->SaveValueMapsToStream(aStream);
}

// --- MVAR ------------------------------------------------------------------------------

void TVarExporter::BuildMetricsValueRecords() {
    // Both are members that outlive a save, so they are emptied together; otherwise a second
    // export would add to the regions and records of the first.
    fValueRecords->Clear();
    fItemVariationStore->Clear();
    const TFontMetricsHeaders& headers =
        fFontContainer->FontMasters().Interpolator()->FontMetricsHeaders();
    TItemVariationDataSubtable subtable;
    for (int32_t i = 0; i < TVariationMetrics::kCount; ++i) {
        const TTag tag = TVariationMetrics::TagOf(i);
        subtable.Clear();
        TDeltaSet* row = subtable.AddDeltaSet();
        for (qsizetype h = 0; h < headers.Count(); ++h) {
            const TFontMetricsHeader& header = *headers.Header(h);
            int32_t delta = header.Delta(i);
            if (delta == 0) continue;
            // The model keeps hcld as minus usWinDescent; MVAR varies usWinDescent.
            if (tag == TTag("hcld")) delta = -delta;
            // Region and delta are added as a pair, so the nth delta of the row belongs to the nth
            // region index. Header deltas of 10, 0 and -4 give two regions and the row 10, -4.
            subtable.RegionIndexes.Add(fItemVariationStore->ForceRegion(header));
            row->Add(delta);
        }
        // A metric that no region changes gets no record, and readers then keep its default value.
        if (subtable.RegionIndexes.IsEmpty()) continue;
        auto* record = fValueRecords->AddNew<TMVValueRecord>();
        record->valueTag = tag;
        fItemVariationStore->MergeVariation(subtable, *record);
    }
}

void TVarExporter::SaveToStreamMVAR(TStream& aStream) {
    BuildMetricsValueRecords();
    // Readers may search the records by binary search, so they must be in tag order. Each record
    // carries its own delta set indexes, so sorting after the merge does not break the link to the
    // store.
    fValueRecords->SortByTag();
    const qsizetype count = fValueRecords->Count();
    WriteUInt16BE(aStream, 1);
    WriteUInt16BE(aStream, 0);
    WriteUInt16BE(aStream, 0);
    WriteUInt16BE(aStream, 8);
    WriteUInt16BE(aStream, uint16_t(count));
    // The store follows the 12-byte header and the 8-byte records: with three records it starts at
    // 36.
    WriteUInt16BE(aStream, uint16_t(12 + 8 * count));
    for (const TMVValueRecord* record : *fValueRecords) {
        WriteTag(aStream, record->valueTag);
        WriteUInt16BE(aStream, record->deltaSetOuterIndex);
        WriteUInt16BE(aStream, record->deltaSetInnerIndex);
    }
    fItemVariationStore->SaveToStream(aStream, fFontContainer->VariationAxes());
}

// --- HVAR ------------------------------------------------------------------------------

void TVarExporter::BuildAdvanceWidthStore(TItemVariationStore& aStore, TDeltaSetIndexMap& aMap) {
    TFontContainer& font = *fFontContainer;
    const TVariationAxes* axes = &font.VariationAxes();
    aMap.reserve(size_t(font.Count()));
    // Every glyph adds one map entry, even when its advance never changes, because the map is
    // indexed by glyph.
    for (TGlyphContainer* glyph : font) {
        TGlyphLayerInterpolatorAdvanceWidth interpolator(axes, &glyph->Layers());
        interpolator.Prepare();
        auto entry = std::make_unique<TItemVariationOptimizeEntry>();
        const TTupleVariationHeadersAdvanceWidth& headers = interpolator.TupleVariationHeaders();
        for (qsizetype h = 0; h < headers.Count(); ++h) {
            const TTupleVariationHeaderAdvanceWidth& header = *headers.Header(h);
            if (header.DeltaAdvanceWidth() == 0) continue;
            entry->AddDelta(aStore.ForceRegion(header), header.DeltaAdvanceWidth());
        }
        // The address is taken before the entry is moved. Moving the unique_ptr leaves the object
        // in place, so the pointer stays good as long as the store keeps the entry.
        aMap.push_back(&entry->ValueRecord());
        aStore.CollectVariation(std::move(entry));
    }
    // Runs once all glyphs are collected, and before the caller saves the store or the map.
    aStore.ProcessCollectedEntries();
}

void TVarExporter::SaveToStreamHVAR(TStream& aStream) {
    TItemVariationStore store;
    TDeltaSetIndexMap map;
    BuildAdvanceWidthStore(store, map);
    // The map's offset depends on the length of the store, so the store is serialized to memory
    // before the header is written.
    TMemoryStream storeBytes;
    store.SaveToStream(storeBytes, fFontContainer->VariationAxes());
    constexpr uint32_t kHeaderSize = 20;
    WriteUInt16BE(aStream, 1);
    WriteUInt16BE(aStream, 0);
    WriteUInt32BE(aStream, kHeaderSize);
    WriteUInt32BE(aStream, kHeaderSize + uint32_t(storeBytes.Size()));
    // Zero offsets tell readers that there are no side bearing maps.
    WriteUInt32BE(aStream, 0);
    WriteUInt32BE(aStream, 0);
    aStream.WriteBuffer(storeBytes.Memory(), storeBytes.Size());
    map.SaveToStream(aStream);
}

// --- gvar ------------------------------------------------------------------------------

void TVarExporter::SaveToStreamGvar(TStream& aStream) {
    TFontContainer& font = *fFontContainer;
    TVariationAxes& axes = font.VariationAxes();
    axes.RebuildIds();
    const int32_t axisCount = axes.Used();
    if (font.Count() > 0xFFFF)
        RaiseFontException(QStringLiteral("Too many glyphs for the gvar table."));
    TVarTuples sharedTuples;
    // Keeps a reference to sharedTuples and adds to it while glyphs are appended, so the tuple
    // count is final only after that loop.
    TSharedTuples sharedIndex(sharedTuples);
    // The models first, built side by side and then taken in glyph order (a
    // model that failed raises there); then every glyph's data but its peak
    // indexes side by side; then the glyphs appended in order, the shared
    // tuples numbered as they come.
    PrepareGlyphModels(font);
    std::vector<TGlyphContainer*> glyphs;
    std::vector<const TTupleVariationHeaders*> models;
    glyphs.reserve(size_t(font.Count()));
    models.reserve(size_t(font.Count()));
    for (TGlyphContainer* glyph : font) {
        TGlyphLayers& layers = glyph->Layers();
        layers.NeedInterpolator();
        const auto* interpolator =
            dynamic_cast<const TGlyphLayerInterpolator*>(layers.CurrentInterpolator());
        glyphs.push_back(glyph);
        // A glyph whose interpolator is missing or of another kind gets a null model. It keeps its
        // place in all the lists and ends up with zero bytes of data.
        models.push_back(interpolator != nullptr ? &interpolator->TupleVariationHeaders()
                                                 : nullptr);
    }
    // Sized in full beforehand, so each task writes only its own element and the vector never
    // reallocates under the others.
    std::vector<TGlyphVariationParts> parts(glyphs.size());
    auto prepare = [&](size_t aGlyph) {
        if (models[aGlyph] == nullptr) return;
        try {
            PrepareGlyphVariationData(*models[aGlyph], parts[aGlyph], glyphs[aGlyph]->Name(),
                                      glyphs[aGlyph]->GlyphIndex());
        } catch (...) {
            // The exception is stored rather than let out of the parallel loop. Appending raises
            // it again in glyph order, so the error reported is that of the first failing glyph,
            // whichever task failed first.
            parts[aGlyph].Failure = std::current_exception();
        }
    };
    RunInGroups(glyphs.size(), 32, prepare);
    std::vector<uint8_t> data;
    TOffsets offsets;
    offsets.Reserve(font.Count() + 1);
    for (size_t g = 0; g < glyphs.size(); ++g) {
        // Records where the glyph starts; one closing offset follows the loop. Data lengths of 5,
        // 0 and 4 give 0, 5, 5, 9, and equal neighbours mean a glyph without data. The limit check
        // after each glyph keeps the next cast within int32_t.
        offsets.Add(int32_t(data.size()));
        if (models[g] != nullptr)
            AppendGlyphVariationData(parts[g], data, sharedIndex, glyphs[g]->Name(),
                                     glyphs[g]->GlyphIndex());
        if (data.size() > size_t(INT32_MAX))
            RaiseFontException(QStringLiteral("The gvar table is too large."));
    }
    offsets.Add(int32_t(data.size()));
    offsets.Finalize();
    // Read only after Finalize. The format sets the header flag and decides below whether the data
    // needs padding.
    const bool longOffsets = offsets.Format() == ofuint32;

    constexpr uint32_t kHeaderSize = 20;
    const uint32_t sharedTuplesOffset = kHeaderSize + uint32_t(offsets.Size());
    // The glyph data follows the shared tuples, each of which takes 2 bytes per used axis. Three
    // tuples over two axes add 12 bytes.
    const uint32_t arrayOffset =
        sharedTuplesOffset + uint32_t(sharedTuples.Count()) * uint32_t(axisCount) * 2;
    WriteUInt16BE(aStream, 1);
    WriteUInt16BE(aStream, 0);
    WriteUInt16BE(aStream, uint16_t(axisCount));
    WriteUInt16BE(aStream, uint16_t(sharedTuples.Count()));
    WriteUInt32BE(aStream, sharedTuplesOffset);
    WriteUInt16BE(aStream, uint16_t(font.Count()));
    WriteUInt16BE(aStream, longOffsets ? 1 : 0);
    WriteUInt32BE(aStream, arrayOffset);
    offsets.SaveToFontStream(aStream);
    sharedTuples.SaveToStream(aStream);
    if (longOffsets) {
        if (!data.empty()) aStream.WriteBuffer(data.data(), int64_t(data.size()));
        return;
    }
    // Short offsets count in words: every glyph's data is padded to even.
    const uint8_t zero = 0;
    // The offsets still index the unpadded data here, so padding is added only on output. Lengths
    // of 5, 0 and 4 are written as 6, 0 and 4 bytes.
    for (qsizetype i = 0; i + 1 < offsets.Count(); ++i) {
        const int64_t length = int64_t(offsets[i + 1]) - offsets[i];
        if (length > 0) aStream.WriteBuffer(data.data() + offsets[i], length);
        if (length % 2 == 1) aStream.WriteBuffer(&zero, 1);
    }
}

}  // namespace qm
