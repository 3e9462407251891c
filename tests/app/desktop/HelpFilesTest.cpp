// Help at a window's section: what the desktop's opener is handed, where a
// browser that gets it from xdg-open lands, and what the user is told when
// nothing opened it.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/desktop/HelpFiles.h"
#include "app/main/document/QuillmarkDocument.h"
#include "app/main/window/MainFormQuillmark.h"
#include "core/desktop/WebPages.h"
#include "core/settings/AppSettings.h"
#include "core/system/SystemUtils.h"
#include "support/TestSupport.h"

namespace qm {
namespace {

const QString kSourceManual =
    QStringLiteral(QM_SOURCE_DIR "/resources/manual/QuillmarkManual.html");

QByteArray ReadAll(const QString& aFileName) {
    QFile file(aFileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Where a browser that opens aFile ends up: the address a page's refresh
// sends it to, resolved against the page, or the file itself.
QUrl Destination(const QString& aFile) {
    const QUrl page = QUrl::fromLocalFile(QFileInfo(aFile).absoluteFilePath());
    static const QRegularExpression refresh(
        QStringLiteral(R"re(<meta http-equiv="refresh" content="0; url=([^"]*)">)re"));
    const QRegularExpressionMatch match = refresh.match(QString::fromUtf8(ReadAll(aFile)));
    if (!match.hasMatch()) return page;
    QString target = match.captured(1);
    target.replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return page.resolved(QUrl(target, QUrl::StrictMode));
}

// Each Help button's context: the opener gets a plain file, with no section
// part to lose, and that page sends the browser to the manual's section, which
// the manual has.
TEST(HelpFiles, EveryContextLeadsToItsSectionOfTheManual) {
    const QByteArray manual = ReadAll(kSourceManual);
    ASSERT_FALSE(manual.isEmpty());
    ASSERT_TRUE(QFileInfo::exists(HelpFileName()));  // placed beside the tests by the build
    QList<QStringList> launched;
    TSystemUtils::SetLauncher([&](const QString& aProgram, const QStringList& aArguments) {
        launched.append(QStringList{aProgram} + aArguments);
        return true;
    });
    for (const THelpContext context : kHelpContexts) {
        SCOPED_TRACE(int(context));
        const QString section = QStringLiteral("help-%1").arg(int(context));
        EXPECT_TRUE(manual.contains(QStringLiteral("id=\"%1\"").arg(section).toUtf8()));
        launched.clear();
        ShowHelpContext(context);
        ASSERT_EQ(launched.size(), 1);
        ASSERT_EQ(launched[0].size(), 2);
        EXPECT_EQ(launched[0][0], QStringLiteral("xdg-open"));
        const QString handed = launched[0][1];
        EXPECT_FALSE(handed.contains(u'#')) << handed.toStdString();
        ASSERT_TRUE(QFileInfo(handed).isFile()) << handed.toStdString();
        const QUrl destination = Destination(handed);
        EXPECT_EQ(destination.fragment(), section);
        EXPECT_EQ(QFileInfo(destination.toLocalFile()).canonicalFilePath(),
                  QFileInfo(HelpFileName()).canonicalFilePath());
    }
    // The contents: the manual itself, at its top.
    launched.clear();
    ShowHelpContents();
    ASSERT_EQ(launched.size(), 1);
    EXPECT_EQ(launched[0], QStringList({QStringLiteral("xdg-open"), HelpFileName()}));
    TSystemUtils::SetLauncher({});
}

// The road of a desktop without an opener of its own: xdg-open's generic one,
// which hands the browser the file of a "file:" address and drops its section.
// A browser started there still lands on the section.
TEST(HelpFiles, XdgOpenOnAPlainDesktopLandsOnTheSection) {
    QM_REQUIRE_TOOL("xdg-open");
    QM_REQUIRE_TOOL("file");                         // how xdg-open tells the page's type
    ASSERT_TRUE(QFileInfo::exists(HelpFileName()));  // placed beside the tests by the build
    QString handed;
    TSystemUtils::SetLauncher([&](const QString&, const QStringList& aArguments) {
        handed = aArguments.value(0);
        return true;
    });
    ShowHelpContext(hcTemplateEditor);
    TSystemUtils::SetLauncher({});
    ASSERT_FALSE(handed.isEmpty());

    // A desktop whose browser for HTML records what it was given.
    QTemporaryDir desktop;
    ASSERT_TRUE(desktop.isValid());
    const QString record = desktop.filePath(QStringLiteral("opened"));
    const QString browser = desktop.filePath(QStringLiteral("browser"));
    const QString applications = desktop.filePath(QStringLiteral("data/applications"));
    const QString config = desktop.filePath(QStringLiteral("config"));
    ASSERT_TRUE(QDir().mkpath(applications) && QDir().mkpath(config));
    const auto write = [](const QString& aFileName, const QString& aText) {
        QFile file(aFileName);
        return file.open(QIODevice::WriteOnly) &&
               file.write(aText.toUtf8()) == aText.toUtf8().size();
    };
    ASSERT_TRUE(
        write(browser, QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\n").arg(record)));
    ASSERT_TRUE(QFile::setPermissions(browser, QFile::ReadOwner | QFile::ExeOwner));
    ASSERT_TRUE(write(applications + QStringLiteral("/qmrecorder.desktop"),
                      QStringLiteral("[Desktop Entry]\nType=Application\nName=Recorder\n"
                                     "Exec=%1 %f\nMimeType=text/html;\n")
                          .arg(browser)));
    ASSERT_TRUE(write(config + QStringLiteral("/mimeapps.list"),
                      QStringLiteral("[Default Applications]\ntext/html=qmrecorder.desktop\n")));
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    environment.insert(QStringLiteral("HOME"), desktop.path());
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("X-Generic"));
    environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), desktop.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_DATA_DIRS"), desktop.filePath(QStringLiteral("data")));
    QProcess opener;
    opener.setProcessEnvironment(environment);
    opener.start(QStringLiteral("xdg-open"), {handed});
    ASSERT_TRUE(opener.waitForFinished(60000));
    EXPECT_EQ(opener.exitCode(), 0) << opener.readAllStandardError().toStdString();

    const QString opened = QString::fromLocal8Bit(ReadAll(record));
    ASSERT_FALSE(opened.isEmpty());
    const QUrl destination = Destination(opened);
    EXPECT_EQ(destination.fragment(), QStringLiteral("help-%1").arg(int(hcTemplateEditor)))
        << opened.toStdString();
    EXPECT_EQ(QFileInfo(destination.toLocalFile()).canonicalFilePath(),
              QFileInfo(HelpFileName()).canonicalFilePath());
}

// xdg-open starts whether or not any program here opens the file or page;
// the Help menu's four commands and the dialogs' Help buttons learn only from
// its end that nothing showed it, and then say so in one wording, naming what
// is missing (a web browser, or a PDF viewer for the PDF) and the file or page.
TEST(HelpFiles, EveryHelpCommandThatNothingOpenedSaysWhatIsMissing) {
    ASSERT_TRUE(QFileInfo::exists(HelpFileName()));  // placed beside the tests by the build
    const QString pdf = TSystemUtils::AppPath() + QStringLiteral("QuillmarkManual.pdf");
    ASSERT_TRUE(QFileInfo::exists(pdf));  // placed beside the tests by the build
    TAppSettings settings;
    settings.OptionsOnStartupShowWelcome = false;
    TQuillmarkDocument document(settings);
    TMainFormQuillmark window(settings, document);
    const auto trigger = [&window](const char* aAction) {
        return [&window, aAction] {
            auto* action = window.findChild<QAction*>(QString::fromLatin1(aAction));
            ASSERT_NE(action, nullptr) << aAction;
            action->trigger();
        };
    };
    const struct {
        const char* Name;
        std::function<void()> Open;
        QString Title, Reader, Named;
    } cases[] = {
        {"Help > Contents and Index", trigger("actHelpContents"), "the help", "web browser",
         HelpFileName()},
        {"a dialog's Help", [] { ShowHelpContext(hcTemplateEditor); }, "the help", "web browser",
         HelpFileName()},
        {"Help > User Manual", trigger("actHelpUserManual"), "the user manual", "PDF viewer", pdf},
        {"Help > Orvanta Web Site", trigger("actHelpWebSite"), "the Orvanta web site",
         "web browser", WebPageAddress(0, true)},
        {"Help > Online Support", trigger("actHelpSupport"), "the Orvanta support page",
         "web browser", WebPageAddress(1, true)},
    };
    std::vector<TOpenedProc> pending;
    TSystemUtils::SetOpener(
        [&](const QString&, TOpenedProc aOpened) { pending.push_back(std::move(aOpened)); });
    // Nothing is started for real, whatever road a command takes.
    QStringList started;
    TSystemUtils::SetLauncher([&](const QString&, const QStringList& aArguments) {
        started += aArguments;
        return true;
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const bool opened : {true, false}) {
            test::TRecordedMessages messages;
            pending.clear();
            started.clear();
            c.Open();
            ASSERT_EQ(pending.size(), 1u) << started.join(u' ').toStdString();
            EXPECT_TRUE(messages.Texts.isEmpty());  // nothing said before the opener ends
            pending[0](opened);
            if (opened) {
                EXPECT_TRUE(messages.Texts.isEmpty());
                continue;
            }
            EXPECT_EQ(messages.Texts,
                      QStringList(QStringLiteral("Quillmark could not open %1: no %2 opened %3. "
                                                 "Install one to read it.")
                                      .arg(c.Title, c.Reader, c.Named)));
        }
    }
    TSystemUtils::SetOpener({});
    TSystemUtils::SetLauncher({});

    // A file that is not there is named as what is missing, in the same wording.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString gone = folder.filePath(QStringLiteral("QuillmarkManual.pdf"));
    test::TRecordedMessages messages;
    TSystemUtils::OpenForReading(gone, gone, QStringLiteral("the user manual"),
                                 TDocumentReader::drPdfViewer);
    EXPECT_EQ(messages.Texts,
              QStringList(QStringLiteral("Quillmark could not open the user manual: the file %1 "
                                         "is missing.")
                              .arg(gone)));
}

// The real opener's end as a stand-in xdg-open gives it: its exit code, not
// its start, tells whether the file was opened.
TEST(HelpFiles, TheOpenersExitCodeTellsWhetherItOpened) {
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QString oldPath = qEnvironmentVariable("PATH");
    for (const int exitCode : {0, 3}) {
        SCOPED_TRACE(exitCode);
        QFile script(bin.filePath(QStringLiteral("xdg-open")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write(QStringLiteral("#!/bin/sh\n[ %1 = 0 ] || echo \"xdg-open: no method "
                                    "available for opening '$1'\" >&2\nexit %1\n")
                         .arg(exitCode)
                         .toUtf8());
        script.close();
        ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
        qputenv("PATH", (bin.path() + u':' + oldPath).toLocal8Bit());
        // Shared with the answer, which may come after a failed wait.
        const auto opened = std::make_shared<std::optional<bool>>();
        TSystemUtils::OpenWithDesktop(HelpFileName(),
                                      [opened](bool aOpened) { *opened = aOpened; });
        EXPECT_FALSE(opened->has_value());  // not before the opener has ended
        EXPECT_TRUE(test::WaitFor([&] { return opened->has_value(); }));
        qputenv("PATH", oldPath.toLocal8Bit());
        EXPECT_EQ(*opened, std::optional<bool>(exitCode == 0));
    }
}

}  // namespace
}  // namespace qm
