// Reordering a font's glyphs: the recommended order keeps unmapped colour layer glyphs
// behind the colour glyph that uses them.
#include "fontdata/glyphnames/ComplexGlyphName.h"
#include "glyph/container/ColorGlyphs.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/container/lists/GlyphOrdering.h"

namespace qm {

namespace {

// Above every glyph index, so that the reorder's keys never meet the old
// indexes a glyph order record gives back (RestoreGlyphOrderFromStream).
constexpr int32_t kReorderKeyBase = 1008197300;

}  // namespace

void TFontContainer::InitGlyphReordering() {
    UpdateIndexes();
    for (TGlyphContainer* glyph : fGlyphs)
        glyph->SetGlyphReorderIndex(kReorderKeyBase + glyph->GlyphIndex());
}

void TFontContainer::SortGlyphs(TGlyphSortBy aSortBy) {
    BeginUpdate();
    try {
        fDirtyGlyphIndexes = true;
        UpdateIndexes();
        const TGlyphComparison compare = GlyphSortComparison(aSortBy);
        const auto less = [&compare](TGlyphContainer* a, TGlyphContainer* b) {
            return compare(a, b) < 0;
        };
        if (aSortBy == gsbRecommended) {
            for (TGlyphContainer* glyph : fGlyphs)
                glyph->SetSortName(QString());
            for (TGlyphContainer* glyph : fGlyphs)
                glyph->SetSortName(RecommendedSortName(*this, glyph));
            fGlyphs.Sort(less);
            // Unmapped COLR layer glyphs follow their colour glyph.
            for (TGlyphContainer* glyph : fGlyphs) {
                if (glyph->ColorLayerCount() == 0) continue;
                TGlyphContainer* base = glyph;
                const TComplexGlyphName name(
                    TComplexGlyphName(glyph->Name()).GlyphNameWithoutSuffix());
                TGlyphContainer* named = nullptr;
                if (!name.LigatureParts().isEmpty() &&
                    GlyphByNameEx(name.LigatureParts()[0], nullptr, named))
                    base = named;
                if (base->ColorLayerCount() == 0) continue;
                const QString key = RecommendedGlyphKey(*this, base);
                for (const TColorGlyph* layer : glyph->ColorGlyphs()) {
                    TGlyphContainer* layerGlyph = layer->Glyph();
                    if (layerGlyph == nullptr || layerGlyph == glyph ||
                        layerGlyph->PreferredCodePoint() >= 0)
                        continue;
                    layerGlyph->SetSortName(
                        key + QStringLiteral("-3-") + layerGlyph->Name() + QLatin1Char('-') +
                        QString::number(layerGlyph->GlyphIndex()) + QLatin1Char('_'));
                }
            }
        }
        fGlyphs.Sort(less);
        GlyphIndexesChanged();
    } catch (...) {
        EndUpdate(true);
        throw;
    }
    EndUpdate(true);
}

}  // namespace qm
