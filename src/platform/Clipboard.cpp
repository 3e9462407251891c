/*
 * Reads and writes plain text on the desktop clipboard through Board(), which gives null unless a
 * QGuiApplication exists; reading then fails and writing does nothing.
 */
#include "platform/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace qm {

namespace {

QClipboard* Board() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr
               ? QGuiApplication::clipboard()
               : nullptr;
}

}  // namespace

bool ClipboardGetText(QString& aText) {
    // Cleared first, so text from an earlier call does not survive a failure.
    aText.clear();
    QClipboard* board = Board();
    if (board == nullptr) return false;
    const QMimeData* data = board->mimeData();
    if (data == nullptr || !data->hasText()) return false;
    aText = data->text();
    return true;
}

void ClipboardSetText(const QString& aText) {
    if (QClipboard* board = Board()) board->setText(aText);
}

}  // namespace qm
