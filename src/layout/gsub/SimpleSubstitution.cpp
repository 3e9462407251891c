/*
 * Holds the items of glyph substitution sub-tables, where each item maps a list of input classes
 * to a list of output classes, and the sub-table and lookup code built on them. Items come from
 * project or undo streams, while font tables pass through plain glyph lists that the helpers here
 * read and write. Before export, classes are broken into single-glyph items, sorted by input,
 * stripped of duplicates and split when a sub-table grows too large. An item's index carries state
 * between these steps: it records which duplicate came first, and -1 marks one to drop. Shaping
 * uses a hash index cached on the root segment.
 */
#include "layout/gsub/SimpleSubstitution.h"

#include <algorithm>
#include <atomic>
#include <unordered_set>

#include "fontdata/ByteReader.h"
#include "fontdata/FontException.h"
#include "fontdata/StreamPrimitives.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "layout/LayoutExceptions.h"
#include "layout/coverage/CoverageTable.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/gpos/TableOptimizer.h"
#include "layout/runs/GlyphRun.h"
#include "layout/tables/LayoutTableBytes.h"
#include "rtl/Format.h"
#include "rtl/Streams.h"

namespace qm {

namespace {

// Sub-tables made by automatic splits are numbered over the program's life;
// exports run on worker threads.
std::atomic<int32_t> gAutoSplitCounter{0};

// What one sub-table may hold before the written offsets run out, by the
// estimate of the items' sizes.
constexpr int64_t kSplitSize = 65000;

// A class count that cannot overflow when multiplied again.
int64_t SaturatedProduct(int64_t aProduct, qsizetype aFactor) {
    constexpr int64_t kLimit = int64_t(1) << 40;
    // The limit is tested by division, so the multiplication itself cannot overflow: 2^39 times 4
    // compares 2^39 with 2^40 / 4 = 2^38 and gives 2^40. A factor of 0 still gives 0.
    return aFactor > 0 && aProduct > kLimit / aFactor ? kLimit : aProduct * aFactor;
}

int64_t GlyphProduct(const TGlyphClassReferenceList& aClasses) {
    // Starting at 1 means an empty list counts as one combination, while a null or empty class
    // brings the whole product to 0. Classes of 2 and 3 glyphs give 6.
    int64_t product = 1;
    for (const TGlyphClass* glyphClass : aClasses)
        product = SaturatedProduct(product, glyphClass != nullptr ? glyphClass->Count() : 0);
    return product;
}

int32_t PrimaryIndex(const TGlyphClass* aClass) {
    return aClass != nullptr ? aClass->PrimaryGlyphIndex() : -1;
}

// An item without input, or with a null first class, yields -1, the same value for both, which
// cannot be told apart by the caller.
int32_t FirstPrimaryIndex(const TGSUBSimpleItem& aItem) {
    return aItem.Input().IsEmpty() ? -1 : PrimaryIndex(aItem.Input().Items(0));
}

// The single-glyph class of aGlyph with its deletion flags brought up to date.
TGlyphClass* SingleClassOf(TGlyphClassList& aClasses, TGlyphContainer* aGlyph) {
    TGlyphClass* result = aClasses.ForceByGlyph(aGlyph);
    // Callers such as DeleteMarkedGlyphs read the deletion flags of the flattened pieces right
    // after they are built, so the flags must be current before the class is handed out.
    result->CalculateClassDeletionFlags();
    return result;
}

[[noreturn]] void RaiseItemUndo(int32_t aPosition) {
    throw Exception(Format(QStringLiteral("Undo/Redo stream error: Pair index out of bounds (%d)"),
                           {aPosition}));
}

// Object record (two empty strings) and two empty class lists.
constexpr int64_t kMinItemRecordSize = 16;

}  // namespace

// --- TGSUBSimpleItem

TGSUBSimpleItemType TGSUBSimpleItem::ItemType() const {
    // The type follows from the list lengths, not from the glyphs in the classes. With one input
    // class the alternate mark wins over the output count, and an empty output counts as multiple.
    // With another number of input classes only a single output class is valid, as a ligature.
    if (fInput.Count() == 1) {
        if (MarkedAsAlternate()) return sitAlternate;
        return fOutput.Count() == 1 ? sitSingle : sitMultiple;
    }
    return fOutput.Count() == 1 ? sitLigature : sitInvalid;
}

bool TGSUBSimpleItem::Matches(const TGSUBSimpleItem& aItem) const {
    // An item holding a null class matches nothing, not even itself, so two broken items are not
    // taken for equal.
    return !HasNilClass() && !aItem.HasNilClass() && fInput.Matches(aItem.fInput) &&
           fOutput.Matches(aItem.fOutput);
}

bool TGSUBSimpleItem::MatchesInput(const TGSUBSimpleItem& aItem) const {
    return !HasNilClass() && !aItem.HasNilClass() && fInput.Matches(aItem.fInput);
}

bool TGSUBSimpleItem::HasNilClass() const {
    return fInput.Contains(nullptr) || fOutput.Contains(nullptr);
}

void TGSUBSimpleItem::ReferenceClasses(bool aIncludeSingle) {
    // With aIncludeSingle false the single-glyph classes are left uncounted, which
    // BreakReferencedClasses uses to find just the classes that still need breaking.
    for (const TGlyphClassReferenceList* list : {&fInput, &fOutput})
        for (TGlyphClass* glyphClass : *list)
            if (glyphClass != nullptr && (aIncludeSingle || !glyphClass->IsSingleClass()))
                glyphClass->Reference();
}

void TGSUBSimpleItem::AssignGY14(const TAbstractFeatureSetObject& aSource) {
    TAbstractFeatureSetObject::AssignGY14(aSource);
    const auto& source = static_cast<const TGSUBSimpleItem&>(aSource);
    fInput.AssignGY14(source.fInput);
    fOutput.AssignGY14(source.fOutput);
}

void TGSUBSimpleItem::LoadFromProjectStreamGY13(TStream& aStream, int32_t aVersion) {
    TAbstractFeatureSetObject::LoadFromProjectStreamGY13(aStream, aVersion);
    fInput.LoadFromProjectStream(aStream);
    fOutput.LoadFromProjectStream(aStream);
}

void TGSUBSimpleItem::SaveToProjectStreamGY14(TStream& aStream) const {
    TAbstractFeatureSetObject::SaveToProjectStreamGY14(aStream);
    fInput.SaveToProjectStream(aStream);
    fOutput.SaveToProjectStream(aStream);
}

// --- TScriptCountList

TScriptCount* TScriptCountList::FindScript(const TOpenTypeScriptTag& aScript) const {
    for (TScriptCount* count : *this)
        if (count->Script() == aScript) return count;
    return nullptr;
}

// Counts one more occurrence and creates the script's entry the first time it is seen, so entries
// stand in order of first appearance.
void TScriptCountList::AddScript(const TOpenTypeScriptTag& aScript) {
    TScriptCount* count = FindScript(aScript);
    if (count == nullptr) count = AddNew<TScriptCount>(aScript);
    count->Increment();
}

TOpenTypeScriptTag TScriptCountList::MostPopularScript() const {
    const TScriptCount* best = nullptr;
    // The strict comparison lets the script met first win a tie: counts of 3, 5 and 5 give the
    // second entry. An empty list gives the unregistered script.
    for (const TScriptCount* count : *this)
        if (best == nullptr || count->Count() > best->Count()) best = count;
    return best != nullptr ? best->Script() : TOpenTypeScriptTag(kScriptKindUnregistered);
}

// --- TGSUBSimpleList

namespace {

// Row: the type so far; column: the next item's type.
constexpr TGSUBSimpleItemType kCombined[5][5] = {
    {sitInvalid, sitInvalid, sitInvalid, sitInvalid, sitInvalid},
    {sitInvalid, sitSingle, sitMultiple, sitInvalid, sitLigature},
    {sitInvalid, sitMultiple, sitMultiple, sitInvalid, sitInvalid},
    {sitInvalid, sitInvalid, sitInvalid, sitAlternate, sitInvalid},
    {sitInvalid, sitLigature, sitInvalid, sitInvalid, sitLigature},
};

}  // namespace

TGSUBSimpleItemType TGSUBSimpleList::ItemType() const {
    if (IsEmpty()) return sitInvalid;
    TGSUBSimpleItemType result = First()->ItemType();
    // The types are folded pair by pair, and a mix the table does not allow becomes invalid and
    // stays so. Single followed by multiple gives multiple, and single followed by ligature gives
    // ligature, but multiple followed by ligature gives invalid.
    for (qsizetype i = 1; i < Count(); ++i)
        result = kCombined[result][Items(i)->ItemType()];
    return result;
}

// Each glyph counts once per occurrence, so a glyph in the inputs of three items weighs three
// times.
TOpenTypeScriptTag TGSUBSimpleList::GetBestInputScript() const {
    TScriptCountList counts;
    for (const TGSUBSimpleItem* item : *this)
        for (const TGlyphClass* glyphClass : item->Input())
            if (glyphClass != nullptr)
                for (TGlyphContainer* glyph : glyphClass->Glyphs())
                    counts.AddScript(glyph->GetScriptEnum());
    return counts.MostPopularScript();
}

bool TGSUBSimpleList::InputExists(const TGSUBSimpleItem& aItem) const {
    for (const TGSUBSimpleItem* item : *this)
        if (item->MatchesInput(aItem)) return true;
    return false;
}

// Adds the very classes the source refers to and copies nothing else from its items, unlike
// AssignGY14, which also runs the items' own base assignment. The list is cleared first, so the
// source must be another list.
void TGSUBSimpleList::Assign(const TGSUBSimpleList& aSource) {
    Clear();
    for (const TGSUBSimpleItem* source : aSource) {
        TGSUBSimpleItem* item = AddItem();
        for (TGlyphClass* glyphClass : source->Input())
            item->Input().Add(glyphClass);
        for (TGlyphClass* glyphClass : source->Output())
            item->Output().Add(glyphClass);
    }
}

void TGSUBSimpleList::AssignGY14(const TGSUBSimpleList& aSource) {
    Clear();
    for (const TGSUBSimpleItem* source : aSource)
        AddItem()->AssignGY14(*source);
}

// Moves ownership of the items to the end of this list without clearing what is already here, and
// leaves aItems empty. Items are taken from the back and added in reverse, so their order is kept.
void TGSUBSimpleList::AssignMove(TGSUBSimpleList& aItems) {
    std::vector<std::unique_ptr<TGSUBSimpleItem>> taken;
    taken.reserve(size_t(aItems.Count()));
    while (!aItems.IsEmpty())
        taken.push_back(aItems.ExtractAt(aItems.Count() - 1));
    Reserve(Count() + qsizetype(taken.size()));
    for (auto it = taken.rbegin(); it != taken.rend(); ++it)
        Add(std::move(*it));
}

// Replaces the list by one item per combination of input glyphs, each position holding a
// single-glyph class. The list stays empty when there is nothing to split: an empty side, a null
// class, one glyph everywhere, an empty input class, or more than one output class with several
// glyphs. Callers must therefore read an empty result as "judge the item as a whole".
void TGSUBSimpleList::BuildFlattened(const TGSUBSimpleItem& aItem) {
    Clear();
    const TGlyphClassReferenceList& input = aItem.Input();
    const TGlyphClassReferenceList& output = aItem.Output();
    if (input.IsEmpty() || output.IsEmpty() || aItem.HasNilClass()) return;
    // Inputs {a, b} {c, d} make a = 4 and the pieces a c, a d, b c, b d. An output class of 4
    // glyphs makes b = 4 and gives one glyph to each piece in that order; an output class of 3
    // gives its first glyph to all four.
    const int64_t a = GlyphProduct(input);
    const int64_t b = GlyphProduct(output);
    int32_t multi = 0;
    for (const TGlyphClass* glyphClass : output)
        if (glyphClass->Count() > 1) ++multi;
    if (multi > 1 || (a <= 1 && b <= 1) || a == 0) return;
    TGlyphClassList& classes = fFeatureSet->GlyphClasses();
    std::vector<qsizetype> choice(size_t(input.Count()), 0);
    for (int64_t k = 0; k < a; ++k) {
        TGSUBSimpleItem* flat = AddItem();
        for (qsizetype p = 0; p < input.Count(); ++p)
            flat->Input().Add(
                SingleClassOf(classes, input.Items(p)->Glyphs()[size_t(choice[size_t(p)])]));
        // A class of one glyph gives that glyph to every combination, as does
        // a class whose count differs from the number of combinations.
        for (const TGlyphClass* glyphClass : output) {
            if (glyphClass->Count() == 0) continue;
            const int64_t member = a == b && glyphClass->Count() > 1 ? k : 0;
            flat->Output().Add(SingleClassOf(classes, glyphClass->Glyphs()[size_t(member)]));
        }
        // The first position varies slowest.
        for (qsizetype p = input.Count() - 1; p >= 0; --p) {
            // Counts like an odometer: the last position advances, and when it runs past its class
            // it returns to 0 and the position before it advances.
            if (++choice[size_t(p)] < input.Items(p)->Count()) break;
            choice[size_t(p)] = 0;
        }
    }
}

// Replaces each item that loses a glyph by those of its flattened pieces that lose none. If {a, b}
// -> {x, y} loses b, the piece a -> x is appended and the old item is deleted. An item that does
// not flatten goes without replacement. SaveToUndoStream counts the kept pieces by the same tests,
// and LoadFromUndoStream relies on their place at the end, so the three must change together.
void TGSUBSimpleList::DeleteMarkedGlyphs() {
    TGSUBSimpleList flat(fFeatureSet);
    // Going backwards keeps the indexes of the items still to visit valid, and the pieces appended
    // at the end are not visited again.
    for (qsizetype i = Count() - 1; i >= 0; --i) {
        const TGSUBSimpleItem* item = Items(i);
        flat.BuildFlattened(*item);
        bool losing = item->Input().GetFlags().Contains(kgfHasGlyphsDeleting) ||
                      item->Output().GetFlags().Contains(kgfHasGlyphsDeleting);
        for (const TGSUBSimpleItem* piece : flat)
            losing = losing || piece->Deleting();
        if (!losing) continue;
        // Extracting a piece shifts the next one into its place; the decrement after the
        // extraction makes the loop look at that place again.
        for (qsizetype k = 0; k < flat.Count(); ++k) {
            const TGSUBSimpleItem* piece = flat.Items(k);
            if (!piece->Input().GetFlags().Contains(kgfHasGlyphsDeleting) &&
                !piece->Output().GetFlags().Contains(kgfHasGlyphsDeleting))
                Add(flat.ExtractAt(k--));
        }
        Delete(i);
    }
}

int32_t TGSUBSimpleList::Deleting() const {
    int32_t count = 0;
    for (const TGSUBSimpleItem* item : *this)
        if (item->Deleting()) ++count;
    return count;
}

namespace {

// The order of two items by their input; 0 when the inputs count as the same.
int CompareInputs(const TGSUBSimpleItem& a, const TGSUBSimpleItem& b) {
    // Only the primary glyph of each class is compared, so two classes that share it count as the
    // same whatever else they hold. This is why AutoClass and PrepareForFontSave break classes
    // into single glyphs before sorting.
    const int32_t pa = FirstPrimaryIndex(a);
    const int32_t pb = FirstPrimaryIndex(b);
    if (pa != pb) return pa < pb ? -1 : 1;
    const qsizetype la = a.Input().Count();
    const qsizetype lb = b.Input().Count();
    if (la == 1 && lb == 1) return 0;
    // Longer inputs first, so that a ligature is tried before its prefixes.
    if (la != lb) return la > lb ? -1 : 1;
    // The first position is already known to be equal, so the comparison starts at the second. The
    // inputs f f i come before f i by length, while f i and f l are decided by i and l.
    for (qsizetype i = 1; i < la; ++i) {
        const int32_t ga = PrimaryIndex(a.Input().Items(i));
        const int32_t gb = PrimaryIndex(b.Input().Items(i));
        if (ga != gb) return ga < gb ? -1 : 1;
    }
    return 0;
}

}  // namespace

// Sorts by input and marks the later duplicates with index -1 without deleting them;
// RemoveUnindexedItems does that. Which duplicate wins depends on the item indexes, so these must
// reflect the intended precedence beforehand.
void TGSUBSimpleList::SortByGlyphIndex() {
    // Of items with the same input the kept ones come first and the marked
    // ones (-1) after them, so that sorting again keeps the item a shaper
    // meets first.
    const auto less = [](const TGSUBSimpleItem* a, const TGSUBSimpleItem* b) {
        const int order = CompareInputs(*a, *b);
        if (order != 0) return order < 0;
        const bool markedA = a->ItemIndex() == -1;
        const bool markedB = b->ItemIndex() == -1;
        if (markedA != markedB) return markedB;
        return a->ItemIndex() < b->ItemIndex();
    };
    // Read, prepared and written, a list is sorted several times: one already
    // in strict order without duplicates stays as it is.
    bool ordered = true;
    for (qsizetype i = 1; ordered && i < Count(); ++i)
        ordered = CompareInputs(*Items(i - 1), *Items(i)) < 0;
    // On this early return the item indexes are left untouched as well.
    if (ordered) return;
    Sort(less);
    // Of the items with the same input the earliest stays.
    const TGSUBSimpleItem* kept = nullptr;
    // After the sort, items with the same input stand next to each other with the lowest index
    // first. Indexes 4, 7 and -1 on one input leave 4 as it is and turn 7 into -1.
    for (TGSUBSimpleItem* item : *this) {
        if (kept != nullptr && CompareInputs(*kept, *item) != 0) kept = nullptr;
        if (item->ItemIndex() == -1) continue;
        if (kept == nullptr)
            kept = item;
        else
            item->SetItemIndex(-1);
    }
}

// Numbers the items by position and thereby also clears earlier -1 marks, so it must not run
// between a sort and the removal of the duplicates that the sort found.
void TGSUBSimpleList::RebuildIds() {
    for (qsizetype i = 0; i < Count(); ++i)
        Items(i)->SetItemIndex(int32_t(i));
}

void TGSUBSimpleList::RemoveUnindexedItems() {
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (Items(i)->ItemIndex() == -1) Delete(i);
}

// Takes away the whole item when one of its classes is null, in the input or in the output, since
// Matches, flattening and breaking all refuse such an item.
void TGSUBSimpleList::RemoveInvalidItems() {
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (Items(i)->HasNilClass()) Delete(i);
}

// The result tells the caller whether something was dropped, which the project loader turns into a
// warning.
bool TGSUBSimpleList::RemoveItemsWithoutInput() {
    bool removed = false;
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (Items(i)->Input().IsEmpty()) {
            Delete(i);
            removed = true;
        }
    return removed;
}

void TGSUBSimpleList::ReferenceClasses(bool aIncludeSingle) {
    for (TGSUBSimpleItem* item : *this)
        item->ReferenceClasses(aIncludeSingle);
}

void TGSUBSimpleList::PrepareForFontSave() {
    SortByGlyphIndex();
    RemoveUnindexedItems();
}

void TGSUBSimpleList::LoadFromProjectStream(TStream& aStream, int32_t aVersion) {
    Clear();
    const int32_t count = ReadRecordCount(aStream, kMinItemRecordSize);
    Reserve(count);
    for (int32_t i = 0; i < count; ++i)
        AddItem()->LoadFromProjectStreamGY13(aStream, aVersion);
}

void TGSUBSimpleList::SaveToProjectStream(TStream& aStream) const {
    WriteListCount(aStream, Count());
    for (const TGSUBSimpleItem* item : *this)
        item->SaveToProjectStreamGY14(aStream);
}

QString TOTLFExplorerGSUBSimple::DisplayName() const {
    return fGSUBSimple->Input().Description() + QStringLiteral(" -> ") +
           fGSUBSimple->Output().Description();
}

// --- TSimpleItemIndex

TSimpleItemIndex::TSimpleItemIndex(const TGSUBSimpleList& aItems) {
    // Counts the entries in advance with the same condition as the filling loop below. The two
    // must agree, since fEntries is sized once and then written by index.
    size_t count = 0;
    for (const TGSUBSimpleItem* item : aItems)
        if (!item->Input().IsEmpty() && item->Input().Items(0) != nullptr)
            count += item->Input().Items(0)->Glyphs().size();
    // About one glyph per group.
    int32_t bits = 4;
    // The number of groups is the first power of two, from 16 up to 2^30, that is not below the
    // glyph count: 100 glyphs give 7 bits and 128 groups.
    while (bits < 30 && (size_t(1) << bits) < count)
        ++bits;
    fHash = TPointerHash(bits);
    // The extra slot lets each group end where the next one starts, the last group included.
    fStarts.assign((size_t(1) << bits) + 1, 0);
    const auto inputOf = [](const TGSUBSimpleItem* aItem) -> const TGlyphClass* {
        return aItem->Input().IsEmpty() ? nullptr : aItem->Input().Items(0);
    };
    for (const TGSUBSimpleItem* item : aItems)
        if (const TGlyphClass* input = inputOf(item))
            for (const TGlyphContainer* glyph : input->Glyphs())
                ++fStarts[Group(glyph) + 1];
    // Turns counts into start positions. Groups of 2, 0 and 3 entries give the starts 0, 2, 2, 5,
    // so the third group fills entries 2 to 4 and the second is empty.
    for (size_t g = 1; g < fStarts.size(); ++g)
        fStarts[g] += fStarts[g - 1];
    fEntries.resize(count);
    // Works on a copy of the starts, because filling advances each group's position while fStarts
    // must keep the beginnings. Items are visited in list order, so entries within a group keep
    // that order and an earlier item stays ahead of a later one.
    std::vector<int32_t> next(fStarts.begin(), fStarts.end() - 1);
    for (TGSUBSimpleItem* item : aItems)
        if (const TGlyphClass* input = inputOf(item)) {
            const TGlyphClassReferenceList& inputs = item->Input();
            std::array<const TGlyphContainer*, 2> known{};
            // Notes the glyph of the second and third input position where the class there has
            // exactly one glyph. A null means that the position is absent or not settled by a
            // single glyph, not that it fails to match.
            for (qsizetype p = 1; p <= 2 && p < inputs.Count(); ++p) {
                const TGlyphClass* later = inputs.Items(p);
                if (later != nullptr && later->Count() == 1)
                    known[size_t(p - 1)] = later->Glyphs().front();
            }
            const auto& glyphs = input->Glyphs();
            for (size_t k = 0; k < glyphs.size(); ++k)
                fEntries[size_t(next[Group(glyphs[k])]++)] = {glyphs[k], item, int32_t(k), known};
        }
}

// --- TAbstractGSUBSimpleLookupSub

TAbstractGSUBSimpleLookupSub::TAbstractGSUBSimpleLookupSub(TOpenTypeFeatureSet* aFeatureSet,
                                                           TAbstractFeatureSetLookup* aParent)
    : TAbstractFeatureSetLookupSub(aFeatureSet, aParent),
      fItems(std::make_unique<TGSUBSimpleList>(aFeatureSet)) {}

TAbstractGSUBSimpleLookupSub::~TAbstractGSUBSimpleLookupSub() = default;

const TGlyphClass* TAbstractGSUBSimpleLookupSub::FirstInput(const TGSUBSimpleItem& aItem) {
    return aItem.Input().IsEmpty() ? nullptr : aItem.Input().Items(0);
}

bool TAbstractGSUBSimpleLookupSub::UsesIndex(const TScriptSegment& aScriptSegment) {
    // A pair of composite members is served by one walk over the items.
    return aScriptSegment.Count() >= 3;
}

namespace {

[[gnu::noinline]] TSimpleItemIndex& MakeItemIndex(std::shared_ptr<void>& aCache,
                                                  const TGSUBSimpleList& aItems) {
    // The shared pointer to void still destroys the index correctly, as make_shared recorded its
    // real type. The index holds pointers to the items, so it must not be used after the item list
    // has changed.
    aCache = std::make_shared<TSimpleItemIndex>(aItems);
    return *static_cast<TSimpleItemIndex*>(aCache.get());
}

}  // namespace

const TSimpleItemIndex& TAbstractGSUBSimpleLookupSub::IndexFor(
    TScriptSegment& aScriptSegment) const {
    // The cache slot belongs to the root segment and is keyed by this sub-table, so segments with
    // the same root share one index. It is built at the first request, and the cast is right only
    // while nothing else is stored under this key.
    std::shared_ptr<void>& cache = aScriptSegment.Root()->ShapingCache(this);
    return cache ? *static_cast<TSimpleItemIndex*>(cache.get()) : MakeItemIndex(cache, *fItems);
}

// True means that no item starts with the glyph. False is no promise: a segment of fewer than
// three glyphs gets it without a lookup, to avoid building an index for so little.
bool TAbstractGSUBSimpleLookupSub::DeclinesGlyph(TScriptSegment& aScriptSegment,
                                                 const TGlyphContainer* aGlyph) {
    return UsesIndex(aScriptSegment) && !IndexFor(aScriptSegment).Covers(aGlyph);
}

bool TAbstractGSUBSimpleLookupSub::OpenToSubstitution(const TScriptSegment& aScriptSegment,
                                                      int32_t aIndex) const {
    if (!aScriptSegment.ValidIndex(aIndex) || aScriptSegment.AtBreakPoint() ||
        !aScriptSegment.Items(aIndex)->IncludeGSUB)
        return false;
    // A sub-table without a parent lookup has no lookup flags or filter class that could skip the
    // glyph, so it is open. The index was checked above, before it was used to reach the glyph.
    const TAbstractFeatureSetLookup* lookup = Parent();
    return lookup == nullptr ||
           !aScriptSegment.SkipsStart(aIndex, lookup->Flags(), lookup->FilterClass());
}

// Reads a coverage table and one glyph list per covered glyph, so that Glyphs[i] belongs to
// Lists[i]. A format other than 1, or a coverage of another size than the list count, raises an
// error.
TAbstractGSUBSimpleLookupSub::TGlyphListsData TAbstractGSUBSimpleLookupSub::ReadGlyphLists(
    const TByteReader& aTable, const QString& aKind, const QString& aListName) const {
    // Reading advances a copy, since the coverage and list offsets count from the start of the
    // sub-table and aTable must stay there.
    TByteReader reader = aTable;
    RequireBytes(reader, 4);
    const uint16_t format = reader.U16();
    const uint16_t coverageOffset = reader.U16();
    if (format != 1)
        RaiseError(QStringLiteral("ReadSubTable%s: Only SubstFormat 1 is supported!"), {aKind});
    const std::vector<uint16_t> offsets = ReadCountedWords(reader);
    TOpenTypeCoverageTable coverage(FeatureSet());
    ReadCoverageAt(aTable, coverageOffset, coverage);
    if (size_t(coverage.Count()) != offsets.size())
        RaiseError(QStringLiteral("Expecting coverage table to be the same size as number of %s"),
                   {aListName});
    TGlyphListsData data;
    data.Glyphs = std::move(coverage.Glyphs());
    data.Lists.reserve(offsets.size());
    for (uint16_t offset : offsets) {
        TByteReader list = TableAt(aTable, offset);
        data.Lists.push_back(ReadCountedWords(list));
    }
    return data;
}

TAbstractGSUBSimpleLookupSub::TGlyphListsData TAbstractGSUBSimpleLookupSub::FirstInputLists(
    const std::function<std::vector<TGlyphContainer*>(const TGSUBSimpleItem&, int32_t)>& aListOf)
    const {
    // Position is the glyph's place within its input class; aListOf receives it to pick the
    // matching output for that glyph.
    struct TEntry {
        const TGlyphContainer* Glyph;
        const TGSUBSimpleItem* Item;
        int32_t Position;
    };
    std::vector<TEntry> entries;
    std::unordered_set<const TGlyphContainer*> seen;
    for (const TGSUBSimpleItem* item : Items()) {
        const TGlyphClass* input = FirstInput(*item);
        if (input == nullptr) continue;
        for (qsizetype k = 0; k < input->Count(); ++k) {
            const TGlyphContainer* glyph = input->Glyphs()[size_t(k)];
            // The coverage names a glyph once.
            if (seen.insert(glyph).second) entries.push_back({glyph, item, int32_t(k)});
        }
    }
    // OpenType wants coverage glyphs in ascending order, and the lists must follow the same order.
    // Duplicates were dropped before the sort, in item order, so the first item to name a glyph is
    // the one that supplies its list.
    std::stable_sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) {
        return a.Glyph->GlyphIndex() < b.Glyph->GlyphIndex();
    });
    TGlyphListsData data;
    data.Glyphs.reserve(entries.size());
    data.Lists.reserve(entries.size());
    for (const TEntry& entry : entries) {
        data.Glyphs.push_back(uint16_t(entry.Glyph->GlyphIndex()));
        std::vector<uint16_t>& list = data.Lists.emplace_back();
        for (const TGlyphContainer* glyph : aListOf(*entry.Item, entry.Position))
            list.push_back(uint16_t(glyph->GlyphIndex()));
    }
    return data;
}

