/*
 * Tests the measurements a font derives from its glyphs: line metrics, script and underline sizes,
 * cap and x-height, gasp ranges, bounding box, slant and per-glyph reference heights. A shared
 * fixture holds one font, a helper adds rectangles whose edges are the numbers to be measured, a
 * calculation on the font is run, and the results are read back, in many cases from the default
 * master's metrics. Expected values can therefore be worked out by hand from the boxes and the
 * units per em. The last test feeds one glyph set both to the font container and to fontTools and
 * compares the two results.
 */
#include <gtest/gtest.h>

#include "fontdata/GlobalMetrics.h"
#include "glyph/GlyphTestSupport.h"
#include "glyph/container/GaspRanges.h"
#include "glyph/layers/OutlineMetrics.h"
#include "support/FontToolsOracle.h"
#include "variations/designspace/VarInstances.h"
#include "variations/masters/VariationMetrics.h"

namespace qm {
namespace {

using test::AddContour;

// GoogleTest builds a new fixture for each test, so glyph indexes start at 0 every time and
// metrics set in one test do not reach another.
class FontMetricsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Tests that need a PANOSE value set it on this default instance. With 1000 units per em,
        // the expected sizes read directly as thousandths of the em.
        font.ForceDefaultInstance();
        font.GlobalMetrics().SetUnitsPerEm(1000);
    }

    // A glyph with one rectangle of ink (none when the box is empty), mapped to
    // aCodepoint unless it is negative.
    TGlyphContainer* AddBox(int32_t aCodepoint, double aLeft, double aBottom, double aRight,
                            double aTop, double aAdvance = 600) {
        // The new glyph is appended, so Count() - 1 in its name is its index. Tests that depend on
        // a particular name replace this one.
        TGlyphContainer* glyph = font.AddGlyph();
        glyph->SetName(QStringLiteral("g%1").arg(font.Count() - 1));
        if (aRight > aLeft || aTop > aBottom)
            AddContour(*glyph->MainOutline(),
                       {{aLeft, aBottom}, {aLeft, aTop}, {aRight, aTop}, {aRight, aBottom}});
        // The advance does not depend on the box, so a glyph without ink still has a width.
        glyph->DefaultMetrics()->InitAW(aAdvance);
        if (aCodepoint >= 0) font.AddCharacter(aCodepoint, glyph->GlyphIndex());
        return glyph;
    }
    TVariationMetrics& Metrics() { return font.FontMasters().DefaultMaster()->Metrics(); }
    TFontMaster* Master() { return font.FontMasters().DefaultMaster(); }

    TFontContainer font;
};

TEST_F(FontMetricsTest, LineMetricsStretchATypographicSpanBelowTheEm) {
    AddBox(-1, 0, 0, 500, 700)->SetName(QStringLiteral(".notdef"));
    AddBox('A', 0, -200, 500, 700);
    font.PerformMetricsHorizontal();
    // The ink spans 700 + 200 = 900 units, less than the em of 1000, so it is stretched: 700 x
    // 1000 / 900 = 777.8 goes up to 778, and the descender takes the rest, 778 - 1000 = -222. The
    // Win and MetricsEx values keep the measured 700 and -200.
    EXPECT_EQ(Metrics().TypoAscender(), 778);
    EXPECT_EQ(Metrics().TypoDescender(), -222);
    EXPECT_EQ(Metrics().TypoLineGap(), 0);
    EXPECT_EQ(Metrics().WinAscent(), 700);
    EXPECT_EQ(Metrics().WinDescent(), -200);
    EXPECT_EQ(Master()->MetricsEx().Ascender(), 700);
    EXPECT_EQ(Master()->MetricsEx().Descender(), -200);
    EXPECT_EQ(Master()->MetricsEx().LineGap(), 0);
}

