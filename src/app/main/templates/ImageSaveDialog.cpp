/*
 * Asks for a file name through ExecSaveDialog and turns the chosen filter into an image format.
 * Execute starts from the folder and name of the last accepted save and stores the new ones, the
 * folder through a reference to the caller's string. ImageFormatOfFilter reads the format from the
 * filter's text, so the filter list needs no parallel table of formats.
 */
#include "app/main/templates/ImageSaveDialog.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>

#include "app/desktop/DialogSeams.h"
#include "template/pages/ImageFiles.h"

namespace qm {

namespace {

const QString kFirstName = QStringLiteral("QuillmarkTemplate1.jpg");
const QStringList kFilters = {QStringLiteral("Bitmap (*.bmp)"),
                              QStringLiteral("CompuServe GIF Image (*.gif)"),
                              QStringLiteral("JPEG Image File (*.jpg *.jpeg)"),
                              QStringLiteral("Portable Network Graphics (*.png)")};
// Zero-based place of the JPEG entry in kFilters; it must move with that entry.
constexpr int kJpegFilter = 2;

}  // namespace

std::optional<TImageSaveDialog::TChoice> TImageSaveDialog::Execute(const QString& aCaption,
                                                                   QWidget* aParent) {
    TSaveDialogRequest request;
    request.Caption = aCaption;
    request.Folder = fLastFolder;
    if (request.Folder.isEmpty())
        request.Folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // fLastName holds what the dialog returned, so only its file name part is offered, apart from
    // the folder.
    request.FileName = fLastName.isEmpty() ? kFirstName : QFileInfo(fLastName).fileName();
    request.Filters = kFilters;
    request.FilterIndex = kJpegFilter;
    request.DefaultSuffix = QStringLiteral("jpg");
    // Cancelling leaves the remembered name and folder as they were.
    if (!ExecSaveDialog(request, aParent)) return std::nullopt;
    fLastName = request.FileName;
    fLastFolder = QFileInfo(request.FileName).absolutePath();
    // The type agrees with the name's extension (ExecSaveDialog).
    const QString filter = request.FilterIndex >= 0 && request.FilterIndex < kFilters.size()
                               ? kFilters[request.FilterIndex]
                               : QString();
    return TChoice{request.FileName, ImageFormatOfFilter(filter)};
}

int32_t TImageSaveDialog::ImageFormatOfFilter(const QString& aFilter) {
    const qsizetype star = aFilter.indexOf(QStringLiteral("*."));
    const QString extension = star < 0
                                  ? QString()
                                  : aFilter.mid(star + 1)
                                        .section(QRegularExpression(QStringLiteral("[ ;,)]")), 0, 0)
                                        .toUpper();
    if (extension == QStringLiteral(".GIF")) return iffGIF;
    if (extension == QStringLiteral(".JPG") || extension == QStringLiteral(".JPEG")) return iffJPEG;
    if (extension == QStringLiteral(".PNG")) return iffPNG;
    // Serves the bitmap filter and also any text without a known extension, such as the empty
    // filter Execute passes for an index out of range.
    return iffBMP;
}

}  // namespace qm
