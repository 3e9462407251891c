/*
 * Keeps the rules of context sub-tables with their exclusion classes and edits them; matching,
 * reading and writing are handed to TContextMatcher, TContextReader and TContextWriter. A
 * sub-table's methods share its rule list, one exclusion list per sequence kind and a set of
 * flags. CalculateDeletionFlags fills those flags, and the deletion and undo code of both
 * sub-table and lookup reads them, so it has to run first. PrepareForSave may split a sub-table in
 * two and extends the exclusions of both parts to keep class0 stable; PrepareForFontSave drops
 * exclusions that no class0 needs.
 */
#include "layout/lookups/ContextLookup.h"

#include <algorithm>
#include <unordered_set>

#include "glyph/container/GlyphContainer.h"
#include "layout/featureset/Explorer.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/lookups/ContextMatcher.h"
#include "layout/lookups/ContextReader.h"
#include "layout/lookups/ContextWriter.h"
#include "layout/runs/GlyphRun.h"
#include "layout/runs/ShapingTrace.h"
#include "rtl/Format.h"

namespace qm {

namespace {

// An explorer node for one rule: its name and its sequences, the backtrack (kept
// nearest first) in reading order.
class TOTLFExplorerContextRule : public TOTLFExplorerAction {
public:
    TOTLFExplorerContextRule(TOTLFExplorerBase* aParent, TContextRule* aRule)
        : TOTLFExplorerAction(aParent), fRule(aRule) {}
    QString DisplayName() const override {
        return Format(QStringLiteral("%s -> Backtrack: %s Input: %s Lookahead: %s"),
                      {fRule->DisplayName(), fRule->BackTrack().DescriptionRev(),
                       fRule->Input().Description(), fRule->LookAhead().Description()});
    }

private:
    // Borrowed: the node does not delete the rule, and DisplayName reads it at each call, so the
    // rule has to outlive the node.
    TContextRule* fRule;
};

// A set of glyphs, by glyph index where a glyph has one.
class TGlyphMarks {
public:
    // An index beyond the vector means no glyph that high was added, hence the size test before
    // the lookup. The negative case must leave first, as the cast to size_t would turn it into a
    // huge number.
    bool Contains(const TGlyphContainer* aGlyph) const {
        const int32_t index = aGlyph->GlyphIndex();
        if (index < 0) return fOthers.count(aGlyph) != 0;
        return size_t(index) < fByIndex.size() && fByIndex[size_t(index)];
    }
    // Two containers with the same index count as one glyph, while glyphs with a negative index
    // are told apart by address. A glyph's index must not change between Add and Contains.
    void Add(const TGlyphContainer* aGlyph) {
        const int32_t index = aGlyph->GlyphIndex();
        if (index < 0) {
            fOthers.insert(aGlyph);
            return;
        }
        // Grows only as far as needed: adding index 5 to an empty set makes six entries, 0 to 4
        // false and 5 true.
        if (size_t(index) >= fByIndex.size()) fByIndex.resize(size_t(index) + 1, false);
        fByIndex[size_t(index)] = true;
    }

private:
    std::vector<bool> fByIndex;
    std::unordered_set<const TGlyphContainer*> fOthers;
};

}  // namespace

// --- TAbstractContextBaseLookupSub

TAbstractContextBaseLookupSub::TAbstractContextBaseLookupSub(TOpenTypeFeatureSet* aFeatureSet,
                                                             TAbstractFeatureSetLookup* aParent)
    : TAbstractFeatureSetLookupSub(aFeatureSet, aParent),
      fBackTrackExcl(aFeatureSet),
      fInputExcl(aFeatureSet),
      fLookAheadExcl(aFeatureSet),
      fRules(aFeatureSet) {}

TAbstractContextBaseLookupSub::~TAbstractContextBaseLookupSub() = default;

// The default case serves the lookahead kind. Loops over kContextSequenceKinds rely on this
// mapping to treat the three lists alike.
TGlyphClassReferenceList& TAbstractContextBaseLookupSub::Exclusions(TContextSequenceKind aKind) {
    switch (aKind) {
        case cskBackTrack:
            return fBackTrackExcl;
        case cskInput:
            return fInputExcl;
        default:
            return fLookAheadExcl;
    }
}

const TGlyphClassReferenceList& TAbstractContextBaseLookupSub::Exclusions(
    TContextSequenceKind aKind) const {
    // Casting const away keeps the switch in one place; nothing is modified, and the caller gets
    // the list back as const.
    return const_cast<TAbstractContextBaseLookupSub*>(this)->Exclusions(aKind);
}

// Tests the glyph against the classes of this kind in all rules, not just the rule being matched.
// With input classes {a} and {b} and an input exclusion {c}, d matches class0 but a, b and c do
// not. The kinds are independent, as each has its own ClassDef in the font: a glyph in a lookahead
// class can still be class0 in the input.
bool TAbstractContextBaseLookupSub::Class0Matches(TContextSequenceKind aKind,
                                                  const TGlyphContainer* aGlyph) const {
    const TGlyphClass* class0 = FeatureSet()->GlyphClasses().Class0();
    // class0 itself is skipped because it is the placeholder being resolved here; its own glyph
    // list has no say in the answer.
    for (const TContextRule* rule : fRules)
        for (const TGlyphClass* glyphClass : rule->Sequence(aKind))
            if (glyphClass != class0 && glyphClass->ContainsGlyph(aGlyph)) return false;
    return !Exclusions(aKind).ContainsGlyph(aGlyph);
}

bool TAbstractContextBaseLookupSub::EntryMatches(const TContextRule& aRule,
                                                 TContextSequenceKind aKind, qsizetype aEntry,
                                                 const TGlyphContainer* aGlyph) const {
    const TGlyphClass* glyphClass = aRule.Sequence(aKind).Items(aEntry);
    // class0 is recognised by address, as the one object the feature set holds, so a different
    // class with equal contents is treated as an ordinary class.
    if (glyphClass == FeatureSet()->GlyphClasses().Class0()) return Class0Matches(aKind, aGlyph);
    return glyphClass->ContainsGlyph(aGlyph);
}

// --- shaping

bool TAbstractContextBaseLookupSub::ApplyToRun(TScriptSegment& aScriptSegment, int32_t aIndex,
                                               int32_t aAlternateIndex) {
    // The break point test comes first, so ValidIndex is not asked once the segment is at one. In
    // both cases no matcher is fetched and the run stays untouched.
    if (aScriptSegment.AtBreakPoint() || !aScriptSegment.ValidIndex(aIndex)) return false;
    return TContextMatcher::For(*this, aScriptSegment)
        .Apply(*this, aScriptSegment, aIndex, aAlternateIndex);
}

bool TAbstractContextBaseLookupSub::DeclinesGlyph(TScriptSegment& aScriptSegment,
                                                  const TGlyphContainer* aGlyph) {
    return TContextMatcher::For(*this, aScriptSegment).Declines(aGlyph);
}

void TAbstractContextBaseLookupSub::TraceDeclined(TScriptSegment& aScriptSegment,
                                                  TOTLFDebugData& aTrace) {
    // As ApplyToRun records at a glyph no rule starts at.
    aTrace.StoreLookupSub(this);
    if (!aScriptSegment.AtBreakPoint())
        aTrace.StoreContextRulesTried(this, 0, int32_t(fRules.Count()));
}

// An index outside the rule list gives null rather than an error, so a caller has to test the
// result.
TAbstractFeatureSetObject* TAbstractContextBaseLookupSub::TracedRule(int32_t aIndex) const {
    return aIndex >= 0 && aIndex < fRules.Count() ? fRules.Items(aIndex) : nullptr;
}

// --- font tables

void TAbstractContextBaseLookupSub::LoadFromFontBytes(const TByteReader& aTable) {
    TContextReader(*this).Read(aTable);
}

void TAbstractContextBaseLookupSub::SaveToFontStream(TStream& aStream,
                                                     TTableOptimizer& aOptimizer) {
    TContextWriter(*this).Write(aStream, aOptimizer);
}

// Examples without class0: one rule of single glyphs with 1 backtrack, 1 input and 1 lookahead
// entry totals 3 and gives format 3; with 2 backtrack entries the total is 4 and gives format 1.
// One rule with a larger class gives 3, and several such rules give 2. Without any rules the
// all_of test holds, so the result is 1.
int32_t TAbstractContextBaseLookupSub::FormatFor() const {
    // Must be decided first: only the class format can express class0, since glyph and coverage
    // formats list their glyphs explicitly.
    if (UsesClass0()) return 2;
    const bool single = std::all_of(fRules.begin(), fRules.end(), [](const TContextRule* aRule) {
        return aRule->AllSingleGlyph();
    });
    const bool one = fRules.Count() == 1 && !fRules.Items(0)->IsEmpty();
    if (single) {
        if (one) {
            const TContextRule* rule = fRules.Items(0);
            if (rule->BackTrack().Count() + rule->Input().Count() + rule->LookAhead().Count() <= 3)
                return 3;
        }
        return 1;
    }
    return one ? 3 : 2;
}

// --- edits

bool TAbstractContextBaseLookupSub::Matches(const TAbstractFeatureSetLookupSub& aOther) const {
    // A sub-table does not match itself, so a search for duplicates does not report the one it
    // started from.
    if (&aOther == this) return false;
    const auto* other = dynamic_cast<const TAbstractContextBaseLookupSub*>(&aOther);
    // Lookup types are compared, not C++ classes. Plain and chained context lookups return the
    // same type code, so a plain sub-table can match a chained one. Without a parent there is no
    // type to compare, and the answer is false.
    if (other == nullptr || Parent() == nullptr || other->Parent() == nullptr ||
        Parent()->GetLookupType() != other->Parent()->GetLookupType() || !(fFlags == other->fFlags))
        return false;
    for (TContextSequenceKind kind : kContextSequenceKinds)
        if (!Exclusions(kind).Matches(other->Exclusions(kind))) return false;
    return fRules.Matches(other->fRules);
}

void TAbstractContextBaseLookupSub::Clear() {
    TAbstractFeatureSetLookupSub::Clear();
    for (TContextSequenceKind kind : kContextSequenceKinds)
        Exclusions(kind).Clear();
    fRules.Clear();
}

// The source is cast without a check, so it has to be a context sub-table too.
void TAbstractContextBaseLookupSub::AssignGY14(const TAbstractFeatureSetObject& aSource) {
    TAbstractFeatureSetLookupSub::AssignGY14(aSource);
    const auto& source = static_cast<const TAbstractContextBaseLookupSub&>(aSource);
    for (TContextSequenceKind kind : kContextSequenceKinds)
        Exclusions(kind).AssignGY14(source.Exclusions(kind));
    fRules.AssignGY14(source.fRules);
}

// The cast removes const because TakeRules gets the source's own rule list as a mutable object; do
// not count on the source's rules being unchanged afterwards. Exclusion classes are added to those
// already in this sub-table, and the lists are not cleared first.
void TAbstractContextBaseLookupSub::DoAssign(const TAbstractFeatureSetObject& aObject) {
    TAbstractFeatureSetLookupSub::DoAssign(aObject);
    auto& source = const_cast<TAbstractContextBaseLookupSub&>(
        static_cast<const TAbstractContextBaseLookupSub&>(aObject));
    fRules.TakeRules(source.fRules);
    for (TContextSequenceKind kind : kContextSequenceKinds)
        for (TGlyphClass* glyphClass : source.Exclusions(kind))
            Exclusions(kind).Add(glyphClass);
}

void TAbstractContextBaseLookupSub::RemoveClass(TGlyphClass* aClass) {
    for (TContextSequenceKind kind : kContextSequenceKinds)
        Exclusions(kind).RemoveAll(aClass);
    for (TContextRule* rule : fRules) {
        if (!rule->UsesClass(aClass)) continue;
        LogString(
            QStringLiteral("Removing class, so should also delete rule as it seems non "
                           "longer functional; now just remove class from lookahead etc!"));
        for (TContextSequenceKind kind : kContextSequenceKinds)
            rule->Sequence(kind).Remove(aClass);
    }
}

// Recomputes the flags from scratch. With three rules of which one is to go, the result is
// ccfChanged; when all three go, ccfChanged and ccfDelete are both set. A sub-table without rules
// also gets ccfDelete, because nothing resets the initial true.
void TAbstractContextBaseLookupSub::CalculateDeletionFlags() {
    fFlags.Clear();
    bool all = true;
    for (TContextRule* rule : fRules) {
        rule->CalculateDeletionFlags();
        if (rule->Flags().Contains(ccfDelete))
            fFlags.Include(ccfChanged);
        else
            all = false;
    }
    if (all) fFlags.Include(ccfDelete);
    // Exclusions only add ccfExclusionChanged. They cannot keep a sub-table alive, nor do they
    // mark it for deletion.
    for (TContextSequenceKind kind : kContextSequenceKinds)
        for (const TGlyphClass* glyphClass : Exclusions(kind))
            if (glyphClass->Flags().Contains(kgfMarkedForDeletion) ||
                glyphClass->Flags().Contains(kgfMarkedForDeletionFull))
                fFlags.Include(ccfExclusionChanged);
}

// Relies on the rule flags that CalculateDeletionFlags set earlier. Both loops run backwards,
// since deleting an entry shifts the later ones down and a forward loop would skip its neighbour.
// The sub-table's own flags stay as they are, so the lookup can still see ccfDelete afterwards.
void TAbstractContextBaseLookupSub::DeleteMarkedGlyphs() {
    TAbstractFeatureSetLookupSub::DeleteMarkedGlyphs();
    for (qsizetype i = fRules.Count() - 1; i >= 0; --i)
        if (fRules.Items(i)->Flags().Contains(ccfDelete)) fRules.Delete(i);
    for (TContextSequenceKind kind : kContextSequenceKinds) {
        TGlyphClassReferenceList& list = Exclusions(kind);
        for (qsizetype i = list.Count() - 1; i >= 0; --i)
            if (list.Items(i)->Flags().Contains(kgfMarkedForDeletion) ||
                list.Items(i)->Flags().Contains(kgfMarkedForDeletionFull))
                list.Delete(i);
    }
}

void TAbstractContextBaseLookupSub::RemoveInvalidItems() {
    for (TContextRule* rule : fRules)
        rule->RemoveInvalidItems();
    // Null entries are dropped because other methods, such as CalculateDeletionFlags, dereference
    // each exclusion without a test.
    for (TContextSequenceKind kind : kContextSequenceKinds)
        Exclusions(kind).RemoveAll(nullptr);
}

void TAbstractContextBaseLookupSub::ReferenceClasses(bool aIncludeSingle) {
    for (TContextRule* rule : fRules)
        rule->ReferenceClasses(aIncludeSingle);
    // aIncludeSingle governs only the classes of the rules; the exclusions are referenced whatever
    // its value.
    for (TContextSequenceKind kind : kContextSequenceKinds)
        Exclusions(kind).ReferenceItems();
}

void TAbstractContextBaseLookupSub::ReferenceLookups(bool aIncludeRev) {
    for (TContextRule* rule : fRules)
        rule->SubstTables().ReferenceLookups(aIncludeRev);
}

void TAbstractContextBaseLookupSub::ReplaceLookup(TAbstractFeatureSetLookup* aOld,
                                                  TAbstractFeatureSetLookup* aNew) {
    for (TContextRule* rule : fRules)
        rule->SubstTables().ReplaceLookup(aOld, aNew);
}

void TAbstractContextBaseLookupSub::ResolveLookupReferences(
    const TFeatureSetLookupReferenceList* aLookupList) {
    for (TContextRule* rule : fRules)
        rule->SubstTables().ResolveLookupReferences(aLookupList);
}

// A ClassDef gives a glyph just one class, so two different classes of one kind that share a glyph
// cannot be written together. If rules 0 and 1 use input class {a, b} and rule 2 uses {b, c}, rule
// 2 collides on b and moves to a new sub-table with all rules after it. At most one split is made
// per call, and the moved rules are not compared with each other here. Fewer than two rules, or no
// parent to hold the new sub-table, leaves everything alone.
void TAbstractContextBaseLookupSub::PrepareForSave() {
    if (fRules.Count() < 2 || Parent() == nullptr) return;
    std::vector<const TGlyphClass*> collections[3];
    // The glyphs of each collection's classes: a new class overlaps one of
    // them when it holds one of these.
    TGlyphMarks collected[3];
    bool overlap = false;
    for (qsizetype i = 0; i < fRules.Count(); ++i) {
        const TContextRule* rule = fRules.Items(i);
        for (TContextSequenceKind kind : kContextSequenceKinds) {
            std::vector<const TGlyphClass*>& collection = collections[kind];
            for (const TGlyphClass* glyphClass : rule->Sequence(kind)) {
                // Classes are compared by content. Without this test a class reused by a later
                // rule would find its own glyphs already collected and count as an overlap.
                const bool known = std::any_of(
                    collection.begin(), collection.end(),
                    [&](const TGlyphClass* aKnown) { return aKnown->Matches(*glyphClass); });
                if (known) continue;
                for (const TGlyphContainer* glyph : glyphClass->Glyphs())
                    if (collected[kind].Contains(glyph)) {
                        overlap = true;
                        break;
                    }
                // Glyphs are added only after the whole class has been tested; adding them during
                // the test could make a class collide with itself.
                for (const TGlyphContainer* glyph : glyphClass->Glyphs())
                    collected[kind].Add(glyph);
                collection.push_back(glyphClass);
            }
        }
        // Tested once all kinds of the rule are done, because a rule moves as a whole. Rule 0
        // stays in any case, so this sub-table is not left empty.
        if (overlap && i > 0) {
            TFeatureSetLookupSubList& siblings = Parent()->SubTables();
            std::unique_ptr<TAbstractFeatureSetLookupSub> created = Parent()->CreateSubTable();
            // The raw pointer stays valid after the insert, as moving the unique_ptr hands over
            // the same object. The cast holds because the CreateSubTable overrides of the context
            // lookups all make context sub-tables.
            auto* sub = static_cast<TAbstractContextBaseLookupSub*>(created.get());
            // The new part goes directly after this one, since sub-tables are tried in order and
            // the moved rules must keep their rank against the siblings that follow.
            siblings.Insert(siblings.IndexOf(this) + 1, std::move(created));
            MoveRulesTo(*sub, i);
            // class0 keeps meaning the glyphs in no class of the rules as
            // they were together: each part excludes the other's classes.
            const auto exclude = [](TAbstractContextBaseLookupSub& aTo,
                                    const TAbstractContextBaseLookupSub& aFrom) {
                for (TContextSequenceKind kind : kContextSequenceKinds) {
                    TGlyphClassReferenceList& exclusions = aTo.Exclusions(kind);
                    for (TGlyphClass* glyphClass : aFrom.Exclusions(kind))
                        exclusions.AddUnique(glyphClass);
                    for (const TContextRule* rule : aFrom.Rules())
                        for (TGlyphClass* glyphClass : rule->Sequence(kind))
                            if (glyphClass != aTo.FeatureSet()->GlyphClasses().Class0())
                                exclusions.AddUnique(glyphClass);
                }
            };
            // The order matters little: the second call also copies this part's own classes back
            // from the new part's exclusions, but Class0Matches already rejects their glyphs
            // because of the rules here.
            exclude(*sub, *this);
            exclude(*this, *sub);
            return;
        }
    }
}

// Clears the exclusions in the model itself, not just in the output, including any that a split by
// PrepareForSave added to a part without class0.
void TAbstractContextBaseLookupSub::PrepareForFontSave() {
    TAbstractFeatureSetLookupSub::PrepareForFontSave();
    if (!UsesClass0())
        for (TContextSequenceKind kind : kContextSequenceKinds)
            Exclusions(kind).Clear();
}

// Extracts at the same index again and again, as the list closes up each time. With 5 rules and
// aFromIndex 2, rules 2, 3 and 4 leave in that order, so their precedence is kept. An index at or
// past the end moves nothing.
void TAbstractContextBaseLookupSub::MoveRulesTo(TAbstractContextBaseLookupSub& aSub,
                                                qsizetype aFromIndex) {
    while (fRules.Count() > aFromIndex)
        aSub.fRules.Add(fRules.ExtractAt(aFromIndex));
}

// Numbers follow the position in the list, starting at 1: if only the second rule lacks a name it
// becomes "Rule 2". With aForce existing names are overwritten.
void TAbstractContextBaseLookupSub::CreatePrettyRuleNames(bool aForce) {
    for (qsizetype i = 0; i < fRules.Count(); ++i) {
        TContextRule* rule = fRules.Items(i);
        if (aForce || rule->Name().isEmpty())
            rule->SetName(Format(QStringLiteral("Rule %d"), {int32_t(i + 1)}));
    }
}

// Either argument may be null, which switches off its test. A glyph is looked up by membership in
// a rule's classes, a class by its use in the rule.
void TAbstractContextBaseLookupSub::BuildExplorer(TOTLFExplorerGroup& aGroup,
                                                  const TGlyphContainer* aGlyph,
                                                  const TGlyphClass* aGlyphClass) {
    for (TContextRule* rule : fRules) {
        if (aGlyph != nullptr &&
            (rule->BackTrack().ContainsGlyph(aGlyph) || rule->Input().ContainsGlyph(aGlyph) ||
             rule->LookAhead().ContainsGlyph(aGlyph)))
            aGroup.AddNode<TOTLFExplorerContextRule>(rule);
        if (aGlyphClass != nullptr && rule->UsesClass(aGlyphClass))
            aGroup.AddNode<TOTLFExplorerContextRule>(rule);
    }
}

// --- project and undo records

void TAbstractContextBaseLookupSub::LoadFromProjectStreamGY13(TStream& aStream, int32_t aVersion) {
    TAbstractFeatureSetLookupSub::LoadFromProjectStreamGY13(aStream, aVersion);
    // Up to version 7 the stream holds the sequences and records of a single rule, with no rule
    // list, name or exclusions, so the name is supplied and reading stops here.
    if (aVersion <= 7) {
        TContextRule* rule = fRules.AddRule();
        rule->SetName(QStringLiteral("Rule 1"));
        rule->LoadSequencesAndRecords(aStream);
        return;
    }
    fRules.LoadFromProjectStream(aStream, aVersion);
    for (TContextSequenceKind kind : kContextSequenceKinds)
        Exclusions(kind).LoadFromProjectStream(aStream);
}

// Writes in the order that loading reads for versions above 7: base record, rules, then exclusions
// in the order of kContextSequenceKinds. Changing that order or the list of kinds would break
// reading of saved data.
void TAbstractContextBaseLookupSub::SaveToProjectStreamGY14(TStream& aStream) const {
    TAbstractFeatureSetLookupSub::SaveToProjectStreamGY14(aStream);
    fRules.SaveToProjectStream(aStream);
    for (TContextSequenceKind kind : kContextSequenceKinds)
        Exclusions(kind).SaveToProjectStream(aStream);
}

void TAbstractContextBaseLookupSub::SaveToUndoStream(TStream& aStream) const {
    SaveToProjectStreamGY14(aStream);
}

// Clearing first keeps rules and exclusions from before the undo out of the restored state. The
// version passed selects the current layout, matching what SaveToUndoStream writes.
void TAbstractContextBaseLookupSub::LoadFromUndoStream(TStream& aStream) {
    Clear();
    LoadFromProjectStreamGY13(aStream, kFeatureSetStreamVersion);
}

// --- lookups

void TAbstractContextBaseLookup::DeleteMarkedGlyphs() {
    TAbstractFeatureSetLookup::DeleteMarkedGlyphs();
    TFeatureSetLookupSubList& subs = SubTables();
    // Counts down because Delete shifts the following sub-tables. The flags are those of the last
    // CalculateDeletionFlags call, not a fresh look at the remaining rules.
    for (qsizetype i = subs.Count() - 1; i >= 0; --i)
        if (static_cast<TAbstractContextBaseLookupSub*>(subs.Items(i))->Flags().Contains(ccfDelete))
            subs.Delete(i);
}

void TAbstractContextBaseLookup::RemoveLookup(TAbstractFeatureSetLookup* aLookup) {
    TFeatureSetLookupSubList& subs = SubTables();
    for (qsizetype i = subs.Count() - 1; i >= 0; --i) {
        auto* sub = static_cast<TAbstractContextBaseLookupSub*>(subs.Items(i));
        sub->Rules().RemoveLookup(aLookup);
        // The test does not ask whether this call removed a rule, so a sub-table that had none
        // before goes as well.
        if (sub->Rules().IsEmpty()) subs.Delete(i);
    }
}

// Only the record is deleted. The rule has to stay, because a rule that matches without records
// still keeps later rules from being tried at that glyph.
void TAbstractContextBaseLookup::Optimize() {
    for (TAbstractFeatureSetLookupSub* item : SubTables())
        for (TContextRule* rule : static_cast<TAbstractContextBaseLookupSub*>(item)->Rules()) {
            TContextSubstTableList& records = rule->SubstTables();
            if (records.Count() == 1 && records.Items(0)->Table() != nullptr &&
                records.Items(0)->Table()->Empty())
                records.Delete(0);
        }
}

void TAbstractContextBaseLookup::GetUsedLookups(TFeatureSetLookupReferenceList& aLookups,
                                                int32_t aDepth) const {
    // The bound also ends the recursion when lookups refer to each other in a circle. An aDepth of
    // 1 collects nothing, 2 collects the lookups named in this lookup's records, and 3 also those
    // named by context lookups among them.
    if (aDepth - 1 <= 0) return;
    for (TAbstractFeatureSetLookupSub* item : SubTables())
        for (TContextRule* rule : static_cast<TAbstractContextBaseLookupSub*>(item)->Rules())
            for (TContextSubstTable* record : rule->SubstTables()) {
                TAbstractFeatureSetLookup* table = record->Table();
                if (table == nullptr) continue;
                // Removing before inserting moves a lookup met again to the front. A nested lookup
                // is inserted after the one that uses it and so ends up before it: a record on B,
                // whose rules apply C, gives C, B.
                aLookups.Remove(table);
                aLookups.Insert(0, table);
                if (auto* nested = dynamic_cast<TAbstractContextBaseLookup*>(table))
                    nested->GetUsedLookups(aLookups, aDepth - 1);
            }
}

bool TAbstractContextBaseLookup::IsReferencingTables() const {
    for (TAbstractFeatureSetLookupSub* item : SubTables())
        if (static_cast<TAbstractContextBaseLookupSub*>(item)->HasLookupRecords()) return true;
    return false;
}

void TAbstractContextBaseLookup::CreatePrettyRuleNames(bool aForce) {
    for (TAbstractFeatureSetLookupSub* item : SubTables())
        static_cast<TAbstractContextBaseLookupSub*>(item)->CreatePrettyRuleNames(aForce);
}

TDeleteRange TAbstractContextBaseLookup::SubTableDeletionRange(
    const TAbstractFeatureSetLookupSub& aSub) const {
    const TContextFlags flags = static_cast<const TAbstractContextBaseLookupSub&>(aSub).Flags();
    // ccfDelete is tested first because ccfChanged is set along with it whenever rules are
    // deleted; the other order would report drSome for a sub-table that goes entirely.
    if (flags.Contains(ccfDelete)) return drAll;
    return flags.IsEmpty() ? drNone : drSome;
}

void TAbstractContextBaseLookup::SaveToUndoStream(TStream& aStream) const {
    TAbstractFeatureSetLookup::SaveToUndoStream(aStream);
    SaveSubTableUndoEntries(aStream);
}

// Reads in the order SaveToUndoStream writes: the base record has to be consumed before the
// sub-table entries behind it.
void TAbstractContextBaseLookup::LoadFromUndoStream(TStream& aStream) {
    TAbstractFeatureSetLookup::LoadFromUndoStream(aStream);
    LoadSubTableUndoEntries(aStream);
}

std::unique_ptr<TAbstractFeatureSetLookupSub> TGSUBChainedContextLookup::CreateSubTable() {
    return std::make_unique<TGSUBChainedContextLookupSub>(FeatureSet(), this);
}

std::unique_ptr<TAbstractFeatureSetLookupSub> TGPOSChainedContextLookup::CreateSubTable() {
    return std::make_unique<TGPOSChainedContextLookupSub>(FeatureSet(), this);
}

// Makes the plain variant, whose Chained() is false although the lookup reports the chaining type
// code. Code that needs to know how the data was read has to ask the sub-table, not the type.
std::unique_ptr<TAbstractFeatureSetLookupSub> TGSUBContextLookup::CreateSubTable() {
    return std::make_unique<TGSUBContextLookupSub>(FeatureSet(), this);
}

std::unique_ptr<TAbstractFeatureSetLookupSub> TGPOSContextLookup::CreateSubTable() {
    return std::make_unique<TGPOSContextLookupSub>(FeatureSet(), this);
}

std::unique_ptr<TAbstractFeatureSetLookup> NewChainedContextPositioningLookup(
    TOpenTypeFeatureSet* aSet) {
    return std::make_unique<TGPOSChainedContextLookup>(aSet);
}

// New lookups start as the chained class, and the caller owns the result. No sub-table is created
// here.
std::unique_ptr<TAbstractFeatureSetLookup> NewChainingContextLookup(TOpenTypeFeatureSet* aSet) {
    return std::make_unique<TGSUBChainedContextLookup>(aSet);
}

}  // namespace qm
