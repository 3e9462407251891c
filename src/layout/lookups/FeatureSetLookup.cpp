/*
 * Implements what layout lookups, their sub-tables and the lists of them have in common: applying
 * a lookup to a text segment, copying, project and undo streams, and the upkeep of names, classes
 * and references. A lookup owns its sub-tables and hands many operations on to them in turn.
 * ApplyToRunFull walks a segment and offers its slots to the sub-tables until one applies, using
 * cached answers to pass over glyphs they decline. Copies and streams name classes and lookups by
 * id, so ids must be current before saving, and references are resolved once the lookups they
 * point to exist.
 */
#include "layout/lookups/FeatureSetLookup.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/GarbageCollector.h"
#include "fontdata/StreamPrimitives.h"
#include "layout/LayoutExceptions.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/featureset/GlyphClass.h"
#include "layout/featureset/naming/GlyphNameSuggestions.h"
#include "layout/featureset/naming/NamingCounters.h"
#include "layout/lookups/ContextLookup.h"
#include "layout/runs/GlyphRun.h"
#include "layout/runs/ShapingTrace.h"
#include "layout/tables/LayoutTableBytes.h"
#include "rtl/Format.h"
#include "rtl/PointerMap.h"
#include "rtl/StrUtils.h"
#include "rtl/Streams.h"

