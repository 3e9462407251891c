/*
 * Replaces a single glyph when the glyphs before and after it match a context (GSUB lookup type
 * 8). Each sub-table owns one rule with backtrack classes, lookahead classes and references to
 * single substitution lookups that supply the replacements. It works in one of two states:
 * normally it goes through those references, while after PrepareForExport it uses the flat list of
 * glyph pairs in fList and the references are gone. Matching, saving and the emptiness test
 * therefore look at fPreparedForExport first. Loading from a font goes the other way and puts the
 * pairs into a temporary single lookup that the rule refers to.
 */
#include "layout/gsub/ReverseChaining.h"

#include <algorithm>

#include "fontdata/ByteReader.h"
#include "fontdata/StreamPrimitives.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "layout/LayoutExceptions.h"
#include "layout/coverage/CoverageTable.h"
#include "layout/coverage/TableBytes.h"
#include "layout/featureset/Explorer.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/gpos/TableOptimizer.h"
#include "layout/lookups/LookupRegistry.h"
#include "layout/runs/GlyphRun.h"
#include "layout/runs/ShapingTrace.h"
#include "layout/tables/LayoutTableBytes.h"
#include "rtl/Format.h"
#include "rtl/Streams.h"

namespace qm {

namespace {

// ApplyToRun raises the segment's depth before comparing, so a call that takes it from 99 to 100
// stores no substitution.
constexpr int32_t kMaxContextDepth = 100;

// Explorer node that shows the rule's name. It keeps a plain pointer to a rule the sub-table owns,
// so it must not be used after that sub-table is gone.
class TOTLFExplorerReverseRule : public TOTLFExplorerAction {
public:
    TOTLFExplorerReverseRule(TOTLFExplorerBase* aParent, TContextRule* aRule)
        : TOTLFExplorerAction(aParent), fRule(aRule) {}
    QString DisplayName() const override { return fRule->Name(); }

private:
    TContextRule* fRule;
};

// Null both for a reference without a table and for one to another kind of lookup, so callers have
// to test the result.
const TGSUBSingleLookup* SingleLookupOf(const TContextSubstTable* aRecord) {
    return dynamic_cast<const TGSUBSingleLookup*>(aRecord->Table());
}

}  // namespace

TGSUBRevChainingContextLookupSub::TGSUBRevChainingContextLookupSub(
    TOpenTypeFeatureSet* aFeatureSet, TAbstractFeatureSetLookup* aParent)
    : TAbstractFeatureSetLookupSub(aFeatureSet, aParent),
      fRule(std::make_unique<TContextRule>(aFeatureSet)) {}

TGSUBRevChainingContextLookupSub::~TGSUBRevChainingContextLookupSub() = default;

bool TGSUBRevChainingContextLookupSub::Empty() const {
    // A flattened sub-table without context still substitutes everywhere.
    return fPreparedForExport ? fList.empty() : fRule->SubstTables().IsEmpty();
}

// Also leaves the export state, so the sub-table works through its rule's references again.
void TGSUBRevChainingContextLookupSub::Clear() {
    TAbstractFeatureSetLookupSub::Clear();
    fRule->Clear();
    fList.clear();
    fPreparedForExport = false;
}

void TGSUBRevChainingContextLookupSub::AssignGY14(const TAbstractFeatureSetObject& aSource) {
    TAbstractFeatureSetLookupSub::AssignGY14(aSource);
    // The cast is unchecked: the source has to be a sub-table of this same class.
    const auto& source = static_cast<const TGSUBRevChainingContextLookupSub&>(aSource);
    fRule->AssignGY14(*source.fRule);
    fPreparedForExport = source.fPreparedForExport;
    if (source.FeatureSet() == FeatureSet()) fList = source.fList;
}

void TGSUBRevChainingContextLookupSub::RemoveClass(TGlyphClass* aClass) {
    // The whole rule goes, not just the class: with one position missing, the remaining classes
    // would move up and match other text.
    if (fRule->BackTrack().Contains(aClass) || fRule->LookAhead().Contains(aClass)) fRule->Clear();
}

// Collects the glyph pairs of all single lookups the rule refers to. It reads nothing but the
// rule, so it gives an empty list once PrepareForExport has cleared the references.
void TGSUBRevChainingContextLookupSub::BuildFlatList(TFlatItemList& aList) const {
    aList.clear();
    TFlatItemList pairs;
    for (const TContextSubstTable* record : fRule->SubstTables()) {
        const TGSUBSingleLookup* single = SingleLookupOf(record);
        if (single == nullptr) continue;
        for (const TAbstractFeatureSetLookupSub* sub : single->SubTables()) {
            static_cast<const TGSUBSingleLookupSub*>(sub)->GetFlatList(pairs);
            aList.insert(aList.end(), pairs.begin(), pairs.end());
        }
    }
    // SaveToFontStream writes the left glyphs as a coverage and the right ones as a parallel
    // array, so the list has to be in glyph order and without repeats.
    aList.SortByGlyphIdUnique();
}

void TGSUBRevChainingContextLookupSub::PrepareForExport() {
    // A second run would rebuild fList from the cleared references and lose the pairs.
    if (fPreparedForExport) return;
    BuildFlatList(fList);
    fPreparedForExport = true;
    // Only after the list is built, since BuildFlatList reads these references.
    fRule->SubstTables().Clear();
}

bool TGSUBRevChainingContextLookupSub::UsesLookup(const TAbstractFeatureSetLookup* aLookup) const {
    return fRule->SubstTables().UsesTable(aLookup);
}

int32_t TGSUBRevChainingContextLookupSub::GetMaxContext() const {
    qsizetype substitutes = int32_t(fList.size());
    if (!fPreparedForExport) {
        TFlatItemList pairs;
        BuildFlatList(pairs);
        substitutes = qsizetype(pairs.size());
    }
    return int32_t(substitutes + fRule->LookAhead().Count());
}

// Works in three steps: rule out impossible positions, test glyph and context without changing the
// run, then store the substitution. True means that the rule matched, even if no referenced lookup
// then changed anything.
bool TGSUBRevChainingContextLookupSub::ApplyToRun(TScriptSegment& aScriptSegment, int32_t aIndex,
                                                  int32_t aAlternateIndex) {
    TOTLFDebugData* trace = aScriptSegment.DebugData();
    if (trace != nullptr) trace->StoreBeginContextRuleRev();
    // Closes the trace entry opened above on every return path; it does nothing when there is no
    // trace.
    struct TEndRule {
        TOTLFDebugData* Trace;
        ~TEndRule() {
            if (Trace != nullptr) Trace->StoreEndContextRule();
        }
    } end{trace};
    const TAbstractFeatureSetLookup* lookup = Parent();
    const uint16_t flags = lookup->Flags();
    const TGlyphClass* filter = lookup->FilterClass();
    const TGlyphClassReferenceList& backTrack = fRule->BackTrack();
    const TGlyphClassReferenceList& lookAhead = fRule->LookAhead();
    // Quick bounds check before any glyph is read. With two backtrack classes and one lookahead
    // class, index 2 needs a run of at least four glyphs. Skipped glyphs are counted here, so the
    // walks below can still run out of text.
    if (aScriptSegment.AtBreakPoint() || !aScriptSegment.ValidIndex(aIndex) ||
        aScriptSegment.SkipsStart(aIndex, flags, filter) || aIndex < backTrack.Count() ||
        aScriptSegment.Count() < aIndex + lookAhead.Count() + 1 ||
        (aScriptSegment.OperateRangeActive() && aScriptSegment.OperateRangeLength < 1))
        return false;
    if (fPreparedForExport ? fList.empty() : fRule->SubstTables().IsEmpty()) return false;

    TGlyphContainer* glyph = aScriptSegment.Items(aIndex)->Glyph();
    bool covered = false;
    TGlyphContainer* substitute = nullptr;
    if (fPreparedForExport) {
        for (const TFlatListItem& pair : fList)
            if (pair.Left == glyph) {
                covered = true;
                // Only remembered here; it is stored once the context has matched too.
                substitute = pair.Right;
            }
    } else {
        for (const TContextSubstTable* record : fRule->SubstTables()) {
            const TGSUBSingleLookup* single = SingleLookupOf(record);
            if (single == nullptr) {
                // Other kinds of lookup are reported when tracing and otherwise passed over; the
                // remaining references still count.
                if (trace != nullptr)
                    trace->StoreError(
                        Format(QStringLiteral("Invalid substitution table %s as only single "
                                              "substitution tables are supported here"),
                               {record->Table() != nullptr ? record->Table()->Name() : QString()}));
                continue;
            }
            // Only asks whether some sub-table has the glyph as input. The replacement itself is
            // made by the referenced lookup at the end.
            for (const TAbstractFeatureSetLookupSub* sub : single->SubTables())
                if (static_cast<const TGSUBSingleLookupSub*>(sub)->IncludesGlyph(glyph))
                    covered = true;
        }
    }
    // Walks outwards from the glyph, so the first backtrack class is the nearest one. In the run B
    // A x with x at index 2, the first class is tested against A at 1 and the second against B at
    // 0. A mismatch clears covered and lets the walk go on, while running out of glyphs ends the
    // call.
    int32_t position = aIndex;
    for (const TGlyphClass* glyphClass : backTrack) {
        position = aScriptSegment.GetPrevCompGlyph(position, flags, filter);
        if (position < 0) return false;
        if (!glyphClass->ContainsGlyph(aScriptSegment.Items(position)->Glyph())) covered = false;
    }
    // Starts again from the input glyph, this time forwards; the first lookahead class is the next
    // glyph that is not skipped.
    position = aIndex;
    for (const TGlyphClass* glyphClass : lookAhead) {
        position = aScriptSegment.GetNextCompGlyph(position, flags, filter);
        if (position < 0) return false;
        if (!glyphClass->ContainsGlyph(aScriptSegment.Items(position)->Glyph())) covered = false;
    }
    if (!covered) return false;

    // The input is one glyph, so after the reset aIndex is the only position put in the sequence.
    aScriptSegment.ResetSequence();
    aScriptSegment.InSequence(aIndex);
    // Lowers the depth again on every way out, so that nested lookups and later calls see a
    // balanced count.
    struct TDepthScope {
        TScriptSegment& Segment;
        explicit TDepthScope(TScriptSegment& aSegment) : Segment(aSegment) { ++Segment.Depth; }
        ~TDepthScope() { --Segment.Depth; }
    } depth(aScriptSegment);
    // Nested too deeply: the rule reports a match but stores nothing, which ends the recursion.
    if (aScriptSegment.Depth >= kMaxContextDepth) return true;
    // Repeats the two walks to collect the names. Each step was found during matching with the
    // same flags and filter, so no position can be negative here.
    if (trace != nullptr) {
        QString text;
        if (!backTrack.IsEmpty()) {
            text += QStringLiteral(" BackTrack:");
            int32_t at = aIndex;
            for (qsizetype k = 0; k < backTrack.Count(); ++k) {
                at = aScriptSegment.GetPrevCompGlyph(at, flags, filter);
                text += u' ' + aScriptSegment.Items(at)->Glyph()->Name();
            }
        }
        text += QStringLiteral(" Input: ") + glyph->Name();
        if (!lookAhead.IsEmpty()) {
            text += QStringLiteral(" LookAhead:");
            int32_t at = aIndex;
            for (qsizetype k = 0; k < lookAhead.Count(); ++k) {
                at = aScriptSegment.GetNextCompGlyph(at, flags, filter);
                text += u' ' + aScriptSegment.Items(at)->Glyph()->Name();
            }
        }
        trace->StoreRuleMatch(Format(QStringLiteral("Match index %d :%s"), {aIndex, text}));
    }
    if (fPreparedForExport) {
        // The pair comes from the flat list, so there is no item to pass along.
        aScriptSegment.StoreSubstitutionSingle(aIndex, nullptr, glyph, substitute);
        return true;
    }
    for (TContextSubstTable* record : fRule->SubstTables()) {
        // The single input glyph is position 0 of the sequence. References are tried in order
        // until one applies.
        record->SetSequence(0);
        if (record->ApplyToRun(aScriptSegment, aIndex, aAlternateIndex, 1)) break;
    }
    return true;
}

// Of the rule's flags only ccfDelete is carried over to the sub-table, where SubTableDeletionRange
// and the lookup's DeleteMarkedGlyphs look for it.
void TGSUBRevChainingContextLookupSub::CalculateDeletionFlags() {
    fRule->CalculateDeletionFlags();
    fFlags.Clear();
    if (fRule->Flags().Contains(ccfDelete)) fFlags.Include(ccfDelete);
}

void TGSUBRevChainingContextLookupSub::DeleteMarkedGlyphs() {
    TAbstractFeatureSetLookupSub::DeleteMarkedGlyphs();
    // Only empties the rule; the sub-table itself is removed by the lookup's DeleteMarkedGlyphs,
    // going by the sub-table's own flags.
    if (fRule->Flags().Contains(ccfDelete)) fRule->Clear();
}

void TGSUBRevChainingContextLookupSub::ReferenceClasses(bool aIncludeSingle) {
    TAbstractFeatureSetLookupSub::ReferenceClasses(aIncludeSingle);
    fRule->ReferenceClasses(aIncludeSingle);
}

void TGSUBRevChainingContextLookupSub::ReferenceLookups(bool aIncludeRev) {
    // Without aIncludeRev the lookups used by this rule are not marked as referenced from here.
    if (aIncludeRev) fRule->SubstTables().ReferenceLookups(aIncludeRev);
}

void TGSUBRevChainingContextLookupSub::ReplaceLookup(TAbstractFeatureSetLookup* aOld,
                                                     TAbstractFeatureSetLookup* aNew) {
    fRule->SubstTables().ReplaceLookup(aOld, aNew);
}

void TGSUBRevChainingContextLookupSub::ResolveLookupReferences(
    const TFeatureSetLookupReferenceList* aLookupList) {
    fRule->SubstTables().ResolveLookupReferences(aLookupList);
}

// A class, when given, takes precedence over a glyph and is sought in the context only. A glyph is
// also sought among the inputs of the referenced single lookups. However many places match, the
// rule gets one node.
void TGSUBRevChainingContextLookupSub::BuildExplorer(TOTLFExplorerGroup& aGroup,
                                                     const TGlyphContainer* aGlyph,
                                                     const TGlyphClass* aGlyphClass) {
    bool found = false;
    if (aGlyphClass != nullptr) {
        found =
            fRule->BackTrack().Contains(aGlyphClass) || fRule->LookAhead().Contains(aGlyphClass);
    } else if (aGlyph != nullptr) {
        found =
            fRule->BackTrack().ContainsGlyph(aGlyph) || fRule->LookAhead().ContainsGlyph(aGlyph);
        for (const TContextSubstTable* record : fRule->SubstTables())
            if (const TGSUBSingleLookup* single = SingleLookupOf(record))
                for (const TAbstractFeatureSetLookupSub* sub : single->SubTables())
                    found = found ||
                            static_cast<const TGSUBSingleLookupSub*>(sub)->IncludesGlyph(aGlyph);
    }
    if (found) aGroup.AddNode<TOTLFExplorerReverseRule>(fRule.get());
}

// --- reading and writing

namespace {

// The glyphs of each coverage a counted list of offsets names, those the font
// has; a context position no glyph can fill never matches, so the sub-table
// is useless.
std::vector<std::vector<uint16_t>> ReadContextCoverages(const TByteReader& aTable,
                                                        TByteReader& aReader,
                                                        TOpenTypeFeatureSet* aFeatureSet) {
    const TFontContainer* font = aFeatureSet->FontContainer();
    std::vector<std::vector<uint16_t>> result;
    // Reading the counted list moves aReader on to whatever follows it, while the offsets
    // themselves count from the start of aTable; hence the two readers.
    for (uint16_t offset : ReadCountedWords(aReader)) {
        TOpenTypeCoverageTable coverage(aFeatureSet);
        ReadCoverageAt(aTable, offset, coverage);
        std::vector<uint16_t>& glyphs = result.emplace_back();
        // Without a font there is nothing to check against, and every glyph id is kept.
        for (uint16_t glyph : coverage.Glyphs())
            if (font == nullptr || font->ValidGlyphId(glyph)) glyphs.push_back(glyph);
        if (glyphs.empty())
            throw EOTLFTableReaderException(
                QStringLiteral("ReverseChainingContext: empty context coverage"));
    }
    return result;
}

}  // namespace

void TGSUBRevChainingContextLookupSub::AddCoverageClasses(
    const std::vector<std::vector<uint16_t>>& aCoverages, TGlyphClassReferenceList& aList) {
    TGlyphClassList& classes = FeatureSet()->GlyphClasses();
    for (const std::vector<uint16_t>& glyphs : aCoverages) {
        // A single glyph uses its own glyph class, so no named class is made for it.
        if (glyphs.size() == 1) {
            aList.Add(classes.ForceByGlyphId(glyphs[0]));
            continue;
        }
        std::unique_ptr<TGlyphClass> created = classes.AddGlyphClass(gcsFont, QString());
        for (uint16_t glyph : glyphs)
            created->AddGlyphByID(glyph);
        // From here on result is the class to use, not created, which ForceByClass receives by
        // reference. A context name is made only when that call returns true.
        TGlyphClass* result = nullptr;
        if (classes.ForceByClass(created, result)) classes.CreateUniqueContextClassName(result);
        // Added once per coverage, in order, because the place in the list is the place in the
        // context.
        aList.Add(result);
    }
}

void TGSUBRevChainingContextLookupSub::LoadFromFontBytes(const TByteReader& aTable) {
    // A copy moves through the header, so aTable stays at the start of the sub-table for resolving
    // offsets.
    TByteReader reader = aTable;
    // Covers the two 16-bit fields read next, the format and the coverage offset.
    RequireBytes(reader, 4);
    const uint16_t format = reader.U16();
    const uint16_t coverageOffset = reader.U16();
    if (format != 1)
        throw EOTLFTableReaderException(
            QStringLiteral("Unsupported ReverseChainSingleSubstFormat"));
    TOpenTypeCoverageTable coverage(FeatureSet());
    ReadCoverageAt(aTable, coverageOffset, coverage);
    // Backtrack comes before lookahead in the table, and both calls advance the same reader, so
    // their order matters. Everything is read and checked before the rule is filled, so a
    // malformed table throws without leaving half a rule.
    const auto backtrack = ReadContextCoverages(aTable, reader, FeatureSet());
    const auto lookahead = ReadContextCoverages(aTable, reader, FeatureSet());
    const std::vector<uint16_t> substitutes = ReadCountedWords(reader);
    // The two lists are parallel: coverage {5, 9} with substitutes {20, 21} means 5 to 20 and 9 to
    // 21. Unequal counts would leave a glyph without a partner.
    if (size_t(coverage.Count()) != substitutes.size())
        throw EOTLFTableReaderException(
            Format(QStringLiteral("ReverseChainingContext: Coverage(%d) and substition(%d) counts "
                                  "do not match!"),
                   {coverage.Count(), int32_t(substitutes.size())}));
    TFastGlyphIds fast(FeatureSet()->GlyphClasses());
    AddCoverageClasses(backtrack, fRule->BackTrack());
    AddCoverageClasses(lookahead, fRule->LookAhead());
    // The rule can only refer to lookups, so the pairs read from the font go into a temporary
    // single substitution lookup.
    TAbstractFeatureSetLookup* single =
        FeatureSet()->AddTempRevLookup(LayoutLookups().ByKind(TLookupKind::SingleSubstitution));
    // The cast relies on the lookup having been made as a single substitution just above.
    auto* sub = static_cast<TAbstractGSUBSimpleLookupSub*>(single->AddSubTable());
    TGlyphClassList& classes = FeatureSet()->GlyphClasses();
    const TFontContainer* font = FeatureSet()->FontContainer();
    for (size_t i = 0; i < substitutes.size(); ++i) {
        const uint16_t input = coverage.Glyphs()[i];
        // A pair with a glyph the font lacks is dropped whole; the shared index keeps the other
        // pairs matched.
        if (font != nullptr && (!font->ValidGlyphId(input) || !font->ValidGlyphId(substitutes[i])))
            continue;
        TGSUBSimpleItem* item = sub->Items().AddItem();
        item->Input().Add(classes.ForceByGlyphId(input));
        item->Output().Add(classes.ForceByGlyphId(substitutes[i]));
    }
    // Sequence index 0, the rule's one input glyph.
    fRule->SubstTables().Add(single, 0);
}

void TGSUBRevChainingContextLookupSub::SaveToFontStream(TStream& aStream,
                                                        TTableOptimizer& aOptimizer) {
    // Has to come before the first write, while the stream still stands at the start of the
    // sub-table.
    aOptimizer.SetSubOffset(aStream.Position());
    TFlatItemList built;
    const TFlatItemList* pairs = &fList;
    // Saving without PrepareForExport flattens into a local list and leaves the sub-table as it
    // was.
    if (!fPreparedForExport) {
        BuildFlatList(built);
        pairs = &built;
    }
    // Filled in the order of the pairs, the same order in which the substitutes are written at the
    // end; LoadFromFontBytes matches them by index.
    TOpenTypeCoverageTable coverage(FeatureSet());
    for (const TFlatListItem& pair : *pairs)
        coverage.Add(GlyphID(pair.Left->GlyphIndex()));
    WriteUInt16BE(aStream, 1);
    aOptimizer.OptStoreInstantCoverage(aStream, coverage);
    // Backtrack first, then lookahead, each with its count, just as the loader reads them.
    for (const TGlyphClassReferenceList* list : {&fRule->BackTrack(), &fRule->LookAhead()}) {
        WriteUInt16BE(aStream, uint16_t(list->Count()));
        for (const TGlyphClass* glyphClass : *list) {
            TOpenTypeCoverageTable classCoverage(FeatureSet());
            glyphClass->BuildCoverageTable(classCoverage);
            auto& ids = classCoverage.Glyphs();
            // Drops repeated ids, so {3, 3, 7} becomes {3, 7}. It removes neighbouring repeats
            // only and so needs equal ids to stand together.
            ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
            aOptimizer.OptStoreInstantCoverage(aStream, classCoverage);
        }
    }
    WriteUInt16BE(aStream, uint16_t(pairs->size()));
    for (const TFlatListItem& pair : *pairs)
        WriteUInt16BE(aStream, uint16_t(pair.Right->GlyphIndex()));
}

void TGSUBRevChainingContextLookupSub::LoadFromProjectStreamGY13(TStream& aStream,
                                                                 int32_t aVersion) {
    TAbstractFeatureSetLookupSub::LoadFromProjectStreamGY13(aStream, aVersion);
    // A leading 1 says that a rule follows; with another value nothing more is read and the rule
    // stays as it is.
    if (ReadInteger(aStream) == 1) fRule->LoadFromProjectStreamGY13(aStream, aVersion);
}

void TGSUBRevChainingContextLookupSub::SaveToProjectStreamGY14(TStream& aStream) const {
    TAbstractFeatureSetLookupSub::SaveToProjectStreamGY14(aStream);
    WriteInteger(aStream, 1);
    fRule->SaveToProjectStreamGY14(aStream);
}

void TGSUBRevChainingContextLookupSub::SaveToUndoStream(TStream& aStream) const {
    // Undo shares the project format, which is why LoadFromUndoStream reads it with the current
    // stream version.
    SaveToProjectStreamGY14(aStream);
}

void TGSUBRevChainingContextLookupSub::LoadFromUndoStream(TStream& aStream) {
    // Drops the old rule and the export state first, so that nothing of them mixes with what is
    // loaded.
    Clear();
    LoadFromProjectStreamGY13(aStream, kFeatureSetStreamVersion);
}

// --- the lookup

std::unique_ptr<TAbstractFeatureSetLookupSub> TGSUBRevChainingContextLookup::CreateSubTable() {
    return std::make_unique<TGSUBRevChainingContextLookupSub>(FeatureSet(), this);
}

void TGSUBRevChainingContextLookup::DeleteMarkedGlyphs() {
    TAbstractFeatureSetLookup::DeleteMarkedGlyphs();
    TFeatureSetLookupSubList& subs = SubTables();
    // Back to front, so that a deletion does not shift the indices still to be visited.
    for (qsizetype i = subs.Count() - 1; i >= 0; --i)
        if (static_cast<TGSUBRevChainingContextLookupSub*>(subs.Items(i))
                ->Flags()
                .Contains(ccfDelete))
            subs.Delete(i);
}

// Deletes every sub-table that refers to the lookup, even if it has other references as well.
void TGSUBRevChainingContextLookup::RemoveLookup(TAbstractFeatureSetLookup* aLookup) {
    TFeatureSetLookupSubList& subs = SubTables();
    for (qsizetype i = subs.Count() - 1; i >= 0; --i)
        if (static_cast<TGSUBRevChainingContextLookupSub*>(subs.Items(i))->UsesLookup(aLookup))
            subs.Delete(i);
}

TDeleteRange TGSUBRevChainingContextLookup::SubTableDeletionRange(
    const TAbstractFeatureSetLookupSub& aSub) const {
    // A sub-table is its one rule: one that loses a glyph goes whole.
    return static_cast<const TGSUBRevChainingContextLookupSub&>(aSub).Flags().Contains(ccfDelete)
               ? drAll
               : drNone;
}

void TGSUBRevChainingContextLookup::SaveToUndoStream(TStream& aStream) const {
    TAbstractFeatureSetLookup::SaveToUndoStream(aStream);
    // The sub-table entries follow the lookup's own data; LoadFromUndoStream has to read them in
    // the same order.
    SaveSubTableUndoEntries(aStream);
}

void TGSUBRevChainingContextLookup::LoadFromUndoStream(TStream& aStream) {
    TAbstractFeatureSetLookup::LoadFromUndoStream(aStream);
    LoadSubTableUndoEntries(aStream);
}

// Writes to no stream: it flattens each sub-table, after which they no longer refer to the single
// lookups.
void TGSUBRevChainingContextLookup::SaveToInternalStream() {
    for (TAbstractFeatureSetLookupSub* sub : SubTables())
        static_cast<TGSUBRevChainingContextLookupSub*>(sub)->PrepareForExport();
}

std::unique_ptr<TAbstractFeatureSetLookup> NewReverseChainingContextLookup(
    TOpenTypeFeatureSet* aSet) {
    return std::make_unique<TGSUBRevChainingContextLookup>(aSet);
}

}  // namespace qm
