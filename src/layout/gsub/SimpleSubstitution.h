#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "fontdata/registries/OpenTypeScripts.h"
#include "layout/featureset/Explorer.h"
#include "layout/featureset/FeatureSetObject.h"
#include "layout/featureset/GlyphClass.h"
#include "layout/lookups/FeatureSetLookup.h"
#include "outline/FixedSizePool.h"
#include "rtl/ObjectList.h"
#include "rtl/PointerMap.h"
#include "rtl/Set.h"

// The model single, multiple, alternate and ligature substitution share: a
// sub-table holds items, each mapping an input sequence of glyph classes to an
// output sequence of glyph classes.

namespace qm {

class TOpenTypeCoverageTable;
class TScriptSegment;

enum TGSUBSimpleItemType : uint8_t {
    sitInvalid,
    sitSingle,
    sitMultiple,
    sitAlternate,
    sitLigature
};

enum TGSUBSimpleItemFlag : uint8_t { sifMarkedForDeletion, sifMarkedAsAlternate };
using TGSUBSimpleItemFlags = TSet<TGSUBSimpleItemFlag, 2>;

// Pooled: a substitution lookup read from a font makes one per glyph it maps.
class TGSUBSimpleItem : public TAbstractFeatureSetObject, public TPooledObject {
public:
    explicit TGSUBSimpleItem(TOpenTypeFeatureSet* aFeatureSet)
        : TAbstractFeatureSetObject(aFeatureSet), fInput(aFeatureSet), fOutput(aFeatureSet) {}

    TGlyphClassReferenceList& Input() { return fInput; }
    const TGlyphClassReferenceList& Input() const { return fInput; }
    TGlyphClassReferenceList& Output() { return fOutput; }
    const TGlyphClassReferenceList& Output() const { return fOutput; }
    // The position before sorting; -1 marks an item to be dropped.
    int32_t ItemIndex() const { return fItemIndex; }
    void SetItemIndex(int32_t aValue) { fItemIndex = aValue; }
    TGSUBSimpleItemFlags Flags() const { return fFlags; }
    void SetFlags(TGSUBSimpleItemFlags aFlags) { fFlags = aFlags; }
    bool MarkedAsAlternate() const { return fFlags.Contains(sifMarkedAsAlternate); }
    void SetMarkedAsAlternate(bool aValue) {
        aValue ? fFlags.Include(sifMarkedAsAlternate) : fFlags.Exclude(sifMarkedAsAlternate);
    }
    TGSUBSimpleItemType ItemType() const;

    // Both input lists and both output lists hold equal classes.
    bool Matches(const TGSUBSimpleItem& aItem) const;
    bool MatchesInput(const TGSUBSimpleItem& aItem) const;
    // A class of the input or output has glyphs pending deletion.
    bool Deleting() const { return fInput.Deleting() || fOutput.Deleting(); }
    bool HasNilClass() const;
    void ReferenceClasses(bool aIncludeSingle);
    // The classes of this set with the ids of aSource's classes.
    void AssignGY14(const TAbstractFeatureSetObject& aSource) override;

    // The object record, then the input and the output class ids.
    void LoadFromProjectStreamGY13(TStream& aStream, int32_t aVersion) override;
    void SaveToProjectStreamGY14(TStream& aStream) const override;

private:
    TGlyphClassReferenceList fInput;
    TGlyphClassReferenceList fOutput;
    int32_t fItemIndex = 0;
    TGSUBSimpleItemFlags fFlags;
};

// How often glyphs of one script were met.
class TScriptCount {
public:
    explicit TScriptCount(const TOpenTypeScriptTag& aScript) : fScript(aScript) {}
    TOpenTypeScriptTag Script() const { return fScript; }
    int32_t Count() const { return fCount; }
    void Increment() { ++fCount; }

private:
    TOpenTypeScriptTag fScript;
    int32_t fCount = 0;
};

class TScriptCountList : public TObjectList<TScriptCount> {
public:
    TScriptCount* FindScript(const TOpenTypeScriptTag& aScript) const;
    void AddScript(const TOpenTypeScriptTag& aScript);
    // The first script with the highest count; 4 (a script without a tag) for none.
    TOpenTypeScriptTag MostPopularScript() const;
};

class TGSUBSimpleList : public TObjectList<TGSUBSimpleItem> {
public:
    explicit TGSUBSimpleList(TOpenTypeFeatureSet* aFeatureSet) : fFeatureSet(aFeatureSet) {}
    TOpenTypeFeatureSet* FeatureSet() const { return fFeatureSet; }

