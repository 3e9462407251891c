#include "app/main/templates/CompletedTemplateView.h"

#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "app/desktop/DialogSeams.h"
#include "app/dialogs/WideWarningForm.h"
#include "app/main/document/QuillmarkDocument.h"
#include "app/main/templates/EmptyTemplateView.h"
#include "app/main/templates/PreviewFrame.h"
#include "core/desktop/ShellHooks.h"
#include "core/language/LanguageManager.h"
#include "core/language/Snippets.h"
#include "core/settings/AppSettings.h"
#include "core/system/ImageFrames.h"
#include "rtl/Exceptions.h"
#include "rtl/Format.h"
#include "template/pages/ImageFiles.h"
#include "template/pages/MPPages.h"

namespace qm {

namespace {

const TSnippetRec kPreview{QStringLiteral("MainText.Preview"), QStringLiteral(" Preview ")};
const TSnippetRec kPreviewEmpty{QStringLiteral("MainText.PreviewEmpty"),
                                QStringLiteral(" Preview - Empty ")};
const TSnippetRec kPreviewClipboard{QStringLiteral("MainText.PreviewClipboard"),
                                    QStringLiteral(" Preview - Clipboard ")};
const TSnippetRec kPreviewScanner{QStringLiteral("MainText.PreviewScanner"),
                                  QStringLiteral(" Preview - Scanner ")};
const TSnippetRec kPageLine{QStringLiteral("MainText.PageLine"), QStringLiteral("Page")};
const TSnippetRec kEmptyLine{QStringLiteral("MainText.Empty"), QStringLiteral("empty")};
const TSnippetRec kConfirmReplace{QStringLiteral("MainText.ConfirmReplaceTemplate"),
                                  QStringLiteral("Confirm replace template")};
const TSnippetRec kConfirmReplaceText{
    QStringLiteral("MainText.ConfirmReplaceTemplateText"),
    QStringLiteral("You are about to replace page %d of the completed template. Do you want to "
                   "continue?")};
const TSnippetRec kPageDimensions{QStringLiteral("MainText.TemplatePageDimensions"),
                                  QStringLiteral("Template page dimensions")};
const TSnippetRec kPageDimensionsText{
    QStringLiteral("MainText.TemplatePageDimensionsText"),
    QStringLiteral("The dimensions of the image of the template page (%d x %d) do not meet the "
                   "recommended minimum of a 300 dpi scan resolution (around 2500 x 3500 "
                   "pixels), and as a result your generated font will lack the finer details.")};
const TSnippetRec kNoImagePlugins{
    QStringLiteral("MainText.NoImagePlugins"),
    QStringLiteral("TIFF and JPEG files are read by Qt's image format plugins, which are not "
                   "installed (on Debian: the packages qt6-image-formats-plugins and "
                   "libqt6gui6).")};

// Below this size a page was scanned at less than about 300 dpi.
constexpr int kMinimumPageWidth = 1500;
constexpr int kMinimumPageHeight = 2500;
constexpr int32_t kSaveDpi = 300;

// aPicture on white paper of its size: transparent parts become white.
QImage OverWhitePaper(const QImage& aPicture) {
    QImage page(aPicture.size(), QImage::Format_ARGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.drawImage(0, 0, aPicture);
    painter.end();
    page.setDotsPerMeterX(aPicture.dotsPerMeterX());
    page.setDotsPerMeterY(aPicture.dotsPerMeterY());
    return page;
}

// The dropped or pasted names that are files here: remote addresses and
// folders are left out.
QStringList LocalFiles(const QMimeData* aData) {
    QStringList files;
    if (aData == nullptr || !aData->hasUrls()) return files;
    for (const QUrl& url : aData->urls()) {
        if (!url.isLocalFile()) continue;
        const QString path = url.toLocalFile();
        if (QFileInfo(path).isFile()) files.append(path);
    }
    return files;
}

QPushButton* NewButton(const char* aName, const QString& aText, QWidget* aParent) {
    auto* button = new QPushButton(aText, aParent);
    button->setObjectName(QString::fromLatin1(aName));
    return button;
}

}  // namespace

TCompletedTemplateView::TCompletedTemplateView(TAppSettings& aSettings,
                                               TQuillmarkDocument& aDocument, QWidget* aWindow,
                                               QWidget* aSinglePage, QWidget* aMultiPage,
                                               TCompletedTemplateHooks aHooks)
    : QObject(aWindow),
      fSettings(aSettings),
      fDocument(aDocument),
      fWindow(aWindow),
      fHooks(std::move(aHooks)),
      fSaveDialog(aSettings.LastKnownFolderSaveTemplateCompleted) {
    setObjectName(QStringLiteral("CompletedTemplateView"));
    // Scans of 600 dpi in colour are larger than the readers allow by default.
    AllowPageSizedImages();
    CreateControls(aSinglePage, aMultiPage);
    fWindow->setAcceptDrops(true);
    fWindow->installEventFilter(this);
}

TCompletedTemplateView::~TCompletedTemplateView() = default;

void TCompletedTemplateView::CreateControls(QWidget* aSinglePage, QWidget* aMultiPage) {
    auto* single = static_cast<QVBoxLayout*>(aSinglePage->layout());
    auto* singleButtons = new QHBoxLayout;
    btnCompletedTemplateSaveAs =
        NewButton("btnCompletedTemplateSaveAs", QStringLiteral("&Save As..."), aSinglePage);
    btnCompletedTemplatePaste = NewButton("btnCompletedTemplatePaste",
                                          QStringLiteral("&Paste from Clipboard"), aSinglePage);
    btnCompletedTemplateLoad =
        NewButton("btnCompletedTemplateLoad", QStringLiteral("&Load..."), aSinglePage);
    btnCompletedTemplateScan =
        NewButton("btnCompletedTemplateScan", QStringLiteral("S&can..."), aSinglePage);
    for (QPushButton* b : {btnCompletedTemplateSaveAs, btnCompletedTemplatePaste,
                           btnCompletedTemplateLoad, btnCompletedTemplateScan})
        singleButtons->addWidget(b);
    singleButtons->addStretch(1);
    single->addLayout(singleButtons);
    fSingleFrameSlot = new QWidget(aSinglePage);
    fSingleFrameSlot->setObjectName(QStringLiteral("pnlCompletedSingleFrame"));
    new QVBoxLayout(fSingleFrameSlot);
    fSingleFrameSlot->layout()->setContentsMargins(0, 0, 0, 0);
    single->addWidget(fSingleFrameSlot, 1);

    auto* multi = static_cast<QVBoxLayout*>(aMultiPage->layout());
    auto* row = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* pagesLabel = new QLabel(QStringLiteral("Pa&ges:"), aMultiPage);
    pagesLabel->setObjectName(QStringLiteral("lblCompletedTemplatePages"));
    lbCompletedTemplate = new QListWidget(aMultiPage);
    lbCompletedTemplate->setObjectName(QStringLiteral("lbCompletedTemplate"));
    pagesLabel->setBuddy(lbCompletedTemplate);
    left->addWidget(pagesLabel);
    left->addWidget(lbCompletedTemplate, 1);
    btnCompletedTemplateScanMP =
        NewButton("btnCompletedTemplateScanMP", QStringLiteral("S&can..."), aMultiPage);
    btnCompletedTemplateLoadMP =
        NewButton("btnCompletedTemplateLoadMP", QStringLiteral("&Load..."), aMultiPage);
    btnCompletedTemplatePasteMP = NewButton("btnCompletedTemplatePasteMP",
                                            QStringLiteral("&Paste from Clipboard"), aMultiPage);
    btnCompletedTemplateSaveAsMP =
        NewButton("btnCompletedTemplateSaveAsMP", QStringLiteral("&Save As..."), aMultiPage);
    for (QPushButton* b : {btnCompletedTemplateScanMP, btnCompletedTemplateLoadMP,
                           btnCompletedTemplatePasteMP, btnCompletedTemplateSaveAsMP})
        left->addWidget(b);
    row->addLayout(left);
    fMultiFrameSlot = new QWidget(aMultiPage);
    fMultiFrameSlot->setObjectName(QStringLiteral("pnlCompletedMultiFrame"));
    new QVBoxLayout(fMultiFrameSlot);
    fMultiFrameSlot->layout()->setContentsMargins(0, 0, 0, 0);
    row->addWidget(fMultiFrameSlot, 1);
    multi->addLayout(row, 1);

    fFrame = new TFramePreview(fSingleFrameSlot);
    fSingleFrameSlot->layout()->addWidget(fFrame);
    fFrame->LoadGUI(fSettings);

    // Scanning is a command of its own, which enables these.
    for (QPushButton* b : {btnCompletedTemplateScan, btnCompletedTemplateScanMP})
        b->setEnabled(false);
    for (QPushButton* b : {btnCompletedTemplateLoad, btnCompletedTemplateLoadMP})
        connect(b, &QPushButton::clicked, this, &TCompletedTemplateView::Load);
    for (QPushButton* b : {btnCompletedTemplatePaste, btnCompletedTemplatePasteMP})
        connect(b, &QPushButton::clicked, this, &TCompletedTemplateView::Paste);
    for (QPushButton* b : {btnCompletedTemplateSaveAs, btnCompletedTemplateSaveAsMP})
        connect(b, &QPushButton::clicked, this, &TCompletedTemplateView::SaveAs);
    connect(lbCompletedTemplate, &QListWidget::currentRowChanged, this,
            &TCompletedTemplateView::SelectPage);
    connect(fFrame, &TFramePreview::RotateRequested, this, &TCompletedTemplateView::Rotate180);
    connect(fFrame, &TFramePreview::CopyRequested, this, &TCompletedTemplateView::CopyToClipboard);
    connect(fFrame, &TFramePreview::StateChanged, this, [this] {
        if (fHooks.UpdateGUI) fHooks.UpdateGUI();
    });
}

QPushButton* TCompletedTemplateView::PasteButton(bool aMultiPage) const {
    return aMultiPage ? btnCompletedTemplatePasteMP : btnCompletedTemplatePaste;
}

QPushButton* TCompletedTemplateView::LoadButton(bool aMultiPage) const {
    return aMultiPage ? btnCompletedTemplateLoadMP : btnCompletedTemplateLoad;
}

QPushButton* TCompletedTemplateView::SaveAsButton(bool aMultiPage) const {
    return aMultiPage ? btnCompletedTemplateSaveAsMP : btnCompletedTemplateSaveAs;
}

QPushButton* TCompletedTemplateView::ScanButton(bool aMultiPage) const {
    return aMultiPage ? btnCompletedTemplateScanMP : btnCompletedTemplateScan;
}

bool TCompletedTemplateView::MultiPage() const {
    return fDocument.Pages().Count() > 1;
}

bool TCompletedTemplateView::FontMayGo() const {
    return !fHooks.MayDiscardFont || fHooks.MayDiscardFont();
}

void TCompletedTemplateView::PlaceFrame(bool aMultiPage) {
    QWidget* slot = aMultiPage ? fMultiFrameSlot : fSingleFrameSlot;
    if (fFrame->parentWidget() == slot) return;
    fFrame->setParent(slot);
    slot->layout()->addWidget(fFrame);
    fFrame->show();
}

void TCompletedTemplateView::TemplateChanged() {
    {
        const QSignalBlocker blocker(lbCompletedTemplate);
        lbCompletedTemplate->clear();
        for (qsizetype i = 0; i < fDocument.Pages().Count(); ++i) {
            lbCompletedTemplate->addItem(QString());
            ShowPageLine(int(i));
        }
    }
    fFrame->SetCaption(GetSnippetText(kPreviewEmpty));
    UpdateCompletedTemplate();
}

void TCompletedTemplateView::UpdateGUI() {
    const bool present = !fDocument.TemplateImage().isNull();
    const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
    const bool canPaste = clipboard != nullptr && clipboard->hasImage();
    for (bool multi : {false, true}) {
        PasteButton(multi)->setEnabled(canPaste);
        SaveAsButton(multi)->setEnabled(present);
    }
    fFrame->UpdateGUI(present);
}

// --- Loading ---

QStringList TCompletedTemplateView::OpenDialogFilters() {
    return {QStringLiteral("All Files (*)"),
            QStringLiteral("All Image Files (*.gif *.tif *.tiff *.jpeg *.jpe *.jpg *.jfif *.bmp "
                           "*.png)"),
            QStringLiteral("Windows Bitmap (*.bmp)"),
            QStringLiteral("Graphics Interchange Format (*.gif)"),
            QStringLiteral("JPEG File Format (*.jpg *.jpeg *.jfif *.jpe)"),
            QStringLiteral("Portable Network Graphics (*.png)"),
            QStringLiteral("Tagged Image File Format (*.tif *.tiff)")};
}

bool TCompletedTemplateView::ReadsFrames(const QString& aFileName, bool aMultiPage) {
    const QString suffix = QFileInfo(aFileName).suffix().toLower();
    const bool jpeg = suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg");
    const bool tiff = suffix == QLatin1String("tif") || suffix == QLatin1String("tiff");
    return jpeg || (tiff && aMultiPage);
}

void TCompletedTemplateView::ReadPicture(const QString& aFileName) {
    if (!QFileInfo(aFileName).isFile())
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\".").arg(aFileName));
    QImageReader reader(aFileName);
    reader.setAutoTransform(true);
    QImage picture;
    if (!reader.read(&picture) || picture.isNull())
        throw EInvalidGraphic(QStringLiteral("%1: %2").arg(aFileName, reader.errorString()));
    fDocument.SetTemplateImage(OverWhitePaper(picture));
}

