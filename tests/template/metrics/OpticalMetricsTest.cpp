#include <gtest/gtest.h>

#include <QPainter>
#include <cmath>
#include <set>
#include <tuple>

#include "fontdata/GlobalMetrics.h"
#include "fontio/OpenTypeImporter.h"
#include "glyph/GlyphTestSupport.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/OutlineMetrics.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "support/TemplatePages.h"
#include "support/TestSupport.h"
#include "template/metrics/OpticalMetrics.h"
#include "template/metrics/OpticalPairMemo.h"
#include "template/metrics/OpticalTestSupport.h"
#include "variations/masters/FontMasters.h"

using namespace qm;
using namespace qm::test;

namespace {

class OpticalMetricsTest : public OpticalFontTest {
protected:
    TOpticalMetrics Metrics() { return TOpticalMetrics(&font, font.FontMasters().DefaultMaster()); }
};

}  // namespace

TEST_F(OpticalMetricsTest, RasterHeightStaysAndFactorsClampAndClearThePairs) {
    AddStem('l', 200);
    AddStem('i', 150);
    TOpticalMetrics m = Metrics();
    EXPECT_EQ(m.RasterHeight(), 400);
    EXPECT_DOUBLE_EQ(m.ScaleFactor(), 200.0 / 2048);
    m.SetFaultFactor1(25);
    ASSERT_NE(m.KernValueOfChars('l', 'i'), nullptr);
    ASSERT_EQ(m.CachedPairCount(), 1);
    for (const int32_t height : {100, 200}) {
        m.SetRasterHeight(height);
        EXPECT_EQ(m.RasterHeight(), 400);
        EXPECT_DOUBLE_EQ(m.ScaleFactor(), 200.0 / 2048);
        EXPECT_EQ(m.CachedPairCount(), 1) << "the raster height keeps the pairs";
    }
    struct Case {
        double Asked, Kept;
        bool Upem;
    };
    for (const Case& c : {Case{0.01, 0.05, true}, Case{0.9, 0.5, true}, Case{0.01, 0.03, false}}) {
        if (c.Upem)
            m.SetUpemPerc(c.Asked);
        else
            m.SetMarginPerc(c.Asked);
        EXPECT_DOUBLE_EQ(c.Upem ? m.UpemPerc() : m.MarginPerc(), c.Kept);
    }
    ASSERT_NE(m.KernValueOfChars('l', 'i'), nullptr);
    m.SetUpemPerc(0.5);  // unchanged after the clamp
    m.SetMarginPerc(0.03);
    m.SetFaultFactor1(25);
    EXPECT_EQ(m.CachedPairCount(), 1);
    m.SetFaultFactor2(0.4);
    EXPECT_EQ(m.CachedPairCount(), 0);
}

TEST_F(OpticalMetricsTest, PairsAreCachedByGlyphsAndTheFirstStays) {
    TGlyphContainer* o = AddRing('o');
    font.AddCharacter('O', o->GlyphIndex());
    AddStem('l', 200);
    TOpticalMetrics m = Metrics();
    m.SetFaultFactor1(25);
    const TKernPair* first = m.KernValueOfChars('o', 'l');
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->Found);
    EXPECT_EQ(first->CodePointLeft, 'o');
    // The same two glyphs through another code point: the pair measured first.
    const TKernPair* again = m.KernValueOfChars('O', 'l');
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->CodePointLeft, 'o');
    EXPECT_EQ(m.CachedPairCount(), 1);
    EXPECT_EQ(m.KernValueOfChars('o', 'q'), nullptr) << "'q' has no glyph";
    // Space has no ink: no pair.
    const TKernPair* blank = m.KernValueOfChars('o', ' ');
    ASSERT_NE(blank, nullptr);
    EXPECT_FALSE(blank->Found);
}

TEST_F(OpticalMetricsTest, FaultFactorZeroGivesZeroForEveryFoundPair) {
    AddRing('o');
    AddStem('l', 200);
    AddStem('i', 120, 1000);
    TOpticalMetrics m = Metrics();
    m.SetFaultFactor1(0);
    for (const auto& [a, b] : {std::pair{'o', 'l'}, std::pair{'l', 'i'}, std::pair{'i', 'o'}}) {
        const TKernPair* pair = m.KernValueOfChars(a, b);
        ASSERT_NE(pair, nullptr);
        EXPECT_TRUE(pair->Found);
        EXPECT_EQ(pair->Value, 0);
    }
}