    TGSUBSimpleItem* AddItem() { return AddNew<TGSUBSimpleItem>(fFeatureSet); }
    // Invalid for an empty list, else the items' types combined in order.
    TGSUBSimpleItemType ItemType() const;
    // The script most input glyphs have.
    TOpenTypeScriptTag GetBestInputScript() const;
    bool InputExists(const TGSUBSimpleItem& aItem) const;
    // New items with copies of the source items' class lists.
    void Assign(const TGSUBSimpleList& aSource);
    // The classes of this set with the ids of aSource's classes.
    void AssignGY14(const TGSUBSimpleList& aSource);
    // Appends aItems' items, leaving aItems empty.
    void AssignMove(TGSUBSimpleList& aItems);
    // Clears the list, then, when at most one output class has several glyphs,
    // one item per glyph combination of aItem's inputs (the first position
    // varying slowest); nothing for an item that needs no expanding.
    void BuildFlattened(const TGSUBSimpleItem& aItem);
    // Items that lose glyphs make way for their flattened items that keep all
    // of theirs, appended at the end.
    void DeleteMarkedGlyphs();
    // The number of items being deleted.
    int32_t Deleting() const;
    // By the first input glyph; for ligatures the longer input first; the
    // later of two items with the same input gets ItemIndex -1 and follows
    // the kept one.
    void SortByGlyphIndex();
    void RebuildIds();
    void RemoveUnindexedItems();
    // Drops the items holding a nil class.
    void RemoveInvalidItems();
    // Drops the items without input; whether there was one.
    bool RemoveItemsWithoutInput();
    void ReferenceClasses(bool aIncludeSingle);
    void PrepareForFontSave();

    // int32 count, then the item records. Loading clears first.
    void LoadFromProjectStream(TStream& aStream, int32_t aVersion);
    void SaveToProjectStream(TStream& aStream) const;

private:
    TOpenTypeFeatureSet* fFeatureSet;
};

// An item in the layout explorer: "input -> output".
class TOTLFExplorerGSUBSimple : public TOTLFExplorerAction {
public:
    TOTLFExplorerGSUBSimple(TOTLFExplorerBase* aParent, TGSUBSimpleItem* aGSUBSimple)
        : TOTLFExplorerAction(aParent), fGSUBSimple(aGSUBSimple) {}
    TGSUBSimpleItem* GSUBSimple() const { return fGSUBSimple; }
    QString DisplayName() const override;

private:
    TGSUBSimpleItem* fGSUBSimple;
};

// The items by the glyphs of their first input class, made once per shaping
// job: a glyph's candidates come in item order, each with the glyph's
// position in the class.
class TSimpleItemIndex {
public:
    struct TEntry {
        const TGlyphContainer* Glyph;
        TGSUBSimpleItem* Item;
        int32_t Position;
        // The glyphs of the item's second and third input classes when
        // those classes have one glyph each, else nil: a ligature item is
        // turned down by them alone.
        std::array<const TGlyphContainer*, 2> Next;
    };
    explicit TSimpleItemIndex(const TGSUBSimpleList& aItems);

