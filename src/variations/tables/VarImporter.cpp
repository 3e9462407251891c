/*
 * Fills the font model from its variation tables, then turns what they describe into masters and
 * glyph layers. The fvar loader creates the axes the other loaders depend on: avar matches them by
 * position, STAT by tag, and gvar and the delta stores by the number of used axes, so it has to
 * run first. The gvar and MVAR loaders only park their data in members, which InstantiateMasters
 * later uses to force masters and generate layers. HVAR and VVAR write straight into the metrics
 * of existing master layers, and ImportItalicAngles into existing primary masters, so both need
 * the masters in place.
 */
#include "variations/tables/VarImporter.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>
#include <vector>

#include "core/threading/ParallelLoop.h"
#include "fontdata/ByteReader.h"
#include "fontdata/FontException.h"
#include "fontdata/StreamPrimitives.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/layers/OutlineMetrics.h"
#include "rtl/MathUtils.h"
#include "rtl/Streams.h"
#include "variations/designspace/StyleAttributes.h"
#include "variations/designspace/VarInstances.h"
#include "variations/designspace/VariationAxes.h"
#include "variations/designspace/VariationAxis.h"
#include "variations/masters/FontMasters.h"
#include "variations/masters/VariationMetrics.h"
#include "variations/store/ItemVariationStore.h"
#include "variations/tables/GlyphVariationData.h"