namespace qm {

namespace {

// A negative number means the count is not known: for the name "Kern", counts -1, 3 with -1, and 3
// with 5 give "Kern", "Kern (3)" and "Kern (3/5)".
QString CountedName(const QString& aName, int32_t aItems, int32_t aFullItems) {
    if (aItems < 0) return aName;
    if (aFullItems < 0) return Format(QStringLiteral("%s (%d)"), {aName, aItems});
    return Format(QStringLiteral("%s (%d/%d)"), {aName, aItems, aFullItems});
}

}  // namespace

// --- sub-tables -------------------------------------------------------------------

QString TAbstractFeatureSetLookupSub::DisplayName() const {
    return CountedName(Name(), ItemCount(), FullItemCount());
}

// Reached when a kind of sub-table does not override reading; without a parent the message shows
// type 0.
void TAbstractFeatureSetLookupSub::LoadFromFontBytes(const TByteReader&) {
    throw EOTLFTableReaderException(
        Format(QStringLiteral("Reading is not supported for lookup type \"%d\""),
               {fParent != nullptr ? int32_t(fParent->GetLookupType()) : 0}));
}

// Counterpart of the reading method: a kind that can be written overrides this, and the extension
// sub-table overrides it to write nothing.
void TAbstractFeatureSetLookupSub::SaveToFontStream(TStream&, TTableOptimizer&) {
    RaiseError(QStringLiteral("Writing is not supported for lookup type \"%d\""),
               {fParent != nullptr ? int32_t(fParent->GetLookupType()) : 0});
}

// An override may put extra data into the stream. The base leaves it empty, so saving then writes
// just a zero flags word.
void TAbstractFeatureSetLookupSub::UpdateInternalFlags(TStream&) {
    fInternalFlags = 0;
}

void TAbstractFeatureSetLookupSub::LoadFromProjectStreamGY13(TStream& aStream, int32_t aVersion) {
    TAbstractFeatureSetObject::LoadFromProjectStreamGY13(aStream, aVersion);
    // Streams before version 10 have no flags word, so reading one here would eat into the next
    // record.
    if (aVersion < 10) return;
    fInternalFlags = ReadWord(aStream);
    // Bit 1 says that a size and that many bytes follow, as SaveToProjectStreamGY14 writes them.
    if (fInternalFlags & 1) {
        // Extra data of a kind this program does not write: skipped, within the stream.
        const int32_t size = ReadInteger(aStream);
        // A negative size would move the stream backwards.
        if (size < 0) throw EFeatureSetException(QStringLiteral("Sub-table data corrupted"));
        CheckAvailable(aStream, size);
        aStream.Seek(size, TSeekOrigin::soCurrent);
    }
}

void TAbstractFeatureSetLookupSub::SaveToProjectStreamGY14(TStream& aStream) const {
    TAbstractFeatureSetObject::SaveToProjectStreamGY14(aStream);
    // Gathered in memory first, because both the flag and the size have to be written ahead of the
    // data.
    TMemoryStream extra;
    // Saving refreshes fInternalFlags, so this const method does change the object.
    auto* self = const_cast<TAbstractFeatureSetLookupSub*>(this);
    self->UpdateInternalFlags(extra);
    // Set after UpdateInternalFlags, whose base version resets the flags to 0.
    if (extra.Size() > 0) self->fInternalFlags |= 1;
    WriteWord(aStream, fInternalFlags);
    if (extra.Size() > 0) {
        WriteInteger(aStream, int32_t(extra.Size()));
        aStream.WriteBytes(extra.Bytes());
    }
}

// Gives the first sub-table with exactly this name, case included, or null.
TAbstractFeatureSetLookupSub* TFeatureSetLookupSubList::FindByName(const QString& aName) const {
    for (TAbstractFeatureSetLookupSub* sub : *this)
        if (sub->Name() == aName) return sub;
    return nullptr;
}

// Gives -1 when nothing is known. Adding stops at the first sub-table without a count, so counts
// 3, -1, 4 give 3, and -1, 4 gives -1.
int32_t TFeatureSetLookupSubList::FullItemCount() const {
    if (IsEmpty()) return -1;
    int32_t sum = -1;
    for (TAbstractFeatureSetLookupSub* sub : *this) {
        const int32_t count = sub->FullItemCount();
        if (count < 0) break;
        sum = (sum < 0 ? 0 : sum) + count;
    }
    return sum;
}

// The parent creates the new sub-tables, so their class fits this lookup and not the source's.
// aSource must be another list, since this one is cleared before the copying starts.
void TFeatureSetLookupSubList::Assign(const TFeatureSetLookupSubList& aSource) {
    Clear();
    for (TAbstractFeatureSetLookupSub* source : aSource) {
        std::unique_ptr<TAbstractFeatureSetLookupSub> sub = fParent->CreateSubTable();
        TAbstractFeatureSetLookupSub* raw = sub.get();
        // Added before it is filled, so the sub-table already has its place in the lookup while it
        // copies; raw stays valid because the list now owns the object.
        Add(std::move(sub));
        raw->AssignGY14(*source);
    }
}

// --- lookups ----------------------------------------------------------------------

TAbstractFeatureSetLookup::TAbstractFeatureSetLookup(TOpenTypeFeatureSet* aFeatureSet)
    : TAbstractFeatureSetObject(aFeatureSet),
      fSubTables(std::make_unique<TFeatureSetLookupSubList>(aFeatureSet, this)) {}

TAbstractFeatureSetLookup::~TAbstractFeatureSetLookup() {
    // Large sub-table lists are freed on the collector's thread, possibly after
    // the set is gone: their destructors touch nothing but their own members.
    // Handing over a small list would cost more than freeing it.
    constexpr int32_t kCollectedItems = 4096;
    int64_t owned = 0;
    for (const TAbstractFeatureSetLookupSub* sub : *fSubTables)
        owned += sub->OwnedItemCount();
    // With 4095 items the list is freed along with the member; from 4096 on it is handed to the
    // collector.
    if (owned < kCollectedItems) return;
    TGarbageCollector::CollectOrFree(std::move(fSubTables));
}

// Keeps the filter bit in step with the pointer. Code that sets fFilterClass directly has to bring
// the flags in line itself.
void TAbstractFeatureSetLookup::SetFilterClass(TGlyphClass* aClass) {
    fFilterClass = aClass;
    if (aClass != nullptr) {
        fFlags |= lfUseMarkFilteringSet;
    } else {
        fFlags &= uint16_t(~lfUseMarkFilteringSet);
    }
}

// The note depends on RefCount, so the text is right only after references have been counted.
QString TAbstractFeatureSetLookup::DisplayNameEx() const {
    QString text = CountedName(Name(), ItemCount(), FullItemCount());
    if (RefCount() == 0) text += QStringLiteral(" <- not used!");
    return text;
}

void TAbstractFeatureSetLookup::Clear() {
    TAbstractFeatureSetObject::Clear();
    fFlags = 0;
    fFilterClass = nullptr;
    fSubTables->Clear();
}

bool TAbstractFeatureSetLookup::IsGPOS() const {
    return IsGPOSLookupType(GetLookupType());
}

bool TAbstractFeatureSetLookup::IsGSUB() const {
    return IsGSUBLookupType(GetLookupType());
}

bool TAbstractFeatureSetLookup::IsChainedContext() const {
    return IsChainedContextLookupType(GetLookupType());
}

QString TAbstractFeatureSetLookup::LookupTypeDescription() const {
    return LookupTypeToName(GetLookupType());
}

// Gives 0 for a lookup without sub-tables, where the list's FullItemCount gives -1.
int32_t TAbstractFeatureSetLookup::ItemCount() const {
    int32_t sum = 0;
    for (TAbstractFeatureSetLookupSub* sub : *fSubTables)
        sum += sub->ItemCount();
    return sum;
}

// Asks the first sub-table alone and takes its answer for the whole lookup; without sub-tables the
// answer is 1.
int32_t TAbstractFeatureSetLookup::ContextInputCount() const {
    return fSubTables->IsEmpty() ? 1 : fSubTables->First()->GetContextInputCount();
}

// The number is the count plus one, so names can repeat: after the first of three is deleted, the
// next one added is again "Subtable 3".
TAbstractFeatureSetLookupSub* TAbstractFeatureSetLookup::AddSubTable() {
    return AddSubTable(QStringLiteral("Subtable ") + QString::number(fSubTables->Count() + 1));
}

// The lookup owns the new sub-table; the pointer returned is good until it is removed from the
// list.
TAbstractFeatureSetLookupSub* TAbstractFeatureSetLookup::AddSubTable(const QString& aName) {
    std::unique_ptr<TAbstractFeatureSetLookupSub> sub = CreateSubTable();
    sub->SetName(aName);
    TAbstractFeatureSetLookupSub* raw = sub.get();
    fSubTables->Add(std::move(sub));
    return raw;
}

std::unique_ptr<TAbstractFeatureSetLookupSub> TAbstractFeatureSetLookup::CreateSubTable() {
    // Lookups of a kind override this; the base makes a sub-table without content.
    return std::make_unique<TAbstractFeatureSetLookupSub>(FeatureSet(), this);
}

// Names are not compared here. The filter class is compared by address, so lookups of two sets
// with a filter class each differ, and sub-tables must match in the same order.
bool TAbstractFeatureSetLookup::Matches(const TAbstractFeatureSetLookup& aLookup) const {
    if (GetLookupType() != aLookup.GetLookupType() || fFlags != aLookup.fFlags ||
        fFilterClass != aLookup.fFilterClass || fSubTables->Count() != aLookup.fSubTables->Count())
        return false;
    for (qsizetype i = 0; i < fSubTables->Count(); ++i)
        if (!fSubTables->Items(i)->Matches(*aLookup.fSubTables->Items(i))) return false;
    return true;
}

// Moves the sub-tables of aLookup to the end of this lookup, named after where they came from: two
// from "liga" become "liga_1" and "liga_2", a single one just "liga". aLookup stays in place
// without sub-tables.
void TAbstractFeatureSetLookup::MergeWith(TAbstractFeatureSetLookup* aLookup) {
    TFeatureSetLookupSubList& source = *aLookup->fSubTables;
    const bool numbered = source.Count() >= 2;
    for (qsizetype i = 0; i < source.Count(); ++i)
        source.Items(i)->SetName(
            numbered ? Format(QStringLiteral("%s_%d"), {aLookup->Name(), int32_t(i + 1)})
                     : aLookup->Name());
    // Without this the loop below would not end, as each sub-table taken from the front would
    // return at the back. The renaming above still takes place.
    if (aLookup == this) return;
    while (!source.IsEmpty()) {
        std::unique_ptr<TAbstractFeatureSetLookupSub> sub = source.ExtractAt(0);
        // A sub-table reaches its lookup through its parent, which would otherwise still be the
        // emptied one.
        sub->SetParent(this);
        fSubTables->Add(std::move(sub));
    }
}

// Numbers follow the position: with only the second name blank, that one becomes "Subtable 2" and
// the others stay, unless aForce is set.
void TAbstractFeatureSetLookup::CreatePrettySubTableNames(bool aForce) {
    for (qsizetype i = 0; i < fSubTables->Count(); ++i) {
        TAbstractFeatureSetLookupSub* sub = fSubTables->Items(i);
        if (aForce || Trim(sub->Name()).isEmpty())
            sub->SetName(QStringLiteral("Subtable ") + QString::number(i + 1));
    }
}

// With all marks ignored there is nothing left to filter. Only the pointer is cleared here, not
// the filter bit.
void TAbstractFeatureSetLookup::NormalizeMarks() {
    if (fFlags & lfIgnoreMarks) fFilterClass = nullptr;
}

// Sets or clears the filter bit to fit the pointer, which NormalizeMarks and ResolveFilterClass
// change without touching the flags.
void TAbstractFeatureSetLookup::UpdateFlags() {
    SetFilterClass(fFilterClass);
}

// Goes from the back, so a deletion does not shift the sub-tables still to be looked at.
void TAbstractFeatureSetLookup::RemoveEmptySubTables() {
    for (qsizetype i = fSubTables->Count() - 1; i >= 0; --i)
        if (fSubTables->Items(i)->Empty()) fSubTables->Delete(i);
}

// Runs the whole suggestion pass with this one glyph as the only one asked about; the result is
// true if the pass took something for it.
bool TAbstractFeatureSetLookupSub::GetSuggestedGlyphNameInfo(TGlyphNameData& aGlyphNameData) {
    TGlyphNameSuggestions suggestions({&aGlyphNameData});
    suggestions.BeginLookup();
    SuggestGlyphNames(suggestions);
    return !suggestions.TakenInLookup().empty();
}

// Records what ApplySubTables records before a try, so a sub-table passed over on a cached answer
// still shows up in the trace.
void TAbstractFeatureSetLookupSub::TraceDeclined(TScriptSegment& /*aScriptSegment*/,
                                                 TOTLFDebugData& aTrace) {
    aTrace.StoreLookupSub(this);
}

namespace {

// Asked once when a lookup starts, for a full walk as well as for a single slot. The exception
// ends the shaping, and code on the way out has to leave the segment in order.
void CheckShapingTime(const TScriptSegment& aScriptSegment) {
    if (aScriptSegment.OutOfTime()) throw Exception(QStringLiteral("Shaping engine out of time"));
}

}  // namespace

namespace {

// Segments of at least this many slots get the same answer from a sub-table
// for a glyph (see DeclinesGlyph).
constexpr qsizetype kSteadySegmentSize = 3;

// How many sub-tables of a lookup, from the first, decline each glyph, by the
// glyph's address (a walk asks at every slot). Kept with the shaping caches:
// the answers derive from the font alone.
class TDeclinedCounts {
public:
    // Cannot clash with a real count, as those start at 0.
    static constexpr int32_t kUnknown = -1;

