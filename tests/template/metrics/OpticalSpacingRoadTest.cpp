// The spacing of a font generated from a page written in a real handwriting,
// against the spacing of that handwriting's own font: where the source font's
// glyphs leave paper between them, the generated font's do too, unkerned and
// after Add Kerning. The gaps are read from the saved fonts by the Python font
// library, the glyphs placed by the shaper.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <optional>
#include <vector>

#include "core/settings/AppSettings.h"
#include "fontio/export/ExportOptions.h"
#include "glyph/GlyphTestSupport.h"
#include "glyph/container/FontContainer.h"
#include "support/ReproducibleGeneration.h"
#include "support/TemplatePages.h"
#include "template/metrics/OpticalMetrics.h"
#include "template/model/FontTemplate.h"
#include "template/model/FontTemplates.h"

using namespace qm;
using namespace qm::test;

namespace {

// For every ordered pair of the characters given: the least horizontal paper
// between the two inks over the heights (rows 1/200 em apart) where both have
// ink, in em, with the glyphs where hb-shape puts them; null where no height
// holds ink of both. The measure of tools/road_gaps.py, whose arguments after
// --pairs are the characters (JSON), then per font its file and features.
const QString kGapScript = QStringLiteral(QM_SOURCE_DIR "/tools/road_gaps.py");

// The characters every pair of which is set: the letters, the figures and the
// marks of running text.
QString PairedCharacters() {
    QString chars;
    for (char16_t c = 'A'; c <= 'Z'; ++c) {
        chars += QChar(c);
        chars += QChar(char16_t(c + 32));
    }
    for (char16_t c = '0'; c <= '9'; ++c)
        chars += QChar(c);
    return chars + QStringLiteral("!\"#%&'()*+,-./:;<=>?");
}

double Median(std::vector<double> aValues) {
    std::nth_element(aValues.begin(), aValues.begin() + aValues.size() / 2, aValues.end());
    return aValues[aValues.size() / 2];
}

// Generates the font of aPage (written in aHand) at aScale percent and checks
// its gaps, unkerned and kerned, against the handwriting's own font, and, when
// aMedian is given, the median gap of the letters, figures and common marks
// against it, in em. With aAdjustFactor, also after Adjust Metrics with that
// factor (read without the kerning, whose values were measured for the
// bearings before), where the handwriting leaves 1/50 em.
void CheckGaps(TFontTemplate& aTemplate, const TTemplatePage& aPage, const char* aHand,
               double aScale, std::optional<double> aMedian,
               std::optional<int32_t> aAdjustFactor = std::nullopt) {
    TFontContainer font;
    // The filter the setup dialog offers first.
    TGenerationOptions generation = ReproducibleGeneration();
    generation.Filter = TSmoothType(TAppSettings().FontGenerateFilter);
    generation.Settings.FontGenerationScale = aScale;
    const TGenerationResult generated =
        RunGeneration(font, aTemplate, &aPage.Image, {}, generation);
    ASSERT_TRUE(generated.Errors.empty()) << generated.Errors[0].Message.toStdString();

    const QString chars = PairedCharacters();
    QTemporaryDir dir;
    TCustomTTFExportOptions options;
    SetExportOptions(options, &aTemplate);
    const QString plain = dir.filePath(QStringLiteral("Plain.ttf"));
    const QString kerned = dir.filePath(QStringLiteral("Kerned.ttf"));
    EXPECT_FALSE(ExportFont(font, options, plain));
    const TKerningResult kerning = AddKerning(font);
    ASSERT_TRUE(kerning.Status.Succeeded()) << kerning.FinishedText.toStdString();
    EXPECT_FALSE(ExportFont(font, options, kerned));
    const QString adjusted = dir.filePath(QStringLiteral("Adjusted.ttf"));
    if (aAdjustFactor) {
        ASSERT_TRUE(AdjustFontMetrics(
            font, *aAdjustFactor, 0, [](TProgressThreadEx& aWorker, TActionStatus& aStatus) {
                auto& worker = dynamic_cast<TOpticalMetricsThread&>(aWorker);
                if (worker.ExecuteByQuillmark([](double) {}, [] { return false; }))
                    aStatus.Success();
            }));
        EXPECT_FALSE(ExportFont(font, options, adjusted));
    }

    QJsonArray list;
    for (const QChar c : chars)
        list.append(QString(c));
    QStringList arguments = {QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)),
                             QString::fromLatin1(aHand),
                             QStringLiteral("-liga,-clig,-calt,-dlig"),
                             plain,
                             QString(),
                             kerned,
                             QString()};
    if (aAdjustFactor) arguments << adjusted << QStringLiteral("-kern");
    const ProcessResult read =
        RunProcess(PythonPath(), QStringList{kGapScript, QStringLiteral("--pairs")} + arguments);
    ASSERT_EQ(read.ExitCode, 0) << read.StdErr.toStdString();
    const QJsonArray fonts = QJsonDocument::fromJson(read.StdOut).array();
    ASSERT_EQ(fonts.size(), aAdjustFactor ? 4 : 3);
    const QJsonObject source = fonts[0].toObject();
    int checked = 0, collisions = 0;
    for (auto it = source.begin(); it != source.end(); ++it) {
        // Paper of at least 1/100 em in the handwriting's own font.
        if (it.value().isNull() || it.value().toDouble() <= 0.01) continue;
        ++checked;
        for (const int f : {1, 2}) {
            const QJsonValue gap = fonts[f].toObject()[it.key()];
            if (!gap.isNull() && gap.toDouble() <= 0 && ++collisions <= 12)
                ADD_FAILURE() << it.key().toStdString() << (f == 1 ? " unkerned" : " kerned")
                              << ": " << gap.toDouble() << " em where the handwriting's font has "
                              << it.value().toDouble();
        }
        if (!aAdjustFactor || it.value().toDouble() < 0.02) continue;
        const QJsonValue gap = fonts[3].toObject()[it.key()];
        if (!gap.isNull() && gap.toDouble() <= 0 && ++collisions <= 12)
            ADD_FAILURE() << it.key().toStdString() << " after Adjust Metrics at " << *aAdjustFactor
                          << ": " << gap.toDouble() << " em where the handwriting's font has "
                          << it.value().toDouble();
    }
    EXPECT_GT(checked, 4000);
    EXPECT_EQ(collisions, 0);

    // Clearing the pairs that touched must not space the font wide: the
    // middle gap of the pairs of letters, figures and common marks stays
    // within 1/100 em of what it was before any pair was cleared.
    const QString common = QStringLiteral(".,!?\"'():;-");
    const auto counted = [&](QChar aChar) {
        return aChar.isLetterOrNumber() || common.contains(aChar);
    };
    std::vector<double> all;
    const QJsonObject unkerned = fonts[1].toObject(), withKerning = fonts[2].toObject();
    for (auto it = unkerned.begin(); it != unkerned.end(); ++it)
        if (counted(it.key()[0]) && counted(it.key()[1]) && !it.value().isNull())
            all.push_back(it.value().toDouble());
    ASSERT_GT(all.size(), 4000u);
    if (aMedian) {
        EXPECT_NEAR(Median(all), *aMedian, 0.01) << "the middle gap of the unkerned pairs";
    }

    // Pairs of straight sides: a stem (or a plain vertical side) on the right of
    // the first, on the left of the second. Kerning leaves none of them far
    // wider than such pairs stand unkerned.
    const QString stemsRight = QStringLiteral("dhilmnuHIN");
    const QString stemsLeft = QStringLiteral("bhiklmnprBEHIKLNP");
    std::vector<double> alike;
    for (const QChar a : stemsRight)
        for (const QChar b : stemsLeft)
            if (const QJsonValue gap = unkerned[QString(a) + b]; !gap.isNull())
                alike.push_back(gap.toDouble());
    ASSERT_GT(alike.size(), 150u);
    const double median = Median(alike);
    EXPECT_GT(median, 0.05);
    for (const QChar a : stemsRight)
        for (const QChar b : stemsLeft) {
            const QString pair = QString(a) + b;
            const QJsonValue gap = withKerning[pair];
            EXPECT_TRUE(gap.isNull() || gap.toDouble() <= 1.6 * median)
                << pair.toStdString() << ": " << gap.toDouble() << " em kerned, "
                << unkerned[pair].toDouble() << " em unkerned, where pairs of stems stand "
                << median << " em apart";
        }

    // Lowercase stems among themselves ("ll" in "all", "hello"): a capital's
    // stem stands wider by design, a lowercase one's ascender adds no room.
    const QString lowerRight = QStringLiteral("dhilmnu");
    const QString lowerLeft = QStringLiteral("bhiklmnpr");
    std::vector<double> lower;
    for (const QChar a : lowerRight)
        for (const QChar b : lowerLeft)
            if (const QJsonValue gap = unkerned[QString(a) + b]; !gap.isNull())
                lower.push_back(gap.toDouble());
    ASSERT_GT(lower.size(), 50u);
    const double lowerMedian = Median(lower);
    for (const QChar a : lowerRight)
        for (const QChar b : lowerLeft) {
            const QString pair = QString(a) + b;
            const QJsonValue gap = withKerning[pair];
            EXPECT_TRUE(gap.isNull() || gap.toDouble() <= 1.4 * lowerMedian)
                << pair.toStdString() << ": " << gap.toDouble() << " em kerned, "
                << unkerned[pair].toDouble() << " em unkerned, where lowercase stems stand "
                << lowerMedian << " em apart";
        }
}

}  // namespace

