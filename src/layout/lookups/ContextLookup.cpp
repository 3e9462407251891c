#include "layout/lookups/ContextLookup.h"

#include <algorithm>
#include <bitset>
#include <map>
#include <span>
#include <unordered_map>

#include "fontdata/FontException.h"
#include "fontdata/StreamPrimitives.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "layout/LayoutExceptions.h"
#include "layout/coverage/ClassDef.h"
#include "layout/coverage/CoverageTable.h"
#include "layout/coverage/TableBytes.h"
#include "layout/featureset/Explorer.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/gpos/TableOptimizer.h"
#include "layout/runs/GlyphRun.h"
#include "layout/runs/ShapingTrace.h"
#include "layout/tables/LayoutTableBytes.h"
#include "rtl/Format.h"
#include "rtl/Streams.h"

namespace qm {

namespace {

// Nesting of rules inside rules beyond which nothing more applies.
constexpr int32_t kMaxContextDepth = 100;
// Classes up to this size are searched; larger ones are hashed per shaping job.
constexpr qsizetype kSearchedClassSize = 16;
// One bit per possible glyph id, on the stack: a heap block of this size per
// sub-table made the allocator gather its freed small blocks every time.
using TGlyphIdBits = std::bitset<size_t(kMaxGlyphTableEntries)>;

// An explorer node for one rule.
class TOTLFExplorerContextRule : public TOTLFExplorerAction {
public:
    TOTLFExplorerContextRule(TOTLFExplorerBase* aParent, TContextRule* aRule)
        : TOTLFExplorerAction(aParent), fRule(aRule) {}
    QString DisplayName() const override { return fRule->Name(); }

private:
    TContextRule* fRule;
};

const TGlyphClassReferenceList& SequenceOf(const TContextRule& aRule, TContextSequenceKind aKind) {
    switch (aKind) {
        case cskBackTrack:
            return aRule.BackTrack();
        case cskInput:
            return aRule.Input();
        default:
            return aRule.LookAhead();
    }
}

TGlyphClassReferenceList& SequenceOf(TContextRule& aRule, TContextSequenceKind aKind) {
    return const_cast<TGlyphClassReferenceList&>(
        SequenceOf(static_cast<const TContextRule&>(aRule), aKind));
}

constexpr TContextSequenceKind kKinds[] = {cskBackTrack, cskInput, cskLookAhead};

// The body of one chained rule as written: glyph ids (format 1) or class
// values (format 2), the input without its first entry.
TChainedRuleRecord RuleRecord(
    const TContextRule& aRule,
    const std::function<uint16_t(TContextSequenceKind, const TGlyphClass*)>& aValue) {
    TChainedRuleRecord record;
    for (const TGlyphClass* glyphClass : aRule.BackTrack())
        record.Backtrack.push_back(aValue(cskBackTrack, glyphClass));
    record.InputCount = uint16_t(aRule.Input().Count());
    for (qsizetype k = 1; k < aRule.Input().Count(); ++k)
        record.Input.push_back(aValue(cskInput, aRule.Input().Items(k)));
    for (const TGlyphClass* glyphClass : aRule.LookAhead())
        record.Lookahead.push_back(aValue(cskLookAhead, glyphClass));
    for (const TContextSubstTable* lookup : aRule.SubstTables())
        if (lookup->Table() != nullptr && lookup->Table()->Id234() >= 0)
            record.Lookups.push_back(
                {uint16_t(lookup->Sequence()), uint16_t(lookup->Table()->Id234())});
    return record;
}

}  // namespace

// A set of glyphs in one block, open addressing on the glyph's address: a
// shaping job builds one per class kind and large class of every contextual
// sub-table it meets, so building must cost no allocation per glyph.
class TGlyphSet {
public:
    void Insert(const TGlyphContainer* aGlyph) {
        if (aGlyph == nullptr) {
            fHoldsNil = true;
            return;
        }
        if ((fCount + 1) * 2 > fSlots.size()) Grow();
        size_t at = Hash(aGlyph) & (fSlots.size() - 1);
        while (fSlots[at] != nullptr) {
            if (fSlots[at] == aGlyph) return;
            at = (at + 1) & (fSlots.size() - 1);
        }
        fSlots[at] = aGlyph;
        ++fCount;
    }
    template <typename Range>
    void InsertAll(const Range& aGlyphs) {
        Reserve(fCount + aGlyphs.size());
        for (const TGlyphContainer* glyph : aGlyphs)
            Insert(glyph);
    }
    bool Contains(const TGlyphContainer* aGlyph) const {
        if (aGlyph == nullptr) return fHoldsNil;
        if (fSlots.empty()) return false;
        size_t at = Hash(aGlyph) & (fSlots.size() - 1);
        while (fSlots[at] != nullptr) {
            if (fSlots[at] == aGlyph) return true;
            at = (at + 1) & (fSlots.size() - 1);
        }
        return false;
    }

private:
    static size_t Hash(const TGlyphContainer* aGlyph) {
        return size_t((uintptr_t(aGlyph) >> 4) * 0x9E3779B97F4A7C15ull >> 20);
    }
    void Reserve(size_t aCount) {
        if (aCount * 2 <= fSlots.size()) return;
        size_t size = std::max<size_t>(16, fSlots.size());
        while (size < aCount * 2)
            size *= 2;
        Rehash(size);
    }
    void Grow() { Rehash(std::max<size_t>(16, fSlots.size() * 2)); }
    void Rehash(size_t aSize) {
        std::vector<const TGlyphContainer*> old(aSize, nullptr);
        old.swap(fSlots);
        fCount = 0;
        for (const TGlyphContainer* glyph : old)
            if (glyph != nullptr) Insert(glyph);
    }

    std::vector<const TGlyphContainer*> fSlots;
    size_t fCount = 0;
    bool fHoldsNil = false;
};

// What matching needs per shaping job, in one open-addressing block keyed on
// the glyph's address: per glyph, the classes of the sub-table that hold it
// (one bit each), the kinds of sequence in which some class holds it (for
// class0) and the rules that can start at it. Each entry of a rule becomes a
// test that reads that record or compares the glyph in place, so a rule try
// costs no allocation and no search of a class.
class TAbstractContextBaseLookupSub::TMatchCache {
public:
    // How a test decides.
    enum TTestKind : uint8_t {
        tkBit,     // the class's bit in the glyph's record
        tkClass0,  // no class of the kind holds the glyph
        tkGlyph,   // a class of one glyph
        tkSet,     // a large class beyond the bits, hashed
        tkSearch,  // a small class beyond the bits, searched
        tkNever    // an empty class
    };
    struct TTest {
        TTestKind Kind = tkNever;
        uint8_t Bit = 0;
        const void* Ref = nullptr;
    };
    // A rule's tests: backtrack, input, lookahead, one after the other.
    struct TRuleTests {
        uint32_t From = 0;
        uint16_t BackTrack = 0;
        uint16_t Input = 0;
        uint16_t LookAhead = 0;
        // The test of the glyph nearest the first one that the rule looks at:
        // -1 the one before (backtrack), 1 the one after (input or
        // lookahead), 0 none. Rules that start at the same glyph mostly
        // differ there, so most tries end on this one test.
        int8_t Near = 0;
        uint32_t NearTest = 0;
    };
    struct TGlyphRecord;
    // A glyph of the segment and its record, found on first need.
    struct TProbe {
        const TGlyphContainer* Glyph = nullptr;
        const TGlyphRecord* Record = nullptr;
    };