    // The count kept for aGlyph (not nil); kUnknown when none is.
    int32_t Find(const TGlyphContainer* aGlyph) const {
        const int32_t* declining = fCounts.Find(aGlyph);
        return declining != nullptr ? *declining : kUnknown;
    }
    void Add(const TGlyphContainer* aGlyph, int32_t aDeclining) { fCounts[aGlyph] = aDeclining; }

private:
    // Keyed by address, so the answers hold only as long as the glyph objects and the lookup's
    // sub-tables stay as they are.
    TPointerMap<TGlyphContainer, int32_t> fCounts;
};

}  // namespace

// What the sub-tables say of the glyphs a walk meets: a long text repeats a
// few glyphs, and most of them start nothing in a lookup, or nothing in its
// first sub-tables.
class TAbstractFeatureSetLookup::TDeclinedGlyphs {
public:
    TDeclinedGlyphs(TAbstractFeatureSetLookup& aLookup, TScriptSegment& aScriptSegment)
        : fLookup(aLookup),
          fSubTableCount(int32_t(aLookup.fSubTables->Count())),
          fCounts(CountsOf(aLookup, aScriptSegment)) {}

    // How many sub-tables, from the first, decline aGlyph (see DeclinesGlyph):
    // as many as the lookup has when the lookup declines it; 0 for no glyph.
    int32_t Declining(TScriptSegment& aScriptSegment, const TGlyphContainer* aGlyph) {
        if (aGlyph == nullptr) return 0;
        // In a segment of one or two slots the answer can differ from that in a longer one, so it
        // is neither read from the cache nor put there.
        if (aScriptSegment.Count() < kSteadySegmentSize) return Ask(aScriptSegment, aGlyph);
        const int32_t known = fCounts.Find(aGlyph);
        return known != TDeclinedCounts::kUnknown ? known : AskAndKeep(aScriptSegment, aGlyph);
    }
    bool AllOf(TScriptSegment& aScriptSegment, const TGlyphContainer* aGlyph) {
        // A slot without a glyph does not count as declined, not even by a lookup without
        // sub-tables.
        return aGlyph != nullptr && Declining(aScriptSegment, aGlyph) == fSubTableCount;
    }
    int32_t SubTableCount() const { return fSubTableCount; }

    // The first slot from aIndex on (a forward walk) that some sub-table may
    // take, settling the ligature numbers owed on the way, with the count of
    // sub-tables that decline it in aDeclining; the slot count when there is
    // none. Passing over declined slots changes nothing in the segment, so
    // its slots are read in a tight loop.
    int32_t PassOver(TScriptSegment& aScriptSegment, int32_t aIndex, int32_t& aDeclining) {
        const int32_t count = int32_t(aScriptSegment.Count());
        int32_t index = aIndex;
        // This slower loop serves segments that owe ligature numbers or are too short for the
        // cache; other segments take the loop further down.
        if (aScriptSegment.LigatureTailOwed() || count < kSteadySegmentSize) {
            for (; index < count; ++index) {
                // The number is settled before the sub-tables are asked, so they meet the slot in
                // its final state.
                aScriptSegment.SettleLigatureTail(index);
                const TGlyphContainer* glyph = aScriptSegment.Items(index)->Glyph();
                aDeclining = Declining(aScriptSegment, glyph);
                // Declining gives 0 for a missing glyph. The second test stops there even if the
                // lookup has no sub-tables and 0 is the full count.
                if (aDeclining != fSubTableCount || glyph == nullptr) break;
            }
            return index;
        }
        const auto first = aScriptSegment.begin();
        for (; index < count; ++index) {
            const TGlyphContainer* glyph = first[index]->Glyph();
            if (glyph == nullptr) {
                // Nothing is known of an empty slot, so the sub-tables are tried from the first.
                aDeclining = 0;
                break;
            }
            const int32_t known = fCounts.Find(glyph);
            aDeclining =
                known != TDeclinedCounts::kUnknown ? known : AskAndKeep(aScriptSegment, glyph);
            // Stops as soon as one sub-table may take the glyph; aDeclining then says where trying
            // has to begin.
            if (aDeclining != fSubTableCount) break;
        }
        return index;
    }

private:
    static TDeclinedCounts& CountsOf(const TAbstractFeatureSetLookup& aLookup,
                                     TScriptSegment& aScriptSegment) {
        // Kept at the root segment under this lookup's address, so segments with the same root
        // share the answers. The holder has no type of its own, so the cast is right only as long
        // as nothing else is stored under that key.
        std::shared_ptr<void>& cache = aScriptSegment.Root()->ShapingCache(&aLookup);
        if (!cache) cache = std::make_shared<TDeclinedCounts>();
        return *static_cast<TDeclinedCounts*>(cache.get());
    }
    // The sub-tables asked up to the first that may take the glyph (the rest
    // are tried as they come).
    int32_t Ask(TScriptSegment& aScriptSegment, const TGlyphContainer* aGlyph) {
        // If sub-tables 0 and 1 decline and 2 does not, the result is 2 and ApplySubTables starts
        // there. Sub-tables after the first possible taker must not be skipped, so their answers
        // are not counted.
        int32_t declining = 0;
        while (declining < fSubTableCount &&
               fLookup.fSubTables->Items(declining)->DeclinesGlyph(aScriptSegment, aGlyph))
            ++declining;
        return declining;
    }
    // Runs once per new glyph, so it is kept out of the tight loop in PassOver.
    [[gnu::noinline]] int32_t AskAndKeep(TScriptSegment& aScriptSegment,
                                         const TGlyphContainer* aGlyph) {
        const int32_t declining = Ask(aScriptSegment, aGlyph);
        fCounts.Add(aGlyph, declining);
        return declining;
    }

