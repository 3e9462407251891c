// The boolean operations against the region the inputs describe: with w(p)
// the summed winding of the inputs, union fills {w != 0}, intersection
// {|w| >= 2} and exclusion {|w| = 1}. Every result is drawn with Qt and
// compared pixel by pixel; it must not cross itself, and it must run
// clockwise round what it fills (counter-clockwise in cubic mode).
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <functional>
#include <random>

#include "outline/OutlineTestSupport.h"
#include "outline/boolean/BooleanTestSupport.h"
#include "outline/boolean/ContoursMSI.h"
#include "rtl/MathUtils.h"

using namespace qm;
using namespace qm::test;

namespace {

// The name goes into failure traces; opUnion has no case of its own and takes the default.
const char* OperationName(TMSIOperation aOperation) {
    switch (aOperation) {
        case opIntersection:
            return "intersection";
        case opExclusion:
            return "exclusion";
        default:
            return "union";
    }
}

// Matches messages that end in "[Error E8130]" up to "[Error E8149]". The refusal of mixed curve
// kinds carries no such number, so the test for it calls the manager itself instead of going
// through RunOperation.
bool NumberedError(const Exception& aError) {
    static const QRegularExpression pattern(QStringLiteral("\\[Error E81[34][0-9]\\]$"));
    return pattern.match(aError.Message()).hasMatch();
}

// What one call left behind. After an exception Error holds the message and Result stays null, so
// a caller looks at Error or Succeeded before it dereferences Result. A call that returned has a
// Result even when Succeeded is false or when there are no contours in it.
struct TOutcome {
    bool Succeeded = false;
    QString Error;
    std::unique_ptr<TOutlineContours> Result;
};

// Runs one operation on a private copy of aShape, since OverlapAdd may take points out of its
// source and the callers still need the shape to compare with. Tests of the time limit pass their
// own aTimeout and aClock.
TOutcome RunOperation(const TShape& aShape, TMSIOperation aOperation,
                      TBezierCurve aKind = bcQuadraticTTF, uint64_t aTimeout = 0,
                      TMSIClock aClock = CountingClock(1000)) {
    TOutlineContours source;
    CopyInto(aShape, source);
    TContourMSIManager manager(aKind, aTimeout, std::move(aClock));
    TOutcome outcome;
    try {
        outcome.Succeeded = manager.OverlapAdd(source, aOperation);
    } catch (const Exception& e) {
        // A refusal must carry a number and leave no half-built contours in the manager. These are
        // EXPECT checks because an ASSERT needs a function that returns void.
        outcome.Error = e.Message();
        EXPECT_TRUE(NumberedError(e)) << e.Message().toStdString();
        EXPECT_EQ(manager.OutlineContours().Count(), 0);
        return outcome;
    }
    // The manager ends with this function, so the contours are copied out one by one. Each copy
    // starts as quadratic; Assign has to bring the kind over too, or the BezierCurve check in
    // Check would fail in cubic mode.
    outcome.Result = std::make_unique<TOutlineContours>();
    for (qsizetype c = 0; c < manager.OutlineContours().Count(); ++c) {
        auto copy = std::make_unique<TContour>(bcQuadraticTTF);
        copy->Assign(*manager.OutlineContours()[c]);
        outcome.Result->Add(std::move(copy));
    }
    return outcome;
}

// The whole check of one operation on one shape.
void Check(const TShape& aShape, TMSIOperation aOperation, TBezierCurve aKind = bcQuadraticTTF) {
    SCOPED_TRACE(OperationName(aOperation));
    const TOutcome outcome = RunOperation(aShape, aOperation, aKind);
    // Both assertions come before Result is dereferenced, because it is null after an exception. A
    // failed ASSERT leaves this call alone: CheckAll still goes on to the next operation.
    ASSERT_TRUE(outcome.Error.isEmpty()) << outcome.Error.toStdString();
    ASSERT_TRUE(outcome.Succeeded);
    // The winding expected inside the filled region: +1 for clockwise contours, -1 for the
    // counter-clockwise ones of cubic mode.
    const int fill = aKind == bcCubicCFF ? -1 : 1;
    const TRasterReport report = RasterCheck(aShape, *outcome.Result, aOperation, fill);
    // Pixels along an edge may fall to either side, so the allowance grows with the outline and
    // not with the area. A perimeter of 400 allows 610 differing pixels; the 10 keeps a tiny or
    // empty region from being judged too strictly.
    EXPECT_LE(double(report.Differences), 1.5 * report.Perimeter + 10)
        << "expected area " << report.ExpectedArea << ", result area " << report.ResultArea;
    // A wrong direction or overlapping result contours show as another winding
    // well inside the region, not only along its edges.
    EXPECT_LE(double(report.BadWinding), 1.5 * report.Perimeter + 10);
    // A result that crosses or overlaps itself could still fill the right pixels, so crossings are
    // counted apart from the raster comparison.
    EXPECT_EQ(CountCrossings(*outcome.Result), 0);
    for (qsizetype c = 0; c < outcome.Result->Count(); ++c) {
        // Leftover slivers of one or two points enclose nothing and would hardly show in the
        // raster.
        EXPECT_GE((*outcome.Result)[c]->Count(), 3);
        EXPECT_EQ((*outcome.Result)[c]->BezierCurve(), aKind);
    }
}

// Runs the three operations on the same shape. Each run copies it, so the order of the operations
// does not matter.
void CheckAll(const TShape& aShape, TBezierCurve aKind = bcQuadraticTTF) {
    for (TMSIOperation operation : {opUnion, opIntersection, opExclusion})
        Check(aShape, operation, aKind);
}

// --- Adversarial shapes -------------------------------------------------------------------------

struct TShapeCase {
    // Also the source of the test's name, see the generator at the end of the suite.
    const char* Name;
    // Builds the shape when the test runs rather than when the suite is registered.
    std::function<TShape()> Make;
};

// GoogleTest finds this overload by argument lookup and prints the case by name; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const TShapeCase& aCase, std::ostream* aStream) {
    *aStream << aCase.Name;
}

