/*
 * Keeps glyph position adjustments that apply to one glyph at a time (OpenType GPOS lookup type 1)
 * and moves them between font tables, project files, undo records and shaping. A lookup holds
 * sub-tables, a sub-table owns a list of items, and an item pairs a glyph class from the feature
 * set with value layers for the font masters. Reading a font makes one item per covered glyph;
 * editing may group glyphs into classes, and saving breaks these up again, because a coverage and
 * its value records run in parallel. The item index is shared state: sorting sets it to -1 on
 * repeats of a glyph, and a later removal step drops those, so sorting has to come before removal.
 */
#include "layout/gpos/SingleAdjustment.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "fontdata/ByteReader.h"
#include "fontdata/FontException.h"
#include "fontdata/StreamPrimitives.h"
#include "fontdata/registries/OpenTypeLookupTypes.h"
#include "glyph/container/FontContainer.h"
#include "layout/LayoutExceptions.h"
#include "layout/coverage/CoverageTable.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/featureset/GlyphClass.h"
#include "layout/featureset/ItemUndoRecords.h"
#include "layout/gpos/ClassKernConverter.h"
#include "layout/gpos/TableOptimizer.h"
#include "layout/gpos/VariationDeltaCache.h"
#include "layout/runs/GlyphRun.h"
#include "rtl/Format.h"
#include "rtl/Streams.h"
#include "variations/masters/FontMasters.h"

