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

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <climits>
#include <vector>

#include "fontio/LayoutOracleSupport.h"
#include "fontio/OpenTypeImporter.h"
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

struct TCorpusFont {
    int Seed = 0;
    QString File;
    QString Kind;
    QString Extra;
    QString Chars;
    QString Features;
    std::vector<int> Advances;
};

std::vector<TCorpusFont> MakeCorpus(int aFirst, int aCount, const QString& aDir) {
    const ProcessResult result =
        RunProcess(PythonPath(), {QStringLiteral(QM_SOURCE_DIR "/tools/make_positioning_corpus.py"),
                                  QString::number(aFirst), QString::number(aCount), aDir});
    EXPECT_EQ(result.ExitCode, 0) << result.StdErr.toStdString();
    std::vector<TCorpusFont> fonts;
    for (const QJsonValue& value : QJsonDocument::fromJson(result.StdOut).array()) {
        const QJsonObject entry = value.toObject();
        TCorpusFont& font = fonts.emplace_back();
        font.Seed = entry["seed"].toInt();
        font.File = entry["file"].toString();
        font.Kind = entry["cases"].toArray().first().toString();
        font.Extra = entry["cases"].toArray().last().toString();
        font.Chars = entry["chars"].toString();
        font.Features = entry["features"].toString();
        for (const QJsonValue& advance : entry["advances"].toArray())
            font.Advances.push_back(advance.toInt());
    }
    return fonts;
}

// Every text of one to three of the characters but the last, the sentinel
// (in no lookup), which ends each: its place shows the advances before it.
QStringList Texts(const QString& aChars) {
    const QString chars = aChars.chopped(1);
    const QChar sentinel = aChars.back();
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
using TMoves = QStringList;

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

TMoves HbMoves(const QString& aFile, const QString& aTextFile, const TCorpusFont& aFont) {
    const ProcessResult hb =
        RunProcess(QStringLiteral("hb-shape"),
                   {QStringLiteral("--output-format=json"), QStringLiteral("--no-clusters"),
                    QStringLiteral("--no-glyph-names"), HbFeaturesOption(aFont.Features),
                    QStringLiteral("--text-file=") + aTextFile, aFile});
    EXPECT_EQ(hb.ExitCode, 0) << hb.StdErr.toStdString();
    TMoves result;
    for (const QByteArray& line : hb.StdOut.split('\n')) {
        if (line.isEmpty()) continue;
        QJsonArray layout;
        int pen = 0;
        for (const QJsonValue& value : QJsonDocument::fromJson(line).array()) {
            const QJsonObject glyph = value.toObject();
            layout.append(QJsonArray{glyph["g"], pen + glyph["dx"].toInt(), glyph["dy"]});
            pen += glyph["ax"].toInt();
        }
        result << MovesOf(layout, aFont.Advances);
    }
    return result;
}

TMoves OurMoves(TFontContainer& aFont, const QStringList& aTexts, const TCorpusFont& aCorpusFont) {
    TOpenTypeFeatureTagRecList tags;
    for (const QString& tag : aCorpusFont.Features.split(u','))
        tags.AddFeature(TOpenTypeFeatureTagRec(tag.toLatin1().constData()));
    TMoves result;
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

class PositioningCorpusTest : public TFontDataSuite<> {
protected:
    // One failure per font and way of shaping that differs from hb-shape on
    // the original: how many texts differ and the first few.
    int fShown = 4;

    void Expect(const TCorpusFont& aFont, const char* aWhat, const QStringList& aTexts,
                const TMoves& aGot, const TMoves& aExpected) {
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
            ADD_FAILURE() << "seed " << aFont.Seed << " (" << aFont.Kind.toStdString() << ", "
                          << aFont.Extra.toStdString() << "), " << aWhat << ": " << differing
                          << " of " << aTexts.size()
                          << " texts differ ([glyph, x, y] from the plain advances):"
                          << shown.toStdString();
    }
};

TEST_F(PositioningCorpusTest, GeneratedFontsPositionAsHbShapeReadAndWritten) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QM_REQUIRE_TOOL("hb-shape");
    QM_REQUIRE_TOOL("ots-sanitize");
    int first = 0;
    int count = kSuiteFonts;
    QString dir = TempDir();
    const QStringList range =
        qEnvironmentVariable("QM_POSITIONING_CORPUS").split(u' ', Qt::SkipEmptyParts);
    if (range.size() >= 2) {
        first = range[0].toInt();
        count = range[1].toInt();
    }
    if (range.size() >= 3) {
        dir = range[2];
        fShown = INT_MAX;
    }
    const std::vector<TCorpusFont> fonts = MakeCorpus(first, count, dir);
    ASSERT_EQ(int(fonts.size()), count);
    for (const TCorpusFont& corpusFont : fonts) {
        SCOPED_TRACE(QStringLiteral("seed %1").arg(corpusFont.Seed).toStdString());
        const ProcessResult generated =
            RunProcess(QStringLiteral("ots-sanitize"), {corpusFont.File});
        EXPECT_EQ(generated.ExitCode, 0) << generated.StdErr.toStdString();
        const QStringList texts = Texts(corpusFont.Chars);
        const QString textFile = dir + QStringLiteral("/texts-%1.txt").arg(corpusFont.Seed);
        {
            QFile file(textFile);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(texts.join(u'\n').toUtf8() + '\n');
        }
        const TMoves expected = HbMoves(corpusFont.File, textFile, corpusFont);
        ASSERT_EQ(expected.size(), texts.size());

        TFontContainer font;
        TOpenTypeImporter(&font).ImportFromFile(corpusFont.File);
        Expect(corpusFont, "ours", texts, OurMoves(font, texts, corpusFont), expected);
        const QString name = QStringLiteral("positioning-%1-written").arg(corpusFont.Seed);
        QString written = ExportEveryGlyph(font, name);
        if (range.size() >= 3) {
            const QString kept = dir + u'/' + name + QStringLiteral(".ttf");
            QFile::remove(kept);
            QFile::copy(written, kept);
            written = kept;
        }
        const ProcessResult ots = RunProcess(QStringLiteral("ots-sanitize"), {written});
        EXPECT_EQ(ots.ExitCode, 0) << name.toStdString() << ": " << ots.StdErr.toStdString();
        Expect(corpusFont, "hb-shape, written", texts, HbMoves(written, textFile, corpusFont),
               expected);
        Expect(corpusFont, "ours after writing", texts, OurMoves(font, texts, corpusFont),
               expected);
    }
}

}  // namespace
}  // namespace qm::test