// Two stems as tall as the raster count so many close edges that they look too
// close even twice the target gap apart, where the search ends: that end is its
// bound, no distance, and the pair is not found (kerning would open it by the
// bound). Shorter stems still meet the target inside the search.
TEST_F(OpticalMetricsTest, APairTooCloseAtEveryDistanceTriedHasNoDistance) {
    AddGlyph('l', {Box(0, -1000, 200, 3000)});
    AddGlyph('I', {Box(0, 0, 200, 1400)});
    TOpticalMetrics m = Metrics();
    m.SetFaultFactor1(25);
    const TKernPair* tall = m.KernValueOfChars('l', 'l');
    ASSERT_NE(tall, nullptr);
    EXPECT_FALSE(tall->Found);
    const TKernPair* shorter = m.KernValueOfChars('I', 'I');
    ASSERT_NE(shorter, nullptr);
    EXPECT_TRUE(shorter->Found);
    // The search spans twice the target gap: 50 pixels of 200 an em.
    EXPECT_GT(shorter->Value, 0);
    EXPECT_LT(shorter->Value, 50 * 2048 / 200);
}

// Two lowercase stems stand as far apart whatever their height: ascenders
// (and descenders) reaching past the lowercase body give the pair no more
// room than two stems of the body get. Capitals keep theirs.
TEST_F(OpticalMetricsTest, LowercaseStemsStandAlikeWhateverTheirHeight) {
    TGlobalFontDataScope data;
    AddGlyph('n', {Box(0, 0, 200, 1000)});
    AddGlyph('l', {Box(0, 0, 200, 1500)});
    AddGlyph('p', {Box(0, -500, 200, 1000)});
    AddGlyph('N', {Box(0, 0, 200, 1000)});
    AddGlyph('H', {Box(0, 0, 200, 1500)});
    TOpticalMetrics m = Metrics();
    m.SetFaultFactor1(25);
    const auto value = [&m](char aLeft, char aRight) {
        const TKernPair* pair = m.KernValueOfChars(aLeft, aRight);
        return pair != nullptr && pair->Found ? pair->Value : INT32_MIN;
    };
    const int32_t body = value('n', 'n');
    EXPECT_GT(body, 0);
    for (const char* pair : {"ll", "pp"})
        EXPECT_EQ(value(pair[0], pair[1]), body) << pair;
    // Where one stem outgrows the other, the ends of the taller one lie
    // further off than the body's: such a pair stands a little closer, never wider.
    for (const char* pair : {"nl", "ln", "lp", "pl"}) {
        const int32_t v = value(pair[0], pair[1]);
        EXPECT_LE(v, body) << pair;
        EXPECT_GT(v, 0.8 * body) << pair;
    }
    EXPECT_EQ(value('N', 'N'), body);
    EXPECT_GT(value('H', 'H'), body + 50);
}

// Pairs are remembered across engines by the rasters' content: after an
// outline changes, the next engine measures the pair again.
TEST_F(OpticalMetricsTest, AChangedOutlineIsMeasuredAgainByTheNextEngine) {
    AddRing('o');
    TGlyphContainer* l = AddStem('l', 200);
    const auto value = [&] {
        TOpticalMetrics m = Metrics();
        m.SetFaultFactor1(25);
        const TKernPair* pair = m.KernValueOfChars('o', 'l');
        return pair != nullptr && pair->Found ? pair->Value : INT32_MIN;
    };
    const int32_t before = value();
    EXPECT_EQ(value(), before);
    // A foot reaching back toward the ring.
    TOutlineContours foot;
    foot.Add(Contour(Box(-500, 0, 0, 300)));
    l->MainOutline()->Elements().AddContours(foot);
    const int32_t after = value();
    TOpticalPairMemo::Instance().Clear();
    EXPECT_EQ(after, value()) << "measured afresh";
    EXPECT_NE(after, before);
}

