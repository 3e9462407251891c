// The predefined accent marks of a generated font, checked against the marks
// font's outlines as fontTools reads them, scaled and moved by hand in Python:
// added on their own and inside a whole generation run.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/resources/InlineResourceGroup.h"
#include "fontdata/ProgramResources.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/container/lists/CharacterList.h"
#include "glyph/layers/OutlineMetrics.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "outline/TrueTypePoint.h"
#include "outline/contours/OutlineContours.h"
#include "support/ExternalTools.h"
#include "support/ReproducibleGeneration.h"
#include "support/TemplatePages.h"
#include "support/TestSupport.h"
#include "template/generation/PredefinedMarks.h"
#include "template/model/FontTemplate.h"
#include "template/model/FontTemplates.h"
#include "variations/masters/FontMasters.h"

namespace qm::test {
namespace {

// For every mark: its points scaled by the first argument (percent) about the
// origin, then moved so that the ink centre lands on the second argument.
const char kExpected[] = R"PY(
import json, sys
from fontTools.ttLib import TTFont
from fontTools.pens.boundsPen import BoundsPen
from fontTools.pens.transformPen import TransformPen
font = TTFont(sys.argv[1])
s = float(sys.argv[2]) / 100
m = int(sys.argv[3])
glyphs = font.getGlyphSet()
result = {}
for code, name in font.getBestCmap().items():
    coords, ends, flags = font['glyf'][name].getCoordinates(font['glyf'])
    bounds = BoundsPen(glyphs)
    glyphs[name].draw(TransformPen(bounds, (s, 0, 0, s, 0, 0)))
    y = round((bounds.bounds[1] + bounds.bounds[3]) / 2)
    dy = m - y if y > 0 and abs(y - m) > 50 else 0
    result[str(code)] = [[x * s, v * s + dy] for x, v in coords]
print(json.dumps(result))
)PY";

// Flattens the outline into one list of [x, y] pairs in contour order. Contour ends and on-curve
// flags are dropped, so two outlines compare equal if their points agree in number, order and
// position.
QJsonArray PointsOf(TGlyphContainer& aGlyph) {
    TOutlineContours contours;
    aGlyph.MainOutline()->ConvertToSimple(contours);
    QJsonArray points;
    for (const TContour* c : contours)
        for (const TTrueTypePoint* p : *c)
            points.append(QJsonArray{p->Coordinate.X, p->Coordinate.Y});
    return points;
}

class PredefinedMarksTest : public ::testing::Test {
protected:
    void SetUp() override {
        fFont.Init(false, 0);
        // The template already has its own acute accent.
        fFont.BeginUpdate();
        // The pointer is kept so that the test can ask for this glyph's index after the marks are
        // added and compare it with what a lookup of 0xB4 finds.
        fOwnAcute = fFont.AddCharacterEx(0xB4);
        fFont.EndUpdate(true);
    }

    TFontContainer fFont;
    TGlyphContainer* fOwnAcute = nullptr;
    Tdm fResources;
};

TEST_F(PredefinedMarksTest, TheMarksTheTemplateLacksAreScaledAndCentred) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    // A percentage: the Python side divides it by 100 and multiplies every coordinate by 1.5.
    const double scale = 150;
    // The height the ink centres are moved to, but only for marks above the baseline and more than
    // 50 units away: with 1100, a scaled centre at 1160 moves down by 60, one at 1140 stays, and
    // one at or below 0 is not moved.
    const int32_t middle = 1100;
    // Taken before the marks are added, so that it also serves below as the lowest index a new
    // glyph can have.
    const qsizetype before = fFont.Count();
    fFont.BeginUpdate();
    AddPredefinedDiacriticalMarks(fFont, fResources.orvResourceGroupInline1(), scale, middle);
    fFont.EndUpdate(true);
    // The marks font maps twelve characters, as asserted below; the acute accent is already in the
    // font, which leaves eleven to add.
    EXPECT_EQ(fFont.Count(), before + 11);
    EXPECT_EQ(fFont.GlyphIndexByCodepoint(0xB4), fOwnAcute->GlyphIndex());

    const ProcessResult result =
        RunPython(kExpected, {QStringLiteral(QM_SOURCE_DIR "/resources/accents/accents.ttf"),
                              QString::number(scale), QString::number(middle)});
    // Checked before the output is parsed: without valid JSON the object would merely be empty,
    // and the failure would no longer show what Python reported.
    ASSERT_EQ(result.ExitCode, 0) << result.StdErr.toStdString();
    const QJsonObject expected = QJsonDocument::fromJson(result.StdOut).object();
    ASSERT_EQ(expected.size(), 12);
    for (const int32_t codepoint : kPredefinedMarks) {
        if (codepoint == 0xB4) continue;
        const int32_t index = fFont.GlyphIndexByCodepoint(codepoint);
        // Proves that the glyph came from the call above, and stops the test before Items is given
        // an index that was not found.
        ASSERT_GE(index, before) << std::hex << codepoint;
        const QJsonArray ours = PointsOf(*fFont.Items(index));
        // The script writes its keys as decimal text, so 0x60 is looked up as "96"; the
        // hexadecimal form appears only in failure messages.
        const QJsonArray theirs = expected[QString::number(codepoint)].toArray();
        // Has to stop the test here, since the loop reads both arrays with an index bounded by
        // ours alone.
        ASSERT_EQ(ours.size(), theirs.size()) << std::hex << codepoint;
        for (qsizetype i = 0; i < ours.size(); ++i)
            for (int k = 0; k < 2; ++k)
                EXPECT_NEAR(ours[i].toArray()[k].toDouble(), theirs[i].toArray()[k].toDouble(),
                            1e-6)
                    << std::hex << codepoint << " point " << i;
    }
}