void TCompletedTemplateView::LoadCompletedTemplateFile(const QString& aFileName,
                                                       const QString& aShownName, bool aModified) {
    const QString shown = aShownName.isEmpty() ? aFileName : aShownName;
    const bool multi = MultiPage();
    const QString suffix = QFileInfo(aFileName).suffix().toLower();
    if (suffix == QLatin1String("tif") || suffix == QLatin1String("tiff") ||
        suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg")) {
        if (!TWICImageEx().IsSupported())
            throw ENotSupportedException(GetSnippetText(kNoImagePlugins));
    }
    if (!ReadsFrames(aFileName, multi)) {
        ReadPicture(aFileName);
        PageStep(aFileName, aModified);
    } else {
        TWICImageEx frames;
        frames.SetApplyOrientation(true);
        frames.LoadFromFile(aFileName);
        const int64_t pagesLeft =
            multi ? fDocument.Pages().Count() - std::max<int32_t>(fDocument.Pages().ItemIndex(), 0)
                  : 1;
        const int64_t used = std::min<int64_t>(frames.FrameCount(), pagesLeft);
        for (int64_t i = 0; i < used; ++i) {
            // The next page is taken only for a next frame, so the selection
            // ends on the page that shows the last frame. A page already there
            // is replaced only when the user agrees; No keeps it and the pages
            // after it.
            if (i > 0) {
                const int32_t next = fDocument.Pages().ItemIndex() + 1;
                if (aModified && !ConfirmReplacePage(next)) break;
                fDocument.Pages().SetItemIndex(next);
            }
            QImage frame;
            frames.GetFrame(frame, int32_t(i));
            fDocument.SetTemplateImage(frame);
            PageStep(aFileName, aModified);
        }
    }
    fFrame->SetCaption(
        Format(QStringLiteral("%s- %s "), {GetSnippetText(kPreview), QFileInfo(shown).fileName()}));
}

