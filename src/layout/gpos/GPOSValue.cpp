/*
 * Keeps glyph positioning adjustments as one value per font master and converts them between
 * OpenType ValueRecords, binary streams and interpolated instances. Reading a record fills a
 * default layer, adds a layer for each master its variation data refers to, and adds the deltas to
 * the default. Writing goes the other way: TGPOSValueInterpolator turns the layers into delta
 * headers, each a region with four differences, and these go into the font's variation store.
 * Prepare has to run before Generate or before the headers are read. One field order runs through
 * the code: bit i of a format stands for field i, and bit i + 4 for its device offset.
 */
#include "layout/gpos/GPOSValue.h"

#include <algorithm>
#include <vector>

#include "fontdata/ByteReader.h"
#include "fontdata/FontException.h"
#include "fontdata/StreamPrimitives.h"
#include "fontdata/registries/OpenTypeLookupTypes.h"
#include "fontdata/types/GlyphModel.h"
#include "fontdata/types/Numbers.h"
#include "fontdata/types/SfntRecords.h"
#include "glyph/container/FontContainer.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/gpos/TableOptimizer.h"
#include "layout/gpos/VariationDeltaCache.h"
#include "rtl/MathUtils.h"
#include "rtl/Streams.h"
#include "variations/designspace/VariationAxes.h"
#include "variations/masters/FontMasters.h"
#include "variations/store/ItemVariationStore.h"

