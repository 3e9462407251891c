/*
 * Watches the clipboard for one window and calls a single callback when its content changes. Two
 * triggers lead to the same check: the clipboard's own change signal, and the activation of the
 * window, seen through an event filter. The check compares a digest of the present content with
 * the one kept from the last check. Both triggers are connected and removed together, so switching
 * the component on or off twice in a row does no harm.
 */
#include "app/components/ClipboardViewer.h"

#include <QClipboard>
#include <QCryptographicHash>
#include <QEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QWidget>

#include "rtl/Exceptions.h"

namespace qm {

TorvClipboardViewer::TorvClipboardViewer(QWidget* aOwner) : QObject(aOwner), fOwner(aOwner) {
    if (!aOwner || !aOwner->isWindow())
        throw Exception(
            QStringLiteral("Can't attach TorvClipboardViewer component to something else than a "
                           "TForm."));
    SetActive(true);
}

TorvClipboardViewer::~TorvClipboardViewer() {
    Detach();
}

void TorvClipboardViewer::SetActive(bool aValue) {
    fActive = aValue;
    if (aValue)
        Attach();
    else
        Detach();
}

void TorvClipboardViewer::Attach() {
    if (fAttached) return;
    fAttached = true;
    // Taken before the first check, so content already on the clipboard does not count as a change
    // at the next activation.
    fLastKey = ContentKey();
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
            &TorvClipboardViewer::CheckContent);
    fOwner->installEventFilter(this);
}

void TorvClipboardViewer::Detach() {
    if (!fAttached) return;
    fAttached = false;
    disconnect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
               &TorvClipboardViewer::CheckContent);
    fOwner->removeEventFilter(this);
}

bool TorvClipboardViewer::eventFilter(QObject*, QEvent* aEvent) {
    if (aEvent->type() == QEvent::WindowActivate) CheckContent();
    return false;
}

QByteArray TorvClipboardViewer::ContentKey() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data) return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const QString& format : data->formats()) {
        hash.addData(format.toUtf8());
        // Pictures can be large and slow to fetch from another program: only
        // texts are compared by content.
        if (format.startsWith(QLatin1String("text/"))) hash.addData(data->data(format));
    }
    return hash.result();
}

void TorvClipboardViewer::CheckContent() {
    // The desktop reports every change; a window that became active reports
    // only what it may have missed.
    const QByteArray key = ContentKey();
    // The sender is the clipboard only when its signal led here, so copying the same text twice is
    // reported twice, while a mere activation needs a different key.
    const bool changed = key != fLastKey || sender() == QGuiApplication::clipboard();
    fLastKey = key;
    if (changed && fOnClipboardChanged) fOnClipboardChanged(this);
}

}  // namespace qm
