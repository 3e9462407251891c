/*
 * Asks a server for update information and shows the answer as rendered markup with clickable
 * links. A check runs from CheckNow or CheckInBackground through fTimer to StartRequest, then by
 * the reply's signals to ReplyFinished, which ends in a shown text, a failure text or, for a
 * background check without news, no change. fReply is set only while a request runs, and
 * fAbortReason tells a reply refused for its length from other failures. Each rendering refills
 * fURLs, which ClickLink indexes by link number. One window at a time is kept, and CreateFormEx
 * replaces it.
 */
#include "app/update/UpdateForm.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

#include "app/components/RichUBBParser.h"
#include "app/forms/ResourceModule.h"
#include "app/update/UpdateRegistry.h"
#include "app/update/UpdateRequest.h"
#include "core/language/LanguageManager.h"
#include "core/settings/AppSettings.h"
#include "core/system/SystemUtils.h"
#include "rtl/Exceptions.h"
#include "rtl/MathUtils.h"

// Stands outside the namespace because Q_INIT_RESOURCE declares a function that must be found in
// the global one.
static void InitShellResource() {
    Q_INIT_RESOURCE(shell);
}

namespace qm {

namespace {

const TSnippetRec kCheckFailed{
    QStringLiteral("UpdateForm.CheckFailed"),
    QStringLiteral("[h2]Update check failed[/h2][br][br]Cannot check for updates. ")};
// The first %s takes the program's name, the second the error text; CheckFailed passes them in
// this order.
const TSnippetRec kCheckFailedHints{
    QStringLiteral("UpdateForm.CheckFailedHints"),
    QStringLiteral("Please make sure that:[br] [li] You are connected to the internet [li] %s is "
                   "allowed to make outgoing connections in your firewall.[br][br]The error "
                   "was:[br][br]%s")};
const TSnippetRec kNoResponse{QStringLiteral("UpdateForm.NoResponse"),
                              QStringLiteral("Failed to get response from update url.")};
const TSnippetRec kTimedOut{QStringLiteral("UpdateForm.TimedOut"),
                            QStringLiteral("The update server did not answer in time.")};
const TSnippetRec kReplyTooLong{QStringLiteral("UpdateForm.ReplyTooLong"),
                                QStringLiteral("The update server's answer is too long.")};
const TSnippetRec kConnecting{QStringLiteral("UpdateForm.Connecting"),
                              QStringLiteral("Connecting to update server")};
const TSnippetRec kChecking{QStringLiteral("UpdateForm.Checking"),
                            QStringLiteral("Checking for new versions")};
const TSnippetRec kClose{QStringLiteral("GlobalMsgDlgClose"), QStringLiteral("&Close")};

const QString kLastUpdateCheck = QStringLiteral("LastUpdateCheck");
constexpr int kWidth = 520;
constexpr int kHeight = 440;
constexpr int kHeaderHeight = 100;

// The guarded pointer turns null when the window is destroyed by other means, such as deleteLater,
// so Current returns no dangling pointer and a second delete does nothing.
QPointer<TUpdateForm>& KeptForm() {
    static QPointer<TUpdateForm> form;
    return form;
}

bool IsWebOrMailAddress(const QUrl& aUrl) {
    const QString scheme = aUrl.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
           scheme == QLatin1String("mailto");
}

}  // namespace

TUpdateCheckOptions DefaultUpdateCheckOptions() {
    TUpdateCheckOptions options;
    options.Server = UpdateServer();
    return options;
}

TUpdateForm::TUpdateForm(TAppSettings& aSettings, TUpdateCheckOptions aOptions, QWidget* aOwner)
    : TOVBaseForm(aOwner), fSettings(aSettings), fOptions(std::move(aOptions)) {
    InitShellResource();
    ApplySystemFontAndColor(this);
    setWindowTitle(QStringLiteral("Software Update"));
    // No border icons: the window closes through its button only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    imgHeader = new QLabel(this);
    imgHeader->setObjectName(QStringLiteral("imgHeader"));
    imgHeader->setFixedHeight(kHeaderHeight);
    imgHeader->setScaledContents(true);
    imgHeader->setPixmap(QIcon(QStringLiteral(":/shell/header.svg")).pixmap(kWidth, kHeaderHeight));
    layout->addWidget(imgHeader);

    pcPages = new QStackedWidget(this);
    pcPages->setObjectName(QStringLiteral("pcPages"));
    auto* checkPage = new QWidget(pcPages);
    checkPage->setObjectName(QStringLiteral("tsCheck"));
    auto* checkLayout = new QVBoxLayout(checkPage);
    checkLayout->addStretch(1);
    lblCheck = new QLabel(GetSnippetText(kConnecting), checkPage);
    lblCheck->setObjectName(QStringLiteral("lblCheck"));
    checkLayout->addWidget(lblCheck);
    pbCheck = new QProgressBar(checkPage);
    pbCheck->setObjectName(QStringLiteral("pbCheck"));
    pbCheck->setRange(0, 0);  // moves without a known end
    pbCheck->setTextVisible(false);
    checkLayout->addWidget(pbCheck);
    checkLayout->addStretch(1);
    pcPages->addWidget(checkPage);
    rvUpdateText = new QTextBrowser(pcPages);
    rvUpdateText->setObjectName(QStringLiteral("rvUpdateText"));
    // The browser must not follow links itself: clicks arrive through anchorClicked and are judged
    // in ClickLink.
    rvUpdateText->setOpenLinks(false);
    rvUpdateText->setOpenExternalLinks(false);
    rvUpdateText->setTextInteractionFlags(Qt::LinksAccessibleByMouse |
                                          Qt::LinksAccessibleByKeyboard);
    rvUpdateText->document()->setDocumentMargin(10);
    pcPages->addWidget(rvUpdateText);
    layout->addWidget(pcPages, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(10, 6, 10, 10);
    buttons->addStretch(1);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        // Set first, since closeEvent refuses to close without it. The base class's reject is
        // called directly to end the dialog.
        fMayClose = true;
        if (fReply) fReply->abort();
        QDialog::reject();
    });
    connect(rvUpdateText, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& aUrl) { ClickLink(TRichUBBParser::LinkNumber(aUrl.toString())); });

    fTimer.setSingleShot(true);
    connect(&fTimer, &QTimer::timeout, this, &TUpdateForm::StartRequest);
    resize(kWidth, kHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    AfterConstruction();
}

