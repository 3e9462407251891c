// The editing selection of glyph layers: sharing across compatible masters,
// boxes and control point, modes, and the layer operations that depend on it.
#include <gtest/gtest.h>

#include "glyph/GlyphTestSupport.h"
#include "glyph/container/ColorGlyphs.h"
#include "glyph/layers/LayerSelection.h"
#include "outline/SelectionLists.h"
#include "variations/masters/FontMaster.h"

namespace qm::test {
namespace {

// Top takes the smaller y and Bottom the larger, so points with y from 20 to 60 are expected as
// top 20, bottom 60.
void ExpectRect(const TDoubleRect& aRect, double aLeft, double aTop, double aRight,
                double aBottom) {
    EXPECT_DOUBLE_EQ(aRect.Left, aLeft);
    EXPECT_DOUBLE_EQ(aRect.Top, aTop);
    EXPECT_DOUBLE_EQ(aRect.Right, aRight);
    EXPECT_DOUBLE_EQ(aRect.Bottom, aBottom);
}

class LayerSelectionTest : public ::testing::Test {
protected:
    TFontContainer font;
    TGlyphContainer* glyph = AddNamedGlyph(font, "a");
    TFontMaster* bold = nullptr;
    TGlyphLayerMaster* boldLayer = nullptr;

    // Two compatible masters: a triangle and a square (paths 0 and 1).
    void SetUp() override {
        AddWeightAxis(font);
        TVarTuple one;
        one.Add(1);
        bold = font.FontMasters().AddMaster(one);
        boldLayer = glyph->Layers().AddMaster(bold);
        for (TGlyphLayerMaster* layer : {Main(), boldLayer}) {
            // The main layer gets a triangle box of 0 to 100 and a second path from 200 to 250;
            // the bold layer gets 0 to 200 and 200 to 300. The last point stays at (250,200) in
            // both, which bends the bold square but keeps the structure alike.
            const double s = layer == Main() ? 1 : 2;
            AddContour(*layer->Outline(), {{0, 0}, {0, 100 * s}, {100 * s, 0}});
            AddContour(*layer->Outline(),
                       {{200, 200}, {200, 200 + 50 * s}, {200 + 50 * s, 200 + 50 * s}, {250, 200}});
        }
    }

