#pragma once

#include <cstdint>

// How outlines are painted: colours, draw and outline modes, the drawing
// options of one glyph and the colours of a glyph run. The only process-wide
// state is the default outline mode.

namespace qm {

// 32-bit colour with alpha in the top byte, then red, green, blue.
using TAlphaColor = uint32_t;

enum TGlyphDrawMode : uint8_t {
    gdmMonochrome,
    gdmColorCOLR,
    gdmColorIfAvailable,
    gdmColorDev,
    gdmColorSVG,
    gdmColorSBIX
};

enum TGlyphOutlineMode : uint8_t {
    gomNotInitialized,
    gomFMX_Winding,
    gomFMX_Alternate,
    gomFMX_OpenContours
};

enum TOpenContourMode : uint8_t { ocmOpen, ocmClose, ocmExclude };

// The outline mode InitEx puts into new drawing options; gomFMX_Winding from
// start-up on.
TGlyphOutlineMode DefaultGlyphOutlineMode();
void SetDefaultGlyphOutlineMode(TGlyphOutlineMode aMode);

struct TOutlineDrawOptions {
    TGlyphDrawMode GlyphDrawMode = gdmMonochrome;
    TGlyphOutlineMode GlyphOutlineMode = gomNotInitialized;
    TOpenContourMode OpenContourMode = ocmOpen;
    bool EditMode = false;
    TAlphaColor LineColor = 0;
    TAlphaColor FillColor = 0;
    TAlphaColor NodeColor = 0;
    bool FillOutline = false;
    bool DrawLine = false;
    int32_t PaletteIndex = 0;
    float PenWidth = 0;
    float StrokeWidth = 0;
    bool FillBackground = false;
    TAlphaColor BackgroundColor = 0;
    bool IncludeLayerTag = false;
    TAlphaColor GlyphTagColor = 0;
    TAlphaColor LayerTagColor = 0;
    bool ShowMetrics = false;
    int32_t AdvanceWidth = 0;
    int32_t SlantOffset = 0;
    double SlantAngle = 0;
    bool ShowNodes = false;
    float NodeRadiusOn = 0;
    float NodeRadiusOff = 0;
    bool ShowUnderline = false;
    int32_t UnderlineThickness = 0;
    int32_t UnderlinePosition = 0;
    bool ShowStrikethrough = false;
    int32_t StrikethroughSize = 0;
    int32_t StrikethroughPosition = 0;

    // Defaults for a screen of aCurrentPPI pixels per inch; the slant stays.
    void InitEx(int32_t aCurrentPPI);
};

struct TSlantData {
    int32_t SlantOffset = 0;
    double SlantAngle = 0;
};

struct TGlyphRunColors {
    bool ColorMarks = false;
    TAlphaColor DefaultColor = 0;
    TAlphaColor SelectedColor = 0;
    TAlphaColor BaseColor = 0;
    TAlphaColor MarkColor = 0;
    bool KeepFillColor = false;

    void Init();
};

}  // namespace qm