class BooleanShapes : public ::testing::TestWithParam<TShapeCase> {};

TEST_P(BooleanShapes, MatchesTheWindingRegion) {
    CheckAll(GetParam().Make());
}

// The side rises 250 while it moves 25 to the right, so at y = 100 it has moved 15 and stands at x
// = 100 - aOffset. With 0.002 it meets the top edge at 99.998 and passes the corner (100, 100)
// just outside, which tests whether the crossing and the knot are kept apart or merged
// consistently.
TShape NearKnotCrossing(double aOffset) {
    // The slanted side crosses the square's top edge aOffset from its corner.
    return Shape(Rectangle(0, 0, 100, 100),
                 Polygon({{85 - aOffset, -50}, {110 - aOffset, 200}, {300, 200}, {300, -50}}));
}

TShape ManyCircles(int aCount, unsigned aSeed) {
    // The engine is local and seeded by the caller, so repeated calls give the same circles. With
    // 200 circles of radius 20 to 80 on a field of 1000 by 1000, many overlap several deep and the
    // winding goes well beyond 2.
    std::mt19937 random(aSeed);
    std::uniform_real_distribution<double> place(0, 1000);
    std::uniform_real_distribution<double> size(20, 80);
    TShape shape;
    for (int i = 0; i < aCount; ++i)
        shape.push_back(Circle(place(random), place(random), size(random)));
    return shape;
}

