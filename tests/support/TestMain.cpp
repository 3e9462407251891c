// The main of every test program: a GUI application on the offscreen platform,
// data folders redirected into a fresh temporary folder, the process services
// started, then the tests.
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdio>

#include <gtest/gtest.h>

#include "outline/boolean/ContoursMSI.h"
#include "support/ExportClock.h"
#include "support/TestSupport.h"
#include "template/ProgramServices.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dataRoot;
    // A test that starts this program again, as the program starts, with files
    // it wrote before the start (a settings file) names the data folder to use.
    const QByteArray givenRoot = qgetenv("QM_TEST_DATA_ROOT");
    qputenv("QM_DATA_ROOT", givenRoot.isEmpty() ? dataRoot.path().toUtf8() : givenRoot);
    // Crash reports that tests write are never offered to the real server.
    qputenv("QM_ERROR_SERVER", "http://127.0.0.1:9");
    // The boolean engine's time limits read a clock that stands still: a
    // union that finishes in time on an idle machine must not fail a test on a
    // loaded one. Tests of the limits hand in clocks of their own.
    qm::SetMSIDefaultClock([] { return uint64_t(0); });
    qm::test::StepExportClockWhenAsked();
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // The services only: the tests make the font data, settings and languages
    // they need themselves. With QM_TEST_WORLD=program every service starts as
    // the program starts it, so that what a test checks holds in the world the
    // program makes too (tests/CMakeLists.txt runs some tests so).
    const bool programWorld = qgetenv("QM_TEST_WORLD") == "program";
    qm::TProgramServices services(
        programWorld ? qm::TProgramServicesOptions{}
                     : qm::TProgramServicesOptions{
                           .FontData = false, .Settings = false, .Languages = false});
    for (const qm::TStartProblem& problem : services.StartProblems())
        std::fprintf(stderr, "start: %s\n", qPrintable(qm::StartProblemText(problem)));
    const int result = RUN_ALL_TESTS();
    services.Finish();
    return result;
}
