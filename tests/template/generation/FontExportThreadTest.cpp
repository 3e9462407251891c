#include <gtest/gtest.h>

#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/desktop/ShellHooks.h"
#include "fontio/export/ExportOptions.h"
#include "fontio/export/FontExportThread.h"
#include "fontio/export/OpenTypeExporter.h"
#include "glyph/container/FontContainer.h"
#include "rtl/Streams.h"
#include "support/ExportedFontChecks.h"
#include "support/ExternalTools.h"
#include "support/ReproducibleGeneration.h"
#include "support/TemplatePages.h"
#include "support/TestSupport.h"
#include "template/generation/GenerationRunner.h"
#include "template/model/FontTemplate.h"
#include "template/model/FontTemplates.h"

using namespace qm;
using namespace qm::test;

namespace {

// One font generated from a clean page of the basic template, shared by the tests.
class FontExportThreadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!FileAvailable(QString::fromLatin1(kHandComicNeue))) return;
        fTemplate.reset(TFontTemplates::CreateBasicCharacterSet());
        const TTemplatePage page = SynthesiseTemplatePage(*fTemplate, 1, {});
        fFont = std::make_unique<TFontContainer>();
        const TGenerationResult run =
            RunGeneration(*fFont, *fTemplate, &page.Image, {}, ReproducibleGeneration());
        if (!run.Errors.empty()) fFont.reset();
    }
    static void TearDownTestSuite() {
        fFont.reset();
        fTemplate.reset();
    }
    void SetUp() override {
        QM_REQUIRE_FILE(QString::fromLatin1(kHandComicNeue));
        ASSERT_TRUE(fFont) << "the font was not generated";
    }

    // Runs the worker to its end on this thread, as the progress dialog does,
    // calling aOnProgress with each report on the main thread.
    static TProgressThreadState Run(TAbstractFontExportThread& aThread, QString* aFinishedText,
                                    std::function<void(TProgressThreadEx*)> aOnProgress = {}) {
        aThread.SetOnProgress([&](TProgressThreadEx* aSender, const QString&, int32_t) {
            if (aOnProgress) aOnProgress(aSender);
        });
        aThread.SetOnFinished([&](TProgressThreadEx*, TProgressThreadState, const QString& aText) {
            if (aFinishedText) *aFinishedText = aText;
        });
        aThread.Init();
        aThread.Start();
        aThread.WaitFor();
        return aThread.FinishedState();
    }

    static std::unique_ptr<TFontTemplate> fTemplate;
    static std::unique_ptr<TFontContainer> fFont;
    QTemporaryDir fDir;
};

std::unique_ptr<TFontTemplate> FontExportThreadTest::fTemplate;
std::unique_ptr<TFontContainer> FontExportThreadTest::fFont;

QString SaveBytes(const QByteArray& aBytes, const QString& aPath) {
    QFile file(aPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(aBytes) != aBytes.size()) return {};
    return aPath;
}

// A folder where no new file can be made, also for root: the kernel's sysfs.
QString ReadOnlyFolder(QTemporaryDir& aDir) {
    if (geteuid() == 0) return QStringLiteral("/sys");
    const QString folder = aDir.filePath(QStringLiteral("locked"));
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    return folder;
}

TEST_F(FontExportThreadTest, FileAndStreamAreSaneFonts) {
    QM_REQUIRE_TOOL("ots-sanitize");
    TTrueTypeFontExportThread toFile(fFont.get());
    SetExportOptions(toFile.Options(), fTemplate.get());
    toFile.Options().FileName = fDir.filePath(QStringLiteral("Test.ttf"));
    QString text;
    ASSERT_EQ(Run(toFile, &text), tfCompleted) << text.toStdString();
    EXPECT_EQ(CheckExportedFont(toFile.Options().FileName).Ots, QString());

    TTrueTypeFontExportThread toStream(fFont.get());
    SetExportOptions(toStream.Options(), fTemplate.get());
    toStream.SetExportToStream(true);
    ASSERT_EQ(Run(toStream, &text), tfCompleted) << text.toStdString();
    ASSERT_GT(toStream.Stream().Size(), 0);
    const QString streamed =
        SaveBytes(toStream.Stream().Bytes(), fDir.filePath(QStringLiteral("Stream.ttf")));
    EXPECT_EQ(CheckExportedFont(streamed).Ots, QString());
    // Nothing but the font was left in the folder.
    EXPECT_EQ(QDir(fDir.path()).entryList(QDir::Files).size(), 2);
}