// The nearest-edge search prunes by row distance; every edge must keep the
// distance the full search over all pairs gives.
TEST(OpticalMeasure, PrunedSearchKeepsTheFullSearchDistances) {
    QImage left(120, 400, QImage::Format_ARGB32), right(90, 400, QImage::Format_ARGB32);
    for (QImage* image : {&left, &right}) {
        image->fill(Qt::white);
        QPainter p(image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::black);
        p.setPen(Qt::NoPen);
        if (image == &left)
            p.drawEllipse(QRectF(1, 80, 110, 220));
        else {
            p.drawPolygon(QPolygonF({QPointF(1, 300), QPointF(80, 60), QPointF(85, 300)}));
            p.drawRect(QRectF(20, 330, 30, 20));  // a detached dot below
        }
    }
    TCharacterRaster p(0, 1000), q(1, 1000);
    p.Build(left);
    q.Build(right);
    ASSERT_FALSE(p.SideCoordinatesRight().empty());
    ASSERT_FALSE(q.SideCoordinatesLeft().empty());
    const double scale = 0.2;
    for (const double offset : {-40.0, -2.0, 0.0, 3.7, 25.0, 180.0}) {
        const TCharacterRaster::TMeasure measure = p.MeasureAt(q, offset, scale);
        EXPECT_TRUE(measure.Found);
        const double w = p.OutlineWidth() * scale;
        auto full = [&](const TEdgeInfo& aEdge, bool aIsRight) {
            double best = 1234567;
            const auto& others = aIsRight ? q.SideCoordinatesLeft() : p.SideCoordinatesRight();
            for (const TEdgeInfo& o : others) {
                const TEdgeInfo& r = aIsRight ? aEdge : o;
                const TEdgeInfo& l = aIsRight ? o : aEdge;
                best = std::min(
                    best, std::sqrt(std::pow(l.Coordinate.X - r.Coordinate.X + w + offset, 2) +
                                    std::pow(r.Coordinate.Y - l.Coordinate.Y, 2)));
            }
            return best;
        };
        for (const TEdgeInfo& e : p.SideCoordinatesRight()) {
            ASSERT_TRUE(e.CloseBy.Found);
            EXPECT_DOUBLE_EQ(e.CloseBy.Distance, full(e, true)) << offset;
        }
        for (const TEdgeInfo& e : q.SideCoordinatesLeft()) {
            ASSERT_TRUE(e.CloseBy.Found);
            EXPECT_DOUBLE_EQ(e.CloseBy.Distance, full(e, false)) << offset;
        }
    }
}

TEST_F(OpticalMetricsTest, SideBearingsMakeASymmetricRingEvenAndDigitsTabular) {
    AddRing('o');
    AddStem('n', 420, 1000);
    AddStem('l', 200);
    for (int d = 0; d < 10; ++d)
        AddStem('0' + d, 300 + 60 * d, 1400);
    TGlyphContainer* empty = font.AddCharacterEx('x');  // no outline: no pairs
    ASSERT_NE(empty, nullptr);
    struct Case {
        int32_t Figures;
        bool DigitsMeasured;
    };
    for (const Case c : {Case{0, true}, Case{2, false}}) {
        TOpticalMetrics m = Metrics();
        m.SetUpemPerc(0.25);
        m.SetFaultFactor1(25);
        m.Figures = c.Figures;
        TCharMetricsObjectList list;
        ASSERT_TRUE(m.CalculateSideBearings(list));
        const TCharMetrics* o = list.CharMetricsByCodePoint('o');
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->lsb, o->rsb);
        EXPECT_GT(m.Raster(font.GlyphIndexByCodepoint('o'))->Symmetric(), 0.9);
        EXPECT_EQ(list.CharMetricsByCodePoint('x'), nullptr);
        if (!c.DigitsMeasured) {
            for (int d = 0; d < 10; ++d)
                EXPECT_EQ(list.CharMetricsByCodePoint('0' + d), nullptr);
            continue;
        }
        std::set<int32_t> advances;
        for (int d = 0; d < 10; ++d) {
            const TCharMetrics* digit = list.CharMetricsByCodePoint('0' + d);
            ASSERT_NE(digit, nullptr) << d;
            advances.insert(300 + 60 * d + digit->lsb + digit->rsb);
        }
        EXPECT_EQ(advances.size(), 1u);
    }
}

TEST_F(OpticalMetricsTest, TabularFiguresWithoutDigitsChangeNothing) {
    AddStem('l', 200);
    TOpticalMetrics m = Metrics();
    TCharMetricsObjectList list;
    list.SetLSB('l', 10);
    m.CalculateTabularFigures(list);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Items(0)->lsb, 10);
}