namespace qm {

namespace {

// The order is x placement, y placement, x advance, y advance, as in ValueByFormat and the low
// format bits.
constexpr int32_t kFieldCount = 4;

// Saturates instead of wrapping: 40000 becomes 32767, where a plain cast would give a negative
// number.
int16_t ClampToInt16(int32_t aValue) {
    return int16_t(std::clamp<int32_t>(aValue, INT16_MIN, INT16_MAX));
}

}  // namespace

// --- TOTGPOSValue

void TOTGPOSValue::Assign(const TOTGPOSValue& aValue) {
    XPlacement = aValue.XPlacement;
    YPlacement = aValue.YPlacement;
    XAdvance = aValue.XAdvance;
    YAdvance = aValue.YAdvance;
}

bool TOTGPOSValue::Matches(const TOTGPOSValue* aValue) const {
    return aValue != nullptr && XPlacement == aValue->XPlacement &&
           YPlacement == aValue->YPlacement && XAdvance == aValue->XAdvance &&
           YAdvance == aValue->YAdvance;
}

// The tolerance holds for each field on its own, not for their sum. Two 16-bit values can differ
// by up to 65535, so the difference is taken in 32 bits.
bool TOTGPOSValue::HasEqualValues(const TOTGPOSValue& aValue, int32_t aMaxDiff) const {
    for (int32_t i = 0; i < kFieldCount; ++i)
        if (std::abs(int32_t(ValueByFormat(i)) - int32_t(aValue.ValueByFormat(i))) > aMaxDiff)
            return false;
    return true;
}

// Gives plain field bits without device bits: an x advance of -50 with the rest zero gives
// vfXAdvance alone. The device bits come from TGPOSValueLayers::GetValueFormats, which can compare
// masters.
TValueFormats TOTGPOSValue::ValueFormats() const {
    // Asked for both sides of every pair of a kerning lookup on export.
    return TValueFormats((XPlacement != 0 ? vfXPlacement : 0) |
                         (YPlacement != 0 ? vfYPlacement : 0) | (XAdvance != 0 ? vfXAdvance : 0) |
                         (YAdvance != 0 ? vfYAdvance : 0));
}

// The index is the bit number in the value format. One out of range reads as 0 here and is ignored
// by the setter.
int16_t TOTGPOSValue::ValueByFormat(int32_t aIndex) const {
    switch (aIndex) {
        case 0:
            return XPlacement;
        case 1:
            return YPlacement;
        case 2:
            return XAdvance;
        case 3:
            return YAdvance;
        default:
            return 0;
    }
}

void TOTGPOSValue::SetValueByFormat(int32_t aIndex, int16_t aValue) {
    switch (aIndex) {
        case 0:
            XPlacement = aValue;
            break;
        case 1:
            YPlacement = aValue;
            break;
        case 2:
            XAdvance = aValue;
            break;
        case 3:
            YAdvance = aValue;
            break;
        default:
            break;
    }
}

QString TOTGPOSValue::ToInfoString() const {
    if (Empty()) return QStringLiteral("no change");
    QString result;
    if (XPlacement != 0 || YPlacement != 0)
        result = QStringLiteral("xy (%1, %2)").arg(XPlacement).arg(YPlacement);
    if (XAdvance != 0 || YAdvance != 0)
        result += QStringLiteral(" wh (%1, %2)").arg(XAdvance).arg(YAdvance);
    // With no placement the text starts with the blank that separates the two parts; trimming
    // removes it, giving "wh (-20, 0)".
    return result.trimmed();
}

// The field order is the stream format and must match LoadFromStreamGY14. The four 16-bit numbers
// take 8 bytes, a size the layer count check relies on.
void TOTGPOSValue::SaveToStreamGY14(TStream& aStream) const {
    WriteSmallInt(aStream, XPlacement);
    WriteSmallInt(aStream, YPlacement);
    WriteSmallInt(aStream, XAdvance);
    WriteSmallInt(aStream, YAdvance);
}

void TOTGPOSValue::LoadFromStreamGY14(TStream& aStream) {
    XPlacement = ReadSmallInt(aStream);
    YPlacement = ReadSmallInt(aStream);
    XAdvance = ReadSmallInt(aStream);
    YAdvance = ReadSmallInt(aStream);
}

// --- layers

const TBaseLayer* TGPOSValueLayerMasterPrimary::BaseLayer() const {
    return fMaster;
}

// Takes over the master pointer as well as the value, so the target then stands for the same
// master as the source.
void TGPOSValueLayerMasterPrimary::Assign(const TGPOSValueLayerMasterPrimary& aSource) {
    fMaster = aSource.fMaster;
    Value().Assign(aSource.Value());
}

// Null without a feature set. The callers then treat the values as static and work with the
// default value alone.
TFontContainer* TGPOSValueLayers::Font() const {
    return fFeatureSet != nullptr ? fFeatureSet->FontContainer() : nullptr;
}

TGPOSValueLayerMasterPrimary* TGPOSValueLayers::AddMaster(TFontMaster* aMaster) {
    return AddNew<TGPOSValueLayerMasterPrimary>(aMaster);
}

// Compares pointers, not locations, so a master of another font at the same location is not found.
// A null argument finds a layer that has no master.
TGPOSValueLayerMasterPrimary* TGPOSValueLayers::FindByLayer(const TBaseLayer* aLayer) const {
    for (TGPOSValueLayerMasterPrimary* layer : *this)
        if (layer->Master() == aLayer) return layer;
    return nullptr;
}

TGPOSValueLayerMasterPrimary* TGPOSValueLayers::DefaultMaster() const {
    // Asked for every value written: one layer answers whichever master it
    // has, else the masters' owner answers directly.
    if (Count() == 1) return First();
    // With several layers, the one whose master is its owner's default is taken. If there is none,
    // the first layer stands in, so a list that is not empty gives a layer.
    for (TGPOSValueLayerMasterPrimary* layer : *this) {
        const TFontMaster* master = layer->Master();
        if (master != nullptr && master->Owner() != nullptr &&
            master->Owner()->DefaultMaster() == master)
            return layer;
    }
    return IsEmpty() ? nullptr : First();
}

const TOTGPOSValue& TGPOSValueLayers::DefaultValue() const {
    // Gives callers a valid reference when the list is empty. Otherwise the reference points into
    // a layer and must not be used after that layer is deleted.
    static const TOTGPOSValue kEmpty;
    const TGPOSValueLayerMasterPrimary* layer = DefaultMaster();
    return layer != nullptr ? layer->Value() : kEmpty;
}

void TGPOSValueLayers::Interpolate(const TBaseLayer& aLayer, TGPOSValueLayerMaster& aTarget) {
    TFontContainer* font = Font();
    if (font == nullptr) {
        aTarget.Value().Assign(DefaultValue());
        return;
    }
    TGPOSValueInterpolator interpolator(&font->VariationAxes(), this);
    interpolator.Prepare();
    // Generate takes the location from the instance it fills, so a temporary one carries the tuple
    // of aLayer. The target receives the finished value and needs no location of its own.
    TGPOSValueLayerInterpolated instance(aLayer.Tuple());
    interpolator.Generate(instance);
    aTarget.Value().Assign(instance.Value());
}

TGPOSValueLayerMasterPrimary* TGPOSValueLayers::ForceMaster(TFontMaster* aMaster,
                                                            bool aInterpolate) {
    // An existing layer is returned with its value unchanged, whatever aInterpolate says.
    if (TGPOSValueLayerMasterPrimary* layer = FindByLayer(aMaster)) return layer;
    // Interpolation needs other layers to draw on and a master to give the location; without them
    // the new layer keeps its initial value.
    const bool interpolate = aInterpolate && !IsEmpty() && aMaster != nullptr;
    auto layer = std::make_unique<TGPOSValueLayerMasterPrimary>(aMaster);
    // Runs before the layer joins the list, so that its initial value is not taken for a master's
    // value in the model.
    if (interpolate) Interpolate(*aMaster, *layer);
    TGPOSValueLayerMasterPrimary* result = layer.get();
    Add(std::move(layer));
    return result;
}

void TGPOSValueLayers::ForceDefault(TFontMaster* aMaster) {
    if (FindByLayer(aMaster) == nullptr) ForceMaster(aMaster, true);
}

void TGPOSValueLayers::ForceIntersections() {
    TFontContainer* font = Font();
    if (font == nullptr || IsEmpty()) return;
    // The model is built once, from the layers present before the call.
    TGPOSValueInterpolator interpolator(&font->VariationAxes(), this);
    interpolator.Prepare();
    // New layers wait here so that the list the interpolator points to does not change while it is
    // in use.
    std::vector<std::unique_ptr<TGPOSValueLayerMasterPrimary>> added;
    for (TFontMaster* master : font->FontMasters()) {
        // Masters that have a layer keep their value; the gaps alone are filled.
        if (FindByLayer(master) != nullptr) continue;
        TGPOSValueLayerInterpolated instance(master->Tuple());
        interpolator.Generate(instance);
        auto layer = std::make_unique<TGPOSValueLayerMasterPrimary>(master);
        layer->Value().Assign(instance.Value());
        added.push_back(std::move(layer));
    }
    for (auto& layer : added)
        Add(std::move(layer));
}

TGPOSValueLayerMasterPrimary* TGPOSValueLayers::Reinterpolate(TFontMaster* aFontMaster) {
    TGPOSValueLayerMasterPrimary* layer = FindByLayer(aFontMaster);
    if (layer == nullptr) layer = AddMaster(aFontMaster);
    // CollectMasters passes over an ignored layer, so the new value comes from the other masters
    // and not from the value being replaced. aFontMaster must not be null.
    layer->SetIgnore(true);
    try {
        Interpolate(*aFontMaster, *layer);
    } catch (...) {
        // Without this reset, a failed interpolation would leave the layer out of later models as
        // well.
        layer->SetIgnore(false);
        throw;
    }
    layer->SetIgnore(false);
    return layer;
}

// The result may point straight at a layer of this list, so it must not be used after that layer
// is deleted.
std::unique_ptr<TGPOSLayerInstance> TGPOSValueLayers::InstanceNeededEx(const TBaseLayer* aLayer) {
    return std::make_unique<TGPOSLayerInstance>(*this, aLayer);
}

void TGPOSValueLayers::LayersToDefault() {
    const TGPOSValueLayerMasterPrimary* defaultLayer = DefaultMaster();
    if (defaultLayer == nullptr) return;
    // Copied first, because the loop also writes to the default layer itself. ReadValueRecord uses
    // this method to give each layer its starting value before deltas are added.
    const TOTGPOSValue value = defaultLayer->Value();
    for (TGPOSValueLayerMasterPrimary* layer : *this)
        layer->Value().Assign(value);
}

// Keeps the layers and their masters, whereas SetEmpty reduces the list to a single layer for the
// default master.
void TGPOSValueLayers::ClearValues() {
    for (TGPOSValueLayerMasterPrimary* layer : *this)
        layer->Clear();
}

void TGPOSValueLayers::SetEmpty() {
    Clear();
    TFontContainer* font = Font();
    AddMaster(font != nullptr ? font->FontMasters().DefaultMaster() : nullptr);
}

// Also true for a list without layers.
bool TGPOSValueLayers::AllEmpty() const {
    for (const TGPOSValueLayerMasterPrimary* layer : *this)
        if (!layer->Value().Empty()) return false;
    return true;
}

void TGPOSValueLayers::DeleteMaster(const TFontMaster* aFontMaster) {
    // Runs backwards, so a deletion does not shift the items still to be visited.
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (Items(i)->Master() == aFontMaster) Delete(i);
}

void TGPOSValueLayers::DeleteVarLayers() {
    for (qsizetype i = Count() - 1; i >= 0; --i) {
        const TFontMaster* master = Items(i)->Master();
        // A layer without a master goes too, since nothing marks it as the default.
        if (master == nullptr || !master->IsDefault()) Delete(i);
    }
}

TDeleteRange TGPOSValueLayers::ContainsMasterMarkedForDeletion() const {
    qsizetype marked = 0;
    for (const TGPOSValueLayerMasterPrimary* layer : *this)
        if (layer->Master() != nullptr && layer->Master()->MarkedForDeletion()) ++marked;
    // Tested first, so a list without layers gives drAll, with 0 marked of 0. One marked layer of
    // three gives drSome.
    if (marked == Count()) return drAll;
    return marked == 0 ? drNone : drSome;
}

TValueFormats TGPOSValueLayers::GetValueFormats() const {
    // One layer cannot differ from itself, so no device bits are needed and the comparison below
    // is skipped.
    if (Count() == 1) return First()->Value().ValueFormats();
    const TOTGPOSValue& defaultValue = DefaultValue();
    TValueFormats result = defaultValue.ValueFormats();
    for (const TGPOSValueLayerMasterPrimary* layer : *this)
        for (int32_t i = 0; i < kFieldCount; ++i)
            if (layer->Value().ValueByFormat(i) != defaultValue.ValueByFormat(i))
                result |= TValueFormats(0x10u << i);
    return result;
}

// Layers are compared by position, so the same values in another master order do not match.
bool TGPOSValueLayers::Matches(const TGPOSValueLayers& aOther) const {
    if (Count() != aOther.Count()) return false;
    for (qsizetype i = 0; i < Count(); ++i) {
        const TGPOSValueLayerMasterPrimary* a = Items(i);
        const TGPOSValueLayerMasterPrimary* b = aOther.Items(i);
        // Different master objects still match when their locations are equal, which lets lists of
        // two fonts be compared.
        if (a->Master() != b->Master()) {
            if (a->Master() == nullptr || b->Master() == nullptr ||
                !a->Master()->Tuple().Equals(&b->Master()->Tuple()))
                return false;
        }
        if (!a->Value().Matches(&b->Value())) return false;
    }
    return true;
}

namespace {

// The master of another font that stands for aSource: the one of its name (of
// those, the one at its location); a master without a name, which reading a
// variable font and cutting its design space make, by its location.
TFontMaster* MatchingMaster(const TFontMasters& aMasters, const TFontMaster& aSource) {
    if (aSource.Name().isEmpty()) return aMasters.FindByTuple(aSource.Tuple());
    TFontMaster* named = nullptr;
    for (TFontMaster* master : aMasters) {
        if (master->Name() != aSource.Name()) continue;
        if (master->Tuple().Equals(&aSource.Tuple())) return master;
        if (named == nullptr) named = master;
    }
    return named;
}

}  // namespace

void TGPOSValueLayers::Assign(const TGPOSValueLayers& aSource) {
    // Has to come before Clear, which would otherwise destroy the source.
    if (&aSource == this) return;
    Clear();
    // Within one feature set the master pointers mean the same on both sides, so they are taken
    // over directly.
    if (aSource.fFeatureSet == fFeatureSet) {
        for (const TGPOSValueLayerMasterPrimary* layer : aSource)
            ForceMaster(layer->Master(), false)->Value().Assign(layer->Value());
        return;
    }
    TFontContainer* font = Font();
    TFontContainer* sourceFont = aSource.Font();
    // Without a font on both sides no master can be matched, and the list stays empty after the
    // Clear above.
    if (font == nullptr || sourceFont == nullptr) return;
    TFontMasters& masters = font->FontMasters();
    TFontMasters& sourceMasters = sourceFont->FontMasters();
    // Between two fonts with one master each, the value carries over even if the masters' names
    // differ.
    if (masters.Count() == 1 && sourceMasters.Count() == 1 && aSource.Count() == 1) {
        ForceMaster(masters.DefaultMaster(), false)->Value().Assign(aSource.First()->Value());
        return;
    }
    // Layers whose master has no counterpart here are left out. If two source masters lead to the
    // same one, the later value replaces the earlier.
    for (const TGPOSValueLayerMasterPrimary* layer : aSource)
        if (layer->Master() != nullptr)
            if (TFontMaster* master = MatchingMaster(masters, *layer->Master()))
                ForceMaster(master, false)->Value().Assign(layer->Value());
}

void TGPOSValueLayers::ReadValueRecord(TByteReader& aRecord, const TByteReader& aParent,
                                       TValueFormats aFields, TVariationDeltaCache& aDeltas) {
    Clear();
    TFontContainer* font = Font();
    TOTGPOSValue& value =
        AddMaster(font != nullptr ? font->FontMasters().DefaultMaster() : nullptr)->Value();
    // A field the bytes end inside reads as 0, and so does every later one.
    for (int32_t i = 0; i < kFieldCount; ++i)
        if (aFields & (1u << i)) value.SetValueByFormat(i, aRecord.I16());
    // The offsets are read before any is followed, so aRecord ends just behind the record even on
    // an early return, and a caller can go on with the next record.
    uint16_t offsets[kFieldCount] = {0, 0, 0, 0};
    bool devices = false;
    for (int32_t i = 0; i < kFieldCount; ++i)
        if (aFields & (0x10u << i)) {
            offsets[i] = aRecord.U16();
            devices = devices || offsets[i] != 0;
        }
    // Without a device table the one layer is all there is.
    if (!devices || font == nullptr || !font->IsVariable()) return;

    // Takes two passes: the first collects the delta indices and creates the layers they need, the
    // second adds the deltas. One pass would miss layers created by a later field.
    std::vector<TVarValValueRecord> records;
    for (int32_t i = 0; i < kFieldCount; ++i) {
        if (offsets[i] == 0) continue;
        // Offsets count from the start of the parent table, not from the record.
        TByteReader device = aParent.From(offsets[i]);
        RequireBytes(device, 6);
        TVarValValueRecord record;
        record.deltaSetOuterIndex = device.U16();
        record.deltaSetInnerIndex = device.U16();
        // In OpenType 0x8000 marks a VariationIndex table. Other device formats hold adjustments
        // for single pixel sizes and are skipped.
        if (device.U16() != 0x8000) continue;
        // Stores the field as its device bit number, 4 to 7; the second pass subtracts the 4
        // again.
        record.ValueFormat = int16_t(4 + i);
        records.push_back(record);
        for (const TVarTuple* tuple : aDeltas.Tuples(record.deltaSetOuterIndex))
            ForceMaster(aDeltas.Master(tuple), false);
    }
    // Has to stand between the passes: the layers just created hold no default yet, and deltas are
    // relative to it. A default of -50 and a delta of -20 give -70 at that master.
    LayersToDefault();
    for (const TVarValValueRecord& record : records) {
        const int32_t field = record.ValueFormat - 4;
        for (TGPOSValueLayerMasterPrimary* layer : *this) {
            if (layer->Master() == nullptr) continue;
            const int32_t delta = aDeltas.Delta(
                &layer->Master()->Tuple(), record.deltaSetOuterIndex, record.deltaSetInnerIndex);
            if (delta == 0) continue;
            // In 16 bits a large delta would wrap round to the opposite sign.
            const int32_t sum = int32_t(layer->Value().ValueByFormat(field)) + delta;
            if (sum != ClampToInt16(sum) && fFeatureSet != nullptr)
                fFeatureSet->LogWarning(
                    QStringLiteral("Positioning value %1 out of range, clamped").arg(sum));
            layer->Value().SetValueByFormat(field, ClampToInt16(sum));
        }
    }
}

// Builds a delta cache for this one record. Code that reads many records can share one cache
// through the other overload.
void TGPOSValueLayers::ReadValueRecord(TByteReader& aRecord, const TByteReader& aParent,
                                       TValueFormats aFields) {
    TVariationDeltaCache deltas(Font());
    ReadValueRecord(aRecord, aParent, aFields, deltas);
}

void TGPOSValueLayers::SaveToStreamGY14(TStream& aStream) const {
    TFontContainer* font = Font();
    WriteInteger(aStream, int32_t(Count()));
    for (const TGPOSValueLayerMasterPrimary* layer : *this) {
        // A master is stored as its index in the font's list, so the stream has to be read back
        // against the same order of masters. Without a font the index is 0.
        const qsizetype index =
            font != nullptr ? font->FontMasters().IndexOf(layer->Master()) : qsizetype(0);
        WriteInteger(aStream, int32_t(index));
        layer->Value().SaveToStreamGY14(aStream);
    }
}

void TGPOSValueLayers::LoadFromStreamGY14(TStream& aStream) {
    Clear();
    TFontContainer* font = Font();
    // A 4-byte master index and four 16-bit values.
    constexpr int64_t kRecordSize = 4 + 8;
    const int32_t count = ReadInteger(aStream);
    // A count the remaining bytes cannot hold is refused before the loop starts. The product is
    // taken in 64 bits, since a large count times 12 would overflow 32.
    if (count < 0 || int64_t(count) * kRecordSize > aStream.Size() - aStream.Position())
        RaiseFontException(QStringLiteral("Invalid value layer count (%1)").arg(count));
    for (int32_t i = 0; i < count; ++i) {
        const int32_t index = ReadInteger(aStream);
        TOTGPOSValue value;
        value.LoadFromStreamGY14(aStream);
        TFontMaster* master = font != nullptr ? font->FontMasters().Items(index) : nullptr;
        // Two records with the same master end up in one layer, with the later value.
        ForceMaster(master, false)->Value().Assign(value);
    }
}

// This layout holds a single value without count or master index, so it goes to the default
// master.
void TGPOSValueLayers::LoadFromStreamGY13(TStream& aStream) {
    Clear();
    TFontContainer* font = Font();
    TOTGPOSValue value;
    value.LoadFromStreamGY14(aStream);
    AddMaster(font != nullptr ? font->FontMasters().DefaultMaster() : nullptr)
        ->Value()
        .Assign(value);
}

// --- TGPOSLayerInstance

TGPOSLayerInstance::TGPOSLayerInstance(TGPOSValueLayers& aLayers, const TBaseLayer* aLayer) {
    // An enabled master with a layer of its own is used directly, so a change made through the
    // instance reaches the stored value. A disabled master gets an interpolated value at its
    // location instead.
    if (aLayer != nullptr && aLayer->IsMaster() && aLayer->Enabled())
        fLayer = aLayers.FindByLayer(aLayer);
    if (fLayer != nullptr) return;
    // Stays as constructed when no layer is given, and the value is then generated at that
    // location.
    TVarTuple tuple;
    if (aLayer != nullptr) tuple.Assign(aLayer->Tuple());
    auto owned = std::make_unique<TGPOSValueLayerInterpolated>(tuple);
    TFontContainer* font = aLayers.Font();
    if (font != nullptr) {
        TGPOSValueInterpolator interpolator(&font->VariationAxes(), &aLayers);
        interpolator.Prepare();
        interpolator.Generate(*owned);
    } else {
        owned->Value().Assign(aLayers.DefaultValue());
    }
    // Taken before the move empties the owner; the object itself stays where it is on the heap.
    fLayer = owned.get();
    fOwned = std::move(owned);
    fOwnsLayer = true;
}

TGPOSLayerInstance::~TGPOSLayerInstance() = default;

// --- the variation model of the values

void TGPOSValueHeader::Apply(TSingleList& aDoubleList, const TVarTuple& aTuple,
                             bool aAllowExtrapolation) const {
    // The scalar tells how strongly this region acts at the location: a delta of 20 with a scalar
    // of 0.5 adds 10 to the sum.
    const double s = CalcAxisScalar(aTuple, aAllowExtrapolation);
    if (SameValueE4(s, 0)) return;
    for (qsizetype i = 0; i < fDeltas.Count() && i < aDoubleList.Count(); ++i)
        aDoubleList.SetItems(i, float(double(aDoubleList[i]) + double(fDeltas[i]) * s));
}

// The differences are added in field order, which GetSingleValue and Apply rely on as their index.
// Held as 32-bit numbers, they do not overflow when the two values lie at opposite ends of the
// range.
void TGPOSValueHeader::BuildDeltas(const TGPOSValueLayerMaster& aMasterDefault,
                                   const TGPOSValueLayerMaster& aMasterPeak) {
    fDeltas.Clear();
    for (int32_t i = 0; i < kFieldCount; ++i)
        fDeltas.Add(int32_t(aMasterPeak.Value().ValueByFormat(i)) -
                    int32_t(aMasterDefault.Value().ValueByFormat(i)));
}

// Expects a single device bit. Plain field bits and combinations give 0.
int32_t TGPOSValueHeader::GetSingleValue(TValueFormats aValueFormat) const {
    int32_t index = -1;
    switch (aValueFormat) {
        case vfXPlaDevice:
            index = 0;
            break;
        case vfYPlaDevice:
            index = 1;
            break;
        case vfXAdvDevice:
            index = 2;
            break;
        case vfYAdvDevice:
            index = 3;
            break;
        default:
            return 0;
    }
    return index < fDeltas.Count() ? fDeltas[index] : 0;
}

TGPOSValueHeaders::TGPOSValueHeaders(TGPOSValueLayerMaster* aDefault)
    : TObjectVarIntegerHeaderList(aDefault) {}

void TGPOSValueHeaders::InterpolateFromDeltas(TGPOSValueLayerMaster& aLayer,
                                              bool aAllowExtrapolation) const {
    // The sums stay fractional until the end, so rounding happens once: two contributions of 0.4
    // give 1, where rounding each would give 0.
    TSingleList sums;
    for (int32_t i = 0; i < kFieldCount; ++i)
        sums.Add(0.0f);
    const TBaseLayer* base = aLayer.BaseLayer();
    if (base != nullptr)
        for (qsizetype h = 0; h < Count(); ++h)
            Header(h)->Apply(sums, base->Tuple(), aAllowExtrapolation);
    auto* defaultLayer = static_cast<TGPOSValueLayerMaster*>(fDefault);
    if (defaultLayer != nullptr)
        aLayer.Value().Assign(defaultLayer->Value());
    else
        aLayer.Value().Clear();
    // The default is already in the layer, so the rounded sum is added on top of it and held
    // within 16 bits.
    for (int32_t i = 0; i < kFieldCount; ++i)
        aLayer.Value().SetValueByFormat(
            i, ClampToInt16(int32_t(aLayer.Value().ValueByFormat(i)) + int32_t(Round(sums[i]))));
}

// The default layer is fixed here, so it must stay in the list for as long as the interpolator is
// used. aLayers must not be null.
TGPOSValueInterpolator::TGPOSValueInterpolator(const TVariationAxes* aVariationAxes,
                                               TGPOSValueLayers* aLayers)
    : TGlyphLayerInterpolatorBase(aVariationAxes),
      fLayers(aLayers),
      fGPOSValueHeaders(std::make_unique<TGPOSValueHeaders>(aLayers->DefaultMaster())) {}

TGPOSValueInterpolator::~TGPOSValueInterpolator() = default;

// Allows extrapolation, unlike the predictions in AddVariation.
void TGPOSValueInterpolator::Generate(TGPOSValueLayerMaster& aInstance) const {
    fGPOSValueHeaders->InterpolateFromDeltas(aInstance, true);
}

// Asks the layers and not the font. If the font's default master has no layer, the first layer's
// master serves as the origin of the model.
TFontMaster* TGPOSValueInterpolator::GetDefaultMaster() const {
    TGPOSValueLayerMasterPrimary* layer = fLayers->DefaultMaster();
    return layer != nullptr ? layer->Master() : nullptr;
}

// Leaves out ignored layers, which is how Reinterpolate excludes its target, as well as disabled
// masters and layers without a master.
void TGPOSValueInterpolator::CollectMasters() {
    for (TGPOSValueLayerMasterPrimary* layer : *fLayers)
        if (!layer->Ignore() && layer->Master() != nullptr && layer->Master()->Enabled())
            fMasters.push_back(layer->Master());
}

void TGPOSValueInterpolator::AddVariation(TFontMaster& aMaster, const TVarTuple& aStartTuple,
                                          const TVarTuple& aEndTuple) {
    TGPOSValueLayerMasterPrimary* layer = fLayers->FindByLayer(&aMaster);
    if (layer == nullptr) return;
    TGPOSValueLayerInterpolated prediction(aMaster.Tuple());
    // Gives the value that the headers added so far produce at this master; the new header stores
    // what is missing from it. With a default of 0, weight 10, width 20 and a corner of 35, the
    // corner is predicted as 30 and stores 5. The regions acting at a master must therefore be
    // added before it.
    fGPOSValueHeaders->InterpolateFromDeltas(prediction, false);
    auto header =
        std::make_unique<TGPOSValueHeader>(aStartTuple, aMaster.Tuple(), aEndTuple, fVariationAxes);
    header->BuildDeltas(prediction, *layer);
    if (!header->Useless()) fGPOSValueHeaders->Add(std::move(header));
}

// --- binary ValueRecords

void WriteValueRecordValues(TStream& aStream, TValueFormats aValueFormat,
                            const TOTGPOSValue& aValue) {
    // A zero is written too if its bit is set, since the format alone determines the size of the
    // record.
    for (int32_t i = 0; i < kFieldCount; ++i)
        if (aValueFormat & (1u << i)) WriteInt16BE(aStream, aValue.ValueByFormat(i));
}

namespace {

// Returns the number to be written as the device offset of one component, 4 to 7, with 0 for no
// variation. The optimizer is given the current stream position as the place of that offset, so
// the caller must write the result at once, with nothing in between.
uint16_t WriteVariationIndex(TStream& aStream, int32_t aComponent, TTableOptimizer& aOptimizer,
                             const TGPOSValueInterpolator& aInterpolator,
                             TItemVariationStore& aStore) {
    TItemVariationDataSubtable subtable;
    TDeltaSet* deltas = subtable.AddDeltaSet();
    const TGPOSValueHeaders& headers = aInterpolator.GPOSValueHeaders();
    for (qsizetype h = 0; h < headers.Count(); ++h) {
        const int32_t delta = headers.Header(h)->GetSingleValue(TValueFormats(1u << aComponent));
        // Skipped before either list grows: the region index and the delta are added as a pair and
        // must stay in step.
        if (delta == 0) continue;
        subtable.RegionIndexes.Add(aStore.ForceRegion(*headers.Header(h)));
        deltas->Add(delta);
    }
    if (deltas->IsEmpty()) return 0;
    TVarValueRecord record;
    aStore.MergeVariation(subtable, record);
    if (record.deltaSetOuterIndex == TVarValueRecord::kNoVariation) return 0;
    return uint16_t(
        aOptimizer.OptStoreVariationIndex(aStream, aStream.Position(), ofuint16, record));
}

}  // namespace

void WriteValueRecord(TStream& aStream, TValueFormats aValueFormat, TTableOptimizer& aOptimizer,
                      TGPOSValueLayers& aLayers) {
    WriteValueRecordValues(aStream, aValueFormat, aLayers.DefaultValue());
    // Without device bits the record is complete, and building the variation model would be
    // wasted.
    if ((aValueFormat & 0xF0) == 0) return;
    TFontContainer* font = aLayers.Font();
    // No deltas can be made here, but the format promises the fields, so zero offsets keep the
    // record at its full size.
    if (font == nullptr || aLayers.IsEmpty()) {
        for (int32_t c = 4; c < 8; ++c)
            if (aValueFormat & (1u << c)) WriteUInt16BE(aStream, 0);
        return;
    }
    TGPOSValueInterpolator interpolator(&font->VariationAxes(), &aLayers);
    interpolator.Prepare();
    // Goes up by bit number because the offsets follow the plain values in that order. One
    // prepared interpolator serves the four components.
    for (int32_t c = 4; c < 8; ++c)
        if (aValueFormat & (1u << c))
            WriteUInt16BE(aStream, WriteVariationIndex(aStream, c, aOptimizer, interpolator,
                                                       font->ItemVariationStore()));
}

// Writes as many bytes as WriteValueRecord does for the same format, two for each set bit: 0x44
// gives 4 bytes.
void WriteEmptyValueRecord(TStream& aStream, TValueFormats aValueFormat) {
    for (int32_t i = 0; i < 8; ++i)
        if (aValueFormat & (1u << i)) WriteUInt16BE(aStream, 0);
}

}  // namespace qm
