/*
 * Exercises metrics expressions, first the parser with a stand-alone callback, then the bearings
 * and advances of glyph layers that use it. A layer test stores a text with SetExpression,
 * switches it on with SetTarget, and closes an update bracket on the font, during which linked
 * values are worked out; it then reads the values and ExpressionValid. An expression that fails
 * leaves the earlier value standing, so several tests first set a value that no valid case would
 * give. Later tests cover composites that follow their base and long chains of linked glyphs.
 */
#include "glyph/layers/OutlineMetrics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "glyph/GlyphTestSupport.h"
#include "glyph/layers/BasicExpression.h"
#include "glyph/outline/CompositeMember.h"
#include "outline/boolean/BooleanTestSupport.h"
#include "variations/masters/FontMaster.h"
#include "variations/masters/FontMasters.h"
#include "variations/masters/VariationMetrics.h"

namespace qm::test {
namespace {

// --- the evaluator on its own --------------------------------------------------------

struct TCall {
    // One call from the parser to its callback. A bare glyph name comes with an empty Function and
    // the name as the sole argument.
    QString Function;
    QStringList Arguments;
};

// Halves go to the even neighbour: 7/2 is 3.5 and gives 4, while 5/2 is 2.5 and gives 2. A hyphen
// inside a word belongs to the name, so "a-10" is one name worth 100, but "a - 10" subtracts and
// gives 90. Leftover text, an open bracket or quote, division by zero and a number beyond 32 bits
// all make Process fail.
TEST(BasicExpressionTest, GrammarCases) {
    struct TCase {
        const char* Text;
        bool Ok;
        int32_t Value;
    };
    // Every name resolves to 100, lsb(a) to 33.
    const TCase cases[] = {
        {"round(2.5)", true, 2},
        {"round(3.5)", true, 4},
        {"7/2", true, 4},
        {"5/2", true, 2},
        {"1/0", false, 0},
        {"2*(3", false, 0},
        {"", false, 0},
        {"min (1,2)", false, 0},
        {"min(3, 1+1)", true, 2},
        {"max(1,2)", true, 2},
        {"abs(-5)", true, 5},
        {"-(2+3)*2", true, -10},
        {"1.5+1.", true, 2},
        {"a-10", true, 100},
        {"a - 10", true, 90},
        {"=lsb(a)+10", true, 43},
        {"2 3", false, 0},
        {"a\tb", false, 0},
        {"\"x y\"", true, 100},
        {"lsb(,b)", true, 100},
        {"\"open", false, 0},
        {"+=5", true, 105},
        {"-=5", true, 95},
        {"round(2.5", false, 0},
        {"99999999999", false, 0},
    };
    for (const TCase& c : cases) {
        std::vector<TCall> calls;
        TBasicExpression expression(
            [&](TBasicExpression&, TExpressionDestination, const QString& aFunction,
                const QStringList& aArguments, double& aValue) {
                calls.push_back({aFunction, aArguments});
                // Giving lsb(a) its own value shows that function and arguments arrive intact. The
                // "+=5" and "-=5" cases also start from the callback's 100, which gives 105 and
                // 95.
                aValue = aFunction == "lsb" && aArguments == QStringList{"a"} ? 33 : 100;
                return true;
            },
            edLSB);
        EXPECT_EQ(expression.Process(QString::fromUtf8(c.Text)), c.Ok) << c.Text;
        // Value is compared just for texts that parse; after a failure its content is not part of
        // the contract tested here.
        if (c.Ok) {
            EXPECT_EQ(expression.Value(), c.Value) << c.Text;
        }
    }
}

// Checks what the parser hands over, apart from any arithmetic. Blanks around arguments are
// trimmed and an empty argument is dropped, so "lsb(,b)" arrives with b alone. Three arguments
// pass through unchanged: refusing them is left to the callback, as ExpressionCases shows for
// layers.
TEST(BasicExpressionTest, NamesAndArgumentsReachTheCallback) {
    struct TCase {
        const char* Text;
        const char* Function;
        QStringList Arguments;
    };
    const TCase cases[] = {
        {"a-10", "", {"a-10"}},
        {"lsb(,b)", "lsb", {"b"}},
        {"\"x y\"", "", {"x y"}},
        {"comp( acute , Bold )", "comp", {"acute", "Bold"}},
        {"lsb(a,b,c)", "lsb", {"a", "b", "c"}},
        {"min (1,2)", "", {"min"}},
        {"uni00E9.sc", "", {"uni00E9.sc"}},
    };
    for (const TCase& c : cases) {
        TCall call;
        TBasicExpression expression(
            [&](TBasicExpression&, TExpressionDestination, const QString& aFunction,
                const QStringList& aArguments, double& aValue) {
                call = {aFunction, aArguments};
                aValue = 0;
                return true;
            },
            edRSB);
        // The result is ignored on purpose of the "min (1,2)" case: the blank turns min into a
        // glyph name, the callback is asked for it, and the parse then fails on the bracket.
        expression.Process(QString::fromUtf8(c.Text));
        EXPECT_EQ(call.Function, QString::fromUtf8(c.Function)) << c.Text;
        EXPECT_EQ(call.Arguments, c.Arguments) << c.Text;
    }
}

// --- metrics of a layer --------------------------------------------------------------

class OutlineMetricsTest : public ::testing::Test {
protected:
    TFontContainer font;
    // Must stay below font, since Glyph uses font while the fixture is being constructed. The ink
    // spans 100..300 and the advance is 400, so both side bearings start at 100.
    TGlyphContainer* a = Glyph("a", 100, 0, 300, 500);

