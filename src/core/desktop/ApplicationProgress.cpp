/*
 * Broadcasts one operation's progress to registered listeners and keeps its latest action and
 * value. An operation runs from BeginProgress through SetProgress and SetProgressState calls to
 * EndProgress; the checks raise an exception for a call from another thread or out of this order.
 * Each step reaches the listeners through Notify, in order of registration. The initializer
 * procedure at the end creates and frees the single broadcaster.
 */
#include "core/desktop/ApplicationProgress.h"

#include <algorithm>
#include <memory>

#include "core/threading/MainThread.h"

namespace qm {

namespace {

std::unique_ptr<TApplicationProgress> gApplicationProgress;

}  // namespace

IApplicationProcessListener::~IApplicationProcessListener() = default;

TApplicationProgress::TApplicationProgress() = default;

TApplicationProgress::~TApplicationProgress() {
    CheckCondition(fListeners.empty(),
                   QStringLiteral("Not all application progress listeners have unregistered "
                                  "themselves!"));
}

void TApplicationProgress::CheckMainThread() const {
    if (!IsMainThread()) throw Exception(QString::fromUtf8(SApplicationProgressThread));
}

void TApplicationProgress::CheckInProgress() const {
    if (!fInProgress) throw Exception(QString::fromUtf8(SApplicationProgressNotInProgress));
}

void TApplicationProgress::Notify(const std::function<void(IApplicationProcessListener*)>& aCall) {
    // A listener may add or remove listeners while it is told: tell those
    // registered when the broadcast began and still registered when their turn comes.
    const TApplicationProcessListeners listeners = fListeners;
    for (IApplicationProcessListener* listener : listeners)
        if (std::find(fListeners.begin(), fListeners.end(), listener) != fListeners.end())
            aCall(listener);
}

void TApplicationProgress::AddListener(IApplicationProcessListener* aListener) {
    CheckMainThread();
    // Null is ignored, but duplicates are not filtered: a listener added twice needs two
    // RemoveListener calls.
    if (aListener) fListeners.push_back(aListener);
}

void TApplicationProgress::RemoveListener(IApplicationProcessListener* aListener) {
    CheckMainThread();
    const auto it = std::find(fListeners.begin(), fListeners.end(), aListener);
    if (it != fListeners.end()) fListeners.erase(it);
}

void TApplicationProgress::BeginProgress() {
    // The checks come before the reset: a rejected second Begin must leave the
    // running operation's progress and action alone.
    CheckMainThread();
    if (fInProgress) throw Exception(QString::fromUtf8(SApplicationProgressNested));
    fProgress = 0;
    fLastAction.clear();
    // Set before the broadcast so that a listener may already call SetProgress from ProgressBegin.
    fInProgress = true;
    Notify([this](IApplicationProcessListener* aListener) { aListener->ProgressBegin(this); });
}

void TApplicationProgress::SetProgress(const QString& aAction, int32_t aProgress) {
    // Comes before the checks, so a repeated pair raises nothing even outside an operation. Right
    // after BeginProgress the stored pair is an empty action and 0, so reporting exactly that
    // tells no listener.
    if (aAction == fLastAction && aProgress == fProgress) return;
    CheckMainThread();
    CheckInProgress();
    // Stored before the broadcast, so listeners that read Progress() or LastAction() see the new
    // values.
    fLastAction = aAction;
    fProgress = aProgress;
    Notify([&](IApplicationProcessListener* aListener) {
        aListener->ProgressChanged(this, aAction, aProgress);
    });
}

void TApplicationProgress::SetProgress(int32_t aProgress) {
    SetProgress(fLastAction, aProgress);
}

// The state is passed on but not stored: a listener that registers later does not learn of it.
void TApplicationProgress::SetProgressState(TApplicationProgressState aState) {
    CheckMainThread();
    CheckInProgress();
    Notify([&](IApplicationProcessListener* aListener) {
        aListener->ProgressStateChanged(this, aState);
    });
}

void TApplicationProgress::EndProgress() {
    CheckMainThread();
    CheckInProgress();
    Notify([this](IApplicationProcessListener* aListener) { aListener->ProgressEnd(this); });
    // Cleared only after the broadcast: during ProgressEnd, InProgress() is still true and a
    // BeginProgress from a listener is refused as nested. The last action and value stay readable
    // until the next BeginProgress.
    fInProgress = false;
}

TApplicationProgress* ApplicationProgress() {
    return gApplicationProgress.get();
}

void ApplicationProgressInitializerProc(TInitializerEvent aEvent) {
    switch (aEvent) {
        case ieRegister:
            TUnitInitializer::Register(ApplicationProgressInitializerProc, 7);
            break;
        case ieInitialize:
            gApplicationProgress = std::make_unique<TApplicationProgress>();
            break;
        case ieFinalize:
            // Listeners must have removed themselves by now, as the destructor checks that the
            // list is empty.
            gApplicationProgress.reset();
            break;
    }
}

}  // namespace qm
