#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "app/forms/OVBaseForm.h"

class QLabel;
class QListWidget;

namespace qm {

// The warnings of a run that has ended (a font read, a font written): what the
// run could not keep or had to change, one line each, under an introduction.
class TWarningListDialog final : public TOVBaseForm {
    Q_OBJECT
public:
    TWarningListDialog(const QString& aTitle, const QString& aIntro, const QStringList& aWarnings,
                       QWidget* aParent);

    QString Intro() const;
    QStringList Warnings() const;

private:
    QLabel* lblIntro;
    QListWidget* lbWarnings;
};

// Shows the warnings of a run in one modal dialog over aParent; nothing when
// there are none. Until InstallWarningListDialog runs (headless runs, tests of
// other things), each warning is logged instead.
void ShowRunWarnings(QWidget* aParent, const QString& aTitle, const QString& aIntro,
                     const QStringList& aWarnings);
// Makes ShowRunWarnings show TWarningListDialog; the program's start calls it.
void InstallWarningListDialog();
// Back to logging the warnings.
void UninstallWarningListDialog();

}  // namespace qm
