// Shaping with the layout features of an imported font: the kern feature of
// DejaVu Sans as the importer reads it, against hb-shape on the same file.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "fontio/OpenTypeImporter.h"
#include "glyph/GlyphTestSupport.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/runs/GlyphRun.h"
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
    int kerned = 0;
    for (const QString& text : texts) {
        const ProcessResult hb = RunProcess(
            QStringLiteral("hb-shape"),
            {QStringLiteral("--output-format=json"), QStringLiteral("--no-glyph-names"),
             QStringLiteral("--features=") + kFeatures, QString::fromLatin1(kDejaVuSans), text});
        ASSERT_EQ(hb.ExitCode, 0) << hb.StdErr.toStdString();
        QJsonArray expected;
        for (const QJsonValue& value : QJsonDocument::fromJson(hb.StdOut).array()) {
            const QJsonObject glyph = value.toObject();
            expected.append(QJsonArray{glyph["g"], glyph["ax"], glyph["dx"], glyph["dy"]});
        }

        TGlyphRun run(font);
        run.AddString(text, font.LayerInstance().Layer());
        run.Prepare(0);
        TOpenTypeFeatureTagRecList tags;
        tags.AddFeature(TOpenTypeFeatureTagRec("kern"));
        for (TScriptSegment* segment : run)
            font.FeatureSet().ApplyToRun(*segment, tags, 0, false);
        QJsonArray actual;
        for (const TScriptSegment* segment : run) {
            for (const TGlyphPositioning* slot : *segment) {
                actual.append(QJsonArray{slot->Glyph()->GlyphIndex(),
                                         slot->AdvanceWidth() + slot->XAdvance, slot->XPlacementVal,
                                         slot->YPlacement});
                if (slot->XAdvance != 0) ++kerned;
            }
        }
        EXPECT_EQ(QString::fromUtf8(QJsonDocument(actual).toJson(QJsonDocument::Compact)),
                  QString::fromUtf8(QJsonDocument(expected).toJson(QJsonDocument::Compact)))
            << text.toStdString();
    }
    EXPECT_GT(kerned, 20);
}

}  // namespace
}  // namespace qm::test
