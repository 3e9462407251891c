// The font view's Install commands: the generated font handed to the installer
// program for the user or, through the elevation prompt, for everybody.
#include "app/main/document/QuillmarkDocument.h"
#include "app/main/font/FontInstallCommands.h"
#include "app/main/font/FontView.h"
#include "platform/SystemFonts.h"

namespace qm {

bool TFontView::InstallFont(bool aForAllUsers) {
    if (!fDocument.Font()) return false;
    // The name the font's own name table carries, not the preview copy's.
    const bool installed = qm::InstallFont(
        InstallFullFontName(*fDocument.Font()),
        [this](const QString& aFileName, QString&) {
            switch (ExportFontToFile(aFileName)) {
                case arSucceeded:
                    return TFontExportResult::Exported;
                case arCancelled:
                    return TFontExportResult::Cancelled;
                default:
                    return TFontExportResult::Failed;
            }
        },
        [](const QString& aFullFontName) {
            QString file;
            return FontIsInstalled(aFullFontName, file);
        },
        aForAllUsers);
    if (installed) fDocument.SetNewGeneratedFont(false);
    // What the installed font could not keep; a font not installed has nothing
    // to tell.
    if (installed)
        ShowExportWarnings();
    else
        fExportWarnings.clear();
    return installed;
}

}  // namespace qm
