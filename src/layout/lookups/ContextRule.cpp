/*
 * Holds the rules of context lookups and the nested lookup records inside them, from loading and
 * copying to sorting, comparing and applying. A record names its lookup either by object or by a
 * stored index. Loading from a stream and AssignGY14 leave only the index, and
 * ResolveLookupReferences must turn it into an object before the record can apply, be counted or
 * be saved. A rule joins three class sequences with such records, and its list mostly answers
 * questions by asking the rules in turn. The classes and lookups are shared with the feature set
 * and are referred to here by pointer.
 */
#include "layout/lookups/ContextRule.h"

#include <algorithm>

#include "fontdata/StreamPrimitives.h"
#include "layout/LayoutExceptions.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/lookups/FeatureSetLookup.h"
#include "layout/runs/GlyphRun.h"
#include "layout/runs/ShapingTrace.h"
#include "rtl/Format.h"

namespace qm {

namespace {

// A nested lookup's reference count at which its own nested lookups are no
// longer followed: a cycle of nested lookups ends there.
constexpr int32_t kReferenceLimit = 100;

}  // namespace

// --- TContextSubstTable

bool TContextSubstTable::ApplyToRun(TScriptSegment& aScriptSegment, int32_t /*aIndex*/,
                                    int32_t aAlternateIndex, int32_t aOperateRange) {
    if (aScriptSegment.AtBreakPoint() || fTable == nullptr) return false;
    // Puts the segment's former range length back on each way out below, including an exception
    // from the nested lookup, so the narrowed window does not leak into the caller's next record.
    struct TRangeScope {
        TScriptSegment& Segment;
        int32_t Saved;
        ~TRangeScope() { Segment.OperateRangeLength = Saved; }
    } scope{aScriptSegment, aScriptSegment.OperateRangeLength};
    // The window starts at the record's own position: with a range of 5 and a sequence index of 2,
    // the nested lookup sees a length of 3.
    aScriptSegment.OperateRangeLength = aOperateRange - fSequence;
    TOTLFDebugData* trace = aScriptSegment.DebugData();
    const int32_t position = aScriptSegment.SequenceIndex(fSequence);
    // A negative slot means the sequence index has no place in the matched input. The record then
    // counts as not applied, and the trace, if there is one, gets a closed entry with the reason.
    if (position < 0) {
        if (trace != nullptr) {
            trace->StoreLookupDone();
            trace->StoreError(Format(QStringLiteral("%s - Sequence index out of bounds %d"),
                                     {fTable->DisplayName(), fSequence}));
        }
        return false;
    }
    if (trace != nullptr) trace->StoreLookup(fTable, fSequence);
    return fTable->ApplyToRun1255(aScriptSegment, position, aAlternateIndex);
}

void TContextSubstTable::ReferenceLookups(bool aIncludeRev) {
    if (fTable == nullptr) return;
    // The count is raised before it is tested, which is what ends a cycle. If A and B nest each
    // other, each pass adds one to both, until one of them reaches 100 and is counted but not
    // followed further.
    fTable->Reference();
    if (fTable->RefCount() < kReferenceLimit) fTable->ReferenceLookups(aIncludeRev);
}

void TContextSubstTable::AssignGY14(const TAbstractFeatureSetObject& aSource) {
    TAbstractFeatureSetObject::AssignGY14(aSource);
    const auto& source = static_cast<const TContextSubstTable&>(aSource);
    fTable = nullptr;
    // The source's lookup belongs to the source's set, so only its id is carried over: a record on
    // the lookup with id 7 becomes index 7 without a table. A source that is itself unresolved
    // passes on its stored index. The id must therefore be the lookup's position in the list later
    // given to ResolveLookupReferences.
    fIndex = source.fTable != nullptr ? source.fTable->Id234() : source.fIndex;
    fSequence = source.fSequence;
}

// Unlike AssignGY14, this copy shares the lookup object itself, so it suits a copy that uses the
// same lookups.
void TContextSubstTable::DoAssign(const TAbstractFeatureSetObject& aObject) {
    TAbstractFeatureSetObject::DoAssign(aObject);
    const auto& source = static_cast<const TContextSubstTable&>(aObject);
    fTable = source.fTable;
    fIndex = source.fIndex;
    fSequence = source.fSequence;
}

// --- TContextSubstTableList

TContextSubstTable* TContextSubstTableList::Add(int32_t aIndex, int32_t aSequence) {
    return AddNew<TContextSubstTable>(FeatureSet(), nullptr, aIndex, aSequence);
}

TContextSubstTable* TContextSubstTableList::Add(TAbstractFeatureSetLookup* aTable,
                                                int32_t aSequence) {
    return AddNew<TContextSubstTable>(FeatureSet(), aTable, -1, aSequence);
}

// Appends to what the list already holds. Add leaves the index at -1, and the Assign that follows
// copies the source's index over it.
void TContextSubstTableList::Assign(const TContextSubstTableList& aSource) {
    for (const TContextSubstTable* source : aSource)
        Add(source->Table(), source->Sequence())->Assign(source);
}

void TContextSubstTableList::AssignGY14(const TContextSubstTableList& aSource) {
    // The -1 and 0 are placeholders that the record's AssignGY14 overwrites at once.
    for (const TContextSubstTable* source : aSource)
        Add(-1, 0)->AssignGY14(*source);
}

// Order counts: the same records in another order do not match. The stored index is not compared,
// so two unresolved records with equal sequence indexes are equal here even if their indexes
// differ.
bool TContextSubstTableList::Matches(const TContextSubstTableList& aList) const {
    if (Count() != aList.Count()) return false;
    for (qsizetype i = 0; i < Count(); ++i)
        if (Items(i)->Table() != aList.Items(i)->Table() ||
            Items(i)->Sequence() != aList.Items(i)->Sequence())
            return false;
    return true;
}

int32_t TContextSubstTableList::MaxSequence() const {
    // Starts below the lowest valid position, so a record at position 0 gives 0 and stays distinct
    // from an empty list.
    int32_t result = -1;
    for (const TContextSubstTable* record : *this)
        result = std::max(result, record->Sequence());
    return result;
}

void TContextSubstTableList::ReferenceLookups(bool aIncludeRev) {
    for (TContextSubstTable* record : *this)
        record->ReferenceLookups(aIncludeRev);
}

void TContextSubstTableList::RemoveByTable(const TAbstractFeatureSetLookup* aTable) {
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (Items(i)->Table() == aTable) {
            Delete(i);
            return;
        }
}

bool TContextSubstTableList::UsesTable(const TAbstractFeatureSetLookup* aTable) const {
    return std::any_of(begin(), end(), [&](const TContextSubstTable* aRecord) {
        return aRecord->Table() == aTable;
    });
}

void TContextSubstTableList::ReplaceLookup(TAbstractFeatureSetLookup* aOld,
                                           TAbstractFeatureSetLookup* aNew) {
    for (TContextSubstTable* record : *this)
        if (record->Table() == aOld) record->SetTable(aNew);
}

void TContextSubstTableList::ResolveLookupReferences(
    const TFeatureSetLookupReferenceList* aLookupList) {
    // Runs from the end because Delete moves the later records down; going forward would skip the
    // record after a deleted one.
    for (qsizetype i = Count() - 1; i >= 0; --i) {
        TContextSubstTable* record = Items(i);
        // A record that already has its lookup is left alone, so a second call changes nothing for
        // it, whatever its index says.
        if (record->Table() != nullptr) continue;
        TAbstractFeatureSetLookup* table = nullptr;
        // A given list is the only source: an index it cannot serve is not looked up in the
        // feature set instead.
        if (aLookupList != nullptr) {
            if (aLookupList->ValidIndex(record->Index()))
                table = aLookupList->Items(record->Index());
        } else if (FeatureSet() != nullptr && FeatureSet()->Lookups().ValidIndex(record->Index())) {
            table = FeatureSet()->Lookups().Items(record->Index());
        }
        if (table == nullptr)
            Delete(i);
        else
            record->SetTable(table);
    }
}

void TContextSubstTableList::SaveToProjectStream(TStream& aStream) const {
    WriteInteger(aStream, int32_t(Count()));
    for (const TContextSubstTable* record : *this) {
        // The lookup's current id is what gets stored, not the record's index, which may be stale
        // or -1 for a record added by object. The count and any earlier records are already
        // written when this throws, so the stream is then incomplete.
        if (record->Table() == nullptr)
            throw EFeatureSetException(
                QStringLiteral("A nested lookup record is saved before it was resolved"));
        WriteInteger(aStream, record->Table()->Id234());
        WriteInteger(aStream, record->Sequence());
    }
}

void TContextSubstTableList::LoadFromProjectStream(TStream& aStream) {
    // A stored record is two integers, 8 bytes, read in the order SaveToProjectStream writes them.
    // The new records have no table yet.
    const int32_t count = ReadRecordCount(aStream, 8);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t index = ReadInteger(aStream);
        const int32_t sequence = ReadInteger(aStream);
        Add(index, sequence);
    }
}

