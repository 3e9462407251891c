#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/components/ClipboardViewer.h"
#include "app/components/ImageLists.h"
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
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 1);
    viewer->SetActive(true);
    QGuiApplication::clipboard()->setText(QStringLiteral("third"));
    EXPECT_TRUE(test::WaitFor([&] { return changes == 2; }));

    QWidget child(&window);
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
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 240; ++x)
            if (qGreen(painted.pixel(x, y)) < 100) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(bottom, top);
    EXPECT_NEAR((top + bottom) / 2.0, 40, 4);
}

TEST(ImageLists, ToolBarsAndButtonsTakeTheirSizes) {
    QWidget window;
    auto* tagged = new QToolBar(&window);
    tagged->setProperty("qmTag", 1);
    auto* plain = new QToolBar(&window);
    QPixmap picture(16, 16);
    picture.fill(Qt::blue);
    auto* withIcon = new QPushButton(QIcon(picture), QStringLiteral("Icon"), &window);
    auto* withoutIcon = new QPushButton(QStringLiteral("Text"), &window);
    auto* view = new QTreeView(&window);
    view->setIconSize(QSize(20, 20));
    auto* viewWithoutIcons = new QTreeView(&window);
    ReassignImageLists(&window, 16, 48);
    EXPECT_EQ(tagged->iconSize(), QSize(16, 16));
    EXPECT_EQ(plain->iconSize(), QSize(48, 48));
    EXPECT_EQ(withIcon->iconSize(), QSize(16, 16));
    EXPECT_TRUE(withoutIcon->icon().isNull());
    EXPECT_EQ(view->iconSize(), QSize(16, 16));
    EXPECT_FALSE(viewWithoutIcons->iconSize().isValid());
    AssignButtonImages(&window, 24);
    EXPECT_EQ(withIcon->iconSize(), QSize(24, 24));

    // A window of its own inside this one keeps its sizes.
    auto* other = new QWidget(&window, Qt::Dialog);
    auto* otherBar = new QToolBar(other);
    otherBar->setIconSize(QSize(20, 20));
    ReassignImageLists(&window, 32, 48);
    EXPECT_EQ(otherBar->iconSize(), QSize(20, 20));

    // The sizes of a scale: menus 16, 24, 32; tool buttons 24, 32, 48.
    EXPECT_EQ(IconListSize(Tdm::GetScaledIcons(100, true)), 16);
    EXPECT_EQ(IconListSize(Tdm::GetScaledIcons(200, false)), 48);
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