    TGlyphLayerMaster* Main() const { return glyph->Layers().DefaultMaster(); }
    // Goes through the main layer, so while the masters are compatible a change made here is a
    // change for the bold layer too.
    TGlyphLayerSelection& Selection() const { return Main()->Selection(); }
};

TEST_F(LayerSelectionTest, CompatibleMastersShareTheDefaultMastersSelection) {
    // The addresses are compared: both layers must use one object, not two selections with equal
    // content.
    EXPECT_EQ(&boldLayer->Selection(), &Main()->OwnSelection());
    {
        // An instance between the masters works on the same selection.
        TVarTuple half;
        half.Add(0.5);
        // The new master at 0.5 has no layer in the glyph, so the instance owns an interpolated
        // one, and even that temporary layer resolves to the default master's selection.
        const std::unique_ptr<TLayerInstance> instance =
            glyph->Layers().InstanceNeededEx(font.FontMasters().AddMaster(half));
        ASSERT_TRUE(instance->OwnsLayer());
        EXPECT_EQ(&instance->Layer()->Selection(), &Main()->OwnSelection());
    }
    // One more point makes the bold layer incompatible: it keeps its own.
    boldLayer->Outline()->Elements().Items(0)->AsPath()->Contour()->AddNewPointDouble(5, 5, true);
    boldLayer->Outline()->Changed();
    EXPECT_EQ(&boldLayer->Selection(), &boldLayer->OwnSelection());

    // Its selection changes leave the boxes of the other layers alone.
    Main()->SelectionBoundingBoxes().Elements();
    boldLayer->Selection().AddElementSelection(0);
    EXPECT_TRUE(boldLayer->States().Contains(lsSelectionChanged));
    // Only element 1 is in the main selection, giving 200 to 250. Had element 0 from the bold
    // layer's selection leaked in, the box would start at 0.
    Selection().AddElementSelection(1);
    ExpectRect(Main()->SelectionBoundingBoxes().Elements(), 200, 200, 250, 250);
}

TEST_F(LayerSelectionTest, BoxesOfElementsAndPoints) {
    // One reference serves the whole test: the boxes follow later selection changes without being
    // fetched again.
    TSelectionBoundingBoxes& boxes = Main()->SelectionBoundingBoxes();
    ExpectRect(boxes.Elements(), 0, 0, 0, 0);
    ExpectRect(boxes.Point(), 0, 0, 0, 0);
    ExpectRect(boxes.ColorGlyph(), 0, 0, 0, 0);
    EXPECT_DOUBLE_EQ(boxes.ElementCorner(ckMiddle).X, 0);
    EXPECT_DOUBLE_EQ(boxes.ElementCorner(ckMiddle).Y, 0);

    Selection().AddElementSelection(0);
    ExpectRect(boxes.Elements(), 0, 0, 100, 100);
    Selection().AddElementSelection(1);
    Selection().AddElementSelection(7);  // stale: skipped
    ExpectRect(boxes.Elements(), 0, 0, 250, 250);
    // The shared selection is measured on each layer's own outline.
    ExpectRect(boldLayer->SelectionBoundingBoxes().Elements(), 0, 0, 300, 300);

    // The arguments are the element and then the point in it: point 2 of path 1 is (250,250). A
    // single point gives a box without extent, not an empty zero box.
    Selection().AddPointSelection(1, 2);
    ExpectRect(boxes.Point(), 250, 250, 250, 250);
    Selection().AddPointSelection(0, 1);
    Selection().AddPointSelection(4, 0);  // stale: skipped
    // Point 1 of path 0 is (0,100). Joined with (250,250), the box runs from x 0 to 250 and from y
    // 100 to 250.
    ExpectRect(boxes.Point(), 0, 100, 250, 250);
}

TEST_F(LayerSelectionTest, ControlPointMovesOnlyAfterAReset) {
    TSelectionBoundingBoxes& boxes = Main()->SelectionBoundingBoxes();
    Selection().AddElementSelection(0);
    // The element box is already 0 to 100 here, but nothing has reset the control point, so it
    // still has its initial value.
    EXPECT_DOUBLE_EQ(boxes.ControlPoint().X, 0);
    // A contour change resets the control point of every layer.
    Selection().ContourSelection().AddSelection(0);
    EXPECT_DOUBLE_EQ(boxes.ControlPoint().X, 50);
    EXPECT_DOUBLE_EQ(boxes.ControlPoint().Y, 50);
    // The reset reached this layer as well, and the point is measured on its own outline: the
    // middle of 0 to 200.
    EXPECT_DOUBLE_EQ(boldLayer->SelectionBoundingBoxes().ControlPoint().X, 100);
    // An element change alone only invalidates the boxes.
    Selection().AddElementSelection(1);
    // The element box now spans 0 to 250 with its middle at 125, yet the control point keeps its
    // earlier place.
    EXPECT_DOUBLE_EQ(boxes.ControlPoint().X, 50);
    // The reset comes before the point is selected, but the position is worked out when it is next
    // read. It therefore gives the selected point's x of 250 and not 125, the middle of the
    // elements.
    boxes.ResetControlPointPoint();
    Selection().AddPointSelection(1, 2);
    EXPECT_DOUBLE_EQ(boxes.ControlPoint().X, 250);
    Main()->SetStates({});
    // Equal to the current position, so the layer must not be marked. The states were cleared just
    // before to make that visible.
    boxes.SetControlPoint({250, 250});
    EXPECT_FALSE(Main()->States().Contains(lsSelectionChanged));
    boxes.SetControlPoint({1, 2});
    EXPECT_TRUE(Main()->States().Contains(lsSelectionChanged));
}

TEST_F(LayerSelectionTest, SelectionModesAndUserSelector) {
    TGlyphLayerSelection& s = Selection();
    EXPECT_EQ(s.SelectionModeForw(), smElement);
    struct TCase {
        TElementSelectionMode Mode;
        TContourSelectionMode Contour;
        TPointSelectionMode Point;
        TUserSelector Expected;
    };
    // The element mode follows the contour sub-mode and ignores the point one; the point mode does
    // the reverse. The first and last of these rows set the two against each other. In the colour
    // modes neither counts.
    const TCase cases[] = {
        {smElement, csmResize, psmRotateAndSkew, usResize},
        {smElement, csmRotateAndSkew, psmMove, usRotateAndSkew},
        {smPoint, csmRotateAndSkew, psmMove, usMove},
        {smPoint, csmResize, psmResize, usResize},
        {smPoint, csmResize, psmRotateAndSkew, usRotateAndSkew},
        {smColorCOLR, csmResize, psmResize, usNone},
        {smColorSVG, csmRotateAndSkew, psmMove, usNone},
    };
    for (const TCase& c : cases) {
        // The mode goes first because changing it can put the sub-modes back to their defaults,
        // which would undo values set earlier in the loop body.
        s.SetSelectionModeForw(c.Mode);
        s.SetContourSelectionModeForw(c.Contour);
        s.SetPointSelectionMode(c.Point);
        EXPECT_EQ(s.UserSelector(), c.Expected) << int(c.Mode);
    }

    int changes = 0;
    s.OnChange = [&changes](TGlyphLayerSelection*) { ++changes; };
    // Setting the value already held must not notify.
    s.SetPointSelectionMode(s.PointSelectionMode());
    EXPECT_EQ(changes, 0);

    // Modes drop the lists that do not belong to them.
    s.SetSelectionModeForw(smPoint);
    s.AddPointSelection(0, 0);
    s.ContourSelection().AddSelection(0);
    s.SetSelectionModeForw(smElement);
    // The point list goes with the switch to smElement, while the contour list belongs to that
    // mode and is kept.
    EXPECT_EQ(s.PointSelection().Count(), 0);
    EXPECT_EQ(s.ContourSelection().Count(), 1);

    // Clear resets the sub-modes, not the mode.
    s.SetContourSelectionModeForw(csmRotateAndSkew);
    s.Clear();
    EXPECT_EQ(s.ContourSelectionModeForw(), csmResize);
    EXPECT_EQ(s.PointSelectionMode(), psmMove);
    EXPECT_EQ(s.SelectionModeForw(), smElement);
    // The callback refers to the local counter, while the selection belongs to the fixture and
    // outlives it. It must be detached before the test returns.
    s.OnChange = nullptr;
}

TEST_F(LayerSelectionTest, ColourModesAndTheColourSelection) {
    TGlyphContainer* layerGlyph = AddNamedGlyph(font, "b");
    AddContour(*layerGlyph->MainOutline(), {{10, 20}, {10, 60}, {90, 20}});
    font.BeginUpdate();
    glyph->ColorGlyphs().Add(layerGlyph, 0);
    font.EndUpdate(false);

    TGlyphLayerSelection& s = Main()->OwnSelection();
    // No mode has been set yet: it is derived from the glyph's content, here a colour glyph, where
    // a plain outline glyph starts in smElement.
    EXPECT_EQ(s.SelectionModeForw(), smColorCOLR);
    Main()->SetStates({});
    boldLayer->SetStates({});
    s.AddColorGlyphSelection(0);
    s.AddColorGlyphSelection(3);  // stale: skipped by the box
    EXPECT_TRUE(boldLayer->States().Contains(lsSelectionChanged));
    // The box comes from the outline of the referenced glyph: x 10 to 90 and y 20 to 60.
    ExpectRect(Main()->SelectionBoundingBoxes().ColorGlyph(), 10, 20, 90, 60);
    // The count is that of the selected entries, so the stale index 3 is included here although
    // the box skips it.
    EXPECT_EQ(Main()->GetSelectionInfo().NumberOfColorGlyphs, 2);

    // Setting the current mode again keeps its list. Only the move to another colour mode below
    // empties it.
    s.SetSelectionModeForw(smColorCOLR);
    EXPECT_EQ(s.ColorGlyphSelection().Count(), 2);
    s.SetSelectionModeForw(smColorSVG);
    EXPECT_EQ(s.ColorGlyphSelection().Count(), 0);

    // A glyph with an SVG document only starts in SVG mode.
    TGlyphContainer* svg = AddNamedGlyph(font, "c");
    // The length 6 covers the characters of the text without the terminating null.
    svg->ColorSVGDocument().WriteBuffer("<svg/>", 6);
    EXPECT_EQ(svg->Layers().DefaultMaster()->SelectionMode(), smColorSVG);
    EXPECT_EQ(svg->ModeNormalized(gdmColorSBIX), gdmColorSBIX);
}

TEST_F(LayerSelectionTest, AnchorSelectionMarksTheGlyph) {
    font.BeginUpdate();
    Selection().AnchorSelection().AddSelection(1, true, 0);
    EXPECT_TRUE(glyph->States().Contains(gsAnchorSelectionChanged));
    Selection().ClearSelections();
    // The anchors were selected and cleared through the layer's selection, yet the list read here
    // is the glyph's: both reach the same one.
    EXPECT_EQ(glyph->AnchorSelection().Count(), 0);
    font.EndUpdate(false);
}

TEST_F(LayerSelectionTest, AllContoursSelected) {
    TGlyphContainer* other = AddNamedGlyph(font, "b");
    TGlyphLayerSelection& s = Selection();
    EXPECT_FALSE(s.AllContoursSelected());
    s.SelectAllContours();
    EXPECT_TRUE(s.AllContoursSelected());
    // Adds a component as element 2. Left unselected it does not matter, but selecting it turns
    // the answer to false: every contour and nothing else must be selected.
    AddMember(*Main()->Outline(), other);
    EXPECT_TRUE(s.AllContoursSelected());
    s.AddElementSelection(2);
    EXPECT_FALSE(s.AllContoursSelected());
    // A stale index raises; PreventSelectionOutOfBounds empties such a list.
    s.AddElementSelection(9);
    EXPECT_ANY_THROW(s.AllContoursSelected());
    // The whole list is emptied, including the valid indices 0, 1 and 2, and not just the stale 9.
    Main()->PreventSelectionOutOfBounds();
    EXPECT_EQ(s.ElementSelection().Count(), 0);

    TGlyphContainer* empty = AddNamedGlyph(font, "e");
    // With no contours there is none left unselected, so the answer is true.
    EXPECT_TRUE(empty->Layers().DefaultMaster()->Selection().AllContoursSelected());
}

TEST_F(LayerSelectionTest, SelectAllNotifiesPerItemAndCounts) {
    TGlyphLayerSelection& s = Selection();
    s.AddElementSelection(1);
    int changes = 0;
    s.OnChange = [&changes](TGlyphLayerSelection*) { ++changes; };
    // Element 1 is removed first and then 0 and 1 are added, each with its own notification, even
    // though 1 ends up selected as before.
    s.SelectAllElements();
    EXPECT_EQ(changes, 3);  // one removal, two additions
    s.InvertAllElements();
    EXPECT_EQ(s.ElementSelection().Count(), 0);
    s.SelectAllPoints();
    // Three points of the triangle and four of the second path.
    EXPECT_EQ(s.PointSelection().Count(), 7);
    s.InvertAllPoints();
    EXPECT_EQ(s.PointSelection().Count(), 0);
    s.SelectFirstPoint();
    EXPECT_TRUE(s.PointSelectionExists(0, 0));
    // The outline has no components, so this selects nothing and does not fall back to a contour.
    s.SelectFirstComponent();
    EXPECT_EQ(s.ElementSelection().Count(), 0);
    s.SelectFirstElement();
    EXPECT_TRUE(s.ElementSelectionExists(0));
    s.OnChange = nullptr;

    s.AddPointSelection(1, 3);
    const TOutlineSelectionInfo info = Main()->GetSelectionInfo();
    // These numbers count what is selected, not what the outline holds: element 0 is the one
    // selected contour out of two.
    EXPECT_EQ(info.NumberOfConctours, 1);
    EXPECT_EQ(info.NumberOfComponents, 0);
    EXPECT_EQ(info.NumberOfPoints, 2);  // with the first point selected above
    EXPECT_EQ(info.NumberOfColorGlyphs, 0);
}

TEST_F(LayerSelectionTest, PreventSelectionOutOfBoundsKeepsValidLists) {
    TGlyphLayerSelection& s = Selection();
    s.AddElementSelection(1);
    s.AddPointSelection(1, 3);
    glyph->Layers().PreventSelectionOutOfBounds();
    EXPECT_EQ(s.ElementSelection().Count(), 1);
    EXPECT_EQ(s.PointSelection().Count(), 1);
    // The second path has points 0 to 3, so 4 is the first index past the end. It takes the valid
    // entry (1, 3) down with it, while the element list is checked separately and stays.
    s.AddPointSelection(1, 4);
    Main()->PreventSelectionOutOfBounds();
    EXPECT_EQ(s.PointSelection().Count(), 0);
    EXPECT_EQ(s.ElementSelection().Count(), 1);
}

TEST_F(LayerSelectionTest, ContourRotationModeResetsTheControlPoint) {
    Selection().AddElementSelection(0);
    Main()->SetContourSelectionMode(csmRotateAndSkew);
    EXPECT_EQ(boldLayer->ContourSelectionMode(), csmRotateAndSkew);
    // The mode change alone reset the control point, in the other layer as well: element 0 spans 0
    // to 200 there, which gives 100.
    EXPECT_DOUBLE_EQ(boldLayer->SelectionBoundingBoxes().ControlPoint().X, 100);
    Main()->SetSelectionMode(smPoint);
    Main()->SetPointSelectionMode(psmResize);
    Main()->SetSelectionMode(smElement);
    // Neither sub-mode survives a change of mode: the contour rotation set at the start is back to
    // resize here, and the point resize is back to move after the next switch.
    EXPECT_EQ(Main()->ContourSelectionMode(), csmResize);
    Main()->SetSelectionMode(smPoint);
    EXPECT_EQ(Main()->PointSelectionMode(), psmMove);
}

TEST_F(LayerSelectionTest, OutlineLoadsClearAndMaskCopiesTheSelection) {
    TGlyphLayerSelection& s = Selection();
    s.AddElementSelection(1);
    Main()->CopyToMask(false);
    ASSERT_EQ(Main()->Mask().Outline()->Elements().Count(), 1);
    EXPECT_EQ(Main()->Mask().Outline()->Elements().Items(0)->AsPath()->Contour()->Count(), 4);
    s.ClearElementSelection();
    // With nothing selected the whole outline is copied, and true adds to the mask instead of
    // replacing it: the one path already there plus two makes 3.
    Main()->CopyToMask(true);
    EXPECT_EQ(Main()->Mask().Outline()->Elements().Count(), 3);

    s.AddElementSelection(0);
    s.AddPointSelection(0, 0);
    TMemoryStream stream;
    Main()->SaveOutlineToStream(stream);
    // Saving leaves the position behind the written data, so it is set back before reading.
    stream.SetPosition(0);
    Main()->LoadOutlineFromStream(stream, 10);
    // The same outline was read back and index 0 would still be valid, but a load clears the
    // selection regardless.
    EXPECT_EQ(Main()->OwnSelection().ElementSelection().Count(), 0);
    EXPECT_EQ(Main()->OwnSelection().PointSelection().Count(), 0);

    s.AddElementSelection(0);
    // There is no component to take apart here, and the selection is cleared even so.
    Main()->Decompose();
    EXPECT_EQ(s.ElementSelection().Count(), 0);
}

}  // namespace
}  // namespace qm::test
