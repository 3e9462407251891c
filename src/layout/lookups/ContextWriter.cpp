/*
 * Writes one context sub-table as chained-context data in format 1, 2 or 3. Write records where
 * the sub-table begins and hands over to the writer of the chosen format. Formats 1 and 2 sort the
 * rules, gather the glyphs that can start one into a coverage table and write one rule set per
 * first class. Format 3 writes the coverage tables of a single rule, position by position. The
 * three share RuleRecord for the lookups a rule calls, and place coverage tables, class
 * definitions and rule sets through the optimizer, so the order of the calls is the layout of the
 * sub-table.
 */
#include "layout/lookups/ContextWriter.h"

#include <algorithm>
#include <bitset>
#include <functional>
#include <unordered_map>

#include "fontdata/FontException.h"
#include "fontdata/StreamPrimitives.h"
#include "glyph/container/GlyphContainer.h"
#include "layout/coverage/ClassDef.h"
#include "layout/coverage/CoverageTable.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/gpos/TableOptimizer.h"
#include "layout/lookups/ContextLookup.h"
#include "rtl/Format.h"
#include "rtl/Streams.h"

namespace qm {

namespace {

// One bit per possible glyph id, on the stack: a heap block of this size per
// sub-table made the allocator gather its freed small blocks every time.
using TGlyphIdBits = std::bitset<size_t(kMaxGlyphTableEntries)>;

// The body of one chained rule as written: glyph ids (format 1) or class
// values (format 2), the input without its first entry.
TChainedRuleRecord RuleRecord(
    const TContextRule& aRule,
    const std::function<uint16_t(TContextSequenceKind, const TGlyphClass*)>& aValue) {
    TChainedRuleRecord record;
    for (const TGlyphClass* glyphClass : aRule.BackTrack())
        record.Backtrack.push_back(aValue(cskBackTrack, glyphClass));
    // The count includes the first entry although Input leaves it out: three input classes give
    // InputCount 3 and two values.
    record.InputCount = uint16_t(aRule.Input().Count());
    for (qsizetype k = 1; k < aRule.Input().Count(); ++k)
        record.Input.push_back(aValue(cskInput, aRule.Input().Items(k)));
    for (const TGlyphClass* glyphClass : aRule.LookAhead())
        record.Lookahead.push_back(aValue(cskLookAhead, glyphClass));
    // References without a table or with a negative id are left out, so Lookups can be shorter
    // than the rule's own list. The ids are written as they stand and must be current by now.
    for (const TContextSubstTable* lookup : aRule.SubstTables())
        if (lookup->Table() != nullptr && lookup->Table()->Id234() >= 0)
            record.Lookups.push_back(
                {uint16_t(lookup->Sequence()), uint16_t(lookup->Table()->Id234())});
    return record;
}

}  // namespace

TContextWriter::TContextWriter(TAbstractContextBaseLookupSub& aSub) : fSub(aSub) {}

void TContextWriter::Write(TStream& aStream, TTableOptimizer& aOptimizer) {
    // Taken before the format word is written, so it is the position of the sub-table's first
    // byte.
    aOptimizer.SetSubOffset(aStream.Position());
    switch (fSub.FormatFor()) {
        case 1:
            WriteFormat1(aStream, aOptimizer);
            break;
        case 2:
            WriteFormat2(aStream, aOptimizer);
            break;
        // A format other than 1 or 2 ends up here as well.
        default:
            WriteFormat3(aStream, aOptimizer);
            break;
    }
}

// Adds each glyph that can stand at the first input position once, with a bit per glyph id in
// place of a search through the table.
void TContextWriter::BuildFirstGlyphCoverage(TOpenTypeCoverageTable& aCoverage) const {
    aCoverage.Clear();
    TGlyphIdBits seen;
    const auto add = [&](const TGlyphClass* aClass) {
        for (const TGlyphContainer* glyph : aClass->Glyphs()) {
            const int32_t index = glyph->GlyphIndex();
            // The range tests must come before the bit is read, since the bitset does not check
            // its index.
            if (index < 0 || index >= kMaxGlyphTableEntries || seen[size_t(index)]) continue;
            seen.set(size_t(index));
            aCoverage.Add(GlyphID(index));
        }
    };
    for (const TContextRule* rule : fSub.Rules())
        if (!rule->IsEmpty()) add(rule->Input().Items(0));
    // Coverage deals with the first position alone, so of the input exclusions just the first
    // class counts.
    if (!fSub.Exclusions(cskInput).IsEmpty()) add(fSub.Exclusions(cskInput).Items(0));
    // A coverage table lists its glyphs in ascending order, but they were added in the order of
    // the rules.
    aCoverage.SortByGlyphIndex();
}

namespace {

// Consecutive rules with an equal first input class, in rule order.
struct TClassTreeItem {
    const TGlyphClass* GlyphClass;
    std::vector<const TContextRule*> Rules;
};

// Compares a rule with the last group only, so equal classes must be neighbours to meet: first
// classes A, A, B, A give three groups. Empty rules are left out.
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

void TContextWriter::WriteFormat1(TStream& aStream, TTableOptimizer& aOptimizer) {
    // Sorted first, as ClassTree joins only neighbouring rules.
    fSub.Rules().SortByClass();
    TOpenTypeCoverageTable coverage(fSub.FeatureSet());
    BuildFirstGlyphCoverage(coverage);
    const std::vector<TClassTreeItem> tree = ClassTree(fSub.Rules());
    WriteUInt16BE(aStream, 1);
    // The position is read before the outer write runs, so the optimizer gets the place of the
    // very field that will hold the offset.
    WriteUInt16BE(aStream, uint16_t(aOptimizer.OptStoreCoverage(aStream, aStream.Position(),
                                                                ofuint16, coverage)));
    WriteUInt16BE(aStream, uint16_t(tree.size()));
    // One glyph id stands for the whole class here, so format 1 expresses a rule fully only where
    // each of its classes holds a single glyph.
    const auto glyphOf = [](TContextSequenceKind, const TGlyphClass* aClass) {
        return uint16_t(aClass->PrimaryGlyphIndex());
    };
    for (const TClassTreeItem& item : tree) {
        // The rules of a group keep their order, because shaping takes the first rule of a set
        // that matches.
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
    // class0 is entered by object but not by glyphs, so another class object that holds the same
    // glyphs gets a value of its own.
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
        // Different classes can share a hash, so Matches decides on each candidate.
        const auto [first, last] = fByGlyphs.equal_range(GlyphsHash(*aClass));
        for (auto it = first; it != last; ++it)
            if (fList[size_t(it->second)]->Matches(*aClass)) return it->second;
        return -1;
    }
    void AddUnique(const TGlyphClass* aClass) {
        if (ValueOf(aClass) >= 0) return;
        // The size before the insertion is the next free value: class0 holds 0, so the first class
        // added gets 1.
        const int32_t value = int32_t(fList.size());
        fList.push_back(aClass);
        fByObject.emplace(aClass, value);
        fByGlyphs.emplace(GlyphsHash(*aClass), value);
    }

private:
    // Runs over glyph addresses in list order, so it holds for this run of the program only and
    // finds an equal class only if its glyphs stand in the same order.
    static size_t GlyphsHash(const TGlyphClass& aClass) {
        size_t hash = aClass.Glyphs().size();
        for (const TGlyphContainer* glyph : aClass.Glyphs())
            hash ^= std::hash<const TGlyphContainer*>()(glyph) + 0x9e3779b97f4a7c15ull +
                    (hash << 6) + (hash >> 2);
        return hash;
    }

    const TGlyphClass* fClass0;
    // The position in this list is the class value; both maps store such positions.
    std::vector<const TGlyphClass*> fList;
    std::unordered_map<const TGlyphClass*, int32_t> fByObject;
    std::unordered_multimap<size_t, int32_t> fByGlyphs;
};

}  // namespace

void TContextWriter::WriteFormat2(TStream& aStream, TTableOptimizer& aOptimizer) {
    fSub.Rules().SortByClass();
    const TGlyphClass* class0 = fSub.FeatureSet()->GlyphClasses().Class0();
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
    // Numbered first to keep their values low, since the array of rule sets is as long as the
    // highest first class value plus one.
    for (const TContextRule* rule : fSub.Rules())
        if (!rule->IsEmpty()) addUnique(cskInput, rule->Input().Items(0));
    for (const TContextRule* rule : fSub.Rules())
        for (TContextSequenceKind kind : kContextSequenceKinds)
            for (const TGlyphClass* glyphClass : rule->Sequence(kind))
                addUnique(kind, glyphClass);
    for (TContextSequenceKind kind : kContextSequenceKinds)
        for (const TGlyphClass* glyphClass : fSub.Exclusions(kind))
            addUnique(kind, glyphClass);

    TOTClassDef classDefs[3];
    for (TContextSequenceKind kind : kContextSequenceKinds) {
        // Starts afresh for each kind, as one glyph may have value 1 in the input and 3 in the
        // lookahead.
        TGlyphIdBits placed;
        // Value 0 is not written out: it applies to the glyphs the definition does not list.
        for (size_t k = 1; k < numbering[kind].size(); ++k) {
            if (numbering[kind][k] == class0)
                throw FontException(Format(
                    QStringLiteral("The context lookup \"%s\" holds the class of all other "
                                   "glyphs at class value %d, where it cannot be written"),
                    {fSub.Parent() != nullptr ? fSub.Parent()->Name() : QString(), int32_t(k)}));
            classDefs[kind].ForceClass(uint32_t(k));
            // A glyph keeps the first value it gets: a class definition gives one per glyph.
            for (const TGlyphContainer* glyph : numbering[kind][k]->Glyphs()) {
                // With {a, b} at value 1 and {b, c} at value 2, b stays at 1 and only c is added
                // to 2.
                const int32_t index = glyph->GlyphIndex();
                if (index < 0 || index >= kMaxGlyphTableEntries || placed[size_t(index)]) continue;
                placed.set(size_t(index));
                classDefs[kind].AddSingle(uint32_t(k), GlyphID(index));
            }
        }
    }
    TOpenTypeCoverageTable coverage(fSub.FeatureSet());
    BuildFirstGlyphCoverage(coverage);
    const std::vector<TClassTreeItem> tree = ClassTree(fSub.Rules());
    WriteUInt16BE(aStream, 2);
    // The format wants coverage first, then the class definitions for backtrack, input and
    // lookahead, so the loop below depends on the order of kContextSequenceKinds.
    aOptimizer.OptStoreInstantCoverage(aStream, coverage);
    for (TContextSequenceKind kind : kContextSequenceKinds)
        aOptimizer.OptStoreInstantClassDefinition(aStream, classDefs[kind]);
    // The rule sets by the value of their first class.
    std::vector<const TClassTreeItem*> sets;
    for (const TClassTreeItem& item : tree) {
        const int32_t value = valueOf(cskInput, item.GlyphClass);
        // The index is the class value and gaps stay null: first classes at values 1 and 2 give
        // three entries, with entry 0 null unless a rule starts with class0.
        if (size_t(value) >= sets.size()) sets.resize(size_t(value) + 1, nullptr);
        if (sets[size_t(value)] == nullptr) sets[size_t(value)] = &item;
    }
    // The cast would turn -1 into 65535; the loops above have numbered the classes of the rules,
    // so none is met here.
    const auto classValue = [&](TContextSequenceKind aKind, const TGlyphClass* aClass) {
        return uint16_t(valueOf(aKind, aClass));
    };
    WriteUInt16BE(aStream, uint16_t(sets.size()));
    for (const TClassTreeItem* item : sets) {
        if (item == nullptr) {
            // A zero offset tells the reader that no rule starts with this class.
            WriteUInt16BE(aStream, 0);
            continue;
        }
        // Groups A, B, A give one set for A, holding the rules of the first group and then those
        // of the third. Comparing addresses is valid because both items are elements of tree.
        std::vector<TChainedRuleRecord> records;
        // Items of an equal first class later in the tree join the first one.
        for (const TClassTreeItem& other : tree)
            if (&other == item || (&other > item && other.GlyphClass->Matches(*item->GlyphClass)))
                for (const TContextRule* rule : other.Rules)
                    records.push_back(RuleRecord(*rule, classValue));
        aOptimizer.OptStoreInstantFormat2ClassSet(aStream, records);
    }
}

void TContextWriter::WriteFormat3(TStream& aStream, TTableOptimizer& aOptimizer) {
    WriteUInt16BE(aStream, 3);
    if (fSub.Rules().IsEmpty()) {
        // Without a rule the counts of backtrack, input, lookahead and lookups are each 0.
        for (int k = 0; k < 4; ++k)
            WriteUInt16BE(aStream, 0);
        return;
    }
    // Format 3 has room for one rule, so the first is written.
    const TContextRule* rule = fSub.Rules().Items(0);
    for (TContextSequenceKind kind : kContextSequenceKinds) {
        const TGlyphClassReferenceList& list = rule->Sequence(kind);
        // Unlike the rule records of formats 1 and 2, the input here covers its first position
        // too.
        WriteUInt16BE(aStream, uint16_t(list.Count()));
        for (const TGlyphClass* glyphClass : list) {
            TOpenTypeCoverageTable coverage(fSub.FeatureSet());
            glyphClass->BuildCoverageTable(coverage);
            auto& ids = coverage.Glyphs();
            // std::unique drops only neighbouring duplicates, so this counts on equal ids standing
            // together.
            ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
            aOptimizer.OptStoreInstantCoverage(aStream, coverage);
        }
    }
    // Only the lookups of the record are used, so a constant will do for the class values.
    const TChainedRuleRecord record =
        RuleRecord(*rule, [](TContextSequenceKind, const TGlyphClass*) { return uint16_t(0); });
    // Counted from the record and not from the rule, since RuleRecord may have left lookups out.
    WriteUInt16BE(aStream, uint16_t(record.Lookups.size()));
    for (const auto& [sequence, index] : record.Lookups) {
        WriteUInt16BE(aStream, sequence);
        WriteUInt16BE(aStream, index);
    }
}

}  // namespace qm