// Besides plain crossings the cases cover what upsets an intersection search: edges that coincide
// wholly or in part, contours that touch in one point, exact duplicates, and contours that cross
// themselves. Each case goes through all three operations. A new case needs a name that is still
// unique after the generator below has replaced its punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, BooleanShapes,
    ::testing::Values(
        TShapeCase{"single square", [] { return Shape(Rectangle(0, 0, 100, 100)); }},
        TShapeCase{"single counter-clockwise square",
                   [] { return Shape(Rectangle(0, 0, 100, 100, false)); }},
        TShapeCase{"crossing squares",
                   [] { return Shape(Rectangle(0, 0, 100, 100), Rectangle(50, 50, 150, 150)); }},
        TShapeCase{
            "opposite squares",
            [] { return Shape(Rectangle(0, 0, 100, 100), Rectangle(50, 50, 150, 150, false)); }},
        TShapeCase{"star polygons",
                   [] {
                       return Shape(Star(0, 0, 300, 120, 7), Star(60, 40, 280, 100, 9, 0.3),
                                    Star(-50, 80, 200, 150, 5, 1.1));
                   }},
        TShapeCase{
            "aligned stars",
            [] { return Shape(Star(0, 0, 300, 120, 12), Star(0, 0, 300, 120, 12, kPi / 12)); }},
        TShapeCase{"quadratic blobs",
                   [] {
                       // Seeded inside the lambda, so the case builds the same blobs however often
                       // it runs.
                       std::mt19937 random(7);
                       return Shape(Blob(random, 0, 0, 300, 13, true),
                                    Blob(random, 150, 60, 250, 9, true),
                                    Blob(random, 60, 200, 200, 11, false));
                   }},
        TShapeCase{"shared edge",
                   [] { return Shape(Rectangle(0, 0, 100, 100), Rectangle(100, 0, 200, 100)); }},
        TShapeCase{"partly shared edge",
                   [] { return Shape(Rectangle(0, 0, 100, 100), Rectangle(100, 50, 200, 150)); }},
        TShapeCase{"shared edge inside",
                   [] { return Shape(Rectangle(0, 0, 200, 100), Rectangle(50, 0, 150, 60)); }},
        TShapeCase{"corner touch",
                   [] { return Shape(Rectangle(0, 0, 100, 100), Rectangle(100, 100, 200, 200)); }},
        TShapeCase{
            "T-junction",
            [] {
                // The triangle's apex (50, 100) lies in the middle of the square's top edge: a
                // knot of one contour touches the other where that one has no knot.
                return Shape(Rectangle(0, 0, 100, 100), Polygon({{50, 100}, {0, 200}, {100, 200}}));
            }},
        TShapeCase{"duplicates", [] { return Shape(Circle(0, 0, 100), Circle(0, 0, 100)); }},
        TShapeCase{"reversed duplicates",
                   [] { return Shape(Circle(0, 0, 100), Reversed(*Circle(0, 0, 100))); }},
        TShapeCase{"duplicate with another start",
                   [] { return Shape(Circle(0, 0, 100), Circle(0, 0, 100, 8, true, kPi / 4)); }},
        TShapeCase{"three-level nesting",
                   [] {
                       // Without the circle the winding is 1 in the outer ring, 0 between 100 and
                       // 200, and 1 again in the inner square. The circle reaches from x = 350 to
                       // 650 and adds 1 to each level and to a piece outside, so 0, 1 and 2 all
                       // occur along its edge.
                       return Shape(Rectangle(0, 0, 600, 600), Rectangle(100, 100, 500, 500, false),
                                    Rectangle(200, 200, 400, 400), Circle(500, 300, 150));
                   }},
        TShapeCase{"pentagram", [] { return Shape(Pentagram(0, 0, 300)); }},
        TShapeCase{"pentagram and circle",
                   [] { return Shape(Pentagram(0, 0, 300), Circle(0, 0, 100)); }},
        TShapeCase{"figure eight",
                   [] {
                       // The diagonals cross at (150, 150) and the two lobes run opposite ways,
                       // with windings +1 and -1. Union must fill both, though their signed areas
                       // cancel, and the intersection is empty.
                       return Shape(Polygon({{0, 0}, {0, 300}, {300, 0}, {300, 300}}));
                   }},
        TShapeCase{"figure eight and square",
                   [] {
                       // The square adds +1 over both lobes: the left one goes to 2, but the right
                       // one goes from -1 to 0, so even the union has a gap there.
                       return Shape(Polygon({{0, 0}, {0, 300}, {300, 0}, {300, 300}}),
                                    Rectangle(100, -50, 200, 350));
                   }},
        TShapeCase{"tangent circles",
                   [] { return Shape(Circle(0, 0, 100), Circle(200, 0, 100, 8, true, kPi)); }},
        TShapeCase{"tangent circles inside",
                   [] { return Shape(Circle(0, 0, 100), Circle(50, 0, 50, 8, true, kPi)); }},
        TShapeCase{"tangent circles off the knots",
                   [] { return Shape(Circle(0, 0, 100, 7), Circle(200, 0, 100, 9, true, 0.3)); }},
        TShapeCase{"crossing half a thousandth from a knot",
                   [] { return NearKnotCrossing(0.0005); }},
        TShapeCase{"crossing two thousandths from a knot", [] { return NearKnotCrossing(0.002); }},
        TShapeCase{"200 overlapping circles", [] { return ManyCircles(200, 11); }},
        TShapeCase{
            "spike",
            [] {
                // The outline goes from (50, 0) up to (50, 60) and straight back, enclosing
                // nothing. The second square starts at y = 40 and so cuts through both coincident
                // sides of the spike at (50, 40).
                return Shape(
                    Polygon({{0, 0}, {0, 100}, {100, 100}, {100, 0}, {50, 0}, {50, 60}, {50, 0}}),
                    Rectangle(40, 40, 140, 140));
            }}),
    [](const auto& aInfo) {
        std::string name = aInfo.param.Name;
        // GoogleTest accepts just letters, digits and underscores here, so "T-junction" becomes
        // "T_junction". The cast is needed because isalnum is undefined for negative char values.
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// --- Random sets ------------------------------------------------------------------------------

TShape RandomShape(unsigned aSeed) {
    // One engine feeds every draw below, so a seed stands for one whole shape. Adding, dropping or
    // moving a draw changes the shapes of all seeds.
    std::mt19937 random(aSeed);
    std::uniform_int_distribution<int> kind(0, 4);
    std::uniform_int_distribution<int> count(2, 5);
    std::uniform_real_distribution<double> place(0, 400);
    std::uniform_real_distribution<double> size(60, 250);
    std::uniform_real_distribution<double> angle(0, 2 * kPi);
    // About three contours in ten are turned round, so that windings cancel as well as add up.
    std::bernoulli_distribution clockwise(0.7);
    TShape shape;
    const int n = count(random);
    for (int i = 0; i < n; ++i) {
        // Drawn into variables one after another: as arguments of a single call their order would
        // be up to the compiler.
        const double x = place(random);
        const double y = place(random);
        const double r = size(random);
        std::unique_ptr<TContour> contour;
        switch (kind(random)) {
            case 0:
                // The number of points follows from the radius without another draw: r = 123.4
                // gives 5 + 123 % 6 = 8, within a range of 5 to 10.
                contour = Star(x, y, r, r * 0.45, 5 + int(r) % 6, angle(random));
                break;
            case 1:
                contour = Blob(random, x, y, r, 7 + int(r) % 9, true);
                break;
            case 2:
                contour = Circle(x, y, r, 6 + int(r) % 7, true, angle(random));
                break;
            case 3:
                contour = Pentagram(x, y, r);
                break;
            default:
                // Whole coordinates make shared or aligned edges more likely than raw random
                // values would. With r at least 60, rounding cannot collapse either side.
                contour = Rectangle(Round(x), Round(y), Round(x + r), Round(y + r * 0.6));
                break;
        }
        // Drawn for each contour, whatever its kind, and applied after the contour is built.
        if (!clockwise(random)) contour = Reversed(*contour);
        shape.push_back(std::move(contour));
    }
    return shape;
}

TEST(BooleanRandom, RandomSetsMatchTheWindingRegion) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        // Puts the seed into the failure message; RandomShape(seed) then rebuilds the failing set
        // by itself.
        SCOPED_TRACE(seed);
        CheckAll(RandomShape(seed));
    }
}

