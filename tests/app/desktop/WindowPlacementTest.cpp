// Placement on the offscreen platform with three screens: the primary one at
// 0, 0, 1920 x 1040 and one of 1280 x 1024 on each side of it (AppTestMain).
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include "app/desktop/WindowPlacement.h"

namespace qm {
namespace {

const QString kKey = QStringLiteral("Software\\Orvanta\\Quillmark\\9.0\\Position\\Test Window");
const QRect kDefaultOnPrimary(96, 52, 1728, 936);

class WindowPlacementTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::screens().size(), 3);
        WriteRegistryString(kKey, QStringLiteral("Position"), QString());
        fWindow.setGeometry(200, 100, 300, 200);
    }
    QWidget fWindow;
};

TEST_F(WindowPlacementTest, DefaultPlacementIsFivePercentInsideTheWorkArea) {
    DefaultWindowPlacement(&fWindow);
    EXPECT_EQ(fWindow.geometry(), kDefaultOnPrimary);
}

TEST_F(WindowPlacementTest, DefaultPlacementUsesTheScreenNearestTheWindow) {
    fWindow.setGeometry(-900, 10, 300, 200);
    DefaultWindowPlacement(&fWindow);
    // The left screen's 1280 x 1024 pixels at 200 % are 640 x 512 logical
    // pixels: 5 % is 32 x 25.6, 90 % is 576 x 460.8 (halves to even).
    EXPECT_EQ(fWindow.geometry(), QRect(-1280 + 32, 26, 576, 461));
}

TEST_F(WindowPlacementTest, StoredTextsAndTheirPlacement) {
    struct TCase {
        const char* Text;
        QRect Expected;
        bool Maximized;
        bool Restored;
    };
    const TCase cases[] = {
        {"1,1,100,50,800,600", QRect(100, 50, 800, 600), true, true},
        {"1,0,100,50,800,600", QRect(100, 50, 800, 600), false, true},
        // Left of the primary screen, at negative coordinates.
        {"0,0,-1200,40,800,600", QRect(-1200, 40, 800, 600), false, true},
        // One field short, an empty field, a field that is no number.
        {"1,0,100,50,800", kDefaultOnPrimary, false, false},
        {"1,,100,50,800,600", kDefaultOnPrimary, false, false},
        {"1,0,abc,50,800,600", kDefaultOnPrimary, false, false},
        // On a screen that is gone: right of all of them, below all of them.
        {"1,0,3500,100,800,600", kDefaultOnPrimary, false, false},
        {"1,0,100,1500,800,600", kDefaultOnPrimary, false, false},
        // The centre (500, 1040) is just below the primary work area (bottom
        // edge exclusive) and on no screen; (500, 1039) is inside.
        {"1,0,100,740,800,600", kDefaultOnPrimary, false, false},
        {"1,0,100,739,800,600", QRect(100, 739, 800, 600), false, true},
        // On the screen right of the primary one.
        {"0,0,2000,300,800,600", QRect(2000, 300, 800, 600), false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        QWidget window;
        window.setGeometry(200, 100, 300, 200);
        WriteRegistryString(kKey, QStringLiteral("Position"), QString::fromLatin1(c.Text));
        EXPECT_EQ(RestoreWindowPlacement(&window, kKey, true), c.Restored);
        EXPECT_EQ(window.geometry(), c.Expected);
        EXPECT_EQ(window.windowState().testFlag(Qt::WindowMaximized), c.Maximized);
    }
}

TEST_F(WindowPlacementTest, MaximizedStateIsRestoredOnlyWhenAsked) {
    WriteRegistryString(kKey, QStringLiteral("Position"), QStringLiteral("1,1,100,50,800,600"));
    EXPECT_TRUE(RestoreWindowPlacement(&fWindow, kKey, false));
    EXPECT_FALSE(fWindow.isMaximized());
    EXPECT_EQ(fWindow.geometry(), QRect(100, 50, 800, 600));
}

TEST_F(WindowPlacementTest, MissingValueGivesTheDefault) {
    WriteRegistryString(kKey + QStringLiteral("Missing"), QStringLiteral("Other"),
                        QStringLiteral("x"));
    EXPECT_FALSE(RestoreWindowPlacement(&fWindow, kKey + QStringLiteral("Missing"), true));
    EXPECT_EQ(fWindow.geometry(), kDefaultOnPrimary);
}

TEST_F(WindowPlacementTest, SavingWritesTheNormalRectangle) {
    fWindow.setGeometry(150, 120, 640, 480);
    fWindow.show();
    SaveWindowPlacement(&fWindow, kKey, true);
    QString text;
    ASSERT_TRUE(ReadRegistryString(kKey, QStringLiteral("Position"), text));
    EXPECT_EQ(text, QStringLiteral("1,0,150,120,640,480"));

    // Maximized: "1" and still the normal rectangle, not the maximized one;
    // without keeping the state, "0".
    fWindow.showMaximized();
    ASSERT_TRUE(fWindow.isMaximized());
    SaveWindowPlacement(&fWindow, kKey, true);
    ASSERT_TRUE(ReadRegistryString(kKey, QStringLiteral("Position"), text));
    EXPECT_EQ(text, QStringLiteral("1,1,150,120,640,480"));
    SaveWindowPlacement(&fWindow, kKey, false);
    ASSERT_TRUE(ReadRegistryString(kKey, QStringLiteral("Position"), text));
    EXPECT_EQ(text, QStringLiteral("1,0,150,120,640,480"));

    // And back: the saved text restores the normal rectangle, maximized.
    QWidget other;
    SaveWindowPlacement(&fWindow, kKey, true);
    EXPECT_TRUE(RestoreWindowPlacement(&other, kKey, true));
    EXPECT_EQ(other.geometry(), QRect(150, 120, 640, 480));
    EXPECT_TRUE(other.windowState().testFlag(Qt::WindowMaximized));
}

TEST(NextIntField, TakesFieldsOffTheFront) {
    QString text = QStringLiteral("12,-3,,x,7");
    int value = 0;
    EXPECT_TRUE(NextIntField(text, value));
    EXPECT_EQ(value, 12);
    EXPECT_TRUE(NextIntField(text, value));
    EXPECT_EQ(value, -3);
    EXPECT_FALSE(NextIntField(text, value));  // the empty field stays in front
    EXPECT_EQ(text, QStringLiteral(",x,7"));
    text = QStringLiteral("7");
    EXPECT_TRUE(NextIntField(text, value));
    EXPECT_EQ(value, 7);
    EXPECT_FALSE(NextIntField(text, value));  // used up
}

}  // namespace
}  // namespace qm
