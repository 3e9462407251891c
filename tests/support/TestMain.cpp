// The main of every test program: a GUI application on the offscreen platform,
// data folders redirected into a fresh temporary folder, the process services
// started, then the tests.
#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/CoreServices.h"
#include "core/UnitInitializer.h"
#include "layout/lookups/LookupRegistry.h"
#include "support/TestSupport.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dataRoot;
    qputenv("QM_DATA_ROOT", dataRoot.path().toUtf8());
    // Crash reports that tests write are never offered to the real server.
    qputenv("QM_ERROR_SERVER", "http://127.0.0.1:9");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    qm::RegisterCoreServices();
    qm::RegisterLayoutLookups();
    qm::TUnitInitializer::Initialize();
    const int result = RUN_ALL_TESTS();
    qm::TUnitInitializer::Finalize();
    return result;
}