// Glyphs drawn with overlapping pen strokes, as overlap removal meets them.
TEST(BooleanRandom, PenStrokeGlyphsMatchTheWindingRegion) {
    const std::vector<TPenGlyph> glyphs = PenStrokeGlyphs(12);
    for (size_t glyph = 0; glyph < glyphs.size(); ++glyph) {
        SCOPED_TRACE(glyph);
        // Each stroke becomes a contour of its own, so the overlaps within a glyph are overlaps
        // between contours.
        TShape shape;
        for (const auto& stroke : glyphs[glyph])
            shape.push_back(Contour(stroke));
        CheckAll(shape);
    }
}

// Traced glyphs over copies of themselves: exactly on top, shifted by a
// fraction of a unit, and shifted well apart.
TEST(BooleanRandom, TracedGlyphsOverTheirShiftedCopies) {
    const std::vector<TracedGlyph> glyphs = LoadTracedGlyphs();
    // With no glyphs loaded the loop would pass without having tested anything.
    ASSERT_FALSE(glyphs.empty());
    for (const TracedGlyph& glyph : glyphs) {
        for (const TCoordinatePoint shift :
             {TCoordinatePoint{0, 0}, TCoordinatePoint{0.5, 0.25}, TCoordinatePoint{17.25, 11}}) {
            // The shift in X alone tells the three runs apart: 0, 0.5 and 17.25.
            SCOPED_TRACE(glyph.Name.toStdString() + " shifted by " + std::to_string(shift.X));
            TShape shape;
            for (qsizetype c = 0; c < glyph.Contours->Count(); ++c) {
                const TContour& contour = *(*glyph.Contours)[c];
                // The loaded glyph is used again for the next shift, so the points are moved in a
                // copy.
                auto copy = std::make_unique<TContour>(contour.BezierCurve());
                copy->Assign(contour);
                for (TTrueTypePoint* point : *copy) {
                    point->Coordinate.X += shift.X;
                    point->Coordinate.Y += shift.Y;
                }
                shape.push_back(std::move(copy));
                // The unshifted partner. Both copies go into one shape, which gives the glyph's
                // inside a winding of 2 wherever the two coincide.
                shape.push_back(std::make_unique<TContour>(contour.BezierCurve()));
                shape.back()->Assign(contour);
            }
            Check(shape, opUnion);
            // Holds for the shift of 17.25 alone; the coincident and nearly coincident copies go
            // through union only.
            if (shift.X > 1) Check(shape, opIntersection);
        }
    }
}

