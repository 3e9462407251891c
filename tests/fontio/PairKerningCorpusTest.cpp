// Pair kerning of generated fonts (tools/make_pair_kerning_corpus.py: random
// PairPos sub-tables of both formats, one font per seed) on every text of two
// and of three of their glyphs: our shaping of the imported font adjusts as
// hb-shape does on the original, and hb-shape adjusts alike on the font we
// write, with its pair sub-tables in class form and forced to glyph pairs, as
// does our shaping of the model that writing left behind.
//
// QM_PAIR_KERNING_CORPUS="FIRST COUNT [DIR]" shapes the fonts of other seeds
// (tools/pair_kerning_corpus.sh runs it); with DIR the fonts, the written
// fonts and the texts stay there and a failure shows every text that differs.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <array>
#include <iterator>
#include <optional>
#include <vector>

#include "fontio/LayoutOracleSupport.h"
#include "fontio/ShapingCorpus.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/featureset/Features.h"
#include "layout/gpos/PairAdjustment.h"
#include "layout/lookups/FeatureSetLookup.h"
#include "layout/lookups/LookupKind.h"
#include "layout/runs/GlyphRun.h"
#include "support/ExternalTools.h"
#include "support/TestData.h"
#include "support/TestSupport.h"

namespace qm::test {
namespace {

// The generator cycles through this many cases, one per seed: the suite's
// seeds meet each of them twice (and each of its 8 extras, which cycle apart,
// at least twice).
constexpr int kCases = 10;
constexpr int kSuiteFonts = 2 * kCases;
// And seeds whose fonts hold what the first ones miss: 29, a zero cell whose
// glyph pair a later sub-table with second-glyph values matches with zeros
// (breaking into glyph pairs must keep the cell as an empty pair).
constexpr int kExtraSeeds[] = {29};

// Every text of two and of three of the characters.
QStringList Texts(const TCorpusFont& aFont) {
    QStringList texts;
    for (const QChar a : aFont.Chars)
        for (const QChar b : aFont.Chars) {
            texts << QString(a) + b;
            for (const QChar c : aFont.Chars)
                texts << QString(a) + b + c;
        }
    return texts;
}

// Per text, per glyph what kerning did: [glyph id, x advance change, x offset,
// y offset], as compact JSON. (A y advance does nothing in horizontal text.)
// A mark takes no advance in either shaper, whatever a pair adds to it: the
// advance compared is the one the run lays out.

TCorpusAnswers HbKerning(const QString& aFile, const QString& aTextFile, const TCorpusFont& aFont) {
    TCorpusAnswers result;
    for (const QJsonArray& line : HbShapeLines(aFile, aTextFile, QStringLiteral("kern"))) {
        QJsonArray glyphs;
        for (const QJsonValue& value : line) {
            const QJsonObject glyph = value.toObject();
            const int id = glyph["g"].toInt();
            glyphs.append(QJsonArray{id, glyph["ax"].toInt() - aFont.Advances.at(size_t(id)),
                                     glyph["dx"], glyph["dy"]});
        }
        result << Compact(glyphs);
    }
    return result;
}

TCorpusAnswers OurKerning(TFontContainer& aFont, const QStringList& aTexts, const TCorpusFont&) {
    TOpenTypeFeatureTagRecList tags;
    tags.AddFeature(TOpenTypeFeatureTagRec("kern"));
    TCorpusAnswers result;
    for (const QString& text : aTexts) {
        TGlyphRun run(aFont);
        run.AddString(text, aFont.LayerInstance().Layer());
        run.Prepare(0);
        std::vector<std::array<int, 3>> before;
        for (const TScriptSegment* segment : run)
            for (const TGlyphPositioning* slot : *segment)
                before.push_back({slot->TotalBaseWidth(), slot->XPlacementVal, slot->YPlacement});
        for (TScriptSegment* segment : run)
            aFont.FeatureSet().ApplyToRun(*segment, tags, 0, false);
        QJsonArray glyphs;
        size_t i = 0;
        for (const TScriptSegment* segment : run)
            for (const TGlyphPositioning* slot : *segment) {
                const std::array<int, 3>& was = before.at(i++);
                glyphs.append(QJsonArray{slot->Glyph()->GlyphIndex(),
                                         slot->TotalBaseWidth() - was[0],
                                         slot->XPlacementVal - was[1], slot->YPlacement - was[2]});
            }
        result << Compact(glyphs);
    }
    return result;
}

void ForceGlyphPairs(TFontContainer& aFont) {
    for (TAbstractFeatureSetLookup* lookup : aFont.FeatureSet().Lookups())
        if (lookup->GetLookupType() == TLookupKind::PairAdjustment)
            for (TAbstractFeatureSetLookupSub* sub : lookup->SubTables())
                static_cast<TGPOSPairLookupSub*>(sub)->SetPairPosFormat1(true);
}

class PairKerningCorpusTest : public TFontDataSuite<> {};

// Our shaping as read, hb-shape on the font written in class form and with
// glyph pairs forced, and our shaping of the model each write left behind;
// ots-sanitize takes every written font.
TEST_F(PairKerningCorpusTest, GeneratedFontsKernAsHbShapeReadAndWritten) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QM_REQUIRE_TOOL("hb-shape");
    QM_REQUIRE_TOOL("ots-sanitize");
    const TShapingCorpusKind pairKerning{
        .Generator = "make_pair_kerning_corpus.py",
        .Environment = "QM_PAIR_KERNING_CORPUS",
        .SuiteFonts = kSuiteFonts,
        .ExtraSeeds = {std::begin(kExtraSeeds), std::end(kExtraSeeds)},
        .SanitizeGenerated = false,
        .AnswerForm = "[glyph, x advance, x offset, y offset]",
        .Writings = {{"pairs-%1-classes", "hb-shape, written in class form",
                      "ours after writing class form"},
                     {"pairs-%1-glyph-pairs", "hb-shape, written as glyph pairs",
                      "ours after writing glyph pairs", ForceGlyphPairs}},
        .Texts = Texts,
        .HbShaping = HbKerning,
        .OurShaping = OurKerning};
    const std::optional<std::vector<QStringList>> written = RunShapingCorpus(pairKerning);
    if (!written) return;
    // Forced glyph pairs leave no class table behind.
    const QStringList& glyphPairFonts = written->at(1);
    const QJsonArray formats =
        RunCorpusGenerator(pairKerning, QStringList{QStringLiteral("--formats")} + glyphPairFonts);
    ASSERT_EQ(formats.size(), glyphPairFonts.size());
    for (qsizetype i = 0; i < formats.size(); ++i)
        for (const QJsonValue& format : formats[i].toArray())
            EXPECT_EQ(format.toInt(), 1) << glyphPairFonts[i].toStdString();
}

}  // namespace
}  // namespace qm::test