void TAbstractGSUBSimpleLookupSub::SaveGlyphLists(TStream& aStream, TTableOptimizer& aOptimizer,
                                                  const TGlyphListsData& aData) const {
    // Must come before anything is written, so that the optimizer knows where the sub-table
    // starts, the point from which the offsets in it count.
    aOptimizer.SetSubOffset(aStream.Position());
    TOpenTypeCoverageTable coverage(FeatureSet());
    coverage.Reserve(int32_t(aData.Glyphs.size()));
    for (uint16_t glyph : aData.Glyphs)
        coverage.Add(GlyphID(glyph));
    WriteUInt16BE(aStream, 1);
    WriteUInt16BE(aStream, uint16_t(aOptimizer.OptStoreCoverage(aStream, aStream.Position(),
                                                                ofuint16, coverage)));
    WriteUInt16BE(aStream, uint16_t(aData.Lists.size()));
    for (const std::vector<uint16_t>& list : aData.Lists)
        WriteUInt16BE(aStream, uint16_t(aOptimizer.OptStoreGlyphList(aStream, aStream.Position(),
                                                                     ofuint16, list)));
}

// Returns an equal class of several glyphs if the feature set has one, and otherwise adds a new
// class under an automatic name. The candidate is owned locally until then, so it vanishes when an
// existing class is reused.
TGlyphClass* TAbstractGSUBSimpleLookupSub::ForceClass(const std::vector<TGlyphContainer*>& aGlyphs,
                                                      TGlyphClassSource aSource,
                                                      const QString& aPrefix) {
    TGlyphClassList& classes = FeatureSet()->GlyphClasses();
    std::unique_ptr<TGlyphClass> created = classes.AddGlyphClass(aSource, QString());
    created->Glyphs() = aGlyphs;
    TGlyphClass* found = nullptr;
    if (classes.FindByClass(created.get(), found) && found != nullptr && !found->IsSingleClass() &&
        found->Matches(*created))
        return found;
    // No equal class is there (FindByClass finds only those), and naming
    // adds none: the class joins the list without a second search.
    classes.CreateUniqueAutoClassName(created.get(), aPrefix);
    // The pointer is taken before the move, after which the class list owns the class and created
    // is empty.
    TGlyphClass* result = created.get();
    classes.Add(std::move(created));
    return result;
}

