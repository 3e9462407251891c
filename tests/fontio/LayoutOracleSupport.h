#pragma once

// What the tests of imported fonts' layout share: their fontTools oracles,
// hb-shape's glyphs and ours in one form, and a suite with the program's font
// data loaded.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <memory>

#include "fontio/export/ExportOptions.h"
#include "fontio/export/ExportTestSupport.h"
#include "fontio/export/OpenTypeExporter.h"
#include "glyph/GlyphTestSupport.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "layout/runs/GlyphRun.h"
#include "support/ExternalTools.h"
#include "support/TestData.h"
#include "support/TestSupport.h"
#include "variations/masters/FontMasters.h"

namespace qm::test {

// Every feature hb-shape applies by default, switched off: a case names the
// features it shapes with.
inline constexpr char kHbDefaultFeaturesOff[] =
    "-kern,-liga,-clig,-calt,-ccmp,-locl,-mark,-mkmk,-rlig,-rvrn,-curs,-dist,-abvm,-blwm,-ltra,"
    "-ltrm,-frac,-numr,-dnom,-rclt,-init,-medi,-fina,-isol";

// The fontTools script aScript of tests/fontio run in aMode on aRequest.
inline QJsonObject RunFontioOracle(const char* aScript, const QString& aMode,
                                   const QJsonObject& aRequest) {
    const ProcessResult result =
        RunProcess(PythonPath(),
                   {QStringLiteral(QM_SOURCE_DIR "/tests/fontio/") + QLatin1String(aScript), aMode},
                   QJsonDocument(aRequest).toJson());
    EXPECT_EQ(result.ExitCode, 0) << result.StdErr.toStdString();
    return QJsonDocument::fromJson(result.StdOut).object();
}

// hb-shape's glyphs of aText with aOptions (features, variations), in visual
// order: per glyph its id and where it is drawn, [id, pen + dx, dy]. aAdvance,
// when given, receives the pen's end.
inline QJsonArray HbLayout(const QString& aFile, const QString& aText,
                           const QStringList& aOptions = {}, int* aAdvance = nullptr) {
    QStringList arguments{QStringLiteral("--output-format=json"), QStringLiteral("--no-clusters"),
                          QStringLiteral("--no-glyph-names")};
    arguments << aOptions << aFile << aText;
    const ProcessResult hb = RunProcess(QStringLiteral("hb-shape"), arguments);
    EXPECT_EQ(hb.ExitCode, 0) << hb.StdErr.toStdString();
    QJsonArray glyphs;
    int pen = 0;
    for (const QJsonValue& value : QJsonDocument::fromJson(hb.StdOut).array()) {
        const QJsonObject glyph = value.toObject();
        glyphs.append(QJsonArray{glyph["g"], pen + glyph["dx"].toInt(), glyph["dy"]});
        pen += glyph["ax"].toInt();
    }
    if (aAdvance != nullptr) *aAdvance = pen;
    return glyphs;
}

// hb-shape's --features with its defaults off and aFeatures (comma-separated) on.
inline QString HbFeaturesOption(const QString& aFeatures) {
    return QStringLiteral("--features=%1%2")
        .arg(QLatin1String(kHbDefaultFeaturesOff),
             aFeatures.isEmpty() ? QString() : u',' + aFeatures);
}

// Our run laid out after its features were applied, in the form of HbLayout
// but in logical order.
inline QJsonArray OurLayout(TGlyphRun& aRun, TFontContainer& aFont) {
    aRun.CalcPositions(TRect{0, 0, 1000000, 100000}, 1.0, TPointF{0, 0}, true, false,
                       wmHorizontalTB, aFont.FontMasters().DefaultMaster()->Metrics(), false, false,
                       gdmMonochrome);
    QJsonArray result;
    for (const TScriptSegment* segment : aRun)
        for (const TGlyphPositioning* slot : *segment)
            result.append(QJsonArray{slot->Glyph()->GlyphIndex(), qRound(slot->Left()),
                                     qRound(-slot->Base())});
    return result;
}

// The glyph ids of a layout.
inline QStringList GlyphIdsOf(const QJsonArray& aLayout) {
    QStringList ids;
    for (const QJsonValue& glyph : aLayout)
        ids << QString::number(glyph.toArray()[0].toInt());
    return ids;
}

inline QString Compact(const QJsonArray& aArray) {
    return QString::fromUtf8(QJsonDocument(aArray).toJson(QJsonDocument::Compact));
}

// aFont written to the temporary folder as aName.ttf with every glyph, so that
// the glyph ids stay those of the imported original: no hinting, release glyph
// names, as a variable font when asked. The file's path.
inline QString ExportEveryGlyph(TFontContainer& aFont, const QString& aName,
                                bool aVariable = false) {
    TExportSettingsGuard settings;
    settings->FontExportExcludeUnusedGlyphs = false;
    TCustomTTFExportOptions options;
    options.IncludeHinting = tsvNever;
    options.IncludeGlyphNames = gnsRelease;
    options.AutoCalcs =
        aVariable ? decltype(options.AutoCalcs){} : decltype(options.AutoCalcs){eacMetrics};
    options.ExportVar = aVariable ? evVariable : evSingleInstance;
    const QString written = TempDir() + QStringLiteral("/") + aName + QStringLiteral(".ttf");
    TOpenTypeExporter(&aFont, &options).ExportToFile(written);
    return written;
}

// A suite whose tests shape text: the Unicode data and glyph names loaded once.
template <typename TBase = ::testing::Test>
class TFontDataSuite : public TBase {
protected:
    static void SetUpTestSuite() { sFontData = std::make_unique<TGlobalFontDataScope>(); }
    static void TearDownTestSuite() { sFontData.reset(); }
    static inline std::unique_ptr<TGlobalFontDataScope> sFontData;
};

}  // namespace qm::test
