/*
 * Manages the axes of a font and converts whole locations between user, design and normalised
 * values. Only used axes have an entry in a coordinate list or tuple, and RebuildIds assigns the
 * location index that addresses it. Most conversions size the target to the used axes, then let
 * each used axis compute its own entry. The const methods rely on location indexes that are
 * already current; a few others renumber first. Searches by tag, name or order also see unused
 * axes unless they ask for used ones.
 */
#include "variations/VariationAxes.h"

#include <algorithm>
#include <vector>

#include "core/ValueFormat.h"
#include "fontdata/CombinedProperties.h"
#include "fontdata/NumericLists.h"
#include "fontdata/StreamPrimitives.h"
#include "fontdata/registries/FontDataRegistries.h"
#include "rtl/StrUtils.h"
#include "variations/DSLocation.h"
#include "variations/SelectionSync.h"

namespace qm {

namespace {

// Writes aValue(axis) at every used axis's entry of a location that starts at
// zeros.
template <typename List, typename Value>
void FillUsed(const TVariationAxes& aAxes, List& aList, Value aValue) {
    // Creates one entry per used axis, so the SetItems calls below have an entry to replace. It
    // also empties the target before aValue runs, so aValue must not read from the same list.
    aAxes.ZeroCoordinates(aList);
    for (const TVariationAxis* axis : aAxes)
        if (axis->axisUsed) aList.SetItems(axis->LocationIndex(), aValue(*axis));
}

}  // namespace

// Without the self check, Clear would destroy the axes that are about to be copied.
void TVariationAxes::Assign(TVariationAxes& aSource) {
    if (&aSource == this) return;
    Clear();
    aSource.RebuildIds();
    for (const TVariationAxis* source : aSource)
        AddNew<TVariationAxis>()->Assign(*source);
}

TVariationAxis* TVariationAxes::AddVariationAxis(int32_t aIndex) {
    auto axis = std::make_unique<TVariationAxis>();
    // Keeps a plain pointer, because the list takes over the unique_ptr below.
    TVariationAxis* result = axis.get();
    // Taken before the axis is added, so a valid ordering stays valid: with three axes at 0, 1, 2
    // the new one gets 3, wherever it is inserted.
    result->axisOrdering = uint16_t(Count());
    if (aIndex < 0)
        Add(std::move(axis));
    else
        Insert(aIndex, std::move(axis));
    RebuildIds();
    return result;
}

// Numbers all axes by list position and the used ones by their place among the used. For used,
// unused, used the item indexes are 0, 1, 2 and the location indexes 0, -1, 1.
void TVariationAxes::RebuildIds() {
    int32_t used = 0;
    for (qsizetype i = 0; i < Count(); ++i) {
        TVariationAxis* axis = Items(i);
        axis->fItemIndex = int32_t(i);
        axis->fLocationIndex = axis->axisUsed ? used++ : -1;
    }
}

// Counts from axisUsed directly, so the result is right even before RebuildIds has run.
int32_t TVariationAxes::Used() const {
    int32_t used = 0;
    for (const TVariationAxis* axis : *this)
        if (axis->axisUsed) ++used;
    return used;
}

TVariationAxis* TVariationAxes::FirstUsed() const {
    for (TVariationAxis* axis : *this)
        if (axis->axisUsed) return axis;
    return nullptr;
}

TVariationAxis* TVariationAxes::UsedAxis(int32_t aLocationIndex) const {
    for (TVariationAxis* axis : *this)
        if (axis->axisUsed && axis->LocationIndex() == aLocationIndex) return axis;
    // Must not return, since there is no axis to give back here.
    RaiseListIndexError(aLocationIndex);
}

TVariationAxis* TVariationAxes::FindByTag(const TTag& aTag) const {
    const qsizetype index = IndexByTag(aTag);
    return index >= 0 ? Items(index) : nullptr;
}

// The first axis with the tag wins, used or not. The result is a list position and not a location
// index, so it cannot address coordinates.
int32_t TVariationAxes::IndexByTag(const TTag& aTag) const {
    for (qsizetype i = 0; i < Count(); ++i)
        if (Items(i)->AxisTag == aTag) return int32_t(i);
    return -1;
}

// Skips unused axes, so a found axis has a coordinate entry once RebuildIds has run. aAxis becomes
// nullptr when nothing is found.
bool TVariationAxes::FindUsedByTag(const TTag& aTag, TVariationAxis*& aAxis) const {
    for (TVariationAxis* axis : *this)
        if (axis->axisUsed && axis->AxisTag == aTag) {
            aAxis = axis;
            return true;
        }
    aAxis = nullptr;
    return false;
}

TVariationAxis* TVariationAxes::FindByName(const QString& aName) const {
    const qsizetype index = IndexByName(aName);
    return index >= 0 ? Items(index) : nullptr;
}

int32_t TVariationAxes::IndexByName(const QString& aName) const {
    for (qsizetype i = 0; i < Count(); ++i)
        if (Items(i)->Names.DefaultName() == aName) return int32_t(i);
    return -1;
}

// Compares InternalName, while IndexByName compares the default entry of Names; the two can give
// different axes for the same text.
int32_t TVariationAxes::IndexByInternalName(const QString& aName) const {
    for (qsizetype i = 0; i < Count(); ++i)
        if (Items(i)->InternalName() == aName) return int32_t(i);
    return -1;
}

TVariationAxis* TVariationAxes::AxisByOrder(int32_t aOrder) const {
    for (TVariationAxis* axis : *this)
        if (axis->axisOrdering == aOrder) return axis;
    return nullptr;
}

// Sorts a copy of the orderings and expects each value to equal its place. A duplicate as in 0, 1,
// 1 fails at place 2, a gap as in 0, 2 at place 1. An empty list is valid.
bool TVariationAxes::HasValidOrdering() const {
    std::vector<int32_t> orders;
    for (const TVariationAxis* axis : *this)
        orders.push_back(axis->axisOrdering);
    std::sort(orders.begin(), orders.end());
    for (size_t i = 0; i < orders.size(); ++i)
        if (orders[i] != int32_t(i)) return false;
    return true;
}

// A single bad value renumbers all axes by list position: 0, 5, 2 becomes 0, 1, 2. A valid
// ordering is kept even if it differs from the list order.
void TVariationAxes::FixOrder() {
    if (HasValidOrdering()) return;
    for (qsizetype i = 0; i < Count(); ++i)
        Items(i)->axisOrdering = uint16_t(i);
}

bool TVariationAxes::HasAxisValueMaps() const {
    for (const TVariationAxis* axis : *this)
        if (axis->HasAxisValueMaps()) return true;
    return false;
}

void TVariationAxes::Optimize() {
    for (TVariationAxis* axis : *this)
        axis->AxisValueMaps.Optimize();
}

void TVariationAxes::ZeroCoordinates(TVarCoordinates& aCoordinates) const {
    aCoordinates.Clear();
    const int32_t used = Used();
    aCoordinates.Reserve(used);
    for (int32_t i = 0; i < used; ++i)
        aCoordinates.Add(0);
}

// The result is in design space, the space that IsDefault compares against.
void TVariationAxes::DefaultCoordinates(TVarCoordinates& aCoordinates) const {
    FillUsed(*this, aCoordinates,
             [](const TVariationAxis& a) { return float(a.DesignSpaceDef()); });
}

void TVariationAxes::SetDSMin(TVarCoordinates& aCoordinates) const {
    FillUsed(*this, aCoordinates,
             [](const TVariationAxis& a) { return float(a.DesignSpaceMin()); });
}

void TVariationAxes::SetDSMax(TVarCoordinates& aCoordinates) const {
    FillUsed(*this, aCoordinates,
             [](const TVariationAxis& a) { return float(a.DesignSpaceMax()); });
}

// Takes the axis limits as they are, in user space, unlike SetDSMin and SetDSMax.
void TVariationAxes::SetUSMin(TVarCoordinates& aCoordinates) const {
    FillUsed(*this, aCoordinates, [](const TVariationAxis& a) { return float(a.minValue); });
}

void TVariationAxes::SetUSMax(TVarCoordinates& aCoordinates) const {
    FillUsed(*this, aCoordinates, [](const TVariationAxis& a) { return float(a.maxValue); });
}

// In normalised values 0 is the default of every axis, so the default tuple is all zeros.
void TVariationAxes::DefaultTuple(TVarTuple& aTuple) const {
    aTuple.Clear();
    const int32_t used = Used();
    aTuple.Reserve(used);
    for (int32_t i = 0; i < used; ++i)
        aTuple.Add(0);
}

// Expects one design coordinate per used axis, in location order.
void TVariationAxes::SetTuple(TVarTuple& aTuple, const TVarCoordinates& aCoordinates) const {
    DefaultTuple(aTuple);
    for (const TVariationAxis* axis : *this)
        if (axis->axisUsed)
            aTuple.SetItems(axis->LocationIndex(),
                            axis->DesignSpaceToNormalized(aCoordinates[axis->LocationIndex()]));
}

// aAllowExtrapolation goes to each axis and governs tuple values outside its normal range. aTuple
// needs one entry per used axis.
void TVariationAxes::SetCoordinates(TVarCoordinates& aCoordinates, const TVarTuple& aTuple,
                                    bool aAllowExtrapolation) const {
    FillUsed(*this, aCoordinates, [&](const TVariationAxis& a) {
        return float(a.NormalizedToDesignSpace(aAllowExtrapolation, aTuple[a.LocationIndex()]));
    });
}

// aUser and aDesign must be different lists, because the target is zeroed before the source is
// read. The same holds for DesignSpaceToUser.
void TVariationAxes::UserToDesignSpace(const TVarCoordinates& aUser,
                                       TVarCoordinates& aDesign) const {
    FillUsed(*this, aDesign, [&](const TVariationAxis& a) {
        return float(a.UserToDesignSpace(aUser[a.LocationIndex()]));
    });
}

void TVariationAxes::DesignSpaceToUser(const TVarCoordinates& aDesign,
                                       TVarCoordinates& aUser) const {
    FillUsed(*this, aUser, [&](const TVariationAxis& a) {
        return float(a.DesignSpaceToUser(aDesign[a.LocationIndex()]));
    });
}

// Not const because it renumbers, which lets it be called right after axisUsed has changed.
// Without used axes the result is true.
bool TVariationAxes::IsDefault(const TVarCoordinates& aCoordinates) {
    RebuildIds();
    for (const TVariationAxis* axis : *this)
        if (axis->axisUsed &&
            !SameValueE4(aCoordinates[axis->LocationIndex()], axis->DesignSpaceDef()))
            return false;
    return true;
}

void TVariationAxes::NeutralizeTuple(TVarTuple& aTuple) const {
    for (const TVariationAxis* axis : *this) {
        if (!axis->axisUsed) continue;
        const double value = aTuple[axis->LocationIndex()];
        if ((value < 0 && SameValueE7(axis->defaultValue, axis->minValue)) ||
            (value > 0 && SameValueE7(axis->maxValue, axis->defaultValue)))
            aTuple.SetItems(axis->LocationIndex(), 0);
    }
}

// Replaces the content and name of aLocation. Unused axes add no value, so its entries follow the
// location indexes.
void TVariationAxes::SetLocation(TDSLocation& aLocation, const QString& aLayerName,
                                 const TVarCoordinates* aMasterCoordinates,
                                 const TVarTuple& aTuple) const {
    aLocation.Clear();
    aLocation.SetName(aLayerName);
    for (const TVariationAxis* axis : *this) {
        if (!axis->axisUsed) continue;
        const int32_t index = axis->LocationIndex();
        // With master coordinates given, aTuple is not read at all; the master's values are taken
        // unchanged instead of being converted back from normalised ones.
        const double value = aMasterCoordinates != nullptr
                                 ? double((*aMasterCoordinates)[index])
                                 : axis->NormalizedToDesignSpace(false, aTuple[index]);
        aLocation.AddAxisValue(axis->AxisTag, luDesign, psNone, value);
    }
}

// Entry i is labelled with the tag of the used axis at location i, as in "wght 400 wdth 100". More
// entries than used axes end in the range error of UsedAxis. The last Trim removes the space left
// after the final value.
QString TVariationAxes::DisplayName(const TVarCoordinates& aCoordinates) const {
    QString text;
    for (qsizetype i = 0; i < aCoordinates.Count(); ++i)
        text += Trim(TagToString(UsedAxis(int32_t(i))->AxisTag)) + u' ' +
                FloatToDisplayStr(false, aCoordinates[i]) + u' ';
    return Trim(text);
}

QString TVariationAxes::DisplayName(const TVarTuple& aTuple) const {
    TVarCoordinates coordinates;
    // Extrapolation is allowed here, unlike in SetLocation, so a tuple beyond the axis range can
    // be shown with its real position.
    SetCoordinates(coordinates, aTuple, true);
    return DisplayName(coordinates);
}

// Unused axes are entered too; axisUsed is not looked at.
void TVariationAxes::AddToName(TNameList& aNameTable) {
    for (TVariationAxis* axis : *this)
        axis->AddToName(aNameTable);
}

bool TVariationAxes::ProcessNaming(int32_t aLanguageID, int32_t aNameID, const QString& aText) {
    bool taken = false;
    // The call comes before the || so that each axis sees the string, even after another has taken
    // it.
    for (TVariationAxis* axis : *this)
        taken = axis->ProcessNaming(aLanguageID, aNameID, aText) || taken;
    return taken;
}

void TVariationAxes::ClearSelection() {
    for (TVariationAxis* axis : *this)
        axis->SetSelected(false);
}

void TVariationAxes::SyncSelection(TIntegerList& aList, bool aToList) {
    // After renumbering, item indexes are list positions.
    RebuildIds();
    SyncSelectionOf(*this, aList, aToList);
}

// Collects from the selected axes, used or not. Tags are trimmed because those shorter than four
// characters are padded with spaces.
void TVariationAxes::CalcCombinedProperties(TCombinedAxisProperties& aProperties) const {
    aProperties.Init();
    for (const TVariationAxis* axis : *this) {
        if (!axis->Selected()) continue;
        aProperties.fTag.Add(Trim(TagToString(axis->AxisTag)));
        aProperties.fName.Add(axis->Names);
        aProperties.fOrdering.Add(axis->axisOrdering);
        aProperties.fAxisUse.Add(axis->axisUsed);
        aProperties.fAxisHidden.Add(axis->axisHidden);
        aProperties.fAxisDiscrete.Add(axis->axisDiscrete);
        aProperties.fAxisMappings.Add(axis->MappingsString());
    }
}

// Does not clear the list first, unlike the instances' loader, so a caller that wants to replace
// the axes must empty it beforehand.
void TVariationAxes::LoadFromProjectStream(TStream& aStream) {
    const int32_t version = ReadInteger(aStream);
    const int32_t count = ReadInteger(aStream);
    if (count > 0) CheckAvailable(aStream, int64_t(count) * kAxisProjectRecordMinSize);
    for (int32_t i = 0; i < count; ++i)
        AddNew<TVariationAxis>()->LoadFromProjectStream(aStream, version);
    // Waits until all axes are in, because a location index depends on the used axes before it.
    RebuildIds();
}

void TVariationAxes::SaveToProjectStream(TStream& aStream) const {
    // The loader hands this number to each axis, so it has to change together with the axis
    // record.
    WriteInteger(aStream, 3);
    WriteInteger(aStream, int32_t(Count()));
    for (const TVariationAxis* axis : *this)
        axis->SaveToProjectStream(aStream);
}

// Reorders only these pointers; the owning list and its indexes stay as they are. Unused axes
// share location index -1, so with equal ordering they keep their previous sequence, which is why
// the sort is stable.
void TVariationAxesRef::SortByOrder() {
    std::stable_sort(begin(), end(), [](const TVariationAxis* a, const TVariationAxis* b) {
        if (a->axisOrdering != b->axisOrdering) return a->axisOrdering < b->axisOrdering;
        return a->LocationIndex() < b->LocationIndex();
    });
}

}  // namespace qm