TEST_F(FontMetricsTest, LineGapIsCappedAtAFifthOfTheEm) {
    font.GlobalMetrics().SetUnitsPerEm(2048);
    AddBox('A', 0, 0, 500, 1024);
    AddBox(-1, 0, -1000.4, 500, 2499.5);
    Master()->MetricsEx().SetLineGap(77);
    font.PerformMetricsHorizontal();
    // Fractions round away from the baseline so that no ink is cut off: 2499.5 becomes 2500 and
    // -1000.4 becomes -1001.
    EXPECT_EQ(Metrics().WinAscent(), 2500);
    EXPECT_EQ(Metrics().WinDescent(), -1001);
    // The ascender is held at the em of 2048, which leaves 0 for the descender. The ink exceeds
    // the em by 3501 - 2048 = 1453, but the gap stops at a fifth of the em, 409.6 cut to 409.
    EXPECT_EQ(Metrics().TypoAscender(), 2048);
    EXPECT_EQ(Metrics().TypoDescender(), 0);
    EXPECT_EQ(Metrics().TypoLineGap(), 409);
    // The 77 set beforehand is overwritten: all of the gap goes into the typographic value.
    EXPECT_EQ(Master()->MetricsEx().LineGap(), 0);
}

TEST_F(FontMetricsTest, LineMetricsStayWithoutAnyInk) {
    // The glyph is mapped and has an advance but no contour. With nothing to measure, the
    // calculation leaves the stored values alone instead of writing zeros.
    AddBox('A', 0, 0, 0, 0);
    Metrics().SetTypoAscender(800);
    Metrics().SetWinDescent(-250);
    font.PerformMetricsHorizontal();
    EXPECT_EQ(Metrics().TypoAscender(), 800);
    EXPECT_EQ(Metrics().WinDescent(), -250);
}

TEST_F(FontMetricsTest, SubAndSuperscriptDefaults) {
    AddBox('1', 0, 0, 500, 700);  // no superscript or subscript one
    font.AutoCalcAdditionalMetrics();
    // Without measurable script digits the sizes and offsets are shares of the em: 0.7 wide, 0.65
    // high, 0.15 down and 0.45 up. The plain digit alone is not enough to measure from.
    EXPECT_EQ(Metrics().SubscriptXSize(), 700);
    EXPECT_EQ(Metrics().SubscriptYSize(), 650);
    EXPECT_EQ(Metrics().SuperscriptXSize(), 700);
    EXPECT_EQ(Metrics().SuperscriptYSize(), 650);
    EXPECT_EQ(Metrics().SubscriptYOffset(), 150);
    EXPECT_EQ(Metrics().SuperscriptYOffset(), 450);
    EXPECT_EQ(Metrics().SubscriptXOffset(), 0);
    EXPECT_EQ(Metrics().SuperscriptXOffset(), 0);
    EXPECT_EQ(Metrics().UnderlineThickness(), 25);
    EXPECT_EQ(Metrics().UnderlinePosition(), -50);
    EXPECT_EQ(Metrics().StrikeoutSize(), 50);
}

TEST_F(FontMetricsTest, SymbolFontSubAndSuperscripts) {
    // The symbol flag is changed inside a bracket that is closed before the glyph is added and
    // measured.
    font.BeginUpdate();
    font.SetIsSymbol(true);
    font.EndUpdate(false);
    AddBox(0xF030, 0, 0, 500, 700);
    font.AutoCalcAdditionalMetrics();
    // A symbol font gets other values than the ordinary defaults: both offsets are 386 instead of
    // 150 and 450, and the sizes checked are 601 instead of 700 and 650.
    EXPECT_EQ(Metrics().SubscriptYOffset(), 386);
    EXPECT_EQ(Metrics().SuperscriptYOffset(), 386);
    EXPECT_EQ(Metrics().SubscriptXSize(), 601);
    EXPECT_EQ(Metrics().SuperscriptYSize(), 601);
}

