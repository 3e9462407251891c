#pragma once

#include <span>
#include <vector>

#include <QtGlobal>

#include "fontdata/registries/OpenTypeScripts.h"

namespace qm {

class TGlyphContainer;

// A non-owning list of glyphs, as the layout model's classes and coverages hold
// them; the font owns the glyphs. Order matters: it is the class order. The
// sorts of such a list are in GlyphOrdering.h.
using TGlyphContainerList = std::vector<TGlyphContainer*>;

// Appends aGlyph unless the same glyph object is listed; true when appended.
bool AddUnique(TGlyphContainerList& aList, TGlyphContainer* aGlyph);
// AddUnique of each of aGlyphs, in their order.
void AddUniqueRange(TGlyphContainerList& aList, std::span<TGlyphContainer* const> aGlyphs);
bool ValidIndex(const TGlyphContainerList& aList, qsizetype aIndex);
// The same glyphs at the same positions.
bool Matches(const TGlyphContainerList& aList, const TGlyphContainerList& aOther);

// The listed glyphs' use counts: ReferenceGlyphs counts each entry once, so a
// glyph listed twice reaches 2; ClearReferences sets them to 0.
void ReferenceGlyphs(const TGlyphContainerList& aList);
void ClearReferences(const TGlyphContainerList& aList);
// Whether any listed glyph has a use count above 0.
bool IsReferenced(const TGlyphContainerList& aList);

// How many listed glyphs belong to aScript.
qsizetype ByScript(const TGlyphContainerList& aList, TOpenTypeScriptTag aScript);

}  // namespace qm