namespace qm {

namespace {

// What is left of a 16-bit offset's reach once a format 2 header is written.
constexpr int32_t kMaxRecordBytes = 65535 - 20;
// A class id and an empty value-layer list.
constexpr int64_t kMinSingleRecordSize = 8;

// The -1 for an item without a class sorts ahead of real glyph indexes, which start at 0.
int32_t PrimaryIndex(const TGlyphClass* aClass) {
    return aClass != nullptr ? aClass->PrimaryGlyphIndex() : -1;
}

bool ClassMarkedForDeletion(const TGlyphClass* aClass) {
    return aClass != nullptr && aClass->Flags().Contains(kgfMarkedForDeletion);
}

TGlyphClass* ReadClassId(TStream& aStream, const TGlyphClassList& aClasses) {
    const int32_t id = ReadInteger(aStream);
    // -1 passes because SaveToProjectStreamGY14 writes it for an item without a class. With 5
    // classes, ids -1 to 4 are accepted, while -2 and 5 throw.
    if (id < -1 || id >= aClasses.Count())
        throw EFeatureSetException(
            Format(QStringLiteral("Glyph class index out of bounds (%d)"), {id}));
    return aClasses.GetItem(id);
}

[[noreturn]] void RaiseSingleUndo(int32_t aPosition) {
    throw Exception(Format(
        QStringLiteral("Undo/Redo stream error: Single index out of bounds (%d)"), {aPosition}));
}

}  // namespace

// --- TGPOSSingle

TGPOSSingle::TGPOSSingle(TOpenTypeFeatureSet* aFeatureSet, TGlyphClass* aGlyphClass)
    : TAbstractFeatureSetObject(aFeatureSet), fGlyphClass(aGlyphClass), fLayers(aFeatureSet) {}

// Needs at least one layer; Matches tests both lists for emptiness before it calls this.
const TOTGPOSValue& TGPOSSingle::ValueNoMoreUse() const {
    return fLayers.First()->Value();
}

// An item without a class matches nothing, not even another one without a class. Two items without
// layers match if their classes do, and one with layers never matches one without. Only the first
// layers are compared, so differences in other masters go unnoticed here, unlike in
// AllValuesEqual.
bool TGPOSSingle::Matches(const TGPOSSingle& aSingle) const {
    if (fGlyphClass == nullptr || aSingle.fGlyphClass == nullptr) return false;
    if (!fGlyphClass->Matches(*aSingle.fGlyphClass)) return false;
    if (fLayers.IsEmpty() || aSingle.fLayers.IsEmpty())
        return fLayers.IsEmpty() == aSingle.fLayers.IsEmpty();
    return ValueNoMoreUse().Matches(&aSingle.ValueNoMoreUse());
}

void TGPOSSingle::AssignGY14(const TAbstractFeatureSetObject& aSource) {
    TAbstractFeatureSetObject::AssignGY14(aSource);
    const auto& source = static_cast<const TGPOSSingle&>(aSource);
    // The class is looked up again in this item's own feature set instead of copying the pointer,
    // as the source item can belong to another set with its own class list.
    fGlyphClass = FeatureSet()->GlyphClasses().GetClass(source.fGlyphClass);
    fLayers.Assign(source.fLayers);
}

void TGPOSSingle::LoadFromProjectStreamGY13(TStream& aStream, int32_t aVersion) {
    fGlyphClass = ReadClassId(aStream, FeatureSet()->GlyphClasses());
    // Version 10 still reads the older layer layout and 11 the newer one. Saving writes only the
    // newer layout; the class id comes first in both.
    if (aVersion > 10)
        fLayers.LoadFromStreamGY14(aStream);
    else
        fLayers.LoadFromStreamGY13(aStream);
}

void TGPOSSingle::SaveToProjectStreamGY14(TStream& aStream) const {
    WriteInteger(aStream, fGlyphClass != nullptr ? fGlyphClass->Id234() : -1);
    fLayers.SaveToStreamGY14(aStream);
}

QString TOTLFExplorerGPOSSingle::DisplayName() const {
    const TGlyphClass* glyphClass = fGPOSSingle->GlyphClass();
    return QStringLiteral("%1 - %2").arg(
        glyphClass != nullptr ? glyphClass->DisplayName() : QString(),
        fGPOSSingle->Layers().DefaultValue().ToInfoString());
}

// --- TGPOSSingleList

bool TGPOSSingleList::AllValuesEqual() const {
    // Comparing the first layers alone would write the first item's variation
    // for items whose defaults agree but whose other masters differ.
    for (qsizetype i = 1; i < Count(); ++i)
        if (!Items(i)->Layers().Matches(First()->Layers())) return false;
    // An empty list and a list of one item also end here, since the loop starts at the second item
    // and First() is not touched before that.
    return true;
}

TValueFormats TGPOSSingleList::GetValueFormats() const {
    // A sub-table has a single value format for all its records, so a field that one item needs
    // takes room in every record. Items with formats 0x0001 and 0x0004 give 0x0005, two fields per
    // record.
    TValueFormats result = 0;
    for (const TGPOSSingle* single : *this)
        result |= single->GetValueFormats();
    return result;
}

void TGPOSSingleList::BuildCoverageTable(TOpenTypeCoverageTable& aCoverage) const {
    // Glyphs are added in item order, and a class of several glyphs adds several entries. The
    // coverage lines up with the value records only while each item holds exactly one glyph, which
    // SaveToFontStream sees to before it calls this.
    aCoverage.Clear();
    for (const TGPOSSingle* single : *this)
        if (single->GlyphClass() != nullptr)
            for (const TGlyphContainer* glyph : single->GlyphClass()->Glyphs())
                aCoverage.Add(GlyphID(glyph->GlyphIndex()));
}

// Classes are compared with Matches, not by pointer, and the first hit in list order wins. On
// failure aSingle is set to null, so a caller's earlier pointer does not survive the call.
bool TGPOSSingleList::FindSingle(const TGlyphClass* aClass, TGPOSSingle*& aSingle) const {
    for (TGPOSSingle* single : *this)
        if (single->GlyphClass() != nullptr && aClass != nullptr &&
            single->GlyphClass()->Matches(*aClass)) {
            aSingle = single;
            return true;
        }
    aSingle = nullptr;
    return false;
}

// Overwrites the -1 marks of an earlier sort too, so afterwards position alone decides which of
// several items for a glyph is kept.
void TGPOSSingleList::RebuildIds() {
    for (qsizetype i = 0; i < Count(); ++i)
        Items(i)->SetItemIndex(int32_t(i));
}

// Items are grouped by primary glyph index only, so two larger classes that share it count as
// repeats of each other. PrepareForFontSave and AutoClass therefore break classes into single
// glyphs before sorting. For one glyph with item indexes 3, 1 and 5, the first sort gives 1, 3, 5;
// item 1 is kept and the other two become -1.
void TGPOSSingleList::SortByGlyphIndex() {
    const auto byIndex = [](const TGPOSSingle* a, const TGPOSSingle* b) {
        return std::pair(PrimaryIndex(a->GlyphClass()), a->ItemIndex()) <
               std::pair(PrimaryIndex(b->GlyphClass()), b->ItemIndex());
    };
    Sort(byIndex);
    // Of the items of one glyph the first indexed one answers, as a shaper
    // reads a coverage that lists a glyph twice: the others are marked.
    for (qsizetype i = 0; i < Count();) {
        const int32_t glyph = PrimaryIndex(Items(i)->GlyphClass());
        bool kept = false;
        qsizetype k = i;
        for (; k < Count() && PrimaryIndex(Items(k)->GlyphClass()) == glyph; ++k) {
            TGPOSSingle* single = Items(k);
            // An item that is already marked stays marked and does not use up the kept place. The
            // first sort puts it ahead of its group because -1 is the lowest index, so without
            // this test it would push out the valid item behind it.
            if (single->ItemIndex() == -1) continue;
            if (kept) single->SetItemIndex(-1);
            kept = true;
        }
        // Item i always belongs to its own group, so k is at least i + 1 and the outer loop moves
        // on.
        i = k;
    }
    // The kept item ahead of the marked ones: shaping takes the first item
    // that covers a glyph, and numbering by position keeps it first.
    const auto marked = [](const TGPOSSingle* a) { return a->ItemIndex() == -1 ? 1 : 0; };
    // The raw item index cannot be the second key here, as -1 would bring the marked items to the
    // front; marked() turns it into 0 for kept and 1 for marked.
    Sort([&](const TGPOSSingle* a, const TGPOSSingle* b) {
        return std::pair(PrimaryIndex(a->GlyphClass()), marked(a)) <
               std::pair(PrimaryIndex(b->GlyphClass()), marked(b));
    });
}

void TGPOSSingleList::DeleteMarkedGlyphs() {
    // Runs backwards, as do the other removal loops, because Delete shifts the items behind the
    // deleted one and a forward loop would step over the next item.
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (ClassMarkedForDeletion(Items(i)->GlyphClass())) Delete(i);
}

void TGPOSSingleList::RemoveClass(const TGlyphClass* aClass) {
    // Compares pointers, so an equal class held as another object stays; passing null removes the
    // items without a class.
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (Items(i)->GlyphClass() == aClass) Delete(i);
}

void TGPOSSingleList::RemoveUnindexed() {
    // Relies on the marks of the last SortByGlyphIndex. Renumbering between the two steps would
    // wipe them and keep the repeats.
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (Items(i)->ItemIndex() == -1) Delete(i);
}

void TGPOSSingleList::RemoveInvalidItems() {
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (Items(i)->GlyphClass() == nullptr) Delete(i);
}

void TGPOSSingleList::ReferenceClasses(bool aIncludeSingle) {
    for (TGPOSSingle* single : *this) {
        TGlyphClass* glyphClass = single->GlyphClass();
        if (glyphClass == nullptr) continue;
        // With aIncludeSingle off, a single-glyph class is passed over unless it came from the
        // font or the user; larger classes are referenced in either case.
        if (aIncludeSingle || !glyphClass->IsSingleClass() || glyphClass->Source() == gcsFont ||
            glyphClass->Source() == gcsUser)
            glyphClass->Reference();
    }
}

void TGPOSSingleList::AssignGY14(const TGPOSSingleList& aSource) {
    // The list is emptied before the source is read, so aSource must be a different list.
    Clear();
    for (const TGPOSSingle* single : aSource)
        AddNew<TGPOSSingle>(fFeatureSet, nullptr)->AssignGY14(*single);
}

void TGPOSSingleList::LoadFromProjectStream(TStream& aStream, int32_t aVersion) {
    Clear();
    // The count is read along with the smallest size a record can have, since the items that
    // follow vary in length with their layers.
    const int32_t count = ReadRecordCount(aStream, kMinSingleRecordSize);
    for (int32_t i = 0; i < count; ++i)
        AddNew<TGPOSSingle>(fFeatureSet, nullptr)->LoadFromProjectStreamGY13(aStream, aVersion);
}

void TGPOSSingleList::SaveToProjectStream(TStream& aStream) const {
    WriteListCount(aStream, Count());
    for (const TGPOSSingle* single : *this)
        single->SaveToProjectStreamGY14(aStream);
}

// --- TGPOSSingleLookupSub

TGPOSSingleLookupSub::TGPOSSingleLookupSub(TOpenTypeFeatureSet* aFeatureSet,
                                           TAbstractFeatureSetLookup* aParent)
    : TAbstractFeatureSetLookupSub(aFeatureSet, aParent),
      fItems(std::make_unique<TGPOSSingleList>(aFeatureSet)) {}

bool TGPOSSingleLookupSub::ItemExists(const TGlyphClass* aClass) const {
    TGPOSSingle* found = nullptr;
    return fItems->FindSingle(aClass, found);
}

void TGPOSSingleLookupSub::AssignGY14(const TAbstractFeatureSetObject& aSource) {
    TAbstractFeatureSetLookupSub::AssignGY14(aSource);
    fItems->AssignGY14(*static_cast<const TGPOSSingleLookupSub&>(aSource).fItems);
}

int32_t TGPOSSingleLookupSub::FullItemCount() const {
    // Counts glyphs, not items: classes of 3 and 1 glyphs give 4. The sum runs in 64 bits and is
    // capped at INT32_MAX, so overlapping large classes cannot wrap it to a negative number.
    int64_t result = 0;
    for (const TGPOSSingle* single : *fItems)
        if (single->GlyphClass() != nullptr) result += single->GlyphClass()->Count();
    return int32_t(std::min<int64_t>(result, INT32_MAX));
}

// Returns true only when a value was stored for the glyph at aIndex. The first item whose class
// contains the glyph answers and the rest are not looked at, which is why sorting keeps the valid
// item ahead of its repeats.
bool TGPOSSingleLookupSub::ApplyToRun(TScriptSegment& aScriptSegment, int32_t aIndex,
                                      int32_t /*aAlternateIndex*/) {
    if (aScriptSegment.AtBreakPoint() || !aScriptSegment.ValidIndex(aIndex)) return false;
    const TAbstractFeatureSetLookup* lookup = Parent();
    // The lookup flags and filter class can exclude this glyph. A sub-table without a parent has
    // no flags to test and goes straight to the items.
    if (lookup != nullptr &&
        aScriptSegment.SkipsStart(aIndex, lookup->Flags(), lookup->FilterClass()))
        return false;
    TGlyphContainer* glyph = aScriptSegment.Items(aIndex)->Glyph();
    for (TGPOSSingle* single : *fItems) {
        if (single->GlyphClass() == nullptr || !single->GlyphClass()->ContainsGlyph(glyph))
            continue;
        const TBaseLayer* layer = aScriptSegment.LayerInstance().Layer();
        // Picks the value for the layer the segment is set in. The instance has to live until
        // StoreSingle returns, because the value passed on belongs to its layer.
        const TGPOSLayerInstance value(single->Layers(), layer);
        aScriptSegment.StoreSingle(aIndex, single, glyph, value.Layer()->Value());
        return true;
    }
    return false;
}

bool TGPOSSingleLookupSub::Matches(const TAbstractFeatureSetLookupSub& aOther) const {
    // A sub-table does not match itself, so comparing it with every entry of a list that contains
    // it gives no hit on its own entry. Items are then compared pairwise by position: the same
    // items in another order do not match.
    if (&aOther == this) return false;
    const auto* other = dynamic_cast<const TGPOSSingleLookupSub*>(&aOther);
    if (other == nullptr || other->fItems->Count() != fItems->Count()) return false;
    if ((Parent() == nullptr) != (other->Parent() == nullptr)) return false;
    if (Parent() != nullptr && Parent()->GetLookupType() != other->Parent()->GetLookupType())
        return false;
    for (qsizetype i = 0; i < fItems->Count(); ++i)
        if (!fItems->Items(i)->Matches(*other->fItems->Items(i))) return false;
    return true;
}

void TGPOSSingleLookupSub::ForceDefault(TFontMaster* aMaster) {
    for (TGPOSSingle* single : *fItems)
        single->Layers().ForceDefault(aMaster);
}

void TGPOSSingleLookupSub::ForceIntersections() {
    for (TGPOSSingle* single : *fItems)
        single->Layers().ForceIntersections();
}

void TGPOSSingleLookupSub::DeleteVarLayers() {
    for (TGPOSSingle* single : *fItems)
        single->Layers().DeleteVarLayers();
}

void TGPOSSingleLookupSub::DeleteMaster(TFontMaster* aMaster) {
    for (qsizetype i = fItems->Count() - 1; i >= 0; --i) {
        TGPOSValueLayers& layers = fItems->Items(i)->Layers();
        // Only an item that loses its last layer through this call is deleted; one that had no
        // layers beforehand stays.
        const bool had = !layers.IsEmpty();
        layers.DeleteMaster(aMaster);
        if (had && layers.IsEmpty()) fItems->Delete(i);
    }
}

void TGPOSSingleLookupSub::Reinterpolate(TFontMaster* aMaster) {
    for (TGPOSSingle* single : *fItems)
        single->Layers().Reinterpolate(aMaster);
}

void TGPOSSingleLookupSub::ClearValues() {
    for (TGPOSSingle* single : *fItems)
        single->Layers().ClearValues();
}

// Replaces each item of the class by one item per glyph, at the same position and with a copy of
// its layers. aClass must not be null. An empty class leaves nothing in the item's place.
void TGPOSSingleLookupSub::BreakClass(TGlyphClass* aClass) {
    TGlyphClassList& classes = FeatureSet()->GlyphClasses();
    TFastGlyphIds fast(classes);
    for (qsizetype i = fItems->Count() - 1; i >= 0; --i) {
        if (fItems->Items(i)->GlyphClass() != aClass) continue;
        // Taking the item out instead of deleting it keeps its layers available as the source for
        // the copies below.
        const std::unique_ptr<TGPOSSingle> taken = fItems->ExtractAt(i);
        const std::vector<TGlyphContainer*>& glyphs = aClass->Glyphs();
        // Each new item goes in at the same index i and pushes the earlier ones back, so the
        // glyphs are walked from the end: for A, B, C the inserts C, B, A leave A, B, C. The outer
        // loop counts down and does not meet the new items again.
        for (auto glyph = glyphs.rbegin(); glyph != glyphs.rend(); ++glyph) {
            auto single = std::make_unique<TGPOSSingle>(FeatureSet(), classes.ForceByGlyph(*glyph));
            single->Layers().Assign(taken->Layers());
            fItems->Insert(i, std::move(single));
        }
    }
}

void TGPOSSingleLookupSub::BreakReferencedClasses() {
    // The classes are collected first because BreakClass changes fItems, which would upset a loop
    // over it. Each class is listed once, as one BreakClass call handles every item that uses it.
    std::vector<TGlyphClass*> referenced;
    for (const TGPOSSingle* single : *fItems) {
        TGlyphClass* glyphClass = single->GlyphClass();
        if (glyphClass != nullptr && !glyphClass->IsSingleClass() &&
            std::find(referenced.begin(), referenced.end(), glyphClass) == referenced.end())
            referenced.push_back(glyphClass);
    }
    for (TGlyphClass* glyphClass : referenced)
        BreakClass(glyphClass);
}

void TGPOSSingleLookupSub::RemoveInvalidItems() {
    TAbstractFeatureSetLookupSub::RemoveInvalidItems();
    fItems->RemoveInvalidItems();
}

void TGPOSSingleLookupSub::DeleteMarkedGlyphs() {
    TAbstractFeatureSetLookupSub::DeleteMarkedGlyphs();
    fItems->DeleteMarkedGlyphs();
}

void TGPOSSingleLookupSub::SortItems() {
    // Numbered by position, except that an item an earlier sort marked as a
    // later duplicate stays behind the item it repeats.
    int32_t next = 0;
    for (TGPOSSingle* single : *fItems)
        if (single->ItemIndex() != -1) single->SetItemIndex(next++);
    for (TGPOSSingle* single : *fItems)
        if (single->ItemIndex() == -1) single->SetItemIndex(next++);
    fItems->SortByGlyphIndex();
}

// Adds to aClass without clearing it, so a caller can gather several sub-tables in one class. The
// index is ignored because a single adjustment has just one input position.
bool TGPOSSingleLookupSub::GetInputClass(int32_t /*aIndex*/, TGlyphClass& aClass) const {
    for (const TGPOSSingle* single : *fItems)
        if (single->GlyphClass() != nullptr) aClass.AddByClass(*single->GlyphClass());
    return true;
}

void TGPOSSingleLookupSub::AutoClass() {
    // The order matters: repeats are found reliably only among single glyphs, numbering by
    // position decides which one is kept, and the others have to go before the converter groups
    // glyphs by value. The last sort puts the converter's items back in glyph order.
    BreakReferencedClasses();
    fItems->RebuildIds();
    fItems->SortByGlyphIndex();
    fItems->RemoveUnindexed();
    TAdvancedSingleToClassKernConverter converter(FeatureSet());
    converter.ConvertSingleLookupSub(*this);
    fItems->SortByGlyphIndex();
}

void TGPOSSingleLookupSub::BuildExplorer(TOTLFExplorerGroup& aGroup, const TGlyphContainer* aGlyph,
                                         const TGlyphClass* aGlyphClass) {
    for (TGPOSSingle* single : *fItems) {
        // The glyph test accepts any class that contains the glyph, while the class test below
        // wants the very same class object.
        if (aGlyph != nullptr && single->GlyphClass() != nullptr &&
            single->GlyphClass()->ContainsGlyph(aGlyph))
            aGroup.AddNode<TOTLFExplorerGPOSSingle>(single);
        if (aGlyphClass != nullptr && single->GlyphClass() == aGlyphClass)
            aGroup.AddNode<TOTLFExplorerGPOSSingle>(single);
    }
}

void TGPOSSingleLookupSub::PrepareForFontSave() {
    // Leaves one item per glyph in glyph order. Breaking has to precede sorting, so that a glyph
    // shared by two classes shows up as a repeat and is marked for the last step.
    BreakReferencedClasses();
    SortItems();
    RemoveUnindexedItems();
}

namespace {

// Sub-tables made by automatic splits are numbered over the program's life;
// exports run on worker threads.
std::atomic<int32_t> gSingleSplitCounter{0};

}  // namespace

void TGPOSSingleLookupSub::PrepareForSave() {
    // Equal values are written as one shared record (format 1), whose size does not grow with the
    // number of items, so no split is needed.
    if (fItems->AllValuesEqual()) return;
    const int32_t size = ValueFormatSize(GetValueFormats());
    // A size of 0 means no item has a value field; leaving here also keeps the division below from
    // dividing by zero. Without a parent there is no list to put a second sub-table in.
    if (size == 0 || Parent() == nullptr) return;
    // With 4-byte records the limit is 65515 / 4 = 16378 items. Of 20000 items, the last 3622 move
    // to the new sub-table.
    const qsizetype limit = kMaxRecordBytes / size;
    if (fItems->Count() <= limit) return;
    TFeatureSetLookupSubList& subs = Parent()->SubTables();
    std::unique_ptr<TAbstractFeatureSetLookupSub> created = Parent()->CreateSubTable();
    auto* next = static_cast<TGPOSSingleLookupSub*>(created.get());
    next->SetName(QStringLiteral("AutoSplit_%1").arg(++gSingleSplitCounter));
    // Items leave from the end and go in at the front, so both sub-tables keep their glyph order.
    while (fItems->Count() > limit)
        next->fItems->Insert(0, fItems->ExtractAt(fItems->Count() - 1));
    // The new sub-table goes directly behind this one, ahead of any that followed, so the lookup
    // tries the items in the same order as before. The list now owns it, and next still points to
    // it for the call below.
    subs.Insert(subs.IndexOf(this) + 1, std::move(created));
    next->PrepareForFontSave();
}

// --- reading and writing

void TGPOSSingleLookupSub::LoadFromFontBytes(const TByteReader& aTable) {
    // The copy moves forward while aTable stays at the start of the sub-table, which is the point
    // its offsets are counted from.
    TByteReader reader = aTable;
    RequireBytes(reader, 2);
    const uint16_t format = reader.U16();
    // An unknown format leaves the sub-table without items and raises no error.
    if (format != 1 && format != 2) return;
    // Format 1 still has the coverage offset and value format to read (4 bytes); format 2 adds a
    // value count (6 bytes).
    RequireBytes(reader, format == 1 ? 4 : 6);
    const uint16_t coverageOffset = reader.U16();
    const TValueFormats valueFormat = reader.U16();
    TOpenTypeCoverageTable coverage(FeatureSet());
    TVariationDeltaCache deltas(FeatureSet()->FontContainer());
    if (format == 1) {
        // Format 1 has one record for all covered glyphs. It is read once, and each glyph gets an
        // item with its own copy, so that glyphs can be edited separately later.
        TGPOSValueLayers value(FeatureSet());
        RequireBytes(reader, ValueFormatSize(valueFormat));
        value.ReadValueRecord(reader, aTable, valueFormat, deltas);
        ReadCoverageAt(aTable, coverageOffset, coverage);
        TGlyphClassList& classes = FeatureSet()->GlyphClasses();
        TFastGlyphIds fast(classes);
        for (int32_t i = 0; i < coverage.Count(); ++i)
            fItems->AddNew<TGPOSSingle>(FeatureSet(), classes.ForceByGlyphId(coverage[i]))
                ->Layers()
                .Assign(value);
        return;
    }
    const uint16_t valueCount = reader.U16();
    ReadCoverageAt(aTable, coverageOffset, coverage);
    // A coverage and a value count that disagree: the shorter one counts.
    const int32_t count = std::min<int32_t>(valueCount, coverage.Count());
    // Asks only for the records that will be used: a value count of 10 with 8 covered glyphs and
    // 4-byte records needs 32 bytes, not 40.
    RequireBytes(reader, int64_t(count) * ValueFormatSize(valueFormat));
    // Items wait here until every record has been read, so an exception during reading leaves
    // fItems and the class list without half of a table. The classes are attached in a second
    // pass, record i going with coverage entry i.
    std::vector<std::unique_ptr<TGPOSSingle>> read;
    read.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        read.push_back(std::make_unique<TGPOSSingle>(FeatureSet(), nullptr));
        read.back()->Layers().ReadValueRecord(reader, aTable, valueFormat, deltas);
    }
    TGlyphClassList& classes = FeatureSet()->GlyphClasses();
    TFastGlyphIds fast(classes);
    for (int32_t i = 0; i < count; ++i) {
        read[size_t(i)]->SetGlyphClass(classes.ForceByGlyphId(coverage[i]));
        fItems->Add(std::move(read[size_t(i)]));
    }
}

