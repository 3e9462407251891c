#include <optional>

#include "glyph/container/FontContainer.h"
#include "rtl/Exceptions.h"

namespace qm {

namespace {

// The rank of the glyphs every order keeps in front, from their names, else
// from what an unnamed glyph maps; none for every other glyph.
std::optional<int> LeadingRank(const TGlyphContainer& aGlyph) {
    const QString name = aGlyph.Name().toLower();
    if (name == QLatin1String(".notdef")) return 0;
    if (name == QLatin1String(".null") || name == QLatin1String("null")) return 1;
    if (name == QLatin1String("nonmarkingreturn")) return 2;
    if (name == QLatin1String("space")) return 3;
    if (!aGlyph.IsMapped() && aGlyph.GlyphIndex() == 0) return 0;
    if (aGlyph.CodePoints().IndexOf(0) >= 0) return 1;
    if (aGlyph.CodePoints().IndexOf(0x0D) >= 0) return 2;
    return std::nullopt;
}

// -1, 0 or 1 for the code-point order: mapped before unmapped, then by the
// smallest code point, then by the index before the sort.
int CompareByCodepoint(const TGlyphContainer& a, const TGlyphContainer& b) {
    const int32_t ca = a.FirstCodePoint(), cb = b.FirstCodePoint();
    if ((ca >= 0) != (cb >= 0)) return ca >= 0 ? -1 : 1;
    if (ca != cb) return ca < cb ? -1 : 1;
    return a.GlyphIndex() < b.GlyphIndex() ? -1 : (a.GlyphIndex() > b.GlyphIndex() ? 1 : 0);
}

}  // namespace

void TFontContainer::SortGlyphs(TGlyphSortBy aSortBy) {
    if (aSortBy != gsbCodepoint)
        throw EInvalidOperation(QStringLiteral("Glyph order %1 is not available.").arg(aSortBy));
    BeginUpdate();
    try {
        fDirtyGlyphIndexes = true;
        UpdateIndexes();
        // Ranks are taken before the sort: the rule for an unnamed glyph reads
        // its index before the sort.
        QHash<const TGlyphContainer*, std::optional<int>> ranks;
        for (TGlyphContainer* glyph : fGlyphs)
            ranks.insert(glyph, LeadingRank(*glyph));
        fGlyphs.Sort([&](const TGlyphContainer* a, const TGlyphContainer* b) {
            if (a == b) return false;
            const std::optional<int> ra = ranks.value(a), rb = ranks.value(b);
            if (ra || rb) {
                if (!ra || !rb) return bool(ra);
                if (*ra != *rb) return *ra < *rb;
                return a->GlyphIndex() < b->GlyphIndex();
            }
            return CompareByCodepoint(*a, *b) < 0;
        });
        GlyphIndexesChanged();
    } catch (...) {
        EndUpdate(true);
        throw;
    }
    EndUpdate(true);
}

}  // namespace qm
