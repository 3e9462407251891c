#include "app/main/font/FontView.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <chrono>
#include <utility>

#include "app/desktop/DialogSeams.h"
#include "app/dialogs/FontGenerateSetupForm.h"
#include "app/dialogs/GenerateOutlinesForm.h"
#include "app/dialogs/ProgressDialog.h"
#include "app/dialogs/WarningListDialog.h"
#include "app/dialogs/WideWarningForm.h"
#include "app/main/document/QuillmarkDocument.h"
#include "core/crash/LogCollector.h"
#include "core/desktop/ShellHooks.h"
#include "core/language/LanguageManager.h"
#include "core/settings/AppSettings.h"
#include "fontdata/glyphnames/GlyphNames.h"
#include "fontdata/registries/FontDataRegistries.h"
#include "fontio/export/ExportOptions.h"
#include "fontio/export/FontExportThread.h"
#include "fontio/export/OpenTypeExporter.h"
#include "glyph/container/FontContainer.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/featureset/Features.h"
#include "rtl/Exceptions.h"
#include "rtl/Streams.h"
#include "template/model/FontTemplate.h"
#include "template/pages/MPPages.h"

namespace qm {

namespace {

constexpr int kMinFontSize = 4;
constexpr int kMaxFontSize = 512;
constexpr int kDefaultFontSize = 18;
const QString kDefaultUIFont = QStringLiteral("MS Shell Dlg 2");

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
const TSnippetRec kExportingFont = {QStringLiteral("FontView.ExportingFont"),
                                    QStringLiteral("Exporting Font")};
const TSnippetRec kGeneratingKerning = {QStringLiteral("FontView.GeneratingKerning"),
                                        QStringLiteral("Generating Kerning")};
const TSnippetRec kUnicodeOnly = {QStringLiteral("FontView.UnicodeOnly"),
                                  QStringLiteral("This feature works with Unicode fonts only.")};
const TSnippetRec kSaveQuestion = {QStringLiteral("FontView.SaveQuestion"),
                                   QStringLiteral("Do you want to save the font '%s'?")};
const TSnippetRec kExportWarningsTitle = {QStringLiteral("FontView.ExportWarningsTitle"),
                                          QStringLiteral("Font Warnings")};
const TSnippetRec kExportWarnings = {
    QStringLiteral("FontView.ExportWarnings"),
    QStringLiteral("The font was written, but not everything in it could be kept as it is:")};
const TSnippetRec kPreviewFailed = {
    QStringLiteral("FontView.PreviewFailed"),
    QStringLiteral("The preview cannot show the font: %s The font itself is not affected; the "
                   "preview shows a standard font.")};
const TSnippetRec kPreviewNotRegistered = {
    QStringLiteral("FontView.PreviewNotRegistered"),
    QStringLiteral("The system did not accept the font's copy.")};
const QString kFontFilter = QStringLiteral("Font (*.ttf)");
const QStringList kWebFontFilters = {QStringLiteral("Web Open Font Format 1 (*.woff)"),
                                     QStringLiteral("Web Open Font Format 2 (*.woff2)")};

uint32_t TickCount() {
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

QPushButton* CommandButton(QWidget* aParent, QHBoxLayout* aLayout, const char* aName,
                           const QString& aText) {
    auto* button = new QPushButton(aText, aParent);
    button->setObjectName(QString::fromLatin1(aName));
    aLayout->addWidget(button);
    return button;
}

}  // namespace

QString PreviewFamilyName(uint32_t aTicks) {
    return QStringLiteral("A Quillmark Font ") + QString::number(int64_t(aTicks) + 5000000000LL);
}

TFontView::TFontView(TQuillmarkDocument& aDocument, TFontViewHost aHost, QPlainTextEdit* aMemo,
                     QSpinBox* aFontSize, QWidget* aParent)
    : QWidget(aParent),
      fDocument(aDocument),
      fHost(std::move(aHost)),
      memoPreview(aMemo),
      seFontSize(aFontSize) {
    setObjectName(QStringLiteral("FontView"));
    // Two rows, in the commands' order: one row of nine buttons is wider than
    // the view of a window of ordinary width and would cut their texts.
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    auto* layout = new QHBoxLayout();
    rows->addLayout(layout);
    btnGenerate = CommandButton(this, layout, "btnGenerate", QStringLiteral("&Generate..."));
    btnSaveFont = CommandButton(this, layout, "btnSaveFont", QStringLiteral("&Save Font..."));
    btnInstall = CommandButton(this, layout, "btnInstall", QStringLiteral("&Install"));
    btnInstallForAllUsers = CommandButton(this, layout, "btnInstallForAllUsers",
                                          QStringLiteral("Install for &All Users..."));
    btnEditWithGlyphora =
        CommandButton(this, layout, "btnEditWithGlyphora", QStringLiteral("&Edit with Glyphora"));
    layout->addStretch();
    layout = new QHBoxLayout();
    rows->addLayout(layout);
    btnSaveWebFont =
        CommandButton(this, layout, "btnSaveWebFont", QStringLiteral("Save &Web Font..."));
    btnAdjustMetrics =
        CommandButton(this, layout, "btnAdjustMetrics", QStringLiteral("Adjust &Metrics..."));
    btnAddKerning = CommandButton(this, layout, "btnAddKerning", QStringLiteral("Add &Kerning"));
    btnRemoveKerning =
        CommandButton(this, layout, "btnRemoveKerning", QStringLiteral("&Remove Kerning"));
    layout->addStretch();
    connect(btnGenerate, &QPushButton::clicked, this, [this] { Generate(); });
    connect(btnSaveFont, &QPushButton::clicked, this, [this] { SaveFont(); });
    connect(btnSaveWebFont, &QPushButton::clicked, this, [this] { SaveWebFont(); });
    connect(btnInstall, &QPushButton::clicked, this, [this] { InstallFont(false); });
    connect(btnInstallForAllUsers, &QPushButton::clicked, this, [this] { InstallFont(true); });
    connect(btnEditWithGlyphora, &QPushButton::clicked, this, [this] { EditWithGlyphora(); });
    connect(btnAdjustMetrics, &QPushButton::clicked, this, [this] {
        if (fDocument.Font() && fHost.AdjustMetrics) fHost.AdjustMetrics();
    });
    connect(btnAddKerning, &QPushButton::clicked, this, [this] { AddKerning(); });
    connect(btnRemoveKerning, &QPushButton::clicked, this, [this] { RemoveKerning(); });
    seFontSize->setRange(kMinFontSize, kMaxFontSize);
    connect(seFontSize, &QSpinBox::valueChanged, this, [this] { ApplyPreviewFont(); });
    connect(&fDocument, &TQuillmarkDocument::FontChanged, this, &TFontView::FontChanged);
    connect(&fDocument, &TQuillmarkDocument::FontContentChanged, this, [this] {
        RefreshPreviewFont();
        UpdateButtons();
    });
    connect(&fDocument, &TQuillmarkDocument::TemplateChanged, this, &TFontView::UpdateButtons);
    connect(&fDocument, &TQuillmarkDocument::TemplateImageChanged, this, &TFontView::UpdateButtons);
}

TFontView::~TFontView() {
    RemovePreviewFont();
}

void TFontView::FontChanged() {
    if (fDocument.Font() != nullptr) {
        RefreshPreviewFont();
    } else {
        RemovePreviewFont();
        ApplyPreviewFont();
    }
    UpdateButtons();
}

void TFontView::UpdateButtons() {
    const TFontContainer* font = fDocument.Font();
    const bool fontExists = font != nullptr;
    btnGenerate->setEnabled(fDocument.GenerationPossible());
    btnSaveFont->setEnabled(fontExists);
    btnSaveWebFont->setEnabled(fontExists);
    btnInstall->setEnabled(fontExists);
    btnInstallForAllUsers->setEnabled(fontExists);
    btnEditWithGlyphora->setEnabled(fontExists);
    btnAdjustMetrics->setEnabled(fontExists);
    btnAddKerning->setEnabled(fontExists);
    btnRemoveKerning->setEnabled(fontExists && font->FeatureSet().Features().Count() > 0);
}

bool TFontView::ConfirmMissingPages() {
    const TFontTemplate* active = fDocument.ActiveTemplate();
    const bool onePage = active == nullptr || active->NumPages() <= 1;
    if (onePage || fDocument.Pages().AllValid() || !fHost.Settings->WarnAboutMissingPages)
        return true;
    TWideWarningResult answer;
    ShowWideWarning(window(), GetSnippetText(kMissingPagesTitle), GetSnippetText(kMissingPages),
                    answer, true);
    if (answer.ModalResult != mrYes) return false;
    fHost.Settings->WarnAboutMissingPages = answer.ShowAgain;
    return true;
}

void TFontView::Generate() {
    const TFontTemplate* active = fDocument.ActiveTemplate();
    if (active == nullptr || !ConfirmMissingPages()) return;
    TFontGenerateSetupForm setup(window());
    setup.Initialize(*fHost.Settings);
    const QString& userName = fDocument.UserName();
    setup.SetFontName(!fDocument.FontName().isEmpty() ? fDocument.FontName()
                      : !userName.isEmpty()           ? userName
                                                      : QStringLiteral("My Font"));
    if (setup.exec() != mrOk) return;
    setup.Finalize(*fHost.Settings);
    QStringList imageNames;
    std::unique_ptr<TFontContainer> font;
    if (active->NumPages() <= 1) {
        const QImage image = fDocument.TemplateImage();
        font = GenerateFont(&image, imageNames, setup.FontStyle(), setup.FontName(), setup.Filter(),
                            setup.Threshold(), setup.Boldening());
    } else {
        const TMPPages& pages = fDocument.Pages();
        for (qsizetype i = 0; i < pages.Count(); ++i)
            imageNames.append(pages.Items(i)->TmpFilename());
        font = GenerateFont(nullptr, imageNames, setup.FontStyle(), setup.FontName(),
                            setup.Filter(), setup.Threshold(), setup.Boldening());
    }
    const bool generated = font != nullptr;
    if (generated) {
        const QString fullName = AppendSubfamilyStyle(setup.FontName(), setup.FontStyle());
        fFontDialogFileName = ValidFileName(fullName) + QStringLiteral(".ttf");
        fWebFontDialogFileName = ValidFileName(fullName) + QStringLiteral(".woff");
        fDocument.TakeGeneratedFont(std::move(font), setup.FontName(), fullName, imageNames);
    }
    if (generated && fHost.Settings->NumberOfGeneratedFonts == 1)
        LocalizedMessageDlg(GetSnippetText(kFirstFont), mtInformation, {mbOK}, 0);
}

std::unique_ptr<TFontContainer> TFontView::GenerateFont(const QImage* aImage,
                                                        const QStringList& aImageNames,
                                                        TFontSubfamilyStyle aStyle,
                                                        const QString& aFamily, TSmoothType aFilter,
                                                        int32_t aThreshold, int32_t aBoldening) {
    TFontTemplate* active = fDocument.ActiveTemplate();
    if (active == nullptr) return nullptr;
    auto font = std::make_unique<TFontContainer>();
    TGenerateOutlinesInput input;
    input.FontContainer = font.get();
    input.FontTemplate = active;
    input.SourceImage = aImage;
    input.SourceImageNames = aImageNames;
    input.Options.Family = aFamily;
    input.Options.Style = aStyle;
    input.Options.Filter = aFilter;
    input.Options.Threshold = aThreshold;
    input.Options.Boldening = aBoldening;
    input.Options.Settings = *fHost.Settings;
    input.Options.Resources = fHost.Resources;
    input.CellPause = fHost.CellPause;
    InitGeneratedFont(*font, *active, input.Options);
    TGenerateOutlinesForm form(window());
    form.Initialize(std::move(input));
    if (form.RunModal() != mrOk) return nullptr;
    return font;
}

void TFontView::RemovePreviewFont() {
    if (fFontPreview.Active) QFontDatabase::removeApplicationFont(fFontPreview.Handle);
    fFontPreview = TFontPreview();
}

bool TFontView::ExportPreviewFont(QString& aReason) {
    TTrueTypeFontExportThread thread(fDocument.Font());
    thread.SetExportToStream(true);
    SetExportOptions(thread.Options(), fDocument.ActiveTemplate());
    const QString family = PreviewFamilyName(TickCount());
    thread.Options().FontFamily = family;
    TActionStatus status;
    RunWithProgressDialog(window(), thread, GetSnippetText(kExportingFont), status);
    // A failed export has shown its error already; a cancelled one is the
    // user's choice.
    if (!status.Succeeded()) return false;
    thread.CheckStatus();
    const QByteArray& bytes = thread.Stream().Bytes();
    const int handle = fHost.RegisterPreviewFont ? fHost.RegisterPreviewFont(bytes)
                                                 : QFontDatabase::addApplicationFontFromData(bytes);
    // The copy must be known under the name asked for, or the memo would show
    // a substitute.
    const bool known =
        handle >= 0 && QFontDatabase::applicationFontFamilies(handle).contains(family);
    if (!known) {
        if (handle >= 0) QFontDatabase::removeApplicationFont(handle);
        aReason = GetSnippetText(kPreviewNotRegistered);
        return false;
    }
    fFontPreview.Handle = handle;
    fFontPreview.FullFontName = family;
    fFontPreview.Active = true;
    return true;
}

void TFontView::RefreshPreviewFont() {
    // The new copy is registered before the old one is given up: Qt names a
    // copy loaded from memory after its slot, and a slot freed and taken again
    // at once while the memo still draws with the old copy would hand the new
    // copy the old one's cached face (the old outlines and advances).
    const TFontPreview retired = fFontPreview;
    fFontPreview = TFontPreview();
    QString reason;
    if (fDocument.Font()) {
        try {
            ExportPreviewFont(reason);
        } catch (const Exception& e) {
            reason = e.Message();
        } catch (const std::exception& e) {
            reason = QString::fromLocal8Bit(e.what());
        }
    }
    // Without a new copy the memo shows the standard font, never the old copy.
    ApplyPreviewFont();
    if (retired.Active) QFontDatabase::removeApplicationFont(retired.Handle);
    if (!reason.isEmpty()) {
        TLogCollector::LogError(QStringLiteral("The preview font could not be made: ") + reason);
        LocalizedMessageDlg(FormatSnippet(kPreviewFailed, {reason}), mtWarning, {mbOK}, 0);
    }
}

void TFontView::ApplyPreviewFont() {
    QFont font = memoPreview->font();
    font.setFamily(fFontPreview.Active ? fFontPreview.FullFontName : kDefaultUIFont);
    const int size = seFontSize->value();
    if (size >= kMinFontSize && size <= kMaxFontSize) font.setPointSize(size);
    memoPreview->setFont(font);
}

TActionResult TFontView::ExportFontToFile(const QString& aFileName) {
    TTrueTypeFontExportThread thread(fDocument.Font());
    SetExportOptions(thread.Options(), fDocument.ActiveTemplate());
    thread.Options().FileName = aFileName;
    TActionStatus status;
    fExportWarnings.clear();
    RunWithProgressDialog(window(), thread, GetSnippetText(kExportingFont), status);
    if (status.Succeeded()) {
        thread.CheckStatus();
        fExportWarnings = thread.Exporter().Warnings();
    }
    return status.fResult;
}

void TFontView::ShowExportWarnings() {
    const QStringList warnings = std::exchange(fExportWarnings, QStringList());
    ShowRunWarnings(window(), GetSnippetText(kExportWarningsTitle), GetSnippetText(kExportWarnings),
                    warnings);
}

bool TFontView::SaveFontWithDialog() {
    TSaveDialogRequest request;
    request.Folder = fHost.Settings->LastKnownFolderSaveFont;
    request.FileName = fFontDialogFileName;
    request.Filters = {kFontFilter};
    request.DefaultSuffix = QStringLiteral("ttf");
    if (!ExecSaveDialog(request, window())) return false;
    fHost.Settings->LastKnownFolderSaveFont = QFileInfo(request.FileName).absolutePath();
    fDocument.SetFontFileName(request.FileName);
    fFontDialogFileName = QFileInfo(request.FileName).fileName();
    const bool saved = ExportFontToFile(request.FileName) == arSucceeded;
    ShowExportWarnings();
    return saved;
}

bool TFontView::SaveFont() {
    if (!fDocument.Font() || !SaveFontWithDialog()) return false;
    fDocument.SetNewGeneratedFont(false);
    return true;
}

bool TFontView::SaveWebFontWithDialog() {
    TSaveDialogRequest request;
    request.Folder = fHost.Settings->LastKnownFolderSaveFont;
    request.FileName = fWebFontDialogFileName;
    request.Filters = kWebFontFilters;
    request.FilterIndex = 1;
    request.DefaultSuffix = QStringLiteral("woff2");
    if (!ExecSaveDialog(request, window())) return false;
    fHost.Settings->LastKnownFolderSaveFont = QFileInfo(request.FileName).absolutePath();
    fDocument.SetFontFileName(request.FileName);
    fWebFontDialogFileName = QFileInfo(request.FileName).fileName();
    TWoffExportThread thread(fDocument.Font());
    SetExportOptions(thread.Options(), fDocument.ActiveTemplate());
    thread.Options().FileName = request.FileName;
    thread.Options().WOFFVersions =
        QFileInfo(request.FileName).suffix().toLower() == QStringLiteral("woff2") ? 2 : 1;
    TActionStatus status;
    RunWithProgressDialog(window(), thread, GetSnippetText(kExportingFont), status);
    if (status.Succeeded()) {
        fExportWarnings = thread.Exporter().Warnings();
        ShowExportWarnings();
    }
    return status.Succeeded();
}

bool TFontView::SaveWebFont() {
    if (!fDocument.Font() || !SaveWebFontWithDialog()) return false;
    fDocument.SetNewGeneratedFont(false);
    return true;
}

void TFontView::AddKerning() {
    if (!fDocument.Font()) return;
    AutoKern(fDocument.KernSettings());
}

bool TFontView::AutoKern(const TKernAutoKernSettings& aSettings) {
    TFontContainer& font = *fDocument.Font();
    if (font.IsSymbol()) {
        LocalizedMessageDlg(GetSnippetText(kUnicodeOnly), mtError, {mbOK}, 0);
        return false;
    }
    TKerningOptions options;
    static_cast<TKernAutoKernSettings&>(options) = aSettings;
    options.Runner = [this](TProgressThreadEx& aWorker) {
        TActionStatus status;
        RunWithProgressDialog(window(), aWorker, GetSnippetText(kGeneratingKerning), status);
        return status;
    };
    const TKerningResult result = qm::AddKerning(font, options);
    if (result.Status.Succeeded()) fDocument.FontEdited();
    return result.Status.Succeeded();
}

void TFontView::RemoveKerning() {
    if (!fDocument.Font()) return;
    qm::RemoveKerning(*fDocument.Font());
    fDocument.FontEdited();
}

bool TFontView::QueryClose() {
    if (!fDocument.Font() || !fDocument.IsNewGeneratedFont()) return true;
    switch (LocalizedMessageDlg(FormatSnippet(kSaveQuestion, {fDocument.FullFontName()}),
                                mtConfirmation, {mbYes, mbNo, mbCancel}, 0)) {
        case mrYes:
            // A save that did not happen (cancelled or failed) keeps the window.
            return SaveFont();
        case mrNo:
            return true;
        default:
            return false;
    }
}

}  // namespace qm