TEST_F(FontMetricsTest, MeasuredDigitsGiveScriptsBelowBaselineAsPositiveOffsets) {
    AddBox(-1, 0, 0, 10, 10)->SetName(QStringLiteral(".notdef"));
    // The plain zero is the yardstick, 500 wide and 700 high. The raised and lowered zeros are
    // both 300 by 420, with their lower edges at 350 and -150.
    AddBox('0', 0, 0, 500, 700);
    AddBox(0x2070, 0, 350, 300, 770);
    AddBox(0x2080, 0, -150, 300, 270);
    AddBox(0x005F, 0, -150, 500, -100);
    AddBox(0x2014, 0, 250, 1000, 300);
    Master()->MetricsEx().SetItalicAngle(-10);
    Metrics().SetxHeight(500);
    font.AutoCalcAdditionalMetrics();
    // A subscript offset counts downwards, so the lower edge at -150 is stored as 150, while the
    // superscript keeps its 350.
    EXPECT_EQ(Metrics().SubscriptYOffset(), 150);
    EXPECT_EQ(Metrics().SuperscriptYOffset(), 350);
    EXPECT_EQ(Metrics().SubscriptXSize(), 600);    // 300 / 500 of the em
    EXPECT_EQ(Metrics().SuperscriptYSize(), 600);  // 420 / 700 of the em
    // -Rnd(150 x -10 deg in radians x 0.6) and the same for 350.
    EXPECT_EQ(Metrics().SubscriptXOffset(), 16);
    EXPECT_EQ(Metrics().SuperscriptXOffset(), 37);
    // Both values come from the underscore: its height, -100 + 150 = 50, and its upper edge at
    // -100.
    EXPECT_EQ(Metrics().UnderlineThickness(), 50);
    EXPECT_EQ(Metrics().UnderlinePosition(), -100);
    EXPECT_EQ(Metrics().StrikeoutSize(), 50);
    // This is the upper edge of the em dash. Half the x-height, the value used when there is no
    // dash, would be 250.
    EXPECT_EQ(Metrics().StrikeoutPosition(), 300);
}

TEST_F(FontMetricsTest, UnderscoreReachingTheBaselineKeepsDefaultUnderline) {
    // Measured, this underscore would give a thickness of 50 and a position of 0, a line touching
    // the baseline. It is rejected as a whole, so the thickness falls back to 25 along with the
    // position.
    AddBox(0x005F, 0, -50, 500, 0);
    Metrics().SetxHeight(480);
    font.AutoCalcAdditionalMetrics();
    EXPECT_EQ(Metrics().UnderlineThickness(), 25);
    EXPECT_EQ(Metrics().UnderlinePosition(), -50);
    // There is no dash to measure, so the strikeout sits at half the x-height, 480 / 2.
    EXPECT_EQ(Metrics().StrikeoutPosition(), 240);
}

TEST_F(FontMetricsTest, CapAndXHeight) {
    // In a font without glyphs both averages fall back to 700 on an em of 1000, the x-height
    // included.
    EXPECT_EQ(font.CalcCapHeightAverage(Master()), 700);
    EXPECT_EQ(font.CalcxHeightAverage(Master()), 700);
    AddBox('A', 0, 0, 500, 700);
    AddBox('B', 0, 0, 500, 711);
    AddBox('b', 0, 0, 500, 750);  // an ascender: not an x-height letter
    // This H hangs below the baseline with its top at 0. It still counts in the average and pulls
    // it down.
    AddBox('H', 0, -100, 500, 0);
    EXPECT_EQ(font.CalcCapHeightAverage(Master()), 470);  // (700 + 711 + 0) / 3
    EXPECT_EQ(font.CalcxHeightAverage(Master()), 700);
    EXPECT_EQ(font.SuggestedAdditionalMetricsCapHeight(Master()), 700);
    // The suggestion has a fallback of its own, 500, while the average for the same missing
    // letters stays at 700.
    EXPECT_EQ(font.SuggestedAdditionalMetricsxHeight(Master()), 500);
    AddBox('x', 0, 0, 500, 480);
    AddBox('o', 0, -10, 500, 491);
    EXPECT_EQ(font.CalcxHeightAverage(Master()), 486);  // (480 + 491) / 2, half to even
    // The stored heights are not the averages: the x-height becomes 480, the top of x alone, not
    // 486, and the cap height 700, not 470.
    font.PerformMetricsCapx();
    EXPECT_EQ(Metrics().CapHeight(), 700);
    EXPECT_EQ(Metrics().xHeight(), 480);
}

