#pragma once

#include <array>
#include <cstdint>

namespace qm {

class TFontContainer;
class TorvResourceGroupInline;

// The accent marks a generated font receives from the marks font the program
// carries ("accents.ttf"), in the order they are added.
inline constexpr std::array<int32_t, 12> kPredefinedMarks = {
    0x0060, 0x00B4, 0x02C6, 0x02DC, 0x00A8, 0x02DA, 0x02DB, 0x00B8, 0x02D8, 0x02C7, 0x02DD, 0x02D9};

// Adds to aFont a glyph for every predefined mark it does not map yet: the
// marks font's outline scaled by aFontGenerationScale percent about the origin
// and, when its ink centre lies above the baseline and more than 50 units from
// aMiddle, moved vertically so that the centre lands on aMiddle. Runs inside
// the font's update bracket; a marks font that cannot be read raises.
void AddPredefinedDiacriticalMarks(TFontContainer& aFont, TorvResourceGroupInline& aResources,
                                   double aFontGenerationScale, int32_t aMiddle);

}  // namespace qm