TGlyphContainer* TAbstractGSUBSimpleLookupSub::FontGlyph(int32_t aGlyphId) const {
    TFontContainer* font = FeatureSet()->FontContainer();
    return font != nullptr && font->ValidGlyphId(aGlyphId) ? font->Items(aGlyphId) : nullptr;
}

void TAbstractGSUBSimpleLookupSub::Clear() {
    TAbstractFeatureSetLookupSub::Clear();
    fItems->Clear();
}

void TAbstractGSUBSimpleLookupSub::AssignGY14(const TAbstractFeatureSetObject& aSource) {
    TAbstractFeatureSetLookupSub::AssignGY14(aSource);
    fItems->AssignGY14(static_cast<const TAbstractGSUBSimpleLookupSub&>(aSource).Items());
}

// Replaces one item by single-glyph items at the same place, with its flags carried over. It does
// nothing for an item with a null class, with several multi-glyph input classes, or with no
// multi-glyph class at all.
void TAbstractGSUBSimpleLookupSub::BreakItem(qsizetype aIndex) {
    const TGSUBSimpleItem* item = fItems->Items(aIndex);
    if (item->HasNilClass()) return;
    const auto lastMulti = [](const TGlyphClassReferenceList& aList, qsizetype& aPosition) {
        int32_t count = 0;
        for (qsizetype p = 0; p < aList.Count(); ++p)
            if (aList.Items(p)->Count() > 1) {
                ++count;
                aPosition = p;
            }
        return count;
    };
    qsizetype pi = -1;
    qsizetype po = -1;
    const int32_t i = lastMulti(item->Input(), pi);
    const int32_t j = lastMulti(item->Output(), po);
    // Several multi-glyph input classes are a ligature's combinations, which
    // single glyphs per position cannot express.
    if (i > 1 || (i == 0 && j == 0)) return;
    qsizetype n = 1;
    if (i == 1) n = item->Input().Items(pi)->Count();
    // An output class pairs with the input position by position when the
    // counts agree; otherwise its first glyph serves every input glyph.
    const bool paired = i == 1 && j == 1 && item->Output().Items(po)->Count() == n;
    // {a, b, c} -> {x, y, z} has equal counts and becomes a -> x, b -> y, c -> z. {a, b, c} -> {x,
    // y} does not pair, and all three get x. The old item stays alive in taken while its classes
    // are read.
    std::unique_ptr<TGSUBSimpleItem> taken = fItems->ExtractAt(aIndex);
    TGlyphClassList& classes = FeatureSet()->GlyphClasses();
    for (qsizetype k = 0; k < n; ++k) {
        auto made = std::make_unique<TGSUBSimpleItem>(FeatureSet());
        made->SetFlags(taken->Flags());
        for (qsizetype p = 0; p < taken->Input().Count(); ++p) {
            const TGlyphClass* glyphClass = taken->Input().Items(p);
            made->Input().Add(glyphClass->Count() == 0
                                  ? taken->Input().Items(p)
                                  : classes.ForceByGlyph(glyphClass->Glyphs()[p == pi ? k : 0]));
        }
        for (qsizetype p = 0; p < taken->Output().Count(); ++p) {
            TGlyphClass* glyphClass = taken->Output().Items(p);
            // Empty classes have no glyph to take and are passed on as they are. So are the
            // multi-glyph output classes when there are several, since no single one of them could
            // be paired with the input.
            if (glyphClass->Count() == 0 || (j > 1 && glyphClass->Count() > 1)) {
                made->Output().Add(glyphClass);
                continue;
            }
            made->Output().Add(
                classes.ForceByGlyph(glyphClass->Glyphs()[p == po && paired ? k : 0]));
        }
        fItems->Insert(aIndex + k, std::move(made));
    }
}