// --- TContextRule

TGlyphClassReferenceList& TContextRule::Sequence(TContextSequenceKind aKind) {
    switch (aKind) {
        case cskBackTrack:
            return fBackTrack;
        case cskInput:
            return fInput;
        default:
            return fLookAhead;
    }
}

const TGlyphClassReferenceList& TContextRule::Sequence(TContextSequenceKind aKind) const {
    // The cast is sound because the other overload only picks a member and changes nothing.
    return const_cast<TContextRule*>(this)->Sequence(aKind);
}

TContextRule::TContextRule(TOpenTypeFeatureSet* aFeatureSet)
    : TAbstractFeatureSetObject(aFeatureSet),
      fBackTrack(aFeatureSet),
      fInput(aFeatureSet),
      fLookAhead(aFeatureSet),
      fSubstTables(aFeatureSet) {}

int32_t TContextRule::GetItemCount() const {
    int32_t result = 0;
    for (const TContextSubstTable* record : fSubstTables) {
        const TAbstractFeatureSetLookup* table = record->Table();
        if (table == nullptr) continue;
        // Counting stops here for good: records after a chained lookup are left out too, even
        // those on simple lookups.
        if (table->IsChainedContext()) break;
        const int32_t full = table->FullItemCount();
        // The full count wins when it is above zero. Two records with full counts of 0 and 6 and
        // item counts of 4 and 5 give 4 + 6 = 10.
        result += full > 0 ? full : table->ItemCount();
    }
    return result;
}

