#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "layout/lookups/ContextRule.h"
#include "rtl/PointerMap.h"

// Applying the rules of a context sub-table to a glyph run.

namespace qm {

class TAbstractContextBaseLookupSub;
class TGlyphContainer;
class TScriptSegment;

// What matching the rules of one sub-table needs per shaping job, in one
// open-addressing block keyed on the glyph's address: per glyph, the classes
// of the sub-table that hold it (one bit each), the kinds of sequence in
// which some class holds it (for class0) and the rules that can start at it.
// Each entry of a rule becomes a test that reads that record or compares the
// glyph in place, so a rule try costs no allocation and no search of a class.
class TContextMatcher {
public:
    explicit TContextMatcher(const TAbstractContextBaseLookupSub& aSub);
    ~TContextMatcher();
    TContextMatcher(const TContextMatcher&) = delete;
    TContextMatcher& operator=(const TContextMatcher&) = delete;

    // The matcher of aSub for the shaping job of aScriptSegment, made on first need.
    static const TContextMatcher& For(const TAbstractContextBaseLookupSub& aSub,
                                      TScriptSegment& aScriptSegment);

    // The first rule of aSub that matches at aIndex applies; whether one did.
    bool Apply(TAbstractContextBaseLookupSub& aSub, TScriptSegment& aScriptSegment, int32_t aIndex,
               int32_t aAlternateIndex) const;
    // No rule can start at aGlyph.
    bool Declines(const TGlyphContainer* aGlyph) const { return Candidates(aGlyph).empty(); }

private:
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
    struct TGlyphRecord {
        uint64_t Classes = 0;
        uint32_t StartsFrom = 0;
        uint16_t StartsCount = 0;
        uint8_t Classed = 0;
    };
    // A glyph of the segment and its record, found on first need.
    struct TProbe {
        const TGlyphContainer* Glyph = nullptr;
        const TGlyphRecord* Record = nullptr;
    };

    // The rules that may start at aGlyph: those whose first class holds it,
    // or, for a glyph in no input class, those starting with class0.
    std::span<const int32_t> Candidates(const TGlyphContainer* aGlyph) const;
    // The tests of rule aRule; nil when the rules changed since the matcher was made.
    const TRuleTests* TestsOf(const TContextRule& aRule, int32_t aRuleIndex) const;
    bool Passes(const TTest& aTest, TProbe& aProbe) const;
    // aRule is rule aRuleIndex of aSub.
    bool MatchAndApply(TAbstractContextBaseLookupSub& aSub, TContextRule& aRule, int32_t aRuleIndex,
                       TScriptSegment& aScriptSegment, int32_t aAlternateIndex,
                       int32_t aIndex) const;

    // A large class, hashed: a shaping job builds one per such class of every
    // contextual sub-table it meets, so building must cost no allocation per glyph.
    using TGlyphSet = TPointerMap<TGlyphContainer, bool>;

    const TGlyphRecord& Find(const TGlyphContainer* aGlyph) const;

    TPointerMap<TGlyphContainer, TGlyphRecord> fRecords;
    std::vector<TTest> fTests;
    std::vector<TRuleTests> fRuleTests;
    std::vector<std::unique_ptr<TGlyphSet>> fSets;
    std::vector<int32_t> fStartRules;
    std::vector<int32_t> fClass0First;
};

}  // namespace qm