void TAbstractGSUBSimpleLookupSub::BreakClass(TGlyphClass* aClass) {
    TFastGlyphIds fast(FeatureSet()->GlyphClasses());
    for (qsizetype i = 0; i < fItems->Count(); ++i) {
        const TGSUBSimpleItem* item = fItems->Items(i);
        if (!item->Input().Contains(aClass) && !item->Output().Contains(aClass)) continue;
        const qsizetype before = fItems->Count();
        BreakItem(i);
        // The new items hold single glyphs where the class was: skip them.
        i += fItems->Count() - before;
    }
}

// An item goes as a whole even if the class fills only one of its positions, as the remaining
// positions would mean a different substitution.
void TAbstractGSUBSimpleLookupSub::RemoveClass(TGlyphClass* aClass) {
    for (qsizetype i = fItems->Count() - 1; i >= 0; --i) {
        const TGSUBSimpleItem* item = fItems->Items(i);
        if (item->Input().Contains(aClass) || item->Output().Contains(aClass)) fItems->Delete(i);
    }
}

// Only the first item is asked, so the result describes the whole sub-table only where the items
// have inputs of equal length. An empty sub-table raises an error.
int32_t TAbstractGSUBSimpleLookupSub::GetContextInputCount() const {
    if (fItems->IsEmpty()) RaiseError(QStringLiteral("GetContextInputCount: No input items!"));
    return int32_t(fItems->First()->Input().Count());
}