bool TContextRule::Matches(const TContextRule& aOther) const {
    return fBackTrack.Matches(aOther.fBackTrack) && fInput.Matches(aOther.fInput) &&
           fLookAhead.Matches(aOther.fLookAhead) && fSubstTables.Matches(aOther.fSubstTables);
}

bool TContextRule::UsesClass0() const {
    const TGlyphClass* class0 =
        FeatureSet() != nullptr ? FeatureSet()->GlyphClasses().Class0() : nullptr;
    // Without the test for nil, a set that has no class0 would make UsesClass search for nil
    // entries.
    return class0 != nullptr && UsesClass(class0);
}

bool TContextRule::UsesClass(const TGlyphClass* aClass) const {
    return fBackTrack.Contains(aClass) || fInput.Contains(aClass) || fLookAhead.Contains(aClass);
}

// A rule with three empty sequences gives true. The entries are dereferenced, so nil ones must be
// gone first, which RemoveInvalidItems sees to.
bool TContextRule::AllSingleGlyph() const {
    for (const TGlyphClassReferenceList* list : {&fBackTrack, &fInput, &fLookAhead})
        for (const TGlyphClass* glyphClass : *list)
            if (glyphClass->Count() != 1) return false;
    return true;
}

void TContextRule::ReferenceClasses(bool /*aIncludeSingle*/) {
    for (TGlyphClassReferenceList* list : {&fBackTrack, &fInput, &fLookAhead})
        list->ReferenceItems();
}

