/*
 * Keeps one process-wide HTTP client function behind a lock; a request copies it out under the
 * lock and calls it after release, so a long request never holds up SetHttpRequestProc.
 */
#include "core/desktop/HttpHooks.h"

#include <mutex>

namespace qm {

namespace {

std::mutex gHttpLock;

THttpRequestProc& RequestProc() {
    static THttpRequestProc proc;
    return proc;
}

}  // namespace

THttpResult HttpRequest(const THttpRequest& aRequest) {
    THttpRequestProc proc;
    {
        std::lock_guard lock(gHttpLock);
        proc = RequestProc();
    }
    if (!proc) return THttpResult{false, {}, QStringLiteral("No HTTP client installed")};
    return proc(aRequest);
}

void SetHttpRequestProc(THttpRequestProc aProc) {
    std::lock_guard lock(gHttpLock);
    RequestProc() = std::move(aProc);
}

}  // namespace qm
