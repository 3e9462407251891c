#pragma once

// What the corpus tests of layout share: the fonts a generator in tools/ makes
// from seeds, the seeds a run takes (the suite's, or those an environment
// variable names, for tools/*_corpus.sh), and every font shaped by us and by
// hb-shape, read and written, each answer against hb-shape's on the original.

#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace qm {
class TFontContainer;
}

namespace qm::test {

// One font of a corpus, as its generator describes it.
struct TCorpusFont {
    int Seed = 0;
    QString File;
    // The case the generator made the font for (the cases cycle seed by seed)
    // and the extra it added (the extras cycle apart).
    QString Case;
    QString Extra;
    // The characters the texts are made of.
    QString Chars;
    // The features the lookups are in, comma-separated, where the generator
    // names them.
    QString Features;
    std::vector<int> Advances;
};

// Per text what one shaping did, in a form each corpus chooses, as compact
// JSON: equal strings, equal shaping.
using TCorpusAnswers = QStringList;

// A way of writing a font before it is shaped again.
struct TCorpusWriting {
    // The written font's name; %1 takes the seed.
    const char* Name;
    // How the failures of hb-shape on the written font and of our shaping
    // after the writing say which.
    const char* HbWhat;
    const char* OursWhat;
    // What changes in the model before the writing, or nullptr.
    void (*Prepare)(TFontContainer& aFont) = nullptr;
};

// One corpus: its generator, its seeds, its texts and its two shapers.
struct TShapingCorpusKind {
    // In tools/.
    const char* Generator;
    // "FIRST COUNT [DIR]": the seeds to run instead of the suite's; with DIR
    // the fonts, the written fonts and the texts stay there and a failure
    // shows every text that differs.
    const char* Environment;
    // The suite runs seeds 0 to SuiteFonts - 1, and ExtraSeeds.
    int SuiteFonts;
    std::vector<int> ExtraSeeds;
    // Whether ots-sanitize must take the generated fonts too.
    bool SanitizeGenerated;
    // What an answer holds, for the failures.
    const char* AnswerForm;
    // Every writing reads the generated font anew; our shaping as read is
    // checked on the first.
    std::vector<TCorpusWriting> Writings;
    QStringList (*Texts)(const TCorpusFont& aFont);
    // hb-shape's answers on aFile for the texts in aTextFile, one a line.
    TCorpusAnswers (*HbShaping)(const QString& aFile, const QString& aTextFile,
                                const TCorpusFont& aFont);
    TCorpusAnswers (*OurShaping)(TFontContainer& aFont, const QStringList& aTexts,
                                 const TCorpusFont& aCorpusFont);
};

// The JSON the generator of aKind prints for aArguments.
QJsonArray RunCorpusGenerator(const TShapingCorpusKind& aKind, const QStringList& aArguments);

// Generates the fonts and compares every shaping of each with hb-shape's on
// the original: one failure per font and way of shaping that differs, with
// how many texts differ and the first few. Per writing, the files written;
// nothing where a fatal failure ended the run before its last font.
std::optional<std::vector<QStringList>> RunShapingCorpus(const TShapingCorpusKind& aKind);

// hb-shape's glyphs, per line of aTextFile (one text a line), with only
// aFeatures (comma-separated) on: hb-shape's JSON array of each.
std::vector<QJsonArray> HbShapeLines(const QString& aFile, const QString& aTextFile,
                                     const QString& aFeatures);

}  // namespace qm::test
