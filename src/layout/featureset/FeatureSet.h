#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/ObjectEx.h"
#include "layout/featureset/FeatureParams.h"
#include "layout/featureset/FeatureVariations.h"
#include "layout/featureset/Features.h"
#include "layout/featureset/GlyphClass.h"
#include "layout/featureset/Scripts.h"
#include "layout/featureset/naming/GlyphNameData.h"
#include "layout/lookups/FeatureSetLookup.h"

namespace qm {

enum class TLookupKind : int32_t;

class TAnchorClass;
class TAnchorClassList;
class TFontContainer;
class TFontMaster;
class TGlyphAnchors;
class TOpenTypeFeatureTagRecList;
class TScriptSegment;

// The editable layout model of one font: scripts with their language systems,
// features, lookups, glyph classes and the GDEF attachment and filter classes.
// Created with its font and freed with it; used by one thread at a time.
class TOpenTypeFeatureSet : public TObjectEx {
public:
    explicit TOpenTypeFeatureSet(TFontContainer* aFontContainer);
    ~TOpenTypeFeatureSet() override;
    TOpenTypeFeatureSet(const TOpenTypeFeatureSet&) = delete;
    TOpenTypeFeatureSet& operator=(const TOpenTypeFeatureSet&) = delete;

    TFontContainer* FontContainer() const { return fFontContainer; }

    // Shapes one segment of a glyph run with the segment's script (else
    // "DFLT") and its default language system. The segment's feature settings
    // are applied to aFeatureTags in place.
    void ApplyToRun(TScriptSegment& aScriptSegment, TOpenTypeFeatureTagRecList& aFeatureTags,
                    int32_t aAlternateIndex, bool aLayoutMode);
    void ApplyToRunSL(TOpenTypeFeatureScript* aScript, TOpenTypeFeatureLanguage* aLang,
                      TScriptSegment& aScriptSegment, TOpenTypeFeatureTagRecList& aFeatureTags,
                      int32_t aAlternateIndex, bool aLayoutMode);
    TGlyphAnchors& Anchors() const { return *fAnchors; }
    TAnchorClassList& AnchorClasses() const { return *fAnchorClasses; }
    TGlyphClassList& GlyphClasses() const { return *fGlyphClasses; }
    TOpenTypeFeatureScriptList& Scripts() const { return *fScripts; }
    TOpenTypeFeatureList& Features() const { return *fFeatures; }
    TFeatureSetLookupList& Lookups() const { return *fLookups; }
    TOpenTypeFeatureList& VarFeatures() const { return *fVarFeatures; }
    TFeatureSetLookupList& TempRevLookups() const { return *fTempRevLookups; }
    TGlyphClassReferenceList& AttachClasses() const { return *fAttachClasses; }
    TGlyphClassReferenceList& FilterClasses() const { return *fFilterClasses; }
    // The set whose GDEF table lists the mark filtering sets this set's
    // lookups use: itself, or the combined set a part was split from.
    virtual TOpenTypeFeatureSet& GDEFSet() { return *this; }
    TOpenTypeFeatureVariationList& Variations() const { return *fVariations; }
    TFeatureParams& FeatureParams() const { return *fFeatureParams; }
    bool IsReadOnly() const { return fIsReadOnly; }
    void SetIsReadOnly(bool aValue);
    // Whether the font this set was read from had a GDEF, a GPOS table. A
    // shaper reads the absence of either: without GDEF it takes the glyphs'
    // classes from their characters, without GPOS it places marks by rules
    // of its own. So the writer keeps both, empty where nothing is left.
    // Clear forgets them; a copy keeps them.
    bool DefinitionsTableRead() const { return fDefinitionsTableRead; }
    bool PositioningTableRead() const { return fPositioningTableRead; }
    void SetTablesRead(bool aDefinitions, bool aPositioning);

    void RaiseException(const QString& aMessage) const override;

    // --- clearing and the update bracket
    // The anchors and anchor classes go only with aFull.
    void Clear(bool aFull);
    bool IsEmpty() const;
    void BeginUpdate() { ++fUpdateCount; }
    void EndUpdate();
    // Outside an update bracket, recounts the references of the lookups, the
    // features and the glyph classes. The anchors' counts, which no edit
    // reads, are made only by UpdateReferenceCounters.
    void Changed();

