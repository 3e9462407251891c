#pragma once

namespace qm {

// Registers the process services of the core with TUnitInitializer. main() and
// every test program call it once, before TUnitInitializer::Initialize. The
// registrations are explicit calls because a static library drops units that
// nothing refers to, and with them any registration made by a static initialiser.
void RegisterCoreServices();

}  // namespace qm
