#pragma once

namespace qm {

// Records the calling thread as the main thread, creates the thread registry,
// prepares the crash handler (its signal handlers are installed separately, by
// TExceptionHandler::Install) and registers the process services of the core
// with TUnitInitializer. main() and every test program call it once, on the
// main thread, before TUnitInitializer::Initialize. The
// registrations are explicit calls because a static library drops units that
// nothing refers to, and with them any registration made by a static initialiser.
void RegisterCoreServices();

}  // namespace qm