// Every letter, figure and mark beside every other, in two hands. A quotation
// mark stands above most letters and a question mark's hook over them: their
// distances to most letters are negative, and their bearings, the mean of
// those, once let them run into the capitals and ascenders ("H, "T, l", l?,
// ?l). A letter whose arm or bar reaches past the rest of its side (F, T, C,
// E, P, V, Y, f, r, t) or a figure squeezed to the common width once ran into
// the neighbours that stand straight (FB, Fh, Ti, Ca, E8, rx), unkerned and
// kerned; clearing them once widened every pair of a glyph touched by one
// rare neighbour (the tail of "g", the figures), and the font read loose.
// DKG's quotation mark is high and narrow, its question mark wide. Add
// Kerning once opened "ll", "lk", "lb" by half the gap of two stems, the
// ascenders counting as close edges the body of "n" lacks ("hello", "all",
// "will" read loose).
TEST(OpticalSpacingRoad, RealHandsKeepEveryPairClearAndKernStemsAlike) {
    QM_REQUIRE_TOOL("hb-shape");
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QM_REQUIRE_FILE(kHandDkg);
    QM_REQUIRE_FILE(kHandComicNeue);
    TGlobalFontDataScope data;
    std::unique_ptr<TFontTemplate> t(TFontTemplates::CreateBasicCharacterSet());
    struct Case {
        const char* Hand;
        double Scale;
        // The median gap of the unkerned pairs as the program generated these
        // fonts before it cleared touching pairs (measured once on the fonts
        // it then wrote, by this test's own reading), at the size the program
        // writes by default. Written large, a hand reaches further into its
        // neighbours and keeping every pair clear takes more room (DKG at
        // 130 %: about 0.015 em): there the pairs and stems are checked.
        std::optional<double> Median;
        // Adjust Metrics with this factor afterwards, on one font: the
        // tighter the factor, the more pairs only the clearing keeps apart.
        std::optional<int32_t> AdjustFactor;
    };
    const Case cases[] = {{kHandDkg, 100.0, 0.1249, 10},
                          {kHandDkg, 130.0, std::nullopt, std::nullopt},
                          {kHandComicNeue, 100.0, 0.1257, std::nullopt}};
    TTemplatePage page;
    const char* written = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Hand) + " at " + std::to_string(int(c.Scale)) + " %");
        if (written != c.Hand) {
            TPageOptions pageOptions;
            pageOptions.FontFile = QString::fromLatin1(c.Hand);
            page = SynthesiseTemplatePage(*t, 1, pageOptions);
            written = c.Hand;
        }
        ASSERT_FALSE(page.Image.isNull());
        CheckGaps(*t, page, c.Hand, c.Scale, c.Median, c.AdjustFactor);
    }
}