void TContextRule::RemoveInvalidItems() {
    for (TGlyphClassReferenceList* list : {&fBackTrack, &fInput, &fLookAhead})
        list->RemoveAll(nullptr);
}

void TContextRule::CalculateDeletionFlags() {
    // Empties the whole set, so ccfChanged and ccfExclusionChanged are lost as well as an old
    // ccfDelete.
    fFlags.Clear();
    for (const TGlyphClassReferenceList* list : {&fBackTrack, &fInput, &fLookAhead})
        for (const TGlyphClass* glyphClass : *list)
            if (glyphClass->Flags().Contains(kgfMarkedForDeletion) ||
                glyphClass->Flags().Contains(kgfMarkedForDeletionFull))
                fFlags.Include(ccfDelete);
}

void TContextRule::Clear() {
    TAbstractFeatureSetObject::Clear();
    fBackTrack.Clear();
    fInput.Clear();
    fLookAhead.Clear();
    fSubstTables.Clear();
}

void TContextRule::AssignGY14(const TAbstractFeatureSetObject& aSource) {
    TAbstractFeatureSetObject::AssignGY14(aSource);
    const auto& source = static_cast<const TContextRule&>(aSource);
    fBackTrack.AssignGY14(source.fBackTrack);
    fInput.AssignGY14(source.fInput);
    fLookAhead.AssignGY14(source.fLookAhead);
    fSubstTables.AssignGY14(source.fSubstTables);
}

// The class pointers are shared with the source, not copied, and are added after whatever the
// sequences already hold.
void TContextRule::DoAssign(const TAbstractFeatureSetObject& aObject) {
    TAbstractFeatureSetObject::DoAssign(aObject);
    const auto& source = static_cast<const TContextRule&>(aObject);
    for (TGlyphClass* glyphClass : source.fBackTrack)
        fBackTrack.Add(glyphClass);
    for (TGlyphClass* glyphClass : source.fInput)
        fInput.Add(glyphClass);
    for (TGlyphClass* glyphClass : source.fLookAhead)
        fLookAhead.Add(glyphClass);
    fSubstTables.Assign(source.fSubstTables);
}

void TContextRule::LoadFromProjectStreamGY13(TStream& aStream, int32_t aVersion) {
    TAbstractFeatureSetObject::LoadFromProjectStreamGY13(aStream, aVersion);
    LoadSequencesAndRecords(aStream);
}

// The stream has no marks between the parts, so this order must stay the same as in
// SaveToProjectStreamGY14. The records come out unresolved.
void TContextRule::LoadSequencesAndRecords(TStream& aStream) {
    fBackTrack.LoadFromProjectStream(aStream);
    fInput.LoadFromProjectStream(aStream);
    fLookAhead.LoadFromProjectStream(aStream);
    fSubstTables.LoadFromProjectStream(aStream);
}

void TContextRule::SaveToProjectStreamGY14(TStream& aStream) const {
    TAbstractFeatureSetObject::SaveToProjectStreamGY14(aStream);
    fBackTrack.SaveToProjectStream(aStream);
    fInput.SaveToProjectStream(aStream);
    fLookAhead.SaveToProjectStream(aStream);
    fSubstTables.SaveToProjectStream(aStream);
}

// --- TContextRuleList

TContextRule* TContextRuleList::FindByName(const QString& aName) const {
    for (TContextRule* rule : *this)
        if (rule->Name() == aName) return rule;
    return nullptr;
}

