/*
 * Checks three widgets through their public setters and what they then report or paint. The
 * clipboard test lets the event loop run before it counts, because a change may be reported later
 * than the call that made it. The panel test judges rendered pixels, and the radio group test
 * follows the selected index while the items change.
 */
#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/components/ClipboardViewer.h"
#include "app/components/OrvPanel.h"
#include "app/components/RadioGroup.h"

namespace qm {
namespace {

TEST(ClipboardViewer, ReportsChangesToItsWindowOnly) {
    QWidget window;
    int changes = 0;
    auto* viewer = new TorvClipboardViewer(&window);
    viewer->SetOnClipboardChanged([&](TorvClipboardViewer*) { ++changes; });
    QGuiApplication::clipboard()->setText(QStringLiteral("first"));
    EXPECT_TRUE(test::WaitFor([&] { return changes == 1; }));
    viewer->SetActive(false);
    QGuiApplication::clipboard()->setText(QStringLiteral("second"));
    // Delivers pending events, so that an unwanted notice would be counted before the check.
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 1);
    viewer->SetActive(true);
    QGuiApplication::clipboard()->setText(QStringLiteral("third"));
    EXPECT_TRUE(test::WaitFor([&] { return changes == 2; }));

    QWidget child(&window);
    // child has a parent and no window flag, so it is not a window and construction must throw.
    EXPECT_THROW(TorvClipboardViewer viewer2(&child), Exception);
}

TEST(OrvPanel, PaintsItsFaceOnlyWhenAsked) {
    TOrvPanel panel;
    panel.resize(240, 80);
    QPalette palette = panel.palette();
    palette.setColor(QPalette::Window, QColor(0, 200, 0));
    palette.setColor(QPalette::WindowText, Qt::black);
    panel.setPalette(palette);
    panel.SetCaption(QStringLiteral("No font generated."));
    const QImage bare = panel.grab().toImage();
    EXPECT_LT(test::ColorShare(bare, QRect(20, 10, 200, 60), qRgb(0, 200, 0), 8), 0.5);

    panel.SetPaintThePanel(true);
    const QImage painted = panel.grab().toImage();
    painted.save(test::ArtifactPath(QStringLiteral("orv-panel.png")));
    EXPECT_GT(test::ColorShare(painted, QRect(0, 0, 240, 80), qRgb(0, 200, 0), 8), 0.8);
    // The caption's ink lies on the rows around the middle only.
    int top = 80, bottom = -1;
    // The face has green 200 and the black ink 0, so below 100 is mostly ink. Ink on rows 35 to 46
    // would give a middle of 40.5, within 4 of 40.
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 240; ++x)
            if (qGreen(painted.pixel(x, y)) < 100) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // With no ink found, top stays 80 and bottom -1, which ends the test here.
    ASSERT_GE(bottom, top);
    EXPECT_NEAR((top + bottom) / 2.0, 40, 4);
}

TEST(RadioGroup, ItemsAndIndex) {
    TRadioGroup group;
    group.SetItems({"a", "b", "c"});
    EXPECT_EQ(group.ItemIndex(), -1);
    group.SetItemIndex(1);
    EXPECT_EQ(group.ItemIndex(), 1);
    group.SetItem(1, QStringLiteral("B"));
    EXPECT_EQ(group.Items(), QStringList({"a", "B", "c"}));
    EXPECT_EQ(group.ItemIndex(), 1);
    group.SetItemIndex(-1);
    EXPECT_EQ(group.ItemIndex(), -1);
}

}  // namespace
}  // namespace qm
