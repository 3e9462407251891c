// The predefined accent marks of a generated font, checked against the marks
// font's outlines as fontTools reads them, scaled and moved by hand in Python.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/resources/InlineResourceGroup.h"
#include "fontdata/ProgramResources.h"
#include "glyph/container/CharacterList.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "outline/TrueTypePoint.h"
#include "outline/contours/OutlineContours.h"
#include "support/ExternalTools.h"
#include "support/TestSupport.h"
#include "template/generation/PredefinedMarks.h"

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
        fOwnAcute = fFont.AddCharacterEx(0xB4);
        fFont.EndUpdate(true);
    }

    TFontContainer fFont;
    TGlyphContainer* fOwnAcute = nullptr;
    Tdm fResources;
};

TEST_F(PredefinedMarksTest, TheMarksTheTemplateLacksAreScaledAndCentred) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    const double scale = 150;
    const int32_t middle = 1100;
    const qsizetype before = fFont.Count();
    fFont.BeginUpdate();
    AddPredefinedDiacriticalMarks(fFont, fResources.orvResourceGroupInline1(), scale, middle);
    fFont.EndUpdate(true);
    EXPECT_EQ(fFont.Count(), before + 11);
    EXPECT_EQ(fFont.GlyphIndexByCodepoint(0xB4), fOwnAcute->GlyphIndex());

    const ProcessResult result =
        RunPython(kExpected, {QStringLiteral(QM_SOURCE_DIR "/resources/accents/accents.ttf"),
                              QString::number(scale), QString::number(middle)});
    ASSERT_EQ(result.ExitCode, 0) << result.StdErr.toStdString();
    const QJsonObject expected = QJsonDocument::fromJson(result.StdOut).object();
    ASSERT_EQ(expected.size(), 12);
    for (const int32_t codepoint : kPredefinedMarks) {
        if (codepoint == 0xB4) continue;
        const int32_t index = fFont.GlyphIndexByCodepoint(codepoint);
        ASSERT_GE(index, before) << std::hex << codepoint;
        const QJsonArray ours = PointsOf(*fFont.Items(index));
        const QJsonArray theirs = expected[QString::number(codepoint)].toArray();
        ASSERT_EQ(ours.size(), theirs.size()) << std::hex << codepoint;
        for (qsizetype i = 0; i < ours.size(); ++i)
            for (int k = 0; k < 2; ++k)
                EXPECT_NEAR(ours[i].toArray()[k].toDouble(), theirs[i].toArray()[k].toDouble(),
                            1e-6)
                    << std::hex << codepoint << " point " << i;
    }
}

}  // namespace
}  // namespace qm::test