void TContextRuleList::SortByClass() {
    // The ids serve as the last tie-break below, so they have to reflect the present order before
    // sorting starts.
    RebuildIds();
    const TGlyphClass* class0 =
        FeatureSet() != nullptr ? FeatureSet()->GlyphClasses().Class0() : nullptr;
    Sort([class0](const TContextRule* a, const TContextRule* b) {
        // Emptiness is settled before anything else because the steps below read the first input
        // class, which an empty rule does not have.
        if (a->IsEmpty() != b->IsEmpty()) return a->IsEmpty();
        if (a->IsEmpty()) return a->Id234() < b->Id234();
        const TGlyphClass* first = a->Input().Items(0);
        const TGlyphClass* second = b->Input().Items(0);
        if ((first == class0) != (second == class0)) return first == class0;
        if (first == class0) return a->Id234() < b->Id234();
        if (first->Count() > 0 && second->Count() > 0) {
            const int32_t x = first->PrimaryGlyphIndex();
            const int32_t y = second->PrimaryGlyphIndex();
            if (x != y) return x < y;
        } else if (first->Id234() != second->Id234()) {
            return first->Id234() < second->Id234();
        }
        return a->Id234() < b->Id234();
    });
}

bool TContextRuleList::Matches(const TContextRuleList& aOther) const {
    // A list does not match itself, so a search through several lists for a duplicate does not
    // report the list it started from.
    if (&aOther == this || Count() != aOther.Count()) return false;
    for (qsizetype i = 0; i < Count(); ++i)
        if (!Items(i)->Matches(*aOther.Items(i))) return false;
    return true;
}

bool TContextRuleList::UsesClass0() const {
    return std::any_of(begin(), end(),
                       [](const TContextRule* aRule) { return aRule->UsesClass0(); });
}

void TContextRuleList::AssignGY14(const TContextRuleList& aSource) {
    for (const TContextRule* source : aSource)
        AddRule()->AssignGY14(*source);
}

// Moves the rule objects themselves, front first, so their order is kept and pointers to them stay
// usable. aOther must be a different list: taking from itself, the loop would never end.
void TContextRuleList::TakeRules(TContextRuleList& aOther) {
    while (!aOther.IsEmpty())
        Add(aOther.ExtractAt(0));
}

// A nested lookup is counted once per record, so one that two rules use adds its items twice.
int32_t TContextRuleList::ItemCount() const {
    int32_t result = 0;
    for (const TContextRule* rule : *this)
        result += rule->GetItemCount();
    return result;
}

// Backtrack is not part of the length: rules with input and lookahead of 2 + 1 and 1 + 3 give 4.
// An empty list gives 0.
int32_t TContextRuleList::MaxContext() const {
    int32_t result = 0;
    for (const TContextRule* rule : *this)
        result = std::max(result, rule->ContextLength());
    return result;
}

// Also true for a list without rules.
bool TContextRuleList::AllEmpty() const {
    return std::all_of(begin(), end(), [](const TContextRule* aRule) { return aRule->IsEmpty(); });
}

bool TContextRuleList::HasLookupRecords() const {
    return std::any_of(begin(), end(),
                       [](const TContextRule* aRule) { return !aRule->SubstTables().IsEmpty(); });
}

void TContextRuleList::RemoveLookup(const TAbstractFeatureSetLookup* aLookup) {
    // The whole rule goes, along with its records on other lookups, whereas RemoveByTable takes
    // out a single record and keeps the rule. Going backwards keeps the remaining indexes valid
    // after a Delete.
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (Items(i)->SubstTables().UsesTable(aLookup)) Delete(i);
}

void TContextRuleList::SaveToProjectStream(TStream& aStream) const {
    WriteInteger(aStream, int32_t(Count()));
    for (const TContextRule* rule : *this)
        rule->SaveToProjectStreamGY14(aStream);
}

void TContextRuleList::LoadFromProjectStream(TStream& aStream, int32_t aVersion) {
    // Rules are appended to those already present. The version is handed to each rule, which
    // passes it on to its object record only; the sequences and records are read the same way for
    // all versions.
    const int32_t count = ReadRecordCount(aStream, 16);
    for (int32_t i = 0; i < count; ++i)
        AddRule()->LoadFromProjectStreamGY13(aStream, aVersion);
}

}  // namespace qm
