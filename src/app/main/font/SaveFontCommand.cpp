/*
 * Writes the document's font to a TrueType or web font file and asks before an unsaved font is let
 * go. Both saves run the save dialog, then an export thread under the progress dialog, then the
 * list of warnings; only after a successful write is the font marked as no longer new and the
 * document told of the save. QuerySaveFont comes before a step that drops the font and uses the
 * same path through SaveFont.
 */
#include "app/main/font/SaveFontCommand.h"

#include <QFileInfo>
#include <QWidget>
#include <utility>

#include "app/desktop/DialogSeams.h"
#include "app/dialogs/ProgressDialog.h"
#include "app/dialogs/WarningListDialog.h"
#include "app/main/document/QuillmarkDocument.h"
#include "core/desktop/ShellHooks.h"
#include "core/language/LanguageManager.h"
#include "core/settings/AppSettings.h"
#include "fontdata/registries/FontDataRegistries.h"
#include "fontio/export/ExportOptions.h"
#include "fontio/export/FontExportThread.h"
#include "fontio/export/OpenTypeExporter.h"
#include "glyph/container/FontContainer.h"
#include "template/generation/GenerationRunner.h"

namespace qm {

namespace {

const TSnippetRec kExportingFont = {QStringLiteral("FontView.ExportingFont"),
                                    QStringLiteral("Exporting Font")};
const TSnippetRec kSaveQuestion = {QStringLiteral("FontView.SaveQuestion"),
                                   QStringLiteral("Do you want to save the font '%s'?")};
const TSnippetRec kExportWarningsTitle = {QStringLiteral("FontView.ExportWarningsTitle"),
                                          QStringLiteral("Font Warnings")};
const TSnippetRec kExportWarnings = {
    QStringLiteral("FontView.ExportWarnings"),
    QStringLiteral("The font was written, but not everything in it could be kept as it is:")};
const QString kFontFilter = QStringLiteral("Font (*.ttf)");
const QStringList kWebFontFilters = {QStringLiteral("Web Open Font Format 1 (*.woff)"),
                                     QStringLiteral("Web Open Font Format 2 (*.woff2)")};

}  // namespace

TSaveFontCommand::TSaveFontCommand(TAppSettings& aSettings, TQuillmarkDocument& aDocument,
                                   QWidget* aOwner)
    : fSettings(aSettings), fDocument(aDocument), fOwner(aOwner) {
    // A font just generated is offered under its own name, the web font as
    // WOFF2, the type the dialog offers first.
    connect(&fDocument, &TQuillmarkDocument::FontChanged, this, [this] {
        // With no font the suggested names stay as they are. Otherwise both are replaced, so a
        // name the user chose in a dialog lasts only until the next change of font.
        if (fDocument.Font() == nullptr) return;
        const QString name = ValidFileName(fDocument.FullFontName());
        fFontDialogFileName = name + QStringLiteral(".ttf");
        fWebFontDialogFileName = name + QStringLiteral(".woff2");
    });
}

// Does not check that there is a font; SaveFont does so before it gets here. Without aReplace the
// ExistingFiles option keeps the value it already has.
TActionResult TSaveFontCommand::ExportFontToFile(const QString& aFileName, bool aReplace) {
    TTrueTypeFontExportThread thread(fDocument.Font());
    SetExportOptions(thread.Options(), fDocument.ActiveTemplate());
    thread.Options().FileName = aFileName;
    if (aReplace) thread.Options().ExistingFiles = efaOverwrite;
    TActionStatus status;
    // Emptied before the run, so that a cancelled or failed export cannot leave the warnings of an
    // earlier one to be shown.
    fExportWarnings.clear();
    RunWithProgressDialog(fOwner->window(), thread, GetSnippetText(kExportingFont), status);
    if (status.Succeeded()) {
        thread.CheckStatus();
        fExportWarnings = thread.Exporter().Warnings();
    }
    return status.fResult;
}

void TSaveFontCommand::ShowExportWarnings() {
    // The member is emptied before the dialog opens, so the same warnings are not listed by a
    // second call.
    const QStringList warnings = std::exchange(fExportWarnings, QStringList());
    ShowRunWarnings(fOwner->window(), GetSnippetText(kExportWarningsTitle),
                    GetSnippetText(kExportWarnings), warnings);
}

bool TSaveFontCommand::SaveFontWithDialog() {
    TSaveDialogRequest request;
    request.Folder = fSettings.LastKnownFolderSaveFont;
    request.FileName = fFontDialogFileName;
    request.Filters = {kFontFilter};
    request.DefaultSuffix = QStringLiteral("ttf");
    // Cancelling returns before anything is stored. On acceptance request.FileName, which went in
    // as the suggestion, holds the chosen path.
    if (!ExecSaveDialog(request, fOwner->window())) return false;
    fSettings.LastKnownFolderSaveFont = QFileInfo(request.FileName).absolutePath();
    fDocument.SetFontFileName(request.FileName);
    // Folder and name are kept apart for the next dialog: "/fonts/Demo.ttf" gives the folder
    // "/fonts" and the name "Demo.ttf". Both are stored before the export, so they remain when the
    // write fails.
    fFontDialogFileName = QFileInfo(request.FileName).fileName();
    // The dialog asked before it gave an existing name: the user chose to
    // replace that file.
    const bool saved = ExportFontToFile(request.FileName, true) == arSucceeded;
    ShowExportWarnings();
    return saved;
}

bool TSaveFontCommand::SaveFont() {
    // The font is tested first, so that without one no dialog opens.
    if (!fDocument.Font() || !SaveFontWithDialog()) return false;
    fDocument.SetNewGeneratedFont(false);
    fDocument.FontSaved();
    return true;
}

// Shares the remembered folder with SaveFontWithDialog but keeps its own suggested name and runs
// its own thread. The suffix of the chosen name decides the format, whatever its case:
// "Demo.WOFF2" gives version 2, "Demo.woff" and any other suffix version 1.
bool TSaveFontCommand::SaveWebFontWithDialog() {
    TSaveDialogRequest request;
    request.Folder = fSettings.LastKnownFolderSaveFont;
    request.FileName = fWebFontDialogFileName;
    request.Filters = kWebFontFilters;
    request.FilterIndex = 1;
    request.DefaultSuffix = QStringLiteral("woff2");
    if (!ExecSaveDialog(request, fOwner->window())) return false;
    fSettings.LastKnownFolderSaveFont = QFileInfo(request.FileName).absolutePath();
    fDocument.SetFontFileName(request.FileName);
    fWebFontDialogFileName = QFileInfo(request.FileName).fileName();
    TWoffExportThread thread(fDocument.Font());
    SetExportOptions(thread.Options(), fDocument.ActiveTemplate());
    thread.Options().FileName = request.FileName;
    thread.Options().ExistingFiles = efaOverwrite;
    // The dialog's answer has the extension of its type.
    thread.Options().WOFFVersions =
        QFileInfo(request.FileName).suffix().toLower() == QStringLiteral("woff2") ? 2 : 1;
    TActionStatus status;
    RunWithProgressDialog(fOwner->window(), thread, GetSnippetText(kExportingFont), status);
    if (status.Succeeded()) {
        // Warnings are taken and shown only after a success; a cancelled or failed run returns
        // false without them.
        fExportWarnings = thread.Exporter().Warnings();
        ShowExportWarnings();
    }
    return status.Succeeded();
}

bool TSaveFontCommand::SaveWebFont() {
    if (!fDocument.Font() || !SaveWebFontWithDialog()) return false;
    fDocument.SetNewGeneratedFont(false);
    fDocument.FontSaved();
    return true;
}

// A new font is asked about even if unchanged, and a saved one only once it has changed. With no
// font the step may go on.
bool TSaveFontCommand::QuerySaveFont() {
    // Whatever a save has not written is asked about: a font never saved (an
    // install alone leaves the user no file), or changed since its save.
    if (!fDocument.Font() || (!fDocument.IsNewGeneratedFont() && !fDocument.ChangedSinceSave()))
        return true;
    switch (LocalizedMessageDlg(FormatSnippet(kSaveQuestion, {fDocument.FullFontName()}),
                                mtConfirmation, {mbYes, mbNo, mbCancel}, 0)) {
        case mrYes:
            // A save that did not happen (cancelled or failed) keeps the font
            // as it was: the step stops.
            return SaveFont();
        // The marks of the document stay untouched, so the same font is asked about again if it is
        // still there at the next step.
        case mrNo:
            return true;
        // Any answer other than Yes or No stops the step.
        default:
            return false;
    }
}

}  // namespace qm