TEST(OpticalCorrection, BearingsThatSwallowTheGlyphBecomeFifty) {
    struct Case {
        int32_t Lsb, Rsb;
        double Ink, Symmetric;
        bool KeepAdvance;
        int32_t WantLsb, WantRsb;
    };
    const Case cases[] = {
        {-40, -40, 100, 0, false, 50, 50},        // -(lsb + rsb) = 80 > 75
        {-76, 10, 100, 0, false, 50, 10},         // only the left one swallows
        {20, -80, 100, 0, false, 20, 50},         // only the right one
        {-30, -30, 100, 0, false, -30, -30},      // 60 is within reach
        {-10, -21, 100, 0.995, false, -15, -15},  // the mean, truncated toward zero
        {10, 21, 100, 0.995, false, 15, 15},
        // A tabular figure keeps the advance it shares with the others.
        {10, 21, 100, 0.995, true, 15, 16},
        {-10, -21, 100, 0.995, true, -15, -16},
        {10, 20, 100, 0.995, true, 15, 15},
    };
    for (const Case& c : cases) {
        TCharMetrics m{'a', c.Lsb, c.Rsb};
        TOpticalMetrics::CorrectSideBearings(m, c.Ink, c.Symmetric, c.KeepAdvance);
        EXPECT_EQ(m.lsb, c.WantLsb) << c.Lsb << ' ' << c.Rsb;
        EXPECT_EQ(m.rsb, c.WantRsb) << c.Lsb << ' ' << c.Rsb;
    }
}

// A mark whose bearings came out so narrow that it would run into a letter is
// widened until its ink keeps about 0.025 em (51 units) of paper from every
// letter that shares a height with it; a letter with a negative bearing on the
// facing side is an overhang of its own and is left out; nothing is narrowed.
TEST_F(OpticalMetricsTest, MarksKeepClearOfTheLettersTheyShareAHeightWith) {
    AddStem('l', 200, 1400);                                           // ascender height
    AddStem('n', 400, 900);                                            // x-height only
    AddGlyph('T', {Box(0, 1300, 800, 1400), Box(350, 0, 450, 1300)});  // an overhanging bar
    AddGlyph('"', {Box(0, 1100, 60, 1400), Box(140, 1100, 200, 1400)});
    AddGlyph('?', {Box(0, 1100, 600, 1400), Box(250, 0, 350, 900)});
    TOpticalMetrics m = Metrics();
    m.SetFaultFactor1(25);
    TCharList letters, marks;
    letters.Add('l');
    letters.Add('n');
    letters.Add('T');
    marks.Add('"');
    marks.Add('?');
    for (const int32_t c : {'l', 'n', 'T', '"', '?'})
        m.BuildChar(font.GlyphIndexByCodepoint(c));

    // No height in common: nothing to keep apart.
    int32_t distance = 0;
    EXPECT_FALSE(m.Raster(font.GlyphIndexByCodepoint('n'))
                     ->TouchingDistance(*m.Raster(font.GlyphIndexByCodepoint('"')), m.ScaleFactor(),
                                        0, distance));
    // Two boxes side by side touch at a distance of about 0; the clearance adds on.
    ASSERT_TRUE(m.Raster(font.GlyphIndexByCodepoint('l'))
                    ->TouchingDistance(*m.Raster(font.GlyphIndexByCodepoint('l')), m.ScaleFactor(),
                                       51, distance));
    EXPECT_NEAR(distance, 51, 25);

    // The boxes of "l" or "T" and of the mark meet where both have ink at their
    // edge: the paper is then the two bearings, and the mark's bearing becomes
    // 51 less the letter's (a pixel of the raster is about 10 units).
    struct Case {
        int32_t MarkLsb, MarkRsb, TLsb, TRsb;
        int32_t WantLsb, WantRsb;
    };
    const Case cases[] = {
        {-300, -300, 40, 40, 51 - 40, 51 - 40},  // into the bar of "T" on both sides
        {120, 130, 40, 40, 120, 130},            // already clear: kept
        {-300, 130, 40, -350, 51 - 100, 130},    // T overhangs to the right: "l" decides
        {-300, -300, 200, 200, 51 - 100, 51 - 100},
    };
    for (const Case& c : cases) {
        for (const int32_t mark : {'"', '?'}) {
            SCOPED_TRACE(QString(QChar(char16_t(mark))).toStdString() + " " +
                         std::to_string(c.MarkLsb) + " " + std::to_string(c.TRsb));
            TCharMetricsObjectList list;
            for (const int32_t letter : {'l', 'n'}) {
                list.SetLSB(letter, 100);
                list.SetRSB(letter, 100);
            }
            list.SetLSB('T', c.TLsb);
            list.SetRSB('T', c.TRsb);
            list.SetLSB(mark, c.MarkLsb);
            list.SetRSB(mark, c.MarkRsb);
            m.KeepMarksClearOfLetters(list, marks, letters);
            const TCharMetrics* got = list.CharMetricsByCodePoint(mark);
            EXPECT_NEAR(got->lsb, c.WantLsb, c.WantLsb == c.MarkLsb ? 0 : 25);
            EXPECT_NEAR(got->rsb, c.WantRsb, c.WantRsb == c.MarkRsb ? 0 : 25);
            EXPECT_GE(got->lsb, c.MarkLsb);
            EXPECT_GE(got->rsb, c.MarkRsb);
            EXPECT_EQ(list.CharMetricsByCodePoint('l')->lsb, 100) << "letters stay";
            EXPECT_EQ(list.CharMetricsByCodePoint('T')->rsb, c.TRsb);
        }
    }
}