TUpdateForm::~TUpdateForm() {
    // The reply belongs to the network manager; ending it first keeps its
    // signals from reaching a half-destroyed window.
    if (fReply) {
        fReply->disconnect(this);
        fReply->abort();
    }
}

TUpdateForm* TUpdateForm::CreateFormEx(QWidget* aOwner, TAppSettings& aSettings, bool aInBackground,
                                       TUpdateCheckOptions aOptions) {
    // Done before the server test, so a call without a server also removes the earlier window; its
    // destructor ends a request still running.
    delete KeptForm().data();
    if (aOptions.Server.isEmpty()) return nullptr;
    auto* form = new TUpdateForm(aSettings, std::move(aOptions), aOwner);
    KeptForm() = form;
    if (aInBackground) {
        form->CheckInBackground();
    } else {
        // Only a window made for an immediate check frees itself when finished. A background one
        // stays kept after closing, until the next call replaces it.
        connect(form, &QDialog::finished, form, &QObject::deleteLater);
        form->CheckNow();
    }
    return form;
}

TUpdateForm* TUpdateForm::Current() {
    return KeptForm().data();
}

TDateTime TUpdateForm::CurrentTime() const {
    return fOptions.Clock ? fOptions.Clock() : Now();
}

void TUpdateForm::CheckInBackground() {
    fInBackground = true;
    // An interval of 0 or less turns background checks off, before the registry is read or
    // written.
    if (fSettings.UpdateCheckInterval <= 0) return;
    TUpdateRegistry registry;
    const int64_t lastCheck = registry.ReadInt(kLastUpdateCheck, -1);
    if (lastCheck == -1) {
        // The first start only records the day: no check before the interval.
        registry.WriteInt(kLastUpdateCheck, Round(CurrentTime()));
        return;
    }
    // Times count in days. With an interval of 7 and 45000 recorded, 45006.9 is too early and
    // 45007.0 starts the check. The recorded day is rounded, so a check at 45000.7 is stored as
    // 45001 and the wait lasts until 45008.0.
    if (CurrentTime() - double(lastCheck) >= fSettings.UpdateCheckInterval)
        fTimer.start(fOptions.DelayMs);
}

