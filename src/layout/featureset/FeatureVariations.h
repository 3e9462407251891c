#pragma once

#include <QString>
#include <cstdint>

#include "layout/featureset/FeatureSetObject.h"
#include "layout/lookups/FeatureSetLookup.h"

// Feature variations: where the font's location satisfies a condition set,
// features are replaced by other features. Conditions live in user space so
// that they survive changes of an axis's maps or limits.

namespace qm {

class TBaseLayer;
class TOpenTypeFeature;
class TOpenTypeFeatureReferenceList;
class TVarCoordinates;
class TVariationAxis;

// One axis range, both ends inclusive, in the axis's user units.
class TVarCondition : public TAbstractFeatureSetObject {
public:
    TVarCondition(TOpenTypeFeatureSet* aFeatureSet, TVariationAxis* aAxis, double aMin, double aMax)
        : TAbstractFeatureSetObject(aFeatureSet), fAxis(aAxis), fMin(aMin), fMax(aMax) {}

    TVariationAxis* Axis() const { return fAxis; }
    void SetAxis(TVariationAxis* aAxis) { fAxis = aAxis; }
    double Min() const { return fMin; }
    void SetMin(double aValue) { fMin = aValue; }
    double Max() const { return fMax; }
    void SetMax(double aValue) { fMax = aValue; }

    double NormalizedMinValue() const;
    double NormalizedMaxValue() const;
    // aValue (normalised) inside the range, compared in F2Dot14 units.
    bool MatchesT(double aValue) const;
    // Same axis, ends equal within 1e-7.
    bool Matches(const TVarCondition& aCondition) const;
    // Ranges that only touch do not overlap.
    bool Overlaps(const TVarCondition& aCondition) const;

private:
    TVariationAxis* fAxis;
    double fMin;
    double fMax;
};

// The conditions of one variation; all must hold.
class TVarConditions : public TFeatureSetObjectList<TVarCondition> {
public:
    using TFeatureSetObjectList::TFeatureSetObjectList;

    TVarCondition* AddConditionUser(TVariationAxis* aAxis, double aMin, double aMax);
    // Within one font: the same axes, ends and order.
    void Assign(const TVarConditions& aSource);
    // Removes every condition on the axis at aIndex of the axis list.
    void DeleteVariationAxis(int32_t aIndex);
    TVarCondition* FindByAxis(const TVariationAxis* aAxis) const;
    // "(wght: 600 to 900)" per condition, concatenated.
    QString GetDisplayName() const;
    bool Matches(const TVarConditions& aConditions) const;
    // Narrows every condition to the new design-space limits (entries at the
    // axes' location indexes); False when a condition lies wholly outside.
    bool SubSet(const TVarCoordinates& aCoordinatesMin, const TVarCoordinates& aCoordinatesMax);

    // int32 count, then per condition the axis index and both ends as Doubles.
    void SaveToProjectStream(TStream& aStream) const override;
    void LoadFromProjectStream(TStream& aStream);
    // The conditions on axes marked for deletion: count, then per condition
    // its index, the axis index and both ends.
    void SaveToUndoStreamAxis(TStream& aStream) const;
    void LoadFromUndoStreamAxis(TStream& aStream);
};

class TVarFeatureSubstitution : public TAbstractFeatureSetObject {
public:
    TVarFeatureSubstitution(TOpenTypeFeatureSet* aFeatureSet, TOpenTypeFeature* aFeatureFrom,
                            TOpenTypeFeature* aFeatureTo)
        : TAbstractFeatureSetObject(aFeatureSet),
          fFeatureFrom(aFeatureFrom),
          fFeatureTo(aFeatureTo) {}

    TOpenTypeFeature* FeatureFrom() const { return fFeatureFrom; }
    void SetFeatureFrom(TOpenTypeFeature* aFeature) { fFeatureFrom = aFeature; }
    TOpenTypeFeature* FeatureTo() const { return fFeatureTo; }
    void SetFeatureTo(TOpenTypeFeature* aFeature) { fFeatureTo = aFeature; }

    bool Matches(const TVarFeatureSubstitution& aOther) const;

private:
    TOpenTypeFeature* fFeatureFrom;
    TOpenTypeFeature* fFeatureTo;
};

class TVarFeatureSubstitutions : public TFeatureSetObjectList<TVarFeatureSubstitution> {
public:
    using TFeatureSetObjectList::TFeatureSetObjectList;

    TVarFeatureSubstitution* AddSubstitution(TOpenTypeFeature* aFeatureFrom,
                                             TOpenTypeFeature* aFeatureTo);
    // Drops the substitutions whose both features have no lookup.
    void CleanUp();
    bool ContainsLookupType(TLookupType aType) const;
    bool Matches(const TVarFeatureSubstitutions& aOther) const;
    // One substitution per source feature, sorted by the source's feature index.
    void SortAndRemoveDupes();
    // Every substitution's features are empty (True for none).
    bool Useless() const;

