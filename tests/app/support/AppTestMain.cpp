// The main of the widget tests: a QApplication on the offscreen platform with
// three screens (the primary one 1920 x 1040 at 0, 0 and 96 dpi; one of
// 1280 x 1024 left of it at 192 dpi, 200 %; one of 1280 x 1024 right of it at
// 144 dpi, 150 %), data folders in a fresh temporary folder, the process
// services and the window localisation started.
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/localization/FormLocalizer.h"
#include "support/ExportClock.h"
#include "template/ProgramServices.h"

namespace {

const char kScreens[] = R"({
  "synchronousWindowSystemEvents": false,
  "windowFrameMargins": false,
  "screens": [
    {"name": "Primary", "x": 0, "y": 0, "width": 1920, "height": 1040, "logicalDpi": 96, "dpr": 1},
    {"name": "Left", "x": -1280, "y": 0, "width": 1280, "height": 1024, "logicalDpi": 192, "dpr": 1},
    {"name": "Right", "x": 1920, "y": 0, "width": 1280, "height": 1024, "logicalDpi": 144, "dpr": 1}
  ]
})";

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir dataRoot;
    qputenv("QM_DATA_ROOT", dataRoot.path().toUtf8());
    qputenv("QM_ERROR_SERVER", "http://127.0.0.1:9");
    QTemporaryDir configDir;
    const QString config = configDir.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    if (file.open(QIODevice::WriteOnly)) file.write(kScreens);
    file.close();
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen")
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toUtf8());
    qm::test::StepExportClockWhenAsked();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    qm::TProgramServices services({.FontData = false, .Settings = false, .Languages = false});
    qm::TFormLocalizer::Install();
    const int result = RUN_ALL_TESTS();
    services.Finish();
    return result;
}