TEST_F(FontMetricsTest, UpdateGaspFillsAnEmptyListOnly) {
    // An empty list receives three default ranges, and their limits are copied into the master's
    // gasp values as well, so the two places agree.
    font.UpdateGasp();
    ASSERT_EQ(font.GaspRanges().Count(), 3);
    const int32_t expected[3][2] = {{8, 10}, {17, 5}, {65535, 15}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(font.GaspRanges().Items(i)->RangeMaxPPEM, expected[i][0]);
        EXPECT_EQ(font.GaspRanges().Items(i)->RangeGaspBehavior, expected[i][1]);
        EXPECT_EQ(Metrics().GetGasp(i), expected[i][0]);
    }
    font.GaspRanges().Clear();
    // A single range is enough for the list to count as filled, so neither it nor the master's
    // value changes.
    font.GaspRanges().AddGaspRange(20, 2);
    Metrics().SetGasp(0, 20);
    font.UpdateGasp();
    EXPECT_EQ(font.GaspRanges().Count(), 1);
    EXPECT_EQ(Metrics().GetGasp(0), 20);
}

// Sorting by limit keeps equal limits in their order; a master's gsp values
// become the limits of the first ranges.
TEST_F(FontMetricsTest, GaspRangesSortStablyAndTakeAMastersLimits) {
    TGaspRanges& ranges = font.GaspRanges();
    ranges.Clear();
    // The behaviour numbers serve as labels for the order of adding. Sorted by limit, the two 9s
    // come first as 2 and 4, then the two 40s as 1 and 3.
    ranges.AddGaspRange(40, 1);
    ranges.AddGaspRange(9, 2);
    ranges.AddGaspRange(40, 3);
    ranges.AddGaspRange(9, 4);
    ranges.SortRangesByLimit();
    QList<int32_t> behaviours;
    for (const TGaspRange* range : ranges)
        behaviours << range->RangeGaspBehavior;
    EXPECT_EQ(behaviours, QList<int32_t>({2, 4, 1, 3}));
    Metrics().SetGasp(0, 12);
    Metrics().SetGasp(1, 30);
    // Values go to ranges by position, after sorting: 12 and 30 replace the limits 9 and 9 of the
    // first two ranges. The third takes whatever the master holds at 2, which this test never
    // sets.
    ranges.ProcessMetrics(Metrics());
    EXPECT_EQ(ranges.Items(0)->RangeMaxPPEM, 12);
    EXPECT_EQ(ranges.Items(1)->RangeMaxPPEM, 30);
    EXPECT_EQ(ranges.Items(2)->RangeMaxPPEM, Metrics().GetGasp(2));
}

TEST_F(FontMetricsTest, BoundingBoxTiesNameTheEarlierGlyph) {
    TCalculatedProperties empty = font.CalcCalculatedProperties(Master());
    // With no glyphs there is no index to name, and -1 says so, since 0 would point at a real
    // glyph.
    EXPECT_EQ(empty.BoundingBoxInfo.xMinIndex, -1);
    EXPECT_EQ(empty.AvgCharWidth, 0);
    EXPECT_EQ(empty.FirstCharacterIndex, -1);
    // Glyph 0 has neither ink nor advance. If its empty box counted, the left edge would be 0 and
    // not the 10 that glyph 1 supplies.
    AddBox(-1, 0, 0, 0, 0, 0);
    AddBox('a', 10, 0, 500, 700);
    AddBox('b', 10, -5, 500, 700);
    const TBoundingBoxInfo info = font.CalculateFontBoundingBox(Master());
    // Glyphs 1 and 2 agree on the left, right and upper edges, so the first one met is named.
    // Glyph 2 is named only for the lower edge, where -5 beats 0.
    EXPECT_EQ(info.xMinIndex, 1);
    EXPECT_EQ(info.xMaxIndex, 1);
    EXPECT_EQ(info.yMaxIndex, 1);
    EXPECT_EQ(info.yMinIndex, 2);
    // Font coordinates grow upwards, so Top of this rectangle holds the smallest y and Bottom the
    // largest.
    EXPECT_EQ(info.BoundingBox.Top, -5);
}

TEST_F(FontMetricsTest, MonospacedAverageIsTheWidthOfA) {
    AddBox('a', 0, 0, 400, 500, 500);
    AddBox('m', 0, 0, 1900, 500, 2000);
    TPanose panose;
    // A PANOSE proportion of 9 means monospaced. The average then ignores the wide m; the plain
    // mean would be (500 + 2000) / 2.
    panose.Proportion = 9;
    font.GetDefaultVarInstance()->SetPanose(panose);
    EXPECT_EQ(font.CalculateAvgCharWidth(), 500);  // 1250 without the rule
    // The break character is 0 until the font maps a space, and 32 afterwards.
    EXPECT_EQ(font.CalcCalculatedProperties(Master()).BreakChar, 0);
    AddBox(' ', 0, 0, 0, 0, 500);
    EXPECT_EQ(font.CalcCalculatedProperties(Master()).BreakChar, 32);
}

