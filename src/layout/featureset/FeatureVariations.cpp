/*
 * Keeps rules of the form: while the axis values lie in these ranges, use that feature in place of
 * this one. A variation joins conditions, held in user units, with substitutions, held as pointers
 * to features. FindReplacement returns the first variation in the list that fits a location, and
 * ApplyVariation puts its targets into the per-run list, so list order is priority. Project
 * streams store axes and features as list positions, so both must be in place, in the saved order,
 * before variations are loaded.
 */
#include "layout/featureset/FeatureVariations.h"

#include <algorithm>
#include <cmath>

#include "core/ValueFormat.h"
#include "fontdata/NumericLists.h"
#include "fontdata/StreamPrimitives.h"
#include "glyph/container/FontContainer.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/featureset/Features.h"
#include "rtl/Format.h"
#include "variations/designspace/VariationAxes.h"
#include "variations/masters/BaseLayer.h"

namespace qm {

namespace {

constexpr double kTolerance = 1e-7;

// F2Dot14 units, halves to even, as a font file stores the value.
int64_t F2Dot14Units(double aValue) {
    return int64_t(std::nearbyint(aValue * 16384.0));
}

TVariationAxes& AxesOf(const TOpenTypeFeatureSet* aFeatureSet) {
    return aFeatureSet->FontContainer()->VariationAxes();
}

TVariationAxis* AxisAt(const TOpenTypeFeatureSet* aFeatureSet, int32_t aIndex) {
    return AxesOf(aFeatureSet).Items(aIndex);
}

TOpenTypeFeature* FeatureAt(const TOpenTypeFeatureSet* aFeatureSet, int32_t aIndex) {
    return aFeatureSet->Features().Items(aIndex);
}

}  // namespace

// --- TVarCondition ----------------------------------------------------------------------

double TVarCondition::NormalizedMinValue() const {
    return fAxis->UserToNormalized(fMin);
}

double TVarCondition::NormalizedMaxValue() const {
    return fAxis->UserToNormalized(fMax);
}

bool TVarCondition::MatchesT(double aValue) const {
    const int64_t value = F2Dot14Units(aValue);
    return F2Dot14Units(NormalizedMinValue()) <= value &&
           value <= F2Dot14Units(NormalizedMaxValue());
}

// Axes are compared by pointer, so conditions of two fonts differ even if their axes share a tag.
bool TVarCondition::Matches(const TVarCondition& aCondition) const {
    return fAxis == aCondition.fAxis && std::abs(fMin - aCondition.fMin) < kTolerance &&
           std::abs(fMax - aCondition.fMax) < kTolerance;
}

// Ranges that merely touch do not overlap: 400 to 600 against 600 to 700 gives false. The axis is
// not compared, so the caller must pass a condition on the same axis.
bool TVarCondition::Overlaps(const TVarCondition& aCondition) const {
    auto lessOrEqual = [](double a, double b) { return a <= b + kTolerance; };
    return !(lessOrEqual(fMax, aCondition.fMin) || lessOrEqual(aCondition.fMax, fMin));
}

// --- TVarConditions ---------------------------------------------------------------------

TVarCondition* TVarConditions::AddConditionUser(TVariationAxis* aAxis, double aMin, double aMax) {
    return AddNew<TVarCondition>(FeatureSet(), aAxis, aMin, aMax);
}

// Keeps the axis pointers of aSource, so both lists must belong to the same font; the variation
// list's Assign translates axes by position instead. aSource must be another list, as this one is
// emptied first.
void TVarConditions::Assign(const TVarConditions& aSource) {
    Clear();
    for (const TVarCondition* condition : aSource)
        AddConditionUser(condition->Axis(), condition->Min(), condition->Max());
}

// aIndex is compared with the position the axis itself reports, so this has to run while the axis
// is still in its list. The variation loses a limit and so applies more widely; with no condition
// left it fits every location.
void TVarConditions::DeleteVariationAxis(int32_t aIndex) {
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (Items(i)->Axis()->ItemIndex() == aIndex) Delete(i);
}

TVarCondition* TVarConditions::FindByAxis(const TVariationAxis* aAxis) const {
    for (TVarCondition* condition : *this)
        if (condition->Axis() == aAxis) return condition;
    return nullptr;
}

QString TVarConditions::GetDisplayName() const {
    QString result;
    for (const TVarCondition* condition : *this)
        result += Format(QStringLiteral(" (%s: %s to %s)"),
                         {QString::fromLatin1(condition->Axis()->AxisTag.ToByteArray()),
                          FloatToDisplayStr(false, condition->Min()),
                          FloatToDisplayStr(false, condition->Max())});
    return result.trimmed();
}

// Compares position by position: the same conditions in another order do not match.
bool TVarConditions::Matches(const TVarConditions& aConditions) const {
    if (Count() != aConditions.Count()) return false;
    for (qsizetype i = 0; i < Count(); ++i)
        if (!Items(i)->Matches(*aConditions.Items(i))) return false;
    return true;
}

// Narrows the ranges to the part of the design space that is kept. Example: 400 to 700 within
// limits of 500 to 900 becomes 500 to 700; within 800 to 900 nothing is left, and false tells the
// caller that the variation can no longer apply. Conditions before the failing one are narrowed
// already, so after false the list is fit only for deletion.
bool TVarConditions::SubSet(const TVarCoordinates& aCoordinatesMin,
                            const TVarCoordinates& aCoordinatesMax) {
    for (TVarCondition* condition : *this) {
        TVariationAxis* axis = condition->Axis();
        const int32_t index = axis->LocationIndex();
        // An axis without variation keeps its range: the new limits say nothing about it.
        if (index < 0 || index >= aCoordinatesMin.Count() || index >= aCoordinatesMax.Count())
            continue;
        const double a = axis->DesignSpaceToUser(aCoordinatesMin[index]);
        const double b = axis->DesignSpaceToUser(aCoordinatesMax[index]);
        if (condition->Max() < a - kTolerance || condition->Min() > b + kTolerance) return false;
        condition->SetMax(std::min(condition->Max(), b));
        condition->SetMin(std::max(condition->Min(), a));
    }
    return true;
}

void TVarConditions::SaveToProjectStream(TStream& aStream) const {
    WriteListCount(aStream, Count());
    for (const TVarCondition* condition : *this) {
        WriteInteger(aStream, condition->Axis()->ItemIndex());
        WriteDouble(aStream, condition->Min());
        WriteDouble(aStream, condition->Max());
    }
}

void TVarConditions::LoadFromProjectStream(TStream& aStream) {
    Clear();
    // The record size is one integer and two doubles, and has to follow what SaveToProjectStream
    // writes.
    const int32_t count = ReadRecordCount(aStream, 4 + 8 + 8);
    for (int32_t i = 0; i < count; ++i) {
        TVariationAxis* axis = AxisAt(FeatureSet(), ReadInteger(aStream));
        // Read into locals because C++ does not fix the order in which arguments are evaluated;
        // two reads inside one call could swap the limits.
        const double min = ReadDouble(aStream);
        const double max = ReadDouble(aStream);
        AddConditionUser(axis, min, max);
    }
}

// Saves the conditions on axes marked for deletion, each with its position in the whole list. It
// must run before the axes go, while they still report their own positions.
void TVarConditions::SaveToUndoStreamAxis(TStream& aStream) const {
    WriteCountedRecord(aStream, [&] {
        int32_t written = 0;
        for (qsizetype i = 0; i < Count(); ++i) {
            const TVarCondition* condition = Items(i);
            if (!condition->Axis()->MarkedForDeletion()) continue;
            WriteInteger(aStream, int32_t(i));
            WriteInteger(aStream, condition->Axis()->ItemIndex());
            WriteDouble(aStream, condition->Min());
            WriteDouble(aStream, condition->Max());
            ++written;
        }
        // The number of records is known only after the loop; it is handed to WriteCountedRecord
        // because the load reads it first.
        return written;
    });
}

// Needs the axes back at their old positions. The records are in ascending order, so each insert
// makes the next position right. Example: of four conditions, 1 and 3 were removed. Inserting at 1
// brings the two left to three, and 3 is then the end of the list. The other way round, 3 would
// lie beyond the two items and raise the index error.
void TVarConditions::LoadFromUndoStreamAxis(TStream& aStream) {
    const int32_t count = ReadRecordCount(aStream, 4 + 4 + 8 + 8);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t index = ReadInteger(aStream);
        TVariationAxis* axis = AxisAt(FeatureSet(), ReadInteger(aStream));
        const double min = ReadDouble(aStream);
        const double max = ReadDouble(aStream);
        if (index < 0 || index > Count()) RaiseListIndexError(index);
        Insert(index, std::make_unique<TVarCondition>(FeatureSet(), axis, min, max));
    }
}

