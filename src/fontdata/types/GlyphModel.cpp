/*
 * Stores a glyph's reference heights and records in fMetricsOrigin which setters supplied them.
 * The default and suffix setters write the same field, so the last call wins while both flags stay
 * set.
 */
#include "fontdata/types/GlyphModel.h"

namespace qm {

// Suffix keeps its value.
void TGlyphMetrics::Init() {
    CapHeightR = 0;
    xHeightR = 0;
    BaseR = 0;
    fMetricsOrigin.Clear();
}

void TGlyphMetrics::SetDefaultCap(int32_t aValue) {
    CapHeightR = aValue;
    fMetricsOrigin.Include(moDefaultCap);
}

void TGlyphMetrics::SetCap(int32_t aValue) {
    CapHeightR = aValue;
    fMetricsOrigin.Include(moSuffixCap);
}

void TGlyphMetrics::SetDefaultX(int32_t aValue) {
    xHeightR = aValue;
    fMetricsOrigin.Include(moDefaultX);
}

void TGlyphMetrics::SetX(int32_t aValue) {
    xHeightR = aValue;
    fMetricsOrigin.Include(moSuffixX);
}

void TGlyphMetrics::SetBase(int32_t aValue) {
    BaseR = aValue;
    fMetricsOrigin.Include(moSuffixBase);
}

int32_t TGlyphMetrics::Base() const {
    return fMetricsOrigin.Contains(moSuffixBase) ? BaseR : 0;
}

}  // namespace qm
