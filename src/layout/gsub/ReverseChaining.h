#pragma once

#include <cstdint>
#include <memory>

#include "layout/gsub/SingleSubstitution.h"
#include "layout/lookups/ContextRule.h"
#include "layout/lookups/FeatureSetLookup.h"

// Reverse chaining single substitution (GSUB lookup type 8): one glyph at a
// time, from the end of the run towards its start, where a backtrack and a
// lookahead match around it. The substitutions live in single substitution
// lookups the rule's records name; before export they are flattened into
// glyph pairs.

namespace qm {

class TOpenTypeCoverageTable;

class TGSUBRevChainingContextLookupSub : public TAbstractFeatureSetLookupSub {
public:
    TGSUBRevChainingContextLookupSub(TOpenTypeFeatureSet* aFeatureSet,
                                     TAbstractFeatureSetLookup* aParent);
    ~TGSUBRevChainingContextLookupSub() override;

    // Backtrack and lookahead are the context; the input stays empty.
    TContextRule& Rule() { return *fRule; }
    const TContextRule& Rule() const { return *fRule; }
    bool PreparedForExport() const { return fPreparedForExport; }
    // (input glyph, substitute) pairs by input glyph, once prepared.
    const TFlatItemList& FlatList() const { return fList; }
    TContextFlags Flags() const { return fFlags; }

    // Flattens the records' substitutions into pairs and drops the records.
    void PrepareForExport();
    bool UsesLookup(const TAbstractFeatureSetLookup* aLookup) const;

    // Before export: no records; after: no pairs.
    bool Empty() const override;
    void Clear() override;
    void AssignGY14(const TAbstractFeatureSetObject& aSource) override;
    // A class of the context going away leaves the rule meaningless: it is cleared.
    void RemoveClass(TGlyphClass* aClass) override;
    int32_t ItemCount() const override { return fRule->GetItemCount(); }
    int32_t OwnedItemCount() const override { return int32_t(fList.size()) + 1; }
    // The substitute count plus the lookahead, as the common font tools count it.
    int32_t GetMaxContext() const override;
    bool ApplyToRun(TScriptSegment& aScriptSegment, int32_t aIndex,
                    int32_t aAlternateIndex) override;
    void CalculateDeletionFlags() override;
    void DeleteMarkedGlyphs() override;
    void ReferenceClasses(bool aIncludeSingle) override;
    void ReferenceLookups(bool aIncludeRev) override;
    void ReplaceLookup(TAbstractFeatureSetLookup* aOld, TAbstractFeatureSetLookup* aNew) override;
    void ResolveLookupReferences(const TFeatureSetLookupReferenceList* aLookupList) override;
    void BuildExplorer(TOTLFExplorerGroup& aGroup, const TGlyphContainer* aGlyph,
                       const TGlyphClass* aGlyphClass) override;

    // ReverseChainSingleSubstFormat1; the substitutions go into a new single
    // substitution lookup that the set appends after the table's lookups.
    void LoadFromFontBytes(const TByteReader& aTable) override;
    void SaveToFontStream(TStream& aStream, TTableOptimizer& aOptimizer) override;

    // The base record, an int32 marker 1, then the rule.
    void LoadFromProjectStreamGY13(TStream& aStream, int32_t aVersion) override;
    void SaveToProjectStreamGY14(TStream& aStream) const override;
    void SaveToUndoStream(TStream& aStream) const override;
    void LoadFromUndoStream(TStream& aStream) override;

private:
    // The pairs of the records' single substitution lookups, by input glyph.
    void BuildFlatList(TFlatItemList& aList) const;
    void AddCoverageClasses(const std::vector<std::vector<uint16_t>>& aCoverages,
                            TGlyphClassReferenceList& aList);

    std::unique_ptr<TContextRule> fRule;
    bool fPreparedForExport = false;
    TFlatItemList fList;
    TContextFlags fFlags;
};

class TGSUBRevChainingContextLookup : public TAbstractFeatureSetLookup {
public:
    using TAbstractFeatureSetLookup::TAbstractFeatureSetLookup;
    TLookupKind GetLookupType() const override { return TLookupKind::ReverseChainingContext; }
    bool IsReverse() const override { return true; }
    int32_t ItemCount() const override { return -1; }
    std::unique_ptr<TAbstractFeatureSetLookupSub> CreateSubTable() override;
    void DeleteMarkedGlyphs() override;
    // The sub-tables with a record on aLookup go.
    void RemoveLookup(TAbstractFeatureSetLookup* aLookup) override;
    // Every sub-table flattened for export.
    void SaveToInternalStream();
    // The base record of the sub-tables that stay, then the entries of those
    // a glyph deletion takes away (SaveSubTableUndoEntries).
    void SaveToUndoStream(TStream& aStream) const override;
    void LoadFromUndoStream(TStream& aStream) override;

protected:
    TDeleteRange SubTableDeletionRange(const TAbstractFeatureSetLookupSub& aSub) const override;
};

}  // namespace qm
