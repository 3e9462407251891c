// The font-wide metrics the font derives from its glyph outlines: line metrics,
// cap and x-height, sub- and superscripts, strikeout and underline, the
// statistics of the table writers, the slant of a layer and the gasp ranges.
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "core/threading/ParallelLoop.h"
#include "fontdata/GlobalMetrics.h"
#include "fontdata/glyphnames/ComplexGlyphName.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/layers/OutlineMetrics.h"
#include "glyph/outline/OutlineBase.h"
#include "rtl/MathUtils.h"
#include "variations/designspace/VarInstances.h"
#include "variations/masters/FontMaster.h"
#include "variations/masters/FontMasters.h"
#include "variations/masters/VariationMetrics.h"

namespace qm {

namespace {

// Glyphs per task of the shared pool when a pass takes a few hundred
// instructions a glyph.
constexpr size_t kGlyphsPerTask = 256;

// The rounding happens before the narrowing cast, so the result must fit 32 bits; 12.7 becomes 13,
// where a bare cast would give 12.
int32_t Rnd(double aValue) {
    return int32_t(Round(aValue));
}

// A union of boxes that knows whether anything was added.
struct TBoxUnion {
    // Outline coordinates grow upwards while the rectangle keeps the smaller y in Top. Bottom is
    // therefore the upper edge of the ink and Top the lower one, and the metrics code below
    // depends on this: ascenders, cap height and x-height come from Bottom, descenders from Top.
    TDoubleRect Box;
    bool Found = false;