// --- substitutions ----------------------------------------------------------------------

bool TVarFeatureSubstitution::Matches(const TVarFeatureSubstitution& aOther) const {
    return fFeatureFrom->Matches(*aOther.fFeatureFrom) && fFeatureTo->Matches(*aOther.fFeatureTo);
}

TVarFeatureSubstitution* TVarFeatureSubstitutions::AddSubstitution(TOpenTypeFeature* aFeatureFrom,
                                                                   TOpenTypeFeature* aFeatureTo) {
    return AddNew<TVarFeatureSubstitution>(FeatureSet(), aFeatureFrom, aFeatureTo);
}

// A substitution with an empty target but a filled source stays: it turns the source's lookups off
// while the conditions hold.
void TVarFeatureSubstitutions::CleanUp() {
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (Items(i)->FeatureFrom()->Lookups().IsEmpty() &&
            Items(i)->FeatureTo()->Lookups().IsEmpty())
            Delete(i);
}

bool TVarFeatureSubstitutions::ContainsLookupType(TLookupType aType) const {
    for (const TVarFeatureSubstitution* substitution : *this)
        if (substitution->FeatureFrom()->Lookups().ContainsLookupType(aType) ||
            substitution->FeatureTo()->Lookups().ContainsLookupType(aType))
            return true;
    return false;
}