    TGlyphContainer* Glyph(const QString& aName, double aLeft, double aBottom, double aRight,
                           double aTop) {
        TGlyphContainer* glyph = AddNamedGlyph(font, aName);
        // Equal left and right edges mean no contour, which is how tests get an empty glyph to
        // fill with components.
        if (aRight > aLeft)
            glyph->MainOutline()->Elements().AddPath(Rectangle(aLeft, aBottom, aRight, aTop));
        // Leaves a right bearing of 100 beside the rectangle, so expected values can be worked out
        // from the edges alone.
        glyph->DefaultMetrics()->InitAW(aRight + 100);
        return glyph;
    }
    // Evaluates inside one update bracket, as the font does.
    void Evaluate() {
        font.BeginUpdate();
        font.EndUpdate(true);
    }
};

// The steps build on one another, so each expected number depends on the calls before it. The ink
// stays 200 wide and 500 high throughout.
TEST_F(OutlineMetricsTest, SetterCases) {
    TOutlineMetrics& m = *a->DefaultMetrics();
    // A negative advance is clamped to 0.
    m.InitAW(-5);
    EXPECT_EQ(m.ValueAW(), 0);
    m.InitAW(500);
    // With advance 500 the right bearing is 500 - 300 = 200. Changing the left bearing keeps the
    // right one and lets the advance follow: 50 + 200 + 200 = 450.
    m.SetLSBValueGY14(50);
    EXPECT_EQ(m.IntValueLSB(), 50);
    EXPECT_EQ(m.IntValueRSB(), 200);
    EXPECT_EQ(m.IntValueAW(), 450);
    // Setting both bearings derives the advance from them: 30 + 200 + 40 = 270. Lowering the right
    // one to 10 then gives 240.
    m.InitSB(30, 40);
    EXPECT_EQ(m.IntValueLSB(), 30);
    EXPECT_EQ(m.IntValueRSB(), 40);
    EXPECT_EQ(m.IntValueAW(), 270);
    m.SetRSBValueGY14(10);
    EXPECT_EQ(m.IntValueAW(), 240);
    // The arguments are increments, not new values: the left bearing goes from 30 to 35, the
    // advance from 240 to 250, and the height advance from 0 to 20.
    m.VFInc(5, 10, 0, 20);
    EXPECT_EQ(m.IntValueLSB(), 35);
    EXPECT_EQ(m.IntValueAW(), 250);
    EXPECT_EQ(m.IntValueAH(), 20);
    m.InitVerticalMetrics(100, 1000);
    EXPECT_EQ(m.IntValueTSB(), 100);
    // The vertical setters work like the horizontal ones. The bottom bearing of 1000 - 100 - 500 =
    // 400 is kept, so the height advance becomes 50 + 500 + 400 = 950.
    m.SetTSBValueGY14(50);
    EXPECT_EQ(m.IntValueTSB(), 50);
    EXPECT_EQ(m.IntValueAH(), 950);
    m.SetBSBValueGY14(70);
    EXPECT_EQ(m.IntValueBSB(), 70);
    EXPECT_EQ(m.IntValueTSB(), 50);
}

// A reset asks for the value again and is announced even when the value
// already stood; setting what stands is not.
TEST_F(OutlineMetricsTest, TargetResetIsAnnouncedEvenOverAValue) {
    // A separate metrics object on the same layer, so notices from the glyph's own metrics do not
    // enter the count.
    TOutlineMetrics m(a->Layers().Items(0));
    int notices = 0;
    m.OnChange = [&](TOutlineMetrics*) { ++notices; };
    // Notices is the running total after the step, not the number raised by it. A reset is stored
    // as etValue, which is why Set and Stored differ there.
    const struct {
        TExpressionTarget Set;
        TExpressionTarget Stored;
        int Notices;
    } steps[] = {{etValue, etValue, 0}, {etReset, etValue, 1}, {etLayer, etLayer, 2},
                 {etLayer, etLayer, 2}, {etReset, etValue, 3}, {etReset, etValue, 4}};
    for (const auto& step : steps) {
        m.SetTarget(edLSB, step.Set);
        EXPECT_EQ(m.Target(edLSB), step.Stored);
        EXPECT_EQ(notices, step.Notices) << "after setting " << int(step.Set);
    }
}

TEST_F(OutlineMetricsTest, InitSBGivesItalicGlyphsTheirSlantedRightBearing) {
    font.FontMasters().DefaultMaster()->MetricsEx().SetItalicAngle(-12);
    // The contour was added while the angle was still 0, so the outline is told of a change before
    // its slanted box is read.
    a->MainOutline()->Changed();
    TOutlineMetrics& m = *a->DefaultMetrics();
    ASSERT_DOUBLE_EQ(font.ItalicAngle(a->Layers().Items(0)->BaseLayer()), -12);
    // Were the slanted and upright boxes equally wide, the last check could not tell which of them
    // InitSB used.
    ASSERT_NE(a->MainOutline()->BoundingBoxRevSlanted().Width(),
              a->MainOutline()->BoundingBoxInk().Width());
    m.InitSB(30, 40);
    EXPECT_EQ(m.IntValueLSBSlanted(), 30);
    EXPECT_EQ(m.IntValueRSBSlanted(), 40);
    // The advance is the two bearings, 30 + 40, plus the width of the slanted box rather than of
    // the upright ink.
    EXPECT_DOUBLE_EQ(m.ValueAW(), 70 + a->MainOutline()->BoundingBoxRevSlanted().Width());
}

TEST_F(OutlineMetricsTest, HmtxBearingLandsAndComponentsStayInPlace) {
    TGlyphContainer* composite = Glyph("aa", 0, 0, 0, 0);
    AddMember(*composite->MainOutline(), a, 400, 0);
    TOutlineMetrics& m = *a->DefaultMetrics();
    // The ink starts at 100 but the given bearing is 130, so a difference of 30 is held until
    // ProcessHorDiff moves the outline.
    m.InitHmtxMetrics(130, 450);
    EXPECT_DOUBLE_EQ(m.HorDiff(), 30);
    EXPECT_EQ(m.IntValueAW(), 450);
    a->Layers().Items(0)->ProcessHorDiff();
    EXPECT_EQ(m.IntValueHmxtLSB(), 130);
    // The base has moved right by 30, so the composite takes 30 off the component offset, 400 to
    // 370. The component's ink still starts at 370 + 130 = 500, where it stood before.
    composite->Layers().Items(0)->ProcessHorDiff();
    EXPECT_DOUBLE_EQ(composite->MainOutline()->Elements().OutlineComponents()[0]->offsetX, 370);
    EXPECT_DOUBLE_EQ(composite->MainOutline()->BoundingBox().Left, 500);
}

TEST_F(OutlineMetricsTest, ExpressionCases) {
    TGlyphContainer* b = Glyph("b", 0, 0, 100, 500);
    TOutlineMetrics& m = *b->DefaultMetrics();
    a->DefaultMetrics()->SetLSBValueGY14(60);
    struct TCase {
        const char* Name;
        TExpressionDestination Which;
        const char* Text;
        bool Valid;
        int32_t Lsb;
    };
    // The cases share one layer and run in order. The first sets 60 + 10 = 70, the invalid ones
    // must leave 70 alone, and the last reads the bearing of a itself, 60.
    const TCase cases[] = {
        {"another glyph's bearing plus 10", edLSB, "=lsb(a)+10", true, 70},
        {"own LSB in the LSB expression", edLSB, "lsb()", false, 70},
        {"three arguments", edLSB, "lsb(a,b,c)", false, 70},
        {"+= needs automatic positioning", edLSB, "+=20", false, 70},
        {"unknown master", edLSB, "lsb(a,Nowhere)", false, 70},
        {"bare glyph name", edLSB, "a", true, 60},
    };
    for (const TCase& c : cases) {
        m.SetExpression(c.Which, QString::fromUtf8(c.Text));
        // Storing a text does not switch it on; the target decides whether the layer's expression
        // or the plain value counts.
        m.SetTarget(c.Which, etLayer);
        Evaluate();
        EXPECT_EQ(m.ExpressionValid(c.Which), c.Valid) << c.Name;
        EXPECT_EQ(m.IntValueLSBSlanted(), c.Lsb) << c.Name;
    }
    // In an RSB expression lsb is the layer's own left bearing.
    m.SetTarget(edLSB, etValue);
    // The left bearing was put back to a plain value first, so it stays at 60 and the right
    // bearing has a fixed number to copy.
    m.SetExpression(edRSB, "lsb()");
    m.SetTarget(edRSB, etLayer);
    Evaluate();
    EXPECT_TRUE(m.ExpressionValid(edRSB));
    EXPECT_EQ(m.IntValueRSB(), 60);
}

// Every function name reads what it names off the source glyph; names are
// exact (no other case, no prefix), and umm is comp by its older name.
TEST_F(OutlineMetricsTest, FunctionNamesReadWhatTheyName) {
    // a: ink 100..300 wide, 0..500 high; advance 400; 100 below the top line
    // of a 1000 high advance.
    a->DefaultMetrics()->InitVerticalMetrics(100, 1000);
    TGlyphContainer* b = Glyph("b", 0, 0, 100, 100);
    TOutlineMetrics& m = *b->DefaultMetrics();
    struct TCase {
        const char* Text;
        bool Valid;
        int32_t Advance;
    };
    // The less direct numbers: bsb is 1000 - 100 - 500 = 400, and bw is 300 - 100 = 200. A bare
    // name reads the quantity of the destination, here the advance, 400.
    const TCase cases[] = {
        {"lsb(a)", true, 100}, {"rsb(a)", true, 100},   {"aw(a)", true, 400},
        {"a", true, 400},      {"tsb(a)", true, 100},   {"bsb(a)", true, 400},
        {"ah(a)", true, 1000}, {"bl(a)", true, 100},    {"br(a)", true, 300},
        {"bt(a)", true, 500},  {"bb(a)", true, 0},      {"bw(a)", true, 200},
        {"bh(a)", true, 500},  {"nosuch(a)", false, 0}, {"LSB(a)", false, 0},
        {"ls(a)", false, 0},   {"lsbb(a)", false, 0},   {"self(a)", false, 0},
        {"base(a)", false, 0}, {"comp(a)", false, 0},
    };
    for (const TCase& c : cases) {
        // None of the expected advances is 7, so finding 7 afterwards proves that a failed
        // expression wrote nothing.
        m.InitAW(7);
        m.SetExpression(edAW, QString::fromUtf8(c.Text));
        m.SetTarget(edAW, etLayer);
        Evaluate();
        EXPECT_EQ(m.ExpressionValid(edAW), c.Valid) << c.Text;
        EXPECT_EQ(m.IntValueAW(), c.Valid ? c.Advance : 7) << c.Text;
    }
    TOutlineMetrics* placed[2] = {};
    for (int older = 0; older < 2; ++older) {
        TGlyphContainer* composite =
            Glyph(older ? QString("by_umm") : QString("by_comp"), 0, 0, 0, 0);
        AddMember(*composite->MainOutline(), b);
        // Shifted by 250, the ink of a ends at 550, far beyond b at 100. It therefore forms the
        // right edge of the composite, and the bearing of a applies unchanged.
        AddMember(*composite->MainOutline(), a, 250, 30);
        placed[older] = composite->DefaultMetrics();
        // Starts with a right bearing of 700 - 550 = 150, so the expected 100 can come just from
        // the expression.
        placed[older]->InitAW(700);
        placed[older]->SetExpression(edRSB, older ? QString("umm(a)") : QString("comp(a)"));
        placed[older]->SetTarget(edRSB, etLayer);
    }
    Evaluate();
    // a ends 100 before its advance, and sits at the composite's right.
    for (const TOutlineMetrics* metrics : placed) {
        EXPECT_TRUE(metrics->ExpressionValid(edRSB));
        EXPECT_EQ(metrics->IntValueRSB(), 100);
    }
}

TEST_F(OutlineMetricsTest, AdvanceIsNotEvaluatedWhenBothBearingsAreLinked) {
    TOutlineMetrics& m = *a->DefaultMetrics();
    // Links all three at once. With both bearings given, the advance follows as 10 + 200 + 20 =
    // 230, so its own text, 999, is left unevaluated and stays marked invalid.
    for (auto [which, text] : {std::pair{edLSB, "10"}, {edRSB, "20"}, {edAW, "999"}}) {
        m.SetExpression(which, text);
        m.SetTarget(which, etLayer);
    }
    Evaluate();
    EXPECT_TRUE(m.ExpressionValid(edLSB));
    EXPECT_TRUE(m.ExpressionValid(edRSB));
    EXPECT_FALSE(m.ExpressionValid(edAW));
    EXPECT_EQ(m.IntValueLSB(), 10);
    EXPECT_EQ(m.IntValueRSB(), 20);
    EXPECT_EQ(m.IntValueAW(), 230);
    // Clearing switches the invalid advance back to a plain value but keeps the text, so it can be
    // switched on again later.
    m.ClearInvalidExpressions();
    EXPECT_EQ(m.Target(edAW), etValue);
    EXPECT_EQ(m.Expression(edAW), "999");
}

TEST_F(OutlineMetricsTest, BaseAndCompReadThroughAPositionedComponent) {
    a->DefaultMetrics()->InitSB(40, 30);  // ink 40..240, advance 310
    TGlyphContainer* acute = Glyph("acute", 0, 600, 80, 700);
    TGlyphContainer* aacute = Glyph("aacute", 0, 0, 0, 0);
    AddMember(*aacute->MainOutline(), a, 25, 0);
    AddMember(*aacute->MainOutline(), acute, 100, 0);
    TOutlineMetrics& m = *aacute->DefaultMetrics();
    // Given before the expressions are switched on, so neither bearing starts out at the value
    // expected from them.
    m.InitAW(500);
    m.SetExpression(edLSB, "base()");
    m.SetTarget(edLSB, etLayer);
    m.SetExpression(edRSB, "comp(a)");
    m.SetTarget(edRSB, etLayer);
    EXPECT_TRUE(m.UseBaseLeft());
    Evaluate();
    EXPECT_TRUE(m.ExpressionValid(edLSB));
    EXPECT_TRUE(m.ExpressionValid(edRSB));
    EXPECT_EQ(m.IntValueLSB(), 40);
    // The base sits at the left; its right bearing is measured from its own edge.
    const double baseRight = aacute->MainOutline()->GetSkewedBoundingBox(0, 0).Right;
    // The right bearing of a, 30, less the distance by which the composite's ink reaches past the
    // base. Here a ends at 25 + 240 = 265 and acute at 100 + 80 = 180, so that distance is 0.
    EXPECT_EQ(
        m.IntValueRSB(),
        int32_t(std::lround(30 - (aacute->MainOutline()->BoundingBoxInk().Right - baseRight))));
}

// "base()" is resolved without the parser; "=base()" still goes through it.
// Both must give every destination the same value and validity, whatever the
// first element of the composite is.
TEST_F(OutlineMetricsTest, BaseCallGivesWhatTheParserGives) {
    TGlyphContainer* round = AddNamedGlyph(font, "round");
    AddContour(*round->MainOutline(),
               {{101, 0}, {100, 200, false}, {103, 500}, {300, 500}, {300, 0}});
    round->DefaultMetrics()->InitAW(400);
    TGlyphContainer* acute = Glyph("acute", 0, 600, 80, 700);
    struct TCase {
        // Fills an empty glyph. It runs twice per destination, so that both spellings are tried on
        // equal composites.
        const char* Name;
        std::function<void(TOutlineBase&)> Build;
    };
    const TCase cases[] = {
        {"member at an offset", [&](TOutlineBase& o) { AddMember(o, a, 25, 10); }},
        {"mirrored member", [&](TOutlineBase& o) { AddMember(o, a, 400, 0)->xScale = -1; }},
        {"base on a fractional ink edge, mark after it",
         [&](TOutlineBase& o) {
             AddMember(o, round);
             AddMember(o, acute, 120, 0);
         }},
        {"contour first: no base",
         [&](TOutlineBase& o) {
             o.Elements().AddPath(Rectangle(0, 0, 50, 50));
             AddMember(o, a);
         }},
        {"no element at all", [](TOutlineBase&) {}},
    };
    const TExpressionDestination destinations[] = {edLSB, edRSB, edAW, edTSB, edBSB, edAH};
    int serial = 0;
    // Comparing validity alone would also pass if both spellings failed everywhere. Counting the
    // resolved ones rules that out: 3 cases with a base times 6 destinations make 18.
    int resolved = 0;
    for (const TCase& c : cases)
        for (TExpressionDestination which : destinations) {
            TOutlineMetrics* metrics[2] = {};
            for (int parsed = 0; parsed < 2; ++parsed) {
                // The serial number keeps glyph names unique across all cases in the one font.
                TGlyphContainer* glyph = AddNamedGlyph(font, QStringLiteral("c%1").arg(++serial));
                c.Build(*glyph->MainOutline());
                TOutlineMetrics& m = *glyph->DefaultMetrics();
                m.InitAW(450);
                // A height advance is set as well, since half of the destinations are vertical.
                m.InitAH(1000);
                m.SetExpression(which,
                                parsed ? QStringLiteral("=base()") : QStringLiteral("base()"));
                m.SetTarget(which, etLayer);
                metrics[parsed] = &m;
            }
            Evaluate();
            const TOutlineMetrics& direct = *metrics[0];
            const TOutlineMetrics& parsed = *metrics[1];
            const std::string what = std::string(c.Name) + ", destination " + std::to_string(which);
            EXPECT_EQ(direct.ExpressionValid(which), parsed.ExpressionValid(which)) << what;
            resolved += direct.ExpressionValid(which) ? 1 : 0;
            EXPECT_DOUBLE_EQ(direct.ValueLSB(), parsed.ValueLSB()) << what;
            EXPECT_DOUBLE_EQ(direct.ValueAW(), parsed.ValueAW()) << what;
            EXPECT_DOUBLE_EQ(direct.ValueTSB(), parsed.ValueTSB()) << what;
            EXPECT_DOUBLE_EQ(direct.ValueAH(), parsed.ValueAH()) << what;
        }
    // The three composites with a base resolve every destination.
    EXPECT_EQ(resolved, 18);
}

// Composites following base() are evaluated a round of glyphs at a time, side
// by side, unless some expression names a glyph: then one glyph after another.
// Both give every glyph the same metrics, validity and boxes.
TEST(LinkedMetricsPassTest, RoundsSideBySideGiveWhatOneAfterAnotherGives) {
    // Links the left bearing and the advance, leaving the right bearing to follow from the two.
    const auto follow = [](TGlyphContainer* aGlyph, const QString& aText) {
        TOutlineMetrics& m = *aGlyph->DefaultMetrics();
        for (TExpressionDestination which : {edLSB, edAW}) {
            m.SetExpression(which, aText);
            m.SetTarget(which, etLayer);
        }
    };
    const auto build = [&](TFontContainer& aFont, bool aNameAGlyph) {
        TGlyphContainer* mark = AddNamedGlyph(aFont, "mark");
        mark->MainOutline()->Elements().AddPath(Rectangle(0, 600, 80, 700));
        for (int i = 0; i < 150; ++i) {
            TGlyphContainer* base = AddNamedGlyph(aFont, QStringLiteral("b%1").arg(i));
            // The changing remainders shift the curve on the left side from glyph to glyph, so
            // bases have different ink edges, many of them fractional. A mix-up between glyphs or
            // an early rounding would then show in the numbers.
            AddContour(*base->MainOutline(), {{101.0 + i % 7, 0},
                                              {100.0 + i % 5, 200, false},
                                              {103, 500},
                                              {300.0 + i, 500},
                                              {300.0 + i, 0}});
            base->DefaultMetrics()->InitAW(400 + i);
            TGlyphContainer* marked = AddNamedGlyph(aFont, QStringLiteral("b%1.m").arg(i));
            AddMember(*marked->MainOutline(), base, 25 + i % 3, 0);
            AddMember(*marked->MainOutline(), mark, 150 + i, 10);
            marked->DefaultMetrics()->InitAW(500);
            follow(marked, "base()");
            // Builds on the marked glyph, which itself follows its base, so it cannot be evaluated
            // until that one is done. This forces more than one round.
            TGlyphContainer* twice = AddNamedGlyph(aFont, QStringLiteral("b%1.m.m").arg(i));
            AddMember(*twice->MainOutline(), marked, 5, 0);
            AddMember(*twice->MainOutline(), mark, 50, 200);
            twice->DefaultMetrics()->InitAW(520);
            follow(twice, "base()");
        }
        // Its expression names a glyph, which puts the whole font on the one-after-another path.
        // It is added last so that the other glyphs have the same indexes in both fonts.
        if (aNameAGlyph) follow(AddNamedGlyph(aFont, "named"), "aw(mark)");
        aFont.BeginUpdate();
        aFont.EndUpdate(true);
    };
    TFontContainer sideBySide, oneAfterAnother;
    build(sideBySide, false);
    build(oneAfterAnother, true);
    ASSERT_EQ(sideBySide.Count() + 1, oneAfterAnother.Count());
    for (qsizetype i = 0; i < sideBySide.Count(); ++i) {
        const TOutlineMetrics& a = *sideBySide.Items(i)->DefaultMetrics();
        const TOutlineMetrics& b = *oneAfterAnother.Items(i)->DefaultMetrics();
        const std::string what = sideBySide.Items(i)->Name().toStdString();
        // EXPECT_EQ asks for exactly equal numbers, without the tolerance of EXPECT_DOUBLE_EQ,
        // because the order of evaluation must not change even the last digit.
        EXPECT_EQ(a.ValueLSBSlanted(), b.ValueLSBSlanted()) << what;
        EXPECT_EQ(a.ValueAW(), b.ValueAW()) << what;
        EXPECT_EQ(a.ExpressionValid(edLSB), b.ExpressionValid(edLSB)) << what;
        const TDoubleRect inkA = sideBySide.Items(i)->MainOutline()->BoundingBoxInk();
        const TDoubleRect inkB = oneAfterAnother.Items(i)->MainOutline()->BoundingBoxInk();
        EXPECT_EQ(inkA.Left, inkB.Left) << what;
        EXPECT_EQ(inkA.Right, inkB.Right) << what;
        EXPECT_EQ(inkA.Top, inkB.Top) << what;
    }
    // The composites did follow their bases.
    EXPECT_TRUE(sideBySide.Items(2)->DefaultMetrics()->ExpressionValid(edLSB));
    // Glyphs were added in the order mark, b0, b0.m, so item 2 is the first composite and item 1
    // its base. Without this check two fonts that both evaluated nothing would compare equal.
    EXPECT_EQ(sideBySide.Items(2)->DefaultMetrics()->IntValueLSB(),
              sideBySide.Items(1)->DefaultMetrics()->IntValueLSB());
}

// A base whose ink starts at a curve extreme (x = 100.75): a composite following
// it through base() stays on its component's place, also after the base moves.
TEST_F(OutlineMetricsTest, BaseExpressionKeepsCompositesOnFractionalInkEdges) {
    TGlyphContainer* base = AddNamedGlyph(font, "round");
    AddContour(*base->MainOutline(),
               {{101, 0}, {100, 200, false}, {103, 500}, {300, 500}, {300, 0}});
    base->DefaultMetrics()->InitAW(400);
    // The left side runs from 101 over the control value 100 to 103. Its extreme is at t = 1/4:
    // 0.5625 * 101 + 0.375 * 100 + 0.0625 * 103 = 100.75.
    ASSERT_DOUBLE_EQ(base->MainOutline()->BoundingBoxInk().Left, 100.75);
    TGlyphContainer* composite = AddNamedGlyph(font, "round.alt");
    TCompositeMember* member = AddMember(*composite->MainOutline(), base);
    member->UseMetrics = true;
    composite->DefaultMetrics()->InitAW(400);
    font.BeginUpdate();
    font.SetUseMetricsExpressions();
    font.EndUpdate(true);
    TOutlineMetrics& m = *composite->DefaultMetrics();
    ASSERT_TRUE(m.UseBaseLeft());
    EXPECT_TRUE(m.ExpressionValid(edLSB));
    EXPECT_EQ(m.IntValueLSB(), 101);
    // The rounded bearing is 101, but the layer must follow the exact 100.75. Using the rounded
    // number would push the component 0.25 to the right.
    EXPECT_DOUBLE_EQ(member->offsetX, 0);
    EXPECT_DOUBLE_EQ(m.ValueAW(), 400);

    font.BeginUpdate();
    // Moves the base's ink edge to 103.75, which rounds to 104. The composite takes this over
    // through its component, so the offset must not absorb the move a second time.
    base->MainOutline()->MoveOutline(3, 0);
    font.EndUpdate(true);
    EXPECT_EQ(m.IntValueLSB(), 104);
    EXPECT_DOUBLE_EQ(member->offsetX, 0);
    EXPECT_DOUBLE_EQ(m.ValueLSB(), base->DefaultMetrics()->ValueLSB());
}

TEST_F(OutlineMetricsTest, SnapReadsTheNamedMaster) {
    TFontMaster* bold = font.FontMasters().AddMaster(TVarTuple());
    bold->SetName("Bold");
    bold->Metrics().SetxHeight(540);
    font.FontMasters().DefaultMaster()->Metrics().SetxHeight(500);
    TOutlineMetrics& m = *a->DefaultMetrics();
    // With a top bearing of 0 the ink top at 500 coincides with the top line, which makes the
    // expected numbers plain differences from 500.
    m.InitVerticalMetrics(0, 1000);
    for (auto [text, tsb] :
         {std::pair{"snap(xheight)", 0}, {"snap(xheight,Bold)", 40}, {"snap(baseline)", -500}}) {
        // The result is the named height less the ink top: 500 - 500 = 0 for the default master,
        // 540 - 500 = 40 for Bold, and 0 - 500 = -500 for the baseline.
        m.SetExpression(edTSB, text);
        m.SetTarget(edTSB, etLayer);
        Evaluate();
        EXPECT_TRUE(m.ExpressionValid(edTSB)) << text;
        EXPECT_EQ(m.IntValueTSB(), tsb) << text;
    }
    // The target is still etLayer from the loop, so replacing the text is enough to have the
    // unknown name evaluated and refused.
    m.SetExpression(edTSB, "snap(nothing)");
    Evaluate();
    EXPECT_FALSE(m.ExpressionValid(edTSB));
}

TEST_F(OutlineMetricsTest, LongChainsOfLinkedGlyphsEnd) {
    std::vector<TGlyphContainer*> chain;
    for (int i = 0; i < 100; ++i)
        chain.push_back(Glyph(QStringLiteral("g%1").arg(i), 0, 0, 100, 100));
    // These texts are stored on the glyph, not on a layer, which is why the targets below are
    // etGlyph. The last glyph has no successor and gets the plain value 7 instead.
    for (int i = 0; i + 1 < 100; ++i)
        chain[size_t(i)]->SetExpression(edLSB, QStringLiteral("lsb(g%1)").arg(i + 1));
    for (TGlyphContainer* glyph : chain)
        glyph->DefaultMetrics()->SetTarget(edLSB, etGlyph);
    chain.back()->DefaultMetrics()->SetTarget(edLSB, etValue);
    chain.back()->DefaultMetrics()->SetLSBValueGY14(7);
    // The first glyph's evaluation reaches 64 glyphs deep; the rest of the
    // chain is evaluated from its own start when the bracket ends.
    font.BeginUpdate();
    // Starts at g0 inside the bracket, so the depth limit is met before the closing pass takes up
    // the remaining glyphs.
    chain.front()->UpdateLinkedMetrics(false);
    font.EndUpdate(true);
    EXPECT_TRUE(chain.front()->DefaultMetrics()->ExpressionValid(edLSB));
    // The glyph at which the walk stopped stays invalid, but the first one still counts as valid.
    // From g65 on, 34 links lead to g99, within the limit, so the 7 arrives there.
    EXPECT_FALSE(chain[64]->DefaultMetrics()->ExpressionValid(edLSB));
    EXPECT_TRUE(chain[65]->DefaultMetrics()->ExpressionValid(edLSB));
    EXPECT_EQ(chain[65]->DefaultMetrics()->IntValueLSB(), 7);
}

}  // namespace
}  // namespace qm::test
