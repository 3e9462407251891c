// What the font view takes over from an Adjust Metrics run of the window.
#include "app/main/font/FontView.h"

namespace qm {

void TFontView::MetricsAdjusted(int32_t aFactor, int32_t aFigures) {
    // Kerning spaces pairs with the factor the glyphs were spaced with.
    fKernAutoKernSettings.SpacingFactor = aFactor;
    fKernAutoKernSettings.ExcludeDigits = aFigures == 0;
    RefreshPreviewFont();
}

}  // namespace qm
