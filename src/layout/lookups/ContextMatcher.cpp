/*
 * Turns the rules of a contextual sub-table into flat tests and runs them on a glyph run, applying
 * the first rule that matches. Building happens once per sub-table and root segment: For keeps the
 * matcher in the root's shaping cache, and after that it is read-only. Apply asks Candidates for
 * the rules that can start at the glyph and hands them to MatchAndApply, which walks backtrack,
 * input and lookahead before running the rule's records. Rule indices tie the prepared tests to
 * the live rule list, so the two are compared before use.
 */
#include "layout/lookups/ContextMatcher.h"

#include <algorithm>
#include <unordered_map>

#include "glyph/container/GlyphContainer.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/lookups/ContextLookup.h"
#include "layout/runs/GlyphRun.h"
#include "layout/runs/ShapingTrace.h"
#include "rtl/Format.h"

namespace qm {

namespace {

// Nesting of rules inside rules beyond which nothing more applies.
constexpr int32_t kMaxContextDepth = 100;
// Classes up to this size are searched; larger ones are hashed per shaping job.
constexpr qsizetype kSearchedClassSize = 16;

}  // namespace

// Works in passes: rules become tests, then the glyphs of the classes get records, then the first
// glyphs get their rule lists. The records need the bits handed out in the first pass, so that
// order has to stay.
TContextMatcher::TContextMatcher(const TAbstractContextBaseLookupSub& aSub) {
    const TGlyphClass* class0 = aSub.FeatureSet()->GlyphClasses().Class0();
    const TContextRuleList& rules = aSub.Rules();
    // Each class of the sub-table once: its test and the kinds it is used in.
    struct TClassUse {
        TTest Test;
        bool Tested = false;
        uint8_t Kinds = 0;
    };
    // Keyed by the address of the class, so a class shared by several rules or kinds gets one test
    // and one bit.
    std::unordered_map<const TGlyphClass*, TClassUse> uses;
    // Bits go to the classes of more than one glyph, in order of first use.
    uint8_t bits = 0;
    const auto testOf = [&](const TGlyphClass* aClass) {
        TTest test;
        // An empty class must be caught first: it can hold no glyph, and front() below would have
        // nothing to read.
        if (aClass->Count() == 0) {
            test.Kind = tkNever;
        } else if (aClass->Count() == 1) {
            test.Kind = tkGlyph;
            test.Ref = aClass->Glyphs().front();
        } else if (bits < 64) {
            // Classes is a 64-bit word, so bits 0 to 63 can be given out. After that, a class of
            // 10 glyphs is searched and one of 40 is hashed.
            test.Kind = tkBit;
            test.Bit = bits++;
        } else if (aClass->Count() <= kSearchedClassSize) {
            test.Kind = tkSearch;
            test.Ref = aClass;
        } else {
            test.Kind = tkSet;
            // The set sits behind a unique_ptr because tests keep its address in Ref while fSets
            // may still grow and move its elements.
            TGlyphSet& set = *fSets.emplace_back(std::make_unique<TGlyphSet>());
            set.Reserve(aClass->Glyphs().size());
            for (const TGlyphContainer* glyph : aClass->Glyphs())
                set.Insert(glyph);
            test.Ref = &set;
        }
        return test;
    };
    fRuleTests.reserve(size_t(rules.Count()));
    for (const TContextRule* rule : rules) {
        TRuleTests tests;
        // The tests of a rule are one slice of fTests. With From 10, 2 backtrack, 3 input and 1
        // lookahead entries, backtrack starts at 10, input at 12 and lookahead at 15.
        tests.From = uint32_t(fTests.size());
        tests.BackTrack = uint16_t(rule->BackTrack().Count());
        tests.Input = uint16_t(rule->Input().Count());
        tests.LookAhead = uint16_t(rule->LookAhead().Count());
        for (TContextSequenceKind kind : kContextSequenceKinds)
            for (const TGlyphClass* glyphClass : rule->Sequence(kind)) {
                if (glyphClass == class0) {
                    // Bit holds a mask for the kind here, not a bit number as with tkBit, and
                    // Passes checks it against Classed. class0 stays out of uses, so its glyphs
                    // are not enumerated for records.
                    fTests.push_back({tkClass0, uint8_t(1u << kind), nullptr});
                    continue;
                }
                TClassUse& use = uses[glyphClass];
                if (!use.Tested) {
                    use.Test = testOf(glyphClass);
                    use.Tested = true;
                }
                use.Kinds |= uint8_t(1u << kind);
                fTests.push_back(use.Test);
            }
        // Backtrack entries run outwards from the first glyph, so the nearest one is the first
        // test of the slice.
        if (tests.BackTrack > 0) {
            tests.Near = -1;
            tests.NearTest = tests.From;
        } else if (tests.Input > 1 || (tests.Input == 1 && tests.LookAhead > 0)) {
            // Without backtrack the slice begins with the first input glyph. The test after it
            // belongs to the second input or, for a single input, to the first lookahead. A rule
            // of one input and no context keeps Near 0 and is not filtered.
            tests.Near = 1;
            tests.NearTest = tests.From + 1;
        }
        fRuleTests.push_back(tests);
    }
    // The glyphs of an excluded class must count as classed for that kind, or a class0 test would
    // accept them.
    for (TContextSequenceKind kind : kContextSequenceKinds)
        for (const TGlyphClass* glyphClass : aSub.Exclusions(kind))
            uses[glyphClass].Kinds |= uint8_t(1u << kind);

    // Every glyph some class of the sub-table holds gets a record.
    for (const auto& [glyphClass, use] : uses) {
        // A class known from the exclusions alone has no test, so it adds its kinds to the records
        // but no bit.
        const uint64_t bit = use.Tested && use.Test.Kind == tkBit ? uint64_t(1) << use.Test.Bit : 0;
        for (const TGlyphContainer* glyph : glyphClass->Glyphs()) {
            TGlyphRecord& record = fRecords[glyph];
            record.Classed |= use.Kinds;
            record.Classes |= bit;
        }
    }

    // Every first glyph with its rules, by glyph and then in rule order.
    std::vector<std::pair<const TGlyphContainer*, int32_t>> starts;
    for (int32_t i = 0; i < int32_t(rules.Count()); ++i) {
        const TContextRule* rule = rules.Items(i);
        if (rule->IsEmpty()) continue;
        const TGlyphClass* first = rule->Input().Items(0);
        if (first == class0) {
            // Candidates falls back to this list for a glyph in no input class. Appending in loop
            // order keeps the indices ascending.
            fClass0First.push_back(i);
            continue;
        }
        for (const TGlyphContainer* glyph : first->Glyphs())
            starts.emplace_back(glyph, i);
    }
    // Pairs sort by glyph address, then by rule index, which brings a glyph's rules together in
    // rule order. It also lets unique drop the repeated pair that a class listing a glyph twice
    // would give.
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    fStartRules.reserve(starts.size());
    for (size_t k = 0; k < starts.size(); ++k) {
        // Sorted starts (A,0) (A,3) (B,1) give the rule list 0, 3, 1: A gets StartsFrom 0 with
        // count 2, B gets StartsFrom 2 with count 1.
        TGlyphRecord& record = fRecords[starts[k].first];
        if (k == 0 || starts[k - 1].first != starts[k].first)
            record.StartsFrom = uint32_t(fStartRules.size());
        ++record.StartsCount;
        fStartRules.push_back(starts[k].second);
    }
}

TContextMatcher::~TContextMatcher() = default;

// Both lists are ascending, which Apply needs for rule priority and for its early break. A glyph
// that is in an input class but begins no rule gets an empty span, not the class0 list.
std::span<const int32_t> TContextMatcher::Candidates(const TGlyphContainer* aGlyph) const {
    const TGlyphRecord& record = Find(aGlyph);
    if ((record.Classed & (1u << cskInput)) == 0) return fClass0First;
    return std::span<const int32_t>(fStartRules).subspan(record.StartsFrom, record.StartsCount);
}

// Compares lengths, not classes. MatchAndApply walks the slice by these lengths, so a rule of
// another shape must not be paired with it.
const TContextMatcher::TRuleTests* TContextMatcher::TestsOf(const TContextRule& aRule,
                                                            int32_t aRuleIndex) const {
    if (aRuleIndex < 0 || size_t(aRuleIndex) >= fRuleTests.size()) return nullptr;
    const TRuleTests& tests = fRuleTests[size_t(aRuleIndex)];
    if (tests.BackTrack != aRule.BackTrack().Count() || tests.Input != aRule.Input().Count() ||
        tests.LookAhead != aRule.LookAhead().Count())
        return nullptr;
    return &tests;
}

// The probe keeps the record once found, so repeated bit tests on one glyph cost a single lookup.
// Tests that work from Ref do not need the record.
bool TContextMatcher::Passes(const TTest& aTest, TProbe& aProbe) const {
    switch (aTest.Kind) {
        case tkBit:
            if (aProbe.Record == nullptr) aProbe.Record = &Find(aProbe.Glyph);
            return ((aProbe.Record->Classes >> aTest.Bit) & 1u) != 0;
        case tkClass0:
            if (aProbe.Record == nullptr) aProbe.Record = &Find(aProbe.Glyph);
            return (aProbe.Record->Classed & aTest.Bit) == 0;
        case tkGlyph:
            return aTest.Ref == aProbe.Glyph;
        case tkSet:
            return static_cast<const TGlyphSet*>(aTest.Ref)->Contains(aProbe.Glyph);
        case tkSearch:
            return static_cast<const TGlyphClass*>(aTest.Ref)->ContainsGlyph(aProbe.Glyph);
        default:
            return false;
    }
}

const TContextMatcher::TGlyphRecord& TContextMatcher::Find(const TGlyphContainer* aGlyph) const {
    // A glyph without a record gets this shared empty one: no bits, so bit tests fail, and no
    // kinds, so class0 tests pass.
    static const TGlyphRecord kNone;
    const TGlyphRecord* record = fRecords.Find(aGlyph);
    return record != nullptr ? *record : kNone;
}

const TContextMatcher& TContextMatcher::For(const TAbstractContextBaseLookupSub& aSub,
                                            TScriptSegment& aScriptSegment) {
    // The entry is a shared_ptr<void>, and make_shared stores the matching deleter with it, so the
    // matcher is destroyed correctly though its type is erased. The cast back holds as long as
    // nothing but a matcher is stored under this sub-table's address.
    std::shared_ptr<void>& cache = aScriptSegment.Root()->ShapingCache(&aSub);
    if (!cache) cache = std::make_shared<TContextMatcher>(aSub);
    return *static_cast<TContextMatcher*>(cache.get());
}

// The order of the rules is their priority. The branch with a trace does without the neighbour
// filter, so a candidate that fails there still gets its node.
bool TContextMatcher::Apply(TAbstractContextBaseLookupSub& aSub, TScriptSegment& aScriptSegment,
                            int32_t aIndex, int32_t aAlternateIndex) const {
    TContextRuleList& rules = aSub.Rules();
    TOTLFDebugData* trace = aScriptSegment.DebugData();
    // Rules that cannot start at the glyph are not tried: they would not match.
    const std::span<const int32_t> candidates = Candidates(aScriptSegment.Items(aIndex)->Glyph());
    if (trace == nullptr) {
        if (candidates.empty()) return false;
        const TAbstractFeatureSetLookup* lookup = aSub.Parent();
        // The flags are the lookup's: a glyph they skip starts no rule.
        if (aScriptSegment.SkipsStart(aIndex, lookup->Flags(), lookup->FilterClass())) return false;
        // The glyphs just before and after, found once for every rule that looks there.
        struct TNear {
            bool Known = false;
            bool Exists = false;
            TProbe Probe;
        } sides[2];
        const auto near = [&](int8_t aSide) -> TProbe* {
            TNear& side = sides[aSide > 0 ? 1 : 0];
            // Known with Exists false remembers that there is no glyph on that side, so the search
            // is not repeated.
            if (!side.Known) {
                side.Known = true;
                const int32_t at = aSide < 0 ? aScriptSegment.GetPrevCompGlyph(
                                                   aIndex, lookup->Flags(), lookup->FilterClass())
                                             : aScriptSegment.GetNextCompGlyph(
                                                   aIndex, lookup->Flags(), lookup->FilterClass());
                side.Exists = at >= 0;
                if (side.Exists) side.Probe.Glyph = aScriptSegment.Items(at)->Glyph();
            }
            return side.Exists ? &side.Probe : nullptr;
        };
        for (int32_t i : candidates) {
            // Indices date from when the matcher was built; the live list may be shorter by now.
            if (i >= rules.Count() || size_t(i) >= fRuleTests.size()) continue;
            // A rule whose nearest test fails would fail the same way inside.
            const TRuleTests& tests = fRuleTests[size_t(i)];
            if (tests.Near != 0) {
                TProbe* probe = near(tests.Near);
                if (probe == nullptr || !Passes(fTests[tests.NearTest], *probe)) continue;
            }
            if (MatchAndApply(aSub, *rules.Items(i), i, aScriptSegment, aAlternateIndex, aIndex))
                return true;
        }
        return false;
    }
    // Every rule tried is recorded; those that cannot start at the glyph as
    // empty nodes made when the trace is read.
    const int32_t count = int32_t(rules.Count());
    // next is the first rule not yet recorded. With 7 rules and candidates 2 and 5, neither
    // applying, the trace gets a gap for 0 to 1, rule 2, a gap for 3 to 4, rule 5 and a gap for 6.
    int32_t next = 0;
    for (int32_t i : candidates) {
        if (i >= count) break;
        trace->StoreContextRulesTried(&aSub, next, i - next);
        TContextRule* rule = rules.Items(i);
        trace->StoreBeginContextRule(rule);
        const bool applied = MatchAndApply(aSub, *rule, i, aScriptSegment, aAlternateIndex, aIndex);
        trace->StoreEndContextRule();
        next = i + 1;
        if (applied) return true;
    }
    trace->StoreContextRulesTried(&aSub, next, count - next);
    return false;
}

// False is returned only before any record has run, so the caller can go on to the next rule with
// the glyphs unchanged.
bool TContextMatcher::MatchAndApply(TAbstractContextBaseLookupSub& aSub, TContextRule& aRule,
                                    int32_t aRuleIndex, TScriptSegment& aScriptSegment,
                                    int32_t aAlternateIndex, int32_t aIndex) const {
    if (aScriptSegment.AtBreakPoint()) return false;
    const TGlyphClassReferenceList& backTrack = aRule.BackTrack();
    const TGlyphClassReferenceList& input = aRule.Input();
    const TGlyphClassReferenceList& lookAhead = aRule.LookAhead();
    // A rule that changes nothing and looks at nothing around its input never applies.
    if (backTrack.IsEmpty() && lookAhead.IsEmpty() && aRule.SubstTables().IsEmpty()) return false;
    const int32_t inputCount = int32_t(input.Count());
    const TAbstractFeatureSetLookup* lookup = aSub.Parent();
    const uint16_t flags = lookup->Flags();
    const TGlyphClass* filter = lookup->FilterClass();
    // Cheap bounds come first. At index 5 a rule of 2 input and 1 lookahead glyphs needs a run of
    // at least 8. Glyphs skipped by the flags can raise that, so the walks below still check for a
    // negative position.
    if (inputCount == 0 || aScriptSegment.SkipsStart(aIndex, flags, filter) ||
        aIndex < backTrack.Count() ||
        aScriptSegment.Count() < aIndex + inputCount + lookAhead.Count() ||
        (aScriptSegment.OperateRangeActive() && aScriptSegment.OperateRangeLength < inputCount))
        return false;
    const TRuleTests* tests = TestsOf(aRule, aRuleIndex);
    if (tests == nullptr) return false;
    uint32_t test = tests->From + tests->BackTrack;
    const auto passes = [&](uint32_t aTest, int32_t aPosition) {
        TProbe probe{aScriptSegment.Items(aPosition)->Glyph()};
        return Passes(fTests[aTest], probe);
    };
    if (!passes(test, aIndex)) return false;
    int32_t position = aIndex;
    // Backtrack is checked before the input, so a failure here leaves the segment's recorded
    // sequence alone.
    for (uint32_t k = 0; k < tests->BackTrack; ++k) {
        position = aScriptSegment.GetPrevCompGlyph(position, flags, filter);
        if (position < 0 || !passes(tests->From + k, position)) return false;
    }
    // The sequence takes the positions of the input glyphs, not those of the context. It is reset
    // because an earlier try may have recorded positions before it failed.
    aScriptSegment.ResetSequence();
    aScriptSegment.InSequence(aIndex);
    position = aIndex;
    for (int32_t k = 1; k < inputCount; ++k) {
        position = aScriptSegment.GetNextCompGlyph(position, flags, filter);
        if (position < 0 || !passes(test + uint32_t(k), position)) return false;
        aScriptSegment.InSequence(position);
    }
    const int32_t lastInput = position;
    test += uint32_t(inputCount);
    for (uint32_t k = 0; k < tests->LookAhead; ++k) {
        position = aScriptSegment.GetNextCompGlyph(position, flags, filter);
        if (position < 0 || !passes(test + k, position)) return false;
    }

    // The destructor restores the depth on both returns below and also when a record throws.
    struct TDepthScope {
        TScriptSegment& Segment;
        explicit TDepthScope(TScriptSegment& aSegment) : Segment(aSegment) { ++Segment.Depth; }
        ~TDepthScope() { --Segment.Depth; }
    } depth(aScriptSegment);
    TOTLFDebugData* trace = aScriptSegment.DebugData();
    // Depth already counts this rule, so one reached at depth 99 is stopped here. Returning true
    // keeps the caller from trying further rules at this glyph and descending again.
    if (aScriptSegment.Depth >= kMaxContextDepth) {
        if (trace != nullptr)
            trace->StoreWarning(
                QStringLiteral("Context depth overrun. Be aware of infinite recursion."));
        return true;
    }
    if (trace != nullptr) {
        // The names are collected before the records run, since those can replace glyphs. The
        // context is walked again because its positions were not kept.
        QString text;
        const auto names = [&](const QString& aLabel, int32_t aFrom, int32_t aCount,
                               bool aBackwards) {
            text += aLabel;
            int32_t at = aFrom;
            for (int32_t k = 0; k < aCount && at >= 0; ++k) {
                text += u' ' + aScriptSegment.Items(at)->Glyph()->Name();
                at = aBackwards ? aScriptSegment.GetPrevCompGlyph(at, flags, filter)
                                : aScriptSegment.GetNextCompGlyph(at, flags, filter);
            }
        };
        if (!backTrack.IsEmpty())
            names(QStringLiteral(" BackTrack:"),
                  aScriptSegment.GetPrevCompGlyph(aIndex, flags, filter),
                  int32_t(backTrack.Count()), true);
        names(QStringLiteral(" Input:"), aIndex, inputCount, false);
        if (!lookAhead.IsEmpty())
            names(QStringLiteral(" LookAhead:"),
                  aScriptSegment.GetNextCompGlyph(lastInput, flags, filter),
                  int32_t(lookAhead.Count()), false);
        trace->StoreRuleMatch(Format(QStringLiteral("Match index %d :%s"), {aIndex, text}));
    }
    // The records may change the rules' sub-table (none do) but not while we walk a copy.
    for (qsizetype r = 0; r < aRule.SubstTables().Count(); ++r)
        aRule.SubstTables().Items(r)->ApplyToRun(aScriptSegment, aIndex, aAlternateIndex,
                                                 inputCount);
    // This holds for a rule without records too: given a backtrack or lookahead, it matches,
    // changes nothing and keeps later rules from applying at this glyph.
    return true;
}

}  // namespace qm
