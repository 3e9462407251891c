#include "app/main/font/InstallFontCommand.h"

#include "app/main/document/QuillmarkDocument.h"
#include "app/main/font/FontInstallCommands.h"
#include "app/main/font/SaveFontCommand.h"
#include "platform/SystemFonts.h"

namespace qm {

TInstallFontCommand::TInstallFontCommand(TQuillmarkDocument& aDocument, TSaveFontCommand& aSave)
    : fDocument(aDocument), fSave(aSave) {}

bool TInstallFontCommand::Execute(bool aForAllUsers) {
    if (!fDocument.Font()) return false;
    // The name the font's own name table carries, not the preview copy's.
    const bool installed = InstallFont(
        InstallFullFontName(*fDocument.Font()),
        [this](const QString& aFileName, QString&) {
            switch (fSave.ExportFontToFile(aFileName)) {
                case arSucceeded:
                    return TFontExportResult::Exported;
                case arCancelled:
                    return TFontExportResult::Cancelled;
                default:
                    return TFontExportResult::Failed;
            }
        },
        [](const QString& aFullFontName, QString& aFile) {
            return FontIsInstalled(aFullFontName, aFile);
        },
        aForAllUsers);
    if (installed) fDocument.SetNewGeneratedFont(false);
    // What the installed font could not keep; a font not installed has nothing
    // to tell.
    if (installed)
        fSave.ShowExportWarnings();
    else
        fSave.ForgetExportWarnings();
    return installed;
}

}  // namespace qm
