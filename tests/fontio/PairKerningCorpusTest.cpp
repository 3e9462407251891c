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

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <array>
#include <climits>
#include <memory>
#include <vector>

#include "fontio/LayoutOracleSupport.h"
#include "fontio/OpenTypeImporter.h"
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

struct TCorpusFont {
    int Seed = 0;
    QString File;
    QString Case;
    QString Extra;
    QString Chars;
    std::vector<int> Advances;
};

QJsonArray Generator(const QStringList& aArguments) {
    const ProcessResult result =
        RunProcess(PythonPath(),
                   QStringList{QStringLiteral(QM_SOURCE_DIR "/tools/make_pair_kerning_corpus.py")} +
                       aArguments);
    EXPECT_EQ(result.ExitCode, 0) << result.StdErr.toStdString();
    return QJsonDocument::fromJson(result.StdOut).array();
}

std::vector<TCorpusFont> MakeCorpus(int aFirst, int aCount, const QString& aDir) {
    std::vector<TCorpusFont> fonts;
    for (const QJsonValue& value :
         Generator({QString::number(aFirst), QString::number(aCount), aDir})) {
        const QJsonObject entry = value.toObject();
        TCorpusFont& font = fonts.emplace_back();
        font.Seed = entry["seed"].toInt();
        font.File = entry["file"].toString();
        font.Case = entry["cases"].toArray().first().toString();
        font.Extra = entry["cases"].toArray().last().toString();
        font.Chars = entry["chars"].toString();
        for (const QJsonValue& advance : entry["advances"].toArray())
            font.Advances.push_back(advance.toInt());
    }
    return fonts;
}

// Every text of two and of three of the characters.
QStringList Texts(const QString& aChars) {
    QStringList texts;
    for (const QChar a : aChars)
        for (const QChar b : aChars) {
            texts << QString(a) + b;
            for (const QChar c : aChars)
                texts << QString(a) + b + c;
        }
    return texts;
}

// Per text, per glyph what kerning did: [glyph id, x advance change, x offset,
// y offset], as compact JSON. (A y advance does nothing in horizontal text.)
// A mark takes no advance in either shaper, whatever a pair adds to it: the
// advance compared is the one the run lays out.
using TKerning = QStringList;

TKerning HbKerning(const QString& aFile, const QString& aTextFile,
                   const std::vector<int>& aAdvances) {
    const ProcessResult hb =
        RunProcess(QStringLiteral("hb-shape"),
                   {QStringLiteral("--output-format=json"), QStringLiteral("--no-clusters"),
                    QStringLiteral("--no-glyph-names"), HbFeaturesOption(QStringLiteral("kern")),
                    QStringLiteral("--text-file=") + aTextFile, aFile});
    EXPECT_EQ(hb.ExitCode, 0) << hb.StdErr.toStdString();
    TKerning result;
    for (const QByteArray& line : hb.StdOut.split('\n')) {
        if (line.isEmpty()) continue;
        QJsonArray glyphs;
        for (const QJsonValue& value : QJsonDocument::fromJson(line).array()) {
            const QJsonObject glyph = value.toObject();
            const int id = glyph["g"].toInt();
            glyphs.append(QJsonArray{id, glyph["ax"].toInt() - aAdvances.at(size_t(id)),
                                     glyph["dx"], glyph["dy"]});
        }
        result << Compact(glyphs);
    }
    return result;
}