    // Calls aVisit(item, position) for the candidates of aGlyph in item order
    // until it answers true; whether it did.
    template <typename F>
    bool Visit(const TGlyphContainer* aGlyph, F&& aVisit) const {
        const size_t group = Group(aGlyph);
        for (int32_t k = fStarts[group]; k < fStarts[group + 1]; ++k) {
            const TEntry& entry = fEntries[size_t(k)];
            if (entry.Glyph == aGlyph && aVisit(entry.Item, entry.Position)) return true;
        }
        return false;
    }
    // As Visit, leaving out the items whose second or third input glyph is
    // known and is not aNext(1) or aNext(2) (nil: no glyph may take that
    // place). aNext is asked once per place, when an item first needs it.
    template <typename N, typename F>
    bool VisitByNext(const TGlyphContainer* aGlyph, N&& aNext, F&& aVisit) const {
        const size_t group = Group(aGlyph);
        std::array<bool, 2> known{};
        std::array<const TGlyphContainer*, 2> next{};
        const auto turnsDown = [&](const TEntry& aEntry) {
            for (size_t p = 0; p < 2; ++p) {
                if (aEntry.Next[p] == nullptr) continue;
                if (!known[p]) {
                    next[p] = aNext(int32_t(p + 1));
                    known[p] = true;
                }
                if (aEntry.Next[p] != next[p]) return true;
            }
            return false;
        };
        for (int32_t k = fStarts[group]; k < fStarts[group + 1]; ++k) {
            const TEntry& entry = fEntries[size_t(k)];
            if (entry.Glyph != aGlyph || turnsDown(entry)) continue;
            if (aVisit(entry.Item, entry.Position)) return true;
        }
        return false;
    }
    bool Covers(const TGlyphContainer* aGlyph) const {
        return Visit(aGlyph, [](TGSUBSimpleItem*, int32_t) { return true; });
    }

private:
    size_t Group(const TGlyphContainer* aGlyph) const { return fHash(aGlyph); }

    std::vector<int32_t> fStarts;
    std::vector<TEntry> fEntries;
    TPointerHash fHash{4};
};

// A sub-table of one of the four simple substitution kinds.
class TAbstractGSUBSimpleLookupSub : public TAbstractFeatureSetLookupSub {
public:
    TAbstractGSUBSimpleLookupSub(TOpenTypeFeatureSet* aFeatureSet,
                                 TAbstractFeatureSetLookup* aParent);
    ~TAbstractGSUBSimpleLookupSub() override;

    TGSUBSimpleList& Items() const { return *fItems; }

    // Replaces the item at aIndex by items of single glyphs where its classes
    // allow it: one per glyph of its only multi-glyph input or output class,
    // or the fewer of the two.
    virtual void BreakItem(qsizetype aIndex);
    // Folds runs of items into class items; nothing here.
    virtual void AutoClassRanges() {}

    bool Empty() const override { return fItems->IsEmpty(); }
    void Clear() override;
    void AssignGY14(const TAbstractFeatureSetObject& aSource) override;
    void BreakClass(TGlyphClass* aClass) override;
    void RemoveClass(TGlyphClass* aClass) override;
    // Raises "GetContextInputCount: No input items!" without items.
    int32_t GetContextInputCount() const override;
    int32_t ItemCount() const override { return int32_t(fItems->Count()); }
    int32_t FullItemCount() const override { return ItemCount(); }
    int32_t GetMaxContext() const override { return 1; }
    bool Matches(const TAbstractFeatureSetLookupSub& aOther) const override;
    // A glyph no item's first input class holds, in a segment long enough for the index.
    bool DeclinesGlyph(TScriptSegment& aScriptSegment, const TGlyphContainer* aGlyph) override;
    void AutoClass() override;
    void DeleteMarkedGlyphs() override;
    // Adds the glyphs of input class aIndex of every item that has one.
    bool GetInputClass(int32_t aIndex, TGlyphClass& aClass) const;
    // Raises when the items expand to more than 65535 input or output glyphs.
    void CheckRanges() override;
    void RemoveInvalidItems() override;
    void ReferenceClasses(bool aIncludeSingle) override;
    // Moves the items beyond what one sub-table can address into a new
    // sub-table after this one.
    void PrepareForSave() override;
    void PrepareForFontSave() override;
    void SortItems() override;
    void BuildExplorer(TOTLFExplorerGroup& aGroup, const TGlyphContainer* aGlyph,
                       const TGlyphClass* aGlyphClass) override;
    // Every multi-glyph class the items use is broken into single glyphs.
    void BreakReferencedClasses();
    void RemoveUnindexedItems() { fItems->RemoveUnindexedItems(); }