bool TVarFeatureSubstitutions::Matches(const TVarFeatureSubstitutions& aOther) const {
    if (Count() != aOther.Count()) return false;
    for (qsizetype i = 0; i < Count(); ++i)
        if (!Items(i)->Matches(*aOther.Items(i))) return false;
    return true;
}

// Puts substitutions in the order of their source features, as the OpenType format wants for these
// records, with one per source. The ids are the sort key, so they are rebuilt first in case the
// feature list has changed. After sorting, equal sources are neighbours, and the first of each run
// stays: ids 5, 2, 5 become 2, 5, 5 and then 2, 5.
void TVarFeatureSubstitutions::SortAndRemoveDupes() {
    FeatureSet()->Features().RebuildIds();
    Sort([](const TVarFeatureSubstitution* a, const TVarFeatureSubstitution* b) {
        return a->FeatureFrom()->Id234() < b->FeatureFrom()->Id234();
    });
    for (qsizetype i = Count() - 1; i >= 1; --i)
        if (Items(i)->FeatureFrom() == Items(i - 1)->FeatureFrom()) Delete(i);
}

bool TVarFeatureSubstitutions::Useless() const {
    for (const TVarFeatureSubstitution* substitution : *this)
        if (!substitution->FeatureFrom()->Empty() || !substitution->FeatureTo()->Empty())
            return false;
    return true;
}

void TVarFeatureSubstitutions::SaveToProjectStream(TStream& aStream) const {
    WriteListCount(aStream, Count());
    for (const TVarFeatureSubstitution* substitution : *this) {
        // The load uses Id234 as a list position, so the ids must be current when this runs.
        WriteInteger(aStream, substitution->FeatureFrom()->Id234());
        WriteInteger(aStream, substitution->FeatureTo()->Id234());
    }
}

void TVarFeatureSubstitutions::LoadFromProjectStream(TStream& aStream) {
    Clear();
    const int32_t count = ReadRecordCount(aStream, 8);
    for (int32_t i = 0; i < count; ++i) {
        TOpenTypeFeature* from = FeatureAt(FeatureSet(), ReadInteger(aStream));
        TOpenTypeFeature* to = FeatureAt(FeatureSet(), ReadInteger(aStream));
        AddSubstitution(from, to);
    }
}

// --- TOpenTypeFeatureVariation -------------------------------------------------------------

TOpenTypeFeatureVariation::TOpenTypeFeatureVariation(TOpenTypeFeatureSet* aFeatureSet)
    : TAbstractFeatureSetObject(aFeatureSet),
      fConditions(aFeatureSet),
      fSubstitutions(aFeatureSet) {}

QString TOpenTypeFeatureVariation::DisplayNameEx() const {
    return QStringLiteral("Variation ") + fConditions.GetDisplayName();
}

TVarCondition* TOpenTypeFeatureVariation::AddCondition(TVariationAxis* aAxis, double aMin,
                                                       double aMax) {
    // The limits come in normalized and are stored in user units, unlike those of
    // AddConditionUser, which takes user units directly.
    return fConditions.AddConditionUser(aAxis, aAxis->NormalizedToUserRounded(aMin),
                                        aAxis->NormalizedToUserRounded(aMax));
}

