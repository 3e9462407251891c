#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "layout/featureset/GlyphClass.h"
#include "layout/lookups/ContextRule.h"
#include "layout/lookups/FeatureSetLookup.h"

// Context and chained-context lookups (GSUB 5 and 6, GPOS 7 and 8): ordered
// rules that apply other lookups of the same table where a glyph sequence
// matches. Plain context lookups are read into the same model and written as
// chained ones. The model and its edits are here; ContextReader reads a
// sub-table, ContextWriter writes one and ContextMatcher applies its rules.

namespace qm {

class TAbstractContextBaseLookupSub : public TAbstractFeatureSetLookupSub {
public:
    TAbstractContextBaseLookupSub(TOpenTypeFeatureSet* aFeatureSet,
                                  TAbstractFeatureSetLookup* aParent);
    ~TAbstractContextBaseLookupSub() override;

    TContextRuleList& Rules() { return fRules; }
    const TContextRuleList& Rules() const { return fRules; }
    // Classes of a class-based sub-table that no rule uses: they still keep
    // their glyphs from matching class0.
    TGlyphClassReferenceList& Exclusions(TContextSequenceKind aKind);
    const TGlyphClassReferenceList& Exclusions(TContextSequenceKind aKind) const;
    TContextFlags Flags() const { return fFlags; }

    // Whether the class of entry aEntry of aRule's sequence aKind holds
    // aGlyph. class0 stands for every glyph in no class of that kind in the
    // sub-table: no class of any rule and none of the exclusions, as a
    // written ClassDef numbers them.
    bool EntryMatches(const TContextRule& aRule, TContextSequenceKind aKind, qsizetype aEntry,
                      const TGlyphContainer* aGlyph) const;

    bool Empty() const override { return fRules.AllEmpty(); }
    void Clear() override;
    void AssignGY14(const TAbstractFeatureSetObject& aSource) override;
    void RemoveClass(TGlyphClass* aClass) override;
    int32_t ItemCount() const override { return fRules.ItemCount(); }
    // The rules, without the nested lookups, which a set being freed has freed already.
    int32_t OwnedItemCount() const override { return int32_t(fRules.Count()); }
    int32_t GetMaxContext() const override { return fRules.MaxContext(); }
    // The first rule that matches applies; whether one did.
    bool ApplyToRun(TScriptSegment& aScriptSegment, int32_t aIndex,
                    int32_t aAlternateIndex) override;
    // A glyph no rule can start at.
    bool DeclinesGlyph(TScriptSegment& aScriptSegment, const TGlyphContainer* aGlyph) override;
    // The sub-table and every rule, tried in vain.
    void TraceDeclined(TScriptSegment& aScriptSegment, TOTLFDebugData& aTrace) override;
    TAbstractFeatureSetObject* TracedRule(int32_t aIndex) const override;
    bool Matches(const TAbstractFeatureSetLookupSub& aOther) const override;
    void CalculateDeletionFlags() override;
    void DeleteMarkedGlyphs() override;
    void RemoveInvalidItems() override;
    void ReferenceClasses(bool aIncludeSingle) override;
    void ReferenceLookups(bool aIncludeRev) override;
    void ReplaceLookup(TAbstractFeatureSetLookup* aOld, TAbstractFeatureSetLookup* aNew) override;
    void ResolveLookupReferences(const TFeatureSetLookupReferenceList* aLookupList) override;
    // Rules from the first whose classes collide with an earlier rule's
    // classes of the same kind move to a new sub-table after this one.
    void PrepareForSave() override;
    // Without class0 the exclusions mean nothing.
    void PrepareForFontSave() override;
    void BuildExplorer(TOTLFExplorerGroup& aGroup, const TGlyphContainer* aGlyph,
                       const TGlyphClass* aGlyphClass) override;

    // The format word, then format 1 (glyphs), 2 (classes) or 3 (coverages).
    void LoadFromFontBytes(const TByteReader& aTable) override;
    // Always as a chained-context sub-table, in the format FormatFor chooses.
    void SaveToFontStream(TStream& aStream, TTableOptimizer& aOptimizer) override;
    // 2 when a rule uses class0; else 3 for one rule (of at most three
    // single glyphs when all are single glyphs) and 1 or 2 otherwise.
    int32_t FormatFor() const;

    void CreatePrettyRuleNames(bool aForce);
    bool UsesClass0() const { return fRules.UsesClass0(); }
    bool HasLookupRecords() const { return fRules.HasLookupRecords(); }
    // Moves the rules from aFromIndex on to the end of aSub.
    void MoveRulesTo(TAbstractContextBaseLookupSub& aSub, qsizetype aFromIndex);

