// Single adjustment, cursive and mark attachment of generated fonts
// (tools/make_positioning_corpus.py: random sub-tables of every format, one
// font per seed, with glyphs listed twice, overlapping ranges, mark classes
// past their count, Extension lookups and lookup flags) on every text of one
// to three of their characters: our shaping of the imported font places every
// glyph where hb-shape does on the original, and hb-shape places them alike
// in the font we write, as does our shaping of the model that writing left
// behind; ots-sanitize takes the generated and the written fonts.
//
// QM_POSITIONING_CORPUS="FIRST COUNT [DIR]" shapes the fonts of other seeds
// (tools/positioning_corpus.sh runs it); with DIR the fonts, the written
// fonts and the texts stay there and a failure shows every text that differs.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <vector>

#include "fontio/LayoutOracleSupport.h"
#include "fontio/ShapingCorpus.h"
#include "glyph/container/FontContainer.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/featureset/Features.h"
#include "layout/runs/GlyphRun.h"
#include "support/ExternalTools.h"
#include "support/TestData.h"
#include "support/TestSupport.h"

namespace qm::test {
namespace {

// The generator cycles through 5 kinds of font and, apart, 6 extras: the
// suite's seeds meet every kind three times and every extra twice or more.
constexpr int kSuiteFonts = 15;

// Every text of one to three of the characters but the last, the sentinel
// (in no lookup), which ends each: its place shows the advances before it.
QStringList Texts(const TCorpusFont& aFont) {
    const QString chars = aFont.Chars.chopped(1);
    const QChar sentinel = aFont.Chars.back();
    QStringList texts;
    for (const QChar a : chars) {
        texts << QString(a) + sentinel;
        for (const QChar b : chars) {
            texts << QString(a) + b + sentinel;
            for (const QChar c : chars)
                texts << QString(a) + b + c + sentinel;
        }
    }
    return texts;
}

// Per text, per glyph how far the features moved it from where the glyphs'
// own advances put it: [glyph id, x, y], as compact JSON.
QString MovesOf(const QJsonArray& aLayout, const std::vector<int>& aAdvances) {
    QJsonArray moves;
    int pen = 0;
    for (const QJsonValue& value : aLayout) {
        const QJsonArray glyph = value.toArray();
        const int id = glyph[0].toInt();
        moves.append(QJsonArray{id, glyph[1].toInt() - pen, glyph[2].toInt()});
        pen += aAdvances.at(size_t(id));
    }
    return Compact(moves);
}

TCorpusAnswers HbMoves(const QString& aFile, const QString& aTextFile, const TCorpusFont& aFont) {
    TCorpusAnswers result;
    for (const QJsonArray& line : HbShapeLines(aFile, aTextFile, aFont.Features)) {
        QJsonArray layout;
        int pen = 0;
        for (const QJsonValue& value : line) {
            const QJsonObject glyph = value.toObject();
            layout.append(QJsonArray{glyph["g"], pen + glyph["dx"].toInt(), glyph["dy"]});
            pen += glyph["ax"].toInt();
        }
        result << MovesOf(layout, aFont.Advances);
    }
    return result;
}

TCorpusAnswers OurMoves(TFontContainer& aFont, const QStringList& aTexts,
                        const TCorpusFont& aCorpusFont) {
    TOpenTypeFeatureTagRecList tags;
    for (const QString& tag : aCorpusFont.Features.split(u','))
        tags.AddFeature(TOpenTypeFeatureTagRec(tag.toLatin1().constData()));
    TCorpusAnswers result;
    for (const QString& text : aTexts) {
        TGlyphRun run(aFont);
        run.AddString(text, aFont.LayerInstance().Layer());
        run.Prepare(0);
        for (TScriptSegment* segment : run)
            aFont.FeatureSet().ApplyToRun(*segment, tags, 0, false);
        result << MovesOf(OurLayout(run, aFont), aCorpusFont.Advances);
    }
    return result;
}

class PositioningCorpusTest : public TFontDataSuite<> {};

TEST_F(PositioningCorpusTest, GeneratedFontsPositionAsHbShapeReadAndWritten) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QM_REQUIRE_TOOL("hb-shape");
    QM_REQUIRE_TOOL("ots-sanitize");
    const TShapingCorpusKind positioning{
        .Generator = "make_positioning_corpus.py",
        .Environment = "QM_POSITIONING_CORPUS",
        .SuiteFonts = kSuiteFonts,
        .ExtraSeeds = {},
        .SanitizeGenerated = true,
        .AnswerForm = "[glyph, x, y] from the plain advances",
        .Writings = {{"positioning-%1-written", "hb-shape, written", "ours after writing"}},
        .Texts = Texts,
        .HbShaping = HbMoves,
        .OurShaping = OurMoves};
    RunShapingCorpus(positioning);
}

}  // namespace
}  // namespace qm::test
