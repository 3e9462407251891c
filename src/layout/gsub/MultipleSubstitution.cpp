/*
 * Replaces one glyph by a sequence of glyphs, and reads, writes and marks the items that describe
 * such replacements. An item pairs input classes with a list of output classes, each output class
 * giving one glyph of the result. Sequence turns an item and a position in its first input class
 * into the actual glyphs, and both BreakItem and SaveToFontStream depend on it, so the two agree
 * on the pairing. Saving may change the items: class items are broken up first, then the lists are
 * written.
 */
#include "layout/gsub/MultipleSubstitution.h"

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

std::vector<TGlyphContainer*> TGSUBMultipleLookupSub::Sequence(const TGSUBSimpleItem& aItem,
                                                               int32_t aPosition) {
    std::vector<TGlyphContainer*> result;
    const TGlyphClass* input = FirstInput(aItem);
    for (const TGlyphClass* output : aItem.Output()) {
        // A nil or empty output class adds nothing, so the result can be shorter than the output
        // list.
        if (output == nullptr || output->Count() == 0) continue;
        // With input {a, b, c}, position 1 takes y from an output class {x, y, z}, but q from {q}.
        // An output class of two glyphs does not match the count of three and gives its first
        // glyph.
        const bool paired = input != nullptr && output->Count() > 1 &&
                            output->Count() == input->Count() && aPosition >= 0 &&
                            aPosition < output->Count();
        result.push_back(output->Glyphs()[paired ? size_t(aPosition) : 0]);
    }
    return result;
}

int32_t TGSUBMultipleLookupSub::FullItemCount() const {
    // Summed in 64 bits and capped at INT32_MAX, so the narrowing on return cannot overflow.
    int64_t result = 0;
    for (const TGSUBSimpleItem* item : Items())
        for (const TGlyphClass* input : item->Input())
            if (input != nullptr) result += input->Count();
    return int32_t(std::min<int64_t>(result, INT32_MAX));
}

bool TGSUBMultipleLookupSub::ApplyToRun(TScriptSegment& aScriptSegment, int32_t aIndex,
                                        int32_t /*aAlternateIndex*/) {
    if (!OpenToSubstitution(aScriptSegment, aIndex)) return false;
    const TGlyphContainer* glyph = aScriptSegment.Items(aIndex)->Glyph();
    return VisitCandidates(aScriptSegment, glyph, [&](TGSUBSimpleItem* aItem, int32_t aPosition) {
        aScriptSegment.StoreSubstitutionMultiple(aIndex, aItem, aPosition);
        return true;
    });
}

int32_t TGSUBMultipleLookupSub::MarkGlyphFlags() {
    int32_t result = 0;
    for (const TGSUBSimpleItem* item : Items()) {
        // Without the empty test an item with no input would count as used and mark its outputs;
        // the nil test lets the loops below dereference every class.
        if (item->Input().IsEmpty() || item->HasNilClass()) continue;
        bool used = true;
        for (const TGlyphClass* input : item->Input())
            used = used && input->Count() > 0 && input->PrimaryGlyph()->IsUsed();
        if (!used) continue;
        for (TGlyphClass* output : item->Output())
            result += output->MarkGlyphFlags(gfOTLFGSUB, 1);
    }
    return result;
}

void TGSUBMultipleLookupSub::BreakItem(qsizetype aIndex) {
    const TGSUBSimpleItem* item = Items().Items(aIndex);
    if (item->HasNilClass() || item->Input().Count() != 1) return;
    const qsizetype n = item->Input().Items(0)->Count();
    if (n < 2) return;
    // Counts the output classes of several glyphs; sameCount describes the last one seen, which is
    // enough since only a count of one passes. Input {a, b} with outputs {x, y} and {m} becomes a
    // to x m and b to y m, while outputs {x, y} and {p, q} leave the item whole.
    int32_t multi = 0;
    bool sameCount = false;
    for (const TGlyphClass* output : item->Output())
        if (output->Count() > 1) {
            ++multi;
            sameCount = output->Count() == n;
        }
    if (multi != 1 || !sameCount) return;
    // Out of the list but still owned here, since Sequence reads it for every glyph below.
    std::unique_ptr<TGSUBSimpleItem> taken = Items().ExtractAt(aIndex);
    TGlyphClassList& classes = FeatureSet()->GlyphClasses();
    for (qsizetype k = 0; k < n; ++k) {
        auto made = std::make_unique<TGSUBSimpleItem>(FeatureSet());
        made->SetFlags(taken->Flags());
        made->Input().Add(classes.ForceByGlyph(taken->Input().Items(0)->Glyphs()[size_t(k)]));
        for (TGlyphContainer* glyph : Sequence(*taken, int32_t(k)))
            made->Output().Add(classes.ForceByGlyph(glyph));
        // The new items take the old one's place in input order; items before aIndex keep their
        // indices.
        Items().Insert(aIndex + k, std::move(made));
    }
}

void TGSUBMultipleLookupSub::LoadFromFontBytes(const TByteReader& aTable) {
    const TGlyphListsData data =
        ReadGlyphLists(aTable, QStringLiteral("Multiple"), QStringLiteral("Sequences"));
    TGlyphClassList& classes = FeatureSet()->GlyphClasses();
    TFastGlyphIds fast(classes);
    for (size_t i = 0; i < data.Lists.size(); ++i) {
        TGSUBSimpleItem* item = Items().AddItem();
        item->Input().Add(classes.ForceByGlyphId(data.Glyphs[i]));
        // Only logged: the item stays, with its input class and no output.
        if (data.Lists[i].empty())
            LogString(
                QStringLiteral("Invalid multiple substitution sequence found! GlyphCount = 0!"));
        for (uint16_t glyph : data.Lists[i])
            item->Output().Add(classes.ForceByGlyphId(glyph));
    }
}

void TGSUBMultipleLookupSub::SaveToFontStream(TStream& aStream, TTableOptimizer& aOptimizer) {
    // Only a class item can be broken; a sub-table read from a font has none.
    bool classes = false;
    for (const TGSUBSimpleItem* item : Items())
        classes = classes || (FirstInput(*item) != nullptr && FirstInput(*item)->Count() > 1);
    if (classes) {
        TFastGlyphIds fast(FeatureSet()->GlyphClasses());
        // Back to front, because breaking item 2 into three moves just the items after it, which
        // have been handled already.
        for (qsizetype i = Items().Count() - 1; i >= 0; --i)
            BreakItem(i);
    }
    // Items that BreakItem left whole still come out right, as Sequence picks the glyphs by
    // position.
    SaveGlyphLists(aStream, aOptimizer,
                   FirstInputLists([](const TGSUBSimpleItem& aItem, int32_t aPosition) {
                       return Sequence(aItem, aPosition);
                   }));
}

std::unique_ptr<TAbstractFeatureSetLookupSub> TGSUBMultipleLookup::CreateSubTable() {
    return std::make_unique<TGSUBMultipleLookupSub>(FeatureSet(), this);
}

std::unique_ptr<TAbstractFeatureSetLookup> NewMultipleSubstitutionLookup(
    TOpenTypeFeatureSet* aSet) {
    return std::make_unique<TGSUBMultipleLookup>(aSet);
}

}  // namespace qm
