// The main of the tests that need a real window system: a private X server
// (Xvfb, 1920 x 1080) and a QApplication on it through xcb, data folders in a
// fresh temporary folder, the process services and the window localisation.
// Without Xvfb the application runs offscreen and the tests report the server
// missing.
#include <QApplication>
#include <QTemporaryDir>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "XvfbServer.h"
#include "app/localization/FormLocalizer.h"
#include "rtl/Sanitizer.h"
#include "support/ExportClock.h"
#include "template/ProgramServices.h"

#if QM_ADDRESS_SANITIZER
// The D-Bus library that Qt's xcb integration loads keeps a buffer for the life
// of the process; the sanitizer build must not report it as ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}
#endif

int main(int argc, char** argv) {
    QTemporaryDir dataRoot;
    qputenv("QM_DATA_ROOT", dataRoot.path().toUtf8());
    qputenv("QM_ERROR_SERVER", "http://127.0.0.1:9");
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing |= std::strcmp(argv[i], "--gtest_list_tests") == 0;
    qm::test::TXvfbServer server;
    if (!listing && server.Start(1920, 1080)) {
        qputenv("DISPLAY", server.Display().toUtf8());
        qputenv("QT_QPA_PLATFORM", "xcb");
        qunsetenv("WAYLAND_DISPLAY");
        qm::test::SetX11Available(true);
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int result;
    {
        qm::test::StepExportClockWhenAsked();
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        qm::TProgramServices services({.FontData = false, .Settings = false, .Languages = false});
        qm::TFormLocalizer::Install();
        result = RUN_ALL_TESTS();
        services.Finish();
    }
    return result;
}
