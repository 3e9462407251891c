/*
 * Adds kerning to the document's font or removes it, and tells the document through FontEdited
 * when the font has changed. Add passes the document's settings to AutoKern, which hands
 * AddKerning a runner that shows the progress dialog while the worker runs.
 */
#include "app/main/font/KerningCommand.h"

#include <QWidget>

#include "app/dialogs/ProgressDialog.h"
#include "app/main/document/QuillmarkDocument.h"
#include "core/desktop/ShellHooks.h"
#include "core/language/LanguageManager.h"
#include "glyph/container/FontContainer.h"
#include "template/generation/GenerationRunner.h"

namespace qm {

namespace {

const TSnippetRec kGeneratingKerning = {QStringLiteral("FontView.GeneratingKerning"),
                                        QStringLiteral("Generating Kerning")};
const TSnippetRec kUnicodeOnly = {QStringLiteral("FontView.UnicodeOnly"),
                                  QStringLiteral("This feature works with Unicode fonts only.")};

}  // namespace

TKerningCommand::TKerningCommand(TQuillmarkDocument& aDocument, QWidget* aOwner)
    : fDocument(aDocument), fOwner(aOwner) {}

void TKerningCommand::Add() {
    if (!fDocument.Font()) return;
    AutoKern(fDocument.KernSettings());
}

// The document must hold a font here, since it is dereferenced unchecked; Add tests for that
// first.
bool TKerningCommand::AutoKern(const TKernAutoKernSettings& aSettings) {
    TFontContainer& font = *fDocument.Font();
    if (font.IsSymbol()) {
        LocalizedMessageDlg(GetSnippetText(kUnicodeOnly), mtError, {mbOK}, 0);
        return false;
    }
    TKerningOptions options;
    // Assigns only the base part, so the Runner member is untouched and is set separately below.
    static_cast<TKernAutoKernSettings&>(options) = aSettings;
    options.Runner = [this](TProgressThreadEx& aWorker) {
        TActionStatus status;
        RunWithProgressDialog(fOwner->window(), aWorker, GetSnippetText(kGeneratingKerning),
                              status);
        return status;
    };
    const TKerningResult result = AddKerning(font, options);
    // A pass that was cancelled or failed is not reported to the document as an edit.
    if (result.Status.Succeeded()) fDocument.FontEdited();
    return result.Status.Succeeded();
}

void TKerningCommand::Remove() {
    if (!fDocument.Font()) return;
    RemoveKerning(*fDocument.Font());
    fDocument.FontEdited();
}

}  // namespace qm
