// Laid-out glyph runs drawn into an image: colours by selection and kind,
// line breaks, underline, the background, and the time budget.
#include <gtest/gtest.h>

#include <QImage>

#include "glyph/GlyphTestSupport.h"
#include "glyph/drawing/GlyphDrawing.h"
#include "glyph/layers/OutlineMetrics.h"
#include "layout/runs/GlyphRun.h"
#include "variations/masters/BaseLayer.h"
#include "variations/masters/FontMaster.h"
#include "variations/masters/VariationMetrics.h"

namespace qm::test {
namespace {

constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kGreen = 0xFF00FF00;
constexpr QRgb kBlue = 0xFF0000FF;
constexpr QRgb kGrey = 0xFF808080;
constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kWhite = 0xFFFFFFFF;

// A base glyph (ink 0..40 square, advance 50) and a mark (ink 10..20);
// slots are placed by hand with scale 1 and the baseline at y 50.
class RunDrawingTest : public ::testing::Test {
protected:
    // Every role gets a colour of its own, so one pixel tells which rule chose it. The gotMark
    // type is what makes fMark take MarkColor instead of BaseColor. The layer is the font's own
    // instance and is passed with every slot added to a run.
    void SetUp() override {
        fBase = AddNamedGlyph(fFont, "base");
        AddContour(*fBase->MainOutline(), {{0, 0}, {0, 40}, {40, 40}, {40, 0}});
        fBase->Layers().DefaultMaster()->Metrics()->InitHmtxMetrics(0, 50);
        fMark = AddNamedGlyph(fFont, "mark");
        AddContour(*fMark->MainOutline(), {{10, 10}, {10, 20}, {20, 20}, {20, 10}});
        fMark->SetOTType(gotMark);
        fLayer = fFont.LayerInstance().Layer();
        fColors.ColorMarks = true;
        fColors.DefaultColor = kGrey;
        fColors.SelectedColor = kBlue;
        fColors.BaseColor = kRed;
        fColors.MarkColor = kGreen;
    }

    // No layout is run in these tests, so each slot needs its left edge and baseline before
    // drawing. With the baseline at 50 and scale 1, the base's ink covers device y 10..50. The
    // slot is returned so that a test can keep it or adjust it.
    TGlyphPositioning* Place(TGlyphRun&, TGlyphPositioning* aSlot, double aLeft) const {
        aSlot->SetLeft(aLeft);
        aSlot->SetBase(50);
        return aSlot;
    }

    TOutlineDrawOptions Options() const {
        TOutlineDrawOptions options;
        options.InitEx(96);
        options.GlyphOutlineMode = gomFMX_Winding;
        options.DrawLine = false;
        // Black is used for no role in fColors, so a black pixel can only mean that this fill
        // colour was kept.
        options.FillColor = kBlack;
        return options;
    }

