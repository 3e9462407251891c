#include <gtest/gtest.h>

#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <atomic>

#include "core/desktop/ShellHooks.h"
#include "fontio/export/ExportOptions.h"
#include "fontio/export/FontExportThread.h"
#include "fontio/export/OpenTypeExporter.h"
#include "glyph/GlyphTestSupport.h"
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

// One font generated from a clean page of the basic template, shared by the
// tests, with the font data as the program's start fills it.
class FontExportThreadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!FileAvailable(QString::fromLatin1(kHandComicNeue))) return;
        fFontData = std::make_unique<TGlobalFontDataScope>();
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
        fFontData.reset();
    }
    void SetUp() override {
        QM_REQUIRE_FILE(QString::fromLatin1(kHandComicNeue));
        ASSERT_TRUE(fFont) << "the font was not generated";
    }

    // The worker of Save Web Font or of Save Font, with the program's options.
    static std::unique_ptr<TAbstractFontExportThread> MakeThread(bool aWeb) {
        std::unique_ptr<TAbstractFontExportThread> result;
        if (aWeb)
            result = std::make_unique<TWoffExportThread>(fFont.get());
        else
            result = std::make_unique<TTrueTypeFontExportThread>(fFont.get());
        SetExportOptions(result->Options(), fTemplate.get());
        return result;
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

    static std::unique_ptr<TGlobalFontDataScope> fFontData;
    static std::unique_ptr<TFontTemplate> fTemplate;
    static std::unique_ptr<TFontContainer> fFont;
    QTemporaryDir fDir;
};

std::unique_ptr<TGlobalFontDataScope> FontExportThreadTest::fFontData;
std::unique_ptr<TFontTemplate> FontExportThreadTest::fTemplate;
std::unique_ptr<TFontContainer> FontExportThreadTest::fFont;

QString SaveBytes(const QByteArray& aBytes, const QString& aPath) {
    QFile file(aPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(aBytes) != aBytes.size()) return {};
    return aPath;
}

// What fontTools makes of a written font's ranges: the four words the file
// holds, the bits its recalcUnicodeRanges sets from the character map, and for
// each of the table's bits the blocks it lists with how many of their code
// points the font maps (assigned ones, as the font counts them).
const char kRangesOracle[] = R"PY(
import json, sys, unicodedata
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables.O_S_2f_2 import OS2_UNICODE_RANGES
f = TTFont(sys.argv[1])
os2 = f["OS/2"]
written = [os2.ulUnicodeRange1, os2.ulUnicodeRange2, os2.ulUnicodeRange3, os2.ulUnicodeRange4]
recalculated = sorted(os2.recalcUnicodeRanges(f))
mapped = set(f.getBestCmap())
blocks = {}
for bit, ranges in enumerate(OS2_UNICODE_RANGES):
    blocks[bit] = [[first, last, sum(1 for cp in mapped if first <= cp <= last
                                     and unicodedata.category(chr(cp)) != "Cn")]
                   for name, (first, last) in ranges]
print(json.dumps({"written": written, "recalculated": recalculated, "blocks": blocks}))
)PY";

bool HasBit(const QJsonArray& aWords, int aBit) {
    return (uint32_t(aWords[aBit / 32].toInteger()) >> (aBit % 32) & 1) != 0;
}

