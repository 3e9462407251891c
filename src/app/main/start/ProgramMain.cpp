#include "app/main/start/ProgramMain.h"

#include <QIcon>
#include <QSessionManager>

#include "app/desktop/GlobalDatamodule.h"
#include "app/desktop/LauncherEntry.h"
#include "app/desktop/SleepInhibitor.h"
#include "app/desktop/TerminationSignals.h"
#include "app/dialogs/WarningListDialog.h"
#include "app/localization/FormLocalizer.h"
#include "app/localization/MessageDialog.h"
#include "app/main/document/QuillmarkDocument.h"
#include "app/main/start/Application.h"
#include "app/main/start/StartupTrace.h"
#include "app/main/start/WindowSystemStart.h"
#include "app/main/window/MainFormQuillmark.h"
#include "app/network/HttpClient.h"
#include "core/CoreServices.h"
#include "core/crash/ExceptionHandler.h"
#include "core/threading/KeepAwakeJob.h"
#include "core/threading/MainThread.h"
#include "template/ProgramServices.h"

static void InitShellResource() {
    Q_INIT_RESOURCE(shell);
}

namespace qm {

int RunProgram(int aArgc, char** aArgv) {
    StartStartupTrace();
    StartupTrace("process-start");
    // First of all the crash handling: a failure from here on leaves a report,
    // and every thread started later, the services' too, runs with an
    // alternate signal stack.
    StartCrashHandling();
    StartupTrace("crash-handling");
    // A start where no window can be opened (no display, as over a plain ssh
    // login) is an error of the start, not a crash: one line and an exit code.
    TWindowSystemStart windowSystem;
    TApplication application(aArgc, aArgv);
    windowSystem.Succeeded();
    StartupTrace("application");
    InitShellResource();
    QApplication::setOrganizationName(QStringLiteral("Orvanta"));
    QApplication::setApplicationName(QStringLiteral("Quillmark"));
    QGuiApplication::setDesktopFileName(QStringLiteral("com.orvanta.Quillmark"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/shell/quillmark.svg")));

    TExceptionHandler::StoreInfo(QStringLiteral("Quillmark"), QStringLiteral("Initialize"));
    TProgramServices services;
    ConnectSynchronizeToEventLoop();
    TFormLocalizer::Install();
    InstallLocalizedMessageDlg();
    InstallWarningListDialog();
    InstallHttpClient();
    StartupTrace("services");

    // The named mutex of other systems is not needed: a second copy of the
    // program may run beside the first, each with its own windows. No
    // downloaded installer waits to be run first: the program downloads none
    // (see TUpdateForm).

    // The launcher icon: the global data module's taskbar progress, the jump
    // list and the application ID read the backend when they are made.
    TLauncherEntry launcherEntry;
    SetTaskbarBackend(&launcherEntry);
    // Long jobs keep the computer awake while any of them runs.
    TSleepInhibitor sleepInhibitor;
    KeepAwakeThrough(sleepInhibitor);
    int result;
    {
        // Listens to the application progress, so the icon shows what the
        // generation and progress dialogs show, an error in red; it stops
        // listening before the services end.
        TdmGlobal global;
        // The document outlives the window that shows it.
        TQuillmarkDocument document(*services.Settings());
        TMainFormQuillmark mainForm(*services.Settings(), document);
        mainForm.ReportStartProblems(services.StartProblems());
        // A session that ends asks as closing the window does: a font not saved
        // is offered for saving, and Cancel cancels the logout where the session
        // manager lets it. A signal closes the window as its close does.
        QObject::connect(qApp, &QGuiApplication::commitDataRequest, &mainForm,
                         [&mainForm](QSessionManager& aManager) {
                             const bool mayAsk = aManager.allowsInteraction();
                             const bool mayEnd = mainForm.QueryEndSession(mayAsk);
                             if (mayAsk) aManager.release();
                             if (!mayEnd) aManager.cancel();
                         });
        const TTerminationSignals sessionEnd(
            [&mainForm](int aSignal) { mainForm.CloseOnSignal(aSignal); });
        mainForm.show();
        result = QApplication::exec();
    }
    services.Finish();
    SetKeepAwakeHandler(nullptr);
    SetTaskbarBackend(nullptr);
    return result;
}

}  // namespace qm
