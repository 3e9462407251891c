// The main window on the private X server: shortcuts and what it paints.
#include <QTest>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/main/document/QuillmarkDocument.h"
#include "app/main/window/MainFormQuillmark.h"
#include "app/main/window/StepButton.h"
#include "core/settings/AppSettings.h"

namespace qm {
namespace {

constexpr int kWindowDeadlineMs = 60000;

TEST(MainWindow, FunctionKeysSwitchPagesAndStepButtons) {
    QM_REQUIRE_X11();
    TAppSettings settings;
    settings.OptionsOnStartupShowWelcome = false;
    TQuillmarkDocument document(settings);
    TMainFormQuillmark window(settings, document);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, kWindowDeadlineMs));
    struct TCase {
        Qt::Key Key;
        TMainFormQuillmark::TPage Page;
        int Step;
    };
    const TCase cases[] = {
        {Qt::Key_F6, TMainFormQuillmark::pgCompletedSingle, 1},
        {Qt::Key_F7, TMainFormQuillmark::pgFont, 2},
        {Qt::Key_F5, TMainFormQuillmark::pgEmptyTemplate, 0},
        {Qt::Key_F7, TMainFormQuillmark::pgFont, 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Step);
        QTest::keyClick(window.windowHandle(), c.Key);
        EXPECT_EQ(window.CurrentPage(), c.Page);
        for (int step = 0; step < 3; ++step)
            EXPECT_EQ(window.StepButton(step)->isChecked(), step == c.Step);
    }
    const QImage image = test::GrabWindow(&window, QStringLiteral("main-window-font-page"));
    // The font step's button is pressed: the tool bar shows the step hints in red.
    EXPECT_GT(test::ColorShare(image, QRect(0, 0, 200, 500), qRgb(0xff, 0, 0), 40), 0.001);
}

}  // namespace
}  // namespace qm
