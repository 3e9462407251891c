#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "layout/featureset/FeatureSetObject.h"
#include "layout/featureset/GlyphClass.h"
#include "rtl/ObjectList.h"
#include "rtl/Set.h"

// The rules of context, chained-context and reverse-chaining lookups: three
// sequences of glyph classes around a position and the lookups that apply
// inside the matched input.

namespace qm {

class TAbstractFeatureSetLookup;
class TFeatureSetLookupReferenceList;
class TScriptSegment;

enum TContextFlag : uint8_t { ccfDelete, ccfChanged, ccfExclusionChanged };
using TContextFlags = TSet<TContextFlag, 3>;

// The three kinds of sequence a rule has.
enum TContextSequenceKind : uint8_t { cskBackTrack, cskInput, cskLookAhead };
inline constexpr TContextSequenceKind kContextSequenceKinds[] = {cskBackTrack, cskInput,
                                                                 cskLookAhead};

// One nested lookup record: Table applies at input position Sequence.
class TContextSubstTable : public TAbstractFeatureSetObject {
public:
    TContextSubstTable(TOpenTypeFeatureSet* aFeatureSet, TAbstractFeatureSetLookup* aTable,
                       int32_t aIndex, int32_t aSequence)
        : TAbstractFeatureSetObject(aFeatureSet),
          fTable(aTable),
          fIndex(aIndex),
          fSequence(aSequence) {}

    // Nil until the stored Index is resolved.
    TAbstractFeatureSetLookup* Table() const { return fTable; }
    void SetTable(TAbstractFeatureSetLookup* aTable) { fTable = aTable; }
    int32_t Index() const { return fIndex; }
    void SetIndex(int32_t aIndex) { fIndex = aIndex; }
    int32_t Sequence() const { return fSequence; }
    void SetSequence(int32_t aSequence) { fSequence = aSequence; }

    // Applies Table at the slot of input position Sequence, the input window
    // narrowed to what follows that position.
    bool ApplyToRun(TScriptSegment& aScriptSegment, int32_t aIndex, int32_t aAlternateIndex,
                    int32_t aOperateRange);
    // A nested lookup is followed only while its count is low, so a cycle ends.
    void ReferenceLookups(bool aIncludeRev);
    // Table nil, Index the source table's id: a copy into another set resolves by index.
    void AssignGY14(const TAbstractFeatureSetObject& aSource) override;

protected:
    void DoAssign(const TAbstractFeatureSetObject& aObject) override;

private:
    TAbstractFeatureSetLookup* fTable;
    int32_t fIndex;
    int32_t fSequence;
};

class TContextSubstTableList : public TFeatureSetObjectList<TContextSubstTable> {
public:
    using TFeatureSetObjectList::TFeatureSetObjectList;

    TContextSubstTable* Add(int32_t aIndex, int32_t aSequence);
    TContextSubstTable* Add(TAbstractFeatureSetLookup* aTable, int32_t aSequence);
    void Assign(const TContextSubstTableList& aSource);
    void AssignGY14(const TContextSubstTableList& aSource);
    // Same count, pairwise the same lookup object and sequence index.
    bool Matches(const TContextSubstTableList& aList) const;
    // -1 when empty.
    int32_t MaxSequence() const;
    void ReferenceLookups(bool aIncludeRev);
    // Deletes the last record on aTable only.
    void RemoveByTable(const TAbstractFeatureSetLookup* aTable);
    bool UsesTable(const TAbstractFeatureSetLookup* aTable) const;
    void ReplaceLookup(TAbstractFeatureSetLookup* aOld, TAbstractFeatureSetLookup* aNew);
    // Records without Table take entry Index of aLookupList (nil: the set's
    // lookups); an index outside the list, or a hole in it, drops the record.
    void ResolveLookupReferences(const TFeatureSetLookupReferenceList* aLookupList);

