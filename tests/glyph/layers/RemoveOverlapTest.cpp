#include <gtest/gtest.h>

#include "fontdata/FontException.h"
#include "fontdata/GlobalMetrics.h"
#include "glyph/GlyphTestSupport.h"
#include "glyph/layers/OutlineIssues.h"
#include "glyph/layers/OutlineMetrics.h"
#include "outline/SelectionLists.h"
#include "outline/boolean/BooleanTestSupport.h"
#include "support/OutlineFixtures.h"

namespace qm::test {
namespace {

class RemoveOverlapTest : public ::testing::Test {
protected:
    TFontContainer font;
    TGlyphContainer* accent = AddNamedGlyph(font, "acute");
    TGlyphContainer* glyph = AddNamedGlyph(font, "a");
    TGlyphLayerMaster* layer = glyph->Layers().Items(0);
    TOutlineBase& outline = *layer->Outline();

    void SetUp() override {
        accent->MainOutline()->Elements().AddPath(Rectangle(0, 600, 100, 700));
    }
};

TEST_F(RemoveOverlapTest, TracedGlyphsBecomeTheirUnionAndKeepTheirComponents) {
    const std::vector<TracedGlyph> glyphs = LoadTracedGlyphs();
    ASSERT_FALSE(glyphs.empty());
    for (const TracedGlyph& traced : glyphs) {
        SCOPED_TRACE(traced.Name.toStdString());
        outline.Clear();
        AddMember(outline, accent, 20, 0);
        TShape input;
        for (qsizetype c = 0; c < traced.Contours->Count(); ++c)
            for (double shift : {0.0, 17.25}) {
                auto copy = std::make_unique<TContour>((*traced.Contours)[c]->BezierCurve());
                copy->Assign(*(*traced.Contours)[c]);
                copy->MovePoints(shift, shift * 0.5);
                input.push_back(std::make_unique<TContour>(copy->BezierCurve()));
                input.back()->Assign(*copy);
                outline.Elements().AddPath(std::move(copy));
            }
        outline.SetInstructions(Hex("b001"));
        ASSERT_GT(layer->Issues().ContoursOverlapping().Count(), 0);
        layer->RemoveOverlap();
        EXPECT_FALSE(outline.HasHintingData());
        ASSERT_EQ(outline.NumberOfComponentsElements(), 1);
        EXPECT_EQ(outline.Elements().OutlineComponents()[0]->offsetX, 20);
        TOutlineContours result;
        for (const TContour* c : outline.Elements().OutlineContours())
            result.AddDuplicateFrom(*c);
        const TRasterReport report = RasterCheck(input, result, opUnion, 1);
        EXPECT_LE(double(report.Differences), 1.5 * report.Perimeter + 10);
        EXPECT_EQ(layer->Issues().ContoursOverlapping().Count(), 0);
    }
}

TEST_F(RemoveOverlapTest, NothingHappensWithoutCrossingPathsAndAFailedUnionKeepsTheOutline) {
    AddMember(outline, accent);
    outline.Elements().AddPath(Rectangle(0, 0, 100, 100));
    outline.SetInstructions(Hex("b001"));
    layer->RemoveOverlap();
    EXPECT_TRUE(outline.HasHintingData());
    EXPECT_EQ(outline.Elements().Count(), 2);

    // Coordinates beyond what the boolean engine accepts make it raise.
    const double far = 4 * kMaxOutlineCoordinate;
    outline.Elements().AddPath(Rectangle(far, far, far + 100, far + 100));
    outline.Elements().AddPath(Rectangle(far + 50, far + 50, far + 150, far + 150));
    const QByteArray before = Written([&](TStream& s) { outline.PreciseSaveToStreamEx(s); });
    ASSERT_GT(layer->Issues().ContoursOverlapping().Count(), 0);
    QStringList warnings;
    {
        TWarningScope scope(warnings);
        layer->RemoveOverlap();
    }
    // The run that asked (an export) hears which glyph keeps its overlaps.
    EXPECT_EQ(warnings, QStringList{"The overlaps of glyph 1 (a) were not removed: Operation "
                                    "failed: a contour has invalid coordinates or points. [Error "
                                    "E8135]"});
    EXPECT_FALSE(outline.HasHintingData());
    outline.SetInstructions(Hex("b001"));
    EXPECT_EQ(Written([&](TStream& s) { outline.PreciseSaveToStreamEx(s); }), before);
}

TEST_F(RemoveOverlapTest, ContoursOperationOnComponentsAloneChangesNothing) {
    AddMember(outline, accent);
    AddMember(outline, accent, 50, 50);
    TElementSelection selection;
    selection.AddSelection(0);
    selection.AddSelection(1);
    layer->ContoursOperation(selection, opUnion, 1000);
    EXPECT_EQ(outline.Elements().Count(), 2);
    EXPECT_EQ(selection.Count(), 2);
}

TEST_F(RemoveOverlapTest, LayerChecksAndTags) {
    font.GlobalMetrics().SetUnitsPerEm(1000);
    outline.Elements().AddPath(Rectangle(0, 0, 100, 100));
    struct TCase {
        const char* Name;
        double Aw;
        double Shift;
        bool Issue;
    };
    const TCase cases[] = {
        {"ordinary", 200, 0, false},
        {"advance more than an em beyond the ink", 1101, 0, true},
        {"ink at the 16-bit limit", 200, 16300, true},
    };
    for (const TCase& c : cases) {
        layer->Metrics()->InitAW(c.Aw);
        if (c.Shift != 0) outline.MoveOutline(c.Shift, 0);
        EXPECT_EQ(layer->HasOutlineMetricsIssues(), c.Issue) << c.Name;
    }
    TAlphaColor color = 0;
    EXPECT_FALSE(glyph->Layers().HasTags());
    EXPECT_FALSE(glyph->Layers().SameTagColor(color));
    layer->TagObject().SetTagColor(0xff00ff00);
    EXPECT_TRUE(glyph->Layers().HasTags());
    EXPECT_TRUE(glyph->Layers().SameTagColor(color));
    EXPECT_EQ(color, 0xff00ff00);
    glyph->Layers().ClearTags();
    EXPECT_FALSE(glyph->Layers().HasTags());
    EXPECT_EQ(layer->OutlineTypeString(), "Simple");
}

}  // namespace
}  // namespace qm::test
