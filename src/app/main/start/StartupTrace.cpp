/*
 * Prints how long start-up phases take, measured on a steady clock that changes of the system time
 * do not disturb. StartStartupTrace must run first: until then tracing is off and StartupTrace
 * returns at once.
 */
#include "app/main/start/StartupTrace.h"

#include <sys/resource.h>
#include <QtGlobal>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace qm {

namespace {

bool gEnabled = false;
std::chrono::steady_clock::time_point gStart;

}  // namespace

void StartStartupTrace() {
    gEnabled = qEnvironmentVariableIntValue("QM_STARTUP_TRACE") == 1;
    gStart = std::chrono::steady_clock::now();
}

void StartupTrace(const char* aPhase) {
    if (!gEnabled) return;
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - gStart)
            .count();
    if (std::strcmp(aPhase, "first-idle") == 0) {
        rusage usage{};
        // Linux gives ru_maxrss in KiB, so it is printed unconverted.
        getrusage(RUSAGE_SELF, &usage);
        std::fprintf(stderr, "qm-startup %.1f %s peak-rss-kib %ld\n", ms, aPhase, usage.ru_maxrss);
    } else {
        std::fprintf(stderr, "qm-startup %.1f %s\n", ms, aPhase);
    }
    std::fflush(stderr);
}

}  // namespace qm
