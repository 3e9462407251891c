/*
 * Replaces kerning items between individual glyphs by fewer class-based items with the same
 * values. ConvertLookups hands each single or pair sub-table to the converter's own method. For
 * pairs, glyphs are grouped by the side bearing that faces the partner, each combination of groups
 * fills a grid from a search tree, and blocks of one value are cut out of that grid as class
 * pairs. Grid cells point into tree nodes, and both point to pairs the sub-table owns, so replaced
 * pairs are collected first and freed at the very end.
 */
#include "layout/gpos/ClassKernConverter.h"

#include <QSet>
#include <algorithm>
#include <array>
#include <map>

#include "core/GarbageCollector.h"
#include "core/PerformanceManager.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/container/lists/GlyphOrdering.h"
#include "glyph/layers/OutlineMetrics.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/featureset/GlyphClass.h"
#include "layout/gpos/PairAdjustment.h"
#include "layout/gpos/SingleAdjustment.h"
#include "variations/masters/FontMasters.h"

namespace qm {

// --- TAbstractKernConverter

TFontContainer* TAbstractKernConverter::FontContainer() const {
    return fFeatureSet->FontContainer();
}

void TAbstractKernConverter::RaiseException(const QString& aMessage) const {
    throw EKernConverterException(aMessage);
}

void TAbstractKernConverter::ConvertLookups() {
    TFeatureSetLookupList& lookups = fFeatureSet->Lookups();
    for (qsizetype i = 0; i < lookups.Count(); ++i) {
        TAbstractFeatureSetLookup* lookup = lookups.Items(i);
        if (auto* single = dynamic_cast<TGPOSSingleLookup*>(lookup))
            ConvertSingleLookup(*single);
        else if (auto* pair = dynamic_cast<TGPOSPairLookup*>(lookup))
            ConvertPairLookup(*pair);
        else
            continue;
        // Conversion appends new class items, so the lookup is put back in order. Lookups of other
        // kinds skip this through the continue above.
        lookup->SortItems();
    }
}

void TAbstractKernConverter::ConvertSingleLookup(TGPOSSingleLookup& aLookup) {
    for (qsizetype i = 0; i < aLookup.SubTables().Count(); ++i)
        ConvertSingleLookupSub(*aLookup.SubTable(i));
}

void TAbstractKernConverter::ConvertPairLookup(TGPOSPairLookup& aLookup) {
    for (qsizetype i = 0; i < aLookup.SubTables().Count(); ++i)
        ConvertPairLookupSub(*aLookup.SubTable(i));
}

// --- TKernPairSearchTree

void TKernPairSearchTree::BuildFromLookup(TGPOSPairLookupSub& aLookup) {
    fLevel1.clear();
    {
        const TPerformanceTimerScope timer(QStringLiteral("TKernPairSearchTree.SortLookup"));
        aLookup.SortItems();
    }
    // Pairs with a missing class or a class of several glyphs stay out of the tree, and so are
    // neither regrouped nor removed.
    for (TGPOSPair* pair : aLookup.Items()) {
        if (pair->ClassFirst() == nullptr || pair->ClassSecond() == nullptr ||
            !pair->ClassFirst()->IsSingleClass() || !pair->ClassSecond()->IsSingleClass())
            continue;
        const int32_t first = pair->ClassFirst()->PrimaryGlyphIndex();
        // Comparing with the last node is enough because the sort has put pairs with the same
        // first glyph next to each other. The binary searches in FindPair rely on the same order.
        if (fLevel1.empty() || fLevel1.back().Glyph != first)
            fLevel1.push_back(TSearchTreeLevel1Node{first, {}});
        fLevel1.back().Level2.push_back(
            TSearchTreeLevel2Node{pair->ClassSecond()->PrimaryGlyphIndex(), false, pair});
    }
}

// Finds an unmarked pair by two binary searches, first glyph and then second. The node returned
// lies inside the tree's vectors, so it is valid only until the tree is rebuilt, cleared or purged
// by RemoveMarked.
bool TKernPairSearchTree::FindPair(int32_t aLeftGlyph, int32_t aRightGlyph,
                                   TSearchTreeLevel2Node*& aNode) {
    aNode = nullptr;
    const auto level1 =
        std::lower_bound(fLevel1.begin(), fLevel1.end(), aLeftGlyph,
                         [](const TSearchTreeLevel1Node& a, int32_t b) { return a.Glyph < b; });
    if (level1 == fLevel1.end() || level1->Glyph != aLeftGlyph) return false;
    auto& nodes = level1->Level2;
    auto level2 =
        std::lower_bound(nodes.begin(), nodes.end(), aRightGlyph,
                         [](const TSearchTreeLevel2Node& a, int32_t b) { return a.Glyph < b; });
    // Duplicates of a glyph pair sort after the kept one.
    for (; level2 != nodes.end() && level2->Glyph == aRightGlyph; ++level2)
        if (!level2->Marked) {
            aNode = &*level2;
            return true;
        }
    return false;
}

// Erasing keeps the remaining order, so FindPair still works, but it moves nodes: pointers handed
// out before are no longer valid. First-level nodes left without partners go too.
void TKernPairSearchTree::RemoveMarked() {
    for (TSearchTreeLevel1Node& node : fLevel1)
        std::erase_if(node.Level2, [](const TSearchTreeLevel2Node& a) { return a.Marked; });
    std::erase_if(fLevel1, [](const TSearchTreeLevel1Node& a) { return a.Level2.empty(); });
}

void TKernPairSearchTree::Clear() {
    const TPerformanceTimerScope timer(QStringLiteral("TKernPairSearchTree.Clear"));
    fLevel1.clear();
}

// Marked pairs count until RemoveMarked has dropped them.
qsizetype TKernPairSearchTree::PairCount() const {
    qsizetype result = 0;
    for (const TSearchTreeLevel1Node& node : fLevel1)
        result += qsizetype(node.Level2.size());
    return result;
}

// --- TKernGrid

void TKernGrid::RaiseException(const QString& aMessage) const {
    throw EKernConverterException(aMessage);
}

void TKernGrid::Clear() {
    fRows.clear();
    fColumns.clear();
    fRowOrder.clear();
    fColOrder.clear();
    fCells.clear();
    fRowCount = fColCount = 0;
}

void TKernGrid::AddRow(TGlyphContainer* aGlyph) {
    // The order list maps a visible index to a stored row. New rows are appended in place, so the
    // mapping starts as the identity.
    fRowOrder.push_back(int32_t(fRows.size()));
    fRows.push_back(TKernGridColumn{aGlyph, 0});
    fRowCount = int32_t(fRows.size());
}

void TKernGrid::AddColumn(TGlyphContainer* aGlyph) {
    fColOrder.push_back(int32_t(fColumns.size()));
    fColumns.push_back(TKernGridColumn{aGlyph, 0});
    fColCount = int32_t(fColumns.size());
}

// Call after the last AddRow and AddColumn: cells are stored row by row with the number of columns
// as stride, so a later column would shift the addressing. Row and Col hold stored positions,
// which hiding doesn't change.
void TKernGrid::AddCells() {
    fCells.clear();
    fCells.reserve(fRows.size() * fColumns.size());
    for (int32_t r = 0; r < int32_t(fRows.size()); ++r)
        for (int32_t c = 0; c < int32_t(fColumns.size()); ++c)
            fCells.push_back(TKernGridCell{r, c, false, nullptr, nullptr});
}

// The index counts visible rows, and hidden ones are out of bounds. With row order {0, 2, 1},
// index 1 gives stored row 2.
TKernGridColumn& TKernGrid::GetRow(int32_t aIndex) {
    if (aIndex < 0 || aIndex >= fRowCount)
        RaiseError(QStringLiteral("Row index out of bounds (%d)"), {aIndex});
    return fRows[size_t(fRowOrder[size_t(aIndex)])];
}

TKernGridColumn& TKernGrid::GetColumn(int32_t aIndex) {
    if (aIndex < 0 || aIndex >= fColCount)
        RaiseError(QStringLiteral("Column index out of bounds (%d)"), {aIndex});
    return fColumns[size_t(fColOrder[size_t(aIndex)])];
}

TKernGridCell& TKernGrid::VisibleCell(int32_t aRow, int32_t aCol) {
    // Both indexes go through the order lists, and neither is checked here. With three stored
    // columns in their first order and row order {0, 2, 1}, cell (1, 0) is at 2 * 3 + 0 = 6.
    return fCells[size_t(fRowOrder[size_t(aRow)]) * fColumns.size() +
                  size_t(fColOrder[size_t(aCol)])];
}

// A line's weight is its number of marked cells within the visible block. Hidden lines keep their
// old weight, and hiding a line makes the weights of the crossing lines outdated until the next
// call.
void TKernGrid::CalculateWeights() {
    for (int32_t r = 0; r < fRowCount; ++r)
        fRows[size_t(fRowOrder[size_t(r)])].Weight = 0;
    for (int32_t c = 0; c < fColCount; ++c)
        fColumns[size_t(fColOrder[size_t(c)])].Weight = 0;
    for (int32_t r = 0; r < fRowCount; ++r)
        for (int32_t c = 0; c < fColCount; ++c)
            if (VisibleCell(r, c).Marked) {
                ++fRows[size_t(fRowOrder[size_t(r)])].Weight;
                ++fColumns[size_t(fColOrder[size_t(c)])].Weight;
            }
}

// Right after CalculateWeights this equals TotalColWeight, since each marked visible cell adds one
// to its row and one to its column.
int32_t TKernGrid::TotalRowWeight() const {
    int32_t result = 0;
    for (int32_t r = 0; r < fRowCount; ++r)
        result += fRows[size_t(fRowOrder[size_t(r)])].Weight;
    return result;
}

int32_t TKernGrid::TotalColWeight() const {
    int32_t result = 0;
    for (int32_t c = 0; c < fColCount; ++c)
        result += fColumns[size_t(fColOrder[size_t(c)])].Weight;
    return result;
}

// Returns a visible index, or -1 when no line is visible. Among equal weights the line with the
// highest first code point is chosen, so lower code points stay in the block longer; if these are
// equal too, the first line wins.
int32_t TKernGrid::LowestWeight(const std::vector<TKernGridColumn>& aLines,
                                const std::vector<int32_t>& aOrder, int32_t aCount) const {
    int32_t best = -1;
    for (int32_t i = 0; i < aCount; ++i) {
        const TKernGridColumn& line = aLines[size_t(aOrder[size_t(i)])];
        if (best < 0) {
            best = i;
            continue;
        }
        const TKernGridColumn& bestLine = aLines[size_t(aOrder[size_t(best)])];
        if (line.Weight < bestLine.Weight ||
            (line.Weight == bestLine.Weight &&
             line.Glyph->FirstCodePoint() > bestLine.Glyph->FirstCodePoint()))
            best = i;
    }
    return best;
}

int32_t TKernGrid::LowestWeightRow() const {
    return LowestWeight(fRows, fRowOrder, fRowCount);
}

int32_t TKernGrid::LowestWeightCol() const {
    return LowestWeight(fColumns, fColOrder, fColCount);
}

namespace {

// Moves the line at aIndex to the last visible place.
void HideLine(std::vector<int32_t>& aOrder, int32_t aIndex, int32_t& aCount) {
    // Hidden lines collect behind the visible ones. Order {0, 1, 2, 3} with index 1 becomes {0, 2,
    // 3, 1} with a count of 3; hiding index 0 next gives {2, 3, 0, 1} with a count of 2.
    const int32_t line = aOrder[size_t(aIndex)];
    aOrder.erase(aOrder.begin() + aIndex);
    aOrder.insert(aOrder.begin() + (aCount - 1), line);
    --aCount;
}

}  // namespace

void TKernGrid::HideRow(int32_t aIndex) {
    // Called for its range check alone, which raises before the order list is touched.
    GetRow(aIndex);
    HideLine(fRowOrder, aIndex, fRowCount);
}

void TKernGrid::HideColumn(int32_t aIndex) {
    GetColumn(aIndex);
    HideLine(fColOrder, aIndex, fColCount);
}

// Makes all lines visible again but leaves them in the order that hiding produced. That does no
// harm, as the order lists remain complete permutations and visible access goes through them.
void TKernGrid::Reset() {
    fRowCount = int32_t(fRows.size());
    fColCount = int32_t(fColumns.size());
}

// Takes the pairs of the visible block out of the grid. Clearing the cell keeps later passes from
// counting the pair again, and marking the tree node lets RemoveMarked drop it. The pair itself
// stays in the sub-table.
void TKernGrid::ExtractPairs(std::vector<TGPOSPair*>& aPairs) {
    for (int32_t r = 0; r < fRowCount; ++r)
        for (int32_t c = 0; c < fColCount; ++c) {
            TKernGridCell& cell = VisibleCell(r, c);
            if (cell.Pair == nullptr) continue;
            aPairs.push_back(cell.Pair);
            if (cell.Data != nullptr) cell.Data->Mark();
            cell.Pair = nullptr;
            cell.Data = nullptr;
        }
}

// --- TAdvancedPairToClassKernConverter

namespace {

using TValueKey = std::array<int16_t, 8>;

// Packs the default values of both glyphs into a comparable key, the first glyph's four fields and
// then the second's. ProcessGridPass unpacks the key by position, so the two orders must agree.
TValueKey ValueKeyOf(const TGPOSPair& aPair) {
    const TOTGPOSValue& a = aPair.LayersFirst().DefaultValue();
    const TOTGPOSValue& b = aPair.LayersSecond().DefaultValue();
    return {a.XPlacement, a.YPlacement, a.XAdvance, a.YAdvance,
            b.XPlacement, b.YPlacement, b.XAdvance, b.YAdvance};
}

int32_t SideBearing(const TGlyphContainer* aGlyph, bool aRight) {
    const TOutlineMetrics* metrics = aGlyph->DefaultMetrics();
    // A glyph without metrics is grouped with those of bearing 0.
    if (metrics == nullptr) return 0;
    return aRight ? metrics->IntValueRSB() : metrics->IntValueLSB();
}

}  // namespace

std::vector<std::vector<TGlyphContainer*>> TAdvancedPairToClassKernConverter::GroupBySideBearing(
    std::vector<TGlyphContainer*> aGlyphs, bool aRight) {
    if (aRight)
        SortByRSB(aGlyphs);
    else
        SortByLSB(aGlyphs);
    std::vector<std::vector<TGlyphContainer*>> result;
    int32_t previous = 0;
    for (size_t i = 0; i < aGlyphs.size(); ++i) {
        const int32_t bearing = SideBearing(aGlyphs[i], aRight);
        // Sorting has made equal bearings adjacent, so a change starts a new group: 10, 10, 25
        // gives two groups. The test for the first glyph is needed because its bearing may equal
        // the initial 0.
        if (i == 0 || bearing != previous) result.emplace_back();
        result.back().push_back(aGlyphs[i]);
        previous = bearing;
    }
    return result;
}

// Returns a class of the list for these glyphs and reuses an existing one where it can. A single
// glyph gets its own glyph class, without a generated name.
TGlyphClass* TAdvancedPairToClassKernConverter::ClassOf(std::vector<TGlyphContainer*> aGlyphs) {
    TGlyphClassList& classes = FeatureSet()->GlyphClasses();
    if (aGlyphs.size() == 1) return classes.ForceByGlyphId(aGlyphs.front()->GlyphIndex());
    // The grid delivers glyphs in an order that depends on bearings and hiding; sorting by index
    // gives the same set the same list each time.
    std::sort(aGlyphs.begin(), aGlyphs.end(),
              [](const TGlyphContainer* a, const TGlyphContainer* b) {
                  return a->GlyphIndex() < b->GlyphIndex();
              });
    auto created = classes.AddGlyphClass(gcsAuto, QString());
    created->Glyphs() = aGlyphs;
    TGlyphClass* result = nullptr;
    // A class that is already there makes the new one superfluous, so a name is generated only
    // after this search fails.
    if (classes.FindByClass(created.get(), result)) return result;
    classes.CreateUniqueAutoClassName(created.get(), QStringLiteral("PairClass"));
    classes.ForceByClass(created, result);
    return result;
}

// Cuts one block of a single value out of the grid and adds a class pair for it. Returns false,
// with nothing changed in the sub-table, once no value is used often enough. Each successful pass
// takes at least one pair out of the grid, so repeating it comes to an end.
bool TAdvancedPairToClassKernConverter::ProcessGridPass(TGPOSPairLookupSub& aLookupSub,
                                                        std::vector<TGPOSPair*>& aRemoved) {
    fGrid.Reset();
    // The value pairs by use, the first met first among equal counts.
    std::vector<std::pair<TValueKey, int32_t>> counts;
    {
        const TPerformanceTimerScope timer(QStringLiteral("KernConverter.CalculateReferences"));
        std::map<TValueKey, qsizetype> indexOf;
        for (const TKernGridCell& cell : fGrid.Cells()) {
            if (cell.Pair == nullptr) continue;
            const TValueKey key = ValueKeyOf(*cell.Pair);
            const auto found = indexOf.find(key);
            if (found != indexOf.end()) {
                ++counts[size_t(found->second)].second;
            } else {
                indexOf.emplace(key, qsizetype(counts.size()));
                counts.emplace_back(key, 1);
            }
        }
        // The map gives quick access to a count but is ordered by key; the separate list keeps the
        // order of first meeting, which the stable sort preserves among equal counts.
        std::stable_sort(counts.begin(), counts.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
    }
    // The limit applies to uses in the whole grid, not to the block found. Four uses on the
    // diagonal of a four by four grid pass it and still shrink to a single cell.
    if (counts.empty() || counts.front().second < 4) return false;
    const TValueKey best = counts.front().first;
    {
        const TPerformanceTimerScope timer(QStringLiteral("KernConverter.MarkGrid"));
        for (TKernGridCell& cell : fGrid.Cells())
            cell.Marked = cell.Pair != nullptr && ValueKeyOf(*cell.Pair) == best;
    }

    // Lines of few marked cells go until the block left is marked throughout.
    {
        const TPerformanceTimerScope shrinking(QStringLiteral("KernConverter.DoAlgorithm"));
        // The block can't become empty. The line hidden has the lowest weight of all rows and
        // columns, so if it held the last marked cells, it would be the only line of its kind and
        // each crossing line would be marked, which ends the loop first.
        for (;;) {
            bool allMarked = true;
            for (int32_t r = 0; r < fGrid.RowCount() && allMarked; ++r)
                for (int32_t c = 0; c < fGrid.ColumnCount() && allMarked; ++c)
                    allMarked = fGrid.VisibleCell(r, c).Marked;
            if (allMarked) break;
            {
                const TPerformanceTimerScope timer(
                    QStringLiteral("KernConverter.CalculateWeights"));
                // Needed in each round, because hiding a column lowers the weight of the rows it
                // crossed, and the other way round.
                fGrid.CalculateWeights();
            }
            const int32_t col = fGrid.LowestWeightCol();
            const int32_t row = fGrid.LowestWeightRow();
            const TKernGridColumn& column = fGrid.GetColumn(col);
            const TKernGridColumn& line = fGrid.GetRow(row);
            // With marks 1 1 1 in one row and 1 1 0 in the next, the rows weigh 3 and 2 and the
            // columns 2, 2 and 1. The third column goes, and the two by two block left is fully
            // marked. On equal weights the higher first code point goes, and on a full tie the
            // row.
            if (column.Weight < line.Weight ||
                (column.Weight == line.Weight &&
                 column.Glyph->FirstCodePoint() > line.Glyph->FirstCodePoint()))
                fGrid.HideColumn(col);
            else
                fGrid.HideRow(row);
        }
    }

    const TPerformanceTimerScope timer(QStringLiteral("KernConverter.BuildGroupsFromGrid"));
    {
        const TPerformanceTimerScope extracting(
            QStringLiteral("KernConverter.SearchTree.ExtractPairsAndRemove"));
        fGrid.ExtractPairs(aRemoved);
    }
    std::vector<TGlyphContainer*> columnGlyphs;
    for (int32_t c = 0; c < fGrid.ColumnCount(); ++c)
        columnGlyphs.push_back(fGrid.GetColumn(c).Glyph);
    std::vector<TGlyphContainer*> rowGlyphs;
    for (int32_t r = 0; r < fGrid.RowCount(); ++r)
        rowGlyphs.push_back(fGrid.GetRow(r).Glyph);
    // Columns hold the right-hand glyphs and so form the second class; rows form the first.
    TGlyphClass* second = ClassOf(columnGlyphs);
    TGlyphClass* first = ClassOf(rowGlyphs);
    auto* pair = aLookupSub.Items().AddNew<TGPOSPair>(FeatureSet(), first, second);
    TFontMaster* master = FontContainer()->FontMasters().DefaultMaster();
    // The shared value is written to the default master, field by field in the order of
    // ValueKeyOf.
    TOTGPOSValue& a = pair->LayersFirst().AddMaster(master)->Value();
    TOTGPOSValue& b = pair->LayersSecond().AddMaster(master)->Value();
    a.XPlacement = best[0];
    a.YPlacement = best[1];
    a.XAdvance = best[2];
    a.YAdvance = best[3];
    b.XPlacement = best[4];
    b.YPlacement = best[5];
    b.XAdvance = best[6];
    b.YAdvance = best[7];
    return true;
}

// Regroups the glyph pairs of one sub-table. The order of steps matters: the tree is built before
// class pairs are added, so it holds just the original pairs, and replaced pairs stay alive until
// grid and tree have let go of them.
void TAdvancedPairToClassKernConverter::ConvertPairLookupSub(TGPOSPairLookupSub& aLookupSub) {
    TGlyphClassList& classes = FeatureSet()->GlyphClasses();
    TFastGlyphIds fast(classes);

    std::vector<TGlyphContainer*> lefts;
    std::vector<TGlyphContainer*> rights;
    QSet<const TGlyphContainer*> seenLeft;
    QSet<const TGlyphContainer*> seenRight;
    // Collects each left and right glyph once, in the order met; the sets serve only to recognise
    // repeats.
    for (const TGPOSPair* pair : aLookupSub.Items()) {
        if (pair->ClassFirst() == nullptr || pair->ClassSecond() == nullptr ||
            !pair->ClassFirst()->IsSingleClass() || !pair->ClassSecond()->IsSingleClass())
            continue;
        TGlyphContainer* left = pair->ClassFirst()->PrimaryGlyph();
        TGlyphContainer* right = pair->ClassSecond()->PrimaryGlyph();
        if (!seenLeft.contains(left)) {
            seenLeft.insert(left);
            lefts.push_back(left);
        }
        if (!seenRight.contains(right)) {
            seenRight.insert(right);
            rights.push_back(right);
        }
    }
    // The right side of a left glyph faces its partner, as does the left side of a right glyph.
    // Each glyph falls into one group per side, so a given glyph pair is looked up in exactly one
    // grid.
    const auto leftGroups = GroupBySideBearing(lefts, true);
    const auto rightGroups = GroupBySideBearing(rights, false);
    {
        const TPerformanceTimerScope timer(QStringLiteral("KernConverter.BuildSearchTree"));
        fSearchTree.BuildFromLookup(aLookupSub);
    }

    std::vector<TGPOSPair*> removed;
    for (const auto& leftGroup : leftGroups)
        for (const auto& rightGroup : rightGroups) {
            // With fewer than four pairs no value can reach the four uses ProcessGridPass asks
            // for.
            if (BuildGrid(leftGroup, rightGroup) < 4) continue;
            {
                const TPerformanceTimerScope timer(QStringLiteral("KernConverter.ProcessGrid"));
                while (ProcessGridPass(aLookupSub, removed)) {
                }
            }
            const TPerformanceTimerScope timer(
                QStringLiteral("KernConverter.SearchTree.RemoveMarked"));
            // This leaves node pointers in the grid outdated, so it must wait until the passes are
            // done. BuildGrid clears the grid before anything reads it again.
            fSearchTree.RemoveMarked();
        }
    fGrid.Clear();
    fSearchTree.Clear();
    // Grid and tree are already empty here, so no pointer to a freed pair is left in them.
    if (!removed.empty()) RemovePairs(aLookupSub, removed);
}

// Fills a fresh grid for one combination of groups and returns how many of its cells have a pair.
// A cell without one keeps null pointers and is passed over later.
qsizetype TAdvancedPairToClassKernConverter::BuildGrid(
    const std::vector<TGlyphContainer*>& aLeftGroup,
    const std::vector<TGlyphContainer*>& aRightGroup) {
    const TPerformanceTimerScope timer(QStringLiteral("KernConverter.BuildGrid"));
    fGrid.Clear();
    for (TGlyphContainer* glyph : aLeftGroup)
        fGrid.AddRow(glyph);
    for (TGlyphContainer* glyph : aRightGroup)
        fGrid.AddColumn(glyph);
    fGrid.AddCells();
    const TPerformanceTimerScope finding(QStringLiteral("KernConverter.FindPair"));
    qsizetype found = 0;
    for (TKernGridCell& cell : fGrid.Cells()) {
        TSearchTreeLevel2Node* node = nullptr;
        // Rows and columns were added in group order, so a cell's stored position is also the
        // index into its group.
        if (fSearchTree.FindPair(aLeftGroup[size_t(cell.Row)]->GlyphIndex(),
                                 aRightGroup[size_t(cell.Col)]->GlyphIndex(), node)) {
            cell.Pair = node->Pair;
            cell.Data = node;
            ++found;
        }
    }
    return found;
}

void TAdvancedPairToClassKernConverter::RemovePairs(TGPOSPairLookupSub& aLookupSub,
                                                    const std::vector<TGPOSPair*>& aPairs) {
    // The regrouped pairs leave the sub-table together: one pass over a long list.
    QSet<const TGPOSPair*> gone;
    {
        const TPerformanceTimerScope timer(
            QStringLiteral("KernConverter.SearchTree.TKerningSetPairReferenceList.Create"));
        gone = QSet<const TGPOSPair*>(aPairs.begin(), aPairs.end());
    }
    TGPOSPairList& items = aLookupSub.Items();
    std::vector<std::unique_ptr<TGPOSPair>> kept;
    kept.reserve(size_t(items.Count()));
    // Tens of thousands of pairs of a large kerning take their time to free:
    // the collector's thread does it.
    auto freed = std::make_unique<std::vector<std::unique_ptr<TGPOSPair>>>();
    freed->reserve(aPairs.size());
    // Taking items from the end avoids shifting the rest each time, but collects them backwards.
    // From A, B, C, D without B, kept holds D, C, A, and the reverse loop below adds A, C, D.
    while (!items.IsEmpty()) {
        auto pair = items.ExtractAt(items.Count() - 1);
        if (gone.contains(pair.get()))
            freed->push_back(std::move(pair));
        else
            kept.push_back(std::move(pair));
    }
    for (auto it = kept.rbegin(); it != kept.rend(); ++it)
        items.Add(std::move(*it));
    TGarbageCollector::Collect(std::move(freed));
}

// --- TAdvancedSingleToClassKernConverter

TSingeAdjArrayRow::TSingeAdjArrayRow(TGPOSSingle* aFirst) {
    fEntries.emplace_back(aFirst);
}

// The first entry stands for the whole row, since FindByValue admits only matching values. The
// constructor puts one entry in, so front() has something to return.
const TGPOSValueLayers& TSingeAdjArrayRow::Value() const {
    return fEntries.front().Entry()->Layers();
}

// The row found points into this array, so use it before another row is added, which may move the
// rows.
bool TSingeAdjArray::FindByValue(const TGPOSValueLayers& aValue, TSingeAdjArrayRow*& aRow) {
    for (TSingeAdjArrayRow& row : *this)
        if (row.Value().Matches(aValue)) {
            aRow = &row;
            return true;
        }
    aRow = nullptr;
    return false;
}

// Merges items of one sub-table that share their values. Of seven items, four with one value and
// three with another, the four become one class item and the three stay as they are.
void TAdvancedSingleToClassKernConverter::ConvertSingleLookupSub(TGPOSSingleLookupSub& aLookupSub) {
    const TPerformanceTimerScope timer(QStringLiteral("KernConverter.ConvertSingleLookup"));
    constexpr size_t kMinEntries = 4;
    fArray.clear();
    TGPOSSingleList& items = aLookupSub.Items();
    for (TGPOSSingle* single : items) {
        // An item without glyphs has none to give to a class, and PrimaryGlyph is asked of each
        // entry below.
        if (single->GlyphClass() == nullptr || single->GlyphClass()->Count() == 0) continue;
        TSingeAdjArrayRow* row = nullptr;
        if (fArray.FindByValue(single->Layers(), row))
            row->Entries().emplace_back(single);
        else
            fArray.emplace_back(single);
    }
    TGlyphClassList& classes = FeatureSet()->GlyphClasses();
    for (const TSingeAdjArrayRow& row : fArray) {
        if (row.Entries().size() < kMinEntries) continue;
        auto created = classes.AddGlyphClass(gcsAuto, QString());
        for (const TSingleAdjArrayEntry& entry : row.Entries())
            created->Glyphs().push_back(entry.Entry()->GlyphClass()->PrimaryGlyph());
        TGlyphClass* glyphClass = nullptr;
        // An equal class already in the list is used again; otherwise the new one gets a unique
        // name before it is entered.
        if (!classes.FindByClass(created.get(), glyphClass)) {
            classes.CreateUniqueAutoClassName(created.get(), QStringLiteral("SingleClass"));
            classes.ForceByClass(created, glyphClass);
        }
        // The values of every master stay with the class: the row holds one value list.
        auto merged = std::make_unique<TGPOSSingle>(FeatureSet(), glyphClass);
        // Copied before the loop below takes the items out of the list, because row.Value() reads
        // from the first of them.
        merged->Layers().Assign(row.Value());
        for (const TSingleAdjArrayEntry& entry : row.Entries())
            items.Remove(entry.Entry());
        items.Add(std::move(merged));
    }
    // The entries still refer to items that have been merged away, so none may be kept for the
    // next sub-table.
    fArray.clear();
}

}  // namespace qm