    static QImage Blank(int aWidth = 200) {
        QImage image(aWidth, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        return image;
    }

    TFontContainer fFont;
    TGlyphContainer* fBase = nullptr;
    TGlyphContainer* fMark = nullptr;
    TBaseLayer* fLayer = nullptr;
    TGlyphRunColors fColors;
};

// The mark placed at 50 has its ink at device x 60..70 and y 30..40, hence the sample at (65, 35).
// Only the third slot is selected, and its blue takes precedence over the red that the first slot
// gets for the same glyph.
TEST_F(RunDrawingTest, ColoursBySelectionAndKind) {
    TGlyphRun run(fFont);
    Place(run, run.AddGlyph(fBase, fLayer), 0);
    Place(run, run.AddGlyph(fMark, fLayer), 50);
    TGlyphPositioning* third = Place(run, run.AddGlyph(fBase, fLayer), 100);
    TGlyphPositioning* lineBreak = Place(run, run.AddChar(10, nullptr, fLayer), 150);
    ASSERT_TRUE(lineBreak->IsNewLine());
    TGlyphPositioningList selected;
    selected << third;

    QImage image = Blank();
    // The result counts slots handled, so the line break is included although it leaves no ink.
    EXPECT_EQ(DrawGlyphRun(image, run, &selected, fColors, Options(), 1, QRectF()), 4);
    EXPECT_EQ(image.pixel(20, 30), kRed);
    EXPECT_EQ(image.pixel(65, 35), kGreen);
    EXPECT_EQ(image.pixel(120, 30), kBlue);
    EXPECT_EQ(qAlpha(image.pixel(170, 30)), 0) << "a line break draws nothing";

    // Without mark colouring, bases and marks alike take DefaultColor, and with no selection list
    // the third slot is treated as unselected.
    fColors.ColorMarks = false;
    image = Blank();
    DrawGlyphRun(image, run, nullptr, fColors, Options(), 1, QRectF());
    EXPECT_EQ(image.pixel(20, 30), kGrey);
    EXPECT_EQ(image.pixel(65, 35), kGrey);
    EXPECT_EQ(image.pixel(120, 30), kGrey);

    // KeepFillColor outranks even the selection: the selected slot is drawn in the black of the
    // options.
    fColors.KeepFillColor = true;
    image = Blank();
    DrawGlyphRun(image, run, &selected, fColors, Options(), 1, QRectF());
    EXPECT_EQ(image.pixel(120, 30), kBlack);

    // A null image is accepted and gives a count of 0.
    QImage empty;
    EXPECT_EQ(DrawGlyphRun(empty, run, nullptr, fColors, Options(), 1, QRectF()), 0);
}

TEST_F(RunDrawingTest, BackgroundOnceAndUnderlineFromTheSegmentMetrics) {
    TVariationMetrics& metrics = fFont.FontMasters().DefaultMaster()->Metrics();
    // With the baseline at 50, the line runs from device y 60 to 65, so y 62 is on it and y 68 is
    // below it.
    metrics.SetUnderlinePosition(-10);
    metrics.SetUnderlineThickness(5);
    TGlyphRun run(fFont);
    run.Underline = true;
    Place(run, run.AddGlyph(fBase, fLayer), 0);
    TGlyphPositioning* second = Place(run, run.AddGlyph(fBase, fLayer), 60);
    // The second segment starts at 60 and is 50 + 20 long, ending at 130. The sample at x 125
    // would miss it without this adjustment, because the plain advance ends at 110. The sample at
    // x 55 lies in the gap between the segments.
    second->XAdvance = 20;
    TOutlineDrawOptions options = Options();
    options.FillBackground = true;
    options.BackgroundColor = kWhite;
    fColors.ColorMarks = false;
    fColors.DefaultColor = kRed;
    QImage image = Blank();
    DrawGlyphRun(image, run, nullptr, fColors, options, 1, QRectF());
    EXPECT_EQ(image.pixel(20, 30), kRed) << "the second glyph does not clear the first";
    EXPECT_EQ(image.pixel(190, 5), kWhite);
    // Under the baseline from 10 to 15 units, over the advance plus adjustment.
    EXPECT_EQ(image.pixel(25, 62), kRed);
    EXPECT_EQ(image.pixel(55, 62), kWhite);
    EXPECT_EQ(image.pixel(60 + 65, 62), kRed);
    EXPECT_EQ(image.pixel(25, 68), kWhite);
}

// The clock is not consulted for the first 200 glyphs. From glyph 201 on it is read once after
// each glyph, so the glyph that reveals the overrun is still in the count: 251 when the jump shows
// at reading 52, and 201 when reading 2 is already earlier than the start.
TEST_F(RunDrawingTest, StopsAfterTheBudget) {
    const struct {
        int64_t Start;
        int64_t Later;
        int32_t Drawn;
    } cases[] = {
        {0, 1001, 251},  // more than a second after 50 checked glyphs
        {0, 1000, 300},  // exactly a second is still within the budget
        {100, 50, 201},  // a clock that went backwards stops at once
    };
    for (const auto& c : cases) {
        TGlyphRun run(fFont);
        // The run has 300 glyphs so that it extends well past both stopping points, and a full
        // count means that the budget never ended it.
        for (int i = 0; i < 300; ++i)
            Place(run, run.AddGlyph(fBase, fLayer), 0);
        int calls = 0;
        // The first reading is the start; the next 50 (glyphs 201 to 250) show no
        // time passing when the clock runs forwards.
        run.SetClock([&] {
            ++calls;
            return calls == 1 || (c.Later > c.Start && calls <= 51) ? c.Start : c.Later;
        });
        // Only the returned count matters, so a narrow image and a scale of 0.1 keep the drawing
        // small.
        QImage image = Blank(10);
        EXPECT_EQ(DrawGlyphRun(image, run, nullptr, fColors, Options(), 0.1, QRectF()), c.Drawn)
            << c.Later;
    }
}

}  // namespace
}  // namespace qm::test