// Items are compared position by position, so the same items in another order do not match. A
// sub-table does not match itself, nor one without a parent or under another lookup type.
bool TAbstractGSUBSimpleLookupSub::Matches(const TAbstractFeatureSetLookupSub& aOther) const {
    if (&aOther == this || aOther.Parent() == nullptr || Parent() == nullptr ||
        aOther.Parent()->GetLookupType() != Parent()->GetLookupType())
        return false;
    const auto* other = dynamic_cast<const TAbstractGSUBSimpleLookupSub*>(&aOther);
    if (other == nullptr || other->fItems->Count() != fItems->Count()) return false;
    for (qsizetype i = 0; i < fItems->Count(); ++i)
        if (!fItems->Items(i)->Matches(*other->fItems->Items(i))) return false;
    return true;
}

void TAbstractGSUBSimpleLookupSub::BreakReferencedClasses() {
    // Most sub-tables read from a font hold single glyphs only.
    bool classes = false;
    for (const TGSUBSimpleItem* item : *fItems)
        for (const TGlyphClassReferenceList* list : {&item->Input(), &item->Output()})
            for (const TGlyphClass* glyphClass : *list)
                classes = classes || (glyphClass != nullptr && !glyphClass->IsSingleClass());
    if (!classes) return;
    TGlyphClassList& list = FeatureSet()->GlyphClasses();
    TFastGlyphIds fast(list);
    // The reference counts are shared by the whole feature set. They are cleared and rebuilt from
    // this sub-table alone, so counts gathered earlier by other code are lost here.
    list.ClearReferences();
    ReferenceClasses(false);
    // The classes are collected first, because BreakClass calls ForceByGlyph on the same class
    // list and the loop over that list should be finished by then.
    std::vector<TGlyphClass*> referenced;
    for (TGlyphClass* glyphClass : list)
        if (glyphClass->RefCount() > 0 && !glyphClass->IsSingleClass())
            referenced.push_back(glyphClass);
    for (TGlyphClass* glyphClass : referenced)
        BreakClass(glyphClass);
}

