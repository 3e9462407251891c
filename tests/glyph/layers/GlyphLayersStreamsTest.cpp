/*
 * Writes a glyph's master layers to their stream forms, reads them back, and checks what survives;
 * the direct font copy and the sorting of a layer list are covered too. The fixture gives glyph
 * "a" a default layer and a Bold layer with different contents, so that a layer lost or mixed up
 * shows. Most round trips are judged by writing the result again in format 14 and comparing bytes.
 * A stream has to be rewound before it is loaded, and a final position equal to its size shows
 * that the reader took exactly what was written.
 */
#include <gtest/gtest.h>

#include <limits>

#include "glyph/GlyphTestSupport.h"
#include "glyph/layers/OutlineMetrics.h"
#include "outline/boolean/BooleanTestSupport.h"
#include "variations/designspace/DSLocation.h"
#include "variations/designspace/VariationAxes.h"
#include "variations/designspace/VariationAxis.h"
#include "variations/masters/FontMaster.h"
#include "variations/masters/FontMasters.h"

namespace qm::test {
namespace {

class GlyphLayersStreamsTest : public ::testing::Test {
protected:
    // The font is declared first because the glyph initialisers add to it.
    TFontContainer font;
    TFontMaster* bold = nullptr;
    TGlyphContainer* base = AddNamedGlyph(font, "b");
    TGlyphContainer* glyph = AddNamedGlyph(font, "a");

    // The axis is added before the Bold master, whose location refers to it by the tag wght. The
    // default layer carries a component and a metrics expression, the Bold layer a mask and a tag
    // colour, so each kind of content has to pass through the streams.
    void SetUp() override {
        AddWeightAxis(font);
        bold = ForceMaster(font, "Bold", 900);
        glyph->MainOutline()->Elements().AddPath(Rectangle(0, 0, 100, 200));
        AddMember(*glyph->MainOutline(), base, 10, 0);
        glyph->DefaultMetrics()->InitAW(300);
        glyph->DefaultMetrics()->SetExpression(edRSB, "rsb(b)");
        TGlyphLayerMaster* layer = glyph->Layers().AddMaster(bold);
        layer->Outline()->Elements().AddPath(Rectangle(0, 0, 150, 200));
        layer->Metrics()->InitAW(400);
        layer->Mask().Outline()->Elements().AddPath(Rectangle(5, 5, 6, 6));
        layer->TagObject().SetTagColor(0xff112233);
    }

    // Gets the master at the given weight, adding it to the font where needed. Callers add the
    // weight axis to the font first.
    static TFontMaster* ForceMaster(TFontContainer& aFont, const char* aName, double aWeight) {
        TDSLocation location;
        location.SetName(QString::fromLatin1(aName));
        location.AddAxisValue(TTag("wght"), luDesign, psNone, aWeight);
        return aFont.FontMasters().ForceByLocation(location, true);
    }

