/*
 * Exercises the outline checks of a glyph layer (crossings, duplicates, directions, tiny contours,
 * component problems) and the cache that holds their results. The tests build an outline from
 * rectangles, polygons and component references, read lists from the layer's issues object and
 * compare the element indexes found there. Reading a list runs the calculation when the cache is
 * stale, so edits come before reads, and CalculationCount shows when work was done. The last test
 * follows crossings further, into the overlap bit of the written glyph data.
 */
#include "glyph/layers/OutlineIssues.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/Singleton.h"
#include "core/settings/AppSettings.h"
#include "fontdata/FontException.h"
#include "glyph/GlyphTestSupport.h"
#include "outline/CoordinateList.h"
#include "outline/SelectionLists.h"
#include "outline/boolean/BooleanTestSupport.h"

namespace qm::test {
namespace {

// Hands ownership of the contour to the outline. Elements are numbered in the order they are
// added, and the tests compare against those indexes.
void AddShape(TOutlineBase& aOutline, std::unique_ptr<TContour> aContour) {
    aOutline.Elements().AddPath(std::move(aContour));
}

class OutlineIssuesTest : public ::testing::Test {
protected:
    // Members are initialized in declaration order and the later ones are built from those above,
    // so the order must stay. GoogleTest constructs a new fixture for each test, which is why the
    // calculation count starts at 0.
    TFontContainer font;
    TGlyphContainer* glyph = AddNamedGlyph(font, "a");
    TGlyphLayerMaster* layer = glyph->Layers().Items(0);
    TOutlineBase& outline = *layer->Outline();
    TOutlineIssues& issues = layer->Issues();
};

TEST_F(OutlineIssuesTest, ChecksRunOncePerChangeAndAfterInvalidate) {
    AddShape(outline, Rectangle(0, 0, 100, 100));
    // Adding a contour calculates nothing by itself. The first list read fills the lists together,
    // so the second read leaves the count at 1.
    EXPECT_EQ(issues.CalculationCount(), 0);
    EXPECT_EQ(issues.IntersectingElements().Count(), 0);
    EXPECT_EQ(issues.DuplicateContours().Count(), 0);
    EXPECT_EQ(issues.CalculationCount(), 1);
    // Invalidate just marks the cache stale; the count rises to 2 when the next list is read.
    issues.Invalidate();
    EXPECT_FALSE(issues.FieldsCalculated());
    EXPECT_EQ(issues.ContoursWrongDirection().Count(), 0);
    EXPECT_EQ(issues.CalculationCount(), 2);
    // A change of the outline reaches the cache through the layer.
    AddShape(outline, Rectangle(0, 0, 100, 100));
    EXPECT_FALSE(issues.FieldsCalculated());
    // Of two equal contours the later one is reported, here index 1, so removing what is listed
    // still leaves one copy.
    EXPECT_EQ(ElementIndexes(issues.DuplicateContours()), std::vector<int32_t>{1});
    EXPECT_EQ(issues.CalculationCount(), 3);
    glyph->Layers().InvalidateValidationIssues();
    EXPECT_FALSE(issues.FieldsCalculated());
}

TEST_F(OutlineIssuesTest, EmptyOutlineGivesEmptyLists) {
    EXPECT_EQ(issues.IntersectingElements().Count(), 0);
    EXPECT_EQ(issues.IntersectingContoursPoints().Count(), 0);
    EXPECT_EQ(issues.IntersectingComponents().Count(), 0);
    EXPECT_EQ(issues.IntersectingComponentsPoints().Count(), 0);
    EXPECT_EQ(issues.DuplicateKnots().Count(), 0);
    EXPECT_EQ(issues.OffCurveExtremePoints().Count(), 0);
    EXPECT_EQ(issues.RedundantPoints().Count(), 0);
    EXPECT_EQ(issues.SuspiciousPoints().Count(), 0);
    EXPECT_EQ(issues.OneAndTwoPointsContours().Count(), 0);
    EXPECT_EQ(issues.ContoursWrongDirection().Count(), 0);
    EXPECT_EQ(issues.ContoursOverlapping().Count(), 0);
    EXPECT_EQ(issues.DuplicateGlyphs().Count(), 0);
    EXPECT_EQ(issues.EmptyComposites().Count(), 0);
    EXPECT_EQ(issues.ScaledComponents().Count(), 0);
    EXPECT_EQ(issues.DuplicateContours().Count(), 0);
}

// The edges of the two squares coincide along their whole length, yet this must not count as
// crossing, or a duplicate would be reported twice under different headings.
TEST_F(OutlineIssuesTest, IdenticalContoursAreDuplicatesNotIntersections) {
    AddShape(outline, Rectangle(0, 0, 100, 100));
    AddShape(outline, Rectangle(0, 0, 100, 100));
    EXPECT_EQ(ElementIndexes(issues.DuplicateContours()), std::vector<int32_t>{1});
    EXPECT_EQ(issues.IntersectingElements().Count(), 0);
    EXPECT_EQ(issues.IntersectingContoursPoints().Count(), 0);
}

TEST_F(OutlineIssuesTest, CrossingContoursAndSortedCrossingPoints) {
    AddShape(outline, Rectangle(0, 0, 100, 100));
    AddShape(outline, Rectangle(50, 50, 150, 150));
    EXPECT_EQ(ElementIndexes(issues.IntersectingElements()), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(ElementIndexes(issues.ContoursOverlapping()), (std::vector<int32_t>{0, 1}));
    // The squares span 0..100 and 50..150, so their edges meet at (50, 100) and (100, 50). The
    // point with the smaller X comes first, and the count is asserted before indexing.
    const TCoordinateList& points = issues.IntersectingContoursPoints();
    ASSERT_EQ(points.Count(), 2);
    EXPECT_DOUBLE_EQ(points[0].X, 50);
    EXPECT_DOUBLE_EQ(points[0].Y, 100);
    EXPECT_DOUBLE_EQ(points[1].X, 100);
    EXPECT_DOUBLE_EQ(points[1].Y, 50);
}

// Two points enclose no area, so there is no direction to judge and the contour must appear in the
// small-contour list alone.
TEST_F(OutlineIssuesTest, SmallContourIsListedAndNotJudgedForDirection) {
    AddContour(outline, {{0, 0}, {10, 10}});
    EXPECT_EQ(ElementIndexes(issues.OneAndTwoPointsContours()), std::vector<int32_t>{0});
    EXPECT_EQ(issues.ContoursWrongDirection().Count(), 0);
}

TEST_F(OutlineIssuesTest, DirectionParityOfQuadraticAndCubicContours) {
    struct TCase {
        const char* Name;
        TBezierCurve Kind;
        bool OuterClockwise;
        // Element indexes expected in the wrong-direction list: 0 is the outer contour, 1 the
        // hole. The same drawing is right for one curve kind and wrong for the other.
        std::vector<int32_t> Wrong;
    };
    const TCase cases[] = {
        {"quadratic clockwise outer, counter-clockwise hole", bcQuadraticTTF, true, {}},
        {"quadratic reversed", bcQuadraticTTF, false, {0, 1}},
        {"cubic clockwise outer, counter-clockwise hole", bcCubicCFF, true, {0, 1}},
        {"cubic counter-clockwise outer, clockwise hole", bcCubicCFF, false, {}},
    };
    for (const TCase& c : cases) {
        outline.Clear();
        auto outer = Rectangle(0, 0, 300, 300, c.OuterClockwise);
        auto hole = Rectangle(100, 100, 200, 200, !c.OuterClockwise);
        // The rectangles are copied point by point into empty polygons of the wanted curve kind.
        // Keeping the point order keeps the direction.
        for (auto* contour : {outer.get(), hole.get()}) {
            auto copy = Polygon({}, c.Kind);
            for (qsizetype i = 0; i < contour->Count(); ++i)
                copy->AddNewPointDouble(contour->Items(i)->Coordinate.X,
                                        contour->Items(i)->Coordinate.Y, true);
            AddShape(outline, std::move(copy));
        }
        EXPECT_EQ(ElementIndexes(issues.ContoursWrongDirection()), c.Wrong) << c.Name;
        // The return value tells whether anything had to be turned. The list read afterwards must
        // be empty, which also shows that the correction made the cache stale.
        EXPECT_EQ(outline.CorrectContourDirections(), !c.Wrong.empty()) << c.Name;
        EXPECT_EQ(issues.ContoursWrongDirection().Count(), 0) << c.Name;
    }
}

TEST_F(OutlineIssuesTest, ComponentChecks) {
    TGlyphContainer* base = AddNamedGlyph(font, "b");
    AddShape(*base->MainOutline(), Rectangle(0, 0, 100, 100));
    TGlyphContainer* empty = AddNamedGlyph(font, "space");
    AddMember(outline, base);
    // Element indexes: 0 is the base in place, 1 the base shifted by 50, 2 a repeat of 0, 3 a
    // glyph without contours, 4 the base stretched and placed clear of the others.
    AddMember(outline, base, 50, 50);
    AddMember(outline, base);
    AddMember(outline, empty);
    TCompositeMember* scaled = AddMember(outline, base, 400, 0);
    // The scale is written straight into the member, so Changed is called to announce the edit to
    // the outline.
    scaled->xScale = 2;
    outline.Changed();
    EXPECT_EQ(ElementIndexes(issues.DuplicateGlyphs()), std::vector<int32_t>{2});
    EXPECT_EQ(ElementIndexes(issues.EmptyComposites()), std::vector<int32_t>{3});
    EXPECT_EQ(ElementIndexes(issues.ScaledComponents()), std::vector<int32_t>{4});
    // The duplicate takes no part in the pair walk.
    EXPECT_EQ(ElementIndexes(issues.IntersectingComponents()), (std::vector<int32_t>{0, 1}));
    // Two components crossing each other go to the component lists, not to this one, and do not
    // make ContainsOverlappingComponents true.
    EXPECT_EQ(issues.IntersectingElements().Count(), 0);
    EXPECT_EQ(issues.IntersectingComponentsPoints().Count(), 2);
    EXPECT_TRUE(glyph->Layers().ContainsOverlappingComponents() == false);
    // The new contour, index 5, spans 90..120. It cuts the edge of component 0 at 100 but lies
    // wholly inside component 1, which spans 50..150, so just 0 and 5 are listed.
    AddShape(outline, Rectangle(90, 90, 120, 120));
    EXPECT_TRUE(glyph->Layers().ContainsOverlappingComponents());
    EXPECT_EQ(ElementIndexes(issues.IntersectingElements()), (std::vector<int32_t>{0, 5}));
}

TEST_F(OutlineIssuesTest, RemoveDuplicateElementsTakesContoursFirst) {
    TGlyphContainer* base = AddNamedGlyph(font, "b");
    AddShape(*base->MainOutline(), Rectangle(0, 0, 100, 100));
    AddShape(outline, Rectangle(0, 0, 10, 10));
    AddShape(outline, Rectangle(0, 0, 10, 10));
    AddMember(outline, base);
    AddMember(outline, base);
    // One call removes one kind of duplicate: first the contour, leaving 3 elements with both
    // components, then the component, leaving 2. The third call finds nothing and returns false.
    EXPECT_TRUE(outline.RemoveDuplicateElements());
    EXPECT_EQ(outline.Elements().Count(), 3);
    EXPECT_EQ(outline.NumberOfComponentsElements(), 2);
    EXPECT_TRUE(outline.RemoveDuplicateElements());
    EXPECT_EQ(outline.Elements().Count(), 2);
    EXPECT_FALSE(outline.RemoveDuplicateElements());
}

TEST_F(OutlineIssuesTest, FailedCheckLeavesTheCacheUncalculated) {
    // A chain of components deeper than any walk may go makes the
    // intersection check raise.
    TGlyphContainer* previous = AddNamedGlyph(font, "leaf");
    AddShape(*previous->MainOutline(), Rectangle(0, 0, 10, 10));
    for (int i = 0; i < kMaxComponentDepth + 2; ++i) {
        TGlyphContainer* next = AddNamedGlyph(font, QStringLiteral("c%1").arg(i));
        // The new glyph holds the previous one as its component, so nesting grows by one level per
        // pass.
        AddMember(*next->MainOutline(), previous);
        previous = next;
    }
    AddMember(outline, previous);
    // A second reference gives the intersection check a pair to walk; the offset keeps it from
    // being a duplicate of the first.
    AddMember(outline, previous, 5, 5);
    EXPECT_THROW(issues.IntersectingElements(), FontException);
    EXPECT_FALSE(issues.FieldsCalculated());
    // The failed run left no partial result, so reading another list starts the calculation again
    // and raises again. Failed runs are counted too, hence 2.
    EXPECT_THROW(issues.DuplicateGlyphs(), FontException);
    EXPECT_EQ(issues.CalculationCount(), 2);
    // The higher index goes first, because deleting element 0 would move the other one down. With
    // the deep chain gone the next read succeeds.
    outline.Elements().Delete(1);
    outline.Elements().Delete(0);
    EXPECT_EQ(issues.DuplicateGlyphs().Count(), 0);
    EXPECT_TRUE(issues.FieldsCalculated());
}

TEST_F(OutlineIssuesTest, OverlapFlagFollowsSettingAndIntersections) {
    TAppSettings& settings = *TSingleton<TAppSettings>::Instance();
    // The setting lives in a singleton shared with other tests, so its old value is kept and put
    // back on the last line.
    const bool saved = settings.FontExportCalcOverlap;
    struct TCase {
        bool Setting;
        bool Crossing;
        bool Flag;
    };
    for (const TCase c :
         {TCase{false, true, false}, TCase{true, true, true}, TCase{true, false, false}}) {
        settings.FontExportCalcOverlap = c.Setting;
        outline.Clear();
        AddShape(outline, Rectangle(0, 0, 100, 100));
        AddShape(outline, c.Crossing ? Rectangle(50, 50, 150, 150) : Rectangle(200, 0, 300, 100));
        const QByteArray bytes = Written([&](TStream& s) { layer->SaveToStreamTTF(s, true); });
        // Header, two end points, the instruction length, then the first flag.
        ASSERT_GT(bytes.size(), 16);
        // In a TrueType simple glyph the header takes 10 bytes, two end points 4 and the
        // instruction length 2, so the first flag is byte 16. Bit 0x40 marks overlapping contours
        // and needs both the setting and a real crossing.
        EXPECT_EQ((uint8_t(bytes[16]) & 0x40) != 0, c.Flag) << c.Setting << c.Crossing;
    }
    settings.FontExportCalcOverlap = saved;
}

}  // namespace
}  // namespace qm::test
