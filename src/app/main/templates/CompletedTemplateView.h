#pragma once

// The second view of the main window: the filled-in pages of the template,
// taken from files (several at once, multi-page TIFF files, phone photos),
// from the clipboard or dropped on the window. A one-page template keeps its
// page in the document's page image; a multi-page template parks every page in
// a page file of its own, which is what generation reads. Every change of a
// page discards the current font, after the window's question about it.

#include <QObject>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "app/main/templates/ImageSaveDialog.h"

class QImage;
class QListWidget;
class QPushButton;
class QWidget;

namespace qm {

class TAppSettings;
class TFramePreview;
class TQuillmarkDocument;

// What the view asks of its window.
struct TCompletedTemplateHooks {
    // Refreshes the window's command states (which refresh the view's).
    std::function<void()> UpdateGUI;
    // Shows the completed-template view.
    std::function<void()> ShowView;
    // Asked before a page change lets the font go (the save question for a
    // font not saved); false stops the change. Without it the change goes on.
    std::function<bool()> MayDiscardFont;
};

class TCompletedTemplateView final : public QObject {
    Q_OBJECT
public:
    // Builds the controls of the one-page view on aSinglePage and of the
    // multi-page view on aMultiPage; files dropped anywhere on aWindow are
    // opened. The pages and the page image are aDocument's; a changed page
    // discards its font.
    TCompletedTemplateView(TAppSettings& aSettings, TQuillmarkDocument& aDocument, QWidget* aWindow,
                           QWidget* aSinglePage, QWidget* aMultiPage,
                           TCompletedTemplateHooks aHooks);
    ~TCompletedTemplateView() override;

    // The template changed: every page is empty, the first selected.
    void TemplateChanged();
    // Puts the preview frame on the view of a multi-page template or of a
    // one-page one.
    void PlaceFrame(bool aMultiPage);
    // Enables the commands for the page shown and the clipboard's content.
    void UpdateGUI();

    // Puts the image or images of aFileName into the selected page and, for
    // the frames of a multi-page file, the pages after it. aShownName (the
    // file's name when empty) goes into the frame's caption; with aModified
    // the pages count as changed and the font is discarded, and a following
    // page that holds a picture is replaced only when the user agrees (No
    // ends the load there). Raises what the
    // readers raise, and EFCreateError when a page file cannot be written.
    void LoadCompletedTemplateFile(const QString& aFileName, const QString& aShownName,
                                   bool aModified);
    // Adds files to the queue of files to open; one is opened per turn of the
    // event loop, each into the page after the previous one. A file that
    // would let the font go asks first; Cancel empties the queue.
    void QueueFiles(const QStringList& aFileNames);
    const QStringList& FilesToBeOpened() const { return fFilesToBeOpened; }
    void OpenNextQueuedFile();

    // The commands of the buttons. Failures are shown, not raised. Paste,
    // Rotate180 and a scanned page ask before they let the font go, and Cancel
    // leaves the page and the font as they were.
    void Load();
    void Paste();
    void SaveAs();
    void Rotate180();
    void CopyToClipboard();
    void SelectPage(int aIndex);
    // A page that came from the scanner, as the Scan commands store it.
    void TakeScannedPage(const QImage& aPage, const QString& aCaption);

    // Whether the selected page may be replaced: asked while WarnBeforeReplacePage
    // is set and a multi-page template's page holds a picture.
    bool ConfirmReplacePage();
    void CheckPageSize();
    // Stores the selected page (its page file for a multi-page template) and
    // shows it. When the page file cannot be written the page is left empty
    // and the error is raised.
    void UpdateCompletedTemplate();

    // The files an open dialog offers, "All Image Files" chosen.
    static QStringList OpenDialogFilters();
    static constexpr int kOpenDialogFilter = 1;
    // Whether a file of this name is read frame by frame: JPEG always, TIFF
    // for a template of several pages.
    static bool ReadsFrames(const QString& aFileName, bool aMultiPage);

    TFramePreview* Frame() const { return fFrame; }
    QListWidget* PageList() const { return lbCompletedTemplate; }
    QPushButton* PasteButton(bool aMultiPage) const;
    QPushButton* LoadButton(bool aMultiPage) const;
    QPushButton* SaveAsButton(bool aMultiPage) const;
    // The Scan buttons; the scanning commands connect and enable them.
    QPushButton* ScanButton(bool aMultiPage) const;

signals:
    // A file of the queue has been taken (opened, refused or failed).
    void QueuedFileDone(const QString& aFileName);

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    void CreateControls(QWidget* aSinglePage, QWidget* aMultiPage);
    // The same for page aIndex (from 0).
    bool ConfirmReplacePage(int aIndex);
    bool MultiPage() const;
    // The hook's answer: whether a page change may let the font go.
    bool FontMayGo() const;
    void PageStep(const QString& aFileName, bool aModified);
    void ReadPicture(const QString& aFileName);
    void ShowPageLine(int aIndex);
    void ScheduleNextFile();
    // Runs a command; a failure is shown to the user.
    void Report(const std::function<void()>& aCommand);

    TAppSettings& fSettings;
    TQuillmarkDocument& fDocument;
    QWidget* fWindow;
    TCompletedTemplateHooks fHooks;
    QStringList fFilesToBeOpened;
    bool fNextFilePosted = false;
    bool fOpeningFile = false;
    TImageSaveDialog fSaveDialog;

    TFramePreview* fFrame = nullptr;
    QWidget* fSingleFrameSlot = nullptr;
    QWidget* fMultiFrameSlot = nullptr;
    QPushButton* btnCompletedTemplateSaveAs = nullptr;
    QPushButton* btnCompletedTemplatePaste = nullptr;
    QPushButton* btnCompletedTemplateLoad = nullptr;
    QPushButton* btnCompletedTemplateScan = nullptr;
    QListWidget* lbCompletedTemplate = nullptr;
    QPushButton* btnCompletedTemplateScanMP = nullptr;
    QPushButton* btnCompletedTemplateLoadMP = nullptr;
    QPushButton* btnCompletedTemplatePasteMP = nullptr;
    QPushButton* btnCompletedTemplateSaveAsMP = nullptr;
};

}  // namespace qm