// Asks regardless of the interval. The call returns at once, and the request follows when the
// timer fires.
void TUpdateForm::CheckNow() {
    fInBackground = false;
    fTimer.start(fOptions.DelayMs);
    ShowModalWindow();
}

void TUpdateForm::ShowModalWindow() {
    // Modality must be set before show, as Qt does not apply a change to a visible window. Unlike
    // exec, show does not block, so the result arrives by signals.
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
}

bool TUpdateForm::CheckPending() const {
    return fTimer.isActive() || fReply;
}

TUpdateForm::TPage TUpdateForm::CurrentPage() const {
    // The cast relies on the pages being added in the order of TPage: the check page at 0, the
    // text at 1.
    return TPage(pcPages->currentIndex());
}

void TUpdateForm::StartRequest() {
    fTimer.stop();
    // One request at a time: a running reply is kept and the new start is dropped.
    if (fReply) return;
    const QUrl url = BuildUpdateRequestURL(
        fOptions.Server, CurrentUpdateRequestValues(fInBackground, fSettings.Language));
    // Made on the first request, so a background window whose interval has not passed creates no
    // manager.
    if (!fNetwork) fNetwork = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(url);
    request.setTransferTimeout(fOptions.TimeoutMs);
    // A reason left from an earlier refused reply would otherwise be reported for this one.
    fAbortReason.clear();
    fReply = fNetwork->get(request);
    // The headers let a too long reply be refused before its body arrives; readyRead covers
    // replies that announce no length or a wrong one.
    connect(fReply, &QNetworkReply::metaDataChanged, this, &TUpdateForm::ReplyProgress);
    connect(fReply, &QNetworkReply::readyRead, this, &TUpdateForm::ReplyProgress);
    connect(fReply, &QNetworkReply::finished, this, &TUpdateForm::ReplyFinished);
}

void TUpdateForm::ReplyProgress() {
    if (!fReply || !fAbortReason.isEmpty()) return;
    const QVariant announced = fReply->header(QNetworkRequest::ContentLengthHeader);
    // Nothing is read before the reply ends, so bytesAvailable is the total received so far. With
    // the default limit of 1 << 20, 1048576 bytes pass and 1048577 are refused.
    if (fReply->bytesAvailable() > fOptions.ReplyLimit ||
        (announced.isValid() && announced.toLongLong() > fOptions.ReplyLimit)) {
        // Set before abort, because ending the reply leads to ReplyFinished, which chooses its
        // message by this text.
        fAbortReason = GetSnippetText(kReplyTooLong);
        fReply->abort();
    }
}

void TUpdateForm::ReplyFinished() {
    QNetworkReply* reply = fReply.data();
    if (!reply) return;
    // Cleared before any outcome is handled, so CheckPending is already false when CheckFinished
    // is emitted. The reply is still sending its signal, hence deleteLater; the local pointer
    // stays valid to the end of this method.
    fReply.clear();
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The order matters: a reply ended for its length also carries the cancel error, and would be
    // reported as timed out if that were tested first.
    if (!fAbortReason.isEmpty()) {
        CheckFailed(fAbortReason);
    } else if (status != 0 && status != 200) {
        CheckFailed(GetSnippetText(kNoResponse));
    } else if (reply->error() == QNetworkReply::OperationCanceledError) {
        // Only the transfer time-out cancels a reply the window did not end.
        CheckFailed(GetSnippetText(kTimedOut));
    } else if (reply->error() != QNetworkReply::NoError) {
        CheckFailed(reply->errorString());
    } else {
        lblCheck->setText(GetSnippetText(kChecking));
        try {
            // Raises on malformed or unsupported content. The handler returns before the day is
            // recorded, so a bad answer does not count as a check.
            fUpdateInfo.LoadFromStream(reply->readAll());
        } catch (const Exception& error) {
            CheckFailed(error.Message());
            return;
        }
        TUpdateRegistry().WriteInt(kLastUpdateCheck, Round(CurrentTime()));
        // A check on request shows its text in either case. A background one renders and opens the
        // window only for an update, and renders first so that the window appears with the note in
        // it.
        if (fUpdateInfo.HasUpdates() || !fInBackground) ShowStatusText(fUpdateInfo.UpdateText());
        if (fUpdateInfo.HasUpdates() && fInBackground) ShowModalWindow();
        emit CheckFinished();
    }
}

