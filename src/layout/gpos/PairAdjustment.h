#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "layout/featureset/Explorer.h"
#include "layout/gpos/GPOSValue.h"
#include "layout/lookups/FeatureSetLookup.h"
#include "outline/FixedSizePool.h"

// Pair adjustment (GPOS lookup type 2): the kerning of the layout model.

namespace qm {

class TGlyphClass;
class TOpenTypeCoverageTable;
class TTableOptimizer;

// Pooled: a kerning lookup read from a font makes one per pair.
class TGPOSPair : public TAbstractFeatureSetObject, public TPooledObject {
public:
    TGPOSPair(TOpenTypeFeatureSet* aFeatureSet, TGlyphClass* aLeft, TGlyphClass* aRight);

    TGlyphClass* ClassFirst() const { return fClassFirst; }
    TGlyphClass* ClassSecond() const { return fClassSecond; }
    void SetClassFirst(TGlyphClass* aClass) { fClassFirst = aClass; }
    void SetClassSecond(TGlyphClass* aClass) { fClassSecond = aClass; }
    int32_t ItemIndex() const { return fItemIndex; }
    void SetItemIndex(int32_t aIndex) { fItemIndex = aIndex; }
    TGPOSValueLayers& LayersFirst() const { return fLayersFirst; }
    TGPOSValueLayers& LayersSecond() const { return fLayersSecond; }

    TValueFormats GetValueFormatsFirst() const { return fLayersFirst.GetValueFormats(); }
    TValueFormats GetValueFormatsSecond() const { return fLayersSecond.GetValueFormats(); }
    bool Matches(const TGPOSPair& aPair) const;
    bool AllEmpty() const { return fLayersFirst.AllEmpty() && fLayersSecond.AllEmpty(); }
    bool IsBasic(bool aRTL) const;
    TDeleteRange ContainsMasterMarkedForDeletion() const;
    void AssignGY14(const TAbstractFeatureSetObject& aSource) override;
    // Class ids (-1 class0), then both value lists; before version 11 one value each.
    void LoadFromProjectStreamGY13(TStream& aStream, int32_t aVersion) override;
    void SaveToProjectStreamGY14(TStream& aStream) const override;

private:
    TGlyphClass* fClassFirst;
    TGlyphClass* fClassSecond;
    int32_t fItemIndex = 0;
    // Held in the pair, not apart: kerning lookups hold tens of thousands of pairs.
    mutable TGPOSValueLayers fLayersFirst;
    mutable TGPOSValueLayers fLayersSecond;
};

// A pair in the layout explorer: "first second - value value".
class TOTLFExplorerGPOSPair : public TOTLFExplorerAction {
public:
    TOTLFExplorerGPOSPair(TOTLFExplorerBase* aParent, TGPOSPair* aGPOSPair)
        : TOTLFExplorerAction(aParent), fGPOSPair(aGPOSPair) {}
    TGPOSPair* GPOSPair() const { return fGPOSPair; }
    QString DisplayName() const override;

private:
    TGPOSPair* fGPOSPair;
};

class TGPOSPairList : public TObjectList<TGPOSPair> {
public:
    explicit TGPOSPairList(TOpenTypeFeatureSet* aFeatureSet) : fFeatureSet(aFeatureSet) {}
    TOpenTypeFeatureSet* FeatureSet() const { return fFeatureSet; }

    void AssignGY14(const TGPOSPairList& aSource);
    bool FindPair(const TGlyphClass* aFirst, const TGlyphClass* aSecond, TGPOSPair*& aPair) const;
    TValueFormats GetValueFormatsLeft() const;
    TValueFormats GetValueFormatsRight() const;
    void GetValueFormats(TValueFormats& aLeft, TValueFormats& aRight) const;
    // The first glyphs in pair order without immediate repeats (sort first).
    void BuildCoverageTable(TOpenTypeCoverageTable& aCoverage) const;
    void DeleteMarkedGlyphs();
    void RebuildIds();
    void RemoveDuplicates();
    void RemoveInvalidItems();
    // By first primary glyph, second primary glyph, ItemIndex; later
    // duplicates of a glyph pair get ItemIndex -1.
    void SortByGlyphIndex();