    TAbstractFeatureSetLookup& fLookup;
    // Taken when the walk starts, so sub-tables must not be added or removed while it lasts.
    const int32_t fSubTableCount;
    TDeclinedCounts& fCounts;
};

// Walks the segment once in the lookup's direction and offers each slot to the sub-tables. A
// forward walk without a trace jumps from one slot that may be taken to the next; a reverse or
// traced walk stops at each slot.
void TAbstractFeatureSetLookup::ApplyToRunFull(TScriptSegment& aScriptSegment,
                                               int32_t aAlternateIndex) {
    CheckShapingTime(aScriptSegment);
    TOTLFDebugData* trace = aScriptSegment.DebugData();
    // A lookup of a kind the model does not read walks only for the trace.
    if (trace == nullptr && std::all_of(fSubTables->begin(), fSubTables->end(),
                                        [](const TAbstractFeatureSetLookupSub* aSub) {
                                            return aSub->AppliesNothing();
                                        }))
        return;
    // Without a trace, a lookup that has no sub-tables has already left above, as all_of holds for
    // an empty range.
    aScriptSegment.SetRunMode(IsReverse());
    aScriptSegment.ResetRunIndex();
    // A walk records no feature, so the current feature is read once: it
    // decides for every glyph whether the glyph takes part and which alternate
    // applies.
    const uint32_t tag = aScriptSegment.CurrentFeatureTag();
    const bool byForm = TScriptSegment::IsFormFeature(tag);
    const int32_t alternate = AlternateFor(tag, aAlternateIndex);
    TDeclinedGlyphs declined(*this, aScriptSegment);
    // A lookup whose sub-tables turn down every glyph the segment can show
    // changes nothing: its walk is skipped (a trace records every slot tried).
    const auto* shaped = aScriptSegment.ShapedGlyphs();
    // Without a list of shaped glyphs nothing can be ruled out and the walk has to run. In
    // segments long enough for the cache, the answers gathered here serve the walk too.
    const bool skip =
        trace == nullptr && shaped != nullptr &&
        std::all_of(shaped->begin(), shaped->end(), [&](const TGlyphContainer* aGlyph) {
            return declined.AllOf(aScriptSegment, aGlyph);
        });
    // Without a trace a forward walk passes over the slots all sub-tables
    // decline without stopping at each; a positional form is asked for only
    // at a slot some sub-table may take (neither question changes anything).
    const bool passOver = trace == nullptr && !IsReverse();
    // A forward walk meets the slots after a ligature in order: their
    // ligature numbers are written on the way (and the rest at the end, also
    // when shaping stops by an exception).
    struct TDeferredTails {
        // Being a member of a local object, the reference lets the destructor end the deferral on
        // each way out of the method.
        TScriptSegment& Segment;
        explicit TDeferredTails(TScriptSegment& aSegment, bool aDefer) : Segment(aSegment) {
            Segment.DeferLigatureTails(aDefer);
        }
        ~TDeferredTails() { Segment.DeferLigatureTails(false); }
    } deferred(aScriptSegment, !IsReverse());
    while (!skip && aScriptSegment.Running()) {
        if (passOver) {
            // The sub-tables known to decline the glyph are not asked again.
            int32_t declining = 0;
            // From run index 4 with the next possible taker at slot 9, this gives 9 and the walk
            // moves there. If there is none it gives the slot count, and the check of Running
            // below ends the walk.
            const int32_t index =
                declined.PassOver(aScriptSegment, aScriptSegment.RunIndex(), declining);
            aScriptSegment.UpdateRunIndex(index);
            if (!aScriptSegment.Running()) break;
            if (!byForm || aScriptSegment.DoProcess(tag, index))
                ApplySubTables(aScriptSegment, index, alternate, nullptr, declining);
            // Steps on from the segment's own run index, since the local one may be out of date
            // once a sub-table has changed the slots.
            aScriptSegment.NextRunIndex();
            continue;
        }
        // Reverse walks and traced walks come this way, one slot at a time.
        const int32_t index = aScriptSegment.RunIndex();
        aScriptSegment.SettleLigatureTail(index);
        if (!byForm || aScriptSegment.DoProcess(tag, index)) {
            const int32_t declining =
                declined.Declining(aScriptSegment, aScriptSegment.Items(index)->Glyph());
            if (declining < declined.SubTableCount()) {
                // A trace shows every sub-table tried.
                ApplySubTables(aScriptSegment, index, alternate, trace,
                               trace == nullptr ? declining : 0);
            } else if (trace != nullptr) {
                // The trace shows every sub-table tried, as a full try would.
                for (TAbstractFeatureSetLookupSub* sub : *fSubTables)
                    sub->TraceDeclined(aScriptSegment, *trace);
            }
        }
        aScriptSegment.NextRunIndex();
    }
    // Back to the forward mode, so that a reverse lookup does not leave its direction to whatever
    // runs next.
    aScriptSegment.SetRunMode(false);
    // With the right-to-left flag the last glyph of a cursive chain sits on the baseline, so the
    // chain can be aligned only when the walk has made all its links.
    if (GetLookupType() == TLookupKind::CursiveAttachment && (fFlags & lfRightToLeft) != 0)
        aScriptSegment.AlignCursive();
}

// Applies the lookup at the one slot aIndex and says whether a sub-table took it. Unlike the full
// walk it neither moves the run index nor asks whether the slot takes part in a positional form.
bool TAbstractFeatureSetLookup::ApplyToRun1255(TScriptSegment& aScriptSegment, int32_t aIndex,
                                               int32_t aAlternateIndex) {
    CheckShapingTime(aScriptSegment);
    return ApplySubTables(aScriptSegment, aIndex,
                          AlternateFor(aScriptSegment.CurrentFeatureTag(), aAlternateIndex),
                          aScriptSegment.DebugData());
}

// For the feature rand the caller's index gives way to -1; for other features it passes through
// unchanged.
int32_t TAbstractFeatureSetLookup::AlternateFor(uint32_t aFeatureTag, int32_t aAlternateIndex) {
    static constexpr uint32_t kRand = TOpenTypeTag("rand").Signature;
    return aFeatureTag == kRand ? -1 : aAlternateIndex;
}

// The first sub-table that applies ends the search, so their order matters. aFrom may skip only
// sub-tables known to decline: with 2, the first two are neither tried nor traced.
bool TAbstractFeatureSetLookup::ApplySubTables(TScriptSegment& aScriptSegment, int32_t aIndex,
                                               int32_t aAlternateIndex, TOTLFDebugData* aTrace,
                                               int32_t aFrom) {
    for (qsizetype i = aFrom; i < fSubTables->Count(); ++i) {
        TAbstractFeatureSetLookupSub* sub = fSubTables->Items(i);
        // Stored before the try, so the trace also shows the sub-tables that did not apply.
        if (aTrace != nullptr) aTrace->StoreLookupSub(sub);
        if (sub->ApplyToRun(aScriptSegment, aIndex, aAlternateIndex)) return true;
    }
    return false;
}

int32_t TAbstractFeatureSetLookup::GetMaxContext() const {
    int32_t result = 0;
    for (TAbstractFeatureSetLookupSub* sub : *fSubTables)
        result = std::max(result, sub->GetMaxContext());
    return result;
}

void TAbstractFeatureSetLookup::DoAssign(const TAbstractFeatureSetObject& aObject) {
    TAbstractFeatureSetObject::DoAssign(aObject);
    const auto& source = static_cast<const TAbstractFeatureSetLookup&>(aObject);
    fFlags = source.fFlags;
    // The filter class maps onto this set's class of the same id; the set copies
    // its classes before its lookups.
    fFilterClass = nullptr;
    if (source.fFilterClass != nullptr) {
        // Within one set both lookups can point to the same class; between sets the pointer must
        // be exchanged for the class of this set. A lookup without a set is left without a filter
        // class.
        if (source.FeatureSet() == FeatureSet())
            fFilterClass = source.fFilterClass;
        else if (FeatureSet() != nullptr)
            fFilterClass = FeatureSet()->GlyphClasses().GetClass(source.fFilterClass);
    }
    fSubTables->Assign(*source.fSubTables);
}

// Takes over the flags alone; the filter class and the sub-tables stay as they were.
void TAbstractFeatureSetLookup::DoAssignByRef(const TAbstractFeatureSetObject& aObject) {
    TAbstractFeatureSetObject::DoAssignByRef(aObject);
    fFlags = static_cast<const TAbstractFeatureSetLookup&>(aObject).fFlags;
}

void TAbstractFeatureSetLookup::LoadFromProjectStreamGY13(TStream& aStream, int32_t aVersion) {
    TAbstractFeatureSetObject::LoadFromProjectStreamGY13(aStream, aVersion);
    // Versions up to 2 hold neither flags nor filter, 3 to 6 hold the flags only, and from 7 on
    // two class ids follow.
    if (aVersion > 2) fFlags = ReadWord(aStream);
    if (aVersion > 6) {
        // Class ids resolve against the set's glyph classes, which are read first.
        const int32_t reserved = ReadInteger(aStream);
        const int32_t filter = ReadInteger(aStream);
        ResolveFilterClass(reserved, filter);
    }
    // The 8 is the least size of one sub-table record, which LoadSubTableUndoEntries counts on as
    // well.
    const int32_t count = ReadRecordCount(aStream, 8);
    for (int32_t i = 0; i < count; ++i) {
        std::unique_ptr<TAbstractFeatureSetLookupSub> sub = CreateSubTable();
        sub->LoadFromProjectStreamGY13(aStream, aVersion);
        // Added only after it has been read, so a read that throws frees the sub-table and leaves
        // the list without it.
        fSubTables->Add(std::move(sub));
    }
    // Comes last because it needs both the flags and the resolved filter class.
    NormalizeMarks();
}

void TAbstractFeatureSetLookup::SaveToProjectStreamGY14(TStream& aStream) const {
    TAbstractFeatureSetObject::SaveToProjectStreamGY14(aStream);
    WriteWord(aStream, fFlags);
    // Fills the place of the first of the two class ids the loader reads; leaving it out would
    // shift what follows by four bytes.
    WriteInteger(aStream, -1);
    // The class is stored by id, so the ids of the set's classes must be current when saving.
    WriteInteger(aStream, fFilterClass != nullptr ? fFilterClass->Id234() : -1);
    fSubTables->SaveToProjectStream(aStream);
}

// The later valid id wins: 2 and 5 give class 5, 2 and -1 give class 2. If neither is valid the
// filter class stays as it was, and the flags are not touched in either case.
void TAbstractFeatureSetLookup::ResolveFilterClass(int32_t aReservedId, int32_t aFilterId) {
    if (FeatureSet() == nullptr) return;
    const TGlyphClassList& classes = FeatureSet()->GlyphClasses();
    for (int32_t id : {aReservedId, aFilterId})
        if (classes.ValidIndex(id)) fFilterClass = classes.Items(id);
}

void TAbstractFeatureSetLookup::SaveToUndoStream(TStream& aStream) const {
    TAbstractFeatureSetObject::SaveToUndoStream(aStream);
    WriteInteger(aStream, -1);
    WriteInteger(aStream, fFilterClass != nullptr ? fFilterClass->Id234() : -1);
    // The count stands ahead of the records, so the sub-tables to be kept are counted in a pass of
    // their own. Those that will be deleted whole are left out, and both loops must use the same
    // test.
    int32_t kept = 0;
    for (const TAbstractFeatureSetLookupSub* sub : *fSubTables)
        if (SubTableDeletionRange(*sub) != drAll) ++kept;
    WriteInteger(aStream, kept);
    for (const TAbstractFeatureSetLookupSub* sub : *fSubTables)
        if (SubTableDeletionRange(*sub) != drAll) sub->SaveToUndoStream(aStream);
}

// Loads into the sub-tables already there and creates none, so the list must hold just those kept
// at saving, in the same order.
void TAbstractFeatureSetLookup::LoadFromUndoStream(TStream& aStream) {
    TAbstractFeatureSetObject::LoadFromUndoStream(aStream);
    const int32_t reserved = ReadInteger(aStream);
    const int32_t filter = ReadInteger(aStream);
    ResolveFilterClass(reserved, filter);
    const int32_t count = ReadInteger(aStream);
    if (count != fSubTables->Count())
        throw Exception(QStringLiteral("Undo/Redo data corrupted: Invalid sub-table count"));
    for (TAbstractFeatureSetLookupSub* sub : *fSubTables)
        sub->LoadFromUndoStream(aStream);
    ResolveLookupReferences(nullptr);
}

// Writes an entry for each sub-table a deletion touches: its index in the full list, whether it
// goes as a whole, and its content. If of three sub-tables the second loses some items and the
// third goes entirely, the entries are 1 with false and 2 with true, and the count is 2.
void TAbstractFeatureSetLookup::SaveSubTableUndoEntries(TStream& aStream) const {
    WriteCountedRecord(aStream, [&] {
        int32_t count = 0;
        for (qsizetype i = 0; i < fSubTables->Count(); ++i) {
            const TAbstractFeatureSetLookupSub* sub = fSubTables->Items(i);
            const TDeleteRange range = SubTableDeletionRange(*sub);
            if (range == drNone) continue;
            WriteInteger(aStream, int32_t(i));
            WriteBoolean(aStream, range == drAll);
            sub->SaveToUndoStream(aStream);
            ++count;
        }
        return count;
    });
}

void TAbstractFeatureSetLookup::LoadSubTableUndoEntries(TStream& aStream) {
    // An entry holds its index, its Boolean and at least the sub-table's base record.
    const int32_t count = ReadRecordCount(aStream, 4 + 1 + 8);
    // Entries come in rising index order, so each index fits the list as restored so far. With 1
    // and 3 of four sub-tables gone, inserting at 1 makes three, and index 3 is then the end of
    // the list.
    for (int32_t i = 0; i < count; ++i) {
        const int32_t index = ReadInteger(aStream);
        const bool inserted = ReadBoolean(aStream);
        // An index equal to the count is valid only for an insertion, which then appends; an entry
        // that refills a sub-table needs one that exists.
        if (index < 0 || index > fSubTables->Count() || (!inserted && index == fSubTables->Count()))
            throw Exception(Format(
                QStringLiteral("Undo/Redo stream error: Chain index out of bounds (%d)"), {index}));
        if (inserted) fSubTables->Insert(index, CreateSubTable());
        fSubTables->Items(index)->LoadFromUndoStream(aStream);
    }
    if (count > 0) ResolveLookupReferences(nullptr);
}

// Writes no count or index, so loading needs the same sub-tables in the same order.
void TAbstractFeatureSetLookup::SaveToUndoStreamMasters(TStream& aStream) const {
    for (TAbstractFeatureSetLookupSub* sub : *fSubTables)
        sub->SaveToUndoStreamMasters(aStream);
}

void TAbstractFeatureSetLookup::LoadFromUndoStreamMasters(TStream& aStream) {
    for (TAbstractFeatureSetLookupSub* sub : *fSubTables)
        sub->LoadFromUndoStreamMasters(aStream);
}

// Copies the sub-tables by writing them to a project stream in memory and reading them back.
// aSource must be another lookup, as Clear empties this one first, and of the same set, as the
// filter class is taken over by pointer.
void TAbstractFeatureSetLookup::Clone(const TAbstractFeatureSetLookup& aSource) {
    if (GetLookupType() != aSource.GetLookupType())
        RaiseError(QStringLiteral("Lookup type mismatch"));
    Clear();
    SetName(aSource.Name());
    fFlags = aSource.fFlags;
    SetFilterClass(aSource.fFilterClass);
    // The stream names classes and lookups by their ids, so these must fit the lists before it is
    // written.
    if (FeatureSet() != nullptr) FeatureSet()->RebuildIds();
    TMemoryStream stream;
    aSource.fSubTables->SaveToProjectStream(stream);
    stream.SetPosition(0);
    const int32_t count = ReadRecordCount(stream, 8);
    for (int32_t i = 0; i < count; ++i) {
        std::unique_ptr<TAbstractFeatureSetLookupSub> sub = CreateSubTable();
        // The stream was written a moment ago, so it has the current version whatever version the
        // project came from.
        sub->LoadFromProjectStreamGY13(stream, kFeatureSetStreamVersion);
        fSubTables->Add(std::move(sub));
    }
    // The references read from the stream are ids until they are resolved here.
    ResolveLookupReferences(nullptr);
}

void TAbstractFeatureSetLookup::ReferenceClasses(bool aIncludeSingle) {
    // Counted along with the classes of the sub-tables; otherwise a class used only as a filter
    // would look unused.
    if (fFilterClass != nullptr) fFilterClass->Reference();
    for (TAbstractFeatureSetLookupSub* sub : *fSubTables)
        sub->ReferenceClasses(aIncludeSingle);
}

void TAbstractFeatureSetLookup::ReferenceLookups(bool aIncludeRev) {
    for (TAbstractFeatureSetLookupSub* sub : *fSubTables)
        sub->ReferenceLookups(aIncludeRev);
}

void TAbstractFeatureSetLookup::RemoveClass(TGlyphClass* aClass) {
    for (TAbstractFeatureSetLookupSub* sub : *fSubTables)
        sub->RemoveClass(aClass);
    // Goes through SetFilterClass so that the filter bit disappears with the class.
    if (fFilterClass == aClass) SetFilterClass(nullptr);
}

// Concerns the classes within the sub-tables only; a filter class stays whole.
void TAbstractFeatureSetLookup::BreakClass(TGlyphClass* aClass) {
    for (TAbstractFeatureSetLookupSub* sub : *fSubTables)
        sub->BreakClass(aClass);
}

// Uses the reference counts of the set's classes as working space: they are cleared and counted
// anew for each sub-table, to find the classes that one uses. Afterwards they describe the last
// sub-table only, so a caller that needs full counts has to count again.
void TAbstractFeatureSetLookup::BreakReferencedClasses() {
    if (FeatureSet() == nullptr) return;
    TGlyphClassList& classes = FeatureSet()->GlyphClasses();
    for (TAbstractFeatureSetLookupSub* sub : *fSubTables) {
        classes.ClearReferences();
        sub->ReferenceClasses(false);
        // Goes by index and asks for the count at each turn, so the loop stays valid if breaking a
        // class adds classes to the list.
        for (qsizetype i = 0; i < classes.Count(); ++i) {
            TGlyphClass* glyphClass = classes[i];
            if (glyphClass->RefCount() > 0 && !glyphClass->IsSingleClass())
                sub->BreakClass(glyphClass);
        }
        // Breaking classes changes the items, so their order is restored before the next
        // sub-table.
        sub->SortItems();
    }
}

void TAbstractFeatureSetLookup::RemoveLookup(TAbstractFeatureSetLookup* aLookup) {
    for (TAbstractFeatureSetLookupSub* sub : *fSubTables)
        sub->RemoveLookupReference(aLookup);
}

void TAbstractFeatureSetLookup::ReplaceLookup(TAbstractFeatureSetLookup* aOld,
                                              TAbstractFeatureSetLookup* aNew) {
    for (TAbstractFeatureSetLookupSub* sub : *fSubTables)
        sub->ReplaceLookup(aOld, aNew);
}

void TAbstractFeatureSetLookup::ResolveLookupReferences(
    const TFeatureSetLookupReferenceList* aLookupList) {
    for (TAbstractFeatureSetLookupSub* sub : *fSubTables)
        sub->ResolveLookupReferences(aLookupList);
}

void TAbstractFeatureSetLookup::CalculateDeletionFlags() {
    for (TAbstractFeatureSetLookupSub* sub : *fSubTables)
        sub->CalculateDeletionFlags();
}

void TAbstractFeatureSetLookup::DeleteMarkedGlyphs() {
    for (TAbstractFeatureSetLookupSub* sub : *fSubTables)
        sub->DeleteMarkedGlyphs();
    // The pointer has to go before the marked class is deleted, as the lookup does not own it.
    if (fFilterClass != nullptr && fFilterClass->Flags().Contains(kgfMarkedForDeletion))
        SetFilterClass(nullptr);
}

int32_t TAbstractFeatureSetLookup::MarkGlyphFlags() {
    int32_t result = 0;
    for (TAbstractFeatureSetLookupSub* sub : *fSubTables)
        result += sub->MarkGlyphFlags();
    return result;
}

bool TAbstractFeatureSetLookup::GetSuggestedGlyphNameInfo(TGlyphNameData& aGlyphNameData) {
    TGlyphNameSuggestions suggestions({&aGlyphNameData});
    suggestions.BeginLookup();
    SuggestGlyphNames(suggestions);
    return !suggestions.TakenInLookup().empty();
}

// Announces each sub-table before asking it, so the suggestions of one can be told from those of
// the next.
void TAbstractFeatureSetLookup::SuggestGlyphNames(TGlyphNameSuggestions& aSuggestions) {
    for (TAbstractFeatureSetLookupSub* sub : *fSubTables) {
        aSuggestions.BeginSubTable();
        sub->SuggestGlyphNames(aSuggestions);
    }
}

void TAbstractFeatureSetLookup::SortItems() {
    for (TAbstractFeatureSetLookupSub* sub : *fSubTables)
        sub->SortItems();
}

void TAbstractFeatureSetLookup::AutoClass() {
    for (TAbstractFeatureSetLookupSub* sub : *fSubTables)
        sub->AutoClass();
}

void TAbstractFeatureSetLookup::MoveCodepoints() {
    for (TAbstractFeatureSetLookupSub* sub : *fSubTables)
        sub->MoveCodepoints();
}

// Goes from the last to the first, so a sub-table that leaves the list or adds others behind
// itself does not disturb the indices still to come.
void TAbstractFeatureSetLookup::PrepareForFontSave() {
    for (qsizetype i = fSubTables->Count() - 1; i >= 0; --i)
        fSubTables->Items(i)->PrepareForFontSave();
}

void TAbstractFeatureSetLookup::ForceDefault(TFontMaster* aMaster) {
    for (TAbstractFeatureSetLookupSub* sub : *fSubTables)
        sub->ForceDefault(aMaster);
}

void TAbstractFeatureSetLookup::ForceIntersections() {
    for (TAbstractFeatureSetLookupSub* sub : *fSubTables)
        sub->ForceIntersections();
}

void TAbstractFeatureSetLookup::DeleteMaster(TFontMaster* aMaster) {
    for (TAbstractFeatureSetLookupSub* sub : *fSubTables)
        sub->DeleteMaster(aMaster);
}

void TAbstractFeatureSetLookup::DeleteVarLayers() {
    for (TAbstractFeatureSetLookupSub* sub : *fSubTables)
        sub->DeleteVarLayers();
}

void TAbstractFeatureSetLookup::Reinterpolate(TFontMaster* aMaster) {
    for (TAbstractFeatureSetLookupSub* sub : *fSubTables)
        sub->Reinterpolate(aMaster);
}

void TAbstractFeatureSetLookup::CheckRanges() {
    for (TAbstractFeatureSetLookupSub* sub : *fSubTables)
        sub->CheckRanges();
}

// --- the set's lookup list ----------------------------------------------------------

TAbstractFeatureSetLookup* TFeatureSetLookupList::FindByName(const QString& aName) const {
    for (TAbstractFeatureSetLookup* lookup : *this)
        if (lookup->Name() == aName) return lookup;
    return nullptr;
}

// Compares trimmed names without regard to case, so "Liga " and "liga" clash here although
// FindByName tells them apart. An empty name does not count as unique.
bool TFeatureSetLookupList::HasUniqueName(const TAbstractFeatureSetLookup* aLookup) const {
    const QString name = Trim(aLookup->Name());
    if (name.isEmpty()) return false;
    for (TAbstractFeatureSetLookup* other : *this)
        if (other != aLookup && SameText(Trim(other->Name()), name)) return false;
    return true;
}

// The suffix goes onto the name held before the loop: if "liga" and "liga_1" are taken the result
// is "liga_2", not "liga_1_2". With aUseTypeDescription the old name is given up for the type's
// name and a number.
void TFeatureSetLookupList::ForceUniqueName(TAbstractFeatureSetLookup* aLookup,
                                            bool aUseTypeDescription) {
    const QString name = aLookup->Name();
    for (int32_t n = 1; !HasUniqueName(aLookup); ++n)
        aLookup->SetName(aUseTypeDescription
                             ? Format(QStringLiteral("%s%d"), {aLookup->LookupTypeDescription(), n})
                             : Format(QStringLiteral("%s_%d"), {name, n}));
}

// Each call adds a sub-table, so it is meant for a lookup that has none yet.
void TFeatureSetLookupList::InitForFirstUse(TAbstractFeatureSetLookup* aLookup) {
    ForceUniqueName(aLookup, true);
    TAbstractFeatureSetLookupSub* sub = aLookup->AddSubTable();
    // A context sub-table without a rule gives the editor nothing to fill in.
    if (auto* context = dynamic_cast<TAbstractContextBaseLookupSub*>(sub)) {
        context->Rules().AddRule();
        context->CreatePrettyRuleNames(false);
    }
}

void TFeatureSetLookupList::CreatePrettyNames(bool aForce) {
    TLookupNamingCounter counter;
    for (TAbstractFeatureSetLookup* lookup : *this) {
        // Counted also for lookups that keep their names, so the number a lookup gets does not
        // depend on whether earlier ones were named.
        const int32_t count = counter.IncGetCount(*lookup);
        if (aForce || Trim(lookup->Name()).isEmpty())
            lookup->SetName(lookup->LookupTypeDescription() + QString::number(count));
        lookup->CreatePrettySubTableNames(aForce);
    }
}

void TFeatureSetLookupList::ForceValidNames() {
    // Comes first, so that a name left blank by it is filled in by CreatePrettyNames.
    for (TAbstractFeatureSetLookup* lookup : *this)
        lookup->ForceValidName();
    CreatePrettyNames(false);
}

int32_t TFeatureSetLookupList::GetMaxContext() const {
    int32_t result = 0;
    for (TAbstractFeatureSetLookup* lookup : *this)
        result = std::max(result, lookup->GetMaxContext());
    return result;
}

// Joins the flags of the whole list, including lookups that nothing refers to.
TOTLFLookupFlags TFeatureSetLookupList::UsedLookupFlags() const {
    TOTLFLookupFlags flags = 0;
    for (TAbstractFeatureSetLookup* lookup : *this)
        flags |= lookup->Flags();
    return flags;
}

// Substitution lookups go first in a pass of their own, so the positioning lookups see the marks
// those have set. Lookups with no references are passed over, so the references must have been
// counted before.
int32_t TFeatureSetLookupList::MarkGlyphFlags() {
    int32_t result = 0;
    for (TAbstractFeatureSetLookup* lookup : *this)
        if (lookup->RefCount() > 0 && lookup->IsGSUB()) result += lookup->MarkGlyphFlags();
    for (TAbstractFeatureSetLookup* lookup : *this)
        if (lookup->RefCount() > 0 && lookup->IsGPOS()) result += lookup->MarkGlyphFlags();
    return result;
}

void TFeatureSetLookupList::DeleteEmptySubTables() {
    for (TAbstractFeatureSetLookup* lookup : *this)
        lookup->RemoveEmptySubTables();
}

void TFeatureSetLookupList::ReferenceClasses(bool aIncludeSingle) {
    for (TAbstractFeatureSetLookup* lookup : *this)
        lookup->ReferenceClasses(aIncludeSingle);
}

void TFeatureSetLookupList::ResolveLookupReferences(
    const TFeatureSetLookupReferenceList* aLookupList) {
    for (TAbstractFeatureSetLookup* lookup : *this)
        lookup->ResolveLookupReferences(aLookupList);
}

// Copies the lookups that the registry can create and returns the names of the others. It also
// renumbers the source: each source lookup gets the index of its copy, or -1 if it has none. With
// an unknown lookup followed by two known ones the ids become -1, 0 and 1, which
// TFeatureSetLookupReferenceList::Assign uses to carry references over.
QStringList TFeatureSetLookupList::Assign(const TFeatureSetLookupList& aSource) {
    Clear();
    QStringList dropped;
    for (TAbstractFeatureSetLookup* source : aSource) {
        const TLookupKind kind = source->GetLookupType();
        if (source->IsUnknown() || !LayoutLookups().HasKind(kind)) {
            dropped << source->Name();
            source->SetId234(-1);
            continue;
        }
        source->SetId234(int32_t(Count()));
        std::unique_ptr<TAbstractFeatureSetLookup> lookup =
            LayoutLookups().ByKind(kind)(FeatureSet());
        lookup->Assign(source);
        Add(std::move(lookup));
    }
    RebuildIds();
    // Comes after the loop because a lookup may refer to one further down the list.
    ResolveLookupReferences(nullptr);
    return dropped;
}

void TFeatureSetLookupList::SaveToProjectStream(TStream& aStream) const {
    WriteInteger(aStream, int32_t(Count()));
    for (TAbstractFeatureSetLookup* lookup : *this) {
        // Only the low byte of the kind is kept, but it is written as a full integer, as the
        // loader reads it.
        WriteInteger(aStream, int32_t(lookup->GetLookupType()) & 0xFF);
        lookup->SaveToProjectStreamGY14(aStream);
    }
}

void TFeatureSetLookupList::LoadFromProjectStream(TStream& aStream, int32_t aVersion) {
    Clear();
    const int32_t count = ReadRecordCount(aStream, 16);
    for (int32_t i = 0; i < count; ++i) {
        // The kind's number as the project stores it; ByKind refuses a number
        // that is no kind of the model.
        const TLookupKind kind = TLookupKind(ReadInteger(aStream));
        std::unique_ptr<TAbstractFeatureSetLookup> lookup =
            LayoutLookups().ByKind(kind)(FeatureSet());
        // The kind is read here by the list and the rest by the lookup, so the object has to exist
        // before its own data can be read.
        lookup->LoadFromProjectStreamGY13(aStream, aVersion);
        Add(std::move(lookup));
    }
    // A context lookup may call one that is stored after it, so references wait until the last
    // lookup is loaded.
    ResolveLookupReferences(nullptr);
}

// --- references to lookups ----------------------------------------------------------

TAbstractFeatureSetLookup* TFeatureSetLookupReferenceList::FindByName(const QString& aName) const {
    for (TAbstractFeatureSetLookup* lookup : *this)
        if (lookup->Name() == aName) return lookup;
    return nullptr;
}

// Any type other than ltGSUB is taken to ask for positioning lookups.
bool TFeatureSetLookupReferenceList::ContainsLookupType(TLookupType aType) const {
    for (TAbstractFeatureSetLookup* lookup : *this)
        if (aType == TLookupType::ltGSUB ? lookup->IsGSUB() : lookup->IsGPOS()) return true;
    return false;
}

// Takes the order from the positions in aLookups and not from Id234, so the ids need not be
// current.
void TFeatureSetLookupReferenceList::ForceFeatureLookupOrder(
    const TFeatureSetLookupList& aLookups) {
    Sort([&](TAbstractFeatureSetLookup* a, TAbstractFeatureSetLookup* b) {
        return aLookups.IndexOf(a) < aLookups.IndexOf(b);
    });
}

// Orders by kind and, within a kind, by id, so the ids must be current.
void TFeatureSetLookupReferenceList::SortByType() {
    Sort([](TAbstractFeatureSetLookup* a, TAbstractFeatureSetLookup* b) {
        if (a->GetLookupType() != b->GetLookupType())
            return a->GetLookupType() < b->GetLookupType();
        return a->Id234() < b->Id234();
    });
}

void TFeatureSetLookupReferenceList::AppendByRef(const TFeatureSetLookupList& aLookups) {
    for (TAbstractFeatureSetLookup* lookup : aLookups)
        Add(lookup);
}

// Takes over pointers, not copies: the lookups still belong to aLookups and must outlive their use
// here.
void TFeatureSetLookupReferenceList::AssignByRef(const TFeatureSetLookupList& aLookups) {
    Clear();
    AppendByRef(aLookups);
}

void TFeatureSetLookupReferenceList::AddUniqueRange(
    std::span<TAbstractFeatureSetLookup* const> aRange) {
    // A copy first: aRange may be this list's storage, which appending moves.
    const std::vector<TAbstractFeatureSetLookup*> lookups(aRange.begin(), aRange.end());
    for (TAbstractFeatureSetLookup* lookup : lookups)
        if (lookup != nullptr) AddUnique(lookup);
}

void TFeatureSetLookupReferenceList::AddUniqueRange(const TFeatureSetLookupReferenceList& aRange) {
    AddUniqueRange(std::span(aRange.begin(), aRange.end()));
}

void TFeatureSetLookupReferenceList::RemoveRange(
    std::span<TAbstractFeatureSetLookup* const> aRange) {
    // A copy first: aRange may be this list's storage, which removing shifts.
    const std::vector<TAbstractFeatureSetLookup*> lookups(aRange.begin(), aRange.end());
    for (TAbstractFeatureSetLookup* lookup : lookups)
        if (lookup != nullptr) Remove(lookup);
}

void TFeatureSetLookupReferenceList::RemoveRange(const TFeatureSetLookupReferenceList& aRange) {
    RemoveRange(std::span(aRange.begin(), aRange.end()));
}

// Expects the source ids as TFeatureSetLookupList::Assign leaves them, so it must run after the
// lookups were copied and before the source's ids are rebuilt.
void TFeatureSetLookupReferenceList::Assign(const TFeatureSetLookupReferenceList& aSource) {
    Clear();
    const TFeatureSetLookupList& lookups = FeatureSet()->Lookups();
    for (TAbstractFeatureSetLookup* source : aSource) {
        const int32_t id = source->Id234();
        // The lookup was not copied, so the reference to it is dropped without an error.
        if (id == -1) continue;
        if (!lookups.ValidIndex(id))
            throw EFeatureSetException(
                Format(QStringLiteral("Lookup index out of bounds (%d)"), {id}));
        Add(lookups.Items(id));
    }
}

void TFeatureSetLookupReferenceList::ReferenceLookups(bool aIncludeRev) {
    for (TAbstractFeatureSetLookup* lookup : *this)
        lookup->ReferenceLookups(aIncludeRev);
}

// The stream holds positions in aLookups, so that list must be loaded first. A position outside it
// throws, with the references read so far still in the list.
void TFeatureSetLookupReferenceList::LoadFromProjectStream(TStream& aStream,
                                                           const TFeatureSetLookupList& aLookups) {
    Clear();
    const int32_t count = ReadRecordCount(aStream, 4);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t index = ReadInteger(aStream);
        if (!aLookups.ValidIndex(index))
            throw EFeatureSetException(
                Format(QStringLiteral("Lookup index out of bounds (%d)"), {index}));
        Add(aLookups.Items(index));
    }
}

}  // namespace qm