// --- Shapes the fuzz target found
// ------------------------------------------------------------------

// Single contours from random point sets: curves folding back along
// themselves, crossings a fraction of a unit from a knot the two curves share,
// near-coincident stretches, loops within a unit.
TEST(BooleanFuzzFindings, HardSingleContoursMatchTheWindingRegion) {
    // The third value of a point tells whether it lies on the curve. Between two neighbouring
    // off-curve points the quadratic outline has an implied knot halfway. The first contour has
    // none but off-curve points, with a knot at (2464.625, 0) between its first two; as all of
    // them have y = 0, the curve runs back and forth on one line and encloses nothing.
    const std::vector<std::vector<TPointSpec>> contours{
        {{4929.25, 0, false}, {0, 0, false}, {2304, 0, false}, {640, 0, false}},
        {{0, 0, false}, {2784, 3019.75, false}, {11.25, 8.5, true}, {2176, 0, false}},
        {{-269.0625, -271.5, false},
         {-271.484375, -1.0625, false},
         {-269.0625, -271.484375, true},
         {400, 0, false}},
        {{384, 0, false}, {0, 0, false}, {1087.75, -0.25, false}, {5824, 0, false}},
        {{7936, 0, false},
         {-257, -1, true},
         {-1, 7257, true},
         {249, -32768, false},
         {-1, 7168, true},
         {8448, 0, false}},
        {{2784, 3019.75, false},
         {1.25, 0, false},
         {0, 0, false},
         {2880, 2229.75, true},
         {320, 0, false},
         {0, 0, true}},
        {{0, -45.546875, false},
         {1.453125, 0.015625, true},
         {0.078125, 0, false},
         {1.59375, 0, false},
         {32.453125, 116, false}},
        {{512, 3, false}, {-1, -1, true}, {-225, -31213, false}, {0, 125, true}, {32000, 0, false}},
        {{256, -1, true}, {8448, 0, false}, {255, -1, true}, {-1, 2048, false}},
        {{40.125, 0, false},
         {-221.765625, -0.015625, true},
         {0, 0, false},
         {0, 0, false},
         {-220.015625, -0.015625, false},
         {-220.015625, 155.984375, false},
         {0, 0, false}},
    };
    for (size_t i = 0; i < contours.size(); ++i) {
        SCOPED_TRACE(i);
        CheckAll(Shape(Contour(contours[i])));
    }
}

// A curve a unit wide and 6000 units tall drawn twice, the second time going
// on into a large lobe: the three stretches along x = 0 lie within a fraction
// of a unit of each other for thousands of units. The engine may not manage
// such a contour, but then it has to say so rather than hand back the spike
// alone.
TEST(BooleanFuzzFindings, NearlyCoincidentFoldsAreRightOrRefused) {
    // The control points at y = 11991 are not reached: the implied knot between (-1, 11991) and
    // (0, 23) is (-0.5, 6007), where the fold turns back.
    const TShape shape = Shape(Contour({{0, 23, false},
                                        {0, 0, true},
                                        {-1, 11991, false},
                                        {0, 23, false},
                                        {0, 0, true},
                                        {-1, 11991, false},
                                        {0, 43, false},
                                        {8449, 0, false},
                                        {169, 0, false}}));
    const TOutcome outcome = RunOperation(shape, opUnion);
    if (!outcome.Error.isEmpty()) {
        // E8133 is the one refusal accepted here. RunOperation has already checked that the
        // manager was left empty.
        EXPECT_TRUE(outcome.Error.endsWith(QStringLiteral("[Error E8133]")))
            << outcome.Error.toStdString();
        return;
    }
    // Just the filled area is compared, with the same allowance as in Check; winding and crossings
    // are not tested for this shape.
    const TRasterReport report = RasterCheck(shape, *outcome.Result, opUnion, 1);
    EXPECT_LE(double(report.Differences), 1.5 * report.Perimeter + 10);
}

// --- Cubic mode ---------------------------------------------------------------------------------

