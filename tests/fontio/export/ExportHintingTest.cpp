/*
 * Exports a small font with hinting switched on and checks the written file, what the exporter
 * says about the hinter, and the files left behind. One test runs the real hinter; the others put
 * a shell script in its place that fails, records its arguments or hangs. A failed or overdue
 * hinter still leaves a valid unhinted font, while an abort raises and leaves no font. Scripts and
 * their notes live in a folder apart from the target's, so that the target's folder can be checked
 * for stray files.
 */
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <cerrno>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "fontio/export/ExportOptions.h"
#include "fontio/export/ExportTestSupport.h"
#include "fontio/export/OpenTypeExporter.h"
#include "glyph/container/FontContainer.h"
#include "support/ExportedFontChecks.h"
#include "support/TestSupport.h"

namespace qm {
namespace {

// A stand-in hinter: the shell text runs with the program's arguments.
QString WriteHinter(const QString& aFolder, const QByteArray& aScript) {
    const QString path = aFolder + QStringLiteral("/hinter.sh");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + aScript + "\n");
    // Closing flushes the buffered text and gives up the write handle; Linux can refuse to execute
    // a file that is still open for writing.
    file.close();
    // Without the execute permission the script could not be started, and every case would look
    // like a missing program.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

QStringList TablesOf(const QString& aFontFile) {
    const test::ProcessResult result =
        test::RunPython(QStringLiteral("import sys\nfrom fontTools.ttLib import TTFont\n"
                                       "print(','.join(sorted(TTFont(sys.argv[1]).keys())))"),
                        {aFontFile});
    // Trimming takes off the newline of print. The space that ends the tag "cvt " survives,
    // because tags such as glyf sort after it.
    return QString::fromUtf8(result.StdOut).trimmed().split(QLatin1Char(','));
}

// Shared set-up for the hinting tests: the tools they need, options that ask for hinting, and a
// new folder with the target path in it. Tests that loop over cases call SetUp again for each one.
class ExportHintingTest : public ::testing::Test {
protected:
    void SetUp() override {
        QM_REQUIRE_TOOL("ttfautohint");
        QM_REQUIRE_TOOL("ots-sanitize");
        QM_REQUIRE_PYTHON_MODULE("fontTools");
        fOptions.IncludeHinting = tsvAlways;
        fOptions.IncludeGlyphNames = gnsRelease;
        fFolder = test::TempDir();
        fTarget = fFolder + QStringLiteral("/hinted.ttf");
    }
    // Only the target (and what a test put there itself) remains in the folder.
    void ExpectOnlyTarget(const QStringList& aOthers = {}) {
        QStringList expected = aOthers;
        expected << QStringLiteral("hinted.ttf");
        expected.sort();
        // Hidden files are listed too, so a temporary with a leading dot would be noticed. Both
        // lists are sorted by name, which leaves only the contents to differ.
        EXPECT_EQ(QDir(fFolder).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
    }
    test::TExportSettingsGuard fSettings;
    TCustomTTFExportOptions fOptions;
    QString fFolder, fTarget;
};

TEST_F(ExportHintingTest, HintedFontCarriesHintingTables) {
    std::unique_ptr<TFontContainer> font = test::MakeFont();
    TOpenTypeExporter exporter(font.get(), &fOptions);
    std::vector<int32_t> progress;
    exporter.fOnProgress = [&](TObjectEx*, const QString&, int32_t aValue, bool) {
        progress.push_back(aValue);
    };
    exporter.ExportToFile(fTarget);
    EXPECT_FALSE(exporter.DidHintingFail()) << exporter.HintMessage().toStdString();
    const test::TExportedFontReport report = test::CheckExportedFont(fTarget);
    EXPECT_EQ(report.Ots, QString());
    EXPECT_EQ(report.FontTools, QString());
    const QStringList tables = TablesOf(fTarget);
    for (const char* tag : {"fpgm", "prep", "cvt "})
        EXPECT_TRUE(tables.contains(QLatin1String(tag))) << tag;
    // 99 has to be reported at some point, and 100 has to be the very last value.
    EXPECT_TRUE(std::find(progress.begin(), progress.end(), 99) != progress.end());
    EXPECT_EQ(progress.back(), 100);
    ExpectOnlyTarget();
}

TEST_F(ExportHintingTest, FailedHintingKeepsTheUnhintedFont) {
    struct Case {
        const char* Name;
        QByteArray Script;  // empty: no program at all
        // The expected HintExitCode: the program's own code if it ends with a failure, otherwise
        // -1. A script that exits with 0 but writes no output therefore counts as -1.
        int32_t Code;
        bool NoTemporaryFolder = false;  // the hinter's files cannot be made
    };
    for (const Case& c :
         {Case{"missing program", {}, -1}, Case{"exit 3", "exit 3", 3},
          Case{"no output", "exit 0", -1}, Case{"no temporary folder", "exit 0", -1, true}}) {
        SCOPED_TRACE(c.Name);
        // A new folder for each case, so that a font written by the case before cannot satisfy the
        // checks.
        SetUp();
        std::unique_ptr<TFontContainer> font = test::MakeFont();
        TOpenTypeExporter exporter(font.get(), &fOptions);
        const QString scripts = test::TempDir();
        exporter.SetHinterProgram(c.Script.isEmpty() ? scripts + QStringLiteral("/none")
                                                     : WriteHinter(scripts, c.Script));
        {
            // Qt takes its temporary folder from TMPDIR, and "/gone" is never created. The
            // variable is put back right after the export, since the checks and the next case need
            // temporary files themselves. A null value means it was not set at all, which differs
            // from set but empty, hence the two ways back.
            const QByteArray saved = qgetenv("TMPDIR");
            if (c.NoTemporaryFolder)
                qputenv("TMPDIR", (scripts + QStringLiteral("/gone")).toUtf8());
            exporter.ExportToFile(fTarget);
            if (saved.isNull())
                qunsetenv("TMPDIR");
            else
                qputenv("TMPDIR", saved);
        }
        EXPECT_TRUE(exporter.DidHintingFail());
        EXPECT_EQ(exporter.HintExitCode(), c.Code);
        if (c.NoTemporaryFolder) {
            // Only the start is compared; the text in the brackets depends on the cause.
            EXPECT_TRUE(exporter.HintMessage().startsWith(
                QStringLiteral("The hinter's files could not be written (")))
                << exporter.HintMessage().toStdString();
        }
        // The font must be there without the hinter's tables and still pass the sanitizer: a
        // failure costs the hinting, not the export.
        EXPECT_FALSE(TablesOf(fTarget).contains(QStringLiteral("fpgm")));
        EXPECT_EQ(test::CheckExportedFont(fTarget).Ots, QString());
        ExpectOnlyTarget();
    }
}

TEST_F(ExportHintingTest, SymbolOptionWhenNoLatinLowercaseO) {
    struct Case {
        const char* Name;
        bool DropO;
        bool Symbol;
    };
    for (const Case& c : {Case{"with o", false, false}, Case{"without o", true, true}}) {
        SCOPED_TRACE(c.Name);
        SetUp();
        std::vector<test::TOracleGlyph> glyphs = test::LatinGlyphs();
        // Glyph 1 gets the code of p (0x70), so no glyph answers to o while the number of glyphs
        // stays the same.
        if (c.DropO) glyphs[1].Codepoints = {0x70};
        std::unique_ptr<TFontContainer> font = test::MakeFont(glyphs);
        const QString scripts = test::TempDir();
        const QString record = scripts + QStringLiteral("/arguments");
        TOpenTypeExporter exporter(font.get(), &fOptions);
        // The script notes its first argument, then walks through all of them, keeping the last
        // two: for "--symbol in out" the loop ends with input=in and output=out. Copying one to
        // the other gives the exporter a usable font, so the hinting counts as done.
        exporter.SetHinterProgram(WriteHinter(
            scripts, "echo \"$1\" > '" + record.toUtf8() +
                         "'\nfor a; do input=$output; output=$a; done\ncp \"$input\" \"$output\""));
        exporter.ExportToFile(fTarget);
        EXPECT_FALSE(exporter.DidHintingFail());
        EXPECT_EQ(test::ReadFile(record).trimmed() == "--symbol", c.Symbol);
    }
}

TEST_F(ExportHintingTest, AbortDuringHintingKillsTheHinterAndLeavesNoTemporaryFile) {
    std::unique_ptr<TFontContainer> font = test::MakeFont();
    const QString scripts = test::TempDir();
    const QString pidFile = scripts + QStringLiteral("/pid");
    TOpenTypeExporter exporter(font.get(), &fOptions);
    // The hinter's input and output are its last two arguments.
    const QString files = scripts + QStringLiteral("/files");
    // The file names are written before the process number, and that number appears under its
    // final name by a rename, so whoever sees the file finds both notes complete. exec makes sleep
    // take over the shell's process; otherwise the number would name the shell, and sleep could
    // outlive it.
    exporter.SetHinterProgram(
        WriteHinter(scripts,
                    "for a; do input=$output; output=$a; done\nprintf '%s\\n%s\\n' \"$input\" "
                    "\"$output\" > '" +
                        files.toUtf8() + "'\necho $$ > '" + pidFile.toUtf8() + ".part'\nmv '" +
                        pidFile.toUtf8() + ".part' '" + pidFile.toUtf8() + "'\nexec sleep 60"));
    // ExportToFile blocks this thread while the hinter runs, so the abort has to come from
    // another. Waiting for the number's file makes sure that the hinter has started.
    std::thread aborter([&] {
        while (!QFile::exists(pidFile))
            QThread::msleep(5);
        exporter.Abort();
    });
    const QString message = test::MessageOf([&] { exporter.ExportToFile(fTarget); });
    aborter.join();
    EXPECT_EQ(message, QStringLiteral("ETTFExportAborted: "));
    const pid_t pid = pid_t(test::ReadFile(pidFile).trimmed().toInt());
    // Must hold before the call below, as kill with 0 addresses the whole process group of the
    // test.
    ASSERT_GT(pid, 0);
    // Signal 0 sends nothing and only asks whether the process exists. ESRCH means that it has
    // ended and been waited for; a zombie would still be found.
    EXPECT_EQ(kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_TRUE(QDir(fFolder).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // The hinter's two files were temporaries outside the user's folder, and
    // are gone too.
    const QStringList hinterFiles =
        QString::fromUtf8(test::ReadFile(files)).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(hinterFiles.size(), 2);
    for (const QString& file : hinterFiles) {
        EXPECT_TRUE(file.startsWith(QDir::tempPath() + u'/')) << file.toStdString();
        EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
    }
}

// A hinter that never ends is ended at the exporter's time limit (none here),
// and the font is written unhinted as after any other failure.
TEST_F(ExportHintingTest, HangingHinterIsEndedAtTheTimeLimit) {
    std::unique_ptr<TFontContainer> font = test::MakeFont();
    const QString scripts = test::TempDir();
    const QString pidFile = scripts + QStringLiteral("/pid");
    TOpenTypeExporter exporter(font.get(), &fOptions);
    // No rename is needed here, because the number is read only after the export has returned.
    exporter.SetHinterProgram(
        WriteHinter(scripts, "echo $$ > '" + pidFile.toUtf8() + "'\nexec sleep 600"));
    // A limit of zero runs out at once, so the test does not have to wait for it.
    exporter.SetHinterTimeLimit(std::chrono::milliseconds(0));
    exporter.ExportToFile(fTarget);
    EXPECT_TRUE(exporter.DidHintingFail());
    EXPECT_EQ(exporter.HintExitCode(), -1);
    EXPECT_EQ(exporter.HintMessage(), QStringLiteral("The hinter did not finish within 0 seconds"));
    EXPECT_FALSE(TablesOf(fTarget).contains(QStringLiteral("fpgm")));
    EXPECT_EQ(test::CheckExportedFont(fTarget).Ots, QString());
    // The hinter may have been ended before it wrote its number.
    if (const pid_t pid = pid_t(test::ReadFile(pidFile).trimmed().toInt()); pid > 0) {
        // Reached only with a number above 0; a note that was left empty converts to 0 and skips
        // the check.
        EXPECT_EQ(kill(pid, 0), -1);
        EXPECT_EQ(errno, ESRCH);
    }
}

}  // namespace
}  // namespace qm
