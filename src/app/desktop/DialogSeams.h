#pragma once

// The print, save, open and colour dialogs the windows show, replaceable as a
// whole: tests answer them without a dialog on the screen.

#include <QColor>
#include <QString>
#include <QStringList>
#include <functional>

class QPrinter;
class QWidget;

namespace qm {

// Shows the print dialog for aPrinter with pages aMinPage .. aMaxPage to
// choose from; the answer (printer, range, copies, collation) is left in
// aPrinter. True for OK.
using TPrintDialogProc =
    std::function<bool(QPrinter& aPrinter, int aMinPage, int aMaxPage, QWidget* aParent)>;

// What a save dialog starts with and, after OK, what the user chose. The name
// and the type agree when the dialog opens and in its answer (the rule of
// TSaveFileTypes): a name ending in an offered extension is of that type, any
// other gets the chosen type's extension, or DefaultSuffix when that type has
// none.
struct TSaveDialogRequest {
    QString Caption;
    QString Folder;
    QString FileName;
    // "Bitmap (*.bmp)" ...; FilterIndex from 0.
    QStringList Filters;
    int FilterIndex = 0;
    QString DefaultSuffix;
};
using TSaveDialogProc = std::function<bool(TSaveDialogRequest& aRequest, QWidget* aParent)>;

// What an open dialog for existing files starts with and, after OK, the files
// chosen (one or, with MultiSelect, several) and the folder they are in.
struct TOpenDialogRequest {
    QString Caption;
    QString Folder;
    QStringList Filters;
    int FilterIndex = 0;
    bool MultiSelect = false;
    QStringList Files;
};
using TOpenDialogProc = std::function<bool(TOpenDialogRequest& aRequest, QWidget* aParent)>;
// The colour dialog, fully open, starting at aColor; the choice is left there.
using TColorDialogProc = std::function<bool(QColor& aColor, QWidget* aParent)>;

bool ExecPrintDialog(QPrinter& aPrinter, int aMinPage, int aMaxPage, QWidget* aParent);
bool ExecSaveDialog(TSaveDialogRequest& aRequest, QWidget* aParent);
bool ExecOpenDialog(TOpenDialogRequest& aRequest, QWidget* aParent);
bool ExecColorDialog(QColor& aColor, QWidget* aParent);
// An empty function restores Qt's dialog.
void SetPrintDialogProc(TPrintDialogProc aProc);
void SetSaveDialogProc(TSaveDialogProc aProc);
void SetOpenDialogProc(TOpenDialogProc aProc);
void SetColorDialogProc(TColorDialogProc aProc);

}  // namespace qm
