#include "fontio/tables/KernTableConverter.h"

#include <algorithm>
#include <vector>

#include "fontdata/FontException.h"
#include "fontio/tables/TableKern.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "layout/featureset/FeatureArray.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/featureset/GlyphClass.h"
#include "layout/gpos/PairAdjustment.h"
#include "layout/lookups/LookupKind.h"
#include "variations/masters/FontMasters.h"

namespace qm {

namespace {

// The kern table only knows glyphs that text can reach.
bool HasCodePoint(const TGlyphContainer* aGlyph) {
    const TCharacterSelection& codePoints = aGlyph->CodePoints();
    for (qsizetype i = 0; i < codePoints.Count(); ++i)
        if (codePoints.Items(i) > 0) return true;
    return false;
}

// Calls aPair with each pair and the single-glyph classes of its two glyphs
// (made when missing); pairs naming a glyph the font lacks are counted and
// reported instead.
template <typename TPairFn>
void ForEachKernPair(TOpenTypeFeatureSet& aFeatureSet, const TTableKern& aKernTable,
                     TPairFn aPair) {
    TFontContainer* font = aFeatureSet.FontContainer();
    TGlyphClassList& classes = aFeatureSet.GlyphClasses();
    TFastGlyphIds fast(classes);
    qsizetype outside = 0;
    // The pairs come in runs of one left glyph (a table is sorted by them):
    // its class, made or found at the run's first pair, serves the whole run.
    int32_t leftId = -1;
    TGlyphClass* left = nullptr;
    for (const TKerningPairEx& kern : aKernTable.Pairs()) {
        // The class list would stand .notdef in for a missing glyph.
        if (!font->ValidGlyphId(kern.Left) || !font->ValidGlyphId(kern.Right)) {
            ++outside;
            continue;
        }
        // The right glyph's class first: the order the classes were always made in.
        TGlyphClass* right = classes.ForceByGlyphId(kern.Right);
        if (kern.Left != leftId) {
            left = classes.ForceByGlyphId(kern.Left);
            leftId = kern.Left;
        }
        aPair(kern, left, right);
    }
    if (outside > 0)
        TWarningCollector::AddFmt(
            QStringLiteral("kern table: %d pairs name glyphs the font does not have."),
            {int(outside)});
}

}  // namespace

void TKerningConverter::KernToGPOS(TOpenTypeFeatureSet& aFeatureSet, const TTableKern& aKernTable) {
    auto* lookup = static_cast<TGPOSPairLookup*>(aFeatureSet.AddLookup(
        [](TOpenTypeFeatureSet* aSet) { return std::make_unique<TGPOSPairLookup>(aSet); }));
    lookup->SetName(QStringLiteral("KerningFromKernTable"));
    auto* sub = static_cast<TGPOSPairLookupSub*>(lookup->AddSubTable());
    TFontMaster* master = aFeatureSet.FontContainer()->FontMasters().DefaultMaster();
    sub->Items().Reserve(aKernTable.GetCount());
    ForEachKernPair(aFeatureSet, aKernTable,
                    [&](const TKerningPairEx& aKern, TGlyphClass* aLeft, TGlyphClass* aRight) {
                        auto* pair = sub->Items().AddNew<TGPOSPair>(&aFeatureSet, aLeft, aRight);
                        pair->LayersFirst().AddMaster(master)->Value().XAdvance = aKern.Value;
                        pair->LayersSecond().AddMaster(master);
                    });
}

void TKerningConverter::KernGlyphClasses(TOpenTypeFeatureSet& aFeatureSet,
                                         const TTableKern& aKernTable) {
    ForEachKernPair(aFeatureSet, aKernTable,
                    [](const TKerningPairEx&, TGlyphClass*, TGlyphClass*) {});
}

void TKerningConverter::GPOSToKern(TOpenTypeFeatureSet& aFeatureSet, TTableKern& aKernTable) {
    aKernTable.Clear();
    TOpenTypeFeatureArray features(&aFeatureSet);
    features.RemoveGSUB();
    features.RemoveAllGPOSLookupsExcept(TLookupKind::PairAdjustment);
    features.RemoveDuplicateLookups();

    // Collected whole first, so that duplicates do not take the places of
    // pairs the table could still hold.
    std::vector<TKerningPairEx> pairs;
    for (const TOpenTypeFeatureArrayEntry& entry : features.Entries()) {
        for (TAbstractFeatureSetLookupSub* base : entry.Lookup->SubTables()) {
            auto* sub = static_cast<TGPOSPairLookupSub*>(base);
            TValueFormats first = 0, second = 0;
            sub->GetValueFormats(first, second);
            if (first != vfXAdvance || second != 0) continue;
            for (const TGPOSPair* pair : sub->Items()) {
                const int16_t value = pair->LayersFirst().DefaultValue().XAdvance;
                if (value == 0 || pair->ClassFirst() == nullptr || pair->ClassSecond() == nullptr)
                    continue;
                for (const TGlyphContainer* left : pair->ClassFirst()->Glyphs()) {
                    if (!HasCodePoint(left)) continue;
                    for (const TGlyphContainer* right : pair->ClassSecond()->Glyphs())
                        if (HasCodePoint(right))
                            pairs.push_back({uint16_t(left->GlyphIndex()),
                                             uint16_t(right->GlyphIndex()), value});
                }
            }
        }
    }
    // Stable, so the pair met first (the one a shaper applies) stays.
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
        return a.Left != b.Left ? a.Left < b.Left : a.Right < b.Right;
    });
    const auto last = std::unique(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
        return a.Left == b.Left && a.Right == b.Right;
    });
    pairs.erase(last, pairs.end());
    for (const TKerningPairEx& pair : pairs)
        aKernTable.AddKerningPairNew(pair.Left, pair.Right, pair.Value);
    if (qsizetype(pairs.size()) > TTableKern::MaxPairs)
        TTableKern::WarnPairsLeftOut(qsizetype(pairs.size()) - TTableKern::MaxPairs);
}

}  // namespace qm