TEST(OpticalLists, RangesAndEntries) {
    TCharList chars;
    chars.AddRange('a', 'c');
    chars.AddRange('z', 'y');  // reversed: nothing
    EXPECT_EQ(chars.Count(), 3);
    chars.NewRange('0', '1');
    ASSERT_EQ(chars.Count(), 2);
    EXPECT_EQ(chars.Items(0), '0');
    TCharMetricsObjectList list;
    list.SetRSB('b', 7);
    list.SetLSB('a', 3);
    list.SetLSB('b', 5);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(0)->CodePoint, 'b');  // first creation order
    EXPECT_EQ(list.CharMetricsByCodePoint('b')->lsb, 5);
    EXPECT_EQ(list.CharMetricsByCodePoint('b')->rsb, 7);
}

TEST_F(OpticalMetricsTest, CompositesFollowingTheirBaseAreMeasuredThroughIt) {
    TGlyphContainer* o = AddRing('o');
    AddStem('l', 200);
    TGlyphContainer* composite = font.AddCharacterEx(0xF6);
    AddMember(*composite->MainOutline(), o);
    for (const bool following : {false, true}) {
        SCOPED_TRACE(following);
        composite->SetExpression(edLSB, following ? QStringLiteral("base()") : QString());
        composite->SetExpression(edAW, following ? QStringLiteral("base()") : QString());
        for (const TExpressionDestination side : {edLSB, edAW})
            composite->DefaultMetrics()->SetTarget(side, following ? etGlyph : etValue);
        for (const bool useBase : {false, true}) {
            TOpticalMetrics m = Metrics();
            m.SetFaultFactor1(25);
            m.UseBaseGlyphMetrics = useBase;
            const TKernPair* base = m.KernValueOfChars('o', 'l');
            const TKernPair* pair = m.KernValueOfChars(0xF6, 'l');
            ASSERT_NE(pair, nullptr);
            // Measured through 'o', the composite's pair is the base glyph's.
            EXPECT_EQ(pair == base, following && useBase) << useBase;
        }
    }
}

TEST_F(OpticalMetricsTest, ComputedBearingsReachTheGlyphsAndMissingOnesArePassedOver) {
    TGlyphContainer* l = AddStem('l', 200, 1000);
    TGlyphContainer* n = AddStem('n', 420, 1000);
    TCharMetricsObjectList list;
    list.SetLSB('l', 33);
    list.SetRSB('l', 44);
    list.SetLSB('q', 7);  // no glyph
    const int32_t nAdvance = n->DefaultMetrics()->IntValueAW();
    ApplyCharMetrics(font, list);
    EXPECT_EQ(l->DefaultMetrics()->IntValueLSB(), 33);
    EXPECT_EQ(l->DefaultMetrics()->IntValueRSB(), 44);
    EXPECT_EQ(l->DefaultMetrics()->IntValueAW(), 200 + 33 + 44);
    EXPECT_EQ(n->DefaultMetrics()->IntValueAW(), nAdvance);
}