void TCompletedTemplateView::PageStep(const QString& aFileName, bool aModified) {
    TMPPage* page = nullptr;
    if (aModified) {
        fDocument.DiscardFont();
        if (MultiPage()) {
            page = fDocument.Pages().Items(fDocument.Pages().ItemIndex());
            page->Modified();
        }
    }
    UpdateCompletedTemplate();
    // Only once the page holds the file's picture: a page that could not be
    // stored keeps the name of what it shows.
    if (page != nullptr) page->SetOrgFilename(aFileName);
}

void TCompletedTemplateView::ShowPageLine(int aIndex) {
    if (aIndex < 0 || aIndex >= lbCompletedTemplate->count() || aIndex >= fDocument.Pages().Count())
        return;
    const TMPPage* page = fDocument.Pages().Items(aIndex);
    const QString text =
        page->Valid()
            ? Format(QStringLiteral("%s %d - %d x %d"),
                     {GetSnippetText(kPageLine), aIndex + 1, page->Width(), page->Height()})
            : Format(QStringLiteral("%s %d - <%s>"),
                     {GetSnippetText(kPageLine), aIndex + 1, GetSnippetText(kEmptyLine)});
    lbCompletedTemplate->item(aIndex)->setText(text);
}

void TCompletedTemplateView::UpdateCompletedTemplate() {
    const int index = fDocument.Pages().ItemIndex();
    if (index < 0 || index >= lbCompletedTemplate->count()) return;
    if (MultiPage()) {
        TMPPage* page = fDocument.Pages().Items(index);
        if (fDocument.TemplateImage().isNull()) {
            page->Clear();
        } else if (!page->Valid() || page->Changed()) {
            try {
                page->SaveTemp(fDocument.TemplateImage());
            } catch (const Exception&) {
                // What generation would not get is not shown either: the page
                // keeps the picture it had, in its file, or stays empty.
                fDocument.SetTemplateImage(QImage());
                if (page->Valid()) {
                    page->Restored();
                    try {
                        ReadPicture(page->TmpFilename());
                    } catch (const Exception&) {
                        // Its own file unreadable as well: generation must
                        // not get it. The failure to store is what is told.
                        page->Clear();
                    }
                }
                ShowPageLine(index);
                if (page->Valid()) {
                    const QString shown =
                        page->OrgFilename().isEmpty() ? page->TmpFilename() : page->OrgFilename();
                    fFrame->SetCaption(
                        Format(QStringLiteral("%s- %s "),
                               {GetSnippetText(kPreview), QFileInfo(shown).fileName()}));
                } else {
                    fFrame->SetCaption(GetSnippetText(kPreviewEmpty));
                }
                fFrame->ShowPage(fDocument.TemplateImage());
                if (fHooks.UpdateGUI) fHooks.UpdateGUI();
                throw;
            }
        }
        ShowPageLine(index);
    }
    {
        const QSignalBlocker blocker(lbCompletedTemplate);
        lbCompletedTemplate->setCurrentRow(index);
    }
    fFrame->ShowPage(fDocument.TemplateImage());
    if (fHooks.UpdateGUI) fHooks.UpdateGUI();
}

