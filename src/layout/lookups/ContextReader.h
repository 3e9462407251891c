#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "layout/coverage/ClassDef.h"
#include "layout/coverage/CoverageTable.h"
#include "layout/lookups/ContextRule.h"

// Reading a context or chained-context sub-table of a font into the model.

namespace qm {

class TAbstractContextBaseLookupSub;
class TByteReader;
class TGlyphClass;

// Fills an empty sub-table from the bytes of a sub-table in format 1
// (glyphs), 2 (classes) or 3 (coverages), plain or chained as the sub-table
// says. The whole sub-table is read and checked first; only then are classes
// made and rules added, so a sub-table that cannot be read leaves the feature
// set as it was.
class TContextReader {
public:
    explicit TContextReader(TAbstractContextBaseLookupSub& aSub);
    // aTable starts at the sub-table and reaches to the end of the layout
    // table, since the sub-table's offsets may point anywhere up to there.
    void Read(const TByteReader& aTable);

private:
    // One rule as stored: glyph ids (format 1), class values (format 2) or
    // coverage offsets (format 3). In formats 1 and 2 the input leaves out its
    // first entry, which the rule set gives, and InputCount counts it.
    struct TRuleBody {
        std::vector<uint16_t> BackTrack;
        std::vector<uint16_t> Input;
        std::vector<uint16_t> LookAhead;
        uint16_t InputCount = 0;
        // Per record the input position and the lookup's index.
        std::vector<uint16_t> Records;
    };
    // The rules of rule set Index (a coverage glyph or an input class value).
    struct TRuleSet {
        size_t Index = 0;
        std::vector<TRuleBody> Rules;
    };
    // A sub-table as read, before anything of the model changes.
    struct TSubTable {
        std::vector<GlyphID> Coverage;
        std::vector<TRuleSet> Sets;
        TOTClassDef ClassDefs[3];
        TRuleBody Rule;
        std::map<uint16_t, std::vector<GlyphID>> Coverages;
    };

    // The one reader of a rule: chained or plain, with or without the first
    // input entry.
    TRuleBody ReadRuleBody(TByteReader& aReader, bool aFirstImplied) const;
    // The rule sets at aSetOffsets, the first aCount of them.
    void ReadRuleSets(const TByteReader& aTable, const std::vector<uint16_t>& aSetOffsets,
                      size_t aCount, TSubTable& aData) const;
    void ReadFormat1(const TByteReader& aTable, TByteReader& aReader, TSubTable& aData) const;
    void ReadFormat2(const TByteReader& aTable, TByteReader& aReader, TSubTable& aData) const;
    void ReadFormat3(const TByteReader& aTable, TByteReader& aReader, TSubTable& aData) const;
    bool AnyGlyphValid(const std::vector<GlyphID>& aGlyphs) const;

    void CommitFormat1(const TSubTable& aData);
    void CommitFormat2(const TSubTable& aData);
    void CommitFormat3(const TSubTable& aData);
    // Numbering lists of a format 2 sub-table: class0 first, then one class per value.
    void ClassDefToClasses(const TOTClassDef& aClassDef, std::vector<TGlyphClass*>& aList);
    // A class of the set holding exactly aGlyphs; nil for none.
    TGlyphClass* ClassOfGlyphIds(const std::vector<uint16_t>& aGlyphs);
    void ComputeExclusions(const std::vector<TGlyphClass*>& aNumbering, TContextSequenceKind aKind);

    TAbstractContextBaseLookupSub& fSub;
};

}  // namespace qm