    // The base record; the rules, then the three exclusion lists.
    void LoadFromProjectStreamGY13(TStream& aStream, int32_t aVersion) override;
    void SaveToProjectStreamGY14(TStream& aStream) const override;
    void SaveToUndoStream(TStream& aStream) const override;
    void LoadFromUndoStream(TStream& aStream) override;

    // Whether the sub-table was read as a chained one.
    virtual bool Chained() const = 0;

protected:
    void DoAssign(const TAbstractFeatureSetObject& aObject) override;

private:
    bool Class0Matches(TContextSequenceKind aKind, const TGlyphContainer* aGlyph) const;

    TGlyphClassReferenceList fBackTrackExcl;
    TGlyphClassReferenceList fInputExcl;
    TGlyphClassReferenceList fLookAheadExcl;
    TContextRuleList fRules;
    TContextFlags fFlags;
};

class TAbstractChainedContextLookupSub : public TAbstractContextBaseLookupSub {
public:
    using TAbstractContextBaseLookupSub::TAbstractContextBaseLookupSub;
    bool Chained() const override { return true; }
};

class TAbstractContextLookupSub : public TAbstractContextBaseLookupSub {
public:
    using TAbstractContextBaseLookupSub::TAbstractContextBaseLookupSub;
    bool Chained() const override { return false; }
};

class TGSUBChainedContextLookupSub : public TAbstractChainedContextLookupSub {
public:
    using TAbstractChainedContextLookupSub::TAbstractChainedContextLookupSub;
};
class TGPOSChainedContextLookupSub : public TAbstractChainedContextLookupSub {
public:
    using TAbstractChainedContextLookupSub::TAbstractChainedContextLookupSub;
};
class TGSUBContextLookupSub : public TAbstractContextLookupSub {
public:
    using TAbstractContextLookupSub::TAbstractContextLookupSub;
};
class TGPOSContextLookupSub : public TAbstractContextLookupSub {
public:
    using TAbstractContextLookupSub::TAbstractContextLookupSub;
};

class TAbstractContextBaseLookup : public TAbstractFeatureSetLookup {
public:
    using TAbstractFeatureSetLookup::TAbstractFeatureSetLookup;

    int32_t ItemCount() const override { return -1; }
    void DeleteMarkedGlyphs() override;
    // Rules with a record on aLookup go; sub-tables left without rules too.
    void RemoveLookup(TAbstractFeatureSetLookup* aLookup) override;
    // A rule whose only record applies an empty lookup loses that record.
    void Optimize() override;
    // The nested lookups, nearest first, down to aDepth levels.
    void GetUsedLookups(TFeatureSetLookupReferenceList& aLookups, int32_t aDepth) const;
    bool IsReferencingTables() const;
    void CreatePrettyRuleNames(bool aForce);
    // The base record of the sub-tables that stay, then the entries of those a
    // glyph deletion takes away or changes (SaveSubTableUndoEntries).
    void SaveToUndoStream(TStream& aStream) const override;
    void LoadFromUndoStream(TStream& aStream) override;

protected:
    // drAll for a sub-table all of whose rules go, drSome for one that loses
    // rules or exclusion classes.
    TDeleteRange SubTableDeletionRange(const TAbstractFeatureSetLookupSub& aSub) const override;
};

// A plain context lookup exists only as read: its type code and every copy
// of it are chained-context ones.
class TGSUBChainedContextLookup : public TAbstractContextBaseLookup {
public:
    using TAbstractContextBaseLookup::TAbstractContextBaseLookup;
    TLookupKind GetLookupType() const override { return TLookupKind::ChainingContext; }
    std::unique_ptr<TAbstractFeatureSetLookupSub> CreateSubTable() override;
};

class TGPOSChainedContextLookup : public TAbstractContextBaseLookup {
public:
    using TAbstractContextBaseLookup::TAbstractContextBaseLookup;
    TLookupKind GetLookupType() const override { return TLookupKind::ChainedContextPositioning; }
    std::unique_ptr<TAbstractFeatureSetLookupSub> CreateSubTable() override;
};

class TGSUBContextLookup : public TAbstractContextBaseLookup {
public:
    using TAbstractContextBaseLookup::TAbstractContextBaseLookup;
    TLookupKind GetLookupType() const override { return TLookupKind::ChainingContext; }
    std::unique_ptr<TAbstractFeatureSetLookupSub> CreateSubTable() override;
};

class TGPOSContextLookup : public TAbstractContextBaseLookup {
public:
    using TAbstractContextBaseLookup::TAbstractContextBaseLookup;
    TLookupKind GetLookupType() const override { return TLookupKind::ChainedContextPositioning; }
    std::unique_ptr<TAbstractFeatureSetLookupSub> CreateSubTable() override;
};

}  // namespace qm
