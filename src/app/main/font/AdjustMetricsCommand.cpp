/*
 * Runs the optical spacing pass on the document's font and records the result in the document.
 * Execute checks the font, shows the dialog and goes on to AdjustMetrics only when it is accepted;
 * AdjustMetrics reads its values from the shared settings, not from the dialog. The document's
 * kerning settings and its edited state change only after a pass that succeeded.
 */
#include "app/main/font/AdjustMetricsCommand.h"

#include <QDialog>
#include <QWidget>

#include "app/dialogs/AdjustMetricsForm.h"
#include "app/dialogs/ProgressDialog.h"
#include "app/main/document/QuillmarkDocument.h"
#include "core/desktop/ShellHooks.h"
#include "core/language/LanguageManager.h"
#include "core/settings/AppSettings.h"
#include "glyph/container/FontContainer.h"
#include "template/generation/GenerationRunner.h"
#include "template/metrics/OpticalMetrics.h"
#include "variations/masters/FontMaster.h"
#include "variations/masters/FontMasters.h"

namespace qm {

namespace {

const TSnippetRec kUnicodeOnly{QStringLiteral("MainText.UnicodeOnly"),
                               QStringLiteral("This feature works with Unicode fonts only.")};
const TSnippetRec kAdjustingMetrics{QStringLiteral("MainText.AdjustingMetrics"),
                                    QStringLiteral("Adjusting Metrics")};

}  // namespace

TAdjustMetricsCommand::TAdjustMetricsCommand(TAppSettings& aSettings, TQuillmarkDocument& aDocument,
                                             QWidget* aOwner)
    : fSettings(aSettings), fDocument(aDocument), fOwner(aOwner) {}

void TAdjustMetricsCommand::Execute() {
    TFontContainer* font = fDocument.Font();
    if (font == nullptr) return;
    if (font->IsSymbol()) {
        LocalizedMessageDlg(GetSnippetText(kUnicodeOnly), mtError, {mbOK}, 0);
        return;
    }
    TAdjustMetricsForm form(fOwner->window(), font->FontMasters().DefaultMaster(), *font,
                            fSettings);
    form.Initialize();
    if (form.exec() != QDialog::Accepted) return;
    // Comes before the pass, which takes its factor and figure setting from the same settings
    // object the form was given.
    form.Finalize();
    AdjustMetrics();
}

bool TAdjustMetricsCommand::AdjustMetrics() {
    TFontContainer* font = fDocument.Font();
    // Tested again because this method is public and can be called without Execute.
    if (font == nullptr) return false;
    const bool adjusted = AdjustFontMetrics(
        *font, fSettings.AutoMetricsOpticalFactor, fSettings.AutoMetricsOpticalFigures,
        [this](TProgressThreadEx& aWorker, TActionStatus& aStatus) {
            RunWithProgressDialog(fOwner->window(), aWorker, GetSnippetText(kAdjustingMetrics),
                                  aStatus);
        });
    if (!adjusted) return false;
    // Works on a copy of the current settings, so the fields not set below keep their values.
    TKernAutoKernSettings kerning = fDocument.KernSettings();
    kerning.SpacingFactor = fSettings.AutoMetricsOpticalFactor;
    // A figures setting of 0 gives true, leaving digits out of kerning; a setting of 1 gives
    // false.
    kerning.ExcludeDigits = fSettings.AutoMetricsOpticalFigures == 0;
    fDocument.SetKernSettings(kerning);
    // Last, because it emits FontContentChanged: listeners then find the kerning settings already
    // matching the new spacing.
    fDocument.FontEdited();
    return true;
}

}  // namespace qm
