#pragma once

#include <cstdint>

#include "fontdata/types/Matrix.h"
#include "fontio/cff/CFFIndex.h"

namespace qm {

class TOutlineElements;

// The accented-character form of endchar: the accent (a Standard Encoding
// code) placed at (adx, ady) over the base character.
struct TCFFEndcharComposite {
    bool IsComposite = false;
    double adx = 0;
    double ady = 0;
    int32_t bchar = 0;
    int32_t achar = 0;
};

// The CharStrings INDEX of a CFF font and the Type 2 interpreter that turns
// one of its charstrings into cubic contours. Hints, widths and flex depths
// are read and dropped: only the outline is kept.
class TCFFCharStrings : public TCFFStreamIndex {
public:
    // Subroutines nest at most this deep.
    static constexpr int32_t kMaxSubrDepth = 10;

    // Interprets charstring aIndex into aElements; every closed contour is
    // mapped by aMatrix. aLocalSubrs may be nil (a font without Subrs). A
    // charstring that ends without endchar still closes its contour. Errors
    // raise FontException; the caller clears the glyph.
    void LoadGlyphFromStream(qsizetype aIndex, const TCFFSubroutines* aLocalSubrs,
                             const TCFFSubroutines& aGlobalSubrs, const TCM& aMatrix,
                             TOutlineElements& aElements, TCFFEndcharComposite& aComposite) const;
};

}  // namespace qm
