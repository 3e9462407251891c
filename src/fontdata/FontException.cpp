/*
 * Raises font errors as exceptions and routes warnings through a per-thread chain of nested
 * scopes. A warning climbs from the innermost scope outwards, and the process-wide hook gets it
 * only if no scope on the way captures it.
 */
#include "fontdata/FontException.h"

#include <atomic>

#include "core/ValueFormat.h"

namespace qm {

namespace {

QStringList& WarningList() {
    static QStringList list;
    return list;
}

std::atomic<TWarningCollector::TWarningHook> gWarningHook{nullptr};

thread_local TWarningScope* tInnermostScope = nullptr;

}  // namespace

void RaiseFontException(const QString& aMessage) {
    throw FontException(aMessage);
}

void RaiseFontExceptionFmt(const QString& aFormat, const TVarRecs& aArgs) {
    throw FontException(SafeFormat(aFormat, aArgs));
}

void FontWarningFmt(const QString&, const TVarRecs&) {}

bool IsExcludedCodepoint(int32_t) {
    return false;
}

void TWarningCollector::Add(const QString& aMessage) {
    if (!TWarningScope::Report(aMessage)) return;
    // Loading the hook once keeps a concurrent SetHook(nullptr) from clearing it between test and
    // call.
    if (TWarningHook hook = gWarningHook.load()) hook(aMessage);
}

void TWarningCollector::SetHook(TWarningHook aHook) {
    gWarningHook.store(aHook);
}

void TWarningCollector::AddFmt(const QString& aFormat, const TVarRecs& aArgs) {
    Add(SafeFormat(aFormat, aArgs));
}

void TWarningCollector::Clear() {
    WarningList().clear();
}

const QStringList& TWarningCollector::Warnings() {
    return WarningList();
}

TWarningScope::TWarningScope(QStringList& aList) : fList(aList), fOuter(tInnermostScope) {
    tInnermostScope = this;
}

TWarningScope::TWarningScope(QStringList& aList, bool aCaptures)
    : fList(aList), fOuter(tInnermostScope), fCaptures(aCaptures) {
    tInnermostScope = this;
}

TWarningScope::~TWarningScope() {
    // Scopes must end in reverse order of construction, on the thread that opened them, or the
    // chain would point at a dead scope.
    tInnermostScope = fOuter;
}

bool TWarningScope::Report(const QString& aMessage) {
    for (TWarningScope* scope = tInnermostScope; scope != nullptr; scope = scope->fOuter) {
        scope->fList.append(aMessage);
        // The capturing scope has already recorded the message; outer scopes and the hook miss it.
        if (scope->fCaptures) return false;
    }
    return true;
}

void TWarningCapture::Replay(const QStringList& aList) {
    // Goes through Add again, so a capture still open on this thread would swallow the messages
    // once more.
    for (const QString& message : aList)
        TWarningCollector::Add(message);
}

}  // namespace qm
