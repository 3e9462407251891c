#include "app/desktop/DialogSeams.h"

#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>

#include "app/desktop/SaveFileTypes.h"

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

namespace {

// Qt's own save dialog under the rule of TSaveFileTypes: another type gives
// the typed name that type's extension before Qt looks at it (Qt would cut
// "Mr. Hand" to "Mr" + the extension), and Save completes the name before the
// question whether to replace an existing file, so the question is about the
// file that will be written.
class TSaveFileDialog final : public QFileDialog {
public:
    TSaveFileDialog(const TSaveDialogRequest& aRequest, QWidget* aParent)
        : QFileDialog(aParent, aRequest.Caption, aRequest.Folder),
          fTypes(aRequest.Filters),
          fDefaultSuffix(aRequest.DefaultSuffix) {
        // A desktop's own dialog would neither let the name follow the type
        // nor show the completed name before it asks to replace a file.
        setOption(QFileDialog::DontUseNativeDialog);
        setAcceptMode(QFileDialog::AcceptSave);
        setNameFilters(aRequest.Filters);
        if (aRequest.FilterIndex >= 0 && aRequest.FilterIndex < aRequest.Filters.size())
            selectNameFilter(aRequest.Filters[aRequest.FilterIndex]);
        selectFile(aRequest.FileName);
        // Qt's dialog keeps its name box and type box under these names; the
        // answer is made to agree after the dialog in any case.
        fName = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* types = findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        if (fName != nullptr && types != nullptr) {
            // Emitted before the dialog's own handling of the new type.
            connect(types, &QComboBox::currentIndexChanged, this, [this](int aIndex) {
                fName->setText(fTypes.NameForType(fName->text(), aIndex));
            });
        }
    }

    int FilterIndex() const { return int(nameFilters().indexOf(selectedNameFilter())); }

    void accept() override {
        const QStringList files = selectedFiles();
        if (fName != nullptr && !files.isEmpty() && !QFileInfo(files.first()).isDir()) {
            QString file = files.first();
            int index = FilterIndex();
            fTypes.Agree(file, index, fDefaultSuffix);
            // selectFile would leave a name box that has the focus alone.
            if (file != files.first()) fName->setText(file);
        }
        QFileDialog::accept();
    }

private:
    TSaveFileTypes fTypes;
    QString fDefaultSuffix;
    QLineEdit* fName = nullptr;
};

}  // namespace

bool ExecSaveDialog(TSaveDialogRequest& aRequest, QWidget* aParent) {
    const TSaveFileTypes types(aRequest.Filters);
    // The dialog opens with a name and a type that agree, and what it answers
    // agrees too, whoever answered it.
    types.Agree(aRequest.FileName, aRequest.FilterIndex, aRequest.DefaultSuffix);
    if (SaveDialogProc()) {
        if (!SaveDialogProc()(aRequest, aParent)) return false;
    } else {
        TSaveFileDialog dialog(aRequest, aParent);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
        aRequest.FileName = dialog.selectedFiles().first();
        aRequest.Folder = QFileInfo(aRequest.FileName).absolutePath();
        aRequest.FilterIndex = dialog.FilterIndex();
    }
    types.Agree(aRequest.FileName, aRequest.FilterIndex, aRequest.DefaultSuffix);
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