    // The base record, then the items; items without input (a damaged record)
    // are dropped with a warning.
    void LoadFromProjectStreamGY13(TStream& aStream, int32_t aVersion) override;
    void SaveToProjectStreamGY14(TStream& aStream) const override;
    // The items glyph deletion replaces, with their positions.
    void SaveToUndoStream(TStream& aStream) const override;
    void LoadFromUndoStream(TStream& aStream) override;

protected:
    // The first input class of aItem, nil when it has none.
    static const TGlyphClass* FirstInput(const TGSUBSimpleItem& aItem);
    // Whether the segment is long enough for the index to pay off.
    static bool UsesIndex(const TScriptSegment& aScriptSegment);
    // The index of this sub-table's items for the segment's run.
    const TSimpleItemIndex& IndexFor(TScriptSegment& aScriptSegment) const;
    // Calls aVisit(item, position) for the items whose first input class
    // holds aGlyph, in item order, until it answers true.
    template <typename F>
    bool VisitCandidates(TScriptSegment& aScriptSegment, const TGlyphContainer* aGlyph,
                         F&& aVisit) const {
        if (UsesIndex(aScriptSegment)) return IndexFor(aScriptSegment).Visit(aGlyph, aVisit);
        for (TGSUBSimpleItem* item : *fItems) {
            const TGlyphClass* input = FirstInput(*item);
            if (input == nullptr) continue;
            const auto& glyphs = input->Glyphs();
            for (size_t k = 0; k < glyphs.size(); ++k)
                if (glyphs[k] == aGlyph) {
                    if (aVisit(item, int32_t(k))) return true;
                    break;
                }
        }
        return false;
    }
    // Whether the slot may be substituted: no break point, open to GSUB, and
    // not a glyph the lookup's flags skip.
    bool OpenToSubstitution(const TScriptSegment& aScriptSegment, int32_t aIndex) const;
    // A new sub-table of the parent's kind right after this one.
    TAbstractGSUBSimpleLookupSub* InsertAutoSplit();
    // Per covered glyph one list of glyphs (an alternate set, a sequence):
    // the format 1 sub-table both kinds share on disk, read and checked whole.
    // aListName names the lists in the message on a count that differs.
    struct TGlyphListsData {
        std::vector<uint16_t> Glyphs;
        std::vector<std::vector<uint16_t>> Lists;
    };
    TGlyphListsData ReadGlyphLists(const TByteReader& aTable, const QString& aKind,
                                   const QString& aListName) const;
    // Per glyph of the items' first input classes, ascending, the list that
    // aListOf(item, position in the class) gives for the first item that
    // holds it (the one applied): what SaveGlyphLists writes.
    TGlyphListsData FirstInputLists(
        const std::function<std::vector<TGlyphContainer*>(const TGSUBSimpleItem&, int32_t)>&
            aListOf) const;
    // Writes that sub-table; aData.Glyphs ascending, one list each.
    void SaveGlyphLists(TStream& aStream, TTableOptimizer& aOptimizer,
                        const TGlyphListsData& aData) const;
    // A class of the set with aGlyphs: an equal class that is there, else a
    // new one of aSource named from aPrefix.
    TGlyphClass* ForceClass(const std::vector<TGlyphContainer*>& aGlyphs, TGlyphClassSource aSource,
                            const QString& aPrefix);
    // The glyph the font has at aGlyphId; nil for an id outside the font.
    TGlyphContainer* FontGlyph(int32_t aGlyphId) const;

private:
    std::unique_ptr<TGSUBSimpleList> fItems;
};

class TAbstractGSUBSimpleLookup : public TAbstractFeatureSetLookup {
public:
    using TAbstractFeatureSetLookup::TAbstractFeatureSetLookup;
    TAbstractGSUBSimpleLookupSub* SubTable(qsizetype aIndex) const;
};

}  // namespace qm
