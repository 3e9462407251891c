/*
 * Takes a template page from the scanner into the completed-template view. Execute passes its
 * gates in a fixed order: the warning, the view's consent to replace its page, the device search,
 * the choice of a scan, and the scan itself. The first one that fails or is refused ends the
 * command, and only after the last is the page handed to the view. Search and scan each run in a
 * TScanWorker behind a progress dialog, and its public results are read after that dialog call has
 * returned.
 */
#include "app/main/templates/ScanCommand.h"

#include <QPushButton>

#include "app/dialogs/ProgressDialog.h"
#include "app/dialogs/ScanDialog.h"
#include "app/dialogs/WideWarningForm.h"
#include "app/main/templates/CompletedTemplateView.h"
#include "core/language/LanguageManager.h"
#include "core/settings/AppSettings.h"
#include "core/threading/ProgressThread.h"

namespace qm {

namespace {

const TSnippetRec kInformScan{QStringLiteral("MainText.InformScan"),
                              QStringLiteral("Inform scan template")};
const TSnippetRec kInformScanText{
    QStringLiteral("MainText.InformScanText"),
    QStringLiteral("You are about to scan a template page. This might not always work. A firewall "
                   "might block the process, the scanner is not connected, or is not supported. "
                   "In such cases, do use the scanner to scan the template page; and make sure you "
                   "store it as jpg, jpeg, gif, bmp, tiff, or png. Then use the Load button in "
                   "Quillmark. Do you want to continue with the scan feature?")};
const TSnippetRec kLookingForScanners{QStringLiteral("MainText.LookingForScanners"),
                                      QStringLiteral("Looking for scanners")};
const TSnippetRec kScanning{QStringLiteral("MainText.Scanning"),
                            QStringLiteral("Scanning template page")};

// The device search or the scan on a worker; Cancel reaches SANE at once.
class TScanWorker final : public TProgressThreadEx {
public:
    // Without a request: the device search.
    explicit TScanWorker(const TScanRequest* aRequest)
        : TProgressThreadEx(QStringLiteral("Scan")), fRequest(aRequest) {}
    // The wait belongs in this destructor: DoExecute uses fRequest, fCancel and the results, and
    // these members are gone by the time the base class's destructor runs.
    ~TScanWorker() override { WaitFor(); }

    void Abort() override {
        // Only ScanPage is given this token. During the device search the base class's Abort is
        // all that is left to act.
        fCancel.Cancel();
        TProgressThreadEx::Abort();
    }

    QList<TScannerDevice> Devices;
    QImage Page;

protected:
    void DoExecute() override {
        if (!fRequest) {
            Devices = ListScanners();
            return;
        }
        Page = ScanPage(*fRequest, fCancel, [this](int aPercent) {
            ReportProgress(GetSnippetText(kScanning), aPercent);
        });
        if (Page.isNull()) RaiseAborted();
    }

private:
    // Not owned. The request must outlive the worker, so Execute declares it before the worker.
    const TScanRequest* fRequest;
    TScanCancel fCancel;
};

bool ChooseInDialog(QWidget* aOwner, const QList<TScannerDevice>& aDevices,
                    TScanRequest& aRequest) {
    TScanDialog dialog(aDevices, aOwner);
    if (dialog.exec() != QDialog::Accepted) return false;
    // Written only when the dialog is accepted; after a cancel the caller's request is unchanged.
    aRequest = dialog.Request();
    return true;
}

}  // namespace

TScanCommand::TScanCommand(TAppSettings& aSettings, TCompletedTemplateView& aView, QWidget* aOwner,
                           TScanCommandSeams aSeams)
    : QObject(aOwner),
      fSettings(aSettings),
      fView(aView),
      fOwner(aOwner),
      fSeams(std::move(aSeams)) {
    for (const bool multiPage : {false, true})
        if (QPushButton* button = fView.ScanButton(multiPage)) {
            // Both buttons start the same Execute, and a null button is skipped. A button is
            // enabled once its click has a receiver.
            connect(button, &QPushButton::clicked, this, &TScanCommand::Execute);
            button->setEnabled(true);
        }
}

bool TScanCommand::ConfirmScan() {
    if (!fSettings.WarnInformLoad) return true;
    TWideWarningResult answer;
    ShowWideWarning(fOwner, GetSnippetText(kInformScan), GetSnippetText(kInformScanText), answer,
                    true);
    // Any answer but Yes leaves the setting alone, so ticking the warning away and then declining
    // does not silence it.
    if (answer.ModalResult != mrYes) return false;
    fSettings.WarnInformLoad = answer.ShowAgain;
    return true;
}

void TScanCommand::Execute() {
    // The view is not asked about its page when the warning has already been declined.
    if (!ConfirmScan() || !fView.ConfirmReplacePage()) return;
    TActionStatus status;
    TScanWorker search(nullptr);
    RunWithProgressDialog(fOwner, search, GetSnippetText(kLookingForScanners), status);
    if (!status.Succeeded()) return;
    TScanRequest request;
    const bool chosen = fSeams.ChooseScan ? fSeams.ChooseScan(search.Devices, request)
                                          : ChooseInDialog(fOwner, search.Devices, request);
    if (!chosen) return;
    TScanWorker scan(&request);
    RunWithProgressDialog(fOwner, scan, GetSnippetText(kScanning), status);
    // The page is tested as well as the status, so a null image never reaches the view.
    if (!status.Succeeded() || scan.Page.isNull()) return;
    fView.TakeScannedPage(scan.Page, QString());
}

}  // namespace qm
