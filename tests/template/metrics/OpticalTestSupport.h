#pragma once

// Small fonts of boxes and rings for the optical spacing and kerning tests.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/OutlineMetrics.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "support/OutlineFixtures.h"

namespace qm::test {

// A rectangle from (aLeft, aBottom) to (aRight, aTop), font units.
inline std::vector<TPointSpec> Box(double aLeft, double aBottom, double aRight, double aTop) {
    return {
        {aLeft, aBottom, true}, {aLeft, aTop, true}, {aRight, aTop, true}, {aRight, aBottom, true}};
}

// A circle of quadratic arcs, 16 on-curve points with off-curve points between.
inline std::vector<TPointSpec> Circle(double aX, double aY, double aRadius, bool aClockwise) {
    std::vector<TPointSpec> points;
    const int n = 16;
    const double control = aRadius / std::cos(std::numbers::pi / n);
    for (int i = 0; i < n; ++i) {
        const double a = (aClockwise ? -1 : 1) * 2 * std::numbers::pi * i / n;
        const double b = (aClockwise ? -1 : 1) * 2 * std::numbers::pi * (i + 0.5) / n;
        points.push_back({aX + aRadius * std::cos(a), aY + aRadius * std::sin(a), true});
        points.push_back({aX + control * std::cos(b), aY + control * std::sin(b), false});
    }
    return points;
}

// A Unicode font of 2048 units per em; every glyph gets bearings 60 and 80,
// and a name: the letter itself for a basic Latin letter, else "uni" and its code.
class OpticalFontTest : public ::testing::Test {
protected:
    void SetUp() override { font.Init(false, 8); }

    TGlyphContainer* AddGlyph(int32_t aCodepoint,
                              const std::vector<std::vector<TPointSpec>>& aContours) {
        TGlyphContainer* glyph = font.AddCharacterEx(aCodepoint);
        const bool letter =
            (aCodepoint >= 'A' && aCodepoint <= 'Z') || (aCodepoint >= 'a' && aCodepoint <= 'z');
        glyph->SetName(
            letter ? QString(QChar(char16_t(aCodepoint)))
                   : QStringLiteral("uni%1").arg(aCodepoint, 4, 16, QLatin1Char('0')).toUpper());
        TOutlineContours contours;
        for (const auto& c : aContours)
            contours.Add(Contour(c));
        glyph->MainOutline()->Elements().AddContours(contours);
        glyph->DefaultMetrics()->InitSB(60, 80);
        return glyph;
    }

    // An upright stem glyph aWidth units wide.
    TGlyphContainer* AddStem(int32_t aCodepoint, double aWidth, double aHeight = 1400) {
        return AddGlyph(aCodepoint, {Box(0, 0, aWidth, aHeight)});
    }

    TGlyphContainer* AddRing(int32_t aCodepoint) {
        return AddGlyph(aCodepoint, {Circle(500, 500, 480, false), Circle(500, 500, 330, true)});
    }

    TFontContainer font;
};

}  // namespace qm::test