TEST(BooleanCubic, CubicContoursKeepTheirKindAndRunCounterClockwise) {
    CheckAll(Shape(CubicCircle(0, 0, 100), CubicCircle(120, 30, 90)), bcCubicCFF);
    CheckAll(Shape(CubicCircle(0, 0, 100), CubicCircle(0, 0, 40, true)), bcCubicCFF);
    // The arch rises to 0.75 x 40 = 30 while the bar's top lies at y = 20, so the curve cuts that
    // edge twice, near x = 22 and x = 128, and straight edges meet a cubic one.
    CheckAll(
        Shape(Contour({{0, 0, true}, {0, 40, false}, {200, 40, false}, {100, 0, true}}, bcCubicCFF),
              Polygon({{20, -10}, {150, -10}, {150, 20}, {20, 20}}, bcCubicCFF)),
        bcCubicCFF);
}

// With |w| = 1 in both parts, union and exclusion must give the same region and the intersection
// must be empty. The two parts have to end up with the same direction although they start with
// opposite ones.
TEST(BooleanCubic, CubicLoopCrossingItself) {
    // The single cubic crosses itself; the loop has winding -1, the rest +1.
    CheckAll(Shape(Contour({{0, 0, true},
                            {300, 300, false},
                            {-300, 300, false},
                            {100, 0, true},
                            {100, -100, true},
                            {0, -100, true}},
                           bcCubicCFF)),
             bcCubicCFF);
}

// --- The manager's contract
// -----------------------------------------------------------------------

TEST(BooleanManager, NothingToDoIsFalse) {
    TOutlineContours source;
    TContourMSIManager manager(bcQuadraticTTF, 0);
    // False stands for an empty source. An operation that ran and found nothing to fill returns
    // true with no contours, as in IntersectionOfOneContourIsEmpty.
    EXPECT_FALSE(manager.OverlapAdd(source, opUnion));
}

TEST(BooleanManager, SimpleContourComesBackWhole) {
    const TOutcome outcome = RunOperation(Shape(Circle(0, 0, 100)), opUnion);
    ASSERT_TRUE(outcome.Succeeded);
    ASSERT_EQ(outcome.Result->Count(), 1);
    // Circle already runs clockwise, the direction of a filled union, so the contour has no need
    // to be turned.
    EXPECT_TRUE((*outcome.Result)[0]->Equals(*Circle(0, 0, 100)));
}

// The winding is -1 inside; union fills whatever is not 0, and the result takes its direction from
// the fill and not from the source.
TEST(BooleanManager, CounterClockwiseOutlineComesBackClockwise) {
    const TOutcome outcome = RunOperation(Shape(Rectangle(0, 0, 100, 100, false)), opUnion);
    ASSERT_TRUE(outcome.Succeeded);
    ASSERT_EQ(outcome.Result->Count(), 1);
    EXPECT_EQ((*outcome.Result)[0]->ContourDirection(), cdClockwise);
}

// One simple contour reaches |w| = 1 at most, which is below the 2 an intersection needs.
TEST(BooleanManager, IntersectionOfOneContourIsEmpty) {
    const TOutcome outcome = RunOperation(Shape(Rectangle(0, 0, 100, 100)), opIntersection);
    ASSERT_TRUE(outcome.Succeeded);
    EXPECT_EQ(outcome.Result->Count(), 0);
}

TEST(BooleanManager, HoleRunsCounterClockwise) {
    const TOutcome outcome = RunOperation(
        Shape(Rectangle(0, 0, 300, 300), Rectangle(100, 100, 200, 200, false)), opUnion);
    ASSERT_TRUE(outcome.Succeeded);
    ASSERT_EQ(outcome.Result->Count(), 2);
    // The order of the result contours is left open, so the test counts directions instead of
    // looking at fixed indices: one outline and one hole give exactly one clockwise contour.
    int clockwise = 0;
    for (qsizetype c = 0; c < 2; ++c)
        clockwise += (*outcome.Result)[c]->ContourDirection() == cdClockwise;
    EXPECT_EQ(clockwise, 1);
}

// The point (0, 50) lies on the straight line from (0, 0) to (0, 100) and goes. It goes from the
// caller's own contours: whoever needs the source unchanged has to copy it before the call.
TEST(BooleanManager, SourceLosesItsRedundantPoints) {
    TOutlineContours source;
    CopyInto(Shape(Polygon({{0, 0}, {0, 50}, {0, 100}, {100, 100}, {100, 0}})), source);
    TContourMSIManager manager(bcQuadraticTTF, 0);
    EXPECT_TRUE(manager.OverlapAdd(source, opUnion));
    EXPECT_EQ(source[0]->Count(), 4);
}

