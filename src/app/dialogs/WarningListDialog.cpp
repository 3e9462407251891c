/*
 * Shows a list of warnings in a modal dialog, or writes them to the log while the dialog is not
 * installed. ShowRunWarnings chooses by a file-wide flag that starts false, so warnings go to the
 * log until InstallWarningListDialog has been called.
 */
#include "app/dialogs/WarningListDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/forms/ResourceModule.h"
#include "core/crash/LogCollector.h"
#include "core/language/LanguageManager.h"

namespace qm {

namespace {

bool gDialogInstalled = false;

}  // namespace

TWarningListDialog::TWarningListDialog(const QString& aTitle, const QString& aIntro,
                                       const QStringList& aWarnings, QWidget* aParent)
    : TOVBaseForm(aParent) {
    setWindowTitle(aTitle);
    ApplySystemFontAndColor(this);
    auto* layout = new QVBoxLayout(this);
    lblIntro = new QLabel(aIntro, this);
    lblIntro->setObjectName(QStringLiteral("lblIntro"));
    lblIntro->setWordWrap(true);
    layout->addWidget(lblIntro);
    lbWarnings = new QListWidget(this);
    lbWarnings->setObjectName(QStringLiteral("lbWarnings"));
    lbWarnings->setWordWrap(true);
    lbWarnings->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lbWarnings->addItems(aWarnings);
    lbWarnings->setMinimumSize(520, 200);
    // The stretch of 1 gives extra height to the list when the dialog grows.
    layout->addWidget(lbWarnings, 1);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok =
        buttons->addButton(GetSnippetText(ButtonSnippet(mbOK)), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setDefault(true);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    AfterConstruction();
}

QString TWarningListDialog::Intro() const {
    return lblIntro->text();
}

// Reads the texts back from the list items, in row order; without rows the result is empty.
QStringList TWarningListDialog::Warnings() const {
    QStringList result;
    for (int i = 0; i < lbWarnings->count(); ++i)
        result << lbWarnings->item(i)->text();
    return result;
}

void ShowRunWarnings(QWidget* aParent, const QString& aTitle, const QString& aIntro,
                     const QStringList& aWarnings) {
    // An empty list leaves neither a dialog nor a log entry.
    if (aWarnings.isEmpty()) return;
    if (!gDialogInstalled) {
        // Each warning becomes its own entry with the intro in front, so "Skipped:" and "page 2"
        // give "Skipped: page 2".
        for (const QString& warning : aWarnings)
            TLogCollector::LogWarning(aIntro + u' ' + warning);
        return;
    }
    TWarningListDialog dialog(aTitle, aIntro, aWarnings, aParent);
    // Blocks until the dialog closes; the result is not used.
    dialog.exec();
}

void InstallWarningListDialog() {
    gDialogInstalled = true;
}

void UninstallWarningListDialog() {
    gDialogInstalled = false;
}

}  // namespace qm