// Why the font may leave out a bit fontTools sets: fontTools sets a bit for a
// single mapped character of any of its blocks, the font only for a block of
// which at least 1 % is mapped (the first two Latin blocks counted over their
// printable part); mathematical operators count only beside Greek.
QString WhyLeftOut(int aBit, const QJsonArray& aWritten, const QJsonArray& aBlocks) {
    if (aBit == 38 && !HasBit(aWritten, 7)) return QStringLiteral("operators without Greek");
    for (const QJsonValue block : aBlocks) {
        const QJsonArray b = block.toArray();
        qint64 first = b[0].toInteger();
        qint64 last = b[1].toInteger();
        if (aBit == 0) first = 0x20, last = 0x7E;
        if (aBit == 1) first = 0xA0, last = 0xFF;
        if (b[2].toInteger() >= (last - first + 1) * 0.01) return QString();
    }
    return QStringLiteral("under 1 % of every block");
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

// Saved as Save Font saves it, the font states the Unicode ranges of its
// characters: the bits fontTools finds in the character map, but for those the
// font's own rules leave out.
TEST_F(FontExportThreadTest, SavedFontStatesTheRangesOfItsCharacters) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    ASSERT_TRUE(fTemplate->AutoCalcUnicodeRanges);
    TTrueTypeFontExportThread save(fFont.get());
    SetExportOptions(save.Options(), fTemplate.get());
    save.Options().FileName = fDir.filePath(QStringLiteral("Hand.ttf"));
    QString text;
    ASSERT_EQ(Run(save, &text), tfCompleted) << text.toStdString();

    const ProcessResult result =
        RunPython(QString::fromLatin1(kRangesOracle), {save.Options().FileName});
    ASSERT_EQ(result.ExitCode, 0) << result.StdErr.toStdString();
    const QJsonObject oracle = QJsonDocument::fromJson(result.StdOut).object();
    const QJsonArray written = oracle.value(QLatin1String("written")).toArray();
    const QJsonObject blocks = oracle.value(QLatin1String("blocks")).toObject();
    ASSERT_EQ(written.size(), 4);
    // Basic Latin at least: the first word cannot be empty.
    EXPECT_TRUE(HasBit(written, 0));
    QList<int> recalculated;
    for (const QJsonValue bit : oracle.value(QLatin1String("recalculated")).toArray())
        recalculated << bit.toInt();
    for (int bit = 0; bit < 128; ++bit) {
        SCOPED_TRACE(bit);
        const bool inFile = HasBit(written, bit);
        if (!recalculated.contains(bit)) {
            EXPECT_FALSE(inFile) << "the file sets a bit no character of it covers";
        } else if (!inFile) {
            EXPECT_FALSE(
                WhyLeftOut(bit, written, blocks.value(QString::number(bit)).toArray()).isEmpty())
                << "fontTools sets the bit and no rule leaves it out";
        }
    }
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

// A font saved a while after its generation (kerned, spaced anew) is dated by
// its save: head.modified is the moment the file is written, head.created stays
// the generation's.
TEST_F(FontExportThreadTest, SavedFontIsDatedByItsSave) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    TTrueTypeFontExportThread save(fFont.get());
    SetExportOptions(save.Options(), fTemplate.get());
    save.Options().FileName = fDir.filePath(QStringLiteral("Later.ttf"));
    const TDateTime written = EncodeDateTime(2026, 9, 1, 12, 30, 5, 0);
    save.Exporter().SetClock([written] { return written; });
    QString text;
    ASSERT_EQ(Run(save, &text), tfCompleted) << text.toStdString();
    const ProcessResult python = RunPython(QStringLiteral(R"(
import sys, datetime
from fontTools.ttLib import TTFont
head = TTFont(sys.argv[1])["head"]
epoch = datetime.datetime(1904, 1, 1)
print((epoch + datetime.timedelta(seconds=head.modified)).isoformat())
print((epoch + datetime.timedelta(seconds=head.created)).strftime("%Y-%m"))
)"),
                                           {save.Options().FileName});
    ASSERT_EQ(python.ExitCode, 0) << python.StdErr.toStdString();
    EXPECT_EQ(python.StdOut, QByteArray("2026-09-01T12:30:05\n2026-03\n"));
}

TEST_F(FontExportThreadTest, CancelLeavesNoFile) {
    for (const bool web : {false, true}) {
        SCOPED_TRACE(web ? "web" : "desktop");
        QTemporaryDir dir;
        const std::unique_ptr<TAbstractFontExportThread> thread = MakeThread(web);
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

// Cancel pressed once the file is in place (at the report that follows it)
// comes too late: the save is reported as done, as the file is there.
TEST_F(FontExportThreadTest, CancelAfterTheFileIsWrittenReportsTheSave) {
    for (const bool web : {false, true}) {
        SCOPED_TRACE(web ? "web" : "desktop");
        QTemporaryDir dir;
        const std::unique_ptr<TAbstractFontExportThread> thread = MakeThread(web);
        const QString path =
            dir.filePath(web ? QStringLiteral("Test.woff2") : QStringLiteral("Test.ttf"));
        thread->Options().FileName = path;
        thread->Options().WOFFVersions = 2;
        // A second passes between any two reports: none is held back.
        std::atomic<int64_t> now{0};
        thread->SetStopwatchClock([&now] { return now += 1000; });
        bool cancelled = false;
        const TProgressThreadState state = Run(*thread, nullptr, [&](TProgressThreadEx* aSender) {
            if (!cancelled && QFile::exists(path)) {
                cancelled = true;
                aSender->Abort();
            }
        });
        ASSERT_TRUE(cancelled) << "no report came after the file was written";
        EXPECT_EQ(state, tfCompleted);
        EXPECT_FALSE(thread->Aborted());
        EXPECT_TRUE(QFile::exists(path));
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
