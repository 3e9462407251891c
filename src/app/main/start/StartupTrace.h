#pragma once

namespace qm {

// With QM_STARTUP_TRACE=1 in the environment, writes one line per start-up phase
// to standard error: "qm-startup <ms since StartStartupTrace> <phase>", and at
// "first-idle" the peak resident set size in KiB. Otherwise does nothing.
void StartStartupTrace();
void StartupTrace(const char* aPhase);

}  // namespace qm