bool TCompletedTemplateView::ConfirmReplacePage() {
    return ConfirmReplacePage(fDocument.Pages().ItemIndex());
}

bool TCompletedTemplateView::ConfirmReplacePage(int aIndex) {
    if (!MultiPage() || !fSettings.WarnBeforeReplacePage) return true;
    const int index = aIndex;
    if (index < 0 || index >= fDocument.Pages().Count() || !fDocument.Pages().Items(index)->Valid())
        return true;
    TWideWarningResult answer;
    ShowWideWarning(fWindow, GetSnippetText(kConfirmReplace),
                    FormatSnippet(kConfirmReplaceText, {index + 1}), answer, true);
    if (answer.ModalResult != mrYes) return false;
    fSettings.WarnBeforeReplacePage = answer.ShowAgain;
    return true;
}

void TCompletedTemplateView::CheckPageSize() {
    const int width = fDocument.TemplateImage().width();
    const int height = fDocument.TemplateImage().height();
    if (fDocument.TemplateImage().isNull() || !fSettings.WarnBeforeTemplatePageTooSmall ||
        (width >= kMinimumPageWidth && height >= kMinimumPageHeight))
        return;
    TWideWarningResult answer;
    ShowWideWarning(fWindow, GetSnippetText(kPageDimensions),
                    FormatSnippet(kPageDimensionsText, {width, height}), answer, false);
    fSettings.WarnBeforeTemplatePageTooSmall = answer.ShowAgain;
}