// The pass measures several pairs at a time on several threads, but reports
// progress and looks for a stop request pair by pair as one thread in order
// would: the same reports on one thread and on four, and a stop at the same
// request ends it at the same place.
TEST_F(OpticalMetricsTest, ProgressAndStopDoNotDependOnTheThreads) {
    for (int c = 'a'; c <= 'z'; ++c)
        c % 3 == 0 ? AddRing(c) : AddStem(c, 150 + 13 * (c - 'a'), c % 2 ? 1000 : 1400);
    for (int d = 0; d < 4; ++d)
        AddStem('0' + d, 300 + 60 * d);
    struct TRun {
        std::vector<std::pair<QString, double>> Reports;
        bool Completed = false;
        std::vector<std::tuple<int32_t, int32_t, int32_t>> Bearings;
    };
    const auto run = [&](int aThreads, int aStopAt) {
        TOpticalMetrics::SetThreadCount(aThreads);
        TOpticalMetrics m = Metrics();
        m.SetUpemPerc(0.25);
        m.SetFaultFactor1(25);
        TRun result;
        int asked = 0;
        m.ProgressEvent = [&](const QString& aText, double aPercentage) {
            result.Reports.emplace_back(aText, aPercentage);
        };
        m.CheckTerminatedEvent = [&](bool& aStop) { aStop = ++asked >= aStopAt && aStopAt > 0; };
        TCharMetricsObjectList list;
        result.Completed = m.CalculateSideBearings(list);
        for (const TCharMetrics* entry : list)
            result.Bearings.emplace_back(entry->CodePoint, entry->lsb, entry->rsb);
        TOpticalMetrics::SetThreadCount(0);
        return result;
    };
    const TRun whole = run(4, -1);
    EXPECT_TRUE(whole.Completed);
    for (const int stopAt : {-1, 1, 40, 700, 1500}) {
        const TRun one = run(1, stopAt), four = run(4, stopAt);
        EXPECT_EQ(one.Completed, stopAt < 0) << stopAt;
        EXPECT_EQ(four.Completed, one.Completed) << stopAt;
        EXPECT_EQ(four.Reports, one.Reports) << stopAt;
        EXPECT_EQ(four.Bearings, one.Bearings) << stopAt;
        // Stopped runs report no further than the check that stopped them.
        if (stopAt > 0) {
            EXPECT_LE(one.Reports.size(), size_t(stopAt));
        }
    }
    EXPECT_GT(whole.Reports.size(), 1500u);
}

// Bearings are means over many neighbours: an arm that reaches past the rest
// of its side ("F") runs into a neighbour that stands straight ("l"). The pass
// widens sides until every pair keeps the clearance of paper between the
// inks, by the least total: the arm that touches several neighbours takes the
// room once, their left sides keep their bearings, and tabular figures keep
// one advance, however much one of them needs.
TEST_F(OpticalMetricsTest, GlyphsThatReachPastTheirSideKeepClearOfEveryNeighbour) {
    AddGlyph('F', {Box(0, 0, 100, 1400), Box(0, 1300, 700, 1400)});  // an arm to the right
    AddStem('l', 100, 1400);
    AddStem('n', 400, 900);
    AddGlyph('T', {Box(0, 1300, 800, 1400), Box(350, 0, 450, 1300)});  // a bar to both sides
    AddStem('1', 100, 1400);
    AddStem('8', 700, 1400);  // the widest figure, squeezed to the common advance
    AddGlyph('?', {Box(0, 1100, 600, 1400), Box(250, 0, 350, 900)});
    TOpticalMetrics m = Metrics();
    m.SetFaultFactor1(25);
    m.Figures = 0;
    struct Bearings {
        int32_t Code, Lsb, Rsb;
    };
    const Bearings given[] = {{'F', 60, -500}, {'l', 100, 60},  {'n', 60, 60},    {'T', -300, -300},
                              {'1', 260, 260}, {'8', -40, -40}, {'?', -100, -100}};
    TCharMetricsObjectList list;
    TCharList chars;
    for (const Bearings& b : given) {
        list.SetLSB(b.Code, b.Lsb);
        list.SetRSB(b.Code, b.Rsb);
        chars.Add(b.Code);
    }
    m.KeepGlyphsClear(list, chars);

    for (const Bearings& b : given) {
        const TCharMetrics* got = list.CharMetricsByCodePoint(b.Code);
        SCOPED_TRACE(QString(QChar(char16_t(b.Code))).toStdString());
        EXPECT_GE(got->lsb, b.Lsb) << "never narrowed";
        EXPECT_GE(got->rsb, b.Rsb);
        for (const Bearings& other : given) {
            const TCharMetrics* right = list.CharMetricsByCodePoint(other.Code);
            int32_t least = 0;
            if (m.ClearDistance(font.GlyphIndexByCodepoint(b.Code),
                                font.GlyphIndexByCodepoint(other.Code), least)) {
                EXPECT_GE(got->rsb + right->lsb, least)
                    << "beside " << QString(QChar(char16_t(other.Code))).toStdString();
            }
        }
    }
    const auto bearings = [&](int32_t aCode) {
        const TCharMetrics* got = list.CharMetricsByCodePoint(aCode);
        return std::pair{got->lsb, got->rsb};
    };
    EXPECT_EQ(bearings('l').first, 100) << "the arm of F takes the room, not each neighbour";
    EXPECT_EQ(bearings('n').first, 60);
    EXPECT_GT(bearings('F').second, -500) << "the arm no longer reaches into l";
    // The figures keep one advance (ink 100 and 700 units).
    EXPECT_EQ(100 + bearings('1').first + bearings('1').second,
              700 + bearings('8').first + bearings('8').second);
}

