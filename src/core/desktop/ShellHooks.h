#pragma once

#include <QString>
#include <functional>

#include "rtl/Set.h"

namespace qm {

// What the core asks of the application shell, which installs the real dialogs
// and the translation engine's snippet list when it starts. Until then (and in
// headless runs and tests) a message goes to standard error.

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn {
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll,
    mbHelp,
    mbClose
};
using TMsgDlgButtons = TSet<TMsgDlgBtn>;

// Modal results.
inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;
inline constexpr int mrAbort = 3;
inline constexpr int mrRetry = 4;
inline constexpr int mrIgnore = 5;
inline constexpr int mrYes = 6;
inline constexpr int mrNo = 7;
inline constexpr int mrClose = 8;

// The result of the button a dialog of these buttons starts on: OK when offered,
// else Yes, else Retry (mrNone for none of them).
int DefaultModalResult(const TMsgDlgButtons& aButtons);

using TLocalizedMessageDlgProc = std::function<int(const QString& aMsg, TMsgDlgType aDlgType,
                                                   const TMsgDlgButtons& aButtons, int aHelpCtx)>;

// The application's modal message dialog with translated button captions;
// returns the modal result. Main thread only.
int LocalizedMessageDlg(const QString& aMsg, TMsgDlgType aDlgType, const TMsgDlgButtons& aButtons,
                        int aHelpCtx);
// Installs the shell's dialog; an empty function restores the default, which
// writes the message to standard error and answers with DefaultModalResult.
void SetLocalizedMessageDlg(TLocalizedMessageDlgProc aProc);

// A named text with its English default, for the translation template.
struct TSnippet {
    QString Name;
    QString Text;
};
using TRegisterSnippetProc = std::function<void(const TSnippet& aSnippet)>;

// Hands the snippet to the shell's translation engine, which keeps it only
// while it collects texts for a template; without a shell it does nothing.
void RegisterSnippet(const TSnippet& aSnippet);
void SetRegisterSnippet(TRegisterSnippetProc aProc);

}  // namespace qm
