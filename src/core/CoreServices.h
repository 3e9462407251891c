#pragma once

namespace qm {

// The first step of the program, before anything else runs: records the
// calling thread as the main thread, creates the thread registry, prepares the
// crash handler and installs its handlers (TExceptionHandler::Install). From
// here on a failure writes its report, and every thread the program starts
// later (the services' own first; see StartThreadWithSignalStack) runs with an
// alternate signal stack, so that a stack overflow there writes one too. The
// threads Qt and other libraries start for themselves have no such stack: an
// overflow on one of them ends the process without a report. Test programs
// leave it out and keep the default handlers.
void StartCrashHandling();

// Records the calling thread as the main thread, creates the thread registry,
// prepares the crash handler (unless StartCrashHandling did all that) and
// registers the process services of the core with TUnitInitializer. main() and
// every test program call it once, on the main thread, before
// TUnitInitializer::Initialize. The registrations are explicit calls because a
// static library drops units that nothing refers to, and with them any
// registration made by a static initialiser.
void RegisterCoreServices();

}  // namespace qm