void TGPOSSingleLookupSub::SaveToFontStream(TStream& aStream, TTableOptimizer& aOptimizer) {
    if (fItems->IsEmpty())
        throw FontException(
            QStringLiteral("A single adjustment sub-table without items cannot be written"));
    // The coverage and the records follow the items: one glyph each, in glyph order.
    bool prepared = true;
    // Starting at -1 lets glyph 0 pass as the first item. Indexes must rise strictly: 5, 9, 9
    // stops at the second 9 and leads to a new preparation.
    int32_t previous = -1;
    for (const TGPOSSingle* single : *fItems) {
        const TGlyphClass* glyphClass = single->GlyphClass();
        if (glyphClass == nullptr || glyphClass->Count() != 1 ||
            glyphClass->PrimaryGlyphIndex() <= previous) {
            prepared = false;
            break;
        }
        previous = glyphClass->PrimaryGlyphIndex();
    }
    if (!prepared) {
        // Only an unprepared list is changed. Items without a class are removed first, since they
        // have no glyph for the coverage.
        RemoveInvalidItems();
        PrepareForFontSave();
    }
    const int64_t start = aStream.Position();
    // Set before anything is stored through the optimizer, as the sub-table's offsets count from
    // its own start.
    aOptimizer.SetSubOffset(start);
    const TValueFormats valueFormat = GetValueFormats();
    TOpenTypeCoverageTable coverage(FeatureSet());
    fItems->BuildCoverageTable(coverage);
    // Decides the format: 1 with one shared record if all layers agree, otherwise 2 with a record
    // per item. The fields then follow in the order LoadFromFontBytes reads them.
    const bool single = fItems->AllValuesEqual();
    WriteUInt16BE(aStream, single ? 1 : 2);
    WriteUInt16BE(aStream, uint16_t(aOptimizer.OptStoreCoverage(aStream, aStream.Position(),
                                                                ofuint16, coverage)));
    WriteUInt16BE(aStream, valueFormat);
    if (single) {
        WriteValueRecord(aStream, valueFormat, aOptimizer, fItems->First()->Layers());
        return;
    }
    // The item count can stand for the glyph count because each item holds one glyph by now.
    WriteUInt16BE(aStream, uint16_t(fItems->Count()));
    for (TGPOSSingle* item : *fItems)
        WriteValueRecord(aStream, valueFormat, aOptimizer, item->Layers());
}

