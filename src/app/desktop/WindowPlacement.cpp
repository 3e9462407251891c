/*
 * Stores a window's rectangle as a line of six numbers in the user's registry and puts the window
 * back from it. SaveWindowPlacement writes the line, and RestoreWindowPlacement takes it apart
 * with NextIntField in the same order, so the two must change together. A placement that cannot be
 * read or no longer fits the screens gives way to DefaultWindowPlacement. On Wayland the program
 * can't place its windows, so just sizes are applied there.
 */
#include "app/desktop/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <limits>

#include "core/system/SystemUtils.h"
#include "rtl/MathUtils.h"
#include "rtl/StrUtils.h"

namespace qm {

namespace {

const QString kPositionValue = QStringLiteral("Position");

// Wayland keeps window positions to itself.
bool HasWindowPositions() {
    // Comparing the start also covers platform names such as "wayland-egl".
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// Compares squared distances from the point to each screen's rectangle; an axis on which the point
// lies within the screen adds 0. For a screen starting at (0, 0), the point (-30, 40) gives 30 *
// 30 + 0 = 900. Of equally near screens the first is kept.
QScreen* NearestScreen(const QPoint& aPoint) {
    QScreen* nearest = nullptr;
    qint64 best = std::numeric_limits<qint64>::max();
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect area = screen->geometry();
        const qint64 dx = aPoint.x() < area.left()    ? area.left() - aPoint.x()
                          : aPoint.x() > area.right() ? aPoint.x() - area.right()
                                                      : 0;
        const qint64 dy = aPoint.y() < area.top()      ? area.top() - aPoint.y()
                          : aPoint.y() > area.bottom() ? aPoint.y() - area.bottom()
                                                       : 0;
        if (dx * dx + dy * dy < best) {
            best = dx * dx + dy * dy;
            nearest = screen;
        }
    }
    return nearest ? nearest : QGuiApplication::primaryScreen();
}

QScreen* ScreenContaining(const QPoint& aPoint) {
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->geometry().contains(aPoint)) return screen;
    return nullptr;
}

}  // namespace

void DefaultWindowPlacement(QWidget* aForm) {
    QScreen* screen = NearestScreen(aForm->geometry().topLeft());
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const int width = area.width(), height = area.height();
    // A work area of 1920 x 1040 at (0, 0) gives left 96, top 52, width 1728 and height 936.
    const QRect bounds(area.left() + int(Round(0.05 * width)),
                       area.top() + int(Round(0.05 * height)), int(Round(0.9 * width)),
                       int(Round(0.9 * height)));
    if (HasWindowPositions())
        aForm->setGeometry(bounds);
    else
        aForm->resize(bounds.size());
}

void SaveWindowPlacement(QWidget* aForm, const QString& aKey, bool aKeepMaximized) {
    // The normal rectangle is the one a maximized window returns to, so the stored size is not
    // that of the full screen. If Qt has no valid one, the current geometry is used.
    const QRect normal =
        aForm->normalGeometry().isValid() ? aForm->normalGeometry() : aForm->geometry();
    const bool maximized = aKeepMaximized && aForm->isMaximized();
    // A visible, unmaximized window at (96, 52) of 1728 x 936 is stored as "1,0,96,52,1728,936".
    const QString text = QStringLiteral("%1,%2,%3,%4,%5,%6")
                             .arg(aForm->isVisible() ? 1 : 0)
                             .arg(maximized ? 1 : 0)
                             .arg(normal.left())
                             .arg(normal.top())
                             .arg(normal.width())
                             .arg(normal.height());
    WriteRegistryString(aKey, kPositionValue, text);
}

bool RestoreWindowPlacement(QWidget* aForm, const QString& aKey, bool aRestoreMaximized) {
    QString text;
    int visible, maximized, left, top, width, height;
    // The fields are read strictly in order and the first failure ends the chain. The visible
    // field has no effect on the window, but a bad one still rejects the whole text.
    if (!ReadRegistryString(aKey, kPositionValue, text) || !NextIntField(text, visible) ||
        !NextIntField(text, maximized) || !NextIntField(text, left) || !NextIntField(text, top) ||
        !NextIntField(text, width) || !NextIntField(text, height)) {
        DefaultWindowPlacement(aForm);
        return false;
    }
    const bool showMaximized = maximized != 0 && aRestoreMaximized;
    const QRect normal(left, top, width, height);
    if (HasWindowPositions()) {
        // The centre, halves truncated toward zero, must lie in the work area
        // of a screen that exists now.
        const QPoint centre((left + (left + width)) / 2, (top + (top + height)) / 2);
        // Left 96 and width 1728 give (96 + 1824) / 2 = 960. A centre in a gap between screens
        // finds no screen, and one under a panel fails the work-area test.
        QScreen* screen = ScreenContaining(centre);
        if (!screen || !screen->availableGeometry().contains(centre) || width <= 0 || height <= 0) {
            DefaultWindowPlacement(aForm);
            return false;
        }
        aForm->setGeometry(normal);
    } else {
        if (width <= 0 || height <= 0) {
            DefaultWindowPlacement(aForm);
            return false;
        }
        aForm->resize(normal.size());
    }
    // The rectangle is set before the state, so that a maximized window has it to return to. Other
    // state bits, such as full screen, are left alone.
    aForm->setWindowState(showMaximized ? (aForm->windowState() | Qt::WindowMaximized)
                                        : (aForm->windowState() & ~Qt::WindowMaximized));
    return true;
}

bool ReadRegistryString(const QString& aKey, const QString& aName, QString& aText) {
    return TSystemUtils::TryGetRegString(HKEY_CURRENT_USER, aKey, aName, aText);
}

bool WriteRegistryString(const QString& aKey, const QString& aName, const QString& aText) {
    return TSystemUtils::SetRegString(HKEY_CURRENT_USER, aKey, aName, aText);
}

// "1,0,96" yields 1 and leaves "0,96". A non-numeric field is removed from aText all the same, but
// aValue changes only on success.
bool NextIntField(QString& aText, int& aValue) {
    const qsizetype comma = aText.indexOf(u',');
    QString field;
    if (comma < 0) {
        // The last field is used up: a text one field short must fail.
        field = aText;
        aText.clear();
    } else if (comma > 0) {
        field = aText.left(comma);
        aText = aText.mid(comma + 1);
    }
    if (field.isEmpty()) return false;
    int32_t value;
    if (!TryStrToInt(field, value)) return false;
    aValue = value;
    return true;
}

}  // namespace qm
