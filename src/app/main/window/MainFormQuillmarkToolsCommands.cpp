// The Tools menu of the main window (the template editor and the options) and
// the font view's Adjust Metrics.
#include "app/dialogs/AdjustMetricsForm.h"
#include "app/dialogs/OptionsForm.h"
#include "app/dialogs/ProgressDialog.h"
#include "app/dialogs/TemplateEditorForm.h"
#include "app/main/document/QuillmarkDocument.h"
#include "app/main/font/SampleList.h"
#include "app/main/templates/EmptyTemplateView.h"
#include "app/main/window/MainFormQuillmark.h"
#include "core/ValueFormat.h"
#include "core/language/LanguageManager.h"
#include "core/settings/AppSettings.h"
#include "glyph/container/FontContainer.h"
#include "template/metrics/OpticalMetrics.h"
#include "template/model/FontTemplate.h"
#include "template/model/FontTemplates.h"
#include "variations/masters/FontMaster.h"
#include "variations/masters/FontMasters.h"

namespace qm {

namespace {

const TSnippetRec kLibraryNotSaved{
    QStringLiteral("MainText.TemplateLibraryNotSaved"),
    QStringLiteral("The templates could not be saved: %s\r\n\r\nYour changes stay until Quillmark "
                   "is closed.")};

const TSnippetRec kUnicodeOnly{QStringLiteral("MainText.UnicodeOnly"),
                               QStringLiteral("This feature works with Unicode fonts only.")};
const TSnippetRec kAdjustingMetrics{QStringLiteral("MainText.AdjustingMetrics"),
                                    QStringLiteral("Adjusting Metrics")};

}  // namespace

void TMainFormQuillmark::TemplateEditorCommand() {
    TTemplateEditorForm editor(fSettings, this);
    editor.Templates().Assign(fDocument.Templates());
    editor.Initialize(fEmptyView->TemplateIndex());
    if (editor.exec() == QDialog::Accepted) {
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
    const bool ok = options.exec() == QDialog::Accepted;
    if (ok) {
        options.Finalize();
        SetCodepointStyle(fSettings.TemplateCaptionFormat != 0 ? 1 : 0);
        fSamples->Assign(options.Samples());
        FillSampleTextList();
    }
    // The logo is written at once, also when the dialog is cancelled.
    fEmptyView->ReloadLogo();
    if (ok) ShowTemplateInfo();
}

void TMainFormQuillmark::AdjustMetricsCommand() {
    TFontContainer* font = fDocument.Font();
    if (font == nullptr) return;
    if (font->IsSymbol()) {
        LocalizedMessageDlg(GetSnippetText(kUnicodeOnly), mtError, {mbOK}, 0);
        return;
    }
    TAdjustMetricsForm form(this, font->FontMasters().DefaultMaster(), *font, fSettings);
    form.Initialize();
    if (form.exec() != QDialog::Accepted) return;
    form.Finalize();
    AdjustMetrics();
}

bool TMainFormQuillmark::AdjustMetrics() {
    TFontContainer* font = fDocument.Font();
    if (font == nullptr) return false;
    const bool adjusted = AdjustFontMetrics(
        *font, fSettings.AutoMetricsOpticalFactor, fSettings.AutoMetricsOpticalFigures,
        [this](TProgressThreadEx& aWorker, TActionStatus& aStatus) {
            RunWithProgressDialog(this, aWorker, GetSnippetText(kAdjustingMetrics), aStatus);
        });
    if (adjusted) {
        // Kerning spaces pairs with the factor the glyphs were spaced with.
        TKernAutoKernSettings kerning = fDocument.KernSettings();
        kerning.SpacingFactor = fSettings.AutoMetricsOpticalFactor;
        kerning.ExcludeDigits = fSettings.AutoMetricsOpticalFigures == 0;
        fDocument.SetKernSettings(kerning);
        fDocument.FontEdited();
    }
    return adjusted;
}

}  // namespace qm