// The order matters: breaking makes new items, numbering gives them their precedence, and the sort
// then marks later duplicates for removal. Only after that does AutoClassRanges see a sorted list
// with one item per input, and SortItems restores numbers and order after it.
void TAbstractGSUBSimpleLookupSub::AutoClass() {
    BreakReferencedClasses();
    fItems->RebuildIds();
    fItems->SortByGlyphIndex();
    fItems->RemoveUnindexedItems();
    AutoClassRanges();
    SortItems();
}

void TAbstractGSUBSimpleLookupSub::DeleteMarkedGlyphs() {
    TAbstractFeatureSetLookupSub::DeleteMarkedGlyphs();
    TFastGlyphIds fast(FeatureSet()->GlyphClasses());
    fItems->DeleteMarkedGlyphs();
}

// Gathers the glyphs that the items have at input position aIndex, each once. Items with a shorter
// input or a null class there are passed over, and the result is true even if nothing was added.
bool TAbstractGSUBSimpleLookupSub::GetInputClass(int32_t aIndex, TGlyphClass& aClass) const {
    for (const TGSUBSimpleItem* item : *fItems)
        if (item->Input().Count() > aIndex && item->Input().Items(aIndex) != nullptr)
            for (TGlyphContainer* glyph : item->Input().Items(aIndex)->Glyphs())
                aClass.AddUniqueByGlyph(glyph);
    return true;
}

