/*
 * Parses the three binary formats of OpenType contextual and chaining contextual sub-tables into
 * rules made of glyph classes. Read works in two stages: the const ReadFormat methods collect raw
 * words, coverages and class definitions in a local TSubTable, then a Commit method turns them
 * into TContextRule objects on fSub. An exception during the first stage therefore leaves no rules
 * half added. Rules that cannot match, because a glyph is outside the font or a class is empty,
 * are left out, with one warning per sub-table.
 */
#include "layout/lookups/ContextReader.h"

#include <algorithm>
#include <bitset>

#include "fontdata/ByteReader.h"
#include "fontdata/FontException.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "layout/LayoutExceptions.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/lookups/ContextLookup.h"
#include "layout/tables/LayoutTableBytes.h"
#include "rtl/Format.h"

namespace qm {

namespace {

// One bit per possible glyph id, on the stack: a heap block of this size per
// sub-table made the allocator gather its freed small blocks every time.
using TGlyphIdBits = std::bitset<size_t(kMaxGlyphTableEntries)>;

// A class definition offset of 0 leaves the definition empty.
void ReadClassDefAt(const TByteReader& aTable, uint16_t aOffset, TOTClassDef& aClassDef) {
    if (aOffset == 0) return;
    TByteReader classDef = TableAt(aTable, aOffset);
    aClassDef.LoadFromBytes(classDef);
}

// The words come in pairs of sequence position and lookup index, while Add takes the lookup first.
// Words 0, 7, 2, 9 become Add(7, 0) and Add(9, 2).
void AddRecords(const std::vector<uint16_t>& aRecords, TContextRule& aRule) {
    for (size_t i = 0; i + 1 < aRecords.size(); i += 2)
        aRule.SubstTables().Add(int32_t(aRecords[i + 1]), int32_t(aRecords[i]));
}

}  // namespace

TContextReader::TContextReader(TAbstractContextBaseLookupSub& aSub) : fSub(aSub) {}

void TContextReader::Read(const TByteReader& aTable) {
    // The copy moves ahead through the header while aTable stays at the start, because offsets in
    // the sub-table count from there.
    TByteReader reader = aTable;
    RequireBytes(reader, 2);
    const uint16_t format = reader.U16();
    TSubTable data;
    switch (format) {
        case 1:
            ReadFormat1(aTable, reader, data);
            break;
        case 2:
            ReadFormat2(aTable, reader, data);
            break;
        case 3:
            ReadFormat3(aTable, reader, data);
            break;
        default:
            throw EOTLFTableReaderException(
                Format(QStringLiteral("Unknown (chaining) context format (%d): not supported"),
                       {int32_t(format)}));
    }
    TFastGlyphIds fast(fSub.FeatureSet()->GlyphClasses());
    // The default can stand for format 3 here because other values have already thrown above.
    switch (format) {
        case 1:
            CommitFormat1(data);
            break;
        case 2:
            CommitFormat2(data);
            break;
        default:
            CommitFormat3(data);
            break;
    }
}

// --- reading the bytes

TContextReader::TRuleBody TContextReader::ReadRuleBody(TByteReader& aReader,
                                                       bool aFirstImplied) const {
    // The chained layout puts a count directly before each array. The plain layout puts both
    // counts first and the two arrays after them, so the reads cannot be shared.
    TRuleBody body;
    // When the first glyph is implied, the stored count still includes it: a count of 3 is
    // followed by 2 words. A count of 0 reads nothing, and InputCount keeps the raw 0 so that the
    // commit can drop the rule.
    const auto inputSize = [&](uint16_t aCount) {
        return aFirstImplied ? std::max(int32_t(aCount) - 1, 0) : int32_t(aCount);
    };
    uint16_t recordCount = 0;
    if (fSub.Chained()) {
        body.BackTrack = ReadCountedWords(aReader);
        RequireBytes(aReader, 2);
        body.InputCount = aReader.U16();
        body.Input = ReadWords(aReader, inputSize(body.InputCount));
        body.LookAhead = ReadCountedWords(aReader);
        RequireBytes(aReader, 2);
        recordCount = aReader.U16();
    } else {
        RequireBytes(aReader, 4);
        body.InputCount = aReader.U16();
        recordCount = aReader.U16();
        body.Input = ReadWords(aReader, inputSize(body.InputCount));
    }
    // A record is two words, so 3 records take 6.
    body.Records = ReadWords(aReader, int64_t(recordCount) * 2);
    return body;
}

void TContextReader::ReadRuleSets(const TByteReader& aTable,
                                  const std::vector<uint16_t>& aSetOffsets, size_t aCount,
                                  TSubTable& aData) const {
    // aCount must not exceed the number of offsets; both callers clamp it.
    for (size_t i = 0; i < aCount; ++i) {
        // An offset of 0 means no rules for this coverage entry or class. Skipping it leaves a gap
        // in the numbering, which is why a set keeps its Index.
        if (aSetOffsets[i] == 0) continue;
        TByteReader set = TableAt(aTable, aSetOffsets[i]);
        TRuleSet& ruleSet = aData.Sets.emplace_back();
        ruleSet.Index = i;
        for (uint16_t ruleOffset : ReadCountedWords(set)) {
            // Rule offsets count from their set: a set at 40 and a rule offset of 12 give 52 from
            // the start of the sub-table. The 64-bit sum can pass 65535 without wrapping.
            TByteReader rule = TableAt(aTable, int64_t(aSetOffsets[i]) + ruleOffset);
            ruleSet.Rules.push_back(ReadRuleBody(rule, true));
        }
    }
}

void TContextReader::ReadFormat1(const TByteReader& aTable, TByteReader& aReader,
                                 TSubTable& aData) const {
    RequireBytes(aReader, 2);
    const uint16_t coverageOffset = aReader.U16();
    const std::vector<uint16_t> setOffsets = ReadCountedWords(aReader);
    TOpenTypeCoverageTable coverage(fSub.FeatureSet());
    ReadCoverageAt(aTable, coverageOffset, coverage);
    aData.Coverage = coverage.Glyphs();
    // Set i belongs to coverage entry i, so a set beyond the coverage has no first glyph. With 5
    // sets and 3 covered glyphs, 3 sets are read.
    size_t count = setOffsets.size();
    if (aData.Coverage.size() != count) {
        TWarningCollector::AddFmt(
            QStringLiteral("Coverage table count (%d) does not match ChainSubRulSetCount (%d)"),
            {int32_t(aData.Coverage.size()), int32_t(count)});
        count = std::min(count, aData.Coverage.size());
    }
    ReadRuleSets(aTable, setOffsets, count, aData);
}

void TContextReader::ReadFormat2(const TByteReader& aTable, TByteReader& aReader,
                                 TSubTable& aData) const {
    uint16_t coverageOffset = 0;
    std::vector<uint16_t> setOffsets;
    if (fSub.Chained()) {
        RequireBytes(aReader, 8);
        coverageOffset = aReader.U16();
        // Braced initialisers are evaluated from left to right, so the offsets are read in file
        // order. The kinds index this array, so their values must follow the same order:
        // backtrack, input, lookahead.
        const uint16_t classDefOffsets[3] = {aReader.U16(), aReader.U16(), aReader.U16()};
        setOffsets = ReadCountedWords(aReader);
        for (TContextSequenceKind kind : kContextSequenceKinds)
            ReadClassDefAt(aTable, classDefOffsets[kind], aData.ClassDefs[kind]);
    } else {
        RequireBytes(aReader, 4);
        coverageOffset = aReader.U16();
        const uint16_t classDefOffset = aReader.U16();
        if (classDefOffset == 0)
            throw EOTLFTableReaderException(QStringLiteral("ClassDef table offset is 0 ?"));
        setOffsets = ReadCountedWords(aReader);
        // The plain form has one class definition, for the input. The other two stay empty, and no
        // rule body of this form has entries for them.
        ReadClassDefAt(aTable, classDefOffset, aData.ClassDefs[cskInput]);
    }
    TOpenTypeCoverageTable coverage(fSub.FeatureSet());
    ReadCoverageAt(aTable, coverageOffset, coverage);
    aData.Coverage = coverage.Glyphs();
    // Class values from 1 number the classes after class0.
    const size_t numbered = size_t(std::max(aData.ClassDefs[cskInput].ClassCount(), 1));
    ReadRuleSets(aTable, setOffsets, std::min(setOffsets.size(), numbered), aData);
}

void TContextReader::ReadFormat3(const TByteReader& aTable, TByteReader& aReader,
                                 TSubTable& aData) const {
    // This format has a single rule and stores a coverage for the first input glyph too, so
    // nothing is implied.
    aData.Rule = ReadRuleBody(aReader, false);
    if (aData.Rule.Input.empty()) return;
    // The coverages the rule needs, up to the first that gives no class: the
    // rule is left out there, and what follows it is never looked at.
    for (TContextSequenceKind kind : kContextSequenceKinds) {
        const std::vector<uint16_t>& offsets = kind == cskBackTrack ? aData.Rule.BackTrack
                                               : kind == cskInput   ? aData.Rule.Input
                                                                    : aData.Rule.LookAhead;
        for (uint16_t offset : offsets) {
            // A coverage is loaded once, however many positions point to it.
            auto [at, added] = aData.Coverages.try_emplace(offset);
            if (added) {
                TOpenTypeCoverageTable coverage(fSub.FeatureSet());
                ReadCoverageAt(aTable, offset, coverage);
                at->second = coverage.Glyphs();
            }
            // This test must agree with ClassOfGlyphIds, which returns null for the same lists.
            // CommitFormat3 goes through the kinds in the same order and stops at the first null,
            // so it does not ask for an offset left unloaded here.
            if (!AnyGlyphValid(at->second)) return;
        }
    }
}

// Without a font container any id counts as valid, but an empty list still gives false.
bool TContextReader::AnyGlyphValid(const std::vector<GlyphID>& aGlyphs) const {
    const TFontContainer* font = fSub.FeatureSet()->FontContainer();
    return std::any_of(aGlyphs.begin(), aGlyphs.end(), [font](GlyphID aGlyph) {
        return font == nullptr || font->ValidGlyphId(aGlyph);
    });
}

// --- filling the sub-table

void TContextReader::CommitFormat1(const TSubTable& aData) {
    TGlyphClassList& classes = fSub.FeatureSet()->GlyphClasses();
    const TFontContainer* font = fSub.FeatureSet()->FontContainer();
    const auto valid = [font](uint16_t aGlyph) {
        return font == nullptr || font->ValidGlyphId(aGlyph);
    };
    // A glyph the font lacks fails the whole sequence: leaving out just that position would shift
    // the later ones and change what the rule matches. Classes already added to the list go away
    // with the discarded rule.
    const auto classesOf = [&](const std::vector<uint16_t>& aGlyphs,
                               TGlyphClassReferenceList& aList) {
        for (uint16_t glyph : aGlyphs) {
            if (!valid(glyph)) return false;
            aList.Add(classes.ForceByGlyphId(glyph));
        }
        return true;
    };
    bool dropped = false;
    // A shaper finds a glyph's first entry in the coverage: the rule set of a
    // later entry for the same glyph is never reached.
    std::vector<bool> reached(aData.Coverage.size());
    std::bitset<65536> seen;
    for (size_t i = 0; i < aData.Coverage.size(); ++i) {
        // Coverage 5, 9, 5 gives true, true, false.
        reached[i] = !seen.test(aData.Coverage[i]);
        seen.set(aData.Coverage[i]);
    }
    for (const TRuleSet& set : aData.Sets) {
        const uint16_t first = aData.Coverage[set.Index];
        if (!reached[set.Index]) continue;
        for (const TRuleBody& body : set.Rules) {
            auto rule = std::make_unique<TContextRule>(fSub.FeatureSet());
            bool ok = valid(first);
            // The first glyph comes from the coverage and must go in before the rest of the input,
            // because classesOf appends.
            if (ok) rule->Input().Add(classes.ForceByGlyphId(first));
            AddRecords(body.Records, *rule);
            // An input count of 0 has to be refused explicitly, or the rule would be kept with the
            // covered glyph as its input.
            ok = ok && body.InputCount > 0 && classesOf(body.BackTrack, rule->BackTrack()) &&
                 classesOf(body.Input, rule->Input()) &&
                 classesOf(body.LookAhead, rule->LookAhead());
            if (ok)
                fSub.Rules().Add(std::move(rule));
            else
                dropped = true;
        }
    }
    if (dropped)
        TWarningCollector::Add(QStringLiteral(
            "Context rules naming glyphs outside the font were left out of a sub-table"));
}

void TContextReader::CommitFormat2(const TSubTable& aData) {
    const TOTClassDef* classDefs = aData.ClassDefs;
    // The kinds number their classes separately: value 2 may be one class in the backtrack and
    // another in the lookahead.
    std::vector<TGlyphClass*> numbering[3];
    for (TContextSequenceKind kind : kContextSequenceKinds)
        ClassDefToClasses(classDefs[kind], numbering[kind]);

    // The coverage limits the first glyph: a first class takes only its
    // covered glyphs, and class 0 there stands for the covered glyphs that
    // are in no input class.
    TGlyphIdBits covered;
    for (GlyphID glyph : aData.Coverage)
        covered.set(glyph);
    // Coverage 3, 4, 5 with a class 1 of glyphs 4 and 8 gives 3 and 5 for set 0, and 4 for set 1.
    // The result is null when no valid glyph is left, and the rules of the set are then dropped.
    const auto firstClass = [&](size_t aSet) -> TGlyphClass* {
        std::vector<uint16_t> glyphs;
        if (aSet == 0) {
            TGlyphIdBits classed;
            for (int32_t value = 1; value < classDefs[cskInput].ClassCount(); ++value)
                for (GlyphID glyph : classDefs[cskInput].GetClass(value)->Glyphs())
                    classed.set(glyph);
            for (GlyphID glyph : aData.Coverage)
                if (!classed[glyph]) glyphs.push_back(glyph);
            return ClassOfGlyphIds(glyphs);
        }
        const TOTGlyphClass* values = classDefs[cskInput].GetClass(int32_t(aSet));
        for (GlyphID glyph : values->Glyphs())
            if (covered[glyph]) glyphs.push_back(glyph);
        // When the coverage holds the full class, the numbered class is used itself, so first and
        // later positions share one object.
        if (glyphs.size() == size_t(values->Count())) return numbering[cskInput][aSet];
        return ClassOfGlyphIds(glyphs);
    };

    TGlyphClass* class0 = fSub.FeatureSet()->GlyphClasses().Class0();
    // A value beyond the numbering, or of a class without glyphs, can match no glyph.
    const auto classesOf = [&](const std::vector<uint16_t>& aValues, TContextSequenceKind aKind,
                               TGlyphClassReferenceList& aList) {
        for (uint16_t value : aValues) {
            // Values come straight from the font data, so the bound is checked before indexing. A
            // null entry is a class with no valid glyph.
            if (value >= numbering[aKind].size() || numbering[aKind][value] == nullptr)
                return false;
            aList.Add(value == 0 ? class0 : numbering[aKind][value]);
        }
        return true;
    };
    bool dropped = false;
    for (const TRuleSet& set : aData.Sets) {
        // Worked out once per set, since its rules share the first class.
        TGlyphClass* first = firstClass(set.Index);
        for (const TRuleBody& body : set.Rules) {
            auto rule = std::make_unique<TContextRule>(fSub.FeatureSet());
            bool ok = first != nullptr;
            if (ok) rule->Input().Add(first);
            AddRecords(body.Records, *rule);
            ok = ok && body.InputCount > 0 &&
                 classesOf(body.BackTrack, cskBackTrack, rule->BackTrack()) &&
                 classesOf(body.Input, cskInput, rule->Input()) &&
                 classesOf(body.LookAhead, cskLookAhead, rule->LookAhead());
            if (ok)
                fSub.Rules().Add(std::move(rule));
            else
                dropped = true;
        }
    }
    // This has to follow the loop that adds the rules, because a class is excluded when no rule
    // uses it.
    for (TContextSequenceKind kind : kContextSequenceKinds)
        ComputeExclusions(numbering[kind], kind);
    if (dropped)
        TWarningCollector::Add(QStringLiteral(
            "Context rules naming classes without glyphs were left out of a sub-table"));
}

void TContextReader::CommitFormat3(const TSubTable& aData) {
    const TRuleBody& body = aData.Rule;
    // Positions with the same coverage offset share one class. Null results are remembered as
    // well.
    std::map<uint16_t, TGlyphClass*> made;
    const auto classAt = [&](uint16_t aOffset) -> TGlyphClass* {
        const auto it = made.find(aOffset);
        if (it != made.end()) return it->second;
        TGlyphClass* result = ClassOfGlyphIds(aData.Coverages.at(aOffset));
        made.emplace(aOffset, result);
        return result;
    };
    auto rule = std::make_unique<TContextRule>(fSub.FeatureSet());
    const auto classesOf = [&](const std::vector<uint16_t>& aOffsets,
                               TGlyphClassReferenceList& aList) {
        for (uint16_t offset : aOffsets) {
            TGlyphClass* glyphClass = classAt(offset);
            if (glyphClass == nullptr) return false;
            aList.Add(glyphClass);
        }
        return true;
    };
    AddRecords(body.Records, *rule);
    // The input check must come first: without input ReadFormat3 loads no coverages, and at() in
    // classAt would throw for a backtrack offset.
    if (!body.Input.empty() && classesOf(body.BackTrack, rule->BackTrack()) &&
        classesOf(body.Input, rule->Input()) && classesOf(body.LookAhead, rule->LookAhead()))
        fSub.Rules().Add(std::move(rule));
    else
        TWarningCollector::Add(
            QStringLiteral("A context rule with an empty coverage was left out of a sub-table"));
}

// Returns null when no valid glyph is left, which callers treat as a class that matches nothing. A
// single glyph goes through ForceByGlyphId, as the glyphs of format 1 do, and the matcher can then
// compare it directly. Larger groups become a class of their own.
TGlyphClass* TContextReader::ClassOfGlyphIds(const std::vector<uint16_t>& aGlyphs) {
    TGlyphClassList& classes = fSub.FeatureSet()->GlyphClasses();
    const TFontContainer* font = fSub.FeatureSet()->FontContainer();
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
    // ForceByClass takes the owner by reference and gives the class to use through result, so
    // created is not touched afterwards. A name is made just when it returns true.
    if (classes.ForceByClass(created, result)) classes.CreateUniqueContextClassName(result);
    return result;
}

void TContextReader::ClassDefToClasses(const TOTClassDef& aClassDef,
                                       std::vector<TGlyphClass*>& aList) {
    // The index in the list is the class value, so a class without valid glyphs keeps its place as
    // null. Values 1 to 3 with an empty 2 give class0, A, null, C.
    aList.assign(1, fSub.FeatureSet()->GlyphClasses().Class0());
    for (int32_t value = 1; value < aClassDef.ClassCount(); ++value)
        aList.push_back(ClassOfGlyphIds(aClassDef.GetClass(value)->Glyphs()));
}

// Lists the numbered classes that no rule names for this kind. With classes 1 and 2 defined and
// rules using 0 and 1, a glyph of class 2 would pass as class 0 if class 2 were not listed. A
// class replaced by a narrower first class also lands here unless another rule position uses it,
// which keeps its uncovered glyphs out of class 0.
void TContextReader::ComputeExclusions(const std::vector<TGlyphClass*>& aNumbering,
                                       TContextSequenceKind aKind) {
    for (size_t value = 1; value < aNumbering.size(); ++value) {
        TGlyphClass* glyphClass = aNumbering[value];
        // Null entries have no glyphs to exclude, and the Contains test keeps a class from being
        // listed twice.
        if (glyphClass == nullptr || fSub.Exclusions(aKind).Contains(glyphClass)) continue;
        const bool used = std::any_of(
            fSub.Rules().begin(), fSub.Rules().end(),
            [&](const TContextRule* aRule) { return aRule->Sequence(aKind).Contains(glyphClass); });
        if (!used) fSub.Exclusions(aKind).Add(glyphClass);
    }
}

}  // namespace qm