namespace {

using TNeedKey = std::tuple<size_t, size_t, int32_t>;

// A solver that keeps the needs it is given and grows nothing.
TSideGrowthSolver RecordNeeds(std::vector<TNeedKey>& aNeeds) {
    return [&aNeeds](const std::vector<int32_t>& aCosts, const std::vector<TSideNeed>& aGiven,
                     const std::function<bool()>&, std::vector<int32_t>& aGrowth) {
        aNeeds.clear();
        for (const TSideNeed& need : aGiven)
            aNeeds.emplace_back(need.Right, need.Left, need.Deficit);
        aGrowth.assign(aCosts.size(), 0);
        return true;
    };
}

}  // namespace

// The clearing measures only the pairs whose inks may come within the
// clearance at their bearings; what it skips must never hold a need. On two
// real fonts, their own bearings narrowed, kept and widened: the needs handed
// to the solver are exactly those of measuring every ordered pair.
TEST(OpticalClearing, SkippedPairsNeverHoldANeed) {
    for (const char* file : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", kHandDkg}) {
        SCOPED_TRACE(file);
        QM_REQUIRE_FILE(QString::fromLatin1(file));
        TFontContainer font;
        TOpenTypeImporter(&font).ImportFromFile(QString::fromLatin1(file));
        const int32_t upem = font.GlobalMetrics().UnitsPerEm();
        TCharList chars;
        chars.AddRange(33, 126);
        chars.AddRange(0xC0, 0xFF);
        for (const double shift : {-0.08, 0.0, 0.03}) {
            SCOPED_TRACE(shift);
            TOpticalMetrics m(&font, font.FontMasters().DefaultMaster());
            m.SetFaultFactor1(25);
            m.Figures = 1;
            TCharMetricsObjectList list;
            for (const int32_t c : chars) {
                TGlyphContainer* glyph = nullptr;
                if (!font.GlyphByCodepoint(c, glyph)) continue;
                list.SetLSB(c, glyph->DefaultMetrics()->IntValueLSB() + int32_t(shift * upem));
                list.SetRSB(c, glyph->DefaultMetrics()->IntValueRSB() + int32_t(shift * upem));
            }
            std::vector<TNeedKey> needs;
            m.SetSideGrowthSolver(RecordNeeds(needs));
            ASSERT_TRUE(m.KeepGlyphsClear(list, chars));

            // Every ordered pair measured, the sides numbered as the glyphs
            // with ink come: the right side 2 i, the left 2 i + 1.
            std::vector<std::pair<int32_t, const TCharMetrics*>> inked;
            for (const int32_t c : chars) {
                TGlyphContainer* glyph = nullptr;
                const TCharMetrics* entry = list.CharMetricsByCodePoint(c);
                if (entry == nullptr || !font.GlyphByCodepoint(c, glyph)) continue;
                const TCharacterRaster* raster = m.Raster(glyph->GlyphIndex());
                if (raster != nullptr && !raster->SideCoordinatesLeft().empty())
                    inked.emplace_back(glyph->GlyphIndex(), entry);
            }
            std::vector<TNeedKey> expected;
            for (size_t l = 0; l < inked.size(); ++l)
                for (size_t r = 0; r < inked.size(); ++r) {
                    int32_t least = 0;
                    if (!m.ClearDistance(inked[l].first, inked[r].first, least)) continue;
                    const int32_t deficit = least - inked[l].second->rsb - inked[r].second->lsb;
                    if (deficit > 0) expected.emplace_back(2 * l, 2 * r + 1, deficit);
                }
            EXPECT_GT(inked.size(), 150u);
            EXPECT_EQ(needs, expected);
            if (shift < 0) {
                EXPECT_GT(expected.size(), 100u) << "narrowed bearings leave pairs touching";
            }
        }
    }
}

