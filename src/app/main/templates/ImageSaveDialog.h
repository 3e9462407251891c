#pragma once

// The Save As dialog for template pages as images: the four image formats,
// JPEG chosen first; the folder saved in last, the documents folder the first
// time; the name saved last, a fixed name the first time. The format is the
// one the file's name says.

#include <QString>
#include <cstdint>
#include <optional>

class QWidget;

namespace qm {

class TImageSaveDialog {
public:
    // What the user chose: the file and its format (see ImageFiles.h).
    struct TChoice {
        QString FileName;
        int32_t Format = 0;
    };

    // aLastFolder is the settings' folder of the view, kept up to date.
    explicit TImageSaveDialog(QString& aLastFolder) : fLastFolder(aLastFolder) {}

    // Shows the dialog under aCaption; nothing when the user cancels.
    std::optional<TChoice> Execute(const QString& aCaption, QWidget* aParent);

    // The format a filter of the dialog asks for.
    static int32_t ImageFormatOfFilter(const QString& aFilter);

private:
    QString& fLastFolder;
    QString fLastName;
};

}  // namespace qm