    // int32 count, then each pair. Loading clears first.
    virtual void LoadFromProjectStream(TStream& aStream, int32_t aVersion);
    virtual void SaveToProjectStream(TStream& aStream) const;

private:
    TOpenTypeFeatureSet* fFeatureSet;
};

// Pairs owned elsewhere, persisted as their ids; nothing is read back.
class TGPOSPairReferenceList : public TFeatureSetReferenceList<TGPOSPair> {
public:
    using TFeatureSetReferenceList::TFeatureSetReferenceList;
    void LoadFromProjectStream(TStream&, int32_t) {}
};

// The pairs of one first glyph as one written PairSet.
class TPairSetTable : public std::vector<TGPOSPair*> {
public:
    int32_t Offset() const { return fOffset; }
    void SetOffset(int32_t aOffset) { fOffset = aOffset; }
    // An earlier table of equal content whose bytes this one shares; nil for none.
    TPairSetTable* Use() const { return fUse; }
    void SetUse(TPairSetTable* aUse) { fUse = aUse; }
    QByteArray& Stream() { return fStream; }
    const QByteArray& Stream() const { return fStream; }
    // Same second glyphs and matching values, position by position.
    bool SameContent(const TPairSetTable& aOther) const;

private:
    int32_t fOffset = 0;
    TPairSetTable* fUse = nullptr;
    QByteArray fStream;
};

class TPairSetTables : public TObjectList<TPairSetTable> {
public:
    TPairSetTable* AddTable() { return AddNew<TPairSetTable>(); }
    // Each table that equals an earlier one uses it.
    void OptimizeDuplicates();
    // Empties every table's bytes.
    void Restart();
    // Offsets after a PairPos format 1 header of Count() PairSet offsets, by
    // accumulated sizes; a shared table takes its Use's offset.
    void SetOffsets();
    int64_t TotalSize() const;
};

using TGlyphPair = std::pair<TGlyphContainer*, TGlyphContainer*>;

enum TPairLookupSaveFormat : uint8_t { plsfUndefined, plsfSingle, plsfClasses };

struct TOverlappingClasses {
    bool IsOverlapping = false;
    QString Info;
};

class TGPOSPairLookupSub : public TAbstractFeatureSetLookupSub {
public:
    TGPOSPairLookupSub(TOpenTypeFeatureSet* aFeatureSet, TAbstractFeatureSetLookup* aParent);

    TGPOSPairList& Items() const { return *fItems; }
    bool PairPosFormat1() const { return fPairPosFormat1; }
    void SetPairPosFormat1(bool aValue) { fPairPosFormat1 = aValue; }
    TPairLookupSaveFormat SaveFormat() const { return fSaveFormat; }
    void SetSaveFormat(TPairLookupSaveFormat aFormat) { fSaveFormat = aFormat; }
    // Whether written sub-tables pack their pieces to overlap (the export option).
    void SetCompactStorage(bool aValue) { fCompactStorage = aValue; }
    // The value formats a font declared for the sub-table, kept beside those
    // its values need: a declared second format makes every pair the
    // sub-table answers for take its second glyph along, zeros or not.
    TValueFormats DeclaredFormatFirst() const { return fDeclaredFirst; }
    TValueFormats DeclaredFormatSecond() const { return fDeclaredSecond; }
    void SetDeclaredFormats(TValueFormats aFirst, TValueFormats aSecond);

    bool Empty() const override { return fItems->IsEmpty(); }
    void Clear() override { fItems->Clear(); }
    int32_t ItemCount() const override { return int32_t(fItems->Count()); }
    int32_t FullItemCount() const override;
    // Kerns the slot at aIndex with the next slot the lookup flags keep; the
    // first pair whose classes hold both glyphs wins.
    bool ApplyToRun(TScriptSegment& aScriptSegment, int32_t aIndex,
                    int32_t aAlternateIndex) override;
    // A glyph no pair starts with, in a segment long enough for the pair index.
    bool DeclinesGlyph(TScriptSegment& aScriptSegment, const TGlyphContainer* aGlyph) override;
    int32_t GetContextInputCount() const override { return 2; }
    int32_t GetMaxContext() const override { return 2; }
    bool Matches(const TAbstractFeatureSetLookupSub& aOther) const override;
    void AssignGY14(const TAbstractFeatureSetObject& aSource) override;
    void UpdateInternalFlags(TStream& aExtraData) override;

    // The formats of the values and the declared ones.
    TValueFormats GetValueFormatsLeft() const;
    TValueFormats GetValueFormatsRight() const;
    // Both at once, in one pass over the pairs.
    void GetValueFormats(TValueFormats& aLeft, TValueFormats& aRight) const;

    void ForceDefault(TFontMaster* aMaster) override;
    void ForceIntersections() override;
    void DeleteVarLayers() override;
    void DeleteMaster(TFontMaster* aMaster) override;
    void Reinterpolate(TFontMaster* aMaster) override;
    void ClearValues() override;
    void RemoveClass(TGlyphClass* aClass) override;
    void BreakClass(TGlyphClass* aClass) override;
    // Every pair becomes glyph pairs that mean what the class pairs meant,
    // the pairs a later sub-table would take from a covered glyph included.
    void BreakAllItems();
    void ReferenceClasses(bool aIncludeSingle) override;
    void RemoveInvalidItems() override;
    void DeleteMarkedGlyphs() override { fItems->DeleteMarkedGlyphs(); }
    void SortItems() override;
    void RemoveUnindexedItems() { fItems->RemoveDuplicates(); }
    void RemoveDuplicatePairs();
    bool GetInputClass(int32_t aIndex, TGlyphClass& aClass) const;
    // Multi-glyph classes become glyph pairs, which are then regrouped into
    // class pairs by equal values and side bearings.
    void AutoClass() override;
    void BuildExplorer(TOTLFExplorerGroup& aGroup, const TGlyphContainer* aGlyph,
                       const TGlyphClass* aGlyphClass) override;
    bool PairExists(const TGlyphClass* aLeft, const TGlyphClass* aRight) const;
    void OverlappingClasses(TOverlappingClasses& aResult) const;
    void DetermineFormat();
    // Every multi-glyph class this sub-table uses becomes single glyphs.
    void BreakReferencedClasses();
    // Classes that share glyphs become disjoint classes with the same pairs:
    // the sub-table keeps its class form.
    void SeparateOverlappingClasses();

