#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "layout/featureset/Explorer.h"
#include "layout/gpos/GPOSValue.h"
#include "layout/lookups/FeatureSetLookup.h"

// Single adjustment (GPOS lookup type 1): a glyph class moved or widened by
// one value per master.

namespace qm {

class TGlyphClass;
class TOpenTypeCoverageTable;
class TTableOptimizer;

class TGPOSSingle : public TAbstractFeatureSetObject {
public:
    TGPOSSingle(TOpenTypeFeatureSet* aFeatureSet, TGlyphClass* aGlyphClass);

    // Nil marks an item that lost its class.
    TGlyphClass* GlyphClass() const { return fGlyphClass; }
    void SetGlyphClass(TGlyphClass* aClass) { fGlyphClass = aClass; }
    int32_t ItemIndex() const { return fItemIndex; }
    void SetItemIndex(int32_t aIndex) { fItemIndex = aIndex; }
    TGPOSValueLayers& Layers() const { return fLayers; }
    // The first layer's value; raises on an item without layers.
    const TOTGPOSValue& ValueNoMoreUse() const;

    TValueFormats GetValueFormats() const { return fLayers.GetValueFormats(); }
    // Matching classes and matching first-layer values.
    bool Matches(const TGPOSSingle& aSingle) const;
    void AssignGY14(const TAbstractFeatureSetObject& aSource) override;
    // The class id (-1 class0), then the value layers; before version 11 the older form.
    void LoadFromProjectStreamGY13(TStream& aStream, int32_t aVersion) override;
    void SaveToProjectStreamGY14(TStream& aStream) const override;

private:
    TGlyphClass* fGlyphClass;
    int32_t fItemIndex = 0;
    mutable TGPOSValueLayers fLayers;
};

// An item in the layout explorer: "class - value".
class TOTLFExplorerGPOSSingle : public TOTLFExplorerAction {
public:
    TOTLFExplorerGPOSSingle(TOTLFExplorerBase* aParent, TGPOSSingle* aGPOSSingle)
        : TOTLFExplorerAction(aParent), fGPOSSingle(aGPOSSingle) {}
    TGPOSSingle* GPOSSingle() const { return fGPOSSingle; }
    QString DisplayName() const override;

private:
    TGPOSSingle* fGPOSSingle;
};

class TGPOSSingleList : public TObjectList<TGPOSSingle> {
public:
    explicit TGPOSSingleList(TOpenTypeFeatureSet* aFeatureSet) : fFeatureSet(aFeatureSet) {}
    TOpenTypeFeatureSet* FeatureSet() const { return fFeatureSet; }

    // Every item carries the first item's values on every master layer: a
    // format 1 sub-table can hold them. A list of one item is True.
    bool AllValuesEqual() const;
    TValueFormats GetValueFormats() const;
    // Every glyph of every item's class, item after item.
    void BuildCoverageTable(TOpenTypeCoverageTable& aCoverage) const;
    bool FindSingle(const TGlyphClass* aClass, TGPOSSingle*& aSingle) const;
    void RebuildIds();
    // By the primary glyph; of several items of one glyph the earliest keeps
    // its index and stays first, the later ones get -1 and follow it.
    void SortByGlyphIndex();
    void DeleteMarkedGlyphs();
    void RemoveClass(const TGlyphClass* aClass);
    void RemoveUnindexed();
    void RemoveInvalidItems();
    void ReferenceClasses(bool aIncludeSingle);
    void AssignGY14(const TGPOSSingleList& aSource);

    // int32 count, then each item. Loading clears first.
    void LoadFromProjectStream(TStream& aStream, int32_t aVersion);
    void SaveToProjectStream(TStream& aStream) const;

private:
    TOpenTypeFeatureSet* fFeatureSet;
};

class TGPOSSingleLookupSub : public TAbstractFeatureSetLookupSub {
public:
    TGPOSSingleLookupSub(TOpenTypeFeatureSet* aFeatureSet, TAbstractFeatureSetLookup* aParent);

    TGPOSSingleList& Items() const { return *fItems; }
    TValueFormats GetValueFormats() const { return fItems->GetValueFormats(); }
    bool ItemExists(const TGlyphClass* aClass) const;

