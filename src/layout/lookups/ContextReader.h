#pragma once

#include <cstdint>
#include <vector>

#include "layout/lookups/ContextRule.h"

// Reading a context or chained-context sub-table of a font into the model.

namespace qm {

class TAbstractContextBaseLookupSub;
class TGlyphClass;
class TOTClassDef;
class TStream;

// Fills an empty sub-table from the sub-table at the stream's position, in
// format 1 (glyphs), 2 (classes) or 3 (coverages), plain or chained as the
// sub-table says.
class TContextReader {
public:
    explicit TContextReader(TAbstractContextBaseLookupSub& aSub);
    void Read(TStream& aStream);

private:
    void ReadFormat1(TStream& aStream, int64_t aStart);
    void ReadFormat2(TStream& aStream, int64_t aStart);
    void ReadFormat3(TStream& aStream, int64_t aStart);
    // Numbering lists of a format 2 sub-table: class0 first, then one class per value.
    void ClassDefToClasses(const TOTClassDef& aClassDef, std::vector<TGlyphClass*>& aList);
    // A class of the set holding exactly aGlyphs; nil for none.
    TGlyphClass* ClassOfGlyphIds(const std::vector<uint16_t>& aGlyphs);
    void ComputeExclusions(const std::vector<TGlyphClass*>& aNumbering, TContextSequenceKind aKind);

    TAbstractContextBaseLookupSub& fSub;
};

}  // namespace qm
