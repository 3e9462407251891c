/*
 * Holds two replaceable callbacks, one for message dialogs and one for snippets, under a single
 * lock. Callers copy the callback while holding the lock and run it after release. The mutex is
 * not recursive, so this is what lets a callback show another message or install a new hook
 * without a deadlock.
 */
#include "core/desktop/ShellHooks.h"

#include <QByteArray>
#include <cstdio>
#include <mutex>

namespace qm {

namespace {

std::mutex gHookLock;

// Built on first use, so a hook can be installed even while other files' statics are still being
// initialised.
TLocalizedMessageDlgProc& DialogProc() {
    static TLocalizedMessageDlgProc proc;
    return proc;
}

TRegisterSnippetProc& SnippetProc() {
    static TRegisterSnippetProc proc;
    return proc;
}

}  // namespace

int DefaultModalResult(const TMsgDlgButtons& aButtons) {
    // The order of the tests decides: Yes, No and Retry together give mrYes, and Cancel alone
    // gives mrNone.
    if (aButtons.Contains(mbOK)) return mrOk;
    if (aButtons.Contains(mbYes)) return mrYes;
    if (aButtons.Contains(mbRetry)) return mrRetry;
    return mrNone;
}

int LocalizedMessageDlg(const QString& aMsg, TMsgDlgType aDlgType, const TMsgDlgButtons& aButtons,
                        int aHelpCtx) {
    TLocalizedMessageDlgProc proc;
    {
        std::lock_guard lock(gHookLock);
        proc = DialogProc();
    }
    if (proc) return proc(aMsg, aDlgType, aButtons, aHelpCtx);
    const QByteArray text = aMsg.toLocal8Bit();
    std::fprintf(stderr, "%s\n", text.constData());
    std::fflush(stderr);
    return DefaultModalResult(aButtons);
}

void SetLocalizedMessageDlg(TLocalizedMessageDlgProc aProc) {
    std::lock_guard lock(gHookLock);
    DialogProc() = std::move(aProc);
}

void RegisterSnippet(const TSnippet& aSnippet) {
    TRegisterSnippetProc proc;
    {
        std::lock_guard lock(gHookLock);
        proc = SnippetProc();
    }
    if (proc) proc(aSnippet);
}

void SetRegisterSnippet(TRegisterSnippetProc aProc) {
    std::lock_guard lock(gHookLock);
    SnippetProc() = std::move(aProc);
}

}  // namespace qm
