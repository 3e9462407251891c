/*
 * Turns the document's template pages into a font, step by step with the user. Execute asks its
 * questions, runs the setup dialog and then calls GenerateFont, which fills a new container under
 * a modal dialog and returns null unless that dialog ends with OK. The document receives the font
 * only after all of this, so leaving at an earlier step replaces nothing. The missing pages
 * question, the setup dialog and the generation options share fSettings.
 */
#include "app/main/font/GenerateFontCommand.h"

#include <QImage>
#include <utility>

#include "app/dialogs/FontGenerateSetupForm.h"
#include "app/dialogs/GenerateOutlinesForm.h"
#include "app/dialogs/WideWarningForm.h"
#include "app/main/document/QuillmarkDocument.h"
#include "app/main/font/SaveFontCommand.h"
#include "core/desktop/ShellHooks.h"
#include "core/language/LanguageManager.h"
#include "core/settings/AppSettings.h"
#include "fontdata/glyphnames/GlyphNames.h"
#include "glyph/container/FontContainer.h"
#include "template/generation/GenerationRunner.h"
#include "template/model/FontTemplate.h"
#include "template/pages/MPPages.h"

namespace qm {

namespace {

const TSnippetRec kMissingPagesTitle = {QStringLiteral("FontView.MissingPagesTitle"),
                                        QStringLiteral("Confirm missing template pages")};
const TSnippetRec kMissingPages = {
    QStringLiteral("FontView.MissingPages"),
    QStringLiteral("You are about to generate a font while you have not included all template "
                   "pages. Do you want to continue?")};
const TSnippetRec kFirstFont = {
    QStringLiteral("FontView.FirstFont"),
    QStringLiteral("Congratulations, you have generated your first font! You can now save and "
                   "install the font file.")};

}  // namespace

// The settings, the document and the save command are held by reference and must outlive this
// command. aOwner must not be null, since window() is called on it for the dialogs.
TGenerateFontCommand::TGenerateFontCommand(TAppSettings& aSettings, TQuillmarkDocument& aDocument,
                                           TSaveFontCommand& aSave, QWidget* aOwner,
                                           TGenerateFontSeams aSeams)
    : fSettings(aSettings),
      fDocument(aDocument),
      fSave(aSave),
      fOwner(aOwner),
      fSeams(std::move(aSeams)) {}

bool TGenerateFontCommand::ConfirmMissingPages() {
    const TFontTemplate* active = fDocument.ActiveTemplate();
    const bool onePage = active == nullptr || active->NumPages() <= 1;
    // The question comes up only when the template has several pages, not all of them are valid
    // and the warning is still switched on.
    if (onePage || fDocument.Pages().AllValid() || !fSettings.WarnAboutMissingPages) return true;
    TWideWarningResult answer;
    ShowWideWarning(fOwner->window(), GetSnippetText(kMissingPagesTitle),
                    GetSnippetText(kMissingPages), answer, true);
    if (answer.ModalResult != mrYes) return false;
    // Stored only with a Yes: kept after a No, a cleared ShowAgain would let the next run go ahead
    // without asking.
    fSettings.WarnAboutMissingPages = answer.ShowAgain;
    return true;
}

void TGenerateFontCommand::Execute() {
    const TFontTemplate* active = fDocument.ActiveTemplate();
    // A new font replaces the current one: one not saved is asked about
    // before the setup dialog, so that Cancel leaves it as it was.
    if (active == nullptr || !ConfirmMissingPages() || !fSave.QuerySaveFont()) return;
    TFontGenerateSetupForm setup(fOwner->window());
    setup.Initialize(fSettings);
    const QString& userName = fDocument.UserName();
    // The document's own font name comes first, then the user name, then the fixed text. With an
    // empty font name and the user name "Sample", the dialog starts with "Sample".
    setup.SetFontName(!fDocument.FontName().isEmpty() ? fDocument.FontName()
                      : !userName.isEmpty()           ? userName
                                                      : QStringLiteral("My Font"));
    if (setup.exec() != mrOk) return;
    setup.Finalize(fSettings);
    QStringList imageNames;
    std::unique_ptr<TFontContainer> font;
    if (active->NumPages() <= 1) {
        // A one-page template passes its picture and an empty name list. The image is a local
        // whose address is used, so it has to live until GenerateFont returns.
        const QImage image = fDocument.TemplateImage();
        font = GenerateFont(&image, imageNames, setup.FontStyle(), setup.FontName(), setup.Filter(),
                            setup.Threshold(), setup.Boldening());
    } else {
        const TMPPages& pages = fDocument.Pages();
        // Several pages pass a null image and their file names instead, in page order.
        for (qsizetype i = 0; i < pages.Count(); ++i)
            imageNames.append(pages.Items(i)->TmpFilename());
        font = GenerateFont(nullptr, imageNames, setup.FontStyle(), setup.FontName(),
                            setup.Filter(), setup.Threshold(), setup.Boldening());
    }
    // No font was made, so the document keeps the one it has, although setup.Finalize has already
    // run.
    if (font == nullptr) return;
    fDocument.TakeGeneratedFont(std::move(font), setup.FontName(),
                                AppendSubfamilyStyle(setup.FontName(), setup.FontStyle()),
                                imageNames);
    if (fSettings.NumberOfGeneratedFonts == 1)
        LocalizedMessageDlg(GetSnippetText(kFirstFont), mtInformation, {mbOK}, 0);
}

std::unique_ptr<TFontContainer> TGenerateFontCommand::GenerateFont(
    const QImage* aImage, const QStringList& aImageNames, TFontSubfamilyStyle aStyle,
    const QString& aFamily, TSmoothType aFilter, int32_t aThreshold, int32_t aBoldening) {
    TFontTemplate* active = fDocument.ActiveTemplate();
    if (active == nullptr) return nullptr;
    auto font = std::make_unique<TFontContainer>();
    TGenerateOutlinesInput input;
    // A raw pointer: the local font keeps ownership, and a run that does not end with OK destroys
    // the container on return.
    input.FontContainer = font.get();
    input.FontTemplate = active;
    input.SourceImage = aImage;
    input.SourceImageNames = aImageNames;
    input.Options.Family = aFamily;
    input.Options.Style = aStyle;
    input.Options.Filter = aFilter;
    input.Options.Threshold = aThreshold;
    input.Options.Boldening = aBoldening;
    input.Options.Settings = fSettings;
    input.Options.Resources = fSeams.Resources;
    input.CellPause = fSeams.CellPause;
    // Needs the options filled in above and must come before input is moved into the form.
    InitGeneratedFont(*font, *active, input.Options);
    TGenerateOutlinesForm form(fOwner->window());
    form.Initialize(std::move(input));
    if (form.RunModal() != mrOk) return nullptr;
    return font;
}

}  // namespace qm