    // --- adding
    TOpenTypeFeatureScript* AddScript(const TOpenTypeScriptTag& aTag);
    TOpenTypeFeatureLanguage* AddLanguage(TOpenTypeFeatureScript* aScript,
                                          const TOpenTypeLanguageTag& aTag);
    TOpenTypeFeature* AddFeature(const TOpenTypeFeatureTagRec& aTag, bool aAtFront);
    TOpenTypeFeature* AddVarFeature(const TOpenTypeFeatureTagRec& aTag);
    void AddFeatureToAll(TOpenTypeFeature* aFeature);
    TAbstractFeatureSetLookup* AddLookup(const TLookupFactory& aLookupClass);
    // By internal type code.
    TAbstractFeatureSetLookup* AddLookup(TLookupKind aKind);
    TAbstractFeatureSetLookup* AddTempRevLookup(const TLookupFactory& aLookupClass);
    TAbstractFeatureSetLookup* CloneLookup(TAbstractFeatureSetLookup* aLookup);
    // Adds aLookup (already in the lookup list) to the feature of every language
    // system of the script, creating script, default language system and feature
    // as needed; for latn the DFLT script, when there is one, shares the feature.
    void AddLookupToFeature(const TOpenTypeScriptTag& aScriptTag,
                            const TOpenTypeFeatureTagRec& aFeatureTag, bool aClear,
                            TAbstractFeatureSetLookup* aLookup);
    // For every script of the direction (0 left to right, 1 right to left, else all).
    void AddLookupToFeature(const TOpenTypeFeatureTagRec& aFeatureTag,
                            TAbstractFeatureSetLookup* aLookup, int32_t aDirection);

    // --- finding
    TOpenTypeFeature* FindFeature(const TOpenTypeScriptTag& aScript,
                                  const TOpenTypeLanguageTag& aLanguage,
                                  const TOpenTypeFeatureTagRec& aTag);
    bool FeatureInRTL(const TOpenTypeFeature* aFeature) const;
    int32_t GetMaxContext() const { return fLookups->GetMaxContext(); }
    // Fills aGlyphNameData with the substitutions that make its glyph, each
    // lookup's sources suffixed with the preferred tag of the features using
    // it (the choice carries over to later lookups), best sources first.
    // Whether some lookup proposed one.
    bool GetSuggestedGlyphNameInfo(TGlyphNameData& aGlyphNameData);
    // The same for many glyphs (one record per glyph) in one walk over the
    // lookups; per record, whether some lookup proposed a source.
    std::vector<bool> SuggestGlyphNames(const std::vector<TGlyphNameData*>& aRecords);

    // --- deleting, removing, breaking
    void DeleteScript(TOpenTypeFeatureScript* aScript);
    void DeleteLanguage(TOpenTypeFeatureLanguage* aLanguage);
    void DeleteFeature(TOpenTypeFeature* aFeature);
    void RemoveFeature(TOpenTypeFeature* aFeature);
    void DeleteLookup(const QString& aLookupName);
    void DeleteLookup(TAbstractFeatureSetLookup* aLookup);
    void RemoveLookup(TAbstractFeatureSetLookup* aLookup);
    void RemoveClass(TGlyphClass* aClass);
    void DeleteEmptyGlyphClasses();
    void BreakClass(TGlyphClass* aClass);
    void BreakReferencedClasses();
    void RemoveEmptyLookups();
    void DeleteEmptyLookups();
    void DeleteMarkedGlyphs();
    void DeleteMaster(TFontMaster* aMaster);
    void DeleteVarLayers();
    void DeleteVariation(TOpenTypeFeatureVariation* aVariation);
    // The lookups drop their uses of the class, the glyph anchors their sets
    // of it, then it is freed.
    void DeleteAnchorClass(TAnchorClass* aClass);
    void RemoveAnchorClass(TAnchorClass* aClass);
    void ReplaceAnchorClass(TAnchorClass* aOld, TAnchorClass* aNew);
    // Called by the class list before it frees aClass: no list of the set keeps it.
    void ForgetClass(const TGlyphClass* aClass);

    // --- replacing, copying, comparing
    void ReplaceLookup(TAbstractFeatureSetLookup* aOld, TAbstractFeatureSetLookup* aNew,
                       bool aRecursive, bool aSwap);
    void ReplaceFeature(TOpenTypeFeature* aOld, TOpenTypeFeature* aNew);
    // A deep copy of aSource (of a font with the same glyphs). Lookups of an
    // unknown type cannot be copied: they and the references to them are left
    // out with one warning; their names are returned.
    virtual QStringList AssignGY14(TOpenTypeFeatureSet& aSource);
    QStringList Merge(TOpenTypeFeatureSet& aSource);
    bool EqualContent(TOpenTypeFeatureSet& aSource);

    // --- references, ids, glyph flags
    void RebuildIds();
    void ClearReferences();
    // Every reference count, the anchors' included.
    void UpdateReferenceCounters();
    // The anchors' counts alone: cleared, then counted from the lookups.
    void UpdateReferenceAnchorCounters();
    void MarkGlyphFlags(bool aRecalcOTType);