    // int32 count, then per substitution the feature indexes of source and target.
    void SaveToProjectStream(TStream& aStream) const override;
    void LoadFromProjectStream(TStream& aStream);
};

class TOpenTypeFeatureVariation : public TAbstractFeatureSetObject {
public:
    explicit TOpenTypeFeatureVariation(TOpenTypeFeatureSet* aFeatureSet);

    TVarConditions& Conditions() { return fConditions; }
    const TVarConditions& Conditions() const { return fConditions; }
    TVarFeatureSubstitutions& Substitutions() { return fSubstitutions; }
    const TVarFeatureSubstitutions& Substitutions() const { return fSubstitutions; }

    QString DisplayNameEx() const override;

    // Normalised ends, kept in user space rounded to the axis's resolution.
    TVarCondition* AddCondition(TVariationAxis* aAxis, double aMin, double aMax);
    bool CanReplaceFeature(const TOpenTypeFeature* aOld, const TOpenTypeFeature* aNew) const;
    void DeleteFeature(const TOpenTypeFeature* aFeature);
    bool FeatureInUse(const TOpenTypeFeature* aFeature) const;
    bool FeatureInUseAsFrom(const TOpenTypeFeature* aFeature) const;
    // All conditions hold at the layer's location and a lookup of the table is involved.
    bool Matches(const TBaseLayer* aLayer, TLookupType aLookupType) const;
    void ReferenceFeatures();
    void ReferenceLookups();
    void ReplaceFeature(const TOpenTypeFeature* aOld, TOpenTypeFeature* aNew);

    // The condition set record, then the substitution list record.
    void SaveToProjectStreamGY14(TStream& aStream) const override;
    void LoadFromProjectStream(TStream& aStream);

protected:
    // Within one set: the conditions, and per substitution a new feature with
    // the target's tag and lookups as the new target.
    void DoAssign(const TAbstractFeatureSetObject& aObject) override;

private:
    TVarConditions fConditions;
    TVarFeatureSubstitutions fSubstitutions;
};

// In evaluation order: the first matching variation wins.
class TOpenTypeFeatureVariationList : public TFeatureSetObjectList<TOpenTypeFeatureVariation> {
public:
    using TFeatureSetObjectList::TFeatureSetObjectList;

    TOpenTypeFeatureVariation* AddVariation();
    // From another set of a font with the same axes; the source set's ids must be fresh.
    void Assign(const TOpenTypeFeatureVariationList& aSource);
    bool CanReplaceFeature(const TOpenTypeFeature* aOld, const TOpenTypeFeature* aNew) const;
    void CleanUp();
    void DeleteFeature(const TOpenTypeFeature* aFeature);
    bool FeatureInUse(const TOpenTypeFeature* aFeature) const;
    bool FeatureInUseAsFrom(const TOpenTypeFeature* aFeature) const;
    void ReferenceFeatures();
    void ReferenceLookups();
    void ReplaceFeature(const TOpenTypeFeature* aOld, TOpenTypeFeature* aNew);
    void DeleteVariationAxis(int32_t aIndex);
    TOpenTypeFeatureVariation* FindByConditions(const TVarConditions& aConditions) const;
    TOpenTypeFeatureVariation* FindReplacement(const TBaseLayer* aLayer,
                                               TLookupType aLookupType) const;
    void PrepareForFontSave();
    // Narrows every variation; those wholly outside the new limits go.
    void SubSet(const TVarCoordinates& aCoordinatesMin, const TVarCoordinates& aCoordinatesMax);
    void SaveToUndoStreamAxis(TStream& aStream) const;
    void LoadFromUndoStreamAxis(TStream& aStream);

    void LoadFromProjectStream(TStream& aStream);
};

// One feature of a language system as one shaping run uses it: its own
// lookups, or those of the feature a variation puts in its place.
class TOpenTypeFeatureEx : public TAbstractFeatureSetObject {
public:
    TOpenTypeFeatureEx(TOpenTypeFeatureSet* aFeatureSet, TOpenTypeFeature* aSourceFeature);

    TOpenTypeFeature* SourceFeature() const { return fSourceFeature; }
    TOpenTypeFeature* TargetFeature() const { return fTargetFeature; }
    // aTarget's lookups stand for the source in this run; nil restores the source's.
    void SetTargetFeature(TOpenTypeFeature* aTarget);
    TFeatureSetLookupReferenceList& TargetLookups() { return fTargetLookups; }

private:
    TOpenTypeFeature* fSourceFeature;
    TOpenTypeFeature* fTargetFeature = nullptr;
    TFeatureSetLookupReferenceList fTargetLookups;
};

class TOpenTypeFeatureExList : public TFeatureSetObjectList<TOpenTypeFeatureEx> {
public:
    using TFeatureSetObjectList::TFeatureSetObjectList;

    // One item per feature, in order.
    void Build(const TOpenTypeFeatureReferenceList& aFeatures);
    // -1 when no item has aFeature as its source.
    qsizetype FindByFeature(const TOpenTypeFeature* aFeature) const;
    void ResetTargetLookups();
    // The substitutions of aVariation take effect; nil leaves every source.
    void ApplyVariation(const TOpenTypeFeatureVariation* aVariation);
};

}  // namespace qm
