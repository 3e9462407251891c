/*
 * Replaces a sequence of glyphs by one ligature glyph, and reads, writes, splits and names such
 * rules. An item holds one input class per component, so it stands for every combination of their
 * glyphs; combinations are numbered with the first position varying slowest, and that number picks
 * the output glyph when the output class has one glyph per combination. ForEachCombination,
 * LigatureGlyph and ApplyToRun must agree on this numbering. Saving flattens the items to single
 * sequences, drops repeats and groups them by first glyph, while loading makes one item per
 * ligature.
 */
#include "layout/gsub/LigatureSubstitution.h"

#include <algorithm>
#include <array>
#include <functional>
#include <unordered_set>
#include <utility>

#include "fontdata/ByteReader.h"
#include "fontdata/FontException.h"
#include "fontdata/StreamPrimitives.h"
#include "glyph/container/GlyphContainer.h"
#include "layout/coverage/CoverageTable.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/featureset/naming/GlyphNameData.h"
#include "layout/featureset/naming/GlyphNameSuggestions.h"
#include "layout/gpos/TableOptimizer.h"
#include "layout/runs/GlyphRun.h"
#include "layout/runs/ShapingTrace.h"
#include "layout/tables/LayoutTableBytes.h"
#include "rtl/Streams.h"

namespace qm {

namespace {

// The number of glyph combinations of an item's input classes, saturated.
int64_t CombinationCount(const TGSUBSimpleItem& aItem) {
    // The division tests for overflow before multiplying, so the product stays at or below 2^40. A
    // nil or empty class makes the product 0, even after it has reached the limit, and an item
    // without inputs counts as 1, which callers have to exclude themselves.
    constexpr int64_t kLimit = int64_t(1) << 40;
    int64_t product = 1;
    for (const TGlyphClass* input : aItem.Input()) {
        const qsizetype count = input != nullptr ? input->Count() : 0;
        product = count > 0 && product > kLimit / count ? kLimit : product * count;
    }
    return product;
}

// Working space of ForEachCombination, kept by a caller that visits many items.
struct TCombinationScratch {
    // Choice holds the chosen glyph's place in each input class; Glyphs holds the glyphs at those
    // places, and is overwritten for each combination, so a visitor that keeps the sequence must
    // copy it.
    std::vector<qsizetype> Choice;
    std::vector<TGlyphContainer*> Glyphs;
};

// Calls aVisit(glyphs, number) for every glyph combination of the item's
// input classes, the first position varying slowest.
template <typename F>
void ForEachCombination(const TGSUBSimpleItem& aItem, TCombinationScratch& aScratch, F&& aVisit) {
    const TGlyphClassReferenceList& input = aItem.Input();
    // Without this test an item with no inputs would be visited once with an empty sequence, as
    // its combination count is 1.
    if (input.IsEmpty() || aItem.HasNilClass()) return;
    const int64_t count = CombinationCount(aItem);
    std::vector<qsizetype>& choice = aScratch.Choice;
    std::vector<TGlyphContainer*>& glyphs = aScratch.Glyphs;
    choice.assign(size_t(input.Count()), 0);
    glyphs.resize(size_t(input.Count()));
    for (int64_t k = 0; k < count; ++k) {
        for (qsizetype p = 0; p < input.Count(); ++p)
            glyphs[size_t(p)] = input.Items(p)->Glyphs()[size_t(choice[size_t(p)])];
        aVisit(glyphs, k);
        // Steps the choices like an odometer, from the last position backwards, carrying when a
        // class is used up. Classes {a, b} and {x, y, z} give ax, ay, az, bx, by, bz as numbers 0
        // to 5.
        for (qsizetype p = input.Count() - 1; p >= 0; --p) {
            if (++choice[size_t(p)] < input.Items(p)->Count()) break;
            choice[size_t(p)] = 0;
        }
    }
}

// For a caller that visits a single item and has no scratch space to share.
template <typename F>
void ForEachCombination(const TGSUBSimpleItem& aItem, F&& aVisit) {
    TCombinationScratch scratch;
    ForEachCombination(aItem, scratch, std::forward<F>(aVisit));
}

}  // namespace

// Renumbers the entries by their present place before sorting. std::sort does not keep equal
// elements in order, so the fresh Index breaks ties and leaves the ligatures of one first glyph in
// their order of preference.
void TFlatItemListLigature::SortByGlyphId() {
    for (size_t i = 0; i < size(); ++i)
        (*this)[i].Index = int32_t(i);
    std::sort(begin(), end(), [](const TFlatListItemLigature& a, const TFlatListItemLigature& b) {
        if (a.Left()->GlyphIndex() != b.Left()->GlyphIndex())
            return a.Left()->GlyphIndex() < b.Left()->GlyphIndex();
        return a.Index < b.Index;
    });
}

TGlyphContainer* TGSUBLigatureLookupSub::LigatureGlyph(const TGSUBSimpleItem& aItem,
                                                       int64_t aCombination) {
    if (aItem.Output().IsEmpty() || aItem.Output().Items(0) == nullptr) return nullptr;
    const TGlyphClass* output = aItem.Output().Items(0);
    if (output->Count() == 0) return nullptr;
    // The combination number is used only when the output class matches the combinations one for
    // one. Two input classes of 2 and 3 glyphs need 6 outputs; with 4 outputs, or with a number
    // out of range, the first output glyph serves for all.
    const bool numbered = output->Count() > 1 && output->Count() == CombinationCount(aItem) &&
                          aCombination >= 0 && aCombination < output->Count();
    return output->Glyphs()[numbered ? size_t(aCombination) : 0];
}

void TGSUBLigatureLookupSub::BuildFlatList(TFlatItemListLigature& aList) const {
    aList.clear();
    aList.reserve(size_t(Items().Count()));
    TCombinationScratch scratch;
    for (const TGSUBSimpleItem* item : Items())
        ForEachCombination(*item, scratch,
                           [&](const std::vector<TGlyphContainer*>& aGlyphs, int64_t aK) {
                               // Index records the entry's place in aList, which the repeat flags
                               // below rely on. A combination without a ligature glyph is skipped
                               // and takes no number.
                               if (TGlyphContainer* ligature = LigatureGlyph(*item, aK))
                                   aList.push_back({aGlyphs, ligature, int32_t(aList.size())});
                           });
    // A LigatureSet applies its first ligature of a sequence: later repeats
    // are left out. Sorted by their glyphs, equal sequences stand together,
    // the first of them first.
    std::vector<const TFlatListItemLigature*> bySequence;
    // The pointers lead into aList, so the list must not grow or be reordered until the repeats
    // have been marked.
    bySequence.reserve(aList.size());
    for (const TFlatListItemLigature& entry : aList)
        bySequence.push_back(&entry);
    std::sort(bySequence.begin(), bySequence.end(),
              [](const TFlatListItemLigature* a, const TFlatListItemLigature* b) {
                  // Components are compared by address through std::less<>, which gives pointers a
                  // total order. That order serves only to bring equal sequences together; the
                  // order for the font comes from SortByGlyphId.
                  if (a->Components != b->Components)
                      return std::lexicographical_compare(
                          a->Components.begin(), a->Components.end(), b->Components.begin(),
                          b->Components.end(), std::less<>());
                  return a->Index < b->Index;
              });
    // Flags are kept by the original Index, so an entry can still be found after erase_if has
    // moved it. Of three equal sequences at 2, 5 and 9 the entries 5 and 9 are dropped.
    std::vector<bool> repeat(aList.size(), false);
    for (size_t i = 1; i < bySequence.size(); ++i)
        if (bySequence[i]->Components == bySequence[i - 1]->Components)
            repeat[size_t(bySequence[i]->Index)] = true;
    std::erase_if(
        aList, [&](const TFlatListItemLigature& aEntry) { return repeat[size_t(aEntry.Index)]; });
    aList.SortByGlyphId();
}

int32_t TGSUBLigatureLookupSub::FullItemCount() const {
    int64_t result = 0;
    // Items without inputs are left out here, since CombinationCount would count each of them as
    // 1.
    for (const TGSUBSimpleItem* item : Items())
        if (!item->Input().IsEmpty()) result += CombinationCount(*item);
    return int32_t(std::min<int64_t>(result, INT32_MAX));
}

// The longest input sequence, counted in components with the first glyph included; 0 when there
// are no items.
int32_t TGSUBLigatureLookupSub::GetMaxContext() const {
    int32_t result = 0;
    for (const TGSUBSimpleItem* item : Items())
        result = std::max(result, int32_t(item->Input().Count()));
    return result;
}

namespace {

// Whether a component may join the first glyph's ligature: a mark that
// belongs to a component of an earlier ligature stays with that component.
bool ComponentFits(const TGlyphPositioning& aFirst, const TGlyphPositioning& aComponent) {
    // A first glyph attached to a component accepts only glyphs attached to the same component of
    // the same ligature. Otherwise an unattached glyph fits, and an attached one fits only if its
    // ligature is the first glyph's own: after a first glyph with LigatureIndex 3 and
    // ComponentIndex 0, a mark with 3 and 2 fits, while one with 4 and 1 does not.
    if (aFirst.LigatureIndex > 0 && aFirst.ComponentIndex > 0)
        return aComponent.LigatureIndex == aFirst.LigatureIndex &&
               aComponent.ComponentIndex == aFirst.ComponentIndex;
    return !(aComponent.LigatureIndex > 0 && aComponent.ComponentIndex > 0) ||
           aComponent.LigatureIndex == aFirst.LigatureIndex;
}

}  // namespace

namespace {

// The slots after a first glyph that a ligature's components would take, found
// once for all items of the glyph: they all walk the same slots, and most fail
// at the first component.
class TComponentSlots {
public:
    struct TSlot {
        int32_t Index;
        const TGlyphPositioning* Slot;
        const TGlyphContainer* Glyph;
        // The slot may join the first glyph's ligature.
        bool Fits;
    };