// --- project and undo records

void TGPOSSingleLookupSub::LoadFromProjectStreamGY13(TStream& aStream, int32_t aVersion) {
    // The base part comes before the items, in the order SaveToProjectStreamGY14 writes them.
    TAbstractFeatureSetLookupSub::LoadFromProjectStreamGY13(aStream, aVersion);
    fItems->LoadFromProjectStream(aStream, aVersion);
}

void TGPOSSingleLookupSub::SaveToProjectStreamGY14(TStream& aStream) const {
    TAbstractFeatureSetLookupSub::SaveToProjectStreamGY14(aStream);
    fItems->SaveToProjectStream(aStream);
}

void TGPOSSingleLookupSub::SaveToUndoStream(TStream& aStream) const {
    // Picks items by the deletion mark on their class, so this has to run while they are still in
    // the list, before DeleteMarkedGlyphs.
    SaveItemsToUndoStream(aStream, *fItems, TItemUndoKind::Deleted, [](const TGPOSSingle& aSingle) {
        return ClassMarkedForDeletion(aSingle.GlyphClass()) ? drAll : drNone;
    });
}

void TGPOSSingleLookupSub::LoadFromUndoStream(TStream& aStream) {
    // The kind must be the one SaveToUndoStream wrote. The factory supplies blank items to be
    // filled from the stream, and RaiseSingleUndo reports a position outside the list.
    LoadItemsFromUndoStream(
        aStream, *fItems, TItemUndoKind::Deleted, kMinSingleRecordSize,
        [this] { return std::make_unique<TGPOSSingle>(FeatureSet(), nullptr); }, RaiseSingleUndo);
}

