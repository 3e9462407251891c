#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "core/ObjectEx.h"
#include "rtl/Exceptions.h"

// Regrouping of glyph-by-glyph kerning into class kerning: blocks of glyph
// pairs with equal values, among glyphs of equal side bearings, become one
// class pair. Only the default master's values are considered.

namespace qm {

class TFontContainer;
class TGlyphClass;
class TGlyphContainer;
class TGPOSPair;
class TGPOSPairLookup;
class TGPOSPairLookupSub;
class TGPOSSingle;
class TGPOSSingleLookup;
class TGPOSSingleLookupSub;
class TGPOSValueLayers;
class TOpenTypeFeatureSet;

QM_DECLARE_EXCEPTION(EKernConverterException, Exception);

class TAbstractKernConverter : public TObjectEx {
public:
    explicit TAbstractKernConverter(TOpenTypeFeatureSet* aFeatureSet) : fFeatureSet(aFeatureSet) {}

    TOpenTypeFeatureSet* FeatureSet() const { return fFeatureSet; }
    TFontContainer* FontContainer() const;
    void RaiseException(const QString& aMessage) const override;

    void Convert() {
        ConvertLookups();
        AfterConvert();
    }
    // Every single and pair adjustment lookup of the set, each sorted afterwards.
    virtual void ConvertLookups();
    virtual void AfterConvert() {}
    virtual void ConvertPairLookupSub(TGPOSPairLookupSub&) {}
    virtual void ConvertSingleLookupSub(TGPOSSingleLookupSub&) {}
    virtual void ConvertPairLookup(TGPOSPairLookup& aLookup);
    virtual void ConvertSingleLookup(TGPOSSingleLookup& aLookup);

private:
    TOpenTypeFeatureSet* fFeatureSet;
};

struct TSearchTreeLevel2Node {
    int32_t Glyph = 0;
    bool Marked = false;
    TGPOSPair* Pair = nullptr;
    void Mark() { Marked = true; }
};

struct TSearchTreeLevel1Node {
    int32_t Glyph = 0;
    std::vector<TSearchTreeLevel2Node> Level2;
};

// The glyph pairs of a sub-table by first, then second glyph index, both
// levels ascending, so that finding a pair is two binary searches.
class TKernPairSearchTree {
public:
    // Sorts the sub-table's items and takes its glyph pairs.
    void BuildFromLookup(TGPOSPairLookupSub& aLookup);
    // Marked nodes are no longer found.
    bool FindPair(int32_t aLeftGlyph, int32_t aRightGlyph, TSearchTreeLevel2Node*& aNode);
    void RemoveMarked();
    void Clear();
    qsizetype PairCount() const;

private:
    std::vector<TSearchTreeLevel1Node> fLevel1;
};

struct TKernGridCell {
    int32_t Row = 0;
    int32_t Col = 0;
    bool Marked = false;
    TGPOSPair* Pair = nullptr;
    TSearchTreeLevel2Node* Data = nullptr;
};

// One row or column of the grid.
struct TKernGridColumn {
    TGlyphContainer* Glyph = nullptr;
    int32_t Weight = 0;
};

// Rows of first glyphs by columns of second glyphs. Lines are hidden by
// moving them behind the visible ones, which stay the first of each list.
class TKernGrid : public TObjectEx {
public:
    void RaiseException(const QString& aMessage) const override;
    void Clear();
    void AddRow(TGlyphContainer* aGlyph);
    void AddColumn(TGlyphContainer* aGlyph);
    // One cell per row and column; call after the lines are added.
    void AddCells();
    int32_t RowCount() const { return fRowCount; }
    int32_t ColumnCount() const { return fColCount; }
    int32_t CellCount() const { return fRowCount * fColCount; }
    // The visible line at aIndex: "Row index out of bounds (%d)" /
    // "Column index out of bounds (%d)" outside them.
    TKernGridColumn& GetRow(int32_t aIndex);
    TKernGridColumn& GetColumn(int32_t aIndex);
    // The cell of the visible row and column at these places.
    TKernGridCell& VisibleCell(int32_t aRow, int32_t aCol);
    std::vector<TKernGridCell>& Cells() { return fCells; }
    void CalculateWeights();
    int32_t TotalRowWeight() const;
    int32_t TotalColWeight() const;
    // Lowest weight; ties to the higher first code point, then the earlier line.
    int32_t LowestWeightRow() const;
    int32_t LowestWeightCol() const;
    void HideRow(int32_t aIndex);
    void HideColumn(int32_t aIndex);
    // Every line visible again, in its present order.
    void Reset();
    // The pairs of the visible cells; the cells forget them and their tree nodes are marked.
    void ExtractPairs(std::vector<TGPOSPair*>& aPairs);

private:
    int32_t LowestWeight(const std::vector<TKernGridColumn>& aLines,
                         const std::vector<int32_t>& aOrder, int32_t aCount) const;

