// A layout table whose plain storage needs an offset beyond 16 bits: the
// export stores its repeated parts once by itself, and fails naming the
// table when even that needs one.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "fontdata/FontException.h"
#include "fontio/LayoutOracleSupport.h"
#include "fontio/OpenTypeImporter.h"
#include "fontio/export/ExportTestSupport.h"
#include "fontio/export/FontExportThread.h"
#include "glyph/anchors/GlyphAnchors.h"
#include "glyph/container/FontContainer.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/featureset/GlyphClass.h"
#include "layout/gpos/MarkAttachment.h"
#include "layout/runs/GlyphRun.h"
#include "support/ExternalTools.h"
#include "support/TestSupport.h"

namespace qm::test {
namespace {

// 4,200 glyphs in one cursive sub-table, every entry and exit anchor the
// same: fontTools stores that anchor once, and so does our compact storage;
// the plain storage writes it 8,400 times, 50 KB past the 17 KB of the
// sub-table's records.
constexpr int kGlyphs = 4200;

QString MakeFont(const QString& aName) {
    const QString file = TempDir() + QStringLiteral("/") + aName + QStringLiteral(".ttf");
    const ProcessResult made =
        RunProcess(PythonPath(), {QStringLiteral(QM_SOURCE_DIR "/tests/fontio/overflow_fonts.py"),
                                  QStringLiteral("cursive"), file, QString::number(kGlyphs)});
    EXPECT_EQ(made.ExitCode, 0) << made.StdErr.toStdString();
    return file;
}

// Glyph gi is character U+E000 + i.
QString Text(std::initializer_list<int> aGlyphs) {
    QString text;
    for (int i : aGlyphs)
        text += QChar(0xE000 + i);
    return text;
}

QJsonArray OurCursiveLayout(TFontContainer& aFont, const QString& aText) {
    TGlyphRun run(aFont);
    run.AddString(aText, aFont.LayerInstance().Layer());
    run.Prepare(0);
    TOpenTypeFeatureTagRecList tags;
    tags.AddFeature(TOpenTypeFeatureTagRec("curs"));
    for (TScriptSegment* segment : run)
        aFont.FeatureSet().ApplyToRun(*segment, tags, 0, false);
    return OurLayout(run, aFont);
}

// The export with compact layout tables off; the message it fails with, if any.
QString ExportPlain(TFontContainer& aFont, const QString& aName, QString* aWritten) {
    TExportSettingsGuard settings;
    const bool compact = settings->FontExportCompressOTLF;
    settings->FontExportCompressOTLF = false;
    QString message;
    try {
        *aWritten = ExportEveryGlyph(aFont, aName);
    } catch (const FontException& e) {
        message = e.Message();
    }
    settings->FontExportCompressOTLF = compact;
    return message;
}

class LayoutOverflowExportTest : public TFontDataSuite<> {};

// The plain storage overflows, the compact one fits: the export writes the
// compact one with the setting off, and the written font shapes as the
// original in hb-shape and in ours.
TEST_F(LayoutOverflowExportTest, APlainOverflowIsWrittenCompact) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    QM_REQUIRE_TOOL("hb-shape");
    QM_REQUIRE_TOOL("ots-sanitize");
    const QString original = MakeFont(QStringLiteral("SharedAnchors"));
    TFontContainer font;
    TOpenTypeImporter(&font).ImportFromFile(original);
    QString written;
    ASSERT_EQ(ExportPlain(font, QStringLiteral("SharedAnchors-out"), &written), QString());
    // ots-sanitize alone: the full fontTools check of every glyph costs seconds.
    const ProcessResult ots = RunProcess(QStringLiteral("ots-sanitize"), {written});
    EXPECT_EQ(ots.ExitCode, 0) << ots.StdErr.toStdString() << ots.StdOut.toStdString();
    const QStringList options{HbFeaturesOption(QStringLiteral("curs"))};
    for (const QString& text : {Text({0, 100, 4199, 2}), Text({4100, 57})}) {
        const QJsonArray expected = HbLayout(original, text, options);
        EXPECT_NE(expected, HbLayout(original, text, {HbFeaturesOption(QString())}));
        EXPECT_EQ(HbLayout(written, text, options), expected) << Compact(expected).toStdString();
        EXPECT_EQ(OurCursiveLayout(font, text), expected) << Compact(expected).toStdString();
    }
}

// A mark-to-base sub-table of 128 mark classes and 257 bases: its base array
// of 257 x 128 offsets holds 65,794 bytes by itself, so the anchors after it
// lie beyond 65,535 bytes from its start in any storage, shared or not.
// fontTools splits such a sub-table: the font holds b0 alone, the other
// bases join it here, without anchors (a row of null offsets each).
// Saved as Save Font saves it over a file already there, the compact storage
// not chosen (so both are tried): the save fails, names the table and the
// lookup, and leaves the file as it was.
TEST_F(LayoutOverflowExportTest, AnOverflowOfTheCompactStorageFailsTheSave) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    constexpr int kMarks = 128;
    constexpr int kBases = 257;
    const QString original = TempDir() + QStringLiteral("/BaseArrayOverflow.ttf");
    const ProcessResult made =
        RunProcess(PythonPath(), {QStringLiteral(QM_SOURCE_DIR "/tests/fontio/overflow_fonts.py"),
                                  QStringLiteral("markbase"), original, QString::number(kMarks),
                                  QString::number(kBases)});
    ASSERT_EQ(made.ExitCode, 0) << made.StdErr.toStdString();
    TFontContainer font;
    TOpenTypeImporter(&font).ImportFromFile(original);
    TGPOSMarkToXXXLookupSub* sub = nullptr;
    for (TAbstractFeatureSetLookup* lookup : font.FeatureSet().Lookups())
        for (TAbstractFeatureSetLookupSub* candidate : lookup->SubTables())
            if (auto* found = dynamic_cast<TGPOSMarkToXXXLookupSub*>(candidate)) sub = found;
    ASSERT_NE(sub, nullptr);
    TGlyphClassList& classes = font.FeatureSet().GlyphClasses();
    for (int i = 1; i < kBases; ++i)
        sub->Base().Add(classes.ForceByGlyph(font.Items(1 + kMarks + i)));

    const QString existing = TempDir() + QStringLiteral("/BaseArrayOverflow-saved.ttf");
    const QByteArray before = QByteArrayLiteral("an earlier save");
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(before), before.size());
    }
    TExportSettingsGuard settings;
    settings->FontExportCompressOTLF = false;
    settings->FontExportExcludeUnusedGlyphs = false;
    TTrueTypeFontExportThread save(&font);
    save.Options().IncludeHinting = tsvNever;
    save.Options().FileName = existing;
    TProgressThreadState state = tfBusy;
    QString text;
    save.SetOnFinished([&](TProgressThreadEx*, TProgressThreadState aState, const QString& aText) {
        state = aState;
        text = aText;
    });
    save.Init();
    save.Start();
    save.WaitFor();
    EXPECT_EQ(state, tfError);
    EXPECT_EQ(save.FinishedState(), tfError);
    // The table and the lookup, in the numbering of font tools (the font's
    // kerning lookup is the first); nothing of the optimiser's own pieces.
    EXPECT_EQ(text, QStringLiteral("The GPOS table is too large to be written: a sub-table needs "
                                   "an offset beyond 65535 bytes even with its repeated parts "
                                   "stored once, in lookup 1 (mark-to-base)."));
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

}  // namespace
}  // namespace qm::test
