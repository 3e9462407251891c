#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "fontdata/types/GlyphModel.h"

namespace qm {

class TFontContainer;
class TGlyphContainer;

// A three-way comparison of two glyphs of one font: negative when aLeft goes
// first. Every comparison is a strict weak order, so sorting never reads past
// the list.
using TGlyphComparison = std::function<int(TGlyphContainer* aLeft, TGlyphContainer* aRight)>;

// The comparison SortGlyphs uses for aSortBy; the glyphs' indexes must be their
// positions before the sort, and gsbRecommended needs the sort keys built.
TGlyphComparison GlyphSortComparison(TGlyphSortBy aSortBy);

// The recommended order's key of a glyph: script, kind of character, base
// letter, form (the glyph's index breaks ties only in the full sort name).
QString RecommendedGlyphKey(TFontContainer& aFont, TGlyphContainer* aGlyph);
// Key + "-1-" + name + "-" + index + "_": the first pass's sort name.
QString RecommendedSortName(TFontContainer& aFont, TGlyphContainer* aGlyph);

// The sorts of the layout model's non-owning glyph lists; equal keys go by
// glyph index.
void SortByGlyphId(std::vector<TGlyphContainer*>& aList);
// The smallest code point; unmapped glyphs (-1) first.
void SortByCodePoint(std::vector<TGlyphContainer*>& aList);
// The default master's rounded advance width or side bearings.
void SortByAdvanceWidth(std::vector<TGlyphContainer*>& aList);
void SortByLSB(std::vector<TGlyphContainer*>& aList);
void SortByRSB(std::vector<TGlyphContainer*>& aList);
// By the recommended order's first-pass sort name; every glyph of aFont loses
// its old sort name first.
void SortByGlyphName(std::vector<TGlyphContainer*>& aList, TFontContainer& aFont);

}  // namespace qm