// --- The queue of files to open ---

void TCompletedTemplateView::QueueFiles(const QStringList& aFileNames) {
    fFilesToBeOpened.append(aFileNames);
    ScheduleNextFile();
}

void TCompletedTemplateView::ScheduleNextFile() {
    if (fNextFilePosted || fFilesToBeOpened.isEmpty()) return;
    fNextFilePosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            fNextFilePosted = false;
            OpenNextQueuedFile();
        },
        Qt::QueuedConnection);
}

void TCompletedTemplateView::OpenNextQueuedFile() {
    // A question asked while a file opens serves events: the next file waits
    // for this one.
    if (fOpeningFile || fFilesToBeOpened.isEmpty()) return;
    fOpeningFile = true;
    const QString fileName = fFilesToBeOpened.takeFirst();
    Report([&] {
        // Cancel keeps the font and every page: the rest of this load or drop
        // is not opened either.
        if (!FontMayGo()) {
            fFilesToBeOpened.clear();
            return;
        }
        if (!ConfirmReplacePage()) return;
        if (fHooks.ShowView) fHooks.ShowView();
        LoadCompletedTemplateFile(fileName, QString(), true);
        fWindow->raise();
        fWindow->activateWindow();
        CheckPageSize();
    });
    if (!fFilesToBeOpened.isEmpty() && MultiPage() &&
        fDocument.Pages().ItemIndex() < fDocument.Pages().Count() - 1)
        SelectPage(fDocument.Pages().ItemIndex() + 1);
    fOpeningFile = false;
    emit QueuedFileDone(fileName);
    ScheduleNextFile();
}

bool TCompletedTemplateView::eventFilter(QObject* aWatched, QEvent* aEvent) {
    if (aWatched != fWindow) return QObject::eventFilter(aWatched, aEvent);
    switch (aEvent->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(aEvent);
            if (LocalFiles(drag->mimeData()).isEmpty()) {
                drag->ignore();
            } else {
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            }
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(aEvent);
            const QStringList files = LocalFiles(drop->mimeData());
            if (files.isEmpty()) {
                drop->ignore();
                return true;
            }
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            QueueFiles(files);
            return true;
        }
        default:
            return QObject::eventFilter(aWatched, aEvent);
    }
}

