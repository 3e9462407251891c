/*
 * Keeps one master's place in the design space in two forms, a tuple and design coordinates, along
 * with its metrics, name and display attributes. Setting either form recomputes the other through
 * the owner's variation axes and then drops the owner's cached interpolators, which were built
 * from the old place. Without an owner or axes the conversions do nothing and leave both forms as
 * they are. Project records are versioned and hold metrics for primary masters only, while undo
 * records hold the name and both metrics objects with no version. The reference list at the end
 * works on borrowed master pointers.
 */
#include "variations/masters/FontMaster.h"

#include <algorithm>
#include <array>

#include "fontdata/StreamPrimitives.h"
#include "rtl/Streams.h"
#include "variations/designspace/DSLocation.h"
#include "variations/designspace/VariationAxes.h"
#include "variations/masters/FontMasters.h"
#include "variations/masters/VariationMetrics.h"

namespace qm {

namespace {

// Display colours of the masters, as opaque RGB.
constexpr std::array<TAlphaColor, 12> kMasterPalette = {
    0xFFB94030, 0xFF558416, 0xFF2A3BAB, 0xFFB24A90, 0xFFB19C1D, 0xFF497D87,
    0xFFDC762E, 0xFFA66712, 0xFF5E3DB7, 0xFFE9BC30, 0xFF9DBA24, 0xFF5083DE};

}  // namespace

// Both metrics objects exist for the master's whole life, even while it is intermediate, so
// Metrics() and MetricsEx() can dereference them without a check.
TFontMaster::TFontMaster(TFontMasters* aOwner)
    : fOwner(aOwner),
      fMetrics(std::make_unique<TVariationMetricsPrimary>(this)),
      fMetricsEx(std::make_unique<TVariationMetricsExPrimary>(this)) {}

TFontMaster::~TFontMaster() = default;

void TFontMaster::Assign(const TFontMaster& aSource) {
    fItemIndex = aSource.fItemIndex;
    fEnabled = aSource.fEnabled;
    fLayerType = aSource.fLayerType;
    fName = aSource.fName;
    // fLayerType has just been copied, so this tests the source's type. With an intermediate
    // source the metrics already held here stay unchanged.
    if (IsPrimary()) {
        fMetrics->Assign(*aSource.fMetrics);
        fMetricsEx->Assign(*aSource.fMetricsEx);
    }
    fNote = aSource.fNote;
    // Both forms of the place are copied as they stand, with no conversion and no Invalidate();
    // TFontMasters::Assign drops the interpolators itself once its copies are made.
    fTuple.Assign(aSource.fTuple);
    fCoordinates.Assign(aSource.fCoordinates);
    fVisible = aSource.fVisible;
    fLocked = aSource.fLocked;
    fColor = aSource.fColor;
}

void TFontMaster::SetLayerType(TLayerType aLayerType) {
    fLayerType = aLayerType;
    Invalidate();
}

void TFontMaster::EnabledChanged() {
    Invalidate();
}

void TFontMaster::Invalidate() {
    if (fOwner != nullptr) fOwner->InvalidateInstance();
}

void TFontMaster::SetTuple(const TVarTuple& aTuple) {
    fTuple.Assign(aTuple);
    RecalcCoordinates();
    Invalidate();
}

void TFontMaster::SetCoordinates(const TVarCoordinates& aCoordinates) {
    fCoordinates.Assign(aCoordinates);
    RecalcTuple();
    Invalidate();
}

void TFontMaster::RecalcCoordinates(bool aAllowExtrapolation) {
    if (fOwner != nullptr && fOwner->VariationAxes() != nullptr)
        fOwner->VariationAxes()->SetCoordinates(fCoordinates, fTuple, aAllowExtrapolation);
}

void TFontMaster::RecalcTuple() {
    if (fOwner != nullptr && fOwner->VariationAxes() != nullptr)
        fOwner->VariationAxes()->SetTuple(fTuple, fCoordinates);
}

void TFontMaster::SetNameFromCoordinates() {
    if (fOwner != nullptr && fOwner->VariationAxes() != nullptr)
        fName = fOwner->VariationAxes()->DisplayName(fCoordinates);
}

bool TFontMaster::MatchLocation(const TDSLocation& aLocation) const {
    // Without axes there is nothing to compare, so the location counts as matching.
    if (fOwner == nullptr || fOwner->VariationAxes() == nullptr) return true;
    for (const TVariationAxis* axis : *fOwner->VariationAxes()) {
        if (!axis->axisUsed) continue;
        const TAxisValue* value = aLocation.FindAxis(axis->AxisTag);
        // Both sides have to be in design space, so the location's value is converted first.
        // LocationIndex() gives the axis's slot in fCoordinates.
        const double wanted =
            value != nullptr ? axis->AxisValueToDesignSpace(*value) : axis->DesignSpaceDef();
        if (!SameValueE4(fCoordinates[axis->LocationIndex()], wanted)) return false;
    }
    return true;
}

int32_t TFontMaster::Compare(const TFontMaster& aOther) const {
    const int32_t result = CompareVarCoordinates(fCoordinates, aOther.fCoordinates);
    if (result != 0) return result;
    return fName.compare(aOther.fName, Qt::CaseSensitive);
}

void TFontMaster::ForceColor() {
    // The double modulo keeps the index in 0 to 11 even for a negative item index: 13 gives 1, and
    // -1 gives (-1 + 12) % 12 = 11.
    fColor = kMasterPalette[size_t(((fItemIndex % 12) + 12) % 12)];
}

void TFontMaster::NormalizeCaret() {
    if (IsPrimary() && fMetrics->CaretSlopeRun() == 0 && fMetrics->CaretSlopeRise() == 1)
        fMetrics->SetCaretOffset(0);
}

// Edits both lists without converting or invalidating; TFontMasters applies the change to its
// masters in a loop and drops the interpolators once afterwards.
void TFontMaster::AddVariationAxis(int32_t aIndex) {
    InsertAxisEntry(fCoordinates, aIndex, 0.0f);
    InsertAxisEntry(fTuple, aIndex, 0.0);
}

void TFontMaster::DeleteVariationAxis(int32_t aIndex) {
    fCoordinates.Delete(aIndex);
    fTuple.Delete(aIndex);
}

void TFontMaster::MoveVariationAxis(int32_t aFromIndex, int32_t aToIndex) {
    MoveAxisEntry(fCoordinates, aFromIndex, aToIndex);
    MoveAxisEntry(fTuple, aFromIndex, aToIndex);
}

bool TFontMaster::LoadFromProjectStream(TStream& aStream, int32_t aVersion) {
    fName = ReadUnicodeString(aStream);
    fLayerType = ReadBoolean(aStream) ? ltPrimaryMaster : ltIntermediateMaster;
    // Older records lack later fields: the note needs version 2, the extended metrics 3, this
    // tuple layout 4 and stored coordinates 5. For version 4 and below the coordinates are
    // derived, so the tuple has to be read first.
    if (aVersion > 3)
        fTuple.LoadFromStreamEx2(aStream);
    else
        fTuple.LoadFromStreamExOld(aStream);
    if (aVersion > 4)
        fCoordinates.LoadFromStreamGY14(aStream);
    else
        RecalcCoordinates();
    const bool isDefault = ReadBoolean(aStream);
    fVisible = ReadBoolean(aStream);
    fLocked = ReadBoolean(aStream);
    fColor = TAlphaColor(ReadInteger(aStream));
    // The type flag read above decides whether metrics follow. Reading them for an intermediate
    // record would consume bytes of the next one.
    if (IsPrimary()) {
        fMetrics->LoadFromProjectStream(aStream);
        if (aVersion > 2) fMetricsEx->LoadFromProjectStream(aStream);
        if (aVersion > 1) fNote = ReadUnicodeString(aStream);
    }
    return isDefault;
}

// Writes the newest layout, the one kMasterStreamVersion announces. The field order has to stay in
// step with LoadFromProjectStream.
void TFontMaster::SaveToProjectStream(TStream& aStream) const {
    WriteUnicodeString(aStream, fName);
    WriteBoolean(aStream, IsPrimary());
    fTuple.SaveToStreamEx2(aStream);
    fCoordinates.SaveToStreamGY14(aStream);
    WriteBoolean(aStream, IsDefault());
    WriteBoolean(aStream, fVisible);
    WriteBoolean(aStream, fLocked);
    WriteInteger(aStream, int32_t(fColor));
    if (IsPrimary()) {
        fMetrics->SaveToProjectStream(aStream);
        fMetricsEx->SaveToProjectStream(aStream);
        WriteUnicodeString(aStream, fNote);
    }
}

// Reads the metrics whatever the layer type, mirroring SaveToUndoStream. The interpolators are not
// dropped here, so that is left to the caller.
void TFontMaster::LoadFromUndoStream(TStream& aStream) {
    fName = ReadUnicodeString(aStream);
    fMetrics->LoadFromProjectStream(aStream);
    fMetricsEx->LoadFromProjectStream(aStream);
}

void TFontMaster::SaveToUndoStream(TStream& aStream) const {
    WriteUnicodeString(aStream, fName);
    fMetrics->SaveToProjectStream(aStream);
    fMetricsEx->SaveToProjectStream(aStream);
}

void TFontMasterReferenceList::AddUnique(TFontMaster* aMaster) {
    if (std::find(begin(), end(), aMaster) == end()) push_back(aMaster);
}

TFontMaster* TFontMasterReferenceList::FindByTuple(const TVarTuple& aTuple) const {
    for (TFontMaster* master : *this)
        if (master->Tuple().Equals(&aTuple)) return master;
    return nullptr;
}

void TFontMasterReferenceList::SortByOrigin(const TFontMaster& aOrigin) {
    const TVarTuple& origin = aOrigin.Tuple();
    std::stable_sort(begin(), end(), [&](const TFontMaster* a, const TFontMaster* b) {
        return a->Tuple().Distance(origin) < b->Tuple().Distance(origin);
    });
}

}  // namespace qm