    explicit TMatchCache(const TAbstractContextBaseLookupSub& aSub) {
        const TGlyphClass* class0 = aSub.FeatureSet()->GlyphClasses().Class0();
        const TContextRuleList& rules = aSub.Rules();
        // Each class of the sub-table once: its test and the kinds it is used in.
        struct TClassUse {
            TTest Test;
            bool Tested = false;
            uint8_t Kinds = 0;
        };
        std::unordered_map<const TGlyphClass*, TClassUse> uses;
        // Bits go to the classes of more than one glyph, in order of first use.
        uint8_t bits = 0;
        const auto testOf = [&](const TGlyphClass* aClass) {
            TTest test;
            if (aClass->Count() == 0) {
                test.Kind = tkNever;
            } else if (aClass->Count() == 1) {
                test.Kind = tkGlyph;
                test.Ref = aClass->Glyphs().front();
            } else if (bits < 64) {
                test.Kind = tkBit;
                test.Bit = bits++;
            } else if (aClass->Count() <= kSearchedClassSize) {
                test.Kind = tkSearch;
                test.Ref = aClass;
            } else {
                test.Kind = tkSet;
                fSets.push_back(std::make_unique<TGlyphSet>());
                fSets.back()->InsertAll(aClass->Glyphs());
                test.Ref = fSets.back().get();
            }
            return test;
        };
        fRuleTests.reserve(size_t(rules.Count()));
        for (const TContextRule* rule : rules) {
            TRuleTests tests;
            tests.From = uint32_t(fTests.size());
            tests.BackTrack = uint16_t(rule->BackTrack().Count());
            tests.Input = uint16_t(rule->Input().Count());
            tests.LookAhead = uint16_t(rule->LookAhead().Count());
            for (TContextSequenceKind kind : kKinds)
                for (const TGlyphClass* glyphClass : SequenceOf(*rule, kind)) {
                    if (glyphClass == class0) {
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
            if (tests.BackTrack > 0) {
                tests.Near = -1;
                tests.NearTest = tests.From;
            } else if (tests.Input > 1 || (tests.Input == 1 && tests.LookAhead > 0)) {
                tests.Near = 1;
                tests.NearTest = tests.From + 1;
            }
            fRuleTests.push_back(tests);
        }
        for (TContextSequenceKind kind : kKinds)
            for (const TGlyphClass* glyphClass : aSub.Exclusions(kind))
                uses[glyphClass].Kinds |= uint8_t(1u << kind);

        // Every glyph some class of the sub-table holds gets a record.
        for (const auto& [glyphClass, use] : uses) {
            const uint64_t bit =
                use.Tested && use.Test.Kind == tkBit ? uint64_t(1) << use.Test.Bit : 0;
            for (const TGlyphContainer* glyph : glyphClass->Glyphs()) {
                TGlyphRecord& record = Insert(glyph);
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
                fClass0First.push_back(i);
                continue;
            }
            for (const TGlyphContainer* glyph : first->Glyphs())
                starts.emplace_back(glyph, i);
        }
        std::sort(starts.begin(), starts.end());
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
        fStartRules.reserve(starts.size());
        for (size_t k = 0; k < starts.size(); ++k) {
            TGlyphRecord& record = Insert(starts[k].first);
            if (k == 0 || starts[k - 1].first != starts[k].first)
                record.StartsFrom = uint32_t(fStartRules.size());
            ++record.StartsCount;
            fStartRules.push_back(starts[k].second);
        }
    }

    // The rules that may start at aGlyph: those whose first class holds it,
    // or, for a glyph in no input class, those starting with class0.
    std::span<const int32_t> Candidates(const TGlyphContainer* aGlyph) const {
        const TGlyphRecord& record = Find(aGlyph);
        if ((record.Classed & (1u << cskInput)) == 0) return fClass0First;
        return std::span<const int32_t>(fStartRules).subspan(record.StartsFrom, record.StartsCount);
    }
    const TRuleTests& TestsOf(int32_t aRuleIndex) const { return fRuleTests[size_t(aRuleIndex)]; }
    size_t RuleCount() const { return fRuleTests.size(); }
    // The tests of rule aRule; nil when the rules changed since the cache was made.
    const TRuleTests* TestsOf(const TContextRule& aRule, int32_t aRuleIndex) const {
        if (aRuleIndex < 0 || size_t(aRuleIndex) >= fRuleTests.size()) return nullptr;
        const TRuleTests& tests = fRuleTests[size_t(aRuleIndex)];
        if (tests.BackTrack != aRule.BackTrack().Count() || tests.Input != aRule.Input().Count() ||
            tests.LookAhead != aRule.LookAhead().Count())
            return nullptr;
        return &tests;
    }
    const TTest& Test(uint32_t aIndex) const { return fTests[aIndex]; }
    bool Passes(const TTest& aTest, TProbe& aProbe) const {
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
    struct TGlyphRecord {
        const TGlyphContainer* Glyph = nullptr;
        uint64_t Classes = 0;
        uint32_t StartsFrom = 0;
        uint16_t StartsCount = 0;
        uint8_t Classed = 0;
    };

private:
    static size_t Hash(const TGlyphContainer* aGlyph) {
        return size_t((uintptr_t(aGlyph) >> 4) * 0x9E3779B97F4A7C15ull >> 20);
    }
    const TGlyphRecord& Find(const TGlyphContainer* aGlyph) const {
        static const TGlyphRecord kNone;
        if (aGlyph == nullptr) return fNilRecord;
        if (fRecords.empty()) return kNone;
        const size_t mask = fRecords.size() - 1;
        for (size_t at = Hash(aGlyph) & mask;; at = (at + 1) & mask) {
            const TGlyphRecord& record = fRecords[at];
            if (record.Glyph == aGlyph) return record;
            if (record.Glyph == nullptr) return kNone;
        }
    }
    TGlyphRecord& Insert(const TGlyphContainer* aGlyph) {
        if (aGlyph == nullptr) return fNilRecord;
        if ((fCount + 1) * 2 > fRecords.size()) {
            std::vector<TGlyphRecord> old(std::max<size_t>(64, fRecords.size() * 2));
            old.swap(fRecords);
            for (const TGlyphRecord& record : old)
                if (record.Glyph != nullptr) Place(record);
        }
        const size_t mask = fRecords.size() - 1;
        size_t at = Hash(aGlyph) & mask;
        while (fRecords[at].Glyph != nullptr && fRecords[at].Glyph != aGlyph)
            at = (at + 1) & mask;
        if (fRecords[at].Glyph == nullptr) {
            fRecords[at].Glyph = aGlyph;
            ++fCount;
        }
        return fRecords[at];
    }
    void Place(const TGlyphRecord& aRecord) {
        const size_t mask = fRecords.size() - 1;
        size_t at = Hash(aRecord.Glyph) & mask;
        while (fRecords[at].Glyph != nullptr)
            at = (at + 1) & mask;
        fRecords[at] = aRecord;
    }

    std::vector<TGlyphRecord> fRecords;
    size_t fCount = 0;
    // A class may hold a nil glyph: no slot shows one, so it is recorded apart.
    TGlyphRecord fNilRecord;
    std::vector<TTest> fTests;
    std::vector<TRuleTests> fRuleTests;
    std::vector<std::unique_ptr<TGlyphSet>> fSets;
    std::vector<int32_t> fStartRules;
    std::vector<int32_t> fClass0First;
};

// --- TAbstractContextBaseLookupSub

TAbstractContextBaseLookupSub::TAbstractContextBaseLookupSub(TOpenTypeFeatureSet* aFeatureSet,
                                                             TAbstractFeatureSetLookup* aParent)
    : TAbstractFeatureSetLookupSub(aFeatureSet, aParent),
      fBackTrackExcl(aFeatureSet),
      fInputExcl(aFeatureSet),
      fLookAheadExcl(aFeatureSet),
      fRules(aFeatureSet) {}

TAbstractContextBaseLookupSub::~TAbstractContextBaseLookupSub() = default;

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
    return const_cast<TAbstractContextBaseLookupSub*>(this)->Exclusions(aKind);
}

bool TAbstractContextBaseLookupSub::Class0Matches(TContextSequenceKind aKind,
                                                  const TGlyphContainer* aGlyph) const {
    const TGlyphClass* class0 = FeatureSet()->GlyphClasses().Class0();
    for (const TContextRule* rule : fRules)
        for (const TGlyphClass* glyphClass : SequenceOf(*rule, aKind))
            if (glyphClass != class0 && glyphClass->ContainsGlyph(aGlyph)) return false;
    return !Exclusions(aKind).ContainsGlyph(aGlyph);
}

bool TAbstractContextBaseLookupSub::EntryMatches(const TContextRule& aRule,
                                                 TContextSequenceKind aKind, qsizetype aEntry,
                                                 const TGlyphContainer* aGlyph) const {
    const TGlyphClass* glyphClass = SequenceOf(aRule, aKind).Items(aEntry);
    if (glyphClass == FeatureSet()->GlyphClasses().Class0()) return Class0Matches(aKind, aGlyph);
    return glyphClass->ContainsGlyph(aGlyph);
}

const TAbstractContextBaseLookupSub::TMatchCache& TAbstractContextBaseLookupSub::CacheFor(
    TScriptSegment& aScriptSegment) const {
    std::shared_ptr<void>& cache = aScriptSegment.Root()->ShapingCache(this);
    if (!cache) cache = std::make_shared<TMatchCache>(*this);
    return *static_cast<TMatchCache*>(cache.get());
}

bool TAbstractContextBaseLookupSub::ApplyToRun(TScriptSegment& aScriptSegment, int32_t aIndex,
                                               int32_t aAlternateIndex) {
    if (aScriptSegment.AtBreakPoint() || !aScriptSegment.ValidIndex(aIndex)) return false;
    const TMatchCache& cache = CacheFor(aScriptSegment);
    TOTLFDebugData* trace = aScriptSegment.DebugData();
    // Rules that cannot start at the glyph are not tried: they would not match.
    const std::span<const int32_t> candidates =
        cache.Candidates(aScriptSegment.Items(aIndex)->Glyph());
    if (trace == nullptr) {
        if (candidates.empty()) return false;
        const TAbstractFeatureSetLookup* lookup = Parent();
        // The flags are the lookup's: a glyph they skip starts no rule.
        if (aScriptSegment.SkipsStart(aIndex, lookup->Flags(), lookup->FilterClass())) return false;
        // The glyphs just before and after, found once for every rule that looks there.
        struct TNear {
            bool Known = false;
            bool Exists = false;
            TMatchCache::TProbe Probe;
        } sides[2];
        const auto near = [&](int8_t aSide) -> TMatchCache::TProbe* {
            TNear& side = sides[aSide > 0 ? 1 : 0];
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
            if (i >= fRules.Count() || size_t(i) >= cache.RuleCount()) continue;
            // A rule whose nearest test fails would fail the same way inside.
            const TMatchCache::TRuleTests& tests = cache.TestsOf(i);
            if (tests.Near != 0) {
                TMatchCache::TProbe* probe = near(tests.Near);
                if (probe == nullptr || !cache.Passes(cache.Test(tests.NearTest), *probe)) continue;
            }
            if (MatchAndApply(*fRules.Items(i), i, aScriptSegment, aAlternateIndex, aIndex, cache))
                return true;
        }
        return false;
    }
    // Every rule tried is recorded; those that cannot start at the glyph as
    // empty nodes made when the trace is read.
    const int32_t count = int32_t(fRules.Count());
    int32_t next = 0;
    for (int32_t i : candidates) {
        if (i >= count) break;
        trace->StoreContextRulesTried(this, next, i - next);
        TContextRule* rule = fRules.Items(i);
        trace->StoreBeginContextRule(rule);
        const bool applied =
            MatchAndApply(*rule, i, aScriptSegment, aAlternateIndex, aIndex, cache);
        trace->StoreEndContextRule();
        next = i + 1;
        if (applied) return true;
    }
    trace->StoreContextRulesTried(this, next, count - next);
    return false;
}

TAbstractFeatureSetObject* TAbstractContextBaseLookupSub::TracedRule(int32_t aIndex) const {
    return aIndex >= 0 && aIndex < fRules.Count() ? fRules.Items(aIndex) : nullptr;
}

bool TAbstractContextBaseLookupSub::DeclinesGlyph(TScriptSegment& aScriptSegment,
                                                  const TGlyphContainer* aGlyph) {
    return CacheFor(aScriptSegment).Candidates(aGlyph).empty();
}

void TAbstractContextBaseLookupSub::TraceDeclined(TScriptSegment& aScriptSegment,
                                                  TOTLFDebugData& aTrace) {
    // As ApplyToRun records at a glyph no rule starts at.
    aTrace.StoreLookupSub(this);
    if (!aScriptSegment.AtBreakPoint())
        aTrace.StoreContextRulesTried(this, 0, int32_t(fRules.Count()));
}

bool TAbstractContextBaseLookupSub::MatchAndApply(TContextRule& aRule, int32_t aRuleIndex,
                                                  TScriptSegment& aScriptSegment,
                                                  int32_t aAlternateIndex, int32_t aIndex,
                                                  const TMatchCache& aCache) {
    if (aScriptSegment.AtBreakPoint()) return false;
    const TGlyphClassReferenceList& backTrack = aRule.BackTrack();
    const TGlyphClassReferenceList& input = aRule.Input();
    const TGlyphClassReferenceList& lookAhead = aRule.LookAhead();
    // A rule that changes nothing and looks at nothing around its input never applies.
    if (backTrack.IsEmpty() && lookAhead.IsEmpty() && aRule.SubstTables().IsEmpty()) return false;
    const int32_t inputCount = int32_t(input.Count());
    const TAbstractFeatureSetLookup* lookup = Parent();
    const uint16_t flags = lookup->Flags();
    const TGlyphClass* filter = lookup->FilterClass();
    if (inputCount == 0 || aScriptSegment.SkipsStart(aIndex, flags, filter) ||
        aIndex < backTrack.Count() ||
        aScriptSegment.Count() < aIndex + inputCount + lookAhead.Count() ||
        (aScriptSegment.OperateRangeActive() && aScriptSegment.OperateRangeLength < inputCount))
        return false;
    const TMatchCache::TRuleTests* tests = aCache.TestsOf(aRule, aRuleIndex);
    if (tests == nullptr) return false;
    uint32_t test = tests->From + tests->BackTrack;
    const auto passes = [&](uint32_t aTest, int32_t aPosition) {
        TMatchCache::TProbe probe{aScriptSegment.Items(aPosition)->Glyph()};
        return aCache.Passes(aCache.Test(aTest), probe);
    };
    if (!passes(test, aIndex)) return false;
    int32_t position = aIndex;
    for (uint32_t k = 0; k < tests->BackTrack; ++k) {
        position = aScriptSegment.GetPrevCompGlyph(position, flags, filter);
        if (position < 0 || !passes(tests->From + k, position)) return false;
    }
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

    struct TDepthScope {
        TScriptSegment& Segment;
        explicit TDepthScope(TScriptSegment& aSegment) : Segment(aSegment) { ++Segment.Depth; }
        ~TDepthScope() { --Segment.Depth; }
    } depth(aScriptSegment);
    TOTLFDebugData* trace = aScriptSegment.DebugData();
    if (aScriptSegment.Depth >= kMaxContextDepth) {
        if (trace != nullptr)
            trace->StoreWarning(
                QStringLiteral("Context depth overrun. Be aware of infinite recursion."));
        return true;
    }
    if (trace != nullptr) {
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
    return true;
}

bool TAbstractContextBaseLookupSub::Matches(const TAbstractFeatureSetLookupSub& aOther) const {
    if (&aOther == this) return false;
    const auto* other = dynamic_cast<const TAbstractContextBaseLookupSub*>(&aOther);
    if (other == nullptr || Parent() == nullptr || other->Parent() == nullptr ||
        Parent()->GetLookupType() != other->Parent()->GetLookupType() || !(fFlags == other->fFlags))
        return false;
    for (TContextSequenceKind kind : kKinds)
        if (!Exclusions(kind).Matches(other->Exclusions(kind))) return false;
    return fRules.Matches(other->fRules);
}

void TAbstractContextBaseLookupSub::Clear() {
    TAbstractFeatureSetLookupSub::Clear();
    for (TContextSequenceKind kind : kKinds)
        Exclusions(kind).Clear();
    fRules.Clear();
}

void TAbstractContextBaseLookupSub::AssignGY14(const TAbstractFeatureSetObject& aSource) {
    TAbstractFeatureSetLookupSub::AssignGY14(aSource);
    const auto& source = static_cast<const TAbstractContextBaseLookupSub&>(aSource);
    for (TContextSequenceKind kind : kKinds)
        Exclusions(kind).AssignGY14(source.Exclusions(kind));
    fRules.AssignGY14(source.fRules);
}

void TAbstractContextBaseLookupSub::DoAssign(const TAbstractFeatureSetObject& aObject) {
    TAbstractFeatureSetLookupSub::DoAssign(aObject);
    auto& source = const_cast<TAbstractContextBaseLookupSub&>(
        static_cast<const TAbstractContextBaseLookupSub&>(aObject));
    fRules.TakeRules(source.fRules);
    for (TContextSequenceKind kind : kKinds)
        for (TGlyphClass* glyphClass : source.Exclusions(kind))
            Exclusions(kind).Add(glyphClass);
}

void TAbstractContextBaseLookupSub::RemoveClass(TGlyphClass* aClass) {
    for (TContextSequenceKind kind : kKinds)
        Exclusions(kind).RemoveAll(aClass);
    for (TContextRule* rule : fRules) {
        if (!rule->UsesClass(aClass)) continue;
        LogString(
            QStringLiteral("Removing class, so should also delete rule as it seems non "
                           "longer functional; now just remove class from lookahead etc!"));
        for (TContextSequenceKind kind : kKinds)
            SequenceOf(*rule, kind).Remove(aClass);
    }
}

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
    for (TContextSequenceKind kind : kKinds)
        for (const TGlyphClass* glyphClass : Exclusions(kind))
            if (glyphClass->Flags().Contains(kgfMarkedForDeletion) ||
                glyphClass->Flags().Contains(kgfMarkedForDeletionFull))
                fFlags.Include(ccfExclusionChanged);
}

void TAbstractContextBaseLookupSub::DeleteMarkedGlyphs() {
    TAbstractFeatureSetLookupSub::DeleteMarkedGlyphs();
    for (qsizetype i = fRules.Count() - 1; i >= 0; --i)
        if (fRules.Items(i)->Flags().Contains(ccfDelete)) fRules.Delete(i);
    for (TContextSequenceKind kind : kKinds) {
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
    for (TContextSequenceKind kind : kKinds)
        Exclusions(kind).RemoveAll(nullptr);
}

void TAbstractContextBaseLookupSub::ReferenceClasses(bool aIncludeSingle) {
    for (TContextRule* rule : fRules)
        rule->ReferenceClasses(aIncludeSingle);
    for (TContextSequenceKind kind : kKinds)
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

namespace {

// A set of glyphs, by glyph index where a glyph has one.
class TGlyphMarks {
public:
    bool Contains(const TGlyphContainer* aGlyph) const {
        const int32_t index = aGlyph->GlyphIndex();
        if (index < 0) return fOthers.count(aGlyph) != 0;
        return size_t(index) < fByIndex.size() && fByIndex[size_t(index)];
    }
    void Add(const TGlyphContainer* aGlyph) {
        const int32_t index = aGlyph->GlyphIndex();
        if (index < 0) {
            fOthers.insert(aGlyph);
            return;
        }
        if (size_t(index) >= fByIndex.size()) fByIndex.resize(size_t(index) + 1, false);
        fByIndex[size_t(index)] = true;
    }

private:
    std::vector<bool> fByIndex;
    std::unordered_set<const TGlyphContainer*> fOthers;
};

}  // namespace

void TAbstractContextBaseLookupSub::PrepareForSave() {
    if (fRules.Count() < 2 || Parent() == nullptr) return;
    std::vector<const TGlyphClass*> collections[3];
    // The glyphs of each collection's classes: a new class overlaps one of
    // them when it holds one of these.
    TGlyphMarks collected[3];
    bool overlap = false;
    for (qsizetype i = 0; i < fRules.Count(); ++i) {
        const TContextRule* rule = fRules.Items(i);
        for (TContextSequenceKind kind : kKinds) {
            std::vector<const TGlyphClass*>& collection = collections[kind];
            for (const TGlyphClass* glyphClass : SequenceOf(*rule, kind)) {
                const bool known = std::any_of(
                    collection.begin(), collection.end(),
                    [&](const TGlyphClass* aKnown) { return aKnown->Matches(*glyphClass); });
                if (known) continue;
                for (const TGlyphContainer* glyph : glyphClass->Glyphs())
                    if (collected[kind].Contains(glyph)) {
                        overlap = true;
                        break;
                    }
                for (const TGlyphContainer* glyph : glyphClass->Glyphs())
                    collected[kind].Add(glyph);
                collection.push_back(glyphClass);
            }
        }
        if (overlap && i > 0) {
            TFeatureSetLookupSubList& siblings = Parent()->SubTables();
            std::unique_ptr<TAbstractFeatureSetLookupSub> created = Parent()->CreateSubTable();
            auto* sub = static_cast<TAbstractContextBaseLookupSub*>(created.get());
            siblings.Insert(siblings.IndexOf(this) + 1, std::move(created));
            MoveRulesTo(*sub, i);
            // class0 keeps meaning the glyphs in no class of the rules as
            // they were together: each part excludes the other's classes.
            const auto exclude = [](TAbstractContextBaseLookupSub& aTo,
                                    const TAbstractContextBaseLookupSub& aFrom) {
                for (TContextSequenceKind kind : kKinds) {
                    TGlyphClassReferenceList& exclusions = aTo.Exclusions(kind);
                    for (TGlyphClass* glyphClass : aFrom.Exclusions(kind))
                        exclusions.AddUnique(glyphClass);
                    for (const TContextRule* rule : aFrom.Rules())
                        for (TGlyphClass* glyphClass : SequenceOf(*rule, kind))
                            if (glyphClass != aTo.FeatureSet()->GlyphClasses().Class0())
                                exclusions.AddUnique(glyphClass);
                }
            };
            exclude(*sub, *this);
            exclude(*this, *sub);
            return;
        }
    }
}

void TAbstractContextBaseLookupSub::PrepareForFontSave() {
    TAbstractFeatureSetLookupSub::PrepareForFontSave();
    if (!UsesClass0())
        for (TContextSequenceKind kind : kKinds)
            Exclusions(kind).Clear();
}

void TAbstractContextBaseLookupSub::MoveRulesTo(TAbstractContextBaseLookupSub& aSub,
                                                qsizetype aFromIndex) {
    while (fRules.Count() > aFromIndex)
        aSub.fRules.Add(fRules.ExtractAt(aFromIndex));
}

void TAbstractContextBaseLookupSub::CreatePrettyRuleNames(bool aForce) {
    for (qsizetype i = 0; i < fRules.Count(); ++i) {
        TContextRule* rule = fRules.Items(i);
        if (aForce || rule->Name().isEmpty())
            rule->SetName(Format(QStringLiteral("Rule %d"), {int32_t(i + 1)}));
    }
}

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
    if (aVersion <= 7) {
        TContextRule* rule = fRules.AddRule();
        rule->SetName(QStringLiteral("Rule 1"));
        rule->LoadSequencesAndRecords(aStream);
        return;
    }
    fRules.LoadFromProjectStream(aStream, aVersion);
    for (TContextSequenceKind kind : kKinds)
        Exclusions(kind).LoadFromProjectStream(aStream);
}

void TAbstractContextBaseLookupSub::SaveToProjectStreamGY14(TStream& aStream) const {
    TAbstractFeatureSetLookupSub::SaveToProjectStreamGY14(aStream);
    fRules.SaveToProjectStream(aStream);
    for (TContextSequenceKind kind : kKinds)
        Exclusions(kind).SaveToProjectStream(aStream);
}

void TAbstractContextBaseLookupSub::SaveToUndoStream(TStream& aStream) const {
    SaveToProjectStreamGY14(aStream);
}

void TAbstractContextBaseLookupSub::LoadFromUndoStream(TStream& aStream) {
    Clear();
    LoadFromProjectStreamGY13(aStream, kFeatureSetStreamVersion);
}

// --- reading

void TAbstractContextBaseLookupSub::LoadFromFontStream(TStream& aStream) {
    const int64_t start = aStream.Position();
    CheckAvailable(aStream, 2);
    const uint16_t format = ReadUInt16BE(aStream);
    TFastGlyphIds fast(FeatureSet()->GlyphClasses());
    switch (format) {
        case 1:
            ReadFormat1(aStream, start);
            break;
        case 2:
            ReadFormat2(aStream, start);
            break;
        case 3:
            ReadFormat3(aStream, start);
            break;
        default:
            throw EOTLFTableReaderException(
                Format(QStringLiteral("Unknown (chaining) context format (%d): not supported"),
                       {int32_t(format)}));
    }
}

namespace {

// Reads a SequenceLookupRecord array of aCount records into aRule.
void ReadLookupRecords(TStream& aStream, TContextRule& aRule, int32_t aCount) {
    const QByteArray bytes = ReadTableBytes(aStream, int64_t(aCount) * 4);
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    for (int32_t i = 0; i < aCount; ++i) {
        const uint16_t sequence = uint16_t(data[4 * i] << 8 | data[4 * i + 1]);
        const uint16_t index = uint16_t(data[4 * i + 2] << 8 | data[4 * i + 3]);
        aRule.SubstTables().Add(int32_t(index), int32_t(sequence));
    }
}

void ReadCoverage(TStream& aStream, int64_t aStart, int64_t aOffset,
                  TOpenTypeCoverageTable& aCoverage) {
    const int64_t back = aStream.Position();
    SeekInTable(aStream, aStart, aOffset);
    aCoverage.LoadFromStream(aStream);
    aStream.Seek(back, TSeekOrigin::soBeginning);
}

void ReadClassDef(TStream& aStream, int64_t aStart, int64_t aOffset, TOTClassDef& aClassDef) {
    if (aOffset == 0) return;
    const int64_t back = aStream.Position();
    SeekInTable(aStream, aStart, aOffset);
    aClassDef.LoadFromStream(aStream);
    aStream.Seek(back, TSeekOrigin::soBeginning);
}

}  // namespace

void TAbstractContextBaseLookupSub::ReadFormat1(TStream& aStream, int64_t aStart) {
    CheckAvailable(aStream, 2);
    const uint16_t coverageOffset = ReadUInt16BE(aStream);
    const std::vector<uint16_t> setOffsets = ReadCountedWords(aStream);
    TOpenTypeCoverageTable coverage(FeatureSet());
    ReadCoverage(aStream, aStart, coverageOffset, coverage);
    size_t count = setOffsets.size();
    if (size_t(coverage.Count()) != count) {
        TWarningCollector::AddFmt(
            QStringLiteral("Coverage table count (%d) does not match ChainSubRulSetCount (%d)"),
            {coverage.Count(), int32_t(count)});
        count = std::min(count, size_t(coverage.Count()));
    }
    TGlyphClassList& classes = FeatureSet()->GlyphClasses();
    const TFontContainer* font = FeatureSet()->FontContainer();
    const auto valid = [font](uint16_t aGlyph) {
        return font == nullptr || font->ValidGlyphId(aGlyph);
    };
    const auto classesOf = [&](const std::vector<uint16_t>& aGlyphs,
                               TGlyphClassReferenceList& aList) {
        for (uint16_t glyph : aGlyphs) {
            if (!valid(glyph)) return false;
            aList.Add(classes.ForceByGlyphId(glyph));
        }
        return true;
    };
    bool dropped = false;
    for (size_t i = 0; i < count; ++i) {
        if (setOffsets[i] == 0) continue;
        const uint16_t first = coverage.Glyphs()[i];
        SeekInTable(aStream, aStart, setOffsets[i]);
        const int64_t setStart = aStream.Position();
        const std::vector<uint16_t> ruleOffsets = ReadCountedWords(aStream);
        for (uint16_t ruleOffset : ruleOffsets) {
            SeekInTable(aStream, setStart, ruleOffset);
            auto rule = std::make_unique<TContextRule>(FeatureSet());
            bool ok = valid(first);
            if (ok) rule->Input().Add(classes.ForceByGlyphId(first));
            if (Chained()) {
                const std::vector<uint16_t> backTrack = ReadCountedWords(aStream);
                CheckAvailable(aStream, 2);
                const uint16_t inputCount = ReadUInt16BE(aStream);
                const std::vector<uint16_t> input =
                    ReadWords(aStream, inputCount > 0 ? inputCount - 1 : 0);
                const std::vector<uint16_t> lookAhead = ReadCountedWords(aStream);
                CheckAvailable(aStream, 2);
                const uint16_t recordCount = ReadUInt16BE(aStream);
                ReadLookupRecords(aStream, *rule, recordCount);
                ok = ok && inputCount > 0 && classesOf(backTrack, rule->BackTrack()) &&
                     classesOf(input, rule->Input()) && classesOf(lookAhead, rule->LookAhead());
            } else {
                CheckAvailable(aStream, 4);
                const uint16_t glyphCount = ReadUInt16BE(aStream);
                const uint16_t recordCount = ReadUInt16BE(aStream);
                const std::vector<uint16_t> input =
                    ReadWords(aStream, glyphCount > 0 ? glyphCount - 1 : 0);
                ReadLookupRecords(aStream, *rule, recordCount);
                ok = ok && glyphCount > 0 && classesOf(input, rule->Input());
            }
            if (ok)
                fRules.Add(std::move(rule));
            else
                dropped = true;
        }
    }
    if (dropped)
        TWarningCollector::Add(QStringLiteral(
            "Context rules naming glyphs outside the font were left out of a sub-table"));
}

TGlyphClass* TAbstractContextBaseLookupSub::ClassOfGlyphIds(const std::vector<uint16_t>& aGlyphs) {
    TGlyphClassList& classes = FeatureSet()->GlyphClasses();
    const TFontContainer* font = FeatureSet()->FontContainer();
    std::vector<uint16_t> glyphs;
    for (uint16_t glyph : aGlyphs)
        if (font == nullptr || font->ValidGlyphId(glyph)) glyphs.push_back(glyph);
    if (glyphs.empty()) return nullptr;
    if (glyphs.size() == 1) return classes.ForceByGlyphId(glyphs[0]);
    std::unique_ptr<TGlyphClass> created = classes.AddGlyphClass(gcsFont, QString());
    if (font != nullptr) {
        // Every id was checked above.
        created->Glyphs().reserve(glyphs.size());
        for (uint16_t glyph : glyphs)
            created->Glyphs().push_back(font->Items(glyph));
    } else {
        for (uint16_t glyph : glyphs)
            created->AddGlyphByID(glyph);
    }
    TGlyphClass* result = nullptr;
    if (classes.ForceByClass(created, result)) classes.CreateUniqueContextClassName(result);
    return result;
}

void TAbstractContextBaseLookupSub::ClassDefToClasses(const TOTClassDef& aClassDef,
                                                      std::vector<TGlyphClass*>& aList) {
    aList.assign(1, FeatureSet()->GlyphClasses().Class0());
    for (int32_t value = 1; value < aClassDef.ClassCount(); ++value)
        aList.push_back(ClassOfGlyphIds(aClassDef.GetClass(value)->Glyphs()));
}

void TAbstractContextBaseLookupSub::ComputeExclusions(const std::vector<TGlyphClass*>& aNumbering,
                                                      TContextSequenceKind aKind) {
    for (size_t value = 1; value < aNumbering.size(); ++value) {
        TGlyphClass* glyphClass = aNumbering[value];
        if (glyphClass == nullptr || Exclusions(aKind).Contains(glyphClass)) continue;
        const bool used = std::any_of(fRules.begin(), fRules.end(), [&](const TContextRule* aRule) {
            return SequenceOf(*aRule, aKind).Contains(glyphClass);
        });
        if (!used) Exclusions(aKind).Add(glyphClass);
    }
}

void TAbstractContextBaseLookupSub::ReadFormat2(TStream& aStream, int64_t aStart) {
    TOTClassDef classDefs[3];
    uint16_t coverageOffset = 0;
    std::vector<uint16_t> setOffsets;
    if (Chained()) {
        CheckAvailable(aStream, 8);
        coverageOffset = ReadUInt16BE(aStream);
        const uint16_t backTrackOffset = ReadUInt16BE(aStream);
        const uint16_t inputOffset = ReadUInt16BE(aStream);
        const uint16_t lookAheadOffset = ReadUInt16BE(aStream);
        setOffsets = ReadCountedWords(aStream);
        ReadClassDef(aStream, aStart, backTrackOffset, classDefs[cskBackTrack]);
        ReadClassDef(aStream, aStart, inputOffset, classDefs[cskInput]);
        ReadClassDef(aStream, aStart, lookAheadOffset, classDefs[cskLookAhead]);
    } else {
        CheckAvailable(aStream, 4);
        coverageOffset = ReadUInt16BE(aStream);
        const uint16_t classDefOffset = ReadUInt16BE(aStream);
        if (classDefOffset == 0)
            throw EOTLFTableReaderException(QStringLiteral("ClassDef table offset is 0 ?"));
        setOffsets = ReadCountedWords(aStream);
        ReadClassDef(aStream, aStart, classDefOffset, classDefs[cskInput]);
    }
    TOpenTypeCoverageTable coverage(FeatureSet());
    ReadCoverage(aStream, aStart, coverageOffset, coverage);
    std::vector<TGlyphClass*> numbering[3];
    for (TContextSequenceKind kind : kKinds)
        ClassDefToClasses(classDefs[kind], numbering[kind]);

    // The coverage limits the first glyph: a first class takes only its
    // covered glyphs, and class 0 there stands for the covered glyphs that
    // are in no input class.
    TGlyphIdBits covered;
    for (GlyphID glyph : coverage.Glyphs())
        covered.set(glyph);
    const auto firstClass = [&](size_t aSet) -> TGlyphClass* {
        std::vector<uint16_t> glyphs;
        if (aSet == 0) {
            TGlyphIdBits classed;
            for (int32_t value = 1; value < classDefs[cskInput].ClassCount(); ++value)
                for (GlyphID glyph : classDefs[cskInput].GetClass(value)->Glyphs())
                    classed.set(glyph);
            for (GlyphID glyph : coverage.Glyphs())
                if (!classed[glyph]) glyphs.push_back(glyph);
            return ClassOfGlyphIds(glyphs);
        }
        const TOTGlyphClass* values = classDefs[cskInput].GetClass(int32_t(aSet));
        for (GlyphID glyph : values->Glyphs())
            if (covered[glyph]) glyphs.push_back(glyph);
        if (glyphs.size() == size_t(values->Count())) return numbering[cskInput][aSet];
        return ClassOfGlyphIds(glyphs);
    };

    const TGlyphClass* class0 = FeatureSet()->GlyphClasses().Class0();
    bool dropped = false;
    const size_t setCount = std::min(setOffsets.size(), numbering[cskInput].size());
    for (size_t i = 0; i < setCount; ++i) {
        if (setOffsets[i] == 0) continue;
        TGlyphClass* first = firstClass(i);
        SeekInTable(aStream, aStart, setOffsets[i]);
        const int64_t setStart = aStream.Position();
        const std::vector<uint16_t> ruleOffsets = ReadCountedWords(aStream);
        for (uint16_t ruleOffset : ruleOffsets) {
            SeekInTable(aStream, setStart, ruleOffset);
            auto rule = std::make_unique<TContextRule>(FeatureSet());
            bool ok = first != nullptr;
            if (ok) rule->Input().Add(first);
            // A value beyond the numbering, or of a class without glyphs, can match no glyph.
            const auto classesOf = [&](const std::vector<uint16_t>& aValues,
                                       TContextSequenceKind aKind,
                                       TGlyphClassReferenceList& aList) {
                for (uint16_t value : aValues) {
                    if (value >= numbering[aKind].size() || numbering[aKind][value] == nullptr)
                        return false;
                    aList.Add(value == 0 ? const_cast<TGlyphClass*>(class0)
                                         : numbering[aKind][value]);
                }
                return true;
            };
            if (Chained()) {
                const std::vector<uint16_t> backTrack = ReadCountedWords(aStream);
                CheckAvailable(aStream, 2);
                const uint16_t inputCount = ReadUInt16BE(aStream);
                const std::vector<uint16_t> input =
                    ReadWords(aStream, inputCount > 0 ? inputCount - 1 : 0);
                const std::vector<uint16_t> lookAhead = ReadCountedWords(aStream);
                CheckAvailable(aStream, 2);
                const uint16_t recordCount = ReadUInt16BE(aStream);
                ReadLookupRecords(aStream, *rule, recordCount);
                ok = ok && inputCount > 0 &&
                     classesOf(backTrack, cskBackTrack, rule->BackTrack()) &&
                     classesOf(input, cskInput, rule->Input()) &&
                     classesOf(lookAhead, cskLookAhead, rule->LookAhead());
            } else {
                CheckAvailable(aStream, 4);
                const uint16_t glyphCount = ReadUInt16BE(aStream);
                const uint16_t recordCount = ReadUInt16BE(aStream);
                const std::vector<uint16_t> input =
                    ReadWords(aStream, glyphCount > 0 ? glyphCount - 1 : 0);
                ReadLookupRecords(aStream, *rule, recordCount);
                ok = ok && glyphCount > 0 && classesOf(input, cskInput, rule->Input());
            }
            if (ok)
                fRules.Add(std::move(rule));
            else
                dropped = true;
        }
    }
    for (TContextSequenceKind kind : kKinds)
        ComputeExclusions(numbering[kind], kind);
    if (dropped)
        TWarningCollector::Add(QStringLiteral(
            "Context rules naming classes without glyphs were left out of a sub-table"));
}

void TAbstractContextBaseLookupSub::ReadFormat3(TStream& aStream, int64_t aStart) {
    std::map<int64_t, TGlyphClass*> read;
    const auto classAt = [&](uint16_t aOffset) -> TGlyphClass* {
        const auto it = read.find(aOffset);
        if (it != read.end()) return it->second;
        TOpenTypeCoverageTable coverage(FeatureSet());
        ReadCoverage(aStream, aStart, aOffset, coverage);
        TGlyphClass* result = ClassOfGlyphIds(coverage.Glyphs());
        read.emplace(aOffset, result);
        return result;
    };
    auto rule = std::make_unique<TContextRule>(FeatureSet());
    const auto classesOf = [&](const std::vector<uint16_t>& aOffsets,
                               TGlyphClassReferenceList& aList) {
        for (uint16_t offset : aOffsets) {
            TGlyphClass* glyphClass = classAt(offset);
            if (glyphClass == nullptr) return false;
            aList.Add(glyphClass);
        }
        return true;
    };
    bool ok = false;
    if (Chained()) {
        const std::vector<uint16_t> backTrack = ReadCountedWords(aStream);
        const std::vector<uint16_t> input = ReadCountedWords(aStream);
        const std::vector<uint16_t> lookAhead = ReadCountedWords(aStream);
        CheckAvailable(aStream, 2);
        const uint16_t recordCount = ReadUInt16BE(aStream);
        ReadLookupRecords(aStream, *rule, recordCount);
        ok = !input.empty() && classesOf(backTrack, rule->BackTrack()) &&
             classesOf(input, rule->Input()) && classesOf(lookAhead, rule->LookAhead());
    } else {
        CheckAvailable(aStream, 4);
        const uint16_t glyphCount = ReadUInt16BE(aStream);
        const uint16_t recordCount = ReadUInt16BE(aStream);
        const std::vector<uint16_t> input = ReadWords(aStream, glyphCount);
        ReadLookupRecords(aStream, *rule, recordCount);
        ok = !input.empty() && classesOf(input, rule->Input());
    }
    if (ok)
        fRules.Add(std::move(rule));
    else
        TWarningCollector::Add(
            QStringLiteral("A context rule with an empty coverage was left out of a sub-table"));
}

// --- writing

int32_t TAbstractContextBaseLookupSub::FormatFor() const {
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

void TAbstractContextBaseLookupSub::SaveToFontStream(TStream& aStream,
                                                     TTableOptimizer& aOptimizer) {
    aOptimizer.SetSubOffset(aStream.Position());
    switch (FormatFor()) {
        case 1:
            WriteFormat1(aStream, aOptimizer);
            break;
        case 2:
            WriteFormat2(aStream, aOptimizer);
            break;
        default:
            WriteFormat3(aStream, aOptimizer);
            break;
    }
}

void TAbstractContextBaseLookupSub::BuildFirstGlyphCoverage(
    TOpenTypeCoverageTable& aCoverage) const {
    aCoverage.Clear();
    TGlyphIdBits seen;
    const auto add = [&](const TGlyphClass* aClass) {
        for (const TGlyphContainer* glyph : aClass->Glyphs()) {
            const int32_t index = glyph->GlyphIndex();
            if (index < 0 || index >= kMaxGlyphTableEntries || seen[size_t(index)]) continue;
            seen.set(size_t(index));
            aCoverage.Add(GlyphID(index));
        }
    };
    for (const TContextRule* rule : fRules)
        if (!rule->IsEmpty()) add(rule->Input().Items(0));
    if (!fInputExcl.IsEmpty()) add(fInputExcl.Items(0));
    aCoverage.SortByGlyphIndex();
}

namespace {

// Consecutive rules with an equal first input class, in rule order.
struct TClassTreeItem {
    const TGlyphClass* GlyphClass;
    std::vector<const TContextRule*> Rules;
};

std::vector<TClassTreeItem> ClassTree(const TContextRuleList& aRules) {
    std::vector<TClassTreeItem> tree;
    for (const TContextRule* rule : aRules) {
        if (rule->IsEmpty()) continue;
        const TGlyphClass* first = rule->Input().Items(0);
        if (tree.empty() || !tree.back().GlyphClass->Matches(*first)) tree.push_back({first, {}});
        tree.back().Rules.push_back(rule);
    }
    return tree;
}

}  // namespace

void TAbstractContextBaseLookupSub::WriteFormat1(TStream& aStream, TTableOptimizer& aOptimizer) {
    fRules.SortByClass();
    TOpenTypeCoverageTable coverage(FeatureSet());
    BuildFirstGlyphCoverage(coverage);
    const std::vector<TClassTreeItem> tree = ClassTree(fRules);
    WriteUInt16BE(aStream, 1);
    WriteUInt16BE(aStream, uint16_t(aOptimizer.OptStoreCoverage(aStream, aStream.Position(),
                                                                ofuint16, coverage)));
    WriteUInt16BE(aStream, uint16_t(tree.size()));
    const auto glyphOf = [](TContextSequenceKind, const TGlyphClass* aClass) {
        return uint16_t(aClass->PrimaryGlyphIndex());
    };
    for (const TClassTreeItem& item : tree) {
        std::vector<TChainedRuleRecord> records;
        for (const TContextRule* rule : item.Rules)
            records.push_back(RuleRecord(*rule, glyphOf));
        WriteUInt16BE(aStream, uint16_t(aOptimizer.OptStoreChainedSequenceRuleSet(
                                   aStream, aStream.Position(), ofuint16, records)));
    }
}

namespace {

// The class values of one kind as a format-2 sub-table writes them: class0
// is value 0, then each class in the order it came. A class has the value of
// the same class object, else of the class with the same glyphs (at most one:
// a class equal to a listed one is not listed again).
class TClassNumbering {
public:
    explicit TClassNumbering(const TGlyphClass* aClass0) : fClass0(aClass0) {
        fList.push_back(aClass0);
        fByObject.emplace(aClass0, 0);
    }
    size_t size() const { return fList.size(); }
    const TGlyphClass* operator[](size_t aValue) const { return fList[aValue]; }
    // -1: neither the class nor its glyphs are numbered.
    int32_t ValueOf(const TGlyphClass* aClass) const {
        if (const auto found = fByObject.find(aClass); found != fByObject.end())
            return found->second;
        if (aClass == fClass0) return 0;
        const auto [first, last] = fByGlyphs.equal_range(GlyphsHash(*aClass));
        for (auto it = first; it != last; ++it)
            if (fList[size_t(it->second)]->Matches(*aClass)) return it->second;
        return -1;
    }
    void AddUnique(const TGlyphClass* aClass) {
        if (ValueOf(aClass) >= 0) return;
        const int32_t value = int32_t(fList.size());
        fList.push_back(aClass);
        fByObject.emplace(aClass, value);
        fByGlyphs.emplace(GlyphsHash(*aClass), value);
    }

private:
    static size_t GlyphsHash(const TGlyphClass& aClass) {
        size_t hash = aClass.Glyphs().size();
        for (const TGlyphContainer* glyph : aClass.Glyphs())
            hash ^= std::hash<const TGlyphContainer*>()(glyph) + 0x9e3779b97f4a7c15ull +
                    (hash << 6) + (hash >> 2);
        return hash;
    }

    const TGlyphClass* fClass0;
    std::vector<const TGlyphClass*> fList;
    std::unordered_map<const TGlyphClass*, int32_t> fByObject;
    std::unordered_multimap<size_t, int32_t> fByGlyphs;
};

}  // namespace

void TAbstractContextBaseLookupSub::WriteFormat2(TStream& aStream, TTableOptimizer& aOptimizer) {
    fRules.SortByClass();
    const TGlyphClass* class0 = FeatureSet()->GlyphClasses().Class0();
    // The numbering of each kind: class0 is value 0, then every class a rule
    // uses, first input classes first, then the exclusions.
    TClassNumbering numbering[3] = {TClassNumbering(class0), TClassNumbering(class0),
                                    TClassNumbering(class0)};
    const auto valueOf = [&](TContextSequenceKind aKind, const TGlyphClass* aClass) {
        return numbering[aKind].ValueOf(aClass);
    };
    const auto addUnique = [&](TContextSequenceKind aKind, const TGlyphClass* aClass) {
        numbering[aKind].AddUnique(aClass);
    };
    for (const TContextRule* rule : fRules)
        if (!rule->IsEmpty()) addUnique(cskInput, rule->Input().Items(0));
    for (const TContextRule* rule : fRules)
        for (TContextSequenceKind kind : kKinds)
            for (const TGlyphClass* glyphClass : SequenceOf(*rule, kind))
                addUnique(kind, glyphClass);
    for (TContextSequenceKind kind : kKinds)
        for (const TGlyphClass* glyphClass : Exclusions(kind))
            addUnique(kind, glyphClass);

    TOTClassDef classDefs[3];
    for (TContextSequenceKind kind : kKinds) {
        TGlyphIdBits placed;
        for (size_t k = 1; k < numbering[kind].size(); ++k) {
            if (numbering[kind][k] == class0)
                throw FontException(
                    Format(QStringLiteral("The context lookup \"%s\" holds the class of all other "
                                          "glyphs at class value %d, where it cannot be written"),
                           {Parent() != nullptr ? Parent()->Name() : QString(), int32_t(k)}));
            classDefs[kind].ForceClass(uint32_t(k));
            // A glyph keeps the first value it gets: a class definition gives one per glyph.
            for (const TGlyphContainer* glyph : numbering[kind][k]->Glyphs()) {
                const int32_t index = glyph->GlyphIndex();
                if (index < 0 || index >= kMaxGlyphTableEntries || placed[size_t(index)]) continue;
                placed.set(size_t(index));
                classDefs[kind].AddSingle(uint32_t(k), GlyphID(index));
            }
        }
    }
    TOpenTypeCoverageTable coverage(FeatureSet());
    BuildFirstGlyphCoverage(coverage);
    const std::vector<TClassTreeItem> tree = ClassTree(fRules);
    WriteUInt16BE(aStream, 2);
    aOptimizer.OptStoreInstantCoverage(aStream, coverage);
    for (TContextSequenceKind kind : kKinds)
        aOptimizer.OptStoreInstantClassDefinition(aStream, classDefs[kind]);
    // The rule sets by the value of their first class.
    std::vector<const TClassTreeItem*> sets;
    for (const TClassTreeItem& item : tree) {
        const int32_t value = valueOf(cskInput, item.GlyphClass);
        if (size_t(value) >= sets.size()) sets.resize(size_t(value) + 1, nullptr);
        if (sets[size_t(value)] == nullptr) sets[size_t(value)] = &item;
    }
    const auto classValue = [&](TContextSequenceKind aKind, const TGlyphClass* aClass) {
        return uint16_t(valueOf(aKind, aClass));
    };
    WriteUInt16BE(aStream, uint16_t(sets.size()));
    for (const TClassTreeItem* item : sets) {
        if (item == nullptr) {
            WriteUInt16BE(aStream, 0);
            continue;
        }
        std::vector<TChainedRuleRecord> records;
        // Items of an equal first class later in the tree join the first one.
        for (const TClassTreeItem& other : tree)
            if (&other == item || (&other > item && other.GlyphClass->Matches(*item->GlyphClass)))
                for (const TContextRule* rule : other.Rules)
                    records.push_back(RuleRecord(*rule, classValue));
        aOptimizer.OptStoreInstantFormat2ClassSet(aStream, records);
    }
}

void TAbstractContextBaseLookupSub::WriteFormat3(TStream& aStream, TTableOptimizer& aOptimizer) {
    WriteUInt16BE(aStream, 3);
    if (fRules.IsEmpty()) {
        for (int k = 0; k < 4; ++k)
            WriteUInt16BE(aStream, 0);
        return;
    }
    const TContextRule* rule = fRules.Items(0);
    for (TContextSequenceKind kind : kKinds) {
        const TGlyphClassReferenceList& list = SequenceOf(*rule, kind);
        WriteUInt16BE(aStream, uint16_t(list.Count()));
        for (const TGlyphClass* glyphClass : list) {
            TOpenTypeCoverageTable coverage(FeatureSet());
            glyphClass->BuildCoverageTable(coverage);
            auto& ids = coverage.Glyphs();
            ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
            aOptimizer.OptStoreInstantCoverage(aStream, coverage);
        }
    }
    const TChainedRuleRecord record =
        RuleRecord(*rule, [](TContextSequenceKind, const TGlyphClass*) { return uint16_t(0); });
    WriteUInt16BE(aStream, uint16_t(record.Lookups.size()));
    for (const auto& [sequence, index] : record.Lookups) {
        WriteUInt16BE(aStream, sequence);
        WriteUInt16BE(aStream, index);
    }
}

// --- lookups

void TAbstractContextBaseLookup::DeleteMarkedGlyphs() {
    TAbstractFeatureSetLookup::DeleteMarkedGlyphs();
    TFeatureSetLookupSubList& subs = SubTables();
    for (qsizetype i = subs.Count() - 1; i >= 0; --i)
        if (static_cast<TAbstractContextBaseLookupSub*>(subs.Items(i))->Flags().Contains(ccfDelete))
            subs.Delete(i);
}

void TAbstractContextBaseLookup::RemoveLookup(TAbstractFeatureSetLookup* aLookup) {
    TFeatureSetLookupSubList& subs = SubTables();
    for (qsizetype i = subs.Count() - 1; i >= 0; --i) {
        auto* sub = static_cast<TAbstractContextBaseLookupSub*>(subs.Items(i));
        sub->Rules().RemoveLookup(aLookup);
        if (sub->Rules().IsEmpty()) subs.Delete(i);
    }
}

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
    if (aDepth - 1 <= 0) return;
    for (TAbstractFeatureSetLookupSub* item : SubTables())
        for (TContextRule* rule : static_cast<TAbstractContextBaseLookupSub*>(item)->Rules())
            for (TContextSubstTable* record : rule->SubstTables()) {
                TAbstractFeatureSetLookup* table = record->Table();
                if (table == nullptr) continue;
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

std::unique_ptr<TAbstractFeatureSetLookupSub> TGSUBChainedContextLookup::CreateSubTable() {
    return std::make_unique<TGSUBChainedContextLookupSub>(FeatureSet(), this);
}

std::unique_ptr<TAbstractFeatureSetLookupSub> TGPOSChainedContextLookup::CreateSubTable() {
    return std::make_unique<TGPOSChainedContextLookupSub>(FeatureSet(), this);
}

std::unique_ptr<TAbstractFeatureSetLookupSub> TGSUBContextLookup::CreateSubTable() {
    return std::make_unique<TGSUBContextLookupSub>(FeatureSet(), this);
}

std::unique_ptr<TAbstractFeatureSetLookupSub> TGPOSContextLookup::CreateSubTable() {
    return std::make_unique<TGPOSContextLookupSub>(FeatureSet(), this);
}

}  // namespace qm