TEST_F(FontExportThreadTest, WebFontLeavesOutLegacyData) {
    QM_REQUIRE_TOOL("ots-sanitize");
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    TWoffExportThread thread(fFont.get());
    SetExportOptions(thread.Options(), fTemplate.get());
    thread.Options().WOFFVersions = 2;
    const QString woff2 = fDir.filePath(QStringLiteral("Test.woff2"));
    thread.Options().FileName = woff2;
    QString text;
    ASSERT_EQ(Run(thread, &text), tfCompleted) << text.toStdString();
    ASSERT_TRUE(QFile::exists(woff2));
    EXPECT_FALSE(QFile::exists(fDir.filePath(QStringLiteral("Test.woff"))));
    const ProcessResult ots = RunProcess(QStringLiteral("ots-sanitize"), {woff2});
    EXPECT_EQ(ots.ExitCode, 0) << ots.StdErr.toStdString();
    const ProcessResult python = RunPython(QStringLiteral(R"(
import sys
from fontTools.ttLib import TTFont
f = TTFont(sys.argv[1])
print("flavor", f.flavor)
print("DSIG", "DSIG" in f)
print("mac", any(t.platformID == 1 for t in f["cmap"].tables))
print("unicode", any(t.platformID in (0, 3) for t in f["cmap"].tables))
)"),
                                           {woff2});
    ASSERT_EQ(python.ExitCode, 0) << python.StdErr.toStdString();
    EXPECT_EQ(python.StdOut, QByteArray("flavor woff2\nDSIG False\nmac False\nunicode True\n"));
}

TEST_F(FontExportThreadTest, CancelLeavesNoFile) {
    for (const bool web : {false, true}) {
        SCOPED_TRACE(web ? "web" : "desktop");
        QTemporaryDir dir;
        std::unique_ptr<TAbstractFontExportThread> thread;
        if (web)
            thread = std::make_unique<TWoffExportThread>(fFont.get());
        else
            thread = std::make_unique<TTrueTypeFontExportThread>(fFont.get());
        SetExportOptions(thread->Options(), fTemplate.get());
        thread->Options().FileName =
            dir.filePath(web ? QStringLiteral("Test.woff2") : QStringLiteral("Test.ttf"));
        int reports = 0;
        // The progress dialog's Cancel, pressed at the first report.
        const TProgressThreadState state = Run(*thread, nullptr, [&](TProgressThreadEx* aSender) {
            if (reports++ == 0) {
                aSender->Abort();
                aSender->Terminate();
            }
        });
        EXPECT_EQ(state, tfAbortedByUser);
        EXPECT_GE(reports, 1);
        EXPECT_TRUE(thread->Aborted());
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                  QStringList());
    }
}

TEST_F(FontExportThreadTest, ReadOnlyFolderFailsWithTheSystemsMessage) {
    TTrueTypeFontExportThread thread(fFont.get());
    SetExportOptions(thread.Options(), fTemplate.get());
    const QString folder = ReadOnlyFolder(fDir);
    thread.Options().FileName = QDir(folder).filePath(QStringLiteral("QuillmarkTest.ttf"));
    QString text;
    EXPECT_EQ(Run(thread, &text), tfError);
    EXPECT_TRUE(text.contains(QStringLiteral("ermission denied"))) << text.toStdString();
    EXPECT_FALSE(QFile::exists(thread.Options().FileName));
}

TEST_F(FontExportThreadTest, FailingHinterIsReportedWithItsExitCode) {
    // A hinter that fails with code 2 and a message of its own.
    const QString hinter = fDir.filePath(QStringLiteral("hinter"));
    ASSERT_FALSE(SaveBytes("#!/bin/sh\necho 'no room for the glyph programs' >&2\nexit 2\n", hinter)
                     .isEmpty());
    QFile::setPermissions(hinter, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    TTrueTypeFontExportThread thread(fFont.get());
    SetExportOptions(thread.Options(), fTemplate.get());
    thread.Options().IncludeHinting = tsvAlways;
    thread.Options().FileName = fDir.filePath(QStringLiteral("Hinted.ttf"));
    thread.Exporter().SetHinterProgram(hinter);
    QString text;
    ASSERT_EQ(Run(thread, &text), tfCompleted) << text.toStdString();
    EXPECT_TRUE(QFile::exists(thread.Options().FileName));
    ASSERT_TRUE(thread.HinterFailed());
    EXPECT_TRUE(thread.HinterFailMsg().startsWith(QStringLiteral("(00000002) ")))
        << thread.HinterFailMsg().toStdString();

    // CheckStatus offers the forum; No opens nothing.
    QString asked;
    SetLocalizedMessageDlg([&](const QString& aMsg, TMsgDlgType aType, const TMsgDlgButtons&, int) {
        EXPECT_EQ(aType, mtWarning);
        asked = aMsg;
        return mrNo;
    });
    thread.CheckStatus();
    SetLocalizedMessageDlg(nullptr);
    EXPECT_TRUE(asked.startsWith(QStringLiteral("The font file has been exported, but hinting")));
    EXPECT_TRUE(asked.endsWith(QStringLiteral("The error message was: ") + thread.HinterFailMsg()));
}

}  // namespace
