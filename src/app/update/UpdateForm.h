#pragma once

#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

#include "app/forms/OVBaseForm.h"
#include "app/update/UpdateInfo.h"
#include "rtl/DateTime.h"

class QAction;
class QLabel;
class QMenu;
class QNetworkAccessManager;
class QNetworkReply;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTextBrowser;

namespace qm {

class TAppSettings;

// How the update check reaches its server.
struct TUpdateCheckOptions {
    // Where "process.php" is asked; empty: no request is ever made.
    QString Server;
    // A reply that delivers nothing for this long fails.
    int TimeoutMs = 30000;
    // From the start of a check to its request, so that the window is up first.
    int DelayMs = 1000;
    // Longer replies are refused before they are parsed.
    qint64 ReplyLimit = 1 << 20;
    // The current date and time; Now when empty.
    std::function<TDateTime()> Clock;
};

// The options of the program: the configured server, the standard limits.
TUpdateCheckOptions DefaultUpdateCheckOptions();

// The "Software Update" window: asks the update server whether a newer version
// exists and shows its release note. The request is asynchronous: the window
// and the program go on while it runs. In the background the window stays
// hidden unless an update is found, and failures are not shown.
//
// A link "$install$<id>" opens that installer's download page (https only) in
// the browser. The program itself downloads no installer, checks no digest and
// runs nothing at its end: an unsigned download whose only check is a digest
// sent over the same channel is no ground for starting a program, and on Linux
// the user updates the way the program was installed (the package manager or
// scripts/install). So there are no download or finished pages, and no record
// of a pending installer.
class TUpdateForm final : public TOVBaseForm {
    Q_OBJECT
public:
    enum TPage { pgCheck, pgUpdateText };

    TUpdateForm(TAppSettings& aSettings, TUpdateCheckOptions aOptions, QWidget* aOwner);
    ~TUpdateForm() override;

    // Frees the window of a previous call and makes a new one. In the
    // background it checks when the interval has passed and is returned;
    // otherwise it checks now in a shown modal window, which frees itself when
    // closed. Without a server nothing is made: nullptr.
    static TUpdateForm* CreateFormEx(QWidget* aOwner, TAppSettings& aSettings, bool aInBackground,
                                     TUpdateCheckOptions aOptions = DefaultUpdateCheckOptions());
    // The window CreateFormEx keeps; nullptr once it is gone.
    static TUpdateForm* Current();

    // The first call only records the day; later ones check once
    // UpdateCheckInterval days have passed since the last successful check.
    void CheckInBackground();
    // Shows the window modally and checks.
    void CheckNow();
    // Keeps the markup text, renders it and shows it.
    void ShowStatusText(const QString& aText);
    // What a click on link number aNumber of the shown text does.
    void ClickLink(int aNumber);

    // A check is waiting for its start or its reply.
    bool CheckPending() const;
    bool InBackground() const { return fInBackground; }
    TPage CurrentPage() const;
    const QString& StatusText() const { return fStatusText; }
    const QStringList& URLs() const { return fURLs; }
    const TUpdateInfo& UpdateInfo() const { return fUpdateInfo; }
    QTextBrowser* Content() const { return rvUpdateText; }
    QLabel* CheckLabel() const { return lblCheck; }
    QPushButton* CancelButton() const { return btnCancel; }

signals:
    // A check has ended, with the release note or the failure in StatusText.
    void CheckFinished();

public:
    // Escape and the window manager end the window only through its button.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* aEvent) override;

private:
    void StartRequest();
    void ReplyProgress();
    void ReplyFinished();
    void CheckFailed(const QString& aError);
    void RenderStatusText();
    void OpenInstallerPage(const TInstallerInfo& aInstaller);
    void ShowModalWindow();
    TDateTime CurrentTime() const;

    TAppSettings& fSettings;
    TUpdateCheckOptions fOptions;
    bool fInBackground = false;
    bool fMayClose = false;
    TUpdateInfo fUpdateInfo;
    QStringList fURLs;
    QString fStatusText;
    // Why the program itself ended the reply (too long); empty otherwise.
    QString fAbortReason;
    QTimer fTimer;
    std::unique_ptr<QNetworkAccessManager> fNetwork;
    QPointer<QNetworkReply> fReply;

    QLabel* imgHeader;
    QStackedWidget* pcPages;
    QLabel* lblCheck;
    QProgressBar* pbCheck;
    QTextBrowser* rvUpdateText;
    QPushButton* btnCancel;
};

// The check of the main window's first idle moment: a hidden update window
// over aOwner when a server is configured.
void StartBackgroundUpdateCheck(QWidget* aOwner, TAppSettings& aSettings);
// Adds "C&heck for Updates" to the menu before aBefore when a server is
// configured; the action, or nullptr.
QAction* AddCheckForUpdatesCommand(QMenu* aMenu, QAction* aBefore, TAppSettings& aSettings,
                                   QWidget* aOwner);

}  // namespace qm
