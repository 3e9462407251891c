/*
 * Runs a corpus of generated fonts through two shapers and reports where they disagree.
 * RunShapingCorpus has ShapeCorpus choose the seeds, have the fonts made and take hb-shape's
 * answers on each generated font as the reference. ShapeWritten then imports and re-exports the
 * font once per writing and hands each set of answers to Expect, which turns the differences into
 * one test failure. Paths of the written fonts gather in a list per writing, which the caller gets
 * back only if the loop reached its last font.
 */
#include "fontio/ShapingCorpus.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <climits>

#include "fontio/LayoutOracleSupport.h"
#include "fontio/OpenTypeImporter.h"
#include "glyph/container/FontContainer.h"
#include "support/ExternalTools.h"
#include "support/TestData.h"
#include "support/TestSupport.h"

namespace qm::test {
namespace {

// The seeds and the folder of one run.
struct TCorpusRange {
    int First = 0;
    int Count = 0;
    QString Dir;
    // A range named by the environment, not the suite's.
    bool Named = false;
    // The fonts stay in Dir.
    bool Kept = false;
};

// Starts from the suite's range in the temporary folder and lets the environment variable override
// it word by word. "100 20" runs 20 seeds from 100 in the temporary folder; "100 20 out" also
// keeps the files in out. A single word changes nothing.
TCorpusRange RangeOf(const TShapingCorpusKind& aKind) {
    TCorpusRange range{0, aKind.SuiteFonts, TempDir()};
    const QStringList words =
        qEnvironmentVariable(aKind.Environment).split(u' ', Qt::SkipEmptyParts);
    if (words.size() >= 2) {
        range.First = words[0].toInt();
        range.Count = words[1].toInt();
        range.Named = true;
    }
    if (words.size() >= 3) {
        range.Dir = words[2];
        range.Kept = true;
    }
    return range;
}

// Turns the generator's JSON array into fonts, one per entry and in its order. Output that is no
// JSON array gives an empty list, which the count check in ShapeCorpus then catches.
std::vector<TCorpusFont> MakeCorpus(const TShapingCorpusKind& aKind, int aFirst, int aCount,
                                    const QString& aDir) {
    std::vector<TCorpusFont> fonts;
    for (const QJsonValue& value :
         RunCorpusGenerator(aKind, {QString::number(aFirst), QString::number(aCount), aDir})) {
        const QJsonObject entry = value.toObject();
        TCorpusFont& font = fonts.emplace_back();
        font.Seed = entry["seed"].toInt();
        font.File = entry["file"].toString();
        // The first entry is the case and the last the extra; an array of one entry gives both the
        // same text.
        font.Case = entry["cases"].toArray().first().toString();
        font.Extra = entry["cases"].toArray().last().toString();
        font.Chars = entry["chars"].toString();
        font.Features = entry["features"].toString();
        for (const QJsonValue& advance : entry["advances"].toArray())
            font.Advances.push_back(advance.toInt());
    }
    return fonts;
}

// Compares text by text and adds at most one failure, however many texts differ. aExpected must be
// as long as aTexts, which ShapeCorpus asserts beforehand; only aGot is checked here.
void Expect(const TShapingCorpusKind& aKind, const TCorpusFont& aFont, const char* aWhat,
            const QStringList& aTexts, const TCorpusAnswers& aGot, const TCorpusAnswers& aExpected,
            int aShown) {
    ASSERT_EQ(aGot.size(), aTexts.size()) << aWhat << ", seed " << aFont.Seed;
    int differing = 0;
    QString shown;
    for (qsizetype t = 0; t < aTexts.size(); ++t) {
        if (aGot[t] == aExpected[t]) continue;
        // Counting goes on past the limit: with aShown 4 and 7 differing texts, 4 are listed and
        // the message still says 7.
        if (++differing <= aShown)
            shown += QStringLiteral("\n  %1: %2, hb-shape on the original %3")
                         .arg(aTexts[t], aGot[t], aExpected[t]);
    }
    if (differing > 0)
        ADD_FAILURE() << "seed " << aFont.Seed << " (" << aFont.Case.toStdString() << ", "
                      << aFont.Extra.toStdString() << "), " << aWhat << ": " << differing << " of "
                      << aTexts.size() << " texts differ (" << aKind.AnswerForm
                      << "):" << shown.toStdString();
}

// The font of aCorpusFont written every way of aKind, each shaped by
// hb-shape and by us.
void ShapeWritten(const TShapingCorpusKind& aKind, const TCorpusRange& aRange,
                  const TCorpusFont& aCorpusFont, const QStringList& aTexts,
                  const QString& aTextFile, const TCorpusAnswers& aExpected,
                  std::vector<QStringList>& aWritten) {
    const int shown = aRange.Kept ? INT_MAX : 4;
    for (size_t w = 0; w < aKind.Writings.size(); ++w) {
        const TCorpusWriting& writing = aKind.Writings[w];
        // A fresh import for each writing keeps what Prepare changed for one from reaching the
        // next.
        TFontContainer font;
        TOpenTypeImporter(&font).ImportFromFile(aCorpusFont.File);
        // Has to come before Prepare and the export, while the model is still as imported. Once is
        // enough, since each writing imports the same file.
        if (w == 0)
            Expect(aKind, aCorpusFont, "ours", aTexts, aKind.OurShaping(font, aTexts, aCorpusFont),
                   aExpected, shown);
        if (writing.Prepare != nullptr) writing.Prepare(font);
        const QString name = QString::fromLatin1(writing.Name).arg(aCorpusFont.Seed);
        QString written = ExportEveryGlyph(font, name);
        if (aRange.Kept) {
            const QString kept = aRange.Dir + u'/' + name + QStringLiteral(".ttf");
            // QFile::copy does not overwrite, so a font left by an earlier run in the same folder
            // would otherwise stay and be tested instead.
            QFile::remove(kept);
            QFile::copy(written, kept);
            written = kept;
        }
        const ProcessResult ots = RunProcess(QStringLiteral("ots-sanitize"), {written});
        // Not fatal: a font that ots-sanitize rejects is still shaped and compared.
        EXPECT_EQ(ots.ExitCode, 0) << name.toStdString() << ": " << ots.StdErr.toStdString();
        aWritten[w] << written;
        Expect(aKind, aCorpusFont, writing.HbWhat, aTexts,
               aKind.HbShaping(written, aTextFile, aCorpusFont), aExpected, shown);
        // Shapes the model in memory again, not the written file, so a change that the export
        // itself makes to the model shows up here.
        Expect(aKind, aCorpusFont, writing.OursWhat, aTexts,
               aKind.OurShaping(font, aTexts, aCorpusFont), aExpected, shown);
    }
}

// Every font of the run; a fatal failure here ends it, leaving aFinished false.
void ShapeCorpus(const TShapingCorpusKind& aKind, std::vector<QStringList>& aWritten,
                 bool& aFinished) {
    const TCorpusRange range = RangeOf(aKind);
    std::vector<TCorpusFont> fonts = MakeCorpus(aKind, range.First, range.Count, range.Dir);
    ASSERT_EQ(int(fonts.size()), range.Count);
    // A named range runs exactly its own seeds. Otherwise each extra seed is a generator call of
    // its own with a count of 1, after the check above so that it doesn't upset the count.
    if (!range.Named)
        for (const int seed : aKind.ExtraSeeds)
            fonts.push_back(MakeCorpus(aKind, seed, 1, range.Dir).at(0));
    for (const TCorpusFont& corpusFont : fonts) {
        SCOPED_TRACE(QStringLiteral("seed %1").arg(corpusFont.Seed).toStdString());
        if (aKind.SanitizeGenerated) {
            const ProcessResult generated =
                RunProcess(QStringLiteral("ots-sanitize"), {corpusFont.File});
            EXPECT_EQ(generated.ExitCode, 0) << generated.StdErr.toStdString();
        }
        const QStringList texts = aKind.Texts(corpusFont);
        const QString textFile = range.Dir + QStringLiteral("/texts-%1.txt").arg(corpusFont.Seed);
        {
            // The inner scope closes the file, and so flushes it, before hb-shape opens it by
            // name.
            QFile file(textFile);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(texts.join(u'\n').toUtf8() + '\n');
        }
        const TCorpusAnswers expected = aKind.HbShaping(corpusFont.File, textFile, corpusFont);
        // Expect indexes the reference by text number, so a missing or surplus line must stop the
        // run here.
        ASSERT_EQ(expected.size(), texts.size());
        ShapeWritten(aKind, range, corpusFont, texts, textFile, expected, aWritten);
    }
    aFinished = true;
}

}  // namespace

QJsonArray RunCorpusGenerator(const TShapingCorpusKind& aKind, const QStringList& aArguments) {
    const ProcessResult result = RunProcess(
        PythonPath(),
        QStringList{QStringLiteral(QM_SOURCE_DIR "/tools/") + QLatin1String(aKind.Generator)} +
            aArguments);
    // An ASSERT needs a function returning void, so a failing generator is only recorded here and
    // the caller gets whatever its output parses to.
    EXPECT_EQ(result.ExitCode, 0) << result.StdErr.toStdString();
    return QJsonDocument::fromJson(result.StdOut).array();
}

std::optional<std::vector<QStringList>> RunShapingCorpus(const TShapingCorpusKind& aKind) {
    std::vector<QStringList> written(aKind.Writings.size());
    bool finished = false;
    // ShapeCorpus returns void so that it can use ASSERT, which is why its results come back
    // through the two references.
    ShapeCorpus(aKind, written, finished);
    if (!finished) return std::nullopt;
    return written;
}

std::vector<QJsonArray> HbShapeLines(const QString& aFile, const QString& aTextFile,
                                     const QString& aFeatures) {
    // Glyph ids instead of names, and no clusters, leave only the glyphs and their positions to
    // compare.
    const ProcessResult hb =
        RunProcess(QStringLiteral("hb-shape"),
                   {QStringLiteral("--output-format=json"), QStringLiteral("--no-clusters"),
                    QStringLiteral("--no-glyph-names"), HbFeaturesOption(aFeatures),
                    QStringLiteral("--text-file=") + aTextFile, aFile});
    EXPECT_EQ(hb.ExitCode, 0) << hb.StdErr.toStdString();
    std::vector<QJsonArray> lines;
    // The output ends in a newline, so the split yields an empty last piece; kept, it would count
    // as one text too many.
    for (const QByteArray& line : hb.StdOut.split('\n'))
        if (!line.isEmpty()) lines.push_back(QJsonDocument::fromJson(line).array());
    return lines;
}

}  // namespace qm::test