void TAbstractGSUBSimpleLookupSub::CheckRanges() {
    int64_t inputs = 0;
    int64_t outputs = 0;
    for (const TGSUBSimpleItem* item : *fItems) {
        inputs += GlyphProduct(item->Input());
        outputs += GlyphProduct(item->Output());
    }
    // The larger side decides: one ligature item with two input classes of 300 glyphs each already
    // counts 90000 and is refused. The products saturate at 2^40, which is why the number is cut
    // to 32 bits for the message.
    const int64_t sum = std::max(inputs, outputs);
    if (sum > 65535)
        RaiseError(QStringLiteral("Lookup %s subtable %s has too many input items (%d)"),
                   {Parent() != nullptr ? Parent()->DisplayName() : QString(), DisplayName(),
                    int32_t(std::min<int64_t>(sum, INT32_MAX))});
}

void TAbstractGSUBSimpleLookupSub::RemoveInvalidItems() {
    TAbstractFeatureSetLookupSub::RemoveInvalidItems();
    fItems->RemoveInvalidItems();
}

void TAbstractGSUBSimpleLookupSub::ReferenceClasses(bool aIncludeSingle) {
    TAbstractFeatureSetLookupSub::ReferenceClasses(aIncludeSingle);
    fItems->ReferenceClasses(aIncludeSingle);
}

// Needs a parent lookup, which PrepareForSave checks first. The cast relies on the lookup creating
// sub-tables of this family.
TAbstractGSUBSimpleLookupSub* TAbstractGSUBSimpleLookupSub::InsertAutoSplit() {
    TAbstractFeatureSetLookup* lookup = Parent();
    TFeatureSetLookupSubList& subs = lookup->SubTables();
    std::unique_ptr<TAbstractFeatureSetLookupSub> created = lookup->CreateSubTable();
    auto* sub = static_cast<TAbstractGSUBSimpleLookupSub*>(created.get());
    sub->SetName(QStringLiteral("AutoSplit_%1").arg(gAutoSplitCounter.fetch_add(1)));
    // Placed directly behind this sub-table, the new one keeps the items' order of precedence
    // relative to the sub-tables that follow.
    subs.Insert(subs.IndexOf(this) + 1, std::move(created));
    return sub;
}

// Keeps the leading items that fit and moves everything from the first item beyond the size into
// one new sub-table. This call splits at most once, however much is moved.
void TAbstractGSUBSimpleLookupSub::PrepareForSave() {
    if (fItems->IsEmpty() || Parent() == nullptr) return;
    int64_t total = 0;
    qsizetype split = fItems->Count();
    for (qsizetype i = 0; i < fItems->Count(); ++i) {
        const TGSUBSimpleItem* item = fItems->Items(i);
        // An item is estimated at two bytes per glyph plus two more words. One glyph to one glyph
        // gives (1 + 1 + 2) * 2 = 8 bytes, so 8125 such items fit into 65000 and the split falls
        // at index 8125.
        total += (int64_t(item->Input().GetTotalGlyphCount()) +
                  item->Output().GetTotalGlyphCount() + 2) *
                 2;
        if (total > kSplitSize) {
            split = i;
            break;
        }
    }
    if (split >= fItems->Count()) return;
    // One item alone beyond the size would make every new sub-table split again.
    if (split == 0)
        RaiseFontExceptionFmt(
            QStringLiteral("Substitution lookup \"%s\": an item of sub-table \"%s\" is too large "
                           "for one sub-table"),
            {Parent()->Name(), Name()});
    TAbstractGSUBSimpleLookupSub* target = InsertAutoSplit();
    // Items are taken from the end, so nothing has to shift, and added in reverse to arrive in
    // their old order.
    std::vector<std::unique_ptr<TGSUBSimpleItem>> moving;
    while (fItems->Count() > split)
        moving.push_back(fItems->ExtractAt(fItems->Count() - 1));
    target->fItems->Reserve(qsizetype(moving.size()));
    for (auto it = moving.rbegin(); it != moving.rend(); ++it)
        target->fItems->Add(std::move(*it));
    target->PrepareForFontSave();
}

