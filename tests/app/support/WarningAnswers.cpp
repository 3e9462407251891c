/*
 * Answers warning windows through event filters on the application. When such a window gets its
 * Show, the filter records its text and queues the click or accept to it, to run once the window's
 * event loop serves events. The filters return false, so the Show still reaches the window.
 */
#include "WarningAnswers.h"

#include <QApplication>
#include <QEvent>
#include <QPushButton>

#include "app/dialogs/WarningListDialog.h"
#include "app/dialogs/WideWarningForm.h"

namespace qm::test {

TWarningAnswers::TWarningAnswers(bool aYes) : fYes(aYes) {
    qApp->installEventFilter(this);
}

TWarningAnswers::~TWarningAnswers() {
    qApp->removeEventFilter(this);
}

bool TWarningAnswers::eventFilter(QObject* aWatched, QEvent* aEvent) {
    if (aEvent->type() != QEvent::Show) return false;
    auto* form = qobject_cast<TWideWarningForm*>(aWatched);
    if (form == nullptr) return false;
    Messages.append(form->MessageString());
    // Without a visible No button there is only one way out, so such a warning gets Yes even when
    // fYes is false.
    const bool yes = fYes || form->NoButton()->isHidden();
    QMetaObject::invokeMethod(
        form, [form, yes] { (yes ? form->YesButton() : form->NoButton())->click(); },
        Qt::QueuedConnection);
    return false;
}

TWarningLists::TWarningLists() {
    InstallWarningListDialog();
    qApp->installEventFilter(this);
}

TWarningLists::~TWarningLists() {
    qApp->removeEventFilter(this);
    UninstallWarningListDialog();
}

bool TWarningLists::eventFilter(QObject* aWatched, QEvent* aEvent) {
    if (aEvent->type() != QEvent::Show) return false;
    auto* dialog = qobject_cast<TWarningListDialog*>(aWatched);
    if (dialog == nullptr) return false;
    Intros.append(dialog->Intro());
    Lists.append(dialog->Warnings());
    QMetaObject::invokeMethod(
        dialog, [dialog] { dialog->accept(); }, Qt::QueuedConnection);
    return false;
}

}  // namespace qm::test