    // Breaking for glyph pairs, then trial writes and splits until every
    // piece fits its 16-bit offsets.
    void PrepareForSave() override;
    void PrepareForFontSave() override;

    // Reads the PosFormat word, then the sub-table.
    void LoadFromFontBytes(const TByteReader& aTable) override;
    void SaveToFontStream(TStream& aStream, TTableOptimizer& aOptimizer) override;

    // The base record, then the pair list.
    void LoadFromProjectStreamGY13(TStream& aStream, int32_t aVersion) override;
    void SaveToProjectStreamGY14(TStream& aStream) const override;
    // The pairs that lose a class to glyph deletion, with their positions.
    void SaveToUndoStream(TStream& aStream) const override;
    void LoadFromUndoStream(TStream& aStream) override;
    // The pairs whose values touch a master marked for deletion.
    void SaveToUndoStreamMasters(TStream& aStream) const override;
    void LoadFromUndoStreamMasters(TStream& aStream) override;

private:
    void SaveFormat1(TStream& aStream, TTableOptimizer& aOptimizer, int64_t aStart);
    void SaveFormat2(TStream& aStream, TTableOptimizer& aOptimizer, int64_t aStart);
    void LoadFormat1(const TByteReader& aTable);
    void LoadFormat2(const TByteReader& aTable);
    int64_t TrialSize();
    // The glyph pairs of this sub-table's covered first glyphs that its
    // class form answers for and glyph pairs would not: those a later
    // sub-table of the lookup kerns, and, where it adjusts second glyphs,
    // those whose second glyph starts a pair (some more than once).
    std::vector<TGlyphPair> ClaimedLaterPairs() const;
    // An empty glyph pair for each, after the pairs there are.
    void AddClaimedPairs(const std::vector<TGlyphPair>& aClaimed);

    // A size the written glyph-pair sub-table cannot exceed, counted without
    // writing; -1 when it cannot be counted so (class pairs, variable values).
    int64_t Format1SizeBound() const;
    // The same for class pairs; -1 for variable values.
    int64_t Format2SizeBound() const;
    // The sorted glyph pairs as one PairSet per first glyph, equal ones shared.
    void BuildPairSetTables(TPairSetTables& aTables) const;
    // Moves part of the pairs into a new sub-table after this one; whether it did.
    bool Split();
    TGPOSPairLookupSub* InsertAutoSplit();

    std::unique_ptr<TGPOSPairList> fItems;
    TValueFormats fDeclaredFirst = 0;
    TValueFormats fDeclaredSecond = 0;
    bool fPairPosFormat1 = false;
    bool fCompactStorage = false;
    TPairLookupSaveFormat fSaveFormat = plsfUndefined;
};

// The glyph pairs that writing spells out and that grow with the font
// (kerning against class 0, the pairs a class table answers for beyond its
// cells), counted while one save preparation runs on this thread and
// reported as one warning when it ends; without one, each sub-table reports
// its own.
class TGlyphPairGrowthReport {
public:
    TGlyphPairGrowthReport();
    ~TGlyphPairGrowthReport();
    TGlyphPairGrowthReport(const TGlyphPairGrowthReport&) = delete;
    TGlyphPairGrowthReport& operator=(const TGlyphPairGrowthReport&) = delete;
    static void Count(const QString& aLookup, int64_t aFromClass0, int64_t aClaimed);

private:
    static QString Message(const QStringList& aLookups, int64_t aFromClass0, int64_t aClaimed);

    TGlyphPairGrowthReport* fOuter;
    QStringList fLookups;
    int64_t fFromClass0 = 0;
    int64_t fClaimed = 0;
};

class TGPOSPairLookup : public TAbstractFeatureSetLookup {
public:
    using TAbstractFeatureSetLookup::TAbstractFeatureSetLookup;
    TLookupKind GetLookupType() const override { return TLookupKind::PairAdjustment; }
    std::unique_ptr<TAbstractFeatureSetLookupSub> CreateSubTable() override;
    // Decides every sub-table's format, then prepares them from the last to the first.
    void PrepareForFontSave() override;
    TGPOSPairLookupSub* SubTable(qsizetype aIndex) const;
    // Copies the values of aSrcLookup (a pair lookup of another set) at
    // aSrcLayer into aDstMaster, matching pairs by class names.
    void ImportMaster(TFontMaster* aDstMaster, const TAbstractFeatureSetLookup& aSrcLookup,
                      TFontMaster* aSrcLayer) override;
};

}  // namespace qm
