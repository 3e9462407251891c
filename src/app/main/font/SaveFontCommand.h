#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include "core/threading/ProgressTypes.h"

class QWidget;

namespace qm {

class TAppSettings;
class TQuillmarkDocument;

// Save Font and Save Web Font: the document's font written to a file the user
// chooses, under the progress dialog, and what the written font could not keep
// listed afterwards. The save dialogs offer the font's name until the user has
// chosen one. Install and Edit reuse the export and the save.
class TSaveFontCommand final : public QObject {
    Q_OBJECT
public:
    TSaveFontCommand(TAppSettings& aSettings, TQuillmarkDocument& aDocument, QWidget* aOwner);

    // True when saved: the font then no longer counts as new.
    bool SaveFont();
    bool SaveWebFont();
    // How the export ended: arSucceeded, arCancelled, or arFailed after the
    // progress dialog has shown the error. The warnings of an export that
    // succeeded wait for ShowExportWarnings. An existing file of that name is
    // kept aside as "NAME (1).ttf" unless aReplace: then the new file takes its
    // place in one step, and a write that fails leaves it whole.
    TActionResult ExportFontToFile(const QString& aFileName, bool aReplace = false);
    // The warnings of the last export in one dialog; nothing when none.
    void ShowExportWarnings();
    void ForgetExportWarnings() { fExportWarnings.clear(); }
    // The question before a step lets the font go (the window closes, another
    // template, a page change, Generate) about a font not saved as it is now:
    // Yes saves it, No lets it go. False (Cancel, or a save cancelled or
    // failed) stops the step. A font saved and unchanged since is not asked
    // about.
    bool QuerySaveFont();

private:
    bool SaveFontWithDialog();
    bool SaveWebFontWithDialog();

    TAppSettings& fSettings;
    TQuillmarkDocument& fDocument;
    QWidget* fOwner;
    QString fFontDialogFileName;
    QString fWebFontDialogFileName;
    QStringList fExportWarnings;
};

}  // namespace qm
