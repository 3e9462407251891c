// Shaping with the layout features of an imported font: the kern feature of
// DejaVu Sans as the importer reads it, against hb-shape on the same file,
// in fresh runs and in one run shaping text after text.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <memory>

#include "fontio/OpenTypeImporter.h"
#include "glyph/GlyphTestSupport.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/runs/GlyphRun.h"
#include "layout/runs/RecycledBlocks.h"
#include "support/ExternalTools.h"
#include "support/TestSupport.h"
#include "variations/masters/BaseLayer.h"

namespace qm::test {
namespace {

const char kDejaVuSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Every default feature of hb-shape but kern, switched off.
const char kFeatures[] =
    "kern,-liga,-clig,-calt,-ccmp,-locl,-mark,-mkmk,-rlig,-rvrn,-curs,-dist,-abvm,-blwm,-ltra,"
    "-ltrm,-frac,-numr,-dnom,-rclt";

TEST(ImportedFontShapingTest, KernOfDejaVuSansMatchesHbShape) {
    QM_REQUIRE_FILE(QString::fromLatin1(kDejaVuSans));
    QM_REQUIRE_TOOL("hb-shape");
    TGlobalFontDataScope fontData;
    TFontContainer font;
    TOpenTypeImporter importer(&font);
    importer.ImportFromFile(QString::fromLatin1(kDejaVuSans));

    const QStringList texts{
        QStringLiteral("AVATAR Yoyo; To be, or not to be. Wave LT Vo P."),
        QStringLiteral("\"Quote\" 'single' Fly away! Type your 1234567890 (x) [y] {z}"),
        QStringLiteral("We Were Trying: Kerning, Av Aw Ay Ta Te To Tr Tu Tw Ty Va Ve Vo"),
        QStringLiteral("LY L' F, P. r. y, v. w. f? x-y k\" A\" T\" 7/4 11:00 $5"),
    };
    QStringList expected;
    for (const QString& text : texts) {
        const ProcessResult hb = RunProcess(
            QStringLiteral("hb-shape"),
            {QStringLiteral("--output-format=json"), QStringLiteral("--no-glyph-names"),
             QStringLiteral("--features=") + kFeatures, QString::fromLatin1(kDejaVuSans), text});
        ASSERT_EQ(hb.ExitCode, 0) << hb.StdErr.toStdString();
        QJsonArray glyphs;
        for (const QJsonValue& value : QJsonDocument::fromJson(hb.StdOut).array()) {
            const QJsonObject glyph = value.toObject();
            glyphs.append(QJsonArray{glyph["g"], glyph["ax"], glyph["dx"], glyph["dy"]});
        }
        expected << QString::fromUtf8(QJsonDocument(glyphs).toJson(QJsonDocument::Compact));
    }

    // A run per text, and then one run shaping every text in turn in memory
    // it keeps (as a release build does): its slots and trace nodes reuse
    // the blocks of the text before.
    const bool keeping = TRecycledBlocks::Keeping();
    int kerned = 0;
    for (const bool oneRun : {false, true}) {
        SCOPED_TRACE(oneRun ? "one run" : "a run per text");
        TRecycledBlocks::SetKeeping(oneRun || keeping);
        std::unique_ptr<TGlyphRun> run;
        for (qsizetype i = 0; i < texts.size(); ++i) {
            if (run == nullptr || !oneRun)
                run = std::make_unique<TGlyphRun>(font);
            else
                run->ClearAndInit(false);
            // Clearing frees every block, so the run starts its memory anew.
            EXPECT_EQ(run->Memory().LiveBlocks(), 0u);
            run->AddString(texts[i], font.LayerInstance().Layer());
            run->Prepare(0);
            TOpenTypeFeatureTagRecList tags;
            tags.AddFeature(TOpenTypeFeatureTagRec("kern"));
            for (TScriptSegment* segment : *run)
                font.FeatureSet().ApplyToRun(*segment, tags, 0, false);
            QJsonArray actual;
            for (const TScriptSegment* segment : *run) {
                for (const TGlyphPositioning* slot : *segment) {
                    actual.append(QJsonArray{slot->Glyph()->GlyphIndex(),
                                             slot->AdvanceWidth() + slot->XAdvance,
                                             slot->XPlacementVal, slot->YPlacement});
                    if (slot->XAdvance != 0) ++kerned;
                }
            }
            EXPECT_EQ(QString::fromUtf8(QJsonDocument(actual).toJson(QJsonDocument::Compact)),
                      expected[i])
                << texts[i].toStdString();
        }
        if (oneRun) {
            EXPECT_GT(run->Memory().LiveBlocks(), 0u);
        }
    }
    TRecycledBlocks::SetKeeping(keeping);
    EXPECT_GT(kerned, 40);
}

}  // namespace
}  // namespace qm::test