TEST_F(FontMetricsTest, SafeLineSizes) {
    TVariationMetrics& metrics = Metrics();
    metrics.SetWinAscent(900);
    metrics.SetWinDescent(-300);
    // The descent is stored as a negative number, so the height is 900 - (-300) = 1200.
    EXPECT_EQ(font.GetSafeLineHeight(metrics), 1200);
    metrics.SetWinAscent(-280);
    // Now the difference is only -280 + 300 = 20, too small for a line, and the em of 1000 is
    // returned instead.
    EXPECT_EQ(font.GetSafeLineHeight(metrics), 1000);
    metrics.SetVertTypoAscender(500);
    metrics.SetVertTypoDescender(-500);
    // The vertical span is 500 + 500 = 1000, yet the result is 1200, so the width leaves a fifth
    // more room than the span itself.
    EXPECT_EQ(font.GetSafeLineWidth(metrics), 1200);
}

TEST_F(FontMetricsTest, LineMetricsUniteEveryMasterAndGoToPrimaryOnes) {
    test::AddWeightAxis(font);
    TVarTuple one;
    one.Add(1);
    TFontMaster* bold = font.FontMasters().AddMaster(one);
    TVarTuple half;
    half.Add(0.5);
    TFontMaster* intermediate = font.FontMasters().AddMaster(half);
    intermediate->SetLayerType(ltIntermediateMaster);
    TGlyphContainer* glyph = AddBox('A', 0, 0, 500, 700);
    // AddBox draws into the main outline, so the bold master needs a layer with its own contour.
    // It reaches from -100 to 750, beyond the default box on both sides.
    AddContour(*glyph->Layers().AddMaster(bold)->Outline(),
               {{0, -100}, {0, 750}, {600, 750}, {600, -100}});
    // A value no measurement here would give, so that any write to the intermediate master shows
    // up.
    intermediate->Metrics().SetWinAscent(5);
    font.PerformMetricsHorizontal();
    for (TFontMaster* master : {Master(), bold}) {
        // Both masters receive the union of the ink, -100 to 750, including the default one, whose
        // own box ends at 0 and 700. Lines then keep the same height across the axis.
        EXPECT_EQ(master->Metrics().WinAscent(), 750);
        EXPECT_EQ(master->Metrics().WinDescent(), -100);
        EXPECT_EQ(master->Metrics().TypoAscender(), 883);  // ceiling(1000 / 850 x 750)
        // The descender is what the rounded ascender leaves of the em: 883 - 1000 = -117.
        EXPECT_EQ(master->Metrics().TypoDescender(), -117);
    }
    EXPECT_EQ(intermediate->Metrics().WinAscent(), 5);
}

TEST_F(FontMetricsTest, SlantFollowsTheSlantAxisWithinSixtyDegrees) {
    TVariationAxis* axis = font.VariationAxes().AddVariationAxis();
    axis->InitByTag(TTag("slnt"));
    axis->minValue = -90;
    axis->defaultValue = 0;
    axis->maxValue = 0;
    font.VariationAxes().RebuildIds();
    font.FontMasters().AddVariationAxis(0);
    Metrics().SetCaretOffset(12);
    TVarTuple tuple;
    // The coordinate is normalised: on an axis from -90 to 0, -75 / 90 stands for a slant of -75
    // degrees, which is beyond the limit and comes back as -60.
    tuple.Add(-75.0 / 90.0);
    const TLayerInterpolated layer(tuple);
    const TSlantData slant = font.SlantData(&layer);
    EXPECT_NEAR(slant.SlantAngle, -60, 1e-9);
    // The offset is the caret offset of the default master, passed on unchanged.
    EXPECT_EQ(slant.SlantOffset, 12);
    EXPECT_NEAR(font.SlantData(Master()).SlantAngle, 0, 1e-9);
}

