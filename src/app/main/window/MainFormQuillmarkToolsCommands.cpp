// The Tools menu of the main window: the template editor and the options.
#include "app/dialogs/OptionsForm.h"
#include "app/dialogs/TemplateEditorForm.h"
#include "app/main/document/QuillmarkDocument.h"
#include "app/main/font/FontView.h"
#include "app/main/font/SampleList.h"
#include "app/main/templates/EmptyTemplateView.h"
#include "app/main/window/MainFormQuillmark.h"
#include "core/ValueFormat.h"
#include "core/language/LanguageManager.h"
#include "core/settings/AppSettings.h"
#include "template/model/FontTemplate.h"
#include "template/model/FontTemplates.h"

namespace qm {

namespace {

const TSnippetRec kLibraryNotSaved{
    QStringLiteral("MainText.TemplateLibraryNotSaved"),
    QStringLiteral("The templates could not be saved: %s\r\n\r\nYour changes stay until Quillmark "
                   "is closed.")};

}  // namespace

void TMainFormQuillmark::TemplateEditorCommand() {
    TTemplateEditorForm editor(fSettings, this);
    editor.Templates().Assign(fDocument.Templates());
    editor.Initialize(fEmptyView->TemplateIndex());
    // OK starts anew and lets the font go: a font not saved is asked about
    // first, and Cancel goes back to the editor with its changes.
    bool accepted = editor.exec() == QDialog::Accepted;
    while (accepted && !fFontView->SaveCommand().QuerySaveFont())
        accepted = editor.exec() == QDialog::Accepted;
    if (accepted) {
        editor.Finalize();
        fDocument.ReplaceTemplates(editor.Templates());
        try {
            fDocument.Templates().SaveToFile();
        } catch (const Exception& e) {
            LocalizedMessageDlg(FormatSnippet(kLibraryNotSaved, {e.Message()}), mtError, {mbOK}, 0);
        }
        fEmptyView->FillTemplateNames(fDocument.Templates(), editor.SelectedIndex());
        SelectTemplate();
    }
    ShowEmptyTemplateView();
}

void TMainFormQuillmark::OptionsCommand() {
    TOptionsForm options(fSettings, BuiltInTemplateLogo(), this);
    options.Samples().Assign(*fSamples);
    options.Initialize();
    // Cancel leaves everything as it was, the language and the logo included.
    if (options.exec() != QDialog::Accepted) return;
    options.Finalize();
    ApplyCaptionFormat();
    fSamples->Assign(options.Samples());
    FillSampleTextList();
    fEmptyView->ReloadLogo();
    ShowTemplateInfo();
}

void TMainFormQuillmark::ApplyCaptionFormat() {
    SetCodepointStyle(fSettings.TemplateCaptionFormat != 0 ? 1 : 0);
}

}  // namespace qm
