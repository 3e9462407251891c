/*
 * Replaces one glyph by one other, driven by items that pair an input class with an output class.
 * Substitute decides which output glyph a given class position gets, and shaping, flattening for
 * the font and moving codepoints rely on it, so they agree on the mapping. Loading turns the
 * binary table into items. Saving goes the other way: the items are flattened to glyph pairs
 * sorted by input glyph, and the shorter delta format is chosen where the pairs permit it.
 * AutoClassRanges changes the items themselves, folding runs of neighbouring single-glyph items
 * into class items.
 */
#include "layout/gsub/SingleSubstitution.h"

#include <algorithm>

#include "fontdata/ByteReader.h"
#include "fontdata/StreamPrimitives.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "layout/LayoutExceptions.h"
#include "layout/coverage/CoverageTable.h"
#include "layout/coverage/TableBytes.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/featureset/naming/GlyphNameData.h"
#include "layout/featureset/naming/GlyphNameSuggestions.h"
#include "layout/gpos/TableOptimizer.h"
#include "layout/runs/GlyphRun.h"
#include "layout/tables/LayoutTableBytes.h"
#include "rtl/Streams.h"

namespace qm {

// --- TFlatItemList

void TFlatItemList::SortByGlyphIdUnique() {
    // The sort has to be stable: pairs with the same input glyph stay in item order, so the erase
    // below keeps the pair of the earliest item, which is also the one ApplyToRun would use.
    std::stable_sort(begin(), end(), [](const TFlatListItem& a, const TFlatListItem& b) {
        return a.Left->GlyphIndex() < b.Left->GlyphIndex();
    });
    erase(std::unique(
              begin(), end(),
              [](const TFlatListItem& a, const TFlatListItem& b) { return a.Left == b.Left; }),
          end());
}

// --- TGSUBSingleLookupSub

TGlyphContainer* TGSUBSingleLookupSub::Substitute(const TGSUBSimpleItem& aItem, int32_t aPosition) {
    const TGlyphClass* input = FirstInput(aItem);
    if (input == nullptr || aItem.Output().IsEmpty()) return nullptr;
    const TGlyphClass* output = aItem.Output().Items(0);
    if (output == nullptr || output->Count() == 0) return nullptr;
    // Equal counts pair the classes by position; otherwise every position gets the first output
    // glyph. With three inputs and three outputs, position 2 gives the third output. With three
    // inputs and one output, or three and two, position 2 gives the first.
    const bool paired = output->Count() > 1 && output->Count() == input->Count() &&
                        aPosition >= 0 && aPosition < output->Count();
    return output->Glyphs()[paired ? size_t(aPosition) : 0];
}

// Expands the items to glyph pairs. Positions for which Substitute has no output are left out,
// just as shaping passes over them, so an item without output doesn't hide a later item for the
// same glyph.
void TGSUBSingleLookupSub::GetFlatList(TFlatItemList& aList) const {
    aList.clear();
    for (const TGSUBSimpleItem* item : Items()) {
        const TGlyphClass* input = FirstInput(*item);
        if (input == nullptr) continue;
        for (qsizetype k = 0; k < input->Count(); ++k)
            if (TGlyphContainer* output = Substitute(*item, int32_t(k)))
                aList.push_back({input->Glyphs()[size_t(k)], output});
    }
    aList.SortByGlyphIdUnique();
}

// Looks at the input side alone, so a glyph is reported even when its item has no output to give.
bool TGSUBSingleLookupSub::IncludesGlyph(const TGlyphContainer* aGlyph) const {
    for (const TGSUBSimpleItem* item : Items())
        if (const TGlyphClass* input = FirstInput(*item); input && input->ContainsGlyph(aGlyph))
            return true;
    return false;
}

// The difference is taken modulo 65536, as the loader adds it back: input 10 with output 5 gives
// 65531, and 10 + 65531 wraps to 5 again. Lists of no or one pair fit trivially.
bool TGSUBSingleLookupSub::IsDeltaFormat(const TFlatItemList& aList) {
    if (aList.size() < 2) return true;
    const auto delta = [](const TFlatListItem& aPair) {
        return uint16_t(aPair.Right->GlyphIndex() - aPair.Left->GlyphIndex());
    };
    const uint16_t first = delta(aList.front());
    for (const TFlatListItem& pair : aList)
        if (delta(pair) != first) return false;
    return true;
}

// Counts input glyphs rather than items, and a glyph held by two items counts twice. The sum is
// kept in 64 bits and capped, so it can't overflow the result.
int32_t TGSUBSingleLookupSub::FullItemCount() const {
    int64_t result = 0;
    for (const TGSUBSimpleItem* item : Items())
        if (const TGlyphClass* input = FirstInput(*item)) result += input->Count();
    return int32_t(std::min<int64_t>(result, INT32_MAX));
}

bool TGSUBSingleLookupSub::ApplyToRun(TScriptSegment& aScriptSegment, int32_t aIndex,
                                      int32_t /*aAlternateIndex*/) {
    if (!OpenToSubstitution(aScriptSegment, aIndex)) return false;
    TGlyphContainer* glyph = aScriptSegment.Items(aIndex)->Glyph();
    return VisitCandidates(aScriptSegment, glyph, [&](TGSUBSimpleItem* aItem, int32_t aPosition) {
        TGlyphContainer* output = Substitute(*aItem, aPosition);
        // Answering false sends the search on to the next item holding the glyph; the first one
        // with an output ends it.
        if (output == nullptr) return false;
        aScriptSegment.StoreSubstitutionSingle(aIndex, aItem, glyph, output);
        return true;
    });
}

void TGSUBSingleLookupSub::SuggestGlyphNames(TGlyphNameSuggestions& aSuggestions) {
    for (const TGSUBSimpleItem* item : Items()) {
        const TGlyphClass* input = FirstInput(*item);
        if (input == nullptr || item->Output().IsEmpty() || item->Output().Items(0) == nullptr)
            continue;
        aSuggestions.BeginItem();
        const std::vector<TGlyphContainer*>& outputs = item->Output().Items(0)->Glyphs();
        for (size_t k = 0; k < outputs.size(); ++k) {
            TGlyphNameData* record = aSuggestions.Open(outputs[k]);
            // Outputs are matched to inputs by position, so an output beyond the end of the input
            // class is opened but gets no source glyph. With three inputs and one output, the
            // first input alone is recorded.
            if (record == nullptr || qsizetype(k) >= input->Count()) continue;
            record->AddFromSingle()->Glyphs().push_back(input->Glyphs()[k]);
            aSuggestions.Took(record);
        }
    }
}

// Passes accessibility and glyph type from input to output, judging each item by the primary glyph
// of its input class. The result is the sum of what marking the output classes returned.
int32_t TGSUBSingleLookupSub::MarkGlyphFlags() {
    int32_t result = 0;
    for (const TGSUBSimpleItem* item : Items()) {
        const TGlyphClass* input = FirstInput(*item);
        if (input == nullptr || item->Output().IsEmpty() || item->Output().Items(0) == nullptr)
            continue;
        TGlyphClass* output = item->Output().Items(0);
        if (input->Count() == 0 || output->Count() == 0) continue;
        // Limits how many output glyphs are marked. Two multi-glyph classes are paired, so four
        // inputs and three outputs give 3; when either class is single, the whole output class
        // counts.
        const qsizetype n = input->IsSingleClass() || output->IsSingleClass()
                                ? output->Count()
                                : std::min(input->Count(), output->Count());
        TGlyphContainer* source = input->PrimaryGlyph();
        if (source->IsAccessible()) result += output->MarkGlyphFlags(gfOTLFGSUB, n);
        if (output->PrimaryGlyph()->OTTypeUsed() != gotLigature && source->OTTypeCalc() == gotBase)
            output->SetOTTypeCalc(gotBase, 0);
        // Comes after the base case so that the ligature type, with its component count, has the
        // last word when the source meets both conditions.
        if (source->OTTypeUsed() == gotLigature)
            output->SetOTTypeCalc(gotLigature, source->LigaCompCountUsed());
    }
    return result;
}

// Works in item order with immediate effect: if A becomes B and a later item turns B into C, the
// codepoints of A travel on to C.
void TGSUBSingleLookupSub::MoveCodepoints() {
    TFontContainer* font = FeatureSet()->FontContainer();
    if (font == nullptr) return;
    for (const TGSUBSimpleItem* item : Items()) {
        const TGlyphClass* input = FirstInput(*item);
        if (input == nullptr) continue;
        for (qsizetype k = 0; k < input->Count(); ++k) {
            TGlyphContainer* glyph = input->Glyphs()[size_t(k)];
            TGlyphContainer* output = Substitute(*item, int32_t(k));
            // A glyph mapped to itself must be skipped, and one without codepoints has nothing to
            // hand over.
            if (output == nullptr || output == glyph || glyph->MapCount() == 0) continue;
            TIntegerList codepoints;
            // The copy has to be made before the glyph is cleared, as the list would otherwise be
            // gone when the output is to receive it.
            codepoints.Assign(glyph->CodePoints());
            glyph->ClearCodePoints();
            font->AddCharacters(codepoints, output->GlyphIndex());
        }
    }
}

// Compares neighbours in list order, so it finds runs only where inputs and outputs both rise by
// one from item to item.
void TGSUBSingleLookupSub::AutoClassRanges() {
    TGSUBSimpleList& items = Items();
    if (items.Count() < 3) return;
    // Nil unless the list is exactly one class of exactly one glyph; an item that already holds a
    // larger class therefore ends a run.
    const auto glyphOf = [](const TGlyphClassReferenceList& aList) -> TGlyphContainer* {
        if (aList.Count() != 1 || aList.Items(0) == nullptr || aList.Items(0)->Count() != 1)
            return nullptr;
        return aList.Items(0)->Glyphs().front();
    };
    // Whether item i continues the run that item i + 1 belongs to.
    const auto follows = [&](qsizetype i) {
        const TGlyphContainer* in = glyphOf(items.Items(i)->Input());
        const TGlyphContainer* out = glyphOf(items.Items(i)->Output());
        const TGlyphContainer* nextIn = glyphOf(items.Items(i + 1)->Input());
        const TGlyphContainer* nextOut = glyphOf(items.Items(i + 1)->Output());
        return in && out && nextIn && nextOut && nextIn->GlyphIndex() - in->GlyphIndex() == 1 &&
               nextOut->GlyphIndex() - out->GlyphIndex() == 1;
    };
    qsizetype last = items.Count() - 1;
    // Goes down to -1 so that a run starting at item 0 is closed too. For inputs 10, 11, 12, 20,
    // 21 with outputs 50, 51, 52, 60, 61, i = 2 closes items 3 to 4, too short to fold, and i = -1
    // closes items 0 to 2, which become one item.
    for (qsizetype i = items.Count() - 2; i >= -1; --i) {
        if (i >= 0 && follows(i)) continue;
        // The run is items i + 1 to last.
        const qsizetype first = i + 1;
        if (last - first + 1 >= 3) {
            std::vector<TGlyphContainer*> inputs;
            std::vector<TGlyphContainer*> outputs;
            // The glyphs are collected before the items are deleted. None can be nil here, since
            // follows checked both neighbours at each step of the run.
            for (qsizetype k = first; k <= last; ++k) {
                inputs.push_back(glyphOf(items.Items(k)->Input()));
                outputs.push_back(glyphOf(items.Items(k)->Output()));
            }
            // Deleting from the back keeps the lower indices of the run valid.
            for (qsizetype k = last; k >= first; --k)
                items.Delete(k);
            auto folded = std::make_unique<TGSUBSimpleItem>(FeatureSet());
            folded->Input().Add(ForceClass(inputs, gcsAuto, QStringLiteral("SingleClass")));
            folded->Output().Add(ForceClass(outputs, gcsAuto, QStringLiteral("SingleClass")));
            // The class item takes the place of the run's first item, so the order relative to the
            // other items stays the same.
            items.Insert(first, std::move(folded));
        }
        // Folding changes nothing below first, so i still names the same item and becomes the end
        // of the next run.
        last = i;
    }
}

// --- reading and writing

void TGSUBSingleLookupSub::LoadFromFontBytes(const TByteReader& aTable) {
    // Reads from a copy, because the coverage offset counts from the start of the table and aTable
    // must still point there.
    TByteReader reader = aTable;
    RequireBytes(reader, 4);
    const uint16_t format = reader.U16();
    const uint16_t coverageOffset = reader.U16();
    TGlyphClassList& classes = FeatureSet()->GlyphClasses();
    TFastGlyphIds fast(classes);
    // A pair with either glyph id outside the font is dropped without an error.
    const auto addPair = [&](int32_t aInput, int32_t aOutput) {
        TGlyphContainer* input = FontGlyph(aInput);
        TGlyphContainer* output = FontGlyph(aOutput);
        if (input == nullptr || output == nullptr) return;
        TGSUBSimpleItem* item = Items().AddItem();
        item->Input().Add(classes.ForceByGlyph(input));
        item->Output().Add(classes.ForceByGlyph(output));
    };
    if (format == 1) {
        RequireBytes(reader, 2);
        const uint16_t delta = reader.U16();
        TOpenTypeCoverageTable coverage(FeatureSet());
        ReadCoverageAt(aTable, coverageOffset, coverage);
        // One or two glyphs become plain single-glyph items; a class item is made from three
        // glyphs up, the same threshold AutoClassRanges uses.
        if (coverage.Count() <= 2) {
            for (GlyphID glyph : coverage.Glyphs())
                addPair(glyph, uint16_t(glyph + delta));
            return;
        }
        // A run of glyphs moved by one delta stays one class item.
        TGlyphClass inputs(FeatureSet(), gcsFont);
        TGlyphClass outputs(FeatureSet(), gcsFont);
        for (GlyphID glyph : coverage.Glyphs()) {
            inputs.AddGlyphByID(glyph);
            // Both classes are filled in step, since Substitute pairs them by position. The cast
            // wraps the sum to 16 bits, so glyph 10 with delta 65531 gives 5.
            outputs.AddGlyphByID(uint16_t(glyph + delta));
        }
        TGSUBSimpleItem* item = Items().AddItem();
        item->Input().Add(ForceClass(inputs.Glyphs(), gcsFont, QStringLiteral("SubstClass")));
        item->Output().Add(ForceClass(outputs.Glyphs(), gcsFont, QStringLiteral("SubstClass")));
    } else if (format == 2) {
        const std::vector<uint16_t> substitutes = ReadCountedWords(reader);
        TOpenTypeCoverageTable coverage(FeatureSet());
        ReadCoverageAt(aTable, coverageOffset, coverage);
        // When the two lists differ in length the surplus is ignored: five covered glyphs with
        // four substitutes make four pairs.
        const size_t count = std::min(size_t(coverage.Count()), substitutes.size());
        Items().Reserve(Items().Count() + qsizetype(count));
        for (size_t k = 0; k < count; ++k)
            addPair(coverage.Glyphs()[k], substitutes[k]);
    } else {
        RaiseError(QStringLiteral("Unknown Single Substitution Table format"));
    }
}

void TGSUBSingleLookupSub::SaveToFontStream(TStream& aStream, TTableOptimizer& aOptimizer) {
    // Must come before the first write, while the stream still stands at the start of the
    // sub-table.
    aOptimizer.SetSubOffset(aStream.Position());
    TFlatItemList flat;
    GetFlatList(flat);
    TOpenTypeCoverageTable coverage(FeatureSet());
    coverage.Reserve(int32_t(flat.size()));
    // The coverage is built from the sorted list, and the substitutes further down are written in
    // that same order, so entry k of one belongs to entry k of the other.
    for (const TFlatListItem& pair : flat)
        coverage.Add(GlyphID(pair.Left->GlyphIndex()));
    const bool delta = IsDeltaFormat(flat);
    WriteUInt16BE(aStream, delta ? 1 : 2);
    WriteUInt16BE(aStream, uint16_t(aOptimizer.OptStoreCoverage(aStream, aStream.Position(),
                                                                ofuint16, coverage)));
    if (delta) {
        // One delta serves all pairs, so the first pair supplies it; an empty list has no pair to
        // ask and writes 0.
        WriteUInt16BE(aStream, flat.empty() ? uint16_t(0)
                                            : uint16_t(flat.front().Right->GlyphIndex() -
                                                       flat.front().Left->GlyphIndex()));
        return;
    }
    // Two bytes for the count and two for each substitute: three pairs take 8 bytes.
    TTableWriter writer(2 + 2 * int64_t(flat.size()));
    writer.Word(uint16_t(flat.size()));
    for (const TFlatListItem& pair : flat)
        writer.Word(uint16_t(pair.Right->GlyphIndex()));
    writer.WriteTo(aStream);
}

// --- TGSUBSingleLookup

std::unique_ptr<TAbstractFeatureSetLookupSub> TGSUBSingleLookup::CreateSubTable() {
    // The new sub-table shares the lookup's feature set and has the lookup as its parent; the
    // caller receives ownership.
    return std::make_unique<TGSUBSingleLookupSub>(FeatureSet(), this);
}

std::unique_ptr<TAbstractFeatureSetLookup> NewSingleSubstitutionLookup(TOpenTypeFeatureSet* aSet) {
    return std::make_unique<TGSUBSingleLookup>(aSet);
}

}  // namespace qm
