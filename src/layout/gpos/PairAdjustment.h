#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "layout/gpos/GPOSValue.h"
#include "layout/lookups/FeatureSetLookup.h"

// Pair adjustment (GPOS lookup type 2): the kerning of the layout model.

namespace qm {

class TGlyphClass;
class TOpenTypeCoverageTable;
class TTableOptimizer;

class TGPOSPair : public TAbstractFeatureSetObject {
public:
    TGPOSPair(TOpenTypeFeatureSet* aFeatureSet, TGlyphClass* aLeft, TGlyphClass* aRight);

    TGlyphClass* ClassFirst() const { return fClassFirst; }
    TGlyphClass* ClassSecond() const { return fClassSecond; }
    void SetClassFirst(TGlyphClass* aClass) { fClassFirst = aClass; }
    void SetClassSecond(TGlyphClass* aClass) { fClassSecond = aClass; }
    int32_t ItemIndex() const { return fItemIndex; }
    void SetItemIndex(int32_t aIndex) { fItemIndex = aIndex; }
    TGPOSValueLayers& LayersFirst() const { return *fLayersFirst; }
    TGPOSValueLayers& LayersSecond() const { return *fLayersSecond; }

    TValueFormats GetValueFormatsFirst() const { return fLayersFirst->GetValueFormats(); }
    TValueFormats GetValueFormatsSecond() const { return fLayersSecond->GetValueFormats(); }
    bool Matches(const TGPOSPair& aPair) const;
    bool AllEmpty() const { return fLayersFirst->AllEmpty() && fLayersSecond->AllEmpty(); }
    bool IsBasic(bool aRTL) const;
    TDeleteRange ContainsMasterMarkedForDeletion() const;
    void AssignGY14(const TAbstractFeatureSetObject& aSource) override;

private:
    TGlyphClass* fClassFirst;
    TGlyphClass* fClassSecond;
    int32_t fItemIndex = 0;
    std::unique_ptr<TGPOSValueLayers> fLayersFirst;
    std::unique_ptr<TGPOSValueLayers> fLayersSecond;
};

class TGPOSPairList : public TObjectList<TGPOSPair> {
public:
    explicit TGPOSPairList(TOpenTypeFeatureSet* aFeatureSet) : fFeatureSet(aFeatureSet) {}
    TOpenTypeFeatureSet* FeatureSet() const { return fFeatureSet; }

    void AssignGY14(const TGPOSPairList& aSource);
    bool FindPair(const TGlyphClass* aFirst, const TGlyphClass* aSecond, TGPOSPair*& aPair) const;
    TValueFormats GetValueFormatsLeft() const;
    TValueFormats GetValueFormatsRight() const;
    // The first glyphs in pair order without immediate repeats (sort first).
    void BuildCoverageTable(TOpenTypeCoverageTable& aCoverage) const;
    void DeleteMarkedGlyphs();
    void RebuildIds();
    void RemoveDuplicates();
    void RemoveInvalidItems();
    // By first primary glyph, second primary glyph, ItemIndex; later
    // duplicates of a glyph pair get ItemIndex -1.
    void SortByGlyphIndex();

private:
    TOpenTypeFeatureSet* fFeatureSet;
};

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

    bool Empty() const override { return fItems->IsEmpty(); }
    void Clear() override { fItems->Clear(); }
    int32_t ItemCount() const override { return int32_t(fItems->Count()); }
    int32_t FullItemCount() const override;
    int32_t GetContextInputCount() const override { return 2; }
    int32_t GetMaxContext() const override { return 2; }
    bool Matches(const TAbstractFeatureSetLookupSub& aOther) const override;
    void AssignGY14(const TAbstractFeatureSetObject& aSource) override;
    void UpdateInternalFlags(TStream& aExtraData) override;

    TValueFormats GetValueFormatsLeft() const;
    TValueFormats GetValueFormatsRight() const;

    void ForceDefault(TFontMaster* aMaster) override;
    void ForceIntersections() override;
    void DeleteVarLayers() override;
    void DeleteMaster(TFontMaster* aMaster) override;
    void Reinterpolate(TFontMaster* aMaster) override;
    void ClearValues() override;
    void RemoveClass(TGlyphClass* aClass) override;
    void BreakClass(TGlyphClass* aClass) override;
    void BreakAllItems();
    void ReferenceClasses(bool aIncludeSingle) override;
    void RemoveInvalidItems() override;
    void DeleteMarkedGlyphs() override { fItems->DeleteMarkedGlyphs(); }
    void SortItems() override;
    void RemoveUnindexedItems() { fItems->RemoveDuplicates(); }
    void RemoveDuplicatePairs();
    bool GetInputClass(int32_t aIndex, TGlyphClass& aClass) const;
    bool PairExists(const TGlyphClass* aLeft, const TGlyphClass* aRight) const;
    void OverlappingClasses(TOverlappingClasses& aResult) const;
    void DetermineFormat();
    // Every multi-glyph class this sub-table uses becomes single glyphs.
    void BreakReferencedClasses();

    // Breaking for glyph pairs, then trial writes and splits until every
    // piece fits its 16-bit offsets.
    void PrepareForSave() override;
    void PrepareForFontSave() override;

    // The stream stands after the PosFormat word.
    void LoadFromFontStream(TStream& aStream, uint16_t aPosFormat);
    void SaveToFontStream(TStream& aStream, TTableOptimizer& aOptimizer);

private:
    void SaveFormat1(TStream& aStream, TTableOptimizer& aOptimizer, int64_t aStart);
    void SaveFormat2(TStream& aStream, TTableOptimizer& aOptimizer, int64_t aStart);
    void LoadFormat1(TStream& aStream, int64_t aStart);
    void LoadFormat2(TStream& aStream, int64_t aStart);
    int64_t TrialSize();
    // Moves part of the pairs into a new sub-table after this one; whether it did.
    bool Split();
    TGPOSPairLookupSub* InsertAutoSplit();

    std::unique_ptr<TGPOSPairList> fItems;
    bool fPairPosFormat1 = false;
    bool fCompactStorage = false;
    TPairLookupSaveFormat fSaveFormat = plsfUndefined;
};

class TGPOSPairLookup : public TAbstractFeatureSetLookup {
public:
    using TAbstractFeatureSetLookup::TAbstractFeatureSetLookup;
    int32_t GetLookupType() const override { return 2; }
    std::unique_ptr<TAbstractFeatureSetLookupSub> CreateSubTable() override;
    // Decides every sub-table's format, then prepares them from the last to the first.
    void PrepareForFontSave() override;
    TGPOSPairLookupSub* SubTable(qsizetype aIndex) const;
};

// Registers the pair lookup for its internal type code and GPOS lookup type 2.
void RegisterPairAdjustmentLookup();

}  // namespace qm