// Tells whether aNew can take the place of aOld here. If both are sources, ReplaceFeature leaves
// two substitutions for aNew, of which SortAndRemoveDupes keeps one; that loses nothing only if
// their targets match.
bool TOpenTypeFeatureVariation::CanReplaceFeature(const TOpenTypeFeature* aOld,
                                                  const TOpenTypeFeature* aNew) const {
    for (const TVarFeatureSubstitution* old : fSubstitutions) {
        if (old->FeatureFrom() != aOld) continue;
        for (const TVarFeatureSubstitution* other : fSubstitutions)
            if (other->FeatureFrom() == aNew && !old->FeatureTo()->Matches(*other->FeatureTo()))
                return false;
    }
    return true;
}

void TOpenTypeFeatureVariation::DeleteFeature(const TOpenTypeFeature* aFeature) {
    for (qsizetype i = fSubstitutions.Count() - 1; i >= 0; --i)
        if (fSubstitutions[i]->FeatureFrom() == aFeature ||
            fSubstitutions[i]->FeatureTo() == aFeature)
            fSubstitutions.Delete(i);
}

bool TOpenTypeFeatureVariation::FeatureInUse(const TOpenTypeFeature* aFeature) const {
    for (const TVarFeatureSubstitution* substitution : fSubstitutions)
        if (substitution->FeatureFrom() == aFeature || substitution->FeatureTo() == aFeature)
            return true;
    return false;
}

bool TOpenTypeFeatureVariation::FeatureInUseAsFrom(const TOpenTypeFeature* aFeature) const {
    for (const TVarFeatureSubstitution* substitution : fSubstitutions)
        if (substitution->FeatureFrom() == aFeature) return true;
    return false;
}

bool TOpenTypeFeatureVariation::Matches(const TBaseLayer* aLayer, TLookupType aLookupType) const {
    const TVarTuple& tuple = aLayer->Tuple();
    for (const TVarCondition* condition : fConditions) {
        // An axis the location has no entry for stands at its default.
        const int32_t index = condition->Axis()->LocationIndex();
        const double value = index >= 0 && index < tuple.Count() ? tuple[index] : 0.0;
        if (!condition->MatchesT(value)) return false;
    }
    // A variation with no lookup of the wanted kind is passed over, and the search goes on to a
    // later one. This agrees with the split sets, where GSUB and GPOS have separate variation
    // lists.
    return fSubstitutions.ContainsLookupType(aLookupType);
}

void TOpenTypeFeatureVariation::ReferenceFeatures() {
    for (TVarFeatureSubstitution* substitution : fSubstitutions)
        substitution->FeatureTo()->Reference();
}

void TOpenTypeFeatureVariation::ReferenceLookups() {
    for (TVarFeatureSubstitution* substitution : fSubstitutions)
        substitution->FeatureTo()->ReferenceLookups(true);
}

// Ask CanReplaceFeature first: two substitutions can end up with aNew as their source, and they
// are not merged here.
void TOpenTypeFeatureVariation::ReplaceFeature(const TOpenTypeFeature* aOld,
                                               TOpenTypeFeature* aNew) {
    for (TVarFeatureSubstitution* substitution : fSubstitutions) {
        if (substitution->FeatureFrom() == aOld) substitution->SetFeatureFrom(aNew);
        if (substitution->FeatureTo() == aOld) substitution->SetFeatureTo(aNew);
    }
}

void TOpenTypeFeatureVariation::SaveToProjectStreamGY14(TStream& aStream) const {
    fConditions.SaveToProjectStream(aStream);
    fSubstitutions.SaveToProjectStream(aStream);
}

void TOpenTypeFeatureVariation::LoadFromProjectStream(TStream& aStream) {
    fConditions.LoadFromProjectStream(aStream);
    fSubstitutions.LoadFromProjectStream(aStream);
}