// The check behind E8133: a piece dropped, a direction wrong or a piece too
// many is seen; the real result passes.
TEST(BooleanManager, ResultCheckSeesMissingAndWrongPieces) {
    TOutlineContours source;
    // The first two circles overlap, their centres being 150 apart with radii of 100, and the
    // third stands alone, hence two result contours.
    CopyInto(Shape(Circle(0, 0, 100), Circle(150, 0, 100), Circle(600, 0, 50)), source);
    TContourMSIManager manager(bcQuadraticTTF, 0);
    ASSERT_TRUE(manager.OverlapAdd(source, opUnion));
    TOutlineContours& result = manager.OutlineContours();
    ASSERT_EQ(result.Count(), 2);
    EXPECT_TRUE(TContourMSIManager::ResultMatches(source, result, opUnion, bcQuadraticTTF));
    // The same contours judged by the wrong rule must fail: an intersection would be the lens of
    // the first two circles, and cubic mode expects the opposite direction.
    EXPECT_FALSE(TContourMSIManager::ResultMatches(source, result, opIntersection, bcQuadraticTTF));
    EXPECT_FALSE(TContourMSIManager::ResultMatches(source, result, opUnion, bcCubicCFF));

    // Turned and then turned back, so that the next check starts from the correct result and has a
    // single fault to find.
    result[1]->ChangeDirection();
    EXPECT_FALSE(TContourMSIManager::ResultMatches(source, result, opUnion, bcQuadraticTTF));
    result[1]->ChangeDirection();
    // This circle touches neither of the others and so fills a spot where the source has winding
    // 0.
    result.Add(Circle(300, 300, 20));
    EXPECT_FALSE(TContourMSIManager::ResultMatches(source, result, opUnion, bcQuadraticTTF));
    // The added circle goes first; deleting index 0 before it would move it to index 1. What
    // remains is one of the two real pieces.
    result.Delete(2);
    result.Delete(0);
    EXPECT_FALSE(TContourMSIManager::ResultMatches(source, result, opUnion, bcQuadraticTTF));
}

TEST(BooleanManager, BadCoordinatesAreRefused) {
    // Two values that are not finite, and one that is finite but too large; a test for finiteness
    // alone would let 1e12 through.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), 1e12}) {
        const TOutcome outcome =
            RunOperation(Shape(Polygon({{0, 0}, {0, 100}, {bad, 100}, {100, 0}})), opUnion);
        EXPECT_TRUE(outcome.Error.endsWith(QStringLiteral("[Error E8135]")))
            << outcome.Error.toStdString();
    }
}

TEST(BooleanManager, MalformedCubicIsRefused) {
    // A cubic segment takes two control points between its knots, and (0, 0) to (100, 100) has
    // one. The contour and the manager are both cubic, so this is not the refusal of mixed kinds.
    const TOutcome outcome = RunOperation(
        Shape(
            Contour({{0, 0, true}, {0, 100, false}, {100, 100, true}, {100, 0, true}}, bcCubicCFF)),
        opUnion, bcCubicCFF);
    EXPECT_TRUE(outcome.Error.endsWith(QStringLiteral("[Error E8135]")));
}

TEST(BooleanManager, MixedKindsAreRefused) {
    TOutlineContours source;
    CopyInto(Shape(Circle(0, 0, 100), CubicCircle(50, 0, 100)), source);
    TContourMSIManager manager(bcQuadraticTTF, 0);
    // RunOperation would report this message as a failure because it has no number at its end.
    try {
        manager.OverlapAdd(source, opUnion);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Cannot combine cubic with quadratic curves"));
    }
}

// With a clock that counts its own reads the limit is reached at the same
// step on every machine, and the manager stops soon after it.
TEST(BooleanManager, TimeLimitIsDeterministic) {
    const TShape shape = ManyCircles(60, 5);
    std::vector<QString> errors;
    for (int run = 0; run < 2; ++run) {
        // The counter is shared because the clock is passed on by value: the test must see the
        // reads made through the manager's copy. The first read returns 0, the next one 1, and so
        // on, which makes time a count of steps.
        auto reads = std::make_shared<uint64_t>(0);
        TMSIClock clock = [reads] { return (*reads)++; };
        const TOutcome outcome = RunOperation(shape, opUnion, bcQuadraticTTF, 200, clock);
        errors.push_back(outcome.Error);
        // The limit counts from the manager's first read; a few more reads
        // (one per list made since) may follow before the error is raised.
        EXPECT_LE(*reads, 200u + 10u);
    }
    EXPECT_EQ(errors[0],
              QStringLiteral("Operation failed: too many or too complex contours. [Error E8140]"));
    EXPECT_EQ(errors[0], errors[1]);
}