    // --- masters
    void ForceDefault(TFontMaster* aMaster);
    void ForceIntersections();
    void Reinterpolate(TFontMaster* aMaster);
    void ImportMaster(TFontMaster* aDstMaster, const TOpenTypeFeatureSet& aSrcFeatureSet,
                      TFontMaster* aSrcMaster);

    // --- naming and ordering
    void ForceValidNames();
    void CreatePrettyNamesEx(bool aForce, bool aSort);
    void SortLookupItems();
    // Every lookup regroups its items into classes where it can; then Changed.
    void AutoClass();
    void ForceFeatureLookupOrder();

    // --- passes
    // The clean-up passes of the optimizer at their moments: after a font was
    // read, after compiled feature code, before the split into GSUB and GPOS,
    // on demand.
    void PrepareAfterLoad();
    void PrepareAfterCompile();
    // Answers the names of the lookups it dropped because, cleaned, they do nothing.
    QStringList PrepareBeforeSplit();
    void CleanUp();
    void OptimizeAfterGenerate();
    // Before the table writer: sorted, cleaned and numbered.
    void PrepareForSave();
    // Makes the variations' ranges disjoint per axis; where two overlapped,
    // one variation carries the lookups of both.
    void SplitOverlappingVariations();
    void Optimize();
    void CheckRanges();
    void PrepareForGlyphDeletion();
    void ResolveReferences(const TFeatureSetLookupReferenceList* aLookupList);
    void MoveRevToActualLookups();

    // --- font tables
    // This set as one GSUB or GPOS table (the set holds that table's content),
    // its pieces overlapped where they can when the settings ask for compact
    // tables, or when the plain table has an offset too large for its field.
    // TableOptimizerOffsetException when even the compact table has one.
    void SaveToFontStream(TStream& aStream);
    // The GDEF table of the combined set, after its GSUB and GPOS were written.
    void SaveToFontGDEFStream(TStream& aStream);

    // --- project and undo streams
    void SaveToProjectStreamEx(TStream& aStream);
    void LoadFromProjectStreamEx(TStream& aStream);
    void SaveToProjectStreamRecent(TStream& aStream);
    void LoadFromProjectStreamRecent(TStream& aStream);
    void LoadFromProjectStreamGY13(TStream& aStream, int32_t aVersion);
    // The sections one after the other, without version and table.
    void SaveToProjectStream(TStream& aStream);
    void LoadFromProjectStreamGY14(TStream& aStream);
    void SaveToUndoStream(TStream& aStream);
    void LoadFromUndoStream(TStream& aStream);
    void SaveToUndoStreamMasters(TStream& aStream);
    void LoadFromUndoStreamMasters(TStream& aStream);

protected:
    // aSharesLookupsAndClasses: the lookup and glyph class lists refer to
    // those of another set and free nothing (the virtual sets of a split).
    TOpenTypeFeatureSet(TFontContainer* aFontContainer, bool aSharesLookupsAndClasses);

private:
    void AddToFeatureOf(TOpenTypeFeatureLanguage* aLanguage,
                        const TOpenTypeFeatureTagRec& aFeatureTag, bool aClear,
                        TAbstractFeatureSetLookup* aLookup, TOpenTypeFeature*& aShared,
                        bool aCreateShared);
    TOpenTypeFeature* NewUniqueFeature(const TOpenTypeFeatureTagRec& aTag);
    QStringList CopyFrom(TOpenTypeFeatureSet& aSource, bool aMerge);

    std::unique_ptr<TGlyphAnchors> fAnchors;
    std::unique_ptr<TAnchorClassList> fAnchorClasses;
    std::unique_ptr<TOpenTypeFeatureScriptList> fScripts;
    std::unique_ptr<TOpenTypeFeatureList> fFeatures;
    std::unique_ptr<TFeatureSetLookupList> fLookups;
    std::unique_ptr<TOpenTypeFeatureList> fVarFeatures;
    std::unique_ptr<TFeatureSetLookupList> fTempRevLookups;
    std::unique_ptr<TOpenTypeFeatureVariationList> fVariations;
    std::unique_ptr<TFeatureParams> fFeatureParams;
    std::unique_ptr<TGlyphClassList> fGlyphClasses;
    std::unique_ptr<TGlyphClassReferenceList> fAttachClasses;
    std::unique_ptr<TGlyphClassReferenceList> fFilterClasses;
    TFontContainer* fFontContainer;
    int32_t fUpdateCount = 0;
    bool fIsReadOnly = false;
    bool fDefinitionsTableRead = false;
    bool fPositioningTableRead = false;
};

}  // namespace qm
