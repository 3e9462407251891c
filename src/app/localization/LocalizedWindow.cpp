/*
 * Registers a window as a localizer root, translates it and subscribes it to language changes,
 * then undoes both registrations on destruction.
 */
#include "app/localization/LocalizedWindow.h"

#include <QMetaObject>
#include <QWidget>

#include "app/localization/FormLocalizer.h"
#include "core/language/LanguageManager.h"

namespace qm {

TLocalizedWindow::TLocalizedWindow(QWidget* aWidget, TKind aKind)
    : fWidget(aWidget), fKind(aKind) {}

TLocalizedWindow::~TLocalizedWindow() {
    // A window whose AfterConstruction never ran has nothing to undo.
    if (!fConstructed) return;
    LanguageManager().Unsubscribe(this);
    TFormLocalizer::Instance().RemoveRoot(this);
}

QString TLocalizedWindow::RootName() const {
    QString name = QString::fromLatin1(fWidget->metaObject()->className());
    // lastIndexOf gives -1 when there is no colon, so the whole name is kept; qm::TFramePreview
    // ends up as FramePreview.
    name = name.mid(name.lastIndexOf(u':') + 1);
    if (name.startsWith(u'T')) name.remove(0, 1);
    return name;
}

void TLocalizedWindow::LanguageChanged(const QString&) {}

void TLocalizedWindow::AfterConstruction() {
    if (fConstructed) return;
    fConstructed = true;
    TFormLocalizer& localizer = TFormLocalizer::Instance();
    localizer.AddRoot(this);
    localizer.PerformLocalization(this);
    LanguageManager().Subscribe(this, [this](const QString& aLang) { LanguageChanged(aLang); });
}

}  // namespace qm