void TGPOSSingleLookupSub::SaveToUndoStreamMasters(TStream& aStream) const {
    // Here the choice rests on the masters in an item's layers, not on its class, so it has to run
    // before DeleteMaster takes the marked layers away.
    SaveItemsToUndoStream(aStream, *fItems, TItemUndoKind::Masters, [](const TGPOSSingle& aSingle) {
        return aSingle.Layers().ContainsMasterMarkedForDeletion();
    });
}

void TGPOSSingleLookupSub::LoadFromUndoStreamMasters(TStream& aStream) {
    LoadItemsFromUndoStream(
        aStream, *fItems, TItemUndoKind::Masters, kMinSingleRecordSize,
        [this] { return std::make_unique<TGPOSSingle>(FeatureSet(), nullptr); }, RaiseSingleUndo);
}

// --- TGPOSSingleLookup

std::unique_ptr<TAbstractFeatureSetLookupSub> TGPOSSingleLookup::CreateSubTable() {
    // SubTable, PrepareForSave and ImportMaster cast sub-tables to this type without a check, so
    // nothing else may be created here.
    return std::make_unique<TGPOSSingleLookupSub>(FeatureSet(), this);
}

TGPOSSingleLookupSub* TGPOSSingleLookup::SubTable(qsizetype aIndex) const {
    return static_cast<TGPOSSingleLookupSub*>(SubTables().Items(aIndex));
}