    TComponentSlots(TScriptSegment& aScriptSegment, const TGlyphPositioning& aFirst, int32_t aIndex,
                    uint16_t aFlags, const TGlyphClass* aFilter)
        : fSegment(aScriptSegment),
          fFirst(aFirst),
          fLast(aIndex),
          fFlags(aFlags),
          fFilter(aFilter) {}

    // The k-th slot after the first glyph (from 1); nil when the segment ends before.
    const TSlot* At(qsizetype aK) {
        // Slots are found in order and only as far as asked. A negative fLast is kept, so once the
        // segment has ended no later call searches again.
        while (fCount < aK && fLast >= 0) {
            fLast = fSegment.GetNextCompGlyph(fLast, fFlags, fFilter);
            if (fLast < 0) break;
            fSegment.SettleLigatureTail(fLast);
            const TGlyphPositioning& slot = *fSegment.Items(fLast);
            // Glyph and Fits are recorded once and not refreshed, so whatever changes the slot has
            // to come before this point, and the object serves only until the run is substituted.
            const TSlot found{fLast, &slot, slot.Glyph(),
                              ComponentFits(fFirst, slot) && slot.IncludeGSUB};
            if (fCount < qsizetype(fInline.size()))
                fInline[size_t(fCount)] = found;
            else
                fMore.push_back(found);
            ++fCount;
        }
        if (aK > fCount) return nullptr;
        // The ninth slot is fMore[0]. A later push_back can move the contents of fMore, so a
        // returned pointer should be used before a further slot is asked for.
        return aK <= qsizetype(fInline.size()) ? &fInline[size_t(aK - 1)]
                                               : &fMore[size_t(aK - 1) - fInline.size()];
    }

private:
    // The segment, the first slot and the filter class are borrowed and must outlive this object.
    TScriptSegment& fSegment;
    const TGlyphPositioning& fFirst;
    // Starts at the first glyph's index, then holds the last slot found, or a negative number
    // after the end of the segment.
    int32_t fLast;
    uint16_t fFlags;
    const TGlyphClass* fFilter;
    qsizetype fCount = 0;
    std::array<TSlot, 8> fInline;
    std::vector<TSlot> fMore;
};

}  // namespace

bool TGSUBLigatureLookupSub::ApplyToRun(TScriptSegment& aScriptSegment, int32_t aIndex,
                                        int32_t /*aAlternateIndex*/) {
    if (!OpenToSubstitution(aScriptSegment, aIndex)) return false;
    const TAbstractFeatureSetLookup* lookup = Parent();
    aScriptSegment.SettleLigatureTail(aIndex);
    const TGlyphPositioning& first = *aScriptSegment.Items(aIndex);
    // One object serves all candidate items, so a slot reached while one item was tried costs no
    // second walk for the next.
    TComponentSlots reach(aScriptSegment, first, aIndex, lookup->Flags(), lookup->FilterClass());
    const auto tryItem = [&](TGSUBSimpleItem* aItem, int32_t aPosition) {
        const qsizetype n = aItem->Input().Count();
        // The first component stands at aIndex: n - 1 more must follow.
        if (n < 1 || !aScriptSegment.ValidInputCount(int32_t(n)) ||
            aIndex + n - 1 >= aScriptSegment.Count())
            return false;
        // Builds the combination number as ForEachCombination counts it: the place in the first
        // class, then for each further class times its size plus the place in it. For classes {a,
        // b} and {x, y, z}, b followed by y gives 1 * 3 + 1 = 4.
        int64_t number = aPosition;
        int64_t combinations = aItem->Input().Items(0)->Count();
        for (qsizetype j = 1; j < n; ++j) {
            const TComponentSlots::TSlot* component = reach.At(j);
            if (component == nullptr) return false;
            const TGlyphClass* input = aItem->Input().Items(j);
            if (!component->Fits || input == nullptr) return false;
            const auto& glyphs = input->Glyphs();
            const auto found = std::find(glyphs.begin(), glyphs.end(), component->Glyph);
            if (found == glyphs.end()) return false;
            number = number * input->Count() + (found - glyphs.begin());
            combinations *= input->Count();
        }
        if (aItem->Output().IsEmpty() || aItem->Output().Items(0) == nullptr) return false;
        const TGlyphClass* output = aItem->Output().Items(0);
        if (output->Count() == 0) return false;
        // A single output glyph serves every combination, so this is no mismatch and gives no
        // warning.
        if (output->Count() == 1) {
            number = 0;
        } else if (output->Count() != combinations) {
            number = 0;
            if (TOTLFDebugData* trace = aScriptSegment.DebugData())
                trace->StoreWarning(QStringLiteral(
                    "Ligature number of input and output items mismatch; using first output "
                    "glyph"));
        }
        // The run is changed only after every component has matched, so an item that fails leaves
        // it as it was. The slots asked for again below were all found by the matching loop, so
        // none is nil.
        TIntegerList components;
        components.Add(aIndex);
        bool allMarks = first.ActsAsMark();
        for (qsizetype j = 1; j < n; ++j) {
            const TComponentSlots::TSlot* component = reach.At(j);
            components.Add(component->Index);
            allMarks = allMarks && component->Slot->ActsAsMark();
        }
        aScriptSegment.StoreSubstitutionLigature(aIndex, aItem, components, allMarks,
                                                 output->Glyphs()[size_t(number)]);
        return true;
    };
    if (!UsesIndex(aScriptSegment)) return VisitCandidates(aScriptSegment, first.Glyph(), tryItem);
    // Most items of a glyph differ in their second or third component: the
    // slots that would take them turn them down before they are tried.
    return IndexFor(aScriptSegment)
        .VisitByNext(
            first.Glyph(),
            [&](int32_t aK) -> const TGlyphContainer* {
                // A nil answer tells the index that no glyph can stand at this component, either
                // because the segment is too short or because the slot does not fit.
                if (aIndex + aK >= aScriptSegment.Count()) return nullptr;
                const TComponentSlots::TSlot* component = reach.At(aK);
                return component != nullptr && component->Fits ? component->Glyph : nullptr;
            },
            tryItem);
}

void TGSUBLigatureLookupSub::SuggestGlyphNames(TGlyphNameSuggestions& aSuggestions) {
    for (const TGSUBSimpleItem* item : Items()) {
        if (item->Input().IsEmpty() || item->Output().IsEmpty() || item->HasNilClass()) continue;
        const TGlyphClass* output = item->Output().Items(0);
        if (output->Count() == 0) continue;
        aSuggestions.BeginItem();
        TGlyphNameData* record = aSuggestions.Open(output->PrimaryGlyph());
        // Open may give no record for the glyph; the item then adds nothing to the suggestions.
        if (record == nullptr) continue;
        TGNDSubst* source = record->AddFromLigature();
        // The source lists one glyph per component, the primary one of each class; an empty class
        // is passed over and so shortens the list.
        for (const TGlyphClass* input : item->Input())
            if (input->Count() > 0) source->Glyphs().push_back(input->PrimaryGlyph());
        aSuggestions.Took(record);
    }
}

int32_t TGSUBLigatureLookupSub::MarkGlyphFlags() {
    int32_t result = 0;
    for (const TGSUBSimpleItem* item : Items()) {
        if (item->Input().IsEmpty() || item->Output().IsEmpty() || item->HasNilClass()) continue;
        // Counts the components whose primary glyph is a base or a ligature, so marks do not add
        // to it. An empty class rules out marking the output but does not stop the count.
        int32_t bases = 0;
        bool used = true;
        for (const TGlyphClass* input : item->Input()) {
            if (input->Count() == 0) {
                used = false;
                continue;
            }
            const TGlyphOpenTypeType type = input->PrimaryGlyph()->OTTypeUsed();
            if (type == gotBase || type == gotLigature) ++bases;
            used = used && input->PrimaryGlyph()->IsUsed();
        }
        TGlyphClass* output = item->Output().Items(0);
        // The output is marked only when the primary glyph of every component is used, whereas its
        // type below is worked out even when they are not.
        if (used) result += output->MarkGlyphFlags(gfOTLFGSUB, 1);
        const TGlyphClass* first = item->Input().Items(0);
        if (first->Count() == 0) continue;
        // The first component decides the type. A base with a mark has one base and stays a base;
        // two bases make a ligature with 2 components; a sequence that begins with a mark gives a
        // mark. Other types leave the output's type alone.
        switch (first->PrimaryGlyph()->OTTypeUsed()) {
            case gotBase:
                if (bases < 2)
                    output->SetOTTypeCalc(gotBase, 0);
                else
                    output->SetOTTypeCalc(gotLigature, bases);
                break;
            case gotLigature:
                output->SetOTTypeCalc(gotLigature, bases);
                break;
            case gotMark:
                output->SetOTTypeCalc(gotMark, 0);
                break;
            default:
                break;
        }
    }
    return result;
}

void TGSUBLigatureLookupSub::PrepareForFontSave() {
    // Only items of several glyph combinations break; those read from a font have one.
    bool combinations = false;
    for (const TGSUBSimpleItem* item : Items())
        combinations = combinations || CombinationCount(*item) > 1;
    if (combinations) {
        TFastGlyphIds fast(FeatureSet()->GlyphClasses());
        // Runs from the last item to the first, because BreakItem puts several items in place of
        // one: the indices still to be visited do not move.
        for (qsizetype i = Items().Count() - 1; i >= 0; --i)
            BreakItem(i);
    }
    // Comes after the breaking, so that the list prepares the items that will be saved.
    Items().PrepareForFontSave();
}

void TGSUBLigatureLookupSub::BreakItem(qsizetype aIndex) {
    const TGSUBSimpleItem* item = Items().Items(aIndex);
    if (item->HasNilClass() || item->Input().IsEmpty() || CombinationCount(*item) < 2) return;
    // Ownership moves to taken, which the visitor below reads for flags, inputs and outputs until
    // the last combination is done.
    std::unique_ptr<TGSUBSimpleItem> taken = Items().ExtractAt(aIndex);
    TGlyphClassList& classes = FeatureSet()->GlyphClasses();
    qsizetype at = aIndex;
    ForEachCombination(*taken, [&](const std::vector<TGlyphContainer*>& aGlyphs, int64_t aK) {
        auto made = std::make_unique<TGSUBSimpleItem>(FeatureSet());
        made->SetFlags(taken->Flags());
        for (TGlyphContainer* glyph : aGlyphs)
            made->Input().Add(classes.ForceByGlyph(glyph));
        // When the output class is empty there is no ligature glyph, and the new item keeps that
        // same class, so its output list does not become empty. An item without outputs gives
        // items without outputs.
        if (TGlyphContainer* ligature = LigatureGlyph(*taken, aK))
            made->Output().Add(classes.ForceByGlyph(ligature));
        else if (!taken->Output().IsEmpty())
            made->Output().Add(taken->Output().Items(0));
        // Inserting at a rising index keeps the combinations in their numbered order at the old
        // item's place: an item at 5 with six combinations becomes items 5 to 10. Order matters,
        // as the first of two equal sequences wins.
        Items().Insert(at++, std::move(made));
    });
}

void TGSUBLigatureLookupSub::LoadFromFontBytes(const TByteReader& aTable) {
    // Reads through a copy, since the coverage and set offsets count from the start of the table,
    // which aTable still marks.
    TByteReader reader = aTable;
    RequireBytes(reader, 4);
    const uint16_t format = reader.U16();
    const uint16_t coverageOffset = reader.U16();
    if (format != 1)
        RaiseError(QStringLiteral("ReadSubTableLigature: Only SubstFormat 1 is supported!"));
    const std::vector<uint16_t> setOffsets = ReadCountedWords(reader);
    TOpenTypeCoverageTable coverage(FeatureSet());
    ReadCoverageAt(aTable, coverageOffset, coverage);
    // The glyph at place i of the coverage is the first component of every ligature in set i, so
    // the two counts have to agree.
    if (size_t(coverage.Count()) != setOffsets.size())
        RaiseError(QStringLiteral(
            "Expecting coverage table to be the same size as number of Ligature Sets"));
    // Per ligature set its ligatures, each the ligature glyph and the
    // components after the first (a count of 0 is a ligature of nothing).
    struct TLigature {
        uint16_t Glyph = 0;
        bool Empty = false;
        std::vector<uint16_t> Components;
    };
    // All sets are read before the first item is added, so a table that fails on the way leaves
    // the item list as it was.
    std::vector<std::vector<TLigature>> sets(setOffsets.size());
    for (size_t i = 0; i < setOffsets.size(); ++i) {
        const TByteReader set = TableAt(aTable, setOffsets[i]);
        // A second reader takes the offset list, while set stays at the start of the ligature set
        // from which those offsets count.
        TByteReader offsets = set;
        for (uint16_t offset : ReadCountedWords(offsets)) {
            TByteReader ligature = TableAt(set, offset);
            RequireBytes(ligature, 4);
            TLigature& read = sets[i].emplace_back();
            read.Glyph = ligature.U16();
            const uint16_t count = ligature.U16();
            read.Empty = count == 0;
            // Left before count - 1 is used, which would be -1 here. The count includes the first
            // glyph, which is not stored: a count of 3 is followed by two glyph ids, or 4 bytes.
            if (read.Empty) continue;
            RequireBytes(ligature, 2 * int64_t(count - 1));
            read.Components.resize(count - 1);
            for (uint16_t& component : read.Components)
                component = ligature.U16();
        }
    }
    TGlyphClassList& classes = FeatureSet()->GlyphClasses();
    TFastGlyphIds fast(classes);
    bool withoutComponents = false;
    // A shaper finds a glyph's first entry in the coverage: a later set of a
    // glyph listed twice is never reached.
    std::unordered_set<uint16_t> covered;
    for (size_t i = 0; i < sets.size(); ++i) {
        // Sets are paired with glyphs by place, so a skipped set leaves the pairing of the others
        // as it is.
        if (!covered.insert(coverage.Glyphs()[i]).second) continue;
        TGlyphClass* firstClass = classes.ForceByGlyphId(coverage.Glyphs()[i]);
        for (const TLigature& ligature : sets[i]) {
            // A ligature of nothing cannot apply.
            if (ligature.Empty) {
                withoutComponents = true;
                continue;
            }
            // Items are added in the order of the font's sets and ligatures. That order is the
            // order of preference when two ligatures share a beginning, such as f f i before f f.
            TGSUBSimpleItem* item = Items().AddItem();
            item->Input().Add(firstClass);
            for (uint16_t component : ligature.Components)
                item->Input().Add(classes.ForceByGlyphId(component));
            item->Output().Add(classes.ForceByGlyphId(ligature.Glyph));
        }
    }
    if (withoutComponents)
        TWarningCollector::Add(
            QStringLiteral("Ligatures without components were left out of a ligature sub-table"));
}

void TGSUBLigatureLookupSub::SaveToFontStream(TStream& aStream, TTableOptimizer& aOptimizer) {
    // Set before anything is written, while the stream still stands at the start of the sub-table.
    aOptimizer.SetSubOffset(aStream.Position());
    TFlatItemListLigature flat;
    BuildFlatList(flat);
    // The flat list is sorted by first glyph, so equal ones are neighbours and comparing with the
    // last entry is enough to list each once. The coverage comes out in rising glyph order, the
    // same order in which the sets are written below.
    TOpenTypeCoverageTable coverage(FeatureSet());
    for (const TFlatListItemLigature& entry : flat)
        if (coverage.IsEmpty() || coverage.Glyphs().back() != entry.Left()->GlyphIndex())
            coverage.Add(GlyphID(entry.Left()->GlyphIndex()));
    // The words follow the order LoadFromFontBytes reads: format, coverage offset, number of sets,
    // then one offset per set.
    WriteUInt16BE(aStream, 1);
    WriteUInt16BE(aStream, uint16_t(aOptimizer.OptStoreCoverage(aStream, aStream.Position(),
                                                                ofuint16, coverage)));
    WriteUInt16BE(aStream, uint16_t(coverage.Count()));
    std::vector<TLigatureRecord> records;
    for (size_t i = 0; i < flat.size();) {
        records.clear();
        const TGlyphContainer* left = flat[i].Left();
        // Takes the whole stretch of entries with the same first glyph as one set and leaves i at
        // the next stretch, which is why the outer loop has no step of its own.
        for (; i < flat.size() && flat[i].Left() == left; ++i) {
            TLigatureRecord record;
            record.LigatureGlyph = uint16_t(flat[i].Ligature->GlyphIndex());
            record.Components.reserve(flat[i].Components.size());
            // The record gets the full sequence with the first glyph included, unlike the
            // component list in the font, which begins with the second.
            for (const TGlyphContainer* glyph : flat[i].Components)
                record.Components.push_back(uint16_t(glyph->GlyphIndex()));
            records.push_back(std::move(record));
        }
        WriteUInt16BE(aStream, uint16_t(aOptimizer.OptStoreLigatureSet(aStream, aStream.Position(),
                                                                       ofuint16, records)));
    }
}

// The sub-table is handed this lookup, whose flags and filter class decide in ApplyToRun which
// glyphs are stepped over.
std::unique_ptr<TAbstractFeatureSetLookupSub> TGSUBLigatureLookup::CreateSubTable() {
    return std::make_unique<TGSUBLigatureLookupSub>(FeatureSet(), this);
}

std::unique_ptr<TAbstractFeatureSetLookup> NewLigatureLookup(TOpenTypeFeatureSet* aSet) {
    return std::make_unique<TGSUBLigatureLookup>(aSet);
}

}  // namespace qm
