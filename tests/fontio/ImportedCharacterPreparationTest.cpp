// The characters of a text prepared before the features, in fonts read from
// files, against hb-shape on the same files: brackets mirrored right to left
// whatever scripts the font lists, and clusters normalised canonically, a
// character with a one-character decomposition drawn with its target's glyph.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <algorithm>

#include "fontio/LayoutOracleSupport.h"
#include "fontio/OpenTypeImporter.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/runs/GlyphRun.h"
#include "support/ExternalTools.h"
#include "support/TestData.h"
#include "support/TestSupport.h"

namespace qm::test {
namespace {

// A box for every code point listed, and nothing else.
constexpr char kMakeFont[] = R"PY(
import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
codes = [int(c, 16) for c in sys.argv[2].split(",")]
names = [".notdef"] + ["u%04X" % c for c in codes]
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder(names)
fb.setupCharacterMap({c: "u%04X" % c for c in codes})
glyphs = {}
for i, name in enumerate(names):
    pen = TTGlyphPen(None)
    pen.moveTo((100, 0)); pen.lineTo((100, 700)); pen.lineTo((300 + 20 * i, 700)); pen.closePath()
    glyphs[name] = pen.glyph()
fb.setupGlyf(glyphs)
fb.setupHorizontalMetrics({n: (600, 100) for n in names})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({"familyName": "Preparation", "styleName": "Regular"})
fb.setupOS2()
fb.setupPost()
fb.font["glyf"].padding = 4
fb.save(sys.argv[1])
)PY";

class ImportedCharacterPreparationTest : public TFontDataSuite<> {
protected:
    void Import(const QString& aFile) {
        fFont = std::make_unique<TFontContainer>();
        TOpenTypeImporter(fFont.get()).ImportFromFile(aFile);
    }
    // Our glyph ids of aText shaped in layout mode with no features asked
    // for, in the text's order.
    QStringList OurGlyphs(const QString& aText) {
        TGlyphRun run(*fFont);
        run.AddString(aText, fFont->LayerInstance().Layer());
        run.Prepare(0);
        TOpenTypeFeatureTagRecList tags;
        for (TScriptSegment* segment : run)
            fFont->FeatureSet().ApplyToRun(*segment, tags, 0, true);
        QStringList glyphs;
        for (const TScriptSegment* segment : run)
            for (const TGlyphPositioning* slot : *segment)
                glyphs << QString::number(slot->Glyph()->GlyphIndex());
        return glyphs;
    }
    // hb-shape's glyph ids in the text's order.
    static QStringList HbGlyphs(const QString& aFile, const QString& aText, bool aRightToLeft) {
        QStringList glyphs = GlyphIdsOf(HbLayout(aFile, aText));
        if (aRightToLeft) std::reverse(glyphs.begin(), glyphs.end());
        return glyphs;
    }

    std::unique_ptr<TFontContainer> fFont;
};

// An Arabic run in a font whose scripts are DFLT and latn only: the font's
// features are not applied, yet its brackets face the way they read.
TEST_F(ImportedCharacterPreparationTest, RightToLeftRunsAreMirroredWhateverTheFontsScripts) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QM_REQUIRE_TOOL("hb-shape");
    const QString dejaVu = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    QM_REQUIRE_FILE(dejaVu);
    const QString file = TempDir() + QStringLiteral("/dflt-latn.ttf");
    const ProcessResult made = RunPython(
        QStringLiteral("import sys\nfrom fontTools import subset\n"
                       "subset.main([sys.argv[1], '--unicodes=20,28,29,41,56,5B,5D,628', "
                       "'--layout-scripts=DFLT,latn', '--output-file=' + sys.argv[2]])\n"),
        {dejaVu, file});
    ASSERT_EQ(made.ExitCode, 0) << made.StdErr.toStdString();
    Import(file);
    for (const TOpenTypeFeatureScript* script : fFont->FeatureSet().Scripts())
        ASSERT_NE(script->Tag(), TOpenTypeScriptTag("arab"));
    const QString text = QStringLiteral("\u0628(\u0628)[");
    const QStringList expected = HbGlyphs(file, text, true);
    EXPECT_EQ(OurGlyphs(text), expected);
    // The brackets did change: each faces the other way.
    EXPECT_NE(expected, HbGlyphs(file, QStringLiteral("\u0628)\u0628(]"), true));
}

// A character whose canonical decomposition is one character is drawn with
// its target's glyph, and composing never gives it back; composing ends at a
// character the font lacks.
TEST_F(ImportedCharacterPreparationTest, SingletonDecompositionsGiveTheTargetsGlyph) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QM_REQUIRE_TOOL("hb-shape");
    const QString file = TempDir() + QStringLiteral("/singletons.ttf");
    // No glyphs for U+01FA, U+1FFA: the compositions of U+00C5 and U+03A9
    // with the accents.
    const ProcessResult made =
        RunPython(QLatin1String(kMakeFont),
                  {file, QStringLiteral("41,C5,300,301,30A,3A9,3AC,3B1,1F71,2126,212B,8279,FA5D,"
                                        "FA5E")});
    ASSERT_EQ(made.ExitCode, 0) << made.StdErr.toStdString();
    Import(file);
    const auto glyph = [&](int32_t aCodepoint) {
        TGlyphContainer* found = nullptr;
        EXPECT_TRUE(fFont->GlyphByCodepoint(aCodepoint, found)) << aCodepoint;
        return found != nullptr ? QString::number(found->GlyphIndex()) : QString();
    };
    const struct {
        const char16_t* Text;
        std::vector<int32_t> Drawn;
    } cases[] = {
        {u"\uFA5E\u0301", {0x8279, 0x301}},  // not U+FA5D, which decomposes alike
        {u"\u212B\u0301", {0xC5, 0x301}},   {u"\u2126\u0300", {0x3A9, 0x300}},
        {u"\u1F71\u0300", {0x3AC, 0x300}},  {u"A\u030A\u0301", {0xC5, 0x301}},
        {u"\u00C5\u0301", {0xC5, 0x301}},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.Text);
        SCOPED_TRACE(text.toStdString());
        QStringList drawn;
        for (const int32_t code : c.Drawn)
            drawn << glyph(code);
        EXPECT_EQ(HbGlyphs(file, text, false), drawn);
        EXPECT_EQ(OurGlyphs(text), drawn);
    }
}

}  // namespace
}  // namespace qm::test