    // int32 count; per record the lookup's id and the sequence index.
    void SaveToProjectStream(TStream& aStream) const override;
    void LoadFromProjectStream(TStream& aStream);
};

// One rule: backtrack (nearest glyph first), input and lookahead (text order).
class TContextRule : public TAbstractFeatureSetObject {
public:
    explicit TContextRule(TOpenTypeFeatureSet* aFeatureSet);

    TGlyphClassReferenceList& BackTrack() { return fBackTrack; }
    const TGlyphClassReferenceList& BackTrack() const { return fBackTrack; }
    TGlyphClassReferenceList& Input() { return fInput; }
    const TGlyphClassReferenceList& Input() const { return fInput; }
    TGlyphClassReferenceList& LookAhead() { return fLookAhead; }
    const TGlyphClassReferenceList& LookAhead() const { return fLookAhead; }
    TGlyphClassReferenceList& Sequence(TContextSequenceKind aKind);
    const TGlyphClassReferenceList& Sequence(TContextSequenceKind aKind) const;
    TContextSubstTableList& SubstTables() { return fSubstTables; }
    const TContextSubstTableList& SubstTables() const { return fSubstTables; }
    TContextFlags Flags() const { return fFlags; }
    void SetFlags(TContextFlags aFlags) { fFlags = aFlags; }

    bool IsEmpty() const { return fInput.IsEmpty(); }
    bool Empty() const override { return IsEmpty(); }
    int32_t ContextLength() const { return int32_t(fInput.Count() + fLookAhead.Count()); }
    // The items of the nested lookups up to the first context lookup.
    int32_t GetItemCount() const;
    bool Matches(const TContextRule& aOther) const;
    bool UsesClass0() const;
    bool UsesClass(const TGlyphClass* aClass) const;
    // Every class of the three sequences has exactly one glyph.
    bool AllSingleGlyph() const;
    void ReferenceClasses(bool aIncludeSingle);
    void RemoveInvalidItems();
    // ccfDelete when a class of a sequence is being deleted.
    void CalculateDeletionFlags();
    void Clear() override;
    void AssignGY14(const TAbstractFeatureSetObject& aSource) override;

    // The object record, the three sequences, then the records.
    void LoadFromProjectStreamGY13(TStream& aStream, int32_t aVersion) override;
    void SaveToProjectStreamGY14(TStream& aStream) const override;
    // The body of a rule without its object record (the oldest projects).
    void LoadSequencesAndRecords(TStream& aStream);

protected:
    void DoAssign(const TAbstractFeatureSetObject& aObject) override;

private:
    TGlyphClassReferenceList fBackTrack;
    TGlyphClassReferenceList fInput;
    TGlyphClassReferenceList fLookAhead;
    TContextSubstTableList fSubstTables;
    TContextFlags fFlags;
};

class TContextRuleList : public TFeatureSetObjectList<TContextRule> {
public:
    using TFeatureSetObjectList::TFeatureSetObjectList;

    TContextRule* AddRule() { return AddNew<TContextRule>(FeatureSet()); }
    TContextRule* FindByName(const QString& aName) const;
    // Rules with an input first, those starting with class0 next, the others
    // by their first glyph; ties keep the former order.
    void SortByClass();
    bool Matches(const TContextRuleList& aOther) const;
    bool UsesClass0() const;
    void AssignGY14(const TContextRuleList& aSource);
    // Appends aOther's rules and leaves it empty.
    void TakeRules(TContextRuleList& aOther);
    int32_t ItemCount() const;
    int32_t MaxContext() const;
    bool AllEmpty() const;
    bool HasLookupRecords() const;
    // Deletes every rule with a record on aLookup.
    void RemoveLookup(const TAbstractFeatureSetLookup* aLookup);

    void SaveToProjectStream(TStream& aStream) const override;
    void LoadFromProjectStream(TStream& aStream, int32_t aVersion);
};

}  // namespace qm