    bool Empty() const override { return fItems->IsEmpty(); }
    void Clear() override { fItems->Clear(); }
    void AssignGY14(const TAbstractFeatureSetObject& aSource) override;
    int32_t ItemCount() const override { return int32_t(fItems->Count()); }
    int32_t FullItemCount() const override;
    int32_t GetMaxContext() const override { return 1; }
    // The first item whose class holds the glyph adds its value at the
    // segment's location; glyphs the lookup flags skip are left alone.
    bool ApplyToRun(TScriptSegment& aScriptSegment, int32_t aIndex,
                    int32_t aAlternateIndex) override;
    bool Matches(const TAbstractFeatureSetLookupSub& aOther) const override;

    void ForceDefault(TFontMaster* aMaster) override;
    void ForceIntersections() override;
    void DeleteVarLayers() override;
    void DeleteMaster(TFontMaster* aMaster) override;
    void Reinterpolate(TFontMaster* aMaster) override;
    void ClearValues() override;
    void BreakClass(TGlyphClass* aClass) override;
    void RemoveClass(TGlyphClass* aClass) override { fItems->RemoveClass(aClass); }
    void ReferenceClasses(bool aIncludeSingle) override {
        fItems->ReferenceClasses(aIncludeSingle);
    }
    void RemoveInvalidItems() override;
    void DeleteMarkedGlyphs() override;
    void SortItems() override;
    void RemoveUnindexedItems() { fItems->RemoveUnindexed(); }
    bool GetInputClass(int32_t aIndex, TGlyphClass& aClass) const;
    // Single glyphs of equal values, four or more, become one class item.
    void AutoClass() override;
    void BuildExplorer(TOTLFExplorerGroup& aGroup, const TGlyphContainer* aGlyph,
                       const TGlyphClass* aGlyphClass) override;
    // Every multi-glyph class this sub-table uses becomes single glyphs.
    void BreakReferencedClasses();

    // One item per glyph, in glyph order, the first item of a glyph kept.
    void PrepareForFontSave() override;
    // Items beyond what 16-bit offsets reach move to a new sub-table behind this one.
    void PrepareForSave() override;

    // Reads the PosFormat word, then format 1 (one value for the coverage)
    // or 2 (a value per glyph); other formats read as empty.
    void LoadFromFontBytes(const TByteReader& aTable) override;
    // Format 1 when every item has the same values, else format 2.
    void SaveToFontStream(TStream& aStream, TTableOptimizer& aOptimizer) override;

    // The base record, then the item list.
    void LoadFromProjectStreamGY13(TStream& aStream, int32_t aVersion) override;
    void SaveToProjectStreamGY14(TStream& aStream) const override;
    // The items that lose their class to glyph deletion, with their positions.
    void SaveToUndoStream(TStream& aStream) const override;
    void LoadFromUndoStream(TStream& aStream) override;
    // The items whose values touch a master marked for deletion.
    void SaveToUndoStreamMasters(TStream& aStream) const override;
    void LoadFromUndoStreamMasters(TStream& aStream) override;

private:
    std::unique_ptr<TGPOSSingleList> fItems;
};

class TGPOSSingleLookup : public TAbstractFeatureSetLookup {
public:
    using TAbstractFeatureSetLookup::TAbstractFeatureSetLookup;
    TLookupKind GetLookupType() const override { return TLookupKind::SingleAdjustment; }
    std::unique_ptr<TAbstractFeatureSetLookupSub> CreateSubTable() override;
    TGPOSSingleLookupSub* SubTable(qsizetype aIndex) const;
    // Sub-tables without items have no format: they are left out.
    void PrepareForFontSave() override;
    // The first item of any sub-table whose class is named aName; nil for none.
    TGPOSSingle* FindSingleByClassName(const QString& aName) const;
    // Copies the values of aSrcLookup (a single adjustment of another set)
    // at aSrcLayer into aDstMaster, matching items by class names.
    void ImportMaster(TFontMaster* aDstMaster, const TAbstractFeatureSetLookup& aSrcLookup,
                      TFontMaster* aSrcLayer) override;
};

}  // namespace qm