void TGPOSSingleLookup::PrepareForFontSave() {
    // Empty sub-tables go first, because SaveToFontStream throws on one without items.
    RemoveEmptySubTables();
    TAbstractFeatureSetLookup::PrepareForFontSave();
}

TGPOSSingle* TGPOSSingleLookup::FindSingleByClassName(const QString& aName) const {
    for (qsizetype i = 0; i < SubTables().Count(); ++i)
        for (TGPOSSingle* single : SubTable(i)->Items())
            if (single->GlyphClass() != nullptr && single->GlyphClass()->Name() == aName)
                return single;
    return nullptr;
}

// Copies the values of one master of another lookup into aDstMaster here, pairing items by class
// name. It does nothing if the lookup types differ or there is no sub-table to take new items.
void TGPOSSingleLookup::ImportMaster(TFontMaster* aDstMaster,
                                     const TAbstractFeatureSetLookup& aSrcLookup,
                                     TFontMaster* aSrcLayer) {
    if (SubTables().IsEmpty() || aSrcLookup.GetLookupType() != GetLookupType()) return;
    TGlyphClassList& classes = FeatureSet()->GlyphClasses();
    TFontContainer* font = FeatureSet()->FontContainer();
    const auto mapClass = [&](const TGlyphClass* aSource) {
        return classes.MatchForeignClass(*aSource, font);
    };

    const TFeatureSetLookupSubList& sources = aSrcLookup.SubTables();
    for (qsizetype s = 0; s < sources.Count(); ++s) {
        auto* source = static_cast<TGPOSSingleLookupSub*>(sources.Items(s));
        // Surplus source sub-tables share the last one here: with three sources and two targets,
        // the indexes are 0, 1, 1.
        TGPOSSingleLookupSub* target = SubTable(std::min(s, SubTables().Count() - 1));
        for (TGPOSSingle* sourceItem : source->Items()) {
            if (sourceItem->GlyphClass() == nullptr) continue;
            // The search covers the whole lookup, so an existing item is updated in whichever
            // sub-table it sits; target only receives new items.
            TGPOSSingle* item = FindSingleByClassName(sourceItem->GlyphClass()->Name());
            if (item == nullptr) {
                TGlyphClass* glyphClass = mapClass(sourceItem->GlyphClass());
                if (glyphClass == nullptr) continue;
                // Taking over the source name lets the search above find this item when a further
                // master is imported.
                glyphClass->SetName(sourceItem->GlyphClass()->Name());
                item = target->Items().AddNew<TGPOSSingle>(FeatureSet(), glyphClass);
                // A new item gets a layer for each master of the font, not just for the one being
                // imported.
                if (font != nullptr)
                    for (TFontMaster* master : font->FontMasters())
                        item->Layers().ForceMaster(master, false);
            }
            // The instance is held until its value has been assigned to the destination layer
            // below.
            const std::unique_ptr<TGPOSLayerInstance> instance =
                sourceItem->Layers().InstanceNeededEx(aSrcLayer);
            item->Layers()
                .ForceMaster(aDstMaster, false)
                ->Value()
                .Assign(instance->Layer()->Value());
        }
    }
}

std::unique_ptr<TAbstractFeatureSetLookup> NewSingleAdjustmentLookup(TOpenTypeFeatureSet* aSet) {
    return std::make_unique<TGPOSSingleLookup>(aSet);
}

}  // namespace qm
