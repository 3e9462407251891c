// The built program, started on the private X server as a user would start it.
#include <QClipboard>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "AppTestSupport.h"

namespace qm {
namespace {

// Generous: the sanitizer build starts slowly. Only a program that never
// reaches the phase fails on it.
constexpr int kPhaseDeadlineMs = 180000;

class TProgramRun {
public:
    explicit TProgramRun(const QString& aDataRoot) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QM_DATA_ROOT"), aDataRoot);
        environment.insert(QStringLiteral("QM_STARTUP_TRACE"), QStringLiteral("1"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        fProcess.setProcessEnvironment(environment);
        fProcess.setProgram(QStringLiteral(QM_PROGRAM));
        fProcess.start();
    }
    ~TProgramRun() {
        if (fProcess.state() != QProcess::NotRunning) {
            fProcess.kill();
            fProcess.waitForFinished();
        }
    }

    // Reads the program's error output until a start-up trace line names the
    // phase; false when the program ends first.
    bool WaitForPhase(const QString& aPhase) {
        const QString marker = u' ' + aPhase;
        while (true) {
            while (fProcess.canReadLine()) {
                const QString line = QString::fromLocal8Bit(fProcess.readLine()).trimmed();
                fLog += line + u'\n';
                if (line.startsWith(QLatin1String("qm-startup")) && line.contains(marker))
                    return true;
            }
            if (fProcess.state() == QProcess::NotRunning) return false;
            if (!fProcess.waitForReadyRead(kPhaseDeadlineMs)) return false;
        }
    }

    QProcess& Process() { return fProcess; }
    const QString& Log() const { return fLog; }

private:
    QProcess fProcess;
    QString fLog;
};

QString FindFile(const QString& aRoot, const QString& aName) {
    QDirIterator it(aRoot, {aName}, QDir::Files, QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
}

QJsonObject ReadJson(const QString& aFileName) {
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QByteArray text = file.readAll();
    if (text.startsWith("\xEF\xBB\xBF")) text.remove(0, 3);
    return QJsonDocument::fromJson(text).object();
}

TEST(ProgramRun, ShowsItsWindowAndEndsNormallyOnSigterm) {
    QM_REQUIRE_X11();
    QTemporaryDir dataRoot;
    // The program asks for the clipboard as it starts. Were this process still
    // the owner of the selection (an earlier test copied a page), the program
    // would wait for an answer this process, blocked on the program's output,
    // never gives.
    QGuiApplication::clipboard()->clear();
    {
        TProgramRun run(dataRoot.path());
        run.Process().setReadChannel(QProcess::StandardError);
        ASSERT_TRUE(run.WaitForPhase(QStringLiteral("first-idle"))) << run.Log().toStdString();
        // Crash handling is in place before the application object and the
        // services start, so their failures leave reports too.
        const qsizetype crashHandling = run.Log().indexOf(QStringLiteral(" crash-handling\n"));
        EXPECT_GE(crashHandling, 0) << run.Log().toStdString();
        EXPECT_LT(crashHandling, run.Log().indexOf(QStringLiteral(" application\n")));
        EXPECT_LT(crashHandling, run.Log().indexOf(QStringLiteral(" services\n")));

        // The welcome dialog of a first start, shown at the first idle moment
        // and centred over the window: its header band begins in dark blue. It
        // paints after the trace line; the screen is read until it shows.
        const QRect dialogArea(400, 100, 1120, 900);
        QImage screen;
        EXPECT_TRUE(test::WaitFor([&] {
            screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(
                QImage::Format_RGB32);
            return test::ColorShare(screen, dialogArea, qRgb(0x1f, 0x44, 0x78), 10) > 0.0005;
        }));
        screen.save(test::ArtifactPath(QStringLiteral("program-first-idle.png")));
        // The default placement of a first start: 5 % inside the 1920 x 1080
        // screen. The step pictures (the font's blue "A") and, on a first
        // start, the red step hints stand in the left tool bar.
        const QRect stepBar(96, 54, 200, 600);
        EXPECT_GT(test::ColorShare(screen, stepBar, qRgb(0x2d, 0x5b, 0x9a), 16), 0.001);
        EXPECT_GT(test::ColorShare(screen, stepBar, qRgb(0xff, 0x00, 0x00), 40), 0.001);
        // The "Empty Template" page: its large header text right of the tool bar.
        EXPECT_GT(test::ColorShare(screen, QRect(240, 80, 300, 50), qRgb(0, 0, 0), 60), 0.02);

        run.Process().terminate();
        ASSERT_TRUE(run.Process().waitForFinished(kPhaseDeadlineMs));
        EXPECT_EQ(run.Process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.Process().exitCode(), 0) << run.Log().toStdString();
    }
    const QJsonObject settings =
        ReadJson(FindFile(dataRoot.path(), QStringLiteral("settings.json")));
    EXPECT_EQ(settings.value(QStringLiteral("RunCounter")).toInt(), 1);
    EXPECT_EQ(settings.value(QStringLiteral("FirstRun")).toBool(true), false);
}

// Started where no window can be opened, as over a plain ssh login or with a
// display that is gone, the program says so in one line and ends with an
// error: no crash, no stack, no crash report.
TEST(ProgramRun, WithoutADisplayEndsWithOneLine) {
    // A display number no server listens on.
    int unused = 4242;
    while (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(unused)))
        ++unused;
    const struct {
        const char* Name;
        QString Display;
        QString Expected;
    } cases[] = {
        {"no display", QString(),
         QStringLiteral("Quillmark: cannot start without a display (DISPLAY is not set); start "
                        "it in a desktop session.")},
        {"a display that is gone", QStringLiteral(":%1").arg(unused),
         QStringLiteral("Quillmark: cannot start: the display \":%1\" could not be opened "
                        "(could not connect to display :%1).")
             .arg(unused)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir home;
        // What a new user's login shell has, and no more.
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("QM_DATA_ROOT"), home.path());
        if (!c.Display.isEmpty()) environment.insert(QStringLiteral("DISPLAY"), c.Display);
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(QM_PROGRAM), {});
        ASSERT_TRUE(program.waitForFinished(kPhaseDeadlineMs));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_NE(program.exitCode(), 0);
        const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
        EXPECT_EQ(errors, c.Expected + u'\n');
        EXPECT_TRUE(program.readAllStandardOutput().isEmpty());
        EXPECT_EQ(FindFile(home.path(), QStringLiteral("*.dat")), QString());
    }
}

}  // namespace
}  // namespace qm