TEST_F(FontMetricsTest, CaretOffsetOnlyForSlantedFontsWithoutOne) {
    AddBox('I', 100, 0, 200, 700, 300);
    font.CalcCaretOffsets();
    EXPECT_EQ(Metrics().CaretOffset(), 0);  // upright
    Master()->MetricsEx().SetItalicAngle(-12);
    // The font is slanted now, but an offset that is not 0 counts as already chosen and is not
    // recalculated.
    Metrics().SetCaretOffset(7);
    font.CalcCaretOffsets();
    EXPECT_EQ(Metrics().CaretOffset(), 7);  // kept: the font has one
}

TEST_F(FontMetricsTest, SuffixedGlyphsTakeHeightsFromReferencesWithTheSameSuffixes) {
    // The reference glyphs have no code point, so only their names can link them to the glyphs
    // measured below: h.sc supplies a cap height for ".sc", x.alt an x-height for ".alt".
    AddBox(-1, 0, 0, 500, 550)->SetName(QStringLiteral("h.sc"));
    AddBox(-1, 0, -10, 500, 480)->SetName(QStringLiteral("x.alt"));
    TGlyphContainer* smallCap = AddBox(-1, 0, 0, 400, 500);
    smallCap->SetName(QStringLiteral("a.sc"));
    TGlyphContainer* alternate = AddBox(-1, 0, 0, 400, 500);
    alternate->SetName(QStringLiteral("a.alt"));
    TGlyphContainer* plain = AddBox(-1, 0, 0, 400, 500);
    plain->SetName(QStringLiteral("a"));
    Metrics().SetCapHeight(700);
    Metrics().SetxHeight(500);

    const TGlyphMetrics sc = font.GetMetricsByGlyphNameEx(smallCap->Layers().DefaultMaster());
    EXPECT_EQ(sc.Suffix, QStringLiteral("sc"));
    // The glyph itself is 500 high and the master's cap height is 700, so 550 can only have come
    // from h.sc.
    EXPECT_EQ(sc.CapHeightR, 550);
    EXPECT_EQ(sc.Base(), 0);
    EXPECT_TRUE(sc.fMetricsOrigin.Contains(moSuffixCap));
    EXPECT_FALSE(sc.fMetricsOrigin.Contains(moDefaultX));

    const TGlyphMetrics alt = font.GetMetricsByGlyphNameEx(alternate->Layers().DefaultMaster());
    EXPECT_EQ(alt.xHeightR, 480);
    // The base comes from the same reference: x.alt reaches down to -10, while the glyph itself
    // stands on 0.
    EXPECT_EQ(alt.Base(), -10);
    EXPECT_TRUE(alt.fMetricsOrigin.Contains(moSuffixX));

    const TGlyphMetrics none = font.GetMetricsByGlyphNameEx(plain->Layers().DefaultMaster());
    // Without a suffix the heights are the master's own, and the origin flags mark them as
    // defaults. The call without Ex does not set that flag for the cap height.
    EXPECT_EQ(none.CapHeightR, 700);
    EXPECT_EQ(none.xHeightR, 500);
    EXPECT_TRUE(none.fMetricsOrigin.Contains(moDefaultCap));
    EXPECT_TRUE(none.fMetricsOrigin.Contains(moDefaultX));
    EXPECT_FALSE(font.GetMetricsByGlyphName(plain->Layers().DefaultMaster())
                     .fMetricsOrigin.Contains(moDefaultCap));
}

// --- against the Python font library ----------------------------------------------------

