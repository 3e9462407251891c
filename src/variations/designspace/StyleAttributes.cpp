/*
 * Holds the style values of a font's STAT table and copies, narrows, displays and stores them.
 * Style values point to axes they do not own, while streams and copies name an axis by its item
 * index, so the target's axis list must be filled first. AddToName stores the name IDs that
 * ProcessNaming later compares to hand each text to the matching names. Project records carry no
 * field lengths, so each load method must read the fields in exactly the order its save
 * counterpart writes them.
 */
#include "variations/designspace/StyleAttributes.h"

#include <cmath>

#include "core/ValueFormat.h"
#include "core/streams/StreamUtils.h"
#include "fontdata/CombinedProperties.h"
#include "fontdata/StreamPrimitives.h"
#include "fontdata/registries/FontDataRegistries.h"
#include "fontdata/tables/TableName.h"
#include "rtl/StrUtils.h"
#include "rtl/Streams.h"
#include "variations/designspace/SelectionSync.h"
#include "variations/designspace/VariationAxes.h"

namespace qm {

namespace {

// Axis item index and Double.
constexpr int64_t kAxisItemProjectSize = 4 + 8;
// Two flags, format, name count, range, linked value, item count.
constexpr int64_t kStatValueProjectRecordMinSize = 1 + 1 + 2 + 4 + 8 + 8 + 4;
constexpr int32_t kOlderSiblingFontBit = 0;
constexpr int32_t kElidableBit = 1;

}  // namespace

// --- TAxisCombinations ------------------------------------------------------------

TAxisCombinations::TAxisCombinations(TVariationAxes* aVariationAxes)
    : fVariationAxes(aVariationAxes) {}

TAxisItem* TAxisCombinations::AddAxisValue(TVariationAxis* aAxis, double aValue) {
    auto* item = AddNew<TAxisItem>();
    item->axis = aAxis;
    item->value = aValue;
    return item;
}

// An item is matched by tag, not by pointer: one on another axis object with the same tag gets the
// new value but keeps its own axis.
TAxisItem* TAxisCombinations::ForceAxisValue(TVariationAxis* aAxis, double aValue) {
    TAxisItem* item = FindByTag(aAxis->AxisTag);
    if (item == nullptr) return AddAxisValue(aAxis, aValue);
    item->value = aValue;
    return item;
}

TAxisItem* TAxisCombinations::FindByTag(const TTag& aTag) const {
    for (TAxisItem* item : *this)
        if (item->axis != nullptr && item->axis->AxisTag == aTag) return item;
    return nullptr;
}

bool TAxisCombinations::IncludesAxis(const TVariationAxis* aAxis) const {
    for (const TAxisItem* item : *this)
        if (item->axis == aAxis) return true;
    return false;
}

// Item indexes carry the axes over: an item on the source's axis 2 lands on axis 2 of this list's
// own axes, so both axis lists must be in the same order. Selection marks are not copied.
void TAxisCombinations::Assign(const TAxisCombinations& aSource) {
    if (&aSource == this) return;
    Clear();
    for (const TAxisItem* item : aSource)
        AddAxisValue(fVariationAxes->Items(item->axis->ItemIndex()), item->value);
}

void TAxisCombinations::ClearSelection() {
    for (TAxisItem* item : *this)
        item->SetSelected(false);
}

void TAxisCombinations::SyncSelection(TIntegerList& aList, bool aToList) {
    SyncSelectionOf(*this, aList, aToList);
}

void TAxisCombinations::LoadFromProjectStream(TStream& aStream) {
    Clear();
    const int32_t count = ReadInteger(aStream);
    if (count <= 0) return;
    // The product is formed in 64 bits, since a large int32 count times 12 can overflow 32 bits,
    // and the check precedes the creation of items.
    CheckAvailable(aStream, int64_t(count) * kAxisItemProjectSize);
    for (int32_t i = 0; i < count; ++i) {
        // Read in a statement of its own because C++ leaves the evaluation order of arguments
        // open; with both reads inside the call, the Double could be taken first.
        const int32_t index = ReadInteger(aStream);
        AddAxisValue(fVariationAxes->Items(index), ReadDouble(aStream));
    }
}

void TAxisCombinations::SaveToProjectStream(TStream& aStream) const {
    WriteInteger(aStream, int32_t(Count()));
    for (const TAxisItem* item : *this) {
        WriteInteger(aStream, item->axis->ItemIndex());
        WriteDouble(aStream, item->value);
    }
}

// --- TStatAxisValue -----------------------------------------------------------------

TStatAxisValue::TStatAxisValue(TVariationAxes* aVariationAxes) : axisCombinations(aVariationAxes) {}

uint16_t TStatAxisValue::Flags() const {
    uint32_t flags = ChangeBit(0, kOlderSiblingFontBit, fOlderSiblingFont);
    flags = ChangeBit(flags, kElidableBit, fElidable);
    return uint16_t(flags);
}

void TStatAxisValue::SetFlags(uint16_t aFlags) {
    fOlderSiblingFont = IsBitSet(aFlags, kOlderSiblingFontBit);
    fElidable = IsBitSet(aFlags, kElidableBit);
}

// The item index, the selection mark and valueNameID keep their present values; AddToName sets the
// name ID for this font.
void TStatAxisValue::Assign(const TStatAxisValue& aSource) {
    if (&aSource == this) return;
    fOlderSiblingFont = aSource.fOlderSiblingFont;
    fElidable = aSource.fElidable;
    format = aSource.format;
    ValueNames.Assign(aSource.ValueNames);
    rangeMinValue = aSource.rangeMinValue;
    rangeMaxValue = aSource.rangeMaxValue;
    linkedValue = aSource.linkedValue;
    axisCombinations.Assign(aSource.axisCombinations);
}

bool TStatAxisValue::ContainsAxis(int32_t aIndex) const {
    for (const TAxisItem* item : axisCombinations)
        if (item->axis->ItemIndex() == aIndex) return true;
    return false;
}

bool TStatAxisValue::ContainsAxisMarkedForDeletion() const {
    for (const TAxisItem* item : axisCombinations)
        if (item->axis->MarkedForDeletion()) return true;
    return false;
}

// Values with no axis or several never match. In format 2 both ends belong to the range, so 300 to
// 500 covers 300 and 500, and the item's own value plays no part.
bool TStatAxisValue::InRange(double aValue) const {
    if (axisCombinations.Count() != 1) return false;
    switch (format) {
        case 1:
        case 3:
            return SameValueE7(aValue, axisCombinations[0]->value);
        case 2:
            // With an open lower side only the upper end is tested, and with both sides open every
            // value is covered.
            if (rangeMinValue.IsMin())
                return rangeMaxValue.IsMax() || aValue <= rangeMaxValue.AsDouble();
            if (rangeMaxValue.IsMax()) return aValue >= rangeMinValue.AsDouble();
            return rangeMinValue.AsDouble() <= aValue && aValue <= rangeMaxValue.AsDouble();
        default:
            return false;
    }
}

// May already have moved a range end when it returns false; TStatAxisValues::SubSet deletes such a
// value, so the change does not matter there.
bool TStatAxisValue::SubSet(const TVarCoordinates& aMinimum, const TVarCoordinates& aMaximum) {
    if (format == 4) {
        for (const TAxisItem* item : axisCombinations) {
            // The limits are indexed by location, so an axis not in use cannot rule the
            // combination out.
            if (!item->axis->axisUsed) continue;
            const int32_t index = item->axis->LocationIndex();
            if (GreaterE7(item->value, aMaximum[index]) || LessE7(item->value, aMinimum[index]))
                return false;
        }
        return true;
    }
    if (axisCombinations.Count() != 1 || !axisCombinations[0]->axis->axisUsed) return true;
    const TAxisItem* item = axisCombinations[0];
    const int32_t index = item->axis->LocationIndex();
    const double minimum = aMinimum[index];
    const double maximum = aMaximum[index];
    switch (format) {
        case 1:
        case 3:
            return !(GreaterE7(item->value, maximum) || LessE7(item->value, minimum));
        case 2:
            // Each closed end is pulled inside the near limit, then tested against the far one.
            // With limits 400 to 600, a range 300 to 700 becomes 400 to 600. With limits 800 to
            // 900, the lower end 300 rises to 800, but the upper end 700 lies below 800 and the
            // value is dropped.
            if (!rangeMinValue.IsMin()) {
                if (rangeMinValue.AsDouble() < minimum) rangeMinValue.SetDouble(minimum);
                if (GreaterE7(rangeMinValue.AsDouble(), maximum)) return false;
            }
            if (!rangeMaxValue.IsMax()) {
                if (rangeMaxValue.AsDouble() > maximum) rangeMaxValue.SetDouble(maximum);
                if (LessE7(rangeMaxValue.AsDouble(), minimum)) return false;
            }
            return true;
        default:
            return true;
    }
}

bool TStatAxisValue::ProcessNaming(int32_t aLanguageID, int32_t aNameID, const QString& aText) {
    if (aNameID != valueNameID) return false;
    ValueNames.ForceName(aLanguageID, aText);
    return true;
}

QString TStatAxisValue::FormatToString() const {
    switch (format) {
        case 1:
            return QStringLiteral("Value");
        case 2:
            return QStringLiteral("Range");
        case 3:
            return QStringLiteral("Linked");
        case 4:
            return QStringLiteral("Multiple");
        default:
            return QStringLiteral("Unknown");
    }
}

QString TStatAxisValue::FlagsToString() const {
    if (fOlderSiblingFont && fElidable) return QStringLiteral("Older sibling & Elided");
    if (fOlderSiblingFont) return QStringLiteral("Older sibling");
    if (fElidable) return QStringLiteral("Elided");
    return QString();
}

QString TStatAxisValue::LinkedToString() const {
    return format == 3 ? FloatToDisplayStr(true, linkedValue) : QString();
}

QString TStatAxisValue::ValuesToString() const {
    QString text;
    for (const TAxisItem* item : axisCombinations)
        text += Trim(TagToString(item->axis->AxisTag)) + u' ' +
                FloatToDisplayStr(true, item->value) + u' ';
    if (format == 2)
        text += u'[' + rangeMinValue.ToStringUI() + QStringLiteral(" - ") +
                rangeMaxValue.ToStringUI() + u']';
    return Trim(text);
}

// aVersion comes from the head of the style attributes and affects only how the names are read;
// the other fields have one layout.
void TStatAxisValue::LoadFromProjectStream(TStream& aStream, int32_t aVersion) {
    fOlderSiblingFont = ReadBoolean(aStream);
    fElidable = ReadBoolean(aStream);
    format = ReadUInt16BE(aStream);
    ValueNames.LoadFromStream(aStream, aVersion < 2);
    rangeMinValue = ReadFixedBE(aStream);
    rangeMaxValue = ReadFixedBE(aStream);
    linkedValue = ReadDouble(aStream);
    axisCombinations.LoadFromProjectStream(aStream);
}

void TStatAxisValue::SaveToProjectStream(TStream& aStream) const {
    WriteBoolean(aStream, fOlderSiblingFont);
    WriteBoolean(aStream, fElidable);
    WriteUInt16BE(aStream, format);
    ValueNames.SaveToStream(aStream);
    WriteFixedBE(aStream, rangeMinValue);
    WriteFixedBE(aStream, rangeMaxValue);
    WriteDouble(aStream, linkedValue);
    axisCombinations.SaveToProjectStream(aStream);
}

// --- TStatAxisValues ----------------------------------------------------------------

TStatAxisValues::TStatAxisValues(TVariationAxes* aVariationAxes) : fVariationAxes(aVariationAxes) {}

TStatAxisValue* TStatAxisValues::AddStatAxisValue() {
    return AddNew<TStatAxisValue>(fVariationAxes);
}

TStatAxisValue* TStatAxisValues::InsertStatAxisValue(int32_t aIndex) {
    auto value = std::make_unique<TStatAxisValue>(fVariationAxes);
    TStatAxisValue* result = value.get();
    Insert(aIndex, std::move(value));
    return result;
}

void TStatAxisValues::Assign(const TStatAxisValues& aSource) {
    if (&aSource == this) return;
    Clear();
    for (const TStatAxisValue* source : aSource)
        AddStatAxisValue()->Assign(*source);
}

// Asks each item's axis for its index, so it must run while the axes exist and still have their
// old numbers. Going backwards keeps the positions yet to be visited valid after a deletion.
void TStatAxisValues::DeleteVariationAxis(int32_t aIndex) {
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (Items(i)->ContainsAxis(aIndex)) Delete(i);
}

// Gives nullptr when no value stands on this axis alone. With values 400 and 700 in that order,
// 550 is 150 from both and gives 400, because only a smaller distance replaces the best.
TStatAxisValue* TStatAxisValues::GetBestValue(const TVariationAxis* aAxis, double aValue) const {
    TStatAxisValue* best = nullptr;
    double bestDistance = 0;
    for (TStatAxisValue* value : *this) {
        if (value->axisCombinations.Count() != 1 || value->axisCombinations[0]->axis != aAxis)
            continue;
        const double distance = std::abs(value->axisCombinations[0]->value - aValue);
        if (best == nullptr || distance < bestDistance) {
            best = value;
            bestDistance = distance;
        }
    }
    return best;
}

void TStatAxisValues::SubSet(const TVarCoordinates& aMinimum, const TVarCoordinates& aMaximum) {
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (!Items(i)->SubSet(aMinimum, aMaximum)) Delete(i);
}

// Caches each value's position; AddStatAxisValue and InsertStatAxisValue do not update it.
void TStatAxisValues::RebuildIds() {
    for (qsizetype i = 0; i < Count(); ++i)
        Items(i)->fItemIndex = int32_t(i);
}

void TStatAxisValues::ClearSelection() {
    for (TStatAxisValue* value : *this)
        value->SetSelected(false);
}

void TStatAxisValues::SyncSelection(TIntegerList& aList, bool aToList) {
    SyncSelectionOf(*this, aList, aToList);
}

void TStatAxisValues::CalcCombinedProperties(TCombinedAxisValueProperties& aProperties) const {
    aProperties.Init();
    for (const TStatAxisValue* value : *this) {
        if (!value->Selected()) continue;
        aProperties.fFormat.Add(value->format);
        aProperties.fName.Add(value->ValueNames);
        // The first item stands for the whole value, so further axes of format 4 are left out.
        // Without items, no axis or default is added.
        if (!value->axisCombinations.IsEmpty()) {
            const TAxisItem* item = value->axisCombinations[0];
            aProperties.fAxisIndex.Add(item->axis->ItemIndex());
            aProperties.fValueDefault.Add(item->value);
        }
        aProperties.fValueMin.Add(value->rangeMinValue);
        aProperties.fValueMax.Add(value->rangeMaxValue);
        aProperties.fValueLinked.Add(value->linkedValue);
        aProperties.fElidable.Add(value->Elidable());
        aProperties.fOlderSiblingFont.Add(value->OlderSiblingFont());
    }
}

// Must run while the axes are marked and their values still in the list, because the stored
// indexes are positions before the deletion.
void TStatAxisValues::SaveToUndoStreamAxis(TStream& aStream) const {
    const int64_t countPosition = aStream.Position();
    int32_t count = 0;
    WriteInteger(aStream, count);
    for (qsizetype i = 0; i < Count(); ++i) {
        const TStatAxisValue* value = Items(i);
        if (!value->ContainsAxisMarkedForDeletion()) continue;
        WriteInteger(aStream, int32_t(i));
        value->SaveToProjectStream(aStream);
        ++count;
    }
    // The count is known only now. Encoding it with WriteInteger gives bytes of the same form and
    // size as the placeholder they replace.
    TMemoryStream countBytes;
    WriteInteger(countBytes, count);
    const QByteArray bytes = countBytes.Bytes();
    WriteBufferAt(aStream, bytes.constData(), bytes.size(), countPosition);
}

// Expects the list as the deletion left it. The indexes rise, so each insertion prepares the next:
// with values 1 and 3 of five gone, inserting at 1 first makes 3 the right place for the second.
void TStatAxisValues::LoadFromUndoStreamAxis(TStream& aStream) {
    const int32_t count = ReadInteger(aStream);
    if (count <= 0) return;
    CheckAvailable(aStream, int64_t(count) * (4 + kStatValueProjectRecordMinSize));
    for (int32_t i = 0; i < count; ++i) {
        const int32_t index = ReadInteger(aStream);
        // Undo records come from the current SaveToProjectStream, hence the fixed 2, which must
        // change together with the version TStyleAttributes::SaveToProjectStream writes.
        InsertStatAxisValue(index)->LoadFromProjectStream(aStream, 2);
    }
}

// The size check counts only the smallest record, 28 bytes, so passing it does not mean that
// records with names or axes fit.
void TStatAxisValues::LoadFromProjectStream(TStream& aStream, int32_t aVersion) {
    Clear();
    const int32_t count = ReadInteger(aStream);
    if (count <= 0) return;
    CheckAvailable(aStream, int64_t(count) * kStatValueProjectRecordMinSize);
    for (int32_t i = 0; i < count; ++i)
        AddStatAxisValue()->LoadFromProjectStream(aStream, aVersion);
    RebuildIds();
}

void TStatAxisValues::SaveToProjectStream(TStream& aStream) const {
    WriteInteger(aStream, int32_t(Count()));
    for (const TStatAxisValue* value : *this)
        value->SaveToProjectStream(aStream);
}

// --- TStyleAttributes ----------------------------------------------------------------

TStyleAttributes::TStyleAttributes(TVariationAxes* aVariationAxes)
    : fStatAxisValues(aVariationAxes) {}

// The fallback name ID is not copied; AddToName sets it for this font's name table.
void TStyleAttributes::Assign(const TStyleAttributes& aSource) {
    if (&aSource == this) return;
    fStatAxisValues.Assign(aSource.fStatAxisValues);
    ElidedFallbackNames.Assign(aSource.ElidedFallbackNames);
}

// An empty fallback name becomes Regular in the object itself, not just in the name table, so a
// later project save stores it too.
void TStyleAttributes::AddToName(TNameList& aNameTable) {
    if (ElidedFallbackNames.DefaultName().isEmpty())
        ElidedFallbackNames.SetDefaultName(QStringLiteral("Regular"));
    ElidedFallbackNameID = aNameTable.ForceNameString(ElidedFallbackNames, kNameKindAll);
    for (TStatAxisValue* value : fStatAxisValues)
        value->valueNameID = aNameTable.ForceNameString(value->ValueNames, kNameKindAll);
}

bool TStyleAttributes::ProcessNaming(int32_t aLanguageID, int32_t aNameID, const QString& aText) {
    bool taken = false;
    if (aNameID == ElidedFallbackNameID) {
        ElidedFallbackNames.ForceName(kDefaultNameLanguage, aText);
        taken = true;
    }
    // The call stands left of the operator so that it runs even when taken is already true;
    // otherwise values sharing one name ID would miss the text after the first match.
    for (TStatAxisValue* value : fStatAxisValues)
        taken = value->ProcessNaming(aLanguageID, aNameID, aText) || taken;
    return taken;
}

void TStyleAttributes::LoadFromProjectStream(TStream& aStream) {
    const int32_t version = ReadInteger(aStream);
    fStatAxisValues.LoadFromProjectStream(aStream, version);
    ElidedFallbackNames.LoadFromStream(aStream, version < 2);
}

void TStyleAttributes::SaveToProjectStream(TStream& aStream) const {
    WriteInteger(aStream, 2);
    fStatAxisValues.SaveToProjectStream(aStream);
    ElidedFallbackNames.SaveToStream(aStream);
}

}  // namespace qm
