#pragma once

#include <cstdint>
#include <functional>

namespace qm {

// Asks the system to stay awake (True) or lets it sleep again (False). The
// shell installs the desktop's way; by default nothing happens. The handler
// runs on the thread of the job that begins, renews or ends, one call at a
// time, and must not install another handler.
using TKeepAwakeProc = std::function<void(bool aAwake)>;
void SetKeepAwakeHandler(TKeepAwakeProc aHandler);
// The long jobs that keep the computer awake now: a desktop that holds one
// request for the whole process asks this count whether any job still needs
// it. Already updated when the handler runs.
int32_t KeptAwakeJobs();

// One long job's claim on the computer staying awake, from construction to
// destruction: a generation, a save, a kerning or metrics run. A job holds it
// while its work runs, never while a window waits for the user. The handler is
// called with True when the claim begins and on every Renew, with False when
// it ends. Work that runs inside such a job (the tracer of each cell, the
// metrics pass of a generation) takes no claim of its own: the job's one
// covers it, so the desktop is asked once per job, not once per piece of it.
// May be destroyed on another thread than the one that made it.
class TKeepAwakeJob {
public:
    TKeepAwakeJob();
    ~TKeepAwakeJob();
    TKeepAwakeJob(const TKeepAwakeJob&) = delete;
    TKeepAwakeJob& operator=(const TKeepAwakeJob&) = delete;

    // Asks again: a job that reports progress renews its claim with every
    // report it passes on.
    void Renew() const;
};

}  // namespace qm