// aObject must be a variation, since the cast is unchecked, and one of the same feature set, since
// axes and source features are taken over as pointers.
void TOpenTypeFeatureVariation::DoAssign(const TAbstractFeatureSetObject& aObject) {
    TAbstractFeatureSetObject::DoAssign(aObject);
    const auto& source = static_cast<const TOpenTypeFeatureVariation&>(aObject);
    fConditions.Assign(source.fConditions);
    fSubstitutions.Clear();
    // Every substitution gets its own copy of the target, so that the copy can
    // be edited without changing the source variation.
    TOpenTypeFeatureSet* set = FeatureSet();
    for (const TVarFeatureSubstitution* substitution : source.fSubstitutions) {
        TOpenTypeFeature* target = set->AddFeature(substitution->FeatureTo()->Tag(), false);
        set->Features().ForceUniqueName(target);
        // The copy lists the same lookups: changing which lookups it has leaves the source alone,
        // while an edit inside a lookup shows in both.
        for (TAbstractFeatureSetLookup* lookup : substitution->FeatureTo()->Lookups())
            target->Lookups().Add(lookup);
        fSubstitutions.AddSubstitution(substitution->FeatureFrom(), target);
    }
}

// --- TOpenTypeFeatureVariationList --------------------------------------------------------

TOpenTypeFeatureVariation* TOpenTypeFeatureVariationList::AddVariation() {
    return AddNew<TOpenTypeFeatureVariation>(FeatureSet());
}

// Copies between sets: axes and features are found again by position, so this set must already
// hold them in the source's order, and the source's feature ids must be current. Example: a
// condition on the source's axis 1 becomes one on this font's axis 1. Targets are not duplicated
// as they are in DoAssign.
void TOpenTypeFeatureVariationList::Assign(const TOpenTypeFeatureVariationList& aSource) {
    Clear();
    for (const TOpenTypeFeatureVariation* source : aSource) {
        TOpenTypeFeatureVariation* variation = AddVariation();
        for (const TVarCondition* condition : source->Conditions())
            variation->Conditions().AddConditionUser(
                AxisAt(FeatureSet(), condition->Axis()->ItemIndex()), condition->Min(),
                condition->Max());
        for (const TVarFeatureSubstitution* substitution : source->Substitutions())
            variation->Substitutions().AddSubstitution(
                FeatureAt(FeatureSet(), substitution->FeatureFrom()->Id234()),
                FeatureAt(FeatureSet(), substitution->FeatureTo()->Id234()));
    }
    RebuildIds();
}

bool TOpenTypeFeatureVariationList::CanReplaceFeature(const TOpenTypeFeature* aOld,
                                                      const TOpenTypeFeature* aNew) const {
    for (const TOpenTypeFeatureVariation* variation : *this)
        if (!variation->CanReplaceFeature(aOld, aNew)) return false;
    return true;
}

void TOpenTypeFeatureVariationList::CleanUp() {
    for (TOpenTypeFeatureVariation* variation : *this)
        variation->Substitutions().CleanUp();
}

void TOpenTypeFeatureVariationList::DeleteFeature(const TOpenTypeFeature* aFeature) {
    for (TOpenTypeFeatureVariation* variation : *this)
        variation->DeleteFeature(aFeature);
}

bool TOpenTypeFeatureVariationList::FeatureInUse(const TOpenTypeFeature* aFeature) const {
    for (const TOpenTypeFeatureVariation* variation : *this)
        if (variation->FeatureInUse(aFeature)) return true;
    return false;
}

bool TOpenTypeFeatureVariationList::FeatureInUseAsFrom(const TOpenTypeFeature* aFeature) const {
    for (const TOpenTypeFeatureVariation* variation : *this)
        if (variation->FeatureInUseAsFrom(aFeature)) return true;
    return false;
}

void TOpenTypeFeatureVariationList::ReferenceFeatures() {
    for (TOpenTypeFeatureVariation* variation : *this)
        variation->ReferenceFeatures();
}

void TOpenTypeFeatureVariationList::ReferenceLookups() {
    for (TOpenTypeFeatureVariation* variation : *this)
        variation->ReferenceLookups();
}

void TOpenTypeFeatureVariationList::ReplaceFeature(const TOpenTypeFeature* aOld,
                                                   TOpenTypeFeature* aNew) {
    for (TOpenTypeFeatureVariation* variation : *this)
        variation->ReplaceFeature(aOld, aNew);
}

void TOpenTypeFeatureVariationList::DeleteVariationAxis(int32_t aIndex) {
    for (TOpenTypeFeatureVariation* variation : *this)
        variation->Conditions().DeleteVariationAxis(aIndex);
}

TOpenTypeFeatureVariation* TOpenTypeFeatureVariationList::FindByConditions(
    const TVarConditions& aConditions) const {
    for (TOpenTypeFeatureVariation* variation : *this)
        if (variation->Conditions().Matches(aConditions)) return variation;
    return nullptr;
}

