// The side bearings and the kerning of a font generated from the two filled-in
// pages of the "Basic and Extended Characters" template, against the values
// recorded before the measuring engine was made fast: every bearing, every
// kerning class and every pair value must stay as it was. The record lives in
// tests/data/optical/two-pages.json; QM_WRITE_OPTICAL_RECORD=<file> writes the
// values of this build there instead of comparing.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "fontio/export/ExportOptions.h"
#include "glyph/GlyphTestSupport.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/OutlineMetrics.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/featureset/GlyphClass.h"
#include "layout/gpos/PairAdjustment.h"
#include "support/ReproducibleGeneration.h"
#include "support/TemplatePages.h"
#include "support/TestData.h"
#include "template/metrics/OpticalMetrics.h"
#include "template/model/FontTemplate.h"
#include "template/model/FontTemplates.h"

using namespace qm;
using namespace qm::test;

namespace {

QString GlyphNames(const TGlyphClass& aClass) {
    QStringList names;
    for (const TGlyphContainer* glyph : aClass.Glyphs())
        names << glyph->Name();
    return names.join(QLatin1Char(' '));
}

// Every mapped glyph's bearings by name, then the Auto Kern pairs as the
// glyphs of both classes and the value.
QJsonObject SpacingAndKerning(TFontContainer& aFont) {
    QJsonObject bearings;
    for (TGlyphContainer* glyph : aFont)
        if (FirstCodePointOf(*glyph) > 0)
            bearings[glyph->Name()] = QJsonArray{glyph->DefaultMetrics()->IntValueLSB(),
                                                 glyph->DefaultMetrics()->IntValueRSB()};
    QJsonArray pairs;
    const TKerningResult kerning = AddKerning(aFont);
    EXPECT_TRUE(kerning.Status.Succeeded()) << kerning.FinishedText.toStdString();
    if (auto* lookup = static_cast<TGPOSPairLookup*>(
            aFont.FeatureSet().Lookups().FindByName(QStringLiteral("latn_kern"))))
        for (TAbstractFeatureSetLookupSub* s : lookup->SubTables())
            for (TGPOSPair* pair : static_cast<TGPOSPairLookupSub*>(s)->Items())
                pairs.append(QJsonArray{GlyphNames(*pair->ClassFirst()),
                                        GlyphNames(*pair->ClassSecond()),
                                        pair->LayersFirst().DefaultValue().XAdvance});
    return {{QStringLiteral("bearings"), bearings}, {QStringLiteral("pairs"), pairs}};
}

}  // namespace

TEST(OpticalRecord, TwoPageGenerationKeepsItsBearingsAndKerning) {
    QM_REQUIRE_FILE(TPageOptions().FontFile);
    // The program's Unicode data: without it the extended Latin letters get no
    // spacing. The record names the glyphs as the glyph-name lists do ("A");
    // the program, without them, names them after their code points
    // ("uni0041") and spaces and kerns them alike.
    TGlyphNameListsScope data;
    std::unique_ptr<TFontTemplate> t(TFontTemplates::CreateBasicAndExtendedCharacters());
    QTemporaryDir dir;
    QStringList files;
    for (int page = 1; page <= t->NumPages(); ++page) {
        TPageOptions options;
        options.Jitter = 0.02;
        options.Seed = uint32_t(page);
        const TTemplatePage image = SynthesiseTemplatePage(*t, page, options);
        ASSERT_FALSE(image.Image.isNull());
        files << dir.filePath(QStringLiteral("page%1.png").arg(page));
        ASSERT_TRUE(image.Image.save(files.back()));
    }
    TFontContainer font;
    // The threshold the automatic choice takes on white paper, chosen: the
    // glyphs are traced as thresholded, as when the record was made (the
    // automatic choice moves their edges to the half-ink line since).
    TGenerationOptions generation = ReproducibleGeneration();
    generation.Threshold = 200;
    const TGenerationResult generated = RunGeneration(font, *t, nullptr, files, generation);
    ASSERT_TRUE(generated.Errors.empty()) << generated.Errors[0].Message.toStdString();
    const QJsonObject found = SpacingAndKerning(font);

    const QString target = qEnvironmentVariable("QM_WRITE_OPTICAL_RECORD");
    if (!target.isEmpty()) {
        QFile out(target);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QJsonDocument(found).toJson(QJsonDocument::Compact));
        GTEST_SKIP() << "written to " << target.toStdString();
    }
    const QJsonObject expected = JsonFixture(QStringLiteral("optical/two-pages.json"));
    ASSERT_FALSE(expected.isEmpty());

    const QJsonObject was = expected[QStringLiteral("bearings")].toObject();
    const QJsonObject now = found[QStringLiteral("bearings")].toObject();
    EXPECT_EQ(now.size(), was.size());
    EXPECT_GT(was.size(), 180) << "the extended letters are spaced too";
    int moved = 0;
    for (auto it = was.begin(); it != was.end(); ++it)
        if (now.value(it.key()) != it.value() && ++moved <= 10)
            ADD_FAILURE() << it.key().toStdString() << ": "
                          << QJsonDocument(now.value(it.key()).toArray()).toJson().toStdString()
                          << " for "
                          << QJsonDocument(it.value().toArray()).toJson().toStdString();
    EXPECT_EQ(moved, 0);

    const QJsonArray pairsWere = expected[QStringLiteral("pairs")].toArray();
    const QJsonArray pairsNow = found[QStringLiteral("pairs")].toArray();
    EXPECT_EQ(pairsNow.size(), pairsWere.size());
    int changed = 0;
    for (qsizetype i = 0; i < std::min(pairsNow.size(), pairsWere.size()); ++i)
        if (pairsNow[i] != pairsWere[i] && ++changed <= 10)
            ADD_FAILURE() << "pair " << i << ": "
                          << QJsonDocument(pairsNow[i].toArray()).toJson().toStdString()
                          << " for "
                          << QJsonDocument(pairsWere[i].toArray()).toJson().toStdString();
    EXPECT_EQ(changed, 0);
}

// Pairs measured on one thread or spread over four give the same font, byte for byte.
TEST(OpticalRecord, OneThreadAndFourGiveTheSameKernedFont) {
    QM_REQUIRE_FILE(TPageOptions().FontFile);
    TGlobalFontDataScope data;
    struct TRestore {
        ~TRestore() { TOpticalMetrics::SetThreadCount(0); }
    } restore;
    std::unique_ptr<TFontTemplate> t(TFontTemplates::CreateBasicCharacterSet());
    const TTemplatePage page = SynthesiseTemplatePage(*t, 1, {});
    ASSERT_FALSE(page.Image.isNull());
    QTemporaryDir dir;
    QByteArray fonts[2];
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        TOpticalMetrics::SetThreadCount(threads);
        TFontContainer font;
        const TGenerationResult generated =
            RunGeneration(font, *t, &page.Image, {}, ReproducibleGeneration());
        ASSERT_TRUE(generated.Errors.empty()) << generated.Errors[0].Message.toStdString();
        ASSERT_TRUE(AddKerning(font).Status.Succeeded());
        TCustomTTFExportOptions options;
        SetExportOptions(options, t.get());
        const QString file = dir.filePath(QStringLiteral("threads%1.ttf").arg(threads));
        EXPECT_FALSE(ExportFont(font, options, file, ReproducibleGeneration().Clock));
        QFile in(file);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        fonts[threads == 1 ? 0 : 1] = in.readAll();
    }
    EXPECT_GT(fonts[0].size(), 10000);
    EXPECT_TRUE(fonts[0] == fonts[1]);
}