// Two zigzags, one of steep strokes and one of flat ones, where every stroke
// of one crosses every stroke of the other: 360000 meeting points.
TEST(BooleanManager, TooManyMeetingPointsAreRefused) {
    std::vector<TCoordinatePoint> steep;
    std::vector<TCoordinatePoint> flat;
    // Each zigzag has 601 points and so 600 strokes. The steep one spans x from 0 to 1200 and y
    // from 0 to 2000, the flat one the reverse, so the strokes meet within the square from 0 to
    // 1200.
    for (int i = 0; i <= 600; ++i) {
        steep.push_back({2.0 * i, 2000.0 * (i % 2)});
        flat.push_back({2000.0 * (i % 2), 2.0 * i});
    }
    const TOutcome outcome = RunOperation(Shape(Polygon(steep), Polygon(flat)), opUnion);
    EXPECT_EQ(outcome.Error,
              QStringLiteral("Operation failed: too many or too complex contours. [Error E8131]"));
}

// A diagonal bar through aSquares squares whose corners stick out on both
// sides: the union's outline is one walk through all 4 x aSquares meeting
// points. Along the diagonal no row or column meets more than one square.
TOutcome SquaresOnADiagonal(int aSquares) {
    // The bar lies between y = x - 1 and y = x + 1 and ends beyond the last square. Square 0
    // reaches from -2 to 2: the upper line enters it at (-2, -1) and leaves at (1, 2), cutting off
    // the corner (-2, 2), and the lower line does the same on the other side. The two corners on
    // the diagonal vanish inside the bar. The squares are 4 units apart and do not meet each
    // other.
    const double end = 8.0 * aSquares;
    TShape shape = Shape(Polygon({{-10, -9}, {end, end + 1}, {end, end - 1}, {-10, -11}}));
    for (int i = 0; i < aSquares; ++i)
        shape.push_back(Rectangle(8.0 * i - 2, 8.0 * i - 2, 8.0 * i + 2, 8.0 * i + 2));
    return RunOperation(shape, opUnion);
}

TEST(BooleanManager, AWalkOfTooManyEdgesIsRefused) {
    // The small case shows that the shape itself is handled, so the refusal below comes from its
    // size.
    const TOutcome few = SquaresOnADiagonal(50);
    ASSERT_TRUE(few.Succeeded) << few.Error.toStdString();
    ASSERT_EQ(few.Result->Count(), 1);
    // The bar's corners, and per square the meeting points and the two corners out.
    EXPECT_EQ((*few.Result)[0]->Count(), 4 + 6 * 50);

    // 4 x 5200 = 20800 meeting points on one walk. The code must be E8137; E8131, for too many
    // meeting points, would mean that the walk was not reached.
    EXPECT_EQ(SquaresOnADiagonal(5200).Error,
              QStringLiteral("Operation failed, contours too complex. [Error E8137]"));
}

TEST(BooleanManager, EveryCallEndsWithinItsLimit) {
    // Whatever the budget, the call returns or raises E8140 and never reads
    // the clock long after the limit.
    const TShape shape = ManyCircles(30, 3);
    // The small limits run out almost at once, the larger ones at later stages of the work, so the
    // stop is tried in different places.
    for (uint64_t limit : {1u, 10u, 100u, 1000u, 4000u}) {
        auto reads = std::make_shared<uint64_t>(0);
        uint64_t afterLimit = 0;
        TMSIClock clock = [reads, limit, &afterLimit] {
            const uint64_t now = (*reads)++;
            // Counts the reads that return more than limit + 1. With a limit of 10 the values 0 to
            // 11 are free and 12 is the first one counted.
            if (now > limit + 1) ++afterLimit;
            return now;
        };
        const TOutcome outcome = RunOperation(shape, opUnion, bcQuadraticTTF, limit, clock);
        // A generous limit may let the operation finish, so both endings are right; any other
        // error is not.
        EXPECT_TRUE(outcome.Succeeded || outcome.Error.endsWith(QStringLiteral("[Error E8140]")))
            << outcome.Error.toStdString();
        EXPECT_LE(afterLimit, 2u) << limit;
    }
}

}  // namespace
