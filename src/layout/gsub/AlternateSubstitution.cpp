/*
 * Replaces one glyph by another taken from a list that belongs to the first matching item. An
 * item's output classes are strung together into that list by Alternates, and both applying and
 * saving number the choices by it, so the order of classes and of their glyphs carries meaning.
 * Loading gives each alternate glyph a class of its own, which keeps the order of the font's
 * table. Breaking an item splits only its input side and reuses the output classes.
 */
#include "layout/gsub/AlternateSubstitution.h"

#include <algorithm>
#include <unordered_set>

#include "fontdata/StreamPrimitives.h"
#include "glyph/container/GlyphContainer.h"
#include "layout/coverage/CoverageTable.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/gpos/TableOptimizer.h"
#include "layout/runs/GlyphRun.h"
#include "layout/tables/LayoutTableBytes.h"
#include "rtl/Streams.h"

namespace qm {

std::vector<TGlyphContainer*> TGSUBAlternateLookupSub::Alternates(const TGSUBSimpleItem& aItem) {
    std::vector<TGlyphContainer*> result;
    for (const TGlyphClass* output : aItem.Output())
        if (output != nullptr)
            result.insert(result.end(), output->Glyphs().begin(), output->Glyphs().end());
    return result;
}

int32_t TGSUBAlternateLookupSub::FullItemCount() const {
    // Summed in 64 bits and clamped at the end, so that many large classes cannot wrap the 32-bit
    // result.
    int64_t result = 0;
    for (const TGSUBSimpleItem* item : Items())
        if (const TGlyphClass* input = FirstInput(*item)) result += input->Count();
    return int32_t(std::min<int64_t>(result, INT32_MAX));
}

bool TGSUBAlternateLookupSub::ApplyToRun(TScriptSegment& aScriptSegment, int32_t aIndex,
                                         int32_t aAlternateIndex) {
    if (!OpenToSubstitution(aScriptSegment, aIndex)) return false;
    TGlyphContainer* glyph = aScriptSegment.Items(aIndex)->Glyph();
    int32_t alternate = aAlternateIndex;
    bool drawn = false;
    return VisitCandidates(aScriptSegment, glyph, [&](TGSUBSimpleItem* aItem, int32_t) {
        if (!aScriptSegment.ValidInputCountExact(int32_t(aItem->Input().Count()))) return false;
        const std::vector<TGlyphContainer*> alternates = Alternates(*aItem);
        // Multiplying a 32-bit draw by the list size and keeping the upper half gives 0 to size -
        // 1: with 4 alternates a draw of 0xC0000000 gives 3. The drawn flag keeps the number for
        // later candidates, so the source advances at most once per call.
        if (alternate == -1 && !drawn && !alternates.empty()) {
            // One draw from the run's own source, which every run seeds alike.
            alternate = int32_t(
                (uint64_t(aScriptSegment.Root()->Random()()) * uint64_t(alternates.size())) >> 32);
            drawn = true;
        }
        // Also turns down a request of -1 when the item has no alternates to draw from, and a
        // number drawn from a longer list than this item's.
        if (alternate < 0 || size_t(alternate) >= alternates.size()) return false;
        aScriptSegment.StoreSubstitutionSingle(aIndex, aItem, glyph, alternates[size_t(alternate)]);
        return true;
    });
}

int32_t TGSUBAlternateLookupSub::MarkGlyphFlags() {
    int32_t result = 0;
    for (const TGSUBSimpleItem* item : Items()) {
        const TGlyphClass* input = FirstInput(*item);
        // The count is tested before PrimaryGlyph is asked, so an empty class never has to name a
        // glyph.
        if (input == nullptr || input->Count() == 0 || !input->PrimaryGlyph()->IsUsed()) continue;
        for (TGlyphClass* output : item->Output())
            if (output != nullptr) result += output->MarkGlyphFlagsAll(gfOTLFGSUB);
    }
    return result;
}

void TGSUBAlternateLookupSub::BreakItem(qsizetype aIndex) {
    const TGSUBSimpleItem* item = Items().Items(aIndex);
    const TGlyphClass* input = FirstInput(*item);
    if (item->HasNilClass() || item->Input().Count() != 1 || input->Count() < 2) return;
    // The extracted item stays alive in taken until the loop ends, because its flags and output
    // classes are read for each new item.
    std::unique_ptr<TGSUBSimpleItem> taken = Items().ExtractAt(aIndex);
    TGlyphClassList& classes = FeatureSet()->GlyphClasses();
    for (qsizetype k = 0; k < input->Count(); ++k) {
        auto made = std::make_unique<TGSUBSimpleItem>(FeatureSet());
        made->SetFlags(taken->Flags());
        made->Input().Add(classes.ForceByGlyph(input->Glyphs()[size_t(k)]));
        for (TGlyphClass* output : taken->Output())
            made->Output().Add(output);
        // The new items take the old one's place in glyph order: an item at 5 with three input
        // glyphs becomes items 5, 6 and 7, and the items after it move up by two.
        Items().Insert(aIndex + k, std::move(made));
    }
}

void TGSUBAlternateLookupSub::LoadFromFontBytes(const TByteReader& aTable) {
    const TGlyphListsData data =
        ReadGlyphLists(aTable, QStringLiteral("Alternate"), QStringLiteral("AlternateSets"));
    TGlyphClassList& classes = FeatureSet()->GlyphClasses();
    TFastGlyphIds fast(classes);
    for (size_t i = 0; i < data.Lists.size(); ++i) {
        // A glyph with an empty alternate set gets no item at all.
        if (data.Lists[i].empty()) continue;
        TGSUBSimpleItem* item = Items().AddItem();
        item->Input().Add(classes.ForceByGlyphId(data.Glyphs[i]));
        for (uint16_t glyph : data.Lists[i])
            item->Output().Add(classes.ForceByGlyphId(glyph));
    }
}

void TGSUBAlternateLookupSub::SaveToFontStream(TStream& aStream, TTableOptimizer& aOptimizer) {
    SaveGlyphLists(aStream, aOptimizer, FirstInputLists([](const TGSUBSimpleItem& aItem, int32_t) {
                       return Alternates(aItem);
                   }));
}

std::unique_ptr<TAbstractFeatureSetLookupSub> TGSUBAlternateLookup::CreateSubTable() {
    return std::make_unique<TGSUBAlternateLookupSub>(FeatureSet(), this);
}

std::unique_ptr<TAbstractFeatureSetLookup> NewAlternateLookup(TOpenTypeFeatureSet* aSet) {
    return std::make_unique<TGSUBAlternateLookup>(aSet);
}

}  // namespace qm
