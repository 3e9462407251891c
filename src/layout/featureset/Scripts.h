#pragma once

#include <QString>
#include <memory>

#include "fontdata/registries/OpenTypeLanguages.h"
#include "layout/featureset/Features.h"

namespace qm {

class TOpenTypeFeatureLanguageList;
class TOpenTypeFeatureTagRecList;
class TScriptSegment;
class TOpenTypeFeatureScript;

// A language system: the features it uses, in the order of its feature indexes.
class TOpenTypeFeatureLanguage : public TAbstractFeatureSetObject {
public:
    TOpenTypeFeatureLanguage(TOpenTypeFeatureSet* aFeatureSet,
                             TOpenTypeFeatureLanguageList* aParent,
                             const TOpenTypeLanguageTag& aTag)
        : TAbstractFeatureSetObject(aFeatureSet),
          fFeatures(aFeatureSet),
          fTag(aTag),
          fParent(aParent) {}

    TOpenTypeFeatureReferenceList& Features() { return fFeatures; }
    // Applies this language system's features to the segment: outside layout
    // mode only the lookups of aFeatureTags, in two passes (substitution, then
    // positioning); in layout mode in the fixed feature stages. Part of the feature
    // set's application to a run (FeatureSetApplication.cpp).
    void ApplyToRun(TScriptSegment& aScriptSegment, TOpenTypeFeatureTagRecList& aFeatureTags,
                    int32_t aAlternateIndex, bool aLayoutMode);
    const TOpenTypeFeatureReferenceList& Features() const { return fFeatures; }
    const TOpenTypeLanguageTag& Tag() const { return fTag; }
    void SetTag(const TOpenTypeLanguageTag& aTag) { fTag = aTag; }
    TOpenTypeFeatureLanguageList* Parent() const { return fParent; }
    bool IsDefault() const { return fTag.Signature == 0; }

    // "Default" for a default language system.
    QString DisplayName() const override;
    bool Empty() const override { return fFeatures.IsEmpty(); }

    bool ContainsFeature(const TOpenTypeFeatureTagRec& aTag) const;
    void ReferenceFeatures() { fFeatures.ReferenceItems(); }
    void ReferenceLookups(bool aIncludeRev) { fFeatures.ReferenceLookups(aIncludeRev); }
    void RemoveFeature(TOpenTypeFeature* aFeature) { fFeatures.Remove(aFeature); }
    void RemoveLookup(TAbstractFeatureSetLookup* aLookup) { fFeatures.RemoveLookup(aLookup); }

    void SaveToProjectStreamGY14(TStream& aStream) const override;
    void LoadFromProjectStream(TStream& aStream, const TOpenTypeFeatureList& aFeatures);

protected:
    // Features map by id onto this set's feature list.
    void DoAssign(const TAbstractFeatureSetObject& aObject) override;

private:
    TOpenTypeFeatureReferenceList fFeatures;
    TOpenTypeLanguageTag fTag;
    TOpenTypeFeatureLanguageList* fParent;
};

// A script's owning list of language systems.
class TOpenTypeFeatureLanguageList : public TFeatureSetObjectList<TOpenTypeFeatureLanguage> {
public:
    TOpenTypeFeatureLanguageList(TOpenTypeFeatureSet* aFeatureSet, TOpenTypeFeatureScript* aParent)
        : TFeatureSetObjectList(aFeatureSet), fParent(aParent) {}
    TOpenTypeFeatureScript* Parent() const { return fParent; }

    TOpenTypeFeatureLanguage* FindByTag(const TOpenTypeLanguageTag& aTag) const;
    TOpenTypeFeatureLanguage* ForceByEnum(const TOpenTypeLanguageTag& aTag);
    TOpenTypeFeatureLanguage* FindByDisplayName(const QString& aName) const;
    void Assign(const TOpenTypeFeatureLanguageList& aSource);
    void DeleteEmptyLanguages();
    void ReferenceFeatures();
    void ReferenceLookups(bool aIncludeRev);
    void RemoveFeature(TOpenTypeFeature* aFeature);
    void SortByName();
    void LoadFromProjectStream(TStream& aStream, const TOpenTypeFeatureList& aFeatures);

private:
    TOpenTypeFeatureScript* fParent;
};

// A script record: a default language system and further language systems.
class TOpenTypeFeatureScript : public TAbstractFeatureSetObject {
public:
    TOpenTypeFeatureScript(TOpenTypeFeatureSet* aFeatureSet, const TOpenTypeScriptTag& aTag);
    ~TOpenTypeFeatureScript() override;

    TOpenTypeFeatureLanguageList& Languages() { return fLanguages; }
    const TOpenTypeFeatureLanguageList& Languages() const { return fLanguages; }
    TOpenTypeFeatureLanguage* DefaultLanguage() const { return fDefaultLanguage.get(); }
    const TOpenTypeScriptTag& Tag() const { return fTag; }
    void SetTag(const TOpenTypeScriptTag& aTag) { fTag = aTag; }

    QString DisplayName() const override;
    bool Empty() const override { return fLanguages.IsEmpty() && !fDefaultLanguage; }
    void Clear() override;

    // With the default tag the new language system becomes the default one.
    TOpenTypeFeatureLanguage* AddLanguage(const TOpenTypeLanguageTag& aTag);
    TOpenTypeFeatureLanguage* ForceLanguage(const TOpenTypeLanguageTag& aTag);
    bool ContainsLanguage(const TOpenTypeLanguageTag& aTag) const;
    bool ContainsFeature(const TOpenTypeFeature* aFeature) const;
    // Frees the default language system when it is the one given.
    bool DeleteDefaultLanguage(const TOpenTypeFeatureLanguage* aLanguage);
    void Assign(const TOpenTypeFeatureScript& aSource);
    void DeleteEmptyLanguages();
    void ReferenceFeatures();
    void ReferenceLookups(bool aIncludeRev);
    void RemoveFeature(TOpenTypeFeature* aFeature);
    void RemoveAllFeature(const TOpenTypeFeature* aFeature);

    void SaveToProjectStreamGY14(TStream& aStream) const override;
    void LoadFromProjectStream(TStream& aStream, const TOpenTypeFeatureList& aFeatures);

private:
    TOpenTypeFeatureLanguageList fLanguages;
    std::unique_ptr<TOpenTypeFeatureLanguage> fDefaultLanguage;
    TOpenTypeScriptTag fTag;
};

// The set's owning list of script records.
class TOpenTypeFeatureScriptList : public TFeatureSetObjectList<TOpenTypeFeatureScript> {
public:
    using TFeatureSetObjectList::TFeatureSetObjectList;

    TOpenTypeFeatureScript* FindByTag(const TOpenTypeScriptTag& aTag) const;
    TOpenTypeFeatureScript* ForceByEnum(const TOpenTypeScriptTag& aTag);
    TOpenTypeFeatureScript* FindByDisplayName(const QString& aName) const;
    void Assign(const TOpenTypeFeatureScriptList& aSource);
    void DeleteEmptyLanguages();
    void DeleteEmptyScripts();
    void ReferenceFeatures();
    void ReferenceLookups();
    void RemoveFeature(TOpenTypeFeature* aFeature);
    // Both by tag, first character most significant.
    void SortByName();
    void SortByTag() { SortByName(); }
    void SortScriptLanguagesByName();
    void LoadFromProjectStream(TStream& aStream, const TOpenTypeFeatureList& aFeatures);
};

}  // namespace qm