std::vector<test::TOracleGlyph> OracleGlyphSet() {
    using test::TOracleGlyph;
    // Order matters in this list. Composites refer to their parts by position, and the extremes
    // checked at the end of the comparison are positions too: B is 3, period 4, Bdot 5, Bdotdot 6
    // and D 7.
    std::vector<TOracleGlyph> glyphs;
    glyphs.push_back({".notdef",
                      {{{50, 0}, {50, 700}, {450, 700}, {450, 0}},
                       {{100, 50}, {400, 50}, {400, 650}, {100, 650}}},
                      {},
                      500,
                      {}});
    glyphs.push_back({"space", {}, {}, 300, {0x20}});
    // The outline reaches 20 units past its advance box on both sides, which gives negative
    // bearings left and right.
    glyphs.push_back({"A", {{{-20, 0}, {300, 720}, {620, 0}}}, {}, 600, {'A'}});
    glyphs.push_back(
        {"B",
         {{{80, 0}, {80, 700}, {300, 700}, {520, 700, false}, {520, 520}, {520, 0, false}},
          {{150, 100}, {150, 300}, {400, 300}, {400, 100}}},
         {},
         650,
         {'B', 0x0392}});
    glyphs.push_back({"period", {{{60, -30}, {60, 90}, {180, 90}, {180, -30}}}, {}, 550, {'.'}});
    glyphs.push_back({"Bdot", {}, {{3, 0, 0}, {4, 600, 780}}, 600, {0x1E02}});
    // A composite of a composite, which makes the depth 2. Flattened, it holds the 10 points of B
    // and two periods of 4, so 18 points in 4 contours.
    glyphs.push_back({"Bdotdot", {}, {{5, 0, 0}, {4, -90, -250}}, 650, {0xFB01}});
    // An off-curve point beyond the ink: the boxes of the table writers hold every point.
    glyphs.push_back(
        {"D", {{{100, 0}, {100, 700}, {400, 700}, {900, 350, false}, {400, 0}}}, {}, 550, {'D'}});
    return glyphs;
}

TEST_F(FontMetricsTest, CalculatedPropertiesMatchFontToolsRecalculation) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    const std::vector<test::TOracleGlyph> glyphs = OracleGlyphSet();
    // The same glyph list and the same 1000 units go to both sides, so a difference can only stem
    // from the calculation.
    const QByteArray fontFile = test::BuildFontWithFontTools(glyphs, 1000);
    ASSERT_FALSE(fontFile.isEmpty());
    const test::TFontToolsRecalculation oracle = test::RecalculateWithFontTools(fontFile);
    ASSERT_TRUE(oracle.Ok) << oracle.Error.toStdString();
    const test::TFontWideValues& r = oracle.Recalculated;

    test::FillFontContainer(font, glyphs);
    const TCalculatedProperties p = font.CalcCalculatedProperties(Master());
    const TDoubleRect& box = p.BoundingBoxInfo.BoundingBox;
    EXPECT_EQ(box.Left, r.xMin);
    EXPECT_EQ(box.Top, r.yMin);
    EXPECT_EQ(box.Right, r.xMax);
    EXPECT_EQ(box.Bottom, r.yMax);
    EXPECT_EQ(p.AdvanceWidthMax, r.advanceWidthMax);
    EXPECT_EQ(p.MinLeftSideBearing, r.minLeftSideBearing);
    EXPECT_EQ(p.MinRightSideBearing, r.minRightSideBearing);
    EXPECT_EQ(p.MaxXExtent, r.xMaxExtent);
    EXPECT_EQ(p.MaxPoints, r.maxPoints);
    EXPECT_EQ(p.MaxContours, r.maxContours);
    EXPECT_EQ(p.MaxCompositePoints, r.maxCompositePoints);
    EXPECT_EQ(p.MaxCompositeContours, r.maxCompositeContours);
    EXPECT_EQ(p.MaxComponentElements, r.maxComponentElements);
    EXPECT_EQ(p.MaxComponentDepth, r.maxComponentDepth);
    EXPECT_EQ(p.AvgCharWidth, r.xAvgCharWidth);
    EXPECT_EQ(p.FirstCharacter, r.usFirstCharIndex);
    EXPECT_EQ(p.LastCharacter, r.usLastCharIndex);
    EXPECT_EQ(font.Count(), r.numGlyphs);
    // The extremes the writers report alongside.
    EXPECT_EQ(p.MaxComponentDepthIndex, 6);
    EXPECT_EQ(p.FirstCharacterIndex, 1);
    // The last character is 0xFB01, mapped to Bdotdot at 6, although D at 7 comes later in the
    // list.
    EXPECT_EQ(p.LastCharacterIndex, 6);
    // The off-curve point of D at x = 900 counts as part of the box. It gives the largest x and,
    // with an advance of 550, the smallest right bearing, 550 - 900 = -350.
    EXPECT_EQ(p.BoundingBoxInfo.xMaxIndex, 7);
    EXPECT_EQ(p.MinRightSideBearingIndex, 7);
}

}  // namespace
}  // namespace qm
