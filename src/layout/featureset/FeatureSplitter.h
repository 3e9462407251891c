#pragma once

#include <map>
#include <memory>
#include <utility>

#include "core/ObjectEx.h"
#include "layout/featureset/FeatureSet.h"
#include "rtl/ObjectList.h"

// A font file keeps GSUB and GPOS apart; the editable model keeps them in one
// set. Before writing, the combined set is split into two virtual sets that
// share its lookups and glyph classes.

namespace qm {

// A feature set whose lookups and glyph classes are those of another set: it
// lists them without owning them, and frees only its own scripts, language
// systems, features and variations.
class TVirtualOpenTypeFeatureSet : public TOpenTypeFeatureSet {
public:
    // A part of aCombined, which writes the GDEF table.
    explicit TVirtualOpenTypeFeatureSet(TOpenTypeFeatureSet* aCombined);
    TOpenTypeFeatureSet& GDEFSet() override { return *fCombined; }

    // A virtual set is never a copy target: it copies nothing.
    QStringList AssignGY14(TOpenTypeFeatureSet& aSource) override;

    // Lists a lookup of the combined set (once).
    void AddSharedLookup(TAbstractFeatureSetLookup* aLookup);
    // The glyph class list becomes the classes of aClasses whose reference
    // count is above 0, in their order.
    void AssignReferencedClasses(const TGlyphClassList& aClasses);

private:
    TOpenTypeFeatureSet* fCombined;
};

// Where the walk over the combined set stands; nil means at no object of that kind.
struct TSplitterStack {
    TOpenTypeFeatureScript* Script = nullptr;
    TOpenTypeFeatureLanguage* Language = nullptr;
    // Language is the script's default language system.
    bool DefLang = false;
    TOpenTypeFeature* Feature = nullptr;
    TAbstractFeatureSetLookup* Lookup = nullptr;
    TOpenTypeFeatureVariation* Variation = nullptr;
    TVarFeatureSubstitution* VarSub = nullptr;
    // Feature is the target of VarSub.
    bool FeatureTo = false;
};

class TJoinSplitHelperEntry : public TObjectEx {
public:
    TJoinSplitHelperEntry(TOpenTypeFeatureSet* aFeatureSet, TAbstractFeatureSetObject* aSource,
                          TAbstractFeatureSetObject* aDest)
        : fFeatureSet(aFeatureSet), fSource(aSource), fDest(aDest) {}
    TOpenTypeFeatureSet* FeatureSet() const { return fFeatureSet; }
    TAbstractFeatureSetObject* Source() const { return fSource; }
    TAbstractFeatureSetObject* Dest() const { return fDest; }

private:
    TOpenTypeFeatureSet* fFeatureSet;
    TAbstractFeatureSetObject* fSource;
    TAbstractFeatureSetObject* fDest;
};

// Which object of the combined set became which object of a virtual set; a
// source maps to at most one destination per set.
class TJoinSplitHelper : public TObjectList<TJoinSplitHelperEntry> {
public:
    void Add(TOpenTypeFeatureSet* aFeatureSet, TAbstractFeatureSetObject* aSource,
             TAbstractFeatureSetObject* aDest);
    bool Find(TOpenTypeFeatureSet* aFeatureSet, const TAbstractFeatureSetObject* aSource,
              TAbstractFeatureSetObject*& aDest) const;

private:
    std::map<std::pair<const TOpenTypeFeatureSet*, const TAbstractFeatureSetObject*>,
             TAbstractFeatureSetObject*>
        fIndex;
};

class TOpenTypeFeatureSplitter : public TObjectEx {
public:
    explicit TOpenTypeFeatureSplitter(TOpenTypeFeatureSet* aFeatureSet);
    ~TOpenTypeFeatureSplitter() override;

    TVirtualOpenTypeFeatureSet& GSUBSet() const { return *fGSUBSet; }
    TVirtualOpenTypeFeatureSet& GPOSSet() const { return *fGPOSSet; }

    // Lookups, then scripts, then feature variations.
    void Split();

private:
    void Place(TVirtualOpenTypeFeatureSet& aSet);
    TOpenTypeFeature* MapFeature(TVirtualOpenTypeFeatureSet& aSet, TOpenTypeFeature* aFeature,
                                 bool aVariationFeature);
    void PlaceLookup(TAbstractFeatureSetLookup* aLookup);
    void WalkLanguage(TOpenTypeFeatureLanguage* aLanguage, bool aDefault);
    void WalkFeature(TOpenTypeFeature* aFeature);
    void RegisterVariationSource(const TVarFeatureSubstitution& aSubstitution);
    void RefreshClasses(TVirtualOpenTypeFeatureSet& aSet);

    TOpenTypeFeatureSet* fFeatureSet;
    std::unique_ptr<TSplitterStack> fStack;
    std::unique_ptr<TVirtualOpenTypeFeatureSet> fGPOSSet;
    std::unique_ptr<TVirtualOpenTypeFeatureSet> fGSUBSet;
    std::unique_ptr<TJoinSplitHelper> fSplitHelper;
};

}  // namespace qm