// The first match wins, so a narrow variation must stand before a wider one that covers it. Null
// means that the features' own lookups apply.
TOpenTypeFeatureVariation* TOpenTypeFeatureVariationList::FindReplacement(
    const TBaseLayer* aLayer, TLookupType aLookupType) const {
    for (TOpenTypeFeatureVariation* variation : *this)
        if (variation->Matches(aLayer, aLookupType)) return variation;
    return nullptr;
}

void TOpenTypeFeatureVariationList::PrepareForFontSave() {
    for (TOpenTypeFeatureVariation* variation : *this)
        variation->Substitutions().SortAndRemoveDupes();
}

void TOpenTypeFeatureVariationList::SubSet(const TVarCoordinates& aCoordinatesMin,
                                           const TVarCoordinates& aCoordinatesMax) {
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (!Items(i)->Conditions().SubSet(aCoordinatesMin, aCoordinatesMax)) Delete(i);
}

// Writes one counted record for every variation, even when it has nothing to save. The load pairs
// them up by order, so the same variations must stand in the same order then.
void TOpenTypeFeatureVariationList::SaveToUndoStreamAxis(TStream& aStream) const {
    for (const TOpenTypeFeatureVariation* variation : *this)
        variation->Conditions().SaveToUndoStreamAxis(aStream);
}

void TOpenTypeFeatureVariationList::LoadFromUndoStreamAxis(TStream& aStream) {
    for (TOpenTypeFeatureVariation* variation : *this)
        variation->Conditions().LoadFromUndoStreamAxis(aStream);
}

void TOpenTypeFeatureVariationList::LoadFromProjectStream(TStream& aStream) {
    Clear();
    // A variation record holds at least its two counts.
    const int32_t count = ReadRecordCount(aStream, 8);
    for (int32_t i = 0; i < count; ++i)
        AddVariation()->LoadFromProjectStream(aStream);
    RebuildIds();
}

// --- the per-run view -----------------------------------------------------------------------

TOpenTypeFeatureEx::TOpenTypeFeatureEx(TOpenTypeFeatureSet* aFeatureSet,
                                       TOpenTypeFeature* aSourceFeature)
    : TAbstractFeatureSetObject(aFeatureSet),
      fSourceFeature(aSourceFeature),
      fTargetLookups(aFeatureSet) {
    SetTargetFeature(nullptr);
}

// Nil means the source feature itself, which is not the same as a target without lookups: that
// leaves nothing to apply for this feature. The lookups go into a list of the item's own, so
// neither feature is changed.
void TOpenTypeFeatureEx::SetTargetFeature(TOpenTypeFeature* aTarget) {
    fTargetFeature = aTarget;
    fTargetLookups.Clear();
    for (TAbstractFeatureSetLookup* lookup :
         (aTarget != nullptr ? aTarget : fSourceFeature)->Lookups())
        fTargetLookups.Add(lookup);
}

void TOpenTypeFeatureExList::Build(const TOpenTypeFeatureReferenceList& aFeatures) {
    for (TOpenTypeFeature* feature : aFeatures)
        AddNew<TOpenTypeFeatureEx>(FeatureSet(), feature);
}

qsizetype TOpenTypeFeatureExList::FindByFeature(const TOpenTypeFeature* aFeature) const {
    for (qsizetype i = 0; i < Count(); ++i)
        if (Items(i)->SourceFeature() == aFeature) return i;
    return -1;
}

void TOpenTypeFeatureExList::ResetTargetLookups() {
    for (TOpenTypeFeatureEx* item : *this)
        item->SetTargetFeature(nullptr);
}

void TOpenTypeFeatureExList::ApplyVariation(const TOpenTypeFeatureVariation* aVariation) {
    // Undoes the variation applied before. Example: the last one replaced feature 1 and this one
    // replaces feature 2; without the reset, feature 1 would keep its old target. With nil, the
    // reset is all that happens.
    ResetTargetLookups();
    if (aVariation == nullptr) return;
    for (const TVarFeatureSubstitution* substitution : aVariation->Substitutions()) {
        const qsizetype index = FindByFeature(substitution->FeatureFrom());
        // A source that this run does not use has no item, and its substitution is passed over.
        if (index >= 0) Items(index)->SetTargetFeature(substitution->FeatureTo());
    }
}

}  // namespace qm