    void Add(const TDoubleRect& aBox) {
        // The first box replaces the default one instead of being united with it. Otherwise a
        // single box spanning 100 to 300 could grow to include the origin and come out as 0 to
        // 300.
        Box = Found ? UnionDoubleRect(Box, aBox) : aBox;
        Found = true;
    }
    void Add(const TBoxUnion& aOther) {
        // An empty union is skipped, so a master without ink leaves the running result as it was.
        if (aOther.Found) Add(aOther.Box);
    }
};

// The ink box of aGlyph at aLayer; False when the glyph has no outlines there.
bool InkBox(TGlyphContainer* aGlyph, const TBaseLayer* aLayer, TDoubleRect& aBox) {
    if (aGlyph == nullptr) return false;
    // The instance is kept in a local because the outline pointer below is reached through it and
    // must not be used after it is gone.
    const std::unique_ptr<TLayerInstance> instance = aGlyph->Layers().InstanceNeededEx(aLayer);
    TOutlineBase* outline = instance->Layer()->Outline();
    // Both failing exits leave aBox unwritten, so a box reused by a caller still holds its earlier
    // contents. Read it only after a True result.
    if (!outline->HasOutlines()) return false;
    aBox = outline->BoundingBoxInk();
    return true;
}

// A running minimum whose first contribution always counts.
void RunningMinimum(int32_t aValue, int32_t aGlyphIndex, int32_t& aMinimum, int32_t& aIndex) {
    // A negative index means that nothing has been recorded yet, so callers start with one and
    // glyph indexes must not be negative. On equal values the first glyph stays recorded.
    if (aIndex < 0 || aValue < aMinimum) {
        aMinimum = aValue;
        aIndex = aGlyphIndex;
    }
}

void RunningMaximum(int32_t aValue, int32_t aGlyphIndex, int32_t& aMaximum, int32_t& aIndex) {
    // There is no first-contribution rule here: a value must exceed the starting maximum. If no
    // glyph does, both the maximum and its index keep what the caller put in.
    if (aValue > aMaximum) {
        aMaximum = aValue;
        aIndex = aGlyphIndex;
    }
}

// A maximum that the first contribution always sets, later ones only when larger.
void RunningExtent(int32_t aValue, int32_t aGlyphIndex, int32_t& aMaximum, int32_t& aIndex) {
    // Extents can be negative, so the first one is taken whatever its sign. A first extent of -30
    // is recorded even if the maximum started at 0.
    if (aIndex < 0 || aValue > aMaximum) {
        aMaximum = aValue;
        aIndex = aGlyphIndex;
    }
}

// The smallest bearings on both sides of one direction and the largest extent
// (near bearing plus the span of the box).
void SideBearings(int32_t aGlyphIndex, int32_t aNear, int32_t aFar, double aSpan, int32_t& aMinNear,
                  int32_t& aMinNearIndex, int32_t& aMinFar, int32_t& aMinFarIndex,
                  int32_t& aMaxExtent, int32_t& aMaxExtentIndex) {
    RunningMinimum(aNear, aGlyphIndex, aMinNear, aMinNearIndex);
    RunningMinimum(aFar, aGlyphIndex, aMinFar, aMinFarIndex);
    // Only the span is rounded, since the near bearing is already whole: a bearing of 50 and a
    // span of 400.4 give an extent of 450.
    RunningExtent(aNear + Rnd(aSpan), aGlyphIndex, aMaxExtent, aMaxExtentIndex);
}

}  // namespace

// --- sub- and superscripts, strikeout, underline ---------------------------------------

void TFontContainer::AutoCalcAdditionalMetrics() {
    // Reads the x-height for the default strikeout position, so PerformMetricsCapx or another
    // source must have set it beforehand. Sizes and offsets are first derived from the em, then
    // replaced by measurements where suitable glyphs exist.
    const double em = fGlobalMetrics->UnitsPerEm();
    for (TFontMaster* master : *fFontMasters) {
        if (!master->IsPrimary()) break;
        TVariationMetrics& m = master->Metrics();
        const double angle = master->MetricsEx().ItalicAngle() * std::numbers::pi / 180.0;
        int32_t subOffset = 0;
        int32_t superOffset = 0;
        double factorX = 0.6006;
        double factorY = 0.6006;
        // Symbol fonts are not measured: both offsets are the same share of the em, 386 units at
        // an em of 1000, and the size factors keep their initial values.
        if (fIsSymbol) {
            subOffset = superOffset = Rnd(0.3857 * em);
        } else {
            subOffset = Rnd(0.15 * em);
            superOffset = Rnd(0.45 * em);
            factorX = 0.7;
            factorY = 0.65;
            static constexpr int32_t triples[3][3] = {
                {'0', 0x2070, 0x2080}, {'1', 0x00B9, 0x2081}, {'2', 0x00B2, 0x2082}};
            // Each row holds a digit with its superscript and its subscript form. The rows are
            // tried in order, and the first one with all three glyphs decides.
            for (const auto& triple : triples) {
                TGlyphContainer* glyphs[3] = {};
                bool complete = true;
                for (int k = 0; k < 3; ++k) {
                    const int32_t index = GlyphIndexByCodepoint(triple[k]);
                    // Index 0 is rejected along with negative results, because by the sfnt
                    // convention that slot holds the missing-glyph shape, which would give
                    // meaningless proportions.
                    if (index <= 0) complete = false;
                    if (complete) glyphs[k] = Items(index);
                }
                if (!complete) continue;
                TDoubleRect z, p, s;
                InkBox(glyphs[0], master, z);
                InkBox(glyphs[1], master, p);
                InkBox(glyphs[2], master, s);
                // The sfnt convention: a positive subscript offset lies below
                // the baseline, so a measured drop is stored as a positive value.
                if (s.Top - z.Top < -0.05 * em) subOffset = -Rnd(s.Top - z.Top);
                // Compares the lower edges of the raised and the normal digit. With an em of 1000,
                // edges at 300 and -10 differ by 310, which exceeds 150 and becomes the offset; a
                // smaller rise keeps the default of 450.
                if (p.Top - z.Top > 0.15 * em) superOffset = Rnd(p.Top - z.Top);
                // Both widths must exceed a tenth of the em before they are divided, which rules
                // out a zero divisor and ratios from degenerate shapes. Digits 500 and 300 wide
                // give 0.6. The heights below follow the same rule with their own default.
                factorX =
                    z.Width() > 0.1 * em && p.Width() > 0.1 * em ? p.Width() / z.Width() : 0.7;
                factorY =
                    z.Height() > 0.1 * em && p.Height() > 0.1 * em ? p.Height() / z.Height() : 0.65;
                // Later rows are only fallbacks for an incomplete set, so results of different
                // digits are never mixed.
                break;
            }
        }
        m.SetSubscriptXSize(Rnd(em * factorX));
        m.SetSuperscriptXSize(Rnd(em * factorX));
        m.SetSubscriptYSize(Rnd(em * factorY));
        m.SetSuperscriptYSize(Rnd(em * factorY));
        m.SetSubscriptXOffset(-Rnd(subOffset * angle * factorX));
        m.SetSubscriptYOffset(subOffset);
        // The angle in radians stands in for its tangent, which is close enough at usual slants.
        // For -12 degrees, an offset of 450 and a factor of 0.7, the product is about -66, so the
        // superscript moves 66 units to the right.
        m.SetSuperscriptXOffset(-Rnd(superOffset * angle * factorX));
        m.SetSuperscriptYOffset(superOffset);
        m.SetStrikeoutSize(Rnd(0.05 * em));
        // These four values are defaults from the em and the x-height. They have to be set before
        // the glyph measurements below, which overwrite them only when the glyph is present and
        // has ink.
        m.SetStrikeoutPosition(Rnd(m.xHeight() / 2.0));
        m.SetUnderlineThickness(Rnd(0.025 * em));
        m.SetUnderlinePosition(-Rnd(0.05 * em));
        TDoubleRect box;
        const int32_t underscore = GlyphIndexByCodepoint(0x005F);
        // The short-circuit order matters: the glyph is fetched only for a valid index, and the
        // box is read only after it was filled. An upper edge below zero means that the whole bar
        // lies under the baseline; any other underscore leaves the defaults.
        if (underscore >= 0 && InkBox(Items(underscore), master, box) && box.Bottom < 0) {
            m.SetUnderlineThickness(Rnd(box.Height()));
            // The position is the upper edge of the bar, not its centre: ink from -125 to -75
            // gives a position of -75 and a thickness of 50.
            m.SetUnderlinePosition(Rnd(box.Bottom));
        }
        const int32_t emDash = GlyphIndexByCodepoint(0x2014);
        if (emDash >= 0 && InkBox(Items(emDash), master, box)) {
            m.SetStrikeoutSize(Rnd(box.Height()));
            // As with the underline, the upper edge of the dash becomes the position and its
            // height the thickness.
            m.SetStrikeoutPosition(Rnd(box.Bottom));
        }
    }
}

// --- cap height and x-height ---------------------------------------------------------

namespace {

// Averages the upper ink edges of the characters that exist and have ink; the others do not enter
// the count. Each edge is rounded before it is summed, and the mean is rounded once more.
template <typename Codepoints>
int32_t AverageInkTop(TFontContainer& aFont, const TBaseLayer* aLayer,
                      const Codepoints& aCodepoints) {
    int64_t sum = 0;
    int32_t count = 0;
    for (int32_t cp : aCodepoints) {
        const int32_t index = aFont.GlyphIndexByCodepoint(cp);
        TDoubleRect box;
        if (index < 0 || !InkBox(aFont.Items(index), aLayer, box)) continue;
        sum += Rnd(box.Bottom);
        ++count;
    }
    // With nothing measured there is no divisor, so a share of the em is returned instead, 700 at
    // an em of 1000.
    if (count == 0) return Rnd(0.7 * aFont.GlobalMetrics().UnitsPerEm());
    return Rnd(double(sum) / count);
}

int32_t SuggestedInkTop(TFontContainer& aFont, const TBaseLayer* aLayer, int32_t aCodepoint,
                        double aDefault) {
    const int32_t index = aFont.GlyphIndexByCodepoint(aCodepoint);
    TDoubleRect box;
    // Zero doubles as the mark for not measured. A missing glyph, a glyph without ink and ink that
    // ends on the baseline all lead to the default share of the em.
    int32_t value = 0;
    if (index >= 0 && InkBox(aFont.Items(index), aLayer, box)) value = Rnd(box.Bottom);
    return value != 0 ? value : Rnd(aDefault * aFont.GlobalMetrics().UnitsPerEm());
}

}  // namespace

int32_t TFontContainer::CalcCapHeightAverage(const TBaseLayer* aLayer) {
    std::vector<int32_t> codepoints;
    for (int32_t cp = 'A'; cp <= 'Z'; ++cp)
        codepoints.push_back(cp);
    return AverageInkTop(*this, aLayer, codepoints);
}

int32_t TFontContainer::CalcxHeightAverage(const TBaseLayer* aLayer) {
    // Letters without ascenders only; i and j have dots above the x-height.
    static const QString excluded = QStringLiteral("bdfhijklt");
    std::vector<int32_t> codepoints;
    for (int32_t cp = 'a'; cp <= 'z'; ++cp)
        if (!excluded.contains(QChar(char16_t(cp)))) codepoints.push_back(cp);
    return AverageInkTop(*this, aLayer, codepoints);
}

// Measures one flat-topped letter instead of averaging, so the overshoot of round letters does not
// enter the result. Without a usable H it gives 0.7 of the em.
int32_t TFontContainer::SuggestedAdditionalMetricsCapHeight(const TBaseLayer* aLayer) {
    return SuggestedInkTop(*this, aLayer, 'H', 0.7);
}

int32_t TFontContainer::SuggestedAdditionalMetricsxHeight(const TBaseLayer* aLayer) {
    return SuggestedInkTop(*this, aLayer, 'x', 0.5);
}

// Run this before AutoCalcAdditionalMetrics, which places the default strikeout at half of the
// x-height stored here.
void TFontContainer::PerformMetricsCapx() {
    for (TFontMaster* master : *fFontMasters) {
        if (!master->IsPrimary()) continue;
        master->Metrics().SetCapHeight(SuggestedAdditionalMetricsCapHeight(master));
        master->Metrics().SetxHeight(SuggestedAdditionalMetricsxHeight(master));
    }
}

// --- line metrics ----------------------------------------------------------------------

namespace {

TBoxUnion InkUnionAll(TFontContainer& aFont, const TBaseLayer* aLayer) {
    TBoxUnion result;
    for (TGlyphContainer* glyph : aFont) {
        TDoubleRect box;
        // The missing-glyph shape is left out by name, so that a tall placeholder box cannot
        // stretch the line metrics.
        if (glyph->Name() != QLatin1String(".notdef") && InkBox(glyph, aLayer, box))
            result.Add(box);
    }
    return result;
}

// The ink of the Latin-1 characters; from decimal 20, so the few control
// characters a font may draw count as well.
TBoxUnion InkUnionLatin(TFontContainer& aFont, const TBaseLayer* aLayer) {
    // Symbol fonts need not map their glyphs to Latin-1 codes, so all their glyphs are measured
    // instead.
    if (aFont.IsSymbol()) return InkUnionAll(aFont, aLayer);
    TBoxUnion result;
    // The result is dropped. GetMinMaxIndexValues makes the same call before walking the
    // characters, so keep it ahead of the loop.
    aFont.FindCharacterIndex(0, 1);
    for (TCharacterContainer* character : aFont.Characters()) {
        const int64_t cp = character->Codepoint();
        // Codes 128 to 159 are control codes in Unicode and are left out. Characters without a
        // glyph pass this test and are turned away by the null check in InkBox.
        if (!((cp >= 20 && cp <= 127) || (cp >= 160 && cp <= 255))) continue;
        TDoubleRect box;
        if (InkBox(character->Glyph(), aLayer, box)) result.Add(box);
    }
    return result;
}

}  // namespace

TDoubleRect TFontContainer::CalculateMetricsBoundingBox(const TBaseLayer* aLayer) {
    // The Found flag is not passed on: when there is no ink, the caller receives the
    // default-constructed box.
    return InkUnionLatin(*this, aLayer).Box;
}

TDoubleRect TFontContainer::CalculateMetricsBoundingBoxAll(const TBaseLayer* aLayer) {
    return InkUnionAll(*this, aLayer).Box;
}

void TFontContainer::PerformMetricsHorizontal() {
    const int32_t em = fGlobalMetrics->UnitsPerEm();
    // The boxes are gathered over all masters before anything is written, so that every primary
    // master receives the same line metrics and the line spacing does not change between them.
    TBoxUnion all, latin;
    for (TFontMaster* master : *fFontMasters) {
        all.Add(InkUnionAll(*this, master));
        latin.Add(InkUnionLatin(*this, master));
    }
    // Rounding goes outwards on both edges, so the whole-number limits never cut into the ink. The
    // descent keeps its sign and is negative below the baseline.
    const int32_t winAscent = Ceil(all.Box.Bottom);
    const int32_t winDescent = Floor(all.Box.Top);
    int32_t typoAscender = winAscent;
    int32_t typoDescender = winDescent;
    // The Latin box is used only if it is at least a tenth of the em high. A font with, say, just
    // a hyphen in that range falls back to the box of all glyphs.
    if (latin.Found && latin.Box.Height() >= 0.1 * em) {
        typoAscender = Ceil(latin.Box.Bottom);
        typoDescender = Floor(latin.Box.Top);
    }
    // Without any ink (or with ink on one line only) there is no span to scale.
    if (typoAscender == typoDescender) return;
    const double factor = double(em) / (typoAscender - typoDescender);
    // Only a span smaller than the em is stretched. For an em of 1000 and Latin ink from -200 to
    // 750 the factor is 1000/950, the ascender becomes 790 and the descender 790 - 1000 = -210.
    // Deriving the descender by subtraction makes the span exactly one em despite the rounding.
    if (factor > 1) {
        typoAscender = Ceil(factor * typoAscender);
        typoDescender = typoAscender - em;
    }
    // The gap makes up for the ink that lies beyond the typographic span, limited to a fifth of
    // the em. With win values 900 and -250 and a typographic span of 1000 it is 1150 - 1000 = 150,
    // so both sets describe the same line height.
    const int32_t lineGap =
        std::clamp((winAscent - winDescent) - (typoAscender - typoDescender), 0, em / 5);
    for (TFontMaster* master : *fFontMasters) {
        if (!master->IsPrimary()) continue;
        TVariationMetrics& m = master->Metrics();
        m.SetTypoAscender(typoAscender);
        m.SetTypoDescender(typoDescender);
        m.SetTypoLineGap(lineGap);
        m.SetWinAscent(winAscent);
        m.SetWinDescent(winDescent);
        master->MetricsEx().SetAscender(winAscent);
        master->MetricsEx().SetDescender(winDescent);
        // Ascender and descender already span all the ink here, so no gap is added to them.
        master->MetricsEx().SetLineGap(0);
    }
}

// --- table statistics ------------------------------------------------------------------

TBoundingBoxInfo TFontContainer::CalculateFontBoundingBox(const TBaseLayer* aLayer) {
    TBoundingBoxInfo info;
    info.Init();
    bool found = false;
    for (TGlyphContainer* glyph : fGlyphs) {
        const std::unique_ptr<TLayerInstance> instance = glyph->Layers().InstanceNeededEx(aLayer);
        TOutlineBase* outline = instance->Layer()->Outline();
        if (!outline->HasOutlines()) continue;
        const TDoubleRect box = outline->BoundingBox();
        const int32_t index = glyph->GlyphIndex();
        TDoubleRect& b = info.BoundingBox;
        // The first glyph with outlines sets all four edges and their indexes, so the initial
        // contents of the box never take part. Later glyphs need a strictly larger reach, which
        // leaves the earliest glyph recorded on a tie.
        if (!found) {
            found = true;
            b = box;
            info.xMinIndex = info.xMaxIndex = info.yMinIndex = info.yMaxIndex = index;
            continue;
        }
        if (box.Left < b.Left) b.Left = box.Left, info.xMinIndex = index;
        if (box.Right > b.Right) b.Right = box.Right, info.xMaxIndex = index;
        if (box.Top < b.Top) b.Top = box.Top, info.yMinIndex = index;
        if (box.Bottom > b.Bottom) b.Bottom = box.Bottom, info.yMaxIndex = index;
    }
    return info;
}

void TFontContainer::GetMinMaxIndexValues(int32_t& aFirstIndex, int32_t& aLastIndex,
                                          int32_t& aFirstCharIndexIndex,
                                          int32_t& aLastCharIndexIndex) {
    // These values remain when no character is usable: code 0 for both ends and -1 for both glyph
    // indexes.
    aFirstIndex = aLastIndex = 0;
    aFirstCharIndexIndex = aLastCharIndexIndex = -1;
    // The indexes are refreshed first because the test below and the results depend on the glyph
    // positions.
    UpdateIndexes();
    FindCharacterIndex(0, 1);
    // A usable character has a real code and a glyph other than the one at index 0.
    auto usable = [](const TCharacterContainer* aCharacter) {
        return aCharacter->Codepoint() >= 0 && aCharacter->Glyph() != nullptr &&
               aCharacter->Glyph()->GlyphIndex() > 0;
    };
    for (TCharacterContainer* character : *fCharacters) {
        if (!usable(character)) continue;
        aFirstIndex = int32_t(character->Codepoint());
        aFirstCharIndexIndex = character->Glyph()->GlyphIndex();
        break;
    }
    // The second scan runs from the end and stops at the first hit. This gives the highest code
    // only because the list is in code order.
    for (qsizetype i = fCharacters->Count() - 1; i >= 0; --i) {
        TCharacterContainer* character = fCharacters->Items(i);
        if (!usable(character)) continue;
        aLastIndex = int32_t(character->Codepoint());
        aLastCharIndexIndex = character->Glyph()->GlyphIndex();
        break;
    }
}

TCalculatedProperties TFontContainer::CalcCalculatedProperties(const TBaseLayer* aLayer) {
    TCalculatedProperties p;
    p.BoundingBoxInfo.Init();
    // The loop records glyph indexes next to the extremes, so they have to be current before it
    // starts.
    UpdateIndexes();
    int64_t widthSum = 0;
    int32_t widthCount = 0;
    for (TGlyphContainer* glyph : fGlyphs) {
        const int32_t i = glyph->GlyphIndex();
        // Layer, outline and metrics are all reached through this instance, which therefore has to
        // live to the end of the loop body.
        const std::unique_ptr<TLayerInstance> instance = glyph->Layers().InstanceNeededEx(aLayer);
        TGlyphLayerNew* layer = instance->Layer();
        TOutlineBase& outline = *layer->Outline();
        TOutlineMetrics& metrics = *layer->Metrics();

        const int32_t points = outline.NumberOfPoints();
        p.TotalPoints += points;
        RunningMaximum(points, i, p.MaxPoints, p.MaxPointsIndex);
        RunningMaximum(outline.NumberOfContours(), i, p.MaxContours, p.MaxContoursIndex);
        RunningMaximum(outline.NumberOfCompositePoints(), i, p.MaxCompositePoints,
                       p.MaxCompositePointsIndex);
        RunningMaximum(outline.NumberOfCompositeContours(), i, p.MaxCompositeContours,
                       p.MaxCompositeContoursIndex);
        RunningMaximum(outline.NumberOfComponentsElements(), i, p.MaxComponentElements,
                       p.MaxComponentElementsIndex);
        RunningMaximum(outline.NumberOfComponentDepth(), i, p.MaxComponentDepth,
                       p.MaxComponentDepthIndex);
        RunningMaximum(outline.SizeOfInstructions(), i, p.MaxSizeOfInstructions,
                       p.MaxSizeOfInstructionsIndex);

        const int32_t width = metrics.IntValueAW();
        // Glyphs without an advance, such as combining marks, would pull the average down and are
        // counted in neither the sum nor the divisor.
        if (width > 0) {
            widthSum += width;
            ++widthCount;
        }
        RunningMaximum(width, i, p.AdvanceWidthMax, p.AdvanceWidthMaxIndex);

        // Horizontal bearings count only for ink; vertical ones for every glyph.
        if (outline.HasOutlines())
            SideBearings(i, metrics.IntValueHmxtLSB(), metrics.IntValueHmxtRSB(),
                         outline.BoundingBox().Width(), p.MinLeftSideBearing,
                         p.MinLeftSideBearingIndex, p.MinRightSideBearing,
                         p.MinRightSideBearingIndex, p.MaxXExtent, p.MaxXExtentIndex);
        RunningMaximum(metrics.IntValueAH(), i, p.AdvanceHeightMax, p.AdvanceHeightMaxIndex);
        SideBearings(i, metrics.IntValueHmxtTSB(), metrics.IntValueHmxtBSB(),
                     outline.BoundingBox().Height(), p.MinTopSideBearing, p.MinTopSideBearingIndex,
                     p.MinBottomSideBearing, p.MinBottomSideBearingIndex, p.MaxYExtent,
                     p.MaxYExtentIndex);
    }
    GetMinMaxIndexValues(p.FirstCharacter, p.LastCharacter, p.FirstCharacterIndex,
                         p.LastCharacterIndex);
    const int32_t breakChar = fIsSymbol ? 0xF020 : 0x0020;
    // If the font does not map the space, 0 is reported instead of a code it does not have.
    p.BreakChar = GlyphIndexByCodepoint(breakChar) >= 0 ? breakChar : 0;
    // The division drops the fraction, so widths of 500 and 601 give 550; a font without positive
    // widths gives 0.
    p.AvgCharWidth = widthCount > 0 ? int32_t(widthSum / widthCount) : 0;
    // A monospaced font's average is the width of its letters, not of its
    // wide symbols.
    if (GetDefaultVarInstance()->Panose().Proportion == 9) {
        // The letter is measured on the default master, whatever aLayer is. It replaces the
        // average only when clearly narrower: with an average of 900 the limit is 630, so a width
        // of 600 is taken and one of 650 is not.
        const int32_t a = GlyphIndexByCodepoint('a');
        if (a >= 0) {
            const TGlyphLayerMaster* layer = Items(a)->Layers().DefaultMaster();
            if (layer != nullptr && layer->Metrics()->IntValueAW() < 0.7 * p.AvgCharWidth)
                p.AvgCharWidth = layer->Metrics()->IntValueAW();
        }
    }
    // The box comes from a second pass over the glyphs, which replaces the initialised value set
    // at the top.
    p.BoundingBoxInfo = CalculateFontBoundingBox(aLayer);
    return p;
}

int32_t TFontContainer::CalculateAvgCharWidth() {
    return CalcCalculatedProperties(fFontMasters->DefaultMaster()).AvgCharWidth;
}

// --- caret and slant -------------------------------------------------------------------

void TFontContainer::CalcCaretOffsets() {
    const int32_t index = GlyphIndexByCodepoint('I');
    TFontMaster* defaultMaster = fFontMasters->DefaultMaster();
    // A non-zero offset on the default master counts as already set and keeps the offsets of all
    // masters untouched.
    if (index < 0 || defaultMaster == nullptr || defaultMaster->Metrics().CaretOffset() != 0)
        return;
    for (TFontMaster* master : *fFontMasters)
        CalcCaretOffset(master, Items(index));
}

void TFontContainer::CalcCaretOffset(TFontMaster* aMaster, TGlyphContainer* aGlyph) {
    // Upright masters are skipped and keep their offset; the small tolerance absorbs
    // floating-point residue in the angle.
    if (!aMaster->IsPrimary() || std::abs(aMaster->MetricsEx().ItalicAngle()) <= 0.0001) return;
    const std::unique_ptr<TLayerInstance> instance = aGlyph->Layers().InstanceNeededEx(aMaster);
    TGlyphLayerNew* layer = instance->Layer();
    if (!layer->Outline()->HasOutlines()) return;
    const TOutlineMetrics& metrics = *layer->Metrics();
    // Half the difference of the slanted bearings is the shift that centres the letter: bearings
    // of 80 and 20 give 30, which would leave 50 on each side.
    aMaster->Metrics().SetCaretOffset(
        Rnd((metrics.ValueLSBSlanted() - metrics.ValueRSBSlanted()) / 2));
}

TSlantData TFontContainer::SlantData(const TBaseLayer* aLayer) const {
    TSlantData result;
    // Without a layer there are no metrics to look up, so the default-constructed data is
    // returned.
    if (aLayer == nullptr) return result;
    result.SlantOffset = fFontMasters->MetricsOf(aLayer).Metrics().CaretOffset();
    result.SlantAngle = ItalicAngle(aLayer);
    return result;
}

void TFontContainer::ItalicAngleChanged() {
    for (TGlyphContainer* glyph : fGlyphs)
        for (TGlyphLayerMaster* layer : glyph->Layers())
            layer->Outline()->Changed();
}

int32_t TFontContainer::GetSafeLineHeight(const TVariationMetrics& aActiveMetrics) const {
    const int32_t em = fGlobalMetrics->UnitsPerEm();
    // The descent is stored as a signed value, so subtracting it adds the depth: 900 - (-250) =
    // 1150. Unset, reversed or tiny spans fall below a tenth of the em and are replaced by the em.
    const int32_t height = aActiveMetrics.WinAscent() - aActiveMetrics.WinDescent();
    return height < 0.1 * em ? em : height;
}

int32_t TFontContainer::GetSafeLineWidth(const TVariationMetrics& aActiveMetrics) const {
    const int32_t em = fGlobalMetrics->UnitsPerEm();
    int32_t width = aActiveMetrics.VertTypoAscender() - aActiveMetrics.VertTypoDescender();
    if (width < 0.1 * em) width = em;
    // The margin is applied after the fallback, so unset vertical metrics give 1200 at an em of
    // 1000.
    return Rnd(1.2 * width);
}

// --- reference heights of suffixed glyphs ----------------------------------------------

TGlyphMetrics TFontContainer::GetMetricsByGlyphName(const TBaseGlyphLayer* aLayer) {
    TGlyphMetrics result;
    result.Init();
    const TComplexGlyphName name(aLayer->Glyph()->Name());
    // Names without a suffix return the initialised result, which GetMetricsByGlyphNameEx then
    // completes with the heights of the master.
    if (name.Suffixes().isEmpty()) return result;
    // The whole chain of suffixes is used for the lookup: with the suffixes sc and alt the
    // reference has to be H.sc.alt, not H.sc.
    const QString suffix = name.Suffixes().join(QLatin1Char('.'));
    result.Suffix = suffix;
    // Small-capital and petite-capital forms take their heights from capitals.
    const bool capital = name.HasCapSuffix();
    const TBaseLayer* master = aLayer->BaseLayer();
    auto find = [this, &suffix](const char* aBase) {
        // Starting from null lets a lookup that sets nothing count as not found.
        TGlyphContainer* glyph = nullptr;
        GlyphByName(QLatin1String(aBase) + QLatin1Char('.') + suffix, glyph);
        return glyph;
    };
    TDoubleRect box;
    TGlyphContainer* reference = find("H");
    // A small-capital set may carry its suffix on the lowercase names only, so h.sc can stand in
    // when there is no H.sc.
    if (reference == nullptr && capital) reference = find("h");
    if (reference != nullptr && InkBox(reference, master, box)) {
        result.SetCap(Rnd(box.Bottom));
        result.SetBase(Rnd(box.Top));
    }
    // Capital forms have no x-height of their own. For other suffixes the base measured from x is
    // set last and replaces the one from H.
    if (!capital) {
        reference = find("x");
        if (reference != nullptr && InkBox(reference, master, box)) {
            result.SetX(Rnd(box.Bottom));
            result.SetBase(Rnd(box.Top));
        }
    }
    return result;
}

TGlyphMetrics TFontContainer::GetMetricsByGlyphNameEx(const TBaseGlyphLayer* aLayer) {
    TGlyphMetrics result = GetMetricsByGlyphName(aLayer);
    // One height measured from a suffixed glyph is enough to keep the result as it is. Only when
    // neither was found do both heights come from the master.
    if (result.fMetricsOrigin.Contains(moSuffixCap) || result.fMetricsOrigin.Contains(moSuffixX))
        return result;
    const TMetricsInstance metrics = fFontMasters->MetricsOf(aLayer->BaseLayer());
    result.SetDefaultX(metrics.Metrics().xHeight());
    result.SetDefaultCap(metrics.Metrics().CapHeight());
    return result;
}

// --- gasp and per-glyph loops ----------------------------------------------------------

void TFontContainer::UpdateGasp() {
    // Existing ranges are kept, so this fills in only a font that has none.
    if (fGaspRanges->Count() > 0) return;
    fGaspRanges->Generate(400);
    for (TFontMaster* master : *fFontMasters)
        if (master->IsPrimary()) fGaspRanges->UpdateMetrics(master->Metrics());
}

void TFontContainer::FixLSB() {
    // Glyphs without a layer for the default master are passed over, and layers of other masters
    // are not touched.
    for (TGlyphContainer* glyph : fGlyphs)
        if (TGlyphLayerMaster* layer = glyph->Layers().DefaultMaster()) layer->Metrics()->FixLSB();
}

// Each glyph changes only itself and reads the advance of its first
// component, which no glyph changes here: the glyphs may go side by side, and
// finding which glyphs are composites reads every outline once.
void TFontContainer::SetUseMetricsExpressions() {
    RunInGroups(size_t(fGlyphs.Count()), kGlyphsPerTask, [this](size_t aIndex) {
        fGlyphs.Items(qsizetype(aIndex))->SetUseMetricsExpressions();
    });
}

// A glyph that is not a composite leaves the loop at once, but reaching its
// outline to find that out is a cold read per glyph: the importer knows which
// glyphs can be composites and lists them.
void TFontContainer::SetUseMetricsExpressions(std::span<const int32_t> aGlyphs) {
    // The entries are positions in fGlyphs and have to be valid and distinct, since a repeated one
    // could let two tasks change the same glyph at once. The lambda copies only the span, so the
    // caller's array must stay alive while the tasks run.
    RunInGroups(aGlyphs.size(), kGlyphsPerTask, [this, aGlyphs](size_t aIndex) {
        fGlyphs.Items(qsizetype(aGlyphs[aIndex]))->SetUseMetricsExpressions();
    });
}

void TFontContainer::UpdateUseMyMetrics() {
    for (TGlyphContainer* glyph : fGlyphs)
        glyph->UpdateUseMyMetrics();
}

void TFontContainer::CalcCombinedStates() {
    for (TGlyphContainer* glyph : fGlyphs)
        glyph->Layers().CalcCombinedStates();
}

}  // namespace qm