TKerning OurKerning(TFontContainer& aFont, const QStringList& aTexts) {
    TOpenTypeFeatureTagRecList tags;
    tags.AddFeature(TOpenTypeFeatureTagRec("kern"));
    TKerning result;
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

class PairKerningCorpusTest : public TFontDataSuite<> {
protected:
    // One failure per font and way of kerning that differs from hb-shape on
    // the original: how many texts differ and the first few.
    int fShown = 4;

    void Expect(const TCorpusFont& aFont, const char* aWhat, const QStringList& aTexts,
                const TKerning& aGot, const TKerning& aExpected) {
        ASSERT_EQ(aGot.size(), aTexts.size()) << aWhat << ", seed " << aFont.Seed;
        int differing = 0;
        QString shown;
        for (qsizetype t = 0; t < aTexts.size(); ++t) {
            if (aGot[t] == aExpected[t]) continue;
            if (++differing <= fShown)
                shown += QStringLiteral("\n  %1: %2, hb-shape on the original %3")
                             .arg(aTexts[t], aGot[t], aExpected[t]);
        }
        if (differing > 0)
            ADD_FAILURE() << "seed " << aFont.Seed << " (" << aFont.Case.toStdString() << ", "
                          << aFont.Extra.toStdString() << "), " << aWhat << ": " << differing
                          << " of " << aTexts.size()
                          << " texts differ ([glyph, x advance, x offset, y offset]):"
                          << shown.toStdString();
    }
};

// Our shaping as read, hb-shape on the font written in class form and with
// glyph pairs forced, and our shaping of the model each write left behind;
// ots-sanitize takes every written font.
TEST_F(PairKerningCorpusTest, GeneratedFontsKernAsHbShapeReadAndWritten) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QM_REQUIRE_TOOL("hb-shape");
    QM_REQUIRE_TOOL("ots-sanitize");
    int first = 0;
    int count = kSuiteFonts;
    QString dir = TempDir();
    const QStringList range =
        qEnvironmentVariable("QM_PAIR_KERNING_CORPUS").split(u' ', Qt::SkipEmptyParts);
    if (range.size() >= 2) {
        first = range[0].toInt();
        count = range[1].toInt();
    }
    if (range.size() >= 3) {
        dir = range[2];
        fShown = INT_MAX;
    }
    std::vector<TCorpusFont> fonts = MakeCorpus(first, count, dir);
    ASSERT_EQ(int(fonts.size()), count);
    if (range.size() < 2)
        for (const int seed : kExtraSeeds)
            fonts.push_back(MakeCorpus(seed, 1, dir).at(0));
    QStringList glyphPairFonts;
    for (const TCorpusFont& corpusFont : fonts) {
        SCOPED_TRACE(QStringLiteral("seed %1").arg(corpusFont.Seed).toStdString());
        const QStringList texts = Texts(corpusFont.Chars);
        const QString textFile = dir + QStringLiteral("/texts-%1.txt").arg(corpusFont.Seed);
        {
            QFile file(textFile);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(texts.join(u'\n').toUtf8() + '\n');
        }
        const TKerning expected = HbKerning(corpusFont.File, textFile, corpusFont.Advances);
        ASSERT_EQ(expected.size(), texts.size());

        for (const bool glyphPairs : {false, true}) {
            TFontContainer font;
            TOpenTypeImporter(&font).ImportFromFile(corpusFont.File);
            if (!glyphPairs) Expect(corpusFont, "ours", texts, OurKerning(font, texts), expected);
            if (glyphPairs) ForceGlyphPairs(font);
            const QString name =
                QStringLiteral("pairs-%1-%2")
                    .arg(corpusFont.Seed)
                    .arg(glyphPairs ? QStringLiteral("glyph-pairs") : QStringLiteral("classes"));
            QString written = ExportEveryGlyph(font, name);
            if (range.size() >= 3) {
                const QString kept = dir + u'/' + name + QStringLiteral(".ttf");
                QFile::remove(kept);
                QFile::copy(written, kept);
                written = kept;
            }
            const ProcessResult ots = RunProcess(QStringLiteral("ots-sanitize"), {written});
            EXPECT_EQ(ots.ExitCode, 0) << name.toStdString() << ": " << ots.StdErr.toStdString();
            if (glyphPairs) glyphPairFonts << written;
            Expect(
                corpusFont,
                glyphPairs ? "hb-shape, written as glyph pairs" : "hb-shape, written in class form",
                texts, HbKerning(written, textFile, corpusFont.Advances), expected);
            Expect(corpusFont,
                   glyphPairs ? "ours after writing glyph pairs" : "ours after writing class form",
                   texts, OurKerning(font, texts), expected);
        }
    }
    // Forced glyph pairs leave no class table behind.
    const QJsonArray formats = Generator(QStringList{QStringLiteral("--formats")} + glyphPairFonts);
    ASSERT_EQ(formats.size(), glyphPairFonts.size());
    for (qsizetype i = 0; i < formats.size(); ++i)
        for (const QJsonValue& format : formats[i].toArray())
            EXPECT_EQ(format.toInt(), 1) << glyphPairFonts[i].toStdString();
}

}  // namespace
}  // namespace qm::test