// --- Commands ---

void TCompletedTemplateView::Report(const std::function<void()>& aCommand) {
    try {
        aCommand();
    } catch (const Exception& e) {
        LocalizedMessageDlg(e.Message(), mtError, {mbOK}, 0);
    } catch (const std::exception& e) {
        LocalizedMessageDlg(QString::fromLocal8Bit(e.what()), mtError, {mbOK}, 0);
    }
}

void TCompletedTemplateView::Load() {
    TOpenDialogRequest request;
    request.Caption = btnCompletedTemplateLoad->text().remove(u'&');
    request.Folder = fSettings.LastKnownFolderSaveTemplateCompleted;
    if (request.Folder.isEmpty())
        request.Folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    request.Filters = OpenDialogFilters();
    request.FilterIndex = kOpenDialogFilter;
    request.MultiSelect = true;
    if (!ExecOpenDialog(request, fWindow)) return;
    fSettings.LastKnownFolderSaveTemplateCompleted = request.Folder;
    QueueFiles(request.Files);
}

void TCompletedTemplateView::Paste() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (data == nullptr || !data->hasImage()) return;
    const QImage picture = qvariant_cast<QImage>(data->imageData());
    if (picture.isNull() || !FontMayGo() || !ConfirmReplacePage()) return;
    Report([&] {
        fDocument.SetTemplateImage(OverWhitePaper(picture));
        fFrame->SetCaption(GetSnippetText(kPreviewClipboard));
        if (MultiPage()) {
            TMPPage* page = fDocument.Pages().Items(fDocument.Pages().ItemIndex());
            page->Modified();
            page->SetOrgFilename(QString());
        }
        fDocument.DiscardFont();
        UpdateCompletedTemplate();
    });
}

void TCompletedTemplateView::TakeScannedPage(const QImage& aPage, const QString& aCaption) {
    // Asked once the scan has delivered: a scan cancelled or failed lets
    // nothing go.
    if (!FontMayGo()) return;
    Report([&] {
        fDocument.SetTemplateImage(OverWhitePaper(aPage));
        fDocument.DiscardFont();
        if (MultiPage()) {
            fDocument.Pages().Items(fDocument.Pages().ItemIndex())->Modified();
        } else {
            fFrame->SetCaption(aCaption.isEmpty() ? GetSnippetText(kPreviewScanner) : aCaption);
        }
        UpdateCompletedTemplate();
        CheckPageSize();
    });
}

void TCompletedTemplateView::Rotate180() {
    if (fDocument.TemplateImage().isNull() || !FontMayGo()) return;
    Report([&] {
        fDocument.SetTemplateImage(fDocument.TemplateImage().mirrored(true, true));
        if (MultiPage()) fDocument.Pages().Items(fDocument.Pages().ItemIndex())->Modified();
        fDocument.DiscardFont();
        UpdateCompletedTemplate();
    });
}

void TCompletedTemplateView::CopyToClipboard() {
    if (!fDocument.TemplateImage().isNull())
        QGuiApplication::clipboard()->setImage(fDocument.TemplateImage());
}

void TCompletedTemplateView::SelectPage(int aIndex) {
    if (aIndex < 0 || aIndex >= fDocument.Pages().Count() ||
        aIndex == fDocument.Pages().ItemIndex())
        return;
    fDocument.Pages().SetItemIndex(aIndex);
    Report([&] {
        const TMPPage* page = fDocument.Pages().Items(aIndex);
        if (page->Valid()) {
            LoadCompletedTemplateFile(page->TmpFilename(), page->OrgFilename(), false);
        } else {
            fDocument.SetTemplateImage(QImage());
            fFrame->SetCaption(GetSnippetText(kPreviewEmpty));
            UpdateCompletedTemplate();
        }
    });
}

void TCompletedTemplateView::SaveAs() {
    if (fDocument.TemplateImage().isNull()) return;
    const auto choice =
        fSaveDialog.Execute(btnCompletedTemplateSaveAs->text().remove(u'&'), fWindow);
    if (!choice) return;
    Report([&] {
        SaveBitmap32ToImageFile(fDocument.TemplateImage(), choice->FileName, choice->Format,
                                kSaveDpi);
    });
}

}  // namespace qm