// The marks of a finished font: the side-bearing pass moves every glyph
// sideways, so the points are compared after moving the first onto its place.
void ExpectSameShape(const QJsonArray& aOurs, const QJsonArray& aTheirs, int32_t aCodepoint) {
    // A failed assertion leaves only this helper; the caller goes on to its next mark.
    ASSERT_EQ(aOurs.size(), aTheirs.size()) << std::hex << aCodepoint;
    ASSERT_FALSE(aOurs.isEmpty()) << std::hex << aCodepoint;
    // If our first point has x 130 and theirs 100, dx is 30 and every other point must lie 30 to
    // the right as well. A difference in width therefore still fails.
    const double dx = aOurs[0].toArray()[0].toDouble() - aTheirs[0].toArray()[0].toDouble();
    for (qsizetype i = 0; i < aOurs.size(); ++i) {
        const QJsonArray ours = aOurs[i].toArray(), theirs = aTheirs[i].toArray();
        EXPECT_NEAR(ours[0].toDouble() - dx, theirs[0].toDouble(), 1e-6)
            << std::hex << aCodepoint << " point " << i;
        // No shift is allowed for vertically: a mark centred on the wrong height must fail.
        EXPECT_NEAR(ours[1].toDouble(), theirs[1].toDouble(), 1e-6)
            << std::hex << aCodepoint << " point " << i;
    }
}

// A page of letters, the full stop and its own acute accent, generated with
// and without the option.
TEST(PredefinedMarksInAGeneration, TheOptionAddsTheMarksTheTemplateLacks) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QM_REQUIRE_FILE(QString::fromLatin1(kHandComicNeue));
    std::unique_ptr<TFontTemplate> t(TFontTemplates::CreateBasicCharacterSet());
    t->Characters().AssignCharactersEx(QStringLiteral("65-90,97-122,46,$B4"));
    t->SignatureCodepoint = 0;
    const TTemplatePage page = SynthesiseTemplatePage(*t, 1, {});
    ASSERT_FALSE(page.Image.isNull());
    TGenerationOptions options = ReproducibleGeneration();
    // Differs from 100 so that marks added without scaling would fail the comparison; the script
    // receives the same value.
    options.Settings.FontGenerationScale = 80;
    TFontContainer plain, marked;
    // Both runs share the page and the options, and only this flag changes between them, so any
    // difference in the glyphs comes from it.
    options.Settings.IncludePredefinedDiacriticalMarks = false;
    const TGenerationResult without = RunGeneration(plain, *t, &page.Image, {}, options);
    // Errors[0] is read only when the assertion fails, which means the list has an entry.
    ASSERT_TRUE(without.Errors.empty()) << without.Errors[0].Message.toStdString();
    options.Settings.IncludePredefinedDiacriticalMarks = true;
    const TGenerationResult with = RunGeneration(marked, *t, &page.Image, {}, options);
    ASSERT_TRUE(with.Errors.empty()) << with.Errors[0].Message.toStdString();
    ASSERT_EQ(with.Finished, 1);

    EXPECT_EQ(marked.Count(), plain.Count() + 11);
    // The control for the comparison below: without the option only the accent drawn on the page
    // is there, so neither the tracing nor the finishing supplies the other marks.
    for (const int32_t codepoint : kPredefinedMarks)
        EXPECT_EQ(plain.FindCharacter(codepoint) != nullptr, codepoint == 0xB4)
            << std::hex << codepoint;
    // The template's own acute accent is the traced one in both fonts.
    const QJsonArray ownAcute = PointsOf(*plain.Items(plain.GlyphIndexByCodepoint(0xB4)));
    ExpectSameShape(PointsOf(*marked.Items(marked.GlyphIndexByCodepoint(0xB4))), ownAcute, 0xB4);

    const TFontMaster* master = marked.FontMasters().DefaultMaster();
    // Halfway between the average capital and small letter heights: 1400 and 1000 give 1200. It is
    // measured on the finished font, which works because the heights there are the ones the marks
    // were centred by; a change to either calculation shows up as a vertical offset.
    const int32_t middle =
        (marked.CalcCapHeightAverage(master) + marked.CalcxHeightAverage(master)) / 2;
    const ProcessResult result =
        RunPython(kExpected,
                  {QStringLiteral(QM_SOURCE_DIR "/resources/accents/accents.ttf"),
                   QString::number(options.Settings.FontGenerationScale), QString::number(middle)});
    ASSERT_EQ(result.ExitCode, 0) << result.StdErr.toStdString();
    // A mark missing from this object reads as an empty array, which the size check in
    // ExpectSameShape reports.
    const QJsonObject expected = QJsonDocument::fromJson(result.StdOut).object();
    for (const int32_t codepoint : kPredefinedMarks) {
        if (codepoint == 0xB4) continue;
        const int32_t index = marked.GlyphIndexByCodepoint(codepoint);
        ASSERT_GE(index, 0) << std::hex << codepoint;
        ExpectSameShape(PointsOf(*marked.Items(index)),
                        expected[QString::number(codepoint)].toArray(), codepoint);
        // Spaced like every other glyph.
        EXPECT_GT(marked.Items(index)->DefaultMetrics()->IntValueLSB(), 0) << std::hex << codepoint;
    }
}

}  // namespace
}  // namespace qm::test
