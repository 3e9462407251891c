/*
 * Shows the font commands as buttons and draws the memo's text with a temporary copy of the
 * document's font. The buttons call command objects, which work on the shared document; the
 * document's signals come back here to refresh the preview and the enabled states. A refresh
 * exports the font to memory, registers it under a family name of its own and gives the memo that
 * family, or a standard one if there is no copy. The old copy is released only after the memo has
 * changed fonts.
 */
#include "app/main/font/FontView.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <chrono>
#include <utility>

#include "app/dialogs/ProgressDialog.h"
#include "app/main/document/QuillmarkDocument.h"
#include "core/crash/LogCollector.h"
#include "core/desktop/ShellHooks.h"
#include "core/language/LanguageManager.h"
#include "fontio/export/ExportOptions.h"
#include "fontio/export/FontExportThread.h"
#include "glyph/container/FontContainer.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/featureset/Features.h"
#include "rtl/Exceptions.h"
#include "rtl/Streams.h"
#include "template/generation/GenerationRunner.h"

namespace qm {

namespace {

// Both limits serve twice: as the spin box's range and as the check in ApplyPreviewFont.
constexpr int kMinFontSize = 4;
constexpr int kMaxFontSize = 512;
// The memo's family whenever no preview copy is active. Where the system lacks it, Qt picks a
// substitute.
const QString kDefaultUIFont = QStringLiteral("MS Shell Dlg 2");

const TSnippetRec kExportingFont = {QStringLiteral("FontView.ExportingFont"),
                                    QStringLiteral("Exporting Font")};
const TSnippetRec kPreviewFailed = {
    QStringLiteral("FontView.PreviewFailed"),
    QStringLiteral("The preview cannot show the font: %s The font itself is not affected; the "
                   "preview shows a standard font.")};
// Fills the %s of kPreviewFailed, where another sentence follows, hence its own full stop.
const TSnippetRec kPreviewNotRegistered = {
    QStringLiteral("FontView.PreviewNotRegistered"),
    QStringLiteral("The system did not accept the font's copy.")};

// Milliseconds of a steady clock, cut to 32 bits: the value wraps to 0 after about 49.7 days. It
// serves to tell preview family names apart, not to measure time.
uint32_t TickCount() {
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

// The button belongs to aParent, which deletes it; the layout only places it. The object name lets
// the button be found by name, and an ampersand in aText marks its shortcut letter.
QPushButton* CommandButton(QWidget* aParent, QHBoxLayout* aLayout, const char* aName,
                           const QString& aText) {
    auto* button = new QPushButton(aText, aParent);
    button->setObjectName(QString::fromLatin1(aName));
    aLayout->addWidget(button);
    return button;
}

}  // namespace

// The host is moved into fHost, so the commands are built from fHost and not from the emptied
// parameter. Its Settings pointer is dereferenced here and must not be null. Generate, Install and
// Edit share the one save command. The memo and the spin box are handed in from outside and must
// stay alive while this view uses them.
TFontView::TFontView(TQuillmarkDocument& aDocument, TFontViewHost aHost, QPlainTextEdit* aMemo,
                     QSpinBox* aFontSize, QWidget* aParent)
    : QWidget(aParent),
      fDocument(aDocument),
      fHost(std::move(aHost)),
      memoPreview(aMemo),
      seFontSize(aFontSize),
      fSave(*fHost.Settings, aDocument, this),
      fGenerate(*fHost.Settings, aDocument, fSave, this,
                {.Resources = fHost.Resources, .CellPause = fHost.CellPause}),
      fInstall(aDocument, fSave),
      fEdit(aDocument, fSave),
      fMetrics(*fHost.Settings, aDocument, this),
      fKerning(aDocument, this) {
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
    // The stretch takes up the spare width, so the buttons stay together at the left.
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
    connect(btnGenerate, &QPushButton::clicked, this, [this] { fGenerate.Execute(); });
    connect(btnSaveFont, &QPushButton::clicked, this, [this] { fSave.SaveFont(); });
    connect(btnSaveWebFont, &QPushButton::clicked, this, [this] { fSave.SaveWebFont(); });
    connect(btnInstall, &QPushButton::clicked, this, [this] { fInstall.Execute(false); });
    connect(btnInstallForAllUsers, &QPushButton::clicked, this, [this] { fInstall.Execute(true); });
    connect(btnEditWithGlyphora, &QPushButton::clicked, this, [this] { fEdit.Execute(); });
    connect(btnAdjustMetrics, &QPushButton::clicked, this, [this] { fMetrics.Execute(); });
    connect(btnAddKerning, &QPushButton::clicked, this, [this] { fKerning.Add(); });
    connect(btnRemoveKerning, &QPushButton::clicked, this, [this] { fKerning.Remove(); });
    // Set before valueChanged is connected: a value moved into the range, such as an initial 0
    // raised to 4, does not yet call ApplyPreviewFont.
    seFontSize->setRange(kMinFontSize, kMaxFontSize);
    // A new size needs no new export; the registered copy is applied again at that size.
    connect(seFontSize, &QSpinBox::valueChanged, this, [this] { ApplyPreviewFont(); });
    connect(&fDocument, &TQuillmarkDocument::FontChanged, this, &TFontView::FontChanged);
    // An edit in place keeps the same font object but changes its glyphs or features, so the copy
    // is made anew and Remove Kerning is judged again.
    connect(&fDocument, &TQuillmarkDocument::FontContentChanged, this, [this] {
        RefreshPreviewFont();
        UpdateButtons();
    });
    // Templates and pages decide whether Generate is possible, so these two signals update the
    // buttons and leave the preview alone.
    connect(&fDocument, &TQuillmarkDocument::TemplateChanged, this, &TFontView::UpdateButtons);
    connect(&fDocument, &TQuillmarkDocument::TemplateImageChanged, this, &TFontView::UpdateButtons);
}

TFontView::~TFontView() = default;

void TFontView::FontChanged() {
    if (fDocument.Font() != nullptr) {
        RefreshPreviewFont();
    } else {
        // With no font there is nothing to export: the copy is given up and the memo falls back to
        // the standard family.
        fPreviewFont.Release();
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
    // The test for a font comes first and stops the evaluation, so a null font is never
    // dereferenced.
    btnRemoveKerning->setEnabled(fontExists && font->FeatureSet().Features().Count() > 0);
}

// Needs a font in the document, which RefreshPreviewFont checks. True means the new copy is
// active. False with an empty aReason means the user needs no further message; false with a text
// leaves it to the caller to report. Exceptions pass through to the caller, which turns them into
// a reason.
bool TFontView::ExportPreviewFont(QString& aReason) {
    TTrueTypeFontExportThread thread(fDocument.Font());
    // The export goes to a memory stream, whose bytes are registered below, so the preview needs
    // no font file.
    thread.SetExportToStream(true);
    SetExportOptions(thread.Options(), fDocument.ActiveTemplate());
    const QString family = PreviewFamilyName(TickCount());
    // Set after SetExportOptions so that this name is the one that stands. The same string goes to
    // Register, which ties the exported data to the family asked for.
    thread.Options().FontFamily = family;
    TActionStatus status;
    RunWithProgressDialog(window(), thread, GetSnippetText(kExportingFont), status);
    // A failed export has shown its error already; a cancelled one is the
    // user's choice.
    if (!status.Succeeded()) return false;
    // Called before the stream is read, so an error raised here keeps the bytes from being
    // registered.
    thread.CheckStatus();
    fPreviewFont =
        TPreviewFont::Register(thread.Stream().Bytes(), family, fHost.RegisterPreviewFont);
    if (fPreviewFont.Active()) return true;
    aReason = GetSnippetText(kPreviewNotRegistered);
    return false;
}

void TFontView::RefreshPreviewFont() {
    // The new copy is registered before the old one is given up: Qt names a
    // copy loaded from memory after its slot, and a slot freed and taken again
    // at once while the memo still draws with the old copy would hand the new
    // copy the old one's cached face (the old outlines and advances).
    TPreviewFont retired = std::move(fPreviewFont);
    QString reason;
    if (fDocument.Font()) {
        try {
            // The result is not needed: the reason tells whether to warn, and fPreviewFont whether
            // there is a copy to show.
            ExportPreviewFont(reason);
        } catch (const Exception& e) {
            reason = e.Message();
        } catch (const std::exception& e) {
            reason = QString::fromLocal8Bit(e.what());
        }
    }
    // Without a new copy the memo shows the standard font, never the old copy.
    ApplyPreviewFont();
    // Only now has the memo stopped using the old copy's family.
    retired.Release();
    // Reported last, when the memo already has its fallback font, so the message box does not hold
    // up the change. An export that was cancelled or has shown its own error leaves the reason
    // empty and ends silently.
    if (!reason.isEmpty()) {
        TLogCollector::LogError(QStringLiteral("The preview font could not be made: ") + reason);
        LocalizedMessageDlg(FormatSnippet(kPreviewFailed, {reason}), mtWarning, {mbOK}, 0);
    }
}

void TFontView::ApplyPreviewFont() {
    // Starts from the memo's present font, so attributes other than family and size are kept.
    QFont font = memoPreview->font();
    font.setFamily(fPreviewFont.Active() ? fPreviewFont.FullFontName() : kDefaultUIFont);
    const int size = seFontSize->value();
    // Sizes 4 and 512 are both accepted; a value outside the limits would leave the memo at its
    // previous size.
    if (size >= kMinFontSize && size <= kMaxFontSize) font.setPointSize(size);
    memoPreview->setFont(font);
}

}  // namespace qm