    // The bytes serve as a fingerprint of the layers: two glyphs whose bytes match hold the same
    // state, as far as the format records it.
    static QByteArray Format14(const TGlyphLayers& aLayers) {
        return Written([&](TStream& s) { aLayers.SaveToStreamGY14(s); });
    }
};

TEST_F(GlyphLayersStreamsTest, TwoMasterGlyphSurvivesFormat14OutlineListAndUndoForms) {
    const QByteArray format14 = Format14(glyph->Layers());
    // The copy lives in the same font, so its second layer must be bound to the very same Bold
    // master, and its component can refer to the same glyph "b".
    TGlyphContainer* copy = AddNamedGlyph(font, "copy");
    TMemoryStream stream;
    stream.WriteBuffer(format14.constData(), format14.size());
    stream.SetPosition(0);
    copy->Layers().LoadGlyphFromStreamGY14(stream, 14);
    EXPECT_EQ(stream.Position(), stream.Size());
    ASSERT_EQ(copy->Layers().Count(), 2);
    EXPECT_EQ(copy->Layers().Items(1)->Master(), bold);
    EXPECT_EQ(copy->Layers().Items(1)->Metrics()->IntValueAW(), 400);
    EXPECT_EQ(copy->Layers().Items(1)->Mask().Outline()->NumberOfContours(), 1);
    EXPECT_EQ(copy->Layers().Items(0)->Metrics()->Expression(edRSB), "rsb(b)");
    EXPECT_EQ(Format14(copy->Layers()), format14);

    const QByteArray outlines =
        Written([&](TStream& s) { glyph->Layers().OutlinesSaveToStream(s); });
    // Only the outlines are cleared. Metrics, masks and tags stay from the first load, so equal
    // bytes afterwards show that the outline list restored the outlines and disturbed nothing
    // else.
    copy->Layers().Items(0)->Outline()->Clear();
    copy->Layers().Items(1)->Outline()->Clear();
    TMemoryStream outlineStream;
    outlineStream.WriteBuffer(outlines.constData(), outlines.size());
    outlineStream.SetPosition(0);
    copy->Layers().OutlinesLoadFromStream(outlineStream);
    EXPECT_EQ(Format14(copy->Layers()), format14);

    // The undo data is written while Bold is marked for deletion but its layer still exists. After
    // DeleteMaster the glyph has one layer left, and there would be no Bold data to save.
    bold->MarkForDeletion();
    const QByteArray undo =
        Written([&](TStream& s) { glyph->Layers().SaveToUndoStreamMasters(s); });
    glyph->Layers().DeleteMaster(bold);
    ASSERT_EQ(glyph->Layers().Count(), 1);
    TMemoryStream undoStream;
    undoStream.WriteBuffer(undo.constData(), undo.size());
    undoStream.SetPosition(0);
    // Loading into the glyph that lost its layer has to bring the layer back, with bytes equal to
    // those taken before the deletion.
    glyph->Layers().LoadFromUndoStreamMasters(undoStream);
    EXPECT_EQ(undoStream.Position(), undoStream.Size());
    EXPECT_EQ(Format14(glyph->Layers()), format14);
}

// The direct copy stands in for a round trip through the layer format: it must
// give what that round trip gives, transient state included, and keeps the
// glyf component flags the format cannot hold.
TEST_F(GlyphLayersStreamsTest, DirectCopyGivesWhatTheLayerFormatGives) {
    TOutlineBase& main = *glyph->MainOutline();
    main.SetInstructions(QByteArray("\xb0\x01", 2));
    TContour* open = main.Elements().AddPath(bcCubicCFF)->Contour();
    // The fractions used here, 0.25, 0.5 and 0.125, are exact in binary, so the coordinates can be
    // compared for equality without a tolerance.
    open->AddNewPointDouble(0.25, 0.5, true);
    open->AddNewPointDouble(10, 40, false);
    open->AddNewPointDouble(30, 40, false);
    open->AddNewPointDouble(40, 0.125, true);
    open->SetClosed(false);
    // A processing mark on a point is transient state. It is later compared with the loaded glyph
    // and not with a fixed value, because the layer format decides what remains of it.
    open->Items(1)->MarkProcessed();
    TCompositeMember* member = main.Elements().OutlineComponents().Items(0);
    member->SetMatrix(MakeMatrix(10.5, -3, 0.5, 0.75, 0.25, -0.125));
    member->OppositeDirection = true;
    member->UseMetrics = true;
    member->UseRound = true;
    member->ScaledComponentOffset = true;
    main.Elements().Items(0)->Flags.Include(efSelected);
    // 300.1 has no exact binary form, and its Single differs from its double. A copy that simply
    // took over the double would fail the width check below.
    glyph->DefaultMetrics()->InitAW(300.1);
    glyph->DefaultMetrics()->SetTarget(edRSB, etLayer);
    // Points, flags and members were edited directly, so the outline is told of the change before
    // it is copied and measured.
    main.Changed();

    TFontContainer copyFont;
    // The font is copied before "reference" is added, and glyphs and masters are then looked up by
    // the index they have in the source font.
    copyFont.AssignGY14(font);
    TGlyphContainer* copy = copyFont.Items(glyph->GlyphIndex());

    TGlyphContainer* reference = AddNamedGlyph(font, "reference");
    TMemoryStream stream;
    glyph->Layers().SaveToStreamGY14(stream);
    stream.SetPosition(0);
    reference->Layers().LoadGlyphFromStreamGY14(stream, 10);

    EXPECT_EQ(Format14(copy->Layers()), Format14(reference->Layers()));
    ASSERT_EQ(copy->Layers().Count(), 2);
    // The layer must be bound to the copied font's own master at the same index, not to the
    // source's Bold, which would tie the copy to another font's objects. The component's glyph is
    // checked for the same reason.
    EXPECT_EQ(copy->Layers().Items(1)->Master(), copyFont.FontMasters().Items(bold->ItemIndex()));
    EXPECT_EQ(copy->Layers().Items(1)->TagObject().TagColor(), 0xff112233);
    // Advance widths travel as Singles.
    EXPECT_EQ(copy->DefaultMetrics()->ValueAW(), double(float(300.1)));
    EXPECT_EQ(copy->DefaultMetrics()->ValueAW(), reference->DefaultMetrics()->ValueAW());
    EXPECT_EQ(copy->DefaultMetrics()->Target(edRSB), etLayer);
    TOutlineElements& copied = copy->MainOutline()->Elements();
    TOutlineElements& loaded = reference->MainOutline()->Elements();
    ASSERT_EQ(copied.Count(), loaded.Count());
    for (qsizetype i = 0; i < copied.Count(); ++i)
        EXPECT_EQ(copied.Items(i)->Flags, loaded.Items(i)->Flags) << i;
    // Contour 0 is the fixture's rectangle, so the open cubic contour added above is number 1.
    const TContour& copiedOpen = *copied.OutlineContours().Items(1);
    EXPECT_EQ(copiedOpen.BezierCurve(), bcCubicCFF);
    EXPECT_FALSE(copiedOpen.Closed());
    EXPECT_EQ(copiedOpen.Items(0)->Coordinate.X, 0.25);
    EXPECT_EQ(copiedOpen.Items(1)->Flags, loaded.OutlineContours().Items(1)->Items(1)->Flags);
    const TCompositeMember& copiedMember = *copied.OutlineComponents().Items(0);
    const TCompositeMember& loadedMember = *loaded.OutlineComponents().Items(0);
    EXPECT_EQ(copiedMember.Glyph(), copyFont.Items(base->GlyphIndex()));
    EXPECT_EQ(copiedMember.Matrix(), loadedMember.Matrix());
    EXPECT_TRUE(copiedMember.OppositeDirection);
    EXPECT_EQ(copiedMember.UseMetrics, loadedMember.UseMetrics);
    // Beyond the layer format, the copy keeps the glyf component flags.
    EXPECT_TRUE(copiedMember.UseRound);
    EXPECT_TRUE(copiedMember.ScaledComponentOffset);
    EXPECT_EQ(copy->MainOutline()->Instructions(), main.Instructions());
    const TDoubleRect copiedBox = copy->MainOutline()->BoundingBoxInk();
    const TDoubleRect loadedBox = reference->MainOutline()->BoundingBoxInk();
    EXPECT_EQ(
        std::vector<double>({copiedBox.Left, copiedBox.Top, copiedBox.Right, copiedBox.Bottom}),
        std::vector<double>({loadedBox.Left, loadedBox.Top, loadedBox.Right, loadedBox.Bottom}));

    // What the layer format refuses, the copy refuses as well.
    open->Items(2)->Coordinate.X = std::numeric_limits<double>::quiet_NaN();
    // The source now has a coordinate that is not a number, which is why this check comes last. A
    // fresh font takes the failed copy.
    TFontContainer refused;
    EXPECT_THROW(refused.AssignGY14(font), EReadError);
}

// The receiving font starts with its default master and Light. Loading adds Bold from the location
// in the stream, making three masters. The target's Light layer goes because the stream has none
// for it, but the Light master itself stays in the font.
TEST_F(GlyphLayersStreamsTest, UniversalListCreatesMastersByLocationAndDropsOthers) {
    const QByteArray bytes = Written([&](TStream& s) { glyph->Layers().SaveToUniversalStream(s); });
    TFontContainer other;
    AddWeightAxis(other);
    TGlyphContainer* target = AddNamedGlyph(other, "a");
    TFontMaster* light = ForceMaster(other, "Light", 100);
    target->Layers().AddMaster(light);
    ASSERT_EQ(other.FontMasters().Count(), 2);
    TMemoryStream stream;
    stream.WriteBuffer(bytes.constData(), bytes.size());
    stream.SetPosition(0);
    // The flags choose what is taken over: outline, mask, and the group that brings the tag colour
    // checked below.
    target->Layers().LoadFromUniversalStream(stream, false, 1, {gpOutline, gpMask, gpNoteTagExport},
                                             {});
    ASSERT_EQ(other.FontMasters().Count(), 3);
    TFontMaster* otherBold = other.FontMasters().FindByName("Bold");
    ASSERT_NE(otherBold, nullptr);
    ASSERT_EQ(target->Layers().Count(), 2);
    EXPECT_EQ(target->Layers().FindByMaster(light), nullptr);
    TGlyphLayerMaster* layer = target->Layers().FindByMaster(otherBold);
    ASSERT_NE(layer, nullptr);
    // The Bold rectangle is 150 wide and the default one 100, so this also shows that the layers
    // were not swapped.
    EXPECT_EQ(layer->Outline()->BoundingBox().Right, 150);
    EXPECT_EQ(layer->Mask().Outline()->NumberOfContours(), 1);
    EXPECT_EQ(layer->TagObject().TagColor(), 0xff112233);
    // The other font has no glyph "b": the component is dropped.
    EXPECT_EQ(target->MainOutline()->Elements().Count(), 1);

    // The decomposed copy is read instead with gpOutlineDecomposed.
    stream.SetPosition(0);
    // A second glyph reads the same bytes with the extra flag. The component is then already
    // resolved into contours, so the missing "b" does not matter and the result is a simple glyph.
    TGlyphContainer* flat = AddNamedGlyph(other, "flat");
    flat->Layers().LoadFromUniversalStream(stream, false, 1, {gpOutline, gpOutlineDecomposed}, {});
    EXPECT_EQ(flat->MainOutline()->GlyphType(), gtSimple);
}

TEST_F(GlyphLayersStreamsTest, UniversalMetricsFollowTheirPropertyFlags) {
    // The ink width of 50 is needed to derive the advance: 20 + 50 + 30 gives 100.
    base->MainOutline()->Elements().AddPath(Rectangle(0, 0, 50, 50));
    TOutlineMetrics& source = *base->DefaultMetrics();
    source.InitSB(20, 30);
    source.InitVerticalMetrics(40, 1000);
    source.SetExpression(edLSB, "=5");
    source.SetTarget(edLSB, etLayer);
    const QByteArray bytes = Written([&](TStream& s) { source.SaveToUniversalStream(s); });
    // Lists the flags passed to the loader with the values expected afterwards. Lsb, Rsb, Aw and
    // Tsb are the whole-number metrics, and Target is that of the left side bearing.
    struct TCase {
        const char* Name;
        TGlyphPropertyFlags Glyph;
        TMetricsPropertyFlags Metrics;
        int32_t Lsb, Rsb, Aw, Tsb;
        TExpressionTarget Target;
    };
    // The target glyph's rectangle starts at LSB 0 with advance 150.
    const TCase cases[] = {
        {"nothing", {}, {}, 0, 100, 150, -50, etValue},
        {"LSB and AW", {gpMetrics}, {mpLSB, mpAW}, 40, 110, 200, -50, etValue},
        {"AW alone", {gpMetrics}, {mpAW}, 0, 150, 200, -50, etValue},
        {"LSB alone keeps RSB", {gpMetrics}, {mpLSB}, 40, 100, 190, -50, etValue},
        {"RSB", {gpMetrics}, {mpRSB}, 0, 60, 110, -50, etValue},
        {"TSB", {gpMetrics}, {mpTSB}, 0, 100, 150, 80, etValue},
        {"expressions", {gpExpressions}, {}, 0, 100, 150, -50, etLayer},
    };
    // The loader is given a scale of 2, so the source offers LSB 40, RSB 60, AW 200 and TSB 80.
    // With LSB and AW, RSB follows as 200 - 40 - 50 = 110. With LSB alone, RSB stays 100 and the
    // advance becomes 40 + 50 + 100 = 190. With RSB alone, it becomes 0 + 50 + 60 = 110.
    for (const TCase& c : cases) {
        TGlyphContainer* target = AddNamedGlyph(font, QString::fromLatin1(c.Name));
        target->MainOutline()->Elements().AddPath(Rectangle(0, 0, 50, 50));
        TOutlineMetrics& m = *target->DefaultMetrics();
        m.InitAW(150);
        TMemoryStream stream;
        stream.WriteBuffer(bytes.constData(), bytes.size());
        stream.SetPosition(0);
        m.LoadFromUniversalStream(stream, 2, c.Glyph, c.Metrics);
        // The record must be read to its end even when the flags select nothing, or whatever
        // follows it in a longer stream would be misread.
        EXPECT_EQ(stream.Position(), stream.Size()) << c.Name;
        EXPECT_EQ(m.IntValueLSB(), c.Lsb) << c.Name;
        EXPECT_EQ(m.IntValueRSB(), c.Rsb) << c.Name;
        EXPECT_EQ(m.IntValueAW(), c.Aw) << c.Name;
        EXPECT_EQ(m.IntValueTSB(), c.Tsb) << c.Name;
        // Expressions arrive under gpExpressions alone. The loaded "=5" is not evaluated by
        // loading, as LSB is still expected to be 0 in that case.
        EXPECT_EQ(m.Target(edLSB), c.Target) << c.Name;
    }
}

// Light is added last, so the glyph holds its layers in the order default, Bold, Light. The list
// is filled in the exact reverse of the expected order, so neither insertion order nor layer index
// could give the right answer by chance.
TEST_F(GlyphLayersStreamsTest, LayerListSortsByTheLocationOfItsMasters) {
    TGlyphLayerMaster* main = glyph->Layers().Items(0);
    TGlyphLayerMaster* heavy = glyph->Layers().Items(1);
    TGlyphLayerMaster* light = glyph->Layers().AddMaster(ForceMaster(font, "Light", 100));
    TGlyphLayerList list;
    list << heavy << main << light;
    list.SortLogical();
    EXPECT_EQ(list, (TGlyphLayerList() << light << main << heavy));
}

}  // namespace
}  // namespace qm::test
