/*
 * Checks that a picture put on the clipboard by a separate process triggers the viewer's callback
 * and can be read here. The helper first reports ready, then the callback count must rise, and
 * only then is the image compared with 64 by 48 pixels. Closing the helper's input precedes the
 * wait for its exit.
 */
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/components/ClipboardViewer.h"

namespace qm {
namespace {

TEST(ClipboardViewerX11, APictureFromAnotherProgramIsReported) {
    QM_REQUIRE_X11();
    QWidget window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 60000));
    int changes = 0;
    TorvClipboardViewer viewer(&window);
    viewer.SetOnClipboardChanged([&](TorvClipboardViewer*) { ++changes; });

    QProcess helper;
    helper.start(QStringLiteral(QM_CLIPBOARD_HELPER));
    ASSERT_TRUE(test::WaitFor([&] { return helper.canReadLine(); }));
    EXPECT_EQ(helper.readLine().trimmed(), QByteArray("ready"));
    // More than zero, not exactly one: the number of notices for one copy is left open.
    ASSERT_TRUE(test::WaitFor([&] { return changes > 0; }));
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->hasImage());
    EXPECT_EQ(qvariant_cast<QImage>(data->imageData()).size(), QSize(64, 48));
    helper.closeWriteChannel();
    EXPECT_TRUE(helper.waitForFinished(60000));
}

}  // namespace
}  // namespace qm