void TAbstractGSUBSimpleLookupSub::PrepareForFontSave() {
    TAbstractFeatureSetLookupSub::PrepareForFontSave();
    // Breaking must precede the sort, which compares classes by their primary glyph only and would
    // take classes with a common primary glyph for duplicates.
    BreakReferencedClasses();
    fItems->PrepareForFontSave();
}

void TAbstractGSUBSimpleLookupSub::SortItems() {
    // Numbered by position, except that an item an earlier sort marked as a
    // later duplicate stays behind the item it repeats.
    int32_t next = 0;
    for (TGSUBSimpleItem* item : *fItems)
        if (item->ItemIndex() != -1) item->SetItemIndex(next++);
    // Indexes 5, -1, 9 become 0, 2, 1: the marked item gets a number behind the others, so if it
    // repeats one of them, the sort marks it again and not the other.
    for (TGSUBSimpleItem* item : *fItems)
        if (item->ItemIndex() == -1) item->SetItemIndex(next++);
    fItems->SortByGlyphIndex();
}

void TAbstractGSUBSimpleLookupSub::BuildExplorer(TOTLFExplorerGroup& aGroup,
                                                 const TGlyphContainer* aGlyph,
                                                 const TGlyphClass* aGlyphClass) {
    for (TGSUBSimpleItem* item : *fItems) {
        if (aGlyph != nullptr &&
            (item->Input().ContainsGlyph(aGlyph) || item->Output().ContainsGlyph(aGlyph)))
            aGroup.AddNode<TOTLFExplorerGSUBSimple>(item);
        if (aGlyphClass != nullptr &&
            (item->Input().Contains(aGlyphClass) || item->Output().Contains(aGlyphClass)))
            aGroup.AddNode<TOTLFExplorerGSUBSimple>(item);
    }
}

void TAbstractGSUBSimpleLookupSub::LoadFromProjectStreamGY13(TStream& aStream, int32_t aVersion) {
    TAbstractFeatureSetLookupSub::LoadFromProjectStreamGY13(aStream, aVersion);
    fItems->LoadFromProjectStream(aStream, aVersion);
    // Nothing can be sorted or applied without a first input class.
    if (fItems->RemoveItemsWithoutInput())
        TWarningCollector::AddFmt(
            QStringLiteral("Substitution sub-table \"%s\": items without input were dropped"),
            {Name()});
}

void TAbstractGSUBSimpleLookupSub::SaveToProjectStreamGY14(TStream& aStream) const {
    TAbstractFeatureSetLookupSub::SaveToProjectStreamGY14(aStream);
    fItems->SaveToProjectStream(aStream);
}

void TAbstractGSUBSimpleLookupSub::SaveToUndoStream(TStream& aStream) const {
    TGSUBSimpleList flat(FeatureSet());
    // Writes one entry per item that DeleteMarkedGlyphs will replace: its position, the number of
    // pieces that will be kept, and the item itself. It must run before the deletion, while the
    // positions and the old items still exist.
    WriteCountedRecord(aStream, [&] {
        int32_t count = 0;
        for (qsizetype i = 0; i < fItems->Count(); ++i) {
            TGSUBSimpleItem* item = fItems->Items(i);
            flat.BuildFlattened(*item);
            bool replaced = item->Input().GetFlags().Contains(kgfHasGlyphsDeleting) ||
                            item->Output().GetFlags().Contains(kgfHasGlyphsDeleting);
            int32_t kept = 0;
            for (const TGSUBSimpleItem* piece : flat) {
                replaced = replaced || piece->Deleting();
                if (!piece->Input().GetFlags().Contains(kgfHasGlyphsDeleting) &&
                    !piece->Output().GetFlags().Contains(kgfHasGlyphsDeleting))
                    ++kept;
            }
            // Items that lose nothing are not written, since deletion leaves them in the list and
            // only their positions shift.
            if (!replaced) continue;
            TGSUBSimpleItemFlags flags = item->Flags();
            item->SetFlags(flags.Include(sifMarkedForDeletion));
            WriteInteger(aStream, int32_t(i));
            WriteInteger(aStream, kept);
            item->SaveToProjectStreamGY14(aStream);
            ++count;
        }
        return count;
    });
}

void TAbstractGSUBSimpleLookupSub::LoadFromUndoStream(TStream& aStream) {
    struct TEntry {
        int32_t Position;
        int32_t Kept;
        std::unique_ptr<TGSUBSimpleItem> Item;
    };
    // The smallest entry is two 32-bit integers, hence the 8, followed by an item record.
    const int32_t count = ReadRecordCount(aStream, 8 + kMinItemRecordSize);
    // The entries are read completely before the list is changed, so an error while reading leaves
    // the items as they were.
    std::vector<TEntry> entries;
    int64_t appended = 0;
    for (int32_t i = 0; i < count; ++i) {
        TEntry entry;
        entry.Position = ReadInteger(aStream);
        entry.Kept = ReadInteger(aStream);
        if (entry.Kept < 0) RaiseItemUndo(entry.Position);
        entry.Item = std::make_unique<TGSUBSimpleItem>(FeatureSet());
        entry.Item->LoadFromProjectStreamGY13(aStream, kFeatureSetStreamVersion);
        appended += entry.Kept;
        entries.push_back(std::move(entry));
    }
    // Deletion appended the kept pieces of every replaced item at the end;
    // the replaced items go back to their places in ascending order.
    if (appended > fItems->Count()) RaiseItemUndo(int32_t(appended));
    // With five items of which 1 and 3 were replaced by two pieces each, the list holds three old
    // items and four pieces. The four at the end go, then inserting at 1 and at 3 gives the
    // original order; each position counts on the smaller ones being filled already.
    for (int64_t k = 0; k < appended; ++k)
        fItems->Delete(fItems->Count() - 1);
    for (TEntry& entry : entries) {
        if (entry.Position < 0 || entry.Position > fItems->Count()) RaiseItemUndo(entry.Position);
        fItems->Insert(entry.Position, std::move(entry.Item));
    }
}

// --- TAbstractGSUBSimpleLookup

TAbstractGSUBSimpleLookupSub* TAbstractGSUBSimpleLookup::SubTable(qsizetype aIndex) const {
    // The cast is unchecked and relies on this lookup holding only sub-tables of the simple
    // substitution family.
    return static_cast<TAbstractGSUBSimpleLookupSub*>(SubTables().Items(aIndex));
}

}  // namespace qm
