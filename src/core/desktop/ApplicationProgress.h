#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/ObjectEx.h"
#include "core/UnitInitializer.h"

namespace qm {

class TApplicationProgress;

enum TApplicationProgressState : uint8_t { apsNormal, apsPause, apsError };

// A view of the progress of the main thread's long operation (a dialog, the
// taskbar button). A listener registers when it is created and removes itself
// before it is destroyed; the broadcaster does not own it.
class IApplicationProcessListener {
public:
    virtual ~IApplicationProcessListener();
    virtual void ProgressBegin(TApplicationProgress* aSender) = 0;
    virtual void ProgressEnd(TApplicationProgress* aSender) = 0;
    virtual void ProgressChanged(TApplicationProgress* aSender, const QString& aAction,
                                 int32_t aProgress) = 0;
    virtual void ProgressStateChanged(TApplicationProgress* aSender,
                                      TApplicationProgressState aState) = 0;
};

using TApplicationProcessListeners = std::vector<IApplicationProcessListener*>;

inline constexpr const char* SApplicationProgressThread =
    "ApplicationProgress not updated from main thread context! Make sure you synchronize!!";
inline constexpr const char* SApplicationProgressNested = "Cannot nest Begin/EndProgress calls!";
inline constexpr const char* SApplicationProgressNotInProgress = "Not in Begin/EndProgress!";

// Broadcasts the progress of one long operation of the main thread to its
// listeners. Main thread only: workers reach it through synchronised calls.
// One operation at a time.
class TApplicationProgress : public TObjectEx {
public:
    TApplicationProgress();
    ~TApplicationProgress() override;

    void AddListener(IApplicationProcessListener* aListener);
    void RemoveListener(IApplicationProcessListener* aListener);

    void BeginProgress();
    // Ignored, wherever it comes from, when neither the action nor the
    // percentage changed.
    void SetProgress(const QString& aAction, int32_t aProgress);
    void SetProgress(int32_t aProgress);
    void SetProgressState(TApplicationProgressState aState);
    void EndProgress();

    bool InProgress() const { return fInProgress; }
    int32_t Progress() const { return fProgress; }
    const QString& LastAction() const { return fLastAction; }
    const TApplicationProcessListeners& Listeners() const { return fListeners; }

private:
    void CheckMainThread() const;
    void CheckInProgress() const;
    void Notify(const std::function<void(IApplicationProcessListener*)>& aCall);

    TApplicationProcessListeners fListeners;
    bool fInProgress = false;
    int32_t fProgress = 0;
    QString fLastAction;
};

// The process's broadcaster; nullptr outside the services' lifetime.
TApplicationProgress* ApplicationProgress();
// Creates the broadcaster on ieInitialize and frees it on ieFinalize.
void ApplicationProgressInitializerProc(TInitializerEvent aEvent);

}  // namespace qm
