#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

#include "fontdata/registries/OpenTypeFeatures.h"
#include "layout/featureset/FeatureSetObject.h"
#include "layout/lookups/FeatureSetLookup.h"

namespace qm {

// A feature: a tag, its parameter bytes and the lookups it uses.
class TOpenTypeFeature : public TAbstractFeatureSetObject {
public:
    TOpenTypeFeature(TOpenTypeFeatureSet* aFeatureSet, const TOpenTypeFeatureTagRec& aTag)
        : TAbstractFeatureSetObject(aFeatureSet), fTag(aTag), fLookups(aFeatureSet) {}

    const TOpenTypeFeatureTagRec& Tag() const { return fTag; }
    void SetTag(const TOpenTypeFeatureTagRec& aTag) { fTag = aTag; }
    // The raw bytes of the feature's parameter table; empty when it has none.
    const QByteArray& FeatureParams() const { return fFeatureParams; }
    void SetFeatureParams(const QByteArray& aBytes) { fFeatureParams = aBytes; }
    TFeatureSetLookupReferenceList& Lookups() { return fLookups; }
    const TFeatureSetLookupReferenceList& Lookups() const { return fLookups; }

    QString DisplayName() const override;
    QString DisplayNameEx() const override;
    bool Empty() const override { return fLookups.IsEmpty(); }
    bool Matches(const TOpenTypeFeature& aFeature) const;
    void RemoveLookup(TAbstractFeatureSetLookup* aLookup) { fLookups.RemoveAll(aLookup); }
    // Its lookups, then the lookups those use.
    void ReferenceLookups(bool aIncludeRev);

    void SaveToProjectStreamGY14(TStream& aStream) const override;
    // The record; lookup ids resolve against aLookups.
    void LoadFromProjectStream(TStream& aStream, int32_t aVersion,
                               const TFeatureSetLookupList& aLookups);

protected:
    // The tag, the parameter bytes and the lookups mapped by id onto this set's.
    void DoAssign(const TAbstractFeatureSetObject& aObject) override;

private:
    TOpenTypeFeatureTagRec fTag;
    QByteArray fFeatureParams;
    TFeatureSetLookupReferenceList fLookups;
};

// The set's owning list of features; a feature's position is its feature index.
class TOpenTypeFeatureList : public TFeatureSetObjectList<TOpenTypeFeature> {
public:
    using TFeatureSetObjectList::TFeatureSetObjectList;

    TOpenTypeFeature* FindByTag(const TOpenTypeFeatureTagRec& aTag) const;
    TOpenTypeFeature* FindByName(const QString& aName) const;
    bool HasUniqueName(const TOpenTypeFeature* aFeature) const;
    bool IncludesLookup(const TAbstractFeatureSetLookup* aLookup) const;
    void ForceUniqueName(TOpenTypeFeature* aFeature);
    void CreatePrettyNames(bool aForce);
    void ForceValidNames();
    // Deep copies; lookups map by id onto this set's lookup list.
    void Assign(const TOpenTypeFeatureList& aSource);
    void RemoveLookup(TAbstractFeatureSetLookup* aLookup);
    // By tag characters, first character most significant.
    void SortByTag();
    // By name in logical order (digit runs by value, case ignored), then ordinally.
    void SortByNaturalName();

    void LoadFromProjectStream(TStream& aStream, int32_t aVersion,
                               const TFeatureSetLookupList& aLookups);
};

class TOpenTypeFeatureReferenceList : public TFeatureSetReferenceList<TOpenTypeFeature> {
public:
    using TFeatureSetReferenceList::TFeatureSetReferenceList;

    TOpenTypeFeature* FindByTag(const TOpenTypeFeatureTagRec& aTag) const;
    TOpenTypeFeature* FindByName(const QString& aName) const;
    using TFeatureSetReferenceList::AssignByRef;
    void AssignByRef(const TOpenTypeFeatureList& aFeatures);
    void AddFeaturesByTagByRef(const TOpenTypeFeatureList& aFeatures,
                               const TOpenTypeFeatureTagRec& aTag);
    // The features of this set at the ids of aSource's features.
    void Assign(const TOpenTypeFeatureReferenceList& aSource);
    void ReferenceLookups(bool aIncludeRev);
    void RemoveLookup(TAbstractFeatureSetLookup* aLookup);
    // Each id must be a position of aFeatures: "Kerning feature index out of bounds (%d)".
    void LoadFromProjectStream(TStream& aStream, const TOpenTypeFeatureList& aFeatures);
};

// A name not in aTaken (compared without case): aName itself when it is free and
// no number is forced, else aBase (with "_" after a final digit) and the first
// free number from aStart.
QString MakeUniqueFeatureName(const QStringList& aTaken, const QString& aName, bool aForceNumber,
                              int32_t aStart, const QString& aBase);

// Tags compared with the first character most significant.
bool TagLess(uint32_t a, uint32_t b);

}  // namespace qm