namespace qm {

namespace {

// Only adds a warning. The caller has to return by itself, and whatever it stored before the cut
// stays in the model.
void WarnCut(const char* aTable) {
    TWarningCollector::AddFmt(QStringLiteral("The %s table is cut short; the rest was not read."),
                              {QString::fromLatin1(aTable)});
}

// The store of a table, read from a window of its bytes for the used axes.
void LoadStore(TItemVariationStore& aStore, const QByteArray& aBytes, int64_t aOffset,
               int32_t aAxesCount) {
    // An offset of zero means the table has no store. Here, as with an offset past the end, the
    // store is left as it was and no warning is given.
    if (aOffset <= 0 || aOffset >= aBytes.size()) return;
    // The offsets inside a store count from the store's own start, so it gets a window beginning
    // there and not the whole table.
    aStore.LoadFromBytes(TByteReader(aBytes).From(aOffset), aAxesCount);
}

}  // namespace

// The three owned objects carry data from the gvar and MVAR loaders to InstantiateMasters. They
// are created at once, so that InstantiateMasters finds empty lists when a font has neither table.
TVarImporter::TVarImporter(TFontContainer* aFontContainer)
    : fFontContainer(aFontContainer),
      fGlyphVariations(std::make_unique<TGlyphVariations>()),
      fValueRecords(std::make_unique<TMVValueRecords>()),
      fItemVariationStore(std::make_unique<TItemVariationStore>()) {}

// Defined here, where the included headers make the types behind the unique_ptr members complete,
// which deleting them requires.
TVarImporter::~TVarImporter() = default;

int32_t TVarImporter::GetLogTag() const {
    // A local static, so the tag is registered once, on the first call, and the same number is
    // returned from then on.
    static const int32_t tag = RegLogTag(QStringLiteral("VarImporter"));
    return tag;
}

void TVarImporter::RaiseException(const QString& aMessage) const {
    throw EVARException(aMessage);
}

// --- fvar ------------------------------------------------------------------------------

void TVarImporter::LoadFromStreamFvar(TStream& aStream) {
    // Checks the header and the extent of all records before it touches the font, so a damaged
    // table raises without leaving half of its axes behind.
    const QByteArray bytes = ReadTableBytes(aStream);
    TByteReader reader(bytes);
    const uint16_t major = reader.U16();
    const uint16_t minor = reader.U16();
    // The reader remembers a read past the end, so a group of fields is read first and Cut is
    // asked once. This test comes before the version test, as a missing version must not be
    // reported as an unknown one.
    if (reader.Cut()) RaiseFontException(QStringLiteral("The fvar table is empty."));
    if (major != 1)
        RaiseFontExceptionFmt(QStringLiteral("Unknown fvar table version (%d.%d)"),
                              {int32_t(major), int32_t(minor)});
    const uint16_t axesArrayOffset = reader.U16();
    reader.Skip(2);
    const int32_t axisCount = reader.U16();
    const int32_t axisSize = reader.U16();
    const int32_t instanceCount = reader.U16();
    const int32_t instanceSize = reader.U16();
    // Records smaller than their fields would overlap; all of them must fit.
    const TByteReader records = reader.At(
        axesArrayOffset, int64_t(axisCount) * axisSize + int64_t(instanceCount) * instanceSize);
    // An axis record has 20 bytes of fields: a tag, three Fixed values, flags and a name ID. An
    // instance needs 4 bytes plus 4 for each axis, so with 2 axes the smallest valid size is 12. A
    // size is only tested when there are records of that kind.
    if (reader.Cut() || records.Cut() || (axisCount > 0 && axisSize < 20) ||
        (instanceCount > 0 && instanceSize < 4 + 4 * axisCount))
        RaiseFontException(QStringLiteral("The fvar table is damaged."));

    TFontContainer& font = *fFontContainer;
    TVariationAxes& axes = font.VariationAxes();
    for (int32_t i = 0; i < axisCount; ++i) {
        // Steps by the size the table gives and not by 20, so longer records are read correctly
        // and their extra bytes are passed over.
        TByteReader record = reader.At(axesArrayOffset + int64_t(i) * axisSize, axisSize);
        const TTag tag = record.Tag();
        TVariationAxis* axis = font.AddVariationAxis(-1, false);
        axis->axisUsed = true;
        // InitByTag comes first, so that the values read from the record below are the ones that
        // remain.
        axis->InitByTag(tag);
        axis->minValue = record.Fixed();
        axis->defaultValue = record.Fixed();
        axis->maxValue = record.Fixed();
        axis->axisHidden = (record.U16() & 1) != 0;
        axis->axisNameID = record.U16();
        if (i == 0) axis->SetSelected(true);
    }
    // Done once after the loop, when all axes of the table have been added.
    axes.RebuildIds();
    // The instances have no offset of their own: they follow directly after the last axis record.
    // With the axes at 16 and 2 axes of 20 bytes, they start at 56.
    const int64_t instancesStart = axesArrayOffset + int64_t(axisCount) * axisSize;
    for (int32_t i = 0; i < instanceCount; ++i) {
        TByteReader record = reader.At(instancesStart + int64_t(i) * instanceSize, instanceSize);
        TVarInstance* instance = font.VarInstances().AddInstance();
        instance->SubfamilyNameID = record.U16();
        instance->flags = record.U16();
        // The new instance's coordinates are emptied first, so that it ends with exactly one for
        // each axis, in fvar order. They are still user values here; InstantiateMasters converts
        // them.
        instance->Coordinates().Clear();
        for (int32_t k = 0; k < axisCount; ++k)
            instance->Coordinates().Add(float(record.Fixed()));
        // The PostScript name ID is optional, and only the record size tells whether it is there.
        // With 2 axes, 12 bytes means no such field and 14 means it is present; for other sizes
        // the field is left alone.
        if (instanceSize == axisCount * 4 + 6) instance->PostScriptNameID = record.U16();
        instance->SetInclude(true);
    }
}

// --- avar ------------------------------------------------------------------------------

void TVarImporter::LoadFromStreamAvar(TStream& aStream) {
    // The segment maps have no tags: the first belongs to the first axis, and so on. The axes must
    // therefore still be in fvar order when this runs.
    const QByteArray bytes = ReadTableBytes(aStream);
    TByteReader reader(bytes);
    const uint16_t major = reader.U16();
    const uint16_t minor = reader.U16();
    // An unknown version only gives a warning here, and reading goes on; the fvar, gvar and MVAR
    // loaders raise instead.
    if (major != 1)
        TWarningCollector::AddFmt(QStringLiteral("Unknown avar table version (%d.%d)"),
                                  {int32_t(major), int32_t(minor)});
    reader.Skip(2);
    const int32_t count = reader.U16();
    if (reader.Cut()) {
        WarnCut("avar");
        return;
    }
    TVariationAxes& axes = fFontContainer->VariationAxes();
    if (count > axes.Count())
        TWarningCollector::AddFmt(
            QStringLiteral(
                "The avar table has %d segment maps for %d axes; the rest were ignored."),
            {count, int32_t(axes.Count())});
    for (int32_t i = 0; i < count && i < axes.Count(); ++i) {
        // A copy looks ahead at the pair count and checks that the pairs fit, 4 bytes each. The
        // reader itself still stands at the count, where LoadValueMapsFromBytes begins. When a map
        // is cut, the axes before it keep the maps they were given.
        TByteReader map = reader;
        const int32_t pairs = map.U16();
        if (map.Cut() || !map.Has(4 * int64_t(pairs))) {
            WarnCut("avar");
            return;
        }
        axes.Items(i)->LoadValueMapsFromBytes(reader);
    }
}

// --- STAT ------------------------------------------------------------------------------

void TVarImporter::LoadFromStreamSTAT(TStream& aStream) {
    const QByteArray bytes = ReadTableBytes(aStream);
    TByteReader reader(bytes);
    const uint16_t major = reader.U16();
    const uint16_t minor = reader.U16();
    if (major != 1) {
        TWarningCollector::AddFmt(QStringLiteral("Unknown STAT table version (%d.%d)"),
                                  {int32_t(major), int32_t(minor)});
        return;
    }
    // The axis record size comes from the table and serves as the step between records, while the
    // value records are found through a list of offsets.
    const int32_t designAxisSize = reader.U16();
    const int32_t designAxisCount = reader.U16();
    const uint32_t designAxesOffset = reader.U32();
    const int32_t axisValueCount = reader.U16();
    const uint32_t valueOffsetsOffset = reader.U32();
    TFontContainer& font = *fFontContainer;
    TStyleAttributes& attributes = font.StyleAttributes();
    // The elided fallback name came with version 1.1, so a 1.0 header ends before it. It is stored
    // only when it was read whole.
    if (minor != 0) {
        const uint16_t elided = reader.U16();
        if (!reader.Cut()) attributes.ElidedFallbackNameID = elided;
    }
    if (reader.Cut()) {
        WarnCut("STAT");
        return;
    }
    TVariationAxes& axes = font.VariationAxes();
    // Tags in the order of the table's design axes. Style values refer to an axis by its index in
    // this list, which may differ from its position among the font's axes.
    std::vector<TTag> designAxes;
    // A record needs 8 bytes for its tag, name ID and ordering. With a smaller size the list stays
    // empty, and style values are then refused further down.
    if (designAxisCount > 0 && designAxesOffset > 0 && designAxisSize > 7) {
        if (reader.At(designAxesOffset, int64_t(designAxisCount) * designAxisSize).Cut()) {
            WarnCut("STAT");
            return;
        }
        for (int32_t i = 0; i < designAxisCount; ++i) {
            TByteReader record =
                reader.At(designAxesOffset + int64_t(i) * designAxisSize, designAxisSize);
            const TTag tag = record.Tag();
            const uint16_t nameID = record.U16();
            const uint16_t ordering = record.U16();
            designAxes.push_back(tag);
            // An axis known from fvar keeps its name ID and takes only the ordering from here. An
            // axis that only STAT names is added to the font, without being marked as used here.
            TVariationAxis* axis = axes.FindByTag(tag);
            if (axis == nullptr) {
                axis = font.AddVariationAxis(-1, true);
                axis->InitByTag(tag);
                axis->axisNameID = nameID;
            }
            axis->axisOrdering = ordering;
        }
        axes.RebuildIds();
    }
    if (axisValueCount == 0) return;
    if (designAxes.empty()) {
        TWarningCollector::Add(QStringLiteral(
            "The STAT table has style values but no design axes; they were not read."));
        return;
    }
    TByteReader offsets = reader.At(valueOffsetsOffset, 2 * int64_t(axisValueCount));
    // Only tested once there are style values, so a table without them may leave this offset at
    // zero.
    if (valueOffsetsOffset == 0 || offsets.Cut()) {
        WarnCut("STAT");
        return;
    }
    // The offsets of the value records count from the start of the offset array and not from the
    // start of the table, hence a second window.
    TByteReader valueBlock = reader.From(valueOffsetsOffset);
    TStatAxisValues& values = attributes.StatAxisValues();
    bool skipped = false;
    // The axis of an axisIndex, nullptr for one beyond the design axes.
    auto axisOf = [&](uint16_t aIndex) -> TVariationAxis* {
        if (aIndex >= designAxes.size()) return nullptr;
        return axes.FindByTag(designAxes[aIndex]);
    };
    // The first value added becomes the selected one, but only if the list was empty before;
    // otherwise the selection is left as it is.
    bool first = values.Count() == 0;
    for (int32_t i = 0; i < axisValueCount; ++i) {
        TByteReader record = valueBlock.From(offsets.U16());
        const uint16_t format = record.U16();
        if (record.Cut()) {
            skipped = true;
            continue;
        }
        // Formats other than 1 to 4 are passed over without setting the flag for the warning.
        if (format < 1 || format > 4) continue;
        // The whole record is checked before a value is added.
        std::vector<std::pair<TVariationAxis*, double>> items;
        uint16_t flags = 0;
        uint16_t nameID = 0;
        TFixedRec rangeMin, rangeMax;
        double linked = 0;
        bool valid = true;
        // Formats 1 to 3 share the same start with a single axis and value; 2 adds a range and 3 a
        // linked value. Format 4 gives a count first and then that many axis and value pairs.
        if (format <= 3) {
            const uint16_t axisIndex = record.U16();
            flags = record.U16();
            nameID = record.U16();
            const double value = record.Fixed();
            TVariationAxis* axis = axisOf(axisIndex);
            valid = axis != nullptr;
            items.emplace_back(axis, value);
            if (format == 2) {
                rangeMin = record.FixedRec();
                rangeMax = record.FixedRec();
            } else if (format == 3) {
                linked = record.Fixed();
            }
        } else {
            const int32_t count = record.U16();
            flags = record.U16();
            nameID = record.U16();
            // Each pair takes 6 bytes, 2 for the axis index and 4 for the Fixed value. A count
            // that does not fit is refused before the loop, and an unknown axis ends the loop
            // early.
            if (!record.Has(6 * int64_t(count))) valid = false;
            for (int32_t k = 0; valid && k < count; ++k) {
                TVariationAxis* axis = axisOf(record.U16());
                const double value = record.Fixed();
                if (axis == nullptr) valid = false;
                items.emplace_back(axis, value);
            }
        }
        // Nothing has been added to the model up to here, so a bad record can be dropped whole
        // while the ones after it are still read.
        if (!valid || record.Cut()) {
            skipped = true;
            continue;
        }
        TStatAxisValue* value = values.AddStatAxisValue();
        value->format = format;
        value->SetFlags(flags);
        value->valueNameID = nameID;
        value->rangeMinValue = rangeMin;
        value->rangeMaxValue = rangeMax;
        value->linkedValue = linked;
        for (const auto& [axis, v] : items)
            value->AddAxisValue(axis, v);
        if (first) {
            value->SetSelected(true);
            first = false;
        }
    }
    if (skipped)
        TWarningCollector::Add(QStringLiteral(
            "Style values of the STAT table that name no design axis or are cut were skipped."));
    values.RebuildIds();
}

// --- MVAR ------------------------------------------------------------------------------

void TVarImporter::LoadFromStreamMVAR(TStream& aStream) {
    // Only collects the records and their store. Nothing is applied to the font until
    // InstantiateFontMetrics, which needs the masters.
    const QByteArray bytes = ReadTableBytes(aStream);
    TByteReader reader(bytes);
    const uint16_t major = reader.U16();
    const uint16_t minor = reader.U16();
    if (reader.Cut()) RaiseFontException(QStringLiteral("The MVAR table is empty."));
    if (major != 1)
        RaiseFontExceptionFmt(QStringLiteral("Unknown MVAR table version (%d.%d)"),
                              {int32_t(major), int32_t(minor)});
    reader.Skip(2);
    const int32_t recordSize = reader.U16();
    const int32_t recordCount = reader.U16();
    const uint16_t storeOffset = reader.U16();
    // The value records begin right after the 12-byte header and hold 8 bytes of fields each: a
    // tag and the outer and inner index. All of them must fit before the first is added.
    if (reader.Cut() || (recordCount > 0 && recordSize < 8) ||
        reader.At(12, int64_t(recordSize) * recordCount).Cut()) {
        WarnCut("MVAR");
        return;
    }
    for (int32_t i = 0; i < recordCount; ++i) {
        TByteReader record = reader.At(12 + int64_t(i) * recordSize, recordSize);
        auto* value = fValueRecords->AddNew<TMVValueRecord>();
        value->valueTag = record.Tag();
        value->deltaSetOuterIndex = record.U16();
        value->deltaSetInnerIndex = record.U16();
    }
    // Without records a table need not have a store.
    if (recordCount > 0)
        LoadStore(*fItemVariationStore, bytes, storeOffset, fFontContainer->VariationAxes().Used());
}

// --- gvar ------------------------------------------------------------------------------

void TVarImporter::LoadFromStreamGvar(TStream& aStream) {
    const QByteArray bytes = ReadTableBytes(aStream);
    TByteReader reader(bytes);
    const uint16_t major = reader.U16();
    const uint16_t minor = reader.U16();
    if (reader.Cut()) RaiseFontException(QStringLiteral("The gvar table is empty."));
    if (major != 1)
        RaiseFontExceptionFmt(QStringLiteral("Unknown gvar table version (%d.%d)"),
                              {int32_t(major), int32_t(minor)});
    TFontContainer& font = *fFontContainer;
    const int32_t axisCount = reader.U16();
    // The tuples in this table have no axis count of their own, so a count that differs from the
    // used axes would shift every coordinate read after it.
    if (axisCount != font.VariationAxes().Used())
        RaiseError(QStringLiteral("Unexpected value for AxisCount in gvar"));
    const int32_t sharedTupleCount = reader.U16();
    const uint32_t sharedTuplesOffset = reader.U32();
    const int32_t glyphCount = reader.U16();
    if (glyphCount != font.Count())
        RaiseError(QStringLiteral("Unexpected value for GlyphCount in gvar"));
    const bool longOffsets = (reader.U16() & 1) != 0;
    const uint32_t arrayOffset = reader.U32();
    if (reader.Cut()) RaiseFontException(QStringLiteral("The gvar table is damaged."));

    TVarTuples shared;
    TByteReader tuples = reader.From(sharedTuplesOffset);
    if (!shared.LoadFromFontData(tuples, sharedTupleCount, axisCount))
        RaiseFontException(QStringLiteral("The shared tuples of the gvar table are cut."));
    // The offset array follows the 20-byte header and has one entry more than there are glyphs, so
    // that the last glyph has an end too.
    TByteReader offsetReader = reader.At(20, int64_t(glyphCount + 1) * (longOffsets ? 4 : 2));
    if (offsetReader.Cut())
        RaiseFontException(QStringLiteral("The glyph offsets of the gvar table are cut."));
    std::vector<int64_t> offsets(size_t(glyphCount) + 1);
    // Short offsets are stored halved: a stored 150 means byte 300. Both forms are widened to 64
    // bits, so the differences taken below cannot overflow.
    for (int64_t& offset : offsets)
        offset = longOffsets ? int64_t(offsetReader.U32()) : 2 * int64_t(offsetReader.U16());
    const TByteReader array = reader.From(arrayOffset);

    const TVariationAxes* axes = &font.VariationAxes();
    // The list gets one set of headers for each glyph before the parallel part starts. The workers
    // then only look up their own entry, and the list itself no longer changes.
    fGlyphVariations->Clear();
    fGlyphVariations->Reserve(glyphCount);
    for (int32_t i = 0; i < glyphCount; ++i)
        fGlyphVariations->AddNew<TTupleVariationHeaders>(&font.Items(i)->Layers());
    // Each glyph's data is read into its own headers side by side; what went
    // wrong is reported afterwards in glyph order.
    struct TGlyphOutcome {
        QString error;
        bool ignored = false;
        std::exception_ptr failure;
    };
    std::vector<TGlyphOutcome> outcomes(static_cast<size_t>(glyphCount));
    auto read = [&](size_t aGlyph) {
        const int64_t length = offsets[aGlyph + 1] - offsets[aGlyph];
        // Two equal offsets mean a glyph without variations. Its headers stay empty, and that is
        // no error.
        if (length == 0) return;
        TGlyphOutcome& outcome = outcomes[aGlyph];
        TTupleVariationHeaders& headers = *fGlyphVariations->Items(qsizetype(aGlyph));
        const TByteReader slice = array.At(offsets[aGlyph], length);
        try {
            if (length < 0 || slice.Cut())
                outcome.error = QStringLiteral("Glyph variation data out of bounds");
            else if (!LoadGlyphVariationData(headers, slice, shared, axisCount, axes, outcome.error,
                                             outcome.ignored))
                headers.Clear();
        } catch (...) {
            outcome.failure = std::current_exception();
        }
    };
    // Each call writes only to the outcome and headers of its own glyph, while the offsets, the
    // shared tuples and the axes are common to all calls and must not change meanwhile.
    RunInGroups(size_t(glyphCount), 32, read);
    bool ignoredPoints = false;
    for (int32_t i = 0; i < glyphCount; ++i) {
        const TGlyphOutcome& outcome = outcomes[size_t(i)];
        // Of several failures the one of the lowest glyph index is thrown, whatever order the
        // workers finished in.
        if (outcome.failure) std::rethrow_exception(outcome.failure);
        ignoredPoints = ignoredPoints || outcome.ignored;
        if (!outcome.error.isEmpty()) {
            // A glyph with an error ends up without variations, even if some headers had been
            // read, and the import goes on with the others.
            fGlyphVariations->Items(i)->Clear();
            TWarningCollector::AddFmt(
                QStringLiteral("The variations of glyph %d were not read: %s."),
                {i, outcome.error});
        }
    }
    if (ignoredPoints)
        TWarningCollector::Add(QStringLiteral(
            "Point numbers beyond the points of their glyphs in gvar were ignored."));
}

// --- HVAR and VVAR ---------------------------------------------------------------------

void TVarImporter::LoadFromStreamHVAR(TStream& aStream) {
    LoadMetricsVariations(aStream, false);
}

void TVarImporter::LoadFromStreamVVAR(TStream& aStream) {
    LoadMetricsVariations(aStream, true);
}

void TVarImporter::LoadMetricsVariations(TStream& aStream, bool aVertical) {
    // Shared by HVAR and VVAR, whose headers agree up to the fourth map offset, which only VVAR
    // has. The deltas go directly into the layers of the masters, so those layers must exist
    // before this runs.
    const QByteArray bytes = ReadTableBytes(aStream);
    TByteReader reader(bytes);
    const uint16_t major = reader.U16();
    const uint16_t minor = reader.U16();
    if (major != 1 && !reader.Cut()) {
        // Advances and origins of a later version would be misread as this one's.
        TWarningCollector::AddFmt(
            QStringLiteral("Unknown %s table version (%d.%d); its variations were not read."),
            {QString::fromLatin1(aVertical ? "VVAR" : "HVAR"), int32_t(major), int32_t(minor)});
        return;
    }
    const uint32_t storeOffset = reader.U32();
    const uint32_t advanceMapOffset = reader.U32();
    // Passes over the offsets of the two side bearing maps, which are not used.
    reader.Skip(8);
    const uint32_t originMapOffset = aVertical ? reader.U32() : 0;
    if (reader.Cut()) {
        WarnCut(aVertical ? "VVAR" : "HVAR");
        return;
    }
    TItemVariationStore store;
    LoadStore(store, bytes, storeOffset, fFontContainer->VariationAxes().Used());
    const TMetricKind advance = aVertical ? mkAdvanceHeight : mkAdvanceWidth;
    // Without an advance map the glyph index itself serves as the inner index. The vertical origin
    // has no such fallback: without its map the origins are left alone.
    if (advanceMapOffset != 0)
        ReadDeltaSetIndexMap(store, reader.From(advanceMapOffset), advance);
    else
        ApplyImplicitMapping(store, advance);
    if (originMapOffset != 0)
        ReadDeltaSetIndexMap(store, reader.From(originMapOffset), mkVerticalOrigin);
}

bool TVarImporter::ReadDeltaSetIndexMap(const TItemVariationStore& aStore, TByteReader aReader,
                                        TMetricKind aKind) {
    // Format 0 has a 16-bit count and format 1 a 32-bit one. On a damaged map no glyph is touched
    // and false is returned.
    const uint8_t format = aReader.U8();
    const uint8_t entryFormat = aReader.U8();
    const uint32_t mapCount = format == 1 ? aReader.U32() : aReader.U16();
    // Bits 4 and 5 give the entry size less one, and the low four bits the number of inner bits
    // less one. An entry format of 0x11 thus means 2-byte entries with 2 inner bits; the entry 6
    // then splits into inner index 2 and outer index 1.
    const int32_t entrySize = ((entryFormat >> 4) & 3) + 1;
    const int32_t innerBits = (entryFormat & 15) + 1;
    if (format > 1 || aReader.Cut() || !aReader.Has(int64_t(mapCount) * entrySize)) {
        TWarningCollector::Add(
            QStringLiteral("A delta-set index map is damaged; its variations were not read."));
        return false;
    }
    uint32_t entry = 0;
    bool haveEntry = false;
    for (qsizetype i = 0; i < fFontContainer->Count(); ++i) {
        // A map may be shorter than the glyph list: the glyphs beyond it share its last entry,
        // which is why the entry is kept between rounds. With an empty map both indexes are 0 for
        // all glyphs.
        if (uint64_t(i) < mapCount) {
            entry = aReader.UN(entrySize);
            haveEntry = true;
        }
        const int32_t inner = haveEntry ? int32_t(entry & ((1u << innerBits) - 1)) : 0;
        const int32_t outer = haveEntry ? int32_t(entry >> innerBits) : 0;
        ApplyMetricsDeltas(aStore, int32_t(i), aKind, inner, outer);
    }
    return true;
}

void TVarImporter::ApplyImplicitMapping(const TItemVariationStore& aStore, TMetricKind aKind) {
    // The outer index is 0 for all glyphs, so the first subtable of the store is expected to have
    // one row per glyph, in glyph order.
    for (qsizetype i = 0; i < fFontContainer->Count(); ++i)
        ApplyMetricsDeltas(aStore, int32_t(i), aKind, int32_t(i), 0);
}

void TVarImporter::ApplyMetricsDeltas(const TItemVariationStore& aStore, int32_t aGlyph,
                                      TMetricKind aKind, int32_t aInner, int32_t aOuter) {
    // Sets absolute values: the default layer's metric plus the delta at each master's location.
    // With a default width of 500 and a delta of 40 the layer gets 540, whatever it held before. A
    // glyph without a default layer is left alone.
    TGlyphLayers& layers = fFontContainer->Items(aGlyph)->Layers();
    const TGlyphLayerMaster* defaultLayer = layers.DefaultMaster();
    if (defaultLayer == nullptr) return;
    const TOutlineMetrics& base = *defaultLayer->Metrics();
    int32_t value = 0;
    switch (aKind) {
        case mkAdvanceWidth:
            value = base.IntValueAW();
            break;
        case mkAdvanceHeight:
            value = base.IntValueAH();
            break;
        case mkVerticalOrigin:
            value = int32_t(Round(base.VerticalOffset()));
            break;
    }
    for (TGlyphLayerMaster* layer : layers) {
        // The default layer is the base of the sum and must keep its own value; a layer without a
        // master has no location to take a delta for.
        if (layer == defaultLayer || layer->Master() == nullptr) continue;
        const int32_t v = value + aStore.GetDelta(layer->Master()->Tuple(), aOuter, aInner);
        TOutlineMetrics& metrics = *layer->Metrics();
        switch (aKind) {
            case mkAdvanceWidth:
                metrics.InitAW(v);
                break;
            case mkAdvanceHeight:
                metrics.InitAH(v);
                break;
            case mkVerticalOrigin:
                metrics.SetVerticalOffset(v);
                break;
        }
    }
}

// --- masters -----------------------------------------------------------------------------

void TVarImporter::InstantiateMasters() {
    // Runs in a fixed order: instance coordinates, masters for the glyph tuples, font metrics,
    // then the glyph layers. The coordinates are converted from user to design values in place, so
    // a second call would convert them again.
    TFontContainer& font = *fFontContainer;
    TVariationAxes& axes = font.VariationAxes();
    TFontMasters& masters = font.FontMasters();
    for (TVarInstance* instance : font.VarInstances()) {
        TVarCoordinates& coordinates = instance->Coordinates();
        for (qsizetype i = 0; i < coordinates.Count() && i < axes.Count(); ++i)
            coordinates.SetItems(i, float(axes.Items(i)->UserToDesignSpace(coordinates.Items(i))));
    }
    // The headers keep the tuples as read: ForceMaster neutralises copies.
    // Masters are only appended meanwhile, so a tuple met again gives the
    // master it gave before: the glyphs' headers share a handful of tuples,
    // which are looked up by their values instead of forced again.
    std::vector<std::pair<std::vector<double>, TFontMaster*>> forced;
    auto force = [&](const TVarTuple& aTuple) {
        for (const auto& [values, master] : forced)
            if (qsizetype(values.size()) == aTuple.Count() &&
                std::equal(values.begin(), values.end(), aTuple.begin(),
                           [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }))
                return master;
        TVarTuple copy;
        copy.Assign(aTuple);
        TFontMaster* master = masters.ForceMaster(copy, true);
        forced.emplace_back(std::vector<double>(aTuple.begin(), aTuple.end()), master);
        return master;
    };
    // Peaks, starts and ends all get masters before the font metrics are handled, so that the
    // metrics step sees the intermediate masters too.
    for (const TTupleVariationHeaders* headers : *fGlyphVariations)
        for (const TVarBaseHeader* header : *headers) {
            force(header->PeakTuple());
            force(header->StartTuple());
            force(header->EndTuple());
        }
    InstantiateFontMetrics();
    // The font's metrics may have forced masters of their own: looked up anew,
    // in glyph order. Each glyph then generates its layers from its own model,
    // the glyphs side by side.
    forced.clear();
    // The masters are looked up here on one thread, because force changes both its list and the
    // font's masters. The parallel part below then needs only the finished pointers.
    std::vector<std::vector<TFontMaster*>> wanted(size_t(fGlyphVariations->Count()));
    for (qsizetype g = 0; g < fGlyphVariations->Count(); ++g)
        for (const TVarBaseHeader* header : *fGlyphVariations->Items(g))
            for (const TVarTuple* tuple :
                 {&header->PeakTuple(), &header->StartTuple(), &header->EndTuple()})
                wanted[size_t(g)].push_back(force(*tuple));
    // One slot for each glyph, so the workers never write to the same one. After the loop the
    // failure of the lowest glyph index is thrown.
    std::vector<std::exception_ptr> failures(wanted.size());
    RunInGroups(wanted.size(), 32, [&](size_t aGlyph) {
        try {
            for (TFontMaster* master : wanted[aGlyph])
                fGlyphVariations->Items(qsizetype(aGlyph))->GenerateLayer(master);
        } catch (...) {
            failures[aGlyph] = std::current_exception();
        }
    });
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
}

void TVarImporter::InstantiateFontMetrics() {
    // First makes the region peaks primary masters, then applies the records to the primaries, and
    // last checks the other masters against the interpolation between them. Without records or a
    // default master the font's metrics stay as they are.
    TFontMasters& masters = fFontContainer->FontMasters();
    TFontMaster* defaultMaster = masters.DefaultMaster();
    if (fValueRecords->IsEmpty() || defaultMaster == nullptr) return;
    // Every region peak the records use gets a primary master, so that no
    // off-axis delta is lost to the interpolation between masters.
    const TItemVariationStore& store = *fItemVariationStore;
    for (const TMVValueRecord* record : *fValueRecords) {
        // A record may point past the store's subtables, and a subtable past the region list. Such
        // indexes are passed over, so they force no master.
        if (!store.ItemVariationDataSubtables().ValidIndex(record->deltaSetOuterIndex)) continue;
        for (int32_t index :
             store.ItemVariationDataSubtables().Items(record->deltaSetOuterIndex)->RegionIndexes) {
            if (!store.VariationRegionList().ValidIndex(index)) continue;
            TVarTuple peak;
            // Works on a copy, as ForceMaster may change the tuple it is given and the store's
            // regions are still needed for the deltas below.
            peak.Assign(store.VariationRegionList().Items(index)->PeakTuple());
            masters.ForcePrimary(masters.ForceMaster(peak, true));
        }
    }
    // The default master's values are kept aside as the starting point for the intermediate
    // masters, as the deltas are relative to the default.
    std::vector<int32_t> base(TVariationMetrics::kCount);
    for (int32_t k = 0; k < TVariationMetrics::kCount; ++k)
        base[size_t(k)] = defaultMaster->Metrics().ValueAt(k);
    // The default master is left out: it holds the values that the deltas are added to.
    for (TFontMaster* master : masters)
        if (master->IsPrimary() && master != defaultMaster)
            for (const TMVValueRecord* record : *fValueRecords)
                store.Apply(*master, *record);
    // The metrics of the primaries have just changed, and the interpolation below has to start
    // from the new ones.
    masters.InvalidateInstance();
    // An intermediate master whose interpolated metrics miss the table's
    // values becomes primary with them.
    for (TFontMaster* master : masters) {
        if (master->IsPrimary()) continue;
        // Taken before the master's own metrics are overwritten. If the primaries give 800 and 820
        // and the master lies halfway, this is 810; a table value of 815 then differs, and the
        // master becomes primary.
        std::unique_ptr<TMetricsInstance> interpolated = masters.MetricsNeeded(master);
        // Every metric is reset to the default's value before the records are applied, so no
        // earlier value of this master is mixed into the sum.
        for (int32_t k = 0; k < TVariationMetrics::kCount; ++k)
            master->Metrics().SetValueAt(k, base[size_t(k)]);
        for (const TMVValueRecord* record : *fValueRecords)
            store.Apply(*master, *record);
        bool same = true;
        // A single differing metric is enough. If all agree, the master stays intermediate, as
        // interpolation already gives the table's values.
        for (int32_t k = 0; k < TVariationMetrics::kCount; ++k)
            same = same && interpolated->Metrics().ValueAt(k) == master->Metrics().ValueAt(k);
        if (same) continue;
        // The extended metrics come from the interpolated instance, so that a master turning
        // primary keeps the values it would have had at its location.
        master->MetricsEx().Assign(interpolated->MetricsEx());
        master->SetLayerType(ltPrimaryMaster);
        // The new primary takes part in the interpolation from now on, so the masters later in the
        // loop are measured against a set that includes it.
        masters.InvalidateInstance();
    }
    masters.InvalidateInstance();
}

void TVarImporter::ImportItalicAngles() {
    TFontContainer& font = *fFontContainer;
    TVariationAxes& axes = font.VariationAxes();
    for (TFontMaster* master : font.FontMasters()) {
        // Only primary masters get an angle, so this belongs after InstantiateMasters, which
        // decides which masters are primary.
        if (!master->IsPrimary()) continue;
        // The master's coordinate on the slant axis is taken as its italic angle, with its sign
        // unchanged. Without a used slnt axis, or when the master has no coordinate at that index,
        // the angle is left as it was.
        for (const TVariationAxis* axis : axes)
            if (axis->axisUsed && axis->AxisTag == TTag("slnt") &&
                axis->LocationIndex() < master->Coordinates().Count())
                master->MetricsEx().SetItalicAngle(
                    master->Coordinates().Items(axis->LocationIndex()));
    }
}

}  // namespace qm