void TUpdateForm::CheckFailed(const QString& aError) {
    // In the background the text goes to the hidden window: never seen.
    ShowStatusText(GetSnippetText(kCheckFailed) +
                   FormatSnippet(kCheckFailedHints, {TSystemUtils::AppName(), aError}));
    emit CheckFinished();
}

void TUpdateForm::ShowStatusText(const QString& aText) {
    fStatusText = aText;
    RenderStatusText();
    pcPages->setCurrentIndex(pgUpdateText);
    // The same button and handler serve both states; only the caption changes once there is a text
    // to read.
    btnCancel->setText(GetSnippetText(kClose));
    // There is no window handle until the native window exists. UniqueConnection keeps repeated
    // calls from rendering the text several times per screen change.
    if (QWindow* window = windowHandle())
        connect(window, &QWindow::screenChanged, this, &TUpdateForm::RenderStatusText,
                Qt::UniqueConnection);
}

void TUpdateForm::RenderStatusText() {
    // Link numbers restart with each parse, so old addresses must go first or a click would open
    // the wrong one.
    fURLs.clear();
    TRichUBBParser parser(rvUpdateText);
    parser.SetOnRegisterURL([this](int aNumber, const QString& aURL) {
        // Numbers run from 0 in every parse, so each one is the next index.
        fURLs.insert(std::min<qsizetype>(aNumber, fURLs.size()), aURL);
    });
    parser.LoadFromString(fStatusText);
    parser.Parse();
}

void TUpdateForm::ClickLink(int aNumber) {
    if (aNumber < 0 || aNumber >= fURLs.size()) return;
    const QString target = fURLs[aNumber];
    if (target.isEmpty()) return;
    if (target.startsWith(QLatin1String("$install"), Qt::CaseInsensitive)) {
        // Skips the 8 characters of "$install": "$install$12" leaves "$12" and gives id 12.
        // "$installer" leaves "er" and is ignored, and "$install$x" looks up -1.
        const QString rest = target.mid(8);
        if (!rest.startsWith(u'$')) return;
        bool ok = false;
        int id = rest.mid(1).toInt(&ok);
        if (!ok) id = -1;
        // An id that matches no installer in the loaded information gives null, and the click does
        // nothing.
        if (const TInstallerInfo* installer = fUpdateInfo.GetInstallerInfo(id))
            OpenInstallerPage(*installer);
        return;
    }
    // Only pages and mail: a note must not start programs or open local files.
    if (IsWebOrMailAddress(QUrl(target))) TSystemUtils::LaunchFile(target);
}

void TUpdateForm::OpenInstallerPage(const TInstallerInfo& aInstaller) {
    // The download page of the installer, in the browser: nothing downloaded
    // is run by the program, and only an encrypted address is trusted.
    const QUrl url(aInstaller.URL, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("https") || url.host().isEmpty())
        return;
    TSystemUtils::LaunchFile(url.toString(QUrl::FullyEncoded));
}

void TUpdateForm::closeEvent(QCloseEvent* aEvent) {
    // A close request from the window manager is ignored until the button has set the flag.
    if (!fMayClose) {
        aEvent->ignore();
        return;
    }
    TOVBaseForm::closeEvent(aEvent);
}

void TUpdateForm::reject() {
    // Escape arrives here and has no effect before the button is clicked.
    if (fMayClose) QDialog::reject();
}

void StartBackgroundUpdateCheck(QWidget* aOwner, TAppSettings& aSettings) {
    TUpdateForm::CreateFormEx(aOwner, aSettings, true);
}

// The server is looked up once, when the menu is built. The action belongs to aOwner and holds
// aSettings by reference, so the settings must outlive it.
QAction* AddCheckForUpdatesCommand(QMenu* aMenu, QAction* aBefore, TAppSettings& aSettings,
                                   QWidget* aOwner) {
    if (UpdateServer().isEmpty()) return nullptr;
    auto* action = new QAction(QStringLiteral("C&heck for Updates"), aOwner);
    action->setObjectName(QStringLiteral("actHelpCheckForUpdates"));
    QObject::connect(action, &QAction::triggered, aOwner,
                     [aOwner, &aSettings] { TUpdateForm::CreateFormEx(aOwner, aSettings, false); });
    // With a null aBefore Qt appends the action at the menu's end.
    aMenu->insertAction(aBefore, action);
    return action;
}

}  // namespace qm
