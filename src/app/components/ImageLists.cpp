/*
 * Fits the icon sizes of a window's controls to the density of the screen it is on.
 * FollowScreenScale does this at once and again on each screenChanged signal. Both times
 * ApplyScale turns the window's PPI into a scale, the scale into a small and a large icon list,
 * and these into pixel sides for ReassignImageLists.
 */
#include "app/components/ImageLists.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QScreen>
#include <QToolBar>
#include <QWidget>
#include <QWindow>

#include "app/forms/ResourceModule.h"

namespace qm {

namespace {

const char kTagProperty[] = "qmTag";
const char kFollowsProperty[] = "qmFollowsScreenScale";

void ApplyScale(QWidget* aForm) {
    const int scale = ScaleForPPI(100, WindowPPI(aForm));
    const int small = IconListSize(Tdm::GetScaledIcons(scale, true));
    const int large = IconListSize(Tdm::GetScaledIcons(scale, false));
    ReassignImageLists(aForm, small, large);
}

}  // namespace

int IconListSize(TdmIconList aList) {
    switch (aList) {
        case ilIcons16:
            return 16;
        case ilIcons24:
            return 24;
        case ilIcons32:
            return 32;
        case ilIcons48:
            return 48;
    }
    // A value outside the four lists falls back to the smallest side.
    return 16;
}

void AssignButtonImages(QWidget* aForm, int aSize) {
    for (QAbstractButton* button : aForm->findChildren<QAbstractButton*>())
        if (!button->icon().isNull()) button->setIconSize(QSize(aSize, aSize));
}

void ReassignImageLists(QWidget* aForm, int aSmall, int aLarge) {
    for (QWidget* widget : aForm->findChildren<QWidget*>()) {
        // findChildren also descends into dialogs owned by the form; their controls report the
        // dialog as window() and are left alone.
        if (widget->window() != aForm) continue;
        if (auto* bar = qobject_cast<QToolBar*>(widget)) {
            // A bar without the property reads as 0 and gets the large side.
            const int side = bar->property(kTagProperty).toInt() == 1 ? aSmall : aLarge;
            bar->setIconSize(QSize(side, side));
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            // Buttons of a tool bar take its size.
            if (!button->icon().isNull() && !qobject_cast<QToolBar*>(button->parentWidget()))
                button->setIconSize(QSize(aSmall, aSmall));
        } else if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
            if (view->iconSize().isValid()) view->setIconSize(QSize(aSmall, aSmall));
        }
    }
}

void FollowScreenScale(QWidget* aForm) {
    ApplyScale(aForm);
    QWindow* window = aForm->windowHandle();
    // The handle is null until the native window exists, so a call before that sizes the icons
    // once but follows nothing. The property on the window keeps repeated calls from connecting
    // twice.
    if (!window || window->property(kFollowsProperty).toBool()) return;
    window->setProperty(kFollowsProperty, true);
    QObject::connect(window, &QWindow::screenChanged, aForm, [aForm] { ApplyScale(aForm); });
}

}  // namespace qm
