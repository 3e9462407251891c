#pragma once

namespace qm {

class TOpenTypeFeatureSet;
class TTableKern;

// Moves kerning between a kern table and the GPOS pair lookups of a feature set.
class TKerningConverter {
public:
    // Appends a pair lookup named "KerningFromKernTable" of one sub-table with a
    // glyph pair per kern pair (XAdvance of the first glyph, default master).
    // Pairs naming a glyph the font lacks are left out. Whether the lookup is
    // used is up to the caller.
    static void KernToGPOS(TOpenTypeFeatureSet& aFeatureSet, const TTableKern& aKernTable);
    // What KernToGPOS leaves in the set besides its lookup: the single-glyph
    // classes of the pairs' glyphs, made in the same order, and the warning
    // about pairs naming glyphs the font lacks. For a kern table whose pairs
    // are not used, so that the set is the same as with the lookup made and
    // deleted again.
    static void KernGlyphClasses(TOpenTypeFeatureSet& aFeatureSet, const TTableKern& aKernTable);
    // Replaces the table's pairs by the plain XAdvance kerning of the set's GPOS
    // pair lookups, class pairs broken into glyph pairs of encoded glyphs.
    static void GPOSToKern(TOpenTypeFeatureSet& aFeatureSet, TTableKern& aKernTable);
};

}  // namespace qm
