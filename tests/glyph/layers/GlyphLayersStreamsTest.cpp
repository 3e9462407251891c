#include <gtest/gtest.h>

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
    TFontContainer font;
    TFontMaster* bold = nullptr;
    TGlyphContainer* base = AddNamedGlyph(font, "b");
    TGlyphContainer* glyph = AddNamedGlyph(font, "a");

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

    static TFontMaster* ForceMaster(TFontContainer& aFont, const char* aName, double aWeight) {
        TDSLocation location;
        location.SetName(QString::fromLatin1(aName));
        location.AddAxisValue(TTag("wght"), luDesign, psNone, aWeight);
        return aFont.FontMasters().ForceByLocation(location, true);
    }

    static QByteArray Format14(const TGlyphLayers& aLayers) {
        return Written([&](TStream& s) { aLayers.SaveToStreamGY14(s); });
    }
};

TEST_F(GlyphLayersStreamsTest, TwoMasterGlyphSurvivesFormat14OutlineListAndUndoForms) {
    const QByteArray format14 = Format14(glyph->Layers());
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
    copy->Layers().Items(0)->Outline()->Clear();
    copy->Layers().Items(1)->Outline()->Clear();
    TMemoryStream outlineStream;
    outlineStream.WriteBuffer(outlines.constData(), outlines.size());
    outlineStream.SetPosition(0);
    copy->Layers().OutlinesLoadFromStream(outlineStream);
    EXPECT_EQ(Format14(copy->Layers()), format14);

    bold->MarkForDeletion();
    const QByteArray undo =
        Written([&](TStream& s) { glyph->Layers().SaveToUndoStreamMasters(s); });
    glyph->Layers().DeleteMaster(bold);
    ASSERT_EQ(glyph->Layers().Count(), 1);
    TMemoryStream undoStream;
    undoStream.WriteBuffer(undo.constData(), undo.size());
    undoStream.SetPosition(0);
    glyph->Layers().LoadFromUndoStreamMasters(undoStream);
    EXPECT_EQ(undoStream.Position(), undoStream.Size());
    EXPECT_EQ(Format14(glyph->Layers()), format14);
}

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
    target->Layers().LoadFromUniversalStream(stream, false, 1, {gpOutline, gpMask, gpNoteTagExport},
                                             {});
    ASSERT_EQ(other.FontMasters().Count(), 3);
    TFontMaster* otherBold = other.FontMasters().FindByName("Bold");
    ASSERT_NE(otherBold, nullptr);
    ASSERT_EQ(target->Layers().Count(), 2);
    EXPECT_EQ(target->Layers().FindByMaster(light), nullptr);
    TGlyphLayerMaster* layer = target->Layers().FindByMaster(otherBold);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->Outline()->BoundingBox().Right, 150);
    EXPECT_EQ(layer->Mask().Outline()->NumberOfContours(), 1);
    EXPECT_EQ(layer->TagObject().TagColor(), 0xff112233);
    // The other font has no glyph "b": the component is dropped.
    EXPECT_EQ(target->MainOutline()->Elements().Count(), 1);

    // The decomposed copy is read instead with gpOutlineDecomposed.
    stream.SetPosition(0);
    TGlyphContainer* flat = AddNamedGlyph(other, "flat");
    flat->Layers().LoadFromUniversalStream(stream, false, 1, {gpOutline, gpOutlineDecomposed}, {});
    EXPECT_EQ(flat->MainOutline()->GlyphType(), gtSimple);
}

TEST_F(GlyphLayersStreamsTest, UniversalMetricsFollowTheirPropertyFlags) {
    base->MainOutline()->Elements().AddPath(Rectangle(0, 0, 50, 50));
    TOutlineMetrics& source = *base->DefaultMetrics();
    source.InitSB(20, 30);
    source.InitVerticalMetrics(40, 1000);
    source.SetExpression(edLSB, "=5");
    source.SetTarget(edLSB, etLayer);
    const QByteArray bytes = Written([&](TStream& s) { source.SaveToUniversalStream(s); });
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
    for (const TCase& c : cases) {
        TGlyphContainer* target = AddNamedGlyph(font, QString::fromLatin1(c.Name));
        target->MainOutline()->Elements().AddPath(Rectangle(0, 0, 50, 50));
        TOutlineMetrics& m = *target->DefaultMetrics();
        m.InitAW(150);
        TMemoryStream stream;
        stream.WriteBuffer(bytes.constData(), bytes.size());
        stream.SetPosition(0);
        m.LoadFromUniversalStream(stream, 2, c.Glyph, c.Metrics);
        EXPECT_EQ(stream.Position(), stream.Size()) << c.Name;
        EXPECT_EQ(m.IntValueLSB(), c.Lsb) << c.Name;
        EXPECT_EQ(m.IntValueRSB(), c.Rsb) << c.Name;
        EXPECT_EQ(m.IntValueAW(), c.Aw) << c.Name;
        EXPECT_EQ(m.IntValueTSB(), c.Tsb) << c.Name;
        EXPECT_EQ(m.Target(edLSB), c.Target) << c.Name;
    }
}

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