    std::vector<TKernGridColumn> fRows;
    std::vector<TKernGridColumn> fColumns;
    // Line indexes, the visible ones first.
    std::vector<int32_t> fRowOrder;
    std::vector<int32_t> fColOrder;
    int32_t fRowCount = 0;
    int32_t fColCount = 0;
    // Row-major by line index.
    std::vector<TKernGridCell> fCells;
};

class TAdvancedPairToClassKernConverter : public TAbstractKernConverter {
public:
    using TAbstractKernConverter::TAbstractKernConverter;
    // Rewrites the sub-table's glyph pairs into class pairs where a value is
    // shared by a block of at least four pairs.
    void ConvertPairLookupSub(TGPOSPairLookupSub& aLookupSub) override;

private:
    // Glyphs of equal rounded side bearing of the default master, by bearing
    // then glyph index.
    static std::vector<std::vector<TGlyphContainer*>> GroupBySideBearing(
        std::vector<TGlyphContainer*> aGlyphs, bool aRight);
    // The grid of one left and one right group; the number of pairs it holds.
    qsizetype BuildGrid(const std::vector<TGlyphContainer*>& aLeftGroup,
                        const std::vector<TGlyphContainer*>& aRightGroup);
    // Pairs of the grid's block turned into one class pair; whether a block was found.
    bool ProcessGridPass(TGPOSPairLookupSub& aLookupSub, std::vector<TGPOSPair*>& aRemoved);
    // Takes aPairs out of the sub-table, the others keeping their order, and
    // hands them to the garbage collector.
    static void RemovePairs(TGPOSPairLookupSub& aLookupSub, const std::vector<TGPOSPair*>& aPairs);
    TGlyphClass* ClassOf(std::vector<TGlyphContainer*> aGlyphs);

    TKernPairSearchTree fSearchTree;
    TKernGrid fGrid;
};

// The single adjustments of one value, in item order.
class TSingleAdjArrayEntry {
public:
    explicit TSingleAdjArrayEntry(TGPOSSingle* aEntry) : fEntry(aEntry) {}
    TGPOSSingle* Entry() const { return fEntry; }

private:
    TGPOSSingle* fEntry;
};

class TSingeAdjArrayRow {
public:
    explicit TSingeAdjArrayRow(TGPOSSingle* aFirst);
    // The values of the row's first item, every master layer.
    const TGPOSValueLayers& Value() const;
    std::vector<TSingleAdjArrayEntry>& Entries() { return fEntries; }
    const std::vector<TSingleAdjArrayEntry>& Entries() const { return fEntries; }

private:
    std::vector<TSingleAdjArrayEntry> fEntries;
};

class TSingeAdjArray : public std::vector<TSingeAdjArrayRow> {
public:
    // The first row whose values match aValue on every master layer.
    bool FindByValue(const TGPOSValueLayers& aValue, TSingeAdjArrayRow*& aRow);
};

// Single adjustments of equal values, four or more, become one class item.
class TAdvancedSingleToClassKernConverter : public TAbstractKernConverter {
public:
    using TAbstractKernConverter::TAbstractKernConverter;
    void ConvertSingleLookupSub(TGPOSSingleLookupSub& aLookupSub) override;

private:
    TSingeAdjArray fArray;
};

}  // namespace qm
