#include "app/desktop/DialogSeams.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>

namespace qm {

namespace {

TPrintDialogProc& PrintDialogProc() {
    static TPrintDialogProc proc;
    return proc;
}

TSaveDialogProc& SaveDialogProc() {
    static TSaveDialogProc proc;
    return proc;
}

TOpenDialogProc& OpenDialogProc() {
    static TOpenDialogProc proc;
    return proc;
}

TColorDialogProc& ColorDialogProc() {
    static TColorDialogProc proc;
    return proc;
}

}  // namespace

bool ExecPrintDialog(QPrinter& aPrinter, int aMinPage, int aMaxPage, QWidget* aParent) {
    if (PrintDialogProc()) return PrintDialogProc()(aPrinter, aMinPage, aMaxPage, aParent);
    QPrintDialog dialog(&aPrinter, aParent);
    dialog.setMinMax(aMinPage, aMaxPage);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, aMaxPage > aMinPage);
    return dialog.exec() == QDialog::Accepted;
}

QString FileNameForFilter(const QString& aFileName, const QString& aFilter) {
    const qsizetype open = aFilter.indexOf(QLatin1Char('('));
    const qsizetype close = aFilter.lastIndexOf(QLatin1Char(')'));
    QString pattern = open >= 0 && close > open ? aFilter.mid(open + 1, close - open - 1) : aFilter;
    // Our filters list their patterns with blanks between, as Qt reads them;
    // a semicolon list is taken too.
    pattern = pattern.trimmed().section(QRegularExpression(QStringLiteral("[\\s;]")), 0, 0);
    pattern.remove(QLatin1Char('*'));
    if (pattern.isEmpty()) return aFileName;
    const QFileInfo info(aFileName);
    const QString base = info.suffix().isEmpty()
                             ? aFileName
                             : aFileName.left(aFileName.size() - info.suffix().size() - 1);
    return base + pattern;
}

bool ExecSaveDialog(TSaveDialogRequest& aRequest, QWidget* aParent) {
    if (SaveDialogProc()) return SaveDialogProc()(aRequest, aParent);
    QFileDialog dialog(aParent, aRequest.Caption, aRequest.Folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(aRequest.Filters);
    if (aRequest.FilterIndex >= 0 && aRequest.FilterIndex < aRequest.Filters.size())
        dialog.selectNameFilter(aRequest.Filters[aRequest.FilterIndex]);
    dialog.setDefaultSuffix(aRequest.DefaultSuffix);
    dialog.selectFile(aRequest.FileName);
    // Another filter gives the typed name that filter's extension.
    QObject::connect(
        &dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& aFilter) {
            const QStringList files = dialog.selectedFiles();
            if (!files.isEmpty())
                dialog.selectFile(QFileInfo(FileNameForFilter(files.first(), aFilter)).fileName());
        });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    aRequest.FileName = dialog.selectedFiles().first();
    aRequest.Folder = QFileInfo(aRequest.FileName).absolutePath();
    aRequest.FilterIndex = int(aRequest.Filters.indexOf(dialog.selectedNameFilter()));
    return true;
}

bool ExecOpenDialog(TOpenDialogRequest& aRequest, QWidget* aParent) {
    if (OpenDialogProc()) return OpenDialogProc()(aRequest, aParent);
    QFileDialog dialog(aParent, aRequest.Caption, aRequest.Folder);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(aRequest.MultiSelect ? QFileDialog::ExistingFiles
                                            : QFileDialog::ExistingFile);
    dialog.setNameFilters(aRequest.Filters);
    if (aRequest.FilterIndex >= 0 && aRequest.FilterIndex < aRequest.Filters.size())
        dialog.selectNameFilter(aRequest.Filters[aRequest.FilterIndex]);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    aRequest.Files = dialog.selectedFiles();
    aRequest.Folder = dialog.directory().absolutePath();
    aRequest.FilterIndex = int(aRequest.Filters.indexOf(dialog.selectedNameFilter()));
    return true;
}

bool ExecColorDialog(QColor& aColor, QWidget* aParent) {
    if (ColorDialogProc()) return ColorDialogProc()(aColor, aParent);
    const QColor chosen = QColorDialog::getColor(aColor, aParent);
    if (!chosen.isValid()) return false;
    aColor = chosen;
    return true;
}

void SetPrintDialogProc(TPrintDialogProc aProc) {
    PrintDialogProc() = std::move(aProc);
}

void SetSaveDialogProc(TSaveDialogProc aProc) {
    SaveDialogProc() = std::move(aProc);
}

void SetOpenDialogProc(TOpenDialogProc aProc) {
    OpenDialogProc() = std::move(aProc);
}

void SetColorDialogProc(TColorDialogProc aProc) {
    ColorDialogProc() = std::move(aProc);
}

}  // namespace qm