// A stop request during the clearing ends the pass without a result, whether
// it comes while the pairs are measured (the first or a later look) or while
// the sides' growth is solved: each looks at the request as it goes, and
// the pass stops at the look that answered.
TEST_F(OpticalMetricsTest, StopDuringTheClearingEndsThePassWithoutAResult) {
    AddGlyph('F', {Box(0, 0, 100, 1400), Box(0, 1300, 700, 1400)});
    AddGlyph('T', {Box(0, 1300, 800, 1400), Box(350, 0, 450, 1300)});
    for (int c = 'a'; c <= 'z'; ++c)
        c % 3 == 0 ? AddRing(c) : AddStem(c, 150 + 13 * (c - 'a'), c % 2 ? 1000 : 1400);
    for (int d = 0; d < 10; ++d)
        AddStem('0' + d, 300 + 60 * d);
    struct TRun {
        bool Completed = false;
        int Asked = 0, MeasuringAt = -1, SolvingAt = -1;
    };
    const auto run = [&](int aStopAt) {
        TOpticalMetrics m = Metrics();
        m.SetUpemPerc(0.05);
        m.SetFaultFactor1(1);
        TRun result;
        m.CheckTerminatedEvent = [&](bool& aStop) { aStop = ++result.Asked == aStopAt; };
        m.SetClearingStepEvent([&](TClearingStep aStep) {
            (aStep == TClearingStep::Measuring ? result.MeasuringAt : result.SolvingAt) =
                result.Asked;
        });
        TCharMetricsObjectList list;
        result.Completed = m.CalculateSideBearings(list);
        return result;
    };
    const TRun whole = run(-1);
    ASSERT_TRUE(whole.Completed);
    ASSERT_GE(whole.MeasuringAt, 0);
    ASSERT_GT(whole.SolvingAt, whole.MeasuringAt + 1) << "the measuring looks at the request";
    ASSERT_GT(whole.Asked, whole.SolvingAt) << "the solve looks at the request";
    for (const int stopAt :
         {whole.MeasuringAt + 1, whole.SolvingAt, whole.SolvingAt + 1, whole.Asked}) {
        const TRun stopped = run(stopAt);
        EXPECT_FALSE(stopped.Completed) << stopAt;
        EXPECT_EQ(stopped.Asked, stopAt) << "nothing asked after the stop";
    }
}

// Adjust Metrics cancelled while the pass keeps the glyphs clear, as the
// pairs are measured or as the sides' growth is solved: the worker, run on
// its own thread as the progress dialog runs it, ends aborted, and no glyph
// changes a bearing or its advance.
TEST_F(OpticalMetricsTest, AdjustMetricsCancelledWhileKeepingGlyphsClearChangesNothing) {
    AddGlyph('F', {Box(0, 0, 100, 1400), Box(0, 1300, 700, 1400)});
    AddGlyph('T', {Box(0, 1300, 800, 1400), Box(350, 0, 450, 1300)});
    for (int c = 'a'; c <= 'h'; ++c)
        c % 3 == 0 ? AddRing(c) : AddStem(c, 150 + 13 * (c - 'a'), c % 2 ? 1000 : 1400);
    AddStem('1', 100, 1400);
    AddStem('8', 700, 1400);
    const auto bearings = [this] {
        std::vector<std::pair<int32_t, int32_t>> result;
        for (TGlyphContainer* glyph : font)
            result.emplace_back(glyph->DefaultMetrics()->IntValueLSB(),
                                glyph->DefaultMetrics()->IntValueAW());
        return result;
    };
    const auto before = bearings();
    for (const TClearingStep step : {TClearingStep::Measuring, TClearingStep::Solving}) {
        SCOPED_TRACE(int(step));
        bool cancelled = false;
        TProgressThreadState state = tfBusy;
        EXPECT_FALSE(
            AdjustFontMetrics(font, 10, 0, [&](TProgressThreadEx& aWorker, TActionStatus& aStatus) {
                auto& worker = dynamic_cast<TOpticalMetricsThread&>(aWorker);
                // The dialog's Cancel as the step begins, on the worker's thread.
                worker.OpticalMetrics->SetClearingStepEvent([&](TClearingStep aStep) {
                    if (aStep != step) return;
                    cancelled = true;
                    worker.Terminate();
                });
                worker.Start();
                worker.WaitFor();
                state = worker.FinishedState();
                ProgressStateToActionStatus(state, aStatus);
            }));
        EXPECT_TRUE(cancelled);
        EXPECT_EQ(state, tfAbortedByUser);
        EXPECT_EQ(bearings(), before);
    }
    // Not cancelled, the same run respaces the font.
    EXPECT_TRUE(
        AdjustFontMetrics(font, 10, 0, [](TProgressThreadEx& aWorker, TActionStatus& aStatus) {
            aWorker.Start();
            aWorker.WaitFor();
            ProgressStateToActionStatus(aWorker.FinishedState(), aStatus);
        }));
    EXPECT_NE(bearings(), before);
}
