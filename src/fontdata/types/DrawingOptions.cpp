/*
 * Fills drawing options and run colours with their defaults; InitEx copies the shared atomic
 * outline mode, so a later change reaches only options initialised afterwards.
 */
#include "fontdata/types/DrawingOptions.h"

#include <algorithm>
#include <atomic>

namespace qm {

namespace {

std::atomic<TGlyphOutlineMode> gDefaultGlyphOutlineMode{gomFMX_Winding};

}  // namespace

TGlyphOutlineMode DefaultGlyphOutlineMode() {
    return gDefaultGlyphOutlineMode.load();
}

void SetDefaultGlyphOutlineMode(TGlyphOutlineMode aMode) {
    gDefaultGlyphOutlineMode.store(aMode);
}

void TOutlineDrawOptions::InitEx(int32_t aCurrentPPI) {
    // The reset below wipes every field, so the slant is held here and put back at the end.
    const int32_t slantOffset = SlantOffset;
    const double slantAngle = SlantAngle;
    *this = TOutlineDrawOptions{};
    GlyphDrawMode = gdmMonochrome;
    GlyphOutlineMode = DefaultGlyphOutlineMode();
    OpenContourMode = ocmClose;
    LineColor = 0xFF000000u;
    FillColor = 0xFF000000u;
    NodeColor = 0xFF000000u;
    FillOutline = true;
    DrawLine = true;
    // Scales with the screen but stays at least 1: 96 PPI gives 0.7, raised to 1; 192 gives 1.4.
    PenWidth = std::max(1.0f, static_cast<float>(aCurrentPPI * 0.7 / 96.0));
    StrokeWidth = 10;
    NodeRadiusOn = 2;
    NodeRadiusOff = 1.5f;
    SlantOffset = slantOffset;
    SlantAngle = slantAngle;
}

void TGlyphRunColors::Init() {
    ColorMarks = false;
    DefaultColor = 0xFF000000u;
    SelectedColor = 0xFFFF0000u;
    BaseColor = 0xFF000000u;
    MarkColor = 0xFF000000u;
    KeepFillColor = true;
}

}  // namespace qm
